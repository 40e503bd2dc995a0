// Sound of the windowed back end: one SDL audio stream (stereo, 32-bit float, 44.1 kHz)
// into which the sound device mixes every playing buffer. The buffers' cursors move by
// what the stream consumed, so streaming code that waits for notifications runs at the
// pace of the machine's output.
#include <algorithm>
#include <string>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sound.h"
#include "platform/headless/sound_internal.h"

namespace plat {

using sdl_detail::Sdl;

namespace {

constexpr int kOutputRate = 44100;
constexpr uint16_t kOutputFrames = 1024;  // about 23 ms per callback

SDL_AudioDeviceID g_device = 0;
int g_nRate = kOutputRate;

void Callback(void* /*pUser*/, Uint8* pStream, int nBytes) {
  auto* pOut = reinterpret_cast<float*>(pStream);
  const uint32_t nFrames = static_cast<uint32_t>(nBytes) / (2 * sizeof(float));
  sound_detail::MixOutput(pOut, nFrames, static_cast<uint32_t>(g_nRate));
  for (uint32_t i = 0; i < 2 * nFrames; ++i) pOut[i] = std::clamp(pOut[i], -1.0f, 1.0f);
}

}  // namespace

namespace sdl_detail {

void StartAudio(std::string* pError) {
  if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (pError) *pError = std::string("no audio output (") + Sdl().SDL_GetError() + "): the sound stays silent";
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kOutputFrames;
  want.callback = &Callback;
  SDL_AudioSpec have{};
  // SDL converts to whatever the hardware takes: the callback always sees this format.
  g_device = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    if (pError) *pError = std::string("no audio output (") + Sdl().SDL_GetError() + "): the sound stays silent";
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  g_nRate = have.freq;
  const char* pDriver = Sdl().SDL_GetCurrentAudioDriver();
  sound::DeviceInfo info;
  info.guid = {0x6B1C3E05, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x02}};
  info.description = std::string("Audio output (") + (pDriver ? pDriver : "SDL") + ")";
  info.module = "SDL2";
  info.type = DIRECTSOUNDDEVICE_TYPE_WDM;
  info.capsFlags = sound::SoundScript::DefaultCapsFlags();
  sound::Script().SetDevices({info});
  sound_detail::SetOutputAttached(true);
  Sdl().SDL_PauseAudioDevice(g_device, 0);
}

void StopAudio() {
  if (g_device == 0) return;
  // Waits for a callback under way; buffers still playing go on with the clock.
  Sdl().SDL_CloseAudioDevice(g_device);
  g_device = 0;
  sound_detail::SetOutputAttached(false);
  sound::Script().Reset();
  Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace sdl_detail
}  // namespace plat
