/*
 * Keeps one list of sample entries for the whole process and turns such lists into a flat binary
 * file and back. The file holds a 16-byte mark and a 32-bit count, then for each entry a 32-bit
 * id, a 32-bit name length, the name, a 64-bit data length and the data, with numbers
 * little-endian. The writer builds this image in memory before touching the disk, and the reader
 * walks it with SCursor in the same order, so a layout change must be made on both sides.
 */
#include "tests/support/sample_entries.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/sample/sample_data.h"

namespace test_support {

namespace {

// Fills all 16 bytes with no terminating zero, so it must be used with sizeof, not as a C string.
constexpr char kMagic[16] = {'T', 'V', ' ', 'S', 'A', 'M', 'P', 'L', 'E', ' ', 'E', 'N', 'T', 'R', 'Y', '1'};

void PutU32(std::string* pOut, uint32_t v) {
  for (int i = 0; i < 4; ++i) pOut->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string* pOut, uint64_t v) {
  for (int i = 0; i < 8; ++i) pOut->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads little-endian values and byte runs from a buffer, failing past its end.
struct SCursor {
  const std::string& data;
  size_t pos = 0;
  bool Take(size_t n, const char** pp) {
    // pos never passes the size, so the subtraction cannot wrap, whereas pos + n could for a huge
    // n.
    if (n > data.size() - pos) return false;
    *pp = data.data() + pos;
    pos += n;
    return true;
  }
  bool U32(uint32_t* pv) {
    const char* p = nullptr;
    if (!Take(4, &p)) return false;
    *pv = 0;
    // Starts from the highest byte: 2A 01 00 00 gives 0x012A, which is 298.
    for (int i = 3; i >= 0; --i) *pv = (*pv << 8) | static_cast<uint8_t>(p[i]);
    return true;
  }
  bool U64(uint64_t* pv) {
    const char* p = nullptr;
    if (!Take(8, &p)) return false;
    *pv = 0;
    for (int i = 7; i >= 0; --i) *pv = (*pv << 8) | static_cast<uint8_t>(p[i]);
    return true;
  }
};

std::vector<tools::S_SAMPLE_ENTRY> LoadOrBuild() {
  if (const char* pszFile = std::getenv("TV_SAMPLE_ENTRIES"); pszFile != nullptr && *pszFile != '\0') {
    std::vector<tools::S_SAMPLE_ENTRY> entries;
    if (ReadSampleEntriesFile(pszFile, &entries)) return entries;
    std::fprintf(stderr, "sample entries: %s cannot be read; building them\n", pszFile);
  }
  return tools::BuildSampleEntries();
}

}  // namespace

const std::vector<tools::S_SAMPLE_ENTRY>& SampleEntries() {
  static const std::vector<tools::S_SAMPLE_ENTRY> s_Entries = LoadOrBuild();
  return s_Entries;
}

const std::vector<tools::S_SAMPLE_ENTRY>& WriteSampleGameData(const std::filesystem::path& dirFolder) {
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = SampleEntries();
  tools::WriteSampleGameData(dirFolder, entries);
  return entries;
}

bool WriteSampleEntriesFile(const std::filesystem::path& path, const std::vector<tools::S_SAMPLE_ENTRY>& entries) {
  std::string out(kMagic, sizeof(kMagic));
  PutU32(&out, static_cast<uint32_t>(entries.size()));
  for (const tools::S_SAMPLE_ENTRY& entry : entries) {
    PutU32(&out, entry.dwId);
    PutU32(&out, static_cast<uint32_t>(entry.name.size()));
    out += entry.name;
    PutU64(&out, entry.bytes.size());
    out.append(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
  }
  std::filesystem::path temp = path;
  // Appending keeps the temporary file in the target's folder, so the rename stays within one
  // directory.
  temp += ".part";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A failed open or write leaves the stream in error, so this one test catches those too; the
    // block then closes the file before the rename.
    if (!file.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

bool ReadSampleEntriesFile(const std::filesystem::path& path, std::vector<tools::S_SAMPLE_ENTRY>* pEntries) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff nSize = file.tellg();
  if (nSize < 0) return false;
  std::string data(static_cast<size_t>(nSize), '\0');
  file.seekg(0);
  if (!file.read(data.data(), nSize)) return false;
  SCursor in{data};
  const char* p = nullptr;
  uint32_t dwCount = 0;
  if (!in.Take(sizeof(kMagic), &p) || std::memcmp(p, kMagic, sizeof(kMagic)) != 0 || !in.U32(&dwCount)) return false;
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  // The count is not used to reserve memory: one that is too large just runs out of data and
  // fails.
  for (uint32_t i = 0; i < dwCount; ++i) {
    tools::S_SAMPLE_ENTRY entry;
    uint32_t dwNameSize = 0;
    uint64_t qwSize = 0;
    if (!in.U32(&entry.dwId) || !in.U32(&dwNameSize) || !in.Take(dwNameSize, &p)) return false;
    entry.name.assign(p, dwNameSize);
    // The length is compared as 64 bits first, so the cast to size_t cannot cut it short.
    if (!in.U64(&qwSize) || qwSize > data.size() || !in.Take(static_cast<size_t>(qwSize), &p)) return false;
    entry.bytes.assign(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + qwSize);
    entries.push_back(std::move(entry));
  }
  if (in.pos != data.size()) return false;
  *pEntries = std::move(entries);
  return true;
}

}  // namespace test_support
