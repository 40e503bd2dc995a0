// The bombardment area over a real actor world and bullet world: start and move with
// its sound, the shot geometry, the three timers, the aimed pass with few and with many
// officers, the end of the area and the battle-over stop.
#include "actor/combat/bombard_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tools/actor/act_table_writer.h"

namespace {

// Drives a bombardment area frame by frame and reads its effects back from two places: the live
// bullet list and a recording sound double. The fixture wires a battle state, actor world, bullet
// world and sound double into global registrations, and TearDown must withdraw them before the
// members die. Shots are judged by undoing the launch offset to recover the point each was aimed
// at, which holds only while the bullets still stand where they were launched. Random choices are
// made repeatable by setting the seed before an area is updated.
class CBombardSound : public CBattleSoundServicesDouble {
 public:
  bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t, uint32_t* pdwHandle, float fVolume,
                float) override {
    adwSounds.push_back(dwSound);
    afVolume.push_back(fVolume);
    // The position arrives as a reference to the caller's array, so its three coordinates are
    // copied out here and stay comparable after the caller has changed or dropped it.
    afAt.push_back({vPosition[0], vPosition[1], vPosition[2]});
    *pdwHandle = dwNext;
    playing.insert(dwNext++);
    return true;
  }
  bool IsSEPlaying(uint32_t dwHandle) override { return playing.count(dwHandle) != 0; }
  void StopSE(uint32_t dwHandle) override {
    adwStopped.push_back(dwHandle);
    playing.erase(dwHandle);
  }
  void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]) override {
    adwMoved.push_back(dwHandle);
    fLastX = vPosition[0];
  }
  std::vector<uint32_t> adwSounds, adwStopped, adwMoved;
  std::vector<float> afVolume;
  std::vector<std::vector<float>> afAt;
  std::set<uint32_t> playing;
  // Handles count up from 70 and are not reused, so a test can tell the first loop (70) from its
  // replacement (71). The start must not be 0, because an area without a sound holds handle 0.
  uint32_t dwNext = 70;
  float fLastX = 0.0f;
};

class BombardAreaTest : public testing::Test {
 protected:
  // Sets up a frame step of 1, so one update takes exactly 1 off a timer and the timer values in
  // the tests read as frame counts.
  void SetUp() override {
    SetActFrameStep(1.0f);
    std::vector<S_BULLET_DATA_ROW> aRows(kBulletTypeCount, S_BULLET_DATA_ROW{});
    for (S_BULLET_DATA_ROW& row : aRows) {
      row.attack.byAttackLevel = 3;
      row.attack.abyHitSpark[0] = 0xff;
      row.byLaunchEffect = 0xff;
      row.bySound = 0xff;
      row.attack.aHit[0].byEndFrame = 0xff;
      row.bySpeed = 60;
    }
    // The bytes are kept in a member, so the pointer handed over on the next line stays good until
    // TearDown clears the table.
    m_Table = tools::BuildBulletDataFile(aRows);
    SetBulletDataTable(m_Table.data(), m_Table.size());
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_pBullets = std::make_unique<CBulletWorld>();
    m_pBullets->Reset();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pBulletWorld = m_pBullets.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleSoundServices(&m_Sound);
    // The random seed is global. It is saved here and put back in TearDown so that the seeds set
    // by these tests do not change the draws of others.
    m_dwSavedSeed = GetRandomSeed();
  }
  // Runs before the fixture's members are destroyed, so no global is left pointing at a dead
  // world, manager or sound double. The battle-over flag and the running state are reset too,
  // since the shot test turns both on.
  void TearDown() override {
    SetRandomSeed(m_dwSavedSeed);
    GetGameModeState().ClearFlagBits(kGameModeFlagBattleOver);
    SetActBattleRunning(false);
    RegisterBattleSoundServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    ClearBulletDataTable();
  }

  // Uses n both as the actor slot and as the officer number, because the side is stored in the
  // battle state's entry of that number, not in the actor. The height of 25 lets a test see that
  // an aimed shot also takes the officer's height.
  CActData* Officer(int32_t n, uint32_t dwSide, float x, float z) {
    CActData* p = &m_pWorld->m_aOfficer[n];
    p->SetOps(GetActKindOps(kActKindOfficer));
    p->Activate();
    p->m_nOfficer = static_cast<int16_t>(n);
    p->m_vPos[0] = x;
    p->m_vPos[1] = 25.0f;
    p->m_vPos[2] = z;
    p->m_vPos[3] = 1.0f;
    m_pState->m_OfficerEntry[n].m_dwSide = dwSide;
    m_pWorld->m_ActorList.Append(p);
    return p;
  }

  // The points the fired shots are aimed at (source point minus the area's offset).
  std::vector<std::vector<float>> TakeTargets(const S_BOMBARD_AREA& area) {
    // A shot starts at its target plus (d × sin yaw, 1500, d × cos yaw), so subtracting the same
    // three terms gives the target back. The area must still hold the yaw and pitch it fired with.
    const float d = 1500.0f / std::tan(area.fPitch);
    std::vector<std::vector<float>> a;
    for (CBullet* b : m_pBullets->m_Live) {
      EXPECT_EQ(b->m_wType, 240u);
      a.push_back({b->m_vPos[0] - d * std::sin(area.fYaw), b->m_vPos[1] - 1500.0f,
                   b->m_vPos[2] - d * std::cos(area.fYaw)});
    }
    // Emptying the list makes each call return only the shots fired since the last one.
    m_pBullets->Clear();
    return a;
  }

  // An area whose only due step is the aimed pass.
  S_BOMBARD_AREA TargetOnly(uint16_t wMask) {
    S_BOMBARD_AREA area;
    const float vCentre[4] = {1000.0f, 0.0f, 2000.0f, 1.0f};
    const float vSource[4] = {1000.0f, 0.0f, 0.0f, 1.0f};
    StartBombardArea(&area, 100000.0f, wMask, 2, vCentre, vSource);
    // Must follow the start, which sets the timers to 6, 60 and 60. Two are pushed out of reach
    // and the third is left at 1, so with a frame step of 1 the first update runs the aimed pass
    // alone.
    area.fNearTimer = area.fCloseTimer = 1.0e6f;
    area.fTargetTimer = 1.0f;
    return area;
  }

  std::vector<uint8_t> m_Table;
  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CBulletWorld> m_pBullets;
  CActionMgr m_Mgr;
  CBombardSound m_Sound;
  uint32_t m_dwSavedSeed = 0;
};

TEST_F(BombardAreaTest, StartAimsFromTheSourceAndPlaysItsLoopAtTheCentre) {
  S_BOMBARD_AREA area;
  const float vCentre[4] = {100.0f, 0.0f, 100.0f, 1.0f};
  const float vSource[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  StartBombardArea(&area, 300.0f, 0x2, 7, vCentre, vSource);
  // The x difference comes first in the arctangent, so yaw 0 points along +z and equal differences
  // of 100 give an eighth of a turn.
  EXPECT_FLOAT_EQ(area.fYaw, std::atan2(100.0f, 100.0f));
  EXPECT_EQ(area.fPitch, kBombardPitch);
  EXPECT_EQ(area.fDuration, 300.0f);
  EXPECT_EQ(area.fElapsed, 0.0f);
  EXPECT_EQ(area.fNearTimer, 6.0f);
  EXPECT_EQ(area.fCloseTimer, 60.0f);
  EXPECT_EQ(area.fTargetTimer, 60.0f);
  ASSERT_EQ(m_Sound.adwSounds, std::vector<uint32_t>{67});
  EXPECT_EQ(m_Sound.afVolume[0], 1.0f);
  EXPECT_EQ(m_Sound.afAt[0], (std::vector<float>{100.0f, 0.0f, 100.0f}));
  EXPECT_EQ(area.hSound, 70u);

  // A new start while the loop plays stops it first: no loop is left without a handle.
  StartBombardArea(&area, 300.0f, 0x2, 7, vCentre, vSource);
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{70});
  EXPECT_EQ(area.hSound, 71u);

  // Moving it moves the playing loop; a loop that has ended is left alone.
  const float vNext[4] = {250.0f, 0.0f, 90.0f, 1.0f};
  MoveBombardArea(&area, vNext);
  EXPECT_EQ(area.vCentre[0], 250.0f);
  EXPECT_EQ(m_Sound.adwMoved, std::vector<uint32_t>{71});
  EXPECT_EQ(m_Sound.fLastX, 250.0f);
  // Stands for a loop that has run out by itself: the area still holds handle 71, but the double
  // no longer reports it as playing.
  m_Sound.playing.clear();
  MoveBombardArea(&area, vCentre);
  EXPECT_EQ(m_Sound.adwMoved.size(), 1u);
}

TEST_F(BombardAreaTest, AShotFallsFrom1500AboveAlongTheYaw) {
  S_BOMBARD_AREA area;
  const float vCentre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Centre minus source is (300, 0, 400), a 3-4-5 triangle, so the sine of the yaw is exactly 0.6
  // and the cosine 0.8.
  const float vSource[4] = {-300.0f, 0.0f, -400.0f, 1.0f};
  StartBombardArea(&area, 300.0f, 0x5, 1, vCentre, vSource);
  const float vTarget[4] = {500.0f, 20.0f, -700.0f, 1.0f};
  FireBombardShot(area, vTarget);
  ASSERT_EQ(m_pBullets->m_Live.Count(), 1u);
  const CBullet* b = m_pBullets->m_Live[0];
  const float d = 1500.0f / std::tan(kBombardPitch);
  // The distance is negative because the tangent of the pitch is. The shot therefore starts behind
  // its target, at about x = 500 - 196.2 = 303.8 and z = -700 - 261.6 = -961.6.
  EXPECT_NEAR(d, -327.05f, 0.01f);
  EXPECT_NEAR(b->m_vPos[0], 500.0f + d * 0.6f, 0.01f);
  EXPECT_NEAR(b->m_vPos[1], 1520.0f, 0.01f);
  EXPECT_NEAR(b->m_vPos[2], -700.0f + d * 0.8f, 0.01f);
  EXPECT_EQ(b->m_wType, 240u);
  EXPECT_EQ(b->m_bSideMask, 0x5u);
  // It flies toward the target: down and forward along the yaw.
  const float fLen = std::sqrt(b->m_vVelocity[0] * b->m_vVelocity[0] + b->m_vVelocity[1] * b->m_vVelocity[1] +
                               b->m_vVelocity[2] * b->m_vVelocity[2]);
  ASSERT_GT(fLen, 0.0f);
  // Target minus start point, about (196.2, -1500, 261.6). Both vectors are divided by their
  // lengths below, so only the direction is compared and the bullet's speed does not matter.
  const float afDir[3] = {-d * 0.6f, -1500.0f, -d * 0.8f};
  const float fDirLen = std::sqrt(afDir[0] * afDir[0] + afDir[1] * afDir[1] + afDir[2] * afDir[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b->m_vVelocity[i] / fLen, afDir[i] / fDirLen, 1e-4f) << i;

  // Nothing is fired once the battle's outcome is decided.
  m_pBullets->Clear();
  SetActBattleRunning(true);
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  FireBombardShot(area, vTarget);
  EXPECT_EQ(m_pBullets->m_Live.Count(), 0u);
}

TEST_F(BombardAreaTest, TimersShootNearAndCloseShotsOnTheirBeats) {
  S_BOMBARD_AREA area;
  const float vCentre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float vSource[4] = {0.0f, 0.0f, -1000.0f, 1.0f};
  StartBombardArea(&area, 1000.0f, 0, 0, vCentre, vSource);
  area.fTargetTimer = 1.0e6f;  // no aimed pass here
  SetRandomSeed(1234);
  std::vector<int> aShotsAt;
  // The close timer starts at 60 but comes due again 12 frames later, so 72 frames are enough to
  // show both its first wait and its repeat.
  for (int f = 1; f <= 72; ++f) {
    UpdateBombardArea(&area);
    // Draining the bullets after every update ties each shot to the frame that fired it; two shots
    // in one frame give the same number twice.
    const auto targets = TakeTargets(area);
    for (const auto& t : targets) {
      EXPECT_LE(std::hypot(t[0], t[2]), 1000.01f);
      aShotsAt.push_back(f);
    }
  }
  // Near shots every 6 frames (12 of them), close shots at 60 and 72.
  const std::vector<int> aExpected = {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 60, 66, 72, 72};
  EXPECT_EQ(aShotsAt, aExpected);
}

TEST_F(BombardAreaTest, WithNoEligibleOfficerTheAimedPassShootsAtRandomUnlessTheDrawIs0) {
  Officer(1, 0, 1000.0f, 2000.0f);   // a side outside the mask
  Officer(2, 1, 2100.0f, 2000.0f);   // in the mask but 1100 away
  bool bSeenZero = false, bSeenShot = false;
  for (uint32_t dwSeed = 0; dwSeed < 200 && !(bSeenZero && bSeenShot); ++dwSeed) {
    SetRandomSeed(dwSeed);
    // Peeks at the draw the pass is about to make, then sets the same seed again so the area gets
    // the same value. This works only while RandomInt(30) is the first draw of the aimed pass.
    const uint32_t r = RandomInt(30);
    SetRandomSeed(dwSeed);
    S_BOMBARD_AREA area = TargetOnly(0x2);
    UpdateBombardArea(&area);
    const auto targets = TakeTargets(area);
    if (r == 0) {
      bSeenZero = true;
      EXPECT_TRUE(targets.empty()) << "draw 0 with nobody to aim at fires nothing";
    } else {
      bSeenShot = true;
      ASSERT_EQ(targets.size(), 1u);
      EXPECT_LE(std::hypot(targets[0][0] - 1000.0f, targets[0][2] - 2000.0f), 1000.01f);
    }
    // The pass comes round again after 6 frames whether or not it fired, although a fresh area
    // waits 60 for its first one.
    EXPECT_EQ(area.fTargetTimer, 6.0f);
  }
  // The loop stops early once both outcomes have turned up. These checks fail the test if the 200
  // seeds never reached one of them.
  EXPECT_TRUE(bSeenZero);
  EXPECT_TRUE(bSeenShot);
}

TEST_F(BombardAreaTest, With30EligibleOfficersEveryAimedPassHitsOne) {
  std::vector<CActData*> apOfficers;
  for (int n = 0; n < 30; ++n) {
    // The officers stand 25 apart on a line, and the last is at (1580, 1565), 725 from the centre,
    // so all 30 are within the 1000 reach. The spacing is far above the 0.05 tolerance used below.
    apOfficers.push_back(Officer(n, 1, 1000.0f + 20.0f * n, 2000.0f - 15.0f * n));
  }
  Officer(40, 2, 1000.0f, 2000.0f);  // not a target side
  for (uint32_t dwSeed = 0; dwSeed < 40; ++dwSeed) {
    SetRandomSeed(dwSeed);
    S_BOMBARD_AREA area = TargetOnly(0x2);
    UpdateBombardArea(&area);
    const auto targets = TakeTargets(area);
    ASSERT_EQ(targets.size(), 1u);
    bool bOnOfficer = false;
    for (const CActData* p : apOfficers) {
      if (std::fabs(targets[0][0] - p->m_vPos[0]) < 0.05f && std::fabs(targets[0][2] - p->m_vPos[2]) < 0.05f &&
          std::fabs(targets[0][1] - p->m_vPos[1]) < 0.05f) {
        bOnOfficer = true;
      }
    }
    EXPECT_TRUE(bOnOfficer) << "seed " << dwSeed;
  }
}

TEST_F(BombardAreaTest, AnEndedAreaStopsItsSoundOnceAndStaysCleared) {
  S_BOMBARD_AREA area;
  const float vCentre[4] = {10.0f, 0.0f, 10.0f, 1.0f};
  const float vSource[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  StartBombardArea(&area, 10.0f, 0x2, 0, vCentre, vSource);
  // The area lasts 10 frames and is updated 40 times, so about 30 updates reach an area that has
  // already ended. They must neither stop the sound again nor fire the near shot that would be due
  // at frame 12.
  for (int f = 0; f < 40; ++f) UpdateBombardArea(&area);
  EXPECT_EQ(m_Sound.adwStopped, std::vector<uint32_t>{70});
  EXPECT_EQ(area.hSound, 0u);
  EXPECT_EQ(area.fDuration, 0.0f);
  EXPECT_EQ(area.wSideMask, 0u);
  EXPECT_EQ(area.vCentre[0], 0.0f);
  EXPECT_EQ(area.vCentre[3], 1.0f);
  // The cleared area keeps no pitch to aim back from: the shots are only counted.
  EXPECT_EQ(m_pBullets->m_Live.Count(), 1u) << "only the near shot of frame 6 before the end";
}

}  // namespace
