#include "game/game_startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "actor/battle_actor_services_impl.h"
#include "battle/services/battle_sound_services.h"
#include "actor/hud_actor_services_impl.h"
#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/kinds/act_spawn.h"
#include "actor/kinds/act_weapon.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_resource_set.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "actor/view_actor_services_impl.h"
#include "ai/hud_ai_services_impl.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/save/interim_save.h"
#include "app/routine.h"
#include "effect/effect_hub.h"
#include "effect/post/custom_post_effect_manager.h"
#include "stage/view_stage_services_impl.h"
#include "tests/game/attract_demo_run.h"
#include "ui/services/hud_services.h"
#include "battle/services/battle_actor_services.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_stage_services.h"
#include "screens/battle_menus.h"
#include "screens/pause/pause_menu_host.h"
#include "screens/skilltree/skill_tree_data.h"


namespace {

TEST(GameStartup, TheInterimSaveCarriesTheGameFlowOnceTheGameIsWired) {
  RegisterGameStartup();
  CGameFlow* pFlow = GetGameFlow();
  const CGameFlow kept = *pFlow;
  pFlow->Reset();
  pFlow->m_iMode = kFlowModeFreeMode;
  pFlow->m_iScenario = 31;
  pFlow->m_iStage = 12;

  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  pFlow->Reset();
  ASSERT_TRUE(save.Restore(kInterimSaveFlow));
  EXPECT_EQ(pFlow->m_iMode, kFlowModeFreeMode);
  EXPECT_EQ(pFlow->m_iScenario, 31);
  EXPECT_EQ(pFlow->m_iStage, 12);

  *pFlow = kept;
  std::memset(static_cast<void*>(&save), 0, sizeof(save));
}

}  // namespace

namespace {

TEST(GameStartup, TheStageAnswersTheBattleSceneAndKeepsItsObjectsInTheInterimSave) {
  RegisterGameStartup();
  EXPECT_EQ(GetViewStageServices(), GetStageViewServices());
  // Without a stage built the stage section's objects capture nothing and restore
  // nothing.
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  EXPECT_TRUE(save.Restore(kInterimSaveStage));
  // The stage managers' part is wired too (with no stage it has nothing to restore).
  EXPECT_TRUE(save.Restore(kInterimSaveStageFurtherManager));
  std::memset(static_cast<void*>(&save), 0, sizeof(save));
}

}  // namespace

namespace {

TEST(GameStartup, TheActorsAnswerTheBattleStateTheViewAndTheGroundQueries) {
  RegisterGameStartup();
  ASSERT_EQ(GetActiveActionMgr(), nullptr);
  EXPECT_NE(dynamic_cast<CBattleActorServices*>(GetBattleActorServices()), nullptr);
  EXPECT_NE(dynamic_cast<CViewActorServices*>(GetViewActorServices()), nullptr);
  EXPECT_NE(dynamic_cast<CHudActorServices*>(GetHudActorServices()), nullptr);
  // The battle AI answers the HUD; with no battle the player stands nowhere.
  EXPECT_NE(dynamic_cast<CHudAiServices*>(GetHudAiServices()), nullptr);
  EXPECT_FALSE(HudFindPlayerSiegeTarget(0, nullptr));
  EXPECT_FALSE(HudFindPlayerStageObject(0, nullptr));
  EXPECT_EQ(GetActGroundQuery(), GetActorGroundQuery());
  // The actors' piece of the interim save is wired: with no manager it keeps an empty
  // battle and restores it.
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  EXPECT_TRUE(save.Restore(kInterimSaveActors));
  std::memset(static_cast<void*>(&save), 0, sizeof(save));

  // Without a manager (and without a stage or a near ground) nothing is there.
  float vPos[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  float fValue = 5.0f;
  EXPECT_FALSE(GetActorPosition(0, vPos));
  EXPECT_FALSE(GetActorLife(0, &fValue));
  EXPECT_FALSE(IsExemptFromAttrition(0));
  EXPECT_FALSE(GetGroundAt(vPos, &fValue));
  EXPECT_EQ(fValue, 5.0f);
  S_VIEW_ACTOR_SNAPSHOT snapshot{};
  EXPECT_FALSE(GetViewActorServices()->GetPlayerActorSnapshot(0, &snapshot));
  S_GROUND_HIT hit{};
  ::GetGroundAt(vPos, &hit);
  EXPECT_EQ(hit.fHeight, 0.0f);
  EXPECT_EQ(hit.bKind, 0x3f);
  CActData actor;
  S_STAGE_PUSH_OUT push{};
  EXPECT_FALSE(StageCollPushOut(&actor, vPos, vPos, &push));
}

}  // namespace

namespace {

// The battle screen, the movie screens, the title's screens and the story's campaign
// select, narration and the dictionary are screens of the game; the screens still missing are not. The movie player answers the battle's movie methods and the frame
// loop's open-movie test.
TEST(GameStartup, TheBattleScreenIsRegistered) {
  ClearRoutineRegistry();
  RegisterGameStartup();
  EXPECT_TRUE(IsRoutineRegistered(kRoutineBattle));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineSysUtil));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineSimpleMovie));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineStoryMovie));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineTitle));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineGameover));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineStaff));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineDisplayBg));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineCampaignSelect));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineNarration));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineDictionary));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineCamp));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineCharaSelect));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineResult));
  // The battle screen's pause part: the pause menu with its pages.
  EXPECT_EQ(GetBattlePauseMenu(), &GetPauseMenuHost());
  EXPECT_TRUE(GetPauseMenuHost().m_bMakesPages);
  ASSERT_NE(GetBattleSoundServices(), nullptr);
  EXPECT_FALSE(GetBattleSoundServices()->IsMovieRunning());
  ASSERT_NE(GetRoutineSoundStep(), nullptr);
  EXPECT_FALSE(GetRoutineSoundStep()->IsMovieOpen());
  ClearRoutineRegistry();
  RegisterBattleSoundServices(nullptr);
  SetRoutineSoundStep(nullptr);
  RegisterBattlePauseMenu(nullptr);
  GetPauseMenuHost().m_bMakesPages = false;
}

}  // namespace

namespace {

// The actors' common resources are a game system: the first screen after the attract
// movies (here the demo battle, straight from the attract loop) has the weapon, weapon
// model and bullet tables and the resident textures loaded, and the shut-down releases
// them. Through the real start-up on the sample data, the demo battle's officers carry
// the weapons their weapon numbers' table entries name, with those weapons' volume rows.
TEST(GameStartup, TheActorsCommonResourcesComeBeforeTheFirstBattleAndArmItsOfficers) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tv_startup_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const CActResourceSet& set = CActResourceSet::Get();
  ASSERT_EQ(set.m_pWeaponData, nullptr) << "nothing loaded before the run";

  struct SArmed {
    uint32_t dwActors = 0;      // live character actors at the battle's start
    uint32_t dwWithWeapon = 0;  // of those, the ones whose weapon number names a weapon
    std::vector<std::string> faults;
  } armed;
  game_test::SAttractDemoOptions options;
  options.dwQuitAfterBattleFrames = 1;
  bool bHubAtBattleStart = false;
  options.atBattleStart = [&] {
    bHubAtBattleStart = GetEffectHub() != nullptr && GetEffectHub()->GetEffectSystem() != nullptr;
    EXPECT_NE(set.m_pWeaponData, nullptr);
    EXPECT_NE(set.m_pWeaponModelData, nullptr);
    EXPECT_NE(set.m_pBulletData, nullptr);
    EXPECT_NE(GetBulletData(0), nullptr) << "the bullet rows";
    EXPECT_TRUE(GetSkillTreeData() != nullptr && GetSkillTreeData()->IsLoaded()) << "the sample skill trees";
    EXPECT_NE(set.m_UnitTextures.FindResource(162), nullptr) << "a resident horse texture";
    EXPECT_EQ(set.m_ItemTextures.GetCount(), 18) << "the item textures";
    const CActionMgr* pMgr = GetActiveActionMgr();
    ASSERT_NE(pMgr, nullptr);
    for (CActData* pActor : pMgr->m_pActWorld->m_ActorList) {
      ++armed.dwActors;
      const uint32_t dwWeapon = pActor->m_abHeldObject[0];
      S_WEAPON_DATA_ENTRY entry{};
      if (dwWeapon == kWeaponNumberNone || !GetWeaponDataEntry(set, dwWeapon, &entry)) continue;
      // The first weapon shows the model of the entry's byte 1, the second that of byte 0.
      const CActWeapon* apWeapon[2] = {pActor->m_pWeapon, pActor->m_pWeapon2};
      bool bArmed = false;
      for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t dwModel = entry.abyModel[1 - k];
        if (dwModel >= kWeaponIdNone) continue;
        bArmed = true;
        const std::string who = "actor " + std::to_string(pActor->m_nOfficer) + ", weapon " +
                                std::to_string(dwWeapon) + ", link " + std::to_string(k);
        S_WEAPON_MODEL_DATA_ROW row{};
        if (apWeapon[k] == nullptr) {
          armed.faults.push_back(who + ": none");
        } else if (apWeapon[k]->m_bUnitType != dwModel || apWeapon[k]->m_pModelData == nullptr) {
          armed.faults.push_back(who + ": not the table's model " + std::to_string(dwModel));
        } else if (!GetWeaponModelDataRow(set, dwModel, &row)) {
          armed.faults.push_back(who + ": no volume row");
        }
      }
      if (bArmed) ++armed.dwWithWeapon;
    }
  };
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(dir, 1, 0, options);
  std::error_code ec;
  fs::remove_all(dir, ec);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.battleSteps, (std::vector<std::string>{"set-up", "start", "tear-down"}));

  auto logged = [&](const std::string& line) { return std::find(run.log.begin(), run.log.end(), line) != run.log.end(); };
  const auto at = [&](const std::string& line) { return std::find(run.log.begin(), run.log.end(), line); };
  EXPECT_LT(at("  game systems: defer actor resources: common resources"), at("start-up: complete"));
  EXPECT_TRUE(logged("  game systems: start actor resources: common resources"));
  EXPECT_LT(at("start-up: complete"), at("  game systems: start actor resources: common resources"));
  EXPECT_TRUE(logged("  game systems: stop actor resources: common resources"));
  EXPECT_FALSE(logged("  game systems: start actor resources: not built"));
  // The start-up leaves the effect hub to the first screen that may need it: the demo
  // battle, which runs straight from the attract loop here, has it from its start; the
  // shut-down releases it.
  EXPECT_LT(at("  game systems: defer effect hub: effect hub"), at("start-up: complete"));
  EXPECT_TRUE(logged("  game systems: start effect hub: effect hub"));
  EXPECT_LT(at("start-up: complete"), at("  game systems: start effect hub: effect hub"));
  EXPECT_TRUE(bHubAtBattleStart);
  EXPECT_TRUE(logged("  game systems: stop effect hub: effect hub"));
  EXPECT_EQ(GetEffectHub(), nullptr);
  // The post-effect control is made at start-up and destroyed at shut-down.
  EXPECT_TRUE(logged("  game systems: start post-effect control: custom post-effect manager"));
  EXPECT_TRUE(logged("  game systems: stop post-effect control: custom post-effect manager"));
  EXPECT_EQ(Effect::GetCustomPostEffectManager(), nullptr);
  // The skill trees are read at start-up and freed at shut-down.
  EXPECT_EQ(GetSkillTreeData(), nullptr);
  EXPECT_TRUE(logged("  game systems: start skill-tree data: skill-tree data"));
  EXPECT_TRUE(logged("  game systems: stop skill-tree data: skill-tree data"));
  EXPECT_GE(armed.dwActors, 3u) << "the player and the officers near it";
  EXPECT_GE(armed.dwWithWeapon, 3u);
  EXPECT_EQ(armed.faults, std::vector<std::string>{});
  // The shut-down gave the tables and the resident textures back.
  EXPECT_EQ(set.m_pWeaponData, nullptr);
  EXPECT_EQ(set.m_pWeaponModelData, nullptr);
  EXPECT_EQ(set.m_pBulletData, nullptr);
  EXPECT_EQ(set.m_UnitTextures.GetCount(), 0);
  EXPECT_EQ(set.m_ItemTextures.GetCount(), 0);
}

}  // namespace
