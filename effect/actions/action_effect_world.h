// What the action effects ask of the rest of the game: the hub's effects, the shared
// effect geometry, the stage's water and ground material, the battle state and the
// actors' rows and nodes. The hub sits above this part, so it gives the running
// world (effect/action_effect_world_impl.h); tests give their own.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;
struct S_MOTION_ROW;
struct S_ATTACK_ROW;
struct S_OPL_TYPE;

namespace Effect {

class IActionEffectWorld {
 public:
  virtual ~IActionEffectWorld() = default;

  // --- the hub's effects --------------------------------------------------------------
  // A burst of one on the type's first instance at the position, or with the matrix.
  virtual bool PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition) = 0;
  virtual bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mPlacement) = 0;
  // Whether the handle names an instance with an object (type below 291, index below
  // the type's count).
  virtual bool IsLiveHandle(uint32_t dwHandle) = 0;
  // Stops a free-standing or an attached instance; with bFade its particles die out.
  virtual void StopInstance(uint32_t dwHandle, bool bFade) = 0;
  virtual void DetachInstance(uint32_t dwHandle, bool bFade) = 0;

  // --- geometry -------------------------------------------------------------------------
  virtual float GetNearestViewDistance(const S_VECTOR4& vPosition) = 0;
  virtual S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPosition, float fOffset) = 0;
  virtual bool GetEffectGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) = 0;
  virtual bool IsAreaNodeContested(const CActData* pActor) = 0;
  // A player's actor, or a horse a player rides.
  virtual bool IsEffectExemptActor(const CActData* pActor) = 0;

  // --- battle, stage and actors -----------------------------------------------------------
  virtual uint32_t GetGameModeFlags() = 0;
  virtual bool IsAreaPositionBlocked(const float (&vPosition)[4]) = 0;
  // The water surface at the position; false where there is none.
  virtual bool GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) = 0;
  // The ground material byte under the position; false when no ground is found.
  virtual bool GetGroundMaterialByte(const float (&vPosition)[4], bool bBlocked, uint8_t* pbyMaterial) = 0;
  // The world position of the actor's model node; false without a model or for a node
  // past the model's node count.
  virtual bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pvPosition) = 0;
  // The row of the actor's current motion, and its attack row; null where none.
  virtual const S_MOTION_ROW* GetCurrentMotionRow(const CActData* pActor) = 0;
  virtual const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor) = 0;
  // The actor's aura level (0 none, 1 to 4).
  virtual uint8_t GetAuraLevel(const CActData* pActor) = 0;
  // The character number of a player's actor.
  virtual uint32_t GetCharacterNumber(const CActData* pActor) = 0;
  // Whether a battle state is published, and the actor of officer entry i (0 to 149)
  // when its unit word says it has one; null otherwise.
  virtual bool HasBattleState() = 0;
  virtual CActData* GetOfficerActor(uint32_t dwEntry) = 0;
  // The player's actor (0 or 1), or null.
  virtual CActData* GetPlayerActor(uint32_t dwPlayer) = 0;
  // The placement type record of a struck stage object (null without the placement
  // table or for a type number past it), and the type number the object carries.
  virtual const S_OPL_TYPE* GetStageObjectType(const void* pObject) = 0;
  virtual uint32_t GetStageObjectNumber(const void* pObject) = 0;
  // Bit 12 of the bullet type's flag word.
  virtual bool IsBulletFlag12(uint32_t dwBulletType) = 0;
  // The player's camera takes the trigger as its hit focus.
  virtual void StartImpactView(uint32_t dwPlayer, const void* pTrigger) = 0;
};

}  // namespace Effect
