// Starting a troop AI record from its troop and the setters every order handler uses:
// the three order layers (campaign, tactical, movement) and the step target. Every
// target goes through the route check: a troop free to walk the area graph aims at the
// path point toward the target node instead of the target itself.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

// ResetTroopAiRecord; then, for a troop in play, active with its leader's node,
// position and facing, and its tactical, movement and step targets at that place.
void InitTroopAiFromTroop(S_TROOP_AI* pRecord, uint32_t dwTroop);

// Route-checked targets: when the troop's second flag word has none of bits 5-7 and a
// path point toward the node is found, the layer takes that point and node, else the
// given ones.
void SetCampaignTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]);
void SetTacticalTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]);
void SetMovementTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]);
void SetStepTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4], float fFacing);

// Campaign layer: the kind with no target; or with a node and point, moved off a
// gateway node to the nearest plain node when there is one.
void SetCampaignOrder(S_TROOP_AI* pRecord, uint32_t dwKind);
void SetCampaignOrderAtNode(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwNode, const float (&vPoint)[4]);

// Tactical layer: plain (target at the troop's own node and position), by troop, by
// census spot, or at a node and point.
void SetTacticalOrder(S_TROOP_AI* pRecord, uint32_t dwKind);
void SetTacticalOrderTroop(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwTroop);
void SetTacticalOrderSpot(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwSpot);
void SetTacticalOrderPoint(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwNode, const float (&vPoint)[4]);

// Movement layer, the same four forms.
void SetMovementState(S_TROOP_AI* pRecord, uint32_t dwState);
void SetMovementStateTroop(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwTroop);
void SetMovementStateSpot(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwSpot);
void SetMovementStatePoint(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwNode, const float (&vPoint)[4]);
