// Preparing battle message texts for the message window: a two-character prefix picks
// who speaks and which chime plays, army and name colour escapes become colour
// escapes of the font layer, "%s" and "%d" places are filled with names and a number,
// and a number after an at sign is split off (a voiced text's voice id). Also the
// dialogue lines chosen by the relation of a speaker to a listener.
#pragma once

#include <cstddef>
#include <cstdint>

class CMesTable;

// Bytes of a message window's text, the terminating zero included.
inline constexpr uint32_t kMessageTextSize = 199;
// Bytes of the preparation's output: one character more than the window keeps, so the
// voice id of a text that fills the window is read whole.
inline constexpr uint32_t kPreparedTextSize = kMessageTextSize + 1;
// The font layer's escape byte.
inline constexpr char kTextEscape = 0x1B;

// What the preparation reads (the two sides) and gives back.
struct S_MESSAGE_TEXT {
  uint32_t m_dwSide[2] = {3, 3};  // sides 0 to 3 of the first and second name (3 = none)
  uint32_t m_dwSpeaker = 5;       // 0 to 5 (5: nobody, no sound)
  uint32_t m_dwSound = 0;         // 0 to 4
  uint32_t m_dwNumber = 0;        // the number after the at sign
  char m_szText[kMessageTextSize] = {};
};

// Prepares pszText into pszOut (kPreparedTextSize bytes, always terminated): with
// bPrefixed the first two characters set the speaker and sound kinds and are dropped;
// then at most kPreparedTextSize - 1 bytes are copied and their escapes resolved, and
// the text ends at an at sign whose decimal number goes to the context. Returns whether
// there was an at sign. A null or empty text gives the empty text. Nothing is read past
// the text's terminator.
bool PrepareBattleMessageText(S_MESSAGE_TEXT* pContext, const char* pszText, bool bPrefixed, char* pszOut);

// Prepares with the prefix, then fills each "%s" with the next of the two names (null
// reads empty; a third "%s" stays empty), each "%d" with the number and "%%" with one
// percent sign; any other percent sequence is kept as it stands. The result (cut to
// kMessageTextSize - 1 bytes) is the context's text. Returns whether there was an at sign.
bool FormatBattleMessage(S_MESSAGE_TEXT* pContext, const char* pszText, const char* pszName0, const char* pszName1,
                         int32_t nNumber);
// Prepares without the prefix (the kinds stay as they were); the result (cut to
// kMessageTextSize - 1 bytes) is the context's text.
bool FormatBattleMessagePlain(S_MESSAGE_TEXT* pContext, const char* pszText);

// The speaker's chime (sound effects 12, 11, 13, 14, 10 for speakers 0 to 4) at full
// volume through the UI sound services; speaker 5 plays nothing.
void PlayBattleMessageSe(const S_MESSAGE_TEXT& context);

// Dialogue line kind k (0 to 6) spoken by unit type a to unit type b (0 to 466; 465 and
// 466 stand for the players' characters), from the dialogue table of message file
// table 4 (four-entry relation lists) or table 5 (five-entry lists); the empty text
// when no line is there.
const char* GetRelationLineText(const CMesTable& table, uint32_t dwSpeaker, uint32_t dwListener, uint32_t dwKind);
const char* GetRelationLineText5(const CMesTable& table, uint32_t dwSpeaker, uint32_t dwListener, uint32_t dwKind);
