/*
 * Turns an archive entry into a device texture set. LoadUiTexturePack reads the packed bytes into
 * one game heap buffer, unpacks them into a second and hands those to BuildUiTextureFromMemory,
 * which can also be called directly with bytes already in memory. The fault starts as kData and
 * changes when a step finds another cause. Textures are created and filled between
 * BeginJobDeviceAccess and EndJobDeviceAccess, and a path that calls the first must reach the
 * second.
 */
#include "ui/resources/ui_texture_pack.h"

#include "app/archive/link_data_archive.h"
#include "app/archive/link_data_block.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/texture_file.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"

namespace {

// kData leaves the switch instead of returning, so a value outside the enumeration is reported as
// bad data too.
EUiTexturePackFault FaultOf(zeb2::ETextureFileFault eFault) {
  switch (eFault) {
    case zeb2::ETextureFileFault::kNone: return EUiTexturePackFault::kNone;
    case zeb2::ETextureFileFault::kMemory: return EUiTexturePackFault::kMemory;
    case zeb2::ETextureFileFault::kDevice: return EUiTexturePackFault::kDevice;
    case zeb2::ETextureFileFault::kData: break;
  }
  return EUiTexturePackFault::kData;
}

}  // namespace

zeb2::CDX9TexContext* LoadUiTexturePack(uint32_t dwFileId, bool bTwoPass, EUiTexturePackFault* peFault) {
  EUiTexturePackFault eFault = EUiTexturePackFault::kData;
  zeb2::CDX9TexContext* pSet = nullptr;
  // The entry goes into a buffer taken here, so that no room for it is told apart from
  // an entry that cannot be read.
  const uint32_t dwPacked = GetLinkDataFileSize(dwFileId);
  // With size 0 nothing is allocated and the pointer is null as well, so the size has to be tested
  // before the pointer to tell a missing entry from a short heap.
  uint8_t* pbyPacked = dwPacked != 0 ? static_cast<uint8_t*>(GameHeapAlloc(16, dwPacked)) : nullptr;
  if (dwPacked == 0) {
    if (IsLinkDataLoadRefused()) {
      eFault = EUiTexturePackFault::kRefused;
    } else {
      zeb2::DebugPrintf("UI texture pack %u: the archive file is missing or empty\n", dwFileId);
    }
  } else if (pbyPacked == nullptr) {
    eFault = EUiTexturePackFault::kMemory;
    zeb2::DebugPrintf("UI texture pack %u: no room for its %u packed bytes\n", dwFileId, dwPacked);
  } else if (LoadLinkDataFile(dwFileId, pbyPacked, 0, 0) == nullptr) {
    // A load refused because the game quits found nothing wrong with the file.
    if (IsLinkDataLoadRefused()) {
      eFault = EUiTexturePackFault::kRefused;
    } else {
      zeb2::DebugPrintf("UI texture pack %u: the archive file cannot be read\n", dwFileId);
    }
  } else {
    uint32_t dwUnpacked = 0;
    // The size of the second buffer comes from the block's own header, so it must be read before
    // more is allocated; an unpacked size of 0 counts as bad data.
    if (!GetLinkDataBlockUnpackedSize(pbyPacked, dwPacked, &dwUnpacked) || dwUnpacked == 0) {
      zeb2::DebugPrintf("UI texture pack %u: no block header or an empty block\n", dwFileId);
    } else if (auto* pbyUnpacked = static_cast<uint8_t*>(GameHeapAlloc(16, dwUnpacked)); pbyUnpacked == nullptr) {
      eFault = EUiTexturePackFault::kMemory;
      zeb2::DebugPrintf("UI texture pack %u: no room for its %u unpacked bytes\n", dwFileId, dwUnpacked);
    } else {
      const ELinkDataBlockResult eResult = DecompressLinkDataBlock(pbyPacked, dwPacked, pbyUnpacked, dwUnpacked);
      if (eResult != ELinkDataBlockResult::Ok) {
        zeb2::DebugPrintf("UI texture pack %u: damaged block (%d)\n", dwFileId, static_cast<int>(eResult));
      } else {
        pSet = BuildUiTextureFromMemory(pbyUnpacked, dwUnpacked, bTwoPass, &eFault);
        if (pSet == nullptr) {
          zeb2::DebugPrintf("UI texture pack %u: %s\n", dwFileId,
                            eFault == EUiTexturePackFault::kMemory   ? "no room for its texture set"
                            : eFault == EUiTexturePackFault::kDevice ? "the graphics device could not make its textures"
                                                                     : "the texture file was refused");
        }
      }
      GetGameHeap().Free(pbyUnpacked);
    }
  }
  if (pbyPacked != nullptr) GetGameHeap().Free(pbyPacked);
  if (peFault != nullptr) *peFault = pSet != nullptr ? EUiTexturePackFault::kNone : eFault;
  return pSet;
}

zeb2::CDX9TexContext* BuildUiTextureFromMemory(const uint8_t* pbyData, size_t nSize, bool bTwoPass,
                                               EUiTexturePackFault* peFault) {
  // Set first so that the early returns for null, empty or oversized input report kData; a missing
  // device replaces it on the next test.
  if (peFault != nullptr) *peFault = EUiTexturePackFault::kData;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr && peFault != nullptr) *peFault = EUiTexturePackFault::kDevice;
  // The stream takes a 32-bit length: 0x100000010 bytes would be cut to 16 by the cast below.
  if (pDevice == nullptr || pbyData == nullptr || nSize == 0 || nSize > UINT32_MAX) return nullptr;
  const uint32_t dwSize = static_cast<uint32_t>(nSize);
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(pbyData, 0, dwSize)) return nullptr;
  zeb2::CDX9TexContext* pResult = nullptr;
  zeb2::ETextureFileFault eFault = zeb2::ETextureFileFault::kNone;
  // Begun after the last early return, so no exit can skip EndJobDeviceAccess.
  BeginJobDeviceAccess();
  if (!bTwoPass) {
    pResult = zeb2::LoadTextureFile(&stream, pDevice, 0, &eFault);
  } else {
    zeb2::CDX9TexContext* pSet = nullptr;
    zeb2::CreateTextureFileTextures(0, &pSet, &stream, pDevice, &eFault);
    // Closing and opening again puts the reader back at byte 0 for the second pass over the same
    // bytes.
    stream.Close();
    if (pSet != nullptr && stream.Open(pbyData, 0, dwSize)) {
      pResult = zeb2::FillTextureFileTextures(&stream, pDevice, pSet, &eFault);
    } else if (pSet != nullptr) {
      // No second read is possible, so the set made by the first pass is released here rather than
      // lost.
      zeb2::CDX9System::ReleaseResource(pSet);
    }
  }
  EndJobDeviceAccess();
  stream.Close();
  if (peFault != nullptr) *peFault = pResult != nullptr ? EUiTexturePackFault::kNone : FaultOf(eFault);
  return pResult;
}
