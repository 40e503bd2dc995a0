/*
 * Wraps finished audio blocks in small tagged heads and returns the result as bytes. The two bank
 * functions share WrapBank and differ in the tag, while BuildStreamset computes all offsets first
 * and then appends head, table and streams to match them. The results can be patched with
 * PutContainerWord or saved with WriteSoundContainerFile.
 */
#include "tools/engine/sound_container_writer.h"

#include <cstdio>

namespace tools {

namespace {

void AppendContainerWord(std::vector<uint8_t>& out, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dwValue >> (8 * i)));
}

// Copies exactly four characters and leaves out the terminator, so psz must hold at least four.
void AppendFourCC(std::vector<uint8_t>& out, const char* psz) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(psz[i]));
}

std::vector<uint8_t> WrapBank(const char* pszMagic, std::span<const uint8_t> block) {
  std::vector<uint8_t> out;
  out.reserve(12 + block.size());
  AppendFourCC(out, pszMagic);
  AppendFourCC(out, "0000");
  AppendContainerWord(out, static_cast<uint32_t>(12 + block.size()));
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace

std::vector<uint8_t> WrapBankHeader(std::span<const uint8_t> headerBlock) { return WrapBank("_HBW", headerBlock); }

std::vector<uint8_t> WrapBankData(std::span<const uint8_t> dataBlock) { return WrapBank("_DBW", dataBlock); }

std::vector<uint8_t> BuildStreamset(const std::vector<std::vector<uint8_t>>& streams, StreamsetLayout* pLayout) {
  const auto dwCount = static_cast<uint32_t>(streams.size());
  const uint32_t dwHead = 24 + 4 * dwCount;
  std::vector<uint32_t> offsets;
  // Each offset is rounded up to 16. Two streams of 20 and 5 bytes give a 32-byte head, offsets 32
  // and 64, and a total of 80. An empty stream shares its offset with the next one.
  uint32_t dwAt = (dwHead + 15) / 16 * 16;
  for (const std::vector<uint8_t>& stream : streams) {
    offsets.push_back(dwAt);
    dwAt = (dwAt + static_cast<uint32_t>(stream.size()) + 15) / 16 * 16;
  }
  std::vector<uint8_t> out;
  out.reserve(dwAt);
  AppendFourCC(out, "_L1G");
  AppendFourCC(out, "0000");
  AppendContainerWord(out, dwHead);  // H: read from a file
  AppendContainerWord(out, dwHead);  // M: in memory
  AppendContainerWord(out, 0);
  AppendContainerWord(out, dwCount);
  for (uint32_t dwOffset : offsets) AppendContainerWord(out, dwOffset);
  for (size_t i = 0; i < streams.size(); ++i) {
    // Zero-fills the gap up to the offset already written in the table; the buffer is not past it
    // at this point, so this cannot cut data.
    out.resize(offsets[i], 0);
    out.insert(out.end(), streams[i].begin(), streams[i].end());
  }
  out.resize(dwAt, 0);
  if (pLayout) {
    pLayout->dwHeadSize = dwHead;
    pLayout->entryOffsets = offsets;
  }
  return out;
}

void PutContainerWord(std::vector<uint8_t>& bytes, size_t nOffset, uint32_t dwValue) {
  // A word that reaches past the end grows the buffer with zeros.
  if (nOffset + 4 > bytes.size()) bytes.resize(nOffset + 4, 0);
  for (int i = 0; i < 4; ++i) bytes[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

bool WriteSoundContainerFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* pFile = std::fopen(path.c_str(), "wb");
  if (!pFile) return false;
  const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail to reach the disk until then.
  return std::fclose(pFile) == 0 && bOk;
}

}  // namespace tools
