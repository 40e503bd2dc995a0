#include "effect/actions/action_effect_kinds.h"

namespace Effect {

namespace {

// Every kind's operations; a kind without a start never starts.
constinit const S_ACTION_EFFECT_KIND kKinds[kActionEffectKindCount] = {};

}  // namespace

const S_ACTION_EFFECT_KIND* GetActionEffectKinds() { return kKinds; }

}  // namespace Effect
