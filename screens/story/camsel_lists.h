// The campaign select's model: the open campaigns grouped by army, the difficulties on
// offer, and the carousel that turns the hovered army's commanders around a ring. The
// screen owns the drawing; what is here is plain data and arithmetic, so the rules can
// be checked without a device.
#pragma once

#include <cstdint>

class CGameData;
struct S_CAMPAIGN_RECORD;

constexpr int32_t kCamSelCampaignCount = 17;  // commanders 0 to 16
constexpr int32_t kCamSelCampaignNone = 17;
constexpr int32_t kCamSelArmyCount = 4;
constexpr int32_t kCamSelArmyNone = 4;
constexpr int32_t kCamSelPerArmy = 5;  // no army has more campaigns
constexpr int32_t kCamSelDifficultyMax = 5;

// The record of a campaign; ids above 16 read record 0.
const S_CAMPAIGN_RECORD& GetCamSelCampaignRecord(const CGameData& data, int32_t iCampaign);

struct S_CAMSEL_LISTS {
  int32_t m_iArmyCount = 0;
  int32_t m_aiCampaignCount[kCamSelArmyCount] = {};
  int32_t m_aiArmyId[kCamSelArmyCount] = {};                   // 4 = none
  int32_t m_aiCampaign[kCamSelArmyCount][kCamSelPerArmy] = {};  // 17 = none
  int32_t m_iDifficultyCount = 0;
  int32_t m_aiDifficulty[kCamSelDifficultyMax] = {};
  int32_t m_iArmySlot = 0;
  int32_t m_aiCursor[kCamSelArmyCount] = {};
  int32_t m_iDifficultyCursor = 1;

  // The campaign under the current army's cursor; 17 when the lists are empty.
  int32_t CurrentCampaign() const;
  int32_t CurrentCount() const { return m_iArmyCount > 0 ? m_aiCampaignCount[m_iArmySlot] : 0; }
};

// Builds the lists from the game data's campaign records. pfnArmy maps a commander to
// its army group (0 to 3; anything else drops the campaign). The cursor starts on
// campaign 10 when it is open, then on the preselected campaign when that is open; the
// difficulty cursor on 1, then on the preselected difficulty when offered.
using PFN_CAMSEL_ARMY = uint32_t (*)(uint32_t dwCharacter);
void BuildCamSelLists(const CGameData& data, int32_t iPreCampaign, int32_t iPreDifficulty, PFN_CAMSEL_ARMY pfnArmy,
                      S_CAMSEL_LISTS* pLists);

// --- the carousel ------------------------------------------------------------------

constexpr int32_t kCarouselOpening = 0;
constexpr int32_t kCarouselShown = 2;
constexpr int32_t kCarouselTurning = 10;
constexpr int32_t kCarouselHidden = 11;
constexpr int32_t kCarouselFrames = 14;

struct S_CAROUSEL {
  int32_t m_iState = kCarouselHidden;
  int32_t m_iCounter = 0;
  int32_t m_iArmySlot = 0;
  int32_t m_iCursor = 0;
  int32_t m_iTarget = 0;
  int32_t m_iForward = 1;

  // Takes an army and its cursor and (re)starts the opening.
  void Open(int32_t iArmySlot, int32_t iCursor);
  // Starts a turn to iTarget among iCount entries: forward when it is the next one
  // (also with two entries), else backward.
  void StartTurn(int32_t iTarget, int32_t iCount);
  // One frame: opening and turning run 14 frames; a finished turn lands on the target.
  void Step();
};

// One entry of the laid-out carousel, in draw order (the front entry last).
struct S_CAROUSEL_ENTRY {
  int32_t m_iIndex = 0;  // index into the army's campaigns
  float m_fAngle = 0.0f;
  float m_fX = 0.0f;
  float m_fY = 0.0f;
  float m_fDepth = 0.0f;  // 1 in front, 0 behind
  float m_fSize = 0.0f;   // size scale, times the opening factor
  float m_fAlpha = 0.0f;  // alpha scale, times the opening factor
  float m_fFront = 0.0f;  // weight of the front image, times the opening factor
};

struct S_CAROUSEL_LAYOUT {
  int32_t m_iCount = 0;  // entries laid out (slots beyond are hidden)
  S_CAROUSEL_ENTRY m_aEntry[kCamSelPerArmy];
  float m_fOpen = 0.0f;  // the opening factor
  float m_afBackdrop[4][2] = {};  // backdrop corners: top left, top right, bottom left, bottom right
};

// Lays out iCount entries (at most five) of the carousel as it stands.
void LayoutCarousel(const S_CAROUSEL& carousel, int32_t iCount, S_CAROUSEL_LAYOUT* pLayout);

// The portrait's horizontal anchor (fraction of its width) of each commander; 0.5 for
// ids outside the table.
float GetCamSelPortraitAnchor(int32_t iCampaign);
