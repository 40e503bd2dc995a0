// The audio thread's work per callback: every playing buffer mixed into 1,024 stereo
// frames (about 23 ms at 44.1 kHz), for a few voices and for a full battle's worth.
// And the sound-effect library's voices as a battle has them: 100 2D and 28 3D driver
// buffers (one-shots padded, whole and point loops, PCM and decoded ADPCM), serviced by
// the device update each frame and mixed for one 1/60 s frame of 49,152 Hz output.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/effects/xol_se_manager_core.h"
#include "platform/sound.h"
#include "platform/headless/sound_internal.h"
#include "tools/engine/wave_bank_writer.h"

namespace {

// The first argument is the number of voices, the second chooses 3D buffers when it is not zero.
void BM_MixCallback(benchmark::State& state) {
  const int nVoices = static_cast<int>(state.range(0));
  const bool b3D = state.range(1) != 0;
  plat::sound::Script().Reset();
  // This switch lies outside the benchmark's own objects, so it is turned off again at the end,
  // before another benchmark runs.
  plat::sound_detail::SetOutputAttached(true);
  plat::IDirectSound8* pDS = nullptr;
  plat::DirectSoundCreate8(nullptr, &pDS, nullptr);
  pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1), plat::DSSCL_PRIORITY);
  plat::WAVEFORMATEX f{};
  f.wFormatTag = plat::WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 22050;
  f.wBitsPerSample = 16;
  // One 16-bit mono frame is 2 bytes, so 22,050 frames a second give 44,100 bytes a second.
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 44100;
  std::vector<plat::IDirectSoundBuffer*> buffers;
  for (int i = 0; i < nVoices; ++i) {
    plat::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // DirectSound does not allow pan control together with 3D control on one buffer, so the flag
    // is one or the other.
    desc.dwFlags = plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLFREQUENCY |
                   (b3D ? plat::DSBCAPS_CTRL3D : plat::DSBCAPS_CTRLPAN);
    // 44,100 bytes hold one second of this format; the looping play below keeps the voice busy
    // however many callbacks are timed.
    desc.dwBufferBytes = 44100;
    desc.lpwfxFormat = &f;
    plat::IDirectSoundBuffer* p = nullptr;
    pDS->CreateSoundBuffer(&desc, &p, nullptr);
    // DirectSound volume is in hundredths of a decibel, so this is 3 dB down.
    p->SetVolume(-300);
    // Each voice gets its own rate, from 22,050 Hz for the first to 25,150 Hz for the 32nd, none
    // of them equal to the 44,100 Hz output.
    p->SetFrequency(22050 + 100 * static_cast<uint32_t>(i));
    p->Play(0, 0, plat::DSBPLAY_LOOPING);
    buffers.push_back(p);
  }
  // Two floats for each stereo frame, allocated ahead of the loop so that the allocation is not
  // timed.
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    plat::sound_detail::MixOutput(out.data(), 1024, 44100);
    benchmark::DoNotOptimize(out.data());
  }
  // An item is one output frame of one voice: 32 voices make 32,768 items a callback.
  state.SetItemsProcessed(state.iterations() * 1024 * nVoices);
  for (plat::IDirectSoundBuffer* p : buffers) p->Release();
  pDS->Release();
  plat::sound_detail::SetOutputAttached(false);
}
BENCHMARK(BM_MixCallback)->Args({4, 0})->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMicrosecond);


constexpr uint32_t kSeVoices2D = 100;
constexpr uint32_t kSeVoices3D = 28;
constexpr uint32_t kSeOutputRate = 49152;
// The exact quotient is 819.2; integer division drops the fraction.
constexpr uint32_t kSeFrameOutput = kSeOutputRate / 60;  // 819 frames

// The library device with a sound-effect manager playing 128 looping voices.
class CSeVoices {
 public:
  // Builds from the bottom up: device, manager on that device, wave bank, then the voices. The
  // manager keeps using the device, so the destructor undoes this in reverse.
  explicit CSeVoices(bool bOutput) : m_bOutput(bOutput) {
    plat::sound::Script().Reset();
    if (m_bOutput) plat::sound_detail::SetOutputAttached(true);
    XolDeviceParam device{};
    device.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
    device.dwCoopLevel = plat::DSSCL_PRIORITY;
    device.dwSampleRate = kSeOutputRate;
    device.wChannels = 2;
    device.wBitsPerSample = 16;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 64:
    // 100 bytes would become 128. The library gets the unrounded size.
    m_pDeviceWork = std::aligned_alloc(64, (XolDeviceGetWorkSize(&device) + 63) / 64 * 64);
    XolDeviceCreate(&m_hDevice, &device, m_pDeviceWork, XolDeviceGetWorkSize(&device));
    // The voice limits equal the number of plays started below, 100 and 28, which leaves no spare
    // voice.
    const XolSeInitParam param{0, 4, 4, kSeVoices2D + kSeVoices3D, kSeVoices2D, kSeVoices3D};
    m_pSeWork = std::aligned_alloc(64, (XolSeGetWorkSize(&param) + 63) / 64 * 64);
    XolSeCreate(&m_hSe, m_hDevice, &param, m_pSeWork, XolSeGetWorkSize(&param));

    tools::WaveSpec mono;
    mono.dwFrames = 11025;
    mono.bLoop = true;
    // Copied from mono after bLoop was set, so this wave and the two after it loop as well.
    tools::WaveSpec stereoPoint = mono;
    stereoPoint.dwRate = 44100;
    stereoPoint.nChannels = 2;
    stereoPoint.dwFrames = 30000;
    stereoPoint.dwLoopStart = 8000;
    tools::WaveSpec adpcm = mono;
    adpcm.eEncoding = tools::EWaveEncoding::kImaAdpcm;
    tools::WaveSpec monoPoint = mono;
    monoPoint.dwLoopStart = 3000;
    tools::WaveBankSpec spec;
    spec.programs.resize(4);
    spec.programs[0].waves = {mono};
    spec.programs[1].waves = {stereoPoint};
    spec.programs[2].waves = {adpcm};
    spec.programs[3].waves = {monoPoint};
    // Held as a member because the pair passed to the bind carries raw pointers into it; members
    // outlive the destructor's body, so the bytes are still there while the manager is destroyed.
    m_Bank = tools::BuildWaveBank(spec);
    const XolSeBankPair pair{m_Bank.header.data(), m_Bank.data.data(), static_cast<uint32_t>(m_Bank.header.size()),
                             static_cast<uint32_t>(m_Bank.data.size())};
    XolSeBindBank(m_hSe, 0, 0, &pair);
    // The remainders 4, 7 and 9 vary the voices: each program gets 25 of the 100, and the last two
    // values run from 0 to 0.3 and from -0.8 to 0.8. Voice 8, for example, plays program 0 with
    // 0.05 and 0.8.
    for (uint32_t i = 0; i < kSeVoices2D; ++i) {
      const XolSePlayParam play{0, 0, static_cast<uint8_t>(i % 4), 0, 0.5f, (i % 7) * 0.05f, (i % 9) * 0.2f - 0.8f};
      XolSePlay(m_hSe, &play, nullptr);
    }
    // Only programs 0 and 3 are used, both mono, as DirectSound 3D buffers need. The first
    // coordinate runs from -14 to 13.
    for (uint32_t i = 0; i < kSeVoices3D; ++i) {
      const XolSePlay3DParam play{0, 0, static_cast<uint8_t>(i % 2 ? 3 : 0), 0, 1.0f, 0.0f,
                                  {static_cast<float>(i) - 14.0f, 0.0f, 5.0f, 0.0f}, {}, 1.0f, 100.0f};
      XolSePlay3D(m_hSe, &play, nullptr);
    }
    // BM_SeMixFrame counts the playing buffers with no update of its own, so this one has to come
    // before the constructor returns.
    XolDeviceUpdate(m_hDevice);
  }
  // The work blocks can be freed only after the manager and the device that live in them are
  // destroyed.
  ~CSeVoices() {
    XolSeDestroy(m_hSe);
    XolDeviceDestroy(m_hDevice);
    std::free(m_pSeWork);
    std::free(m_pDeviceWork);
    if (m_bOutput) plat::sound_detail::SetOutputAttached(false);
  }
  // A copy would destroy the same handles and free the same blocks twice.
  CSeVoices(const CSeVoices&) = delete;
  CSeVoices& operator=(const CSeVoices&) = delete;

  // Counts by the status of the driver buffers, not by what the library reports, so a voice that
  // never reached the driver is missed.
  size_t PlayingBuffers() const {
    size_t n = 0;
    for (const plat::sound::BufferInfo& b : plat::sound::Script().LiveBuffers())
      if (b.status & plat::DSBSTATUS_PLAYING) ++n;
    return n;
  }

  XolDevice m_hDevice = nullptr;
  XolSeManager m_hSe = nullptr;

 private:
  bool m_bOutput;
  void* m_pDeviceWork = nullptr;
  void* m_pSeWork = nullptr;
  tools::WaveBank m_Bank;
};

// One device update with 128 voices playing: their status reads, the point loops'
// refills and the manager's collection. A steady update allocates nothing.
void BM_SeDeviceUpdate(benchmark::State& state) {
  CSeVoices voices(false);
  // Thirty updates let start-up work settle before anything is checked or timed.
  for (int i = 0; i < 30; ++i) XolDeviceUpdate(voices.m_hDevice);
  // Missing voices would make the update look cheaper than it is, so the run is given up; the
  // destructor still cleans up.
  if (voices.PlayingBuffers() != kSeVoices2D + kSeVoices3D) {
    state.SkipWithError("the voices do not all play");
    return;
  }
  // uordblks is the number of bytes in use in the C heap; equal values around the 100 updates mean
  // that no net growth took place.
  const size_t nMallocBefore = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) XolDeviceUpdate(voices.m_hDevice);
  if (mallinfo2().uordblks != nMallocBefore) {
    state.SkipWithError("the steady update allocates");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(XolDeviceUpdate(voices.m_hDevice));
  state.SetItemsProcessed(state.iterations() * (kSeVoices2D + kSeVoices3D));
}
BENCHMARK(BM_SeDeviceUpdate)->Unit(benchmark::kMicrosecond);

// The 128 driver buffers mixed for one frame at 60 frames a second.
void BM_SeMixFrame(benchmark::State& state) {
  CSeVoices voices(true);
  if (voices.PlayingBuffers() != kSeVoices2D + kSeVoices3D) {
    state.SkipWithError("the voices do not all play");
    return;
  }
  // Room for 819 stereo frames, 1,638 floats, reused by each iteration.
  std::vector<float> out(2 * kSeFrameOutput);
  for (auto _ : state) {
    plat::sound_detail::MixOutput(out.data(), kSeFrameOutput, kSeOutputRate);
    benchmark::DoNotOptimize(out.data());
  }
  // One iteration counts 819 x 128 = 104,832 voice frames.
  state.SetItemsProcessed(state.iterations() * kSeFrameOutput * (kSeVoices2D + kSeVoices3D));
}
BENCHMARK(BM_SeMixFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
