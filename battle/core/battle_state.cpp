/*
 * Creates and destroys the single battle-state block, which g_pBattleState points to, and answers
 * lookups on it. The block is built in place in game-heap memory, so teardown runs its destructor
 * by hand before the memory is freed. The free functions at the end forward to the block or search
 * its roster, and give false or 0 while none exists.
 */
#include "battle/core/battle_state.h"

#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "battle/services/battle_hud_services.h"
#include "platform/os.h"

CBattleState* g_pBattleState = nullptr;

// Refills the free lists with every index they can hand out; spare troops are pushed as troop
// numbers starting at kFirstSpareTroop, not from 0.
void S_SPAWN_POOLS::Rebuild() {
  m_FreeOfficerEntries.Attach(m_adwOfficerEntryStorage, kOfficerEntryCount);
  for (uint32_t i = 0; i < kOfficerEntryCount; ++i) m_FreeOfficerEntries.Push(i);
  m_FreeUnits.Attach(m_adwUnitStorage, kUnitCount);
  for (uint32_t i = 0; i < kUnitCount; ++i) m_FreeUnits.Push(i);
  m_SpareTroops.Attach(m_adwSpareTroopStorage, kSpareTroopCount);
  for (uint32_t i = 0; i < kSpareTroopCount; ++i) m_SpareTroops.Push(kFirstSpareTroop + i);
}

CBattleState::CBattleState() : m_dwScenarioFileSize(0), m_pWork(nullptr), m_dwTaskCounter(0), m_dwAreaChangeCount(0) {
  std::memset(m_awAreaCellPool, 0, sizeof(m_awAreaCellPool));
  std::memset(m_abySideNodePool, 0, sizeof(m_abySideNodePool));
  std::memset(m_adwUnitTypeStorage, 0, sizeof(m_adwUnitTypeStorage));
  m_UnitTypes.Attach(m_adwUnitTypeStorage, kUnitTypeNone);
}

CBattleState::~CBattleState() {
  m_UnitTypes.Release();
  // The records release their own lists as they are destroyed; the scenario file is
  // the block's only heap block.
  ReleaseScenarioFile();
}

// kNoScenarioText fails the size test and so reads as empty. The memchr keeps a text without a
// terminating zero inside the file from being read past its end.
const char* CBattleState::GetScenarioText(uint32_t dwOffset) const {
  if (m_ScenarioFile.m_pbyData == nullptr || dwOffset >= m_dwScenarioFileSize) return "";
  const char* pszText = reinterpret_cast<const char*>(m_ScenarioFile.m_pbyData + dwOffset);
  return std::memchr(pszText, 0, m_dwScenarioFileSize - dwOffset) != nullptr ? pszText : "";
}

void CBattleState::ReleaseScenarioFile() {
  if (m_ScenarioFile.m_pbyData != nullptr) {
    // The HUD must not keep addresses into a file that is given back.
    BindMessageList(kScenarioMessageListFirst, S_SCENARIO_MESSAGE_LIST{});
    BindMessageList(kScenarioMessageListSecond, S_SCENARIO_MESSAGE_LIST{});
  }
  m_ScenarioFile.Release();
  m_dwScenarioFileSize = 0;
}

// Reads only dwSide's own mask: with mask 6 (binary 110), 6 >> 1 & 1 is 1, so side 1 is hostile,
// while side 0 is not.
bool CBattleState::IsSideHostile(uint32_t dwSide, uint32_t dwOther) const {
  if (dwSide >= kSideCount || dwOther >= kSideCount) return false;
  return (m_Side[dwSide].m_dwHostileMask >> dwOther & 1u) != 0;
}

// The range tests are repeated because IsSideHostile also gives false for an invalid side, which
// must not count as friendly.
bool CBattleState::IsSideFriendly(uint32_t dwSide, uint32_t dwOther) const {
  return dwSide < kSideCount && dwOther < kSideCount && !IsSideHostile(dwSide, dwOther);
}

CBattleState* CreateBattleState() {
  if (g_pBattleState != nullptr) {
    plat::OutputDebugStringA("CreateBattleState: a battle-state block exists already\n");
    return nullptr;
  }
  void* pMemory = GameHeapAlloc(16, sizeof(CBattleState));
  if (pMemory == nullptr) return nullptr;
  g_pBattleState = new (pMemory) CBattleState();
  return g_pBattleState;
}

void DestroyBattleState() {
  CBattleState* pState = g_pBattleState;
  if (pState == nullptr) return;
  // Cleared first, so the global lookups find no block while the destructor runs.
  g_pBattleState = nullptr;
  pState->~CBattleState();
  GetGameHeap().Free(pState);
}

bool IsSideHostile(uint32_t dwSide, uint32_t dwOther) {
  return g_pBattleState != nullptr && g_pBattleState->IsSideHostile(dwSide, dwOther);
}

bool IsSideFriendly(uint32_t dwSide, uint32_t dwOther) {
  return g_pBattleState != nullptr && g_pBattleState->IsSideFriendly(dwSide, dwOther);
}

// The first roster match wins; 0 also stands for a character not in the roster.
uint32_t GetCharacterWeaponGrade(uint32_t dwCharacter) {
  const CBattleState* pState = g_pBattleState;
  if (pState == nullptr || dwCharacter > 40) return 0;
  for (const S_ROSTER_ENTRY& entry : pState->m_Roster) {
    if (entry.m_dwUnitType == dwCharacter) return entry.m_dwVariant;
  }
  return 0;
}
