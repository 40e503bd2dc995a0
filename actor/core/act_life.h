// An actor's life block and charge gauge with the rules that fill, drain and cap
// them, and the tables behind the attack and defence power by difficulty. The actor
// operations (life damage, Ravok gauge, charge gain, power, state class) build on
// these; the HUD reads the same fields.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"

// Levels are reached at 100, 400 and 950; the entry after them caps a gauge whose
// maximum level is 3.
inline constexpr float kChargeThresholds[4] = {100.0f, 400.0f, 950.0f, 1001.0f};
inline constexpr float kChargeGaugeLimit = 1000.0f;
// Gain classes 0 to 4 are the troops' charge classes; 5 is the chain-count rule of the
// players (and of actors outside a battle or without an officer slot).
inline constexpr uint32_t kChargeClassChain = 5;
inline constexpr float kPowerCap = 1000.0f;

// The maximum level clamped to 0..3 (a corrupt or unset byte indexes nothing else).
int32_t ClampChargeMaxLevel(int8_t cMaxLevel);
// threshold[maximum level] − 1, never above 1000.
float GetChargeGaugeCap(const S_CHARGE_GAUGE_BLOCK& gauge);
// The number of thresholds the value has reached, at most the maximum level.
int8_t ComputeChargeLevel(const S_CHARGE_GAUGE_BLOCK& gauge);
// The value clamped to 0..1000 and the level recomputed.
void SetChargeGauge(S_CHARGE_GAUGE_BLOCK* pGauge, float fValue);
// The factor a positive gain is multiplied by: classes 0 to 4 (2, 4, 8, 16, 32), else
// by the chain count.
float GetChargeGainFactor(uint32_t dwClass, int16_t nChainCount);
// A positive amount scaled by the class's factor; the value := min(value + amount,
// cap), clamped to 0..1000; the level recomputed.
void AddChargeGauge(S_CHARGE_GAUGE_BLOCK* pGauge, uint32_t dwClass, float fAmount);
// One level down: the value is mapped proportionally from its band into the band below
// (0 below the first threshold).
void DropChargeLevel(S_CHARGE_GAUGE_BLOCK* pGauge);

// Nothing (false) when the life is already below 1. Otherwise the previous life := the
// life clamped to 0..maximum, life := (life + amount) clamped to 0..maximum; with
// keep-one a life below 1 becomes 1 (or the maximum when smaller) and the answer is
// false; without it the answer is whether the life is now below 1.
bool ApplyToLifeBlock(S_LIFE_BLOCK* pLife, float fAmount, bool bKeepOne);

// The Ravok gauge change: a positive amount scaled by maximum / 250 (and by 1.5 with
// bGainSkill), a negative one doubled with bLossSkill; the gauge kept within
// 0..maximum. True only when the gauge was below the maximum and now equals it.
bool AddRavokGauge(float* pfGauge, float fMax, float fAmount, bool bGainSkill, bool bLossSkill);

// The difficulty factors of the attack and defence power for scaling modes 1 to 4 and
// difficulties 0 to 4; 1.0 for mode 0. Out-of-range values are clamped into the table.
float GetAttackFactor(int32_t nMode, int32_t nDifficulty);
float GetDefenceFactor(int32_t nMode, int32_t nDifficulty);
// Power by scaling mode: mode 0 (and unknown modes) the own value; mode 4 the own value
// times the mode-4 factor; modes 1 to 3 the players' value (their strongest defence
// for an attack power, their strongest attack for a defence power) times the mode's
// factor; at most 1000 except in mode 0.
float ScalePower(int32_t nMode, int32_t nDifficulty, float fOwn, float fPlayersValue, bool bAttack);

// Counter-attack chance per mille at charge levels 1 to 3 (0 for other levels).
int32_t GetCounterChance(int32_t nLevel);

// --- helpers of the actor operations (CActData's life, gauge and power members) ------

// The gain class ChargeGaugeUnlessSpecial uses: 5 (the chain rule) for player-
// controlled actors, outside a battle and for numbers of 150 and above (or an officer
// without a unit or troop), else the charge class of the officer's troop (0 to 4).
uint32_t GetChargeGainClass(const CActData* pActor);
// Bit n of the actor's skill set (as many skills as the set holds; false without a set).
bool HasSkillBit(const CActData* pActor, uint32_t dwSkill);
// The current motion's attack row, or null.
const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor);
// The weapon charge value and mode (0 class 2, 1 classes 15 and 38, 2 none) that
// SetWeaponChargeValue hands to both weapon actors for the current motion.
void ComputeWeaponChargeValue(const CActData* pActor, float* pfValue, uint32_t* pdwMode);

// The timed effects (S_ACT_EFFECT_TIMER) that items and skills start, and their
// notices over the actor's head:
// timer n of the actor set to the length (both its values);
void SetEffectTimer(CActData* pActor, uint32_t dwTimer, float fLength);
// the length with skill 11's boost (x 1.25); *pbBoosted tells whether it applied;
float TimerLength(CActData* pActor, float fFrames, bool* pbBoosted);
// a notice of the kind (an item kind) and mark over an officer actor (none for others).
void PushItemNotice(const CActData* pActor, uint32_t dwKind, uint32_t dwMark);
// Below 101 life: attack-up (skill 0), defence-up (skill 2), speed-up (skill 9) for
// 1,800 frames (x 1.25 with skill 11), each with its notice; true. False at 101 or
// more.
bool ApplyLowLifeSkillBuffs(CActData* pActor);
