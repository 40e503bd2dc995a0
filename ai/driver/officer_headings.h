// Two position helpers about an officer's linked opponent (m_pLinked): the heading to
// it and a point beside it to stand on. The caller makes sure the officer has a linked
// opponent.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// The heading from the officer to its linked opponent, atan2(dx, dz) of the float
// differences; 0 when they stand on the same x and z.
float GetYawToLinked(const S_OFFICER_AI& officer);
// A standing point 200 units to the side of the linked opponent (its heading from the
// officer turned by pi/2), kept on the map. When that point lies in neither node of
// its area cell that is the opponent's area (across a wall or river), the opponent's
// own position instead. The area written is always the opponent's.
void GetFlankPointOfLinked(const S_OFFICER_AI& officer, uint32_t* pdwArea, float (&vPosition)[4]);
