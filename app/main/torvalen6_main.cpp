// The game's entry. It registers the screens and the services of the folders above the
// application core, then runs the application. On the headless back end a run can be
// scripted from the environment (platform/headless_script.h); what the start-up, the
// state machine and the shut-down did is printed line by line.

#include <cstdio>

#include "app/application.h"
#include "app/game_systems.h"
#include "app/key_map.h"
#include "battle/state/battle_rules_services_impl.h"
#include "battle/state/param_tables.h"
#include "platform/headless_script.h"
#include "platform/os.h"
#include "screens/sys_util_routine.h"
#include "ui/prim_queue.h"

namespace {

void PrintStep(const char* pszLine) {
  std::printf("torvalen6: %s\n", pszLine);
  std::fflush(stdout);
}

// The game systems of the folders above the core, in the steps they belong to.
void RegisterGameSystems() {
  RegisterGameSystem(
      kGameSystem2DLayer, "2D primitive queue", [] { CPrimQueue::Create(); }, [] { CPrimQueue::Destroy(); });
  RegisterGameSystem(kGameSystemParamTables, "parameter tables", &LoadParamTables, nullptr);
}

}  // namespace

int main() {
  if (!plat::LoadHeadlessScript()) return 1;
  // Diagnostics (a screen that cannot be made, a file that cannot be read) go to stderr.
  plat::EnableDebugOutput(true);
  SetApplicationStepSink(&PrintStep);

  RegisterBattleStateServices();
  RegisterKeyMapFileRoutines();
  RegisterSysUtilRoutine();
  RegisterGameSystems();

  const int nExitCode = ApplicationMain(plat::GetModuleHandleA(nullptr));
  std::printf("torvalen6: exit code %d\n", nExitCode);
  std::fflush(stdout);
  return nExitCode;
}
