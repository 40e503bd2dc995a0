/*
 * Turns the archive's index bytes into a table of entries with computed data-file offsets, and a
 * compressed entry's stored bytes into its unpacked bytes. ParseLinkDataIndex comes first, because
 * ReadLinkDataBlockList needs an entry from its table to find that entry's block lengths in the
 * tail. Those lengths then go with the stored bytes to DecodeLinkDataEntry, which runs
 * CheckLinkDataEntryBlocks before it decodes. The block functions derive each block's position by
 * the same rounding rule, so they must step alike. No state is kept between calls.
 */
#include "app/archive/link_data_format.h"

#include <cstring>
#include <utility>

#include "engine/system/byte_reader.h"

using zeb2::ByteReader;

// The whole table must be present even for a low dwId. Id 1571 starts at byte 18,852 and takes the
// last 12 of the 18,864. On false, *pRecord is left untouched.
bool ReadLinkDataIndexRecord(const uint8_t* pbyIndex, size_t nIndexSize, uint32_t dwId,
                             S_LINKDATA_INDEX_RECORD* pRecord) {
  if (dwId >= kLinkDataFileCount || nIndexSize < kLinkDataIndexTableSize) {
    return false;
  }
  ByteReader index(pbyIndex, nIndexSize);
  index.Seek(size_t(dwId) * kLinkDataIndexRecordSize);
  // Each read moves on by one word, so the order of these three is the stored order of the fields.
  pRecord->m_dwSize = index.ReadU32();
  pRecord->m_dwStoredSize = index.ReadU32();
  pRecord->m_dwBlockListOffset = index.ReadU32();
  return true;
}

ELinkDataIndexResult ParseLinkDataIndex(const uint8_t* pbyIndex, size_t nIndexSize, S_LINKDATA_ENTRY* pEntries) {
  // Cleared before the size check, so that a short index also leaves an empty table.
  std::memset(pEntries, 0, sizeof(S_LINKDATA_ENTRY) * kLinkDataFileCount);
  if (nIndexSize < kLinkDataIndexTableSize) {
    return ELinkDataIndexResult::TooShort;
  }
  uint64_t qwOffset = 0;
  for (uint32_t i = 0; i < kLinkDataFileCount; ++i) {
    S_LINKDATA_INDEX_RECORD record;
    ReadLinkDataIndexRecord(pbyIndex, nIndexSize, i, &record);
    S_LINKDATA_ENTRY& entry = pEntries[i];
    entry.m_dwSize = record.m_dwSize;
    // The cast loses nothing: the check at the end of the previous pass kept the offset within 32
    // bits.
    entry.m_dwOffset = uint32_t(qwOffset);
    entry.m_dwStoredSize = record.m_dwStoredSize;
    entry.m_dwBlockListOffset = record.m_dwBlockListOffset;
    // A plain entry of 5,000 bytes at offset 0 puts the next one at 6,144. An entry of extent 0
    // takes no room, so the next one shares its offset.
    qwOffset += RoundUpLinkDataSize(GetLinkDataEntryExtent(entry));
    // Every offset, the one after the last entry included, must fit 32 bits.
    if (qwOffset > 0xFFFFFFFFu) {
      std::memset(pEntries, 0, sizeof(S_LINKDATA_ENTRY) * kLinkDataFileCount);
      return ELinkDataIndexResult::DataTooLarge;
    }
  }
  return ELinkDataIndexResult::Ok;
}

ELinkDataBlockListResult ReadLinkDataBlockList(const S_LINKDATA_ENTRY& entry, const uint8_t* pbyTail,
                                               size_t nTailSize, std::vector<uint32_t>* padwBlockLengths) {
  if (entry.m_dwStoredSize == 0) {
    return ELinkDataBlockListResult::NotCompressed;
  }
  if (entry.m_dwBlockListOffset >= nTailSize) {
    return ELinkDataBlockListResult::ListOutsideTail;
  }
  // Gathered locally, so the caller's vector changes only when the whole list is accepted.
  std::vector<uint32_t> adwLengths;
  uint64_t qwBlockStart = 0;
  ByteReader tail(pbyTail, nTailSize);
  tail.Seek(entry.m_dwBlockListOffset);
  for (;;) {
    const uint32_t dwLength = tail.ReadU32();
    // Tested before the value is used, so a failed read is taken neither for a length nor for the
    // closing 0.
    if (tail.HasFailed()) {
      return ELinkDataBlockListResult::ListUnterminated;
    }
    if (dwLength == 0) {
      break;
    }
    if (dwLength < kLinkDataBlockHeaderSize) {
      return ELinkDataBlockListResult::BlockTooShort;
    }
    // The staging buffer holds the stored size; each block is read at its padded
    // position for exactly its length.
    if (qwBlockStart + dwLength > entry.m_dwStoredSize) {
      return ELinkDataBlockListResult::BlockPastStoredSize;
    }
    // Only the start of a following block is padded. Lengths 3,000 and 500 put the second block at
    // 4,096 and its end at 4,596, so a stored size of 4,596 is enough.
    qwBlockStart = RoundUpLinkDataSize(qwBlockStart + dwLength);
    if (padwBlockLengths != nullptr) {
      adwLengths.push_back(dwLength);
    }
  }
  // With no blocks nothing would be decoded and the entry's bytes would be whatever
  // its buffer held.
  if (qwBlockStart == 0 && entry.m_dwSize != 0) {
    return ELinkDataBlockListResult::NoBlocks;
  }
  if (padwBlockLengths != nullptr) {
    *padwBlockLengths = std::move(adwLengths);
  }
  return ELinkDataBlockListResult::Ok;
}

ELinkDataEntryResult CheckLinkDataEntryBlocks(const uint8_t* pbyStored, size_t nStoredSize,
                                              const std::vector<uint32_t>& adwBlockLengths, uint32_t dwEntrySize) {
  uint64_t qwBlockStart = 0;
  // Summed in 64 bits, so that sizes adding up to 4 GiB or more cannot wrap round to match
  // dwEntrySize.
  uint64_t qwUnpacked = 0;
  for (uint32_t dwLength : adwBlockLengths) {
    // The header test also guarantees that the size read below succeeds, which is why its result
    // is not looked at.
    if (dwLength < kLinkDataBlockHeaderSize || qwBlockStart + dwLength > nStoredSize) {
      return ELinkDataEntryResult::BlockOutsideData;
    }
    uint32_t dwUnpacked = 0;
    GetLinkDataBlockUnpackedSize(pbyStored + qwBlockStart, dwLength, &dwUnpacked);
    qwUnpacked += dwUnpacked;
    qwBlockStart = RoundUpLinkDataSize(qwBlockStart + dwLength);
  }
  return qwUnpacked == dwEntrySize ? ELinkDataEntryResult::Ok : ELinkDataEntryResult::UnpackedSizeMismatch;
}

ELinkDataEntryResult DecodeLinkDataEntry(const uint8_t* pbyStored, size_t nStoredSize,
                                         const std::vector<uint32_t>& adwBlockLengths, uint8_t* pbyDestination,
                                         uint32_t dwEntrySize, size_t* pnFailedBlock,
                                         ELinkDataBlockResult* peBlockResult) {
  // Run before any output is written. Once the unpacked sizes are known to add up to dwEntrySize,
  // nOutput cannot pass it and the remaining capacity below cannot wrap.
  const ELinkDataEntryResult eCheck = CheckLinkDataEntryBlocks(pbyStored, nStoredSize, adwBlockLengths, dwEntrySize);
  if (eCheck != ELinkDataEntryResult::Ok) {
    return eCheck;
  }
  uint64_t qwBlockStart = 0;
  size_t nOutput = 0;
  for (size_t k = 0; k < adwBlockLengths.size(); ++k) {
    const uint32_t dwLength = adwBlockLengths[k];
    // nOutput is both the place to write and the window behind it. With unpacked sizes 6,000 and
    // 1,000, the second block is written at 6,000 with capacity 1,000 and may reach back into
    // those 6,000 bytes.
    const ELinkDataBlockResult eBlock = DecompressLinkDataBlock(pbyStored + qwBlockStart, dwLength,
                                                                pbyDestination + nOutput, dwEntrySize - nOutput, nOutput);
    if (eBlock != ELinkDataBlockResult::Ok) {
      if (pnFailedBlock != nullptr) {
        *pnFailedBlock = k;
      }
      if (peBlockResult != nullptr) {
        *peBlockResult = eBlock;
      }
      return ELinkDataEntryResult::BlockDamaged;
    }
    uint32_t dwUnpacked = 0;
    GetLinkDataBlockUnpackedSize(pbyStored + qwBlockStart, dwLength, &dwUnpacked);
    // Ok means the decoder produced exactly the header's size, so the next block follows without a
    // gap.
    nOutput += dwUnpacked;
    qwBlockStart = RoundUpLinkDataSize(qwBlockStart + dwLength);
  }
  return ELinkDataEntryResult::Ok;
}

// The switch has no default, which lets a compiler warn about an enumerator without a text; the
// return after it serves values outside the enumeration.
const char* DescribeLinkDataIndexResult(ELinkDataIndexResult eResult) {
  switch (eResult) {
    case ELinkDataIndexResult::Ok:
      return "ok";
    case ELinkDataIndexResult::TooShort:
      return "index shorter than its record table";
    case ELinkDataIndexResult::DataTooLarge:
      return "entries reach 4 GiB of data file";
  }
  return "unknown index result";
}

const char* DescribeLinkDataBlockListResult(ELinkDataBlockListResult eResult) {
  switch (eResult) {
    case ELinkDataBlockListResult::Ok:
      return "ok";
    case ELinkDataBlockListResult::NotCompressed:
      return "entry is stored plain";
    case ELinkDataBlockListResult::ListOutsideTail:
      return "block list offset past the index tail";
    case ELinkDataBlockListResult::ListUnterminated:
      return "block list runs past the index tail";
    case ELinkDataBlockListResult::BlockTooShort:
      return "block shorter than its header";
    case ELinkDataBlockListResult::BlockPastStoredSize:
      return "block runs past the stored size";
    case ELinkDataBlockListResult::NoBlocks:
      return "empty block list for an entry with data";
  }
  return "unknown block list result";
}

// Tells only that some block failed; its number and the decoder's verdict come through
// DecodeLinkDataEntry's optional pointers.
const char* DescribeLinkDataEntryResult(ELinkDataEntryResult eResult) {
  switch (eResult) {
    case ELinkDataEntryResult::Ok:
      return "ok";
    case ELinkDataEntryResult::BlockOutsideData:
      return "block outside the stored data";
    case ELinkDataEntryResult::UnpackedSizeMismatch:
      return "unpacked sizes do not add up to the entry size";
    case ELinkDataEntryResult::BlockDamaged:
      return "damaged block";
  }
  return "unknown entry result";
}
