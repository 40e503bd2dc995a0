/*
 * Turns a mask of skill bits into rows of label and text, and runs the panel through open, closing
 * and hidden. The open calls only record the bits and restart the counter; Update moves the state
 * on and lays out the prims, and Draw queues them as one block. An Update is therefore needed
 * between opening and drawing. The recorded rows outlive the open state, so the panel still shows
 * them while it closes.
 */
#include "ui/panels/bit_list_popup.h"

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"

namespace {

// Weapon skills, by bit.
constexpr const char* kWeaponSkillText[kWeaponSkillCount] = {
    plat::kCp1251<"Ударная волна после каждой атаки">.m_chars,  // shock wave after attacking
    plat::kCp1251<"Выше сродство со стихией и урон от стихии">.m_chars,  // element affinity and damage
    plat::kCp1251<"Особая атака становится истинной особой атакой">.m_chars,  // the true special attack
    plat::kCp1251<"Каждый сильный удар немного восполняет жизнь">.m_chars,  // life from heavy hits
    plat::kCp1251<"Шкала особой атаки быстро убывает, но особая атака сильнее">.m_chars,  // fast gauge, stronger special
    plat::kCp1251<"Преимущество, когда схватка заходит в тупик">.m_chars,  // deadlock advantage
    plat::kCp1251<"Намного выше атака и намного ниже защита">.m_chars,  // attack up, defence down
    plat::kCp1251<"Более длинные серии ударов">.m_chars,  // longer combos
    plat::kCp1251<"Стрелы отражаются во время атаки">.m_chars,  // arrows deflected while attacking
    plat::kCp1251<"Слабые враги падают сразу, офицеры получают тяжёлый урон">.m_chars,  // instant fells, heavy damage
};

// Horse skills, by bit.
constexpr const char* kHorseSkillText[kHorseSkillCount] = {
    plat::kCp1251<"Отражает стрелы на скаку">.m_chars,  // arrows deflected while running
    plat::kCp1251<"Лошадь после каждой победы">.m_chars,  // a horse after each victory
    plat::kCp1251<"Оружие после каждой победы">.m_chars,  // a weapon after each victory
    plat::kCp1251<"Шкала особой атаки наполняется верхом">.m_chars,  // special gauge refills riding
    plat::kCp1251<"Шкала серии ударов не убывает верхом">.m_chars,  // combo gauge holds riding
    plat::kCp1251<"Ударная волна при приземлении после высокого прыжка">.m_chars,  // shock wave on landing
    plat::kCp1251<"Больше урона врагам, на которых налетает">.m_chars,  // more run-into damage
    plat::kCp1251<"Может атаковать большие толпы">.m_chars,  // attacks large crowds
    plat::kCp1251<"Быстро плывёт против любого течения">.m_chars,  // swims fast
    plat::kCp1251<"Выдерживает тяжёлый урон">.m_chars,  // withstands heavy damage
    plat::kCp1251<"Скачет так же быстро, как самый знаменитый конь">.m_chars,  // runs like the famous horse
};

// Weapon bits 0 to 9 take cells 71 to 80, and the horse cells follow directly at 81.
constexpr int32_t kWeaponLabelCell = 71;
constexpr int32_t kHorseLabelCell = 81;
constexpr float kScreenCentreY = 360.0f;
constexpr float kFrameFade = 64.0f;

// Draw queues the whole block whatever the row count, so an unused row has to be hidden prim by
// prim.
void HideRow(CBitListPopup::S_ROW* pRow) {
  pRow->m_Icon.m_Prim.SetHidden(true);
  for (CPrimSprt& glyph : pRow->m_aGlyph) glyph.m_Prim.SetHidden(true);
}

}  // namespace

const char* GetWeaponSkillText(uint32_t dwBit) { return dwBit < kWeaponSkillCount ? kWeaponSkillText[dwBit] : ""; }
const char* GetHorseSkillText(uint32_t dwBit) { return dwBit < kHorseSkillCount ? kHorseSkillText[dwBit] : ""; }

CBitListPopup::CBitListPopup() {
  for (S_ROW& row : m_aRow) HideRow(&row);
}

void CBitListPopup::OpenFromMask10(const S_WEAPON_SLOT* pSlot) {
  if (pSlot == nullptr || pSlot->m_dwWeaponId >= kWeaponIdEmpty) return;
  Open(pSlot->m_dwAbilityBits, kWeaponSkillCount, kWeaponRows, 1);
}

void CBitListPopup::OpenFromMask11(const S_HORSE_RECORD* pHorse) {
  // A negative coat is no horse either.
  if (pHorse == nullptr || static_cast<uint32_t>(pHorse->m_iBreed) >= static_cast<uint32_t>(kHorseBreedCount)) return;
  Open(static_cast<uint32_t>(pHorse->m_iSkills), kHorseSkillCount, kHorseRows, 0);
}

// Gathers the bits in a local array first, so that a mask without usable bits leaves the shown
// rows alone. Mask 0b1011 gives bits 0, 1 and 3 in three rows; set bits beyond dwMaxRows are
// dropped from the top. dwMaxRows must not exceed kRows, the size of both arrays.
void CBitListPopup::Open(uint32_t dwMask, uint32_t dwBits, uint32_t dwMaxRows, uint8_t byKind) {
  uint32_t adwBit[kRows] = {};
  uint32_t dwFound = 0;
  for (uint32_t b = 0; b < dwBits && dwFound < dwMaxRows; ++b) {
    if ((dwMask >> b) & 1u) adwBit[dwFound++] = b;
  }
  if (dwFound == 0) return;
  for (uint32_t i = 0; i < dwFound; ++i) m_adwBit[i] = adwBit[i];
  m_dwRowCount = dwFound;
  m_byKind = byKind;
  m_dwState = kStateOpen;
  // Called every frame, this keeps the counter from passing 1 in Update, which holds the panel
  // open. It also brings a closing panel back to full size.
  m_dwCounter = 0;
}

// After the last open call the first Update counts to 1 and stays open; the second reaches 2,
// switches to closing and lays out step 0. Steps 1 to 7 follow, and the update that counts to 8
// hides the panel.
void CBitListPopup::Update() {
  if (m_dwState == kStateHidden) return;
  ++m_dwCounter;
  if (m_dwState == kStateClosing) {
    if (m_dwCounter > kCloseFrames - 1) {
      m_dwState = kStateHidden;
      return;
    }
  } else if (m_dwState == kStateOpen && m_dwCounter > 1) {
    m_dwState = kStateClosing;
    m_dwCounter = 0;
  }
  Layout();
}

void CBitListPopup::Layout() {
  if (m_dwState == kStateClosing) {
    // Narrows to nothing about the screen centre.
    const float afOffset[2] = {0.0f, 0.0f};
    SetTransZoomToTarget(&m_Trans, afOffset, static_cast<int32_t>(m_dwCounter), static_cast<int32_t>(kCloseFrames),
                         0.0f, 1.0f);
  } else {
    // Undoes the zoom left by an earlier closing, which would otherwise still squeeze a reopened
    // panel.
    m_Trans.m_dwEnable = 0;
    m_Trans.m_fScaleX = m_Trans.m_fScaleY = 1.0f;
    m_Trans.m_fOffsetX = m_Trans.m_fOffsetY = 0.0f;
  }

  const CUiCommonResources* pHolder = GetUiCommonResources();
  // Three rows make 96 units, so the top is 360 - 48 = 312 and the rows start at 312, 344 and 376.
  const float fHeight = static_cast<float>(m_dwRowCount) * kRowHeight;
  const float fTop = kScreenCentreY - fHeight / 2.0f;
  BuildSoftBoxQuads(pHolder, m_aFrame, kFrameX, fTop, kFrameWidth, fHeight, kFrameFade, kFrameFade);

  CUiFontSet* pFonts = GetUiFontSet();
  for (uint32_t i = 0; i < kRows; ++i) {
    S_ROW& row = m_aRow[i];
    // Clears rows left over from a longer list.
    if (i >= m_dwRowCount) {
      HideRow(&row);
      continue;
    }
    const float fY = fTop + static_cast<float>(i) * kRowHeight;
    const uint32_t dwBit = m_adwBit[i];
    const bool bWeapon = m_byKind != 0;
    const int32_t nCell = (bWeapon ? kWeaponLabelCell : kHorseLabelCell) + static_cast<int32_t>(dwBit);
    SetLabelSprite4x23(pHolder, &row.m_Icon, nCell, kFrameX, fY);
    const char* pszText = bWeapon ? GetWeaponSkillText(dwBit) : GetHorseSkillText(dwBit);
    if (pFonts != nullptr) {
      // The style is written into the font set's own layout, which other text code can change, so
      // it is set again for each row. The fit width of 760 ends at the frame's right edge: 328 +
      // 760 = 192 + 896.
      CUiFontSet::SetTextStyle(&pFonts->m_Text, kTextX, fY + 2.0f, 18.0f, 28.0f);
      pFonts->m_Text.m_fWrapWidth = 1280.0f;
      pFonts->m_Text.m_fFitWidth = 760.0f;
      BuildTextPrims(pFonts, PrimHeader(&row.m_aGlyph[0]), pszText, kRowGlyphs, true);
    }
    // Without a font set nothing was laid: the glyphs stay hidden.
    for (CPrimSprt& glyph : row.m_aGlyph) glyph.m_Prim.SetHidden(pFonts == nullptr);
  }
}

void CBitListPopup::Draw() {
  if (m_dwState == kStateHidden) return;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // Runs from m_Trans to the end of m_TransEnd, so it relies on the order in which the class
  // declares these members. A prim placed between them is queued too and must keep the run
  // unbroken.
  pQueue->AddRange(PrimHeader(&m_Trans),
                   reinterpret_cast<const uint8_t*>(&m_TransEnd + 1) - reinterpret_cast<const uint8_t*>(&m_Trans));
}
