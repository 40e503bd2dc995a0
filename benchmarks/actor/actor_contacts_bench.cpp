// The contact pass of a battle frame: 600 actors with model entries, 200 of them in one
// crowd (a square of 2000 units, about as close as bodies of radius 50 stand in a
// melee) and the rest spread over the field, all seen and drawn in detail, so that
// every push test runs. Positions are put back each frame so the crowd
// stays a crowd. Budget: 0.2 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/combat/actor_contacts.h"
#include "actor/core/act_kinds.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"

namespace {

constexpr int kContactsBenchActors = 600;
constexpr int kContactsBenchCrowd = 200;

struct S_CONTACTS_BENCH_SCENE {
  std::unique_ptr<CUnitMotionData> pUnit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActData[]> aActors;
  std::unique_ptr<CModelObj[]> aObjects;
  std::vector<float> afStart;
  std::unique_ptr<S_CONTACT_TREE> pTree = std::make_unique<S_CONTACT_TREE>();
  S_ACTOR_CONTACTS contacts{};

  S_CONTACTS_BENCH_SCENE()
      : aActors(std::make_unique<CActData[]>(kContactsBenchActors)),
        aObjects(std::make_unique<CModelObj[]>(kContactsBenchActors)) {
    contacts.m_pTree = pTree.get();
    uint32_t dwSeed = 12345;
    const auto next = [&dwSeed]() {
      dwSeed = dwSeed * 1103515245u + 12345u;
      return static_cast<float>((dwSeed >> 8) & 0xffff) / 65535.0f;
    };
    for (int i = 0; i < kContactsBenchActors; ++i) {
      CActData& a = aActors[i];
      a.SetOps(&g_ActHumanOps);
      a.Activate();
      a.m_pUnitData = pUnit.get();
      a.m_nActKind = 1 + (i % 5);
      a.m_nOfficer = -1;
      a.m_nMotion = 0;
      a.m_nNextMotion = -1;
      const bool bCrowd = i < kContactsBenchCrowd;
      a.m_vPos[0] = bCrowd ? 30000.0f + 2000.0f * next() : 2000.0f + 90000.0f * next();
      a.m_vPos[2] = bCrowd ? 30000.0f + 2000.0f * next() : 2000.0f + 90000.0f * next();
      a.m_vPos[3] = 1.0f;
      CModelObj& obj = aObjects[i];
      obj.m_pOwner = &a;
      obj.m_bKind = kEntryKindBody;
      obj.m_afFade[0] = obj.m_afFade[1] = 16.0f;
      obj.m_abDistance[0] = obj.m_abDistance[1] = 10;
      obj.m_pNext = i + 1 < kContactsBenchActors ? &aObjects[i + 1] : nullptr;
      a.m_pModelObj = &obj;
      afStart.push_back(a.m_vPos[0]);
      afStart.push_back(a.m_vPos[2]);
    }
  }
  void PutBack() {
    for (int i = 0; i < kContactsBenchActors; ++i) {
      aActors[i].m_vPos[0] = aActors[i].m_vAnchorPos[0] = afStart[2 * i];
      aActors[i].m_vPos[2] = aActors[i].m_vAnchorPos[2] = afStart[2 * i + 1];
    }
  }
};

void BM_ResolveActorContacts(benchmark::State& state) {
  S_CONTACTS_BENCH_SCENE scene;
  for (auto _ : state) {
    scene.PutBack();
    ResolveActorContacts(&scene.contacts, &scene.aObjects[0], nullptr, 30);
    benchmark::DoNotOptimize(scene.aActors[0].m_vPos[0]);
  }
}
BENCHMARK(BM_ResolveActorContacts)->Unit(benchmark::kMicrosecond);

}  // namespace
