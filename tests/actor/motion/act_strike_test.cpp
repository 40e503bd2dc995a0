// A strike on a side's siege object: a strong object loses 16000 through its side plan,
// a weaker one is knocked down, and the striker gets its action effect once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_utility.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_stage_services.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/actor/action_effects_double.h"
#include "tests/stage/stage_fixture.h"

namespace {

// Serves as a type index and as a part index alike, so the stage data needs kTypeMain + 1 types,
// with type 0 left at its defaults below it.
constexpr uint32_t kTypeMain = 1;  // a gate that breaks open

using CRecordingActionEffects = actor_test::CActionEffectsDouble;

// Builds a one-member stage group in memory, binds it, and puts a hand-filled siege object on top
// of it, so that StrikeSideSiegeObject finds real managers, a battle state and an action manager
// through their global registrations. The stage bytes, the object and the states are members
// because the globals refer to them until TearDown has run. Only the action effects are a double,
// which lists each started effect with its actor and number.
class StrikeSiegeTest : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aTypes.resize(kTypeMain + 1);
    writer.aTypes[kTypeMain].kind = 1;
    writer.aTypes[kTypeMain].hitResponse = 1;
    // Writes one part per type in ascending order, so part n is of type n. That is why the object
    // below can take kTypeMain for both its type and its part.
    for (uint32_t t = 0; t <= kTypeMain; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    CStageSiegeManager* pSiege = CStageSiegeManager::Create();
    ASSERT_NE(pSiege, nullptr);
    ASSERT_TRUE(pSiege->AllocateObjects());
    RegisterStageServices();

    // Side 1's siege object (number 33) with its main part.
    m_Group.fHitPoints = m_Group.fMaxHitPoints = 40000.0f;
    // Instance 0 and member 0 of group 0 are the ones written above; they can be fetched only
    // after BindSections has succeeded.
    m_Main.pInstance = COpl::Get()->GetInstance(0);
    m_Main.pMember = COpl::Get()->GetGroupMember(0, 0);
    m_Main.dwType = m_Main.dwPart = kTypeMain;
    m_Main.pGroup = &m_Group;
    m_Main.nGimmickGroup = 33;
    m_Main.nGimmickIndex = 1;
    m_Main.vPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Main.vModelMin = m_Main.vLocalMin = {-5.0f, -5.0f, -5.0f, 1.0f};
    m_Main.vModelMax = m_Main.vLocalMax = {5.0f, 5.0f, 5.0f, 1.0f};
    // These three calls work on the fields filled above, and RegisterObject comes last so that the
    // manager receives an object with its class, transform and bounds already set.
    ClassifyStageObject(&m_Main);
    UpdateMovingObjectTransform(&m_Main);
    UpdateStageObjectCollisionBounds(&m_Main);
    pSiege->RegisterObject(&m_Main);

    m_pState = std::make_unique<CBattleState>();
    m_pState->m_SidePlan[1].m_nSide = 1;
    SetActBattleState(m_pState.get());
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    // Slot 20 is the one officer that is activated and given a model object. Other slots, such as
    // 21, stand for a striker that cannot show an effect.
    CActData& striker = m_pWorld->m_aOfficer[20];
    striker.SetOps(GetActKindOps(kActKindOfficer));
    striker.Activate();
    striker.m_pModelObj = &m_ModelObj;
    RegisterActorEffectServices(&m_ActionEffects);
  }
  // Withdraws the global registrations before the managers are destroyed and before the members
  // behind those pointers go away with the fixture.
  void TearDown() override {
    RegisterActorEffectServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    RegisterBattleStageServices(nullptr);
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  std::vector<uint8_t> m_File;
  S_STAGE_GROUP_STATE m_Group{};
  S_COLL_PIECE m_Main{};
  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
  CModelObj m_ModelObj;
  CRecordingActionEffects m_ActionEffects;
};

TEST_F(StrikeSiegeTest, AStrongObjectLosesValueAWeakOneFalls) {
  const CActData* pStriker = &m_pWorld->m_aOfficer[20];
  // 40000 is above 16000, so the strike goes through the side plan: 40000 - 16000 leaves 24000,
  // and the damage state stays 0.
  StrikeSideSiegeObject(1, 20);
  EXPECT_FLOAT_EQ(m_Group.fHitPoints, 24000.0f) << "16000 taken through the side plan";
  EXPECT_EQ(m_Main.dwDamageState, 0u);
  ASSERT_EQ(m_ActionEffects.aStarted.size(), 1u);
  EXPECT_EQ(m_ActionEffects.aStarted[0].first, pStriker);
  EXPECT_EQ(m_ActionEffects.aStarted[0].second, 37u);

  // 24000 is still above the limit, so another 16000 goes and 8000 remains. The list keeps its
  // single entry because the first effect has not ended.
  StrikeSideSiegeObject(1, 20);
  EXPECT_FLOAT_EQ(m_Group.fHitPoints, 8000.0f);
  EXPECT_EQ(m_ActionEffects.aStarted.size(), 1u) << "one effect of kind 37 at a time";

  StrikeSideSiegeObject(1, 20);  // 8000 is not above 16000: knocked down
  EXPECT_EQ(m_Main.dwDamageState, 2u);
  EXPECT_EQ(m_Group.fHitPoints, 0.0f);
  StrikeSideSiegeObject(1, 20);  // fallen: nothing more
  EXPECT_EQ(m_Group.fHitPoints, 0.0f);
}

TEST_F(StrikeSiegeTest, AMissingObjectOrActorOnlySkipsItsPart) {
  // Side 0 has no siege object: nothing is taken or knocked down; the effect still runs.
  StrikeSideSiegeObject(0, 20);
  EXPECT_FLOAT_EQ(m_Group.fHitPoints, 40000.0f);
  EXPECT_EQ(m_ActionEffects.aStarted.size(), 1u);
  // A side beyond the three, a striker that does not exist or has no model object.
  StrikeSideSiegeObject(7, 21);
  // Side 1 does have the object, so this strike takes 16000 even though index -1 names no officer.
  // The effect count stays at the 1 left by the first strike, which shows that neither call added
  // one.
  StrikeSideSiegeObject(1, -1);
  EXPECT_FLOAT_EQ(m_Group.fHitPoints, 24000.0f) << "the object is struck without a striker";
  EXPECT_EQ(m_ActionEffects.aStarted.size(), 1u);
  // Without the effects nothing is started.
  RegisterActorEffectServices(nullptr);
  // The striker is complete here, leaving the null effect services as the condition under test. No
  // expectation follows: it is enough that the call returns.
  m_pWorld->m_aOfficer[20].m_pModelObj = &m_ModelObj;
  StrikeSideSiegeObject(2, 20);
}

}  // namespace
