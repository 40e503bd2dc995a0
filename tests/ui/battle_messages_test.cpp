// Message tables, the battle message store and the preparation of battle message
// texts, with the battle HUD services that serve them to the battle state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/param_tables.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/battle/message_file_writer.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/text/battle_message_text.h"
#include "ui/resources/mes_table.h"
#include "ui/resources/officer_names.h"
#include "ui/services/ui_sound_services.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Built with the count constructor, so the single escape byte becomes a one-character string that
// joins the literals in the tables below with a plain +.
const std::string kEsc(1, kTextEscape);

// Text in a heap block of exactly its length and terminator, so a read past the
// terminator is caught by the address sanitizer.
struct SExactText {
  explicit SExactText(const std::string& s) : m_Bytes(s.begin(), s.end()) { m_Bytes.push_back('\0'); }
  // The pointer stays valid only as long as the SExactText lives, so callers give it a named local
  // that outlasts the call under test instead of passing a temporary.
  const char* c_str() const { return m_Bytes.data(); }
  std::vector<char> m_Bytes;
};

// The defaults of 3 mean no side. The cases below show how a side becomes the digit after ESC C:
// side 0 gives C1, 1 gives C2, 2 gives C3, and 3 gives C0.
S_MESSAGE_TEXT Context(uint32_t dwSide0 = 3, uint32_t dwSide1 = 3) {
  S_MESSAGE_TEXT context;
  context.m_dwSide[0] = dwSide0;
  context.m_dwSide[1] = dwSide1;
  return context;
}

// Runs one text through PrepareBattleMessageText and returns what a reader of the C string would
// see. The context is taken by reference because callers read the speaker, sound and number out of
// it afterwards. pbAt is optional and receives whether an at sign was found.
std::string Prepare(S_MESSAGE_TEXT& context, const std::string& text, bool bPrefixed, bool* pbAt = nullptr) {
  const SExactText exact(text);
  char szOut[kPreparedTextSize];
  // Filled with a letter so that the result depends on a terminator written by the function. In a
  // zeroed buffer, a missing terminator would go unnoticed.
  std::memset(szOut, 'x', sizeof(szOut));
  const bool bAt = PrepareBattleMessageText(&context, exact.c_str(), bPrefixed, szOut);
  if (pbAt != nullptr) *pbAt = bAt;
  return szOut;
}

// Each row gives a raw text, the two sides, and the text, speaker, sound, number and at-sign
// result expected from it. The rows cover the two-digit prefix, the escape sequences with their
// operands, the at sign with its number, and input that ends in the middle of one of these.
TEST(BattleMessageText, PreparationTable) {
  struct SCase {
    const char* pszWhat;
    std::string sText;
    bool bPrefixed;
    // Side 0 colours an ESC A that comes before the first %s, side 1 one that comes after it. With
    // sides 1 and 0 the row "Ax%s Ay%s" therefore gives C2, then C1.
    uint32_t dwSide0, dwSide1;
    std::string sExpected;
    // Speaker 5 with sound 0 is the result of a prefix that leads to no speaker: unknown letters,
    // side 3 or side 9. In rows without a prefix these two columns are not compared.
    uint32_t dwSpeaker, dwSound, dwNumber;
    bool bAt;
  };
  // One row puts this byte directly before %s and before the at sign. Code that took a high byte
  // for the first half of a two-byte character would swallow the mark that follows and fail there.
  const std::string kYa = "\xFF";  // a lower-case Cyrillic letter
  const SCase kCases[] = {
      {"at sign with 12", "go now@12", false, 3, 3, "go now", 5, 0, 12, true},
      {"prefix 73, side 2", "73hello", true, 2, 3, "hello", 2, 3, 0, false},
      {"prefix 05, side 1", "05x", true, 1, 3, "x", 0, 3, 0, false},
      {"prefix 96, side 0", "96x", true, 0, 3, "x", 3, 3, 0, false},
      {"prefix row 6 on side 3", "66x", true, 3, 3, "x", 5, 0, 0, false},
      {"unknown prefix", "ABx", true, 0, 3, "x", 5, 0, 0, false},
      {"side outside 0-3", "75x", true, 9, 3, "x", 5, 0, 0, false},
      {"one-character prefixed text", "7", true, 2, 3, "", 2, 0, 0, false},
      {"null-like empty", "", true, 0, 0, "", 5, 0, 0, false},
      {"ESC A before and after %s", kEsc + "Ax%s " + kEsc + "Ay%s", false, 1, 0,
       kEsc + "C2%s " + kEsc + "C1%s", 5, 0, 0, false},
      {"ESC A after two %s", "%s%s" + kEsc + "Az", false, 0, 2, "%s%s" + kEsc + "C3", 5, 0, 0, false},
      {"ESC A with side none", kEsc + "Aq", false, 3, 3, kEsc + "C0", 5, 0, 0, false},
      {"ESC I without a battle", kEsc + "IA!", false, 0, 0, kEsc + "C0!", 5, 0, 0, false},
      {"ESC R kept, other ESC skipped whole", kEsc + "R@1" + kEsc + "X@@", false, 0, 0, kEsc + "R", 5, 0, 1, true},
      {"other ESC operand is not an at sign", kEsc + "P@ok", false, 0, 0, kEsc + "P@ok", 5, 0, 0, false},
      {"ESC cut by the end", "ab" + kEsc, false, 0, 0, "ab" + kEsc, 5, 0, 0, false},
      {"ESC A cut by the end", "ab" + kEsc + "A", false, 0, 0, "ab" + kEsc + "A", 5, 0, 0, false},
      {"lower-case letter before %s and @", kYa + "%s" + kYa + "@7", false, 0, 0, kYa + "%s" + kYa, 5, 0, 7, true},
      {"at sign with no digits", "end@", false, 0, 0, "end", 5, 0, 0, true},
      {"huge number saturates", "x@99999999999999", false, 0, 0, "x", 5, 0, 0xFFFFFFFFu, true},
      {"printf letters are left alone", "%n%x%p", false, 0, 0, "%n%x%p", 5, 0, 0, false},
  };
  for (const SCase& c : kCases) {
    // A fresh context per row, so a number or speaker left by one text cannot make the next row
    // pass.
    S_MESSAGE_TEXT context = Context(c.dwSide0, c.dwSide1);
    bool bAt = false;
    EXPECT_EQ(Prepare(context, c.sText, c.bPrefixed, &bAt), c.sExpected) << c.pszWhat;
    EXPECT_EQ(bAt, c.bAt) << c.pszWhat;
    // A text prepared without a prefix has nothing to read a speaker or sound from, so the two are
    // compared for prefixed rows alone. The number comes from the at sign and is compared in both
    // kinds.
    if (c.bPrefixed) {
      EXPECT_EQ(context.m_dwSpeaker, c.dwSpeaker) << c.pszWhat;
      EXPECT_EQ(context.m_dwSound, c.dwSound) << c.pszWhat;
    }
    EXPECT_EQ(context.m_dwNumber, c.dwNumber) << c.pszWhat;
  }
  S_MESSAGE_TEXT context;
  // Starts non-empty to show that a null text clears the output as well as returning false. A
  // caller that ignores the result then shows nothing instead of an older line.
  char szOut[kPreparedTextSize] = "stale";
  EXPECT_FALSE(PrepareBattleMessageText(&context, nullptr, true, szOut));
  EXPECT_STREQ(szOut, "");
}

// Text longer than a buffer is cut to the size minus one and still terminated. The limit is
// checked in the preparation step, in formatting with names filled in, and in plain formatting.
TEST(BattleMessageText, LongTextsAreCutToTheBuffer) {
  S_MESSAGE_TEXT context;
  const std::string sLong(500, 'a');
  EXPECT_EQ(Prepare(context, sLong, false), std::string(kPreparedTextSize - 1, 'a'));
  // The cut has to hold after the names go in. The template alone has 190 letters after its
  // prefix, and the 50-letter name brings it to 240, so the buffer runs out inside the name.
  FormatBattleMessage(&context, ("00" + std::string(190, 'b') + "%s").c_str(), std::string(50, 'n').c_str(), nullptr, 0);
  EXPECT_EQ(std::strlen(context.m_szText), kMessageTextSize - 1);
  // False here means that no at sign was found, not that the text was too long. The cut text is
  // still delivered.
  EXPECT_FALSE(FormatBattleMessagePlain(&context, sLong.c_str()));
  EXPECT_EQ(std::string(context.m_szText), std::string(kMessageTextSize - 1, 'a'));
}

// A voiced line whose voice id ends at character 197 to 200 after the prefix: up to
// 199 characters are read, so the id is whole up to 199 and loses its last digit at
// 200; the window keeps the text before the at sign.
TEST(BattleMessageText, VoiceIdOfALineThatFillsTheBuffer) {
  struct SCase {
    size_t nLength;
    uint32_t dwVoice;
  };
  for (const SCase& c : {SCase{197, 4016}, SCase{198, 4016}, SCase{199, 4016}, SCase{200, 401}}) {
    SCOPED_TRACE(c.nLength);
    // The at sign and its four digits take five characters. For 200 that leaves 195 letters, the
    // at sign is character 196 and the digits are 197 to 200. With 199 characters read, the final
    // 6 is left out and the id becomes 401.
    const std::string sBefore(c.nLength - 5, 'a');
    const std::string sLine = sBefore + "@4016";
    S_MESSAGE_TEXT context;
    bool bAt = false;
    // The "05" in front does not count towards the limit. The same line gives the same id here
    // with a prefix and further down, through the plain formatter, without one.
    EXPECT_EQ(Prepare(context, "05" + sLine, true, &bAt), sBefore);
    EXPECT_TRUE(bAt);
    EXPECT_EQ(context.m_dwNumber, c.dwVoice);

    S_MESSAGE_TEXT formatted;
    const SExactText prefixed("05" + sLine);
    EXPECT_TRUE(FormatBattleMessage(&formatted, prefixed.c_str(), nullptr, nullptr, 0));
    EXPECT_EQ(formatted.m_dwNumber, c.dwVoice);
    EXPECT_EQ(std::string(formatted.m_szText), sBefore);

    S_MESSAGE_TEXT plain;
    const SExactText text(sLine);
    EXPECT_TRUE(FormatBattleMessagePlain(&plain, text.c_str()));
    EXPECT_EQ(plain.m_dwNumber, c.dwVoice);
    EXPECT_EQ(std::string(plain.m_szText), sBefore);
  }
}

// Checks that %s and %d are filled by the message code itself and that the text never reaches
// printf. The first %s takes the first name, the second takes the second name, and a third or a
// null name gives nothing.
TEST(BattleMessageText, FormatFillsNamesAndTheNumberByHand) {
  struct SCase {
    std::string sText;
    const char* pszName0;
    const char* pszName1;
    int32_t nNumber;
    std::string sExpected;
  };
  // Three rows guard the scan order. A name that itself contains "%s%d" is copied as it stands and
  // not scanned again. The character after ESC C is its operand, so the percent sign there starts
  // no place. Unknown letters and a lone percent sign at the end stay in the text.
  const SCase kCases[] = {
      {"00%s meets %s", "Ann", "Bo", 0, "Ann meets Bo"},
      {"00%d men, 100%%", "Ann", nullptr, -42, "-42 men, 100%"},
      {"00%s %s %s", "a", "b", 0, "a b "},
      {"00%s and %s", nullptr, nullptr, 0, " and "},
      {"00%n%x %", "a", "b", 0, "%n%x %"},
      {"00" + kEsc + "Ax%s" + kEsc + "Ay%s", "a", "b", 0, kEsc + "C2a" + kEsc + "C3b"},
      {"00" + kEsc + "C%s", "a", "b", 0, kEsc + "C%s"},
      {"00%s@4016", "%s%d", "b", 5, "%s%d"},
  };
  for (const SCase& c : kCases) {
    // Sides 1 and 2 differ, so the ESC A row shows which was used: C2 before the first name and C3
    // after it.
    S_MESSAGE_TEXT context = Context(1, 2);
    const SExactText text(c.sText);
    FormatBattleMessage(&context, text.c_str(), c.pszName0, c.pszName1, c.nNumber);
    EXPECT_EQ(std::string(context.m_szText), c.sExpected) << c.sText;
  }
  S_MESSAGE_TEXT plain = Context(1, 2);
  // Set beforehand so that the check below can tell "left alone" from "set to a default". The
  // plain formatter keeps "73" as text and still reads the 9 after the at sign.
  plain.m_dwSpeaker = 4;
  EXPECT_TRUE(FormatBattleMessagePlain(&plain, "73%s%d@9"));
  EXPECT_STREQ(plain.m_szText, "73%s%d");
  EXPECT_EQ(plain.m_dwSpeaker, 4u) << "no prefix read";
  EXPECT_EQ(plain.m_dwNumber, 9u);
}

// Stands in for the sound services and records ids in the order played. The volume is overwritten
// by each call, so only the last one can be checked.
struct CSoundDouble final : IUiSoundServices {
  void PlaySE(uint32_t dwId, float fVolume) override {
    m_adwIds.push_back(dwId);
    m_fVolume = fVolume;
  }
  std::vector<uint32_t> m_adwIds;
  float m_fVolume = 0.0f;
};

// Speakers 0 to 6 make seven calls but five sounds, so two of the values are silent. The
// comparison fixes the order of the ids and, through the length of the list, that nothing else was
// played.
TEST(BattleMessageText, ChimeBySpeaker) {
  CSoundDouble sound;
  RegisterUiSoundServices(&sound);
  for (uint32_t s = 0; s <= 6; ++s) {
    S_MESSAGE_TEXT context;
    context.m_dwSpeaker = s;
    PlayBattleMessageSe(context);
  }
  // The services were registered by address and the double is a local, so it has to be taken out
  // before the test returns. The call at the end also needs it gone to show that playing without
  // services does nothing.
  RegisterUiSoundServices(nullptr);
  EXPECT_EQ(sound.m_adwIds, (std::vector<uint32_t>{12, 11, 13, 14, 10}));
  EXPECT_FLOAT_EQ(sound.m_fVolume, 1.0f);
  S_MESSAGE_TEXT context;
  context.m_dwSpeaker = 0;
  PlayBattleMessageSe(context);  // unregistered: silent
}

// The table reads counts and offsets from file data, so it must hold against a null block, a cut
// block and false values. A refused text reads as an empty string and not as null, which lets
// callers use the result directly.
TEST(MesTable, BindingIsBoundedByTheBlock) {
  CMesTable table;
  // A null block with a non-zero size: the size alone must not make the table read.
  table.Attach(nullptr, 100);
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_STREQ(table.GetText(0), "");

  const Bytes block = tools::BuildMesTable({"zero", "one", ""});
  table.Attach(block.data(), block.size());
  EXPECT_EQ(table.GetCount(), 3u);
  EXPECT_STREQ(table.GetText(1), "one");
  EXPECT_STREQ(table.GetText(3), "");
  // Every cut of the block: either the whole table is refused, or each text reads
  // whole or empty.
  for (size_t n = 0; n < block.size(); ++n) {
    // The cut gets a vector of its own instead of a shorter size over the full block, so a read
    // past the cut leaves the allocation and can be caught.
    const Bytes cut(block.begin(), block.begin() + n);
    table.Attach(cut.data(), cut.size());
    for (uint32_t k = 0; k < 4; ++k) {
      const char* psz = table.GetText(k);
      // Index 2 is an empty text and index 3 lies outside the table, so for both the empty string
      // is the right answer. A text cut in the middle, such as "zer", would fail.
      EXPECT_TRUE(std::strcmp(psz, "") == 0 || std::strcmp(psz, k == 0 ? "zero" : "one") == 0) << n << " " << k;
    }
  }
  Bytes bad = block;
  bad[0] = 0xFF;  // a count the block cannot hold
  table.Attach(bad.data(), bad.size());
  EXPECT_EQ(table.GetCount(), 0u);
  // Starts again from the good block so that the count is valid and the bad offset is the one
  // fault. That shows a bad offset costs its own text and leaves text 1 readable.
  bad = block;
  bad[4] = 0xF0;  // text 0's offset past the end
  table.Attach(bad.data(), bad.size());
  EXPECT_STREQ(table.GetText(0), "");
  EXPECT_STREQ(table.GetText(1), "one");

  // The bits run from the lowest up, one per text: 0x05 is binary 101, which marks texts 0 and 2.
  // Text 8 would need a second byte, and with one byte given it reads as not logged.
  const uint8_t abyBits[1] = {0x05};
  table.AttachWithBits(block.data(), block.size(), abyBits, 1);
  EXPECT_TRUE(table.IsLogged(0));
  EXPECT_FALSE(table.IsLogged(1));
  EXPECT_TRUE(table.IsLogged(2));
  EXPECT_FALSE(table.IsLogged(8)) << "bits past the array";
}

// The file the store and HUD tests share. The writer's tables count from 0 and the store's from 1,
// so asTable[0] is read back through GetTable(1) and asTable[4] through GetTable(5).
tools::BattleMessageFile SampleFile() {
  tools::BattleMessageFile file;
  file.asTable[0] = {"00text zero", "10%s fell to %s", "20three"};
  // Bit 1 is set, so text 1 of the first table is logged and text 0 is not.
  file.abyRaw = {0x02};
  file.asTable[1] = {"short 0", "short 1"};
  file.asTable[2] = {"table 3"};
  // Two rows of seven kinds. An entry is found at row * 7 + kind, so row 1, kind 2 is entry 9.
  file.asTable[3].assign(14, "");
  file.asTable[3][1 * 7 + 2] = "row 1 kind 2";
  file.asTable[4] = {"five"};
  return file;
}

// Bind fails as a whole only when the header is incomplete. Once the header is there it succeeds,
// and a table that does not fit stays empty on its own, so one damaged table does not take the
// others with it.
TEST(BattleMessages, BindReadsTheHeaderAndEveryCutFailsCleanly) {
  const Bytes image = tools::BuildBattleMessageFile(SampleFile());
  S_BATTLE_MESSAGES store;
  ASSERT_TRUE(store.Bind(image.data(), image.size()));
  EXPECT_EQ(store.GetTable(1).GetCount(), 3u);
  EXPECT_STREQ(store.GetTable(1).GetText(2), "20three");
  EXPECT_TRUE(store.GetTable(1).IsLogged(1));
  EXPECT_FALSE(store.GetTable(1).IsLogged(0));
  EXPECT_STREQ(store.GetTable(2).GetText(1), "short 1");
  EXPECT_STREQ(store.GetTable(3).GetText(0), "table 3");
  EXPECT_EQ(store.GetTable(4).GetCount(), 14u);
  EXPECT_STREQ(store.GetTable(5).GetText(0), "five");

  for (size_t n = 0; n < image.size(); ++n) {
    const Bytes cut(image.begin(), image.begin() + n);
    S_BATTLE_MESSAGES partial;
    EXPECT_EQ(partial.Bind(cut.data(), cut.size()), n >= kBattleMessageHeaderSize) << n;
    for (uint32_t t = 1; t <= 5; ++t) {
      // The lengths are thrown away. Calling strlen walks each text to its terminator, so an
      // unterminated text runs past the cut. Going up to 15 also asks for entries beyond the
      // largest table, which has 14.
      for (uint32_t k = 0; k < 16; ++k) (void)std::strlen(partial.GetTable(t).GetText(k));
      (void)partial.GetTable(t).IsLogged(3);
    }
  }
  Bytes bad = image;
  // Field 2 holds the offset of the table read as GetTable(3). Setting its two low bytes to 0xFF
  // moves it to at least 65535, past the end of this small file.
  bad[kBattleMessageTableOffsetField[2]] = 0xFF;
  bad[kBattleMessageTableOffsetField[2] + 1] = 0xFF;
  ASSERT_TRUE(store.Bind(bad.data(), bad.size()));
  EXPECT_EQ(store.GetTable(3).GetCount(), 0u) << "a table past the end stays empty";
  EXPECT_EQ(store.GetTable(5).GetCount(), 1u);
}

class BattleMessagesArchiveTest : public archive_test::ArchiveTestBase {
 protected:
  // The order matters: the HUD services read from the store, so they are unregistered before it is
  // destroyed, and the archive is closed after both. DestroyBattleMessages also runs when a test
  // has already destroyed the store, and must accept that.
  void TearDown() override {
    RegisterBattleHudServices(nullptr);
    DestroyBattleMessages();
    GetLinkDataArchive()->Close();
    ArchiveTestBase::TearDown();
  }
};

TEST_F(BattleMessagesArchiveTest, LoadOwnsTheFileAndTheHeapComesBack) {
  CLinkDataWriter writer;
  writer.SetPlain(kBattleMessageFileId, tools::BuildBattleMessageFile(SampleFile()));
  writer.SetPlain(16, Bytes(20, 0));  // a file shorter than the header
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  // Measured after the archive is open, so that memory taken by opening it is not counted against
  // the store.
  const uint32_t dwHeap = HeapFreeBytes();
  CreateBattleMessages();
  ASSERT_NE(GetBattleMessages(), nullptr);
  EXPECT_TRUE(GetBattleMessages()->m_bOwned);
  EXPECT_EQ(GetBattleMessages()->GetTable(2).GetCount(), 2u);
  // The second load has to give back the first file's memory. If it kept both, the heap comparison
  // at the end would come up short.
  EXPECT_TRUE(GetBattleMessages()->Load()) << "a second load replaces the first";
  DestroyBattleMessages();
  EXPECT_EQ(GetBattleMessages(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

// Follows texts through the interface the battle state uses. Lookup returns the raw text with
// prefix and at sign, formatting strips them, and the log functions do both and fill in names. One
// store and one bound scenario list feed all the checks.
TEST_F(BattleMessagesArchiveTest, HudServicesServeTheStore) {
  CLinkDataWriter writer;
  writer.SetPlain(kBattleMessageFileId, tools::BuildBattleMessageFile(SampleFile()));
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  CreateBattleMessages();
  RegisterBattleHudServicesImpl();
  IBattleHudServices* pHud = GetBattleHudServices();
  ASSERT_NE(pHud, nullptr);

  const Bytes scenario = tools::BuildMesTable({"05first %s", "41voiced@77"});
  // Bit 1 marks the second scenario text, "41voiced@77", as logged.
  const uint8_t abyFlags[1] = {0x02};
  S_SCENARIO_MESSAGE_LIST list;
  list.m_pTexts = scenario.data();
  list.m_nTextBytes = scenario.size();
  list.m_dwCount = 2;
  list.m_pLogFlags = abyFlags;
  list.m_nLogFlagBytes = 1;
  BindMessageList(kScenarioMessageListSecond, list);

  struct SCase {
    uint32_t dwList, dwMessage, dwArgument;
    const char* pszExpected;
  };
  // For the unit lines the message is the kind and the argument is the row, so (2, 1) reads entry
  // 1 * 7 + 2 = 9. Kind 9 and row 5 fall outside the 14 entries. An unbound list and the unknown
  // list 77 also give an empty text, not null.
  for (const SCase& c : {SCase{kBattleMessageListSecond, 1, 0, "41voiced@77"},
                         SCase{kBattleMessageListFirst, 0, 0, ""},
                         SCase{kBattleMessageListTexts, 2, 0, "20three"},
                         SCase{kBattleMessageListShort, 1, 0, "short 1"},
                         SCase{kBattleMessageListShort, 6, 0, ""},
                         SCase{kBattleMessageListUnitLines, 2, 1, "row 1 kind 2"},
                         SCase{kBattleMessageListUnitLines, 9, 1, ""},
                         SCase{kBattleMessageListUnitLines, 2, 5, ""},
                         SCase{kBattleMessageListUnitLines2, 0, 0, "five"},
                         SCase{77, 0, 0, ""}}) {
    EXPECT_STREQ(pHud->GetBattleMessageText(c.dwList, c.dwMessage, c.dwArgument), c.pszExpected)
        << c.dwList << " " << c.dwMessage;
  }
  EXPECT_TRUE(pHud->IsBattleMessageLogged(kBattleMessageListSecond, 1));
  EXPECT_FALSE(pHud->IsBattleMessageLogged(kBattleMessageListSecond, 0));
  EXPECT_TRUE(pHud->IsBattleMessageLogged(kBattleMessageListTexts, 1));
  EXPECT_FALSE(pHud->IsBattleMessageLogged(kBattleMessageListShort, 1));

  S_BATTLE_MESSAGE_FORMAT format;
  char szOut[64];
  pHud->FormatBattleMessage("41voiced@77", &format, szOut, sizeof(szOut));
  EXPECT_STREQ(szOut, "voiced");
  EXPECT_EQ(format.m_dwVoiceId, 77u);
  EXPECT_EQ(format.m_dwSoundKind, 1u);
  S_BATTLE_MESSAGE_FORMAT shortLine;
  // With this flag the line takes the plain path: "73" stays in the text and %s is not filled. The
  // size of 3 then leaves room for "73" and the terminator.
  shortLine.m_bNoColourCodes = true;
  pHud->FormatBattleMessage("73%s", &shortLine, szOut, 3);
  EXPECT_STREQ(szOut, "73") << "no prefix, no places, cut to the buffer";
  EXPECT_EQ(shortLine.m_dwSoundKind, 5u);

  // The same buffer serves all the lookups below, so an index outside its table must write an
  // empty string. If it returned without writing, the name from the previous call would still be
  // there.
  char szName[64];
  GetBattleNameText(kBattleNameOfficer, 0, szName, sizeof(szName));
  EXPECT_STREQ(szName, GetOfficerNameText(0));
  EXPECT_STRNE(szName, "");
  GetBattleNameText(kBattleNameOfficer, 394, szName, sizeof(szName));
  EXPECT_STREQ(szName, "");
  GetBattleNameText(kBattleNameArmy, 3, szName, sizeof(szName));
  EXPECT_STREQ(szName, GetArmyName(3));
  GetBattleNameText(kBattleNameArmy, 17, szName, sizeof(szName));
  EXPECT_STREQ(szName, "");
  GetBattleNameText(kBattleNameNumber, -12, szName, sizeof(szName));
  EXPECT_STREQ(szName, "-12");
  GetBattleNameText(kBattleNameBase, 0, szName, sizeof(szName));
  EXPECT_STREQ(szName, "") << "no battle";
  GetBattleNameText(kBattleNameNone, 0, szName, sizeof(szName));
  EXPECT_STREQ(szName, "");

  // Text 1 of the first table is "10%s fell to %s". The prefix is dropped and the two names fill
  // the places in order.
  FormatLogBattleText(1, "Ann", 0, "Bo", 2, szOut, sizeof(szOut));
  EXPECT_STREQ(szOut, "Ann fell to Bo");
  // Reads text 0 of the scenario list bound above, "05first %s", without its prefix and with
  // officer 0's name in the place.
  FormatLogMessage(0, 72, 3, 0, szOut, sizeof(szOut));
  EXPECT_EQ(std::string(szOut), std::string("first ") + GetOfficerNameText(0));
}

TEST(OfficerNames, EveryRowHasItsOwnName) {
  std::vector<std::string> names;
  for (uint32_t n = 0; n < kOfficerNameCount; ++n) names.emplace_back(GetOfficerNameText(n));
  // Sorting brings equal names together, so comparing neighbours is enough to find a duplicate. It
  // also shows that at most one name is empty.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_STREQ(GetOfficerNameText(kOfficerNameCount), "");
}

// The dialogue table: rows of seven kinds per (group, slot); the relation lists pick
// the slot, the game mode's bit 12 turns some pairs of some scenarios to the ranked slot.
class RelationLines : public testing::Test {
 protected:
  // Builds a table in which each text names its own index, so an answer tells exactly which entry
  // was read. Unit data and game mode are global, so what the tests change is saved first.
  void SetUp() override {
    m_dwSavedFlags = GetGameModeState().m_dwFlags;
    m_nSavedScenario = GetGameModeState().m_nScenario;
    // 47 groups of 6 slots with 7 kinds each make 1974 lines, so the last valid index is 1973.
    std::vector<std::string> texts(47 * 6 * 7);
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = "line " + std::to_string(i);
    m_Block = tools::BuildMesTable(texts);
    m_Table.Attach(m_Block.data(), m_Block.size());
    for (uint32_t u : {1u, 3u, 4u, 5u, 11u, 12u, 14u, 28u, 466u}) {
      m_aSaved.push_back(*GetUnitTypeData(u));
      // The rank equals the unit's id, which makes rank order easy to read in the cases: unit 3
      // ranks below unit 5, and 466 ranks above the others.
      GetUnitTypeData(u)->m_nWord[1] = static_cast<int32_t>(u);  // rank
      GetUnitTypeData(u)->m_nWord[2] = 2;                        // line group
    }
  }
  void TearDown() override {
    size_t i = 0;
    // The ids must be in the same order as in SetUp, because the saved entries are matched by
    // position and not by id.
    for (uint32_t u : {1u, 3u, 4u, 5u, 11u, 12u, 14u, 28u, 466u}) *GetUnitTypeData(u) = m_aSaved[i++];
    GetGameModeState().m_dwFlags = m_dwSavedFlags;
    GetGameModeState().m_nScenario = m_nSavedScenario;
  }
  static std::string Line(uint32_t dwSlot, uint32_t dwKind) {
    return "line " + std::to_string((dwSlot + 2 * 6) * 7 + dwKind);
  }
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedScenario = 0;
  std::vector<S_UNIT_TYPE> m_aSaved;
  Bytes m_Block;
  CMesTable m_Table;
};

// A listener found in the speaker's relation list gives slot 2 for the first entry and 3 for the
// second. Without a match, rank decides: slot 1 when the speaker ranks lower and 0 when it ranks
// higher. Bit 12 sends certain pairs to the rank rule in certain scenarios even though they are
// listed, as 4 to 1 shows with slot 0 instead of 3.
TEST_F(RelationLines, SlotsByRelationScenarioPairsAndRank) {
  struct SCase {
    const char* pszWhat;
    bool bBit12;
    int32_t nScenario;
    uint32_t a, b, k, dwSlot;
  };
  const SCase kCases[] = {
      {"11 speaks to 12, first in its list", false, 0, 11, 12, 3, 2},
      {"11 to 14, second in its list", false, 0, 11, 14, 0, 3},
      {"scenario 0 trio under bit 12: rank", true, 0, 11, 12, 3, 1},
      {"scenario 0 trio reversed: rank", true, 0, 12, 11, 3, 0},
      {"4 to 1 in scenario 0 under bit 12", true, 0, 4, 1, 6, 0},
      {"4 to 1 without bit 12", false, 0, 4, 1, 6, 3},
      {"4 to 1 in scenario 8 under bit 12", true, 8, 4, 1, 6, 0},
      {"5 to 28 in scenario 1 under bit 12", true, 1, 5, 28, 1, 1},
      {"5 to 28 in scenario 2 under bit 12", true, 2, 5, 28, 1, 2},
      {"14 to 11, no special pair in scenario 6", true, 6, 14, 11, 0, 3},
      {"no match, lower rank speaks up", false, 0, 3, 5, 0, 1},
      {"no match, higher rank", false, 0, 5, 3, 0, 0},
      {"player slot 466 as listener", false, 0, 3, 466, 0, 1},
  };
  for (const SCase& c : kCases) {
    GetGameModeState().m_dwFlags = c.bBit12 ? 1u << 12 : 0;
    GetGameModeState().m_nScenario = c.nScenario;
    EXPECT_EQ(std::string(GetRelationLineText(m_Table, c.a, c.b, c.k)), Line(c.dwSlot, c.k)) << c.pszWhat;
  }
  GetGameModeState().m_dwFlags = 0;
  // Without its own check, kind 7 would land on kind 0 of the next slot, which is a valid entry
  // with the wrong text.
  EXPECT_STREQ(GetRelationLineText(m_Table, 11, 12, 7), "") << "kind above 6";
  EXPECT_STREQ(GetRelationLineText(m_Table, 467, 12, 0), "") << "speaker above 466";
  EXPECT_STREQ(GetRelationLineText(m_Table, 11, 467, 0), "") << "listener above 466";
  GetUnitTypeData(11)->m_nWord[2] = 47;
  EXPECT_STREQ(GetRelationLineText(m_Table, 11, 12, 0), "") << "group 47";
  // The last group: (46 * 6 + 2) * 7 + 0 = 1946. Together with group 47 just above, this fixes the
  // limit from both sides.
  GetUnitTypeData(11)->m_nWord[2] = 46;
  EXPECT_STREQ(GetRelationLineText(m_Table, 11, 12, 0), "line 1946");
  CMesTable small;
  const Bytes two = tools::BuildMesTable({"a", "b"});
  small.Attach(two.data(), two.size());
  EXPECT_STREQ(GetRelationLineText(small, 11, 12, 0), "") << "entry beyond the count";
}

// These lists count slots from 1, and a pair without a match gets slot 0 whatever the ranks: 3 to
// 5 gives 0 here, where the rank rule gives 1. Under bit 12 in scenario 1 the listed pair falls
// back to slot 0 in both directions, while scenario 0 leaves the first of them at its list slot.
TEST_F(RelationLines, FiveEntryListsOfTheSecondSet) {
  GetGameModeState().m_dwFlags = 0;
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 11, 3, 2)), Line(2, 2)) << "second entry: slot 2";
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 3, 11, 2)), Line(1, 2)) << "first entry: slot 1";
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 3, 5, 2)), Line(0, 2)) << "no match: slot 0";
  GetGameModeState().m_dwFlags = 1u << 12;
  GetGameModeState().m_nScenario = 1;
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 11, 3, 2)), Line(0, 2));
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 3, 11, 2)), Line(0, 2));
  GetGameModeState().m_nScenario = 0;
  EXPECT_EQ(std::string(GetRelationLineText5(m_Table, 11, 3, 2)), Line(2, 2));
}

}  // namespace
