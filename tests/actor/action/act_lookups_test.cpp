// The manager's lookups on a test actor world: players' horses and where they wait,
// the strongest player's powers, bullets fired from outside an actor, the turn target,
// the cloth vector, and the camera cut-in's course with its freeze and camera.
#include "actor/action/act_lookups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/actor/scene/act_reserve_world.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "app/input/input_system.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view.h"

namespace {

constexpr uint32_t kLookupTestPaired = 1u << 29;
constexpr uint32_t kLookupTestShot = 20;

class ActLookupsTest : public archive_test::ArchiveTestBase, protected CActReserveWorldHost {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    MakeReserveWorld();
    SetActFrameStep(1.0f);
    m_dwSavedFlags = GetGameModeState().GetFlags();
    m_dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    ClearModeRequests();
    GetGameModeState().ClearFlagBits(~0u);
    GetPlayerInfo().m_dwPlayerCount = 1;
    for (uint32_t p = 0; p < 2; ++p) {
      CActPlayer& player = m_pWorld->m_aPlayer[p];
      player.Activate();
      player.m_dwActFlags = p == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
      player.m_Life.m_fLifeMax = player.m_Life.m_fLife = 1000.0f;
    }
  }
  void TearDown() override {
    if (m_pCameras != nullptr) DestroyViewControlManager();
    SetActBattleState(nullptr);
    ClearBulletDataTable();
    ClearModeRequests();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayers;
    ReleaseReserveWorld();
    ArchiveTestBase::TearDown();
  }

  static void ClearModeRequests() {
    CGameModeState& mode = GetGameModeState();
    mode.m_dwSetRequests = 0;
    mode.m_dwClearRequests = 0;
  }
  void MakeBattle() {
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
  }
  void MakeCameras() {
    m_pCameras = CreateViewControlManager();
    ASSERT_NE(m_pCameras, nullptr);
  }
  // A bullet table whose shot type flies straight, and a bullet world to fire into.
  void MakeBullets() {
    std::vector<S_BULLET_DATA_ROW> rows(kBulletTypeCount, S_BULLET_DATA_ROW{});
    for (S_BULLET_DATA_ROW& row : rows) {
      row.attack.byAttackLevel = 3;
      row.attack.abyHitSpark[0] = 0xff;
      row.byLaunchEffect = 0xff;
      row.bySound = 0xff;
      row.attack.aHit[0].byEndFrame = 0xff;
      row.bySpeed = 30;
    }
    const std::vector<uint8_t> file = tools::BuildBulletDataFile(rows);
    SetBulletDataTable(file.data(), file.size());
    m_pBullets = std::make_unique<CBulletWorld>();
    m_pBullets->Reset();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
  }
  CActPlayer& Player(uint32_t p) { return m_pWorld->m_aPlayer[p]; }
  // Runs the cut-in step n times.
  void Step(int n) {
    for (int i = 0; i < n; ++i) UpdateCameraCutIn(&m_Mgr);
  }

  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CViewControlManager* m_pCameras = nullptr;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedPlayers = 0;
};

TEST_F(ActLookupsTest, PlayersHorsesAndWhereTheyWait) {
  float vPos[4] = {};
  float fYaw = 0.0f;
  // Horse index 100: no horse, no placement.
  EXPECT_EQ(GetPlayerHorse(0), nullptr);
  EXPECT_FALSE(GetPlayerHorsePlacement(0, vPos, &fYaw));
  EXPECT_EQ(GetPlayerActor(1), &Player(1));
  EXPECT_EQ(GetPlayerActor(2), nullptr);
  EXPECT_EQ(GetPlayerHorse(7), nullptr);

  CActHorse& horse = m_pWorld->m_aHorse[3];
  Player(0).m_nHorseIndex = 3;
  horse.m_vPos[0] = 120.0f;
  horse.m_vPos[2] = -40.0f;
  horse.m_fYaw = 0.5f;
  EXPECT_EQ(GetPlayerHorse(0), &horse);
  ASSERT_TRUE(GetPlayerHorsePlacement(0, vPos, &fYaw));
  EXPECT_EQ(vPos[0], 120.0f);
  EXPECT_EQ(vPos[2], -40.0f);
  EXPECT_EQ(fYaw, 0.5f);
  // Ridden, it waits nowhere.
  horse.m_pRider = &Player(0);
  EXPECT_FALSE(GetPlayerHorsePlacement(0, vPos, &fYaw));

  // Resuming an interim save: the saved record answers, live horses do not.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  S_SNAP_MOUNT_RECORD& saved = GetActSnapshot().m_Image.aMount[1];
  const S_SNAP_MOUNT_RECORD kept = saved;
  saved = S_SNAP_MOUNT_RECORD{{7.0f, 8.0f, 9.0f, 1.0f}, 1.25f, 2, 4, 465, {}};
  ASSERT_TRUE(GetPlayerHorsePlacement(1, vPos, &fYaw));
  EXPECT_EQ(vPos[1], 8.0f);
  EXPECT_EQ(fYaw, 1.25f);
  saved.byRiderState = 1;  // ridden by the second player
  EXPECT_FALSE(GetPlayerHorsePlacement(1, vPos, &fYaw));
  saved.byRiderState = 2;
  saved.byHorseRow = kHorseRowNone;
  EXPECT_FALSE(GetPlayerHorsePlacement(1, vPos, &fYaw));
  saved = kept;
}

TEST_F(ActLookupsTest, StrongestPlayersPowersAndActorsByNumber) {
  Player(0).m_fAttack = Player(1).m_fAttack = -3.0f;
  EXPECT_EQ(GetMaxPlayerAttackPower(), 0.0f);  // never below 0
  Player(0).m_fAttack = 50.0f;
  Player(1).m_fAttack = 80.0f;
  Player(0).m_fDefense = 30.0f;
  Player(1).m_fDefense = 20.0f;
  EXPECT_EQ(GetMaxPlayerAttackPower(), 80.0f);
  EXPECT_EQ(GetMaxPlayerDefencePower(), 30.0f);
  Player(1).Deactivate();  // a player not in the battle counts for nothing
  EXPECT_EQ(GetMaxPlayerAttackPower(), 50.0f);
  Player(0).Deactivate();
  EXPECT_EQ(GetMaxPlayerDefencePower(), 0.0f);

  m_pWorld->m_anPlayerOfficer[0] = 12;
  EXPECT_EQ(GetActorByNumber(12), &Player(0));
  EXPECT_EQ(GetActorByNumber(40), &m_pWorld->m_aOfficer[40]);
  EXPECT_EQ(GetActorByNumber(999), nullptr);
}

TEST_F(ActLookupsTest, TurnTargetsAreWrappedIntoOneTurn) {
  const float kPi = 3.14159265358979f;
  struct S_CASE {
    float fIn, fOut;
  };
  const S_CASE aCases[] = {{1.0f, 1.0f}, {4.0f, 4.0f - 2.0f * kPi}, {-4.0f, -4.0f + 2.0f * kPi}, {kPi, kPi}};
  for (const S_CASE& c : aCases) {
    SetTurnYawTarget(&Player(0), c.fIn);
    EXPECT_FLOAT_EQ(Player(0).m_fTurnYawTarget, c.fOut) << c.fIn;
  }
  SetTurnYawTarget(nullptr, 1.0f);
}

TEST_F(ActLookupsTest, NodePositionsNeedASetUpModel) {
  float vPos[4] = {};
  EXPECT_FALSE(GetActorNodePosition(nullptr, 1, vPos));
  EXPECT_FALSE(GetActorNodePosition(&Player(0), 1, vPos));  // no model object
  CModelObj entry;
  Player(0).m_pModelObj = &entry;
  EXPECT_FALSE(GetActorNodePosition(&Player(0), 1, vPos));  // not set up this frame
  Player(0).m_pModelObj = nullptr;
}

TEST_F(ActLookupsTest, NothingAtHandGivesNoContextTarget) {
  float vPoint[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_EQ(QueryContextTarget(&Player(0), vPoint), 0);
  EXPECT_EQ(QueryContextTarget(nullptr, vPoint), 0);
}

TEST_F(ActLookupsTest, TheClothVectorIsKept) {
  const float vWind[4] = {1.0f, 0.0f, -2.0f, 0.5f};
  ApplyClothVector(vWind);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_Models.m_vClothVector[i], vWind[i]);
}

TEST_F(ActLookupsTest, BulletsFiredFromOutsideAnActor) {
  MakeBullets();
  MakeBattle();
  const float vPos[4] = {10.0f, 20.0f, 30.0f, 1.0f};
  const float vDir[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  FireActorBullet(kLookupTestShot, 0x6, 1, vPos, vDir);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 1u);
  const CBullet& shot = *m_pBullets->m_Live[0];
  EXPECT_EQ(shot.m_wType, kLookupTestShot);
  EXPECT_EQ(shot.m_nOwner, kBulletOwnerNone);
  EXPECT_EQ(shot.m_bSideMask, 0x6);
  EXPECT_EQ(shot.m_bSide, 1);
  EXPECT_EQ(shot.m_bGroundKind, 0x3f);
  EXPECT_EQ(shot.m_nAttackLevel, 3);
  EXPECT_EQ(shot.m_cNode, -1);
  EXPECT_EQ(shot.m_vPrevPos[1], 20.0f);

  const uint8_t byGround = 5;
  FireGroundBullet(kLookupTestShot, 7, &byGround, 0x2, vPos, vDir);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 2u);
  EXPECT_EQ(m_pBullets->m_Live[1]->m_nOwner, 7);
  EXPECT_EQ(m_pBullets->m_Live[1]->m_bGroundKind, 5);
  FireOwnedBullet(kLookupTestShot, 9, 0x2, 1, vPos, vDir);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 3u);
  EXPECT_EQ(m_pBullets->m_Live[2]->m_nOwner, 9);
  EXPECT_EQ(m_pBullets->m_Live[2]->m_nAttackLevel, 1);
  EXPECT_EQ(m_pBullets->m_Live[2]->m_bGroundKind, 0x3f);

  // A decided battle: the stage's and the vanished actors' shots no longer fly; the
  // actors' own still do.
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  FireActorBullet(kLookupTestShot, 0x6, 1, vPos, vDir);
  EXPECT_EQ(m_pBullets->m_Live.Count(), 3u);
  FireOwnedBullet(kLookupTestShot, 9, 0x2, 1, vPos, vDir);
  EXPECT_EQ(m_pBullets->m_Live.Count(), 4u);
  // Outside a battle the flag is not the battle's.
  SetActBattleState(nullptr);
  FireActorBullet(kLookupTestShot, 0x6, 1, vPos, vDir);
  EXPECT_EQ(m_pBullets->m_Live.Count(), 5u);
}

TEST_F(ActLookupsTest, APlayersCutInRunsNinetyFramesAndIsNeverRestarted) {
  MakeCameras();
  MakeBattle();
  // Full life and no skill 59: no cut-in.
  StartCameraCutIn(&Player(0));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInNone);
  EXPECT_EQ(GetGameModeState().GetSetRequests(), 0u);

  Player(0).m_Life.m_fLife = 100.0f;
  StartCameraCutIn(&Player(0));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPlayer0);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 90.0f);
  EXPECT_NE(Player(0).m_dwActFlags & kActFlagRavokA, 0u);
  EXPECT_TRUE(m_pCameras->m_Ranbu.m_aHalf[0].IsRunning());
  EXPECT_FALSE(m_pCameras->m_Ranbu.m_aHalf[1].IsRunning());
  // One player: the world stops for it.
  EXPECT_EQ(GetGameModeState().GetSetRequests(), kGameModeFlagTimeStop);

  // Player 1's start meanwhile changes nothing.
  Player(1).m_Life.m_fLife = 50.0f;
  Step(10);
  StartCameraCutIn(&Player(1));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPlayer0);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 80.0f);
  EXPECT_EQ(Player(1).m_dwActFlags & kActFlagRavokA, 0u);

  Step(79);
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPlayer0);
  EXPECT_EQ(GetGameModeState().GetClearRequests(), 0u);
  Step(1);
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInNone);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 0.0f);
  EXPECT_EQ(GetGameModeState().GetClearRequests(), kGameModeFlagTimeStop);
  Step(5);  // idle: nothing runs down
  EXPECT_EQ(m_Mgr.m_fCutInTime, 0.0f);

  // Player 1 at full life with skill 59, in a two-player game: kind 1, no freeze.
  ClearModeRequests();
  GetPlayerInfo().m_dwPlayerCount = 2;
  static const uint8_t s_abySkill59[10] = {0, 0, 0, 0, 0, 0, 0, 1u << 3, 0, 0};
  Player(1).m_Life.m_fLife = 1000.0f;
  Player(1).m_SkillBits = s_abySkill59;
  Player(1).m_dwSkillBitCount = 80;
  StartCameraCutIn(&Player(1));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPlayer1);
  EXPECT_EQ(GetGameModeState().GetSetRequests(), 0u);
  EXPECT_TRUE(m_pCameras->m_Ranbu.m_aHalf[1].IsRunning());
}

TEST_F(ActLookupsTest, ThePairedCutInFreezesThenThePairedAttackRunsOut) {
  MakeCameras();
  MakeBattle();
  GetPlayerInfo().m_dwPlayerCount = 2;
  Player(0).m_dwActFlags |= kLookupTestPaired;
  StartCameraCutIn(&Player(0));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPaired);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 60.0f);
  EXPECT_EQ(GetGameModeState().GetSetRequests(), kGameModeFlagTimeStop);
  EXPECT_TRUE(m_pCameras->m_Ranbu.m_aHalf[0].IsRunning());
  EXPECT_EQ(m_pCameras->m_Ranbu.m_bPaired, 0);

  // Neither player in the paired motions: the frames only run down, the controller is
  // not read.
  CView view;
  for (uint32_t p = 0; p < 2; ++p) {
    SetActorCommandPlayer(&Player(p), static_cast<int32_t>(p), &view);
  }
  GetInputRecord(1).held = 1u << 3;
  Step(20);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 40.0f);
  EXPECT_EQ(GetActorCommandMask(Player(1)), 0u);
  // Player 1 in a paired motion without the Ravok button: read, nothing more.
  Player(1).m_nMotion = 408;
  GetInputRecord(1).held = 1u << 0;
  Step(1);
  EXPECT_EQ(GetActorCommandMask(Player(1)), 1u);
  EXPECT_EQ(Player(0).m_dwActFlags & kActFlagRavokB, 0u);
  // With it: both players are marked for the paired Ravok.
  GetInputRecord(1).held = 1u << 3;
  Step(1);
  EXPECT_NE(Player(0).m_dwActFlags & kActFlagRavokB, 0u);
  EXPECT_NE(Player(1).m_dwActFlags & kActFlagRavokB, 0u);
  GetInputRecord(1).held = 0;
  Player(1).m_nMotion = 0;
  for (uint32_t p = 0; p < 2; ++p) Player(p).m_pCommandView = nullptr;
  m_Mgr.m_fCutInTime = 40.0f;

  // The partner's start turns it into the paired attack with its camera.
  StartCameraCutIn(&Player(1));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPairedAttack);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 90.0f);
  EXPECT_EQ(m_pCameras->m_Ranbu.m_bPaired, 1);
  EXPECT_TRUE(m_pCameras->m_Ranbu.m_aHalf[1].IsRunning());
  // A further start during it changes nothing.
  StartCameraCutIn(&Player(0));
  EXPECT_EQ(m_Mgr.m_fCutInTime, 90.0f);

  Step(90);
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInNone);
  EXPECT_EQ(GetGameModeState().GetClearRequests(), kGameModeFlagTimeStop);

  // Player 1's paired start takes camera mode 3 (its own half); a reset ends any.
  m_pCameras->m_Ranbu.Reset();
  Player(1).m_dwActFlags |= kLookupTestPaired;
  StartCameraCutIn(&Player(1));
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInPaired);
  EXPECT_TRUE(m_pCameras->m_Ranbu.m_aHalf[1].IsRunning());
  EXPECT_FALSE(m_pCameras->m_Ranbu.m_aHalf[0].IsRunning());
  ResetCameraCutIn(&m_Mgr);
  EXPECT_EQ(m_Mgr.m_nCutInKind, kCutInNone);
  EXPECT_EQ(m_Mgr.m_fCutInTime, 0.0f);
}

}  // namespace
