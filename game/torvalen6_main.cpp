// The game's entry. It wires the layers above the application core into it, then runs
// the application. On the headless back end a run can be scripted from the environment
// (platform/headless_script.h); what the start-up, the state machine and the shut-down
// did is printed line by line.

#include <cstdio>

#include "app/application.h"
#include "game/game_startup.h"
#include "platform/headless_script.h"
#include "platform/os.h"

namespace {

void PrintStep(const char* pszLine) {
  std::printf("torvalen6: %s\n", pszLine);
  std::fflush(stdout);
}

}  // namespace

int main() {
  if (!plat::LoadHeadlessScript()) return 1;
  // Diagnostics (a screen that cannot be made, a file that cannot be read) go to stderr.
  plat::EnableDebugOutput(true);
  SetApplicationStepSink(&PrintStep);

  RegisterGameStartup();

  const int nExitCode = ApplicationMain(plat::GetModuleHandleA(nullptr));
  std::printf("torvalen6: exit code %d\n", nExitCode);
  std::fflush(stdout);
  return nExitCode;
}
