/*
 * Checks a log that keeps 64 entries in a ring, and up to eight map marks that wait to be copied
 * into the next entry. Marks come first: a writer stamps its entry with the frame it is given and
 * copies the cells of the marks set so far, so the order of the calls decides what an entry shows.
 * The message and party writers leave the marks standing, the list-message writer clears them.
 * ReadLogEntryForDisplay then turns a stored entry into places, a text kind and parameters.
 */
#include "battle/records/battle_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace battle_log_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each field has a free value of its own. 96 marks a free cell because real cells end at 95,
// whereas 0 would read as the cell at the origin.
void ExpectEmptyEntry(const S_BATTLE_LOG_ENTRY& e) {
  EXPECT_EQ(e.m_nTime, -1);
  EXPECT_EQ(e.m_wValue[0], 0);
  EXPECT_EQ(e.m_wValue[1], 0);
  EXPECT_EQ(e.m_byKind[0], 5);
  EXPECT_EQ(e.m_byKind[1], 5);
  EXPECT_EQ(e.m_bySide[0], 3);
  EXPECT_EQ(e.m_bySide[1], 3);
  for (const auto& cell : e.m_byCells) {
    EXPECT_EQ(cell[0], 96);
    EXPECT_EQ(cell[1], 96);
  }
  EXPECT_EQ(e.m_byType, 3);
  EXPECT_EQ(e.m_byText, 0);
}

TEST(BattleLog, AFreshOrResetLogIsEmptyWithFreeMarks) {
  auto pLog = std::make_unique<CBattleLog>();
  for (const S_BATTLE_LOG_ENTRY& e : pLog->m_Entry) ExpectEmptyEntry(e);
  for (const auto& mark : pLog->m_Mark) EXPECT_EQ(mark[0], 96);
  EXPECT_EQ(pLog->m_nNext, 0u);
  EXPECT_EQ(pLog->CountEntries(), 0u);

  // One mark goes into the party entry and one is still waiting when Reset runs, so the reset has
  // to clear the entries, the marks and the write position.
  pLog->AddMark({1000.0f, 0.0f, 2000.0f, 1.0f});
  pLog->AddPartyEntry(17, 4, 120, 0, 5, 0, 3, 60);
  pLog->AddMark({1000.0f, 0.0f, 2000.0f, 1.0f});
  pLog->Reset();
  for (const S_BATTLE_LOG_ENTRY& e : pLog->m_Entry) ExpectEmptyEntry(e);
  for (const auto& mark : pLog->m_Mark) EXPECT_EQ(mark[1], 96);
  EXPECT_EQ(pLog->m_nNext, 0u);
  EXPECT_EQ(pLog->CountEntries(), 0u);
}

TEST(BattleLog, WritersFillTheirFieldsStampTheFrameAndAdvance) {
  auto pLog = std::make_unique<CBattleLog>();
  pLog->AddMessageEntry(12, 300, 2, 70000, 600);
  const S_BATTLE_LOG_ENTRY& msg = pLog->m_Entry[0];
  EXPECT_EQ(msg.m_nTime, 600);
  EXPECT_EQ(msg.m_byType, 1);
  EXPECT_EQ(msg.m_byText, 12);
  EXPECT_EQ(msg.m_wValue[0], 300);
  // The field has 16 bits, so 70000 is stored as 70000 - 65536 = 4464.
  EXPECT_EQ(msg.m_wValue[1], static_cast<uint16_t>(70000));
  EXPECT_EQ(msg.m_bySide[0], 2);
  EXPECT_EQ(msg.m_byKind[0], 5);  // left as it was

  pLog->AddPartyEntry(17, 4, 120, 0, 5, 0, 3, 601);
  const S_BATTLE_LOG_ENTRY& party = pLog->m_Entry[1];
  EXPECT_EQ(party.m_nTime, 601);
  EXPECT_EQ(party.m_byType, 2);
  EXPECT_EQ(party.m_byText, 17);
  EXPECT_EQ(party.m_byKind[0], 4);
  EXPECT_EQ(party.m_byKind[1], 5);
  EXPECT_EQ(party.m_wValue[0], 120);
  EXPECT_EQ(party.m_bySide[0], 0);
  EXPECT_EQ(party.m_bySide[1], 3);

  // The list-message writer sets only type and number (the rest stays from the old
  // entry) and then clears the marks.
  pLog->m_Entry[2].m_wValue[0] = 4444;
  // 500 / 1000 rounds down to cell 0, so the entry's first cell becomes 0 while its second stays
  // free.
  pLog->AddMark({500.0f, 0.0f, 500.0f, 1.0f});
  pLog->AddListMessageEntry(9, 602);
  const S_BATTLE_LOG_ENTRY& list = pLog->m_Entry[2];
  EXPECT_EQ(list.m_byType, 0);
  EXPECT_EQ(list.m_byText, 9);
  EXPECT_EQ(list.m_nTime, 602);
  EXPECT_EQ(list.m_wValue[0], 4444);
  EXPECT_EQ(list.m_byCells[0][0], 0);
  EXPECT_EQ(list.m_byCells[1][0], 96);
  EXPECT_EQ(pLog->m_Mark[0][0], 96);
  EXPECT_EQ(pLog->m_nNext, 3u);
  EXPECT_EQ(pLog->CountEntries(), 3u);
  // Addresses are compared, not contents: 0 is the entry written last, at index 2, and 2 steps
  // back from it is index 0.
  EXPECT_EQ(&pLog->GetNewestEntry(0), &list);
  EXPECT_EQ(&pLog->GetNewestEntry(2), &msg);
}

TEST(BattleLog, SixtyFiveEntriesOverwriteTheFirstAndCountSixtyFour) {
  auto pLog = std::make_unique<CBattleLog>();
  // Times 1000 to 1063 fill the ring; the last write, i = 64, lands on index 0 again with time
  // 1064 and leaves the next index at 1.
  for (uint32_t i = 0; i < 65; ++i) pLog->AddPartyEntry(i % 53, 5, 0, 3, 5, 0, 3, 1000 + i);
  EXPECT_EQ(pLog->m_nNext, 1u);
  EXPECT_EQ(pLog->m_Entry[0].m_nTime, 1064);  // the first entry has been overwritten
  EXPECT_EQ(pLog->m_Entry[1].m_nTime, 1001);
  EXPECT_EQ(pLog->GetNewestEntry(0).m_nTime, 1064);
  // 63 steps back from index 0 wrap round to index 1, the oldest entry left.
  EXPECT_EQ(pLog->GetNewestEntry(63).m_nTime, 1001);
  EXPECT_EQ(pLog->CountEntries(), 64u);
}

TEST(BattleLog, MarksTakeTheCellOfThePositionClampedToTheGridAndANinthIsIgnored) {
  // Positions and the cell they mark.
  const struct {
    // Cells are 1000 units wide, so 999.9 is in cell 0 and 1000 in cell 1. Each axis is clamped by
    // itself: below the grid gives 0, beyond it 95, and NaN gives 0 without spoiling the other
    // axis. Converting NaN or an infinity to an integer is undefined in C++, so the limits have to
    // apply before the conversion.
    float m_fX, m_fZ;
    int32_t m_nCellX, m_nCellZ;
  } aMark[] = {
      {0.0f, 0.0f, 0, 0},         {999.9f, 1000.0f, 0, 1},    {95999.0f, 95000.5f, 95, 95},
      {96000.0f, 1.0e9f, 95, 95}, {-1.0f, -50000.0f, 0, 0},   {kNaN, 2500.0f, 0, 2},
      {12345.6f, kNaN, 12, 0},    {-INFINITY, INFINITY, 0, 95},
  };
  auto pLog = std::make_unique<CBattleLog>();
  for (const auto& m : aMark) pLog->AddMark({m.m_fX, 0.0f, m.m_fZ, 1.0f});
  pLog->AddMark({50000.0f, 0.0f, 50000.0f, 1.0f});  // a ninth place
  // The ninth place would be cell 50, 50; it must not push out one of the eight.
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(pLog->m_Mark[i][0], aMark[i].m_nCellX) << "mark " << i;
    EXPECT_EQ(pLog->m_Mark[i][1], aMark[i].m_nCellZ) << "mark " << i;
  }
  pLog->AddMessageEntry(1, 0, 0, 0, 5);
  const S_BATTLE_LOG_ENTRY& e = pLog->m_Entry[0];
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(e.m_byCells[i][0], aMark[i].m_nCellX) << "cell " << i;
    EXPECT_EQ(e.m_byCells[i][1], aMark[i].m_nCellZ) << "cell " << i;
  }
  // The writers keep the marks; the next entry repeats them until they are cleared.
  pLog->ClearMarks();
  pLog->AddMessageEntry(2, 0, 0, 0, 6);
  for (const auto& cell : pLog->m_Entry[1].m_byCells) EXPECT_EQ(cell[0], 96);
}

TEST(BattleLog, DisplayGivesThePlacesUpToTheFirstFreeCellAndWhichTextToShow) {
  auto pLog = std::make_unique<CBattleLog>();
  pLog->AddMark({2500.0f, 0.0f, 7900.0f, 1.0f});
  pLog->AddMark({0.0f, 0.0f, 95999.0f, 1.0f});
  pLog->AddPartyEntry(17, 4, 120, 1, 5, 0, 3, 10);
  pLog->ClearMarks();
  pLog->AddPartyEntry(53, 4, 1, 0, 2, 2, 2, 11);
  pLog->AddMessageEntry(40, 7, 1, 9, 12);
  pLog->AddListMessageEntry(6, 13);
  pLog->AddListMessageEntry(8, 14);

  S_BATTLE_LOG_DISPLAY view;
  ReadLogEntryForDisplay(pLog->m_Entry[0], 8, 60, &view);
  ASSERT_EQ(view.m_dwPlaceCount, 2u);
  // A place is the middle of its cell, not the position marked: 7900 falls in cell 7 and comes
  // back as 7500, and 0 comes back as 500.
  EXPECT_EQ(view.m_fPlace[0][0], 2500.0f);
  EXPECT_EQ(view.m_fPlace[0][1], 7500.0f);
  EXPECT_EQ(view.m_fPlace[1][0], 500.0f);
  EXPECT_EQ(view.m_fPlace[1][1], 95500.0f);
  EXPECT_EQ(view.m_dwTextKind, S_BATTLE_LOG_DISPLAY::kTextBattleText);
  EXPECT_EQ(view.m_dwText, 17u);
  EXPECT_TRUE(view.m_Party[0].m_bShown);
  EXPECT_EQ(view.m_Party[0].m_dwKind, 4u);
  EXPECT_EQ(view.m_Party[0].m_dwValue, 120u);
  EXPECT_EQ(view.m_Party[0].m_dwSide, 1u);
  // The second party was written with kind 5, the free value, so it is not shown.
  EXPECT_FALSE(view.m_Party[1].m_bShown);

  // Text 53 is below the count of 60, so its empty result comes from the number itself. Text 17
  // with a count of 17 is the first one out of range, yet the entry keeps its two places.
  const struct {
    const char* m_pszWhat;
    uint32_t m_dwEntry, m_dwListCount, m_dwTextCount;
    uint32_t m_dwKind, m_dwText, m_dwPlaces;
  } aCases[] = {
      {"battle text 53", 1, 8, 60, S_BATTLE_LOG_DISPLAY::kTextEmpty, 0, 0},
      {"battle text past the list", 0, 8, 17, S_BATTLE_LOG_DISPLAY::kTextEmpty, 0, 2},
      {"script message", 2, 8, 60, S_BATTLE_LOG_DISPLAY::kTextScriptMessage, 40, 0},
      {"list message", 3, 8, 60, S_BATTLE_LOG_DISPLAY::kTextListMessage, 6, 0},
      {"list message past the list", 4, 8, 60, S_BATTLE_LOG_DISPLAY::kTextEmpty, 0, 0},
      {"empty entry", 5, 8, 60, S_BATTLE_LOG_DISPLAY::kTextEmpty, 0, 0},
  };
  for (const auto& c : aCases) {
    ReadLogEntryForDisplay(pLog->m_Entry[c.m_dwEntry], c.m_dwListCount, c.m_dwTextCount, &view);
    EXPECT_EQ(view.m_dwTextKind, c.m_dwKind) << c.m_pszWhat;
    EXPECT_EQ(view.m_dwText, c.m_dwText) << c.m_pszWhat;
    EXPECT_EQ(view.m_dwPlaceCount, c.m_dwPlaces) << c.m_pszWhat;  // written with no marks: no place
  }
  // The three parameters are the entry's first value, first side and second value, in the order
  // the writer took them.
  ReadLogEntryForDisplay(pLog->m_Entry[2], 8, 60, &view);
  EXPECT_EQ(view.m_dwParam[0], 7u);
  EXPECT_EQ(view.m_dwParam[1], 1u);
  EXPECT_EQ(view.m_dwParam[2], 9u);
  ReadLogEntryForDisplay(pLog->m_Entry[3], 8, 60, &view);
  EXPECT_EQ(view.m_Party[0].m_dwSide, 3u);  // list messages name no side: colour 3
  EXPECT_EQ(view.m_Party[1].m_dwSide, 3u);
  // An entry written with no marks carries 96 in all sixteen cell bytes.
  for (const auto& cell : pLog->m_Entry[1].m_byCells) {
    EXPECT_EQ(cell[0], 96);
    EXPECT_EQ(cell[1], 96);
  }
}

TEST(BattleLog, ARestoredImageWithAnIndexPastTheRingStaysInside) {
  auto pLog = std::make_unique<CBattleLog>();
  // Raw bytes are copied out and back, so no constructor or writer gets to correct the index
  // before its first use.
  uint8_t abyImage[sizeof(CBattleLog)];
  std::memcpy(abyImage, pLog.get(), sizeof(abyImage));
  const uint32_t dwBadNext = 1000;
  std::memcpy(abyImage + offsetof(CBattleLog, m_nNext), &dwBadNext, 4);
  std::memcpy(static_cast<void*>(pLog.get()), abyImage, sizeof(abyImage));
  EXPECT_EQ(pLog->CountEntries(), 0u);
  pLog->AddPartyEntry(1, 5, 0, 3, 5, 0, 3, 7);
  // 1000 = 15 x 64 + 40, so the entry goes to index 40 and the next index becomes 41, which is
  // back inside the ring.
  EXPECT_EQ(pLog->m_Entry[1000 & 63].m_nTime, 7);
  EXPECT_EQ(pLog->m_nNext, (1000 & 63) + 1u);
}

}  // namespace battle_log_test
}  // namespace
