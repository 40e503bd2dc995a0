// The input of the cell-map target: a stage's eight map images, each a u32 length and
// its bytes, in slot order (a length of 0 leaves the slot empty). Shared by the target
// and its seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/byte_writer.h"

namespace fuzz {

struct SCellMapSet {
  const uint8_t* apbyImage[8] = {};
  size_t adwSize[8] = {};
};

// Splits an input; a length past the input's end takes what is left.
inline SCellMapSet SplitCellMapSet(const uint8_t* pData, size_t nSize) {
  SCellMapSet set;
  size_t at = 0;
  for (int i = 0; i < 8 && at + 4 <= nSize; ++i) {
    uint32_t dwLength;
    std::memcpy(&dwLength, pData + at, 4);
    at += 4;
    const size_t n = dwLength <= nSize - at ? dwLength : nSize - at;
    if (n != 0) {
      set.apbyImage[i] = pData + at;
      set.adwSize[i] = n;
    }
    at += n;
  }
  return set;
}

inline std::vector<uint8_t> JoinCellMapSet(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out;
  tools::ByteWriter writer(&out);
  for (const std::vector<uint8_t>& image : images) {
    writer.WriteU32(static_cast<uint32_t>(image.size()));
    writer.WriteBytes(image);
  }
  return out;
}

}  // namespace fuzz
