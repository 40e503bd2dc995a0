// Every method of the battle state's actor services, called through its free functions
// on a live actor manager: the manager made by Create, started on the sample battle,
// with the player's officer brought in by the member spawner.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/save/game_data.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/actor/act_loading_fixture.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"

namespace actor_test {
namespace {

// One long test walks the actor services over a running sample battle. The fixture saves the
// shared tables it will change, StartSampleBattle builds the battle and registers the services
// last, and TearDown undoes this from the services inwards. In between, the test compares the
// services' answers with fields of the live actors, so both views must agree. Its steps build on
// each other: the horse loses its rider, the player is moved, the battle is declared over, and the
// player is removed last.
constexpr int32_t kWalkPlayerType = tools::kSampleOfficerTypes[0];
constexpr uint32_t kWalkPlayerWeapon = static_cast<uint32_t>(tools::kSampleOfficerWeaponTypes[0]) * 3;

class BattleServicesWalkTest : public ActLoadingTest {
 protected:
  void SetUp() override {
    ActLoadingTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    // These rows, the officer's record and the mode flags outlive the test, and loading the sample
    // battle overwrites them. They are copied before anything is changed.
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) m_aSavedHorses[r] = *GetHorseParam(r);
    S_CHARA_RECORD* pChara = GetGameData()->GetCharaRecord(static_cast<uint32_t>(kWalkPlayerType));
    ASSERT_NE(pChara, nullptr);
    m_SavedChara = *pChara;
    m_dwSavedFlags = GetGameModeState().GetFlags();
  }
  void TearDown() override {
    // The services go first, so no free function can reach the manager while it is being taken
    // down.
    RegisterBattleActorServices(nullptr);
    // Null when StartSampleBattle stopped before the manager was made. A manager that exists must
    // end its battle before it is deleted.
    if (m_pMgr != nullptr) {
      m_pMgr->EndBattle();
      CActionMgr::Delete(m_pMgr);
    }
    SetActBattleRunning(false);
    SetActBattleState(nullptr);
    EndScene(CActResourceSet::Get());
    ReleaseCommon(CActResourceSet::Get());
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) *GetHorseParam(r) = m_aSavedHorses[r];
    *GetGameData()->GetCharaRecord(static_cast<uint32_t>(kWalkPlayerType)) = m_SavedChara;
    // All bits are cleared before the saved ones are set, because setting alone would keep bits
    // raised by the test, such as kGameModeFlagBattleOver.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    ActLoadingTest::TearDown();
  }

  // The sample battle set up, the shared resources loaded, then the manager made and
  // started as the battle load does, and the actors' services registered.
  void StartSampleBattle() {
    // Stage, scenario and players have to be in place before SetupBattle, which builds the battle
    // from them.
    CGameModeState& mode = GetGameModeState();
    mode.m_nStage = tools::kSampleBattleStage;
    mode.m_nScenario = tools::kSampleBattleScenario;
    SetPlayers(kWalkPlayerType, static_cast<int32_t>(S_BATTLE_PLAYERS::kNoCharacter));
    S_CHARA_RECORD& chara = *GetGameData()->GetCharaRecord(static_cast<uint32_t>(kWalkPlayerType));
    // The current slot is pointed at slot 0 and the weapon is put there, so the officer is sure to
    // carry the sample weapon whatever the record held before.
    chara.m_dwCurrentSlot = 0;
    chara.m_weaponSlots[0].m_dwWeaponId = kWalkPlayerWeapon;
    OpenSampleArchive();
    // OpenSampleArchive reports failure through a fatal assertion, which does not leave this
    // function by itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadUnitTypeTable());
    LoadHorseParamTable();
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    LoadCommon(CActResourceSet::Get());

    m_pMgr = CActionMgr::Create();
    ASSERT_NE(m_pMgr, nullptr);
    ASSERT_TRUE(m_pMgr->CreateBattleBuffers(false));
    m_pMgr->StartBattle(m_pDevice, nullptr);
    // The actors get the same battle state that was set up above, and TearDown takes it away from
    // them again.
    SetActBattleState(GetBattleState());
    m_pMgr->m_pActWorld->InitHorseNumbers();
    RegisterActorBattleServices();
  }

  CActionMgr* m_pMgr = nullptr;
  std::array<S_HORSE_PARAM, 13> m_aSavedHorses{};
  S_CHARA_RECORD m_SavedChara{};
  uint32_t m_dwSavedFlags = 0;
};

TEST_F(BattleServicesWalkTest, EveryMethodAnswersFromTheLiveManager) {
  StartSampleBattle();
  // Registration is the last step of StartSampleBattle, so this check also ends the test when an
  // assertion stopped that helper early.
  ASSERT_NE(GetBattleActorServices(), nullptr);
  // The member spawner gives the player its body through SpawnOfficerActor.
  EnterPlayerOfficers(&GetPlayerInfo());
  const int32_t nEntry = GetPlayerInfo().m_Player[0].m_nOfficer;
  // The officer entry is signed, and a negative value means that the player did not enter. Only
  // after this check may it be used as an actor number.
  ASSERT_GE(nEntry, 0);
  const auto dwActor = static_cast<uint32_t>(nEntry);
  CActWorld& world = *m_pMgr->m_pActWorld;
  CActPlayer& player = world.m_aPlayer[0];
  ASSERT_EQ(player.m_bActive, 1);

  // Where the actor is and what it has.
  float vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(GetActorPosition(dwActor, vPos));
  EXPECT_EQ(vPos[0], player.m_vPos[0]);
  float fValue = 0.0f;
  ASSERT_TRUE(GetActorYaw(dwActor, &fValue));
  EXPECT_EQ(fValue, player.m_fYaw);
  // A known maximum is written straight into the actor, so the getter has to read this field to
  // return 1000.
  player.m_Life.m_fLifeMax = 1000.0f;
  ASSERT_TRUE(GetActorLifeMax(dwActor, &fValue));
  EXPECT_EQ(fValue, 1000.0f);
  EXPECT_FALSE(GetActorPosition(149, vPos)) << "no actor with the number";

  // Its mount: the player's own horse, slot 0, actor number 150.
  uint32_t dwHorse = 0;
  ASSERT_TRUE(GetActorHorse(dwActor, &dwHorse));
  EXPECT_EQ(dwHorse, 150u);
  ASSERT_TRUE(GetPlayerHorse(0, &dwHorse));
  EXPECT_EQ(dwHorse, 150u);
  EXPECT_FALSE(GetPlayerHorse(1, &dwHorse)) << "no second player";
  uint32_t dwRow = 99;
  EXPECT_TRUE(GetActorMountHorseRow(dwActor, &dwRow));
  float fYaw = 0.0f;
  EXPECT_FALSE(GetOfficerPlacement(0, vPos, &fYaw)) << "its horse is ridden";
  CActHorse& horse = world.m_aHorse[0];
  // Rider and mount point at each other, so both links are cut. With the horse free, the placement
  // that was refused above is answered from the horse's own position and yaw.
  horse.m_pRider = nullptr;
  player.m_pMount = nullptr;
  ASSERT_TRUE(GetOfficerPlacement(0, vPos, &fYaw));
  EXPECT_EQ(vPos[0], horse.m_vPos[0]);
  EXPECT_EQ(fYaw, horse.m_fYaw);

  // Life, position and attrition.
  SetActorLife(dwActor, 50.0f);
  ASSERT_TRUE(GetActorLife(dwActor, &fValue));
  EXPECT_EQ(fValue, 50.0f);
  // The damage is passed as a negative amount and the result tells whether life ran out: 50 - 10
  // leaves 40, so false, then 40 - 45 falls below zero, so true.
  EXPECT_FALSE(ApplyLifeDamage(dwActor, -10.0f));
  EXPECT_TRUE(ApplyLifeDamage(dwActor, -45.0f));
  // Life is raised again so that the following steps work on a living actor.
  SetActorLife(dwActor, 500.0f);
  const float vMoved[4] = {player.m_vPos[0] + 100.0f, player.m_vPos[1], player.m_vPos[2], 1.0f};
  SetActorPosition(dwActor, vMoved);
  ASSERT_TRUE(GetActorPosition(dwActor, vPos));
  EXPECT_FLOAT_EQ(vPos[0], vMoved[0]);
  (void)IsExemptFromAttrition(dwActor);

  // Items and drop positions.
  const uint32_t dwItem = CreateItem(0, vMoved, 600.0f, 0.0f, 7);
  // kItemNone is the answer when no item could be made, so the index must be below it before it is
  // used on the item array.
  ASSERT_LT(dwItem, kItemNone);
  EXPECT_EQ(world.m_aItem[dwItem].m_nItemTag, 7);
  GetBattleActorServices()->ApplyItemEffect(dwActor, dwItem);
  float vDrop[4] = {vMoved[0], vMoved[1], vMoved[2], 1.0f};
  (void)MovePositionIntoArea(vDrop);
  AdjustPositionForSiege(vDrop);
  // The adjusted position depends on the sample area, so only its being finite is required.
  EXPECT_TRUE(std::isfinite(vDrop[0]) && std::isfinite(vDrop[1]) && std::isfinite(vDrop[2]));
  float fGround = 0.0f;
  (void)GetGroundAt(vMoved, &fGround);

  // The gimmicks' markers and projectiles.
  const float vMarker[4] = {10.0f, 0.0f, 20.0f, 1.0f};
  AddAreaMarkerKind0(vMarker, 0.0f, 5);
  AddAreaMarkerKind1(vMarker, 0.5f, 6);
  EXPECT_EQ(m_pMgr->m_aAreaMarkers[0].bId, 5);
  EXPECT_EQ(m_pMgr->m_aAreaMarkers[1].bKind, 1);
  // Removal goes by id, not by slot. The marker with id 5 in slot 0 is switched off, and the one
  // with id 6 stays in slot 1 without moving up.
  RemoveAreaMarker(5);
  EXPECT_EQ(m_pMgr->m_aAreaMarkers[0].bActive, 0);
  EXPECT_EQ(m_pMgr->m_aAreaMarkers[1].bActive, 1);
  const float vDir[4] = {0.0f, 0.0f, 60.0f, 0.0f};
  EXPECT_TRUE(AddTimedBulletRecord(vMarker, vDir, 0x2));
  EXPECT_EQ(m_pMgr->m_pBulletWorld->m_aEmitters[0].m_bActive, 1);
  // Counted after the timed record was added, so the difference below comes from the directly
  // fired projectile alone.
  const uint32_t dwLive = m_pMgr->m_pBulletWorld->m_Live.Count();
  FireStageProjectile(kBulletTypeArrowA, 0x2, 1, vMarker, vDir);
  EXPECT_EQ(m_pMgr->m_pBulletWorld->m_Live.Count(), dwLive + 1);
  // The same call is repeated with only this flag changed, so the unchanged count can be put down
  // to the flag.
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  FireStageProjectile(kBulletTypeArrowA, 0x2, 1, vMarker, vDir);
  EXPECT_EQ(m_pMgr->m_pBulletWorld->m_Live.Count(), dwLive + 1) << "nothing once the battle is decided";

  // The officer's removal (its spawn came through SpawnOfficerActor above).
  RemoveActor(dwActor);
  EXPECT_EQ(player.m_bActive, 0);
  EXPECT_FALSE(GetActorPosition(dwActor, vPos));
}

}  // namespace
}  // namespace actor_test
