// The AI data files read from a writer-built archive into a battle world: where each
// section lands, what a missing or damaged file leaves alone, and what the resume
// variant keeps.
#include "ai/ai_data_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "ai/battle_world.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/battle/ai_data_writer.h"
#include "tools/link_data_writer.h"
#include "tools/sample/battle/sample_ai_data.h"
#include "tools/sample/battle/sample_battle.h"

namespace {

// The writer has its own copies of the file ids and table sizes. Were one to differ from the
// loader's, the tests would build files the loader does not look for or would cut wrongly, so a
// mismatch stops the build.
static_assert(tools::kAiParamFileId == kAiParamFileId);
static_assert(tools::kStageAiFileId == kStageAiFileId);
static_assert(tools::CAiParamFileWriter::kKindTableBytes == kAiKindTableBytes);
static_assert(tools::CAiParamFileWriter::kLevelTableBytes == kAiLevelTableBytes);

constexpr int32_t kStage = 3;

// Column c of (set, kind, band) holds a value that names all four.
uint8_t LevelValue(bool bSetB, uint32_t dwKind, uint32_t dwBand, uint32_t dwColumn) {
  // The sum is cut to a byte: set B, kind 43, band 3, column 31 gives 128 + 86 + 21 + 31 = 266,
  // stored as 10. The checks call this same function, so both sides wrap alike.
  return static_cast<uint8_t>((bSetB ? 128 : 0) + dwKind * 2 + dwBand * 7 + dwColumn);
}

tools::CAiParamFileWriter MakeParams() {
  tools::CAiParamFileWriter params;
  for (uint32_t k = 0; k < tools::CAiParamFileWriter::kKindCount; ++k) {
    // Value i of kind k is 1000 x i + k, so a 16-bit word read back tells both: 3043 is value 3 of
    // kind 43.
    for (uint32_t i = 0; i < 8; ++i) params.SetKindValue(k, i, static_cast<uint16_t>(1000 * i + k));
    for (uint32_t b = 0; b < 4; ++b) {
      for (uint32_t c = 0; c < 32; ++c) {
        params.SetLevelColumn(false, k, b, c, LevelValue(false, k, b, c));
        params.SetLevelColumn(true, k, b, c, LevelValue(true, k, b, c));
      }
    }
  }
  return params;
}

tools::CStageAiFileWriter MakeStage() {
  tools::CStageAiFileWriter stage;
  stage.SetPlaneBit(0, 5, 7);
  // A rectangle's cells are clamped to 95 and a cell is 4 plane bits wide, so 95 x 4 + 3 = 383 is
  // the far corner's last bit.
  stage.SetPlaneBit(1, 383, 383);
  // Records 20 and 21 stand on the two sides of the limit: 127 is the last node number that counts
  // as used, 128 the first that does not.
  stage.m_Census[0] = 4;
  stage.m_Census[20] = 127;
  stage.m_Census[21] = 128;  // unused
  stage.m_Census[22] = 200;  // unused
  // A gate, then a region whose rectangle and points run past the world, then the end.
  stage.m_Regions.push_back({{100, 200}, {300, 400}, {1, 2, 3, 4}, {5, 6, 7, 8}, 0});
  // Values in range stand beside values just out of it: 959 stays and 960 becomes 959, 95 stays
  // and 96 becomes 95. 65535 and 255 would slip through a clamp that took them as signed.
  stage.m_Regions.push_back({{959, 960}, {65535, 0}, {90, 95, 96, 255}, {0, 0, 200, 100}, 2});
  return stage;
}

// Each test starts from a world filled with marks, opens a written archive, loads, and then looks
// for which marks are gone. The heap baseline must be taken after the archive is open and before
// the first load, because TearDown compares against it.
class AiDataFilesTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
    m_nSavedFlowStage = GetGameFlow()->m_iStage;
    Dirty();
  }
  void TearDown() override {
    GetGameFlow()->m_iStage = m_nSavedFlowStage;
    // Compared before the world and the base fixture are taken down, so the free bytes are counted
    // in the state the baseline was taken in.
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline) << "both files went back to the heap";
    m_pWorld.reset();
    ArchiveTestBase::TearDown();
  }

  // An empty vector leaves that file out of the archive, which is how a test gets a missing file.
  // The parameter file is stored plain and the stage file compressed, so a load goes through both
  // forms.
  void Open(const std::vector<uint8_t>& params, const std::vector<uint8_t>& stage, int32_t iStage = kStage) {
    CLinkDataWriter writer;
    if (!params.empty()) writer.SetPlain(kAiParamFileId, params);
    if (!stage.empty()) writer.SetCompressed(kStageAiFileId + static_cast<uint32_t>(iStage), stage);
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    // Taken after opening, so that memory the open archive holds is not counted as a leak of the
    // loader.
    m_dwHeapBaseline = HeapFreeBytes();
  }

  // Marks everything a load may write, so that what it leaves alone shows.
  void Dirty() {
    CBattleWorld& w = *m_pWorld;
    std::memset(w.m_AiParam, 0xee, sizeof(w.m_AiParam));
    std::memset(w.m_Region, 0xdd, sizeof(w.m_Region));
    std::memset(w.m_NavMap.m_byPlane0, 0xff, sizeof(w.m_NavMap.m_byPlane0));
    for (S_AREA_PRESENCE& record : w.m_Census) record = {7, 1, 5, {1, 2, 3}, {4, 5, 6}};
    w.m_NavMap.GetHash().AddTrackedUnit(17);
    w.m_NavMap.GetHash().MarkSideNear(9, 2);
  }
  // Looks at the whole table, so a single byte written by a failed load turns the answer false.
  bool ParamTableIsDirty() const {
    for (const S_AI_PARAM_ROW& row : m_pWorld->m_AiParam)
      for (uint8_t by : row.m_byColumn)
        if (by != 0xee) return false;
    return true;
  }
  // Samples one spot or two in each of three tables. True means these spots are untouched; false
  // means only that at least one of them changed.
  bool StageTablesAreDirty() const {
    const CBattleWorld& w = *m_pWorld;
    return w.m_Region[0].m_byKind == 0xdd && w.m_NavMap.m_byPlane0[100] == 0xff && w.m_Census[50].m_byNode == 7 &&
           w.m_Census[50].m_byPresent[2] == 3;
  }

  std::unique_ptr<CBattleWorld> m_pWorld;
  // Free heap bytes with the archive open and no AI file read. Open sets it; a test that writes
  // its own archive has to set it itself.
  uint32_t m_dwHeapBaseline = 0;
  int32_t m_nSavedFlowStage = 0;
};

TEST_F(AiDataFilesTest, WriterFilesLandInTheirTables) {
  Open(MakeParams().Write(), MakeStage().Write());
  ASSERT_TRUE(LoadAiData(*m_pWorld, kStage));
  const CBattleWorld& w = *m_pWorld;

  // Level rows: (22, or 198 for set B) + kind x 4 + band.
  struct Row {
    bool bSetB;
    uint32_t dwKind, dwBand;
  };
  // The picks include both ends of each set: set A runs from row 22 to 22 + 43 x 4 + 3 = 197,
  // directly before set B's first row 198, which ends at row 373.
  for (const Row& r : {Row{false, 0, 0}, Row{false, 0, 3}, Row{false, 17, 2}, Row{false, 43, 3}, Row{true, 0, 0},
                       Row{true, 25, 1}, Row{true, 43, 3}}) {
    const uint32_t dwRow = (r.bSetB ? 198 : 22) + r.dwKind * 4 + r.dwBand;
    for (uint32_t c : {0u, 12u, 28u, 31u}) {
      EXPECT_EQ(w.m_AiParam[dwRow].m_byColumn[c], LevelValue(r.bSetB, r.dwKind, r.dwBand, c))
          << "row " << dwRow << " column " << c;
    }
  }
  // Rows 0-21 hold the kind table, two 16-byte kind records per row.
  uint16_t wValue = 0;
  // Kind 43 is the second record of row 21 (43 / 2 = 21, remainder 1), hence byte 16, and its
  // value 3 lies 2 x 3 bytes further on.
  std::memcpy(&wValue, &w.m_AiParam[21].m_byColumn[16 + 2 * 3], 2);
  EXPECT_EQ(wValue, 3000 + 43);
  std::memcpy(&wValue, &w.m_AiParam[0].m_byColumn[2], 2);
  EXPECT_EQ(wValue, 1000);

  // Census: nodes as the file gives them (128 and above unused), the rest cleared.
  EXPECT_EQ(w.m_Census[0].m_byNode, 4);
  EXPECT_EQ(w.m_Census[20].m_byNode, 127);
  EXPECT_GE(w.m_Census[21].m_byNode, 128);
  EXPECT_GE(w.m_Census[22].m_byNode, 128);
  EXPECT_GE(w.m_Census[99].m_byNode, 128);
  for (const S_AREA_PRESENCE& record : w.m_Census) {
    // A cleared record is not all zero: its base side rests at 3.
    EXPECT_EQ(record.m_byBaseSide, 3);
    EXPECT_EQ(record.m_byPlanMarks, 0);
    // Both bytes are unsigned, so the sum is 0 only when each of them is.
    EXPECT_EQ(record.m_byPresent[2] + record.m_byHeading[0], 0);
  }

  // Regions: copied, clamped to the grid, and the list ends at 255.
  EXPECT_EQ(w.m_Region[0].m_byKind, 0);
  EXPECT_EQ(w.m_Region[0].m_wPointB[1], 400);
  EXPECT_EQ(w.m_Region[0].m_byRectB[3], 8);
  const S_REGION_ENTRY& far = w.m_Region[1];
  EXPECT_EQ(far.m_byKind, 2);
  EXPECT_EQ(far.m_wPointA[0], 959);
  EXPECT_EQ(far.m_wPointA[1], 959);
  EXPECT_EQ(far.m_wPointB[0], 959);
  EXPECT_EQ(far.m_byRectA[1], 95);
  EXPECT_EQ(far.m_byRectA[2], 95);
  EXPECT_EQ(far.m_byRectA[3], 95);
  EXPECT_EQ(far.m_byRectB[2], 95);
  EXPECT_EQ(far.m_byRectB[3], 95) << "100 is past the grid";
  for (uint32_t i = 2; i < kRegionEntryCount; ++i) EXPECT_EQ(w.m_Region[i].m_byKind, kRegionListEnd);

  // Planes, and the hash rebuilt from empty.
  EXPECT_TRUE(w.m_NavMap.TestPlane0(5, 7));
  // The marks had set this bit, so finding it clear shows that the plane is replaced and not
  // merged with what was there.
  EXPECT_FALSE(w.m_NavMap.TestPlane0(6, 7));
  EXPECT_TRUE(w.m_NavMap.TestPlane1(383, 383));
  EXPECT_EQ(w.m_NavMap.GetHash().GetTrackedUnit(0), COfficerSpatialHash::kTrackedNone);
  EXPECT_EQ(w.m_NavMap.GetHash().GetSidesNear(9), 0);
}

TEST_F(AiDataFilesTest, TheGameFlowsStageNamesTheStageFile) {
  // Only stage 22's file is in the archive, so the load without a stage argument succeeds only if
  // it takes the number from the game flow.
  Open(MakeParams().Write(), MakeStage().Write(), 22);
  GetGameFlow()->m_iStage = 22;
  EXPECT_TRUE(LoadAiData(*m_pWorld));
  EXPECT_EQ(m_pWorld->m_Census[20].m_byNode, 127);
}

TEST_F(AiDataFilesTest, AMissingStageFileKeepsTheParameterTableOnly) {
  Open(MakeParams().Write(), {});
  // A failed load is not all or nothing: the parameter table is filled before the stage file is
  // looked for, and it stays filled when the result is false.
  EXPECT_FALSE(LoadAiData(*m_pWorld, kStage));
  EXPECT_EQ(m_pWorld->m_AiParam[22 + 17 * 4 + 2].m_byColumn[5], LevelValue(false, 17, 2, 5));
  EXPECT_TRUE(StageTablesAreDirty());
  EXPECT_EQ(m_pWorld->m_NavMap.GetHash().GetTrackedUnit(0), 17) << "the hash is not rebuilt";
}

TEST_F(AiDataFilesTest, NoParameterFileOrNoStageLoadsNothing) {
  Open({}, MakeStage().Write());
  // The stage file is present here, yet its tables keep their marks: without the parameter file
  // the load ends before it writes them.
  EXPECT_FALSE(LoadAiData(*m_pWorld, kStage));
  EXPECT_TRUE(ParamTableIsDirty());
  EXPECT_TRUE(StageTablesAreDirty());
  for (int32_t iStage : {-1, 23, kFlowStageNone + 5}) {
    EXPECT_FALSE(LoadAiData(*m_pWorld, iStage)) << iStage;
    EXPECT_FALSE(ReloadAiData(*m_pWorld, iStage)) << iStage;
  }
  EXPECT_TRUE(ParamTableIsDirty());
}

// Damaged headers: a file shorter than its header, or a section offset that puts the
// section (partly) past the end, counts as a missing file and writes nothing of it.
TEST_F(AiDataFilesTest, DamagedHeadersFailAsMissingFiles) {
  const std::vector<uint8_t> goodParams = MakeParams().Write();
  const std::vector<uint8_t> goodStage = MakeStage().Write();
  struct Case {
    const char* pszName;
    bool bStageFile;
    int32_t nSection;    // -1: cut the file instead
    uint32_t dwOffset;   // new offset, or the cut length
    bool bLoads;
  };
  const uint32_t dwParamSize = static_cast<uint32_t>(goodParams.size());
  const uint32_t dwStageSize = static_cast<uint32_t>(goodStage.size());
  // The limits are tried from both sides: an offset of size - table bytes ends exactly at the end
  // and loads, one more fails. The huge offsets catch a check that adds in 32 bits: 0xfffffff0 +
  // 0x20 wraps to 0x10, which looks in range. Offset 0 loads because a section may overlap the
  // header.
  const std::vector<Case> aCases = {
      {"param file of 31 bytes", false, -1, 31, false},
      {"param file of 4 bytes", false, -1, 4, false},
      {"param file cut inside set B", false, -1, dwParamSize - 1, false},
      {"kind table past the end", false, 0, dwParamSize, false},
      {"set A one byte over", false, 1, dwParamSize - kAiLevelTableBytes + 1, false},
      {"set B at 0xffffffff", false, 2, 0xffffffffu, false},
      {"set B ends at the end", false, 2, dwParamSize - kAiLevelTableBytes, true},
      {"kind table over the header", false, 0, 0, true},
      {"stage file of 31 bytes", true, -1, 31, false},
      {"stage file cut inside the regions", true, -1, dwStageSize - 1, false},
      {"plane 1 past the end", true, 1, dwStageSize + 100, false},
      {"census at 0xfffffff0", true, 2, 0xfffffff0u, false},
      {"regions one byte over", true, 3, dwStageSize - kStageAiRegionBytes + 1, false},
      {"regions end at the end", true, 3, dwStageSize - kStageAiRegionBytes, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<uint8_t> params = goodParams;
    std::vector<uint8_t> stage = goodStage;
    std::vector<uint8_t>& file = c.bStageFile ? stage : params;
    if (c.nSection < 0) {
      file.resize(c.dwOffset);
    } else {
      // Overwrites the section's 4-byte offset in the header and leaves the file's length as it
      // was, so the offset alone decides the result.
      std::memcpy(file.data() + kAiDataSectionWord[c.nSection], &c.dwOffset, 4);
    }
    CloseLinkDataArchive();
    Open(params, stage);
    Dirty();
    EXPECT_EQ(LoadAiData(*m_pWorld, kStage), c.bLoads);
    // Only a damaged parameter file leaves this table marked; with a damaged stage file the
    // parameters are already in.
    EXPECT_EQ(ParamTableIsDirty(), !c.bLoads && !c.bStageFile);
    EXPECT_EQ(StageTablesAreDirty(), !c.bLoads);
    // Marked afresh so that the reload does not start from the first load's tables; of the reload,
    // only the result and the heap are checked.
    Dirty();
    EXPECT_EQ(ReloadAiData(*m_pWorld, kStage), c.bLoads);
    // Checked in each round, since the next Open takes a new baseline and TearDown would see the
    // last case alone.
    EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline);
  }
}

TEST_F(AiDataFilesTest, ReloadKeepsWhatTheSnapshotRestored) {
  Open(MakeParams().Write(), MakeStage().Write());
  COfficerSpatialHash& hash = m_pWorld->m_NavMap.GetHash();
  // Slots 1 to 4 are not set here, so a reload that rebuilt or packed the list would move unit 250
  // out of slot 5.
  hash.SetTrackedUnit(5, 250);
  ASSERT_TRUE(ReloadAiData(*m_pWorld, kStage));
  EXPECT_EQ(m_pWorld->m_AiParam[198].m_byColumn[0], LevelValue(true, 0, 0, 0));
  EXPECT_EQ(m_pWorld->m_Region[1].m_byRectA[3], 95);
  EXPECT_TRUE(m_pWorld->m_NavMap.TestPlane0(5, 7));
  EXPECT_FALSE(m_pWorld->m_NavMap.TestPlane0(6, 7));
  // The census, the tracked units in their slots and the side masks stay.
  EXPECT_EQ(m_pWorld->m_Census[50].m_byNode, 7);
  EXPECT_EQ(m_pWorld->m_Census[50].m_byHeading[1], 5);
  EXPECT_EQ(hash.GetTrackedUnit(0), 17);
  EXPECT_EQ(hash.GetTrackedUnit(5), 250);
  // Dirty marked side 2 near, which is bit 2 of the mask: 1 << 2 = 4.
  EXPECT_EQ(hash.GetSidesNear(9), 4);
}

TEST_F(AiDataFilesTest, TheSampleDataFilesLoadForStage0) {
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  tools::AppendSampleAiData(&entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "algo/algdata.bin");
  EXPECT_EQ(entries[1].name, "algo/alg00.bin");
  CLinkDataWriter writer;
  // The entries bring their own ids, so this test writes the archive without Open and takes the
  // heap baseline itself below.
  for (const tools::S_SAMPLE_ENTRY& entry : entries) writer.SetPlain(entry.dwId, entry.bytes);
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_dwHeapBaseline = HeapFreeBytes();
  ASSERT_TRUE(LoadAiData(*m_pWorld, 0));
  const CBattleWorld& w = *m_pWorld;
  // The field's three nodes are census spots 20-22; no base census, no regions.
  EXPECT_EQ(w.m_Census[20].m_byNode, tools::kSampleFirstAreaNode);
  EXPECT_EQ(w.m_Census[22].m_byNode, tools::kSampleFirstAreaNode + 2);
  EXPECT_GE(w.m_Census[0].m_byNode, 128);
  EXPECT_GE(w.m_Census[23].m_byNode, 128);
  EXPECT_EQ(w.m_Region[0].m_byKind, kRegionListEnd);
  // A wall rings the field's area cells in plane 0; its inside is open.
  constexpr int32_t nX0 = tools::kSampleFieldCellX0, nZ0 = tools::kSampleFieldCellZ0;
  constexpr int32_t nX1 = nX0 + tools::kSampleFieldCellsX - 1, nZ1 = nZ0 + tools::kSampleFieldCellsZ - 1;
  constexpr int32_t nZMid = (nZ0 + nZ1) / 2;
  // An area cell covers 4 x 4 plane bits, from cell x 4 to cell x 4 + 3. The checks take the cell
  // just outside the near edge, the first cell inside, the last open bit of the far corner, and
  // the ring's own corner diagonally beyond it.
  EXPECT_TRUE(w.m_NavMap.TestPlane0((nX0 - 1) * 4, nZMid * 4));
  EXPECT_FALSE(w.m_NavMap.TestPlane0(nX0 * 4, nZMid * 4));
  EXPECT_FALSE(w.m_NavMap.TestPlane0(nX1 * 4 + 3, nZ1 * 4 + 3));
  EXPECT_TRUE(w.m_NavMap.TestPlane0((nX1 + 1) * 4, (nZ1 + 1) * 4));
  // Level rows grow with the band.
  EXPECT_LT(w.m_AiParam[22 + 0].m_byColumn[20], w.m_AiParam[22 + 3].m_byColumn[20]);
}

}  // namespace
