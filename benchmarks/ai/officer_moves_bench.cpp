// One frame of the officer action AI with all 150 officers in the fighting moves,
// ground escapes and spot actions, a twelfth of them thinking (budget 0.2 ms a frame).
// Officers that an action hands back to idle are put into the next action of the list
// before the frame, so every round steps these actions only.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/fights/fighting_moves.h"
#include "ai/errands/ground_escapes.h"
#include "ai/driver/officer_action_table.h"
#include "ai/errands/spot_actions.h"
#include "ai/battle_world.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

// Times the officer AI's frame update while holding the officers to a chosen list of actions.
// COfficerMovesBench hooks up the actors and world parts, registers the action handlers and gives
// the officers what the actions refer to: a spot, a linked officer, a role and an actor. In each
// timed frame KeepInMoves runs first, then the think timers are set, then the update runs and the
// frame counter moves on. Officer state carries over between frames.
constexpr uint32_t kMovesBenchPhases = 12;
// KeepInMoves hands these out in this order, so moving an entry changes which officer gets which
// action.
constexpr int32_t kMovesBenchActions[] = {
    ACT_MOTION_GUARD,     ACT_MOTION_PRESS_B0,     ACT_RALLY_CRY,          ACT_MOUNTED_GUARD_PLAYER,
    ACT_RAVOK_ATTACK,     ACT_GUARD_WAIT,          ACT_STRIKE_NEAR_PLAYER, ACT_BACK_OFF_NEAR_PLAYER,
    ACT_STRIKE_LINKED,    ACT_LEAVE_WATER_AREA,    ACT_LEAVE_PLANE1_CELL,  ACT_LEAVE_GIMMICK_CELL,
    ACT_LEAVE_REGION,     ACT_ROAM_WATER,          ACT_WANDER,             ACT_AVOID_PLAYERS,
    ACT_WALK_ON,          ACT_VEER,                ACT_MOTION_PRESS_B2,    ACT_MOTION_PUSH_135,
    ACT_SPOT_APPROACH,    ACT_SPOT_QUEUE,          ACT_SPOT_USE,           ACT_SPOT_APPROACH_OPPONENT,
    ACT_SPOT_QUEUE_OPPONENT, ACT_SPOT_USE_OPPONENT, ACT_WATER_SPOT_APPROACH, ACT_WATER_SPOT_QUEUE,
    ACT_WATER_SPOT_USE};
constexpr uint32_t kMovesBenchActionCount = sizeof(kMovesBenchActions) / sizeof(kMovesBenchActions[0]);

// A linear search, run for each officer inside the timed loop, so its cost is part of the measured
// frame.
bool IsMovesBenchAction(int32_t nAction) {
  for (const int32_t n : kMovesBenchActions) {
    if (n == nAction) return true;
  }
  return false;
}

class COfficerMovesBench : public CBenchBattleBlock {
 public:
  COfficerMovesBench() {
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    // Bit n of the mask stands for side n, so sides 0 and 1 are hostile to each other. The
    // officers below alternate between them.
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    BindWorldParts();
    CBattleWorld& world = *m_pWorld;
    RegisterOfficerActions();
    S_BATTLE_SPOT& spotA = world.m_Spots.m_A[0];
    spotA.m_vPos[0] = 12000.0f;
    spotA.m_vPos[2] = 12000.0f;
    // Has to equal the officers' m_nTarget[0] set below. The position lies within their block,
    // which spans x 10000 to 14200 and z 10000 to 12700.
    spotA.m_nKey = 1212;
    spotA.m_byNode = 1;
    // Copied only once spotA is filled, so both lists hold the same spot.
    world.m_Spots.m_B[0] = spotA;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      r.m_dwFlags = kOfficerAiActive;
      r.m_pUnitAi = &world.m_UnitAi[i];
      world.m_UnitAi[i].m_pTroopAi = &world.m_TroopAi[i % 40];
      // Rows of 15, 300 apart: officer 31 stands at x 10300, z 10600.
      r.m_vPos[0] = 10000.0f + static_cast<float>(i % 15) * 300.0f;
      r.m_vPos[2] = 10000.0f + static_cast<float>(i / 15) * 300.0f;
      r.m_nTarget[0] = 1212;
      r.m_nOfficer[2] = (i + 1) % kOfficerAiCount;
      // An odd step makes the linked officer one of the other side. The wrap keeps this because
      // the count of 150 is even: officer 149 on side 1 gets officer 6 on side 0.
      r.m_pLinked = &world.m_OfficerAi[(i + 7) % kOfficerAiCount];
      r.m_nRole = static_cast<uint8_t>(i % 2 == 0 ? 7 : 1);
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_vPos[0] = r.m_vPos[0];
      actor.m_vPos[2] = r.m_vPos[2];
      actor.m_vPos[3] = 1.0f;
      actor.m_Life.m_fLife = 100.0f;
      actor.m_Life.m_fLifeMax = 100.0f;
      m_pState->m_OfficerEntry[i].m_dwSide = i % 2;
      m_pState->m_OfficerEntry[i].m_dwUnit = i;
    }
  }
  // Unhooks the parts and the manager before the actors they lead to are freed.
  ~COfficerMovesBench() {
    BindAiWorldParts(nullptr);
    SetBattleActionMgr(nullptr);
    m_pActors.reset();
  }

  // Officers outside this file's actions take up the next one of the list.
  void KeepInMoves() {
    CBattleWorld& world = *m_pWorld;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      if (IsMovesBenchAction(r.m_nAction)) continue;
      // m_dwNext runs on across officers and frames, so the list is used evenly. If all 150 need
      // an action at once, the 29 entries go round five times and the first five are given out
      // once more.
      r.m_nAction = kMovesBenchActions[m_dwNext++ % kMovesBenchActionCount];
      r.m_dwActionFrame = world.m_dwFrameCounter;
      r.m_nNextAction = 145;
      // Clears the done mark and the state bits, so the new action doesn't start with those of the
      // one before.
      r.m_dwFlags &= ~(kOfficerAiDone | kOfficerAiActionState1 | kOfficerAiActionState2);
    }
  }

 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  uint32_t m_dwNext = 0;
};

void BM_OfficerMovesFrame(benchmark::State& state) {
  COfficerMovesBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  uint32_t dwThinks = 0;
  for (auto _ : state) {
    bench.KeepInMoves();
    const uint32_t dwPhase = world.m_dwFrameCounter % kMovesBenchPhases;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      // Written anew each frame, so the phases stay spread whatever the update does to the timer.
      // In frame 14 the phase is 2 and officers 2, 14, 26 and so on get 1.
      r.m_dwThinkTimer = i % kMovesBenchPhases == dwPhase ? 1 : 5;
      if (r.m_dwThinkTimer == 1) ++dwThinks;
    }
    world.m_AttackParties.UpdateOfficerAi();
    ++world.m_dwFrameCounter;
    benchmark::DoNotOptimize(world.m_OfficerAi);
  }
  // Averages the timers set to 1. Phases 0 to 5 hold 13 officers and 6 to 11 hold 12, so over many
  // frames it nears 12.5.
  state.counters["thinks_per_frame"] =
      benchmark::Counter(static_cast<double>(dwThinks) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OfficerMovesFrame);

}  // namespace
