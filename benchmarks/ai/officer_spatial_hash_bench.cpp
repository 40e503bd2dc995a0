// The officer spatial hash as the officer driver and the camera use it: re-filing all
// 150 officers (budget 2 us) and a window count of radius 2 (budget 0.5 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "ai/officer/officer_spatial_hash.h"
#include "battle/core/battle_state.h"

namespace {

// 150 active officers of three sides scattered over a 40 x 40 cell patch of the
// battlefield, a third of them of close-combat kinds, on a battle block of their own.
class CHashBench final : public IOfficerHashRecords {
 public:
  CHashBench() {
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    uint32_t dwSeed = 7;
    for (uint32_t i = 0; i < kOfficerEntryCount; ++i) {
      dwSeed = dwSeed * 1103515245u + 12345u;
      m_vPos[i][0] = 20000.0f + static_cast<float>(dwSeed >> 8 & 0x3fff) * 0.61f;
      dwSeed = dwSeed * 1103515245u + 12345u;
      m_vPos[i][2] = 20000.0f + static_cast<float>(dwSeed >> 8 & 0x3fff) * 0.61f;
      m_vPos[i][1] = 0.0f;
      m_vPos[i][3] = 1.0f;
      m_bCloseCombat[i] = i % 3 == 0;
      m_pState->m_OfficerEntry[i].m_dwSide = i % 3;
    }
    m_Hash.Rebuild(this);
    for (uint32_t i = 0; i < kOfficerEntryCount; ++i) m_Hash.Update(i);
  }
  ~CHashBench() {
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }
  CHashBench(const CHashBench&) = delete;
  CHashBench& operator=(const CHashBench&) = delete;

  auto GetOfficerPosition(uint32_t dwOfficer) const -> const float (&)[4] override { return m_vPos[dwOfficer]; }
  bool IsOfficerActive(uint32_t) const override { return true; }
  bool IsOfficerCloseCombatKind(uint32_t dwOfficer) const override { return m_bCloseCombat[dwOfficer]; }

  COfficerSpatialHash m_Hash;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
  float m_vPos[kOfficerEntryCount][4];
  bool m_bCloseCombat[kOfficerEntryCount] = {};
};

void BM_RefileAllOfficers(benchmark::State& state) {
  CHashBench bench;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kOfficerEntryCount; ++i) bench.m_Hash.Update(i);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RefileAllOfficers);

void BM_QueryWindowRadius2(benchmark::State& state) {
  CHashBench bench;
  uint32_t dwStep = 0;
  for (auto _ : state) {
    const uint32_t dwX = 80 + dwStep % 40;
    const uint32_t dwZ = 80 + (dwStep / 40) % 40;
    benchmark::DoNotOptimize(bench.m_Hash.QueryWindow(dwX, dwZ, 2, dwStep % 3));
    ++dwStep;
  }
}
BENCHMARK(BM_QueryWindowRadius2);

}  // namespace
