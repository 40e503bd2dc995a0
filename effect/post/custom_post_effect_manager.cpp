/*
 * Turns per-view requests for screen effects into calls on engine effect objects around each
 * view's scene drawing. Writers only set a request in m_aaState; UpdateEffectStates turns requests
 * into active flags, BeginCapture thins those flags through PickActiveEffect and starts the
 * captures, and Render draws what is left, so the three depend on running in that order. The
 * effect objects exist between CreateEngineEffects and ReleaseEngineEffects and may be null one by
 * one, which the drawing code tests. The colour filter stands apart: a bit in m_adwViewFlags
 * switches it, not a state slot.
 */
#include "effect/post/custom_post_effect_manager.h"

#include <algorithm>
#include <cmath>

#include "actor/action/act_lookups.h"
#include "actor/core/act_kinds.h"
#include "actor/core/model_obj.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/post_effect_blur.h"
#include "engine/render/post_effect_dof.h"
#include "engine/render/post_effect_tone.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace Effect {

namespace {

constexpr float kNeutralFilter[CCustomPostEffectManager::kColorFilterValues] = {1.0f, 0.0f, 0.0f, 0.0f,
                                                                               0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint32_t kColorFilterTextures = 2;
// The captures only redirect drawing; the view's own target is then cleared whole.
constexpr uint32_t kCaptureClearFlags = 0;
constexpr uint32_t kTargetClearFlags = 63;
// Depth of field: quality mode 1, depth layout selector 0, lookup textures, one screen.
constexpr uint32_t kDOFQuality = 1;
constexpr uint32_t kDOFDepthSelector = 0;
constexpr uint32_t kDOFScreens = 1;
constexpr uint32_t kDOFScreen = 0;
// Capture priorities of the kinds that share the capture texture; -1: kept as it is.
constexpr int32_t kPriority[kPostEffectKindCount] = {-1, 1, -1, 0, 2, 3};

CCustomPostEffectManager* g_pPostEffectControl = nullptr;

// The reduced post-effect option: only monotone and sepia run.
bool IsReducedOption() {
  // Without game data the answer is false, so the full set of effects counts as allowed.
  const CGameData* pData = GetGameData();
  return pData != nullptr && pData->m_Settings.m_iFloatTargetOff != 0;
}

float FarDistanceOfSetting() {
  // View-distance setting 2 stands in while there is no game data, so the constructor can run
  // before any exists.
  const CGameData* pData = GetGameData();
  return GetViewFarPlane(pData != nullptr ? pData->m_Settings.m_iViewDistance : 2);
}

zeb2::CDX9Texture* SceneTarget(uint32_t i) {
  // Null covers both a missing table and an index past 5; callers take it as "no such texture" and
  // leave out the effect that needs it.
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  return pTargets != nullptr && i < 6 ? pTargets->apTarget[i] : nullptr;
}

// The position the view's player's body stands at: node 1 of the player's model when
// the model has it; false without a player, a model or that node.
bool GetPlayerFocusPoint(uint32_t dwView, S_VECTOR4* pvPoint) {
  CActPlayer* pPlayer = GetPlayerActor(dwView);
  // Node 1 exists only from a count of 2 up, so the count is tested before the node is asked for.
  if (pPlayer == nullptr || pPlayer->m_pModelObj == nullptr || pPlayer->m_pModelObj->GetNodeCount() < 2) return false;
  float vNode[4] = {};
  if (!GetActorNodePosition(pPlayer, 1, vNode)) return false;
  *pvPoint = {vNode[0], vNode[1], vNode[2], 1.0f};
  return true;
}

}  // namespace

// Only plain values are set here; the effect pointers stay null until CreateEngineEffects, and
// drawing before that skips them.
CCustomPostEffectManager::CCustomPostEffectManager() {
  const float fFar = FarDistanceOfSetting();
  for (S_POST_EFFECT_FOCUS& focus : m_aFocus) focus = {kFocusNear, fFar, 1.0f};
  ResetEffectStates();
}

CCustomPostEffectManager::~CCustomPostEffectManager() { ReleaseEngineEffects(); }

// --- engine effects --------------------------------------------------------------------------

void CCustomPostEffectManager::CreateEngineEffects(uint32_t dwLayout, const S_EFFECT_DRAW_RESOURCES& resources) {
  // A device reset creates again: what is held goes first.
  ReleaseEngineEffects();
  // Every value other than two views, kPostLayoutNone included, is made as one view.
  m_dwLayout = dwLayout == kPostLayoutTwoViews ? kPostLayoutTwoViews : kPostLayoutOneView;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  const CGameData* pData = GetGameData();
  const auto dwWidth = static_cast<uint32_t>(pData->GetResolutionWidth());
  const auto dwFullHeight = static_cast<uint32_t>(pData->GetResolutionHeight());
  // Two views each get the full width and half the height: 1280 by 720 gives effects of 1280 by
  // 360.
  const uint32_t dwHeight = m_dwLayout == kPostLayoutTwoViews ? dwFullHeight / 2 : dwFullHeight;
  const bool bFull = !IsReducedOption();
  zeb2::CDX9Texture* pSource = SceneTarget(kBloomSourceTarget);
  zeb2::CDX9Texture* pCapture = SceneTarget(kCaptureTarget);

  if (bFull && pSource != nullptr) {
    m_pBloomStar = zeb2::CPostEffectBloomStar::Create(pDevice, pAllocator, dwWidth, dwHeight, false);
    if (m_pBloomStar != nullptr) m_pBloomStar->SetSourceTexture(pSource);
  }
  if (bFull && pCapture != nullptr) {
    m_pDOF = zeb2::CPostEffectDOF::Create(pDevice, pAllocator, kDOFQuality, dwWidth, dwHeight, kDOFDepthSelector, true,
                                          kDOFScreens);
    if (m_pDOF != nullptr) m_pDOF->GetImpl()->SetSceneTexture(pCapture);
  }
  if (bFull && pSource != nullptr && pCapture != nullptr) {
    // In the one-view layout entry 1 stays null, and BeginCapture and Render pass over it.
    const uint32_t dwBlurs = m_dwLayout == kPostLayoutTwoViews ? 2 : 1;
    for (uint32_t v = 0; v < dwBlurs; ++v) {
      m_apFeedBackBlur[v] = zeb2::CPostEffectFeedBackBlur::Create(pDevice, pAllocator);
      if (m_apFeedBackBlur[v] != nullptr) m_apFeedBackBlur[v]->SetBuffers(pSource, pCapture);
    }
  }
  if (bFull && pCapture != nullptr) {
    m_pMotionBlur = zeb2::CPostEffectMotionBlur::Create(pDevice, pAllocator);
    if (m_pMotionBlur != nullptr) m_pMotionBlur->SetCaptureTexture(pCapture);
  }
  // Not tied to bFull: these two are the kinds ApplyControlStrength still lets through under the
  // reduced option.
  if (pCapture != nullptr) {
    m_pMonotone = zeb2::CPostEffectMonotone::Create(pDevice, pAllocator);
    if (m_pMonotone != nullptr) m_pMonotone->SetCaptureTexture(pCapture);
    m_pSepia = zeb2::CPostEffectSepia::Create(pDevice, pAllocator);
    if (m_pSepia != nullptr) m_pSepia->SetCaptureTexture(pCapture);
  }
  if (bFull) SetupColorFilter(resources);
  // A flash still running from before does not carry over into the new effects.
  m_nFlashCounter = -1;
}

// Only objects and the layout go. States, focuses and view flags are kept, so requests survive a
// release and a new creation.
void CCustomPostEffectManager::ReleaseEngineEffects() {
  ReleaseColorFilter();
  zeb2::ReleaseShared(m_pSepia);
  zeb2::ReleaseShared(m_pMonotone);
  zeb2::ReleaseShared(m_pMotionBlur);
  for (zeb2::CPostEffectFeedBackBlur*& pBlur : m_apFeedBackBlur) zeb2::ReleaseShared(pBlur);
  zeb2::ReleaseShared(m_pDOF);
  zeb2::ReleaseShared(m_pBloomStar);
  m_dwLayout = kPostLayoutNone;
}

// --- states ----------------------------------------------------------------------------------

void CCustomPostEffectManager::ResetEffectStates() {
  for (auto& aState : m_aaState) {
    for (S_POST_EFFECT_SLOT& state : aState) state = {0, 0, -1, 0.0f};
  }
}

void CCustomPostEffectManager::SetEffectState(uint32_t dwView, uint32_t dwKind, bool bRequested, float fValue,
                                              int32_t nCountdown) {
  if (dwView > kViewCount || dwKind >= kPostEffectKindCount) return;
  for (uint32_t v = 0; v < kViewCount; ++v) {
    // A dwView equal to kViewCount matches both passes of the loop; 0 or 1 matches just its own.
    if (dwView != v && dwView != kViewCount) continue;
    S_POST_EFFECT_SLOT& state = m_aaState[v][dwKind];
    // byActive is left alone, so a new or withdrawn request shows only after the next
    // UpdateEffectStates.
    state.byRequested = bRequested ? 1 : 0;
    // Each write replaces the countdown: repeating a timed request restarts its time, and the
    // default of -1 makes it open-ended.
    state.nCountdown = nCountdown;
    state.fValue = fValue;
  }
}

void CCustomPostEffectManager::ApplyControlStrength(uint32_t dwView, uint32_t dwKind, bool bRequested,
                                                    float fStrength) {
  const bool bReduced = IsReducedOption();
  // The focus is written for a single view only; view 2 sets the state of both views but leaves
  // their focuses as they were.
  if (!bReduced && dwKind == kPostEffectDOF && dwView < kViewCount) {
    m_aFocus[dwView] = {kFocusNear, FarDistanceOfSetting(), fStrength};
  }
  // Under the reduced option the call is dropped for the other kinds, not turned into a
  // withdrawal: their slots keep what they held.
  if (!bReduced || dwKind == kPostEffectMonotone || dwKind == kPostEffectSepia) {
    SetEffectState(dwView, dwKind, bRequested, fStrength);
  }
}

void CCustomPostEffectManager::UpdateEffectStates(uint32_t dwFrames) {
  for (auto& aState : m_aaState) {
    for (S_POST_EFFECT_SLOT& state : aState) {
      // Time runs only while the slot is active. With a countdown of 3 and one frame per call, the
      // first call just activates the slot, the next two leave 2 and 1, and the fourth ends it. A
      // slot that PickActiveEffect switched off is inactive here, so its time stands still while a
      // stronger effect runs.
      if (state.byActive != 0 && state.nCountdown >= 0) {
        // Widened to 64 bits because the frame count is unsigned: 2 left minus 5 frames must give
        // -3, not a huge positive number.
        const int64_t nLeft = static_cast<int64_t>(state.nCountdown) - dwFrames;
        if (nLeft < 1) {
          // A timed request ends with its time.
          state.byActive = 0;
          // The request has to go too, or the assignment at the end of the loop would switch the
          // slot straight back on.
          state.byRequested = 0;
          state.nCountdown = -1;
        } else {
          state.nCountdown = static_cast<int32_t>(nLeft);
        }
      }
      // The state follows its request; a request stays until its writer withdraws it,
      // so a request written once (the stage's bloom star) holds for the battle.
      state.byActive = state.byRequested != 0 ? 1 : 0;
    }
  }
}

// Clears active flags but never requests, so an outranked effect is set active again by the next
// UpdateEffectStates and returns once the stronger one ends.
void CCustomPostEffectManager::PickActiveEffect(uint32_t dwView) {
  if (dwView >= kViewCount) return;
  S_POST_EFFECT_SLOT* aState = m_aaState[dwView];
  int32_t nBest = -1;
  uint32_t dwBest = kPostEffectKindCount;
  for (uint32_t k = 0; k < kPostEffectKindCount; ++k) {
    // The kinds marked -1 cannot beat the starting -1 and so never become the best. With depth of
    // field (1) and sepia (3) active, dwBest ends as sepia and the second loop clears depth of
    // field.
    if (kPriority[k] > nBest && aState[k].byActive != 0) {
      nBest = kPriority[k];
      dwBest = k;
    }
  }
  for (uint32_t k = 0; k < kPostEffectKindCount; ++k) {
    // The test for 0 or more spares bloom star and feedback blur, which may run beside the winner.
    // With no winner dwBest is 6 and the flags cleared here are already 0.
    if (kPriority[k] >= 0 && k != dwBest) aState[k].byActive = 0;
  }
}

// --- a view's drawing ------------------------------------------------------------------------

bool CCustomPostEffectManager::IsDepthOfFieldFed() const { return SceneTarget(kDepthTarget) != nullptr; }

// Moves the focus target along the eye's line of sight without turning it, so the body sets the
// distance of the focus but not its direction.
bool CCustomPostEffectManager::UpdateFocus(uint32_t dwView) {
  if (dwView >= kViewCount || m_aaState[dwView][kPostEffectDOF].byActive == 0) return true;
  const CView* pView = GetPlayerView(dwView);
  if (pView == nullptr) return true;
  S_VECTOR4 vFocus;
  if (!GetPlayerFocusPoint(dwView, &vFocus)) vFocus = pView->m_vTarget;
  const S_VECTOR4& vEye = pView->m_vEye;
  const float fDX = pView->m_vTarget.x - vEye.x;
  const float fDY = pView->m_vTarget.y - vEye.y;
  const float fDZ = pView->m_vTarget.z - vEye.z;
  const float fLine = std::sqrt(fDX * fDX + fDY * fDY + fDZ * fDZ);
  const float fFX = vFocus.x - vEye.x;
  const float fFY = vFocus.y - vEye.y;
  const float fFZ = vFocus.z - vEye.z;
  const float fDistance = std::sqrt(fFX * fFX + fFY * fFY + fFZ * fFZ);
  // An eye on its target has no line of sight: the view's own target stands for the
  // focus then.
  S_VECTOR4 vTarget = pView->m_vTarget;
  if (fLine > 0.0f && std::isfinite(fLine) && std::isfinite(fDistance)) {
    const float fScale = fDistance / fLine;
    vTarget = {vEye.x + fDX * fScale, vEye.y + fDY * fScale, vEye.z + fDZ * fScale, 1.0f};
  }
  const S_POST_EFFECT_FOCUS& focus = m_aFocus[dwView];
  m_FocusCamera.Setup(&pView->m_vEye, &vTarget, &pView->m_vUp, pView->m_fRoll, pView->m_fFieldOfView, focus.fNear,
                      focus.fFar, pView->m_fAspect, focus.fStrength);
  return m_pDOF != nullptr ? m_pDOF->UpdateFocus(m_FocusCamera, kDOFScreen) : true;
}

bool CCustomPostEffectManager::BeginCapture(float fDepth, uint32_t dwView) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (dwView >= kViewCount || pDevice == nullptr) return false;
  // Must come before the first capture. Render does not pick again but reads the flags left here,
  // so both work on the same set of effects.
  PickActiveEffect(dwView);
  const S_POST_EFFECT_SLOT* aState = m_aaState[dwView];
  bool bResult = true;
  // Generic because the effect classes differ. A null effect leaves bResult as it was, and a later
  // capture overwrites an earlier result, failure included.
  auto begin = [&](auto* pEffect) {
    if (pEffect != nullptr) {
      bResult = pEffect->BeginCapture(kCaptureClearFlags, kPostCaptureClearColour, fDepth, 0);
    }
  };
  if (aState[kPostEffectBloomStar].byActive != 0) begin(m_pBloomStar);
  // Render makes the same depth test, so a capture is begun only where it will also be rendered.
  if (aState[kPostEffectDOF].byActive != 0 && IsDepthOfFieldFed()) begin(m_pDOF);
  if (aState[kPostEffectFeedBackBlur].byActive != 0) begin(m_apFeedBackBlur[dwView]);
  if (aState[kPostEffectMotionBlur].byActive != 0) begin(m_pMotionBlur);
  if (aState[kPostEffectMonotone].byActive != 0) begin(m_pMonotone);
  if (aState[kPostEffectSepia].byActive != 0) begin(m_pSepia);
  pDevice->Clear(kTargetClearFlags, kPostCaptureClearColour, fDepth, 0);
  return bResult;
}

bool CCustomPostEffectManager::Render(const CView* pView) {
  CBattleViewSet* pViews = GetBattleViewSet();
  // Any view that is not the second player's, null included, is drawn with the states of view 0.
  const uint32_t dwView = pView != nullptr && pViews != nullptr && pView == pViews->GetPlayerView(1) ? 1 : 0;
  // Stepped before the bloom star is drawn, so that the new star scale is used in this same pass.
  UpdateBloomFlash();
  const S_POST_EFFECT_SLOT* aState = m_aaState[dwView];
  bool bResult = true;
  // The order from here down is the reverse of BeginCapture: the capture begun last is rendered
  // first.
  if (aState[kPostEffectSepia].byActive != 0 && m_pSepia != nullptr) {
    bResult = m_pSepia->Render(aState[kPostEffectSepia].fValue);
  }
  if (aState[kPostEffectMonotone].byActive != 0 && m_pMonotone != nullptr) {
    bResult = m_pMonotone->Render(aState[kPostEffectMonotone].fValue);
  }
  if (aState[kPostEffectMotionBlur].byActive != 0 && m_pMotionBlur != nullptr) {
    bResult = m_pMotionBlur->Render(aState[kPostEffectMotionBlur].fValue);
  }
  if (aState[kPostEffectFeedBackBlur].byActive != 0 && m_apFeedBackBlur[dwView] != nullptr) {
    // Strength and margin come from the manager's own fields; the value stored in this kind's slot
    // is not used.
    bResult = m_apFeedBackBlur[dwView]->Render(m_fFeedbackStrength, static_cast<float>(m_dwFeedbackMargin), false);
  }
  if (aState[kPostEffectDOF].byActive != 0 && m_pDOF != nullptr && IsDepthOfFieldFed()) {
    // The depth texture is looked up anew for each render, while the scene texture was set once at
    // creation.
    m_pDOF->GetImpl()->SetDepthTexture(SceneTarget(kDepthTarget));
    bResult = m_pDOF->Render(kDOFScreen);
  }
  if (aState[kPostEffectBloomStar].byActive != 0 && m_pBloomStar != nullptr) {
    // The look comes wholly from m_BloomParam, which the flash also writes; the slot only says
    // whether to draw.
    bResult = m_pBloomStar->Render(m_BloomParam);
  }
  // Has to stay last: its copy goes into table entry 2, the same entry the effects above use as
  // their capture texture. It does not affect the result.
  DrawColorFilter(dwView);
  return bResult;
}

void CCustomPostEffectManager::UpdateBloomFlash() {
  if (m_nFlashCounter < 0) return;
  const int32_t c = m_nFlashCounter;
  float fLevel = kFlashPeak;
  // Examples: step 5 gives 0.2, steps 10 to 19 keep the peak of 0.4, and step 25 gives (1 - 0.5) *
  // 0.4 = 0.2.
  if (c < 10) {
    fLevel = static_cast<float>(c) * kFlashPeak / 10.0f;
  } else if (c >= 20) {
    fLevel = (1.0f - static_cast<float>(c - 20) / 10.0f) * kFlashPeak;
  }
  ++m_nFlashCounter;
  // The last write is at step 28, (1 - 0.8) * 0.4 = 0.08. That scale and the star switch stay in
  // m_BloomParam after the flash, until something else writes them.
  if (m_nFlashCounter < kFlashFrames) {
    m_BloomParam.fStarScale = fLevel;
    m_BloomParam.bStarOn = 1;
  } else {
    m_nFlashCounter = -1;
  }
}

// --- colour filter ---------------------------------------------------------------------------

namespace {

// The display option that keeps the colour filter from drawing.
bool IsColorFilterSwitchedOff() { return IsReducedOption(); }

}  // namespace

void CCustomPostEffectManager::SetupColorFilter(const S_EFFECT_DRAW_RESOURCES& resources) {
  m_Resources = resources;
  m_aQuad[kColorFilterQuad].CreateResources(nullptr, kColorFilterTextures);
  // The view flags are not reset with the values, so a view whose bit is already set is drawn
  // neutral until SetColorFilter gives it a tint again.
  for (auto& afFilter : m_aafColorFilter) std::copy(std::begin(kNeutralFilter), std::end(kNeutralFilter), afFilter);
}

void CCustomPostEffectManager::ReleaseColorFilter() { m_aQuad[kColorFilterQuad].ReleaseResources(); }

void CCustomPostEffectManager::DrawColorFilter(uint32_t dwView) {
  if (dwView >= kViewCount || (m_adwViewFlags[dwView] & kPostViewColorFilter) == 0) return;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Texture* pTarget = SceneTarget(kColorFilterTarget);
  // The filter reads a copy of what the view drew so far.
  if (pDevice != nullptr && pTarget != nullptr)
    pDevice->StretchRenderTarget(0, nullptr, pTarget->GetSurface(0), nullptr);
  // Tested after the copy, so table entry 2 is refreshed for a flagged view even when the filter
  // itself is not drawn.
  if (IsColorFilterSwitchedOff()) return;
  zeb2::CShader* pShader = m_Resources.GetShader(kShaderItemPostColorFilter);
  // A null shader or one of another class fails the cast and is passed on to the quad without
  // parameters.
  if (auto* pFilter = dynamic_cast<CScreenEffectShader*>(pShader)) {
    // Both views draw with the same shader object, so the view's values are written before each
    // draw. The smaller of the two counts keeps the copy inside both arrays.
    std::copy_n(m_aafColorFilter[dwView], std::min(kColorFilterValues, pFilter->GetParameterCount()),
                pFilter->GetParameters());
  }
  if (pTarget == nullptr) return;
  CPostEffectBase& quad = m_aQuad[kColorFilterQuad];
  quad.SetTexture(0, pTarget->GetEntry());
  quad.Draw(pShader);
}

void CCustomPostEffectManager::SetColorFilter(uint32_t dwView, float fValue) {
  if (dwView >= kViewCount) return;
  // Written as a negation so that a value that is not a number, which fails every comparison, also
  // switches the filter off.
  if (!(fValue > 0.0f)) {
    m_adwViewFlags[dwView] &= ~kPostViewColorFilter;
    return;
  }
  m_adwViewFlags[dwView] |= kPostViewColorFilter;
  // The value is not capped and fills only the fourth place: 0.5 gives 1, 0, 0, 0.5 followed by 0,
  // -0.2, 0.46, 0.
  const float afTint[kColorFilterValues] = {1.0f, 0.0f, 0.0f, fValue, 0.0f, -0.2f, 0.46f, 0.0f};
  std::copy(std::begin(afTint), std::end(afTint), m_aafColorFilter[dwView]);
}

// --- the run's object ------------------------------------------------------------------------

void CreatePostEffectControl() {
  // When the heap has no room the pointer stays null, so a later call tries again.
  if (g_pPostEffectControl == nullptr) g_pPostEffectControl = MakeInHeap<CCustomPostEffectManager>();
}

// The destructor releases whatever engine effects are still held, so no separate
// ReleaseEngineEffects call is needed first.
void DestroyPostEffectControl() { DestroyInHeap(&g_pPostEffectControl); }

CCustomPostEffectManager* GetCustomPostEffectManager() { return g_pPostEffectControl; }

}  // namespace Effect
