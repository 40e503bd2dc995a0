// Texture files ("GT1G") as the game loads them into the device: in one pass, and in
// the two passes of a background load (the textures made first, then the sub-records
// and pixels read into them), with and without dropped mip levels. Every texture of a
// loaded set is bound with its sampler settings, its sub-records are looked up and
// every level is locked and read; the set is then released and the device must hold
// no more objects than before.
#include <cstddef>
#include <cstdint>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/texture_file.h"
#include "platform/gfx.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;

// Reads one byte of every row the lock hands out.
uint32_t TouchLevel(const zeb2::S_DX9_GD_TEX_CTX& entry, uint32_t uLevel) {
  uint32_t uSum = 0;
  const uint32_t uKind = entry.GetKind();
  if (uKind == zeb2::kDX9TexKind2D || uKind == zeb2::kDX9TexKindCube) {
    plat::D3DLOCKED_RECT rect{};
    if (uKind == zeb2::kDX9TexKindCube) {
      auto* pCube = static_cast<plat::IGfxCubeTexture*>(entry.pTexture);
      if (pCube->LockRect(5, uLevel, &rect, nullptr, plat::D3DLOCK_READONLY) != plat::D3D_OK) return 0;
      uSum += static_cast<const uint8_t*>(rect.pBits)[0];
      pCube->UnlockRect(5, uLevel);
    } else {
      auto* pTexture = static_cast<plat::IGfxTexture*>(entry.pTexture);
      if (pTexture->LockRect(uLevel, &rect, nullptr, plat::D3DLOCK_READONLY) != plat::D3D_OK) return 0;
      uSum += static_cast<const uint8_t*>(rect.pBits)[0];
      pTexture->UnlockRect(uLevel);
    }
  } else if (uKind == zeb2::kDX9TexKindVolume) {
    plat::D3DLOCKED_BOX box{};
    auto* pVolume = static_cast<plat::IGfxVolumeTexture*>(entry.pTexture);
    if (pVolume->LockBox(uLevel, &box, nullptr, plat::D3DLOCK_READONLY) != plat::D3D_OK) return 0;
    uSum += static_cast<const uint8_t*>(box.pBits)[0];
    pVolume->UnlockBox(uLevel);
  }
  return uSum;
}

void UseSet(zeb2::CDX9TexContext* pSet) {
  volatile uint32_t uSink = 0;
  for (uint32_t i = 0; i < pSet->GetCount(); ++i) {
    const zeb2::S_DX9_GD_TEX_CTX* pEntry = pSet->GetEntry(i);
    if (pEntry == nullptr || pEntry->pTexture == nullptr) continue;
    g_pDevice->SetTexture(0, pEntry, true);
    for (uint16_t wTag : {uint16_t{0}, uint16_t{1}, uint16_t{0x0101}, uint16_t{0xFFFF}}) {
      const void* pSub = nullptr;
      uint32_t uBytes = 0;
      if (zeb2::FindTextureSubRecord(pEntry, wTag, &pSub, &uBytes) && uBytes != 0) {
        uSink = uSink + static_cast<const uint8_t*>(pSub)[uBytes - 1];
      }
    }
    for (uint32_t uLevel = 0; uLevel < pEntry->GetLevelCount(); ++uLevel) uSink = uSink + TouchLevel(*pEntry, uLevel);
  }
  g_pDevice->SetTexture(0, nullptr, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pDevice = fuzz::UseDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const auto uSize = static_cast<uint32_t>(nSize);

  zeb2::CByteArrayInputStream one;
  one.Open(pData, 0, uSize);
  if (zeb2::CDX9TexContext* pSet = zeb2::LoadTextureFile(&one, g_pDevice, 0)) {
    UseSet(pSet);
    pSet->Release();
  }
  fuzz::RequireResourcesBack(mark, "one-pass load");

  zeb2::CByteArrayInputStream first;
  first.Open(pData, 0, uSize);
  zeb2::CDX9TexContext* pSlot = nullptr;
  zeb2::CDX9TexContext* pSet = zeb2::CreateTextureFileTextures(1, &pSlot, &first, g_pDevice);
  fuzz::Require(pSlot == pSet, "the first pass stored another set than it returned");
  if (pSet != nullptr) {
    zeb2::CByteArrayInputStream second;
    second.Open(pData, 0, uSize);
    if (zeb2::CDX9TexContext* pFilled = zeb2::FillTextureFileTextures(&second, g_pDevice, pSet)) {
      UseSet(pFilled);
      pFilled->Release();
    }
  }
  fuzz::RequireResourcesBack(mark, "two-pass load");
  return 0;
}
