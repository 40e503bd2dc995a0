// A stream's two steady costs: the spooler decoding one second of 44,100 Hz stereo
// into its ring (decode ahead; the target is at most 10 ms on one core), and one
// refill of a 34,816-byte block from the ring into the streaming buffer's locked block
// (at most 50 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/sound/streams/xol_spooler.h"
#include "engine/sound/streams/xol_str_file.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"
#include "platform/sound.h"
#include "tools/engine/xovs_writer.h"

namespace {

// Encodes a three-second tone on the first call and returns the same bytes afterwards, so both
// benchmarks share one stream and encoding stays out of the timed loops. Each benchmark opens the
// bytes through a file and a loader and lets a spooler decode into a ring in the background. One
// measures how long the ring takes to fill, the other how long a block takes to move from the ring
// into a locked sound buffer. The spooler draws on the loader, so it is stopped before the loader
// is closed.
const std::vector<uint8_t>& OneSecondStream() {
  static const std::vector<uint8_t> stream = [] {
    tools::XovsToneSpec spec;
    spec.dwChannels = 2;
    spec.dwRate = 44100;
    spec.dwFrames = 44100 * 3;
    spec.fQuality = 0.4f;
    return tools::MakeXovsStream(spec);
  }();
  return stream;
}

// Also returns when decoding has ended, since the fill would then never grow. A return is
// therefore no promise that dwBytes are available.
void WaitForFill(CXolSpooler& spooler, uint32_t dwBytes) {
  while (spooler.GetFill() < dwBytes && spooler.IsDecoding()) std::this_thread::yield();
}

void BM_SpoolerDecodesOneSecond(benchmark::State& state) {
  const std::vector<uint8_t>& stream = OneSecondStream();
  CXolStrFile file;
  file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size()));
  CXolVorbisStrLoader loader;
  if (plat::FAILED(loader.Open(&file, 0))) {
    state.SkipWithError("the stream does not open");
    return;
  }
  // A stereo frame of 16-bit samples takes 4 bytes, so one second is 176,400 bytes. The ring has
  // exactly this size, so a full ring means one second decoded.
  constexpr uint32_t kOneSecond = 44100 * 4;
  std::vector<uint8_t> ring(kOneSecond);
  CXolSpooler spooler;
  spooler.SetBuffer(ring.data(), kOneSecond);
  for (auto _ : state) {
    spooler.Start(&loader, 0, XOL_SPOOL_UNIT_FRAMES);
    WaitForFill(spooler, kOneSecond);
    // Stopping the spooler is kept out of the measured time; the next iteration starts again from
    // position 0.
    state.PauseTiming();
    spooler.Stop();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOneSecond);
  loader.Close();
}
// Decoding runs beside the waiting thread, so elapsed time is the figure that counts.
BENCHMARK(BM_SpoolerDecodesOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefillOneBlock(benchmark::State& state) {
  constexpr uint32_t kBlock = 34816;
  const std::vector<uint8_t>& stream = OneSecondStream();
  CXolStrFile file;
  file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size()));
  CXolVorbisStrLoader loader;
  if (plat::FAILED(loader.Open(&file, 0))) {
    state.SkipWithError("the stream does not open");
    return;
  }
  // 262,144 bytes hold seven whole blocks of 34,816.
  std::vector<uint8_t> ring(0x40000);
  CXolSpooler spooler;
  spooler.SetBuffer(ring.data(), static_cast<uint32_t>(ring.size()));
  spooler.Start(&loader, 0, XOL_SPOOL_UNIT_FRAMES);

  plat::sound::Script().Reset();
  plat::IDirectSound8* pDS = nullptr;
  plat::DirectSoundCreate8(nullptr, &pDS, nullptr);
  pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1), plat::DSSCL_PRIORITY);
  plat::WAVEFORMATEX fmt = loader.GetFormat().Format;
  plat::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = kBlock * 8;
  desc.lpwfxFormat = &fmt;
  plat::IDirectSoundBuffer* pBuffer = nullptr;
  pDS->CreateSoundBuffer(&desc, &pBuffer, nullptr);
  uint32_t dwOffset = 0;
  for (auto _ : state) {
    // Waiting for the decoder is not timed, which leaves the lock, the copy and the unlock.
    state.PauseTiming();
    WaitForFill(spooler, kBlock);
    state.ResumeTiming();
    void* p1 = nullptr;
    uint32_t n1 = 0;
    // The buffer is exactly eight blocks long and offsets are whole blocks, from 0 to 243,712 and
    // back to 0. A lock thus never runs past the end, and no second region is asked for.
    pBuffer->Lock(dwOffset, kBlock, &p1, &n1, nullptr, nullptr, 0);
    spooler.Read(p1, kBlock);
    pBuffer->Unlock(p1, n1, nullptr, 0);
    dwOffset = (dwOffset + kBlock) % (kBlock * 8);
  }
  spooler.Stop();
  loader.Close();
  pBuffer->Release();
  pDS->Release();
}
BENCHMARK(BM_RefillOneBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
