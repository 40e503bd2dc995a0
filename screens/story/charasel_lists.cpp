/*
 * Holds the character select's rules as functions without state of their own: they work on the
 * lists, record or numbers passed in. BuildCharaSelLists fills the lists from unlocked characters,
 * and CurrentChara and Contains then read them. The remaining functions work out costumes, the
 * portrait cross-fade, the model's turn and the panel's place from their arguments, so the caller
 * keeps the frame counters and the yaw between frames.
 */
#include "screens/story/charasel_lists.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/save/game_data.h"

namespace {

constexpr float kCharaSelPi = std::numbers::pi_v<float>;

// Each portrait's horizontal centre in pixels of its 680-pixel width.
constexpr int16_t kCharaSelAnchorPixels[kCharaSelCharaCount] = {
    296, 316, 370, 368, 298, 308, 300, 412, 338, 308, 266, 322, 398, 326, 320, 372, 342, 340, 302, 328, 334,
    334, 348, 324, 274, 374, 318, 374, 384, 260, 362, 398, 308, 366, 320, 358, 404, 312, 338, 438, 384};

constexpr float kPortraitWidth = 680.0f;
constexpr float kPortraitHeight = 512.0f;

// Keeps the portrait's anchor at x 640 and its middle at y 308 at every scale. Character 0 at
// scale 1.2 is 816 wide with its anchor at 296 / 680, so its left edge lies at 640 - 355.2 =
// 284.8.
void PlacePortrait(int32_t iChara, float fScale, float fAlpha, S_CHARASEL_PORTRAIT* pOut) {
  pOut->m_fWidth = kPortraitWidth * fScale;
  pOut->m_fHeight = kPortraitHeight * fScale;
  pOut->m_fLeft = 640.0f - GetCharaSelPortraitAnchor(iChara) * pOut->m_fWidth;
  pOut->m_fTop = 308.0f - pOut->m_fHeight / 2.0f;
  pOut->m_fAlpha = fAlpha;
}

}  // namespace

int32_t S_CHARASEL_LISTS::CurrentChara() const {
  if (m_iArmyCount <= 0 || m_iArmySlot < 0 || m_iArmySlot >= m_iArmyCount) return kCharaSelCharaNone;
  const int32_t iCursor = m_aiCursor[m_iArmySlot];
  if (iCursor < 0 || iCursor >= m_aiCharaCount[m_iArmySlot]) return kCharaSelCharaNone;
  return m_aiChara[m_iArmySlot][iCursor];
}

bool S_CHARASEL_LISTS::Contains(int32_t iChara) const {
  for (int32_t a = 0; a < m_iArmyCount; ++a) {
    for (int32_t i = 0; i < m_aiCharaCount[a]; ++i) {
      if (m_aiChara[a][i] == iChara) return true;
    }
  }
  return false;
}

void BuildCharaSelLists(const CGameData& data, int32_t iExcluded, int32_t iPreselected, PFN_CHARASEL_ARMY pfnArmy,
                        S_CHARASEL_LISTS* pLists) {
  S_CHARASEL_LISTS& lists = *pLists;
  lists = S_CHARASEL_LISTS{};
  for (int32_t a = 0; a < kCharaSelArmyCount; ++a) {
    lists.m_aiArmyId[a] = kCharaSelArmyNone;
    for (int32_t i = 0; i < kCharaSelPerArmy; ++i) lists.m_aiChara[a][i] = kCharaSelCharaNone;
  }
  for (int32_t c = 0; c < kCharaSelCharaCount; ++c) {
    if (c == iExcluded || data.m_aCharaRecord[c].m_byUnlocked == 0) continue;
    // Without a mapping function each character gets army 4 and is dropped, which leaves the lists
    // empty.
    const uint32_t dwArmy = pfnArmy != nullptr ? pfnArmy(static_cast<uint32_t>(c)) : kCharaSelArmyNone;
    if (dwArmy >= static_cast<uint32_t>(kCharaSelArmyCount)) continue;
    // Armies take slots in the order their first character turns up, not by id. Only ids 0 to 3
    // get this far and each takes one slot, so four slots are enough.
    int32_t iSlot = 0;
    while (iSlot < lists.m_iArmyCount && lists.m_aiArmyId[iSlot] != static_cast<int32_t>(dwArmy)) ++iSlot;
    if (iSlot == lists.m_iArmyCount) lists.m_aiArmyId[lists.m_iArmyCount++] = static_cast<int32_t>(dwArmy);
    int32_t& iCount = lists.m_aiCharaCount[iSlot];
    // Characters beyond an army's 13 places are left out.
    if (iCount < kCharaSelPerArmy) lists.m_aiChara[iSlot][iCount++] = c;
  }
  auto place = [&lists](int32_t iChara) {
    for (int32_t a = 0; a < lists.m_iArmyCount; ++a) {
      for (int32_t i = 0; i < lists.m_aiCharaCount[a]; ++i) {
        if (lists.m_aiChara[a][i] == iChara) {
          lists.m_iArmySlot = a;
          lists.m_aiCursor[a] = i;
          return;
        }
      }
    }
  };
  place(10);
  // Runs second so that the preselected character wins. An unlisted one changes nothing, and if it
  // belongs to another army, character 10 stays under its own army's cursor.
  place(iPreselected);
}

uint32_t GetCharaSelLevel(const S_CHARA_RECORD& record) { return std::min<uint32_t>(record.m_dwLevel, 49); }

uint32_t GetCharaSelCostume(const S_CHARA_RECORD& record) { return std::min<uint32_t>(record.m_dwVariant, 1); }

uint32_t GetCharaSelCostumeCount(const S_CHARA_RECORD& record) {
  return GetCharaSelLevel(record) >= kCharaSelTwoCostumeLevel ? 2 : 1;
}

bool StepCharaSelCostume(S_CHARA_RECORD* pRecord) {
  const uint32_t dwCount = GetCharaSelCostumeCount(*pRecord);
  if (dwCount < 2) return false;
  // Steps from the clamped value, so a stored 7 counts as 1 and goes to 0.
  pRecord->m_dwVariant = (GetCharaSelCostume(*pRecord) + 1) % dwCount;
  return true;
}

uint32_t GetCharaSelGuideText(bool bModelView, bool bTwoCostumes) {
  return (bModelView ? 13u : 11u) + (bTwoCostumes ? 0u : 1u);
}

float GetCharaSelPortraitAnchor(int32_t iChara) {
  if (iChara < 0 || iChara >= kCharaSelCharaCount) return 0.5f;
  return static_cast<float>(kCharaSelAnchorPixels[iChara]) / kPortraitWidth;
}

void LayoutCharaSelPortraits(int32_t iPrevious, int32_t iCurrent, int32_t iCounter, S_CHARASEL_PORTRAIT* pPrevious,
                             S_CHARASEL_PORTRAIT* pCurrent) {
  const float p = iCounter >= kCharaSelCrossFadeFrames
                      ? 1.0f
                      : static_cast<float>(std::max(iCounter, 0)) / static_cast<float>(kCharaSelCrossFadeFrames);
  PlacePortrait(iPrevious, 1.2f, (1.0f - p) * 255.0f, pPrevious);
  // The current portrait shrinks from 1.3 to 1.2, the scale the previous one is drawn at, so it
  // does not jump in size when it takes that role. At frame 4 of 8 its alpha is 127.5 and its
  // scale about 1.23.
  PlacePortrait(iCurrent, 1.3f - 0.1f * std::sin(p * kCharaSelPi / 2.0f), p * 255.0f, pCurrent);
}

float StepCharaSelYaw(float fYaw, uint8_t byStickX, bool bPageDown, bool bDelete) {
  if (byStickX > 127) {
    fYaw += kCharaSelTurnStep;
  } else if (byStickX < 127) {
    fYaw -= kCharaSelTurnStep;
  } else if (bPageDown) {
    fYaw += kCharaSelTurnStep;
  } else if (bDelete) {
    fYaw -= kCharaSelTurnStep;
  }
  // Must come before the loops: an infinite yaw would never shrink and the loop would not end, and
  // a NaN would pass through both.
  if (!std::isfinite(fYaw)) return 0.0f;
  while (fYaw > kCharaSelPi) fYaw -= 2.0f * kCharaSelPi;
  while (fYaw < -kCharaSelPi) fYaw += 2.0f * kCharaSelPi;
  return fYaw;
}

int32_t GetCharaSelPanelRows(bool bChallenge) { return bChallenge ? 5 : 8; }

float GetCharaSelPanelTop(bool bChallenge) {
  // Rows are 32 high with 8 more for the panel: 8 rows take 264 and start at 340, 5 rows take 168
  // and start at 436.
  return 604.0f - static_cast<float>(GetCharaSelPanelRows(bChallenge) * 32 + 8);
}

int32_t GetCharaSelBadgeAlpha(int32_t iFrame) {
  if (iFrame <= 0) return 0;
  return iFrame == 1 ? 224 : 255;
}
