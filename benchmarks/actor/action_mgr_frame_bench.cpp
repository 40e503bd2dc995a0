// The actor manager's entry points of one battle frame in the battle screen's order
// (action pass, players, visibility, step A, contacts, tick, steps B and C, hits,
// end of frame) over 600 humans in mixed motions on the battle-sized ground. No view
// set and no model entries: this is the actors' own logic and the manager's walks;
// culling, posing and drawing have their benchmarks of their own.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "benchmarks/bench_ground_stage.h"

namespace mgr_frame_bench {

constexpr int kMgrFrameActors = 600;

struct SMgrFrameField {
  SMgrFrameField() {
    if (!stage.bReady) return;
    SetActGroundQuery(GetActorGroundQuery());
    for (int n = 0; n < 512; ++n) {
      S_MOTION_ROW& row = unit->m_aMotionRows[n];
      row.wNextMotion = 0;
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    unit->m_aMotionRows[1].adwFlags[0] = 1u << 17;  // a walk
    mgr.m_pActWorld = world.get();
    mgr.m_pModelWorld = models.get();
    mgr.m_pBulletWorld = bullets.get();
    mgr.m_pReserve = reserve.get();
    mgr.m_pClothSway = &sway;
    mgr.m_pContacts = &contacts;
    contacts.m_pTree = tree.get();
    InitContactTree(tree.get());
    InitClothSway(&sway, kDefaultClothSwayDirection);
    world->ResetAll();
    reserve->ResetAll();
    bullets->Reset();
    SetBattleActionMgr(&mgr);
    SetActBattleRunning(true);
    const int16_t anMotions[] = {0, 1, 1, 5, 0, 1};
    actors.resize(kMgrFrameActors);
    for (int i = 0; i < kMgrFrameActors; ++i) {
      CActData& a = actors[static_cast<size_t>(i)];
      a.SetOps(GetActKindOps(1 + i % 5));
      a.Activate();
      a.m_nActKind = 1 + i % 5;
      a.m_nOfficer = static_cast<int16_t>(i % 150);
      a.m_pUnitData = unit.get();
      a.m_nMotion = anMotions[i % 6];
      a.m_fMotionEnd = 40.0f;
      a.m_fMotionFrame = static_cast<float>(i % 39);
      a.m_fMotionSpeed = 1.0f;
      a.m_Life.m_fLife = 200.0f;
      a.m_fTickTimer = static_cast<float>(i % 13);
      const float fX = 2000.0f + 150.0f * static_cast<float>(i % 30);
      const float fZ = 2000.0f + 150.0f * static_cast<float>(i / 30);
      a.SetPosition(fX, 0.0f, fZ, 1.0f);
      // The movement starts from the anchor: without it every actor is back at the
      // origin after the first frame.
      a.m_vAnchorPos[0] = fX;
      a.m_vAnchorPos[2] = fZ;
      a.m_vAnchorPos[3] = 1.0f;
      world->m_ActorList.Append(&a);
    }
    bReady = true;
  }
  ~SMgrFrameField() {
    world->DeactivateAll();
    SetBattleActionMgr(nullptr);
    SetActBattleRunning(false);
    SetActGroundQuery(nullptr);
  }

  void RunFrame() {
    mgr.UpdateWorldObjects();
    mgr.UpdatePlayers();
    mgr.UpdateVisibility();
    models->PostMotionUpdates();
    ResolveActorContacts(&contacts, models->m_pHead, models->m_pActorEnd, models->m_bPrevNear);
    mgr.TickActors();
    models->PostNodeUpdates();
    models->PostRiderUpdates();
    mgr.UpdateHits();
    mgr.EndFrame();
    for (CActData& a : actors) {
      // Keep the mix: each actor loops its motion and stays alive.
      if (a.m_fMotionFrame >= a.m_fMotionEnd) a.m_fMotionFrame = 0.0f;
      a.m_Life.m_fLife = 200.0f;
    }
  }

  bench::SGroundStage& stage = bench::GroundStage();
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActWorld> world = std::make_unique<CActWorld>();
  std::unique_ptr<CActModelWorld> models = std::make_unique<CActModelWorld>();
  std::unique_ptr<CBulletWorld> bullets = std::make_unique<CBulletWorld>();
  std::unique_ptr<CActReserve> reserve = std::make_unique<CActReserve>();
  std::unique_ptr<S_CONTACT_TREE> tree = std::make_unique<S_CONTACT_TREE>();
  S_ACTOR_CONTACTS contacts{};
  S_CLOTH_SWAY sway{};
  CActionMgr mgr;
  std::vector<CActData> actors;
  bool bReady = false;
};

void BM_ActorManagerFrame600(benchmark::State& state) {
  SMgrFrameField field;
  if (!field.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  for (auto _ : state) {
    field.RunFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ActorManagerFrame600)->Unit(benchmark::kMicrosecond);

}  // namespace mgr_frame_bench
