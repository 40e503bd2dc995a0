// The course wheel: the main panel of the challenge course select. Five course plates
// turning on an elliptic arc, the chosen course's title picture between two rules, its
// description strip between two growing rules, and its record line (the holder's name
// and the value). The panel and each of its five parts run the widget cycle; the
// course select opens, turns and closes it.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// The title part's primitives: a clip with the previous and the current title picture
// (two quads each) behind it, the clip's end, and the two rules (three quads each).
struct alignas(kPrimAlign) CCourseTitleClip {
  CPrimScissor m_Clip;
  CPrimQuad m_aPicture[4];  // previous left, right; current left, right
  CPrimScissor m_ClipEnd;
  CPrimQuad m_aRule[2][3];
};
static_assert(sizeof(CCourseTitleClip) == PrimRunBytes<CPrimScissor, CPrimScissor>() + PrimRunBytes<CPrimQuad>() * 10);

class CCourseWheel {
 public:
  enum : int32_t { kOpening = 0, kClosing = 1, kShown = 2, kTurning = 6, kSwitching = 10, kHidden = 11 };
  static constexpr int32_t kNoCourse = 5;
  static constexpr int32_t kSlots = 7;
  static constexpr uint32_t kNameGlyphs = 40;
  static constexpr uint32_t kValueGlyphs = 8;

  // One wheel slot's place on the arc: angle in turns, scale, alpha.
  struct S_SLOT {
    float fAngle, fScale, fAlpha;
  };
  static const S_SLOT kSlot[kSlots];
  // A slot as laid out: the course shown, the plate's centre, scale, alpha (0..1) and
  // highlight (0..1).
  struct S_PLATE {
    int32_t nCourse;
    float fX, fY, fScale, fAlpha, fLit;
  };

  // Panel and parts hidden, counters 0, every course none; the plates' texture set.
  void Reset();
  // The panel opening on a course: the plates spin in and the other parts follow.
  void Open(int32_t nCourse);
  // The panel and every part closing.
  void Close();
  // Turns to a course while shown: the plates, the title and the description switch.
  void Turn(int32_t nCourse);
  void Update();
  void Layout();
  void Draw();

  // The plate of slot i for the part's state and counter.
  S_PLATE GetPlate(int32_t nSlot) const;
  // The title clip's height and the rules' y for the part's state and counter.
  void GetTitleClip(float* pfClipY, float* pfClipH, float* pfRuleX, float* pfRuleY0, float* pfRuleY1) const;

  int32_t m_nState = kHidden;
  int32_t m_nCounter = 0;
  // A: the panel's frame.
  CPrimSprt m_Frame;
  int32_t m_nFrameState = kHidden, m_nFrameCounter = 0;
  // B: the plates, two sprites (plain, lit) per slot.
  CPrimSprt m_aPlate[2 * kSlots];
  int32_t m_nPlateState = kHidden, m_nPlateCounter = 0;
  int32_t m_nPlateCourse = kNoCourse;
  uint8_t m_byForward = 0;
  // C: the title.
  CCourseTitleClip m_Title;
  int32_t m_nTitleState = kHidden, m_nTitleCounter = 0;
  int32_t m_nTitlePrevious = kNoCourse, m_nTitleCourse = kNoCourse;
  // D: the description.
  CPrimQuad m_aDescRule[2][3];
  CPrimSprt m_aDescStrip[2];  // previous, current
  int32_t m_nDescState = kHidden, m_nDescCounter = 0;
  int32_t m_nDescPrevious = kNoCourse, m_nDescCourse = kNoCourse;
  // E: the record line.
  CPrimVSTrans2D m_RecordTrans;
  CPrimQuad m_aRecordFrame[9];
  CPrimSprt m_RecordIcon;
  CPrimSprt m_aRecordName[kNameGlyphs];
  CPrimSprt m_aRecordValue[kValueGlyphs];
  CPrimVSTrans2D m_RecordTransEnd;
  int32_t m_nRecordState = kHidden, m_nRecordCounter = 0;
  int32_t m_nRecordCourse = kNoCourse;
  // The record value's text as last laid out.
  char m_szRecordValue[16] = {};

 private:
  void LayoutFrame();
  void LayoutPlates();
  void LayoutTitle();
  void LayoutDescription();
  void LayoutRecord();
};
