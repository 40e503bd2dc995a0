// Loading one game-data archive file whole into the game heap, for the readers that
// take a file as a block of bytes (texture packs, message tables, the view's files).
#pragma once

#include <cstdint>

// The archive file in a game-heap buffer (the caller frees it) with its size; null when
// it is missing or empty.
uint8_t* LoadArchiveFile(uint32_t dwFileId, uint32_t* pdwSize);
