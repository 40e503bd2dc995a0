// The players' per-frame rules (budget 5 us): two players, each with a character record
// below its next level, a hostile last-hit officer, and 80 troops of three sides in play
// around them. The worst steady frame: the once-a-second chain countdown runs too (its
// countdown reloaded each round so every round steps it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/save/chara_record.h"
#include "ai/rules/player_rules.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "benchmarks/bench_battle_block.h"

namespace {

class CPlayerRulesBench : public CBenchBattleBlock {
 public:
  CPlayerRulesBench() {
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    m_pState->m_Side[0].m_dwHostileMask = 0x6;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    m_pState->m_Side[2].m_dwHostileMask = 0x1;
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwSide = t % kSideCount;
      troop.m_wFlags = 0;
      troop.m_vPos[0] = 1000.0f + 300.0f * static_cast<float>(t);
      troop.m_vPos[2] = 9000.0f - 100.0f * static_cast<float>(t);
      // Goals where they stand: the players' troops are rested, so the countdown runs on.
      for (int i = 0; i < 4; ++i) troop.m_vGoal[i] = troop.m_vPos[i];
      m_pState->m_OfficerEntry[t].m_dwSide = t % kSideCount;
    }
    CPlayerInfo& info = GetPlayerInfo();
    m_dwSavedPlayers = info.m_dwPlayerCount;
    info.m_dwPlayerCount = 2;
    for (uint32_t p = 0; p < 2; ++p) {
      S_PLAYER_RECORD& player = info.m_Player[p];
      ResetPlayerRecord(&player);
      m_aFlow[p].Reset(p);
      m_aFlow[p].m_dwExperience = 10;  // below the first threshold: no rise
      player.m_pFlowPlayer = &m_aFlow[p];
      player.m_nSide = 0;
      player.m_nTroop = static_cast<int32_t>(p);
      player.m_nOfficer = static_cast<int32_t>(100 + p);
      player.m_nLastHitOfficer = 1;
      m_pActors->m_aOfficer[100 + p].m_vPos[0] = 5000.0f;
      m_pActors->m_aOfficer[100 + p].m_vPos[2] = 5000.0f;
      m_pActors->m_aOfficer[100 + p].m_Charge.m_nComboCount = 40;
    }
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_dwSavedFrame = mode.m_dwFrame;
    mode.ClearFlagBits(~0u);
    mode.m_dwFrame = 60 * 100;
  }
  ~CPlayerRulesBench() {
    CGameModeState& mode = GetGameModeState();
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_dwFrame = m_dwSavedFrame;
    CPlayerInfo& info = GetPlayerInfo();
    for (S_PLAYER_RECORD& player : info.m_Player) ResetPlayerRecord(&player);
    info.m_dwPlayerCount = m_dwSavedPlayers;
    SetBattleActionMgr(nullptr);
  }
  CPlayerRulesBench(const CPlayerRulesBench&) = delete;
  CPlayerRulesBench& operator=(const CPlayerRulesBench&) = delete;

 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  S_CHARA_RECORD m_aFlow[2];
  uint32_t m_dwSavedPlayers = 0;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedFrame = 0;
};

void BM_UpdatePlayerRulesTwoPlayers(benchmark::State& state) {
  CPlayerRulesBench bench;
  CPlayerInfo& info = GetPlayerInfo();
  for (auto _ : state) {
    for (S_PLAYER_RECORD& player : info.m_Player) player.m_nGaugeB = 10;
    UpdatePlayerRules();
    benchmark::DoNotOptimize(info);
  }
  if (info.m_Player[0].m_nLastHitOfficer != 1 || info.m_Player[0].m_nGaugeB != 9) {
    state.SkipWithError("the rules did not step the intended frame");
  }
}
BENCHMARK(BM_UpdatePlayerRulesTwoPlayers);

}  // namespace
