// The close-fight actions' share of a battle frame: 150 officers of two hostile sides,
// each linked to an opponent 300 to 900 away and in one of the fight actions 45..109 (by
// its id, with the matching role), a twelfth of them thinking each frame as the driver
// spreads them: the decision of the current action, then its execution. An officer
// whose decision leaves the action is put back into it, so every frame steps the same
// mix. One iteration is one frame (budget 0.3 ms).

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

constexpr uint32_t kLinkedFightBenchHalf = kOfficerAiCount / 2;
constexpr int32_t kLinkedFightBenchFirstId = 45;
constexpr int32_t kLinkedFightBenchIds = 65;

// The role whose actions an id belongs to.
uint8_t LinkedFightBenchRole(int32_t nId) {
  if (nId <= 66) return 0;
  if (nId <= 68) return 2;
  if (nId <= 73) return 1;
  if (nId <= 86) return 6;
  if (nId == 87) return 7;
  if (nId <= 99) return 16;
  if (nId <= 103) return 11;
  if (nId <= 105) return 14;
  if (nId <= 107) return 12;
  return 13;
}

void LinkedFightBenchSetRange(uint8_t* pBytes, uint32_t dwKind, uint32_t dwOffset, uint16_t wValue) {
  pBytes[dwKind * 16 + dwOffset] = static_cast<uint8_t>(wValue & 0xff);
  pBytes[dwKind * 16 + dwOffset + 1] = static_cast<uint8_t>(wValue >> 8);
}

class CLinkedFightBench : public CBenchBattleBlock {
 public:
  CLinkedFightBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    RegisterOfficerActions();
    CBattleWorld::Create();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    CBattleWorld& world = *GetBattleWorld();
    auto* pBytes = reinterpret_cast<uint8_t*>(world.m_AiParam);
    for (uint32_t k = 0; k < 44; ++k) {
      LinkedFightBenchSetRange(pBytes, k, 0, 600);
      LinkedFightBenchSetRange(pBytes, k, 2, 1000);
      LinkedFightBenchSetRange(pBytes, k, 4, 300);
      LinkedFightBenchSetRange(pBytes, k, 8, 400);
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      const uint32_t dwPair = i % kLinkedFightBenchHalf;
      const bool bSecond = i >= kLinkedFightBenchHalf;
      r.m_dwFlags = kOfficerAiActive | kOfficerAiLinked;
      r.m_nAreaId = 0;
      r.m_pUnitAi = &world.m_UnitAi[i];
      r.m_pLinked = &world.m_OfficerAi[bSecond ? i - kLinkedFightBenchHalf : i + kLinkedFightBenchHalf];
      m_anAction[i] = kLinkedFightBenchFirstId + static_cast<int32_t>(i % kLinkedFightBenchIds);
      r.m_nAction = m_anAction[i];
      r.m_nRole = LinkedFightBenchRole(m_anAction[i]);
      r.m_nAiKind = static_cast<uint8_t>(i % 6);
      r.m_nNextAction = 145;
      const float fGap = 300.0f + static_cast<float>(i % 7) * 100.0f;
      r.m_vPos[0] = 10000.0f + static_cast<float>(dwPair) * 800.0f;
      r.m_vPos[2] = bSecond ? 20000.0f + fGap : 20000.0f;
      r.m_fFacing = bSecond ? 3.14159265f : 0.0f;
      S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[i];
      entry.m_dwActor = i;
      entry.m_dwSide = bSecond ? 1 : 0;
      entry.m_dwMember = 0;
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_Life.m_fLifeMax = 200.0f;
      actor.m_Life.m_fLife = 200.0f;
      for (int c = 0; c < 4; ++c) actor.m_vPos[c] = r.m_vPos[c];
      actor.m_fYaw = r.m_fFacing;
    }
  }
  ~CLinkedFightBench() {
    SetBattleActionMgr(nullptr);
    CBattleWorld::Destroy();
    m_pActors.reset();
  }

  // One frame of the thinking twelfth.
  void Frame() {
    CBattleWorld& world = *GetBattleWorld();
    const uint32_t dwFrame = ++world.m_dwFrameCounter;
    for (uint32_t i = dwFrame % 12; i < kOfficerAiCount; i += 12) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(r.m_nAction);
      benchmark::DoNotOptimize(handlers.m_pfnDecide(r));
      if (r.m_nAction != m_anAction[i] || (r.m_dwFlags & kOfficerAiDone) != 0 || r.m_dwActionTimer > 0) {
        r.m_nAction = m_anAction[i];
        r.m_dwActionFrame = dwFrame;
        r.m_dwActionTimer = 0;
        r.m_dwFlags &= ~(kOfficerAiDone | (1u << 12) | (1u << 13));
      }
      GetOfficerActionHandlers(r.m_nAction).m_pfnExecute(r);
    }
  }

 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  int32_t m_anAction[kOfficerAiCount] = {};
};

void BM_LinkedFightTwelfthThinking(benchmark::State& state) {
  CLinkedFightBench bench;
  for (int32_t nId = kLinkedFightBenchFirstId; nId < kLinkedFightBenchFirstId + kLinkedFightBenchIds; ++nId) {
    const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(nId);
    if (handlers.m_pfnDecide == nullptr || handlers.m_pfnExecute == nullptr) {
      state.SkipWithError("a fight action has no handler");
      return;
    }
  }
  for (uint32_t f = 0; f < 120; ++f) bench.Frame();
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_LinkedFightTwelfthThinking);

}  // namespace
