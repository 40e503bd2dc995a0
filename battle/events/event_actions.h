// The action dispatcher of the battle event script: each record changes the script's
// variables, the battle state, the AI's orders, the stage, the HUD or the sound, or
// shows a message. Operands are checked: one out of range makes the action do nothing,
// with a diagnostic.
#pragma once

#include <cstdint>

#include "battle/events/event_script.h"

// Runs the action record at the byte offset for player 0 or 1 (a troop operand of 36
// names that player's troop) and returns the position of the next record; the same
// position for a record that is unknown or does not fit (the runner then ends the
// stream).
uint32_t ExecuteEventAction(uint32_t dwPlayer, const S_EVENT_CODE& code, uint32_t dwOffset);
// The player index of the action that runs now.
uint32_t GetEventActionPlayer();
