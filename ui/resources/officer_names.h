// The display names of the 394 named officers (rows of the officer name table, in
// CP1251), shown in battle messages, the battle log and the name tags.
#pragma once

#include <cstdint>

inline constexpr uint32_t kOfficerNameCount = 394;

// The name of officer row n; the empty text from 394 on.
const char* GetOfficerNameText(uint32_t dwRow);
