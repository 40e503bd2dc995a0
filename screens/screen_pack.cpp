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
  EUiTexturePackFault eFault = EUiTexturePackFault::kNone;
  zeb2::CDX9TexContext* pPack = LoadUiTexturePack(dwFileId, false, &eFault);
  if (pPack != nullptr) return pPack;
  // A load refused because the game quits finds nothing wrong: the quit flag ends the
  // visit without a word.
  if (eFault == EUiTexturePackFault::kRefused) return nullptr;
  const bool bData = eFault != EUiTexturePackFault::kMemory && eFault != EUiTexturePackFault::kDevice;
  char szLine[200];
  std::snprintf(szLine, sizeof(szLine), "%s: texture pack %u %s; the screen ends\n", pszScreen,
                static_cast<unsigned>(dwFileId),
                bData                                     ? "cannot be read"
                : eFault == EUiTexturePackFault::kMemory ? "has no room in memory"
                                                          : "has no textures from the graphics device");
  plat::OutputDebugStringA(szLine);
  // The player is told what failed: the entry that could not be read, or the memory or
  // the device that could not take a whole one. The screen ends either way, and when the
  // player chose to quit, the quit flag ends the visit.
  if (bData) {
    TellUnreadableGameData(EGameDataUse::kScreen, pszScreen, dwFileId);
  } else {
    TellScreenCannotBeMade(eFault == EUiTexturePackFault::kMemory ? EScreenFault::kMemory : EScreenFault::kDevice,
                           pszScreen, dwFileId);
  }
  return nullptr;
}

void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack) {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  if (*ppPack != nullptr) zeb2::CDX9System::ReleaseResource(*ppPack);
  *ppPack = nullptr;
}
