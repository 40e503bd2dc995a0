// What the battle state uses of the actors: an actor found by its number (an
// officer's actor number is its officer entry's index) with its position, heading,
// life and mount; the spawn and removal of an officer's actor; items dropped on the
// field; and the ground under a position. The actors sit above the battle state, so
// they implement this interface and register it at start-up; until then
// GetBattleActorServices() is null and the calls below find no actor, spawn nothing
// and say so in the debug output.
#pragma once

#include <cstdint>

// What an officer's actor is spawned with.
struct S_OFFICER_SPAWN_RECORD {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_fHeading = 0.0f;
  float m_fLife = -1.0f;  // the life it starts with; negative: its full life
  // Attack, defence, the third and the fourth fighting value.
  int32_t m_nValue[4] = {1, 1, 1, 0};
  uint32_t m_dwWeapon = 174;  // weapon code, 174 = none
  // Below 1.0 the officer enters the field (an entering motion, no mount yet).
  float m_fEntering = 1.0f;
};

// Player number of an officer that belongs to no player.
inline constexpr uint32_t kSpawnNoPlayer = 2;
// The 100 item records; CreateItem answers kItemNone when none is free.
inline constexpr uint32_t kItemNone = 100;

class IBattleActorServices {
 public:
  virtual ~IBattleActorServices() = default;

  // x, y and z of the actor with the number (w is left alone); false when there is
  // no such actor.
  virtual bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) = 0;
  // The actor's yaw in radians.
  virtual bool GetActorYaw(uint32_t dwActor, float* pfYaw) = 0;
  // The actor's current life.
  virtual bool GetActorLife(uint32_t dwActor, float* pfLife) = 0;
  // The actor's maximum life.
  virtual bool GetActorLifeMax(uint32_t dwActor, float* pfLifeMax) = 0;
  // The horse-parameter row of the horse the actor rides; false on foot.
  virtual bool GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow) = 0;

  // Spawns the actor of officer entry dwEntry (its actor number) as player 0 or 1,
  // or kSpawnNoPlayer; false when no actor slot is free.
  virtual bool SpawnOfficerActor(uint32_t dwEntry, uint32_t dwUnitType, const S_OFFICER_SPAWN_RECORD& record,
                                 uint32_t dwPlayer) = 0;
  // Takes the actor out of the model world and deactivates it.
  virtual void RemoveActor(uint32_t dwActor) = 0;

  // Takes the first free item record for an item of the kind at the position, with
  // its lifetime in frames, a second value and the 16-bit field after its kind; the
  // item's number, kItemNone when no record is free.
  virtual uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fSecond,
                              uint16_t wField) = 0;
  // Moves a position that lies on an area-border cell to the centre of a
  // neighbouring cell of the same area; false when it cannot.
  virtual bool MovePositionIntoArea(float (&vPosition)[4]) = 0;
  // Moves a drop position clear of the siege objects and onto the ground.
  virtual void AdjustPositionForSiege(float (&vPosition)[4]) = 0;
  // The highest ground under the position (stage, landscape, boats, gimmicks).
  virtual bool GetGroundAt(const float (&vPosition)[4], float* pfHeight) = 0;
  // Starts the first free of the bullet world's timed projectile records at the
  // position along the vector, able to hit the sides in the mask; false when all are
  // in use. Actors that do not provide it launch nothing.
  virtual bool AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4], uint32_t dwSideMask) {
    (void)vPosition, (void)vVector, (void)dwSideMask;
    return false;
  }

  // The event script's actor moves. Actors that do not provide them change nothing.
  //
  // The item's effect on the actor.
  virtual void ApplyItemEffect(uint32_t dwActor, uint32_t dwItem) { (void)dwActor, (void)dwItem; }
  // Puts the actor at the position.
  virtual void SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]) { (void)dwActor, (void)vPosition; }

  // The mounts. Actors that do not provide them have no horse and no placement.
  //
  // The number of the horse actor the actor rides; false on foot.
  virtual bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) { (void)dwActor, (void)pdwHorse; return false; }
  // The number of player 0 or 1's own horse actor; false without one.
  virtual bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) { (void)dwPlayer, (void)pdwHorse; return false; }
  // The position and yaw of the player's officer (from the saved placement or the
  // live actor); false when it has none.
  virtual bool GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) {
    (void)dwPlayer, (void)vPosition, (void)pfYaw;
    return false;
  }

  // The battle rules' life changes. Actors that do not provide them change nothing.
  //
  // Sets the actor's life and the second life value written with it.
  virtual void SetActorLife(uint32_t dwActor, float fLife) { (void)dwActor, (void)fLife; }
  // Adds the signed amount to the actor's life (the actor's own damage rule); true
  // when that brought the life below 1.0.
  virtual bool ApplyLifeDamage(uint32_t dwActor, float fAmount) {
    (void)dwActor, (void)fAmount;
    return false;
  }
  // Whether the actor's current unit data exempts it from area attrition (the entry
  // of its current form, 320 to 511, carries flag bit 13).
  virtual bool IsExemptFromAttrition(uint32_t dwActor) {
    (void)dwActor;
    return false;
  }
  // The stage gimmicks' area markers and projectiles. Actors that do not provide them
  // mark nothing and launch nothing.
  //
  // Adds an area marker of kind 0 or 1 to the seven-entry marker table at the
  // position, with the yaw and the identifier, unless an active marker already has the
  // identifier or all seven are active.
  virtual void AddAreaMarker(uint32_t dwKind, const float (&vPosition)[4], float fYaw, uint32_t dwId) {
    (void)dwKind, (void)vPosition, (void)fYaw, (void)dwId;
  }
  // Every active marker with the identifier becomes inactive.
  virtual void RemoveAreaMarker(uint32_t dwId) { (void)dwId; }
  // Launches one projectile of the kind from the position along the direction into
  // the bullet world, able to hit the sides in the mask, fired by the side.
  virtual void FireStageProjectile(uint32_t dwKind, uint32_t dwTargetMask, uint32_t dwSide,
                                   const float (&vPosition)[4], const float (&vDirection)[4]) {
    (void)dwKind, (void)dwTargetMask, (void)dwSide, (void)vPosition, (void)vDirection;
  }
};

void RegisterBattleActorServices(IBattleActorServices* pServices);
IBattleActorServices* GetBattleActorServices();

// Calls through the registered services; without them no actor is found, the
// outputs are left alone, and the debug output says so.
bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]);
bool GetActorYaw(uint32_t dwActor, float* pfYaw);
bool GetActorLife(uint32_t dwActor, float* pfLife);
bool GetActorLifeMax(uint32_t dwActor, float* pfLifeMax);
bool GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow);
// Without the actors nothing is spawned (false), removed or created (kItemNone), no
// position is moved and no ground is found.
bool SpawnOfficerActor(uint32_t dwEntry, uint32_t dwUnitType, const S_OFFICER_SPAWN_RECORD& record,
                       uint32_t dwPlayer);
void RemoveActor(uint32_t dwActor);
uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fSecond, uint16_t wField);
bool MovePositionIntoArea(float (&vPosition)[4]);
void AdjustPositionForSiege(float (&vPosition)[4]);
bool GetGroundAt(const float (&vPosition)[4], float* pfHeight);
// Without the actors no timed projectile is launched (false).
bool AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4], uint32_t dwSideMask);
void SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]);
bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse);
bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse);
bool GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw);
// Without the actors no life changes and nobody is exempt.
void SetActorLife(uint32_t dwActor, float fLife);
bool ApplyLifeDamage(uint32_t dwActor, float fAmount);
bool IsExemptFromAttrition(uint32_t dwActor);
// Without the actors no marker is added or removed and nothing is launched.
void AddAreaMarkerKind0(const float (&vPosition)[4], float fYaw, uint32_t dwId);
void AddAreaMarkerKind1(const float (&vPosition)[4], float fYaw, uint32_t dwId);
void RemoveAreaMarker(uint32_t dwId);
void FireStageProjectile(uint32_t dwKind, uint32_t dwTargetMask, uint32_t dwSide, const float (&vPosition)[4],
                         const float (&vDirection)[4]);
