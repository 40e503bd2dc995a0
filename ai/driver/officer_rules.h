// The rules every officer action asks before it engages, follows or attacks another
// officer, and the threat tests of the sensing: predicates over two officers, an
// officer and a position, or a position alone. They change nothing, except that the
// follow test of an officer moving to a target area may complete a route row.
//
// Officer flag bits named below are bits of S_OFFICER_AI::m_dwFlags; an officer's troop
// is the troop AI record its unit AI record points to. Distances are on the ground
// plane.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// --- position rules -------------------------------------------------------------------------
// The position stands 500 or more above the ground (the terrain's height on the map,
// ground 0 off the map, below y 0 or without terrain).
bool IsHighAboveGround(const float (&vPosition)[4]);
// The officer is within the maximum distance of the position, which lies in the given
// area: with bSameAreaOnly the area must be the officer's own (whatever its id);
// otherwise both areas must be real and, when they differ, joined by an open (2/2) link
// of the officer's node.
bool IsWithinReachInArea(const S_OFFICER_AI& officer, uint32_t dwArea, const float (&vPosition)[4], float fMaximum,
                         bool bSameAreaOnly);
// The officer stands within the angle in front of its linked opponent: the opponent's
// facing, or for a player's officer the direction its player's camera looks at it.
// False without a linked opponent.
bool IsFacingLinkedWithin(const S_OFFICER_AI& officer, float fMaximum);

// --- engagement rules -----------------------------------------------------------------------
// X's side is one Y's side fights.
bool IsHostileOfficer(const S_OFFICER_AI& x, const S_OFFICER_AI& y);
// A may act on B whatever their areas: a siege kind (22, 25, 33), or a ranged officer
// 500 above B, in water (flag 17) or high above the ground.
bool CanFireAcrossAreas(const S_OFFICER_AI& a, const S_OFFICER_AI& b);
// B may be engaged by A: available, hostile to A, and within A's reach of areas (across
// areas, the same area, or a flag-2 link of A's node to B's). False for a null B.
bool CanEngageOfficer(const S_OFFICER_AI* pB, const S_OFFICER_AI& a);
// A may hold an engagement at all; IsFreeToAct skips the test of a unit moving to its
// target area (whether the next area on its way lies behind an open link).
bool CanKeepFollowing(const S_OFFICER_AI& a);
bool IsFreeToAct(const S_OFFICER_AI& a);
// A may keep B as its linked opponent, and may take candidate B as one (no hostility,
// troop-flag or troop-order test: the link search has made them).
bool CanFollowLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b);
bool CanStartFollowing(const S_OFFICER_AI& a, const S_OFFICER_AI* pB);
// The two final tests of the follow rules: a ranged A aims at B within its kind's
// heading, pitch and distance limits; any other A can walk to B.
bool CanAimAtLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b);
bool CanWalkToLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b);
// A may attack the target now: its own motion and life allow it, and the target is
// ranged or can be reached (CanReachTarget).
bool CanAttackOfficer(const S_OFFICER_AI& a, const S_OFFICER_AI& target);
// A can get at the target: not across a plane-1 cell or a sheer height, into a
// garrison's own base areas only, and at a troop holding its post only near the post
// unless the target has strayed from it.
bool CanReachTarget(const S_OFFICER_AI& target, const S_OFFICER_AI& a);

// --- threat rules ---------------------------------------------------------------------------
// Other is an active officer hostile to self within 3000 (6000 for a ranged kind).
bool IsThreatWithinRange(const S_OFFICER_AI* pOther, const S_OFFICER_AI& self);
// The same, and other is in parameter set B (flag 19) with stance 1.
bool IsThreatOfStance1(const S_OFFICER_AI* pOther, const S_OFFICER_AI& self);

// --- unit query -----------------------------------------------------------------------------
// The officer's moves may take every link: its troop advances over all links (flag 18)
// or runs a side event (flag 5), it has a side-plan task, or it is in action 5.
bool IsUnitHeldBack(const S_OFFICER_AI& officer);
