#include "effect/post/custom_post_effect_manager.h"

#include <algorithm>

#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "effect/shaders/post_effect_shaders.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"

namespace Effect {

namespace {

constexpr float kNeutralFilter[CCustomPostEffectManager::kColorFilterValues] = {1.0f, 0.0f, 0.0f, 0.0f,
                                                                               0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint32_t kColorFilterTextures = 2;

// The display option that keeps the colour filter from drawing.
bool IsColorFilterSwitchedOff() {
  const CGameData* pData = GetGameData();
  return pData != nullptr && pData->m_Settings.m_iFloatTargetOff != 0;
}

// Entry 2 of the render-target table, or null.
zeb2::CDX9Texture* ColorFilterTarget() {
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  return pTargets != nullptr ? pTargets->apTarget[CCustomPostEffectManager::kColorFilterTarget] : nullptr;
}

}  // namespace

CCustomPostEffectManager::~CCustomPostEffectManager() = default;

void CCustomPostEffectManager::SetupColorFilter(const S_EFFECT_DRAW_RESOURCES& resources) {
  m_Resources = resources;
  m_aQuad[kColorFilterQuad].CreateResources(nullptr, kColorFilterTextures);
  for (auto& afFilter : m_aafColorFilter) std::copy(std::begin(kNeutralFilter), std::end(kNeutralFilter), afFilter);
}

void CCustomPostEffectManager::ReleaseColorFilter() { m_aQuad[kColorFilterQuad].ReleaseResources(); }

void CCustomPostEffectManager::DrawColorFilter(uint32_t dwView) {
  if (dwView >= kViewCount || (m_adwViewFlags[dwView] & kPostViewColorFilter) == 0) return;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Texture* pTarget = ColorFilterTarget();
  // The filter reads a copy of what the view drew so far.
  if (pDevice != nullptr && pTarget != nullptr)
    pDevice->StretchRenderTarget(0, nullptr, pTarget->GetSurface(0), nullptr);
  if (IsColorFilterSwitchedOff()) return;
  zeb2::CShader* pShader = m_Resources.GetShader(kShaderItemPostColorFilter);
  if (auto* pFilter = dynamic_cast<CScreenEffectShader*>(pShader)) {
    std::copy_n(m_aafColorFilter[dwView], std::min(kColorFilterValues, pFilter->GetParameterCount()),
                pFilter->GetParameters());
  }
  if (pTarget == nullptr) return;
  CPostEffectBase& quad = m_aQuad[kColorFilterQuad];
  quad.SetTexture(0, pTarget->GetEntry());
  quad.Draw(pShader);
}

}  // namespace Effect
