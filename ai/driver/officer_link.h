// Whom an officer fights: the link to one opponent officer, refreshed at each think (and
// every frame for a player's unit under player control), with the claim a close-combat
// officer lays on its opponent and the stand-off alert a fight with a player's officer
// may raise.
//
// The searches ask CanFollowLinked / CanStartFollowing whether a candidate may be taken;
// they only decide whom to ask and in which order. Draws of the game generator are
// part of the behaviour: each step draws exactly where it says.
#pragma once

struct S_OFFICER_AI;

// The link step of a think: a drop when the officer may hold no link, a fresh search on
// the think-now bit, else the link holds while it may be followed; then one draw for the
// stand-off alert (none in challenge mode).
void UpdateLink(S_OFFICER_AI& officer);
// The link step of a player's unit under player control: with the think-now bit (never
// cleared here), the lowest-indexed followable officer within 2000.
void UpdatePlayerUnitLink(S_OFFICER_AI& officer);
// The ordered search for an opponent; null when none is found. Clears the think-now bit.
S_OFFICER_AI* FindLinkCandidate(S_OFFICER_AI& officer);
// Links the officer to the target (the linked bit and the opponent), with the claim rule:
// a close-combat officer linking an officer of another kind writes its troop into the
// target's claim.
void LinkOfficerAi(S_OFFICER_AI& officer, S_OFFICER_AI& target);
// Drops the link (no opponent, the linked bit clear).
void UnlinkOfficerAi(S_OFFICER_AI& officer);

// The sub-searches of FindLinkCandidate, each a record or null.
// Parameter set B: the nearest player's officer near a stance-1 officer, else the first
// stance-1 officer held at the stand-off point.
S_OFFICER_AI* FindAlertOpponent(S_OFFICER_AI& officer);
// The officer's side-plan task gives the opponent.
S_OFFICER_AI* FindPlanOpponent(S_OFFICER_AI& officer);
// The nearest players' officer within 2000.
S_OFFICER_AI* FindNearestPlayerOpponent(S_OFFICER_AI& officer);
// The remembered opponent, forgotten with one draw in ten (and still returned then).
S_OFFICER_AI* TakeRememberedOpponent(S_OFFICER_AI& officer);
// The current link within 500, else the nearest in the 3 x 3 navigation cells around.
S_OFFICER_AI* FindNearbyOpponent(S_OFFICER_AI& officer);
// Riding: the first active officer no more than 500 above.
S_OFFICER_AI* FindElevatedOpponent(S_OFFICER_AI& officer);
// The member of the targeted unit whose member slot is nearest to the officer's.
S_OFFICER_AI* FindPairedMemberOpponent(S_OFFICER_AI& officer);
// The first followable officer in index order.
S_OFFICER_AI* FindFirstOpponent(S_OFFICER_AI& officer);
