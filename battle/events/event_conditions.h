// The condition interpreter of the battle event script. A condition reads the battle
// state, the script's variables or the stage and answers with a player mask: 0 false,
// 3 true for the battle (or both players), 1 or 2 true for the first or the second
// player only. In a one-player battle bit 1 is cleared from every result.
#pragma once

#include <cstdint>

#include "battle/events/event_script.h"

// Evaluates the record at the byte offset of the code into *pdwResult and returns the
// position behind it. Offset 0 (no tree) gives 3 and returns 0. An opcode outside the
// table reads as false before its negate flag (so a negated one is true) and returns
// its own offset; inside a group it stands for every remaining sub-record, and the
// group ends at its own size. A record that does not fit or an operand out of range
// gives false (the negate flag is not applied then), with a diagnostic.
uint32_t EvaluateEventCondition(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t* pdwResult);
