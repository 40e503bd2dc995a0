// Inputs of the effect_data target: effect definition files from the writer (every
// version, no containers, empty containers, particle effects of several image sizes,
// several containers) and files with one field damaged each, as the loader must meet
// them: a total size beyond the file, a container table or entry past the end, an
// unaligned or shared container, a record kind the engine lacks, particle image sizes
// of 0, 3, 6 and past the end. Element records of every family ("ELM" inputs): shapes
// of each kind, frame animations, tracks of each group of kinds (curves of several
// curve kinds, events, expressions, nested, linked, alpha), value sources with their
// falloffs, and records with one field damaged: a negative track output offset, a
// frame count of 0, events out of order, nesting past 8 levels, a combinator that
// names itself. Units (family 4) of kinds 0 to 2 with attributes and operation lists,
// and units with one field damaged: a particle below its kind's layout, an attribute
// past the particle, an operation out of range, no frame animation. Hand-laid images
// (family 5: three counts, the records' offsets from the image start, the image) with
// units, spawn links and emitters of every orientation and emission mode, and damaged
// ones: a link to a record that is no unit, a count stream inside an emitter's values,
// a huge rate with nothing to spawn. Complete particle effects from the writer's
// catalogue, images with one field damaged, and one whose run-time words hold a pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_unit.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_catalogue.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace fuzz {

// An element input: "ELM", the family, a seed, then the record that the writer puts.
template <typename Build>
std::vector<uint8_t> EffectElementInput(uint8_t byFamily, Build build) {
  std::vector<uint8_t> bytes = {'E', 'L', 'M', byFamily, 13, 0, 0, 0};
  tools::CEffectElementWriter writer(&bytes);
  build(writer, bytes);
  return bytes;
}

inline std::vector<uint8_t> EffectUnitInput(const tools::SEffectUnitSpec& spec) {
  std::vector<uint8_t> bytes = {'E', 'L', 'M', 4, 13, 0, 0, 0};
  tools::WriteEffectUnit(&bytes, spec);
  return bytes;
}

inline void AppendEffectUnitSeeds(std::vector<FuzzInput>& seeds) {
  tools::SEffectUnitSpec spec;
  spec.attributes = {{1, 96}, {5, 112}, {6, 176}, {9, 192}, {12, 208}, {26, 272}, {27, 276}, {33, 280}, {40, 284},
                     {52, 288}, {30, 292}};
  spec.dwParticleSize = 296;
  spec.ops = {{0, 0}, {1, 6}, {4, 0}, {5, 1}, {6, 1}, {10, 0}, {15, 40}, {12, 13}};
  spec.byLifeFlags = 0x1A;
  for (uint32_t k = 0; k < 3; ++k) {
    tools::SEffectUnitSpec s = spec;
    s.dwKind = k;
    s.ops[0].second = k == 2 ? 1 : 0;
    s.dwCapacityA = k + 1;
    s.dwFlags = (1u << 5) | (k == 1 ? (1u << 7) : 0) | (k == 2 ? (1u << 6) | (1u << 8) : 0);
    seeds.push_back({"element_unit_kind_" + std::to_string(k), EffectUnitInput(s)});
  }
  tools::SEffectUnitSpec small = spec;
  small.dwParticleSize = 92;
  seeds.push_back({"element_unit_particle_too_small", EffectUnitInput(small)});
  tools::SEffectUnitSpec past = spec;
  past.attributes.push_back({7, 280});
  seeds.push_back({"element_unit_attribute_past_the_particle", EffectUnitInput(past)});
  tools::SEffectUnitSpec badOp = spec;
  badOp.ops.push_back({1, 99});
  seeds.push_back({"element_unit_operation_out_of_range", EffectUnitInput(badOp)});
  tools::SEffectUnitSpec noFrames = spec;
  noFrames.dwFrames = 0;
  seeds.push_back({"element_unit_no_frames", EffectUnitInput(noFrames)});
  // Strip units: each kind, then a ring too large for its particle, one point, no spacing.
  for (uint32_t k = 4; k <= 6; ++k) {
    tools::SEffectUnitSpec s;
    s.dwKind = k;
    s.dwParticleSize = k == 6 ? 224 + 48 * 8 : 128 + 32 * 8;
    s.byLifeFlags = 0x1A;
    seeds.push_back({"element_unit_strip_kind_" + std::to_string(k), EffectUnitInput(s)});
  }
  tools::SEffectUnitSpec strip;
  strip.dwKind = 4;
  strip.dwParticleSize = 128 + 32 * 8;
  tools::SEffectUnitSpec ring = strip;
  ring.wPoints = 9;
  seeds.push_back({"element_unit_strip_ring_past_the_particle", EffectUnitInput(ring)});
  tools::SEffectUnitSpec one = strip;
  one.wPoints = 1;
  seeds.push_back({"element_unit_strip_one_point", EffectUnitInput(one)});
  tools::SEffectUnitSpec still = strip;
  still.fSpacing = 0.0f;
  seeds.push_back({"element_unit_strip_no_spacing", EffectUnitInput(still)});
}

// A hand-laid image and where its units, spawn links and emitters lie.
struct SEffectEmitSeed {
  std::vector<uint8_t> image;
  std::vector<size_t> units, links, emitters;
};

inline std::vector<uint8_t> EffectEmitInput(const SEffectEmitSeed& seed) {
  std::vector<uint8_t> bytes = {'E', 'L', 'M', 5, 13, 0, 0, 0};
  tools::ByteWriter w(&bytes);
  for (const auto* pList : {&seed.units, &seed.links, &seed.emitters}) w.WriteU32(static_cast<uint32_t>(pList->size()));
  for (const auto* pList : {&seed.units, &seed.links, &seed.emitters})
    for (size_t nAt : *pList) w.WriteU32(static_cast<uint32_t>(nAt));
  w.WriteBytes(seed.image.data(), seed.image.size());
  return bytes;
}

// Two units, three links (radial with inherited velocity, about y with a transform
// stream, plain) and two emitters (spread over a moving step, shape-rotated bursts).
inline SEffectEmitSeed EffectEmitSeedImage(float fRate = 6.5f) {
  SEffectEmitSeed seed;
  std::vector<uint8_t>& b = seed.image;
  tools::CEffectEmitWriter w(&b);
  tools::SEffectUnitSpec unit;
  unit.dwParticleSize = 256;
  unit.attributes = {{6, 96}, {10, 112}, {12, 128}, {27, 192}, {33, 196}, {11, 208}};
  unit.ops = {{0, 0}, {1, 5}, {2, 0}, {3, 1}, {5, 1}, {11, 0}, {7, 2}};
  unit.dwCapacityB = 16;
  seed.units.push_back(tools::WriteEffectUnit(&b, unit).nUnitAt);
  unit.dwKind = 2;
  unit.ops[0].second = 1;
  unit.dwParticleSize = 320;
  unit.attributes = {{6, 160}, {10, 176}, {12, 192}, {27, 256}, {33, 260}, {11, 272}};
  unit.dwFlags |= (1u << 1) | (1u << 7);
  seed.units.push_back(tools::WriteEffectUnit(&b, unit).nUnitAt);
  auto scalar = [&](float f) {
    tools::CEffectExpressionWriter e(&b);
    const size_t nStream = e.ExpressionBlockHead();
    e.Op(zeb2::kEffectScalarAdd).ContextFloat(12).Immediate(f);
    return nStream;
  };
  tools::CEffectElementWriter elements(&b);
  const uint32_t flags[] = {1 | 16, 2, 0};
  for (uint32_t i = 0; i < 3; ++i) {
    const size_t nLink = w.SpawnLink({.dwFlags = flags[i], .dwTextureBase = i, .dwTextureRange = 2 * i, .dwRandomBase = 1,
                                      .dwRandomRange = 3},
                                     seed.units[i % 2]);
    seed.links.push_back(nLink);
    w.PointExpression(nLink + tools::kEffectSpawnLinkWriterCountAt, scalar(1.25f + static_cast<float>(i)));
    w.PointLink(nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, elements.Shape(0, std::vector<float>{0.5f, 1, 0, 6.2831855f, 0, 3.1415927f}));
    w.PointLink(nLink + tools::kEffectSpawnLinkWriterAxisShapeAt, elements.Shape(3, std::vector<float>{1, 0, 6.2831855f, 0, 3.1415927f}));
    w.PointExpression(nLink + tools::kEffectSpawnLinkWriterAngleAt, scalar(0.5f));
    w.PointLink(nLink + tools::kEffectSpawnLinkWriterOffsetShapeAt, elements.Shape(9, std::vector<float>{2}));
    w.PointExpression(nLink + tools::kEffectSpawnLinkWriterOffsetScaleAt, scalar(0.25f));
    for (size_t nAt = 64; nAt <= 96; nAt += 4) w.PointExpression(nLink + nAt, scalar(0.75f));
    if (i == 1) {
      tools::CEffectExpressionWriter e(&b);
      const size_t nStream = e.ExpressionBlockHead();
      e.Op(zeb2::kEffectMatrixTranslate).Op(zeb2::kEffectMatrixIdentity);
      e.Op(zeb2::kEffectVectorCompose).ContextFloat(108).ContextFloat(104).Immediate(0.0f).Word(0x3F800000u);
      w.PointExpression(nLink + tools::kEffectSpawnLinkWriterTransformAt, nStream);
    }
  }
  const size_t nShape = elements.Shape(4, std::vector<float>{0.5f, 1, -2.5f, 2.5f});
  const size_t nCopy = elements.Shape(4, std::vector<float>{0.5f, 1, -2.5f, 2.5f});
  const size_t nTrack = elements.CurveTrack(0, 12, 8, {2, {0, 1, 0, 1}});
  const std::vector<size_t> tracks = {nTrack};
  tools::SEffectEmitterSpec spread{.dwFlags = (1u << 4) | (1u << 6) | (1u << 8) | 1, .fRate = fRate};
  spread.afInitial[5] = 1.5f;
  seed.emitters.push_back(w.Emitter(spread, nShape, seed.links, tracks));
  w.PointLink(seed.emitters[0] + tools::kEffectEmitterWriterPristineAt, nCopy);
  const std::vector<size_t> some = {seed.links[2], seed.links[0]};
  seed.emitters.push_back(
      w.Emitter({.dwFlags = (1u << 4) | (1u << 7) | (1u << 5) | 2, .fRate = 3, .dwFrameKind = 4}, elements.Shape(1, std::vector<float>{1, 2, 3}), some, {}));
  w.Finish();
  return seed;
}

inline void AppendEffectEmitSeeds(std::vector<FuzzInput>& seeds) {
  seeds.push_back({"emit_image", EffectEmitInput(EffectEmitSeedImage())});
  seeds.push_back({"emit_image_huge_rate", EffectEmitInput(EffectEmitSeedImage(1e9f))});
  SEffectEmitSeed notUnit = EffectEmitSeedImage();
  tools::ByteWriter(&notUnit.image).PutI32At(notUnit.links[0] + 32, static_cast<int32_t>(notUnit.links[1]) - static_cast<int32_t>(notUnit.links[0] + 32));
  seeds.push_back({"emit_link_to_no_unit", EffectEmitInput(notUnit)});
  SEffectEmitSeed inValues = EffectEmitSeedImage();
  tools::ByteWriter(&inValues.image)
      .PutI32At(inValues.links[2] + 36, static_cast<int32_t>(inValues.emitters[1]) - static_cast<int32_t>(inValues.links[2] + 36));
  seeds.push_back({"emit_count_inside_emitter_values", EffectEmitInput(inValues)});
  SEffectEmitSeed atShape = EffectEmitSeedImage();
  {
    int32_t nCount;
    std::memcpy(&nCount, &atShape.image[atShape.links[0] + 36], 4);
    const auto nBlock = static_cast<int64_t>(atShape.links[0] + 36) + nCount;
    tools::ByteWriter(&atShape.image).PutI32At(atShape.links[0] + 56, static_cast<int32_t>(nBlock - static_cast<int64_t>(atShape.links[0] + 56)));
  }
  seeds.push_back({"emit_expression_where_the_offset_shape_belongs", EffectEmitInput(atShape)});
}

inline void AppendEffectElementSeeds(std::vector<FuzzInput>& seeds) {
  using tools::CEffectElementWriter;
  using tools::CEffectExpressionWriter;
  using Bytes = std::vector<uint8_t>;
  constexpr float kTurn = 6.2831855f;
  const std::vector<std::vector<float>> shapeInputs = {
      {0.5f, 1, 0, kTurn, 0, 3.1415927f}, {1, 2, 3}, {0, 2, -0.5f, 0.5f, 1}, {1, 0, 1, 0.2f, 1.2f}, {0.5f, 1, -2.5f, 2.5f},
      {2, 3}, {1, 0, 2, 1}, {0, 1, 0, 1, 0.7f}, {1, -1, 1}, {2}, {}};
  for (uint32_t k = 0; k < shapeInputs.size(); ++k) {
    seeds.push_back({"element_shape_" + std::to_string(k),
                     EffectElementInput(0, [&](CEffectElementWriter& w, Bytes&) { w.Shape(k, shapeInputs[k]); })});
  }
  const std::vector<tools::EffectRect> rects(4, tools::EffectRect{0, 0, 0.25f, 0.25f});
  for (uint32_t k = 0; k < 4; ++k) {
    seeds.push_back({"element_frames_" + std::to_string(k),
                     EffectElementInput(1, [&](CEffectElementWriter& w, Bytes&) {
                       w.FrameAnimation(k, k == 3 ? 2 : CEffectElementWriter::RateWord(12.0f), k == 3 ? 2 : 4, rects);
                     })});
  }
  seeds.push_back({"element_frames_count_0", EffectElementInput(1, [&](CEffectElementWriter& w, Bytes&) {
                     w.FrameAnimation(1, CEffectElementWriter::RateWord(12.0f), 0, rects);
                   })});
  // Tracks: curves of kinds 0-3 and 9-12 over curve kinds 0, 4, 7 and 11.
  const uint32_t curveKinds[] = {0, 4, 7, 11};
  const uint32_t trackKinds[] = {0, 1, 2, 3, 9, 10, 11, 12};
  for (uint32_t i = 0; i < 8; ++i) {
    const tools::SEffectCurveSpec curve{curveKinds[i % 4], {0.1f, 2, 0.5f, 1, 0.5f, 2, 3}};
    seeds.push_back({"element_curve_track_" + std::to_string(trackKinds[i]),
                     EffectElementInput(2, [&](CEffectElementWriter& w, Bytes&) {
                       w.CurveTrack(trackKinds[i], 16, 0, curve, 20, 24, 0.5f);
                     })});
  }
  const std::vector<tools::EffectEvent> events = {{0.1f, 1}, {0.4f, 2}, {0.9f, 4}};
  for (uint32_t k : {5u, 14u, 15u, 16u}) {
    seeds.push_back({"element_event_track_" + std::to_string(k), EffectElementInput(2, [&](CEffectElementWriter& w, Bytes&) {
                       w.EventTrack(k, 16, 0, events, 20, 0.5f);
                     })});
  }
  auto expression = [](uint32_t dwKind, int32_t nOutput) {
    return EffectElementInput(2, [&](CEffectElementWriter& w, Bytes& b) {
      const size_t nAt = w.BeginTrack(dwKind, nOutput);
      CEffectExpressionWriter e(&b);
      if (dwKind == 4 || dwKind == 6) {
        e.Op(zeb2::kEffectScalarAdd).ContextFloat(0).Immediate(1.5f);
      } else if (dwKind == 17 || dwKind == 18) {
        e.VectorValue(1, 2, 3, 0);
      } else {
        e.Op(zeb2::kEffectMatrixIdentity);
      }
      w.EndTrack(nAt);
    });
  };
  for (uint32_t k : {4u, 6u, 17u, 18u, 19u, 20u, 26u}) {
    seeds.push_back({"element_expression_track_" + std::to_string(k), expression(k, 64)});
  }
  auto wrapper = [](uint32_t dwKind, int32_t nOutput, int32_t nInnerOutput) {
    return EffectElementInput(2, [&](CEffectElementWriter& w, Bytes&) {
      const size_t nAt = w.BeginTrack(dwKind, nOutput);
      w.CurveTrack(0, nInnerOutput, 0, {2, {0, 1, 0, 1}});
      w.EndTrack(nAt);
    });
  };
  for (uint32_t k : {7u, 8u, 13u, 21u, 22u, 23u, 28u}) {
    seeds.push_back({"element_nested_track_" + std::to_string(k), wrapper(k, 128, 16)});
  }
  // Kinds 24 and 25 link from a particle field (0 there: the particle's own start,
  // which is outside the data) and so do nothing; their nested tracks are still checked.
  seeds.push_back({"element_linked_track_24", wrapper(24, 4, 16)});
  seeds.push_back({"element_linked_track_25", wrapper(25, 4, 84)});
  seeds.push_back({"element_alpha_track",
                   EffectElementInput(2, [](CEffectElementWriter& w, Bytes&) { w.AlphaTrack(3); })});
  auto damaged = [&](const char* pszName, std::vector<uint8_t> bytes, size_t nAt, uint32_t dwValue) {
    tools::ByteWriter(&bytes).PutU32At(nAt, dwValue);
    seeds.push_back({pszName, std::move(bytes)});
  };
  const std::vector<uint8_t> goodCurve = EffectElementInput(2, [](CEffectElementWriter& w, Bytes&) {
    w.CurveTrack(0, 16, 0, {0, {0, 1, 0, 1}});
  });
  damaged("element_track_output_negative", goodCurve, 8 + 8, 0xFFFFFFF0u);
  damaged("element_track_output_past_particle", goodCurve, 8 + 8, 254);
  damaged("element_track_curve_kind_12", goodCurve, 8 + 36, 12);
  const std::vector<uint8_t> goodEvents =
      EffectElementInput(2, [&](CEffectElementWriter& w, Bytes&) { w.EventTrack(5, 16, 0, events); });
  damaged("element_track_events_out_of_order", goodEvents, 8 + 40, 0x3F800000u);
  damaged("element_track_event_count_huge", goodEvents, 8 + 28, 0x40000000u);
  seeds.push_back({"element_track_nested_9_deep", EffectElementInput(2, [](CEffectElementWriter& w, Bytes&) {
                     std::vector<size_t> opened;
                     for (int i = 0; i < 8; ++i) opened.push_back(w.BeginTrack(13, 0));
                     w.CurveTrack(0, 16, 0, {0, {0, 1, 0, 1}});
                     for (auto it = opened.rbegin(); it != opened.rend(); ++it) w.EndTrack(*it);
                   })});
  // Value sources: a product of a point, a line, a plane, a stored value and an
  // expression falloff; a smallest-magnitude combinator of two; one naming itself.
  seeds.push_back({"element_value_sources", EffectElementInput(3, [](CEffectElementWriter& w, Bytes& b) {
                     const size_t nAt = w.Combinator(0, 5);
                     const size_t c0 = w.PointSource({0, 1, 0, 1}, 16, {1, 0.5f, 2});
                     const size_t c1 = w.LineSource(5, tools::kEffectIdentity, 32, 48, {2, 0.5f, 1});
                     const size_t c2 = w.LineSource(6, tools::kEffectIdentity, 0, 0, {3, 0, 1});
                     const size_t c3 = w.StoredValueSource({4, 1, 1});
                     const size_t c4 = w.PointSource({0, 0, 0, 1}, 0, {5, 0, 0});
                     CEffectExpressionWriter(&b).Op(zeb2::kEffectScalarMultiplyImmediate).ContextFloat(0).Float(0.5f);
                     const size_t children[] = {c0, c1, c2, c3, c4};
                     for (uint32_t i = 0; i < 5; ++i) w.PointChild(nAt, i, children[i]);
                   })});
  seeds.push_back({"element_value_source_smallest", EffectElementInput(3, [](CEffectElementWriter& w, Bytes&) {
                     const size_t nAt = w.Combinator(2, 2);
                     w.PointChild(nAt, 0, w.StoredValueSource({0, 1, 1}));
                     w.PointChild(nAt, 1, w.PointSource({1, 1, 1, 1}, 0, {4, 1, 0}));
                   })});
  seeds.push_back({"element_value_source_names_itself", EffectElementInput(3, [](CEffectElementWriter& w, Bytes&) {
                     const size_t nAt = w.Combinator(3, 1);
                     w.PointChild(nAt, 0, nAt);
                   })});
}

inline uint32_t EffectSeedU32(const std::vector<uint8_t>& bytes, size_t nAt) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + nAt, 4);
  return v;
}

// A file of one particle effect with the image given.
inline std::vector<uint8_t> EffectParticleFile(const std::vector<uint8_t>& image) {
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), zeb2::kEffectKindParticle, {}, image);
  return writer.Build();
}

// Where a record of an image's list lies (the image as written, offsets from its start).
inline size_t EffectImageElementAt(const std::vector<uint8_t>& image, uint32_t dwList, uint32_t dwIndex) {
  const size_t nField = 24 + 4 * size_t{dwList};
  const size_t nEntry = nField + static_cast<size_t>(static_cast<int32_t>(EffectSeedU32(image, nField))) + 4 * size_t{dwIndex};
  return nEntry + static_cast<size_t>(static_cast<int32_t>(EffectSeedU32(image, nEntry)));
}

// The catalogue's effects (every motion family among them), and images with one field
// damaged: too many prewarm steps, a unit count past the image, a size word inside the
// image, an integrator of the hook entry's kind, a trigger kind 4, a vector source kind
// 20, a force kind 17, a group that contains itself; and an image whose run-time words
// that the load clears (the system's, the units' and the spawn links') all hold 0xA5.
inline void AppendEffectParticleSeeds(std::vector<FuzzInput>& seeds) {
  seeds.push_back({"particle_catalogue", tools::BuildEffectCatalogue()});
  for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i)
    seeds.push_back({"particle_entry_" + std::to_string(i), EffectParticleFile(tools::BuildEffectImage(i))});
  auto damaged = [&](const char* pszName, uint32_t dwEntry, auto where, uint32_t dwValue) {
    std::vector<uint8_t> image = tools::BuildEffectImage(dwEntry);
    tools::ByteWriter(&image).PutU32At(where(image), dwValue);
    seeds.push_back({pszName, EffectParticleFile(image)});
  };
  auto unit = [](const std::vector<uint8_t>& image) { return EffectImageElementAt(image, 2, 0); };
  auto follow = [](const std::vector<uint8_t>& image, size_t nField) {
    return nField + static_cast<size_t>(static_cast<int32_t>(EffectSeedU32(image, nField)));
  };
  damaged("particle_prewarm_3601", tools::kEffectSparks, [](const std::vector<uint8_t>&) { return size_t{64}; }, 3601);
  damaged("particle_unit_count_past_image", tools::kEffectSparks, [](const std::vector<uint8_t>&) { return size_t{16}; },
          1u << 28);
  damaged("particle_integrator_hook_kind", tools::kEffectSparks,
          [&](const std::vector<uint8_t>& b) { return follow(b, unit(b) + 292) + 4; }, 11);
  damaged("particle_force_kind_17", tools::kEffectSmoke,
          [&](const std::vector<uint8_t>& b) { return follow(b, follow(b, unit(b) + 292) + 20) + 4; }, 17);
  damaged("particle_trigger_kind_4", tools::kEffectFountain,
          [&](const std::vector<uint8_t>& b) { return follow(b, unit(b) + 316) + 4; }, 4);
  damaged("particle_vector_source_kind_20", tools::kEffectSwirl,
          [](const std::vector<uint8_t>& b) { return EffectImageElementAt(b, 3, 0) + 4; }, 20);
  damaged("particle_group_contains_itself", tools::kEffectSwirl,
          [](const std::vector<uint8_t>& b) { return EffectImageElementAt(b, 3, 0) + 48; }, static_cast<uint32_t>(-48));
  // Every run-time word the load clears holds a pattern no pointer or state can take (the
  // emitter frames' objects and the links' context must be 0: the image check refuses them).
  std::vector<uint8_t> filled = tools::BuildEffectImage(tools::kEffectSparks);
  auto fill = [&](size_t nAt, size_t nBytes) { std::memset(filled.data() + nAt, 0xA5, nBytes); };
  fill(offsetof(zeb2::S_PARTICLE_SYSTEM, wEnding), 2);
  fill(offsetof(zeb2::S_PARTICLE_SYSTEM, fEndingSpent), 4);
  fill(offsetof(zeb2::S_PARTICLE_SYSTEM, fFade), 12);  // the fade, the owner, the second run word
  const auto count = [&](uint32_t dwList) { return EffectSeedU32(filled, 8 + 4 * size_t{dwList}); };
  for (uint32_t i = 0; i < count(zeb2::kEffectListSpawnLinks); ++i) {
    const size_t nLink = EffectImageElementAt(filled, zeb2::kEffectListSpawnLinks, i);
    fill(nLink + zeb2::kEffectSpawnLinkBatchCountAt, zeb2::kEffectSpawnLinkContextAt - zeb2::kEffectSpawnLinkBatchCountAt);
    fill(nLink + zeb2::kEffectSpawnLinkSpeedAt, 4);
  }
  for (uint32_t i = 0; i < count(zeb2::kEffectListUnits); ++i)
    fill(EffectImageElementAt(filled, zeb2::kEffectListUnits, i) + zeb2::kEffectUnitSharedPoolAt,
         zeb2::kEffectUnitGapStartAt - zeb2::kEffectUnitSharedPoolAt);
  seeds.push_back({"particle_run_words_filled", EffectParticleFile(filled)});
  std::vector<uint8_t> image = tools::BuildEffectImage(tools::kEffectDebris);
  std::vector<uint8_t> nested;
  tools::ByteWriter(&nested).WriteU32(static_cast<uint32_t>(image.size() + 4));
  nested.insert(nested.end(), image.begin(), image.end());
  seeds.push_back({"particle_second_size_word", EffectParticleFile(nested)});
}

inline std::vector<FuzzInput> EffectDataSeeds() {
  using tools::CEffectDataWriter;
  std::vector<FuzzInput> seeds;
  seeds.push_back({"header_only", CEffectDataWriter(zeb2::kEffectFileVersion4100).Build()});

  // Two containers: effects with images of 4, 24 and 200 bytes, then one without any.
  tools::SEffectDataLayout layout;
  CEffectDataWriter writer(zeb2::kEffectFileVersion5100);
  tools::SEffectContainerSpec spec;
  spec.fStartTime = 1.0f;
  spec.fDuration = 4.0f;
  const size_t c0 = writer.AddContainer(spec);
  tools::SEffectHeadSpec head;
  head.mLocal[12] = 10.0f;
  writer.AddParticleEffect(c0, head);
  writer.AddParticleEffect(c0, head, std::vector<uint8_t>(68, 0));
  head.dwState = zeb2::kEffectStateVisible | zeb2::kEffectStateRunning;
  writer.AddParticleEffect(c0, head, std::vector<uint8_t>(196, 0));
  writer.AddContainer();
  const std::vector<uint8_t> good = writer.Build(&layout);
  seeds.push_back({"two_containers", good});

  CEffectDataWriter many;
  for (int i = 0; i < 6; ++i) {
    const size_t c = many.AddContainer();
    for (int j = 0; j <= i % 3; ++j) many.AddParticleEffect(c, {}, std::vector<uint8_t>(68 + 8 * j, 0));
  }
  seeds.push_back({"six_containers", many.Build()});

  auto damaged = [&](const char* pszName, size_t nAt, uint32_t dwValue) {
    std::vector<uint8_t> bytes = good;
    tools::ByteWriter(&bytes).PutU32At(nAt, dwValue);
    seeds.push_back({pszName, bytes});
  };
  const auto nSize = static_cast<uint32_t>(good.size());
  damaged("version_7100", 4, zeb2::EffectFourCC('7', '1', '0', '0'));
  damaged("total_beyond_file", 8, nSize + 4);
  damaged("total_below_header", 8, 12);
  damaged("container_table_past_end", 12, nSize / 4);
  damaged("container_past_end", 16, nSize - 40);
  damaged("container_unaligned", 20, static_cast<uint32_t>(layout.containerAt[1] + 2));
  damaged("containers_shared", 20, static_cast<uint32_t>(layout.containerAt[0]));
  damaged("effect_count_huge", layout.containerAt[0] + 80, 0x10000000u);
  damaged("record_kind_2", layout.recordAt[0][1], 2);
  damaged("image_size_0", layout.payloadAt[0][0], 0);
  damaged("image_size_3", layout.payloadAt[0][1], 3);
  damaged("image_size_6", layout.payloadAt[0][1], 6);
  damaged("image_past_end", layout.payloadAt[0][2], nSize);
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  seeds.push_back({"cut_short", cut});
  AppendEffectElementSeeds(seeds);
  AppendEffectUnitSeeds(seeds);
  AppendEffectEmitSeeds(seeds);
  AppendEffectParticleSeeds(seeds);
  return seeds;
}

}  // namespace fuzz
