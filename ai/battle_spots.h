// Registration of battle spots: table A for the spots officers make, table B for the
// spots the battle load seeds at bases and walls. A spot is keyed by its area cell, so
// a cell holds at most one spot of each table.
#pragma once

#include <cstdint>

struct S_BATTLE_SPOT_TABLES;

// The spot's key: area cell x * 100 + cell z of the position.
int32_t GetBattleSpotKey(const float (&vPosition)[4]);
// Registers a spot at the position with the facing, stamped with frame dwFrame (the
// world's frame counter). A spot of the table already in the cell gives its key and
// stays as it is; otherwise the last free record takes the spot, its node the area node
// at the position. -1 when the table is full or the position lies under no area node.
int32_t RegisterBattleSpot(S_BATTLE_SPOT_TABLES* pTables, const float (&vPosition)[4], float fFacing,
                           uint32_t dwFrame);
int32_t RegisterBattleSpotB(S_BATTLE_SPOT_TABLES* pTables, const float (&vPosition)[4], float fFacing,
                            uint32_t dwFrame);
