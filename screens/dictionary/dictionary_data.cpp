/*
 * Holds the dictionary file as one block of bytes and reads records, texts, links and maps out of
 * it on demand. Create makes the holder, then Load or LoadImage puts the bytes in place and
 * Prepare checks the section bounds before deriving the chapter, tab, faction and name-order
 * tables. A getter usually goes from a record number through Record and EntryField to a
 * section-relative offset, which Text or Detail checks against the section's end. Returned texts
 * point into the image itself, so they last only until the next load or Destroy.
 */
#include "screens/dictionary/dictionary_data.h"

#include <cstring>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"

namespace {

CDictionaryData* g_pDictionaryData = nullptr;

// Tab t covers first bytes bound t <= c < bound t+1.
constexpr uint16_t kTabBounds[kDicTabCount + 1] = {0xC0, 0xC4, 0xCB, 0xCC, 0xD1, 0xD2, 0xD5, 0xD6, 0xD7, 0xD8, 0x100};

// Both tables are indexed by ESection from kPages to kSets. kMaps has no row here, so a section
// number must be checked before it is used as an index.
constexpr uint32_t kRecordCount[5] = {kDicPageCount, kDicPersonCount, kDicPictureCount, kDicTermCount, kDicSetCount};
constexpr uint32_t kRecordSize[5] = {sizeof(S_DIC_PAGE), sizeof(S_DIC_ENTRY), sizeof(S_DIC_ENTRY),
                                     sizeof(S_DIC_ENTRY), sizeof(S_DIC_SET)};

// Emptiness is a marker kind of its own, not zero, so clearing a block with memset is not enough
// to make its links read as empty.
void EmptyLinks(S_DIC_LINK* pLinks, uint32_t dwCount) {
  for (uint32_t k = 0; k < dwCount; ++k) pLinks[k] = {kDicLinkEmpty, 0};
}

// Map 0 counts as no map, so a zeroed detail block yields kDicMapNone without a separate check.
uint32_t MapOrNone(uint8_t byMap) { return byMap != 0 && byMap < kDicMapCount ? byMap : kDicMapNone; }

}  // namespace

CDictionaryData* GetDictionaryData() { return g_pDictionaryData; }

// Bytes below 0xC0, including the terminator of an empty name, are raised to 0xC0 and land in tab
// 0. For example, 0xCB lies between bounds 0xCB and 0xCC and gives tab 2. The last bound, 0x100,
// does not fit a byte, which is why the bounds are 16-bit.
uint32_t DictionaryTabOfLetter(uint8_t byFirst) {
  const uint32_t c = byFirst < 0xC0 ? 0 : byFirst;
  for (uint32_t t = 0; t < kDicTabCount; ++t) {
    if (kTabBounds[t] <= c && c < kTabBounds[t + 1]) return t;
  }
  return 0;
}

// A name that is a prefix of another compares as before in neither direction, and so do names
// equal over the compared bytes. Such ties are not transitive: "A" ties with both "AB" and "AC",
// yet "AB" precedes "AC". The function is therefore not a valid ordering for std::sort.
bool IsDictionaryNameBefore(const char* pszA, const char* pszB) {
  for (uint32_t k = 0; k < kDicNameCompareBytes; ++k) {
    const auto a = static_cast<uint8_t>(pszA[k]);
    const auto b = static_cast<uint8_t>(pszB[k]);
    if (a == 0 || b == 0) return false;
    if (a != b) return a < b;
  }
  return false;
}

CDictionaryData* CDictionaryData::Create() {
  if (g_pDictionaryData != nullptr) return g_pDictionaryData;
  if (GetGameHeap().GetFreeBytes() < sizeof(CDictionaryData) ||
      (g_pDictionaryData = MakeInHeap<CDictionaryData>()) == nullptr) {
    zeb2::DebugPrintf("dictionary data: no room in the game heap for the holder\n");
    return nullptr;
  }
  return g_pDictionaryData;
}

void CDictionaryData::Destroy() {
  if (g_pDictionaryData == nullptr) return;
  g_pDictionaryData->Clear();
  DestroyInHeap(&g_pDictionaryData);
}

// The block is returned to the game heap, so whatever fills m_pbyImage must have allocated it
// there.
void CDictionaryData::Clear() {
  GetGameHeap().Free(m_pbyImage);
  m_pbyImage = nullptr;
  m_dwSize = 0;
}

// The old image is released before the new one is requested, so a failed load leaves no image
// rather than the previous one.
bool CDictionaryData::Load() {
  Clear();
  CLinkDataArchive* pArchive = GetLinkDataArchive();
  const uint32_t dwSize = pArchive->GetFileSize(kDictionaryFileId);
  uint8_t* pbyImage = dwSize != 0 ? pArchive->Load(kDictionaryFileId, nullptr, 0, 0) : nullptr;
  if (pbyImage == nullptr) {
    zeb2::DebugPrintf("dictionary data: file %u did not load\n", kDictionaryFileId);
    return false;
  }
  m_pbyImage = pbyImage;
  m_dwSize = dwSize;
  if (!Prepare()) {
    Clear();
    return false;
  }
  return true;
}

// pbyFile must not point into the current image, because Clear frees that before the copy is made.
// The caller keeps ownership of its own bytes.
bool CDictionaryData::LoadImage(const uint8_t* pbyFile, uint32_t dwSize) {
  Clear();
  if (dwSize == 0) {
    zeb2::DebugPrintf("dictionary data: the file is empty\n");
    return false;
  }
  m_pbyImage = static_cast<uint8_t*>(GameHeapAlloc(16, dwSize));
  if (m_pbyImage == nullptr) {
    zeb2::DebugPrintf("dictionary data: no room in the game heap for %u bytes\n", dwSize);
    return false;
  }
  std::memcpy(m_pbyImage, pbyFile, dwSize);
  m_dwSize = dwSize;
  if (!Prepare()) {
    Clear();
    return false;
  }
  return true;
}

uint32_t CDictionaryData::ReadU32(uint32_t dwAt) const {
  uint32_t dw = 0;
  // Testing dwAt against the size first keeps the subtraction from wrapping. With 100 bytes, a
  // read at 98 finds only 2 left and yields 0. The memcpy allows offsets that are not 4-byte
  // aligned.
  if (m_pbyImage != nullptr && dwAt <= m_dwSize && m_dwSize - dwAt >= 4) std::memcpy(&dw, m_pbyImage + dwAt, 4);
  return dw;
}

bool CDictionaryData::Prepare() {
  if (m_dwSize < kDicSectionCount * 4) {
    zeb2::DebugPrintf("dictionary data: %u bytes cannot hold the six section offsets\n", m_dwSize);
    return false;
  }
  // All the offsets must be read before the next loop, which compares each section with the others
  // to find its end.
  for (uint32_t s = 0; s < kDicSectionCount; ++s) m_adwSection[s] = ReadU32(4 * s);
  for (uint32_t s = 0; s < kDicSectionCount; ++s) {
    uint32_t dwEnd = m_dwSize;
    for (uint32_t t = 0; t < kDicSectionCount; ++t) {
      // The end is the nearest larger offset, so sections may lie in the file in another order
      // than their numbers. With offsets 24, 500 and 300, the first ends at 300 and the third at
      // 500.
      if (m_adwSection[t] > m_adwSection[s] && m_adwSection[t] < dwEnd) dwEnd = m_adwSection[t];
    }
    m_adwSectionEnd[s] = dwEnd;
    // The map section has no fixed records to count; its 8 bytes are the two offsets that GetMap
    // and GetMapCaption read at its start. The 64-bit sum cannot wrap.
    const uint64_t qwNeed = s < kMaps ? uint64_t{kDicSectionHeaderSize} + uint64_t{kRecordCount[s]} * kRecordSize[s] : 8;
    // The first test has to come first: a section starting beyond the file would make the
    // subtraction wrap to a huge length and pass.
    if (m_adwSection[s] > m_dwSize || dwEnd - m_adwSection[s] < qwNeed) {
      zeb2::DebugPrintf("dictionary data: section %u at %u does not hold its %llu bytes (the file has %u)\n", s + 1,
                        m_adwSection[s], static_cast<unsigned long long>(qwNeed), m_dwSize);
      return false;
    }
  }

  // Pages: chapter page counts as run lengths; past the last chapter every page counts
  // to it.
  std::memset(m_adwChapterPages, 0, sizeof(m_adwChapterPages));
  // c is the chapter being counted and n its pages so far. A page with a different chapter number
  // closes the run and moves c on by one, whatever the number is, so pages must be stored in
  // chapter order. Chapters 0, 0, 0, 1, 1 give counts 3 and 2.
  uint32_t c = 0, n = 0;
  for (uint32_t p = 0; p < kDicPageCount; ++p) {
    if (GetPageInfo(p).dwChapter == c || c == kDicChapterCount - 1) {
      ++n;
    } else {
      m_adwChapterPages[c++] = n;
      n = 1;
    }
  }
  // The loop stores a count only when a run ends, so the final run is stored here.
  m_adwChapterPages[c] = n;

  // Persons: tab and faction of each, the name order, the counts.
  std::memset(m_adwPersonCount, 0, sizeof(m_adwPersonCount));
  // These pointers refer to the image and save looking up both names again at each comparison of
  // the sort.
  const char* apszName[kDicPersonCount];
  for (uint32_t p = 0; p < kDicPersonCount; ++p) {
    apszName[p] = GetEntryName(kPersons, p);
    m_abyTab[p] = static_cast<uint8_t>(DictionaryTabOfLetter(static_cast<uint8_t>(apszName[p][0])));
    S_DIC_PERSON_DETAIL detail;
    Detail(kPersons, EntryField(kPersons, p, 0), &detail, kDicPersonDetailSize);
    // The clamp keeps the value usable as a row index of m_adwPersonCount below.
    m_abyFaction[p] = detail.byFaction < kDicFactionCount ? detail.byFaction : kDicFactionCount - 1;
    m_awNameOrder[p] = static_cast<uint16_t>(p);
  }
  // An exchange sort over person numbers; the records stay where they are. Ties may change places:
  // if persons 0 and 1 share a name and person 2 precedes them, the swap of 0 and 2 leaves 2, 1,
  // 0. Another algorithm could order ties differently and so change what NthPerson returns.
  for (uint32_t k = 0; k + 1 < kDicPersonCount; ++k) {
    for (uint32_t m = k + 1; m < kDicPersonCount; ++m) {
      if (IsDictionaryNameBefore(apszName[m_awNameOrder[m]], apszName[m_awNameOrder[k]])) {
        const uint16_t w = m_awNameOrder[k];
        m_awNameOrder[k] = m_awNameOrder[m];
        m_awNameOrder[m] = w;
      }
    }
  }
  for (uint32_t p = 0; p < kDicPersonCount; ++p) ++m_adwPersonCount[m_abyFaction[p]][m_abyTab[p]];
  return true;
}

// dwRecordSize is the stride, so it must be the section's own record size for the result to fall
// on a record.
const uint8_t* CDictionaryData::Record(ESection eSection, uint32_t dwRecord, uint32_t dwRecordSize) const {
  if (m_pbyImage == nullptr || eSection >= kMaps || dwRecord >= kRecordCount[eSection]) return nullptr;
  // Load checked that every record lies inside its section.
  return m_pbyImage + m_adwSection[eSection] + kDicSectionHeaderSize + size_t{dwRecord} * dwRecordSize;
}

// Fields are 32-bit words counted from the record's start. A missing record or field gives 0,
// which is also a possible offset, so callers that must tell them apart test Record first.
uint32_t CDictionaryData::EntryField(ESection eSection, uint32_t dwRecord, uint32_t dwField) const {
  const uint32_t dwRecordSize = eSection < kMaps ? kRecordSize[eSection] : 0;
  const uint8_t* pby = Record(eSection, dwRecord, dwRecordSize);
  uint32_t dw = 0;
  if (pby != nullptr && 4 * dwField + 4 <= dwRecordSize) std::memcpy(&dw, pby + 4 * dwField, 4);
  return dw;
}

// Offsets count from the section's start, header included. The terminator is searched for within
// the section, so a caller can read the result as an ordinary string without leaving it.
const char* CDictionaryData::Text(ESection eSection, uint32_t dwOffset) const {
  if (m_pbyImage == nullptr) return "";
  const uint32_t dwBegin = m_adwSection[eSection];
  const uint32_t dwEnd = m_adwSectionEnd[eSection];
  if (dwOffset >= dwEnd - dwBegin) return "";
  const char* psz = reinterpret_cast<const char*>(m_pbyImage + dwBegin + dwOffset);
  if (std::memchr(psz, 0, dwEnd - dwBegin - dwOffset) == nullptr) return "";
  return psz;
}

// The output is filled with its defaults first, so it is defined even when false is returned. pOut
// must have room for dwSize bytes and for the section's full number of links.
bool CDictionaryData::Detail(ESection eSection, uint32_t dwOffset, void* pOut, uint32_t dwSize) const {
  std::memset(pOut, 0, dwSize);
  EmptyLinks(static_cast<S_DIC_LINK*>(pOut), eSection == kSets ? kDicSetLinks : kDicDetailLinks);
  if (m_pbyImage == nullptr) return false;
  const uint32_t dwBegin = m_adwSection[eSection];
  const uint32_t dwReach = m_adwSectionEnd[eSection] - dwBegin;
  if (dwOffset > dwReach || dwReach - dwOffset < dwSize) return false;
  std::memcpy(pOut, m_pbyImage + dwBegin + dwOffset, dwSize);
  return true;
}

// Adds up the chapters before this one: counts 3 and 2 put chapter 2 at page 5. A chapter number
// past the end gives the total page count.
uint32_t CDictionaryData::FirstPageOfChapter(uint32_t dwChapter) const {
  uint32_t dwSum = 0;
  for (uint32_t c = 0; c < dwChapter && c < kDicChapterCount; ++c) dwSum += m_adwChapterPages[c];
  return dwSum;
}

// The inverse of FirstPageOfChapter. With counts 3 and 2, page 3 is not below 3 but is below 5, so
// it belongs to chapter 1. Chapters without pages are passed over, and a page past the end falls
// to the last chapter.
uint32_t CDictionaryData::ChapterOfPage(uint32_t dwPage) const {
  uint32_t dwSum = 0;
  for (uint32_t s = 1; s < kDicChapterCount; ++s) {
    dwSum += m_adwChapterPages[s - 1];
    if (dwPage < dwSum) return s - 1;
  }
  return kDicChapterCount - 1;
}

// The fallback 0 is also a real person number, so n should be kept below GetPersonCount for the
// same faction and tab.
uint32_t CDictionaryData::NthPerson(uint32_t dwFaction, uint32_t dwTab, uint32_t n) const {
  uint32_t dwMatch = 0;
  for (uint16_t wPerson : m_awNameOrder) {
    if (m_abyTab[wPerson] != dwTab) continue;
    if (dwFaction != kDicFactionAll && m_abyFaction[wPerson] != dwFaction) continue;
    if (dwMatch++ == n) return wPerson;
  }
  return 0;
}

uint32_t CDictionaryData::GetChapterPageCount(uint32_t dwChapter) const {
  return dwChapter < kDicChapterCount ? m_adwChapterPages[dwChapter] : 0;
}

uint32_t CDictionaryData::GetPersonCount(uint32_t dwFaction, uint32_t dwTab) const {
  if (dwTab >= kDicTabCount) return 0;
  if (dwFaction < kDicFactionCount) return m_adwPersonCount[dwFaction][dwTab];
  // The all-factions value has no row in the table, so its count is summed from the rows below;
  // other out-of-range values count nobody.
  if (dwFaction != kDicFactionAll) return 0;
  uint32_t dwSum = 0;
  for (uint32_t f = 0; f < kDicFactionCount; ++f) dwSum += m_adwPersonCount[f][dwTab];
  return dwSum;
}

uint32_t CDictionaryData::GetPersonInNameOrder(uint32_t k) const {
  return k < kDicPersonCount ? m_awNameOrder[k] : 0;
}

const char* CDictionaryData::GetPageTitle(uint32_t dwPage) const {
  return Record(kPages, dwPage, sizeof(S_DIC_PAGE)) != nullptr ? Text(kPages, EntryField(kPages, dwPage, 1)) : "";
}

const char* CDictionaryData::GetPageText(uint32_t dwPage) const {
  return Record(kPages, dwPage, sizeof(S_DIC_PAGE)) != nullptr ? Text(kPages, EntryField(kPages, dwPage, 2)) : "";
}

const char* CDictionaryData::GetEntryName(ESection eSection, uint32_t dwRecord) const {
  // Persons, pictures and terms share the S_DIC_ENTRY layout; pages and sets do not, so they are
  // turned away. Without the Record test a missing entry would read offset 0 and return the
  // section's first bytes as text.
  if (eSection < kPersons || eSection > kTerms || Record(eSection, dwRecord, sizeof(S_DIC_ENTRY)) == nullptr) return "";
  return Text(eSection, EntryField(eSection, dwRecord, 1));
}

const char* CDictionaryData::GetEntrySecondText(ESection eSection, uint32_t dwRecord) const {
  if (eSection < kPersons || eSection > kTerms || Record(eSection, dwRecord, sizeof(S_DIC_ENTRY)) == nullptr) return "";
  return Text(eSection, EntryField(eSection, dwRecord, 2));
}

const char* CDictionaryData::GetEntryText(ESection eSection, uint32_t dwRecord) const {
  if (eSection < kPersons || eSection > kTerms || Record(eSection, dwRecord, sizeof(S_DIC_ENTRY)) == nullptr) return "";
  return Text(eSection, EntryField(eSection, dwRecord, 3));
}

const char* CDictionaryData::GetSetText(uint32_t dwEntry) const {
  if (dwEntry >= kDicSetCount * kDicSetEntries) return "";
  // Each sub-entry takes three words of its set record: the first locates its links, the second
  // its text. Entry 7 is sub-entry 2 of record 1, so its text offset is field 7 and its links
  // offset field 6.
  return Text(kSets, EntryField(kSets, dwEntry / kDicSetEntries, dwEntry % kDicSetEntries * 3 + 1));
}

void CDictionaryData::GetLinks(ESection eSection, uint32_t dwRecord, S_DIC_LINK* pLinks20) const {
  EmptyLinks(pLinks20, kDicDetailLinks);
  if (eSection > kTerms || Record(eSection, dwRecord, kRecordSize[eSection]) == nullptr) return;
  S_DIC_LINK aLink[kDicDetailLinks];
  // The links lie at the start of the detail block, so reading just their size serves all four
  // sections despite their different block types.
  if (Detail(eSection, EntryField(eSection, dwRecord, 0), aLink, sizeof(aLink))) {
    std::memcpy(pLinks20, aLink, sizeof(aLink));
  }
}

bool CDictionaryData::GetSetLinks(uint32_t dwEntry, S_DIC_SET_LINKS* pBlock) const {
  if (dwEntry >= kDicSetCount * kDicSetEntries) {
    std::memset(pBlock, 0, sizeof(*pBlock));
    EmptyLinks(pBlock->aLink, kDicSetLinks);
    return false;
  }
  const uint32_t dwOffset = EntryField(kSets, dwEntry / kDicSetEntries, dwEntry % kDicSetEntries * 3);
  if (Detail(kSets, dwOffset, pBlock, sizeof(*pBlock))) return true;
  EmptyLinks(pBlock->aLink, kDicSetLinks);
  return false;
}

S_DIC_PAGE_INFO CDictionaryData::GetPageInfo(uint32_t dwPage) const {
  S_DIC_PAGE_DETAIL detail;
  // The offset ~0u cannot fit in a section, so a missing page takes Detail's failure path and gets
  // the defaults instead of the block at offset 0.
  Detail(kPages, Record(kPages, dwPage, sizeof(S_DIC_PAGE)) != nullptr ? EntryField(kPages, dwPage, 0) : ~0u, &detail,
         kDicPageDetailSize);
  S_DIC_PAGE_INFO info;
  info.dwChapter = detail.byChapter < kDicChapterCount ? detail.byChapter : kDicChapterCount - 1;
  info.dwPortrait = detail.byPortrait < kDicOfficerNone ? detail.byPortrait : kDicOfficerNone;
  info.dwBanner = detail.byBanner < kDicBannerNone ? detail.byBanner : kDicBannerNone;
  info.dwMap = MapOrNone(detail.byMap);
  return info;
}

S_DIC_PERSON_INFO CDictionaryData::GetPersonInfo(uint32_t dwPerson) const {
  S_DIC_PERSON_DETAIL detail;
  const bool bRecord = Record(kPersons, dwPerson, sizeof(S_DIC_ENTRY)) != nullptr;
  Detail(kPersons, bRecord ? EntryField(kPersons, dwPerson, 0) : ~0u, &detail, kDicPersonDetailSize);
  S_DIC_PERSON_INFO info;
  info.nBirth = detail.nBirth;
  info.nDeath = detail.nDeath;
  info.dwOfficer = detail.byOfficer < kDicOfficerNone ? detail.byOfficer : kDicOfficerNone;
  // m_abyTab is indexed by person number, so it may be read only once the record is known to
  // exist.
  info.dwTab = bRecord ? m_abyTab[dwPerson] : 0;
  info.dwFaction = detail.byFaction < kDicFactionCount ? detail.byFaction : kDicFactionCount - 1;
  info.dwMap = MapOrNone(detail.byMap);
  return info;
}

S_DIC_PICTURE_INFO CDictionaryData::GetPictureInfo(uint32_t dwRecord) const {
  S_DIC_PICTURE_DETAIL detail;
  const bool bRecord = Record(kPictures, dwRecord, sizeof(S_DIC_ENTRY)) != nullptr;
  Detail(kPictures, bRecord ? EntryField(kPictures, dwRecord, 0) : ~0u, &detail, kDicPictureDetailSize);
  S_DIC_PICTURE_INFO info;
  // Picture 0 is a real picture, so the zeroed detail of a missing record must be turned into none
  // explicitly.
  info.dwPicture = bRecord && detail.byPicture < kDicPictureNone ? detail.byPicture : kDicPictureNone;
  info.dwMap = MapOrNone(detail.byMap);
  return info;
}

bool CDictionaryData::GetMap(uint32_t dwMap, S_DIC_MAP* pMap) const {
  std::memset(pMap, 0, sizeof(*pMap));
  if (m_pbyImage == nullptr || dwMap == 0 || dwMap >= kDicMapCount) return false;
  const uint32_t dwBegin = m_adwSection[kMaps];
  // The section's first word locates the map records, which are 29 bytes apart: map 3 starts 87
  // bytes after that point. The 64-bit sum keeps a large offset from wrapping past the bounds
  // test.
  const uint64_t qwAt = uint64_t{ReadU32(dwBegin)} + uint64_t{29} * dwMap;
  if (qwAt + sizeof(S_DIC_MAP) > m_adwSectionEnd[kMaps] - dwBegin) return false;
  std::memcpy(pMap, m_pbyImage + dwBegin + qwAt, sizeof(*pMap));
  return true;
}

const char* CDictionaryData::GetMapCaption(uint32_t dwMap) const {
  if (m_pbyImage == nullptr || dwMap == 0 || dwMap >= kDicMapCount) return "";
  const uint32_t dwBegin = m_adwSection[kMaps];
  const uint64_t qwTable = ReadU32(dwBegin + 4);
  // The section's second word locates the caption table, whose slots start 4 bytes in and hold
  // offsets relative to the table. With the table at 1000, map 2 has its slot at 1012, and a slot
  // value of 700 puts the caption at 1700.
  const uint64_t qwSlot = qwTable + 4 + uint64_t{4} * dwMap;
  if (qwSlot + 4 > m_adwSectionEnd[kMaps] - dwBegin) return "";
  const uint64_t qwText = qwTable + ReadU32(static_cast<uint32_t>(dwBegin + qwSlot));
  // This must precede the narrowing to 32 bits, which could otherwise turn an oversized sum into
  // an offset inside the section.
  if (qwText >= m_adwSectionEnd[kMaps] - dwBegin) return "";
  return Text(kMaps, static_cast<uint32_t>(qwText));
}
