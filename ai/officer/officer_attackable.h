// Officer position rules the side AI and the officer action AI share.
#pragma once

struct S_OFFICER_AI;

// The area cell under the officer belongs to a base site and its default (second-part)
// node is the officer's own area: an officer holding a base site. False without a
// battle state.
bool IsOnBaseSiteCellOfOwnArea(const S_OFFICER_AI& officer);
