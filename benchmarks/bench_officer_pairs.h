// The officer-action benchmarks' ground: 150 officers of two hostile sides in facing
// pairs, each linked to its opponent 300 to 900 away, officer i in action
// first + i mod count, every AI kind's ranges set; and the frame the driver would give
// them: a twelfth thinking, the decision of the current action, then its execution. An
// officer whose decision leaves its action is put back into it, so every frame steps the
// same mix. A benchmark adjusts the records (roles, flags, plan sides) after building.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/driver/officer_action_table.h"
#include "ai/battle_world.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

class CBenchOfficerPairs : public CBenchBattleBlock {
 public:
  static constexpr uint32_t kHalf = kOfficerAiCount / 2;

  CBenchOfficerPairs(int32_t nFirstId, int32_t nIds) : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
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
      SetRange(pBytes, k, 0, 600);
      SetRange(pBytes, k, 2, 1000);
      SetRange(pBytes, k, 4, 300);
      SetRange(pBytes, k, 8, 400);
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      const uint32_t dwPair = i % kHalf;
      const bool bSecond = i >= kHalf;
      m_anAction[i] = nFirstId + static_cast<int32_t>(i % static_cast<uint32_t>(nIds));
      r.m_dwFlags = kOfficerAiActive | kOfficerAiLinked;
      r.m_nAreaId = 0;
      r.m_pUnitAi = &world.m_UnitAi[i];
      r.m_pLinked = &world.m_OfficerAi[bSecond ? i - kHalf : i + kHalf];
      r.m_nAction = m_anAction[i];
      r.m_nAiKind = static_cast<uint8_t>(i % 6);
      r.m_nNextAction = 145;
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
      for (int c = 0; c < 4; ++c) actor.m_vPos[c] = r.m_vPos[c];
      actor.m_fYaw = r.m_fFacing;
    }
  }
  ~CBenchOfficerPairs() {
    SetBattleActionMgr(nullptr);
    CBattleWorld::Destroy();
    m_pActors.reset();
  }

  S_OFFICER_AI& Record(uint32_t i) { return GetBattleWorld()->m_OfficerAi[i]; }
  int32_t Action(uint32_t i) const { return m_anAction[i]; }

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
  // A 16-bit field of an AI kind's range entry.
  static void SetRange(uint8_t* pBytes, uint32_t dwKind, uint32_t dwOffset, uint16_t wValue) {
    pBytes[dwKind * 16 + dwOffset] = static_cast<uint8_t>(wValue & 0xff);
    pBytes[dwKind * 16 + dwOffset + 1] = static_cast<uint8_t>(wValue >> 8);
  }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  int32_t m_anAction[kOfficerAiCount] = {};
};
