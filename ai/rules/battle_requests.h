// The battle's request block: the announcement requests that the troop AI and the side
// events post during a frame, drained into announcements at the end of the world's
// update, and one short order text per scenario troop for the pause menu's army page.
//
// One block per battle on the game heap, reached through GetBattleRequestBlock(). When
// the heap cannot supply it the battle runs without: posts are refused, a drain does
// nothing and every order text reads empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"

// One announcement request; kind 16 is a free request.
struct S_BATTLE_REQUEST {
  uint8_t m_byKind = 16;
  uint8_t m_byTroop = 80;   // 80 none
  uint8_t m_bySecond = 80;  // second troop; 80 none
  uint8_t m_byBase = 20;    // 20 none
};
static_assert(sizeof(S_BATTLE_REQUEST) == 4);

inline constexpr uint8_t kBattleRequestFree = 16;

class CBattleRequestBlock {
 public:
  static constexpr uint32_t kTextCount = kScenarioTroopCount;  // 36
  static constexpr uint32_t kTextSize = 125;                   // 124 characters and the zero
  static constexpr uint32_t kRequestCount = 8;

  // Once per battle: the block from the game heap on a 16-byte boundary, requests free
  // and texts empty. Nothing when it exists already. False, with a diagnostic, when the
  // heap has no room; the battle then runs without the block.
  static bool Create();
  // The release of the battle routine: the block freed.
  static void Destroy();

  // Every request free (16, 80, 80, 20).
  void ResetRequests();
  // The first free request takes (kind, troop, second, base). Refused (false) in a
  // challenge battle (game-mode flag bit 14), for a player's own troop and when all
  // eight are taken.
  bool Post(uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond, uint32_t dwBase);
  // The eight requests in slot order, each announced when its message class allows it
  // (TryPostTroopMessage); then every request free again.
  void Drain();

  char m_szOrderText[kTextCount][kTextSize];
  S_BATTLE_REQUEST m_Request[kRequestCount];
};
static_assert(sizeof(CBattleRequestBlock) == 4532);
static_assert(offsetof(CBattleRequestBlock, m_Request) == 4500);

// The battle's block; null before Create and when the heap could not supply it.
CBattleRequestBlock* GetBattleRequestBlock();

// Through the battle's block: false without one.
bool PostBattleRequest(uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond, uint32_t dwBase);
// Order text t (CP1251, terminated); the empty text without a block and for t of 36 or
// more.
const char* GetTroopOrderText(uint32_t dwTroop);

// The battle world's records that the order texts read.
struct S_ORDER_TEXT_RECORDS {
  std::span<const S_TROOP_AI, kTroopCount> m_TroopAi;
  std::span<const S_UNIT_AI, kUnitCount> m_UnitAi;
  std::span<const S_AREA_PRESENCE, kCensusCount> m_Census;
};

// Every order text empty; nothing for a null block.
void ClearTroopOrderTexts(CBattleRequestBlock* pBlock);
// Order text t from troop t's AI records: what it does now, with the troop or base it
// acts on named in its side's colour. Empty for an inactive record and for a player's
// troop; nothing for t of 36 or more or a null block. At most 124 characters however
// long the names.
void BuildTroopOrderTexts(uint32_t dwTroop, CBattleRequestBlock* pBlock, const S_ORDER_TEXT_RECORDS& records);
// Troop t's action state (S_TROOP::m_dwActionState, the menus' icon) from its AI
// records by the order-text rules: attack for destroying a troop or taking a base,
// defend for holding, guarding or escorting, advance for moving on a target, retreat
// for falling back or withdrawing, standby otherwise; attack whenever its units fight
// a hostile troop and it is not retreating; none for an inactive record and a
// player's troop. For troops 0 to 79; nothing without a battle.
void UpdateTroopActionState(uint32_t dwTroop, const S_ORDER_TEXT_RECORDS& records);
// Both of the above for troop t from one reading of the rules (a troop's think).
void UpdateTroopOrder(uint32_t dwTroop, CBattleRequestBlock* pBlock, const S_ORDER_TEXT_RECORDS& records);
