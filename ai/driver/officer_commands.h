// The pad commands a computer-controlled officer hands to its actor: a button set and a
// facing wish in the officer's action record, written through the small operations
// below by every action handler and mover. Each operation writes the whole set at
// once (a press, a hold, a release, a fixed pair) and, where it names one, a heading
// to turn to; the weighted ones draw the game generator once and pick among presses.
//
// The button model: button b (0..18) owns bit b (pressed this frame) and bit b + 19
// (held) of one 64-bit set, kept as two words, low word first. Record flag bit 9
// keeps the facing wish between thinks, bit 10 keeps the held bits (the driver drops
// the pressed ones after the frame); with bit 10 clear the whole set is cleared after
// the frame, so a press lasts one frame and a hold until something else writes the set.
//
// A heading that is not a finite number never becomes a facing wish: "no facing" (2 pi,
// bit 9 clear) is written instead, so a broken computation upstream leaves the actor
// without a turn rather than turning it towards garbage.
#pragma once

#include <cstdint>

#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"

// A button value: its pressed and held bits in the 64-bit set.
constexpr uint64_t OfficerButton(uint32_t dwButton) {
  return (uint64_t{1} << dwButton) | (uint64_t{1} << (dwButton + 19));
}

// The button values the officer AI writes (low word = bits 0..31, high word = 32..63).
inline constexpr uint64_t kOfficerButton0 = OfficerButton(0);    // normal attack
inline constexpr uint64_t kOfficerButton1 = OfficerButton(1);    // charge attack
inline constexpr uint64_t kOfficerButton2 = OfficerButton(2);    // walk along the facing
inline constexpr uint64_t kOfficerButton3 = OfficerButton(3);    // special attack
inline constexpr uint64_t kOfficerButton4 = OfficerButton(4);    // move while riding
inline constexpr uint64_t kOfficerButtonGuard = OfficerButton(5);
inline constexpr uint64_t kOfficerButton0Guard = kOfficerButton0 | kOfficerButtonGuard;
inline constexpr uint64_t kOfficerButton1Guard = kOfficerButton1 | kOfficerButtonGuard;
inline constexpr uint64_t kOfficerButton3Guard = kOfficerButton3 | kOfficerButtonGuard;
inline constexpr uint64_t kOfficerButton7 = OfficerButton(7);    // Ravok attack
inline constexpr uint64_t kOfficerButton13 = OfficerButton(13);  // the AI's own defensive hold
inline constexpr uint64_t kOfficerButton14 = OfficerButton(14);  // aimed shot
inline constexpr uint64_t kOfficerButton15 = OfficerButton(15);
inline constexpr uint64_t kOfficerButton16 = OfficerButton(16);
inline constexpr uint64_t kOfficerButton17 = OfficerButton(17);
inline constexpr uint64_t kOfficerButton18 = OfficerButton(18);

// The held bit of button b.
constexpr uint64_t OfficerButtonHeld(uint32_t dwButton) { return uint64_t{1} << (dwButton + 19); }

// The button set of a record as one value, and writing one whole.
uint64_t GetOfficerButtons(const S_OFFICER_AI& officer);
void SetOfficerButtons(S_OFFICER_AI& officer, uint64_t qwButtons);

// --- guard and face holds ---------------------------------------------------------------
// Every button released and a facing wish h kept (bit 9 set, bit 10 cleared).
void FaceOnly(S_OFFICER_AI& officer, float fHeading);
// Guard first, then face: once the set is the guard held alone, facing h; otherwise
// no facing, and the guard pressed and held (bit 10) unless its held bit is already set.
void GuardAndFace(S_OFFICER_AI& officer, float fHeading);
// The same with the defensive button 13.
void DefendAndFace(S_OFFICER_AI& officer, float fHeading);
// Button 13 held without facing (written with bit 10 unless already held).
void RaiseDefence(S_OFFICER_AI& officer);
// GuardAndFace for a horse record (its flag bits 3 and 4 in place of 9 and 10).
void HoldButton5TowardHeading(S_HORSE_AI& horse, float fHeading);

// --- clearing and plain presses (bit 10 cleared unless named) ------------------------------
void ClearOfficerCommand(S_OFFICER_AI& officer);
void PressButton0Facing(S_OFFICER_AI& officer, float fHeading);
void PressButton1Facing(S_OFFICER_AI& officer, float fHeading);
void PressButton0(S_OFFICER_AI& officer);
void PressButton1(S_OFFICER_AI& officer);
// Button 1 with facing h and record flag bit 13 set.
void PressButton1FacingMarked(S_OFFICER_AI& officer, float fHeading);
void PressButton4Facing(S_OFFICER_AI& officer, float fHeading);
void PressButton4FacingB(S_OFFICER_AI& officer, float fHeading);
// Button 2 with facing h, bit 10 set.
void PressButton2FacingHold(S_OFFICER_AI& officer, float fHeading);
// As PressButton2FacingHold, after ORing 32 into the actor's attack-variant request
// bits unless the unit kind is 22..28 or 33.
void WalkButton2Marked(S_OFFICER_AI& officer, float fHeading);
void PressButton2(S_OFFICER_AI& officer);
void PressButton16(S_OFFICER_AI& officer);
void PressButton7(S_OFFICER_AI& officer);

// --- holds: the set is written (with bit 10) only when the button is not held yet ---------
void HoldGuard(S_OFFICER_AI& officer);
void HoldButton1Facing(S_OFFICER_AI& officer, float fHeading);
void HoldButton14(S_OFFICER_AI& officer);
void PressButton17(S_OFFICER_AI& officer);
void PressButton17Facing(S_OFFICER_AI& officer, float fHeading);
void PressButton18(S_OFFICER_AI& officer);

// --- guard combinations: facing h; button 0 or 1 held switches to guard alone; neither
// held gives the button with the guard; guard alone held changes nothing ----------------
void PressGuardButton0(S_OFFICER_AI& officer, float fHeading);
void PressGuardButton1(S_OFFICER_AI& officer, float fHeading);

// --- power-attack variants: a value ORed into the actor's attack-variant request bits,
// then button 1 with a facing wish ---------------------------------------------------------
void PressButton1Variant2Or3(S_OFFICER_AI& officer, float fHeading, bool bAlt);  // 3 when bAlt, else 2
void PressButton1Variant5(S_OFFICER_AI& officer, float fHeading);
void PressButton1Variant1(S_OFFICER_AI& officer);  // faces the officer's current facing
void PressButton1Variant8Or9(S_OFFICER_AI& officer, float fHeading, bool bAlt);  // 9 when bAlt, else 8
void PressButton1Variant17(S_OFFICER_AI& officer, float fHeading);

// --- full-gauge presses: the actor's special gauge filled (its maximum, truncated),
// the seconds counter cleared, then button 3 (with guard for the third) held ------------
void PressButton3FullGaugeFacing(S_OFFICER_AI& officer, float fHeading);
void PressButton3FullGauge(S_OFFICER_AI& officer);
void PressButton3GuardFullGaugeFacing(S_OFFICER_AI& officer, float fHeading);

// When the actor's current motion row has flag 16: facing 3 pi / 4, buttons and bit 10
// cleared, true. Otherwise false, nothing changed.
bool TurnToFixedHeadingIfFlagged(S_OFFICER_AI& officer);
// Off the heading by more than pi / 16: a one-frame facing wish h, buttons cleared.
// Aligned: no facing and button 2. Bits 9 and 10 cleared either way.
void PressButton2WhenFacing(S_OFFICER_AI& officer, float fHeading);

// --- defence ------------------------------------------------------------------------------
// A player's unit's officer in a demonstration battle (the AI drives it) guards with
// button 5; every other officer defends with button 13.
void HoldDefence(S_OFFICER_AI& officer);
void HoldDefenceFacing(S_OFFICER_AI& officer, float fHeading);
// One draw r (0..99) against the cumulative percentages: defend facing h, h + pi,
// h + pi / 2, h - pi / 2; beyond them HoldDefence.
void ChooseDefenceFacing(S_OFFICER_AI& officer, float fHeading, int32_t nP1, int32_t nP2, int32_t nP3, int32_t nP4);
// One draw: below 15 guard facing h + pi / 2, below 30 h - pi / 2, else HoldGuard.
void RandomSideTurnOrGuard(S_OFFICER_AI& officer, float fHeading);

// --- weighted presses: one draw r (0..99); true when a bucket held r ----------------------
bool PressButton0Or1Facing(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2);
bool PressButton0Or1(S_OFFICER_AI& officer, int32_t nP1, int32_t nP2);
bool PressButton1Chain(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2);
bool PressButton0Or1Chain(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2, int32_t nP3);
bool PressGuardButton0Or1(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2);
// Button 4 facing h - pi / 12, h + pi, h + pi / 4 or h - pi / 4 by the buckets.
bool RandomButton4(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2, int32_t nP3, int32_t nP4);
// RandomButton4 with the weights 20, 20, 30, 30: always true.
bool RandomButton4B(S_OFFICER_AI& officer, float fHeading);

// --- others -------------------------------------------------------------------------------
// Clears the officer's command, then one draw gives item effect 9 (below 40), 10 (below
// 80) or 11 to the actor of officer nOfficer. An officer id outside 0..149 (150 = none)
// draws and applies nothing.
void GiveRandomItem(S_OFFICER_AI& officer, int32_t nOfficer);
// Writes the position into the aim point of the actor with the number; nothing when
// there is no such actor.
void SetActorAimPoint(int32_t nActor, const float (&vPosition)[4]);
