// Cloth sets stepped by cloth workers while the main thread does its part of the next
// frame: flips, input pushes, reset requests and collision sets of another model bound
// and unbound, all concurrent with the steps (this is what ThreadSanitizer checks).
#include "engine/scene/cloth/cloth_set.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "engine/scene/channels/worker_channel.h"
#include "tests/engine/scene/channels/worker_channel_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

using namespace worker_channel_test;

constexpr int kFrames = 2000;

constexpr uint32_t kOtherKind = 2;

// The channel model with two collision sets on the chain and the sheet: a sphere of the
// model's own (kind 1) and one that another model's node carries (kind 2).
tools::M1gFile CollidingModelFile() {
  tools::M1gFile f = ChannelModelFile();
  for (uint32_t dwKind : {kClothOwnCollisionKind, kOtherKind}) {
    tools::M1gLocatorEntry entry;
    entry.dwKind = dwKind;
    S_MODEL_LOCATOR sphere{};
    sphere.dwType = 0;
    sphere.dwNode = dwKind == kOtherKind ? 1 : 0;
    sphere.afLengths[0] = sphere.afLengths[1] = sphere.afLengths[2] = 0.5f;
    sphere.matrix = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.3f, -0.8f, 0.1f, 1}};
    entry.records.push_back(sphere);
    f.locators.push_back(entry);
  }
  f.chains[0].collisionSets = {0, 1};
  f.sheets[0].collisionSets = {0, 1};
  return f;
}

class ClothSetThreadsTest : public ModelSceneTest {};

TEST_F(ClothSetThreadsTest, MainThreadWorkRunsAlongsideWorkerSteps) {
  test_support::CWatchdog watchdog(std::chrono::seconds(300));
  CModelData* pData = model_object_test::LoadModel(m_pScene, CollidingModelFile());
  ASSERT_NE(pData, nullptr);
  ModelState model;
  model.Open(pData, true);
  ModelState other;  // carries the kind-2 sphere
  other.Open(pData, false);
  ASSERT_NE(model.pSet, nullptr);
  CClothObject* pSheet = model.pSet->GetSheet(0);
  CPonytailObject* pChain = model.pSet->GetChain(0);
  ASSERT_NE(pSheet, nullptr);
  ASSERT_NE(pChain, nullptr);

  const CClothChannel::S_PARAMETERS p = {3, 2, 0, nullptr, 0};
  CClothChannel* pCloth = CClothChannel::Create(CDX9System::GetAllocator(), 2, 0, &p);
  ASSERT_NE(pCloth, nullptr);
  S_MODEL_COMMAND_RECORD record{};
  record.pModelData = pData;
  record.pNodeMatrices = model.nodes.data();
  volatile int32_t nCounter = 0;
  // Signalled by the job that brings the counter to 0.
  const plat::HANDLE hDone = plat::CreateEvent(false, false);
  uint32_t dwMostBindings = 0;

  model.pSet->FlipFrame(1);
  model.pSet->PushInputAll(0);
  for (int f = 0; f < kFrames; ++f) {
    pCloth->PostStep(model.pSet, 1.0f / 60.0f, &nCounter, &record, &model.abyPalettes[0][0][0], hDone);
    // The next frame's main-thread part while this frame steps.
    model.pSet->FlipFrame(1);
    model.pSet->PushInputAll(0);
    model.pSet->SetWind({static_cast<float>(f % 7), 0.0f, 1.0f, 0.0f});
    if (f % 11 == 3) model.pSet->RequestReset();
    if (f % 17 == 5) model.pSet->SetLimitCheck(f % 2 == 0);
    for (CClothBaseObject* pObject : {static_cast<CClothBaseObject*>(pSheet), static_cast<CClothBaseObject*>(pChain)}) {
      if (f % 5 == 1) pObject->AddCollisionSets(&other.object, kOtherKind);
      if (f % 5 == 3) pObject->RemoveCollisionSets(kOtherKind);
      if (f % 97 == 50) {
        // Dropping every binding lets the table shrink back; the own set is bound again.
        pObject->ClearCollisionBindings();
        pObject->SetCollisionSets(2, pData->m_Cloth.pChains[0].pdwCollisionSets);
      }
      pObject->Lock();
      dwMostBindings = std::max(dwMostBindings, pObject->GetCollisionBindingCount());
      pObject->Unlock();
    }
    while (plat::InterlockedCompareExchange(&nCounter, 0, 0) != 0) plat::WaitForSingleObject(hDone, plat::INFINITE);
  }
  pCloth->Release();
  plat::CloseHandle(hDone);

  EXPECT_EQ(dwMostBindings, 2u) << "the other model's sphere was bound";
  for (uint32_t i = 0; i < pSheet->GetParticleCount(); ++i) {
    const S_VECTOR4& v = pSheet->GetPositions()[i];
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "particle " << i;
  }
  const S_VECTOR4 end = pChain->GetFreeEnd();
  EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z));
  other.Close();
  model.Close();
  pData->Release();
}

}  // namespace
}  // namespace zeb2
