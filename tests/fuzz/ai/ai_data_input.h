// How the ai_data_files target's input holds both AI data files: a little-endian u32
// length, that many bytes of the parameter file (fewer when the input ends), then the
// stage file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

struct SAiDataInput {
  std::span<const uint8_t> params;
  std::span<const uint8_t> stage;
};

inline SAiDataInput SplitAiDataInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 4) return {};
  uint32_t dwLength = 0;
  for (int i = 0; i < 4; ++i) dwLength |= static_cast<uint32_t>(pData[i]) << (8 * i);
  const size_t nParams = std::min<size_t>(dwLength, nSize - 4);
  return {{pData + 4, nParams}, {pData + 4 + nParams, nSize - 4 - nParams}};
}

inline std::vector<uint8_t> JoinAiDataInput(const std::vector<uint8_t>& params, const std::vector<uint8_t>& stage) {
  std::vector<uint8_t> out(4);
  const auto dwLength = static_cast<uint32_t>(params.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(dwLength >> (8 * i));
  out.insert(out.end(), params.begin(), params.end());
  out.insert(out.end(), stage.begin(), stage.end());
  return out;
}

}  // namespace fuzz
