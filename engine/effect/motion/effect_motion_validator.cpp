// The motion families: the load checks.
#include "engine/effect/motion/effect_motion_validator.h"

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/motion/effect_rotation.h"
#include "engine/effect/motion/effect_vector_input.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_motion_validator_detail {

// Ids must stay below 64, the width of the word, as a wider shift is undefined. Id 3 gives 8.
constexpr uint64_t Bit(uint32_t id) { return 1ull << id; }

bool Refuse(const char* pWhy) {
  DebugPrintf("effect motion check: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectMotion", pWhy);
  return false;
}

// Walks a record tree by recursion. The results gather in the caller's S_EFFECT_MOTION_CHECK
// through the reference c, while the nesting depth travels as an argument that starts at 1 for
// each nesting family. A refusal leaves in c what was gathered up to then, so its fields describe
// a whole tree only after a true result.
struct SChecker {
  S_EFFECT_MOTION_CHECK& c;
  const S_EFFECT_ELEMENT_DATA& data() const { return *c.pData; }

  // The order matters: once p lies between pBegin and pEnd, the difference pEnd - p cannot be
  // negative, and comparing n with it avoids adding a large n to a pointer.
  bool Inside(const uint8_t* p, uint64_t n) const {
    const S_EFFECT_ELEMENT_DATA& d = data();
    return p >= d.pBegin && p <= d.pEnd && n <= static_cast<uint64_t>(d.pEnd - p) && (reinterpret_cast<uintptr_t>(p) & 3u) == 0;
  }
  // The target is worked out as a 64-bit offset from pBegin and tested before it becomes a
  // pointer. A field at offset 100 that holds -40 leads to offset 60. Null stands both for an
  // empty field and for a target outside the data; the target's size is left to the check that
  // receives it.
  const uint8_t* Follow(const uint8_t* pField) const {
    const int32_t n = EffectLoadS32(pField, 0);
    if (n == 0) return nullptr;
    const int64_t nTo = (pField - data().pBegin) + int64_t{n};
    if (nTo < 0 || nTo >= data().pEnd - data().pBegin) return nullptr;
    return data().pBegin + nTo;
  }
  // The head of a record: inside, its size word at least nMin and whole, table word 0.
  bool Head(const uint8_t* r, uint32_t* pdwKind, uint32_t* pdwSize) {
    // Counting comes before the record is read. A count of 1024 passes and the next record is
    // refused, which bounds the work when lists name the same records repeatedly.
    if (++c.dwReach > kEffectMotionMaxReach) return Refuse("the records reach too far");
    if (!Inside(r, 16)) return Refuse("a record leaves the data");
    *pdwSize = EffectLoadU32(r, 0);
    *pdwKind = EffectLoadU32(r, kEffectElementKindAt);
    if (*pdwSize < 16 || *pdwSize % 4 != 0 || !Inside(r, *pdwSize)) return Refuse("a record's size leaves the data");
    // At run time this word holds kind + 1 once a rotation record is bound, and RotationStep takes
    // a nonzero word as bound. A record of kind 3 that arrived with 1 here would miss its bind and
    // run the step of kind 0.
    if (EffectLoadU32(r, kEffectElementTableAt) != 0) return Refuse("a table word set in the data");
    if (c.pRecords) c.pRecords->push_back(r);
    return true;
  }
  bool Fits(uint32_t dwSize, uint64_t nNeed) const { return nNeed <= dwSize; }
  // An embedded record at nAt: its size within the owner's.
  bool Embedded(const uint8_t* r, size_t nAt, uint32_t dwOwnerSize) const {
    // The first half keeps the nested size word within the owner, the second bounds its value: at
    // offset 16 in an owner of 64 bytes a nested record may take up to 48. A nested size below 16
    // is left for Head to refuse.
    return uint64_t{nAt} + 16 <= dwOwnerSize && uint64_t{nAt} + EffectLoadU32(r, nAt) <= dwOwnerSize;
  }
  bool Stream(const uint8_t* r, uint32_t dwSize, EEffectExpressionFamily eFamily) const {
    size_t nWords = 0;
    if (dwSize < kEffectMotionStreamAt + 4) return false;
    // EffectCheckExpression is given the whole data and reports the stream's length in words, so
    // the test after it is what keeps the stream within this record.
    if (!EffectCheckExpression(reinterpret_cast<const uint32_t*>(r + kEffectMotionStreamAt), data(), eFamily, &nWords))
      return false;
    return kEffectMotionStreamAt + 4 * uint64_t{nWords} <= dwSize;
  }
  bool ParticleFloat(int32_t nAt) const { return nAt >= 0 && nAt % 4 == 0 && uint64_t(nAt) + 4 <= c.dwParticleSize; }
  bool Source(const uint8_t* pField) {
    ++c.dwReach;
    const uint8_t* p = Follow(pField);
    if (!p || !ValidateEffectVectorSource(p, data(), c.pImage)) return Refuse("a bad vector source reference");
    if (c.pSources) c.pSources->push_back(p);
    return true;
  }
  // A list of n self-relative references at nAt, each to a record checked by f.
  template <typename F>
  bool List(const uint8_t* r, uint32_t dwSize, size_t nCountAt, size_t nAt, F&& f) {
    const uint32_t n = EffectLoadU32(r, nCountAt);
    // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass.
    // With references from offset 20, a record of 32 bytes holds three. An empty list passes.
    if (!Fits(dwSize, nAt + 4 * uint64_t{n})) return Refuse("a list leaves its record");
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = Follow(r + nAt + 4 * size_t{i});
      if (!p || !f(p)) return Refuse("a bad listed record");
    }
    return true;
  }

  bool Input(const uint8_t* r, uint32_t dwDepth) {
    uint32_t dwKind = 0, dwSize = 0;
    if (!Head(r, &dwKind, &dwSize)) return false;
    if (dwKind >= kEffectVectorInputKindCount) return Refuse("an input kind outside 0 to 20");
    // This must precede the switch, whose source loop reads references up to the count N without a
    // bound of its own.
    if (!Fits(dwSize, EffectVectorInputSize(r))) return Refuse("an input smaller than its kind");
    c.qwAttributes |= EffectVectorInputAttributes(dwKind);
    switch (dwKind) {
      case 0: case 1: case 2: case 3: case 7: case 8: case 9:
        return Source(r + 16);
      case 4: case 5: case 6: case 10: case 11: case 12: {
        // For kind 10, N is the same word as K, so only L <= K can fail; kinds 11 and 12 need L <=
        // K <= N, such as 2, 3, 5. Kinds 4 to 6 use N alone. The references start at offset 28 in
        // all six.
        const uint32_t L = EffectLoadU32(r, 16);
        const uint32_t K = EffectLoadU32(r, 20);
        const uint32_t N = EffectLoadU32(r, dwKind == 10 ? 20 : 24);
        if (dwKind >= 10 && (L > K || K > N)) return Refuse("an input's counts out of order");
        for (uint32_t i = 0; i < N; ++i)
          if (!Source(r + 28 + 4 * size_t{i})) return false;
        return true;
      }
      case 13: case 14: case 15: case 16:
        return EffectLoadU32(r, 16) < 4 ? true : Refuse("a global slot above 3");
      default:
        if (EffectLoadU32(r, 16) >= 4) return Refuse("a global slot above 3");
        // The outermost input has depth 1, so with a limit of 4 it can hold three more, one inside
        // the other; the input at depth 4 may not nest again.
        if (dwDepth >= kEffectMotionMaxDepth) return Refuse("inputs nested too deep");
        if (!Embedded(r, kEffectVectorInputNestedAt, dwSize)) return Refuse("a nested input leaves its record");
        return Input(r + kEffectVectorInputNestedAt, dwDepth + 1);
    }
  }
  bool EmbeddedInput(const uint8_t* r, size_t nAt, uint32_t dwSize) {
    if (!Embedded(r, nAt, dwSize)) return Refuse("an input leaves its record");
    return Input(r + nAt, 1);
  }

  bool Force(const uint8_t* r) {
    uint32_t dwKind = 0, dwSize = 0;
    if (!Head(r, &dwKind, &dwSize)) return false;
    constexpr uint64_t v = Bit(kMotionAttrVelocity), m = Bit(kMotionAttrMass), k = Bit(kMotionAttrDrag),
                       q = Bit(kMotionAttrCharge);
    switch (dwKind) {
      case 0:
      case 1:
        c.qwAttributes |= dwKind == 0 ? m : 0;
        return Fits(dwSize, 32) ? true : Refuse("a force smaller than its kind");
      case 2:
        c.qwAttributes |= v | k;
        return true;
      case 3: case 4: case 5: case 6: case 7: case 8: case 11: {
        // Indexed by kind. Kind 8 adds no attribute of its own; the other zeros only fill places,
        // as those kinds have their own cases.
        static constexpr uint64_t kReads[12] = {0, 0, 0, v | k, m, q, v | q, v | m | q, 0, 0, 0, v | m | k};
        c.qwAttributes |= kReads[dwKind];
        return EmbeddedInput(r, 16, dwSize);
      }
      case 9:
        c.qwAttributes |= Bit(kMotionAttrNoiseTime);
        return Fits(dwSize, 28) ? true : Refuse("a force smaller than its kind");
      case 10:
        c.qwAttributes |= v | m | k;
        return true;
      case 12:
        c.qwAttributes |= v | m | k;
        return Fits(dwSize, 20) ? true : Refuse("a force smaller than its kind");
      case 13:
        c.qwAttributes |= v | m | k;
        return Fits(dwSize, 32) && EmbeddedInput(r, 32, dwSize);
      case 14:
      case 16:
        c.qwAttributes |= v | m | k | Bit(kMotionAttrLocalMatrix) | Bit(kMotionAttrLocalInverse);
        return Fits(dwSize, 28) && (dwKind == 14 || EmbeddedInput(r, 32, dwSize));
      case 15:
        return Stream(r, dwSize, EEffectExpressionFamily::Vector) ? true : Refuse("a bad force expression");
      default:
        return Refuse("a force kind outside 0 to 16");
    }
  }

  bool Torque(const uint8_t* r, uint32_t dwDepth) {
    uint32_t dwKind = 0, dwSize = 0;
    if (!Head(r, &dwKind, &dwSize)) return false;
    constexpr uint64_t R7 = Bit(kMotionAttrLocalMatrix), R8 = Bit(kMotionAttrLocalInverse), w = Bit(kMotionAttrAngularVelocity);
    switch (dwKind) {
      case 0: case 1: case 2:
        c.qwAttributes |= dwKind == 1 ? R7 : dwKind == 2 ? R7 | R8 | w : 0;
        return Fits(dwSize, 32) ? true : Refuse("a torque term smaller than its kind");
      case 3: case 4: case 5: case 6: case 11:
        c.qwAttributes |= dwKind == 4 ? R7 | R8 | w : (dwKind == 6 || dwKind == 11) ? R7 : 0;
        return Fits(dwSize, 32) && EmbeddedInput(r, kEffectRotationInputAt, dwSize);
      case 7:
        c.qwAttributes |= Bit(kMotionAttrNoiseTime);
        return Fits(dwSize, 28) ? true : Refuse("a torque term smaller than its kind");
      case 8:
        return Stream(r, dwSize, EEffectExpressionFamily::Vector) ? true : Refuse("a bad torque expression");
      case 9:
        c.qwAttributes |= R7;
        return Fits(dwSize, 36) && List(r, dwSize, 32, 36, [&](const uint8_t* p) { return Force(p); });
      case 10:
        // A negative offset is refused here, unlike in rotation kinds 2 and 14, where it means
        // that no float is applied.
        if (!ParticleFloat(EffectLoadS32(r, 16))) return Refuse("a particle float outside the particle");
        if (dwDepth >= kEffectMotionMaxDepth) return Refuse("torque terms nested too deep");
        if (!Embedded(r, 32, dwSize)) return Refuse("a nested term leaves its record");
        return Torque(r + 32, dwDepth + 1);
      default:
        return Refuse("a torque kind outside 0 to 11");
    }
  }

  bool Rotation(const uint8_t* r, uint32_t dwDepth) {
    uint32_t dwKind = 0, dwSize = 0;
    if (!Head(r, &dwKind, &dwSize)) return false;
    constexpr uint64_t R5 = Bit(kMotionAttrWorldMatrix), R7 = Bit(kMotionAttrLocalMatrix), R12 = Bit(kMotionAttrSpawnFrame);
    c.qwAttributes |= R7;
    switch (dwKind) {
      case 0:
        return true;
      case 1:
      case 13:
        c.qwAttributes |= Bit(kMotionAttrLocalInverse) | Bit(kMotionAttrAngularVelocity) | Bit(kMotionAttrInertia);
        return List(r, dwSize, 16, 20, [&](const uint8_t* p) { return Torque(p, 1); });
      case 2:
      case 14: {
        const int32_t n = EffectLoadS32(r, 16);
        // A negative offset is a valid value: FieldScale then uses its base alone.
        if (n >= 0 && !ParticleFloat(n)) return Refuse("a particle float outside the particle");
        return EmbeddedInput(r, kEffectRotationInputAt, dwSize);
      }
      case 3:
      case 15:
        return EmbeddedInput(r, kEffectRotationInputAt, dwSize);
      case 4:
      case 5:
        return Stream(r, dwSize, dwKind == 4 ? EEffectExpressionFamily::Vector : EEffectExpressionFamily::Matrix)
                   ? true
                   : Refuse("a bad rotation expression");
      case 6:
      case 7:
        c.qwAttributes |= Bit(kMotionAttrVelocity);
        // The bytes pick matrix rows and, in kind 7, velocity components as well; a 3 would reach
        // the translation row or the w component. The byte at 17 is tested for kind 7 alone, since
        // kind 6 does not read it.
        if (!Fits(dwSize, 20) || r[16] > 2 || r[18] > 2 || (dwKind == 7 && r[17] > 2)) return Refuse("a row outside 0 to 2");
        return true;
      default: {
        if (dwKind >= kEffectRotationKindCount) return Refuse("a rotation kind outside 0 to 15");
        // Only kinds 8 to 12 get past the range test, the others having cases above, so >= 11
        // means 11 and 12, the two that call MovePivot. Kinds 8 and 10 are the ones whose world
        // matrix passes through the spawn frame.
        c.qwAttributes |= R5 | (dwKind == 8 || dwKind == 10 ? R12 : 0) | (dwKind >= 11 ? Bit(kMotionAttrPivot) : 0);
        if (dwDepth >= kEffectMotionMaxDepth) return Refuse("rotation operators nested too deep");
        if (!Embedded(r, 16, dwSize)) return Refuse("a nested operator leaves its record");
        return Rotation(r + 16, dwDepth + 1);
      }
    }
  }

  bool Integrator(const uint8_t* r, uint32_t dwDepth) {
    uint32_t dwKind = 0, dwSize = 0;
    if (!Head(r, &dwKind, &dwSize)) return false;
    constexpr uint64_t p = Bit(kMotionAttrPosition);
    auto inner = [&](size_t nAt) {
      if (dwDepth >= kEffectMotionMaxDepth) return Refuse("integrators nested too deep");
      if (!Embedded(r, nAt, dwSize)) return Refuse("an inner integrator leaves its record");
      return Integrator(r + nAt, dwDepth + 1);
    };
    switch (dwKind) {
      case 0:
        c.qwAttributes |= p | Bit(kMotionAttrVelocity) | Bit(kMotionAttrMass);
        return List(r, dwSize, 16, 20, [&](const uint8_t* f) { return Force(f); });
      case 1:
        c.qwAttributes |= p;
        return EmbeddedInput(r, 16, dwSize);
      case 2:
      case 4:
        c.qwAttributes |= p;
        return Stream(r, dwSize, EEffectExpressionFamily::Vector) ? true : Refuse("a bad integrator expression");
      case 3:
        return true;
      case 5: case 7:
        c.qwAttributes |= p | Bit(kMotionAttrWorldPosition) | Bit(kMotionAttrSpawnFrame);
        return inner(16);
      case 6:
        c.qwAttributes |= p | Bit(kMotionAttrWorldPosition);
        return inner(16);
      case 8:
        c.qwAttributes |= p | Bit(kMotionAttrVelocity);
        return inner(16);
      case 9: {
        // The transform is a rotation record reached by reference, so its depth starts at 1, while
        // its reach and attributes add to the same totals.
        const uint8_t* pTransform = Follow(r + 16);
        if (!pTransform || !Rotation(pTransform, 1)) return Refuse("a bad element transform");
        return inner(32);
      }
      case 10:
        c.qwAttributes |= Bit(kMotionAttrLocalMatrix) | Bit(kMotionAttrLocalInverse);
        return inner(16);
      default:
        return Refuse("an integrator kind outside 0 to 10");
    }
  }
};

}  // namespace effect_motion_validator_detail

namespace mv = effect_motion_validator_detail;

// The root counts as depth 1. Attribute bits are added to those check already holds, so one check
// passed here and to ValidateEffectVolumeTrigger gathers the needs of both.
bool ValidateEffectIntegrator(const uint8_t* pRecord, S_EFFECT_MOTION_CHECK& check) {
  mv::SChecker checker{check};
  return checker.Integrator(pRecord, 1);
}

// A trigger does not pass through Head: it adds nothing to the reach or to pRecords, and its size
// word is tested only at the end.
bool ValidateEffectVolumeTrigger(const uint8_t* pRecord, S_EFFECT_MOTION_CHECK& check) {
  mv::SChecker checker{check};
  if (!checker.Inside(pRecord, kEffectVolumeTriggerShapeAt + 16)) return mv::Refuse("a trigger leaves the data");
  const uint32_t dwSize = EffectLoadU32(pRecord, 0);
  if (EffectLoadU32(pRecord, 4) >= kEffectVolumeTriggerKindCount) return mv::Refuse("a trigger kind outside 0 to 3");
  if (!EffectLinkFrameFitsData(pRecord + kEffectVolumeTriggerLinkAt)) return mv::Refuse("a bad link frame");
  const uint8_t* pShape = pRecord + kEffectVolumeTriggerShapeAt;
  if (!ValidateEffectShape(pShape, *check.pData)) return mv::Refuse("a bad trigger shape");
  // A shape's length depends on its kind, so it is used only once ValidateEffectShape has passed.
  // The shape must end within the trigger's size, and the trigger within the data.
  if (uint64_t{kEffectVolumeTriggerShapeAt} + EffectShapeRecordSize(EffectLoadU32(pShape, 4)) > dwSize ||
      !checker.Inside(pRecord, dwSize))
    return mv::Refuse("the shape leaves the trigger");
  check.qwAttributes |= mv::Bit(kMotionAttrWorldPosition);
  return true;
}

}  // namespace zeb2
