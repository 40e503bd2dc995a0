// Calls the normal strategy makes into parts of the action code that sit elsewhere or
// come later: a horse taking the reins. The hook may be null, and then nothing
// happens: no reins are taken. Owners register theirs at start-up; tests set doubles.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;
class CActHorse;

struct S_NORMAL_ACTION_HOOKS {
  // The horse takes the reins of its new rider.
  void (*pfnTakeReins)(CActHorse* pHorse);
};

// The hooks in use (all null until set).
const S_NORMAL_ACTION_HOOKS& GetNormalActionHooks();
void SetNormalActionHooks(const S_NORMAL_ACTION_HOOKS& hooks);
