/*
 * Describes the parameters of the two sky shaders and moves their values into the parameter block.
 * The entries of each table stand in the order of the enum in its class, and that order must be
 * kept, since the values are set by enum index. The sky plane binds its matrix and clears its
 * vectors in UpdateParameters, leaving later values to whoever draws; the cloud shader keeps its
 * values in members and writes them again at each commit.
 */
#include "view/sky/sky_shaders.h"

#include "engine/system/math_values.h"
#include "engine/shader/shader_param_block.h"

namespace {

using zeb2::S_SHADER_PARAM_DESC;
using zeb2::S_SHADER_PARAM_ENTRY;

constexpr uint32_t V = zeb2::kShaderParamVertex;
constexpr uint32_t P = zeb2::kShaderParamPixel;

constexpr S_SHADER_PARAM_ENTRY kSkyPlaneEntries[CSkyPlaneShader::kParamCount] = {
    {"g_matC2W", V, zeb2::kShaderParamMatrix, 0},
    {"g_vSkyPos", P, zeb2::kShaderParamFloat4, 0},
    {"g_vLightDir", P, zeb2::kShaderParamFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kSkyPlaneDesc{nullptr, 0, CSkyPlaneShader::kParamCount, kSkyPlaneEntries};

constexpr S_SHADER_PARAM_ENTRY kCloudEntries[CCloudBackdropShader::kParamCount] = {
    {"g_vTexScale", V, zeb2::kShaderParamFloat4, 0},
    {"g_fBlend", P, zeb2::kShaderParamFloat, 0},
};
constexpr S_SHADER_PARAM_DESC kCloudDesc{nullptr, 0, CCloudBackdropShader::kParamCount, kCloudEntries};

using zeb2::kIdentity;

}  // namespace

CSkyPlaneShader::CSkyPlaneShader() : m_mCameraToWorld(kIdentity) {}

bool CSkyPlaneShader::UpdateParameters() {
  if (!zeb2::CShader::UpdateParameters()) return false;
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  // A shader without a parameter block has nothing to bind, which counts as success.
  if (pBlock == nullptr) return true;
  // Binds the member's address, so the identity stored on the next line, and later writes through
  // GetCameraToWorld, are what the block reads. Such a write must be followed by
  // MarkArrayRangeDirty.
  pBlock->BindArray(kMatC2W, &m_mCameraToWorld, sizeof(m_mCameraToWorld));
  m_mCameraToWorld = kIdentity;
  static constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  pBlock->SetVector(kSkyPos, kZero);
  pBlock->SetVector(kLightDir, kZero);
  return true;
}

const S_SHADER_PARAM_DESC* CSkyPlaneShader::GetOwnParamDesc() { return &kSkyPlaneDesc; }

void CCloudBackdropShader::WriteParameters() {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock == nullptr) return;
  pBlock->SetVector(kTexScale, m_afTexScale);
  pBlock->SetFloat(kBlend, m_fBlend);
}

bool CCloudBackdropShader::UpdateParameters() {
  if (!zeb2::CShader::UpdateParameters()) return false;
  WriteParameters();
  return true;
}

// The members go into the block before the base class commits it, so a SetBlend or SetTextureScale
// call made between two passes takes effect at the next commit.
void CCloudBackdropShader::CommitChanges() {
  WriteParameters();
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CCloudBackdropShader::GetOwnParamDesc() { return &kCloudDesc; }

CSkyPlaneShader* CreateSkyPlaneShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CSkyPlaneShader>(pDevice, pStream);
}

CCloudBackdropShader* CreateCloudBackdropShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CCloudBackdropShader>(pDevice, pStream);
}
