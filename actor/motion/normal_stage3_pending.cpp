// Stage 3 (continuation by the current motion) lands with the locomotion code; until
// then the continuation chooses nothing and the current motion keeps playing.
#include "actor/motion/update_action_normal.h"

bool CUpdateActionNormal::DecideStage3() { return false; }
