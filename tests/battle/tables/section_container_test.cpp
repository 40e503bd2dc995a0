#include "battle/tables/section_container.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/battle/param_table_writer.h"

namespace {

std::vector<std::vector<uint8_t>> ThreeSections() { return {{1, 2, 3}, {4, 5, 6, 7, 8}, {9}}; }

TEST(SectionContainer, FindsEachSectionAtTheOffsetInItsOddHeaderWord) {
  const auto abyFile = BuildSectionContainerFile(ThreeSections());
  const CSectionContainer container(abyFile.data(), abyFile.size());

  uint32_t dwOffset = 0;
  ASSERT_TRUE(container.GetSectionOffset(1, &dwOffset));
  EXPECT_EQ(dwOffset, 24u + 3);  // header of 6 words, then section 0's 3 bytes
  const uint8_t* pSection = container.GetSection(1, 5);
  ASSERT_NE(pSection, nullptr);
  EXPECT_EQ(pSection[0], 4);
  EXPECT_EQ(pSection[4], 8);
  size_t nAvailable = 0;
  ASSERT_EQ(container.GetSectionSpan(2, &nAvailable), abyFile.data() + abyFile.size() - 1);
  EXPECT_EQ(nAvailable, 1u);
}

TEST(SectionContainer, EvenHeaderWordsAreNotRead) {
  auto abyFile = BuildSectionContainerFile(ThreeSections());
  for (size_t w = 0; w < 6; w += 2) abyFile[w * 4] = 0xEE;
  const CSectionContainer container(abyFile.data(), abyFile.size());
  const uint8_t* pSection = container.GetSection(0, 3);
  ASSERT_NE(pSection, nullptr);
  EXPECT_EQ(pSection[0], 1);
}

TEST(SectionContainer, RefusesWhatLiesPastTheEnd) {
  const auto abyFile = BuildSectionContainerFile(ThreeSections());
  const CSectionContainer container(abyFile.data(), abyFile.size());
  uint32_t dwOffset = 0;
  size_t nAvailable = 0;

  // An offset word past the end of the file. (Words past the header but inside the
  // file are read as offsets: the header has no length of its own.)
  EXPECT_FALSE(container.GetSectionOffset(4, &dwOffset));
  EXPECT_EQ(container.GetSection(4, 0), nullptr);
  EXPECT_FALSE(container.GetSectionOffset(0xFFFFFFFFu, &dwOffset));
  // A section longer than what is left of the file.
  EXPECT_EQ(container.GetSection(2, 2), nullptr);
  EXPECT_NE(container.GetSection(2, 1), nullptr);

  auto abyDamaged = abyFile;
  SetSectionOffset(abyDamaged, 1, static_cast<uint32_t>(abyDamaged.size() + 1));
  const CSectionContainer damaged(abyDamaged.data(), abyDamaged.size());
  EXPECT_EQ(damaged.GetSection(1, 0), nullptr);
  EXPECT_EQ(damaged.GetSectionSpan(1, &nAvailable), nullptr);
  SetSectionOffset(abyDamaged, 1, 0xFFFFFFFFu);
  EXPECT_EQ(damaged.GetSection(1, 1), nullptr);
  // An offset at the very end holds an empty section.
  SetSectionOffset(abyDamaged, 1, static_cast<uint32_t>(abyDamaged.size()));
  EXPECT_NE(damaged.GetSection(1, 0), nullptr);
  EXPECT_EQ(damaged.GetSection(1, 1), nullptr);

  // A header cut in the middle of section 1's offset word.
  const CSectionContainer cut(abyFile.data(), 11);
  EXPECT_TRUE(cut.GetSectionOffset(0, &dwOffset));
  EXPECT_FALSE(cut.GetSectionOffset(1, &dwOffset));

  const CSectionContainer empty(nullptr, 100);
  EXPECT_EQ(empty.GetSection(0, 0), nullptr);
}

}  // namespace
