// Who stands inside a side plan's rectangle: the troops of a side (the side-plan rules
// and the side AI's watch on the defenders) and the players' actors (the plan's
// messages are given only while a player is there).
#pragma once

#include <cstdint>

// The side's troops in play (every list) whose position, truncated, lies in plan p's
// rectangle, players' troops left out when asked; the last one counted goes to
// *pdwLast (80 when none). 0 for a side or plan of 3 or more, or without a battle.
uint32_t CountSideTroopsInPlanRect(uint32_t dwSide, uint32_t dwPlan, bool bSkipPlayerTroops, uint32_t* pdwLast);
// Some player's actor (by its officer entry's number), at its previous position, stands
// in plan p's rectangle; players in order.
bool IsPlayerInPlanRect(uint32_t dwPlan);
