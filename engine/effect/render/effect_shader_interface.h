// What the effect renderer draws a slot through. An effect shader prepares a frame,
// then for each run of draw records of one render kind is begun with that kind, draws
// every record of the run through its current draw routine (which Begin chose), and is
// ended; the frame is closed with EndFrame. Implemented by the programmable effect
// shader (engine/effect/shader) and the renderer's own fixed-function shader.
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_primitive.h"
#include "engine/render/camera_record.h"
#include "engine/render/scene_light_set.h"

namespace zeb2 {

class CDX9EffectRenderer;

class IEffectShader {
 public:
  // A draw routine: draws one record with the renderer's device.
  using PFN_DRAW = void (*)(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);

  // True when the slot may be drawn. The fog block may be null (no fog).
  virtual bool PrepareFrame(CDX9EffectRenderer* pRenderer, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                            const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra, uint32_t dwStencilMask) = 0;
  // Once after the slot's records were drawn.
  virtual void EndFrame(CDX9EffectRenderer* pRenderer) = 0;
  // Selects the pass and the draw routine of a render kind.
  virtual void Begin(CDX9EffectRenderer* pRenderer, uint32_t dwRenderKind) = 0;
  virtual void End(CDX9EffectRenderer* pRenderer) = 0;
  // The use count: raised and lowered by the display lists that draw through the shader.
  virtual int32_t AddRef() = 0;
  // At zero the shader is destroyed.
  virtual int32_t Release() = 0;
  virtual ~IEffectShader() = default;

  // One record through the current draw routine.
  void Draw(CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record) { m_pfnDraw(this, pRenderer, record); }
  PFN_DRAW GetDrawRoutine() const { return m_pfnDraw; }

  // The routine of render kinds without a pass: draws nothing.
  static void DrawNothing(IEffectShader*, CDX9EffectRenderer*, const S_EFFECT_DRAW_RECORD&) {}

 protected:
  IEffectShader() = default;
  IEffectShader(const IEffectShader&) = delete;
  IEffectShader& operator=(const IEffectShader&) = delete;

  PFN_DRAW m_pfnDraw = &DrawNothing;
};

}  // namespace zeb2
