// The dictionary's chronicle (category 1): the chapter selector (the table of contents,
// fourteen chapters under four era bands), the page view (one page of the 145 with its
// banner, portrait, era and chapter labels, page counter, title, text and map plate)
// and the chapter page that drives them: choose a chapter, turn the pages through the
// whole book, open a page's links, and back out to the selector on the chapter of the
// page last read.
//
// Chapter-page states: 12 inactive -> 0 (selector opening) -> 1 (choosing) -> 3
// (selector closing, page view opening) -> 2 (reading) -> 4 (page view closing,
// selector reopening) -> 1; 2 -> 6 -> 5 (links) -> 9 -> 8 (popup) -> 10 -> 5 -> 7 -> 2;
// 1 -> 11 (selector closing) -> 12.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_map_plate.h"
#include "ui/draw/prim.h"
#include "ui/resources/dictionary_format.h"

class CDicList;
class CDicDetailPopup;

constexpr uint32_t kDicBandCount = 4;
constexpr uint32_t kDicBandNone = 4;
constexpr uint32_t kDicChapterNone = kDicChapterCount;
constexpr uint32_t kDicPageNone = kDicPageCount;
constexpr uint32_t kDicPortraitNone = 23;

// The era band of a chapter (chapters 0-2, 3-5, 6-9 and 10-13); none past chapter 13.
uint32_t DicBandOfChapter(uint32_t dwChapter);
// The page view's portrait of a person id (0..40); none for the others.
uint32_t DicPortraitOfPerson(uint32_t dwPerson);

class CDicChapterSelector {
 public:
  static constexpr int32_t kOpening = 0, kClosing = 1, kShown = 2, kReopening = 4, kClosingToPages = 5,
                           kChangingBand = 10, kHidden = 11;
  static constexpr int32_t kOpenFrames = 12, kCloseFrames = 8, kBandFrames = 12;

  void Init();
  // The state's counter and its end, once a frame before the owner reads input.
  void Step();
  // One chapter down or up, wrapping 13 and 0; another band scrolls the column.
  bool MoveCursor(bool bDown);
  void Layout();
  void Draw();
  // The band column's shift while it changes band.
  float GetScroll() const;

  int32_t m_nFrames = 0;
  int32_t m_nState = kHidden;
  uint32_t m_dwBand = kDicBandNone;
  uint32_t m_dwCursor = kDicChapterNone;
  uint32_t m_dwTargetBand = kDicBandNone;
  uint32_t m_dwTargetChapter = kDicChapterNone;

  CPrimVSTrans2D m_aTrans[2];
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aBandLabel[kDicBandCount];
  CPrimSprt m_aChapterLabel[kDicChapterCount];
  CPrimQuad m_aCursorBar[3];
  CPrimScissor m_ClipOn;
  CPrimScissor m_ClipOff;
  CPrimSprt m_aArrow[2];
  CPrimSprt m_aGauge[6];
};

class CDicPageView {
 public:
  static constexpr int32_t kOpening = 0, kClosing = 1, kShown = 2, kHidden = 11;
  static constexpr uint32_t kBodyGlyphs = 512, kTitleGlyphs = 64, kCounterGlyphs = 5;

  void Init();
  void Open(uint32_t dwPage);
  // Shows another page: what changed fades in again.
  void TurnTo(uint32_t dwPage);
  void Step();
  void Layout();
  void Draw();

  int32_t m_nFrames = 0;
  int32_t m_nState = kHidden;
  uint32_t m_dwBand = kDicBandNone;
  uint32_t m_dwChapter = kDicChapterNone;
  uint32_t m_dwPage = kDicPageNone;
  uint32_t m_dwPicture = kDicBannerNone;
  uint32_t m_dwPortrait = kDicPortraitNone;
  uint32_t m_dwPreviousPortrait = kDicPortraitNone;
  uint32_t m_dwPictureAlpha = 0, m_dwBandAlpha = 0, m_dwChapterAlpha = 0, m_dwPortraitAlpha = 0;
  char m_szCounter[kCounterGlyphs + 1] = "";  // what the counter shows
  CDicMapPlate m_MapPlate;

  CPrimVSTrans2D m_aTrans[2];
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aTextBox[9];
  CPrimQuad m_aBanner[3];
  CPrimSprt m_BandLabel;
  CPrimSprt m_ChapterLabel;
  CPrimSprt m_Portrait;
  CPrimQuad m_aCounter[kCounterGlyphs];
  CPrimSprt m_aBody[kBodyGlyphs];
  CPrimSprt m_aTitle[kTitleGlyphs];
};

class CDicChapterPage {
 public:
  static constexpr uint32_t kSelectorOpening = 0, kChoosing = 1, kReading = 2, kToPages = 3, kToSelector = 4,
                            kLinks = 5, kLinksOpening = 6, kLinksClosing = 7, kPopup = 8, kPopupOpening = 9,
                            kPopupClosing = 10, kLeaving = 11, kInactive = 12;

  void Init(CDicDetailPopup* pPopup, CDicList* pLinkList);
  // The screen's entry into category 1: the selector opens with no cursor.
  void Enter();
  // The input handler; true once the page has closed.
  bool Update();
  // Guide 45 on page 0, 48 on page 144, else 46 with links and 47 without.
  void ShowGuide(uint32_t dwPage, bool bAtOnce);
  static uint32_t GuideOfPage(uint32_t dwPage, bool bLinks);
  void Layout();
  void Draw();

  CDicDetailPopup* m_pPopup = nullptr;
  CDicList* m_pLinkList = nullptr;
  uint32_t m_dwState = kInactive;
  uint32_t m_dwChapter = kDicChapterNone;
  uint32_t m_dwSavedPage = kDicPageNone;
  CDicChapterSelector m_Selector;
  CDicPageView m_View;

 private:
  void TurnPage(uint32_t dwPage);
};
