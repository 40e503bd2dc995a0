// The running game's answers to the action effects: the hub's effects and geometry,
// the stage, the battle state and the actors.
#pragma once

#include "effect/actions/action_effect_world.h"

namespace Effect {

class CRunningActionEffectWorld final : public IActionEffectWorld {
 public:
  bool PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition) override;
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mPlacement) override;
  bool IsLiveHandle(uint32_t dwHandle) override;
  void StopInstance(uint32_t dwHandle, bool bFade) override;
  void DetachInstance(uint32_t dwHandle, bool bFade) override;
  uint32_t TakeInstance(uint32_t dwType) override;
  void StartInstance(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions) override;
  void StartInstanceMatrix(uint32_t dwHandle, const S_MATRIX44& mPlacement, float fScale) override;
  // Nothing, -1, for a node past the model's node count.
  uint32_t AttachInstance(uint32_t dwType, CActData* pOwner, uint32_t dwNode, const S_VECTOR4* pOffset,
                          float fScale) override;
  void MoveInstance(uint32_t dwHandle, const S_VECTOR4& vPosition) override;
  void PlaceInstance(uint32_t dwHandle, const S_MATRIX44& mPlacement) override;
  void SetInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) override;
  bool IsInstancePlaying(uint32_t dwHandle) override;
  // The custom particle manager's link beam.
  void SetLinkBeam(uint32_t dwLink, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, bool bActive) override;
  float GetNearestViewDistance(const S_VECTOR4& vPosition) override;
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPosition, float fOffset) override;
  bool GetEffectGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  bool IsAreaNodeContested(const CActData* pActor) override;
  bool IsEffectExemptActor(const CActData* pActor) override;
  uint32_t GetGameModeFlags() override;
  bool IsAreaPositionBlocked(const float (&vPosition)[4]) override;
  bool GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  // The ground query's material byte (0 where it finds nothing).
  bool GetGroundMaterialByte(const float (&vPosition)[4], bool bBlocked, uint8_t* pbyMaterial) override;
  bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pvPosition) override;
  bool GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pmNode) override;
  // The player view's eye.
  bool GetViewCameraPosition(uint32_t dwView, S_VECTOR4* pvPosition) override;
  bool IsSecondPlayerActive() override;
  // The player block's count.
  uint32_t GetPlayerCount() override;
  // The actor's context target (QueryContextTarget).
  uint32_t GetSurfaceCode(CActData* pPlayer) override;
  // The ship manager's deck frame of the ship the actor's ship byte names.
  bool GetDeckPosition(const CActData* pActor, const S_VECTOR4& vPosition, uint32_t* pdwDeck,
                       S_VECTOR4* pvDeck) override;
  // The environment record the game flow's stage uses (the stage environment's choice).
  uint32_t GetStageEnvironment() override;
  CActData* GetNodeEffectOfficer(uint32_t dwEntry) override;
  // The entry's in-use word (m_wValue).
  bool GetOfficerEntryWord(const CActData* pActor, uint32_t* pdwWord) override;
  // The actor manager's camera cut-in kind; 4 (none) without a manager.
  uint32_t GetActorManagerLevel() override;
  // Written into the actor's model entry; nothing without a model.
  void SetModelGlow(CActData* pActor, float fGlow) override;
  const S_MOTION_ROW* GetCurrentMotionRow(const CActData* pActor) override;
  const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor) override;
  // The actor's power mode (0 to 4): its raised power shows as the aura.
  uint8_t GetAuraLevel(const CActData* pActor) override;
  uint32_t GetCharacterNumber(const CActData* pActor) override;
  bool HasBattleState() override;
  CActData* GetOfficerActor(uint32_t dwEntry) override;
  CActData* GetPlayerActor(uint32_t dwPlayer) override;
  const S_OPL_TYPE* GetStageObjectType(const void* pObject) override;
  uint32_t GetStageObjectNumber(const void* pObject) override;
  bool IsBulletFlag12(uint32_t dwBulletType) override;
  void StartImpactView(uint32_t dwPlayer, const void* pTrigger) override;
};

// The program's one running world.
IActionEffectWorld* GetRunningActionEffectWorld();

}  // namespace Effect
