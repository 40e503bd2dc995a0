// The stage's and the items' effect managers reached as the game reaches them: the
// view's, the battle state's and the actors' effect services over the hub, the hub's
// frame running the managers' steps, and the hub's instances as the recording
// doubles. A piece entering and leaving view, a gimmick's entry, a siege part's damage
// and a dropped item each end in the doubles' log and the sound recorder.
#include <gtest/gtest.h>

#include "actor/core/act_kinds.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_effect_services.h"
#include "effect/effect_services_impl.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/effect/stage/effect_manager_doubles.h"
#include "tools/stage/placement_writer.h"

namespace effect_test {
namespace {

constexpr uint32_t kStaticKind = 1;   // started once, held by an instance
constexpr uint32_t kEmitKind = 6;     // bursts on its own
constexpr uint32_t kHeldType = kOne;  // the static kind's type
constexpr uint32_t kDamageType = 54;  // a siege role 1 piece falling below 100
constexpr uint32_t kSiegeRole = 1;

class EffectManagerServicesTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    if (HasFatalFailure()) return;
    tools::S_EFFECT_FIX_TABLES tables =
        TablesWithInstances({{kThree, 3}, {kOne, 1}, {53, 1}, {kDamageType, 1}, {Effect::kItemEffectType, 1}});
    for (auto& entry : tables.aStageEffects) entry = {255, 255};
    tables.aStageEffects[kStaticKind] = {kHeldType, 3};  // sound id 263
    tables.aStageEffects[kEmitKind] = {kThree, 255};
    PutFixTables(tables);
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    RegisterViewEffectServices(&m_View);
    RegisterBattleEffectServices(&m_Battle);
    RegisterActorEffectServices(&m_Actor);
    GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
    test_support::EffectCallLog().clear();
  }
  void TearDown() override {
    GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
    RegisterViewEffectServices(nullptr);
    RegisterBattleEffectServices(nullptr);
    RegisterActorEffectServices(nullptr);
    COpl::Destroy();
    EffectHubTest::TearDown();
  }
  const Effect::S_STAGE_EFFECT& Record(uint32_t i) { return m_pHub->GetStageEffectManager()->GetRecord(i); }

  CEffectHub* m_pHub = nullptr;
  CViewEffectServices m_View;
  CBattleEffectServices m_Battle;
  CActorEffectServices m_Actor;
  effect_stage_test::CSoundRecorder m_Sound;
};

TEST_F(EffectManagerServicesTest, APieceEnteringAndLeavingViewStartsAndStopsItsStageEffect) {
  IViewEffectServices* pView = GetViewEffectServices();
  const S_VECTOR4 vPoint{10.0f, 20.0f, 30.0f, 1.0f};
  EXPECT_TRUE(pView->StartStageEffect(vPoint, kStaticKind, 7));
  EXPECT_FALSE(pView->StartStageEffect(vPoint, 64, 8));  // no such kind
  m_pHub->Update();
  const auto starts = Calls("StartWithMatrix");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].pInstance, m_pHub->GetInstances(kHeldType)[0]);
  EXPECT_FLOAT_EQ(starts[0].vPoint.z, 30.0f);
  EXPECT_TRUE(IsNormalEffectPlaying(starts[0].pInstance));
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 263u);

  pView->UnbindStageEffect(7);
  m_pHub->Update();
  const auto stops = Calls("Stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].pInstance, starts[0].pInstance);
  EXPECT_EQ(stops[0].dwValue, 1u) << "let finish";
  EXPECT_EQ(m_Sound.m_Stops, (std::vector<uint32_t>{m_Sound.m_Plays[0].dwHandle}));
  EXPECT_EQ(Record(0).dwKind, Effect::kStageEffectKindFree);
}

TEST_F(EffectManagerServicesTest, AGimmicksEntryRunsUntilEndedByNumberAndTimeStopHoldsTheFrameSteps) {
  const float vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float vAngles[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
  EXPECT_TRUE(AddStageEffectEntry(kEmitKind, vPoint, vAngles, 81, kStageEffectUntilEnded));
  EXPECT_TRUE(AddStageEffectEntry(kStaticKind, vPoint, vAngles, 82, 10));  // any lifetime runs until ended
  EXPECT_FALSE(AddStageEffectEntry(13, vPoint, vAngles, 83, kStageEffectUntilEnded));
  m_pHub->Update();
  // Started while the battle's time stands, but the records' frame step waits.
  EXPECT_EQ(Record(0).dwCounter, 0u);
  EXPECT_EQ(Record(1).dwCounter, 0u);
  EXPECT_FLOAT_EQ(Record(1).vAngles.y, 1.0f);
  EXPECT_EQ(Calls("StartWithMatrix").size(), 1u);
  GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
  m_pHub->Update();
  EXPECT_EQ(Record(0).dwCounter, 1u);

  EXPECT_TRUE(EndStageEffectEntry(82));
  EXPECT_FALSE(EndStageEffectEntry(99));
  m_pHub->Update();
  EXPECT_EQ(Record(1).dwKind, Effect::kStageEffectKindFree);
  EXPECT_EQ(Record(0).dwKind, kEmitKind);
  EXPECT_EQ(Calls("Stop").size(), 1u);
}

TEST_F(EffectManagerServicesTest, ASiegePartFallingBelowAThresholdPlaysItsRolesDamage) {
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(1);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  writer.aParts.push_back(tools::MakeOplPart(0));
  writer.aTypes.resize(1);
  writer.aTypes[0].siegeRole = static_cast<int32_t>(kSiegeRole);
  const std::vector<uint8_t> file = writer.Build();
  ASSERT_NE(COpl::Create(), nullptr);
  ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));

  S_COLL_PIECE piece{};
  piece.mWorld.m[12] = 500.0f, piece.mWorld.m[13] = 10.0f, piece.mWorld.m[14] = -300.0f;
  PlaySiegeStageEffect(&piece, 100, 50);  // crosses 100, 67 and 34: the first only
  PlaySiegeStageEffect(&piece, 70, 60);   // crosses 67
  PlaySiegeStageEffect(&piece, 60, 50);   // crosses nothing
  S_COLL_PIECE beyond{};
  beyond.dwType = 5;  // past the type table
  PlaySiegeStageEffect(&beyond, 100, 0);
  PlaySiegeStageEffect(nullptr, 100, 0);

  const auto bursts = Calls("StartAtEmitter");
  ASSERT_EQ(bursts.size(), 2u);
  EXPECT_EQ(bursts[0].pInstance, m_pHub->GetInstances(kDamageType)[0]);
  EXPECT_EQ(bursts[1].pInstance, m_pHub->GetInstances(53)[0]);
  EXPECT_FLOAT_EQ(bursts[0].vPoint.x, 500.0f);
  EXPECT_FLOAT_EQ(bursts[0].vPoint.z, -300.0f);
  ASSERT_EQ(m_Sound.m_Plays.size(), 2u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 281u);
  EXPECT_EQ(m_Sound.m_Plays[1].dwSound, 280u);
}

TEST_F(EffectManagerServicesTest, ADroppedItemGetsItsSoundAndRecordUntilItGoes) {
  CActItem item;
  item.SetPosition(1.0f, 2.0f, 3.0f, 1.0f);
  IActorEffectServices* pActor = GetActorEffectServices();
  pActor->PlayItemEffect(&item);
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, Effect::kItemEffectSound);
  const Effect::CItemEffectManager* pItems = m_pHub->GetItemEffectManager();
  EXPECT_EQ(pItems->GetRecord(0).pOwner, &item);
  m_pHub->Update();
  EXPECT_EQ(pItems->GetRecord(0).dwCounter, 1u);
  pActor->StopItemEffect(&item);
  EXPECT_EQ(pItems->GetRecord(0).pOwner, nullptr);
  EXPECT_GT(pItems->GetRecord(0).dwType, Effect::kItemEffectTypeLast);
  // The battle state names items by number; without an actor world there is none.
  PlayItemEffect(0);
  EXPECT_EQ(m_Sound.m_Plays.size(), 1u);
}

}  // namespace
}  // namespace effect_test
