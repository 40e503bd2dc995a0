/*
 * Checks the byte writer against the byte reader and against literal byte lists: appending,
 * little-endian order, alignment and overwriting at an offset. The writer works on a vector the
 * test owns, so each test inspects that vector directly afterwards.
 */
#include "tools/byte_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/system/byte_reader.h"

namespace tools {
namespace {

using zeb2::ByteReader;

TEST(ByteWriter, ValuesReadBackThroughTheByteReader) {
  std::vector<uint8_t> out = {0xAA};  // what the caller had written before
  ByteWriter w(&out);
  w.WriteU8(0x12);
  w.WriteU16(0xBEEF);
  w.WriteU32(0xDEADBEEFu);
  w.WriteI16(-2);
  w.WriteI32(-123456789);
  // -5/32 is exact in binary, so the value read back can be compared without a tolerance.
  w.WriteF32(-0.15625f);
  const uint8_t abyTag[3] = {'T', 'A', 'G'};
  w.WriteBytes(abyTag, sizeof abyTag);
  w.WriteZeros(2);
  // The leading 1 is the byte already in the vector: the size covers the whole vector, 23 bytes,
  // not only what this writer added.
  ASSERT_EQ(w.GetSize(), 1u + 1 + 2 + 4 + 2 + 4 + 4 + 3 + 2);

  ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.ReadU8(), 0xAA);
  EXPECT_EQ(r.ReadU8(), 0x12);
  EXPECT_EQ(r.ReadU16(), 0xBEEF);
  EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadI32(), -123456789);
  EXPECT_EQ(r.ReadF32(), -0.15625f);
  uint8_t abyBack[3] = {};
  EXPECT_TRUE(r.ReadBytes(abyBack, sizeof abyBack));
  EXPECT_EQ(std::vector<uint8_t>(abyBack, abyBack + 3), std::vector<uint8_t>(abyTag, abyTag + 3));
  // The two zero bytes written last, read as one 16-bit value.
  EXPECT_EQ(r.ReadU16(), 0u);
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(r.GetRemaining(), 0u);
}

TEST(ByteWriter, StoresLittleEndianBytes) {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  w.WriteU32(0x04030201u);
  w.WriteU16(0x0605);
  w.WriteF32(1.0f);  // 0x3F800000
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0x00, 0x00, 0x80, 0x3F}));
}

// Offsets written after what they point at: a header patched once the body is known.
TEST(ByteWriter, PutsOverWrittenBytes) {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  w.WriteZeros(8);
  w.WriteU8(7);
  // 8 + 1 = 9 bytes are padded to 12.
  w.AlignTo(4);
  EXPECT_EQ(out.size(), 12u);
  w.AlignTo(4);
  EXPECT_EQ(out.size(), 12u) << "an aligned size stays";
  w.PutU32At(0, static_cast<uint32_t>(out.size()));
  w.PutU16At(4, 0xCAFE);
  w.PutI32At(8, -1);
  // Lands on the same four bytes as the put before it, so only 2.5 is left to read.
  w.PutF32At(8, 2.5f);

  ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.ReadU32At(0), 12u);
  EXPECT_EQ(r.ReadU16At(4), 0xCAFE);
  // Bytes 6 and 7 are still the header's zeros: the 16-bit put at 4 must not reach them.
  EXPECT_EQ(r.ReadU16At(6), 0u);
  EXPECT_EQ(r.ReadF32At(8), 2.5f);
  EXPECT_TRUE(r.IsOk());
}

TEST(ByteWriter, PutPastTheWrittenBytesThrowsAndChangesNothing) {
  std::vector<uint8_t> out(6, 0x55);
  ByteWriter w(&out);
  w.PutU32At(2, 0);  // the last four bytes exactly
  const std::vector<uint8_t> before = out;
  EXPECT_THROW(w.PutU32At(3, 0), std::out_of_range);
  EXPECT_THROW(w.PutU16At(5, 0), std::out_of_range);
  // This offset plus 4 wraps round to 2, which a plain comparison of the sum with the size would
  // let through.
  EXPECT_THROW(w.PutU32At(~size_t{0} - 1, 0), std::out_of_range);
  EXPECT_EQ(out, before);
}

}  // namespace
}  // namespace tools
