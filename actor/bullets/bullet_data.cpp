/*
 * Keeps its own copy of the bullet rows, so the caller's bytes need not outlive
 * SetBulletDataTable, and answers null for types past the loaded count.
 */
#include "actor/bullets/bullet_data.h"

#include <cstring>

namespace {
S_BULLET_DATA_ROW g_aBulletRows[kBulletTypeCount];
uint32_t g_dwBulletRowCount = 0;
}  // namespace

void SetBulletDataTable(const void* pBytes, size_t dwSize) {
  // An incomplete last row is dropped by the division, and rows beyond kBulletTypeCount are
  // ignored.
  const size_t dwRows = pBytes == nullptr ? 0 : dwSize / sizeof(S_BULLET_DATA_ROW);
  g_dwBulletRowCount = static_cast<uint32_t>(dwRows < kBulletTypeCount ? dwRows : kBulletTypeCount);
  if (g_dwBulletRowCount != 0) std::memcpy(g_aBulletRows, pBytes, g_dwBulletRowCount * sizeof(S_BULLET_DATA_ROW));
}

void ClearBulletDataTable() { g_dwBulletRowCount = 0; }

const S_BULLET_DATA_ROW* GetBulletData(uint32_t dwType) {
  return dwType < g_dwBulletRowCount ? &g_aBulletRows[dwType] : nullptr;
}
