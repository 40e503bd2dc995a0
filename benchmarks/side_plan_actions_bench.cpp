// The task actions' share of a battle frame: 150 officers of two hostile sides, each
// linked to an opponent 300 to 900 away, in one of the side-plan task actions 122..144
// (with a plan side) or the parameter-set-B actions 110..121 (around a running ring
// stand-off), a twelfth of them thinking each frame as the driver spreads them: the
// decision of the current action, then its execution. An officer whose decision leaves
// the action is put back into it, so every frame steps the same mix. One iteration is
// one frame (budget 0.3 ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/core/action_mgr.h"
#include "battle/ai/action/officer_action_table.h"
#include "battle/ai/battle_world.h"
#include "battle/state/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

// Officer i of the first half faces officer i + kSidePlanBenchHalf; with 150 officers that pairs 0
// with 75 and 74 with 149.
constexpr uint32_t kSidePlanBenchHalf = kOfficerAiCount / 2;
constexpr int32_t kSidePlanBenchFirstId = 110;
constexpr int32_t kSidePlanBenchIds = 35;  // 110..144
constexpr int32_t kSidePlanBenchFirstPlanId = 122;

// Stores a 16-bit value low byte first in the 16-byte row dwKind: kind 3, offset 2, value 600
// (0x258) puts 0x58 in byte 50 and 0x02 in byte 51. Nothing is bounds-checked, so the caller keeps
// the row and offset inside the table.
void SidePlanBenchSetRange(uint8_t* pBytes, uint32_t dwKind, uint32_t dwOffset, uint16_t wValue) {
  pBytes[dwKind * 16 + dwOffset] = static_cast<uint8_t>(wValue & 0xff);
  pBytes[dwKind * 16 + dwOffset + 1] = static_cast<uint8_t>(wValue >> 8);
}

class CSidePlanActionsBench : public CBenchBattleBlock {
 public:
  CSidePlanActionsBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    RegisterOfficerActions();
    CBattleWorld::Create();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    // Bit n of the mask stands for side n, so each side is hostile to the other and not to itself.
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    CBattleWorld& world = *GetBattleWorld();
    auto* pBytes = reinterpret_cast<uint8_t*>(world.m_AiParam);
    for (uint32_t k = 0; k < 44; ++k) {
      SidePlanBenchSetRange(pBytes, k, 0, 600);
      SidePlanBenchSetRange(pBytes, k, 2, 1000);
      SidePlanBenchSetRange(pBytes, k, 4, 300);
      SidePlanBenchSetRange(pBytes, k, 8, 400);
    }
    S_STANDOFF_HEADER& header = world.m_AttackParties.m_Header;
    // The officers' x runs from 10000 to 69200 and their z from 20000 to 20900, which puts the
    // ring near the middle of both lines.
    header.m_vPos[0] = 40000.0f;
    header.m_vPos[2] = 20500.0f;
    header.m_vPos[3] = 1.0f;
    header.m_nState = kStandoffRing;
    header.m_nSide = 0;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      const uint32_t dwPair = i % kSidePlanBenchHalf;
      const bool bSecond = i >= kSidePlanBenchHalf;
      // The ids repeat every 35 officers: 0 to 11 get 110 to 121, 12 to 34 get 122 to 144, and 35
      // starts again at 110. Partners differ, as 75 % 35 is 5: officer 0 has 110, officer 75 has
      // 115.
      m_anAction[i] = kSidePlanBenchFirstId + static_cast<int32_t>(i % kSidePlanBenchIds);
      const bool bPlan = m_anAction[i] >= kSidePlanBenchFirstPlanId;
      r.m_dwFlags = kOfficerAiActive | kOfficerAiLinked | (bPlan ? 0u : kOfficerAiParameterSetB);
      r.m_nPlanSide = static_cast<uint8_t>(bPlan ? (bSecond ? 1 : 0) : kOfficerAiNoPlanSide);
      r.m_nAreaId = 0;
      r.m_pUnitAi = &world.m_UnitAi[i];
      r.m_pLinked = &world.m_OfficerAi[bSecond ? i - kSidePlanBenchHalf : i + kSidePlanBenchHalf];
      r.m_nAction = m_anAction[i];
      r.m_nRole = static_cast<uint8_t>(i % 3);
      r.m_nStance = static_cast<uint8_t>(i % 4);
      r.m_nAiKind = static_cast<uint8_t>(i % 6);
      r.m_nNextAction = 145;
      // Only the second half uses its gap: officer 75 has 75 % 7 = 5, so it stands 800 from
      // officer 0 at the same x.
      const float fGap = 300.0f + static_cast<float>(i % 7) * 100.0f;
      r.m_vPos[0] = 10000.0f + static_cast<float>(dwPair) * 800.0f;
      r.m_vPos[2] = bSecond ? 20000.0f + fGap : 20000.0f;
      r.m_vPos[3] = 1.0f;
      r.m_fFacing = bSecond ? 3.14159265f : 0.0f;
      S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[i];
      entry.m_dwActor = i;
      entry.m_dwSide = bSecond ? 1 : 0;
      entry.m_dwMember = 0;
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_Life.m_fLifeMax = 200.0f;
      actor.m_Life.m_fLife = 200.0f;
      // The actor must stand where the AI record says, since the two hold separate copies of the
      // position.
      for (int c = 0; c < 4; ++c) actor.m_vPos[c] = r.m_vPos[c];
      actor.m_fYaw = r.m_fFacing;
    }
  }
  ~CSidePlanActionsBench() {
    // The global pointer is cleared first because m_ActionMgr, which it points to, dies with this
    // object.
    SetBattleActionMgr(nullptr);
    CBattleWorld::Destroy();
    m_pActors.reset();
  }

  // One frame of the thinking twelfth.
  void Frame() {
    CBattleWorld& world = *GetBattleWorld();
    const uint32_t dwFrame = ++world.m_dwFrameCounter;
    // The counter is raised before use, so the first frame takes officers 1, 13, up to 145. With
    // 150 officers a frame steps 12 or 13, and each officer has its turn once in 12 frames.
    for (uint32_t i = dwFrame % 12; i < kOfficerAiCount; i += 12) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(r.m_nAction);
      benchmark::DoNotOptimize(handlers.m_pfnDecide(r));
      // A finished action or a running action timer also restarts the officer, even when the id
      // has not changed.
      if (r.m_nAction != m_anAction[i] || (r.m_dwFlags & kOfficerAiDone) != 0 || r.m_dwActionTimer > 0) {
        r.m_nAction = m_anAction[i];
        r.m_dwActionFrame = dwFrame;
        r.m_dwActionTimer = 0;
        r.m_dwFlags &= ~(kOfficerAiDone | (1u << 12) | (1u << 13));
      }
      // The id is m_anAction[i] again by now, so a decision to leave never changes which action is
      // executed.
      GetOfficerActionHandlers(r.m_nAction).m_pfnExecute(r);
    }
  }

 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  int32_t m_anAction[kOfficerAiCount] = {};
};

void BM_SidePlanActionsTwelfthThinking(benchmark::State& state) {
  CSidePlanActionsBench bench;
  // Frame calls the handlers without a null check, so a gap in the table has to end the run here.
  if (CountMissingOfficerActions() != 0) {
    state.SkipWithError("an action id has no handler");
    return;
  }
  // Ten full rounds of twelve frames, so each officer has thought ten times before the timing
  // starts.
  for (uint32_t f = 0; f < 120; ++f) bench.Frame();
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_SidePlanActionsTwelfthThinking);

}  // namespace
