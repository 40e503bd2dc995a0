/*
 * Turns the scene's lights, the material colour and a few water settings into the constants of a
 * water surface. UpdateParameters binds the matrices and writes the defaults. Later setters store
 * new values, and CommitChanges recomputes the Fresnel and colour constants whose inputs are dirty
 * before it passes on to CShader::CommitChanges. One word of the working key 6 record chooses
 * between two sets of colour constants, so that key is resolved before anything is computed. The
 * stream variant adds a scrolling offset and two more textures, and does its own work ahead of the
 * base commit.
 */
#include "engine/shader/water_shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/render/camera_record.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/render/scene_light_set.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"

namespace zeb2 {

namespace {

constexpr uint32_t V = kShaderParamVertex;
constexpr uint32_t P = kShaderParamPixel;
constexpr uint32_t VP = kShaderParamVertex | kShaderParamPixel;

// The kWt indices address these rows by position, so a row can't move without its index; the
// assertion below checks the count alone. The three rows with stage mask 0 are inputs that
// ComputeFresnel and ComputeColours read on the CPU.
constexpr S_SHADER_PARAM_ENTRY kWaterEntries[] = {
    {"wtCol0", P, kShaderParamFloat4, 0},  {"wtCol1", P, kShaderParamFloat4, 0},
    {"wtCol2", P, kShaderParamFloat4, 0},  {"wtFad", P, kShaderParamFloat4, 0},
    {"wtFDif", P, kShaderParamFloat3, 0},  {"wtFAmb", P, kShaderParamFloat3, 0},
    {"wtF0", P, kShaderParamFloat4, 0},    {"wtF1", P, kShaderParamFloat4, 0},
    {"wtW2T", VP, kShaderParamFloat4, 3},  {"wtW2E", VP, kShaderParamFloat4, 3},
    {"wtAmp", P, kShaderParamFloat, 0},    {"wtRfIdx", 0, kShaderParamFloat4, 0},
    {"wtDep", 0, kShaderParamFloat, 0},    {"wtRfCol", 0, kShaderParamFloat3, 0},
};
static_assert(std::size(kWaterEntries) == CWaterShaderBase::kWaterParamCount);
constexpr S_SHADER_PARAM_DESC kWaterDesc = {nullptr, 0, CWaterShaderBase::kWaterParamCount, kWaterEntries};

// Chained behind the water table. swSpd has no stage bit because CommitChanges only reads it to
// work out swTrs.
constexpr S_SHADER_PARAM_ENTRY kStreamEntries[] = {
    {"swTrs", V, kShaderParamFloat4, 0},
    {"swSpd", 0, kShaderParamFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kStreamDesc = {&kWaterDesc, CWaterShaderBase::kWaterParamCount, 2, kStreamEntries};

constexpr S_SHADER_PARAM_ENTRY kDRangeEntries[] = {{"wtDRange", VP, kShaderParamFloat4, 0}};
constexpr S_SHADER_PARAM_DESC kDRangeDesc = {nullptr, 0, 1, kDRangeEntries};

// Three rows of four floats, 48 bytes: the fourth row of a bound matrix takes no part, in line
// with the row count 3 in the table.
constexpr uint32_t kMatrixRowBytes = 3 * sizeof(S_VECTOR4);

// Square of the refraction index of water, as the reflectance formula uses it.
constexpr float kWaterIndexSquared = 1.7768625f;
// Per-channel extinction of clear water (red, green, blue).
constexpr float kExtinction[3] = {0.0018420680f, 0.0011512926f, 0.00092103402f};
// log2(e), so exp2(-kLog2E * x) equals exp(-x). Exponents stored with this factor are powers of
// two.
constexpr float kLog2E = 1.442695f;
// Share of the sky's ambient light that the water scatters back.
constexpr float kAmbientScatter = 0.8267f;
// Below this magnitude ComputeColours doesn't divide by the depth and takes the material's
// extinction as 0.
constexpr float kNearZeroDepth = 1.1920929e-5f;
// Keeps 1 - alpha at about 0.0001 or more, so the logarithm of an opaque material stays finite:
// -0.5 * ln(0.0001) is about 4.6.
constexpr float kMaxAlpha = 0.9999f;
// Sun height used when the sun is not above the horizon.
constexpr float kLowSun = 0.0001f;

// A missing block or an index out of range counts as clean; the range test has to come before the
// shift.
bool IsDirty(const CShaderParamBlock* pBlock, uint32_t i) {
  return pBlock != nullptr && i < kShaderParamMaxCount && (pBlock->GetDirtyMask() >> i & 1u) != 0;
}

// Does no null test: the caller must know that the block exists and has parameter i. The result
// points at the parameter's own floats.
const float* Value(const CShaderParamBlock* pBlock, uint32_t i) { return pBlock->GetParam(i)->value.af; }

// Cuts toward zero, so the result keeps the sign of f: 1.25 gives 0.25 and -1.25 gives -0.25.
float Frac(float f) {
  float fWhole;
  return std::modf(f, &fWhole);
}

// The scene's light records and ambient colour; a manager without a scene reads as
// no lights and no ambient light.
struct S_WATER_LIGHTS {
  S_VECTOR4 vSum{};      // colours of the directional lights, colour and ground colour of the hemisphere lights
  S_VECTOR4 vAmbient{};
  float fSunHeight = 0.0f;
  const S_CAMERA* pCamera = nullptr;
};

// Walks the packed light records: each takes kLightRecordSize vectors, with the direction of a
// directional light in vector 0 and its colour in vector 1. Without a set everything stays zero
// and there is no camera, which ComputeColours accepts.
S_WATER_LIGHTS GatherLights(const S_SCENE_LIGHT_SET* pSet) {
  S_WATER_LIGHTS lights;
  if (pSet == nullptr) return lights;
  const S_SCENE_LIGHT_SUMMARY& s = pSet->summary;
  lights.vAmbient = s.vAmbient;
  lights.pCamera = pSet->pCamera;
  auto add = [&lights](const S_VECTOR4& c) {
    lights.vSum.x += c.x;
    lights.vSum.y += c.y;
    lights.vSum.z += c.z;
    lights.vSum.w += c.w;
  };
  bool bSunFound = false;
  if (const S_VECTOR4* pDir = s.apGroup[kLightGroupDirectional]) {
    const uint32_t r = kLightRecordSize[kLightGroupDirectional];
    for (uint32_t i = 0; i < s.adwCount[kLightGroupDirectional]; ++i) {
      const S_VECTOR4& vDirection = pDir[size_t{i} * r];
      add(pDir[size_t{i} * r + 1]);
      // Every directional light adds its colour, but only the first one that isn't exactly
      // horizontal sets the sun height. A direction with y = -0.6 gives 0.6; one pointing upward
      // gives a negative height and still ends the search.
      if (!bSunFound && vDirection.y != 0.0f) {
        lights.fSunHeight = -vDirection.y;
        bSunFound = true;
      }
    }
  }
  if (const S_VECTOR4* pHemi = s.apGroup[kLightGroupHemisphere]) {
    const uint32_t r = kLightRecordSize[kLightGroupHemisphere];
    for (uint32_t i = 0; i < s.adwCount[kLightGroupHemisphere]; ++i) {
      add(pHemi[size_t{i} * r + 1]);
      add(pHemi[size_t{i} * r + 2]);
    }
  }
  return lights;
}

}  // namespace

// --- the water base ------------------------------------------------------------------------

CWaterShaderBase::CWaterShaderBase() : m_mA(kIdentity), m_mB{}, m_mProjection(kIdentity) {}

CWaterShaderBase::~CWaterShaderBase() {
  if (m_pDRangeBlock != nullptr) m_pDRangeBlock->Release();
  m_pDRangeBlock = nullptr;
  if (m_pTextureA != nullptr) CDX9System::ReleaseResource(m_pTextureA);
  m_pTextureA = nullptr;
  m_pTextureAEntry = nullptr;
  if (m_pTextureB != nullptr) CDX9System::ReleaseResource(m_pTextureB);
  m_pTextureB = nullptr;
}

const S_SHADER_PARAM_DESC* CWaterShaderBase::GetOwnParamDesc() { return &kWaterDesc; }
const S_SHADER_PARAM_DESC* CWaterShaderBase::GetDRangeParamDesc() { return &kDRangeDesc; }

bool CWaterShaderBase::UpdateParameters() {
  if (!CShader::UpdateParameters()) return false;
  CShaderParamBlock* pOwn = GetParamBlock();
  if (pOwn == nullptr) return false;
  // The names cross over: wtW2T reads m_mB and wtW2E reads m_mA. The block gets the members'
  // addresses, so SetMatrixA and SetMatrixB write the member and then mark its three rows dirty.
  pOwn->BindArrayKind2(kWtW2T, &m_mB, kMatrixRowBytes);
  pOwn->BindArrayKind2(kWtW2E, &m_mA, kMatrixRowBytes);
  pOwn->SetFloat(kWtAmp, 0.1f);
  const float afIndex[4] = {1.33299f, 1.33299f, 1.33299f, 1.0f};
  pOwn->SetVector(kWtRfIdx, afIndex);
  pOwn->SetFloat(kWtDep, 1.0f);
  const float afColour[3] = {1.0f, 1.0f, 1.0f};
  pOwn->SetCachedConstantFloat3(kWtRfCol, afColour);

  // Drops the reference of an earlier call first, so the function can run again. A block that is
  // already attached needs a reference of its own and keeps its values; a new one keeps the
  // reference from Create and starts at zero. If attaching fails, m_pDRangeBlock is still null and
  // the destructor has nothing to release.
  if (m_pDRangeBlock != nullptr) m_pDRangeBlock->Release();
  m_pDRangeBlock = FindParamBlock(&kDRangeDesc);
  if (m_pDRangeBlock != nullptr) {
    m_pDRangeBlock->AddRef();
    return true;
  }
  CShaderParamBlock* pBlock = CShaderParamBlock::Create(GetAllocator(), &kDRangeDesc, 0);
  if (pBlock == nullptr) return false;
  if (!AttachParamBlock(pBlock)) {
    pBlock->Release();
    return false;
  }
  m_pDRangeBlock = pBlock;
  const float afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  pBlock->SetVector(0, afZero);
  return true;
}

void CWaterShaderBase::End() {
  if (m_pDevice != nullptr) {
    m_pDevice->SetTexture(0, nullptr, false);
    m_pDevice->SetTexture(1, nullptr, false);
  }
  CShader::End();
}

// Beyond the base test, up to three leading words must agree on being zero or not; their values
// don't matter. Wanted 5 accepts 2 but refuses 0. A null record on either side passes.
bool CWaterShaderBase::AcceptKey6(const void* pCandidate, const void* pWanted) {
  if (!CShader::AcceptKey6(pCandidate, pWanted)) return false;
  if (pCandidate == nullptr || pWanted == nullptr) return true;
  // Only the words that lie inside the library's record are compared.
  const uint32_t uSize = m_pLibrary != nullptr ? m_pLibrary->GetKeyRecordSize(6) : 0;
  const uint32_t uWords = std::min<uint32_t>(3, uSize / sizeof(uint32_t));
  for (uint32_t i = 0; i < uWords; ++i) {
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, static_cast<const uint8_t*>(pCandidate) + 4 * i, sizeof(a));
    std::memcpy(&b, static_cast<const uint8_t*>(pWanted) + 4 * i, sizeof(b));
    if ((a == 0) != (b == 0)) return false;
  }
  return true;
}

// True when the second word of the working key 6 record, read as signed, is at least 1. A missing
// record or library, or a record under 8 bytes, gives false.
bool CWaterShaderBase::IsModeB() const {
  const uint8_t* pRecord = GetKey6Working();
  if (pRecord == nullptr || m_pLibrary == nullptr || m_pLibrary->GetKeyRecordSize(6) < 2 * sizeof(int32_t))
    return false;
  int32_t nWord = 0;
  std::memcpy(&nWord, pRecord + sizeof(int32_t), sizeof(nWord));
  return nWord >= 1;
}

// Fresnel reflectance of unpolarised light for the cosine c of the angle of incidence, from 0 to
// 1. At c = 1, g is 1.333 and q is 1, which gives about 0.02; at c = 0, q is -1 and the result is
// 1, full reflection.
float CWaterShaderBase::FresnelReflectance(float c) {
  const float g = std::sqrt(c * c + kWaterIndexSquared - 1.0f);
  const float gmc = g - c;
  const float gpc = g + c;
  const float q = (c * gpc - 1.0f) / (c * gmc + 1.0f);
  return (gmc * gmc / (2.0f * gpc * gpc)) * (1.0f + q * q);
}

void CWaterShaderBase::SetMatrixA(const S_MATRIX44& m) {
  m_mA = m;
  if (m_pParamBlock != nullptr) m_pParamBlock->MarkArrayRangeDirty(kWtW2E, 0, 3);
}

void CWaterShaderBase::SetMatrixB(const S_MATRIX44& m) {
  m_mB = m;
  if (m_pParamBlock != nullptr) m_pParamBlock->MarkArrayRangeDirty(kWtW2T, 0, 3);
}

// The new reference is taken before the old one is released, so setting the same resource again
// can't destroy it in between. The entry is kept only together with a resource.
void CWaterShaderBase::SetTextureA(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry) {
  if (pResource != nullptr) CDX9System::AddRefResource(pResource);
  if (m_pTextureA != nullptr) CDX9System::ReleaseResource(m_pTextureA);
  m_pTextureA = pResource;
  m_pTextureAEntry = pResource != nullptr ? pEntry : nullptr;
}

void CWaterShaderBase::SetTextureB(CDX9Texture* pTexture) {
  if (pTexture != nullptr) CDX9System::AddRefResource(pTexture);
  if (m_pTextureB != nullptr) CDX9System::ReleaseResource(m_pTextureB);
  m_pTextureB = pTexture;
}

// Call this before SetProjectedTextureMatrix, which reads the half texel stored here: 0.5 / 256 =
// 0.00195 for a width of 256. A null texture or one without a size leaves the previous half texel
// in place.
void CWaterShaderBase::SetProjectedTexture(CDX9Texture* pTexture) {
  SetTextureB(pTexture);
  if (pTexture == nullptr) return;
  const S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
  if (pEntry == nullptr || pEntry->wWidth == 0 || pEntry->wHeight == 0) return;
  m_afHalfTexel[0] = 0.5f / static_cast<float>(pEntry->wWidth);
  m_afHalfTexel[1] = 0.5f / static_cast<float>(pEntry->wHeight);
}

// Appends the step from clip space to texture space to m: x/w from -1..1 becomes 0..1, y is
// flipped, and both move by half a texel. The bias is multiplied by column 3, the w of a row
// vector, so it survives the later division by w. The result goes to wtW2E, the parameter
// SetMatrixA uses too.
void CWaterShaderBase::SetProjectedTextureMatrix(const S_MATRIX44& m) {
  const float fBiasX = 0.5f + m_afHalfTexel[0];
  const float fBiasY = 0.5f + m_afHalfTexel[1];
  S_MATRIX44 s = m;
  for (uint32_t r = 0; r < 4; ++r) {
    const float* pRow = &m.m[r * 4];
    s.m[r * 4 + 0] = 0.5f * pRow[0] + fBiasX * pRow[3];
    s.m[r * 4 + 1] = -0.5f * pRow[1] + fBiasY * pRow[3];
  }
  m_mProjection = s;
  S_MATRIX44 t;
  Matrix44Transpose(&t, &s);
  if (m_pParamBlock != nullptr) m_pParamBlock->SetVectorRange(kWtW2E, 0, 3, t.m);
}

// The key comes first because IsModeB reads it, and the base commit last so that it finds the
// constants computed here. A dirty output also triggers its computation, so a value written to one
// from outside is replaced.
void CWaterShaderBase::CommitChanges() {
  if ((m_dwFlags & kFlagResolveKey6) != 0) ResolveKey6();
  PutTexture(m_nSamplerBase, m_pTextureAEntry);
  PutTexture(m_nSamplerBase + 1, m_pTextureB != nullptr ? m_pTextureB->GetEntry() : nullptr);
  const CShaderParamBlock* pOwn = m_pParamBlock;
  if (pOwn != nullptr) {
    if (IsDirty(pOwn, kWtF0) || IsDirty(pOwn, kWtF1) || IsDirty(pOwn, kWtRfIdx)) ComputeFresnel();
    bool bColours = IsDirty(pOwn, kWtDep) || SceneColourInputsDirty();
    // Covers the six colour outputs and relies on their indices being consecutive, from wtCol0 to
    // wtFAmb.
    for (uint32_t i = kWtCol0; i <= kWtFAmb; ++i) bColours = bColours || IsDirty(pOwn, i);
    if (bColours) ComputeColours();
  }
  CShader::CommitChanges();
}

// Changes of the material colour or of the lights show up as dirty bits in the manager's blocks.
// Without a manager there is nothing to watch, and ComputeColours uses white and no light.
bool CWaterShaderBase::SceneColourInputsDirty() const {
  const CShaderStateManager* pManager = m_pStateManager;
  if (pManager == nullptr) return false;
  return IsDirty(pManager->GetMaterialBlock(), CShaderStateManager::kMaterialCDiff) ||
         IsDirty(pManager->GetLightRecordBlock(), CShaderStateManager::kLightRecordDirLit) ||
         IsDirty(pManager->GetLightRecordBlock(), CShaderStateManager::kLightRecordHemiLit) ||
         IsDirty(pManager->GetSwitchBlock(), CShaderStateManager::kSwitchNDirLit) ||
         IsDirty(pManager->GetSwitchBlock(), CShaderStateManager::kSwitchNHemiLit) ||
         IsDirty(pManager->GetLightingBlock(), CShaderStateManager::kLightingAmbLit);
}

void CWaterShaderBase::ComputeFresnel() {
  CShaderParamBlock* pOwn = m_pParamBlock;
  const float* n = Value(pOwn, kWtRfIdx);
  const float* col = Value(pOwn, kWtRfCol);
  float a[3];
  // Reflected amplitude at vertical incidence: index 1.33299 gives 0.333 / 2.333 = 0.143. The
  // colour is then split into a * col and (1 - a) * col, which add up to col again.
  for (int i = 0; i < 3; ++i) a[i] = (n[i] - 1.0f) / (n[i] + 1.0f);
  float w0 = 1.0f;
  float w1 = 0.0f;
  if (IsModeB()) {
    // The reciprocal of the mean index, about 0.75 for the default, and its complement 0.25. The
    // other mode keeps the weights 1 and 0.
    w0 = 3.0f / (n[0] + n[1] + n[2]);
    w1 = 1.0f - w0;
  }
  const float afF0[4] = {col[0] * a[0], col[1] * a[1], col[2] * a[2], w0};
  const float afF1[4] = {col[0] * (1.0f - a[0]), col[1] * (1.0f - a[1]), col[2] * (1.0f - a[2]), w1};
  pOwn->SetVector(kWtF0, afF0);
  pOwn->SetVector(kWtF1, afF1);
}

void CWaterShaderBase::ComputeColours() {
  CShaderParamBlock* pOwn = m_pParamBlock;
  const float fDepth = Value(pOwn, kWtDep)[0];
  float afDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (m_pStateManager != nullptr)
    std::memcpy(afDiffuse, Value(m_pStateManager->GetMaterialBlock(), CShaderStateManager::kMaterialCDiff),
                sizeof(afDiffuse));
  const S_WATER_LIGHTS lights = GatherLights(m_pStateManager != nullptr ? m_pStateManager->GetLightSet() : nullptr);

  // Extinction of the water body from the material's opacity over the depth.
  float k = 0.0f;
  if (std::fabs(fDepth) >= kNearZeroDepth) {
    const float fAlpha = std::min(afDiffuse[3], kMaxAlpha);
    // Solves exp(-2 * k * depth) = 1 - alpha, the light crossing the depth twice. Alpha 0.5 at
    // depth 1 gives k = 0.347.
    k = -0.5f * std::log(1.0f - fAlpha) / fDepth;
  }
  float K[3];
  float m[3];
  for (int i = 0; i < 3; ++i) {
    K[i] = k + kExtinction[i];
    // The material's share of the total extinction. With k = 0 it is 0, and the colours scaled by
    // it turn black; kExtinction keeps the divisor above zero in that case.
    m[i] = k / K[i];
  }
  const float S[3] = {lights.vSum.x, lights.vSum.y, lights.vSum.z};
  const float amb[3] = {lights.vAmbient.x, lights.vAmbient.y, lights.vAmbient.z};

  float c = lights.fSunHeight;
  float s = 0.0f;
  if (c > 0.0f) {
    // The part of the sunlight that enters the water, about 0.98 with the sun overhead. Otherwise
    // s stays 0, so direct light adds nothing, and c becomes small but not zero because 1 / c is
    // needed below.
    s = 1.0f - FresnelReflectance(c);
  } else {
    c = kLowSun;
  }

  if (!IsModeB()) {
    // How steeply the camera looks down on the water.
    float f = 1.0f;
    if (const S_CAMERA* pCamera = lights.pCamera) {
      const float t = (pCamera->m_vEye.y - pCamera->m_vTarget.y) / Vec3Distance(&pCamera->m_vEye, &pCamera->m_vTarget);
      // t is the sine of the angle at which the camera looks down, so f falls from 1 for a level
      // view to 0.5 straight down. Looking upward leaves 1, and so does an eye that coincides with
      // its target, since 0 / 0 fails the comparison.
      if (t > 0.0f) f = 1.0f / (1.0f + t);
    }
    float T[3];
    // Light left after the slanted way down, 1 / c times the depth, and the vertical way up. With
    // c = 1, depth 1 and K = 0.348 this is exp(-0.697), about 0.5.
    for (int i = 0; i < 3; ++i) T[i] = std::exp2(-kLog2E * fDepth * K[i] * (1.0f + 1.0f / c));
    float afCol0[4];
    float afCol1[4];
    float afCol2[4];
    float afFad[4];
    for (int i = 0; i < 3; ++i) {
      afCol0[i] = s * S[i] * afDiffuse[i] * m[i];
      afCol1[i] = afDiffuse[i] * m[i] * f * kAmbientScatter * amb[i];
      afCol2[i] = afCol1[i] * T[i];
      afFad[i] = -kLog2E * fDepth * K[i];
    }
    afCol0[3] = 0.0f;
    afCol1[3] = 1.0f;
    const float fLight = S[0] + amb[0];
    // The negated, light-weighted share that gets through, taken from the red channel alone.
    // Sunlight without ambient light gives -s; no red light at all gives -1 instead of a division
    // by zero.
    afCol2[3] = fLight > 0.0f ? -(s * S[0] + kAmbientScatter * amb[0] * T[0]) / fLight : -1.0f;
    afFad[3] = 1.0f / c;
    pOwn->SetVector(kWtCol0, afCol0);
    pOwn->SetVector(kWtCol1, afCol1);
    pOwn->SetVector(kWtCol2, afCol2);
    pOwn->SetVector(kWtFad, afFad);
    return;
  }

  // Mode B alone writes wtFDif and wtFAmb; the branch above returns without touching them. It uses
  // neither the camera factor nor the attenuation T.
  float afFDif[3];
  float afFAmb[3];
  float afCol0[4];
  float afCol1[4];
  float afCol2[4];
  float afFad[4];
  for (int i = 0; i < 3; ++i) {
    // The shares of the sunlight and of the ambient light in the channel's light; a
    // channel without light has no share of either (log2 of 0, minus infinity).
    const float fTotal = amb[i] + S[i];
    afFDif[i] = std::log2(fTotal != 0.0f ? s * S[i] / fTotal : 0.0f);
    afFAmb[i] = std::log2(fTotal != 0.0f ? kAmbientScatter * amb[i] / fTotal : 0.0f);
    afCol0[i] = s * S[i] * afDiffuse[i] * m[i];
    afCol1[i] = kAmbientScatter * amb[i] * afDiffuse[i] * m[i];
    afCol2[i] = afDiffuse[i] * m[i] * fTotal;
    // Per unit of depth, whereas the other mode has the depth multiplied in already.
    afFad[i] = -kLog2E * K[i];
  }
  afCol0[3] = afCol1[3] = afCol2[3] = 0.0f;
  afFad[3] = 1.0f / c;
  pOwn->SetCachedConstantFloat3(kWtFDif, afFDif);
  pOwn->SetCachedConstantFloat3(kWtFAmb, afFAmb);
  pOwn->SetVector(kWtCol0, afCol0);
  pOwn->SetVector(kWtCol1, afCol1);
  pOwn->SetVector(kWtCol2, afCol2);
  pOwn->SetVector(kWtFad, afFad);
}

// --- stream water ----------------------------------------------------------------------------

CStreamWaterShader::~CStreamWaterShader() {
  // Setting null empties the sampler slots that still point at the texture and then releases it,
  // while the base part of the object is still alive.
  SetFlowTexture(&m_pFlowA, &m_pFlowAEntry, nullptr, nullptr);
  SetFlowTexture(&m_pFlowB, &m_pFlowBEntry, nullptr, nullptr);
}

const S_SHADER_PARAM_DESC* CStreamWaterShader::GetOwnParamDesc() { return &kStreamDesc; }

bool CStreamWaterShader::UpdateParameters() {
  if (!CWaterShaderBase::UpdateParameters()) return false;
  const float afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  m_pParamBlock->SetVector(kSwTrs, afZero);
  m_pParamBlock->SetVector(kSwSpd, afZero);
  return true;
}

// Swaps plain pointers in every stage that holds pOld and touches no reference count; a null pNew
// empties those stages.
void CStreamWaterShader::ReplaceTexture(const S_DX9_GD_TEX_CTX* pNew, const S_DX9_GD_TEX_CTX* pOld) {
  for (uint32_t i = 0; i < kSamplerStages; ++i)
    if (m_apTexture[i] == pOld) m_apTexture[i] = pNew;
}

// Serves both flow textures through the addresses of their members. As in SetTextureA, the new
// resource is referenced before the old one is released, and an entry without a resource is
// dropped.
void CStreamWaterShader::SetFlowTexture(CResource** ppResource, const S_DX9_GD_TEX_CTX** ppEntry,
                                        CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry) {
  if (pResource == nullptr) pEntry = nullptr;
  // Slots still holding the old texture must not outlive its resource.
  if (*ppEntry != nullptr) ReplaceTexture(pEntry, *ppEntry);
  if (pResource != nullptr) CDX9System::AddRefResource(pResource);
  if (*ppResource != nullptr) CDX9System::ReleaseResource(*ppResource);
  *ppResource = pResource;
  *ppEntry = pEntry;
}

void CStreamWaterShader::SetFlowTextureA(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry) {
  SetFlowTexture(&m_pFlowA, &m_pFlowAEntry, pResource, pEntry);
}

void CStreamWaterShader::SetFlowTextureB(CResource* pResource, const S_DX9_GD_TEX_CTX* pEntry) {
  SetFlowTexture(&m_pFlowB, &m_pFlowBEntry, pResource, pEntry);
}

void CStreamWaterShader::CommitChanges() {
  CShaderParamBlock* pOwn = m_pParamBlock;
  // The offset is worked out only when swSpd is dirty; a change of the timer alone doesn't renew
  // it.
  if (pOwn != nullptr && m_pStateManager != nullptr && IsDirty(pOwn, kSwSpd)) {
    const float* pSpeed = Value(pOwn, kSwSpd);  // (x, y, rate u, rate v)
    const float* pTime = Value(m_pStateManager->GetSwitchBlock(), CShaderStateManager::kSwitchVTimer);
    const float x = pTime[0];
    const float y = pTime[1];
    const float z = pTime[2];
    // Equals the fraction of (x + y * z) * rate as long as y is a whole number, but wraps z * rate
    // first to keep the product small and precise. With x = 0.5, y = 4, z = 5 and rate 0.3: 1.5
    // wraps to 0.5, times 4 plus 0.15 is 2.15, giving 0.15, the same as from 20.5 * 0.3 = 6.15.
    const float u = Frac(Frac(z * pSpeed[2]) * y + x * pSpeed[2]);
    const float v = Frac(Frac(z * pSpeed[3]) * y + x * pSpeed[3]);
    const float afOffset[4] = {pSpeed[0], pSpeed[1], u, v};
    pOwn->SetVector(kSwTrs, afOffset);
  }
  if ((m_dwFlags & (kFlagGatherInputs | kFlagApplyStages)) != 0) {
    // The flow textures take the two samplers after the pair that the base class fills.
    PutTexture(m_nSamplerBase + 2, m_pFlowAEntry);
    PutTexture(m_nSamplerBase + 3, m_pFlowBEntry);
  }
  CWaterShaderBase::CommitChanges();
}

}  // namespace zeb2
