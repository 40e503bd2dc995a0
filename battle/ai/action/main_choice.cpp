#include "battle/ai/action/main_choice.h"

#include "battle/ai/action/officer_action_table.h"

// The ids of this file are registered as their handlers land.
void RegisterMainChoiceActions() {}
