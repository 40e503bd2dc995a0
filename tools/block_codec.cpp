#include "tools/block_codec.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/archive/link_data_block.h"

CLinkDataBlockWriter::CLinkDataBlockWriter() : m_abyBlock(kLinkDataBlockHeaderSize, 0) {}

void CLinkDataBlockWriter::WriteLiteral(std::span<const uint8_t> abyBytes) {
  while (!abyBytes.empty()) {
    const size_t nRun = std::min<size_t>(abyBytes.size(), kLinkDataBlockMaxLiteral);
    m_abyBlock.push_back(uint8_t(nRun));
    m_abyBlock.insert(m_abyBlock.end(), abyBytes.begin(), abyBytes.begin() + nRun);
    m_qwProduced += nRun;
    abyBytes = abyBytes.subspan(nRun);
  }
}

void CLinkDataBlockWriter::WriteFill(uint8_t byValue, uint32_t dwCount) {
  if (dwCount < kLinkDataBlockMinFill || dwCount > kLinkDataBlockMaxFill) {
    throw std::invalid_argument("fill count out of range");
  }
  const uint32_t dwStored = dwCount - kLinkDataBlockMinFill;
  m_abyBlock.push_back(uint8_t(0x40 | (dwStored >> 8)));
  m_abyBlock.push_back(uint8_t(dwStored & 0xFF));
  m_abyBlock.push_back(byValue);
  m_qwProduced += dwCount;
}

void CLinkDataBlockWriter::WriteMatch(uint32_t dwDistance, uint32_t dwLength) {
  if (dwLength < kLinkDataBlockMinMatch || dwLength > kLinkDataBlockMaxMatch || dwDistance < 1 ||
      dwDistance > kLinkDataBlockMaxDistance) {
    throw std::invalid_argument("match length or distance out of range");
  }
  const uint32_t dwLen = dwLength - kLinkDataBlockMinMatch;
  const uint32_t dwDist = dwDistance - 1;
  m_abyBlock.push_back(uint8_t(0x80 | (dwLen << 3) | (dwDist >> 8)));
  m_abyBlock.push_back(uint8_t(dwDist & 0xFF));
  m_qwProduced += dwLength;
}

std::vector<uint8_t> CLinkDataBlockWriter::Finish() {
  if (m_qwProduced > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("block decodes to 4 GiB or more");
  }
  m_abyBlock.push_back(0);
  const uint32_t dwSize = uint32_t(m_qwProduced);
  for (size_t i = 0; i < 4; ++i) {
    m_abyBlock[kLinkDataBlockUnpackedSizeOffset + i] = uint8_t(dwSize >> (8 * i));
  }
  std::vector<uint8_t> abyBlock = std::move(m_abyBlock);
  m_abyBlock.assign(kLinkDataBlockHeaderSize, 0);
  m_qwProduced = 0;
  return abyBlock;
}

namespace {

constexpr uint32_t kHashBits = 14;
// The chains link each position to the one before it with the same hash. A match
// reaches back kLinkDataBlockMaxDistance bytes at most, and a chain is followed no
// further than that, so the links live in a ring of the positions of the last window
// (a link is rewritten only once its position is out of reach): the encoder's memory
// does not grow with the block, whose size only the archive bounds.
constexpr size_t kChainRing = 4096;
static_assert(kChainRing > kLinkDataBlockMaxDistance + 1 && (kChainRing & (kChainRing - 1)) == 0);
// Candidates examined per position; enough for archive packing, bounded for speed.
constexpr uint32_t kMaxChain = 96;

// Greedy LZ matching over hash chains of 3-byte prefixes, with one step of lazy
// evaluation, and fills for runs that a match cannot cover as well.
class CBlockEncoder {
 public:
  CBlockEncoder(std::span<const uint8_t> abyData, std::span<const uint8_t> abyWindow) {
    const size_t nWindow = std::min<size_t>(abyWindow.size(), kLinkDataBlockMaxDistance);
    if (nWindow == 0 || abyWindow.data() + abyWindow.size() == abyData.data()) {
      // The window ends where the data begins (an entry's earlier blocks): read in place.
      m_aby = std::span<const uint8_t>(abyData.data() - nWindow, nWindow + abyData.size());
    } else {
      m_abyCopy.reserve(nWindow + abyData.size());
      m_abyCopy.insert(m_abyCopy.end(), abyWindow.end() - nWindow, abyWindow.end());
      m_abyCopy.insert(m_abyCopy.end(), abyData.begin(), abyData.end());
      m_aby = m_abyCopy;
    }
    m_nStart = nWindow;
    m_anHead.assign(size_t(1) << kHashBits, -1);
    m_anPrev.assign(kChainRing, -1);
  }

  std::vector<uint8_t> Encode() {
    const size_t nEnd = m_aby.size();
    size_t p = m_nStart;
    size_t nLiteralStart = p;
    while (p < nEnd) {
      InsertUpTo(p);
      const uint32_t dwRun = RunLength(p);
      uint32_t dwDistance = 0;
      const uint32_t dwMatch = FindMatch(p, &dwDistance);

      // A fill costs 3 bytes and a match 2, so a fill wins only when it covers more.
      if (dwRun >= kLinkDataBlockMinFill && dwRun > dwMatch) {
        FlushLiteral(nLiteralStart, p);
        m_Writer.WriteFill(m_aby[p], dwRun);
        p += dwRun;
        nLiteralStart = p;
        continue;
      }
      if (dwMatch >= kLinkDataBlockMinMatch) {
        if (dwMatch < kLinkDataBlockMaxMatch && p + 1 < nEnd) {
          InsertUpTo(p + 1);
          uint32_t dwNextDistance = 0;
          uint32_t dwNext = FindMatch(p + 1, &dwNextDistance);
          const uint32_t dwNextRun = RunLength(p + 1);
          if (dwNextRun >= kLinkDataBlockMinFill) {
            dwNext = std::max(dwNext, dwNextRun);
          }
          if (dwNext > dwMatch + 1) {
            // A longer code one byte later: keep this byte as a literal.
            ++p;
            continue;
          }
        }
        FlushLiteral(nLiteralStart, p);
        m_Writer.WriteMatch(dwDistance, dwMatch);
        p += dwMatch;
        nLiteralStart = p;
        continue;
      }
      ++p;
    }
    FlushLiteral(nLiteralStart, p);
    return m_Writer.Finish();
  }

 private:
  uint32_t Hash(size_t p) const {
    const uint32_t v = uint32_t(m_aby[p]) | (uint32_t(m_aby[p + 1]) << 8) | (uint32_t(m_aby[p + 2]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void InsertUpTo(size_t p) {
    for (; m_nInserted < p; ++m_nInserted) {
      if (m_nInserted + kLinkDataBlockMinMatch > m_aby.size()) {
        continue;
      }
      const uint32_t h = Hash(m_nInserted);
      m_anPrev[m_nInserted & (kChainRing - 1)] = m_anHead[h];
      m_anHead[h] = int64_t(m_nInserted);
    }
  }

  uint32_t RunLength(size_t p) const {
    const size_t nMax = std::min<size_t>(kLinkDataBlockMaxFill, m_aby.size() - p);
    size_t n = 1;
    while (n < nMax && m_aby[p + n] == m_aby[p]) {
      ++n;
    }
    return uint32_t(n);
  }

  // Longest match (nearest among equals) for position p within the window; 0 when
  // none reaches the minimum length.
  uint32_t FindMatch(size_t p, uint32_t* pdwDistance) const {
    const size_t nMaxLength = std::min<size_t>(kLinkDataBlockMaxMatch, m_aby.size() - p);
    if (nMaxLength < kLinkDataBlockMinMatch) {
      return 0;
    }
    size_t nBest = 0;
    int64_t nCandidate = m_anHead[Hash(p)];
    for (uint32_t dwChain = 0; nCandidate >= 0 && dwChain < kMaxChain; ++dwChain) {
      const size_t nDistance = p - size_t(nCandidate);
      if (nDistance > kLinkDataBlockMaxDistance) {
        break;
      }
      const uint8_t* a = &m_aby[size_t(nCandidate)];
      const uint8_t* b = &m_aby[p];
      if (a[nBest] == b[nBest]) {
        size_t n = 0;
        while (n < nMaxLength && a[n] == b[n]) {
          ++n;
        }
        if (n > nBest) {
          nBest = n;
          *pdwDistance = uint32_t(nDistance);
          if (n == nMaxLength) {
            break;
          }
        }
      }
      nCandidate = m_anPrev[size_t(nCandidate) & (kChainRing - 1)];
    }
    return nBest >= kLinkDataBlockMinMatch ? uint32_t(nBest) : 0;
  }

  void FlushLiteral(size_t nFrom, size_t nTo) {
    m_Writer.WriteLiteral(m_aby.subspan(nFrom, nTo - nFrom));
  }

  std::vector<uint8_t> m_abyCopy;  // window tail and data, when they are not contiguous
  std::span<const uint8_t> m_aby;  // window tail followed by the data
  size_t m_nStart = 0;         // first byte of the data in m_aby
  size_t m_nInserted = 0;      // positions below this are in the hash chains
  std::vector<int64_t> m_anHead;
  std::vector<int64_t> m_anPrev;  // by position modulo kChainRing
  CLinkDataBlockWriter m_Writer;
};

}  // namespace

std::vector<uint8_t> CompressLinkDataBlock(std::span<const uint8_t> abyData, std::span<const uint8_t> abyWindow) {
  if (abyData.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("block decodes to 4 GiB or more");
  }
  return CBlockEncoder(abyData, abyWindow).Encode();
}

S_LINKDATA_PACKED_ENTRY PackLinkDataEntry(std::span<const uint8_t> abyData, uint32_t dwBlockUnpackedSize) {
  if (dwBlockUnpackedSize == 0) {
    throw std::invalid_argument("block size of 0");
  }
  if (abyData.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("entry of 4 GiB or more");
  }
  S_LINKDATA_PACKED_ENTRY entry;
  for (size_t nOffset = 0; nOffset < abyData.size(); nOffset += dwBlockUnpackedSize) {
    const size_t nLength = std::min<size_t>(dwBlockUnpackedSize, abyData.size() - nOffset);
    const std::vector<uint8_t> abyBlock = CompressLinkDataBlock(abyData.subspan(nOffset, nLength), abyData.first(nOffset));
    const size_t nAt = (entry.m_abyData.size() + kLinkDataBlockAlignment - 1) / kLinkDataBlockAlignment *
                       kLinkDataBlockAlignment;
    if (nAt + abyBlock.size() > std::numeric_limits<uint32_t>::max()) {
      throw std::length_error("stored entry of 4 GiB or more");
    }
    entry.m_abyData.resize(nAt, 0);
    entry.m_abyData.insert(entry.m_abyData.end(), abyBlock.begin(), abyBlock.end());
    entry.m_adwBlockLengths.push_back(uint32_t(abyBlock.size()));
  }
  return entry;
}
