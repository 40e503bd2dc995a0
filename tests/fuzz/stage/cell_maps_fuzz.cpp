// A stage's cell maps as the stage load takes them: the set is checked, and a set that
// passes answers every test at positions on, around and far off its grid, at normal and
// at high water, and moves bodies against its cells.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_sweep.h"
#include "tests/fuzz/stage/cell_map_set.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SCellMapSet set = fuzz::SplitCellMapSet(pData, nSize);
  CCellMaps maps;
  for (uint32_t i = 0; i < CCellMaps::kSlotCount; ++i) maps.SetImage(i, set.apbyImage[i], set.adwSize[i]);
  if (!maps.Check()) return 0;
  const float inf = std::numeric_limits<float>::infinity();
  const float afCoords[] = {-1e30f, -300.0f, -100.0f, 0.0f, 125.0f, 250.0f, 1000.0f, 96000.0f, 1e9f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN()};
  for (int nWater = 0; nWater < 2; ++nWater) {
    g_StageWaterLevel = S_STAGE_WATER_LEVEL{static_cast<uint8_t>(nWater), 2};
    for (float x : afCoords) {
      for (float z : afCoords) {
        const S_VECTOR4 v{x, 0.0f, z, 1.0f};
        uint32_t dwStep = 0;
        maps.IsNoEnterBlocked(v);
        maps.IsSoukaCellClear(v);
        maps.IsSteepSlope(v);
        for (uint32_t b = 0; b < 9; ++b) maps.TestCellFlag(b, v);
        maps.TestCellFlagAtEitherEnd(v, S_VECTOR4{z, 0.0f, x, 1.0f}, 2);
        maps.TestCellFlagAtBothEnds(v, S_VECTOR4{z, 0.0f, x, 1.0f});
        maps.GetStepValue(v, nWater != 0, &dwStep);
        if (dwStep > 15) fuzz::Fail("a step value above 15");
      }
    }
    for (uint32_t c : {0u, 1u, 2u, 383u, 384u, 0xFFFFFFFFu}) {
      for (uint32_t r : {0u, 1u, 383u, 384u, 0xFFFFFFFFu}) {
        maps.GetSlopeCellValue(r, c);
        maps.TestCellFlagAtCell(c, r, 3);
        S_COLL_SWEEP body;
        const float x = 250.0f * static_cast<float>(c % 1024u), z = 250.0f * static_cast<float>(r % 1024u);
        InitCollSweep(&body, S_VECTOR4{x + 200.0f, 0.0f, z + 40.0f, 1.0f}, S_VECTOR4{x + 30.0f, 0.0f, z + 220.0f, 1.0f},
                      20.0f, 0);
        maps.TestBodyInOwnCell(c, r, &body, true);
        maps.TestBodyAgainstCell(c, r, &body, true);
      }
    }
  }
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{};
  return 0;
}
