/*
 * Runs the title menu as a state machine stepped once a frame: fade-in, an optional press-start
 * prompt, a ring of entries, then an overwrite question or a sub menu where needed, and a fade
 * out. Update runs StepState first, then one step for each sprite group; a group has its own state
 * and counter and settles itself to shown or hidden. StepState starts groups by setting those
 * pairs and waits for them to settle before it takes more input. Draw queues the groups that are
 * not hidden. The choice reaches the argument block only after fade and music have ended.
 */
#include "screens/title/title_routine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/application.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "platform/window.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "screens/title/picture_routines.h"
#include "screens/title/staff_routine.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/message_box.h"

namespace {

constexpr float kTitlePi = std::numbers::pi_v<float>;
// The continue panel's frame picture on the title sheet, and the common sheet's strip of
// the menus' section labels (one 320 x 40 cell a section, story and free mode first).
constexpr uint32_t kContinueFrameEntry = 15;
constexpr uint32_t kSectionLabelEntry = 79;
constexpr uint32_t kSectionLabelCells = 6;
constexpr float kTitleFadeSeconds = 0.25f;
// The picture and description take 14 frames and start at count 34, so 34 + 14 = 48 ends them on
// the same frame as the ring's opening.
constexpr int32_t kIntroPictureFrame = 34;
constexpr int32_t kRingOpenFrames = 48;
// A ring step, a picture change and a description change each last 14 frames, so the three settle
// together and StepMenu is released at once.
constexpr int32_t kRingStepFrames = 14;
constexpr int32_t kPictureSlideFrames = 10;
constexpr int32_t kPictureShowFrames = 14;
constexpr int32_t kDescOutFrames = 4;
constexpr int32_t kDescInFrames = 14;
constexpr int32_t kPanelOpenFrames = 12;
constexpr int32_t kPanelCloseFrames = 8;
constexpr int32_t kPressCloseFrames = 30;

constexpr uint32_t kBitCancel = 2, kBitConfirm = 3, kBitUp = 11, kBitDown = 12, kBitLeft = 13, kBitRight = 14;

// Sound effects.
constexpr uint32_t kSeMove = 0, kSeToggle = 1, kSeCancel = 3, kSeDecide = 9, kSePressStart = 16;

// Ring slots: angle fraction, size factor, alpha factor.
constexpr float kSlotAngle[7] = {0.0f, 0.07f, 0.105f, 0.162f, 0.24f, 0.32f, 0.5f};
// The end slots 0 and 6 have alpha 0, so a plate enters and leaves the ring unseen; slot 3 has
// size and alpha 1 and holds the cursor's entry.
constexpr float kSlotSize[7] = {0.6f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.5f};
constexpr float kSlotAlpha[7] = {0.0f, 0.6f, 0.85f, 1.0f, 0.85f, 0.5f, 0.0f};
// The centre and radii of the ellipse the plates ride on. Angles run clockwise from straight up,
// so slot 3 at 0.162 of a turn (1.0179 radians) lies near x 430, y 262.
constexpr float kRingX = 90.0f, kRingY = 450.0f, kRingRx = 400.0f, kRingRy = 358.0f;
constexpr float kHighlightAngle = 0.8922f;

// fT places the element on the line from the light (0) through the screen's centre (0.5) to the
// light's mirror point (1). fSize multiplies a half side of 128, and the top byte of dwArgb is the
// alpha at full strength.
struct S_FLARE_ELEMENT {
  uint32_t dwEntry;
  float fT, fSize;
  uint32_t dwArgb;
};
constexpr S_FLARE_ELEMENT kFlare[9] = {
    {38, 0.0f, 1.0f, 0x20FFFFFFu}, {38, 0.2f, 3.0f, 0x30A0E0FFu}, {38, 0.65f, 1.5f, 0x2050A0FFu},
    {38, 0.95f, 2.5f, 0x40C0E0FFu}, {39, 0.4f, 1.1f, 0x3078A0FFu}, {39, 0.8f, 1.5f, 0x30A0C8FFu},
    {39, 1.0f, 2.8f, 0x188AFFFFu}, {42, 0.6f, 1.2f, 0x0CFFFFFFu}, {42, 0.95f, 2.8f, 0x08FFFFFFu},
};
// Frames each background layer takes for one full wrap. Entry 0 also drives the flare's light:
// layer 0 and the light both move 2048 units in 12600 frames, so changing how one uses it detaches
// the light from its sky.
constexpr int32_t kScrollPeriod[4] = {12600, 9000, 180, 7200};

// Only the red, green and blue of dwArgb are used; its alpha byte is dropped in favour of dwAlpha.
uint32_t TitlePrimColour(uint32_t dwArgb, uint32_t dwAlpha) {
  return ui_prim::Rgba((dwArgb >> 16) & 0xFFu, (dwArgb >> 8) & 0xFFu, dwArgb & 0xFFu, dwAlpha);
}

// The clamp comes before the cast because converting a negative float to an unsigned integer is
// undefined. Fractions are cut off: 191.25 gives 191.
uint32_t TitleAlpha(float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 255.0f)); }

bool IsBitPressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }
bool IsBitHeld(uint32_t dwBit) { return (GetInputRecord(0).held & InputBit(dwBit)) != 0; }
bool IsBitRepeat(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

// With no queue, or with its ranges used up, the group is left out of this frame without any
// report.
void QueueTitleRange(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}
// The whole storage of T is queued as one run, so a group struct must begin with a primitive and
// may not hold counters or other plain data.
template <class T>
void QueueTitleGroup(T* pGroup) {
  QueueTitleRange(reinterpret_cast<CPrim*>(pGroup), sizeof(T));
}

// Half a cosine wave from 0 to 1, slow at both ends: 0.25 gives about 0.15 and 0.5 gives 0.5. The
// clamp holds the end value for counters that run on past their duration, as the picture's does.
float TitleEase(float t) { return 0.5f - 0.5f * std::cos(std::clamp(t, 0.0f, 1.0f) * kTitlePi); }

// pPack is null when the title runs without its sheet; the groups are still stepped then, so this
// gets called with null.
void SetTitleEntry(CPrimSprt* pSprite, uint32_t dwEntry, const zeb2::CDX9TexContext* pPack) {
  SetSpriteAtlasEntry(g_TitleAtlas[dwEntry], pSprite, pPack);
}

// Clears the hidden flag as well, so a sprite hidden on an earlier frame shows again once it is
// placed. The picture and its UV are set separately.
void PlaceTitleSprite(CPrimSprt* pSprite, float fX0, float fY0, float fX1, float fY1, uint32_t dwColour) {
  ui_prim::SetRect(pSprite, fX0, fY0, fX1, fY1);
  pSprite->m_dwColor = dwColour;
  pSprite->m_Prim.SetHidden(false);
}

void TitleSquare(CPrimSprt* pSprite, float fX, float fY, float fHalf, uint32_t dwColour) {
  PlaceTitleSprite(pSprite, fX - fHalf, fY - fHalf, fX + fHalf, fY + fHalf, dwColour);
}

// A group's open/close cycle; true on the frame it ends.
void StepTitlePanel(int32_t* piState, int32_t* piCounter) {
  // The counter goes up before the test, so a panel started at 0 is shown on the 12th call and,
  // when closing, hidden on the 8th. Whoever starts a cycle must zero the counter; shown and
  // hidden panels are left alone.
  if (*piState == CTitleRoutine::kOpening) {
    if (++*piCounter >= kPanelOpenFrames) *piState = CTitleRoutine::kShown;
  } else if (*piState == CTitleRoutine::kClosing) {
    if (++*piCounter >= kPanelCloseFrames) *piState = CTitleRoutine::kHidden;
  }
}

// The zoom of a panel that opens or closes about its centre.
void LayOutPanelZoom(CPrimVSTrans2D* pZoom, CPrimVSTrans2D* pEnd, int32_t iState, int32_t iCounter, float fCX,
                     float fCY) {
  // The zoom takes its centre relative to the middle of the layout. On a 1280 x 720 layout the
  // continue panel's centre (980, 160) becomes (340, -200).
  const float afCentre[2] = {fCX - kLayoutWidth * 0.5f, fCY - kLayoutHeight * 0.5f};
  if (iState == CTitleRoutine::kOpening) {
    SetTransZoomFromTarget(pZoom, afCentre, iCounter, kPanelOpenFrames, 1.0f, 0.0f);
  } else if (iState == CTitleRoutine::kClosing) {
    SetTransZoomToTarget(pZoom, afCentre, iCounter, kPanelCloseFrames, 1.0f, 0.0f);
  } else {
    // A settled panel is drawn at its own coordinates with no transform.
    pZoom->m_dwEnable = 0;
  }
  pEnd->m_dwEnable = 0;
}

}  // namespace

// --- pure parts -------------------------------------------------------------------------------

int32_t GetTitleEntryTarget(int32_t iEntry) {
  // Indexed by entry number, not by list position. Entry 6 has no fixed target, and StepAct
  // replaces kTitleNoState with the list's continue target; numbers outside 0 to 7 give
  // kTitleNoState too.
  static constexpr int32_t kTarget[8] = {2, 3, 4, 5, 6, 7, kTitleNoState, 8};
  return iEntry >= 0 && iEntry < 8 ? kTarget[iEntry] : kTitleNoState;
}

// Puts the continue entry first when an interim save is valid, then the seven fixed entries, so
// the list holds 7 or 8. The cursor goes to the entry that leads to the state the player came
// from; with no match it keeps the list's initial value.
S_TITLE_ENTRY_LIST BuildTitleEntryList(const CGameData& data, int32_t iPreviousState) {
  S_TITLE_ENTRY_LIST list;
  if (data.m_InterimSave.IsValid()) {
    const auto* pFlow = reinterpret_cast<const CGameFlow*>(data.m_InterimSave.m_abyFlow);
    list.iContinueTarget = pFlow->m_iMode == 2 ? 10 : 11;
    list.aiEntry[list.iCount++] = kTitleContinue;
  }
  for (int32_t iEntry : {0, 1, 2, 3, 4, 5, 7}) list.aiEntry[list.iCount++] = iEntry;

  // The continue targets 10 and 11 count as 2 and 3, the entries that start the same two modes.
  // Coming back from 11 without a save seeks target 3, which is entry 1 at position 1.
  int32_t iWanted = iPreviousState == 10 ? 2 : iPreviousState == 11 ? 3 : iPreviousState;
  // With a save present, only a return from states 4 to 7 keeps its place. Any other seeks
  // kTitleNoState, the continue entry's target, so the cursor lands on continue: from 3 it goes to
  // position 0, but from 5 to position 4.
  if (list.iContinueTarget != kTitleNoState && (iWanted < 4 || iWanted > 7)) iWanted = kTitleNoState;
  for (int32_t i = 0; i < list.iCount; ++i) {
    if (GetTitleEntryTarget(list.aiEntry[i]) == iWanted) {
      list.iCursor = i;
      break;
    }
  }
  return list;
}

// Does not test whether the save is valid; ChangeEntry gets here only when the list has a continue
// target. Values out of range become markers the panel treats as nothing to show: -1 for the
// stage, 5 for the difficulty, 41 for an officer.
S_TITLE_CONTINUE_VALUES ReadTitleContinueValues(const CGameData& data) {
  S_TITLE_CONTINUE_VALUES values;
  const CInterimSave& save = data.m_InterimSave;
  CGameFlow flow;
  // The save keeps the flow and the mode as raw bytes, so both are copied into real objects before
  // their fields are read.
  std::memcpy(&flow, save.m_abyFlow, sizeof(flow));
  S_GAME_MODE_IMAGE mode;
  std::memcpy(&mode, save.m_abyRules + kGameModeImageOffset, sizeof(mode));

  values.iMode = flow.m_iMode == 2 ? 0 : 1;
  values.iStageCell = flow.m_iScenario >= 0 && flow.m_iScenario < static_cast<int32_t>(kUiScenarioCount)
                          ? g_abyScenarioPicture[flow.m_iScenario]
                          : -1;
  values.iDifficulty = flow.m_iDifficulty >= 0 && flow.m_iDifficulty <= 4 ? flow.m_iDifficulty : 5;
  // The comparison guards an unsigned subtraction that would wrap to a huge number once the frame
  // count passes the limit. A limit of 18000 at frame 600 leaves 17400; at frame 20000 it leaves
  // 0.
  values.iTimeLeft = mode.m_dwTimeLimit > mode.m_dwFrame
                         ? static_cast<int32_t>(std::min<uint32_t>(mode.m_dwTimeLimit - mode.m_dwFrame, INT32_MAX))
                         : 0;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t iId = flow.m_aiCharacterId[p];
    values.aiOfficer[p] = iId >= 0 && iId < 41 ? iId : 41;
  }
  values.bySecondPlayer = values.aiOfficer[1] < 41 ? 1 : 0;
  return values;
}

// Works out seven slots from the ring's state alone and touches no sprites. A slot's values run
// from those of a neighbour (fraction 0) to its own (fraction 1), so turning the ring means
// sliding plates one place while the list index stays fixed to the slot.
S_TITLE_RING_LAYOUT LayOutTitleRing(int32_t iRingState, int32_t iCounter, uint8_t byDirection, int32_t iTarget,
                                    int32_t iCount) {
  S_TITLE_RING_LAYOUT layout;
  // The count is a divisor below and the step of the wrapping loop, so it must be at least 1.
  iCount = std::max(iCount, 1);
  float fRx = kRingRx, fRy = kRingRy;
  float fFraction = 1.0f;  // 1: every slot at its own values
  float fAlphaScale = 1.0f;
  int32_t iOffset = 0;
  int32_t iStep = 0;  // the neighbour a slot comes from: +1 down, -1 up
  bool bHighlightSlot3 = true;
  float fHighlight3 = 1.0f;

  if (iRingState == CTitleRoutine::kOpening) {
    const float p = std::clamp(static_cast<float>(iCounter) / kRingOpenFrames, 0.0f, 1.0f);
    const float e = std::sin(p * kTitlePi * 0.5f);
    // Opening turns the ring through eight places, slowing towards the end: the whole part of f8
    // picks the list offset, the fraction the slide between slots. At count 24 with seven entries
    // f8 is 5.66, so the offset is -2, wrapped to 5, and the fraction 0.66. Near the end the
    // offset is 0 and the fraction almost 1, which meets the resting layout without a jump.
    const float f8 = 8.0f * e;
    const float fFloor = std::floor(f8);
    iOffset = static_cast<int32_t>(fFloor) - 7;
    while (iOffset < 0) iOffset += iCount;
    fFraction = f8 - fFloor;
    iStep = 1;
    // The radii start at twice their size and shrink to normal while the alpha rises from 0.
    fRx = kRingRx + kRingRx * std::cos(p * kTitlePi * 0.5f);
    fRy = kRingRy + kRingRy * std::cos(p * kTitlePi * 0.5f);
    fAlphaScale = e;
    bHighlightSlot3 = false;
  } else if (iRingState == CTitleRoutine::kStepping) {
    const float p = std::clamp(static_cast<float>(iCounter) / kRingStepFrames, 0.0f, 1.0f);
    fFraction = p;
    // The cursor has moved already, so slots start from where their entry stood before. On a step
    // down the new entry in slot 3 begins at slot 4's place, and the old one, now in slot 2,
    // begins at slot 3's.
    iStep = byDirection == 1 ? 1 : -1;
    fHighlight3 = p;
    layout.bHighlight = true;
    layout.fHighlightX = kRingX + kRingRx * std::sin(kHighlightAngle);
    layout.fHighlightY = kRingY - kRingRy * std::cos(kHighlightAngle);
    // The flash grows from a half side of 128 to 384 while StepRing fades it out; at count 7 of 14
    // it is 256.
    layout.fHighlightHalf = 128.0f + 256.0f * p;
  }

  for (int32_t s = 0; s < 7; ++s) {
    // An end slot without a neighbour on that side stays put, which is not seen because its alpha
    // is 0.
    const int32_t n = std::clamp(s + iStep, 0, 6);
    auto lerp = [&](const float* pTable) { return pTable[n] + (pTable[s] - pTable[n]) * fFraction; };
    const float a = lerp(kSlotAngle);
    const float z = lerp(kSlotSize);
    const float f = lerp(kSlotAlpha) * fAlphaScale;
    float h = 0.0f;
    if (bHighlightSlot3) {
      // During a step the highlight passes from the plate leaving slot 3 to the one arriving
      // there; halfway both have 0.5.
      if (s == 3) h = fHighlight3;
      else if (iStep != 0 && n == 3) h = 1.0f - fHighlight3;
    }
    S_TITLE_RING_PLATE& plate = layout.aPlate[s];
    plate.fAngle = 2.0f * kTitlePi * a;
    plate.fX = kRingX + fRx * std::sin(plate.fAngle);
    plate.fY = kRingY - fRy * std::cos(plate.fAngle);
    plate.fHalfDiagonal = 180.0f * z;
    // The two images of a plate share its alpha, so fAlpha0 and fAlpha1 add up to 255 times f and
    // the plate crossfades between them.
    plate.fAlpha0 = 255.0f * f * (1.0f - h);
    plate.fAlpha1 = 255.0f * f * h;
    // The remainder of a negative number is negative in C++, hence the second wrap: target 0 in
    // slot 0 of seven entries gives -3, then 4.
    plate.iListIndex = ((iTarget + s - 3 + iOffset) % iCount + iCount) % iCount;
  }
  return layout;
}

// 1 at the screen's centre, falling evenly to 0 at its corners: 539200 is 640 squared plus 360
// squared, a radius of about 734. Beyond that the result is held at 0.
float FlareStrength(float fX, float fY) {
  const float fRadius = std::sqrt(539200.0f);
  const float fDistance = std::hypot(fX - 640.0f, fY - 360.0f);
  return std::max(0.0f, (fRadius - fDistance) / fRadius);
}

// Puts the nine elements on the line from the light to its mirror point. At scroll 0 the light is
// at (848, 177), about 277 from the centre, for a strength near 0.62.
S_TITLE_FLARE LayOutTitleFlare(int32_t iScroll0) {
  S_TITLE_FLARE flare{};
  float fX = 848.0f - 2048.0f * static_cast<float>(iScroll0) / static_cast<float>(kScrollPeriod[0]);
  // The light jumps from -384 to 1664. Both are 1024 to the side of the centre, where the strength
  // is 0, so the jump is not seen.
  if (fX < -384.0f) fX += 2048.0f;
  flare.fLightX = fX;
  flare.fLightY = 177.0f;
  flare.fStrength = FlareStrength(fX, flare.fLightY);
  const float fMX = 1280.0f - fX, fMY = 720.0f - flare.fLightY;
  for (int32_t i = 0; i < 9; ++i) {
    flare.afX[i] = fX + kFlare[i].fT * (fMX - fX);
    flare.afY[i] = flare.fLightY + kFlare[i].fT * (fMY - flare.fLightY);
    // Strength scales the size as well as the alpha, so at strength 0 the squares are empty.
    flare.afHalf[i] = 128.0f * kFlare[i].fSize * flare.fStrength;
    flare.adwAlpha[i] = static_cast<uint32_t>(static_cast<float>(kFlare[i].dwArgb >> 24) * flare.fStrength);
  }
  return flare;
}

// --- the screen ----------------------------------------------------------------------------------

void CTitleRoutine::Init(void* pArgs) {
  // The block is kept, not copied: StepState writes the chosen state into it at the very end, so
  // it must outlive the screen. Null is accepted and means previous state 0 with the press-start
  // prompt.
  m_pArgs = static_cast<S_TITLE_ARGS*>(pArgs);
  m_iPreviousState = m_pArgs != nullptr ? m_pArgs->previousState : 0;
  m_bySkipPressStart = m_pArgs != nullptr && m_pArgs->skipIntro ? 1 : 0;
  // Stays 1 unless the player leaves with a choice, so running into the idle limit also ends with
  // 1.
  m_iResult = 1;
  // The title is where the game comes back to: when the player goes on without its
  // sheet, it runs without its pictures rather than ending into the attract loop, which
  // would bring it back to the same question.
  bool bGoOn = false;
  // bGoOn, not the pack pointer, decides whether the screen runs; the pack may be null with bGoOn
  // set.
  m_pPack = LoadScreenPackOrGoOn(kTitlePackFileId, "title", &bGoOn);
  m_byWithoutSheet = m_pPack == nullptr ? 1 : 0;
  if (!bGoOn) {
    m_iState = kFinished;
    return;
  }
  Begin();
}

// Brings the groups to a known state before the first step, then picks the starting state.
// m_bReady is set here alone, and until then Update and Draw return at once.
void CTitleRoutine::Begin() {
  m_bReady = 1;
  for (CPrimSprt& sprite : m_Background.aLayer) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_Background.aFlare) InitPrimSprt(&sprite);
  InitPrimSprt(&m_PressStart.dark);
  InitPrimSprtTriple(m_PressStart.aCaption);
  for (auto& slot : m_Pictures.aSlot) InitPrimSprtTriple(slot);
  for (CPrimQuad& quad : m_Ring.aQuad) {
    quad = CPrimQuad();
    quad.m_Prim.SetBlendIndex(3);
  }
  InitPrimSprt(&m_Ring.highlight);
  InitPrimSprt(&m_Description.bar);
  InitPrimSprtPair(m_Description.aText);
  for (CPrimSprt& sprite : m_Description.aShine) InitPrimSprt(&sprite);
  // The frame is constructed in place because it must stay inside the group's single run of
  // primitives.
  new (&m_Continue.frame) CNineSliceFramePair();
  InitPrimSprtTriple(m_Continue.aInfo);
  for (CPrimSprt& sprite : m_Continue.aTime) InitPrimSprt(&sprite);
  for (auto& plate : m_Continue.aPlate) InitPrimSprtTriple(plate);
  InitPrimSprt(&m_SubMenu.background);
  InitPrimSprtPair(m_SubMenu.aOption);
  InitPrimSprt(&m_SubMenu.cursor);

  // The background's pictures are bound once here; StepBackground afterwards changes only UV,
  // position and colour.
  for (int32_t i = 0; i < 4; ++i) SetTitleEntry(&m_Background.aLayer[i], static_cast<uint32_t>(i), m_pPack);
  for (int32_t i = 0; i < 9; ++i) {
    SetTitleEntry(&m_Background.aFlare[i], kFlare[i].dwEntry, m_pPack);
    m_Background.aFlare[i].m_Prim.SetBlendIndex(4);
  }

  m_iChosenState = kTitleNoState;
  m_iPressState = m_iPictureState = m_iRingState = m_iDescState = m_iContinueState = m_iSubMenuState = kHidden;
  // With no current entry, the first ChangeEntry has no old picture or text to move out.
  m_iPicturePrev = m_iPictureCur = m_iDescPrev = m_iDescCur = kTitleNoEntry;
  // The options are rows 0 and 1, so 2 marks neither.
  m_iSubMenuRow = 2;
  m_iStateCounter = m_iIdleCounter = 0;
  if (CMessageBox* pBox = GetMessageBox()) pBox->Setup(280.0f, 420.0f, 720.0f, 176.0f);

  if (m_bySkipPressStart == 0) {
    m_iPressState = kShown;
    m_iPressCounter = 0;
    m_iState = kFadeInPressStart;
  } else {
    // Set directly rather than through EnterState because both counters were zeroed above. The
    // ring starts at once here, while the other path waits for the prompt to close.
    m_iState = kIntro;
    StartMenuIntro();
  }
  StartScreenFade(0, kTitleFadeSeconds);
}

void CTitleRoutine::Release() { ReleaseScreenPack(&m_pPack); }

// Use this for a change of state: it restarts the frame count that the intros rely on and gives
// the player the full idle time again.
void CTitleRoutine::EnterState(int32_t iState) {
  m_iState = iState;
  m_iStateCounter = 0;
  m_iIdleCounter = 0;
}

void CTitleRoutine::BuildEntries() {
  m_List = BuildTitleEntryList(*GetGameData(), m_iPreviousState);
}

// Starts just the ring and the music; the picture and description follow from StepState at
// kIntroPictureFrame. The list must be built first because the ring takes its target from the
// cursor.
void CTitleRoutine::StartMenuIntro() {
  BuildEntries();
  m_iRingState = kOpening;
  m_iRingCounter = 0;
  m_iRingTarget = m_List.iCursor;
  m_byRingDirection = 1;
  RequestScreenMusic(kTitleMusicTrack, true);
}

// The current entry becomes the outgoing one and both groups restart from 0. Callers wait until
// the groups have settled, so a transition is not cut short.
void CTitleRoutine::ChangeEntry(int32_t iEntry) {
  m_iPicturePrev = m_iPictureCur;
  m_iPictureCur = iEntry;
  m_iPictureCounter = 0;
  m_iPictureState = kOpening;
  m_iDescPrev = m_iDescCur;
  m_iDescCur = iEntry;
  m_iDescCounter = 0;
  m_iDescState = kOpening;
  if (m_List.iContinueTarget == kTitleNoState) return;
  if (iEntry == kTitleContinue) {
    OpenContinuePanel();
  } else if (m_iContinueState == kOpening || m_iContinueState == kShown) {
    m_iContinueState = kClosing;
    m_iContinueCounter = 0;
  }
}

// The save is read again each time the panel opens, and the values then stay fixed until the next
// opening.
void CTitleRoutine::OpenContinuePanel() {
  m_ContinueValues = ReadTitleContinueValues(*GetGameData());
  if (m_List.iContinueTarget != 10) m_ContinueValues.iMode = 1;
  m_iContinueState = kOpening;
  m_iContinueCounter = 0;
}

// Only records the choice and starts the way out; StepState hands it over later.
void CTitleRoutine::Choose(int32_t iState) {
  m_iChosenState = iState;
  StopScreenMusic(200);
  StartScreenFade(1, kTitleFadeSeconds);
  EnterState(kLeaving);
}

// StepState goes before the groups, so a group it starts already counts 1 in the same frame, and
// the states it tests are those left by the previous frame.
void CTitleRoutine::Update() {
  if (m_bReady == 0) return;
  // The idle count is stopped on the way out, since running out a second time would discard the
  // choice and restart the fade.
  if (m_iState != kLeaving && m_iState != kFinished) {
    if (GetInputRecord(0).held != 0) m_iIdleCounter = 0;
    if (++m_iIdleCounter >= kTitleIdleFrames) {
      StopScreenMusic(200);
      StartScreenFade(1, kTitleFadeSeconds);
      m_iChosenState = kTitleNoState;
      EnterState(kLeaving);
    }
  }
  StepState();
  StepBackground();
  StepPressStart();
  StepPictures();
  StepRing();
  StepDescription();
  StepContinuePanel();
  StepSubMenuPanel();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  UpdateScreenFade();
}

void CTitleRoutine::StepState() {
  // Hidden does not count as settled, so this stays false until the first ChangeEntry has run its
  // course.
  const bool bPanelsShown = m_iRingState == kShown && m_iPictureState == kShown && m_iDescState == kShown;
  switch (m_iState) {
    case kFadeInPressStart:
      if (IsScreenFadeFinished()) EnterState(kPressStart);
      break;
    case kIntro:
      if (m_iStateCounter == kIntroPictureFrame) ChangeEntry(m_List.aiEntry[m_List.iCursor]);
      ++m_iStateCounter;
      if (IsScreenFadeFinished() && bPanelsShown) EnterState(kMenu);
      break;
    case kPressStart:
      if (IsAnyInputPressed()) {
        PlayUiSe(kSePressStart, 1.0f);
        m_iPressState = kClosing;
        m_iPressCounter = 0;
        EnterState(kIntroAfterPress);
      }
      break;
    case kIntroAfterPress:
      // The counter stays at 0 until the prompt has gone, so the menu's intro starts exactly once,
      // on the first frame after.
      if (m_iPressState != kHidden) break;
      if (m_iStateCounter == 0) StartMenuIntro();
      if (m_iStateCounter == kIntroPictureFrame) ChangeEntry(m_List.aiEntry[m_List.iCursor]);
      ++m_iStateCounter;
      if (bPanelsShown && m_iStateCounter > kIntroPictureFrame) EnterState(kMenu);
      break;
    case kMenu:
      StepMenu();
      break;
    case kOverwriteWarning:
      StepOverwriteWarning();
      break;
    case kAct:
      StepAct();
      break;
    case kSubMenu:
      StepSubMenu();
      break;
    case kLeaving:
      // Leaving waits for both the fade and the music, so the next screen does not start under
      // either.
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) {
        // After an idle timeout the argument block is left untouched.
        if (m_iChosenState != kTitleNoState) {
          if (m_pArgs != nullptr) m_pArgs->chosenState = m_iChosenState;
          m_iResult = 0;
        }
        EnterState(kFinished);
      }
      break;
    default:
      break;
  }
}

void CTitleRoutine::StepMenu() {
  const CMessageBox* pBox = GetMessageBox();
  // A box that is still closing holds the menu back, as does a closing sub menu in the next test.
  if (pBox != nullptr && pBox->m_nState != kHidden) return;
  if (m_iRingState != kShown || m_iPictureState != kShown || m_iDescState != kShown || m_iSubMenuState != kHidden) return;
  const int32_t n = std::max(m_List.iCount, 1);
  if (IsBitPressed(kBitConfirm)) {
    PlayUiSe(kSeDecide, 1.0f);
    const int32_t iTarget = GetTitleEntryTarget(m_List.aiEntry[m_List.iCursor]);
    // The question is asked only when a save exists and the entry is one of the two that start a
    // new game over it.
    const bool bAsk = m_List.iContinueTarget != kTitleNoState && (iTarget == 2 || iTarget == 3);
    EnterState(bAsk ? kOverwriteWarning : kAct);
  } else if (IsBitHeld(kBitUp) || IsBitHeld(kBitDown)) {
    // Held, not pressed: the ring keeps turning while the key is down, one entry every 14 frames,
    // because the test above blocks input until the groups settle. With both keys down, up wins.
    const bool bUp = IsBitHeld(kBitUp);
    PlayUiSe(kSeMove, 1.0f);
    // n is added before the remainder so that up from 0 gives n - 1 rather than -1.
    m_List.iCursor = bUp ? (m_List.iCursor - 1 + n) % n : (m_List.iCursor + 1) % n;
    m_iRingTarget = m_List.iCursor;
    m_iRingState = kStepping;
    m_iRingCounter = 0;
    m_byRingDirection = bUp ? 0 : 1;
    ChangeEntry(m_List.aiEntry[m_List.iCursor]);
  }
}

// Called each frame in two phases told apart by the box: a hidden box with no question gets the
// text and opens, then a shown box is polled for its answer. The box moves from opening to shown
// in its own Update.
void CTitleRoutine::StepOverwriteWarning() {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {
    // Without the box the question cannot be asked: nothing is overwritten.
    EnterState(kMenu);
    return;
  }
  if (pBox->m_nState == kHidden && pBox->m_nAnswer == CMessageBox::kNoQuestion) {
    const int32_t iEntry = m_List.aiEntry[m_List.iCursor];
    pBox->SetText(GetSystemMessageText(iEntry == kTitleStory ? 0 : 1), true);
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_dwPlayer = 0;
    pBox->m_nCursor = 0;
    pBox->m_byCancelAllowed = 1;
    pBox->m_dwQuestionFrames = 0;
    pBox->m_nState = kOpening;
    pBox->m_nCounter = 0;
    return;
  }
  if (pBox->m_nState == kShown &&
      (pBox->m_nAnswer == CMessageBox::kAccepted || pBox->m_nAnswer == CMessageBox::kDeclined)) {
    // The answer is read before it is reset. The reset matters too: the opening phase needs
    // kNoQuestion, or the next question would not be put.
    const bool bYes = pBox->m_nAnswer == CMessageBox::kAccepted;
    pBox->m_nAnswer = CMessageBox::kNoQuestion;
    pBox->Close();
    EnterState(bYes ? kAct : kMenu);
  }
}

void CTitleRoutine::StepAct() {
  const CMessageBox* pBox = GetMessageBox();
  // After a yes the box is still closing; the action waits until it is gone.
  if (pBox != nullptr && pBox->m_nState != kHidden) return;
  int32_t iTarget = GetTitleEntryTarget(m_List.aiEntry[m_List.iCursor]);
  if (iTarget == 2) {
    const CGameData* pData = GetGameData();
    // Without game data or with a last slot of 20 or more there is nothing to offer, so target 2
    // is chosen directly. Otherwise the sub menu opens on its second option.
    if (pData == nullptr || pData->m_dwLastSlot >= 20) {
      Choose(2);
    } else {
      m_iCampaignChoice = 1;
      m_iSubMenuRow = 1;
      m_iSubMenuBlink = 0;
      m_iSubMenuState = kOpening;
      m_iSubMenuCounter = 0;
      EnterState(kSubMenu);
    }
    return;
  }
  if (iTarget == 8) {
    CApplication* pApp = GetApplication();
    plat::PostMessageA(pApp != nullptr ? pApp->m_hWnd : nullptr, plat::WM_CLOSE, 0, 0);
    // Posting returns at once, so the menu carries on until the window acts on the message.
    EnterState(kMenu);
    return;
  }
  // Only the continue entry arrives here without a target; the list knows whether it is 10 or 11.
  if (iTarget == kTitleNoState) iTarget = m_List.iContinueTarget;
  Choose(iTarget);
}

void CTitleRoutine::StepSubMenu() {
  if (m_iSubMenuState != kShown) return;
  if (IsBitPressed(kBitConfirm)) {
    PlayUiSe(kSeDecide, 1.0f);
    // Option 0 leads to state 2, option 1 to state 9.
    Choose(m_iCampaignChoice == 0 ? 2 : 9);
  } else if (IsBitPressed(kBitCancel)) {
    PlayUiSe(kSeCancel, 1.0f);
    m_iSubMenuState = kClosing;
    m_iSubMenuCounter = 0;
    EnterState(kMenu);
  } else if (IsBitRepeat(kBitLeft) || IsBitRepeat(kBitRight)) {
    // With two options left and right both mean the other one, so one flip serves both and wraps
    // by itself.
    m_iCampaignChoice ^= 1;
    m_iSubMenuRow = m_iCampaignChoice;
    // Blink 0 is the cursor's brightest point, so it is plainly visible right after a move.
    m_iSubMenuBlink = 0;
    PlayUiSe(kSeToggle, 1.0f);
  }
}

// --- groups ------------------------------------------------------------------------------------

void CTitleRoutine::StepBackground() {
  for (int32_t i = 0; i < 4; ++i) m_aiScroll[i] = (m_aiScroll[i] + 1) % kScrollPeriod[i];
  float afUV[4];
  for (int32_t i = 0; i < 3; ++i) {
    CPrimSprt* pLayer = &m_Background.aLayer[i];
    GetAtlasEntryUV(g_TitleAtlas[i], afUV);
    const float fU = static_cast<float>(m_aiScroll[i]) / static_cast<float>(kScrollPeriod[i]);
    // The layers wrap: their pages repeat horizontally.
    ui_prim::SetUV(pLayer, fU, afUV[1], fU + kLayoutWidth / 2048.0f, afUV[3]);
    PlaceTitleSprite(pLayer, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight, i == 0 ? ui_prim::kWhite : ui_prim::Rgba(255, 255, 255, 160));
  }
  {
    // Shows half of its entry at a time and slides that window from the first half to the second
    // in 180 frames; at count 90 it covers the part from 0.25 to 0.75.
    CPrimSprt* pLayer = &m_Background.aLayer[3];
    GetAtlasEntryUV(g_TitleAtlas[3], afUV);
    const float fW = afUV[2] - afUV[0];
    const float fU = fW * static_cast<float>(m_aiScroll[3]) / static_cast<float>(kScrollPeriod[3]);
    ui_prim::SetUV(pLayer, afUV[0] + fU * 0.5f, afUV[1], afUV[0] + fU * 0.5f + fW * 0.5f, afUV[3]);
    PlaceTitleSprite(pLayer, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight, ui_prim::Rgba(255, 255, 255, 64));
  }
  const S_TITLE_FLARE flare = LayOutTitleFlare(m_aiScroll[0]);
  for (int32_t i = 0; i < 9; ++i) {
    TitleSquare(&m_Background.aFlare[i], flare.afX[i], flare.afY[i], flare.afHalf[i],
           TitlePrimColour(kFlare[i].dwArgb, flare.adwAlpha[i]));
  }
}

void CTitleRoutine::StepPressStart() {
  uint32_t dwAlpha = 0;
  if (m_iPressState == kShown) {
    m_iPressCounter = (m_iPressCounter + 1) % 90;
    // A pulse of 90 frames from 255 down to 159 at count 45 and back.
    dwAlpha = TitleAlpha(255.0f - 96.0f * std::sin(kTitlePi * static_cast<float>(m_iPressCounter) / 90.0f));
  } else if (m_iPressState == kClosing) {
    ++m_iPressCounter;
    const float t = static_cast<float>(m_iPressCounter) / kPressCloseFrames;
    dwAlpha = TitleAlpha(255.0f * (0.5f + 0.5f * std::cos(std::min(t, 1.0f) * kTitlePi)));
    if (m_iPressCounter >= kPressCloseFrames) m_iPressState = kHidden;
  }
  // Tested after the step, so the frame on which the prompt ends lays out nothing more.
  if (m_iPressState == kHidden) return;
  PlaceTitleSprite(&m_PressStart.dark, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight,
        ui_prim::Rgba(0, 0, 0, static_cast<uint32_t>(static_cast<float>(dwAlpha) * 0.45f)));
  SetTitleEntry(&m_PressStart.aCaption[0], 12, m_pPack);
  PlaceTitleSprite(&m_PressStart.aCaption[0], 384.0f, 560.0f, 896.0f, 624.0f, ui_prim::Rgba(255, 255, 255, dwAlpha));
  for (int32_t i = 1; i < 3; ++i) {
    SetTitleEntry(&m_PressStart.aCaption[i], 21, m_pPack);
    const float fX = i == 1 ? 256.0f : 896.0f;
    PlaceTitleSprite(&m_PressStart.aCaption[i], fX, 576.0f, fX + 128.0f, 608.0f, ui_prim::Rgba(255, 255, 255, dwAlpha / 2));
  }
}

void CTitleRoutine::StepPictures() {
  if (m_iPictureState == kHidden) return;
  if (m_iPictureState == kOpening && ++m_iPictureCounter >= kPictureShowFrames) m_iPictureState = kShown;
  // The slide is over after 10 frames, but the state stays at opening until 14.
  const float t = m_iPictureState == kShown ? 1.0f : TitleEase(static_cast<float>(m_iPictureCounter) / kPictureSlideFrames);
  const int32_t aiEntry[2] = {m_iPicturePrev, m_iPictureCur};
  for (int32_t k = 0; k < 2; ++k) {
    CPrimSprt* pSlot = m_Pictures.aSlot[k];
    // The outgoing picture is hidden once the slide is complete, as is a slot that has no entry
    // yet.
    if (aiEntry[k] < 0 || aiEntry[k] >= kTitleNoEntry || (k == 0 && t >= 1.0f)) {
      for (int32_t j = 0; j < 3; ++j) pSlot[j].m_Prim.SetHidden(true);
      continue;
    }
    // The new picture slides in from the right, the old one out to the right.
    const float fShift = k == 1 ? (1.0f - t) * 512.0f : t * 512.0f;
    const uint32_t dwAlpha = TitleAlpha(255.0f * (k == 1 ? t : 1.0f - t));
    // Three copies make a trail that closes up as the slide ends. At t 0.5 the new picture is 256
    // to the right with alpha 127, and its copies trail by 12 and 24 with alphas 63 and 31.
    for (int32_t j = 0; j < 3; ++j) {
      SetTitleEntry(&pSlot[j], static_cast<uint32_t>(4 + aiEntry[k]), m_pPack);
      const float fTrail = static_cast<float>(j) * 24.0f * (1.0f - t);
      PlaceTitleSprite(&pSlot[j], 768.0f + fShift + fTrail, 0.0f, 1280.0f + fShift + fTrail, 720.0f,
            ui_prim::Rgba(255, 255, 255, j == 0 ? dwAlpha : dwAlpha / (2u * static_cast<uint32_t>(j))));
    }
  }
}

void CTitleRoutine::StepRing() {
  if (m_iRingState == kHidden) return;
  if (m_iRingState == kOpening && ++m_iRingCounter >= kRingOpenFrames) m_iRingState = kShown;
  if (m_iRingState == kStepping && ++m_iRingCounter >= kRingStepFrames) m_iRingState = kShown;
  const S_TITLE_RING_LAYOUT layout =
      LayOutTitleRing(m_iRingState, m_iRingCounter, m_byRingDirection, m_iRingTarget, m_List.iCount);
  for (int32_t s = 0; s < 7; ++s) {
    const S_TITLE_RING_PLATE& plate = layout.aPlate[s];
    const int32_t iEntry = m_List.aiEntry[plate.iListIndex];
    // Corner k at angle (2 pi a - 1.0179) + pi/4 + k pi/2: k 0 bottom-right, 1 bottom-left,
    // 2 top-left, 3 top-right for the upright plate; the quad wants TL, TR, BL, BR.
    static constexpr int32_t kCornerOfVertex[4] = {2, 3, 1, 0};
    for (int32_t img = 0; img < 2; ++img) {
      CPrimQuad* pQuad = &m_Ring.aQuad[s * 2 + img];
      // Each entry has two consecutive pictures from 22 on, plain and highlighted: entry 3 uses 28
      // and 29.
      SetQuadAtlasEntry(g_TitleAtlas[22 + 2 * iEntry + img], pQuad, m_pPack);
      for (int32_t v = 0; v < 4; ++v) {
        // 1.0179 is slot 3's angle, so a plate is upright there and tilts with the ring elsewhere.
        // A change to kSlotAngle[3] needs the same change here.
        const float fTheta = plate.fAngle - 1.0179f + kTitlePi * 0.25f + static_cast<float>(kCornerOfVertex[v]) * kTitlePi * 0.5f;
        pQuad->m_afPos[v * 2] = plate.fX + plate.fHalfDiagonal * std::cos(fTheta);
        pQuad->m_afPos[v * 2 + 1] = plate.fY + plate.fHalfDiagonal * std::sin(fTheta);
        pQuad->m_adwColor[v] = ui_prim::Rgba(255, 255, 255, TitleAlpha(img == 0 ? plate.fAlpha0 : plate.fAlpha1));
      }
      pQuad->m_Prim.SetHidden(false);
    }
  }
  if (layout.bHighlight) {
    SetTitleEntry(&m_Ring.highlight, 14, m_pPack);
    TitleSquare(&m_Ring.highlight, layout.fHighlightX, layout.fHighlightY, layout.fHighlightHalf,
           ui_prim::Rgba(255, 255, 255, TitleAlpha(255.0f * (1.0f - static_cast<float>(m_iRingCounter) / kRingStepFrames))));
  } else {
    m_Ring.highlight.m_Prim.SetHidden(true);
  }
}

void CTitleRoutine::StepDescription() {
  if (m_iDescState == kHidden) return;
  if (m_iDescState == kOpening && ++m_iDescCounter >= kDescInFrames) m_iDescState = kShown;
  const float fIn = m_iDescState == kShown ? 1.0f : TitleEase(static_cast<float>(m_iDescCounter) / kDescInFrames);
  const float fOut = std::clamp(static_cast<float>(m_iDescCounter) / kDescOutFrames, 0.0f, 1.0f);
  SetTitleEntry(&m_Description.bar, 18, m_pPack);
  PlaceTitleSprite(&m_Description.bar, 128.0f, 640.0f, 1152.0f, 704.0f, ui_prim::kWhite);
  const int32_t aiEntry[2] = {m_iDescPrev, m_iDescCur};
  for (int32_t k = 0; k < 2; ++k) {
    CPrimSprt* pText = &m_Description.aText[k];
    // The old text is gone after 4 frames while the new one takes 14 to come in.
    const float fAlpha = k == 0 ? (m_iDescState == kShown ? 0.0f : 1.0f - fOut) : fIn;
    if (aiEntry[k] < 0 || aiEntry[k] >= kTitleNoEntry || fAlpha <= 0.0f) {
      pText->m_Prim.SetHidden(true);
      continue;
    }
    SetSpriteAtlasCell(g_TitleAtlas[17], pText, m_pPack, 1, 8, static_cast<uint32_t>(aiEntry[k]));
    const float fShift = k == 1 ? (1.0f - fIn) * 64.0f : 0.0f;
    PlaceTitleSprite(pText, 128.0f + fShift, 644.0f, 1152.0f + fShift, 676.0f, ui_prim::Rgba(255, 255, 255, TitleAlpha(255.0f * fAlpha)));
  }
  for (int32_t i = 0; i < 4; ++i) {
    CPrimSprt* pShine = &m_Description.aShine[i];
    if (m_iDescState == kShown) {
      pShine->m_Prim.SetHidden(true);
      continue;
    }
    SetTitleEntry(pShine, 21, m_pPack);
    // Four streaks cross the bar with the incoming text, 48 apart and each half as bright as the
    // one ahead. At count 7 they stand at 640, 592, 544 and 496.
    const float fX = 128.0f + 1024.0f * fIn - static_cast<float>(i) * 48.0f;
    PlaceTitleSprite(pShine, fX - 64.0f, 640.0f, fX + 64.0f, 704.0f, ui_prim::Rgba(255, 255, 255, 192u >> i));
  }
}

void CTitleRoutine::StepContinuePanel() {
  if (m_iContinueState == kHidden) return;
  // This may turn the panel hidden; the rest still lays it out, but Draw no longer queues it.
  StepTitlePanel(&m_iContinueState, &m_iContinueCounter);
  const float fX = 760.0f, fY = 60.0f, fW = 440.0f, fH = 200.0f;
  LayOutPanelZoom(&m_Continue.zoom, &m_Continue.zoomEnd, m_iContinueState, m_iContinueCounter, fX + fW * 0.5f,
                  fY + fH * 0.5f);
  m_Continue.zoom.m_Prim.SetHidden(false);
  // The frame: the frame picture cut in nine (its 16-texel corners and edges around its
  // middle) around the body, the highlight unused.
  const S_UI_ATLAS_ENTRY& frame = g_TitleAtlas[kContinueFrameEntry];
  for (int32_t i = 0; i < 9; ++i) {
    CPrimSprt* pPiece = &m_Continue.frame.m_aFrame[i];
    SetTitleEntry(pPiece, kContinueFrameEntry, m_pPack);
    const float afX[4] = {fX - 16.0f, fX, fX + fW, fX + fW + 16.0f};
    const float afY[4] = {fY - 16.0f, fY, fY + fH, fY + fH + 16.0f};
    const float afCutX[4] = {0.0f, 16.0f, static_cast<float>(frame.wWidth) - 16.0f, static_cast<float>(frame.wWidth)};
    const float afCutY[4] = {0.0f, 16.0f, static_cast<float>(frame.wHeight) - 16.0f, static_cast<float>(frame.wHeight)};
    // Piece 5 gives column 2 and row 1, the right edge; piece 4 is the middle, which gets alpha
    // 200 so the scene shows through.
    const int32_t c = i % 3, r = i / 3;
    ui_prim::SetTexelUV(pPiece, frame.wX + afCutX[c], frame.wY + afCutY[r], frame.wX + afCutX[c + 1],
                        frame.wY + afCutY[r + 1], frame.wPageWidth, frame.wPageHeight);
    PlaceTitleSprite(pPiece, afX[c], afY[r], afX[c + 1], afY[r + 1], ui_prim::Rgba(255, 255, 255, i == 4 ? 200 : 255));
    m_Continue.frame.m_aHighlight[i].m_Prim.SetHidden(true);
  }
  const S_TITLE_CONTINUE_VALUES& v = m_ContinueValues;
  // The mode line: the mode's name as the menus' section label shows it (cell 0 the
  // story, 1 free mode), at its cells' own proportions.
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(GetUiCommonResources());
  if (pSheet != nullptr && v.iMode >= 0 && v.iMode <= 1) {
    SetSpriteAtlasCell(g_UiAtlas[kSectionLabelEntry], &m_Continue.aInfo[0], pSheet, 1, kSectionLabelCells,
                       static_cast<uint32_t>(v.iMode));
    PlaceTitleSprite(&m_Continue.aInfo[0], fX + 8.0f, fY + 8.0f, fX + 8.0f + 256.0f, fY + 40.0f, ui_prim::kWhite);
  } else {
    m_Continue.aInfo[0].m_Prim.SetHidden(true);
  }
  if (v.iStageCell >= 0) {
    SetSpriteAtlasCell(g_TitleAtlas[41], &m_Continue.aInfo[1], m_pPack, 4, 6, static_cast<uint32_t>(v.iStageCell));
    PlaceTitleSprite(&m_Continue.aInfo[1], fX + 8.0f, fY + 48.0f, fX + 200.0f, fY + 96.0f, ui_prim::kWhite);
  } else {
    m_Continue.aInfo[1].m_Prim.SetHidden(true);
  }
  // 5 is the marker for a difficulty out of range, and the cells are 0 to 4.
  if (v.iDifficulty < 5) {
    SetSpriteAtlasCell(g_TitleAtlas[40], &m_Continue.aInfo[2], m_pPack, 1, 5, static_cast<uint32_t>(v.iDifficulty));
    PlaceTitleSprite(&m_Continue.aInfo[2], fX + 216.0f, fY + 48.0f, fX + 432.0f, fY + 80.0f, ui_prim::kWhite);
  } else {
    m_Continue.aInfo[2].m_Prim.SetHidden(true);
  }
  BuildTimeText(GetUiCommonResources(), m_Continue.aTime, v.iTimeLeft, fX + 8.0f, fY + 104.0f);
  const CUiFontSet* pFonts = GetUiFontSet();
  for (int32_t p = 0; p < 2; ++p) {
    CPrimSprt* pPlate = m_Continue.aPlate[p];
    const bool bShown = v.aiOfficer[p] < 41 && pFonts != nullptr;
    for (int32_t j = 0; j < 3; ++j) pPlate[j].m_Prim.SetHidden(!bShown);
    if (!bShown) continue;
    const float fPY = fY + 144.0f + static_cast<float>(p) * 28.0f;
    pFonts->SetNamePlateSprite(&pPlate[0], v.aiOfficer[p], fX + 48.0f, fPY, 200.0f, 24.0f, 0, 255, 0, 0.0f);
    SetTitleEntry(&pPlate[1], 15, m_pPack);
    PlaceTitleSprite(&pPlate[1], fX + 8.0f, fPY, fX + 32.0f, fPY + 24.0f, ui_prim::Rgba(255, 220, 120, 255));
    // The loop above has just unhidden all three sprites of a shown plate, so the unused third
    // must be hidden again here.
    pPlate[2].m_Prim.SetHidden(true);
  }
}

void CTitleRoutine::StepSubMenuPanel() {
  if (m_iSubMenuState == kHidden) return;
  StepTitlePanel(&m_iSubMenuState, &m_iSubMenuCounter);
  m_iSubMenuBlink = (m_iSubMenuBlink + 1) % 60;
  const float fX = 384.0f, fY = 232.0f;
  LayOutPanelZoom(&m_SubMenu.zoom, &m_SubMenu.zoomEnd, m_iSubMenuState, m_iSubMenuCounter, fX + 256.0f, fY + 128.0f);
  SetTitleEntry(&m_SubMenu.background, 16, m_pPack);
  PlaceTitleSprite(&m_SubMenu.background, fX, fY, fX + 512.0f, fY + 256.0f, ui_prim::kWhite);
  for (int32_t i = 0; i < 2; ++i) {
    SetSpriteAtlasCell(g_TitleAtlas[19], &m_SubMenu.aOption[i], m_pPack, 1, 2, static_cast<uint32_t>(i));
    const uint32_t dwShade = i == m_iSubMenuRow ? 255u : 160u;
    // The options start at x 416 and 672. The cursor below starts at 384 or 640 and is 32 wide, so
    // it ends where its option begins.
    const float fOX = fX + 64.0f + static_cast<float>(i) * 256.0f - 32.0f;
    PlaceTitleSprite(&m_SubMenu.aOption[i], fOX, fY + 96.0f, fOX + 192.0f, fY + 160.0f, ui_prim::Rgba(dwShade, dwShade, dwShade, 255));
  }
  SetTitleEntry(&m_SubMenu.cursor, 20, m_pPack);
  const float fCX = fX + 64.0f + static_cast<float>(m_iCampaignChoice) * 256.0f - 64.0f;
  // Swings between 255 at blink 0 and 65 at blink 30, once in 60 frames.
  const uint32_t dwBlink = TitleAlpha(160.0f + 95.0f * std::cos(2.0f * kTitlePi * static_cast<float>(m_iSubMenuBlink) / 60.0f));
  PlaceTitleSprite(&m_SubMenu.cursor, fCX, fY + 112.0f, fCX + 32.0f, fY + 144.0f, ui_prim::Rgba(255, 255, 255, dwBlink));
}

void CTitleRoutine::Draw() {
  if (m_bReady == 0) return;
  // Without its sheet the title leaves its pictures out, as a screen does with a picture
  // it could not load; the box and the fade still show.
  if (m_byWithoutSheet == 0) {
    // Groups are queued from back to front, so the order of these calls decides what covers what.
    QueueTitleGroup(&m_Background);
    if (m_iPressState != kHidden) QueueTitleGroup(&m_PressStart);
    if (m_iPictureState != kHidden) QueueTitleGroup(&m_Pictures);
    if (m_iRingState != kHidden) QueueTitleGroup(&m_Ring);
    if (m_iDescState != kHidden) {
      // The shine only while the description opens.
      QueueTitleRange(PrimHeader(&m_Description.bar),
                      m_iDescState == kOpening ? sizeof(S_TITLE_DESCRIPTION) : PrimRunBytes<CPrimSprt>() * 3);
    }
    if (m_iContinueState != kHidden) QueueTitleGroup(&m_Continue);
    if (m_iSubMenuState != kHidden) QueueTitleGroup(&m_SubMenu);
  }
  if (CMessageBox* pBox = GetMessageBox()) pBox->Draw();
  // The queue is flushed before the fade is drawn so that the fade covers the groups and the box.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

// Ties three routine classes to their kinds; the staff roll is registered through its own
// function, so its class need not be named here.
void RegisterTitleScreens() {
  RegisterRoutine<CTitleRoutine>(kRoutineTitle);
  RegisterRoutine<CGameoverRoutine>(kRoutineGameover);
  RegisterRoutine<CDisplayBgRoutine>(kRoutineDisplayBg);
  RegisterStaffRoll();
}
