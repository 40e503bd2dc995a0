/*
 * Builds and draws two pieces of sky geometry: a quad given directly in clip space, and a
 * twelve-sided band with a roof. Both take the same path: the set-up releases what is held and
 * makes its streams inside a device hand-over, the update changes member values without touching
 * the device, and the draw makes a named layer's shader current, hands it those values and draws
 * once per pass. The shader has to be current before its values are set, and the values have to be
 * set before CommitChanges. Depth writing is switched off for the draw and on again before
 * leaving, while the other device states stay as the draw set them.
 */
#include "view/sky/sky_plane.h"

#include <cmath>

#include "app/core/background_job.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/scene/model/scene_coordinator.h"
#include "view/core/archive_textures.h"
#include "view/sky/sky_shaders.h"
#include "engine/render/camera_record.h"
#include "view/core/view.h"

namespace {

constexpr uint32_t kUsageStatic = 0;
constexpr uint32_t kIndexFormat32 = 2;
// These numbers go to the device wrapper and do not match the Direct3D 9 enums, where a triangle
// strip is 5 and less-or-equal is 4, so the two sets cannot be mixed.
constexpr uint32_t kPrimTriangleStrip = 4;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCompareLessEqual = 3;
using zeb2::kPi;
using zeb2::kIdentity;

// Nulling the pointer after the release makes a second call do nothing. The Release methods rely
// on this, since they run before a set-up, after a failed one and again from the destructor.
template <class T>
void Drop(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

// The layer's shader made current; null when the scene has no such layer or shader, or
// it cannot begin.
zeb2::CShader* BeginLayerShader(zeb2::CScene* pScene, const char* pszLayer) {
  const int32_t nLayer = pScene->FindLayer(pszLayer);
  // Tested while still signed: cast to uint32_t, a negative result would turn into a huge layer
  // index.
  if (nLayer < 0) return nullptr;
  zeb2::CShader* pShader = pScene->GetLayerShader(static_cast<uint32_t>(nLayer));
  if (pShader == nullptr || !zeb2::SwitchShader(pScene, pShader)) return nullptr;
  return pShader;
}

// Palette matrix 0 and its rows marked for upload.
void SetWorldPalette(zeb2::CShader* pShader, const S_MATRIX44& mWorld) {
  zeb2::CShaderStateManager* pManager = pShader->GetStateManager();
  if (pManager == nullptr) return;
  pManager->SetBonePaletteMatrix(0, mWorld);
  pManager->UploadBoneMatrices(0, 1);
}

// An alpha of 0x80 gives 0x80FFFFFF. Bits above the low byte are lost in the shift, so the alpha
// must lie in 0..255.
uint32_t WhiteWithAlpha(uint32_t dwAlpha) { return (dwAlpha << 24) | 0x00FFFFFFu; }

// Negates the whole position, height included, so the normal points at the local origin in the
// middle of the band's floor and not level towards the vertical axis. At (0, 120000, -75000) the
// length is about 141510 and the normal comes out as (0, -0.848, 0.530).
void SetNormalTowardsAxis(S_CLOUD_VERTEX* pVertex, float x, float y, float z) {
  S_VECTOR4 v{-x, -y, -z, 0.0f};
  Vec4NormalizeXYZ(&v, &v);
  pVertex->afNormal[0] = v.x;
  pVertex->afNormal[1] = v.y;
  pVertex->afNormal[2] = v.z;
}

void SetVertex(S_CLOUD_VERTEX* pVertex, float x, float y, float z, float u, float v, uint32_t dwAlpha) {
  pVertex->afPosition[0] = x;
  pVertex->afPosition[1] = y;
  pVertex->afPosition[2] = z;
  pVertex->afPosition[3] = 1.0f;
  SetNormalTowardsAxis(pVertex, x, y, z);
  pVertex->afUV[0] = u;
  pVertex->afUV[1] = v;
  pVertex->dwColour = WhiteWithAlpha(dwAlpha);
}

}  // namespace

// --- the sky plane -------------------------------------------------------------------------

CSkyPlane::~CSkyPlane() { Release(); }

void CSkyPlane::Release() {
  Drop(&m_pDecl);
  Drop(&m_pVertices);
}

bool CSkyPlane::Setup(zeb2::CDX9GraphicsDevice* pDevice) {
  Release();
  if (pDevice == nullptr) return false;
  // Corners in strip order: top left, top right, bottom left, bottom right. The triangles 0-1-2
  // and 1-2-3 then cover the whole view, and as the points are already in clip space with w = 1,
  // no camera matrix is needed to place them.
  static constexpr float kCorners[16] = {-1.0f, 1.0f,  kFarDepth, 1.0f, 1.0f, 1.0f,  kFarDepth, 1.0f,
                                         -1.0f, -1.0f, kFarDepth, 1.0f, 1.0f, -1.0f, kFarDepth, 1.0f};
  static constexpr zeb2::S_DX9_VERTEX_ELEMENT kElements[1] = {{0, 0, 3, 0, plat::D3DDECLUSAGE_POSITION, 0}};
  // Nothing between the two hand-over calls may return early, or the device would not be handed
  // back. For that reason the results are checked after EndJobDeviceAccess.
  BeginJobDeviceAccess();
  m_pVertices = pDevice->CreateVertexStream(sizeof(kCorners), kUsageStatic, kCorners);
  m_pDecl = pDevice->CreateVertexDeclaration(kElements, 1);
  EndJobDeviceAccess();
  // Only the declaration decides the result. Render tests both pointers itself, so a missing
  // vertex stream means that no quad is drawn.
  return m_pDecl != nullptr;
}

// The projection is taken to have only the entries 0, 5, 10, 11 and 14, so that clip z = p10 * z +
// p14 and clip w = p11 * z. Solved backwards this gives z = w / p11 and 1 = clip z / p14 - p10 * w
// / (p11 * p14), which are the entries written to q. A projection with p11 = 0, such as an
// orthographic one, would divide by zero, and off-centre terms in 8 and 9 are ignored.
void ComputeSkyCameraToWorld(S_MATRIX44* pOut, const S_MATRIX44& mProjection, const S_MATRIX44& mView) {
  const float* p = mProjection.m;
  S_MATRIX44 q{};
  q.m[0] = 1.0f / p[0];
  q.m[5] = 1.0f / p[5];
  q.m[11] = 1.0f / p[14];
  q.m[14] = 1.0f / p[11];
  q.m[15] = -p[10] / (p[11] * p[14]);
  S_MATRIX44 mInverseView;
  // The rigid inverse holds for a view made of rotation and translation; a scale in the view
  // matrix would give wrong directions.
  Matrix44InverseRigid(&mInverseView, &mView);
  // Seen from an eye at the origin: the camera's position plays no part.
  mInverseView.m[12] = 0.0f;
  mInverseView.m[13] = 0.0f;
  mInverseView.m[14] = 0.0f;
  // Matrices act on column vectors here, so the right-hand factor q is applied first: clip space
  // to camera space, then the camera's rotation into the world.
  Matrix44Multiply(pOut, &mInverseView, &q);
}

void CSkyPlane::UpdateView(const zeb2::S_CAMERA* pCamera, const zeb2::CSceneContext* pLights, const S_VIEW_FOG* pFog, double h) {
  // The sky shell: a sphere of radius a + b whose centre lies a below the eye.
  const double a = h * 6378.0 + 7000.0;
  // b is the height of the shell above the eye. For h = 1000, a is 6385000 and b is 8000, so the
  // radius a + b is 6393000.
  const double b = h * 15.0 - 7000.0;
  const float fFogEnd = pFog != nullptr ? pFog->fEnd : 0.0f;
  // Holds -a, a² and (a + b)² - a², the constants for meeting a ray from the eye with the shell.
  // The last is written as b² + 2ab, which avoids subtracting two nearly equal squares: for h =
  // 1000 it is 1.02224e11 beside an a² of about 4.08e13. The sums are done in double and narrowed
  // at the end, because a float has just 24 significant bits.
  m_vSkyPos = S_VECTOR4{static_cast<float>(-a), static_cast<float>(a * a), static_cast<float>(b * b + 2.0 * a * b),
                        fFogEnd != 0.0f ? 1.0f / fFogEnd : 0.0f};
  if (pCamera != nullptr) ComputeSkyCameraToWorld(&m_mCameraToWorld, pCamera->m_mProjection, pCamera->m_mView);
  const S_VECTOR4* pLight = nullptr;
  // The count is checked before the records are asked for, so a group without lights falls through
  // to the default direction.
  if (pLights != nullptr && pLights->GetCount(zeb2::kLightGroupDirectional) > 0) {
    pLight = pLights->GetGroupRecords(zeb2::kLightGroupDirectional);
  }
  const S_VECTOR4& d = pLight != nullptr ? *pLight : kDefaultSkyLightDirection;
  // Turned round to point towards the light; w is passed on unchanged. The default direction
  // becomes about (0.219, 0.530, 0.819, 0), which points upwards.
  m_vLightDir = S_VECTOR4{-d.x, -d.y, -d.z, d.w};
}

void CSkyPlane::Render(zeb2::CScene* pScene) {
  if (pScene == nullptr || pScene->GetDevice() == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  pDevice->SetAlphaBlendEnable(false);
  // The sky leaves no depth behind, so whatever is drawn after it is not tested against the quad.
  pDevice->SetZWriteEnable(false);
  pDevice->SetCullMode(kCullNone);
  zeb2::CShader* pShader = BeginLayerShader(pScene, "SPL");
  if (pShader != nullptr) {
    // A shader of another class on this layer is still drawn with, but it gets none of the sky
    // values.
    if (auto* pSky = dynamic_cast<CSkyPlaneShader*>(pShader)) {
      pSky->GetCameraToWorld() = m_mCameraToWorld;
      if (zeb2::CShaderParamBlock* pBlock = pSky->GetParamBlock()) {
        // The matrix was written straight into the shader's member, which the block reads by
        // address and cannot see change. Without this mark the four rows of an earlier view could
        // stay in use.
        pBlock->MarkArrayRangeDirty(CSkyPlaneShader::kMatC2W, 0, 4);
        pBlock->SetVector(CSkyPlaneShader::kSkyPos, &m_vSkyPos.x);
        pBlock->SetVector(CSkyPlaneShader::kLightDir, &m_vLightDir.x);
      }
    }
    pShader->RequireKey2(0, 0, false, 0);
    SetWorldPalette(pShader, kIdentity);
    if (m_pDecl != nullptr && m_pVertices != nullptr) {
      const uint32_t uPasses = pShader->GetPassCount();
      for (uint32_t p = 0; p < uPasses; ++p) {
        pShader->SetPass(p);
        pShader->CommitChanges();
        pDevice->SetVertexDeclaration(m_pDecl);
        pDevice->SetStreamSource(0, m_pVertices, 16, 0);
        pDevice->DrawPrimitive(kPrimTriangleStrip, 0, 4);
        pShader->ResetPass();
      }
      pShader->AfterPasses();
    }
  }
  // Reached without a shader as well, so depth writing comes back on whether or not the quad was
  // drawn.
  pDevice->SetZWriteEnable(true);
}

// --- the cloud backdrop ----------------------------------------------------------------------

uint32_t GetCloudBackdropFileId(bool bHasEnvironment, int32_t nCloudNumber) {
  if (!bHasEnvironment || nCloudNumber < 0 || nCloudNumber >= static_cast<int32_t>(kCloudBackdropFileCount)) {
    return kCloudBackdropFirstFile;
  }
  // Cloud number 4 gives 279 + 4 = 283, while -1 and 10 both end at 279 above. The range test also
  // keeps a negative number from reaching the cast.
  return kCloudBackdropFirstFile + static_cast<uint32_t>(nCloudNumber);
}

// Writes 26 vertices in pairs, so pOut needs room for at least that many. The pairs zigzag between
// the two edges of the band, which lets one triangle strip cover it.
void BuildCloudBand(S_CLOUD_VERTEX* pOut, bool bRoof, float fRadius, float fHeight) {
  // Twelve steps of 30 degrees close the circle, yet 13 columns are made: column 12 stands where
  // column 0 does, but with u = 1 instead of 0. Without it the last segment would run the texture
  // back from 11/12 to 0.
  const float fStep = kPi / 6.0f;
  for (uint32_t i = 0; i < CCloudBackdrop::kColumns; ++i) {
    const float fTheta = static_cast<float>(i) * fStep;
    float s = 0.0f;
    float c = 1.0f;
    SinCos(fTheta, &s, &c);
    const float u = fTheta / (2.0f * kPi);
    S_CLOUD_VERTEX* pPair = pOut + 2 * i;
    if (!bRoof) {
      // The wall runs from alpha 0xC0 at the foot to 0x80 at the top, and v spans exactly one
      // texture height, from 0.4 to -0.6.
      SetVertex(&pPair[0], fRadius * s, 0.0f, -fRadius * c, u, 0.4f, 0xC0);
      SetVertex(&pPair[1], fRadius * s, fHeight, -fRadius * c, u, -0.6f, 0x80);
    } else {
      // The roof closes to a ring a thousandth of the radius, fully transparent.
      const float r = 0.001f * fRadius;
      // The outer ring has the same positions as the wall's top ring, so the two bands meet
      // without a gap, though v and alpha start again at 0.4 and 0xC0. With the default sizes the
      // inner ring has radius 75 at height 121000.
      SetVertex(&pPair[0], fRadius * s, fHeight, -fRadius * c, u, 0.4f, 0xC0);
      SetVertex(&pPair[1], r * s, fHeight + CCloudBackdrop::kRoofRise, -r * c, u, -0.6f, 0x00);
    }
  }
}

CCloudBackdrop::~CCloudBackdrop() { Release(); }

// Lets go of the resources and clears the counts. The angle, the world matrix and the variant and
// layer values stay as they are.
void CCloudBackdrop::Release() {
  Drop(&m_pTexture);
  Drop(&m_pDecl);
  Drop(&m_pWall);
  Drop(&m_pIndices);
  Drop(&m_pRoof);
  m_dwVertexCount = 0;
  m_dwIndexCount = 0;
}

bool CCloudBackdrop::Setup(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId, float fRadius, float fHeight) {
  Release();
  if (pDevice == nullptr) return false;
  if (dwFileId < kCloudBackdropFirstFile || dwFileId >= kCloudBackdropFirstFile + kCloudBackdropFileCount) {
    dwFileId = kCloudBackdropFirstFile;
  }
  m_pTexture = LoadArchiveTextureSet(pDevice, dwFileId);
  if (m_pTexture == nullptr) return false;
  return BuildGeometry(pDevice, fRadius, fHeight);
}

bool CCloudBackdrop::SetupWithTexture(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CDX9TexContext* pTexture, float fRadius,
                                      float fHeight) {
  // The new reference is taken before Release, because the caller may pass the very set that is
  // held here; releasing first could destroy it.
  if (pTexture != nullptr) zeb2::CDX9System::AddRefResource(pTexture);
  Release();
  m_pTexture = pTexture;
  if (pDevice == nullptr || m_pTexture == nullptr) {
    // Gives back the reference taken above, so a failed call leaves the caller's count unchanged.
    Release();
    return false;
  }
  return BuildGeometry(pDevice, fRadius, fHeight);
}

// Expects m_pTexture to be set already and restarts the turn at angle 0. On failure the texture
// goes too, so the object ends up either complete or empty.
bool CCloudBackdrop::BuildGeometry(zeb2::CDX9GraphicsDevice* pDevice, float fRadius, float fHeight) {
  m_fAngle = 0.0f;
  Matrix44SetTranslation(&m_mWorld, &kCentre);
  m_dwVertexCount = kVertexRoom;
  m_dwIndexCount = kIndexCount;

  // Only the first 26 of the 169 vertices are filled. The zero initialisation gives the others a
  // defined value, as the whole array of 169 * 40 = 6760 bytes is uploaded.
  S_CLOUD_VERTEX aWall[kVertexRoom] = {};
  S_CLOUD_VERTEX aRoof[kVertexRoom] = {};
  BuildCloudBand(aWall, false, fRadius, fHeight);
  BuildCloudBand(aRoof, true, fRadius, fHeight);
  uint32_t adwIndices[kIndexCount];
  // The vertices already lie in strip order, so index i is simply i. The 26 indices make 24
  // triangles, two for each of the 12 segments, and serve both bands.
  for (uint32_t i = 0; i < kIndexCount; ++i) adwIndices[i] = i;
  // The second number of each entry is the byte offset in S_CLOUD_VERTEX: 16 bytes of position, 12
  // of normal, 8 of texture coordinates, then the colour at 36. A change to the struct has to be
  // repeated here.
  static constexpr zeb2::S_DX9_VERTEX_ELEMENT kElements[4] = {
      {0, 0, 3, 0, plat::D3DDECLUSAGE_POSITION, 0},
      {0, 16, 2, 0, plat::D3DDECLUSAGE_NORMAL, 0},
      {0, 28, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
      {0, 36, 14, 0, plat::D3DDECLUSAGE_COLOR, 0},
  };
  BeginJobDeviceAccess();
  m_pWall = pDevice->CreateVertexStream(sizeof(aWall), kUsageStatic, aWall);
  m_pRoof = pDevice->CreateVertexStream(sizeof(aRoof), kUsageStatic, aRoof);
  m_pIndices = pDevice->CreateIndexStream(sizeof(adwIndices), kIndexFormat32, kUsageStatic, adwIndices);
  m_pDecl = pDevice->CreateVertexDeclaration(kElements, 4);
  EndJobDeviceAccess();
  if (m_pWall == nullptr || m_pRoof == nullptr || m_pIndices == nullptr || m_pDecl == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CCloudBackdrop::Update(float fSeconds) {
  m_fAngle += fSeconds * kTurnRate;
  // One correction is enough as long as a step is shorter than a full turn, which at this rate
  // takes about 1257 seconds. The limits are uneven on purpose: π stays and -π becomes π, so one
  // direction has one value.
  if (m_fAngle > kPi) {
    m_fAngle -= 2.0f * kPi;
  } else if (m_fAngle <= -kPi) {
    m_fAngle += 2.0f * kPi;
  }
  Matrix44RotationY(&m_mWorld, m_fAngle);
  // Put in after the rotation, so the backdrop turns about its own centre and not about the world
  // origin.
  m_mWorld.m[12] = kCentre.x;
  m_mWorld.m[13] = kCentre.y;
  m_mWorld.m[14] = kCentre.z;
}

void CCloudBackdrop::Render(zeb2::CScene* pScene) {
  if (pScene == nullptr || pScene->GetDevice() == nullptr) return;
  if (m_pDecl == nullptr || m_pWall == nullptr || m_pRoof == nullptr || m_pIndices == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  pDevice->SetZFunc(kCompareLessEqual);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetAlphaBlendEnable(true);
  // Depth is tested but not written: nearer geometry hides the clouds, and the half-transparent
  // bands hide nothing drawn later.
  pDevice->SetZEnable(true);
  pDevice->SetZWriteEnable(false);
  pDevice->SetCullMode(kCullNone);
  zeb2::CShader* pShader = BeginLayerShader(pScene, "CLD");
  if (pShader == nullptr) {
    // This exit needs its own restore, because depth writing was switched off before the shader
    // was looked up.
    pDevice->SetZWriteEnable(true);
    return;
  }
  if (zeb2::CShaderStateManager* pManager = pShader->GetStateManager()) {
    pManager->SetModulatedColourConstants(S_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f});
  }
  if (pShader->HasKey(0)) {
    // The variant id picks the key-0 record by its flag word.
    zeb2::S_SHADER_KEY0_REQUEST request{};
    // The low 16 bits of the variant id are used; anything above them is dropped by the cast.
    request.wFlags = static_cast<uint16_t>(m_dwVariantId);
    pShader->MatchKey0(request);
  }
  pShader->RequireKey2(0, 0, false, 0);
  SetWorldPalette(pShader, m_mWorld);
  const S_VECTOR4 aMaterial[4] = {
      {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 16.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  pShader->RequireKey3(m_byVariantFlag != 0 ? 0x3u : 0x11u, aMaterial);
  zeb2::S_SHADER_INPUT_DESC desc{};
  desc.wItemCount = 2;
  desc.wChannelCount = 2;
  desc.nSpecial = -1;
  desc.aItems[0] = {m_wLayer0Texture, 0, 1, 1, 4, 4};
  desc.aItems[1] = {m_wLayer1Texture, 1, 1, 1, 4, 4};
  pShader->SetTextureStageBlock(&desc, m_pTexture, 0);
  const uint32_t uPasses = pShader->GetPassCount();
  for (uint32_t p = 0; p < uPasses; ++p) {
    pShader->SetPass(p);
    pShader->CommitChanges();
    // Both bands share the declaration, the index stream and the counts, so just the vertex stream
    // changes between the two draws of a pass.
    for (zeb2::CDX9VertexStream* pStream : {m_pWall, m_pRoof}) {
      pDevice->SetVertexDeclaration(m_pDecl);
      pDevice->SetStreamSource(0, pStream, sizeof(S_CLOUD_VERTEX), 0);
      pDevice->SetIndexStream(m_pIndices);
      pDevice->DrawIndexedPrimitive(kPrimTriangleStrip, 0, m_dwVertexCount, 0, m_dwIndexCount);
    }
    pShader->ResetPass();
  }
  pShader->AfterPasses();
  pDevice->SetZWriteEnable(true);
}
