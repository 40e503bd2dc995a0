// Toppling gates, marked movers, the stage hazard with its drift, and the volley
// launchers it commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/tex_animation_object.h"
#include "stage/world/opl.h"
#include "tests/stage/managers/gimmick_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace {

using namespace gimmick_test;

using zeb2::kPi;

// One recorded AddAreaMarker call. The first three components of the position are copied out, so a
// test can still compare them after the manager's own vector has changed or gone.
struct S_MARKER_CALL {
  uint32_t dwKind;
  float afPosition[3];
  float fYaw;
  uint32_t dwId;
};

// One recorded FireStageProjectile call. The battery's six launchers each add one of these per
// volley, in launcher order, so the index in the log tells both the volley and the launcher.
struct S_SHOT {
  uint32_t dwKind, dwMask, dwSide;
  float afPosition[3];
  float afDirection[3];
};

// Stands in for the battle's actor services and logs what the gimmick manager asks of them. The
// logs grow until Restart clears them, so their sizes count calls over the whole stage and not
// over the last frame.
class CGimmickActors : public stage_test::CRecordingActors {
 public:
  void AddAreaMarker(uint32_t dwKind, const float (&v)[4], float fYaw, uint32_t dwId) override {
    aMarkers.push_back({dwKind, {v[0], v[1], v[2]}, fYaw, dwId});
  }
  void RemoveAreaMarker(uint32_t dwId) override { adwRemoved.push_back(dwId); }
  void FireStageProjectile(uint32_t dwKind, uint32_t dwMask, uint32_t dwSide, const float (&p)[4],
                           const float (&d)[4]) override {
    aShots.push_back({dwKind, dwMask, dwSide, {p[0], p[1], p[2]}, {d[0], d[1], d[2]}});
  }
  std::vector<S_MARKER_CALL> aMarkers;
  std::vector<uint32_t> adwRemoved;
  std::vector<S_SHOT> aShots;
};

// One recorded stage effect. Of the second vector only the y component is kept, since that is
// where a marked mover passes its yaw.
struct S_ENTRY {
  uint32_t dwKind;
  float afPoint[3];
  float fSecondY;
  uint32_t dwEffect;
  int32_t nLifetime;
};

// Logs stage effects as they are added and ended. Both calls answer true, so the manager sees each
// request succeed; a refused effect is not played through here.
class CGimmickEffects : public stage_test::CRecordingEffects {
 public:
  bool AddStageEffectEntry(uint32_t dwKind, const float (&p)[4], const float (&s)[4], uint32_t dwEffect,
                           int32_t nLifetime) override {
    aEntries.push_back({dwKind, {p[0], p[1], p[2]}, s[1], dwEffect, nLifetime});
    return true;
  }
  bool EndStageEffectEntry(uint32_t dwEffect) override {
    adwEnded.push_back(dwEffect);
    return true;
  }
  std::vector<S_ENTRY> aEntries;
  std::vector<uint32_t> adwEnded;
};

// Shared ground for the gate, marker and hazard tests: a stage whose pieces carry known action
// points, recorders in place of the battle services, and a fixed random seed.
class GimmickGatesTest : public GimmickStageTest {
 protected:
  void SetUp() override {
    GimmickStageTest::SetUp();
    // The fixture's file with a breakable guardian and the action points the markers
    // and launchers take their poses from.
    tools::COplWriter writer = MakeGimmickOpl();
    // The hazard tests wear down and break the guardian, so its type has to respond to hits.
    writer.aTypes[kTypeGuardian].hitResponse = 1;
    // The action point is an offset from the piece: an object placed at x = 2000 puts its marker
    // at (2005, 6, 7). The y angle of 0.75 comes back as the marker's yaw.
    writer.aParts[kTypeMarkerObject].avPoint[S_OPL_PART::kFirstActionPoint] = {5.0f, 6.0f, 7.0f, 1.0f};
    writer.aParts[kTypeMarkerObject].avPoint[S_OPL_PART::kFirstActionAngles] = {0.0f, 0.75f, 0.0f, 0.0f};
    // Launchers fire from 20 above their own position. Their own angles are pitch 0.1 and yaw
    // 0.25; the tracking test turns one launcher by a further 0.5 and expects a yaw of 0.75.
    writer.aParts[kTypeVolleyLauncher].avPoint[S_OPL_PART::kFirstActionPoint] = {0.0f, 20.0f, 0.0f, 1.0f};
    writer.aParts[kTypeVolleyLauncher].avPoint[S_OPL_PART::kFirstActionAngles] = {0.1f, 0.25f, 0.0f, 0.0f};
    // The built bytes are held in a fixture member, so they outlive SetUp while the pieces placed
    // later rely on the bound sections.
    m_File = writer.Build();
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    RegisterBattleActorServices(&m_Gimmick);
    RegisterBattleEffectServices(&m_Entries);
    // Hazard choices draw from the global random generator, so a fixed seed makes each run repeat.
    // A test that wants another seed has to set it after SetUp or Restart, which put 1 back.
    SetRandomSeed(1);
    GetGameModeState().ClearFlagBits(kGameModeFlagBattleOver);
  }

  // A fresh stage within the same test.
  void Restart() {
    // The recorders are fixture members and outlast TearDown, so they are emptied by hand;
    // otherwise the counts of one case would run into the next. Pieces must be placed and the
    // stage built again afterwards, and pointers from before the call no longer belong to the
    // running stage.
    TearDown();
    m_aObjects.clear();
    m_aGroups.clear();
    m_Sound.aCalls.clear();
    m_Sound.adwStopped.clear();
    m_Gimmick.aMarkers.clear();
    m_Gimmick.adwRemoved.clear();
    m_Gimmick.aShots.clear();
    m_Entries.aEntries.clear();
    m_Entries.adwEnded.clear();
    SetUp();
  }
  // Steps the gimmick manager alone. Nothing here plays the pieces' motions, so a test that needs
  // a motion to be running or finished writes dwMotionState itself.
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) m_pGimmicks->Update();
  }
  // Counts the plays of one sound since the log was last cleared.
  uint32_t SoundCount(uint32_t dwSound) const {
    uint32_t n = 0;
    for (const stage_test::S_SOUND_CALL& c : m_Sound.aCalls) n += c.dwSound == dwSound ? 1 : 0;
    return n;
  }

  CGimmickActors m_Gimmick;
  CGimmickEffects m_Entries;
};

// ---- Gates ----

struct S_GATE {
  // The four pieces that make up one gate. The main one carries life, motion and pose; the other
  // three are its looks, switched by changing their kind.
  S_COLL_PIECE *pMain, *pStanding, *pFalling, *pFallen;
};

class GimmickGateTest : public GimmickGatesTest {
 protected:
  // All four pieces share group 0x40 and number n, which is how registration joins them into gate
  // n and how commands address it. Only the main piece gets a position, x = 100n and z = 50, so
  // gates can be told apart and the pose checks have a non-zero value to find.
  S_GATE PlaceGate(int32_t n) {
    return {Place(kTypeGateMain, 0x40, n, {100.0f * static_cast<float>(n), 0.0f, 50.0f, 1.0f}),
            Place(kTypeGateStanding, 0x40, n), Place(kTypeGateFalling, 0x40, n), Place(kTypeGateFallen, 0x40, n)};
  }
  const S_GIMMICK_GATE& Gate(uint32_t n) const { return m_pGimmicks->m_pGates[n]; }
};

// Walks one gate through its states in order: 0 waiting, 1 standing, 2 sagging, 3 falling, 4
// fallen. TestCommand with 0 holds while it stands or sags, and with 1 while it waits or has
// fallen.
TEST_F(GimmickGateTest, AGateStandsSagsWithItsLifeAndFalls) {
  const S_GATE g = PlaceGate(0);
  BuildStage(3);
  ASSERT_EQ(m_pGimmicks->m_nGateCount, 1u);
  EXPECT_EQ(Gate(0).m_pMain, g.pMain);
  EXPECT_EQ(Gate(0).m_pStanding, g.pStanding);
  EXPECT_EQ(Gate(0).m_pFalling, g.pFalling);
  EXPECT_EQ(Gate(0).m_pFallen, g.pFallen);

  // Waiting: the main object's damage state is held at 3.
  g.pMain->dwDamageState = 0;
  Frames(1);
  EXPECT_EQ(g.pMain->dwDamageState, 3u);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x40, 0, 1));

  // The command changes the pieces at once, with no frame needed: the standing look appears, the
  // fallen one goes, and the main object's motion is open.
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x40, 0, 0));
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x40, 0, 0));  // only from waiting
  EXPECT_EQ(Gate(0).m_nState, 1u);
  EXPECT_EQ(g.pMain->dwMotionState, kStageMotionOpen);
  EXPECT_EQ(g.pStanding->dwKind, kStageKindMoved);
  EXPECT_EQ(g.pFallen->dwKind, kStageKindRemoved);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x40, 0, 0));

  // At full life it keeps standing.
  Frames(5);
  EXPECT_EQ(Gate(0).m_nState, 1u);

  // Damage: it takes its upright pose about its own position, then sags by tenths
  // towards 5 pi / 12 at half life.
  g.pMain->vBaseRotation = {0.0f, 0.4f, 0.0f, 0.0f};
  // The sag angle runs from pi/2 at full life to pi/3 at none. Half life lies midway: pi/3 +
  // (pi/6) / 2 = 5 pi / 12.
  g.pMain->pGroup->fHitPoints = 50.0f;
  // The first frame after the damage only enters state 2 and takes the upright pose. The easing
  // starts one frame later, which is why the loop below begins from exactly pi/2.
  Frames(1);
  EXPECT_EQ(Gate(0).m_nState, 2u);
  EXPECT_FLOAT_EQ(Gate(0).m_vAngles.x, kPi / 2.0f);
  EXPECT_FLOAT_EQ(Gate(0).m_vAngles.y, 0.4f);
  EXPECT_FLOAT_EQ(g.pMain->vAltPosition.x, g.pMain->vPosition.x);
  EXPECT_FLOAT_EQ(g.pMain->vAltPosition.z, 50.0f);
  const float fTarget = 5.0f * kPi / 12.0f;
  float fExpected = kPi / 2.0f;
  for (int i = 0; i < 5; ++i) {
    // Each frame closes a tenth of the remaining distance. From 1.5708 towards 1.3090 the first
    // step gives 1.5446, so the angle nears the target without overshooting it.
    Frames(1);
    fExpected += (fTarget - fExpected) * 0.1f;
    EXPECT_NEAR(Gate(0).m_vAngles.x, fExpected, 1e-5f) << "frame " << i;
    EXPECT_FLOAT_EQ(g.pMain->vAnimRotation.x, Gate(0).m_vAngles.x);
  }
  Frames(200);
  EXPECT_NEAR(Gate(0).m_vAngles.x, fTarget, 1e-4f);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x40, 0, 0));

  // Below 1.0 it falls: upright, no yaw, about the world origin.
  g.pMain->pGroup->fHitPoints = 0.5f;
  // Falling lasts as long as the main object's motion does. Marking it as opening keeps the gate
  // in state 3 until the test sets it to closed further down.
  g.pMain->dwMotionState = kStageMotionOpening;
  Frames(1);
  EXPECT_EQ(Gate(0).m_nState, 3u);
  EXPECT_FLOAT_EQ(g.pMain->vAnimRotation.x, kPi / 2.0f);
  EXPECT_EQ(g.pMain->vAnimRotation.y, 0.0f);
  EXPECT_EQ(g.pMain->vAltPosition.x, 0.0f);
  EXPECT_EQ(g.pMain->vAltPosition.w, 1.0f);
  EXPECT_EQ(g.pStanding->dwKind, kStageKindRemoved);
  EXPECT_EQ(g.pFalling->dwKind, kStageKindMoved);
  Frames(3);
  EXPECT_EQ(Gate(0).m_nState, 3u);  // still moving

  // With the motion closed, the next frame swaps the falling look for the fallen one and puts the
  // main object's damage state back to 3, as it was while waiting.
  g.pMain->dwMotionState = kStageMotionClosed;
  Frames(1);
  EXPECT_EQ(Gate(0).m_nState, 4u);
  EXPECT_EQ(g.pFalling->dwKind, kStageKindRemoved);
  EXPECT_EQ(g.pFallen->dwKind, kStageKindSwinging);
  EXPECT_EQ(g.pMain->dwDamageState, 3u);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x40, 0, 1));
  EXPECT_FALSE(m_pGimmicks->TestCommand(0x40, 0, 0));
}

// Gates are addressed by number, and a command to one must leave its neighbour alone. Toppling is
// refused while waiting and below 1.0 life, so a gate already due to fall by itself is not toppled
// a second way.
TEST_F(GimmickGateTest, ToppleCommandNeedsAStandingGateWithLife) {
  PlaceGate(0);
  const S_GATE g1 = PlaceGate(1);
  BuildStage(3);
  ASSERT_EQ(m_pGimmicks->m_nGateCount, 2u);
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x40, 1, 1));  // waiting
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x40, 2, 0));  // no such gate
  EXPECT_FALSE(m_pGimmicks->TestCommand(0x40, 2, 1));
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x40, 1, 0));
  g1.pMain->pGroup->fHitPoints = 0.5f;
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x40, 1, 1));  // too little life to topple
  g1.pMain->pGroup->fHitPoints = 80.0f;
  // The value 7 topples too, so the command is not tied to the value 1. It takes all the life and
  // goes to state 3 inside the call; no frame runs before the checks. While the gate falls,
  // neither TestCommand holds.
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x40, 1, 7));
  EXPECT_EQ(g1.pMain->pGroup->fHitPoints, 0.0f);
  EXPECT_EQ(Gate(1).m_nState, 3u);
  EXPECT_EQ(Gate(0).m_nState, 0u);
  EXPECT_EQ(g1.pStanding->dwKind, kStageKindRemoved);
  EXPECT_EQ(g1.pFalling->dwKind, kStageKindMoved);
  EXPECT_FALSE(m_pGimmicks->TestCommand(0x40, 1, 0));
  EXPECT_FALSE(m_pGimmicks->TestCommand(0x40, 1, 1));
}

// A life ratio with a maximum of 0 would be 40 / 0, an infinity that could turn into NaN in the
// pose and the world matrix. The gate takes the full sag of pi/3 instead, and stays in state 2
// because its 40 hit points are still above the falling limit.
TEST_F(GimmickGateTest, AGateWithoutMaximumLifeSagsFullyInsteadOfGoingNaN) {
  const S_GATE g = PlaceGate(0);
  BuildStage(3);
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x40, 0, 0));
  g.pMain->pGroup->fMaxHitPoints = 0.0f;
  g.pMain->pGroup->fHitPoints = 40.0f;
  Frames(300);
  EXPECT_EQ(Gate(0).m_nState, 2u);
  EXPECT_NEAR(Gate(0).m_vAngles.x, kPi / 3.0f, 1e-4f);
  for (float f : g.pMain->mWorld.m) EXPECT_TRUE(std::isfinite(f));
}

// ---- Marked movers ----

using GimmickMarkerTest = GimmickGatesTest;

// The stage decides the marker kind: stage 0 has two movers of kind 0, stage 13 eight of kind 1.
// Kind, number and pose must reach the actor and effect services alike, with effect ids running
// from 80, so mover 3 owns effect 83.
TEST_F(GimmickMarkerTest, MarkedMoversPutTheirStagesMarkersAndEffectsWhileRaised) {
  struct Case {
    int32_t nStage;
    uint32_t nMarkers, dwKind;
  };
  for (const Case c : {Case{0, 2, 0}, Case{13, 8, 1}}) {
    SCOPED_TRACE(c.nStage);
    Restart();
    std::vector<S_COLL_PIECE*> apMovers;
    for (uint32_t i = 0; i < c.nMarkers; ++i) {
      const auto n = static_cast<int32_t>(i);
      Place(kTypeMarkerObject, 0x41, n, {1000.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f});
      apMovers.push_back(Place(kTypeMarkerMover, 0x41, n));
      // This piece has the group and number of a real mover, so the count checked after BuildStage
      // also shows that the piece's type decides what is registered.
      Place(kTypePlain, 0x41, n);  // scenery of the group
    }
    BuildStage(c.nStage);
    ASSERT_EQ(m_pGimmicks->m_nMarkerCount, c.nMarkers);
    // The command only sets the mover raising; marker, effect and motion follow on the next frame.
    // A number past the last mover is refused.
    for (uint32_t i = 0; i < c.nMarkers; ++i) ASSERT_TRUE(m_pGimmicks->RunCommand(0x41, i, 0));
    EXPECT_FALSE(m_pGimmicks->RunCommand(0x41, c.nMarkers, 0));
    EXPECT_FALSE(m_pGimmicks->RunCommand(0x41, 0, 0));  // already raising
    Frames(1);
    ASSERT_EQ(m_Gimmick.aMarkers.size(), c.nMarkers);
    ASSERT_EQ(m_Entries.aEntries.size(), c.nMarkers);
    for (uint32_t i = 0; i < c.nMarkers; ++i) {
      const S_MARKER_CALL& m = m_Gimmick.aMarkers[i];
      EXPECT_EQ(m.dwKind, c.dwKind);
      EXPECT_EQ(m.dwId, i);
      EXPECT_FLOAT_EQ(m.afPosition[0], 1000.0f * static_cast<float>(i) + 5.0f);
      EXPECT_FLOAT_EQ(m.afPosition[1], 6.0f);
      EXPECT_FLOAT_EQ(m.afPosition[2], 7.0f);
      EXPECT_FLOAT_EQ(m.fYaw, 0.75f);
      const S_ENTRY& e = m_Entries.aEntries[i];
      EXPECT_EQ(e.dwKind, c.dwKind);
      EXPECT_EQ(e.dwEffect, 80 + i);
      EXPECT_EQ(e.nLifetime, -2);
      EXPECT_FLOAT_EQ(e.afPoint[0], m.afPosition[0]);
      EXPECT_FLOAT_EQ(e.fSecondY, 0.75f);
      EXPECT_EQ(apMovers[i]->dwMotionState, kStageMotionOpening);
      EXPECT_TRUE(m_pGimmicks->TestCommand(0x41, i, 0));
    }

    // Lowering the first while its mover still opens stops the mover.
    EXPECT_FALSE(m_pGimmicks->RunCommand(0x41, 1, 0));
    // Lowering also takes effect on the next frame and touches mover 0 alone: marker 0 is removed
    // and effect 80 ended. The mover goes from opening straight to closed, and its group's request
    // is set to closed as well, so the two agree.
    ASSERT_TRUE(m_pGimmicks->RunCommand(0x41, 0, 1));
    EXPECT_FALSE(m_pGimmicks->RunCommand(0x41, 0, 1));
    Frames(1);
    EXPECT_EQ(m_Gimmick.adwRemoved, std::vector<uint32_t>{0});
    EXPECT_EQ(m_Entries.adwEnded, std::vector<uint32_t>{80});
    EXPECT_EQ(apMovers[0]->dwMotionState, kStageMotionClosed);
    EXPECT_EQ(apMovers[0]->pGroup->dwRequest, kStageRequestClosed);
    EXPECT_TRUE(m_pGimmicks->TestCommand(0x41, 0, 1));
    EXPECT_FALSE(m_pGimmicks->TestCommand(0x41, 0, 0));
    // A lowered mover can be raised again.
    EXPECT_TRUE(m_pGimmicks->RunCommand(0x41, 0, 0));
  }
}

// The mover is number 1 with no number 0 placed, so commands go by the piece's number and not by
// the order of placing. Without the object there is no action point to take a pose from: the
// states still run through, but no marker, effect or motion is started, and lowering has none to
// remove.
TEST_F(GimmickMarkerTest, AMarkedMoverWithoutItsObjectOnlyChangesState) {
  S_COLL_PIECE* pMover = Place(kTypeMarkerMover, 0x41, 1);
  BuildStage(0);
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x41, 1, 0));
  Frames(1);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x41, 1, 0));
  EXPECT_TRUE(m_Gimmick.aMarkers.empty());
  EXPECT_TRUE(m_Entries.aEntries.empty());
  EXPECT_EQ(pMover->dwMotionState, kStageMotionClosed);
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x41, 1, 1));
  Frames(1);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x41, 1, 1));
  EXPECT_TRUE(m_Gimmick.adwRemoved.empty());
}

// ---- The stage hazard ----

class GimmickHazardTest : public GimmickGatesTest {
 protected:
  // The stage-16 hazard: surface, guardian, moving part and six launchers of side 2.
  void BuildHazardStage(int32_t nStage = 16, bool bGuardian = true) {
    // Stage 15 in place of 16 gives a hazard without launchers, and bGuardian = false one without
    // a guardian. In that case m_pGuardian is not written, so such a test must not use it. The
    // side is set after BuildStage, once registration has made the battery it applies to.
    m_pSurface = Place(kTypeHazardSurface, -1, -1, {1000.0f, 0.0f, 2000.0f, 1.0f});
    if (bGuardian) m_pGuardian = Place(kTypeGuardian, -1, -1, {0.0f, 0.0f, 500.0f, 1.0f});
    m_pMover = Place(kTypeHazardMover, -1, -1);
    for (int32_t i = 0; i < 6; ++i)
      m_apLaunchers[i] = Place(kTypeVolleyLauncher, -1, -1, {100.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f});
    BuildStage(nStage);
    ASSERT_EQ(m_pGimmicks->m_nHazardCount, 1u);
    m_pGimmicks->SetGimmickSide(0x4c, 2);
  }
  S_GIMMICK_HAZARD& Hazard() { return m_pGimmicks->m_pHazard[0]; }
  // Sets the maximum as well, so the ratio holds whatever life the guardian was built with.
  void SetGuardianRatio(float fRatio) {
    m_pGuardian->pGroup->fMaxHitPoints = 100.0f;
    m_pGuardian->pGroup->fHitPoints = 100.0f * fRatio;
  }
  // Runs choosing frames (from state 1) until one picks a state of the set.
  void ChooseUntil(std::initializer_list<uint32_t> states) {
    // Putting the hazard back to state 1 makes the next frame choose again. Each try is a full
    // update, so a choice that is passed over still has its effects on sounds, mover and drift.
    // Running out of tries marks the test failed but does not stop it.
    for (int i = 0; i < 200; ++i) {
      Hazard().m_nState = 1;
      Frames(1);
      for (uint32_t s : states)
        if (Hazard().m_nState == s) return;
    }
    ADD_FAILURE() << "no such state was chosen";
  }

  // Filled by BuildHazardStage, or by the test itself where the surface needs a model before
  // registration.
  S_COLL_PIECE* m_pSurface = nullptr;
  S_COLL_PIECE* m_pGuardian = nullptr;
  S_COLL_PIECE* m_pMover = nullptr;
  S_COLL_PIECE* m_apLaunchers[6] = {};
};

// The launchers all carry number -1, so their slots in the battery follow the order in which they
// were placed. The texture animation is made even though this surface has no model.
TEST_F(GimmickHazardTest, RegistrationTakesEveryPart) {
  BuildHazardStage();
  EXPECT_EQ(Hazard().m_pSurface, m_pSurface);
  EXPECT_NE(Hazard().m_pTexAnim, nullptr);
  EXPECT_EQ(Hazard().m_pMover, m_pMover);
  EXPECT_EQ(m_pGimmicks->m_pGuardian, m_pGuardian);
  ASSERT_NE(m_pGimmicks->m_pVolley, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m_pGimmicks->m_pVolley->m_apLaunchers[i], m_apLaunchers[i]);
}

// The choosing state is 1, and a choice shows as a frame that leaves it. States 3 and 6 follow
// from 2 and 5 and are not chosen directly, so they are missing from the expected set. A surge
// with its end lasts 484 frames, so 1000 frames hold few choices; eight seeds together are needed
// to see all five.
TEST_F(GimmickHazardTest, OverAThousandSeededFramesItNeverChoosesTheSameStateTwice) {
  std::set<uint32_t> seen;
  for (uint32_t dwSeed : {1u, 7u, 42u, 1234u, 99999u, 31337u, 5u, 8u}) {
    SCOPED_TRACE(dwSeed);
    Restart();
    BuildHazardStage();
    // Comes after Restart, which has just set the seed to 1.
    SetRandomSeed(dwSeed);
    ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 0));
    EXPECT_FALSE(m_pGimmicks->RunCommand(0x4c, 0, 0));
    std::vector<uint32_t> chosen;
    uint32_t nLast = Hazard().m_nState;
    for (int f = 0; f < 1000; ++f) {
      Frames(1);
      const uint32_t s = Hazard().m_nState;
      if (nLast == 1 && s != 1) chosen.push_back(s);
      nLast = s;
      ASSERT_NE(s, 10u);
      ASSERT_TRUE(m_pGimmicks->TestCommand(0x4c, 0, 0));
    }
    ASSERT_GE(chosen.size(), 3u);
    for (size_t i = 1; i < chosen.size(); ++i) EXPECT_NE(chosen[i], chosen[i - 1]) << "choice " << i;
    seen.insert(chosen.begin(), chosen.end());
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{2, 4, 5, 7, 9}));
  // The volley states fired the launchers.
  EXPECT_FALSE(m_Gimmick.aShots.empty());
}

TEST_F(GimmickHazardTest, StrengthFollowsTheGuardiansLife) {
  struct Case {
    float fRatio;
    uint32_t nLevel;
    float fStrength;
  };
  // A ratio of exactly 0.75, 0.5 or 0.25 belongs to the stronger guardian's level. These quarters
  // are exact in floating point, so the edges are tested without rounding. For example 0.6 is
  // under 0.75 but not under 0.5: level 1, strength 3.
  const Case aCases[] = {{1.0f, 0, 2.0f}, {0.75f, 0, 2.0f}, {0.6f, 1, 3.0f}, {0.5f, 1, 3.0f},
                         {0.3f, 2, 5.0f}, {0.25f, 2, 5.0f}, {0.1f, 3, 8.0f}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.fRatio);
    Restart();
    BuildHazardStage();
    SetGuardianRatio(c.fRatio);
    ChooseUntil({2, 4});
    EXPECT_EQ(Hazard().m_nLevel, c.nLevel);
    EXPECT_EQ(Hazard().m_fAmplitude, c.fStrength);
    EXPECT_EQ(SoundCount(277), 1u);
    EXPECT_EQ(m_pMover->dwMotionState, kStageMotionOpening);
    EXPECT_EQ(Hazard().m_nCounter, 0u);
    // Clears the surge's own calls, so the counts below cover just the change to calm.
    m_Sound.aCalls.clear();
    m_Sound.adwStopped.clear();
    // A calm state after it: amplitude 0, the drift easing from the strength, the loop
    // stopped with the calming sound, the mover stopped.
    ChooseUntil({7, 9});
    EXPECT_EQ(Hazard().m_fAmplitude, 0.0f);
    EXPECT_EQ(Hazard().m_fDriftAmplitude, c.fStrength);
    EXPECT_EQ(m_Sound.adwStopped.size(), 1u);
    EXPECT_EQ(SoundCount(278), 1u);
    EXPECT_EQ(m_pMover->dwMotionState, kStageMotionClosed);
  }
}

// A maximum of 0 gives no usable ratio, so the weakest level applies, with strength 8. The
// guardian still has 10 hit points, which is why the hazard goes on instead of ending.
TEST_F(GimmickHazardTest, AGuardianWithoutMaximumLifeCountsAsNearlyDead) {
  BuildHazardStage();
  m_pGuardian->pGroup->fMaxHitPoints = 0.0f;
  m_pGuardian->pGroup->fHitPoints = 10.0f;
  ChooseUntil({2, 4});
  EXPECT_EQ(Hazard().m_nLevel, 3u);
  EXPECT_EQ(Hazard().m_fAmplitude, 8.0f);
}

TEST_F(GimmickHazardTest, TimedStatesLastTheirFramesAndTheVolleyStatesWaitForTheBattery) {
  BuildHazardStage();
  S_GIMMICK_HAZARD& h = Hazard();
  // A surge: 301 counted frames, then the surge's end with the drift easing out.
  h.m_nState = 2, h.m_nCounter = 0, h.m_fAmplitude = 5.0f;
  Frames(301);
  EXPECT_EQ(h.m_nState, 2u);
  Frames(1);
  EXPECT_EQ(h.m_nState, 3u);
  EXPECT_EQ(h.m_nCounter, 0u);
  EXPECT_EQ(h.m_fDriftAmplitude, 5.0f);
  EXPECT_EQ(h.m_fAmplitude, 0.0f);
  EXPECT_EQ(SoundCount(278), 1u);
  Frames(181);
  EXPECT_EQ(h.m_nState, 3u);
  Frames(1);
  EXPECT_EQ(h.m_nState, 1u);
  EXPECT_EQ(h.m_nCounter, 0u);

  // A short volley: the battery fires its 30 frames, then 61 idle frames are waited.
  S_GIMMICK_VOLLEY& v = *m_pGimmicks->m_pVolley;
  // State 1 is the idle battery. Starting from there, the hazard's state 5 can set it off, then
  // wait in state 6 for it to fall idle again.
  v.m_nState = 1;
  h.m_nState = 5;
  Frames(1);
  EXPECT_EQ(h.m_nState, 6u);
  EXPECT_EQ(v.m_nState, 2u);
  uint32_t nFrames = 1;
  while (h.m_nState == 6 && nFrames < 1000) Frames(1), ++nFrames;
  EXPECT_EQ(h.m_nState, 1u);
  // One frame sets it off (the battery fires in the same frame, stepped after the
  // hazard), 30 more until the battery is idle again, then 62 waiting.
  EXPECT_EQ(nFrames, 1u + 30u + 62u);
  // Five volleys of six launchers. That this equals the number of firing frames is a coincidence:
  // a volley sends all six shots in one frame.
  EXPECT_EQ(m_Gimmick.aShots.size(), 30u);
}

// The command does the whole ending inside the call. A surge is chosen first so that there is a
// loop to stop and a mover to close. State 10 is final: neither command is accepted again and
// further frames do not leave it.
TEST_F(GimmickHazardTest, EndingItBreaksTheGuardianAtOnce) {
  BuildHazardStage();
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 0));
  SetGuardianRatio(0.8f);
  ChooseUntil({2, 4});
  ASSERT_EQ(Hazard().m_bSound, 1u);
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 1));
  EXPECT_EQ(m_pGuardian->dwDamageState, 2u);
  EXPECT_EQ(m_pGuardian->pGroup->fHitPoints, 0.0f);
  EXPECT_EQ(Hazard().m_nState, 10u);
  EXPECT_EQ(Hazard().m_fAmplitude, 0.0f);
  EXPECT_EQ(Hazard().m_fDriftAmplitude, 0.0f);
  EXPECT_EQ(Hazard().m_bSound, 0u);
  EXPECT_EQ(m_Sound.adwStopped.size(), 1u);
  EXPECT_EQ(SoundCount(278), 1u);
  EXPECT_EQ(m_pMover->dwMotionState, kStageMotionClosed);
  EXPECT_TRUE(m_pGimmicks->TestCommand(0x4c, 0, 1));
  EXPECT_FALSE(m_pGimmicks->TestCommand(0x4c, 0, 0));
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x4c, 0, 1));
  EXPECT_FALSE(m_pGimmicks->RunCommand(0x4c, 0, 0));
  Frames(10);
  EXPECT_EQ(Hazard().m_nState, 10u);
}

// The guardian's life is looked at when the hazard chooses, so one frame in state 1 is enough. The
// calming sound plays here although no surge had begun.
TEST_F(GimmickHazardTest, AGuardianWithoutLifeEndsItOnTheNextChoice) {
  BuildHazardStage();
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 0));
  m_pGuardian->pGroup->fHitPoints = 0.0f;
  Frames(1);
  EXPECT_EQ(Hazard().m_nState, 10u);
  EXPECT_EQ(SoundCount(278), 1u);
  EXPECT_NE(m_pGuardian->dwDamageState, 2u);  // ended, not broken again
}

TEST_F(GimmickHazardTest, WithoutGuardianOrVolleyItAvoidsTheStatesThatNeedThem) {
  struct Case {
    int32_t nStage;  // 16 has the volley block
    bool bGuardian;
    std::set<uint32_t> chosen;
  };
  // States 2 and 4 need a guardian, 5 and 7 need the volley launchers, and 9 needs neither. So
  // stage 15 without a guardian leaves 9 alone.
  const Case aCases[] = {{16, true, {2, 4, 5, 7, 9}}, {15, true, {2, 4, 9}}, {16, false, {5, 7, 9}}, {15, false, {9}}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.nStage << (c.bGuardian ? " with" : " without") << " guardian");
    Restart();
    BuildHazardStage(c.nStage, c.bGuardian);
    ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 0));
    std::vector<uint32_t> chosen;
    uint32_t nLast = 1;
    for (int f = 0; f < 8000; ++f) {
      Frames(1);
      if (nLast == 1 && Hazard().m_nState != 1) chosen.push_back(Hazard().m_nState);
      nLast = Hazard().m_nState;
    }
    EXPECT_EQ(std::set<uint32_t>(chosen.begin(), chosen.end()), c.chosen);
    for (size_t i = 1; i < chosen.size(); ++i) EXPECT_NE(chosen[i], chosen[i - 1]);
    // Ending it still works.
    EXPECT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 1));
    EXPECT_EQ(Hazard().m_nState, 10u);
  }
  // With only the calm state to choose and that chosen last, it waits without drawing.
  const uint32_t dwSeed = GetRandomSeed();
  // The hazard of the last case, with neither guardian nor launchers, is still in place. The last
  // choice is remembered apart from m_nState, so writing 1 here does not make state 9 available
  // again. An unchanged seed proves that no random number was drawn.
  Hazard().m_nState = 1;
  Frames(20);
  EXPECT_EQ(Hazard().m_nState, 1u);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
}

TEST_F(GimmickHazardTest, TheBattleOverFlagEndsIt) {
  BuildHazardStage();
  ASSERT_TRUE(m_pGimmicks->RunCommand(0x4c, 0, 0));
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  Frames(1);
  // The flag is global, so it is cleared before the check.
  GetGameModeState().ClearFlagBits(kGameModeFlagBattleOver);
  EXPECT_EQ(Hazard().m_nState, 10u);
}

// The surface's texture animation: its speeds follow the strength and the drift eases
// in with the animation's blend.
class GimmickHazardSurfaceTest : public GimmickHazardTest {
 protected:
  void SetUp() override {
    GimmickHazardTest::SetUp();
    // aligned_alloc wants a size that is a multiple of the alignment, which 4 MiB is of 64. The
    // region is declared before the allocator and so is freed after it.
    m_pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    ASSERT_TRUE(m_Allocator.Initialize(m_pRegion.get(), kRegion, 4, 4, 16));
    m_pScene = zeb2::CScene::Create(nullptr, 1u << 20, &m_Allocator);
    ASSERT_NE(m_pScene, nullptr);
    tools::M1gParamItem item;
    item.name = "txC0";
    // These are the speeds at strength 1. The animation multiplies them by the hazard's strength:
    // at strength 3 the first two become 3 and -1.5.
    const float afValue[4] = {1.0f, -0.5f, 0.25f, 0.125f};
    item.value.resize(sizeof(afValue));
    std::memcpy(item.value.data(), afValue, sizeof(afValue));
    tools::M1gFile file;
    file.bGeometry = true;
    file.paramLists = {{item}};
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    zeb2::CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
    m_pModel = m_pScene->LoadModelData(&stream, false);
    ASSERT_NE(m_pModel, nullptr);
  }
  void TearDown() override {
    // The rest goes in reverse order of making: model, scene, then the allocator that both live
    // in. The null checks cover a SetUp that stopped part of the way.
    GimmickHazardTest::TearDown();  // the manager lets go of the model first
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_pScene != nullptr) m_pScene->Release();
    m_Allocator.Detach();
  }

  static constexpr size_t kRegion = 4u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> m_pRegion{nullptr, &std::free};
  zeb2::CMemoryAllocator m_Allocator;
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelData* m_pModel = nullptr;
};

TEST_F(GimmickHazardSurfaceTest, StrengthDrivesTheSurfaceAnimationAndTheDriftEasesIn) {
  m_pSurface = Place(kTypeHazardSurface, -1, -1, {1000.0f, 0.0f, 2000.0f, 1.0f});
  // The model must be on the piece before BuildStage, because registration binds the animation to
  // the model's parameters.
  m_pSurface->apModel[0] = m_pModel;
  m_pGuardian = Place(kTypeGuardian, -1, -1);
  BuildStage(16);
  CTexAnimationObject* pAnim = Hazard().m_pTexAnim;
  ASSERT_NE(pAnim, nullptr);
  const S_TEX_ANIMATION_SLOT& slot = pAnim->GetSlot(0);
  ASSERT_NE(slot.pfSpeed, nullptr);
  // Registration starts the scroll from offset (0, 0).
  EXPECT_EQ(slot.pfOffset[0], 0.0f);
  EXPECT_EQ(slot.pfOffset[1], 0.0f);

  // Idle: strength 0.
  Frames(1);
  EXPECT_EQ(slot.afTarget[0], 0.0f);
  // Long enough for the blend to the idle speed to land, so the surge below starts from a previous
  // speed of 0.
  Frames(70);
  EXPECT_EQ(slot.pfSpeed[0], 0.0f);

  SetGuardianRatio(0.6f);
  ChooseUntil({2, 4});
  EXPECT_EQ(slot.afPrevious[0], 0.0f);
  EXPECT_EQ(slot.afTarget[0], 3.0f);
  EXPECT_EQ(slot.afTarget[1], -1.5f);
  // Half-way through the blend the drift is half the amplitude.
  Hazard().m_nCounter = 0;
  Frames(29);
  const float fPhase = pAnim->GetPhase();
  ASSERT_GT(fPhase, 0.4f);
  ASSERT_LT(fPhase, 0.6f);
  const S_VECTOR4 v{1000.0f, 0.0f, 2000.0f, 1.0f};
  S_VECTOR4 out = v;
  ASSERT_TRUE(m_pGimmicks->ApplyHazardDrift(v, &out));
  // During a blend the drift is the amplitude times the phase, and a position moves along z by six
  // times the drift. At phase 0.5 that is 6 x 1.5 = 9, half of the full 18.
  EXPECT_FLOAT_EQ(Hazard().m_fDriftAmplitude, 3.0f * fPhase);
  EXPECT_FLOAT_EQ(out.z, 2000.0f + 6.0f * 3.0f * fPhase);
  // Once the blend has landed the phase is 0 and the full amplitude drifts.
  Frames(40);
  ASSERT_EQ(pAnim->GetPhase(), 0.0f);
  ASSERT_TRUE(m_pGimmicks->ApplyHazardDrift(v, &out));
  EXPECT_FLOAT_EQ(out.z, 2000.0f + 18.0f);
}

TEST_F(GimmickHazardTest, DriftMovesOnlyPositionsInsideTheSurfaceBox) {
  BuildHazardStage();
  // The test is on x and z alone, with the edges counted as inside. Heights are not compared: y =
  // 7 passes through unchanged. The step of 0.01 outside an edge is well above float spacing at
  // coordinates of this size, about 0.0002.
  const S_VECTOR4 lo = m_pSurface->vWorldMin, hi = m_pSurface->vWorldMax;
  ASSERT_LT(lo.x, hi.x);
  ASSERT_LT(lo.z, hi.z);
  const float cx = (lo.x + hi.x) / 2.0f, cz = (lo.z + hi.z) / 2.0f;

  // Odd values, so that a write to the output on a refused call would show.
  S_VECTOR4 out{-1.0f, -2.0f, -3.0f, -4.0f};
  // Still surface: no drift.
  EXPECT_FALSE(m_pGimmicks->ApplyHazardDrift({cx, 0.0f, cz, 1.0f}, &out));
  EXPECT_EQ(out.z, -3.0f);

  // Set directly with no frame run after it, so no choice can change the strength. Strength 2
  // moves a position by 6 x 2 = 12 along z.
  Hazard().m_fAmplitude = 2.0f;
  struct Case {
    float x, z;
    bool bDrift;
  };
  const Case aCases[] = {{cx, cz, true},          {lo.x, lo.z, true},          {hi.x, hi.z, true},
                         {lo.x - 0.01f, cz, false}, {hi.x + 0.01f, cz, false}, {cx, lo.z - 0.01f, false},
                         {cx, hi.z + 0.01f, false}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    S_VECTOR4 v{c.x, 7.0f, c.z, 1.0f};
    S_VECTOR4 o = v;
    EXPECT_EQ(m_pGimmicks->ApplyHazardDrift(v, &o), c.bDrift);
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, 7.0f);
    EXPECT_FLOAT_EQ(o.z, c.bDrift ? c.z + 12.0f : c.z);
  }
  // The caller passes its own position as both arguments.
  S_VECTOR4 self{cx, 0.0f, cz, 1.0f};
  // Input and output are the same vector here, so the result must be the same as with separate
  // ones.
  EXPECT_TRUE(m_pGimmicks->ApplyHazardDrift(self, &self));
  EXPECT_FLOAT_EQ(self.z, cz + 12.0f);

  // Without a surface there is nothing to stand on.
  Hazard().m_pSurface = nullptr;
  EXPECT_FALSE(m_pGimmicks->ApplyHazardDrift({cx, 0.0f, cz, 1.0f}, &out));
}

// ---- The volley launchers ----

TEST_F(GimmickHazardTest, TheBatteryTracksItsLaunchersAndFiresFiveSweepingVolleys) {
  BuildHazardStage();
  S_GIMMICK_VOLLEY& v = *m_pGimmicks->m_pVolley;
  // Tracking: positions and directions follow the launchers' action point 0.
  m_apLaunchers[2]->vAnimRotation.y = 0.5f;
  // The launcher's own turn adds to the action point's yaw: 0.25 + 0.5 = 0.75. A positive pitch
  // points the direction downwards, hence the minus sign on y.
  Frames(1);
  const float fPitch = 0.1f, fYaw = 0.75f;
  EXPECT_FLOAT_EQ(v.m_avPosition[2].x, 200.0f);
  EXPECT_FLOAT_EQ(v.m_avPosition[2].y, 20.0f);
  EXPECT_FLOAT_EQ(v.m_avDirection[2].x, std::sin(fYaw) * std::cos(fPitch));
  EXPECT_FLOAT_EQ(v.m_avDirection[2].y, -std::sin(fPitch));
  EXPECT_FLOAT_EQ(v.m_avDirection[2].z, std::cos(fYaw) * std::cos(fPitch));
  // Turned back, so that all six launchers share a yaw of 0.25 in the volleys below.
  m_apLaunchers[2]->vAnimRotation.y = 0.0f;

  v.m_nState = 1;
  // An idle frame puts the counter at 0 and the sweep at pi/4, the start of a fresh run of
  // volleys.
  Frames(1);
  EXPECT_EQ(v.m_nCounter, 0u);
  EXPECT_FLOAT_EQ(v.m_fSweep, kPi / 4.0f);
  v.m_nState = 2;
  Frames(30);
  EXPECT_EQ(v.m_nState, 2u);
  ASSERT_EQ(m_Gimmick.aShots.size(), 30u);
  for (size_t k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    const S_SHOT& s = m_Gimmick.aShots[k];
    const size_t nVolley = k / 6, nLauncher = k % 6;
    EXPECT_EQ(s.dwKind, 6u);
    EXPECT_EQ(s.dwSide, 2u);
    EXPECT_EQ(s.dwMask, 3u);  // (1 << 2) ^ 7: the two other sides
    EXPECT_FLOAT_EQ(s.afPosition[0], 100.0f * static_cast<float>(nLauncher));
    EXPECT_FLOAT_EQ(s.afPosition[1], 20.0f);
    // Each volley turns pi/10 further, from pi/4 down to -3 pi / 20. Shot 13 is launcher 1 of
    // volley 2: sweep pi/4 - pi/5 = pi/20. The pitch is a fixed pi/20 and does not follow the
    // launcher's own 0.1.
    const float fSweep = kPi / 4.0f - static_cast<float>(nVolley) * (kPi / 10.0f);
    const float y = 0.25f + fSweep, p = kPi / 20.0f;
    EXPECT_NEAR(s.afDirection[0], std::sin(y) * std::cos(p), 1e-5f);
    EXPECT_NEAR(s.afDirection[1], -std::sin(p), 1e-6f);
    EXPECT_NEAR(s.afDirection[2], std::cos(y) * std::cos(p), 1e-5f);
  }
  Frames(1);
  EXPECT_EQ(v.m_nState, 1u);
  EXPECT_EQ(v.m_nCounter, 1u);
  // The frame that returns the battery to idle leaves the counter at 1 and the sweep at pi/4 -
  // pi/20 = pi/5, not the 0 and pi/4 seen after the idle frame above.
  EXPECT_FLOAT_EQ(v.m_fSweep, kPi / 5.0f);
  Frames(5);
  EXPECT_EQ(m_Gimmick.aShots.size(), 30u);
}

TEST_F(GimmickHazardTest, TheLaunchMaskFollowsTheBatterysSide) {
  for (uint32_t dwSide : {0u, 1u, 2u}) {
    SCOPED_TRACE(dwSide);
    Restart();
    BuildHazardStage();
    // Replaces the side 2 that BuildHazardStage sets. The mask holds the two sides other than the
    // battery's own: side 0 gives 6, side 1 gives 5 and side 2 gives 3.
    m_pGimmicks->SetGimmickSide(0x4c, static_cast<int32_t>(dwSide));
    m_pGimmicks->m_pVolley->m_nState = 2;
    Frames(1);
    ASSERT_EQ(m_Gimmick.aShots.size(), 6u);
    EXPECT_EQ(m_Gimmick.aShots[0].dwMask, (1u << dwSide) ^ 7u);
    EXPECT_EQ(m_Gimmick.aShots[0].dwSide, dwSide);
  }
}

}  // namespace
