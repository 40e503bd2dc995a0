// Spawning in a set-up battle: the sample data's battle and actor assets, the battle
// state's member spawner asking the registered actor services for bodies, and the
// bodies it gets (models, weapons, horse, crew, the player's view) taken out again.
#include <gtest/gtest.h>

#include <array>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_spawn.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/save/game_data.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/unit_member_spawner.h"
#include "engine/system/math_helpers.h"
#include "tests/actor/scene/act_reserve_world.h"
#include "tests/actor/act_loading_fixture.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace actor_test {
namespace {

constexpr int32_t kSamplePlayer = tools::kSampleOfficerTypes[0];
// The player's character carries its weapon type's first grade (weapon and model 3).
constexpr uint32_t kPlayerWeapon = static_cast<uint32_t>(tools::kSampleOfficerWeaponTypes[0]) * 3;
// A generic kind no sample troop uses, made a battering ram for the crew.
constexpr uint32_t kRamType = 440;

class ActSpawnBattleTest : public ActLoadingTest, protected CActReserveWorldHost {
 protected:
  void SetUp() override {
    ActLoadingTest::SetUp();
    if (HasFatalFailure()) return;
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) m_aSavedHorses[r] = *GetHorseParam(r);
    S_CHARA_RECORD* pChara = GetGameData()->GetCharaRecord(static_cast<uint32_t>(kSamplePlayer));
    ASSERT_NE(pChara, nullptr);
    m_SavedChara = *pChara;
  }

  void TearDown() override {
    RegisterBattleActorServices(nullptr);
    if (m_pWorld != nullptr) ReleaseReserveWorld();
    SetActBattleState(nullptr);
    EndScene(CActResourceSet::Get());
    ReleaseCommon(CActResourceSet::Get());
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) *GetHorseParam(r) = m_aSavedHorses[r];
    *GetGameData()->GetCharaRecord(static_cast<uint32_t>(kSamplePlayer)) = m_SavedChara;
    ActLoadingTest::TearDown();
  }

  // The sample archive open and its battle set up as the start-up and the battle load
  // leave it: tables, the shared actor resources, the actor world of the battle and
  // the actors' services registered.
  void OpenSampleBattle() {
    CGameModeState& mode = GetGameModeState();
    mode.m_nStage = tools::kSampleBattleStage;
    mode.m_nScenario = tools::kSampleBattleScenario;
    SetPlayers(kSamplePlayer, static_cast<int32_t>(S_BATTLE_PLAYERS::kNoCharacter));
    S_CHARA_RECORD& chara = *GetGameData()->GetCharaRecord(static_cast<uint32_t>(kSamplePlayer));
    chara.m_dwCurrentSlot = 0;
    chara.m_weaponSlots[0].m_dwWeaponId = kPlayerWeapon;
    OpenSampleArchive();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadUnitTypeTable());
    LoadHorseParamTable();
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    ASSERT_NE(GetUnitMemberSpawner(), nullptr);

    CActResourceSet& set = CActResourceSet::Get();
    LoadCommon(set);
    PrepareScene(set, false);
    LoadBattleUnitResources(set);
    LoadBattleMotions(set);
    MakeReserveWorld();
    SetActBattleState(GetBattleState());
    m_pWorld->InitHorseNumbers();
    RegisterActorBattleServices();
  }

  // The unit of the troop's member.
  static uint32_t UnitOf(uint32_t dwTroop, uint32_t dwMember) {
    const S_TROOP& troop = GetBattleState()->m_Troop[dwTroop];
    return dwMember < troop.m_Members.m_dwCount ? troop.m_Members.m_pElement[dwMember] : kUnitCount;
  }

  // Gives the unit's member a body through the spawner at the unit's place; the entry.
  static uint32_t SpawnAtUnit(uint32_t dwUnit, uint32_t dwMember) {
    const uint32_t dwEntry = PopFreeOfficerEntry();
    const S_UNIT& unit = GetBattleState()->m_Unit[dwUnit];
    const float vPlace[4] = {unit.m_vPos[0], unit.m_vPos[1], unit.m_vPos[2], 1.0f};
    GetUnitMemberSpawner()->SpawnMember(dwUnit, dwMember, dwEntry, vPlace, unit.m_dwAreaNode, kSpawnNoPlayer);
    return dwEntry;
  }

  bool Listed(const CActData* pActor) const {
    for (const CActData* p : m_pWorld->m_ActorList) {
      if (p == pActor) return true;
    }
    return false;
  }

  std::array<S_HORSE_PARAM, 13> m_aSavedHorses{};
  S_CHARA_RECORD m_SavedChara{};
};

TEST_F(ActSpawnBattleTest, ThePlayersOfficerEntersArmedAndMountedWithItsEyeBehindIt) {
  OpenSampleBattle();
  EnterPlayerOfficers(&GetPlayerInfo());
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  ASSERT_GE(player.m_nOfficer, 0) << "the spawner gave the player an entry";
  const auto dwEntry = static_cast<uint32_t>(player.m_nOfficer);
  CActPlayer& actor = m_pWorld->m_aPlayer[0];
  ASSERT_EQ(actor.m_bActive, 1);
  EXPECT_EQ(actor.m_nOfficer, player.m_nOfficer);
  EXPECT_TRUE(Listed(&actor));
  EXPECT_NE(actor.m_dwActFlags & kActFlagPlayer1, 0u);

  // The character's own model and motion set, loaded from the sample data.
  EXPECT_EQ(actor.m_bUnitType, kSamplePlayer);
  EXPECT_NE(actor.m_pModelData, nullptr);
  EXPECT_EQ(actor.m_bTypeC, kSamplePlayer);
  EXPECT_NE(actor.m_pUnitData, nullptr);
  // The weapon of the character's slot: the sample table names its model in byte 0,
  // the second link's, and none in byte 1, the first link's.
  EXPECT_EQ(actor.m_abHeldObject[0], kPlayerWeapon);
  ASSERT_NE(actor.m_pWeapon2, nullptr);
  EXPECT_EQ(actor.m_pWeapon2->m_bActive, 1);
  EXPECT_EQ(actor.m_pWeapon2->m_bUnitType, kPlayerWeapon);
  EXPECT_EQ(actor.m_pWeapon2->m_nOfficer, actor.m_nOfficer);
  EXPECT_NE(actor.m_pWeapon2->m_pModelData, nullptr);
  EXPECT_EQ(actor.m_pWeapon, nullptr);

  // The character's row rides horse type 0, in the players' own horse slot.
  ASSERT_NE(actor.m_pMount, nullptr);
  CActHorse& horse = *actor.m_pMount;
  EXPECT_EQ(&horse, &m_pWorld->m_aHorse[0]);
  EXPECT_EQ(actor.m_nHorseIndex, 0);
  EXPECT_EQ(horse.m_pRider, &actor);
  EXPECT_EQ(horse.m_bUnitType, GetHorseParam(0)->m_byModel);
  EXPECT_NE(horse.m_pModelData, nullptr);
  EXPECT_FLOAT_EQ(horse.m_vPos[0], actor.m_vPos[0]);
  EXPECT_FLOAT_EQ(horse.m_vPos[2], actor.m_vPos[2]);
  uint32_t dwRow = 99;
  ASSERT_TRUE(GetActorMountHorseRow(dwEntry, &dwRow));
  EXPECT_EQ(dwRow, 0u);

  // The eye: the anchor plus (0, 300, -500) turned by the actor's angles.
  const CView* pView = GetBattleViewSet()->GetPlayerView(0);
  EXPECT_EQ(actor.m_pCommandView, pView);
  S_MATRIX44 mRotation;
  const S_VECTOR4 vAngles{actor.m_fPitch, actor.m_fYaw, actor.m_fRoll, 0.0f};
  Matrix44FromEulerXYZ(&mRotation, &vAngles);
  const S_VECTOR4 vBehind{0.0f, 300.0f, -500.0f, 0.0f};
  S_VECTOR4 vOffset{};
  Vec4TransformNormal(&vOffset, &mRotation, &vBehind);
  EXPECT_NEAR(pView->m_vEye.x, actor.m_vAnchorPos[0] + vOffset.x, 1e-2f);
  EXPECT_NEAR(pView->m_vEye.y, actor.m_vAnchorPos[1] + vOffset.y, 1e-2f);
  EXPECT_NEAR(pView->m_vEye.z, actor.m_vAnchorPos[2] + vOffset.z, 1e-2f);
}

TEST_F(ActSpawnBattleTest, AComputerOfficerAndASiegeCrewComeAndGoThroughTheServices) {
  OpenSampleBattle();
  // Troop 3's leader, an officer of the side the players fight.
  const uint32_t dwLeaderUnit = UnitOf(3, 0);
  ASSERT_LT(dwLeaderUnit, kUnitCount);
  const uint32_t dwOfficer = SpawnAtUnit(dwLeaderUnit, 0);
  ASSERT_LT(dwOfficer, 150u);
  CActData* pOfficer = m_pWorld->FindActorByNumber(static_cast<int32_t>(dwOfficer));
  ASSERT_NE(pOfficer, nullptr);
  ASSERT_EQ(pOfficer->m_bActive, 1);
  const auto nType = tools::kSampleOfficerTypes[1];
  EXPECT_EQ(pOfficer->m_bUnitType, nType);
  EXPECT_NE(pOfficer->m_pModelData, nullptr);
  EXPECT_NE(pOfficer->m_pUnitData, nullptr);
  // A computer officer's weapon: its type's grade from the character weapon table.
  ASSERT_NE(pOfficer->m_pWeapon2, nullptr);
  EXPECT_EQ(pOfficer->m_pWeapon2->m_bUnitType / 3, tools::kSampleOfficerWeaponTypes[1]);
  EXPECT_NE(pOfficer->m_pWeapon2->m_pModelData, nullptr);
  EXPECT_FLOAT_EQ(pOfficer->m_vPos[0], GetBattleState()->m_Unit[dwLeaderUnit].m_vPos[0]);
  float fLife = 0.0f;
  ASSERT_TRUE(GetActorLife(dwOfficer, &fLife));
  EXPECT_GT(fLife, 0.0f);
  uint32_t dwRow = 0;
  EXPECT_FALSE(GetActorMountHorseRow(dwOfficer, &dwRow)) << "its unit's job does not ride";

  // A soldier of troop 4 on a battering ram's row: the engine with its four crew.
  S_UNIT_TYPE& ram = *GetUnitTypeData(kRamType);
  ram = {};
  ram.m_nWord[S_UNIT_TYPE::kWordModel] = 68;
  ram.m_nWord[S_UNIT_TYPE::kWordKind] = 13;
  ram.m_nWord[S_UNIT_TYPE::kWordMotionSet] = tools::kSampleSoldierMotionSet;
  ram.m_nWord[S_UNIT_TYPE::kWordHorseRow] = 13;
  const uint32_t dwRamUnit = UnitOf(4, 1);
  ASSERT_LT(dwRamUnit, kUnitCount);
  GetBattleState()->m_Unit[dwRamUnit].m_dwUnitType = kRamType;
  const uint32_t dwListedBefore = m_pWorld->m_ActorList.Count();
  const uint32_t dwRam = SpawnAtUnit(dwRamUnit, 1);
  CActData* pRam = m_pWorld->FindActorByNumber(static_cast<int32_t>(dwRam));
  ASSERT_NE(pRam, nullptr);
  EXPECT_EQ(pRam->m_nActKind, kActKindBatteringRam);
  ASSERT_NE(pRam->m_pCrew, nullptr);
  ASSERT_EQ(pRam->m_pCrew->nCount, 4);
  std::array<CActData*, 4> apCrew{};
  for (int16_t i = 0; i < 4; ++i) {
    apCrew[i] = pRam->m_pCrew->apMember[i];
    ASSERT_NE(apCrew[i], nullptr);
    EXPECT_EQ(apCrew[i]->m_nActKind, 7) << "siege crew";
    EXPECT_TRUE(Listed(apCrew[i]));
  }
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), dwListedBefore + 5);

  // The spawner takes both bodies away again through RemoveActor: weapons, crew and
  // list places go with them.
  CActWeapon* pWeapon = pOfficer->m_pWeapon2;
  GetUnitMemberSpawner()->OnOfficerRemoved(dwOfficer);
  EXPECT_EQ(pOfficer->m_bActive, 0);
  EXPECT_FALSE(Listed(pOfficer));
  EXPECT_EQ(pWeapon->m_bActive, 0);
  EXPECT_FALSE(GetActorLife(dwOfficer, &fLife));
  GetUnitMemberSpawner()->OnOfficerRemoved(dwRam);
  EXPECT_EQ(pRam->m_bActive, 0);
  for (const CActData* pMember : apCrew) {
    EXPECT_EQ(pMember->m_bActive, 0);
    EXPECT_FALSE(Listed(pMember));
  }
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), dwListedBefore - 1);
}

}  // namespace
}  // namespace actor_test
