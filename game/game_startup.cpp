/*
 * Connects the layers above the application core to the interfaces beneath them before the
 * application runs. RegisterGameStartup is a flat run of registration calls: services for the
 * lower layers, the screens, the game systems, then the game flow's interim-save section and
 * drivers. RegisterGameSystems describes each system by a step, a name, a create function and an
 * optional destroy function, so the loading sits in those callbacks and not in the registration
 * itself. RegisterEffectServices supplies long-lived objects whose addresses the other layers are
 * given.
 */
#include "game/game_startup.h"

#include "actor/act_tactics.h"
#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_snapshot.h"
#include "actor/hud_actor_services_impl.h"
#include "actor/action/actor_ground_query.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "actor/view_actor_services_impl.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/input/key_map.h"
#include "ai/battle_ai_providers.h"
#include "battle/battle_rules_services_impl.h"
#include "battle/events/gimmick_pack.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "effect/effect_hub_startup.h"
#include "effect/effect_services_impl.h"
#include "effect/hud_effect_services_impl.h"
#include "effect/post/custom_post_effect_manager.h"
#include "game/battle/main_routine.h"
#include "game/game_flow_driver.h"
#include "screens/camp/camp_routine.h"
#include "screens/challenge/challenge_result_routine.h"
#include "screens/challenge/course_sel_routine.h"
#include "screens/dictionary/dictionary_routine.h"
#include "screens/loading_screen.h"
#include "screens/movie/ims_movie_routine.h"
#include "screens/options/option_routine.h"
#include "screens/pause/pause_menu_host.h"
#include "screens/pause/timed_battle_menu_host.h"
#include "screens/result/result_routine.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/story/camsel_routine.h"
#include "screens/story/camend_routine.h"
#include "screens/story/saveload_routine.h"
#include "screens/story/snsel_routine.h"
#include "screens/story/charasel_routine.h"
#include "screens/story/narration_routine.h"
#include "screens/sys_util_routine.h"
#include "screens/title/title_routine.h"
#include "sound/movie/movie_player.h"
#include "sound/sound_services_impl.h"
#include "stage/stage_camera_hooks.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/world/stage_object.h"
#include "stage/view_stage_services_impl.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/widgets/button_guide.h"
#include "ui/text/font_set.h"
#include "ui/resources/mes_table.h"
#include "ui/widgets/message_box.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/screen_fader.h"
#include "ui/resources/ui_common_resources.h"
#include "view/battle_view_services_impl.h"
#include "view/camera/view_control_manager.h"
#include "view/hud_view_services_impl.h"

namespace {

// The game systems of the folders above the core, in the steps they belong to. The UI
// sheet, the fonts, the message box and guide built on them, the actors' common
// resources and the effect hub are not used by the attract loop's movies that the game
// opens with: they load before the first other screen (deferred), which brings the
// first movie forward by most of the start-up's loading.
void RegisterGameSystems() {
  // The captureless lambda drops whatever Create returns, so only its effect counts here. Of the
  // three systems under the 2D layer step, this queue is the only one that is not deferred.
  RegisterGameSystem(
      kGameSystem2DLayer, "2D primitive queue", [] { CPrimQueue::Create(); }, [] { CPrimQueue::Destroy(); });
  RegisterDeferredGameSystem(
      kGameSystem2DLayer, "common UI resources", [] { CUiCommonResources::Create(); },
      [] { CUiCommonResources::Destroy(); });
  RegisterDeferredGameSystem(
      kGameSystem2DLayer, "font set", [] { CUiFontSet::Create(); }, &CUiFontSet::Destroy);
  // The box and the guide have to stay deferred as long as the UI sheet and the fonts are: loaded
  // at start-up, they would be created before the things they are built on.
  RegisterDeferredGameSystem(
      kGameSystemMessageBox, "message box", [] { CMessageBox::Create(); }, &CMessageBox::Destroy);
  RegisterDeferredGameSystem(
      kGameSystemMessageBox, "button guide", [] { CButtonGuide::Create(); }, &CButtonGuide::Destroy);
  // The tables are registered ahead of the player records within the same step. Passing nullptr
  // means that no shut-down function is given for either of them.
  RegisterGameSystem(kGameSystemParamTables, "parameter tables", &LoadParamTables, nullptr);
  RegisterGameSystem(kGameSystemParamTables, "player records", &StartPlayerInfo, nullptr);
  RegisterGameSystem(kGameSystemMessageTable, "battle message table", &CreateBattleMessages, &DestroyBattleMessages);
  // Not deferred, unlike the UI systems: it belongs to the movie player's step, and the game opens
  // with movies.
  RegisterGameSystem(kGameSystemMoviePlayer, "subtitle file", &LoadSubtitleFile, &FreeSubtitleFile);
  RegisterGameSystem(kGameSystemGimmickPack, "gimmick packs", &LoadGimmickPack, nullptr);
  RegisterGameSystem(kGameSystemPostEffectControl, "custom post-effect manager", &Effect::CreatePostEffectControl,
                     &Effect::DestroyPostEffectControl);
  RegisterGameSystem(
      kGameSystemSkillTree, "skill-tree data",
      [] {
        // Create can yield null, and Load is then skipped because there is no object to call it
        // on. Destroy is registered whatever Create yields.
        if (CSkillTreeData* pData = CSkillTreeData::Create()) pData->Load();
      },
      &CSkillTreeData::Destroy);
  // CActResourceSet::Get is called inside the lambdas, so the set is looked up when the system
  // loads or is released, not while it is being registered.
  RegisterDeferredGameSystem(
      kGameSystemActorResources, "common resources", [] { LoadCommon(CActResourceSet::Get()); },
      [] { ReleaseCommon(CActResourceSet::Get()); });
  RegisterGameSystem(kGameSystemViewControl, "event-view manager", &StartViewControl, &ShutdownViewControl);
  RegisterDeferredGameSystem(kGameSystemEffectHub, "effect hub", &CreateEffectHub, &ReleaseEffectHub);
}

// The effect hub's services to the view, the battle state and the actors.
void RegisterEffectServices() {
  // The objects are static because their addresses are handed out below and have to stay valid
  // after this function returns. A second call would register the same three objects again.
  static CViewEffectServices s_View;
  static CBattleEffectServices s_Battle;
  static CActorEffectServices s_Actor;
  RegisterViewEffectServices(&s_View);
  RegisterBattleEffectServices(&s_Battle);
  RegisterActorEffectServices(&s_Actor);
  RegisterHudEffectServicesImpl();
}

}  // namespace

// No result is looked at and nothing is returned, so main goes straight on to ApplicationMain. A
// new screen, service or system has to be added to this list to be in place by then.
void RegisterGameStartup() {
  RegisterBattleStateServices();
  RegisterScreenFaderAsScreenFade();
  RegisterBattleSceneServices();
  RegisterBattleHudServicesImpl();
  // The view is handed an object that the stage side implements, which keeps the dependency
  // pointing from the upper layer to the lower one.
  RegisterViewStageServices(GetStageViewServices());
  // Stage objects and stage managers register for the interim save separately, so a change to one
  // leaves the other's registration alone.
  RegisterStageObjectInterimSave();
  RegisterStageManagerInterimSave();
  RegisterStageServices();
  RegisterStageCameraHooks();
  RegisterActorBattleServices();
  RegisterActorViewServices();
  RegisterHudActorServicesImpl();
  RegisterHudViewServicesImpl();
  // The getter runs here and its result is passed on, so the ground query is fixed at this point
  // and not fetched anew for each use.
  SetActGroundQuery(GetActorGroundQuery());
  RegisterActorSnapshotHooks();
  RegisterActorTacticHooks();
  RegisterBattleAiProviders();
  RegisterEffectServices();
  RegisterKeyMapFileRoutines();
  // The game-mode drivers run screens by kind through RunRoutineOfKind, so the screens are
  // registered here, before the application can start a flow that asks for one.
  RegisterSysUtilRoutine();
  RegisterMovieRoutines();
  RegisterTitleScreens();
  RegisterCamSelScreen();
  RegisterSnSelScreen();
  RegisterSaveLoadScreen();
  RegisterCamEndScreen();
  RegisterCharaSelScreen();
  RegisterNarrationScreen();
  RegisterDictionaryRoutine();
  RegisterCampRoutine();
  RegisterCourseSelRoutine();
  RegisterChallengeResultRoutine();
  RegisterOptionScreen();
  RegisterResultRoutine();
  // The sound managers' services object answers for the movie player too.
  RegisterSoundManagers();
  RegisterBattleScreen();
  RegisterLoadingScreen();
  RegisterPauseMenu();
  // The host is passed by address, so the object behind GetTimedBattleMenuHost has to live as long
  // as the menu may use it.
  RegisterTimedBattleMenu(&GetTimedBattleMenuHost());
  // This can follow the services and screens because it only hands over the callbacks.
  RegisterGameSystems();
  RegisterGameFlowInterimSave();
  RegisterGameFlowDriver();
}
