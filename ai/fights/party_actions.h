// The actions of an officer that has joined one of the battle world's twelve attack
// parties: gather at the party's spot (or take its place on the volley line), stand
// ready, and strike together with the others once the party's own step closes it.
// Each execution works on the record being stepped; the decisions are the linked-fight
// table's.
//
// A member whose link is lost, whose AI kind has no party for the action, or whose id
// the party no longer holds finishes at its next think without striking.
#pragma once

#include <cstdint>

struct S_ATTACK_PARTY;
struct S_OFFICER_AI;

// The party record a member of the action uses, by its AI kind; null when the kind
// has none for that action (or there is no world).
S_ATTACK_PARTY* FindPartyOfAction(const S_OFFICER_AI& officer, int32_t nAction);

// 63 and 64: gather, then charge (button 1 with a variant mark).
void ExecutePartyCharge(S_OFFICER_AI& officer);
void ExecutePartyChargeSecond(S_OFFICER_AI& officer);
// 65 and 99: gather, then button 1 and the jump strike.
void ExecutePartyStrike(S_OFFICER_AI& officer);
void ExecutePartyR16Strike(S_OFFICER_AI& officer);
// 66: keep the charge going for up to 120 frames while the attack lasts.
void ExecutePartyFollowCharge(S_OFFICER_AI& officer);
// 73: take the line place, aim and hold the shot; release together.
void ExecutePartyVolley(S_OFFICER_AI& officer);
// 85 and 86: gather on the line angle, charge along it, ride on.
void ExecutePartyRideCharge(S_OFFICER_AI& officer);
void ExecutePartyRideOn(S_OFFICER_AI& officer);
// 98: face the linked officer where it stands, then charge.
void ExecutePartyR16Charge(S_OFFICER_AI& officer);
