// Inputs of the camp_records target: game-data images as the save file holds them: a
// fresh game, one whose officers are all available with
// weapons in every slot and learned skills, horses in every stall; and the same with
// records past their ranges (levels, breeds, weapon ids, equipped slots, costume and
// masks with every bit) for the load's checks and the pages to meet.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/save/game_data.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace fuzz {

inline std::vector<uint8_t> CampRecordsImage(CGameData& data) {
  return std::vector<uint8_t>(data.GetImage(), data.GetImage() + kGameDataImageSize);
}

inline std::vector<FuzzInput> CampRecordsSeeds() {
  std::vector<FuzzInput> seeds;
  auto* pData = new CGameData();
  seeds.push_back({"fresh", CampRecordsImage(*pData)});
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    S_CHARA_RECORD& r = pData->m_aCharaRecord[c];
    r.m_byUnlocked = 1;
    r.m_dwLevel = c;
    r.m_qwSkills = (uint64_t{1} << (c + 1)) - 1;
    r.m_dwCurrentSlot = c % 8;
    for (uint32_t s = 0; s < 8; ++s) r.m_weaponSlots[s].m_dwWeaponId = (c * 8 + s) % 140;
  }
  for (uint32_t h = 0; h < kHorseRecordCount; ++h) {
    pData->m_aHorseRecord[h].m_iBreed = static_cast<int32_t>(h);
    pData->m_aHorseRecord[h].m_iExperience = static_cast<int32_t>(h * 700);
    pData->m_aHorseRecord[h].m_iNameAdjective = static_cast<int32_t>(h * 4);
    pData->m_aHorseRecord[h].m_iNameNoun = static_cast<int32_t>(31 - h);
  }
  seeds.push_back({"every_officer_and_stall", CampRecordsImage(*pData)});
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    S_CHARA_RECORD& r = pData->m_aCharaRecord[c];
    r.m_dwLevel = 0xFFFFFFF0u + c;
    r.m_qwSkills = ~uint64_t{0};
    r.m_dwCurrentSlot = 8 + c;
    r.m_dwVariant = 7;
    for (uint32_t s = 0; s < 8; ++s) r.m_weaponSlots[s].m_dwWeaponId = 0xFFFFFFFFu - s * 100;
  }
  for (uint32_t h = 0; h < kHorseRecordCount; ++h) {
    pData->m_aHorseRecord[h].m_iBreed = h % 2 == 0 ? -2 : 1000;
    pData->m_aHorseRecord[h].m_iExperience = -1;
    pData->m_aHorseRecord[h].m_iNameAdjective = 1000;
    pData->m_aHorseRecord[h].m_iNameNoun = -5;
  }
  seeds.push_back({"records_past_their_ranges", CampRecordsImage(*pData)});
  delete pData;
  return seeds;
}

}  // namespace fuzz
