// Seeds of the combat_rows target: a bullet table and a unit motion file written by the
// table and motion writers. The striking set sweeps every volume kind with the clash,
// low-attack and both-entries flags; the launching set fires every projectile kind
// from every volume kind with offsets and intervals; the short set cuts both files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/core/unit_motion_data.h"
#include "tools/actor/act_table_writer.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/pack_writer.h"

namespace fuzz {

inline std::vector<uint8_t> CombatRowsBulletTable(uint32_t dwRows) {
  std::vector<S_BULLET_DATA_ROW> rows(dwRows);
  for (uint32_t t = 0; t < dwRows; ++t) {
    S_BULLET_DATA_ROW& row = rows[t];
    row.attack.aHit[0].byVolumeKind = 8;
    row.attack.aHit[0].byStartFrame = 0xff;
    row.attack.aHit[0].byEndFrame = 0xff;
    row.attack.aHit[0].byBaseDamage = static_cast<uint8_t>(10 + t % 50);
    row.attack.aHit[1].byVolumeKind = 0xff;
    row.attack.byAttackLevel = static_cast<uint8_t>(t % 4);
    row.attack.abyHitSpark[0] = row.attack.abyHitSpark[1] = 0xff;
    // Flags cycle through the flight kinds: arcs, piercing, ground-bound, node-bound,
    // growing, follow-ups, caller speed.
    row.dwFlags = (1u << (t % 22)) | (t % 3 == 0 ? kBulletFlagGravity : 0u);
    row.wRadius = static_cast<uint16_t>(10 + t % 40);
    row.wHalfHeight = static_cast<uint16_t>(t % 30);
    row.byShape = static_cast<uint8_t>(t % 3);
    row.bySpeed = static_cast<uint8_t>(5 + t % 40);
    row.byFollowUp = static_cast<uint8_t>(t % 5 == 0 ? (t + 1) % 256 : 0);
    row.bySound = 0xff;
    row.byModel = 0xff;
    row.byLaunchEffect = static_cast<uint8_t>(t % 2 == 0 ? 0xff : t % 167);
    row.byPierce = static_cast<uint8_t>(t % 4);
  }
  return tools::BuildBulletDataFile(rows);
}

inline std::vector<uint8_t> CombatRowsUnitFile(bool bLaunch) {
  tools::UnitMotionFile unit;
  for (uint32_t r = 0; r < kAttackRowCount; ++r) {
    S_ATTACK_ROW row{};
    row.adwFlags[0] = bLaunch ? (1u << 23) : ((r % 3 == 0 ? 1u << 17 : 0u) | (r % 5 == 0 ? 1u << 28 : 0u) |
                                              (r % 7 == 0 ? 1u << 22 : 0u) | (1u << (4 + 2 * (r % 2))));
    row.adwFlags[1] = r % 4 == 0 ? 0xeu : 0u;  // charge features of levels 1-3
    for (uint32_t e = 0; e < 2; ++e) {
      S_HIT_ENTRY& entry = row.aHit[e];
      entry.byVolumeKind = static_cast<uint8_t>(e == 1 && r % 4 == 3 ? 0xff : (r + 13 * e) % 28);
      entry.byStartFrame = static_cast<uint8_t>(r % 6 == 5 ? 0xff : e * 4);
      entry.byEndFrame = static_cast<uint8_t>(r % 9 == 8 ? 0xff : 12 + e * 10);
      entry.byBaseDamage = static_cast<uint8_t>(20 + r % 30);
      row.abyProjectile[e][0] = static_cast<uint8_t>(bLaunch ? (r * 7 + e * 3) % 256 : 0xff);
      row.abyProjectile[e][1] = static_cast<uint8_t>(static_cast<int8_t>(r % 31) - 15);
      row.abyProjectile[e][2] = static_cast<uint8_t>(static_cast<int8_t>(r % 21) - 10);
      row.abyHitSpark[e] = static_cast<uint8_t>(r % 2 == 0 ? 0xff : r % 40);
      row.abyLaunchAngle[e] = static_cast<uint8_t>(r % 90);
    }
    row.byAttackLevel = static_cast<uint8_t>(r % 4);
    row.byProjectileInterval = static_cast<uint8_t>(r % 5);
    std::memcpy(unit.abyAttackRows.data() + r * sizeof(S_ATTACK_ROW), &row, sizeof(row));
  }
  return tools::BuildUnitMotionFile(unit);
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> CombatRowsSeeds() {
  const std::vector<uint8_t> bullets = CombatRowsBulletTable(kBulletTypeCount);
  const std::vector<uint8_t> strikes = CombatRowsUnitFile(false);
  const std::vector<uint8_t> launches = CombatRowsUnitFile(true);
  const std::vector<uint8_t> shortBullets(bullets.begin(), bullets.begin() + 40 * sizeof(S_BULLET_DATA_ROW) + 17);
  const std::vector<uint8_t> shortUnit(launches.begin(), launches.begin() + launches.size() / 2);
  return {{"strikes", tools::BuildPack({bullets, strikes})},
          {"launches", tools::BuildPack({bullets, launches})},
          {"short", tools::BuildPack({shortBullets, shortUnit})}};
}

}  // namespace fuzz
