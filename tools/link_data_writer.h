// Writer of the game-data archive: builds "LINKDATA_RU.IDX" and "LINKDATA_RU.BIN"
// (layout in app/archive/link_data_format.h) from entries given by identifier. Identifiers
// that are never set are empty entries of size 0. Entries are stored plain or
// compressed into blocks (tools/block_codec.h); tests that need a damaged archive
// set raw records and bytes, or edit the built image before writing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "app/archive/link_data_format.h"
#include "tools/block_codec.h"

// Both files of an archive in memory.
struct S_LINKDATA_ARCHIVE_IMAGE {
  std::vector<uint8_t> m_abyIndex;  // record table, then the tail
  std::vector<uint8_t> m_abyData;
};

// Record dwId of the image's index. Throws std::out_of_range when the identifier or
// the index does not allow it.
S_LINKDATA_INDEX_RECORD GetLinkDataIndexRecord(const S_LINKDATA_ARCHIVE_IMAGE& image, uint32_t dwId);
void SetLinkDataIndexRecord(S_LINKDATA_ARCHIVE_IMAGE& image, uint32_t dwId, const S_LINKDATA_INDEX_RECORD& record);

// Writes the image's two files into dirFolder (which must exist), replacing them.
// Throws std::runtime_error naming the file when it cannot be written.
void WriteLinkDataArchive(const std::filesystem::path& dirFolder, const S_LINKDATA_ARCHIVE_IMAGE& image);

class CLinkDataWriter {
 public:
  static constexpr uint32_t kDefaultBlockSize = 64 * 1024;

  // Unpacked size of the blocks of compressed entries that name none of their own.
  // Throws std::invalid_argument for 0.
  void SetBlockSize(uint32_t dwBlockUnpackedSize);
  uint32_t GetBlockSize() const { return m_dwBlockSize; }

  // Each setter replaces whatever entry dwId held. Identifiers of kLinkDataFileCount
  // or more throw std::out_of_range.

  // Stored plain: the bytes as they are.
  void SetPlain(uint32_t dwId, std::span<const uint8_t> abyData);
  // Stored compressed in blocks of dwBlockUnpackedSize bytes (0 = the archive-wide
  // size). An empty entry is stored plain: a stored size of 0 means plain.
  void SetCompressed(uint32_t dwId, std::span<const uint8_t> abyData, uint32_t dwBlockUnpackedSize = 0);
  // Stored compressed with blocks made elsewhere (e.g. with CLinkDataBlockWriter),
  // taken as they are: dwSize is the record's size whatever the blocks decode to.
  // The stored size is the packed data's size; the block list is its lengths and a 0.
  void SetPacked(uint32_t dwId, uint32_t dwSize, const S_LINKDATA_PACKED_ENTRY& packed);
  // A record taken as it is: dwSize and dwStoredSize go to the index unchecked, the
  // tail words are appended to the tail verbatim (no 0 added) and the record's
  // block-list offset points at them, and abyBytes fill the entry's place in the
  // data file (cut or zero-padded to the extent the record gives it).
  void SetRaw(uint32_t dwId, uint32_t dwSize, uint32_t dwStoredSize, std::span<const uint8_t> abyBytes,
              std::span<const uint32_t> adwTailWords = {});
  // Back to an empty entry.
  void Clear(uint32_t dwId);

  // Lays the archive out. Throws std::length_error when the data file would reach
  // 4 GiB or the tail would pass 32-bit offsets.
  S_LINKDATA_ARCHIVE_IMAGE Build() const;
  // Build, then WriteLinkDataArchive.
  void Write(const std::filesystem::path& dirFolder) const;

 private:
  struct S_SLOT {
    uint32_t m_dwSize = 0;
    uint32_t m_dwStoredSize = 0;
    std::vector<uint8_t> m_abyBytes;      // what goes into the data file
    std::vector<uint32_t> m_adwTailWords;  // what goes into the tail for this entry
  };

  S_SLOT& Slot(uint32_t dwId);

  std::vector<S_SLOT> m_aSlots = std::vector<S_SLOT>(kLinkDataFileCount);
  uint32_t m_dwBlockSize = kDefaultBlockSize;
};
