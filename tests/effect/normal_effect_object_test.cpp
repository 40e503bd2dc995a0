// The normal effect object on writer-built definitions, with the real hub, its tables
// and its operate manager.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "effect/effect_geometry.h"
#include "effect/effect_object_ops.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "effect/core/effect_game_allocator.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/system/byte_array_stream.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/fuzz/regressions/effect_data/emitter_track_rewrites.h"
#include "tests/fuzz/regressions/effect_data/shape_bind_over_stream.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace effect_test::normal_object {

using Effect::CNormalEffectObject;

constexpr uint32_t kPlain = 10;    // three instances, no type options
constexpr uint32_t kAligned = 30;  // ground-aligned and stage-tinted
constexpr uint32_t kEmpty = 40;    // a definition without containers
constexpr uint32_t kShort = 50;    // two containers without effects that finish after 0.5
constexpr uint32_t kLate = 100;    // past the types drawn once the battle is over
// A type whose clock keeps running during a time stop, used as the counterpart to kPlain.
constexpr uint32_t kFrozenPlays = 167;

// A terrain plane with the normal the test sets.
S_VECTOR4 g_vNormal = {0.0f, 1.0f, 0.0f, 0.0f};
// The ground source the hub's alignment asks. The first four callbacks report no hit, so only the
// fifth one answers, with height 0 and the normal in g_vNormal. The lambdas capture nothing, which
// is why the normal is a global the tests can change between starts.
const Effect::S_EFFECT_GROUND_SOURCE kSlope = {
    [](const S_VECTOR4&, float*) { return false; },
    [](const S_VECTOR4&, float*) { return false; },
    [](uint32_t, const S_VECTOR4&) { return false; },
    [](const S_VECTOR4&, float*, S_VECTOR4*) { return false; },
    [](const S_VECTOR4&, float* pf, S_VECTOR4* pn) {
      *pf = 0.0f;
      // The normal is an optional output, and a caller that wants the height alone may pass null.
      if (pn != nullptr) *pn = g_vNormal;
      return true;
    },
};

// Starts a real hub on tables where a few chosen types have instances, then fixes the global state
// that the effect objects read: stage, mode flags and ground source. Each test works on the hub's
// own instances and calls their methods directly, so updates happen only where the test makes
// them.
class NormalEffectTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so it has to be checked
    // here before going on with a half-made fixture.
    if (HasFatalFailure()) return;
    tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
    // Column 0 is a type's instance count and column 1 its options. Zeroing the sample rows first
    // leaves instances only for the types named below, with no leftover options on them.
    for (auto& type : tables.aTypes) type = {0, 0};
    for (uint32_t t : {kPlain}) tables.aTypes[t][0] = 3;
    for (uint32_t t : {kAligned, kEmpty, kShort, kLate, kFrozenPlays}) tables.aTypes[t][0] = 1;
    tables.aTypes[kAligned][1] = Effect::kEffectTypeGroundAligned | Effect::kEffectTypeStageTinted;
    // The entries are made equal, so the tint does not depend on which one the stage selects.
    for (uint32_t& dwTint : tables.adwTints) dwTint = 0xFF804020u;
    PutFixTables(tables);
    Items definitions = tools::SampleEffectDefinitionItems();
    definitions[kEmpty] = tools::CEffectDataWriter().Build();
    // Two containers of the same length let the tests finish one before the other and check that
    // the object waits for both.
    tools::CEffectDataWriter shortWriter;
    tools::SEffectContainerSpec spec;
    spec.fDuration = 0.5f;
    shortWriter.AddContainer(spec);
    shortWriter.AddContainer(spec);
    definitions[kShort] = shortWriter.Build();
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    // Tables and definitions must be written before this call, since the hub creates its instances
    // from them during start-up.
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    // Saved after start-up and restored in TearDown, because the game flow is global and outlives
    // the fixture.
    m_iStage = GetGameFlow()->m_iStage;
    GetGameFlow()->m_iStage = 2;
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    Effect::SetEffectGroundSource(&kSlope);
    g_vNormal = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  void TearDown() override {
    // The source and the mode flags are global too. Left set, they would tilt or freeze effects in
    // later tests.
    Effect::SetEffectGroundSource(nullptr);
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameFlow()->m_iStage = m_iStage;
    EffectHubTest::TearDown();
  }

  // There is no range check: the type must be one that SetUp gave instances and i must be below
  // its count.
  CNormalEffectObject* Instance(uint32_t dwType, uint32_t i = 0) const { return m_pHub->GetInstances(dwType)[i]; }
  // Needs at least one container, so it must not be used on kEmpty's instance.
  static zeb2::CEffectContainer& First(CNormalEffectObject* p) { return *p->m_pObject->GetContainer(0); }
  static float Time(CNormalEffectObject* p) { return First(p).Timing().fTime; }
  // Sets only the mark that a worker holds the instance. No worker runs in these tests, which
  // makes the deferred paths repeatable on one thread.
  static void Post(CNormalEffectObject* p) { p->m_dwFlags |= Effect::kNormalEffectPosted; }
  static void Unpost(CNormalEffectObject* p) { p->m_dwFlags &= ~Effect::kNormalEffectPosted; }

  CEffectHub* m_pHub = nullptr;
  int32_t m_iStage = 0;
  const S_VECTOR4 kAt{100.0f, 5.0f, 200.0f, 1.0f};
};

TEST_F(NormalEffectTest, CreateIsIdleAndRefusesBadTypesAndData) {
  CNormalEffectObject* p = Instance(kPlain);
  ASSERT_NE(p->m_pObject, nullptr);
  EXPECT_EQ(p->m_dwType, kPlain);
  EXPECT_FALSE(First(p).IsEnabled());
  // Creation already links the container to the effect system's camera, before any start.
  EXPECT_EQ(First(p).GetLinkedObject(1), m_pHub->GetEffectSystem()->GetCamera());
  EXPECT_FALSE(IsNormalEffectPlaying(p));

  CNormalEffectObject fresh;
  // A type of 291 is refused although the data is good, and null data is refused although the type
  // is good. Neither failure leaves an engine object behind.
  EXPECT_FALSE(fresh.Create(291, p->m_pData, nullptr));
  EXPECT_FALSE(fresh.Create(kPlain, nullptr, nullptr));
  EXPECT_EQ(fresh.m_pObject, nullptr);
  // Without an engine object every operation leaves it idle.
  fresh.Start(kAt, 1.0f, 0);
  fresh.AttachToNode(nullptr, 0, nullptr, 1.0f, 0);
  fresh.Stop(false);
  fresh.Update(1.0f);
  fresh.Submit(0);
  fresh.Reset();
  EXPECT_EQ(fresh.m_dwFlags, 0u);
  EXPECT_FALSE(IsNormalEffectPlaying(&fresh));
}

TEST_F(NormalEffectTest, StartPlacesEnablesAndStopEndsIt) {
  CNormalEffectObject* p = Instance(kPlain);
  // A scale of 2 is passed, but only the translation elements 12 and 14 are checked, which hold
  // the position whatever the scale.
  p->Start(kAt, 2.0f, Effect::kEffectOptionView0Only);
  EXPECT_TRUE(First(p).IsEnabled());
  EXPECT_EQ(First(p).GetActive(), zeb2::CEffectContainer::kActiveAll);
  EXPECT_EQ(First(p).GetLocalMatrix().m[12], kAt.x);
  EXPECT_EQ(First(p).GetLocalMatrix().m[14], kAt.z);
  EXPECT_EQ(p->m_dwOptions, Effect::kEffectOptionView0Only);

  // Stopping with true only records that the object goes inactive when done. Stopping with false
  // disables the container and clears its active bits at once.
  p->Stop(true);  // let it finish: still enabled, inactive once finished
  EXPECT_TRUE(First(p).IsEnabled());
  EXPECT_NE(p->m_dwFlags & Effect::kNormalEffectInactiveWhenDone, 0u);
  p->Stop(false);
  EXPECT_FALSE(First(p).IsEnabled());
  EXPECT_EQ(First(p).GetActive(), 0u);
}

TEST_F(NormalEffectTest, AStopWhileHandedToAWorkerActsAtTheNextExecute) {
  CNormalEffectObject* p = Instance(kPlain);
  p->Start(kAt, 1.0f, 0);
  // Running and posted together imitate an instance that a worker is processing, the condition
  // under which Stop queues a request instead of acting.
  p->m_dwFlags |= Effect::kNormalEffectRunning;
  Post(p);
  p->Stop(false);
  EXPECT_TRUE(First(p).IsEnabled());  // not at once
  // Execute consumes the queued stop even though it cannot apply it to a posted instance. That is
  // why the stop has to be issued again below before the mark is removed.
  m_pHub->GetOperateManager()->Execute();
  EXPECT_TRUE(First(p).IsEnabled());  // still handed over: the request is dropped
  p->Stop(false);
  Unpost(p);
  // The second request was queued while posted, but the mark is gone by the time it is replayed,
  // so it takes effect and also clears the running bit.
  m_pHub->GetOperateManager()->Execute();
  EXPECT_FALSE(First(p).IsEnabled());
  EXPECT_EQ(p->m_dwFlags & Effect::kNormalEffectRunning, 0u);
}

TEST_F(NormalEffectTest, AStartOnASteepSlopeTiltsThirtyDegrees) {
  CNormalEffectObject* p = Instance(kAligned);
  const float fDeg = std::numbers::pi_v<float> / 180.0f;
  struct Case {
    float fSlopeDeg;
    float fTiltDeg;
  };
  // The tilt follows the slope up to a limit of 30 degrees: a slope of 50 gives 30, while 20 and 0
  // pass unchanged.
  for (const Case c : {Case{50.0f, 30.0f}, Case{20.0f, 20.0f}, Case{0.0f, 0.0f}}) {
    // A unit normal leaning towards x by the slope angle, so its y component is the cosine of the
    // slope.
    g_vNormal = {std::sin(c.fSlopeDeg * fDeg), std::cos(c.fSlopeDeg * fDeg), 0.0f, 0.0f};
    p->Start(kAt, 1.0f, 0);
    const S_MATRIX44& m = First(p).GetLocalMatrix();
    // Element 5 is the y axis' own y component, which is the cosine of the tilt. For the 50 degree
    // slope it must be cos 30, about 0.866, and not cos 50, about 0.643.
    EXPECT_NEAR(m.m[5], std::cos(c.fTiltDeg * fDeg), 1e-4f) << c.fSlopeDeg;
    EXPECT_EQ(m.m[12], kAt.x);
    EXPECT_EQ(m.m[13], kAt.y);
  }
  // Options bit 0: no ground alignment.
  g_vNormal = {std::sin(50.0f * fDeg), std::cos(50.0f * fDeg), 0.0f, 0.0f};
  // The slope is the same 50 degrees that tilted the effect above, so an untilted matrix can only
  // come from the option.
  p->Start(kAt, 1.0f, Effect::kEffectOptionNoGroundAlign);
  EXPECT_EQ(First(p).GetLocalMatrix().m[5], 1.0f);
  // A zero or broken normal tilts nothing.
  for (const S_VECTOR4 n : {S_VECTOR4{0, 0, 0, 0}, S_VECTOR4{NAN, 0.5f, 0, 0}, S_VECTOR4{INFINITY, 0, 0, 0}}) {
    g_vNormal = n;
    p->Start(kAt, 1.0f, 0);
    EXPECT_EQ(First(p).GetLocalMatrix().m[5], 1.0f);
    EXPECT_EQ(First(p).GetLocalMatrix().m[0], 1.0f);
  }
  // A type without the ground flag keeps its translation only.
  CNormalEffectObject* q = Instance(kPlain);
  g_vNormal = {std::sin(50.0f * fDeg), std::cos(50.0f * fDeg), 0.0f, 0.0f};
  q->Start(kAt, 1.0f, 0);
  EXPECT_EQ(First(q).GetLocalMatrix().m[5], 1.0f);
}

TEST_F(NormalEffectTest, ColourFollowsTheStageTintOnlyOnTintedTypes) {
  const S_VECTOR4 red = {1.0f, 0.0f, 0.0f, 1.0f};
  const S_VECTOR4 tint = Effect::GetStageTint();
  // If the tint's x were 1, the tinted red below would equal the untinted one and the comparison
  // would prove nothing.
  ASSERT_NE(tint.x, 1.0f);
  // An untinted type does not pass the given colour through: red goes in and white comes out.
  const S_VECTOR4 plain = Instance(kPlain)->TintedColour(red);
  EXPECT_EQ(plain.x, 1.0f);
  EXPECT_EQ(plain.y, 1.0f);
  EXPECT_EQ(plain.z, 1.0f);
  // The tinted colour is the product by component. Red's x and w of 1 keep the tint's x and w, and
  // its zeros remove the tint's y and z.
  const S_VECTOR4 tinted = Instance(kAligned)->TintedColour(red);
  EXPECT_EQ(tinted.x, tint.x);
  EXPECT_EQ(tinted.y, 0.0f);
  EXPECT_EQ(tinted.z, 0.0f);
  EXPECT_EQ(tinted.w, tint.w);
}

TEST_F(NormalEffectTest, AttachOnARunningInstanceChangesOnlyTheAttachment) {
  CNormalEffectObject* p = Instance(kPlain);
  // A container is itself a model attachment, so containers of the type's two other instances can
  // serve as owners without loading a model.
  zeb2::IModelAttachment* pOwnerA = &First(Instance(kPlain, 1));
  zeb2::IModelAttachment* pOwnerB = &First(Instance(kPlain, 2));
  const S_VECTOR4 local = {1.0f, 2.0f, 3.0f, 1.0f};
  p->AttachToNode(pOwnerA, 4, &local, 1.0f, Effect::kEffectOptionView1Only);
  EXPECT_TRUE(First(p).IsEnabled());
  EXPECT_EQ(p->m_pOwner, pOwnerA);
  EXPECT_EQ(First(p).GetLocalMatrix().m[13], 2.0f);
  EXPECT_EQ(p->m_dwOptions, Effect::kEffectOptionView1Only);
  // Moves the clock off zero first, since a restart by the second attach would otherwise not show
  // in the time.
  p->Update(0.25f);
  const float fTime = Time(p);
  ASSERT_GT(fTime, 0.0f);

  const S_VECTOR4 other = {7.0f, 8.0f, 9.0f, 1.0f};
  // Every argument differs from the first attach, but only the owner and the node are taken over.
  // Position, scale and options belong to the start and stay as they were.
  p->AttachToNode(pOwnerB, 6, &other, 3.0f, 0);
  EXPECT_EQ(p->m_pOwner, pOwnerB);
  EXPECT_EQ(First(p).GetLocalMatrix().m[13], 2.0f);  // not restarted, not moved
  EXPECT_EQ(Time(p), fTime);
  EXPECT_EQ(p->m_dwOptions, Effect::kEffectOptionView1Only);
  S_MATRIX44 world;
  First(p).GetNodeMatrix(0, &world);  // hangs on B's node now
  S_MATRIX44 expected;
  First(p).GetLocalMatrix();
  // The expected matrix is built from B's node 6 and the unchanged local matrix, which shows that
  // the engine's parent link moved along with m_pOwner.
  pOwnerB->MultiplyNodeMatrix(6, &expected, &First(p).GetLocalMatrix());
  EXPECT_EQ(world.m[13], expected.m[13]);
}

TEST_F(NormalEffectTest, AFinishedEffectWithDetachPendingDetachesAndClearsItsOwner) {
  CNormalEffectObject* p = Instance(kShort);
  zeb2::IModelAttachment* pOwner = &First(Instance(kPlain));
  p->AttachToNode(pOwner, 1, nullptr, 1.0f, 0);
  p->m_dwFlags |= Effect::kNormalEffectRunning;
  // Detaching with true only marks the detach as pending, so the effect stays on its owner until
  // it has played out.
  p->Detach(true);
  EXPECT_EQ(p->m_pOwner, pOwner);  // lets it finish first
  // The clock passes 0.5 during this update, but the end is only noticed at the start of the next
  // one. The instance therefore counts as playing for one more update and keeps its owner that
  // long.
  p->Update(1.0f);                  // plays past its 0.5
  EXPECT_TRUE(IsNormalEffectPlaying(p));
  p->Update(1.0f);
  EXPECT_FALSE(IsNormalEffectPlaying(p));
  EXPECT_EQ(p->m_pOwner, nullptr);
  EXPECT_EQ(p->m_dwFlags, 0u);
  // The pending detach has to reach both containers. One left linked would still follow an owner
  // that the instance no longer knows about.
  for (uint32_t i = 0; i < 2; ++i) {
    zeb2::CEffectContainer* c = p->m_pObject->GetContainer(i);
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_EQ(c->GetActive(), 0u);
    S_MATRIX44 world;
    c->GetNodeMatrix(0, &world);  // no parent: its own local matrix
    EXPECT_EQ(world.m[12], c->GetLocalMatrix().m[12]);
  }
}

TEST_F(NormalEffectTest, TimeStopFreezesEveryTypeButTheThreeThatPlayThrough) {
  CNormalEffectObject* pPlain = Instance(kPlain);
  CNormalEffectObject* pThrough = Instance(kFrozenPlays);
  pPlain->Start(kAt, 1.0f, 0);
  pThrough->Start(kAt, 1.0f, 0);
  // Set after both starts, so the two instances differ only in their type when the updates come.
  GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
  pPlain->Update(0.5f);
  pThrough->Update(0.5f);
  EXPECT_EQ(Time(pPlain), 0.0f);
  EXPECT_EQ(Time(pThrough), 0.5f);
  GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
  pPlain->Update(0.5f);
  // The stopped update is lost and not caught up: two updates of 0.5 leave the clock at 0.5, not
  // 1.0.
  EXPECT_EQ(Time(pPlain), 0.5f);
}

TEST_F(NormalEffectTest, SubmitHonoursViewsSkipAndBattleOver) {
  struct Case {
    uint32_t dwType;
    uint32_t dwOptions;
    uint32_t dwView;
    bool bSkip;
    bool bBattleOver;
    bool bDrawn;
  };
  // The rows pair each view option with both views, then test the skip mark, then the end of the
  // battle with a type below and a type above the limit. The last row repeats kLate with the
  // battle still on, to show that the type can be drawn at all.
  const Case cases[] = {
      {kPlain, Effect::kEffectOptionView0Only, 0, false, false, true},
      {kPlain, Effect::kEffectOptionView0Only, 1, false, false, false},
      {kPlain, Effect::kEffectOptionView1Only, 0, false, false, false},
      {kPlain, Effect::kEffectOptionView1Only, 1, false, false, true},
      {kPlain, 0, 1, true, false, false},
      {kPlain, 0, 0, false, true, true},  // type 10: still drawn
      {kLate, 0, 0, false, true, false},
      {kLate, 0, 0, false, false, true},
  };
  for (const Case& c : cases) {
    CNormalEffectObject* p = Instance(c.dwType);
    p->Start(kAt, 1.0f, c.dwOptions);
    if (c.bSkip) p->m_dwFlags |= Effect::kNormalEffectSkipSubmit;
    if (c.bBattleOver) GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
    // The call is a query with a side effect: it uses up the skip mark, so calling it twice for
    // one draw would give two different answers.
    EXPECT_EQ(p->TakeSubmitTurn(c.dwView), c.bDrawn) << c.dwType << " options " << c.dwOptions << " view " << c.dwView;
    // Cleared inside the loop, or the rows after a battle-over case would run with the flag still
    // set.
    GetGameModeState().ClearFlagBits(kGameModeFlagBattleOver);
    if (c.bSkip) {
      EXPECT_TRUE(p->TakeSubmitTurn(c.dwView));  // one submit skipped only
    }
  }
}

TEST_F(NormalEffectTest, ResetDetachesOrIdlesAndClearsTheWords) {
  CNormalEffectObject* p = Instance(kPlain);
  zeb2::IModelAttachment* pOwner = &First(Instance(kPlain, 1));
  p->AttachToNode(pOwner, 2, nullptr, 1.0f, Effect::kEffectOptionView0Only);
  // Sets several flag bits beside the options and the owner, so that Reset has something to clear
  // in each word.
  p->m_dwFlags |= Effect::kNormalEffectRunning | Effect::kNormalEffectSkipSubmit;
  p->Update(0.5f);
  p->Reset();
  EXPECT_EQ(p->m_pOwner, nullptr);
  EXPECT_EQ(p->m_dwFlags, 0u);
  EXPECT_EQ(p->m_dwOptions, 0u);
  EXPECT_EQ(Time(p), 0.0f);  // rewound
  // The second instance has no owner, so Reset takes its other path and disables the containers
  // instead of detaching them.
  CNormalEffectObject* q = Instance(kPlain, 2);
  q->Start(kAt, 1.0f, 0);
  q->Reset();
  EXPECT_FALSE(First(q).IsEnabled());
  EXPECT_EQ(First(q).GetActive(), 0u);
}

// The container operations on an object without containers do nothing.
TEST_F(NormalEffectTest, AnObjectWithoutContainersIsNeverPlaying) {
  CNormalEffectObject* p = Instance(kEmpty);
  ASSERT_NE(p->m_pObject, nullptr);
  zeb2::CEffectObject* o = p->m_pObject;
  ASSERT_EQ(o->GetContainerCount(), 0u);
  const S_MATRIX44 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  // These calls have nothing to act on. They must come back without reaching for a first
  // container, which this object does not have.
  Effect::SetEffectObjectEnabled(o, true);
  Effect::RewindEffectObject(o);
  Effect::SetEffectObjectTranslation(o, kAt);
  Effect::SetEffectObjectMatrix(o, m);
  Effect::StopEffectObject(o);
  Effect::AdvanceEffectObject(o, 1.0f);
  Effect::DetachEffectObject(o);
  Effect::SetEffectObjectParam1(o, 1, &kAt);
  Effect::SetEffectObjectParam2(o, 1, &m);
  Effect::SetEffectObjectParam5(o, 1, &kAt, &kAt);
  Effect::SetEffectObjectParam10(o, 1, &m, &m);
  // The five setters share one signature, so they can be called through a list of function
  // pointers.
  for (auto* pf : {Effect::SetEffectObjectFloat3, Effect::SetEffectObjectFloat9, Effect::SetEffectObjectFloat10,
                   Effect::SetEffectObjectFloat11, Effect::SetEffectObjectFloat12})
    pf(o, 0.5f);
  Effect::SendEffectObjectPairCommands(o);
  EXPECT_FALSE(Effect::IsEffectObjectPlaying(o));
  p->Start(kAt, 1.0f, 0);
  p->Update(1.0f);
  // With no container to play, the object must not stay marked as running after an update, since
  // nothing could ever finish and clear the mark.
  EXPECT_EQ(p->m_dwFlags & Effect::kNormalEffectRunning, 0u);
}

TEST_F(NormalEffectTest, PlayingUntilEveryContainerHasFinished) {
  CNormalEffectObject* p = Instance(kShort);
  zeb2::CEffectObject* o = p->m_pObject;
  EXPECT_FALSE(Effect::IsEffectObjectPlaying(o));  // disabled containers count as finished
  p->Start(kAt, 1.0f, 0);
  EXPECT_TRUE(Effect::IsEffectObjectPlaying(o));
  // Advances the containers directly, past the instance's own Update, because that would move both
  // clocks together and they could not finish apart.
  o->GetContainer(0)->AdvanceTime(1.0f);  // the first one done, the second not
  EXPECT_TRUE(Effect::IsEffectObjectPlaying(o));
  o->GetContainer(1)->AdvanceTime(1.0f);
  EXPECT_FALSE(Effect::IsEffectObjectPlaying(o));
  // Every container takes the translation, the matrix and the detach.
  Effect::SetEffectObjectTranslation(o, kAt);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(o->GetContainer(i)->GetLocalMatrix().m[14], kAt.z);
}

// Definitions whose emitter track follows one of the emitter's own values back onto the
// emitter and rewrote its shape link or its spawn-link count every step (fuzz regression
// inputs): the reader refuses them, so the hub leaves their type out (it plays nothing)
// and reads the rest of the pack.
class EmitterTrackRewritesTest : public EffectHubTest {};

TEST_F(EmitterTrackRewritesTest, AnEmitterTrackFollowingOneOfItsValuesIsRefusedByTheReaderAndTheHub) {
  namespace regression = fuzz::regression;
  // The hub first starts with the ordinary sample definitions. The refused ones are fed in
  // afterwards, through a direct read on the running hub.
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (auto& type : tables.aTypes) type = {0, 0};
  tables.aTypes[kPlain][0] = 1;
  PutFixTables(tables);
  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);
  for (const auto* pFile : {&regression::kEmitterTrackRewritesShapeLink, &regression::kEmitterTrackRewritesLinkCount}) {
    const Bytes file(pFile->begin(), pFile->end());
    zeb2::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, static_cast<uint32_t>(file.size()));
    // Tests the reader on its own first, so a failure shows whether the reader or the hub's
    // handling of its refusal is at fault.
    zeb2::CEffectData* pData = zeb2::CEffectData::Load(&stream, Effect::GetEffectGameAllocator());
    EXPECT_EQ(pData, nullptr) << "the reader refuses the definition";
    // Reached only if the load wrongly succeeds. The expectation above does not end the test, so
    // the data still has to be released.
    if (pData != nullptr) pData->Release();

    Items definitions = tools::SampleEffectDefinitionItems();
    definitions[kPlain] = file;
    const tools::S_EFFECT_PACK_FILES pack = tools::BuildEffectPack(definitions);
    // A refused definition does not make the whole read fail: the call returns true and the
    // refusal shows in the count.
    EXPECT_TRUE(pHub->ReadEffectDefinitions(pack.abyIndex.data(), static_cast<uint32_t>(pack.abyIndex.size()),
                                            pack.abyData.data(), static_cast<uint32_t>(pack.abyData.size())));
    // Still 1 on the second pass, so the count belongs to the latest read and does not add up over
    // the reads.
    EXPECT_EQ(pHub->GetRefusedDefinitionCount(), 1u);
    EXPECT_EQ(pHub->GetInstances(kPlain), nullptr) << "the refused type has no instance";
    uint32_t dwHandle = kEffectHandleNone;
    EXPECT_FALSE(pHub->PlayEffectInstance(kPlain, S_VECTOR4{100.0f, 5.0f, 200.0f, 1.0f}, 1.0f, 0, &dwHandle));
    // Updates must keep working with the type left out, including on the hub that is about to read
    // a second pack.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pHub->Update());
  }
}

// A definition whose spawn link samples a shape found over its own transform stream (a
// fuzz regression input), played through the hub: it spawns, and the stream in the
// instance's image keeps the words the load checked.
class ShapeOverStreamTest : public EffectHubTest {};

TEST_F(ShapeOverStreamTest, ASpawnLinkSamplingAShapeOverItsOwnStreamPlaysHarmlessly) {
  namespace regression = fuzz::regression;
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (auto& type : tables.aTypes) type = {0, 0};
  tables.aTypes[kPlain][0] = 1;
  PutFixTables(tables);
  Items definitions = tools::SampleEffectDefinitionItems();
  const auto& file = regression::kShapeBindOverStream;
  definitions[kPlain].assign(file.begin(), file.end());
  PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);

  uint32_t dwHandle = kEffectHandleNone;
  ASSERT_TRUE(pHub->PlayEffectInstance(kPlain, S_VECTOR4{100.0f, 5.0f, 200.0f, 1.0f}, 1.0f, 0, &dwHandle));
  // The handle leads back to the instance that was chosen for the play, so the test watches the
  // one that really runs.
  CNormalEffectObject* p = pHub->GetNormalEffectObject(dwHandle);
  ASSERT_NE(p, nullptr);
  zeb2::CEffect* pEffect = p->m_pObject->GetContainer(0)->GetEffect(0);
  ASSERT_NE(pEffect, nullptr);
  // The kind has to be checked before the static cast below, which does no checking of its own.
  ASSERT_EQ(pEffect->GetKind(), zeb2::kEffectKindParticle);
  auto* pParticles = static_cast<zeb2::CParticleEffect*>(pEffect);
  const Bytes stream(file.begin() + regression::kShapeBindStreamAt, file.begin() + regression::kShapeBindStreamEnd);
  // The stream's constants are offsets in the file. Subtracting the offset where the image begins
  // turns them into an offset in the instance's image.
  const uint8_t* pStream = pParticles->GetImage() + (regression::kShapeBindStreamAt - regression::kShapeBindImageAt);
  ASSERT_TRUE(std::equal(stream.begin(), stream.end(), pStream)) << "the image holds the stream as loaded";

  uint32_t dwMost = 0;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(pHub->Update());
    uint32_t dwCount = 0, dwBytes = 0;
    pParticles->GetStatistics(&dwCount, &dwBytes);
    // Keeps the highest count seen, because particles may have died again by the last update and a
    // final count of 0 would not prove that none were spawned.
    dwMost = std::max(dwMost, dwCount);
  }
  EXPECT_GT(dwMost, 0u) << "the spawn link spawned";
  // pStream points into the live image, so this second comparison sees any word the 30 updates
  // wrote over the stream.
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), pStream)) << "the stream keeps its checked words";
}

}  // namespace effect_test::normal_object
