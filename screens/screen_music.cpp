/*
 * Sends the screens' music calls to a registered object or, failing that, to a small adapter over
 * the game's music manager, choosing afresh at each call.
 */
#include "screens/screen_music.h"

#include "app/save/game_data.h"
#include "platform/os.h"
#include "sound/music/bgm_manager.h"

namespace {

// The game's music manager behind the interface.
class CBgmScreenMusic final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool bLoop, float fVolume) override {
    if (CBGMManager* pManager = GetBGMManager()) pManager->Request(static_cast<int32_t>(dwTrack), bLoop, fVolume, 0.0f, 0);
  }
  void Stop(uint32_t dwFadeMs) override {
    if (CBGMManager* pManager = GetBGMManager()) pManager->Stop(dwFadeMs);
  }
  // The manager is tested first, so IsBGMPlaying is not asked without one.
  bool IsPlaying() override { return GetBGMManager() != nullptr && IsBGMPlaying(); }
  int32_t GetCurrentTrack() override { return GetCurrentBGM(); }
};

CBgmScreenMusic g_BgmMusic;
IScreenMusic* g_pMusic = nullptr;
bool g_bMissingSaid = false;

// The registered music (tests), else the game's manager while it exists.
IScreenMusic* Music() {
  if (g_pMusic != nullptr) return g_pMusic;
  if (GetBGMManager() != nullptr) return &g_BgmMusic;
  // The flag is never cleared, so the line is not repeated if a manager appears and goes away
  // again.
  if (!g_bMissingSaid) {
    g_bMissingSaid = true;
    plat::OutputDebugStringA("screen music: there is no music manager; the screens play no music\n");
  }
  return nullptr;
}

}  // namespace

// The pointer is kept as given and not deleted here; whoever registers an object must register
// null before destroying it.
void RegisterScreenMusic(IScreenMusic* pMusic) { g_pMusic = pMusic; }
IScreenMusic* GetScreenMusic() { return Music(); }

void RequestScreenMusic(uint32_t dwTrack, bool bLoop) {
  if (IScreenMusic* pMusic = Music()) pMusic->Request(dwTrack, bLoop, kScreenMusicVolume);
  // The unlock does not depend on the request: the track is marked even when nothing can play it.
  if (CGameData* pData = GetGameData()) pData->UnlockMusic(dwTrack);
}

void StopScreenMusic(uint32_t dwFadeMs) {
  if (IScreenMusic* pMusic = Music()) pMusic->Stop(dwFadeMs);
}

bool IsScreenMusicPlaying() {
  IScreenMusic* pMusic = Music();
  return pMusic != nullptr && pMusic->IsPlaying();
}

int32_t GetScreenMusicTrack() {
  IScreenMusic* pMusic = Music();
  return pMusic != nullptr && pMusic->IsPlaying() ? pMusic->GetCurrentTrack() : -1;
}
