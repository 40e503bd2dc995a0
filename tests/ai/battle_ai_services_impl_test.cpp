/*
 * Checks the answers that the battle's code gets from the AI through its registered service
 * objects, in three situations: with no battle world, with a world whose records are filled in,
 * and with a world that lacks its route search. A test registers the fixture's own service object,
 * then calls either the free functions that forward to it or the member objects directly. Without
 * a world the calls must give neutral answers and leave output arguments alone. With one, the
 * tests write records straight into the world and the battle state and compare what the services
 * report. The registrations are global and point at fixture members, so TearDown removes them
 * before the battle is closed.
 */
#include "ai/battle_ai_services_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/actor_ai_services_impl.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world_snapshot.h"
#include "ai/view_crowd_query_impl.h"
#include "battle/battle_setup.h"
#include "platform/os.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

using ai_test::AiBattleTest;

// The AI's providers in place of the set-up's double, for the length of a test.
class AiServicesTest : public AiBattleTest {
 protected:
  void TearDown() override {
    RegisterActorAiServices(nullptr);
    RegisterViewCrowdQuery(nullptr);
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }
  CBattleAiServices m_Services;
  CActorAiServices m_Actor;
  CViewCrowdQuery m_Crowd;
};

TEST_F(AiServicesTest, WithoutAWorldEveryCallAnswersAsWithNoAi) {
  RegisterBattleAiServices(&m_Services);
  ASSERT_EQ(GetBattleWorld(), nullptr);
  // The battle state's set-up and frames run as they do with no AI.
  CScenarioFileWriter scenario;
  // The scenario and area files are written by hand here because OpenBattle would also create a
  // battle world, and this test needs the state without one.
  SetSides(&scenario);
  scenario.m_Troops[0] = MakeTroopDefinition(0, 10, 5, 0, {3, 335});
  for (int32_t& nWord : scenario.m_anWords) nWord = -1;
  CAreaFileWriter area;
  area.m_Nodes[0] = {0, 0, 0, 0, {0, 0, 0}};
  area.Cell(0, 0) = {128, 0, 0, 0, 0};
  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
  writer.SetPlain(kAreaFileId + kStage, area.Build());
  WriteArchive(writer);
  // The order matters: the archive must be open and the state must exist before SetupBattle can
  // read the scenario and area into it.
  ASSERT_TRUE(OpenLinkDataArchive());
  ASSERT_NE(CreateBattleState(), nullptr);
  ASSERT_TRUE(SetupBattle());
  // Taken as a baseline because the check is about the three steps that follow, not about the
  // number at which set-up leaves the counter.
  const uint32_t dwFrame = GetGameModeState().m_dwFrame;
  for (int i = 0; i < 3; ++i) BattleStateFrameStep();
  EXPECT_EQ(GetGameModeState().m_dwFrame, dwFrame + 3);

  S_UNIT_AI_VIEW view;
  // The outputs are filled beforehand with values that can be recognised. Finding 1.0 and 9
  // afterwards shows that a refused call wrote nothing.
  float vPos[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  uint8_t byLevel = 9;
  EXPECT_FALSE(HasBattleWorld());
  EXPECT_FALSE(GetUnitAiRecord(0, &view));
  EXPECT_FALSE(IsNavCellBlocked(3, 4));
  EXPECT_EQ(GetTroopAiFlags(0), 0u);
  // Troops are numbered 0 to 79, so 80 stands for no troop.
  EXPECT_EQ(GetTroopAiTroop(0), 80u);
  // These calls return nothing to check; they just have to come back without a world to write
  // into.
  SetTroopAiFlags(0, 1);
  ResetUnitAi(0);
  SetActorModeByte(0, 2);
  EXPECT_FALSE(PickOfficerFromRandomStart(0, vPos));
  EXPECT_EQ(vPos[0], 1.0f);
  EXPECT_FALSE(m_Actor.GetOfficerAiLevel(0, &byLevel));
  EXPECT_EQ(byLevel, 9);
  m_Actor.SetHorseOwner(0, 1);
  m_Actor.SetOfficerLastAttacker(0, 1);
  EXPECT_EQ(m_Crowd.CountSideOfficers(0, 10, 10, 3), 0u);
}

TEST_F(AiServicesTest, WithAWorldTheBuiltCallsAnswerFromTheRecords) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  CBattleWorld& w = World();
  CBattleState& state = State();
  const uint32_t dwUnit = state.m_Troop[0].m_Members.m_pElement[1];
  state.m_Troop[0].m_wFlags = 0;
  PlaceUnit(dwUnit, 4, 2, 0.5f);
  ResetUnitAi(dwUnit);
  const S_UNIT_AI& unit = w.m_UnitAi[dwUnit];

  // Officer 3 active at level 12, on side 1 at navigation cell (20, 8); officer 4 inactive.
  w.m_OfficerAi[3].m_dwFlags = kOfficerAiActive;
  w.m_OfficerAi[3].m_nLevel = 12;
  w.m_OfficerAi[3].m_vPos[0] = 5100.0f;
  w.m_OfficerAi[3].m_vPos[2] = 2100.0f;
  state.m_OfficerEntry[3].m_dwSide = 1;
  // The hash is updated after the officer's position and side are written, because the crowd
  // counts below expect to find officer 3 there. Cell (30, 8) is ten cells away, outside the
  // radius of 2, so that count is 0.
  w.m_NavMap.GetHash().Update(3);
  w.m_OfficerAi[4].m_nLevel = 7;
  // Setting 0x30 and then clearing 0x10 must leave 0x20, which shows that the clear touches just
  // the bits it is given.
  SetTroopAiFlags(6, 0x30);
  m_Services.ClearTroopAiFlags(6, 0x10);
  m_Actor.SetOfficerLastAttacker(3, 8);
  // Officers run from 0 to 149, so 150 means no attacker and the remembered pointer must end up
  // null.
  m_Actor.SetOfficerLastAttacker(4, 150);
  m_Actor.SetHorseOwner(2, 3);
  // The plane holds one bit per cell, row after row, lowest bit first: the cell index is row 8
  // times the grid width plus 20, divided by 8 for the byte and with the remainder as the bit.
  w.m_NavMap.m_byPlane0[(8 * kNavGridSize + 20) / 8] |= 1u << ((8 * kNavGridSize + 20) % 8);

  S_UNIT_AI_VIEW view;
  // Called ahead of the table, because its rows read view and byLevel. The rows are evaluated in
  // order, so the later call for officer 150 cannot disturb the level already taken.
  const bool bUnitRecord = GetUnitAiRecord(dwUnit, &view);
  S_UNIT_AI_VIEW inactive;
  uint8_t byLevel = 0;
  uint8_t byInactiveLevel = 0;
  const bool bLevel = m_Actor.GetOfficerAiLevel(3, &byLevel);
  // Flags, counts and coordinates share one table as doubles. The values are small enough to be
  // held exactly, so comparing them with EXPECT_EQ is sound.
  struct S_CASE {
    const char* pName;
    double dValue;
    double dExpected;
  } cases[] = {
      {"world", double(HasBattleWorld()), 1},
      {"unit record", double(bUnitRecord), 1},
      {"unit record node", double(view.m_dwAreaNode), 2},
      {"unit record x", double(view.m_vPos[0]), 4500},
      {"unit record flags", double(view.m_dwFlags & kUnitAiActive), 1},
      {"inactive unit record", double(GetUnitAiRecord(299, &inactive)), 0},
      {"unit troop link", double(unit.m_pTroopAi == &w.m_TroopAi[0]), 1},
      {"unit facing", double(unit.m_fGoalFacing), 0.5},
      {"unit stand node", double(unit.m_byStandNode), 2},
      {"blocked cell", double(IsNavCellBlocked(20, 8)), 1},
      {"free cell", double(IsNavCellBlocked(21, 8)), 0},
      {"troop flags", double(GetTroopAiFlags(6)), 0x20},
      {"troop 80 flags", double(GetTroopAiFlags(80)), 0},
      {"troop troop", double(GetTroopAiTroop(6)), 6},
      {"troop 80 troop", double(GetTroopAiTroop(80)), 80},
      {"officer level", double(bLevel), 1},
      {"officer level value", double(byLevel), 12},
      {"inactive officer level", double(m_Actor.GetOfficerAiLevel(4, &byInactiveLevel)), 0},
      {"officer 150 level", double(m_Actor.GetOfficerAiLevel(150, &byLevel)), 0},
      {"last attacker", double(w.m_OfficerAi[3].m_pRemembered == &w.m_OfficerAi[8]), 1},
      {"last attacker 150", double(w.m_OfficerAi[4].m_pRemembered == nullptr), 1},
      {"horse owner", double(w.m_HorseAi[2].m_nOwner), 3},
      {"crowd side 1", double(m_Crowd.CountSideOfficers(1, 20, 8, 1)), 1},
      {"crowd side 0", double(m_Crowd.CountSideOfficers(0, 20, 8, 1)), 0},
      {"crowd far", double(m_Crowd.CountSideOfficers(1, 30, 8, 2)), 0},
  };
  for (const S_CASE& c : cases) EXPECT_EQ(c.dValue, c.dExpected) << c.pName;
}

TEST_F(AiServicesTest, TheTurretsPickFindsAHostileOfficerNearTheIncomingPosition) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  CBattleWorld& w = World();
  CBattleState& state = State();
  // Hostility is a bit mask by side number: bit 1 makes side 1 a target for side 0. It is set for
  // side 0 alone.
  state.m_Side[0].m_dwHostileMask = 1u << 1;
  // Officer 7 of side 1 in node 2 (cells 4-5 of row 0); every other record inactive.
  S_OFFICER_AI& officer = w.m_OfficerAi[7];
  officer.m_dwFlags = kOfficerAiActive;
  officer.m_nAreaId = 2;
  officer.m_vPos[0] = 4800.0f, officer.m_vPos[1] = 0.0f, officer.m_vPos[2] = 500.0f, officer.m_vPos[3] = 1.0f;
  state.m_OfficerEntry[7].m_dwSide = 1;

  // This point lies in cell 4 of row 0, so it shares node 2 with the officer. On success the pick
  // overwrites the vector with the officer's position.
  float vNear[4] = {4200.0f, 0.0f, 600.0f, 1.0f};
  ASSERT_TRUE(PickOfficerFromRandomStart(0, vNear));
  EXPECT_EQ(vNear[0], 4800.0f);
  EXPECT_EQ(vNear[2], 500.0f);
  // The same officer is no target from a point in node 5, nor for its own side.
  float vFar[4] = {10500.0f, 0.0f, 500.0f, 1.0f};
  EXPECT_FALSE(PickOfficerFromRandomStart(0, vFar));
  EXPECT_EQ(vFar[0], 10500.0f);
  // The same starting point as the successful pick, so the side is the one thing that differs.
  float vOwn[4] = {4200.0f, 0.0f, 600.0f, 1.0f};
  EXPECT_FALSE(PickOfficerFromRandomStart(1, vOwn));
}

// A call whose part is missing (no route search) answers as with no AI and says so
// once; starting a unit with no officer on the field starts no record.
TEST_F(AiServicesTest, ACallWhosePartIsMissingAnswersAsWithNoAiAndSaysSoOnce) {
  // The battle is opened but LoadBattleAi is not called, so there is a world but no route search.
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  // Debug output has to be on for the message to reach stderr. It is switched off again once the
  // text is captured.
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  const S_ROUTE_SEARCH_STATE state = GetRouteSearchState();
  // The second call must add nothing to the captured text.
  GetRouteSearchState();
  m_Services.StartOfficerAi(0);
  const std::string sSaid = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  EXPECT_EQ(state.m_byReady, 0);
  const size_t nFirst = sSaid.find("GetRouteSearchState");
  ASSERT_NE(nFirst, std::string::npos) << sSaid;
  EXPECT_EQ(sSaid.find("GetRouteSearchState", nFirst + 1), std::string::npos) << sSaid;
  for (const S_OFFICER_AI& record : World().m_OfficerAi) EXPECT_EQ(record.m_dwFlags & kOfficerAiActive, 0u);
}

TEST_F(AiServicesTest, TheProvidersRegisterTogether) {
  RegisterBattleAiProviders();
  EXPECT_EQ(GetBattleAiServices(), &GetBattleAiServicesImpl());
  EXPECT_EQ(GetActorAiServices(), &GetActorAiServicesImpl());
  EXPECT_EQ(GetViewCrowdQuery(), &GetViewCrowdQueryImpl());
  // TearDown takes back the three service registrations but not the snapshot hooks, so they are
  // removed here.
  RegisterBattleWorldSnapshotHooks(nullptr);
}

}  // namespace
