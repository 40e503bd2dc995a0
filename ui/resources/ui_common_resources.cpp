#include "ui/resources/ui_common_resources.h"

#include "app/archive/archive_file.h"
#include "app/core/game_heap.h"
#include "app/game_data_notice.h"
#include "app/game_flow.h"
#include "engine/system/debug_print.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "ui/resources/ui_texture_pack.h"

const uint8_t g_abyScenarioPicture[kUiScenarioCount] = {
    0,  1,  1,  2,  2,  2,  3,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  8,  9,  10, 10, 10, 11, 11, 11,
    11, 12, 12, 12, 13, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 20, 21, 22, 23,
};

namespace {

CUiCommonResources* g_pUiCommonResources = nullptr;

// The ending of a campaign shows no stage and no second character.
constexpr uint32_t kCampaignFinishedStep = 6;

void ReleaseSet(zeb2::CDX9TexContext** ppSet) {
  if (*ppSet != nullptr) zeb2::CDX9System::ReleaseResource(*ppSet);
  *ppSet = nullptr;
}

// Loads one picture pack into *ppSet (null when it cannot be had); false when the load
// was refused because the game quits.
bool LoadPicture(uint32_t dwFileId, zeb2::CDX9TexContext** ppSet) {
  EUiTexturePackFault eFault = EUiTexturePackFault::kNone;
  *ppSet = LoadUiTexturePack(dwFileId, false, &eFault);
  return eFault != EUiTexturePackFault::kRefused;
}

uint32_t CharaNumber(int32_t nId) {
  return nId >= 0 && nId < static_cast<int32_t>(kUiCharaPictureCount) ? static_cast<uint32_t>(nId)
                                                                       : kUiCharaPictureCount;
}

}  // namespace

CUiCommonResources* GetUiCommonResources() { return g_pUiCommonResources; }

CUiCommonResources* CUiCommonResources::Create() {
  if (g_pUiCommonResources != nullptr) return g_pUiCommonResources;
  if (GetGameHeap().GetFreeBytes() < sizeof(CUiCommonResources) ||
      (g_pUiCommonResources = MakeInHeap<CUiCommonResources>()) == nullptr) {
    zeb2::DebugPrintf("common UI resources: no room in the game heap; screens draw without the UI sheet\n");
    return nullptr;
  }
  g_pUiCommonResources->Load();
  return g_pUiCommonResources;
}

void CUiCommonResources::Destroy() {
  if (g_pUiCommonResources == nullptr) return;
  g_pUiCommonResources->Unload();
  DestroyInHeap(&g_pUiCommonResources);
}

void CUiCommonResources::ReleaseStagePicture() {
  ReleaseSet(&m_pStagePicture);
  m_dwStagePicture = kUiStagePictureCount;
}

void CUiCommonResources::ReleaseCharaPicture(uint32_t dwPlayer) {
  ReleaseSet(&m_apCharaPicture[dwPlayer]);
  m_adwChara[dwPlayer] = kUiCharaPictureCount;
}

void CUiCommonResources::ReleaseLoadingPictures() {
  ReleaseCharaPicture(1);
  ReleaseStagePicture();
  ReleaseCharaPicture(0);
}

void CUiCommonResources::Load() {
  ReleaseSet(&m_pSheet);
  EUiTexturePackFault eFault = EUiTexturePackFault::kNone;
  m_pSheet = LoadUiTexturePack(kUiCommonSheetFileId, false, &eFault);
  if (m_pSheet == nullptr) {
    // Every screen draws from the sheet: a sheet whose entry cannot be read is named to
    // the player as a screen's own pack is, and a Yes goes on with screens that draw
    // nothing of it (their primitives are marked as missing their pictures). A load
    // refused because the game quits finds nothing wrong; no room or no textures for a
    // whole entry are said in the debug output.
    if (eFault == EUiTexturePackFault::kData) {
      TellUnreadableGameData(EGameDataUse::kSharedPictures, "common UI sheet", kUiCommonSheetFileId);
    }
    return;
  }
  ReleaseLoadingPictures();
  GetGameHeap().Free(m_pbyTips);
  m_Tips.Clear();
  m_pbyTips = LoadArchiveFile(kUiLoadingTipsFileId, &m_dwTipsSize);
  if (m_pbyTips != nullptr) m_Tips.Attach(m_pbyTips, m_dwTipsSize);
}

void CUiCommonResources::Unload() {
  m_Tips.Clear();
  GetGameHeap().Free(m_pbyTips);
  m_pbyTips = nullptr;
  m_dwTipsSize = 0;
  ReleaseLoadingPictures();
  ReleaseSet(&m_pSheet);
}

void CUiCommonResources::SelectLoadingPictures(const CGameFlow& flow) {
  const uint32_t dwFirst = CharaNumber(flow.m_aiCharacterId[0]);
  uint32_t dwSecond = CharaNumber(flow.m_aiCharacterId[1]);
  uint32_t dwStage = kUiStagePictureCount;
  uint32_t dwVariant = 0;
  if (flow.m_iMode == kFlowModeCampaign && flow.m_SaveBlock.m_iStep == static_cast<int32_t>(kCampaignFinishedStep)) {
    dwSecond = kUiCharaPictureCount;
  } else if (flow.m_iScenario >= 0 && flow.m_iScenario < static_cast<int32_t>(kUiScenarioCount)) {
    const uint32_t dwScenario = static_cast<uint32_t>(flow.m_iScenario);
    dwStage = g_abyScenarioPicture[dwScenario];
    for (uint32_t j = 0; j < dwScenario; ++j) dwVariant += g_abyScenarioPicture[j] == dwStage ? 1 : 0;
    dwVariant %= 4;
  }
  m_dwVariant = dwVariant;

  const bool bStageValid = dwStage < kUiStagePictureCount;
  const bool bSecondValid = dwSecond < kUiCharaPictureCount;
  if (m_adwChara[0] == dwFirst) {
    if (bStageValid && dwStage != m_dwStagePicture) {
      ReleaseCharaPicture(1);
      ReleaseStagePicture();
    } else if (bSecondValid && dwSecond != m_adwChara[1]) {
      ReleaseCharaPicture(1);
    } else {
      return;
    }
  } else {
    ReleaseCharaPicture(1);
    ReleaseStagePicture();
    ReleaseCharaPicture(0);
  }

  // Each picture is loaded on its own: one that cannot be had (its pack says why in the
  // debug output) stays null and leaves the others shown. A load refused because the
  // game quits stops the rest, which would be refused too. A missing first character
  // (41) has no picture pack: nothing is loaded for it.
  if (dwFirst < kUiCharaPictureCount && dwFirst != m_adwChara[0]) {
    if (!LoadPicture(kUiCharaPictureFileId + dwFirst, &m_apCharaPicture[0])) return;
    if (m_apCharaPicture[0] != nullptr) m_adwChara[0] = dwFirst;
  }
  if (bStageValid && dwStage != m_dwStagePicture) {
    if (!LoadPicture(kUiStagePictureFileId + dwStage, &m_pStagePicture)) return;
    if (m_pStagePicture != nullptr) m_dwStagePicture = dwStage;
  }
  if (bSecondValid && dwSecond != m_adwChara[1]) {
    if (!LoadPicture(kUiCharaPictureFileId + dwSecond, &m_apCharaPicture[1])) return;
    if (m_apCharaPicture[1] != nullptr) m_adwChara[1] = dwSecond;
  }
}
