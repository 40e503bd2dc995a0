/*
 * Stores the hook set that the world's steps fetch, and keeps one said flag per hook so a missing
 * one, met every frame, prints a single line until the hooks are set again.
 */
#include "ai/world/officer_ai_hooks.h"

#include "engine/system/debug_print.h"

namespace {

S_OFFICER_AI_HOOKS g_OfficerAiHooks;
bool g_bOfficerAiHookSaid[static_cast<uint32_t>(EOfficerAiHook::Count)] = {};

// Indexed by EOfficerAiHook, so the names must stay in the enum's order.
const char* const kOfficerAiHookNames[static_cast<uint32_t>(EOfficerAiHook::Count)] = {
    "officer action AI driver", "horse AI driver", "officer position refresh", "officer movement check",
    "horse record refresh"};

}  // namespace

void SetOfficerAiHooks(const S_OFFICER_AI_HOOKS& hooks) {
  g_OfficerAiHooks = hooks;
  for (bool& bSaid : g_bOfficerAiHookSaid) bSaid = false;
}

const S_OFFICER_AI_HOOKS& GetOfficerAiHooks() { return g_OfficerAiHooks; }

void NoteOfficerAiHookMissing(EOfficerAiHook eHook) {
  const uint32_t dwHook = static_cast<uint32_t>(eHook);
  // The range test comes first because it guards the array read after it.
  if (dwHook >= static_cast<uint32_t>(EOfficerAiHook::Count) || g_bOfficerAiHookSaid[dwHook]) return;
  g_bOfficerAiHookSaid[dwHook] = true;
  zeb2::DebugPrintf("battle world: no %s is registered; its step is skipped\n", kOfficerAiHookNames[dwHook]);
}
