// What refused an effect file at load: the check, its reason and the record it looked
// at. The load checks note it as they refuse (in every build, unlike their debug
// lines), so the loader can tell the user which definition was refused and why.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {

struct S_EFFECT_LOAD_REFUSAL {
  const char* pszCheck = nullptr;    // the check that refused, e.g. "ValidateEffectUnit"
  const char* pszWhy = nullptr;      // its reason
  const uint8_t* pRecord = nullptr;  // the list element it refused (null: not known)
};

// Forgets what was noted on this thread.
void EffectClearLoadRefusal();
// Notes a refusal on this thread. The first check and reason since the last clear are
// kept (the innermost check refuses first, and the checks that hold it refuse after
// it), and so is the first record given.
void EffectNoteLoadRefusal(const char* pszCheck, const char* pszWhy, const uint8_t* pRecord = nullptr);
// What was noted on this thread since the last clear.
const S_EFFECT_LOAD_REFUSAL& EffectLoadRefusal();

}  // namespace zeb2
