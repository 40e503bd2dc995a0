// The campaign ending (routine kind 8): the six battles of a finished campaign as a
// carousel of cards (name, points, KOs, time, medals) and a totals panel with the summed
// points, KOs and time and a rank picture from the totals and the difficulty. The
// ending music plays; left and right browse the cards, confirm leaves with result 0
// (the staff roll follows).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"
#include "app/save/game_data.h"
#include "screens/front_end_pieces.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/widgets/menu_frame.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kCamEndPackFileId = 45;  // "ui/stend_r.lzp"
constexpr uint32_t kCamEndMusicTrack = 36;
constexpr int32_t kCamEndCardCount = 6;

// The totals of a campaign's cleared battles. Summed in 64 bits: stored values beyond
// their caps (a damaged save file) cannot wrap the totals.
struct S_CAMPAIGN_TOTALS {
  uint64_t m_qwPoints = 0;
  uint64_t m_qwKos = 0;
  uint64_t m_qwMinutes = 0;
  uint32_t m_dwSeconds = 0;
  uint32_t m_dwHundredths = 0;
};
// Adds the cleared records: points, KOs, and each battle's time cut to whole
// hundredths before it is added (the hundredths and seconds carry over).
S_CAMPAIGN_TOTALS ComputeCampaignTotals(const S_STAGE_RESULT* pRecords6);
// The rank picture's cell 0 to 15 from the totals and the difficulty.
int32_t GetCampaignRankCell(uint64_t qwPoints, uint64_t qwKos, uint64_t qwMinutes, int32_t iDifficulty);

// The texts the screen shows.
void FormatCamEndCardPoints(char* pszOut, size_t nSize, uint32_t dwPoints);  // capped at 27,500
void FormatCamEndCardKos(char* pszOut, size_t nSize, uint32_t dwKos);        // capped at 9,999
void FormatCamEndCardTime(char* pszOut, size_t nSize, uint32_t dwFrames);    // capped at 359,999 frames
void FormatCamEndTotals(const S_CAMPAIGN_TOTALS& totals, char* pszPoints, char* pszKos, char* pszTime,
                        size_t nSize);  // 165,000, 59,994 and 999'59"99

// A battle card: its frame, band, number and name, labels, digits and medals.
struct alignas(kPrimAlign) S_CAMEND_CARD {
  CPrimVSTrans2D m_Zoom;
  CNineSliceFramePair m_Frame;
  CPrimQuad m_aBand[3];
  CPrimSprt m_Number;
  CPrimSprt m_Name;
  CPrimSprt m_aLabel[3];
  CPrimSprt m_aPoints[6];
  CPrimSprt m_aKos[5];
  CPrimSprt m_aTime[9];
  CPrimSprt m_aMedal[3];
  CPrimVSTrans2D m_ZoomEnd;
};
struct alignas(kPrimAlign) S_CAMEND_TOTALS_PANEL {
  CPrimVSTrans2D m_Zoom;
  CPrimQuad m_aFrame[2][9];
  CPrimSprt m_aLabel[3];
  CPrimSprt m_Difficulty;
  CPrimSprt m_aPoints[6];
  CPrimSprt m_aKos[5];
  CPrimSprt m_aTime[9];
  CPrimSprt m_Rank;
  CPrimVSTrans2D m_ZoomEnd;
};
static_assert(std::is_standard_layout_v<S_CAMEND_CARD> && std::is_standard_layout_v<S_CAMEND_TOTALS_PANEL>);

class CCamEndRoutine final : public IRoutine {
 public:
  enum : int32_t { kOpening = 0, kPanels = 1, kBrowsing = 2, kLeaving = 3, kDone = 4 };
  static constexpr int32_t kPanelOpening = 0, kPanelClosing = 1, kPanelShown = 2, kPanelSliding = 10,
                           kPanelHidden = 11;
  static constexpr int32_t kPictureFrames = 60, kPanelOpenFrames = 12, kPanelCloseFrames = 8, kSlideFrames = 12;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  // Selects the card; a neighbour of the shown card slides in (forward or back).
  void SelectCard(int32_t iCard);

  CMenuFrame m_Frame;
  CUiParticleEmitter m_Particles;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  void* m_pArgs = nullptr;
  int32_t m_iState = kDone;
  S_STAGE_RESULT m_aRecord[kCamEndCardCount];
  S_CAMPAIGN_TOTALS m_Totals;
  int32_t m_iCampaign = kCampaignNone;
  int32_t m_iDifficulty = kDifficultyNone;
  int32_t m_iSelected = 0;

  CPrimSprt m_Background;
  int32_t m_iBackgroundState = kPanelHidden;
  CPrimSprt m_Picture;
  int32_t m_iPictureState = kPanelHidden;
  int32_t m_iPictureCounter = 0;

  S_CAMEND_TOTALS_PANEL m_TotalsPanel;
  int32_t m_iTotalsState = kPanelHidden;
  int32_t m_iTotalsCounter = 0;

  S_CAMEND_CARD m_aCard[2];
  CPrimSprt m_aArrow[2];
  int32_t m_iCardState = kPanelHidden;
  int32_t m_iCardCounter = 0;
  uint32_t m_dwShownFrames = 0;
  int32_t m_iShownCard = 0;
  int32_t m_iCardsDrawn = 1;
  uint8_t m_byForward = 1;

 private:
  void StepCounters();
  void LayoutTotals();
  void LayoutCard(S_CAMEND_CARD* pCard, int32_t iCard, float fShift, uint32_t dwAlpha);
  void LayoutCards();
};

void RegisterCamEndScreen();
