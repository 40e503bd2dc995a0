#include "ai/officer/officer_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/tables/param_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "tests/actor/motion_set_fixture.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tests/support/random_draws.h"

namespace {

constexpr uint32_t kOfficer = 7;
constexpr uint32_t kUnitTypeRow = 300;
// The riding motion the test's officer mounts in: its row carries row flag 18.
constexpr int16_t kRidingMotion = 100;

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

// Officer 7 of a battle: its action record, its actor slot in the battle's actor world
// playing rows of its own unit data, and the unit type of its entry, whose kind word
// the test sets. The unit data are writer-built unit motion files made into units by
// the motion table; a test that changes rows loads another file and switches to it.
// The unit-type row, the game-mode flags, the clock and the seed are put back afterwards.
class OfficerQueriesTest : public actor_test::MotionSetTest {
 protected:
  void SetUp() override {
    MotionSetTest::SetUp();
    if (HasFatalFailure()) return;
    OpenArchive();
    m_Mgr.Init();
    // Made after the heap's baseline is taken, and destroyed before it is checked.
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_dwSavedFrame = mode.m_dwFrame;
    m_dwSavedSeed = GetRandomSeed();
    mode.ClearFlagBits(~0u);
    mode.m_dwFrame = 0;
    SetRandomSeed(12345);

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_ActionMgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_ActionMgr);

    InitOfficerAiRecord(&m_Officer, kOfficer);
    m_Officer.m_dwFlags = kOfficerAiActive;
    tools::UnitMotionFile officer;
    SetRowFlags(officer, kRidingMotion, {18});
    Actor().m_pUnitData = LoadUnit(officer);
    Actor().m_nMotion = 1;
    Horse().m_pUnitData = LoadUnit(tools::UnitMotionFile{});
    ASSERT_NE(Actor().m_pUnitData, nullptr);
    ASSERT_NE(Horse().m_pUnitData, nullptr);
    m_pState->m_OfficerEntry[kOfficer].m_dwUnitType = kUnitTypeRow;
    m_SavedType = *GetUnitTypeData(kUnitTypeRow);
    SetKind(10);
  }
  void TearDown() override {
    *GetUnitTypeData(kUnitTypeRow) = m_SavedType;
    SetBattleActionMgr(nullptr);
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_dwFrame = m_dwSavedFrame;
    SetRandomSeed(m_dwSavedSeed);
    DestroyBattleState();
    MotionSetTest::TearDown();
  }

  // The unit the motion table makes of a writer-built unit motion file (a set of its
  // own for each file); null (and a failed expectation) when it is refused.
  const CUnitMotionData* LoadUnit(const tools::UnitMotionFile& file) {
    const CUnitMotionData* pUnit = CreateSet(m_nNextSet++, tools::BuildUnitMotionFile(file));
    EXPECT_NE(pUnit, nullptr);
    return pUnit;
  }
  // Sets row flags (0-63) of a motion row, each in the word it belongs to.
  static void SetRowFlags(tools::UnitMotionFile& file, uint32_t dwRow, std::initializer_list<uint32_t> flags) {
    uint32_t adw[2] = {};
    for (uint32_t n : flags) adw[n >> 5] |= Bit(n & 31);
    tools::SetUnitMotionRowFlags(file, dwRow, adw[0], adw[1]);
  }
  // Every flag of every motion row (and, with bAttackRows, of every attack row) set.
  static tools::UnitMotionFile EveryFlagSet(bool bAttackRows) {
    tools::UnitMotionFile file;
    for (uint32_t r = 0; r < kMotionRowCount; ++r) tools::SetUnitMotionRowFlags(file, r, ~0u, ~0u);
    for (uint32_t m = kFirstAttackMotion; bAttackRows && m < kMotionRowCount; ++m) {
      tools::SetUnitAttackRowFlags(file, m, ~0u, ~0u);
    }
    return file;
  }

  CActData& Actor() { return m_pWorld->m_aOfficer[kOfficer]; }
  CActHorse& Horse() { return m_pWorld->m_aHorse[0]; }
  void SetKind(int32_t nKind) { GetUnitTypeData(kUnitTypeRow)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind; }
  // The officer rides: its current motion has row flag 18, on the test's horse.
  void Mount() {
    Actor().m_nMotion = kRidingMotion;
    Actor().m_pMount = &Horse();
  }

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_ActionMgr;
  S_OFFICER_AI m_Officer{};
  S_UNIT_TYPE m_SavedType{};
  int32_t m_nNextSet = 0;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedFrame = 0;
  uint32_t m_dwSavedSeed = 0;
};

TEST_F(OfficerQueriesTest, AttackFlagsOnlyInAttackMotionsAndNeverFromMotionRows) {
  tools::UnitMotionFile file = EveryFlagSet(false);
  for (uint32_t m = kFirstAttackMotion; m < kMotionRowCount; ++m) {
    tools::SetUnitAttackRowFlags(file, m, Bit(4) | Bit(6) | Bit(13), 0);
  }
  tools::SetUnitAttackRowFlags(file, 400, Bit(4), 0);
  tools::SetUnitAttackRowFlags(file, 401, Bit(6), 0);
  tools::SetUnitAttackRowFlags(file, 402, Bit(13), 0);
  tools::SetUnitAttackRowFlags(file, 403, Bit(5) | Bit(7) | Bit(12) | Bit(14), 0);  // only neighbours
  tools::SetUnitAttackRowFlags(file, 404, 0, Bit(4) | Bit(6) | Bit(13));             // the second word
  Actor().m_pUnitData = LoadUnit(file);
  ASSERT_NE(Actor().m_pUnitData, nullptr);

  struct Case {
    int16_t nMotion;
    bool bFlag6, bFlag13, bFlag4, bAny;
  };
  const Case aCases[] = {
      {-1, false, false, false, false},  {0, false, false, false, false},   {319, false, false, false, false},
      {320, true, true, true, true},     {400, false, false, true, true},   {401, true, false, false, true},
      {402, false, true, false, true},   {403, false, false, false, false}, {404, false, false, false, false},
      {511, true, true, true, true},     {512, false, false, false, false}, {-32768, false, false, false, false},
  };
  for (const Case& c : aCases) {
    Actor().m_nMotion = c.nMotion;
    SCOPED_TRACE("motion " + std::to_string(c.nMotion));
    EXPECT_EQ(IsOfficerAttackFlag6Set(kOfficer), c.bFlag6);
    EXPECT_EQ(IsOfficerAttackFlag13Set(kOfficer), c.bFlag13);
    EXPECT_EQ(IsAttackFlag4Set(&m_Officer), c.bFlag4);
    EXPECT_EQ(IsAttackFlag4Or6Or13Set(&m_Officer), c.bAny);
  }
}

TEST_F(OfficerQueriesTest, EachMotionFlagQueryReadsItsOwnRowFlagOfTheCurrentMotion) {
  using Query = bool (*)(const S_OFFICER_AI*);
  const std::map<uint32_t, Query> queries = {
      {0, IsMotionFlag0Set},   {9, IsMotionFlag9Set},   {13, IsMotionFlag13Set}, {14, IsMotionFlag14Set},
      {22, IsMotionFlag22Set}, {23, IsMotionFlag23Set}, {40, IsMotionFlag40Set},
  };
  // Row 20 + i carries only flag i (0-63); the current motion chooses the row.
  tools::UnitMotionFile file;
  for (uint32_t n = 0; n < 64; ++n) SetRowFlags(file, 20 + n, {n});
  Actor().m_pUnitData = LoadUnit(file);
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  for (uint32_t n = 0; n < 64; ++n) {
    Actor().m_nMotion = static_cast<int16_t>(20 + n);
    for (const auto& [dwFlag, query] : queries) EXPECT_EQ(query(&m_Officer), dwFlag == n) << "row flag " << n << " asked " << dwFlag;
  }
  // Rows outside the unit data have no flags, whatever lies beside them.
  Actor().m_pUnitData = LoadUnit(EveryFlagSet(false));
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  for (const int16_t nMotion : {int16_t{-1}, int16_t{512}, int16_t{-32768}}) {
    Actor().m_nMotion = nMotion;
    for (const auto& [dwFlag, query] : queries) EXPECT_FALSE(query(&m_Officer)) << "motion " << nMotion << " flag " << dwFlag;
    EXPECT_FALSE(IsRiding(&m_Officer)) << nMotion;
    EXPECT_FALSE(IsStunned(&m_Officer)) << nMotion;
  }
}

TEST_F(OfficerQueriesTest, FlagTwoNeedsAnUndazedActorAndFlagElevenTheHoldTime) {
  tools::UnitMotionFile file;
  SetRowFlags(file, 5, {2, 11});
  Actor().m_pUnitData = LoadUnit(file);
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  Actor().m_nMotion = 5;
  EXPECT_TRUE(IsMotionFlag2Active(&m_Officer));
  Actor().m_dwActFlags = Bit(23);
  EXPECT_FALSE(IsMotionFlag2Active(&m_Officer));
  Actor().m_dwActFlags = ~Bit(23);
  EXPECT_TRUE(IsMotionFlag2Active(&m_Officer));

  struct Case {
    float fTime;
    bool bExpected;
  };
  for (const Case& c : {Case{0.0f, false}, Case{119.9f, false}, Case{120.0f, true}, Case{9999.0f, true}}) {
    Actor().m_fMotion5Time = c.fTime;
    EXPECT_EQ(IsHoldingMotionFlag11(&m_Officer), c.bExpected) << c.fTime;
  }
  Actor().m_nMotion = 6;  // the time alone is not enough
  EXPECT_FALSE(IsHoldingMotionFlag11(&m_Officer));
}

TEST_F(OfficerQueriesTest, MotionNumberTests) {
  // Which of IsInMotion12, 22Or23, 0Or68, 0Or56To58, 364To372 hold, as a string.
  const auto answers = [this] {
    std::string s;
    for (bool b : {IsInMotion12(&m_Officer), IsInMotion22Or23(&m_Officer), IsInMotion0Or68(&m_Officer),
                   IsInMotion0Or56To58(&m_Officer), IsInMotion364To372(&m_Officer)}) {
      s += b ? '1' : '0';
    }
    return s;
  };
  const std::map<int16_t, std::string> expected = {
      {-1, "00000"},  {0, "00110"},   {11, "00000"},  {12, "10000"},  {13, "00000"},  {21, "00000"},
      {22, "01000"},  {23, "01000"},  {24, "00000"},  {55, "00000"},  {56, "00010"},  {58, "00010"},
      {59, "00000"},  {67, "00000"},  {68, "00100"},  {69, "00000"},  {363, "00000"}, {364, "00001"},
      {372, "00001"}, {373, "00000"},
  };
  for (const auto& [nMotion, s] : expected) {
    Actor().m_nMotion = nMotion;
    EXPECT_EQ(answers(), s) << "motion " << nMotion;
  }
}

TEST_F(OfficerQueriesTest, IdleAndRecoveryMotionsDependOnTheUnitKind) {
  struct Case {
    int32_t nKind;
    int16_t nMotion;
    bool bIdle, b157Or158, bRecovery;
  };
  const Case aCases[] = {
      {23, 91, true, false, false},  {23, 158, false, false, false}, {23, 178, false, false, false},
      {23, 144, false, false, true}, {23, 5, false, false, false},   {23, 36, false, false, false},
      {26, 158, false, false, false}, {26, 144, false, false, true}, {26, 0, true, false, false},
      {10, 158, true, true, false},  {10, 157, false, true, false},  {10, 178, true, false, false},
      {10, 144, false, false, false}, {10, 5, false, false, true},   {10, 163, false, false, true},
      {0, 31, true, false, false},   {0, 44, true, false, false},    {0, 86, true, false, false},
      {0, 69, false, false, true},   {0, 70, false, false, true},    {0, 6, false, false, true},
      {0, 7, false, false, false},   {27, 36, false, false, true},   {24, 157, false, true, false},
  };
  for (const Case& c : aCases) {
    SetKind(c.nKind);
    Actor().m_nMotion = c.nMotion;
    SCOPED_TRACE("kind " + std::to_string(c.nKind) + " motion " + std::to_string(c.nMotion));
    EXPECT_EQ(IsInIdleMotion(&m_Officer), c.bIdle);
    EXPECT_EQ(IsInMotion157Or158(&m_Officer), c.b157Or158);
    EXPECT_EQ(IsInRecoveryMotion(&m_Officer), c.bRecovery);
  }
}

TEST_F(OfficerQueriesTest, RidingIsRowFlag18OrMotions64To67) {
  tools::UnitMotionFile file;
  SetRowFlags(file, 63, {18});
  SetRowFlags(file, 68, {18});
  SetRowFlags(file, 120, {17});  // a neighbouring flag only
  SetRowFlags(file, 121, {18 + 32});
  Actor().m_pUnitData = LoadUnit(file);
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  struct Case {
    int16_t nMotion;
    bool bWithFlags;  // rows 63 and 68 with flag 18
    bool bWithout;    // every row cleared
  };
  const Case aCases[] = {
      {62, false, false}, {63, true, false}, {64, true, true},     {65, true, true},   {66, true, true},
      {67, true, true},   {68, true, false}, {120, false, false},  {121, false, false},
  };
  for (const Case& c : aCases) {
    Actor().m_nMotion = c.nMotion;
    EXPECT_EQ(IsRiding(&m_Officer), c.bWithFlags) << "motion " << c.nMotion;
  }
  Actor().m_pUnitData = LoadUnit(tools::UnitMotionFile{});
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  for (const Case& c : aCases) {
    Actor().m_nMotion = c.nMotion;
    EXPECT_EQ(IsRiding(&m_Officer), c.bWithout) << "motion " << c.nMotion << " without flags";
  }
}

TEST_F(OfficerQueriesTest, StunnedByItsOwnRowOrItsHorsesOwnRow) {
  // The rider's rows 50 and 40 stun; the horse's row 40 stuns only in the second
  // horse unit.
  tools::UnitMotionFile rider;
  SetRowFlags(rider, 50, {17});
  SetRowFlags(rider, 40, {17});
  SetRowFlags(rider, kRidingMotion, {18});
  tools::UnitMotionFile stunnedHorse;
  SetRowFlags(stunnedHorse, 40, {17});
  Actor().m_pUnitData = LoadUnit(rider);
  const CUnitMotionData* pStunnedHorse = LoadUnit(stunnedHorse);
  ASSERT_NE(Actor().m_pUnitData, nullptr);
  ASSERT_NE(pStunnedHorse, nullptr);
  Actor().m_nMotion = 50;
  EXPECT_TRUE(IsStunned(&m_Officer));

  Mount();
  EXPECT_FALSE(IsStunned(&m_Officer));
  Horse().m_nMotion = 40;  // the rider's unit data does not count for the horse
  EXPECT_FALSE(IsStunned(&m_Officer));
  Horse().m_pUnitData = pStunnedHorse;
  EXPECT_TRUE(IsStunned(&m_Officer));

  // A rider without a horse pointer answers from its own motion alone.
  Actor().m_pMount = nullptr;
  EXPECT_FALSE(IsStunned(&m_Officer));
  // The horse of an officer on foot does not stun it.
  Actor().m_pMount = &Horse();
  Actor().m_nMotion = 1;
  EXPECT_FALSE(IsStunned(&m_Officer));
  Actor().m_nMotion = 65;  // riding by motion number
  EXPECT_TRUE(IsStunned(&m_Officer));
}

TEST_F(OfficerQueriesTest, RecoveryOfARiderFollowsItsHorsesMotion36) {
  SetKind(10);
  Mount();
  Horse().m_nMotion = 36;
  EXPECT_TRUE(IsInRecoveryMotion(&m_Officer));
  Horse().m_nMotion = 35;
  EXPECT_FALSE(IsInRecoveryMotion(&m_Officer));
  Horse().m_nMotion = 36;
  Actor().m_pMount = nullptr;  // no horse pointer: the officer alone
  EXPECT_FALSE(IsInRecoveryMotion(&m_Officer));
  Actor().m_pMount = &Horse();
  Actor().m_nMotion = 1;  // on foot
  EXPECT_FALSE(IsInRecoveryMotion(&m_Officer));
  SetKind(23);  // kinds 23 and 26 count motion 144 alone
  Actor().m_nMotion = 64;
  EXPECT_FALSE(IsInRecoveryMotion(&m_Officer));
}

TEST_F(OfficerQueriesTest, FighterMotionsAndTheChargeMotionOfTheEffectiveLevel) {
  struct MotionCase {
    int32_t nKind;
    int16_t nMotion;
    bool b340To347, b348, b416To418;
  };
  const MotionCase aMotions[] = {
      {6, 339, false, false, false},  {6, 340, true, false, false},   {21, 347, true, false, false},
      {21, 348, false, true, false},  {10, 415, false, false, false}, {10, 416, false, false, true},
      {10, 418, false, false, true},  {10, 419, false, false, false}, {5, 340, false, false, false},
      {22, 348, false, false, false}, {27, 416, false, false, false},
  };
  for (const MotionCase& c : aMotions) {
    SetKind(c.nKind);
    Actor().m_nMotion = c.nMotion;
    SCOPED_TRACE("kind " + std::to_string(c.nKind) + " motion " + std::to_string(c.nMotion));
    EXPECT_EQ(IsFighterInMotion340To347(&m_Officer), c.b340To347);
    EXPECT_EQ(IsFighterInMotion348(&m_Officer), c.b348);
    EXPECT_EQ(IsFighterInMotion416To418(&m_Officer), c.b416To418);
  }

  // The first power-up timer is the special state with its kind word, the second the
  // full-charge timer.
  struct ChargeCase {
    const char* pszName;
    int32_t nKind;
    int16_t nMotion;
    int8_t cCharge;
    float fSpecial;
    uint32_t dwSpecialKind;
    float fFullCharge;
    bool bExpected;
  };
  const ChargeCase aCharges[] = {
      {"kind word 2 keeps the own level 3", 10, 347, 3, 600.0f, 2, 0.0f, true},
      {"kind word 2 keeps the own level 2", 10, 347, 2, 600.0f, 2, 0.0f, false},
      {"level 2 in 345", 10, 345, 2, 0.0f, 0, 0.0f, true},
      {"level 0 in 341", 10, 341, 0, 0.0f, 0, 0.0f, true},
      {"level 1 in 343", 10, 343, 1, 0.0f, 0, 0.0f, true},
      {"level 1 not in 341", 10, 341, 1, 0.0f, 0, 0.0f, false},
      {"kind word 1 counts as 3", 10, 347, 0, 1.0f, 1, 0.0f, true},
      {"kind word 1 not running", 10, 347, 0, 0.0f, 1, 0.0f, false},
      {"full charge counts as 3", 10, 347, 1, 0.0f, 0, 5.0f, true},
      {"full charge, level 0 motion", 10, 341, 0, 0.0f, 0, 5.0f, false},
      {"no fighter", 27, 347, 3, 0.0f, 0, 0.0f, false},
      {"odd motion", 10, 342, 0, 0.0f, 0, 0.0f, false},
  };
  for (const ChargeCase& c : aCharges) {
    SetKind(c.nKind);
    Actor().m_nMotion = c.nMotion;
    Actor().m_Charge.m_cCharge = c.cCharge;
    Actor().m_aEffectTimer[kEffectTimerSpecial].fTime = c.fSpecial;
    Actor().m_nSpecialMode = c.dwSpecialKind;
    Actor().m_aEffectTimer[kEffectTimerFullCharge].fTime = c.fFullCharge;
    EXPECT_EQ(IsFighterInChargedMotion(&m_Officer), c.bExpected) << c.pszName;
  }
}

TEST_F(OfficerQueriesTest, FinishMotionsByKind) {
  struct Case {
    int32_t nKind;
    std::vector<int16_t> anFinish;
  };
  const std::vector<int16_t> anAsked = {322, 325, 327, 329, 330, 339, 419, 321, 328, 420};
  const Case aCases[] = {
      {6, {339, 419}},  {21, {339, 419}}, {27, {419}},
      {0, {322, 325, 327, 329, 330}},     {22, {322, 325, 327, 329, 330}},
      {23, {}},         {26, {}},
  };
  for (const Case& c : aCases) {
    SetKind(c.nKind);
    for (const int16_t nMotion : anAsked) {
      Actor().m_nMotion = nMotion;
      const bool bExpected = std::find(c.anFinish.begin(), c.anFinish.end(), nMotion) != c.anFinish.end();
      EXPECT_EQ(IsInFinishMotion(&m_Officer), bExpected) << "kind " << c.nKind << " motion " << nMotion;
    }
  }
}

TEST_F(OfficerQueriesTest, StatusTimersAndHitCount) {
  EXPECT_FALSE(HasStatusTimer(&m_Officer));
  Actor().m_fDizzyTimer = 30.0f;  // the daze is not one of the three
  EXPECT_FALSE(HasStatusTimer(&m_Officer));
  for (float CActData::*pTimer : {&CActData::m_fFrenzyTimer, &CActData::m_fSlowTimer, &CActData::m_fMarkTimer}) {
    Actor().*pTimer = 0.5f;
    EXPECT_TRUE(HasStatusTimer(&m_Officer));
    Actor().*pTimer = 0.0f;
    EXPECT_FALSE(HasStatusTimer(&m_Officer));
    Actor().*pTimer = -3.0f;
    EXPECT_FALSE(HasStatusTimer(&m_Officer));
    Actor().*pTimer = 0.0f;
  }

  struct Case {
    uint8_t byCount;
    int32_t nAtLeast;
    bool bExpected;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{3, 3, true}, Case{3, 4, false},
                        Case{3, -1, true}, Case{255, 255, true}, Case{255, 256, false}}) {
    Actor().m_bChainFlag = c.byCount;
    EXPECT_EQ(HasHitCountAtLeast(&m_Officer, c.nAtLeast), c.bExpected) << int(c.byCount) << " >= " << c.nAtLeast;
  }
}

TEST_F(OfficerQueriesTest, KindPredicates) {
  // Answers of IsFighterKind, IsCloseCombatKind, IsKind9To21, IsOtherFootKind,
  // IsRangedKind, IsFixedAimKind, IsNotKind22To28Or33, IsSpecialKindOrRiding (on foot).
  const std::map<int32_t, std::string> expected = {
      {0, "00010010"},  {2, "00010010"},  {3, "00011010"},  {4, "00011010"},  {5, "00010011"},
      {6, "11000010"},  {8, "11000010"},  {9, "11100010"},  {21, "11100010"}, {22, "00011101"},
      {23, "00000001"}, {24, "00011101"}, {25, "00011101"}, {26, "00000001"}, {27, "01000001"},
      {28, "00010001"}, {29, "00010011"}, {31, "00010011"}, {32, "00011010"}, {33, "00011001"},
      {34, "00010010"},
  };
  for (const auto& [nKind, s] : expected) {
    SetKind(nKind);
    std::string answers;
    for (bool b : {IsFighterKind(&m_Officer), IsCloseCombatKind(&m_Officer), IsKind9To21(&m_Officer),
                   IsOtherFootKind(&m_Officer), IsRangedKind(&m_Officer), IsFixedAimKind(&m_Officer),
                   IsNotKind22To28Or33(&m_Officer), IsSpecialKindOrRiding(&m_Officer)}) {
      answers += b ? '1' : '0';
    }
    EXPECT_EQ(answers, s) << "kind " << nKind;
    m_Officer.m_dwFlags = kOfficerAiActive;
    EXPECT_EQ(IsActiveNotKind22To28Or33(&m_Officer), s[6] == '1') << "kind " << nKind;
    m_Officer.m_dwFlags = 0;
    EXPECT_FALSE(IsActiveNotKind22To28Or33(&m_Officer)) << "inactive, kind " << nKind;
  }
  // Riding makes any kind special.
  SetKind(10);
  Mount();
  EXPECT_TRUE(IsSpecialKindOrRiding(&m_Officer));
}

TEST_F(OfficerQueriesTest, TheKindIsReadAfreshFromTheEntrysUnitType) {
  SetKind(10);
  EXPECT_TRUE(IsFighterKind(&m_Officer));
  SetKind(22);
  EXPECT_FALSE(IsFighterKind(&m_Officer));
  // Another unit type on the entry: its own kind word.
  const S_UNIT_TYPE savedOther = *GetUnitTypeData(kUnitTypeRow + 1);
  GetUnitTypeData(kUnitTypeRow + 1)->m_nWord[S_UNIT_TYPE::kWordKind] = 12;
  m_pState->m_OfficerEntry[kOfficer].m_dwUnitType = kUnitTypeRow + 1;
  EXPECT_TRUE(IsFighterKind(&m_Officer));
  *GetUnitTypeData(kUnitTypeRow + 1) = savedOther;
  // No unit type (467): no named kind, the neutral values.
  m_pState->m_OfficerEntry[kOfficer].m_dwUnitType = kUnitTypeCount;
  EXPECT_FALSE(IsFighterKind(&m_Officer));
  EXPECT_FALSE(IsRangedKind(&m_Officer));
  EXPECT_EQ(GetStopDistance(&m_Officer), 50.0f);
  EXPECT_EQ(GetMaxAimPitch(&m_Officer), kNoAimPitchLimit);
}

TEST_F(OfficerQueriesTest, KindValues) {
  struct Case {
    int32_t nKind;
    bool bRiding;
    float fStop, fMaxPitch, fMinPitch, fMinRanged;
  };
  constexpr float kNone = kNoAimPitchLimit;
  const Case aCases[] = {
      {24, true, 100.0f, 0.4712389f, -0.7853982f, -1.0f},  // riding is tested first
      {24, false, 400.0f, 0.4712389f, -0.7853982f, -1.0f},
      {22, false, 400.0f, kNone, kNone, 2000.0f},
      {26, false, 400.0f, kNone, kNone, -1.0f},
      {27, false, 50.0f, kNone, kNone, -1.0f},
      {21, false, 50.0f, kNone, kNone, -1.0f},
      {3, false, 50.0f, 0.4712389f, -0.7853982f, -1.0f},
      {4, false, 50.0f, 0.4712389f, -0.7853982f, -1.0f},
      {25, false, 400.0f, 0.4712389f, -0.7853982f, -1.0f},
      {32, false, 50.0f, 0.4712389f, kNone, -1.0f},
      {33, false, 50.0f, kNone, kNone, -1.0f},
      {22, true, 100.0f, kNone, kNone, 2000.0f},
  };
  for (const Case& c : aCases) {
    SetKind(c.nKind);
    Actor().m_nMotion = c.bRiding ? 65 : 1;
    SCOPED_TRACE("kind " + std::to_string(c.nKind) + (c.bRiding ? " riding" : ""));
    EXPECT_EQ(GetStopDistance(&m_Officer), c.fStop);
    EXPECT_EQ(GetMaxAimPitch(&m_Officer), c.fMaxPitch);
    EXPECT_EQ(GetMinAimPitch(&m_Officer), c.fMinPitch);
    EXPECT_EQ(GetMinRangedDistance(&m_Officer), c.fMinRanged);
  }
}

TEST_F(OfficerQueriesTest, GroupClassBusyAndUngroupedSupport) {
  struct Case {
    bool bActive;
    uint8_t byClass;
    int32_t nAction;
    bool bExpected;
  };
  const Case aCases[] = {
      {true, 4, 0, true},     {true, 5, 99, true},    {false, 4, 0, false},  {false, 5, 0, false},
      {true, 2, 131, true},   {true, 2, 134, false},  {false, 2, 131, false}, {true, 3, 134, true},
      {true, 3, 131, false},  {true, 0, 131, false},  {true, 6, 134, false}, {true, 10, 0, false},
  };
  for (const Case& c : aCases) {
    m_Officer.m_dwFlags = c.bActive ? uint32_t{kOfficerAiActive} : 0u;
    m_Officer.m_nGroupClass = c.byClass;
    m_Officer.m_nAction = c.nAction;
    EXPECT_EQ(IsGroupClassBusy(&m_Officer), c.bExpected)
        << (c.bActive ? "active" : "inactive") << " class " << int(c.byClass) << " action " << c.nAction;
  }

  // An active officer of group class 0, a foot kind outside close combat, on foot, not
  // of a player's unit; each change alone makes it something else.
  const auto support = [this](uint32_t dwFlags, uint8_t byClass, int32_t nKind, int16_t nMotion) {
    m_Officer.m_dwFlags = dwFlags;
    m_Officer.m_nGroupClass = byClass;
    SetKind(nKind);
    Actor().m_nMotion = nMotion;
    return IsUngroupedSupportOfficer(&m_Officer);
  };
  EXPECT_TRUE(support(kOfficerAiActive, 0, 3, 1));
  EXPECT_TRUE(support(kOfficerAiActive, 0, 23, 1));
  EXPECT_FALSE(support(0, 0, 3, 1));
  EXPECT_FALSE(support(kOfficerAiActive, 1, 3, 1));
  EXPECT_FALSE(support(kOfficerAiActive, 0, 6, 1));
  EXPECT_FALSE(support(kOfficerAiActive, 0, 27, 1));
  EXPECT_FALSE(support(kOfficerAiActive, 0, 3, 66));
  EXPECT_FALSE(support(kOfficerAiActive | kOfficerAiPlayerUnit, 0, 3, 1));
}

TEST_F(OfficerQueriesTest, JobByteAreaStatusAndLinkedRecord) {
  // Job 5's second flag byte (file word 3) set, every other job's clear.
  std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
  for (JobFileRecord& job : aJobs) job[0] = 1;
  aJobs[5][3] = 1;
  aJobs[6][2] = 1;  // the first flag byte, byte 8
  aJobs[6][4] = 1;  // the third, byte 10
  const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
  ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
  S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[kOfficer];
  struct Case {
    uint32_t dwUnit;
    uint32_t dwJob;
    bool bExpected;
  };
  for (const Case& c : {Case{12, 5, true}, Case{12, 6, false}, Case{12, 4, false}, Case{299, 5, true},
                        Case{12, kJobCount, false}, Case{12, 0xffffffffu, false}, Case{kUnitCount, 5, false}}) {
    entry.m_dwUnit = c.dwUnit;
    if (c.dwUnit < kUnitCount) m_pState->m_Unit[c.dwUnit].m_dwJob = c.dwJob;
    EXPECT_EQ(IsJobByte9Set(&m_Officer), c.bExpected) << "unit " << c.dwUnit << " job " << c.dwJob;
  }
  ParseJobFile(nullptr, 0);  // the table zeroed again, as the other tests find it

  struct AreaCase {
    uint8_t byArea;
    int32_t nStatus;
    bool bExpected;
  };
  for (const AreaCase& c : {AreaCase{3, 3, true}, AreaCase{3, 4, true}, AreaCase{3, 2, false}, AreaCase{3, 5, false},
                            AreaCase{127, 4, true}, AreaCase{128, 3, false}, AreaCase{255, 3, false}}) {
    m_Officer.m_nAreaId = c.byArea;
    if (c.byArea < kAreaNodeCount) m_pState->m_AreaNode[c.byArea].m_nStatus = c.nStatus;
    EXPECT_EQ(IsInStatus3Or4Area(&m_Officer), c.bExpected) << "area " << int(c.byArea) << " status " << c.nStatus;
  }

  S_OFFICER_AI linked{};
  InitOfficerAiRecord(&linked, 9);
  EXPECT_FALSE(IsLinkedActive(&m_Officer));
  m_Officer.m_pLinked = &linked;
  EXPECT_FALSE(IsLinkedActive(&m_Officer));
  linked.m_dwFlags = kOfficerAiActive;
  EXPECT_TRUE(IsLinkedActive(&m_Officer));
  m_Officer.m_dwFlags = 0;  // the linking officer's own state does not matter
  EXPECT_TRUE(IsLinkedActive(&m_Officer));
}

TEST_F(OfficerQueriesTest, LifeAndTimeDrawDrawsOnlyOnItsDrawingPaths) {
  struct Case {
    const char* pszName;
    float fLife;  // of 200
    uint8_t bySeconds;
    int32_t nDraw;  // the next draw mod 100; -1: no draw may happen
    bool bExpected;
  };
  const Case aCases[] = {
      {"ratio 0.25, 15 s", 50.0f, 15, -1, true},
      {"ratio 0.25, 14 s", 50.0f, 14, -1, false},
      {"ratio 0, 255 s", 0.0f, 255, -1, true},
      {"ratio 0.26, 29 s", 52.0f, 29, -1, false},
      {"ratio 0.26, 30 s, draw 50", 52.0f, 30, 50, true},
      {"ratio 0.26, 30 s, draw 49", 52.0f, 30, 49, false},
      {"ratio 0.5, 30 s, draw 50", 100.0f, 30, 50, true},
      {"ratio 0.51, 29 s", 102.0f, 29, -1, false},
      {"ratio 0.51, 30 s, draw 75", 102.0f, 30, 75, true},
      {"ratio 0.51, 30 s, draw 74", 102.0f, 30, 74, false},
      {"full life, 60 s, draw 99", 200.0f, 60, 99, true},
      {"full life, 60 s, draw 50", 200.0f, 60, 50, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Actor().m_Life.m_fLifeMax = 200.0f;
    Actor().m_Life.m_fLife = c.fLife;
    m_Officer.m_nSeconds = c.bySeconds;
    const uint32_t dwSeed = c.nDraw >= 0 ? test_support::SeedDrawing(static_cast<uint32_t>(c.nDraw)) : 777u;
    SetRandomSeed(dwSeed);
    DrawRandom();
    const uint32_t dwAfterOneDraw = GetRandomSeed();
    SetRandomSeed(dwSeed);
    EXPECT_EQ(PassesLifeAndTimeDraw(&m_Officer), c.bExpected);
    EXPECT_EQ(GetRandomSeed(), c.nDraw >= 0 ? dwAfterOneDraw : dwSeed) << "the generator moved wrongly";
  }
}

TEST_F(OfficerQueriesTest, OfficersWithoutAnActorAnswerFalseAndNeutral) {
  // Everything that could answer true is set on the officer slots and on horse 0 (actor
  // number 150), which an officer id of 150 must not reach.
  const CUnitMotionData* pEveryFlag = LoadUnit(EveryFlagSet(true));
  ASSERT_NE(pEveryFlag, nullptr);
  for (CActData& actor : m_pWorld->m_aOfficer) {
    actor.m_pUnitData = pEveryFlag;
    actor.m_nMotion = 330;
    actor.m_fMarkTimer = 10.0f;
  }
  Horse().m_pUnitData = pEveryFlag;
  Horse().m_nMotion = 330;
  Horse().m_fMarkTimer = 10.0f;
  SetKind(10);

  for (const uint32_t dwId : {150u, 151u, 249u, 250u, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE("officer id " + std::to_string(dwId));
    m_Officer.m_nId = dwId;
    SetRandomSeed(99);
    EXPECT_FALSE(IsOfficerAttackFlag6Set(static_cast<int32_t>(dwId)));
    EXPECT_FALSE(IsOfficerAttackFlag13Set(static_cast<int32_t>(dwId)));
    EXPECT_FALSE(IsAttackFlag4Or6Or13Set(&m_Officer));
    EXPECT_FALSE(IsMotionFlag0Set(&m_Officer));
    EXPECT_FALSE(IsRiding(&m_Officer));
    EXPECT_FALSE(IsStunned(&m_Officer));
    EXPECT_FALSE(HasStatusTimer(&m_Officer));
    EXPECT_FALSE(HasHitCountAtLeast(&m_Officer, 0));
    EXPECT_FALSE(IsInIdleMotion(&m_Officer));
    EXPECT_FALSE(IsFighterKind(&m_Officer)) << "an id without an entry has no kind";
    EXPECT_EQ(GetStopDistance(&m_Officer), 50.0f);
    m_Officer.m_nSeconds = 200;
    EXPECT_FALSE(PassesLifeAndTimeDraw(&m_Officer));
    EXPECT_EQ(GetRandomSeed(), 99u);
  }
  // Within 0-149 the slot answers whether or not it is in play.
  m_Officer.m_nId = 149;
  EXPECT_EQ(m_pWorld->m_aOfficer[149].m_bActive, 0);
  EXPECT_TRUE(IsMotionFlag0Set(&m_Officer));
  // Without an actor manager nothing is found.
  SetBattleActionMgr(nullptr);
  EXPECT_FALSE(IsMotionFlag0Set(&m_Officer));
  EXPECT_FALSE(IsOfficerAttackFlag6Set(149));
}

}  // namespace
