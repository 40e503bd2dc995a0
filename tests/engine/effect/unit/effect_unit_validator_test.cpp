// The load checks of unit records: a unit from the writer passes, and each damaged
// field is refused.
#include "engine/effect/unit/effect_unit_validator.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tools/byte_writer.h"
#include "tools/engine/effect_unit_writer.h"

namespace zeb2 {
namespace {

tools::SEffectUnitSpec GoodSpec() {
  tools::SEffectUnitSpec spec;
  spec.attributes = {{1, 96}, {5, 96 + 16}, {27, 96 + 4}, {33, 96 + 8}, {40, 96 + 12}};
  spec.dwParticleSize = 96 + 16 + 64;
  spec.ops = {{0, 0}, {1, 8}, {10, 0}, {15, 40}};
  return spec;
}

bool Validate(const std::vector<uint8_t>& bytes, size_t nUnitAt) {
  return ValidateEffectUnit(bytes.data() + nUnitAt, {bytes.data(), bytes.data() + bytes.size()});
}

TEST(EffectUnitValidator, AWrittenUnitPassesAndEachDamageIsRefused) {
  using Damage = std::function<void(tools::SEffectUnitSpec&)>;
  using Poke = std::function<void(std::vector<uint8_t>&, const tools::SEffectUnitLayout&)>;
  struct Case {
    const char* pName;
    bool bValid;
    Damage damage;
    Poke poke;
  };
  auto putU32 = [](std::vector<uint8_t>& b, size_t nAt, uint32_t v) { tools::ByteWriter(&b).PutU32At(nAt, v); };
  const Case cases[] = {
      {"as written", true, nullptr, nullptr},
      {"kind 2 with its larger layout", true,
       [](auto& s) {
         s.dwKind = 2;
         s.attributes = {{27, 144}};
         s.ops = {{0, 1}};
       },
       nullptr},
      {"a unit kind not built yet", false, [](auto& s) { s.dwKind = 3; }, nullptr},
      {"a particle below the kind's layout", false,
       [](auto& s) {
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
      {"an integrator", false, nullptr,
       [&](auto& b, const auto& l) { putU32(b, l.nUnitAt + tools::kEffectUnitWriterIntegratorAt, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    tools::SEffectUnitSpec spec = GoodSpec();
    if (c.damage) c.damage(spec);
    std::vector<uint8_t> bytes;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    if (c.poke) c.poke(bytes, layout);
    EXPECT_EQ(Validate(bytes, layout.nUnitAt), c.bValid);
  }
}

TEST(EffectUnitValidator, AttributeSizesFollowTheirTypes) {
  for (const auto& [id, size] : {std::pair{5u, 64u}, {8u, 64u}, {18u, 64u}, {9u, 16u}, {25u, 16u}, {26u, 4u}, {52u, 4u}, {1u, 4u}})
    EXPECT_EQ(EffectAttributeSize(id), size) << id;
}

}  // namespace
}  // namespace zeb2
