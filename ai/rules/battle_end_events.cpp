/*
 * Each function queues one runtime event whose last action ends the battle, and returns what the
 * post answered.
 */
#include "ai/rules/battle_end_events.h"

#include "ai/rules/runtime_event_builder.h"
#include "battle/events/event_script.h"
#include "battle/troops/player_info.h"

bool PostPlayerOfficerDefeat(uint32_t dwPlayer) {
  if (dwPlayer >= kMaxPlayers) return false;
  CRuntimeEventBuilder event(kBattleEndIdPlayerDefeat);
  // Added ahead of the end action, so the halt comes first.
  event.Action(kActionHaltComputerOfficers, {1});
  event.Action(kActionEndBattle, {dwPlayer != 0 ? 1u : 0u});
  return event.Post();
}

bool PostBattleTimeUpEvent() {
  CRuntimeEventBuilder event(kBattleEndIdTimeUp);
  event.Action(kActionEndBattle, {kBattleResultTimeUp});
  return event.Post();
}
