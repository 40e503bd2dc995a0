/*
 * Both public functions run through one helper, which scans a table once for a spot with the same
 * cell key and for a free record, and fills the free record only if the scan met no match.
 */
#include "ai/battle_spots.h"

#include <cstring>

#include "ai/route/area_node_lookup.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"

namespace {

constexpr int32_t kNoKey = -1;

int32_t Register(S_BATTLE_SPOT (&table)[kBattleSpotTableSize], const float (&vPosition)[4], float fFacing,
                 uint32_t dwFrame) {
  const int32_t nKey = GetBattleSpotKey(vPosition);
  S_BATTLE_SPOT* pFree = nullptr;
  for (S_BATTLE_SPOT& spot : table) {
    // A record is in use while its node is below kAiNoNode, so the key left in a free record is
    // not compared.
    if (spot.m_byNode < kAiNoNode) {
      if (spot.m_nKey == nKey) return nKey;
    } else {
      // No break here: a later record may still hold the key, so the scan has to reach the end
      // first.
      pFree = &spot;
    }
  }
  if (pFree == nullptr) return kNoKey;
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(vPosition, &dwMain, &dwPart);
  // The part node wins over the main node when the position has both.
  const uint32_t dwNode = dwPart < kAiNoNode ? dwPart : dwMain;
  // A spot under no node would stay a free record: nothing is registered.
  if (dwNode >= kAiNoNode) return kNoKey;
  std::memcpy(pFree->m_vPos, vPosition, sizeof(pFree->m_vPos));
  pFree->m_fFacing = fFacing;
  // Writing the node is what turns the record from free to used.
  pFree->m_byNode = static_cast<uint8_t>(dwNode);
  pFree->m_nKey = nKey;
  pFree->m_dwLastTouch = dwFrame;
  return nKey;
}

}  // namespace

int32_t GetBattleSpotKey(const float (&vPosition)[4]) {
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(vPosition);
  // Cell x 12, z 34 gives 12 * 100 + 34 = 1234; keys stay distinct as long as z is below 100.
  return static_cast<int32_t>(cell.m_dwX * 100 + cell.m_dwZ);
}

int32_t RegisterBattleSpot(S_BATTLE_SPOT_TABLES* pTables, const float (&vPosition)[4], float fFacing,
                           uint32_t dwFrame) {
  return Register(pTables->m_A, vPosition, fFacing, dwFrame);
}

int32_t RegisterBattleSpotB(S_BATTLE_SPOT_TABLES* pTables, const float (&vPosition)[4], float fFacing,
                            uint32_t dwFrame) {
  return Register(pTables->m_B, vPosition, fFacing, dwFrame);
}
