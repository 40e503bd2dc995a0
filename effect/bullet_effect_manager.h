// The effects that follow live projectiles (arrows, shots, thrown and rolling objects):
// up to 100 records, each one effect instance of the hub kept on one projectile and
// placed on it every frame, or hung on the projectile's model node. The projectile code
// starts them at firing, raises dust from rolling ones and stops them when the
// projectile ends; the hub updates every record once a frame. Main thread only; fixed
// storage.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CEffectHub;
struct CBullet;

namespace Effect {

inline constexpr uint32_t kBulletEffectRecordCount = 100;
// The effect type hung on the projectile's model node instead of being placed.
inline constexpr uint32_t kBulletEffectAttachedType = 156;

// What the records ask of the stage and the actors; the game's answers by default.
class IBulletEffectWorld {
 public:
  virtual ~IBulletEffectWorld() = default;
  // Whether the stage has water at the point.
  virtual bool IsOverWater(const S_VECTOR4& vPoint) = 0;
  virtual S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPoint, float fOffset) = 0;
  // Whether the officer actor (0 to 149) is in an attack motion whose row carries
  // attack flag 13.
  virtual bool IsFlaggedShooter(int32_t nOfficer) = 0;
};
IBulletEffectWorld* GetRunningBulletEffectWorld();

struct S_BULLET_EFFECT_RECORD {
  uint32_t m_dwType;  // -1 while free
  const CBullet* m_pBullet;  // null while free
  uint32_t m_dwHandle;  // -1 when the effect could not be started
};

class CBulletEffectManager {
 public:
  explicit CBulletEffectManager(CEffectHub* pHub, IBulletEffectWorld* pWorld = nullptr);
  virtual ~CBulletEffectManager() = default;
  CBulletEffectManager(const CBulletEffectManager&) = delete;
  CBulletEffectManager& operator=(const CBulletEffectManager&) = delete;

  // Every record free.
  void Reset();
  // Keeps one effect of the type on the projectile, with the scale and, when given, the
  // colour; false when the type has no instances or no record or instance is free.
  bool StartEffect(const CBullet* pBullet, uint32_t dwType, float fScale, const S_VECTOR4* pColour);
  // The standard effects of a newly fired projectile, by its row's trail kind.
  bool StartProjectileEffects(const CBullet* pBullet);
  // A one-shot effect 10 units above the position; true for any type with instances,
  // whether or not one could be started.
  bool PlayImpact(uint32_t dwType, const S_VECTOR4& vPosition, float fScale);
  // Dust on the ground round a rolling projectile every tenth frame; false on other
  // frames and over water.
  bool EmitGroundDust(const CBullet* pBullet);
  // Places the record's effect on its projectile; false for an empty record or a dead
  // handle.
  bool UpdateRecord(uint32_t dwRecord);
  void Update();
  // Every effect of the projectile fades out and its records are freed.
  bool StopProjectile(const CBullet* pBullet);
  // The attached records of projectiles on the model (its entry or its model object)
  // are detached at once and freed.
  void StopOwner(const void* pModel);

  const S_BULLET_EFFECT_RECORD& GetRecord(uint32_t i) const { return m_aRecord[i < kBulletEffectRecordCount ? i : 0]; }
  void SetWorld(IBulletEffectWorld* pWorld) { m_pWorld = pWorld; }

 private:
  void FreeRecord(S_BULLET_EFFECT_RECORD* pRecord);

  CEffectHub* m_pHub;
  IBulletEffectWorld* m_pWorld;
  S_BULLET_EFFECT_RECORD m_aRecord[kBulletEffectRecordCount];
};

// The projectile's action sound (its row's sound code, up to 244) at its position;
// true.
bool PlayProjectileSound(const CBullet* pBullet);
// The projectile's position; for types 224 and 225 30 units further along its forward
// axis.
S_VECTOR4 GetProjectileEffectPosition(const CBullet* pBullet, uint32_t dwType);
// The placement of a projectile's effect of the type: its roll, then its pitch, then
// its yaw, at the effect position; false, nothing written, when an angle is not finite.
bool BuildProjectilePlacement(const CBullet* pBullet, uint32_t dwType, S_MATRIX44* pPlacement);

}  // namespace Effect
