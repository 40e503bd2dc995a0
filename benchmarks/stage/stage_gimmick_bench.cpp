// One gimmick frame of a synthetic stage with every kind at work: four ships
// ferrying, the large vessel, 7 turrets, 20 carts on their two routes, toppling
// gates, the stage hazard with its volley battery, movers and switches. The stage
// managers are counted, allocated and started as the stage does it, and commands keep
// the ships and carts moving. Budget: 50 us per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/services/battle_sound_services.h"
#include "benchmarks/bench_silent_sound.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tools/stage/placement_writer.h"

namespace {

// Type numbers of the synthetic placement file (part n has type n).
enum : uint32_t {
  kShipAttached = 3,
  kVesselAttached = 4,
  kTurret = 5,
  kCartBody = 6,
  kCartTurret = 7,
  kCartWheels = 8,
  kHazardSurface = 9,
  kLauncher = 10,
  kGuardian = 11,
  kGateMain = 12,
  kGateStanding = 13,
  kGateFalling = 14,
  kGateFallen = 15,
  kShipHull = 16,
  kShipTrigger = 17,
  // This is the first of a run: the ramps take 18 to 21, and the pairs below take 23 to 38, which
  // is why the next names skip ahead. A new type must stay clear of these gaps.
  kShipRamp0 = 18,
  kShipDeck = 22,
  kShipPair0 = 23,  // roles 0x15 to 0x24
  kVesselHull = 39,
  kVesselPart = 40,
  kMover = 41,
  kHazardMover = 42,
  kBreakable = 43,
  kTypeCount
};

// Types that get no assignment here keep the writer's default fields. The single instance, group
// and member are shared by every object that SStage::Place makes.
tools::COplWriter MakeStageFile() {
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(1);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
  auto& types = writer.aTypes;
  types.resize(kTypeCount);
  types[kHazardSurface].role = 5;
  types[kGateMain].kind = 6, types[kGateMain].hitResponse = 1;
  types[kGateStanding].role = 0x12;
  types[kGateFalling].role = 0x13;
  types[kGateFallen].role = 0x14;
  types[kShipHull].role = 0x0a;
  types[kShipTrigger].role = 8;
  for (int32_t i = 0; i < 4; ++i) types[kShipRamp0 + i].role = 0x0b + i;
  types[kShipDeck].role = 0x29;
  for (int32_t i = 0; i < 16; ++i) types[kShipPair0 + i].role = 0x15 + i;
  types[kVesselHull].role = 0x0f;
  types[kVesselPart].role = 0x2a;
  types[kMover].kind = 20;
  types[kHazardMover].role = 0x28, types[kHazardMover].kind = 18;
  types[kBreakable].hitResponse = 1;
  return writer;
}

// Each object keeps a pointer into groups, and the scene takes the address of objects, so neither
// vector may grow past its reserved size once filling has begun.
struct SStage {
  std::vector<S_STAGE_GROUP_STATE> groups;
  std::vector<S_COLL_PIECE> objects;

  void Place(uint32_t dwType, int32_t nGroup, int32_t nIndex, float x, float z) {
    groups.push_back(S_STAGE_GROUP_STATE{});
    S_STAGE_GROUP_STATE& g = groups.back();
    g.fHitPoints = g.fMaxHitPoints = 100.0f;
    objects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE& o = objects.back();
    // The lookups need the placement file bound to COpl, so BindSections has to run before the
    // first Place.
    o.pInstance = COpl::Get()->GetInstance(0);
    o.pMember = COpl::Get()->GetGroupMember(0, 0);
    o.dwType = o.dwPart = dwType;
    o.pGroup = &g;
    o.afScale[0] = o.afScale[1] = 1.0f;
    o.nGimmickGroup = nGroup;
    o.nGimmickIndex = nIndex;
    o.vPosition = {x, 2600.0f, z, 1.0f};
    o.vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    o.vModelMin = o.vLocalMin = {-100.0f, 0.0f, -100.0f, 1.0f};
    o.vModelMax = o.vLocalMax = {100.0f, 200.0f, 100.0f, 1.0f};
    ClassifyStageObject(&o);
    UpdateMovingObjectTransform(&o);
  }
};

void BM_StageGimmickFrame(benchmark::State& state) {
  constexpr size_t kHeap = 8u << 20;
  void* pRegion = std::aligned_alloc(16, kHeap);
  GetGameHeap().LayRegion(static_cast<uint8_t*>(pRegion), kHeap);
  bench::CSilentSound sound;
  RegisterBattleSoundServices(&sound);
  const std::vector<uint8_t> file = MakeStageFile().Build();
  COpl::Create()->BindSections(file.data(), file.size());

  SStage stage;
  // The calls below place 197 objects: 100 for the ships, 5 for the vessel, 7 turrets, 60 for the
  // carts, 8 for the gates, 9 for the hazard, 4 movers and 4 breakables. Without the reserve,
  // growth would leave pGroup pointing at freed memory.
  stage.groups.reserve(512);
  stage.objects.reserve(512);
  for (int32_t s = 0; s < 4; ++s) {
    const float x = 30000.0f + 5000.0f * static_cast<float>(s);
    // All 25 pieces of a ship carry the same group 0x46 and index s, which ties them together; the
    // ships lie 5000 apart in x.
    stage.Place(kShipHull, 0x46, s, x, 12000.0f);
    stage.Place(kShipTrigger, 0x46, s, x, 12000.0f);
    for (uint32_t r = 0; r < 4; ++r) stage.Place(kShipRamp0 + r, 0x46, s, x, 12000.0f);
    stage.Place(kShipDeck, 0x46, s, x, 12000.0f);
    for (uint32_t p = 0; p < 16; ++p) stage.Place(kShipPair0 + p, 0x46, s, x, 12000.0f);
    stage.Place(kShipAttached, 0x46, s, x, 12000.0f);
    stage.Place(kShipAttached, 0x46, s, x, 12000.0f);
  }
  stage.Place(kVesselHull, 0x45, 0, 58000.0f, 30500.0f);
  stage.Place(kVesselPart, 0x45, 0, 58000.0f, 30500.0f);
  for (int32_t i = 0; i < 3; ++i) stage.Place(kVesselAttached, 0x45, 0, 58000.0f, 30500.0f);
  for (int32_t i = 0; i < 7; ++i) stage.Place(kTurret, 0x49, i, 20000.0f + 500.0f * static_cast<float>(i), 8000.0f);
  for (int32_t k = 0; k < 2; ++k) {
    for (int32_t n = 0; n < 10; ++n) {
      // The three pieces of a cart share group and index, and the group tells the route: the cart
      // with index 3 on the second route is 0x4b, 3.
      stage.Place(kCartBody, 0x4a + k, n, 0.0f, 0.0f);
      stage.Place(kCartTurret, 0x4a + k, n, 0.0f, 0.0f);
      stage.Place(kCartWheels, 0x4a + k, n, 0.0f, 0.0f);
    }
  }
  for (int32_t g = 0; g < 2; ++g) {
    stage.Place(kGateMain, 0x40, g, 1000.0f * static_cast<float>(g), 500.0f);
    stage.Place(kGateStanding, 0x40, g, 1000.0f * static_cast<float>(g), 500.0f);
    stage.Place(kGateFalling, 0x40, g, 1000.0f * static_cast<float>(g), 500.0f);
    stage.Place(kGateFallen, 0x40, g, 1000.0f * static_cast<float>(g), 500.0f);
  }
  stage.Place(kHazardSurface, -1, -1, 40000.0f, 40000.0f);
  stage.Place(kHazardMover, -1, -1, 40000.0f, 40000.0f);
  stage.Place(kGuardian, -1, -1, 40000.0f, 40000.0f);
  for (int32_t i = 0; i < 6; ++i) stage.Place(kLauncher, -1, -1, 41000.0f, 40000.0f + 100.0f * static_cast<float>(i));
  for (int32_t i = 0; i < 4; ++i) stage.Place(kMover, 0x47, i, 100.0f * static_cast<float>(i), 0.0f);
  for (int32_t i = 0; i < 4; ++i) stage.Place(kBreakable, 0x42, i, 100.0f * static_cast<float>(i), 300.0f);

  CStageScene* pScene = CStageScene::Create();
  // Taken after the last Place, when the address and the count are final.
  pScene->m_pPlacedObjects = stage.objects.data();
  pScene->m_dwPlacedObjectCount = static_cast<uint32_t>(stage.objects.size());
  CStageActionManager* pActions = CStageActionManager::Create();
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Create();
  // Both managers exist and the scene holds its objects before this call, and StartStage comes
  // after it; keep this order.
  AllocateStageManagers(16);
  pActions->StartStage();
  pGimmicks->SetGimmickSide(0x49, 1);
  pGimmicks->SetGimmickSide(0x4a, 1);
  pGimmicks->SetGimmickSide(0x4b, 1);
  pGimmicks->SetGimmickSide(0x4c, 1);
  // One update runs before the first commands and outside the timed loop, so the work of the very
  // first frame is not measured.
  pGimmicks->Update();
  pGimmicks->RunCommand(0x45, 0, 0);
  pGimmicks->RunCommand(0x49, 0, 0);
  pGimmicks->RunCommand(0x4c, 0, 0);
  for (uint32_t g = 0; g < 2; ++g) pGimmicks->RunCommand(0x40, g, 0);

  uint32_t nFrame = 0;
  for (auto _ : state) {
    // Keep the ships ferrying and the carts driving.
    for (uint32_t s = 0; s < 4; ++s) {
      // Each ship gets command 0 and then 1 in every frame, whatever its state. The cost of the
      // commands is part of the timed frame.
      pGimmicks->RunCommand(0x46, s, 0);
      pGimmicks->RunCommand(0x46, s, 1);
    }
    pGimmicks->RunCommand(0x4a, 0, 0);
    pGimmicks->RunCommand(0x4b, 0, 0);
    // One mover is commanded each frame, with 2 for four frames and 3 for the next four: frame 1
    // sends 2 to mover 1, and frame 5 sends it 3.
    pGimmicks->RunCommand(0x47, nFrame % 4, (nFrame / 4) % 2 == 0 ? 2 : 3);
    pGimmicks->Update();
    benchmark::DoNotOptimize(pGimmicks->m_pShips);
    ++nFrame;
  }
  // What was at work when the run ended: ships away from their landings, carts
  // between their start and their end, the hazard's state.
  uint32_t nShipsMoving = 0, nCartsMoving = 0;
  // The counters are read once after the timing, so they show the state after the last frame and
  // not an average. A ship counts from state 2 up, a cart from 2 to 6.
  for (uint32_t s = 0; s < 4; ++s) nShipsMoving += pGimmicks->m_pShips[s].m_nState >= 2 ? 1 : 0;
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t n = 0; n < pGimmicks->m_anCartCount[k]; ++n)
      nCartsMoving += pGimmicks->m_apCarts[k][n].m_nState >= 2 && pGimmicks->m_apCarts[k][n].m_nState <= 6 ? 1 : 0;
  state.counters["ships_away"] = nShipsMoving;
  state.counters["carts_driving"] = nCartsMoving;
  // 99 stands for a stage where no hazard was made.
  state.counters["hazard_state"] = pGimmicks->m_pHazard != nullptr ? pGimmicks->m_pHazard->m_nState : 99;

  // The managers go before the scene, and the scene lets go of the object array first because
  // stage owns it. COpl goes after them, and the heap region is forgotten before its memory is
  // freed.
  CStageGimmickManager::Destroy();
  CStageActionManager::Destroy();
  pScene->m_pPlacedObjects = nullptr, pScene->m_dwPlacedObjectCount = 0;
  CStageScene::Destroy();
  COpl::Destroy();
  RegisterBattleSoundServices(nullptr);
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_StageGimmickFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
