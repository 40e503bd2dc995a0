/*
 * Fans one call out over the containers of an engine effect object, so game code can treat a
 * multi-container effect as a single thing. The setters, the stepping and the counting go through
 * one shared loop, which also absorbs a null object. The playing test walks the containers itself
 * so that it can stop early. Creation runs the same loop once over the new object, to link the
 * camera before the caller receives it. No state is kept here between calls.
 */
#include "effect/effect_object_ops.h"

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/object/effect.h"

namespace Effect {

namespace {

// The count is read once before the loop, so f must not add or remove containers. Each container
// is dereferenced without a test, which relies on every index below the count having one.
template <typename F>
void ForEachContainer(zeb2::CEffectObject* pObject, F&& f) {
  if (pObject == nullptr) return;
  const uint32_t n = pObject->GetContainerCount();
  for (uint32_t i = 0; i < n; ++i) f(*pObject->GetContainer(i));
}

}  // namespace

void SetEffectObjectEnabled(zeb2::CEffectObject* pObject, bool bEnabled) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetEnabled(bEnabled); });
}

void RewindEffectObject(zeb2::CEffectObject* pObject) {
  ForEachContainer(pObject, [](zeb2::CEffectContainer& c) { c.Rewind(); });
}

// Reads each container's own matrix back and replaces one row, so rotation and scale survive and
// may differ between containers. SetEffectObjectMatrix, by contrast, gives all of them the same
// matrix. The w of v lands in element 15, so a position should carry 1 there.
void SetEffectObjectTranslation(zeb2::CEffectObject* pObject, const S_VECTOR4& v) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) {
    S_MATRIX44 m = c.GetLocalMatrix();
    m.m[12] = v.x;
    m.m[13] = v.y;
    m.m[14] = v.z;
    m.m[15] = v.w;
    c.SetLocalMatrix(m);
  });
}

void SetEffectObjectMatrix(zeb2::CEffectObject* pObject, const S_MATRIX44& mMatrix) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetLocalMatrix(mMatrix); });
}

void StopEffectObject(zeb2::CEffectObject* pObject) {
  ForEachContainer(pObject, [](zeb2::CEffectContainer& c) { c.StopEffects(); });
}

void AdvanceEffectObject(zeb2::CEffectObject* pObject, float fTimeStep) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.AdvanceTime(fTimeStep); });
}

uint32_t CountEffectObjectEffects(zeb2::CEffectObject* pObject) {
  uint32_t n = 0;
  // Adds up the containers' own counts without looking at the entries. ForEachEffectObjectEffect
  // skips null entries, so it can visit fewer effects than this total.
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { n += static_cast<uint32_t>(c.GetEffectCount()); });
  return n;
}

void DetachEffectObject(zeb2::CEffectObject* pObject) {
  ForEachContainer(pObject, [](zeb2::CEffectContainer& c) { c.SetParent(nullptr, 0); });
}

void SetEffectObjectParam1(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind5(dwValue, pFirst); });
}

void SetEffectObjectParam2(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind5Id2(dwValue, pFirst); });
}

void SetEffectObjectParam5(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst, const void* pSecond) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind5Id5(dwValue, pFirst, pSecond); });
}

void SetEffectObjectParam10(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst,
                            const void* pSecond) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind5Id10(dwValue, pFirst, pSecond); });
}

void SetEffectObjectFloat3(zeb2::CEffectObject* pObject, float fValue) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind6(fValue); });
}

void SetEffectObjectFloat9(zeb2::CEffectObject* pObject, float fValue) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind6Id9(fValue); });
}

void SetEffectObjectFloat10(zeb2::CEffectObject* pObject, float fValue) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind6Id10(fValue); });
}

void SetEffectObjectFloat11(zeb2::CEffectObject* pObject, float fValue) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind6Id11(fValue); });
}

void SetEffectObjectFloat12(zeb2::CEffectObject* pObject, float fValue) {
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetParameterKind6Id12(fValue); });
}

void SendEffectObjectPairCommands(zeb2::CEffectObject* pObject) {
  ForEachContainer(pObject, [](zeb2::CEffectContainer& c) { c.ClearParameters2And19(); });
}

bool IsEffectObjectPlaying(zeb2::CEffectObject* pObject) {
  if (pObject == nullptr) return false;
  const uint32_t n = pObject->GetContainerCount();
  for (uint32_t i = 0; i < n; ++i) {
    // One unfinished container settles the answer, so the rest are not asked; the shared loop has
    // no such early exit.
    if (!pObject->GetContainer(i)->IsFinished()) return true;
  }
  return false;
}

zeb2::CEffectObject* CreateEffectObject(zeb2::CEffectSystem* pSystem, zeb2::IMemoryAllocator* pAllocator,
                                        const zeb2::CEffectData* pData, zeb2::CDX9TexContext* pTextureSet) {
  if (pSystem == nullptr) return nullptr;
  // The fallback reads the system, so it has to follow the null test above. The particle pool
  // comes from the system even when the caller brings an allocator.
  if (pAllocator == nullptr) pAllocator = pSystem->GetHeapB();
  zeb2::CEffectObject* pObject =
      zeb2::CEffectObject::Create(pData, pTextureSet, pAllocator, pSystem->GetBuddyHeap(), 0);
  if (pObject == nullptr) return nullptr;
  // The containers exist only once Create has succeeded, so the camera is linked here, before the
  // caller can start or advance the object.
  ForEachContainer(pObject, [&](zeb2::CEffectContainer& c) { c.SetLinkedObject(1, pSystem->GetCamera()); });
  return pObject;
}

}  // namespace Effect
