// The size of one hit. A CCalcDamage lives on the caller's stack for one hit: it starts
// from a base value (the attack row's damage byte against the two actors' powers, the
// battle level, a mount's attack level or the bare powers), runs it through the chain
// of multipliers for skills, timed effects, states and difficulty, adds the flat
// bonuses and clamps the result to 1 ... 1000. The caller reads m_fDamage.
#pragma once

#include <cstdint>

class CActData;
struct S_ATTACK_ROW;

// Attack kinds: a bullet hit carries its bullet kind (0-255); attack volumes and
// contacts carry kAttackKindMelee; 240 and 241 are the two special kinds.
inline constexpr int32_t kAttackKindMelee = 256;
inline constexpr int32_t kAttackKindLevelHit = 240;
inline constexpr int32_t kAttackKindSpecialHit = 241;
inline constexpr float kDamageMin = 1.0f;
inline constexpr float kDamageMax = 1000.0f;

class CCalcDamage {
 public:
  // An empty value (0) for the Init... forms below.
  CCalcDamage() = default;
  // The normal hit of hit entry dwEntry (0 or 1) of the attack row. The attacker may be
  // absent (a bullet without an owner); the target must be given when the attacker is.
  // The row may be null only for attack kind 240 without an attacker.
  CCalcDamage(CActData* pTarget, uint32_t dwEntry, const S_ATTACK_ROW* pRow, CActData* pAttacker, int32_t nAttackKind,
              bool bFullCharge);
  virtual ~CCalcDamage() = default;

  // A mount's trample: the rider's attack power × nLevel / 2500 with its skill bonuses,
  // then the clamp and the stage rule. The rider must be given.
  void InitFromLevel(CActData* pAttacker, int32_t nLevel);
  // A hit without an attack row (body contacts): attack power against defence power.
  void InitFromPower(CActData* pTarget, CActData* pAttacker);
  // Projectile and stage-object hits: a quarter of the damage byte with the attacker's
  // own multipliers. The attacker must be given.
  void InitForWeaponHit(uint32_t dwEntry, const S_ATTACK_ROW* pRow, CActData* pAttacker);
  // The multiplier chain; rows that name the target are skipped without one.
  void ApplyModifiers(CActData* pTarget, CActData* pAttacker, int32_t nAttackKind);
  // The flat bonuses, the clamp to 1 ... 1000 (a value that is not a number becomes
  // 1000) and the stage rule.
  void Finish(CActData* pTarget, CActData* pAttacker, bool bFullCharge);
  // The instant-defeat roll of skill 66 against soldiers and lesser targets: one draw
  // when the target qualifies; on success *pfDamage = the target's maximum life.
  bool TryInstantDefeat(CActData* pTarget, float* pfDamage);
  // Skill 66's bonus against officers: 0.2 × the target's maximum life on a
  // successful draw, else 0.
  float RollSkill66Bonus(CActData* pAttacker, CActData* pTarget);

  float m_fDamage = 0.0f;
};

// The level-based damage of a hit without attacker (attack kind 240): (level × 10 / 6 +
// 10) × the difficulty's multiplier.
float GetLevelHitDamage(int32_t nLevel, int32_t nDifficulty);
