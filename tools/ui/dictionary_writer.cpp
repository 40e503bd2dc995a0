/*
 * Serialises the dictionary's records into one file of offset-linked sections, and finds and
 * patches fields in the result. Each of the first five sections reserves its header and records as
 * zeros, appends detail blocks and texts behind them, and writes their offsets back into the
 * records. These offsets count from the section's start, so a section can be built alone and
 * placed later. The map section is assembled by hand, and the file's offset table is filled as the
 * sections are joined.
 */
#include "tools/ui/dictionary_writer.h"

#include <cstring>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace tools {

namespace {

constexpr uint32_t kRecordSize[5] = {sizeof(S_DIC_PAGE), sizeof(S_DIC_ENTRY), sizeof(S_DIC_ENTRY),
                                     sizeof(S_DIC_ENTRY), sizeof(S_DIC_SET)};

// One section being written: its bytes, offsets relative to its start.
class CSection {
 public:
  // m_aby must stay declared before m_w: members are built in that order, and this body already
  // writes through m_w.
  explicit CSection(uint32_t dwFixed) : m_w(&m_aby) { m_w.WriteZeros(dwFixed); }
  uint32_t Text(const std::string& s) {
    const uint32_t dwAt = Size();
    m_w.WriteBytes(s.data(), s.size());
    m_w.WriteU8(0);
    return dwAt;
  }
  // Writes every slot, filling the spare ones with empty links, so that the fields behind the
  // links lie at a fixed distance. With 20 slots of 4 bytes they start 80 bytes into the detail
  // block, however many links were given.
  uint32_t Links(const std::vector<S_DIC_LINK>& aLinks, uint32_t dwSlots) {
    if (aLinks.size() > dwSlots) throw std::invalid_argument("too many links for a detail block");
    const uint32_t dwAt = Size();
    for (uint32_t k = 0; k < dwSlots; ++k) {
      const S_DIC_LINK link = k < aLinks.size() ? aLinks[k] : S_DIC_LINK{kDicLinkEmpty, 0};
      m_w.WriteU16(link.wKind);
      m_w.WriteU16(link.wIndex);
    }
    return dwAt;
  }
  void Put(uint32_t dwAt, uint32_t dwValue) { m_w.PutU32At(dwAt, dwValue); }
  uint32_t Size() const { return static_cast<uint32_t>(m_aby.size()); }
  ByteWriter& W() { return m_w; }
  const std::vector<uint8_t>& Bytes() const { return m_aby; }

 private:
  std::vector<uint8_t> m_aby;
  ByteWriter m_w;
};

uint32_t RecordAt(uint32_t dwSection, uint32_t dwRecord) {
  return kDicSectionHeaderSize + dwRecord * kRecordSize[dwSection];
}

// Shared by persons (1), pictures (2) and terms (3). They differ in the bytes after the links, and
// terms have none. Those bytes must be written before the first Text call, because everything is
// appended and they belong to the detail block.
CSection WriteEntries(const std::vector<S_DIC_WRITER_ENTRY>& aEntry, uint32_t dwSection) {
  CSection sec(RecordAt(dwSection, static_cast<uint32_t>(aEntry.size())));
  for (uint32_t n = 0; n < aEntry.size(); ++n) {
    const S_DIC_WRITER_ENTRY& e = aEntry[n];
    const uint32_t dwDetail = sec.Links(e.aLinks, kDicDetailLinks);
    if (dwSection == 1) {
      sec.W().WriteI16(e.nBirth);
      sec.W().WriteI16(e.nDeath);
      sec.W().WriteU8(e.byOfficer);
      sec.W().WriteU8(0);
      sec.W().WriteU8(e.byFaction);
      sec.W().WriteU8(e.byMap);
    } else if (dwSection == 2) {
      sec.W().WriteU8(e.byPicture);
      sec.W().WriteU8(e.byMap);
    }
    const uint32_t dwRecord = RecordAt(dwSection, n);
    sec.Put(dwRecord + 0, dwDetail);
    sec.Put(dwRecord + 4, sec.Text(e.sName));
    sec.Put(dwRecord + 8, sec.Text(e.sSecond));
    sec.Put(dwRecord + 12, sec.Text(e.sText));
  }
  return sec;
}

}  // namespace

CDictionaryWriter::CDictionaryWriter()
    : m_aPage(kDicPageCount),
      m_aPerson(kDicPersonCount),
      m_aPicture(kDicPictureCount),
      m_aTerm(kDicTermCount),
      m_aSet(kDicSetCount * kDicSetEntries),
      m_aMap(kDicMapCount) {
  for (S_DIC_WRITER_MAP& map : m_aMap) std::memset(map.map.abyRegion, 7, sizeof(map.map.abyRegion));
}

std::vector<uint8_t> CDictionaryWriter::Build() const {
  // The vectors are public and can be resized by a caller, while the loops below index them by the
  // fixed counts.
  if (m_aPage.size() != kDicPageCount || m_aPerson.size() != kDicPersonCount ||
      m_aPicture.size() != kDicPictureCount || m_aTerm.size() != kDicTermCount ||
      m_aSet.size() != kDicSetCount * kDicSetEntries || m_aMap.size() != kDicMapCount) {
    throw std::invalid_argument("the dictionary's record counts are fixed");
  }
  std::vector<CSection> aSection;

  CSection pages(RecordAt(0, kDicPageCount));
  for (uint32_t n = 0; n < kDicPageCount; ++n) {
    const S_DIC_WRITER_PAGE& p = m_aPage[n];
    const uint32_t dwDetail = pages.Links(p.aLinks, kDicDetailLinks);
    pages.W().WriteU8(p.byChapter);
    pages.W().WriteU8(0);
    pages.W().WriteU8(p.byPortrait);
    pages.W().WriteU8(p.byBanner);
    pages.W().WriteU8(p.byMap);
    const uint32_t dwRecord = RecordAt(0, n);
    pages.Put(dwRecord + 0, dwDetail);
    pages.Put(dwRecord + 4, pages.Text(p.sTitle));
    pages.Put(dwRecord + 8, pages.Text(p.sText));
  }
  // The section's writer was given the address of this object's own byte vector, so all writing is
  // finished before the move; afterwards only Bytes() is used.
  aSection.push_back(std::move(pages));
  aSection.push_back(WriteEntries(m_aPerson, 1));
  aSection.push_back(WriteEntries(m_aPicture, 2));
  aSection.push_back(WriteEntries(m_aTerm, 3));

  CSection sets(RecordAt(4, kDicSetCount));
  for (uint32_t e = 0; e < m_aSet.size(); ++e) {
    const S_DIC_WRITER_SET_ENTRY& entry = m_aSet[e];
    const uint32_t dwLinks = sets.Links(entry.aLinks, kDicSetLinks);
    sets.W().WriteU16(entry.wFilter);
    sets.W().WriteU16(entry.wEntry);
    // Five set entries share a record, 12 bytes each: entry 7 goes to record 1, slot 2, which is
    // 24 bytes into that record.
    const uint32_t dwRecord = RecordAt(4, e / kDicSetEntries) + e % kDicSetEntries * 12;
    sets.Put(dwRecord + 0, dwLinks);
    sets.Put(dwRecord + 4, sets.Text(entry.sText));
  }
  aSection.push_back(std::move(sets));

  constexpr uint32_t kRecordTable = 8;
  constexpr uint32_t kCaptionTable = kRecordTable + kDicMapCount * sizeof(S_DIC_MAP);
  std::vector<uint8_t> abyMaps(kCaptionTable + 4 + 4 * kDicMapCount);
  ByteWriter(&abyMaps).PutU32At(0, kRecordTable);
  ByteWriter(&abyMaps).PutU32At(4, kCaptionTable);
  for (uint32_t n = 0; n < kDicMapCount; ++n) {
    std::memcpy(abyMaps.data() + kRecordTable + n * sizeof(S_DIC_MAP), &m_aMap[n].map, sizeof(S_DIC_MAP));
  }
  for (uint32_t n = 0; n < kDicMapCount; ++n) {
    // Caption offsets count from the caption table, not from the section. With 170 maps the first
    // is 4 + 4 * 170 = 684, just past the offsets; the table's leading word stays zero.
    const uint32_t dwText = static_cast<uint32_t>(abyMaps.size()) - kCaptionTable;
    ByteWriter w(&abyMaps);
    w.PutU32At(kCaptionTable + 4 + 4 * n, dwText);
    w.WriteBytes(m_aMap[n].sCaption.data(), m_aMap[n].sCaption.size());
    w.WriteU8(0);
  }

  std::vector<uint8_t> abyFile;
  ByteWriter file(&abyFile);
  file.WriteZeros(4 * kDicSectionCount);
  for (uint32_t s = 0; s < kDicSectionCount; ++s) {
    // Texts can end a section at any byte, so the padding must come before the offset is recorded.
    file.AlignTo(4);
    file.PutU32At(4 * s, static_cast<uint32_t>(file.GetSize()));
    if (s < 5) {
      file.WriteBytes(aSection[s].Bytes());
    } else {
      file.WriteBytes(abyMaps);
    }
  }
  return abyFile;
}

uint32_t CDictionaryWriter::ReadU32(const std::vector<uint8_t>& abyFile, uint32_t dwAt) {
  // Widened before the addition, so that with a 64-bit size_t an offset near 0xFFFFFFFF cannot
  // wrap past the check.
  if (size_t{dwAt} + 4 > abyFile.size()) throw std::out_of_range("past the dictionary file");
  uint32_t dw;
  std::memcpy(&dw, abyFile.data() + dwAt, 4);
  return dw;
}

void CDictionaryWriter::PutU32(std::vector<uint8_t>* pFile, uint32_t dwAt, uint32_t dwValue) {
  ByteWriter(pFile).PutU32At(dwAt, dwValue);
}

// Reads the section's start from the file itself, so a patched section offset moves the result
// too. Neither dwRecord nor dwField is checked. In a set record each entry takes three fields, so
// the text of slot 2 is field 2 * 3 + 1 = 7.
uint32_t CDictionaryWriter::FieldAt(const std::vector<uint8_t>& abyFile, uint32_t dwSection, uint32_t dwRecord,
                                    uint32_t dwField) {
  if (dwSection >= 5) throw std::out_of_range("sections 1 to 5 have records");
  return ReadU32(abyFile, SectionOffsetAt(dwSection)) + RecordAt(dwSection, dwRecord) + 4 * dwField;
}

}  // namespace tools
