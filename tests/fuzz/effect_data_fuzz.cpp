// Effect definition files ("XF1G") through CEffectData::Load, the reader the effect
// hub hands every definition to. A file that loads is then walked as the effect engine
// walks it in place (every container entry, every effect record's head and payload
// size), and every read must stay inside the copy: the loader's check is what lets the
// engine trust the image. Every run gives its block back to the allocator.
#include <cstddef>
#include <cstdint>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/byte_reader.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kRegionBytes = 8u << 20;

zeb2::CMemoryAllocator* g_pHeap = nullptr;

// What the engine reads of a loaded image, each read checked against its end.
void WalkImage(const zeb2::CEffectData* pData) {
  const uint8_t* pImage = pData->GetData();
  const uint32_t dwSize = pData->GetDataSize();
  auto inside = [&](const uint8_t* p, size_t n) {
    fuzz::Require(p >= pImage && static_cast<size_t>(p - pImage) <= dwSize && n <= dwSize - size_t(p - pImage),
                  "a read of a loaded effect image passes its end");
  };
  inside(pImage, sizeof(zeb2::S_EFFECT_FILE_HEADER));
  const uint32_t dwCount = pData->GetContainerCount();
  inside(pImage + zeb2::EffectContainerOffsetAt(0), size_t{dwCount} * 4);
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint8_t* pEntry = pData->GetContainerEntry(i);
    inside(pEntry, sizeof(zeb2::S_EFFECT_CONTAINER_ENTRY));
    fuzz::Require(reinterpret_cast<uintptr_t>(pEntry) % 4 == 0, "a container entry off its 4-byte alignment");
    const auto* pHead = reinterpret_cast<const zeb2::S_EFFECT_CONTAINER_ENTRY*>(pEntry);
    const uint8_t* pRecord = pEntry + sizeof(zeb2::S_EFFECT_CONTAINER_ENTRY);
    for (uint32_t j = 0; j < pHead->dwEffectCount; ++j) {
      inside(pRecord, sizeof(zeb2::S_EFFECT_RECORD));
      const auto* pEffect = reinterpret_cast<const zeb2::S_EFFECT_RECORD*>(pRecord);
      fuzz::Require(pEffect->dwKind == zeb2::kEffectKindParticle, "a record of a kind the engine has not");
      const uint8_t* pPayload = pRecord + sizeof(zeb2::S_EFFECT_RECORD);
      inside(pPayload, 4);
      const uint32_t dwPayload = zeb2::ByteReader::LoadU32(pPayload);
      fuzz::Require(dwPayload >= 4 && dwPayload % 4 == 0, "a particle image size the engine cannot step over");
      inside(pPayload, dwPayload);
      pRecord = pPayload + dwPayload;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Effect memory lies inside the program's reservation, as the game's heaps do.
  void* pRegion = plat::GlobalAlloc(plat::GMEM_FIXED, kRegionBytes);
  fuzz::Require(pRegion != nullptr, "no reservation block for the effect heap");
  g_pHeap = new zeb2::CMemoryAllocator();
  fuzz::Require(g_pHeap->Initialize(pRegion, kRegionBytes, 4, 4, 16), "the effect heap did not start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const uint8_t kNothing = 0;
  if (nSize > 0xFFFFFFFFu) return 0;
  const uint32_t dwUsed = g_pHeap->GetUsedSize();
  const int32_t nBlocks = g_pHeap->CountBlocks();
  zeb2::CByteArrayInputStream stream;
  stream.Open(nSize ? pData : &kNothing, 0, static_cast<uint32_t>(nSize));
  if (zeb2::CEffectData* pEffectData = zeb2::CEffectData::Load(&stream, g_pHeap)) {
    fuzz::Require(pEffectData->GetDataSize() <= nSize, "an image larger than its file");
    WalkImage(pEffectData);
    pEffectData->Release();
  }
  fuzz::Require(g_pHeap->GetUsedSize() == dwUsed && g_pHeap->CountBlocks() == nBlocks,
                "the effect data's block was not given back");
  return 0;
}
