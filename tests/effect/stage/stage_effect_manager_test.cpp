// The stage effect manager over a recording host and recording sounds: registration
// and the record's life, the kind substitution, the emission table, the held and the
// looping sounds, the boats' damage and wakes, the ambient features and the gimmick
// effects.
#include "effect/stage/stage_effect_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/effect/stage/effect_manager_doubles.h"

namespace effect_stage_test {
namespace {

using Effect::CStageEffectManager;
using Effect::kStageEffectStartPending;
using Effect::kStageEffectStopPending;

constexpr float kPi = 3.14159265358979323846f;

float Distance(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// Leaves out the height, because the near effects draw their ring distance and their height above
// the ground separately.
float FlatDistance(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// Drives the manager by its two steps. UpdatePending starts and frees records that wait for it;
// Update emits, checks sounds and advances the counters. Tests call them apart to look at a record
// between the steps or to imitate stopped time.
class StageEffectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game generator is shared by the whole process, so it is set to the same seed before and
    // after a test; otherwise one test's draws would shift the next one's.
    SetRandomSeed(1);
    m_Host.AddPlayer({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 10.0f, 1.0f});
  }
  void TearDown() override { SetRandomSeed(1); }

  // One hub frame with the battle's time running.
  void Frame() {
    // The pending step comes first so that a record registered before the frame starts and runs at
    // counter 0 within that same frame.
    m_Manager.UpdatePending();
    m_Manager.Update();
  }
  const Effect::S_STAGE_EFFECT& Record(uint32_t i) const { return m_Manager.GetRecord(i); }

  CEffectManagerHostDouble m_Host;
  CSoundRecorder m_Sound;
  CStageEffectManager m_Manager{&m_Host};
  // 150 from the first camera, sqrt(100² + 50² + 100²), far inside the 5000 within which records
  // emit.
  const S_VECTOR4 kAt{100.0f, 50.0f, 100.0f, 1.0f};
};

TEST_F(StageEffectManagerTest, RegistrationRefusesBadKindsAndAFullPool) {
  for (uint32_t dwKind : {13u, 19u, 26u, 64u, 0xFFFFFFFFu}) EXPECT_FALSE(m_Manager.Register(dwKind, kAt, {}, 1)) << dwKind;
  // The remainder keeps the kinds at 0 to 12, clear of the refused 13. The pool fills in order, so
  // record i has owner i, and record 7 has both kind 7 and owner 7.
  for (uint32_t i = 0; i < Effect::kStageEffectRecordCount; ++i) ASSERT_TRUE(m_Manager.Register(i % 13, kAt, {}, i));
  EXPECT_FALSE(m_Manager.Register(6, kAt, {}, 100));

  const Effect::S_STAGE_EFFECT& r = Record(7);
  EXPECT_EQ(r.dwKind, 7u);
  EXPECT_EQ(r.dwOwner, 7u);
  // Registering starts nothing: effect and sound stay unset until a pending pass takes the record
  // up.
  EXPECT_EQ(r.dwCounter, kStageEffectStartPending);
  EXPECT_EQ(r.dwEffect, Effect::kEffectManagerHandleNone);
  EXPECT_EQ(r.dwSound, 0u);

  // Stopping by owner marks the first record of the owner; the next pending pass frees
  // it and a registration takes its place.
  EXPECT_FALSE(m_Manager.StopByOwner(500));
  EXPECT_TRUE(m_Manager.StopByOwner(7));
  EXPECT_EQ(Record(7).dwCounter, kStageEffectStopPending);
  m_Manager.UpdatePending();
  EXPECT_EQ(Record(7).dwKind, Effect::kStageEffectKindFree);
  EXPECT_FALSE(m_Manager.StopByOwner(7));
  EXPECT_TRUE(m_Manager.Register(4, kAt, {}, 77));
  // Record 7 is the one free place in an otherwise full pool, so the new owner must turn up there.
  EXPECT_EQ(Record(7).dwOwner, 77u);

  m_Manager.Reset();
  for (uint32_t i = 0; i < Effect::kStageEffectRecordCount; ++i) EXPECT_EQ(Record(i).dwKind, Effect::kStageEffectKindFree);
}

TEST_F(StageEffectManagerTest, KindSubstitutionByStage) {
  struct SCase {
    uint32_t dwKind;
    int32_t nStage;
    uint32_t dwStarts;
  };
  // Kinds 14, 15 and 16 are interchangeable: the stage alone decides which of them starts, so 14
  // on stage 4 and 16 on stage 4 both give 15. Stages without a rule of their own, such as 0 or
  // -1, give 16. Kinds 12 and 17 pass through unchanged.
  const SCase kCases[] = {{14, 0, 16}, {15, 1, 16}, {16, 4, 15}, {14, 13, 15}, {16, 2, 14}, {15, 20, 14},
                          {14, 22, 16}, {14, 23, 14}, {16, -1, 16}, {12, 4, 12}, {17, 4, 17}};
  for (const SCase& c : kCases)
    EXPECT_EQ(CStageEffectManager::SubstituteKind(c.dwKind, c.nStage), c.dwStarts) << c.dwKind << " on " << c.nStage;
}

TEST_F(StageEffectManagerTest, AKind14RecordOnStage4HoldsKind15sSoundAndEmitsKind14sEffect) {
  m_Host.m_nStage = 4;
  m_Host.m_fGround = -20.0f;
  // The two kinds get different types and sounds, so the log shows which table entry each step
  // read.
  m_Host.SetStageEntry(14, 70, 5);
  m_Host.SetStageEntry(15, 71, 6);
  ASSERT_TRUE(m_Manager.Register(14, kAt, {}, 1));
  m_Manager.UpdatePending();
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  // A table sound is an offset from 260, so kind 15's 6 becomes 266. The start uses the
  // substituted kind, while the record keeps 14 and emits that kind's type 70.
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 266u);  // kind 15's sound 6
  EXPECT_EQ(Record(0).dwSound, m_Sound.m_Plays[0].dwHandle);
  EXPECT_EQ(Record(0).dwCounter, 0u);

  m_Manager.Update();
  EXPECT_EQ(Record(0).dwKind, 14u);
  const auto plays = m_Host.Calls("PlayMatrix");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].dwTypeOrHandle, 70u);
  EXPECT_EQ(plays[0].dwValue, 1u);
  // Water kinds burst on the ground below their point.
  EXPECT_FLOAT_EQ(plays[0].vPoint.y, -20.0f);
  EXPECT_FLOAT_EQ(plays[0].vPoint.x, kAt.x);
  // An emitted burst is not held, so no instance is taken and the record has no effect to stop
  // later.
  EXPECT_TRUE(m_Host.Calls("Take").empty());
}

TEST_F(StageEffectManagerTest, Kind6EmitsOnTensWithAThirtyPercentChanceNearACamera) {
  m_Host.SetStageEntry(6, 72, kNoEntry);
  struct SCase {
    uint32_t dwCounter;
    float fDistance;
    uint32_t dwDraw;
    bool bEmits;
  };
  // The draw counts modulo 100 and must be below 30: 129 gives 29 and emits, 30 does not. The
  // counter must be a multiple of 10, which rules out 5 and 11. The distance limit is inclusive
  // here, so 5000 emits and 5001 does not, unlike the item sparkles' limit.
  const SCase kCases[] = {{0, 100.0f, 29, true},   {0, 100.0f, 30, false},  {10, 5000.0f, 0, true},
                          {20, 5001.0f, 0, false}, {5, 100.0f, 0, false},   {30, 100.0f, 129, true},
                          {11, 100.0f, 0, false},  {40, 4999.0f, 99, false}};
  for (const SCase& c : kCases) {
    m_Host.m_Calls.clear();
    QueueDraws({c.dwDraw});
    // Called without a record, so that counter and distance can be set freely for each case.
    m_Manager.SpawnFromTable(6, {c.fDistance, 0.0f, 0.0f, 1.0f}, {}, c.dwCounter, true);
    const auto plays = m_Host.Calls("PlayMatrix");
    EXPECT_EQ(plays.size(), c.bEmits ? 1u : 0u) << "counter " << c.dwCounter << " at " << c.fDistance;
    if (c.bEmits && !plays.empty()) {
      EXPECT_EQ(plays[0].dwValue, 1u);
      EXPECT_FLOAT_EQ(plays[0].vPoint.x, c.fDistance);  // not dropped onto the ground
    }
  }
}

TEST_F(StageEffectManagerTest, OrientedEmissionTurnsAboutXThenZThenY) {
  m_Host.SetStageEntry(12, 73, kNoEntry);
  const S_VECTOR4 vAngles{0.3f, 1.1f, -0.4f, 0.0f};
  m_Manager.SpawnFromTable(12, kAt, vAngles, 0, true);
  const auto plays = m_Host.Calls("PlayMatrix");
  ASSERT_EQ(plays.size(), 1u);
  // The unit x axis turned about X (no change), then Z, then Y.
  S_VECTOR4 v{1.0f, 0.0f, 0.0f, 0.0f}, vExpected{};
  const S_MATRIX44& m = plays[0].mMatrix;
  // vExpected receives what the emission matrix does to the x axis; vTurned is the same turn built
  // by hand. The axis has w = 0 and is turned as a direction, so the translation is checked on its
  // own below.
  Vec4TransformNormal(&vExpected, &m, &v);
  const float c = std::cos(vAngles.z), s = std::sin(vAngles.z);
  // Turning (1, 0, 0) about Z by -0.4 gives (cos, sin, 0), about (0.921, -0.389, 0). Turning about
  // Y before Z would give another vector, so the comparison settles the order of these two.
  S_VECTOR4 vTurned{c, s, 0.0f, 0.0f};  // about Z
  Vec4RotateY(&vTurned, &vTurned, vAngles.y);
  EXPECT_NEAR(vExpected.x, vTurned.x, 1e-4f);
  EXPECT_NEAR(vExpected.y, vTurned.y, 1e-4f);
  EXPECT_NEAR(vExpected.z, vTurned.z, 1e-4f);
  EXPECT_FLOAT_EQ(m.m[12], kAt.x);
  EXPECT_FLOAT_EQ(m.m[14], kAt.z);
}

TEST_F(StageEffectManagerTest, Kind2EmitsItsOwnAndKind9sEffectOnTheSameFrames) {
  m_Host.SetStageEntry(2, 80, kNoEntry);
  m_Host.SetStageEntry(9, 81, kNoEntry);
  ASSERT_TRUE(m_Manager.Register(2, kAt, {}, 1));
  std::vector<uint32_t> own, companion;
  // 91 frames take in frame 90, the fourth multiple of 30 counting from 0.
  for (uint32_t f = 0; f < 91; ++f) {
    m_Host.m_Calls.clear();
    Frame();
    if (!m_Host.Calls("PlayMatrix").empty()) own.push_back(f);
    // The companion goes out through Play and the record's own effect through PlayMatrix, so the
    // operation and type 81 tell the two apart.
    for (const auto& c : m_Host.Calls("Play"))
      if (c.dwTypeOrHandle == 81) companion.push_back(f);
  }
  EXPECT_EQ(own, (std::vector<uint32_t>{0, 30, 60, 90}));
  EXPECT_EQ(companion, own);
}

TEST_F(StageEffectManagerTest, AKind2To5SoundStoppedByTheCheckNeverStartsAgain) {
  m_Host.SetStageEntry(3, kNoEntry, 10);  // sound id 270
  ASSERT_TRUE(m_Manager.Register(3, kAt, {}, 1));
  m_Manager.UpdatePending();
  EXPECT_TRUE(m_Sound.m_Plays.empty());  // kinds 2 to 5 start no sound of their own
  // Every check draws: a start at frame 0, a stop at frame 60, then low draws that
  // would start it again.
  QueueDraws({5, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  for (uint32_t f = 0; f < 600; ++f) m_Manager.Update();
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 270u);
  ASSERT_FALSE(m_Sound.m_Stops.empty());
  EXPECT_EQ(m_Sound.m_Stops[0], m_Sound.m_Plays[0].dwHandle);
  // The stopped sound's handle stays in the record, which therefore still counts as having had its
  // sound; that is why the later draws of 0 start nothing.
  EXPECT_EQ(Record(0).dwSound, m_Sound.m_Plays[0].dwHandle);
}

TEST_F(StageEffectManagerTest, LoopingSoundsStayUnderTenPlaying) {
  m_Host.SetStageEntry(4, kNoEntry, 10);
  ASSERT_TRUE(m_Manager.Register(4, kAt, {}, 1));
  m_Manager.UpdatePending();
  // Id 270 is 260 plus the entry's 10. With ten already playing, even draw 0, which would
  // otherwise start the sound, has no effect.
  m_Sound.m_Playing[270] = 10;
  QueueDraws({0});
  m_Manager.Update();
  EXPECT_TRUE(m_Sound.m_Plays.empty());
  // A held sound is stopped at once when ten play, whatever the draw.
  m_Sound.m_Playing[270] = 0;
  for (uint32_t f = 1; f <= 60; ++f) {
    // The first update above ran at counter 0, so f equals the counter and 60 is the next check.
    // Queuing just before it keeps the draw for that check.
    if (f == 60) QueueDraws({0});
    m_Manager.Update();
  }
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  m_Sound.m_Playing[270] = 12;
  for (uint32_t f = 61; f <= 120; ++f) {
    // Draw 99 would not stop the sound by itself, so the stop must come from the twelve that are
    // playing.
    if (f == 120) QueueDraws({99});
    m_Manager.Update();
  }
  EXPECT_EQ(m_Sound.m_Stops, (std::vector<uint32_t>{m_Sound.m_Plays[0].dwHandle}));
}

TEST_F(StageEffectManagerTest, RandomSoundKindsPlayOnOneDrawInAHundred) {
  m_Host.SetStageEntry(30, kNoEntry, 20);  // sound id 280
  ASSERT_TRUE(m_Manager.Register(30, kAt, {}, 1));
  m_Manager.UpdatePending();
  EXPECT_TRUE(m_Sound.m_Plays.empty());
  // A play needs a draw that is a multiple of 100, so of these four, one for each update, 100 and
  // 200 play while 1 and 99 do not.
  QueueDraws({1, 100, 99, 200});
  for (int f = 0; f < 4; ++f) m_Manager.Update();
  ASSERT_EQ(m_Sound.m_Plays.size(), 2u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 280u);
  EXPECT_EQ(Record(0).dwSound, 0u);  // a one-shot: the record holds nothing
}

// Records come and go with the pieces a draw pass sees, so their draws stay off the game
// generator: it reads the same after any number of record frames, while a manager
// seeded alike draws alike. The stage features run every battle frame and draw from the
// game generator.
TEST_F(StageEffectManagerTest, RecordsDrawFromTheManagersOwnGeneratorFeaturesFromTheGames) {
  m_Host.SetStageEntry(6, 70, kNoEntry);   // a 30 % emission every 10 frames
  m_Host.SetStageEntry(30, kNoEntry, 20);  // a 1 % sound every frame
  const auto run = [this](CStageEffectManager* pManager, uint32_t dwSeed) {
    pManager->SeedRecordDraws(dwSeed);
    EXPECT_TRUE(pManager->Register(6, kAt, {}, 1));
    EXPECT_TRUE(pManager->Register(30, kAt, {}, 2));
    // Seeded after the registrations and read back after 300 frames: a single draw by a record
    // from the game generator would change the value.
    SetRandomSeed(1234);
    for (int f = 0; f < 300; ++f) {
      pManager->UpdatePending();
      pManager->Update();
    }
    EXPECT_EQ(GetRandomSeed(), 1234u) << "the game generator untouched";
  };
  run(&m_Manager, 77);
  const size_t nEmissions = m_Host.Calls("PlayMatrix").size();
  const size_t nSounds = m_Sound.m_Plays.size();
  EXPECT_GT(nEmissions, 0u);
  // 300 frames hold 30 emission frames, at counters 0, 10 and so on up to 290. Fewer than 30
  // bursts shows that the chance was really drawn.
  EXPECT_LT(nEmissions, 30u) << "a chance, not every period";

  CStageEffectManager again{&m_Host};
  run(&again, 77);
  EXPECT_EQ(again.GetRecordSeed(), m_Manager.GetRecordSeed());
  // Both managers share the host and the sound recorder, so an identical second run doubles the
  // totals.
  EXPECT_EQ(m_Host.Calls("PlayMatrix").size(), 2 * nEmissions);
  EXPECT_EQ(m_Sound.m_Plays.size(), 2 * nSounds);

  CStageEffectManager other{&m_Host};
  run(&other, 78);
  EXPECT_NE(other.GetRecordSeed(), m_Manager.GetRecordSeed());

  m_Host.m_nStage = 9;  // the far effect
  // The far effect needs a free instance of type 46.
  m_Host.SetInstances(46, 1);
  m_Manager.SelectStageFeatures();
  SetRandomSeed(1234);
  m_Manager.UpdateStageFeatures();
  EXPECT_NE(GetRandomSeed(), 1234u);
}

TEST_F(StageEffectManagerTest, StaticKindsHoldAnInstanceUntilStopped) {
  m_Host.SetStageEntry(0, 60, 4);
  const S_VECTOR4 vAngles{0.2f, kPi / 2, 0.1f, 0.0f};
  ASSERT_TRUE(m_Manager.Register(0, kAt, vAngles, 5));
  m_Manager.UpdatePending();
  const auto takes = m_Host.Calls("Take");
  const auto starts = m_Host.Calls("StartWithMatrix");
  ASSERT_EQ(takes.size(), 1u);
  ASSERT_EQ(starts.size(), 1u);
  // The record keeps the handle of the instance it took, since the later stop has to name that
  // same instance.
  EXPECT_EQ(Record(0).dwEffect, takes[0].dwTypeOrHandle);
  EXPECT_FLOAT_EQ(starts[0].fScale, 1.0f);
  EXPECT_EQ(starts[0].dwValue, 0u);
  S_MATRIX44 mExpected;
  Matrix44FromEulerXYZ(&mExpected, &vAngles);
  // The first twelve elements hold the rotation rows; the position sits in the fourth row and is
  // compared through vPoint.
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(starts[0].mMatrix.m[i], mExpected.m[i]) << i;
  EXPECT_FLOAT_EQ(starts[0].vPoint.y, kAt.y);
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 264u);

  // Static kinds never emit.
  for (int f = 0; f < 40; ++f) m_Manager.Update();
  EXPECT_TRUE(m_Host.Calls("PlayMatrix").empty());
  EXPECT_EQ(Record(0).dwCounter, 40u);

  EXPECT_TRUE(m_Manager.StopByOwner(5));
  m_Manager.UpdatePending();
  const auto stops = m_Host.Calls("Stop");
  // One pending pass does the whole ending: it stops the effect and the sound, then frees the
  // record.
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].dwTypeOrHandle, takes[0].dwTypeOrHandle);
  EXPECT_EQ(stops[0].dwValue, 1u);  // let finish
  EXPECT_EQ(m_Sound.m_Stops, (std::vector<uint32_t>{m_Sound.m_Plays[0].dwHandle}));
  EXPECT_EQ(Record(0).dwKind, Effect::kStageEffectKindFree);
}

TEST_F(StageEffectManagerTest, StageSoundsPastTheLastIdAreSkippedAtPlay) {
  // The entries are offsets, so subtracting 260 sets the final ids: 1341 is the last one that
  // plays and 1342 the first one past it. Registration accepts both, and the check comes when the
  // sound is played.
  m_Host.SetStageEntry(7, kNoEntry, 1341 - 260);
  m_Host.SetStageEntry(8, kNoEntry, 1342 - 260);
  // In 32 bits 260 + 0xFFFFFFFF wraps to 259, which is below the last id, so a test of the sum
  // alone would let it through. No sound may come of it.
  m_Host.SetStageEntry(30, kNoEntry, 0xFFFFFFFFu);
  ASSERT_TRUE(m_Manager.Register(7, kAt, {}, 1));
  ASSERT_TRUE(m_Manager.Register(8, kAt, {}, 2));
  ASSERT_TRUE(m_Manager.Register(30, kAt, {}, 3));
  m_Manager.UpdatePending();
  // Draw 0 makes kind 30's one in a hundred come true, so its silence is due to the entry and not
  // to chance.
  QueueDraws({0});
  m_Manager.Update();
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 1341u);
}

TEST_F(StageEffectManagerTest, AResetStopsTheSoundsRecordsHold) {
  m_Host.SetStageEntry(7, kNoEntry, 9);
  ASSERT_TRUE(m_Manager.Register(7, kAt, {}, 1));
  ASSERT_TRUE(m_Manager.Register(8, kAt, {}, 2));  // no sound
  m_Manager.UpdatePending();
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  m_Manager.Reset();
  EXPECT_EQ(m_Sound.m_Stops, (std::vector<uint32_t>{m_Sound.m_Plays[0].dwHandle}));
  // The first reset also cleared the records' handles, so a second one finds nothing to stop.
  m_Manager.Reset();
  EXPECT_EQ(m_Sound.m_Stops.size(), 1u);
}

TEST_F(StageEffectManagerTest, Kind25OffItsStagesStaysPendingUnderTimeStopAndIsFreedAfterTheFirstUpdate) {
  m_Host.m_nStage = 2;
  m_Host.SetStageEntry(25, 90, 7);
  ASSERT_TRUE(m_Manager.Register(25, kAt, {}, 1));
  // Time stopped: the hub runs the pending step only.
  for (int f = 0; f < 5; ++f) m_Manager.UpdatePending();
  EXPECT_EQ(Record(0).dwCounter, kStageEffectStartPending);
  Frame();
  EXPECT_EQ(Record(0).dwKind, 25u);
  // The pending step leaves the record waiting because the stage is wrong, and the update then
  // turns the waiting start into a waiting stop. The next pending pass frees it without having
  // started a sound or an effect.
  EXPECT_EQ(Record(0).dwCounter, kStageEffectStopPending);
  m_Manager.UpdatePending();
  EXPECT_EQ(Record(0).dwKind, Effect::kStageEffectKindFree);
  EXPECT_TRUE(m_Sound.m_Plays.empty());
  EXPECT_TRUE(m_Host.m_Calls.empty());

  // On its own stages it starts and emits every 90 frames.
  m_Host.m_nStage = 18;
  ASSERT_TRUE(m_Manager.Register(25, kAt, {}, 1));
  Frame();
  // Started by the pending step, then run at counter 0, where it emits, and advanced to 1, all in
  // one frame.
  EXPECT_EQ(Record(0).dwCounter, 1u);
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 267u);
  EXPECT_EQ(m_Host.Calls("PlayMatrix").size(), 1u);
}

TEST_F(StageEffectManagerTest, BoatDamageTakesTheFirstThresholdCrossed) {
  struct SCase {
    int32_t nOld, nNew;
    uint32_t dwRole;
    uint32_t dwType;  // 0: nothing
    uint32_t dwSound;
  };
  // A threshold T of 100, 67 or 34 is crossed when old >= T and new < T, tried from the highest
  // down. 120 to 10 passes all three and takes 100. 99 to 67 crosses none, as 67 is not below 67,
  // and a rise such as 50 to 80 does nothing. Roles 1, 2 and 5 have the type pairs 53/54, 55/56
  // and 57/58; crossing 100 gives the even type and sound 281, the lower thresholds the odd type
  // and 280.
  const SCase kCases[] = {
      {100, 50, 1, 54, 281}, {100, 99, 2, 56, 281}, {120, 10, 5, 58, 281}, {70, 60, 5, 57, 280},
      {67, 66, 1, 53, 280},  {40, 30, 2, 55, 280},  {34, 33, 1, 53, 280},  {66, 40, 1, 0, 0},
      {99, 67, 1, 0, 0},     {50, 80, 1, 0, 0},     {100, 50, 3, 0, 0},    {100, 50, 0, 0, 0},
  };
  for (const SCase& c : kCases) {
    m_Host.m_Calls.clear();
    m_Sound.m_Plays.clear();
    for (uint32_t t : {53u, 54u, 55u, 56u, 57u, 58u}) m_Host.SetInstances(t, 1);
    // The new value comes before the old one in this call, the reverse of the order in the table.
    m_Manager.PlayBoatDamageEffect(c.nNew, c.nOld, c.dwRole, kAt);
    const auto plays = m_Host.Calls("Play");
    if (c.dwType == 0) {
      EXPECT_TRUE(plays.empty()) << c.nOld << "->" << c.nNew << " role " << c.dwRole;
      EXPECT_TRUE(m_Sound.m_Plays.empty());
      continue;
    }
    ASSERT_EQ(plays.size(), 1u) << c.nOld << "->" << c.nNew;
    EXPECT_EQ(plays[0].dwTypeOrHandle, c.dwType) << c.nOld << "->" << c.nNew;
    EXPECT_EQ(plays[0].dwValue, 1u);
    ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
    EXPECT_EQ(m_Sound.m_Plays[0].dwSound, c.dwSound);
    EXPECT_EQ(m_Sound.m_Plays[0].op, "At");
  }
}

TEST_F(StageEffectManagerTest, FeaturesByStage) {
  using Effect::kStageFeatureFar;
  using Effect::kStageFeatureNear1;
  using Effect::kStageFeatureNear2;
  const std::pair<int32_t, uint32_t> kCases[] = {
      {9, kStageFeatureFar},    {12, kStageFeatureFar},   {3, kStageFeatureNear1},  {5, kStageFeatureNear1},
      {11, kStageFeatureNear1}, {13, kStageFeatureNear1}, {6, kStageFeatureNear2},  {10, kStageFeatureNear2},
      {14, kStageFeatureNear2}, {15, Effect::kStageFeatureFourth}, {0, 0u}, {22, 0u}, {23, 0u}, {-1, 0u}};
  for (const auto& [nStage, dwFeatures] : kCases) {
    m_Host.m_nStage = nStage;
    // The same manager goes through the stages in turn, so an exact match also shows that a
    // selection replaces the previous features instead of adding to them.
    m_Manager.SelectStageFeatures();
    EXPECT_EQ(m_Manager.GetFeatures(), dwFeatures) << nStage;
  }
}

TEST_F(StageEffectManagerTest, TheFarEffectStartsAheadOfTheFirstCameraAndWaitsItsCooldown) {
  m_Host.m_nStage = 9;
  m_Host.m_Eyes[0] = {500.0f, 100.0f, 0.0f, 1.0f};
  // The target lies 300 above the eye but just 10 ahead. The effect still appears within 10
  // degrees of level, so the look direction's height is left out.
  m_Host.m_Targets[0] = {500.0f, 400.0f, 10.0f, 1.0f};  // looking along +z
  m_Host.SetInstances(46, 2);
  m_Manager.SelectStageFeatures();
  // Distance 29000, pitch -10 degrees, yaw 0; no sound; cooldown 30 + 10.
  QueueDraws({0, 0, 32768, 99, 10});
  m_Manager.UpdateStageFeatures();
  auto starts = m_Host.Calls("Start");
  ASSERT_EQ(starts.size(), 1u);
  // The low 16 bits of the double's handle carry the type.
  EXPECT_EQ(starts[0].dwTypeOrHandle & 0xFFFFu, 46u);
  EXPECT_FLOAT_EQ(starts[0].fScale, 10.0f);
  EXPECT_NEAR(Distance(starts[0].vPoint, m_Host.m_Eyes[0]), 29000.0f, 1.0f);
  EXPECT_NEAR(starts[0].vPoint.x, 500.0f, 1.0f);
  // 29000 * sin(10 degrees) is about 5036. The absolute value accepts a pitch to either side of
  // level.
  EXPECT_NEAR(std::fabs(starts[0].vPoint.y - 100.0f), 29000.0f * std::sin(0.1745329f), 2.0f);
  EXPECT_TRUE(m_Sound.m_Plays.empty());
  EXPECT_EQ(m_Manager.GetCooldown(0), 40u);

  // These forty calls count the cooldown from 40 down to 0 without starting anything; the call
  // after them is the first that may start again.
  for (int f = 0; f < 40; ++f) m_Manager.UpdateStageFeatures();
  EXPECT_EQ(m_Host.Calls("Start").size(), 1u);
  // The next run: yaw -90 degrees and the sound at a hundredth of the distance.
  QueueDraws({65535, 65535, 0, 5, 0});
  m_Manager.UpdateStageFeatures();
  starts = m_Host.Calls("Start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(Distance(starts[1].vPoint, m_Host.m_Eyes[0]), 31000.0f, 2.0f);
  EXPECT_NEAR(starts[1].vPoint.z, 0.0f, 300.0f);  // turned to the side
  ASSERT_EQ(m_Sound.m_Plays.size(), 1u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 286u);
  EXPECT_EQ(m_Sound.m_Plays[0].op, "3D");
  EXPECT_EQ(m_Sound.m_dwMapped, 1u);
  // The sound is placed on the line to the effect at 31000 / 100 = 310 from the camera.
  EXPECT_NEAR(Distance(m_Sound.m_Plays[0].vPosition, m_Host.m_Eyes[0]), 310.0f, 0.5f);
  EXPECT_EQ(m_Manager.GetCooldown(0), 30u);
}

TEST_F(StageEffectManagerTest, WithTwoPlayersNearEffectsLandAroundEitherCamera) {
  m_Host.m_nStage = 3;
  m_Host.m_fGround = 40.0f;
  // The cameras stand 100000 apart, far more than the ring distances, so the distance to one of
  // them shows which player was drawn.
  m_Host.AddPlayer({100000.0f, 0.0f, 0.0f, 1.0f}, {100000.0f, 0.0f, 10.0f, 1.0f});
  m_Host.SetInstances(49, 1);
  m_Manager.SelectStageFeatures();
  // Player 0, the near ring, mid distance and height, angle 0, turn, cooldown 300.
  QueueDraws({0, 0, 32768, 32768, 32768, 100, 0});
  m_Manager.UpdateStageFeatures();
  EXPECT_EQ(m_Manager.GetCooldown(1), 300u);
  for (int f = 0; f < 300; ++f) m_Manager.UpdateStageFeatures();
  // Player 1, the far ring.
  QueueDraws({1, 1, 0, 65535, 0, 0, 599});
  m_Manager.UpdateStageFeatures();
  EXPECT_EQ(m_Manager.GetCooldown(1), 899u);

  const auto starts = m_Host.Calls("StartWithMatrix");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].dwTypeOrHandle & 0xFFFFu, 49u);
  EXPECT_NEAR(FlatDistance(starts[0].vPoint, m_Host.m_Eyes[0]), 3000.0f, 1.0f);
  EXPECT_NEAR(starts[0].vPoint.y, 40.0f + 500.0f, 1.0f);
  EXPECT_NEAR(FlatDistance(starts[1].vPoint, m_Host.m_Eyes[1]), 9000.0f, 1.0f);
  EXPECT_NEAR(starts[1].vPoint.y, 40.0f + 1200.0f, 1.0f);
  ASSERT_EQ(m_Sound.m_Plays.size(), 2u);
  EXPECT_EQ(m_Sound.m_Plays[0].dwSound, 292u);
  EXPECT_FLOAT_EQ(m_Sound.m_Plays[1].vPosition.x, starts[1].vPoint.x);

  // The second near feature uses its own type and sound; the sound plays even
  // without a free instance.
  m_Host.m_nStage = 10;
  m_Manager.SelectStageFeatures();
  // The first near feature still had 899 frames to wait, yet this one plays at once, so that wait
  // does not carry over to it.
  m_Manager.UpdateStageFeatures();
  EXPECT_EQ(m_Host.Calls("StartWithMatrix").size(), 2u);
  ASSERT_EQ(m_Sound.m_Plays.size(), 3u);
  EXPECT_EQ(m_Sound.m_Plays[2].dwSound, 293u);
}

TEST_F(StageEffectManagerTest, BoatWakesOnEverySixthFrameBehindMovingBoats) {
  m_Host.m_fGround = 5.0f;
  // The first boat moves at speed 1 and gets a wake. The second, at about 0.71, is too slow, and
  // the third is fast but marked as not present.
  m_Host.m_Boats = {{true, TranslationMatrix(10.0f, 90.0f, 20.0f), {1.0f, 0.0f, 0.0f, 0.0f}},
                    {true, TranslationMatrix(30.0f, 90.0f, 40.0f), {0.5f, 0.0f, 0.5f, 0.0f}},
                    {false, TranslationMatrix(0.0f, 0.0f, 0.0f), {5.0f, 0.0f, 0.0f, 0.0f}}};
  m_Host.m_dwFrame = 12;
  m_Manager.UpdateBoatWakes();
  EXPECT_TRUE(m_Host.m_Calls.empty());  // no instance of the wake
  m_Host.SetInstances(104, 2);
  m_Manager.UpdateBoatWakes();
  // 13 is not a multiple of 6, so this update adds nothing and the log keeps the two calls made at
  // frame 12.
  m_Host.m_dwFrame = 13;
  m_Manager.UpdateBoatWakes();
  ASSERT_EQ(m_Host.m_Calls.size(), 2u);
  // The scale is set before the start, so the wake begins at its full size.
  EXPECT_EQ(m_Host.m_Calls[0].op, "SetScale");
  EXPECT_FLOAT_EQ(m_Host.m_Calls[0].fScale, 3.0f);
  EXPECT_EQ(m_Host.m_Calls[1].op, "StartAtEmitterMatrix");
  EXPECT_EQ(m_Host.m_Calls[1].dwTypeOrHandle, 104u);  // the first instance
  EXPECT_EQ(m_Host.m_Calls[1].dwValue, 1u);
  EXPECT_FLOAT_EQ(m_Host.m_Calls[1].vPoint.x, 10.0f);
  // The ground at 5 plus 10; the boat's own height of 90 plays no part.
  EXPECT_FLOAT_EQ(m_Host.m_Calls[1].vPoint.y, 15.0f);
}

TEST_F(StageEffectManagerTest, ShipGimmicksCarryAnEffectWhileACameraIsNear) {
  m_Host.SetInstances(48, 4);
  // The effect sits at (-1750, -50, 0) from its ship, so this position puts it exactly on the
  // origin. The second ship is absent and the third too far away, so their handles stay empty.
  m_Host.m_Gimmicks[0] = {{true, TranslationMatrix(1750.0f, 50.0f, 0.0f), 0},
                          {false, {}, 0},
                          {true, TranslationMatrix(20000.0f, 0.0f, 0.0f), 0}};
  m_Manager.UpdateGimmickEffectsA();
  auto starts = m_Host.Calls("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NEAR(starts[0].vPoint.x, 0.0f, 1e-3f);
  EXPECT_NEAR(starts[0].vPoint.y, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(starts[0].fScale, 1.0f);
  const uint32_t dwHandle = m_Manager.GetGimmickHandle(0);
  EXPECT_EQ(dwHandle, starts[0].dwTypeOrHandle);
  EXPECT_EQ(m_Manager.GetGimmickHandle(1), Effect::kEffectManagerHandleNone);
  EXPECT_EQ(m_Manager.GetGimmickHandle(2), Effect::kEffectManagerHandleNone);

  // Moved while near, stopped (let finish) once 10000 away.
  m_Host.m_Gimmicks[0][0].mWorld = TranslationMatrix(1800.0f, 50.0f, 0.0f);
  m_Manager.UpdateGimmickEffectsA();
  auto moves = m_Host.Calls("SetTranslation");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NEAR(moves[0].vPoint.x, 50.0f, 1e-3f);
  // The distance is measured from the effect and not from the ship: 11750 - 1750 = 10000, which
  // already counts as away.
  m_Host.m_Gimmicks[0][0].mWorld = TranslationMatrix(11750.0f, 50.0f, 0.0f);
  m_Manager.UpdateGimmickEffectsA();
  const auto stops = m_Host.Calls("Stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].dwTypeOrHandle, dwHandle);
  EXPECT_EQ(stops[0].dwValue, 1u);
  EXPECT_EQ(m_Manager.GetGimmickHandle(0), Effect::kEffectManagerHandleNone);
}

TEST_F(StageEffectManagerTest, BreakableGimmicksAreCappedAtFiveHandlesAndStopInStateTwo) {
  // Eight instances are more than the five handles, so the cap seen below cannot come from a lack
  // of instances.
  m_Host.SetInstances(48, 8);
  for (uint32_t i = 0; i < 7; ++i) m_Host.m_Gimmicks[1].push_back({true, TranslationMatrix(100.0f * i, 0, 0), 0});
  m_Host.m_Gimmicks[1][1].dwState = 2;
  // The host reports 9 although the list has 7; the manager must cut the count to 5 before it
  // reads, or it would run past its handles.
  m_Host.m_dwBreakableCount = 9;
  m_Manager.UpdateGimmickEffectsB();
  EXPECT_EQ(m_Host.m_adwGimmickReads[1], 5u);
  const auto starts = m_Host.Calls("Start");
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_NEAR(starts[0].vPoint.y, 150.0f, 1e-3f);
  EXPECT_EQ(m_Manager.GetGimmickHandle(4), Effect::kEffectManagerHandleNone);
  // Breakable gimmick i uses handle 3 + i, after the ships' 0 to 2. Gimmick 1 is in state 2, so
  // handle 4 stays empty and four of the five start.
  for (uint32_t k : {3u, 5u, 6u, 7u}) EXPECT_NE(m_Manager.GetGimmickHandle(k), Effect::kEffectManagerHandleNone) << k;
  // A handle's object turning to state 2 stops its effect.
  m_Host.m_Gimmicks[1][0].dwState = 2;
  m_Manager.UpdateGimmickEffectsB();
  EXPECT_EQ(m_Host.Calls("Stop").size(), 1u);
  EXPECT_EQ(m_Manager.GetGimmickHandle(3), Effect::kEffectManagerHandleNone);

  m_Manager.Reset();
  for (uint32_t k = 0; k < Effect::kStageEffectGimmickHandles; ++k)
    EXPECT_EQ(m_Manager.GetGimmickHandle(k), Effect::kEffectManagerHandleNone);
}

}  // namespace
}  // namespace effect_stage_test
