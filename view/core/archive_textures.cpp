/*
 * Reads an archive file into a temporary game-heap block, parses it through a memory stream into a
 * texture set, and frees the block whether or not a set came out.
 */
#include "view/core/archive_textures.h"

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/texture_file.h"

zeb2::CDX9TexContext* LoadArchiveTextureSet(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId, bool* pbFileRead) {
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(dwFileId, &dwSize);
  // Set before the device and stream checks, so a caller can tell an absent file from one that
  // gave no set.
  if (pbFileRead != nullptr) *pbFileRead = pbyFile != nullptr;
  if (pbyFile == nullptr) return nullptr;
  zeb2::CDX9TexContext* pSet = nullptr;
  zeb2::CByteArrayInputStream stream;
  if (pDevice != nullptr && stream.Open(pbyFile, 0, dwSize)) {
    BeginJobDeviceAccess();
    pSet = zeb2::LoadTextureFile(&stream, pDevice, 0);
    EndJobDeviceAccess();
    stream.Close();
  }
  GetGameHeap().Free(pbyFile);
  return pSet;
}
