// Link frames: the moving coordinate frame an emitter, a unit or a vector source works
// in. The frame takes its matrix from up to two objects of the owning container's link
// table, combined by its kind, and keeps the inverse and a velocity matrix (how the
// frame moved over the last step: a local point p moves with p x velocity per second).
//
// The frame lies in place inside its owner's image record (4-byte aligned), so the two
// run-time object slots are full pointers kept as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class CEffectContainer;

constexpr uint32_t kEffectLinkFrameKindCount = 7;
constexpr uint32_t kEffectLinkFrameSize = 240;
constexpr uint32_t kEffectLinkFrameEmbeddedSize = 224;  // frames that never bind (group particles)

struct S_EFFECT_LINK_FRAME {
  uint32_t dwSize;
  uint32_t dwKind;      // 0 to 6; another value marks a frame whose owner is gone
  uint32_t dwRefCount;  // particles holding the frame as their parent
  float fDistance;      // kinds 2 and 3
  S_MATRIX44 matCurrent;
  S_MATRIX44 matInverse;
  S_MATRIX44 matVelocity;
  uint8_t abObjectA[8];  // kinds 0-5: the linked object (IModelAttachment); kind 6: the source matrix
  uint8_t abObjectB[8];
  int32_t nLinkA;  // link-table index, negative for none
  uint32_t dwNodeA;
  int32_t nLinkB;
  uint32_t dwNodeB;

  // Takes the container's linked objects at the two indices; when either differs from
  // the stored one, stores both and updates with dt = 0. True when anything changed.
  bool Bind(const CEffectContainer* pContainer);
  void Update(float fDt);
  // Kind 6: the frame follows a matrix handed to it.
  void SetMatrix(const S_MATRIX44* pMatrix, float fDt);

  const void* GetObjectA() const { return Load(abObjectA); }
  const void* GetObjectB() const { return Load(abObjectB); }
  void SetObjects(const void* pA, const void* pB) {
    std::memcpy(abObjectA, &pA, sizeof pA);
    std::memcpy(abObjectB, &pB, sizeof pB);
  }

 private:
  static const void* Load(const uint8_t* p) {
    const void* pObject;
    std::memcpy(&pObject, p, sizeof pObject);
    return pObject;
  }
  void Finish(const S_MATRIX44& matNew, float fDt);
};
static_assert(sizeof(S_EFFECT_LINK_FRAME) == kEffectLinkFrameSize);
static_assert(alignof(S_EFFECT_LINK_FRAME) == 4);
static_assert(offsetof(S_EFFECT_LINK_FRAME, matCurrent) == 16);
static_assert(offsetof(S_EFFECT_LINK_FRAME, matInverse) == 80);
static_assert(offsetof(S_EFFECT_LINK_FRAME, matVelocity) == 144);
static_assert(offsetof(S_EFFECT_LINK_FRAME, abObjectA) == 208);
static_assert(offsetof(S_EFFECT_LINK_FRAME, abObjectB) == 216);
static_assert(offsetof(S_EFFECT_LINK_FRAME, nLinkA) == 224);
static_assert(offsetof(S_EFFECT_LINK_FRAME, dwNodeB) == 236);

}  // namespace zeb2
