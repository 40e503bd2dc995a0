// The battle result screen (routine kind 11): after every won story or free-mode
// battle it shows each player's results page by page, lets the players spend what they
// won (experience, skill points, weapons, horses), announces the unlocks, commits
// everything to the game data in one step and, in free mode, offers to save.
//
// Every change made on the pages goes into the routine's copies (the two character
// records and the eight horses); the game data changes only at the commit (state 7)
// and the disk only in the save (state 9). Leaving before the commit leaves the game
// data untouched.
//
// Pages follow one protocol: the routine calls the current page's Step with the page's
// sub-state each frame; Step returns the next sub-state, or -1 once the page is over
// (at once when it has nothing to show). A step acts only when the panels it waits for
// are in the right state, so it is safe to call every frame.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"
#include "app/save/battle_result.h"
#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "screens/front_end_pieces.h"
#include "screens/result/result_horse_growth.h"
#include "screens/result/result_horses.h"
#include "screens/result/result_skills.h"
#include "screens/result/result_tally.h"
#include "screens/result/result_unlocks.h"
#include "screens/result/result_weapons.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "ui/draw/prim.h"
#include "ui/atlases/result_atlas.h"
#include "ui/draw/ui_atlas.h"
#include "ui/panels/bit_list_popup.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/sel_pages.h"
#include "ui/widgets/menu_frame.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kResultMusicTrack = 30;

// Page ids of the frame title; -1 none.
constexpr int32_t kResultPageNone = -1;
constexpr int32_t kResultPageTally = 0;
constexpr int32_t kResultPageSkills = 1;
constexpr int32_t kResultPageWeapons = 2;
constexpr int32_t kResultPageHorseGrowth = 3;
constexpr int32_t kResultPageHorses = 4;
constexpr int32_t kResultPageUnlocks = 5;

// Sounds of the pages.
constexpr uint32_t kResultSeOpen = 0, kResultSeCursor = 1, kResultSeDecide = 2, kResultSeUndo = 3;
constexpr uint32_t kResultSeTick = 4, kResultSeRefused = 5, kResultSeLevelUp = 10;

class CResultRoutine;

// A page panel's state word (0 opening 12 frames, 1 closing 8 frames, 2 shown, 11
// hidden) and its counter.
struct S_RESULT_PANEL {
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;

  void Open() {
    m_nState = 0;
    m_nCounter = 0;
  }
  // Starts closing unless hidden.
  void Close() {
    if (m_nState != 11) {
      m_nState = 1;
      m_nCounter = 0;
    }
  }
  bool IsShown() const { return m_nState == 2; }
  bool IsHidden() const { return m_nState == 11; }
  void Step();
};
// The panel's transform: opening sideways from nothing with its height settling from
// 115 %, closing to a vertical line, off while shown.
void LayoutResultPanelTrans(CPrimVSTrans2D* pTrans, const S_RESULT_PANEL& panel);

// A tally row: the label cell and a number of at most five glyphs.
struct alignas(kPrimAlign) S_RESULT_TALLY_ROW {
  CPrimSprt m_Label;
  CPrimSprt m_aNumber[5];
};

// Panel 1 of the tally: KOs, the experience by kind and the battle's conditions.
struct alignas(kPrimAlign) S_RESULT_TALLY_PANEL1 {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aBar[3];
  S_RESULT_TALLY_ROW m_aRow[4];
  CPrimSprt m_aKo[8];
  CPrimSprt m_aCondition[3];
  CPrimVSTrans2D m_TransEnd;
};
// Panel 2: the time and the bonuses.
struct alignas(kPrimAlign) S_RESULT_TALLY_PANEL2 {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aBar[3];
  S_RESULT_TALLY_ROW m_aRow[3];
  CPrimSprt m_aTime[8];
  CPrimSprt m_aCount[8];
  CPrimVSTrans2D m_TransEnd;
};
// Panel 3: the experience count-up.
struct alignas(kPrimAlign) S_RESULT_TALLY_PANEL3 {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aBar[3];
  S_RESULT_TALLY_ROW m_aRow[4];
  CPrimVSTrans2D m_TransEnd;
};
// Panel 4: the character.
struct alignas(kPrimAlign) S_RESULT_TALLY_PANEL4 {
  CPrimVSTrans2D m_Trans;
  CNineSliceFramePair m_Frame;
  CPrimQuad m_aBar[3];
  CPrimSprt m_aName[40];
  CPrimSprt m_aLevel[5];
  CPrimSprt m_aIcon[2];
  CPrimSprtSet41 m_Rank;
  CPrimSprtSet12 m_Ratio;
  CPrimSprtSet8 m_aStat[4];
  CPrimSprt m_LevelUp;
  CPrimVSTrans2D m_TransEnd;
};

class CResultTallyPage {
 public:
  CResultTallyPage();
  int32_t Step(int32_t nSub);
  void Update();
  void Draw();

  CResultRoutine* m_pOwner = nullptr;
  const S_PLAYER_SCORE* m_pScore = nullptr;
  S_TALLY_COUNT m_Count;
  uint32_t m_dwCounting = 0;  // 0 counting, 2 done
  uint32_t m_dwFrame = 0;
  uint8_t m_byLevelUp = 0;
  S_RESULT_PANEL m_aPanel[4];
  S_RESULT_TALLY_PANEL1 m_Panel1;
  S_RESULT_TALLY_PANEL2 m_Panel2;
  S_RESULT_TALLY_PANEL3 m_Panel3;
  S_RESULT_TALLY_PANEL4 m_Panel4;

 private:
  void Layout1();
  void Layout2();
  void Layout3();
  void Layout4();
};

// The character data panel shown beside the tree while the description button is held.
struct alignas(kPrimAlign) S_RESULT_DATA_PANEL {
  CPrimVSTrans2D m_Trans;
  CNineSliceFramePair m_Frame;
  CPrimSprtSet8 m_aStat[4];
  CPrimSprt m_Icon;
  CPrimVSTrans2D m_TransEnd;
};

class CResultSkillPage {
 public:
  CResultSkillPage();
  int32_t Step(int32_t nSub);
  void Update();
  void Draw();

  CResultRoutine* m_pOwner = nullptr;
  CSkillTreePanel m_Panel;
  S_SKILL_LEARNING m_Learn;  // points left, the mask and the learn history
  S_CHARA_RECORD m_Record;
  uint32_t m_dwColumn = 0;
  uint32_t m_dwRow = 0;
  uint32_t m_dwZoom = 1;  // 0 scale 1.0, 1 scale 0.5
  float m_afScroll[2] = {};
  uint32_t m_dwIdle = 0;
  S_RESULT_DATA_PANEL m_Data;
  S_RESULT_PANEL m_DataState;

 private:
  void StepInput();
  void ShowGuide() const;
};

class CResultWeaponPage {
 public:
  int32_t Step(int32_t nSub);

  CResultRoutine* m_pOwner = nullptr;
  CSelWpnPage m_Sel;
  uint32_t m_dwCount = 0;
  S_WEAPON_REWARD m_aReward[kWeaponRewardsPerPlayer];
  S_WEAPON_CHOICES m_Choices;
  uint32_t m_dwCurrent = 0;
  uint32_t m_dwCursor = 0;
  uint32_t m_dwFree = 0;
  uint8_t m_byFirstOffer = 0;
  uint8_t m_byUndo = 0;
};

// The horse growth page's panels: the growth tally, then the horse.
struct alignas(kPrimAlign) S_RESULT_GROWTH_PANEL1 {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimQuad m_aBar[3];
  S_RESULT_TALLY_ROW m_aRow[3];
  CPrimSprt m_aCount[4];
  CPrimVSTrans2D m_TransEnd;
};
struct alignas(kPrimAlign) S_RESULT_GROWTH_PANEL2 {
  CPrimVSTrans2D m_Trans;
  S_HORSE_PANEL_BLOCK m_Horse;
  CPrimSprt m_LevelUp;
  CPrimVSTrans2D m_TransEnd;
};

class CResultHorseGrowthPage {
 public:
  CResultHorseGrowthPage();
  int32_t Step(int32_t nSub);
  void Update();
  void Draw();

  CResultRoutine* m_pOwner = nullptr;
  uint32_t m_dwHorse = kHorseRecordCount;  // 8: no owned horse ridden
  const S_HORSE_GROWTH* m_pGrowth = nullptr;
  S_HORSE_RECORD m_Horse;
  S_HORSE_GROWTH_COUNT m_Count;
  uint32_t m_dwCounting = 0;
  uint32_t m_dwFrame = 0;
  uint8_t m_byLevelUp = 0;
  S_RESULT_PANEL m_aPanel[2];
  S_RESULT_GROWTH_PANEL1 m_Panel1;
  S_RESULT_GROWTH_PANEL2 m_Panel2;
};

class CResultHorseRewardPage {
 public:
  int32_t Step(int32_t nSub);

  CResultRoutine* m_pOwner = nullptr;
  CSelHrsPage m_Sel;
  uint32_t m_dwCount = 0;
  S_HORSE_RECORD m_aReward[kHorseRewardCount];
  S_HORSE_CHOICES m_Choices;
  uint32_t m_dwCurrent = 0;
  uint32_t m_dwCursor = 0;
  uint32_t m_dwFree = 0;
  uint8_t m_byFirstOffer = 0;
  uint8_t m_byUndo = 0;
};

struct alignas(kPrimAlign) S_RESULT_UNLOCK_POPUP {
  CPrimVSTrans2D m_Trans;
  CNineSliceFramePair m_Frame;
  CPrimSprt m_Icon;
  CPrimSprt m_aText[kUnlockTextGlyphs];
  CPrimVSTrans2D m_TransEnd;
};

class CResultUnlockPage {
 public:
  CResultUnlockPage();
  int32_t Step(int32_t nSub);
  void Update();
  void Draw();

  CResultRoutine* m_pOwner = nullptr;
  const S_BATTLE_RESULT* m_pResult = nullptr;
  S_UNLOCK_SCAN m_Scan;
  S_UNLOCK_ANNOUNCEMENT m_Shown;
  char m_szText[512] = {};
  S_RESULT_UNLOCK_POPUP m_Popup;
  S_RESULT_PANEL m_PopupState;

 private:
  void Layout();
};

// The portrait of the current player's character beside the tally: opens in 60 frames,
// closes in 30.
struct alignas(kPrimAlign) S_RESULT_PORTRAIT {
  CPrimVSTrans2D m_Trans;
  CPrimSprt m_Sprite;
  CPrimVSTrans2D m_TransEnd;
};

class alignas(16) CResultRoutine final : public IRoutine {
 public:
  enum : uint32_t {
    kStateStart = 0,
    kStateTally = 1,
    kStateSkills = 2,
    kStateWeapons = 3,
    kStateHorseGrowth = 4,
    kStateHorses = 5,
    kStateUnlocks = 6,
    kStateCommit = 7,
    kStateSavePrompt = 8,
    kStateSave = 9,
    kStateClosing = 10,
    kStateFinished = 11,
  };
  static constexpr int32_t kPortraitOpenFrames = 60;
  static constexpr int32_t kPortraitCloseFrames = 30;

  CResultRoutine();

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  // Shows the title of page id n (0 to 4 from the screen's pack, 5 and above the
  // scenario's title) and, with two players, the current player's caption.
  void SetPageTitle(int32_t nPage);
  // The save question: below 2 still open, 2 save, 3 no save.
  int32_t StepSavePrompt(int32_t nSub);
  // The save: the next sub-state, -1 once its message has been acknowledged.
  int32_t StepSave(int32_t nSub);

  // The frame's title part has finished sliding in.
  bool IsTitleShown() const { return m_Frame.m_nState == 2 && m_Frame.m_nTitleCounter >= CMenuFrame::kTitleFrames; }
  // The portrait: opens for a player unless already shown for them; closes.
  void OpenPortrait(uint32_t dwPlayer);
  void ClosePortrait();
  bool IsPortraitShown() const { return m_nPortraitState == 2; }
  bool IsPortraitHidden() const { return m_nPortraitState == 11; }

  zeb2::CDX9TexContext* m_pPack = nullptr;
  S_CHARA_RECORD m_aChara[kResultPlayerCount];
  S_HORSE_RECORD m_aHorse[kHorseRecordCount];
  uint32_t m_dwPlayMode = 0;
  uint8_t m_byTwoPlayers = 0;
  uint32_t m_adwCharacter[kResultPlayerCount] = {kCharaNone, kCharaNone};
  uint32_t m_adwLevelsGained[kResultPlayerCount] = {};
  uint32_t m_dwState = kStateFinished;
  int32_t m_nSub = 0;
  uint32_t m_dwPlayer = 0;
  int32_t m_nPageTitle = kResultPageNone;
  uint8_t m_byLeaveAllowed = 1;
  uint8_t m_byCommitted = 0;

  CResultTallyPage m_Tally;
  CResultSkillPage m_Skills;
  CResultWeaponPage m_Weapons;
  CResultHorseGrowthPage m_Growth;
  CResultHorseRewardPage m_Horses;
  CResultUnlockPage m_Unlocks;
  CMenuFrame m_Frame;
  CBitListPopup m_Popup;

  CPrimSprt m_aBackground[2];
  S_RESULT_PORTRAIT m_Portrait;
  int32_t m_nPortraitState = 11;
  int32_t m_nPortraitCounter = 0;
  uint32_t m_dwPortraitPlayer = 0;

 private:
  void EnterState(uint32_t dwState);
  void StartClosing();
  void Commit();
  // Without the pages: the bonus experience and horse growth counted whole, the weapons
  // and horses won into free slots (what needs a choice is given up), no skill learned.
  void TakeResultsWithoutPages();
  void UpdatePortrait();
  void LayoutBackground();
};

// The routine's input helpers: a player's pressed, held and repeat bits.
bool ResultPressed(uint32_t dwPlayer, uint32_t dwBit);
bool ResultHeld(uint32_t dwPlayer, uint32_t dwBit);
bool ResultRepeat(uint32_t dwPlayer, uint32_t dwBit);

// The display name (CP1251) of character id 0 to 40; the empty text otherwise.
const char* GetResultCharaName(uint32_t dwCharacter);

void RegisterResultRoutine();
