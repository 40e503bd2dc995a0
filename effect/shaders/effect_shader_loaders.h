// The creators of the effect shader pack's items 1 to 7 and 9 to 11: each reads the
// shader library at the stream's position and builds its class (wrapped in the shader
// decorator when the library names accessories that have creators). Null when the
// library cannot be read or is not a shader library, a required accessory has no
// creator, the accessories cannot be built, memory runs out or the programs cannot be
// made; nothing is kept then.
#pragma once

#include "effect/shaders/billboard_effect_shaders.h"
#include "effect/shaders/game_effect_shaders.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/effect/shader/zeb2_effect_shader.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class IInputStream;
}  // namespace zeb2

namespace Effect {

// Item 1: the engine's effect shader itself.
zeb2::CZEB2EffectShader* LoadZEB2EffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CSoftEffectShader* LoadSoftEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CFrameBufferEffectShader* LoadFrameBufferEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CPTShimmerEffectShader* LoadPTShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CBBHNoiseEffectShader* LoadBBHNoiseEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CBBShimmerEffectShader* LoadBBShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CBBConcentrationEffectShader* LoadBBConcentrationEffectShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream);
CPostEffectHNoiseShader* LoadPostEffectHNoiseShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CPostEffectDepressionShader* LoadPostEffectDepressionShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                            zeb2::IInputStream* pStream);
CPostEffectColorFilterShader* LoadPostEffectColorFilterShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream);

// The pack item's shader by item number (1 to 7, 9 to 11), as the table keeps it, and
// its effect-shader face for items 1 to 4 (null for the others). Null for other items
// and when the creator fails.
zeb2::CShader* LoadEffectShaderItem(uint32_t dwItem, zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream,
                                    zeb2::IEffectShader** ppEffectShader);

}  // namespace Effect
