#include "screens/screen_pack.h"

#include <cstdio>

#include "app/game_data_notice.h"
#include "app/routine.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/screen_music.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

void Say(const char* pszScreen, uint32_t dwFileId, const char* pszFault, const char* pszOutcome) {
  char szLine[200];
  std::snprintf(szLine, sizeof(szLine), "%s: texture pack %u %s; %s\n", pszScreen, static_cast<unsigned>(dwFileId),
                pszFault, pszOutcome);
  plat::OutputDebugStringA(szLine);
}

// Loads the pack; when it cannot be had, says why and asks the player whether to go on
// (with bAskOnce, only when the player has not gone on without it earlier in the run).
// *pbGoOn: the pack loaded or the player goes on.
zeb2::CDX9TexContext* LoadPack(uint32_t dwFileId, const char* pszScreen, bool bAskOnce, bool* pbGoOn) {
  *pbGoOn = false;
  EUiTexturePackFault eFault = EUiTexturePackFault::kNone;
  zeb2::CDX9TexContext* pPack = LoadUiTexturePack(dwFileId, false, &eFault);
  if (pPack != nullptr) {
    *pbGoOn = true;
    return pPack;
  }
  // A load refused because the game quits finds nothing wrong: the quit flag ends the
  // visit without a word.
  if (eFault == EUiTexturePackFault::kRefused) return nullptr;
  const bool bData = eFault != EUiTexturePackFault::kMemory && eFault != EUiTexturePackFault::kDevice;
  const char* pszFault = bData                                     ? "cannot be read"
                         : eFault == EUiTexturePackFault::kMemory ? "has no room in memory"
                                                                  : "has no textures from the graphics device";
  if (!bAskOnce) Say(pszScreen, dwFileId, pszFault, "the screen ends");
  // The player is told what failed: the entry that could not be read, or the memory or
  // the device that could not take a whole one; when the player chose to quit, the quit
  // flag ends the visit. A player who went on without the entry is not asked again.
  if (bAskOnce && HasGoneOnWithoutEntry(dwFileId)) {
    *pbGoOn = true;
  } else if (bData) {
    *pbGoOn = TellUnreadableGameData(EGameDataUse::kScreen, pszScreen, dwFileId);
  } else {
    *pbGoOn = TellScreenCannotBeMade(eFault == EUiTexturePackFault::kMemory ? EScreenFault::kMemory : EScreenFault::kDevice,
                                     pszScreen, dwFileId);
  }
  if (bAskOnce) {
    Say(pszScreen, dwFileId, pszFault, *pbGoOn ? "the screen goes on without its pictures" : "the screen ends");
  }
  return nullptr;
}

}  // namespace

zeb2::CDX9TexContext* LoadScreenPack(uint32_t dwFileId, const char* pszScreen) {
  bool bGoOn = false;
  return LoadPack(dwFileId, pszScreen, false, &bGoOn);
}

zeb2::CDX9TexContext* LoadScreenPackOrGoOn(uint32_t dwFileId, const char* pszScreen, bool* pbGoOn) {
  return LoadPack(dwFileId, pszScreen, true, pbGoOn);
}

void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack) {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  if (*ppPack != nullptr) zeb2::CDX9System::ReleaseResource(*ppPack);
  *ppPack = nullptr;
}
