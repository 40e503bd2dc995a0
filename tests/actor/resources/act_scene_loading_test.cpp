// The battle and menu loaders on a writer-made archive and battle: which models,
// textures, weapons and motion sets a scene gets, the players' texture bias, the
// clamped addressing, the horses, the resident set after a scene ends, the loading
// count, and the heap back at its baseline once everything is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_load_progress.h"
#include "actor/resources/act_resource_loaders.h"
#include "actor/resources/act_scene_loading.h"
#include "app/loading_progress.h"
#include "app/save/game_data.h"
#include "battle/battle_setup.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "tests/actor/act_loading_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "tools/actor/actor_asset_writer.h"

namespace actor_test {
namespace {

// Linear search, so the ids may come in any order; an empty list gives false.
bool Holds(const std::vector<int32_t>& ids, int32_t nId) { return std::find(ids.begin(), ids.end(), nId) != ids.end(); }

using ActSceneLoadingTest = ActLoadingTest;

// Runs a whole battle load in its required order: the resident set, the scene, the units and
// weapons, then the motions. The checks between the loads and the release rely on that state. At
// the end the scene goes first and the resident set second, and both memory counters must return
// to the baselines.
TEST_F(ActSceneLoadingTest, ABattleLoadsItsCharactersWeaponsHorsesAndMotions) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  ASSERT_EQ(GetPlayerInfo().m_Player[0].m_nCharacter, kPlayerCharacter);

  LoadCommon(m_Set);
  PrepareScene(m_Set, false);
  LoadBattleUnitResources(m_Set);
  LoadBattleMotions(m_Set);

  // The first player's model in both costumes with the close-up bias; the computer
  // officer's model in its first costume only, unbiased.
  const std::vector<int32_t> unitTextures = HeldIds(m_Set.m_UnitTextures);
  // Model 5 owns two keys, 5 * 2 + costume, so its costumes are 10 and 11. The asserts stop the
  // test on a null texture before its bias is read.
  ASSERT_NE(UnitTexture(10), nullptr);
  ASSERT_NE(UnitTexture(11), nullptr);
  EXPECT_EQ(LodBias(UnitTexture(10)), kPlayerTextureLodBias);
  EXPECT_EQ(LodBias(UnitTexture(11)), kPlayerTextureLodBias);
  ASSERT_NE(UnitTexture(14), nullptr);
  EXPECT_EQ(LodBias(UnitTexture(14)), 0.0f);
  // Key 15 is the second costume of model 7, whose first costume is key 14.
  EXPECT_FALSE(Holds(unitTextures, 15));
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kPlayerCharacter), nullptr);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kComputerOfficer), nullptr);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(47), nullptr) << "the soldiers' model";
  // The characters' texture sets are clamped; the horses' are not.
  EXPECT_EQ(AddressWord(UnitTexture(14)) & 0xFFu, 0x11u);
  // Key 162 is variant 0 of horse 60. Only the low byte of the word is compared: 0x11 on a clamped
  // set, 0x00 on one left alone.
  EXPECT_EQ(AddressWord(UnitTexture(162)) & 0xFFu, 0x00u);

  // Four variants of horses 60 and 61, one of 62-64.
  for (int32_t k : {162, 163, 164, 165, 168, 169, 170, 171, 174, 175, 176}) EXPECT_TRUE(Holds(unitTextures, k)) << k;
  // Variants 4 and 5 of the two horses: 162 + 4 and 162 + 5 for model 60, 168 + 4 and 168 + 5 for
  // model 61. A battle on this stage must leave them out.
  for (int32_t k : {166, 167, 172, 173}) EXPECT_FALSE(Holds(unitTextures, k)) << k;
  for (int32_t m = 60; m <= 64; ++m) EXPECT_NE(m_Set.m_UnitModels.FindResource(m), nullptr) << m;

  // The battle's weapons: each weapon number's two models (the second only where the
  // table names one below 192); the player's weapons (numbers 15-17) biased.
  std::array<uint32_t, 27> adwWeapons{};
  // The return value is the number of entries filled; the array has room for 27, so the loop must
  // stop at the count.
  const uint32_t dwWeapons = CollectWeaponModelIds(adwWeapons);
  ASSERT_GT(dwWeapons, 0u);
  bool bPlayerWeapon = false;
  for (uint32_t i = 0; i < dwWeapons; ++i) {
    const uint32_t w = adwWeapons[i];
    EXPECT_NE(m_Set.m_WeaponModels.FindResource(static_cast<int32_t>(WeaponModel0(w))), nullptr) << w;
    // 192 is the first banner model, so a second number from there up names no further plain
    // weapon and is not looked up.
    if (WeaponModel1(w) < 192) {
      EXPECT_NE(m_Set.m_WeaponModels.FindResource(WeaponModel1(w)), nullptr) << w;
    }
    // Weapon numbers come in threes per character. Integer division gives 15 / 3 = 16 / 3 = 17 / 3
    // = 5, while 14 gives 4 and 18 gives 6.
    if (w / 3 == kPlayerCharacter) {
      bPlayerWeapon = true;
      EXPECT_EQ(LodBias(WeaponTexture(WeaponModel0(w))), kPlayerTextureLodBias) << w;
    } else if (WeaponModel0(w) != 150) {
      EXPECT_EQ(LodBias(WeaponTexture(WeaponModel0(w))), 0.0f) << w;
    }
  }
  // Without this the bias check above could pass unnoticed on a list that held none of the
  // player's weapons.
  EXPECT_TRUE(bPlayerWeapon);
  // The banner designs of the sides and troops; the common weapon models.
  EXPECT_NE(m_Set.m_WeaponModels.FindResource(192), nullptr);
  std::array<uint32_t, 12> adwBanners{};
  const uint32_t dwBanners = CollectBattleAppearanceIds(adwBanners);
  ASSERT_GT(dwBanners, 0u);
  for (uint32_t i = 0; i < dwBanners; ++i) {
    // Banner designs take the keys from 192 on: design 0 is key 192 and design 17, the last, is
    // key 209.
    const int32_t k = static_cast<int32_t>(192 + adwBanners[i]);
    EXPECT_NE(WeaponTexture(k), nullptr) << k;
  }
  // Clamping the flags reaches the banner designs and nothing else.
  ClampFlagTextures(m_Set);
  for (uint32_t i = 0; i < dwBanners; ++i) {
    EXPECT_EQ(AddressWord(WeaponTexture(static_cast<int32_t>(192 + adwBanners[i]))) & 0xFFu, 0x11u);
  }
  // 210 is the first key after the banner designs, so a clamp that ran one key too far would show
  // here.
  EXPECT_EQ(AddressWord(WeaponTexture(210)) & 0xFFu, 0x00u);
  for (int32_t m : {162, 165, 168, 174, 177, 183, 186, 189, 193, 194}) {
    EXPECT_NE(m_Set.m_WeaponModels.FindResource(m), nullptr) << m;
  }
  // Two flag models in three side colours: 210 to 212 belong to model 193, 213 to 215 to model
  // 194.
  for (int32_t k = 210; k <= 215; ++k) EXPECT_NE(WeaponTexture(k), nullptr) << k;
  // Eighteen item models.
  EXPECT_EQ(m_Set.m_ItemModels.GetCount(), 18);

  // Every motion set of the battle and the horses' set.
  std::array<uint32_t, 30> adwSets{};
  const uint32_t dwSets = CollectMotionSetIds(adwSets);
  for (uint32_t i = 0; i < dwSets; ++i) {
    EXPECT_NE(m_Set.m_Motions.FindResource(static_cast<int32_t>(adwSets[i])), nullptr) << adwSets[i];
  }
  EXPECT_NE(m_Set.m_Motions.FindResource(56), nullptr);
  EXPECT_EQ(m_Set.m_Motions.GetPatternMgr()->GetLoadedGroup(), kNoPatternGroup) << "the pattern file is dropped";

  // The count ran through every listed item to the last step.
  EXPECT_EQ(GetActLoadProgress().GetDone(), GetActLoadProgress().GetTotal());
  // Strictly greater, because the total also counts items that are neither weapons nor motion
  // sets, such as the unit models.
  EXPECT_GT(GetActLoadProgress().GetTotal(), dwWeapons + dwSets);
  EXPECT_EQ(GetLoadingProgress(), 0) << "the item count is the loading display's own; the load's steps raise the step";

  // The scene's end keeps exactly the resident textures.
  EndScene(m_Set);
  // Capacity is checked instead of count: the model records themselves must be gone, not just
  // emptied.
  EXPECT_EQ(m_Set.m_UnitModels.GetCapacity(), 0);
  EXPECT_EQ(m_Set.m_WeaponModels.GetCapacity(), 0);
  const std::vector<int32_t> kept = HeldIds(m_Set.m_UnitTextures);
  // Compared as sets, so the order of the records does not matter, while a missing key or a
  // surplus one fails.
  EXPECT_EQ(std::set<int32_t>(kept.begin(), kept.end()),
            (std::set<int32_t>{162, 163, 164, 165, 168, 169, 170, 171, 174, 175, 176, 177, 178, 179, 180, 181, 182,
                               183, 184}));
  const std::vector<int32_t> keptWeapons = HeldIds(m_Set.m_WeaponTextures);
  EXPECT_EQ(std::set<int32_t>(keptWeapons.begin(), keptWeapons.end()),
            (std::set<int32_t>{144, 147, 150, 153, 156, 159, 162, 165, 168, 174, 177, 183, 186, 189, 210, 211, 212,
                               213, 214, 215}));
  // The resident textures outlive the scene, so they have to go before memory is compared with the
  // baselines.
  ReleaseCommon(m_Set);
  EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline);
  EXPECT_EQ(EngineUsedBytes(), m_dwEngineBaseline);
}

// Needs an archive but no battle, as the resident set does not depend on one. The second load
// checks that repeating the call is harmless to the counts.
TEST_F(ActSceneLoadingTest, StartUpLoadsTheResidentSetOnly) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  OpenArchive(writer);

  LoadCommon(m_Set);
  EXPECT_EQ(m_Set.m_UnitTextures.GetCapacity(), 108);
  EXPECT_EQ(m_Set.m_WeaponTextures.GetCapacity(), 195);
  // The 19 keys are four variants each of horses 60 and 61 (162 to 165, 168 to 171) and the run
  // from 174 to 184. The 20 weapon keys are 14 plain ones and the six flag colours.
  EXPECT_EQ(m_Set.m_UnitTextures.GetCount(), 19);
  EXPECT_EQ(m_Set.m_WeaponTextures.GetCount(), 20);
  EXPECT_EQ(m_Set.m_ItemTextures.GetCount(), 18);
  EXPECT_EQ(m_Set.m_pItemTexturePack, nullptr) << "the pack is freed once unpacked";
  EXPECT_NE(m_Set.m_pWeaponData, nullptr);
  // 7 is the last valid bullet type; 8 is the first past the table and must give null.
  EXPECT_NE(GetBulletData(7), nullptr);
  EXPECT_EQ(GetBulletData(8), nullptr);
  // A second start-up load adds nothing: every resident texture is found.
  LoadCommon(m_Set);
  EXPECT_EQ(m_Set.m_UnitTextures.GetCount(), 19);
  EXPECT_EQ(m_Set.m_WeaponTextures.GetCount(), 20);
  EXPECT_EQ(m_Set.m_ItemTextures.GetCount(), 18);
}

// One combination of inputs and the number of variants expected for each of horses 60 and 61. A
// false bBattle means the horses are loaded with no battle state set.
struct SHorseCase {
  int32_t nStage;
  bool bSpecialRules;
  bool bBattle;
  uint32_t dwVariants;
};

// The first case meets all three conditions and gets six variants. Each later case changes just
// one of them, the rules, the stage or the battle, and must drop to four.
TEST_F(ActSceneLoadingTest, HorseVariantsFollowTheStageAndItsRules) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  // Kept aside because the loop overwrites the global pointer, with null in the last case.
  CBattleState* const pBattle = GetBattleState();
  const SHorseCase aCases[] = {{22, true, true, 6}, {22, false, true, 4}, {3, true, true, 4}, {22, true, false, 4}};
  for (const SHorseCase& c : aCases) {
    GetGameModeState().m_nStage = c.nStage;
    if (c.bSpecialRules) {
      GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
    } else {
      GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    }
    g_pBattleState = c.bBattle ? pBattle : nullptr;
    PrepareScene(m_Set, false);
    // LoadCommon is not called here, so the test makes the unit texture records itself, with the
    // capacity that start-up gives them.
    m_Set.m_UnitTextures.AllocRecords(108);
    LoadHorseModels(m_Set);
    const std::vector<int32_t> held = HeldIds(m_Set.m_UnitTextures);
    for (uint32_t v = 0; v < 6; ++v) {
      // Checks presence and absence together: with four variants, keys 162 to 165 must be held and
      // 166 and 167 must not.
      EXPECT_EQ(Holds(held, static_cast<int32_t>(162 + v)), v < c.dwVariants) << c.nStage << " variant " << v;
      EXPECT_EQ(Holds(held, static_cast<int32_t>(168 + v)), v < c.dwVariants) << c.nStage << " variant " << v;
    }
    // Textures left from the six-variant case would make the next one, which expects four, fail.
    ReleaseAll();
  }
  // The last case leaves the global null and the stage at 22, so both are put back.
  g_pBattleState = pBattle;
  GetGameModeState().m_nStage = kStage;
}

// The false argument leaves the weapon table out of the archive. The load must carry on without it
// and still advance the count for weapons it could not look up.
TEST_F(ActSceneLoadingTest, WithoutAWeaponTableNoWeaponOfTheBattleLoads) {
  CLinkDataWriter writer;
  AddActorAssets(&writer, false);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  LoadCommon(m_Set);
  PrepareScene(m_Set, false);
  LoadBattleUnitResources(m_Set);
  // Only the banners and the common weapon models.
  const std::vector<int32_t> held = HeldIds(m_Set.m_WeaponModels);
  EXPECT_EQ(std::set<int32_t>(held.begin(), held.end()),
            (std::set<int32_t>{162, 165, 168, 174, 177, 183, 186, 189, 192, 193, 194}));
  // Weapon numbers still count: the count is short only of the motion sets.
  std::array<uint32_t, 30> adwSets{};
  // LoadBattleMotions is not called in this test, yet the total already includes its sets, so
  // exactly that many steps remain.
  EXPECT_EQ(GetActLoadProgress().GetDone(), GetActLoadProgress().GetTotal() - CollectMotionSetIds(adwSets));
}

// Covers a menu scene for one officer, first with a weapon in the slot and then with an empty
// slot. The unit type row and the character record are shared data, so the test restores the
// record and clears the row at its end.
TEST_F(ActSceneLoadingTest, AMenuOfficerGetsBothCostumesItsSecondMotionsAndItsWeapon) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  OpenArchive(writer);
  *GetUnitTypeData(9) = TypeRow(9);
  S_CHARA_RECORD& record = *GetGameData()->GetCharaRecord(9);
  const S_CHARA_RECORD saved = record;
  record.m_dwCurrentSlot = 9;  // past the slots: slot 0
  // The two slots hold different weapons, so the model found afterwards tells which slot was used:
  // 100 for slot 0, 101 for slot 1.
  record.m_weaponSlots[0].m_dwWeaponId = 100;
  record.m_weaponSlots[1].m_dwWeaponId = 101;

  LoadCommon(m_Set);
  PrepareScene(m_Set, true);
  LoadOfficerCharacter(m_Set, 9);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(9), nullptr);
  // Model 9 owns keys 9 * 2 = 18 and 19, one per costume.
  EXPECT_NE(UnitTexture(18), nullptr);
  EXPECT_NE(UnitTexture(19), nullptr);
  EXPECT_NE(m_Set.m_Motions.FindResource(9), nullptr) << "the second motion file under set 9";
  EXPECT_NE(m_Set.m_WeaponModels.FindResource(100), nullptr);
  EXPECT_NE(m_Set.m_WeaponModels.FindResource(150), nullptr) << "weapon 100's second model";
  EXPECT_EQ(m_Set.m_WeaponModels.FindResource(101), nullptr);
  // Everything the menu shows is biased for the close-up, resident sets included.
  EXPECT_EQ(LodBias(WeaponTexture(100)), kPlayerTextureLodBias);
  EXPECT_EQ(LodBias(UnitTexture(184)), kPlayerTextureLodBias);
  EXPECT_EQ(LodBias(m_Set.m_ItemTextures.FindResource(17)), kPlayerTextureLodBias);
  ReleaseAll();

  // An empty slot (weapon 174) loads no weapon, though the table has an entry for it.
  record.m_weaponSlots[0].m_dwWeaponId = kNoWeaponNumber;
  // ReleaseAll dropped the resident set as well, so the second round starts again from LoadCommon.
  LoadCommon(m_Set);
  PrepareScene(m_Set, true);
  LoadOfficerCharacter(m_Set, 9);
  // Zero also shows that these menu loads bring in none of the common weapon models a battle gets.
  EXPECT_EQ(m_Set.m_WeaponModels.GetCount(), 0);
  record = saved;
  *GetUnitTypeData(9) = S_UNIT_TYPE{};
}

// The choices come from three linked places: the player's record gives costume and weapon slot,
// the unit type row names a horse row, and the horse row gives model and variant. All must be
// filled before LoadPlayerCharacters reads them.
TEST_F(ActSceneLoadingTest, RestoredPlayersGetTheirCostumeWeaponAndHorse) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  OpenArchive(writer);
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 1;
  info.m_Player[0].m_nCharacter = 12;
  S_CHARA_RECORD record{};
  record.m_dwVariant = 1;
  record.m_dwCurrentSlot = 1;
  record.m_weaponSlots[1].m_dwWeaponId = 36;
  // The player info holds a pointer to this local record, so it is set back to null before the
  // record goes out of scope.
  info.m_Player[0].m_pFlowPlayer = &record;
  S_UNIT_TYPE& playerType = *GetUnitTypeData(465);
  playerType.m_nWord[S_UNIT_TYPE::kWordHorseRow] = 2;
  S_HORSE_PARAM& horse = *GetHorseParam(2);
  const S_HORSE_PARAM savedHorse = horse;
  horse.m_byModel = 61;
  horse.m_byVariant = 3;

  LoadCommon(m_Set);
  PrepareScene(m_Set, false);
  LoadPlayerCharacters(m_Set, 1);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(12), nullptr);
  // Character 12 owns keys 24 and 25. Variant 1 selects 25, so 24 must stay unloaded.
  EXPECT_EQ(UnitTexture(24), nullptr) << "only the chosen costume";
  ASSERT_NE(UnitTexture(25), nullptr);
  EXPECT_EQ(LodBias(UnitTexture(25)), kPlayerTextureLodBias);
  EXPECT_EQ(AddressWord(UnitTexture(25)) & 0xFFu, 0x11u);
  EXPECT_NE(m_Set.m_Motions.FindResource(12), nullptr);
  EXPECT_NE(m_Set.m_WeaponModels.FindResource(36), nullptr);
  EXPECT_EQ(LodBias(WeaponTexture(36)), kPlayerTextureLodBias);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(61), nullptr);
  // Horse 61 starts at key 168, so variant 3 is 168 + 3 = 171.
  EXPECT_NE(UnitTexture(171), nullptr);
  horse = savedHorse;
  info.m_Player[0].m_pFlowPlayer = nullptr;
}

}  // namespace
}  // namespace actor_test

namespace actor_test {
namespace {

// One pack as raw bytes and the number of item models that must come out of it; 0 means the pack
// is refused as a whole.
struct SItemPackCase {
  const char* pszName;
  std::vector<uint8_t> abyPack;
  int32_t nItems;
};

// Feeds well-formed and damaged packs through the loaders. Empty entries are skipped, entries past
// the 18 item slots are ignored, and a damaged pack makes no model at all. Whatever the outcome,
// the pack buffer must be freed and memory must return to its baselines.
TEST_F(ActSceneLoadingTest, ItemPacksMakeTheSlotsTheyHoldWholeAndNothingFromDamage) {
  std::vector<std::vector<uint8_t>> aShort;
  // Entry 2 is left empty, so five entries make four models.
  for (uint32_t i = 0; i < 5; ++i) aShort.push_back(i == 2 ? std::vector<uint8_t>{} : tools::BuildActorModel());
  std::vector<std::vector<uint8_t>> aLong(20, tools::BuildActorModel());
  std::vector<uint8_t> abyCut = tools::BuildItemModelPack();
  // pop_back on an empty vector is undefined, so a failed build has to stop the test here.
  ASSERT_FALSE(abyCut.empty());
  abyCut.pop_back();  // one byte short
  std::vector<uint8_t> abyHugeCount = tools::BuildItemModelPack();
  // Byte 3 is the top byte of the little-endian count at the start of the pack. 0x7f there makes
  // the count at least 0x7f000000, over two thousand million entries, far more than the bytes can
  // hold.
  abyHugeCount[3] = 0x7f;
  const SItemPackCase aCases[] = {
      {"five entries, one empty", tools::BuildItemPack(aShort), 4},
      {"twenty entries", tools::BuildItemPack(aLong), 18},
      {"cut short", abyCut, 0},
      {"a count past the file", abyHugeCount, 0},
      {"four bytes", {1, 0, 0, 0}, 0},
  };
  for (const SItemPackCase& c : aCases) {
    CLinkDataWriter writer;
    writer.SetPlain(kItemModelPackFileId, c.abyPack);
    // The same bytes serve as the texture pack, so LoadCommon meets entries of the wrong kind as
    // well as the damaged layouts.
    writer.SetPlain(kItemTexturePackFileId, c.abyPack);  // models are no texture sets
    OpenArchive(writer);
    LoadCommon(m_Set);
    PrepareScene(m_Set, true);
    LoadItemModelPack(m_Set);
    CreateItemModels(m_Set);
    EXPECT_EQ(m_Set.m_ItemModels.GetCount(), c.nItems) << c.pszName;
    EXPECT_EQ(m_Set.m_pItemModelPack, nullptr) << c.pszName;
    // Passes on an empty list; a held id whose texture set can be found means a model was taken
    // for one.
    for (const auto& record : HeldIds(m_Set.m_ItemTextures)) {
      EXPECT_EQ(m_Set.m_ItemTextures.FindResource(record), nullptr) << c.pszName;
    }
    ReleaseAll();
    // Compared after each case, so memory left behind is reported under the name of the pack that
    // caused it.
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline) << c.pszName;
    EXPECT_EQ(EngineUsedBytes(), m_dwEngineBaseline) << c.pszName;
    // Each case opens an archive of its own, so this one is closed before the next round.
    CloseLinkDataArchive();
  }
}

}  // namespace
}  // namespace actor_test
