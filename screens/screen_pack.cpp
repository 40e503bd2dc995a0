#include "screens/screen_pack.h"

#include <cstdio>

#include "app/game_data_notice.h"
#include "app/routine.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/screen_music.h"
#include "ui/resources/ui_texture_pack.h"

zeb2::CDX9TexContext* LoadScreenPack(uint32_t dwFileId, const char* pszScreen) {
  zeb2::CDX9TexContext* pPack = LoadUiTexturePack(dwFileId);
  if (pPack == nullptr) {
    char szLine[160];
    std::snprintf(szLine, sizeof(szLine), "%s: texture pack %u cannot be read; the screen ends\n", pszScreen,
                  static_cast<unsigned>(dwFileId));
    plat::OutputDebugStringA(szLine);
    // The player is told which entry could not be read; the screen ends either way, and
    // when the player chose to quit, the quit flag ends the visit.
    TellUnreadableGameData(EGameDataUse::kScreen, pszScreen, dwFileId);
  }
  return pPack;
}

void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack) {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  if (*ppPack != nullptr) zeb2::CDX9System::ReleaseResource(*ppPack);
  *ppPack = nullptr;
}
