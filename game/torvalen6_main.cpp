// The game's entry. It picks the platform's back end (a window when there is a
// display, headless otherwise or with --headless), wires the layers above the
// application core into it, then runs the application. A run can be scripted from the
// environment (platform/headless/headless_script.h); a run without a window is on the
// virtual clock unless the script asks for the real one. What the start-up, the state
// machine and the shut-down did is printed line by line.

#include <cstdint>
#include <cstdio>

#include <string>

#include "app/application.h"
#include "app/frame_timer.h"
#include "game/game_startup.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/headless/headless_script.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kGfxLogRecordsKept = 256;

void PrintStep(const char* pszLine) {
  std::printf("torvalen6: %s\n", pszLine);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  plat::SHeadlessScript script;
  std::string error;
  if (!plat::ReadHeadlessScriptFromEnvironment(&script, &error)) {
    std::fprintf(stderr, "headless script: %s\n", error.c_str());
    return 1;
  }
  const plat::EBackEnd eChosen = plat::ChooseBackEnd(plat::ReadBackEndInputs(argc, argv));
  // Without a window nobody watches the frames' pace: the run takes the virtual clock
  // (before the back end starts any thread), on which a frame's wait costs nothing.
  if (eChosen != plat::EBackEnd::kWindowed && !script.bRealClock) {
    plat::UseVirtualClock();
    SetFrameWaitSleeps(true);
  }
  // The graphics device's call log is for tests in the same process; the game keeps only
  // its last records, so a long run does not grow without end.
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  config.dwLogLimit = kGfxLogRecordsKept;
  plat::GfxSetHostConfig(config);
  std::string note;
  const plat::EBackEnd eBackEnd = plat::StartBackEnd(eChosen, &note);
  if (!note.empty()) std::fprintf(stderr, "torvalen6: %s\n", note.c_str());
  const std::string line = std::string("back end: ") + plat::GetBackEndName(eBackEnd);
  PrintStep(line.c_str());
  // After the back end: the script's desktop and sound host go over what it found.
  plat::SetHeadlessScript(script);
  // Diagnostics (a screen that cannot be made, a file that cannot be read) go to stderr.
  plat::EnableDebugOutput(true);
  SetApplicationStepSink(&PrintStep);

  RegisterGameStartup();

  const int nExitCode = ApplicationMain(plat::GetModuleHandleA(nullptr));
  // A key script that stalled on one entry has skipped every entry after it: say which.
  if (const std::string wait = plat::DescribeHeadlessKeyWait(); !wait.empty()) PrintStep(wait.c_str());
  plat::StopBackEnd();
  std::printf("torvalen6: exit code %d\n", nExitCode);
  std::fflush(stdout);
  return nExitCode;
}
