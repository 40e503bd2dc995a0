// The character select's model: the selectable characters grouped by army (without
// the character the other player took), the costume rule, the portrait cross-fade, the
// model's turning and the information panel's rows. The screen owns the sprites and the
// scene; what is here is plain data and arithmetic.
#pragma once

#include <cstdint>

class CGameData;
struct S_CHARA_RECORD;

constexpr int32_t kCharaSelCharaCount = 41;  // characters 0 to 40
constexpr int32_t kCharaSelCharaNone = 41;
constexpr int32_t kCharaSelArmyCount = 4;
constexpr int32_t kCharaSelArmyNone = 4;
constexpr int32_t kCharaSelPerArmy = 13;
constexpr uint32_t kCharaSelTwoCostumeLevel = 24;

struct S_CHARASEL_LISTS {
  int32_t m_iArmyCount = 0;
  int32_t m_aiCharaCount[kCharaSelArmyCount] = {};
  int32_t m_aiArmyId[kCharaSelArmyCount] = {};                 // 4 = none
  int32_t m_aiChara[kCharaSelArmyCount][kCharaSelPerArmy] = {};  // 41 = none
  int32_t m_iArmySlot = 0;
  int32_t m_aiCursor[kCharaSelArmyCount] = {};

  // The character under the current army's cursor; 41 when the lists are empty.
  int32_t CurrentChara() const;
  int32_t CurrentCount() const { return m_iArmyCount > 0 ? m_aiCharaCount[m_iArmySlot] : 0; }
  // True when the character is listed.
  bool Contains(int32_t iChara) const;
};

// Builds the lists of the selectable characters other than iExcluded (41: none).
// pfnArmy maps a character to its army group (0 to 3; anything else drops it). The
// cursor starts on character 10 when listed, then on iPreselected when listed.
using PFN_CHARASEL_ARMY = uint32_t (*)(uint32_t dwCharacter);
void BuildCharaSelLists(const CGameData& data, int32_t iExcluded, int32_t iPreselected, PFN_CHARASEL_ARMY pfnArmy,
                        S_CHARASEL_LISTS* pLists);

// The record's level and costume, clamped to 0 to 49 and 0 to 1 before they index.
uint32_t GetCharaSelLevel(const S_CHARA_RECORD& record);
uint32_t GetCharaSelCostume(const S_CHARA_RECORD& record);
// One costume colour below level value 24, two from it on.
uint32_t GetCharaSelCostumeCount(const S_CHARA_RECORD& record);
// Steps the record's costume colour to the next one; false (nothing changed) for a
// character with one costume.
bool StepCharaSelCostume(S_CHARA_RECORD* pRecord);
// The button guide's text: 11 or 12 while selecting, 13 or 14 with the model shown
// (the lower one with two costumes).
uint32_t GetCharaSelGuideText(bool bModelView, bool bTwoCostumes);

// --- the portrait ----------------------------------------------------------------

constexpr int32_t kCharaSelCrossFadeFrames = 8;

// The portrait's horizontal centre as a fraction of its width; 0.5 for ids outside.
float GetCharaSelPortraitAnchor(int32_t iChara);

struct S_CHARASEL_PORTRAIT {
  float m_fLeft, m_fTop, m_fWidth, m_fHeight;
  float m_fAlpha;  // 0 to 255
};
// The previous and current portraits at cross-fade frame t (t >= 8: finished).
void LayoutCharaSelPortraits(int32_t iPrevious, int32_t iCurrent, int32_t iCounter, S_CHARASEL_PORTRAIT* pPrevious,
                             S_CHARASEL_PORTRAIT* pCurrent);

// --- the model -------------------------------------------------------------------

constexpr float kCharaSelTurnStep = 0.05235988f;  // 3 degrees a frame

// One frame of turning: the stick (127 centred) wins over the keys; Page Down turns
// forward, Delete back. The result stays within -pi to pi.
float StepCharaSelYaw(float fYaw, uint8_t byStickX, bool bPageDown, bool bDelete);

// --- the panels ------------------------------------------------------------------

// The officer panel's rows: 8, or 5 in the challenge mode; its top so that it ends at
// y 604.
int32_t GetCharaSelPanelRows(bool bChallenge);
float GetCharaSelPanelTop(bool bChallenge);
// The other player's badge: alpha 0 on its first frame, 224 on the second, then 255.
int32_t GetCharaSelBadgeAlpha(int32_t iFrame);
