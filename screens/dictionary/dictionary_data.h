// The dictionary's text: archive file 38 kept whole in the game heap while the
// dictionary screen runs, behind one process-wide holder, with what the screen derives
// from it at load (page counts of the chapters, the persons' alphabet tabs, the name
// order and the person counts by faction and tab).
//
// The image is never rewritten: every offset of the file is resolved when it is read
// and bounded by its section (a section runs from its offset to the next section's
// offset, or to the end of the file). A text whose offset or terminator lies outside
// its section reads empty; a detail block that does not fit reads as no links and zero
// bytes; chapter bytes above 13 count as 13 and faction bytes above 3 as 3. Load
// refuses only a file too short for its six offsets or a section too short for its
// fixed records.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/resources/dictionary_format.h"

// What the screens read of a person's detail block.
struct S_DIC_PERSON_INFO {
  int16_t nBirth;      // 0: not given
  int16_t nDeath;      // 0: not given
  uint32_t dwOfficer;  // 0..40; 41 none
  uint32_t dwTab;      // 0..9
  uint32_t dwFaction;  // 0..3
  uint32_t dwMap;      // 1..169; 170 none
};

struct S_DIC_PAGE_INFO {
  uint32_t dwChapter;   // 0..13
  uint32_t dwPortrait;  // 0..40; 41 none
  uint32_t dwBanner;    // 0..22; 23 none
  uint32_t dwMap;       // 1..169; 170 none
};

struct S_DIC_PICTURE_INFO {
  uint32_t dwPicture;  // 0..19; 20 none
  uint32_t dwMap;      // 1..169; 170 none
};

class CDictionaryData {
 public:
  // Sections of the file, in order.
  enum ESection : uint32_t { kPages, kPersons, kPictures, kTerms, kSets, kMaps };

  // Makes the holder in the game heap (16-byte aligned) when the heap has room for it
  // and publishes it; on refusal there is none. An existing holder is returned as is.
  static CDictionaryData* Create();
  // Frees the file image and then the holder, and clears the process-wide pointer.
  static void Destroy();

  // Loads archive file 38 whole into the game heap and prepares it. False, with a
  // diagnostic and no image, when the archive yields nothing or the file cannot hold
  // its fixed records.
  bool Load();
  // The same over bytes already in hand (copied into the game heap).
  bool LoadImage(const uint8_t* pbyFile, uint32_t dwSize);
  bool IsLoaded() const { return m_pbyImage != nullptr; }

  uint32_t FirstPageOfChapter(uint32_t dwChapter) const;
  uint32_t ChapterOfPage(uint32_t dwPage) const;
  // The person number of match n (from 0) among the persons of the tab and faction (4:
  // every faction) in name order; 0 when there are fewer matches.
  uint32_t NthPerson(uint32_t dwFaction, uint32_t dwTab, uint32_t n) const;
  uint32_t GetChapterPageCount(uint32_t dwChapter) const;
  uint32_t GetPersonCount(uint32_t dwFaction, uint32_t dwTab) const;
  // The person at position k of the name order.
  uint32_t GetPersonInNameOrder(uint32_t k) const;

  // Texts; "" for a record beyond its section, an offset outside the section or a text
  // without its terminator inside the section.
  const char* GetPageTitle(uint32_t dwPage) const;
  const char* GetPageText(uint32_t dwPage) const;
  // Name and description of a person (kPersons), picture entry (kPictures) or term
  // (kTerms).
  const char* GetEntryName(ESection eSection, uint32_t dwRecord) const;
  const char* GetEntryText(ESection eSection, uint32_t dwRecord) const;
  const char* GetEntrySecondText(ESection eSection, uint32_t dwRecord) const;
  // Set sub-entry e (0..154): entry e mod 5 of record e / 5.
  const char* GetSetText(uint32_t dwEntry) const;

  // The 20 links of a record's detail block (section kPages..kTerms), every slot empty
  // (kind 5) when the record or its block is out of reach.
  void GetLinks(ESection eSection, uint32_t dwRecord, S_DIC_LINK* pLinks20) const;
  // A set entry's link block; false (10 empty links, words 0) when out of reach.
  bool GetSetLinks(uint32_t dwEntry, S_DIC_SET_LINKS* pBlock) const;

  S_DIC_PAGE_INFO GetPageInfo(uint32_t dwPage) const;
  S_DIC_PERSON_INFO GetPersonInfo(uint32_t dwPerson) const;
  S_DIC_PICTURE_INFO GetPictureInfo(uint32_t dwRecord) const;

  // Map record n (1..169) of section 6; false for none or a record outside the file.
  bool GetMap(uint32_t dwMap, S_DIC_MAP* pMap) const;
  // Caption of map record n; "" when there is none.
  const char* GetMapCaption(uint32_t dwMap) const;

 private:
  void Clear();
  bool Prepare();
  // The bytes of a record's fixed part, or null when they are not in the section.
  const uint8_t* Record(ESection eSection, uint32_t dwRecord, uint32_t dwRecordSize) const;
  // A section-relative text offset resolved and checked against the section.
  const char* Text(ESection eSection, uint32_t dwOffset) const;
  // Copies a detail block of dwSize bytes into pOut (zeros and empty links when it
  // does not fit); false when it did not fit.
  bool Detail(ESection eSection, uint32_t dwOffset, void* pOut, uint32_t dwSize) const;
  uint32_t ReadU32(uint32_t dwAt) const;
  uint32_t EntryField(ESection eSection, uint32_t dwRecord, uint32_t dwField) const;

  uint8_t* m_pbyImage = nullptr;  // the file, a game-heap block; null until loaded
  uint32_t m_dwSize = 0;
  uint32_t m_adwSection[kDicSectionCount] = {};     // section offsets in the file
  uint32_t m_adwSectionEnd[kDicSectionCount] = {};  // where each section's reach ends
  uint32_t m_adwChapterPages[kDicChapterCount] = {};
  uint32_t m_adwPersonCount[kDicFactionCount][kDicTabCount] = {};
  uint16_t m_awNameOrder[kDicPersonCount] = {};
  uint8_t m_abyTab[kDicPersonCount] = {};
  uint8_t m_abyFaction[kDicPersonCount] = {};
};

// The holder made by the dictionary screen, or null.
CDictionaryData* GetDictionaryData();

// The alphabet tab of a name's first CP1251 byte.
uint32_t DictionaryTabOfLetter(uint8_t byFirst);
// Whether name a sorts before name b: unsigned bytes, at most 40 of them, and a name
// that ends first is never smaller.
bool IsDictionaryNameBefore(const char* pszA, const char* pszB);
