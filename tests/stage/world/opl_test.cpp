// The stage placement files: binding every section of a writer-made file, the lookups
// at and past their limits, the water file and its tail, and damaged files (counts,
// offsets, frames) refused.
#include "stage/world/opl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "platform/os.h"
#include "tests/stage/stage_fixture.h"
#include "tools/link_data_writer.h"

namespace {

using stage_test::MakeSampleOpl;

// Exercises the readers of a stage's placement file and water file along two routes. The fixture
// creates COpl, CFervr and COplw, writes an archive through Open and loads from it by stage
// number, then compares the free bytes of the game heap before and after, so a failed load that
// kept its image shows up in TearDown. The OplDamage tests skip archive and singletons: they build
// an image in memory, spoil one part of it and hand it to BindSections or BindImage on a local
// object. In both routes a refused file has to leave the object empty, with null from its lookups.
class OplTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    archive_test::ArchiveTestBase::SetUp();
    // Taken before the three Create calls, so that TearDown also counts whatever those objects
    // themselves hold on the game heap, not just the file images.
    m_dwFreeAtStart = HeapFreeBytes();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(CFervr::Create(), nullptr);
    ASSERT_NE(COplw::Create(), nullptr);
  }
  void TearDown() override {
    COpl::Destroy();
    COplw::Destroy();
    CFervr::Destroy();
    EXPECT_EQ(HeapFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    archive_test::ArchiveTestBase::TearDown();
  }
  // Has to run before a Load. ASSERT_TRUE leaves only this helper when opening fails; the calling
  // test goes on and then fails at its own Load.
  void Open(const CLinkDataWriter& writer) {
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
  }
  uint32_t m_dwFreeAtStart = 0;
};

TEST_F(OplTest, ALoadedFileBindsEverySectionAndItsLookups) {
  CLinkDataWriter archive;
  // The file id is the base plus the stage number, so this file answers to Load(7).
  archive.SetPlain(kOplFileIdBase + 7, MakeSampleOpl().Build());
  Open(archive);
  COpl* pOpl = COpl::Get();
  ASSERT_TRUE(pOpl->Load(7));
  EXPECT_EQ(pOpl->m_nLeadCount, 3u);
  // Lead records are 48 bytes long and the pointer is indexed in bytes, so 48 * 2 = 96 is the
  // first byte of the third record.
  EXPECT_EQ(pOpl->m_pLeadRecords[48 * 2], 2) << "lead records in place";
  ASSERT_EQ(pOpl->m_nInstanceCount, 2u);
  EXPECT_EQ(pOpl->GetInstance(1)->vPosition.x, -50.0f);
  EXPECT_EQ(pOpl->GetInstance(2), nullptr);
  const S_OPL_TAG tag = SplitOplTag(pOpl->GetInstance(1)->nTag);
  EXPECT_EQ(tag.nGroup, 64);
  EXPECT_EQ(tag.nIndex, 12);
  // Instance 0 carries a tag that names no group, and both halves come back as -1 rather than as
  // group 0, index 0.
  const S_OPL_TAG none = SplitOplTag(pOpl->GetInstance(0)->nTag);
  EXPECT_EQ(none.nGroup, -1);
  EXPECT_EQ(none.nIndex, -1);

  ASSERT_EQ(pOpl->m_nGroupCount, 2u);
  ASSERT_NE(pOpl->GetGroup(1), nullptr);
  EXPECT_EQ(pOpl->GetGroup(1)->dwMemberCount, 2u);
  EXPECT_EQ(pOpl->GetGroupMember(1, 1)->dwPart, 2u);
  EXPECT_EQ(pOpl->GetGroupMember(1, 1)->vPosition.x, -5.0f);
  // Group 1 has two members, so index 2 is the first one past its end. The member index is held
  // against the group's own count, not against the group data as a whole.
  EXPECT_EQ(pOpl->GetGroupMember(1, 2), nullptr);
  EXPECT_EQ(pOpl->GetGroup(2), nullptr);

  ASSERT_EQ(pOpl->m_nPartCount, 4u);
  EXPECT_EQ(pOpl->GetPart(3)->dwType, 2u);
  EXPECT_EQ(pOpl->GetPart(4), nullptr);

  // The limit itself is a type; one more is none.
  EXPECT_EQ(pOpl->m_nTypeLimit, 4u);
  ASSERT_NE(pOpl->GetType(4), nullptr);
  EXPECT_EQ(pOpl->GetType(4)->kind, 40);
  EXPECT_EQ(pOpl->GetType(5), nullptr);

  // The lookup goes by part number, not by position in the list. In the entry it returns, word 1
  // is the number of ids and the ids start at word 2: part 3 has the single id 9, and word 3 of
  // part 1's entry is its second id, 8.
  const uint32_t* pEntry = pOpl->FindDebrisEntry(3);
  ASSERT_NE(pEntry, nullptr);
  EXPECT_EQ(pEntry[1], 1u);
  EXPECT_EQ(pEntry[2], 9u);
  EXPECT_EQ(pOpl->FindDebrisEntry(1)[3], 8u);
  // Part 0 exists but has no debris entry, which gives null and not an empty entry.
  EXPECT_EQ(pOpl->FindDebrisEntry(0), nullptr);

  pOpl->Release();
  EXPECT_EQ(pOpl->m_pFile, nullptr);
  // Type 0 is the telling case after a release: the type limit itself counts as a type, so a limit
  // reset to zero would still let index 0 through. The lookup must also notice that no file is
  // bound.
  EXPECT_EQ(pOpl->GetType(0), nullptr);
  EXPECT_EQ(pOpl->GetPart(0), nullptr);
}

TEST_F(OplTest, AMissingFileOrStageNumberFailsTheLoad) {
  CLinkDataWriter archive;
  archive.SetPlain(kOplFileIdBase, MakeSampleOpl().Build());
  Open(archive);
  // The archive holds stage 0's file alone. Stage 1 has no file, and 23 and -1 are refused as
  // well. The Load(0) at the end shows that the archive itself was readable, so the failures above
  // come from the numbers asked for.
  EXPECT_FALSE(COpl::Get()->Load(1));
  EXPECT_FALSE(COpl::Get()->Load(23));
  EXPECT_FALSE(COpl::Get()->Load(-1));
  // The water file has an id base of its own, so stage 0's placement file does not stand in for
  // its missing water file.
  EXPECT_FALSE(COplw::Get()->Load(true, 0));
  EXPECT_TRUE(COpl::Get()->Load(0));
}

TEST_F(OplTest, AFileWithAMemberScaledBy1e30FailsTheLoadAndGivesItsImageBack) {
  tools::COplWriter writer = MakeSampleOpl();
  // 1e30 is a finite float, so a check for NaN and infinity alone would let it pass; it takes the
  // bound on scales to refuse it. The fourth component stays at 1 and plays no part.
  writer.aGroups[1].aMembers[0].vScale = {1e30f, 1e30f, 1e30f, 1.0f};
  CLinkDataWriter archive;
  archive.SetPlain(kOplFileIdBase + 4, writer.Build());
  Open(archive);
  EXPECT_FALSE(COpl::Get()->Load(4));
  // The image is already in memory when its frames are found bad, so the failing path has to give
  // it back and clear the pointer. With m_pFile left set, lookups would read a refused file.
  EXPECT_EQ(COpl::Get()->m_pFile, nullptr);
  EXPECT_EQ(COpl::Get()->GetGroup(1), nullptr);
  // The teardown checks that the image went back to the heap.
}

TEST_F(OplTest, TheWaterFileGivesItsRecordsAndItsTailWithoutTheLowBits) {
  tools::COplwWriter water;
  S_OPL_WATER record{};
  record.dwModel = 3;
  record.vBoxMax = {10.0f, 20.0f, 30.0f, 1.0f};
  water.aWaters = {record, record};
  // The two records are copies of one another except for this number, so reading record 0 in place
  // of record 1 would be noticed.
  water.aWaters[1].dwModel = 5;
  // Tail at 0x1000, the head says 0x1003.
  water.dwGap = 0x1000 - (32 + 2 * 80);
  // The head is 32 bytes and a water record 80, so the records end at 32 + 2 * 80 = 192 and the
  // gap fills up to 0x1000. The 3 is added to the stored offset only; the tail bytes themselves
  // stay at 0x1000.
  water.dwTailOffsetLowBits = 3;
  water.abyTail = {0xAB, 0xCD};
  CLinkDataWriter archive;
  archive.SetPlain(kOplwFileIdBase + 6, water.Build());
  Open(archive);

  COplw* pOplw = COplw::Get();
  ASSERT_TRUE(pOplw->Load(true, 6));
  // The member keeps the offset as the file states it, low bits included. They are dropped only
  // where the tail pointer is formed, as the check on CFervr below shows.
  EXPECT_EQ(pOplw->m_nTailOffset, 0x1003u);
  EXPECT_EQ(pOplw->m_nWaterCount, 2u);
  EXPECT_EQ(pOplw->GetWater(1)->dwModel, 5u);
  EXPECT_EQ(pOplw->GetWater(0)->vBoxMax.z, 30.0f);
  EXPECT_EQ(pOplw->GetWater(2), nullptr);
  // CFervr gets a pointer into the water file's image, not a copy of the tail. The pointer is
  // therefore good only as long as COplw keeps that image.
  ASSERT_EQ(CFervr::Get()->m_pTail, pOplw->m_pFile + 0x1000);
  EXPECT_EQ(CFervr::Get()->m_pTail[0], 0xAB);

  // A stage without water: empty, no tail.
  ASSERT_TRUE(pOplw->Load(false, 6));
  EXPECT_EQ(pOplw->m_pFile, nullptr);
  EXPECT_EQ(pOplw->GetWater(0), nullptr);
  // The load without water let go of stage 6's image, so the tail pointer into it has to be
  // cleared in the same step, or it would dangle.
  EXPECT_EQ(CFervr::Get()->m_pTail, nullptr);
}

// Each case rewrites one word of the sample file (or cuts it) so that a count or an
// offset reaches past what the file holds.
struct S_DAMAGE {
  const char* pName;
  // Picks the byte offset of the word to overwrite out of the layout the writer reported. The
  // lambdas in the table capture nothing, which is what lets them convert to this plain function
  // pointer.
  uint64_t (*pfnAt)(const tools::S_OPL_LAYOUT&);
  uint32_t dwValue;
};

TEST(OplDamage, EveryCountAndOffsetIsCheckedAgainstTheFile) {
  tools::S_OPL_LAYOUT layout{};
  // Build also fills in where each section landed, so the cases follow the writer's layout instead
  // of fixed file offsets.
  const std::vector<uint8_t> good = MakeSampleOpl().Build(&layout);
  // Some values are one too many, others are picked to overflow 32-bit sums. A group is a 48-byte
  // head, with its member count at byte 36, plus 64 bytes a member: group 0 ends at 48 + 64 = 112
  // and group 1 at 112 + 48 + 128 = 288, the end of the data. A third member in group 1 would need
  // 352. A count of 0x04000000 times 64 is 2^32, which is 0 in 32 bits and would look like a group
  // that fits.
  const S_DAMAGE kCases[] = {
      {"lead count", [](const tools::S_OPL_LAYOUT& l) { return l.qwLeadCount; }, 0x05555555},
      {"lead count wraps 32 bits", [](const tools::S_OPL_LAYOUT& l) { return l.qwLeadCount; }, 0xFFFFFFFF},
      {"instance count", [](const tools::S_OPL_LAYOUT& l) { return l.qwInstanceCount; }, 1000},
      {"group count beyond its table", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupCount; }, 3},
      {"offset table size", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupCount + 4; }, 0xFFFFFFF0},
      {"offset table size not whole words", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupCount + 4; }, 9},
      {"group data size", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupCount + 8; }, 0x7FFFFFFC},
      {"group offset outside the data", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupOffsets + 4; }, 0x1000},
      {"group offset at the data's end", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupOffsets; }, 48 + 64 + 48 + 128},
      {"group offset not aligned", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupOffsets; }, 2},
      // The last group's count: group 1 lies at 112 in the group data.
      {"member count", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupData + 112 + 36; }, 3},
      {"member count wraps", [](const tools::S_OPL_LAYOUT& l) { return l.qwGroupData + 36; }, 0x04000000},
      {"part count", [](const tools::S_OPL_LAYOUT& l) { return l.qwPartCount; }, 5},
      {"debris entry count", [](const tools::S_OPL_LAYOUT& l) { return l.qwDebrisCount; }, 3},
      {"debris word count", [](const tools::S_OPL_LAYOUT& l) { return l.qwDebrisCount + 4; }, 0x40000000},
      {"debris entry length", [](const tools::S_OPL_LAYOUT& l) { return l.qwDebrisList + 4; }, 6},
      {"debris entry length wraps", [](const tools::S_OPL_LAYOUT& l) { return l.qwDebrisList + 4; }, 0xFFFFFFFF},
      {"type limit", [](const tools::S_OPL_LAYOUT& l) { return l.qwTypeLimit; }, 5},
      {"type limit wraps", [](const tools::S_OPL_LAYOUT& l) { return l.qwTypeLimit; }, 0xFFFFFFFF},
  };
  COpl opl;
  // The undamaged file has to bind first, otherwise the refusals below would prove nothing. It
  // also leaves the object bound, so the first damaged case shows that a refusal drops the earlier
  // binding.
  ASSERT_TRUE(opl.BindSections(good.data(), good.size()));
  for (const S_DAMAGE& c : kCases) {
    std::vector<uint8_t> bad = good;
    const uint64_t qwAt = c.pfnAt(layout);
    // Guards the test's own write: a wrong layout offset stops here instead of writing past the
    // vector.
    ASSERT_LE(qwAt + 4, bad.size()) << c.pName;
    std::memcpy(bad.data() + qwAt, &c.dwValue, 4);
    // A copy on the heap of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> exact(bad.begin(), bad.end());
    EXPECT_FALSE(opl.BindSections(exact.data(), exact.size())) << c.pName;
    EXPECT_EQ(opl.m_pFile, nullptr) << c.pName;
    EXPECT_EQ(opl.GetType(0), nullptr) << c.pName;
  }
  // Cut short inside every section.
  const uint64_t kCuts[] = {0, 19, layout.qwInstanceCount + 10, layout.qwGroupOffsets + 4, layout.qwGroupData + 40,
                            layout.qwPartCount + 100, layout.qwDebrisList + 4, layout.qwTypeLimit + 2,
                            good.size() - 1};
  for (uint64_t qwCut : kCuts) {
    // The counts and offsets in front of the cut keep their good values, so only a comparison with
    // the size passed in can refuse these files. A cut at 0 is the empty file, and the last cut
    // lacks a single byte.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(qwCut));
    EXPECT_FALSE(opl.BindSections(cut.data(), cut.size())) << "cut at " << qwCut;
  }
  // A null image is refused even though the size given with it is not zero.
  EXPECT_FALSE(opl.BindSections(nullptr, 100));
}

// Frames the stage build would compose into world matrices: a value that is not finite
// or lies beyond its bound refuses the file, naming the record; values at their bounds
// and the fourth floats, which nothing reads, do not.
TEST(OplDamage, AFrameNotFiniteOrBeyondItsBoundRefusesTheFileNamingTheRecord) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The next float above the limit, the smallest value that has to be refused. The case below uses
  // it with a minus sign, so the bound must hold for the magnitude and not just upward.
  const float fPastPosition = std::nextafter(kOplPositionLimit, kInf);
  using Edit = std::function<void(tools::COplWriter&)>;
  // Returns a reference, so that an edit changes the writer's own record before the file is built.
  // It picks the last member of the last group, which a check that stops early would miss.
  auto member = [](tools::COplWriter& w) -> S_OPL_MEMBER& { return w.aGroups[1].aMembers[1]; };
  struct Case {
    const char* pszName;
    // A std::function and not a function pointer, because most of the edits capture the member
    // helper.
    Edit edit;
    const char* pszRecord;  // what the diagnostic names; null when the file binds
  };
  const Case kCases[] = {
      {"member scaled by 1e30", [&](auto& w) { member(w).vScale.y = 1e30f; }, "group 1 member 1 scale"},
      {"member scale NaN", [&](auto& w) { member(w).vScale.x = kNaN; }, "group 1 member 1 scale"},
      {"member angle infinite", [&](auto& w) { member(w).vRotation.z = -kInf; }, "group 1 member 1 angles"},
      {"member angle beyond its bound", [&](auto& w) { member(w).vRotation.x = 2000.0f; }, "group 1 member 1 angles"},
      {"member position past its bound", [&](auto& w) { member(w).vPosition.x = -fPastPosition; },
       "group 1 member 1 position"},
      {"first member's position NaN", [](auto& w) { w.aGroups[0].aMembers[0].vPosition.z = kNaN; },
       "group 0 member 0 position"},
      {"instance position 1e30", [](auto& w) { w.aInstances[0].vPosition.z = 1e30f; }, "instance 0 position"},
      {"instance position NaN", [](auto& w) { w.aInstances[1].vPosition.y = kNaN; }, "instance 1 position"},
      {"instance angle infinite", [](auto& w) { w.aInstances[1].vRotation.y = kInf; }, "instance 1 angles"},
      {"everything at its bound",
       [&](auto& w) {
         // The bounds are inclusive on both sides. The zeros show something more: a scale of 0 on
         // one axis is accepted, so the check has an upper bound on the magnitude and no lower
         // one.
         w.aInstances[0].vPosition = {kOplPositionLimit, -kOplPositionLimit, kOplPositionLimit, 1.0f};
         w.aInstances[0].vRotation = {-kOplAngleLimit, kOplAngleLimit, 0.0f, 0.0f};
         member(w).vScale = {-kOplScaleLimit, kOplScaleLimit, 0.0f, 1.0f};
         member(w).vRotation = {kOplAngleLimit, 0.0f, -kOplAngleLimit, 0.0f};
         member(w).vPosition = {-kOplPositionLimit, 0.0f, kOplPositionLimit, 1.0f};
       },
       nullptr},
      {"fourth floats not finite",
       [&](auto& w) {
         w.aInstances[1].vPosition.w = w.aInstances[1].vRotation.w = kNaN;
         member(w).vScale.w = member(w).vRotation.w = member(w).vPosition.w = kInf;
       },
       nullptr},
  };
  // The refusal text is read back from stderr, so debug output is switched on before the loop and
  // off again after it.
  plat::EnableDebugOutput(true);
  COpl opl;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    tools::COplWriter writer = MakeSampleOpl();
    c.edit(writer);
    const std::vector<uint8_t> bytes = writer.Build();
    // The capture encloses the bind alone. It is ended before the checks, so that gtest's own
    // messages do not end up in the captured text.
    testing::internal::CaptureStderr();
    const bool bBound = opl.BindSections(bytes.data(), bytes.size());
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    if (c.pszRecord == nullptr) {
      EXPECT_TRUE(bBound);
      // A file that binds must also be silent: a warning about a value exactly at its bound would
      // fail here.
      EXPECT_EQ(diagnostic, "");
      continue;
    }
    EXPECT_FALSE(bBound);
    EXPECT_EQ(opl.m_pFile, nullptr);
    EXPECT_EQ(opl.GetInstance(0), nullptr);
    // Looks for the text anywhere in the output, so the diagnostic may carry more before or after
    // it, such as the bad value. The group, member and field named must match.
    EXPECT_NE(diagnostic.find(std::string("stage placement file refused: ") + c.pszRecord), std::string::npos)
        << diagnostic;
  }
  plat::EnableDebugOutput(false);
}

TEST(OplDamage, TheWaterFileIsCheckedToo) {
  tools::COplwWriter water;
  water.aWaters.resize(2);
  water.abyTail = {1, 2, 3, 4};
  const std::vector<uint8_t> good = water.Build();
  COplw oplw;
  // No CFervr is created in this test, so binding an image must work without one.
  ASSERT_TRUE(oplw.BindImage(good.data(), good.size()));
  struct S_WATER_DAMAGE {
    const char* pName;
    uint32_t dwAt;
    uint32_t dwValue;
  };
  // The tail offset is the word at byte 0 and the water count the word at byte 16. Three waters
  // would need 32 + 3 * 80 = 272 bytes, more than this file has in front of its tail.
  const S_WATER_DAMAGE kCases[] = {{"water count", 16, 3},
                                   {"water count wraps", 16, 0xFFFFFFFF},
                                   {"tail past the end", 0, static_cast<uint32_t>(good.size() + 4)},
                                   {"tail offset huge", 0, 0xFFFFFFFC}};
  for (const S_WATER_DAMAGE& c : kCases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.dwAt, &c.dwValue, 4);
    EXPECT_FALSE(oplw.BindImage(bad.data(), bad.size())) << c.pName;
    EXPECT_EQ(oplw.GetWater(0), nullptr) << c.pName;
  }
  // One byte less than the 32-byte head, so the count and the offset are there but the head is not
  // whole.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 31);
  EXPECT_FALSE(oplw.BindImage(cut.data(), cut.size()));
  // A tail offset at the very end is an empty tail.
  std::vector<uint8_t> end = good;
  // Marks the edge of the offset check: an offset equal to the file size is accepted, while size +
  // 4 is refused in the table above.
  const uint32_t dwEnd = static_cast<uint32_t>(end.size());
  std::memcpy(end.data(), &dwEnd, 4);
  EXPECT_TRUE(oplw.BindImage(end.data(), end.size()));
}

}  // namespace
