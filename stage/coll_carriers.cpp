/*
 * Tests moving bodies and line segments against collision pieces that themselves move: ships, a
 * vessel, launched boats and carts. The three carrier passes share one gate, EnterCarrierPass, and
 * then walk ships, vessel and boats in that order, ending at the first carrier that gives a hit.
 * For a body, the sweep is pushed by the carrier's velocity before the test and put back after a
 * miss; after a hit it stays as the test left it, and the body and cart passes also return the
 * piece and its velocity. Segments are tested without a push. Carts have their own gate, the area
 * in which the sweep ends.
 */
#include "stage/coll_carriers.h"

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_segment.h"
#include "stage/collision/coll_sweep.h"
#include "stage/stage_coll_world.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"

namespace {
constexpr uint32_t kFlagWater = 3;
constexpr uint32_t kShipsPerStage = 4;
constexpr uint32_t kRampPairObjects = 8;

// Counts the passes that got through the gate, not the calls made.
uint64_t g_qwCarrierPasses = 0;

// The carriers a pass walks: the started ships (with the vessel as the fifth) when the
// gimmick manager sails ships, and the registered boats.
struct SCarriers {
  CStageGimmickManager* pGimmicks;
  CStageShipManager* pShips;
  CStageBoatManager* pBoats;
  bool bShips;  // the gimmick manager has ships and the ship array exists

  // Also serves the vessel, at index kVesselPart; the check against the array's count gives null
  // when the array does not reach that far.
  CShip* Ship(uint32_t i) const {
    return pShips != nullptr && pShips->m_pShips != nullptr && i < pShips->m_nShipCount ? &pShips->m_pShips[i]
                                                                                        : nullptr;
  }
  // The index is checked against kShipsPerStage and not against the record count, so the array
  // must hold that many records whenever the count is not 0.
  const S_GIMMICK_SHIP* ShipRecord(uint32_t i) const {
    return pGimmicks != nullptr && pGimmicks->m_nShipCount != 0 && pGimmicks->m_pShips != nullptr && i < kShipsPerStage
               ? &pGimmicks->m_pShips[i]
               : nullptr;
  }
  const S_GIMMICK_VESSEL* VesselRecord() const {
    return pGimmicks != nullptr && pGimmicks->m_nVesselCount != 0 ? pGimmicks->m_pVessel : nullptr;
  }
};

// The carriers when the pass may run for a probe starting at vStart: the stage has
// water, ships or boats exist, and the start lies in a water cell.
bool EnterCarrierPass(const S_VECTOR4& vStart, SCarriers* pOut) {
  const CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_byWater == 0) return false;
  CStageShipManager* pShips = CStageShipManager::Get();
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  const bool bShipArray = pShips != nullptr && pShips->m_pShips != nullptr;
  const bool bBoatArray = pBoats != nullptr && pBoats->m_pBoats != nullptr;
  if (!bShipArray && !bBoatArray) return false;
  // Only the start is looked at: a probe that begins in a cell without the flag and ends in one
  // with it meets no carrier.
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(kFlagWater, vStart)) return false;
  ++g_qwCarrierPasses;
  // May be null. Then bShips is false and the ships are skipped, but the vessel's hull and the
  // boats are still tested.
  pOut->pGimmicks = CStageGimmickManager::Get();
  pOut->pShips = pShips;
  pOut->pBoats = pBoats;
  pOut->bShips = bShipArray && pOut->pGimmicks != nullptr && pOut->pGimmicks->m_nShipCount != 0;
  return true;
}

// Height is ignored, so a body far above the hull still counts as being over it. The edges are
// included, unlike in StrictlyInside: for a box from 0 to 10, x = 10 passes here and fails there.
bool InsideXZ(const S_COLL_PIECE* p, const S_VECTOR4& v) {
  return p->vWorldMin.x <= v.x && v.x <= p->vWorldMax.x && p->vWorldMin.z <= v.z && v.z <= p->vWorldMax.z;
}

bool StrictlyInside(const S_COLL_PIECE* p, const S_VECTOR4& v) {
  return p->vWorldMin.x < v.x && v.x < p->vWorldMax.x && p->vWorldMin.y < v.y && v.y < p->vWorldMax.y &&
         p->vWorldMin.z < v.z && v.z < p->vWorldMax.z;
}

// A piece without a type reads as 0, the same as one without line collision.
uint32_t LineCollision(const S_COLL_PIECE* p) {
  const S_COLL_TYPE* t = StageCollGetType(p);
  return t != nullptr ? t->lineCollision : 0;
}

// The attached objects a record holds: its count, never past its room (the count is
// written by the gimmick code and by a resumed save).
template <class TRecord>
uint32_t AttachedCount(const TRecord& r) {
  return r.m_nAttachedCount < TRecord::kAttachedCapacity ? r.m_nAttachedCount : TRecord::kAttachedCapacity;
}

// Calls fn for each entry that is not null, even after one returned true. A caller that wants only
// the first hit has to remember it inside fn.
template <class Fn>
bool ForEachAttached(const S_GIMMICK_SHIP& ship, Fn&& fn) {
  bool bAny = false;
  const uint32_t n = AttachedCount(ship);
  for (uint32_t k = 0; k < n; ++k) {
    if (ship.m_apAttached[k] != nullptr && fn(ship.m_apAttached[k])) bAny = true;
  }
  return bAny;
}

// --- position -----------------------------------------------------------------

bool TouchesPiece(S_COLL_SWEEP* s, S_COLL_PIECE* p) {
  if (p == nullptr) return false;
  const S_COLL_TYPE* t = StageCollGetType(p);
  // Only pieces whose body collision is the mesh can touch; one with box collision (1) is passed
  // over here, though CollCartPass does test such carts.
  return t != nullptr && t->bodyCollision == 2 && t->meshBodyOff == 0 && SweepTouchesPieceMesh(s, p);
}

bool TouchesAny(S_COLL_SWEEP* s, S_COLL_PIECE* const* apPieces, uint32_t dwCount) {
  for (uint32_t k = 0; k < dwCount; ++k) {
    if (TouchesPiece(s, apPieces[k])) return true;
  }
  return false;
}

// --- body ---------------------------------------------------------------------

bool MeshHit(S_COLL_SWEEP* s, S_COLL_PIECE* p) { return p != nullptr && SweepVsPieceMesh(s, p); }

// The sweep set again from where the last hit left it, pushed by the carrier.
void ReSetSweep(S_COLL_SWEEP* s, S_COLL_SWEEP_STATE* pBuffer, const S_VECTOR4& vVelocity) {
  // The copy must come before the push: pBuffer then holds the first hit's result, which the
  // caller loads again when the second test finds nothing.
  CopyCollSweepState(pBuffer, s);
  SetSweepEnd(s);
  PushCollSweep(s, vVelocity);
}

// The eight ramp-pair objects that collide; the first hit, or null.
S_COLL_PIECE* FirstRampPairHit(S_COLL_SWEEP* s, const S_GIMMICK_SHIP& ship) {
  for (uint32_t k = 0; k < kRampPairObjects; ++k) {
    // Spreads 0 to 7 over four pairs of two: k = 5 is pair 2, object 1.
    S_COLL_PIECE* p = ship.m_apRampPairs[k / 2][k % 2];
    if (p != nullptr && IsGroundPieceKind(p) && SweepVsPieceMesh(s, p)) return p;
  }
  return nullptr;
}

// Ship i's objects for a body whose start stands over its hull.
bool BodyVsShipObjects(S_COLL_SWEEP* s, const S_GIMMICK_SHIP& ship, uint32_t i, const S_VECTOR4& vVelocity,
                       S_COLL_PIECE** ppPiece) {
  S_COLL_SWEEP_STATE buffer;
  S_COLL_PIECE* pAttachedHit = nullptr;
  // All attached objects are tested in turn against the same sweep, and the last one hit is
  // reported: hits on entries 1 and 4 give entry 4.
  ForEachAttached(ship, [&](S_COLL_PIECE* p) {
    if (!SweepVsPieceMesh(s, p)) return false;
    pAttachedHit = p;
    return true;
  });
  if (pAttachedHit != nullptr) {
    *ppPiece = pAttachedHit;
    ReSetSweep(s, &buffer, vVelocity);
    // A second test from the place of the first hit. A ramp hit replaces the reported piece and
    // keeps the new sweep.
    if (S_COLL_PIECE* pRamp = FirstRampPairHit(s, ship)) {
      *ppPiece = pRamp;
    } else {
      // No ramp was in the way, so the push is undone and the attached object's hit stands.
      LoadCollSweepState(&buffer, s);
    }
    return true;
  }
  S_COLL_PIECE* pHit = nullptr;
  // The trigger is tested from ship 1 on, never for ship 0. The order trigger, deck, ramps decides
  // which piece is reported, because the first hit ends the chain.
  if (i >= 1 && MeshHit(s, ship.m_pTrigger)) {
    pHit = ship.m_pTrigger;
  } else if (MeshHit(s, ship.m_pDeck)) {
    pHit = ship.m_pDeck;
  } else {
    pHit = FirstRampPairHit(s, ship);
  }
  // The sweep is still pushed at this point; CollCarrierPassBody loads its own copy after a false.
  if (pHit == nullptr) return false;
  *ppPiece = pHit;
  ReSetSweep(s, &buffer, vVelocity);
  S_COLL_PIECE* pSecond = nullptr;
  ForEachAttached(ship, [&](S_COLL_PIECE* p) {
    // Once one object is hit the rest are skipped, so here the first hit wins, unlike in the round
    // at the top.
    if (pSecond != nullptr || !SweepVsPieceMesh(s, p)) return false;
    pSecond = p;
    return true;
  });
  if (pSecond != nullptr) {
    *ppPiece = pSecond;
  } else {
    LoadCollSweepState(&buffer, s);
  }
  return true;
}

// --- segments -----------------------------------------------------------------

// A result counts when it is not 0 and below the far distance.
bool Counts(float fDistance) { return fDistance != 0.0f && fDistance < kCollWorldFarDistance; }

// A carrier's hull or the vessel: from strictly inside only its mesh (line collision 2);
// from outside its box and, for line collision 2, its mesh as well. bSkipNoLine: a hull
// without line collision is not tested from outside.
float SegmentVsHull(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, bool bSkipNoLine,
                    S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  const uint32_t dwLine = LineCollision(p);
  // A start inside the box makes the box test useless, so the mesh alone decides, and a hull
  // without one answers 0, which Take treats as no hit.
  if (StrictlyInside(p, vFrom)) return dwLine == 2 ? SegmentVsPieceMesh(p, vFrom, vTo, pvPoint, pvNormal) : 0.0f;
  if (bSkipNoLine && dwLine == 0) return 0.0f;
  const float fBox = SegmentVsPieceBox(vFrom, vTo, p, pvPoint, pvNormal);
  // The box is a cheap gate for the mesh. When the box is crossed, the mesh's answer replaces the
  // box's, so a line through an empty corner of the box is no hit.
  if (dwLine != 2 || !Counts(fBox)) return fBox;
  return SegmentVsPieceMesh(p, vFrom, vTo, pvPoint, pvNormal);
}

// Any other piece, the outside way.
float SegmentVsObject(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, S_VECTOR4* pvPoint,
                      S_VECTOR4* pvNormal) {
  const float fBox = SegmentVsPieceBox(vFrom, vTo, p, pvPoint, pvNormal);
  if (LineCollision(p) != 2 || !Counts(fBox)) return fBox;
  return SegmentVsPieceMesh(p, vFrom, vTo, pvPoint, pvNormal);
}

// The segment pass's state: the probe, its form and its answer.
struct SSegmentPass {
  const S_VECTOR4& vFrom;
  const S_VECTOR4& vTo;
  bool bCamera;
  S_COLL_SEGMENT_HIT* pHit;

  // A hit on a piece: written (and counted) unless the camera's note refuses it.
  bool Take(S_COLL_PIECE* p, float fDistance, const S_VECTOR4& vPoint, const S_VECTOR4& vNormal) {
    if (!Counts(fDistance)) return false;
    // A refused piece still returns true and so ends the whole pass, but the answer stays empty:
    // count 0 and the far distance. The camera's caller has to look at the count and not only at
    // the result.
    if (bCamera && !StageCollNoteCameraObstacle(p)) return true;
    pHit->vPoint = vPoint;
    pHit->vNormal = vNormal;
    pHit->fDistance = fDistance;
    ++pHit->dwCount;
    return true;
  }
  bool Hull(S_COLL_PIECE* p, bool bSkipNoLine) {
    if (p == nullptr) return false;
    S_VECTOR4 vPoint{}, vNormal{};
    const float d = SegmentVsHull(vFrom, vTo, p, bSkipNoLine, &vPoint, &vNormal);
    return Take(p, d, vPoint, vNormal);
  }
  bool Object(S_COLL_PIECE* p) {
    if (p == nullptr) return false;
    S_VECTOR4 vPoint{}, vNormal{};
    const float d = SegmentVsObject(vFrom, vTo, p, &vPoint, &vNormal);
    return Take(p, d, vPoint, vNormal);
  }
};
}  // namespace

uint64_t StageCollCarrierPassCount() { return g_qwCarrierPasses; }

// Tells only whether the body touches a carrier, not which one. On true the sweep is left pushed,
// because the restore is skipped; on false each push has been undone.
bool CollCarrierPassPosition(S_COLL_SWEEP* s) {
  SCarriers c;
  if (!EnterCarrierPass(s->vStart, &c)) return false;
  if (c.bShips) {
    for (uint32_t i = 0; i < kShipsPerStage; ++i) {
      CShip* pShip = c.Ship(i);
      if (pShip == nullptr || pShip->m_pObject == nullptr) continue;
      SaveCollSweep(s);
      PushCollSweep(s, pShip->m_vVelocity);
      if (TouchesPiece(s, pShip->m_pObject)) return true;
      const S_GIMMICK_SHIP* pRecord = c.ShipRecord(i);
      // The objects on a ship are worth testing only when the body starts over its hull; they are
      // tested under the ship's own push.
      if (pRecord != nullptr && InsideXZ(pShip->m_pObject, s->vStart)) {
        const uint32_t n = AttachedCount(*pRecord);
        if (TouchesAny(s, pRecord->m_apAttached, n)) return true;
        if (i >= 1 && TouchesPiece(s, pRecord->m_pTrigger)) return true;
      }
      RestoreCollSweep(s);
    }
  }
  // Looked up outside the ship block, since the vessel does not depend on bShips.
  CShip* pVessel = c.Ship(CShip::kVesselPart);
  if (pVessel != nullptr && pVessel->m_pObject != nullptr) {
    SaveCollSweep(s);
    PushCollSweep(s, pVessel->m_vVelocity);
    if (TouchesPiece(s, pVessel->m_pObject)) return true;
    const S_GIMMICK_VESSEL* pRecord = c.VesselRecord();
    if (pRecord != nullptr && InsideXZ(pVessel->m_pObject, s->vStart)) {
      const uint32_t n = AttachedCount(*pRecord);
      if (TouchesAny(s, pRecord->m_apAttached, n)) return true;
    }
    RestoreCollSweep(s);
  }
  if (c.pBoats != nullptr && c.pBoats->m_pBoats != nullptr) {
    for (uint32_t b = 0; b < c.pBoats->m_nBoatCount; ++b) {
      const CBoat& boat = c.pBoats->m_pBoats[b];
      // Boats in any other mode do not take part in the passes.
      if (boat.m_nMode != CBoat::kModeLaunched || boat.m_pObject == nullptr) continue;
      SaveCollSweep(s);
      PushCollSweep(s, boat.m_vVelocity);
      if (TouchesPiece(s, boat.m_pObject)) return true;
      RestoreCollSweep(s);
    }
  }
  return false;
}

bool CollCarrierPassBody(S_COLL_SWEEP* s, S_COLL_PIECE** ppPiece, S_VECTOR4* pvVelocity) {
  SCarriers c;
  if (!EnterCarrierPass(s->vStart, &c)) return false;
  S_COLL_SWEEP_STATE buffer;
  // Set when the body starts over a ship's hull but hits neither the hull nor anything on it. The
  // other ships and the vessel are then skipped and the search goes on with the boats.
  bool bToBoats = false;
  if (c.bShips) {
    for (uint32_t i = 0; i < kShipsPerStage && !bToBoats; ++i) {
      CShip* pShip = c.Ship(i);
      if (pShip == nullptr || pShip->m_pObject == nullptr) continue;
      // A local copy is used here and not SaveCollSweep, and BodyVsShipObjects keeps a second one,
      // so the two levels do not overwrite each other.
      CopyCollSweepState(&buffer, s);
      PushCollSweep(s, pShip->m_vVelocity);
      bool bHit = false;
      if (SweepVsPieceMesh(s, pShip->m_pObject)) {
        *ppPiece = pShip->m_pObject;
        bHit = true;
      } else if (const S_GIMMICK_SHIP* pRecord = c.ShipRecord(i);
                 pRecord != nullptr && InsideXZ(pShip->m_pObject, s->vStart)) {
        bHit = BodyVsShipObjects(s, *pRecord, i, pShip->m_vVelocity, ppPiece);
        bToBoats = !bHit;
      }
      if (bHit) {
        *pvVelocity = pShip->m_vVelocity;
        return true;
      }
      // Also runs when bToBoats was just set, so the boats start from the sweep as the caller gave
      // it.
      LoadCollSweepState(&buffer, s);
    }
  }
  CShip* pVessel = bToBoats ? nullptr : c.Ship(CShip::kVesselPart);
  if (pVessel != nullptr && pVessel->m_pObject != nullptr) {
    CopyCollSweepState(&buffer, s);
    PushCollSweep(s, pVessel->m_vVelocity);
    S_COLL_PIECE* pHit = nullptr;
    // The vessel's hull must be of a ground kind to be hit, a condition the ship hulls above do
    // not have. If it is not, the objects on it are still tested.
    if (IsGroundPieceKind(pVessel->m_pObject) && SweepVsPieceMesh(s, pVessel->m_pObject)) {
      pHit = pVessel->m_pObject;
    } else if (const S_GIMMICK_VESSEL* pRecord = c.VesselRecord();
               pRecord != nullptr && InsideXZ(pVessel->m_pObject, s->vStart)) {
      if (MeshHit(s, pRecord->m_pPart)) {
        pHit = pRecord->m_pPart;
      } else {
        const uint32_t n = AttachedCount(*pRecord);
        // Stops at the first attached object hit, whereas BodyVsShipObjects goes through all of
        // them in its first round.
        for (uint32_t k = 0; k < n && pHit == nullptr; ++k) {
          if (MeshHit(s, pRecord->m_apAttached[k])) pHit = pRecord->m_apAttached[k];
        }
      }
    }
    if (pHit != nullptr) {
      *ppPiece = pHit;
      *pvVelocity = pVessel->m_vVelocity;
      return true;
    }
    LoadCollSweepState(&buffer, s);
  }
  if (c.pBoats != nullptr && c.pBoats->m_pBoats != nullptr) {
    for (uint32_t b = 0; b < c.pBoats->m_nBoatCount; ++b) {
      const CBoat& boat = c.pBoats->m_pBoats[b];
      if (boat.m_nMode != CBoat::kModeLaunched || boat.m_pObject == nullptr) continue;
      CopyCollSweepState(&buffer, s);
      PushCollSweep(s, boat.m_vVelocity);
      if (SweepVsPieceMesh(s, boat.m_pObject)) {
        *ppPiece = boat.m_pObject;
        *pvVelocity = boat.m_vVelocity;
        return true;
      }
      LoadCollSweepState(&buffer, s);
    }
  }
  return false;
}

bool CollCarrierPassSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, bool bCamera, S_COLL_SEGMENT_HIT* pHit) {
  // The answer is cleared before the gate, so after a false the caller reads no hits at the far
  // distance and not an old result.
  pHit->vPoint = S_VECTOR4{};
  pHit->vNormal = S_VECTOR4{};
  pHit->fDistance = kCollWorldFarDistance;
  pHit->dwCount = 0;
  SCarriers c;
  if (!EnterCarrierPass(vFrom, &c)) return false;
  SSegmentPass pass{vFrom, vTo, bCamera, pHit};
  if (c.bShips) {
    for (uint32_t i = 0; i < kShipsPerStage; ++i) {
      CShip* pShip = c.Ship(i);
      if (pShip == nullptr || pShip->m_pObject == nullptr) continue;
      // With true, a ship hull without line collision is ignored for a line that starts outside
      // it.
      if (pass.Hull(pShip->m_pObject, true)) return true;
      const S_GIMMICK_SHIP* pRecord = c.ShipRecord(i);
      if (pRecord == nullptr || !InsideXZ(pShip->m_pObject, vFrom)) continue;
      if (i >= 1 && pass.Object(pRecord->m_pTrigger)) return true;
      if (pass.Object(pRecord->m_pDeck)) return true;
      // Ramps stop only the camera's line; those with line collision 0 are left out here because
      // Object would test their box.
      if (bCamera) {
        for (uint32_t k = 0; k < kRampPairObjects; ++k) {
          S_COLL_PIECE* p = pRecord->m_apRampPairs[k / 2][k % 2];
          if (p != nullptr && IsGroundPieceKind(p) && LineCollision(p) != 0 && pass.Object(p)) return true;
        }
      }
      // The first ship whose hull lies under or over the start settles the answer: no other ship,
      // nor the vessel or a boat, is tried after it.
      return false;
    }
  }
  CShip* pVessel = c.Ship(CShip::kVesselPart);
  if (pVessel != nullptr && pVessel->m_pObject != nullptr) {
    // With false, a vessel without line collision still stops a line by its box, unlike a ship.
    if (IsGroundPieceKind(pVessel->m_pObject) && pass.Hull(pVessel->m_pObject, false)) return true;
    if (InsideXZ(pVessel->m_pObject, vFrom)) {
      const S_GIMMICK_VESSEL* pRecord = c.VesselRecord();
      // As with a ship, a start within the vessel's bounds ends the pass here, whatever the boats
      // would answer.
      return pRecord != nullptr && pass.Object(pRecord->m_pPart);
    }
  }
  if (c.pBoats != nullptr && c.pBoats->m_pBoats != nullptr) {
    for (uint32_t b = 0; b < c.pBoats->m_nBoatCount; ++b) {
      const CBoat& boat = c.pBoats->m_pBoats[b];
      // Object returns false for a null piece, so a boat without an object needs no check of its
      // own.
      if (boat.m_nMode == CBoat::kModeLaunched && pass.Object(boat.m_pObject)) return true;
    }
  }
  return false;
}

bool CollCartPass(S_COLL_SWEEP* s, S_COLL_PIECE** ppPiece, S_VECTOR4* pvVelocity) {
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks == nullptr) return false;
  // The numbers of carts in the two groups, in the same order as kAreas and m_apCarts.
  const uint32_t adwCount[2] = {pGimmicks->GetValue(10), pGimmicks->GetValue(11)};
  if (adwCount[0] == 0 && adwCount[1] == 0) return false;
  // Where each cart group runs: the end must lie there for the group to be tested.
  struct SArea {
    float fMinX, fMaxX, fMinZ, fMaxZ;
  };
  // The two areas do not overlap, so at most one group is tested per call. An end at x 30000, z
  // 15000 selects group 0; one at x 40000 selects neither.
  static constexpr SArea kAreas[2] = {{26000.0f, 34000.0f, 12000.0f, 22000.0f},
                                      {55000.0f, 64000.0f, 30000.0f, 39000.0f}};
  for (uint32_t g = 0; g < 2; ++g) {
    const SArea& a = kAreas[g];
    // Refers to the sweep itself, and the area is checked before any push, so the body's own end
    // decides and not the end moved by a cart.
    const S_VECTOR4& e = s->vEnd;
    if (adwCount[g] == 0 || pGimmicks->m_apCarts[g] == nullptr || !(a.fMinX <= e.x && e.x <= a.fMaxX) ||
        !(a.fMinZ <= e.z && e.z <= a.fMaxZ)) {
      continue;
    }
    for (uint32_t k = 0; k < adwCount[g]; ++k) {
      const S_GIMMICK_CART& cart = pGimmicks->m_apCarts[g][k];
      S_COLL_PIECE* p = cart.m_pBody;
      if (p == nullptr || p->dwKind == 3) continue;
      const S_COLL_TYPE* t = StageCollGetType(p);
      SaveCollSweep(s);
      PushCollSweep(s, cart.m_vVelocity);
      bool bHit = false;
      // The cart's type picks the test: its mesh for 2, its box for 1. With any other setting, or
      // with the mesh switched off, the cart cannot be hit.
      if (t != nullptr && t->bodyCollision == 2 && t->meshBodyOff == 0) {
        bHit = SweepVsPieceMesh(s, p);
      } else if (t != nullptr && t->bodyCollision == 1) {
        bHit = SweepVsPieceBox(s, p);
      }
      if (bHit) {
        *ppPiece = p;
        *pvVelocity = cart.m_vVelocity;
        return true;
      }
      // Undoes this cart's push, so the velocities of several carts do not add up.
      RestoreCollSweep(s);
    }
  }
  return false;
}

bool CollGimmickAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_COLL_PIECE** ppPiece) {
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  // Without a gimmick manager nothing is hit and ppPiece is not written.
  return pGimmicks != nullptr && pGimmicks->TestAttackLine(vFrom, vTo, ppPiece);
}
