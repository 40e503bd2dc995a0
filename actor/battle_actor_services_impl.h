// The actors' side of the battle state's actor services: what the battle rules, the
// event script and the stage gimmicks ask of the actors, answered from the active
// actor manager. Registered at start-up with RegisterActorBattleServices.
#pragma once

#include <cstdint>

#include "battle/services/battle_actor_services.h"

class CBattleActorServices final : public IBattleActorServices {
 public:
  // Position, yaw and life of the active actor with the number.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override;
  bool GetActorYaw(uint32_t dwActor, float* pfYaw) override;
  bool GetActorLife(uint32_t dwActor, float* pfLife) override;
  bool GetActorLifeMax(uint32_t dwActor, float* pfLifeMax) override;
  // The actor number (150-249) of the world horse the actor rides.
  bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) override;
  // The actor's own damage rule on the active actor with the number.
  bool ApplyLifeDamage(uint32_t dwActor, float fAmount) override;
  // Puts the active actor with the number at the position (its own position setter).
  void SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]) override;
  // Sets the life and the life before the latest damage, clamped to 0 ... maximum.
  void SetActorLife(uint32_t dwActor, float fLife) override;
  // Whether the active actor's unit data exempts it from area attrition.
  bool IsExemptFromAttrition(uint32_t dwActor) override;
  // The height of the highest ground under the position; false while the near ground
  // does not exist.
  bool GetGroundAt(const float (&vPosition)[4], float* pfHeight) override;
  // The parameter row of the horse the actor rides.
  bool GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow) override;
  // The officer spawn of the entry (whose unit type is the one given).
  bool SpawnOfficerActor(uint32_t dwEntry, uint32_t dwUnitType, const S_OFFICER_SPAWN_RECORD& record,
                         uint32_t dwPlayer) override;
  // The live actor with the number despawned.
  void RemoveActor(uint32_t dwActor) override;
  // The item takes the first free of the world's items (kind and model number dwKind,
  // lifetime, age fSecond) and keeps wField as its tag; its index, kItemNone when all
  // are live.
  uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fSecond,
                      uint16_t wField) override;
  // The item kind's effect and notice on the active actor with the number.
  void ApplyItemEffect(uint32_t dwActor, uint32_t dwItem) override;
  bool MovePositionIntoArea(float (&vPosition)[4]) override;
  void AdjustPositionForSiege(float (&vPosition)[4]) override;

  // The keep-out markers of the stage gimmicks, in the active manager's table.
  void AddAreaMarker(uint32_t dwKind, const float (&vPosition)[4], float fYaw, uint32_t dwId) override;
  void RemoveAreaMarker(uint32_t dwId) override;
  // A gimmick's timed emitter in the active manager's bullet world.
  bool AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4], uint32_t dwSideMask) override;
  // The player's own horse (its actor number), where that horse waits, and a stage
  // projectile fired without an owner.
  bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) override;
  bool GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) override;
  void FireStageProjectile(uint32_t dwKind, uint32_t dwTargetMask, uint32_t dwSide, const float (&vPosition)[4],
                           const float (&vDirection)[4]) override;
};

// Registers the actors' services with the battle state (one instance for the program).
void RegisterActorBattleServices();
