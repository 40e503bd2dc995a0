/*
 * Lets the choosing player change weapon or horse on two sibling pages of eight slots, writing the
 * choice straight into the character record or the game flow. Both pages take the same path: Setup
 * hides the plate, Enter opens it at the slot in use, HandleInput handles the keys, and the
 * closing step waits until everything is hidden. The plate classes read the live records whenever
 * a row is laid out, so a new choice appears without being passed to them. The Gp helpers hold
 * what the pages share.
 */
#include "screens/pause/gear_pages.h"

#include <cstddef>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/horse_record.h"
#include "screens/pause/pause_menu.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kGpBitDismount = InputBit(1);
constexpr uint64_t kGpBitCancel = InputBit(2);
constexpr uint64_t kGpBitConfirm = InputBit(3);
constexpr uint64_t kGpBitDetail = InputBit(6);
constexpr uint64_t kGpBitUp = InputBit(11);
constexpr uint64_t kGpBitDown = InputBit(12);

constexpr uint32_t kGpSeOpen = 0;
constexpr uint32_t kGpSeCursor = 1;
constexpr uint32_t kGpSeChosen = 2;
constexpr uint32_t kGpSeCancel = 3;
constexpr uint32_t kGpSeRefused = 5;
constexpr uint32_t kGpGuideWeapon = 18;
constexpr uint32_t kGpGuideHorse = 19;

constexpr int32_t kGpSlots = 8;
constexpr float kGpPlateX = 164.0f;
constexpr float kGpPlateY = 200.0f;
constexpr float kGpListY = 208.0f;
constexpr float kGpPlateHeight = 368.0f;
// Cast to signed because the m_aiHorse entries that it is stored in are signed.
constexpr int32_t kGpNoHorse = static_cast<int32_t>(kHorseNone);

// The chooser's player index: 0 or 1, whatever the menu holds.
int32_t GpChooser(const CPauseMenu* pOwner) { return pOwner != nullptr && pOwner->m_nChooser == 1 ? 1 : 0; }
const S_INPUT_RECORD& GpInput(const CPauseMenu* pOwner) {
  return GetInputRecord(static_cast<uint32_t>(GpChooser(pOwner)));
}
// A slot or horse number outside 0..7 reads as 0.
int32_t GpSlot(int64_t n) { return n >= 0 && n < kGpSlots ? static_cast<int32_t>(n) : 0; }

// Returns the live record, not a copy, so what the weapon page writes through it takes effect at
// once. The game flow must exist.
S_CHARA_RECORD& GpCharacter(const CPauseMenu* pOwner) { return GetGameFlow()->m_aCharacter[GpChooser(pOwner)]; }
// A horse slot counts as filled only when its breed number is in range.
bool GpHasHorse(const S_HORSE_RECORD& horse) { return horse.m_iBreed >= 0 && horse.m_iBreed < kHorseBreedCount; }

void GpQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

void GpCloseGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetClosing;
    pGuide->m_nCounter = 0;
  }
}
void GpShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

// The opening starts from frame 0 with the cursor already placed. The pages ignore input until the
// plate reaches kWidgetShown.
void GpOpenPlate(CListPlate* pPlate, int32_t nCursor, float fRowWidth) {
  pPlate->Setup(0, kGpSlots, kGpSlots, fRowWidth, 0, kGpPlateX, kGpListY);
  pPlate->m_nState = kWidgetOpening;
  pPlate->m_nCounter = 0;
  pPlate->SetCursor(nCursor);
}
// A hidden plate stays hidden; setting it to closing would bring it back for the length of the
// animation.
void GpClosePlate(CListPlate* pPlate) {
  if (pPlate->m_nState == kWidgetHidden) return;
  pPlate->m_nState = kWidgetClosing;
  pPlate->m_nCounter = 0;
}
void GpHidePlate(CListPlate* pPlate) {
  pPlate->InitRows();  // the row plates on the common sheet as it is now
  pPlate->Setup(0, kGpSlots, kGpSlots, 0.0f, 0, kGpPlateX, kGpListY);
  pPlate->m_nState = kWidgetHidden;
  pPlate->m_nCounter = 0;
}

// Up and down over the eight slots, wrapping, the plate's cursor and its sound
// following; true when the cursor moved.
bool GpMoveCursor(CListPlate* pPlate, uint64_t qwRepeat, int32_t* pnCursor) {
  // Up wins when both directions are set. Up from slot 0 gives 7 and Down from 7 gives 0.
  int32_t n = *pnCursor;
  if ((qwRepeat & kGpBitUp) != 0) n = n == 0 ? kGpSlots - 1 : n - 1;
  else if ((qwRepeat & kGpBitDown) != 0) n = n == kGpSlots - 1 ? 0 : n + 1;
  // With eight slots each direction changes the number, so an equal value means that neither key
  // was set.
  if (n == *pnCursor) return false;
  *pnCursor = n;
  PlayUiSe(kGpSeCursor, 1.0f);
  pPlate->SetCursor(n);
  return true;
}

// A choice the slot cannot take: the refusal sound and the row flashes.
void GpRefuse(CListPlate* pPlate, int32_t nSlot) {
  PlayUiSe(kGpSeRefused, 1.0f);
  pPlate->m_nFlashItem = nSlot;
  pPlate->m_nFlashCounter = 0;
}

// Cancel leaves the page: the plate and the button guide close.
void GpLeave(CListPlate* pPlate) {
  PlayUiSe(kGpSeCancel, 1.0f);
  GpClosePlate(pPlate);
  GpCloseGuide();
}

// The page's closing step: done (-1) once the plate and the menu's popup are hidden.
int32_t GpStepClosing(const CListPlate& plate, const CPauseMenu* pOwner) {
  // Without an owner there is no popup to wait for, and the plate alone decides.
  const bool bPopupHidden = pOwner == nullptr || pOwner->m_Popup.m_dwState == CBitListPopup::kStateHidden;
  return plate.m_nState == kWidgetHidden && bPopupHidden ? -1 : 2;
}

}  // namespace

// ---- the weapon plate ----

CBrWpnListPlate::CBrWpnListPlate() {
  InitRows();
  // Rows stay hidden until a layout fills them.
  for (CWeaponRowSprites& row : m_aRowBlock) row.HideAll();
}

void CBrWpnListPlate::LayoutPlate(uint32_t dwPhase) {
  // Only phase 0 builds anything, and the draw methods test the same phase, so frame and rows
  // belong to a single pass.
  if (dwPhase != 0) return;
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_aFrame, kGpPlateX, kGpPlateY, 446.0f, kGpPlateHeight, 64.0f, 64.0f);
}

// nSlot picks the sprite block on the plate, while nItem picks the weapon shown in it; they are
// checked separately.
void CBrWpnListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool) {
  if (dwPhase != 0 || nSlot < 0 || nSlot >= kSlots) return;
  const S_CHARA_RECORD& r = GpCharacter(m_pOwner);
  const int32_t nWeapon = GpSlot(nItem);
  // An out-of-range stored slot reads as 0 here just as it does in Enter, so the equipped mark and
  // the starting cursor agree.
  const bool bEquipped = nWeapon == GpSlot(r.m_dwCurrentSlot);
  m_aRowBlock[nSlot].Layout(r.m_weaponSlots[nWeapon], bEquipped, fX, fY, 208.0f, 255);
}

void CBrWpnListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) GpQueue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CBrWpnListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase == 0 && nSlot >= 0 && nSlot < kSlots) m_aRowBlock[nSlot].Draw();
}

// ---- the horse plate ----

CBrHrsListPlate::CBrHrsListPlate() {
  InitRows();
  for (CHorseRowSprites& row : m_aRowBlock) row.HideAll();
}

// Returns the player index riding the horse, or 2 when it is free. The second player's entry
// counts only in a two-player game, so a value left there otherwise does not make a horse look
// taken.
int32_t CBrHrsListPlate::RiderOf(int32_t nHorse) {
  const CGameFlow* pFlow = GetGameFlow();
  if (pFlow->m_aiHorse[0] == nHorse) return 0;
  if (pFlow->m_iPlayers == 2 && pFlow->m_aiHorse[1] == nHorse) return 1;
  return 2;
}

void CBrHrsListPlate::LayoutPlate(uint32_t dwPhase) {
  if (dwPhase != 0) return;
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_aFrame, kGpPlateX, kGpPlateY, 454.0f, kGpPlateHeight, 64.0f, 64.0f);
}

void CBrHrsListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool) {
  if (dwPhase != 0 || nSlot < 0 || nSlot >= kSlots) return;
  const int32_t nHorse = GpSlot(nItem);
  // The rider is looked up at each layout, so a change of horse by either player shows in the row.
  m_aRowBlock[nSlot].Layout(GetGameData()->m_aHorseRecord[nHorse], RiderOf(nHorse), fX, fY, 192.0f, 255);
}

void CBrHrsListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) GpQueue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
}

void CBrHrsListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase == 0 && nSlot >= 0 && nSlot < kSlots) m_aRowBlock[nSlot].Draw();
}

// ---- the weapon page ----

void CWeaponSelectPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  // The plate needs the owner itself, because its LayoutRow finds the chooser's record through it.
  m_Plate.m_pOwner = pOwner;
  m_nCursor = 0;
  GpHidePlate(&m_Plate);
}

int32_t CWeaponSelectPage::Enter() {
  m_nCursor = GpSlot(GpCharacter(m_pOwner).m_dwCurrentSlot);
  GpOpenPlate(&m_Plate, m_nCursor, 336.0f);
  PlayUiSe(kGpSeOpen, 1.0f);
  ShowWeaponInfo(false);
  GpShowGuide(kGpGuideWeapon);
  return 1;
}

// Keeps the info panel in step with the cursor. Weapon ids from kWeaponIdEmpty upwards mean an
// empty slot, which closes the panel so that it does not go on showing the previous weapon.
void CWeaponSelectPage::ShowWeaponInfo(bool bAtOnce) {
  if (m_pOwner == nullptr) return;
  const S_CHARA_RECORD& r = GpCharacter(m_pOwner);
  if (m_nCursor >= 0 && m_nCursor < kGpSlots && r.m_weaponSlots[m_nCursor].m_dwWeaponId < kWeaponIdEmpty) {
    m_pOwner->m_WeaponInfo.Show(GpChooser(m_pOwner), m_nCursor, 672.0f, 256.0f, bAtOnce);
  } else {
    m_pOwner->m_WeaponInfo.Close();
  }
}

int32_t CWeaponSelectPage::HandleInput() {
  if (m_Plate.m_nState != kWidgetShown) return 1;
  const S_INPUT_RECORD& in = GpInput(m_pOwner);
  S_CHARA_RECORD& r = GpCharacter(m_pOwner);
  // Confirming the weapon already in use does nothing: no sound, no refusal.
  if ((in.pressed & kGpBitConfirm) != 0 && m_nCursor != GpSlot(r.m_dwCurrentSlot)) {
    if (r.m_weaponSlots[m_nCursor].m_dwWeaponId < kWeaponIdEmpty) {
      PlayUiSe(kGpSeChosen, 1.0f);
      // Written at once, so a later cancel leaves the page but does not undo the choice.
      r.m_dwCurrentSlot = static_cast<uint32_t>(m_nCursor);
    } else {
      GpRefuse(&m_Plate, m_nCursor);
    }
  }
  // Tested after confirm, so when both are pressed in one frame the choice is made and the page
  // then closes.
  if ((in.pressed & kGpBitCancel) != 0) {
    if (m_pOwner != nullptr) m_pOwner->m_WeaponInfo.Close();
    GpLeave(&m_Plate);
    return 2;
  }
  // The cursor moves before the detail key is read, so the popup gets the slot that is now
  // selected.
  if (GpMoveCursor(&m_Plate, in.repeat, &m_nCursor)) ShowWeaponInfo(true);
  // This reads the held state, so the call is repeated in each frame while the key stays down.
  if ((in.held & kGpBitDetail) != 0 && m_pOwner != nullptr)
    m_pOwner->m_Popup.OpenFromMask10(&r.m_weaponSlots[m_nCursor]);
  return 1;
}

int32_t CWeaponSelectPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return GpStepClosing(m_Plate, m_pOwner);
}

void CWeaponSelectPage::Update() { m_Plate.Update(); }
void CWeaponSelectPage::Draw() { m_Plate.Draw(); }

// ---- the horse page ----

void CHorsePage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_Plate.m_pOwner = pOwner;
  m_nCursor = 0;
  GpHidePlate(&m_Plate);
}

// A horse can be taken when its slot is valid, holds a horse, and has no rider. The range test
// must come first, as it guards the array access.
bool CHorsePage::IsSelectable(int32_t nSlot) const {
  if (nSlot < 0 || nSlot >= kGpSlots || !GpHasHorse(GetGameData()->m_aHorseRecord[nSlot])) return false;
  return CBrHrsListPlate::RiderOf(nSlot) == 2;
}

void CHorsePage::ShowHorseInfo(bool bAtOnce) {
  if (m_pOwner == nullptr) return;
  if (m_nCursor >= 0 && m_nCursor < kGpSlots && GpHasHorse(GetGameData()->m_aHorseRecord[m_nCursor])) {
    m_pOwner->m_HorseInfo.Show(m_nCursor, 688.0f, 192.0f, bAtOnce);
  } else {
    m_pOwner->m_HorseInfo.Close();
  }
}

int32_t CHorsePage::Enter() {
  const int32_t nHorse = GetGameFlow()->m_aiHorse[GpChooser(m_pOwner)];
  // A player without a horse starts at slot 0.
  m_nCursor = nHorse >= 0 && nHorse < kGpSlots ? nHorse : 0;
  GpOpenPlate(&m_Plate, m_nCursor, 344.0f);
  PlayUiSe(kGpSeOpen, 1.0f);
  ShowHorseInfo(false);
  GpShowGuide(kGpGuideHorse);
  return 1;
}

int32_t CHorsePage::HandleInput() {
  if (m_Plate.m_nState != kWidgetShown) return 1;
  const S_INPUT_RECORD& in = GpInput(m_pOwner);
  // A reference into the game flow, so the assignments below change the player's horse directly.
  int32_t& nHorse = GetGameFlow()->m_aiHorse[GpChooser(m_pOwner)];
  if ((in.pressed & kGpBitConfirm) != 0 && m_nCursor != nHorse) {
    // Fails for an empty slot and for the other player's horse; both flash the row and leave the
    // current horse unchanged.
    if (IsSelectable(m_nCursor)) {
      PlayUiSe(kGpSeChosen, 1.0f);
      nHorse = m_nCursor;
    } else {
      GpRefuse(&m_Plate, m_nCursor);
    }
  }
  // Does nothing for a player without a horse. It follows confirm, so pressing both in one frame
  // ends with no horse.
  if ((in.pressed & kGpBitDismount) != 0 && nHorse >= 0 && nHorse < kGpSlots) {
    PlayUiSe(kGpSeCancel, 1.0f);
    nHorse = kGpNoHorse;
  }
  // Cancel only leaves the page; a horse chosen or given up before it stays that way.
  if ((in.pressed & kGpBitCancel) != 0) {
    if (m_pOwner != nullptr) m_pOwner->m_HorseInfo.Close();
    GpLeave(&m_Plate);
    return 2;
  }
  if (GpMoveCursor(&m_Plate, in.repeat, &m_nCursor)) ShowHorseInfo(true);
  if ((in.held & kGpBitDetail) != 0 && m_pOwner != nullptr)
    m_pOwner->m_Popup.OpenFromMask11(&GetGameData()->m_aHorseRecord[m_nCursor]);
  return 1;
}

// The page has no state of its own: the plate's kWidgetShown admits input in step 1, and its
// kWidgetHidden, together with the popup's, ends the later steps.
int32_t CHorsePage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return GpStepClosing(m_Plate, m_pOwner);
}

// Has to keep running after cancel, since the closing step waits for the plate to become hidden.
void CHorsePage::Update() { m_Plate.Update(); }
void CHorsePage::Draw() { m_Plate.Draw(); }
