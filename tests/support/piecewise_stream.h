// An input stream over a byte vector that hands out at most seven bytes per read or
// skip, as a file stream may, so that readers are seen to gather short reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/system/input_stream.h"

namespace test_support {

class CPiecewiseStream : public zeb2::IInputStream {
 public:
  static constexpr uint32_t kMaxPiece = 7;

  // The bytes are not copied: they must outlive the stream.
  explicit CPiecewiseStream(const std::vector<uint8_t>& abyData) : m_abyData(abyData) {}

  int32_t ReadByte(uint8_t* pByte) override {
    if (m_nPos >= m_abyData.size()) return 0;
    *pByte = m_abyData[m_nPos++];
    return 1;
  }
  uint32_t Read(void* pBuffer, uint32_t uOffset, uint32_t uCount) override {
    const uint32_t uTake = Piece(uCount);
    if (uTake > 0) std::memcpy(static_cast<uint8_t*>(pBuffer) + uOffset, m_abyData.data() + m_nPos, uTake);
    m_nPos += uTake;
    return uTake;
  }
  uint32_t Skip(uint32_t uCount) override {
    const uint32_t uTake = Piece(uCount);
    m_nPos += uTake;
    return uTake;
  }
  uint64_t GetRemaining() override { return m_abyData.size() - m_nPos; }

 private:
  uint32_t Piece(uint32_t uCount) const {
    return std::min({uCount, static_cast<uint32_t>(m_abyData.size() - m_nPos), kMaxPiece});
  }

  const std::vector<uint8_t>& m_abyData;
  size_t m_nPos = 0;
};

}  // namespace test_support
