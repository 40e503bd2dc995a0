// The dictionary file ("ui/dictionary_r.bin", archive file 38): six u32 section offsets
// from the start of the file, then the sections. Sections 1 to 5 (pages, persons,
// picture entries, terms, sets) begin with a 16-byte header that nobody reads and hold
// a fixed number of records back to back; every offset inside such a record counts
// from the start of its own section. Section 6 (map plates) begins with two u32
// offsets from its own start: the map record table and the caption table. Texts are
// zero-terminated CP1251. Read by the dictionary data of the screens; written by the
// project's writer in tools/.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kDictionaryFileId = 38;
constexpr uint32_t kDictionaryPackFileId = 39;

constexpr uint32_t kDicSectionCount = 6;
constexpr uint32_t kDicSectionHeaderSize = 16;

// Fixed record counts of sections 1 to 5 (the file does not store them).
constexpr uint32_t kDicPageCount = 145;
constexpr uint32_t kDicPersonCount = 325;
constexpr uint32_t kDicPictureCount = 19;
constexpr uint32_t kDicTermCount = 55;
constexpr uint32_t kDicSetCount = 31;
constexpr uint32_t kDicSetEntries = 5;  // sub-entries of one set record

constexpr uint32_t kDicChapterCount = 14;
constexpr uint32_t kDicFactionCount = 4;
constexpr uint32_t kDicFactionAll = 4;  // NthPerson's "every faction"
constexpr uint32_t kDicTabCount = 10;
constexpr uint32_t kDicMapCount = 170;  // map numbers 1..169; 0 and 170 or more: none
constexpr uint32_t kDicMapNone = 170;
constexpr uint32_t kDicRegionCount = 26;
constexpr uint32_t kDicOfficerNone = 41;  // portrait numbers 0..40
constexpr uint32_t kDicBannerNone = 23;   // banner pictures 0..22
constexpr uint32_t kDicPictureNone = 20;  // picture numbers 0..19
constexpr uint32_t kDicNameCompareBytes = 40;

// Link kinds: the section a link points into; 5 marks an empty slot.
enum EDicLinkKind : uint16_t {
  kDicLinkPage = 0,
  kDicLinkPerson = 1,
  kDicLinkPicture = 2,
  kDicLinkTerm = 3,
  kDicLinkEmpty = 5,
};

struct S_DIC_LINK {
  uint16_t wKind;
  uint16_t wIndex;
};
static_assert(sizeof(S_DIC_LINK) == 4);

constexpr uint32_t kDicDetailLinks = 20;  // links at the head of a detail block
constexpr uint32_t kDicSetLinks = 10;     // links of a set entry's link block

struct S_DIC_PAGE {
  uint32_t dwDetail;  // offsets from the section's start
  uint32_t dwTitle;
  uint32_t dwText;
  uint32_t dwUnused;
};
static_assert(sizeof(S_DIC_PAGE) == 16);

// Persons, picture entries and terms share one record layout.
struct S_DIC_ENTRY {
  uint32_t dwDetail;
  uint32_t dwName;
  uint32_t dwSecond;  // resolved but never shown
  uint32_t dwText;
  uint32_t dwUnused;
};
static_assert(sizeof(S_DIC_ENTRY) == 20);

struct S_DIC_SET_ENTRY {
  uint32_t dwLinks;  // offset of the entry's link block
  uint32_t dwText;
  uint32_t dwUnused;
};
struct S_DIC_SET {
  S_DIC_SET_ENTRY aEntry[kDicSetEntries];
};
static_assert(sizeof(S_DIC_SET) == 60);

// Detail blocks: the 20 links, then the record's own bytes.
struct S_DIC_PAGE_DETAIL {
  S_DIC_LINK aLink[kDicDetailLinks];
  uint8_t byChapter;  // 0..13
  uint8_t byUnused;
  uint8_t byPortrait;  // 0..40; 41 or more none
  uint8_t byBanner;    // 0..22; 23 or more none
  uint8_t byMap;
};
static_assert(offsetof(S_DIC_PAGE_DETAIL, byChapter) == 0x50 && offsetof(S_DIC_PAGE_DETAIL, byMap) == 0x54);
constexpr uint32_t kDicPageDetailSize = 0x55;

struct S_DIC_PERSON_DETAIL {
  S_DIC_LINK aLink[kDicDetailLinks];
  int16_t nBirth;  // 0: not given
  int16_t nDeath;
  uint8_t byOfficer;  // 0..40; 41 or more none
  uint8_t byTab;      // left 0 by the writer; the reader keeps tabs in its holder
  uint8_t byFaction;  // 0..3
  uint8_t byMap;
};
static_assert(offsetof(S_DIC_PERSON_DETAIL, nBirth) == 0x50 && offsetof(S_DIC_PERSON_DETAIL, byOfficer) == 0x54 &&
              offsetof(S_DIC_PERSON_DETAIL, byMap) == 0x57 && sizeof(S_DIC_PERSON_DETAIL) == 0x58);
constexpr uint32_t kDicPersonDetailSize = 0x58;

struct S_DIC_PICTURE_DETAIL {
  S_DIC_LINK aLink[kDicDetailLinks];
  uint8_t byPicture;  // 0..19: atlas rows 139..158
  uint8_t byMap;
};
static_assert(offsetof(S_DIC_PICTURE_DETAIL, byMap) == 0x51);
constexpr uint32_t kDicPictureDetailSize = 0x52;
constexpr uint32_t kDicTermDetailSize = 0x50;

// A set entry's link block: 10 links, the filter word and the entry number.
struct S_DIC_SET_LINKS {
  S_DIC_LINK aLink[kDicSetLinks];
  uint16_t wFilter;  // bits 0..2 categories, bits 3..6 factions
  uint16_t wEntry;
};
static_assert(sizeof(S_DIC_SET_LINKS) == 44);

// A map plate record of section 6.
struct S_DIC_MAP {
  uint8_t byMarker;  // 0: no place marker
  uint8_t byMarkerX;
  uint8_t byMarkerY;
  uint8_t abyRegion[kDicRegionCount];  // colour code 0..6; 7 or more: region left out
};
static_assert(sizeof(S_DIC_MAP) == 29);
