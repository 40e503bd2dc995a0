/*
 * Checks how life and soldiers wear away in claimed or scripted map nodes, how officers' life is
 * copied to their units, and how an officer's action raises gauges and claims a base. Each test
 * writes sides, officers, troops and claims straight into the shared m_pState, drives the rule,
 * and reads back the state and the logs of the stage and AI doubles. RunFrames sets the frame
 * number before each call, because the losses are paced by it. The side bytes of a node carry the
 * level between passes, so results depend on the frames already run. The claim tests build on the
 * same fixture and add a claiming officer with troops around base 2.
 */
#include "battle/rules/area_attrition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

// Node 10 covers cell (3, 4), node 11 cell (5, 4); base 2 stands on node 10. Sides 0
// and 1 fight each other; side 2 fights nobody and nobody fights it.
class AttritionTest : public BattlePlayersTest {
 protected:
  static constexpr uint32_t kNode = 10;
  static constexpr uint32_t kOtherNode = 11;
  static constexpr uint32_t kBase = 2;
  static constexpr uint32_t kNamedType = 100;
  static constexpr uint32_t kPlainType = 400;

  void SetUp() override {
    BattlePlayersTest::SetUp();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      InitBattleSide(&m_pState->m_Side[s], s);
      // An army number equal to the side index keeps the side in the battle. A later test writes
      // 17 here to take side 1 out.
      m_pState->m_Side[s].m_dwArmy = s;
    }
    // Bit s of a mask means that side s is fought, so 0b010 on side 0 names side 1 and 0b001 on
    // side 1 names side 0.
    m_pState->m_Side[0].m_dwHostileMask = 0b010;
    m_pState->m_Side[1].m_dwHostileMask = 0b001;
    m_pState->m_Side[2].m_dwHostileMask = 0b000;
    SetCell(3, 4, 128, kNode, 0);
    SetCell(5, 4, 128, kOtherNode, 0);
    m_pState->m_AreaNode[kNode].m_nStatus = 0;
    // Node and base point at each other: the node holds the base's index and the base holds its
    // place node. Tests that want a node without a base write 20 here.
    m_pState->m_AreaNode[kNode].m_byBaseIndex = kBase;
    m_pState->m_AreaNode[kOtherNode].m_nStatus = 0;
    m_pState->m_Base[kBase].m_dwPlaceNode = kNode;
    // This word of the unit type decides between a named and an ordinary officer: with 12 he keeps
    // 70 percent of his life at level 0, with 350 only 30.
    UnitType(kNamedType).m_nWord[S_UNIT_TYPE::kWordType] = 12;
    UnitType(kPlainType).m_nWord[S_UNIT_TYPE::kWordType] = 350;
  }

  // An officer leading unit dwUnit, his actor in the node's cell with the life given.
  S_OFFICER_ENTRY& Officer(uint32_t dwEntry, uint32_t dwSide, uint32_t dwUnit, uint32_t dwUnitType, float fLife,
                           float fLifeMax = 1000.0f, uint32_t dwCellX = 3) {
    // Flags, skill bits and state are not reset here, so a second call for the same entry keeps
    // them. Tests set them through the returned reference.
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[dwEntry];
    entry.m_dwSide = dwSide;
    entry.m_dwUnit = dwUnit;
    // Member 0 makes him the leader of his unit, which the copy of life to the unit requires.
    entry.m_dwMember = 0;
    entry.m_dwUnitType = dwUnitType;
    CBattleActorDouble::S_ACTOR& actor = m_Actors.m_Actors[dwEntry];
    // Cells are 1000 units wide and the actor stands in the middle: cell 3 gives x = 3500, cell 5
    // gives 5500. The z of 4500 below is the middle of row 4, so dwCellX alone chooses between
    // nodes 10 and 11.
    actor.m_vPos[0] = static_cast<float>(dwCellX) * 1000.0f + 500.0f;
    actor.m_vPos[2] = 4500.0f;
    actor.m_fLife = fLife;
    actor.m_fLifeMax = fLifeMax;
    return entry;
  }
  float Life(uint32_t dwActor) { return m_Actors.m_Actors[dwActor].m_fLife; }
  // A troop of the side led by the unit, standing in the node.
  S_TROOP& Troop(uint32_t dwTroop, uint32_t dwSide, uint32_t dwLeader, uint32_t dwNode = kNode) {
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    troop.m_dwSide = dwSide;
    // The leader goes in as first member, the side's list gets the troop, and the unit gets both
    // troop and node. Calling this twice for one troop would enter it twice in both lists.
    troop.m_Members.Append(static_cast<uint16_t>(dwLeader));
    m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
    m_pState->m_Unit[dwLeader].m_dwTroop = dwTroop;
    m_pState->m_Unit[dwLeader].m_dwAreaNode = dwNode;
    return troop;
  }
  // Base 2 claimed by the side at the level.
  void Claim(uint32_t dwSide, uint32_t dwLevel) {
    // Written directly, so none of the side effects of ClaimBase happen. Side 3 stands for no
    // claimer.
    m_pState->m_Base[kBase].m_dwSide2 = dwSide;
    m_pState->m_Base[kBase].m_dwWord = dwLevel;
  }
  // The attrition of frames [from, to).
  void RunFrames(uint32_t dwFrom, uint32_t dwTo) {
    for (uint32_t f = dwFrom; f < dwTo; ++f) {
      // The frame must be set before the call, as the rule reads it to find out what is due. A run
      // of 60 frames brings one loss per second for officers and soldiers.
      GetGameModeState().m_dwFrame = f;
      ApplyAreaAttrition();
    }
  }

  CBattleActorDouble m_Actors;
  CBattleAiDouble m_Ai;
  CBattleStageDouble m_Stage;
};

TEST_F(AttritionTest, ANamedOfficerLosesTheLevelsLossEachSecondDownToItsFloor) {
  struct S_CASE {
    uint32_t m_dwLevel;
    float m_fAfterOneSecond;
    float m_fFloor;
  };
  // With a maximum of 1000 the levels take 20, 30 and 40 a second and stop at 70, 60 and 50
  // percent. Level 0 goes 750, 730, 710, then 700 and not 690, so the last step is cut at the
  // floor.
  for (const S_CASE& c : {S_CASE{0, 730.0f, 700.0f}, S_CASE{1, 720.0f, 600.0f}, S_CASE{2, 710.0f, 500.0f}}) {
    Officer(7, 1, 20, kNamedType, 750.0f);
    Claim(0, c.m_dwLevel);
    RunFrames(0, 60);
    EXPECT_EQ(Life(7), c.m_fAfterOneSecond) << "level " << c.m_dwLevel;
    // The actor's second life value has to follow the first, so the rule must keep both in step.
    EXPECT_EQ(m_Actors.m_Actors[7].m_fLifeSecond, c.m_fAfterOneSecond);
    RunFrames(60, 60 * 20);
    EXPECT_EQ(Life(7), c.m_fFloor) << "level " << c.m_dwLevel;
    // The side byte holds the level that wears on that side in this node, or kAttritionNone.
    EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[1], c.m_dwLevel);
    EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[0], kAttritionNone) << "the claimer's own side";
    EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[2], kAttritionNone) << "the claimer does not fight side 2";
  }
}

TEST_F(AttritionTest, OtherOfficersKeepLessAndPlayersOwnOfficersAreLeftToThePlayerRule) {
  Claim(0, 0);
  // Ten seconds at 20 each would bring 400 down to 200, so the 300 expected below is the floor and
  // not just the sum of the losses.
  Officer(7, 1, 20, kPlainType, 400.0f);
  Officer(8, 1, 21, kNamedType, 900.0f).m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;
  Officer(9, 2, 22, kNamedType, 900.0f);
  Officer(10, 1, 23, kNamedType, 900.0f, 1000.0f, 5);  // in node 11
  Officer(11, 1, 24, kNamedType, 900.0f).m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  RunFrames(0, 60 * 10);
  EXPECT_EQ(Life(7), 300.0f) << "30 percent for an unnamed officer at level 0";
  EXPECT_EQ(Life(8), 900.0f);
  EXPECT_EQ(Life(9), 900.0f);
  EXPECT_EQ(Life(10), 900.0f);
  EXPECT_EQ(Life(11), 900.0f);
}

TEST_F(AttritionTest, TheScriptsSideAreasGiveLevelOne) {
  S_SIDE_EXTRA& extra = m_pState->m_SideExtra[0];
  uint8_t abyNodes[4];
  extra.m_Nodes.Attach(abyNodes, 4);
  extra.m_Nodes.Append(kNode);
  extra.m_bHasAreas = 1;
  // Bit 2 names side 2 as the one that suffers. Sides 0 and 2 do not fight each other and no base
  // is claimed, so the loss comes from these flags alone and not from the hostile masks.
  extra.m_byAreaFlags = 0b100;
  Officer(7, 2, 20, kNamedType, 750.0f);
  RunFrames(0, 60);
  EXPECT_EQ(Life(7), 720.0f);
  EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[0], kAttritionNone);
  EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[2], 1u);
  // Dropping the areas must clear the byte on the next pass. A byte left over would go on wearing
  // the officer, since it stays in the node between passes.
  extra.m_bHasAreas = 0;
  RunFrames(60, 120);
  EXPECT_EQ(Life(7), 720.0f) << "the side bytes are made again each second";
  EXPECT_EQ(m_pState->m_AreaNode[kNode].m_bySideByte[2], kAttritionNone);
  // The list points into abyNodes, which lives on this function's stack, so it is detached before
  // the array goes away.
  extra.m_Nodes.Attach(nullptr, 0);
}

TEST_F(AttritionTest, NothingWearsWhileAModeBitHoldsTheBattleOrTheNodeOrSideIsOut) {
  Claim(0, 2);
  Officer(7, 1, 20, kNamedType, 750.0f);
  Officer(0, 1, 21, 465, 1000.0f).m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;
  SetUpPlayer(0, 1, 0);
  // A player is worn each frame by the byte already in the node. With the level preset, a hold
  // that stopped only the making of the bytes would still show up as lost life.
  m_pState->m_AreaNode[kNode].m_bySideByte[1] = 2;  // as a pass before the hold left it
  for (uint32_t dwBit : {2u, 3u, 9u, 10u, 11u, 20u, 21u, 22u}) {
    GetGameModeState().SetFlagBits(1u << dwBit);
    RunFrames(0, 60);
    // Each bit is cleared again before the next one, so each is shown to hold the battle by
    // itself.
    GetGameModeState().ClearFlagBits(1u << dwBit);
    EXPECT_EQ(Life(7), 750.0f) << "bit " << dwBit;
    EXPECT_EQ(Life(0), 1000.0f) << "the player, bit " << dwBit;
  }
  GetPlayerInfo().m_dwPlayerCount = 0;
  m_pState->m_AreaNode[kNode].m_nStatus = S_AREA_NODE::kStatusUnused;
  RunFrames(0, 60);
  EXPECT_EQ(Life(7), 750.0f) << "an unused node";
  m_pState->m_AreaNode[kNode].m_nStatus = 0;
  // The claim and the masks stay as they were, so only the army number can spare side 1 here.
  m_pState->m_Side[1].m_dwArmy = 17;
  RunFrames(0, 60);
  EXPECT_EQ(Life(7), 750.0f) << "a side out of the battle";
  m_pState->m_Side[1].m_dwArmy = 1;
  m_pState->m_Side[1].m_byFlags = S_BATTLE_SIDE::kFlagAllTroopsOut;
  RunFrames(0, 60);
  EXPECT_EQ(Life(7), 750.0f);
  m_pState->m_Side[1].m_byFlags = 0;
  Claim(3, 2);
  RunFrames(0, 60);
  EXPECT_EQ(Life(7), 750.0f) << "an unclaimed base";
}

TEST_F(AttritionTest, SoldiersPoolsFallOnePercentASecondToTheirFloor) {
  Claim(0, 1);
  Troop(4, 1, 30);
  // Unit 31 is only added to the member list and gets no node of its own here, so its loss is
  // reached through the troop.
  m_pState->m_Troop[4].m_Members.Append(31);
  for (uint32_t u : {30u, 31u}) {
    m_pState->m_Unit[u].m_dwWord13 = 1000;
    m_pState->m_Unit[u].m_dwWord14 = 1000;
  }
  // One second takes 10, which is 1 percent of 1000. From 205 that would give 195, below the 200
  // that level 1 keeps, so the pool must stop at 200 exactly.
  m_pState->m_Unit[31].m_dwWord13 = 205;
  Troop(5, 1, 32).m_wFlags2 = 1u << 11;
  m_pState->m_Unit[32].m_dwWord13 = 1000;
  m_pState->m_Unit[32].m_dwWord14 = 1000;
  Troop(6, 1, 33, kOtherNode);
  m_pState->m_Unit[33].m_dwWord13 = 1000;
  m_pState->m_Unit[33].m_dwWord14 = 1000;

  RunFrames(0, 60 * 3);
  EXPECT_EQ(m_pState->m_Unit[30].m_dwWord13, 970u);
  EXPECT_EQ(m_pState->m_Unit[31].m_dwWord13, 200u) << "level 1 keeps 20 percent";
  EXPECT_EQ(m_pState->m_Unit[32].m_dwWord13, 1000u) << "flags 2 bit 11 spares the troop";
  EXPECT_EQ(m_pState->m_Unit[33].m_dwWord13, 1000u) << "another node";
  // From 970 the floor of 200 is 77 seconds away. The 197 seconds run here go far past it, so a
  // missing floor would be seen.
  RunFrames(60 * 3, 60 * 200);
  EXPECT_EQ(m_pState->m_Unit[30].m_dwWord13, 200u);
}

TEST_F(AttritionTest, APlayerLosesASixtiethEachFrameInFloatUntilTheFloor) {
  Claim(0, 0);
  Officer(0, 1, 20, 465, 1000.0f).m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;
  SetUpPlayer(0, 1, 0);
  // Each frame takes 20 / 60, a third of a point, so 980 needs the loss to act in all 60 frames.
  // The window therefore starts at frame kNode and not at 0. The result is compared with a
  // tolerance because the thirds add up in float.
  RunFrames(kNode, kNode + 60);
  EXPECT_NEAR(Life(0), 980.0f, 0.01f);
  RunFrames(kNode + 60, kNode + 60 * 30);
  // Unlike other officers, a player is not set to the floor. The loss just stops once he is at or
  // below 700, so his life may end up to a third of a point under it.
  EXPECT_LE(Life(0), 700.0f);
  EXPECT_GT(Life(0), 700.0f - 20.0f / 60.0f - 0.01f) << "one step at most past the floor";
  const float fStopped = Life(0);
  // Exact equality is right here: once past the floor no further subtraction may touch the value.
  RunFrames(0, 120);
  EXPECT_EQ(Life(0), fStopped);

  m_Actors.m_Actors[0].m_fLife = 1000.0f;
  m_Actors.m_Exempt.insert(0);
  RunFrames(0, 120);
  EXPECT_EQ(Life(0), 1000.0f) << "the unit data exempts the actor";
}

TEST_F(AttritionTest, LeadingOfficersGiveTheirUnitTheirLifeInThousandths) {
  struct S_CASE {
    float m_fLife;
    float m_fLifeMax;
    uint32_t m_dwValue;
  };
  // Life over maximum is scaled to 1000 and rounded to nearest: 1 of 3 is 333.3 and gives 333, 2
  // of 3 is 666.7 and gives 667. Life above the maximum is capped at 1000, and a maximum of 0
  // gives 0 instead of a division.
  for (const S_CASE& c : {S_CASE{500.0f, 1000.0f, 500}, S_CASE{1.0f, 3.0f, 333}, S_CASE{2.0f, 3.0f, 667},
                          S_CASE{120.0f, 100.0f, 1000}, S_CASE{50.0f, 0.0f, 0}}) {
    Officer(7, 1, 20, kNamedType, c.m_fLife, c.m_fLifeMax);
    // A value that none of the cases expects, so a unit that was not written cannot pass, not even
    // in the case that expects 0.
    m_pState->m_Unit[20].m_dwStrength = 12345;
    SyncOfficerUnitValues();
    EXPECT_EQ(m_pState->m_Unit[20].m_dwStrength, c.m_dwValue) << c.m_fLife << " of " << c.m_fLifeMax;
  }
  // The actor still has the last case's maximum of 0, so a write would turn 7 into 0. That 7
  // survives both calls shows that neither a member other than 0 nor a defeated leader writes to
  // the unit.
  m_pState->m_Unit[20].m_dwStrength = 7;
  m_pState->m_OfficerEntry[7].m_dwMember = 2;
  SyncOfficerUnitValues();
  m_pState->m_OfficerEntry[7].m_dwMember = 0;
  m_pState->m_OfficerEntry[7].m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  SyncOfficerUnitValues();
  EXPECT_EQ(m_pState->m_Unit[20].m_dwStrength, 7u);
}

// The raised troops are those of the sides whose masks lack the officer's side: here
// his own side 0 and side 2, not side 1, which fights his.
TEST_F(AttritionTest, AnActionRaisesTheSecondGaugeOfTroopsOfSidesNotFightingHisWithinReach) {
  S_OFFICER_ENTRY& officer = Officer(30, 0, 50, kNamedType, 100.0f);
  officer.m_qwSkillBits = uint64_t{1} << kSkillRaiseHostileGauge;
  const float fX = m_Actors.m_Actors[30].m_vPos[0];
  const float fZ = m_Actors.m_Actors[30].m_vPos[2];
  // The return type is spelled out because a plain lambda would return a copy, and the flags and
  // gauges set on the result below would never reach the state.
  auto place = [&](uint32_t dwTroop, uint32_t dwSide, float fDx, float fDz) -> S_TROOP& {
    S_TROOP& troop = Troop(dwTroop, dwSide, 60 + dwTroop);
    troop.m_vPos[0] = fX + fDx;
    troop.m_vPos[2] = fZ + fDz;
    return troop;
  };
  // Exactly 2,000 away is still within reach, while the next troop, half a unit farther, is not.
  place(2, 2, 2000.0f, 0.0f);
  place(3, 2, 0.0f, 2000.5f);
  place(4, 2, 10.0f, 0.0f).m_wFlags = S_TROOP::kFlagHalted;
  place(5, 1, 10.0f, 0.0f);
  place(8, 0, -10.0f, 0.0f);
  place(6, 2, 0.0f, -1200.0f).m_Gauge[1] = {0, 5};
  // The straight distance is about 1,697, so this troop is in reach. Its 50 stays because the new
  // value is only 10.
  place(7, 2, 1200.0f, 1200.0f).m_Gauge[1] = {50, 9999};

  // The second argument is divided by 60 and rounded up: 600 gives 10, and 601 further down gives
  // 11.
  ApplyOfficerActionEffects(30, 600);
  EXPECT_EQ(m_pState->m_Troop[2].m_Gauge[1].m_dwValue, 10u);
  EXPECT_EQ(m_pState->m_Troop[3].m_Gauge[1].m_dwValue, 0u) << "2,000.5 away";
  EXPECT_EQ(m_pState->m_Troop[4].m_Gauge[1].m_dwValue, 0u) << "halted";
  EXPECT_EQ(m_pState->m_Troop[5].m_Gauge[1].m_dwValue, 0u) << "side 1 fights the officer's side";
  EXPECT_EQ(m_pState->m_Troop[8].m_Gauge[1].m_dwValue, 10u) << "his own side's mask lacks its own bit";
  EXPECT_EQ(m_pState->m_Troop[6].m_Gauge[1].m_dwValue, 5u) << "the limit";
  EXPECT_EQ(m_pState->m_Troop[7].m_Gauge[1].m_dwValue, 50u) << "a higher value stays";
  // The gauge is raised to the value and not by it: troop 2 goes from 10 to 11, not to 21.
  ApplyOfficerActionEffects(30, 601);
  EXPECT_EQ(m_pState->m_Troop[2].m_Gauge[1].m_dwValue, 11u);

  officer.m_qwSkillBits = 0;
  m_pState->m_Troop[2].m_Gauge[1].m_dwValue = 0;
  ApplyOfficerActionEffects(30, 6000);
  EXPECT_EQ(m_pState->m_Troop[2].m_Gauge[1].m_dwValue, 0u) << "without skill bit 56";
}

class ClaimBaseTest : public AttritionTest {
 protected:
  void SetUp() override {
    AttritionTest::SetUp();
    S_BASE& base = m_pState->m_Base[kBase];
    base.m_dwSide = 0;
    // Value 0 with limit 500. A claim fills the gauge to its limit, which the tests read as 500.
    base.m_Gauge2 = {0, 500};
    S_OFFICER_ENTRY& officer = Officer(30, 0, 50, kPlainType, 100.0f);
    officer.m_dwValue5 = kOfficerStateClaiming;
    officer.m_qwSkillBits = uint64_t{1} << kSkillClaimLevel1;
    // At the base: the claimer's troop 9 and troop 10 of his side 0, troop 11 of side 1
    // (which side 0 fights) led by a named officer, a player's troop 12 of side 1, troop
    // 13 of side 2 (which side 0 does not fight); troop 14 of side 1 elsewhere.
    Troop(9, 0, 50).m_dwUnitType = kPlainType;
    Troop(10, 0, 56).m_dwUnitType = kNamedType;
    Troop(11, 1, 51).m_dwUnitType = kNamedType;
    Troop(12, 1, 52).m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
    // Troop 12 has a named type as well, so only its player flag can keep it from being rested or
    // picked.
    m_pState->m_Troop[12].m_dwUnitType = kNamedType;
    Troop(13, 2, 53).m_dwUnitType = kNamedType;
    Troop(14, 1, 54, kOtherNode).m_dwUnitType = kNamedType;
  }
};

TEST_F(ClaimBaseTest, AClaimingOfficerTakesTheBaseRestsTheFoughtSidesTroopsThereAndPostsTheClaim) {
  ApplyOfficerActionEffects(30, 60);
  const S_BASE& base = m_pState->m_Base[kBase];
  EXPECT_EQ(base.m_dwSide2, 0u);
  EXPECT_EQ(base.m_dwWord, 1u) << "skill bit 41";
  EXPECT_EQ(base.m_Gauge2.m_dwValue, 500u);
  EXPECT_EQ(m_pState->m_Troop[11].m_Gauge[4].m_dwValue, 30u) << "of side 1, which the claimer fights";
  EXPECT_EQ(m_pState->m_Troop[9].m_Gauge[4].m_dwValue, 0u) << "the claimer's own side";
  EXPECT_EQ(m_pState->m_Troop[10].m_Gauge[4].m_dwValue, 0u) << "the claimer's own side";
  EXPECT_EQ(m_pState->m_Troop[12].m_Gauge[4].m_dwValue, 0u) << "a player's troop";
  EXPECT_EQ(m_pState->m_Troop[13].m_Gauge[4].m_dwValue, 0u) << "side 2 is not fought";
  EXPECT_EQ(m_pState->m_Troop[14].m_Gauge[4].m_dwValue, 0u) << "elsewhere";
  // The stage double records each switch as text, so this also proves that the base was switched
  // on only once.
  EXPECT_EQ(m_Stage.m_BaseSwitches, (std::vector<std::string>{"base 2 on"}));
  // The entry reads as the claimer's troop 9, base 2 and the picked troop 11. Where no troop is
  // picked, the last number is 80.
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"claim 9 2 11"}));

  // Claimed, it stays its claimer's.
  S_OFFICER_ENTRY& rival = Officer(40, 2, 70, kPlainType, 100.0f);
  rival.m_dwValue5 = kOfficerStateClaiming;
  // An enabled base is refused too. Emptying the set rules that reason out, so the rival is turned
  // away by the existing claim alone.
  m_Stage.m_EnabledBases.clear();
  ApplyOfficerActionEffects(40, 60);
  EXPECT_EQ(base.m_dwSide2, 0u);
  EXPECT_EQ(m_Ai.m_aLog.size(), 1u);
}

TEST_F(ClaimBaseTest, TheClaimLevelFollowsTheSkillsAndAForeignBasePicksNoTroop) {
  // A troop is picked only when the base belongs to the claimer's side. With side 1 as owner the
  // claim still goes through, but with 80 for the troop.
  m_pState->m_Base[kBase].m_dwSide = 1;
  // The value 3 sets the level 1 skill bit and the one above it, and the higher bit decides: level
  // 2.
  m_pState->m_OfficerEntry[30].m_qwSkillBits = uint64_t{3} << kSkillClaimLevel1;
  ClaimBase(30);
  EXPECT_EQ(m_pState->m_Base[kBase].m_dwWord, 2u);
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"claim 9 2 80"}));
}

TEST_F(ClaimBaseTest, TheLargestDrawPicksAmongTheNamedTroops) {
  Troop(15, 1, 55).m_dwUnitType = kNamedType;
  SetRandomSeed(4242);
  uint32_t dwSeed = 4242;
  // Repeats the game's generator step by step: the 32-bit product wraps and the upper 16 bits are
  // the draw. From 4242 the draws are 59391 and 65086, so troop 15 wins over troop 11.
  auto draw = [&dwSeed] {
    dwSeed = dwSeed * 1103515245u + 12345u;
    return dwSeed >> 16;
  };
  // Collected from the fought side 1 in troop order: 11, 12 (a player's), 15; a later
  // troop wins only with a larger draw.
  const uint32_t dwDraw11 = draw();
  const uint32_t dwDraw15 = draw();
  const uint32_t dwPicked = dwDraw15 > dwDraw11 ? 15u : 11u;
  ClaimBase(30);
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"claim 9 2 " + std::to_string(dwPicked)}));
  // Equal seeds mean exactly two draws were made. A draw for the player's troop 12 would shift the
  // sequence and could change the pick.
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "one draw per named troop";
}

TEST_F(ClaimBaseTest, WithoutABaseInTheNodeTheBaseOfTheOpenPostThereIsClaimed) {
  // Base 2 still names this node as its place, yet it stays unclaimed: without the node's index
  // the search goes by open posts.
  m_pState->m_AreaNode[kNode].m_byBaseIndex = 20;
  S_BASE& base = m_pState->m_Base[5];
  base.m_dwKind = 0;
  base.m_byFlag = 1;
  base.m_dwPlaceNode = kNode;
  S_BASE::S_POST& post = base.m_Post[1];
  post.m_dwState = 1;
  post.m_dwAreaNode = kNode;
  // The four words bound the square of cell (3, 4), from 3000 to 4000 in x and 4000 to 5000 in z.
  // The officer at (3500, 4500) stands inside it.
  post.m_nWord[0] = 3000;
  post.m_nWord[1] = 4000;
  post.m_nWord[2] = 4000;
  post.m_nWord[3] = 5000;
  ClaimBase(30);
  EXPECT_EQ(base.m_dwSide2, 0u);
  EXPECT_EQ(m_pState->m_Base[kBase].m_dwSide2, 3u);
  EXPECT_EQ(m_Stage.m_BaseSwitches, (std::vector<std::string>{"base 5 on"}));
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"claim 9 5 80"})) << "base 5 is not the claimer's side's";
}

TEST_F(ClaimBaseTest, NothingIsClaimedWhenTheBaseIsOnOrTheOfficerIsNotClaiming) {
  m_Stage.m_EnabledBases.insert(kBase);
  ClaimBase(30);
  m_Stage.m_EnabledBases.clear();
  // The state is tested through ApplyOfficerActionEffects, since the set of enabled bases is empty
  // again and no longer blocks the claim.
  m_pState->m_OfficerEntry[30].m_dwValue5 = 5;
  ApplyOfficerActionEffects(30, 60);
  EXPECT_EQ(m_pState->m_Base[kBase].m_dwSide2, 3u);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  m_pState->m_AreaNode[kNode].m_byBaseIndex = 20;
  ClaimBase(30);
  EXPECT_EQ(m_pState->m_Base[kBase].m_dwSide2, 3u) << "no base in the node and no post at the place";
}

}  // namespace
