// The officer action AI and the horse AI sit above the battle world: their frame
// driver, the horse pass and the per-record refreshes reach the world's frame steps
// through these pointers, set once at start-up by the parts that build them. A null
// pointer skips its step; the first skip of each is said once in the debug output.
#pragma once

#include <cstdint>

class CAttackPartyTable;
struct S_HORSE_AI;
struct S_OFFICER_AI;

struct S_OFFICER_AI_HOOKS {
  // The officer action AI's frame: it steps the party header and the 12 parties, then
  // the officers.
  void (*m_pfnUpdateOfficerAi)(CAttackPartyTable* pTable) = nullptr;
  // The horse AI's frame, handed the world's horse driver slot.
  void (*m_pfnUpdateHorseAi)(S_HORSE_AI** ppDriverSlot) = nullptr;
  // An officer record's position refresh (a player's unit every frame, others every
  // sixth frame on their phase).
  void (*m_pfnRefreshOfficerAiPosition)(S_OFFICER_AI* pRecord) = nullptr;
  // An officer record's movement and proximity check, every 30 frames on its phase.
  void (*m_pfnCheckOfficerAiMovement)(S_OFFICER_AI* pRecord) = nullptr;
  // The record of a horse in the actor manager's horse list, every frame.
  void (*m_pfnRefreshHorseAiRecord)(S_HORSE_AI* pRecord) = nullptr;
};

// Replaces every hook (an empty record clears them) and lets each missing one be said
// once again.
void SetOfficerAiHooks(const S_OFFICER_AI_HOOKS& hooks);
const S_OFFICER_AI_HOOKS& GetOfficerAiHooks();

// Which hook a skip names.
enum class EOfficerAiHook : uint32_t {
  UpdateOfficerAi,
  UpdateHorseAi,
  RefreshOfficerAiPosition,
  CheckOfficerAiMovement,
  RefreshHorseAiRecord,
  Count
};
// Says once (until the hooks are set again) that the step of a null hook is skipped.
void NoteOfficerAiHookMissing(EOfficerAiHook eHook);
