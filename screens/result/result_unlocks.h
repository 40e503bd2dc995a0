// The order and the texts of the battle result screen's unlock announcements: the
// stories (legends) opened, the new playable character, the voice-gallery entries of
// characters at the top level and the two difficulty levels, one pop-up each. The scan
// only reads the results; the commit writes the unlocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/save/battle_result.h"

constexpr uint32_t kUnlockKindLegend = 0;
constexpr uint32_t kUnlockKindCharacter = 1;
constexpr uint32_t kUnlockKindVoice = 2;
constexpr uint32_t kUnlockKindMaster = 3;
constexpr uint32_t kUnlockKindChaos = 4;
constexpr uint32_t kUnlockKindDone = 5;
constexpr uint32_t kUnlockLegendCount = 17;
// The value of an announcement without a character.
constexpr uint32_t kUnlockNoCharacter = 41;
// The glyphs of one pop-up's text.
constexpr uint32_t kUnlockTextGlyphs = 160;

struct S_UNLOCK_ANNOUNCEMENT {
  uint32_t dwMessage = 0;                   // system message 14 to 18
  uint32_t dwValue = kUnlockNoCharacter;    // character id, 41 for none
};

// True when the results hold nothing to announce.
bool HasNoUnlocks(const S_BATTLE_RESULT& result);

// The scan through the kinds in their fixed order; each find moves the item past it so
// the next call resumes after it.
struct S_UNLOCK_SCAN {
  uint32_t m_dwKind = kUnlockKindLegend;
  uint32_t m_dwItem = 0;

  // The next announcement into *pOut, false once past the last kind. aiCharacter: the
  // players' character ids (a voice entry of a player without one is skipped).
  bool Next(const S_BATTLE_RESULT& result, const int32_t (&aiCharacter)[kResultPlayerCount],
            S_UNLOCK_ANNOUNCEMENT* pOut);
};

// Copies szTemplate into pszOut (dwSize bytes with the zero), each "%s" replaced by
// pszName and every other byte as it stands: the texts are never used as a format.
// Cut to fit; returns the length written.
size_t FillUnlockText(const char* pszTemplate, const char* pszName, char* pszOut, size_t dwSize);
