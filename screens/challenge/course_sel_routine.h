// The challenge course select (routine kind 14): the first screen of the challenge
// mode. The player turns the wheel of five course plates, reads the chosen course's
// title, description and record, may open the course's record table, and either starts
// the course or backs out to the title.
//
// Argument block: one int32, the chosen scenario: 50 (none) from Init, 45 + course when
// a course is started. Results: 0 a course was started, 1 the player backed out (or the
// screen's pictures could not be had, with a diagnostic), 2 the application asked to
// leave.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/routine.h"
#include "screens/challenge/course_rank_panel.h"
#include "screens/challenge/course_wheel.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/widgets/menu_frame.h"

constexpr uint32_t kCourseSelMusicTrack = 26;

// The backdrop picture with drifting sparks over it.
class CCourseSelBackdrop {
 public:
  static const S_UI_PARTICLE_PARAMS kParticles;

  void Setup();
  void Update();
  void Draw();

  CUiParticleEmitter m_Emitter;
  CPrimSprt m_Picture;
};

class CCourseSelRoutine final : public IRoutine {
 public:
  static constexpr int32_t kResultStart = 0, kResultBack = 1, kResultQuit = 2;
  static constexpr int32_t kNoScenario = 50;
  enum : int32_t { kStateEntry = 0, kStateReturn = 1, kStateChoosing = 2, kStateLeaving = 3, kStateToTable = 4,
                   kStateTable = 5, kStateQuitting = 8 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  CCourseSelBackdrop m_Backdrop;
  CCourseWheel m_Wheel;
  CMenuFrame m_Frame;
  CCourseRankPanel m_Rank;
  int32_t* m_pArgs = nullptr;
  int32_t m_nState = kStateEntry;
  int32_t m_nNextState = 9;
  int32_t m_nOutcome = kRoutineResultRunning;
  int32_t m_nCourse = 0;
  bool m_bFailed = false;

 private:
  void StepChoosing();
  void StepTable();
  void SetCourseTitle();
};

void RegisterCourseSelRoutine();
