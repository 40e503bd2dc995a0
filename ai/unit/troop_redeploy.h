// Rebuilding a troop record on the field and moving a troop to another side: the event
// script brings a scenario troop back at a place (DeployTroopAt) or sets its members in
// formation (PlaceTroopAt); the battle rules form a new troop around a unit that
// changes sides (FormTroopFromUnit); a recruited troop moves with its officers to a
// new side (ChangeTroopSide).
#pragma once

#include <cstdint>

// The scenario troop released and set up again from its row, unplaced, at level 2,
// with named officers already fighting for its side replaced by generic ones; placed
// at the position (none keeps the row's place and heading); its campaign order back
// from the withdrawal snapshot.
void DeployTroopAt(uint32_t dwTroop, const float (*pvPosition)[4], float fHeading);
// Clears the not-placed bits of the troop and its members; with a position, the troop
// stands there and each member at its formation point (the troop position when that
// point is not usable). The troop AI restarts with its campaign kind kept.
void PlaceTroopAt(uint32_t dwTroop, const float (*pvPosition)[4], float fHeading);
// Troop t is formed around unit u (of another troop), which joins t's side with its
// officers; false, with t left as it was, when the free-unit ring is too short.
bool FormTroopFromUnit(uint32_t dwTroop, uint32_t dwUnit);
// The troop, its lists and its officers move to side s.
void ChangeTroopSide(uint32_t dwTroop, uint32_t dwSide);
