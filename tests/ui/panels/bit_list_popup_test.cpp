// The skill list popup: which skills an item lists, how the panel opens, stays, squeezes
// shut and reopens, where its frame, labels and texts lie, and what it queues.
#include "ui/panels/bit_list_popup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "tests/ui/panels/panels_fixture.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Feeds the popup weapon slots and horse records and checks its state, rows, sprite positions and
// queued range. An open call turns the item's skill bits into rows, Update lays the panel out and
// moves it from open through closing to hidden, and Draw queues it. The caller keeps the panel up
// by repeating the open call before each Update; once those calls stop, the panel starts to close
// by itself. Expected labels are built with the same setter the panel uses, so the tests pin cells
// and positions rather than texture coordinates.
S_WEAPON_SLOT Weapon(uint32_t dwSkills, uint32_t dwId = 10) {
  S_WEAPON_SLOT slot;
  slot.m_dwWeaponId = dwId;
  slot.m_dwAbilityBits = dwSkills;
  return slot;
}

// Breed 2 counts as a horse that exists, just as weapon identifier 10 above counts as a filled
// slot. Tests of empty items override these defaults and leave the skills set, so that emptiness
// alone must stop the popup.
S_HORSE_RECORD Horse(int32_t iSkills, int32_t iCoat = 2) {
  S_HORSE_RECORD horse;
  horse.m_iBreed = iCoat;
  horse.m_iSkills = iSkills;
  return horse;
}

// Reads the first m_dwRowCount entries and no more, because the rest of the array has no meaning
// for the current item.
std::vector<uint32_t> ListedBits(const CBitListPopup& popup) {
  return std::vector<uint32_t>(popup.m_adwBit, popup.m_adwBit + popup.m_dwRowCount);
}

class BitListPopupTest : public ui_test::PanelTest {
 protected:
  // Draw queues a pointer into the popup itself, so the popup must stay alive until the queue is
  // flushed. A member of the fixture lives through the whole test.
  std::unique_ptr<CBitListPopup> m_pPopup = std::make_unique<CBitListPopup>();
};

TEST_F(BitListPopupTest, OpenListsTheLowestSetBitsOfItsMask) {
  struct SCase {
    const char* pszName;
    bool bWeapon;
    uint32_t dwMask;
    std::vector<uint32_t> bits;
  };
  // Rows fill from bit 0 upwards, at most five for a weapon and four for a horse. 0x202 gives bits
  // 1 and 9; 0xFC00 | 0x100 loses bits 10 to 15 and keeps 8; 0x80000800 | 0x30 loses bits 31 and
  // 11 and keeps 4 and 5.
  const SCase cases[] = {
      {"weapon with all ten: five lowest", true, 0x3FF, {0, 1, 2, 3, 4}},
      {"weapon with two", true, 0x202, {1, 9}},
      {"weapon bits past 9 are not skills", true, 0xFC00 | 0x100, {8}},
      {"horse with all eleven: four lowest", false, 0x7FF, {0, 1, 2, 3}},
      {"horse's highest skill", false, 0x400, {10}},
      {"horse bits past 10 and the sign bit ignored", false, 0x80000800 | 0x30, {4, 5}},
  };
  for (const SCase& c : cases) {
    // A fresh popup for each case, so rows or a state left by the previous one cannot make a case
    // pass.
    CBitListPopup popup;
    if (c.bWeapon) {
      const S_WEAPON_SLOT slot = Weapon(c.dwMask);
      popup.OpenFromMask10(&slot);
    } else {
      // The mask with bit 31 set becomes a negative m_iSkills. A check such as "greater than 0"
      // would then wrongly treat the horse as having no skills.
      const S_HORSE_RECORD horse = Horse(static_cast<int32_t>(c.dwMask));
      popup.OpenFromMask11(&horse);
    }
    EXPECT_EQ(popup.m_dwState, CBitListPopup::kStateOpen) << c.pszName;
    EXPECT_EQ(popup.m_byKind, c.bWeapon ? 1 : 0) << c.pszName;
    EXPECT_EQ(ListedBits(popup), c.bits) << c.pszName;
  }
}

TEST_F(BitListPopupTest, ItemsWithoutSkillsOrWithoutAnItemNeverOpen) {
  const S_WEAPON_SLOT noSkills = Weapon(0);
  // Bits 10 to 31 are set and the ten skill bits are clear, so the mask has to be cut to its
  // skills before it is compared with zero.
  const S_WEAPON_SLOT onlyHighBits = Weapon(0xFFFFFC00u);
  const S_WEAPON_SLOT emptySlot = Weapon(0x3FF, kWeaponIdEmpty);
  const S_HORSE_RECORD noHorseSkills = Horse(0);
  const S_HORSE_RECORD emptyStall = Horse(0x7FF, kHorseBreedCount);
  const S_HORSE_RECORD negativeCoat = Horse(0x7FF, -1);
  // One popup takes all eight calls with no Update in between, so a single call that opened it
  // would still show in the state checked below.
  CBitListPopup popup;
  popup.OpenFromMask10(&noSkills);
  popup.OpenFromMask10(&onlyHighBits);
  popup.OpenFromMask10(&emptySlot);
  popup.OpenFromMask10(nullptr);
  popup.OpenFromMask11(&noHorseSkills);
  popup.OpenFromMask11(&emptyStall);
  popup.OpenFromMask11(&negativeCoat);
  popup.OpenFromMask11(nullptr);
  EXPECT_EQ(popup.m_dwState, CBitListPopup::kStateHidden);
  EXPECT_EQ(popup.m_dwRowCount, 0u);
  // A hidden popup must accept Update and Draw and queue nothing.
  popup.Update();
  popup.Draw();
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 0);

  // An open panel keeps its rows when an item without skills is offered.
  const S_WEAPON_SLOT two = Weapon(0x11);
  popup.OpenFromMask10(&two);
  // Moves the counter to 1, so that a restart by one of the two calls below could be told from no
  // change.
  popup.Update();
  popup.OpenFromMask10(&noSkills);
  popup.OpenFromMask11(nullptr);
  EXPECT_EQ(popup.m_dwState, CBitListPopup::kStateOpen);
  EXPECT_EQ(popup.m_dwCounter, 1u) << "the counter is not reset by an open call that lists nothing";
  EXPECT_EQ(ListedBits(popup), (std::vector<uint32_t>{0, 4}));
}

TEST_F(BitListPopupTest, ClosesTwoFramesAfterTheLastOpenOverEightAndReopensAtOnce) {
  const S_HORSE_RECORD horse = Horse(0x3);
  // Frames with an open call before the update: stays open.
  for (int i = 0; i < 5; ++i) {
    // The caller's normal frame: open first, then update. The repeated open call is what keeps the
    // panel from closing.
    m_pPopup->OpenFromMask11(&horse);
    m_pPopup->Update();
    ASSERT_EQ(m_pPopup->m_dwState, CBitListPopup::kStateOpen) << i;
    EXPECT_EQ(m_pPopup->m_Trans.m_dwEnable, 0u);
  }
  // No more open calls: the next update starts closing, eight frames of zoom, then hidden.
  std::vector<uint32_t> states;
  std::vector<float> scales;
  for (int i = 0; i < 10; ++i) {
    m_pPopup->Update();
    states.push_back(m_pPopup->m_dwState);
    // -1 stands for a frame that was not closing, so a frame in the wrong state also fails the
    // comparison of scales.
    scales.push_back(m_pPopup->m_dwState == CBitListPopup::kStateClosing ? m_pPopup->m_Trans.m_fScaleX : -1.0f);
  }
  // State 1 is closing and 11 is hidden: eight closing frames and then it stays hidden.
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 11, 11}));
  // 1 - (1 - cos(counter / 8 * pi / 2)) narrows x towards 0; y stays 1.
  for (uint32_t c = 0; c < 8; ++c) {
    // The scale is 1 on the first closing frame, about 0.707 at counter 4 and about 0.195 at
    // counter 7. It does not reach 0, because the panel is hidden on the frame after that.
    EXPECT_NEAR(scales[c], std::cos(static_cast<float>(c) / 8.0f * 1.5707964f), 1e-5f) << c;
  }
  // Reopened in the middle of closing: open at once, unsqueezed.
  m_pPopup->OpenFromMask11(&horse);
  // The first Update uses up the open call, the second starts closing at scale 1, and the third
  // narrows it to about 0.981. That leaves a real squeeze for the reopening to undo.
  m_pPopup->Update();
  m_pPopup->Update();
  m_pPopup->Update();
  ASSERT_EQ(m_pPopup->m_dwState, CBitListPopup::kStateClosing);
  m_pPopup->OpenFromMask11(&horse);
  // Checked before the next Update: the open call itself must leave the closing state.
  EXPECT_EQ(m_pPopup->m_dwState, CBitListPopup::kStateOpen);
  m_pPopup->Update();
  EXPECT_EQ(m_pPopup->m_dwState, CBitListPopup::kStateOpen);
  EXPECT_EQ(m_pPopup->m_Trans.m_dwEnable, 0u);
  EXPECT_FLOAT_EQ(m_pPopup->m_Trans.m_fScaleX, 1.0f);
}

TEST_F(BitListPopupTest, RowsLieCentredOnTheScreenWithTheirLabelsAndTexts) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  struct SCase {
    bool bWeapon;
    uint32_t dwMask;
    int32_t nFirstCell;
    const char* (*pText)(uint32_t);
  };
  // 0x221 lists bits 0, 5 and 9, so three rows with label cells 71, 76 and 80. 0x402 lists bits 1
  // and 10, so two rows with cells 82 and 91. Ten weapon labels from 71 are followed directly by
  // the horse labels from 81.
  for (const SCase& c : {SCase{true, 0x221, 71, GetWeaponSkillText}, SCase{false, 0x402, 81, GetHorseSkillText}}) {
    CBitListPopup popup;
    if (c.bWeapon) {
      const S_WEAPON_SLOT slot = Weapon(c.dwMask);
      popup.OpenFromMask10(&slot);
    } else {
      const S_HORSE_RECORD horse = Horse(static_cast<int32_t>(c.dwMask));
      popup.OpenFromMask11(&horse);
    }
    popup.Update();
    const uint32_t dwRows = popup.m_dwRowCount;
    // Half of each 32 unit row lies above the middle line at 360: three rows start at 312, two at
    // 328.
    const float fTop = 360.0f - static_cast<float>(dwRows) * 16.0f;
    // The frame's middle quad spans 192..1088 and the rows' height.
    const CPrimQuad& middle = popup.m_aFrame[4];
    // Entries 0 and 1 of the positions are the quad's left and top, entries 6 and 7 its right and
    // bottom.
    EXPECT_FLOAT_EQ(middle.m_afPos[0], 192.0f) << c.bWeapon;
    EXPECT_FLOAT_EQ(middle.m_afPos[1], fTop) << c.bWeapon;
    EXPECT_FLOAT_EQ(middle.m_afPos[6], 1088.0f) << c.bWeapon;
    EXPECT_FLOAT_EQ(middle.m_afPos[7], fTop + 32.0f * static_cast<float>(dwRows)) << c.bWeapon;
    for (uint32_t i = 0; i < CBitListPopup::kRows; ++i) {
      const CBitListPopup::S_ROW& row = popup.m_aRow[i];
      if (i >= dwRows) {
        // The whole popup is queued as one range, so rows that are not in use have to be marked
        // hidden or they would be drawn along with the others.
        EXPECT_TRUE(row.m_Icon.m_Prim.IsHidden()) << i;
        for (const CPrimSprt& glyph : row.m_aGlyph) ASSERT_TRUE(glyph.m_Prim.IsHidden()) << i;
        continue;
      }
      const float fY = fTop + 32.0f * static_cast<float>(i);
      CPrimSprt expected;
      SetLabelSprite4x23(pHolder, &expected, c.nFirstCell + static_cast<int32_t>(popup.m_adwBit[i]), 192.0f, fY);
      EXPECT_FALSE(row.m_Icon.m_Prim.IsHidden()) << i;
      // Field by field: the sprites' padding bytes hold whatever their stack or heap held.
      const CPrimSprt& icon = row.m_Icon;
      EXPECT_TRUE(icon.m_Prim.m_dwFlags == expected.m_Prim.m_dwFlags && icon.m_pTexture == expected.m_pTexture &&
                  icon.m_fU0 == expected.m_fU0 && icon.m_fV0 == expected.m_fV0 && icon.m_fU1 == expected.m_fU1 &&
                  icon.m_fV1 == expected.m_fV1 && icon.m_dwColor == expected.m_dwColor &&
                  icon.m_fX0 == expected.m_fX0 && icon.m_fY0 == expected.m_fY0 && icon.m_fX1 == expected.m_fX1 &&
                  icon.m_fY1 == expected.m_fY1 && icon.m_fDepth == expected.m_fDepth)
          << "label of row " << i;
      // The text starts at the pen, one glyph per drawable byte, the rest blank and shown.
      EXPECT_FLOAT_EQ(row.m_aGlyph[0].m_fX0, 328.0f) << i;
      EXPECT_FLOAT_EQ(row.m_aGlyph[0].m_fY0, fY + 2.0f) << i;
      // 28 units high from 2 below the row's top, which leaves 2 units free at the bottom of the
      // 32.
      EXPECT_FLOAT_EQ(row.m_aGlyph[0].m_fY1 - row.m_aGlyph[0].m_fY0, 28.0f) << i;
      // Blank glyphs behind the text count as shown as well, and the quad count in the draw test
      // relies on that.
      for (const CPrimSprt& glyph : row.m_aGlyph) ASSERT_FALSE(glyph.m_Prim.IsHidden()) << i;
      // The glyph index equals the byte index because the texts hold no line break, which the next
      // test checks. The limit 328 + 760 = 1088 is the right edge of the frame's middle quad.
      const float fRight = row.m_aGlyph[std::strlen(c.pText(popup.m_adwBit[i])) - 1].m_fX1;
      EXPECT_LE(fRight, 328.0f + 760.0f + 0.01f) << "the text fits its 760 units, row " << i;
    }
  }
}

TEST_F(BitListPopupTest, SkillTextsAreOneLineEachAndEmptyPastTheTables) {
  for (uint32_t b = 0; b < kWeaponSkillCount; ++b) {
    EXPECT_GT(std::strlen(GetWeaponSkillText(b)), 0u) << b;
    EXPECT_EQ(std::strchr(GetWeaponSkillText(b), '\n'), nullptr) << b;
  }
  for (uint32_t b = 0; b < kHorseSkillCount; ++b) {
    EXPECT_GT(std::strlen(GetHorseSkillText(b)), 0u) << b;
    EXPECT_EQ(std::strchr(GetHorseSkillText(b), '\n'), nullptr) << b;
  }
  // An index past the table gives an empty string, not null, so callers can pass the result
  // straight to strlen. The largest index must not slip past the limit through a signed
  // comparison.
  EXPECT_STREQ(GetWeaponSkillText(kWeaponSkillCount), "");
  EXPECT_STREQ(GetHorseSkillText(kHorseSkillCount), "");
  EXPECT_STREQ(GetHorseSkillText(0xFFFFFFFFu), "");
}

TEST_F(BitListPopupTest, DrawQueuesTheWholePanelAsOneRangeUnlessTheQueueIsFull) {
  const S_WEAPON_SLOT slot = Weapon(0x7);
  m_pPopup->OpenFromMask10(&slot);
  m_pPopup->Update();
  CPrimQueue* pQueue = GetPrimQueue();
  m_pPopup->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  // The range runs from m_Trans to just past m_TransEnd, so the order of the popup's members is
  // the order of drawing. A sprite declared outside these two would not be drawn.
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, PrimHeader(&m_pPopup->m_Trans));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&m_pPopup->m_TransEnd + 1));
  FlushQueue();
  // Nine frame quads, three labels and three rows of 128 glyphs.
  EXPECT_EQ(DrawnQuadCount(), 9u + 3u * (1u + CBitListPopup::kRowGlyphs));

  // A full queue drops the panel this frame.
  CPrimSprt filler;
  // Fills the queue to its limit with ranges that all point to one sprite, so the panel's own
  // range finds no place.
  for (int32_t i = 0; i < CPrimQueue::kMaxRanges; ++i) pQueue->AddRange(PrimHeader(&filler), sizeof filler);
  m_pPopup->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), CPrimQueue::kMaxRanges);
  for (int32_t i = 0; i < CPrimQueue::kMaxRanges; ++i) {
    ASSERT_NE(pQueue->GetRanges()[i].pFirst, PrimHeader(&m_pPopup->m_Trans)) << i;
  }
  // Flushed while filler still exists, as the queued ranges point at this local variable.
  FlushQueue();
}

TEST_F(BitListPopupTest, WhatIsQueuedAfterAClosingPanelIsNotSqueezedWithIt) {
  const S_HORSE_RECORD horse = Horse(0x1);
  m_pPopup->OpenFromMask11(&horse);
  // One Update while open, then four closing ones: the counter is at 3 and the width at about
  // 0.83, so the zoom is in use when the panel is drawn.
  for (int i = 0; i < 5; ++i) m_pPopup->Update();
  ASSERT_EQ(m_pPopup->m_dwState, CBitListPopup::kStateClosing);
  ASSERT_EQ(m_pPopup->m_Trans.m_dwEnable, 1u);
  m_pPopup->Draw();
  CPrimSprt after;
  after.m_fX1 = after.m_fY1 = 8.0f;
  GetPrimQueue()->AddRange(PrimHeader(&after), sizeof after);
  FlushQueue();
  const std::vector<const void*> calls = VertexProgramCalls();
  // Needs at least one call that sets the zoom's program and one that clears it. If m_TransEnd did
  // not clear it, the last call would not be null and the sprite queued afterwards would be
  // squeezed too.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_NE(calls.front(), nullptr) << "the panel is drawn through the zoom";
  EXPECT_EQ(calls.back(), nullptr) << "the zoom is off again before the next range";
}

}  // namespace
