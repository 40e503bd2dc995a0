/*
 * Counts a side's officers around a cell by asking the current battle world's spatial hash.
 */
#include "ai/view_crowd_query_impl.h"

#include "ai/battle_world.h"
#include "engine/system/debug_print.h"

uint32_t CViewCrowdQuery::CountSideOfficers(uint32_t dwSide, int32_t nCellX, int32_t nCellZ, int32_t nRadius) {
  const CBattleWorld* pWorld = GetBattleWorld();
  if (pWorld == nullptr) {
    // The exchange lets one caller print, even when several threads arrive together.
    if (!m_bSaidNoWorld.exchange(true, std::memory_order_relaxed)) {
      zeb2::DebugPrintf("CountSideOfficers: there is no battle world; no officer is counted\n");
    }
    return 0;
  }
  // Checked before the casts, which would turn -1 into 4294967295.
  if (nCellX < 0 || nCellZ < 0 || nRadius < 0) return 0;
  return pWorld->m_NavMap.GetHash().QueryWindow(static_cast<uint32_t>(nCellX), static_cast<uint32_t>(nCellZ),
                                                static_cast<uint32_t>(nRadius), dwSide);
}
