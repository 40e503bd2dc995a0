/*
 * Takes the actor tables through their life: whole-file tables and resident textures once, then
 * models, further textures and motions for each scene, and their release. Loading goes in pairs, a
 * loader that leaves raw buffers pending and a create call that turns them into engine objects.
 * LoadCommon has to come first, since it sizes the texture tables; PrepareScene then sizes the
 * model tables and resets the motions before the scene's load functions fill them. EndScene undoes
 * PrepareScene but keeps the resident textures, and ReleaseCommon undoes LoadCommon.
 */
#include "actor/resources/act_scene_loading.h"

#include <array>
#include <iterator>

#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_load_progress.h"
#include "actor/resources/act_resource_loaders.h"
#include "actor/resources/act_resource_set.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "app/save/game_data.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"

namespace {

// Unit textures kept for the whole run: horses 60 and 61 in variants 0-3, horses
// 62-64, the wolf, both tigers and the siege engines.
constexpr uint8_t kResidentUnitTextures[] = {162, 163, 164, 165, 168, 169, 170, 171, 174, 175,
                                             176, 177, 178, 179, 180, 181, 182, 183, 184};
// Weapon models whose textures are kept for the whole run; the two flags in their three
// side colours, the others in the plain variant.
constexpr uint8_t kResidentWeaponModels[] = {144, 147, 150, 153, 156, 159, 162, 165,
                                             168, 174, 177, 183, 186, 189, 193, 194};
// Weapon models every battle loads.
constexpr uint8_t kCommonWeaponModels[] = {162, 165, 168, 174, 177, 183, 186, 189, 193, 194};

constexpr uint32_t kHorseStage = 22;
constexpr uint32_t kHorseModelA = 60;
constexpr uint32_t kHorseModelB = 61;
constexpr uint32_t kFirstOtherHorse = 62;
constexpr uint32_t kLastOtherHorse = 64;
// The identifier lists' limits.
constexpr size_t kMaxModelPairs = 84;
constexpr size_t kMaxWeapons = 27;
constexpr size_t kMaxBanners = 12;
constexpr size_t kMaxMotionSets = 30;
// Player p reads unit-type row 465 + p, so the second player's row is 466.
constexpr uint32_t kPlayerUnitTypeBase = 465;

bool IsFlagModel(uint32_t dwModel) { return dwModel == kFlagWeaponModelA || dwModel == kFlagWeaponModelB; }

// The unit model number of player p in the battle (its character), or none.
int8_t PlayerModel(uint32_t p) {
  const CPlayerInfo& info = GetPlayerInfo();
  // The seat is checked against the player count and the array size before the record is read. A
  // character outside the named officers also gives none, so the narrowing cast below sees only a
  // checked number.
  if (p >= info.m_dwPlayerCount || p >= kMaxPlayers) return CModelDataMgr::kNoPlayerModel;
  const int32_t nCharacter = info.m_Player[p].m_nCharacter;
  return nCharacter >= 0 && nCharacter <= static_cast<int32_t>(kLastNamedOfficerModel)
             ? static_cast<int8_t>(nCharacter)
             : CModelDataMgr::kNoPlayerModel;
}

bool IsPlayerModel(const CActResourceSet& set, uint32_t dwModel) {
  for (int8_t cModel : set.m_UnitModels.m_acPlayerModel) {
    // The "none" value is skipped before the comparison; otherwise model 72 would count as a
    // player's whenever a seat is empty.
    if (cModel != CModelDataMgr::kNoPlayerModel && static_cast<uint32_t>(cModel) == dwModel) return true;
  }
  return false;
}

// Creation covers everything pending in the unit tables, not just this model.
// LoadBattleUnitResources relies on that: it queues a second variant with LoadUnitModel and lets
// this call make both.
void LoadUnitModelAndCreate(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant) {
  LoadUnitModel(set, dwModel, dwVariant);
  CreatePendingUnitResources(set);
}

void SetUnitTextureLodBias(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant, float fBias) {
  const uint32_t dwKey = GetUnitTextureNumber(dwModel, dwVariant);
  // The bias can reach only a set that is already created, so this has to follow creation. The
  // result is ignored: a set that is not held is simply passed over.
  if (dwKey != kNoActTextureKey) set.m_UnitTextures.SetLodBias(static_cast<int32_t>(dwKey), fBias);
}

void LoadWeaponModelAndCreate(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant) {
  LoadWeaponModel(set, dwModel, dwVariant);
  CreatePendingWeaponResources(set);
}

// The two models of a weapon number (byte 1 first), each below dwModelLimit, made at
// once; fBias (when not 0) goes into their texture sets. A missing table, weapon 174 or
// a number whose entry lies past the table loads nothing.
void LoadWeaponNumber(CActResourceSet& set, uint32_t dwWeapon, uint32_t dwModelLimit, float fBias) {
  S_WEAPON_DATA_ENTRY entry{};
  if (dwWeapon == kNoWeaponNumber || !GetWeaponDataEntry(set, dwWeapon, &entry)) return;
  for (uint32_t b : {1u, 0u}) {
    const uint32_t dwModel = entry.abyModel[b];
    // Each byte is judged alone, so one model over the limit does not stop the other. The battle
    // load passes the banner model as its limit, which leaves banners to the loop that loads them
    // in their own variants.
    if (dwModel >= dwModelLimit) continue;
    LoadWeaponModelAndCreate(set, dwModel, kPlainWeaponVariant);
    const uint32_t dwKey = GetWeaponTextureKey(dwModel, kPlainWeaponVariant);
    // A bias of 0 leaves the samplers as they are; it does not write 0 into them.
    if (fBias != 0.0f && dwKey != kNoActTextureKey) set.m_WeaponTextures.SetLodBias(static_cast<int32_t>(dwKey), fBias);
  }
}

// The weapon of a character record's selected slot (a slot past 7 counts as 0).
void LoadCharacterWeapon(CActResourceSet& set, const S_CHARA_RECORD& record, float fBias) {
  const uint32_t dwSlot = record.m_dwCurrentSlot < kCharaWeaponSlotCount ? record.m_dwCurrentSlot : 0;
  LoadWeaponNumber(set, record.m_weaponSlots[dwSlot].m_dwWeaponId, kWeaponModelCount, fBias);
}

const S_CHARA_RECORD* CharaRecordOf(uint32_t dwCharacter) {
  CGameData* pData = GetGameData();
  // A number at or past the count reads record 0 instead of failing. The 0xFFFFFFFF that AsNumber
  // makes of a negative character ends up there too.
  return pData != nullptr ? pData->GetCharaRecord(dwCharacter < kCharaCount ? dwCharacter : 0) : nullptr;
}

// The unit-type word, or -1 outside the table.
int32_t UnitTypeWord(uint32_t dwRow, uint32_t dwWord) {
  // Only the row is checked. The word index must be one of the S_UNIT_TYPE constants.
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwRow);
  return pType != nullptr ? pType->m_nWord[dwWord] : -1;
}

// Turns a negative value into the largest number, which the loaders treat as out of range, so a
// missing table row loads nothing. For example, -1 becomes 0xFFFFFFFF and 5 stays 5.
uint32_t AsNumber(int32_t n) { return n < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n); }

}  // namespace

void LoadCommon(CActResourceSet& set) {
  LoadWeaponTables(set);
  LoadBulletData(set);
  // The texture tables get their records here and not in PrepareScene because the resident sets
  // must outlive the scenes. The records have to exist before the loops below fill them.
  set.m_UnitTextures.AllocRecords(kUnitTextureRecords);
  set.m_WeaponTextures.AllocRecords(kWeaponTextureRecords);
  set.m_ItemTextures.AllocRecords(kItemRecords);

  for (uint8_t byKey : kResidentUnitTextures) {
    LoadUnitTexture(set, byKey);
    CreatePendingUnitResources(set);
  }
  ClampUnitTextures(set);
  // ReleaseNonResident builds its keep list with the same loop. The two must agree: a set loaded
  // here but not listed there would be gone after the first scene.
  for (uint8_t byModel : kResidentWeaponModels) {
    const uint32_t dwVariants = IsFlagModel(byModel) ? kSideColourCount : 1;
    for (uint32_t v = 0; v < dwVariants; ++v) {
      LoadWeaponTexture(set, byModel, IsFlagModel(byModel) ? v : kPlainWeaponVariant);
      CreatePendingWeaponResources(set);
    }
  }
  ClampFlagTextures(set);
  CreateItemTextures(set);
}

void PrepareScene(CActResourceSet& set, bool bMenu) {
  // Detail is reduced only in a two-player battle. The battle state is tested before the mode
  // flags are read, and a menu scene asks for neither.
  const uint8_t byReduced =
      !bMenu && GetBattleState() != nullptr && GetGameModeState().TestFlags(kGameModeFlagTwoPlayers) ? 1 : 0;
  set.m_UnitModels.AllocRecords(kUnitModelRecords);
  set.m_WeaponModels.AllocRecords(kWeaponModelRecords);
  set.m_ItemModels.AllocRecords(kItemRecords);
  for (CModelDataMgr* pTable : {&set.m_UnitModels, &set.m_WeaponModels, &set.m_ItemModels}) {
    pTable->m_acPlayerModel[0] = CModelDataMgr::kNoPlayerModel;
    pTable->m_acPlayerModel[1] = CModelDataMgr::kNoPlayerModel;
  }
  for (CTexContextMgr* pTable : {&set.m_UnitTextures, &set.m_WeaponTextures, &set.m_ItemTextures}) {
    // The flag is read when a texture set is created, so it affects the sets loaded from here on.
    // Sets already held, such as the resident ones, keep the detail they were made with.
    pTable->m_byReducedDetail = byReduced;
  }
  set.m_Motions.Init();
  set.m_dwWinCameraPointCount = 0;
}

void LoadBattleUnitResources(CActResourceSet& set) {
  std::array<uint32_t, kMaxModelPairs> adwModels{};
  std::array<uint32_t, kMaxModelPairs> adwVariants{};
  std::array<uint32_t, kMaxWeapons> adwWeapons{};
  std::array<uint32_t, kMaxBanners> adwBanners{};
  std::array<uint32_t, kMaxMotionSets> adwSets{};
  const uint32_t dwPairs = CollectModelIds(adwModels, adwVariants);
  const uint32_t dwWeapons = CollectWeaponModelIds(adwWeapons);
  const uint32_t dwBanners = CollectBattleAppearanceIds(adwBanners);
  CActLoadProgress& progress = GetActLoadProgress();
  // The motion sets are counted here although LoadBattleMotions loads them, because it steps the
  // same count once for each set. The horses, the common weapons and the horse motion set take no
  // step, so they are not in the total.
  progress.Begin(dwPairs + dwWeapons + dwBanners + CollectMotionSetIds(adwSets));

  LoadItemModelPack(set);
  CreateItemModels(set);
  // These must be set before the loops below, which ask IsPlayerModel to decide on second costumes
  // and on the LOD bias.
  set.m_UnitModels.m_acPlayerModel[0] = PlayerModel(0);
  set.m_UnitModels.m_acPlayerModel[1] = PlayerModel(1);

  for (uint32_t i = 0; i < dwPairs; ++i) {
    const uint32_t dwModel = adwModels[i];
    uint32_t dwVariant = adwVariants[i];
    const bool bPlayer = IsPlayerModel(set, dwModel);
    if (dwModel <= kLastNamedOfficerModel) {
      // A named officer is made in variant 0 whatever the list says. A player's officer also gets
      // variant 1, which is only queued here and is created together with variant 0 further down.
      dwVariant = 0;
      if (bPlayer) LoadUnitModel(set, dwModel, 1);
    }
    // Model 66 gets variant 1 besides the one listed, queued in the same way.
    if (dwModel == 66) LoadUnitModel(set, dwModel, 1);
    LoadUnitModelAndCreate(set, dwModel, dwVariant);
    if (bPlayer) {
      // Both costumes are covered, and only after creation, since the bias is written into the
      // entries of finished sets.
      SetUnitTextureLodBias(set, dwModel, 0, kPlayerTextureLodBias);
      SetUnitTextureLodBias(set, dwModel, 1, kPlayerTextureLodBias);
    }
    progress.Step();
  }
  LoadHorseModels(set);
  // Clamping changes only sets that are held, so it waits until the characters and horses are all
  // in.
  ClampUnitTextures(set);

  for (uint32_t i = 0; i < dwWeapons; ++i) {
    const uint32_t dwWeapon = adwWeapons[i];
    // Weapon numbers run in threes for each unit model: weapons 6, 7 and 8 all divide down to
    // model 2, so they get the player bias when model 2 is a player's.
    const bool bPlayer = IsPlayerModel(set, dwWeapon / 3);
    LoadWeaponNumber(set, dwWeapon, kBannerWeaponModel, bPlayer ? kPlayerTextureLodBias : 0.0f);
    progress.Step();
  }
  for (uint32_t i = 0; i < dwBanners; ++i) {
    LoadWeaponModelAndCreate(set, kBannerWeaponModel, adwBanners[i]);
    progress.Step();
  }
  for (uint8_t byModel : kCommonWeaponModels) {
    const uint32_t dwVariants = IsFlagModel(byModel) ? kSideColourCount : 1;
    for (uint32_t v = 0; v < dwVariants; ++v) {
      LoadWeaponModelAndCreate(set, byModel, IsFlagModel(byModel) ? v : kPlainWeaponVariant);
    }
  }
}

void LoadHorseModels(CActResourceSet& set) {
  const bool bSixVariants = GetBattleState() != nullptr && GetGameModeState().TestFlags(kGameModeFlagChallenge) &&
                            GetGameModeState().m_nStage == static_cast<int32_t>(kHorseStage);
  const uint32_t dwVariants = bSixVariants ? 6 : 4;
  for (uint32_t dwModel : {kHorseModelA, kHorseModelB}) {
    // Once the model is held, each further variant adds only a texture set.
    for (uint32_t v = 0; v < dwVariants; ++v) LoadUnitModelAndCreate(set, dwModel, v);
  }
  for (uint32_t dwModel = kFirstOtherHorse; dwModel <= kLastOtherHorse; ++dwModel) {
    LoadUnitModelAndCreate(set, dwModel, 0);
  }
}

void LoadBattleMotions(CActResourceSet& set) {
  for (uint32_t p = 0; p < 2; ++p) {
    const int8_t cModel = PlayerModel(p);
    // This has to be settled before the first CreatePending: CMotionDataMgr::Create leaves the
    // player-only motions out of an officer set that is not named here. A player's motion set has
    // the same number as the character.
    set.m_Motions.m_abyPlayerSet[p] =
        cModel == CModelDataMgr::kNoPlayerModel ? CMotionDataMgr::kNoPlayerSet : static_cast<uint8_t>(cModel);
  }
  CPtnMotionMgr* pPattern = set.m_Motions.GetPatternMgr();
  // Lets the pattern files go into engine memory while it has room. The manager is tested for null
  // each time because motions can load without it.
  if (pPattern != nullptr) pPattern->m_byTemporaryBuffer = 1;

  std::array<uint32_t, kMaxMotionSets> adwSets{};
  const uint32_t dwSets = CollectMotionSetIds(adwSets);
  CActLoadProgress& progress = GetActLoadProgress();
  for (uint32_t i = 0; i < dwSets; ++i) {
    LoadUnitMotion(set, adwSets[i]);
    // Creating right after each read keeps just one raw motion file waiting at a time.
    set.m_Motions.CreatePending();
    progress.Step();
  }
  LoadUnitMotion(set, kHorseMotionSet);
  set.m_Motions.CreatePending();
  // The group file stays in memory across the sets, so neighbours that need the same group share
  // one read. It is dropped once the last set is resolved.
  if (pPattern != nullptr) pPattern->DropPatternFile();
}

void LoadOfficerCharacter(CActResourceSet& set, uint32_t dwOfficer) {
  const uint32_t dwModel = AsNumber(UnitTypeWord(dwOfficer, S_UNIT_TYPE::kWordModel));
  const uint32_t dwMotionSet = AsNumber(UnitTypeWord(dwOfficer, S_UNIT_TYPE::kWordMotionSet));
  LoadUnitModelAndCreate(set, dwModel, 0);
  LoadUnitModelAndCreate(set, dwModel, 1);
  ClampUnitTextures(set);
  LoadUnitMotionPack(set, dwMotionSet);
  set.m_Motions.CreatePending();
  // The bias is passed as 0 because the calls at the end write it into every created set anyway.
  if (const S_CHARA_RECORD* pRecord = CharaRecordOf(dwOfficer)) LoadCharacterWeapon(set, *pRecord, 0.0f);
  ClampFlagTextures(set);
  // This reaches all created sets of the three tables, the resident ones included, so it has to
  // follow every load above.
  set.m_UnitTextures.SetLodBias(kPlayerTextureLodBias);
  set.m_WeaponTextures.SetLodBias(kPlayerTextureLodBias);
  set.m_ItemTextures.SetLodBias(kPlayerTextureLodBias);
}

void LoadPlayerCharacters(CActResourceSet& set, uint32_t dwPlayers) {
  const CPlayerInfo& info = GetPlayerInfo();
  CPtnMotionMgr* pPattern = set.m_Motions.GetPatternMgr();
  for (uint32_t p = 0; p < dwPlayers && p < kMaxPlayers; ++p) {
    const S_PLAYER_RECORD& player = info.m_Player[p];
    const uint32_t dwModel = AsNumber(player.m_nCharacter);
    // The flow player's record wins over the character table's. It supplies both the costume and
    // the weapon, so the two stay consistent.
    const S_CHARA_RECORD* pRecord = player.m_pFlowPlayer != nullptr ? player.m_pFlowPlayer : CharaRecordOf(dwModel);
    const uint32_t dwCostume = pRecord != nullptr ? pRecord->m_dwVariant : 0;
    // Only the costume in use is loaded, unlike the battle load, which makes both for a player.
    LoadUnitModelAndCreate(set, dwModel, dwCostume);
    SetUnitTextureLodBias(set, dwModel, dwCostume, kPlayerTextureLodBias);
    if (pPattern != nullptr) pPattern->m_byTemporaryBuffer = 1;
    LoadUnitMotion(set, dwModel);
    set.m_Motions.CreatePending();
    // Dropped for each player in turn, so the pattern file does not hold memory while the weapon
    // and horse load.
    if (pPattern != nullptr) pPattern->DropPatternFile();
    if (pRecord != nullptr) LoadCharacterWeapon(set, *pRecord, kPlayerTextureLodBias);
    const int32_t nHorseRow = UnitTypeWord(kPlayerUnitTypeBase + p, S_UNIT_TYPE::kWordHorseRow);
    // A negative row, which also stands for a missing unit-type row, means no horse. The parameter
    // table is then not asked.
    if (const S_HORSE_PARAM* pHorse = nHorseRow >= 0 ? GetHorseParam(static_cast<uint32_t>(nHorseRow)) : nullptr) {
      LoadUnitModelAndCreate(set, pHorse->m_byModel, pHorse->m_byVariant);
    }
  }
  ClampUnitTextures(set);
  ClampFlagTextures(set);
}

void ReleaseNonResident(CActResourceSet& set) {
  set.m_UnitTextures.ReleaseExcept(kResidentUnitTextures, std::size(kResidentUnitTextures));
  // One key for each model, plus the further colours of the two flags: with 16 models and three
  // side colours that is 16 + 2 * 2 = 20. A third flag model would need the factor 2 raised.
  std::array<uint8_t, std::size(kResidentWeaponModels) + 2 * (kSideColourCount - 1)> abyKeys{};
  uint32_t n = 0;
  for (uint8_t byModel : kResidentWeaponModels) {
    const uint32_t dwVariants = IsFlagModel(byModel) ? kSideColourCount : 1;
    for (uint32_t v = 0; v < dwVariants; ++v) {
      abyKeys[n++] = static_cast<uint8_t>(GetWeaponTextureKey(byModel, IsFlagModel(byModel) ? v : kPlainWeaponVariant));
    }
  }
  set.m_WeaponTextures.ReleaseExcept(abyKeys.data(), n);
}

void EndScene(CActResourceSet& set) {
  set.m_dwWinCameraPointCount = 0;
  set.m_Motions.Shutdown();
  set.m_UnitModels.FreeRecords();
  set.m_WeaponModels.FreeRecords();
  set.m_ItemModels.FreeRecords();
  // The texture tables keep their records and resident sets, so the next scene starts without
  // loading those again.
  ReleaseNonResident(set);
}

void ReleaseCommon(CActResourceSet& set) {
  set.m_UnitTextures.FreeRecords();
  set.m_WeaponTextures.FreeRecords();
  set.m_ItemTextures.FreeRecords();
  FreeBulletData(set);
  FreeWeaponTables(set);
}
