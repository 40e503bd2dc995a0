#include "game/game_startup.h"

#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/key_map.h"
#include "battle/state/battle_rules_services_impl.h"
#include "battle/state/gimmick_pack.h"
#include "battle/state/param_tables.h"
#include "battle/state/player_info.h"
#include "screens/sys_util_routine.h"
#include "stage/collision/stage_camera_hooks.h"
#include "stage/collision/stage_services.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/stage_object.h"
#include "stage/stage_view_services.h"
#include "ui/prim_queue.h"
#include "ui/screen_fader.h"
#include "view/battle_view_services_impl.h"
#include "view/view_control_manager.h"

namespace {

// The game systems of the folders above the core, in the steps they belong to.
void RegisterGameSystems() {
  RegisterGameSystem(
      kGameSystem2DLayer, "2D primitive queue", [] { CPrimQueue::Create(); }, [] { CPrimQueue::Destroy(); });
  RegisterGameSystem(kGameSystemParamTables, "parameter tables", &LoadParamTables, nullptr);
  RegisterGameSystem(kGameSystemParamTables, "player records", &StartPlayerInfo, nullptr);
  RegisterGameSystem(kGameSystemGimmickPack, "gimmick packs", &LoadGimmickPack, nullptr);
  RegisterGameSystem(kGameSystemViewControl, "event-view manager", &StartViewControl, &ShutdownViewControl);
}

}  // namespace

void RegisterGameStartup() {
  RegisterBattleStateServices();
  RegisterScreenFaderAsScreenFade();
  RegisterBattleSceneServices();
  RegisterViewStageServices(GetStageViewServices());
  RegisterStageObjectInterimSave();
  RegisterStageManagerInterimSave();
  RegisterStageServices();
  RegisterStageCameraHooks();
  RegisterKeyMapFileRoutines();
  RegisterSysUtilRoutine();
  RegisterGameSystems();
  RegisterGameFlowInterimSave();
}
