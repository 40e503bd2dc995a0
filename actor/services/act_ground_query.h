// The ground and stage-collision questions the actor frame asks, and the normal
// action's reactions it runs. The action layer registers the provider that answers
// them; with none registered every query answers "nothing there" (flat ground at
// height 0, no collision) and the reactions do nothing. Water and raised platforms
// come from the stage directly.
#pragma once

#include <cstdint>

class CActData;

// What GetGroundAt reports. The kind byte: 0x40 | boat index for a boat deck, a gimmick
// index for a gimmick floor, low bits 0x3f for stage collision, landscape or nothing.
struct S_GROUND_HIT {
  float fHeight;
  float vNormal[4];
  uint8_t bKind;
  uint8_t bMaterial;
};

// What StageCollPushOut reports on a hit: where the actor ends, the move kind (starts
// at 4; low three bits cleared by a wall, the block value of a stage object; bit 7 when
// a floor above pressed it down), the weight (1.0 unless a wall or object stopped the
// move) and the normal of what stopped it, which the wall reaction reflects against.
struct S_STAGE_PUSH_OUT {
  float vCorrected[4];
  uint8_t bCollKind;
  float fWeight;
  float vNormal[4];
};

class IActGroundQuery {
 public:
  virtual ~IActGroundQuery() = default;
  virtual void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) = 0;
  virtual bool StageCollPushOut(CActData* pActor, const float (&vPrev)[4], const float (&vPos)[4],
                                S_STAGE_PUSH_OUT* pOut) = 0;
  virtual void ReactToWall(CActData* pActor, const S_STAGE_PUSH_OUT& collision) = 0;
  // The anchor is over a raised platform whose surface is at the height.
  virtual void ReactToPlatform(CActData* pActor, float fPlatformHeight) = 0;
};

// Registers the provider (null: none).
void SetActGroundQuery(IActGroundQuery* pQuery);
IActGroundQuery* GetActGroundQuery();

// The highest ground under the position; height 0, normal up and kind 0x3f without a
// provider.
void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit);
// Pushes the actor's travel from vPrev to vPos out of stage collision; false without a
// hit.
bool StageCollPushOut(CActData* pActor, const float (&vPrev)[4], const float (&vPos)[4], S_STAGE_PUSH_OUT* pOut);
