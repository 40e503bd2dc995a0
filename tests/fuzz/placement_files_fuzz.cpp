// The stage placement file and the water placement file as the stage load binds them
// (each input is read as both), then every record the lookups give is read whole, the
// debris list walked for every part and the water tail's last byte read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/game_heap.h"
#include "stage/opl.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
uint32_t g_dwHeapFree = 0;
volatile uint32_t g_dwSink = 0;

template <typename T>
void Touch(const T* p) {
  if (p == nullptr) return;
  uint8_t abyCopy[sizeof(T)];
  std::memcpy(abyCopy, p, sizeof(T));
  g_dwSink = g_dwSink + abyCopy[0] + abyCopy[sizeof(T) - 1];
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  COpl::Create();
  CFervr::Create();
  COplw::Create();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The archive hands the stage an aligned block of exactly the file's size.
  uint8_t* pImage = static_cast<uint8_t*>(GameHeapAlloc(16, nSize == 0 ? 1 : nSize));
  fuzz::Require(pImage != nullptr, "no heap block for the input");
  if (nSize != 0) std::memcpy(pImage, pData, nSize);

  COpl* pOpl = COpl::Get();
  if (pOpl->BindSections(pImage, nSize)) {
    for (uint32_t i = 0; i < pOpl->m_nInstanceCount; ++i) Touch(pOpl->GetInstance(i));
    for (uint32_t g = 0; g < pOpl->m_nGroupCount; ++g) {
      const S_OPL_GROUP* pGroup = pOpl->GetGroup(g);
      Touch(pGroup);
      for (uint32_t m = 0; m < pGroup->dwMemberCount; ++m) Touch(pOpl->GetGroupMember(g, m));
    }
    for (uint32_t p = 0; p < pOpl->m_nPartCount; ++p) {
      Touch(pOpl->GetPart(p));
      if (const uint32_t* pEntry = pOpl->FindDebrisEntry(p)) {
        for (uint32_t k = 0; k < pEntry[1]; ++k) g_dwSink = g_dwSink + pEntry[2 + k];
      }
    }
    for (uint64_t t = 0; t <= pOpl->m_nTypeLimit; ++t) Touch(pOpl->GetType(static_cast<uint32_t>(t)));
    fuzz::Require(pOpl->GetType(pOpl->m_nTypeLimit) != nullptr, "the type limit is not a type");
    if (pOpl->m_nLeadCount != 0) g_dwSink = g_dwSink + pOpl->m_pLeadRecords[48ull * pOpl->m_nLeadCount - 1];
  }
  pOpl->BindSections(nullptr, 0);

  COplw* pOplw = COplw::Get();
  if (pOplw->BindImage(pImage, nSize)) {
    for (uint32_t i = 0; i < pOplw->m_nWaterCount; ++i) Touch(pOplw->GetWater(i));
    const uint8_t* pTail = CFervr::Get()->m_pTail;
    fuzz::Require(pTail != nullptr && pTail <= pImage + nSize, "the water tail lies outside the file");
    if (pTail < pImage + nSize) g_dwSink = g_dwSink + pImage[nSize - 1];
  }
  pOplw->Release();

  GetGameHeap().Free(pImage);
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
