/*
 * Collects announcement requests in a fixed set of slots and passes them to the announcement
 * builders in one sweep. A single heap block, held in a file-local pointer, carries both the slots
 * and the order texts. The free functions go through that pointer and answer false or an empty
 * string while it is null, so Create has to run before a post can succeed.
 */
#include "ai/rules/battle_requests.h"

#include <new>

#include "app/core/game_heap.h"
#include "ai/rules/battle_announcements.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/debug_print.h"

namespace {

CBattleRequestBlock* g_pRequestBlock = nullptr;

bool IsRequestPlayersTroop(uint32_t dwTroop) {
  const CPlayerInfo& info = GetPlayerInfo();
  for (const S_PLAYER_RECORD& record : info.m_Player) {
    // The sign is tested before the cast, because -1 would otherwise become 4294967295 and be
    // compared as a troop number.
    if (record.m_nTroop >= 0 && static_cast<uint32_t>(record.m_nTroop) == dwTroop) return true;
  }
  return false;
}

}  // namespace

bool CBattleRequestBlock::Create() {
  if (g_pRequestBlock != nullptr) return true;
  void* pMemory = GameHeapAlloc(16, sizeof(CBattleRequestBlock));
  if (pMemory == nullptr) {
    zeb2::DebugPrintf("CBattleRequestBlock::Create: the game heap has no block of %zu bytes; no announcement "
                      "requests or order texts this battle\n",
                      sizeof(CBattleRequestBlock));
    return false;
  }
  g_pRequestBlock = new (pMemory) CBattleRequestBlock();
  g_pRequestBlock->ResetRequests();
  ClearTroopOrderTexts(g_pRequestBlock);
  return true;
}

void CBattleRequestBlock::Destroy() {
  CBattleRequestBlock* pBlock = g_pRequestBlock;
  if (pBlock == nullptr) return;
  // Cleared before the block is torn down, so the accessors already find no block and a second
  // call returns early.
  g_pRequestBlock = nullptr;
  // The block was built by placement new, so its destructor is called by hand before the memory
  // goes back to the heap.
  pBlock->~CBattleRequestBlock();
  GetGameHeap().Free(pBlock);
}

void CBattleRequestBlock::ResetRequests() {
  for (S_BATTLE_REQUEST& request : m_Request) request = S_BATTLE_REQUEST{};
}

bool CBattleRequestBlock::Post(uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond, uint32_t dwBase) {
  if (GetGameModeState().TestFlags(kGameModeFlagChallenge)) return false;
  // Only the first troop is tested; a player's troop can still be named as the second.
  if (IsRequestPlayersTroop(dwTroop)) return false;
  for (S_BATTLE_REQUEST& request : m_Request) {
    if (request.m_byKind != kBattleRequestFree) continue;
    request.m_byKind = static_cast<uint8_t>(dwKind);
    // Values are cut to one byte, so they must stay below 256; a troop of 256 would be stored as
    // 0.
    request.m_byTroop = static_cast<uint8_t>(dwTroop);
    request.m_bySecond = static_cast<uint8_t>(dwSecond);
    request.m_byBase = static_cast<uint8_t>(dwBase);
    return true;
  }
  return false;
}

void CBattleRequestBlock::Drain() {
  // A refused class or an unknown kind drops the request silently; announced or not,
  // every request is free afterwards.
  for (const S_BATTLE_REQUEST& request : m_Request) {
    if (request.m_byKind == kBattleRequestFree) continue;
    AnnounceRequest(request.m_byKind, request.m_byTroop, request.m_bySecond, request.m_byBase);
  }
  ResetRequests();
}

CBattleRequestBlock* GetBattleRequestBlock() { return g_pRequestBlock; }

bool PostBattleRequest(uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond, uint32_t dwBase) {
  return g_pRequestBlock != nullptr && g_pRequestBlock->Post(dwKind, dwTroop, dwSecond, dwBase);
}

const char* GetTroopOrderText(uint32_t dwTroop) {
  if (g_pRequestBlock == nullptr || dwTroop >= CBattleRequestBlock::kTextCount) return "";
  return g_pRequestBlock->m_szOrderText[dwTroop];
}

void ClearTroopOrderTexts(CBattleRequestBlock* pBlock) {
  if (pBlock == nullptr) return;
  // A zero in the first byte is enough to make a text read as empty; the other 124 bytes are left
  // as they were.
  for (char(&szText)[CBattleRequestBlock::kTextSize] : pBlock->m_szOrderText) szText[0] = '\0';
}
