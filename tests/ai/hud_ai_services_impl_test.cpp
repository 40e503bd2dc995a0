// The battle AI's answers to the battle HUD over a battle state, an actor world and
// the stage's base manager: where a player stands (side plan, base gate, special stage
// object), the values of a base's gate object and a base's strength, with their none
// values; and the base panel of the HUD fed by them once the providers are registered.
#include "ai/hud_ai_services_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world_snapshot.h"
#include "ai/rules/player_locators.h"
#include "battle/core/officer_entry.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_ai_services.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/ai/base_gate_stage.h"
#include "ui/hud/hud_base_info.h"
#include "ui/services/hud_services.h"

namespace {

constexpr uint32_t kHudAiOfficer = 5;
constexpr uint32_t kHudAiUnit = 12;
constexpr uint32_t kHudAiPlan = 1;
constexpr uint32_t kHudAiBase = 6;       // the base with a gate object on the stage
constexpr uint32_t kHudAiOtherBase = 7;  // a base without objects
constexpr uint32_t kHudAiGate = 2;
constexpr uint8_t kHudAiBaseNode = 9;

// The special objects' stage answers as a test sets them: one gimmick with a side, a
// life and a maximum, and the stage events in effect.
class CHudZoneQueries final : public IGimmickZoneQueries {
 public:
  bool TestEvent(uint32_t dwEvent) const override { return dwEvent < 32 && (m_dwEvents >> dwEvent & 1u) != 0; }
  bool GetSide(uint32_t dwKind, uint32_t dwIndex, int32_t* pnSide) const override {
    if (!Is(dwKind, dwIndex)) return false;
    *pnSide = m_nSide;
    return true;
  }
  bool GetLife(uint32_t dwKind, uint32_t dwIndex, float* pfLife) const override {
    if (!Is(dwKind, dwIndex)) return false;
    *pfLife = m_fLife;
    return true;
  }
  bool GetMaxLife(uint32_t dwKind, uint32_t dwIndex, float* pfMax) const override {
    if (!Is(dwKind, dwIndex)) return false;
    *pfMax = m_fMax;
    return true;
  }
  bool Is(uint32_t dwKind, uint32_t dwIndex) const { return dwKind == m_dwKind && dwIndex == m_dwIndex; }

  uint32_t m_dwKind = 64;  // a gate's main object
  uint32_t m_dwIndex = 0;
  int32_t m_nSide = 2;
  float m_fLife = 0.0f;
  float m_fMax = 1.0f;
  uint32_t m_dwEvents = 0;
};

// Player 0 on side 1 (officer entry 5, unit 12), side 2 its enemy. Side plan 1 is
// attacked by side 2 over x 1000-2000, z 1000-2000; the other plans are not in use.
// Base 6 (side 2) has its gate 2 on the stage (life 120 of 300) and an open gate zone
// over x 5000-6000, z 5000-6000 in the player's area; base 7 has no objects.
class HudAiServicesTest : public ai_test::AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    m_nSavedStage = GetGameModeState().m_nStage;
    SetHostile(1, 2);
    SetHostile(2, 1);
    SetUpPlayer(0, 1, kHudAiOfficer, kHudAiUnit);

    for (uint32_t p = 0; p < kSideCount; ++p) m_pState->m_SidePlan[p].m_nAttacker = 3;
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[kHudAiPlan];
    plan.m_nRectX0 = 1000, plan.m_nRectZ0 = 1000, plan.m_nRectX1 = 2000, plan.m_nRectZ1 = 2000;
    plan.m_nAttacker = 2;
    plan.m_nState = S_SIDE_PLAN::kStateIdle;

    BuildGate();
    if (HasFatalFailure()) return;
    S_BASE& base = m_pState->m_Base[kHudAiBase];
    base.m_dwSide = 2;
    base.m_dwKind = 1;
    base.m_nValue = 40;
    base.m_dwPlaceKind = 5;
    base.m_byFlag = 1;
    S_BASE::S_POST& post = base.m_Post[kHudAiGate];
    post.m_dwState = 1;
    post.m_dwAreaNode = GetOfficerEntryAreaId(m_pState->m_OfficerEntry[kHudAiOfficer]);
    const int32_t anRect[4] = {5000, 5000, 6000, 6000};
    for (int i = 0; i < 4; ++i) post.m_nWord[i] = anRect[i];
    S_BASE& other = m_pState->m_Base[kHudAiOtherBase];
    other.m_dwIndex = kHudAiOtherBase;
    other.m_dwSide = 2;
    other.m_dwKind = 1;
    other.m_nValue = 15;
    other.m_dwPlaceKind = 0;
    MovePlayer(0.0f, 0.0f);
  }
  void TearDown() override {
    RegisterHudAiServices(nullptr);
    CHudBaseInfo::Destroy();
    ai_test::CBaseGateStage::Destroy();
    GetGameModeState().m_nStage = m_nSavedStage;
    SetBattleActionMgr(nullptr);
    AiUnitsTest::TearDown();
  }

  // Gate 2 of base 6 as a placed object of the stage's base manager.
  void BuildGate() {
    ASSERT_NO_FATAL_FAILURE(m_Stage.Build(kHudAiBase, kHudAiGate, 120.0f, 300.0f));
    m_pState->m_Base[kHudAiBase].m_dwIndex = kHudAiBase;
    ASSERT_EQ(GetBasePostObject(m_pState->m_Base[kHudAiBase], kHudAiGate), &m_Gate);
  }

  CActData& Actor() { return m_pActors->m_aOfficer[kHudAiOfficer]; }
  void MovePlayer(float fX, float fZ) {
    Actor().m_vPos[0] = Actor().m_vPrevPos[0] = fX;
    Actor().m_vPos[2] = Actor().m_vPrevPos[2] = fZ;
  }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
  int32_t m_nSavedStage = 0;
  ai_test::CBaseGateStage m_Stage;
  S_STAGE_GROUP_STATE& m_Group = m_Stage.m_Group;
  S_COLL_PIECE& m_Gate = m_Stage.m_Gate;
};

TEST_F(HudAiServicesTest, ThePlayerStandsInThePlanThenAtTheBaseGate) {
  CHudAiServices services;
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwPlayer;
    float m_fX, m_fZ;
    bool m_bFound;
    uint32_t m_dwPlan, m_dwBase, m_dwObject;
  };
  for (const S_CASE& c : {
           S_CASE{"in the plan's rectangle", 0, 1500.0f, 1999.5f, true, kHudAiPlan, kHudNoBase, kHudNoBaseObject},
           S_CASE{"at base 6's gate", 0, 5500.0f, 5000.0f, true, kHudNoSidePlan, kHudAiBase, kHudAiGate},
           S_CASE{"outside every rectangle", 0, 3000.0f, 3000.0f, false, kHudNoSidePlan, kHudNoBase, kHudNoBaseObject},
           S_CASE{"just past the plan's end", 0, 2000.0f, 1500.0f, false, kHudNoSidePlan, kHudNoBase, kHudNoBaseObject},
           S_CASE{"a player not in the battle", 1, 1500.0f, 1500.0f, false, kHudNoSidePlan, kHudNoBase, kHudNoBaseObject},
       }) {
    MovePlayer(c.m_fX, c.m_fZ);
    S_HUD_SIEGE_TARGET target;
    target.m_dwSidePlan = target.m_dwBase = target.m_dwObject = 99;
    EXPECT_EQ(services.FindPlayerSiegeTarget(c.m_dwPlayer, &target), c.m_bFound) << c.m_pName;
    EXPECT_EQ(target.m_dwSidePlan, c.m_dwPlan) << c.m_pName;
    EXPECT_EQ(target.m_dwBase, c.m_dwBase) << c.m_pName;
    EXPECT_EQ(target.m_dwObject, c.m_dwObject) << c.m_pName;
  }
  // A finished plan no longer holds the player; a closed gate zone neither.
  m_pState->m_SidePlan[kHudAiPlan].m_nState = S_SIDE_PLAN::kStateFinished;
  MovePlayer(1500.0f, 1500.0f);
  EXPECT_FALSE(services.FindPlayerSiegeTarget(0, nullptr));
  m_pState->m_Base[kHudAiBase].m_Post[kHudAiGate].m_dwState = 0;
  MovePlayer(5500.0f, 5500.0f);
  EXPECT_FALSE(services.FindPlayerSiegeTarget(0, nullptr));
}

TEST_F(HudAiServicesTest, TheBaseObjectValuesComeFromTheGateOnTheStage) {
  CHudAiServices services;
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwBase, m_dwObject;
    int32_t m_nValue, m_nMax;
  };
  for (const S_CASE& c : {S_CASE{"base 6's gate", kHudAiBase, kHudAiGate, 120, 300},
                          S_CASE{"another post of base 6", kHudAiBase, 1, 0, 1},
                          S_CASE{"the same post of another base", kHudAiOtherBase, kHudAiGate, 0, 1},
                          S_CASE{"no base", kHudNoBase, kHudAiGate, 0, 1},
                          S_CASE{"no object", kHudAiBase, kHudNoBaseObject, 0, 1}}) {
    int32_t nValue = -5, nMax = -5;
    services.GetBaseObjectValues(c.m_dwBase, c.m_dwObject, &nValue, &nMax);
    EXPECT_EQ(nValue, c.m_nValue) << c.m_pName;
    EXPECT_EQ(nMax, c.m_nMax) << c.m_pName;
  }
  // Whole numbers, and a maximum of at least 1.
  m_Group.fHitPoints = 0.9f;
  m_Group.fMaxHitPoints = 0.5f;
  int32_t nValue = -5, nMax = -5;
  services.GetBaseObjectValues(kHudAiBase, kHudAiGate, &nValue, &nMax);
  EXPECT_EQ(nValue, 0);
  EXPECT_EQ(nMax, 1);
}

TEST_F(HudAiServicesTest, TheBaseStrengthIsTheAisOwn) {
  CHudAiServices services;
  // No troops stand at either base: each base's value.
  EXPECT_EQ(services.GetBaseStrength(kHudAiBase), 40);
  EXPECT_EQ(services.GetBaseStrength(kHudAiOtherBase), 15);
  EXPECT_EQ(services.GetBaseStrength(kHudNoBase), 0);
  // While the battle is set up, the base kind's fixed value.
  GetGameModeState().SetFlagBits(kGameModeFlagSetup);
  EXPECT_EQ(services.GetBaseStrength(kHudAiBase), 200);
  EXPECT_EQ(services.GetBaseStrength(kHudAiOtherBase), 100);
}

TEST_F(HudAiServicesTest, TheStageObjectIsTheEnemysStandingSpecialObjectAroundThePlayer) {
  // Stage 0's drawbridge: gate 0 over x 31,000-34,000, z 42,000-44,000 once event 0 has
  // taken effect.
  GetGameModeState().m_nStage = 0;
  CHudZoneQueries queries;
  queries.m_fLife = 250.4f;
  queries.m_fMax = 400.0f;
  queries.m_dwEvents = 1u << 0;
  CHudAiServices services(&queries);
  MovePlayer(32000.0f, 43000.0f);
  S_HUD_STAGE_OBJECT object;
  ASSERT_TRUE(services.FindPlayerStageObject(0, &object));
  EXPECT_EQ(object.m_dwIndex, 0u);
  EXPECT_EQ(object.m_dwSide, 2u);
  EXPECT_EQ(object.m_nValue, 250);
  EXPECT_EQ(object.m_nMax, 400);

  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwPlayer;
    float m_fX;
    float m_fLife;
  };
  for (const S_CASE& c : {S_CASE{"outside the zone", 0, 30000.0f, 250.0f}, S_CASE{"destroyed", 0, 32000.0f, 0.0f},
                          S_CASE{"a player not in the battle", 1, 32000.0f, 250.0f}}) {
    MovePlayer(c.m_fX, 43000.0f);
    queries.m_fLife = c.m_fLife;
    object.m_dwIndex = object.m_dwSide = 9;
    object.m_nValue = object.m_nMax = 9;
    EXPECT_FALSE(services.FindPlayerStageObject(c.m_dwPlayer, &object)) << c.m_pName;
    EXPECT_EQ(object.m_dwIndex, kHudNoStageObject) << c.m_pName;
    EXPECT_EQ(object.m_dwSide, kHudNoSide) << c.m_pName;
    EXPECT_EQ(object.m_nValue, 0) << c.m_pName;
    EXPECT_EQ(object.m_nMax, 1) << c.m_pName;
  }
  // Over the stage's own managers, of which this stage has none: no object.
  queries.m_fLife = 250.0f;
  MovePlayer(32000.0f, 43000.0f);
  EXPECT_FALSE(CHudAiServices().FindPlayerStageObject(0, &object));
  EXPECT_EQ(object.m_dwIndex, kHudNoStageObject);
}

TEST_F(HudAiServicesTest, TheRegisteredAnswersFeedTheHudsBasePanel) {
  RegisterBattleAiProviders();
  RegisterBattleWorldSnapshotHooks(nullptr);
  RegisterBattleAiServices(nullptr);
  ASSERT_NE(GetHudAiServices(), nullptr);

  // The player's unit stands in base 6's area, at its gate.
  m_pState->m_AreaNode[kHudAiBaseNode].m_byBaseIndex = kHudAiBase;
  m_pState->m_Unit[kHudAiUnit].m_dwAreaNode = kHudAiBaseNode;
  MovePlayer(5500.0f, 5500.0f);
  CHudBaseInfo::Create(false);
  CHudBaseInfo* pInfo = GetHudBaseInfo(0);
  ASSERT_NE(pInfo, nullptr);
  pInfo->UpdateNamePart();
  pInfo->UpdateGaugePart();
  EXPECT_TRUE(pInfo->IsNameShown());
  EXPECT_EQ(pInfo->m_nStrength, 40);
  ASSERT_TRUE(pInfo->IsGaugeShown());
  EXPECT_EQ(pInfo->m_nGaugeBase, static_cast<int32_t>(kHudAiBase));
  EXPECT_EQ(pInfo->m_nBaseObject, static_cast<int32_t>(kHudAiGate));
  EXPECT_EQ(pInfo->m_nValue, 120);
  EXPECT_EQ(pInfo->m_nMax, 300);
  // A blow to the gate shakes the gauge.
  m_Group.fHitPoints = 90.0f;
  pInfo->UpdateGaugePart();
  EXPECT_EQ(pInfo->m_nValue, 90);
  EXPECT_GT(pInfo->m_nShake, 0);
  // Into the plan's rectangle: the plan's gauge replaces the gate's.
  MovePlayer(1500.0f, 1500.0f);
  pInfo->UpdateGaugePart();
  EXPECT_TRUE(pInfo->IsGaugeShown());
  EXPECT_EQ(pInfo->m_nSidePlan, static_cast<int32_t>(kHudAiPlan));
  EXPECT_EQ(pInfo->m_nGaugeBase, CHudBaseInfo::kNoBase);
  // Away from both: hidden.
  MovePlayer(3000.0f, 3000.0f);
  pInfo->UpdateGaugePart();
  EXPECT_FALSE(pInfo->IsGaugeShown());
}

}  // namespace
