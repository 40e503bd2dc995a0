// What the trail manager asks of the effect hub: its textures, stage tint and shader,
// the device hand-over, and the effect instances a slot starts and stops. The hub
// gives it (effect/trail_hub_services_impl.h); the trails sit below the hub, so they
// reach it only through this face.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CShader;
class IModelAttachment;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

// A slot's handle that names no instance.
inline constexpr uint32_t kTrailHandleNone = 0xFFFFFFFFu;

class ITrailHubServices {
 public:
  virtual ~ITrailHubServices() = default;

  // Around the trails' buffer work, which the battle set-up may run on the job thread.
  virtual void BeginDeviceWork() = 0;
  virtual void EndDeviceWork() = 0;
  // Entry n of the effect texture set; null without a set or entry.
  virtual const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t dwNumber) = 0;
  // The colour's bytes times the stage's tint.
  virtual uint32_t ApplyStageTint(uint32_t dwColour) = 0;
  // The shader trails draw with; null when the battle has none.
  virtual zeb2::CShader* GetTrailShader() = 0;

  // An instance of the type taken, marked running and attached to the owner's node
  // (options 0); its handle, or kTrailHandleNone when the type has no instance.
  virtual uint32_t AttachEffectInstance(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                        const S_VECTOR4& vLocal, float fScale) = 0;
  virtual void SetEffectInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) = 0;
  // A slot's instance let go: detached once finished (deferred while a worker holds
  // it), its containers stopping. Nothing for a handle that names nothing.
  virtual void StopEffectInstance(uint32_t dwHandle) = 0;
  // A burst of one spawn batch at the position on the type's first instance, marked
  // running; false, with nothing started, when the type has no instance.
  virtual bool EmitParticles(uint32_t dwType, const S_VECTOR4& vPosition) = 0;
};

}  // namespace Effect
