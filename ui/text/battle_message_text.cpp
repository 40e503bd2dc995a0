/*
 * Builds battle message text in two passes and looks up dialogue lines by speaker and listener.
 * PrepareBattleMessageText takes speaker and sound from the prefix, turns army and side codes into
 * colour codes and cuts the text at '@'; the formatters then write the result to m_szText, and
 * FormatBattleMessage also puts in names and number. The context must hold the names' sides before
 * the first pass, and PlayBattleMessageSe reads the speaker which that pass stored. The relation
 * lookups are separate and share RelationLine, with different tables, slots and special pairs.
 */
#include "ui/text/battle_message_text.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/character_tables.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/param_tables.h"
#include "ui/resources/mes_table.h"
#include "ui/services/ui_sound_services.h"

namespace {

constexpr size_t kMaxChars = kMessageTextSize - 1;
constexpr size_t kMaxPreparedChars = kPreparedTextSize - 1;

// Speaker kinds of prefix characters '6' to '9' and sound kinds of '5' and '6', by the
// first name's side.
constexpr uint32_t kSpeakerBySide[4][4] = {{4, 3, 3, 5}, {1, 2, 2, 5}, {2, 1, 1, 5}, {3, 4, 4, 5}};
// Row is the character minus '5', column the side: '6' with side 0 gives 3.
constexpr uint32_t kSoundBySide[2][4] = {{1, 3, 3, 0}, {3, 1, 1, 0}};
constexpr uint32_t kSpeakerSe[5] = {12, 11, 13, 14, 10};
// One past the end of kSpeakerSe, so PlayBattleMessageSe plays nothing for it.
constexpr uint32_t kSpeakerNone = 5;

constexpr uint32_t kLastUnitType = 466;
constexpr uint32_t kLineKinds = 7;
constexpr uint32_t kRelationSlots = 6;
constexpr int32_t kLineGroups = 47;
constexpr uint32_t kGameModeFlagDialoguePairs = 1u << 12;

// Colour digit of a side or colour index 0 to 3.
char ColourDigit(uint32_t dwIndex) {
  constexpr char kDigit[4] = {'1', '2', '3', '0'};
  return dwIndex < 4 ? kDigit[dwIndex] : '0';
}

// Colour digit of the battle side whose army has letter cLetter ('A' + army number).
char ArmyColourDigit(uint8_t byLetter) {
  const uint32_t dwArmy = static_cast<uint32_t>(byLetter) - 'A';
  const CBattleState* pState = GetBattleState();
  if (byLetter < 'A' || dwArmy >= kArmyCount || pState == nullptr) return '0';
  for (uint32_t s = 0; s < kSideCount; ++s) {
    // The digit follows the side's m_dwTeam, not its index s.
    if (pState->m_Side[s].m_dwArmy == dwArmy) return ColourDigit(pState->m_Side[s].m_dwTeam);
  }
  return '0';
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Appends text to the output while room is left; false once it is full.
struct SOutput {
  char* pszOut;
  size_t n = 0;
  void Put(char c) {
    if (n < kMaxChars) pszOut[n++] = c;
  }
  void Put(const char* psz) {
    // Null counts as empty text, so a missing name leaves a gap instead of stopping the message.
    for (; psz != nullptr && *psz != '\0' && n < kMaxChars; ++psz) pszOut[n++] = *psz;
  }
};

}  // namespace

bool PrepareBattleMessageText(S_MESSAGE_TEXT* pContext, const char* pszText, bool bPrefixed, char* pszOut) {
  pszOut[0] = '\0';
  if (pszText == nullptr || pszText[0] == '\0') return false;
  const auto* p = reinterpret_cast<const uint8_t*>(pszText);
  if (bPrefixed) {
    const uint32_t dwSide = pContext->m_dwSide[0];
    const uint8_t c1 = *p++;
    if (c1 >= '0' && c1 <= '5') {
      pContext->m_dwSpeaker = c1 - '0';
    } else if (c1 >= '6' && c1 <= '9' && dwSide < 4) {
      pContext->m_dwSpeaker = kSpeakerBySide[c1 - '6'][dwSide];
    } else {
      pContext->m_dwSpeaker = kSpeakerNone;
    }
    const uint8_t c2 = *p;
    if (c2 >= '0' && c2 <= '4') {
      pContext->m_dwSound = c2 - '0';
    } else if ((c2 == '5' || c2 == '6') && dwSide < 4) {
      pContext->m_dwSound = kSoundBySide[c2 - '5'][dwSide];
    } else {
      pContext->m_dwSound = 0;
    }
    // A one-character text has its ending zero here; stepping over it would read past the text.
    if (c2 != '\0') ++p;
  }
  size_t n = 0;
  while (n < kMaxPreparedChars && p[n] != '\0') {
    pszOut[n] = static_cast<char>(p[n]);
    ++n;
  }
  pszOut[n] = '\0';

  uint32_t dwNames = 0;
  // Edits in place: a replaced sequence stays three characters long, so n and the positions after
  // it hold.
  for (size_t i = 0; i < n;) {
    const char c = pszOut[i];
    if (c == kTextEscape) {
      if (i + 1 >= n) break;
      const char cCode = pszOut[i + 1];
      if (cCode == 'R') {
        i += 2;
        continue;
      }
      if (i + 2 >= n) break;  // a sequence cut by the end of the text stays as it is
      if (cCode == 'I') {
        pszOut[i + 1] = 'C';
        pszOut[i + 2] = ArmyColourDigit(static_cast<uint8_t>(pszOut[i + 2]));
      } else if (cCode == 'A') {
        pszOut[i + 1] = 'C';
        // Up to the first %s the colour follows m_dwSide[0], after it m_dwSide[1].
        pszOut[i + 2] = ColourDigit(pContext->m_dwSide[dwNames == 0 ? 0 : 1]);
      }
      i += 3;
      continue;
    }
    // %% is passed over as a pair, so the s in %%s is not counted as a name.
    if (c == '%' && i + 1 < n && (pszOut[i + 1] == 's' || pszOut[i + 1] == '%')) {
      if (pszOut[i + 1] == 's' && dwNames < 2) ++dwNames;
      i += 2;
      continue;
    }
    if (c == '@') {
      uint64_t qwNumber = 0;
      for (size_t k = i + 1; k < n && IsDigit(static_cast<uint8_t>(pszOut[k])); ++k) {
        qwNumber = qwNumber * 10 + static_cast<uint64_t>(pszOut[k] - '0');
        // Held at the 32-bit limit after each digit, so the next step, at most 4294967295 * 10 +
        // 9, fits in 64 bits however many digits follow.
        if (qwNumber > UINT32_MAX) qwNumber = UINT32_MAX;
      }
      pContext->m_dwNumber = static_cast<uint32_t>(qwNumber);
      // "Go@120" is left as "Go" with number 120; '@' without digits gives 0.
      pszOut[i] = '\0';
      return true;
    }
    ++i;
  }
  return false;
}

bool FormatBattleMessage(S_MESSAGE_TEXT* pContext, const char* pszText, const char* pszName0, const char* pszName1,
                         int32_t nNumber) {
  char szPrepared[kPreparedTextSize];
  const bool bAt = PrepareBattleMessageText(pContext, pszText, true, szPrepared);
  const char* apszName[2] = {pszName0, pszName1};
  uint32_t dwName = 0;
  SOutput out{pContext->m_szText};
  for (size_t i = 0; szPrepared[i] != '\0';) {
    const char c = szPrepared[i];
    if (c == kTextEscape) {
      // Escape sequences are copied whole, so their operands are never read as places.
      const size_t nLength = szPrepared[i + 1] == 'R' ? 2 : 3;
      // The zero test stops a sequence cut off by the end of the text from being read beyond it.
      for (size_t k = 0; k < nLength && szPrepared[i] != '\0'; ++k) out.Put(szPrepared[i++]);
      continue;
    }
    if (c == '%') {
      const char cNext = szPrepared[i + 1];
      if (cNext == 's') {
        // Names go out as they are and are not scanned again, so a % in one does nothing. A third
        // %s writes nothing.
        out.Put(dwName < 2 ? apszName[dwName] : nullptr);
        ++dwName;
        i += 2;
        continue;
      }
      if (cNext == 'd') {
        char szNumber[16];
        std::snprintf(szNumber, sizeof(szNumber), "%d", nNumber);
        out.Put(szNumber);
        i += 2;
        continue;
      }
      if (cNext == '%') {
        out.Put('%');
        i += 2;
        continue;
      }
    }
    // A % followed by something else lands here and is copied as ordinary text.
    out.Put(c);
    ++i;
  }
  pContext->m_szText[out.n] = '\0';
  return bAt;
}

// Reads no prefix, so speaker and sound stay as they were, and %s, %d and %% reach the output
// unreplaced.
bool FormatBattleMessagePlain(S_MESSAGE_TEXT* pContext, const char* pszText) {
  char szPrepared[kPreparedTextSize];
  const bool bAt = PrepareBattleMessageText(pContext, pszText, false, szPrepared);
  SOutput out{pContext->m_szText};
  out.Put(szPrepared);
  pContext->m_szText[out.n] = '\0';
  return bAt;
}

void PlayBattleMessageSe(const S_MESSAGE_TEXT& context) {
  if (context.m_dwSpeaker < std::size(kSpeakerSe)) PlayUiSe(kSpeakerSe[context.m_dwSpeaker], 1.0f);
}

namespace {

struct SPair {
  uint32_t a, b;
};

// Order counts: {5, 28} does not match 28 speaking to 5, so two-way pairs are listed twice.
bool IsPair(uint32_t a, uint32_t b, std::initializer_list<SPair> pairs) {
  for (const SPair& pair : pairs) {
    if (pair.a == a && pair.b == b) return true;
  }
  return false;
}

// Pairs that take the relation-less slot in the given scenarios while the game mode's
// dialogue-pair bit is set.
bool IsSpecialPair4(int32_t nScenario, uint32_t a, uint32_t b) {
  switch (nScenario) {
    case 0: {
      const auto IsTrio = [](uint32_t u) { return u == 11 || u == 12 || u == 14; };
      return (a != b && IsTrio(a) && IsTrio(b)) || (a == 4 && b == 1);
    }
    case 1:
      return IsPair(a, b, {{5, 28}, {28, 5}, {10, 14}, {14, 10}});
    case 6:
    case 7:
      return IsPair(a, b, {{14, 7}, {7, 14}});
    case 8:
      return a == 4 && b == 1;
    default:
      return false;
  }
}

bool IsSpecialPair5(int32_t nScenario, uint32_t a, uint32_t b) {
  return nScenario == 1 && IsPair(a, b, {{11, 3}, {3, 11}});
}

// Finds a slot for the pair, then the line: the table is read as groups of six slots with seven
// kinds each. The slot comes from b's place in a's relation row, or from the fallback when b is
// not listed, a has no row or the pair is special. Numbers out of range, missing unit data and
// entries beyond the table give an empty string.
template <size_t N>
const char* RelationLine(const CMesTable& table, uint32_t a, uint32_t b, uint32_t k,
                         const uint8_t (&abyRelation)[kPlayableCharacterCount][N], uint32_t dwFirstSlot,
                         bool (*pfnSpecial)(int32_t, uint32_t, uint32_t), bool bRankedFallback) {
  if (k >= kLineKinds || a > kLastUnitType || b > kLastUnitType) return "";
  const S_UNIT_TYPE* pA = GetUnitTypeData(a);
  const S_UNIT_TYPE* pB = GetUnitTypeData(b);
  if (pA == nullptr || pB == nullptr) return "";
  const int32_t nGroup = pA->m_nWord[2];
  if (nGroup < 0 || nGroup >= kLineGroups) return "";
  const CGameModeState& mode = GetGameModeState();
  const bool bSpecial = (mode.m_dwFlags & kGameModeFlagDialoguePairs) != 0 && pfnSpecial(mode.m_nScenario, a, b);
  int64_t nSlot = -1;
  if (!bSpecial && a < kPlayableCharacterCount) {
    for (uint32_t s = 0; s < N; ++s) {
      const uint8_t byEntry = abyRelation[a][s];
      if (byEntry == kRelationEnd) break;
      if (byEntry == b) {
        // Slots below dwFirstSlot belong to the fallback: with first slot 2, a match at position 1
        // gives slot 3.
        nSlot = s + dwFirstSlot;
        break;
      }
    }
  }
  // With the ranked fallback a speaker whose m_nWord[1] is lower than or equal to the listener's
  // takes slot 1, otherwise slot 0; without ranking it is slot 0.
  if (nSlot < 0) nSlot = bRankedFallback && pA->m_nWord[1] <= pB->m_nWord[1] ? 1 : 0;
  // Group 2, slot 3, kind 4: (3 + 2 * 6) * 7 + 4 = entry 109.
  const uint64_t qwEntry = (static_cast<uint64_t>(nSlot) + static_cast<uint64_t>(nGroup) * kRelationSlots) * kLineKinds + k;
  return qwEntry < table.GetCount() ? table.GetText(static_cast<uint32_t>(qwEntry)) : "";
}

}  // namespace

// Slots 0 and 1 are the ranked fallback, so listed listeners start at 2.
const char* GetRelationLineText(const CMesTable& table, uint32_t dwSpeaker, uint32_t dwListener, uint32_t dwKind) {
  return RelationLine(table, dwSpeaker, dwListener, dwKind, g_abyCharaRelationA, 2, &IsSpecialPair4, true);
}

// Without ranking the fallback needs just slot 0, so listed listeners start at 1.
const char* GetRelationLineText5(const CMesTable& table, uint32_t dwSpeaker, uint32_t dwListener, uint32_t dwKind) {
  return RelationLine(table, dwSpeaker, dwListener, dwKind, g_abyCharaRelationB, 1, &IsSpecialPair5, false);
}
