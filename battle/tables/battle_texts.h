// Built-in texts of the battle and the menus, in CP1251: the situation labels (voice
// and battle-line categories), the system messages, the army names and the battle
// title built from them. Every lookup outside its table gives the empty text.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kSituationTextCount = 129;
inline constexpr uint32_t kSystemMessageCount = 62;
inline constexpr uint32_t kArmyCount = 17;  // 17 = none

// The label of situation id 0 to 128.
const char* GetSituationText(uint32_t dwId);
// System message n (0 to 61).
const char* GetSystemMessageText(uint32_t dwRow);
// The name of army 0 to 16.
const char* GetArmyName(uint32_t dwArmy);

inline constexpr uint32_t kFreeBattleNameCount = 24;
// The name of free-mode battle 0 to 23 (18 the last one in use).
const char* GetFreeBattleName(uint32_t dwBattle);

// Writes "A  против  B" into pszOut (nOutSize bytes with the terminating zero, cut to
// fit), with B in its form after "против"; when army C is below 17, appends
// "  против  C" the same way. An army of 17 or more has the empty name.
void FormatBattleTitle(char* pszOut, size_t nOutSize, uint32_t dwArmyA, uint32_t dwArmyB, uint32_t dwArmyC);
