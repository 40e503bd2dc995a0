// The texture pack of a front-end screen: loading it with a diagnostic when it cannot
// be had, and the release operation the title, picture, save/load and result screens
// share.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

// The pack of archive file dwFileId, or null with a diagnostic naming the screen (the
// screen then ends at once with result 1).
zeb2::CDX9TexContext* LoadScreenPack(uint32_t dwFileId, const char* pszScreen);

// Stops the music at once, gives the sound device one service step and releases the
// screen's pack (its pointer cleared).
void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack);
