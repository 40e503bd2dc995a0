// The title menu (routine kind 1): an animated title picture, a press-start page on
// the first visit, then a revolving ring of up to eight entries (story, free mode,
// challenge, camp, dictionary, options, continue when an interim save exists, quit).
// It hands the chosen application state back in its argument block with result 0,
// returns 1 after 1,200 idle frames (the attract loop goes on), and closes the program
// through the main window's close message. Drawn on the layout screen through the
// primitive queue.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"
#include "screens/front_end_pieces.h"
#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9TexContext;
}
class CGameData;

// Entry ids.
enum ETitleEntry : int32_t {
  kTitleStory = 0,
  kTitleFree = 1,
  kTitleChallenge = 2,
  kTitleCamp = 3,
  kTitleDictionary = 4,
  kTitleOptions = 5,
  kTitleContinue = 6,
  kTitleQuit = 7,
  kTitleNoEntry = 8,
};
// Application state an entry leads to; 12 = none.
constexpr int32_t kTitleNoState = 12;
int32_t GetTitleEntryTarget(int32_t iEntry);

constexpr int32_t kTitleMusicTrack = 25;
constexpr int32_t kTitleIdleFrames = 1200;
constexpr uint32_t kTitleMaxEntries = 8;

// The entry list, its continue target and the starting cursor, from the game data's
// interim save and the previous application state.
struct S_TITLE_ENTRY_LIST {
  int32_t iCount = 0;
  int32_t aiEntry[kTitleMaxEntries] = {};
  int32_t iContinueTarget = kTitleNoState;
  int32_t iCursor = 0;
};
S_TITLE_ENTRY_LIST BuildTitleEntryList(const CGameData& data, int32_t iPreviousState);

// What the continue panel shows of the interim save, each value kept to what the panel
// can draw: mode 0 story, 1 free (any play mode but the campaign's counts as free);
// stage cell -1 hidden for a scenario outside 0 to 49; difficulty 5 hidden outside 0 to
// 4; time left 0 when the counter has passed the limit; officers 41 (hidden) from 41 up.
struct S_TITLE_CONTINUE_VALUES {
  int32_t iMode = 1;
  int32_t iStageCell = -1;
  int32_t iDifficulty = 5;
  int32_t iTimeLeft = 0;
  int32_t aiOfficer[2] = {41, 41};
  uint8_t bySecondPlayer = 0;
};
S_TITLE_CONTINUE_VALUES ReadTitleContinueValues(const CGameData& data);

// One plate of the ring: the centre on the ellipse, the half-diagonal, the angle that
// turns its corners, the alphas of its two images and the list index it shows.
struct S_TITLE_RING_PLATE {
  float fX, fY;
  float fHalfDiagonal;
  float fAngle;  // 2 pi a
  float fAlpha0, fAlpha1;
  int32_t iListIndex;
};
struct S_TITLE_RING_LAYOUT {
  S_TITLE_RING_PLATE aPlate[7];
  bool bHighlight = false;
  float fHighlightX = 0.0f, fHighlightY = 0.0f, fHighlightHalf = 0.0f;
};
// Ring state 0 opening, 10 stepping (direction 0 up, 1 down), otherwise at rest.
S_TITLE_RING_LAYOUT LayOutTitleRing(int32_t iRingState, int32_t iCounter, uint8_t byDirection, int32_t iTarget,
                                    int32_t iCount);

// The lens flare of the title: element centres, half sizes and alphas for the first
// background counter.
struct S_TITLE_FLARE {
  float fLightX, fLightY, fStrength;
  float afX[9], afY[9], afHalf[9];
  uint32_t adwAlpha[9];
};
S_TITLE_FLARE LayOutTitleFlare(int32_t iScroll0);
// (radius - distance to the centre) / radius, not below 0; the radius is the distance
// from the centre to a corner of the layout screen.
float FlareStrength(float fX, float fY);

// Background group: four layers and nine flare sprites.
struct alignas(kPrimAlign) S_TITLE_BACKGROUND {
  CPrimSprt aLayer[4];
  CPrimSprt aFlare[9];
};
struct alignas(kPrimAlign) S_TITLE_PRESS_START {
  CPrimSprt dark;
  CPrimSprt aCaption[3];
};
// Previous and current entry picture, each with two trailing sprites.
struct alignas(kPrimAlign) S_TITLE_PICTURES {
  CPrimSprt aSlot[2][3];
};
struct alignas(kPrimAlign) S_TITLE_RING {
  CPrimQuad aQuad[14];
  CPrimSprt highlight;
};
struct alignas(kPrimAlign) S_TITLE_DESCRIPTION {
  CPrimSprt bar;
  CPrimSprt aText[2];  // old, new
  CPrimSprt aShine[4];
};
struct alignas(kPrimAlign) S_TITLE_CONTINUE_PANEL {
  CPrimVSTrans2D zoom;
  CNineSliceFramePair frame;
  CPrimSprt aInfo[3];  // mode, stage, difficulty
  CPrimSprt aTime[9];
  CPrimSprt aPlate[2][3];
  CPrimVSTrans2D zoomEnd;
};
struct alignas(kPrimAlign) S_TITLE_SUB_MENU {
  CPrimVSTrans2D zoom;
  CPrimSprt background;
  CPrimSprt aOption[2];
  CPrimSprt cursor;
  CPrimVSTrans2D zoomEnd;
};
static_assert(std::is_standard_layout_v<S_TITLE_BACKGROUND> && sizeof(S_TITLE_BACKGROUND) == PrimRunBytes<CPrimSprt>() * 13);
static_assert(std::is_standard_layout_v<S_TITLE_PRESS_START> && sizeof(S_TITLE_PRESS_START) == PrimRunBytes<CPrimSprt>() * 4);
static_assert(std::is_standard_layout_v<S_TITLE_PICTURES> && sizeof(S_TITLE_PICTURES) == PrimRunBytes<CPrimSprt>() * 6);
static_assert(std::is_standard_layout_v<S_TITLE_RING> &&
              sizeof(S_TITLE_RING) == PrimRunBytes<CPrimQuad>() * 14 + PrimRunBytes<CPrimSprt>());
static_assert(std::is_standard_layout_v<S_TITLE_DESCRIPTION> && sizeof(S_TITLE_DESCRIPTION) == PrimRunBytes<CPrimSprt>() * 7);
static_assert(std::is_standard_layout_v<S_TITLE_CONTINUE_PANEL> &&
              sizeof(S_TITLE_CONTINUE_PANEL) ==
                  PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + sizeof(CNineSliceFramePair) + PrimRunBytes<CPrimSprt>() * 18);
static_assert(std::is_standard_layout_v<S_TITLE_SUB_MENU> &&
              sizeof(S_TITLE_SUB_MENU) == PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimSprt>() * 4);

class CTitleRoutine final : public IRoutine {
 public:
  // Screen states.
  enum : int32_t {
    kFadeInPressStart = 0,
    kIntro = 1,
    kPressStart = 2,
    kIntroAfterPress = 3,
    kMenu = 4,
    kOverwriteWarning = 5,
    kAct = 6,
    kSubMenu = 7,
    kLeaving = 8,
    kFinished = 9,
  };
  // Group states.
  enum : int32_t { kOpening = 0, kClosing = 1, kShown = 2, kStepping = 10, kHidden = 11 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;
  // Sets the screen up once its sheet is loaded (Init does it, also when the player goes
  // on without the sheet); a screen without its sheet runs as usual and draws none of
  // its pictures.
  void Begin();

  S_TITLE_ARGS* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  // The player went on without the sheet: the screen runs and draws none of its pictures.
  uint8_t m_byWithoutSheet = 0;
  int32_t m_iPreviousState = 0;
  int32_t m_iChosenState = kTitleNoState;
  uint8_t m_bySkipPressStart = 0;
  int32_t m_iState = kFinished;
  int32_t m_iStateCounter = 0;
  int32_t m_iIdleCounter = 0;
  S_TITLE_ENTRY_LIST m_List;
  int32_t m_iCampaignChoice = 1;

  S_TITLE_BACKGROUND m_Background;
  int32_t m_aiScroll[4] = {};

  S_TITLE_PRESS_START m_PressStart;
  int32_t m_iPressState = kHidden;
  int32_t m_iPressCounter = 0;

  S_TITLE_PICTURES m_Pictures;
  int32_t m_iPictureState = kHidden;
  int32_t m_iPicturePrev = kTitleNoEntry;
  int32_t m_iPictureCur = kTitleNoEntry;
  int32_t m_iPictureCounter = 0;

  S_TITLE_RING m_Ring;
  int32_t m_iRingState = kHidden;
  int32_t m_iRingTarget = 0;
  int32_t m_iRingCounter = 0;
  uint8_t m_byRingDirection = 1;

  S_TITLE_DESCRIPTION m_Description;
  int32_t m_iDescState = kHidden;
  int32_t m_iDescPrev = kTitleNoEntry;
  int32_t m_iDescCur = kTitleNoEntry;
  int32_t m_iDescCounter = 0;

  S_TITLE_CONTINUE_PANEL m_Continue;
  int32_t m_iContinueState = kHidden;
  int32_t m_iContinueCounter = 0;
  S_TITLE_CONTINUE_VALUES m_ContinueValues;

  S_TITLE_SUB_MENU m_SubMenu;
  int32_t m_iSubMenuState = kHidden;
  int32_t m_iSubMenuCounter = 0;
  int32_t m_iSubMenuRow = 2;
  int32_t m_iSubMenuBlink = 0;
  uint8_t m_bReady = 0;

 private:
  void EnterState(int32_t iState);
  void BuildEntries();
  void StartMenuIntro();
  void ChangeEntry(int32_t iEntry);
  void Choose(int32_t iState);
  void StepState();
  void StepMenu();
  void StepOverwriteWarning();
  void StepAct();
  void StepSubMenu();
  void StepBackground();
  void StepPressStart();
  void StepPictures();
  void StepRing();
  void StepDescription();
  void StepContinuePanel();
  void StepSubMenuPanel();
  void OpenContinuePanel();
};

// Registers the title (kind 1), the game over (7), the staff roll (18) and the
// background display (19).
void RegisterTitleScreens();
