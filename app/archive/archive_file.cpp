/*
 * Looks up an archive file's size, then loads it.
 */
#include "app/archive/archive_file.h"

#include "app/archive/link_data_archive.h"

uint8_t* LoadArchiveFile(uint32_t dwFileId, uint32_t* pdwSize) {
  *pdwSize = GetLinkDataFileSize(dwFileId);
  // The size stays set even if the load returns null.
  return *pdwSize != 0 ? LoadLinkDataFile(dwFileId, nullptr, 0, 0) : nullptr;
}
