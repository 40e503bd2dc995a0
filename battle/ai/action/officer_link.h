// Whom an officer fights: the link to one opponent officer, refreshed at each think (and
// every frame for a player's unit under player control), with the claim a close-combat
// officer lays on its opponent.
#pragma once

struct S_OFFICER_AI;

// The link step of a think.
void UpdateLink(S_OFFICER_AI& officer);
// The link step of a player's unit under player control.
void UpdatePlayerUnitLink(S_OFFICER_AI& officer);
// The ordered search for an opponent; null when none is found.
S_OFFICER_AI* FindLinkCandidate(S_OFFICER_AI& officer);
// Links the officer to the target (the linked bit and the opponent), with the claim rule.
void LinkOfficerAi(S_OFFICER_AI& officer, S_OFFICER_AI& target);
