// The texture pack of a front-end screen: loading it with a diagnostic when it cannot
// be had, and the release operation the title, picture, save/load and result screens
// share.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

// The pack of archive file dwFileId, or null with a diagnostic naming the screen, after
// the player has been told which entry could not be read and asked whether to go on
// (app/game_data_notice.h): the screen then ends at once with its failed result, or,
// when the player chose to quit, the quit flag ends the visit.
zeb2::CDX9TexContext* LoadScreenPack(uint32_t dwFileId, const char* pszScreen);

// Stops the music at once, gives the sound device one service step and releases the
// screen's pack (its pointer cleared).
void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack);
