// The challenge screens' three texture packs ("ui/coursesel_r.lzp",
// "ui/ranking_r.lzp", "ui/challenge_result_r.lzp"): each loaded by a screen's Init into
// a small game-heap holder reached through its own process-wide pointer, and released
// by its Release. The ranking pack serves both screens.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

enum EChallengePack : uint32_t { kPackCourseSel = 0, kPackRanking = 1, kPackChallengeResult = 2, kChallengePackCount = 3 };

// Makes the holder and loads the pack into it; false, with a diagnostic and no holder,
// when the heap has no room or the pack does not load. A pack already held is freed
// first.
bool LoadChallengePack(EChallengePack ePack);
// Drops the pack's reference (destroying it at zero), frees the holder and clears the
// pointer; nothing without a holder.
void FreeChallengePack(EChallengePack ePack);
// The pack, or null when none is held.
zeb2::CDX9TexContext* GetChallengePack(EChallengePack ePack);
