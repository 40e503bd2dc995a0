/*
 * Places won weapons into a working copy of a character's slots. Start copies the slots in,
 * TakeIntoFreeSlot fills a gap without a history entry, and Choose records a snapshot that Undo
 * restores.
 */
#include "screens/result/result_weapons.h"

#include <algorithm>
#include <iterator>

uint32_t GetPlayerWeaponRewards(const S_BATTLE_RESULT& result, uint32_t dwPlayer, const S_WEAPON_REWARD** ppFirst) {
  *ppFirst = nullptr;
  if (dwPlayer >= kResultPlayerCount) return 0;
  const S_WEAPON_REWARD* pFirst = &result.m_aWeapon[dwPlayer * kWeaponRewardsPerPlayer];
  *ppFirst = pFirst;
  // Counting stops at the first empty entry, so a reward stored behind a gap is not counted.
  uint32_t n = 0;
  while (n < kWeaponRewardsPerPlayer && pFirst[n].m_dwWeaponId < kWeaponIdEmpty) ++n;
  return n;
}

uint32_t FindFreeWeaponSlot(const S_WEAPON_SLOT (&aSlots)[kCharaWeaponSlotCount]) {
  for (uint32_t i = 0; i < kCharaWeaponSlotCount; ++i) {
    if (aSlots[i].m_dwWeaponId >= kWeaponIdEmpty) return i;
  }
  return kCharaWeaponSlotCount;
}

void S_WEAPON_CHOICES::Start(const S_WEAPON_SLOT (&aSlots)[kCharaWeaponSlotCount]) {
  std::copy(std::begin(aSlots), std::end(aSlots), std::begin(m_aSlot));
  m_dwChoices = 0;
}

bool S_WEAPON_CHOICES::TakeIntoFreeSlot(const S_WEAPON_REWARD& reward) {
  const uint32_t dwFree = FindFreeWeaponSlot(m_aSlot);
  if (dwFree >= kCharaWeaponSlotCount) return false;
  m_aSlot[dwFree] = WeaponRewardToSlot(reward);
  return true;
}

bool S_WEAPON_CHOICES::Choose(const S_WEAPON_REWARD& reward, uint32_t dwRow) {
  if (dwRow > kCharaWeaponSlotCount || m_dwChoices >= kWeaponRewardsPerPlayer) return false;
  // The snapshot is taken even for row 0, which gives the reward up, so each Undo matches exactly
  // one choice.
  std::copy(std::begin(m_aSlot), std::end(m_aSlot), std::begin(m_aaHistory[m_dwChoices]));
  if (dwRow > 0) m_aSlot[dwRow - 1] = WeaponRewardToSlot(reward);
  ++m_dwChoices;
  return true;
}

bool S_WEAPON_CHOICES::Undo() {
  if (m_dwChoices == 0) return false;
  --m_dwChoices;
  // Restoring all slots also removes weapons that went into free slots after that choice.
  std::copy(std::begin(m_aaHistory[m_dwChoices]), std::end(m_aaHistory[m_dwChoices]), std::begin(m_aSlot));
  return true;
}
