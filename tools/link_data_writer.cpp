/*
 * Collects archive entries in one slot per identifier and lays them out as an index image and a
 * data image. The setters replace a slot's sizes, data bytes and tail words; Build walks the slots
 * in identifier order, giving each its place in the data and its words in the tail, and Write puts
 * both images on disk. A stored size of 0 marks a plain entry throughout, and then the plain size
 * decides how much room it takes. The free functions read or patch records in a built image, so it
 * can be altered before WriteLinkDataArchive.
 */
#include "tools/link_data_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "tools/byte_writer.h"

using tools::ByteWriter;

namespace {

void CheckId(uint32_t dwId) {
  if (dwId >= kLinkDataFileCount) {
    throw std::out_of_range("archive file identifier " + std::to_string(dwId) + " out of range");
  }
}

void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& aby) {
  FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) {
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  // An empty vector's data pointer may be null, so fwrite is skipped for it.
  const size_t nWritten = aby.empty() ? 0 : std::fwrite(aby.data(), 1, aby.size(), pFile);
  // Kept before fclose, which can overwrite errno. Buffered bytes may reach the disk only in
  // fclose, so its result counts as well.
  const int nError = nWritten == aby.size() ? 0 : errno;
  if (std::fclose(pFile) != 0 || nWritten != aby.size()) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(nError != 0 ? nError : errno));
  }
}

}  // namespace

S_LINKDATA_INDEX_RECORD GetLinkDataIndexRecord(const S_LINKDATA_ARCHIVE_IMAGE& image, uint32_t dwId) {
  CheckId(dwId);
  S_LINKDATA_INDEX_RECORD record;
  if (!ReadLinkDataIndexRecord(image.m_abyIndex.data(), image.m_abyIndex.size(), dwId, &record)) {
    throw std::out_of_range("index too short for its records");
  }
  return record;
}

void SetLinkDataIndexRecord(S_LINKDATA_ARCHIVE_IMAGE& image, uint32_t dwId, const S_LINKDATA_INDEX_RECORD& record) {
  CheckId(dwId);
  // Asks for the whole record table, not just this record, so the writes below stay inside the
  // buffer.
  if (image.m_abyIndex.size() < kLinkDataIndexTableSize) {
    throw std::out_of_range("index too short for its records");
  }
  ByteWriter w(&image.m_abyIndex);
  const size_t nAt = size_t(dwId) * kLinkDataIndexRecordSize;
  w.PutU32At(nAt, record.m_dwSize);
  w.PutU32At(nAt + 4, record.m_dwStoredSize);
  w.PutU32At(nAt + 8, record.m_dwBlockListOffset);
}

void WriteLinkDataArchive(const std::filesystem::path& dirFolder, const S_LINKDATA_ARCHIVE_IMAGE& image) {
  WriteWholeFile(dirFolder / kLinkDataIndexFileName, image.m_abyIndex);
  WriteWholeFile(dirFolder / kLinkDataDataFileName, image.m_abyData);
}

void CLinkDataWriter::SetBlockSize(uint32_t dwBlockUnpackedSize) {
  // SetCompressed reads 0 as "use this size", so the fallback itself cannot be 0.
  if (dwBlockUnpackedSize == 0) {
    throw std::invalid_argument("block size of 0");
  }
  m_dwBlockSize = dwBlockUnpackedSize;
}

CLinkDataWriter::S_SLOT& CLinkDataWriter::Slot(uint32_t dwId) {
  CheckId(dwId);
  return m_aSlots[dwId];
}

void CLinkDataWriter::SetPlain(uint32_t dwId, std::span<const uint8_t> abyData) {
  // Tested before the slot is touched, so a refused call leaves the earlier entry in place.
  if (abyData.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("entry of 4 GiB or more");
  }
  S_SLOT& slot = Slot(dwId);
  // Also drops the stored size and tail words of an earlier compressed entry, which would make
  // this one read as compressed.
  slot = S_SLOT{};
  slot.m_dwSize = uint32_t(abyData.size());
  slot.m_abyBytes.assign(abyData.begin(), abyData.end());
}

void CLinkDataWriter::SetCompressed(uint32_t dwId, std::span<const uint8_t> abyData, uint32_t dwBlockUnpackedSize) {
  CheckId(dwId);
  if (abyData.empty()) {
    SetPlain(dwId, abyData);
    return;
  }
  // Packing happens now, with the block size in force at this call; a later SetBlockSize does not
  // affect this entry.
  const S_LINKDATA_PACKED_ENTRY packed =
      PackLinkDataEntry(abyData, dwBlockUnpackedSize != 0 ? dwBlockUnpackedSize : m_dwBlockSize);
  SetPacked(dwId, uint32_t(abyData.size()), packed);
}

void CLinkDataWriter::SetPacked(uint32_t dwId, uint32_t dwSize, const S_LINKDATA_PACKED_ENTRY& packed) {
  if (packed.m_abyData.empty()) {
    throw std::invalid_argument("packed entry without stored bytes (a stored size of 0 means plain)");
  }
  if (packed.m_abyData.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("stored entry of 4 GiB or more");
  }
  S_SLOT& slot = Slot(dwId);
  slot = S_SLOT{};
  slot.m_dwSize = dwSize;
  slot.m_dwStoredSize = uint32_t(packed.m_abyData.size());
  slot.m_abyBytes = packed.m_abyData;
  slot.m_adwTailWords = packed.m_adwBlockLengths;
  // The 0 ends the block list: lengths 500 and 300 become the tail words 500, 300, 0.
  slot.m_adwTailWords.push_back(0);
}

void CLinkDataWriter::SetRaw(uint32_t dwId, uint32_t dwSize, uint32_t dwStoredSize, std::span<const uint8_t> abyBytes,
                             std::span<const uint32_t> adwTailWords) {
  S_SLOT& slot = Slot(dwId);
  slot = S_SLOT{};
  slot.m_dwSize = dwSize;
  slot.m_dwStoredSize = dwStoredSize;
  // With dwSize 100 and dwStoredSize 40 the extent is 40, so 60 given bytes are cut to 40.
  const size_t nExtent = dwStoredSize != 0 ? dwStoredSize : dwSize;
  // Build zero-fills the rest of the extent.
  slot.m_abyBytes.assign(abyBytes.begin(), abyBytes.begin() + std::min(nExtent, abyBytes.size()));
  slot.m_adwTailWords.assign(adwTailWords.begin(), adwTailWords.end());
}

void CLinkDataWriter::Clear(uint32_t dwId) {
  Slot(dwId) = S_SLOT{};
}

S_LINKDATA_ARCHIVE_IMAGE CLinkDataWriter::Build() const {
  uint64_t qwDataSize = 0;
  uint64_t qwTailSize = 0;
  // Sizes both images first, in 64-bit sums so the limit checks below see the true totals. The
  // rounding must stay the same as in the layout loop, or the copies there would miss their
  // places.
  for (const S_SLOT& slot : m_aSlots) {
    qwDataSize += RoundUpLinkDataSize(slot.m_dwStoredSize != 0 ? slot.m_dwStoredSize : slot.m_dwSize);
    qwTailSize += uint64_t(slot.m_adwTailWords.size()) * 4;
  }
  if (qwDataSize > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("archive data of 4 GiB or more");
  }
  if (qwTailSize > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("index tail past 32-bit offsets");
  }

  S_LINKDATA_ARCHIVE_IMAGE image;
  image.m_abyIndex.assign(kLinkDataIndexTableSize + qwTailSize, 0);
  image.m_abyData.assign(qwDataSize, 0);
  ByteWriter index(&image.m_abyIndex);
  size_t nDataAt = 0;
  size_t nTailAt = 0;
  for (uint32_t i = 0; i < kLinkDataFileCount; ++i) {
    const S_SLOT& slot = m_aSlots[i];
    S_LINKDATA_INDEX_RECORD record{slot.m_dwSize, slot.m_dwStoredSize, 0};
    // A plain entry without tail words keeps offset 0. SetRaw can give a plain entry words, and it
    // then gets an offset too.
    if (slot.m_dwStoredSize != 0 || !slot.m_adwTailWords.empty()) {
      // Counted from the start of the tail, not of the index file: after a first list of 500, 300,
      // 0 the next one is at 12.
      record.m_dwBlockListOffset = uint32_t(nTailAt);
    }
    SetLinkDataIndexRecord(image, i, record);
    for (uint32_t dwWord : slot.m_adwTailWords) {
      index.PutU32At(kLinkDataIndexTableSize + nTailAt, dwWord);
      nTailAt += 4;
    }
    std::copy(slot.m_abyBytes.begin(), slot.m_abyBytes.end(), image.m_abyData.begin() + nDataAt);
    // Steps over the rounded extent; bytes the copy did not reach stay 0 from the assign above.
    nDataAt += RoundUpLinkDataSize(slot.m_dwStoredSize != 0 ? slot.m_dwStoredSize : slot.m_dwSize);
  }
  return image;
}

void CLinkDataWriter::Write(const std::filesystem::path& dirFolder) const {
  WriteLinkDataArchive(dirFolder, Build());
}
