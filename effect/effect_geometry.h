// The small geometric and colour operations the game's effect code shares: the area
// node under a point, which actors effects leave alone, the distance to the nearest
// player camera, the stage tint, the ground under an effect, and random points on a
// circle or in a sphere drawn from the game generator.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;
struct S_AREA_NODE;
struct S_COLL_PIECE;

namespace Effect {

// The area node at the centre of the 1000-unit area cell that holds the position;
// null without a battle state or outside the area graph.
const S_AREA_NODE* GetAreaCellCenter(const S_VECTOR4& vPosition);
// True when one of the three per-side bytes of the area node at the actor's position
// is below 3.
bool IsAreaNodeContested(const CActData* pActor);
// True for a player's actor (flag bits 0 or 1) and for a horse a player rides.
bool IsEffectExemptActor(const CActData* pActor);
// Distance from the position to the nearest player view's eye (as many views as the
// battle has players); the largest float without players or views.
float GetNearestViewDistance(const S_VECTOR4& vPosition);

// A colour packed in the device's layout (blue in the lowest byte, then green, red,
// alpha) as red, green, blue and alpha over 255: the order of an effect's colour
// parameters and of a model's fade colour.
S_VECTOR4 UnpackColor(uint32_t dwColor);
// The game flow's stage's tint, unpacked; white for a stage of 23 or more (or none),
// or without the hub's tables.
S_VECTOR4 GetStageTint();
// Each byte of a colour packed in the device's layout times the stage tint's matching
// component.
uint32_t ApplyStageTint(uint32_t dwColor);

// What the ground queries read of the stage; each entry answers "nothing there" while
// its part of the stage is absent.
struct S_EFFECT_GROUND_SOURCE {
  // The collision floor of a stage gimmick under the position.
  bool (*pfnGetGimmickFloor)(const S_VECTOR4& vPosition, float* pfHeight);
  // The water surface at the position.
  bool (*pfnGetWaterHeight)(const S_VECTOR4& vPosition, float* pfHeight);
  // Flag bit n of the cell-flag map at the position.
  bool (*pfnTestCellFlag)(uint32_t dwBit, const S_VECTOR4& vPosition);
  // The stage collision ground under the position.
  bool (*pfnFindCollGround)(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
  // The terrain's ground height and plane normal at the position.
  bool (*pfnGetTerrainPlane)(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
};
// The running stage's record.
const S_EFFECT_GROUND_SOURCE& GetRunningEffectGroundSource();
// Replaces the record the queries read (tests); null restores the running stage's.
void SetEffectGroundSource(const S_EFFECT_GROUND_SOURCE* pSource);

// The ground height under the position: a gimmick floor when asked for and present,
// else the higher of the water and the stage collision ground (where the cell's flag
// bit 1 says the stage collision is the ground) or the terrain. pvContact (may be
// null) takes the ground's normal, straight up for a gimmick floor or the water.
// False, and nothing written, when no ground was found.
bool GetEffectGroundHeight(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvContact, bool bGimmickFloor);
// A copy of the position with its height set to the ground height plus the offset;
// the position unchanged when no ground was found.
S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPosition, float fOffset, bool bGimmickFloor);

// A point on the horizontal circle round the centre (one draw), w 1.
S_VECTOR4 RandomPointOnCircle(const S_VECTOR4& vCentre, float fRadius);
// A point at a random direction (three draws) and distance (a fourth) from the centre,
// w the centre's; the centre itself when the direction comes out zero.
S_VECTOR4 RandomPointInSphere(const S_VECTOR4& vCentre, float fRadius);

}  // namespace Effect
