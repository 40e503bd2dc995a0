// Layout of the game-data archive: the index "LINKDATA_RU.IDX" and the data file
// "LINKDATA_RU.BIN".
//
// The index holds one 12-byte record per file identifier (0 to 1,571), in identifier
// order, followed by the tail: the block-length lists of the compressed entries. Each
// list is a run of u32 block lengths (a block's stored length without its padding)
// ended by a 0 word. All integers are little-endian.
//
// The data file holds the entries in identifier order with no header. Entry 0 starts
// at 0; each entry occupies its stored size (its size when stored plain) rounded up
// to a multiple of 2,048, so every entry starts on a 2,048-byte boundary. Offsets are
// not stored: they follow from this rule, and they are 32-bit, so the data file stays
// below 4 GiB.
//
// A compressed entry is its blocks (app/archive/link_data_block.h), block k at the sum of the
// lengths of blocks 0..k-1 each rounded up to 2,048; the unpacked sizes in the block
// headers add up to the entry's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/archive/link_data_block.h"

constexpr uint32_t kLinkDataFileCount = 1572;
constexpr size_t kLinkDataIndexRecordSize = 12;
constexpr size_t kLinkDataIndexTableSize = kLinkDataFileCount * kLinkDataIndexRecordSize;
static_assert(kLinkDataIndexTableSize == 18864);
// Every entry of the data file starts on a multiple of this many bytes.
constexpr uint32_t kLinkDataEntryAlignment = 2048;
static_assert(kLinkDataEntryAlignment == kLinkDataBlockAlignment);

constexpr const char kLinkDataIndexFileName[] = "LINKDATA_RU.IDX";
constexpr const char kLinkDataDataFileName[] = "LINKDATA_RU.BIN";

// One record of the index, as stored.
struct S_LINKDATA_INDEX_RECORD {
  uint32_t m_dwSize;             // data size; for a compressed entry the decoded size
  uint32_t m_dwStoredSize;       // 0 = stored plain; else bytes the blocks occupy
  uint32_t m_dwBlockListOffset;  // from the start of the tail; compressed entries only
};
static_assert(sizeof(S_LINKDATA_INDEX_RECORD) == kLinkDataIndexRecordSize);
static_assert(offsetof(S_LINKDATA_INDEX_RECORD, m_dwSize) == 0);
static_assert(offsetof(S_LINKDATA_INDEX_RECORD, m_dwStoredSize) == 4);
static_assert(offsetof(S_LINKDATA_INDEX_RECORD, m_dwBlockListOffset) == 8);

// One entry of the archive's table in memory.
struct S_LINKDATA_ENTRY {
  uint32_t m_dwSize;
  uint32_t m_dwOffset;  // in the data file, computed from the sizes before it
  uint32_t m_dwStoredSize;
  uint32_t m_dwBlockListOffset;
};

// Rounds a size up to the entry alignment, in 64 bits so no size can wrap.
constexpr uint64_t RoundUpLinkDataSize(uint64_t qwSize) {
  return (qwSize + kLinkDataEntryAlignment - 1) / kLinkDataEntryAlignment * kLinkDataEntryAlignment;
}

// Bytes the entry takes in the data file without its padding: the stored size of a
// compressed entry, the size of a plain one.
constexpr uint32_t GetLinkDataEntryExtent(const S_LINKDATA_ENTRY& entry) {
  return entry.m_dwStoredSize != 0 ? entry.m_dwStoredSize : entry.m_dwSize;
}

// Reads record dwId (below kLinkDataFileCount) from an index of nIndexSize bytes;
// false when the index is too short to hold it.
bool ReadLinkDataIndexRecord(const uint8_t* pbyIndex, size_t nIndexSize, uint32_t dwId,
                             S_LINKDATA_INDEX_RECORD* pRecord);

enum class ELinkDataIndexResult {
  Ok,
  TooShort,     // shorter than the record table: not an archive index
  DataTooLarge  // the entries would reach 4 GiB of data file, past 32-bit offsets
};

// Parses the index file's bytes into the entry table pEntries (kLinkDataFileCount
// entries), computing each entry's data-file offset. The tail is the rest of the
// index after the record table: pbyIndex + kLinkDataIndexTableSize, nIndexSize -
// kLinkDataIndexTableSize bytes. On failure every entry is left zeroed (empty).
ELinkDataIndexResult ParseLinkDataIndex(const uint8_t* pbyIndex, size_t nIndexSize, S_LINKDATA_ENTRY* pEntries);

enum class ELinkDataBlockListResult {
  Ok,
  NotCompressed,        // a plain entry has no block list
  ListOutsideTail,      // the list's offset is past the tail
  ListUnterminated,     // the tail ends before the list's 0 word
  BlockTooShort,        // a block shorter than its 16-byte header
  BlockPastStoredSize,  // a block (after the padding of those before it) runs past the stored size
  NoBlocks              // an empty list for an entry whose size is not 0
};

// Checks a compressed entry's block list against the tail (nTailSize bytes): inside
// the tail and 0-terminated, every length at least a block header, every block inside
// the stored size. On Ok the lengths (without the 0) go to padwBlockLengths when it is
// not null. The lists need no alignment inside the tail.
ELinkDataBlockListResult ReadLinkDataBlockList(const S_LINKDATA_ENTRY& entry, const uint8_t* pbyTail,
                                               size_t nTailSize, std::vector<uint32_t>* padwBlockLengths);

enum class ELinkDataEntryResult {
  Ok,
  BlockOutsideData,      // the blocks do not fit the stored bytes given
  UnpackedSizeMismatch,  // the headers' unpacked sizes do not add up to the entry's size
  BlockDamaged           // a block fails to decode
};

// Checks a fully read compressed entry (nStoredSize bytes, blocks laid out as the
// archive stores them) against its block lengths: every block inside the stored
// bytes with its header, and the unpacked sizes adding up to dwEntrySize.
ELinkDataEntryResult CheckLinkDataEntryBlocks(const uint8_t* pbyStored, size_t nStoredSize,
                                              const std::vector<uint32_t>& adwBlockLengths, uint32_t dwEntrySize);

// Checks the entry as above, then decodes its blocks one after another into
// pbyDestination (dwEntrySize bytes), each block seeing the output before it as its
// window. On BlockDamaged, *pnFailedBlock (when not null) gets the block's number and
// *peBlockResult (when not null) the decoder's verdict.
ELinkDataEntryResult DecodeLinkDataEntry(const uint8_t* pbyStored, size_t nStoredSize,
                                         const std::vector<uint32_t>& adwBlockLengths, uint8_t* pbyDestination,
                                         uint32_t dwEntrySize, size_t* pnFailedBlock = nullptr,
                                         ELinkDataBlockResult* peBlockResult = nullptr);

// Short English descriptions for diagnostics.
const char* DescribeLinkDataIndexResult(ELinkDataIndexResult eResult);
const char* DescribeLinkDataBlockListResult(ELinkDataBlockListResult eResult);
const char* DescribeLinkDataEntryResult(ELinkDataEntryResult eResult);
