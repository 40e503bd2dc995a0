// The ground's drawing: a base phase, a layer phase that blends the texture groups over
// the finest patches, a shadow phase and a skirt phase that hides the cracks at patch
// borders. Every phase takes its shader from the scene by layer name.
#include <algorithm>
#include <initializer_list>

#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/scene/model/scene_coordinator.h"
#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/terrain/landscape_shader.h"
#include "view/core/stage_geometry.h"
#include "view/core/view_stage_services.h"

namespace Terrain {

namespace {

// Device codes: cull modes and the less-or-equal depth compare.
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullClockwise = 2;
constexpr uint32_t kCullCounterClockwise = 3;
constexpr uint32_t kCompareLessEqual = 3;
// Blend words: add with (source alpha, inverse source alpha), (one, source alpha), (one, one).
constexpr uint32_t kBlendAlpha = 0x14510400u;
constexpr uint32_t kBlendOneSourceAlpha = 0x10404100u;
constexpr uint32_t kBlendAdd = 0x4104100u;
// The skirts are drawn a little behind the surface they hang from.
constexpr float kSkirtDepthBias = 0.0001f;
// Where the low-texture blend ends with the short blend (two-player and reflection draws).
constexpr float kShortBlendFar = 1050.0f;
constexpr float kBlendCellSize = 250.0f;
// Material variants: far ground, colour map in the reflection, and the rest.
constexpr uint32_t kMaterialFar = 0x11;
constexpr uint32_t kMaterialBaseMapReflection = 0x33;
constexpr uint32_t kMaterialDefault = 0x133;
// A level's span is 25 cells; the morph runs over it.
constexpr float kCellsPerLevel = 25.0f;

uint32_t GroupPasses(uint32_t uLayers) { return (uLayers + 2) / 3; }

struct SStageEntry {
  uint16_t wTexture;
  uint16_t wStage;
  uint16_t awSetting[4];
};

// A texture-stage block in the engine's 104-byte description, filled in order: the
// count, the two header values, then per entry the texture, the sampler stage and the
// four sampler settings (item count, channel count, special index; per item texture,
// coordinate set, first and second stage codes and the two layout codes).
zeb2::S_SHADER_INPUT_DESC MakeStageBlock(uint16_t wHeaderA, uint16_t wHeaderB,
                                         std::initializer_list<SStageEntry> entries) {
  zeb2::S_SHADER_INPUT_DESC desc{};
  desc.wItemCount = static_cast<uint16_t>(entries.size());
  desc.wChannelCount = wHeaderA;
  desc.nSpecial = static_cast<int16_t>(wHeaderB);
  uint32_t i = 0;
  for (const SStageEntry& e : entries) {
    if (i >= zeb2::S_SHADER_INPUT_DESC::kMaxItems) break;
    desc.aItems[i++] = {e.wTexture, e.wStage, e.awSetting[0], e.awSetting[1], e.awSetting[2], e.awSetting[3]};
  }
  return desc;
}

void SetPair(zeb2::CShaderParamBlock* pBlock, uint32_t i, float a, float b) {
  const float af[2] = {a, b};
  pBlock->SetFloat2(i, af);
}

}  // namespace

void Landscape::Render(zeb2::CScene* pScene) { Render(pScene, IsStageShadowOn()); }

void Landscape::Render(zeb2::CScene* pScene, bool bStageShadow) {
  if (m_ppPatches == nullptr || pScene == nullptr || pScene->GetDevice() == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  pDevice->SetZFunc(kCompareLessEqual);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetZEnable(true);
  // Settings words 62 and 65 (texture detail, reduced shaders) both at 2 ask for the
  // low-detail ground; reduced shaders, or a device below pixel-shader version 3, allow
  // no reflection variant.
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  if (settings.m_iTextureDetail == 2 && settings.m_iReducedShaders == 2) m_bLowDetail = 1;
  if (GetPixelShaderMajorVersion() < 3 || settings.m_iReducedShaders != 0) m_bReflection = 0;
  DrawLandscape(pDevice, pScene, bStageShadow);
}

zeb2::CShader* Landscape::SelectLandscapeShader(zeb2::CScene* pScene, bool bShadowLayer, bool bLowLayer,
                                                bool bShortBlend) {
  if (pScene == nullptr) return nullptr;
  const char* pszLayer = bShadowLayer ? "LNDB" : (m_bFar ? "LNDF" : (bLowLayer ? "LNDL" : "LND"));
  const int32_t nLayer = pScene->FindLayer(pszLayer);
  if (nLayer < 0) return nullptr;
  zeb2::CShader* pShader = pScene->GetLayerShader(static_cast<uint32_t>(nLayer));
  if (pShader == nullptr) return nullptr;
  if (!zeb2::SwitchShader(pScene, pShader)) return pShader;
  zeb2::CShaderStateManager* pManager = pShader->GetStateManager();
  zeb2::CShaderParamBlock* pBlock = pShader->GetParamBlock();
  if (bShadowLayer) {
    if (pManager != nullptr &&
        (pManager->GetDepthNear() != m_fShadowFadeNear || pManager->GetDepthFar() != m_fShadowFadeFar)) {
      pManager->SetDepthPlane(m_fShadowFadeNear, m_fShadowFadeFar);
      pManager->UpdateDepthPlane();
    }
  } else if (!bLowLayer && pBlock != nullptr) {
    const float fNear = static_cast<float>(std::max(0, m_nLodRadius - 1)) * kBlendCellSize;
    const float fFar = bShortBlend ? kShortBlendFar : static_cast<float>(std::max(0, m_nLodRadius - 6)) * kBlendCellSize;
    const float af[4] = {1.0f / (fFar - fNear), fNear, 0.0f, 0.0f};
    pBlock->SetVector(CLandscapeShader::kLowTexBlendDistance, af);
  }
  if (pManager != nullptr) pManager->SetModulatedColourConstants(S_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f});
  if (!bShadowLayer && pBlock != nullptr) {
    SetPair(pBlock, m_bFar ? CLandscapeShader::kTexScale2 : CLandscapeShader::kTexScale3,
            m_fMapSpanX / static_cast<float>(m_nExtentX), m_fMapSpanZ / static_cast<float>(m_nExtentZ));
  }
  if (pBlock != nullptr) {
    pBlock->SetFloat(CLandscapeShader::kHeightScale, m_fHeightScale);
    pBlock->SetFloat(CLandscapeShader::kCellSize, m_fCellSize);
  }
  pShader->RequireKey2(0, 0, false, 0);
  if (pManager != nullptr) {
    S_MATRIX44 mWorld{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, m_vOrigin.x, m_vOrigin.y, m_vOrigin.z, 1}};
    pManager->SetBonePaletteMatrix(0, mWorld);
    pManager->UploadBoneMatrices(0, 1);
  }
  return pShader;
}

void Landscape::SetLandscapeMaterial(zeb2::CShader* pShader, bool bBaseMap, bool bReflection) {
  if (pShader == nullptr) return;
  const float(&c)[4][3] = m_Material.afColor;
  const S_VECTOR4 aBlock[4] = {{c[0][0], c[0][1], c[0][2], 1.0f},
                               {c[1][0], c[1][1], c[1][2], 1.0f},
                               {c[2][0], c[2][1], c[2][2], m_Material.fScalar},
                               {c[3][0], c[3][1], c[3][2], 1.0f}};
  const uint32_t dwVariant =
      m_bFar ? kMaterialFar : (bBaseMap && bReflection ? kMaterialBaseMapReflection : kMaterialDefault);
  pShader->RequireKey3(dwVariant, aBlock);
}

bool Landscape::SetPassTextures(zeb2::CShader* pShader, int32_t nGroup, bool bBaseMap, bool bReflection) {
  if (pShader == nullptr || m_pTexture == nullptr || m_nLayers == 0) return true;
  zeb2::CShaderParamBlock* pBlock = pShader->GetParamBlock();
  if (bBaseMap) {
    if (pBlock != nullptr) {
      SetPair(pBlock, CLandscapeShader::kTexScale0, 1.0f / static_cast<float>(m_nCellsX),
              1.0f / static_cast<float>(m_nCellsZ));
    }
    const zeb2::S_SHADER_INPUT_DESC desc =
        MakeStageBlock(1, bReflection ? 0xFFFF : 0, {{0, 0, {1, static_cast<uint16_t>(bReflection ? 0 : 2), 4, 4}}});
    pShader->SetTextureStageBlock(&desc, m_pTexture2, 0);
    return true;
  }
  // The group's layers and its blend map must be in the set, else the pass is not drawn.
  const uint32_t uFirst = 3u * static_cast<uint32_t>(nGroup);
  if (nGroup < 0 || uFirst >= m_nLayers || m_pTexContext == nullptr || m_pLayers == nullptr) return false;
  const uint32_t uMax = m_bFar ? 2u : 3u;
  const uint32_t k = std::min(uMax, m_nLayers - uFirst);
  const uint32_t uBlendMap = m_nLayers + static_cast<uint32_t>(nGroup);
  const uint32_t uCount = m_pTexture->GetCount();
  if (uBlendMap >= uCount || uFirst + k > uCount || m_pTexture->GetEntry(uBlendMap) == nullptr) return false;
  zeb2::S_DX9_GD_TEX_CTX** ppContext = m_pTexContext->GetEntryPointers();
  if (ppContext == nullptr || m_pTexContext->GetCapacity() <= uMax) return false;
  for (uint32_t i = 0; i < uMax; ++i) {
    // A stage without a layer of this group samples nothing rather than a texture of an
    // earlier pass.
    ppContext[i] = i < k ? m_pTexture->GetEntry(uFirst + i) : nullptr;
    if (i < k && ppContext[i] == nullptr) return false;
    if (i < k && pBlock != nullptr) {
      const S_SDF_LAYER& layer = m_pLayers[uFirst + i];
      SetPair(pBlock, CLandscapeShader::kTexScale0 + i, 1.0f / layer.fTileU, 1.0f / layer.fTileV);
    }
  }
  ppContext[uMax] = m_pTexture->GetEntry(uBlendMap);
  if (m_bFar) {
    const zeb2::S_SHADER_INPUT_DESC desc =
        MakeStageBlock(2, 0xFFFF, {{0, 0, {1, 0, 4, 0}}, {1, 1, {1, 0, 4, 0}}, {2, 2, {0x80, 0x80, 4, 4}}});
    pShader->SetTextureStageBlock(&desc, m_pTexContext, 0);
  } else {
    const zeb2::S_SHADER_INPUT_DESC desc = MakeStageBlock(
        3, 0, {{0, 0, {1, 2, 4, 4}}, {1, 1, {1, 2, 4, 4}}, {2, 2, {1, 2, 4, 4}}, {3, 3, {0x80, 0x80, 4, 4}}});
    pShader->SetTextureStageBlock(&desc, m_pTexContext, 0);
    // The layers are sampled without anisotropy.
    for (uint32_t i = 0; i < 3; ++i) {
      if (ppContext[i] != nullptr) ppContext[i]->Sampler.byMaxAnisotropy = 0;
    }
  }
  return true;
}

void Landscape::DrawLandscape(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CScene* pScene, bool bShadowAllowed) {
  if (m_ppPatches == nullptr || pDevice == nullptr) return;
  const float fLevelSpan = m_fCellSize * kCellsPerLevel;
  // Every pass of the shader for each patch that passes the phase's test, row by row,
  // with the patch's level selector and morph factor.
  auto drawPatches = [&](zeb2::CShader* pShader, auto test, auto draw) {
    zeb2::CShaderParamBlock* pBlock = pShader->GetParamBlock();
    for (int32_t r = 0; r < m_nPatchesZ; ++r) {
      for (int32_t c = 0; c < m_nPatchesX; ++c) {
        const S_LANDSCAPE_PATCH* pPatch = GetPatch(c, r);
        if (!pPatch->m_bVisible || !test(*pPatch)) continue;
        float afLevels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float fInterp = 1.0f;
        if (pPatch->m_nLevel >= 0 && pPatch->m_nLevel <= 3) {
          afLevels[pPatch->m_nLevel] = 1.0f;
          const float q = pPatch->m_fDistance / fLevelSpan;
          fInterp = 1.0f - (q - FloorF(q));
        }
        const uint32_t uPasses = pShader->GetPassCount();
        for (uint32_t p = 0; p < uPasses; ++p) {
          pShader->SetPass(p);
          if (pBlock != nullptr) {
            pBlock->SetVector(CLandscapeShader::kLevels, afLevels);
            pBlock->SetFloat(CLandscapeShader::kInterp, fInterp);
          }
          pShader->CommitChanges();
          draw(*pPatch);
          pShader->ResetPass();
        }
        pShader->AfterPasses();
      }
    }
  };
  const int32_t nFineLevel = std::max(0, m_nLevels - 3);
  auto anyPatch = [](const S_LANDSCAPE_PATCH&) { return true; };
  auto finePatch = [nFineLevel](const S_LANDSCAPE_PATCH& patch) { return patch.m_nLevel > nFineLevel; };
  auto drawLevelLists = [pDevice](const S_LANDSCAPE_PATCH& patch) { DrawPatchSurface(pDevice, &patch, 0, true); };
  auto shadowOffUnlessAllowed = [this](zeb2::CShader* pShader) {
    if (m_nShadowMode == 0) SwitchShaderShadow(pShader, false);
  };

  pDevice->SetVertexDeclaration(m_pVertexDecl);

  // Base phase: the colour map in one pass, or every texture group blended in.
  pDevice->SetAlphaBlendEnable(!m_bBaseMap);
  pDevice->SetBlendMode(m_bBaseMap ? kBlendAlpha : kBlendOneSourceAlpha);
  const uint32_t uBasePasses = m_bBaseMap ? 1u : GroupPasses(m_nLayers);
  for (uint32_t p = 0; p < uBasePasses; ++p) {
    zeb2::CShader* pShader = SelectLandscapeShader(pScene, false, m_bLowDetail != 0, m_bShortBlend != 0);
    if (pShader == nullptr) continue;
    shadowOffUnlessAllowed(pShader);
    SetLandscapeMaterial(pShader, m_bBaseMap != 0, m_bReflection != 0);
    if (!SetPassTextures(pShader, static_cast<int32_t>(p), m_bBaseMap != 0, m_bReflection != 0)) continue;
    pDevice->SetCullMode(kCullClockwise);
    drawPatches(pShader, anyPatch, drawLevelLists);
  }

  // Layer phase: the texture groups over the finest patches.
  pDevice->SetAlphaBlendEnable(!m_bLowDetail);
  pDevice->SetBlendMode(kBlendAdd);
  const uint32_t uLayerPasses = m_bLowDetail ? 0u : GroupPasses(m_nLayers);
  for (uint32_t p = 0; p < uLayerPasses; ++p) {
    zeb2::CShader* pShader = SelectLandscapeShader(pScene, false, false, m_bShortBlend != 0);
    if (pShader == nullptr) continue;
    shadowOffUnlessAllowed(pShader);
    SetLandscapeMaterial(pShader, false, m_bReflection != 0);
    if (!SetPassTextures(pShader, static_cast<int32_t>(p), false, m_bReflection != 0)) continue;
    pDevice->SetCullMode(kCullClockwise);
    const int32_t nGroup = static_cast<int32_t>(p);
    drawPatches(pShader, finePatch,
                [pDevice, nGroup](const S_LANDSCAPE_PATCH& patch) { DrawPatchSurface(pDevice, &patch, nGroup, false); });
  }

  // Shadow phase: the stage's shadow over the finest patches, one-player battles only.
  pDevice->SetBlendMode(kBlendAlpha);
  if (!GetGameModeState().TestFlags(kGameModeFlagTwoPlayers) && bShadowAllowed && m_nShadowMode == 1 &&
      !m_bLowDetail) {
    pDevice->SetAlphaBlendEnable(true);
    zeb2::CShader* pShader = SelectLandscapeShader(pScene, true, false, false);
    if (pShader != nullptr) {
      SwitchShaderShadow(pShader, true);
      if (zeb2::CShaderParamBlock* pBlock = pShader->GetParamBlock()) {
        const float af[4] = {m_vBaseColor.x, m_vBaseColor.y, m_vBaseColor.z, m_vBaseColor.w};
        pBlock->SetVector(CLandscapeShader::kBaseColor, af);
      }
      pDevice->SetCullMode(kCullClockwise);
      drawPatches(pShader, finePatch, drawLevelLists);
    }
  }

  // Skirt phase: the skirts of the coarsest patches, pushed slightly behind.
  const bool bBiasWas = pDevice->GetDepthBiasEnable();
  const float fSlopeWas = pDevice->GetSlopeScaleDepthBias();
  const float fBiasWas = pDevice->GetDepthBias();
  pDevice->SetDepthBiasEnable(true);
  pDevice->SetDepthBias(fSlopeWas, fBiasWas + kSkirtDepthBias);
  pDevice->SetAlphaBlendEnable(!m_bBaseMap);
  const uint32_t uSkirtPasses = !m_bDrawSkirts ? 0u : (m_bBaseMap ? 1u : GroupPasses(m_nLayers));
  for (uint32_t p = 0; p < uSkirtPasses; ++p) {
    zeb2::CShader* pShader = SelectLandscapeShader(pScene, false, false, false);
    if (pShader == nullptr) continue;
    shadowOffUnlessAllowed(pShader);
    SetLandscapeMaterial(pShader, m_bBaseMap != 0, m_bReflection != 0);
    if (!SetPassTextures(pShader, static_cast<int32_t>(p), m_bBaseMap != 0, m_bReflection != 0)) continue;
    pDevice->SetCullMode(kCullCounterClockwise);
    drawPatches(pShader, [](const S_LANDSCAPE_PATCH& patch) { return patch.m_nLevel == 0; },
                [pDevice](const S_LANDSCAPE_PATCH& patch) { DrawPatchSkirt(pDevice, &patch); });
    pDevice->SetCullMode(kCullNone);
  }
  pDevice->SetDepthBiasEnable(bBiasWas);
  pDevice->SetDepthBias(fSlopeWas, fBiasWas);

  pDevice->SetAlphaBlendEnable(true);
}

}  // namespace Terrain
