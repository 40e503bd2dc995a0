/*
 * Holds the fixed facts about each scenario and turns the player's records into the lists a
 * selection screen steps through. BuildSnSelLists groups the available scenarios by battle and
 * decides which difficulties are offered; the Selected methods then read the current choice back
 * with range checks. The remaining functions keep no state: they wrap an index, give the picture's
 * layout for a frame counter, or format numbers for display.
 */
#include "screens/story/snsel_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/save/game_data.h"

namespace {

// Indexed by scenario number, like the two tables below, so a scenario added to one needs its
// entry at the same place in all three. Scenarios of one battle stand together: 3, 4 and 5 all
// belong to battle 2.
constexpr uint8_t kSnSelBattleOf[kSnSelScenarioCount] = {
    0,  1,  1,  2,  2,  2,  3,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  8,  9,  10, 10, 10, 11,
    11, 11, 11, 12, 12, 12, 13, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 18, 18};

constexpr uint8_t kSnSelLevelOf[kSnSelScenarioCount] = {
    0, 0, 5, 1, 2, 0, 0, 1, 1, 1, 1, 5, 5, 2, 1, 2, 2, 3, 2, 2, 3, 2, 3,
    2, 5, 1, 2, 3, 4, 3, 4, 4, 4, 4, 4, 3, 5, 3, 4, 4, 2, 5, 5, 5, 5};

constexpr uint8_t kSnSelArmiesOf[kSnSelScenarioCount][3] = {
    {0, 13, 17}, {1, 10, 17}, {11, 1, 17}, {5, 11, 17}, {6, 11, 17}, {11, 9, 17}, {7, 1, 15},  {9, 15, 17},
    {5, 12, 17}, {11, 5, 12}, {7, 5, 17},  {11, 5, 17}, {16, 5, 17}, {5, 9, 17},  {9, 5, 17},  {5, 1, 17},
    {1, 5, 17},  {11, 5, 1},  {9, 14, 17}, {3, 4, 17},  {6, 9, 17},  {11, 9, 17}, {2, 3, 17},  {3, 2, 17},
    {6, 5, 17},  {11, 6, 17}, {2, 4, 17},  {4, 2, 17},  {11, 1, 17}, {1, 4, 17},  {6, 1, 17},  {4, 1, 17},
    {11, 5, 17}, {3, 4, 17},  {4, 3, 17},  {2, 4, 17},  {4, 2, 17},  {11, 14, 5}, {2, 3, 17},  {3, 2, 17},
    {11, 1, 17}, {2, 3, 17},  {3, 2, 17},  {2, 4, 17},  {4, 2, 17}};

constexpr uint32_t kSnSelArmyGroups = 4;
constexpr float kSnSelHalfPi = 1.57079632679f;

bool IsSnSelScenario(int32_t iScenario) { return iScenario >= 0 && iScenario < kSnSelScenarioCount; }

}  // namespace

int32_t GetSnSelScenarioBattle(int32_t iScenario) {
  return IsSnSelScenario(iScenario) ? kSnSelBattleOf[iScenario] : kSnSelBattleNone;
}

// An invalid scenario gives 0, which is also a real level, so callers cannot tell the two apart by
// the result.
int32_t GetSnSelScenarioLevel(int32_t iScenario) { return IsSnSelScenario(iScenario) ? kSnSelLevelOf[iScenario] : 0; }

int32_t GetSnSelScenarioArmy(int32_t iScenario, int32_t k) {
  return IsSnSelScenario(iScenario) && k >= 0 && k < 3 ? kSnSelArmiesOf[iScenario][k] : kSnSelArmyNone;
}

int32_t S_SNSEL_LISTS::SelectedBattle() const {
  return m_iBattleSlot >= 0 && m_iBattleSlot < m_iBattleCount ? m_aSlot[m_iBattleSlot].m_iBattle : kSnSelBattleNone;
}

int32_t S_SNSEL_LISTS::SelectedScenarioCount() const {
  return m_iBattleSlot >= 0 && m_iBattleSlot < m_iBattleCount ? m_aSlot[m_iBattleSlot].m_iScenarioCount : 0;
}

int32_t S_SNSEL_LISTS::SelectedScenario() const {
  // A bad battle slot is caught here too: SelectedScenarioCount is then 0, every index fails the
  // test, and the slot array is not read.
  if (m_iScenarioIndex < 0 || m_iScenarioIndex >= SelectedScenarioCount()) return kSnSelScenarioNone;
  return m_aSlot[m_iBattleSlot].m_aiScenario[m_iScenarioIndex];
}

void BuildSnSelLists(const CGameData& data, int32_t iPreScenario, PFN_SNSEL_ARMY pfnArmy, S_SNSEL_LISTS* pLists) {
  *pLists = S_SNSEL_LISTS{};
  // Finds the scenario's battle among the slots so far or appends a new one, so slots come in
  // order of first appearance. With scenarios 1, 2 and 4 available, slot 0 holds battle 1 with 1
  // and 2, and slot 1 holds battle 2 with 4.
  for (int32_t n = 0; n < kSnSelScenarioCount; ++n) {
    if (data.m_aScenarioRecord[n].m_byAvailable == 0) continue;
    const int32_t iBattle = kSnSelBattleOf[n];
    int32_t iSlot = 0;
    while (iSlot < pLists->m_iBattleCount && pLists->m_aSlot[iSlot].m_iBattle != iBattle) ++iSlot;
    if (iSlot == pLists->m_iBattleCount) pLists->m_aSlot[pLists->m_iBattleCount++].m_iBattle = iBattle;
    S_SNSEL_BATTLE_SLOT& slot = pLists->m_aSlot[iSlot];
    // The table holds at most four scenarios a battle; the guard keeps a changed table safe.
    if (slot.m_iScenarioCount < kSnSelPerBattle) slot.m_aiScenario[slot.m_iScenarioCount++] = n;
    if (n == iPreScenario) pLists->m_iBattleSlot = iSlot;
  }

  pLists->m_iDifficultyCount = 3;
  for (int32_t d = 0; d < 3; ++d) pLists->m_aiDifficulty[d] = d;
  bool bAny = false;
  bool abGroup[kSnSelArmyGroups] = {};
  for (uint32_t c = 0; c < kCampaignCount; ++c) {
    if (data.m_aCampaignRecord[c].m_byCompleted == 0) continue;
    bAny = true;
    // Without a callback the group number is out of range and marks nothing, so difficulty 4 stays
    // locked.
    const uint32_t dwGroup = pfnArmy != nullptr ? pfnArmy(c) : kSnSelArmyGroups;
    if (dwGroup < kSnSelArmyGroups) abGroup[dwGroup] = true;
  }
  // Any completed campaign adds difficulty 3; 4 also needs completed campaigns in all four army
  // groups. Groups 0, 1, 1 and 3 therefore give four entries.
  if (bAny) {
    pLists->m_aiDifficulty[pLists->m_iDifficultyCount++] = 3;
    if (std::all_of(abGroup, abGroup + kSnSelArmyGroups, [](bool b) { return b; })) {
      pLists->m_aiDifficulty[pLists->m_iDifficultyCount++] = 4;
    }
  }
  pLists->m_iDifficultyIndex = 1;
}

int32_t WrapSnSelIndex(int32_t iCurrent, int32_t iStep, int32_t iCount) {
  if (iCount <= 0) return iCurrent;
  // The remainder of a negative number is negative in C++, hence the added count: stepping -1 from
  // 0 of 5 gives -1, then 4.
  return ((iCurrent + iStep) % iCount + iCount) % iCount;
}

S_SNSEL_PICTURE_FRAME GetSnSelPictureFrame(int32_t iState, int32_t iCounter) {
  S_SNSEL_PICTURE_FRAME frame;
  if (iState == kSnSelPictureOpening && iCounter < kSnSelPictureOpenFrames) {
    if (iCounter <= 20) {
      frame.m_fBarX = 1740.8f - 1024.0f * std::sin(kSnSelHalfPi * static_cast<float>(iCounter) / 20.0f);
      frame.m_fUpperY = frame.m_fLowerY = 392.0f;
      frame.m_nClipY = 392;
      frame.m_nClipHeight = 0;
      return frame;
    }
    // The second phase opens the picture from its middle line. At counter 26, t is 0.5: the edges
    // lie at 286.5 and 495.5, and the clip is 208 high from y 288. At t = 1 the values equal the
    // resting ones below, so nothing jumps.
    const float t = static_cast<float>(iCounter - 20) / 12.0f;
    frame.m_fBarX = 716.8f;
    frame.m_fUpperY = 392.0f - 211.0f * t;
    frame.m_fLowerY = 392.0f + 207.0f * t;
    frame.m_nClipHeight = static_cast<int32_t>(416.0f * t);
    frame.m_nClipY = static_cast<int32_t>(392.0f - static_cast<float>(frame.m_nClipHeight) / 2.0f);
    return frame;
  }
  frame.m_fBarX = 716.8f;
  frame.m_fUpperY = 181.0f;
  frame.m_fLowerY = 599.0f;
  frame.m_nClipY = 184;
  frame.m_nClipHeight = 416;
  return frame;
}

void GetSnSelPictureSlots(int32_t iState, int32_t iCounter, S_SNSEL_PICTURE_SLOT* pSlots2) {
  // The first slot fades out at full size while the second fades in and grows about the centre
  // from three quarters. At counter 4 both fade values are 127 and the second is about 949 by 385.
  // Outside a change only the second shows.
  const float f = iState == kSnSelPictureChanging
                      ? std::clamp(static_cast<float>(iCounter) * 0.125f, 0.0f, 1.0f)
                      : 1.0f;
  pSlots2[0] = {0.0f, 0.0f, 1024.0f, 416.0f, static_cast<uint32_t>(255.0f * (1.0f - f))};
  const float s = std::sin(kSnSelHalfPi * f);
  const float fW = 768.0f + 256.0f * s;
  const float fH = 312.0f + 104.0f * s;
  pSlots2[1] = {(1024.0f - fW) / 2.0f, (416.0f - fH) / 2.0f, fW, fH, static_cast<uint32_t>(255.0f * f)};
}

void FormatSnSelRecordTime(char* pszOut, size_t nSize, uint32_t dwFrames) {
  const uint32_t t = std::min(dwFrames, kStageTimeMax);
  // Counts 60 frames to the second: 4530 frames give 1 minute, 15 seconds and 50 hundredths. The
  // last field is scaled from 0 to 59 frames, so it ends at 98.
  std::snprintf(pszOut, nSize, "%2u'%02u\"%02u", t / 3600, (t / 60) % 60, (t % 60) * 100 / 60);
}

void FormatSnSelCount(char* pszOut, size_t nSize, uint32_t dwValue, uint32_t dwCap) {
  std::snprintf(pszOut, nSize, "%u", std::min(dwValue, dwCap));
}
