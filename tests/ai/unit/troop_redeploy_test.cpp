/*
 * Places troops, forms one from a unit of the other side, redeploys a finished one and moves
 * troops between sides, then checks the records this leaves. Some tests call the functions
 * directly, while one sends event action records through the script's dispatcher to reach the same
 * operations. The troops with low numbers come ready from the battle set-up, and the others are
 * built with MakeTroop and AddMember. The event manager and the AI services are registered
 * globally though the objects are local, so each has to be taken out again before it goes out of
 * scope.
 */
#include "ai/unit/troop_redeploy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/battle_ai_services_impl.h"
#include "ai/unit/member_steps.h"
#include "battle/events/event_actions.h"
#include "battle/events/event_manager.h"
#include "battle/events/event_script.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/member_steps_fixture.h"
#include "tools/battle/event_script_writer.h"

namespace ai_test {
namespace {

// The same bit in the troop's flags and in each unit's flag byte; placing a troop has to clear
// both.
constexpr uint8_t kRedeployTestUnplaced = 1u << 0;

class TroopRedeployTest : public MemberStepsTest {
 protected:
  // Troop 10 of side 0 at (2500, 500) heading 0 with three placed members, unplaced.
  S_TROOP& UnplacedTroop() {
    WriteFormation({{0, 0}, {10, 0}, {60, 0}});
    S_TROOP& troop = MakeTroop(10, 0, 2500.0f, 500.0f);
    // The members stand 10 apart, not at their formation points 1,000 and 6,000 away, so a move
    // into formation can be told from staying put.
    for (int i = 0; i < 3; ++i) AddMember(10, kJobFour, 2500.0f + 10.0f * i, 500.0f, 1);
    troop.m_wFlags |= kRedeployTestUnplaced;
    for (uint32_t i = 0; i < 3; ++i) Unit(troop.m_Members.m_pElement[i]).m_byFlags = kRedeployTestUnplaced;
    return troop;
  }
  // Runs one action record through the event script's dispatcher with the battle AI
  // registered; the set-up's double is registered again afterwards.
  void RunAction(std::vector<uint32_t> adwWords) {
    // The services live only for this call. Without the second registration the global pointer
    // would be left on a destroyed object.
    CBattleAiServices services;
    RegisterBattleAiServices(&services);
    const S_EVENT_CODE code{reinterpret_cast<const uint8_t*>(adwWords.data()),
                            static_cast<uint32_t>(adwWords.size() * 4)};
    // The dispatcher returns the bytes it used. That must be the whole record, four per word, or a
    // script would go on reading at the wrong place.
    EXPECT_EQ(ExecuteEventAction(0, code, 0), code.m_dwSize);
    RegisterBattleAiServices(&m_Ai);
  }
};

TEST_F(TroopRedeployTest, PlacingWithoutAPositionOnlyClearsTheUnplacedBits) {
  S_TROOP& troop = UnplacedTroop();
  World().m_TroopAi[10].m_dwCampaignOrder = 6;
  // With no position the heading is left alone too: 1.0 is passed, but the troop keeps its 0.
  PlaceTroopAt(10, nullptr, 1.0f);
  EXPECT_EQ(troop.m_wFlags & kRedeployTestUnplaced, 0);
  EXPECT_EQ(troop.m_vPos[0], 2500.0f);
  EXPECT_EQ(troop.m_fWord10, 0.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    const S_UNIT& unit = Unit(troop.m_Members.m_pElement[i]);
    EXPECT_EQ(unit.m_byFlags, 0);
    EXPECT_EQ(unit.m_vPos[0], 2500.0f + 10.0f * i) << "members stay where they are";
  }
  EXPECT_NE(World().m_TroopAi[10].m_dwFlags & kTroopAiActive, 0u);
  EXPECT_EQ(World().m_TroopAi[10].m_dwCampaignOrder, 6u) << "the campaign kind is kept";
  EXPECT_NE(World().m_UnitAi[troop.m_Members.m_pElement[0]].m_dwFlags & kUnitAiActive, 0u)
      << "the members' unit AI starts now that they are placed";
}

// From 4500 the formation points are 4500, 5500 and 10500. The first two lie in node 2 and are
// taken, while the third lies outside the linked nodes.
TEST_F(TroopRedeployTest, PlacingAtAPositionSetsMembersInFormationOrOnTheTroopPosition) {
  S_TROOP& troop = UnplacedTroop();
  State().m_AreaNode[2].m_Link[0] = {1, 2, 2};  // node 2 reaches node 1 openly
  const float vAt[4] = {4500.0f, 0.0f, 500.0f, 1.0f};
  PlaceTroopAt(10, &vAt, 0.0f);
  const S_UNIT& first = Unit(troop.m_Members.m_pElement[0]);
  const S_UNIT& second = Unit(troop.m_Members.m_pElement[1]);
  const S_UNIT& third = Unit(troop.m_Members.m_pElement[2]);
  EXPECT_EQ(first.m_vPos[0], 4500.0f);
  EXPECT_EQ(first.m_dwAreaNode, 2u);
  EXPECT_FLOAT_EQ(second.m_vPos[0], 5500.0f);
  EXPECT_EQ(second.m_dwAreaNode, 2u);
  EXPECT_EQ(third.m_vPos[0], 4500.0f) << "6,000 further lies in node 5, not linked: the troop position";
  EXPECT_EQ(third.m_dwAreaNode, 2u);

  // A formation point beyond the map's edge also falls back to the troop position.
  const float vEdge[4] = {95500.0f, 0.0f, 500.0f, 1.0f};
  // The map ends at 96000, so 95500 + 1,000 is already outside and both outer members drop back to
  // 95500. The troop was placed before, so this also moves one that is in play.
  PlaceTroopAt(10, &vEdge, 0.0f);
  EXPECT_EQ(third.m_vPos[0], 95500.0f);
  EXPECT_EQ(second.m_vPos[0], 95500.0f);
}

TEST_F(TroopRedeployTest, FormingATroopRaisesTheSideTowardItsStrongestEnemyAndAnnouncesIt) {
  // Worked through: 400 against 500 gives 100 / 2 + 25 = 75, cut to 50, so 450. 500 against 300
  // gives -75, raised to 25, so 525. 980 against 990 gives 30, but 1,010 is capped at 999.
  struct S_CASE {
    uint32_t m_dwOwn, m_dwEnemy, m_dwAfter;
  };
  // (enemy - own) / 2 + 25 within 25..50.
  const S_CASE aCases[] = {{400, 500, 450}, {500, 300, 525}, {980, 990, 999}};
  CEventManager manager;
  manager.Init();
  SetEventManager(&manager);
  State().m_Army.m_Troop[1].m_nWord28 = 1;  // the row's disband mode
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_dwOwn);
    // Troop 1 (side 1) takes a unit of troop 0 (side 0).
    S_TROOP& source = State().m_Troop[0];
    const uint32_t dwUnit = GetTroopLeaderUnit(source);
    S_TROOP& troop = State().m_Troop[1];
    // Bit 5 and word 20 are set anew in each case, because the same troop is formed three times.
    troop.m_wFlags &= static_cast<uint16_t>(~(1u << 5));
    troop.m_dwWord20 = 1;  // released when re-formed
    State().m_Side[1].m_dwStrength = c.m_dwOwn;
    State().m_Side[0].m_dwStrength = c.m_dwEnemy;
    // From the second case on this is a unit fresh from the ring, so its troop, type, place and
    // node have to be filled in before it can change sides.
    State().m_Unit[dwUnit].m_dwTroop = 0;
    State().m_Unit[dwUnit].m_dwUnitType = 3;
    State().m_Unit[dwUnit].m_vPos[0] = 4500.0f;
    State().m_Unit[dwUnit].m_vPos[2] = 500.0f;
    State().m_Unit[dwUnit].m_dwAreaNode = 2;
    ASSERT_TRUE(FormTroopFromUnit(1, dwUnit));
    EXPECT_EQ(State().m_Side[1].m_dwStrength, c.m_dwAfter);
    // Looked up after forming, because the leader is a new unit that carries the old one's type;
    // the unit that was passed in stays behind, emptied.
    const uint32_t dwLeader = GetTroopLeaderUnit(troop);
    EXPECT_EQ(State().m_Unit[dwLeader].m_dwUnitType, 3u) << "the leader is the unit that changed sides";
    EXPECT_EQ(State().m_Unit[dwLeader].m_dwTroop, 1u);
    EXPECT_EQ(troop.m_dwTypeWord, 3u);
    EXPECT_NE(troop.m_wFlags & (1u << 4), 0u) << "disband mode 1";
    EXPECT_NE(State().m_Unit[dwUnit].m_byFlags & 4u, 0) << "the unit itself is emptied";
    // Give troop 0 a unit again for the next case.
    source.m_Members.m_pElement[0] = static_cast<uint16_t>(State().m_SpawnPools.m_FreeUnits.Pop(kUnitCount));
  }
  // Each formed troop posted message 36 naming the two troops' leaders.
  std::vector<uint8_t> snapshot(kEventSnapshotSize);
  ASSERT_TRUE(manager.SaveToSnapshot(snapshot));
  uint32_t dwAnnounced = 0;
  // Copied byte by byte since a word may lie unaligned in the buffer. Past the end it gives 0,
  // which has no runtime bit, so the walk below just steps on until its count runs out.
  const auto wordAt = [&snapshot](size_t at) {
    uint32_t dw = 0;
    if (at + 4 <= snapshot.size()) std::memcpy(&dw, snapshot.data() + at, 4);
    return dw;
  };
  size_t at = sizeof(S_EVENT_SNAPSHOT_HEADER);
  const uint32_t dwCount = wordAt(at);
  at += 4;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // An entry without the runtime bit is a single word. One with it has a second word for the
    // size and then that many bytes, so the next entry lies 8 + size further on.
    if ((wordAt(at) & kRuntimeEventBit) == 0) {
      at += 4;
      continue;
    }
    const uint32_t dwSize = wordAt(at + 4);
    S_EVENT header;
    std::vector<S_DECODED_ACTION> actions;
    EXPECT_TRUE(DecodeRuntimeEvent(std::span<const uint8_t>(snapshot.data() + at + 8, dwSize), &header, &actions));
    for (const S_DECODED_ACTION& action : actions) {
      // The number of operands is checked first, as operands 3 and 4 are read below.
      if (action.m_dwOpcode == kActionAnnounce && action.m_Operands.size() >= 5 && action.m_Operands[0] == 36) {
        EXPECT_EQ(action.m_Operands[3], 3u) << "the formed troop's leader";
        EXPECT_EQ(action.m_Operands[4], State().m_Troop[0].m_dwTypeWord) << "the troop it left";
        ++dwAnnounced;
      }
    }
    at += 8 + dwSize;
  }
  EXPECT_EQ(dwAnnounced, 3u);
  // The manager is a local object, so it is unregistered before it is destroyed.
  manager.EndBattle();
  SetEventManager(nullptr);
}

// The check has to count the units the release would give back and still come before the release,
// or a refusal would cost the troop its members.
TEST_F(TroopRedeployTest, FormingRefusesBeforeReleasingWhenTheRingIsShort) {
  S_TROOP& troop = State().m_Troop[1];
  troop.m_dwWord20 = 1;
  const uint32_t dwMembers = troop.m_Members.m_dwCount;
  const uint32_t dwUnit = GetTroopLeaderUnit(State().m_Troop[0]);
  // Leave no free unit: the row's two members and a reserve need three, the troop's
  // release gives back two.
  while (State().m_SpawnPools.m_FreeUnits.m_dwCount > 0) State().m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
  EXPECT_FALSE(FormTroopFromUnit(1, dwUnit));
  EXPECT_EQ(troop.m_Members.m_dwCount, dwMembers) << "the troop is left as it was";
  EXPECT_EQ(troop.m_wFlags & (1u << 5), 0u);
  // One free unit and the two from the release make the three needed, so the same call now
  // succeeds.
  State().m_SpawnPools.m_FreeUnits.Push(299);
  EXPECT_TRUE(FormTroopFromUnit(1, dwUnit));
}

TEST_F(TroopRedeployTest, RedeployingReplacesANamedMemberAlreadyFightingForTheSide) {
  // Troop 0's row names troop 2's leader (type 9) as its second member.
  State().m_Army.m_Troop[0].m_Member[1].m_nUnitType = 9;
  // With their flags cleared the members of troop 2 count as placed and in action, so type 9 is
  // already fighting for the side.
  for (uint32_t i = 0; i < State().m_Troop[2].m_Members.m_dwCount; ++i) {
    Unit(State().m_Troop[2].m_Members.m_pElement[i]).m_byFlags = 0;
  }
  State().m_Troop[0].m_wFlags |= 4;  // finished
  // The stored kind matches the campaign order, both 3, and words 5 and 6 hold the point's x and
  // z. Redeploying has to bring the order and the point 1234, 567 back.
  World().m_TroopAi[0].m_dwCampaignOrder = 3;
  State().m_Troop[0].m_dwKind = 3;   // the withdrawal snapshot
  State().m_Troop[0].m_dwWord5 = 1234;
  State().m_Troop[0].m_dwWord6 = 567;
  DeployTroopAt(0, nullptr, 0.0f);
  const S_TROOP& troop = State().m_Troop[0];
  EXPECT_EQ(troop.m_wFlags & 0x7u, 0u) << "placed and in play again";
  EXPECT_NE(troop.m_wFlags & (1u << 13), 0u);
  ASSERT_GE(troop.m_Members.m_dwCount, 2u);
  // Type 9 must not appear twice, so the second member gets a generic type instead, while the
  // leader keeps its own type 3.
  const uint32_t dwSecond = Unit(troop.m_Members.m_pElement[1]).m_dwUnitType;
  EXPECT_GE(dwSecond, 345u) << "a generic officer of the form block";
  EXPECT_EQ(Unit(troop.m_Members.m_pElement[0]).m_dwUnitType, 3u);
  EXPECT_EQ(troop.m_dwLevel, 2u);
  const S_TROOP_AI& ai = World().m_TroopAi[0];
  EXPECT_EQ(ai.m_dwCampaignOrder, 3u);
  EXPECT_EQ(ai.m_vCampaignPoint[0], 1234.0f);
  EXPECT_EQ(ai.m_vCampaignPoint[2], 567.0f);
}

// Actions 200 and 210 redeploy a finished troop (at the row's place or a cell's centre)
// and place one still in play; action 250 moves a troop to another side.
TEST_F(TroopRedeployTest, EventActionsReachDeploymentPlacementAndSideChanges) {
  S_TROOP& troop = State().m_Troop[0];
  troop.m_wFlags |= kRedeployTestUnplaced;
  // The troop is unplaced but not finished, so the deploy action places it and doesn't build it
  // anew.
  RunAction({kActionDeployTroop, 0});
  EXPECT_EQ(troop.m_wFlags & kRedeployTestUnplaced, 0) << "placed where it stood";

  troop.m_wFlags |= 4;  // finished
  // The operands are the troop and the cell's x and z. Cells are 1,000 wide, so the centre of cell
  // 4 is 4 * 1,000 + 500 = 4500.
  RunAction({kActionDeployTroopAtCell, 0, 4, 0});
  EXPECT_EQ(troop.m_wFlags & 0x7u, 0u);
  EXPECT_EQ(troop.m_vPos[0], 4500.0f) << "at the cell's centre";
  EXPECT_NE(troop.m_wFlags & (1u << 13), 0u);

  // The side's appearance of 30 is not copied as it stands: the troop ends up with 17.
  State().m_Side[1].m_dwAppearance = 30;
  RunAction({kActionChangeTroopSide, 0, 1});
  EXPECT_EQ(troop.m_dwSide, 1u);
  EXPECT_TRUE(State().m_Side[1].m_TroopList.Contains(0));
  EXPECT_FALSE(State().m_Side[0].m_TroopList.Contains(0));
  EXPECT_EQ(troop.m_dwAppearance, 17u);
}

// A dynamic troop is kept in the side's spare list and not in its troop list, so that is the list
// it has to change. The officer entry linked to its unit must take the new side as well.
TEST_F(TroopRedeployTest, ChangingSidesMovesOfficersAndListsAndFindsTheBaseOfResidence) {
  S_TROOP& troop = MakeTroop(40, 0, 0.0f, 500.0f);
  troop.m_wFlags2 = 1u << 1;  // dynamic
  troop.m_dwTypeWord = 5;     // named
  State().m_Side[0].m_SpareList.Append(40);
  const uint32_t u = AddMember(40, kJobFour, 0.0f, 500.0f, 2);
  S_OFFICER_ENTRY& entry = State().m_OfficerEntry[9];
  entry.m_dwSide = 0;
  AppendUnitLink(&Unit(u), &entry);
  // The base is found through the unit's node: the unit is in node 2, node 2 belongs to base 4,
  // and base 4 is held by the side the troop joins.
  State().m_AreaNode[2].m_byBaseIndex = 4;
  State().m_Base[4].m_dwSide = 1;
  ChangeTroopSide(40, 1);
  EXPECT_EQ(entry.m_dwSide, 1u);
  EXPECT_TRUE(State().m_Side[1].m_SpareList.Contains(40));
  EXPECT_FALSE(State().m_Side[0].m_SpareList.Contains(40));
  EXPECT_EQ(troop.m_dwBase, 4u);
}

}  // namespace
}  // namespace ai_test
