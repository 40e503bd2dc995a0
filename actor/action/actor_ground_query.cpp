/*
 * Tells actors what they stand on, where a segment meets the ground and how far a move gets before
 * an object, a wall or a low floor overhead stops it. Collision, object, wall, boat and gimmick
 * lookups go through a table of function pointers, whose running version turns an absent map or
 * manager into a plain "nothing found". Landscape planes and segment hits are read from
 * g_pLandscape directly, and without it no ground or obstacle is searched for. One shared query
 * object serves the free functions at the end. Its results are handed back through output
 * arguments, except for the wall and platform reactions, which act on the actor.
 */
#include "actor/action/actor_ground_query.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/motion/act_row_queries.h"
#include "actor/action/update_action_normal.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_object.h"
#include "view/terrain/landscape.h"

namespace {

// Cell-flag bits: stage collision ground; collision floors above the actor.
constexpr uint32_t kFlagCollGround = 1;
constexpr uint32_t kFlagFloorAbove = 6;
// The low six bits of a ground kind hold a boat or gimmick index, and all six set mean neither.
// Bit 0x40 tells a boat deck from a gimmick.
constexpr uint8_t kKindNone = 0x3f;
constexpr uint8_t kKindDeck = 0x40;
// The kind for a free move and for an object without a type. A typed object replaces the low three
// bits with its own surface bits.
constexpr uint8_t kMoveKindStart = 4;
// Where a segment's hits are compared before either test has hit.
constexpr float kNoHitDistance = 100000.0f;
// Normals not longer than this are not taken from the ground's segment test.
constexpr float kShortNormal = 1.1920929e-05f;
// Motion-row bits 14 and 15 keep the slope map's walls out of the wall test.
constexpr uint32_t kRowNoSlopeWalls = (1u << 14) | (1u << 15);

const S_VECTOR4 kUp{0.0f, 1.0f, 0.0f, 0.0f};
// The underside of a floor overhead, facing the actor it presses down.
const S_VECTOR4 kDown{0.0f, -1.0f, 0.0f, 0.0f};

float Distance3(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float fX = a.x - b.x, fY = a.y - b.y, fZ = a.z - b.z;
  return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}

void PutVector(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

// --- the running stage ----------------------------------------------------------------

bool RunningTestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  // The null test comes first, so without cell maps every flag reads as clear.
  return g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(dwBit, vPosition);
}

bool RunningIsSteepCell(const S_VECTOR4& vPosition) {
  return g_pCellMaps != nullptr && g_pCellMaps->IsSteepSlope(vPosition);
}

bool RunningFindCollGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  return StageCollFindGround(vPosition, pfHeight, pvNormal, ppPiece);
}

bool RunningGetOverheadFloor(const S_VECTOR4& vPosition, float* pfHeight) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  return StageCollGetOverheadFloor(vPosition, pfHeight);
}

bool RunningTestCollSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  return StageCollTestSegment(vFrom, vTo, pvPoint, pvNormal);
}

bool RunningTestObjectLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, uint32_t dwPlayer,
                           S_VECTOR4* pvPoint, S_VECTOR4* pvNormal, S_COLL_PIECE** ppObject) {
  return StageObjTestMoveLine(vFrom, vTo, fRadius, dwPlayer, pvPoint, pvNormal, ppObject);
}

bool RunningTestWall(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, bool bWithSlope, S_VECTOR4* pvPoint,
                     S_VECTOR4* pvNormal) {
  // No landscape means no walls, so a move is never clipped here.
  return g_pLandscape != nullptr && g_pLandscape->ClipMoveToCellWalls(vFrom, vTo, pvPoint, pvNormal, fRadius, bWithSlope);
}

bool RunningFindBoatDeck(const S_VECTOR4& vPosition, uint32_t* pdwBoat, float* pfHeight) {
  const CStageBoatManager* pBoats = CStageBoatManager::Get();
  return pBoats != nullptr && pBoats->FindDeckUnder(vPosition, pdwBoat, pfHeight);
}

bool RunningGetGimmickFloor(const S_VECTOR4& vPosition, float* pfHeight, uint32_t* pdwGimmick) {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  return pGimmicks != nullptr && pGimmicks->GetFloorHeight(vPosition, pfHeight, pdwGimmick);
}

// Filled by position: the entries have to stay in the order of the members of
// S_ACTOR_STAGE_SOURCE.
const S_ACTOR_STAGE_SOURCE kRunningStage{
    &RunningTestCellFlag,   &RunningIsSteepCell,    &RunningFindCollGround, &RunningGetOverheadFloor,
    &RunningTestCollSegment, &RunningTestObjectLine, &RunningTestWall,       &RunningFindBoatDeck,
    &RunningGetGimmickFloor, &GetStageObjectType,
};

// The height of the body's centre above the position in the current motion: the root
// node's height at the frame, scaled to the model.
float MotionCentreHeight(CActData* pActor) {
  // A negative motion frame is not usable for the lookup, so m_fRealFrame stands in for it.
  const float fFrame = pActor->m_fMotionFrame < 0.0f ? pActor->m_fRealFrame : pActor->m_fMotionFrame;
  return GetMotionScaledRootHeight(pActor, fFrame).y;
}

}  // namespace

const S_ACTOR_STAGE_SOURCE& GetRunningStageSource() { return kRunningStage; }

CActorGroundQuery::CActorGroundQuery() : m_Source(kRunningStage) {}

// Starts from height 0 facing up and lets each surface replace the result only if it is strictly
// higher. With collision ground at 3.0, a landscape at 2.5 changes nothing, while boat 2 with its
// deck at 4.0 wins and gives kind 0x42. When no surface is taken, bMaterial keeps the caller's
// value.
void CActorGroundQuery::GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) {
  const S_VECTOR4 p{vPos[0], vPos[1], vPos[2], vPos[3]};
  pHit->fHeight = 0.0f;
  PutVector(kUp, pHit->vNormal);
  if (g_pLandscape == nullptr) {
    // Or-ing leaves the caller's upper two bits of bKind alone, whereas a deck or gimmick
    // overwrites the whole byte.
    pHit->bKind |= kKindNone;
    return;
  }
  float fHeight = 0.0f;
  S_VECTOR4 vNormal = kUp;
  S_COLL_PIECE* pPiece = nullptr;
  // The cell flag spares the search where the cell has no collision ground. A height found here is
  // taken without comparison, so it may also lie below 0.
  if (m_Source.pfnTestCellFlag(kFlagCollGround, p) && m_Source.pfnFindCollGround(p, &fHeight, &vNormal, &pPiece)) {
    pHit->fHeight = fHeight;
    PutVector(vNormal, pHit->vNormal);
    const S_OPL_TYPE* pType = pPiece != nullptr ? m_Source.pfnGetObjectType(pPiece) : nullptr;
    pHit->bMaterial = pType != nullptr ? static_cast<uint8_t>(pType->groundKind) : 0;
  }
  // On equal heights the collision ground keeps its normal and material.
  if (g_pLandscape->GetGroundPlane(p, &fHeight, &vNormal) && fHeight > pHit->fHeight) {
    pHit->fHeight = fHeight;
    PutVector(vNormal, pHit->vNormal);
    pHit->bMaterial = m_Source.pfnIsSteepCell(p) ? 1 : 0;
  }
  uint32_t dwIndex = 0;
  // Returns at once when the deck is higher, so the gimmick floor is not asked for in that case.
  if (m_Source.pfnFindBoatDeck(p, &dwIndex, &fHeight) && fHeight > pHit->fHeight) {
    pHit->fHeight = fHeight;
    PutVector(kUp, pHit->vNormal);
    pHit->bMaterial = 0;
    pHit->bKind = static_cast<uint8_t>(kKindDeck | (dwIndex & 0x3f));
    return;
  }
  if (m_Source.pfnGetGimmickFloor(p, &fHeight, &dwIndex) && fHeight > pHit->fHeight) {
    pHit->fHeight = fHeight;
    PutVector(kUp, pHit->vNormal);
    pHit->bMaterial = 0;
    // Here the deck bit stays clear: gimmick 5 gives 0x05.
    pHit->bKind = static_cast<uint8_t>(dwIndex & 0x3f);
    return;
  }
  pHit->bKind |= kKindNone;
}

bool CActorGroundQuery::IntersectSegmentWithGround(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                                   S_VECTOR4* pvNormal) {
  // Height 0 is the lowest ground and is answered before the landscape is looked at. The point is
  // the start moved to height 0, not the crossing: from (10, 5, 3) to (10, -1, 8) it is (10, 0,
  // 3).
  if (vStart.y <= 0.0f || vEnd.y <= 0.0f) {
    *pvPoint = vStart;
    pvPoint->y = 0.0f;
    *pvNormal = kUp;
    return true;
  }
  if (g_pLandscape == nullptr) return false;
  float fBest = kNoHitDistance;
  bool bHit = false;
  S_VECTOR4 vPoint{}, vNormal{};
  // Both tests run over the full segment from the same start, and the hit nearer to the start
  // wins. On equal distance the collision hit stays.
  if (m_Source.pfnTestCollSegment(vStart, vEnd, &vPoint, &vNormal)) {
    *pvPoint = vPoint;
    *pvNormal = vNormal;
    fBest = Distance3(vPoint, vStart);
    bHit = true;
  }
  if (g_pLandscape->IntersectSegmentWithLandscape(vStart, vEnd, &vPoint, &vNormal)) {
    bHit = true;
    if (Distance3(vPoint, vStart) < fBest) {
      *pvPoint = vPoint;
      const float fLength = std::sqrt(vNormal.x * vNormal.x + vNormal.y * vNormal.y + vNormal.z * vNormal.z);
      // Dividing by a length near 0 would give a useless normal, so the output keeps the one it
      // already had.
      if (fLength > kShortNormal) {
        *pvNormal = S_VECTOR4{vNormal.x / fLength, vNormal.y / fLength, vNormal.z / fLength, 0.0f};
      }
    }
  }
  return bHit;
}

// True when the move was stopped or pressed down; pbStopped tells the two apart. For a free move
// pvStop is vEnd and pvNormal is not written, so the caller has to preset it.
bool CActorGroundQuery::TestActorMoveSegment(CActData* pActor, const S_VECTOR4& vStart, const S_VECTOR4& vEnd,
                                             float fRadius, S_VECTOR4* pvStop, S_VECTOR4* pvNormal,
                                             uint8_t* pbyMoveKind, bool* pbStopped) {
  *pvStop = vEnd;
  *pbyMoveKind = kMoveKindStart;
  if (pbStopped != nullptr) *pbStopped = false;
  if (g_pLandscape == nullptr) return false;
  // A negative radius asks for the actor's own, which is how StageCollPushOut calls this. Without
  // an actor it becomes 0.
  if (fRadius < 0.0f) fRadius = pActor != nullptr ? pActor->GetBodyParamA() : 0.0f;
  const uint32_t dwPlayer = pActor != nullptr ? pActor->IsPlayerControlled() : 0;
  const bool bWithSlope =
      pActor == nullptr || !TestMotionRowFlags(pActor, pActor->m_nMotion, kRowNoSlopeWalls, 0);

  // What a stage object or a wall makes of the move kind.
  auto objectKind = [&](const S_COLL_PIECE* pObject) {
    const S_OPL_TYPE* pType = pObject != nullptr ? m_Source.pfnGetObjectType(pObject) : nullptr;
    if (pType == nullptr) return kMoveKindStart;
    // Surface bits 3 give kind 3, because the start value 4 lies wholly within the replaced bits.
    return static_cast<uint8_t>((kMoveKindStart & ~7u) | (static_cast<uint32_t>(pType->surfaceBits) & 7u));
  };
  // Evaluates to 0.
  constexpr uint8_t kWallKind = kMoveKindStart & ~7u;
  // A stop inside the other obstacle as well: back at the start, at the end's height.
  const S_VECTOR4 vBack{vStart.x, vEnd.y, vStart.z, vStart.w};

  bool bStopped = false;
  S_VECTOR4 vPoint{}, vNormal{}, vPoint2{}, vNormal2{};
  S_COLL_PIECE* pObject = nullptr;
  // The object is tested first over the whole move. The wall is then tested only as far as the
  // object let the actor come, so a hit there means the stop itself is not reachable.
  if (m_Source.pfnTestObjectLine(vStart, vEnd, fRadius, dwPlayer, &vPoint, &vNormal, &pObject)) {
    bStopped = true;
    *pvStop = vPoint;
    *pvNormal = vNormal;
    *pbyMoveKind = objectKind(pObject);
    // The second obstacle also supplies the normal and the kind, since it is the one the actor
    // would end up in.
    if (m_Source.pfnTestWall(vStart, vPoint, fRadius, bWithSlope, &vPoint2, &vNormal2)) {
      *pvStop = vBack;
      *pvNormal = vNormal2;
      *pbyMoveKind = kWallKind;
    }
  } else if (m_Source.pfnTestWall(vStart, vEnd, fRadius, bWithSlope, &vPoint, &vNormal)) {
    bStopped = true;
    *pvStop = vPoint;
    *pvNormal = vNormal;
    *pbyMoveKind = kWallKind;
    S_COLL_PIECE* pSecond = nullptr;
    // The same check the other way round, with the wall found first and an object in front of its
    // stop.
    if (m_Source.pfnTestObjectLine(vStart, vPoint, fRadius, dwPlayer, &vPoint2, &vNormal2, &pSecond)) {
      *pvStop = vBack;
      *pvNormal = vNormal2;
      *pbyMoveKind = objectKind(pSecond);
    }
  }

  bool bPressed = false;
  float fFloor = 0.0f;
  // Uses the final stop, so it has to follow both obstacle tests. A floor at or below the stop is
  // no ceiling and is ignored.
  if (pActor != nullptr && m_Source.pfnTestCellFlag(kFlagFloorAbove, *pvStop) &&
      m_Source.pfnGetOverheadFloor(*pvStop, &fFloor) && fFloor > pvStop->y) {
    // Height of the body's top above the stop. With a centre at 0.9 and a body parameter of 1.0
    // this is 1.4: a stop at 2.0 under a floor at 3.0 reaches 3.4, so it is lowered to 1.6.
    const float fAboveStop = MotionCentreHeight(pActor) + 0.5f * pActor->GetBodyParamD();
    if (pvStop->y + fAboveStop > fFloor) {
      pvStop->y = fFloor - fAboveStop;
      *pbyMoveKind |= kMoveKindPressed;
      // After a stop the obstacle's normal is kept, as it is the one that explains the sideways
      // halt.
      if (!bStopped) *pvNormal = kDown;
      bPressed = true;
    }
  }
  if (pbStopped != nullptr) *pbStopped = bStopped;
  return bStopped || bPressed;
}

bool CActorGroundQuery::CanDamageStageObject(const S_COLL_PIECE* pObject, CActData* pAttacker,
                                             uint32_t dwHostileMask) const {
  const S_OPL_TYPE* pType = pObject != nullptr ? m_Source.pfnGetObjectType(pObject) : nullptr;
  if (pType == nullptr) return false;
  // Responses 1 and 2 accept any attacker, 3 depends on the object's side and 4 on the attacker's
  // control. Other values refuse.
  switch (pType->hitResponse) {
    case 1:
    case 2:
      return true;
    case 3: {
      if (pObject->pGroup == nullptr) return false;
      const uint32_t dwSide = pObject->pGroup->dwSide;
      // Side 2 needs bit 0x4 in the mask. The range test comes first because shifting a 32-bit
      // value by 32 or more is undefined.
      return dwSide < 32 && (dwHostileMask & (1u << dwSide)) != 0;
    }
    case 4:
      // Without an attacker the answer is no.
      return pAttacker != nullptr && pAttacker->IsPlayerControlled() != 0;
    default:
      return false;
  }
}

// Runs the move test from the previous to the present position with the actor's own radius. When
// the way is free it returns false and leaves pOut untouched.
bool CActorGroundQuery::StageCollPushOut(CActData* pActor, const float (&vPrev)[4], const float (&vPos)[4],
                                         S_STAGE_PUSH_OUT* pOut) {
  const S_VECTOR4 vStart{vPrev[0], vPrev[1], vPrev[2], vPrev[3]};
  const S_VECTOR4 vEnd{vPos[0], vPos[1], vPos[2], vPos[3]};
  S_VECTOR4 vStop{}, vNormal = kUp;
  uint8_t byKind = kMoveKindStart;
  bool bStopped = false;
  if (!TestActorMoveSegment(pActor, vStart, vEnd, -1.0f, &vStop, &vNormal, &byKind, &bStopped)) return false;
  PutVector(vStop, pOut->vCorrected);
  PutVector(vNormal, pOut->vNormal);
  pOut->bCollKind = byKind;
  // Weight 0 marks a stop by an object or wall, 1 a move that was only pressed down by a floor
  // overhead.
  pOut->fWeight = bStopped ? 0.0f : 1.0f;
  return true;
}

void CActorGroundQuery::ReactToWall(CActData* pActor, const S_STAGE_PUSH_OUT& collision) {
  if (pActor == nullptr) return;
  // The strategy is built only to borrow its wall bounce; no normal decision is run.
  CUpdateActionNormal normal(pActor);
  normal.TryWallBounce({collision.vNormal[0], collision.vNormal[1], collision.vNormal[2], 0.0f});
}

void CActorGroundQuery::ReactToPlatform(CActData* pActor, float fPlatformHeight) {
  if (pActor == nullptr) return;
  // The actor stands on the raised platform: no further fall through it.
  pActor->m_vAnchorPos[1] = fPlatformHeight;
  // Only a negative value is cleared, so an actor on its way up keeps its rise.
  if (pActor->m_afActionValue[1] < 0.0f) pActor->m_afActionValue[1] = 0.0f;
}

CActorGroundQuery* GetActorGroundQuery() {
  // Built on the first call and shared by all callers afterwards.
  static CActorGroundQuery s_Query;
  return &s_Query;
}

bool IntersectSegmentWithGround(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                S_VECTOR4* pvNormal) {
  return GetActorGroundQuery()->IntersectSegmentWithGround(vStart, vEnd, pvPoint, pvNormal);
}

// Gives no separate stop flag: a caller that must tell a stop from a press has to use the member
// function or look for kMoveKindPressed in the move kind.
bool TestActorMoveSegment(CActData* pActor, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius,
                          S_VECTOR4* pvStop, S_VECTOR4* pvNormal, uint8_t* pbyMoveKind) {
  return GetActorGroundQuery()->TestActorMoveSegment(pActor, vStart, vEnd, fRadius, pvStop, pvNormal, pbyMoveKind);
}

bool CanDamageStageObject(const S_COLL_PIECE* pObject, CActData* pAttacker, uint32_t dwHostileMask) {
  return GetActorGroundQuery()->CanDamageStageObject(pObject, pAttacker, dwHostileMask);
}
