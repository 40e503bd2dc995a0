#include "actor/resources/motion_data_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "actor/resources/pack_view.h"
#include "engine/scene/motion/motion_data.h"
#include "tests/actor/motion_set_fixture.h"

namespace {

using actor_test::MotionSetTest;

constexpr uint32_t kBoth22And23 = 3u << 22;

// Own motions are told apart by their frame counts: motion j of a set runs j + 1 frames;
// pattern variants 110 + k, extra-pack motions 40 + j.
class MotionTableTest : public MotionSetTest {
 protected:
  // Pattern rows: row 0 lists motion 300 (variants of sets 20 and 21), row 1 motion 15
  // (one variant, set 33); group 0 holds both rows, so file 1298 holds (0,0), (0,1),
  // (1,0) as entries 0, 1, 2.
  void PutPatterns() {
    m_Table.aRowMotions = {{300}, {15}};
    m_Table.aRowSources = {{20, 21}, {33}};
    m_Table.setVariants[5] = {1, 0};
    m_Table.setVariants[7] = {1, 0xFF};
    m_Table.aGroups = {{0, 1}};
    Put(kPatternDataFile, tools::BuildPatternData(m_Table));
    std::vector<std::vector<uint8_t>> aVariants;
    for (uint32_t k = 0; k < 3; ++k) aVariants.push_back(tools::BuildMotionPack({{0, Motion(110.0f + k)}}));
    Put(kPatternMotionFileBase + 0, tools::BuildPack(aVariants));
  }
  // Set 5: own motions 0, 2, 14, 60; rows naming them, the player-only 15, the pattern
  // motion 300 twice (once with flag bits 22 and 23), a motion nobody has; an extra pack.
  tools::UnitMotionFile Set5() {
    tools::UnitMotionFile f;
    for (uint32_t j : {0u, 2u, 14u, 60u}) f.own[j] = Motion(static_cast<float>(j + 1));
    tools::SetUnitMotionRow(f, 0, 0, 0);
    tools::SetUnitMotionRow(f, 1, 0, 2, 3, 3);
    tools::SetUnitMotionRow(f, 14, 0, 14);
    tools::SetUnitMotionRow(f, 60, 0, 60);
    tools::SetUnitMotionRow(f, 15, 0, 15);
    tools::SetUnitMotionRow(f, 300, 0, 300);
    tools::SetUnitMotionRow(f, 301, kBoth22And23, 300);
    tools::SetUnitMotionRow(f, 5, 0, 499);
    f.bExtraPacks = true;
    f.extra[0][3] = Motion(43.0f);
    return f;
  }

  tools::PatternTable m_Table;
};

TEST_F(MotionTableTest, ComputerOfficerSetLeavesOutPlayerMotionsAndResolvesPatterns) {
  PutPatterns();
  PutSet(5, Set5());
  OpenArchive();
  m_Mgr.Init();
  CUnitMotionSet* pUnit = LoadSet(5);
  ASSERT_NE(pUnit, nullptr);

  struct Case {
    int32_t nRow;
    float fFrames;
    uint32_t dwSource;
  };
  // 14, 60 and 15 take row 0's animation: not held, and no pattern lookup for them.
  for (const Case& c : {Case{0, 1, 5}, Case{1, 3, 5}, Case{14, 1, 5}, Case{60, 1, 5}, Case{15, 1, 5},
                        Case{300, 111, 21}, Case{301, 111, 10}, Case{5, 1, 5}}) {
    EXPECT_EQ(Frames(pUnit->GetRowMotion(c.nRow)), c.fFrames) << c.nRow;
    EXPECT_EQ(pUnit->GetMotionRow(c.nRow)->dwSourceSet, c.dwSource) << c.nRow;
  }
  // Rows stay as stored: motion numbers and extra ids are not rewritten.
  EXPECT_EQ(pUnit->GetMotionRow(300)->dwMotion, 300u);
  EXPECT_EQ(pUnit->GetMotionRow(1)->dwModelMotion[0], 3u);
  EXPECT_EQ(pUnit->GetMotionRow(301)->adwFlags[0], kBoth22And23);
  // The extra pack's motion 3 for the first weapon; no second pack.
  EXPECT_EQ(Frames(pUnit->GetRowModelMotion(1, 0)), 43.0f);
  EXPECT_EQ(pUnit->GetRowModelMotion(1, 1), nullptr);
  EXPECT_EQ(pUnit->m_Own.FindResource(14), nullptr);
  EXPECT_EQ(pUnit->m_Own.FindResource(60), nullptr);
}

TEST_F(MotionTableTest, PlayerSetKeepsItsOwnPlayerMotionsAndLooksThemUpInPatterns) {
  PutPatterns();
  PutSet(5, Set5());
  OpenArchive();
  m_Mgr.Init();
  m_Mgr.m_abyPlayerSet[1] = 5;
  CUnitMotionSet* pUnit = LoadSet(5);
  ASSERT_NE(pUnit, nullptr);
  EXPECT_EQ(Frames(pUnit->GetRowMotion(14)), 15.0f);
  EXPECT_EQ(Frames(pUnit->GetRowMotion(60)), 61.0f);
  EXPECT_EQ(Frames(pUnit->GetRowMotion(15)), 112.0f);
  EXPECT_EQ(pUnit->GetMotionRow(15)->dwSourceSet, 33u);
}

TEST_F(MotionTableTest, SharedVariantIsReadOnceAndSetsWithoutExtrasGetNullExtras) {
  PutPatterns();
  PutSet(5, Set5());
  tools::UnitMotionFile f7;  // N = 3
  f7.own[0] = Motion(1.0f);
  f7.own[2] = Motion(1.25f, true);
  tools::SetUnitMotionRow(f7, 0, 0, 0);
  tools::SetUnitMotionRow(f7, 2, 0, 2, 0, 0);
  tools::SetUnitMotionRow(f7, 300, 0, 300, 0, 0);
  PutSet(7, f7);
  OpenArchive();
  m_Mgr.Init();
  m_Mgr.GetPatternMgr()->m_byTemporaryBuffer = 1;
  CUnitMotionSet* p5 = LoadSet(5);
  ASSERT_NE(p5, nullptr);
  EXPECT_EQ(m_Mgr.GetPatternMgr()->GetFileLoads(), 1u);
  m_Mgr.GetPatternMgr()->DropPatternFile();
  CUnitMotionSet* p7 = LoadSet(7);
  ASSERT_NE(p7, nullptr);
  EXPECT_EQ(p7->GetRowMotion(300), p5->GetRowMotion(300));
  EXPECT_EQ(m_Mgr.GetPatternMgr()->GetFileLoads(), 1u);
  // 1.25 seconds: 75 whole frames.
  EXPECT_EQ(Frames(p7->GetRowMotion(2)), 75.0f);
  EXPECT_EQ(p7->GetRowMotion(2)->GetFlags() & 0x0F, 0);
  for (int32_t n : {0, 2, 300}) {
    EXPECT_EQ(p7->GetRowModelMotion(n, 0), nullptr);
    EXPECT_EQ(p7->GetRowModelMotion(n, 1), nullptr);
  }
  // Releasing the sets gives units and extra packs back to their pools.
  m_Mgr.ReleaseAll();
  EXPECT_EQ(p5->m_byInUse, 0);
  EXPECT_EQ(p5->m_apExtra[0], nullptr);
  EXPECT_EQ(p5->GetRowMotion(0), nullptr);
}

TEST(MotionFramesTest, SecondsBecomeWholeFrames) {
  struct Case {
    double dSeconds;
    int32_t nFrames;
  };
  for (const Case& c : {Case{1.25, 75}, Case{0.0, 0}, Case{1.0 / 120.0, 1}, Case{0.0083, 0}, Case{2.0, 120}}) {
    EXPECT_EQ(MotionSecondsToFrames(c.dSeconds), c.nFrames) << c.dSeconds;
  }
}

// Damaged unit motion files and pattern tables: each is refused (or gives no pattern
// motions) without touching memory outside the file; the fixture checks the heap and
// the engine allocator are back at their baselines.
TEST_F(MotionTableTest, DamagedFilesFailCleanly) {
  PutPatterns();
  tools::UnitMotionFile good;
  good.own[0] = Motion(1.0f);
  tools::SetUnitMotionRow(good, 0, 0, 0);
  tools::SetUnitMotionRow(good, 300, 0, 300);
  const std::vector<uint8_t> abyGood = tools::BuildUnitMotionFile(good);

  struct Case {
    std::string sName;
    std::vector<uint8_t> aby;
  };
  std::vector<Case> aCases;
  for (size_t n : {size_t{0}, size_t{3}, size_t{15}, size_t{100}, abyGood.size() / 2, abyGood.size() - 1}) {
    aCases.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(abyGood.begin(), abyGood.begin() + n)});
  }
  auto patched = [&](size_t nAt, uint32_t dw) {
    std::vector<uint8_t> a = abyGood;
    std::memcpy(a.data() + nAt, &dw, 4);
    return a;
  };
  aCases.push_back({"huge N", patched(0, 0x40000000u)});
  aCases.push_back({"N = 2", patched(0, 2)});
  aCases.push_back({"entry sizes wrap", patched(4, 0xFFFFFFFFu)});
  aCases.push_back({"short rows", tools::BuildPack({std::vector<uint8_t>(32767), std::vector<uint8_t>(12288), {}})});
  aCases.push_back({"short attack rows", tools::BuildPack({std::vector<uint8_t>(32768), std::vector<uint8_t>(100), {}})});
  // The own-motion pack's count past its entry.
  aCases.push_back({"bad inner pack", patched(static_cast<size_t>(tools::PackDataStart(3)) + 32768 + 12288, 5000)});

  uint32_t dwSet = 8;
  for (const Case& c : aCases) Put(kUnitMotionFileBase + dwSet++, c.aby);
  OpenArchive();
  m_Mgr.Init();
  dwSet = 8;
  for (const Case& c : aCases) {
    EXPECT_EQ(LoadSet(dwSet++), nullptr) << c.sName;
  }
  // Sets outside 0-64 never reach a unit.
  EXPECT_EQ(CreateSet(65, abyGood), nullptr);
  EXPECT_EQ(CreateSet(-2, abyGood), nullptr);
  EXPECT_EQ(m_Mgr.GetPatternMgr()->FindPatternMotion(65, 300, nullptr), nullptr);
  // The good file still loads after all of them.
  EXPECT_NE(CreateSet(7, abyGood), nullptr);
}

TEST_F(MotionTableTest, NoFreeUnitRefusesTheSet) {
  tools::UnitMotionFile f;
  f.own[0] = Motion(1.0f);
  std::vector<uint8_t> aby = tools::BuildUnitMotionFile(f);
  OpenArchive();
  m_Mgr.Init();
  // 34 units: sets 0-33 fill them, the 35th set finds none (records are left for it).
  for (int32_t n = 0; n < CMotionDataMgr::kUnits; ++n) ASSERT_NE(CreateSet(n, aby), nullptr) << n;
  m_Mgr.ReleaseExcept(nullptr, 0);
  for (int32_t i = 0; i < CMotionDataMgr::kUnits; ++i) m_Mgr.GetUnit(i)->m_byInUse = 1;
  EXPECT_EQ(m_Mgr.Create(aby.data(), static_cast<uint32_t>(aby.size()), false, 3), nullptr);
  for (int32_t i = 0; i < CMotionDataMgr::kUnits; ++i) m_Mgr.GetUnit(i)->m_byInUse = 0;
}

TEST_F(MotionTableTest, PatternTableThatDoesNotFitItsEntriesGivesNoPatternMotions) {
  const auto base = [] {
    tools::PatternTable t;
    t.aRowMotions = {{300}, {15}};
    t.aRowSources = {{20, 21}, {33}};
    t.setVariants[5] = {1, 0};
    t.aGroups = {{0, 1}};
    return t;
  };
  // Values out of range are the next test's: they spoil only their own lookups.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> aCases;
  {
    std::vector<uint8_t> a = tools::BuildPatternData(base());
    a[static_cast<size_t>(tools::PackDataStart(5))] = 200;  // R past the tables
    aCases.emplace_back("R past the padded tables", a);
  }
  {
    std::vector<uint8_t> a = tools::BuildPatternData(base());
    a.pop_back();
    aCases.emplace_back("cut short", a);
  }

  tools::UnitMotionFile f;
  f.own[0] = Motion(1.0f);
  tools::SetUnitMotionRow(f, 300, 0, 300);
  std::vector<uint8_t> aby = tools::BuildUnitMotionFile(f);
  std::vector<std::vector<uint8_t>> aVariants;
  for (uint32_t k = 0; k < 3; ++k) aVariants.push_back(tools::BuildMotionPack({{0, Motion(110.0f + k)}}));
  Put(kPatternMotionFileBase + 0, tools::BuildPack(aVariants));
  Put(kPatternDataFile, aCases[0].second);
  OpenArchive();
  for (const auto& [sName, abyTable] : aCases) {
    CPtnMotionMgr ptn;
    EXPECT_FALSE(ptn.ParsePatternData(abyTable.data(), abyTable.size())) << sName;
    EXPECT_EQ(ptn.GetRowCount(), 0u) << sName;
    EXPECT_EQ(ptn.FindPatternMotion(5, 300, nullptr), nullptr) << sName;
  }
  // Through the table's load: the row falls back to row 0's animation.
  m_Mgr.Init();
  CUnitMotionSet* pUnit = CreateSet(5, aby);
  ASSERT_NE(pUnit, nullptr);
  EXPECT_EQ(pUnit->GetRowMotion(300), pUnit->GetRowMotion(0));
  EXPECT_EQ(Frames(pUnit->GetRowMotion(0)), 1.0f);
}

// One entry out of range among good ones. Rows 0-2 list motions 300, 301 and 302 (row 0
// with two variants, of sets 20 and 21; row 1 one, of set 33; row 2 one, of set 40); set
// 5 uses variants 1, 0 and 0; group 0 holds rows 0 and 1 (file 1298: variants (0,0),
// (0,1), (1,0) of 110, 111 and 112 frames), group 1 row 2 (file 1299: 120 frames). Each
// case spoils one entry: the table is kept, the lookup that reaches the entry answers
// none (its row falls back to row 0's animation) and every other lookup still resolves.
struct BadPatternEntry {
  const char* pszName;
  void (*pfnSpoil)(tools::PatternTable*);
  float afFrames[3];  // motions 300, 301, 302 of set 5; -1 none
};

void PrintTo(const BadPatternEntry& c, std::ostream* pOut) { *pOut << c.pszName; }

constexpr uint32_t kGoodSources[3] = {21, 33, 40};

class PatternEntryTest : public MotionSetTest, public testing::WithParamInterface<BadPatternEntry> {};

TEST_P(PatternEntryTest, OnlyTheLookupThatReachesTheEntryAnswersNone) {
  const BadPatternEntry& c = GetParam();
  tools::PatternTable t;
  t.aRowMotions = {{300}, {301}, {302}};
  t.aRowSources = {{20, 21}, {33}, {40}};
  t.setVariants[5] = {1, 0, 0};
  t.aGroups = {{0, 1}, {2}};
  c.pfnSpoil(&t);
  Put(kPatternDataFile, tools::BuildPatternData(t));
  std::vector<std::vector<uint8_t>> aGroup0;
  for (uint32_t k = 0; k < 3; ++k) aGroup0.push_back(tools::BuildMotionPack({{0, Motion(110.0f + k)}}));
  Put(kPatternMotionFileBase + 0, tools::BuildPack(aGroup0));
  Put(kPatternMotionFileBase + 1, tools::BuildPack({tools::BuildMotionPack({{0, Motion(120.0f)}})}));
  tools::UnitMotionFile f;
  f.own[0] = Motion(1.0f);
  for (uint32_t m : {300u, 301u, 302u}) tools::SetUnitMotionRow(f, m, 0, m);
  PutSet(5, f);
  OpenArchive();
  m_Mgr.Init();

  CPtnMotionMgr* pPtn = m_Mgr.GetPatternMgr();
  ASSERT_NE(pPtn, nullptr);
  EXPECT_EQ(pPtn->GetRowCount(), 3u);
  EXPECT_EQ(pPtn->GetVariantCount(), 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(300 + i);
    uint32_t dwSource = 99;
    EXPECT_EQ(Frames(pPtn->FindPatternMotion(5, 300 + i, &dwSource)), c.afFrames[i]);
    EXPECT_EQ(dwSource, c.afFrames[i] < 0.0f ? 99u : kGoodSources[i]);
  }
  // Through the set's load.
  CUnitMotionSet* pUnit = LoadSet(5);
  ASSERT_NE(pUnit, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(300 + i);
    const bool bNone = c.afFrames[i] < 0.0f;
    EXPECT_EQ(Frames(pUnit->GetRowMotion(static_cast<int32_t>(300 + i))), bNone ? 1.0f : c.afFrames[i]);
    EXPECT_EQ(pUnit->GetMotionRow(static_cast<int32_t>(300 + i))->dwSourceSet, bNone ? 5u : kGoodSources[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    OneBadEntry, PatternEntryTest,
    testing::Values(
        BadPatternEntry{"none", [](tools::PatternTable*) {}, {111, 112, 120}},
        BadPatternEntry{"source_set_65_of_the_variant_used",
                        [](tools::PatternTable* p) { p->aRowSources[0] = {20, 65}; }, {-1, 112, 120}},
        BadPatternEntry{"source_set_200_of_a_variant_not_used",
                        [](tools::PatternTable* p) { p->aRowSources[0] = {200, 21}; }, {111, 112, 120}},
        BadPatternEntry{"variant_past_its_row", [](tools::PatternTable* p) { p->setVariants[5] = {1, 1, 0}; },
                        {111, -1, 120}},
        BadPatternEntry{"variant_past_the_columns", [](tools::PatternTable* p) { p->setVariants[5] = {1, 0, 200}; },
                        {111, 112, -1}},
        BadPatternEntry{"group_row_past_the_table_before_the_row",
                        [](tools::PatternTable* p) { p->aGroups[0] = {0, 7, 1}; }, {111, -1, 120}},
        BadPatternEntry{"group_row_past_the_table_after_the_rows",
                        [](tools::PatternTable* p) { p->aGroups[0] = {0, 1, 0x1FE}; }, {111, 112, 120}},
        BadPatternEntry{"second_group_starts_past_the_table",
                        [](tools::PatternTable* p) { p->aGroups[1] = {9, 2}; }, {111, 112, -1}}),
    [](const testing::TestParamInfo<BadPatternEntry>& info) { return std::string(info.param.pszName); });

}  // namespace
