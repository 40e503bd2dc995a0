// The two drawn layers of a stage's sky: the sky plane, a full-screen quad at the far
// plane whose pixel program computes the sky colour from the view direction, a sky
// shell and the light direction; and the cloud backdrop, a textured cylinder with a
// cone-shaped roof around the battlefield that turns slowly. Both are scene
// coordinators drawn by the stage's sky step with the "SPL" and "CLD" layers of the
// stage shader set.
//
// The stage build makes both and hands them the environment's values; the sky step
// updates and draws them for every view.
//
// Main thread only (the set-ups run on the background job inside device hand-overs).
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/scene.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9IndexStream;
class CDX9TexContext;
class CDX9VertexDeclaration;
class CDX9VertexStream;
class CSceneContext;
struct S_CAMERA;
}  // namespace zeb2

struct S_VIEW_FOG;

// The direction the sky's light comes from when the stage has no environment (a light
// from azimuth 15 degrees, elevation 32 degrees).
constexpr S_VECTOR4 kDefaultSkyLightDirection{-0.21949098f, -0.52991921f, -0.81915152f, 0.0f};

// The sky shell is computed for an eye this high.
constexpr double kSkyEyeHeight = 1000.0;

class CSkyPlane : public zeb2::ISceneCoordinator {
 public:
  // The quad lies just inside the far plane.
  static constexpr float kFarDepth = 0.9999989867f;

  CSkyPlane() = default;
  CSkyPlane(const CSkyPlane&) = delete;
  CSkyPlane& operator=(const CSkyPlane&) = delete;
  ~CSkyPlane() override;

  // Releases the old declaration and vertices, then makes the four corner vertices and
  // the one-element declaration inside a device hand-over. False without a device or
  // when the declaration could not be made.
  bool Setup(zeb2::CDX9GraphicsDevice* pDevice);
  // The three shader values for the view: the sky shell for an eye h high with the fog
  // end of the view's fog record, the camera-to-world matrix of its camera and the
  // negated direction of the environment's first directional light (the default
  // direction when it has none). The camera is the view's (a CView); a missing one
  // keeps the matrix, a missing fog record leaves the fog term 0.
  void UpdateView(const zeb2::S_CAMERA* pCamera, const zeb2::CSceneContext* pLights, const S_VIEW_FOG* pFog,
                  double h = kSkyEyeHeight);
  // Draws the quad with the scene's "SPL" shader; nothing when the layer has no shader
  // or it cannot begin.
  void Render(zeb2::CScene* pScene) override;

  void Release();

  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pVertices = nullptr;
  S_MATRIX44 m_mCameraToWorld{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  S_VECTOR4 m_vLightDir{0.0f, 0.0f, 0.0f, 0.0f};
  S_VECTOR4 m_vSkyPos{0.0f, 0.0f, 0.0f, 0.0f};
};

// The matrix that takes a clip-space point of the camera to a world direction seen from
// an eye at the origin: the inverse perspective projection, then the inverse of the
// view's rotation.
void ComputeSkyCameraToWorld(S_MATRIX44* pOut, const S_MATRIX44& mProjection, const S_MATRIX44& mView);

// One vertex of the cloud backdrop.
struct S_CLOUD_VERTEX {
  float afPosition[4];
  float afNormal[3];
  float afUV[2];
  uint32_t dwColour;  // ARGB, white with the alpha in the top byte
};
static_assert(sizeof(S_CLOUD_VERTEX) == 40);

// The cloud textures: "stage/env/CloudBackdrop0.g1t" to "stage/env/CloudBackdrop9.g1t".
constexpr uint32_t kCloudBackdropFirstFile = 279;
constexpr uint32_t kCloudBackdropFileCount = 10;
// The file of a stage's cloud number; without an environment, or for a number outside
// 0..9 (which no file answers), the first.
uint32_t GetCloudBackdropFileId(bool bHasEnvironment, int32_t nCloudNumber);

class CCloudBackdrop : public zeb2::ISceneCoordinator {
 public:
  static constexpr uint32_t kVertexRoom = 169;
  static constexpr uint32_t kIndexCount = 26;
  static constexpr uint32_t kColumns = 13;
  static constexpr float kRadius = 75000.0f;
  static constexpr float kHeight = 120000.0f;
  static constexpr float kRoofRise = 1000.0f;
  static constexpr float kTurnRate = 0.005f;  // radians per second
  static constexpr S_VECTOR4 kCentre{40000.0f, 0.0f, 40000.0f, 1.0f};

  CCloudBackdrop() = default;
  CCloudBackdrop(const CCloudBackdrop&) = delete;
  CCloudBackdrop& operator=(const CCloudBackdrop&) = delete;
  ~CCloudBackdrop() override;

  // Releases everything, loads the texture file (one of the ten cloud files; any other
  // identifier loads the first) and builds the wall and roof bands of radius R and
  // height H. False, with nothing held, without a device or when the texture or a
  // stream could not be made.
  bool Setup(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId, float fRadius = kRadius,
             float fHeight = kHeight);
  // The same over a texture set the caller already has (one more reference is held).
  bool SetupWithTexture(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CDX9TexContext* pTexture, float fRadius = kRadius,
                        float fHeight = kHeight);
  // Turns the backdrop by seconds × 0.005 radians, the angle kept in (-π, π].
  void Update(float fSeconds);
  // Wall then roof with the scene's "CLD" shader.
  void Render(zeb2::CScene* pScene) override;

  void Release();

  zeb2::CDX9TexContext* m_pTexture = nullptr;
  zeb2::CDX9VertexDeclaration* m_pDecl = nullptr;
  zeb2::CDX9VertexStream* m_pWall = nullptr;
  zeb2::CDX9IndexStream* m_pIndices = nullptr;
  zeb2::CDX9VertexStream* m_pRoof = nullptr;
  uint32_t m_dwVertexCount = 0;
  uint32_t m_dwIndexCount = 0;
  uint16_t m_wLayer0Texture = 0;
  uint16_t m_wLayer1Texture = 0;
  uint8_t m_byVariantFlag = 1;
  uint32_t m_dwVariantId = 4;
  float m_fAngle = 0.0f;
  S_MATRIX44 m_mWorld{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

 private:
  // The bands, the index strip and the declaration around the held texture.
  bool BuildGeometry(zeb2::CDX9GraphicsDevice* pDevice, float fRadius, float fHeight);
};

// The wall (bTop false) or roof band of a backdrop of radius R and height H: 26
// vertices, two per column.
void BuildCloudBand(S_CLOUD_VERTEX* pOut, bool bRoof, float fRadius, float fHeight);
