/*
 * Checks how an archive made of an index and a data file is parsed, verified, unpacked and
 * written. The index is a fixed table of records followed by a tail of block lists. Parsing turns
 * the table into entries with running data offsets, the list reader takes a compressed entry's
 * block lengths from the tail, and the decoder needs those lengths to unpack the stored bytes. The
 * earlier tests give each stage small inputs at the edge of what it accepts. The later ones build
 * archives with the writer and pass them through the same stages, which holds both sides to one
 * layout.
 */
#include "app/archive/link_data_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/block_codec.h"
#include "tools/link_data_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<S_LINKDATA_ENTRY>;

// Bytes that compress somewhat: runs, repeats and noise.
Bytes Sample(size_t n, uint32_t dwSeed) {
  // The fixed seed makes the bytes the same on every run. The base value i / 64 gives runs of 64
  // equal bytes, and about one byte in four is replaced by noise: byte 130 is 2 unless its draw is
  // a multiple of 4.
  Bytes aby(n);
  std::mt19937 rng(dwSeed);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng();
    aby[i] = (r % 4 == 0) ? uint8_t(r >> 8) : uint8_t(i / 64);
  }
  return aby;
}

// Writes each word low byte first whatever the host's byte order, so 2148 (0x864) becomes 64 08 00
// 00.
Bytes U32Words(std::initializer_list<uint32_t> adw) {
  Bytes aby;
  for (uint32_t dw : adw) {
    for (int i = 0; i < 4; ++i) {
      aby.push_back(uint8_t(dw >> (8 * i)));
    }
  }
  return aby;
}

// Index bytes with the given records at identifiers 0, 1, ... and the given tail.
Bytes MakeIndex(const std::vector<S_LINKDATA_INDEX_RECORD>& aRecords, const Bytes& abyTail = {}) {
  // The table has its full size from the start, so identifiers without a record stay all zero and
  // parse as empty entries. Callers must not pass more records than the table holds. Block list
  // offsets count from the first byte of abyTail, which begins right after the table.
  Bytes aby(kLinkDataIndexTableSize, 0);
  for (size_t i = 0; i < aRecords.size(); ++i) {
    const Bytes abyRecord =
        U32Words({aRecords[i].m_dwSize, aRecords[i].m_dwStoredSize, aRecords[i].m_dwBlockListOffset});
    std::copy(abyRecord.begin(), abyRecord.end(), aby.begin() + i * kLinkDataIndexRecordSize);
  }
  aby.insert(aby.end(), abyTail.begin(), abyTail.end());
  return aby;
}

// The parser is given no entry count, so the output must have room for kLinkDataFileCount entries.
// EXPECT is used because ASSERT cannot return from a function with a result; the entries come back
// even after a mismatch.
Entries Parse(const Bytes& abyIndex, ELinkDataIndexResult eExpected = ELinkDataIndexResult::Ok) {
  Entries aEntries(kLinkDataFileCount);
  EXPECT_EQ(ParseLinkDataIndex(abyIndex.data(), abyIndex.size(), aEntries.data()), eExpected);
  return aEntries;
}

// Offsets are compared too, so an entry that kept only a running offset from an abandoned parse
// would be noticed.
bool AllEmpty(const Entries& aEntries) {
  for (const S_LINKDATA_ENTRY& entry : aEntries) {
    if (entry.m_dwSize != 0 || entry.m_dwOffset != 0 || entry.m_dwStoredSize != 0 || entry.m_dwBlockListOffset != 0) {
      return false;
    }
  }
  return true;
}

TEST(LinkDataIndexTest, RunningOffsetRoundsEachEntryUpTo2048) {
  // {size, stored size}: the stored size decides when it is not 0.
  const Bytes abyIndex = MakeIndex({
      {1, 0, 0},
      {2048, 0, 0},
      {2049, 0, 0},
      {0, 0, 0},
      {100000, 1, 0},
      {5, 4096, 0},
      {7, 0, 0},
  });
  const Entries aEntries = Parse(abyIndex);
  // Each offset is the previous one plus the previous entry's length rounded up to 2048. Size 2049
  // takes 4096 bytes (4096 to 8192), size 0 takes none, and the entry of size 100000 takes only
  // 2048 because its stored size is 1. The eighth value belongs to the first empty entry.
  const uint32_t adwExpected[] = {0, 2048, 4096, 8192, 8192, 10240, 14336, 16384};
  for (size_t i = 0; i < std::size(adwExpected); ++i) {
    EXPECT_EQ(aEntries[i].m_dwOffset, adwExpected[i]) << "entry " << i;
  }
  EXPECT_EQ(aEntries[4].m_dwSize, 100000u);
  EXPECT_EQ(aEntries[4].m_dwStoredSize, 1u);
  // The empty entries after the last one share its end.
  EXPECT_EQ(aEntries[kLinkDataFileCount - 1].m_dwOffset, 16384u);
}

TEST(LinkDataIndexTest, ShortIndexIsNotAnArchive) {
  for (size_t nSize : {size_t(0), size_t(12), kLinkDataIndexTableSize - 1}) {
    Bytes aby(nSize, 0x11);
    // The entries start with nonzero fields, so AllEmpty passes only if the parser clears the
    // output when it refuses the index.
    Entries aEntries(kLinkDataFileCount, S_LINKDATA_ENTRY{1, 2, 3, 4});
    EXPECT_EQ(ParseLinkDataIndex(aby.data(), aby.size(), aEntries.data()), ELinkDataIndexResult::TooShort) << nSize;
    EXPECT_TRUE(AllEmpty(aEntries));
  }
  // Exactly the record table: an archive with an empty tail.
  const Entries aEntries = Parse(MakeIndex({{3, 0, 0}}));
  EXPECT_EQ(aEntries[0].m_dwSize, 3u);
}

TEST(LinkDataIndexTest, DataReaching4GiBIsRefused) {
  struct S_CASE {
    std::vector<S_LINKDATA_INDEX_RECORD> aRecords;
    ELinkDataIndexResult eExpected;
  };
  // The limit applies to the rounded total. 0xFFFFF800 is the last multiple of 2048 below 4 GiB
  // and passes, while 0xFFFFF801 rounds up to exactly 4 GiB and fails. 0x80000000 + 0x7FFFF800
  // lands on the same last good value. In the fifth case the second entry has size 0 but still
  // counts with its stored size.
  const S_CASE aCases[] = {
      {{{0xFFFFF800u, 0, 0}}, ELinkDataIndexResult::Ok},
      {{{0xFFFFF801u, 0, 0}}, ELinkDataIndexResult::DataTooLarge},
      {{{0xFFFFFFFFu, 0, 0}}, ELinkDataIndexResult::DataTooLarge},
      {{{0x80000000u, 0, 0}, {0x7FFFF800u, 0, 0}}, ELinkDataIndexResult::Ok},
      {{{0x80000000u, 0, 0}, {0, 0x80000000u, 0}}, ELinkDataIndexResult::DataTooLarge},
      // Three entries whose 32-bit sum would wrap to a small number.
      {{{0x80000000u, 0, 0}, {0x80000000u, 0, 0}, {0x800u, 0, 0}}, ELinkDataIndexResult::DataTooLarge},
  };
  for (const S_CASE& c : aCases) {
    const Entries aEntries = Parse(MakeIndex(c.aRecords), c.eExpected);
    if (c.eExpected != ELinkDataIndexResult::Ok) {
      EXPECT_TRUE(AllEmpty(aEntries));
    }
  }
}

// The data offset stays 0, since these cases differ only in size, stored size and list position.
S_LINKDATA_ENTRY Compressed(uint32_t dwSize, uint32_t dwStoredSize, uint32_t dwListOffset) {
  return S_LINKDATA_ENTRY{dwSize, 0, dwStoredSize, dwListOffset};
}

TEST(LinkDataBlockListTest, ChecksListAgainstTailAndStoredSize) {
  using R = ELinkDataBlockListResult;
  // adwLengths is compared only when the expected result is Ok; the refused cases leave it empty
  // as a filler.
  struct S_CASE {
    const char* pszName;
    S_LINKDATA_ENTRY entry;
    Bytes abyTail;
    R eExpected;
    std::vector<uint32_t> adwLengths;
  };
  // Each block starts at a multiple of 2048. Two blocks of 100 bytes therefore end at 2048 + 100 =
  // 2148, which is why stored sizes of 2147 and 200 are refused. With the huge blocks, the second
  // would end at 0x1FFFFE000; cut to 32 bits that is 0xFFFFE000, which would seem to fit in
  // 0xFFFFFFFF. List offsets are plain byte positions, so an odd one is valid.
  const S_CASE aCases[] = {
      {"one block", Compressed(10, 16, 0), U32Words({16, 0}), R::Ok, {16}},
      {"list after another", Compressed(10, 40, 8), U32Words({99, 0, 40, 0}), R::Ok, {40}},
      {"unaligned list", Compressed(10, 40, 1), Bytes{0xEE, 40, 0, 0, 0, 0, 0, 0, 0}, R::Ok, {40}},
      {"blocks padded to 2048", Compressed(10, 2048 + 100, 0), U32Words({100, 100, 0}), R::Ok, {100, 100}},
      {"last block unpadded", Compressed(10, 2048 + 99, 0), U32Words({100, 100, 0}), R::BlockPastStoredSize, {}},
      {"padding ignored", Compressed(10, 200, 0), U32Words({100, 100, 0}), R::BlockPastStoredSize, {}},
      {"single block too long", Compressed(10, 16, 0), U32Words({17, 0}), R::BlockPastStoredSize, {}},
      {"huge blocks do not wrap", Compressed(10, 0xFFFFFFFFu, 0), U32Words({0xFFFFF000u, 0xFFFFF000u, 0}),
       R::BlockPastStoredSize, {}},
      {"block shorter than header", Compressed(10, 2048, 0), U32Words({15, 0}), R::BlockTooShort, {}},
      {"plain entry", S_LINKDATA_ENTRY{10, 0, 0, 0}, U32Words({16, 0}), R::NotCompressed, {}},
      {"offset at tail end", Compressed(10, 16, 8), U32Words({16, 0}), R::ListOutsideTail, {}},
      {"offset far past tail", Compressed(10, 16, 0xFFFFFFF0u), U32Words({16, 0}), R::ListOutsideTail, {}},
      {"empty tail", Compressed(10, 16, 0), Bytes{}, R::ListOutsideTail, {}},
      {"no end word", Compressed(10, 4096, 0), U32Words({16, 16}), R::ListUnterminated, {}},
      {"partial end word", Compressed(10, 4096, 0), Bytes{16, 0, 0, 0, 0, 0}, R::ListUnterminated, {}},
      {"empty list with data", Compressed(10, 16, 0), U32Words({0}), R::NoBlocks, {}},
      {"empty list, empty entry", Compressed(0, 16, 0), U32Words({0}), R::Ok, {}},
  };
  for (const S_CASE& c : aCases) {
    // The leftover 12345 shows that the reader replaces the vector's content: the empty list of
    // the empty entry must come back with no lengths at all.
    std::vector<uint32_t> adwLengths{12345};
    const R eResult = ReadLinkDataBlockList(c.entry, c.abyTail.data(), c.abyTail.size(), &adwLengths);
    EXPECT_EQ(eResult, c.eExpected) << c.pszName;
    if (c.eExpected == R::Ok) {
      EXPECT_EQ(adwLengths, c.adwLengths) << c.pszName;
    }
    // Checking without collecting the lengths gives the same verdict.
    EXPECT_EQ(ReadLinkDataBlockList(c.entry, c.abyTail.data(), c.abyTail.size(), nullptr), c.eExpected) << c.pszName;
  }
}

TEST(LinkDataEntryTest, DecodesAMultiBlockEntryExactly) {
  const Bytes abyData = Sample(10000, 7);
  const S_LINKDATA_PACKED_ENTRY packed = PackLinkDataEntry(abyData, 3000);
  // 10000 bytes in blocks of 3000 make three full blocks and one of 1000.
  ASSERT_EQ(packed.m_adwBlockLengths.size(), 4u);
  Bytes abyOut(abyData.size(), 0xCD);
  EXPECT_EQ(DecodeLinkDataEntry(packed.m_abyData.data(), packed.m_abyData.size(), packed.m_adwBlockLengths,
                                abyOut.data(), uint32_t(abyOut.size())),
            ELinkDataEntryResult::Ok);
  EXPECT_EQ(abyOut, abyData);
}

TEST(LinkDataEntryTest, RefusesEntriesWhoseBlocksDoNotMatch) {
  const Bytes abyData = Sample(5000, 3);
  const S_LINKDATA_PACKED_ENTRY packed = PackLinkDataEntry(abyData, 2000);
  const Bytes& aby = packed.m_abyData;
  const auto& adw = packed.m_adwBlockLengths;
  const uint32_t dwSize = uint32_t(abyData.size());

  // The unchanged entry passes first, so each refusal below comes from the one argument that was
  // altered.
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size(), adw, dwSize), ELinkDataEntryResult::Ok);
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size(), adw, dwSize - 1),
            ELinkDataEntryResult::UnpackedSizeMismatch);
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size(), adw, dwSize + 1),
            ELinkDataEntryResult::UnpackedSizeMismatch);
  // Losing one byte cuts into the last block, because the packed data ends where that block ends,
  // without padding.
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size() - 1, adw, dwSize), ELinkDataEntryResult::BlockOutsideData);
  // A length of 8 is refused although the data holds that many bytes, since a block is at least 16
  // bytes long.
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size(), {8}, 0), ELinkDataEntryResult::BlockOutsideData);
  // Without the last block the remaining two unpack to 4000 bytes instead of 5000.
  const std::vector<uint32_t> adwDropped(adw.begin(), adw.end() - 1);
  EXPECT_EQ(CheckLinkDataEntryBlocks(aby.data(), aby.size(), adwDropped, dwSize),
            ELinkDataEntryResult::UnpackedSizeMismatch);

  // A size mismatch is found before anything is decoded.
  Bytes abyOut(dwSize - 1, 0xCD);
  EXPECT_EQ(DecodeLinkDataEntry(aby.data(), aby.size(), adw, abyOut.data(), dwSize - 1),
            ELinkDataEntryResult::UnpackedSizeMismatch);
  // The 0xCD filler is still in place, so no block wrote to the output.
  EXPECT_EQ(abyOut, Bytes(dwSize - 1, 0xCD));
}

TEST(LinkDataEntryTest, ReportsTheDamagedBlock) {
  // Block 0 is sound; block 1's header claims 10 bytes but its codes make 4.
  CLinkDataBlockWriter writer;
  // 20 bytes here plus the 10 claimed by block 1 make the 30 passed to the decoder. The sizes must
  // agree, or the entry would be refused as a size mismatch before block 1 is decoded.
  writer.WriteLiteral(Bytes(20, 0x33));
  const Bytes abyFirst = writer.Finish();
  // The same writer goes on to the second block, so Finish has to leave it ready for a new one.
  writer.WriteFill(0x44, 4);
  Bytes abySecond = writer.Finish();
  abySecond[kLinkDataBlockUnpackedSizeOffset] = 10;

  Bytes abyStored = abyFirst;
  // Block 1 must start on the next alignment boundary, where the decoder looks for it. The length
  // list still holds block 0's size without this padding.
  abyStored.resize(kLinkDataBlockAlignment, 0);
  abyStored.insert(abyStored.end(), abySecond.begin(), abySecond.end());
  const std::vector<uint32_t> adwLengths{uint32_t(abyFirst.size()), uint32_t(abySecond.size())};

  Bytes abyOut(30);
  // 99 and Ok differ from the expected results, which proves that the decoder filled in both
  // outputs.
  size_t nFailed = 99;
  ELinkDataBlockResult eBlock = ELinkDataBlockResult::Ok;
  EXPECT_EQ(DecodeLinkDataEntry(abyStored.data(), abyStored.size(), adwLengths, abyOut.data(), 30, &nFailed, &eBlock),
            ELinkDataEntryResult::BlockDamaged);
  EXPECT_EQ(nFailed, 1u);
  EXPECT_EQ(eBlock, ELinkDataBlockResult::OutputShort);
}

// The writer's archives, read back through the parser and the checks.
class LinkDataWriterTest : public ::testing::Test {
 protected:
  // Entry id's bytes as a reader finds them.
  static Bytes ReadBack(const S_LINKDATA_ARCHIVE_IMAGE& image, const Entries& aEntries, uint32_t dwId) {
    // Cuts the entry's extent out of the data. A plain entry is returned as stored; a compressed
    // one first needs its block lengths from the index tail, then is decoded into a buffer of its
    // unpacked size.
    const S_LINKDATA_ENTRY& entry = aEntries[dwId];
    const size_t nExtent = GetLinkDataEntryExtent(entry);
    EXPECT_LE(size_t(entry.m_dwOffset) + nExtent, image.m_abyData.size());
    const Bytes abyStored(image.m_abyData.begin() + entry.m_dwOffset,
                          image.m_abyData.begin() + entry.m_dwOffset + nExtent);
    if (entry.m_dwStoredSize == 0) {
      return abyStored;
    }
    const uint8_t* pbyTail = image.m_abyIndex.data() + kLinkDataIndexTableSize;
    const size_t nTail = image.m_abyIndex.size() - kLinkDataIndexTableSize;
    std::vector<uint32_t> adwLengths;
    EXPECT_EQ(ReadLinkDataBlockList(entry, pbyTail, nTail, &adwLengths), ELinkDataBlockListResult::Ok);
    Bytes abyOut(entry.m_dwSize);
    EXPECT_EQ(DecodeLinkDataEntry(abyStored.data(), abyStored.size(), adwLengths, abyOut.data(), entry.m_dwSize),
              ELinkDataEntryResult::Ok);
    return abyOut;
  }
};

TEST_F(LinkDataWriterTest, PlainCompressedAndEmptyEntriesRoundTrip) {
  CLinkDataWriter writer;
  // With 4096-byte blocks, the 9000 bytes of entry 5 split into 4096 + 4096 + 808. Entry 900
  // passes its own block size of 20000, which overrides this one and gives a single block.
  writer.SetBlockSize(4096);
  const Bytes abyA = Sample(1, 1);
  const Bytes abyB = Sample(9000, 2);
  const Bytes abyC = Sample(2048, 3);
  const Bytes abyD = Sample(20000, 4);
  writer.SetPlain(0, abyA);
  writer.SetCompressed(5, abyB);         // archive-wide blocks: 3 of them
  writer.SetPlain(6, abyC);
  writer.SetCompressed(900, abyD, 20000);  // one block of its own size
  writer.SetCompressed(901, {});          // empty: stored plain
  writer.SetPlain(kLinkDataFileCount - 1, abyB);

  const S_LINKDATA_ARCHIVE_IMAGE image = writer.Build();
  EXPECT_EQ(image.m_abyData.size() % kLinkDataEntryAlignment, 0u);
  const Entries aEntries = Parse(image.m_abyIndex);

  EXPECT_EQ(aEntries[0].m_dwOffset, 0u);
  // Entry 0 holds one byte but takes a full 2048, and the unset entries 1 to 4 take nothing.
  EXPECT_EQ(aEntries[5].m_dwOffset, 2048u);
  // A nonzero stored size is what marks an entry as compressed; the empty entry 901 must therefore
  // have 0 here.
  EXPECT_NE(aEntries[5].m_dwStoredSize, 0u);
  EXPECT_EQ(aEntries[6].m_dwOffset % kLinkDataEntryAlignment, 0u);
  EXPECT_EQ(aEntries[901].m_dwStoredSize, 0u);
  EXPECT_EQ(aEntries[901].m_dwSize, 0u);
  EXPECT_EQ(aEntries[1].m_dwSize, 0u);

  std::vector<uint32_t> adwLengths;
  const uint8_t* pbyTail = image.m_abyIndex.data() + kLinkDataIndexTableSize;
  const size_t nTail = image.m_abyIndex.size() - kLinkDataIndexTableSize;
  ASSERT_EQ(ReadLinkDataBlockList(aEntries[5], pbyTail, nTail, &adwLengths), ELinkDataBlockListResult::Ok);
  EXPECT_EQ(adwLengths.size(), 3u);
  ASSERT_EQ(ReadLinkDataBlockList(aEntries[900], pbyTail, nTail, &adwLengths), ELinkDataBlockListResult::Ok);
  EXPECT_EQ(adwLengths.size(), 1u);

  EXPECT_EQ(ReadBack(image, aEntries, 0), abyA);
  EXPECT_EQ(ReadBack(image, aEntries, 5), abyB);
  EXPECT_EQ(ReadBack(image, aEntries, 6), abyC);
  EXPECT_EQ(ReadBack(image, aEntries, 900), abyD);
  EXPECT_EQ(ReadBack(image, aEntries, kLinkDataFileCount - 1), abyB);
}

TEST_F(LinkDataWriterTest, RawAndPackedEntriesAndEditedRecords) {
  CLinkDataWriter writer;
  // A raw record whose bytes are cut to its extent and whose list lacks the 0 word.
  writer.SetRaw(2, 3, 0, Bytes{1, 2, 3, 4, 5});
  // The two words fill tail bytes 0 to 7, so entry 4's list starts at 8. Blocks start at multiples
  // of 2048, so the second block already lies beyond the stored size of 40.
  writer.SetRaw(3, 50, 40, Bytes(40, 0x77), std::vector<uint32_t>{40, 16});
  // Packed blocks taken as they are, with a size that does not match them.
  const S_LINKDATA_PACKED_ENTRY packed = PackLinkDataEntry(Sample(100, 5), 64);
  // The blocks unpack to 64 + 36 = 100 bytes, one more than the record says. SetPacked accepts
  // this, and only the block check reports it.
  writer.SetPacked(4, 99, packed);

  S_LINKDATA_ARCHIVE_IMAGE image = writer.Build();
  Entries aEntries = Parse(image.m_abyIndex);
  EXPECT_EQ(ReadBack(image, aEntries, 2), (Bytes{1, 2, 3}));
  EXPECT_EQ(aEntries[3].m_dwBlockListOffset, 0u);
  EXPECT_EQ(aEntries[4].m_dwBlockListOffset, 8u);
  const uint8_t* pbyTail = image.m_abyIndex.data() + kLinkDataIndexTableSize;
  size_t nTail = image.m_abyIndex.size() - kLinkDataIndexTableSize;
  // Entry 3's list runs on into entry 4's, whose lengths exceed entry 3's stored size.
  EXPECT_EQ(ReadLinkDataBlockList(aEntries[3], pbyTail, nTail, nullptr), ELinkDataBlockListResult::BlockPastStoredSize);
  std::vector<uint32_t> adwLengths;
  ASSERT_EQ(ReadLinkDataBlockList(aEntries[4], pbyTail, nTail, &adwLengths), ELinkDataBlockListResult::Ok);
  EXPECT_EQ(adwLengths, packed.m_adwBlockLengths);
  // The stored bytes are cut out by hand because ReadBack expects decoding to succeed.
  const Bytes abyStored(image.m_abyData.begin() + aEntries[4].m_dwOffset,
                        image.m_abyData.begin() + aEntries[4].m_dwOffset + aEntries[4].m_dwStoredSize);
  EXPECT_EQ(CheckLinkDataEntryBlocks(abyStored.data(), abyStored.size(), adwLengths, 99),
            ELinkDataEntryResult::UnpackedSizeMismatch);

  // Moving a record's list past the tail, through the image.
  S_LINKDATA_INDEX_RECORD record = GetLinkDataIndexRecord(image, 4);
  EXPECT_EQ(record.m_dwSize, 99u);
  // An offset equal to the tail's length is the first one outside it.
  record.m_dwBlockListOffset = uint32_t(nTail);
  SetLinkDataIndexRecord(image, 4, record);
  aEntries = Parse(image.m_abyIndex);
  // pbyTail was taken before the record was changed, so it relies on the change being made in
  // place, without moving the index bytes.
  EXPECT_EQ(ReadLinkDataBlockList(aEntries[4], pbyTail, nTail, nullptr), ELinkDataBlockListResult::ListOutsideTail);
}

TEST_F(LinkDataWriterTest, RefusesBadArguments) {
  CLinkDataWriter writer;
  // Valid identifiers run from 0 to kLinkDataFileCount - 1, so the count itself is the first one
  // refused.
  EXPECT_THROW(writer.SetPlain(kLinkDataFileCount, Bytes{1}), std::out_of_range);
  EXPECT_THROW(writer.SetCompressed(kLinkDataFileCount, Bytes{1}), std::out_of_range);
  EXPECT_THROW(writer.SetRaw(kLinkDataFileCount, 1, 0, Bytes{1}), std::out_of_range);
  EXPECT_THROW(writer.SetBlockSize(0), std::invalid_argument);
  // A packed entry without any blocks is refused.
  EXPECT_THROW(writer.SetPacked(1, 0, S_LINKDATA_PACKED_ENTRY{}), std::invalid_argument);
  // Two raw records that together reach 4 GiB of data.
  writer.SetRaw(0, 0x80000000u, 0, {});
  // Each record is accepted alone, and the sum of 0x100000000 is found only in Build. The sizes
  // are just declared, with no bytes supplied.
  writer.SetRaw(1, 0x80000000u, 0, {});
  EXPECT_THROW(writer.Build(), std::length_error);

  // A default image has no index bytes, so even record 0 is out of range.
  S_LINKDATA_ARCHIVE_IMAGE image;
  EXPECT_THROW(GetLinkDataIndexRecord(image, 0), std::out_of_range);
}

TEST_F(LinkDataWriterTest, WritesBothFilesToAFolder) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("link_data_format_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  CLinkDataWriter writer;
  writer.SetPlain(1, Sample(3000, 9));
  const S_LINKDATA_ARCHIVE_IMAGE image = writer.Build();
  // Write comes after Build on the same writer and must produce the same bytes, so Build may not
  // use up the entries.
  writer.Write(dir);

  // Binary mode and stream buffer iterators keep every byte, including those that look like white
  // space or line ends. A file that cannot be opened gives an empty result, which fails the
  // comparison.
  auto readFile = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(readFile(dir / "LINKDATA_RU.IDX"), image.m_abyIndex);
  EXPECT_EQ(readFile(dir / "LINKDATA_RU.BIN"), image.m_abyData);
  // Write does not create the folder it is given; a missing one makes it throw.
  EXPECT_THROW(writer.Write(dir / "missing"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
