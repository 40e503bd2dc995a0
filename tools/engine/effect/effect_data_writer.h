// Writer of effect definition files ("XF1G"): the header with its container offset
// table, container entries (local matrix, timing, flags) and the effect records of each
// with their payloads. A particle effect's payload is its particle-system image, whose
// first word is the image's size (that word included); the writer puts that word before
// the image body it is given. The layout report says where each piece went, so tests
// can damage single fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/effect/data/effect_file_format.h"

namespace tools {

using EffectMatrix = std::array<float, 16>;
inline constexpr EffectMatrix kEffectIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A container entry's fields up to its effect count.
struct SEffectContainerSpec {
  EffectMatrix mLocal = kEffectIdentity;
  float fElapsed = 0.0f;
  float fStartTime = 0.0f;
  float fDuration = -1.0f;
  uint32_t dwFlags = zeb2::kEffectContainerEnabled | zeb2::kEffectContainerPlaying;
};

// An effect record's head.
struct SEffectHeadSpec {
  EffectMatrix mLocal = kEffectIdentity;
  float fElapsed = 0.0f;
  float fStartTime = 0.0f;
  float fDuration = -1.0f;
  uint32_t dwState = zeb2::kEffectStateVisible;
};

// Where the pieces of a built file lie (byte offsets from its start).
struct SEffectDataLayout {
  std::vector<size_t> containerAt;               // entry of container i
  std::vector<std::vector<size_t>> recordAt;     // kind word of record j of container i
  std::vector<std::vector<size_t>> payloadAt;    // payload of record j of container i
};

// A particle-system image laid in a byte vector: its 72-byte head at nImageAt and its
// element records after it (written by the unit, emit, element and motion writers);
// FinishEffectImage appends the four offset tables, fills the head (counts, tables,
// ending, prewarm, fade 1.0, the size word up to the vector's end) and points every
// unit's image link at the head.
struct SEffectImageSpec {
  std::vector<size_t> emitters;
  std::vector<size_t> spawnLinks;
  std::vector<size_t> units;
  std::vector<size_t> vectorSources;
  std::vector<size_t> nestedUnits;  // a group's children: their image link pointed, not listed
  uint16_t wEndingMode = 0;
  float fEndingTime = 0.0f;
  uint32_t dwPrewarmCount = 0;
  float fPrewarmStep = 0.0f;
};
// Writes an empty head (72 zero bytes) at the end of *pOut, padded to a word; returns it.
size_t BeginEffectImage(std::vector<uint8_t>* pOut);
void FinishEffectImage(std::vector<uint8_t>* pOut, size_t nImageAt, const SEffectImageSpec& spec);

class CEffectDataWriter {
 public:
  explicit CEffectDataWriter(uint32_t dwVersion = zeb2::kEffectFileVersion6100) : m_dwVersion(dwVersion) {}

  // A new container; returns its index. Containers are written in order after the
  // offset table.
  size_t AddContainer(const SEffectContainerSpec& spec = {});
  // An effect record of any kind with its payload as stored.
  void AddEffect(size_t nContainer, uint32_t dwKind, const SEffectHeadSpec& head, std::span<const uint8_t> payload);
  // A particle effect (kind 1): the size word (4 + the body's size), then the image
  // body (the image from its offset 4 on), padded with zeros to the image head.
  void AddParticleEffect(size_t nContainer, const SEffectHeadSpec& head, std::span<const uint8_t> imageBody = {});

  // The whole file.
  std::vector<uint8_t> Build(SEffectDataLayout* pLayout = nullptr) const;

 private:
  struct SRecord {
    uint32_t dwKind;
    SEffectHeadSpec head;
    std::vector<uint8_t> payload;
  };
  struct SContainer {
    SEffectContainerSpec spec;
    std::vector<SRecord> records;
  };

  uint32_t m_dwVersion;
  std::vector<SContainer> m_Containers;
};

}  // namespace tools
