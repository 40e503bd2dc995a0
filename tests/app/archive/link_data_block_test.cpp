#include "app/archive/link_data_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/block_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A block with the given unpacked size in its header and the given code bytes.
// Header bytes other than the size are set to show they are not read.
Bytes MakeBlock(uint32_t dwUnpackedSize, const Bytes& abyCodes) {
  // Sized once and filled: g++ 12 at -O3 warns falsely (-Warray-bounds) on an insert
  // that grows a vector made just before.
  Bytes aby(kLinkDataBlockHeaderSize + abyCodes.size(), 0xA5);
  for (size_t i = 0; i < 4; ++i) {
    aby[kLinkDataBlockUnpackedSizeOffset + i] = uint8_t(dwUnpackedSize >> (8 * i));
  }
  std::copy(abyCodes.begin(), abyCodes.end(), aby.begin() + kLinkDataBlockHeaderSize);
  return aby;
}

Bytes Pattern(size_t n, uint32_t dwSeed) {
  Bytes aby(n);
  std::mt19937 rng(dwSeed);
  for (auto& b : aby) {
    b = uint8_t(rng());
  }
  return aby;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Literal codes for any number of bytes (runs of 63 and a rest).
Bytes LiteralCodes(const Bytes& abyData) {
  Bytes aby;
  for (size_t i = 0; i < abyData.size(); i += 63) {
    const size_t n = std::min<size_t>(63, abyData.size() - i);
    aby.push_back(uint8_t(n));
    aby.insert(aby.end(), abyData.begin() + i, abyData.begin() + i + n);
  }
  return aby;
}

constexpr uint8_t kGuard = 0xEE;

struct S_DECODED {
  ELinkDataBlockResult eResult;
  Bytes abyOutput;  // the whole destination after the call
};

// Decodes like the archive does: the destination follows abyWindow in one buffer,
// and the buffer ends exactly at the destination's capacity so any stray access is
// caught by the address sanitizer. The destination starts filled with kGuard.
S_DECODED Decode(const Bytes& abyBlock, size_t nCapacity, const Bytes& abyWindow = {}) {
  Bytes abyBuffer = abyWindow;
  abyBuffer.resize(abyWindow.size() + nCapacity, kGuard);
  Bytes abyExactBlock(abyBlock);  // an allocation of exactly the block's length
  uint8_t* pbyDestination = abyBuffer.data() + abyWindow.size();
  const ELinkDataBlockResult eResult = DecompressLinkDataBlock(abyExactBlock.empty() ? nullptr : abyExactBlock.data(),
                                                               abyExactBlock.size(), pbyDestination, nCapacity,
                                                               abyWindow.size());
  return {eResult, Bytes(abyBuffer.begin() + abyWindow.size(), abyBuffer.end())};
}

// ---------------------------------------------------------------------------
// The decoder against hand-written code bytes.

struct S_VALID_CASE {
  const char* pszName;
  Bytes abyCodes;
  Bytes abyWindow;
  Bytes abyExpected;
};

TEST(LinkDataBlockDecode, DecodesEveryCodeAtItsBoundaries) {
  const Bytes abyWindow = Pattern(2048, 7);
  const Bytes abyLiteral63 = Pattern(63, 8);
  const Bytes abyLiteral2048 = Pattern(2048, 9);

  const std::vector<S_VALID_CASE> aCases = {
      {"end byte only", {0x00}, {}, {}},
      {"shortest literal", {0x01, 0x99, 0x00}, {}, {0x99}},
      {"longest literal", Concat(Concat({0x3F}, abyLiteral63), {0x00}), {}, abyLiteral63},
      {"shortest fill", {0x40, 0x00, 0x41, 0x00}, {}, Bytes(4, 0x41)},
      {"longest fill", {0x7F, 0xFF, 0x5A, 0x00}, {}, Bytes(16387, 0x5A)},
      {"fill count uses both count bytes", {0x41, 0x02, 0x33, 0x00}, {}, Bytes(0x102 + 4, 0x33)},
      {"distance 1 length 3 repeats the last byte", {0x01, 0x07, 0x80, 0x00, 0x00}, {}, Bytes(4, 0x07)},
      {"overlapping match repeats the last pair",
       {0x02, 'a', 'b', 0xF8, 0x01, 0x00},
       {},
       Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
      {"longest match from 2048 back, in the window",
       {0xFF, 0xFF, 0x00},
       abyWindow,
       Bytes(abyWindow.begin(), abyWindow.begin() + 18)},
      {"longest match from 2048 back, inside the block",
       Concat(LiteralCodes(abyLiteral2048), {0xFF, 0xFF, 0x00}),
       {},
       Concat(abyLiteral2048, Bytes(abyLiteral2048.begin(), abyLiteral2048.begin() + 18))},
      // 0x9D: length ((0x9D >> 3) & 0x0F) + 3 = 6, distance ((0x9D & 7) << 8 | 0x10) + 1 = 1297.
      {"match fields from both bytes",
       {0x9D, 0x10, 0x00},
       abyWindow,
       Bytes(abyWindow.end() - 1297, abyWindow.end() - 1297 + 6)},
      {"match reaching exactly to the window start",
       {0x01, 0x42, 0x80, 0x01, 0x00},
       {0x24},
       {0x42, 0x24, 0x42, 0x24}},
      {"bytes after the end byte are ignored", {0x01, 0x41, 0x00, 0xFF, 0xFF}, {}, {0x41}},
  };

  for (const S_VALID_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const Bytes abyBlock = MakeBlock(uint32_t(c.abyExpected.size()), c.abyCodes);
    uint32_t dwSize = 0;
    ASSERT_TRUE(GetLinkDataBlockUnpackedSize(abyBlock.data(), abyBlock.size(), &dwSize));
    EXPECT_EQ(dwSize, c.abyExpected.size());

    // Exact capacity, then spare capacity that must stay untouched.
    S_DECODED d = Decode(abyBlock, c.abyExpected.size(), c.abyWindow);
    ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
    EXPECT_EQ(d.abyOutput, c.abyExpected);

    d = Decode(abyBlock, c.abyExpected.size() + 100, c.abyWindow);
    ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
    EXPECT_EQ(Bytes(d.abyOutput.begin(), d.abyOutput.begin() + c.abyExpected.size()), c.abyExpected);
    EXPECT_EQ(Bytes(d.abyOutput.begin() + c.abyExpected.size(), d.abyOutput.end()), Bytes(100, kGuard));
  }
}

struct S_DAMAGED_CASE {
  const char* pszName;
  Bytes abyBlock;
  size_t nCapacity;
  Bytes abyWindow;
  ELinkDataBlockResult eExpected;
};

TEST(LinkDataBlockDecode, DamagedBlocksFailWithoutStrayAccess) {
  using R = ELinkDataBlockResult;
  const Bytes abyFull = MakeBlock(4, {0x01, 0x41, 0x80, 0x00, 0x00});
  const std::vector<S_DAMAGED_CASE> aCases = {
      {"empty block", {}, 16, {}, R::ShortHeader},
      {"size field cut", Bytes(abyFull.begin(), abyFull.begin() + 10), 16, {}, R::ShortHeader},
      {"header one byte short", Bytes(abyFull.begin(), abyFull.begin() + 15), 16, {}, R::ShortHeader},
      {"header without a code stream", MakeBlock(0, {}), 16, {}, R::TruncatedStream},
      {"no end byte", Bytes(abyFull.begin(), abyFull.end() - 1), 4, {}, R::TruncatedStream},
      {"literal operands cut", MakeBlock(5, {0x05, 0x01, 0x02, 0x03}), 5, {}, R::TruncatedStream},
      {"fill without its count", MakeBlock(4, {0x40}), 4, {}, R::TruncatedStream},
      {"fill without its value", MakeBlock(4, {0x40, 0x00}), 4, {}, R::TruncatedStream},
      {"match without its distance", MakeBlock(4, {0x01, 0x41, 0x80}), 4, {}, R::TruncatedStream},
      {"match before the output start", MakeBlock(4, {0x01, 0x41, 0x80, 0x01, 0x00}), 4, {}, R::MatchBeforeWindow},
      {"first code a match, no window", MakeBlock(3, {0x80, 0x00, 0x00}), 3, {}, R::MatchBeforeWindow},
      {"match one byte before the window", MakeBlock(3, {0x80, 0x05, 0x00}), 3, Bytes(5, 0x11), R::MatchBeforeWindow},
      {"longest distance past a short window", MakeBlock(18, {0xFF, 0xFF, 0x00}), 18, Bytes(2047, 0x11),
       R::MatchBeforeWindow},
      {"literal beyond the unpacked size", MakeBlock(3, {0x04, 1, 2, 3, 4, 0x00}), 3, {}, R::OutputOverrun},
      {"fill beyond the unpacked size", MakeBlock(3, {0x40, 0x00, 0x09, 0x00}), 3, {}, R::OutputOverrun},
      {"match beyond the unpacked size", MakeBlock(3, {0x01, 0x41, 0x80, 0x00, 0x00}), 3, {}, R::OutputOverrun},
      {"overrun with spare capacity", MakeBlock(3, {0x40, 0x00, 0x09, 0x00}), 64, {}, R::OutputOverrun},
      {"long literal beyond a small size", MakeBlock(70, Concat(LiteralCodes(Pattern(126, 1)), {0x00})), 200, {},
       R::OutputOverrun},
      {"stream ends short of the unpacked size", MakeBlock(5, {0x01, 0x41, 0x80, 0x00, 0x00}), 5, {},
       R::OutputShort},
      {"empty stream with a size", MakeBlock(1, {0x00}), 1, {}, R::OutputShort},
      {"unpacked size above the capacity", MakeBlock(5, {0x40, 0x01, 0x09, 0x00}), 4, {}, R::DestinationTooSmall},
      {"unpacked size of 4 GiB - 1", MakeBlock(0xFFFFFFFFu, {0x00}), 64, {}, R::DestinationTooSmall},
  };

  for (const S_DAMAGED_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const S_DECODED d = Decode(c.abyBlock, c.nCapacity, c.abyWindow);
    EXPECT_EQ(d.eResult, c.eExpected);
    // Nothing lands beyond the header's unpacked size, whatever the capacity.
    uint32_t dwSize = 0;
    if (GetLinkDataBlockUnpackedSize(c.abyBlock.data(), c.abyBlock.size(), &dwSize) && dwSize < c.nCapacity) {
      EXPECT_EQ(Bytes(d.abyOutput.begin() + dwSize, d.abyOutput.end()), Bytes(c.nCapacity - dwSize, kGuard));
    }
  }
}

// ---------------------------------------------------------------------------
// Large blocks: most codes are decoded far from the block's end and the unpacked
// size, where the decoder copies in fixed-size moves; the last ones near the ends.

// A block written code by code together with the bytes it stands for, worked out
// one byte at a time from the codes' meaning.
struct S_STREAM {
  Bytes abyBlock;
  Bytes abyExpected;
};

class CStreamBuilder {
 public:
  explicit CStreamBuilder(const Bytes& abyWindow) : m_abyAll(abyWindow), m_nWindow(abyWindow.size()) {}

  size_t GetProduced() const { return m_abyAll.size() - m_nWindow; }
  size_t GetReach() const { return std::min<size_t>(m_abyAll.size(), kLinkDataBlockMaxDistance); }

  void Literal(const Bytes& aby) {
    m_Writer.WriteLiteral(aby);
    m_abyAll.insert(m_abyAll.end(), aby.begin(), aby.end());
  }
  void Fill(uint8_t byValue, uint32_t dwCount) {
    m_Writer.WriteFill(byValue, dwCount);
    m_abyAll.insert(m_abyAll.end(), dwCount, byValue);
  }
  void Match(uint32_t dwDistance, uint32_t dwLength) {
    m_Writer.WriteMatch(dwDistance, dwLength);
    for (uint32_t i = 0; i < dwLength; ++i) {
      m_abyAll.push_back(m_abyAll[m_abyAll.size() - dwDistance]);
    }
  }
  S_STREAM Finish() {
    return {m_Writer.Finish(), Bytes(m_abyAll.begin() + std::ptrdiff_t(m_nWindow), m_abyAll.end())};
  }

 private:
  CLinkDataBlockWriter m_Writer;
  Bytes m_abyAll;  // the window, then the output so far
  size_t m_nWindow;
};

// Decodes with the destination exactly the unpacked size (ending where the buffer
// ends) and again with spare room that must stay untouched.
void ExpectDecodes(const S_STREAM& stream, const Bytes& abyWindow) {
  S_DECODED d = Decode(stream.abyBlock, stream.abyExpected.size(), abyWindow);
  ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
  ASSERT_EQ(d.abyOutput, stream.abyExpected);
  d = Decode(stream.abyBlock, stream.abyExpected.size() + 80, abyWindow);
  ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
  ASSERT_EQ(Bytes(d.abyOutput.begin(), d.abyOutput.begin() + std::ptrdiff_t(stream.abyExpected.size())),
            stream.abyExpected);
  ASSERT_EQ(Bytes(d.abyOutput.end() - 80, d.abyOutput.end()), Bytes(80, kGuard));
}

TEST(LinkDataBlockDecode, EveryMatchAmongOtherCodes) {
  // Every length from every distance up to 40 back, once in the middle of a block and
  // once as the last code before the end byte.
  const Bytes abyFront = Pattern(100, 31);
  const Bytes abyBack = Pattern(120, 32);
  for (uint32_t dwDistance = 1; dwDistance <= 40; ++dwDistance) {
    for (uint32_t dwLength = kLinkDataBlockMinMatch; dwLength <= kLinkDataBlockMaxMatch; ++dwLength) {
      SCOPED_TRACE("distance " + std::to_string(dwDistance) + " length " + std::to_string(dwLength));
      CStreamBuilder middle({});
      middle.Literal(abyFront);
      middle.Match(dwDistance, dwLength);
      middle.Literal(abyBack);
      ExpectDecodes(middle.Finish(), {});

      CStreamBuilder last({});
      last.Literal(abyFront);
      last.Match(dwDistance, dwLength);
      ExpectDecodes(last.Finish(), {});
    }
  }
}

// Code mixes for random streams.
struct S_STREAM_SHAPE {
  const char* pszName;
  uint32_t dwLiteral;      // weights of the code kinds
  uint32_t dwFill;
  uint32_t dwMatch;
  uint32_t dwMaxLiteral;   // longest literal run drawn
  uint32_t dwMaxDistance;  // farthest match drawn
  uint32_t dwMaxFill;      // longest fill drawn
};

S_STREAM RandomStream(const S_STREAM_SHAPE& shape, size_t nSize, const Bytes& abyWindow, std::mt19937& rng) {
  CStreamBuilder builder(abyWindow);
  const uint32_t dwTotal = shape.dwLiteral + shape.dwFill + shape.dwMatch;
  while (builder.GetProduced() < nSize) {
    const size_t nLeft = nSize - builder.GetProduced();
    const uint32_t dwPick = rng() % dwTotal;
    if (dwPick < shape.dwMatch && builder.GetReach() > 0 && nLeft >= kLinkDataBlockMinMatch) {
      const uint32_t dwMaxDistance = uint32_t(std::min<size_t>(shape.dwMaxDistance, builder.GetReach()));
      const uint32_t dwMaxLength = uint32_t(std::min<size_t>(kLinkDataBlockMaxMatch, nLeft));
      builder.Match(1 + rng() % dwMaxDistance, kLinkDataBlockMinMatch + rng() % (dwMaxLength - 2));
    } else if (dwPick < shape.dwMatch + shape.dwFill && nLeft >= kLinkDataBlockMinFill) {
      const uint32_t dwMaxCount = uint32_t(std::min<size_t>(shape.dwMaxFill, nLeft));
      builder.Fill(uint8_t(rng()), kLinkDataBlockMinFill + rng() % (dwMaxCount - kLinkDataBlockMinFill + 1));
    } else {
      const uint32_t dwMaxRun = uint32_t(std::min<size_t>(shape.dwMaxLiteral, nLeft));
      Bytes abyRun(1 + rng() % dwMaxRun);
      for (uint8_t& b : abyRun) {
        b = uint8_t(rng());
      }
      builder.Literal(abyRun);
    }
  }
  return builder.Finish();
}

TEST(LinkDataBlockDecode, RandomStreamsGiveWhatTheirCodesMean) {
  const std::vector<S_STREAM_SHAPE> aShapes = {
      {"short codes", 4, 1, 10, 8, kLinkDataBlockMaxDistance, 20},
      {"close matches", 2, 1, 10, 6, 20, 8},
      {"long literals", 10, 1, 2, kLinkDataBlockMaxLiteral, kLinkDataBlockMaxDistance, 30},
      // Runs of up to 400 bytes: chains of full literal codes, each ended by a shorter
      // one, between short matches, as in noise that barely compresses.
      {"literal chains", 6, 1, 3, 400, kLinkDataBlockMaxDistance, 30},
      {"fills", 2, 6, 2, 12, 64, kLinkDataBlockMaxFill},
      {"everything", 1, 1, 1, kLinkDataBlockMaxLiteral, kLinkDataBlockMaxDistance, 300},
  };
  const size_t anSizes[] = {1, 17, 63, 64, 65, 66, 127, 128, 129, 500, 2048, 4097, 20000, 65536};
  const size_t anWindows[] = {0, 1, 100, 2048, 3000};
  std::mt19937 rng(2024);
  for (const S_STREAM_SHAPE& shape : aShapes) {
    for (const size_t nSize : anSizes) {
      for (int nRound = 0; nRound < 3; ++nRound) {
        const Bytes abyWindow = Pattern(anWindows[rng() % std::size(anWindows)], rng());
        SCOPED_TRACE(std::string(shape.pszName) + ", " + std::to_string(nSize) + " bytes, window " +
                     std::to_string(abyWindow.size()) + ", round " + std::to_string(nRound));
        ExpectDecodes(RandomStream(shape, nSize, abyWindow, rng), abyWindow);
      }
    }
  }
}

// Damage met in a large block: 150 literal bytes lead to each damaged code and 200
// follow it, so the codes before it (and most damaged codes) are decoded far from
// the block's end; the last case's unpacked size ends in the literal runs that
// follow the fixed-size moves of the first ones.
TEST(LinkDataBlockDecode, DamageFarFromTheEndsFailsWithoutStrayAccess) {
  using R = ELinkDataBlockResult;
  const Bytes abyLead = Pattern(150, 41);
  const Bytes abyTail = Pattern(200, 42);
  struct S_CASE {
    const char* pszName;
    Bytes abyCodes;  // between the lead and the tail literals
    uint32_t dwUnpackedSize;
    size_t nCapacity;
    size_t nWindow;
    R eExpected;
  };
  const uint32_t dwWhole = 150 + 200;
  const std::vector<S_CASE> aCases = {
      {"match one byte before the window", {0x80 | (0x0F << 3) | 0x00, 150 + 10}, dwWhole + 18, dwWhole + 18, 10,
       R::MatchBeforeWindow},
      {"match before the output, no window", {0x87, 0xFF}, dwWhole + 3, dwWhole + 3, 0, R::MatchBeforeWindow},
      {"fill beyond the unpacked size", {0x7F, 0xFF, 0x33}, dwWhole + 1000, dwWhole + 20000, 0, R::OutputOverrun},
      {"end byte long before the unpacked size", {0x00}, 150 + 1000, 2000, 0, R::OutputShort},
      {"unpacked size ends inside a literal run", {}, dwWhole - 150, dwWhole, 0, R::OutputOverrun},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Bytes abyCodes = Concat(Concat(LiteralCodes(abyLead), c.abyCodes), LiteralCodes(abyTail));
    abyCodes.push_back(0x00);
    const Bytes abyBlock = MakeBlock(c.dwUnpackedSize, abyCodes);
    const S_DECODED d = Decode(abyBlock, c.nCapacity, Pattern(c.nWindow, 43));
    EXPECT_EQ(d.eResult, c.eExpected);
    EXPECT_EQ(Bytes(d.abyOutput.begin() + c.dwUnpackedSize, d.abyOutput.end()),
              Bytes(c.nCapacity - c.dwUnpackedSize, kGuard));
  }

  // A long stream cut anywhere: never an access outside the block or the output.
  std::mt19937 rng(44);
  const S_STREAM stream = RandomStream({"everything", 1, 1, 1, 63, 2048, 300}, 6000, {}, rng);
  for (size_t nCut = kLinkDataBlockHeaderSize; nCut < stream.abyBlock.size(); nCut += 7) {
    const Bytes abyCut(stream.abyBlock.begin(), stream.abyBlock.begin() + std::ptrdiff_t(nCut));
    ASSERT_EQ(Decode(abyCut, stream.abyExpected.size()).eResult, R::TruncatedStream) << nCut;
  }
}

// ---------------------------------------------------------------------------
// The block writer.

TEST(LinkDataBlockWriter, WritesTheFormatsCodeBytes) {
  CLinkDataBlockWriter writer;
  const Bytes abyLiteral = Pattern(64, 3);
  writer.WriteLiteral(abyLiteral);  // a run of 63 and a run of 1
  writer.WriteFill(0x41, 4);
  writer.WriteFill(0x5A, 16387);
  writer.WriteMatch(1, 3);
  writer.WriteMatch(2048, 18);
  writer.WriteMatch(1297, 6);
  EXPECT_EQ(writer.GetProducedSize(), 64u + 4 + 16387 + 3 + 18 + 6);
  const Bytes abyBlock = writer.Finish();

  Bytes abyCodes = Concat(Concat({0x3F}, Bytes(abyLiteral.begin(), abyLiteral.begin() + 63)), {0x01, abyLiteral[63]});
  abyCodes = Concat(abyCodes, {0x40, 0x00, 0x41, 0x7F, 0xFF, 0x5A, 0x80, 0x00, 0xFF, 0xFF, 0x9D, 0x10, 0x00});
  Bytes abyExpected(kLinkDataBlockHeaderSize, 0);
  const uint32_t dwSize = 64 + 4 + 16387 + 3 + 18 + 6;
  for (size_t i = 0; i < 4; ++i) {
    abyExpected[8 + i] = uint8_t(dwSize >> (8 * i));
  }
  EXPECT_EQ(abyBlock, Concat(abyExpected, abyCodes));

  // The writer starts afresh after Finish.
  EXPECT_EQ(writer.GetProducedSize(), 0u);
  EXPECT_EQ(writer.Finish(), Concat(Bytes(kLinkDataBlockHeaderSize, 0), {0x00}));
}

TEST(LinkDataBlockWriter, RefusesCodesOutsideTheirRanges) {
  CLinkDataBlockWriter writer;
  EXPECT_THROW(writer.WriteFill(0, 3), std::invalid_argument);
  EXPECT_THROW(writer.WriteFill(0, 16388), std::invalid_argument);
  EXPECT_THROW(writer.WriteMatch(0, 3), std::invalid_argument);
  EXPECT_THROW(writer.WriteMatch(2049, 3), std::invalid_argument);
  EXPECT_THROW(writer.WriteMatch(1, 2), std::invalid_argument);
  EXPECT_THROW(writer.WriteMatch(1, 19), std::invalid_argument);
  EXPECT_EQ(writer.GetProducedSize(), 0u);
}

// ---------------------------------------------------------------------------
// Encoder round trips.

Bytes TextLike(size_t n, uint32_t dwSeed) {
  static const char* const apszWords[] = {"the ", "army ", "general ", "moves ", "north ", "river ", "castle ",
                                          "attack ", "at ", "dawn ", "with ", "cavalry ", "archers ", "\n"};
  std::mt19937 rng(dwSeed);
  std::string s;
  while (s.size() < n) {
    s += apszWords[rng() % std::size(apszWords)];
  }
  return Bytes(s.begin(), s.begin() + n);
}

// Runs of random bytes and lengths, some longer than one fill can write.
Bytes RunHeavy(size_t n, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  Bytes aby;
  while (aby.size() < n) {
    const size_t nRun = rng() % 8 == 0 ? 16000 + rng() % 2000 : 1 + rng() % 40;
    aby.insert(aby.end(), std::min(nRun, n - aby.size()), uint8_t(rng() % 3));
  }
  return aby;
}

Bytes Mixed(size_t n, uint32_t dwSeed) {
  Bytes aby;
  for (uint32_t i = 0; aby.size() < n; ++i) {
    const size_t nPart = std::min<size_t>(n - aby.size(), 500 + i * 37);
    aby = Concat(aby, i % 3 == 0 ? Pattern(nPart, dwSeed + i) : i % 3 == 1 ? TextLike(nPart, dwSeed + i)
                                                                             : RunHeavy(nPart, dwSeed + i));
  }
  return aby;
}

struct S_DATA_KIND {
  const char* pszName;
  Bytes (*pfnMake)(size_t, uint32_t);
  double dMaxRatio;  // compressed / original, for inputs of 4 KiB and more
};

TEST(LinkDataBlockCodec, RoundTripsRandomTextAndRuns) {
  const std::vector<S_DATA_KIND> aKinds = {
      {"random", Pattern, 1.03},
      {"text-like", TextLike, 0.5},
      {"run-heavy", RunHeavy, 0.05},
      {"mixed", Mixed, 0.8},
  };
  const size_t anSizes[] = {0, 1, 2, 3, 4, 63, 64, 2049, 4096, 100000};
  for (const S_DATA_KIND& kind : aKinds) {
    for (const size_t nSize : anSizes) {
      SCOPED_TRACE(std::string(kind.pszName) + " of " + std::to_string(nSize));
      const Bytes abyData = kind.pfnMake(nSize, uint32_t(nSize));
      const Bytes abyBlock = CompressLinkDataBlock(abyData);
      const S_DECODED d = Decode(abyBlock, abyData.size());
      ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
      ASSERT_EQ(d.abyOutput, abyData);
      // Worst case: header, one length byte per 63 literals, end byte.
      EXPECT_LE(abyBlock.size(), kLinkDataBlockHeaderSize + nSize + (nSize + 62) / 63 + 1);
      if (nSize >= 4096) {
        EXPECT_LE(double(abyBlock.size()), kind.dMaxRatio * double(nSize));
      }
    }
  }
}

TEST(LinkDataBlockCodec, EncoderUsesThePrecedingOutputAsWindow) {
  const Bytes abyWindow = Pattern(5000, 11);
  // The data repeats the window's last 2,048 bytes; only the window makes it small.
  const Bytes abyData(abyWindow.end() - 2048, abyWindow.end());
  const Bytes abyBlock = CompressLinkDataBlock(abyData, abyWindow);
  EXPECT_LT(abyBlock.size(), 300u);

  S_DECODED d = Decode(abyBlock, abyData.size(), abyWindow);
  ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
  EXPECT_EQ(d.abyOutput, abyData);
  // The same block on its own refers before its output.
  d = Decode(abyBlock, abyData.size());
  EXPECT_EQ(d.eResult, ELinkDataBlockResult::MatchBeforeWindow);
}

// ---------------------------------------------------------------------------
// Whole entries.

// Decodes an entry the way the archive pipeline does: block k sits at the rounded
// sum of the earlier lengths; its output follows the earlier blocks' output, placed
// by their header sizes, with that output as the window.
ELinkDataBlockResult DecodeEntry(const S_LINKDATA_PACKED_ENTRY& entry, Bytes* pabyOutput) {
  size_t nIn = 0;
  size_t nOut = 0;
  for (const uint32_t dwLength : entry.m_adwBlockLengths) {
    const Bytes abyBlock(entry.m_abyData.begin() + nIn, entry.m_abyData.begin() + nIn + dwLength);
    const ELinkDataBlockResult eResult = DecompressLinkDataBlock(abyBlock.data(), abyBlock.size(),
                                                                 pabyOutput->data() + nOut, pabyOutput->size() - nOut,
                                                                 nOut);
    if (eResult != ELinkDataBlockResult::Ok) {
      return eResult;
    }
    uint32_t dwUnpacked = 0;
    GetLinkDataBlockUnpackedSize(abyBlock.data(), abyBlock.size(), &dwUnpacked);
    nOut += dwUnpacked;
    nIn += (dwLength + kLinkDataBlockAlignment - 1) / kLinkDataBlockAlignment * kLinkDataBlockAlignment;
  }
  return nOut == pabyOutput->size() ? ELinkDataBlockResult::Ok : ELinkDataBlockResult::OutputShort;
}

// Records of little-endian floats with a few fields changing slowly, like vertex data.
Bytes Records(size_t n, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  const size_t nFields = 2 + rng() % 10;
  Bytes aby;
  for (uint32_t r = 0; aby.size() < n; ++r) {
    for (size_t f = 0; f < nFields; ++f) {
      const float v = f % 3 == 0 ? float(r % 16) * 0.25f : f % 3 == 1 ? 1.0f : float(rng() % 8);
      const auto* p = reinterpret_cast<const uint8_t*>(&v);
      aby.insert(aby.end(), p, p + sizeof(v));
    }
  }
  aby.resize(n);
  return aby;
}

// A short pattern (1 to 17 bytes) repeated, now and then with a changed byte.
Bytes Periodic(size_t n, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  const Bytes abyUnit = Pattern(1 + rng() % 17, dwSeed);
  Bytes aby(n);
  for (size_t i = 0; i < n; ++i) {
    aby[i] = rng() % 50 == 0 ? uint8_t(rng()) : abyUnit[i % abyUnit.size()];
  }
  return aby;
}

TEST(LinkDataBlockCodec, RandomRoundTripsOfManySizesAndShapes) {
  // Each size decoded as one block into a destination of exactly its size, and as an
  // entry of blocks of a random size, each block with the output before it as window.
  Bytes (*const apfnShapes[])(size_t, uint32_t) = {Pattern, TextLike, RunHeavy, Mixed, Records, Periodic};
  std::mt19937 rng(77);
  for (int nRound = 0; nRound < 60; ++nRound) {
    const size_t nSize = nRound % 3 == 0 ? rng() % 300 : rng() % 70000;
    const size_t nShape = size_t(nRound) % std::size(apfnShapes);
    const Bytes abyData = apfnShapes[nShape](nSize, rng());
    SCOPED_TRACE("shape " + std::to_string(nShape) + " of " + std::to_string(nSize) + " bytes");

    const S_DECODED d = Decode(CompressLinkDataBlock(abyData), abyData.size());
    ASSERT_EQ(d.eResult, ELinkDataBlockResult::Ok);
    ASSERT_EQ(d.abyOutput, abyData);

    const uint32_t dwBlockSize = 1 + rng() % 20000;
    Bytes abyOutput(abyData.size());
    ASSERT_EQ(DecodeEntry(PackLinkDataEntry(abyData, dwBlockSize), &abyOutput), ELinkDataBlockResult::Ok)
        << "blocks of " << dwBlockSize;
    ASSERT_EQ(abyOutput, abyData) << "blocks of " << dwBlockSize;
  }
}

TEST(LinkDataPackedEntry, LaysOutBlocksAndDecodesThemInSequence) {
  const Bytes abyData = Concat(Concat(TextLike(20000, 1), RunHeavy(40000, 2)), Pattern(9000, 3));
  const uint32_t adwBlockSizes[] = {1, 1000, 2048, 3000, 65536, 1u << 20};
  for (const uint32_t dwBlockSize : adwBlockSizes) {
    SCOPED_TRACE(dwBlockSize);
    const Bytes abyEntry = dwBlockSize == 1 ? Bytes(abyData.begin(), abyData.begin() + 300) : abyData;
    const S_LINKDATA_PACKED_ENTRY entry = PackLinkDataEntry(abyEntry, dwBlockSize);

    const size_t nBlocks = (abyEntry.size() + dwBlockSize - 1) / dwBlockSize;
    ASSERT_EQ(entry.m_adwBlockLengths.size(), nBlocks);
    size_t nAt = 0;
    for (size_t k = 0; k < nBlocks; ++k) {
      const uint32_t dwLength = entry.m_adwBlockLengths[k];
      ASSERT_LE(nAt + dwLength, entry.m_abyData.size());
      uint32_t dwUnpacked = 0;
      ASSERT_TRUE(GetLinkDataBlockUnpackedSize(&entry.m_abyData[nAt], dwLength, &dwUnpacked));
      EXPECT_EQ(dwUnpacked, std::min<size_t>(dwBlockSize, abyEntry.size() - k * dwBlockSize));
      const size_t nNext = (nAt + dwLength + 2047) / 2048 * 2048;
      if (k + 1 < nBlocks) {
        EXPECT_EQ(Bytes(entry.m_abyData.begin() + nAt + dwLength, entry.m_abyData.begin() + nNext),
                  Bytes(nNext - nAt - dwLength, 0));
        nAt = nNext;
      } else {
        EXPECT_EQ(entry.m_abyData.size(), nAt + dwLength);
      }
    }

    Bytes abyOutput(abyEntry.size());
    ASSERT_EQ(DecodeEntry(entry, &abyOutput), ELinkDataBlockResult::Ok);
    EXPECT_EQ(abyOutput, abyEntry);
  }
}

TEST(LinkDataPackedEntry, MatchesReachIntoThePreviousBlock) {
  // A 1,500-byte pattern repeated: every block after the first is made of matches
  // into the output before it.
  const Bytes abyUnit = Pattern(1500, 21);
  Bytes abyData;
  for (int i = 0; i < 6; ++i) {
    abyData = Concat(abyData, abyUnit);
  }
  const S_LINKDATA_PACKED_ENTRY entry = PackLinkDataEntry(abyData, 3000);
  ASSERT_EQ(entry.m_adwBlockLengths.size(), 3u);
  EXPECT_GT(entry.m_adwBlockLengths[0], 1500u);
  EXPECT_LT(entry.m_adwBlockLengths[1], 400u);
  EXPECT_LT(entry.m_adwBlockLengths[2], 400u);

  Bytes abyOutput(abyData.size());
  ASSERT_EQ(DecodeEntry(entry, &abyOutput), ELinkDataBlockResult::Ok);
  EXPECT_EQ(abyOutput, abyData);

  // Without the previous block's output in front, the second block is refused.
  const size_t nSecond = 2048 * ((entry.m_adwBlockLengths[0] + 2047) / 2048);
  const Bytes abySecond(entry.m_abyData.begin() + nSecond, entry.m_abyData.begin() + nSecond + entry.m_adwBlockLengths[1]);
  EXPECT_EQ(Decode(abySecond, 3000).eResult, ELinkDataBlockResult::MatchBeforeWindow);
}

TEST(LinkDataPackedEntry, EmptyEntryAndZeroBlockSize) {
  const S_LINKDATA_PACKED_ENTRY entry = PackLinkDataEntry({}, 4096);
  EXPECT_TRUE(entry.m_abyData.empty());
  EXPECT_TRUE(entry.m_adwBlockLengths.empty());
  const Bytes abyData(10, 1);
  EXPECT_THROW(PackLinkDataEntry(abyData, 0), std::invalid_argument);
}

}  // namespace
