// The effect services the lower layers call, given by the hub: handles, starts, bursts
// and stops through the view's, the battle state's and the actors' interfaces, the
// stage tint, and the AI's rally cry reaching the hub's burst of type 119.
#include "effect/effect_services_impl.h"

#include <gtest/gtest.h>

#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "ai/fights/fighting_moves.h"
#include "app/game_flow.h"
#include "tests/effect/actions/action_effect_fixture.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test {
namespace {

// Holds the three services as plain objects over the hub of the play fixture. The tests call them
// directly or register them, then read what reached the instances from the doubles' call log.
class EffectServicesTest : public EffectHubPlayTest {
 public:
  CViewEffectServices m_View;
  CBattleEffectServices m_Battle;
  CActorEffectServices m_Actor;
};

// The rows share one hub and run in order, so instances started by one row are still started in
// the next. "play" relies on this: the single instance of kOne was already started for player 1,
// and the call must still return index 0 and start it again.
TEST_F(EffectServicesTest, TheViewsCalls) {
  struct SCase {
    const char* pszName;
    // A plain function pointer, so the lambdas cannot capture and are given the fixture instead.
    // Rows whose service call returns nothing answer 0.
    uint32_t (*pfnRun)(EffectServicesTest*);
    uint32_t dwResult;
    const char* pszOp;  // the doubles' call it makes, or null for none
    uint32_t dwValue;   // that call's options
  };
  const SCase kCases[] = {
      {"acquire a type with instances", [](EffectServicesTest* t) { return t->m_View.AcquireEffect(kThree); },
       MakeEffectHandle(kThree, 0), nullptr, 0},
      {"acquire a type without", [](EffectServicesTest* t) { return t->m_View.AcquireEffect(kNone); },
       kEffectHandleNone, nullptr, 0},
      {"acquire past the types", [](EffectServicesTest* t) { return t->m_View.AcquireEffect(400); },
       kEffectHandleNone, nullptr, 0},
      {"start acquired",
       [](EffectServicesTest* t) {
         t->m_View.StartAcquiredEffect(MakeEffectHandle(kThree, 1), {1, 2, 3, 1}, 1.5f);
         return 0u;
       },
       0, "Start", 0},
      {"start for player 0",
       [](EffectServicesTest* t) {
         // The player becomes an option value on the start: player 0 is expected as 8 and player
         // 1, in the next row, as 16.
         t->m_View.StartAcquiredEffectForPlayer(MakeEffectHandle(kThree, 2), 1.0f, 0);
         return 0u;
       },
       0, "Start", 8},
      {"start for player 1",
       [](EffectServicesTest* t) {
         t->m_View.StartAcquiredEffectForPlayer(MakeEffectHandle(kOne, 0), 1.0f, 1);
         return 0u;
       },
       0, "Start", 16},
      {"start a handle naming nothing",
       [](EffectServicesTest* t) {
         t->m_View.StartAcquiredEffect(kEffectHandleNone, {}, 1.0f);
         t->m_View.StartAcquiredEffectForPlayer(MakeEffectHandle(kNone, 0), 1.0f, 0);
         return 0u;
       },
       0, nullptr, 0},
      {"play", [](EffectServicesTest* t) { return t->m_View.PlayEffect(kOne, {0, 0, 0, 1}, 1.0f, 8); },
       MakeEffectHandle(kOne, 0), "Start", 8},
      {"play a type without", [](EffectServicesTest* t) { return t->m_View.PlayEffect(kNone, {}, 1.0f, 0); },
       kEffectHandleNone, nullptr, 0},
      {"stop without fade",
       [](EffectServicesTest* t) {
         // No earlier row starts instance 0 of kThree, yet the stop must reach it as one call with
         // value 0.
         t->m_View.StopEffect(MakeEffectHandle(kThree, 0));
         return 0u;
       },
       0, "Stop", 0},
      {"base flags start nothing, stage effects start at the next frame",
       [](EffectServicesTest* t) {
         // The flag is true if either answer is wrong: the base flag start must return false and
         // the stage start true. The result 0 together with an empty log shows that the accepted
         // stage effect touches no instance during the call itself.
         const bool b = t->m_View.StartBaseFlagEffect({}, 0, 0, 0, 0) || !t->m_View.StartStageEffect({}, 0, 0);
         t->m_View.EndBaseFlagEffect(0, 0);
         t->m_View.UnbindStageEffect(0);
         return b ? 1u : 0u;
       },
       0, nullptr, 0},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszName);
    // Cleared for each row, so the log holds the calls of that row alone.
    test_support::EffectCallLog().clear();
    EXPECT_EQ(c.pfnRun(this), c.dwResult);
    const auto& log = test_support::EffectCallLog();
    if (c.pszOp == nullptr) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    // Must be fatal, because the lines below read the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, c.pszOp);
    EXPECT_EQ(log[0].dwValue, c.dwValue);
    if (log[0].op == "Start") {
      EXPECT_TRUE(IsNormalEffectPlaying(log[0].pInstance));
    }
  }
}

TEST_F(EffectServicesTest, TheBattleStatesBurstsAndTheAisRallyCry) {
  // The free PlayEffect calls below go through the registered services. The pointer is to a
  // fixture member, so it is taken back before the test ends.
  RegisterBattleEffectServices(&m_Battle);
  const float vAt[4] = {10.0f, 0.0f, 20.0f, 1.0f};
  EXPECT_TRUE(PlayEffect(kThree, vAt));
  EXPECT_FALSE(PlayEffect(kNone, vAt));
  // Ties the AI's constant to the type the fixture gives instances; if the two drift apart the
  // test stops compiling.
  static_assert(kRallyCryEffectType == kRallyCry);
  EXPECT_TRUE(PlayEffect(kRallyCryEffectType, vAt));
  // Expected to add no burst: the count of two below is made up of kThree and the rally cry, as
  // kNone has no instance to start.
  m_Battle.PlayItemEffect(3);
  RegisterBattleEffectServices(nullptr);
  const auto bursts = Calls("StartAtEmitter");
  ASSERT_EQ(bursts.size(), 2u);
  EXPECT_EQ(bursts[1].pInstance, Instance(kRallyCry, 0));
  EXPECT_EQ(bursts[0].pInstance, Instance(kThree, 0));
  EXPECT_EQ(bursts[0].dwValue, 1u) << "a burst of one";
  EXPECT_EQ(bursts[0].vPoint.z, 20.0f);
}

TEST_F(EffectServicesTest, TheActorsOwnerStopAndStageTint) {
  int iOwner = 0;
  // The owner serves by its address alone, which is what the attach and the stop are matched on;
  // there is no attachment object behind it.
  auto* pOwner = reinterpret_cast<zeb2::IModelAttachment*>(&iOwner);
  ASSERT_TRUE(m_pHub->AttachEffect(kOne, pOwner, 0, nullptr, 1.0f, nullptr));
  // Drops the calls made by the attach, so the one Detach counted next comes from the stop.
  test_support::EffectCallLog().clear();
  m_Actor.StopEffectsOfOwner(pOwner);
  EXPECT_EQ(Calls("Detach").size(), 1u);

  EXPECT_FALSE(m_Actor.HasActionEffect(nullptr, 0));
  EXPECT_FALSE(m_Actor.StartActionEffect(nullptr, 0));

  CGameFlow* pFlow = GetGameFlow();
  // The game flow is shared beyond this fixture, so its stage is kept here and written back after
  // the tint has been read.
  const int32_t iStage = pFlow->m_iStage;
  pFlow->m_iStage = 4;
  float vTint[4] = {};
  ASSERT_TRUE(m_Actor.GetStageTint(vTint));
  const uint32_t dwPacked = m_Tables.adwTints[4];
  // Red, green, blue, alpha from the device's layout (blue in the lowest byte).
  EXPECT_FLOAT_EQ(vTint[0], static_cast<float>(dwPacked >> 16 & 0xFF) / 255.0f);
  // The shift binds tighter than the mask. A packed 0xFF804020, for example, gives red 0x80, 128 /
  // 255 or about 0.502, and blue 0x20, 32 / 255 or about 0.125.
  EXPECT_FLOAT_EQ(vTint[2], static_cast<float>(dwPacked & 0xFF) / 255.0f);
  // Holds only while the table's entry for stage 4 has a red byte below 255.
  EXPECT_LT(vTint[0], 1.0f) << "the actors' fades are no longer white";
  pFlow->m_iStage = iStage;
}

// Every method once through the three services as the game registers them: the ones
// whose managers are not built answer "nothing there" and start nothing.
TEST_F(EffectServicesTest, EveryMethodOnceAnswersNothingWhereNothingIsBuilt) {
  // Calls go through the interface types, so they take the same virtual path as callers that know
  // nothing of the concrete classes.
  IViewEffectServices& view = m_View;
  IBattleEffectServices& battle = m_Battle;
  IActorEffectServices& actor = m_Actor;
  const S_VECTOR4 v = {1.0f, 2.0f, 3.0f, 1.0f};
  const float f4[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_FALSE(view.StartBaseFlagEffect(v, 0, 0, 0, 0));
  view.EndBaseFlagEffect(0, 0);
  // The second argument 64 is refused, where the view's test above passes 0 and is accepted.
  EXPECT_FALSE(view.StartStageEffect(v, 64, 0));
  view.UnbindStageEffect(0);
  EXPECT_EQ(GetEffectHandleInstance(view.AcquireEffect(kNone)), kEffectInstanceNone);
  view.StartAcquiredEffect(kEffectHandleNone, v, 1.0f);
  view.StartAcquiredEffectForPlayer(kEffectHandleNone, 1.0f, 0);
  view.StopEffect(kEffectHandleNone);

  battle.PlayItemEffect(0);
  EXPECT_FALSE(battle.PlayEffect(kNone, f4));
  // Many calls from here on take null pointers or return nothing. For those the test asks that
  // they come back and leave the instances alone, which the log checks at the end cover.
  battle.PlaySiegeStageEffect(nullptr, 100, 50);
  EXPECT_FALSE(battle.AddStageEffectEntry(13, f4, f4, 0, 10));
  EXPECT_FALSE(battle.SetPostEffectTint(f4, 0, 0, true));
  // No entry was added in this test, the call above having been refused, so this number names
  // nothing.
  EXPECT_FALSE(battle.EndStageEffectEntry(12345));
  battle.StartBattleEffects();
  battle.BeginBattleEffectSteps();
  battle.RestartBattleEffects();
  battle.EndBattleEffects();
  battle.SetEffectFrameShown(true);
  battle.CreateEffectChannels();
  battle.ReleaseEffectChannels();
  battle.SetupEffectTargets(nullptr);
  battle.ReleaseEffectTargets();
  battle.RebuildEffectDeviceResources();
  battle.CreateEnginePostEffects(0);
  battle.ReleaseEnginePostEffects();
  // Asked after the release, so 2 is the answer expected when no engine post effects exist.
  EXPECT_EQ(battle.GetEnginePostEffectViewMode(), 2);
  // Runs after the refused starts and before the log is read, so a start it brought about would
  // fail the checks at the end.
  battle.UpdateEffectHub();
  battle.StepPostEffectControl();
  battle.StepEffectView(0);
  battle.BeginPostEffectView(0);
  battle.SetPostEffectViewFactor(0, 1.0f);
  battle.ApplyPostEffectView(0);
  battle.DrawEffects(0);

  EXPECT_FALSE(actor.HasActionEffect(nullptr, 0));
  EXPECT_FALSE(actor.StartActionEffect(nullptr, 0));
  actor.NotifyMotionChange(nullptr, 0);
  actor.StopEffectsOfOwner(nullptr);
  actor.PlayItemEffect(nullptr);
  actor.StopItemEffect(nullptr);
  actor.PlayItemPickupEffect(nullptr, 0);
  actor.OnActionEvent(nullptr, 0);
  actor.PlayAttackVoice(nullptr, 0);
  actor.StartSpecialModeEffects(nullptr, false);
  actor.SpawnHitSpark(0, nullptr, f4);
  actor.PlayHitFeedback(nullptr, nullptr, nullptr, f4, 0, 0, 0);
  actor.SpawnHitImpactEffect(nullptr, 0, f4);
  actor.StartBulletTrail(nullptr);
  actor.PlayBulletLaunchEffect(nullptr, 0, 1.0f, false);
  actor.UpdateBulletEffect(nullptr);
  actor.StopBulletEffects(nullptr);
  actor.PlayStageObjectSpark(nullptr, 0, f4);
  actor.PlayEmitterEffect(f4, f4);
  actor.PlayTacticStartEffect(nullptr);
  actor.ShowShotWarning(nullptr, nullptr);
  // No instance was started or stopped.
  EXPECT_TRUE(Calls("Start").empty());
  // The log is not cleared within this test, so these checks cover the calls of all three services
  // above.
  EXPECT_TRUE(Calls("StartAtEmitter").empty());
  EXPECT_TRUE(Calls("Stop").empty());
  EXPECT_TRUE(Calls("Detach").empty());
}

// The weather's world over the hub: the splash on type 117's first instance, the hub's
// textures and heap; without a battle there is no player, camera or marked area.
class WeatherWorldTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    if (HasFatalFailure()) return;
    // Two instances, so that the tests can tell a splash that keeps to the first from one that
    // moves on to the next.
    PutFixTables(TablesWithInstances({{CWeatherWorld::kSplashType, 2}}));
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    // Start-up may log calls of its own; clearing here leaves the splash calls to be counted.
    test_support::EffectCallLog().clear();
  }
  CEffectHub* m_pHub = nullptr;
  // Constructed with the fixture, before SetUp starts the hub, so it cannot be given the hub when
  // it is built.
  CWeatherWorld m_World;
};

TEST_F(WeatherWorldTest, ASplashStartsTheFirstSplashInstanceAtItsEmitter) {
  const S_VECTOR4 vAt{10.0f, 45.0f, 20.0f, 1.0f};
  m_World.StartSplash(vAt);
  // The first instance is already running by now. The second splash must start it again and leave
  // instance 1 idle, as the running flags below confirm.
  m_World.StartSplash(vAt);
  const auto calls = Calls("StartAtEmitter");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.pInstance, m_pHub->GetInstances(CWeatherWorld::kSplashType)[0]);
    EXPECT_EQ(call.dwValue, 1u);
    EXPECT_EQ(call.vPoint.y, 45.0f);
    EXPECT_FALSE(call.bSecond);
  }
  EXPECT_NE(m_pHub->GetInstances(CWeatherWorld::kSplashType)[0]->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  EXPECT_EQ(m_pHub->GetInstances(CWeatherWorld::kSplashType)[1]->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  EXPECT_EQ(m_World.GetAllocator(), m_pHub->GetHeap());
  EXPECT_EQ(m_World.GetTextureEntry(0), m_pHub->GetTextureSet(0)->GetEntry(0));
  // An index past the set's entries must give null and not an address beyond them.
  EXPECT_EQ(m_World.GetTextureEntry(100000), nullptr);
  S_VECTOR4 vPlayer;
  EXPECT_FALSE(m_World.GetPlayerPosition(0, &vPlayer)) << "no battle";
  EXPECT_FALSE(m_World.IsInMarkedArea(vAt));
}

TEST_F(WeatherWorldTest, WithoutSplashInstancesNothingStarts) {
  // SetUp has already started a hub with splash instances, so it is replaced. The old hub goes
  // first, and the archive is closed before the files are rewritten, so that the new hub starts
  // from the new tables.
  CEffectHub::Destroy();
  PutFixTables(TablesWithInstances({}));
  GetLinkDataArchive()->Close();
  WriteFiles();
  m_pHub = StartUp();
  ASSERT_NE(m_pHub, nullptr);
  test_support::EffectCallLog().clear();
  m_World.StartSplash({0.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_TRUE(test_support::EffectCallLog().empty());
}

// The hub over tables that give the hit, impact and special-state effects instances, its
// action-effect manager running two recording kinds, and the sound managers recorded.
class ActorEffectServicesTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    PutFixTables(TablesWithInstances({{126, 1}, {131, 1}, {288, 1}}));
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    // The kinds' callbacks are plain function pointers and cannot capture the fixture, so they
    // reach its log through this static pointer, which must be set before a kind starts.
    s_pLog = &m_Log;
    // Kinds 3 and 22 alone get callbacks; the other entries stay null from the array's
    // initialiser. Each start writes its kind's number to the log, which is how the rows below
    // tell them apart.
    m_aKinds[3] = {[](Effect::CActionEffectManager*, CActData*, Effect::S_ACTION_EFFECT*) {
                     s_pLog->push_back("start 3");
                     return true;
                   },
                   nullptr, nullptr};
    m_aKinds[22] = {[](Effect::CActionEffectManager*, CActData*, Effect::S_ACTION_EFFECT*) {
                      s_pLog->push_back("start 22");
                      return true;
                    },
                    nullptr, [](Effect::CActionEffectManager*, CActData*) { return true; }};
    m_pHub->GetActionEffects()->SetKinds(m_aKinds);
    m_pHub->GetActionEffects()->Reset();
    RegisterBattleSoundServices(&m_Sound);
    // Both actors are made active with full life and share one model object.
    for (CActData* pActor : {&m_Actor, &m_Other}) {
      pActor->m_bActive = 1;
      pActor->m_pModelObj = &m_Model;
      pActor->m_Life = {100.0f, 100.0f, 100.0f};
    }
    // Different officer numbers let the log tell the actors apart: "by 5" is m_Actor and "by 6" is
    // m_Other.
    m_Actor.m_nOfficer = 5;
    m_Other.m_nOfficer = 6;
    test_support::EffectCallLog().clear();
  }
  void TearDown() override {
    // The registered sound double is a member of this fixture, so it must be unregistered before
    // the fixture is destroyed.
    RegisterBattleSoundServices(nullptr);
    s_pLog = nullptr;
    EffectHubTest::TearDown();
  }


 public:
  static inline action_effect_test::Log* s_pLog = nullptr;
  CEffectHub* m_pHub = nullptr;
  action_effect_test::Log m_Log;
  action_effect_test::CSoundDouble m_Sound{&m_Log};
  Effect::S_ACTION_EFFECT_KIND m_aKinds[Effect::kActionEffectKindCount] = {};
  CActorEffectServices m_Services;
  CModelObj m_Model;
  CActData m_Actor;
  CActData m_Other;
  S_ATTACK_ROW m_Row{};
};

// Every action-effect method of the actors' services reaches the manager: what each row
// writes to the sound log, and the bursts of effect types it starts.
TEST_F(ActorEffectServicesTest, EveryActionEffectMethodReachesTheManager) {
  // One row gives a call and all it may cause: the exact sound log in order, and the types whose
  // instances burst. An empty list therefore demands silence.
  struct S_ROW {
    const char* pszMethod;
    void (*pfnCall)(ActorEffectServicesTest*);
    action_effect_test::Log sounds;
    std::vector<uint32_t> bursts;  // effect types, in order
  };
  // Static, so that the lambdas can name it without capturing and still convert to function
  // pointers.
  static const float kPoint[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  const S_ROW aRows[] = {
      {"StartActionEffect", [](ActorEffectServicesTest* t) { EXPECT_TRUE(t->m_Services.StartActionEffect(&t->m_Actor, 3)); },
       {"start 3"}, {}},
      {"HasActionEffect",
       [](ActorEffectServicesTest* t) {
         // Depends on the row before, which started kind 3 on m_Actor. The manager is not reset
         // between rows, so their order matters.
         EXPECT_TRUE(t->m_Services.HasActionEffect(&t->m_Actor, 3));
         EXPECT_FALSE(t->m_Services.HasActionEffect(&t->m_Other, 3));
       },
       {}, {}},
      {"NotifyMotionChange",
       [](ActorEffectServicesTest* t) {
         // Motion 30 is what starts kind 22 here. It stays on m_Other until the end of the test,
         // where it is checked again.
         t->m_Other.m_nMotion = 30;
         t->m_Services.NotifyMotionChange(&t->m_Other, 0);
       },
       {"start 22"}, {}},
      {"OnActionEvent", [](ActorEffectServicesTest* t) { t->m_Services.OnActionEvent(&t->m_Actor, 103); },
       {"sound 103 by 5"}, {}},
      {"PlayHitFeedback",
       [](ActorEffectServicesTest* t) {
         // m_Actor and m_Other are passed in that order and the voice is logged for officer 6, so
         // it belongs to the second actor.
         t->m_Services.PlayHitFeedback(&t->m_Row, &t->m_Actor, &t->m_Other, kPoint, 0, Effect::kHitFlagDefeated, 256);
       },
       {"voice 7 by 6"}, {126}},
      {"SpawnHitSpark", [](ActorEffectServicesTest* t) { t->m_Services.SpawnHitSpark(3, &t->m_Other, kPoint); },
       {"hit sound 3 by 6"}, {}},
      {"PlayStageObjectSpark", [](ActorEffectServicesTest* t) { t->m_Services.PlayStageObjectSpark(nullptr, 4, kPoint); },
       {"hit sound 4 by -1"}, {}},
      {"SpawnHitImpactEffect",
       [](ActorEffectServicesTest* t) {
         // One burst of type 131 is expected from the two calls together, so one of the two values
         // must start none.
         t->m_Services.SpawnHitImpactEffect(nullptr, 0, kPoint);
         t->m_Services.SpawnHitImpactEffect(nullptr, 1, kPoint);
       },
       {}, {131}},
      {"PlayAttackVoice", [](ActorEffectServicesTest* t) { t->m_Services.PlayAttackVoice(&t->m_Actor, 2); },
       {"voice 2 by 5"}, {}},
      {"StartSpecialModeEffects",
       [](ActorEffectServicesTest* t) {
         // Both values of the flag are tried in one row, and together they must give one sound and
         // one burst of type 288.
         t->m_Services.StartSpecialModeEffects(&t->m_Actor, false);
         t->m_Services.StartSpecialModeEffects(&t->m_Actor, true);
       },
       {"sound 29 by 5"}, {288}},
      {"PlayItemPickupEffect", [](ActorEffectServicesTest* t) { t->m_Services.PlayItemPickupEffect(&t->m_Actor, 2); },
       {"se 8 priority 60"}, {}},
      // Off the stage no position is blocked ground: no marker.
      {"ShowShotWarning", [](ActorEffectServicesTest* t) { t->m_Services.ShowShotWarning(&t->m_Actor, &t->m_Other); },
       {}, {}},
  };
  for (const S_ROW& row : aRows) {
    // Both logs start empty for each row, while the actors and the manager keep what earlier rows
    // did to them.
    m_Log.clear();
    test_support::EffectCallLog().clear();
    row.pfnCall(this);
    EXPECT_EQ(m_Log, row.sounds) << row.pszMethod;
    std::vector<uint32_t> bursts;
    for (const auto& call : Calls("StartAtEmitter")) {
      // Turns the logged instance back into its type. Each of these types has a single instance,
      // so comparing with index 0 is enough.
      for (uint32_t dwType : {126u, 131u, 288u})
        if (call.pInstance == m_pHub->GetInstances(dwType)[0]) bursts.push_back(dwType);
    }
    EXPECT_EQ(bursts, row.bursts) << row.pszMethod;
  }
  // The hub stops an owner's action effects with its instances.
  m_pHub->StopEffectsOfOwner(&m_Actor);
  EXPECT_FALSE(m_Services.HasActionEffect(&m_Actor, 3));
  EXPECT_TRUE(m_Services.HasActionEffect(&m_Other, 22));
}

}  // namespace
}  // namespace effect_test
