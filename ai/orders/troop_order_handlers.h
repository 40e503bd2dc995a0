// The order handlers of the troop AI in handler-table order: movement states 0-12
// (entries 0-12), tactical kinds 0-13 (entries 13-26, entry 13 the decision), campaign
// kinds 0-8 (entries 27-35). The think loop dispatches through this table.
#pragma once

#include "ai/troop/troop_think.h"

const TroopAiHandlerTable& GetTroopOrderHandlers();
