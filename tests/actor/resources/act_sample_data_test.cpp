// The sample game data's actors: a battle on the sample data, loaded by the start-up and
// battle loaders on the headless device, finds every file it reads, and the sample
// battle's officers, soldiers and horses get their models, texture sets and unit data.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_load_progress.h"
#include "actor/resources/act_resource_loaders.h"
#include "actor/resources/act_scene_loading.h"
#include "actor/resources/motion_data_mgr.h"
#include "app/save/game_data.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "tests/actor/act_loading_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"

namespace actor_test {
namespace {

// The first player plays the first sample officer; there is no second player.
constexpr int32_t kSamplePlayer = tools::kSampleOfficerTypes[0];

class ActSampleDataTest : public ActLoadingTest {
 protected:
  // The sample archive open, its unit types read and scenario 0 on stage 0 set up, as
  // the game's start-up and battle set-up leave them.
  void OpenSampleBattle() {
    CGameModeState& mode = GetGameModeState();
    mode.m_nStage = tools::kSampleBattleStage;
    mode.m_nScenario = tools::kSampleBattleScenario;
    SetPlayers(kSamplePlayer, static_cast<int32_t>(S_BATTLE_PLAYERS::kNoCharacter));
    OpenSampleArchive();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadUnitTypeTable());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    m_dwHeapBaseline = HeapFreeBytes();
    m_dwEngineBaseline = EngineUsedBytes();
  }

  // A unit-type word of the table read from the sample data.
  static uint32_t Word(int32_t nType, uint32_t dwWord) {
    return static_cast<uint32_t>(GetUnitTypeData(static_cast<uint32_t>(nType))->m_nWord[dwWord]);
  }
  bool HasModel(uint32_t dwModel) const {
    return m_Set.m_UnitModels.FindResource(static_cast<int32_t>(dwModel)) != nullptr;
  }
  bool HasUnitTexture(uint32_t dwModel, uint32_t dwVariant) const {
    return UnitTexture(static_cast<int32_t>(GetUnitTextureNumber(dwModel, dwVariant))) != nullptr;
  }
  bool HasWeapon(uint32_t dwModel, uint32_t dwVariant) const {
    return m_Set.m_WeaponModels.FindResource(static_cast<int32_t>(dwModel)) != nullptr &&
           WeaponTexture(static_cast<int32_t>(GetWeaponTextureKey(dwModel, dwVariant))) != nullptr;
  }
};

TEST_F(ActSampleDataTest, EveryArchiveFileIsWrittenOnceUnderAName) {
  std::set<uint32_t> ids;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    EXPECT_TRUE(ids.insert(entry.dwId).second) << "file " << entry.dwId << " (" << entry.name << ") twice";
    EXPECT_FALSE(entry.name.empty()) << entry.dwId;
    EXPECT_FALSE(entry.bytes.empty()) << entry.name;
  }
}

TEST_F(ActSampleDataTest, ASampleBattleLoadFindsEveryFileAndGivesItsOfficersUnitDataAndModels) {
  OpenSampleBattle();
  ASSERT_EQ(GetPlayerInfo().m_Player[0].m_nCharacter, kSamplePlayer);

  // Start-up: the tables, and every resident texture set made.
  LoadCommon(m_Set);
  S_WEAPON_DATA_ENTRY weapon{};
  EXPECT_TRUE(GetWeaponDataEntry(m_Set, 173, &weapon)) << "every weapon number a battle can name";
  S_WEAPON_MODEL_DATA_ROW volume{};
  ASSERT_TRUE(GetWeaponModelDataRow(m_Set, kWeaponModelCount - 1, &volume));
  EXPECT_EQ(volume.afVolume[3], 11.0f);
  ASSERT_NE(GetBulletData(kBulletTypeCount - 1), nullptr);
  EXPECT_NE(GetBulletData(2)->dwFlags & kBulletFlagGravity, 0u) << "the catapult's rock flies on an arc";
  for (int32_t k : {162, 163, 164, 165, 168, 169, 170, 171, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184}) {
    EXPECT_NE(UnitTexture(k), nullptr) << "resident unit texture " << k;
  }
  for (int32_t k : {144, 147, 150, 153, 156, 159, 162, 165, 168, 174, 177, 183, 186, 189, 210, 211, 212, 213, 214,
                    215}) {
    EXPECT_NE(WeaponTexture(k), nullptr) << "resident weapon texture " << k;
  }
  EXPECT_EQ(m_Set.m_ItemTextures.GetCount(), 18);

  PrepareScene(m_Set, false);
  LoadBattleUnitResources(m_Set);
  LoadBattleMotions(m_Set);

  // Every model pair the battle lists, with its texture set (officers in their first
  // costume; the player's in both).
  std::array<uint32_t, 84> adwModels{};
  std::array<uint32_t, 84> adwVariants{};
  const uint32_t dwPairs = CollectModelIds(adwModels, adwVariants);
  ASSERT_GE(dwPairs, 5u) << "four officers, the soldiers and the player";
  for (uint32_t i = 0; i < dwPairs; ++i) {
    const uint32_t m = adwModels[i];
    EXPECT_TRUE(HasModel(m)) << "model " << m;
    const zeb2::CModelData* pModel = m_Set.m_UnitModels.FindResource(static_cast<int32_t>(m));
    EXPECT_TRUE(pModel != nullptr && pModel->GetNodeSetCount() > 0 && pModel->m_DrawRecords.dwCount > 0)
        << "model " << m << " has nothing to draw";
    EXPECT_TRUE(HasUnitTexture(m, m <= kLastNamedOfficerModel ? 0 : adwVariants[i])) << "model " << m;
  }
  EXPECT_TRUE(HasUnitTexture(static_cast<uint32_t>(kSamplePlayer), 1)) << "the player's second costume";
  // Every weapon number the battle lists, by its table entry; the banner in the sides'
  // designs, the flags and the common weapon models.
  std::array<uint32_t, 27> adwWeapons{};
  const uint32_t dwWeapons = CollectWeaponModelIds(adwWeapons);
  ASSERT_GE(dwWeapons, 5u) << "four officers and the soldiers";
  for (uint32_t i = 0; i < dwWeapons; ++i) {
    ASSERT_TRUE(GetWeaponDataEntry(m_Set, adwWeapons[i], &weapon)) << adwWeapons[i];
    EXPECT_LT(weapon.abyModel[0], kBannerWeaponModel) << "weapon " << adwWeapons[i] << " names a model";
    EXPECT_TRUE(HasWeapon(weapon.abyModel[0], kPlainWeaponVariant)) << "weapon " << adwWeapons[i];
  }
  std::array<uint32_t, 12> adwBanners{};
  const uint32_t dwBanners = CollectBattleAppearanceIds(adwBanners);
  ASSERT_GT(dwBanners, 0u);
  for (uint32_t i = 0; i < dwBanners; ++i) EXPECT_TRUE(HasWeapon(kBannerWeaponModel, adwBanners[i])) << adwBanners[i];
  for (uint32_t c = 0; c < kSideColourCount; ++c) {
    EXPECT_TRUE(HasWeapon(kFlagWeaponModelA, c)) << c;
    EXPECT_TRUE(HasWeapon(kFlagWeaponModelB, c)) << c;
  }
  for (uint32_t m : {162u, 165u, 168u, 174u, 177u, 183u, 186u, 189u}) {
    EXPECT_TRUE(HasWeapon(m, kPlainWeaponVariant)) << "common weapon " << m;
  }
  EXPECT_EQ(m_Set.m_ItemModels.GetCount(), 18);
  // The horses in four variants, and the others.
  for (uint32_t m : {60u, 61u}) {
    for (uint32_t v = 0; v < 4; ++v) EXPECT_TRUE(HasModel(m) && HasUnitTexture(m, v)) << m << " variant " << v;
  }
  for (uint32_t m = 62; m <= 64; ++m) EXPECT_TRUE(HasModel(m) && HasUnitTexture(m, 0)) << m;

  // The officers (and the player's copy of its character's row): a named officer's own
  // model and motion set, rows 0 and 1 on its own motions, rows 2 and 3 on the motions
  // it shares with the other officers through the pattern table.
  const zeb2::CMotionData* apShared[2] = {};
  std::vector<int32_t> anOfficers(std::begin(tools::kSampleOfficerTypes), std::end(tools::kSampleOfficerTypes));
  anOfficers.push_back(kPlayerUnitType1);
  for (int32_t nType : anOfficers) {
    SCOPED_TRACE("unit type " + std::to_string(nType));
    const uint32_t dwModel = Word(nType, S_UNIT_TYPE::kWordModel);
    const uint32_t dwSet = Word(nType, S_UNIT_TYPE::kWordMotionSet);
    EXPECT_EQ(dwModel, static_cast<uint32_t>(nType == kPlayerUnitType1 ? kSamplePlayer : nType));
    EXPECT_EQ(dwSet, dwModel);
    EXPECT_TRUE(HasModel(dwModel));
    EXPECT_TRUE(HasUnitTexture(dwModel, 0));
    const CUnitMotionSet* pUnit = m_Set.m_Motions.FindResource(static_cast<int32_t>(dwSet));
    ASSERT_NE(pUnit, nullptr) << "no unit data";
    ASSERT_NE(pUnit->GetRowMotion(0), nullptr);
    ASSERT_NE(pUnit->GetRowMotion(1), nullptr);
    EXPECT_NE(pUnit->GetRowMotion(0), pUnit->GetRowMotion(1));
    EXPECT_EQ(pUnit->GetMotionRow(0)->dwSourceSet, dwSet);
    for (int32_t nRow : {2, 3}) {
      const zeb2::CMotionData* pShared = pUnit->GetRowMotion(nRow);
      ASSERT_NE(pShared, nullptr) << nRow;
      EXPECT_NE(pShared, pUnit->GetRowMotion(0)) << "row " << nRow << " fell back to row 0";
      // The variant's source set is officer 0's or officer 1's.
      const uint32_t dwSource = pUnit->GetMotionRow(nRow)->dwSourceSet;
      EXPECT_TRUE(dwSource == static_cast<uint32_t>(tools::kSampleOfficerTypes[0]) ||
                  dwSource == static_cast<uint32_t>(tools::kSampleOfficerTypes[1]))
          << "row " << nRow << " source " << dwSource;
      if (nType == tools::kSampleOfficerTypes[0]) apShared[nRow - 2] = pShared;
    }
  }
  // Officers sharing a variant share its motions; the pattern file was read once.
  const CUnitMotionSet* pFourth = m_Set.m_Motions.FindResource(tools::kSampleOfficerTypes[3]);
  ASSERT_NE(pFourth, nullptr);
  EXPECT_EQ(pFourth->GetRowMotion(2), apShared[0]);
  EXPECT_EQ(pFourth->GetRowMotion(3), apShared[1]);
  EXPECT_EQ(m_Set.m_Motions.GetPatternMgr()->GetFileLoads(), 1u);

  // The soldiers and the horses: their own models and motion sets, no pattern motions.
  for (uint32_t dwSet : {static_cast<uint32_t>(tools::kSampleSoldierMotionSet), kHorseMotionSet}) {
    const CUnitMotionSet* pUnit = m_Set.m_Motions.FindResource(static_cast<int32_t>(dwSet));
    ASSERT_NE(pUnit, nullptr) << "set " << dwSet;
    EXPECT_NE(pUnit->GetRowMotion(0), nullptr) << "set " << dwSet;
    EXPECT_NE(pUnit->GetRowMotion(1), nullptr) << "set " << dwSet;
    EXPECT_EQ(pUnit->GetRowMotion(2), pUnit->GetRowMotion(0)) << "set " << dwSet;
  }
  EXPECT_EQ(Word(tools::kSampleSoldierType, S_UNIT_TYPE::kWordModel),
            static_cast<uint32_t>(tools::kSampleSoldierModel));

  // Every listed motion set was made, and the count ran to its end.
  std::array<uint32_t, 30> adwSets{};
  const uint32_t dwSets = CollectMotionSetIds(adwSets);
  for (uint32_t i = 0; i < dwSets; ++i) {
    EXPECT_NE(m_Set.m_Motions.FindResource(static_cast<int32_t>(adwSets[i])), nullptr) << adwSets[i];
  }
  EXPECT_EQ(GetActLoadProgress().GetDone(), GetActLoadProgress().GetTotal());
}

// Every character a new game can play (which either player may pick, the second
// player's character select starting on the first of them) reads from the sample data
// its own model in both costumes, its motion set and its weapon in every grade, through
// the loaders a battle reads them with.
TEST_F(ActSampleDataTest, EveryCharacterANewGameCanPlayLoadsItsModelInBothCostumesItsMotionsAndWeapon) {
  OpenSampleArchive();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(LoadUnitTypeTable());
  LoadCommon(m_Set);
  PrepareScene(m_Set, false);
  const auto pNewGame = std::make_unique<CGameData>();
  uint32_t dwPlayable = 0;
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    if (pNewGame->m_aCharaRecord[c].m_byUnlocked == 0) continue;
    ++dwPlayable;
    SCOPED_TRACE("character " + std::to_string(c));
    const auto nType = static_cast<int32_t>(c);
    // The battle load takes a player's model by the character's number.
    ASSERT_EQ(Word(nType, S_UNIT_TYPE::kWordModel), c);
    LoadUnitModel(m_Set, c, 1);
    LoadUnitModel(m_Set, c, 0);
    CreatePendingUnitResources(m_Set);
    const zeb2::CModelData* pModel = m_Set.m_UnitModels.FindResource(nType);
    EXPECT_TRUE(pModel != nullptr && pModel->GetNodeSetCount() > 0 && pModel->m_DrawRecords.dwCount > 0)
        << "no model to draw";
    EXPECT_TRUE(HasUnitTexture(c, 0)) << "first costume";
    EXPECT_TRUE(HasUnitTexture(c, 1)) << "second costume";
    const uint32_t dwSet = Word(nType, S_UNIT_TYPE::kWordMotionSet);
    LoadUnitMotion(m_Set, dwSet);
    m_Set.m_Motions.CreatePending();
    const CUnitMotionSet* pUnit = m_Set.m_Motions.FindResource(static_cast<int32_t>(dwSet));
    ASSERT_NE(pUnit, nullptr) << "motion set " << dwSet;
    EXPECT_NE(pUnit->GetRowMotion(0), nullptr);
    EXPECT_NE(pUnit->GetRowMotion(1), nullptr);
    const uint32_t dwWeaponType = Word(nType, S_UNIT_TYPE::kWordWeaponType);
    for (uint32_t g = 0; g < 3; ++g) {
      const uint32_t dwWeapon = dwWeaponType * 3 + g;
      S_WEAPON_DATA_ENTRY weapon{};
      ASSERT_TRUE(GetWeaponDataEntry(m_Set, dwWeapon, &weapon)) << "weapon " << dwWeapon;
      ASSERT_LT(weapon.abyModel[0], kBannerWeaponModel) << "weapon " << dwWeapon << " names a model";
      LoadWeaponModel(m_Set, weapon.abyModel[0], kPlainWeaponVariant);
      CreatePendingWeaponResources(m_Set);
      EXPECT_TRUE(HasWeapon(weapon.abyModel[0], kPlainWeaponVariant)) << "weapon " << dwWeapon;
    }
  }
  EXPECT_GE(dwPlayable, 2u) << "a new game offers a second player a character";
}

}  // namespace
}  // namespace actor_test
