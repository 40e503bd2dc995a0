// Rules applied to the officers during play. Area attrition: every area node carries,
// per side, an attrition level (its side bytes: 0, 1 or 2; 3 = none) set by the event
// script's side-area flags and by bases an officer has claimed; officers, soldiers and
// players of a side standing where their level is below 3 lose life down to a floor.
// A claimed base sets the claim level on the sides its claimer fights. Officer action
// effects: an officer in the claiming state claims the base he stands at, and one
// with skill bit 56 raises a gauge of the troops around him whose sides do not fight
// his. The frame step also keeps each leading officer's unit value in step with his
// life.
//
// The battle-state frame step calls ApplyAreaAttrition and SyncOfficerUnitValues once
// a frame; the actors' officer action timing calls ApplyOfficerActionEffects. Main
// thread.
#pragma once

#include <cstdint>

// The attrition of one level (0 to 2): life lost per second, and the floors in
// percent of the maximum for named officers and players, other officers, and the
// soldiers' pool (unit word 13 against its maximum, word 14).
struct S_ATTRITION_LEVEL {
  int32_t m_nLossPerSecond;
  int32_t m_nNamedFloor;
  int32_t m_nOfficerFloor;
  int32_t m_nSoldierFloor;
};
inline constexpr uint32_t kAttritionLevelCount = 3;
inline constexpr S_ATTRITION_LEVEL kAttritionLevel[kAttritionLevelCount] = {
    {20, 70, 30, 30},
    {30, 60, 20, 20},
    {40, 50, 10, 10},
};
// A side byte of 3 means no attrition for that side.
inline constexpr uint8_t kAttritionNone = 3;

// Skill bits of an officer entry read here.
inline constexpr uint32_t kSkillClaimLevel1 = 41;
inline constexpr uint32_t kSkillClaimLevel2 = 42;
inline constexpr uint32_t kSkillRaiseHostileGauge = 56;
// An officer entry in this state claims the base where he stands.
inline constexpr uint32_t kOfficerStateClaiming = 3;

// Once a frame: nothing while any of mode flag bits 2, 3, 9, 10, 11, 20, 21 or 22 is
// set; otherwise the nodes n, n + 60 and n + 120 (n = frame mod 60) that are in use
// get their side bytes again and, where a level applies, their officers and soldiers
// lose life for one second; then ApplyPlayerAttrition.
void ApplyAreaAttrition();
// Each player's actor, unless its current unit data exempts it, loses a sixtieth of
// its level's loss per second while its life is above the named-officer floor of the
// level of its side byte where it stands.
void ApplyPlayerAttrition();
// The unit of every leading, undefeated officer gets his life / maximum life x 1,000,
// rounded (at most 1,000; 0 for a maximum of 0).
void SyncOfficerUnitValues();

// An officer's timed action of the given length in frames: a claiming officer claims
// the base he stands at; with skill bit 56 the troops around him of the sides that do
// not fight his get at least the action's length in whole seconds (rounded up) in
// their second gauge.
void ApplyOfficerActionEffects(uint32_t dwOfficer, uint32_t dwFrames);
// Claims the base of the officer's node (else the base whose open post he stands at)
// for his side when nobody has claimed it and its objects are off: claim level by
// skill bits 42 and 41, the base's second gauge full, the troops there of the sides
// his side fights rested (fifth gauge at most 30), the base's objects on, and the
// claim posted to the AI with a random named troop of the base's side when the base is
// his side's.
void ClaimBase(uint32_t dwOfficer);
// Troops of the sides that do not fight the officer's (their masks lack his side; at
// most 36, halted ones left out) within 2,000 of his actor on the ground get their
// second gauge raised to the seconds, within its limit; a higher value stays.
void RaiseHostileTroopGauge(uint32_t dwOfficer, uint32_t dwSeconds);
