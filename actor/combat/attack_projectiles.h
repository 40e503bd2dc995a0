// The attack motions' projectiles: entries of an attack row whose projectile byte names
// a bullet type launch it (from a muzzle bone, in volleys and parallel lines) instead
// of striking; siege engines and turrets without a model launch from their position;
// skill 57 adds one fire bolt to an officer's string attacks. Every launch goes to the
// bullet world through FireBullet. Main thread only, inside the attack-hit pass.
#pragma once

#include <cstdint>

class CActData;
class CBulletWorld;
class CModelObj;
struct S_ATTACK_HIT_WORK;
struct S_ATTACK_ROW;

// The volley of a projectile entry: how many projectiles leave side by side, their yaw
// offsets in degrees (firing order) and the bullet type that replaces the entry's
// (kProjectileTypeKeep: the entry's own).
inline constexpr uint32_t kProjectileTypeKeep = 0xffffffffu;
inline constexpr uint32_t kVolleyMaxCount = 6;
struct S_VOLLEY_PATTERN {
  uint32_t dwCount;
  uint32_t dwType;
  const float* pfOffsets;
};
// The volley of the actor's current motion: bow units (unit type 7 or 40) fan out by
// charge level in their strings, and by fixed counts in a few special motions; every
// other actor fires one projectile.
S_VOLLEY_PATTERN GetVolleyPattern(const CActData* pActor);

// Whether the entry launches at this step: on every active frame when the row's
// interval is below 2, else when a frame S + j * interval (not past the entry's end)
// lies in [frame, frame + speed).
bool IsProjectileFrame(const S_ATTACK_ROW& row, uint32_t dwEntry, float fFrame, float fSpeed);

// Where an entry's projectiles leave: the model carrying the muzzle bones, the first
// bone, how many bones in a row (13 for volume kind 25, else 1) and the offset in the
// bone's frame. False when there is nothing to launch from (a missing weapon actor,
// parent or model).
struct S_PROJECTILE_MUZZLE {
  CModelObj* pModel;
  int32_t nBone;
  int32_t nCount;
  float vOffset[4];
};
bool SetupProjectileMuzzle(CActData* pActor, CModelObj* pActorModel, uint32_t dwVolume, S_PROJECTILE_MUZZLE* pOut);

// The launches of one attacker with a model on this frame: each active entry with a
// projectile type, at its launch frames, from each muzzle bone, each volley projectile
// and each parallel line. Does nothing for kind 16 or a row without flag bit 23.
void FireAttackProjectiles(S_ATTACK_HIT_WORK* pWork, CActData* pActor, CModelObj* pModel);
// The same for the model-less actors of the actor world (turrets, siege engines):
// every active frame, one projectile per entry from the actor's position.
void ProcessModellessProjectiles(S_ATTACK_HIT_WORK* pWork);
void FireModellessProjectiles(S_ATTACK_HIT_WORK* pWork, CActData* pActor);
// Skill 57's bolt: once per string attack, when an entry starts, one type-81
// projectile in a random direction 45 to 315 degrees off the facing. The caller checks
// the skill. Uses the active action manager's bullet world.
void FireSkillProjectile(CActData* pActor);

