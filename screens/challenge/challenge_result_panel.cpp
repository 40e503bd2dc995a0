/*
 * Animates a result through three small state machines, one each for the record lines, the badge
 * and the rank, with a counter per machine. Open supplies the data, Update advances the states,
 * Layout turns the states and counters into primitives, and Draw queues those primitives. They
 * must run in that order each frame, since Layout only reads what Update left. Finish is the point
 * where the count ends and the rank and badge start, whether the count ran out or the owner cut it
 * short.
 */
#include "screens/challenge/challenge_result_panel.h"

#include <algorithm>
#include <cmath>

#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_records.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kRsPi = 3.14159265358979f;
constexpr uint32_t kRsSeTick = 4, kRsSeRanked = 10;

// Queues a run of adjacent primitives by its byte size, so a caller that passes several members
// depends on their order in the class.
void RsQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

// A state and its counter change together; a counter left over from the old state would start the
// new animation partway through.
void RsOpen(int32_t* pnState, int32_t* pnCounter, int32_t nState) {
  *pnState = nState;
  *pnCounter = 0;
}

// The amount added per update. 1,000 on course 0 takes 125 updates, while the time course moves
// 156 frames at a time because its values are much larger.
int32_t RsCountStep(int32_t nCourse) { return nCourse == 0 ? 8 : nCourse == kChallengeTimeCourse ? 156 : 4; }

}  // namespace

void CChallengeResultPanel::Reset() {
  m_nState = m_nRankState = m_nBadgeState = kHidden;
  m_nCounter = m_nRankCounter = m_nBadgeCounter = 0;
  m_dwOfficer = m_dwBestOfficer = kChallengeNoOfficer;
  m_nValue = m_nCounted = m_nBestValue = 0;
  m_nRank = 0;
}

// The rank and badge states are left alone here. They stay hidden from Reset until Finish opens
// them.
void CChallengeResultPanel::Open(int32_t nCourse, uint32_t dwOfficer, int32_t nValue, int32_t nRank,
                                 uint32_t dwBestOfficer, int32_t nBestValue) {
  m_nCourse = nCourse;
  m_dwOfficer = dwOfficer;
  m_nValue = nValue;
  m_nRank = nRank;
  m_dwBestOfficer = dwBestOfficer;
  m_nBestValue = nBestValue;
  m_nState = kStart;
  m_nCounter = 0;
  m_nCounted = 0;
}

void CChallengeResultPanel::Finish() {
  RsOpen(&m_nState, &m_nCounter, kFinished);
  // A count cut short jumps to the full value here, so the line does not stop at a partial number.
  m_nCounted = m_nValue;
  RsOpen(&m_nRankState, &m_nRankCounter, kWidgetOpening);
  // Only rank 1 has a badge, and Close and ReturnToMenu repeat this test so that they do not
  // animate a badge that was not opened.
  if (m_nRank == 1) RsOpen(&m_nBadgeState, &m_nBadgeCounter, kWidgetOpening);
  if (m_nRank >= 1 && m_nRank <= 10) PlayUiSe(kRsSeRanked, 1.0f);
}

void CChallengeResultPanel::Close() {
  RsOpen(&m_nState, &m_nCounter, kClosing);
  RsOpen(&m_nRankState, &m_nRankCounter, kWidgetClosing);
  if (m_nRank == 1) RsOpen(&m_nBadgeState, &m_nBadgeCounter, kWidgetClosing);
}

void CChallengeResultPanel::ReturnToMenu() {
  RsOpen(&m_nState, &m_nCounter, kMenuReturning);
  RsOpen(&m_nRankState, &m_nRankCounter, kWidgetOpening);
  if (m_nRank == 1) RsOpen(&m_nBadgeState, &m_nBadgeCounter, kBadgeReopening);
}

void CChallengeResultPanel::Update() {
  // The counter rises before the state is examined, so a state entered in one update is laid out
  // with counter 0 and first tested at 1.
  ++m_nCounter;
  switch (m_nState) {
    case kStart:
      RsOpen(&m_nState, &m_nCounter, kZoomIn);
      break;
    case kZoomIn:
      // Counters 0 to 12 are laid out, which lets the zoom in Layout reach its full width at 12
      // before the state changes.
      if (m_nCounter < 13) break;
      // An unfinished battle has nothing to count, so its "-" goes straight to the finished state.
      if (m_nValue == kChallengeNoValue) {
        Finish();
      } else {
        RsOpen(&m_nState, &m_nCounter, kCounting);
        m_nCounted = 0;
      }
      break;
    case kCounting:
      // The zero stands for the first 31 updates; counting starts at counter 32 and the first tick
      // sounds at 34, then at every third update.
      if (m_nCounter < kCountFrom) break;
      if (m_nCounter % 3 == 1) PlayUiSe(kRsSeTick, 1.0f);
      // The last step is cut to the value: 10 on course 1 shows 4, 8, 10. A value of 0 finishes on
      // the first counting update.
      m_nCounted = std::min(m_nCounted + RsCountStep(m_nCourse), m_nValue);
      if (m_nCounted >= m_nValue) Finish();
      break;
    case kMenuGoing:
      if (m_nCounter >= 2) RsOpen(&m_nState, &m_nCounter, kMenu);
      break;
    case kMenuReturning:
      if (m_nCounter >= 13) RsOpen(&m_nState, &m_nCounter, kMenu);
      break;
    // Layout uses counters 0 to 8 for the closing move, so the panel hides at 9.
    case kClosing:
      if (m_nCounter >= 9) RsOpen(&m_nState, &m_nCounter, kHidden);
      break;
    // The finished, menu and hidden states have no timing of their own. They hold until the owner
    // calls a method or writes another state.
    default:
      m_nCounter = 0;
      break;
  }
  if (m_nRankState == kWidgetOpening || m_nRankState == kWidgetClosing) StepWidgetCycle(&m_nRankState, &m_nRankCounter);
  // Opening and reopening take the same number of frames. Once shown, the counter keeps running
  // because Layout passes it to the glint.
  if (m_nBadgeState == kWidgetOpening || m_nBadgeState == kBadgeReopening) {
    if (++m_nBadgeCounter >= kWidgetOpenFrames) RsOpen(&m_nBadgeState, &m_nBadgeCounter, kWidgetShown);
  } else if (m_nBadgeState == kWidgetClosing) {
    if (++m_nBadgeCounter >= kWidgetCloseFrames) RsOpen(&m_nBadgeState, &m_nBadgeCounter, kHidden);
  } else if (m_nBadgeState == kWidgetShown) {
    ++m_nBadgeCounter;
  }
}

int32_t CChallengeResultPanel::GetShownValue(int32_t nLine) const {
  const bool bAfterCount = m_nState == kFinished || m_nState == kMenuReturning || m_nState == kMenuGoing ||
                           m_nState == kMenu || m_nState == kClosing;
  // The lower line keeps the old record during the count and takes the new value only once the
  // count is over, so the result is not given away early.
  if (nLine == 1) return bAfterCount && m_nRank == 1 ? m_nValue : m_nBestValue;
  // The zoom shows the count's starting 0, or "-" at once when there is no value.
  if (m_nState == kZoomIn) return m_nValue == kChallengeNoValue ? kChallengeNoValue : 0;
  if (m_nState == kCounting) return m_nCounter < kCountFrom ? 0 : m_nCounted;
  return m_nValue;
}

uint32_t CChallengeResultPanel::GetShownOfficer(int32_t nLine) const {
  const bool bAfterCount = m_nState == kFinished || m_nState == kMenuReturning || m_nState == kMenuGoing ||
                           m_nState == kMenu || m_nState == kClosing;
  // This uses the same condition as GetShownValue, so the holder's name and the value change in
  // the same frame.
  if (nLine == 1) return bAfterCount && m_nRank == 1 ? m_dwOfficer : m_dwBestOfficer;
  return m_dwOfficer;
}

void CChallengeResultPanel::Layout() {
  if (m_nState == kStart || m_nState == kHidden) return;
  if (m_nState == kZoomIn || m_nState == kMenuReturning) {
    // A quarter sine, fast at first: at counter 6 the scale is about 0.71 and the offset about 19.
    // At 12 the scale is 1 and the offset 0.
    const float s = std::sin(std::min(static_cast<float>(m_nCounter) / 12.0f, 1.0f) * kRsPi / 2);
    m_Trans.m_dwEnable = 1;
    m_Trans.m_fScaleX = s;
    m_Trans.m_fScaleY = 1.0f;
    m_Trans.m_fOffsetX = 64.0f * (1.0f - s);
    m_Trans.m_fOffsetY = 0.0f;
  } else if (m_nState == kClosing) {
    const float afOffset[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(&m_Trans, afOffset, std::min(m_nCounter, 8), 8, 0.0f, 1.0f);
  } else {
    m_Trans.m_dwEnable = 0;
    m_Trans.m_fScaleX = m_Trans.m_fScaleY = 1.0f;
    m_Trans.m_fOffsetX = m_Trans.m_fOffsetY = 0.0f;
  }
  // Draw queues this disabled transform after the lines and the badge, so the rank queued next is
  // not scaled with them.
  m_TransEnd.m_dwEnable = 0;

  const CUiCommonResources* pHolder = GetUiCommonResources();
  for (int32_t k = 0; k < 2; ++k) {
    CResultLine& line = m_aLine[k];
    const float fX = 752.0f, fY = k == 0 ? 256.0f : 304.0f;
    BuildSoftBoxQuads(pHolder, line.m_aFrame, fX, fY, 528.0f, 36.0f, 64.0f, 0.0f);
    SetIconSprite1x3(pHolder, &line.m_Icon, k == 0 ? 2 : 0, fX - 4.0f, fY - 2.0f);
    // The holder's name ends before the value, right-aligned on the same line, begins.
    FormatRecordValue(m_aszValue[k], sizeof(m_aszValue[k]), m_nCourse, GetShownValue(k));
    const float fValueRight = fX + 428.0f;
    // The name starts at x 904 and the value ends at 1180, so a wide value can leave the name less
    // than its usual limit of 200.
    const float fValueLeft = fValueRight - MeasureGlyphStripText(m_aszValue[k], CResultLine::kValueGlyphs, 16.0f);
    if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
      CUiFontSet::SetTextStyle(&pFont->m_Text, fX + 152.0f, fY + 2.0f, 22.0f, 32.0f);
      pFont->m_Text.m_fFitWidth = std::min(200.0f, GetFitWidthBefore(fX + 152.0f, fValueLeft));
      BuildTextPrims(pFont, PrimHeader(&line.m_aName[0]), GetRecordHolderName(GetShownOfficer(k)),
                     CResultLine::kNameGlyphs, true);
    } else {
      // Draw queues the whole line whatever it holds, so without a font the glyphs of an earlier
      // layout must be hidden.
      for (CPrimSprt& glyph : line.m_aName) glyph.m_Prim.SetHidden(true);
    }
    BuildSmallFontText(pHolder, PrimHeader(&line.m_aValue[0]), m_aszValue[k], CResultLine::kValueGlyphs, 2,
                       fValueRight, fY + 2.0f, 16.0f, 32.0f);
  }

  // The badge of a new course record: a hop while it opens, then a glint.
  if (m_nBadgeState != kHidden) {
    float fHop = 0.0f;
    uint32_t dwGlint = 0;
    if (m_nBadgeState == kWidgetOpening || m_nBadgeState == kBadgeReopening) {
      // Half a sine: the badge is 8 units higher at counter 6 and back at its resting height at
      // 12.
      fHop = 8.0f * std::sin(static_cast<float>(m_nBadgeCounter) / 12.0f * kRsPi);
    } else if (m_nBadgeState == kWidgetShown) {
      dwGlint = static_cast<uint32_t>(m_nBadgeCounter);
    }
    SetGlintSpriteA(pHolder, &m_Badge, dwGlint, 616.0f, 298.0f - fHop);
  }

  // The rank: slides in from the right while it opens, out to the left while it closes.
  if (m_nRankState != kHidden) {
    float fX = 960.0f, fAlpha = 1.0f;
    if (m_nRankState == kWidgetOpening) {
      const float s = std::sin(static_cast<float>(m_nRankCounter) / 12.0f * kRsPi / 2);
      fX += 64.0f * (1.0f - s);
      fAlpha = s;
    } else if (m_nRankState == kWidgetClosing) {
      // Over 8 counts the rank moves 32 to the left and its alpha falls by an eighth per count,
      // reaching 0 at 8.
      fX -= 32.0f * static_cast<float>(m_nRankCounter) / 8.0f;
      fAlpha = 1.0f - 0.125f * static_cast<float>(m_nRankCounter);
    }
    // The clamp keeps a counter past the end of the fade from giving a negative alpha, which must
    // not be cast to an unsigned number.
    const uint32_t dwColour = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255.0f * std::clamp(fAlpha, 0.0f, 1.0f)));
    const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackChallengeResult);
    // All three sprites are queued as one run, so each layout hides them first and then shows
    // those the rank needs.
    for (CPrimSprt& s : m_aRank) s.m_Prim.SetHidden(true);
    constexpr float kY = 160.0f;
    if (m_nRank >= 1 && m_nRank <= 10) {
      const S_UI_ATLAS_ENTRY& digits = g_ChallengeResultAtlas[1];
      // Rank 10 puts its 0 in the usual place, x 920 to 1000 at rest, and a 1 to its left at 856
      // to 936; the cells overlap by 16.
      SetSpriteAtlasCell(digits, &m_aRank[0], pPack, 14, 1, static_cast<uint32_t>(m_nRank % 10));
      ui_prim::SetRect(&m_aRank[0], fX - 40.0f, kY, fX + 40.0f, kY + 80.0f);
      m_aRank[0].m_Prim.SetHidden(false);
      if (m_nRank == 10) {
        SetSpriteAtlasCell(digits, &m_aRank[1], pPack, 14, 1, 1);
        ui_prim::SetRect(&m_aRank[1], fX - 104.0f, kY, fX - 24.0f, kY + 80.0f);
        m_aRank[1].m_Prim.SetHidden(false);
      }
    } else {
      SetSpriteAtlasEntry(g_ChallengeResultAtlas[2], &m_aRank[2], pPack);
      ui_prim::SetRect(&m_aRank[2], fX - 156.0f, kY, fX + 156.0f, kY + 80.0f);
      m_aRank[2].m_Prim.SetHidden(false);
    }
    for (CPrimSprt& s : m_aRank) s.m_dwColor = dwColour;
  }
}

void CChallengeResultPanel::Draw() {
  if (m_nState == kStart || m_nState == kHidden) return;
  // The transform and both lines go out as one run, so no member may be put between them. The
  // transform must come first to act on the lines and the badge.
  RsQueue(PrimHeader(&m_Trans), sizeof(m_Trans) + sizeof(m_aLine));
  if (m_nBadgeState != kHidden) RsQueue(PrimHeader(&m_Badge), sizeof(m_Badge));
  RsQueue(PrimHeader(&m_TransEnd), sizeof(m_TransEnd));
  if (m_nRankState != kHidden) RsQueue(PrimHeader(&m_aRank[0]), sizeof(m_aRank));
}
