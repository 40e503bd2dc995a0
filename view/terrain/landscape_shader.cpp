/*
 * Gives the ground shader its parameter table and default values, and lets shadow sampling be
 * switched per shader. The table is handed out by GetOwnParamDesc, and UpdateParameters fills the
 * resulting block by parameter number. The switch is an accessory made by a registered creator;
 * SwitchShaderShadow looks it up by name, compares its word and passes a change on as a shader
 * mode.
 */
#include "view/terrain/landscape_shader.h"

#include <new>

#include "engine/shader/shader_param_block.h"
#include "engine/scene/model/scene_coordinator.h"

namespace Terrain {

namespace {

using zeb2::S_SHADER_PARAM_DESC;
using zeb2::S_SHADER_PARAM_ENTRY;

constexpr uint32_t V = zeb2::kShaderParamVertex;
constexpr uint32_t P = zeb2::kShaderParamPixel;

// The order must match the parameter numbers of the enum, which are used to set values: kCellSize
// is 5, so g_cellSize is the sixth entry.
constexpr S_SHADER_PARAM_ENTRY kLandscapeEntries[CLandscapeShader::kParamCount] = {
    {"g_texScale0", V, zeb2::kShaderParamFloat2, 0},
    {"g_texScale1", V, zeb2::kShaderParamFloat2, 0},
    {"g_texScale2", V, zeb2::kShaderParamFloat2, 0},
    {"g_texScale3", V, zeb2::kShaderParamFloat2, 0},
    {"g_heightScale", V, zeb2::kShaderParamFloat, 0},
    {"g_cellSize", V, zeb2::kShaderParamFloat, 0},
    {"g_levels", V, zeb2::kShaderParamFloat4, 0},
    {"g_interp", V, zeb2::kShaderParamFloat, 0},
    {"g_vLowTexBlendDistance", V, zeb2::kShaderParamFloat4, 0},
    {"g_baseColor", P, zeb2::kShaderParamFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kLandscapeDesc{nullptr, 0, CLandscapeShader::kParamCount, kLandscapeEntries};

class CShadowSwitchAccessoryCreator final : public zeb2::CShaderAccessoryCreator {
 public:
  CShadowSwitchAccessoryCreator() : zeb2::CShaderAccessoryCreator(kShadowSwitchAccessoryName) {}
  uint32_t GetParamCount(const uint8_t*, const zeb2::CShaderFile*) const override { return 0; }
  uint32_t GetObjectSize(const uint8_t*, const zeb2::CShaderFile*) const override {
    return sizeof(CShadowSwitchAccessory);
  }
  // Builds the object in memory the caller provides, for which GetObjectSize gives the size; null
  // memory yields null.
  zeb2::CShaderAccessory* Construct(void* pMemory, const uint8_t*, const zeb2::CShaderFile*) const override {
    return pMemory != nullptr ? new (pMemory) CShadowSwitchAccessory() : nullptr;
  }
};

}  // namespace

bool CLandscapeShader::UpdateParameters() {
  if (!zeb2::CShader::UpdateParameters()) return false;
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  // A shader without a parameter block has nothing to preset, which counts as success.
  if (pBlock == nullptr) return true;
  static constexpr float kOne[2] = {1.0f, 1.0f};
  static constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t i = kTexScale0; i <= kTexScale3; ++i) pBlock->SetFloat2(i, kOne);
  pBlock->SetFloat(kHeightScale, 1.0f);
  pBlock->SetFloat(kCellSize, 250.0f);
  pBlock->SetVector(kLevels, kZero);
  pBlock->SetFloat(kInterp, 1.0f);
  pBlock->SetVector(kBaseColor, kZero);
  return true;
}

void CLandscapeShader::CommitChanges() { zeb2::CShader::CommitChanges(); }

const S_SHADER_PARAM_DESC* CLandscapeShader::GetOwnParamDesc() { return &kLandscapeDesc; }

CLandscapeShader* CreateLandscapeShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CLandscapeShader>(pDevice, pStream);
}

void RegisterShadowSwitchAccessory() {
  // The function-local static is constructed on the first call only, so repeated calls do not
  // create a second creator.
  static CShadowSwitchAccessoryCreator s_creator;
  (void)s_creator;
}

CShadowSwitchAccessory* FindShadowSwitch(zeb2::CShader* pShader) {
  if (pShader == nullptr) return nullptr;
  return dynamic_cast<CShadowSwitchAccessory*>(pShader->FindAccessory(kShadowSwitchAccessoryName));
}

void SwitchShaderShadow(zeb2::CShader* pShader, bool bOn) {
  CShadowSwitchAccessory* pSwitch = FindShadowSwitch(pShader);
  const uint32_t dwOn = bOn ? 1u : 0u;
  // An unchanged word leaves the mode alone. The word starts at 1, so on a new switch only turning
  // it off has an effect.
  if (pSwitch == nullptr || pSwitch->m_dwOn == dwOn) return;
  pSwitch->m_dwOn = dwOn;
  zeb2::SetShaderModeValue(pShader, bOn ? kShadowModeOn : 0u);
}

}  // namespace Terrain
