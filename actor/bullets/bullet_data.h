// The bullet table ("BulletData.bin", loaded whole): 96-byte rows, one per bullet type
// 0-255, each beginning with an attack row. Shooters read a row's flag word and speed
// byte to aim; the bullet world reads the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "actor/core/unit_motion_data.h"

struct S_BULLET_DATA_ROW {
  S_ATTACK_ROW attack;
  uint32_t dwFlags;  // bit 2 gravity (an arc), bit 15 half gravity, ...
  uint16_t wRadius;
  uint16_t wHalfHeight;
  uint8_t byShape;
  uint8_t bySpeed;  // units per frame
  uint8_t abyReserved0[4];
  uint8_t byFollowUp;
  uint8_t bySound;
  uint8_t byModel;
  uint8_t byLaunchEffect;
  uint8_t byLaunchEffectScale;
  uint8_t byPierce;
  uint8_t abyReserved1[12];
};
static_assert(sizeof(S_BULLET_DATA_ROW) == 96);
static_assert(offsetof(S_BULLET_DATA_ROW, dwFlags) == 0x40);
static_assert(offsetof(S_BULLET_DATA_ROW, bySpeed) == 0x49);
static_assert(offsetof(S_BULLET_DATA_ROW, byFollowUp) == 0x4e);
static_assert(offsetof(S_BULLET_DATA_ROW, byPierce) == 0x53);

inline constexpr uint32_t kBulletTypeCount = 256;
enum : uint32_t {
  kBulletFlagGravity = 1u << 2,
  kBulletFlagHalfGravity = 1u << 15,
};

// Takes the table's bytes (copied); rows the bytes do not hold in full are absent.
void SetBulletDataTable(const void* pBytes, size_t dwSize);
// Forgets the table.
void ClearBulletDataTable();
// The row of a bullet type, or null when the table does not hold it.
const S_BULLET_DATA_ROW* GetBulletData(uint32_t dwType);
