/*
 * Loads a shader library into one block that holds the CShaderFile object followed by the file's
 * image, and answers lookups straight from that image. Load checks the header, reads the body and
 * has ValidateImage test the offsets before the object exists; images of the oldest version are
 * then patched in place. The FindKey methods each score the records of one key table against a
 * request and give the best index. GetTechnique combines the seven key indices into the place of a
 * technique entry, which leads to programs and a pass record.
 */
#include "engine/shader/shader_file.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/input_stream.h"
#include "engine/system/memory_allocator.h"
#include "platform/gfx.h"
#include "platform/shader/gfx_shader_bytecode.h"

namespace zeb2 {

// The object is built at the start of the block and the image begins at kImageOffset, so a larger
// object would overlap the header.
static_assert(sizeof(CShaderFile) <= CShaderFile::kImageOffset);
static_assert(CShaderFile::kImageOffset % alignof(std::max_align_t) == 0);

namespace {

constexpr uint32_t kFixedRecordSize[6] = {sizeof(S_SHADER_KEY0_RECORD), 4, sizeof(S_SHADER_KEY2_RECORD),
                                          sizeof(S_SHADER_KEY3_RECORD), sizeof(S_SHADER_KEY4_RECORD),
                                          sizeof(S_SHADER_KEY5_RECORD)};

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
// Widening comes before the subtraction, so 3 - 5 gives -2 instead of wrapping to a huge unsigned
// value.
int64_t Diff(uint32_t a, uint32_t b) { return static_cast<int64_t>(a) - static_cast<int64_t>(b); }

// A key table's count as it enters the technique index: an empty table is one variant.
uint64_t VariantCount(uint32_t dwCount) { return dwCount == 0 ? 1 : dwCount; }

// Bytes [qwStart, qwEnd) of an image.
struct SImageSpan {
  uint64_t qwStart;
  uint64_t qwEnd;
};

// Checks a whole image once, so that nothing read later can leave it: every table
// extent, the technique table as a checked product, the program and pass offsets the
// technique entries name, the bytecode of every program and the accessory records up
// to their terminated names. Gives the number of technique entries, or 0 when the
// image is refused. With pChecked, every span whose content the accessors rely on
// is added to it (the header, the tables, the programs, the stage counts of the named
// pass records and the accessory records).
uint64_t ValidateImage(const uint8_t* pImage, uint32_t dwSize, std::vector<SImageSpan>* pChecked) {
  S_SHADER_FILE_HEADER h;
  std::memcpy(&h, pImage, sizeof(h));
  const uint64_t qwSize = dwSize;
  // The length is compared with the space left, so no sum can wrap. In 100 bytes, offset 90 with
  // length 20 fails because 20 exceeds the 10 left.
  auto fits = [qwSize](uint64_t qwOffset, uint64_t qwLength) {
    return qwOffset <= qwSize && qwLength <= qwSize - qwOffset;
  };
  auto checked = [pChecked](uint64_t qwOffset, uint64_t qwLength) {
    if (pChecked != nullptr && qwLength != 0) pChecked->push_back({qwOffset, qwOffset + qwLength});
  };
  checked(0, sizeof(h));

  for (uint32_t k = 0; k < CShaderFile::kKeyTableCount; ++k) {
    if (h.adwKeyCount[k] == 0) continue;
    const uint64_t qwRecord = k < 6 ? kFixedRecordSize[k] : h.dwKey6RecordSize;
    if (!fits(h.adwKeyOffset[k], qwRecord * h.adwKeyCount[k])) return 0;
    checked(h.adwKeyOffset[k], qwRecord * h.adwKeyCount[k]);
  }

  // The product grows one factor at a time and stops as soon as it could not fit.
  if (h.dwPassCount == 0) return 0;
  const uint64_t qwMaxEntries = qwSize / sizeof(S_SHADER_TECHNIQUE_ENTRY);
  uint64_t qwEntries = h.dwPassCount;
  if (qwEntries > qwMaxEntries) return 0;
  for (uint32_t k = 0; k < CShaderFile::kKeyTableCount; ++k) {
    // Before each step the product is below 2^32 and so is the factor, so 64 bits cannot overflow.
    // Two passes with table counts 3, 0 and 4, the rest empty, make 2 * 3 * 1 * 4 = 24 entries.
    qwEntries *= VariantCount(h.adwKeyCount[k]);
    if (qwEntries > qwMaxEntries) return 0;
  }
  if (!fits(h.dwTechniqueOffset, qwEntries * sizeof(S_SHADER_TECHNIQUE_ENTRY))) return 0;
  checked(h.dwTechniqueOffset, qwEntries * sizeof(S_SHADER_TECHNIQUE_ENTRY));

  auto programsFit = [&](uint32_t dwTable, uint32_t dwCount) {
    if (dwCount == 0) return true;
    if (!fits(dwTable, uint64_t{dwCount} * sizeof(S_SHADER_PROGRAM_ENTRY))) return false;
    checked(dwTable, uint64_t{dwCount} * sizeof(S_SHADER_PROGRAM_ENTRY));
    for (uint32_t i = 0; i < dwCount; ++i) {
      S_SHADER_PROGRAM_ENTRY e;
      std::memcpy(&e, pImage + dwTable + uint64_t{i} * sizeof(e), sizeof(e));
      // This must come before the subtraction below, which would wrap for an offset past the end.
      if (e.dwOffset >= dwSize) return false;
      const size_t cbProgram = plat::MeasureShaderBytecode(pImage + e.dwOffset, dwSize - e.dwOffset);
      if (cbProgram == 0) return false;
      checked(e.dwOffset, cbProgram);
    }
    return true;
  };
  if (!programsFit(h.dwVertexProgramOffset, h.dwVertexProgramCount)) return 0;
  if (!programsFit(h.dwPixelProgramOffset, h.dwPixelProgramCount)) return 0;

  for (uint64_t i = 0; i < qwEntries; ++i) {
    S_SHADER_TECHNIQUE_ENTRY e;
    std::memcpy(&e, pImage + h.dwTechniqueOffset + i * sizeof(e), sizeof(e));
    if (e.nVertexProgram >= 0 && static_cast<uint32_t>(e.nVertexProgram) >= h.dwVertexProgramCount) return 0;
    if (e.nPixelProgram >= 0 && static_cast<uint32_t>(e.nPixelProgram) >= h.dwPixelProgramCount) return 0;
    if (!fits(e.dwPassOffset, sizeof(S_SHADER_PASS_HEAD))) return 0;
    S_SHADER_PASS_HEAD pass;
    std::memcpy(&pass, pImage + e.dwPassOffset, sizeof(pass));
    if (!fits(uint64_t{e.dwPassOffset} + sizeof(pass), uint64_t{pass.wStageCount} * sizeof(S_SHADER_PASS_STAGE))) {
      return 0;
    }
    // Just the stage count is recorded. Recording the whole pass head would make
    // UpgradeOldPassRecords refuse every image, because its write lands inside that head.
    checked(e.dwPassOffset, sizeof(pass.wStageCount));
  }

  if (h.dwAccessoryCount != 0) {
    if (!fits(h.dwAccessoryOffset, uint64_t{h.dwAccessoryCount} * sizeof(uint32_t))) return 0;
    checked(h.dwAccessoryOffset, uint64_t{h.dwAccessoryCount} * sizeof(uint32_t));
    for (uint32_t i = 0; i < h.dwAccessoryCount; ++i) {
      uint32_t dwEntry;
      std::memcpy(&dwEntry, pImage + h.dwAccessoryOffset + uint64_t{i} * 4, 4);
      // Accessory entries count from the start of the accessory table, not of the image: a table
      // at 4096 and an entry of 32 give 4128.
      const uint64_t qwRecord = uint64_t{h.dwAccessoryOffset} + dwEntry;
      if (!fits(qwRecord, sizeof(S_SHADER_ACCESSORY_HEAD))) return 0;
      S_SHADER_ACCESSORY_HEAD head;
      std::memcpy(&head, pImage + qwRecord, sizeof(head));
      const uint64_t qwName = qwRecord + sizeof(head) + uint64_t{head.dwAnnotationCount} * sizeof(S_SHADER_ANNOTATION);
      if (qwName >= qwSize) return 0;
      // The name follows the head and the annotations. Requiring its terminator inside the image
      // keeps later string comparisons from running past the end.
      const void* pEnd = std::memchr(pImage + qwName, 0, qwSize - qwName);
      if (pEnd == nullptr) return 0;
      checked(qwRecord, static_cast<uint64_t>(static_cast<const uint8_t*>(pEnd) - pImage) + 1 - qwRecord);
    }
  }
  return qwEntries;
}

// Old libraries carry no reserved sampler count in their pass records; they get the
// header's default, written once into each pass record a technique names.
//
// The image was validated before these writes, so a write must not land on anything
// the validation relied on: a pass record placed over the header, a table, a program,
// another record's stage count or an accessory would change counts and offsets that
// were already checked. Such an image is refused before anything is written; writes
// into another pass record's sampler count or stage entries change only values every
// file may hold. False when the image is refused.
bool UpgradeOldPassRecords(uint8_t* pImage, uint64_t qwEntries, std::vector<SImageSpan> checked) {
  S_SHADER_FILE_HEADER h;
  std::memcpy(&h, pImage, sizeof(h));
  std::vector<uint32_t> offsets;
  offsets.reserve(static_cast<size_t>(qwEntries));
  for (uint64_t i = 0; i < qwEntries; ++i) {
    S_SHADER_TECHNIQUE_ENTRY e;
    std::memcpy(&e, pImage + h.dwTechniqueOffset + i * sizeof(e), sizeof(e));
    offsets.push_back(e.dwPassOffset);
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

  // The checked spans, merged into disjoint ones in order.
  std::sort(checked.begin(), checked.end(),
            [](const SImageSpan& a, const SImageSpan& b) { return a.qwStart < b.qwStart; });
  std::vector<SImageSpan> merged;
  for (const SImageSpan& span : checked) {
    // Spans that overlap or just touch become one, so [0, 10) and [10, 20) give [0, 20). The
    // lookup below relies on the ends ascending too.
    if (!merged.empty() && span.qwStart <= merged.back().qwEnd) {
      merged.back().qwEnd = std::max(merged.back().qwEnd, span.qwEnd);
    } else {
      merged.push_back(span);
    }
  }
  constexpr uint64_t kField = offsetof(S_SHADER_PASS_HEAD, wReservedSamplers);
  for (uint32_t dwOffset : offsets) {
    const uint64_t qwStart = uint64_t{dwOffset} + kField;
    const uint64_t qwEnd = qwStart + sizeof(uint16_t);
    // The last span that starts before the field ends is the only one it can meet.
    auto it = std::upper_bound(merged.begin(), merged.end(), qwEnd,
                               [](uint64_t qwValue, const SImageSpan& span) { return qwValue <= span.qwStart; });
    // With merged spans [0, 64) and [100, 140), a field at [98, 100) is compared with the first
    // span and passes; one at [99, 101) meets the second and refuses the image.
    if (it != merged.begin() && std::prev(it)->qwEnd > qwStart) return false;
  }

  const uint16_t wDefault = static_cast<uint16_t>(h.dwDefaultReservedSamplers & 0xFFFF);
  for (uint32_t dwOffset : offsets) {
    std::memcpy(pImage + dwOffset + kField, &wDefault, sizeof(wDefault));
  }
  return true;
}

// Reads until uCount bytes arrived or the stream gives nothing more.
uint32_t ReadFully(IInputStream* pStream, void* pBuffer, uint32_t uCount) {
  uint32_t uDone = 0;
  while (uDone < uCount) {
    // A read may give fewer bytes than asked for; uDone serves as the position in the buffer where
    // the next one continues.
    const uint32_t uGot = pStream->Read(pBuffer, uDone, uCount - uDone);
    if (uGot == 0) break;
    uDone += uGot;
  }
  return uDone;
}

}  // namespace

uint32_t HashShaderName(const char* pszName) {
  uint32_t h = 0;
  if (pszName == nullptr) return 0;
  for (const char* p = pszName; *p != '\0'; ++p) {
    // The byte is taken as signed on every platform, so the result does not depend on the
    // signedness of char: byte 0xE9 adds -23. Arithmetic wraps at 32 bits. For "AB" the hash is 65
    // * 27 + 66 = 1821.
    h = h * 27u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
  }
  return h;
}

// Returns null on failure, with any block already freed. On success the caller ends the object
// with Destroy, because object and image share memory from pAllocator.
CShaderFile* CShaderFile::Load(IInputStream* pStream, IMemoryAllocator* pAllocator) {
  if (pStream == nullptr || pAllocator == nullptr) return nullptr;
  S_SHADER_FILE_HEADER header;
  if (ReadFully(pStream, &header, kHeaderSize) != kHeaderSize) return nullptr;
  if (header.dwMagic != kMagic) return nullptr;
  if (header.dwVersion < kOldestVersion || header.dwVersion > kNewestVersion) return nullptr;
  // A size equal to the header leaves no body, and a smaller one would make the subtraction below
  // wrap.
  if (header.dwTotalSize <= kHeaderSize) return nullptr;
  // The block is sized by the header: the stream must hold the body first.
  if (header.dwTotalSize - kHeaderSize > pStream->GetRemaining()) return nullptr;

  void* pBlock = pAllocator->AllocAligned(kImageOffset + size_t{header.dwTotalSize}, alignof(std::max_align_t));
  if (pBlock == nullptr) return nullptr;
  uint8_t* pImage = static_cast<uint8_t*>(pBlock) + kImageOffset;
  std::memcpy(pImage, &header, kHeaderSize);
  const uint32_t dwBody = header.dwTotalSize - kHeaderSize;
  if (ReadFully(pStream, pImage + kHeaderSize, dwBody) != dwBody) {
    pAllocator->Free(pBlock);
    return nullptr;
  }
  const bool bOld = header.dwVersion == kOldestVersion;
  std::vector<SImageSpan> checked;
  const uint64_t qwEntries = ValidateImage(pImage, header.dwTotalSize, bOld ? &checked : nullptr);
  // Validation comes first because the upgrade follows offsets from the image without testing them
  // again. The object is constructed after both, so failures here have just raw memory to free.
  if (qwEntries == 0 || (bOld && !UpgradeOldPassRecords(pImage, qwEntries, std::move(checked)))) {
    pAllocator->Free(pBlock);
    return nullptr;
  }
  return new (pBlock) CShaderFile(pAllocator, header.dwTotalSize, qwEntries);
}

void CShaderFile::Destroy() {
  // The allocator pointer lives in the object and must be saved before the destructor. The object
  // is at the start of the block, so freeing this also frees the image and invalidates pointers
  // handed out into it.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CShaderFile();
  pAllocator->Free(this);
}

uint64_t CShaderFile::GetGlobalSwitchMask() const {
  const S_SHADER_FILE_HEADER& h = GetHeader();
  return uint64_t{h.dwGlobalSwitchMaskHigh} << 32 | h.dwGlobalSwitchMaskLow;
}

uint32_t CShaderFile::GetKeyRecordSize(uint32_t uKey) const {
  if (uKey < 6) return kFixedRecordSize[uKey];
  return uKey == 6 ? GetHeader().dwKey6RecordSize : 0;
}

const uint8_t* CShaderFile::GetKeyRecord(uint32_t uKey, uint32_t uIndex) const {
  if (uKey >= kKeyTableCount || uIndex >= GetHeader().adwKeyCount[uKey]) return nullptr;
  return GetImage() + GetHeader().adwKeyOffset[uKey] + uint64_t{uIndex} * GetKeyRecordSize(uKey);
}

// --- lookups -----------------------------------------------------------------------------

int32_t CShaderFile::FindKey0(const S_SHADER_KEY0_REQUEST& r, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(0);
  const uint32_t F = r.wFlags & 0x37ffu;
  // main counts real mismatch and tie counts tolerated surplus. A record with main 0 is exact, and
  // tie then picks among exact ones; otherwise the lowest main wins and the earlier record keeps
  // equal scores. An empty table gives -1.
  int32_t nBest = -1;
  int64_t qwBestMain = 0;
  int64_t qwBestTie = 0;
  bool bExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SHADER_KEY0_RECORD e;
    ReadKey0Record(i, &e);
    const uint32_t missing = F & ~e.dwFlags;
    // A missing flag costs its bit value times 65536, apart from 0x80, which costs 1. Flags the
    // record has beyond the request just raise tie.
    int64_t main = int64_t{missing & ~0x80u} * 65536 + ((missing & 0x80u) != 0 ? 1 : 0);
    int64_t tie = (e.dwFlags & ~F) != 0 ? 1 : 0;

    for (uint32_t n = 0; n < 4; ++n) {
      const uint32_t want = r.adwLightCount[n];
      const uint32_t have = e.adwLightCount[n];
      // Too few lights cost 256 each. Surplus costs 16 each, or one tie point each when the record
      // has flag bit n. Wanting 1 and having 3 thus adds 32 to main or 2 to tie; wanting 3 and
      // having 1 adds 512.
      if (have < want) {
        main += Diff(want, have) * 256;
      } else if ((e.dwFlags & (1u << n)) != 0) {
        tie += Diff(have, want);
      } else {
        main += Diff(have, want) * 16;
      }
    }

    if (r.nFogMode == 0) {
      tie += Abs64(e.nFogMode);
    } else {
      main += Abs64(int64_t{e.nFogMode} - r.nFogMode) + Abs64(Diff(e.dwFogType, r.dwFogType));
    }

    main += Abs64(Diff(e.dwMainLightGroup, r.dwMainLightGroup)) * 4096;

    const int64_t rs = r.nShadowMode;
    const int64_t es = e.nShadowMode;
    // Without flag 0x100 any difference in shadow mode goes to main. With it, some higher record
    // modes are tolerated: request 2 and record 5 add 3 to tie, while request 5 and record 3 add 2
    // to main.
    if ((e.dwFlags & 0x100u) == 0) {
      main += Abs64(rs - es);
    } else if (rs >= 7 && es >= 7 && rs != es) {
      main += Abs64(rs - es);
    } else if (es >= rs && ((rs & 4) == 0 || es <= 7)) {
      tie += Abs64(rs - es);
    } else {
      main += rs - es;  // signed: may lower the penalty
    }
    if (r.nShadowMode != 0) {
      main += Abs64(Diff(r.dwShadowA, e.dwShadowA)) * 4096 + Abs64(Diff(r.dwShadowB, e.dwShadowB)) * 256;
    }

    if (main == 0) {
      // The first exact record replaces an inexact best whatever its score; later exact ones must
      // have a lower tie.
      if (!bExact || tie < qwBestTie) {
        nBest = static_cast<int32_t>(i);
        qwBestTie = tie;
        bExact = true;
      }
      if (tie == 0) break;
    } else if (!bExact && (nBest < 0 || main < qwBestMain)) {
      nBest = static_cast<int32_t>(i);
      qwBestMain = main;
    }
  }
  if (pbyExact != nullptr) *pbyExact = bExact ? 1 : 0;
  return nBest;
}

int32_t CShaderFile::FindKey1(uint32_t dwRequest, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(1);
  const uint32_t dwWant = dwRequest & 0xF1FF1u;
  int32_t nBest = -1;
  int32_t nBestCost = 0;
  bool bExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    uint32_t dwRecord = 0;
    ReadKey1Record(i, &dwRecord);
    // The differing bits read as a number are the cost, so within the mask one high bit outweighs
    // all lower ones. Wanting 0x11, record 0x10 costs 1 and record 0x01 costs 16.
    const int32_t nCost = static_cast<int32_t>(dwRecord ^ dwWant);
    if (nCost == 0) {
      nBest = static_cast<int32_t>(i);
      bExact = true;
      break;
    }
    if (nBest < 0 || nCost < nBestCost) {
      nBest = static_cast<int32_t>(i);
      nBestCost = nCost;
    }
  }
  if (pbyExact != nullptr) *pbyExact = bExact ? 1 : 0;
  return nBest;
}

int32_t CShaderFile::FindKey2(const S_SHADER_KEY2_REQUEST& r, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(2);
  const int64_t w = r.dwWeights;
  const int64_t m = r.dwMatrices;
  const int64_t x = r.dwExtra;
  const int64_t needed = std::max(w + 1, m);
  int32_t nBest = -1;
  int64_t qwBest = 0;
  bool bExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SHADER_KEY2_RECORD e;
    ReadKey2Record(i, &e);
    const int64_t we = e.dwWeights;
    const int64_t me = e.dwMatrices;
    const int64_t xe = e.dwExtra;
    int64_t main = int64_t{(r.dwFlags & 0x1du) & ~e.dwFlags} * 65536;
    // Having matrices on one side and none on the other costs 65536, but just 1 when the count is
    // 0 against 1. Record flag 0x4 waives this.
    if ((e.dwFlags & 0x4u) == 0 && (me != 0) != (m != 0)) main += (me + m == 1) ? 1 : 65536;
    if ((e.dwFlags & 0x20u) != 0 && (r.dwFlags & 0x20u) == 0) main += 65536;
    const int64_t offered = std::max(we + 1, me);
    // A shortfall costs 4096 per unit: 3 weights and no matrices need 4, and a record with 1
    // weight and 2 matrices offers 2, which adds 8192.
    if (needed > offered) main += (needed - offered) * 4096;
    if ((e.dwFlags & 0x1u) == 0) main += Abs64(we - w);
    // More than requested is free unless nothing was requested. Zero against nonzero costs
    // 16777216 either way; request 3 against record 1 costs 2 * 65536.
    if (xe >= x) {
      if (x == 0 && xe != 0) main += 16777216;
    } else {
      main += xe != 0 ? (x - xe) * 65536 : 16777216;
    }
    if (main == 0) {
      nBest = static_cast<int32_t>(i);
      bExact = true;
      break;
    }
    if (nBest < 0 || main < qwBest) {
      nBest = static_cast<int32_t>(i);
      qwBest = main;
    }
  }
  if (pbyExact != nullptr) *pbyExact = bExact ? 1 : 0;
  return nBest;
}

int32_t CShaderFile::FindKey3(const S_SHADER_KEY3_REQUEST& r, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(3);
  int32_t nBest = -1;
  uint64_t qwBest = 0;
  bool bBestExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SHADER_KEY3_RECORD e;
    ReadKey3Record(i, &e);
    uint32_t d = ((r.dwFlags & 15u) & ~e.dwFlags) * 65536u + (e.dwSource ^ r.dwSource);
    if (d == 0) {
      nBest = static_cast<int32_t>(i);
      bBestExact = true;
      break;
    }
    uint32_t dwForgiven = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t shift = 4 * k;
      if ((e.dwFlags & (1u << k)) == 0 || ((d >> shift) & 15u) == 0) continue;
      // Record flag k lets group k have more bits than requested; bits requested but absent from
      // the record stay in d. Record 7 against request 5 leaves 0 and counts as forgiven, record 1
      // against request 3 leaves 2.
      d &= ~(e.dwSource & (15u << shift));
      if (((d >> shift) & 15u) == 0) ++dwForgiven;
    }
    const bool bExact = d == 0;
    // A fully forgiven record costs 1 to 4, one point per group. The search goes on after it,
    // because a later record may need less forgiveness.
    const uint64_t qwCost = uint64_t{d} * (bExact ? 1 : 4) + dwForgiven;
    if (nBest < 0 || qwCost < qwBest) {
      nBest = static_cast<int32_t>(i);
      qwBest = qwCost;
      bBestExact = bExact;
    }
  }
  if (pbyExact != nullptr) *pbyExact = bBestExact ? 1 : 0;
  return nBest;
}

int32_t CShaderFile::FindKey4(const S_SHADER_KEY4_REQUEST& r, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(4);
  uint32_t F = r.wFlags & 0x7ffu;
  // Dependent flags are settled before scoring: 0x80 needs 0x20, 0x10 needs 0x20 or 0x40, and
  // 0x200 brings 0x8 with it. A request of 0x90 becomes 0, and 0x200 becomes 0x208.
  if ((F & 0x20u) == 0) F &= ~0x80u;
  if ((F & 0x60u) == 0) F &= ~0x10u;
  if ((F & 0x200u) != 0) F |= 0x8u;
  const uint32_t n = r.dwChannelCount;
  // Eight code pairs at most are stored on either side.
  const uint32_t uPairs = std::min<uint32_t>(n, 8);
  int32_t nBest = -1;
  int64_t qwBest = 0;
  bool bExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SHADER_KEY4_RECORD e;
    ReadKey4Record(i, &e);
    const uint32_t ef = e.dwFlags;
    int64_t main = int64_t{F & ~ef} * 65536;
    // A record lacking requested flag 0x40 can stand in through 0x100 at cost 1 or 0x20 at cost 2,
    // if it has all other requested flags. For request 0x41, record 0x101 gets 1 and record 0x31
    // gets 2.
    if (main != 0 && (F & 0x40u) != 0) {
      const uint32_t G = F & ~0x40u;
      if ((ef & (G | 0x100u)) == (G | 0x100u)) {
        main = 1;
      } else if ((ef & (G | 0x20u)) == (G | 0x20u)) {
        main = 2;
      }
    }
    if ((ef & 0x10u) == 0) {
      // Without record flag 0x10 these bits must agree in both directions, so a surplus flag costs
      // as much as a missing one. Flag 0x100 takes 0x40 out of the comparison.
      const uint32_t mask = 0x20u | ((ef & 0x100u) == 0 ? 0x40u : 0u);
      main += int64_t{(ef ^ F) & mask} * 65536;
    }
    const uint32_t en = e.dwChannelCount;
    // Record flag 0x1 tolerates spare channels. Request 2 against record 4 costs 32 without the
    // flag and nothing with it.
    if ((ef & 0x1u) == 0) {
      main += Abs64(Diff(n, en)) * 16;
    } else if (en < n) {
      main += Diff(n, en) * 16;
    }
    if (n != 0 && en != 0 && (e.aCodes[0].wSecond == 0 || (ef & 0x100u) != 0 || (ef & 0x2u) == 0)) {
      const uint16_t code = e.aCodes[0].wSecond;
      const uint16_t want = r.aCodes[0].wSecond;
      if (!(code != 0 && (ef & 0x100u) != 0)) {
        // A differing nonzero code costs 4, which alone still leaves the record exact; a record
        // code of 0 costs 16 and does not.
        if (code != want) main += code == 0 ? 16 : 4;
      }
      if ((ef & 0x2u) == 0 && n >= 2) {
        for (uint32_t k = 1; k < uPairs; ++k) {
          main += (Abs64(int64_t{e.aCodes[k].wFirst} - r.aCodes[k].wFirst) +
                   Abs64(int64_t{e.aCodes[k].wSecond} - r.aCodes[k].wSecond)) *
                  16;
        }
      }
    }
    if ((F & 0x20u) != 0 && ((ef ^ F) & 0x80u) != 0) main += 1;
    if (main == 0) {
      nBest = static_cast<int32_t>(i);
      qwBest = 0;
      break;
    }
    if (nBest < 0 || main < qwBest) {
      nBest = static_cast<int32_t>(i);
      qwBest = main;
    }
  }
  // The small costs add up to at most 2 + 4 + 1 = 7, while the other costs are multiples of 16. A
  // total below 16 therefore means small deviations alone.
  bExact = nBest >= 0 && qwBest < 16;
  if (pbyExact != nullptr) *pbyExact = bExact ? 1 : 0;
  return nBest;
}

int32_t CShaderFile::FindKey5(const S_SHADER_KEY5_REQUEST& r, uint8_t* pbyExact) const {
  const uint32_t dwCount = GetKeyCount(5);
  int32_t nBest = -1;
  int64_t qwBest = 0;
  bool bExact = false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_SHADER_KEY5_RECORD e;
    ReadKey5Record(i, &e);
    const int64_t d0 = Abs64(int64_t{e.anValue[0]} - r.anValue[0]);
    const int64_t d1 = Abs64(int64_t{e.anValue[1]} - r.anValue[1]);
    const int64_t d2 = Abs64(int64_t{e.anValue[2]} - r.anValue[2]);
    // The differences weigh like digits in base 256: 1, 2 and 3 give (256 + 2) * 256 + 3 = 66051.
    // An earlier value dominates while the later differences stay below 256.
    const int64_t cost = (d0 * 256 + d1) * 256 + d2;
    if (cost == 0) {
      nBest = static_cast<int32_t>(i);
      bExact = true;
      break;
    }
    if (nBest < 0 || cost < qwBest) {
      nBest = static_cast<int32_t>(i);
      qwBest = cost;
    }
  }
  if (pbyExact != nullptr) *pbyExact = bExact ? 1 : 0;
  return nBest;
}

// --- techniques, passes, programs, accessories ------------------------------------------

uint64_t CShaderFile::GetTechniqueIndex(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4,
                                        uint32_t k5, uint32_t k6, uint32_t uPass) const {
  const S_SHADER_FILE_HEADER& h = GetHeader();
  const uint32_t k[kKeyTableCount] = {k0, k1, k2, k3, k4, k5, k6};
  uint64_t qwIndex = k[0];
  // Each table acts as one digit with its count as the base, and an empty table as base 1. With
  // count 3 in table 1, the tables after it empty and 2 passes, k0 = 1, k1 = 2 and pass 1 give (1
  // * 3 + 2) * 2 + 1 = 11. Ranges are not checked here.
  for (uint32_t n = 1; n < kKeyTableCount; ++n) qwIndex = qwIndex * VariantCount(h.adwKeyCount[n]) + k[n];
  return qwIndex * h.dwPassCount + uPass;
}

const uint8_t* CShaderFile::GetTechnique(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4,
                                         uint32_t k5, uint32_t k6) const {
  const S_SHADER_FILE_HEADER& h = GetHeader();
  const uint32_t k[kKeyTableCount] = {k0, k1, k2, k3, k4, k5, k6};
  // A key index beyond its table would alias another technique's entries.
  for (uint32_t n = 0; n < kKeyTableCount; ++n) {
    // An empty table accepts index 0 alone. The -1 from a FindKey method becomes 0xFFFFFFFF here
    // and is refused.
    if (k[n] >= VariantCount(h.adwKeyCount[n])) return nullptr;
  }
  const uint64_t qwIndex = GetTechniqueIndex(k0, k1, k2, k3, k4, k5, k6, 0);
  return GetImage() + h.dwTechniqueOffset + qwIndex * sizeof(S_SHADER_TECHNIQUE_ENTRY);
}

bool CShaderFile::ReadTechniqueEntry(uint64_t qwIndex, S_SHADER_TECHNIQUE_ENTRY* pOut) const {
  if (qwIndex >= m_qwTechniqueCount || pOut == nullptr) return false;
  *pOut = ReadAt<S_SHADER_TECHNIQUE_ENTRY>(GetHeader().dwTechniqueOffset + qwIndex * sizeof(S_SHADER_TECHNIQUE_ENTRY));
  return true;
}

const uint8_t* CShaderFile::GetPassRecord(uint32_t dwOffset) const {
  if (uint64_t{dwOffset} + sizeof(S_SHADER_PASS_HEAD) > m_dwSize) return nullptr;
  const S_SHADER_PASS_HEAD head = ReadAt<S_SHADER_PASS_HEAD>(dwOffset);
  // The offset comes from the caller, so the extent is tested again; 64-bit sums keep an offset
  // near 2^32 from wrapping.
  if (uint64_t{dwOffset} + sizeof(head) + uint64_t{head.wStageCount} * sizeof(S_SHADER_PASS_STAGE) > m_dwSize) {
    return nullptr;
  }
  return GetImage() + dwOffset;
}

bool CShaderFile::ReadPassHead(uint32_t dwOffset, S_SHADER_PASS_HEAD* pOut) const {
  if (GetPassRecord(dwOffset) == nullptr || pOut == nullptr) return false;
  *pOut = ReadAt<S_SHADER_PASS_HEAD>(dwOffset);
  return true;
}

bool CShaderFile::ReadPassStage(uint32_t dwOffset, uint32_t uStage, S_SHADER_PASS_STAGE* pOut) const {
  S_SHADER_PASS_HEAD head;
  if (!ReadPassHead(dwOffset, &head) || uStage >= head.wStageCount || pOut == nullptr) return false;
  *pOut = ReadAt<S_SHADER_PASS_STAGE>(uint64_t{dwOffset} + sizeof(head) + uint64_t{uStage} * sizeof(*pOut));
  return true;
}

const void* CShaderFile::GetProgram(uint32_t dwTableOffset, uint32_t dwCount, uint32_t uIndex, size_t* pcbSize) const {
  if (uIndex >= dwCount) return nullptr;
  const S_SHADER_PROGRAM_ENTRY e =
      ReadAt<S_SHADER_PROGRAM_ENTRY>(dwTableOffset + uint64_t{uIndex} * sizeof(S_SHADER_PROGRAM_ENTRY));
  // Load verified the offset, so the subtraction cannot wrap. The program is measured on each
  // request, and just when a size is wanted.
  if (pcbSize != nullptr) *pcbSize = plat::MeasureShaderBytecode(GetImage() + e.dwOffset, m_dwSize - e.dwOffset);
  return GetImage() + e.dwOffset;
}

const void* CShaderFile::GetVertexProgram(uint32_t uIndex, size_t* pcbSize) const {
  return GetProgram(GetHeader().dwVertexProgramOffset, GetVertexProgramCount(), uIndex, pcbSize);
}

const void* CShaderFile::GetPixelProgram(uint32_t uIndex, size_t* pcbSize) const {
  return GetProgram(GetHeader().dwPixelProgramOffset, GetPixelProgramCount(), uIndex, pcbSize);
}

const uint8_t* CShaderFile::GetAccessory(uint32_t uIndex) const {
  if (uIndex >= GetAccessoryCount()) return nullptr;
  const uint32_t dwTable = GetHeader().dwAccessoryOffset;
  return GetImage() + dwTable + ReadAt<uint32_t>(dwTable + uint64_t{uIndex} * 4);
}

bool CShaderFile::OwnsRecord(const uint8_t* pRecord, size_t cbNeeded) const {
  const uintptr_t uImage = reinterpret_cast<uintptr_t>(GetImage());
  const uintptr_t uRecord = reinterpret_cast<uintptr_t>(pRecord);
  // Integers are compared because the order of pointers into different blocks is unspecified.
  // Subtracting cbNeeded from the size avoids a wrapping sum: with 1000 bytes and 16 needed, the
  // last accepted offset is 984.
  return pRecord != nullptr && uRecord >= uImage && cbNeeded <= m_dwSize && uRecord - uImage <= m_dwSize - cbNeeded;
}

bool CShaderFile::ReadAccessoryHead(const uint8_t* pRecord, S_SHADER_ACCESSORY_HEAD* pOut) const {
  if (!OwnsRecord(pRecord, sizeof(S_SHADER_ACCESSORY_HEAD)) || pOut == nullptr) return false;
  std::memcpy(pOut, pRecord, sizeof(*pOut));
  return true;
}

const char* CShaderFile::GetAccessoryName(const uint8_t* pRecord) const {
  S_SHADER_ACCESSORY_HEAD head;
  if (!ReadAccessoryHead(pRecord, &head)) return nullptr;
  const uint64_t qwName = static_cast<uint64_t>(pRecord - GetImage()) + sizeof(head) +
                          uint64_t{head.dwAnnotationCount} * sizeof(S_SHADER_ANNOTATION);
  // A caller may pass a pointer from anywhere in the image, so the name is checked again rather
  // than relying on Load.
  if (qwName >= m_dwSize || std::memchr(GetImage() + qwName, 0, m_dwSize - qwName) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(GetImage() + qwName);
}

const uint8_t* CShaderFile::FindAnnotation(const uint8_t* pRecord, const char* pszName) const {
  S_SHADER_ACCESSORY_HEAD head;
  if (!ReadAccessoryHead(pRecord, &head)) return nullptr;
  const uint64_t qwPairs = static_cast<uint64_t>(pRecord - GetImage()) + sizeof(head);
  if (qwPairs + uint64_t{head.dwAnnotationCount} * sizeof(S_SHADER_ANNOTATION) > m_dwSize) return nullptr;
  const uint32_t dwHash = HashShaderName(pszName);
  for (uint32_t i = 0; i < head.dwAnnotationCount; ++i) {
    const uint64_t qwPair = qwPairs + uint64_t{i} * sizeof(S_SHADER_ANNOTATION);
    // Hashes alone decide, and the first match wins; two names with one hash are not told apart.
    if (ReadAt<S_SHADER_ANNOTATION>(qwPair).dwNameHash == dwHash) return GetImage() + qwPair;
  }
  return nullptr;
}

// --- device capabilities -----------------------------------------------------------------

bool CShaderFile::IsProfileSupported(uint32_t dwCode, const S_SHADER_PROFILE_CAPS& caps) {
  auto vs = [&](uint32_t major, uint32_t minor) {
    // Version words carry 0xFFFE or 0xFFFF above major and minor, so plain numeric order works:
    // 2.0 is 0xFFFE0200 and a device with 0xFFFE0300 passes.
    return caps.dwVertexShaderVersion >= (0xFFFE0000u | major << 8 | minor);
  };
  auto ps = [&](uint32_t major, uint32_t minor) {
    return caps.dwPixelShaderVersion >= (0xFFFF0000u | major << 8 | minor);
  };
  switch (dwCode) {
    case 0x0:
      return true;
    case 0x1:
      return vs(1, 1);
    case 0x10:
      return vs(2, 0);
    case 0x11:
    case 0x12:
    case 0x13:
      return vs(2, 0) && caps.dwVertexShader2xCaps != 0;
    case 0x20:
    case 0x2f:
      return vs(3, 0);
    case 0x10001:
    case 0x10002:
    case 0x10003:
      return ps(1, 1);
    case 0x10005:
      return ps(1, 4);
    case 0x10010:
      return ps(2, 0);
    case 0x10011:
    case 0x10012:
    case 0x10013:
    case 0x10014:
      return ps(2, 0) && caps.dwPixelShader2xCaps != 0;
    case 0x10020:
    case 0x1002f:
      return ps(3, 0);
    default:
      return false;  // other platforms' profiles and unknown codes
  }
}

bool CShaderFile::CheckProfiles(const S_SHADER_PROFILE_CAPS& caps) const {
  const S_SHADER_FILE_HEADER& h = GetHeader();
  // A profile matters just when the library has programs of that kind.
  if (h.dwVertexProgramCount != 0 && !IsProfileSupported(h.dwVertexProfile, caps)) return false;
  if (h.dwPixelProgramCount != 0 && !IsProfileSupported(h.dwPixelProfile, caps)) return false;
  return true;
}

bool CShaderFile::CheckDeviceCaps(CDX9GraphicsDevice* pDevice) const {
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return false;
  plat::D3DCAPS9 d3dCaps{};
  if (plat::GfxFailed(pDevice->GetD3DDevice()->GetDeviceCaps(&d3dCaps))) return false;
  S_SHADER_PROFILE_CAPS caps{};
  caps.dwVertexShaderVersion = d3dCaps.VertexShaderVersion;
  caps.dwPixelShaderVersion = d3dCaps.PixelShaderVersion;
  // The device reports no extended 2.0 capability words; a shader model 3 device
  // has every 2.x extension, an older one is taken to have none.
  caps.dwVertexShader2xCaps = (d3dCaps.VertexShaderVersion & 0xFFFF) >= 0x0300 ? 1 : 0;
  caps.dwPixelShader2xCaps = (d3dCaps.PixelShaderVersion & 0xFFFF) >= 0x0300 ? 1 : 0;
  return CheckProfiles(caps);
}

}  // namespace zeb2
