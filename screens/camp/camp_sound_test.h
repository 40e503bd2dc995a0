// The camp's voice and sound test: an officer's sounds in four categories. Category 0
// holds the fifteen combat sound effects of the officer's character bank; the others
// are voice lines. Entry id = category base + row.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSoundTestCategories = 4;
constexpr uint32_t kSoundTestBase[kSoundTestCategories] = {0, 15, 44, 86};
constexpr uint32_t kSoundTestOfficerNone = 41;
// Voice ids from here on are outside the voice table.
constexpr uint32_t kSoundTestVoiceLimit = 4016;
constexpr uint32_t kSoundTestNoVoice = 0xFFFFFFFFu;
// A label with a related officer's name fits (CP1251, one byte a letter).
constexpr size_t kSoundTestLabelSize = 96;

// Entries of a category for officer o (0 to 40; others have the counts of an officer
// without related officers).
uint32_t GetSoundTestEntryCount(uint32_t dwCategory, uint32_t dwOfficer);
// The voice of entry e for officer o; kSoundTestNoVoice for entries that are no voice
// lines (0 to 14, 42, 43), entries past 128 and officers outside 0 to 40.
uint32_t GetSoundTestVoiceId(uint32_t dwEntry, uint32_t dwOfficer);
// The row label of entry e into pszOut (nOutSize bytes with the zero, cut to fit);
// entries naming a related officer get that officer's name (empty when there is none).
void FormatSoundTestLabel(char* pszOut, size_t nOutSize, uint32_t dwEntry, uint32_t dwOfficer);
// Plays entry e of officer o (its unit type): the character bank's effects only with
// bBankLoaded, the two spoken cries, else the entry's voice. Stops what plays first.
void PlaySoundTestEntry(uint32_t dwEntry, uint32_t dwOfficer, bool bBankLoaded);
