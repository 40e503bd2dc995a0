// What the hit-reaction and contact tests share: actors of a test table whose bodies
// are upright cylinders at their positions (radius 50, height 160) and whose push
// weight is a field the test sets, with the queued motions, motion speeds and
// vibrations recorded; an effects double that records sparks and hit feedback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"

namespace react_test {

struct S_LOG {
  struct S_QUEUED {
    CActData* pActor;
    int16_t nMotion;
    float fEnd;
  };
  std::vector<S_QUEUED> aQueued;
  std::vector<std::pair<CActData*, float>> aSpeed;  // -1: reset
  std::vector<std::pair<CActData*, uint32_t>> aVibration;
};
inline S_LOG& Log() {
  static S_LOG s_Log;
  return s_Log;
}

inline constexpr float kBodyRadius = 50.0f;
inline constexpr float kBodyHeight = 160.0f;

inline const S_ACT_DATA_OPS* TestOps() {
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnQueueMotion = [](CActData* p, int16_t m, float, float fEnd, float, uint8_t) {
      Log().aQueued.push_back({p, m, fEnd});
      p->m_nNextMotion = m;
    };
    t.pfnSetMotionSpeed = [](CActMotion* p, float f) { Log().aSpeed.emplace_back(static_cast<CActData*>(p), f); };
    t.pfnResetMotionSpeed = [](CActMotion* p) { Log().aSpeed.emplace_back(static_cast<CActData*>(p), -1.0f); };
    t.pfnSetVibration = [](CActData* p, uint32_t a, uint32_t b, uint32_t c) {
      Log().aVibration.emplace_back(p, (a << 16) | (b << 8) | c);
    };
    t.pfnGetCenterPosition = [](CActData* p, float (&v)[4]) {
      for (int i = 0; i < 4; ++i) v[i] = p->m_vPos[i];
    };
    t.pfnGetBodyParamA = [](CActData*) { return kBodyRadius; };
    t.pfnGetBodyParamD = [](CActData*) { return kBodyHeight; };
    t.pfnIsLargeBody = [](CActData*) { return false; };
    t.pfnGetPushWeight = [](CActData* p) { return p->m_dwReserved; };
    t.pfnGetSideRecordValue = &CActData::DataGetSideRecordValue;
    t.pfnGetSide = &CActData::DataGetSide;
    t.pfnHasUnitFlag13 = [](CActData* p) {
      const S_MOTION_ROW* pRow = p->m_pUnitData != nullptr ? p->m_pUnitData->GetMotionRow(p->m_nMotion) : nullptr;
      return pRow != nullptr && TestRowBit(pRow->adwFlags, 45);
    };
    return t;
  }();
  return &s_Ops;
}

// Sets row bits of a motion row (the others cleared).
inline void SetBits(uint32_t (&adwFlags)[2], std::initializer_list<uint32_t> bits) {
  adwFlags[0] = adwFlags[1] = 0;
  for (const uint32_t b : bits) adwFlags[b >> 5] |= 1u << (b & 31);
}

class CEffectsLog : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return true; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  void SpawnHitSpark(uint32_t dwKind, CActData* pTarget, const float (&)[4]) override {
    aSparks.emplace_back(pTarget, dwKind);
  }
  void PlayHitFeedback(const S_ATTACK_ROW*, CActData*, CActData* pTarget, const float (&)[4], int32_t, uint32_t dwFlags,
                       int32_t) override {
    aFeedback.emplace_back(pTarget, dwFlags);
  }
  std::vector<std::pair<CActData*, uint32_t>> aSparks, aFeedback;
};

class ReactTest : public testing::Test {
 protected:
  void SetUp() override {
    Log() = {};
    SetActFrameStep(1.0f);
    SetActBattleState(nullptr);
    SetActBattleRunning(false);
    RegisterActorEffectServices(&m_Effects);
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
  }
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
  }

  // A human of kind 1 at the position facing the yaw, on the test unit data.
  void Prepare(CActData& actor, float fX, float fZ, float fYaw = 0.0f) {
    actor.SetOps(TestOps());
    actor.Activate();
    actor.m_pUnitData = m_pUnit.get();
    actor.m_nActKind = 1;
    actor.m_nOfficer = -1;
    actor.m_bUnitClass = 50;
    actor.m_Life = {100.0f, 100.0f, 100.0f};
    actor.m_fAttack = 50.0f;
    actor.m_fDefense = 50.0f;
    actor.m_SkillBits = m_abyNoSkills;
    actor.m_vPos[0] = fX;
    actor.m_vPos[2] = fZ;
    actor.m_vPos[3] = 1.0f;
    for (int i = 0; i < 4; ++i) actor.m_vAnchorPos[i] = actor.m_vPos[i];
    actor.m_fYaw = fYaw;
    actor.m_nMotion = 0;
    actor.m_nNextMotion = -1;
  }
  // The motions queued for the actor since the last call.
  std::vector<int16_t> TakeQueued(const CActData& actor) {
    std::vector<int16_t> out;
    for (const auto& q : Log().aQueued) {
      if (q.pActor == &actor) out.push_back(q.nMotion);
    }
    Log().aQueued.clear();
    return out;
  }

  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CEffectsLog m_Effects;
  uint8_t m_abyNoSkills[16] = {};
};

}  // namespace react_test
