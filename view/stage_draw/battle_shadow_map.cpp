/*
 * Prepares a view's shadow map and owns what that needs. Create makes the mapper first, since the
 * shaders and targets are tied to it, and the scratch block last. SetupShadowCamera then gives the
 * mapper light, camera and focus box, SubmitCasters tests boxes and fits the projection, and
 * BeginShadowPass opens the scene on the map. The first two wrap their work in a scratch frame,
 * and the mapper receives this object as its frame stack. Release gives the owned parts back and
 * leaves null pointers, so the destructor may call it again.
 */
#include "view/stage_draw/battle_shadow_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/shader/billboard_accessory.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/lsp_shadow_mapper.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shadow_map_shader.h"
#include "engine/scene/battle_light_set.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"

namespace {

// Device codes of the pass's states.
constexpr uint32_t kCompareLessEqual = 3;
constexpr uint32_t kCompareGreater = 4;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kBlendSourceAlpha = 0x14510400;  // add, source alpha, inverse source alpha
constexpr uint32_t kDepthFormat = 5;

// The camera boxes are 9,000 wide and deep and reach from 2,000 below the centre to 4,000 above
// it. With side centres 6,000 away, neighbours overlap by 3,000 and leave no gap.
constexpr float kCameraBoxHalf = 4500.0f;
constexpr float kCameraBoxBelow = 2000.0f;
constexpr float kCameraBoxAbove = 4000.0f;
constexpr float kCameraBoxSide = 6000.0f;
constexpr float kBiasScale = 10.0f;
constexpr float kBiasOffset = 0.0005f;

// Rounds bytes up to whole 32-bit words: 4 bytes take 1 word, 5 take 2.
constexpr size_t WordsOf(size_t cbSize) { return (cbSize + 3) / 4; }

}  // namespace

// Receiver list, one focus box, caster points, three frames and alignment room for
// each take.
const uint32_t CBattleShadowMap::kScratchWords = static_cast<uint32_t>(
    1 + WordsOf(kScratchReceivers * sizeof(const zeb2::S_BOUND_BOX*)) + WordsOf(sizeof(zeb2::S_BOUND_BOX)) +
    WordsOf(size_t{kScratchCasters} * zeb2::CLSPShadowMapper::kPointsPerCaster * sizeof(S_VECTOR4)) + 3 * 3 +
    4 * 4);

// Position 0 is a valid table position, so unset slots need a value of their own.
CBattleShadowMap::CBattleShadowMap() {
  std::fill(std::begin(m_adwSlot), std::end(m_adwSlot), kNoSlot);
}

zeb2::CShader* CreateStageShadowShader(zeb2::CDX9GraphicsDevice* pDevice, const uint8_t* pbyData, uint32_t dwSize,
                                       zeb2::CShadowMapper* pMapper) {
  // The size test comes before the compare, which reads four bytes.
  if (pDevice == nullptr || pbyData == nullptr || dwSize < 4 || std::memcmp(pbyData, "LHSZ", 4) != 0) return nullptr;
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(const_cast<uint8_t*>(pbyData), 0, dwSize)) return nullptr;
  zeb2::CShadowMapShader* pShader = zeb2::CreateShader<zeb2::CShadowMapShader>(
      pDevice, &stream, pMapper != nullptr ? pMapper->GetParamBlock() : nullptr);
  // The stream only reads the caller's image and is closed whether or not a shader came out.
  stream.Close();
  if (pShader != nullptr) pShader->SetShadowMapper(pMapper);
  return pShader;
}

// Reads one library, makes its shader and enters it in the table. Only kNoFile stops Create; a
// library that yields no shader is passed over and its slot stays kNoSlot.
CBattleShadowMap::ELoad CBattleShadowMap::LoadShader(uint32_t dwFile, uint32_t dwKind, uint32_t dwSlot, bool bBind) {
  uint8_t* pbyData = LoadLinkDataFile(dwFile, nullptr, 0, 0);
  if (pbyData == nullptr) return kNoFile;
  const uint32_t dwSize = GetLinkDataFileSize(dwFile);
  BeginJobDeviceAccess();
  zeb2::CShader* pShader = CreateStageShadowShader(m_Context.pDevice, pbyData, dwSize, m_pMapper);
  EndJobDeviceAccess();
  // Stored before the shader is tested, so Release frees the image even when no shader was made.
  m_apbyImage[dwSlot] = pbyData;
  m_adwImageSize[dwSlot] = dwSize;
  if (pShader == nullptr) return kNoShader;
  // A missing table gives the same out-of-range position as a full one, so both take the branch
  // below, and Bind is reached only with a table.
  const uint32_t dwPosition =
      m_Context.pTable != nullptr ? m_Context.pTable->AddShader(dwKind, pShader) : zeb2::CMaterialShaderTable::kSlotCount;
  if (dwPosition >= zeb2::CMaterialShaderTable::kSlotCount) {
    // A full table keeps nothing: the shader goes back and its slot stays unset.
    BeginJobDeviceAccess();
    zeb2::CDX9System::ReleaseResource(pShader);
    EndJobDeviceAccess();
    return kMade;
  }
  m_adwSlot[dwSlot] = dwPosition;
  if (bBind) m_Context.pTable->Bind(dwPosition);
  return kMade;
}

// Each target is made only if the device supports its format. The mapper is handed whatever
// resulted, null included, so it has to exist before this call.
void CBattleShadowMap::MakeTargets() {
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  if (pDevice == nullptr) return;
  BeginJobDeviceAccess();
  if (pDevice->IsRenderTargetFormatSupported(0, zeb2::kDX9FormatA8R8G8B8, 0)) {
    m_pColorTarget = pDevice->CreateRenderTargetTexture(kMapSize, kMapSize, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  }
  if (pDevice->IsMultiSampleSupported(kDepthFormat, 0)) {
    plat::IGfxSurface* pSurface = pDevice->CreateD3DSurface(kMapSize, kMapSize, kDepthFormat, 0);
    if (pSurface != nullptr) m_pDepthSurface = pDevice->CreateSurface(kDepthFormat, 0, pSurface, true);
  }
  if (m_pMapper != nullptr) m_pMapper->SetTarget(m_pColorTarget, m_pDepthSurface, 0);
  EndJobDeviceAccess();
}

void CBattleShadowMap::Create(const S_BATTLE_SHADOW_CONTEXT& context) {
  m_Context = context;
  m_fShadowNear = 100.0f;
  m_fShadowFar = 7500.0f;
  m_fFocusMargin = 5000.0f;
  m_fPlayerHalfWidth = 1000.0f;
  m_fPlayerHalfHeight = 1000.0f;

  CreateMapper();
  // The scene only refers to the mapper; Release takes the reference out again before the mapper
  // goes.
  if (context.pScene != nullptr) context.pScene->SetExtraResource(m_pMapper);

  const S_SHADOW_SHADER_FILE& shadow = kShadowShaderFiles[0];
  const ELoad eShadow = LoadShader(shadow.dwId, shadow.dwKind, kSlotShadow, true);
  if (eShadow == kNoFile) return;
  // Targets are made only when the first library gave a shader. With kNoShader the remaining
  // libraries are still loaded, but the map has nothing to draw into.
  if (eShadow == kMade) MakeTargets();
  zeb2::CBillboardShadowAccessoryCreator::Register();
  for (uint32_t i = 0; i < 4; ++i) {
    const S_SHADOW_SHADER_FILE& file = kShadowShaderFiles[1 + i];
    if (LoadShader(file.dwId, file.dwKind, kSlotB0 + i, true) == kNoFile) return;
  }
  // Picks one of two libraries for actor and for cloth: shader model 3 takes entries 5 and 7,
  // model 2 takes 6 and 8. They enter the table unbound, unlike the stage shaders above.
  const bool bModel3 = context.dwPixelShaderMajor >= 3;
  const S_SHADOW_SHADER_FILE& actor = kShadowShaderFiles[bModel3 ? 5 : 6];
  if (LoadShader(actor.dwId, actor.dwKind, kSlotActionStd, false) == kNoFile) return;
  const S_SHADOW_SHADER_FILE& cloth = kShadowShaderFiles[bModel3 ? 7 : 8];
  if (LoadShader(cloth.dwId, cloth.dwKind, kSlotActionCloth, false) == kNoFile) return;

  // Reached only when all seven files were read. After an earlier return there is no scratch
  // block, so SetupShadowCamera and SubmitCasters return false.
  CreateScratch();
}

void CBattleShadowMap::CreateMapper() {
  m_pMapper = zeb2::CShadowMapper::Create<zeb2::CLSPShadowMapper>(m_Context.pAllocator);
  if (m_pMapper != nullptr) m_pMapper->SetBias(kBiasScale, kBiasOffset, false);
}

void CBattleShadowMap::CreateScratch() {
  void* pBlock = m_Context.pAllocator != nullptr ? m_Context.pAllocator->Alloc(size_t{kScratchWords} * 4) : nullptr;
  if (pBlock != nullptr) {
    m_pdwBase = static_cast<uint32_t*>(pBlock);
    // Word 0 stays reserved, so the stack starts at one used word. From here on m_pdwTop equals
    // m_pdwBase + m_dwUsed; PushFrame, Take and PopFrame must move both together.
    m_pdwBase[0] = 0;
    m_pdwTop = m_pdwBase + 1;
    m_dwUsed = 1;
    m_dwCapacity = kScratchWords;
  } else {
    // Zero capacity makes PushFrame refuse every frame.
    m_dwUsed = m_dwCapacity = 0;
  }
}

void CBattleShadowMap::Release() {
  // The block goes back to the allocator it came from, so the context's allocator, and the scene
  // used below, must outlive this object.
  if (m_pdwBase != nullptr && m_Context.pAllocator != nullptr) m_Context.pAllocator->Free(m_pdwBase);
  m_pdwBase = m_pdwTop = nullptr;
  m_dwUsed = m_dwCapacity = 0;
  zeb2::CDX9System::ReleaseResource(m_pDepthSurface);
  m_pDepthSurface = nullptr;
  zeb2::CDX9System::ReleaseResource(m_pColorTarget);
  m_pColorTarget = nullptr;
  for (uint32_t i = 0; i < kImageCount; ++i) {
    if (m_apbyImage[i] != nullptr) GetGameHeap().Free(m_apbyImage[i]);
    m_apbyImage[i] = nullptr;
    m_adwImageSize[i] = 0;
  }
  // Clears the scene's extra resource only if it is still this mapper; another owner's resource is
  // left alone. It must happen before the release, or the scene would keep a dangling pointer.
  if (m_Context.pScene != nullptr && m_pMapper != nullptr &&
      m_Context.pScene->GetExtraResource() == static_cast<zeb2::CResource*>(m_pMapper)) {
    m_Context.pScene->SetExtraResource(nullptr);
  }
  zeb2::CDX9System::ReleaseResource(m_pMapper);
  m_pMapper = nullptr;
}

// --- scratch stack --------------------------------------------------------------------

bool CBattleShadowMap::PushFrame(uint32_t** ppFrame) {
  if (m_pdwTop == nullptr || m_dwUsed + 3 > m_dwCapacity) return false;
  // The frame's address is the old top, which is all PopFrame needs to go back.
  uint32_t* pFrame = m_pdwTop;
  pFrame[1] = 3;
  m_pdwTop += 3;
  *m_pdwTop = 0;
  m_dwUsed += 3;
  *ppFrame = pFrame;
  return true;
}

// Drops the frame and everything taken after it, so frames must be popped in reverse order and
// pointers from Take end here. Example: a push raises the use from 1 to 4, a take of 8 words to
// 12, and the pop subtracts 11, giving 1 again.
void CBattleShadowMap::PopFrame(uint32_t* pFrame) {
  m_dwUsed -= static_cast<uint32_t>(m_pdwTop - pFrame);
  m_pdwTop = pFrame;
}

// Takes uninitialised memory from the top; the alignment must be a power of two for the mask to
// work. Example: top 0x1004, 20 bytes aligned to 16 start at 0x1010, costing 3 words of gap and 5
// of data. Null leaves the stack unchanged.
void* CBattleShadowMap::Take(size_t cbSize, size_t cbAlignment) {
  if (m_pdwTop == nullptr) return nullptr;
  const uintptr_t top = reinterpret_cast<uintptr_t>(m_pdwTop);
  // At least 4, so that the gap is a whole number of words.
  const uintptr_t alignment = std::max<size_t>(cbAlignment, 4);
  const uintptr_t start = (top + alignment - 1) & ~(alignment - 1);
  const size_t nWords = (start - top) / 4 + WordsOf(cbSize);
  if (nWords > m_dwCapacity - m_dwUsed) return nullptr;
  m_pdwTop += nWords;
  m_dwUsed += static_cast<uint32_t>(nWords);
  return reinterpret_cast<void*>(start);
}

// --- per frame ----------------------------------------------------------------------------

zeb2::S_BOUND_BOX CBattleShadowMap::FocusBox(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) const {
  zeb2::S_BOUND_BOX box{};
  // With the margin of 5,000, an eye at x 0 and a target at x 2,000 give -5,000 to 7,000.
  box.vMin = {std::min(vEye.x, vTarget.x) - m_fFocusMargin, std::min(vEye.y, vTarget.y) - m_fFocusMargin,
              std::min(vEye.z, vTarget.z) - m_fFocusMargin, 1.0f};
  box.vMax = {std::max(vEye.x, vTarget.x) + m_fFocusMargin, std::max(vEye.y, vTarget.y) + m_fFocusMargin,
              std::max(vEye.z, vTarget.z) + m_fFocusMargin, 1.0f};
  box.pMatrix = nullptr;
  return box;
}

bool CBattleShadowMap::SetupShadowCamera(const zeb2::S_CAMERA& camera) {
  uint32_t* pFrame = nullptr;
  if (!PushFrame(&pFrame)) return false;
  if (m_pMapper != nullptr) {
    // Works on a copy: the view keeps its own near, far and zoom, while the shadow camera covers
    // only the range from m_fShadowNear to m_fShadowFar.
    zeb2::S_CAMERA shadow = camera;
    shadow.m_vUp = {0.0f, 1.0f, 0.0f, 0.0f};
    shadow.m_fNear = m_fShadowNear;
    shadow.m_fFar = m_fShadowFar;
    shadow.m_fZoom = 1.0f;
    shadow.m_fExtra = 1.0f;
    // Without an environment the light shines straight down in white.
    S_VECTOR4 avLight[2] = {{0.0f, -1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    const zeb2::CBattleLightSet::S_ENVIRONMENT* pEnvironment =
        m_Context.pLights != nullptr ? m_Context.pLights->GetEnvironment(0) : nullptr;
    if (pEnvironment != nullptr) {
      avLight[0] = pEnvironment->avDirectional[0][0];
      avLight[1] = pEnvironment->avDirectional[0][1];
    }
    m_pMapper->SetDirectionalLight(avLight, shadow, this);
    // The focus box lives in the frame until the light space is computed.
    auto* pBox = static_cast<zeb2::S_BOUND_BOX*>(Take(sizeof(zeb2::S_BOUND_BOX), alignof(zeb2::S_BOUND_BOX)));
    if (pBox != nullptr) {
      *pBox = FocusBox(camera.m_vEye, camera.m_vTarget);
      m_pMapper->AddReceiver(pBox);
    }
    // Must follow the light and the receiver and come before PopFrame, which gives up the box the
    // mapper still points to.
    m_pMapper->ComputeLightSpace();
  }
  PopFrame(pFrame);
  return true;
}

uint32_t CBattleShadowMap::CameraBoxCentres(const S_VECTOR4& vEye, const S_VECTOR4& vTarget, S_VECTOR4 aCentre[9]) {
  // Height is left out, so looking up or down does not shorten the steps ahead.
  const float dx = vTarget.x - vEye.x;
  const float dz = vTarget.z - vEye.z;
  const float fLength = Sqrtf(dx * dx + dz * dz);
  // Also turns away NaN and a length that overflowed to infinity.
  const bool bDirection = fLength > 0.0f && std::isfinite(fLength);
  // Without a horizontal direction only the eye's centre is known; no 1 / 0 is formed.
  if (!bDirection) {
    aCentre[0] = vEye;
    return 1;
  }
  const float fx = dx / fLength, fz = dz / fLength;
  // f turned by -90 and +90 degrees about the vertical: x' = x cos a + z sin a,
  // z' = z cos a - x sin a.
  const S_VECTOR4 vLeft = {-fz * kCameraBoxSide, 0.0f, fx * kCameraBoxSide, 0.0f};
  const S_VECTOR4 vRight = {fz * kCameraBoxSide, 0.0f, -fx * kCameraBoxSide, 0.0f};
  uint32_t n = 0;
  // Example: eye at the origin looking along +z gives f = (0, 1), left (-6000, 0), right (6000, 0)
  // in x and z; the last row is then (0, 6000), (-6000, 6000), (6000, 6000).
  for (const float fAhead : {0.0f, 3000.0f, 6000.0f}) {
    const S_VECTOR4 c = {vEye.x + fAhead * fx, vEye.y, vEye.z + fAhead * fz, 1.0f};
    aCentre[n++] = c;
    aCentre[n++] = {c.x + vLeft.x, c.y, c.z + vLeft.z, 1.0f};
    aCentre[n++] = {c.x + vRight.x, c.y, c.z + vRight.z, 1.0f};
  }
  return 9;
}

bool CBattleShadowMap::SubmitCasters(S_STAGE_CASTER_LIST* pCasters, const S_VECTOR4* pPlayer,
                                     const zeb2::S_CAMERA& camera) {
  uint32_t* pFrame = nullptr;
  if (!PushFrame(&pFrame)) return false;
  if (m_pMapper != nullptr) {
    // When this is false no box is tested and the caster list stays as it was, but the projection
    // is still fitted.
    const bool bTest = m_pMapper->BeginCasters(this);
    if (bTest && pCasters != nullptr) {
      const uint32_t dwCount = std::min(pCasters->dwCount, S_STAGE_CASTER_LIST::kCapacity);
      for (uint32_t i = 0; i < dwCount; ++i) {
        S_STAGE_PIECE* pPiece = pCasters->apPiece[i];
        // Flag 0 marks a piece that is also seen by the view; it is not tested and keeps its
        // entry.
        if (pPiece == nullptr || pCasters->abyFlag[i] == 0) continue;
        const zeb2::S_BOUND_BOX box = {pPiece->vMin, pPiece->vMax, nullptr};
        // A refused piece leaves a null hole and dwCount is unchanged, so whoever walks the list
        // must skip nulls.
        if (!m_pMapper->TestCaster(box)) pCasters->apPiece[i] = nullptr;
      }
    }
    if (bTest && pPlayer != nullptr) {
      const zeb2::S_BOUND_BOX box = {{pPlayer->x - m_fPlayerHalfWidth, pPlayer->y - m_fPlayerHalfHeight,
                                pPlayer->z - m_fPlayerHalfWidth, 1.0f},
                               {pPlayer->x + m_fPlayerHalfWidth, pPlayer->y + m_fPlayerHalfHeight,
                                pPlayer->z + m_fPlayerHalfWidth, 1.0f},
                               nullptr};
      // The result is unused here and for the camera boxes, as no list entry depends on it.
      m_pMapper->TestCaster(box);
    }
    if (bTest) {
      S_VECTOR4 aCentre[9];
      const uint32_t dwCentres = CameraBoxCentres(camera.m_vEye, camera.m_vTarget, aCentre);
      for (uint32_t i = 0; i < dwCentres; ++i) {
        const S_VECTOR4& c = aCentre[i];
        const zeb2::S_BOUND_BOX box = {{c.x - kCameraBoxHalf, c.y - kCameraBoxBelow, c.z - kCameraBoxHalf, 1.0f},
                                 {c.x + kCameraBoxHalf, c.y + kCameraBoxAbove, c.z + kCameraBoxHalf, 1.0f},
                                 nullptr};
        m_pMapper->TestCaster(box);
      }
    }
    m_pMapper->FitProjection();
  }
  PopFrame(pFrame);
  return true;
}

bool CBattleShadowMap::BeginShadowPass(const zeb2::S_CAMERA& camera, const uint32_t* pPassConstants,
                                       zeb2::CSceneContext* pContext) {
  zeb2::CDX9GraphicsDevice* pDevice = m_Context.pDevice;
  // The states are set before the tests below, so they stay changed even when the pass does not
  // open.
  if (pDevice != nullptr) {
    pDevice->SetZFunc(kCompareLessEqual);
    pDevice->SetZEnable(true);
    pDevice->SetZWriteEnable(true);
    pDevice->SetAlphaTestEnable(true);
    // Pixels with zero alpha are dropped and write no depth, so transparent parts of a texture
    // leave holes in the shadow.
    pDevice->SetAlphaFunc(kCompareGreater, 0);
    pDevice->SetAlphaBlendEnable(true);
    pDevice->SetCullMode(kCullNone);
    pDevice->SetBlendMode(kBlendSourceAlpha);
  }
  if (m_pMapper == nullptr || m_Context.pScene == nullptr) return false;
  if (!m_Context.pScene->Begin(&camera, pPassConstants, pContext)) return false;
  if (!m_Context.pScene->SetRenderTarget(m_pMapper, nullptr, 0, 0)) {
    // Balances the successful Begin, since a caller that gets false does not end the scene.
    m_Context.pScene->End();
    return false;
  }
  return true;
}
