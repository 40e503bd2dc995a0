// The save file's records as the camp shows them: the input becomes the game data's
// image (cut or padded to its size) through AssignLoadedImage, as a loaded save does.
// Then the camp's pages read it: the officer order and flags from every character
// record; the officer data panel, the weapon list with each slot's information panel,
// the skill-tree view with the learned mask and the movie gallery's slots for every
// officer (and one past them); the horse list with each stall's information panel; the
// top menu's horse entry. Each is laid out and drawn and the primitive queue flushed;
// then the heap must be back where it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "battle/tables/param_tables.h"
#include "screens/camp/camp_horse_page.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_movie_gallery.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/camp/camp_routine.h"
#include "screens/camp/camp_skill_screen.h"
#include "screens/camp/camp_weapon_screen.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/battle/param_table_writer.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_skill_tree.h"
#include "ui/draw/prim_queue.h"
#include "ui/widgets/widget_cycle.h"

namespace {

uint32_t g_dwHeapFree = 0;
CGameData* g_pFresh = nullptr;

// The camp's members, kept between inputs (the page holds the skill-tree panel).
struct S_CAMP {
  CCampOfficerPage page;
  CCampHorsePage horses;
  CCampList list;
  CBitListPopup popup;
};
S_CAMP* g_pCamp = nullptr;

void Flush() { GetPrimQueue()->Flush(); }

// Every row the list shows, from the top item on.
void LayRows(CCampList& list, uint32_t dwKind, int32_t nCount) {
  for (int32_t nItem = 0; nItem <= nCount; ++nItem) {
    const int32_t nSlot = nItem % CCampList::kRowBlocks;
    list.LayoutRow(dwKind, nSlot, nItem, 100.0f, 40.0f * static_cast<float>(nSlot), nItem == 0);
    list.DrawRow(dwKind, nSlot);
  }
  Flush();
}

void ShowOfficer(S_CAMP& c, uint32_t dwOfficer) {
  CCampOfficerPage& page = c.page;
  page.m_dwPanelOfficer = dwOfficer;
  page.m_nPanelState = kWidgetShown;
  // The weapon list and each slot's panel.
  page.m_WeaponScreen.RefreshWeaponScreen(dwOfficer);
  LayRows(c.list, CCampList::kKindWeapons, 8);
  for (int32_t nRow = -1; nRow <= 8; ++nRow) {
    page.m_WeaponScreen.SelectWeaponRow(nRow);
    page.m_WeaponScreen.m_nPanelState = kWidgetShown;
    page.m_WeaponScreen.Layout();
    page.m_WeaponScreen.Draw();
  }
  // The skill-tree view over the learned mask.
  page.m_SkillScreen.OpenSkillScreen(dwOfficer);
  for (uint32_t f = 0; f < 4; ++f) page.m_SkillScreen.m_Panel.Update();
  page.m_SkillScreen.Layout();
  page.m_SkillScreen.Draw();
  page.m_SkillScreen.m_Panel.Close();
  // The gallery's slots.
  page.m_Gallery.RefreshMovieGallery(dwOfficer);
  page.m_Gallery.Layout();
  page.m_Gallery.Draw();
  // The data panel, laid out with the page's widgets.
  page.UpdateWidgets();
  page.Draw();
  Flush();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::UseDevice();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  CLinkDataWriter writer;
  writer.SetPlain(kSkillFileId, BuildSkillFile(tools::SampleSkillRows()));
  writer.SetPlain(kSkillTreeFileId, tools::BuildSampleSkillTrees().Build());
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  fuzz::Require(LoadSkillTable(), "skill table not loaded");
  CSkillTreeData* pTrees = CSkillTreeData::Create();
  fuzz::Require(pTrees != nullptr, "no skill-tree holder");
  pTrees->Load();
  GetLinkDataArchive()->Close();
  fuzz::Require(CPrimQueue::Create() != nullptr, "no primitive queue");
  g_pFresh = new CGameData();
  g_pCamp = new S_CAMP();
  g_pCamp->page.m_WeaponScreen.BindWeaponScreen(&g_pCamp->page, &g_pCamp->list, &g_pCamp->popup);
  g_pCamp->page.m_SkillScreen.BindSkillScreen(&g_pCamp->page);
  g_pCamp->page.m_Gallery.BindMovieGallery(nullptr, &g_pCamp->page);
  g_pCamp->horses.BindHorsePage(&g_pCamp->list, &g_pCamp->popup);
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CGameData* pGame = GetGameData();
  std::memcpy(static_cast<void*>(pGame), g_pFresh, kGameDataImageSize);
  std::memcpy(static_cast<void*>(pGame), pData, std::min<size_t>(nSize, kGameDataImageSize));
  if (!pGame->AssignLoadedImage(pGame, kGameDataImageSize)) return 0;

  S_CAMP& c = *g_pCamp;
  c.page.BuildOfficerOrder();
  for (uint32_t i = 0; i < kCharaCount; ++i)
    fuzz::Require(c.page.m_adwOrder[i] < kCharaCount, "an officer past the records in the order");
  for (uint32_t dwOfficer = 0; dwOfficer <= kCharaCount; ++dwOfficer) ShowOfficer(c, dwOfficer);
  for (uint32_t s = 0; s <= CCampMovieGallery::kSlotCount; ++s) (void)CCampMovieGallery::IsSlotUnlocked(s);

  c.horses.OpenHorsePage();
  LayRows(c.list, CCampList::kKindHorses, static_cast<int32_t>(kHorseRecordCount));
  for (int32_t nRow = -1; nRow <= static_cast<int32_t>(kHorseRecordCount); ++nRow) {
    c.horses.SelectHorseRow(nRow);
    c.horses.m_nPanelState = kWidgetShown;
    c.horses.Layout();
    c.horses.Draw();
  }
  Flush();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "the heap did not come back");
  return 0;
}
