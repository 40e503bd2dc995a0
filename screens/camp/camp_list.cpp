#include "screens/camp/camp_list.h"

#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/horse_record.h"
#include "screens/camp/camp_input.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_names.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"

namespace {

constexpr float kListFrameX = 164.0f, kListFrameY = 200.0f, kListFrameW = 446.0f, kListFrameH = 368.0f;
constexpr float kListX = 164.0f, kListY = 208.0f, kListRowWidth = 336.0f, kListCorner = 64.0f;
constexpr int32_t kListRows = 8;

// An item index of 8 or more reads record 0, as the pages have always done.
uint32_t CampListItem(int32_t nItem) {
  return nItem >= 0 && nItem < static_cast<int32_t>(kHorseRecordCount) ? static_cast<uint32_t>(nItem) : 0;
}

}  // namespace

CCampList::CCampList() {
  InitRows();
  for (int32_t s = 0; s < kRowBlocks; ++s) HideRow(s);
}

void CCampList::HideRow(int32_t nSlot) {
  for (CPrimSprt& glyph : m_aRowText[nSlot].m_aGlyph) ui_prim::Hide(&glyph.m_Prim);
  ui_prim::Hide(&m_aBadge[nSlot].m_Prim);
  ui_prim::Hide(&m_aTag[nSlot].m_Prim);
  for (CPrimSprt& glyph : m_aLevel[nSlot].m_aSprt) ui_prim::Hide(&glyph.m_Prim);
}

void CCampList::OnSetup() {
  m_dwOfficer = kOfficerNone;
  m_dwMode = kModeAfterSetup;
  m_dwBlink = 0;
}

void CCampList::SetupCampList(uint32_t dwKind, int32_t nCount, int32_t nTopItem) {
  if (dwKind != kKindHorses && dwKind != kKindWeapons) return;
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_aFrame, kListFrameX, kListFrameY, kListFrameW, kListFrameH,
                       kListCorner, kListCorner);
  Setup(dwKind, nCount, kListRows, kListRowWidth, nTopItem, kListX, kListY);
}

void CCampList::LayoutPlate(uint32_t /*dwKind*/) {}

void CCampList::LayoutRow(uint32_t dwKind, int32_t nSlot, int32_t nItem, float fX, float fY, bool /*bCursor*/) {
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  const CGameData* pData = GetGameData();
  const CUiCommonResources* pHolder = GetUiCommonResources();
  if (pData == nullptr || (dwKind != kKindHorses && dwKind != kKindWeapons)) {
    HideRow(nSlot);
    return;
  }
  CPrimSprt* pGlyphs = m_aRowText[nSlot].m_aGlyph;
  if (dwKind == kKindHorses) {
    const S_HORSE_RECORD& horse = pData->m_aHorseRecord[CampListItem(nItem)];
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
  const uint32_t dwOfficer = m_dwOfficer < kCharaCount ? m_dwOfficer : 0;
  const S_CHARA_RECORD& record = pData->m_aCharaRecord[dwOfficer];
  const uint32_t dwItem = CampListItem(nItem);
  const S_WEAPON_SLOT& slot = record.m_weaponSlots[dwItem];
  if (slot.m_dwWeaponId >= kWeaponIdEmpty) {
    HideRow(nSlot);
    return;
  }
  LayPanelText(pGlyphs, kWeaponNameGlyphs, GetWeaponNameText(slot.m_dwWeaponId), fX + 46.0f, fY + 5.0f, 20.0f, 32.0f,
               1280.0f, 0.0f, kPanelAlignLeft);
  SetStateBadgeSpriteB(pHolder, &m_aBadge[nSlot], static_cast<int32_t>(slot.m_dwWeaponId % kWeaponGradeCount),
                       fX + 262.0f, fY + 5.0f, 255);
  if (record.m_dwCurrentSlot == dwItem) {
    SetTagSprite(pHolder, &m_aTag[nSlot], 0, fX + 334.0f, fY + 5.0f);
  } else {
    ui_prim::Hide(&m_aTag[nSlot].m_Prim);
  }
}

void CCampList::DrawPlate(uint32_t dwKind) {
  if (dwKind == kKindHorses || dwKind == kKindWeapons) camp::Queue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CCampList::DrawRow(uint32_t dwKind, int32_t nSlot) {
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  if (dwKind == kKindHorses) {
    camp::Queue(PrimHeader(&m_aRowText[nSlot].m_aGlyph[0]), sizeof(CPrimSprt) * kHorseNameGlyphs);
    camp::Queue(PrimHeader(&m_aLevel[nSlot].m_aSprt[0]), sizeof(m_aLevel[nSlot]));
  } else if (dwKind == kKindWeapons) {
    camp::Queue(PrimHeader(&m_aRowText[nSlot].m_aGlyph[0]), sizeof(CPrimSprt) * kWeaponNameGlyphs);
    camp::Queue(PrimHeader(&m_aBadge[nSlot]), sizeof(CPrimSprt));
    camp::Queue(PrimHeader(&m_aTag[nSlot]), sizeof(CPrimSprt));
  }
}
