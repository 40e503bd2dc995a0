// What the front-end screens read of a loaded save file: the input becomes a game-data
// image (cut or padded to the image's size) through AssignLoadedImage, then the title's
// entry list for every previous state, its continue panel's values and the values the
// options pages show (volumes, music unlock flags, game settings, display and detail
// settings), the scenario select's lists and record texts, the save list's rows, a slot
// loaded into the game flow and the campaign ending's totals and cards are read from it,
// and each value is checked against what the screens can draw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <cstring>

#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "screens/story/camend_routine.h"
#include "screens/story/saveload_routine.h"
#include "screens/story/snsel_lists.h"
#include "screens/options/opt_values.h"
#include "screens/title/title_routine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static auto* pImage = new CGameData();
  static auto* pFresh = new CGameData();
  *pImage = *pFresh;
  std::copy_n(pData, std::min<size_t>(nSize, kGameDataImageSize), pImage->GetImage());
  CGameData& data = *pImage;
  if (!data.AssignLoadedImage(pImage->GetImage(), kGameDataImageSize)) return 0;

  for (int32_t iPrevious = -1; iPrevious <= 13; ++iPrevious) {
    const S_TITLE_ENTRY_LIST list = BuildTitleEntryList(data, iPrevious);
    if (list.iCount < 7 || list.iCount > 8 || list.iCursor < 0 || list.iCursor >= list.iCount) std::abort();
    for (int32_t i = 0; i < list.iCount; ++i) {
      if (list.aiEntry[i] < 0 || list.aiEntry[i] >= kTitleNoEntry) std::abort();
    }
    if (list.iContinueTarget != 10 && list.iContinueTarget != 11 && list.iContinueTarget != kTitleNoState) std::abort();
  }
  const S_TITLE_CONTINUE_VALUES v = ReadTitleContinueValues(data);
  if (v.iMode < 0 || v.iMode > 1) std::abort();
  if (v.iStageCell < -1 || v.iStageCell > 23) std::abort();
  if (v.iDifficulty < 0 || v.iDifficulty > 5) std::abort();
  if (v.iTimeLeft < 0) std::abort();
  for (int32_t iOfficer : v.aiOfficer) {
    if (iOfficer < 0 || iOfficer > 41) std::abort();
  }
  const S_OPT_PAGE_VALUES o = ReadOptPageValues(data);
  for (int32_t iVolume : o.aiVolume) {
    if (iVolume < 0 || iVolume > 15) std::abort();
  }
  for (uint8_t byUnlocked : o.abyUnlocked) {
    if (byUnlocked > 1) std::abort();
  }
  if (o.iMinimap < 0 || o.iMinimap > 2 || o.iSubtitles < 0 || o.iSubtitles > 1 || o.iFrameSkip < 0 || o.iFrameSkip > 1) {
    std::abort();
  }
  const S_OPT_DISPLAY_VALUES d = ReadOptDisplayValues(data);
  if (GetOptResolutionName(d.aiDisplay[COptCommand::kDisplayResolution]) == nullptr) std::abort();
  static constexpr int32_t kDisplayMax[5] = {10, 1, 15, 1, 2};
  for (int32_t i = 0; i < 5; ++i) {
    if (d.aiDisplay[i] < 0 || d.aiDisplay[i] > kDisplayMax[i]) std::abort();
  }
  static constexpr int32_t kDetailMax[8] = {3, 2, 2, 2, 2, 1, 1, 2};
  for (int32_t i = 0; i < 8; ++i) {
    if (d.aiDetail[i] < 0 || d.aiDetail[i] > kDetailMax[i]) std::abort();
  }

  S_SNSEL_LISTS lists;
  BuildSnSelLists(data, static_cast<int32_t>(data.m_dwLastSlot), [](uint32_t c) { return c % 4; }, &lists);
  if (lists.m_iBattleCount < 0 || lists.m_iBattleCount > kSnSelBattleCount) std::abort();
  if (lists.m_iDifficultyCount < 3 || lists.m_iDifficultyCount > kSnSelDifficultyMax) std::abort();
  for (int32_t b = 0; b < lists.m_iBattleCount; ++b) {
    const S_SNSEL_BATTLE_SLOT& slot = lists.m_aSlot[b];
    if (slot.m_iBattle < 0 || slot.m_iBattle >= kSnSelBattleCount) std::abort();
    if (slot.m_iScenarioCount < 1 || slot.m_iScenarioCount > kSnSelPerBattle) std::abort();
  }
  char szText[32];
  for (const S_SCENARIO_RECORD& record : data.m_aScenarioRecord) {
    FormatSnSelRecordTime(szText, sizeof(szText), record.m_dwTime);
    if (std::strlen(szText) > 8) std::abort();
    FormatSnSelCount(szText, sizeof(szText), record.m_dwScore, 99999);
    if (std::strlen(szText) > 6) std::abort();
  }
  static auto* pFlow = new CGameFlow();
  for (uint32_t s = 0; s < kSaveSlotCount; ++s) {
    const S_SAVE_ROW_CELLS cells = GetSaveRowCells(data.m_aSaveSlot[s]);
    if (!cells.m_bUsed) continue;
    if (cells.m_iCharacter < 0 || cells.m_iCharacter > 16 || cells.m_iDifficulty > 4 || cells.m_iStage > 5 ||
        cells.m_iBattle >= kSnSelBattleCount) {
      std::abort();
    }
    data.LoadSaveSlot(s, &pFlow->m_SaveBlock);
    const S_CAMPAIGN_TOTALS totals = ComputeCampaignTotals(pFlow->m_SaveBlock.m_aStage);
    if (totals.m_dwSeconds > 59 || totals.m_dwHundredths > 99) std::abort();
    char szPoints[24], szKos[24], szTime[24];
    FormatCamEndTotals(totals, szPoints, szKos, szTime, sizeof(szPoints));
    if (std::strlen(szPoints) > 6 || std::strlen(szKos) > 5 || std::strlen(szTime) > 9) std::abort();
    const int32_t iRank = GetCampaignRankCell(totals.m_qwPoints, totals.m_qwKos, totals.m_qwMinutes,
                                              pFlow->m_SaveBlock.m_iDifficulty);
    if (iRank < 0 || iRank > 15) std::abort();
    for (const S_STAGE_RESULT& record : pFlow->m_SaveBlock.m_aStage) {
      FormatCamEndCardTime(szText, sizeof(szText), record.m_dwTime);
      if (std::strlen(szText) > 9) std::abort();
    }
  }
  return 0;
}
