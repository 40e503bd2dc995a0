/*
 * Runs a placed stage object through damage, breaking, repair, motion, sound and interim save. The
 * type found through COpl decides the behaviour by its kind and hitResponse, while hit points,
 * repair percentage and motion request live in the group state behind pGroup. Hits lower the hit
 * points, CheckStageObjectCollapse turns an empty count into an opened gate, a tilt or debris, and
 * StepStageObjectMotion carries the motion on by one step per call. The step and the open and
 * closed snaps go through UpdateMovingObjectTransform, which keeps the world matrix and both boxes
 * in line with the angles.
 */
#include "stage/world/stage_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numbers>

#include "app/save/interim_save.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/rules/troop_messages.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2.0;
// 0.9 degrees per step, so a quarter turn takes about 100 steps, and the limits below cover about
// 30 and 60 of them.
constexpr double kSwingRate = kPi / 200.0;
// A gate counts as swinging near its closed pose for the first 27 degrees of opening
// and the last 54 degrees of closing.
constexpr double kOpenSwingLimit = 0.47123894;
constexpr double kCloseSwingLimit = 0.94247788;

constexpr uint32_t kSoundHit = 279;
constexpr uint32_t kSoundBreak = 269;
constexpr uint32_t kSoundTilt = 266;
constexpr uint32_t kEndSoundFlags = 2;
// Items dropped by broken containers live this many frames.
constexpr float kItemLifetime = 3600.0f;
constexpr float kItemRaise = 50.0f;

const S_OPL_TYPE kNoType{};

const S_OPL_TYPE& TypeOf(const S_COLL_PIECE* pObject) {
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  return pType != nullptr ? *pType : kNoType;
}

// Kinds 20 and 21 swing like gates but are not in this set, so when they break they turn into
// debris, and the step does not repair them.
bool IsGateKind(int32_t nKind) { return nKind == 1 || nKind == 2 || nKind == 25 || nKind == 26; }
bool IsSpinKind(int32_t nKind) { return nKind == 3 || nKind == 17 || nKind == 18; }
// Kinds that play motion sounds.
bool HasMotionSound(int32_t nKind) {
  // ClassifyStageObject also uses this set as its test for movable objects, so a kind added here
  // changes how its pose is restored from a save.
  return nKind == 1 || nKind == 2 || nKind == 6 || nKind == 20 || nKind == 21 || nKind == 25 || nKind == 26;
}
// The sign of the open pose: these kinds rest open at y = -pi/2, those of SwingsPositive at +pi/2.
bool SwingsNegative(int32_t nKind) { return nKind == 1 || nKind == 20 || nKind == 25; }
bool SwingsPositive(int32_t nKind) { return nKind == 2 || nKind == 21 || nKind == 26; }

struct S_MOTION_SOUND {
  uint32_t dwStart;
  float fParam;
  uint32_t dwEnd;
};

S_MOTION_SOUND MotionSound(int32_t nKind) {
  switch (nKind) {
    case 1: return {260, 1.0f / 6.0f, 261};
    case 2: return {260, 0.0f, 261};
    case 6: return {265, 0.0f, 261};
    case 20:
    case 25: return {262, 1.0f / 6.0f, 263};
    case 21:
    case 26: return {262, 0.0f, 263};
    default: return {0, 0.0f, 0};
  }
}

void PositionOf(const S_COLL_PIECE* pObject, float (&v)[4]) {
  v[0] = pObject->vPosition.x, v[1] = pObject->vPosition.y, v[2] = pObject->vPosition.z, v[3] = pObject->vPosition.w;
}

void PlayAt(const S_COLL_PIECE* pObject, uint32_t dwSound, uint32_t* pdwHandle, float fParam, uint32_t dwFlags) {
  float v[4];
  PositionOf(pObject, v);
  PlaySEAt(dwSound, v, pdwHandle, 1.0f, fParam, dwFlags);
}

void PlayMapped(const S_COLL_PIECE* pObject, uint32_t dwSound) {
  float v[4];
  PositionOf(pObject, v);
  PlaySE3DMapped(v, dwSound, 0, nullptr, 1.0f, 0.0f);
}

// The start sound of the kind, unless a motion sound already plays. The flag is set
// whether or not the sound could start.
void StartMotionSound(S_COLL_PIECE* pObject, int32_t nKind) {
  if (!HasMotionSound(nKind) || pObject->bySoundPlaying != 0) return;
  const S_MOTION_SOUND sound = MotionSound(nKind);
  PlayAt(pObject, sound.dwStart, &pObject->dwSoundHandle, sound.fParam, 0);
  pObject->bySoundPlaying = 1;
}

// Stops a running motion sound and plays the kind's end sound.
void EndMotionSound(S_COLL_PIECE* pObject, int32_t nKind) {
  // The flag makes this a one-time event: the step calls it every frame while an object rests, and
  // only the first call after a motion stops and plays something.
  if (!HasMotionSound(nKind) || pObject->bySoundPlaying == 0) return;
  StopSE(pObject->dwSoundHandle);
  pObject->bySoundPlaying = 0;
  PlayAt(pObject, MotionSound(nKind).dwEnd, nullptr, 0.0f, kEndSoundFlags);
}

// The object leaves the world as debris.
void ThrowDebris(S_COLL_PIECE* pObject) {
  // State 2 is what keeps CheckStageObjectCollapse and BreakStageObject from throwing the same
  // object twice.
  pObject->dwDamageState = 2;
  pObject->dwKind = kStageKindRemoved;
  if (CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get()) {
    // vHitDirection must be set before this point, as both the hit and the forced break do.
    // Without a pieces manager the object is still marked removed, just without pieces.
    pPieces->AddObjectPiece(pObject->dwPart, pObject->vPosition, pObject->vBaseRotation, pObject->vHitDirection,
                            pObject->fFlatWorldDiagonal, pObject->fLocalDiagonal);
  }
}

// Kinds 11 and 12 break as containers too but fall to the default and drop nothing.
void DropContainerItem(const S_COLL_PIECE* pObject, int32_t nKind) {
  uint32_t dwItemKind = 0;
  switch (nKind) {
    case 13: dwItemKind = 13; break;
    case 14: dwItemKind = 2; break;
    case 15: dwItemKind = 5; break;
    default: return;
  }
  float v[4];
  PositionOf(pObject, v);
  v[1] += kItemRaise;
  if (!MovePositionIntoArea(v)) AdjustPositionForSiege(v);
  const uint32_t dwItem = CreateItem(dwItemKind, v, kItemLifetime, 0.0f, 0);
  if (dwItem != kItemNone) PlayItemEffect(dwItem);
}

// The four rows of a matrix widened to double, two elements per register: [0] holds
// columns 0 and 1 of the row, [1] columns 2 and 3.
struct S_WIDE_ROWS {
  __m128d row[4][2];
};

S_WIDE_ROWS WidenRows(const S_MATRIX44& m) {
  S_WIDE_ROWS w;
  for (int k = 0; k < 4; ++k) {
    const __m128 r = _mm_loadu_ps(m.m + 4 * k);
    w.row[k][0] = _mm_cvtps_pd(r);
    w.row[k][1] = _mm_cvtps_pd(_mm_movehl_ps(r, r));
  }
  return w;
}

// One point with w 1 through the matrix: per column ((x m0 + y m4) + z m8) + m12 in
// double precision, rounded to float, as Vec4Transform computes it.
[[gnu::always_inline]] inline __m128 TransformCorner(const S_WIDE_ROWS& w, float fX, float fY, float fZ) {
  const __m128d x = _mm_set1_pd(fX), y = _mm_set1_pd(fY), z = _mm_set1_pd(fZ);
  __m128d half[2];
  for (int h = 0; h < 2; ++h) {
    const __m128d xy = _mm_add_pd(_mm_mul_pd(x, w.row[0][h]), _mm_mul_pd(y, w.row[1][h]));
    // Keep this grouping: floating-point addition is not associative, and another order could
    // change the last bit against Vec4Transform.
    half[h] = _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(z, w.row[2][h])), w.row[3][h]);
  }
  return _mm_movelh_ps(_mm_cvtpd_ps(half[0]), _mm_cvtpd_ps(half[1]));
}

// The box of four corners of a local box transformed by the world matrix, the minimum
// and maximum taken corner by corner as std::min and std::max take them. Runs for
// every moving object each frame, so the three columns go side by side.
void TransformBox(const S_WIDE_ROWS& w, const S_VECTOR4& vMin, const S_VECTOR4& vMax, S_VECTOR4* pOutMin,
                  S_VECTOR4* pOutMax) {
  // These four corners hold every x and z combination, with y tied to z, so for a turn about the y
  // axis the result is as wide as all eight corners would give.
  const __m128 c0 = TransformCorner(w, vMin.x, vMin.y, vMin.z);
  const __m128 c1 = TransformCorner(w, vMax.x, vMin.y, vMin.z);
  const __m128 c2 = TransformCorner(w, vMax.x, vMax.y, vMax.z);
  const __m128 c3 = TransformCorner(w, vMin.x, vMax.y, vMax.z);
  // min(c, lo) keeps lo unless c < lo; max(c, hi) keeps hi unless c > hi.
  const __m128 lo = _mm_min_ps(c3, _mm_min_ps(c2, _mm_min_ps(c1, c0)));
  // The running value is the second operand, which SSE returns when either side is NaN: a NaN in
  // c1 to c3 is passed over, one in c0 stays.
  const __m128 hi = _mm_max_ps(c3, _mm_max_ps(c2, _mm_max_ps(c1, c0)));
  alignas(16) float afLo[4], afHi[4];
  _mm_store_ps(afLo, lo);
  _mm_store_ps(afHi, hi);
  *pOutMin = {afLo[0], afLo[1], afLo[2], 1.0f};
  *pOutMax = {afHi[0], afHi[1], afHi[2], 1.0f};
}

// Sine and cosine of one angle; an angle of zero needs no call.
void AngleSinCos(float fAngle, double* pdSine, double* pdCosine) {
  float fSine = 0.0f, fCosine = 1.0f;
  if (fAngle != 0.0f) SinCos(fAngle, &fSine, &fCosine);
  *pdSine = fSine;
  *pdCosine = fCosine;
}

// world = (rotation by the animated angles, then the alternate position) * base for
// row vectors: the matrix that ComposeRotateTranslate and Matrix44Multiply give, with
// their products, sums and roundings, composed here without the intermediate stores
// since it runs for every moving object each frame. The rotation's elements are
// rounded to float before the product, as the stored animated matrix holds them.
void ComposeAnimatedWorld(S_MATRIX44* pOut, const S_MATRIX44& mBase, const S_VECTOR4& vAngles,
                          const S_VECTOR4& vPosition) {
  double sx, cx, sy, cy, sz, cz;
  AngleSinCos(vAngles.x, &sx, &cx);
  AngleSinCos(vAngles.y, &sy, &cy);
  AngleSinCos(vAngles.z, &sz, &cz);
  // Rotation about x, then y, then z, with the translation in the last row. A gate at y = -90
  // degrees has sy = -1 and cy = 0, so the first row is (0, 0, 1) and a leaf point at x 100 swings
  // to z 100 before vPosition and the base are applied.
  const float b[16] = {
      static_cast<float>(cy * cz),
      static_cast<float>(cy * sz),
      static_cast<float>(-sy),
      0.0f,
      static_cast<float>(sx * sy * cz - cx * sz),
      static_cast<float>(sx * sy * sz + cx * cz),
      static_cast<float>(sx * cy),
      0.0f,
      static_cast<float>(cx * sy * cz + sx * sz),
      static_cast<float>(cx * sy * sz - sx * cz),
      static_cast<float>(cx * cy),
      0.0f,
      vPosition.x,
      vPosition.y,
      vPosition.z,
      1.0f,
  };
  // Widened before the first row is stored, so pOut may be the same matrix as mBase.
  const S_WIDE_ROWS a = WidenRows(mBase);
  for (int r = 0; r < 4; ++r) {
    const __m128d b0 = _mm_set1_pd(b[4 * r]), b1 = _mm_set1_pd(b[4 * r + 1]);
    const __m128d b2 = _mm_set1_pd(b[4 * r + 2]), b3 = _mm_set1_pd(b[4 * r + 3]);
    __m128d half[2];
    for (int h = 0; h < 2; ++h) {
      const __m128d s01 = _mm_add_pd(_mm_mul_pd(b0, a.row[0][h]), _mm_mul_pd(b1, a.row[1][h]));
      half[h] = _mm_add_pd(_mm_add_pd(s01, _mm_mul_pd(b2, a.row[2][h])), _mm_mul_pd(b3, a.row[3][h]));
    }
    _mm_storeu_ps(pOut->m + 4 * r, _mm_movelh_ps(_mm_cvtpd_ps(half[0]), _mm_cvtpd_ps(half[1])));
  }
}

// Borrowed, not owned: the save hooks read the list when they run, so it must stay valid until
// SetStageObjectSaveList replaces it.
S_COLL_PIECE* const* g_ppSaveObjects = nullptr;
uint32_t g_dwSaveCount = 0;

}  // namespace

const S_OPL_TYPE* GetStageObjectType(const S_COLL_PIECE* pObject) {
  const COpl* pOpl = COpl::Get();
  if (pObject == nullptr || pOpl == nullptr) return nullptr;
  return pOpl->GetType(pObject->dwType);
}

// Field nIndex is the 32-bit word at byte 4 * nIndex, so index 3 reads bytes 12 to 15. The bits
// are copied as they are, so a float field comes back as its bit pattern, and 0 is also the answer
// for a missing type or an index out of range.
int32_t GetStageObjectTypeField(const S_COLL_PIECE* pObject, uint32_t nIndex) {
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  if (pType == nullptr || nIndex >= S_OPL_TYPE::kFieldCount) return 0;
  int32_t nValue = 0;
  std::memcpy(&nValue, reinterpret_cast<const uint8_t*>(pType) + 4 * nIndex, 4);
  return nValue;
}

bool HitStageObject(S_COLL_PIECE* pObject, float fDamage) {
  return HitStageObjectFrom(pObject, fDamage, S_VECTOR4{2.0f, 3.0f, 1.0f, 0.0f});
}

// True means a container that is broken, or hitResponse 2. Ordinary damage returns false even when
// it uses up the last hit points; acting on that is left to CheckStageObjectCollapse.
bool HitStageObjectFrom(S_COLL_PIECE* pObject, float fDamage, const S_VECTOR4& vDirection) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const S_OPL_TYPE& type = TypeOf(pObject);
  if (type.hitResponse == 0 || pObject->dwKind >= kStageKindMoved) return false;
  S_STAGE_GROUP_STATE& group = *pObject->pGroup;
  if (type.role == 9) PlayAt(pObject, kSoundHit, nullptr, 0.0f, 0);
  if (type.hitResponse == 2) {
    // Hits do not wear such an object down: with a maximum of 500 each one leaves it at 499,
    // whatever the damage.
    group.fHitPoints = group.fMaxHitPoints - 1.0f;
    return true;
  }
  pObject->vHitDirection = vDirection;
  if (type.kind < 11 || type.kind > 15) {
    if (group.fHitPoints > 0.0f) group.fHitPoints = std::max(group.fHitPoints - fDamage, 0.0f);
    if (pObject->dwDamageState < 1) pObject->dwDamageState = 1;
    return false;
  }
  // Containers break at the first hit.
  if (group.fHitPoints <= 0.0f) return true;
  // Zeroed before the count and the drop, so a second hit returns at the test above and neither
  // counts nor drops again. State 1 leaves the object for CheckStageObjectCollapse to turn into
  // debris.
  group.fHitPoints = 0.0f;
  if (pObject->dwDamageState == 0) pObject->dwDamageState = 1;
  AddStageObjectKo();
  DropContainerItem(pObject, type.kind);
  return true;
}

// Breaks at once, whatever hit points are left. For gates and kind 6 the result says whether the
// opening motion started, so it is false for one that is not closed.
bool BreakStageObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const S_OPL_TYPE& type = TypeOf(pObject);
  if (type.hitResponse == 0) return false;
  S_STAGE_GROUP_STATE& group = *pObject->pGroup;
  pObject->vHitDirection = {2.0f, 3.0f, 1.0f, 0.0f};
  group.fHitPoints = 0.0f;
  group.nPercent = 0;
  if (type.hitResponse == 2) {
    group.fHitPoints = group.fMaxHitPoints - 1.0f;
    return true;
  }
  // A broken gate swings open; a tilting object tilts.
  if (IsGateKind(type.kind)) {
    pObject->dwDamageState = 2;
    PlayMapped(pObject, kSoundBreak);
    return BeginStageObjectMotion(pObject, false);
  }
  if (type.kind == 6) {
    pObject->dwDamageState = 1;
    PlayAt(pObject, kSoundBreak, nullptr, 0.0f, 0);
    return BeginStageObjectMotion(pObject, false);
  }
  if (pObject->dwDamageState > 1) return false;
  ThrowDebris(pObject);
  return true;
}

bool CheckStageObjectCollapse(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  S_STAGE_GROUP_STATE& group = *pObject->pGroup;
  // Anything below one whole point counts as empty, so a remainder of 0.4 collapses too. State 2
  // makes the collapse happen once.
  if (pObject->dwDamageState == 2 || group.fHitPoints >= 1.0f) return false;
  const S_OPL_TYPE& type = TypeOf(pObject);
  group.fHitPoints = 0.0f;
  group.nPercent = 0;
  if (IsGateKind(type.kind)) {
    pObject->dwDamageState = 2;
    BeginStageObjectMotion(pObject, false);
    PlayAt(pObject, kSoundBreak, nullptr, 0.0f, 0);
  } else if (type.kind == 6) {
    pObject->dwDamageState = 2;
    BeginStageObjectMotion(pObject, false);
    PlayAt(pObject, kSoundTilt, nullptr, 0.0f, 0);
  } else {
    ThrowDebris(pObject);
  }
  return true;
}

// Motion starts only from a resting pose: opening from closed, closing from open. Midway in a
// swing both are refused.
static bool ChangeMotion(S_COLL_PIECE* pObject, bool bClosing) {
  if (pObject == nullptr || pObject->pGroup == nullptr || TypeOf(pObject).kind == 0) return false;
  if (!bClosing && pObject->dwMotionState == kStageMotionClosed) {
    pObject->dwMotionState = kStageMotionOpening;
    // The request goes to the group, so any other closed object with the same pGroup starts in its
    // own next step.
    pObject->pGroup->dwRequest = kStageRequestOpen;
    return true;
  }
  if (bClosing && pObject->dwMotionState == kStageMotionOpen) {
    pObject->dwMotionState = kStageMotionClosing;
    pObject->pGroup->dwRequest = kStageRequestClose;
    return true;
  }
  return false;
}

bool BeginStageObjectMotion(S_COLL_PIECE* pObject, bool bClosing) {
  if (!ChangeMotion(pObject, bClosing)) return false;
  StartMotionSound(pObject, TypeOf(pObject).kind);
  return true;
}

bool BeginStageObjectMotionQuiet(S_COLL_PIECE* pObject) { return ChangeMotion(pObject, false); }

// Call once per frame. Requests are handled before the angle, so a motion started here takes its
// first step in the same call, and the transform comes last so that it sees the final angle. False
// means no group or kind 0.
bool StepStageObjectMotion(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const int32_t nKind = TypeOf(pObject).kind;
  if (nKind == 0) return false;
  S_STAGE_GROUP_STATE& group = *pObject->pGroup;

  // 1. Start by request; spinning objects start on their own.
  if (pObject->dwMotionState == kStageMotionClosed && group.dwRequest == kStageRequestOpen) {
    pObject->dwMotionState = kStageMotionOpening;
    StartMotionSound(pObject, nKind);
  } else if (pObject->dwMotionState == kStageMotionOpen && group.dwRequest == kStageRequestClose) {
    pObject->dwMotionState = kStageMotionClosing;
    StartMotionSound(pObject, nKind);
  }
  if (IsSpinKind(nKind) && pObject->dwMotionState == kStageMotionClosed) BeginStageObjectMotionQuiet(pObject);

  // 2. Snap by request.
  if (pObject->dwMotionState != kStageMotionOpen && group.dwRequest == kStageRequestBeOpen) {
    // Covers an object still swinging when another of its group has finished; kinds without an
    // open pose are left unchanged.
    SetStageObjectOpen(pObject);
  } else if (pObject->dwMotionState != kStageMotionClosed && pObject->dwDamageState != 2 &&
             group.dwRequest == kStageRequestClosed) {
    SetStageObjectClosed(pObject);
  }

  // 3. A broken gate is given back once repaired.
  if (IsGateKind(nKind) && pObject->dwDamageState == 2) {
    // Repair can arrive as a percentage with the hit points still at zero, and then they are
    // filled here.
    if (group.fHitPoints <= 0.0f && group.nPercent >= 100) {
      SetStageObjectClosed(pObject);
      group.nPercent = 0;
      group.fHitPoints = group.fMaxHitPoints;
      pObject->dwKind = kStageKindStanding;
    } else if (group.fHitPoints > 0.0f && group.fHitPoints == group.fMaxHitPoints) {
      // Otherwise the hit points must be back at exactly the maximum: 300 of 500 leaves the gate
      // broken. Closing resets the damage state, so this runs once per repair.
      SetStageObjectClosed(pObject);
      pObject->dwKind = kStageKindStanding;
    }
  }

  // 4. Advance the animated angle.
  const bool bOpening = pObject->dwMotionState == kStageMotionOpening;
  const bool bClosing = pObject->dwMotionState == kStageMotionClosing;
  if (bOpening || bClosing) {
    if (SwingsNegative(nKind) || SwingsPositive(nKind)) {
      // The positive swing is the mirror image: work on the negated angle.
      const double dSign = SwingsNegative(nKind) ? 1.0 : -1.0;
      // Kind 2 at y = 0.5 works with a = -0.5; one opening step gives -0.5157, and the sign turns
      // it back to 0.5157 on storing.
      double a = dSign * pObject->vAnimRotation.y;
      if (bOpening) {
        if (a > -kHalfPi) {
          a = static_cast<float>(a - kSwingRate);
          pObject->dwKind = a > -kOpenSwingLimit ? kStageKindSwinging : kStageKindStanding;
        } else {
          // The last step may pass the pose by less than one step; this call pulls it back to a
          // quarter turn and only then ends the motion.
          a = -kHalfPi;
          pObject->dwKind = kStageKindStanding;
          pObject->dwMotionState = kStageMotionOpen;
          group.dwRequest = kStageRequestBeOpen;
        }
      } else {
        if (a < 0.0) {
          a = static_cast<float>(a + kSwingRate);
          if (a > -kCloseSwingLimit) pObject->dwKind = kStageKindSwinging;
        } else {
          a = 0.0;
          pObject->dwMotionState = kStageMotionClosed;
          group.dwRequest = kStageRequestClosed;
          pObject->dwKind = kStageKindStanding;
        }
      }
      pObject->vAnimRotation.y = static_cast<float>(dSign * a);
    } else if (nKind == 6) {
      double a = pObject->vAnimRotation.x;
      if (bOpening) {
        if (a < kHalfPi) {
          a += kSwingRate;
        } else {
          a = kHalfPi;
          pObject->dwMotionState = kStageMotionOpen;
          group.dwRequest = kStageRequestBeOpen;
        }
      } else {
        if (a > 0.0) {
          a -= kSwingRate;
        } else {
          a = 0.0;
          pObject->dwMotionState = kStageMotionClosed;
          group.dwRequest = kStageRequestClosed;
        }
      }
      pObject->vAnimRotation.x = static_cast<float>(a);
    } else if (IsSpinKind(nKind)) {
      // 18, 9 and 0.9 degrees per step, so a full turn takes about 20, 40 and 400 steps for kinds
      // 17, 18 and 3.
      const double dRate = nKind == 17 ? kPi / 10.0 : nKind == 18 ? kPi / 20.0 : kSwingRate;
      double a = pObject->vAnimRotation.z;
      if (bOpening) {
        // Past pi the angle jumps to -pi, which is the same pose. No branch here ends the motion,
        // so a spin goes on until SetStageObjectOpen stops it.
        a = a < kPi ? a + dRate : -kPi;
      } else {
        a = a > -kPi ? a - dRate : kPi;
      }
      pObject->vAnimRotation.z = static_cast<float>(a);
    }
  }

  // 5. End sound once the motion has stopped.
  if (pObject->dwMotionState == kStageMotionClosed || pObject->dwMotionState == kStageMotionOpen)
    EndMotionSound(pObject, nKind);

  // Runs for resting objects too, so a changed position or base rotation reaches the matrix and
  // the boxes.
  UpdateMovingObjectTransform(pObject);
  return true;
}

// Snaps to the open pose without passing through the swing. Kinds that have none return false with
// nothing changed.
bool SetStageObjectOpen(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const int32_t nKind = TypeOf(pObject).kind;
  if (SwingsNegative(nKind)) {
    pObject->vAnimRotation.y = static_cast<float>(-kHalfPi);
  } else if (SwingsPositive(nKind)) {
    pObject->vAnimRotation.y = static_cast<float>(kHalfPi);
  } else if (nKind == 6) {
    pObject->vAnimRotation.x = static_cast<float>(kHalfPi);
  } else if (IsSpinKind(nKind)) {
    // Open is the stopped state of a spinning object: the step restarts it only from closed.
    pObject->vAnimRotation.z = 0.0f;
  } else {
    return false;
  }
  UpdateMovingObjectTransform(pObject);
  pObject->dwMotionState = kStageMotionOpen;
  pObject->dwDamageState = 0;
  pObject->dwKind = kStageKindStanding;
  pObject->pGroup->dwRequest = kStageRequestBeOpen;
  EndMotionSound(pObject, nKind);
  return true;
}

// Takes any kind but 0, with all angles at zero as the closed pose. The damage state is cleared
// but hit points are not, so a caller that repairs must fill them.
bool SetStageObjectClosed(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const int32_t nKind = TypeOf(pObject).kind;
  if (nKind == 0) return false;
  pObject->vAnimRotation.x = pObject->vAnimRotation.y = pObject->vAnimRotation.z = 0.0f;
  UpdateMovingObjectTransform(pObject);
  pObject->dwMotionState = kStageMotionClosed;
  pObject->dwDamageState = 0;
  pObject->dwKind = kStageKindStanding;
  pObject->pGroup->dwRequest = kStageRequestClosed;
  EndMotionSound(pObject, nKind);
  return true;
}

bool RestoreStageObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  const S_OPL_TYPE& type = TypeOf(pObject);
  if (type.kind == 0 && type.hitResponse == 0) return false;
  pObject->dwMotionState = kStageMotionClosed;
  pObject->dwDamageState = 0;
  // Start states 0 and 2 put the object back standing; with others it begins removed.
  pObject->dwKind = type.startState == 0 || type.startState == 2 ? kStageKindStanding : kStageKindRemoved;
  pObject->pGroup->dwRequest = kStageRequestClosed;
  pObject->pGroup->fHitPoints = pObject->pGroup->fMaxHitPoints;
  pObject->pGroup->nPercent = 0;
  return true;
}

void ClassifyStageObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr) return;
  const S_OPL_TYPE& type = TypeOf(pObject);
  static constexpr int32_t kDynamicRoles[] = {2,  3,  4,  8,  10, 11, 12, 13, 14, 15,
                                              21, 24, 25, 28, 29, 32, 33, 36, 41, 42};
  const bool bDynamicRole = std::find(std::begin(kDynamicRoles), std::end(kDynamicRoles), type.role) !=
                            std::end(kDynamicRoles);
  // Tested before the movable kinds, so a gate with one of these roles is dynamic, and
  // RestoreStageObjects does not snap its pose.
  if (pObject->dwType == 4 || type.actionList1 == 2 || type.actionList1 == 3 || type.kind == 9 || type.kind == 10 ||
      bDynamicRole) {
    pObject->dwState = kStageClassDynamic;
  } else if (HasMotionSound(type.kind)) {  // the swinging and tilting kinds
    pObject->dwState = kStageClassMovable;
  } else {
    pObject->dwState = kStageClassFixed;
  }
}

// True says that the type has an actionList4, not that a sound was played.
bool PlayStageObjectPointSounds(const S_COLL_PIECE* pObject) {
  if (TypeOf(pObject).actionList4 == 0) return false;
  const COpl* pOpl = COpl::Get();
  const S_OPL_PART* pPart = pOpl != nullptr ? pOpl->GetPart(pObject->dwPart) : nullptr;
  const int32_t nCount = std::min<int32_t>(GetPlacedObjectActionCount(pObject), S_OPL_PART::kActionPointCount);
  for (int32_t k = 0; pPart != nullptr && k < nCount; ++k) {
    S_VECTOR4 vPoint, vAngles, vSecond;
    if (!GetPlacedObjectActionPoint(pObject, static_cast<uint32_t>(k), &vPoint, &vAngles, &vSecond)) continue;
    const float v[4] = {vPoint.x, vPoint.y, vPoint.z, vPoint.w};
    uint32_t dwHandle = 0;
    switch (pPart->adwPointWord[k]) {
      case 21:
      case 22:
      case 23: PlaySE3DMapped(v, 298, 0, &dwHandle, 1.0f, 0.0f); break;
      case 24: PlaySE3DMapped(v, 298, 0, &dwHandle, 1.0f, 1.0f / 6.0f); break;
      case 28:
        if (PlaySE3DMapped(v, 275, 0, &dwHandle, 1.0f, 0.0f)) TrackSound(275, dwHandle, v);
        break;
      default: break;
    }
  }
  return true;
}

// Reads mWorld, so compose the matrix first. fLocalDiagonal comes from the untransformed model
// box, while fFlatWorldDiagonal ignores height: a world box 300 by 400 gives 500. ThrowDebris
// passes both on.
void UpdateStageObjectBounds(S_COLL_PIECE* pObject) {
  TransformBox(WidenRows(pObject->mWorld), pObject->vModelMin, pObject->vModelMax, &pObject->vWorldModelMin,
               &pObject->vWorldModelMax);
  const S_VECTOR4& lo = pObject->vWorldModelMin;
  const S_VECTOR4& hi = pObject->vWorldModelMax;
  pObject->vWorldCentre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
  const float dx = pObject->vModelMax.x - pObject->vModelMin.x;
  const float dy = pObject->vModelMax.y - pObject->vModelMin.y;
  const float dz = pObject->vModelMax.z - pObject->vModelMin.z;
  pObject->fLocalDiagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float wx = hi.x - lo.x;
  const float wz = hi.z - lo.z;
  pObject->fFlatWorldDiagonal = std::sqrt(wx * wx + wz * wz);
}

void UpdateStageObjectCollisionBounds(S_COLL_PIECE* pObject) {
  TransformBox(WidenRows(pObject->mWorld), pObject->vLocalMin, pObject->vLocalMax, &pObject->vWorldMin,
               &pObject->vWorldMax);
  pObject->fHorizontalExtent =
      std::max(pObject->vWorldMax.x - pObject->vWorldMin.x, pObject->vWorldMax.z - pObject->vWorldMin.z);
}

void TransformStageBox(const S_MATRIX44& mWorld, const S_VECTOR4& vMin, const S_VECTOR4& vMax, S_VECTOR4* pOutMin,
                       S_VECTOR4* pOutMax) {
  TransformBox(WidenRows(mWorld), vMin, vMax, pOutMin, pOutMax);
}

void RefreshStageObjectTransform(S_COLL_PIECE* pObject) {
  // Uses the animated angles and alternate position alone, with no base pose, so the result
  // differs from UpdateMovingObjectTransform unless the base is the identity.
  ComposeRotateTranslate(&pObject->mWorld, &pObject->vAnimRotation, &pObject->vAltPosition);
  UpdateStageObjectBounds(pObject);
  UpdateStageObjectCollisionBounds(pObject);
}

void UpdateMovingObjectTransform(S_COLL_PIECE* pObject) {
  // Bitwise comparison: any change of the pose (a NaN too) composes it again.
  if (pObject->byBaseCacheValid == 0 ||
      std::memcmp(&pObject->vBaseCacheRotation, &pObject->vBaseRotation, sizeof(S_VECTOR4)) != 0 ||
      std::memcmp(&pObject->vBaseCachePosition, &pObject->vPosition, sizeof(S_VECTOR4)) != 0) {
    ComposeRotateTranslate(&pObject->mBaseCache, &pObject->vBaseRotation, &pObject->vPosition);
    pObject->vBaseCacheRotation = pObject->vBaseRotation;
    pObject->vBaseCachePosition = pObject->vPosition;
    pObject->byBaseCacheValid = 1;
  }
  // The animation comes first, so the object turns about its own local axes before the base places
  // it.
  ComposeAnimatedWorld(&pObject->mWorld, pObject->mBaseCache, pObject->vAnimRotation, pObject->vAltPosition);
  UpdateStageObjectBounds(pObject);
  UpdateStageObjectCollisionBounds(pObject);
}

bool TransformOplRecordPoints(const S_COLL_PIECE* pObject, S_VECTOR4* pA, S_VECTOR4* pB, S_VECTOR4* pC) {
  const COpl* pOpl = COpl::Get();
  const S_OPL_PART* pPart = pObject != nullptr && pOpl != nullptr ? pOpl->GetPart(pObject->dwPart) : nullptr;
  if (pPart == nullptr) return false;
  S_VECTOR4* apOut[3] = {pA, pB, pC};
  for (int i = 0; i < 3; ++i) {
    if (apOut[i] != nullptr) Vec4Transform(apOut[i], &pObject->mWorld, &pPart->avPoint[i]);
  }
  return true;
}

bool AddHashLink(S_COLL_PIECE* pObject, const void* pPiece, int32_t nBucket, int32_t nLevel) {
  for (S_COLL_HASH_LINK& link : pObject->aHashLink) {
    if (link.pPiece != nullptr) continue;
    // The members take level before bucket, the reverse of the parameters. A null pPiece marks a
    // free slot, so a link to null would not hold its place.
    link = {pPiece, nLevel, nBucket};
    return true;
  }
  return false;
}

uint32_t SaveStageObjects(S_COLL_PIECE* const* ppObjects, uint32_t dwCount, uint8_t* pBytes, uint32_t dwSize) {
  if (ppObjects == nullptr || pBytes == nullptr) return 0;
  // Counts whole records only; objects beyond the room or the capacity are not saved, and the
  // return value tells how many were.
  const uint32_t dwRoom = std::min<uint32_t>(dwSize / sizeof(S_STAGE_OBJECT_SAVE), kStageObjectSaveCapacity);
  uint32_t dwWritten = 0;
  for (uint32_t i = 0; i < dwCount && dwWritten < dwRoom; ++i) {
    const S_COLL_PIECE* pObject = ppObjects[i];
    // Skipped objects use up no record: with objects 0, 1 and 2 and no group on 1, object 2 goes
    // to record 1. RestoreStageObjects skips by the same rule, so its list must have the same
    // order.
    if (pObject == nullptr || pObject->pGroup == nullptr) continue;
    S_STAGE_OBJECT_SAVE record;
    uint8_t* pAt = pBytes + dwWritten * sizeof(S_STAGE_OBJECT_SAVE);
    std::memcpy(&record, pAt, sizeof(record));  // the bytes not written stay as they were
    record.dwDamageState = pObject->dwDamageState;
    record.dwMotionState = pObject->dwMotionState;
    record.dwKind = pObject->dwKind;
    record.nPercent = pObject->pGroup->nPercent;
    record.fHitPoints = pObject->pGroup->fHitPoints;
    record.fMaxHitPoints = pObject->pGroup->fMaxHitPoints;
    record.dwGroupWord5 = pObject->pGroup->dwThird;
    record.dwGroupWord6 = pObject->pGroup->dwSide;
    std::memcpy(pAt, &record, sizeof(record));
    ++dwWritten;
  }
  return dwWritten;
}

uint32_t RestoreStageObjects(S_COLL_PIECE* const* ppObjects, uint32_t dwCount, const uint8_t* pBytes,
                             uint32_t dwSize) {
  if (ppObjects == nullptr || pBytes == nullptr) return 0;
  const uint32_t dwRecords = std::min<uint32_t>(dwSize / sizeof(S_STAGE_OBJECT_SAVE), kStageObjectSaveCapacity);
  uint32_t dwRecord = 0;
  uint32_t dwRestored = 0;
  for (uint32_t i = 0; i < dwCount && dwRecord < dwRecords; ++i) {
    S_COLL_PIECE* pObject = ppObjects[i];
    // The records follow the objects that were saved: those with a group entry.
    if (pObject == nullptr || pObject->pGroup == nullptr) continue;
    S_STAGE_OBJECT_SAVE record;
    std::memcpy(&record, pBytes + dwRecord * sizeof(S_STAGE_OBJECT_SAVE), sizeof(record));
    // Advanced before the check below, so a rejected record still uses its place and the following
    // ones stay matched to their objects.
    ++dwRecord;
    if (!std::isfinite(record.fHitPoints) || !std::isfinite(record.fMaxHitPoints)) continue;
    // The values come from saved bytes, so a motion state beyond kStageMotionClosing is brought
    // down to it.
    const uint32_t dwMotion = std::min<uint32_t>(record.dwMotionState, kStageMotionClosing);
    if (pObject->dwState == kStageClassMovable) {
      // The angle is not saved, so a motion caught midway is restored at its end pose and finishes
      // in the next step.
      if (dwMotion == kStageMotionOpening || dwMotion == kStageMotionOpen) {
        SetStageObjectOpen(pObject);
      } else {
        SetStageObjectClosed(pObject);
      }
    }
    S_STAGE_GROUP_STATE& group = *pObject->pGroup;
    // Written after the snap, which resets damage state, motion state and kind.
    pObject->dwDamageState = std::min<uint32_t>(record.dwDamageState, 2);
    pObject->dwMotionState = dwMotion;
    pObject->dwKind = std::min<uint32_t>(record.dwKind, kStageKindRemoved);
    group.nPercent = std::clamp(record.nPercent, 0, 100);
    group.dwThird = record.dwGroupWord5;
    group.dwSide = record.dwGroupWord6;
    group.fMaxHitPoints = record.fMaxHitPoints;
    group.fHitPoints = record.fHitPoints;
    ++dwRestored;
  }
  return dwRestored;
}

void SetStageObjectSaveList(S_COLL_PIECE* const* ppObjects, uint32_t dwCount) {
  g_ppSaveObjects = ppObjects;
  g_dwSaveCount = ppObjects != nullptr ? dwCount : 0;
}

bool RegisterStageObjectInterimSave() {
  S_INTERIM_SAVE_HOOKS hooks;
  // The hooks capture nothing and read the list on each call, so they can be registered before a
  // list is set and follow later changes.
  hooks.pfnCapture = [](uint8_t* pBytes, uint32_t dwSize) {
    SaveStageObjects(g_ppSaveObjects, g_dwSaveCount, pBytes, dwSize);
  };
  hooks.pfnRestore = [](const uint8_t* pBytes, uint32_t dwSize) {
    RestoreStageObjects(g_ppSaveObjects, g_dwSaveCount, pBytes, dwSize);
  };
  hooks.dwOffset = 0;
  hooks.dwSize = kStageObjectSaveBytes;
  return RegisterInterimSaveHooks(kInterimSaveStage, hooks);
}
