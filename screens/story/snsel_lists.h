// The scenario select's model: which battle each scenario belongs to, its level and
// armies, the battle and scenario lists built from the available scenarios, the
// difficulties on offer, the battle picture's opening and change geometry and the
// record block's texts. Plain data and arithmetic, so the rules can be checked without
// a device.
#pragma once

#include <cstddef>
#include <cstdint>

class CGameData;

constexpr int32_t kSnSelScenarioCount = 45;  // scenarios 0 to 44
constexpr int32_t kSnSelScenarioNone = 50;
constexpr int32_t kSnSelBattleCount = 19;  // battles 0 to 18
constexpr int32_t kSnSelBattleNone = 24;
constexpr int32_t kSnSelPerBattle = 4;  // no battle holds more scenarios
constexpr int32_t kSnSelDifficultyMax = 5;
constexpr int32_t kSnSelArmyNone = 17;

// The battle of a scenario 0 to 44; 24 (none) for any other number.
int32_t GetSnSelScenarioBattle(int32_t iScenario);
// The level 0 to 5 of a scenario 0 to 44; 0 for any other number.
int32_t GetSnSelScenarioLevel(int32_t iScenario);
// Army k (0 player, 1 opponent, 2 third) of a scenario; 17 (none) outside the table.
int32_t GetSnSelScenarioArmy(int32_t iScenario, int32_t k);

struct S_SNSEL_BATTLE_SLOT {
  int32_t m_iScenarioCount = 0;
  int32_t m_iBattle = kSnSelBattleNone;
  int32_t m_aiScenario[kSnSelPerBattle] = {kSnSelScenarioNone, kSnSelScenarioNone, kSnSelScenarioNone,
                                           kSnSelScenarioNone};
};

struct S_SNSEL_LISTS {
  int32_t m_iBattleCount = 0;
  S_SNSEL_BATTLE_SLOT m_aSlot[kSnSelBattleCount];
  int32_t m_iDifficultyCount = 0;
  int32_t m_aiDifficulty[kSnSelDifficultyMax] = {};
  int32_t m_iBattleSlot = 0;
  int32_t m_iScenarioIndex = 0;
  int32_t m_iDifficultyIndex = 1;

  // The battle of the selected slot; 24 when the slot holds none.
  int32_t SelectedBattle() const;
  // The scenario under the scenario cursor; 50 when there is none.
  int32_t SelectedScenario() const;
  int32_t SelectedScenarioCount() const;
};

// Builds the lists from the game data: battles in order of their first available
// scenario, each with its available scenarios in number order; the slot of the
// preselected scenario is selected (the first one when that is not available). The
// difficulties are 0 to 2, 3 once any campaign is completed and 4 once every army group
// 0 to 3 has one (after 3 only). pfnArmy maps a commander to its army group.
using PFN_SNSEL_ARMY = uint32_t (*)(uint32_t dwCharacter);
void BuildSnSelLists(const CGameData& data, int32_t iPreScenario, PFN_SNSEL_ARMY pfnArmy, S_SNSEL_LISTS* pLists);

// A step of iCurrent by iStep (-1 or +1) among iCount entries, wrapping at both ends;
// iCurrent unchanged when there are none.
int32_t WrapSnSelIndex(int32_t iCurrent, int32_t iStep, int32_t iCount);

// --- the battle picture -------------------------------------------------------------

constexpr int32_t kSnSelPictureOpening = 0;
constexpr int32_t kSnSelPictureShown = 2;
constexpr int32_t kSnSelPictureChanging = 10;
constexpr int32_t kSnSelPictureHidden = 11;
constexpr int32_t kSnSelPictureOpenFrames = 32;
constexpr int32_t kSnSelPictureChangeFrames = 8;

// Where the picture's two bars and its clip rectangle stand.
struct S_SNSEL_PICTURE_FRAME {
  float m_fBarX = 0.0f;
  float m_fUpperY = 0.0f;
  float m_fLowerY = 0.0f;
  int32_t m_nClipY = 0;
  int32_t m_nClipHeight = 0;
};
// The bars and clip of the picture in its state at the counter (the clip runs across
// the whole width).
S_SNSEL_PICTURE_FRAME GetSnSelPictureFrame(int32_t iState, int32_t iCounter);

// One picture slot: the texel window of the 1024 x 416 picture it shows and its alpha.
struct S_SNSEL_PICTURE_SLOT {
  float m_fTexX = 0.0f, m_fTexY = 0.0f, m_fTexW = 0.0f, m_fTexH = 0.0f;
  uint32_t m_dwAlpha = 0;
};
// The previous (slot 0) and current (slot 1) pictures at the change's counter; outside
// a change the current one shows whole and opaque.
void GetSnSelPictureSlots(int32_t iState, int32_t iCounter, S_SNSEL_PICTURE_SLOT* pSlots2);

// --- the record block's texts ---------------------------------------------------------

// A time in frames clamped to 0..324,000 as m'ss"hh ("%2d'%02d\"%02d").
void FormatSnSelRecordTime(char* pszOut, size_t nSize, uint32_t dwFrames);
// A count clamped to 0..dwCap with "%d".
void FormatSnSelCount(char* pszOut, size_t nSize, uint32_t dwValue, uint32_t dwCap);
