/*
 * Plays a scenario's opening camera path while the fly-through mode flag is set. Each update looks
 * for a skip press, places player view 0 on the path and advances a frame counter, from which the
 * segment and the position within it are worked out afresh. When the path ends, cannot be read or
 * has been skipped, the control posts the change to the opening camera and goes idle.
 */
#include "view/camera/fly_through_view_control.h"

#include <algorithm>
#include <cstring>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "view/core/view.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_set.h"

namespace {

constexpr uint8_t kNoEntry = 0xFF;

// Scenario → path entry; 19 and up name no path (scenarios 45 to 49).
constexpr uint8_t kScenarioEntry[kFlowScenarioCount] = {
    0,  1,  1,  2,  2,  2,  3,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  8,  9,  10, 10, 10, 11, 11, 11,
    11, 12, 12, 12, 13, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 20, 21, 22, 23,
};

S_VECTOR4 Lerp(const int32_t* pnFrom, const int32_t* pnTo, float t) {
  S_VECTOR4 v;
  v.x = (1.0f - t) * static_cast<float>(pnFrom[0]) + t * static_cast<float>(pnTo[0]);
  v.y = (1.0f - t) * static_cast<float>(pnFrom[1]) + t * static_cast<float>(pnTo[1]);
  v.z = (1.0f - t) * static_cast<float>(pnFrom[2]) + t * static_cast<float>(pnTo[2]);
  v.w = 1.0f;
  return v;
}

// A negative frame count shows nothing, like 0.
uint64_t SegmentFrames(const S_FLY_THROUGH_SEGMENT& segment) {
  return segment.nFrames > 0 ? static_cast<uint64_t>(segment.nFrames) : 0;
}

}  // namespace

uint32_t GetFlyThroughEntry(int32_t nScenario) {
  if (nScenario < 0 || nScenario >= kFlowScenarioCount) return kFlyThroughNone;
  const uint8_t byEntry = kScenarioEntry[nScenario];
  // Scenarios 3, 4 and 5 all give entry 2; a table value at or past the entry count becomes
  // kFlyThroughNone.
  return byEntry < kFlyThroughEntryCount ? byEntry : kFlyThroughNone;
}

bool ReadFlyThroughEntry(std::span<const uint8_t> image, uint32_t dwEntry, S_FLY_THROUGH_ENTRY* pOut) {
  if (image.size() < kViewDataTableOffsetField + 4 || dwEntry == kNoEntry) return false;
  uint32_t dwTable = 0;
  std::memcpy(&dwTable, image.data() + kViewDataTableOffsetField, 4);
  // Worked out in 64 bits, so a large table offset or entry number cannot wrap around and pass the
  // size check below.
  const uint64_t qwStart = dwTable + uint64_t{sizeof(S_FLY_THROUGH_ENTRY)} * dwEntry;
  if (qwStart + sizeof(S_FLY_THROUGH_ENTRY) > image.size()) return false;
  std::memcpy(pOut, image.data() + qwStart, sizeof(S_FLY_THROUGH_ENTRY));
  return true;
}

// The next Update that finds the mode flag set starts the path again from frame 0.
void CFlyThroughViewControl::MakeIdle() {
  m_dwFrame = kIdle;
  m_bySkip = 0;
}

bool CFlyThroughViewControl::Update() {
  CGameModeState& mode = GetGameModeState();
  if (!mode.TestFlags(kGameModeFlagFlyThrough)) return false;
  if (m_dwFrame == kIdle) {
    m_dwFrame = 0;
    m_bySkip = 0;
  }
  bool bDone = false;
  // Once a skip has begun, further presses are not looked at; the camera keeps moving along the
  // path until the fade has finished.
  if (m_bySkip != 0) {
    bDone = IsScreenFadeFinished();
  } else if ((GetInputRecord(0).pressed & kSkipInputMask) != 0 || (GetInputRecord(1).pressed & kSkipInputMask) != 0 ||
             IsKeyPressed(kSkipKey)) {
    m_bySkip = 1;
    StartScreenFade(1, kFadeSeconds);
  }
  if (UpdateCamera()) bDone = true;
  if (m_dwFrame > kLastFrame || bDone) {
    mode.PostClearRequest(kGameModeFlagFlyThrough);
    mode.PostSetRequest(kGameModeFlagOpeningCamera);
    m_dwFrame = kIdle;
  }
  return true;
}

bool CFlyThroughViewControl::UpdateCamera() {
  const CGameFlow* pFlow = GetGameFlow();
  const uint32_t dwEntry = GetFlyThroughEntry(pFlow != nullptr ? pFlow->m_iScenario : kFlowScenarioNone);
  // True means there is nothing to show, so Update ends the fly-through in the same call.
  if (dwEntry == kFlyThroughNone) return true;
  S_FLY_THROUGH_ENTRY entry;
  if (!ReadFlyThroughEntry(GetViewDataImage(), dwEntry, &entry)) return true;

  uint64_t qwTotal = 0;
  for (const S_FLY_THROUGH_SEGMENT& segment : entry.aSegment) qwTotal += SegmentFrames(segment);
  uint64_t qwStart = 0;
  uint32_t dwSegment = 0;
  for (; dwSegment < kFlyThroughSegmentCount; ++dwSegment) {
    const uint64_t qwEnd = qwStart + SegmentFrames(entry.aSegment[dwSegment]);
    // A segment's end is exclusive. With lengths 100 and 50, frame 99 is in the first segment and
    // frame 100 starts the second at t = 0. An empty segment ends where it starts, so it is passed
    // over and never becomes the divisor below.
    if (qwEnd > m_dwFrame) break;
    qwStart = qwEnd;
  }
  if (dwSegment == kFlyThroughSegmentCount) return true;

  const S_FLY_THROUGH_SEGMENT& segment = entry.aSegment[dwSegment];
  const uint64_t qwLength = SegmentFrames(segment);  // at least 1: the segment holds this frame
  // The last frame of a segment stops just short of its end point: with 100 frames, t runs from 0
  // to 0.99.
  const float t = std::clamp(static_cast<float>(m_dwFrame - qwStart) / static_cast<float>(qwLength), 0.0f, 1.0f);
  const S_VECTOR4 vEye = Lerp(segment.anEyeStart, segment.anEyeEnd, t);
  const S_VECTOR4 vTarget = Lerp(segment.anTargetStart, segment.anTargetEnd, t);
  // Without a view nothing is moved, but the frame still counts, so the path ends after the same
  // number of updates.
  if (CView* pView = GetPlayerView(0)) {
    pView->SetEye(&vEye);
    pView->SetTarget(&vTarget);
    pView->SetAnglesFromTarget();
    pView->Update(true, false);
  }
  // A cut to a new place: the weather's particles are laid out around the views again.
  if (m_dwFrame == qwStart) {
    if (IViewEffectServices* pEffects = GetViewEffectServices()) pEffects->RespawnWeatherParticles();
  }
  // The equality starts this fade on one frame only, as the counter goes up by one: a total of 200
  // gives frame 190, and 150 gives 142 after the division drops the fraction.
  if (dwSegment == kFlyThroughSegmentCount - 1 && m_dwFrame == qwTotal * 95 / 100) {
    StartScreenFade(1, kFadeSeconds);
  }
  ++m_dwFrame;
  return false;
}
