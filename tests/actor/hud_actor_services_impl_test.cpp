// The battle HUD's actor services over a real actor world: which live actors are
// officers and what the players' status gauges read, through the registered services
// and without them.
#include "actor/hud_actor_services_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/scene/act_model_world.h"
#include "tests/support/doubles/battle_actor_services_double.h"

namespace {

// Puts a fresh actor world behind a stack-like manager for each test. The HUD calls are free
// functions that find their data through a globally registered manager and services, so a test
// steers them by changing the world or by swapping those registrations.
class HudActorServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
  }
  // Both registrations are global and outlive the fixture, so they are cleared here, while the
  // manager and the world they lead to still exist.
  void TearDown() override {
    RegisterHudActorServices(nullptr);
    SetBattleActionMgr(nullptr);
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
};

// Asks for the entry by actor number. An officer gets its own number back, while a number that is
// not in play or belongs to another sort of actor gets kHudNoOfficerEntry.
TEST_F(HudActorServicesTest, LiveOfficerActorsAnswerTheirEntryAndOthersNone) {
  CActData* pOfficer = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pOfficer, nullptr);
  pOfficer->Activate();
  m_pWorld->CreateKindInOfficerSlot(9, kActKindOfficer);  // built, never activated
  // Nothing is built in officer slot 37. The number is in play only because player index 1 is
  // given it as its officer and is then activated.
  m_pWorld->m_anPlayerOfficer[1] = 37;
  m_pWorld->m_aPlayer[1].Activate();
  // The horse and the further actor are both activated, so their missing entries come from what
  // they are and not from being out of play.
  m_pWorld->m_aHorse[2].Activate();
  int16_t nFurther = 0;
  CActData* pFurther = m_pWorld->AllocFurtherHuman(&nFurther);
  ASSERT_NE(pFurther, nullptr);
  pFurther->Activate();

  RegisterHudActorServicesImpl();
  struct SCase {
    uint32_t dwActor;
    uint32_t dwEntry;
  };
  const SCase aCases[] = {
      {4, 4},                                                                   // an officer in play
      {9, kHudNoOfficerEntry},                                                  // not in play
      {37, 37},                                                                 // player 2's own officer
      {static_cast<uint32_t>(kHorseActorFirst + 2), kHudNoOfficerEntry},        // a horse
      {static_cast<uint32_t>(nFurther), kHudNoOfficerEntry},                    // a further actor
      {0xFFFFFFFFu, kHudNoOfficerEntry},
  };
  for (const SCase& c : aCases) EXPECT_EQ(HudGetActorOfficerEntry(c.dwActor), c.dwEntry) << c.dwActor;

  // Without a battle manager no actor is in play.
  SetBattleActionMgr(nullptr);
  // The services are still registered here; only the manager is gone.
  EXPECT_EQ(HudGetActorOfficerEntry(4), kHudNoOfficerEntry);
  // The manager comes back first, so that the last check can fail to find an entry only because of
  // the missing registration.
  SetBattleActionMgr(&m_Mgr);
  // Unregistered: no entry for anyone.
  RegisterHudActorServices(nullptr);
  EXPECT_EQ(HudGetActorOfficerEntry(4), kHudNoOfficerEntry);
}

TEST_F(HudActorServicesTest, APlayersStatusComesFromItsActiveActor) {
  RegisterHudActorServicesImpl();
  S_HUD_PLAYER_STATE state;
  // A marker value: it must survive the refused call, which shows that a false return writes
  // nothing to the hit count.
  state.m_nHitCount = -7;
  EXPECT_FALSE(HudGetPlayerState(1, &state)) << "not active";
  EXPECT_EQ(state.m_nHitCount, -7) << "untouched";

  CActPlayer& player = m_pWorld->m_aPlayer[1];
  player.Activate();
  player.m_Life.m_fLifeMax = 800.0f;
  player.m_Life.m_fLife = 420.5f;
  player.m_fRavokGaugeMax = 300.0f;
  player.m_fRavokGauge = 150.0f;
  // The names cross over on the way to the HUD: the charge gauge and charge count are read back as
  // the level gauge and level, while m_cLevelMax and m_cLevel become the stock slots and stocks.
  player.m_Charge.m_fChargeGauge = 500.0f;
  player.m_Charge.m_cCharge = 2;
  player.m_Charge.m_nComboCount = 1234;
  // Every timer gets its own pair, duration first and remaining time second, so a mixed-up index
  // shows. Timer 3, for example, holds 103 and 13.
  for (uint32_t i = 0; i < kEffectTimerCount; ++i) {
    player.m_aEffectTimer[i] = {100.0f + static_cast<float>(i), 10.0f + static_cast<float>(i)};
  }
  player.m_nSpecialMode = 1;
  player.m_cLevelMax = 3;
  player.m_cLevel = 2;
  player.m_bCharacter = 17;

  ASSERT_TRUE(HudGetPlayerState(1, &state));
  EXPECT_FLOAT_EQ(state.m_fLifeMax, 800.0f);
  EXPECT_FLOAT_EQ(state.m_fLife, 420.5f);
  EXPECT_FLOAT_EQ(state.m_fGaugeMax, 300.0f);
  EXPECT_FLOAT_EQ(state.m_fGauge, 150.0f);
  EXPECT_FLOAT_EQ(state.m_fLevelGauge, 500.0f);
  EXPECT_EQ(state.m_nLevel, 2);
  for (uint32_t i = 0; i < kHudTimedEffects; ++i) {
    EXPECT_FLOAT_EQ(state.m_afEffectDuration[i], 100.0f + static_cast<float>(i));
    EXPECT_FLOAT_EQ(state.m_afEffectRemaining[i], 10.0f + static_cast<float>(i));
  }
  // The special pair is that of timer 5: 100 + 5 and 10 + 5.
  EXPECT_FLOAT_EQ(state.m_fSpecialDuration, 105.0f);
  EXPECT_FLOAT_EQ(state.m_fSpecialRemaining, 15.0f);
  EXPECT_EQ(state.m_nSpecialState, 1);
  EXPECT_EQ(state.m_nStockSlots, 3);
  EXPECT_EQ(state.m_nStocks, 2);
  EXPECT_EQ(state.m_nHitCount, 1234);
  EXPECT_EQ(state.m_dwCharacter, 17u);

  EXPECT_FALSE(HudGetPlayerState(0, &state)) << "player 0 is not active";
  EXPECT_FALSE(HudGetPlayerState(2, &state));
  RegisterHudActorServices(nullptr);
  // Player 1 is still active, so this refusal comes from the missing registration alone.
  EXPECT_FALSE(HudGetPlayerState(1, &state));
}

}  // namespace

namespace {

// The model world's actor part as the name tags read it, and a player's riderless horse.
class HudCharacterServicesTest : public HudActorServicesTest {
 protected:
  // The base part must run first, as it registers the manager that the model world is then
  // attached to.
  void SetUp() override {
    HudActorServicesTest::SetUp();
    m_pModels = std::make_unique<CActModelWorld>();
    m_Mgr.m_pModelWorld = m_pModels.get();
    RegisterHudActorServicesImpl();
  }
  void TearDown() override {
    m_Mgr.m_pModelWorld = nullptr;
    // A double registered by a test is a local of that test and has ended by now, so its pointer
    // is dropped here.
    RegisterBattleActorServices(nullptr);
    HudActorServicesTest::TearDown();
  }

  struct S_SEEN {
    std::vector<S_HUD_CHARACTER> list;
  };
  // The callback gets its list through the untyped context and stores copies, so the results can
  // be checked after the walk has finished.
  static void Collect(const S_HUD_CHARACTER& c, void* pContext) { static_cast<S_SEEN*>(pContext)->list.push_back(c); }

  std::unique_ptr<CActModelWorld> m_pModels;
};

// Gives a horse to player 0 only. Its number stands for m_aHorse[2], the horse the test sets up;
// for other players the output is left unwritten.
class PlayerHorseDouble final : public CBattleActorServicesDouble {
 public:
  bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) override {
    if (dwPlayer != 0) return false;
    *pdwHorse = static_cast<uint32_t>(kHorseActorFirst + 2);
    return true;
  }
};

TEST_F(HudCharacterServicesTest, DrawnBodiesInTheModelWorldsOrder) {
  CActData* pOfficer = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pOfficer, nullptr);
  pOfficer->Activate();
  pOfficer->m_Life.m_fLifeMax = 500.0f;
  pOfficer->m_Life.m_fLife = 300.0f;
  // Index 1 is the view the walk is asked for below; the distance and the fade weight are both
  // read from that view's element.
  pOfficer->m_afViewDist[1] = 123.5f;
  pOfficer->m_nActKind = 3;
  CActHorse& horse = m_pWorld->m_aHorse[2];
  horse.Activate();

  CModelObj body, horseBody, free;
  body.m_pOwner = pOfficer;
  body.m_afFade[1] = 2.0f;
  pOfficer->m_pModelObj = &body;
  horseBody.m_pOwner = &horse;
  horseBody.m_bKind = kEntryKindHorse;  // not a character
  horse.m_pModelObj = &horseBody;
  // The chain runs free, body, horseBody. The ownerless entry stands first, so the walk has to
  // step over it and go on to reach the officer.
  m_pModels->m_pHead = &free;  // no owner
  free.m_pNext = &body;
  body.m_pNext = &horseBody;

  S_SEEN seen;
  HudForEachCharacter(1, &Collect, &seen);
  // Of the three entries only the officer's body is reported: the first has no owner and the last
  // is of the horse kind.
  ASSERT_EQ(seen.list.size(), 1u);
  const S_HUD_CHARACTER& c = seen.list[0];
  EXPECT_EQ(c.m_dwActor, 4u);
  EXPECT_EQ(c.m_dwOfficerEntry, 4u);
  EXPECT_EQ(c.m_dwKind, 3u);
  EXPECT_EQ(c.m_fWeight, 2.0f);
  EXPECT_EQ(c.m_fDistance, 123.5f);
  EXPECT_EQ(c.m_fLife, 300.0f);
  EXPECT_FALSE(c.m_bHasHead) << "no node matrices yet";

  // The player's own horse: its marker while nobody rides it.
  PlayerHorseDouble battle;
  RegisterBattleActorServices(&battle);
  // The marker is asked for in view 0, so it is that view's fade which makes the horse count as
  // drawn.
  horseBody.m_afFade[0] = 1.0f;
  S_HUD_HORSE_MARKER marker;
  ASSERT_TRUE(HudGetPlayerHorseMarker(0, 0, &marker));
  EXPECT_TRUE(marker.m_bDrawn);
  EXPECT_FALSE(HudGetPlayerHorseMarker(1, 0, &marker)) << "player 2 has none";
  horse.m_pRider = pOfficer;
  EXPECT_FALSE(HudGetPlayerHorseMarker(0, 0, &marker)) << "ridden";
  horse.m_pRider = nullptr;
  // The entries are locals that end with this test, before TearDown destroys the two worlds, so
  // the list head and both actors let go of them here.
  m_pModels->m_pHead = nullptr;
  pOfficer->m_pModelObj = nullptr;
  horse.m_pModelObj = nullptr;
}

}  // namespace
