// A player at the keyboard for whole runs of the game in this process: it stands in for
// the routine host, lets the application pump its messages, then runs the current step
// of its script, which looks at what the screens show and presses keys for this frame.
// A key pressed on one frame is let go on the next, so each press is one edge. Steps
// that wait for a screen state make a script that follows the game however many frames
// a load or an animation takes, where a script of fixed frame numbers would drift.
//
// A step that has not ended after its frame budget fails: the pilot notes why, drops the
// rest of its script and asks the window to close (answered Yes), so the run ends.
//
// Main thread only; installed over the application's host after its start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/routine.h"

namespace game_test {

class CKeyPilot final : public IRoutineHost {
 public:
  // Runs once a frame while it is the current step; presses keys through Press. True
  // once the step is done: the next step starts on the next frame.
  using Step = std::function<bool(CKeyPilot& pilot)>;

  // Frames a step may take before the pilot gives up.
  static constexpr uint32_t kStepFrameBudget = 3000;

  // Wraps the host registered now; Uninstall puts it back.
  void Install();
  void Uninstall();

  // Adds a step; its name goes into Done() once it has ended.
  void Add(std::string name, Step step);
  // A step that presses nothing and ends once the test holds.
  void AddWait(std::string name, std::function<bool()> test);
  // A step that presses a key once (after waiting, when given, for a test to hold).
  void AddPress(std::string name, uint8_t byScanCode, std::function<bool()> ready = {});

  // The key is down for this frame and goes up on the next; true when it is down. A key
  // let go this frame cannot be pressed again before the next (there would be no edge):
  // false, and the step tries again on the next frame.
  bool Press(uint8_t byScanCode);
  // Called every frame before the step, while the pilot is installed (empty: nothing).
  std::function<void()> watch;

  // Frames the current step has run (1 on its first).
  uint32_t StepFrames() const { return m_dwStepFrames; }

  // The steps done, by name, in order; empty while none.
  const std::vector<std::string>& Done() const { return m_Done; }
  bool Finished() const { return m_iStep >= m_Steps.size(); }
  // Why the script stopped early (empty while it did not).
  const std::string& Failure() const { return m_sFailure; }
  uint32_t Frames() const { return m_dwFrames; }

  bool IsQuitRequested() override;
  void PumpMessages() override;
  void ServiceSoundDevice() override;
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override;

 private:
  void Tick();

  struct SEntry {
    std::string sName;
    Step step;
  };
  IRoutineHost* m_pInner = nullptr;
  std::vector<SEntry> m_Steps;
  size_t m_iStep = 0;
  uint32_t m_dwStepFrames = 0;
  uint32_t m_dwFrames = 0;
  std::vector<uint8_t> m_Down;      // keys pressed this frame
  std::vector<uint8_t> m_Released;  // keys let go this frame: no new edge before the next
  std::vector<std::string> m_Done;
  std::string m_sFailure;
};

// --- steps of the battle screen and the message box -------------------------------------

// Whether the battle screen is the current routine, in the phase.
bool BattleInPhase(int32_t nPhase);
// Decide on the loading screen until the battle runs: pressed every few frames, as the
// screen takes it only once the load is over.
void AddLoadAndStart(CKeyPilot& pilot);
// Waits for a number of frames of the battle phase.
void AddPlayFrames(CKeyPilot& pilot, uint32_t dwFrames);
// Player 1's pause key until the battle pauses: pressed every half second, as the
// battle takes it only once its opening is over.
void AddPause(CKeyPilot& pilot);
// The message box's question answered (its cursor moved to the answer first).
void AddAnswer(CKeyPilot& pilot, std::string name, bool bYes);
// The message box's notice acknowledged.
void AddAcknowledge(CKeyPilot& pilot, std::string name);

}  // namespace game_test
