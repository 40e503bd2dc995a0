#include "screens/screen_music.h"

#include "app/save/game_data.h"
#include "platform/os.h"

namespace {

IScreenMusic* g_pMusic = nullptr;
bool g_bMissingSaid = false;

IScreenMusic* Music() {
  if (g_pMusic == nullptr && !g_bMissingSaid) {
    g_bMissingSaid = true;
    plat::OutputDebugStringA("screen music: no music manager is registered; the screens play no music\n");
  }
  return g_pMusic;
}

}  // namespace

void RegisterScreenMusic(IScreenMusic* pMusic) { g_pMusic = pMusic; }
IScreenMusic* GetScreenMusic() { return g_pMusic; }

void RequestScreenMusic(uint32_t dwTrack, bool bLoop) {
  if (IScreenMusic* pMusic = Music()) pMusic->Request(dwTrack, bLoop, kScreenMusicVolume);
  if (CGameData* pData = GetGameData()) pData->UnlockMusic(dwTrack);
}

void StopScreenMusic(uint32_t dwFadeMs) {
  if (IScreenMusic* pMusic = Music()) pMusic->Stop(dwFadeMs);
}

bool IsScreenMusicPlaying() {
  IScreenMusic* pMusic = Music();
  return pMusic != nullptr && pMusic->IsPlaying();
}
