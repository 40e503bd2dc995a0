// The parameter tables of the battle: unit types, skills, attack forms, jobs,
// temporary armies, base spaces and the built-in horse table. Each is a static table
// of fixed rows, zeroed when first touched and filled once at start-up by its loader;
// afterwards only the battle set-up changes them (the players' unit-type rows and
// horse rows). Row lookups outside a table answer null.
//
// Each file loader is a parse of the file's bytes, bounds-checked: a file too short
// for its records, or a container whose section lies past its end, leaves the whole
// table zeroed and returns false. Values are clamped to their ranges as they are read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/save/battle_rules_services.h"
#include "battle/tables/troop_template.h"

// Row counts; a row index equal to the count means none.
inline constexpr uint32_t kUnitTypeCount = 467;
inline constexpr uint32_t kSkillDataCount = 41;
inline constexpr uint32_t kSkillsPerCharacter = 49;
inline constexpr uint32_t kAFormCount = 3;
inline constexpr uint32_t kAFormValueCount = 20;
inline constexpr uint32_t kJobCount = 29;
inline constexpr uint32_t kJobFileWordCount = 98;
inline constexpr uint32_t kTmpArmyCount = 16;
inline constexpr uint32_t kBaseSpaceCount = 6;
inline constexpr uint32_t kHorseParamCount = 13;

// Archive identifiers of the table files.
inline constexpr uint32_t kUnitTypeFileId = 9;    // "common/unittype.bin", raw array
inline constexpr uint32_t kSkillFileId = 10;      // "common/skill.bin", section container
inline constexpr uint32_t kAFormFileId = 11;      // "common/aform.bin", section container
inline constexpr uint32_t kJobFileId = 12;        // "common/job.bin", section container
inline constexpr uint32_t kTmpArmyFileId = 13;    // "common/tmparmy.bin", raw array
inline constexpr uint32_t kBaseSpaceFileId = 14;  // "common/basespace.bin", raw array

// Unit-type word 0 below this marks a named officer.
inline constexpr int32_t kNamedOfficerTypeLimit = 332;

// One kind of fighter: eighteen 32-bit words. Word 0 below 332 marks a named officer,
// 332 and above generic soldier kinds. Rows 0 to 40 are the playable characters,
// rows 465 and 466 the two players' slots.
struct S_UNIT_TYPE {
  enum : uint32_t {
    kWordType = 0,
    kWordSoundSet = 2,    // 0 to 53; 54 none
    kWordModel = 3,       // 0 to 71
    kWordMotionSet = 4,   // 0 to 64
    kWordWeaponType = 5,  // 0 to 57; 58 none
    kWordAttack = 6,      // a computer officer's attack, defence and third value
    kWordDefence = 7,
    kWordThird = 8,
    kWordKind = 13,
    kWordVariant = 14,
    kWordSpecialClass = 15,  // 0 to 12; 13 none
    kWordHorseRow = 16,  // 0 to 12; 13 none
    kWordCount = 18,
  };
  int32_t m_nWord[kWordCount];
};
static_assert(sizeof(S_UNIT_TYPE) == 72);

// The effect ids (0 to 65) of one playable character's 49 skills.
struct S_SKILL_DATA {
  uint32_t m_dwEffect[kSkillsPerCharacter];
};
static_assert(sizeof(S_SKILL_DATA) == 196);

// One attack form: 20 signed values within -30..30.
struct S_AFORM_DATA {
  int32_t m_nValue[kAFormValueCount];
};
static_assert(sizeof(S_AFORM_DATA) == 80);

// One job: 96 32-bit words. Its forms are m_nForm[0 .. form count - 2].
struct S_JOB_DATA {
  int32_t m_nFormCount;     // 1 to 30
  int32_t m_nValue1;        // 0 to 30,000
  uint8_t m_abyFlag[4];     // three flags 0 or 1, then 0
  int32_t m_nValue3;        // 0 to 200
  int32_t m_nValue4;        // 0 to 20,000
  int32_t m_nValue5;        // 0 to 200
  int32_t m_nTableA[30];    // each -8..8
  int32_t m_nTableB[30];    // each -8..8
  int32_t m_nNoForm;        // always 467, the none unit type
  int32_t m_nForm[29];      // unit types 0 to 466
};
static_assert(sizeof(S_JOB_DATA) == 384);
static_assert(offsetof(S_JOB_DATA, m_abyFlag) == 8);
static_assert(offsetof(S_JOB_DATA, m_nTableA) == 24);
static_assert(offsetof(S_JOB_DATA, m_nTableB) == 144);
static_assert(offsetof(S_JOB_DATA, m_nNoForm) == 264);
static_assert(offsetof(S_JOB_DATA, m_nForm) == 268);

// A job row's defaults, taken before the row is read: the first six words 0 (the
// flag bytes with them), both tables 0, every form 467 (no unit type).
void ResetJobData(S_JOB_DATA* pJob);

// A temporary army: one troop definition, read as the scenario's are.
using S_TMPARMY_DATA = S_TROOP_TEMPLATE;

// Three choices of a job and a second word, for one kind of base slot.
struct S_BASESPACE_DATA {
  struct S_CHOICE {
    int32_t m_nJob;
    int32_t m_nUnitType;
  } m_Choice[3];
};
static_assert(sizeof(S_BASESPACE_DATA) == 24);

// One row of the horse table.
struct S_HORSE_PARAM {
  uint8_t m_byModel;    // 60 to 64
  uint8_t m_byVariant;  // 0 to 5
  uint8_t m_byByte2;
  uint8_t m_byGrade;  // 0 to 3
  uint16_t m_wAbility[5];  // each at most 500
};
static_assert(sizeof(S_HORSE_PARAM) == 14);
static_assert(offsetof(S_HORSE_PARAM, m_wAbility) == 4);

// Row accessors (null outside the table). The tables are built zeroed on first use.
S_UNIT_TYPE* GetUnitTypeData(uint32_t dwRow);
const S_SKILL_DATA* GetSkillData(uint32_t dwCharacter);
// The row is a named officer's (type word below 332); false outside the table.
bool IsUnitTypeNamedOfficer(uint32_t dwRow);
const S_AFORM_DATA* GetAFormData(uint32_t dwRow);
const S_JOB_DATA* GetJobData(uint32_t dwJob);
const S_TMPARMY_DATA* GetTmpArmyData(uint32_t dwRow);
S_HORSE_PARAM* GetHorseParam(uint32_t dwRow);
// The base-space table, read directly.
extern S_BASESPACE_DATA g_BaseSpaceData[kBaseSpaceCount];

// Parses of the table files: pData holds nSize bytes of the file.
// Unit types: 467 records of eighteen words. A record whose word 0 is -1 becomes a
// zero row; otherwise -1 in word 2 becomes 54, in word 5 58, in words 15 and 16 13,
// in word 17 3.
bool ParseUnitTypeFile(const uint8_t* pData, size_t nSize);
// Skills: a container whose record i (0 to 40) is 49 bytes, each widened to a word.
bool ParseSkillFile(const uint8_t* pData, size_t nSize);
// Attack forms: a container whose record i (0 to 2) is 20 signed words.
bool ParseAFormFile(const uint8_t* pData, size_t nSize);
// Jobs: a container whose record i (0 to 28) is 98 signed words.
bool ParseJobFile(const uint8_t* pData, size_t nSize);
// Temporary armies: 16 troop definitions of 128 bytes.
bool ParseTmpArmyFile(const uint8_t* pData, size_t nSize);
// Base spaces: 6 records of 24 bytes, as they stand.
bool ParseBaseSpaceFile(const uint8_t* pData, size_t nSize);

// A horse row from its values: a model outside 60 to 64 becomes 60, a variant above
// 5 becomes 0, a grade above 2 becomes 3, abilities of 500 and above become 500.
S_HORSE_PARAM MakeHorseParam(uint32_t dwModel, uint32_t dwVariant, uint32_t dwGrade, const uint32_t (&adwAbility)[5]);
// Fills the built-in horse table: rows 0 to 10 from the built-in values, rows 11 and
// 12 (the players' horses) as model 60 with every ability 1.
void LoadHorseParamTable();

// Loads one table file from the game-data archive, parses it and frees it. A file
// that does not load leaves the table zeroed; false then.
bool LoadUnitTypeTable();
bool LoadSkillTable();
bool LoadAFormTable();
bool LoadJobTable();
bool LoadTmpArmyTable();
bool LoadBaseSpaceTable();
// The start-up load of every table, in the order the battle relies on: unit types,
// horses, skills, attack forms, jobs, temporary armies, base spaces.
void LoadParamTables();


// A generic soldier id (345 to 464, four blocks of 30) moved into block dwBlock,
// keeping its place in the block; other ids unchanged.
int32_t RemapFormId(int32_t nId, uint32_t dwBlock);

// The stat bonus a skill effect adds (all zero for effects without one).
void GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut);
// pTarget += pAddend, each sum capped: stats 0 to 3 at 1,000, stats 4 to 6 at 500.
void AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend);
// The skill bit of an effect: effect - 9 for effects 9 to 65; kNoSkillBit otherwise.
inline constexpr uint32_t kNoSkillBit = 78;
uint32_t GetSkillBitIndex(uint32_t dwEffect);
