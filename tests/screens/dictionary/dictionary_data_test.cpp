// The dictionary data on files built by the project's writer: the alphabet tabs, the
// name order, the chapter counts and the person lookups, and damaged files (cut at
// every section, offsets past their section or the file, texts without their
// terminator, bytes past their tables), each of which loads cleanly or is refused with
// the heap back where it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "platform/text_cp1251.h"
#include "screens/dictionary/dictionary_data.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/sample/front/sample_dictionary.h"
#include "tools/ui/dictionary_writer.h"

namespace {

using tools::CDictionaryWriter;
using Section = CDictionaryData;

std::string Cp(const char* pszUtf8) { return plat::Utf8ToCp1251(pszUtf8); }

class DictionaryDataTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_dwBaseline = HeapFreeBytes();
  }
  void TearDown() override {
    CDictionaryData::Destroy();
    EXPECT_EQ(HeapFreeBytes(), m_dwBaseline) << "the heap did not come back";
    GetLinkDataArchive()->Close();
    ArchiveTestBase::TearDown();
  }

  // Writes the file as archive file 38 and loads it through the archive.
  bool LoadFile(const std::vector<uint8_t>& abyFile) {
    GetLinkDataArchive()->Close();
    CLinkDataWriter writer;
    writer.SetPlain(kDictionaryFileId, abyFile);
    WriteArchive(writer);
    EXPECT_TRUE(GetLinkDataArchive()->Open());
    CDictionaryData* pData = CDictionaryData::Create();
    EXPECT_NE(pData, nullptr);
    return pData != nullptr && pData->Load();
  }

  static std::vector<uint16_t> NameOrder(const CDictionaryData* p) {
    std::vector<uint16_t> aw;
    for (uint32_t k = 0; k < kDicPersonCount; ++k) aw.push_back(static_cast<uint16_t>(p->GetPersonInNameOrder(k)));
    return aw;
  }

  uint32_t m_dwBaseline = 0;
};

TEST(DictionaryTabs, FirstLettersGiveTheirTabs) {
  struct SCase {
    const char* pszCase;
    uint8_t byFirst;
    uint32_t dwTab;
  };
  const SCase aCase[] = {
      {"Latin R", 'R', 0},     {"digit 7", '7', 0},    {"Ё (0xA8)", 0xA8, 0},     {"zero byte", 0, 0},
      {"А", 0xC0, 0},          {"Г", 0xC3, 0},         {"Д", 0xC4, 1},           {"К", 0xCA, 1},
      {"Л", 0xCB, 2},          {"М", 0xCC, 3},         {"Р", 0xD0, 3},           {"С", 0xD1, 4},
      {"Т", 0xD2, 5},          {"Ф", 0xD4, 5},         {"Х", 0xD5, 6},           {"Ц", 0xD6, 7},
      {"Ч", 0xD7, 8},          {"Ш", 0xD8, 9},         {"Я", 0xDF, 9},           {"lower-case а", 0xE0, 9},
      {"lower-case я", 0xFF, 9},
  };
  for (const SCase& c : aCase) EXPECT_EQ(DictionaryTabOfLetter(c.byFirst), c.dwTab) << c.pszCase;
}

TEST(DictionaryNames, CompareStopsAtTheFirstEndAndAfterFortyBytes) {
  const std::string s40(40, 'x');
  struct SCase {
    std::string a, b;
    bool bBefore;
  };
  const SCase aCase[] = {
      {"a", "b", true},
      {"b", "a", false},
      {"ab", "abc", false},  // a prefix is never smaller
      {"abc", "ab", false},
      {"", "a", false},
      {s40 + "a", s40 + "b", false},  // equal in 40 bytes
      {Cp("Я"), "z", false},          // unsigned bytes: 0xDF above 'z'
      {"z", Cp("А"), true},
  };
  for (const SCase& c : aCase) EXPECT_EQ(IsDictionaryNameBefore(c.a.c_str(), c.b.c_str()), c.bBefore) << c.a << " / " << c.b;
}

// Persons 0..5 named so the exchange sort meets a prefix pair and a 40-byte tie;
// every other person is nameless, and a nameless name neither moves nor is passed.
TEST_F(DictionaryDataTest, NameOrderFollowsTheExchangeSortAndRepeats) {
  CDictionaryWriter w;
  const std::string s40 = Cp("Тимур ") + std::string(34, 'a');
  w.m_aPerson[0].sName = Cp("Бо");
  w.m_aPerson[1].sName = Cp("Б");  // a prefix of person 0
  w.m_aPerson[2].sName = Cp("Аня");
  w.m_aPerson[3].sName = s40 + "z";
  w.m_aPerson[4].sName = s40 + "b";  // equal to person 3 in 40 bytes
  w.m_aPerson[5].sName = Cp("Борис");
  const std::vector<uint8_t> abyFile = w.Build();
  ASSERT_TRUE(LoadFile(abyFile));
  std::vector<uint16_t> order = NameOrder(GetDictionaryData());
  // k = 0: Аня swaps in front of Бо; k = 1 and 2: Б, Бо and Борис are prefixes of one
  // another and stay; k = 3: the 40-byte pair never swaps, but Борис swaps with person
  // 3, which puts the pair in reverse file order.
  const std::vector<uint16_t> expectedHead = {2, 1, 0, 5, 4, 3};
  EXPECT_EQ(std::vector<uint16_t>(order.begin(), order.begin() + 6), expectedHead);
  for (uint32_t k = 6; k < kDicPersonCount; ++k) ASSERT_EQ(order[k], k) << "a nameless person moved";

  CDictionaryData::Destroy();
  ASSERT_TRUE(LoadFile(abyFile));
  EXPECT_EQ(NameOrder(GetDictionaryData()), order);
}

TEST_F(DictionaryDataTest, SampleFileChaptersTabsAndLookups) {
  const tools::CDictionaryWriter sample = tools::BuildSampleDictionary();
  ASSERT_TRUE(LoadFile(sample.Build()));
  const CDictionaryData* p = GetDictionaryData();

  for (uint32_t c = 0; c < 13; ++c) EXPECT_EQ(p->GetChapterPageCount(c), 10u) << c;
  EXPECT_EQ(p->GetChapterPageCount(13), 15u);
  EXPECT_EQ(p->FirstPageOfChapter(0), 0u);
  EXPECT_EQ(p->FirstPageOfChapter(13), 130u);
  EXPECT_EQ(p->FirstPageOfChapter(14), 145u);
  EXPECT_EQ(p->ChapterOfPage(0), 0u);
  EXPECT_EQ(p->ChapterOfPage(9), 0u);
  EXPECT_EQ(p->ChapterOfPage(10), 1u);
  EXPECT_EQ(p->ChapterOfPage(144), 13u);
  EXPECT_EQ(p->ChapterOfPage(1000), 13u);

  // Every person is counted once, in the tab of its first letter, and NthPerson walks
  // the name order within a faction and tab.
  uint32_t dwTotal = 0;
  for (uint32_t t = 0; t < kDicTabCount; ++t) {
    EXPECT_GT(p->GetPersonCount(kDicFactionAll, t), 0u) << "tab " << t << " is empty in the sample";
    for (uint32_t f = 0; f < kDicFactionCount; ++f) {
      const uint32_t dwCount = p->GetPersonCount(f, t);
      dwTotal += dwCount;
      const char* pszPrev = nullptr;
      for (uint32_t n = 0; n < dwCount; ++n) {
        const uint32_t dwPerson = p->NthPerson(f, t, n);
        const S_DIC_PERSON_INFO info = p->GetPersonInfo(dwPerson);
        ASSERT_EQ(info.dwTab, t);
        ASSERT_EQ(info.dwFaction, f);
        const char* pszName = p->GetEntryName(Section::kPersons, dwPerson);
        ASSERT_EQ(DictionaryTabOfLetter(static_cast<uint8_t>(pszName[0])), t);
        if (pszPrev != nullptr) {
          ASSERT_FALSE(IsDictionaryNameBefore(pszName, pszPrev)) << "out of name order";
        }
        pszPrev = pszName;
      }
      EXPECT_EQ(p->NthPerson(f, t, dwCount), 0u) << "beyond the matches";
      EXPECT_EQ(p->NthPerson(f, t, 100000), 0u);
    }
  }
  EXPECT_EQ(dwTotal, kDicPersonCount);

  // Texts, links and maps come back as written.
  EXPECT_EQ(std::string(p->GetEntryName(Section::kTerms, 3)), sample.m_aTerm[3].sName);
  EXPECT_EQ(std::string(p->GetEntryText(Section::kPictures, 18)), sample.m_aPicture[18].sText);
  EXPECT_EQ(std::string(p->GetPageTitle(144)), sample.m_aPage[144].sTitle);
  EXPECT_EQ(std::string(p->GetSetText(154)), sample.m_aSet[154].sText);
  S_DIC_LINK aLink[kDicDetailLinks];
  p->GetLinks(Section::kPersons, 0, aLink);
  EXPECT_EQ(aLink[0].wKind, kDicLinkPerson);
  EXPECT_EQ(aLink[0].wIndex, 1);
  EXPECT_EQ(aLink[3].wKind, kDicLinkEmpty);
  S_DIC_SET_LINKS set;
  ASSERT_TRUE(p->GetSetLinks(154, &set));
  EXPECT_EQ(set.wEntry, 154);
  S_DIC_MAP map;
  EXPECT_FALSE(p->GetMap(0, &map));
  EXPECT_FALSE(p->GetMap(170, &map));
  ASSERT_TRUE(p->GetMap(11, &map));
  EXPECT_EQ(map.byMarker, 1);
  EXPECT_EQ(std::string(p->GetMapCaption(11)), sample.m_aMap[11].sCaption);
  EXPECT_STREQ(p->GetMapCaption(170), "");
  EXPECT_EQ(p->GetPictureInfo(19).dwPicture, kDicPictureNone) << "record 19 is beyond the section";
}

// Chapter bytes in odd orders: the counts never pass the fourteenth chapter and always
// add up to the 145 pages.
TEST_F(DictionaryDataTest, ChapterRunsStayInsideTheFourteenCounts) {
  struct SCase {
    const char* pszCase;
    uint8_t (*pChapter)(uint32_t);
    uint32_t adwExpected[kDicChapterCount];
  };
  const SCase aCase[] = {
      {"all in chapter 0", [](uint32_t) -> uint8_t { return 0; }, {145}},
      {"alternating 0 and 1 (145 runs)", [](uint32_t p) -> uint8_t { return p % 2; },
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 132}},
      // A page of another chapter moves the run on by one chapter whatever its byte, so
      // a byte of 200 walks the runs up to chapter 13 and stays there.
      {"chapter byte 200", [](uint32_t p) -> uint8_t { return p < 5 ? 0 : 200; },
       {5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 128}},
      {"a gap of chapters", [](uint32_t p) -> uint8_t { return p < 100 ? 0 : 5; }, {100, 1, 1, 1, 1, 41}},
  };
  for (const SCase& c : aCase) {
    CDictionaryWriter w;
    for (uint32_t p = 0; p < kDicPageCount; ++p) w.m_aPage[p].byChapter = c.pChapter(p);
    ASSERT_TRUE(LoadFile(w.Build())) << c.pszCase;
    uint32_t dwSum = 0;
    for (uint32_t k = 0; k < kDicChapterCount; ++k) {
      EXPECT_EQ(GetDictionaryData()->GetChapterPageCount(k), c.adwExpected[k]) << c.pszCase << ", chapter " << k;
      dwSum += GetDictionaryData()->GetChapterPageCount(k);
    }
    EXPECT_EQ(dwSum, kDicPageCount) << c.pszCase;
    CDictionaryData::Destroy();
  }
}

// Every cut of the sample file: a cut inside sections 1..5 or the offset table is
// refused; a cut inside section 6 past its table offsets loads, and the maps and
// captions beyond the cut read as none and empty. Each case leaves only the holder.
TEST_F(DictionaryDataTest, TruncatedFilesLoadOrFailCleanly) {
  const std::vector<uint8_t> abyFile = tools::BuildSampleDictionary().Build();
  const uint32_t dwMaps = CDictionaryWriter::ReadU32(abyFile, CDictionaryWriter::SectionOffsetAt(5));
  std::vector<uint32_t> aCut = {0, 1, 23, 24, 25, 100};
  for (uint32_t s = 1; s < kDicSectionCount; ++s) {
    const uint32_t dwAt = CDictionaryWriter::ReadU32(abyFile, CDictionaryWriter::SectionOffsetAt(s));
    aCut.insert(aCut.end(), {dwAt - 1, dwAt, dwAt + 1});
  }
  for (uint32_t dwCut = 0; dwCut < abyFile.size(); dwCut += 997) aCut.push_back(dwCut);
  aCut.insert(aCut.end(), {dwMaps + 8, dwMaps + 8 + 29 * 12, static_cast<uint32_t>(abyFile.size() - 1)});

  CDictionaryData* pData = CDictionaryData::Create();
  ASSERT_NE(pData, nullptr);
  const uint32_t dwWithHolder = HeapFreeBytes();
  for (uint32_t dwCut : aCut) {
    const bool bLoaded = pData->LoadImage(abyFile.data(), dwCut);
    EXPECT_EQ(bLoaded, dwCut >= dwMaps + 8) << "cut at " << dwCut;
    EXPECT_EQ(pData->IsLoaded(), bLoaded);
    for (uint32_t n = 0; n < kDicMapCount; ++n) {
      S_DIC_MAP map;
      (void)pData->GetMap(n, &map);
      ASSERT_LT(std::strlen(pData->GetMapCaption(n)), 200u);
    }
    if (bLoaded) {
      S_DIC_MAP map;
      EXPECT_EQ(pData->GetMap(12, &map), dwCut >= dwMaps + 8 + 29 * 13) << "cut at " << dwCut;
    }
    pData->LoadImage(nullptr, 0);  // refused: frees the image
    ASSERT_EQ(HeapFreeBytes(), dwWithHolder) << "cut at " << dwCut;
  }
}

// Offsets that point outside their section or the file, texts that never end, and
// bytes beyond the tables they index.
TEST_F(DictionaryDataTest, DamagedOffsetsTextsAndBytesReadAsNone) {
  tools::CDictionaryWriter w = tools::BuildSampleDictionary();
  w.m_aPerson[7].byFaction = 255;
  w.m_aPerson[7].byOfficer = 99;
  w.m_aPerson[7].byMap = 250;
  w.m_aPage[3].byBanner = 200;
  w.m_aPage[3].byPortrait = 41;
  w.m_aPicture[2].byPicture = 77;
  std::vector<uint8_t> abyFile = w.Build();
  const uint32_t dwPersons = CDictionaryWriter::ReadU32(abyFile, CDictionaryWriter::SectionOffsetAt(1));
  const uint32_t dwPictures = CDictionaryWriter::ReadU32(abyFile, CDictionaryWriter::SectionOffsetAt(2));
  // Page 5's title past the file, page 6's detail block into the next section, person
  // 9's name just past its section, term 4's text at 0xFFFFFFFF.
  CDictionaryWriter::PutU32(&abyFile, CDictionaryWriter::FieldAt(abyFile, 0, 5, 1), 0x7FFFFFF0u);
  CDictionaryWriter::PutU32(&abyFile, CDictionaryWriter::FieldAt(abyFile, 0, 6, 0), dwPersons - 20);
  CDictionaryWriter::PutU32(&abyFile, CDictionaryWriter::FieldAt(abyFile, 1, 9, 1), dwPictures - dwPersons);
  CDictionaryWriter::PutU32(&abyFile, CDictionaryWriter::FieldAt(abyFile, 3, 4, 3), 0xFFFFFFFFu);
  // The last text of the persons' section loses its terminator: it would run into the
  // picture entries.
  abyFile[dwPictures - 4] = 'x';
  abyFile[dwPictures - 3] = 'x';
  abyFile[dwPictures - 2] = 'x';
  abyFile[dwPictures - 1] = 'x';
  ASSERT_TRUE(LoadFile(abyFile));
  const CDictionaryData* p = GetDictionaryData();

  const S_DIC_PERSON_INFO person = p->GetPersonInfo(7);
  EXPECT_EQ(person.dwFaction, 3u);
  EXPECT_EQ(person.dwOfficer, kDicOfficerNone);
  EXPECT_EQ(person.dwMap, kDicMapNone);
  const S_DIC_PAGE_INFO page = p->GetPageInfo(3);
  EXPECT_EQ(page.dwBanner, kDicBannerNone);
  EXPECT_EQ(page.dwPortrait, kDicOfficerNone);
  EXPECT_EQ(p->GetPictureInfo(2).dwPicture, kDicPictureNone);

  EXPECT_STREQ(p->GetPageTitle(5), "");
  EXPECT_STRNE(p->GetPageText(5), "");
  S_DIC_LINK aLink[kDicDetailLinks];
  p->GetLinks(Section::kPages, 6, aLink);
  for (const S_DIC_LINK& link : aLink) EXPECT_EQ(link.wKind, kDicLinkEmpty);
  EXPECT_EQ(p->GetPageInfo(6).dwMap, kDicMapNone);
  EXPECT_STREQ(p->GetEntryName(Section::kPersons, 9), "");
  EXPECT_STREQ(p->GetEntryText(Section::kTerms, 4), "");
  EXPECT_STREQ(p->GetEntryText(Section::kPersons, 324), "") << "a text without its terminator";
  EXPECT_STRNE(p->GetEntryName(Section::kPersons, 324), "");
  EXPECT_STREQ(p->GetEntryName(Section::kPersons, 325), "");

  // The faction byte of 255 was counted as faction 3.
  uint32_t dwTotal = 0;
  for (uint32_t t = 0; t < kDicTabCount; ++t) dwTotal += p->GetPersonCount(kDicFactionAll, t);
  EXPECT_EQ(dwTotal, kDicPersonCount);
}

TEST_F(DictionaryDataTest, SectionsThatCannotHoldTheirRecordsAreRefused) {
  const std::vector<uint8_t> abyGood = tools::BuildSampleDictionary().Build();
  struct SCase {
    const char* pszCase;
    uint32_t dwSection, dwValue;
  };
  const uint32_t dwPersons = CDictionaryWriter::ReadU32(abyGood, 4);
  const SCase aCase[] = {
      {"section 1 past the file", 0, 0xFFFFFFF0u},
      {"section 2 at the file's end", 1, static_cast<uint32_t>(abyGood.size())},
      {"section 2 overlapping section 3's start", 1, CDictionaryWriter::ReadU32(abyGood, 8) - 100},
      {"section 6 past the file", 5, static_cast<uint32_t>(abyGood.size() - 4)},
      {"section 5 just before the persons", 4, dwPersons - 1},
  };
  CDictionaryData* pData = CDictionaryData::Create();
  ASSERT_NE(pData, nullptr);
  const uint32_t dwWithHolder = HeapFreeBytes();
  for (const SCase& c : aCase) {
    std::vector<uint8_t> aby = abyGood;
    CDictionaryWriter::PutU32(&aby, CDictionaryWriter::SectionOffsetAt(c.dwSection), c.dwValue);
    EXPECT_FALSE(pData->LoadImage(aby.data(), static_cast<uint32_t>(aby.size()))) << c.pszCase;
    EXPECT_EQ(HeapFreeBytes(), dwWithHolder) << c.pszCase;
  }
  GetLinkDataArchive()->Close();
  CLinkDataWriter writer;
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  EXPECT_FALSE(pData->Load()) << "no file 38 in the archive";
  EXPECT_EQ(HeapFreeBytes(), dwWithHolder);
}

}  // namespace
