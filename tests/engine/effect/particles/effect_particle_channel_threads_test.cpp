// The writer's catalogue played end to end: an effect file through CEffectData::Load
// and CEffectObject::Create, two objects posted to two effect worker channels for 600
// frames (the game thread's half of each step when posted, the worker's half and the
// registration on the worker), the display list drawn on the recording device each
// frame. The same run twice draws the same calls, the same records with the same
// vertices, and ends with the same particles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/effect/effect_object.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tools/engine/effect/effect_catalogue.h"

namespace zeb2 {
namespace {

class ParticleChannelThreadsTest : public DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    DeviceTest::SetUp();
  }
  void TearDown() override {
    DeviceTest::TearDown();
    plat::UseRealClock();
  }

  struct SRun {
    std::vector<size_t> draws;             // draw calls of each frame
    std::vector<std::vector<uint64_t>> vertices;  // each frame's records with their vertex bytes
    std::vector<std::vector<uint8_t>> items;  // every live particle's state at the end
  };

  // Every live particle's simulated state, effect by effect: its position and its
  // attributes (the display fields before them are also written by the display list).
  static void Collect(CEffectObject* pObject, std::vector<std::vector<uint8_t>>* pItems) {
    for (uint32_t i = 0; i < pObject->GetContainerCount(); ++i) {
      auto* pEffect = static_cast<CParticleEffect*>(pObject->GetContainer(i)->GetEffect(0));
      const uint8_t* pUnit = EffectImageElement(pEffect->GetImage(), kEffectListUnits, 0);
      const uint32_t dwSize = EffectLoadU32(EffectUnitTemplate(pUnit), 0);
      for (S_EFFECT_NODE_POOL* b = EffectUnitFirstBlock(pUnit); b; b = b->pNextPool)
        for (S_EFFECT_NODE* n = b->pUsedHead; n; n = n->pNext.get()) {
          const auto* p = reinterpret_cast<const uint8_t*>(n);
          std::vector<uint8_t> state(p + 64, p + 80);
          state.insert(state.end(), p + 96, p + dwSize);
          pItems->push_back(std::move(state));
        }
    }
  }

  // The drawn slot as bytes: each record's words and the vertices it draws, from the
  // vertex buffer the recording device holds, one hash a record. Registrations of the
  // two workers that fall in one depth bucket are chained in the order they arrived, so
  // the records are compared as a set.
  static std::vector<uint64_t> HashSlot(const S_EFFECT_DISPLAY_SLOT& slot) {
    std::vector<uint64_t> hashes;
    const auto* pBase = static_cast<const uint8_t*>(slot.pVertexStream->Lock(0, 0, 0));
    for (uint32_t i = 0; i < slot.dwRecordCount && pBase; ++i) {
      uint64_t h = 1469598103934665603ull;
      auto add = [&h](const void* p, size_t n) {
        for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
      };
      const S_EFFECT_DRAW_RECORD& r = slot.pRecords[i];
      add(&r.dwPacked, 4);
      add(&r.dwRenderKind, 4);
      add(pBase + size_t{r.dwFirstVertex} * sizeof(S_EFFECT_VERTEX), size_t{r.GetVertexCount()} * sizeof(S_EFFECT_VERTEX));
      hashes.push_back(h);
    }
    if (pBase) slot.pVertexStream->Unlock();
    std::sort(hashes.begin(), hashes.end());
    return hashes;
  }

  SRun Play(int nFrames) {
    SRun run;
    const S_EFFECT_SYSTEM_PARAMETERS params{4096, 3 << 20, 0, 1 << 20};
    // Effect memory lies in the reservation (images hold 32-bit references into it).
    CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params, m_Heap.Get());
    EXPECT_NE(pSystem, nullptr);
    if (!pSystem) return run;
    CEffectData* pData = test::LoadEffectData(tools::BuildEffectCatalogue(), pSystem->GetHeapB());
    EXPECT_NE(pData, nullptr);
    CEffectObject* apObjects[2] = {};
    for (auto*& p : apObjects) p = pData ? CEffectObject::Create(pData, nullptr, pSystem->GetHeapB(), pSystem->GetBuddyHeap(), 0) : nullptr;
    CDX9EffectDisplayList* pList = pSystem->CreateDisplayList(4096, 2, nullptr);
    const CEffectChannel::S_PARAMETERS channel{128, 3, 0};
    CEffectChannel* apChannels[2] = {};
    for (auto*& p : apChannels) p = CEffectChannel::Create(CDX9System::GetAllocator(), pSystem, &channel);
    const S_CAMERA camera = test::LookAlongZ({0, 2, -15, 1}, 1.0f, 1000.0f);
    if (apObjects[0] && apObjects[1] && pList && apChannels[0] && apChannels[1]) {
      for (int frame = 0; frame < nFrames; ++frame) {
        EXPECT_EQ(CEffectSystem::BeginFrame(2, pList, &camera, nullptr, nullptr), pList);
        for (int c = 0; c < 2; ++c) {
          apChannels[c]->StartFrame(pList);
          apChannels[c]->PostUpdate(apObjects[c], 1.0f / 60.0f, CCommandRing::kFlagUpdate | CCommandRing::kFlagSubmit);
          apChannels[c]->PostFrameEnd();
        }
        Log().Clear();
        pSystem->DrawDisplayList(pList, nullptr, 0);
        run.draws.push_back(Calls(plat::GfxCall::DrawPrimitive).size());
        run.vertices.push_back(HashSlot(pList->GetSlot(pList->GetCurrentSlotIndex())));
      }
      for (auto* pObject : apObjects) Collect(pObject, &run.items);
    }
    for (auto* p : apChannels)
      if (p) p->Release();
    if (pList) pList->Release();
    for (auto* p : apObjects)
      if (p) p->Release();
    if (pData) pData->Release();
    pSystem->Release();
    return run;
  }

  test::CReservationHeap m_Heap{8 << 20};
  test::CParticleKindScope m_Kind;
};

TEST_F(ParticleChannelThreadsTest, TheCataloguePlaysTheSameTwice) {
  const SRun first = Play(600);
  const SRun second = Play(600);
  ASSERT_EQ(first.draws.size(), 600u);
  EXPECT_GT(first.draws[59], 0u) << "particles drawn by frame 60";
  EXPECT_EQ(first.draws, second.draws);
  EXPECT_EQ(first.vertices, second.vertices) << "the same vertex buffers, frame by frame";
  EXPECT_FALSE(first.items.empty());
  EXPECT_EQ(first.items, second.items);
}

}  // namespace
}  // namespace zeb2
