// Inputs of the effect_data target: effect definition files from the writer (every
// version, no containers, empty containers, particle effects of several image sizes,
// several containers) and files with one field damaged each, as the loader must meet
// them: a total size beyond the file, a container table or entry past the end, an
// unaligned or shared container, a record kind the engine lacks, particle image sizes
// of 0, 3, 6 and past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect_data_writer.h"

namespace fuzz {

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
  writer.AddParticleEffect(c0, head, std::vector<uint8_t>(20, 0x11));
  head.dwState = zeb2::kEffectStateVisible | zeb2::kEffectStateRunning;
  writer.AddParticleEffect(c0, head, std::vector<uint8_t>(196, 0x22));
  writer.AddContainer();
  const std::vector<uint8_t> good = writer.Build(&layout);
  seeds.push_back({"two_containers", good});

  CEffectDataWriter many;
  for (int i = 0; i < 6; ++i) {
    const size_t c = many.AddContainer();
    for (int j = 0; j <= i % 3; ++j) many.AddParticleEffect(c, {}, std::vector<uint8_t>(8 * j, uint8_t(i)));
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
  return seeds;
}

}  // namespace fuzz
