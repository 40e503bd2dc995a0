// The sun or moon of a stage and the sun's lens flare. The sun or moon is a sprite in
// layout pixels drawn where the direction opposite the stage's light meets the sky;
// the flare is a screen quad around the sun whose strength comes from a 1 × 1 target
// into which a pixel program measures, every frame, how much of the sun is seen.
//
// The stage build makes them (CreateSunAndMoon, CreateLensFlare) with the environment's
// light direction, sky kind and cloud number; each view's sky step updates and draws
// the sprites before the cloud backdrop, and its overlay step the flare.
//
// Main thread only (the loads run on the background job inside device hand-overs).
#pragma once

#include <cstdint>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/scene.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9TexContext;
struct S_CAMERA;
}  // namespace zeb2

// Sky files.
constexpr uint32_t kSunTextureFile = 276;        // "stage/env/sun.g1t"
constexpr uint32_t kMoonTextureFile = 277;       // "stage/env/moon.g1t"
constexpr uint32_t kLensFlareTextureFile = 278;  // "stage/env/lensflare.g1t"
constexpr uint32_t kLensFlareProgramFile = 295;  // "stage/shader/LensFlare1.fpo"
constexpr uint32_t kLensFlareVisibilityFile = 296;  // "stage/shader/LensFlare2.fpo"

// The sky sprites stand this far from the origin.
constexpr float kSkySpriteDistance = 1250000.0f;
constexpr float kSunSize = 125.0f;
constexpr float kMoonSize = 75.0f;
constexpr float kLensFlareSize = 768.0f;
// Blend words: add with (source alpha, one) and with (source alpha, inverse source alpha).
constexpr uint32_t kSkyBlendAdditive = 0x00100400u;
constexpr uint32_t kSkyBlendAlpha = 0x14510400u;

// The stage's turn of its sky sprite, in degrees: azimuth (from +z towards +x) and a
// lowering of the elevation. Stages outside 0..22 have none.
struct S_SKY_SPRITE_OFFSET {
  float fAzimuth;
  float fElevation;
};
S_SKY_SPRITE_OFFSET GetSkySpriteOffset(int32_t nStage);

class CRoundSprite : public zeb2::ISceneCoordinator {
 public:
  CRoundSprite() = default;
  CRoundSprite(const CRoundSprite&) = delete;
  CRoundSprite& operator=(const CRoundSprite&) = delete;
  ~CRoundSprite() override;

  // Drawn with normal blending; nothing when not visible or without a texture.
  void Render(zeb2::CScene* pScene) override;
  // The sprite's texture set; the plain sprite loads none.
  virtual bool LoadTexture(zeb2::CDX9GraphicsDevice* pDevice);
  virtual void ReleaseTexture();

  // Puts the sprite opposite the light direction d, turned and lowered by the offsets
  // of the stage (the game mode's stage when nStage is negative).
  void Place(const S_VECTOR4& d, int32_t nStage = -1);
  // Visible when the position lies inside all five planes (a, b, c, d); the screen and
  // layout positions through the camera (the first player view's when null). Two
  // players halve the layout y.
  void Update(const S_VECTOR4* pPlanes, const zeb2::S_CAMERA* pCamera);

  uint8_t m_byVisible = 1;
  float m_fSize = 1.0f;
  S_VECTOR4 m_vPosition{0.0f, 0.0f, 0.0f, 1.0f};
  float m_fScreenX = 0.0f;
  float m_fScreenY = 0.0f;
  float m_fLayoutX = 0.0f;
  float m_fLayoutY = 0.0f;
  zeb2::CDX9TexContext* m_pTexture = nullptr;

 protected:
  // The textured rectangle in the 2D batch with the given blending.
  void DrawSprite(zeb2::CScene* pScene, uint32_t dwBlend);
  // The archive's texture file as the sprite's set; false when it cannot be read.
  bool LoadTextureFromFile(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId);
};

class CSun final : public CRoundSprite {
 public:
  // Additive, then the blending back to source alpha, inverse source alpha.
  void Render(zeb2::CScene* pScene) override;
  bool LoadTexture(zeb2::CDX9GraphicsDevice* pDevice) override;
};

class CMoon final : public CRoundSprite {
 public:
  bool LoadTexture(zeb2::CDX9GraphicsDevice* pDevice) override;
};

// What the stage build knows of its environment.
struct S_SKY_ENVIRONMENT {
  S_VECTOR4 vLightDirection;
  int32_t nSkyKind;     // 3: a night sky with the moon
  int32_t nCloudNumber;  // 0..9; 2, 3 and 4 are overcast skies
};

// The sun and moon of a stage.
struct S_SKY_SPRITES {
  CSun* pSun = nullptr;
  CMoon* pMoon = nullptr;
};

// A moon for sky kind 3, nothing for cloud numbers 2, 3 and 4, else (and without an
// environment) a sun; placed opposite the environment's light direction (the default
// direction without one). Made in the game heap, 16-byte aligned; a sprite the heap
// cannot give is not made.
S_SKY_SPRITES CreateSunAndMoon(zeb2::CDX9GraphicsDevice* pDevice, const S_SKY_ENVIRONMENT* pEnvironment);
// Ends and frees what CreateSunAndMoon made; the pointers are cleared.
void DestroySunAndMoon(S_SKY_SPRITES* pSprites);

class CLensFlare : public zeb2::ISceneCoordinator {
 public:
  // The alpha at both ends of the elevation range (15 and 45 degrees).
  static constexpr int32_t kEndAlpha = 64;

  CLensFlare() = default;
  CLensFlare(const CLensFlare&) = delete;
  CLensFlare& operator=(const CLensFlare&) = delete;
  ~CLensFlare() override;

  // With pixel-shader version 3 or higher: the flare texture, the 1 × 1 visibility
  // target (where the device can render into A8R8G8B8 textures) and both programs.
  // False when a piece could not be had; what was made is kept for the release.
  bool Setup(zeb2::CDX9GraphicsDevice* pDevice);
  // From the sun's visibility and layout position (no sun: not visible).
  void Update(const CRoundSprite* pSun);
  // The visibility pass, then the flare quad; nothing when not visible or without the
  // visibility target.
  void Render(zeb2::CScene* pScene) override;
  void Release();

  uint8_t m_byVisible = 1;
  float m_fWidth = 1.0f;
  float m_fHeight = 1.0f;
  S_VECTOR4 m_vSunPixel{0.0f, 0.0f, 0.0f, 0.0f};
  zeb2::CDX9TexContext* m_pTexture = nullptr;
  zeb2::CDX9HLPixelShader* m_pFlareProgram = nullptr;
  zeb2::CDX9Texture* m_pVisibility = nullptr;
  zeb2::CDX9HLPixelShader* m_pVisibilityProgram = nullptr;
  zeb2::CDX9ShaderConstTable::Handle m_hSunUV = nullptr;
  zeb2::CDX9ShaderConstTable::Handle m_hScreenSize = nullptr;
  int32_t m_nAlpha = kEndAlpha;
};

// The flare's alpha for the sun's elevation in radians (clamped to 15..45 degrees).
int32_t GetLensFlareAlpha(float fElevation);

// Only with settings word 60 (draw distance) at 0 and a sun: a flare from the game heap,
// set up, 768 × 768. Null otherwise, or when the heap has no room.
CLensFlare* CreateLensFlare(zeb2::CDX9GraphicsDevice* pDevice, const CSun* pSun);
void DestroyLensFlare(CLensFlare** ppFlare);
