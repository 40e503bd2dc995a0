// The texture pack of a front-end screen: loading it with a diagnostic when it cannot
// be had, and the release operation the title, picture, save/load and result screens
// share.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

// The pack of archive file dwFileId, or null with a diagnostic naming the screen, after
// the player has been told what failed and asked whether to go on (app/game_data_notice.h):
// the entry that could not be read, or, for a whole entry, the memory or the graphics
// device that could not take it. The screen then ends at once with its failed result,
// or, when the player chose to quit, the quit flag ends the visit. A load refused
// because the game quits says nothing.
zeb2::CDX9TexContext* LoadScreenPack(uint32_t dwFileId, const char* pszScreen);

// Stops the music at once, gives the sound device one service step and releases the
// screen's pack (its pointer cleared).
void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack);
