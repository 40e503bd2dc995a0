/*
 * Draws a shader over a unit-square quad with a set of textures. CreateResources must succeed
 * before Draw: it builds the declaration, both streams and the texture set, or leaves all four
 * pointers null. SetTexture can swap entries between draws. Draw sets the render states, opens the
 * shader, selects its variant, then binds and draws the quad once per pass and detaches the shader
 * from the state manager.
 */
#include "effect/post/post_effect_base.h"

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"

namespace Effect {

namespace {

// The variant the quad asks of its shader: material sources 0x33.
constexpr uint32_t kQuadMaterialWord = 0x33;

// The unit square at depth 0.5, white, texture coordinates equal to x and y.
constexpr S_EFFECT_QUAD_VERTEX kPostQuad[CPostEffectBase::kVertexCount] = {
    {{0.0f, 0.0f, 0.5f, 1.0f}, 0xFFFFFFFFu, {0.0f, 0.0f}},
    {{1.0f, 0.0f, 0.5f, 1.0f}, 0xFFFFFFFFu, {1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.5f, 1.0f}, 0xFFFFFFFFu, {0.0f, 1.0f}},
    {{1.0f, 1.0f, 0.5f, 1.0f}, 0xFFFFFFFFu, {1.0f, 1.0f}},
};
// As a strip these give triangles 0-1-2 and 1-2-3, which share the diagonal and cover the square.
// The entries are 32-bit to match kEffectIndexFormat32 and kIndexBytes (4 * 4 = 16).
constexpr uint32_t kPostQuadIndices[CPostEffectBase::kIndexCount] = {0, 1, 2, 3};

}  // namespace

CPostEffectBase::~CPostEffectBase() { ReleaseResources(); }

bool CPostEffectBase::CreateResources(const zeb2::S_DX9_GD_TEX_CTX* const* ppTextures, uint32_t dwCount) {
  // The old texture set goes first, so ppTextures must not point into its pointer table.
  ReleaseResources();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return false;
  // Each resource is made only if the one before it exists, so a failure anywhere leaves
  // m_pTextures null and the single test below catches it.
  m_pDecl = pDevice->CreateVertexDeclaration(kEffectQuadElements, kEffectQuadElementCount);
  m_pVertices = m_pDecl != nullptr ? pDevice->CreateVertexStream(kVertexBytes, kEffectUsageStatic, kPostQuad) : nullptr;
  m_pIndices = m_pVertices != nullptr
                   ? pDevice->CreateIndexStream(kIndexBytes, kEffectIndexFormat32, kEffectUsageStatic, kPostQuadIndices)
                   : nullptr;
  // A pointer table of its own over the caller's entries.
  m_pTextures = m_pIndices != nullptr ? pDevice->CreateTexContext(dwCount, 0, 0) : nullptr;
  if (m_pTextures == nullptr) {
    ReleaseResources();
    return false;
  }
  for (uint32_t i = 0; i < dwCount; ++i) SetTexture(i, ppTextures != nullptr ? ppTextures[i] : nullptr);
  return true;
}

// Releases in reverse order of creation. The pointers are cleared as well, so a second call, or
// the destructor after it, does nothing.
bool CPostEffectBase::ReleaseResources() {
  DropEffectResource(&m_pTextures);
  DropEffectResource(&m_pIndices);
  DropEffectResource(&m_pVertices);
  DropEffectResource(&m_pDecl);
  return true;
}

void CPostEffectBase::SetTexture(uint32_t i, const zeb2::S_DX9_GD_TEX_CTX* pTexture) {
  if (m_pTextures == nullptr || i >= m_pTextures->GetCapacity()) return;
  // Only the pointer is stored: no reference is added for the new texture and none is dropped for
  // the old one.
  m_pTextures->GetEntryPointers()[i] = const_cast<zeb2::S_DX9_GD_TEX_CTX*>(pTexture);
}

bool CPostEffectBase::Draw(zeb2::CShader* pShader) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  // The texture set and declaration need no test, since CreateResources keeps either all four
  // resources or none.
  if (pShader == nullptr || pDevice == nullptr || m_pVertices == nullptr || m_pIndices == nullptr) return false;
  // With depth test, blending and culling off, the quad overwrites what it covers whatever its
  // depth or winding. These states are not restored afterwards, even when Begin fails.
  pDevice->SetZFunc(kEffectCompareLessEqual);
  pDevice->SetZEnable(false);
  pDevice->SetZWriteEnable(false);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetAlphaBlendEnable(false);
  pDevice->SetCullMode(kEffectCullNone);

  if (!pShader->Begin()) return false;
  pShader->RequireKey2(0, 0, false, 0);
  pShader->RequireKey3(kQuadMaterialWord, nullptr);
  if (zeb2::CShaderStateManager* pManager = pShader->GetStateManager()) {
    // An identity matrix in palette entry 0 keeps a bone matrix left by an earlier draw from
    // moving the quad.
    pManager->SetBonePaletteMatrix(0, zeb2::kIdentity);
    pManager->UploadBoneMatrices(0, 1);
  }
  // One sampler per texture of the set, stage i.
  const uint32_t dwTextures = m_pTextures->GetCapacity() < zeb2::S_SHADER_INPUT_DESC::kMaxItems
                                  ? m_pTextures->GetCapacity()
                                  : zeb2::S_SHADER_INPUT_DESC::kMaxItems;
  // Item i pairs index i with itself, so two textures give items starting {0, 0} and {1, 1}.
  zeb2::S_SHADER_INPUT_DESC desc{};
  desc.wItemCount = static_cast<uint16_t>(dwTextures);
  desc.wChannelCount = static_cast<uint16_t>(dwTextures);
  desc.nSpecial = -1;
  for (uint32_t i = 0; i < dwTextures; ++i)
    desc.aItems[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>(i), 1, 1, 4, 4};
  pShader->SetTextureStageBlock(&desc, m_pTextures, 0);

  const uint32_t dwPasses = pShader->GetPassCount();
  for (uint32_t p = 0; p < dwPasses; ++p) {
    pShader->SetPass(p);
    pShader->CommitChanges();
    // Textures are bound after the pass is set and committed, so the set's entries replace
    // whatever those steps bound to the same stages.
    for (uint32_t i = 0; i < dwTextures; ++i) pDevice->SetTexture(i, m_pTextures->GetEntry(i), true);
    pDevice->SetVertexDeclaration(m_pDecl);
    pDevice->SetStreamSource(0, m_pVertices, sizeof(S_EFFECT_QUAD_VERTEX), 0);
    pDevice->SetIndexStream(m_pIndices);
    // The vertex count follows from the stream size: 112 / 28 = 4.
    pDevice->DrawIndexedPrimitive(kEffectPrimTriangleStrip, 0, m_pVertices->m_dwSize / sizeof(S_EFFECT_QUAD_VERTEX), 0,
                                  m_pIndices->m_dwIndexCount);
    pShader->ResetPass();
  }
  pShader->AfterPasses();
  pShader->End();
  // Drawn outside a scene: the shader lets the state manager go again.
  pShader->ApplyPass(-1);
  if (zeb2::CShaderStateManager* pManager = pShader->GetStateManager()) {
    // The current shader is cleared only if it is still this one, so another shader's place is
    // left alone.
    if (pManager->GetCurrentShader() == pShader) pManager->SetCurrentShader(nullptr);
  }
  return true;
}

}  // namespace Effect
