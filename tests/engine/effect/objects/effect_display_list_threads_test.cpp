// Two threads register into two display lists at once while the main thread begins and
// draws a third; each list's last pass builds on the thread that ends it, and the
// chain it builds from runs far to near.
#include "engine/effect/objects/effect_display_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/effect/effect_system.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2 {
namespace {

constexpr uint32_t kPerThread = 4096;

class EffectDisplayListThreadsTest : public DeviceTest {};

TEST_F(EffectDisplayListThreadsTest, TwoRegisteringThreadsAndADrawingMainThread) {
  const S_EFFECT_SYSTEM_PARAMETERS params{4096, 0, 0, 0};
  CEffectSystem* pSystem = CEffectSystem::Create(m_pDevice, &params);
  ASSERT_NE(pSystem, nullptr);
  CDX9EffectDisplayList* apLists[3] = {};
  for (auto*& p : apLists) {
    p = pSystem->CreateDisplayList(2 * kPerThread, 2, nullptr);
    ASSERT_NE(p, nullptr);
  }
  std::vector<S_EFFECT_QUAD_PRIM> quads(2 * kPerThread);
  for (uint32_t i = 0; i < quads.size(); ++i) {
    quads[i].shape = test::Shape(kEffectPrimQuad, 0);
    quads[i].vPosition = {0.0f, 0.0f, static_cast<float>(i), 1.0f};
  }
  const S_CAMERA camera = test::LookAlongZ({0, 0, -10, 1}, 1.0f, 1000.0f);
  ASSERT_TRUE(apLists[0]->BeginFrame(2, &camera, nullptr, nullptr));
  ASSERT_TRUE(apLists[1]->BeginFrame(2, &camera, nullptr, nullptr));

  auto work = [&](uint32_t t) {
    for (uint32_t i = 0; i < kPerThread; ++i) {
      const uint32_t n = t * kPerThread + i;
      const float fDepth = 0.01f + 0.98f * static_cast<float>((n * 2654435761u) % 8192u) / 8192.0f;
      apLists[0]->AddEffect(&quads[n], fDepth, nullptr);
      apLists[1]->GetRegister()->AddEffect(&quads[n], fDepth, 0);
    }
    pSystem->EndRegistration(apLists[0]);
    pSystem->EndRegistration(apLists[1]);
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  for (int frame = 0; frame < 8; ++frame) {
    ASSERT_TRUE(apLists[2]->BeginFrame(1, &camera, nullptr, nullptr));
    apLists[2]->AddEffect(&quads[frame], 0.5f, nullptr);
    pSystem->EndRegistration(apLists[2]);
    pSystem->DrawDisplayList(apLists[2], nullptr, 0);
  }
  a.join();
  b.join();

  for (int l = 0; l < 2; ++l) {
    SCOPED_TRACE(l);
    CDX9EffectDisplayList* pList = apLists[l];
    EXPECT_EQ(pList->GetSlotState(0), kEffectSlotReady);
    EXPECT_EQ(pList->GetEntriesInUse(), 2 * kPerThread);
    EXPECT_EQ(pList->GetSlot(0).dwRecordCount, 2 * kPerThread);
    // The chain from the farthest bucket on holds every registration, bucket by bucket
    // far to near.
    uint32_t nCount = 0;
    uint32_t dwPrevious = 4096;
    for (const S_EFFECT_REGISTRATION* p = pList->GetBucketHead(pList->GetFarthestBucket()); p != nullptr;
         p = p->pNext) {
      const auto dwBucket = static_cast<uint32_t>(4096.0f * p->fDepth);
      EXPECT_LE(dwBucket, dwPrevious);
      dwPrevious = dwBucket;
      ++nCount;
    }
    EXPECT_EQ(nCount, 2 * kPerThread);
    Log().Clear();
    pSystem->DrawDisplayList(pList, nullptr, 0);
    EXPECT_EQ(Calls(plat::GfxCall::DrawPrimitive).size(), 2 * kPerThread);
  }
  for (auto* p : apLists) p->Release();
  pSystem->Release();
}

}  // namespace
}  // namespace zeb2
