/*
 * Checks a bounds-checked reader over a byte buffer, mostly against one 14-byte array whose values
 * show which bytes were read. Sequential reads move a position, positional reads leave it alone,
 * and both share one failure state that stays set. For that reason a case that goes on after an
 * expected failure usually starts a fresh reader.
 */
#include "engine/system/byte_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zeb2 {
namespace {

// 0..9, then a float 1.5 (0x3FC00000) stored little-endian.
const uint8_t kBytes[14] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x00, 0x00, 0xC0, 0x3F};

// The widths 1 + 2 + 4 + 2 + 1 + 4 add up to the 14 bytes, so the last read ends exactly at the
// end.
TEST(ByteReader, ReadsLittleEndianValuesInOrder) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.ReadU8(), 0x01);
  EXPECT_EQ(r.ReadU16(), 0x0302);
  EXPECT_EQ(r.ReadU32(), 0x07060504u);
  EXPECT_EQ(r.ReadI16(), 0x0908);
  EXPECT_EQ(r.ReadU8(), 0x0A);
  EXPECT_EQ(r.ReadF32(), 1.5f);
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(r.GetPosition(), sizeof kBytes);
  EXPECT_EQ(r.GetRemaining(), 0u);

  // FE FF FF FF is 0xFFFFFFFE, or -2 when signed; 00 80 is 0x8000, the lowest 16-bit value. Both
  // show that the sign bit is kept.
  const uint8_t abyNegative[6] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x80};
  ByteReader n(abyNegative, sizeof abyNegative);
  EXPECT_EQ(n.ReadI32(), -2);
  EXPECT_EQ(n.ReadI16(), -32768);
  EXPECT_TRUE(n.IsOk());
}

TEST(ByteReader, ReadsNoAlignmentIsAssumed) {
  // Every value at an odd offset of a buffer.
  std::vector<uint8_t> aby(1 + sizeof kBytes);
  // Everything moves up by one: offset 2 here is kBytes[1], so the four bytes 02 03 04 05 read as
  // 0x05040302, and the float moves from 10 to 11.
  std::memcpy(aby.data() + 1, kBytes, sizeof kBytes);
  ByteReader r(aby.data(), aby.size());
  EXPECT_EQ(r.ReadU32At(2), 0x05040302u);
  EXPECT_EQ(r.ReadF32At(11), 1.5f);
  EXPECT_EQ(ByteReader::LoadU32(aby.data() + 1), 0x04030201u);
  EXPECT_EQ(ByteReader::LoadU16(aby.data() + 3), 0x0403);
}

// A read ending exactly at the end succeeds; one byte further fails, reads nothing
// and leaves the position where it was.
TEST(ByteReader, ReadsUpToTheEndAndNotPast) {
  struct SCase {
    const char* pszName;
    size_t nStart;  // position before the read
    size_t nWidth;  // bytes the read takes
  };
  // Each start is 14 minus the width, so the read fits exactly; starting one byte later makes it
  // one byte too long.
  const SCase aCases[] = {{"u8", 13, 1}, {"u16", 12, 2}, {"u32", 10, 4}, {"f32", 10, 4}, {"bytes", 6, 8}};
  for (const SCase& c : aCases) {
    for (size_t nOver : {size_t{0}, size_t{1}}) {
      ByteReader r(kBytes, sizeof kBytes);
      // For u8 the later start is 14, the end itself, which is still a valid position to seek to.
      ASSERT_TRUE(r.Seek(c.nStart + nOver)) << c.pszName;
      uint8_t abyOut[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
      uint64_t qwGot = 0;
      const std::string name = c.pszName;
      if (name == "u8") qwGot = r.ReadU8();
      if (name == "u16") qwGot = r.ReadU16();
      if (name == "u32") qwGot = r.ReadU32();
      if (name == "f32") qwGot = r.ReadF32() == 1.5f ? 1 : 0;
      if (name == "bytes") qwGot = r.ReadBytes(abyOut, c.nWidth) ? 1 : 0;
      if (nOver == 0) {
        EXPECT_TRUE(r.IsOk()) << c.pszName;
        // The bytes at these starts are not zero (0x3F for u8, 0x3FC0 for u16), so a good read
        // cannot be mistaken for the 0 of a failed one.
        EXPECT_NE(qwGot, 0u) << c.pszName;
        EXPECT_EQ(r.GetPosition(), sizeof kBytes) << c.pszName;
      } else {
        EXPECT_TRUE(r.HasFailed()) << c.pszName;
        EXPECT_EQ(qwGot, 0u) << c.pszName << ": a failed read gives 0";
        EXPECT_EQ(r.GetPosition(), c.nStart + nOver) << c.pszName << ": a failed read does not move";
        EXPECT_EQ(abyOut[0], 0xEE) << c.pszName << ": a failed read writes nothing";
      }
    }
  }
}

TEST(ByteReader, PositionalReadsCheckTheirOwnRange) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.ReadU16At(12), 0x3FC0);
  // An empty range at the very end is in bounds and does not set the failure state.
  EXPECT_EQ(r.SpanAt(14, 0).size(), 0u);
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(r.GetPosition(), 0u) << "positional reads leave the position";

  // Offsets near the top of size_t must not wrap around into the buffer.
  for (size_t nAt : {size_t{13}, size_t{14}, ~size_t{0}, ~size_t{0} - 2}) {
    ByteReader p(kBytes, sizeof kBytes);
    EXPECT_EQ(p.ReadU32At(nAt), 0u) << nAt;
    EXPECT_TRUE(p.HasFailed()) << nAt;
  }
  // 12 + 3 is 15, one more than the buffer holds.
  EXPECT_FALSE(r.Holds(12, 3));
  EXPECT_TRUE(r.Holds(12, 2));
  EXPECT_FALSE(r.Holds(~size_t{0}, 2));
  EXPECT_TRUE(r.IsOk()) << "asking whether bytes are there is not a failed read";
}

TEST(ByteReader, FailureIsSticky) {
  ByteReader r(kBytes, 4);
  EXPECT_EQ(r.ReadU16(), 0x0201);
  EXPECT_EQ(r.ReadU32(), 0u);  // two bytes left: fails
  ASSERT_TRUE(r.HasFailed());
  // Reads that would fit on their own fail too, so one check after a sequence serves.
  EXPECT_EQ(r.ReadU8(), 0u);
  EXPECT_EQ(r.ReadU16At(0), 0u);
  // After a failure even a move of no bytes is refused, and seeking back to the start does not
  // clear the state.
  EXPECT_FALSE(r.Skip(0));
  EXPECT_FALSE(r.Seek(0));
  EXPECT_TRUE(r.ReadSpan(1).empty());
  EXPECT_EQ(r.GetPosition(), 2u);
}

TEST(ByteReader, SkipsAndSeeksStayInside) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_TRUE(r.Skip(4));
  EXPECT_EQ(r.ReadU8(), 0x05);
  EXPECT_TRUE(r.Skip(r.GetRemaining()));  // to the end exactly
  EXPECT_TRUE(r.IsOk());
  EXPECT_FALSE(r.Skip(1));
  EXPECT_TRUE(r.HasFailed());

  ByteReader s(kBytes, sizeof kBytes);
  EXPECT_TRUE(s.Seek(sizeof kBytes));
  // One past the end fails, and the position stays at the end, where the previous seek put it.
  EXPECT_FALSE(s.Seek(sizeof kBytes + 1));
  EXPECT_EQ(s.GetPosition(), sizeof kBytes);

  ByteReader h(kBytes, sizeof kBytes);
  ASSERT_TRUE(h.Skip(2));
  // Added to position 2, this length would wrap to 1 and move the reader backwards.
  EXPECT_FALSE(h.Skip(~size_t{0})) << "a huge skip must not wrap the position";
  EXPECT_EQ(h.GetPosition(), 2u);
}

TEST(ByteReader, SpansPointIntoTheBytes) {
  ByteReader r(kBytes, sizeof kBytes);
  const std::span<const uint8_t> head = r.ReadSpan(3);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(head.data(), kBytes);
  EXPECT_EQ(r.SpanAt(10, 4).data(), kBytes + 10);
  // Bytes 10 to 13 are the last four, so a span of five is refused whole, not cut short.
  EXPECT_TRUE(r.SpanAt(10, 5).empty());
  EXPECT_TRUE(r.HasFailed());
}

TEST(ByteReader, EmptyAndNullCoverNothing) {
  // A null pointer makes the size 0 whatever length is given. The loop copies each reader, so a
  // failure in one does not carry over to the next.
  for (ByteReader r : {ByteReader(), ByteReader(nullptr, 100), ByteReader(kBytes, 0)}) {
    EXPECT_EQ(r.GetSize(), 0u);
    EXPECT_TRUE(r.Skip(0));
    EXPECT_TRUE(r.ReadBytes(nullptr, 0));
    EXPECT_TRUE(r.IsOk());
    // Empty requests succeeded above; the first real byte asked for is what fails.
    EXPECT_EQ(r.ReadU8(), 0u);
    EXPECT_TRUE(r.HasFailed());
  }
}

}  // namespace
}  // namespace zeb2
