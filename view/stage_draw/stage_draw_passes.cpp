/*
 * Decides, for one view and one frame, which stage pieces and water regions are drawn, in which
 * pass and with which alpha. PrepareViewModels opens the frame, then takes each visible piece
 * through the visibility test, the level choice and either the static or the animated path. Fades
 * live in per-view fields of the piece itself, so the result depends on what earlier frames left
 * there. The frame counter links the steps: a drawn piece is stamped with it, and a fade-out can
 * start only from a stamp of the previous frame. Both views draw on the same pool counts, which
 * are emptied when view 0 begins, so view 0 has to begin first.
 */
#include "view/stage_draw/stage_draw_passes.h"

#include <algorithm>

#include "view/core/frustum_planes.h"
#include "view/stage_draw/stage_model_object.h"

namespace {

// The counter is lowered before the alpha is taken, so a fade-out shows 19 * 0.05 = 0.95 first and
// 1 * 0.05 = 0.05 last. The rate is 1 / kFadeOutFrames; change the two together.
constexpr uint32_t kFadeOutFrames = 20;
constexpr float kFadeOutRate = 0.05f;
constexpr uint32_t kFadeInFrames = 30;
constexpr float kNearFadeDistance = 2000.0f;

}  // namespace

S_STAGE_DRAW_PARAMS S_STAGE_DRAW_PARAMS::Make(bool bTwoPlayer, uint32_t dwStageSizeClass) {
  S_STAGE_DRAW_PARAMS p{};
  const float kOne[7] = {3000, 5000, 10000, 10000, 15000, 20000, 30000};
  const float kTwo[7] = {3000, 4000, 5000, 5000, 7500, 10000, 15000};
  p.fLevelDistance1 = bTwoPlayer ? 3000.0f : 4000.0f;
  p.fLevelDistance2 = bTwoPlayer ? 6000.0f : 8000.0f;
  p.fShadowDistance = bTwoPlayer ? 100.0f : 8000.0f;
  p.fWaterDistance = bTwoPlayer ? 12000.0f : 15000.0f;
  p.fAnimatedDistance = bTwoPlayer ? 4000.0f : 6000.0f;
  p.fInverseAnimatedDistance = 1.0f / p.fAnimatedDistance;
  std::copy(bTwoPlayer ? kTwo : kOne, (bTwoPlayer ? kTwo : kOne) + 7, p.afSizeClass);
  p.fFarLimit = 40000.0f;
  // This is 1 / 40000, the inverse of the far limit, so a static piece's sort value reaches 1
  // exactly at that limit.
  p.fSortScale = 0.000025f;
  p.fExtentScale = dwStageSizeClass == 0 ? 3.7320509f : dwStageSizeClass == 2 ? 2.7171774f : 1.0f;
  // Two views halve the per-view capacities, for example 640 static pieces to 320. Pool 1 below
  // keeps its size because both views count against it.
  const uint32_t d = bTwoPlayer ? 2 : 1;
  p.dwStaticCapacity = 640 / d;
  p.dwTranslucentCapacity = 128 / d;
  p.dwWaterCapacity = 128 / d;
  p.dwCasterCapacity = 256 / d;
  p.dwAnimatedCapacity = 384 / d;
  p.dwFadingCapacity = 128 / d;
  p.dwPool1Capacity = 1216;
  return p;
}

bool AllocStageDrawRecords(S_STAGE_DRAW_SCRATCH* pScratch, CStageModelObject* pObject, uint32_t dwMeshCount) {
  const uint64_t qwBytes = uint64_t{S_STAGE_DRAW_SCRATCH::kRecordSize} * dwMeshCount;
  // The used > size test has to come before the subtraction, which would otherwise wrap to a huge
  // free size. With 48 bytes a record, a 64 KiB buffer takes 1,365 meshes. On failure the used
  // count stays as it was, so a smaller object may still fit.
  if (pScratch->pbyBase == nullptr || pScratch->qwUsed > pScratch->qwSize ||
      qwBytes > pScratch->qwSize - pScratch->qwUsed) {
    pObject->m_pDrawRecords = nullptr;
    pObject->m_dwDrawRecordCount = 0;
    return false;
  }
  pObject->m_pDrawRecords = pScratch->pbyBase + pScratch->qwUsed;
  pObject->m_dwDrawRecordCount = dwMeshCount;
  pScratch->qwUsed += qwBytes;
  return true;
}

bool IsWaterRegionInView(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_PLANE4* pPlanes) {
  if (pPlanes == nullptr) return true;
  const S_VECTOR4 c = {(vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, (vMin.z + vMax.z) * 0.5f, 1.0f};
  // The full extent serves as the margin, not half of it, so the test errs towards keeping a
  // region near the edge of the view.
  const float fExtent = std::max(vMax.x - vMin.x, vMax.z - vMin.z);
  for (int i = 0; i < 6; ++i) {
    if (PlaneDistance(pPlanes[i], c) < -fExtent) return false;
  }
  return true;
}

zeb2::CModelData* SelectStageModelLod(const S_STAGE_PIECE* pPiece, int32_t nLevel) {
  switch (nLevel) {
    case 1: return pPiece->apModel[1];
    case 2: return pPiece->apModel[2];
    default: return pPiece->apModel[3];
  }
}

CStageDrawPasses::CStageDrawPasses() {
  for (S_STAGE_CASTER_LIST& list : m_aCasters) list.dwCount = 0;
}

void CStageDrawPasses::Setup(const S_STAGE_DRAW_PARAMS& params, const S_STAGE_DRAW_MODE& mode, bool bShadow,
                             bool bShadowNear) {
  m_Params = params;
  m_Mode = mode;
  // A two-player battle never draws shadows.
  m_bShadow = bShadow && !mode.bTwoPlayer;
  m_bShadowNear = bShadowNear;
  for (int v = 0; v < kViews; ++v) {
    // BeginViewFrame advances the counter before anything is drawn, so the first frame is number 1
    // and 0 stays free to mean "not drawn" in the pieces.
    m_adwFrame[v] = 0;
    m_adwStatic[v] = m_adwTranslucent[v] = 0;
    m_aCasters[v].dwCount = 0;
  }
  m_dwPool1 = 0;
}

void CStageDrawPasses::BeginViewFrame(int nView) {
  m_adwStatic[nView] = 0;
  m_adwTranslucent[nView] = 0;
  m_adwAnimated[nView] = 0;
  m_adwFading[nView] = 0;
  m_aCasters[nView].dwCount = 0;
  ++m_adwFrame[nView];
  // The stage update empties both pools once a frame, before view 0.
  if (nView == 0) m_dwPool1 = m_dwPool2 = 0;
}

// In this mode distances are lengthened, and pieces past their size-class distance vanish at once
// instead of fading.
bool CStageDrawPasses::IsSpecialMode() const {
  if ((m_Mode.dwGameModeFlags & S_STAGE_DRAW_MODE::kBit21) != 0) return true;
  return !m_Mode.bTwoPlayer && (m_Mode.dwGameModeFlags & S_STAGE_DRAW_MODE::kBit3) != 0 && m_Mode.dwTimeLimitNext != 0;
}

// Added to both level distances: with one player the first change of level moves from 4,000 to
// 24,000.
float CStageDrawPasses::GetBias() const { return IsSpecialMode() ? 20000.0f : 0.0f; }

float CStageDrawPasses::ExtraDistance() const { return IsSpecialMode() ? 5000.0f : 0.0f; }

uint32_t CStageDrawPasses::CasterCapacity() const {
  const bool bFull = (m_Mode.dwGameModeFlags & S_STAGE_DRAW_MODE::kBit21) != 0;
  // Without bit 21 half the capacity is used: 128 casters for one player, 64 for two. The clamp
  // keeps the count within the list's fixed arrays whatever the parameters say.
  return std::min(bFull ? m_Params.dwCasterCapacity : m_Params.dwCasterCapacity / 2, S_STAGE_CASTER_LIST::kCapacity);
}

bool CStageDrawPasses::AddShadowCaster(S_STAGE_PIECE* pPiece, uint8_t byFlag, int nView) {
  S_STAGE_CASTER_LIST& list = m_aCasters[nView];
  if (list.dwCount >= CasterCapacity()) return false;
  list.apPiece[list.dwCount] = pPiece;
  list.abyFlag[list.dwCount] = byFlag;
  ++list.dwCount;
  return true;
}

bool CStageDrawPasses::DrawnLastFrame(const S_STAGE_PIECE* pPiece, int nView) const {
  // Frame 0 is the reset value: a hidden piece was never drawn.
  const uint32_t dwLast = pPiece->adwLastDrawnFrame[nView];
  // A piece stamped 41 passes while the counter is 42. Drawing it overwrites the stamp with 42, so
  // this has to be asked before the piece is added to a pass.
  return dwLast != 0 && dwLast + 1 == m_adwFrame[nView];
}

// Puts the piece back to the start of a 30-frame fade-in, so that it appears gradually when it is
// next accepted. Clearing the stamp also prevents a fade-out from starting for a piece that is not
// on screen.
void CStageDrawPasses::Hide(S_STAGE_PIECE* p, int v) {
  p->abFadeInPending[v] = 1;
  p->abCrossFadeDone[v] = 0;
  p->anFadeInCounter[v] = 0;
  p->adwFadeInDuration[v] = kFadeInFrames;
  p->afFadeRate[v] = 1.0f / static_cast<float>(kFadeInFrames);
  p->abFadeOut[v] = 0;
  p->adwFadeOutCounter[v] = 0;
  p->adwLastDrawnFrame[v] = 0;
}

// Unlike Hide, this leaves the fade-in counter, the rate and the cross-fade mark alone. If the
// piece is still out of range next frame, the cleared stamp makes FadeOutOrHide answer false, and
// the visibility test then calls Hide for the full reset.
void CStageDrawPasses::EndFadeOut(S_STAGE_PIECE* p, int v) {
  p->abFadeOut[v] = 0;
  p->adwFadeOutCounter[v] = 0;
  p->anLastKind[v] = S_STAGE_PIECE::kNoLevel;
  p->abFadeInPending[v] = 1;
  p->adwLastDrawnFrame[v] = 0;
}

// Does not hide anything itself: on false the caller has to call Hide. A fade that is already
// running is left to continue and is not set back to 20 frames.
bool CStageDrawPasses::FadeOutOrHide(S_STAGE_PIECE* p, int v) {
  if (DrawnLastFrame(p, v) && p->abFadeOut[v] == 0 && p->adwFadeOutCounter[v] == 0) {
    p->abFadeOut[v] = 1;
    p->adwFadeOutCounter[v] = kFadeOutFrames;
    p->afFadeRate[v] = kFadeOutRate;
    return true;
  }
  return p->abFadeOut[v] != 0 && p->adwFadeOutCounter[v] != 0;
}

bool CStageDrawPasses::IsPieceInView(const S_VECTOR4& c, int nView, float w, float h) const {
  const S_PLANE4* pPlanes = m_apPlanes[nView];
  if (pPlanes == nullptr) return true;
  return PlaneDistance(pPlanes[0], c) >= -w && PlaneDistance(pPlanes[1], c) >= -w &&
         PlaneDistance(pPlanes[2], c) >= -h && PlaneDistance(pPlanes[3], c) >= -h;
}

// Runs from cheap to costly: far limit, size-class distance, near distance, then the planes. A
// piece that is fading out still goes on to the plane tests, since it has to be drawn while it
// fades.
bool CStageDrawPasses::TestPieceVisibility(S_STAGE_PIECE* p, float d, int v) {
  if (d > m_Params.fFarLimit) {
    Hide(p, v);
    return false;
  }
  const bool bBit21 = (m_Mode.dwGameModeFlags & S_STAGE_DRAW_MODE::kBit21) != 0;
  const bool bImmediate = IsSpecialMode();
  const float b = bBit21 ? 20000.0f : bImmediate ? 10000.0f : 0.0f;
  const float e = ExtraDistance();

  const uint32_t dwSizeClass = p->placement.bySizeClass;
  // The distances rise with the index, so the limit that counts for a piece is the entry just
  // above its size class. With one player, class 2 is limited by entry 3, at 10,000; class 6 or
  // higher has no limit here but the far one.
  for (int i = 6; i >= 0; --i) {
    if (!(d > m_Params.afSizeClass[i] + b) || dwSizeClass >= static_cast<uint32_t>(i)) continue;
    if (bImmediate) {
      Hide(p, v);
      return false;
    }
    // Read before the call below, which changes these same fields when it starts the fade.
    const bool bStarting = DrawnLastFrame(p, v) && p->abFadeOut[v] == 0 && p->adwFadeOutCounter[v] == 0;
    if (!FadeOutOrHide(p, v)) {
      Hide(p, v);
      return false;
    }
    if (bStarting) break;
  }
  // Pieces that are not placed, or are of kind 0, also go away when the viewer comes nearer than
  // 2,000.
  const bool bFixed = p->placement.bPlaced == 0 || p->placement.nKind == 0;
  if (d < kNearFadeDistance && bFixed && !FadeOutOrHide(p, v)) {
    Hide(p, v);
    return false;
  }

  const bool bCaster = m_bShadow && p->placement.bPlaced != 0 && p->placement.nKind != 0 && p->placement.nState != 0;
  // The piece is already marked as inside the view, so the plane tests are skipped and a caster is
  // listed as seen.
  if (p->abInside[v] != 0) {
    if (bCaster && d < m_Params.fShadowDistance + e) AddShadowCaster(p, 0, v);
    return true;
  }
  const float w = 0.5f * p->fHorizontalExtent;
  const float h = 0.5f * p->fVerticalExtent;
  if (!bCaster) return IsPieceInView(p->vCentre, v, w, h);

  const float t = p->placement.nMotionLink != 0 ? m_Params.fAnimatedDistance : m_Params.fShadowDistance;
  if (!(d < t + e + p->fHorizontalExtent)) return IsPieceInView(p->vCentre, v, w, h);
  // A piece outside the view can still throw its shadow into it, so casters are first tested with
  // a wider margin. For an extent of 1,000 and a scale of 3.7320509 the margin is about 3,732,
  // against 500 for the piece itself.
  const float fWide = m_Params.fExtentScale * p->fHorizontalExtent + e;
  const float fTall = m_Params.fExtentScale * p->fVerticalExtent + e;
  if (!IsPieceInView(p->vCentre, v, fWide, fTall)) return false;
  const S_PLANE4* pPlanes = m_apPlanes[v];
  bool bSeen = true;
  if (pPlanes != nullptr) {
    bSeen = PlaneDistance(pPlanes[0], p->vCentre) >= -w && PlaneDistance(pPlanes[1], p->vCentre) >= -w &&
            PlaneDistance(pPlanes[2], p->vCentre) >= -h && p->afDepth[v] >= -w &&
            PlaneDistance(pPlanes[3], p->vCentre) >= -h;
  }
  // Flag 1 marks a piece that casts but is itself out of view: it is listed here, while the false
  // answer keeps it out of the drawing passes. A full list drops the caster without affecting the
  // answer.
  AddShadowCaster(p, bSeen ? 0 : 1, v);
  return bSeen;
}

int32_t CStageDrawPasses::SelectStageLodLevel(const S_STAGE_PIECE* p, float d, float b) const {
  const float d1 = m_Params.fLevelDistance1 + b;
  const float d2 = m_Params.fLevelDistance2 + b;
  const uint32_t dwSetting = m_Mode.dwLodSetting;
  const bool bTwo = m_Mode.bTwoPlayer;
  // Distance to the near edge rather than the centre, so large pieces keep their detail longer.
  // Two-player battles compare the centre distance instead.
  const float dNear = d - 0.5f * p->fHorizontalExtent;
  if (p->nPieceKind == S_STAGE_PIECE::kKindMoving) {
    if (p->placement.bPlaced != 0 && p->placement.nSpecialType == 6) return d > d2 ? 2 : d > d1 ? 1 : 0;
    // A missing transform counts as full scale. Pieces scaled below 1 stay at level 1 at any
    // distance; the others go straight from level 0 to 2.
    const float fScale = p->pTransform != nullptr ? p->pTransform[3] : 1.0f;
    if (fScale < 1.0f) return 1;
    return d > d1 ? 2 : 0;
  }
  if (p->nPieceKind != 0) {
    const float x = bTwo ? d : dNear;
    return x > d2 ? 2 : x > d1 ? 1 : 0;
  }
  // The detail setting matters for this piece kind alone. With one player, no bias, a distance of
  // 5,000 and an extent of 1,000, x is 4,500: past 4,000 but not 8,000, so level 1, or level 2 at
  // setting 2.
  const float x = bTwo ? d : dNear;
  if (x > d2) return 2;
  if (x > d1) return (bTwo ? dwSetting >= 1 : dwSetting == 2) ? 2 : 1;
  return (dwSetting == 2 || dwSetting == 1) ? 1 : 0;
}

// Levels 1 and 2 stand in for each other before falling back to level 0. Level 0 has no
// substitute: without its model the answer is -1, even if the other entries are present.
int32_t CStageDrawPasses::ChooseLevelKind(const S_STAGE_PIECE* p, int32_t nLevel) {
  const int32_t nEntry = nLevel >= 0 && nLevel <= 2 ? nLevel : 3;
  if (p->apModel[nEntry] != nullptr) return nLevel;
  if (nLevel == 1 && p->apModel[2] != nullptr) return 2;
  if (nLevel == 2 && p->apModel[1] != nullptr) return 1;
  if (p->apModel[0] != nullptr) return 0;
  return -1;
}

// The order of the branches sets the priority: own translucency, then fade-out, then fade-in, then
// opaque. A return with kNone leaves the stamp untouched, so the piece does not count as drawn
// last frame.
S_STATIC_PIECE_DRAW CStageDrawPasses::AddStaticPiece(S_STAGE_PIECE* p, int32_t nKind, float fDistance, int v) {
  S_STATIC_PIECE_DRAW draw{S_STATIC_PIECE_DRAW::kNone, 1.0f, 0.0f};
  if (p->placement.wEffectCount != 0 && fDistance < m_Params.fLevelDistance2) AttachPieceEffects(p);
  if (m_dwPool1 >= m_Params.dwPool1Capacity) return draw;
  const bool bImmediate = IsSpecialMode();
  const bool bTranslucentFull = m_adwTranslucent[v] >= m_Params.dwTranslucentCapacity;
  const bool bTranslucent = p->afAlpha[v] != 1.0f || (p->placement.bPlaced != 0 && p->placement.nTranslucent == 1);
  if (bTranslucent) {
    if (bTranslucentFull) return draw;
    draw = {S_STATIC_PIECE_DRAW::kTranslucent, p->afAlpha[v], 0.0f};
    // The alpha holds for one draw; whoever wants the piece translucent again has to set it again.
    p->afAlpha[v] = 1.0f;
    ++m_adwTranslucent[v];
    p->abCrossFadeDone[v] = 1;
  } else if (!bImmediate && p->abFadeOut[v] != 0) {
    // A full translucent pass ends the fade-out early, whereas a fade-in below merely waits with
    // its counter unchanged.
    if (bTranslucentFull || p->adwFadeOutCounter[v] < 2) {
      EndFadeOut(p, v);
      return draw;
    }
    --p->adwFadeOutCounter[v];
    draw = {S_STATIC_PIECE_DRAW::kTranslucent, static_cast<float>(p->adwFadeOutCounter[v]) * p->afFadeRate[v], 0.0f};
    ++m_adwTranslucent[v];
  } else if (!bImmediate && p->abFadeInPending[v] != 0 && p->abCrossFadeDone[v] == 0) {
    if (bTranslucentFull) return draw;
    ++p->anFadeInCounter[v];
    if (p->anFadeInCounter[v] > static_cast<int32_t>(p->adwFadeInDuration[v])) p->abCrossFadeDone[v] = 1;
    draw = {S_STATIC_PIECE_DRAW::kTranslucent, static_cast<float>(p->anFadeInCounter[v]) * p->afFadeRate[v], 0.0f};
    ++m_adwTranslucent[v];
  } else {
    if (m_adwStatic[v] >= m_Params.dwStaticCapacity) return draw;
    // At a distance of 10,000 the sort value is 0.25; past the far limit it is held at 1.
    draw = {S_STATIC_PIECE_DRAW::kOpaque, 1.0f, std::min(m_Params.fSortScale * fDistance, 1.0f)};
    ++m_adwStatic[v];
    p->abCrossFadeDone[v] = 1;
  }
  // Without draw buffers the counts and fade state still advance, so the choices are the same
  // whether or not anything is submitted.
  if (m_bBuffers) SubmitStatic(p, nKind, draw, fDistance, v);
  p->anLastKind[v] = nKind;
  p->adwLastDrawnFrame[v] = m_adwFrame[v];
  ++m_dwPool1;
  return draw;
}

uint32_t CStageDrawPasses::BuildWaterPass(int v, S_WATER_REGION* pList, S_WATER_REGION** ppOut) {
  m_abNoWater[v] = true;
  float e = 0.0f;
  if ((m_Mode.dwGameModeFlags & S_STAGE_DRAW_MODE::kBit21) != 0) e = m_Mode.dwDrawDistance == 2 ? 2500.0f : 10000.0f;
  // Regions are accepted up to their own size beyond this distance, but one at or past it does not
  // set the surface height, and the earlier value stays.
  float fNearest = m_Params.fWaterDistance;
  uint32_t n = 0;
  for (S_WATER_REGION* r = pList; r != nullptr && n < m_Params.dwWaterCapacity && m_dwPool1 < m_Params.dwPool1Capacity;
       r = r->apWaterNext[v]) {
    const float d = r->afDistance[v];
    if (!(d <= r->fSize + m_Params.fWaterDistance + e)) continue;
    if (r->abInside[v] == 0 && !IsWaterRegionInView(r->vMin, r->vMax, m_apPlanes[v])) continue;
    ppOut[n++] = r;
    // Water takes from the same pool as the static pieces, so a full pool ends the list early.
    ++m_dwPool1;
    m_abNoWater[v] = false;
    if (d < fNearest) {
      fNearest = d;
      m_afNearestWater[v] = r->vMax.y;
    }
  }
  return n;
}

bool CStageDrawPasses::AddAnimatedPiece(S_STAGE_PIECE* p, int32_t nKind, float d, int v, S_STATIC_PIECE_DRAW* pDraw) {
  *pDraw = {S_STATIC_PIECE_DRAW::kNone, 1.0f, 0.0f};
  const bool bImmediate = IsSpecialMode();
  const float b = bImmediate ? 20000.0f : 0.0f;
  if (d > m_Params.fAnimatedDistance + b) {
    // The answer is not needed, because the next line reads the resulting fade state directly.
    FadeOutOrHide(p, v);
    if (!(p->abFadeOut[v] != 0 && p->adwFadeOutCounter[v] != 0)) {
      Hide(p, v);
      return true;
    }
  }
  if (m_dwPool2 >= kPool2PerParity) return false;
  if (p->placement.wEffectCount != 0) AttachPieceEffects(p);
  p->afAlpha[v] = 1.0f;
  // Falls from 1 at the viewer to 0 at the animated distance, the reverse of the static sort
  // value: 1,500 out of 6,000 gives 0.75.
  const float q = 1.0f - std::min(m_Params.fInverseAnimatedDistance * d, 1.0f);
  if (p->abFadeOut[v] != 0) {
    // When the fading pass is full the fade-out is held, not ended as in the static path, and goes
    // on from the same counter later.
    if (m_adwFading[v] >= m_Params.dwFadingCapacity) return false;
    if (p->adwFadeOutCounter[v] <= 1) {
      EndFadeOut(p, v);
      return false;
    }
    --p->adwFadeOutCounter[v];
    *pDraw = {S_STATIC_PIECE_DRAW::kFading, static_cast<float>(p->adwFadeOutCounter[v]) * p->afFadeRate[v], 0.0f};
    ++m_adwFading[v];
  } else if (bImmediate || p->abCrossFadeDone[v] != 0) {
    if (m_adwAnimated[v] >= m_Params.dwAnimatedCapacity) return false;
    *pDraw = {S_STATIC_PIECE_DRAW::kAnimated, 1.0f, q};
    p->abCrossFadeDone[v] = 1;
    ++m_adwAnimated[v];
  } else {
    if (m_adwFading[v] >= m_Params.dwFadingCapacity) return false;
    ++p->anFadeInCounter[v];
    if (p->anFadeInCounter[v] > static_cast<int32_t>(p->adwFadeInDuration[v])) p->abCrossFadeDone[v] = 1;
    *pDraw = {S_STATIC_PIECE_DRAW::kFading, static_cast<float>(p->anFadeInCounter[v]) * p->afFadeRate[v], q};
    ++m_adwFading[v];
  }
  if (m_bBuffers) SubmitAnimated(p, nKind, *pDraw, v);
  p->anLastKind[v] = nKind;
  p->adwLastDrawnFrame[v] = m_adwFrame[v];
  ++m_dwPool2;
  return true;
}

uint32_t CStageDrawPasses::PrepareViewModels(int v, S_STAGE_PIECE* pVisible, S_STAGE_DRAW_ENTRY* pEntries) {
  BeginViewFrame(v);
  const float fBias = GetBias();
  uint32_t n = 0;
  // Once pool 1 is full the walk stops for everything, so later pieces are neither drawn as
  // animated ones nor listed as shadow casters.
  for (S_STAGE_PIECE* p = pVisible; p != nullptr && m_dwPool1 < m_Params.dwPool1Capacity; p = p->apVisibleNext[v]) {
    const float d = p->afDistance[v];
    if (!TestPieceVisibility(p, d, v)) continue;
    const int32_t nLevel = SelectStageLodLevel(p, d, fBias);
    if (p->placement.bPlaced != 0 && p->placement.nBaseFlagKind != 0 && !TestBaseFlagPiece(p, nLevel, v)) continue;
    const int32_t nKind = ChooseLevelKind(p, nLevel);
    if (nKind < 0) continue;
    const bool bAnimated = p->placement.bPlaced != 0 && p->placement.nMotionLink != 0;
    S_STATIC_PIECE_DRAW draw{S_STATIC_PIECE_DRAW::kNone, 1.0f, 0.0f};
    if (bAnimated) {
      // The return value is ignored because the pass in draw already tells whether there is an
      // entry.
      AddAnimatedPiece(p, nKind, d, v, &draw);
    } else {
      // Has to run before AddStaticPiece, which overwrites both the stamp and the last kind
      // compared here.
      if (DrawnLastFrame(p, v) && p->anLastKind[v] != nKind) {
        // A level change: the new level shows at once; a running fade-out goes on.
        p->anFadeInCounter[v] = 50;
        p->adwFadeInDuration[v] = 60;
        p->afFadeRate[v] = 1.0f / 60.0f;
        p->abCrossFadeDone[v] = 1;
      }
      draw = AddStaticPiece(p, nKind, d, v);
    }
    // Entries are counted even when no array is given. Pool 1 admits 1,216 pieces and pool 2
    // another 512, so room for 1,728 entries is enough.
    if (draw.ePass != S_STATIC_PIECE_DRAW::kNone) {
      if (pEntries != nullptr) pEntries[n] = {p, nKind, draw};
      ++n;
    }
  }
  return n;
}
