/*
 * Places a sun or a moon in the sky opposite the light's direction, projects it to the screen and
 * draws it as a flat sprite, with a lens flare over the sun. Positions pass through three spaces:
 * a world point from Place, a 1280 × 720 layout from CRoundSprite::Update, and real pixels at
 * drawing time. The flare reads the sun's layout position and visible flag, so the sun has to be
 * updated before the flare in a frame. Resources that fail to load leave null pointers, which the
 * draw methods test before use.
 */
#include "view/sky/sun_moon.h"

#include <algorithm>
#include <cmath>

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/camera_record.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "view/core/archive_textures.h"
#include "view/core/frustum_planes.h"
#include "view/sky/sky_plane.h"
#include "view/core/view_set.h"

namespace {

constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullClockwise = 2;
constexpr uint32_t kCombineTexture = 3;
constexpr uint32_t kCombineProgram = 5;
constexpr float kLayoutWidth = 1280.0f;
constexpr float kLayoutHeight = 720.0f;
// Just short of the far depth 1, so that with the depth test on, the stage's geometry can cover
// the sprite.
constexpr float kSpriteDepth = 0.999995f;
// Slightly below zero, so a point lying on a plane is not lost to rounding.
constexpr float kPlaneTolerance = -1.1920929e-05f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

template <class T>
void Drop(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

// Returns a program that the caller must release, or null when the file cannot be loaded. The
// device is taken just for the creation and not during the file read, and the file buffer is freed
// whether or not the creation worked.
zeb2::CDX9HLPixelShader* LoadPixelProgram(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId) {
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(dwFileId, &dwSize);
  if (pbyFile == nullptr) return nullptr;
  BeginJobDeviceAccess();
  zeb2::CDX9HLPixelShader* pProgram = pDevice->CreatePixelShader(pbyFile, dwSize);
  EndJobDeviceAccess();
  GetGameHeap().Free(pbyFile);
  return pProgram;
}

float ResolutionWidth() { return static_cast<float>(GetGameData()->GetResolutionWidth()); }
float ResolutionHeight() { return static_cast<float>(GetGameData()->GetResolutionHeight()); }
bool TwoPlayers() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

}  // namespace

S_SKY_SPRITE_OFFSET GetSkySpriteOffset(int32_t nStage) {
  static constexpr S_SKY_SPRITE_OFFSET kOffsets[23] = {
      {0.0f, 0.0f}, {0.0f, 0.0f},  {0.0f, 0.0f}, {0.0f, 6.5f},  {1.5f, 3.6f},  {0.0f, 8.2f},
      {3.0f, 0.6f}, {2.8f, 3.7f},  {0.0f, 0.0f}, {0.0f, 0.0f},  {0.5f, 10.3f}, {-2.2f, 2.0f},
      {0.0f, 0.0f}, {-0.7f, 2.6f}, {1.0f, 0.2f}, {0.0f, 0.0f},  {0.0f, 0.0f},  {2.0f, 3.8f},
      {0.0f, 0.0f}, {0.0f, 0.0f},  {0.0f, 0.0f}, {2.8f, 3.7f},  {0.0f, 0.0f},
  };
  // Numbers outside the table get no offset. The table's values are degrees, which Place converts,
  // and its length must stay equal to the 23 tested here.
  if (nStage < 0 || nStage >= 23) return S_SKY_SPRITE_OFFSET{0.0f, 0.0f};
  return kOffsets[nStage];
}

// --- the sprites ---------------------------------------------------------------------------

CRoundSprite::~CRoundSprite() { Drop(&m_pTexture); }

bool CRoundSprite::LoadTexture(zeb2::CDX9GraphicsDevice*) { return true; }

void CRoundSprite::ReleaseTexture() { Drop(&m_pTexture); }

// The old texture goes first, so after a failed load the sprite has none and DrawSprite leaves it
// out.
bool CRoundSprite::LoadTextureFromFile(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId) {
  Drop(&m_pTexture);
  if (pDevice == nullptr) return false;
  m_pTexture = LoadArchiveTextureSet(pDevice, dwFileId);
  return m_pTexture != nullptr;
}

bool CSun::LoadTexture(zeb2::CDX9GraphicsDevice* pDevice) { return LoadTextureFromFile(pDevice, kSunTextureFile); }

bool CMoon::LoadTexture(zeb2::CDX9GraphicsDevice* pDevice) { return LoadTextureFromFile(pDevice, kMoonTextureFile); }

// A negative stage number means the stage now being played.
void CRoundSprite::Place(const S_VECTOR4& d, int32_t nStage) {
  if (nStage < 0) nStage = GetGameModeState().m_nStage;
  const S_SKY_SPRITE_OFFSET offset = GetSkySpriteOffset(nStage);
  // Negating d turns the light's direction of travel into the direction towards its source. The
  // default sky direction gives an azimuth of 15 and an elevation of 32 degrees before the stage
  // offset; a positive elevation offset is subtracted and so lowers the sprite.
  const float a = Atan2f(-d.x, -d.z) + offset.fAzimuth * kDegrees;
  const float e = Atan2f(-d.y, Sqrtf(d.x * d.x + d.z * d.z)) - offset.fElevation * kDegrees;
  float sa = 0.0f;
  float ca = 1.0f;
  float se = 0.0f;
  float ce = 1.0f;
  SinCos(a, &sa, &ca);
  SinCos(e, &se, &ce);
  m_vPosition = S_VECTOR4{kSkySpriteDistance * sa * ce, kSkySpriteDistance * se, kSkySpriteDistance * ca * ce, 1.0f};
}

void CRoundSprite::Update(const S_VECTOR4* pPlanes, const zeb2::S_CAMERA* pCamera) {
  if (pCamera == nullptr) pCamera = GetPlayerView(0);
  const S_VECTOR4& p = m_vPosition;
  bool bVisible = true;
  // Tests the sprite's centre, not its extent, against five planes; being outside one is enough to
  // hide it. Without planes the sprite counts as visible.
  for (uint32_t i = 0; pPlanes != nullptr && i < 5; ++i) {
    if (PlaneDistance(pPlanes[i], p) < kPlaneTolerance) bVisible = false;
  }
  m_byVisible = bVisible ? 1 : 0;
  // The visible flag is already up to date here; without a camera just the screen position keeps
  // its earlier value.
  if (pCamera == nullptr) return;
  const float fNear = pCamera->m_fNear;
  const float fFar = pCamera->m_fFar;
  // Maps clip space to 0..1 across the view, with y flipped to run downwards: the top left corner
  // (-1, 1) becomes (0, 0) and the centre becomes (0.5, 0.5), which is (640, 360) in layout units.
  // The depth it produces is not read below.
  const S_MATRIX44 mScreen{{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, (fFar - fNear) * 0.5f, 0.0f,
                            0.5f, 0.5f, (fFar + fNear) * 0.5f, 1.0f}};
  S_MATRIX44 m;
  Matrix44Multiply(&m, &mScreen, &pCamera->m_mViewProjection);
  S_VECTOR4 s;
  Vec4Transform(&s, &m, &p);
  // A point with w = 0 has no place on the screen, so the last position is kept instead of
  // dividing by zero.
  if (s.w == 0.0f) return;
  m_fScreenX = s.x / s.w;
  m_fScreenY = s.y / s.w;
  m_fLayoutX = m_fScreenX * kLayoutWidth;
  m_fLayoutY = m_fScreenY * kLayoutHeight;
  // With two players a view has half the screen's height. The middle of the view is then at layout
  // y 180, which on a screen 1080 pixels high is 270, the middle of 540.
  if (TwoPlayers()) m_fLayoutY *= 0.5f;
}

void CRoundSprite::DrawSprite(zeb2::CScene* pScene, uint32_t dwBlend) {
  if (m_byVisible == 0 || pScene == nullptr || pScene->GetDevice() == nullptr) return;
  // A sprite whose texture did not load has nothing to show.
  zeb2::S_DX9_GD_TEX_CTX* pEntry = m_pTexture != nullptr ? m_pTexture->GetEntry(0) : nullptr;
  if (pEntry == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetBlendMode(dwBlend);
  pDevice->SetCullMode(kCullNone);
  const float fHalf = m_fSize * 0.5f;
  const float fScaleX = ResolutionWidth() / kLayoutWidth;
  const float fScaleY = ResolutionHeight() / kLayoutHeight;
  // Truncated in layout units before scaling, so the sprite moves in whole layout steps. With x =
  // 640.7, a size of 100 and a screen 1920 wide, the edges are 590 and 690, drawn at 885 and 1035.
  const zeb2::S_DX9_RECTF rect{std::trunc(m_fLayoutX - fHalf) * fScaleX, std::trunc(m_fLayoutY - fHalf) * fScaleY,
                               std::trunc(m_fLayoutX + fHalf) * fScaleX, std::trunc(m_fLayoutY + fHalf) * fScaleY};
  if (!pDevice->Begin2D()) return;
  pDevice->SetZWriteEnable(false);
  pDevice->SetZEnable(true);
  pDevice->SetTexture(0, pEntry, true);
  pDevice->SetPrimitiveCombineMode(kCombineTexture, nullptr);
  pDevice->DrawSpriteF(rect, zeb2::S_DX9_UVRECT{0.0f, 0.0f, 1.0f, 1.0f}, kWhite, kSpriteDepth);
  pDevice->End2D();
}

void CRoundSprite::Render(zeb2::CScene* pScene) { DrawSprite(pScene, kSkyBlendAlpha); }

void CSun::Render(zeb2::CScene* pScene) {
  // Repeats the test in DrawSprite because the device is used again below. The blend mode returns
  // to alpha there even if DrawSprite left early.
  if (m_byVisible == 0 || pScene == nullptr || pScene->GetDevice() == nullptr) return;
  DrawSprite(pScene, kSkyBlendAdditive);
  pScene->GetDevice()->SetBlendMode(kSkyBlendAlpha);
}

// Makes at most one of the two. Sky kind 3 gives the moon, and as it is tested first, the cloud
// number does not matter then; otherwise cloud numbers 2 to 4 give neither, and the rest,
// including a missing environment, give the sun. The caller owns the result and hands it to
// DestroySunAndMoon.
S_SKY_SPRITES CreateSunAndMoon(zeb2::CDX9GraphicsDevice* pDevice, const S_SKY_ENVIRONMENT* pEnvironment) {
  S_SKY_SPRITES sprites;
  const S_VECTOR4 d = pEnvironment != nullptr ? pEnvironment->vLightDirection : kDefaultSkyLightDirection;
  if (pEnvironment != nullptr && pEnvironment->nSkyKind == 3) {
    sprites.pMoon = MakeInHeap<CMoon>();
    if (sprites.pMoon != nullptr) {
      // The result is not needed: a sprite without a texture is still placed and updated, and
      // drawing skips it.
      sprites.pMoon->LoadTexture(pDevice);
      sprites.pMoon->Place(d);
      sprites.pMoon->m_fSize = kMoonSize;
    }
    return sprites;
  }
  if (pEnvironment != nullptr && pEnvironment->nCloudNumber >= 2 && pEnvironment->nCloudNumber <= 4) return sprites;
  sprites.pSun = MakeInHeap<CSun>();
  if (sprites.pSun != nullptr) {
    sprites.pSun->LoadTexture(pDevice);
    sprites.pSun->Place(d);
    sprites.pSun->m_fSize = kSunSize;
  }
  return sprites;
}

void DestroySunAndMoon(S_SKY_SPRITES* pSprites) {
  if (pSprites == nullptr) return;
  DestroyInHeap(&pSprites->pSun);
  DestroyInHeap(&pSprites->pMoon);
}

// --- the lens flare --------------------------------------------------------------------------

int32_t GetLensFlareAlpha(float fElevation) {
  // 64 at both ends of 15..45 degrees, rising linearly to 128 at 30 degrees.
  const float fDegrees = std::clamp(fElevation / kDegrees, 15.0f, 45.0f);
  // Works in degrees although the argument is in radians. At 20 degrees the rise is 1 - 10/15 =
  // 0.333, which adds 21 to the end value of 64 and gives 85.
  const float fRise = 1.0f - std::fabs(fDegrees - 30.0f) / 15.0f;
  return CLensFlare::kEndAlpha + static_cast<int32_t>(std::lround(64.0f * std::max(0.0f, fRise)));
}

CLensFlare::~CLensFlare() { Release(); }

void CLensFlare::Release() {
  Drop(&m_pTexture);
  Drop(&m_pFlareProgram);
  Drop(&m_pVisibility);
  Drop(&m_pVisibilityProgram);
  // The handles were obtained from the visibility program, so they are cleared along with it.
  m_hSunUV = nullptr;
  m_hScreenSize = nullptr;
}

bool CLensFlare::Setup(zeb2::CDX9GraphicsDevice* pDevice) {
  Release();
  // Pixel shader model 3 is the minimum for the flare; below it nothing is loaded.
  if (pDevice == nullptr || GetPixelShaderMajorVersion() < 3) return false;
  m_pTexture = LoadArchiveTextureSet(pDevice, kLensFlareTextureFile);
  if (m_pTexture == nullptr) return false;
  BeginJobDeviceAccess();
  // The 1 × 1 target is optional for the result: set-up can succeed without it, and Render then
  // returns at its first test.
  if (pDevice->IsRenderTargetFormatSupported(0, zeb2::kDX9FormatA8R8G8B8, 0)) {
    m_pVisibility = pDevice->CreateRenderTargetTexture(1, 1, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  }
  EndJobDeviceAccess();
  m_pFlareProgram = LoadPixelProgram(pDevice, kLensFlareProgramFile);
  m_pVisibilityProgram = LoadPixelProgram(pDevice, kLensFlareVisibilityFile);
  if (m_pVisibilityProgram != nullptr) {
    m_hSunUV = m_pVisibilityProgram->GetConstantByName(nullptr, "g_vSunUV");
    m_hScreenSize = m_pVisibilityProgram->GetConstantByName(nullptr, "g_vScreenSize");
  }
  return m_pFlareProgram != nullptr && m_pVisibilityProgram != nullptr;
}

// A hidden sun stops the update early, so the pixel position and alpha keep their last values
// until it is seen again.
void CLensFlare::Update(const CRoundSprite* pSun) {
  m_byVisible = pSun != nullptr ? pSun->m_byVisible : 0;
  if (m_byVisible == 0) return;
  // From layout units to real pixels: (640, 360) becomes (960, 540) at 1920 × 1080. The halving
  // for two players is already in the layout y.
  m_vSunPixel = S_VECTOR4{pSun->m_fLayoutX * ResolutionWidth() / kLayoutWidth,
                          pSun->m_fLayoutY * ResolutionHeight() / kLayoutHeight, 0.0f, 0.0f};
  const S_VECTOR4& p = pSun->m_vPosition;
  m_nAlpha = GetLensFlareAlpha(Atan2f(p.y, Sqrtf(p.x * p.x + p.z * p.z)));
}

void CLensFlare::Render(zeb2::CScene* pScene) {
  if (m_byVisible == 0 || m_pVisibility == nullptr || pScene == nullptr || pScene->GetDevice() == nullptr) return;
  if (m_pFlareProgram == nullptr || m_pVisibilityProgram == nullptr || m_pTexture == nullptr) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  const float w = ResolutionWidth();
  // Has to match the halved y in m_vSunPixel, or the sun's share of the view height passed to the
  // program below would be half of what it should be.
  const float h = TwoPlayers() ? ResolutionHeight() * 0.5f : ResolutionHeight();

  // Visibility pass: how much of the sun the stage's depth copy shows, into the 1 × 1
  // target. Without a depth copy there is nothing to measure and the sun counts as seen.
  zeb2::CDX9Surface* pTarget = m_pVisibility->GetSurface(0);
  if (!pDevice->IsLost() && pTarget != nullptr) {
    const S_SCENE_TARGETS* pTargets = GetSceneTargets();
    zeb2::CDX9Texture* pDepthCopy = pTargets != nullptr ? pTargets->apTarget[5] : nullptr;
    // White is the value for a fully visible sun. With a depth copy the target starts at 0
    // instead, and the program's result is added to it.
    const uint32_t dwClear = pDepthCopy != nullptr ? 0u : kWhite;
    const zeb2::S_DX9_GD_TARGET_SET* pSet = pDevice->GetCurrentTargetSet();
    // Direct3D 9 refuses a depth clear when no depth surface is bound, so the flag is added to the
    // clear only if the current set has one.
    const bool bDepth = pSet != nullptr && pSet->pDepth != nullptr;
    if (pDevice->PushColorTargets(&pTarget, 1, true)) {
      pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor | (bDepth ? zeb2::CDX9GraphicsDevice::kClearDepth : 0u),
                     dwClear, 1.0f, 0);
      if (pDepthCopy != nullptr) {
        pDevice->SetAlphaBlendEnable(true);
        pDevice->SetAlphaTestEnable(false);
        pDevice->SetBlendMode(kSkyBlendAdditive);
        pDevice->SetCullMode(kCullNone);
        if (pDevice->Begin2D()) {
          pDevice->SetTexture(0, pDepthCopy->GetEntry(), true);
          pDevice->SetZWriteEnable(false);
          pDevice->SetZEnable(false);
          pDevice->SetPrimitiveCombineMode(kCombineProgram, m_pVisibilityProgram);
          // The sun's place as a share of the view, 0..1 for a point inside it: pixel (960, 540)
          // at 1920 × 1080 gives (0.5, 0.5).
          const float afSunUV[4] = {m_vSunPixel.x / w, m_vSunPixel.y / h, 0.0f, 0.0f};
          const float afScreen[4] = {w, h, 0.0f, 0.0f};
          if (m_hSunUV != nullptr) m_pVisibilityProgram->SetVector(m_hSunUV, afSunUV);
          if (m_hScreenSize != nullptr) m_pVisibilityProgram->SetVector(m_hScreenSize, afScreen);
          pDevice->DrawSprite(zeb2::S_DX9_RECT{0, 0, 1, 1}, zeb2::S_DX9_UVRECT{0.0f, 0.0f, 1.0f, 1.0f}, kWhite, 0.0f);
          pDevice->End2D();
        }
      }
      // Stands outside the Begin2D branch so that a successful push is matched even when nothing
      // was drawn. The target must also be unbound before the flare pass samples it as texture 1,
      // since Direct3D 9 does not define reading a texture that is being rendered to.
      pDevice->PopRenderTargets();
    }
  }

  // Flare pass: the flare texture modulated by the visibility.
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetBlendMode(kSkyBlendAdditive);
  pDevice->SetCullMode(kCullNone);
  const float fHalfW = m_fWidth * 0.5f;
  const float fHalfH = m_fHeight * 0.5f;
  // The flare's width and height are taken as real pixels and are not scaled with the resolution,
  // unlike the size of the sun sprite.
  const zeb2::S_DX9_RECT rect{static_cast<int32_t>(m_vSunPixel.x - fHalfW), static_cast<int32_t>(m_vSunPixel.y - fHalfH),
                              static_cast<int32_t>(m_vSunPixel.x + fHalfW), static_cast<int32_t>(m_vSunPixel.y + fHalfH)};
  // The alpha from Update goes into the top byte over white: 128 gives 0x80FFFFFF.
  const uint32_t dwColour = (static_cast<uint32_t>(m_nAlpha & 0xFF) << 24) | 0x00FFFFFFu;
  zeb2::S_DX9_GD_TEX_CTX* pFlare = m_pTexture->GetEntry(0);
  if (pDevice->Begin2D()) {
    pDevice->SetZWriteEnable(false);
    pDevice->SetZEnable(false);
    pDevice->SetPrimitiveCombineMode(kCombineProgram, m_pFlareProgram);
    if (pFlare != nullptr) pDevice->SetTexture(0, pFlare, true);
    pDevice->SetTexture(1, m_pVisibility->GetEntry(), true);
    pDevice->DrawSprite(rect, zeb2::S_DX9_UVRECT{0.0f, 0.0f, 1.0f, 1.0f}, dwColour, 0.0f);
    // Goes back to plain texturing, so that 2D drawing after this does not run through the flare
    // program.
    pDevice->SetPrimitiveCombineMode(kCombineTexture, nullptr);
    pDevice->SetZWriteEnable(true);
    pDevice->SetZEnable(true);
    pDevice->End2D();
  }
  // Sets alpha test, alpha blending mode and clockwise culling for what is drawn next. These are
  // fixed values, not the states found on entry.
  pDevice->SetAlphaTestEnable(true);
  pDevice->SetBlendMode(kSkyBlendAlpha);
  pDevice->SetCullMode(kCullClockwise);
}

CLensFlare* CreateLensFlare(zeb2::CDX9GraphicsDevice* pDevice, const CSun* pSun) {
  // The sun is tested for existence but not stored; Update is given it anew on each call. A view
  // distance setting other than 0 also means no flare.
  if (pSun == nullptr || GetGameData()->m_Settings.m_iViewDistance != 0) return nullptr;
  CLensFlare* pFlare = MakeInHeap<CLensFlare>();
  if (pFlare == nullptr) return nullptr;
  // A failed set-up still returns an object. Its null pointers make Render do nothing, so callers
  // need not tell the two cases apart.
  pFlare->Setup(pDevice);
  pFlare->m_fWidth = kLensFlareSize;
  pFlare->m_fHeight = kLensFlareSize;
  return pFlare;
}

void DestroyLensFlare(CLensFlare** ppFlare) {
  if (ppFlare != nullptr) DestroyInHeap(ppFlare);
}
