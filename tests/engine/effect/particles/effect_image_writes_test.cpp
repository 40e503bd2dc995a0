// What an effect image's records may write at run time, file by file: every record kind
// (emitter, unit, particle, group, vector source, spawn link) against every way a file
// can steer a write (a track's own output, a track following a field of its target
// (kinds 24 and 25), a record laid so that the engine binds a word of another) at three
// places (a checked field, a field the engine keeps, the first value a track may write).
// Each image is refused at load or plays harmlessly: the bytes nothing may write keep
// their loaded value, and an allowed write lands where it should. Then the writes the
// load check once missed, and the catalogue's images played with every command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/effect_data.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/system/byte_array_stream.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tools/engine/effect/effect_catalogue.h"
#include "tools/engine/effect/effect_group_writer.h"

namespace zeb2::image_writes_test {
namespace {

using Bytes = std::vector<uint8_t>;
using tools::ByteWriter;

constexpr uint32_t kParticleSize = 256;
constexpr int32_t kSourceLinkAt = 224;  // attribute 26: a field the engine keeps
constexpr int32_t kFreeFloatAt = 240;   // a particle float nothing else writes
constexpr int32_t kEmitterField = 136;  // an emitter word nothing writes: checked
constexpr float kWritten = 5.0f;

// Where the records of the test image lie (byte offsets; the image starts at 0).
struct SImage {
  Bytes bytes;
  size_t nUnit = 0, nLink = 0, nLinkShape = 0, nGroupLink = 0, nSource = 0, nGroup = 0, nEmitter = 0, nShape = 0,
         nPristine = 0, nTrack = 0, nStrip = 0, nStripTemplate = 0, nGroupSource = 0;
};
// Records only some images need: a ribbon strip unit, a vector source of the group's.
struct SExtras {
  bool bStrip = false;
  bool bGroupSource = false;
};

// Who owns the one extra track an image may carry, and the callback writing it.
enum EOwner { kNoTrack, kEmitterTrack, kUnitTrack, kSourceTrack, kGroupTrack };
using TrackWriter = std::function<size_t(Bytes&)>;

// A track of a kind: 4 sets the float at nOutput to kWritten; 24 and 25 follow the field
// at nOutput and apply such a kind-4 track at nInner of the record it leads to.
TrackWriter Track(uint32_t dwKind, int32_t nOutput, int32_t nInner = 0) {
  return [=](Bytes& b) {
    tools::CEffectElementWriter w(&b);
    const size_t nAt = w.BeginTrack(dwKind, nOutput);
    if (dwKind == 4) {
      tools::CEffectExpressionWriter(&b).Immediate(kWritten);
    } else {
      const size_t nInnerAt = w.BeginTrack(4, nInner);
      tools::CEffectExpressionWriter(&b).Immediate(kWritten);
      w.EndTrack(nInnerAt);
    }
    w.EndTrack(nAt);
    return nAt;
  };
}

size_t CountStream(Bytes& b, float fCount) {
  tools::CEffectExpressionWriter e(&b);
  const size_t nStream = e.ExpressionBlockHead();
  e.Immediate(fCount);
  return nStream;
}

// A table of self-relative entries at the end of the bytes; returns where it starts.
size_t Table(Bytes& b, std::initializer_list<size_t> entries) {
  ByteWriter w(&b);
  w.AlignTo(4);
  const size_t nTable = w.GetSize();
  for (size_t n : entries) w.WriteI32(static_cast<int32_t>(static_cast<int64_t>(n) - static_cast<int64_t>(w.GetSize())));
  return nTable;
}
void Point(Bytes& b, size_t nField, size_t nTarget) {
  ByteWriter(&b).PutI32At(nField, static_cast<int32_t>(static_cast<int64_t>(nTarget) - static_cast<int64_t>(nField)));
}

// An image of every record kind: a unit, a vector source, a group (its sub-emitter, a
// child unit and a link into it), two spawn links (into the unit and the group) and an
// emitter into both with its shape and the shape's pristine copy; the owner's extra
// track when there is one.
SImage BuildImage(EOwner eOwner = kNoTrack, const TrackWriter& track = {}, const SExtras& extras = {}) {
  SImage m;
  Bytes& b = m.bytes;
  tools::CEffectEmitWriter emit(&b);
  tools::CEffectElementWriter elements(&b);
  tools::CEffectMotionWriter motion(&b);
  tools::SEffectImageSpec spec;
  auto ownTrack = [&](EOwner e) {
    if (eOwner != e) return std::vector<size_t>{};
    m.nTrack = track(b);
    return std::vector<size_t>{m.nTrack};
  };

  tools::SEffectUnitSpec unit;
  unit.dwCapacityB = 16;
  unit.dwParticleSize = kParticleSize;
  unit.fLife = 100.0f;
  unit.attributes = {{6, 96}, {10, 112}, {12, 128}, {27, 192}, {9, 208}, {26, kSourceLinkAt}};
  unit.ops = {{0, 0}, {1, 5}, {2, 2}, {5, 1}};
  m.nUnit = tools::WriteEffectUnit(&b, unit).nUnitAt;
  spec.units.push_back(m.nUnit);
  if (const std::vector<size_t> tracks = ownTrack(kUnitTrack); !tracks.empty()) {
    ByteWriter(&b).PutU32At(m.nUnit + kEffectUnitTrackCountAt, 1);
    Point(b, m.nUnit + kEffectUnitTrackTableAt, Table(b, {tracks[0]}));
  }
  m.nLink = emit.SpawnLink({}, m.nUnit);
  emit.PointExpression(m.nLink + tools::kEffectSpawnLinkWriterCountAt, CountStream(b, 1.0f));
  m.nLinkShape = elements.Shape(1, std::vector<float>{0.5f, 0.5f, 0.5f});
  emit.PointLink(m.nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, m.nLinkShape);
  spec.spawnLinks.push_back(m.nLink);

  m.nSource = motion.Constant({0, 1, 0, 0});
  spec.vectorSources.push_back(m.nSource);
  if (const std::vector<size_t> tracks = ownTrack(kSourceTrack); !tracks.empty()) {
    ByteWriter(&b).PutU32At(m.nSource + 20, 1);
    Point(b, m.nSource + 24, Table(b, {tracks[0]}));
  }

  tools::SEffectUnitSpec child = unit;
  child.attributes = {{6, 96}, {26, kSourceLinkAt}};
  child.ops = {{0, 0}, {1, 5}, {4, 0}};
  const size_t nChild = tools::WriteEffectUnit(&b, child).nUnitAt;
  spec.nestedUnits.push_back(nChild);
  const size_t nChildLink = emit.SpawnLink({}, nChild);
  emit.PointExpression(nChildLink + tools::kEffectSpawnLinkWriterCountAt, CountStream(b, 1.0f));
  tools::SEffectGroupSpec group;
  group.dwCapacityB = 8;
  group.rates = {0.5f};
  group.attributes = {{5, 16}, {9, 64}};
  group.ops = {{0, 2}, {1, 8}};
  m.nGroup = tools::WriteEffectGroup(&b, group).nUnitAt;
  spec.units.push_back(m.nGroup);
  const size_t nPoint = elements.Shape(kEffectShapePoint, {});
  const size_t childLinks[] = {nChildLink};
  const size_t subs[] = {tools::WriteEffectSubEmitter(&b, m.nGroup, 0, 0, nPoint, childLinks)};
  const size_t children[] = {nChild};
  const std::vector<size_t> groupTracks = ownTrack(kGroupTrack);
  std::vector<size_t> groupSources;
  if (extras.bGroupSource) groupSources.push_back(m.nGroupSource = motion.Constant({1, 0, 0, 0}));
  tools::WriteEffectGroupTables(&b, m.nGroup, subs, childLinks, children, groupSources, groupTracks);
  m.nGroupLink = emit.SpawnLink({}, m.nGroup);
  emit.PointExpression(m.nGroupLink + tools::kEffectSpawnLinkWriterCountAt, CountStream(b, 1.0f));
  spec.spawnLinks.push_back(m.nGroupLink);

  if (extras.bStrip) {
    tools::SEffectUnitSpec strip;
    strip.dwKind = 4;
    strip.dwCapacityB = 4;
    strip.dwParticleSize = 128 + 32 * strip.wPoints;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&b, strip);
    m.nStrip = layout.nUnitAt;
    m.nStripTemplate = layout.nTemplateAt;
    spec.units.push_back(m.nStrip);
  }
  m.nShape = elements.Shape(1, std::vector<float>{1, 1, 1});
  m.nPristine = elements.Shape(1, std::vector<float>{1, 1, 1});
  const std::vector<size_t> emitterTracks = ownTrack(kEmitterTrack);
  tools::SEffectEmitterSpec emitter;
  emitter.fRate = 1.0f;
  const size_t links[] = {m.nLink, m.nGroupLink};
  m.nEmitter = emit.Emitter(emitter, m.nShape, links, emitterTracks);
  emit.PointLink(m.nEmitter + tools::kEffectEmitterWriterPristineAt, m.nPristine);
  spec.emitters.push_back(m.nEmitter);
  tools::FinishEffectImage(&b, emit.ImageAt(), spec);
  return m;
}

Bytes FileOf(const Bytes& image) {
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, image);
  return writer.Build();
}

// A checked definition made into an effect object as the hub makes it, its particle
// effects played: frames of both step halves, a reset, more frames.
class ImageWritesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override {
    if (m_pObject) m_pObject->Release();
    if (m_pData) m_pData->Release();
    if (m_pShared) EffectBuddyDestroy(m_pShared);
    EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every block given back";
  }

  // The effect of the file's first record, made through the definition; null when the
  // definition is refused.
  CParticleEffect* Load(const Bytes& file) {
    CByteArrayInputStream stream;
    stream.Open(file.data(), 0, static_cast<uint32_t>(file.size()));
    m_pData = CEffectData::Load(&stream, m_Heap.Get());
    if (m_pData == nullptr) return nullptr;
    m_pShared = EffectBuddyCreate(m_Heap.Get(), 1 << 16);
    m_pObject = CEffectObject::Create(m_pData, nullptr, m_Heap.Get(), m_pShared, 0);
    if (m_pObject == nullptr) return nullptr;
    return static_cast<CParticleEffect*>(m_pObject->GetContainer(0)->GetEffect(0));
  }
  static void Play(CParticleEffect* p, int nFrames) {
    for (int i = 0; i < nFrames; ++i) {
      p->StepPosted(1.0f / 30.0f);
      p->StepWorker(1.0f / 30.0f);
    }
  }
  // Where the copy differs from the definition on a byte no run-time write may change;
  // the image's size when nowhere.
  static size_t FirstKeptByteChanged(const CParticleEffect* p) {
    return EffectImageFirstKeptByteChanged(p->GetImage(), p->GetLoadedImage(), p->GetWriteGate().pClasses,
                                           p->GetWriteGate().dwSize);
  }
  // The float at nAt of the oldest live particle of the unit at nUnit; NAN without one.
  static float ParticleFloat(CParticleEffect* p, size_t nUnit, size_t nAt) {
    const S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(p->GetImage() + nUnit);
    const S_EFFECT_NODE* pNode = pBlock ? pBlock->pUsedHead : nullptr;
    while (pNode && pNode->pNext.get()) pNode = pNode->pNext.get();
    return pNode ? EffectLoadFloat(reinterpret_cast<const uint8_t*>(pNode), nAt) : NAN;
  }

  test::CReservationHeap m_Heap{1 << 22};
  test::CReservationHeap::SFigures m_Baseline{};
  test::CParticleKindScope m_Kind;
  CEffectData* m_pData = nullptr;
  CEffectObject* m_pObject = nullptr;
  S_EFFECT_BUDDY_BLOCK* m_pShared = nullptr;
};

TEST_F(ImageWritesTest, TheTestImagePlaysWithEveryRecordKindAtWork) {
  SImage m = BuildImage();
  CParticleEffect* p = Load(FileOf(m.bytes));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GetWriteGate().pClasses, nullptr) << "the definition's classes reach the effect";
  Play(p, 30);
  EXPECT_FALSE(std::isnan(ParticleFloat(p, m.nUnit, 96))) << "the unit has particles";
  EXPECT_FALSE(std::isnan(ParticleFloat(p, m.nGroup, kEffectGroupRecordsAt + kEffectGroupRateAt))) << "and the group";
  EXPECT_EQ(FirstKeptByteChanged(p), m.bytes.size());
  EXPECT_EQ(p->GetWriteGate().dwRefused.load(), 0u);
}

// Record kinds x ways x places. A record without a value word (a unit's, a group's or
// a link's own record) refuses every place; the fields a kind keeps in its particles
// refuse a track's output, its values take it. Kinds 24 and 25 follow a field only in
// an emitter's tracks, whose context is the image: a particle's, a group particle's or a
// vector source's own following tracks have no image to write into and change nothing.
// Not made: a link has no tracks of its own, and nothing binds a word inside a particle.
TEST_F(ImageWritesTest, EveryRecordKindRefusesOrHarmlesslyPlaysEveryWayToWriteIt) {
  enum EResult { kRefused, kHarmless, kLands };
  struct SRow {
    const char* pName;
    EOwner eOwner;
    uint32_t dwKind;
    int32_t nOutput;
    int32_t nInner;
    // For an emitter track of kind 24 or 25: the record its field leads to.
    size_t SImage::*pnLinked;
    // A binding: the record a link's velocity shape is laid over, and the changes that
    // make the bytes there a valid shape.
    std::function<void(SImage&)> lay;
    EResult eResult;
    // What an allowed write left (a played image).
    std::function<bool(CParticleEffect*, const SImage&)> written;
  };
  auto imageFloat = [](size_t SImage::*pnRecord, size_t nAt, float f) {
    return [=](CParticleEffect* p, const SImage& m) { return EffectLoadFloat(p->GetImage(), m.*pnRecord + nAt) == f; };
  };
  auto particleFloat = [](size_t SImage::*pnUnit, size_t nAt) {
    return [=](CParticleEffect* p, const SImage& m) { return ParticleFloat(p, m.*pnUnit, nAt) == kWritten; };
  };
  auto shapeOver = [](size_t SImage::*pnRecord, size_t nAt, std::function<void(SImage&)> fix) {
    return [=](SImage& m) {
      fix(m);
      Point(m.bytes, m.nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, m.*pnRecord + nAt);
    };
  };
  const uint32_t kRate = 1;  // the emitter's total grows by its rate after the track's write
  const SRow rows[] = {
      // The emitter: link count, flags, total.
      {"emitter, output, checked", kEmitterTrack, 4, 104, 0, nullptr, {}, kRefused, {}},
      {"emitter, output, owned", kEmitterTrack, 4, 4, 0, nullptr, {}, kRefused, {}},
      {"emitter, output, value", kEmitterTrack, 4, 8, 0, nullptr, {}, kLands,
       imageFloat(&SImage::nEmitter, 8, kWritten + kRate)},
      {"emitter, 24, checked", kEmitterTrack, 24, kEmitterField, 104, &SImage::nEmitter, {}, kRefused, {}},
      {"emitter, 24, owned", kEmitterTrack, 24, kEmitterField, 4, &SImage::nEmitter, {}, kRefused, {}},
      {"emitter, 24, value", kEmitterTrack, 24, kEmitterField, 8, &SImage::nEmitter, {}, kLands,
       imageFloat(&SImage::nEmitter, 8, kWritten + kRate)},
      {"emitter, 24 from a value of its own (I0)", kEmitterTrack, 24, 52, 8, &SImage::nEmitter, {}, kRefused, {}},
      {"emitter, 25, owned (its shape's head)", kEmitterTrack, 25, kEmitterField, 8, &SImage::nShape, {}, kRefused, {}},
      {"emitter, 25, checked (the pristine copy)", kEmitterTrack, 25, kEmitterField, 80, &SImage::nPristine, {},
       kRefused, {}},
      {"emitter, 25, value (its shape's first float)", kEmitterTrack, 25, kEmitterField, 80, &SImage::nShape, {},
       kLands, imageFloat(&SImage::nShape, 80, kWritten)},
      {"emitter, binding, value (a shape's table word on its total)", kNoTrack, 0, 0, 0, nullptr,
       shapeOver(&SImage::nEmitter, 0, [](SImage& m) { ByteWriter(&m.bytes).PutU32At(m.nEmitter + 4, 0); }), kRefused, {}},
      {"emitter, binding, owned (a shape over its frame)", kNoTrack, 0, 0, 0, nullptr,
       shapeOver(&SImage::nEmitter, kEffectEmitterFrameAt, [](SImage&) {}), kRefused, {}},
      // The unit's record: capacity, flags, the first word past its run words.
      {"unit, 24, checked", kEmitterTrack, 24, kEmitterField, 12, &SImage::nUnit, {}, kRefused, {}},
      {"unit, 24, owned", kEmitterTrack, 24, kEmitterField, 8, &SImage::nUnit, {}, kRefused, {}},
      {"unit, 24, past its run words", kEmitterTrack, 24, kEmitterField, 280, &SImage::nUnit, {}, kRefused, {}},
      {"unit, binding, owned (a shape's table word on its flags)", kNoTrack, 0, 0, 0, nullptr,
       shapeOver(&SImage::nUnit, 0,
                 [](SImage& m) {
                   ByteWriter(&m.bytes).PutU32At(m.nUnit, 124);  // a shell sector's size
                   ByteWriter(&m.bytes).PutU32At(m.nUnit + kEffectUnitFlagsAt, 0);
                 }),
       kRefused, {}},
      // The unit's particles: the node head, the source link, a free float.
      {"particle, output, checked", kUnitTrack, 4, 8, 0, nullptr, {}, kRefused, {}},
      {"particle, output, owned", kUnitTrack, 4, kSourceLinkAt, 0, nullptr, {}, kRefused, {}},
      {"particle, output, value", kUnitTrack, 4, kFreeFloatAt, 0, nullptr, {}, kLands,
       particleFloat(&SImage::nUnit, kFreeFloatAt)},
      {"particle, 24", kUnitTrack, 24, kFreeFloatAt, 4, nullptr, {}, kHarmless, {}},
      {"particle, 25", kUnitTrack, 25, kFreeFloatAt, 84, nullptr, {}, kHarmless, {}},
      // The group's record and its particles: sub-emitter count, flags, past the run
      // words; the particle's record count, embedded frame, sub-emitter rate.
      {"group, 24, checked", kEmitterTrack, 24, kEmitterField, 312, &SImage::nGroup, {}, kRefused, {}},
      {"group, 24, owned", kEmitterTrack, 24, kEmitterField, 8, &SImage::nGroup, {}, kRefused, {}},
      {"group, 24, past its run words", kEmitterTrack, 24, kEmitterField, 280, &SImage::nGroup, {}, kRefused, {}},
      {"group, binding, owned (a shape's table word on its flags)", kNoTrack, 0, 0, 0, nullptr,
       shapeOver(&SImage::nGroup, 0,
                 [](SImage& m) {
                   ByteWriter(&m.bytes).PutU32At(m.nGroup, 108);  // a sphere patch's size (kind 3)
                   ByteWriter(&m.bytes).PutU32At(m.nGroup + kEffectUnitFlagsAt, 0);
                 }),
       kRefused, {}},
      {"group particle, output, checked", kGroupTrack, 4, kEffectGroupRecordCountAt, 0, nullptr, {}, kRefused, {}},
      {"group particle, output, owned", kGroupTrack, 4, kEffectGroupFrameAt + 8, 0, nullptr, {}, kRefused, {}},
      {"group particle, output, value", kGroupTrack, 4, kEffectGroupRecordsAt + kEffectGroupRateAt, 0, nullptr, {},
       kLands, particleFloat(&SImage::nGroup, kEffectGroupRecordsAt + kEffectGroupRateAt)},
      {"group particle, 24", kGroupTrack, 24, kEffectGroupRecordsAt + kEffectGroupRateAt, 4, nullptr, {}, kHarmless, {}},
      // The vector source: its kind, reset mark, current vector.
      {"vector source, output, checked", kSourceTrack, 4, 4, 0, nullptr, {}, kRefused, {}},
      {"vector source, output, owned", kSourceTrack, 4, 8, 0, nullptr, {}, kRefused, {}},
      {"vector source, output, value", kSourceTrack, 4, 32, 0, nullptr, {}, kLands,
       imageFloat(&SImage::nSource, 32, kWritten)},
      {"vector source, 24 of its own", kSourceTrack, 24, 32, 36, nullptr, {}, kHarmless, {}},
      {"vector source, 24, checked", kEmitterTrack, 24, kEmitterField, 4, &SImage::nSource, {}, kRefused, {}},
      {"vector source, 24, owned", kEmitterTrack, 24, kEmitterField, 8, &SImage::nSource, {}, kRefused, {}},
      {"vector source, 24, value", kEmitterTrack, 24, kEmitterField, 32, &SImage::nSource, {}, kLands,
       imageFloat(&SImage::nSource, 32, kWritten)},
      // The spawn link: its count link, its batch count, its texture words.
      {"link, 24, checked", kEmitterTrack, 24, kEmitterField, 36, &SImage::nLink, {}, kRefused, {}},
      {"link, 24, owned", kEmitterTrack, 24, kEmitterField, 104, &SImage::nLink, {}, kRefused, {}},
      {"link, 24, a command's word", kEmitterTrack, 24, kEmitterField, 8, &SImage::nLink, {}, kRefused, {}},
      {"link, 25, checked (its velocity shape's float)", kEmitterTrack, 25, kEmitterField, 80, &SImage::nLinkShape, {},
       kRefused, {}},
      {"link, binding, owned (a shape over another link)", kNoTrack, 0, 0, 0, nullptr,
       shapeOver(&SImage::nGroupLink, 0, [](SImage&) {}), kRefused, {}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.pName);
    SImage m = row.eOwner == kNoTrack ? BuildImage() : BuildImage(row.eOwner, Track(row.dwKind, row.nOutput, row.nInner));
    if (row.pnLinked) Point(m.bytes, m.nEmitter + static_cast<size_t>(row.nOutput), m.*row.pnLinked);
    if (row.lay) {
      row.lay(m);
      const uint8_t* pField = m.bytes.data() + m.nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt;
      ASSERT_TRUE(ValidateEffectShape(pField + EffectLoadS32(pField, 0), {m.bytes.data(), m.bytes.data() + m.bytes.size()}))
          << "the bytes laid under are a shape: what refuses them is the write";
    }
    const Bytes file = FileOf(m.bytes);
    CParticleEffect* p = Load(file);
    if (row.eResult == kRefused) {
      EXPECT_EQ(p, nullptr) << "refused at load";
      EXPECT_FALSE(ValidateEffectParticleImage(m.bytes.data(), m.bytes.size()));
    } else if (p != nullptr) {
      Play(p, 20);
      p->Reset();
      Play(p, 20);
      EXPECT_EQ(FirstKeptByteChanged(p), m.bytes.size()) << "a byte nothing may write changed";
      EXPECT_EQ(p->GetWriteGate().dwRefused.load(), 0u) << "what loads, the gate lets through";
      if (row.written) {
        EXPECT_TRUE(row.written(p, m)) << "the allowed write landed";
      }
    } else {
      ADD_FAILURE() << "refused at load";
    }
    if (m_pObject) m_pObject->Release();
    if (m_pData) m_pData->Release();
    if (m_pShared) EffectBuddyDestroy(m_pShared);
    m_pObject = nullptr;
    m_pData = nullptr;
    m_pShared = nullptr;
  }
}

// Writes the engine makes at run time that the load check once did not list: each
// lands here on the words of the spawn link's count stream (opcode Immediate, the count
// 1.0), laid under it. Listed now, each image is refused; before, each loaded and the
// first reset or command rewrote a checked opcode.
TEST_F(ImageWritesTest, EngineWritesOnceUnlistedAreRefusedOverCheckedBytes) {
  // Lays the stream's two words at nAt and points the link's count expression at them.
  auto streamAt = [](SImage& m, size_t nAt) {
    ByteWriter w(&m.bytes);
    w.PutU32At(nAt, 0);
    w.PutF32At(nAt + 4, 1.0f);
    Point(m.bytes, m.nLink + tools::kEffectSpawnLinkWriterCountAt, nAt - 12);
  };
  struct SRow {
    const char* pName;
    std::function<SImage()> build;
  };
  const SRow rows[] = {
      {"a strip template's draw routine (bound by every reset)",
       [&] {
         SImage m = BuildImage(kNoTrack, {}, {.bStrip = true});
         streamAt(m, m.nStripTemplate + kEffectStripUnitAt);
         return m;
       }},
      {"a strip template's colour (a template command's)",
       [&] {
         SImage m = BuildImage(kNoTrack, {}, {.bStrip = true});
         streamAt(m, m.nStripTemplate + kEffectStripColourAt);
         return m;
       }},
      {"a link's texture words (a value command's)",
       [&] {
         SImage m = BuildImage();
         streamAt(m, m.nGroupLink + kEffectSpawnLinkTextureBaseAt);
         return m;
       }},
      {"a curve's initialised flag inside an emitter track",
       [&] {
         SImage m = BuildImage(kEmitterTrack, [](Bytes& b) {
           return tools::CEffectElementWriter(&b).CurveTrack(0, 12, 0, {0, {1, 1, 0, 1}});
         });
         streamAt(m, m.nTrack + kEffectTrackCurveAt + 12);
         return m;
       }},
      {"an envelope's stored value (bound with its vector source)",
       [&] {
         SImage m = BuildImage();
         ByteWriter w(&m.bytes);
         w.AlignTo(4);
         const size_t nStored = w.GetSize();
         w.WriteZeros(56);
         w.PutU32At(nStored + 4, 7);  // stored value; its falloff (kind 0) at 32
         w.PutF32At(nStored + 48, 1.0f);
         Point(m.bytes, m.nSource + 28, nStored);
         streamAt(m, nStored + 16);
         ByteWriter(&m.bytes).PutU32At(0, static_cast<uint32_t>(m.bytes.size()));
         return m;
       }},
      {"a group's vector source's reset mark",
       [&] {
         SImage m = BuildImage(kNoTrack, {}, {.bGroupSource = true});
         streamAt(m, m.nGroupSource + 8);
         return m;
       }},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.pName);
    const SImage m = row.build();
    EXPECT_FALSE(ValidateEffectParticleImage(m.bytes.data(), m.bytes.size()));
  }
  // The same images with the stream elsewhere load: it is the write that refuses them.
  for (SExtras extras : {SExtras{.bStrip = true}, SExtras{.bGroupSource = true}}) {
    const SImage m = BuildImage(kNoTrack, {}, extras);
    EXPECT_TRUE(ValidateEffectParticleImage(m.bytes.data(), m.bytes.size()));
  }
}

// An emitter or a spawn link naming as its image a place other than the image: its run
// words there would be read as the image's (the owner a Ptr32 nothing cleared).
TEST_F(ImageWritesTest, ARecordNamingAnotherPlaceAsItsImageIsRefused) {
  for (bool bLink : {false, true}) {
    SImage m = BuildImage();
    ByteWriter w(&m.bytes);
    w.AlignTo(4);
    const size_t nFake = w.GetSize();
    w.WriteZeros(tools::kEffectImageHeadBytes);
    w.PutU32At(nFake, static_cast<uint32_t>(tools::kEffectImageHeadBytes));
    w.PutU32At(nFake + kEffectImageOwnerAt, 0x100);
    w.PutU32At(0, static_cast<uint32_t>(m.bytes.size()));
    Point(m.bytes, bLink ? m.nLink + kEffectSpawnLinkImageAt : m.nEmitter + kEffectEmitterImageAt, nFake);
    EXPECT_FALSE(ValidateEffectParticleImage(m.bytes.data(), m.bytes.size())) << (bLink ? "a link" : "an emitter");
  }
}

// The classes the check gives the catalogue's images: what the engine keeps writing is
// its own, what tracks animate is a value, what it relies on is checked.
TEST_F(ImageWritesTest, TheCataloguesImagesClassWhatTheEngineWritesAndReads) {
  struct SRow {
    uint32_t dwEntry;
    const char* pWhere;
    std::function<const uint8_t*(uint8_t*)> at;
    uint32_t dwClass;
  };
  auto element = [](uint32_t dwList, size_t nAt) {
    return [=](uint8_t* p) -> const uint8_t* { return EffectImageElement(p, dwList, 0) + nAt; };
  };
  auto templateAt = [](size_t nAt) {
    return [=](uint8_t* p) -> const uint8_t* { return EffectUnitTemplate(EffectImageElement(p, kEffectListUnits, 0)) + nAt; };
  };
  auto head = [](size_t nAt) { return [=](uint8_t* p) -> const uint8_t* { return p + nAt; }; };
  const SRow rows[] = {
      {tools::kEffectSparks, "the image's size word", head(0), kEffectImageByteChecked},
      {tools::kEffectSparks, "the image's run word", head(4), kEffectImageByteOwned},
      {tools::kEffectSparks, "the image's list counts", head(8), kEffectImageByteChecked},
      {tools::kEffectSparks, "the image's fade", head(52), kEffectImageByteOwned},
      {tools::kEffectSparks, "the image's prewarm count", head(64), kEffectImageByteChecked},
      {tools::kEffectSparks, "an emitter's flags", element(kEffectListEmitters, 4), kEffectImageByteOwned},
      {tools::kEffectSparks, "an emitter's rate", element(kEffectListEmitters, 92), kEffectImageByteValue},
      {tools::kEffectSparks, "an emitter's link count", element(kEffectListEmitters, 104), kEffectImageByteChecked},
      {tools::kEffectSparks, "an emitter's frame", element(kEffectListEmitters, 144 + 8), kEffectImageByteOwned},
      {tools::kEffectSparks, "a link's texture base", element(kEffectListSpawnLinks, 8), kEffectImageByteOwned},
      {tools::kEffectSparks, "a link's count expression", element(kEffectListSpawnLinks, 36), kEffectImageByteChecked},
      {tools::kEffectSparks, "a link's batch count", element(kEffectListSpawnLinks, 104), kEffectImageByteOwned},
      {tools::kEffectSparks, "a unit's flags", element(kEffectListUnits, 8), kEffectImageByteOwned},
      {tools::kEffectSparks, "a unit's attribute table", element(kEffectListUnits, 40), kEffectImageByteChecked},
      {tools::kEffectSparks, "a unit's latest block", element(kEffectListUnits, 264), kEffectImageByteOwned},
      {tools::kEffectSparks, "a template's colour", templateAt(32), kEffectImageByteOwned},
      {tools::kEffectSparks, "a template's item", templateAt(16), kEffectImageByteChecked},
      {tools::kEffectLineTrail, "a strip's ring size", element(kEffectListUnits, kEffectStripPointCountAt),
       kEffectImageByteChecked},
      {tools::kEffectLineTrail, "a strip's frame animation", element(kEffectListUnits, kEffectStripFrameAnimationAt),
       kEffectImageByteChecked},
      {tools::kEffectLineTrail, "a strip template's draw routine", templateAt(kEffectStripRoutineAt), kEffectImageByteOwned},
      {tools::kEffectLineTrail, "a strip template's unit", templateAt(kEffectStripUnitAt + 4), kEffectImageByteOwned},
      {tools::kEffectLineTrail, "a strip template's colour", templateAt(kEffectStripColourAt), kEffectImageByteOwned},
      {tools::kEffectLineTrail, "a strip template's opacity", templateAt(kEffectStripOpacityAt), kEffectImageByteChecked},
      {tools::kEffectBlade, "a blade template's colour", templateAt(kEffectBladeColourAt), kEffectImageByteOwned},
      {tools::kEffectSwirl, "a vector source's reset mark",
       [](uint8_t* p) -> const uint8_t* { return EffectImageElement(p, kEffectListVectorSources, 0) + 8; },
       kEffectImageByteOwned},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.pWhere);
    Bytes image = tools::BuildEffectImage(row.dwEntry);
    std::vector<uint8_t> classes(EffectImageClassBytes(image.size()));
    ASSERT_TRUE(ValidateEffectParticleImage(image.data(), image.size(), classes.data()));
    const size_t nAt = static_cast<size_t>(row.at(image.data()) - image.data());
    EXPECT_EQ(EffectImageByteClass(classes.data(), nAt), row.dwClass);
  }
}

// Every catalogue effect played from a checked definition with what the game sends
// (template and live values, a link's texture, emitter values and bursts, resets, the
// stop): the bytes nothing may write keep their loaded value, and the gate refuses
// nothing. A write the check does not list would change one of them.
TEST_F(ImageWritesTest, CatalogueEffectsKeepTheBytesNothingMayWriteWhateverTheyAreSent) {
  for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i) {
    SCOPED_TRACE(i);
    CParticleEffect* p = Load(FileOf(tools::BuildEffectImage(i)));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetWriteGate().pClasses, nullptr);
    const size_t nSize = p->GetWriteGate().dwSize;
    Play(p, 15);
    S_EFFECT_PARAM param{};
    auto send = [&](uint32_t dwElement, uint32_t dwId, uint16_t wType, uint32_t dwValue) {
      param.dwId = dwId;
      param.wType = wType;
      param.dwValue = dwValue;
      p->SetParameter(MakeEffectCommand(kEffectCommandValue, dwElement), &param);
    };
    for (uint32_t dwElement : {kEffectElementUnitTemplates, kEffectElementUnits}) {
      send(dwElement, 9, kEffectParamInt, 0x40);         // red
      send(dwElement, 13, kEffectParamInt, 0x80402010);  // the colour
      send(dwElement, 14, kEffectParamInt, 3);           // the texture
      send(dwElement, 4, kEffectParamFloat, 0x40000000); // a live float
    }
    send(kEffectElementSpawnLinks, 14, kEffectParamInt, 7);
    for (uint32_t dwId : {2u, 3u, 12u, 19u, 20u}) send(kEffectElementEmitters, dwId, kEffectParamFloat, 0x3F000000);
    p->SetParameter(MakeEffectCommand(kEffectCommandBurst, kEffectElementEmitters), EffectFloatBlock(4.0f));
    Play(p, 15);
    p->Reset();
    Play(p, 15);
    p->Stop();
    Play(p, 30);
    EXPECT_EQ(FirstKeptByteChanged(p), nSize);
    EXPECT_EQ(p->GetWriteGate().dwRefused.load(), 0u);
    m_pObject->Release();
    m_pData->Release();
    EffectBuddyDestroy(m_pShared);
    m_pObject = nullptr;
    m_pData = nullptr;
    m_pShared = nullptr;
  }
}

}  // namespace
}  // namespace zeb2::image_writes_test
