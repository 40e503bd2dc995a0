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

// The same for a screen that can go on without its pictures (the title, which the game
// comes back to): *pbGoOn says whether it does. A pack that cannot be had is told as
// LoadScreenPack tells it and the player's Yes lets the screen go on; once the player
// has gone on without the entry, a later failure in the same run goes on without asking
// again. *pbGoOn is false when the player chose to quit or the game quits.
zeb2::CDX9TexContext* LoadScreenPackOrGoOn(uint32_t dwFileId, const char* pszScreen, bool* pbGoOn);

// Stops the music at once, gives the sound device one service step and releases the
// screen's pack (its pointer cleared).
void ReleaseScreenPack(zeb2::CDX9TexContext** ppPack);
