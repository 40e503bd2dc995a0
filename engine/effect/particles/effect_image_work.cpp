// The costs of a checked particle image's records: the walk of what one particle's step,
// one spawn try, one spawn batch and one step of the records run, in terms.
#include "engine/effect/particles/effect_image_work.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_value_source.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/expression/effect_expression_ops.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "engine/effect/math/effect_noise.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_rotation.h"
#include "engine/effect/motion/effect_vector_input.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/vector/effect_vector_source.h"

namespace zeb2 {
namespace effect_image_work_detail {

// Sums saturate far above any allowance, so a tree that names one record many times
// cannot wrap them.
constexpr uint64_t kSaturated = uint64_t{1} << 40;
uint64_t Sum(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); }
uint64_t Times(uint64_t n, uint64_t a) { return n != 0 && a > kSaturated / n ? kSaturated : std::min(n * a, kSaturated); }

const uint8_t* Follow(const uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n != 0 ? pField + n : nullptr;
}
uint32_t U32(const uint8_t* p, size_t nAt) { return EffectLoadU32(p, nAt); }
uint32_t Kind(const uint8_t* p) { return EffectLoadU32(p, kEffectElementKindAt); }
// The octaves a noise sum runs for an octave count.
uint32_t Octaves(uint32_t n) { return n < kEffectMaxOctaves ? n : kEffectMaxOctaves; }

// The spawn link's expression fields an initialiser may read, by EEffectSpawnExpression
// row (as the link's value operations read them).
constexpr size_t kLinkExpressionAt[kSpawnExprCount] = {68, 64, 72, 80, 52, 76, 84, 88, 92, 96};

class CWalk {
 public:
  CWalk(const uint8_t* pImage, size_t nSize) : m_pBegin(pImage), m_pEnd(pImage + nSize) {}

  // --- expressions ------------------------------------------------------------------------
  // One evaluation of the stream (its words, and more for the dearer operators).
  uint64_t Stream(const uint8_t* pWords, EEffectExpressionFamily eFamily) {
    if (pWords == nullptr) return 0;
    const auto key = std::make_pair(pWords, static_cast<uint32_t>(eFamily));
    if (auto it = m_Streams.find(key); it != m_Streams.end()) return it->second;
    uint64_t n = 0;
    ValidateEffectExpression(reinterpret_cast<const uint32_t*>(pWords), m_pBegin, m_pEnd, eFamily, nullptr, &n);
    m_Streams.emplace(key, n);
    return n;
  }
  // A spawn link's scalar expression at nAt (a block whose stream follows its head).
  uint64_t LinkStream(const uint8_t* pLink, size_t nAt, EEffectExpressionFamily eFamily = EEffectExpressionFamily::Scalar) {
    const uint8_t* pBlock = Follow(pLink + nAt);
    return pBlock ? Stream(pBlock + kEffectExpressionBlockHeadBytes, eFamily) : 0;
  }

  // --- tracks --------------------------------------------------------------------------------
  // One apply of a track (its kind's work and that of the track it nests).
  uint64_t Track(const uint8_t* t) {
    const uint32_t k = Kind(t);
    switch (k) {
      case 5:
      case 14:
        return kEffectWorkVisit + uint64_t{U32(t, 28)} * kEffectWorkEvent;
      case 15:
      case 16:  // a wrapped window walks the events twice
        return kEffectWorkVisit + 2 * uint64_t{U32(t, 28)} * kEffectWorkEvent;
      case 4:
      case 6:
        return kEffectWorkVisit + Stream(t + kEffectTrackStreamAt, EEffectExpressionFamily::Scalar);
      case 17:
      case 18:
        return kEffectWorkVisit + Stream(t + kEffectTrackStreamAt, EEffectExpressionFamily::Vector);
      case 19:
      case 20:
      case 26:
        return 2 * kEffectWorkVisit + Stream(t + kEffectTrackStreamAt, EEffectExpressionFamily::Matrix);
      case 7:
      case 8:
      case 13:
      case 21:
      case 22:
      case 23:
        return Sum(kEffectWorkVisit, Track(t + kEffectTrackInnerAt));
      case 24:
      case 25:
      case 28:  // the record found, its writes checked, a shape prepared
        return Sum(3 * kEffectWorkVisit, Track(t + kEffectTrackInnerAt));
      default:  // curves and the alpha byte
        return kEffectWorkVisit;
    }
  }
  // One query of a track (whether it may still change its value).
  uint64_t Query(const uint8_t* t) {
    const uint32_t k = Kind(t);
    const bool bWrapper = k == 7 || k == 8 || k == 13 || (k >= 21 && k <= 25) || k == 28;
    return bWrapper ? Sum(kEffectWorkVisit, Query(t + kEffectTrackInnerAt)) : kEffectWorkVisit;
  }
  // A table of n self-relative entries at pTable: each entry applies its track.
  uint64_t TrackTable(const uint8_t* pTable, uint32_t n) {
    uint64_t w = 0;
    for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Track(Follow(pTable + 4 * size_t{i}))));
    return w;
  }
  uint64_t QueryTable(const uint8_t* pTable, uint32_t n) {
    uint64_t w = 0;
    for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Query(Follow(pTable + 4 * size_t{i}))));
    return w;
  }

  // --- value and vector sources ------------------------------------------------------------
  // One value of a value-source tree at a point.
  uint64_t Value(const uint8_t* s) {
    if (auto it = m_Values.find(s); it != m_Values.end()) return it->second;
    const uint32_t k = Kind(s);
    uint64_t w = kEffectWorkVisit;
    if (k <= 3) {
      const uint32_t n = U32(s, 16);
      for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Value(ChildOf(s, 20, i))));
    } else {
      const uint8_t* f = s + EffectValueSourceFalloffAt(k);
      if (Kind(f) == 5) w = Sum(w, Stream(f + kEffectFalloffExpressionStreamAt, EEffectExpressionFamily::Scalar));
    }
    m_Values.emplace(s, w);
    return w;
  }
  // One update of a value-source tree (its step).
  uint64_t ValueUpdate(const uint8_t* s) {
    uint64_t w = kEffectWorkVisit;
    if (Kind(s) <= 3) {
      const uint32_t n = U32(s, 16);
      for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, ValueUpdate(ChildOf(s, 20, i))));
    }
    return w;
  }
  // One evaluation of a vector source at a point.
  uint64_t Evaluate(const uint8_t* s) {
    if (s == nullptr) return 0;
    if (auto it = m_Evaluations.find(s); it != m_Evaluations.end()) return it->second;
    const uint32_t k = Kind(s);
    uint64_t w = kEffectWorkVisit;
    if (k % 10 == 0) {
      const uint32_t n = U32(s, kEffectVectorGroupCountAt);
      for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Evaluate(Follow(s + kEffectVectorGroupChildrenAt + 4 * size_t{i}))));
    } else if (k % 10 == 7 || k % 10 == 8) {
      // Lattice noise of up to four dimensions in each octave.
      w = Sum(w, Times(Octaves(U32(s, 44)), 4 * kEffectWorkOctave));
    }
    if (k >= 10) {
      if (const uint8_t* pEnvelope = Follow(s + kEffectVectorSourceEnvelopeAt)) w = Sum(w, Value(pEnvelope));
    }
    m_Evaluations.emplace(s, w);
    return w;
  }
  // One step of a vector source: its tracks, its envelope, a group's frame and children.
  uint64_t SourceStep(const uint8_t* s) {
    if (auto it = m_Steps.find(s); it != m_Steps.end()) return it->second;
    const uint32_t k = Kind(s);
    uint64_t w = kEffectWorkVisit;
    if (const uint32_t n = U32(s, kEffectVectorSourceTrackCountAt)) w = Sum(w, TrackTable(Follow(s + 24), n));
    if (const uint8_t* pEnvelope = Follow(s + kEffectVectorSourceEnvelopeAt)) w = Sum(w, ValueUpdate(pEnvelope));
    if (k % 10 == 0) {
      w = Sum(w, kEffectWorkVisit);
      const uint32_t n = U32(s, kEffectVectorGroupCountAt);
      for (uint32_t i = 0; i < n; ++i)
        w = Sum(w, Sum(1, SourceStep(Follow(s + kEffectVectorGroupChildrenAt + 4 * size_t{i}))));
    }
    m_Steps.emplace(s, w);
    return w;
  }

  // --- the motion tree -------------------------------------------------------------------------
  // One read of a vector input (its sources evaluated).
  uint64_t Input(const uint8_t* r) {
    const uint32_t k = Kind(r);
    uint64_t w = kEffectWorkVisit;
    auto listed = [&](uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Evaluate(Follow(r + 28 + 4 * size_t{i}))));
    };
    switch (k) {
      case 0: case 1: case 2: case 3: case 7: case 8: case 9:
        return Sum(w, Evaluate(Follow(r + 16)));
      case 4: case 5: case 6: case 11: case 12:
        listed(U32(r, 24));
        return w;
      case 10:
        listed(U32(r, 20));
        return w;
      case 17: case 18: case 19: case 20:
        return Sum(w, Input(r + kEffectVectorInputNestedAt));
      default:
        return w;
    }
  }
  // The octave noise of force kind 9 (also torque kind 7): its octaves, and the walk
  // that finds the particle's block for its seed.
  uint64_t Noise(const uint8_t* r, uint32_t dwBlocks) {
    return Sum(Times(Octaves(U32(r, 16)), kEffectWorkOctave), dwBlocks);
  }
  uint64_t Force(const uint8_t* f, uint32_t dwBlocks) {
    const uint64_t w = kEffectWorkVisit;
    switch (Kind(f)) {
      case 3: case 4: case 5: case 6: case 7: case 8: case 11:
        return Sum(w, Input(f + 16));
      case 13: case 16:
        return Sum(w, Input(f + 32));
      case 9:
        return Sum(w, Noise(f, dwBlocks));
      case 15:
        return Sum(w, Stream(f + kEffectMotionStreamAt, EEffectExpressionFamily::Vector));
      default:
        return w;
    }
  }
  uint64_t ForceList(const uint8_t* r, size_t nCountAt, size_t nTableAt, uint32_t dwBlocks) {
    uint64_t w = 0;
    const uint32_t n = U32(r, nCountAt);
    for (uint32_t i = 0; i < n; ++i) w = Sum(w, Sum(1, Force(Follow(r + nTableAt + 4 * size_t{i}), dwBlocks)));
    return w;
  }
  uint64_t Torque(const uint8_t* t, uint32_t dwBlocks) {
    const uint64_t w = 2 * kEffectWorkVisit;  // the particle's frame turned
    switch (Kind(t)) {
      case 3: case 4: case 5: case 6: case 11:
        return Sum(w, Input(t + kEffectRotationInputAt));
      case 7:
        return Sum(w, Noise(t, dwBlocks));
      case 8:
        return Sum(w, Stream(t + kEffectMotionStreamAt, EEffectExpressionFamily::Vector));
      case 9:
        return Sum(w, ForceList(t, 32, 36, dwBlocks));
      case 10:
        return Sum(w, Torque(t + 32, dwBlocks));
      default:
        return w;
    }
  }
  uint64_t Rotation(const uint8_t* r, uint32_t dwBlocks) {
    const uint64_t w = 2 * kEffectWorkVisit;
    switch (Kind(r)) {
      case 1:
      case 13: {
        uint64_t v = Sum(w, 4 * kEffectWorkVisit);  // the rigid-body step's matrices
        const uint32_t n = U32(r, 16);
        for (uint32_t i = 0; i < n; ++i) v = Sum(v, Sum(1, Torque(Follow(r + 20 + 4 * size_t{i}), dwBlocks)));
        return v;
      }
      case 2: case 3: case 14: case 15:
        return Sum(w, Input(r + kEffectRotationInputAt));
      case 4:
        return Sum(w, Stream(r + 28, EEffectExpressionFamily::Vector));
      case 5:
        return Sum(w, Stream(r + 28, EEffectExpressionFamily::Matrix));
      case 8: case 9: case 10: case 11: case 12:
        return Sum(w, Rotation(r + 16, dwBlocks));
      default:
        return w;
    }
  }
  // One step of a particle through an integrator (the hook form adds one call).
  uint64_t Integrator(const uint8_t* r, uint32_t dwBlocks) {
    const uint64_t w = 2 * kEffectWorkVisit;
    switch (Kind(r)) {
      case 0:
        return Sum(w, ForceList(r, 16, 20, dwBlocks));
      case 1:
        return Sum(w, Input(r + 16));
      case 2:
      case 4:
        return Sum(w, Stream(r + kEffectMotionStreamAt, EEffectExpressionFamily::Vector));
      case 5: case 6: case 7: case 8: case 10:
        return Sum(w, Integrator(r + 16, dwBlocks));
      case 9:
        return Sum(w, Sum(Rotation(Follow(r + 16), dwBlocks), Integrator(r + 32, dwBlocks)));
      default:
        return w;
    }
  }

  // --- units ----------------------------------------------------------------------------------
  // The blocks a walk that finds a particle's block or a free node goes along.
  static uint32_t Blocks(const uint8_t* pUnit) {
    return (EffectUnitFlags(pUnit) & (kEffectUnitGrow | kEffectUnitGrowShared)) ? kEffectUnitMaxBlocks : 1;
  }
  static uint32_t OpCount(const uint8_t* pUnit) {
    const int32_t n = EffectLoadS32(pUnit, kEffectUnitOpListAt);
    return n != 0 ? U32(pUnit + kEffectUnitOpListAt + n, 0) : 0;
  }
  // A volume trigger's test of a particle, with the write-backs of a release and the
  // kill of a free.
  uint64_t Trigger(const uint8_t* pUnit, bool bAny) {
    return bAny ? Sum(2 * kEffectWorkVisit, Sum(OpCount(pUnit), Blocks(pUnit))) : 0;
  }
  // One particle's step of a unit of kinds 0 to 2 and 4 to 6: aging and its kill, the
  // tracks, the integrator, the frame animation, a strip's ring, the trigger.
  uint64_t ParticleStep(const uint8_t* pUnit) {
    const uint32_t dwKind = EffectUnitKind(pUnit);
    const uint32_t dwBlocks = Blocks(pUnit);
    uint64_t w = Sum(2 * kEffectWorkVisit, dwBlocks);
    if (const uint32_t n = U32(pUnit, kEffectUnitTrackCountAt)) w = Sum(w, TrackTable(Follow(pUnit + kEffectUnitTrackTableAt), n));
    if (const uint8_t* pIntegrator = Follow(pUnit + kEffectUnitIntegratorAt)) w = Sum(w, Integrator(pIntegrator, dwBlocks));
    w = Sum(w, Trigger(pUnit, EffectLoadS32(pUnit, kEffectUnitTriggerAt) != 0));
    if (dwKind >= 4 && dwKind <= 6) {
      const uint64_t nPoints = U32(pUnit, kEffectStripPointCountAt) & 0xFFFFu;
      w = Sum(w, Sum(kEffectWorkVisit, 2 * nPoints * (dwKind == 6 ? 2 : 1)));
    }
    return w;
  }
  // A group particle's update: its tracks, its kill, the integrator, its frame, the trigger.
  uint64_t GroupStep(const uint8_t* pGroup) {
    const uint32_t dwBlocks = Blocks(pGroup);
    uint64_t w = Sum(3 * kEffectWorkVisit, dwBlocks);
    if (const uint32_t n = U32(pGroup, kEffectGroupTrackCountAt)) w = Sum(w, TrackTable(Follow(pGroup + kEffectGroupTrackTableAt), n));
    if (const uint8_t* pIntegrator = Follow(pGroup + kEffectGroupIntegratorAt)) w = Sum(w, Integrator(pIntegrator, dwBlocks));
    return Sum(w, Trigger(pGroup, EffectLoadS32(pGroup, kEffectGroupTriggerAt) != 0));
  }
  // Whether a group particle has finished: its sub-emitters' rates and its tracks' queries.
  uint64_t GroupFinished(const uint8_t* pGroup) {
    uint64_t w = Sum(kEffectWorkVisit, U32(pGroup, kEffectGroupEmitterCountAt));
    if (const uint32_t n = U32(pGroup, kEffectGroupTrackCountAt)) w = Sum(w, QueryTable(Follow(pGroup + kEffectGroupTrackTableAt), n));
    return w;
  }
  // A group particle's sub-emitter entries (their emissions' batches counted on their own).
  uint64_t GroupEmitters(const uint8_t* pGroup) {
    return Times(U32(pGroup, kEffectGroupEmitterCountAt), 2 * kEffectWorkVisit);
  }

  // One step of a unit's own records (at one place it is reached from): its blocks'
  // walks, its trigger, a group's sources and children.
  uint64_t UnitStep(const uint8_t* pUnit, uint32_t dwDepth) {
    uint64_t w = Sum(2 * kEffectWorkVisit, Times(2, Blocks(pUnit)));
    if (EffectUnitKind(pUnit) != kEffectUnitGroupKind) return w;
    const uint8_t* g = pUnit;
    w = Sum(w, Sum(GroupFinished(g), GroupEmitters(g)));  // the alive test reads the same
    const uint32_t dwSources = U32(g, kEffectGroupSourceCountAt);
    for (uint32_t i = 0; i < dwSources; ++i) w = Sum(w, Sum(1, SourceStep(GroupElement(g, kEffectGroupSourceTableAt, i))));
    const uint32_t dwChildren = U32(g, kEffectGroupChildCountAt);
    if (dwDepth <= kEffectGroupMaxNesting + 1) {
      for (uint32_t i = 0; i < dwChildren; ++i) w = Sum(w, Sum(1, UnitStep(GroupElement(g, kEffectGroupChildTableAt, i), dwDepth + 1)));
    }
    return Sum(w, Times(dwChildren, 2 * kEffectWorkVisit));
  }

  // --- spawn links -----------------------------------------------------------------------------
  // One attribute operation of a try with its link: what it may evaluate of the link.
  uint64_t Op(const S_ATTRIBUTE_OP& op, const uint8_t* pLink) {
    uint64_t w = kEffectWorkVisit;
    auto row = [&](uint32_t r) { w = Sum(w, LinkStream(pLink, kLinkExpressionAt[r])); };
    switch (op.nKind) {
      case 0:
        if (op.nArgument == 0 || op.nArgument == 1)
          for (uint32_t ch = 0; ch < 4; ++ch) row(kSpawnExprColour0 + ch);
        if (op.nArgument == 2) w = Sum(w, kEffectGroupTableMost);
        break;
      case 1:
        if (op.nArgument >= 8) w = Sum(w, LinkStream(pLink, kEffectSpawnLinkAngleAt));
        break;
      case 3:
        w = Sum(w, LinkStream(pLink, kEffectSpawnLinkOffsetScaleAt));
        break;
      case 5:
        if (op.nArgument >= 0 && op.nArgument <= 4) row(static_cast<uint32_t>(op.nArgument));
        break;
      case 6:
      case 7:
        row(kSpawnExprSizeScale);
        break;
      case 8:
      case 9:
        row(kSpawnExprSizeScale);
        row(kSpawnExprAttribute0 + 1);
        break;
      case 11:
        if (op.nArgument >= 0 && op.nArgument <= 3) row(kSpawnExprColour0 + static_cast<uint32_t>(op.nArgument));
        break;
      default:
        break;
    }
    return w;
  }
  // One try of the link that found a node: the unit's initialisers, the node taken and
  // the particle's first step (a group particle's with its sub-emitter entries).
  uint64_t Try(const uint8_t* pLink) {
    const uint8_t* pUnit = Follow(pLink + kEffectSpawnLinkUnitAt);
    uint64_t w = kEffectWorkVisit;
    if (pUnit == nullptr) return w;
    if (const int32_t n = EffectLoadS32(pUnit, kEffectUnitOpListAt)) {
      const uint8_t* pList = pUnit + kEffectUnitOpListAt + n;
      const uint32_t dwOps = U32(pList, 0);
      for (uint32_t i = 0; i < dwOps; ++i) {
        S_ATTRIBUTE_OP op;
        std::memcpy(&op, pList + 4 + 4 * size_t{i}, sizeof op);
        w = Sum(w, Op(op, pLink));
      }
    }
    w = Sum(w, Times(2, Blocks(pUnit)));
    return Sum(w, EffectUnitKind(pUnit) == kEffectUnitGroupKind ? Sum(GroupStep(pUnit), GroupEmitters(pUnit))
                                                                 : ParticleStep(pUnit));
  }
  // One batch of the link: its count drawn.
  uint64_t Batch(const uint8_t* pLink) { return Sum(kEffectWorkVisit, LinkStream(pLink, kEffectSpawnLinkCountAt)); }
  // The transform a try evaluates before it looks for a node (none without one).
  uint64_t Transform(const uint8_t* pLink) {
    return EffectLoadS32(pLink, kEffectSpawnLinkTransformAt) != 0
               ? Sum(kEffectWorkVisit, LinkStream(pLink, kEffectSpawnLinkTransformAt, EEffectExpressionFamily::Matrix))
               : 0;
  }

  // --- emitters --------------------------------------------------------------------------------
  // One step of an emitter's own work: its frame, its tracks, its alive test's queries.
  uint64_t EmitterStep(const uint8_t* pEmitter) {
    uint64_t w = 4 * kEffectWorkVisit;
    if (const uint32_t n = U32(pEmitter, kEffectEmitterTrackCountAt)) {
      const uint8_t* pTable = Follow(pEmitter + kEffectEmitterTrackTableAt);
      w = Sum(w, Sum(TrackTable(pTable, n), QueryTable(pTable, n)));
    }
    return w;
  }

  static const uint8_t* GroupElement(const uint8_t* pGroup, size_t nTableAt, uint32_t i) {
    const uint8_t* pEntry = Follow(pGroup + nTableAt) + 4 * size_t{i};
    return pEntry + EffectLoadS32(pEntry, 0);
  }
  static const uint8_t* ChildOf(const uint8_t* s, size_t nTableAt, uint32_t i) {
    const size_t nAt = nTableAt + 4 * size_t{i};
    return s + nAt + EffectLoadS32(s, nAt);
  }

 private:
  struct SPairHash {
    size_t operator()(const std::pair<const uint8_t*, uint32_t>& k) const {
      return std::hash<const void*>()(k.first) ^ (size_t{k.second} << 1);
    }
  };
  const uint8_t* m_pBegin;
  const uint8_t* m_pEnd;
  std::unordered_map<std::pair<const uint8_t*, uint32_t>, uint64_t, SPairHash> m_Streams;
  std::unordered_map<const uint8_t*, uint64_t> m_Values, m_Evaluations, m_Steps;
};

bool Refuse(const char* pWhy, const uint8_t* pRecord) {
  EffectNoteLoadRefusal("EffectMeasureImageWork", pWhy, pRecord);
  return false;
}

}  // namespace effect_image_work_detail

namespace iw = effect_image_work_detail;

bool EffectMeasureImageWork(const uint8_t* pImage, size_t nSize, uint32_t dwImageAt,
                            std::vector<S_EFFECT_RECORD_WORK>* pOut) {
  iw::CWalk walk(pImage, nSize);
  std::unordered_set<const uint8_t*> seen;
  auto at = [&](const uint8_t* p) { return dwImageAt + static_cast<uint32_t>(p - pImage); };
  auto put = [&](const uint8_t* p, uint64_t a, uint64_t b, uint64_t c) {
    if (pOut) pOut->push_back({at(p), {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)}});
  };
  auto list = [&](uint32_t dwList, auto&& f) {
    const uint32_t n = EffectImageCount(pImage, dwList);
    for (uint32_t i = 0; i < n; ++i) f(EffectImageElement(const_cast<uint8_t*>(pImage), dwList, i));
  };
  // One step of the image's own records: the emitters, the vector sources, the units at
  // each place the list reaches them (a group's children through it). Every update takes
  // it first, so what else must fit an update fits beside it.
  uint64_t nStep = 4 * kEffectWorkVisit;
  // And what a step costs with every unit full, at each place it is reached from.
  uint64_t nMost = 0;
  auto full = [&](auto&& self, const uint8_t* pUnit, uint32_t dwDepth) -> void {
    const uint64_t nCapacity = std::min<uint64_t>(uint64_t{iw::U32(pUnit, kEffectUnitCapacityAAt)} *
                                                      iw::U32(pUnit, kEffectUnitCapacityBAt),
                                                  0xFFFF) *
                               iw::CWalk::Blocks(pUnit);
    if (EffectUnitKind(pUnit) != kEffectUnitGroupKind) {
      nMost = iw::Sum(nMost, iw::Times(nCapacity, walk.ParticleStep(pUnit)));
      return;
    }
    nMost = iw::Sum(nMost, iw::Times(nCapacity, iw::Sum(iw::Sum(walk.GroupStep(pUnit), walk.GroupFinished(pUnit)),
                                                         walk.GroupEmitters(pUnit))));
    if (dwDepth > kEffectGroupMaxNesting + 1) return;
    for (uint32_t i = 0; i < iw::U32(pUnit, kEffectGroupChildCountAt); ++i)
      self(self, iw::CWalk::GroupElement(pUnit, kEffectGroupChildTableAt, i), dwDepth + 1);
  };
  list(kEffectListEmitters, [&](const uint8_t* p) { nStep = iw::Sum(nStep, walk.EmitterStep(p)); });
  list(kEffectListVectorSources, [&](const uint8_t* p) { nStep = iw::Sum(nStep, walk.SourceStep(p)); });
  list(kEffectListUnits, [&](const uint8_t* p) { nStep = iw::Sum(nStep, walk.UnitStep(p, 0)); });
  if (nStep > kEffectWorkPerUpdate) return iw::Refuse("one step of the image's records costs more terms than an update allows", pImage);
  const uint64_t nRoom = kEffectWorkPerUpdate - nStep;
  bool bOk = true;

  // The units (and the units, spawn links and sub-emitters' links a group holds), each
  // once: a particle's step, and a batch with one try, must fit an update beside it.
  auto link = [&](const uint8_t* pLink) {
    if (!seen.insert(pLink).second || !bOk) return;
    const uint64_t nTry = walk.Try(pLink), nBatch = walk.Batch(pLink), nTransform = walk.Transform(pLink);
    if (iw::Sum(iw::Sum(nTry, nBatch), nTransform) > nRoom)
      bOk = iw::Refuse("one spawn batch of a link with one try costs more terms than an update allows", pLink);
    else
      put(pLink, nTry, nBatch, nTransform);
  };
  auto unit = [&](auto&& self, const uint8_t* pUnit, uint32_t dwDepth) -> void {
    if (!seen.insert(pUnit).second || !bOk) return;
    if (EffectUnitKind(pUnit) != kEffectUnitGroupKind) {
      const uint64_t n = walk.ParticleStep(pUnit);
      if (n > nRoom) bOk = iw::Refuse("one particle's step of a unit costs more terms than an update allows", pUnit);
      else put(pUnit, n, 0, 0);
      return;
    }
    const uint64_t nGroupStep = walk.GroupStep(pUnit), nFinished = walk.GroupFinished(pUnit),
                   nEmitters = walk.GroupEmitters(pUnit);
    if (iw::Sum(iw::Sum(nGroupStep, nFinished), nEmitters) > nRoom) {
      bOk = iw::Refuse("one particle's step of a group costs more terms than an update allows", pUnit);
      return;
    }
    put(pUnit, nGroupStep, nFinished, nEmitters);
    if (dwDepth > kEffectGroupMaxNesting + 1) return;
    for (uint32_t i = 0; i < iw::U32(pUnit, kEffectGroupChildCountAt); ++i)
      self(self, iw::CWalk::GroupElement(pUnit, kEffectGroupChildTableAt, i), dwDepth + 1);
    for (uint32_t i = 0; i < iw::U32(pUnit, kEffectGroupLinkCountAt); ++i) link(iw::CWalk::GroupElement(pUnit, kEffectGroupLinkTableAt, i));
    for (uint32_t i = 0; i < iw::U32(pUnit, kEffectGroupEmitterCountAt); ++i) {
      const uint8_t* s = iw::CWalk::GroupElement(pUnit, kEffectGroupEmitterTableAt, i);
      const uint32_t dwLinks = iw::U32(s, kEffectSubEmitterLinkCountAt);
      for (uint32_t j = 0; j < dwLinks; ++j) {
        const uint8_t* pEntry = iw::Follow(s + kEffectSubEmitterLinkTableAt) + 4 * size_t{j};
        link(pEntry + EffectLoadS32(pEntry, 0));
      }
    }
  };
  list(kEffectListUnits, [&](const uint8_t* p) { unit(unit, p, 0); });
  list(kEffectListSpawnLinks, [&](const uint8_t* p) { link(p); });
  list(kEffectListEmitters, [&](const uint8_t* pEmitter) {
    const uint32_t n = iw::U32(pEmitter, kEffectEmitterLinkCountAt);
    for (uint32_t j = 0; j < n; ++j) link(EffectEmitterSpawnLink(const_cast<uint8_t*>(pEmitter), j));
  });
  if (!bOk) return false;
  list(kEffectListUnits, [&](const uint8_t* p) { full(full, p, 0); });
  put(pImage, nStep, std::min<uint64_t>(iw::Sum(nStep, nMost), 0xFFFFFFFFu), 0);
  return true;
}

}  // namespace zeb2
