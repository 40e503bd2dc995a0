// The shader class behind the ground's four scene layers ("LND", "LNDF", "LNDB",
// "LNDL"), and the shadow switch its libraries may carry.
//
// The ground's draw sets the parameters by number: per landscape the map span, height
// scale, cell size and low-texture blend distance, per pass the layer tiling, per patch
// the level selector and the morph factor, and in the shadow pass the base colour.
#pragma once

#include <cstdint>

#include "engine/system/input_stream.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_decorator.h"

namespace Terrain {

class CLandscapeShader : public zeb2::CShader {
 public:
  enum : uint32_t {
    kTexScale0 = 0,   // float2: layer 0 of the pass, or the colour map's cell scale
    kTexScale1 = 1,
    kTexScale2 = 2,   // float2: layer 2, or the map span of a far ground
    kTexScale3 = 3,   // float2: the map span of a near ground
    kHeightScale = 4,
    kCellSize = 5,
    kLevels = 6,      // float4: 1 in the component of the patch's level (0 to 3)
    kInterp = 7,      // float: the patch's morph factor
    kLowTexBlendDistance = 8,  // float4: (1 / (far - near), near, 0, 0)
    kBaseColor = 9,   // float4: the shadow pass's base colour
    kParamCount = 10,
  };

  CLandscapeShader() = default;
  ~CLandscapeShader() override = default;

  // The base update, then every parameter but the blend distance at its default:
  // tiling (1, 1), height scale 1, cell size 250, levels 0, morph factor 1, base colour 0.
  bool UpdateParameters() override;
  void CommitChanges() override;

  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();
};

// A landscape shader from the library in the stream, decorated when the library lists
// accessories that have creators; null when the library cannot be read or used.
CLandscapeShader* CreateLandscapeShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);

// The shadow switch of a ground shader: an accessory kind named "Shadow" whose on/off
// word says whether the shader samples the stage's shadow map. It adds no parameters.
constexpr const char* kShadowSwitchAccessoryName = "Shadow";

class CShadowSwitchAccessory final : public zeb2::CShaderAccessory {
 public:
  uint32_t m_dwOn = 1;
};

// Registers the creator of the shadow switch once; libraries loaded afterwards that
// list it get one.
void RegisterShadowSwitchAccessory();

// Sets the shader's shadow switch. When the word changes, the shader state manager's
// shadow mode follows: kShadowModeOn when on, 0 (no shadow sampling) when off.
// Nothing for a shader without the switch.
constexpr uint32_t kShadowModeOn = 1;
void SwitchShaderShadow(zeb2::CShader* pShader, bool bOn);
// The shader's shadow switch, or null.
CShadowSwitchAccessory* FindShadowSwitch(zeb2::CShader* pShader);

}  // namespace Terrain
