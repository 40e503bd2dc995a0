// Calls the normal strategy makes into parts of the action code that sit elsewhere or
// come later: firing a bullet of the bullet world. The hook may be null, and then
// nothing happens: no bullet is fired. Its owner registers it at start-up; tests set
// doubles.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;

struct S_NORMAL_ACTION_HOOKS {
  // Fires a bullet of the kind from the position with the orientation, for the officer
  // number and the side record value.
  void (*pfnFireBullet)(uint32_t dwKind, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, int32_t nOfficer,
                        uint32_t dwSide);
};

// The hooks in use (all null until set).
const S_NORMAL_ACTION_HOOKS& GetNormalActionHooks();
void SetNormalActionHooks(const S_NORMAL_ACTION_HOOKS& hooks);
