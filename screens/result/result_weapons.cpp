#include "screens/result/result_weapons.h"

uint32_t GetPlayerWeaponRewards(const S_BATTLE_RESULT& result, uint32_t dwPlayer, const S_WEAPON_REWARD** ppFirst) {
  *ppFirst = nullptr;
  if (dwPlayer >= kResultPlayerCount) return 0;
  const S_WEAPON_REWARD* pFirst = &result.m_aWeapon[dwPlayer * kWeaponRewardsPerPlayer];
  *ppFirst = pFirst;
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
