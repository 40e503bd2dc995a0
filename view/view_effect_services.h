// What the stage's drawing and the cameras ask of the game effects: the effects bound
// to base flags, the stage effects (smoke, fire and the like) bound to stage pieces,
// the post effects and the weather particles. The effects sit above this library, so
// they implement this interface and register it when they are set up; until then
// GetViewEffectServices() is null and no effect starts.
#pragma once

#include <cstdint>

#include "engine/render/math_helpers.h"

class IViewEffectServices {
 public:
  virtual ~IViewEffectServices() = default;

  // Starts a base-flag effect at a position, variant 0 or 1, for the base's owner
  // state; false when none could be started.
  virtual bool StartBaseFlagEffect(const S_VECTOR4& vPosition, uint32_t dwVariant, uint32_t dwOwnerState,
                                   uint32_t dwView, uint32_t dwSlot) = 0;
  // Ends the base-flag effect of a view's slot.
  virtual void EndBaseFlagEffect(uint32_t dwView, uint32_t dwSlot) = 0;
  // Starts one effect of the stage-effect manager at a piece's effect point, bound to
  // the given slot (0 to 79); false when none could be started.
  virtual bool StartStageEffect(const S_VECTOR4& vPoint, uint32_t dwMaterial, uint32_t dwSlot) = 0;
  // Unbinds the stage-effect manager's entry of a slot (its slot becomes -1).
  virtual void UnbindStageEffect(uint32_t dwSlot) = 0;

  // What the cameras drive. Services that do not know them do nothing.
  // Hands a value to the engine post effect of a kind (0 to 5) for the player's view.
  virtual void SetPostEffectValue(uint32_t /*dwKind*/, uint32_t /*dwPlayer*/, float /*fValue*/) {}
  // Places all weather particles anew round both player views' cameras (after a cut).
  virtual void RespawnWeatherParticles() {}
  // Takes a free instance of an effect type of the game's effect hub and marks it
  // running; -1 when none is free.
  virtual int32_t AcquireEffectInstance(uint32_t /*dwType*/) { return -1; }
  // Starts an acquired instance at a scale for a player's view.
  virtual void StartEffectInstance(uint32_t /*dwType*/, int32_t /*nInstance*/, float /*fScale*/,
                                   uint32_t /*dwPlayer*/) {}
};

void RegisterViewEffectServices(IViewEffectServices* pServices);
IViewEffectServices* GetViewEffectServices();
