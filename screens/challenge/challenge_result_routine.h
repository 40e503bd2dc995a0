// The challenge result (routine kind 17), shown after a challenge battle: it enters the
// battle's result into the course's table, counts the result up beside the previous
// record, shows the rank reached, offers to save when the result entered the table,
// then offers the course's record table, the same course again, the character select
// or leaving the challenge mode.
//
// Argument block: S_CHALLENGE_RESULT_ARGS, the score in (-1: no value) and the choice
// out (1 again, 2 character select, 0 leave). Results: 0 for every choice, 2 when the
// application asks to leave, 1 (the mode is left, with a diagnostic) when the screen's
// pictures cannot be had.
//
// Main thread only; the save file is written by the save-data worker's thread.
#pragma once

#include <cstdint>

#include "app/routine.h"
#include "screens/challenge/challenge_result_panel.h"
#include "screens/challenge/course_rank_panel.h"
#include "ui/draw/prim.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/menu_frame.h"

constexpr uint32_t kChallengeResultMusicTrack = 30;

// The battle's stage picture twice (the second darkening it) and the officer's picture
// over them, which fades in and out.
class CChallengeResultBackdrop {
 public:
  static constexpr int32_t kOpenFrames = 60, kCloseFrames = 30;

  void Setup();
  void Open();
  void Close();
  void Update();
  void Layout();
  void Draw();

  CPrimSprt m_aStage[2];
  CPrimSprt m_Officer;
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
};

class CChallengeResultRoutine final : public IRoutine {
 public:
  static constexpr int32_t kResultDone = 0, kResultFailed = 1, kResultQuit = 2;
  enum : int32_t { kStateEnter = 0, kStateResult = 1, kStateAskSave = 2, kStateNotSaved = 3, kStateSaving = 4,
                   kStateToMenu = 5, kStateMenu = 6, kStateLeaving = 7, kStateToTable = 8, kStateTable = 10,
                   kStateQuitting = 17 };
  // Command ids: rows of the label strips.
  enum : int32_t { kItemTable = 0, kItemAgain = 3, kItemCharacterSelect = 4, kItemLeave = 5 };
  static constexpr int32_t kItemCount = 4;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  CChallengeResultBackdrop m_Backdrop;
  CMenuFrame m_Frame;
  CCourseRankPanel m_Rank;
  CChallengeResultPanel m_Panel;
  CCommand m_Command;
  S_CHALLENGE_RESULT_ARGS* m_pArgs = nullptr;
  int32_t m_nState = kStateEnter;
  int32_t m_nNextState = 0;
  int32_t m_nOutcome = kRoutineResultRunning;
  int32_t m_nCourse = 5;
  uint32_t m_dwOfficer = 41;
  int32_t m_nValue = -1;
  int32_t m_nRank = 0;
  uint32_t m_dwBestOfficer = 41;
  int32_t m_nBestValue = 0;
  int32_t m_nCursor = 0;
  int32_t m_anItem[kItemCount] = {kItemTable, kItemAgain, kItemCharacterSelect, kItemLeave};
  int32_t m_nTableCourse = 0;
  int32_t m_nStep = 0;
  uint32_t m_dwNoticeRow = 0;  // the system message of the last save notice
  bool m_bEntered = false;  // the result was entered (once a visit)
  bool m_bFailed = false;

 private:
  void StepResult();
  void StepAskSave();
  void StepSaveNotice();
  void StepMenu();
  void StepTable();
  void ToMenu();
  void OpenCommand();
};

void RegisterChallengeResultRoutine();
