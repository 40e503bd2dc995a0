// What the weather reads of the battle and asks of the effect hub: the player views'
// cameras and players, the game-mode flags and stage, the area marks, the ground, the
// splash effect, the stage tint, the effect textures, the hub's allocator and the
// post effect's colour filter. The hub gives the battle's own; tests give their own.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class IMemoryAllocator;
struct S_CAMERA;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

class IWeatherWorld {
 public:
  virtual ~IWeatherWorld() = default;

  virtual uint32_t GetGameModeFlags() = 0;
  // The game flow's stage number (0 to 22; anything else has no weather).
  virtual int32_t GetStage() = 0;
  // The game's frame step: 1.0 at normal speed.
  virtual float GetFrameStep() = 0;
  // The camera of player view 0 or 1; null without one.
  virtual const zeb2::S_CAMERA* GetViewCamera(uint32_t dwView) = 0;
  // The position of the view's player actor; false while it is missing or inactive.
  virtual bool GetPlayerPosition(uint32_t dwView, S_VECTOR4* pvPosition) = 0;
  // True when the area node under the position has a side level below 3.
  virtual bool IsInMarkedArea(const S_VECTOR4& vPosition) = 0;
  // The effect ground under the position; false when there is none.
  virtual bool GetGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) = 0;
  // Starts one rain splash at the position (nothing when the splash has no instance).
  virtual void StartSplash(const S_VECTOR4& vPosition) = 0;
  // The colour through the stage tint.
  virtual uint32_t ApplyStageTint(uint32_t dwColour) = 0;
  // Entry k of the effect texture set; null without a set or entry.
  virtual zeb2::S_DX9_GD_TEX_CTX* GetTextureEntry(uint32_t dwEntry) = 0;
  // Where particle arrays come from; null when there is none.
  virtual zeb2::IMemoryAllocator* GetAllocator() = 0;
  // The view's colour filter of the custom post effect: on with the value while it is
  // above 0, off at 0.
  virtual void SetColorFilter(uint32_t dwView, float fValue) = 0;
};

}  // namespace Effect
