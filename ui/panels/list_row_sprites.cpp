/*
 * Lays out, hides and queues the sprite block of one weapon row or one horse row. Layout either
 * hides the whole block, for an empty record, or sets each of its parts again, so a block can be
 * reused for another record. Draw queues the block as it stands, hidden sprites included, so
 * Layout or HideAll must have run first.
 */
#include "ui/panels/list_row_sprites.h"

#include <cstddef>

#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/panels/info_names.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"

namespace {

template <class TRow>
void HideRow(TRow* pRow) {
  // Treats the block as one array of sprites, which holds only while the row struct has no members
  // but CPrimSprt: a weapon row is 40 + 1 + 1 = 42 of them.
  CPrimSprt* p = reinterpret_cast<CPrimSprt*>(pRow);
  for (size_t i = 0; i < sizeof(TRow) / sizeof(CPrimSprt); ++i) ui_prim::Hide(&p[i].m_Prim);
}

template <class TRow>
void QueueRow(TRow* pRow) {
  // m_aName must stay the first member, since the range starts there and runs for the size of the
  // whole row.
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(PrimHeader(&pRow->m_aName[0]), sizeof(TRow));
}

// A row's name at the alpha, all glyphs shown.
void LayName(CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszName, float fX, float fY, float fFitWidth,
             uint8_t byAlpha) {
  LayPanelText(pGlyphs, dwGlyphs, pszName, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 1280.0f, fFitWidth, kPanelAlignLeft);
  // LayPanelText takes no alpha, so it is put into the glyph colours afterwards.
  for (uint32_t i = 0; i < dwGlyphs; ++i) pGlyphs[i].m_dwColor = ui_prim::WithAlpha(pGlyphs[i].m_dwColor, byAlpha);
}

}  // namespace

void CWeaponRowSprites::HideAll() { HideRow(this); }

void CWeaponRowSprites::Layout(const S_WEAPON_SLOT& slot, bool bEquipped, float fX, float fY, float fNameWidth,
                               uint8_t byAlpha) {
  if (slot.m_dwWeaponId >= kWeaponIdEmpty) {
    HideAll();
    return;
  }
  LayName(m_aName, kNameGlyphs, GetWeaponNameText(slot.m_dwWeaponId), fX, fY, fNameWidth, byAlpha);
  const CUiCommonResources* pHolder = GetUiCommonResources();
  // The grade is the remainder of the id by 3: id 7 gives grade 1.
  SetStateBadgeSpriteB(pHolder, &m_GradeBadge, static_cast<int32_t>(slot.m_dwWeaponId % kWeaponGradeCount), fX + 262.0f,
                       fY + 5.0f, byAlpha);
  if (bEquipped) {
    SetTagSprite(pHolder, &m_Tag, 0, fX + 334.0f, fY + 5.0f);
  } else {
    ui_prim::Hide(&m_Tag.m_Prim);
  }
}

void CWeaponRowSprites::Draw() { QueueRow(this); }

void CHorseRowSprites::HideAll() { HideRow(this); }

void CHorseRowSprites::Layout(const S_HORSE_RECORD& horse, int32_t nRider, float fX, float fY, float fNameWidth,
                              uint8_t byAlpha) {
  if (horse.m_iBreed >= kHorseBreedCount) {
    HideAll();
    return;
  }
  char szName[kHorseNameBytes];
  FormatHorseName(szName, horse.m_iNameAdjective, horse.m_iNameNoun);
  LayName(m_aName, kNameGlyphs, szName, fX, fY, fNameWidth, byAlpha);
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildLevelText(pHolder, m_aLevel, GetHorsePanelLevel(horse.m_iExperience).nLevel, fX + 342.0f, fY, 24.0f, 36.0f,
                 byAlpha);
  if (nRider == 0 || nRider == 1) {
    SetStateBadgeSpriteA(pHolder, &m_Badge, nRider, fX + 350.0f, fY + 5.0f, 255);
  } else {
    ui_prim::Hide(&m_Badge.m_Prim);
  }
}

void CHorseRowSprites::Draw() { QueueRow(this); }
