// An effect definition: one "XF1G" file image (engine/effect/data/effect_file_format.h)
// copied whole into one block from an engine allocator and held by a reference-counted
// object. Nothing in the image is converted: effect objects read their containers and
// each effect its record straight from the copy, which ValidateEffectData has checked
// before the object exists.
//
// The block is the object followed by the copy, header first, and the classes of the
// copy's bytes that the check found (element/effect_write_gate.h), which every effect
// running a copy of one of its particle images gates its writes by; the object owns it
// and gives it back to its allocator when the last reference goes. A second block holds
// what the check found each particle image's records cost at most (one particle's step,
// one spawn try and batch, one step of its records: particles/effect_image_work.h),
// which every effect running one of its images takes from its work budget.
#pragma once

#include <cstdint>

#include "engine/effect/object/effect_work_budget.h"

#include "engine/system/resource.h"

namespace zeb2 {

class IInputStream;
class IMemoryAllocator;

// Why Load refused a file: the check that refused it and its reason (texts of static
// storage), and the byte of the file at which the list element it refused starts.
struct S_EFFECT_DATA_REFUSAL {
  static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
  const char* pszCheck = nullptr;
  const char* pszWhy = nullptr;
  uint32_t dwRecordAt = kNoRecord;  // kNoRecord: no one record
};

class CEffectData final : public CResource {
 public:
  // Reads an effect file image from the stream: 16 header bytes, then the rest of its
  // total size. Null, with nothing left allocated, for a short stream, another magic,
  // a version outside "4100".."6100", a total size below 16 or beyond what the stream
  // holds, an image that fails ValidateEffectData, or no room in the allocator.
  // Otherwise the new object, count 1. On a refusal pRefusal (when given) says which
  // check refused the file and why.
  static CEffectData* Load(IInputStream* pStream, IMemoryAllocator* pAllocator,
                           S_EFFECT_DATA_REFUSAL* pRefusal = nullptr);

  // Returns the block to its allocator.
  void Destroy() override;

  // The copied image, its header first (16-byte aligned).
  const uint8_t* GetData() const { return m_pImage; }
  // The header's total size; 0 without an image.
  uint32_t GetDataSize() const;
  // The header's container count; 0 without an image.
  uint32_t GetContainerCount() const;
  // Container entry i of the image (i below the count).
  const uint8_t* GetContainerEntry(uint32_t i) const;
  // The classes of the image's bytes, four to a byte from its first (those of the
  // bytes from offset n on, n a multiple of 4, start at n / 4); null without an image.
  const uint8_t* GetByteClasses() const;
  // The costs of the image's records, by their offsets in the copy (no records without
  // an image or a particle image).
  const S_EFFECT_DATA_WORK* GetWork() const { return &m_Work; }

 private:
  CEffectData(IMemoryAllocator* pAllocator, const uint8_t* pImage, const S_EFFECT_RECORD_WORK* pWork, uint32_t dwWork)
      : m_pAllocator(pAllocator), m_pImage(pImage), m_Work{pImage, pWork, dwWork} {}
  ~CEffectData() override = default;

  IMemoryAllocator* m_pAllocator;
  const uint8_t* m_pImage;
  S_EFFECT_DATA_WORK m_Work;  // its records in a block of their own
};

}  // namespace zeb2
