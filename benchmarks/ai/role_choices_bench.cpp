// The role chooser the linked fight actions ask at every think (budget 150 ns): 150
// officers of roles 0/9, 1, 6 and 16 with their linked opponents at varied distances,
// heights and facings, over a parameter table whose weights fill every bucket, with the
// jump-in allowed and the shooters' reach set; a third of the officers are ranged.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "ai/driver/role_choices.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_battle_block.h"

namespace {

constexpr uint32_t kRoleBenchTypeRow = 400;  // unit-type rows 400-402: kinds 10, 3, 27
constexpr uint8_t kRoleBenchRoles[] = {0, 9, 1, 6, 16, 0};

class CRoleChoicesBench : public CBenchBattleBlock {
 public:
  CRoleChoicesBench() {
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    for (uint32_t m = 0; m < kMotionRowCount; m += 9) m_pUnit->m_aMotionRows[m].adwFlags[0] |= 1u << 14;
    for (uint32_t m = 0; m < kMotionRowCount; m += 13) m_pUnit->m_aMotionRows[m].adwFlags[0] |= 1u << 18;
    const int32_t anKinds[] = {10, 3, 27};
    for (uint32_t k = 0; k < 3; ++k) {
      m_aSavedTypes[k] = *GetUnitTypeData(kRoleBenchTypeRow + k);
      GetUnitTypeData(kRoleBenchTypeRow + k)->m_nWord[S_UNIT_TYPE::kWordKind] = anKinds[k];
    }
    // Every weight of both groups and both sets 11, so a draw lands in a bucket most times.
    S_AI_PARAM_ROW* pRows = m_pWorld->m_AiParam;
    for (uint32_t r = kAiParamSetARow; r < kAiParamRowCount; ++r) {
      for (uint32_t c = 0; c < 18; ++c) pRows[r].m_byColumn[c] = 11;
    }
    auto* pbyRange = reinterpret_cast<uint8_t*>(pRows);
    for (uint32_t k = 0; k < kAiParamKindCount; ++k) pbyRange[k * 16 + 9] = 0x0b;  // reach 2816
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = m_pWorld->m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      r.m_dwFlags = kOfficerAiActive;
      r.m_nRole = kRoleBenchRoles[i % 6];
      r.m_nAiKind = static_cast<uint8_t>(i % kAiParamKindCount);
      r.m_nLevel = static_cast<uint8_t>(i % 32);
      r.m_nSeconds = static_cast<uint8_t>(i * 7);
      r.m_vPos[0] = 10000.0f + static_cast<float>(i % 15) * 700.0f;
      r.m_vPos[1] = static_cast<float>(i % 4) * 300.0f;
      r.m_vPos[2] = 10000.0f + static_cast<float>(i / 15) * 700.0f;
      r.m_fFacing = static_cast<float>(i % 8) * 0.785f - 3.0f;
      r.m_pLinked = &m_pWorld->m_OfficerAi[(i * 31 + 7) % kOfficerAiCount];
      m_pState->m_OfficerEntry[i].m_dwUnitType = kRoleBenchTypeRow + i % 3;
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_pUnitData = m_pUnit.get();
      actor.m_nMotion = static_cast<int16_t>((i * 37) % kMotionRowCount);
      actor.m_Life.m_fLifeMax = 100.0f;
      actor.m_Life.m_fLife = static_cast<float>(10 + i % 90);
    }
  }
  ~CRoleChoicesBench() {
    for (uint32_t k = 0; k < 3; ++k) *GetUnitTypeData(kRoleBenchTypeRow + k) = m_aSavedTypes[k];
    SetBattleActionMgr(nullptr);
  }
  CRoleChoicesBench(const CRoleChoicesBench&) = delete;
  CRoleChoicesBench& operator=(const CRoleChoicesBench&) = delete;

  S_ROLE_CHOICE_WORLD World() const { return {AiParamTable(m_pWorld->m_AiParam), m_pWorld->m_OfficerAi}; }

 private:
  std::unique_ptr<CActWorld> m_pActors = std::make_unique<CActWorld>();
  CActionMgr m_ActionMgr;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  S_UNIT_TYPE m_aSavedTypes[3]{};
};

void BM_ChooseRoleAction(benchmark::State& state) {
  CRoleChoicesBench bench;
  const S_ROLE_CHOICE_WORLD world = bench.World();
  SetRandomSeed(12345);
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseRoleAction(bench.m_pWorld->m_OfficerAi[i], world));
    i = i + 1 < kOfficerAiCount ? i + 1 : 0;
  }
}
BENCHMARK(BM_ChooseRoleAction);

}  // namespace
