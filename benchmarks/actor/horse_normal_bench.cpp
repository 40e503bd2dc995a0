// The normal strategy of a battle's 100 horses, half of them ridden, in mixed motions:
// standing, walking, running, galloping, guard moves, jumping and swimming, with and
// without the stick. Its share of the frame's budget is 0.05 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/update_horse_normal.h"

namespace horse_normal_bench {

constexpr int kHorseBenchCount = 100;

struct SHorseBenchField {
  SHorseBenchField() {
    for (int n = 0; n < 512; ++n) unit->m_aMotionRows[n].wNextMotion = 511;
    unit->m_aMotionRows[5].adwFlags[0] = (1u << 4) | (1u << 3);
    unit->m_aMotionRows[68].adwFlags[0] = (1u << 18) | 1u;
    unit->m_aMotionRows[68].adwFlags[1] = 1u << 19;
    unit->m_aMotionRows[33].adwFlags[0] = 1u << 17;
    horses = std::make_unique<CActHorse[]>(kHorseBenchCount);
    riders = std::make_unique<CActData[]>(kHorseBenchCount);
    const int16_t anMotions[] = {0, 2, 5, 6, 14, 22, 33};
    for (int i = 0; i < kHorseBenchCount; ++i) {
      CActHorse& h = horses[i];
      h.Activate();
      h.m_nActKind = kActKindHorse;
      h.m_pUnitData = unit.get();
      h.m_nMotion = anMotions[i % 7];
      h.m_fMotionEnd = 40.0f;
      h.m_fMotionFrame = static_cast<float>(i % 39);
      h.m_fMotionSpeed = 1.0f;
      h.m_fPresetYaw = (i % 3 == 0) ? kActTwoPi : 0.3f * static_cast<float>(i % 5);
      h.m_adwStateFlags[0] = (i % 4 == 0) ? (1u << 4) : 0u;
      h.m_fWaterHeight = h.m_nMotion == 33 ? 300.0f : 0.0f;
      if (i % 2 == 0) {
        CActData& r = riders[i];
        r.SetOps(GetActKindOps(1));
        r.Activate();
        r.m_nActKind = 1;
        r.m_pUnitData = unit.get();
        r.m_nMotion = 68;
        r.m_fMotionEnd = 40.0f;
        h.m_pRider = &r;
        r.m_pMount = &h;
      }
    }
  }
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActHorse[]> horses;
  std::unique_ptr<CActData[]> riders;
};

void BM_HorseNormal100(benchmark::State& state) {
  SHorseBenchField field;
  const int16_t anMotions[] = {0, 2, 5, 6, 14, 22, 33};
  for (auto _ : state) {
    for (int i = 0; i < kHorseBenchCount; ++i) {
      CActHorse& h = field.horses[i];
      RunHorseNormal(&h);
      // Keep the mix: each horse stays in its motion instead of switching.
      h.m_nMotion = anMotions[i % 7];
      h.m_nNextMotion = -1;
      h.m_fMotionFrame += 1.0f;
      if (h.m_fMotionFrame >= h.m_fMotionEnd) h.m_fMotionFrame = 0.0f;
      if (h.m_pRider != nullptr) {
        h.m_pRider->m_nMotion = 68;
        h.m_pRider->m_nNextMotion = -1;
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HorseNormal100)->Unit(benchmark::kMicrosecond);

}  // namespace horse_normal_bench
