// The dictionary of the game's setting (routine kind 16): a top menu of five categories,
// each a page of its own that returns to the top menu when the player backs out of it.
// The pages share the link list (the entries the shown record refers to) and the
// detail popup that shows a linked entry; the persons, picture entries and terms share
// the item list. The screen is one object: every primitive it draws is a member, so
// after Init it allocates nothing; the data file and the texture pack are its only
// heap blocks.
//
// Results: 0 when the player leaves through the top menu, 2 when the application quits
// under it, 1 (back to the title, with a diagnostic) when its data or pictures cannot
// be had. Each visit restarts music track 31 and marks it unlocked.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/routine.h"
#include "screens/dictionary/dic_backdrop.h"
#include "screens/dictionary/dic_chronicle.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_pages.h"
#include "screens/dictionary/dic_person_page.h"
#include "screens/dictionary/dic_set_page.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/menu_frame.h"

class CDictionaryRoutine;

constexpr uint32_t kDictionaryMusicTrack = 31;

class CDicTopMenu {
 public:
  static constexpr uint32_t kOpening = 0, kChoosing = 1, kClosing = 2, kIdle = 3;
  static constexpr uint32_t kCategories = 5;
  static constexpr uint32_t kLeave = 5;  // the result of backing out

  void Setup(CDictionaryRoutine* pOwner);
  void Open(uint32_t dwCursor, bool bFadeIn);
  // One frame; true once the menu has closed, with the category (0..4) or kLeave.
  bool Update(uint32_t* pdwResult);

  CDictionaryRoutine* m_pOwner = nullptr;
  uint32_t m_dwState = kIdle;
  uint32_t m_dwResult = 0;
  uint32_t m_dwCursor = 0;
  CCommand m_Command;
};

class CDictionaryRoutine final : public IRoutine {
 public:
  static constexpr int32_t kResultLeft = 0, kResultFailed = 1, kResultQuit = 2;
  static constexpr uint32_t kModeTop = 0, kModeChapters = 1, kModePersons = 2, kModePictures = 3, kModeTerms = 4,
                            kModeSets = 5;

  CDictionaryRoutine();

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  void EnterMode(uint32_t dwMode, bool bFadeIn);
  void UpdateMembers();

  CDicTopMenu m_TopMenu;
  CDicChapterPage m_ChapterPage;
  CDicPersonPage m_PersonPage;
  CDicPicturePage m_PicturePage;
  CDicTermPage m_TermPage;
  CDicSetPage m_SetPage;
  CDicBackdrop m_Backdrop;
  CDicDimmer m_Dimmer;
  CMenuFrame m_Frame;
  CDicList m_LinkList;
  CDicDetailPopup m_Popup;
  CDicList m_ItemList;
  uint32_t m_dwMode = kModeChapters;
  bool m_bLeave = false;
  bool m_bFailed = false;
  bool m_bReady = false;  // Init set the screen up
};

void RegisterDictionaryRoutine();
