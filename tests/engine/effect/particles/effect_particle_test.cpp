// The particle effect: load, the ending phase in both modes, the alive test, bursts,
// element commands, prewarm, and the two halves of a step against the whole step.
#include "engine/effect/particles/effect_particle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/effect/effect_spawn_tries.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

class ParticleEffectTest : public test::ParticleFixture {};

TEST_F(ParticleEffectTest, LoadReturnsThePositionAfterTheImageAndValidates) {
  const size_t nUnit = AddUnit();
  AddEmitter(2.0f, {AddLink(nUnit)});
  const std::vector<uint8_t> file = File();
  ASSERT_TRUE(ValidateEffectData(file.data(), file.size()));
  const uint8_t* pEnd = nullptr;
  CParticleEffect* p = Create(file, false, &pEnd);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pEnd, file.data() + file.size()) << "the image ends the file";
  EXPECT_EQ(p->GetSystem()->pOwner.get(), p);
  EXPECT_FLOAT_EQ(p->GetSystem()->fFade, 1.0f);
  EXPECT_EQ(p->GetSystem()->dwRunWord, 1u) << "a reset makes 0 into 1";
  p->Update(1.0f);
  EXPECT_EQ(Live(p), 2u);
}

// A file's image holds its run-time words as stored. The system's ending state, fade and
// owner, the unit's block pointers, run word and hook, and the spawn link's batch count,
// index, velocity and speed are cleared by the load before the reset reads them: filled
// with 0xA5, the effect runs as a clean one and gives every block back. The pointers the
// checked image leaves to run time (the emitter frame's objects, the link's context) must
// be 0 in the file: the image check refuses them.
TEST_F(ParticleEffectTest, RunTimeWordsTheFileHoldsAreClearedAtLoadOrRefused) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  const size_t nEmitter = AddEmitter(2.0f, {nLink});
  const size_t nImage = m_Emit.ImageAt();
  tools::FinishEffectImage(&m_Bytes, nImage, m_Spec);
  const auto file = [&](std::initializer_list<std::pair<size_t, size_t>> filled) {
    std::vector<uint8_t> image(m_Bytes.begin() + static_cast<std::ptrdiff_t>(nImage), m_Bytes.end());
    for (const auto& [nAt, nBytes] : filled) std::memset(image.data() + (nAt - nImage), 0xA5, nBytes);
    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, image);
    tools::SEffectDataLayout layout;
    std::vector<uint8_t> bytes = writer.Build(&layout);
    m_nRecordAt = layout.recordAt[0][0];
    return bytes;
  };
  const std::vector<uint8_t> objects = file({{nEmitter + kEffectEmitterFrameAt + offsetof(S_EFFECT_LINK_FRAME, abObjectA), 16}});
  EXPECT_FALSE(ValidateEffectData(objects.data(), objects.size()));
  const std::vector<uint8_t> context = file({{nLink + kEffectSpawnLinkContextAt, 8}});
  EXPECT_FALSE(ValidateEffectData(context.data(), context.size()));

  const std::vector<uint8_t> cleared =
      file({{nImage + offsetof(S_PARTICLE_SYSTEM, wEnding), 2},
            {nImage + offsetof(S_PARTICLE_SYSTEM, fEndingSpent), 4},
            {nImage + offsetof(S_PARTICLE_SYSTEM, fFade), 12},  // the fade, the owner, the second run word
            {nUnit + kEffectUnitSharedPoolAt, kEffectUnitGapStartAt - kEffectUnitSharedPoolAt},
            {nLink + kEffectSpawnLinkBatchCountAt, kEffectSpawnLinkContextAt - kEffectSpawnLinkBatchCountAt},
            {nLink + kEffectSpawnLinkSpeedAt, 4}});
  ASSERT_TRUE(ValidateEffectData(cleared.data(), cleared.size()));
  CParticleEffect* p = Create(cleared);
  ASSERT_NE(p, nullptr);
  const S_PARTICLE_SYSTEM* pSystem = p->GetSystem();
  EXPECT_EQ(pSystem->pOwner.get(), p);
  EXPECT_EQ(pSystem->wEnding, 0u);
  EXPECT_EQ(pSystem->fEndingSpent, 0.0f);
  EXPECT_FLOAT_EQ(pSystem->fFade, 1.0f);
  p->Update(1.0f);
  p->Update(1.0f);
  EXPECT_EQ(Live(p), 4u);
  EXPECT_TRUE(p->IsAlive());
}

TEST_F(ParticleEffectTest, StopWithoutEndingModeChangesNothing) {
  AddUnit();
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> before(p->GetImage(), p->GetImage() + p->GetSystem()->dwSize);
  p->Stop();
  EXPECT_EQ(std::memcmp(before.data(), p->GetImage(), before.size()), 0);
  EXPECT_FALSE(p->IsAlive());
}

// Linear, T = 2, steps of 0.5: 0.75, 0.5, 0.25, 0; at 0 with nothing alive the shared
// blocks go and the effect hides.
TEST_F(ParticleEffectTest, LinearEndingPhase) {
  AddUnit(64, kEffectUnitEnabled | kEffectUnitSharedPool);
  m_Spec.wEndingMode = 1;
  m_Spec.fEndingTime = 2.0f;
  CParticleEffect* p = Create(File(), true);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(Bytes(p), 0u);
  p->Stop();
  for (float fExpected : {0.75f, 0.5f, 0.25f}) {
    p->Update(0.5f);
    EXPECT_FLOAT_EQ(p->GetSystem()->fFade, fExpected);
    EXPECT_EQ(p->GetSystem()->wEnding, 1);
    EXPECT_TRUE(p->GetState() & kEffectStateVisible);
  }
  p->Update(0.5f);
  EXPECT_EQ(p->GetSystem()->fFade, 0.0f);
  EXPECT_EQ(p->GetSystem()->wEnding, 0);
  EXPECT_FALSE(p->GetState() & kEffectStateVisible);
  EXPECT_EQ(Bytes(p), 0u) << "the shared block given back";
  // A reset brings the fade back.
  p->Reset();
  EXPECT_FLOAT_EQ(p->GetSystem()->fFade, 1.0f);
}

TEST_F(ParticleEffectTest, ExponentialEndingPhase) {
  AddUnit();
  m_Spec.wEndingMode = 2;
  m_Spec.fEndingTime = 3.0f;
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  p->Stop();
  float fExpected = 1.0f;
  int nSteps = 0;
  while (p->GetSystem()->wEnding && nSteps < 1000) {
    p->Update(0.1f);
    fExpected *= 1.0f - 3.0f * 0.1f / 3.0f;
    if (p->GetSystem()->wEnding) {
      EXPECT_NEAR(p->GetSystem()->fFade, fExpected, 1e-6f);
      EXPECT_GE(p->GetSystem()->fFade, kEffectFadeDone);
    }
    ++nSteps;
  }
  EXPECT_LT(p->GetSystem()->fFade, kEffectFadeDone);
  EXPECT_NEAR(nSteps, std::ceil(std::log(kEffectFadeDone) / std::log(0.9f)), 1.0f);
}

// An ending time of 0, below 0 or not finite ends the fade at once.
TEST_F(ParticleEffectTest, EndingTimesThatCannotBeDividedEndAtOnce) {
  for (float T : {0.0f, -1.0f, NAN, INFINITY}) {
    for (uint16_t wMode : {1, 2}) {
      m_Bytes.clear();
      m_Emit = tools::CEffectEmitWriter(&m_Bytes);
      m_Spec = {};
      AddUnit();
      m_Spec.wEndingMode = wMode;
      m_Spec.fEndingTime = T;
      CParticleEffect* p = Create(File());
      ASSERT_NE(p, nullptr);
      p->Stop();
      p->Update(0.5f);
      EXPECT_EQ(p->GetSystem()->fFade, 0.0f) << T << " mode " << wMode;
      EXPECT_FALSE(p->GetState() & kEffectStateVisible);
    }
  }
}

// Emitters count as alive only while the fade is at least 0.0011920929.
TEST_F(ParticleEffectTest, FadedEmittersAreNotAlive) {
  AddEmitter(1.0f, {});
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  p->Update(0.1f);
  ASSERT_TRUE(p->IsAlive());
  p->GetSystem()->fFade = 0.0011f;
  EXPECT_FALSE(p->IsAlive());
  p->GetSystem()->fFade = 0.0012f;
  EXPECT_TRUE(p->IsAlive());
}

TEST_F(ParticleEffectTest, BurstsEmitWholeParticlesFromEveryEmitter) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  AddEmitter(0.0f, {nLink});
  AddEmitter(0.0f, {nLink});
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  p->EmitBurst(2.7f);
  EXPECT_EQ(Live(p), 4u);
  for (float f : {0.0f, -1.0f, NAN}) p->EmitBurst(f);
  EXPECT_EQ(Live(p), 4u);
  // Through the command word too (kind 4, code 128, the count's bits as the block word).
  const float fCount = 1.5f;
  uint32_t dwBits;
  std::memcpy(&dwBits, &fCount, 4);
  p->SetParameter(MakeEffectCommand(kEffectCommandBurst, kEffectElementSelf), reinterpret_cast<void*>(uintptr_t{dwBits}));
  EXPECT_EQ(Live(p), 6u);
}

TEST_F(ParticleEffectTest, UnitCommandsReachTheIndexedUnitOrAll) {
  for (int i = 0; i < 5; ++i) AddUnit();
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  auto alpha = [&](uint32_t i) {
    return EffectUnitTemplate(EffectImageElement(p->GetImage(), kEffectListUnits, i))[35];
  };
  S_EFFECT_PARAM param{};
  param.dwId = 12;  // the template's alpha byte
  param.wType = kEffectParamInt;
  param.nValue = 40;
  p->SetParameter(MakeEffectCommand(kEffectCommandValue, kEffectElementUnitTemplates, 3), &param);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(alpha(i), i == 3 ? 40 : 255) << i;
  param.nValue = 70;
  p->SetParameter(MakeEffectCommand(kEffectCommandValue, kEffectElementUnitTemplates, 255), &param);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(alpha(i), 70) << i;
  // An index past the list reaches nothing; a code outside 145 to 149 neither.
  param.nValue = 9;
  p->SetParameter(MakeEffectCommand(kEffectCommandValue, kEffectElementUnitTemplates, 5), &param);
  p->SetParameter(MakeEffectCommand(kEffectCommandValue, 150, 255), &param);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(alpha(i), 70) << i;
}

TEST_F(ParticleEffectTest, PrewarmRunsTheImagesSteps) {
  for (uint32_t dwSteps : {0u, 3u}) {
    m_Bytes.clear();
    m_Emit = tools::CEffectEmitWriter(&m_Bytes);
    m_Spec = {};
    const size_t nUnit = AddUnit();
    AddEmitter(2.0f, {AddLink(nUnit)});
    m_Spec.dwPrewarmCount = dwSteps;
    m_Spec.fPrewarmStep = 0.5f;
    CParticleEffect* p = Create(File());
    ASSERT_NE(p, nullptr);
    p->Prewarm();
    EXPECT_EQ(Live(p), 2 * dwSteps);
  }
}

// A prewarm of the most steps the load allows, each step spending the effect's whole
// spawn budget on particles that die at once, ends after the steps that reach its work bound.
TEST_F(ParticleEffectTest, APrewarmEndsOnceItsStepsHaveDoneItsMostWork) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  const size_t nUnit = AddUnit(64, kEffectUnitEnabled | kEffectUnitGrow);
  const size_t nLink = AddLink(nUnit);
  AddEmitter(1.0f, {nLink});
  // Particles of life 0 that die at their age (the template's life at 88); a count of
  // 1e10 (the immediate after the count block's head and opcode).
  uint8_t* pUnit = m_Bytes.data() + nUnit;
  EffectStoreU32(pUnit, kEffectUnitLifeFlagsAt, kEffectLifeKillAtAge);
  EffectStoreFloat(EffectUnitTemplate(pUnit), 88, 0.0f);
  const size_t nCount = nLink + tools::kEffectSpawnLinkWriterCountAt;
  EffectStoreFloat(m_Bytes.data() + nCount + EffectLoadS32(m_Bytes.data(), nCount), 16, 1e10f);
  m_Spec.dwPrewarmCount = kEffectMaxPrewarmSteps;
  m_Spec.fPrewarmStep = 1.0f / 30.0f;
  CParticleEffect* p = Create(File());
  ASSERT_NE(p, nullptr);
  p->Prewarm();
  uint8_t* pEmitter = EffectImageElement(p->GetImage(), kEffectListEmitters, 0);
  // The emitter's total counts its steps (rate 1 a step); each step does its own step,
  // no live particle and the whole spawn budget of the effect.
  const uint64_t nStepWork = 1 + uint64_t{kEffectSpawnsPerUpdate};
  EXPECT_EQ(EffectLoadFloat(pEmitter, kEffectEmitterTotalAt),
            static_cast<float>((kEffectPrewarmMostWork + nStepWork - 1) / nStepWork));
  EXPECT_EQ(Live(p), 0u);
}

// The tries an effect's units run between two of its updates stop at the effect's
// budget, whichever way they are asked for: its step, a burst, spawns at given places
// (every repeat of a place), and the spawns its holder gives a room of their own after a
// step. Four units of particles that die at once, each fed by a link of count 1e10:
// each unit alone would take its own 65,536 tries.
struct SBudgetWay {
  const char* pName;
  void (*pfnAsk)(CParticleEffect* p);
};

void StepOnce(CParticleEffect* p) { p->Update(1.0f / 30.0f); }
void BurstOf3e38(CParticleEffect* p) { p->EmitBurst(3e38f); }
void SpawnAtEveryRepeat(CParticleEffect* p) {
  const S_VECTOR4 at{1, 2, 3, 1};
  S_EFFECT_SPAWN_BLOCK block{0xFFFFFFFFu, kEffectSpawnPosition, &at, nullptr};
  p->SetParameter(MakeEffectCommand(kEffectCommandTransform, kEffectElementEmitters), &block);
}

const SBudgetWay kBudgetWays[] = {
    {"Step", &StepOnce},
    {"Burst", &BurstOf3e38},
    {"SpawnsAtGivenPlaces", &SpawnAtEveryRepeat},
};

class EffectBudgetWayTest : public test::ParticleFixture, public testing::WithParamInterface<SBudgetWay> {
 protected:
  // The budget's tries, and at most the one that found it spent (a unit counts every
  // particle it was asked for).
  static void ExpectBudgetTries(uint64_t nTries, uint64_t nBudget) {
    EXPECT_GE(nTries, nBudget);
    EXPECT_LE(nTries, nBudget + 1);
  }
  CParticleEffect* CreateHungry() {
    std::vector<size_t> links;
    for (int i = 0; i < 4; ++i) {
      const size_t nUnit = AddUnit(64, kEffectUnitEnabled | kEffectUnitGrow);
      uint8_t* pUnit = m_Bytes.data() + nUnit;
      EffectStoreU32(pUnit, kEffectUnitLifeFlagsAt, kEffectLifeKillAtAge);
      EffectStoreFloat(EffectUnitTemplate(pUnit), 88, 0.0f);
      const size_t nLink = AddLink(nUnit);
      const size_t nCount = nLink + tools::kEffectSpawnLinkWriterCountAt;
      EffectStoreFloat(m_Bytes.data() + nCount + EffectLoadS32(m_Bytes.data(), nCount), 16, 1e10f);
      links.push_back(nLink);
    }
    AddEmitter(1.0f, links);
    return Create(File());
  }
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(60)};
};

TEST_P(EffectBudgetWayTest, TheTriesItsUnitsRunStopAtTheEffectsBudget) {
  CParticleEffect* p = CreateHungry();
  ASSERT_NE(p, nullptr);
  for (uint32_t dwAllowance : {kEffectSpawnsPerUpdate, 100u}) {
    SCOPED_TRACE(dwAllowance);
    p->SetSpawnAllowance(dwAllowance);
    p->Reset();
    const uint64_t nBefore = GetParam().pfnAsk == &StepOnce ? 0 : test::CountUnitTries(p);
    GetParam().pfnAsk(p);
    ExpectBudgetTries(test::CountUnitTries(p) - nBefore, dwAllowance);
    EXPECT_EQ(Live(p), 0u) << "every particle died in its first step";
  }
  // After a step that took 100 tries, the spawns given a room of their own take that
  // room, and never more than the effect's own bound leaves.
  p->SetSpawnAllowance(100);
  StepOnce(p);
  for (const auto& [dwRoom, dwTaken] : {std::pair{300u, 300u}, std::pair{kEffectSpawnsPerUpdate, kEffectSpawnsPerUpdate - 400}}) {
    SCOPED_TRACE(dwRoom);
    p->SetSpawnRoom(dwRoom);
    const uint64_t nBefore = test::CountUnitTries(p);
    if (GetParam().pfnAsk == &StepOnce) {
      BurstOf3e38(p);
    } else {
      GetParam().pfnAsk(p);
    }
    ExpectBudgetTries(test::CountUnitTries(p) - nBefore, dwTaken);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, EffectBudgetWayTest, testing::ValuesIn(kBudgetWays),
                         [](const testing::TestParamInfo<SBudgetWay>& info) { return std::string(info.param.pName); });

// The game thread's half and the worker's half of 60 steps leave the image and the
// particles as 60 whole steps do, with the same random draws.
TEST_F(ParticleEffectTest, TwoHalvesEqualTheWholeStep) {
  const size_t nUnit = AddUnit(256, kEffectUnitEnabled, true);
  AddEmitter(3.0f, {AddLink(nUnit)});
  const std::vector<uint8_t> file = File();
  CParticleEffect* pWhole = Create(file);
  CParticleEffect* pHalves = Create(file);
  ASSERT_TRUE(pWhole && pHalves);
  plat::crt_srand(77);
  for (int i = 0; i < 60; ++i) pWhole->StepSystem(1.0f / 60.0f);
  plat::crt_srand(77);
  for (int i = 0; i < 60; ++i) {
    pHalves->StepPosted(1.0f / 60.0f);
    pHalves->StepWorker(1.0f / 60.0f);
  }
  // The images, less the words that name their own effect and blocks.
  std::vector<uint8_t> a(pWhole->GetImage(), pWhole->GetImage() + pWhole->GetSystem()->dwSize);
  std::vector<uint8_t> b(pHalves->GetImage(), pHalves->GetImage() + pHalves->GetSystem()->dwSize);
  for (auto* v : {&a, &b}) {
    std::memset(v->data() + offsetof(S_PARTICLE_SYSTEM, pOwner), 0, 4);
    std::memset(v->data() + nUnit + kEffectUnitSharedPoolAt, 0, 12);
  }
  EXPECT_EQ(a, b);
  ASSERT_EQ(Live(pWhole), Live(pHalves));
  EXPECT_EQ(Live(pWhole), 180u);
  const uint8_t* pu = EffectImageElement(pWhole->GetImage(), kEffectListUnits, 0);
  const uint8_t* qu = EffectImageElement(pHalves->GetImage(), kEffectListUnits, 0);
  const S_EFFECT_NODE* x = EffectUnitFirstBlock(pu)->pUsedHead;
  const S_EFFECT_NODE* y = EffectUnitFirstBlock(qu)->pUsedHead;
  for (; x && y; x = x->pNext.get(), y = y->pNext.get())
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(x) + 16, reinterpret_cast<const uint8_t*>(y) + 16,
                          test::kParticleSize - 16),
              0);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(y, nullptr);
}

// --- the image check ------------------------------------------------------------------------

TEST_F(ParticleEffectTest, ImageCheckKeepsTheMotionRecordsRunTimeWritesApart) {
  // A unit whose integrator (a record of kind 3, no fields) lies inside its volume
  // trigger's link frame, which every reset and step rewrites: the integrator's kind
  // would become whatever the frame's matrix holds.
  const size_t nUnit = AddUnit();
  AddEmitter(1.0f, {AddLink(nUnit)});
  const float shell[] = {0.0f, 3.0f, 0.0f, 6.2831853f, 0.0f, 3.1415927f};
  const size_t nTrigger = m_Motion.Trigger(0, 0, tools::kEffectIdentity, 0, shell);
  m_Motion.Point(nUnit + kEffectUnitTriggerAt, nTrigger);
  const size_t nInside = nTrigger + kEffectVolumeTriggerLinkAt + 16;
  tools::FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
  std::vector<uint8_t> image = m_Bytes;
  ASSERT_TRUE(ValidateEffectParticleImage(image.data(), image.size()));
  for (uint32_t i = 0; i < 4; ++i) EffectStoreU32(image.data(), nInside + 4 * i, i == 0 ? 16 : i == 1 ? 3 : 0);
  EffectStoreU32(image.data(), nUnit + kEffectUnitIntegratorAt, static_cast<uint32_t>(nInside - (nUnit + kEffectUnitIntegratorAt)));
  EXPECT_FALSE(ValidateEffectParticleImage(image.data(), image.size()));
}

// A self-relative word at nEntry pointed at nTo.
void PointEntry(std::vector<uint8_t>& b, size_t nEntry, size_t nTo) {
  EffectStoreU32(b.data(), nEntry, static_cast<uint32_t>(nTo - nEntry));
}
// A constant source's head (size 64, kind 1) at nAt, the rest of its 64 bytes zeros.
void ConstantAt(std::vector<uint8_t>& b, size_t nAt) {
  std::memset(b.data() + nAt, 0, 64);
  EffectStoreU32(b.data(), nAt, 64);
  EffectStoreU32(b.data(), nAt + 4, 1);
}

TEST_F(ParticleEffectTest, ImageCheckKeepsTheVectorSourcesRunTimeWritesApart) {
  // Sources write their reset mark (8), elapsed time (16), the fields their reset
  // restores, their tracks' flags and a group's link frame at run time: none of it may
  // land on what another record relies on. Each case moves records of a good image onto
  // others so that every record still passes its own check.
  const size_t nUnit = AddUnit();
  AddEmitter(1.0f, {AddLink(nUnit)});
  const size_t nGroup = m_Motion.Group(1, 0);
  m_Motion.ChildOf(nGroup, 0, m_Motion.Constant({0, 1, 0, 0}));
  m_Spec.vectorSources = {nGroup, m_Motion.Constant({1, 0, 0, 0}), m_Motion.Constant({0, 0, 1, 0})};
  tools::SEffectCurveSpec curve;
  curve.afP = {0.0f, 1.0f, 2.0f, 3.0f, 0, 0, 0};
  const size_t nTrack = tools::CEffectElementWriter(&m_Bytes).CurveTrack(0, 32, 16, curve);
  tools::ByteWriter w(&m_Bytes);
  w.AlignTo(16);
  const size_t nScratch = w.GetSize();
  w.WriteZeros(128);
  tools::FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
  ASSERT_TRUE(ValidateEffectParticleImage(m_Bytes.data(), m_Bytes.size()));

  const size_t nField = offsetof(S_PARTICLE_SYSTEM, anTable) + 4 * size_t{kEffectListVectorSources};
  struct SAt {
    size_t nTable, nGroup, nLink, nSource, nTrack, nTemplate, nScratch;
  } const at{nField + EffectLoadS32(m_Bytes.data(), nField),
             nGroup,
             nGroup + kEffectVectorGroupLinkAt + EffectLoadS32(m_Bytes.data(), nGroup + kEffectVectorGroupLinkAt),
             m_Spec.vectorSources[1],
             nTrack,
             static_cast<size_t>(EffectUnitTemplate(m_Bytes.data() + nUnit) - m_Bytes.data()),
             nScratch};
  struct SCase {
    const char* pWhat;
    void (*pDamage)(std::vector<uint8_t>&, const SAt&);
  };
  const SCase kCases[] = {
      {"a source's reset restores its fields over the next source's head",
       [](std::vector<uint8_t>& b, const SAt& a) {
         ConstantAt(b, a.nScratch + 32);
         EffectStoreU32(b.data(), a.nScratch, 64);
         EffectStoreU32(b.data(), a.nScratch + 4, 1);
         PointEntry(b, a.nTable + 4, a.nScratch);
         PointEntry(b, a.nTable + 8, a.nScratch + 32);
       }},
      {"a group's child whose reset mark and elapsed time fall on another source's fields",
       [](std::vector<uint8_t>& b, const SAt& a) {
         ConstantAt(b, a.nScratch);
         ConstantAt(b, a.nScratch + 32);
         PointEntry(b, a.nTable + 4, a.nScratch);
         PointEntry(b, a.nGroup + kEffectVectorGroupChildrenAt, a.nScratch + 32);
       }},
      {"a source inside a group's link frame",
       [](std::vector<uint8_t>& b, const SAt& a) {
         ConstantAt(b, a.nLink + 16);
         PointEntry(b, a.nTable + 4, a.nLink + 16);
       }},
      {"a source's track inside a unit's template, whose flag the step sets",
       [](std::vector<uint8_t>& b, const SAt& a) {
         const size_t nCopy = a.nTemplate + 128;
         std::memcpy(b.data() + nCopy, b.data() + a.nTrack, EffectLoadU32(b.data(), a.nTrack));
         EffectStoreU32(b.data(), a.nSource + kEffectVectorSourceTrackCountAt, 1);
         PointEntry(b, a.nSource + 24, a.nScratch);
         PointEntry(b, a.nScratch, nCopy);
       }},
  };
  for (const SCase& c : kCases) {
    std::vector<uint8_t> bad = m_Bytes;
    c.pDamage(bad, at);
    EXPECT_FALSE(ValidateEffectParticleImage(bad.data(), bad.size())) << c.pWhat;
  }
  // The track where it was written is fine.
  std::vector<uint8_t> good = m_Bytes;
  EffectStoreU32(good.data(), at.nSource + kEffectVectorSourceTrackCountAt, 1);
  PointEntry(good, at.nSource + 24, at.nScratch);
  PointEntry(good, at.nScratch, at.nTrack);
  EXPECT_TRUE(ValidateEffectParticleImage(good.data(), good.size()));
}

TEST_F(ParticleEffectTest, ImageCheckRefusesDamagedHeads) {
  const size_t nUnit = AddUnit();
  AddEmitter(1.0f, {AddLink(nUnit)});
  tools::FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
  const std::vector<uint8_t> good = m_Bytes;
  ASSERT_TRUE(ValidateEffectParticleImage(good.data(), good.size()));
  struct SCase {
    const char* pWhat;
    size_t nAt;
    uint32_t dwValue;
  } const kCases[] = {
      {"a size word unlike the payload", 0, static_cast<uint32_t>(good.size() - 4)},
      {"a unit count past the image", 16, 1u << 30},
      {"a unit count one too many", 16, 2},
      {"a unit table in the head", 32, static_cast<uint32_t>(-8)},
      {"a unit table past the end", 32, static_cast<uint32_t>(good.size())},
      {"3,601 prewarm steps", 64, 3601},
      {"an emitter entry into the head", 24, static_cast<uint32_t>(-24)},
  };
  for (const SCase& c : kCases) {
    std::vector<uint8_t> bad = good;
    EffectStoreU32(bad.data(), c.nAt, c.dwValue);
    EXPECT_FALSE(ValidateEffectParticleImage(bad.data(), bad.size())) << c.pWhat;
  }
  // A unit naming another image, and two lists sharing a record.
  std::vector<uint8_t> bad = good;
  EffectStoreU32(bad.data(), nUnit + 24, 4);
  EXPECT_FALSE(ValidateEffectParticleImage(bad.data(), bad.size()));
  std::vector<uint8_t> shared = good;
  const size_t nUnitTable = 32 + EffectLoadS32(good.data(), 32);
  const size_t nEmitterTable = 24 + EffectLoadS32(good.data(), 24);
  const size_t nEmitter = nEmitterTable + EffectLoadS32(good.data(), nEmitterTable);
  EffectStoreU32(shared.data(), nUnitTable, static_cast<uint32_t>(nEmitter - nUnitTable));
  EXPECT_FALSE(ValidateEffectParticleImage(shared.data(), shared.size()));
  // 3,600 prewarm steps are allowed.
  std::vector<uint8_t> most = good;
  EffectStoreU32(most.data(), 64, 3600);
  EXPECT_TRUE(ValidateEffectParticleImage(most.data(), most.size()));
}

// One size word before the image, counting itself, is the image's own first word. A
// file that puts a second size word inside (the image's own, 4 less) frames the same
// way, but its image is shifted by a word: one with elements is refused.
TEST_F(ParticleEffectTest, ASecondSizeWordShiftsTheImageAndIsRefused) {
  const size_t nUnit = AddUnit();
  AddEmitter(1.0f, {AddLink(nUnit)});
  tools::FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
  std::vector<uint8_t> nested;
  tools::ByteWriter(&nested).WriteU32(static_cast<uint32_t>(m_Bytes.size() + 4));
  nested.insert(nested.end(), m_Bytes.begin(), m_Bytes.end());
  for (bool bNested : {false, true}) {
    tools::CEffectDataWriter writer;
    const size_t c = writer.AddContainer();
    writer.AddEffect(c, kEffectKindParticle, {}, bNested ? nested : m_Bytes);
    const std::vector<uint8_t> file = writer.Build();
    EXPECT_EQ(ValidateEffectData(file.data(), file.size()), !bNested) << bNested;
  }
}

}  // namespace
}  // namespace zeb2
