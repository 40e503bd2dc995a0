// One container operation applied to every container of an engine effect object, in
// container order (nothing for an object without containers), and the creation of an
// effect object for the game. Main thread only; no lock of their own.
#pragma once

#include <cstdint>

#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9TexContext;
class CEffectData;
class CEffectSystem;
class IMemoryAllocator;
}  // namespace zeb2

namespace Effect {

void SetEffectObjectEnabled(zeb2::CEffectObject* pObject, bool bEnabled);
void RewindEffectObject(zeb2::CEffectObject* pObject);
// The translation row (elements 12 to 15) of every container's local matrix.
void SetEffectObjectTranslation(zeb2::CEffectObject* pObject, const S_VECTOR4& vTranslation);
void SetEffectObjectMatrix(zeb2::CEffectObject* pObject, const S_MATRIX44& mMatrix);
// Every effect stops emitting; what lives runs out.
void StopEffectObject(zeb2::CEffectObject* pObject);
void AdvanceEffectObject(zeb2::CEffectObject* pObject, float fTimeStep);
// No parent attachment, node index 0.
void DetachEffectObject(zeb2::CEffectObject* pObject);
// Spawn parameters: id 1 (value, point), id 2 (value, matrix), id 5 (value, point,
// second point), id 10 (value, matrix, second matrix).
void SetEffectObjectParam1(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst);
void SetEffectObjectParam2(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst);
void SetEffectObjectParam5(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst, const void* pSecond);
void SetEffectObjectParam10(zeb2::CEffectObject* pObject, uint32_t dwValue, const void* pFirst, const void* pSecond);
// Float parameters: 3 the scale, 9 to 12 the colour's components.
void SetEffectObjectFloat3(zeb2::CEffectObject* pObject, float fValue);
void SetEffectObjectFloat9(zeb2::CEffectObject* pObject, float fValue);
void SetEffectObjectFloat10(zeb2::CEffectObject* pObject, float fValue);
void SetEffectObjectFloat11(zeb2::CEffectObject* pObject, float fValue);
void SetEffectObjectFloat12(zeb2::CEffectObject* pObject, float fValue);
// Parameters 2 and 19 back to 0 on every effect.
void SendEffectObjectPairCommands(zeb2::CEffectObject* pObject);
// Calls f with every effect the object's containers hold, in container and effect order
// (nothing for a null object).
template <typename F>
void ForEachEffectObjectEffect(zeb2::CEffectObject* pObject, F&& f) {
  if (pObject == nullptr) return;
  const uint32_t n = pObject->GetContainerCount();
  for (uint32_t i = 0; i < n; ++i) {
    zeb2::CEffectContainer* pContainer = pObject->GetContainer(i);
    for (int32_t k = 0; k < pContainer->GetEffectCount(); ++k) {
      if (zeb2::CEffect* pEffect = pContainer->GetEffect(k)) f(*pEffect);
    }
  }
}
// The effects the object's containers hold.
uint32_t CountEffectObjectEffects(zeb2::CEffectObject* pObject);
// True as soon as one container has not finished; false when all have, or there are
// none.
bool IsEffectObjectPlaying(zeb2::CEffectObject* pObject);

// An effect object of the definition on the system's particle pool, from the allocator
// (null: the system's own), with the system's effect camera as every container's link
// entry 1. One reference, or null when it cannot be made.
zeb2::CEffectObject* CreateEffectObject(zeb2::CEffectSystem* pSystem, zeb2::IMemoryAllocator* pAllocator,
                                        const zeb2::CEffectData* pData, zeb2::CDX9TexContext* pTextureSet);

}  // namespace Effect
