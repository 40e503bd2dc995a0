/*
 * Keeps the camera and markers of the pause menu's battlefield map and hands them to the briefing
 * scene once a frame. Setup resets the state and builds the markers from the battle lists; the
 * camera methods then only record a start and an end, and Update interpolates between them, places
 * the scene's camera and enters the ground and markers again for Draw. Marker positions stay in
 * battle units and are scaled by 0.01 on use, while camera targets are relative to the map centre,
 * which ApplyCamera adds. Without a loaded scene the state still advances, but nothing is entered
 * or drawn.
 */
#include "screens/pause/pause_map_view.h"

#include <cmath>
#include <numbers>

#include "battle/core/battle_state.h"
#include "battle/services/battle_actor_services.h"
#include "engine/render/dx9_graphics_device.h"
#include "view/briefing/briefing_scene.h"

namespace {

constexpr float kPmPi = std::numbers::pi_v<float>;
// 2 pi / 1024 radians, so a full turn takes 1024 updates.
constexpr float kPmSpinStep = 0.00613592f;
// Battle units to map units: x = 40000 lies at 400 on the map.
constexpr float kPmMapScale = 0.01f;
constexpr int32_t kPmPulseCycle = 30;
constexpr int32_t kPmCameraMoveFrames = 30;

// Briefing-map sizes (width, depth) of stages 0..17.
constexpr float kPmStageSize[kBriefingStageCount][2] = {
    {640, 640}, {800, 800}, {640, 640}, {800, 800}, {800, 960}, {640, 800},
    {800, 800}, {800, 800}, {800, 800}, {800, 640}, {800, 800}, {800, 800},
    {800, 640}, {800, 960}, {800, 800}, {640, 640}, {800, 800}, {960, 800}};

// Mode 0 starts fast and slows down, mode 1 starts slowly and speeds up, and other modes are
// linear. Halfway (t = 0.5) they have covered about 0.71, 0.29 and 0.5 of the distance.
float PmEase(int32_t nMode, float fStart, float fEnd, float t) {
  switch (nMode) {
    case 0: return fStart + (fEnd - fStart) * std::sin(t * kPmPi / 2.0f);
    case 1: return fStart + (fEnd - fStart) * (1.0f - std::cos(t * kPmPi / 2.0f));
    default: return fStart + (fEnd - fStart) * t;
  }
}

}  // namespace

bool GetPauseMapCentre(int32_t nStage, float* pfX, float* pfZ) {
  if (nStage < 0 || nStage >= static_cast<int32_t>(kBriefingStageCount)) {
    *pfX = *pfZ = 0.0f;
    // Both outputs are written on failure too, so Setup gets a defined centre for an unknown
    // stage.
    return false;
  }
  *pfX = kPmStageSize[nStage][0] * 0.5f;
  *pfZ = kPmStageSize[nStage][1] * 0.5f;
  return true;
}

S_MAP_CAMERA DefaultMapCamera() {
  return S_MAP_CAMERA{CPauseMapView::kDefaultDistance, CPauseMapView::kDefaultHeight, CPauseMapView::kDefaultYaw,
                      0.0f, {0.0f, 0.0f, 0.0f, 1.0f}};
}

// Multiplies the point as a row vector by the view-projection, then maps it to pixels. With w =
// q[3], q[0] = -w gives x = 0, q[0] = 0 gives 640 and q[0] = w gives 1280; y is flipped, so q[1] =
// w is the top row.
void ProjectMapPoint(const zeb2::S_CAMERA& camera, float x, float y, float z, float* pfX, float* pfY) {
  const float* c = camera.m_mViewProjection.m;
  float q[4];
  for (int j = 0; j < 4; ++j) q[j] = x * c[j] + y * c[4 + j] + z * c[8 + j] + c[12 + j];
  // The viewport: rows (640, 0, 0, 0), (0, -360, 0, 0), (0, 0, far - near, 0), (640, 360, near, 1).
  const float sw = q[3];
  // Avoids a division by zero and keeps a broken camera matrix from spreading NaN into label
  // positions.
  if (sw == 0.0f || !std::isfinite(sw)) {
    *pfX = 640.0f;
    *pfY = 360.0f;
    return;
  }
  *pfX = (q[0] * 640.0f + sw * 640.0f) / sw;
  *pfY = (-q[1] * 360.0f + sw * 360.0f) / sw;
}

void CPauseMapView::Setup(CBriefingScene* pScene, int32_t nStage, int32_t nOpenMode,
                          const S_PAUSE_BATTLE_LISTS* pLists) {
  m_bHasMap = GetPauseMapCentre(nStage, &m_afCentre[0], &m_afCentre[1]);
  // The scene is kept only for a known stage and a loaded map, so the other methods need to test
  // nothing but m_pScene.
  m_pScene = m_bHasMap && pScene != nullptr && pScene->IsLoaded() ? pScene : nullptr;
  m_nOpenMode = nOpenMode;
  // Only the pointer is kept: the lists must outlive this map's use of them, as BuildMarkers reads
  // them again on each call.
  m_pLists = pLists;
  m_Camera = DefaultMapCamera();
  m_nPulseCounter = 0;
  m_fPulse = 1.0f;
  m_fSpin = 0.0f;
  m_bMoving = false;
  m_fGroundOpacity = 1.0f, m_fGroundStep = 0.0f, m_fGroundGoal = 1.0f;
  m_fMarkerOpacity = 1.0f, m_fMarkerStep = 0.0f, m_fMarkerGoal = 1.0f;
  // Comes last because it reads the open mode and the lists stored above.
  BuildMarkers();
}

// Gives each marker a fixed slot: groups 0 to 2 hold the three troop lists, 3 the players' troops,
// 4 the point markers and 5 the officers. Group and model numbers differ: group 3 uses model 4 and
// group 4 uses model 3.
void CPauseMapView::BuildMarkers() {
  using namespace pause_reads;
  for (S_MAP_MARKER& m : m_aMarker) m = S_MAP_MARKER{};
  const CBattleState* pState = GetBattleState();
  const S_PAUSE_BATTLE_LISTS* l = m_pLists;
  auto troop = [&](int32_t n) -> const S_TROOP* {
    // An index out of range gives null, so kTroopCount can stand for "no second player" in the
    // lists.
    return pState != nullptr && n >= 0 && n < static_cast<int32_t>(kTroopCount) ? &pState->m_Troop[n] : nullptr;
  };
  if (l != nullptr) {
    for (int32_t s = 0; s < 3; ++s) {
      for (int32_t i = 0; i < kGroupSize[s]; ++i) {
        // The list may be shorter than its group; entries beyond the group's size are dropped.
        if (static_cast<uint32_t>(i) >= l->m_adwCount[s]) break;
        const uint32_t t = l->m_adwTroop[s][i];
        const S_TROOP* p = troop(static_cast<int32_t>(t));
        // The players' troops get their own markers in group 3, so they are left out here to avoid
        // two markers on one spot.
        if (p == nullptr || static_cast<int32_t>(t) == l->m_anPlayerTroop[0] ||
            static_cast<int32_t>(t) == l->m_anPlayerTroop[1])
          continue;
        // The slot follows the list index even when earlier entries were skipped, so GetMarker(s,
        // i) matches list entry i. Entry 2 of list 1 is slot 36 + 2 = 38.
        S_MAP_MARKER& m = m_aMarker[kGroupFirst[s] + i];
        m = S_MAP_MARKER{s, TroopHeading(*p), t == l->m_adwLeadingTroop[s] ? 1.2f : 1.0f, TroopX(*p), TroopZ(*p),
                         S_MAP_MARKER::kLookNormal, true};
      }
    }
    for (int32_t p = 0; p < 2; ++p) {
      const S_TROOP* pt = troop(l->m_anPlayerTroop[p]);
      if (pt != nullptr)
        m_aMarker[kGroupFirst[3] + p] =
            S_MAP_MARKER{4, TroopHeading(*pt), 1.0f, TroopX(*pt), TroopZ(*pt), S_MAP_MARKER::kLookNormal, true};
    }
  }
  // Point markers are active but hidden: they are entered with zero opacity until a page gives
  // them a position and a look.
  for (int32_t i = 0; i < kGroupSize[4]; ++i)
    m_aMarker[kGroupFirst[4] + i] = S_MAP_MARKER{3, 0.0f, 1.0f, 0.0f, 0.0f, S_MAP_MARKER::kLookHidden, true};
  // Officers get markers only outside open mode 0, and only where a placement is found.
  if (m_nOpenMode != 0 && l != nullptr) {
    for (int32_t p = 0; p < 2; ++p) {
      if (troop(l->m_anPlayerTroop[p]) == nullptr) continue;
      float v[4] = {};
      float fYaw = 0.0f;
      if (GetOfficerPlacement(static_cast<uint32_t>(p), v, &fYaw))
        m_aMarker[kGroupFirst[5] + p] = S_MAP_MARKER{5, fYaw, 1.0f, v[0], v[2], S_MAP_MARKER::kLookNormal, true};
    }
  }
}

void CPauseMapView::StartMove(const S_MAP_CAMERA& end, int32_t nFrames, int32_t nEaseCamera, int32_t nEaseTarget) {
  // Starting from the current camera lets a new move interrupt a running one without a jump.
  m_Start = m_Camera;
  m_End = end;
  // Update divides by this count, so it is at least 1.
  m_nMoveFrames = nFrames > 0 ? nFrames : 1;
  m_nMoveCounter = 0;
  m_nEaseCamera = nEaseCamera;
  m_nEaseTarget = nEaseTarget;
  m_bMoving = true;
}

void CPauseMapView::StartIntro() {
  m_Camera = DefaultMapCamera();
  m_Camera.m_fDistance = kDefaultDistance + 5000.0f;
  // Three quarters of a turn past the default yaw. The start value is beyond pi on purpose: Update
  // interpolates from m_Start, which ApplyCamera does not wrap, so the camera sweeps the whole 270
  // degrees.
  m_Camera.m_fYaw = kDefaultYaw + 3.0f * kPmPi / 2.0f;
  StartMove(DefaultMapCamera(), 60, 0, 2);
}

void CPauseMapView::ShowOverview(float x, float y, float z) {
  // The distance of 1900 exceeds kMaxDistance. Canned moves are not clamped, but the next Zoom
  // after the move pulls the distance back to 1200.
  StartMove(S_MAP_CAMERA{1900.0f, 900.0f, 0.0f, m_Camera.m_fUnused, {x, y, z, 1.0f}}, kPmCameraMoveFrames, 1, 1);
}

void CPauseMapView::ResetView() {
  S_MAP_CAMERA end = DefaultMapCamera();
  end.m_fUnused = m_Camera.m_fUnused;
  StartMove(end, kPmCameraMoveFrames, 1, 1);
}

void CPauseMapView::PullBack() {
  S_MAP_CAMERA end{600.0f, 900.0f, 0.0f, m_Camera.m_fUnused,
                   {m_Camera.m_afTarget[0], m_Camera.m_afTarget[1], m_Camera.m_afTarget[2] - 1152.0f, 1.0f}};
  // The target eases with mode 0 and the rest with mode 1, so the view slides away first and turns
  // later.
  StartMove(end, kPmCameraMoveFrames, 1, 0);
}

float CPauseMapView::MapHeight(float x, float z) const {
  if (m_pScene == nullptr) return 0.0f;
  return m_pScene->GetHeightAt(S_VECTOR4{x * kPmMapScale, 0.0f, z * kPmMapScale, 1.0f});
}

void CPauseMapView::FocusOn(float x, float z, float dx, float dy, float dz, int32_t nFrames) {
  const float h = MapHeight(x, z);
  // The target is made relative to the centre: x = 50000 on a map 800 wide gives 500 - 400 = 100,
  // plus dx. The height is absolute and takes no centre.
  S_MAP_CAMERA end{600.0f, 900.0f, 0.0f, m_Camera.m_fUnused,
                   {x * kPmMapScale - m_afCentre[0] + dx, h + dy, z * kPmMapScale - m_afCentre[1] + dz, 1.0f}};
  StartMove(end, nFrames, 1, 1);
}

S_MAP_MARKER* CPauseMapView::GetMarker(int32_t nGroup, int32_t nIndex) {
  // The group is tested before it is used as an index into kGroupSize.
  if (nGroup < 0 || nGroup >= kGroupCount || nIndex < 0 || nIndex >= kGroupSize[nGroup]) return nullptr;
  return &m_aMarker[kGroupFirst[nGroup] + nIndex];
}

void CPauseMapView::ProjectToScreen(float x, float z, float* pfX, float* pfY) const {
  if (m_pScene == nullptr) {
    *pfX = 640.0f;
    *pfY = 360.0f;
    return;
  }
  // This is the camera as the last Update placed it, so labels that must match the picture are
  // projected after Update.
  const zeb2::CCamera& cam = static_cast<const CBriefingScene*>(m_pScene)->GetCamera();
  ProjectMapPoint(cam, x * kPmMapScale, MapHeight(x, z), z * kPmMapScale, pfX, pfY);
}

// The yaw is wrapped later, in ApplyCamera. While a move runs, Update overwrites the yaw and the
// turn is lost.
void CPauseMapView::Turn(float fAngle) { m_Camera.m_fYaw += fAngle; }

void CPauseMapView::Rock(float* pfSpeed) {
  constexpr float kLimit = 0.523599f;
  // The direction is tested along with the yaw, so a yaw still past the limit in the next frame
  // does not flip the speed back.
  if ((*pfSpeed > 0.0f && m_Camera.m_fYaw > kLimit) || (*pfSpeed < 0.0f && m_Camera.m_fYaw < -kLimit)) *pfSpeed = -*pfSpeed;
  m_Camera.m_fYaw += *pfSpeed;
}

// Distance and height change in opposite ways. Both ranges take 50 steps (600 / 12 and 1300 / 26),
// so they reach their limits together when started from one end.
void CPauseMapView::Zoom(int32_t nDirection) {
  if (nDirection > 0) {
    m_Camera.m_fDistance += 12.0f;
    m_Camera.m_fHeight -= 26.0f;
  } else if (nDirection < 0) {
    m_Camera.m_fDistance -= 12.0f;
    m_Camera.m_fHeight += 26.0f;
  }
  m_Camera.m_fDistance = std::fmin(std::fmax(m_Camera.m_fDistance, kMinDistance), kMaxDistance);
  m_Camera.m_fHeight = std::fmin(std::fmax(m_Camera.m_fHeight, kMinHeight), kMaxHeight);
}

void CPauseMapView::Update() {
  ++m_nPulseCounter;
  // Swings between about 0.5 and 1.5 over 30 updates, starting from 1.
  m_fPulse = std::sin(static_cast<float>(m_nPulseCounter % kPmPulseCycle) * 2.0f * kPmPi / kPmPulseCycle) * 0.5f + 1.0f;
  m_fSpin += kPmSpinStep;
  if (m_fSpin >= 2.0f * kPmPi) m_fSpin -= 2.0f * kPmPi;
  if (m_bMoving) {
    // Counting first makes t run from 1 / frames to exactly 1, so the last update lands on the end
    // camera.
    ++m_nMoveCounter;
    const float t = static_cast<float>(m_nMoveCounter) / static_cast<float>(m_nMoveFrames);
    m_Camera.m_fDistance = PmEase(m_nEaseCamera, m_Start.m_fDistance, m_End.m_fDistance, t);
    m_Camera.m_fHeight = PmEase(m_nEaseCamera, m_Start.m_fHeight, m_End.m_fHeight, t);
    m_Camera.m_fYaw = PmEase(m_nEaseCamera, m_Start.m_fYaw, m_End.m_fYaw, t);
    for (int i = 0; i < 3; ++i) m_Camera.m_afTarget[i] = PmEase(m_nEaseTarget, m_Start.m_afTarget[i], m_End.m_afTarget[i], t);
    if (m_nMoveCounter >= m_nMoveFrames) m_bMoving = false;
  }
  // Moves an opacity towards its goal and stops there; a step of 0 means idle. From 1 with step
  // -0.0625 and goal 0.35, the eleventh update reaches 0.3125 and is set to 0.35.
  auto approach = [](float* pfValue, float* pfStep, float fGoal) {
    if (*pfStep == 0.0f) return;
    *pfValue += *pfStep;
    if ((*pfStep > 0.0f && *pfValue >= fGoal) || (*pfStep < 0.0f && *pfValue <= fGoal)) {
      *pfValue = fGoal;
      *pfStep = 0.0f;
    }
  };
  approach(&m_fGroundOpacity, &m_fGroundStep, m_fGroundGoal);
  approach(&m_fMarkerOpacity, &m_fMarkerStep, m_fMarkerGoal);
  ApplyCamera();
  EnterObjects();
}

void CPauseMapView::ApplyCamera() {
  // An infinite yaw would keep the loops below from ending, so a yaw that is not finite becomes 0.
  if (std::isfinite(m_Camera.m_fYaw)) {
    while (m_Camera.m_fYaw > kPmPi) m_Camera.m_fYaw -= 2.0f * kPmPi;
    while (m_Camera.m_fYaw < -kPmPi) m_Camera.m_fYaw += 2.0f * kPmPi;
  } else {
    m_Camera.m_fYaw = 0.0f;
  }
  if (m_pScene == nullptr) return;
  const S_MAP_CAMERA& c = m_Camera;
  const float tx = c.m_afTarget[0] + m_afCentre[0], ty = c.m_afTarget[1], tz = c.m_afTarget[2] + m_afCentre[1];
  // Yaw 0 puts the eye on the +z side of the target and pi / 2 on the +x side.
  const S_VECTOR4 vEye{c.m_fDistance * std::sin(c.m_fYaw) + tx, c.m_fHeight + ty, c.m_fDistance * std::cos(c.m_fYaw) + tz,
                       1.0f};
  const S_VECTOR4 vTarget{tx, ty, tz, 1.0f};
  zeb2::CCamera& cam = m_pScene->GetCamera();
  cam.SetEye(&vEye);
  cam.SetTarget(&vTarget);
  cam.Update(false, false);
}

void CPauseMapView::EnterObjects() {
  if (m_pScene == nullptr) return;
  // The objects are entered anew each frame, so the count goes back to zero before the ground and
  // markers are added.
  m_pScene->SetObjectsUsed(0);
  m_pScene->BuildObjects(m_fGroundOpacity);
  for (int32_t g = 0; g < kGroupCount; ++g) {
    for (int32_t i = 0; i < kGroupSize[g]; ++i) {
      S_MAP_MARKER& m = m_aMarker[kGroupFirst[g] + i];
      if (!m.m_bActive) continue;
      // The shared spin replaces any angle a page set on a point marker.
      if (g == 4) m.m_fAngle = m_fSpin;
      float c = 1.0f, a = m_fMarkerOpacity;
      if (m.m_nLook == S_MAP_MARKER::kLookHighlighted) {
        // A highlighted marker pulses in brightness and ignores the common opacity, so it stands
        // out while the others are dimmed.
        c = m_fPulse;
        a = 1.0f;
      } else if (m.m_nLook == S_MAP_MARKER::kLookHidden) {
        a = 0.0f;
      }
      const S_VECTOR4 vPos{m.m_fX * kPmMapScale, MapHeight(m.m_fX, m.m_fZ), m.m_fZ * kPmMapScale, 1.0f};
      m_pScene->AddMarker(vPos, S_VECTOR4{0.0f, m.m_fAngle, 0.0f, 0.0f}, S_VECTOR4{m.m_fScale, 1.0f, m.m_fScale, 1.0f},
                          S_VECTOR4{c, c, c, a}, static_cast<uint32_t>(m.m_nModel));
    }
  }
  m_pScene->Submit();
}

void CPauseMapView::Draw() {
  if (m_pScene == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return;
  pDevice->ApplyRenderTargets();
  // The queued 2D primitives go out first to stay beneath the map. Clearing depth alone keeps
  // their colours while the map starts with a fresh depth buffer.
  pDevice->FlushPrimitives();
  pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearDepth, 0, 1.0f, 0);
  m_pScene->Draw();
}
