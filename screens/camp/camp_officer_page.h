// The camp's officer page: a ring of officer portraits grouped by faction, the chosen
// officer's data panel and turning 3D model, and a sub-menu that opens the officer's
// weapon screen, skill tree, movie gallery and voice and sound test. The page is a
// member of the camp routine and shares its frame, command menu, list and popup.
//
// Sub-states: 0 selection, 1 sub-menu, 2 weapons, 3 skill tree, 4 movies, 5 voices,
// 6 left. Model viewer states: 0 none, 1 loading, 2 centred, 3 moving aside, 4 aside,
// 5 moving back.
//
// Main thread only; the model loads on the background job through the menu scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/chara_record.h"
#include "screens/camp/camp_movie_gallery.h"
#include "screens/camp/camp_skill_screen.h"
#include "screens/camp/camp_sound_test.h"
#include "screens/camp/camp_weapon_screen.h"
#include "screens/front_end_pieces.h"
#include "screens/sprite_sets.h"
#include "ui/draw/prim.h"
#include "ui/widgets/ring_selector.h"
#include "ui/widgets/select_info_panel.h"

class CCampRoutine;
class CInterfaceActMgr;

// Stores the horizontal offset of the menu scene's model, clamped to -640..640 (the
// scene places the model at 0.421875 units a step). Nothing without a menu scene.
void SetMenuModelOffsetX(int32_t nValue);

// The officer data panel: header and body frames, the officer's icon, level text and
// costume icons, then the rank, experience, four stat, attribute and battle-word rows.
struct alignas(kPrimAlign) S_CAMP_OFFICER_PANEL {
  CQuadBlock9 m_aFrame[2];
  CPrimSprt m_Icon;
  CPrimSprt m_aLevel[5];
  CPrimSprt m_aCostume[2];
  CPrimSprtSet41 m_Rank;
  CPrimSprtSet12 m_Experience;
  CPrimSprtSet8 m_aStat[4];
  CPrimSprt m_aAttribute[2];
  CPrimSprtSet9 m_BattleWord;
};

// The panel between its transforms (the second ends the zoom for what follows): one run.
struct alignas(kPrimAlign) S_CAMP_OFFICER_PANEL_VIEW {
  CPrimVSTrans2D m_Trans;
  S_CAMP_OFFICER_PANEL m_Body;
  CPrimVSTrans2D m_TransEnd;
};
static_assert(std::is_standard_layout_v<S_CAMP_OFFICER_PANEL_VIEW> &&
              sizeof(S_CAMP_OFFICER_PANEL_VIEW) ==
                  PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimQuad>() * 18 +
                      PrimRunBytes<CPrimSprt>() * (1 + 5 + 2 + 41 + 12 + 32 + 2 + 9));

class CCampOfficerPage {
 public:
  enum : uint32_t { kSelection = 0, kSubMenu = 1, kWeapons = 2, kSkillTree = 3, kMovies = 4, kVoices = 5, kLeft = 6 };
  // The selection's states, then the sub-menu's.
  enum : uint32_t {
    kSelOpening = 0,
    kSelChoosing = 1,
    kSelClosing = 2,
    kMenuOpening = 3,
    kMenuChoosing = 4,
    kMenuClosing = 5,
    kMenuDone = 6,
  };
  enum : uint32_t { kModelNone = 0, kModelLoading = 1, kModelCentred = 2, kModelMovingAside = 3, kModelAside = 4,
                    kModelMovingBack = 5 };
  // Sub-menu entry kinds.
  enum : uint32_t { kEntryWeapons = 0, kEntrySkillTree = 1, kEntryMovies = 2, kEntryVoices = 3, kEntryNone = 4 };
  static constexpr uint32_t kOfficerNone = kCharaNone;
  static constexpr uint32_t kFirstOfficer = 10;
  static constexpr int32_t kFactionRows = 4;
  static constexpr int32_t kFactionWidth = 13;
  static constexpr uint32_t kTwoCostumeLevel = 24;
  static constexpr int32_t kModelMoveFrames = 20;
  static constexpr float kModelAsideOffset = 240.0f;
  static constexpr float kTurnStep = 0.05235988f;
  // Officer flags: bits 0 to 3 for every available officer, 4 movies (officers 0 to 16),
  // 5 voices (level 49 or more).
  static constexpr uint32_t kFlagsAvailable = 0x0F, kFlagMovies = 0x10, kFlagVoices = 0x20;

  // Faction rows of officer ids; 41 ends a row.
  static const uint8_t kFactionTable[kFactionRows][kFactionWidth];
  // The attribute icon of each officer.
  static const uint8_t kAttributeTable[kCharaCount];

  // The camp's Init: binds the routine's members, hides everything and makes the menu
  // scene (no model shows when it cannot be had).
  void OpenOfficerPage(CCampRoutine* pRoutine);
  // The camp's Release: waits for a model still loading and ends the menu scene.
  void CloseOfficerPage();

  void EnterOfficerPage();
  // True once the page has been left.
  bool UpdateOfficerPage();
  void LeaveOfficerPage();
  void SwitchSubScreen();
  void ChangeOfficer(uint32_t dwOfficer);
  uint32_t StepOfficer(bool bForward) const;
  // A sub-screen's previous or next officer input: the page steps to that officer (the
  // cursor sound when it is another); true when the input was there.
  bool StepOfficerOnInput();
  // A sub-screen's way back: its guide hidden, the officer icon closed, the sub-menu next.
  void LeaveToSubMenu();
  void ShowOfficerIcon(uint32_t dwOfficer);
  void CloseOfficerIcon();
  // A model standing centred, moving or aside and visible starts moving back.
  void MoveModelBack();
  // True while a bank job runs or a bank release waits for one (no model load starts).
  static bool IsBankJobPending();
  // Each frame after the page's update: the model viewer, the icon, the ring, the data
  // panel and the weapon screen.
  void UpdateWidgets();
  void Draw();

  // The officer order and flags from the game data's records.
  void BuildOfficerOrder();
  // The sub-menu's entries for the officer, in kind order.
  void BuildSubMenuEntries();
  // The offset of a moving model: t = min(1, frames / 20) from the start offset toward
  // 240 (moving aside) or 0 (moving back).
  static float GetModelOffset(uint32_t dwState, float fStart, uint32_t dwFrames);

  // The data panel between its transforms.
  S_CAMP_OFFICER_PANEL_VIEW m_Panel;
  int32_t m_nPanelState = 11;
  int32_t m_nPanelCounter = 0;
  uint32_t m_dwPanelOfficer = kOfficerNone;

  CRingSelector m_Ring;
  CCampWeaponScreen m_WeaponScreen;
  CCampSkillScreen m_SkillScreen;
  CCampMovieGallery m_Gallery;
  CCampSoundTest m_SoundTest;

  CPrimSprt m_Icon;
  int32_t m_nIconState = 11;
  int32_t m_nIconCounter = 0;

  CCampRoutine* m_pRoutine = nullptr;
  uint32_t m_dwSubState = kLeft;
  uint32_t m_dwNext = kSelection;
  uint32_t m_dwSelState = kSelOpening;
  uint32_t m_dwOfficer = kOfficerNone;
  uint32_t m_dwMenuCursor = 0;

  uint32_t m_dwModelState = kModelNone;
  uint32_t m_dwCostume = 0;
  uint32_t m_dwModelFrames = 0;
  float m_fAngle = 0.0f;
  float m_fStartOffset = 0.0f;
  float m_fOffset = 0.0f;
  uint8_t m_byLoadBlocked = 0;
  uint8_t m_byPanelReady = 0;
  uint8_t m_byModelVisible = 0;

  uint32_t m_dwMenuCount = 0;
  uint32_t m_adwMenuKind[4] = {kEntryNone, kEntryNone, kEntryNone, kEntryNone};

  uint32_t m_adwOrder[kCharaCount] = {};
  uint32_t m_adwFlags[kCharaCount] = {};

  // The ring's groups: the faction row of each and its officers; the group and place
  // under the cursor, and the place each group was last left on.
  int32_t m_nGroups = 0;
  int32_t m_anGroupRow[kFactionRows] = {};
  int32_t m_anGroupSize[kFactionRows] = {};
  int32_t m_aanGroupOfficer[kFactionRows][kFactionWidth] = {};
  int32_t m_anPlace[kFactionRows] = {};
  int32_t m_nGroup = 0;

  // The menu scene the camp made (null: no model shows).
  CInterfaceActMgr* m_pScene = nullptr;

 private:
  void OpenSelection();
  void OpenSubMenu();
  void StepSelection();
  void StepSubMenu();
  void StepModelViewer();
  void StepIcon();
  void LayoutDataPanel();
  void ShowSelectionGuide(bool bAtOnce);
  uint32_t OfficerLevel(uint32_t dwOfficer) const;
  uint32_t SubMenuEntryOf(uint32_t dwSubScreen) const;
};
