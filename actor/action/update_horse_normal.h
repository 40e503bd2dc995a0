// The horse's normal strategy: chooses the horse's next motion from the commands its
// rider hands it (or its own AI's) and keeps the rider's riding motion in step with
// the horse's jumps, slides, stops and swims. The horse's action updater runs it every
// frame in which the horse's motion is still running.
#pragma once

#include <cstdint>

#include "actor/action/update_action_normal.h"

class CActHorse;

// Horse motions beyond the shared locomotion numbers.
enum : int16_t {
  kHorseMotionSlideRight = 144,  // sideways slide, the slope falling to the right
  kHorseMotionSlideLeft = 145,
  kHorseMotionStopRun = 146,
  kHorseMotionLandTurn = 147,  // follows 25 or 26 while actor flag 18 is set
};

// The rider motion that matches a horse motion while the rider rides (22 → 77 ...
// 147 → 72); -1 for a horse motion the rider does not follow.
int16_t GetRiderMotionForHorse(int32_t nHorseMotion);

class CUpdateHorseActionNormal : public CUpdateActionNormal {
 public:
  explicit CUpdateHorseActionNormal(CActHorse* pHorse);

  // Reset, then stage 1 (shared), the horse's stage 2 and stage 3 until one chooses;
  // then the rider sync. True when a stage chose.
  bool RunHorse();
  void ResetHorse();
  bool DecideHorseStage2();
  bool DecideHorseStage3();
  // The rider's chosen motion first, then the horse's (StartChosenMotion).
  bool StartChosenMotionHorse();
  bool TestHorseJumpCommand();
  bool TryHorseStanceCommand();
  bool TryStartHorseSlide();
  bool ContinueHorseSlide();
  void ChooseHorseStand();
  void ChooseHorseGuardHold();
  void ChooseHorseZero();
  void ChooseHorseGuardMove(float fRelativeAngle);
  void ChooseHorseSurface();
  void ChooseHorseChargeStart();
  void ChooseHorseChargeEnd();
  // TurnToward with always the frame step times 2 degrees.
  float TurnTowardFixed(float fAngle);

  // The slots the horse replaces.
  bool Run() override { return RunHorse(); }
  void Reset() override { ResetHorse(); }
  bool DecideStage2() override { return DecideHorseStage2(); }
  bool DecideStage3() override { return DecideHorseStage3(); }
  bool StartChosenMotion() override { return StartChosenMotionHorse(); }
  bool TestJumpCommand() override { return TestHorseJumpCommand(); }
  bool TryStanceCommand() override { return TryHorseStanceCommand(); }
  bool TryStartSlide() override { return TryStartHorseSlide(); }
  bool ContinueSlide() override { return ContinueHorseSlide(); }
  void ChooseStand() override { ChooseHorseStand(); }
  void ChooseGuardHold() override { ChooseHorseGuardHold(); }
  void ChooseGuardStart() override { ChooseHorseGuardHold(); }
  void ChooseGuardEnd() override { ChooseHorseZero(); }
  void ChooseGuardMove(float fRelativeAngle) override { ChooseHorseGuardMove(fRelativeAngle); }
  void ChooseStanceStart() override { ChooseHorseZero(); }
  void ChooseStanceEnd() override { ChooseHorseZero(); }
  void ChooseSurface() override { ChooseHorseSurface(); }
  void ChooseChargeStart() override { ChooseHorseChargeStart(); }
  void ChooseChargeEnd() override { ChooseHorseChargeEnd(); }
  float TurnToward(float fAngle, float fStep) override;

  CActHorse* m_pOwnerHorse;
  float m_fRiderEndFrame;
  float m_fRiderStartFrame;
  float m_fRiderBlendFrames;
  int16_t m_nRiderMotion;
  uint8_t m_nRiderSwitchFlags;

 private:
  // Queues (or, with m_bStartNow, sets) a motion on the rider while the rider rides.
  void SyncRider();
};

// One frame's decision of the horse: RunHorse on a strategy built for it.
bool RunHorseNormal(CActHorse* pHorse);
