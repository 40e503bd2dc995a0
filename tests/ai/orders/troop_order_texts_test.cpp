// The order texts over their rules, with names in their colours and the cut at 124.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "ai/rules/battle_requests.h"
#include "platform/text_cp1251.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/support/doubles/battle_hud_services_double.h"

namespace {

using ai_test::AiUnitsTest;

// Officer n is called "N<n>"; officer 300 has a 200-character name.
class OrderTextNamesDouble : public CBattleHudServicesDouble {
 public:
  // Only officers get a name, except that index 300 gives the long one for any kind. strncpy
  // writes no terminator when the name fills the buffer, so the last byte is set by hand; nOutSize
  // must be at least 1.
  void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) override {
    std::string name = dwKind == kBattleNameOfficer ? "N" + std::to_string(nIndex) : "";
    if (nIndex == 300) name.assign(200, 'x');
    std::strncpy(pszOut, name.c_str(), nOutSize - 1);
    pszOut[nOutSize - 1] = '\0';
  }
};

// The built texts are compared byte for byte in code page 1251, where each Cyrillic letter takes
// one byte, so the expected UTF-8 literals are converted first.
std::string OtCp(const char* pszUtf8) { return plat::Utf8ToCp1251(pszUtf8); }
// A coloured name is escape, C, a colour digit, the name, then escape and R. The literal is split
// after \x1b because C is also a hex digit and would otherwise be read as part of the escape. The
// digit follows the troop's side, '1' for side 0 and '2' for side 1, while bases use 4 for either
// side.
std::string OtTroopName(char cDigit, const char* pszName) { return std::string("\x1b" "C") + cDigit + pszName + "\x1b" "R"; }
std::string OtBaseName(const char* pszName) { return std::string("\x1b" "C4") + pszName + "\x1b" "R"; }

constexpr uint32_t kAttack = S_TROOP::kActionAttack;
constexpr uint32_t kDefend = S_TROOP::kActionDefend;
constexpr uint32_t kStandby = S_TROOP::kActionStandby;
constexpr uint32_t kAdvance = S_TROOP::kActionAdvance;
constexpr uint32_t kRetreat = S_TROOP::kActionRetreat;
constexpr uint32_t kNone = S_TROOP::kActionNone;

class TroopOrderTextsTest : public AiUnitsTest {
 protected:
  // The base fixture goes first because the scene is written into its state. The name service is
  // registered by address, so it must be unregistered before m_Names is destroyed. A failed block
  // creation stops the test here, before m_pBlock is fetched.
  void SetUp() override {
    AiUnitsTest::SetUp();
    RegisterBattleHudServices(&m_Names);
    ASSERT_TRUE(CBattleRequestBlock::Create());
    m_pBlock = GetBattleRequestBlock();
    // Troop 0 (side 0, colour "1") with leader unit 10 at node 1; troop 1 (side 1,
    // colour "2", officer 7) with unit 20; garrison troop 62 of base 2 on side 1.
    m_pState->m_Side[0].m_dwTeam = 0;
    m_pState->m_Side[1].m_dwTeam = 1;
    SetHostile(0, 1);
    PlaceTroop(0, 0, 1, 1000.0f, 1000.0f);
    PlaceUnit(10, 0, 1, 1000.0f, 1000.0f);
    PlaceTroop(1, 1, 2, 4000.0f, 1000.0f);
    PlaceUnit(20, 1, 2, 4000.0f, 1000.0f);
    PlaceTroop(62, 1, 3, 8000.0f, 1000.0f);
    PlaceUnit(30, 62, 3, 8000.0f, 1000.0f);
    m_pState->m_Troop[0].m_vPos[0] = m_pState->m_Troop[0].m_vPos[2] = 1000.0f;
    m_pState->m_Troop[1].m_vPos[0] = 4000.0f;
    m_pState->m_Troop[1].m_vPos[2] = 1000.0f;
    m_pState->m_Unit[10].m_dwAreaNode = 1;
    m_pState->m_Troop[0].m_dwTypeWord = 5;
    m_pState->m_Troop[1].m_dwTypeWord = 7;
    m_pState->m_Troop[0].m_dwUnitType = m_pState->m_Troop[1].m_dwUnitType = 400;
    UnitType(400).m_nWord[S_UNIT_TYPE::kWordKind] = 3;
    std::strcpy(m_pState->m_Base[2].m_szName, "Fort");
    m_pState->m_Base[2].m_dwSide = 1;
    std::strcpy(m_pState->m_Base[3].m_szName, "Keep");
    m_pState->m_Base[3].m_dwSide = 0;
    // Spot 25 is only tied to node 7; who holds it is read from that node's owner, which the cases
    // switch between 3 (nobody), 1 (the enemy) and 0 (the own side). Node 9 belongs to the enemy
    // for the order that names a node and no spot.
    World().m_Census[25].m_byNode = 7;
    m_pState->m_AreaNode[7].m_byOwner = 3;
    m_pState->m_AreaNode[9].m_byOwner = 1;
  }
  // Runs in the reverse order of SetUp, so the block and the name service are gone before the base
  // fixture takes down its state.
  void TearDown() override {
    CBattleRequestBlock::Destroy();
    RegisterBattleHudServices(nullptr);
    AiUnitsTest::TearDown();
  }

  S_ORDER_TEXT_RECORDS Records() { return {World().m_TroopAi, World().m_UnitAi, World().m_Census}; }
  // Builds the line into the request block and returns a copy, so a later build or clear cannot
  // change a text already compared.
  std::string Build(uint32_t t = 0) {
    BuildTroopOrderTexts(t, m_pBlock, Records());
    return GetTroopOrderText(t);
  }
  // The action is worked out from the records without the request block, so it also works for
  // troops that have no text line.
  uint32_t Action(uint32_t t = 0) {
    UpdateTroopActionState(t, Records());
    return m_pState->m_Troop[t].m_dwActionState;
  }

  OrderTextNamesDouble m_Names;
  CBattleRequestBlock* m_pBlock = nullptr;
};

// Each case changes the common scene, then checks the text and the action separately, as the two
// can differ. In contact under order 6 the text still speaks of holding the position while the
// action is attack; under order 8 the action stays retreat.
TEST_F(TroopOrderTextsTest, EachRuleGivesItsTextAndAction) {
  S_TROOP_AI& ai = World().m_TroopAi[0];
  S_UNIT_AI& leader = World().m_UnitAi[10];
  // An engagement needs both the flag and the pointer. One case sets the pointer alone and expects
  // the tactical order's text instead.
  const auto engage = [&](uint32_t dwUnit) {
    leader.m_dwFlags |= kUnitAiHasTarget;
    leader.m_pTarget = &World().m_UnitAi[dwUnit];
  };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string text;
    uint32_t action;  // the icon the menus show beside the line
  };
  // Distances sit on both sides of their limits. Unit 20 at 7001 is 3001 from troop 1 at 4000, so
  // the engagement no longer counts and order 2 gives the text. Campaign 4 with its point at 1500
  // is 500 from troop 0 at 1000 and reads as defending; 1501 reads as advancing. Type word 394
  // expects an empty name although the double would answer "N394", so the name must not be asked
  // for.
  const Case cases[] = {
      {"category 19 before everything", [&] { UnitType(400).m_nWord[S_UNIT_TYPE::kWordKind] = 19, engage(20); },
       OtCp("Движение к цели"), kAdvance},
      {"engaged within 3000", [&] { engage(20); }, OtCp("Уничтожение войск  ") + OtTroopName('2', "N7"), kAttack},
      {"engaged target 3001 from its troop",
       [&] { engage(20), m_pState->m_Unit[20].m_vPos[0] = 7001.0f, ai.m_dwTacticalOrder = 2; }, OtCp("Бдительный"),
       kDefend},
      {"engaged target away from its troop",
       [&] { engage(20), World().m_UnitAi[20].m_dwFlags |= kUnitAiFarFromTroop, ai.m_dwTacticalOrder = 9; },
       OtCp("Отступление"), kRetreat},
      {"engaged without the engaged bit", [&] { leader.m_pTarget = &World().m_UnitAi[20], ai.m_dwTacticalOrder = 8; },
       OtCp("Временный вывод войск"), kRetreat},
      {"engaging a garrison that holds its base", [&] { engage(30); }, OtCp("Захват в плен ") + OtBaseName("Fort"),
       kAttack},
      {"engaging a garrison of a lost base", [&] { engage(30), m_pState->m_Base[2].m_dwSide = 0; }, "", kStandby},
      {"campaign 1", [&] { ai.m_dwCampaignOrder = 1; }, OtCp("Подготовка к наступлению"), kAdvance},
      {"campaign 3", [&] { ai.m_dwCampaignOrder = 3; }, OtCp("Подготовка к защите"), kDefend},
      {"campaign 4 held at its node",
       [&] { ai.m_dwCampaignOrder = 4, ai.m_byCampaignNode = 1, ai.m_vCampaignPoint[0] = 1500.0f,
             ai.m_vCampaignPoint[2] = 1000.0f; },
       OtCp("Подготовка к защите"), kDefend},
      {"campaign 4 at its node 501 away",
       [&] { ai.m_dwCampaignOrder = 4, ai.m_byCampaignNode = 1, ai.m_vCampaignPoint[0] = 1501.0f,
             ai.m_vCampaignPoint[2] = 1000.0f; },
       OtCp("Подготовка к наступлению"), kAdvance},
      {"campaign 4 without a node", [&] { ai.m_dwCampaignOrder = 4; }, OtCp("Подготовка к защите"), kDefend},
      {"campaign 5", [&] { ai.m_dwCampaignOrder = 5; }, "", kStandby},
      {"tactical 1 advancing", [&] { ai.m_dwTacticalOrder = 1, ai.m_dwMoveState = 3; },
       OtCp("Подготовка к наступлению"), kAdvance},
      {"tactical 1 toward a hostile base", [&] { ai.m_dwTacticalOrder = 1, ai.m_byTacticalSpot = 2; },
       OtCp("Захват в плен ") + OtBaseName("Fort"), kAttack},
      {"tactical 4 toward an own base", [&] { ai.m_dwTacticalOrder = 4, ai.m_byTacticalSpot = 3; },
       OtCp("Защита ") + OtBaseName("Keep"), kDefend},
      {"tactical 3", [&] { ai.m_dwTacticalOrder = 3, ai.m_dwTacticalTroop = 1; },
       OtCp("Уничтожение войск  ") + OtTroopName('2', "N7"), kAttack},
      {"tactical 3 without a troop", [&] { ai.m_dwTacticalOrder = 3; }, "", kStandby},
      {"tactical 7", [&] { ai.m_dwTacticalOrder = 7, ai.m_dwTacticalTroop = 0; },
       OtCp("Охрана войск ") + OtTroopName('1', "N5"), kDefend},
      {"tactical 7 of a leader past the name table",
       [&] { ai.m_dwTacticalOrder = 7, ai.m_dwTacticalTroop = 0, m_pState->m_Troop[0].m_dwTypeWord = 394; },
       OtCp("Охрана войск ") + OtTroopName('1', ""), kDefend},
      {"tactical 10", [&] { ai.m_dwTacticalOrder = 10; }, "", kDefend},
      {"census spot at the leader's node", [&] { ai.m_dwTacticalOrder = 5, ai.m_byTacticalSpot = 25,
                                                 m_pState->m_Unit[10].m_dwAreaNode = 7; },
       OtCp("Обеспечение безопасности текущей позиции"), kDefend},
      {"census spot held by nobody", [&] { ai.m_dwTacticalOrder = 5, ai.m_byTacticalSpot = 25; },
       OtCp("Движение к цели"), kAdvance},
      {"census spot held by the enemy",
       [&] { ai.m_dwTacticalOrder = 5, ai.m_byTacticalSpot = 25, m_pState->m_AreaNode[7].m_byOwner = 1; },
       OtCp("Движение вперед, чтобы поддержать войска на линии фронта"), kAdvance},
      {"census spot held by its own side",
       [&] { ai.m_dwTacticalOrder = 5, ai.m_byTacticalSpot = 25, m_pState->m_AreaNode[7].m_byOwner = 0; },
       OtCp("Движение к цели"), kAdvance},
      {"no spot, no node", [&] { ai.m_dwTacticalOrder = 6; }, OtCp("Обеспечение безопасности текущей позиции"),
       kDefend},
      {"no spot, node in reach",
       [&] { ai.m_dwTacticalOrder = 6, ai.m_byTacticalNode = 1, ai.m_vTacticalPoint[0] = 1000.0f,
             ai.m_vTacticalPoint[2] = 1400.0f; },
       OtCp("Обеспечение безопасности текущей позиции"), kDefend},
      {"no spot, enemy node", [&] { ai.m_dwTacticalOrder = 6, ai.m_byTacticalNode = 9; },
       OtCp("Движение вперед, чтобы поддержать войска на линии фронта"), kAdvance},
      {"tactical 11 holding its base", [&] { ai.m_dwTacticalOrder = 11, ai.m_dwMoveState = 10; }, "", kDefend},
      {"tactical 11 on its way", [&] { ai.m_dwTacticalOrder = 11, ai.m_dwMoveState = 4; }, "", kAdvance},
      {"tactical 12", [&] { ai.m_dwTacticalOrder = 12; }, "", kAdvance},
      // Units fighting a hostile troop: attacking, whatever the order, unless it falls back.
      {"in contact while holding",
       [&] { ai.m_dwTacticalOrder = 6, ai.m_dwFlags |= kTroopAiInContact, ai.m_pContact = &World().m_TroopAi[1]; },
       OtCp("Обеспечение безопасности текущей позиции"), kAttack},
      {"in contact while withdrawing",
       [&] { ai.m_dwTacticalOrder = 8, ai.m_dwFlags |= kTroopAiInContact, ai.m_pContact = &World().m_TroopAi[1]; },
       OtCp("Временный вывод войск"), kRetreat},
  };
  // Copies by value, taken after the scene is complete and before any case has run, so they bring
  // back every field of these three records.
  const S_TROOP_AI aiStart = ai;
  const S_UNIT_AI leaderStart = leader;
  const S_UNIT_AI targetStart = World().m_UnitAi[20];
  for (const Case& c : cases) {
    c.setUp();
    EXPECT_EQ(Build(), c.text) << c.name;
    EXPECT_EQ(Action(), c.action) << c.name;
    // Restores everything the cases touch, since they all share one scene. A new case that changes
    // other state needs its own reset here, or it will leak into the cases after it. The checks
    // are EXPECT, so this also runs after a mismatch.
    ai = aiStart;
    leader = leaderStart;
    World().m_UnitAi[20] = targetStart;
    UnitType(400).m_nWord[S_UNIT_TYPE::kWordKind] = 3;
    m_pState->m_Unit[20].m_vPos[0] = 4000.0f;
    m_pState->m_Unit[10].m_dwAreaNode = 1;
    m_pState->m_Troop[0].m_dwTypeWord = 5;
    m_pState->m_AreaNode[7].m_byOwner = 3;
    m_pState->m_Base[2].m_dwSide = 1;
  }
}

// The same order is shown to give a text and an action before each change, so the empty results
// come from the player or the cleared flag and not from the order. Such troops get kNone, which
// differs from the kStandby of an active troop that no rule gives a task.
TEST_F(TroopOrderTextsTest, PlayersAndInactiveTroopsReadEmptyAndLongNamesAreCut) {
  S_TROOP_AI& ai = World().m_TroopAi[0];
  ai.m_dwTacticalOrder = 2;
  ASSERT_EQ(Build(), OtCp("Бдительный"));
  ASSERT_EQ(Action(), kDefend);
  SetUpPlayer(1, 0, 0).m_nTroop = 0;
  EXPECT_EQ(Build(), "") << "a player's troop";
  EXPECT_EQ(Action(), kNone) << "a player's troop";
  ResetPlayers();
  ASSERT_EQ(Build(), OtCp("Бдительный"));
  ASSERT_EQ(Action(), kDefend);
  ai.m_dwFlags = 0;
  EXPECT_EQ(Build(), "") << "an inactive record";
  EXPECT_EQ(Action(), kNone) << "an inactive record";

  ai.m_dwFlags = kTroopAiActive;
  ai.m_dwTacticalOrder = 3;
  ai.m_dwTacticalTroop = 1;
  m_pState->m_Troop[1].m_dwTypeWord = 300;  // the 200-character name
  // The prefix takes 19 bytes and the colour code 3, so 102 of the 200 letters fit into 124. The
  // cut also drops the closing escape and R, because it is made on the finished line and not on
  // the name.
  const std::string text = Build();
  EXPECT_EQ(text.size(), 124u);
  EXPECT_EQ(text, (OtCp("Уничтожение войск  ") + "\x1b" "C2" + std::string(200, 'x')).substr(0, 124));
  EXPECT_EQ(m_pBlock->m_szOrderText[0][124], '\0');

  // Troops from 36 on and a missing block change nothing.
  BuildTroopOrderTexts(36, m_pBlock, Records());
  BuildTroopOrderTexts(0, nullptr, Records());
  EXPECT_EQ(GetTroopOrderText(36), std::string());
  // Troop 0 still has the long line built above, so the clearing has real text to remove.
  ClearTroopOrderTexts(m_pBlock);
  for (uint32_t t = 0; t < 36; ++t) EXPECT_STREQ(GetTroopOrderText(t), "");
}

// Every troop has an action, also those past the order-text lines: garrison troop 62
// guarding its base.
TEST_F(TroopOrderTextsTest, TroopsWithoutATextLineHaveTheirActionToo) {
  World().m_TroopAi[62].m_dwTacticalOrder = 10;
  EXPECT_EQ(Action(62), kDefend);
  World().m_TroopAi[62].m_dwTacticalOrder = 8;
  EXPECT_EQ(Action(62), kRetreat);
  UpdateTroopActionState(kTroopCount, Records());  // no such troop: nothing happens
  // Reads the field directly, because Action(62) would compute the state again and hide a change
  // made by the call with the number past the end.
  EXPECT_EQ(m_pState->m_Troop[62].m_dwActionState, kRetreat);
}

}  // namespace
