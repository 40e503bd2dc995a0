// The questions the actors ask of the stage and the ground, answered in one place:
// the highest ground under a position, where a segment first meets the stage or the
// ground, whether a moving actor is stopped by a stage object, a wall or a floor
// overhead, and whether an attacker may break a stage object. CActorGroundQuery is
// also the provider the actor frame registers for its ground probe and push-out.
//
// While the near ground does not exist (menu scenes) the ground and segment queries
// report nothing: ground kind 0x3f at height 0, no hit unless a segment reaches
// height 0, nothing stopped. Main thread only.
#pragma once

#include <cstdint>

#include "actor/services/act_ground_query.h"
#include "engine/system/math_helpers.h"

class CActData;
struct S_COLL_PIECE;
struct S_OPL_TYPE;

// The stage's answers the queries are built on, as one record of entry points. The
// running stage's record reads the cell maps, the collision hash, the placement data,
// the boats, the gimmick ships and the near ground's no-entry walls; each entry answers
// "nothing there" while its part of the stage is absent.
struct S_ACTOR_STAGE_SOURCE {
  // Flag bit n of the cell-flag map at the position.
  bool (*pfnTestCellFlag)(uint32_t dwBit, const S_VECTOR4& vPosition);
  // The slope map's steep test at the position (the ground material 1).
  bool (*pfnIsSteepCell)(const S_VECTOR4& vPosition);
  // The stage collision ground under the position, with the piece that carries it.
  bool (*pfnFindCollGround)(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal,
                            S_COLL_PIECE** ppPiece);
  // The collision floor overhead at the position.
  bool (*pfnGetOverheadFloor)(const S_VECTOR4& vPosition, float* pfHeight);
  // The nearest stage collision hit along the segment.
  bool (*pfnTestCollSegment)(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);
  // The first stage object that blocks a body of the radius moving along the segment
  // (dwPlayer: the body is player-controlled): the resolved point, normal and object.
  bool (*pfnTestObjectLine)(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, uint32_t dwPlayer,
                            S_VECTOR4* pvPoint, S_VECTOR4* pvNormal, S_COLL_PIECE** ppObject);
  // The first no-entry wall that stops a body of the radius moving along the segment
  // (bWithSlope: the slope map's walls join): the corrected end and the wall's normal.
  bool (*pfnTestWall)(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, bool bWithSlope,
                      S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);
  // The deck of a launched boat under the position, with the boat's index.
  bool (*pfnFindBoatDeck)(const S_VECTOR4& vPosition, uint32_t* pdwBoat, float* pfHeight);
  // The floor of a gimmick ship or the large vessel under the position, with its index.
  bool (*pfnGetGimmickFloor)(const S_VECTOR4& vPosition, float* pfHeight, uint32_t* pdwGimmick);
  // A stage object's placement type; null without the placement table or for a type
  // above its bound.
  const S_OPL_TYPE* (*pfnGetObjectType)(const S_COLL_PIECE* pObject);
};

// The record of the running stage.
const S_ACTOR_STAGE_SOURCE& GetRunningStageSource();

// Bit 7 of the move kind: a floor overhead pressed the point down.
inline constexpr uint8_t kMoveKindPressed = 0x80;

class CActorGroundQuery : public IActGroundQuery {
 public:
  // Over the running stage.
  CActorGroundQuery();
  // Over another record (tests).
  explicit CActorGroundQuery(const S_ACTOR_STAGE_SOURCE& source) : m_Source(source) {}

  // The highest ground under the position: the higher of stage collision and the near
  // ground, unless a boat deck or, failing that, a gimmick floor lies higher. Writes
  // the height, the normal, the kind byte (0x40 | boat for a deck, the gimmick index
  // for a gimmick floor, low bits 0x3f otherwise, the top two bits kept) and the
  // material byte (left as it is when no ground is found).
  void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) override;

  // The first point where the segment meets stage collision or the near ground, with the
  // unit normal there. A segment with an end at or below height 0 hits at its start,
  // lowered to 0.
  bool IntersectSegmentWithGround(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                  S_VECTOR4* pvNormal);

  // Whether the actor moving from start to end with the radius (negative: its body
  // radius) is stopped by a stage object or a no-entry wall, or pressed down by a
  // collision floor overhead. Writes the stop point (the end when nothing stopped it),
  // the normal of what stopped it and the move kind byte (starts at 4). *pbStopped
  // (optional) tells a stop by an object or wall apart from a press alone.
  bool TestActorMoveSegment(CActData* pActor, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius,
                            S_VECTOR4* pvStop, S_VECTOR4* pvNormal, uint8_t* pbyMoveKind, bool* pbStopped = nullptr);

  // Whether the attacker (may be null) may break the stage object, by the damage rule of
  // its placement type: 1 or 2 always, 3 when the hostile mask holds the object
  // owner's side, 4 for a player-controlled attacker, anything else never. False
  // without the placement table or for a type above its bound.
  bool CanDamageStageObject(const S_COLL_PIECE* pObject, CActData* pAttacker, uint32_t dwHostileMask) const;

  // The actor frame's push-out: the travel from the previous position to the position
  // as TestActorMoveSegment with the actor's body radius. Weight 1.0 unless an object or
  // a wall stopped the move (then 0.0).
  bool StageCollPushOut(CActData* pActor, const float (&vPrev)[4], const float (&vPos)[4],
                        S_STAGE_PUSH_OUT* pOut) override;
  // A knocked flight that met the wall bounces off it (the normal strategy's wall
  // bounce).
  void ReactToWall(CActData* pActor, const S_STAGE_PUSH_OUT& collision) override;
  // An actor over a raised platform stands on it: the anchor height becomes the
  // platform's and a fall stops.
  void ReactToPlatform(CActData* pActor, float fPlatformHeight) override;

 private:
  S_ACTOR_STAGE_SOURCE m_Source;
};

// The program's one provider, over the running stage.
CActorGroundQuery* GetActorGroundQuery();

// The queries of the program's provider.
bool IntersectSegmentWithGround(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                S_VECTOR4* pvNormal);
bool TestActorMoveSegment(CActData* pActor, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius,
                          S_VECTOR4* pvStop, S_VECTOR4* pvNormal, uint8_t* pbyMoveKind);
bool CanDamageStageObject(const S_COLL_PIECE* pObject, CActData* pAttacker, uint32_t dwHostileMask);
