// What the attack-strategy tests share: an actor on unit data whose motion and attack
// rows the test sets, with every queued motion recorded instead of played.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_update_action.h"
#include "actor/action/update_action_attack.h"

namespace attack_test {

struct S_QUEUED {
  CActData* pActor;
  int16_t nMotion;
  float fBlend;
  float fEnd;
  float fStart;
  uint8_t byFlags;
};

inline std::vector<S_QUEUED>& Queued() {
  static std::vector<S_QUEUED> s_Queued;
  return s_Queued;
}

inline void RecordQueue(CActData* pActor, int16_t nMotion, float fBlend, float fEnd, float fStart, uint8_t byFlags) {
  Queued().push_back({pActor, nMotion, fBlend, fEnd, fStart, byFlags});
  pActor->m_nNextMotion = nMotion;
}

// A kind's table with queued motions recorded.
template <const S_ACT_DATA_OPS* pBase>
const S_ACT_DATA_OPS* RecordingOps() {
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = *pBase;
    t.pfnQueueMotion = &RecordQueue;
    return t;
  }();
  return &s_Ops;
}

inline uint32_t BitOf(uint32_t n) { return 1u << n; }

class AttackStrategyTest : public testing::Test {
 protected:
  void SetUp() override {
    Queued().clear();
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    SetActFrameStep(1.0f);
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    for (S_ATTACK_ROW& row : m_pUnit->m_aAttackRows) {
      row.byEntryFrame = 0xff;
      row.byChainFrame = 0xff;
      row.wLinkMotion = 0xffff;
    }
    Prepare(m_Actor, RecordingOps<&g_ActHumanOps>(), 1);
  }
  void TearDown() override { GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{}; }

  void Prepare(CActData& actor, const S_ACT_DATA_OPS* pOps, int32_t nKind) {
    actor.SetOps(pOps);
    actor.Activate();
    actor.m_nActKind = nKind;
    actor.m_pUnitData = m_pUnit.get();
    actor.m_nMotion = 0;
    actor.m_nNextMotion = -1;
    actor.m_fMotionFrame = 5.0f;
    actor.m_fMotionEnd = 40.0f;
    actor.m_fMotionSpeed = 1.0f;
    actor.m_fPresetYaw = kActTwoPi;
    actor.m_Life = {100.0f, 100.0f, 100.0f};
  }

  // Sets the bits of motion m's row (clearing the others).
  void Row(int32_t nMotion, std::initializer_list<uint32_t> bits) {
    S_MOTION_ROW& row = m_pUnit->m_aMotionRows[nMotion];
    row.adwFlags[0] = row.adwFlags[1] = 0;
    for (const uint32_t b : bits) row.adwFlags[b >> 5] |= 1u << (b & 31);
  }
  // Sets the attack row of motion m: its bits, chain and entry frame, link motion.
  S_ATTACK_ROW& Attack(int32_t nMotion, std::initializer_list<uint32_t> bits, uint8_t byChain = 0xff,
                       uint8_t byEntry = 0xff, uint16_t wLink = 0xffff) {
    S_ATTACK_ROW& row = m_pUnit->m_aAttackRows[nMotion - kFirstAttackMotion];
    row.adwFlags[0] = row.adwFlags[1] = 0;
    for (const uint32_t b : bits) row.adwFlags[b >> 5] |= 1u << (b & 31);
    row.byChainFrame = byChain;
    row.byEntryFrame = byEntry;
    row.wLinkMotion = wLink;
    return row;
  }
  void Command(std::initializer_list<uint32_t> bits) { CommandOn(m_Actor, bits); }
  static void CommandOn(CActData& actor, std::initializer_list<uint32_t> bits) {
    actor.m_adwStateFlags[0] = actor.m_adwStateFlags[1] = 0;
    for (const uint32_t b : bits) actor.m_adwStateFlags[b >> 5] |= 1u << (b & 31);
  }
  void Play(int32_t nMotion, float fFrame) {
    m_Actor.m_nMotion = static_cast<int16_t>(nMotion);
    m_Actor.m_fMotionFrame = fFrame;
  }
  // The queued motions since the last call.
  static std::vector<S_QUEUED> Take() {
    std::vector<S_QUEUED> a = std::move(Queued());
    Queued().clear();
    return a;
  }
  // The one motion queued since the last call, -1 for none (and a failure for more).
  static int16_t TakeOne() {
    const std::vector<S_QUEUED> a = Take();
    EXPECT_LE(a.size(), 1u);
    return a.empty() ? int16_t{-1} : a.back().nMotion;
  }

  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
};

}  // namespace attack_test
