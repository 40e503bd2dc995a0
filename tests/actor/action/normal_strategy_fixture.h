// What the normal-strategy tests share: an actor of a human kind on unit data whose
// rows the test sets bit by bit, a table that records every queued motion, and doubles
// for the action effects and the forward hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/update_action_normal.h"
#include "tests/actor/action_effects_double.h"

namespace normal_test {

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
}

// The human table with queued motions recorded instead of played.
inline const S_ACT_DATA_OPS* RecordingOps() {
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnQueueMotion = &RecordQueue;
    return t;
  }();
  return &s_Ops;
}

// Action effects that live until cleared: a second start of a kind is refused by the
// caller's own test.
using CEffectsDouble = actor_test::CActionEffectsDouble;

class NormalStrategyTest : public testing::Test {
 protected:
  void SetUp() override {
    Queued().clear();
    RegisterActorEffectServices(&m_Effects);
    SetActFrameStep(1.0f);
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    m_Actor.SetOps(RecordingOps());
    m_Actor.Activate();
    m_Actor.m_pUnitData = m_pUnit.get();
    m_Actor.m_nActKind = 1;
    m_Actor.m_Life = {100.0f, 100.0f, 100.0f};
    m_Actor.m_pModelObj = &m_Model;
    m_Actor.m_SkillBits = m_abySkills;
    m_Actor.m_fPresetYaw = kActTwoPi;
  }
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
  }

  // Sets the row bits of motion m (and clears the others).
  void Row(int32_t nMotion, std::initializer_list<uint32_t> bits) {
    S_MOTION_ROW& row = m_pUnit->m_aMotionRows[nMotion];
    row.adwFlags[0] = row.adwFlags[1] = 0;
    for (const uint32_t b : bits) row.adwFlags[b >> 5] |= 1u << (b & 31);
  }
  void Command(std::initializer_list<uint32_t> bits) {
    m_Actor.m_adwStateFlags[0] = m_Actor.m_adwStateFlags[1] = 0;
    for (const uint32_t b : bits) m_Actor.m_adwStateFlags[b >> 5] |= 1u << (b & 31);
  }
  // The one motion queued since the last call, -1 for none (and a failure for more).
  int16_t TakeQueued() {
    std::vector<S_QUEUED> aQueued = std::move(Queued());
    Queued().clear();
    EXPECT_LE(aQueued.size(), 1u);
    return aQueued.empty() ? int16_t{-1} : aQueued.back().nMotion;
  }

  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
  CModelObj m_Model;
  CEffectsDouble m_Effects;
  uint8_t m_abySkills[32] = {};
};

}  // namespace normal_test
