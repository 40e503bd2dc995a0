#include "ui/resources/ui_texture_pack.h"

#include "app/archive/archive_file.h"
#include "app/archive/link_data_block.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/texture_file.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"

zeb2::CDX9TexContext* LoadUiTexturePack(uint32_t dwFileId, bool bTwoPass) {
  uint32_t dwPacked = 0;
  uint8_t* pbyPacked = LoadArchiveFile(dwFileId, &dwPacked);
  if (pbyPacked == nullptr) {
    zeb2::DebugPrintf("UI texture pack %u: the archive file is missing or empty\n", dwFileId);
    return nullptr;
  }
  zeb2::CDX9TexContext* pSet = nullptr;
  uint32_t dwUnpacked = 0;
  if (!GetLinkDataBlockUnpackedSize(pbyPacked, dwPacked, &dwUnpacked) || dwUnpacked == 0) {
    zeb2::DebugPrintf("UI texture pack %u: no block header or an empty block\n", dwFileId);
  } else if (auto* pbyUnpacked = static_cast<uint8_t*>(GameHeapAlloc(16, dwUnpacked)); pbyUnpacked == nullptr) {
    zeb2::DebugPrintf("UI texture pack %u: no room for its %u unpacked bytes\n", dwFileId, dwUnpacked);
  } else {
    const ELinkDataBlockResult eResult = DecompressLinkDataBlock(pbyPacked, dwPacked, pbyUnpacked, dwUnpacked);
    if (eResult != ELinkDataBlockResult::Ok) {
      zeb2::DebugPrintf("UI texture pack %u: damaged block (%d)\n", dwFileId, static_cast<int>(eResult));
    } else {
      pSet = BuildUiTextureFromMemory(pbyUnpacked, dwUnpacked, bTwoPass);
      if (pSet == nullptr) zeb2::DebugPrintf("UI texture pack %u: the texture file was refused\n", dwFileId);
    }
    GetGameHeap().Free(pbyUnpacked);
  }
  GetGameHeap().Free(pbyPacked);
  return pSet;
}

zeb2::CDX9TexContext* BuildUiTextureFromMemory(const uint8_t* pbyData, size_t nSize, bool bTwoPass) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || pbyData == nullptr || nSize == 0 || nSize > UINT32_MAX) return nullptr;
  const uint32_t dwSize = static_cast<uint32_t>(nSize);
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(pbyData, 0, dwSize)) return nullptr;
  zeb2::CDX9TexContext* pResult = nullptr;
  BeginJobDeviceAccess();
  if (!bTwoPass) {
    pResult = zeb2::LoadTextureFile(&stream, pDevice, 0);
  } else {
    zeb2::CDX9TexContext* pSet = nullptr;
    zeb2::CreateTextureFileTextures(0, &pSet, &stream, pDevice);
    stream.Close();
    if (pSet != nullptr && stream.Open(pbyData, 0, dwSize)) {
      pResult = zeb2::FillTextureFileTextures(&stream, pDevice, pSet);
    } else if (pSet != nullptr) {
      zeb2::CDX9System::ReleaseResource(pSet);
    }
  }
  EndJobDeviceAccess();
  stream.Close();
  return pResult;
}
