// One frame of the minimap and the name tags in a two-player battle: the minimap's
// update and prepare with 300 units on the field (36 of them troop leaders) and two
// pings, both players' views on the full map, their queues drawn (no device), plus
// each player's name tags over 150 officers in view with their gauges. Budget: 60 us a
// frame; the game heap gives nothing out once the frame runs steady.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "ui/draw/prim_queue.h"
#include "ui/hud/minimap/hud_minimap.h"
#include "ui/hud/minimap/hud_minimap_view.h"
#include "ui/hud/world/hud_officer_name_tags.h"
#include "ui/services/hud_services.h"

namespace {

// 150 officers in a grid 1,000 units ahead of both cameras.
class CMinimapBenchActors final : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override { return dwActor < 150 ? dwActor : kHudNoOfficerEntry; }
  // The single-actor queries all refuse, so the characters reach the HUD only through
  // ForEachHudCharacter.
  bool GetActorLife(uint32_t, S_HUD_LIFE*) override { return false; }
  bool IsActorActive(uint32_t) override { return false; }
  uint32_t GetActorStateNumber(uint32_t) override { return kHudNoActorState; }
  bool IsActorModelVisible(uint32_t) override { return false; }
  bool GetActorHeadPoint(uint32_t, S_VECTOR4*) override { return false; }
  // The same 150 characters are reported whichever view asks. Each record is a local reused for
  // one callback, so pfn must not keep a reference to it.
  void ForEachHudCharacter(uint32_t, PFN_HUD_CHARACTER pfn, void* pContext) override {
    for (uint32_t e = 0; e < 150; ++e) {
      S_HUD_CHARACTER c;
      c.m_dwActor = e;
      c.m_dwOfficerEntry = e;
      c.m_bVisible = c.m_bHasHead = true;
      c.m_fWeight = 16.0f;
      c.m_fDistance = 100.0f;
      // The grid has 15 columns and 10 rows: entry 17 is column 2, row 1, at x = -440 and y = 100.
      c.m_vHead = S_VECTOR4{-600.0f + 80.0f * static_cast<float>(e % 15), 100.0f * static_cast<float>(e / 15), 1000.0f,
                            1.0f};
      c.m_fLifeMax = 400.0f;
      // Life runs from 100 to 249 out of 400, so every officer has a different fill, from 25% to
      // about 62%.
      c.m_fLife = 100.0f + static_cast<float>(e);
      pfn(c, pContext);
    }
  }
};

class CMinimapBenchViews final : public IHudViewServices {
 public:
  bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) override {
    const float a = 10000.0f / 9990.0f, b = -10.0f * a;
    const S_MATRIX44 mProj{{1, 0, 0, 0, 0, 1.7777778f, 0, 0, 0, 0, a, 1, 0, 0, b, 0}};
    // The view index is multiplied by zero, so both views share the centre (960, 270) and give
    // equal screen positions. A head at (-600, 0, 1000) lands at x = 960 - 576 = 384, y = 270.
    const S_MATRIX44 mViewport{{960, 0, 0, 0, 0, -270, 0, 0, 0, 0, 1, 0, 960, 270 + 0.0f * static_cast<float>(dwView),
                                0, 1}};
    pMatrices->m_mViewProjection = mProj;
    Matrix44Multiply(&pMatrices->m_mWorldToScreen, &mViewport, &mProj);
    pMatrices->m_mBillboard = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return true;
  }
  bool GetViewCamera(uint32_t, S_HUD_VIEW_CAMERA* pCamera) override {
    pCamera->m_fWidth = 1920.0f;
    pCamera->m_fHeight = 540.0f;
    pCamera->m_fYaw = 0.3f;
    return true;
  }
};

class CMinimapBench {
 public:
  CMinimapBench() {
    // Rounding down to 16 keeps the size a multiple of the alignment, as std::aligned_alloc
    // expects.
    m_nMinimapBenchRegionSize = (sizeof(CBattleState) + 4 * 1024 * 1024) / 16 * 16;
    m_pMinimapBenchRegion = std::aligned_alloc(16, m_nMinimapBenchRegionSize);
    GetGameHeap().LayRegion(m_pMinimapBenchRegion, m_nMinimapBenchRegionSize);
    CBattleState* pState = CreateBattleState();
    CPrimQueue::Create();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    GetGameModeState().m_nStage = 7;
    // Each side is its own team, so no two sides count as allies by team number.
    for (uint32_t s = 0; s < kSideCount; ++s) pState->m_Side[s].m_dwTeam = s;
    // 36 troops of 8 units and 12 loose ones; every troop led by its first unit.
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      S_UNIT& unit = pState->m_Unit[u];
      // Units 0 to 287 fill troops 0 to 35 in runs of eight, so unit 17 joins troop 2. Units from
      // 288 on are dealt in turn to troops 36 to 39.
      const uint32_t t = u < 288 ? u / 8 : 36 + u % 4;
      unit.m_dwTroop = t;
      // Units stand 250 apart in rows of 20; unit 45 is at x = 1250, z = 500.
      unit.m_vPos[0] = 250.0f * static_cast<float>(u % 20);
      unit.m_vPos[2] = 250.0f * static_cast<float>(u / 20);
      S_TROOP& troop = pState->m_Troop[t];
      troop.m_dwSide = 1 + t % 2;
      // Units are appended in rising order, so position 0 is the lowest unit of the troop: unit 16
      // for troop 2.
      troop.m_Members.Append(static_cast<uint16_t>(u));
      troop.m_dwLeaderPosition = 0;
    }
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) {
      pState->m_OfficerEntry[e].m_dwSide = 1 + e % 2;
      pState->m_OfficerEntry[e].m_dwUnit = e;
      // Alternating types and sides go together: even entries are type 10 on side 1, odd ones type
      // 400 on side 2.
      pState->m_OfficerEntry[e].m_dwUnitType = e % 2 == 0 ? 10 : 400;
    }
    RegisterHudActorServices(&m_Actors);
    RegisterHudViewServices(&m_Views);
    // The minimap without a pack or a device: its views are made here as its load would.
    m_pMinimap = std::make_unique<CHudMinimap>(true);
    for (int32_t v = 0; v < 2; ++v) {
      // Each view is handed a raw pointer to the minimap, so the minimap is made first and must
      // outlive both.
      m_apView[v] = std::make_unique<CHudMinimapView>(m_pMinimap.get(), v);
      m_apView[v]->Setup();
    }
    CHudOfficerNameTags::Create(true);
  }
  ~CMinimapBench() {
    CHudOfficerNameTags::Release();
    // The views and the minimap are reset by hand because members are destroyed only after this
    // body, when the queue, the battle state and the heap region would already be gone.
    m_apView[0].reset();
    m_apView[1].reset();
    m_pMinimap.reset();
    RegisterHudViewServices(nullptr);
    RegisterHudActorServices(nullptr);
    GetGameModeState().ClearFlagBits(~0u);
    CPrimQueue::Destroy();
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pMinimapBenchRegion);
  }

  void Frame(uint32_t dwFrame) {
    // Both pings fall inside the area the units cover, and they are added again every 120 frames.
    if (dwFrame % 120 == 0) {
      m_pMinimap->AddPing(1000.0f, 2000.0f);
      m_pMinimap->AddPing(3000.0f, 500.0f);
    }
    // The shared minimap is updated and prepared before the views that were given its pointer.
    m_pMinimap->Update();
    m_pMinimap->Prepare();
    for (uint32_t v = 0; v < 2; ++v) {
      m_apView[v]->Update();
      m_apView[v]->Prepare();
      if (CHudOfficerNameTags* pTags = GetHudOfficerNameTags(v)) {
        pTags->Update();
        pTags->Prepare();
        pTags->Draw();
      }
    }
    m_pMinimap->Draw();
    for (auto& pView : m_apView) pView->Draw();
    // Flushing once a frame empties the queue; without it the ranges of successive frames would
    // pile up.
    GetPrimQueue()->Flush();
  }

  const CHudMinimapView& View(uint32_t v) const { return *m_apView[v]; }

 private:
  size_t m_nMinimapBenchRegionSize = 0;
  void* m_pMinimapBenchRegion = nullptr;
  CMinimapBenchActors m_Actors;
  CMinimapBenchViews m_Views;
  std::unique_ptr<CHudMinimap> m_pMinimap;
  std::unique_ptr<CHudMinimapView> m_apView[2];
};

void BM_HudMinimapAndNameTagsTwoPlayers(benchmark::State& state) {
  CMinimapBench bench;
  // Frame 0 runs untimed and adds the first pings, so one-time heap use is over before the free
  // bytes are noted. The loop goes on from frame 1.
  bench.Frame(0);
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  uint32_t dwFrame = 1;
  for (auto _ : state) {
    bench.Frame(dwFrame++);
    benchmark::ClobberMemory();
  }
  const CHudOfficerNameTags* pTags = GetHudOfficerNameTags(1);
  // The 36 markers are the troop leaders and the 264 dots the other units, 300 in all. Only player
  // 1's view is checked, since it exists just for the second player.
  if (bench.View(1).GetMarkerCount() != 36 || bench.View(1).GetDotCount() != 264 || pTags == nullptr ||
      pTags->GetGaugeCount() == 0) {
    state.SkipWithError("the minimap's markers and dots or the name tags were not laid out");
  }
  // Equal free bytes before and after mean the loop kept nothing from the game heap; memory from
  // the standard allocator is not counted.
  if (GetGameHeap().GetFreeBytes() != dwHeapFree) state.SkipWithError("a steady frame took game heap memory");
}
BENCHMARK(BM_HudMinimapAndNameTagsTwoPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
