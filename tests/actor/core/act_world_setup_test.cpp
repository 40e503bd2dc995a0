// The horse slots of a battle that the battle set-up built from writer-made scenario
// and area files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/application.h"
#include "app/game_flow.h"
#include "app/core/game_random.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/battle_files.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/battle/scenario_writer.h"

namespace {

// Named officers of the battle, a soldier type, and a type beyond the named range.
constexpr int32_t kNamedA = 100;
constexpr int32_t kNamedB = 200;
constexpr int32_t kNamedC = 31;
constexpr int32_t kSoldier = 350;

class ActWorldSetupTest : public BattleSetupFilesTest {
 protected:
  void SetUp() override {
    BattleSetupFilesTest::SetUp();
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
  }
  void TearDown() override {
    SetActBattleState(nullptr);
    SetBattleActionMgr(nullptr);
    BattleSetupFilesTest::TearDown();
  }

  // Sides 0 and 1, troops led by the players' horses' numbers, named officers and
  // soldiers, and the smallest area that the set-up accepts.
  // bManyNamed: eleven more troops of ten named officers each (types 10-119), more
  // named horses than the pool has slots.
  void SetUpBattle(bool bManyNamed = false) {
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = MakeTroopDefinition(0, 100, 100, 0, {3, kSoldier});
    scenario.m_Troops[1] = MakeTroopDefinition(0, 110, 100, 0, {466, kSoldier});
    scenario.m_Troops[2] = MakeTroopDefinition(1, 200, 100, 0, {kNamedA, kSoldier, kSoldier});
    scenario.m_Troops[3] = MakeTroopDefinition(0, 210, 100, 0, {kNamedB, kSoldier});
    scenario.m_Troops[4] = MakeTroopDefinition(1, 220, 100, 0, {kNamedC});
    for (int32_t t = 0; bManyNamed && t < 11; ++t) {
      const int32_t b = 10 + 10 * t;
      scenario.m_Troops[5 + t] = MakeTroopDefinition(
          t % 2, 300 + 10 * t, 100, 0, {b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9});
    }
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    CAreaFileWriter area;
    for (uint8_t n = 0; n < 6; ++n) area.m_Nodes[n] = {0, n, n, static_cast<uint8_t>(n % 2), {0, 0, 0}};
    for (uint32_t z = 0; z < 10; ++z) {
      for (uint32_t x = 0; x < 10; ++x) area.Cell(x, z) = {128, static_cast<uint8_t>((x + z) % 5), 0, 0, 0};
    }
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
};

TEST_F(ActWorldSetupTest, HorseSlotsTakeThePlayersAndThenTheNamedOfficers) {
  SetUpBattle();
  SetActBattleState(GetBattleState());
  m_pWorld->ResetAll();

  // What the world must find: the battle's unit types in list order, only the named
  // officers' (0-331), each once.
  std::array<uint32_t, 467> adwTypes{};
  const uint32_t dwTypes = CollectHorseNumbers(adwTypes);
  ASSERT_GT(dwTypes, 0u);
  std::vector<int16_t> expected;
  for (uint32_t i = 0; i < dwTypes; ++i) {
    if (adwTypes[i] <= 331) expected.push_back(static_cast<int16_t>(adwTypes[i]));
  }
  // The list holds the players' numbers and soldiers too; none of them gets a slot.
  ASSERT_NE(std::find(adwTypes.begin(), adwTypes.begin() + dwTypes, 466u), adwTypes.begin() + dwTypes);
  ASSERT_NE(std::find(adwTypes.begin(), adwTypes.begin() + dwTypes, uint32_t{kSoldier}), adwTypes.begin() + dwTypes);
  for (int32_t nNamed : {kNamedA, kNamedB, kNamedC}) {
    ASSERT_NE(std::find(expected.begin(), expected.end(), nNamed), expected.end()) << nNamed;
  }

  const CActHorse* pHorse = m_pWorld->m_aHorse;
  EXPECT_EQ(pHorse[0].m_nHorseNumber, kHorseNumberPlayer1);
  EXPECT_EQ(pHorse[1].m_nHorseNumber, kHorseNumberPlayer2);
  ASSERT_LE(expected.size() + 2, kWorldHorseCount);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pHorse[2 + i].m_nHorseNumber, expected[i]) << i;
  for (size_t i = 2 + expected.size(); i < kWorldHorseCount; ++i) {
    EXPECT_EQ(pHorse[i].m_nHorseNumber, kHorseNumberGeneric) << i;
  }
  // A named officer's horse is found in its own slot.
  int16_t nNumber = 0;
  const auto itB = std::find(expected.begin(), expected.end(), kNamedB);
  const size_t nSlotB = 2 + static_cast<size_t>(itB - expected.begin());
  EXPECT_EQ(m_pWorld->AllocHorseSlot(kNamedB, &nNumber), &m_pWorld->m_aHorse[nSlotB]);
  EXPECT_EQ(nNumber, static_cast<int16_t>(150 + nSlotB));

  // Outside a battle the same world numbers every horse as generic.
  SetActBattleState(nullptr);
  m_pWorld->ResetAll();
  EXPECT_EQ(pHorse[0].m_nHorseNumber, kHorseNumberGeneric);
  EXPECT_EQ(pHorse[2].m_nHorseNumber, kHorseNumberGeneric);
}

TEST_F(ActWorldSetupTest, MoreNamedHorsesThanSlotsFillUpToTheLastSlot) {
  SetUpBattle(true);
  std::array<uint32_t, 467> adwTypes{};
  const uint32_t dwTypes = CollectHorseNumbers(adwTypes);
  std::vector<int16_t> named;
  for (uint32_t i = 0; i < dwTypes; ++i) {
    if (adwTypes[i] <= 331) named.push_back(static_cast<int16_t>(adwTypes[i]));
  }
  ASSERT_GT(named.size(), 98u);
  SetActBattleState(GetBattleState());
  m_pWorld->ResetAll();
  EXPECT_EQ(m_pWorld->m_aHorse[0].m_nHorseNumber, kHorseNumberPlayer1);
  EXPECT_EQ(m_pWorld->m_aHorse[1].m_nHorseNumber, kHorseNumberPlayer2);
  // Slots 2-99 take the first 98 named horses; the rest have no slot.
  for (uint32_t i = 2; i < kWorldHorseCount; ++i) EXPECT_EQ(m_pWorld->m_aHorse[i].m_nHorseNumber, named[i - 2]) << i;
  int16_t nNumber = 0;
  EXPECT_EQ(m_pWorld->AllocHorseSlot(named[98], &nNumber), nullptr);
  EXPECT_EQ(nNumber, -1);
}

}  // namespace
