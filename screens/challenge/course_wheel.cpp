/*
 * Animates the course wheel as five parts (frame, plates, title, description and record line),
 * each with its own state and counter. Open, Close and Turn set the states; Update starts the
 * parts at staggered frames and steps their counters; Layout turns the counters into positions and
 * colours; Draw queues the parts that are not hidden. They run in that order each frame. The
 * wheel's own m_nState tells the owner when it is shown and ready for input, or hidden. Reset
 * comes first, with the course pack already loaded.
 */
#include "screens/challenge/course_wheel.h"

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
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace {

constexpr float kCwPi = 3.14159265358979f;

// Frames of each part: open, close, switch.
constexpr int32_t kCwPanelShownAfter = 60, kCwPanelHiddenAfter = 24;
// The lengths have to fit the wheel's own count. Update starts the frame at 5, the title at 16,
// and the description and record at 48, so they end at counts 44, 47 and 59, and the plates at 48,
// all before the wheel turns to kShown at 61. A part made longer than that would still be moving
// when input is accepted.
constexpr int32_t kCwFrameOpen = 40, kCwFrameClose = 24;
constexpr int32_t kCwPlateOpen = 48, kCwPlateClose = 24, kCwPlateSwitch = 14;
constexpr int32_t kCwTitleOpen = 32, kCwTitleClose = 20, kCwTitleSwitch = 8;
constexpr int32_t kCwDescOpen = 12, kCwDescClose = 8, kCwDescSwitch = 8;
constexpr int32_t kCwRecordOpen = 12, kCwRecordClose = 8;

constexpr uint32_t kCwRuleGrey = 0xFFC0C0C0u;

// kNoCourse is both the mark for no course and the number of courses, which is why it also serves
// as the modulus below.
bool CwValidCourse(int32_t n) { return n >= 0 && n < CCourseWheel::kNoCourse; }

void CwQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

void CwOpenPart(int32_t* pnState, int32_t* pnCounter) {
  *pnState = CCourseWheel::kOpening;
  *pnCounter = 0;
}

// One frame of a part: opening, closing and switching end when the counter passes
// their frame counts. True when a switch ended.
bool CwStepPart(int32_t* pnState, int32_t* pnCounter, int32_t nOpen, int32_t nClose, int32_t nSwitch) {
  int32_t nLast = 0;
  int32_t nNext = 0;
  switch (*pnState) {
    case CCourseWheel::kOpening: nLast = nOpen, nNext = CCourseWheel::kShown; break;
    case CCourseWheel::kClosing: nLast = nClose, nNext = CCourseWheel::kHidden; break;
    case CCourseWheel::kSwitching: nLast = nSwitch, nNext = CCourseWheel::kShown; break;
    default: return false;
  }
  // The step that reaches the part's length ends it, so Layout never sees the full count: a switch
  // of 8 is laid out at 1 to 7 and is kShown on the eighth step.
  if (++*pnCounter <= nLast - 1) return false;
  // Noted before the state is overwritten. The callers use it to drop the outgoing course.
  const bool bSwitched = *pnState == CCourseWheel::kSwitching;
  *pnState = nNext;
  *pnCounter = 0;
  return bSwitched;
}

// A horizontal three-quad rule from x: a left end of fEnd fading in, the body, and a
// right end of fEnd fading out, all in one colour.
void CwBuildRule(CPrimQuad* q, const zeb2::S_DX9_GD_TEX_CTX* pTexture, float fX, float fY, float fH, float fBody,
                 float fEnd, uint32_t dwColour) {
  // The four edges of the three quads. A title rule at x 563.2 with ends of 32 and a body of 243.2
  // has edges 563.2, 595.2, 838.4 and 870.4.
  const float afX[4] = {fX, fX + fEnd, fX + fEnd + fBody, fX + 2 * fEnd + fBody};
  const uint32_t dwClear = ui_prim::WithAlpha(dwColour, 0);
  for (int32_t i = 0; i < 3; ++i) {
    q[i].m_Prim.SetHidden(false);
    SetPrimPicture(&q[i], pTexture);
    // A rule without a picture is drawn from its colours alone, with mode 3 in place of 0.
    q[i].m_Prim.SetCombineMode(pTexture != nullptr ? 0 : 3);
    ui_prim::SetQuadRect(&q[i], afX[i], fY, afX[i + 1], fY + fH);
    ui_prim::SetQuadUV(&q[i], 0.0f, 0.0f, 1.0f, 1.0f);
    ui_prim::SetQuadColours(&q[i], i == 0 ? dwClear : dwColour, i == 2 ? dwClear : dwColour);
  }
}

}  // namespace

// Angle in turns, scale and alpha for each place on the arc. Slot 4 is the chosen course at full
// size and strength. The end slots have alpha 0, so a plate entering or leaving the arc fades
// instead of popping. Seven slots over five courses mean that slots 0 and 5, and 1 and 6, carry
// the same course.
const CCourseWheel::S_SLOT CCourseWheel::kSlot[kSlots] = {
    {0.82f, 0.22f, 0.0f},  {0.788f, 0.36f, 0.4f}, {0.762f, 0.5f, 0.5f},  {0.729f, 0.68f, 0.6f},
    {0.676f, 1.0f, 1.0f},  {0.605f, 1.02f, 0.6f}, {0.54f, 1.05f, 0.0f},
};

void CCourseWheel::Reset() {
  m_nState = kHidden;
  m_nCounter = 0;
  m_nPlateCourse = kNoCourse;
  m_nFrameState = m_nPlateState = m_nTitleState = m_nDescState = m_nRecordState = kHidden;
  m_nFrameCounter = m_nPlateCounter = m_nTitleCounter = m_nDescCounter = m_nRecordCounter = 0;
  m_nTitlePrevious = m_nTitleCourse = m_nDescPrevious = m_nDescCourse = m_nRecordCourse = kNoCourse;
  m_byForward = 0;
  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackCourseSel);
  for (CPrimSprt& plate : m_aPlate) SetPrimPicture(&plate, GetAtlasPageTexture(g_CourseSelAtlas[8], pPack));
}

// Starts just the plates; Update starts the other parts as m_nCounter reaches their frames. The
// forward flag makes the opening spin draw each plate in from the slot after its own.
void CCourseWheel::Open(int32_t nCourse) {
  m_nState = kOpening;
  m_nCounter = 0;
  m_nPlateCourse = nCourse;
  m_byForward = 1;
  CwOpenPart(&m_nPlateState, &m_nPlateCounter);
}

// Meant for a wheel that is fully shown: it sets all five parts to closing, so one still waiting
// to open would appear just to close.
void CCourseWheel::Close() {
  m_nState = kClosing;
  m_nCounter = 0;
  for (int32_t* pn : {&m_nFrameState, &m_nPlateState, &m_nTitleState, &m_nDescState, &m_nRecordState}) *pn = kClosing;
  m_nFrameCounter = m_nPlateCounter = m_nTitleCounter = m_nDescCounter = m_nRecordCounter = 0;
  m_byForward = 1;
  // The strip is moved to the outgoing place, because LayoutDescription fades out only that one;
  // the current one always fades in.
  m_nDescPrevious = m_nDescCourse;
  m_nDescCourse = kNoCourse;
}

void CCourseWheel::Turn(int32_t nCourse) {
  m_nState = kTurning;
  m_nCounter = 0;
  // Compared before m_nPlateCourse is overwritten. From course 4 to 0 is forward, since (4 + 1) %
  // 5 is 0; from 0 to 4 is backward. A jump to a course that is not a neighbour keeps the last
  // direction.
  if (nCourse == (m_nPlateCourse + 1) % kNoCourse) m_byForward = 1;
  else if (nCourse == (m_nPlateCourse + 4) % kNoCourse) m_byForward = 0;
  m_nPlateCourse = nCourse;
  m_nPlateState = kSwitching;
  m_nPlateCounter = 0;
  m_nTitleState = m_nDescState = kSwitching;
  m_nTitleCounter = m_nDescCounter = 0;
  // The old course has to be saved before the new one replaces it, as the two pictures cross-fade.
  m_nTitlePrevious = m_nTitleCourse;
  m_nTitleCourse = nCourse;
  m_nDescPrevious = m_nDescCourse;
  m_nDescCourse = nCourse;
  // The record line has no switch of its own and changes to the new course at once.
  m_nRecordCourse = nCourse;
}

void CCourseWheel::Update() {
  switch (m_nState) {
    case kOpening:
      ++m_nCounter;
      if (m_nCounter == 5) CwOpenPart(&m_nFrameState, &m_nFrameCounter);
      if (m_nCounter == 16) {
        CwOpenPart(&m_nTitleState, &m_nTitleCounter);
        // There is no outgoing picture when the wheel opens, so the title shows the new course
        // alone.
        m_nTitlePrevious = kNoCourse;
        m_nTitleCourse = m_nPlateCourse;
      }
      if (m_nCounter == 48) {
        CwOpenPart(&m_nDescState, &m_nDescCounter);
        CwOpenPart(&m_nRecordState, &m_nRecordCounter);
        m_nDescPrevious = kNoCourse;
        m_nDescCourse = m_nRecordCourse = m_nPlateCourse;
      }
      if (m_nCounter > kCwPanelShownAfter) m_nState = kShown, m_nCounter = 0;
      break;
    case kClosing:
      if (++m_nCounter > kCwPanelHiddenAfter) m_nState = kHidden, m_nCounter = 0;
      break;
    case kTurning:
      // Tested before the plates are stepped below, so the wheel is ready one Update after they
      // finish. The title and description need just 8 frames against the plates' 14 and are done
      // by then.
      if (m_nPlateState == kShown) m_nState = kShown, m_nCounter = 0;
      break;
    default:
      break;
  }
  // The frame and the record line never switch, so their last argument is not used.
  CwStepPart(&m_nFrameState, &m_nFrameCounter, kCwFrameOpen, kCwFrameClose, 1);
  CwStepPart(&m_nPlateState, &m_nPlateCounter, kCwPlateOpen, kCwPlateClose, kCwPlateSwitch);
  if (CwStepPart(&m_nTitleState, &m_nTitleCounter, kCwTitleOpen, kCwTitleClose, kCwTitleSwitch))
    m_nTitlePrevious = kNoCourse;
  // LayoutDescription shows the outgoing strip whenever its course is valid, so clearing it here
  // is what hides it after the switch.
  if (CwStepPart(&m_nDescState, &m_nDescCounter, kCwDescOpen, kCwDescClose, kCwDescSwitch))
    m_nDescPrevious = kNoCourse;
  CwStepPart(&m_nRecordState, &m_nRecordCounter, kCwRecordOpen, kCwRecordClose, 1);
}

void CCourseWheel::Layout() {
  LayoutFrame();
  LayoutPlates();
  LayoutTitle();
  LayoutDescription();
  LayoutRecord();
}

void CCourseWheel::Draw() {
  if (m_nFrameState != kHidden) CwQueue(PrimHeader(&m_Frame), sizeof(m_Frame));
  // The title is queued with its clip at the front and before the plates, so the plates are drawn
  // over it.
  if (m_nTitleState != kHidden) CwQueue(PrimHeader(&m_Title.m_Clip), sizeof(m_Title));
  if (m_nPlateState != kHidden) CwQueue(PrimHeader(&m_aPlate[0]), sizeof(m_aPlate));
  if (m_nDescState != kHidden) {
    // One range over two arrays, so the strips have to follow the rules directly in the class.
    CwQueue(PrimHeader(&m_aDescRule[0][0]), sizeof(m_aDescRule) + sizeof(m_aDescStrip));
  }
  if (m_nRecordState != kHidden) {
    CwQueue(PrimHeader(&m_RecordTrans),
            offsetof(CCourseWheel, m_RecordTransEnd) + sizeof(CPrimVSTrans2D) - offsetof(CCourseWheel, m_RecordTrans));
  }
}

// ---- A: the frame ----

void CCourseWheel::LayoutFrame() {
  float f = 1.0f;
  if (m_nFrameState == kOpening) f = static_cast<float>(m_nFrameCounter) / kCwFrameOpen;
  else if (m_nFrameState == kClosing) f = 1.0f - static_cast<float>(m_nFrameCounter) / kCwFrameClose;
  f = std::clamp(f, 0.0f, 1.0f);
  const S_UI_ATLAS_ENTRY& e = g_CourseSelAtlas[6];
  SetSpriteAtlasEntry(e, &m_Frame, GetChallengePack(kPackCourseSel));
  ui_prim::SetRect(&m_Frame, 96.0f, 99.0f, 608.0f, 683.0f);
  // The frame stops at alpha 192 and never becomes opaque. Halfway through opening, at counter 20
  // of 40, it is at 96.
  m_Frame.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(192.0f * f));
}

// ---- B: the plates ----

CCourseWheel::S_PLATE CCourseWheel::GetPlate(int32_t nSlot) const {
  float fRx = 450.0f, fRy = 388.0f, fAlphaFactor = 1.0f, f = 1.0f;
  int32_t nShift = 0;
  bool bInterpolate = false;
  bool bLit = m_nPlateState == kShown || m_nPlateState == kSwitching;
  if (m_nPlateState == kSwitching) {
    f = static_cast<float>(m_nPlateCounter) / kCwPlateSwitch;
    bInterpolate = true;
  } else if (m_nPlateState == kOpening) {
    // The wheel spins through eight slots while it grows from half its radii. The whole part of e
    // picks the courses and the fraction moves each plate between slots. At counter 24, s is 0.707
    // and e is 5.66, so f is 0.66, the shift is 8, and slot 4 holds the course 3 after the chosen
    // one. On the last frame the shift is 10, a whole number of rounds, which leads into the shown
    // wheel without a jump.
    const float s = std::sin(static_cast<float>(m_nPlateCounter) / kCwPlateOpen * kCwPi / 2);
    const float e = 8.0f * s;
    const float w = std::floor(e);
    f = e - w;
    nShift = static_cast<int32_t>(w) + 3;
    bInterpolate = true;
    fRx = 225.0f + 225.0f * s;
    fRy = 194.0f + 194.0f * s;
    fAlphaFactor = s;
    bLit = false;
  } else if (m_nPlateState == kClosing) {
    // Closing speeds up as it goes, turning three slots while the radii shrink by a quarter. At
    // the start f is near 0 and the shift is 1, so each plate stands on the next slot with the
    // next slot's course, which is the same picture as the shown wheel.
    const float g = 1.0f - std::cos(static_cast<float>(m_nPlateCounter) / kCwPlateClose * kCwPi / 2);
    const float w = std::floor(3.0f * g);
    f = 3.0f * g - w;
    nShift = static_cast<int32_t>(w) + 1;
    bInterpolate = true;
    fRx = 450.0f - 112.5f * g;
    fRy = 388.0f - 97.0f * g;
    fAlphaFactor = 1.0f - g;
    bLit = false;
  }
  const int32_t nCourse = CwValidCourse(m_nPlateCourse) ? m_nPlateCourse : 0;
  S_PLATE plate{};
  // With no shift, slot 4 gets (course + 5) % 5, the chosen course itself.
  plate.nCourse = (nCourse + nSlot + 1 + nShift) % kNoCourse;
  S_SLOT slot = kSlot[nSlot];
  float fLit = nSlot == 4 ? 1.0f : 0.0f;
  if (bInterpolate) {
    // Each plate travels from its neighbour's place to its own. m_nPlateCourse is already the new
    // course during a turn, so going from 0 to 1, slot 4 holds course 1 and starts at slot 5,
    // where course 1 stood before. The clamp leaves the end slot in place, where alpha is 0.
    const int32_t nNeighbour = std::clamp(m_byForward != 0 ? nSlot + 1 : nSlot - 1, 0, kSlots - 1);
    const S_SLOT& from = kSlot[nNeighbour];
    slot.fAngle = from.fAngle + (slot.fAngle - from.fAngle) * f;
    slot.fScale = from.fScale + (slot.fScale - from.fScale) * f;
    slot.fAlpha = from.fAlpha + (slot.fAlpha - from.fAlpha) * f;
    // The plate arriving at slot 4 lights up while the one leaving it dims by the same amount.
    fLit = nSlot == 4 ? f : nNeighbour == 4 ? 1.0f - f : 0.0f;
  }
  // Angle 0 points straight up and grows clockwise round the ellipse. Slot 4 at 0.676 turns lands
  // near (227, 433), on the lower left.
  plate.fX = 629.0f + fRx * std::sin(2 * kCwPi * slot.fAngle);
  plate.fY = 259.0f - fRy * std::cos(2 * kCwPi * slot.fAngle);
  plate.fScale = slot.fScale;
  plate.fAlpha = slot.fAlpha * fAlphaFactor;
  plate.fLit = bLit ? fLit : 0.0f;
  return plate;
}

void CCourseWheel::LayoutPlates() {
  if (m_nPlateState == kHidden) return;
  const S_UI_ATLAS_ENTRY& e = g_CourseSelAtlas[8];
  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackCourseSel);
  for (int32_t i = 0; i < kSlots; ++i) {
    const S_PLATE plate = GetPlate(i);
    const float fHalfW = 128.0f * plate.fScale, fHalfH = 76.0f * plate.fScale;
    const float a = 255.0f * std::clamp(plate.fAlpha, 0.0f, 1.0f);
    for (int32_t k = 0; k < 2; ++k) {
      CPrimSprt& sprite = m_aPlate[2 * i + k];
      // Every plate is two sprites in the same place, the odd cell unlit and the even one lit;
      // course 3 uses cells 7 and 6. Their alphas add up to the plate's own, so lighting is a
      // cross-fade.
      const uint32_t dwCell = static_cast<uint32_t>(2 * plate.nCourse + (k == 0 ? 1 : 0));
      SetSpriteAtlasCell(e, &sprite, pPack, 2, 5, dwCell);
      ui_prim::SetRect(&sprite, plate.fX - fHalfW, plate.fY - fHalfH, plate.fX + fHalfW, plate.fY + fHalfH);
      const float fAlpha = k == 0 ? (1.0f - plate.fLit) * a : plate.fLit * a;
      sprite.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(fAlpha));
    }
  }
}

// ---- C: the title ----

void CCourseWheel::GetTitleClip(float* pfClipY, float* pfClipH, float* pfRuleX, float* pfRuleY0,
                                float* pfRuleY1) const {
  // The rules and the clip both close on this line, the middle of the picture's 184 to 600.
  constexpr float kMid = 392.0f;
  float fH = 416.0f, fX = 563.2f, fY0 = 181.0f, fY1 = 599.0f;
  const float n = static_cast<float>(m_nTitleCounter);
  if (m_nTitleState == kOpening) {
    // For 20 frames the clip is empty and both rules slide in together from beyond the right edge
    // of the screen. The next 12 part them and uncover the picture between. At counter 26, t is
    // 0.5: the clip is 208 high from y 288, and the rules are at 286.5 and 495.5.
    if (m_nTitleCounter <= 20) {
      fH = 0.0f;
      fX = 1587.2f - 1024.0f * std::sin(n / 20.0f * kCwPi / 2);
      fY0 = fY1 = kMid;
    } else {
      const float t = (n - 20.0f) / 12.0f;
      fH = 416.0f * t;
      fY0 = kMid - 211.0f * t;
      fY1 = kMid + 207.0f * t;
    }
  } else if (m_nTitleState == kClosing) {
    // The opening in reverse, 8 frames to shut and 12 to slide out. The two have to add up to
    // kCwTitleClose.
    if (m_nTitleCounter <= 8) {
      const float t = n * 0.125f;
      fH = 416.0f * (1.0f - t);
      fY0 = 181.0f + 211.0f * t;
      fY1 = 599.0f - 207.0f * t;
    } else {
      fH = 0.0f;
      fY0 = fY1 = kMid;
      fX = 563.2f + 1024.0f * std::sin((n - 8.0f) / 12.0f * kCwPi / 2);
    }
  }
  *pfClipH = fH;
  *pfClipY = fH >= 416.0f ? 184.0f : kMid - fH / 2;
  *pfRuleX = fX;
  *pfRuleY0 = fY0;
  *pfRuleY1 = fY1;
}

void CCourseWheel::LayoutTitle() {
  if (m_nTitleState == kHidden) return;
  float fClipY = 0.0f, fClipH = 0.0f, fRuleX = 0.0f, fRuleY0 = 0.0f, fRuleY1 = 0.0f;
  GetTitleClip(&fClipY, &fClipH, &fRuleX, &fRuleY0, &fRuleY1);
  m_Title.m_Clip.m_dwEnable = 1;
  m_Title.m_Clip.m_nX = 0;
  m_Title.m_Clip.m_nWidth = 1280;
  m_Title.m_Clip.m_nY = static_cast<int32_t>(fClipY);
  m_Title.m_Clip.m_nHeight = static_cast<int32_t>(fClipH);
  // Ends the clip, so the plates queued after the title are not cut by it.
  m_Title.m_ClipEnd.m_dwEnable = 0;

  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackCourseSel);
  const bool bSwitching = m_nTitleState == kSwitching;
  // 0.125 is one over the 8 frames of kCwTitleSwitch; the two have to change together. The same
  // holds for the description.
  const float t = bSwitching ? static_cast<float>(m_nTitleCounter) * 0.125f : 1.0f;
  const int32_t anCourse[2] = {m_nTitlePrevious, m_nTitleCourse};
  for (int32_t k = 0; k < 2; ++k) {
    CPrimQuad* q = &m_Title.m_aPicture[2 * k];
    const bool bShow = CwValidCourse(anCourse[k]) && (k == 1 || bSwitching);
    q[0].m_Prim.SetHidden(!bShow);
    q[1].m_Prim.SetHidden(!bShow);
    if (!bShow) continue;
    const S_UI_ATLAS_ENTRY& e = g_CourseSelAtlas[1 + anCourse[k]];
    // The current picture's texture window grows from 768 x 312 to the whole picture
    // while switching, centred.
    float fTW = 1024.0f, fTH = 416.0f;
    if (k == 1 && bSwitching) {
      // The screen rectangle stays the same, so a growing texture window makes the picture seem to
      // draw back. At t 0.5 the window is about 949 x 385.
      const float g = std::sin(t * kCwPi / 2);
      fTW = 768.0f + 256.0f * g;
      fTH = 312.0f + 104.0f * g;
    }
    const float fTX = e.wX + (1024.0f - fTW) / 2, fTY = e.wY + (416.0f - fTH) / 2;
    // The split matches the quads' shared edge on screen, 256 + 307.2 = 563.2. Only the left quad
    // fades, from clear at its outer edge.
    const float fSplit = fTX + fTW * 0.3f;  // 307.2 of 1024
    const float fAlpha = k == 1 ? t : 1.0f - t;
    const uint32_t dwFull = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255.0f * fAlpha));
    for (int32_t i = 0; i < 2; ++i) {
      SetPrimPicture(&q[i], GetAtlasPageTexture(e, pPack));
      const float fU0 = i == 0 ? fTX : fSplit, fU1 = i == 0 ? fSplit : fTX + fTW;
      ui_prim::SetQuadUV(&q[i], fU0 / e.wPageWidth, fTY / e.wPageHeight, fU1 / e.wPageWidth,
                         (fTY + fTH) / e.wPageHeight);
      ui_prim::SetQuadRect(&q[i], i == 0 ? 256.0f : 563.2f, 184.0f, i == 0 ? 563.2f : 1280.0f, 600.0f);
      ui_prim::SetQuadColours(&q[i], i == 0 ? ui_prim::WithAlpha(dwFull, 0) : dwFull, dwFull);
    }
  }
  CwBuildRule(m_Title.m_aRule[0], nullptr, fRuleX, fRuleY0 - 2.0f, 4.0f, 243.2f, 32.0f, kCwRuleGrey);
  CwBuildRule(m_Title.m_aRule[1], nullptr, fRuleX, fRuleY1 - 2.0f, 4.0f, 243.2f, 32.0f, kCwRuleGrey);
}

// ---- D: the description ----

void CCourseWheel::LayoutDescription() {
  if (m_nDescState == kHidden) return;
  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackCourseSel);
  const float n = static_cast<float>(m_nDescCounter);
  float fWidth = 784.0f, fAlpha = 1.0f, f = 1.0f;
  if (m_nDescState == kOpening) {
    // Update opens the part and steps it in the same call, so n is at least 1 here and the width
    // at least 65.3. That keeps the first rule's body, 32 shorter, above zero.
    fWidth = 784.0f * n / kCwDescOpen;
    fAlpha = std::sin(n / kCwDescOpen * kCwPi / 2);
    // The strip waits three frames for the rules and is fully in at 11, just before the part ends
    // at 12.
    f = std::max(0.0f, n - 3.0f) * 0.125f;
  } else if (m_nDescState == kClosing) {
    fAlpha = 1.0f - 0.125f * n;
    f = n * 0.125f;
  } else if (m_nDescState == kSwitching) {
    f = n * 0.125f;
  }
  fAlpha = std::clamp(fAlpha, 0.0f, 1.0f);
  f = std::clamp(f, 0.0f, 1.0f);
  const uint32_t dwRule = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255.0f * fAlpha));
  // The first rule 16 high centred on y 500 with a 96-unit left end, the second 8 high
  // from y 504 with a 32-unit one; both ends stop at x 312.
  const S_UI_ATLAS_ENTRY& e9 = g_CourseSelAtlas[9];
  const S_UI_ATLAS_ENTRY& e10 = g_CourseSelAtlas[10];
  // Both bodies start at x 312 and the fading ends differ. At full width the first rule covers 216
  // to 1160 and the second 280 to 1128.
  CwBuildRule(m_aDescRule[0], GetAtlasPageTexture(e9, pPack), 312.0f - 96.0f, 492.0f, 16.0f, fWidth - 32.0f, 96.0f,
              dwRule);
  CwBuildRule(m_aDescRule[1], GetAtlasPageTexture(e10, pPack), 312.0f - 32.0f, 504.0f, 8.0f, fWidth, 32.0f, dwRule);

  const S_UI_ATLAS_ENTRY& strips = g_CourseSelAtlas[7];
  const int32_t anCourse[2] = {m_nDescPrevious, m_nDescCourse};
  for (int32_t k = 0; k < 2; ++k) {
    CPrimSprt& strip = m_aDescStrip[k];
    strip.m_Prim.SetHidden(!CwValidCourse(anCourse[k]));
    if (!CwValidCourse(anCourse[k])) continue;
    SetSpriteAtlasCell(strips, &strip, pPack, 1, 5, static_cast<uint32_t>(anCourse[k]));
    // The incoming strip slides from 336 to 368 while the outgoing one fades where it stands. Once
    // shown, f is 1, so the strip rests at 368 and is opaque.
    const float fX = k == 1 ? 368.0f - 32.0f * (1.0f - f) : 368.0f;
    ui_prim::SetRect(&strip, fX, 420.0f, fX + 808.0f, 500.0f);
    const float a = k == 1 ? std::sin(f * kCwPi / 2) : 1.0f - f;
    strip.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255.0f * a));
  }
}

// ---- E: the record line ----

void CCourseWheel::LayoutRecord() {
  if (m_nRecordState == kHidden) return;
  if (m_nRecordState == kOpening) {
    // At counter 6 of 12 the line is at 0.707 of its width and 18.7 units to the right, then
    // settles into place.
    const float s = std::sin(static_cast<float>(m_nRecordCounter) / kCwRecordOpen * kCwPi / 2);
    m_RecordTrans.m_dwEnable = 1;
    m_RecordTrans.m_fScaleX = s;
    m_RecordTrans.m_fScaleY = 1.0f;
    m_RecordTrans.m_fOffsetX = 64.0f * (1.0f - s);
    m_RecordTrans.m_fOffsetY = 0.0f;
  } else if (m_nRecordState == kClosing) {
    const float afOffset[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(&m_RecordTrans, afOffset, m_nRecordCounter, kCwRecordClose, 0.0f, 1.0f);
  } else {
    m_RecordTrans.m_dwEnable = 0;
    m_RecordTrans.m_fScaleX = m_RecordTrans.m_fScaleY = 1.0f;
    m_RecordTrans.m_fOffsetX = m_RecordTrans.m_fOffsetY = 0.0f;
  }
  m_RecordTransEnd.m_dwEnable = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildSoftBoxQuads(pHolder, m_aRecordFrame, 752.0f, 548.0f, 528.0f, 36.0f, 64.0f, 0.0f);
  SetIconSprite1x3(pHolder, &m_RecordIcon, 0, 748.0f, 546.0f);
  // Place 0 is the top of the course's table.
  const S_RANKING_ENTRY record = ReadChallengeRecord(m_nRecordCourse, 0);
  const bool bCourse = CwValidCourse(m_nRecordCourse);
  // The holder's name ends before the record's value, right-aligned on the same line, begins.
  if (bCourse) FormatRecordValue(m_szRecordValue, sizeof(m_szRecordValue), m_nRecordCourse, record.m_wValue);
  else m_szRecordValue[0] = 0;
  constexpr float kNameX = 904.0f, kValueRight = 1184.0f;
  // The value has to be formatted before this, as its width decides how much room the name gets.
  const float fValueLeft = kValueRight - MeasureGlyphStripText(m_szRecordValue, kValueGlyphs, 16.0f);
  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, kNameX, 550.0f, 22.0f, 32.0f);
    // At most 200 units, so the name ends by x 1104, and sooner when a long value reaches further
    // left.
    pFont->m_Text.m_fFitWidth = std::min(200.0f, GetFitWidthBefore(kNameX, fValueLeft));
    BuildTextPrims(pFont, PrimHeader(&m_aRecordName[0]), bCourse ? GetRecordHolderName(record.m_byCharaId) : "",
                   kNameGlyphs, true);
  } else {
    // With no font set the name is hidden, and the value is still drawn.
    for (CPrimSprt& glyph : m_aRecordName) glyph.m_Prim.SetHidden(true);
  }
  BuildSmallFontText(pHolder, PrimHeader(&m_aRecordValue[0]), m_szRecordValue, kValueGlyphs, 2, kValueRight, 550.0f,
                     16.0f, 32.0f);
}
