/*
 * Lays out and draws the camp's list in one of three kinds: horses, an officer's weapons, or sound
 * test entries. SetupCampList chooses the frame and row geometry, LayoutPlate and LayoutRow fill a
 * fixed set of sprites, and DrawPlate and DrawRow queue those same sprites. Layout has to come
 * before drawing, because drawing sends whatever the sprites last held, and the unused ones are
 * hidden instead of being left out. Weapon rows also depend on m_dwOfficer, and sound rows on
 * m_dwOfficer and m_dwMode.
 */
#include "screens/camp/camp_list.h"

#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/horse_record.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_routine.h"
#include "screens/camp/camp_sound_test.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/widgets/widget_cycle.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_names.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"

namespace {

// Rows begin 8 below the top of this frame.
constexpr float kListFrameX = 164.0f, kListFrameY = 200.0f, kListFrameW = 446.0f, kListFrameH = 368.0f;
constexpr float kListX = 164.0f, kListY = 208.0f, kListRowWidth = 336.0f, kListCorner = 64.0f;
constexpr int32_t kListRows = 8;
// Taller than the other frame because it holds nine rows and a header strip: the strip covers 140
// to 172 and the rows begin at 180.
constexpr float kSoundFrameX = 164.0f, kSoundFrameY = 132.0f, kSoundFrameW = 454.0f, kSoundFrameH = 452.0f;
constexpr float kSoundListY = 180.0f, kSoundRowWidth = 344.0f;
constexpr int32_t kSoundRows = 9;
constexpr float kHeaderX = 319.0f, kHeaderY = 140.0f, kHeaderW = 144.0f, kHeaderH = 32.0f, kHeaderFade = 64.0f;
// Derived from the header: 32 outside its edges (319 - 32 = 287 and 319 + 144 + 32 = 495) and at
// its middle height (140 + 16 = 156). Move them together with the header.
constexpr float kArrowLeftX = 287.0f, kArrowRightX = 495.0f, kArrowY = 156.0f;
constexpr uint32_t kArrowLeft = 2, kArrowRight = 3;
constexpr uint32_t kHeaderRows = 4;

// An item index of 8 or more reads record 0, as the pages have always done.
uint32_t CampListItem(int32_t nItem) {
  return nItem >= 0 && nItem < static_cast<int32_t>(kHorseRecordCount) ? static_cast<uint32_t>(nItem) : 0;
}

}  // namespace

CCampList::CCampList() {
  // Sprites are initialised first and then hidden, so a draw that comes before the first layout
  // shows nothing.
  InitRows();
  for (int32_t s = 0; s < kRowBlocks; ++s) HideRow(s);
  InitPrimSprt(&m_Header);
  InitPrimSprt(&m_aArrow[0]);
  InitPrimSprt(&m_aArrow[1]);
  ui_prim::Hide(&m_Header.m_Prim);
  ui_prim::Hide(&m_aArrow[0].m_Prim);
  ui_prim::Hide(&m_aArrow[1].m_Prim);
}

// Hides the sprites of every kind of row, not just those of the current kind, so callers need not
// know what the slot showed before.
void CCampList::HideRow(int32_t nSlot) {
  for (CPrimSprt& glyph : m_aRowText[nSlot].m_aGlyph) ui_prim::Hide(&glyph.m_Prim);
  ui_prim::Hide(&m_aBadge[nSlot].m_Prim);
  ui_prim::Hide(&m_aTag[nSlot].m_Prim);
  for (CPrimSprt& glyph : m_aLevel[nSlot].m_aSprt) ui_prim::Hide(&glyph.m_Prim);
}

// Forgets the officer and the mode, so both have to be chosen again after this has run.
void CCampList::OnSetup() {
  m_dwOfficer = kOfficerNone;
  m_dwMode = kModeAfterSetup;
  m_dwBlink = 0;
}

void CCampList::SetupCampList(uint32_t dwKind, int32_t nCount, int32_t nTopItem) {
  if (dwKind == kKindSound) {
    const CUiCommonResources* pCommon = GetUiCommonResources();
    BuildSoftBoxQuadsAlt(pCommon, m_aFrame, kSoundFrameX, kSoundFrameY, kSoundFrameW, kSoundFrameH, kListCorner,
                         kListCorner);
    BuildSoftBandQuads(pCommon, m_aHeaderBar, kHeaderX, kHeaderY, kHeaderFade, kHeaderFade, kHeaderW, kHeaderH);
    Setup(dwKind, nCount, kSoundRows, kSoundRowWidth, nTopItem, kListX, kSoundListY);
    return;
  }
  // An unknown kind leaves the frame and the rows as they were.
  if (dwKind != kKindHorses && dwKind != kKindWeapons) return;
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_aFrame, kListFrameX, kListFrameY, kListFrameW, kListFrameH,
                       kListCorner, kListCorner);
  Setup(dwKind, nCount, kListRows, kListRowWidth, nTopItem, kListX, kListY);
}

void CCampList::LayoutPlate(uint32_t dwKind) {
  // The other kinds have only the frame, which SetupCampList has already built, so there is
  // nothing to do each frame.
  if (dwKind != kKindSound) return;
  // The mode picks one of the four header cells; a mode of 4 or more shows the first.
  SetSpriteAtlasCell(g_CampAtlas[kCampAtlasSoundHeaders], &m_Header, GetCampTexturePack(), 1, kHeaderRows,
                     m_dwMode < kHeaderRows ? m_dwMode : 0);
  ui_prim::SetRect(&m_Header, kHeaderX, kHeaderY, kHeaderX + kHeaderW, kHeaderY + kHeaderH);
  ui_prim::Show(&m_Header.m_Prim);
  if (m_nState == kWidgetShown || m_nState == kScrolling) {
    // Counts only while the arrows are laid out, so their movement picks up where it stopped once
    // the list is shown again.
    ++m_dwBlink;
    const CUiCommonResources* pCommon = GetUiCommonResources();
    BuildBobbingArrowSprite(pCommon, &m_aArrow[0], kArrowLeft, kArrowLeftX, kArrowY, m_dwBlink);
    BuildBobbingArrowSprite(pCommon, &m_aArrow[1], kArrowRight, kArrowRightX, kArrowY, m_dwBlink);
  } else {
    ui_prim::Hide(&m_aArrow[0].m_Prim);
    ui_prim::Hide(&m_aArrow[1].m_Prim);
  }
}

void CCampList::LayoutRow(uint32_t dwKind, int32_t nSlot, int32_t nItem, float fX, float fY, bool /*bCursor*/) {
  // nSlot chooses the sprites and nItem the data. Only the slot is checked here; each kind below
  // limits the item in its own way.
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  const CGameData* pData = GetGameData();
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CPrimSprt* pGlyphs = m_aRowText[nSlot].m_aGlyph;
  if (dwKind == kKindSound) {
    // A mode outside the categories uses category 0, which keeps the index inside kSoundTestBase.
    // The label number is the item plus that category's base, with a negative item taken as 0.
    const uint32_t dwCategory = m_dwMode < kSoundTestCategories ? m_dwMode : 0;
    char szLabel[kSoundTestLabelSize];
    FormatSoundTestLabel(szLabel, sizeof(szLabel),
                         static_cast<uint32_t>(nItem < 0 ? 0 : nItem) + kSoundTestBase[dwCategory], m_dwOfficer);
    LayPanelText(pGlyphs, kRowGlyphs, szLabel, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 1280.0f, 0.0f, kPanelAlignLeft);
    return;
  }
  // Tested after the sound rows, which need no game data and so still appear without it.
  if (pData == nullptr || (dwKind != kKindHorses && dwKind != kKindWeapons)) {
    HideRow(nSlot);
    return;
  }
  if (dwKind == kKindHorses) {
    const S_HORSE_RECORD& horse = pData->m_aHorseRecord[CampListItem(nItem)];
    // An empty stall hides its row but keeps its place, so row 3 is still stall 3 when stall 2 is
    // empty.
    if (horse.m_iBreed < 0 || horse.m_iBreed >= kHorseBreedCount) {
      HideRow(nSlot);
      return;
    }
    char szName[kHorseNameBytes];
    FormatHorseName(szName, horse.m_iNameAdjective, horse.m_iNameNoun);
    LayPanelText(pGlyphs, kHorseNameGlyphs, szName, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 1280.0f, 0.0f,
                 kPanelAlignLeft);
    BuildLevelText(pHolder, m_aLevel[nSlot].m_aSprt, GetHorsePanelLevel(horse.m_iExperience).nLevel, fX + 342.0f, fY,
                   24.0f, 36.0f, 255);
    return;
  }
  // With no valid officer chosen, the weapons of record 0 are shown.
  const uint32_t dwOfficer = m_dwOfficer < kCharaCount ? m_dwOfficer : 0;
  const S_CHARA_RECORD& record = pData->m_aCharaRecord[dwOfficer];
  const uint32_t dwItem = CampListItem(nItem);
  const S_WEAPON_SLOT& slot = record.m_weaponSlots[dwItem];
  // Ids from kWeaponIdEmpty upwards mean an empty slot, so they must not reach the name lookup
  // below.
  if (slot.m_dwWeaponId >= kWeaponIdEmpty) {
    HideRow(nSlot);
    return;
  }
  LayPanelText(pGlyphs, kWeaponNameGlyphs, GetWeaponNameText(slot.m_dwWeaponId), fX + 46.0f, fY + 5.0f, 20.0f, 32.0f,
               1280.0f, 0.0f, kPanelAlignLeft);
  // The grade is the remainder of the weapon id, so consecutive ids step through the grades and
  // then start again.
  SetStateBadgeSpriteB(pHolder, &m_aBadge[nSlot], static_cast<int32_t>(slot.m_dwWeaponId % kWeaponGradeCount),
                       fX + 262.0f, fY + 5.0f, 255);
  if (record.m_dwCurrentSlot == dwItem) {
    SetTagSprite(pHolder, &m_aTag[nSlot], 0, fX + 334.0f, fY + 5.0f);
  } else {
    // Hidden explicitly because the sprite may still carry the tag from another item laid out in
    // this slot.
    ui_prim::Hide(&m_aTag[nSlot].m_Prim);
  }
}

void CCampList::DrawPlate(uint32_t dwKind) {
  if (dwKind == kKindSound) {
    camp::Queue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
    camp::Queue(PrimHeader(&m_aHeaderBar[0]), sizeof(m_aHeaderBar));
    camp::Queue(PrimHeader(&m_Header), sizeof(CPrimSprt));
    // Uses the same states as LayoutPlate, so the arrows are queued only when they have been
    // built. Both go as one run, which relies on their lying side by side in the array.
    if (m_nState == kWidgetShown || m_nState == kScrolling) camp::Queue(PrimHeader(&m_aArrow[0]), sizeof(m_aArrow));
    return;
  }
  if (dwKind == kKindHorses || dwKind == kKindWeapons) camp::Queue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CCampList::DrawRow(uint32_t dwKind, int32_t nSlot) {
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  if (dwKind == kKindSound) {
    // Each kind queues as many glyphs as LayoutRow gives to LayPanelText, so a changed count has
    // to be changed in both.
    camp::Queue(PrimHeader(&m_aRowText[nSlot].m_aGlyph[0]), sizeof(CPrimSprt) * kRowGlyphs);
  } else if (dwKind == kKindHorses) {
    // The badge and tag are not queued for horses, since LayoutRow does not touch them there and
    // they may still hold a weapon row's contents.
    camp::Queue(PrimHeader(&m_aRowText[nSlot].m_aGlyph[0]), sizeof(CPrimSprt) * kHorseNameGlyphs);
    camp::Queue(PrimHeader(&m_aLevel[nSlot].m_aSprt[0]), sizeof(m_aLevel[nSlot]));
  } else if (dwKind == kKindWeapons) {
    camp::Queue(PrimHeader(&m_aRowText[nSlot].m_aGlyph[0]), sizeof(CPrimSprt) * kWeaponNameGlyphs);
    camp::Queue(PrimHeader(&m_aBadge[nSlot]), sizeof(CPrimSprt));
    camp::Queue(PrimHeader(&m_aTag[nSlot]), sizeof(CPrimSprt));
  }
}
