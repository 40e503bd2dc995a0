// The motion advance of a battle's 600 character actors and their 1,200 weapons, with
// motions switching and blending as they end. It is the first and largest step of the
// actors' timer update, whose budget is 0.3 ms a frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/a1g_builder.h"

namespace {

constexpr int kActors = 600;

// Rows 10 to 13 form a ring of motions shared by the actors and their weapons. State carries over
// from one iteration to the next, so a long run keeps passing through motion ends and blends.
struct SField {
  SField() {
    pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    allocator.Initialize(pRegion.get(), kRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 1u << 20, &allocator);
    // Four motions of 20 to 50 frames that lead into each other, blended over 6 frames;
    // the root walks forward.
    for (int i = 0; i < 4; ++i) {
      // Lengths are 20, 30, 40 and 50 frames. The root covers 100 units in each, so it travels 5
      // units a frame in the shortest and 2 in the longest.
      const float fCount = 20.0f + 10.0f * float(i);
      tools::A1gTrack root;
      root.dwKind = zeb2::kMotionTrackQuatPos;
      root.dwBone = 1;
      for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, fCount));
      root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 100.0f, fCount));
      tools::A1gEntry entry;
      entry.aTracks = {root};
      tools::A1gFile file;
      file.fLength = fCount;
      file.aEntries = {entry};
      const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
      zeb2::CMotionData* p = pScene != nullptr ? pScene->LoadMotionData(&stream) : nullptr;
      motions.push_back(p);
      const int n = 10 + i;
      unit->m_apRowMotion[n] = p;
      // The same motion fills both model slots of the row, next to the actor's own.
      unit->m_apRowModelMotion[0][n] = p;
      unit->m_apRowModelMotion[1][n] = p;
      // The remainder closes the ring: row 10 leads to 11, and row 13 (i = 3) back to 10.
      unit->m_aMotionRows[n].wNextMotion = static_cast<uint16_t>(10 + (i + 1) % 4);
      unit->m_aMotionRows[n].byTransitionFrames = 6;
      unit->m_aMotionRows[n].cLaunchH = -1;
    }
    // Both vectors get their final size before any address is taken; growing the weapons later
    // would leave the actors' weapon pointers dangling.
    actors.resize(kActors);
    weapons.resize(2 * kActors);
    for (int i = 0; i < kActors; ++i) {
      CActPlayer& a = actors[i];
      a.SetOps(GetActKindOps(0));
      a.Activate();
      a.m_nActKind = 0;
      a.m_pUnitData = unit.get();
      weapons[2 * i].Activate();
      weapons[2 * i + 1].Activate();
      // Actor i owns weapons 2i and 2i + 1, so actor 3 has 6 and 7. They are attached before
      // SetMotion runs on the actor.
      a.m_pWeapon = &weapons[2 * i];
      a.m_pWeapon2 = &weapons[2 * i + 1];
      SetMotion(&a, static_cast<int16_t>(10 + i % 4));
      // Frames 0 to 19 stay below even the shortest motion. Row and frame repeat together every 20
      // actors, giving 20 different starts with 30 actors each; actor 7 begins row 13 at frame 7.
      a.m_fMotionFrame = float(i % 20);
    }
  }
  // A motion that failed to load is stored as null and skipped here. The body runs before the
  // members are destroyed, so the region is still there when the allocator detaches.
  ~SField() {
    for (zeb2::CMotionData* p : motions) {
      if (p != nullptr) p->Release();
    }
    if (pScene != nullptr) pScene->Release();
    allocator.Detach();
  }

  static constexpr size_t kRegion = 4u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> pRegion{nullptr, &std::free};
  zeb2::CMemoryAllocator allocator;
  zeb2::CScene* pScene = nullptr;
  std::vector<zeb2::CMotionData*> motions;
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::vector<CActPlayer> actors;
  std::vector<CActWeapon> weapons;
};

void BM_AdvanceMotion600(benchmark::State& state) {
  SField field;
  for (auto _ : state) {
    for (CActPlayer& a : field.actors) {
      // One iteration makes 1,800 calls, each actor directly followed by its two weapons.
      AdvanceMotion(&a);
      AdvanceMotion(a.m_pWeapon);
      AdvanceMotion(a.m_pWeapon2);
    }
    // No result is read back, so this makes the compiler treat the actors' memory as observed and
    // keep the stores.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AdvanceMotion600)->Unit(benchmark::kMicrosecond);

}  // namespace
