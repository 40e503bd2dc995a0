// How firmly a base is held, and the two base-side questions a troop's refill asks:
// where a base's reinforcements gather and which garrison member is the base's
// special fighter (a unit type of kind 17).
//
// Bases are named by index (20 = none), troops by index (80 = none). Without a battle
// state every answer is the none value or 0.
#pragma once

#include <cstdint>

struct S_TROOP;
struct S_UNIT;

// The base kind's fixed value (kinds 0-6); 0 for a kind beyond the table.
int32_t GetBaseKindValue(uint32_t dwKind);

// The base's strength: its value plus the owner's troops resident on it (1 for a
// player's troop, else 30 plus its soldiers, 200 more for the side's commander troop)
// plus, while the base is held, the garrison's soldiers less its respawn maximum.
// A negative sum raises the base's value by the deficit and reads 0. While the battle
// is being set up (and no interim save resumes) the base kind's fixed value.
int32_t GetBaseStrength(uint32_t dwBase);
// GetBaseStrength's troop callback; pContext is an S_BASE_STRENGTH_SUM.
struct S_BASE_STRENGTH_SUM {
  uint32_t m_dwBase;
  int64_t m_nSum;
};
void BaseStrengthCallback(S_TROOP* pTroop, void* pContext);

// Where the base's new members appear: the node of its gateway entry while the base
// names one and is not on alert, else the base's own area node (128 = none).
uint32_t GetBaseRallyNode(uint32_t dwBase);

// The member number of the troop's last in-play member whose unit type is of kind 17;
// 10 when there is none.
uint32_t GetTroopKind17MemberNumber(uint32_t dwTroop);
// Its member callback; pContext is the uint32_t answer.
void FindKind17MemberCallback(S_UNIT* pUnit, void* pContext);
