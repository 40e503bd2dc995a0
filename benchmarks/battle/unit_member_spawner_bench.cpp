// The member spawner's frame: four class queues at their limits re-sorted by the
// players' distance, then a spawn pass over 300 units whose members wait near the
// player, with no free entry left so every try weighs an eviction (budget 0.25 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/support/doubles/battle_actor_services_double.h"

namespace {

// Actors as the spawner sees them: a position per officer entry, spawned where asked.
class CBenchActors final : public CBattleActorServicesDouble {
 public:
  CBenchActors() { RegisterBattleActorServices(this); }
  ~CBenchActors() override { RegisterBattleActorServices(nullptr); }

  // Answers from m_vPos, which the set-up and SpawnOfficerActor write. The fourth component is
  // left alone, and an entry past the table gives false.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (dwActor >= kOfficerEntryCount) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = m_vPos[dwActor][i];
    return true;
  }
  bool GetActorYaw(uint32_t, float* pfYaw) override {
    *pfYaw = 0.0f;
    return true;
  }
  bool GetActorLife(uint32_t, float* pfLife) override {
    *pfLife = 100.0f;
    return true;
  }
  bool GetActorLifeMax(uint32_t, float* pfLifeMax) override {
    *pfLifeMax = 100.0f;
    return true;
  }
  // Storing the spawn position makes the next GetActorPosition for this entry answer with it, so
  // later distance sorting sees the member where it was spawned. There is no range check: dwEntry
  // must be below kOfficerEntryCount.
  bool SpawnOfficerActor(uint32_t dwEntry, uint32_t, const S_OFFICER_SPAWN_RECORD& record, uint32_t) override {
    for (int i = 0; i < 3; ++i) m_vPos[dwEntry][i] = record.m_vPos[i];
    return true;
  }
  bool GetGroundAt(const float (&)[4], float* pfHeight) override {
    *pfHeight = 0.0f;
    return true;
  }

  float m_vPos[kOfficerEntryCount][3] = {};
};

// Builds a crowded battle round one player and leaves the spawner public for the timed loop. The
// order matters: state, spawner, officer entries, player, units, then the queues, which take their
// positions from the units.
class CSpawnerBench {
 public:
  CSpawnerBench() {
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    // Rounded up to 16, as aligned_alloc needs a multiple and the whole spawner must fit. The
    // region above can round down because it has 64 KiB to spare.
    m_pSpawnerMemory = std::aligned_alloc(16, (sizeof(CUnitMemberSpawner) + 15) / 16 * 16);
    m_pSpawner = CreateUnitMemberSpawner(m_pSpawnerMemory, sizeof(CUnitMemberSpawner));
    m_pSpawner->Init();
    SetRandomSeed(1);
    for (uint32_t x = 0; x < 96; ++x) {
      for (uint32_t z = 0; z < 96; ++z) {
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * 96 + z];
        cell.m_byDefaultNode = 0;
        cell.m_bySplit = 0;
      }
    }
    m_pState->m_AreaNode[0].m_nStatus = 0;
    // Only bit 2 is set, so of the two sides the troops are on, side 2 is hostile to the player's
    // side and side 1 is not.
    m_pState->m_Side[0].m_dwHostileMask = 0x4;
    // All entries are reset before the first pop, so no entry that is already taken gets reset.
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) m_pState->m_OfficerEntry[e].Reset(e);

    // The player at the field's centre.
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 1;
    ResetPlayerRecord(&info.m_Player[0]);
    info.m_Player[0].m_nPlayerNo = 0;
    info.m_Player[0].m_nSide = 0;
    info.m_Player[0].m_nOfficer = static_cast<int32_t>(PopFreeOfficerEntry());
    // The position goes to slot 0, so the entry popped for the player just above has to be entry
    // 0.
    m_Actors.m_vPos[0][0] = 48000.0f;
    m_Actors.m_vPos[0][2] = 48000.0f;

    // 300 units of 80 troops on sides 1 and 2, each with six members waiting within
    // the spawn radius.
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kTroopCount;
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwIndex = t;
      troop.m_dwSide = 1 + t % 2;
      troop.m_Members.Append(static_cast<uint16_t>(u));
      S_UNIT& unit = m_pState->m_Unit[u];
      unit.m_dwIndex = u;
      unit.m_dwTroop = t;
      const float fAngle = static_cast<float>(u) * 0.37f;
      // Radii run from 1000 to 7600 in steps of 300 while the angle turns by 0.37 radians a unit.
      // Unit 25 stands 1000 + 2 * 300 = 1600 from the player.
      const float fRadius = 1000.0f + static_cast<float>(u % 23) * 300.0f;
      unit.m_vPos[0] = 48000.0f + fRadius * std::sin(fAngle);
      unit.m_vPos[2] = 48000.0f + fRadius * std::cos(fAngle);
      unit.m_dwAreaNode = 0;
      unit.m_dwUnitType = 400;
      unit.m_dwWord7 = 6;
      // Six low bits, one for each of the six members set above; change the two together.
      unit.m_dwFirstMask = 0x3f;
      unit.m_dwWord13 = 600;
      unit.m_dwWord14 = 1000;
      unit.m_dwWord17 = 5;
    }
    // Each class queue filled to its limit; the entries that are left are taken, so
    // no free entry remains.
    for (uint32_t q = 0; q < kSpawnClassCount; ++q) {
      for (int32_t i = 0; i < m_pSpawner->m_nLimit[q]; ++i) {
        const uint32_t dwEntry = PopFreeOfficerEntry();
        // Leaves the inner loop only. Once the entries run out, the remaining queues stop at their
        // first pop too.
        if (dwEntry >= kOfficerEntryCount) break;
        // Scatters the entries over the units: entry 45 gives 315 % 300 = 15. As 7 and 300 share
        // no factor, no two entries below 300 land on the same unit.
        const uint32_t u = (dwEntry * 7) % kUnitCount;
        S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[dwEntry];
        entry.m_dwUnit = u;
        entry.m_dwMember = 5;
        // The actor stands exactly at its unit, which gives the queues different distances to sort
        // by.
        for (int k = 0; k < 3; ++k) m_Actors.m_vPos[dwEntry][k] = m_pState->m_Unit[u].m_vPos[k];
        // Writes at the current count and then raises it, so the queue stays packed from index 0.
        m_pSpawner->m_Queue[q].m_pdwEntry[m_pSpawner->m_Queue[q].m_nCount++] = MakeSpawnQueueEntry(dwEntry, 0);
      }
    }
    // The pop in the condition does the work, so the body is empty. A result at or above
    // kOfficerEntryCount ends it.
    while (PopFreeOfficerEntry() < kOfficerEntryCount) {
    }
  }
  // The spawner is destroyed before its memory is freed and while the battle state still exists.
  // The player record is global, so it is reset for whatever runs next.
  ~CSpawnerBench() {
    DestroyUnitMemberSpawner();
    std::free(m_pSpawnerMemory);
    ResetPlayerRecord(&GetPlayerInfo().m_Player[0]);
    GetPlayerInfo().m_dwPlayerCount = 0;
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  CUnitMemberSpawner* m_pSpawner = nullptr;

 private:
  CBenchActors m_Actors;
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  void* m_pSpawnerMemory = nullptr;
  CBattleState* m_pState = nullptr;
};

// The queues aren't refilled between iterations, so an update works on the evictions and spawns of
// those before it.
void BM_SpawnerUpdate(benchmark::State& state) {
  CSpawnerBench bench;
  for (auto _ : state) {
    bench.m_pSpawner->Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpawnerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
