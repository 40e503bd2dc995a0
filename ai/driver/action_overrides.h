// Situations that impose an action on an officer before its own decision runs: the
// override choice answers an action id, or ACT_KEEP (145) when no situation applies.
// Several rules only protect running actions from being interrupted.
//
// The rules read the sensing fields of the record (role, stance, group class, flags)
// and the unit kind afresh. Draws of the game generator are part of the behaviour:
// each test draws exactly where it says, and only when it is reached.
#pragma once

#include <cstdint>

struct S_BATTLE_SPOT_TABLES;
struct S_OFFICER_AI;

// The first rule that applies, or ACT_KEEP.
int32_t ChooseOverride(S_OFFICER_AI& officer);
// The officer's troop has used its special attack (special state 2).
void MarkTroopSpecialUsed(uint32_t dwOfficer);
// The officer's actor has its first power-up timer running.
bool IsOfficerInSpecialState(const S_OFFICER_AI& officer);

// The battle world's registration of a spot in its first spot table (it sits above the
// action AI): set once at start-up. Unset, the spot rules find no spot.
using PFN_REGISTER_OVERRIDE_SPOT = int32_t (*)(S_BATTLE_SPOT_TABLES* pTables, const float (&vPosition)[4],
                                               float fFacing, uint32_t dwFrame);
void SetOverrideSpotRegistrar(PFN_REGISTER_OVERRIDE_SPOT pfnRegister);

// A troop's special attack is its mark (S_TROOP::m_dwMarked): the set-up marks the
// troops whose officers may use it (ready), and the first use spends it. A side allows
// it by its marked count (S_BATTLE_SIDE::m_dwMarkedCount): 0 none, 1 characters (unit
// types up to 40) only, more any unit type.
inline constexpr uint32_t kTroopSpecialNone = 0;
inline constexpr uint32_t kTroopSpecialReady = 1;
inline constexpr uint32_t kTroopSpecialUsed = 2;
uint32_t GetTroopSpecialState(uint32_t dwTroop);
void SetTroopSpecialState(uint32_t dwTroop, uint32_t dwState);

// The rule tests; those that pick a spot write its key into target slot 0.
bool IsMotionRow56Set(const S_OFFICER_AI& officer);
bool ShouldGuardInMotion9(const S_OFFICER_AI& officer);
bool ShouldCounter(const S_OFFICER_AI& officer);
bool IsMotionRow16Set(const S_OFFICER_AI& officer);
bool IsOnForeignHorse(const S_OFFICER_AI& officer);
bool ShouldVeer(const S_OFFICER_AI& officer);
bool IsOverrideProtected(const S_OFFICER_AI& officer);
bool ShouldAttackGate(S_OFFICER_AI& officer);
bool ShouldLeaveRegion(const S_OFFICER_AI& officer);
bool ShouldGuardMountedNearPlayer(const S_OFFICER_AI& officer);
bool ShouldClearTroopPath(const S_OFFICER_AI& officer);
bool ShouldLeaveStatus5Cell(const S_OFFICER_AI& officer);
bool ShouldTakeWaterSpot(S_OFFICER_AI& officer);
bool ShouldTakeHighSpot(S_OFFICER_AI& officer);
bool ShouldReturnToUnit(const S_OFFICER_AI& officer);
bool ShouldRally(S_OFFICER_AI& officer);
bool ShouldBoost(S_OFFICER_AI& officer);
bool IsOverrideExempt(const S_OFFICER_AI& officer);
bool ShouldStartPlanTask(const S_OFFICER_AI& officer);
bool ShouldUseSpecial(const S_OFFICER_AI& officer);
bool ShouldClimbToOpponent(S_OFFICER_AI& officer);
bool ShouldDefendGarrisonBase(const S_OFFICER_AI& officer);
bool ShouldBackOffNearPlayer(const S_OFFICER_AI& officer);

// The special-attack distance and life tests on the active opponent.
bool IsOpponentAt1000To2000(const S_OFFICER_AI& officer);
bool IsOpponentAt3000To4000(const S_OFFICER_AI& officer);
bool IsOpponentCloseAtLifeA(const S_OFFICER_AI& officer);
bool IsOpponentCloseAtLifeB(const S_OFFICER_AI& officer);
// A hostile troop near the officer's troop (troop in mode 9 with order 5 only).
bool IsNearHostileTroop(const S_OFFICER_AI& officer);
