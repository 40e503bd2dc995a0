/*
 * Turns an in-memory library description into the bytes of one file, after rejecting inconsistent
 * input. Sections are appended in a fixed order: header, key lists, technique table, passes,
 * vertex programs, pixel programs, accessories. Tables that point forward are reserved as zeros
 * and filled once their targets have offsets, and the header is copied over its own reserved bytes
 * last. Section and record positions are also noted in a layout, which callers can use with the
 * patch functions to alter single fields of the built file.
 */
#include "tools/engine/lhsz_builder.h"


#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tools {

namespace {

void Append(std::vector<uint8_t>& out, const void* p, size_t cb) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + cb);
}

// Copies the records' memory image, so T must be trivially copyable and laid out exactly as in the
// file.
template <class T>
void AppendRecords(std::vector<uint8_t>& out, const std::vector<T>& records) {
  for (const T& r : records) Append(out, &r, sizeof(r));
}

void Align4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The current end of the output, which is the offset of whatever is appended next; throws instead
// of narrowing a larger size.
uint32_t Offset(const std::vector<uint8_t>& out) {
  if (out.size() > UINT32_MAX) throw std::invalid_argument("library larger than 4 GiB");
  return static_cast<uint32_t>(out.size());
}

uint32_t CountOf(size_t n) { return static_cast<uint32_t>(n); }

}  // namespace

// An empty key list counts as one choice rather than zero. With 2 key-0 records, 3 key-1 records
// and 4 passes the table has 2 * 3 * 4 = 24 entries.
uint64_t LhszTechniqueEntryCount(const SLhszLibrary& lib) {
  const size_t counts[7] = {lib.aKey0.size(), lib.aKey1.size(), lib.aKey2.size(), lib.aKey3.size(),
                            lib.aKey4.size(), lib.aKey5.size(), lib.aKey6.size()};
  uint64_t n = lib.dwPassCount;
  for (size_t c : counts) n *= c == 0 ? 1 : c;
  return n;
}

// The table is ordered as a mixed-radix number: key 0 varies slowest, the pass fastest. For 2
// key-0 records, 3 key-1 records and 4 passes, keys (1, 2, 0, 0, 0, 0, 0) and pass 3 give (1 * 3 +
// 2) * 4 + 3 = 23, the last entry. Indices are not range-checked.
uint64_t LhszTechniqueIndex(const SLhszLibrary& lib, const std::array<uint32_t, 7>& k, uint32_t uPass) {
  const size_t counts[7] = {lib.aKey0.size(), lib.aKey1.size(), lib.aKey2.size(), lib.aKey3.size(),
                            lib.aKey4.size(), lib.aKey5.size(), lib.aKey6.size()};
  uint64_t index = k[0];
  for (size_t n = 1; n < 7; ++n) index = index * (counts[n] == 0 ? 1 : counts[n]) + k[n];
  return index * lib.dwPassCount + uPass;
}

std::vector<uint8_t> BuildLhszLibrary(const SLhszLibrary& lib, SLhszLayout* pLayout) {
  if (lib.version.size() != 4) throw std::invalid_argument("version must be four characters");
  for (const std::vector<uint8_t>& r : lib.aKey6) {
    if (r.size() != lib.dwKey6RecordSize) throw std::invalid_argument("key-6 record of the wrong size");
  }
  const uint64_t qwEntries = LhszTechniqueEntryCount(lib);
  std::vector<SLhszTechnique> techniques = lib.aTechniques;
  // Without given techniques, every entry uses program 0 of each kind that has programs, or -1 for
  // none.
  if (techniques.empty()) {
    if (lib.aPasses.empty()) throw std::invalid_argument("no pass records for the default techniques");
    for (uint64_t i = 0; i < qwEntries; ++i) {
      SLhszTechnique t;
      t.nVertexProgram = lib.aVertexPrograms.empty() ? -1 : 0;
      t.nPixelProgram = lib.aPixelPrograms.empty() ? -1 : 0;
      const uint64_t p = lib.dwPassCount == 0 ? 0 : i % lib.dwPassCount;
      // Pass numbers beyond the last record reuse it: a pass count of 3 with 2 records gives
      // passes 0, 1, 1. The empty check above keeps size() - 1 from wrapping.
      t.uPass = static_cast<uint32_t>(std::min<uint64_t>(p, lib.aPasses.size() - 1));
      techniques.push_back(t);
    }
  }
  if (techniques.size() != qwEntries) throw std::invalid_argument("technique table of the wrong length");
  // Checked up front because the pass index later reads the offset list directly. Negative program
  // indices are accepted as none.
  for (const SLhszTechnique& t : techniques) {
    if (t.uPass >= lib.aPasses.size()) throw std::invalid_argument("technique names a missing pass");
    if (t.nVertexProgram >= 0 && static_cast<size_t>(t.nVertexProgram) >= lib.aVertexPrograms.size())
      throw std::invalid_argument("technique names a missing vertex program");
    if (t.nPixelProgram >= 0 && static_cast<size_t>(t.nPixelProgram) >= lib.aPixelPrograms.size())
      throw std::invalid_argument("technique names a missing pixel program");
  }

  SLhszLayout layout;
  zeb2::S_SHADER_FILE_HEADER h{};
  std::vector<uint8_t> out(sizeof(h), 0);

  const size_t counts[7] = {lib.aKey0.size(), lib.aKey1.size(), lib.aKey2.size(), lib.aKey3.size(),
                            lib.aKey4.size(), lib.aKey5.size(), lib.aKey6.size()};
  for (uint32_t k = 0; k < 7; ++k) {
    // An empty list still gets an offset, equal to that of the next section, with a count of 0.
    layout.adwKeyOffset[k] = Offset(out);
    switch (k) {
      case 0: AppendRecords(out, lib.aKey0); break;
      case 1: AppendRecords(out, lib.aKey1); break;
      case 2: AppendRecords(out, lib.aKey2); break;
      case 3: AppendRecords(out, lib.aKey3); break;
      case 4: AppendRecords(out, lib.aKey4); break;
      case 5: AppendRecords(out, lib.aKey5); break;
      default:
        for (const std::vector<uint8_t>& r : lib.aKey6) Append(out, r.data(), r.size());
        break;
    }
    Align4(out);
    h.adwKeyCount[k] = CountOf(counts[k]);
    h.adwKeyOffset[k] = layout.adwKeyOffset[k];
  }

  // The technique table is written once the pass records have their offsets.
  layout.dwTechniqueOffset = Offset(out);
  out.resize(out.size() + techniques.size() * sizeof(zeb2::S_SHADER_TECHNIQUE_ENTRY), 0);
  for (const SLhszPass& pass : lib.aPasses) {
    layout.adwPassOffset.push_back(Offset(out));
    const zeb2::S_SHADER_PASS_HEAD head{static_cast<uint16_t>(pass.aStages.size()), pass.wReservedSamplers};
    Append(out, &head, sizeof(head));
    AppendRecords(out, pass.aStages);
  }
  for (size_t i = 0; i < techniques.size(); ++i) {
    // The description names passes by index, the file by offset, so several techniques may share
    // one pass record.
    const zeb2::S_SHADER_TECHNIQUE_ENTRY e{techniques[i].nVertexProgram, techniques[i].nPixelProgram,
                                          layout.adwPassOffset[techniques[i].uPass]};
    std::memcpy(out.data() + layout.dwTechniqueOffset + i * sizeof(e), &e, sizeof(e));
  }

  auto writePrograms = [&](const std::vector<std::vector<uint8_t>>& programs, uint32_t* pTable,
                           std::vector<uint32_t>* pOffsets) {
    *pTable = Offset(out);
    out.resize(out.size() + programs.size() * sizeof(zeb2::S_SHADER_PROGRAM_ENTRY), 0);
    // Each program starts on a 4-byte boundary, while its entry holds the size without padding.
    // The table is reached by offset because appending may move the vector's storage.
    for (size_t i = 0; i < programs.size(); ++i) {
      Align4(out);
      pOffsets->push_back(Offset(out));
      const zeb2::S_SHADER_PROGRAM_ENTRY e{pOffsets->back(), CountOf(programs[i].size())};
      std::memcpy(out.data() + *pTable + i * sizeof(e), &e, sizeof(e));
      Append(out, programs[i].data(), programs[i].size());
    }
    Align4(out);
  };
  writePrograms(lib.aVertexPrograms, &layout.dwVertexProgramTable, &layout.adwVertexProgram);
  writePrograms(lib.aPixelPrograms, &layout.dwPixelProgramTable, &layout.adwPixelProgram);

  layout.dwAccessoryTable = Offset(out);
  out.resize(out.size() + lib.aAccessories.size() * 4, 0);
  for (size_t i = 0; i < lib.aAccessories.size(); ++i) {
    const SLhszAccessory& a = lib.aAccessories[i];
    layout.adwAccessory.push_back(Offset(out));
    // Unlike pass and program offsets, which count from the start of the file, these count from
    // the accessory table: with two accessories the first one is at 8.
    const uint32_t dwRelative = layout.adwAccessory.back() - layout.dwAccessoryTable;
    std::memcpy(out.data() + layout.dwAccessoryTable + i * 4, &dwRelative, 4);
    const zeb2::S_SHADER_ACCESSORY_HEAD head{zeb2::HashShaderName(a.kind.c_str()), a.dwFlags,
                                            CountOf(a.aAnnotations.size())};
    Append(out, &head, sizeof(head));
    for (const SLhszAnnotation& n : a.aAnnotations) {
      const zeb2::S_SHADER_ANNOTATION pair{zeb2::HashShaderName(n.name.c_str()), n.dwValue};
      Append(out, &pair, sizeof(pair));
    }
    // The kind is stored twice: as a hash in the head and here as text with its terminating zero.
    Append(out, a.kind.c_str(), a.kind.size() + 1);
    Align4(out);
  }
  // A library holds at least one byte after its header.
  if (out.size() == sizeof(h)) out.resize(out.size() + 4, 0);

  std::memcpy(&h.dwMagic, "LHSZ", 4);
  std::memcpy(&h.dwVersion, lib.version.data(), 4);
  h.dwTotalSize = Offset(out);
  h.dwVertexProfile = lib.dwVertexProfile;
  h.dwPixelProfile = lib.dwPixelProfile;
  h.dwPassCount = lib.dwPassCount;
  h.dwGlobalSwitchMaskLow = static_cast<uint32_t>(lib.qwGlobalSwitchMask);
  h.dwGlobalSwitchMaskHigh = static_cast<uint32_t>(lib.qwGlobalSwitchMask >> 32);
  h.dwKey6RecordSize = lib.dwKey6RecordSize;
  h.dwVertexProgramCount = CountOf(lib.aVertexPrograms.size());
  h.dwPixelProgramCount = CountOf(lib.aPixelPrograms.size());
  h.dwAccessoryCount = CountOf(lib.aAccessories.size());
  h.dwDefaultReservedSamplers = lib.wDefaultReservedSamplers;
  h.dwTechniqueOffset = layout.dwTechniqueOffset;
  h.dwVertexProgramOffset = layout.dwVertexProgramTable;
  h.dwPixelProgramOffset = layout.dwPixelProgramTable;
  h.dwAccessoryOffset = layout.dwAccessoryTable;
  std::memcpy(out.data(), &h, sizeof(h));

  layout.dwSize = h.dwTotalSize;
  if (pLayout != nullptr) *pLayout = std::move(layout);
  return out;
}

void PatchLhszU16(std::vector<uint8_t>& abyFile, uint32_t dwOffset, uint16_t wValue) {
  // Widening before adding keeps an offset near the 32-bit limit from wrapping past the check;
  // memcpy allows unaligned offsets.
  if (uint64_t{dwOffset} + 2 > abyFile.size()) throw std::out_of_range("patch outside the library");
  std::memcpy(abyFile.data() + dwOffset, &wValue, 2);
}

void PatchLhszU32(std::vector<uint8_t>& abyFile, uint32_t dwOffset, uint32_t dwValue) {
  if (uint64_t{dwOffset} + 4 > abyFile.size()) throw std::out_of_range("patch outside the library");
  std::memcpy(abyFile.data() + dwOffset, &dwValue, 4);
}

}  // namespace tools
