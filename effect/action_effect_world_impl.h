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
  const S_MOTION_ROW* GetCurrentMotionRow(const CActData* pActor) override;
  const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor) override;
  // No actor holds an aura level: always 0.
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
