// A recording stand-in for the normal effect object and the operate manager, linked in
// place of theirs into the effect hub's tests: each operation is written to one log in
// call order, with its instance and its main arguments. Create makes a real engine
// object from the definition (so the hub's memory is really used and given back);
// the deferrable operations of an instance whose flags bit 4 is set go to the operate
// manager's queue record instead, as the real object does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/system/math_helpers.h"

namespace Effect {
class CNormalEffectObject;
}

namespace test_support {

struct S_EFFECT_CALL {
  std::string op;  // the operation, e.g. "Start", "QueueDetach"
  const Effect::CNormalEffectObject* pInstance;
  uint32_t dwValue;  // options, burst count, let-finish flag, node: by operation
  S_VECTOR4 vPoint;  // the position the operation was given, if any
  bool bSecond;      // a second point or matrix was given
  const void* pOwner;
};

std::vector<S_EFFECT_CALL>& EffectCallLog();
// Make Create fail from the nth call on (0: never).
void FailEffectCreateFrom(uint32_t dwCall);

}  // namespace test_support
