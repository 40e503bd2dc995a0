// The action update of a battle's 600 humans in mixed motions: standing, walking,
// attacking (the attack strategy decides first), held in motion 5, dazed
// and bleeding. Its share of the frame's budget is 0.4 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_update_action.h"

namespace upd_bench {

constexpr int kUpdBenchActors = 600;

struct SUpdBenchField {
  SUpdBenchField() {
    for (int n = 0; n < 512; ++n) {
      S_MOTION_ROW& row = unit->m_aMotionRows[n];
      row.wNextMotion = 0;
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    unit->m_aMotionRows[1].adwFlags[0] = 1u << 17;  // a walk: speed from the movement
    unit->m_aMotionRows[1].awCue[0][0] = 3;
    unit->m_aMotionRows[1].awCue[0][1] = 12;
    unit->m_aMotionRows[105].adwFlags[0] = 1u << 22;
    S_ATTACK_ROW& attack = unit->m_aAttackRows[340 - kFirstAttackMotion];
    attack.adwFlags[0] = 1u << 4;
    attack.aHit[0].byVolumeKind = 1;
    attack.aHit[0].byEndFrame = 18;
    attack.aHit[1].byVolumeKind = 0xff;
    attack.bySoundClass = 4;
    attack.byVoiceCueFrame = 6;
    const int16_t anMotions[] = {0, 1, 340, 5, 105, 1};
    actors.resize(kUpdBenchActors);
    for (int i = 0; i < kUpdBenchActors; ++i) {
      CActData& a = actors[i];
      a.SetOps(GetActKindOps(1 + i % 5));
      a.Activate();
      a.m_nActKind = 1 + i % 5;
      a.m_nOfficer = static_cast<int16_t>(i % 150);
      a.m_pUnitData = unit.get();
      a.m_nMotion = anMotions[i % 6];
      a.m_fMotionEnd = 40.0f;
      a.m_fMotionFrame = static_cast<float>(i % 39);
      a.m_fMotionSpeed = 1.0f;
      a.m_fPresetYaw = (i % 3 == 0) ? kActTwoPi : 0.3f;
      if (a.m_nMotion == 105) {
        a.m_dwActFlags |= (1u << 22);
      }
      a.m_adwStateFlags[0] = (i % 4 == 0) ? 1u : 0u;
    }
  }
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::vector<CActData> actors;
};

void BM_ActionUpdate600Humans(benchmark::State& state) {
  SUpdBenchField field;
  for (auto _ : state) {
    for (CActData& a : field.actors) {
      a.CreateUpdateAction();
      // Keep the mix: each actor loops its motion instead of switching.
      a.m_fMotionFrame += 1.0f;
      if (a.m_fMotionFrame >= a.m_fMotionEnd) a.m_fMotionFrame = 0.0f;
      a.m_Life.m_fLife = 200.0f;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ActionUpdate600Humans)->Unit(benchmark::kMicrosecond);

}  // namespace upd_bench
