// The pause menu: the menu that runs inside the battle screen before a story or free
// battle (open mode 0, or 2 when the battle resumes an interim save) and as the
// in-battle pause (mode 1). It lists the commands, lets one or two players move their
// cursors, shows the battlefield map and the battle header, asks the confirmations,
// lets a second player join or leave, makes the interim save and runs the pages.
//
// Update answers 0 while it runs, 1 when it closed normally, 2 to end the battle (quit
// or the application's quit flag), 3 when a second player joined, 4 when the second
// player left.
//
// The pages of commands 2 to 6 and 12 to 14 (states 7 to 14) are run through
// IPauseMenuPages; without them a page closes at once.
//
// Main thread only. One menu exists per battle, in one game-heap block.
#pragma once

#include <cstdint>

#include "screens/pause/pause_battle_lists.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_panels.h"
#include "ui/panels/bit_list_popup.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/menu_frame.h"

class CBriefingScene;
class CPauseMenu;

// The pages of the menu, made by the pages' module.
class IPauseMenuPages {
 public:
  virtual ~IPauseMenuPages() = default;
  // At every opening, after the menu's own members are set up.
  virtual void Setup(CPauseMenu& menu) = 0;
  // One step of the page of state 7..14; returns the next step (1 or 2 while it runs),
  // or -1 once the page has closed.
  virtual int32_t Step(CPauseMenu& menu, int32_t nState, int32_t nStep) = 0;
  // Every frame, in the menu's member order (after the map view) and draw order.
  virtual void Update(CPauseMenu& menu) = 0;
  virtual void DrawPlates(CPauseMenu& menu) = 0;  // after the header panel
  virtual void DrawPages(CPauseMenu& menu) = 0;   // after the information panels
};
void RegisterPauseMenuPages(IPauseMenuPages* pPages);
IPauseMenuPages* GetPauseMenuPages();

class CPauseMenu {
 public:
  // Command identifiers.
  enum : int32_t {
    kCmdCharacterBriefing = 0, kCmdCharacterPause = 1, kCmdConditions = 2, kCmdMissions = 3,
    kCmdObjective = 4, kCmdBattleInfo = 5, kCmdBattleLog = 6, kCmdLeave = 7, kCmdInterimSave = 8,
    kCmdQuit = 9, kCmdStart = 10, kCmdBack = 11, kCmdWeapon = 12, kCmdHorse = 13, kCmdSkills = 14,
    kCmdWeaponInfo = 15, kCmdHorseInfo = 16, kCmdNone = 19,
  };
  // States.
  enum : int32_t {
    kStateOpening = 0, kStateMainMenu = 1, kStateCharacterMenu = 2, kStateJoinMessage = 3,
    kStateLeaveConfirm = 4, kStateInterimSave = 5, kStateQuitConfirm = 6, kStateFirstPage = 7,
    kStateLastPage = 14, kStateWeaponInfo = 15, kStateHorseInfo = 16, kStateClosing = 17, kStateClosed = 18,
  };
  static constexpr int32_t kMaxItems = 8;
  static constexpr int32_t kNoChooser = 2;
  static constexpr int32_t kJoinMessageFrames = 120;

  CPauseMenu();
  ~CPauseMenu();
  CPauseMenu(const CPauseMenu&) = delete;
  CPauseMenu& operator=(const CPauseMenu&) = delete;

  // Play mode, stage and players from the game flow; the view set's menu scene and the
  // briefing map of the stage (none outside stages 0..17 or without room).
  void Prepare();
  // Gives back the briefing map and the view set's menu scene.
  void ReleaseScene();
  void Open(int32_t nMode);
  int32_t Update();
  void Draw();

  // The main list of the open mode (also rebuilt by Open).
  void BuildMainList();
  // The character sub-list of the chooser.
  void BuildSubList();
  // Removes command 8 after an interim save; cursors and ready flags cleared.
  void RemoveInterimSaveCommand();
  void SetState(int32_t nState);

  int32_t m_nGameMode = 0;
  int32_t m_nStage = 0;
  bool m_bTwoPlayers = false;
  int32_t m_nOpenMode = 0;
  bool m_bOpening = false;
  bool m_bClosing = false;
  bool m_bJoinAllowed = false;
  bool m_bJoinRequested = false;
  bool m_bJoinShown = false;
  bool m_bPlayerLeft = false;
  bool m_bQuit = false;
  bool m_bLeaveNowCheck = false;
  bool m_bJoinIndicatorShown = false;
  int32_t m_nState = kStateClosed;
  int32_t m_nItemCount = 0;
  int32_t m_anItems[kMaxItems] = {};
  int32_t m_anCursor[2] = {};
  bool m_abReady[2] = {};
  int32_t m_nChosen = kCmdNone;
  int32_t m_nChooser = kNoChooser;
  int32_t m_nSubCount = 0;
  int32_t m_anSubItems[3] = {};
  int32_t m_nSubCursor = 0;
  int32_t m_nSubChosen = kCmdNone;
  int32_t m_nStep = 0;
  int32_t m_nStepFrames = 0;
  S_PAUSE_BATTLE_LISTS m_Lists{};
  // The text last given to the message box (a question or a notice), kept so that it
  // outlives the frame it was composed in.
  char m_szText[512] = {};

  CMenuFrame m_Frame;
  CCommand m_Command;
  CBitListPopup m_Popup;
  CPauseBackdrop m_Backdrop;
  CBattleHeaderPanel m_Header;
  CCharaStatusPanel m_Status;
  CPauseWeaponInfo m_WeaponInfo;
  CPauseHorseInfo m_HorseInfo;
  CPauseMapView m_Map;
  CBriefingScene* m_pScene = nullptr;
  bool m_bMenuScene = false;

 private:
  void StepOpening();
  void StepMainMenu();
  void StepCharacterMenu();
  void StepJoinMessage();
  void StepConfirm(int32_t nRow, float fX, float fW, bool* pbOnYes);
  void StepInterimSave();
  void StepInformation(bool bHorse);
  void StepPage();
  void MapControl();
  void MainListInput();
  void SubListInput();
  void FillCommand(const int32_t* pnItems, int32_t nCount);
  void OpenCommand();
  void CloseCommand(bool bKeepHeader);
  void ShowMainGuide();
  void SetMainTitle();
  void SetPageTitle(uint32_t dwRow);
  void FreezeCursor(bool bFreeze);
  void RestoreOtherCursor();
  void AskQuestion(const char* pszText, float fX, float fW, bool bOnYes);
  bool HasSecondColour() const;
};

// The one menu of the battle; null when none was made.
CPauseMenu* GetPauseMenu();
// Makes the menu on the game heap and prepares it; nothing when it exists. False when
// the heap had no room (no menu then). The battle screen reaches it through the pause
// menu host's CreatePauseMenu.
bool CreatePauseMenuObject();
// Releases the briefing map, the menu scene and the menu; nothing without a menu.
void ReleasePauseMenuObject();
