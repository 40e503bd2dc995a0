#include "tools/sample/battle/sample_actors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/motion_data_mgr.h"
#include "app/save/game_data.h"
#include "battle/core/scenario_army.h"
#include "battle/tables/param_tables.h"
#include "engine/scene/motion/motion_data.h"
#include "tools/engine/a1g_builder.h"
#include "tools/actor/act_table_writer.h"
#include "tools/actor/actor_asset_writer.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/pack_writer.h"
#include "tools/sample/battle/sample_actor_figures.h"
#include "tools/sample/battle/sample_battle.h"

namespace tools {

namespace {

constexpr size_t kOfficerCount = std::size(kSampleOfficerTypes);
static_assert(std::size(kSampleOfficerWeaponTypes) == kOfficerCount);
constexpr size_t kDemoCharacterCount = std::size(kSampleDemoCharacters);
static_assert(std::size(kSampleDemoWeaponTypes) == kDemoCharacterCount);

// Every named officer with assets of its own: the troops' officers, the demo
// characters, then every other character a new game can play (a second player may pick
// any of them); each with its weapon type and its variant of the shared pattern motions.
struct S_SAMPLE_NAMED_OFFICER {
  int32_t nType;
  int32_t nWeaponType;
  uint8_t byPatternVariant;
};
std::vector<S_SAMPLE_NAMED_OFFICER> SampleNamedOfficers() {
  // Officers 0 and 3 share the first variant, 1 and 2 the second; the characters take
  // them in turn.
  constexpr uint8_t kVariantOf[kOfficerCount] = {0, 1, 1, 0};
  std::vector<S_SAMPLE_NAMED_OFFICER> officers;
  for (size_t i = 0; i < kOfficerCount; ++i) {
    officers.push_back({kSampleOfficerTypes[i], kSampleOfficerWeaponTypes[i], kVariantOf[i]});
  }
  for (size_t i = 0; i < kDemoCharacterCount; ++i) {
    officers.push_back({kSampleDemoCharacters[i], kSampleDemoWeaponTypes[i], static_cast<uint8_t>(i % 2)});
  }
  // The other characters a new game can play, each with the weapon type its record
  // carries in a new game (weapon number 3 x character), so a player's officer holds a
  // weapon the battle loads; officers before them may have the same type.
  const auto pNewGame = std::make_unique<CGameData>();
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    if (pNewGame->m_aCharaRecord[c].m_byUnlocked == 0) continue;
    const auto nType = static_cast<int32_t>(c);
    const bool bNamed = std::any_of(officers.begin(), officers.end(),
                                    [nType](const S_SAMPLE_NAMED_OFFICER& o) { return o.nType == nType; });
    if (!bNamed) officers.push_back({nType, nType, static_cast<uint8_t>(officers.size() % 2)});
  }
  return officers;
}

// Horses 60-64; with the wolf, the tiger and the siege engines (65-71) their texture
// sets are the ones the start-up keeps.
constexpr uint32_t kFirstHorseModel = 60;
constexpr uint32_t kLastHorseModel = 64;
constexpr uint32_t kFirstAnimalModel = 60;
constexpr uint32_t kLastAnimalModel = 71;
constexpr uint32_t kMaxUnitVariants = 6;
constexpr uint32_t kWeaponGrades = 3;
// Weapon numbers a battle's lists can name are below 174 (174 carries no weapon).
constexpr uint32_t kWeaponDataEntries = kNoWeaponNumber + 1;
constexpr uint8_t kNoWeaponModel = 0xFF;
// Weapon models every battle loads in their plain variant (besides the two flags), and
// the weapon texture sets the start-up keeps (besides the flags').
constexpr uint8_t kCommonWeaponModels[] = {162, 165, 168, 174, 177, 183, 186, 189};
constexpr uint8_t kResidentWeaponTextures[] = {144, 147, 150, 153, 156, 159, 162, 165, 168, 174, 177, 183, 186, 189};

// The officers' own motions (0 standing, 1 running) and the two they share through the
// pattern table (2 and 3), which their rows 0-3 play; every other row plays motion 0.
constexpr uint32_t kStandMotion = 0;
constexpr uint32_t kRunMotion = 1;
constexpr uint16_t kSharedMotions[] = {2, 3};
// The fighters' walk rows end at 4; own motion 4 is their swing, which the normal
// attack's row plays.
constexpr uint32_t kLastWalkMotion = 4;
constexpr uint32_t kSwingMotion = 4;
constexpr float kSwingFrames = 30.0f;
constexpr float kSwingLift = 20.0f;
constexpr uint8_t kSwingVolumeKind = 18;
// A fighter's jump: row 22 in the air (own motion 5, repeated until it lands), then the
// landing on its feet, row 26 (own motion 6), back to standing.
constexpr uint32_t kJumpMotion = 22;
constexpr uint32_t kLandMotion = 26;
constexpr uint32_t kOwnJumpMotion = 5;
constexpr uint32_t kOwnLandMotion = 6;
constexpr float kJumpFrames = 40.0f;
constexpr float kLandFrames = 12.0f;
// A fighter's fall when struck down: knocked, bouncing, lying.
constexpr uint32_t kFirstKnockMotion = 278;
constexpr uint32_t kLastKnockMotion = 289;
constexpr uint16_t kLowBounceMotion = 299;
constexpr uint32_t kBounceMotions[][2] = {{270, 277}, {298, 301}};
constexpr uint16_t kDownMotion = 303;
constexpr uint16_t kNoNextMotion = 511;
// The attack pass keeps the poses of a body's hit nodes only for a full skeleton.
constexpr uint32_t kFighterSkeletonBones = 43;
// One officer of the enemy side, who starts far from the players, carries the whole
// skeleton the action effects hang their effects on, up to node 88 (the officers' node
// effects); the others keep the hit nodes alone, so what the players' views show near
// them stays as it was.
constexpr uint32_t kFullSkeletonBones = 89;
constexpr int32_t kFullSkeletonOfficer = kSampleOfficerTypes[2];
constexpr uint32_t kPatternGroup = 0;

// A computer officer's fighting values (attack, defence, life) and its three speed
// values (the third, first and second of the spawn's speeds: 0.1 x each a frame).
struct S_SAMPLE_FIGHTER {
  int32_t nAttack;
  int32_t nDefence;
  int32_t nLife;
  int32_t anSpeed[3];
};
// Named officers outlast several soldiers' blows; a soldier falls to a few.
constexpr S_SAMPLE_FIGHTER kSampleOfficerFighter = {60, 40, 240, {100, 125, 60}};
constexpr S_SAMPLE_FIGHTER kSampleSoldierFighter = {40, 20, 60, {90, 110, 50}};
constexpr uint32_t kTypeWordSpeed1 = 10;

// A unit-type row as the file stores it (-1: none).
UnitTypeFileRecord TypeRecord(int32_t nType, int32_t nModel, int32_t nMotionSet, int32_t nWeaponType,
                              int32_t nHorseRow, const S_SAMPLE_FIGHTER& fighter) {
  UnitTypeFileRecord r{};
  r[S_UNIT_TYPE::kWordType] = nType;
  r[S_UNIT_TYPE::kWordSoundSet] = -1;  // no sound set
  r[S_UNIT_TYPE::kWordModel] = nModel;
  r[S_UNIT_TYPE::kWordMotionSet] = nMotionSet;
  r[S_UNIT_TYPE::kWordWeaponType] = nWeaponType;
  r[S_UNIT_TYPE::kWordAttack] = fighter.nAttack;
  r[S_UNIT_TYPE::kWordDefence] = fighter.nDefence;
  r[S_UNIT_TYPE::kWordThird] = fighter.nLife;
  for (uint32_t i = 0; i < 3; ++i) r[kTypeWordSpeed1 + i] = fighter.anSpeed[i];
  r[S_UNIT_TYPE::kWordSpecialClass] = -1;
  r[S_UNIT_TYPE::kWordHorseRow] = nHorseRow;
  r[17] = -1;  // read as 3
  return r;
}

// A motion of bone 1 over the given frames; fLift raises the bone over its length, so
// motions can be told apart when played.
std::vector<uint8_t> SampleMotion(float fFrames, float fLift) {
  const float fSeconds = fFrames / 60.0f;
  A1gTrack track = A1gConstantTrack(zeb2::kMotionTrackQuatPos, 1, {0, 0, 0, 1, 0, 10, 0}, fSeconds);
  track.aCurves[5] = A1gLinearCurve(10.0f, 10.0f + fLift, fSeconds);
  A1gFile file;
  file.fLength = fFrames;
  file.aEntries = {A1gEntry{{track}}};
  return BuildA1gFile(file);
}

// A unit motion file whose rows 0 and 1 play own motions 0 and 1, with bShared rows 2
// and 3 the shared motions; the rest play motion 0; with bMountable (a horse's set) a
// rider may mount in rows 0 and 1 (row bit 7). With bFighter the set walks and
// strikes: standing and walking may start an attack (row bit 0), and with bJumps a jump
// (row bit 4); the walk rows 1 to 4 (ahead, back, right, left) move at the actor's
// first speed along its facing (row bit 11); the jump (row 22, in the air: row bit 14)
// lasts until the actor is back on the ground and lands in row 26; attack motion 320,
// the normal attack, plays own motion 4, a swing that raises bone 1, whose hit entry
// sweeps the bone's volume (kind 18, a bar a little in front of the body) through
// frames 4 to 16.
std::vector<uint8_t> SampleMotionSet(float fStandFrames, float fRunFrames, bool bShared, bool bFighter,
                                     bool bJumps = false, bool bMountable = false) {
  UnitMotionFile file;
  file.own[kStandMotion] = SampleMotion(fStandFrames, 0.0f);
  file.own[kRunMotion] = SampleMotion(fRunFrames, 2.0f);
  const uint32_t dwRowMountable = bMountable ? 1u << 7 : 0u;
  SetUnitMotionRow(file, kStandMotion, dwRowMountable, kStandMotion);
  SetUnitMotionRow(file, kRunMotion, dwRowMountable, kRunMotion);
  for (uint16_t wMotion : kSharedMotions) {
    if (bShared) SetUnitMotionRow(file, wMotion, 0, wMotion);
  }
  if (!bFighter) return BuildUnitMotionFile(file);

  constexpr uint32_t kRowMayAttack = 1u << 0;
  const uint32_t dwRowMayJump = bJumps ? 1u << 4 : 0u;
  constexpr uint32_t kRowWalkSpeedA = 1u << 11;
  constexpr uint32_t kRowInAir = 1u << 14;
  SetUnitMotionRowFlags(file, kStandMotion, kRowMayAttack | dwRowMayJump, 0);
  SetUnitMotionRow(file, kLastWalkMotion, 0, kRunMotion);
  for (uint32_t dwRow = kRunMotion; dwRow <= kLastWalkMotion; ++dwRow) {
    SetUnitMotionRowFlags(file, dwRow, kRowMayAttack | dwRowMayJump | kRowWalkSpeedA, 0);
  }
  file.own[kOwnJumpMotion] = SampleMotion(kJumpFrames, 0.0f);
  file.own[kOwnLandMotion] = SampleMotion(kLandFrames, -2.0f);
  SetUnitMotionRow(file, kJumpMotion, kRowInAir, kOwnJumpMotion);
  SetUnitMotionRowNext(file, kJumpMotion, kNoNextMotion);
  SetUnitMotionRow(file, kLandMotion, 0, kOwnLandMotion);
  SetUnitMotionRowNext(file, kLandMotion, static_cast<uint16_t>(kStandMotion));
  // A fighter struck down is knocked off its feet (rows 278-289, in the air and
  // knocked: row bits 14 and 22), lands in a low bounce (298-301, and the high and
  // steep ones 270-277, the same) and then lies in motion 303 until it leaves the
  // field.
  constexpr uint32_t kRowKnocked = 1u << 22;
  for (uint32_t dwRow = kFirstKnockMotion; dwRow <= kLastKnockMotion; ++dwRow) {
    SetUnitMotionRowFlags(file, dwRow, kRowInAir | kRowKnocked, 0);
    SetUnitMotionRowNext(file, dwRow, kLowBounceMotion);
  }
  for (const auto& span : kBounceMotions) {
    for (uint32_t dwRow = span[0]; dwRow <= span[1]; ++dwRow) {
      SetUnitMotionRowFlags(file, dwRow, kRowInAir | kRowKnocked, 0);
      SetUnitMotionRowNext(file, dwRow, kDownMotion);
    }
  }
  SetUnitMotionRowNext(file, kDownMotion, kNoNextMotion);

  file.own[kSwingMotion] = SampleMotion(kSwingFrames, kSwingLift);
  SetUnitMotionRow(file, kSampleAttackMotion, 0, kSwingMotion);
  S_ATTACK_ROW swing{};
  swing.aHit[0].byVolumeKind = kSwingVolumeKind;
  swing.aHit[0].byStartFrame = 4;
  swing.aHit[0].byEndFrame = 16;
  swing.aHit[0].byBaseDamage = 25;
  swing.aHit[1].byVolumeKind = 0xFF;
  swing.abyProjectile[0][0] = swing.abyProjectile[1][0] = 0xFF;
  swing.abyHitSpark[0] = swing.abyHitSpark[1] = 0xFF;
  swing.byAttackLevel = 3;
  std::memcpy(file.abyAttackRows.data() + size_t{kSampleAttackMotion - kFirstAttackMotion} * sizeof(S_ATTACK_ROW),
              &swing, sizeof(swing));
  return BuildUnitMotionFile(file);
}

// The pattern table: one row of the shared motions in two variants, the first from
// officer 0's set, the second from officer 1's; each named officer uses one of them
// (SampleNamedOfficers), the soldiers and horses none. The row is group 0, so pattern
// motion file 0 holds the two variants in that order.
PatternTable SamplePatternTable() {
  PatternTable table;
  table.aRowMotions = {{kSharedMotions[0], kSharedMotions[1]}};
  table.aRowSources = {{static_cast<uint8_t>(kSampleOfficerTypes[0]), static_cast<uint8_t>(kSampleOfficerTypes[1])}};
  for (const S_SAMPLE_NAMED_OFFICER& officer : SampleNamedOfficers()) {
    table.setVariants[static_cast<uint32_t>(officer.nType)] = {officer.byPatternVariant};
  }
  table.aGroups = {{0}};
  return table;
}

std::vector<uint8_t> SamplePatternFile(const PatternTable& table) {
  std::vector<std::vector<uint8_t>> aVariants;
  for (const auto& [dwRow, dwVariant] : PatternGroupVariants(table, kPatternGroup)) {
    // Column c of the row is motion c of the variant's pack.
    std::map<uint32_t, std::vector<uint8_t>> motions;
    for (uint32_t c = 0; c < table.aRowMotions[dwRow].size(); ++c) {
      motions[c] = SampleMotion(40.0f + 10.0f * static_cast<float>(dwVariant) + static_cast<float>(c), 4.0f);
    }
    aVariants.push_back(BuildMotionPack(motions));
  }
  return BuildPack(aVariants);
}

// Bullets: a straight missile of two seconds for every type; the catapult's rock
// (type 2) flies on an arc.
std::vector<uint8_t> SampleBulletData() {
  std::vector<S_BULLET_DATA_ROW> aRows(kBulletTypeCount);
  for (S_BULLET_DATA_ROW& row : aRows) {
    row.attack.aHit[0].byVolumeKind = 0;
    row.attack.aHit[0].byEndFrame = 120;  // lifetime
    row.attack.aHit[0].byBaseDamage = 10;
    row.attack.aHit[1].byVolumeKind = 0xFF;
    row.attack.byAttackLevel = 0;
    row.attack.abyHitSpark[0] = 0xFF;  // no stage-object hit effect
    row.wRadius = 20;
    row.bySpeed = 40;
    row.bySound = 0xFF;
    row.byModel = 0xFF;  // not shown
    row.byLaunchEffect = 0xFF;
  }
  aRows[2].dwFlags = kBulletFlagGravity;
  aRows[2].wRadius = 50;
  aRows[2].bySpeed = 60;
  return BuildBulletDataFile(aRows);
}

std::string Numbered(const char* pszFormat, uint32_t dwNumber) {
  char sz[64];
  std::snprintf(sz, sizeof(sz), pszFormat, dwNumber);
  return sz;
}

// The entries by archive identifier: several numbers share some files, which are
// written once.
class CActorEntries {
 public:
  void Add(uint32_t dwId, std::string name, std::vector<uint8_t> bytes) {
    if (dwId == kNoActFileId || m_entries.count(dwId) != 0) return;
    m_entries.emplace(dwId, S_SAMPLE_ENTRY{dwId, std::move(name), std::move(bytes)});
  }
  void AddUnitModel(uint32_t dwModel, uint32_t dwBones, EActorFigure eFigure, uint32_t dwSkeletonBones = 0) {
    Add(GetUnitModelFileId(dwModel), Numbered("action/unit/model/unit%02u.g1m", dwModel),
        BuildActorFigureModel(eFigure, dwBones, dwSkeletonBones));
  }
  // The texture set of a model's variant; variants that share a texture number share
  // the first one's colours.
  void AddUnitTexture(uint32_t dwModel, uint32_t dwVariant) {
    const uint32_t dwKey = GetUnitTextureNumber(dwModel, dwVariant);
    if (dwKey == kNoActTextureKey) return;
    Add(GetUnitTextureFileId(dwKey), Numbered("action/unit/texture/unit%03u.g1t", dwKey),
        BuildActorFigureTextureSet(SampleUnitColours(dwModel, dwVariant)));
  }
  void AddWeaponModel(uint32_t dwModel) {
    const uint32_t dwId = GetWeaponModelFileId(dwModel);
    Add(dwId, Numbered("action/weapon/model/wpn%03u.g1m", dwId - GetWeaponModelFileId(0)), BuildActorModel(1));
  }
  void AddWeaponTexture(uint32_t dwKey) {
    if (dwKey == kNoActTextureKey) return;
    const uint32_t dwId = GetWeaponTextureFileId(dwKey);
    Add(dwId, Numbered("action/weapon/texture/wpn%03u.g1t", dwId - GetWeaponTextureFileId(0)),
        BuildActorTextureSet(static_cast<uint8_t>(dwKey)));
  }
  // A weapon model with its texture set in variant v.
  void AddWeapon(uint32_t dwModel, uint32_t dwVariant) {
    AddWeaponModel(dwModel);
    AddWeaponTexture(GetWeaponTextureKey(dwModel, dwVariant));
  }
  void AddMotionSet(uint32_t dwSet, std::vector<uint8_t> bytes) {
    Add(GetUnitMotionFileId(dwSet), Numbered("action/unit/motion/unit%02u.bin", dwSet), std::move(bytes));
  }
  void MoveTo(std::vector<S_SAMPLE_ENTRY>* pEntries) {
    for (auto& [dwId, entry] : m_entries) pEntries->push_back(std::move(entry));
    m_entries.clear();
  }

 private:
  std::map<uint32_t, S_SAMPLE_ENTRY> m_entries;
};

constexpr uint32_t kSkinColour = 0xE0B48Cu;
constexpr uint32_t kManeColour = 0x1E1914u;

uint32_t ScaleColour(uint32_t dwColour, uint32_t dwNum, uint32_t dwDen) {
  uint32_t dwOut = 0;
  for (uint32_t dwShift : {0u, 8u, 16u}) dwOut |= (((dwColour >> dwShift) & 0xFFu) * dwNum / dwDen) << dwShift;
  return dwOut;
}

}  // namespace

S_ACTOR_COLOURS SampleUnitColours(uint32_t dwModel, uint32_t dwVariant) {
  struct S_NAMED {
    uint32_t dwModel;
    uint32_t dwColour;
  };
  static constexpr S_NAMED kNamed[] = {{0, 0xDC1E78u},  {1, 0xC8202Au},  {2, 0x96DC1Eu},  {5, 0x1EC8DCu},
                                       {6, 0xFF50C8u},  {7, 0x6E1E1Eu},  {10, 0x2840C8u}, {11, 0xE67814u},
                                       {12, 0xB428AAu}, {20, 0xDCC81Eu}, {21, 0x14A096u}, {30, 0x7832C8u}};
  for (const S_NAMED& named : kNamed) {
    if (named.dwModel != dwModel) continue;
    return {dwVariant == 0 ? named.dwColour : ScaleColour(named.dwColour, 4, 5), kSkinColour};
  }
  if (dwModel == static_cast<uint32_t>(kSampleSoldierModel)) {
    switch (dwVariant) {
      case 3: return {0x8C5A8Cu, kSkinColour};
      case 4: return {0xA05050u, kSkinColour};
      case 5: return {0x5A8C78u, kSkinColour};
      default: return {0x7890B4u, kSkinColour};
    }
  }
  static constexpr uint32_t kCoats[kMaxUnitVariants] = {0x3C2D23u, 0x282828u, 0xC8C8C3u,
                                                        0xA08C64u, 0xE6E1D7u, 0x5A4632u};
  if (dwModel >= kFirstAnimalModel) return {kCoats[dwVariant % kMaxUnitVariants], kManeColour};
  return {0x808080u, kSkinColour};
}

std::vector<UnitTypeFileRecord> BuildSampleUnitTypes() {
  std::vector<UnitTypeFileRecord> aRows(kUnitTypeCount, UnitTypeFileRecord{});
  // Every named officer is named by its own row of the name table, those the sample
  // battles do not field too: the records, results and course tables name them.
  for (int32_t nType = 0; nType < kNamedOfficerTypeLimit; ++nType) {
    aRows[static_cast<size_t>(nType)][S_UNIT_TYPE::kWordType] = nType;
  }
  for (const S_SAMPLE_NAMED_OFFICER& officer : SampleNamedOfficers()) {
    // A named officer plays its own model and motion set and rides the first horse.
    const int32_t nType = officer.nType;
    aRows[static_cast<size_t>(nType)] = TypeRecord(nType, nType, nType, officer.nWeaponType, 0, kSampleOfficerFighter);
  }
  // Every generic kind is the soldier: a battle's list always calls for some of them
  // (the kinds every battle needs, its troops' forms in their form block).
  for (int32_t nType = kNamedOfficerTypeLimit; nType < kPlayerUnitType1; ++nType) {
    aRows[static_cast<size_t>(nType)] =
        TypeRecord(nType, kSampleSoldierModel, kSampleSoldierMotionSet, kSampleSoldierWeaponType, -1,
                   kSampleSoldierFighter);
  }
  // The players' slots, which the battle set-up fills from the players' characters,
  // hold the first officer's row until then.
  aRows[kPlayerUnitType1] = aRows[static_cast<size_t>(kSampleOfficerTypes[0])];
  aRows[kPlayerUnitType2] = aRows[static_cast<size_t>(kSampleOfficerTypes[0])];
  return aRows;
}

void AppendSampleActors(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  CActorEntries entries;
  std::vector<S_WEAPON_DATA_ENTRY> aWeapons(kWeaponDataEntries, MakeWeaponDataEntry(kNoWeaponModel, kNoWeaponModel));
  auto addWeaponNumber = [&](uint32_t dwWeapon) {
    aWeapons[dwWeapon] = MakeWeaponDataEntry(static_cast<uint8_t>(dwWeapon), kNoWeaponModel);
    entries.AddWeapon(dwWeapon, kPlainWeaponVariant);
  };

  // The named officers: model, both costumes, motion set and weapon in every grade.
  const std::vector<S_SAMPLE_NAMED_OFFICER> officers = SampleNamedOfficers();
  for (size_t i = 0; i < officers.size(); ++i) {
    const auto dwOfficer = static_cast<uint32_t>(officers[i].nType);
    entries.AddUnitModel(dwOfficer, 3, EActorFigure::Person,
                         officers[i].nType == kFullSkeletonOfficer ? kFullSkeletonBones : kFighterSkeletonBones);
    entries.AddUnitTexture(dwOfficer, 0);
    entries.AddUnitTexture(dwOfficer, 1);
    // The first demo character (after the battle's own officers) may jump; the other
    // fighters keep their feet: the computer walks its officers with the jump's button,
    // so a computer-driven fighter that may jump hops whenever it sets off.
    const bool bJumps = i == kOfficerCount;
    entries.AddMotionSet(dwOfficer, SampleMotionSet(60.0f + static_cast<float>(i), 30.0f, true, true, bJumps));
    for (uint32_t g = 0; g < kWeaponGrades; ++g) {
      addWeaponNumber(static_cast<uint32_t>(officers[i].nWeaponType) * kWeaponGrades + g);
    }
  }
  // The soldiers.
  entries.AddUnitModel(kSampleSoldierModel, 2, EActorFigure::Person, kFighterSkeletonBones);
  for (uint32_t v : kSampleSoldierVariants) entries.AddUnitTexture(kSampleSoldierModel, v);
  entries.AddMotionSet(kSampleSoldierMotionSet, SampleMotionSet(50.0f, 24.0f, false, true));
  addWeaponNumber(static_cast<uint32_t>(kSampleSoldierWeaponType) * kWeaponGrades);
  // The horses, and every animal and siege-engine texture set.
  for (uint32_t m = kFirstHorseModel; m <= kLastHorseModel; ++m) entries.AddUnitModel(m, 3, EActorFigure::Horse);
  for (uint32_t m = kFirstAnimalModel; m <= kLastAnimalModel; ++m) {
    for (uint32_t v = 0; v < kMaxUnitVariants; ++v) entries.AddUnitTexture(m, v);
  }
  entries.AddMotionSet(kHorseMotionSet, SampleMotionSet(40.0f, 20.0f, false, false, false, true));

  // The weapons every battle loads, the banner in every design and the flags in every
  // side colour; the weapon texture sets the start-up keeps.
  for (uint8_t byModel : kCommonWeaponModels) entries.AddWeapon(byModel, kPlainWeaponVariant);
  for (uint32_t d = 0; d < kBannerDesignCount; ++d) entries.AddWeapon(kBannerWeaponModel, d);
  for (uint32_t c = 0; c < kSideColourCount; ++c) {
    entries.AddWeapon(kFlagWeaponModelA, c);
    entries.AddWeapon(kFlagWeaponModelB, c);
  }
  for (uint8_t byKey : kResidentWeaponTextures) entries.AddWeaponTexture(byKey);

  // The pattern table and its one pattern motion file.
  const PatternTable table = SamplePatternTable();
  entries.Add(kPatternDataFile, "action/unit/motion/PtnData.bin", BuildPatternData(table));
  entries.Add(kPatternMotionFileBase + kPatternGroup, Numbered("action/unit/motion/ptn%u.bin", kPatternGroup),
              SamplePatternFile(table));

  // The item packs and the whole-file tables.
  entries.Add(kItemModelPackFileId, "action/item/item.bin", BuildItemModelPack());
  entries.Add(kItemTexturePackFileId, "action/item/item.bin2", BuildItemTexturePack());
  entries.Add(kWeaponDataFileId, "action/weapon/model/WeaponData.bin", BuildWeaponDataFile(aWeapons));
  // Every weapon model the default volume row.
  const S_WEAPON_MODEL_DATA_ROW volume{{-1.0f, -1.0f, -1.0f, 11.0f, 2.0f, 2.0f, 0.0f, 0.0f}};
  entries.Add(kWeaponModelDataFileId, "action/weapon/model/WeaponModelData.bin",
              BuildWeaponModelDataFile(std::vector<S_WEAPON_MODEL_DATA_ROW>(kWeaponModelCount, volume)));
  entries.Add(kBulletDataFileId, "action/unit/motion/BulletData.bin", SampleBulletData());
  entries.MoveTo(pEntries);
}

}  // namespace tools
