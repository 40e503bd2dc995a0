// What the front-end screens read of a loaded save file: the input becomes a game-data
// image (cut or padded to the image's size) through AssignLoadedImage, then the title's
// entry list for every previous state, its continue panel's values and the values the
// options pages show (volumes, music unlock flags, game settings, display and detail
// settings) are read from it, and
// each value is checked against what the screens can draw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/save/game_data.h"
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
  return 0;
}
