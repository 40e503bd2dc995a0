// The battle records of the interim save as one input of the battle_record_save target:
// the sides, troops, units, bases and players one after the other, in the snapshot's
// order and forms, then the 150 officer entries whose bodies a resume rebuilds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "battle/save/battle_record_save.h"
#include "battle/core/battle_state.h"
#include "battle/core/officer_entry.h"
#include "battle/troops/player_info.h"

namespace fuzz {

struct S_BATTLE_RECORD_IMAGE {
  S_BATTLE_SIDE_SAVE m_Side[kSideCount];
  S_TROOP_SAVE m_Troop[kTroopCount];
  S_UNIT_SAVE m_Unit[kUnitCount];
  S_BASE_SAVE m_Base[kBaseCount];
  S_PLAYER_SAVE m_Player[kMaxPlayers];
  S_OFFICER_SAVE m_Officer[kOfficerEntryCount];
};
static_assert(offsetof(S_BATTLE_RECORD_IMAGE, m_Officer) == 3 * 96 + 80 * 104 + 300 * 100 + 20 * 16 + 2 * 144);
static_assert(sizeof(S_BATTLE_RECORD_IMAGE) == offsetof(S_BATTLE_RECORD_IMAGE, m_Officer) + 150 * 28);

// Packs the battle's records, the players' records and the officer entries (with their
// actors as the actor services report them) into the image (zeros first).
inline void PackBattleRecords(const CBattleState& state, const CPlayerInfo& info, S_BATTLE_RECORD_IMAGE* pImage) {
  std::memset(pImage, 0, sizeof(*pImage));
  for (uint32_t s = 0; s < kSideCount; ++s) PackBattleSide(state.m_Side[s], &pImage->m_Side[s]);
  for (uint32_t t = 0; t < kTroopCount; ++t) PackTroop(state.m_Troop[t], &pImage->m_Troop[t]);
  for (uint32_t u = 0; u < kUnitCount; ++u) PackUnit(state, state.m_Unit[u], &pImage->m_Unit[u]);
  for (uint32_t b = 0; b < kBaseCount; ++b) PackBase(state.m_Base[b], &pImage->m_Base[b]);
  for (uint32_t p = 0; p < kMaxPlayers; ++p) SavePlayerRecord(info.m_Player[p], &pImage->m_Player[p]);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) SaveOfficerEntry(state.m_OfficerEntry[e], &pImage->m_Officer[e]);
}

}  // namespace fuzz
