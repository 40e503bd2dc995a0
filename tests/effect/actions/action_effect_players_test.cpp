#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/game_random.h"
#include "tests/effect/actions/action_effect_fixture.h"

namespace action_effect_test {
namespace {

// The per-player services with the first actor as player 0 (and the second as player 1
// where a test makes it so) and every kind recording.
class ActionEffectPlayersTest : public ActionEffectTest {
 protected:
  void SetUp() override {
    ActionEffectTest::SetUp();
    InstallAll();
    Player(0).m_dwActFlags = kActFlagPlayer1;
    m_World.m_apPlayer[0] = &Player(0);
    Player(1).m_dwActFlags = kActFlagPlayer2;
    Player(1).m_bActive = 0;
    m_World.m_apPlayer[1] = &Player(1);
    for (uint32_t p = 0; p < 2; ++p) {
      Player(p).m_fRavokGaugeMax = 500.0f;
      Player(p).m_fRavokGauge = 100.0f;
      Player(p).m_bShipSlot = kShipSlotNone;
    }
  }
  CActData& Player(uint32_t p) { return m_aActor[p]; }
  void Frame() {
    m_Log.clear();
    m_pManager->Update();
  }
  Log Effects() const {
    Log lines;
    for (const std::string& line : m_Log)
      if (line.rfind("update", 0) != 0 && line.rfind("water?", 0) != 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(ActionEffectPlayersTest, ChargeLevelChangesStartTheirKindOnceAndOnlyPlayerZeroAlone) {
  Player(0).m_Charge.m_cCharge = 2;  // two steps at once
  Player(1).m_Charge.m_cCharge = 3;  // the second player is not in the battle
  Frame();
  EXPECT_EQ(Only("start"), Log{"start 35 for 0"});
  Frame();
  EXPECT_TRUE(Only("start").empty());
  Player(0).m_Charge.m_cCharge = 1;
  Frame();
  EXPECT_EQ(Only("start"), Log{"start 36 for 0"});
  // A player without a model keeps the level it had.
  Player(0).m_pModelObj = nullptr;
  Player(0).m_Charge.m_cCharge = 0;
  Frame();
  Player(0).m_pModelObj = &m_aModel[0];
  Player(0).m_Charge.m_cCharge = 1;
  Frame();
  EXPECT_TRUE(Only("start 3").empty());
  // Two players: the second is watched as well.
  Player(1).m_bActive = 1;
  Frame();
  EXPECT_EQ(Only("start 3"), Log{"start 35 for 1"});
}

TEST_F(ActionEffectPlayersTest, AnInterimSaveResumeStartsNoChangeEffect) {
  Player(0).m_Charge.m_cCharge = 3;
  Player(0).m_fRavokGauge = 500.0f;
  m_pManager->SyncPlayerState();
  Frame();
  EXPECT_TRUE(Only("start 35").empty());
  EXPECT_TRUE(Only("se").empty());
}

TEST_F(ActionEffectPlayersTest, TheGaugeFullSoundPlaysOnFillingAndAgainOnlyAfterADrop) {
  const float aGauge[] = {100.0f, 500.0f, 500.0f, 499.0f, 500.0f};
  Log sounds;
  for (float fGauge : aGauge) {
    Player(0).m_fRavokGauge = fGauge;
    Frame();
    for (const std::string& line : Only("se")) sounds.push_back(line);
  }
  EXPECT_EQ(sounds, (Log{"se 59 priority 0", "se 59 priority 0"}));
}

TEST_F(ActionEffectPlayersTest, LongFallsCountWhileTheRateIsAtTheFloor) {
  CActData& horse = m_aActor[5];
  Player(0).m_afActionValue[1] = -20.0f;
  for (int i = 0; i < 31; ++i) m_pManager->Update();
  EXPECT_EQ(m_pManager->GetFallCounter(0), 31u);
  // Riding, the mount's rate counts.
  Player(0).m_pMount = reinterpret_cast<CActHorse*>(&horse);
  horse.m_afActionValue[1] = 3.0f;
  m_pManager->Update();
  EXPECT_EQ(m_pManager->GetFallCounter(0), 0u);
  Player(0).m_pMount = nullptr;
  Player(0).m_bActive = 0;
  m_pManager->Update();
  EXPECT_EQ(m_pManager->GetFallCounter(0), 0u);
}

TEST_F(ActionEffectPlayersTest, TheSurfaceMarkerFollowsShortMovesAndRespawnsOnLongOnes) {
  m_World.m_adwSurface[0] = 3;
  Player(0).m_vPos[0] = 0.0f;
  Frame();
  EXPECT_EQ(Effects(), (Log{"take 111", "start 111 at 0 0 2000 scale 1.00 options 1"}));
  const uint32_t dwFirst = m_pManager->GetMarker(0).m_dwEffect;
  Player(0).m_vPos[0] = 10.0f;
  Frame();
  EXPECT_EQ(Effects(), Log{"move 111 to 10 0 2000"});
  Player(0).m_vPos[0] = 21.0f;
  Frame();
  EXPECT_EQ(Effects(), (Log{Line("stop %u fading", dwFirst), "take 111", "start 111 at 21 0 2000 scale 1.00 options 1"}));
  // Code 2 is smaller; code 1 takes the water flag only over water, and counts as none
  // on a row that plays on a stage object for code 2.
  m_World.m_adwSurface[0] = 2;
  Frame();
  EXPECT_EQ(Only("start"), Log{"start 111 at 21 0 2000 scale 0.70 options 1"});
  m_World.m_adwSurface[0] = 1;
  Frame();
  EXPECT_EQ(Only("start"), Log{"start 111 at 21 0 2000 scale 1.00 options 0"});
  m_World.m_bWater = true;
  m_World.m_fWater = 30.0f;
  m_World.m_adwSurface[0] = 2;
  Frame();
  EXPECT_EQ(Only("start"), Log{"start 111 at 21 35 2000 scale 0.70 options 1"});
  m_World.m_MotionRow.adwFlags[0] = 1u << 16;
  Frame();
  EXPECT_EQ(m_pManager->GetMarker(0).m_dwEffect, Effect::kActionEffectHandleNone);
  EXPECT_EQ(m_pManager->GetMarker(0).m_dwSurface, 0u);
  EXPECT_EQ(Only("stop").size(), 1u);
  EXPECT_TRUE(Only("take").empty());
}

TEST_F(ActionEffectPlayersTest, OnDecksTheMarkerMeasuresInTheDecksFrameAndAnotherShipHasMoved) {
  m_World.m_adwSurface[0] = 3;
  Player(0).m_bShipSlot = 1;
  Player(0).m_vPos[0] = 1000.0f;
  Frame();
  // The ship carried him 500 along, but on its deck he stands where he stood.
  Player(0).m_vPos[0] = 1000.0f;
  Frame();
  EXPECT_EQ(Only("move").size(), 1u);
  // Deck 2 lies 1000 further: the same deck position on another ship has moved.
  Player(0).m_bShipSlot = 2;
  Player(0).m_vPos[0] = 2000.0f;
  Frame();
  EXPECT_EQ(Only("take"), Log{"take 111"});
  // Stepping off a deck counts as moved as well.
  Player(0).m_bShipSlot = kShipSlotNone;
  Frame();
  EXPECT_EQ(Only("take"), Log{"take 111"});
}

TEST_F(ActionEffectPlayersTest, AFullGaugeWearsFifteenAurasThatTurnLinkedWhenBothPlayersLink) {
  Player(0).m_fRavokGauge = 500.0f;
  Frame();
  const Log attaches = Only("attach");
  ASSERT_EQ(attaches.size(), 15u);
  EXPECT_EQ(attaches[0], "attach 160 node 1 offset 0 0 0 scale 1.00");
  EXPECT_EQ(attaches[3], "attach 160 node 5 offset 20 0 0 scale 1.00");
  EXPECT_EQ(attaches[8], "attach 160 node 22 offset 0 -15 0 scale 1.00");
  EXPECT_EQ(attaches[14], "attach 160 node 40 offset 0 0 0 scale 1.00");
  EXPECT_EQ(Only("colour").size(), 15u);
  EXPECT_EQ(Only("colour")[0], "colour 160 50 150 255 64");
  Frame();
  EXPECT_TRUE(Only("attach").empty());
  // One player: the link bit changes nothing.
  Player(0).m_dwActFlags |= 1u << 29;
  Frame();
  EXPECT_TRUE(Only("attach").empty());
  // Both players in the link state: the aura starts again in the linked colour.
  Player(1).m_bActive = 1;
  Player(1).m_dwActFlags |= 1u << 29;
  Frame();
  EXPECT_EQ(Only("detach").size(), 15u);
  EXPECT_EQ(Only("detach")[0].find("fading") != std::string::npos, true);
  EXPECT_EQ(Only("colour").size(), 15u);
  EXPECT_EQ(Only("colour")[0], "colour 160 255 96 0 96");
  EXPECT_EQ(m_pManager->GetAura(0).m_dwLinkState, 1u);
  // The gauge drops: every effect fades.
  Player(0).m_fRavokGauge = 10.0f;
  Frame();
  EXPECT_EQ(Only("detach").size(), 15u);
  EXPECT_EQ(m_pManager->GetAura(0).m_adwEffect[0], Effect::kActionEffectHandleNone);
  EXPECT_EQ(m_pManager->GetAura(0).m_dwLinkState, Effect::kActionEffectHandleNone);
  // Larger units wear larger auras; nodes the model lacks are skipped.
  Player(0).m_bUnitType = 35;
  Player(0).m_fRavokGauge = 500.0f;
  m_World.m_dwNodeCount = 30;
  Frame();
  EXPECT_EQ(Only("attach 160 node 1 ").size(), 1u);
  EXPECT_EQ(Only("attach 160 node 1 ")[0], "attach 160 node 1 offset 0 0 0 scale 1.33");
  EXPECT_EQ(Only("attach").size(), 11u);
}

TEST_F(ActionEffectPlayersTest, TheLinkShowsBetweenLinkedPlayersAndKeepsItsEndsWhenTheNodesMeet) {
  Player(0).m_dwActFlags |= 1u << 29;
  Player(1).m_dwActFlags |= 1u << 29;
  Frame();
  EXPECT_TRUE(Only("beam").empty()) << "one player: no link";
  Player(1).m_bActive = 1;
  Frame();
  EXPECT_EQ(Only("attach 161"), (Log{"attach 161 node 40 offset 0 0 0 scale 1.00", "attach 161 node 39 offset 0 0 0 scale 1.00",
                                     "attach 161 node 40 offset 0 0 0 scale 1.00", "attach 161 node 39 offset 0 0 0 scale 1.00"}));
  // The double puts both players' nodes at one place: the beams keep their last ends
  // (none yet).
  EXPECT_EQ(Only("beam"), (Log{"beam 0 0 0 0 to 0 0 0", "beam 1 0 0 0 to 0 0 0"}));
  Frame();
  EXPECT_TRUE(Only("attach").empty());
  // Unlinked: the four effects fade and the beams go off.
  Player(1).m_dwActFlags &= ~(1u << 29);
  Frame();
  EXPECT_EQ(Only("stop").size(), 4u);
  EXPECT_EQ(Only("beam"), (Log{"beam 0 0 0 0 to 0 0 0 off", "beam 1 0 0 0 to 0 0 0 off"}));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pManager->GetLinkEffect(i), Effect::kActionEffectHandleNone);
}

// A player who leaves the field takes what the services showed for him along: the
// marker under him and the link fade, his aura fades although his gauge stays full,
// and nothing more happens for him on the frames after.
TEST_F(ActionEffectPlayersTest, APlayerWhoLeavesTheFieldTakesHisMarkerLinkAndAuraAlong) {
  Player(1).m_bActive = 1;
  m_World.m_adwSurface[0] = 3;
  m_World.m_adwSurface[1] = 3;
  Player(0).m_fRavokGauge = 500.0f;
  Player(0).m_dwActFlags |= 1u << 29;
  Player(1).m_dwActFlags |= 1u << 29;
  Frame();
  ASSERT_EQ(Only("take 111").size(), 2u);
  ASSERT_EQ(Only("attach 161").size(), 4u);
  ASSERT_EQ(Only("attach 160").size(), 15u);
  const uint32_t dwMarker1 = m_pManager->GetMarker(1).m_dwEffect;

  // The second player leaves, still in the link state.
  Player(1).m_bActive = 0;
  Frame();
  EXPECT_EQ(Only("stop").size(), 5u) << "the four link effects and his marker";
  const Log stops = Only("stop");
  EXPECT_NE(std::find(stops.begin(), stops.end(), Line("stop %u fading", dwMarker1)), stops.end());
  EXPECT_EQ(Only("beam"), (Log{"beam 0 0 0 0 to 0 0 0 off", "beam 1 0 0 0 to 0 0 0 off"}));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pManager->GetLinkEffect(i), Effect::kActionEffectHandleNone);
  EXPECT_EQ(m_pManager->GetMarker(1).m_dwEffect, Effect::kActionEffectHandleNone);
  EXPECT_EQ(m_pManager->GetMarker(1).m_dwSurface, 0u);
  // The aura of the first restarts unlinked.
  EXPECT_EQ(Only("colour").size(), 15u);
  EXPECT_EQ(Only("colour")[0], "colour 160 50 150 255 64");

  // The first player leaves with a full gauge.
  const uint32_t dwMarker0 = m_pManager->GetMarker(0).m_dwEffect;
  Player(0).m_bActive = 0;
  Frame();
  EXPECT_EQ(Only("stop"), Log{Line("stop %u fading", dwMarker0)});
  EXPECT_EQ(Only("detach").size(), 15u);
  EXPECT_EQ(m_pManager->GetAura(0).m_adwEffect[0], Effect::kActionEffectHandleNone);
  Frame();
  EXPECT_TRUE(Effects().empty());

  // Back on the field, the services show him again.
  Player(0).m_bActive = 1;
  Frame();
  EXPECT_EQ(Only("take 111").size(), 1u);
  EXPECT_EQ(Only("attach 160").size(), 15u);
}

// A world whose players' nodes differ: player 1's nodes lie 300 further along z.
class CLinkWorld final : public CWorldDouble {
 public:
  using CWorldDouble::CWorldDouble;
  bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pv) override {
    if (!CWorldDouble::GetNodePosition(pActor, dwNode, pv)) return false;
    if (pActor == m_apPlayer[1]) pv->z += m_fApart;
    return true;
  }
  float m_fApart = 300.0f;
};

TEST_F(ActionEffectPlayersTest, TheLinkBeamsRunFromTheFirstPlayersNodeToTheSecondsAndHoldWhenTheyMeet) {
  CLinkWorld world(&m_Log);
  world.m_apPlayer[0] = &Player(0);
  world.m_apPlayer[1] = &Player(1);
  Effect::CActionEffectManager manager(&world, m_aKinds);
  manager.Reset();
  Player(1).m_bActive = 1;
  Player(0).m_dwActFlags |= 1u << 29;
  Player(1).m_dwActFlags |= 1u << 29;
  m_Log.clear();
  manager.Update();
  EXPECT_EQ(Only("beam"), (Log{"beam 0 400 100 0 to 400 100 300", "beam 1 390 100 0 to 390 100 300"}));
  world.m_fApart = 0.0f;
  Player(0).m_vPos[0] = 1.0f;
  m_Log.clear();
  manager.Update();
  EXPECT_EQ(Only("beam"), (Log{"beam 0 400 100 0 to 400 100 300", "beam 1 390 100 0 to 390 100 300"}));
}

TEST_F(ActionEffectPlayersTest, OfficerNodeEffectsDrawThreeEntriesInOneStageEnvironment) {
  CActData& officer = m_aActor[4];
  m_World.m_apOfficer[0] = &officer;
  for (uint32_t i = 1; i < 150; ++i) m_World.m_apOfficer[i] = &officer;
  m_World.m_dwNodeCount = 100;
  m_World.m_NodeMatrix.m[8] = 0.0f, m_World.m_NodeMatrix.m[9] = 0.6f, m_World.m_NodeMatrix.m[10] = 0.8f;
  Frame();
  EXPECT_TRUE(Only("officer").empty()) << "other environments draw nothing";
  m_World.m_dwEnvironment = 1;
  SetRandomSeed(11);
  const uint32_t a = RandomInt(150), b = RandomInt(150), c = RandomInt(150);
  SetRandomSeed(11);
  Frame();
  EXPECT_EQ(Only("officer"), (Log{Line("officer %u?", a), Line("officer %u?", b), Line("officer %u?", c)}));
  // Node 88 at (880, 100, 0); 10 along its local z.
  EXPECT_EQ(Only("effect 116"), (Log{"effect 116 at 880 106 8", "effect 116 at 880 106 8", "effect 116 at 880 106 8"}));
  // Far from every camera, without the node, or not a human: nothing.
  m_World.m_fViewDistance = 1501.0f;
  Frame();
  m_World.m_fViewDistance = 100.0f;
  m_World.m_dwNodeCount = 88;
  Frame();
  m_World.m_dwNodeCount = 100;
  officer.m_nActKind = kActKindWolf;
  Frame();
  EXPECT_TRUE(Only("effect 116").empty());
}

}  // namespace
}  // namespace action_effect_test
