/*
 * Lets a player pick whose controls to edit, switch camera inversion and vibration, and rebind
 * actions by pressing the wanted input. Update hands each frame to one Step method chosen by
 * m_iPageState, while m_iStep holds the progress; its numbers do not overlap between pages. The
 * route is player choice, settings, automatic pad set-up, key list, then back to settings. Steps
 * wait for a widget to finish opening or closing before they go on. Bindings live in the key map,
 * shared under a mutex; the other values go to the game settings. Init must run before Enter, and
 * Enter before Update.
 */
#include "screens/options/opt_key_config_page.h"

#include <cmath>
#include <cstddef>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/save/game_data.h"
#include "battle/tables/battle_texts.h"
#include "platform/text_cp1251.h"
#include "screens/options/opt_command.h"
#include "screens/screen_helpers.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_frame.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Bit numbers, not masks: InputBit turns each into the mask that is tested against an input
// record.
constexpr uint32_t kBitBack = 2, kBitDecide = 3, kBitUp = 11, kBitDown = 12, kBitLeft = 13, kBitRight = 14;
constexpr uint32_t kSeMove = 1, kSeDecide = 2, kSeBack = 3;
constexpr uint32_t kGuideSelect = 4, kGuideChange = 38, kGuideCapture = 39;
constexpr uint32_t kHelpMessage = 21;
// Keyboard scan codes as IsKeyPressed takes them, not virtual-key codes. StepCapture reserves
// these three keys, so they cannot be bound to an action.
constexpr uint32_t kKeyEscape = 0x01, kKeyTab = 0x0F, kKeyF12 = 0x58;
constexpr float kCaptionX = 620.0f;

// Indexed by the row on screen, not by the entry in the key map; GetKeyConfigEntry translates from
// one to the other. A change of order here needs the same change in kKeyConfigOrder, or a row
// would show one action and rebind another.
constexpr const char* kActionNames[kPlayerKeyCount] = {
    plat::kCp1251<"Влево">.m_chars,           plat::kCp1251<"Вправо">.m_chars,          plat::kCp1251<"Вперёд">.m_chars,
    plat::kCp1251<"Назад">.m_chars,           plat::kCp1251<"Обычная атака ">.m_chars,  plat::kCp1251<"Мощная атака">.m_chars,
    plat::kCp1251<"Атака Равок">.m_chars,     plat::kCp1251<"Особая атака">.m_chars,    plat::kCp1251<"Прыжок">.m_chars,
    plat::kCp1251<"Блокирование">.m_chars,    plat::kCp1251<"Уклонение">.m_chars,       plat::kCp1251<"Призвать  коня">.m_chars,
    plat::kCp1251<"Имя / Жизнь">.m_chars,     plat::kCp1251<"Карта">.m_chars,           plat::kCp1251<"Камера  влево">.m_chars,
    plat::kCp1251<"Камера  вправо">.m_chars,  plat::kCp1251<"Камера вверх ">.m_chars,   plat::kCp1251<"Камера вниз ">.m_chars,
    plat::kCp1251<"Пауза">.m_chars,           plat::kCp1251<"Переустановить  камеру">.m_chars,
};
constexpr const char* kHeaderNames[3] = {plat::kCp1251<"Действие">.m_chars, plat::kCp1251<"Клавиатура">.m_chars,
                                         plat::kCp1251<"Геймпад ">.m_chars};
constexpr const char* kAskAutoSetup = plat::kCp1251<"Вы хотите установить авто-управление?">.m_chars;
constexpr const char* kPadSetUp =
    plat::kCp1251<"Геймпад установлен, если необходимо измените параметры по отдельности.">.m_chars;
constexpr const char* kPadNotSetUp =
    plat::kCp1251<"Невозможно  установить геймпад в автоматической настройки \nПожалуйста настройте вручную.">.m_chars;
constexpr const char* kDuplicate = plat::kCp1251<"Кнопки уже распределены по действиям.">.m_chars;
constexpr const char* kTakenBy1 = plat::kCp1251<"Этот джойстик уже находится в использовании Игроком 1.">.m_chars;
constexpr const char* kTakenBy2 = plat::kCp1251<"Этот джойстик уже находится в использовании Игроком 2.">.m_chars;

void ShowGuide(uint32_t dwText, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, bAtOnce);
}

S_INPUT_SOURCE NoneSource() { return S_INPUT_SOURCE{}; }

// Compares all five fields, so a source has to start from NoneSource and leave the fields it does
// not use at their defaults. A stray direction on a button, for instance, would make two captures
// of the same button look different and let a duplicate through.
bool SameSource(const S_INPUT_SOURCE& a, const S_INPUT_SOURCE& b) {
  return a.device == b.device && a.index == b.index && a.isAxis == b.isAxis && a.isHat == b.isHat &&
         a.direction == b.direction;
}

// Rescales what lies outside the dead zone so that the result starts at 0 at its edge and reaches
// 1 at full deflection. With a dead zone of 0.25, a value of 0.5 gives (0.5 - 0.25) / 0.75 = 0.33,
// -0.5 gives -0.33, and 0.2 gives 0. The first test also keeps the divisor from becoming zero.
float NormaliseAxis(float fValue, float fDeadZone) {
  if (!(fDeadZone < 1.0f)) return 0.0f;  // a dead zone of the whole range lets nothing through
  if (fValue > fDeadZone) return (fValue - fDeadZone) / (1.0f - fDeadZone);
  if (fValue < -fDeadZone) return (fValue + fDeadZone) / (1.0f - fDeadZone);
  return 0.0f;
}

// Whether any binding of the player's map still uses the controller.
bool MapUsesController(const S_PLAYER_PAD& pad, int32_t iController) {
  // The caller holds the key map lock. A player without entries counts as using no controller, and
  // both columns are searched because the answer decides whether the controller is given up.
  if (pad.entries == nullptr) return false;
  const uint32_t dwCount = pad.count < kPlayerKeyCount ? pad.count : kPlayerKeyCount;
  for (uint32_t e = 0; e < dwCount; ++e) {
    if (pad.entries[e].keyboard.device == iController || pad.entries[e].controller.device == iController) return true;
  }
  return false;
}

}  // namespace

const char* GetKeyConfigActionName(int32_t iRow) {
  return iRow >= 0 && iRow < static_cast<int32_t>(kPlayerKeyCount) ? kActionNames[iRow] : "";
}

// Turns a row into its index in the key map. An invalid row gives -1, which becomes a huge number
// once cast to unsigned and so fails the callers' test against the entry count.
int32_t GetKeyConfigEntry(int32_t iRow) {
  return iRow >= 0 && iRow < static_cast<int32_t>(kPlayerKeyCount) ? static_cast<int32_t>(kKeyConfigOrder[iRow]) : -1;
}

// Judges a captured input before it is stored. Duplicates are looked for first, so an input that
// is both a duplicate and on the other player's controller is reported as a duplicate. It reads
// the live map, so the caller must hold the key map lock until the result has been acted on.
EKeyConfigVerdict TestKeyConfigCandidate(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bKeyboardColumn,
                                         const S_INPUT_SOURCE& candidate, int32_t iOtherPlayersController) {
  if (pad.entries != nullptr) {
    const uint32_t dwCount = pad.count < kPlayerKeyCount ? pad.count : kPlayerKeyCount;
    for (uint32_t e = 0; e < dwCount; ++e) {
      // The entry being edited is left out, so pressing the input it already has is accepted
      // instead of being refused as its own duplicate.
      if (e == dwEntry) continue;
      // Only the column being changed is compared.
      const S_INPUT_SOURCE& other = bKeyboardColumn ? pad.entries[e].keyboard : pad.entries[e].controller;
      if (SameSource(other, candidate)) return kKeyConfigDuplicate;
    }
  }
  // The range test limits this refusal to controllers. A player without one is stored as
  // kNoController, and a candidate from another kind of device must not be compared with that.
  if (candidate.device >= 0 && candidate.device <= kInputDeviceMaxPad && candidate.device == iOtherPlayersController) {
    return kKeyConfigOtherPlayer;
  }
  return kKeyConfigAccepted;
}

// The player number is zero-based while the texts count from one: 0 gives the text for player 1.
// An accepted verdict gives an empty string.
const char* GetKeyConfigRefusalText(EKeyConfigVerdict eVerdict, int32_t iOtherPlayer) {
  switch (eVerdict) {
    case kKeyConfigDuplicate:
      return kDuplicate;
    case kKeyConfigOtherPlayer:
      return iOtherPlayer == 0 ? kTakenBy1 : kTakenBy2;
    default:
      return "";
  }
}

// Reports the first input found, in a fixed order: keys by code, then controllers by number, and
// within a controller buttons, first hat, axes. Without any input it returns false and leaves
// *pCandidate as it was, so the caller can simply try again in the next frame.
bool CaptureKeyConfigInput(S_INPUT_SOURCE* pCandidate) {
  for (uint32_t k = 0; k < 256; ++k) {
    if (IsKeyPressed(k)) {
      *pCandidate = NoneSource();
      pCandidate->device = kInputDeviceKeyboard;
      pCandidate->index = static_cast<int32_t>(k);
      return true;
    }
  }
  const uint32_t dwPads = GetControllerCount();
  for (uint32_t c = 0; c < dwPads && c <= static_cast<uint32_t>(kInputDeviceMaxPad); ++c) {
    const S_PAD_DEVICE* pPad = GetPadDevice(c);
    if (pPad == nullptr) continue;
    // Started afresh for each controller, so no field found on one device is carried over to the
    // next.
    S_INPUT_SOURCE source = NoneSource();
    source.device = static_cast<int32_t>(c);
    if (pPad->buttons != nullptr) {
      for (uint32_t b = 0; b < pPad->buttonCount; ++b) {
        if (pPad->buttons[b] != 0.0f) {
          source.index = static_cast<int32_t>(b);
          *pCandidate = source;
          return true;
        }
      }
    }
    if (pPad->hatCount > 0) {
      // Keeps the directions that are down now and were up before, so a hat already held does not
      // count. With 0101 now and 0001 before, 0100 remains and the loop stores index 2. If several
      // are new, the lowest bit wins.
      const uint32_t dwNew = pPad->hatBits[0] & ~pPad->previousHatBits[0];
      for (int32_t d = 0; d < 4; ++d) {
        if ((dwNew & (1u << d)) != 0) {
          source.isHat = 1;
          source.index = d;
          *pCandidate = source;
          return true;
        }
      }
    }
    if (pPad->axes != nullptr && pPad->previousAxes != nullptr) {
      for (uint32_t a = 0; a < pPad->axisCount && a < kMaxPadAxes; ++a) {
        // An axis counts in the frame in which it leaves the dead zone, not while it is held out.
        // With a dead zone of 0.2, moving from 0.1 to 0.6 gives 0 before and 0.5 now, which is a
        // positive capture; staying at 0.6 gives nothing. A swing straight from one side to the
        // other also counts, for the new side.
        const float fNow = NormaliseAxis(pPad->axes[a], pPad->deadZone);
        const float fBefore = NormaliseAxis(pPad->previousAxes[a], pPad->deadZone);
        int32_t iDirection = -1;
        if (!(fBefore > 0.0f) && fNow > 0.0f) iDirection = kAxisPositive;
        else if (!(fBefore < 0.0f) && fNow < 0.0f) iDirection = kAxisNegative;
        if (iDirection < 0) continue;
        source.isAxis = 1;
        source.direction = iDirection;
        source.index = static_cast<int32_t>(a);
        *pCandidate = source;
        return true;
      }
    }
  }
  return false;
}

// --- the key list -------------------------------------------------------------------------------

void CKeyConfigList::LayoutHeaders() {
  // Builds the frame, sets up the scrolling list and lays out the three column headings. The list
  // is set up before the font is looked up, so it gets its size and position even when there is no
  // font set and the headings are left out.
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_Header.m_aFrame, 128.0f, 180.0f, 1024.0f, 448.0f, 32.0f, 32.0f);
  Setup(0, kItems, kVisibleRows, 914.0f, 0, 96.0f, 224.0f);
  CUiFontSet* pFont = GetUiFontSet();
  if (pFont == nullptr) return;
  // Each field begins where the one before ends: 170 + 340 = 510 and 510 + 352 = 862. The text
  // origins are the middles, 340, 686 and 990.
  constexpr float kX[3] = {170.0f, 510.0f, 862.0f};
  constexpr float kWidth[3] = {340.0f, 352.0f, 256.0f};
  for (int32_t i = 0; i < 3; ++i) {
    // Centred in its field: the origin is the field's middle.
    CUiFontSet::SetTextStyle(&pFont->m_Text, kX[i] + kWidth[i] * 0.5f, 184.0f, 24.0f, 32.0f);
    pFont->m_Text.m_fWrapWidth = kWidth[i];
    pFont->m_Text.m_nAlign = 1;
    BuildTextPrims(pFont, &m_Header.m_aGlyph[i][0].m_Prim, kHeaderNames[i], kHeaderGlyphs, true);
  }
}

// Fills one of the row blocks with the texts of a list item. nSlot selects the block that holds
// the glyphs and nItem the action shown in it; the two differ once the list has scrolled. A slot
// outside the blocks is ignored, as writing there would run past m_aRowText.
void CKeyConfigList::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  (void)dwPhase, (void)bCursor;
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  CUiFontSet* pFont = GetUiFontSet();
  if (pFont == nullptr) return;
  const int32_t iEntry = GetKeyConfigEntry(nItem);
  // The two binding names are copied out under the lock; the name buffer is shared.
  char aszBinding[2][kBindingNameSize + 1] = {};
  if (iEntry >= 0 && (m_iPlayer == 0 || m_iPlayer == 1)) {
    CKeyMapLock lock(GetKeyMapMutex());
    const S_PLAYER_PAD& pad = GetKeyMap(static_cast<uint32_t>(m_iPlayer));
    if (pad.entries != nullptr && static_cast<uint32_t>(iEntry) < pad.count) {
      const S_INPUT_SOURCE* apSource[2] = {&pad.entries[iEntry].keyboard, &pad.entries[iEntry].controller};
      for (int32_t c = 0; c < 2; ++c) {
        const char* pszName = GetBindingName(*apSource[c]);
        // Each name is copied before the next call to GetBindingName can overwrite the buffer.
        // Longer names are cut at kBindingNameSize; the array is zeroed and has one byte more, so
        // the text stays terminated.
        for (uint32_t i = 0; pszName != nullptr && i < kBindingNameSize && pszName[i] != '\0'; ++i) {
          aszBinding[c][i] = pszName[i];
        }
      }
    }
  }
  const char* apszText[3] = {GetKeyConfigActionName(nItem), aszBinding[0], aszBinding[1]};
  // The column offsets repeat the widths of the first two headings, 340 and 340 + 352 = 692.
  // Change them together with LayoutHeaders, or the texts drift away from their headings.
  constexpr float kOffset[3] = {0.0f, 340.0f, 692.0f};
  constexpr float kWidth[3] = {328.0f, 340.0f, 212.0f};
  for (int32_t i = 0; i < 3; ++i) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, fX + 46.0f + kOffset[i], fY + 5.0f, 24.0f, 32.0f);
    pFont->m_Text.m_fWrapWidth = kWidth[i];
    BuildTextPrims(pFont, &m_aRowText[nSlot].m_aGlyph[i][0].m_Prim, apszText[i], kRowGlyphs, true);
  }
}

void CKeyConfigList::DrawPlate(uint32_t dwPhase) {
  (void)dwPhase;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // Queues the whole header as one block of memory from its first frame primitive. m_aFrame must
  // therefore stay the first member of the struct, and everything after it must be primitives the
  // queue can walk through.
  pQueue->AddRange(PrimHeader(&m_Header.m_aFrame[0]), sizeof(m_Header));
}

void CKeyConfigList::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  (void)dwPhase;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || nSlot < 0 || nSlot >= kRowBlocks) return;
  for (int32_t i = 0; i < 3; ++i) {
    // Stops before the queue's list of ranges gets longer than 1023. The columns go in from left
    // to right, so a full queue loses the right-hand ones first.
    if (pQueue->GetRangeCount() >= 1023) return;
    pQueue->AddRange(PrimHeader(&m_aRowText[nSlot].m_aGlyph[i][0]), sizeof(m_aRowText[nSlot].m_aGlyph[i]));
  }
}

// --- the page -----------------------------------------------------------------------------------

void COptKeyConfigPage::Init(COptionRoutine* pOwner, COptCommand* pCommand, CMenuFrame* pFrame, CKeyConfigList* pList) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_pFrame = pFrame;
  m_pList = pList;
  m_iPageState = kPagePlayer;
  m_iNextPageState = kPageStay;
  m_iStep = 0;
  m_iCountdown = 0;
  m_iHelpState = kHelpHidden;
  m_iHelpCounter = 0;
  m_afHelpPos[0] = 338.0f;
  m_afHelpPos[1] = 120.0f;
  BuildSoftBoxQuads(GetUiCommonResources(), m_Help.m_aFrame, m_afHelpPos[0], m_afHelpPos[1], 588.0f, 46.0f, 32.0f,
                    32.0f);
  if (CUiFontSet* pFont = GetUiFontSet()) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, 338.0f, 128.0f, 24.0f, 32.0f);
    pFont->m_Text.m_fWrapWidth = 588.0f;
    BuildTextPrims(pFont, &m_Help.m_aGlyph[0].m_Prim, GetSystemMessageText(kHelpMessage), kHelpGlyphs, true);
  }
  // Writes the two zoom primitives for the hidden state, so they hold valid values before the
  // panel is first opened.
  UpdateHelpPanel();
}

// Reads the input of the player being edited, so the other player cannot operate the pages behind
// the player choice. As long as no player is chosen, this falls back to the first one.
bool COptKeyConfigPage::Pressed(uint32_t dwBit) const {
  const uint32_t dwPlayer = m_iPlayer == 1 ? 1u : 0u;
  return (GetInputRecord(dwPlayer).pressed & InputBit(dwBit)) != 0;
}

bool COptKeyConfigPage::Repeat(uint32_t dwBit) const {
  const uint32_t dwPlayer = m_iPlayer == 1 ? 1u : 0u;
  return (GetInputRecord(dwPlayer).repeat & InputBit(dwBit)) != 0;
}

// Starts the page at the player choice and loads both players' values from the game data, so a
// later choice of either needs no further loading.
void COptKeyConfigPage::Enter() {
  m_iPageState = kPagePlayer;
  m_iNextPageState = kPageStay;
  m_iStep = 0;
  // Lies outside the two player rows, so nothing is selected until StepPlayerChoice sets the
  // cursor to 0 once the rows are shown.
  m_iRowCursor = 5;
  m_iPlayer = kNoPlayer;
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  for (int32_t p = 0; p < 2; ++p) {
    for (uint32_t r = 0; r < S_KEY_CONFIG_ROWS::kRowCount; ++r) m_aaiKeyRows[p][r] = settings.m_aKeyConfig[p].m_aiRow[r];
    // The last slot, after the sixteen key rows, carries m_iExtra, which is stored and reset
    // together with them.
    m_aaiKeyRows[p][16] = settings.m_aKeyConfig[p].m_iExtra;
    // Both inversions of a player lie side by side, vertical first: the horizontal one of the
    // second player is at 1 * 2 + 1 = 3. Any nonzero stored value becomes 1, so the toggles can
    // rely on 0 and 1.
    m_aiInvert[p * 2] = settings.m_aiCameraInvertV[p] != 0 ? 1 : 0;
    m_aiInvert[p * 2 + 1] = settings.m_aiCameraInvertH[p] != 0 ? 1 : 0;
    // The sense is that of the setting: 1 means vibration is off.
    m_aiVibration[p] = settings.m_aiVibrationOff[p] != 0 ? 1 : 0;
  }
  BuildPlayerRows();
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->SetCursor(1, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowGuide(kGuideSelect, false);
  if (CMessageBox* pBox = GetMessageBox()) pBox->Reset();
}

// The rows start disabled, and StepPlayerChoice enables them once the menu is fully shown. Enter
// and the way back from the settings both use this, so both begin in the same state.
void COptKeyConfigPage::BuildPlayerRows() {
  m_pCommand->ClearRows();
  m_pCommand->AddRow(10);
  m_pCommand->AddRow(11);
  m_pCommand->SetRowEnabled(10, false);
  m_pCommand->SetRowEnabled(11, false);
  m_abyPlayerRow[0] = m_abyPlayerRow[1] = 0;
  m_pCommand->m_byLastAtBottom = 0;
}

void COptKeyConfigPage::BuildSettingsRows() {
  m_pCommand->ClearRows();
  constexpr int32_t kIds[5] = {kOptRowInvertV, kOptRowInvertH, kOptRowVibration, 14, kOptRowDefaults};
  m_iRowCount = 5;
  for (int32_t r = 0; r < m_iRowCount; ++r) {
    // The kind is simply the position, so the order of kIds must follow the values of the row
    // kinds. A row added or moved in one place alone would make a row carry out the action of
    // another.
    m_aiRowKind[r] = r;
    m_abyRowEnabled[r] = 1;
    m_pCommand->AddRow(kIds[r]);
  }
  m_byVibrationRow = 1;
  m_pCommand->m_byLastAtBottom = 1;
  CopyValuesToCommand();
}

void COptKeyConfigPage::CopyValuesToCommand() {
  const int32_t p = m_iPlayer == 1 ? 1 : 0;
  m_pCommand->m_aiKey[COptCommand::kKeyInvertV] = m_aiInvert[p * 2];
  m_pCommand->m_aiKey[COptCommand::kKeyInvertH] = m_aiInvert[p * 2 + 1];
  m_pCommand->m_aiKey[COptCommand::kKeyVibration] = m_aiVibration[p];
}

// Updates the menu rows and the game data together, so a change is stored at once and needs no
// confirmation. It covers inversion and vibration; the key rows are written by ResetPlayerDefaults
// and on leaving the key list.
void COptKeyConfigPage::StorePlayerValues() {
  const int32_t p = m_iPlayer == 1 ? 1 : 0;
  CopyValuesToCommand();
  if (CGameData* pData = GetGameData()) {
    pData->m_Settings.m_aiCameraInvertV[p] = m_aiInvert[p * 2];
    pData->m_Settings.m_aiCameraInvertH[p] = m_aiInvert[p * 2 + 1];
    pData->m_Settings.m_aiVibrationOff[p] = m_aiVibration[p];
  }
}

void COptKeyConfigPage::ShowRowGuide(bool bAtOnce) {
  // A cursor outside the rows is treated as the key list row, which gives the select guide. Kinds
  // up to kRowVibration are changed with left and right and get the change guide.
  const int32_t iKind = m_iRowCursor >= 0 && m_iRowCursor < m_iRowCount ? m_aiRowKind[m_iRowCursor] : kRowKeyList;
  ShowGuide(iKind <= kRowVibration ? kGuideChange : kGuideSelect, bAtOnce);
}

// Used both after the player choice and on the way back from the key list. Step 10 then waits for
// the menu to be shown before it places the cursor.
void COptKeyConfigPage::OpenSettings() {
  m_iPageState = kPageSettings;
  m_iNextPageState = kPageStay;
  m_iStep = 10;
  m_iRowCursor = 0;
  BuildSettingsRows();
  m_pCommand->Open();
  ShowRowGuide(false);
  if (m_pFrame != nullptr) m_pFrame->SetCaptionId(m_iPlayer, kCaptionX);
}

// Resets every setting of the chosen player: the key rows in the page and in the game data, the
// live key map, inversion and vibration. The page's copy must be reset too, because leaving the
// key list writes it to the game data and would otherwise bring the old rows back.
void COptKeyConfigPage::ResetPlayerDefaults() {
  const int32_t p = m_iPlayer == 1 ? 1 : 0;
  int32_t aiRows[S_KEY_CONFIG_ROWS::kRowCount] = {};
  CGameData::ResetKeyConfigRows(aiRows);
  for (uint32_t r = 0; r < S_KEY_CONFIG_ROWS::kRowCount; ++r) m_aaiKeyRows[p][r] = aiRows[r];
  m_aaiKeyRows[p][16] = 0;
  if (CGameData* pData = GetGameData()) {
    for (uint32_t r = 0; r < S_KEY_CONFIG_ROWS::kRowCount; ++r) pData->m_Settings.m_aKeyConfig[p].m_aiRow[r] = aiRows[r];
    pData->m_Settings.m_aKeyConfig[p].m_iExtra = 0;
  }
  // The defaults of the map take the known-gamepad defaults for the player as well.
  ApplyDefaultKeyMap(static_cast<uint32_t>(p));
  m_aiInvert[p * 2] = m_aiInvert[p * 2 + 1] = 0;
  m_aiVibration[p] = 0;
  StorePlayerValues();
  // Vibration is on again, so the pad mode has to follow. Unlike ToggleValue, this gives no test
  // rumble and the page goes on taking input.
  SetPlayerPadMode(static_cast<uint32_t>(p), 0);
}

// The caller must make sure that the cursor is on one of the three value rows, since whatever is
// not an inversion is handled as vibration here. With two values, left and right do the same
// thing.
void COptKeyConfigPage::ToggleValue() {
  const int32_t p = m_iPlayer == 1 ? 1 : 0;
  const int32_t iKind = m_aiRowKind[m_iRowCursor];
  PlayUiSe(kSeMove, 1.0f);
  if (iKind == kRowInvertV || iKind == kRowInvertH) {
    int32_t& iValue = m_aiInvert[p * 2 + (iKind == kRowInvertH ? 1 : 0)];
    iValue = iValue == 0 ? 1 : 0;
    StorePlayerValues();
    return;
  }
  m_aiVibration[p] = m_aiVibration[p] == 0 ? 1 : 0;
  StorePlayerValues();
  SetPlayerPadMode(static_cast<uint32_t>(p), m_aiVibration[p]);
  if (m_aiVibration[p] != 0) return;
  // Vibration back on: a short test rumble, during which the page takes no input.
  int32_t iController = kNoController;
  {
    CKeyMapLock lock(GetKeyMapMutex());
    // The number is copied under the lock and used after it, so the key map is not held while the
    // rumble is started.
    iController = GetConfiguredControllers()[p];
  }
  if (iController >= 0 && iController <= kInputDeviceMaxPad) {
    SetPadVibration(iController, 1, 0xC0, kRumbleFrames, kRumbleFrames);
  }
  // The wait runs even when the player has no controller; step 13 counts it down and returns to
  // step 11.
  m_iCountdown = kRumbleFrames;
  m_iStep = 13;
}

// Puts the message box straight into its shown state at full zoom, without an opening phase. A
// question is answered through m_nAnswer and a plain notice through m_nConfirmWait; the steps that
// follow poll the matching field. Without a message box nothing happens, so those steps also have
// to go on when the box is null.
void COptKeyConfigPage::ShowNotice(const char* pszText, bool bQuestion) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) return;
  const auto dwPlayer = static_cast<uint32_t>(m_iPlayer == 1 ? 1 : 0);
  pBox->Setup(280.0f, 312.0f, 720.0f, 96.0f);
  pBox->SetText(pszText, bQuestion);
  if (bQuestion) {
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_nCursor = 1;  // on no
    pBox->m_dwPlayer = dwPlayer;
    pBox->m_byCancelAllowed = 1;
    pBox->m_dwQuestionFrames = 0;
  } else {
    pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
    pBox->m_dwConfirmPlayer = dwPlayer;
    pBox->m_dwConfirmFrames = 0;
  }
  pBox->m_nState = kWidgetShown;
  pBox->m_nCounter = 0;
  LayoutWidgetZoom(&pBox->m_Zoom, kWidgetShown, 0, 1.0f);
}

// Returns true once the player has left with back and the menu has closed. The menu and the
// message box are updated first, so the step sees their state of this frame.
bool COptKeyConfigPage::Update() {
  m_pCommand->Update();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  switch (m_iPageState) {
    case kPagePlayer:
      // Must be tested before StepPlayerChoice, whose step 2 opens the settings as soon as the
      // menu is closed. kPageStay as next page tells leaving apart from a chosen player.
      if (m_iStep == 2 && m_pCommand->IsClosed() && m_iNextPageState == kPageStay) return true;
      StepPlayerChoice();
      break;
    case kPageAutoSetup:
      StepAutoSetup();
      break;
    case kPageSettings:
      StepSettings();
      break;
    case kPageKeyList:
      StepKeyList();
      break;
    default:
      break;
  }
  return false;
}

void COptKeyConfigPage::StepPlayerChoice() {
  switch (m_iStep) {
    case 0:
      if (!m_pCommand->IsShown()) return;
      m_pCommand->SetCursor(0, 0);
      m_iRowCursor = 0;
      m_pCommand->SetRowEnabled(10, true);
      m_pCommand->SetRowEnabled(11, true);
      m_abyPlayerRow[0] = m_abyPlayerRow[1] = 1;
      m_iStep = 1;
      return;
    case 1: {
      const S_INPUT_RECORD& r1 = GetInputRecord(0);
      const S_INPUT_RECORD& r2 = GetInputRecord(1);
      const uint64_t qwPressed = r1.pressed | r2.pressed;
      const uint64_t qwRepeat = r1.repeat | r2.repeat;
      // A player can choose only their own row: decide on the first row counts from the first
      // input record, on the second row from the second. Moving the cursor and going back work
      // from either.
      const bool bDecide1 = (r1.pressed & InputBit(kBitDecide)) != 0 && m_iRowCursor == 0;
      const bool bDecide2 = (r2.pressed & InputBit(kBitDecide)) != 0 && m_iRowCursor == 1;
      if (bDecide1 || bDecide2) {
        PlayUiSe(kSeDecide, 1.0f);
        m_iPlayer = bDecide1 ? 0 : 1;
        m_iNextPageState = kPageSettings;
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iStep = 2;
      } else if ((qwPressed & InputBit(kBitBack)) != 0) {
        PlayUiSe(kSeBack, 1.0f);
        m_iNextPageState = kPageStay;
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iStep = 2;
      } else if ((qwRepeat & (InputBit(kBitUp) | InputBit(kBitDown))) != 0) {
        m_iRowCursor = m_iRowCursor == 0 ? 1 : 0;
        PlayUiSe(kSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iRowCursor);
      }
      return;
    }
    case 2:
      if (!m_pCommand->IsClosed()) return;
      m_pCommand->SetCursor(0, CCommand::kNoCursor);
      OpenSettings();
      return;
    default:
      return;
  }
}

void COptKeyConfigPage::StepSettings() {
  switch (m_iStep) {
    case 10:
      if (!m_pCommand->IsShown()) return;
      m_pCommand->SetCursor(0, m_iRowCursor);
      m_iStep = 11;
      return;
    case 11: {
      const int32_t iKind = m_aiRowKind[m_iRowCursor];
      // One action is handled per frame, in the order decide, back, up or down, left or right.
      if (Pressed(kBitDecide) && iKind == kRowKeyList) {
        PlayUiSe(kSeDecide, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(true);
        HideButtonGuide();
        // The key list is reached through the automatic set-up, which asks its question each time.
        m_iNextPageState = kPageAutoSetup;
        m_iStep = 12;
      } else if (Pressed(kBitDecide) && iKind == kRowDefaults) {
        PlayUiSe(kSeDecide, 1.0f);
        ResetPlayerDefaults();
      } else if (Pressed(kBitBack)) {
        PlayUiSe(kSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iNextPageState = kPagePlayer;
        m_iStep = 12;
      } else if (Repeat(kBitUp) || Repeat(kBitDown)) {
        const bool bUp = Repeat(kBitUp);
        // Steps over disabled rows and wraps at both ends: up from row 0 of 5 gives (0 + 4) % 5 =
        // 4. The count limits the search, so it ends even if every row is disabled.
        for (int32_t n = 0; n < m_iRowCount; ++n) {
          m_iRowCursor = bUp ? (m_iRowCursor + m_iRowCount - 1) % m_iRowCount : (m_iRowCursor + 1) % m_iRowCount;
          if (m_abyRowEnabled[m_iRowCursor] != 0) break;
        }
        PlayUiSe(kSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iRowCursor);
        ShowRowGuide(true);
      } else if ((Repeat(kBitLeft) || Repeat(kBitRight)) && iKind <= kRowVibration) {
        ToggleValue();
      }
      return;
    }
    case 12:
      if (!m_pCommand->IsClosed()) return;
      if (m_iNextPageState == kPageAutoSetup) {
        m_iPageState = kPageAutoSetup;
        m_iNextPageState = kPageStay;
        m_iStep = 3;
      } else {
        m_iPageState = kPagePlayer;
        m_iNextPageState = kPageStay;
        m_iStep = 0;
        BuildPlayerRows();
        m_pCommand->Open();
        ShowGuide(kGuideSelect, false);
        if (m_pFrame != nullptr) m_pFrame->CloseCaption();
      }
      return;
    case 13:
      if (--m_iCountdown <= 0) m_iStep = 11;
      return;
    default:
      return;
  }
}

// Asks whether to set the pad up automatically (steps 3 and 4), reports the result (5 and 6 for
// success, 7 and 8 otherwise) and opens the key list in step 9. One message box serves both texts,
// so each new text waits until the box is hidden. A missing box counts as hidden, and the steps
// then run through without waiting.
void COptKeyConfigPage::StepAutoSetup() {
  CMessageBox* pBox = GetMessageBox();
  const bool bHidden = pBox == nullptr || pBox->m_nState == kWidgetHidden;
  switch (m_iStep) {
    case 3:
      if (!bHidden) return;
      ShowNotice(kAskAutoSetup, true);
      m_iStep = 4;
      return;
    case 4: {
      if (pBox == nullptr) {
        m_iStep = 7;
        return;
      }
      if (pBox->m_nAnswer != CMessageBox::kAccepted && pBox->m_nAnswer != CMessageBox::kDeclined) return;
      const bool bYes = pBox->m_nAnswer == CMessageBox::kAccepted;
      pBox->m_nAnswer = CMessageBox::kNoQuestion;
      // The pad defaults are applied only after a yes. A no and a pad that cannot be set up both
      // lead to step 7.
      m_iStep = bYes && ApplyKnownPadDefaults(static_cast<uint32_t>(m_iPlayer == 1 ? 1 : 0)) ? 5 : 7;
      pBox->Close();
      return;
    }
    case 5:
    case 7:
      if (!bHidden) return;
      ShowNotice(m_iStep == 5 ? kPadSetUp : kPadNotSetUp, false);
      m_iStep = m_iStep == 5 ? 6 : 8;
      return;
    case 6:
    case 8:
      if (pBox == nullptr || pBox->m_nConfirmWait == CMessageBox::kConfirmed) {
        if (pBox != nullptr) {
          pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
          pBox->Close();
        }
        m_iStep = 9;
      }
      return;
    case 9:
      if (!bHidden) return;
      m_iKeyCursor = 0;
      m_iHelpState = kHelpOpening;
      m_iHelpCounter = 0;
      m_iPageState = kPageKeyList;
      m_iNextPageState = kPageStay;
      m_iStep = 14;
      ShowGuide(kGuideSelect, false);
      return;
    default:
      return;
  }
}

void COptKeyConfigPage::StepKeyList() {
  CKeyConfigList* pList = m_pList;
  CMessageBox* pBox = GetMessageBox();
  switch (m_iStep) {
    case 14:
      // This step lasts for several frames: the first finds the list hidden and starts it opening,
      // and a later one finds it shown and hands over to step 15. The player has to be set before
      // the list opens, because LayoutRow reads the bindings of m_iPlayer.
      if (pList->m_nState == kWidgetHidden) {
        pList->LayoutHeaders();
        pList->m_iPlayer = m_iPlayer == 1 ? 1 : 0;
        pList->m_iCapture = CKeyConfigList::kCaptureIdle;
        pList->m_nState = kWidgetOpening;
        pList->m_nCounter = 0;
      } else if (pList->m_nState == kWidgetShown) {
        pList->SetCursor(m_iKeyCursor);
        pList->m_byFreeze = 0;
        m_iStep = 15;
      }
      return;
    case 15:
      // Scrolling is let through as well, so a held direction keeps moving the cursor while the
      // list is still in motion.
      if (pList->m_nState != kWidgetShown && pList->m_nState != CListPlate::kScrolling) return;
      // Repeated in each frame, which brings the select guide back after a capture or after step
      // 17 has hidden it.
      ShowGuide(kGuideSelect, true);
      if (Pressed(kBitBack)) {
        PlayUiSe(kSeBack, 1.0f);
        m_iStep = 19;
        m_iNextPageState = kPageSettings;
        pList->SetCursor(-1);
        pList->m_nState = kWidgetClosing;
        pList->m_nCounter = 0;
        const int32_t p = m_iPlayer == 1 ? 1 : 0;
        if (CGameData* pData = GetGameData()) {
          // Writes the page's copy of the key rows, as loaded by Enter or set by
          // ResetPlayerDefaults. StepCapture changes the key map itself and leaves this copy
          // alone.
          for (uint32_t r = 0; r < S_KEY_CONFIG_ROWS::kRowCount; ++r) {
            pData->m_Settings.m_aKeyConfig[p].m_aiRow[r] = m_aaiKeyRows[p][r];
          }
          pData->m_Settings.m_aKeyConfig[p].m_iExtra = m_aaiKeyRows[p][16];
        }
        m_iHelpState = kHelpClosing;
        m_iHelpCounter = 0;
      } else if (Pressed(kBitDecide)) {
        PlayUiSe(kSeDecide, 1.0f);
        pList->m_iCapture = CKeyConfigList::kCaptureWaiting;
        ShowGuide(kGuideCapture, true);
        pList->m_byFreeze = 1;
        m_iStep = 16;
      } else if (Repeat(kBitUp) || Repeat(kBitDown)) {
        // Adding 19 is one step back modulo 20, so up from row 0 gives 19 without a negative
        // remainder.
        m_iKeyCursor = Repeat(kBitUp) ? (m_iKeyCursor + 19) % 20 : (m_iKeyCursor + 1) % 20;
        PlayUiSe(kSeMove, 1.0f);
        pList->SetCursor(m_iKeyCursor);
      }
      return;
    case 16:
      if (pList->m_nState != kWidgetShown && pList->m_nState != CListPlate::kScrolling) return;
      StepCapture();
      return;
    case 17:
      if (pBox == nullptr) {
        m_iStep = 18;
        return;
      }
      // The refusal is shown while the list closes, so the confirmation is read only when the box
      // is up and the list has gone.
      if (pBox->m_nState != kWidgetShown || pList->m_nState != kWidgetHidden) return;
      if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
      if (pBox->m_nConfirmWait == CMessageBox::kConfirmed) {
        pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
        pBox->Close();
        m_iStep = 18;
      }
      return;
    case 18:
      // The list reopens at the same row once the box is hidden. Step 15 takes no input until the
      // list is shown again.
      if (pBox != nullptr && pBox->m_nState != kWidgetHidden) return;
      pList->m_nState = kWidgetOpening;
      pList->m_nCounter = 0;
      pList->SetCursor(m_iKeyCursor);
      m_iStep = 15;
      return;
    case 19:
      if (pList->m_nState != kWidgetHidden) return;
      OpenSettings();
      return;
    default:
      return;
  }
}

// Waits for the new input of the selected action. Escape gives up, Tab clears the keyboard binding
// and F12 the controller binding; these are tested before the general capture, which would
// otherwise take them as bindings. In a frame without input it returns and keeps waiting.
void COptKeyConfigPage::StepCapture() {
  CKeyConfigList* pList = m_pList;
  const int32_t p = m_iPlayer == 1 ? 1 : 0;
  const auto dwEntry = static_cast<uint32_t>(GetKeyConfigEntry(m_iKeyCursor));
  const auto EndCapture = [&]() {
    pList->m_iCapture = CKeyConfigList::kCaptureIdle;
    pList->m_byFreeze = 0;
    m_iStep = 15;
  };
  if (IsKeyPressed(kKeyEscape)) {
    PlayUiSe(kSeBack, 1.0f);
    EndCapture();
    return;
  }
  const bool bTab = IsKeyPressed(kKeyTab);
  if (bTab || IsKeyPressed(kKeyF12)) {
    {
      CKeyMapLock lock(GetKeyMapMutex());
      S_PLAYER_PAD& pad = GetKeyMap(static_cast<uint32_t>(p));
      if (pad.entries != nullptr && dwEntry < pad.count) {
        S_INPUT_SOURCE& source = bTab ? pad.entries[dwEntry].keyboard : pad.entries[dwEntry].controller;
        const int32_t iDevice = source.device;
        // The binding is cleared before MapUsesController looks at the map, so the search sees
        // just the remaining ones. If this was the last binding on the player's controller, the
        // controller is released and the other player can bind it.
        source = NoneSource();
        int32_t* piAssigned = GetConfiguredControllers();
        if (iDevice >= 0 && iDevice <= kInputDeviceMaxPad && piAssigned[p] == iDevice &&
            !MapUsesController(pad, iDevice)) {
          piAssigned[p] = kNoController;
        }
      }
    }
    PlayUiSe(kSeDecide, 1.0f);
    EndCapture();
    // LayoutRow takes the key map lock itself, so the list is laid out after the block that holds
    // it has ended.
    pList->Layout();
    return;
  }
  S_INPUT_SOURCE candidate;
  if (!CaptureKeyConfigInput(&candidate)) return;
  const bool bKeyboard = candidate.device == kInputDeviceKeyboard;
  EKeyConfigVerdict eVerdict = kKeyConfigAccepted;
  {
    // Test and store share one lock, so the map and the assigned controllers cannot change between
    // the verdict and the write.
    CKeyMapLock lock(GetKeyMapMutex());
    S_PLAYER_PAD& pad = GetKeyMap(static_cast<uint32_t>(p));
    int32_t* piAssigned = GetConfiguredControllers();
    eVerdict = TestKeyConfigCandidate(pad, dwEntry, bKeyboard, candidate, piAssigned[1 - p]);
    if (eVerdict == kKeyConfigAccepted && pad.entries != nullptr && dwEntry < pad.count) {
      (bKeyboard ? pad.entries[dwEntry].keyboard : pad.entries[dwEntry].controller) = candidate;
      // Binding an input of a controller also makes it the player's assigned one, in place of any
      // earlier one. From then on TestKeyConfigCandidate refuses it to the other player.
      if (!bKeyboard) piAssigned[p] = candidate.device;
    }
  }
  if (eVerdict == kKeyConfigAccepted) {
    PlayUiSe(kSeDecide, 1.0f);
    EndCapture();
    pList->Layout();
    return;
  }
  // A refused input leaves the map unchanged. The list closes to make room for the notice, and
  // steps 17 and 18 bring it back.
  pList->m_iCapture = CKeyConfigList::kCaptureIdle;
  pList->SetCursor(-1);
  pList->m_nState = kWidgetClosing;
  pList->m_nCounter = 0;
  ShowNotice(GetKeyConfigRefusalText(eVerdict, 1 - p), false);
  m_iStep = 17;
}

// Advances the help panel by one frame and rewrites its zoom. Update does not call this, so
// whoever drives the page has to do so once per frame, or the panel stays in its opening or
// closing state.
void COptKeyConfigPage::UpdateHelpPanel() {
  if (m_iHelpState == kHelpOpening) {
    if (++m_iHelpCounter >= kHelpFrames) {
      m_iHelpState = kHelpShown;
      m_iHelpCounter = 0;
    }
  } else if (m_iHelpState == kHelpClosing) {
    if (++m_iHelpCounter >= kHelpFrames) {
      m_iHelpState = kHelpHidden;
      m_iHelpCounter = 0;
    }
  }
  // A horizontal zoom about the panel's middle: sin(pi/2 t) while opening, back while closing.
  float fScale = 1.0f;
  constexpr float kHalfPi = 1.5707963f;
  // Halfway through, the scale is sin(pi/4) = 0.71 in both directions. The counter is back at 0
  // once a phase has ended, so the shown state keeps the scale of 1 and the hidden one gets 0.
  const float fT = static_cast<float>(m_iHelpCounter) / static_cast<float>(kHelpFrames);
  if (m_iHelpState == kHelpOpening) fScale = std::sin(kHalfPi * fT);
  else if (m_iHelpState == kHelpClosing) fScale = std::sin(kHalfPi * (1.0f - fT));
  else if (m_iHelpState == kHelpHidden) fScale = 0.0f;
  // Half of the panel's 588 by 46, which gives the centre (632, 143). The size is fixed in Init,
  // so a change there has to be repeated here.
  const float afCentre[2] = {m_afHelpPos[0] + 294.0f, m_afHelpPos[1] + 23.0f};
  SetTransZoomToTarget(&m_Help.m_ZoomOn, afCentre, 1, 1, fScale, 1.0f);
  const float afNone[2] = {0.0f, 0.0f};
  // Sets the scale back to 1 after the panel, so its zoom does not carry over to what is drawn
  // next.
  SetTransZoomToTarget(&m_Help.m_ZoomOff, afNone, 1, 1, 1.0f, 1.0f);
}

void COptKeyConfigPage::Draw() {
  if (m_iHelpState == kHelpHidden) return;
  // The range starts at m_ZoomOn and covers the whole struct, so m_ZoomOn must stay its first
  // member and m_ZoomOff must come after the frame and the glyphs.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->AddRange(PrimHeader(&m_Help.m_ZoomOn), sizeof(m_Help));
}
