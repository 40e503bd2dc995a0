// Writer of "ui/dictionary_r.bin" (archive file 38). Tests fill the records they need
// (texts as CP1251 bytes); every other record is written with empty texts, no links and
// zero bytes. Build lays the file out section by section: the six offsets, then each
// section's 16-byte header, its records, its detail blocks and its texts; section 6 is
// its two table offsets, the 170 map records and the caption table with its texts.
// Damaged files are made from the built bytes: FieldAt names where a record's field
// lies, so a test can point it elsewhere, and the bytes can be cut at any length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/resources/dictionary_format.h"

namespace tools {

struct S_DIC_WRITER_PAGE {
  std::string sTitle, sText;
  std::vector<S_DIC_LINK> aLinks;  // at most 20
  uint8_t byChapter = 0;
  uint8_t byPortrait = kDicOfficerNone;
  uint8_t byBanner = kDicBannerNone;
  uint8_t byMap = 0;
};

// A person, a picture entry or a term; the fields a section does not have are unused.
struct S_DIC_WRITER_ENTRY {
  std::string sName, sSecond, sText;
  std::vector<S_DIC_LINK> aLinks;  // at most 20
  int16_t nBirth = 0, nDeath = 0;
  uint8_t byOfficer = kDicOfficerNone;
  uint8_t byFaction = 0;
  uint8_t byPicture = 0;
  uint8_t byMap = 0;
};

struct S_DIC_WRITER_SET_ENTRY {
  std::string sText;
  std::vector<S_DIC_LINK> aLinks;  // at most 10
  uint16_t wFilter = 0;
  uint16_t wEntry = 0;
};

struct S_DIC_WRITER_MAP {
  S_DIC_MAP map{};  // region codes 7 (left out) unless set
  std::string sCaption;
};

class CDictionaryWriter {
 public:
  CDictionaryWriter();

  std::vector<S_DIC_WRITER_PAGE> m_aPage;        // 145
  std::vector<S_DIC_WRITER_ENTRY> m_aPerson;     // 325
  std::vector<S_DIC_WRITER_ENTRY> m_aPicture;    // 19
  std::vector<S_DIC_WRITER_ENTRY> m_aTerm;       // 55
  std::vector<S_DIC_WRITER_SET_ENTRY> m_aSet;    // 155 (31 records of 5)
  std::vector<S_DIC_WRITER_MAP> m_aMap;          // 170; record 0 is written but never read

  std::vector<uint8_t> Build() const;

  // Byte offset in a built file of field k (a u32 of the record) of record n of section
  // s (0 pages .. 4 sets), and of section s's entry in the offset table.
  static uint32_t FieldAt(const std::vector<uint8_t>& abyFile, uint32_t dwSection, uint32_t dwRecord,
                          uint32_t dwField);
  static uint32_t SectionOffsetAt(uint32_t dwSection) { return 4 * dwSection; }
  static uint32_t ReadU32(const std::vector<uint8_t>& abyFile, uint32_t dwAt);
  static void PutU32(std::vector<uint8_t>* pFile, uint32_t dwAt, uint32_t dwValue);
};

}  // namespace tools
