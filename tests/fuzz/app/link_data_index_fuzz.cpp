// The archive index "LINKDATA_RU.IDX": its record table and the block lists of the
// compressed entries in its tail, read as the archive reads them when it opens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/archive/link_data_format.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  auto pEntries = std::make_unique<S_LINKDATA_ENTRY[]>(kLinkDataFileCount);
  const ELinkDataIndexResult eIndex = ParseLinkDataIndex(pData, nSize, pEntries.get());
  if (eIndex != ELinkDataIndexResult::Ok) {
    for (uint32_t i = 0; i < kLinkDataFileCount; ++i) {
      fuzz::Require(pEntries[i].m_dwSize == 0 && pEntries[i].m_dwStoredSize == 0, "a refused index left entries");
    }
    return 0;
  }

  // The tail is copied to a buffer of its own size, as the archive keeps it.
  const size_t nTail = nSize - kLinkDataIndexTableSize;
  std::vector<uint8_t> abyTail(pData + kLinkDataIndexTableSize, pData + nSize);
  const uint8_t* pbyTail = nTail != 0 ? abyTail.data() : nullptr;

  uint64_t qwEnd = 0;
  for (uint32_t i = 0; i < kLinkDataFileCount; ++i) {
    const S_LINKDATA_ENTRY& entry = pEntries[i];
    fuzz::Require(entry.m_dwOffset == qwEnd, "entries are not laid out one after another");
    qwEnd = RoundUpLinkDataSize(uint64_t{entry.m_dwOffset} + GetLinkDataEntryExtent(entry));
    fuzz::Require(qwEnd <= UINT32_MAX, "an entry lies past 32-bit offsets");

    S_LINKDATA_INDEX_RECORD record{};
    fuzz::Require(ReadLinkDataIndexRecord(pData, nSize, i, &record), "a record of a parsed index is unreadable");

    std::vector<uint32_t> adwLengths;
    const ELinkDataBlockListResult eList = ReadLinkDataBlockList(entry, pbyTail, nTail, &adwLengths);
    if (eList != ELinkDataBlockListResult::Ok) continue;
    // Every block the list names lies inside the stored size.
    uint64_t qwBlock = 0;
    for (uint32_t dwLength : adwLengths) {
      fuzz::Require(dwLength >= 16 && qwBlock + dwLength <= entry.m_dwStoredSize, "a listed block leaves its entry");
      qwBlock = RoundUpLinkDataSize(qwBlock + dwLength);
    }
  }
  return 0;
}
