// The items' frame: the item update of a full field of 100 items and both players'
// pick-up. Budget: UpdateItems with 100 items plus two players' PickUpItems 30 µs.

#include <benchmark/benchmark.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_items.h"

namespace {

void BM_ActItemsFrame(benchmark::State& state) {
  auto pWorld = std::make_unique<CActWorld>();
  CActionMgr mgr;
  mgr.m_pActWorld = pWorld.get();
  SetBattleActionMgr(&mgr);
  pWorld->ResetAll();
  // A field of items that outlive the run, spread over 10 x 10 spots 300 apart; the
  // ten nearest the first player are tactic-stock items it cannot take (its stock is
  // full), so every frame offers them and leaves them.
  for (uint32_t i = 0; i < kWorldItemCount; ++i) {
    const float v[4] = {static_cast<float>(i % 10) * 300.0f, 0.0f, static_cast<float>(i / 10) * 300.0f, 1.0f};
    CActItem* pItem = CreateItem(pWorld.get(), i < 10 ? 6 : i % 20, v, 1.0e9f, 0.0f);
    if (pItem != nullptr && i < 10) pItem->m_vPos[2] = 0.0f;
  }
  for (uint32_t p = 0; p < 2; ++p) {
    CActPlayer& player = pWorld->m_aPlayer[p];
    player.Activate();
    player.m_dwActFlags = p == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
    player.m_cLevelMax = 1;
    player.m_cLevel = 1;
    player.m_vPos[0] = p == 0 ? 0.0f : 5000.0f;
  }
  for (auto _ : state) {
    mgr.UpdateItems();
    PickUpItems(&pWorld->m_aPlayer[0]);
    PickUpItems(&pWorld->m_aPlayer[1]);
    benchmark::DoNotOptimize(pWorld->m_aItem[0].m_vPos[1]);
  }
  state.counters["items"] = static_cast<double>(pWorld->m_ItemList.Count());
  SetBattleActionMgr(nullptr);
}
BENCHMARK(BM_ActItemsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
