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

  // Kept instances, by handle (-1 none). Take sets the instance's running bit; attach
  // takes an instance of the type and hangs it on the node of the actor's model.
  virtual uint32_t TakeInstance(uint32_t dwType) = 0;
  virtual void StartInstance(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions) = 0;
  virtual void StartInstanceMatrix(uint32_t dwHandle, const S_MATRIX44& mPlacement, float fScale) = 0;
  virtual uint32_t AttachInstance(uint32_t dwType, CActData* pOwner, uint32_t dwNode, const S_VECTOR4* pOffset,
                                  float fScale) = 0;
  virtual void MoveInstance(uint32_t dwHandle, const S_VECTOR4& vPosition) = 0;
  virtual void PlaceInstance(uint32_t dwHandle, const S_MATRIX44& mPlacement) = 0;
  virtual void SetInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) = 0;
  // Whether the handle's instance still runs (its running bit and its object).
  virtual bool IsInstancePlaying(uint32_t dwHandle) = 0;
  // The hub's link beam i (0 or 1): its ends and whether it shows.
  virtual void SetLinkBeam(uint32_t dwLink, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, bool bActive) = 0;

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
  // The world matrix of the actor's model node; false as for GetNodePosition.
  virtual bool GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pmNode) = 0;
  // The camera position of player view 0 or 1; false without that view.
  virtual bool GetViewCameraPosition(uint32_t dwView, S_VECTOR4* pvPosition) = 0;
  // Whether the second player plays, and how many players the battle has.
  virtual bool IsSecondPlayerActive() = 0;
  virtual uint32_t GetPlayerCount() = 0;
  // What the player's context action would reach, as its normal action step reports it:
  // 1 a mountable horse, 2 a ladder end, 3 a boat landing; anything else none.
  virtual uint32_t GetSurfaceCode(CActData* pPlayer) = 0;
  // The deck position of a point on the ship or boat the actor stands on; false when
  // it stands on none. The slot names the deck.
  virtual bool GetDeckPosition(const CActData* pActor, const S_VECTOR4& vPosition, uint32_t* pdwDeck,
                               S_VECTOR4* pvDeck) = 0;
  // The stage environment of the battle's stage: the environment record it lights with.
  virtual uint32_t GetStageEnvironment() = 0;
  // The actor of officer entry i when the entry has a unit and its status bit 0 is
  // clear; null otherwise.
  virtual CActData* GetNodeEffectOfficer(uint32_t dwEntry) = 0;
  // The first word of the actor's officer entry; false for an actor without one.
  virtual bool GetOfficerEntryWord(const CActData* pActor, uint32_t* pdwWord) = 0;
  // The level byte of the battle's actor manager: its camera cut-in kind (4 none).
  virtual uint32_t GetActorManagerLevel() = 0;
  // The glow value of the actor's model.
  virtual void SetModelGlow(CActData* pActor, float fGlow) = 0;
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
