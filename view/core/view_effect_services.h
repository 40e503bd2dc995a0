// What the stage's drawing and the cameras ask of the game effects: the effects bound
// to base flags, the stage effects (smoke, fire and the like) bound to stage pieces,
// the post effects and the weather particles. The effects sit above this library, so
// they implement this interface and register it when they are set up; until then
// GetViewEffectServices() is null and no effect starts.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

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

  // The effect hub's instances, named by a handle: low 16 bits the effect type, high 16
  // bits the instance; -1 (0xFFFFFFFF) is none. Services that do not know them have no
  // free instance and play nothing.
  // Takes a free instance of an effect type; -1 when there is none.
  virtual uint32_t AcquireEffect(uint32_t /*dwType*/) { return 0xFFFFFFFFu; }
  // Marks an acquired instance running and starts it at a position with a scale.
  virtual void StartAcquiredEffect(uint32_t /*dwHandle*/, const S_VECTOR4& /*vPosition*/, float /*fScale*/) {}
  // Marks an acquired instance running and starts it at a scale for a player's view.
  virtual void StartAcquiredEffectForPlayer(uint32_t /*dwHandle*/, float /*fScale*/, uint32_t /*dwPlayer*/) {}
  // Plays an effect type at a position with a scale and a variant; its handle, -1 when
  // none started.
  virtual uint32_t PlayEffect(uint32_t /*dwType*/, const S_VECTOR4& /*vPosition*/, float /*fScale*/,
                              uint32_t /*dwVariant*/) {
    return 0xFFFFFFFFu;
  }
  // Stops a running instance.
  virtual void StopEffect(uint32_t /*dwHandle*/) {}
};

void RegisterViewEffectServices(IViewEffectServices* pServices);
IViewEffectServices* GetViewEffectServices();
