/*
 * Plays a list of named steps, one at a time, from inside the routine host's message pump.
 * PumpMessages forwards to the wrapped host and then calls Tick, which lets go of the last frame's
 * keys, calls the watch and runs the current step. Steps press keys through Press, which shares
 * its two key lists with Tick. The free functions at the end build steps that read the battle's
 * phase or the message box before they press.
 */
#include "tests/game/key_pilot.h"

#include <algorithm>
#include <string>
#include <utility>

#include "battle/core/game_mode_state.h"
#include "game/battle/main_routine.h"
#include "platform/headless/headless_script.h"
#include "platform/input.h"
#include "ui/widgets/message_box.h"

namespace game_test {

// Pair each call with Uninstall: a second Install in a row would store the pilot as its own inner
// host, and the forwarding calls would never end.
void CKeyPilot::Install() {
  m_pInner = GetRoutineHost();
  SetRoutineHost(this);
}

void CKeyPilot::Uninstall() {
  // Only the keys in m_Down are still held; those in m_Released went up in Tick.
  for (uint8_t byKey : m_Down) plat::input::Script().ReleaseKey(byKey);
  m_Down.clear();
  m_Released.clear();
  SetRoutineHost(m_pInner);
  m_pInner = nullptr;
}

void CKeyPilot::Add(std::string name, Step step) { m_Steps.push_back({std::move(name), std::move(step)}); }

void CKeyPilot::AddWait(std::string name, std::function<bool()> test) {
  Add(std::move(name), [test = std::move(test)](CKeyPilot&) { return test(); });
}

void CKeyPilot::AddPress(std::string name, uint8_t byScanCode, std::function<bool()> ready) {
  Add(std::move(name), [byScanCode, ready = std::move(ready)](CKeyPilot& pilot) {
    if (ready && !ready()) return false;
    return pilot.Press(byScanCode);
  });
}

bool CKeyPilot::Press(uint8_t byScanCode) {
  // A key pressed on frame 10 is refused on frame 11, when Tick has just let it go, and taken
  // again on frame 12.
  if (std::find(m_Released.begin(), m_Released.end(), byScanCode) != m_Released.end()) return false;
  // Already down this frame: no second entry, so it is released once.
  if (std::find(m_Down.begin(), m_Down.end(), byScanCode) != m_Down.end()) return true;
  plat::input::Script().PressKey(byScanCode);
  m_Down.push_back(byScanCode);
  return true;
}

bool CKeyPilot::IsQuitRequested() { return m_pInner != nullptr && m_pInner->IsQuitRequested(); }

void CKeyPilot::PumpMessages() {
  if (m_pInner != nullptr) m_pInner->PumpMessages();
  Tick();
}

void CKeyPilot::ServiceSoundDevice() {
  if (m_pInner != nullptr) m_pInner->ServiceSoundDevice();
}

void CKeyPilot::GetPictureOrigin(int32_t* pnX, int32_t* pnY) {
  if (m_pInner != nullptr) {
    m_pInner->GetPictureOrigin(pnX, pnY);
  } else {
    *pnX = *pnY = 0;
  }
}

void CKeyPilot::Tick() {
  ++m_dwFrames;
  // Last frame's keys go up before the input is read after this pump.
  m_Released.swap(m_Down);
  m_Down.clear();
  for (uint8_t byKey : m_Released) plat::input::Script().ReleaseKey(byKey);
  // Ahead of the return below, so the watch goes on after the last step has ended.
  if (watch) watch();
  if (m_iStep >= m_Steps.size()) return;
  ++m_dwStepFrames;
  if (m_Steps[m_iStep].step(*this)) {
    m_Done.push_back(m_Steps[m_iStep].sName);
    ++m_iStep;
    m_dwStepFrames = 0;
    return;
  }
  if (m_dwStepFrames < kStepFrameBudget) return;
  m_sFailure = "step \"" + m_Steps[m_iStep].sName + "\" did not end in " + std::to_string(kStepFrameBudget) + " frames";
  // Moving past the end makes Finished() true after a failure too; Failure() tells the two apart.
  m_iStep = m_Steps.size();
  // The window is asked to close after the next present, the question answered Yes.
  plat::SHeadlessScript script;
  script.dwFrameLimit = 1;
  plat::SetHeadlessScript(script);
}

// --- steps of the battle screen and the message box -------------------------------------

bool BattleInPhase(int32_t nPhase) {
  const auto* pBattle = dynamic_cast<const CMainRoutine*>(GetCurrentRoutine());
  return pBattle != nullptr && pBattle->m_nPhase == nPhase;
}

void AddLoadAndStart(CKeyPilot& pilot) {
  pilot.Add("battle started", [](CKeyPilot& p) {
    if (BattleInPhase(kBattlePhasePlay)) return true;
    // Presses on step frames 8, 16, 24 and so on, leaving frames between for the key to go up.
    if (BattleInPhase(kBattlePhaseLoading) && p.StepFrames() % 8 == 0) p.Press(plat::DIK_RETURN);
    return false;
  });
}

void AddPlayFrames(CKeyPilot& pilot, uint32_t dwFrames) {
  pilot.Add("played " + std::to_string(dwFrames) + " frames", [dwFrames, dwCount = uint32_t{0}](CKeyPilot& p) mutable {
    // The count lives in the step itself and takes in play frames only, so a pause does not add to
    // it.
    if (p.StepFrames() == 1) dwCount = 0;
    if (BattleInPhase(kBattlePhasePlay)) ++dwCount;
    return dwCount >= dwFrames;
  });
}

void AddPause(CKeyPilot& pilot) {
  pilot.Add("pause", [](CKeyPilot& p) {
    if (BattleInPhase(kBattlePhasePause)) return true;
    if (BattleInPhase(kBattlePhasePlay) && p.StepFrames() % 30 == 1) p.Press(plat::DIK_ESCAPE);
    return false;
  });
}

namespace {
bool BoxWaits() { return GetMessageBox() != nullptr && GetMessageBox()->m_nState == 2; }
}  // namespace

void AddAnswer(CKeyPilot& pilot, std::string name, bool bYes) {
  pilot.Add(std::move(name), [bYes](CKeyPilot& p) {
    if (!BoxWaits()) return false;
    // Cursor 0 is yes and 1 is no. After a press of Left the step returns false, so the cursor is
    // read again on a later frame before Return confirms it.
    if (GetMessageBox()->m_nCursor != (bYes ? 0 : 1)) {
      p.Press(plat::DIK_LEFT);
      return false;
    }
    return p.Press(plat::DIK_RETURN);
  });
}

void AddAcknowledge(CKeyPilot& pilot, std::string name) {
  pilot.Add(std::move(name), [](CKeyPilot& p) { return BoxWaits() && p.Press(plat::DIK_RETURN); });
}

}  // namespace game_test
