// Dictionary data: the input is archive file 38 read by the data's Load; then every
// accessor runs over every record (and one past each section): NthPerson over every
// filter and tab, every record's texts and links, every set entry, every map record and
// caption, every map record through the map plate's SetEntry and Layout, the chronicle's
// page view turned to every page and laid out, and the set list filtered by every
// category and faction with its links collected and its rows laid out at every top row.
// The data is destroyed and the heap must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "screens/dictionary/dic_chronicle.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_map_plate.h"
#include "screens/dictionary/dic_set_page.h"
#include "screens/dictionary/dictionary_data.h"
#include "tests/fuzz/screens/dictionary_set_page.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"

namespace {

uint32_t g_dwHeapFree = 0;

void WriteArchive(std::span<const uint8_t> abyFile) {
  CLinkDataWriter writer;
  writer.SetPlain(kDictionaryFileId, abyFile);
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
}

// Touches every byte of a text, so a read past its end shows.
size_t Touch(const char* psz) { return std::strlen(psz); }

void Query(const CDictionaryData* p) {
  for (uint32_t f = 0; f <= kDicFactionAll; ++f) {
    for (uint32_t t = 0; t <= kDicTabCount; ++t) {
      const uint32_t dwCount = p->GetPersonCount(f, t);
      fuzz::Require(dwCount <= kDicPersonCount, "more persons than records");
      for (uint32_t n = 0; n <= dwCount; ++n) fuzz::Require(p->NthPerson(f, t, n) < kDicPersonCount, "no such person");
    }
  }
  uint32_t dwPages = 0;
  for (uint32_t c = 0; c <= kDicChapterCount; ++c) dwPages += p->GetChapterPageCount(c);
  fuzz::Require(!p->IsLoaded() || dwPages == kDicPageCount, "the chapters do not add up to the pages");
  for (uint32_t page = 0; page <= kDicPageCount; ++page) {
    fuzz::Require(p->ChapterOfPage(page) < kDicChapterCount, "no such chapter");
    Touch(p->GetPageTitle(page));
    Touch(p->GetPageText(page));
    const S_DIC_PAGE_INFO info = p->GetPageInfo(page);
    fuzz::Require(info.dwChapter < kDicChapterCount && info.dwPortrait <= kDicOfficerNone &&
                      info.dwBanner <= kDicBannerNone && info.dwMap <= kDicMapNone,
                  "a page byte past its table");
  }
  for (uint32_t c = 0; c <= kDicChapterCount; ++c) (void)p->FirstPageOfChapter(c);
  S_DIC_LINK aLink[kDicDetailLinks];
  const uint32_t adwCount[] = {kDicPageCount, kDicPersonCount, kDicPictureCount, kDicTermCount};
  for (uint32_t s = CDictionaryData::kPages; s <= CDictionaryData::kTerms; ++s) {
    const auto eSection = static_cast<CDictionaryData::ESection>(s);
    for (uint32_t n = 0; n <= adwCount[s]; ++n) {
      p->GetLinks(eSection, n, aLink);
      Touch(p->GetEntryName(eSection, n));
      Touch(p->GetEntrySecondText(eSection, n));
      Touch(p->GetEntryText(eSection, n));
    }
  }
  for (uint32_t n = 0; n <= kDicPersonCount; ++n) {
    const S_DIC_PERSON_INFO info = p->GetPersonInfo(n);
    fuzz::Require(info.dwTab < kDicTabCount && info.dwFaction < kDicFactionCount && info.dwOfficer <= kDicOfficerNone &&
                      info.dwMap <= kDicMapNone,
                  "a person byte past its table");
  }
  for (uint32_t n = 0; n <= kDicPictureCount; ++n) {
    const S_DIC_PICTURE_INFO info = p->GetPictureInfo(n);
    fuzz::Require(info.dwPicture <= kDicPictureNone && info.dwMap <= kDicMapNone, "a picture byte past its table");
  }
  for (uint32_t e = 0; e <= kDicSetCount * kDicSetEntries; ++e) {
    S_DIC_SET_LINKS block;
    (void)p->GetSetLinks(e, &block);
    Touch(p->GetSetText(e));
  }
  for (uint32_t m = 0; m <= kDicMapCount; ++m) {
    S_DIC_MAP map;
    (void)p->GetMap(m, &map);
    Touch(p->GetMapCaption(m));
  }
  // Every map record through the plate, as the panels show them.
  static CDicMapPlate plate;
  for (uint32_t m = 0; m <= kDicMapCount; ++m) {
    plate.SetEntry(m);
    plate.Layout(100.0f, 200.0f);
    fuzz::Require(plate.m_nVisibleRegions >= 0 && plate.m_nVisibleRegions <= static_cast<int32_t>(kDicRegionCount),
                  "more regions than sprites");
    plate.Draw();
  }

  // The chronicle's page view over every page (and one past the last).
  static CDicPageView view;
  view.Init();
  view.Open(0);
  for (uint32_t page = 0; page <= kDicPageCount; ++page) {
    view.TurnTo(page);
    fuzz::Require(view.m_dwChapter < kDicChapterCount && view.m_dwBand < kDicBandCount &&
                      view.m_dwPortrait <= kDicPortraitNone && view.m_dwPicture <= kDicBannerNone,
                  "a page view value past its table");
    view.Step();
    view.Layout();
    Touch(view.m_szCounter);
  }

  // The set list over every filter: the entries, the links of every top row, the rows.
  fuzz::S_DIC_SET_PAGE_PARTS& parts = fuzz::StartDictionarySetPage();
  CDicSetPage& sets = parts.sets;
  CDicList& links = parts.links;
  for (uint32_t c = 0; c < CDicSetList::kCategoryTabs; ++c) {
    for (uint32_t f = 0; f < CDicSetList::kFactionTabs; ++f) {
      sets.m_dwCategory = c;
      sets.m_dwFaction = f;
      sets.Filter();
      fuzz::Require(sets.m_dwCount <= kDicSetEntryCount, "more set entries than records");
      sets.m_View.SetEntries(sets.m_adwEntry, sets.m_dwCount);
      sets.m_View.m_nState = CDicSetList::kShown;
      for (uint32_t top = 0; top + CDicSetList::kVisibleRows <= sets.m_dwCount || top == 0; ++top) {
        sets.m_dwTop = sets.m_View.m_dwTop = top;
        sets.CollectLinks();
        fuzz::Require(links.m_dwLinkCount <= CDicSetPage::kMaxLinks, "more links than slots");
        sets.m_View.Layout();
        if (top + CDicSetList::kVisibleRows >= sets.m_dwCount) break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  WriteArchive(std::span<const uint8_t>(pData, nSize));
  CDictionaryData* pDictionary = CDictionaryData::Create();
  fuzz::Require(pDictionary != nullptr, "no holder");
  pDictionary->Load();
  Query(pDictionary);
  CDictionaryData::Destroy();
  GetLinkDataArchive()->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "the heap did not come back");
  return 0;
}
