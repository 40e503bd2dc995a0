// The load checks of unit records: a unit from the writer passes, and each damaged
// field is refused.
#include "engine/effect/unit/effect_unit_validator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/scene/scene_effect_services.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_group_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

// The baseline spec for the damage table: four attributes at 96, 100, 104 and 108 fill the words
// up to 112, where attribute 5, a 64-byte matrix, runs to 176, exactly the particle size. With no
// slack at the end, a row needs only one more attribute or a smaller size to pass a bound. Moving
// a place or the size here changes what the rows below prove.
tools::SEffectUnitSpec GoodSpec() {
  tools::SEffectUnitSpec spec;
  spec.attributes = {{1, 96}, {5, 96 + 16}, {27, 96 + 4}, {33, 96 + 8}, {40, 96 + 12}};
  spec.dwParticleSize = 96 + 16 + 64;
  spec.ops = {{0, 0}, {1, 8}, {10, 0}, {15, 40}};
  return spec;
}

// The range handed to the validator is the whole buffer, not just the unit, because the unit's
// offsets lead to records elsewhere in the same buffer, such as its template and tracks. An offset
// that leaves the buffer is then out of range.
bool Validate(const std::vector<uint8_t>& bytes, size_t nUnitAt) {
  return ValidateEffectUnit(bytes.data() + nUnitAt, {bytes.data(), bytes.data() + bytes.size()});
}

TEST(EffectUnitValidator, AWrittenUnitPassesAndEachDamageIsRefused) {
  using Damage = std::function<void(tools::SEffectUnitSpec&)>;
  using Poke = std::function<void(std::vector<uint8_t>&, const tools::SEffectUnitLayout&)>;
  // A row can change its unit at two moments. The damage edits the spec before it is written, so
  // the writer lays out a consistent record around the bad value; the poke overwrites finished
  // bytes, for values set directly in the record. A null function skips that step.
  struct Case {
    const char* pName;
    bool bValid;
    Damage damage;
    Poke poke;
  };
  auto putU32 = [](std::vector<uint8_t>& b, size_t nAt, uint32_t v) { tools::ByteWriter(&b).PutU32At(nAt, v); };
  // Rows keep clear of each other's limits so that each tests its own. 70000 particles of 176
  // bytes are 12,320,000 bytes, under 16 MiB (16,777,216), which leaves the node count as the
  // limit passed; 40000 of 512 bytes are 20,480,000, over 16 MiB with a lower count. The matrix at
  // 128 would end at 192, past the 176-byte particle.
  const Case cases[] = {
      {"as written", true, nullptr, nullptr},
      {"kind 2 with its larger layout", true,
       [](auto& s) {
         // Changing the kind alone is refused by a later row, so this one also moves the
         // attributes out to 144 and takes variant 1 of operation 0, the variant that a point unit
         // may not use.
         s.dwKind = 2;
         s.attributes = {{27, 144}};
         s.ops = {{0, 1}};
       },
       nullptr},
      {"a unit kind not built yet", false, [](auto& s) { s.dwKind = 3; }, nullptr},
      {"a particle below the kind's layout", false,
       [](auto& s) {
         // 92 is one word short of 96, where the baseline's attributes begin. They are cleared
         // because they would lie past the end of so small a particle and give a second ground for
         // refusal.
         s.dwParticleSize = 92;
         s.attributes.clear();
       },
       nullptr},
      {"kind 2 with the point layout", false, [](auto& s) { s.dwKind = 2; }, nullptr},
      {"a capacity past the node count", false, [](auto& s) { s.dwCapacityA = 70000; s.dwCapacityB = 1; }, nullptr},
      {"a block past 16 MiB", false, [](auto& s) { s.dwCapacityA = 40000; s.dwCapacityB = 1; s.dwParticleSize = 512; },
       nullptr},
      {"an attribute among the kind's fields", false, [](auto& s) { s.attributes.push_back({3, 92}); }, nullptr},
      {"a matrix that passes the particle's end", false, [](auto& s) { s.attributes.push_back({7, 96 + 32}); },
       nullptr},
      {"an unaligned attribute", false, [](auto& s) { s.attributes.push_back({3, 98}); }, nullptr},
      {"the strip kind's operation", false, [](auto& s) { s.ops.push_back({16, 0}); }, nullptr},
      {"a spawn mode past 15", false, [](auto& s) { s.ops.push_back({1, 16}); }, nullptr},
      {"a kind-2 variant on a point unit", false, [](auto& s) { s.ops.push_back({0, 1}); }, nullptr},
      {"a matrix copy between floats", false, [](auto& s) { s.ops.push_back({13, 40}); }, nullptr},
      {"an operation kind below 0", false, [](auto& s) { s.ops.push_back({-1, 0}); }, nullptr},
      {"an operation count past the data", false, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nListAt, 1000); }},
      {"a template outside the data", false, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nUnitAt + tools::kEffectUnitWriterTemplateAt, 1u << 20); }},
      {"no frame animation", false, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nUnitAt + tools::kEffectUnitWriterAnimationAt, 0); }},
      {"a frame animation of no frames", false, [](auto& s) { s.dwFrames = 0; }, nullptr},
      {"a template gap whose size wraps an attribute's place", false,
       [](auto& s) { s.attributes.push_back({3, 96}); },
       [&](auto& b, const auto& l) {
         // A gap that starts at 0 has no attribute before it. In 32-bit arithmetic, moving the
         // place 96 by 0x80000000 in either direction gives 0x80000060, negative when read as
         // signed, so a bound check must not rely on the wrapped result.
         putU32(b, l.nUnitAt + kEffectUnitGapStartAt, 0);
         putU32(b, l.nUnitAt + kEffectUnitGapSizeAt, 0x80000000u);
       }},
      {"an integrator", false, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nUnitAt + tools::kEffectUnitWriterIntegratorAt, 4); }},
      // The item a billboard is drawn as: a quad its particle holds, never a record that
      // follows pointers or vertices the particle does not have.
      {"a rotated quad", true, nullptr, [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 1); }},
      {"a matrix quad the particle holds", true, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 3); }},
      {"a matrix quad past a small particle", false,
       [](auto& s) {
         // 112 bytes still hold the kind's fields and one attribute at 96. The baseline's matrix
         // at 112 would not fit, so the list is replaced, and the item written by the poke is left
         // as the thing that asks for more than the particle has.
         s.dwParticleSize = 112;
         s.attributes = {{27, 96}};
       },
       [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 2); }},
      {"a vertex list", false, nullptr, [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 4); }},
      {"a callback", false, nullptr, [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 6); }},
      {"a transform", false, nullptr, [&](auto& b, const auto& l) { putU32(b, l.nTemplateAt + 16, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    // A fresh spec for each row, since the damage edits it in place and would otherwise carry over
    // into the next rows.
    tools::SEffectUnitSpec spec = GoodSpec();
    if (c.damage) c.damage(spec);
    std::vector<uint8_t> bytes;
    // The layout belongs to the bytes just written. Pokes must use its offsets, because a damaged
    // spec may have moved the records.
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    if (c.poke) c.poke(bytes, layout);
    EXPECT_EQ(Validate(bytes, layout.nUnitAt), c.bValid);
  }
}

// A track of a unit may animate any field of its particles but those the engine keeps
// there at run time: the pool node's head (size, state, list links), the display item's
// kind (a strip's also its length, draw-routine record and ring indexes), a group
// particle's embedded frame and record count, and the source link. Each row is one
// track on a unit of its kind.
TEST(EffectUnitValidator, ATrackMayNotWriteAFieldTheEngineKeeps) {
  // The wrapping tracks hold a nested float with an output of its own. For kByteOfFloat both
  // places count as writes: a byte at 35 is accepted with the float at 40 and refused with it at
  // 12. For kWrappedFloat the verdict follows the nested output: the outer value is 0 in both
  // rows, yet 44 passes and 8 does not.
  enum ETrack { kFloat, kVector, kByteOfFloat, kWrappedFloat };
  struct Case {
    const char* pName;
    uint32_t dwUnitKind;
    ETrack eTrack;
    // Byte offset in the particle where the outer track writes.
    int32_t nOutput;
    int32_t nInner;  // the nested float's output of the wrapping tracks
    bool bValid;
  };
  constexpr uint32_t kGroup = kEffectUnitGroupKind;
  // The link is four bytes, 176 to 179, so the row at 180 probes the first word after it.
  constexpr int32_t kSourceAt = 176;  // the billboards' source link (attribute 26)
  // Rows come in pairs about the edges of the kept ranges. The head is bytes 0 to 15, and a float
  // at 14 covers 14 to 17, so a check of the start offset alone would not do. A group's frame runs
  // from 80 to 303: the float at 300 is refused and the one at 304 passes. Ring indexes are single
  // bytes, so 64 and 65 are refused while 66 is free.
  const Case cases[] = {
      {"the particle size", 0, kFloat, 0, 0, false},
      {"the state", 0, kFloat, 4, 0, false},
      {"the newer link", 0, kFloat, 8, 0, false},
      {"the older link", 0, kFloat, 12, 0, false},
      {"a float across the head's end", 0, kFloat, 14, 0, false},
      {"a vector from inside the head", 0, kVector, 4, 0, false},
      {"the item's kind", 0, kFloat, 16, 0, false},
      {"the first word after the item's kind", 0, kFloat, 20, 0, true},
      {"the position", 0, kVector, 64, 0, true},
      {"the source link", 0, kFloat, kSourceAt, 0, false},
      {"the word after the source link", 0, kFloat, kSourceAt + 4, 0, true},
      {"a byte whose nested float writes the older link", 0, kByteOfFloat, 35, 12, false},
      {"a byte from the height", 0, kByteOfFloat, 35, 40, true},
      {"a wrapped angle on the newer link", 0, kWrappedFloat, 0, 8, false},
      {"a wrapped angle", 0, kWrappedFloat, 0, 44, true},
      {"an oriented particle's item kind", 2, kFloat, 16, 0, false},
      {"an oriented particle's first axis", 2, kVector, 64, 0, true},
      {"a strip item's length", 5, kFloat, 20, 0, false},
      {"a strip's first word after its length", 5, kFloat, 24, 0, true},
      {"a strip's routine", 5, kFloat, 32, 0, false},
      {"a strip's unit", 5, kFloat, 44, 0, false},
      {"a strip's ring head", 5, kByteOfFloat, 64, 72, false},
      {"a strip's ring tail", 5, kByteOfFloat, 65, 72, false},
      {"a strip's frame input", 5, kByteOfFloat, 66, 72, true},
      {"a strip's position", 4, kVector, 48, 0, true},
      {"a blade's ring head", 6, kByteOfFloat, 112, 120, false},
      {"a blade's frame input", 6, kByteOfFloat, 114, 120, true},
      {"a blade's direction", 6, kVector, 64, 0, true},
      {"a group particle's source matrix", kGroup, kVector, 16, 0, true},
      {"a group particle's frame", kGroup, kVector, 80, 0, false},
      {"the last word of a group particle's frame", kGroup, kFloat, 300, 0, false},
      {"a group particle's age", kGroup, kFloat, 304, 0, true},
      {"a group particle's record count", kGroup, kFloat, 312, 0, false},
      {"a group particle's rate", kGroup, kFloat, 320, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    std::vector<uint8_t> bytes;
    size_t nUnitAt = 0;
    if (c.dwUnitKind == kGroup) {
      tools::SEffectGroupSpec spec;
      spec.rates = {1.0f};
      nUnitAt = tools::WriteEffectGroup(&bytes, spec).nUnitAt;
    } else {
      tools::SEffectUnitSpec spec;
      spec.dwKind = c.dwUnitKind;
      // Kinds 4 to 6 are the strips in this table; the group kind has already taken the other
      // branch.
      const bool bStrip = c.dwUnitKind >= 4;
      spec.dwParticleSize = bStrip ? EffectStripParticleSize(c.dwUnitKind, 8) : 192;
      // The source link has no place until the attribute list gives it one, so it is declared here
      // for the rows at 176 and 180 to differ.
      if (!bStrip) spec.attributes = {{26, kSourceAt}};
      nUnitAt = tools::WriteEffectUnit(&bytes, spec).nUnitAt;
    }
    // Appends to the same buffer as the unit, so the tracks fall inside the range that Validate
    // passes. Places are kept as offsets, not pointers, because the vector may move as it grows.
    tools::CEffectElementWriter w(&bytes);
    // Writes a complete float track whose expression is the constant 0.5, so that its output is
    // the only thing that varies, and returns where it starts. Called between another track's
    // BeginTrack and EndTrack, it becomes that track's nested float.
    auto floatTrack = [&](int32_t nOutput) {
      const size_t nAt = w.BeginTrack(4, nOutput);
      tools::CEffectExpressionWriter(&bytes).Immediate(0.5f);
      w.EndTrack(nAt);
      return nAt;
    };
    size_t nTrack = 0;
    switch (c.eTrack) {
      case kFloat:
        nTrack = floatTrack(c.nOutput);
        break;
      case kVector:
        nTrack = w.BeginTrack(17, c.nOutput);
        tools::CEffectExpressionWriter(&bytes).Op(0).Op(2).Word(48);  // the context's vector at 48
        w.EndTrack(nTrack);
        break;
      case kByteOfFloat:
      case kWrappedFloat:
        nTrack = w.BeginTrack(c.eTrack == kByteOfFloat ? 7 : 13, c.nOutput);
        // The nested track's offset is dropped on purpose: only the outer track goes into the
        // unit's table, and the validator has to reach the inner one through it.
        floatTrack(c.nInner);
        w.EndTrack(nTrack);
        break;
    }
    const size_t tracks[] = {nTrack};
    if (c.dwUnitKind == kGroup) {
      // A group gets one sub-emitter, and its writer links the tables; the other kinds have their
      // one-entry track table built by hand below.
      const size_t subs[] = {tools::WriteEffectSubEmitter(&bytes, nUnitAt, 1, 0, w.Shape(10, {}), {})};
      tools::WriteEffectGroupTables(&bytes, nUnitAt, subs, {}, {}, {}, tracks);
    } else {
      tools::ByteWriter b(&bytes);
      // Aligning comes before the size is read, or nTable would name the padding instead of the
      // entry.
      b.AlignTo(4);
      const size_t nTable = b.GetSize();
      // The entry is relative to its own place. The track was written earlier, so the value is
      // negative: a track at 400 with the table at 480 gives -80.
      b.WriteI32(static_cast<int32_t>(nTrack - nTable));
      b.PutU32At(nUnitAt + kEffectUnitTrackCountAt, 1);
      // This offset too counts from the word that holds it, not from the start of the unit.
      b.PutI32At(nUnitAt + kEffectUnitTrackTableAt, static_cast<int32_t>(nTable - (nUnitAt + kEffectUnitTrackTableAt)));
    }
    EXPECT_EQ(Validate(bytes, nUnitAt), c.bValid);
  }
}

// Bound checks on attributes depend on these sizes: 64 bytes for the matrix ids, 16 for the
// vectors and 4 for single words. Too small a size would let an attribute run past its particle.
TEST(EffectUnitValidator, AttributeSizesFollowTheirTypes) {
  for (const auto& [id, size] : {std::pair{5u, 64u}, {8u, 64u}, {18u, 64u}, {9u, 16u}, {25u, 16u}, {26u, 4u}, {52u, 4u}, {1u, 4u}})
    EXPECT_EQ(EffectAttributeSize(id), size) << id;
}

}  // namespace
}  // namespace zeb2

namespace zeb2 {
namespace {

// Takes the place of the drawing engine and counts the items submitted, without reading them, so
// the test can tell that particles reached the draw step.
class CCountingEngine final : public IEffectEngine {
 public:
  void AddEffect(void*, float, uint32_t) override { ++m_nItems; }
  int m_nItems = 0;
};

// A checked unit of each kind from the writer runs as its effect runs it: blocks from
// the heap or the shared pool, spawns with initialisers, updates, culls, a live value
// command, a reset, and every block given back.
TEST(EffectUnitValidator, ACheckedUnitOfEachKindRunsAndGivesItsBlocksBack) {
  test::CReservationHeap heap(1 << 20);
  ASSERT_TRUE(heap.IsReady());
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    tools::SEffectUnitSpec spec;
    spec.dwKind = k;
    // The last attribute starts at 292 and ends with the particle at 296. The first starts at 144,
    // a place kind 2 accepts, so one layout serves all three kinds.
    spec.dwParticleSize = 296;
    spec.dwCapacityA = k + 1;
    // Gives 0x20 for kind 0, 0xA0 for kind 1 and 0x160 for kind 2, so each kind runs with a
    // different set of flags.
    spec.dwFlags = (1u << 5) | (k == 1 ? (1u << 7) : 0) | (k == 2 ? (1u << 6) | (1u << 8) : 0);
    spec.attributes = {{1, 144}, {5, 160}, {9, 224}, {12, 232}, {27, 276}, {33, 280}, {40, 284}, {52, 288}, {30, 292}};
    spec.ops = {{0, static_cast<int16_t>(k == 2 ? 1 : 0)}, {1, 6}, {5, 1}, {6, 1}, {10, 0}, {15, 40}};
    spec.byLifeFlags = 0x1A;  // nothing here sets a life: bit 0 would end each particle at once
    std::vector<uint8_t> bytes;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    auto* pImage = static_cast<uint8_t*>(heap.Get()->Alloc(bytes.size()));
    // The whole buffer is copied, not just the unit, so that the relative offsets between its
    // records still hold. The check then runs on this copy, the one that is used.
    std::copy(bytes.begin(), bytes.end(), pImage);
    uint8_t* pUnit = pImage + layout.nUnitAt;
    ASSERT_TRUE(ValidateEffectUnit(pUnit, {pImage, pImage + bytes.size()}));
    // Taken after the image is allocated and before any pool exists, so the comparison at the end
    // covers just what the unit and the shared pool took.
    const auto before = heap.Figures();
    S_EFFECT_BUDDY_BLOCK* pShared = EffectBuddyCreate(heap.Get(), 1 << 16);
    EffectUnitClearRunWords(pUnit);
    EffectUnitSetSharedPool(pUnit, pShared);
    ASSERT_TRUE(EffectUnitInitialise(pUnit, heap.Get()));
    EffectUnitReset(pUnit);
    const S_MATRIX44 m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}};
    const S_VECTOR4 p{0.5f, 0.25f, 0.0f, 1.0f};
    const S_MATRIX44 view{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    S_EFFECT_UNIT_CAMERA camera{view, 1.0f, 1.0f};
    CCountingEngine engine;
    int nSpawned = 0;
    for (int nStep = 0; nStep < 30; ++nStep) {
      for (int i = 0; i < 5; ++i) {
        uint8_t* pParticle = EffectUnitSpawn(pUnit, {nullptr, nullptr, &m, &p, nullptr}, 0.01f);
        // No particle is a normal outcome here, with five tries in each step against a small
        // capacity, so it is skipped and not counted as a failure.
        if (!pParticle) continue;
        // The w of a four-float vector is 12 bytes in: 64 + 12 = 76 for the position of kinds 0
        // and 1, and 112 + 12 = 124 for kind 2's centre.
        ++nSpawned;
        // Nothing here moves the particles: place them in view (w = 1; kind 2's centre at 112).
        EffectStoreFloat(pParticle, k == 2 ? 124 : 76, 1.0f);
      }
      EffectUnitUpdate(pUnit, 1.0f / 30.0f, true);
      EffectUnitOps(k)->pSubmit(pUnit, &engine, camera);
      // Sent in the middle of the run, so the steps after it work on a unit whose value was
      // changed live.
      if (nStep == 10) {
        S_EFFECT_PARAM param{};
        param.dwId = 9;
        param.nValue = 128;
        EffectUnitSetParameter(pUnit, MakeEffectCommand(kEffectCommandValue, kEffectElementUnits), &param);
      }
    }
    // Without these two checks, a unit that never spawned or drew anything could still pass the
    // block comparison below.
    EXPECT_GT(nSpawned, 0);
    EXPECT_GT(engine.m_nItems, 0);
    // Teardown order matters: the reset ends the particles, the unit gives up its pools, and then
    // the shared pool goes back to the heap. The image is freed last, because pUnit points into it
    // and its block is part of the figures in before.
    EffectUnitReset(pUnit);
    EXPECT_FALSE(EffectUnitIsAlive(pUnit));
    EffectUnitReleasePools(pUnit);
    EffectBuddyDestroy(pShared);
    EXPECT_EQ(heap.Figures(), before);
    heap.Get()->Free(pImage);
  }
}

}  // namespace
}  // namespace zeb2
