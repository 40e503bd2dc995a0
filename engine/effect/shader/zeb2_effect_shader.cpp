/*
 * Prepares and draws runs of effect records, where the render kind doubles as the pass number.
 * PrepareFrame takes the camera, fog and lights, puts its own light set into the state manager and
 * sends the frame's constants; Begin then selects a pass and a draw routine for a run, the routine
 * draws each record, End closes the run, and EndFrame gives the old lights back. CommitChanges is
 * the step that carries pending textures, programs and constants to the device, so each pass
 * switch goes through it. The draw routines are static and reach the run's state through the
 * shader they are handed.
 */
#include "engine/effect/shader/zeb2_effect_shader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/effect/render/effect_renderer.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "platform/window.h"

namespace zeb2 {

namespace {

constexpr uint32_t V = kShaderParamVertex;
constexpr uint32_t P = kShaderParamPixel;

// The kParam constants index this list, so an entry's place matters as much as its name; the
// static_assert below checks only the count. mV2E is an array of three four-float vectors,
// matching the range of 3 that UploadFrameConstants marks dirty.
constexpr S_SHADER_PARAM_ENTRY kEffectEntries[] = {
    {"mW2V", V, kShaderParamMatrix, 0},   {"mV2E", P, kShaderParamFloat4, 3}, {"envscale", P, kShaderParamFloat, 0},
    {"vDDot", P, kShaderParamFloat4, 0},  {"zbias", V, kShaderParamFloat, 0}, {"vDPort", V, kShaderParamFloat4, 0},
    {"vSPort", V, kShaderParamFloat4, 0}, {"bSPos", V, kShaderParamBool, 0},
};
static_assert(std::size(kEffectEntries) == CZEB2EffectShader::kParamCount);
constexpr S_SHADER_PARAM_DESC kEffectDesc = {nullptr, 0, CZEB2EffectShader::kParamCount, kEffectEntries};

constexpr S_SHADER_INPUT_DESC kEffectInputDesc = {
    2, 0, -1, 0, {{0, 0, 0x80, 1, 4, 4}, {1, 0, 0x81, 1, 4, 4}, {}, {}, {}, {}, {}, {}}};
// Stage-table entries of those stage codes.
constexpr uint32_t kEffectStageEntry = 8;
constexpr uint32_t kSecondStageEntry = 9;
// A marker in a stage entry's sampler offset, meaning no sampler. It equals kEffectStageEntry by
// value only; that one is a table index.
constexpr int16_t kStageNone = 8;

// Render kinds with draw routines of their own.
constexpr uint32_t kFirstTwoDrawKind = 8;
constexpr uint32_t kLastTwoDrawKind = 13;
constexpr uint32_t kFirstFrameBufferKind = 18;
constexpr uint32_t kFrameBufferTwoPassKind = 20;
// The pass the two-draw routine draws its first, alpha-blended draw in.
constexpr uint32_t kTwoDrawFirstPass = 5;
constexpr uint32_t kAlphaBlend = 0x14510400u;
constexpr uint32_t kAdditiveAlpha = 0x4110400u;

bool IsFrameBufferKind(uint32_t k) { return k >= kFirstFrameBufferKind && k <= kFrameBufferTwoPassKind; }

// Fields of each light group's records that are directions (moved into view space).
constexpr int32_t kDirectionField[kLightGroupCount] = {0, -1, 1, 0};

}  // namespace

CZEB2EffectShader::CZEB2EffectShader() : m_mW2V(kIdentity), m_mMatrix(kIdentity), m_mCachedView(kIdentity) {}

CZEB2EffectShader::~CZEB2EffectShader() {
  SetTextureSlot(&m_Main, nullptr, 0, nullptr);
  SetTextureSlot(&m_Second, nullptr, 0, nullptr);
  if (m_pAccessory != nullptr) CDX9System::ReleaseResource(m_pAccessory);
  m_pAccessory = nullptr;
  // The state manager may still point at m_FrameLights, which dies with this object, so the
  // earlier set goes back first.
  if (m_bReplacedLights && m_pStateManager != nullptr) m_pStateManager->SetLightSet(m_pPreviousLights);
  m_bReplacedLights = false;
}

const S_SHADER_PARAM_DESC* CZEB2EffectShader::GetOwnParamDesc() { return &kEffectDesc; }

void CZEB2EffectShader::Destroy() {
  // The allocator and the block address are both read before the destructor runs, since a member
  // read and a dynamic_cast need a live object.
  IMemoryAllocator* pAllocator = m_pAllocator;
  // The block starts at the whole object (a decorator's included), not at this base.
  void* pBlock = dynamic_cast<void*>(this);
  this->~CZEB2EffectShader();
  if (pAllocator != nullptr) pAllocator->Free(pBlock);
}

int32_t CZEB2EffectShader::AddRef() { return CDX9System::AddRefResource(this); }

int32_t CZEB2EffectShader::Release() { return CDX9System::ReleaseResource(this); }

CShaderAccessory* CZEB2EffectShader::FindAccessory(const char*) { return nullptr; }

// --- textures ----------------------------------------------------------------------------------

void CZEB2EffectShader::SetTextureSlot(S_TEXTURE_SLOT* pSlot, CDX9Texture* pTexture, uint32_t dwId,
                                       const plat::RECT* pRect) {
  // The new reference is taken before the old one is dropped, so setting the texture a slot
  // already holds cannot bring its count to zero in between.
  if (pTexture != nullptr) CDX9System::AddRefResource(pTexture);
  if (pSlot->pTexture != nullptr) {
    if (m_pDevice != nullptr) m_pDevice->UnbindTexture(pSlot->pTexture->GetEntry());
    CDX9System::ReleaseResource(pSlot->pTexture);
  }
  pSlot->pTexture = pTexture;
  pSlot->dwId = dwId;
  // The rectangle is stored as left, top, width and height: edges 10, 20, 110, 70 become 10, 20,
  // 100, 50. Without one the whole texture counts, or 1 x 1 when there is no texture.
  if (pRect != nullptr) {
    pSlot->afRect[0] = static_cast<float>(pRect->left);
    pSlot->afRect[1] = static_cast<float>(pRect->top);
    pSlot->afRect[2] = static_cast<float>(pRect->right - pRect->left);
    pSlot->afRect[3] = static_cast<float>(pRect->bottom - pRect->top);
  } else {
    pSlot->afRect[0] = 0.0f;
    pSlot->afRect[1] = 0.0f;
    pSlot->afRect[2] = pTexture != nullptr ? static_cast<float>(pTexture->GetEntry()->wWidth) : 1.0f;
    pSlot->afRect[3] = pTexture != nullptr ? static_cast<float>(pTexture->GetEntry()->wHeight) : 1.0f;
  }
}

void CZEB2EffectShader::SetTexture(CDX9Texture* pTexture, uint32_t dwId, const plat::RECT* pRect, bool bFlag1,
                                   bool bFlag2) {
  SetTextureSlot(&m_Main, pTexture, dwId, pRect);
  // The first flag makes the port constants ignore the rectangle and cover the whole texture; the
  // second makes the depth fade use the viewport's depth range. dwId selects the depth formula,
  // both in UploadFrameConstants.
  m_Main.abFlag[0] = bFlag1;
  m_Main.abFlag[1] = bFlag2;
}

void CZEB2EffectShader::SetSecondTexture(CDX9Texture* pTexture, uint32_t dwId, const plat::RECT* pRect, bool bFlag) {
  SetTextureSlot(&m_Second, pTexture, dwId, pRect);
  m_Second.abFlag[0] = bFlag;
}

const S_DX9_GD_TEX_CTX* CZEB2EffectShader::GetAccessoryTexture() const {
  auto* pTexture = dynamic_cast<CDX9Texture*>(m_pAccessory);
  return pTexture != nullptr ? pTexture->GetEntry() : nullptr;
}

void CZEB2EffectShader::Notify(uintptr_t a, uintptr_t b, uintptr_t c) {
  CShader::Notify(a, b, c);
  if (a != kNotifyAccessory) return;
  auto* pAccessory = reinterpret_cast<CResource*>(c);
  if (pAccessory != nullptr) CDX9System::AddRefResource(pAccessory);
  if (m_pAccessory != nullptr) {
    if (auto* pOld = dynamic_cast<CDX9Texture*>(m_pAccessory); pOld != nullptr && m_pDevice != nullptr)
      m_pDevice->UnbindTexture(pOld->GetEntry());
    CDX9System::ReleaseResource(m_pAccessory);
  }
  m_pAccessory = pAccessory;
  m_pAccessoryData = reinterpret_cast<const void*>(b);
  // The scale is the first annotation of the data, when it reads as a number.
  float fScale = 1.0f;
  if (m_pAccessoryData != nullptr && GetAnnotationCount(m_pAccessoryData) != 0) {
    char szText[64] = {};
    const uint32_t uLength = GetAnnotation(szText, sizeof szText, m_pAccessoryData, 0);
    // Text that is empty, fills the buffer or does not start with a number leaves the scale at 1.
    // strtof stops at the first character it cannot use, so 0.5x reads as 0.5, while for abc the
    // end pointer stays at the start.
    if (uLength != 0 && uLength < sizeof szText) {
      char* pEnd = nullptr;
      const float f = std::strtof(szText, &pEnd);
      if (pEnd != szText) fScale = f;
    }
  }
  if (m_pParamBlock != nullptr) m_pParamBlock->SetFloat(kParamEnvScale, fScale);
}

// --- parameters and the constant mapping ---------------------------------------------------------

bool CZEB2EffectShader::UpdateParameters() {
  if (!CShader::UpdateParameters()) return false;
  if (m_pParamBlock == nullptr) return false;
  // Both arrays stay in this object and the block refers to them, so a later write to m_avV2E
  // needs MarkArrayRangeDirty to be noticed. The environment scale goes back to 1 until the next
  // accessory notification.
  m_pParamBlock->BindArray(kParamW2V, &m_mW2V, sizeof(m_mW2V));
  m_pParamBlock->BindArray(kParamV2E, m_avV2E, sizeof(m_avV2E));
  m_pParamBlock->SetFloat(kParamEnvScale, 1.0f);
  m_mMatrix = kIdentity;
  m_dwVertexRegisters = CountMappedRegistersFirst(m_pParamBlock, ~0ull);
  m_dwPixelRegisters = CountMappedRegistersSecond(m_pParamBlock, ~0ull);
  RebuildConstantMapping();
  return true;
}

bool CZEB2EffectShader::SetKey0(uint32_t uIndex) {
  const bool bSet = CShader::SetKey0(uIndex);
  // Runs even when the base call reports false, so the masks are recomputed after each attempt to
  // change the key.
  RebuildConstantMapping();
  return bSet;
}

bool CZEB2EffectShader::SetKey5(uint32_t uIndex) {
  const bool bSet = CShader::SetKey5(uIndex);
  RebuildConstantMapping();
  return bSet;
}

void CZEB2EffectShader::RebuildConstantMapping() {
  m_qwVertexUnmapped = 0;
  m_qwPixelUnmapped = 0;
  if (m_pLibrary == nullptr) return;
  UpdateTechnique();
  // Every description a constant may come from: the shader's blocks (its accessories'
  // parameters are in its own) and the state manager's global blocks.
  const S_SHADER_PARAM_DESC* apDesc[3 + CShaderStateManager::kBlockOwn] = {};
  uint32_t uDescs = 0;
  if (m_pParamBlock != nullptr) apDesc[uDescs++] = m_pParamBlock->GetDescription();
  for (CShaderParamBlock* pBlock : m_apSharedBlock)
    if (pBlock != nullptr) apDesc[uDescs++] = pBlock->GetDescription();
  for (uint32_t s = 0; m_pStateManager != nullptr && s < CShaderStateManager::kBlockOwn; ++s) {
    if (const CShaderParamBlock* pBlock = m_pStateManager->GetBlock(s)) apDesc[uDescs++] = pBlock->GetDescription();
  }
  // True as soon as one constant of the program is named by none of the gathered descriptions. A
  // missing binding, program or constant table counts as mapped, and so do samplers, which are fed
  // by textures and not by parameter blocks.
  const auto Unmapped = [&](const S_SHADER_CONST_BINDING* pBinding) {
    if (pBinding == nullptr || pBinding->pProgram == nullptr) return false;
    const plat::CConstantTable* pTable = pBinding->pProgram->GetConstantTable();
    if (pTable == nullptr) return false;
    for (uint32_t i = 0; i < pTable->GetConstantCount(); ++i) {
      plat::S_CONSTANT_DESC desc;
      if (!pBinding->pProgram->GetConstantDesc(pBinding->pProgram->GetConstant(nullptr, i), &desc)) continue;
      if (desc.RegisterSet == plat::D3DXRS_SAMPLER || desc.Name == nullptr) continue;
      bool bFound = false;
      for (uint32_t d = 0; d < uDescs && !bFound; ++d) bFound = CShaderParamBlock::FindParam(apDesc[d], desc.Name) >= 0;
      if (!bFound) return true;
    }
    return false;
  };
  // The masks hold one bit per pass, and shifting a 64-bit value by 64 or more is undefined. Later
  // passes are never flagged; CommitChanges applies the same limit when it reads the masks.
  const uint32_t uPasses = std::min<uint32_t>(m_pLibrary->GetPassCount(), 64);
  for (uint32_t p = 0; p < uPasses; ++p) {
    S_SHADER_TECHNIQUE_ENTRY entry{};
    if (!ReadTechniqueEntry(p, &entry)) continue;
    if (entry.nVertexProgram >= 0 && Unmapped(GetVertexSlot(static_cast<uint32_t>(entry.nVertexProgram))))
      m_qwVertexUnmapped |= 1ull << p;
    if (entry.nPixelProgram >= 0 && Unmapped(GetPixelSlot(static_cast<uint32_t>(entry.nPixelProgram))))
      m_qwPixelUnmapped |= 1ull << p;
  }
}

// Writes through to the memory bound to parameter n and marks it dirty, but only when the value
// differs, so an unchanged matrix is not marked for sending. False means either no change or a
// parameter without bound storage large enough for a matrix.
bool SetMatrixIfChanged(CShaderParamBlock* pBlock, uint32_t n, const S_MATRIX44& m) {
  const S_SHADER_PARAM* pParam = pBlock != nullptr ? pBlock->GetParam(n) : nullptr;
  if (pParam == nullptr || n >= 64) return false;
  if ((pParam->dwBinding != kShaderParamExternal2 && pParam->dwBinding != kShaderParamExternal4) ||
      pParam->value.ext.p == nullptr || pParam->value.ext.cb < sizeof(S_MATRIX44)) {
    return false;
  }
  auto* pStored = static_cast<S_MATRIX44*>(pParam->value.ext.p);
  if (Matrix44Equal(pStored, &m)) return false;
  *pStored = m;
  pBlock->MarkArrayRangeDirty(n, 0, 1);
  return true;
}

// --- passes and the commit ---------------------------------------------------------------------------

bool CZEB2EffectShader::PassHasPrograms(uint32_t uPass) const {
  S_SHADER_TECHNIQUE_ENTRY entry{};
  if (!ReadTechniqueEntry(uPass, &entry)) return false;
  return entry.nVertexProgram >= 0 && entry.nPixelProgram >= 0;
}

bool CZEB2EffectShader::SetPass(uint32_t uPass) {
  if (m_pLibrary == nullptr || uPass >= m_pLibrary->GetPassCount()) return false;
  UpdateTechnique();
  // Checked before the base class is asked, so a pass lacking either program is refused and the
  // current one stays selected. The technique is updated first because the check reads its
  // entries.
  if (!PassHasPrograms(uPass)) return false;
  return CShader::SetPass(uPass);
}

uint32_t CZEB2EffectShader::GetEffectSampler() const {
  const int16_t nOffset = m_StageTable.aEntries[kEffectStageEntry].nSamplerOffset;
  const int32_t nSampler = m_nSamplerBase + nOffset;
  // Base 2 with offset 1 gives sampler 3. A missing stage or a sum outside the device's samplers
  // falls back to 0.
  return nOffset != kStageNone && nSampler >= 0 && nSampler < static_cast<int32_t>(kSamplerStages)
             ? static_cast<uint32_t>(nSampler)
             : 0;
}

uint32_t CZEB2EffectShader::GetSecondSampler() const {
  const int16_t nOffset = m_StageTable.aEntries[kSecondStageEntry].nSamplerOffset;
  const int32_t nSampler = m_nSamplerBase + nOffset;
  // Falls back to 1 where GetEffectSampler falls back to 0, so that the two textures stay on
  // different samplers when neither stage is mapped.
  return nOffset != kStageNone && nSampler >= 0 && nSampler < static_cast<int32_t>(kSamplerStages)
             ? static_cast<uint32_t>(nSampler)
             : 1;
}

void CZEB2EffectShader::CommitChanges() {
  // The flags are tested one at a time, so a flag that an earlier step raises is still seen by a
  // later test. Reordering these steps can delay work until the next commit.
  if ((m_dwFlags & kFlagResolveKey6) != 0) ResolveKey6();
  if ((m_dwFlags & kFlagGatherInputs) != 0) GatherTextureInputs();
  UpdateTechnique();
  if ((m_dwFlags & kFlagApplyStages) != 0) ApplyStageMapping();
  m_dwFlags &= ~kFlagApplyStages;
  if ((m_dwFlags & kFlagUploadCoords) != 0) UploadCoordIndices();

  // The effect texture after the stage mapping, so the mapping's empty inputs do not
  // unbind it first.
  const S_DX9_GD_TEX_CTX* pEffect = nullptr;
  // Frame-buffer kinds sample the copied picture in the second slot. Other kinds use the main
  // texture, or the accessory's when none is set.
  if (IsFrameBufferKind(m_dwRenderKind)) {
    pEffect = m_Second.pTexture != nullptr ? m_Second.pTexture->GetEntry() : nullptr;
  } else {
    pEffect = m_Main.pTexture != nullptr ? m_Main.pTexture->GetEntry() : GetAccessoryTexture();
  }
  if (pEffect != nullptr) PutTexture(static_cast<int32_t>(GetEffectSampler()), pEffect);
  if (m_pDevice != nullptr) {
    // Unchanged() marks samplers to leave alone. It is distinct from null, which is passed on to
    // the device.
    for (uint32_t i = 0; i < kSamplerStages; ++i)
      if (m_apTexture[i] != Unchanged()) m_pDevice->SetTexture(i, m_apTexture[i], true);
  }

  // A pass whose programs read constants no block provides has its programs bound
  // again in full, so every constant they declare is sent.
  const bool bUnmapped = m_nPass >= 0 && m_nPass < 64 &&
                         (((m_qwVertexUnmapped | m_qwPixelUnmapped) >> static_cast<uint32_t>(m_nPass)) & 1u) != 0;
  // m_nPass is -1 when no pass is active, hence the range test before the shift. Clearing the
  // programs first makes ApplyPass bind them anew even if they are the ones in use.
  if (bUnmapped && m_pStateManager != nullptr) {
    m_pStateManager->ClearPrograms();
    ApplyPass(m_nPass);
  } else if ((m_dwFlags & kFlagTechniqueChanged) != 0) {
    ApplyPass(m_nPass);
  }
  if (m_pStateManager == nullptr) return;
  if (m_pStateManager->IsLightingDirty()) m_pStateManager->UpdateLighting(m_Key0.adwLightCount);
  m_pStateManager->Flush();
}

// --- the frame -----------------------------------------------------------------------------------

void CZEB2EffectShader::BuildFrameLights(const S_SCENE_LIGHT_SET* pSource) {
  // The copy shares the source's group pointers at first; the loop replaces each of them with this
  // object's records. Without a source the set is empty with white ambient. m_Camera must already
  // hold the frame's camera.
  m_FrameLights = pSource != nullptr ? *pSource : S_SCENE_LIGHT_SET{};
  if (pSource == nullptr) m_FrameLights.summary.vAmbient = {1.0f, 1.0f, 1.0f, 1.0f};
  const S_MATRIX44& mView = m_Camera.m_mView;
  for (uint32_t g = 0; g < kLightGroupCount; ++g) {
    const uint32_t r = kLightRecordSize[g];
    const uint32_t dwLimit = std::min<uint32_t>(m_Key0.adwLightCount[g], kMaxFrameLights);
    const S_VECTOR4* pIn = pSource != nullptr ? pSource->summary.apGroup[g] : nullptr;
    const uint32_t dwFrame = pIn != nullptr ? pSource->summary.adwCount[g] : 0;
    // With a limit of 4 and 2 lights in the source, 2 records are copied and 2 are filled with
    // neutral values.
    const uint32_t n = std::min(dwFrame, dwLimit);
    S_VECTOR4* pOut = m_avLightRecords[g];
    for (uint32_t i = 0; i < dwLimit; ++i) {
      S_VECTOR4* pRecord = pOut + size_t{i} * r;
      if (i < n) {
        std::memcpy(pRecord, pIn + size_t{i} * r, sizeof(S_VECTOR4) * r);
        // Works on the copied record, so the source set keeps its own directions. An index of -1
        // means that the group has no direction.
        if (kDirectionField[g] >= 0) Vec4TransformNormal(&pRecord[kDirectionField[g]], &mView, &pRecord[kDirectionField[g]]);
      } else {
        // Unused entries light nothing: zero colours, a direction along z.
        for (uint32_t f = 0; f < r; ++f) pRecord[f] = {};
        if (kDirectionField[g] >= 0) pRecord[kDirectionField[g]] = {0.0f, 0.0f, 1.0f, 0.0f};
      }
    }
    // Publishes the key's limit, not the number of real lights, so the count agrees with the key
    // the programs were chosen by; the padding records make the surplus entries harmless.
    m_FrameLights.summary.adwCount[g] = dwLimit;
    m_FrameLights.summary.apGroup[g] = dwLimit != 0 ? pOut : nullptr;
  }
  if (m_FrameLights.pCamera == nullptr) m_FrameLights.pCamera = &m_Camera;
}

void CZEB2EffectShader::UploadFrameConstants() {
  CShaderParamBlock* pBlock = m_pParamBlock;
  if (pBlock == nullptr) return;
  const S_MATRIX44& mView = m_Camera.m_mView;
  if (!Matrix44Equal(&mView, &m_mCachedView)) m_mCachedView = mView;
  SetMatrixIfChanged(pBlock, kParamW2V, mView);

  S_MATRIX44 mCameraToWorld;
  // The rigid inverse holds only for a view made of rotation and translation; a scaled view would
  // give a wrong result.
  Matrix44InverseRigid(&mCameraToWorld, &mView);
  S_MATRIX44 mV2E;
  Matrix44Multiply(&mV2E, &m_mMatrix, &mCameraToWorld);  // camera-to-world, then the shader's matrix
  if (std::memcmp(m_avV2E, &mV2E, sizeof(m_avV2E)) != 0) {
    std::memcpy(m_avV2E, &mV2E, sizeof(m_avV2E));
    pBlock->MarkArrayRangeDirty(kParamV2E, 0, 3);
  }

  plat::D3DVIEWPORT9 vp{0, 0, 1, 1, 0.0f, 1.0f};
  if (m_pDevice != nullptr && m_pDevice->GetD3DDevice() != nullptr) m_pDevice->GetD3DDevice()->GetViewport(&vp);
  const float n = m_Camera.m_fNear;
  const float f = m_Camera.m_fFar;
  // Guards the divisions by f - n and by n below. When it fails, the fade vector and the depth
  // bias are zero.
  const bool bPlanes = f > n && n > 0.0f;

  if (m_Main.pTexture != nullptr) {
    float zmin = 0.0f;
    float zr = 1.0f;
    // The test keeps zr above 0, as the formulas divide by it. Otherwise depth is taken to span 0
    // to 1.
    if (m_Main.abFlag[1] && vp.MaxZ > vp.MinZ) {
      zmin = vp.MinZ;
      zr = vp.MaxZ - vp.MinZ;
    }
    float afFade[4] = {0.0f, 0.0f, n, f};
    if (bPlanes) {
      switch (m_Main.dwId) {
        case 1:
        case 2:
          // For perspective depth d, view distance is fade[0] / (fade[1] - d). With n = 1, f = 11
          // and full range both are 1.1, so d = 0 gives 1 and d = 1 gives 11.
          afFade[0] = n * f * zr / (f - n);
          afFade[1] = (f * zr + zmin * (f - n)) / (f - n);
          break;
        case 3:
        case 4:
          // For depth stored as distance over f, the distance is fade[0] x d + fade[1]: with f =
          // 100 and full range, d = 0.5 gives 50.
          afFade[0] = f / zr;
          afFade[1] = -f * zmin / zr;
          break;
        case 5:
        case 6:
          // Linear between the planes, again fade[0] x d + fade[1]: n = 1 and f = 101 turn d = 0.5
          // into 51.
          afFade[0] = (f - n) / zr;
          afFade[1] = n - (f - n) * zmin / zr;
          break;
        case 7:
        case 8: {
          const float k = 1.0f / n - 1.0f / f;
          // Here fade[0] - fade[1] x d is the reciprocal of the distance. With n = 1, f = 4 and
          // full range, k is 0.75, so d = 1 gives 0.25, a distance of 4.
          afFade[0] = 1.0f / n + zmin * k / zr;
          afFade[1] = k / zr;
          break;
        }
        default:
          afFade[2] = afFade[3] = 0.0f;
          break;
      }
    } else {
      afFade[2] = afFade[3] = 0.0f;
    }
    pBlock->SetVector(kParamDepthFade, afFade);
  }
  pBlock->SetFloat(kParamZBias, bPlanes ? f / (f - n) : 0.0f);

  // Builds a scale (pf[0], pf[1]) and an offset (pf[2], pf[3]) that take clip-space x and y to
  // texture coordinates. The y scale is negative because clip y runs up and texture v runs down.
  const auto Port = [&](const S_TEXTURE_SLOT& slot, bool bFixed, float* pf) {
    const float fWidth = slot.pTexture != nullptr ? std::max<float>(slot.pTexture->GetEntry()->wWidth, 1.0f) : 1.0f;
    const float fHeight = slot.pTexture != nullptr ? std::max<float>(slot.pTexture->GetEntry()->wHeight, 1.0f) : 1.0f;
    if (bFixed) {
      pf[0] = 0.5f;
      pf[1] = -0.5f;
      pf[2] = 0.5f + 0.5f / fWidth;
      pf[3] = 0.5f + 0.5f / fHeight;
      return;
    }
    const float fViewWidth = vp.Width != 0 ? static_cast<float>(vp.Width) : 1.0f;
    const float fViewHeight = vp.Height != 0 ? static_cast<float>(vp.Height) : 1.0f;
    const float* r = slot.afRect;
    pf[0] = 0.5f * r[2] / fWidth;
    pf[1] = -0.5f * r[3] / fHeight;
    // The last term moves the sample by half a viewport pixel. A 640-wide rectangle at 0 in a
    // 1280-wide texture, with a 640-wide viewport, gives scale 0.25 and offset 320.5 / 1280, so
    // clip x of -1 lands half a texel inside the left edge.
    pf[2] = (r[0] + 0.5f * r[2] + 0.5f * r[2] / fViewWidth) / fWidth;
    pf[3] = (r[1] + 0.5f * r[3] + 0.5f * r[3] / fViewHeight) / fHeight;
  };
  float afPort[4];
  Port(m_Main, m_Main.abFlag[0], afPort);
  pBlock->SetVector(kParamMainPort, afPort);
  Port(m_Second, m_Second.abFlag[0], afPort);
  pBlock->SetVector(kParamSecondPort, afPort);
}

bool CZEB2EffectShader::PrepareFrame(CDX9EffectRenderer*, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                                     const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra, uint32_t dwStencilMask) {
  // Clears the copied mark, so the first frame-buffer run of the frame may take a new copy.
  m_dwFrameFlags = 0;
  if (m_pStateManager == nullptr || pCamera == nullptr) return false;
  m_Camera = *pCamera;
  if (pFog != nullptr) {
    m_Fog = *pFog;
  } else {
    m_Fog = S_EFFECT_FOG_BLOCK{};
  }
  m_dwExtra = dwExtra;

  // The frame's lights replace the state manager's until EndFrame.
  const S_SCENE_LIGHT_SET* pCurrent = m_pStateManager->GetLightSet();
  // Kept only when the lights are not replaced yet: a second PrepareFrame without EndFrame would
  // otherwise record m_FrameLights as the set to go back to.
  if (!m_bReplacedLights) m_pPreviousLights = pCurrent;
  BuildFrameLights(pLights != nullptr ? pLights : m_pPreviousLights);
  m_pStateManager->SetLightSet(&m_FrameLights);
  m_bReplacedLights = true;
  if (!CShader::Begin()) {
    m_pStateManager->SetLightSet(m_pPreviousLights);
    m_bReplacedLights = false;
    return false;
  }

  // The frame starts in pass 0, with that pass's stage table.
  SelectPassRecord(0);
  RequireKey2(0, 0, false, 0);
  m_pStateManager->SetBonePaletteMatrix(0, kIdentity);
  SetTextureStageBlock(&kEffectInputDesc, nullptr, 0);
  m_dwStencilMask = dwStencilMask;
  // Isolates the lowest set bit of the mask, the step between stencil values: 0x30 gives 0x10, and
  // 0 gives 0.
  m_dwStencilReference = dwStencilMask & (~dwStencilMask + 1u);
  m_dwRenderKind = 0;

  UploadFrameConstants();
  CommitChanges();
  return true;
}

void CZEB2EffectShader::EndFrame(CDX9EffectRenderer*) {
  if (m_pStateManager == nullptr) return;
  if (m_bReplacedLights) m_pStateManager->SetLightSet(m_pPreviousLights);
  m_bReplacedLights = false;
  m_pPreviousLights = nullptr;
  ResetPass();
  CShader::End();
  ApplyPass(-1);
  // Another shader may have become current meanwhile, so only this one's own registration is
  // removed.
  if (m_pStateManager->GetCurrentShader() == this) m_pStateManager->SetCurrentShader(nullptr);
}

// --- runs of one render kind --------------------------------------------------------------------------

void CZEB2EffectShader::CopyFrameBuffer() {
  if (m_pDevice == nullptr || m_Second.pTexture == nullptr) return;
  CDX9Surface* pDest = m_Second.pTexture->GetSurface(0);
  if (pDest == nullptr || m_pDevice->GetD3DDevice() == nullptr) return;
  plat::D3DVIEWPORT9 vp{};
  if (plat::GfxFailed(m_pDevice->GetD3DDevice()->GetViewport(&vp))) return;
  const plat::RECT source = {static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                             static_cast<int32_t>(vp.X + vp.Width), static_cast<int32_t>(vp.Y + vp.Height)};
  // The viewport area is stretched over the whole destination. The mark is set only on success, so
  // after a failure the next frame-buffer run tries again.
  if (m_pDevice->StretchRenderTarget(0, &source, pDest, nullptr)) m_dwFrameFlags |= kFlagFrameCopied;
}

void CZEB2EffectShader::Begin(CDX9EffectRenderer*, uint32_t dwRenderKind) {
  m_dwRenderKind = dwRenderKind;
  // A kind out of range or a pass without programs still gets a valid routine, one that draws
  // nothing, so a run can go on without a null check.
  if (dwRenderKind > kLastRenderKind || !SetPass(dwRenderKind)) {
    m_pfnDraw = &DrawNothing;
    CommitChanges();
    return;
  }
  if (dwRenderKind == 6 || dwRenderKind == 7) {
    m_pfnDraw = &DrawTwoTextures;
  } else if (dwRenderKind >= kFirstTwoDrawKind && dwRenderKind <= kLastTwoDrawKind) {
    m_pfnDraw = &DrawTwice;
  } else if (dwRenderKind == kFrameBufferTwoPassKind) {
    m_pfnDraw = &DrawFrameBufferTwoPasses;
  } else if (IsFrameBufferKind(dwRenderKind)) {
    m_pfnDraw = &DrawFrameBuffer;
  } else {
    // The stencil mask affects only kinds no earlier branch took; two-texture, two-draw and
    // frame-buffer runs ignore it.
    m_pfnDraw = m_dwStencilMask != 0 ? &DrawStencil : &DrawPlain;
  }
  if (IsFrameBufferKind(dwRenderKind)) {
    // An id of 0 turns copying off. Otherwise one copy serves all runs of the frame, unless the id
    // asks for a fresh one at each Begin, which lets a run see what earlier runs drew.
    if (m_Second.pTexture != nullptr && m_Second.dwId != 0 &&
        ((m_dwFrameFlags & kFlagFrameCopied) == 0 || m_Second.dwId == kCopyEveryBegin)) {
      CopyFrameBuffer();
    }
    // Set once for the run because DrawFrameBuffer sets no blend mode; the two-pass routine sets
    // its own before each draw.
    if (m_pDevice != nullptr) m_pDevice->SetBlendMode(kAlphaBlend);
  }
  CommitChanges();
}

void CZEB2EffectShader::End(CDX9EffectRenderer* pRenderer) {
  if (m_dwStencilMask != 0 && m_pDevice != nullptr && m_pDevice->GetStencilEnableState() != 0) {
    if (pRenderer != nullptr) {
      pRenderer->EndStencil();
    } else {
      // Queued primitives were meant to be drawn with the stencil test on, so they go out before
      // it is switched off.
      if (m_pDevice->HasBatchPrimitives()) m_pDevice->FlushPrimitives();
      m_pDevice->SetStencilEnable(false);
    }
  }
  ResetPass();
}

// Commits at once, since a draw follows directly. When it returns false the previous pass is still
// in place, and m_dwRenderKind is not touched either way.
bool CZEB2EffectShader::SwitchPass(uint32_t uPass) {
  if (!SetPass(uPass)) return false;
  CommitChanges();
  return true;
}

const S_DX9_GD_TEX_CTX* CZEB2EffectShader::SecondRecordTexture(CDX9EffectRenderer* pRenderer,
                                                               const S_EFFECT_DRAW_RECORD& record) const {
  // A record with its own textures supplies its texture 1; otherwise the shader's accessory
  // texture is used, or white if there is none.
  if (record.pTextures != nullptr) return pRenderer->GetRecordTexture(record, 1);
  const S_DX9_GD_TEX_CTX* pAccessory = GetAccessoryTexture();
  return pAccessory != nullptr ? pAccessory : pRenderer->GetWhiteTexture();
}

// --- draw routines ------------------------------------------------------------------------------------

void CZEB2EffectShader::DrawPlain(IEffectShader*, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record) {
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  pDevice->SetTexture(0, pRenderer->GetRecordTexture(record), true);
  pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  pRenderer->DrawRecord(record);
}

void CZEB2EffectShader::DrawStencil(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                    const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CZEB2EffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  pDevice->SetTexture(0, pRenderer->GetRecordTexture(record), true);
  pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  // Each record receives the reference the one before it returned, so the order of draws matters.
  // PrepareFrame starts the chain at the mask's lowest bit.
  pSelf->m_dwStencilReference = pRenderer->DrawStencilRecord(record, pSelf->m_dwStencilReference, pSelf->m_dwStencilMask);
}

void CZEB2EffectShader::DrawTwoTextures(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                        const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CZEB2EffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  pDevice->SetTexture(0, pRenderer->GetRecordTexture(record), true);
  pDevice->SetTexture(pSelf->GetSecondSampler(), pSelf->SecondRecordTexture(pRenderer, record), true);
  pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  pRenderer->DrawRecord(record);
}

void CZEB2EffectShader::DrawTwice(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                  const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CZEB2EffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  const S_DX9_GD_TEX_CTX* pTexture = pRenderer->GetRecordTexture(record);
  // Only blend 0 is drawn twice. Any other blend is drawn once in the run's own pass, which Begin
  // or the previous record's second switch left selected.
  if (record.GetBlend() == 0) {
    // First alpha-blended in the pass of kind 5, then additively in the run's own pass.
    const uint32_t dwKind = pSelf->m_dwRenderKind;
    if (pSelf->SwitchPass(kTwoDrawFirstPass)) {
      pDevice->SetTexture(0, pTexture, true);
      pDevice->SetBlendMode(kAlphaBlend);
      pRenderer->DrawRecord(record);
    }
    pSelf->SwitchPass(dwKind);
    pDevice->SetBlendMode(kAdditiveAlpha);
  } else {
    pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  }
  // Set after the switches because SwitchPass commits, and a commit can put other textures on the
  // samplers.
  pDevice->SetTexture(0, pTexture, true);
  pDevice->SetTexture(pSelf->GetSecondSampler(), pSelf->SecondRecordTexture(pRenderer, record), true);
  pRenderer->DrawRecord(record);
}

void CZEB2EffectShader::DrawFrameBuffer(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                        const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CZEB2EffectShader*>(pShader);
  const S_DX9_GD_TEX_CTX* pTexture = pRenderer->GetRecordTexture(record);
  // The accessory texture stands in only for records that bring no textures of their own.
  if (record.pTextures == nullptr && pSelf->GetAccessoryTexture() != nullptr) pTexture = pSelf->GetAccessoryTexture();
  pRenderer->GetDevice()->SetTexture(0, pTexture, true);
  pRenderer->DrawRecord(record);
}

void CZEB2EffectShader::DrawFrameBufferTwoPasses(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                                 const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CZEB2EffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  const S_DX9_GD_TEX_CTX* pTexture = pRenderer->GetRecordTexture(record);
  if (record.pTextures == nullptr && pSelf->GetAccessoryTexture() != nullptr) pTexture = pSelf->GetAccessoryTexture();
  // Draws alpha-blended in pass 19, then additively in pass 20. The order leaves pass 20, the
  // run's own, selected for the next record. If a pass has no programs its draw is skipped and the
  // other still happens. The texture is set again each time because the switch commits.
  if (pSelf->SwitchPass(kFrameBufferTwoPassKind - 1)) {
    pDevice->SetBlendMode(kAlphaBlend);
    pDevice->SetTexture(0, pTexture, true);
    pRenderer->DrawRecord(record);
  }
  if (pSelf->SwitchPass(kFrameBufferTwoPassKind)) {
    pDevice->SetBlendMode(kAdditiveAlpha);
    pDevice->SetTexture(0, pTexture, true);
    pRenderer->DrawRecord(record);
  }
}

// --- making one -----------------------------------------------------------------------------------------

const S_SHADER_INPUT_DESC& GetEffectInputDesc() { return kEffectInputDesc; }

CZEB2EffectShader* CreateZEB2EffectShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream) {
  CZEB2EffectShader* pShader = CreateShader<CZEB2EffectShader>(pDevice, pStream);
  // Fills the unmapped-constant masks before the shader is handed out, so the first commit can
  // already rely on them. A failed creation returns null.
  if (pShader != nullptr) pShader->RebuildConstantMapping();
  return pShader;
}

}  // namespace zeb2
