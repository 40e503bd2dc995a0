// The weapon and bullet tables loaded from a writer-built archive: what a weapon
// number's entry and a model's row give, entries past the file's end, damaged and
// missing files, replacing a copy held before.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "app/archive/link_data_archive.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "tools/link_data_writer.h"

namespace {

// Loads the weapon, weapon model and bullet tables from archives written for each test, and checks
// lookups at and beyond their ends. Each test builds its files, opens them through Open, loads the
// tables and then queries them. The weapon lookups read from the resource set they are given,
// while GetBulletData takes only a row number and depends on the last load or free. TearDown frees
// the tables and compares the heap with the level taken once the archive was open.
class ActDataTablesTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_dwHeapBaseline = HeapFreeBytes();
  }
  void TearDown() override {
    // Both frees run after each test, so they have to accept a table that never loaded or was
    // already freed.
    FreeWeaponTables(m_Set);
    FreeBulletData(m_Set);
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline) << "the tables gave back every block";
    ArchiveTestBase::TearDown();
  }

  void Open(const CLinkDataWriter& writer) {
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    // The baseline is taken again here so that memory the open archive keeps is not counted
    // against the tables.
    m_dwHeapBaseline = HeapFreeBytes();
  }

  // Weapon w names models (w % 195) and (w + 1) % 195; model rows hold their number.
  static std::vector<S_WEAPON_DATA_ENTRY> WeaponEntries(uint32_t dwCount) {
    std::vector<S_WEAPON_DATA_ENTRY> a;
    for (uint32_t w = 0; w < dwCount; ++w) {
      // The modulo keeps numbers within 0 to 194, which fit a byte: weapon 179 names 179 and 180,
      // weapon 194 names 194 and 0.
      a.push_back(tools::MakeWeaponDataEntry(static_cast<uint8_t>(w % 195), static_cast<uint8_t>((w + 1) % 195)));
    }
    return a;
  }
  static std::vector<S_WEAPON_MODEL_DATA_ROW> ModelRows(uint32_t dwCount) {
    std::vector<S_WEAPON_MODEL_DATA_ROW> a(dwCount);
    for (uint32_t m = 0; m < dwCount; ++m) a[m].afVolume[0] = static_cast<float>(m);
    return a;
  }

  CActResourceSet m_Set;
  uint32_t m_dwHeapBaseline = 0;
};

TEST_F(ActDataTablesTest, WeaponEntriesAndRowsComeFromTheFilesWhole) {
  CLinkDataWriter writer;
  writer.SetPlain(kWeaponDataFileId, tools::BuildWeaponDataFile(WeaponEntries(180)));
  // The model table ends halfway through row 10.
  std::vector<uint8_t> abyRows = tools::BuildWeaponModelDataFile(ModelRows(11));
  // Rows 0 to 9 are whole and only 16 bytes of row 10 remain.
  abyRows.resize(10 * sizeof(S_WEAPON_MODEL_DATA_ROW) + 16);
  writer.SetCompressed(kWeaponModelDataFileId, abyRows);
  Open(writer);

  ASSERT_TRUE(LoadWeaponTables(m_Set));
  EXPECT_EQ(m_Set.m_dwWeaponDataSize, 180u * 16u);
  // This file is stored compressed, so the size kept must be the unpacked one.
  EXPECT_EQ(m_Set.m_dwWeaponModelDataSize, abyRows.size());

  S_WEAPON_DATA_ENTRY entry{};
  ASSERT_TRUE(GetWeaponDataEntry(m_Set, 100, &entry));
  EXPECT_EQ(entry.abyModel[0], 100);
  EXPECT_EQ(entry.abyModel[1], 101);
  ASSERT_TRUE(GetWeaponDataEntry(m_Set, 179, &entry));
  EXPECT_EQ(entry.abyModel[0], 179);
  // A weapon number whose entry lies past the file carries nothing.
  entry = tools::MakeWeaponDataEntry(7, 7);
  // Entry 180 would start at byte 2880, exactly the file's size, so it is the first one missing.
  EXPECT_FALSE(GetWeaponDataEntry(m_Set, 180, &entry));
  // In 32 bits this entry's offset is 0xfffffff0 and its end wraps to 0, so a plain comparison of
  // the end with the size would let it through.
  EXPECT_FALSE(GetWeaponDataEntry(m_Set, 0xffffffffu, &entry));
  EXPECT_EQ(entry.abyModel[0], 7) << "untouched";

  S_WEAPON_MODEL_DATA_ROW row{};
  ASSERT_TRUE(GetWeaponModelDataRow(m_Set, 9, &row));
  EXPECT_EQ(row.afVolume[0], 9.0f);
  EXPECT_FALSE(GetWeaponModelDataRow(m_Set, 10, &row)) << "a row the file holds only in part";
}

TEST_F(ActDataTablesTest, MissingFilesLeaveNoTable) {
  CLinkDataWriter writer;
  writer.SetPlain(kWeaponModelDataFileId, tools::BuildWeaponModelDataFile(ModelRows(4)));
  Open(writer);

  // False means that at least one table is missing, not that nothing was loaded; the set may still
  // own the other and must be freed.
  EXPECT_FALSE(LoadWeaponTables(m_Set));
  EXPECT_EQ(m_Set.m_pWeaponData, nullptr);
  EXPECT_NE(m_Set.m_pWeaponModelData, nullptr) << "the other table still loads";
  S_WEAPON_DATA_ENTRY entry{};
  EXPECT_FALSE(GetWeaponDataEntry(m_Set, 0, &entry));
  EXPECT_FALSE(LoadBulletData(m_Set));
  EXPECT_EQ(GetBulletData(0), nullptr);
}

TEST_F(ActDataTablesTest, ReloadingReplacesAndFreesTheCopyHeldBefore) {
  CLinkDataWriter writer;
  writer.SetPlain(kWeaponDataFileId, tools::BuildWeaponDataFile(WeaponEntries(195)));
  writer.SetPlain(kWeaponModelDataFileId, tools::BuildWeaponModelDataFile(ModelRows(195)));
  std::array<S_BULLET_DATA_ROW, 4> aBullets{};
  for (uint32_t i = 0; i < aBullets.size(); ++i) aBullets[i].bySpeed = static_cast<uint8_t>(10 + i);
  writer.SetPlain(kBulletDataFileId, tools::BuildBulletDataFile(aBullets));
  Open(writer);

  ASSERT_TRUE(LoadWeaponTables(m_Set));
  ASSERT_TRUE(LoadBulletData(m_Set));
  // The level with one copy of each table held. A reload that kept the old copy would lower it on
  // every pass.
  const uint32_t dwLoaded = HeapFreeBytes();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(LoadWeaponTables(m_Set));
    ASSERT_TRUE(LoadBulletData(m_Set));
    EXPECT_EQ(HeapFreeBytes(), dwLoaded) << "one copy of each table, pass " << i;
  }
  ASSERT_NE(GetBulletData(3), nullptr);
  // Row 3 is the last of four, with speed 10 + 3 = 13; row 4 is already past the end.
  EXPECT_EQ(GetBulletData(3)->bySpeed, 13);
  EXPECT_EQ(GetBulletData(4), nullptr);
  EXPECT_EQ(m_Set.m_dwBulletDataSize, 4u * sizeof(S_BULLET_DATA_ROW));

  FreeBulletData(m_Set);
  // The lookup must return null here rather than a pointer into the freed block.
  EXPECT_EQ(GetBulletData(0), nullptr) << "freeing the table forgets its rows";
}

TEST_F(ActDataTablesTest, BulletRowsTheFileHoldsOnlyInPartAreAbsent) {
  std::array<S_BULLET_DATA_ROW, 3> aBullets{};
  aBullets[1].bySpeed = 42;
  std::vector<uint8_t> aby = tools::BuildBulletDataFile(aBullets);
  // One byte short is enough to drop row 2, while row 1 before it stays readable.
  aby.resize(aby.size() - 1);
  CLinkDataWriter writer;
  writer.SetPlain(kBulletDataFileId, aby);
  Open(writer);

  ASSERT_TRUE(LoadBulletData(m_Set));
  ASSERT_NE(GetBulletData(1), nullptr);
  EXPECT_EQ(GetBulletData(1)->bySpeed, 42);
  EXPECT_EQ(GetBulletData(2), nullptr);
}

}  // namespace
