// The effect layer's frame on one thread: 48 effect objects from the writer's catalogue
// (billboards, line trails, blades and one firework) stepped, submitted and built into one
// display-list slot, frame after frame. From the first second on the frame allocates
// nothing: the effect system's heaps and its buddy heap are as they were at frame 60 at
// frame 600. The time of the same frame is effect_frame_bench's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/system/heap_poison.h"
#include "engine/system/memory_allocator.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tools/engine/effect/effect_catalogue.h"

namespace zeb2 {
namespace {

// The objects' entries: the firework, six line trails, six blades, the rest billboards in turn.
uint32_t FrameEntry(uint32_t i) {
  static constexpr uint32_t kBillboards[] = {tools::kEffectSparks, tools::kEffectSmoke, tools::kEffectSwirl,
                                             tools::kEffectMagnetic, tools::kEffectFountain};
  if (i == 0) return tools::kEffectFirework;
  if (i <= 6) return tools::kEffectLineTrail;
  if (i <= 12) return tools::kEffectBlade;
  return kBillboards[i % 5];
}

class EffectFrameTest : public DeviceTest {
 protected:
  struct SHeapState {
    uint32_t dwUsedB;
    int32_t nBlocksB;
    std::vector<uint32_t> buddy;
    bool operator==(const SHeapState&) const = default;
  };

  SHeapState State(CEffectSystem* pSystem) {
    SHeapState s{pSystem->GetHeapB()->GetUsedSize(), pSystem->GetHeapB()->CountBlocks(), {}};
    // Free blocks are poisoned in sanitizer builds: read through the heap's accessor.
    const auto* p = reinterpret_cast<const uint8_t*>(pSystem->GetBuddyHeap());
    for (uint32_t i = 0; i < kBuddySize; i += 4) s.buddy.push_back(heap_poison::LoadWord(p + i));
    return s;
  }

  static constexpr uint32_t kBuddySize = 1 << 20;
  test::CReservationHeap m_Heap{24 << 20};
  test::CParticleKindScope m_Kind;
};

TEST_F(EffectFrameTest, FortyEightObjectsRunSteadyWithoutAllocating) {
  const S_EFFECT_SYSTEM_PARAMETERS params{4096, 12 << 20, 0, kBuddySize};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params, m_Heap.Get());
  ASSERT_NE(pSystem, nullptr);
  std::vector<CEffectData*> data(tools::kEffectCatalogueCount, nullptr);
  for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i) {
    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, tools::BuildEffectImage(i));
    data[i] = test::LoadEffectData(writer.Build(), pSystem->GetHeapB());
    ASSERT_NE(data[i], nullptr);
  }
  std::vector<CEffectObject*> objects;
  for (uint32_t i = 0; i < 48; ++i) {
    objects.push_back(CEffectObject::Create(data[FrameEntry(i)], nullptr, pSystem->GetHeapB(), pSystem->GetBuddyHeap(), 0));
    ASSERT_NE(objects.back(), nullptr);
  }
  CDX9EffectDisplayList* pList = pSystem->CreateDisplayList(4096, 1, nullptr);
  ASSERT_NE(pList, nullptr);
  const S_CAMERA camera = test::LookAlongZ({0, 2, -15, 1}, 1.0f, 1000.0f);
  SHeapState atSixty;
  uint32_t dwLive = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_EQ(CEffectSystem::BeginFrame(1, pList, &camera, nullptr, nullptr), pList);
    dwLive = 0;
    for (CEffectObject* pObject : objects) {
      auto* pEffect = static_cast<CParticleEffect*>(pObject->GetContainer(0)->GetEffect(0));
      pEffect->StepSystem(1.0f / 60.0f);
      uint32_t n = 0, dwBytes = 0;
      pEffect->GetStatistics(&n, &dwBytes);
      dwLive += n;
      CEffectObject::Submit(pList, pObject);
    }
    pSystem->EndRegistration(pList);
    ASSERT_TRUE(pSystem->DrawDisplayList(pList, nullptr, 0));
    if (frame == 60) atSixty = State(pSystem);
  }
  EXPECT_TRUE(State(pSystem) == atSixty) << "the heaps moved between frames 60 and 600";
  EXPECT_GT(dwLive, 1800u);
  EXPECT_LT(dwLive, 2600u);
  RecordProperty("live_particles", static_cast<int>(dwLive));
  pList->Release();
  for (CEffectObject* p : objects) p->Release();
  for (CEffectData* p : data) p->Release();
  pSystem->Release();
}

}  // namespace
}  // namespace zeb2
