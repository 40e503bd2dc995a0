// The audio thread's work per callback: every playing buffer mixed into 1,024 stereo
// frames (about 23 ms at 44.1 kHz), for a few voices and for a full battle's worth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/sound.h"
#include "platform/headless/sound_internal.h"

namespace {

void BM_MixCallback(benchmark::State& state) {
  const int nVoices = static_cast<int>(state.range(0));
  const bool b3D = state.range(1) != 0;
  plat::sound::Script().Reset();
  plat::sound_detail::SetOutputAttached(true);
  plat::IDirectSound8* pDS = nullptr;
  plat::DirectSoundCreate8(nullptr, &pDS, nullptr);
  pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1), plat::DSSCL_PRIORITY);
  plat::WAVEFORMATEX f{};
  f.wFormatTag = plat::WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 22050;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 44100;
  std::vector<plat::IDirectSoundBuffer*> buffers;
  for (int i = 0; i < nVoices; ++i) {
    plat::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLFREQUENCY |
                   (b3D ? plat::DSBCAPS_CTRL3D : plat::DSBCAPS_CTRLPAN);
    desc.dwBufferBytes = 44100;
    desc.lpwfxFormat = &f;
    plat::IDirectSoundBuffer* p = nullptr;
    pDS->CreateSoundBuffer(&desc, &p, nullptr);
    p->SetVolume(-300);
    p->SetFrequency(22050 + 100 * static_cast<uint32_t>(i));
    p->Play(0, 0, plat::DSBPLAY_LOOPING);
    buffers.push_back(p);
  }
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    plat::sound_detail::MixOutput(out.data(), 1024, 44100);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * nVoices);
  for (plat::IDirectSoundBuffer* p : buffers) p->Release();
  pDS->Release();
  plat::sound_detail::SetOutputAttached(false);
}
BENCHMARK(BM_MixCallback)->Args({4, 0})->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
