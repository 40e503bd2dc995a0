/*
 * Turns a stream into a checked, immutable effect image that lives in the same block as its
 * object. Load tests the header on the stack, allocates, reads the rest, has the validator fill
 * the byte classes and record costs, and constructs the object last, so an object exists only for
 * an accepted image. The accessors then read counts and offsets straight from the image, and
 * Destroy gives back both blocks.
 */
#include "engine/effect/effect_data.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/system/byte_reader.h"
#include "engine/system/input_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {
// The image starts on a 16-byte boundary behind the object.
const size_t kObjectSize = Align16(sizeof(CEffectData));
// The classes lie behind the copy, from the next 4-byte boundary.
constexpr size_t ClassesAt(size_t nTotal) { return (nTotal + 3) & ~size_t{3}; }
}  // namespace

CEffectData* CEffectData::Load(IInputStream* pStream, IMemoryAllocator* pAllocator, S_EFFECT_DATA_REFUSAL* pRefusal) {
  // Only reports and returns null; once pBlock exists, the caller has to free it first.
  const auto refuse = [pRefusal](const char* pszWhy) -> CEffectData* {
    if (pRefusal) *pRefusal = S_EFFECT_DATA_REFUSAL{"CEffectData::Load", pszWhy, S_EFFECT_DATA_REFUSAL::kNoRecord};
    return nullptr;
  };
  if (!pStream || !pAllocator) return refuse("no stream or no allocator");
  uint8_t abyHeader[sizeof(S_EFFECT_FILE_HEADER)];
  if (!ReadStreamExact(pStream, abyHeader, sizeof abyHeader)) return refuse("a file shorter than its header");
  const uint32_t dwMagic = ByteReader::LoadU32(abyHeader + offsetof(S_EFFECT_FILE_HEADER, dwMagic));
  const uint32_t dwVersion = ByteReader::LoadU32(abyHeader + offsetof(S_EFFECT_FILE_HEADER, dwVersion));
  const uint32_t dwTotal = ByteReader::LoadU32(abyHeader + offsetof(S_EFFECT_FILE_HEADER, dwTotalSize));
  if (dwMagic != kEffectFileMagic) return refuse("not an effect file (another magic)");
  if (dwVersion < kEffectFileVersionFirst || dwVersion > kEffectFileVersionLast) return refuse("a version it cannot read");
  // Keeps the subtraction below from wrapping: a total of 10 would leave a rest of 4294967290.
  if (dwTotal < sizeof abyHeader) return refuse("a total size below its header");
  // A size beyond the stream is refused before it costs a block.
  const uint32_t dwRest = dwTotal - static_cast<uint32_t>(sizeof abyHeader);
  if (dwRest > pStream->GetRemaining()) return refuse("a total size beyond the bytes it has");

  // The classes of the file's bytes follow the copy (a quarter of its size).
  const size_t nClassesAt = kObjectSize + ClassesAt(dwTotal);
  void* pBlock = pAllocator->Alloc(nClassesAt + EffectImageClassBytes(dwTotal));
  if (!pBlock) return refuse("no room in memory for its copy");
  uint8_t* pImage = static_cast<uint8_t*>(pBlock) + kObjectSize;
  uint8_t* pClasses = static_cast<uint8_t*>(pBlock) + nClassesAt;
  // The stream is already past the header, so those bytes come from the stack copy and the read
  // continues behind them.
  std::memcpy(pImage, abyHeader, sizeof abyHeader);
  if (!ReadStreamExact(pStream, pImage + sizeof abyHeader, dwRest)) {
    pAllocator->Free(pBlock);
    return refuse("its bytes could not be read");
  }
  std::vector<S_EFFECT_RECORD_WORK> work;
  if (!ValidateEffectData(pImage, dwTotal, pClasses, &work)) {
    if (pRefusal) {
      const S_EFFECT_LOAD_REFUSAL& noted = EffectLoadRefusal();
      *pRefusal = S_EFFECT_DATA_REFUSAL{noted.pszCheck ? noted.pszCheck : "ValidateEffectData",
                                        noted.pszWhy ? noted.pszWhy : "a record the engine cannot run",
                                        S_EFFECT_DATA_REFUSAL::kNoRecord};
      // The noted pointer leads into the block about to be freed, so it is kept as an offset from
      // the image's start. A record noted outside the image leaves kNoRecord.
      if (noted.pRecord >= pImage && noted.pRecord < pImage + dwTotal)
        pRefusal->dwRecordAt = static_cast<uint32_t>(noted.pRecord - pImage);
    }
    pAllocator->Free(pBlock);
    return nullptr;
  }
  S_EFFECT_RECORD_WORK* pWork = nullptr;
  // Without records there is no second block, and the object holds a null pointer with count 0.
  if (!work.empty()) {
    pWork = static_cast<S_EFFECT_RECORD_WORK*>(pAllocator->Alloc(sizeof(S_EFFECT_RECORD_WORK) * work.size()));
    if (!pWork) {
      pAllocator->Free(pBlock);
      return refuse("no room in memory for its records' costs");
    }
    std::memcpy(pWork, work.data(), sizeof(S_EFFECT_RECORD_WORK) * work.size());
  }
  // The object sits at the block's very start, which lets Destroy free the block through this.
  return new (pBlock) CEffectData(pAllocator, pImage, pWork, static_cast<uint32_t>(work.size()));
}

void CEffectData::Destroy() {
  // The allocator and the cost records are reached through members, so both are dealt with before
  // the destructor ends the object. The last Free takes object, image and classes together.
  IMemoryAllocator* pAllocator = m_pAllocator;
  if (m_Work.pRecords) pAllocator->Free(const_cast<S_EFFECT_RECORD_WORK*>(m_Work.pRecords));
  this->~CEffectData();
  pAllocator->Free(this);
}

uint32_t CEffectData::GetDataSize() const {
  return m_pImage ? ByteReader::LoadU32(m_pImage + offsetof(S_EFFECT_FILE_HEADER, dwTotalSize)) : 0;
}

uint32_t CEffectData::GetContainerCount() const {
  return m_pImage ? ByteReader::LoadU32(m_pImage + offsetof(S_EFFECT_FILE_HEADER, dwContainerCount)) : 0;
}

// Has to round as Load did when it placed the classes: for a 101-byte image they start 104 bytes
// after its first byte.
const uint8_t* CEffectData::GetByteClasses() const { return m_pImage ? m_pImage + ClassesAt(GetDataSize()) : nullptr; }

// Tests neither i nor the image pointer; the offset read here passed the validator at load.
const uint8_t* CEffectData::GetContainerEntry(uint32_t i) const {
  return m_pImage + ByteReader::LoadU32(m_pImage + EffectContainerOffsetAt(i));
}

}  // namespace zeb2
