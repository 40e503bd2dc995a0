// The load check of an effect definition stays near-linear in the file however its
// records point at one another (a file of many records sharing long streams and motion
// trees, and of many full tables, loads within seconds). It holds to a ceiling each count
// of entries that may name one record again and whose work nothing else bounds: a file at
// a ceiling loads, one a count over it is refused. The counts whose work their own bytes
// or the effect's spawn budget bound (a track's events, a stream's words, a spawn-link
// table's entries) have no ceiling: a file over the ceilings they once had loads and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effect/effect_data.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/expression/effect_expression_ops.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/byte_array_stream.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_spawn_tries.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/support/watchdog.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_group_writer.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace effect_load_bounds_test {

// Terms of the long streams: two words each.
constexpr uint32_t kLongTerms = 500;
// Terms of the force's stream, which every particle's step runs for each of the force
// list's entries: as long as lets a step fit an update's terms (kEffectWorkPerUpdate).
constexpr uint32_t kForceTerms = 100;

std::vector<uint8_t> FileOf(const std::vector<uint8_t>& image) {
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, image);
  return writer.Build();
}

// Tables full of entries over many records, and records that many references share:
// dwLinks spawn links, every scalar expression of each naming one stream of about a
// thousand words; dwEmitters emitters sharing one shape, each with a full table of
// dwTableEntries links spread over all of them; dwUnits units sharing one integrator
// whose force list names one force, with a vector stream of about two hundred words,
// nearly as often as a motion tree may reach.
std::vector<uint8_t> CrowdedImage(uint32_t dwLinks, uint32_t dwEmitters, uint32_t dwTableEntries, uint32_t dwUnits) {
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::CEffectMotionWriter motion(&bytes);
  const size_t nForce = motion.Begin(15);
  motion.Field(nForce, kEffectMotionStreamAt);
  {
    tools::CEffectExpressionWriter e(&bytes);
    e.Op(kEffectVectorWeightedSum).Word(kForceTerms);
    for (uint32_t i = 0; i < kForceTerms; ++i) e.Op(kEffectVectorRegisterV0).Float(0.001f);
  }
  motion.End(nForce);
  const std::vector<size_t> forces(kEffectMotionMaxReach - 1, nForce);
  const size_t nIntegrator = motion.ForceIntegrator(forces);

  tools::SEffectImageSpec spec;
  tools::SEffectUnitSpec unit;
  unit.attributes = {{9, 96}, {10, 112}, {27, 128}};  // position, velocity, mass
  for (uint32_t i = 0; i < dwUnits; ++i) {
    spec.units.push_back(tools::WriteEffectUnit(&bytes, unit).nUnitAt);
    motion.Point(spec.units.back() + tools::kEffectUnitWriterIntegratorAt, nIntegrator);
  }
  tools::CEffectExpressionWriter e(&bytes);
  const size_t nStream = e.ExpressionBlockHead();
  e.Op(kEffectScalarSum).Word(kLongTerms);
  for (uint32_t i = 0; i < kLongTerms; ++i) e.Immediate(0.001f);
  std::vector<size_t> links;
  for (uint32_t i = 0; i < dwLinks; ++i) {
    const size_t nLink = emit.SpawnLink({}, spec.units[i % spec.units.size()]);
    emit.PointExpression(nLink + kEffectSpawnLinkCountAt, nStream);
    for (size_t nAt : kEffectSpawnLinkExpressionWords) emit.PointExpression(nLink + nAt, nStream);
    links.push_back(nLink);
  }
  spec.spawnLinks = links;
  const size_t nShape = tools::CEffectElementWriter(&bytes).Shape(1, std::vector<float>{0.1f, 0.1f, 0.1f});
  std::vector<size_t> table(dwTableEntries);
  for (uint32_t i = 0; i < dwEmitters; ++i) {
    for (uint32_t k = 0; k < dwTableEntries; ++k)
      table[k] = links[(size_t{i} * dwTableEntries + k * 7919u) % links.size()];
    spec.emitters.push_back(emit.Emitter({}, nShape, table, {}));
  }
  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  return bytes;
}

TEST(EffectLoadBounds, AFileOfManySharedReferencesLoadsWithinSeconds) {
  const std::vector<uint8_t> file = FileOf(CrowdedImage(10000, 1000, 16, 6000));
  test::CReservationHeap heap(4 * file.size() + (1 << 20));
  ASSERT_TRUE(heap.IsReady());
  const auto start = std::chrono::steady_clock::now();
  {
    test_support::CWatchdog watchdog(std::chrono::seconds(5));
    CEffectData* pData = test::LoadEffectData(file, heap.Get());
    ASSERT_NE(pData, nullptr) << "the file passes the load check";
    pData->Release();
  }
  const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("bytes", std::to_string(file.size()));
  RecordProperty("load_seconds", std::to_string(fSeconds));
}

// The counts of a small image that holds one record of each family whose counts have
// a ceiling: a unit with its track table (every entry an event track) and operation
// list; a spawn link with its count stream; an emitter with its link and track tables;
// a vector source with its track table; a group with its four tables, its track table,
// its sub-emitters' link tables, a first child listed again, which may be a group
// listing a unit of its own again.
struct SCounts {
  uint32_t dwUnitTracks = 1;
  uint32_t dwEvents = 1;
  uint32_t dwOps = 1;
  uint32_t dwStreamWords = 5;
  uint32_t dwEmitterLinks = 1;
  uint32_t dwEmitterTracks = 1;
  uint32_t dwSourceTracks = 1;
  uint32_t dwGroupTracks = 1;
  uint32_t dwSubEmitters = 1;
  uint32_t dwSubEmitterLinks = 1;
  uint32_t dwGroupLinks = 1;
  uint32_t dwGroupChildren = 1;  // distinct children
  uint32_t dwGroupSources = 1;
  uint32_t dwChildListed = 1;    // entries of the child table naming the first child
  uint32_t dwNestedListed = 0;   // not 0: the first child is a group listing one unit this often
};

// A table of self-relative entries at the end of the bytes, each naming nTarget.
size_t TableOf(std::vector<uint8_t>* pBytes, size_t nTarget, uint32_t dwEntries) {
  tools::ByteWriter w(pBytes);
  w.AlignTo(4);
  const size_t nTable = w.GetSize();
  for (uint32_t i = 0; i < dwEntries; ++i) w.WriteI32(static_cast<int32_t>(int64_t(nTarget) - int64_t(w.GetSize())));
  return nTable;
}
void PointAt(std::vector<uint8_t>* pBytes, size_t nField, size_t nTarget) {
  tools::ByteWriter(pBytes).PutI32At(nField, static_cast<int32_t>(int64_t(nTarget) - int64_t(nField)));
}
// A count word and the table it counts, every entry naming nTarget.
void CountedTable(std::vector<uint8_t>* pBytes, size_t nCountAt, size_t nTableAt, size_t nTarget, uint32_t dwEntries) {
  tools::ByteWriter(pBytes).PutU32At(nCountAt, dwEntries);
  if (dwEntries > 0) PointAt(pBytes, nTableAt, TableOf(pBytes, nTarget, dwEntries));
}
// A scalar track (kind 4) writing an immediate at nOutput.
size_t ImmediateTrack(std::vector<uint8_t>* pBytes, int32_t nOutput, float fValue = 1.0f) {
  tools::CEffectElementWriter elements(pBytes);
  const size_t nTrack = elements.BeginTrack(4, nOutput);
  tools::CEffectExpressionWriter(pBytes).Immediate(fValue);
  elements.EndTrack(nTrack);
  return nTrack;
}

std::vector<uint8_t> CountedImage(const SCounts& c) {
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::CEffectMotionWriter motion(&bytes);
  tools::CEffectElementWriter elements(&bytes);
  tools::SEffectImageSpec spec;

  // The unit, its tracks all one event track, its operations all one that fits any unit.
  tools::SEffectUnitSpec unitSpec;
  unitSpec.ops.assign(c.dwOps, {1, 0});
  const size_t nUnit = tools::WriteEffectUnit(&bytes, unitSpec).nUnitAt;
  spec.units.push_back(nUnit);
  std::vector<tools::EffectEvent> events;
  for (uint32_t i = 0; i < c.dwEvents; ++i) events.push_back({0.01f * static_cast<float>(i), 1.0f});
  const size_t nEventTrack = elements.EventTrack(5, 36, 0, events);
  CountedTable(&bytes, nUnit + kEffectUnitTrackCountAt, nUnit + kEffectUnitTrackTableAt, nEventTrack, c.dwUnitTracks);

  // The spawn link, its count a polynomial of dwStreamWords words: opcode, count, an
  // immediate operand and the coefficients.
  const size_t nLink = emit.SpawnLink({}, nUnit);
  spec.spawnLinks.push_back(nLink);
  tools::CEffectExpressionWriter e(&bytes);
  const size_t nStream = e.ExpressionBlockHead();
  e.Op(kEffectScalarPolynomial).Word(c.dwStreamWords - 4).Immediate(0.5f);
  for (uint32_t i = 4; i < c.dwStreamWords; ++i) e.Float(1.0f);
  emit.PointExpression(nLink + kEffectSpawnLinkCountAt, nStream);

  // A unit of particles that die at once, fed 64 a batch (its block holds 65): it never
  // fills, so the emitter's batches go on until the effect's spawn budget refuses them.
  tools::SEffectUnitSpec dyingSpec;
  dyingSpec.byLifeFlags = kEffectLifeKillAtAge;
  dyingSpec.fLife = 0.0f;
  dyingSpec.dwCapacityB = 65;
  const size_t nDying = tools::WriteEffectUnit(&bytes, dyingSpec).nUnitAt;
  spec.units.push_back(nDying);
  const size_t nDyingLink = emit.SpawnLink({}, nDying);
  spec.spawnLinks.push_back(nDyingLink);
  const size_t nDyingCount = e.ExpressionBlockHead();
  e.Immediate(64.0f);
  emit.PointExpression(nDyingLink + kEffectSpawnLinkCountAt, nDyingCount);

  // The emitter, its tracks all one on its rate: 1e9 batches a step, far more than the
  // effect's spawn budget lets it try; its links all the first, then the dying unit's.
  const size_t nEmitterTrack = ImmediateTrack(&bytes, static_cast<int32_t>(kEffectEmitterRateAt), 1e9f);
  std::vector<size_t> emitterLinks(c.dwEmitterLinks, nLink);
  emitterLinks.push_back(nDyingLink);
  const std::vector<size_t> emitterTracks(c.dwEmitterTracks, nEmitterTrack);
  const size_t nShape = elements.Shape(1, std::vector<float>{0.1f, 0.1f, 0.1f});
  spec.emitters.push_back(emit.Emitter({}, nShape, emitterLinks, emitterTracks));

  // The vector source, its tracks all one on its value.
  const size_t nSource = motion.Constant({0, 1, 0, 0});
  spec.vectorSources.push_back(nSource);
  const size_t nSourceTrack = ImmediateTrack(&bytes, static_cast<int32_t>(kEffectVectorSourceDataAt));
  CountedTable(&bytes, nSource + kEffectVectorSourceTrackCountAt, nSource + 24, nSourceTrack, c.dwSourceTracks);

  // The group's children: the first (a unit, or a group listing a unit of its own), then
  // the others; a spawn link into the first; the sub-emitters sharing one point shape.
  std::vector<size_t> children;
  if (c.dwNestedListed > 0) {
    const size_t nGrandchild = tools::WriteEffectUnit(&bytes, {}).nUnitAt;
    spec.nestedUnits.push_back(nGrandchild);
    const size_t nInner = tools::WriteEffectGroup(&bytes, {}).nUnitAt;
    spec.nestedUnits.push_back(nInner);
    const std::vector<size_t> inner(c.dwNestedListed, nGrandchild);
    tools::WriteEffectGroupTables(&bytes, nInner, {}, {}, inner, {});
    children.assign(c.dwChildListed, nInner);
  } else {
    children.assign(c.dwChildListed, tools::WriteEffectUnit(&bytes, {}).nUnitAt);
    spec.nestedUnits.push_back(children.back());
  }
  for (uint32_t i = 1; i < c.dwGroupChildren; ++i) {
    children.push_back(tools::WriteEffectUnit(&bytes, {}).nUnitAt);
    spec.nestedUnits.push_back(children.back());
  }
  const size_t nGroupLink = emit.SpawnLink({}, children[0]);
  tools::SEffectGroupSpec groupSpec;
  groupSpec.rates.assign(c.dwSubEmitters, 0.0f);
  const size_t nGroup = tools::WriteEffectGroup(&bytes, groupSpec).nUnitAt;
  spec.units.push_back(nGroup);
  const size_t nPoint = elements.Shape(10, {});
  const std::vector<size_t> subLinks(c.dwSubEmitterLinks, nGroupLink);
  std::vector<size_t> subEmitters;
  for (uint32_t i = 0; i < c.dwSubEmitters; ++i)
    subEmitters.push_back(tools::WriteEffectSubEmitter(&bytes, nGroup, 0, i, nPoint, subLinks));
  const size_t nGroupSource = motion.Constant({1, 0, 0, 0});
  const size_t nGroupTrack =
      ImmediateTrack(&bytes, static_cast<int32_t>(tools::EffectGroupWriterAttributesAt(c.dwSubEmitters)));
  const std::vector<size_t> groupLinks(c.dwGroupLinks, nGroupLink), sources(c.dwGroupSources, nGroupSource),
      groupTracks(c.dwGroupTracks, nGroupTrack);
  tools::WriteEffectGroupTables(&bytes, nGroup, subEmitters, groupLinks, children, sources, groupTracks);

  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  return bytes;
}

// Whether the file of the image passes the load check and loads.
bool Loads(const std::vector<uint8_t>& image) {
  const std::vector<uint8_t> file = FileOf(image);
  test::CReservationHeap heap(4 * file.size() + (1 << 20));
  if (!heap.IsReady()) return false;
  const bool bChecked = ValidateEffectData(file.data(), file.size());
  CEffectData* pData = test::LoadEffectData(file, heap.Get());
  EXPECT_EQ(pData != nullptr, bChecked) << "the load agrees with its check";
  if (pData) pData->Release();
  return bChecked && pData != nullptr;
}

struct SCeiling {
  const char* pName;
  uint32_t SCounts::*pCount;
  uint32_t dwCeiling;
};

const SCeiling kCeilings[] = {
    {"TracksOfAUnit", &SCounts::dwUnitTracks, kEffectTrackTableMost},
    {"TracksOfAnEmitter", &SCounts::dwEmitterTracks, kEffectTrackTableMost},
    {"TracksOfAVectorSource", &SCounts::dwSourceTracks, kEffectTrackTableMost},
    {"TracksOfAGroup", &SCounts::dwGroupTracks, kEffectTrackTableMost},
    {"AttributeOperations", &SCounts::dwOps, kEffectAttributeOpsMost},
    {"SubEmittersOfAGroup", &SCounts::dwSubEmitters, kEffectGroupTableMost},
    {"VectorSourcesOfAGroup", &SCounts::dwGroupSources, kEffectGroupTableMost},
    {"PlacesAUnitIsReachedFrom", &SCounts::dwChildListed, kEffectUnitMostReached},
};

class EffectCeilingTest : public testing::TestWithParam<SCeiling> {};

TEST_P(EffectCeilingTest, AtTheCeilingTheFileLoadsAndOneOverItIsRefused) {
  const SCeiling& ceiling = GetParam();
  SCounts counts;
  counts.*ceiling.pCount = ceiling.dwCeiling;
  EXPECT_TRUE(Loads(CountedImage(counts))) << "at " << ceiling.dwCeiling;
  counts.*ceiling.pCount = ceiling.dwCeiling + 1;
  EXPECT_FALSE(Loads(CountedImage(counts))) << "at " << ceiling.dwCeiling + 1;
  // The refusal names the check and its reason (and the element it refused, when one).
  const std::vector<uint8_t> file = FileOf(CountedImage(counts));
  test::CReservationHeap heap(4 * file.size() + (1 << 20));
  ASSERT_TRUE(heap.IsReady());
  CByteArrayInputStream stream;
  stream.Open(file.data(), 0, static_cast<uint32_t>(file.size()));
  S_EFFECT_DATA_REFUSAL refusal;
  EXPECT_EQ(CEffectData::Load(&stream, heap.Get(), &refusal), nullptr);
  ASSERT_NE(refusal.pszCheck, nullptr);
  ASSERT_NE(refusal.pszWhy, nullptr);
  EXPECT_NE(std::string(refusal.pszCheck).find("ValidateEffect"), std::string::npos) << refusal.pszCheck;
  if (refusal.dwRecordAt != S_EFFECT_DATA_REFUSAL::kNoRecord) {
    EXPECT_LT(refusal.dwRecordAt, file.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, EffectCeilingTest, testing::ValuesIn(kCeilings),
                         [](const testing::TestParamInfo<SCeiling>& info) { return std::string(info.param.pName); });

// The counts that once had ceilings, one over each: a track's events and a stream's
// words (an apply or an evaluation reads each once, so their work grows with their own
// bytes), an emitter's and a sub-emitter's spawn-link entries (every entry an emission
// reaches takes a try of the effect's spawn budget), a group's spawn links (walked with a
// reset) and children (each also counts among the places its unit is reached from). The
// file loads, and its effect plays: the emitter asks for far more than the effect's
// budget, so each step's units run the budget's tries (and the one that finds it
// spent), and the particles step.
struct SReplacedCeiling {
  const char* pName;
  uint32_t SCounts::*pCount;
  uint32_t dwOldCeiling;
};

const SReplacedCeiling kReplacedCeilings[] = {
    {"EventsOfATrack", &SCounts::dwEvents, 64},
    {"WordsOfAStream", &SCounts::dwStreamWords, 1024},
    {"LinksOfAnEmitter", &SCounts::dwEmitterLinks, 16},
    {"LinksOfASubEmitter", &SCounts::dwSubEmitterLinks, 16},
    {"SpawnLinksOfAGroup", &SCounts::dwGroupLinks, 16},
    {"ChildrenOfAGroup", &SCounts::dwGroupChildren, 16},
};

class EffectReplacedCeilingTest : public testing::TestWithParam<SReplacedCeiling> {};

TEST_P(EffectReplacedCeilingTest, JustOverTheOldCeilingTheFileLoadsAndPlays) {
  const SReplacedCeiling& ceiling = GetParam();
  SCounts counts;
  counts.*ceiling.pCount = ceiling.dwOldCeiling + 1;
  const std::vector<uint8_t> file = FileOf(CountedImage(counts));
  test::CReservationHeap heap(8 << 20);
  ASSERT_TRUE(heap.IsReady());
  test::CParticleKindScope kind;
  CEffectData* pData = test::LoadEffectData(file, heap.Get());
  ASSERT_NE(pData, nullptr) << "one over the old ceiling of " << ceiling.dwOldCeiling;
  CEffectObject* pObject = CEffectObject::Create(pData, nullptr, heap.Get(), nullptr, 0);
  ASSERT_NE(pObject, nullptr);
  auto* pEffect = static_cast<CParticleEffect*>(pObject->GetContainer(0)->GetEffect(0));
  uint64_t nLeastTries = UINT64_MAX, nMostTries = 0;
  uint32_t dwMostLive = 0;
  for (int i = 0; i < 30; ++i) {
    pEffect->StepSystem(1.0f / 30.0f);
    const uint64_t nTries = test::CountUnitTries(pEffect);
    nLeastTries = std::min(nLeastTries, nTries);
    nMostTries = std::max(nMostTries, nTries);
    uint32_t dwLive = 0, dwBytes = 0;
    pEffect->GetStatistics(&dwLive, &dwBytes);
    dwMostLive = std::max(dwMostLive, dwLive);
  }
  // (A unit counts the one try that found the budget spent too.)
  EXPECT_GE(nLeastTries, kEffectSpawnsPerUpdate) << "every step spawned up to the budget";
  EXPECT_LE(nMostTries, kEffectSpawnsPerUpdate + 1) << "and no further";
  EXPECT_GT(dwMostLive, 0u) << "the particles live and step";
  pObject->Release();
  pData->Release();
}

INSTANTIATE_TEST_SUITE_P(Counts, EffectReplacedCeilingTest, testing::ValuesIn(kReplacedCeilings),
                         [](const testing::TestParamInfo<SReplacedCeiling>& info) { return std::string(info.param.pName); });

// A unit is reached from as many places as the product along the way: a group listed
// twice that lists a unit twice reaches it four times, three times six.
TEST(EffectCeilings, PlacesMultiplyThroughNestedGroups) {
  struct SCase {
    uint32_t dwOuter, dwInner;
    bool bLoads;
  };
  const SCase kCases[] = {{1, 4, true}, {2, 2, true}, {4, 1, true}, {1, 5, false}, {2, 3, false}, {5, 1, false}};
  for (const SCase& c : kCases) {
    SCounts counts;
    counts.dwChildListed = c.dwOuter;
    counts.dwNestedListed = c.dwInner;
    EXPECT_EQ(Loads(CountedImage(counts)), c.bLoads) << c.dwOuter << " x " << c.dwInner;
  }
}

}  // namespace effect_load_bounds_test
}  // namespace zeb2
