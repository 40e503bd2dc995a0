// The records of an effect definition file ("XF1G"), as they lie in the file and in
// the loaded copy, which the engine uses in place.
//
// File layout (little-endian, every field 4 bytes wide and 4-byte aligned, offsets
// from the first byte of the file):
//
//   S_EFFECT_FILE_HEADER          magic, version, total size, container count N
//   u32[N]                        offset of container entry i, read at 16 + 4 i
//   container entries             anywhere in the file, each:
//     S_EFFECT_CONTAINER_ENTRY    local matrix, timing, flags, effect count M
//     M effect records            back to back, each:
//       S_EFFECT_RECORD           kind word, then the 80-byte record head
//       payload of the kind       kind 1 (particle effect): the particle-system image,
//                                 whose first word is its byte size, that word included
//
// The next record begins right after a payload; the only size is the payload's own.
// A loaded image has passed ValidateEffectData (engine/effect/effect_data_validator.h),
// so the engine reads it without further bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "platform/ptr32.h"

namespace zeb2 {

class CEffect;

// Four ASCII characters compared as one little-endian 32-bit word.
constexpr uint32_t EffectFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kEffectFileMagic = EffectFourCC('X', 'F', '1', 'G');
// Versions "4100", "5100" and "6100" are read alike. The reader compares the version
// word with the two ends as unsigned numbers; the fixed upper bytes leave exactly
// these three inside.
constexpr uint32_t kEffectFileVersion4100 = EffectFourCC('4', '1', '0', '0');
constexpr uint32_t kEffectFileVersion5100 = EffectFourCC('5', '1', '0', '0');
constexpr uint32_t kEffectFileVersion6100 = EffectFourCC('6', '1', '0', '0');
constexpr uint32_t kEffectFileVersionFirst = kEffectFileVersion4100;
constexpr uint32_t kEffectFileVersionLast = kEffectFileVersion6100;

// Effect kinds of an effect record.
constexpr uint32_t kEffectKindParticle = 1;

struct S_EFFECT_FILE_HEADER {
  uint32_t dwMagic;           // kEffectFileMagic
  uint32_t dwVersion;         // kEffectFileVersionFirst .. kEffectFileVersionLast
  uint32_t dwTotalSize;       // the whole file, this header included
  uint32_t dwContainerCount;  // entries of the offset table that follows
};
static_assert(sizeof(S_EFFECT_FILE_HEADER) == 16);
static_assert(offsetof(S_EFFECT_FILE_HEADER, dwTotalSize) == 8);
static_assert(offsetof(S_EFFECT_FILE_HEADER, dwContainerCount) == 12);

// Byte offset of container offset i.
constexpr size_t EffectContainerOffsetAt(size_t i) { return sizeof(S_EFFECT_FILE_HEADER) + 4 * i; }

// Bits of S_EFFECT_CONTAINER_ENTRY::dwFlags, taken as stored.
constexpr uint32_t kEffectContainerEnabled = 0x1;
constexpr uint32_t kEffectContainerPlaying = 0x2;

struct S_EFFECT_CONTAINER_ENTRY {
  S_MATRIX44 mLocal;      // row-major, translation in elements 12 to 14
  float fElapsed;         // initial elapsed time
  float fStartTime;       // the container plays once its elapsed time reaches this
  float fDuration;        // negative (default -1.0): until no effect of it is alive
  uint32_t dwFlags;       // kEffectContainerEnabled | kEffectContainerPlaying
  uint32_t dwEffectCount; // effect records that follow the entry
};
static_assert(sizeof(S_EFFECT_CONTAINER_ENTRY) == 84);
static_assert(offsetof(S_EFFECT_CONTAINER_ENTRY, fElapsed) == 64);
static_assert(offsetof(S_EFFECT_CONTAINER_ENTRY, dwFlags) == 76);
static_assert(offsetof(S_EFFECT_CONTAINER_ENTRY, dwEffectCount) == 80);

// Bits of S_EFFECT_HEAD::dwState (and of CEffect's state word).
constexpr uint32_t kEffectStateVisible = 0x1;
constexpr uint32_t kEffectStateRunning = 0x2;

// The record head every effect reads (CEffect::Load), copied as stored.
struct S_EFFECT_HEAD {
  S_MATRIX44 mLocal;
  float fElapsed;
  float fStartTime;
  float fDuration;  // negative: none
  uint32_t dwState; // kEffectStateVisible | kEffectStateRunning
};
static_assert(sizeof(S_EFFECT_HEAD) == 80);
static_assert(offsetof(S_EFFECT_HEAD, fElapsed) == 64);
static_assert(offsetof(S_EFFECT_HEAD, dwState) == 76);

// An effect record up to its payload. The container reads the kind; the effect reads
// the head and its payload.
struct S_EFFECT_RECORD {
  uint32_t dwKind;
  S_EFFECT_HEAD head;
};
static_assert(sizeof(S_EFFECT_RECORD) == 84);
static_assert(offsetof(S_EFFECT_RECORD, head) == 4);

// The payload of a kind-1 record begins with the particle-system image's size word,
// which counts itself: the image is the dwSize bytes from that word on, and the next
// record follows right after them.
constexpr uint32_t kEffectParticlePayloadMinSize = 4;

// The particle-system image: a head, then four offset tables (emitters, spawn links,
// units, vector sources; each entry counted from its own address) and the element
// records they lead to, anywhere in the image. The effect copies it byte for byte and
// runs it in place; the run-time words are cleared at load and rewritten by a reset.
struct S_PARTICLE_SYSTEM {
  uint32_t dwSize;       // the image's bytes, this word included
  uint32_t dwRunWord;    // a reset makes 0 into 1
  uint32_t adwCount[4];  // emitters, spawn links, units, vector sources
  int32_t anTable[4];    // each counted from its own field
  uint16_t wEnding;      // run time: 1 while the ending phase runs
  uint16_t wEndingMode;  // 0 none, 1 linear, any other exponential
  float fEndingTime;     // T
  float fEndingSpent;    // run time
  float fFade;           // run time: 1 after a reset, falls to 0 while ending
  plat::Ptr32<CEffect> pOwner;  // run time: the effect running the image
  uint32_t dwRunWord2;   // cleared by a reset
  uint32_t dwPrewarmCount;
  float fPrewarmStep;
};
static_assert(sizeof(S_PARTICLE_SYSTEM) == 72);
static_assert(offsetof(S_PARTICLE_SYSTEM, anTable) == 24);
static_assert(offsetof(S_PARTICLE_SYSTEM, wEnding) == 40);
static_assert(offsetof(S_PARTICLE_SYSTEM, fEndingTime) == 44);
static_assert(offsetof(S_PARTICLE_SYSTEM, fFade) == 52);
static_assert(offsetof(S_PARTICLE_SYSTEM, pOwner) == 56);
static_assert(offsetof(S_PARTICLE_SYSTEM, dwPrewarmCount) == 64);

// The lists of an image, in the order of its count and table words.
enum EEffectImageList : uint32_t {
  kEffectListEmitters = 0,
  kEffectListSpawnLinks = 1,
  kEffectListUnits = 2,
  kEffectListVectorSources = 3,
};
// The most prewarm steps an image may ask for.
constexpr uint32_t kEffectMaxPrewarmSteps = 3600;

}  // namespace zeb2
