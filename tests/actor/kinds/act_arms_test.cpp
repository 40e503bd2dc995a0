// Siege engines: their tables and bodies, crew stations and crew motions, collision
// pieces taken from the stage's registered-piece slots, and aiming.
#include "actor/kinds/act_arms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/stage/stage_fixture.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/a1g_builder.h"
#include "tools/stage/placement_writer.h"
#include "view/terrain/landscape.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace act_arms_test {

using zeb2::kPi;
using zeb2::kHalfPi;

// A crew member's queued motions, as the member's own QueueMotion received them.
struct S_QUEUED {
  // Held for its address alone: tests compare it with the fixture's crew elements to see which
  // member was cued.
  const CActData* pMember;
  int16_t nMotion;
  float fBlend;
  float fEnd;
  float fStart;
  uint8_t byFlags;
};
// Shared by all the crew tests. Each ArmsWithCrew constructor empties it, so a count covers just
// the calls made since the latest fixture was built, even when one test builds several.
std::vector<S_QUEUED> g_aQueued;
// Stores the arguments and leaves the actor untouched. The member's m_nMotion therefore keeps the
// value the test gave it, and a cued crew does not start to look as if it were already playing the
// new motion.
void RecordQueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEnd, float fStart, uint8_t byFlags) {
  g_aQueued.push_back({pActor, nMotion, fBlend, fEnd, fStart, byFlags});
}
// A copy of the human table with one entry replaced, so that placing a member still runs through
// the human functions while its cues end up in g_aQueued.
const S_ACT_DATA_OPS g_RecordingCrewOps = [] {
  S_ACT_DATA_OPS t = g_ActHumanOps;
  t.pfnQueueMotion = &RecordQueueMotion;
  return t;
}();

// An engine of a kind with a crew of n soldiers, all at the origin.
struct ArmsWithCrew {
  // nCrew sets both how many pointers are filled, at most four, and the count the engine reads.
  // Pointers past nCrew stay null because the group is value-initialised. Tests that need the two
  // to disagree change group.nCount afterwards.
  ArmsWithCrew(int32_t nKind, int16_t nCrew) {
    BuildActKindInPlace(&engine, nKind);
    engine.Activate();
    for (CActData& member : crew) {
      member.SetOps(&g_RecordingCrewOps);
      member.Activate();
      // Motion 0 is none of the crew motions the tests expect, which run from 166 to 191, so the
      // rule that skips a member already playing its motion does not apply by accident.
      member.m_nMotion = 0;
    }
    for (int16_t i = 0; i < nCrew && i < 4; ++i) group.apMember[i] = &crew[i];
    group.nCount = nCrew;
    group.bInUse = 1;
    engine.m_pCrew = &group;
    g_aQueued.clear();
  }
  // Members are destroyed in reverse order of declaration, so the group goes before the engine.
  // Detaching it here keeps the engine from being destroyed while it still points to a dead
  // record.
  ~ArmsWithCrew() { engine.m_pCrew = nullptr; }

  CActData engine;
  CActData crew[4];
  S_CARRIED_GROUP group{};
};

TEST(ArmsKinds, KindFactoryGivesTheEngineTablesWithTheirBodies) {
  struct S_CASE {
    int32_t nKind;
    const S_ACT_DATA_OPS* pOps;
    float fParamA;
    float fParamD;
    bool bLarge;
    float fAtZero;      // GetBodyParamB(0)
    float fAtQuarter;   // GetBodyParamB(pi/2)
  };
  // Angle 0 looks along the engine and pi/2 across it, so fAtZero is the half-length and
  // fAtQuarter the half-width. In each row fParamA is the larger of the two: 650 for the catapult,
  // but 450 for the spread bow, which is wider (450) than it is long (300).
  const S_CASE aCases[] = {
      {kActKindCatapult, &g_ActCatapultOps, 650, 1000, true, 650, 300},
      {kActKindBatteringRam, &g_ActBatteringRamOps, 400, 400, true, 400, 250},
      {kActKindSpreadBow, &g_ActSpreadBowOps, 450, 400, true, 300, 450},
      {kActKindBallista, &g_ActBallistaOps, 300, 300, false, 300, 300},
      {kActKindTigerTank, &g_ActTigerTankOps, 250, 500, true, 250, 150},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nKind);
    EXPECT_EQ(GetActKindOps(c.nKind), c.pOps);
    CActData slot;
    CActData* pEngine = BuildActKindInPlace(&slot, c.nKind);
    // The table must be installed by the build itself, before Activate. This stops the test on
    // failure because the calls below are dispatched through that table.
    ASSERT_EQ(pEngine->GetOps(), c.pOps);
    pEngine->Activate();
    EXPECT_FLOAT_EQ(pEngine->GetBodyParamA(), c.fParamA);
    EXPECT_FLOAT_EQ(pEngine->GetBodyParamD(), c.fParamD);
    EXPECT_EQ(pEngine->IsLargeBody(), c.bLarge);
    EXPECT_NEAR(pEngine->GetBodyParamB(0.0f), c.fAtZero, 1e-3f);
    EXPECT_NEAR(pEngine->GetBodyParamB(kHalfPi), c.fAtQuarter, 1e-3f);
    EXPECT_EQ(pEngine->GetPushWeight(), kArmsPushWeight);
    EXPECT_EQ(pEngine->GetKindParams(0), nullptr);
    // Reset and deactivate forward to the character layer; the centre is the position.
    EXPECT_EQ(c.pOps->pfnReset, g_ActHumanOps.pfnReset);
    EXPECT_EQ(c.pOps->pfnDeactivate, g_ActHumanOps.pfnDeactivate);
    pEngine->m_vPos[0] = 7.0f;
    float vCentre[4];
    pEngine->GetCenterPosition(vCentre);
    EXPECT_FLOAT_EQ(vCentre[0], 7.0f);
  }
  // The tiger tank has no crew: the character layer's queue and update only.
  EXPECT_EQ(g_ActTigerTankOps.pfnQueueMotion, g_ActDataOps.pfnQueueMotion);
  EXPECT_EQ(g_ActTigerTankOps.pfnNeedsFullUpdate, g_ActDataOps.pfnNeedsFullUpdate);
}

TEST(ArmsKinds, WorldAngleExtentIsTakenAgainstTheEngineYaw) {
  CActData slot;
  CActData* pCatapult = BuildActKindInPlace(&slot, kActKindCatapult);
  pCatapult->Activate();
  // A yaw close to pi makes the relative angles cross the wrap. World angle -3.0 less yaw 3.0 is
  // -6.0, which wraps to about 0.283, and the world angle 3.0 + 0.7 = 3.7 further down wraps to
  // about -2.583.
  pCatapult->m_fYaw = 3.0f;
  // Straight ahead of the engine in world terms is its half-length, across its width.
  EXPECT_NEAR(pCatapult->GetBodyParamC(3.0f), 650.0f, 1e-2f);
  EXPECT_NEAR(pCatapult->GetBodyParamC(3.0f - kHalfPi), 300.0f, 1e-2f);
  // Across the wrap at pi.
  EXPECT_NEAR(pCatapult->GetBodyParamC(-3.0f), pCatapult->GetBodyParamB(WrapActAngle(-6.0f)), 1e-3f);
  const float a = 0.7f;
  // The extent is the length of the vector (650 cos a, 300 sin a). For a = 0.7 that is about
  // (497.1, 193.3), so roughly 533.4, between the half-width and the half-length.
  const float fExpected = std::sqrt(std::pow(650.0f * std::cos(a), 2.0f) + std::pow(300.0f * std::sin(a), 2.0f));
  EXPECT_NEAR(pCatapult->GetBodyParamC(WrapActAngle(3.0f + a)), fExpected, 1e-2f);

  CActData ballistaSlot;
  CActData* pBallista = BuildActKindInPlace(&ballistaSlot, kActKindBallista);
  pBallista->Activate();
  // A yaw other than 0 shows that the ballista's extent depends neither on the angle asked for nor
  // on the way the engine faces.
  pBallista->m_fYaw = 1.0f;
  for (float f : {-3.0f, -1.0f, 0.0f, 0.5f, 2.5f}) {
    EXPECT_FLOAT_EQ(pBallista->GetBodyParamB(f), 300.0f);
    EXPECT_FLOAT_EQ(pBallista->GetBodyParamC(f), 300.0f);
  }
}

TEST(ArmsKinds, BodyShapeRecords) {
  struct S_CASE {
    int32_t nKind;
    float fHeight, fHalfWidth, fHalfLength;
    // False for the ballista, whose record is expected with a half-length of 0, a yaw of 0 and
    // byValid 0 although its height and half-width are filled in.
    bool bValid;
  };
  const S_CASE aCases[] = {
      {kActKindCatapult, 1000, 300, 650, true},  {kActKindBallista, 300, 300, 0, false},
      {kActKindBatteringRam, 400, 250, 400, true}, {kActKindTigerTank, 500, 150, 250, true},
      {kActKindSpreadBow, 400, 450, 300, true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nKind);
    CActData slot;
    CActData* pEngine = BuildActKindInPlace(&slot, c.nKind);
    pEngine->Activate();
    pEngine->m_vPos[0] = 100.0f;
    pEngine->m_vPos[1] = 20.0f;
    pEngine->m_vPos[2] = -300.0f;
    pEngine->m_vPos[3] = 1.0f;
    pEngine->m_fYaw = 1.25f;
    S_BODY_SHAPE shape{};
    // Preset to a value no case expects, so the ballista's yaw of 0 must have been written by
    // GetBodyVolume and cannot be left over from the zeroed record.
    shape.fYaw = 9.0f;
    pEngine->GetBodyVolume(&shape);
    EXPECT_FLOAT_EQ(shape.vCentre[0], 100.0f);
    EXPECT_FLOAT_EQ(shape.vCentre[1], 20.0f);
    EXPECT_FLOAT_EQ(shape.vCentre[2], -300.0f);
    EXPECT_FLOAT_EQ(shape.fHeight, c.fHeight);
    EXPECT_FLOAT_EQ(shape.fHalfWidth, c.fHalfWidth);
    EXPECT_FLOAT_EQ(shape.fHalfLength, c.fHalfLength);
    EXPECT_FLOAT_EQ(shape.fYaw, c.bValid ? 1.25f : 0.0f);
    EXPECT_EQ(shape.byValid, c.bValid ? 1 : 0);
  }
}

TEST(ArmsCrew, CatapultCrewStandsOnItsStationTurnedWithTheEngine) {
  ArmsWithCrew catapult(kActKindCatapult, 1);
  catapult.engine.m_vPos[0] = 1000.0f;
  catapult.engine.m_vPos[1] = 50.0f;
  catapult.engine.m_vPos[2] = 2000.0f;
  catapult.engine.m_vPos[3] = 1.0f;
  // Pitch, roll and the spare rotation get three different values, so a copy that mixed them up
  // would fail the checks on the member.
  catapult.engine.m_fPitch = 0.1f;
  catapult.engine.m_fRoll = 0.2f;
  catapult.engine.m_fRotSpare = 0.3f;

  struct S_CASE {
    float fYaw;
    float fX, fZ;
  };
  // The station lies at (-48, -213) in the engine's own x and z. Turning uses x' = x cos + z sin
  // and z' = z cos - x sin, so yaw 0 gives (952, 1787), while yaw pi/2 swaps the offset to (-213,
  // 48) and gives (787, 2048).
  for (const S_CASE& c : {S_CASE{0.0f, 1000.0f - 48.0f, 2000.0f - 213.0f},
                          S_CASE{kHalfPi, 1000.0f - 213.0f, 2000.0f + 48.0f}}) {
    SCOPED_TRACE(c.fYaw);
    catapult.engine.m_fYaw = c.fYaw;
    // Called for its side effect: this is the call that moves the crew to its stations, so the
    // result is ignored. It has to follow the yaw change, since the station is turned by the yaw
    // at that moment.
    catapult.engine.NeedsFullUpdate();
    const CActData& member = catapult.crew[0];
    EXPECT_NEAR(member.m_vPos[0], c.fX, 1e-3f);
    EXPECT_FLOAT_EQ(member.m_vPos[1], 50.0f);
    EXPECT_NEAR(member.m_vPos[2], c.fZ, 1e-3f);
    EXPECT_FLOAT_EQ(member.m_vPos[3], 1.0f);
    // Warped: every position of the member moved with it.
    EXPECT_FLOAT_EQ(member.m_vAnchorPos[0], member.m_vPos[0]);
    EXPECT_FLOAT_EQ(member.m_vPrevPos[2], member.m_vPos[2]);
    EXPECT_FLOAT_EQ(member.m_fPitch, 0.1f);
    EXPECT_FLOAT_EQ(member.m_fYaw, c.fYaw);
    EXPECT_FLOAT_EQ(member.m_fRoll, 0.2f);
    EXPECT_FLOAT_EQ(member.m_fRotSpare, 0.3f);
  }
}

TEST(ArmsCrew, BatteringRamPlacesFourAndMembersBeyondTheStationsStay) {
  ArmsWithCrew ram(kActKindBatteringRam, 4);
  ram.engine.m_vPos[3] = 1.0f;
  ram.engine.NeedsFullUpdate();
  // The x and z of each station, in member order: member i takes station i. The engine stands
  // unturned at the origin, so these are the station offsets themselves.
  const float aExpected[4][2] = {{-80, 15}, {80, 15}, {80, -123}, {-80, -123}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(ram.crew[i].m_vPos[0], aExpected[i][0]) << i;
    EXPECT_FLOAT_EQ(ram.crew[i].m_vPos[2], aExpected[i][1]) << i;
  }

  // The ballista has one station: a second member (more than its table holds) is not
  // placed, and a count beyond the record's four members reads no further.
  ArmsWithCrew ballista(kActKindBallista, 4);
  ballista.group.nCount = 2;
  // A marker position: if the second member were given any station, it would no longer be at 555.
  ballista.crew[1].m_vPos[0] = 555.0f;
  ballista.engine.NeedsFullUpdate();
  EXPECT_FLOAT_EQ(ballista.crew[0].m_vPos[0], 49.5f);
  EXPECT_FLOAT_EQ(ballista.crew[0].m_vPos[1], 35.0f);
  EXPECT_FLOAT_EQ(ballista.crew[0].m_vPos[2], -216.0f);
  EXPECT_FLOAT_EQ(ballista.crew[1].m_vPos[0], 555.0f);
  ballista.group.nCount = 100;
  ballista.engine.NeedsFullUpdate();
  // Cueing is not limited by the number of stations. The ballista places one member, yet all four
  // entries of the group receive the motion, and the count of 100 is cut to those four.
  ballista.engine.QueueMotion(0, -1.0f, 0.0f, 0.0f, 1);
  EXPECT_EQ(g_aQueued.size(), 4u) << "the record's four members";

  // An engine listed in its own crew is neither moved nor cued (it would cue itself
  // without end).
  ArmsWithCrew self(kActKindCatapult, 1);
  self.group.apMember[0] = &self.engine;
  // Away from the origin, so that being put on a catapult station, 48 to the side and 213 behind,
  // would show as a changed x.
  self.engine.m_vPos[0] = 10.0f;
  self.engine.NeedsFullUpdate();
  self.engine.QueueMotion(0, -1.0f, 0.0f, 0.0f, 1);
  EXPECT_FLOAT_EQ(self.engine.m_vPos[0], 10.0f);
  EXPECT_TRUE(g_aQueued.empty());

  // No carried group: nothing happens.
  ArmsWithCrew spread(kActKindSpreadBow, 1);
  // The group still lists a member, so an unmoved and uncued crew shows that the engine reaches
  // its crew through this pointer.
  spread.engine.m_pCrew = nullptr;
  spread.engine.NeedsFullUpdate();
  spread.engine.QueueMotion(0, -1.0f, 0.0f, 0.0f, 1);
  EXPECT_FLOAT_EQ(spread.crew[0].m_vPos[0], 0.0f);
  EXPECT_TRUE(g_aQueued.empty());
}

TEST(ArmsCrew, CrewMotionsFollowTheEngineMotion) {
  struct S_CASE {
    int32_t nKind;
    int16_t nEngine;
    int16_t nCrew;  // -1 none
  };
  // The same engine motion means different things by kind: 144 cues 181 on the catapult, 185 on
  // the spread bow and 167 on the ram. Several engine motions can also share one crew motion, as
  // 144 and 152 do with 181. The ram's 145 depends on motion lengths and has its own test.
  const S_CASE aCases[] = {
      {kActKindCatapult, 0, 180},     {kActKindCatapult, 144, 181},   {kActKindCatapult, 145, 182},
      {kActKindCatapult, 146, -1},    {kActKindCatapult, 147, -1},    {kActKindCatapult, 152, 181},
      {kActKindCatapult, 153, 182},   {kActKindCatapult, 321, 183},   {kActKindCatapult, 150, -1},
      {kActKindBallista, 0, 188},     {kActKindBallista, 148, 189},   {kActKindBallista, 149, 190},
      {kActKindBallista, 322, 191},   {kActKindBallista, 150, -1},    {kActKindSpreadBow, 0, 184},
      {kActKindSpreadBow, 144, 185},  {kActKindSpreadBow, 153, 186},  {kActKindSpreadBow, 320, 187},
      {kActKindSpreadBow, 150, -1},   {kActKindBatteringRam, 0, 166}, {kActKindBatteringRam, 144, 167},
      {kActKindBatteringRam, 146, 169}, {kActKindBatteringRam, 147, 167}, {kActKindBatteringRam, 148, -1},
      {kActKindBatteringRam, 320, -1}, {kActKindBatteringRam, 150, -1}, {kActKindTigerTank, 0, -1},
      {kActKindTigerTank, 150, -1},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.nKind << " motion " << c.nEngine);
    ArmsWithCrew engine(c.nKind, 1);
    engine.crew[0].m_nMotion = 5;
    // The member's current frame, expected back as fEnd of the cue.
    engine.crew[0].m_fMotionFrame = 12.0f;
    // The blend of 10 and end of 30 belong to the engine's own motion. They differ from the -1 and
    // 12 expected for the member, so passing the engine's arguments straight on would fail.
    engine.engine.QueueMotion(c.nEngine, 10.0f, 30.0f, 0.0f, 1);
    if (c.nCrew < 0) {
      EXPECT_TRUE(g_aQueued.empty());
      continue;
    }
    ASSERT_EQ(g_aQueued.size(), 1u);
    EXPECT_EQ(g_aQueued[0].pMember, &engine.crew[0]);
    EXPECT_EQ(g_aQueued[0].nMotion, c.nCrew);
    // Switches at once, blend from the row.
    EXPECT_FLOAT_EQ(g_aQueued[0].fBlend, -1.0f);
    EXPECT_FLOAT_EQ(g_aQueued[0].fEnd, 12.0f);
    EXPECT_FLOAT_EQ(g_aQueued[0].fStart, 0.0f);
    EXPECT_EQ(g_aQueued[0].byFlags, 1);
  }
}

TEST(ArmsCrew, AMemberAlreadyPlayingTheCrewMotionIsNotRestartedWhereTheTableSaysSo) {
  // Ballista crew on 188 keeps playing when the engine goes back to 0; on 190 for 145.
  for (int16_t nEngine : {int16_t{0}, int16_t{145}, int16_t{149}}) {
    ArmsWithCrew ballista(kActKindBallista, 1);
    // The member is put on the very motion the engine motion maps to: 188 for 0, and 190 for both
    // 145 and 149. A member on another motion would be cued, as the table test above shows for 0
    // and 149.
    ballista.crew[0].m_nMotion = nEngine == 0 ? 188 : 190;
    ballista.engine.QueueMotion(nEngine, -1.0f, 0.0f, 0.0f, 1);
    EXPECT_TRUE(g_aQueued.empty()) << nEngine;
  }
  // The ram's crew on 167 for 144 and 147.
  for (int16_t nEngine : {int16_t{144}, int16_t{147}}) {
    ArmsWithCrew ram(kActKindBatteringRam, 2);
    ram.crew[0].m_nMotion = 167;
    // The second member plays something else, which shows that the choice to skip is made for each
    // member and not for the whole crew.
    ram.crew[1].m_nMotion = 3;
    ram.engine.QueueMotion(nEngine, -1.0f, 0.0f, 0.0f, 1);
    ASSERT_EQ(g_aQueued.size(), 1u) << nEngine;
    EXPECT_EQ(g_aQueued[0].pMember, &ram.crew[1]);
  }
  // A catapult member is always restarted.
  ArmsWithCrew catapult(kActKindCatapult, 1);
  catapult.crew[0].m_nMotion = 180;
  catapult.engine.QueueMotion(0, -1.0f, 0.0f, 0.0f, 1);
  ASSERT_EQ(g_aQueued.size(), 1u);
  EXPECT_EQ(g_aQueued[0].nMotion, 180);
}

// Crew unit data with motions 167 and 168 of the member's own lengths.
class ArmsCrewMotionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Motions.Create());
  }
  void TearDown() override {
    // Runs after the test body's locals are gone, so no unit data is left holding raw pointers to
    // the motions released here.
    m_Motions.Release();
  }
  // Builds a motion whose single root track stands still. Its length is all that matters, since
  // the crew's start frame is scaled by the ratio of two lengths.
  const zeb2::CMotionData* Load(float fLength) {
    tools::A1gEntry entry;
    entry.aTracks.push_back(
        tools::A1gConstantTrack(zeb2::kMotionTrackQuatPos, 1, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, fLength));
    tools::A1gFile file;
    file.fLength = fLength;
    file.aEntries = {entry};
    return m_Motions.Load(file);
  }

  actor_test::CMotionSceneHost m_Motions;
};

TEST_F(ArmsCrewMotionTest, RamStrikeCarriesTheCrewProgressOverIntoItsPhaseLockedMotion) {
  // Declared before the ram so that it is destroyed after it: the crew member keeps a raw pointer
  // to this data.
  auto unit = std::make_unique<CUnitMotionData>();
  const zeb2::CMotionData* p167 = Load(40.0f);
  const zeb2::CMotionData* p168 = Load(60.0f);
  ASSERT_NE(p167, nullptr);
  ASSERT_NE(p168, nullptr);
  unit->m_apRowMotion[167] = p167;
  unit->m_apRowMotion[168] = p168;

  ArmsWithCrew ram(kActKindBatteringRam, 2);
  ram.crew[0].m_pUnitData = unit.get();
  ram.crew[0].m_nMotion = 167;
  ram.crew[0].m_fMotionFrame = 10.0f;
  ram.engine.QueueMotion(145, -1.0f, 0.0f, 0.0f, 1);
  ASSERT_EQ(g_aQueued.size(), 2u);
  const S_QUEUED& q = g_aQueued[0];
  EXPECT_EQ(q.nMotion, 168);
  // The strike differs from the other crew cues, which get a blend of -1 and flags of 1.
  EXPECT_FLOAT_EQ(q.fBlend, 180.0f);
  EXPECT_FLOAT_EQ(q.fEnd, 10.0f);
  // The member keeps its share of the motion, not its frame: frame 10 of length 40 is a quarter of
  // the way, which is frame 15 of length 60. The check against 14 below rules out a plain copy of
  // frame 10.
  EXPECT_FLOAT_EQ(q.fStart, 10.0f * p168->GetLength() / p167->GetLength());
  EXPECT_GT(q.fStart, 14.0f);
  EXPECT_EQ(q.byFlags, 4);
  // A member without the motions (lengths 0) starts 168 at its beginning: no division.
  EXPECT_EQ(g_aQueued[1].nMotion, 168);
  EXPECT_FLOAT_EQ(g_aQueued[1].fStart, 0.0f);
}

// A stage with a placement part for each engine's piece kind, its registered-piece
// manager, and a ground.
class ArmsPiecesTest : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aTypes.resize(17);
    // Part t has type t, for 0 to 16, so a part exists for each of the piece kinds 12 to 16 that
    // the engines ask for.
    for (uint32_t t = 0; t <= 16; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    // Kept as a fixture member because COpl is bound to these bytes; they stay alive until after
    // TearDown has destroyed it.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    g_pLandscape = &m_Ground;
  }
  void TearDown() override {
    // The global points into this fixture, so it is cleared before m_Ground goes away with the
    // fixture.
    g_pLandscape = nullptr;
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }
  static uint32_t CountUsedSlots() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < CRegisterPiecesManager::kSlotCount; ++i)
      if (!CRegisterPiecesManager::Get()->IsSlotFree(i)) ++n;
    return n;
  }

  std::vector<uint8_t> m_File;
  Terrain::Landscape m_Ground;
};

TEST_F(ArmsPiecesTest, EachEngineTakesARegisteredPieceOfItsKindAtItsPose) {
  const std::pair<int32_t, uint32_t> aKinds[] = {{kActKindCatapult, 12},
                                                 {kActKindBatteringRam, 13},
                                                 {kActKindSpreadBow, 14},
                                                 {kActKindBallista, 15},
                                                 {kActKindTigerTank, 16}};
  // Counts over all the kinds, as they share one manager. Slots are taken in order, so the piece
  // of the nth engine is found in slot n - 1.
  uint32_t dwUsed = 0;
  for (const auto& [nKind, dwPieceKind] : aKinds) {
    SCOPED_TRACE(nKind);
    CActData slot;
    CActData* pEngine = BuildActKindInPlace(&slot, nKind);
    pEngine->Activate();
    pEngine->m_vPos[0] = 100.0f * static_cast<float>(nKind);
    pEngine->m_vPos[1] = 5.0f;
    pEngine->m_vPos[2] = -40.0f;
    pEngine->m_vPos[3] = 1.0f;
    pEngine->m_fYaw = 0.5f;
    pEngine->RegisterCollisionPieces();
    // Earlier engines have gone out of scope by now, yet the count keeps rising by one: a
    // registered piece stays in its slot after its engine is destroyed.
    ASSERT_EQ(CountUsedSlots(), ++dwUsed);
    const S_REGISTERED_PIECE* pPiece = CRegisterPiecesManager::Get()->GetSlot(dwUsed - 1);
    ASSERT_NE(pPiece, nullptr);
    // The part of the piece kind's type.
    ASSERT_LT(pPiece->dwPart, COpl::Get()->m_nPartCount);
    EXPECT_EQ(COpl::Get()->GetPart(pPiece->dwPart)->dwType, dwPieceKind);
    EXPECT_FLOAT_EQ(pPiece->vPosition.x, 100.0f * static_cast<float>(nKind));
    EXPECT_FLOAT_EQ(pPiece->vPosition.z, -40.0f);
    EXPECT_FLOAT_EQ(pPiece->vRotation.y, 0.5f);
  }
}

TEST_F(ArmsPiecesTest, AFullManagerOrNoGroundTakesNothing) {
  CActData slot;
  CActData* pEngine = BuildActKindInPlace(&slot, kActKindCatapult);
  pEngine->Activate();
  g_pLandscape = nullptr;
  pEngine->RegisterCollisionPieces();
  EXPECT_EQ(CountUsedSlots(), 0u) << "no battle ground";
  g_pLandscape = &m_Ground;
  // One engine takes a new slot on every call, even at an unchanged pose. The last two calls find
  // the manager full and must leave the count as it is.
  for (uint32_t i = 0; i < CRegisterPiecesManager::kSlotCount + 2; ++i) pEngine->RegisterCollisionPieces();
  EXPECT_EQ(CountUsedSlots(), CRegisterPiecesManager::kSlotCount) << "refused silently when full";
}

// A bullet table holding rows 0 to 3.
class ArmsAimTest : public testing::Test {
 protected:
  void SetUp() override { SetRows(kBulletFlagGravity, kBulletFlagGravity); }
  void TearDown() override { ClearBulletDataTable(); }
  // The catapult reads row 2 and the ballista row 3; rows 0 and 1 stay zeroed. The table size is
  // passed in bytes, not in rows.
  void SetRows(uint32_t dwCatapultFlags, uint32_t dwBallistaFlags) {
    std::vector<S_BULLET_DATA_ROW> aRows(4);
    aRows[2].dwFlags = dwCatapultFlags;
    aRows[2].bySpeed = 40;
    aRows[3].dwFlags = dwBallistaFlags;
    aRows[3].bySpeed = 70;
    SetBulletDataTable(aRows.data(), aRows.size() * sizeof(S_BULLET_DATA_ROW));
  }
  // Builds into the fixture's single slot, so a second call in one test would replace the first
  // engine. A test that needs two engines brings its own slot for the other.
  CActData* MakeEngine(int32_t nKind) {
    CActData* pEngine = BuildActKindInPlace(&m_Slot, nKind);
    pEngine->Activate();
    pEngine->m_vPos[3] = 1.0f;
    pEngine->m_vAimPoint[3] = 1.0f;
    return pEngine;
  }
  CActData m_Slot;
};

// Where a projectile launched from the muzzle at the pitch and speed is, in height
// above the muzzle, when it has covered the horizontal distance.
float HeightAtDistance(float fPitch, float fSpeed, float fGravity, float fDistance) {
  // A negative pitch points upwards, so the sign is flipped to get the elevation: -0.628 becomes
  // 0.628 radians, or 36 degrees.
  const float fTheta = -fPitch;
  // Time to cover the distance at the constant horizontal speed. The speed must not be 0 and the
  // shot must not be vertical, or this divides by zero.
  const float fT = fDistance / (fSpeed * std::cos(fTheta));
  return fSpeed * std::sin(fTheta) * fT - 0.5f * fGravity * fT * fT;
}

TEST_F(ArmsAimTest, CatapultSolvesTheArcFromItsMuzzle) {
  CActData* pCatapult = MakeEngine(kActKindCatapult);
  pCatapult->m_vPos[0] = 500.0f;
  pCatapult->m_vPos[2] = 200.0f;
  pCatapult->m_fYaw = kHalfPi;  // the muzzle sits 114 along +x
  pCatapult->m_vAimPoint[0] = 500.0f + 114.0f + 3000.0f;
  // The muzzle is 935 up, so the target lies 200 below it. That is the -200 expected of the arc at
  // 3000 units.
  pCatapult->m_vAimPoint[1] = 935.0f - 200.0f;
  pCatapult->m_vAimPoint[2] = 200.0f;
  float fPitch = 0, fYaw = 0, fSpeed = 0;
  ASSERT_TRUE(pCatapult->ComputeAim(&fPitch, &fYaw, &fSpeed));
  EXPECT_FLOAT_EQ(fPitch, -0.62831855f);
  EXPECT_NEAR(fYaw, kHalfPi, 1e-5f);
  // 200 is the speed given when no arc reaches the target, so staying below it shows that the arc
  // was really solved. By hand, 3000 away and 200 down at 36 degrees with gravity 1 needs about
  // 53.75.
  ASSERT_LT(fSpeed, 200.0f);
  EXPECT_NEAR(HeightAtDistance(fPitch, fSpeed, 1.0f, 3000.0f), -200.0f, 0.5f);

  // Half gravity for bit 15.
  SetRows(kBulletFlagGravity | kBulletFlagHalfGravity, kBulletFlagGravity);
  float fHalfSpeed = 0;
  // Null may be passed for results the caller does not want. The pitch from the first call is
  // reused below because the elevation is fixed; gravity changes just the speed, here to about
  // 53.75 / sqrt(2) = 38.
  ASSERT_TRUE(pCatapult->ComputeAim(nullptr, nullptr, &fHalfSpeed));
  EXPECT_NEAR(HeightAtDistance(fPitch, fHalfSpeed, 0.5f, 3000.0f), -200.0f, 0.5f);
  EXPECT_LT(fHalfSpeed, fSpeed);

  // Out of reach 10,000 units away (above the launch line): speed 200.
  SetRows(kBulletFlagGravity, kBulletFlagGravity);
  pCatapult->m_vAimPoint[0] = 500.0f + 114.0f + 10000.0f;
  // At 36 degrees the launch line has risen about 7265 after 10,000 units. A target 8000 above the
  // muzzle lies over that line, so no speed can reach it.
  pCatapult->m_vAimPoint[1] = 935.0f + 8000.0f;
  ASSERT_TRUE(pCatapult->ComputeAim(&fPitch, &fYaw, &fSpeed));
  EXPECT_FLOAT_EQ(fSpeed, 200.0f);
}

TEST_F(ArmsAimTest, BallistaTakesTheRowSpeedWithoutGravityAndSpreadBowShootsAhead) {
  SetRows(kBulletFlagGravity, 0);
  CActData* pBallista = MakeEngine(kActKindBallista);
  pBallista->m_fYaw = 0.0f;
  // Aim straight along -x from the muzzle at (0, 192, 124).
  pBallista->m_vAimPoint[0] = -1000.0f;
  pBallista->m_vAimPoint[1] = 192.0f;
  pBallista->m_vAimPoint[2] = 124.0f;
  float fPitch = 0, fYaw = 0, fSpeed = 0;
  ASSERT_TRUE(pBallista->ComputeAim(&fPitch, &fYaw, &fSpeed));
  // The target is level with the muzzle and still the pitch is 7 degrees upwards: the ballista's
  // elevation is fixed and does not follow the height of the aim point.
  EXPECT_FLOAT_EQ(fPitch, -0.12217305f);
  // Measured from the muzzle. Taken from the engine's origin, the same aim point would give
  // atan2(-1000, 124), about -1.447, not -pi/2.
  EXPECT_NEAR(fYaw, -kHalfPi, 1e-5f);
  EXPECT_FLOAT_EQ(fSpeed, 70.0f);

  // Without a bullet table the speed is 0 rather than a row read out of range.
  ClearBulletDataTable();
  ASSERT_TRUE(pBallista->ComputeAim(&fPitch, &fYaw, &fSpeed));
  EXPECT_FLOAT_EQ(fSpeed, 0.0f);

  CActData slot;
  CActData* pSpread = BuildActKindInPlace(&slot, kActKindSpreadBow);
  pSpread->Activate();
  pSpread->m_fYaw = -2.0f;
  // A point far out on +x lies at a yaw of about pi/2, so getting back the engine's own -2.0 shows
  // that the aim point plays no part.
  pSpread->m_vAimPoint[0] = 9999.0f;
  ASSERT_TRUE(pSpread->ComputeAim(&fPitch, &fYaw, &fSpeed));
  EXPECT_FLOAT_EQ(fPitch, 0.0f);
  EXPECT_FLOAT_EQ(fYaw, -2.0f);
  EXPECT_FLOAT_EQ(fSpeed, 100.0f);
}

}  // namespace act_arms_test
}  // namespace
