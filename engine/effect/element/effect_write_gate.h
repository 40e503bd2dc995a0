// What each byte of a particle-system image is to the run time, and the gate that every
// write whose place the data steer passes.
//
// The image's load check lists, for every record it accepts, what the engine relies on
// (checked), what the engine writes at places the load fixes (owned: flags, run words,
// frames, table words, counters) and what tracks may write as well (values: any bits are
// a valid value). The lists must keep apart, and they become one class per byte, kept
// beside the definition and shared by every copy of the image an effect runs. A track
// that follows a field of its target to another record (kinds 24, 25, 28) writes there
// only through EffectImageWriteAllowed, which admits value bytes alone; the field it
// follows must be checked, so what it names is what the load saw. Everything else the
// engine writes lands where the lists said, so a file cannot steer it onto a checked byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace zeb2 {

// The classes, two bits a byte.
enum EEffectImageByte : uint32_t {
  kEffectImageByteFree = 0,     // no record claims it: nothing reads or writes it
  kEffectImageByteChecked = 1,  // the engine relies on it as loaded
  kEffectImageByteOwned = 2,    // the engine alone writes it, at a place the load fixed
  kEffectImageByteValue = 3,    // the engine and tracks write it; any bits are a valid value
};

// Classes are packed four to a byte: byte i's in bits 2 (i mod 4) and up of element i / 4.
constexpr size_t EffectImageClassBytes(size_t nBytes) { return (nBytes + 3) / 4; }
inline uint32_t EffectImageByteClass(const uint8_t* pClasses, size_t i) {
  return (pClasses[i >> 2] >> (2 * (i & 3))) & 3u;
}

// A range of image bytes. Written ranges name the record they belong to and the kind of
// word they are: two records may list the same written range only as the same record
// reached twice (a shared shape, a source an input names and a list holds).
struct S_EFFECT_BYTE_RANGE {
  const uint8_t* pBegin;
  const uint8_t* pEnd;
  const uint8_t* pRecord = nullptr;
  uint32_t dwRole = 0;
};
using EffectByteRanges = std::vector<S_EFFECT_BYTE_RANGE>;

// The kinds of written words, for telling two records apart.
enum EEffectWriteRole : uint32_t {
  kEffectWriteImageHead = 1,
  kEffectWriteEmitterFlags,
  kEffectWriteEmitterValues,
  kEffectWriteEmitterFrame,
  kEffectWriteEmitterShapeHead,
  kEffectWriteEmitterShapeValues,
  kEffectWriteShapeTable,
  kEffectWriteLinkCommandWords,
  kEffectWriteLinkFlags,
  kEffectWriteLinkBatch,
  kEffectWriteUnitFlags,
  kEffectWriteUnitRunWords,
  kEffectWriteTemplateCommandWords,
  kEffectWriteStripTemplateRoutine,
  kEffectWriteStripTemplateColour,
  kEffectWriteGroupFrame,
  kEffectWriteSubEmitterFlags,
  kEffectWriteSubEmitterParent,
  kEffectWriteTrackRunWord,
  kEffectWriteMotionTable,
  kEffectWriteTriggerFrame,
  kEffectWriteTriggerTest,
  kEffectWriteVectorMark,
  kEffectWriteVectorElapsed,
  kEffectWriteVectorValues,
  kEffectWriteVectorFrame,
  kEffectWriteValueSourceTable,
  kEffectWriteValueSourceWords,
  kEffectWriteFalloffTable,
};

// What the records of an image are to the run time, as their load checks list them.
struct S_EFFECT_RUN_RANGES {
  EffectByteRanges reads;   // checked
  EffectByteRanges owned;   // written by the engine alone
  EffectByteRanges values;  // written by the engine and by tracks
  // When set, the image every record that names an image must name; bForeignImage tells
  // that one named another place.
  const uint8_t* pImage = nullptr;
  bool bForeignImage = false;

  void Read(const uint8_t* p, size_t nBytes) {
    if (p && nBytes) reads.push_back({p, p + nBytes});
  }
  void Own(const uint8_t* pRecord, uint32_t dwRole, const uint8_t* p, size_t nBytes) {
    if (p && nBytes) owned.push_back({p, p + nBytes, pRecord, dwRole});
  }
  void Value(const uint8_t* pRecord, uint32_t dwRole, const uint8_t* p, size_t nBytes) {
    if (p && nBytes) values.push_back({p, p + nBytes, pRecord, dwRole});
  }

  // False when what dwWhat names of the record (with pWith, what it was listed with)
  // was listed already: a record reached again (a track or a source that several
  // records name, a child that a group lists twice) would list the same ranges, which
  // change nothing, and a walk that lists it once stays linear in the image.
  bool FirstVisit(const void* pRecord, uint32_t dwWhat, const void* pWith = nullptr) {
    return visited.insert({pRecord, pWith, dwWhat}).second;
  }
  struct SVisit {
    const void* pRecord;
    const void* pWith;
    uint32_t dwWhat;
    bool operator==(const SVisit&) const = default;
  };
  struct SVisitHash {
    size_t operator()(const SVisit& v) const {
      return std::hash<const void*>{}(v.pRecord) * 31 + std::hash<const void*>{}(v.pWith) * 7 + v.dwWhat;
    }
  };
  std::unordered_set<SVisit, SVisitHash> visited;
};

// What a record's ranges were listed as (S_EFFECT_RUN_RANGES::FirstVisit).
enum EEffectRangesOf : uint32_t {
  kEffectRangesOfUnit = 1,
  kEffectRangesOfSpawnLink,
  kEffectRangesOfTrack,
  kEffectRangesOfValueSource,
  kEffectRangesOfVectorSource,
  kEffectRangesOfMotionUnit,
  kEffectRangesOfMotion,
};

// The union of the ranges as sorted, disjoint ranges (their bounds only), the empty
// ones left out.
EffectByteRanges EffectByteRangesUnion(EffectByteRanges ranges);
// Lists the bytes from pBegin to pEnd as reads, less those of cut (sorted and disjoint,
// as EffectByteRangesUnion gives): a record's own writes cut out of what it relies on.
void EffectReadAllBut(S_EFFECT_RUN_RANGES* pRanges, const uint8_t* pBegin, const uint8_t* pEnd,
                      const EffectByteRanges& cut);

// True when no written range (owned or value) meets a read range, and written ranges
// meet only the same range of the same record and kind.
bool EffectRunRangesApart(const S_EFFECT_RUN_RANGES& ranges);
// The classes of the nSize image bytes at pImage from ranges that are apart (every byte
// no range claims is free); false when a range leaves the image. pClasses holds
// EffectImageClassBytes(nSize) bytes.
bool EffectBuildImageClasses(const S_EFFECT_RUN_RANGES& ranges, const uint8_t* pImage, size_t nSize, uint8_t* pClasses);

// The gate of one image an effect runs: its copy, the classes of its bytes (shared by
// every copy of the definition) and the writes it refused.
struct S_EFFECT_WRITE_GATE {
  uint8_t* pImage = nullptr;
  const uint8_t* pClasses = nullptr;
  uint32_t dwSize = 0;
  mutable std::atomic<uint32_t> dwRefused{0};
};

// True when the nBytes from p lie whole inside the gate's image on value bytes. A null
// gate, or one without classes, admits nothing. A refused write is counted; the first a
// gate refuses goes to the debug output.
bool EffectImageWriteAllowed(const S_EFFECT_WRITE_GATE* pGate, const uint8_t* p, uint64_t nBytes);
// True when the nBytes from p lie whole inside the image on checked bytes: a field that
// steers a write must be one, so that no run-time write can change where it leads.
// Counted as a refusal otherwise.
bool EffectImageFieldChecked(const S_EFFECT_WRITE_GATE* pGate, const uint8_t* p, uint64_t nBytes);

// The first byte offset of the image copy at which it differs from the loaded image on a
// byte that is neither owned nor a value (what no run-time write may change), or nSize
// when there is none. For the checks that play a definition and look at it after.
size_t EffectImageFirstKeptByteChanged(const uint8_t* pImage, const uint8_t* pLoaded, const uint8_t* pClasses,
                                       size_t nSize);

}  // namespace zeb2
