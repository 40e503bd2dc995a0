// The horse and weapon selection pages: appearing, releasing the offered or an owned
// item with the rows' fades, the player badges and markers, the notice, the glint, the
// panel and notice zooms, bad release items and what a frame queues.
#include "ui/panels/sel_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/ui/panels/panels_fixture.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Drives the selection pages frame by frame as an owner would: Setup fills the list, Offer puts an
// item in slot 0, and Update then advances the state and lays out rows, panel and notice before
// Draw queues them. An offer appears over 12 updates and then waits for a choice, which the tests
// make by writing the release item, the state and a zero counter. Releasing takes 8 updates; it
// leads to 12 of placing for an owned item, or straight back to idle for the offered one. Horses
// are told apart by the word number this helper gives them.
S_HORSE_RECORD HorseNamed(int32_t nWord) {
  S_HORSE_RECORD h;
  h.m_iBreed = nWord % 6;
  h.m_iNameAdjective = nWord;
  h.m_iNameNoun = nWord;
  h.m_iExperience = 100 * nWord;
  return h;
}

// Reads the page's members directly and takes a row's first name glyph as standing for the whole
// row.
class SelPageTest : public ui_test::PanelTest {
 protected:
  // The eight horses carry words 1 to 8 and land in list items 1 to 8, so an item's number equals
  // its noun. The player arguments count from 0, one less than the item: 2 selects item 3. A value
  // of 8 is past the last horse and means that the player has none.
  void SetUpHorsePage(int32_t nPlayer1, int32_t nPlayer2) {
    S_HORSE_RECORD horses[kHorseRecordCount];
    for (int32_t i = 0; i < 8; ++i) horses[i] = HorseNamed(i + 1);
    m_pHorse->Setup(horses, nPlayer1, nPlayer2);
    m_pHorse->m_Plate.m_nState = kWidgetShown;  // the owner opens the list
  }
  // Alpha of the name glyphs of item n's row (the list does not scroll: row block n).
  uint32_t RowAlpha(int32_t n) const { return m_pHorse->m_Plate.m_aRowBlock[n].m_aName[0].m_dwColor >> 24; }
  bool RowHidden(int32_t n) const { return m_pHorse->m_Plate.m_aRowBlock[n].m_aName[0].m_Prim.IsHidden(); }

  // The page is constructed with the fixture, before SetUp has made the common resources, so its
  // constructor must not depend on them.
  std::unique_ptr<CSelHrsPage> m_pHorse = std::make_unique<CSelHrsPage>();
};

TEST_F(SelPageTest, SetupFillsTheListAndThePlateKnowsItsPage) {
  SetUpHorsePage(2, 8);
  EXPECT_EQ(static_cast<void*>(m_pHorse->m_Plate.m_pPage), static_cast<void*>(m_pHorse.get()));
  // The plate's address must equal the page's, so no member may be placed ahead of it.
  EXPECT_EQ(static_cast<void*>(&m_pHorse->m_Plate), static_cast<void*>(m_pHorse.get())) << "the page begins with it";
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateIdle);
  // The breed count is one past the last valid breed and marks an empty slot. Slot 0 stays so
  // until something is offered.
  EXPECT_EQ(m_pHorse->m_aList[0].m_iBreed, kHorseBreedCount);
  EXPECT_EQ(m_pHorse->m_aList[3].m_iNameNoun, 3);
  EXPECT_EQ(m_pHorse->m_anSelected[0], 3);
  EXPECT_EQ(m_pHorse->m_anSelected[1], -1) << "horse 8 is none";
  const CListPlate& plate = m_pHorse->m_Plate;
  // Nine items are the offer's slot plus eight owned horses. The empty slot still counts, which
  // keeps the owned rows at fixed places.
  EXPECT_EQ(plate.m_nItemCount, 9);
  EXPECT_EQ(plate.m_nVisibleRows, 9);
  EXPECT_EQ(plate.m_nCursor, -1);
  EXPECT_FLOAT_EQ(plate.m_fRowWidth, 352.0f);
  m_pHorse->Update();
  // Rows 40 apart from (172, 176); the empty slot 0's row hidden.
  EXPECT_TRUE(RowHidden(0));
  EXPECT_FLOAT_EQ(m_pHorse->m_Plate.m_aRowBlock[1].m_aName[0].m_fY0, 176.0f + 40.0f + 5.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_Plate.m_aRowBlock[1].m_aName[0].m_fX0, 172.0f + 46.0f);
  EXPECT_EQ(RowAlpha(1), 255u);
  // Idle: no panel, no notice; the list alone is queued.
  m_pHorse->Draw();
  // A queued range is recognised by the address of its first primitive, here the panel's
  // transform.
  for (int32_t i = 0; i < GetPrimQueue()->GetRangeCount(); ++i) {
    EXPECT_NE(GetPrimQueue()->GetRanges()[i].pFirst, PrimHeader(&m_pHorse->m_PanelRange.m_Trans));
  }
  FlushQueue();
}

// With t = frame / 12, the panel's width is sin(t * pi / 2) and its height 1 + 0.15 * (1 - width),
// so it opens slightly too tall and settles. At frame 6 the width is about 0.707 and the height
// about 1.044.
TEST_F(SelPageTest, AppearsOver12FramesWithThePanelOpeningSideways) {
  SetUpHorsePage(8, 8);
  m_pHorse->Offer(HorseNamed(20), true);
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateAppearing);
  EXPECT_EQ(m_pHorse->m_Plate.m_nCursor, 0);
  std::vector<uint32_t> alphas;
  for (int32_t f = 1; f <= 12; ++f) {
    m_pHorse->Update();
    const CPrimVSTrans2D& trans = m_pHorse->m_PanelRange.m_Trans;
    if (f == 6) {
      EXPECT_EQ(trans.m_dwEnable, 1u);
      EXPECT_NEAR(trans.m_fScaleX, std::sin(0.5f * std::numbers::pi_v<float> / 2.0f), 1e-5f);
      EXPECT_NEAR(trans.m_fScaleY, 1.0f + 0.15f * (1.0f - trans.m_fScaleX), 1e-5f);
    }
    if (f < 12) alphas.push_back(RowAlpha(0));
  }
  // The offered row's alpha is 255 * f / 12 cut to a whole number: frame 1 gives 21, frame 4 gives
  // 85 and frame 11 gives 233. The twelfth frame is checked apart because the state changes there.
  EXPECT_EQ(alphas, (std::vector<uint32_t>{21, 42, 63, 85, 106, 127, 148, 170, 191, 212, 233}));
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateChoosing);
  // Once open, the panel has its transform switched off rather than left at a scale of 1.
  EXPECT_EQ(m_pHorse->m_PanelRange.m_Trans.m_dwEnable, 0u);
  EXPECT_EQ(RowAlpha(0), 255u);
  // Counter 0 is the frame of the offer, laid out before any update.
  m_pHorse->Offer(HorseNamed(20), true);
  // LayoutInfo is called directly because an Update would first move the counter to 1. At 0 the
  // width is 0 and the height 1.15.
  m_pHorse->LayoutInfo();
  EXPECT_FLOAT_EQ(m_pHorse->m_PanelRange.m_Trans.m_fScaleX, 0.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_PanelRange.m_Trans.m_fScaleY, 1.15f);
}

TEST_F(SelPageTest, ReleasingAnOwnedItemFadesItOutThenPlacesTheOfferAndFadesItIn) {
  SetUpHorsePage(8, 8);
  m_pHorse->Offer(HorseNamed(20), false);
  for (int32_t f = 0; f < 12; ++f) m_pHorse->Update();
  // The cursor is put on an item other than the one released, so that the two fading rows can be
  // told apart from the rest.
  m_pHorse->SetCursor(5);
  m_pHorse->m_Sel.m_nRelease = 3;
  m_pHorse->m_Sel.m_nState = kSelStateReleasing;
  // The fade is timed by this counter, so it must restart together with the state; a leftover
  // count would begin the fade partway.
  m_pHorse->m_Sel.m_nStateCounter = 0;
  std::vector<uint32_t> released, shown, other;
  for (int32_t f = 1; f < 8; ++f) {
    m_pHorse->Update();
    released.push_back(RowAlpha(3));
    shown.push_back(RowAlpha(5));
    other.push_back(RowAlpha(4));
  }
  // Alpha falls by 32 a frame, from 224 on the first to 32 on the seventh. The shown row fades in
  // step with the released one, and row 4, which is neither, stays at 255.
  EXPECT_EQ(released, (std::vector<uint32_t>{224, 192, 160, 128, 96, 64, 32}));
  EXPECT_EQ(shown, released);
  EXPECT_EQ(other, std::vector<uint32_t>(7, 255));
  m_pHorse->Update();  // the eighth frame: the offer takes slot 3
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStatePlacing);
  EXPECT_EQ(m_pHorse->m_aList[3].m_iNameNoun, 20);
  EXPECT_EQ(m_pHorse->m_aList[0].m_iBreed, kHorseBreedCount);
  EXPECT_TRUE(RowHidden(0));
  EXPECT_EQ(m_pHorse->m_Plate.m_nCursor, -1);
  // The first value is read before any further update: the frame that moves the offer into slot 3
  // also lays its row at alpha 0. Eleven updates then bring it to 233, and the twelfth ends the
  // state at 255.
  std::vector<uint32_t> placing{RowAlpha(3)};
  for (int32_t f = 1; f < 12; ++f) {
    m_pHorse->Update();
    placing.push_back(RowAlpha(3));
  }
  EXPECT_EQ(placing, (std::vector<uint32_t>{0, 21, 42, 63, 85, 106, 127, 148, 170, 191, 212, 233}));
  m_pHorse->Update();
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateIdle);
  EXPECT_EQ(RowAlpha(3), 255u);
}

TEST_F(SelPageTest, ReleasingTheOfferedItemEmptiesSlotZeroWithNoCopyAndBadReleasesAreDropped) {
  SetUpHorsePage(8, 8);
  // The copy is taken before the offer, while slot 0 is still empty. Matching it afterwards shows
  // both that the offer is gone and that no owned horse was overwritten.
  S_HORSE_RECORD before[kSelListItems];
  std::copy(std::begin(m_pHorse->m_aList), std::end(m_pHorse->m_aList), before);
  m_pHorse->Offer(HorseNamed(20), false);
  for (int32_t f = 0; f < 12; ++f) m_pHorse->Update();
  m_pHorse->SetCursor(2);
  m_pHorse->m_Sel.m_nRelease = 0;
  m_pHorse->m_Sel.m_nState = kSelStateReleasing;
  m_pHorse->m_Sel.m_nStateCounter = 0;
  m_pHorse->Update();
  EXPECT_EQ(RowAlpha(0), 224u);
  EXPECT_EQ(RowAlpha(2), 224u) << "the shown row fades too";
  EXPECT_EQ(RowAlpha(1), 255u);
  for (int32_t f = 1; f < 8; ++f) m_pHorse->Update();
  // There is no placing stage here, since nothing moves into another slot: the eighth frame goes
  // directly to idle.
  EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateIdle);
  EXPECT_TRUE(RowHidden(0));
  for (int32_t i = 0; i < kSelListItems; ++i) {
    EXPECT_EQ(m_pHorse->m_aList[i].m_iNameNoun, before[i].m_iNameNoun) << i;
    EXPECT_EQ(m_pHorse->m_aList[i].m_iBreed, before[i].m_iBreed) << i;
  }

  // A release of item 9 or -1 indexes no slot: dropped, the player still chooses.
  for (const int32_t k : {9, -1, 1000}) {
    m_pHorse->Offer(HorseNamed(21), false);
    for (int32_t f = 0; f < 12; ++f) m_pHorse->Update();
    m_pHorse->m_Sel.m_nRelease = k;
    m_pHorse->m_Sel.m_nState = kSelStateReleasing;
    m_pHorse->m_Sel.m_nStateCounter = 0;
    // Ten updates outlast the eight-frame fade, so a release that was merely delayed would show up
    // as a changed state or an emptied slot 0.
    for (int32_t f = 0; f < 10; ++f) m_pHorse->Update();
    EXPECT_EQ(m_pHorse->m_Sel.m_nState, kSelStateChoosing) << k;
    EXPECT_EQ(m_pHorse->m_aList[0].m_iNameNoun, 21) << k;
  }
}

// Both players have horse 4, which is item 5. There is one badge sprite per row and one marker on
// the panel, so player 1 takes precedence, with badge index 0 against 1 for player 2.
TEST_F(SelPageTest, AHorseOfBothPlayersShowsPlayerOnesBadgeAndMarker) {
  SetUpHorsePage(4, 4);
  m_pHorse->Offer(HorseNamed(20), false);
  m_pHorse->SetCursor(5);
  m_pHorse->Update();
  CPrimSprt badge, marker;
  // The badge sits 350 right of the list's left edge and 5 below the row's top: row 5 gives y =
  // 176 + 200 + 5 = 381.
  SetStateBadgeSpriteA(GetUiCommonResources(), &badge, 0, 172.0f + 350.0f, 176.0f + 5 * 40.0f + 5.0f, 255);
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_Plate.m_aRowBlock[5].m_Badge, badge));
  SetStateBadgeSpriteA(GetUiCommonResources(), &marker, 0, 688.0f + 428.0f, 226.0f, 255);
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_PanelRange.m_Panel.m_Marker, marker));
  EXPECT_TRUE(m_pHorse->m_Plate.m_aRowBlock[4].m_Badge.m_Prim.IsHidden());
  // Player 2's own horse: its badge and marker.
  SetUpHorsePage(0, 6);
  m_pHorse->Offer(HorseNamed(20), false);
  // Player 2's horse 6 is item 7. The cursor has to be there because the panel's marker follows
  // the shown item, while row badges do not depend on the cursor.
  m_pHorse->SetCursor(7);
  m_pHorse->Update();
  SetStateBadgeSpriteA(GetUiCommonResources(), &marker, 1, 688.0f + 428.0f, 226.0f, 255);
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_PanelRange.m_Panel.m_Marker, marker));
  EXPECT_FALSE(m_pHorse->m_Plate.m_aRowBlock[1].m_Badge.m_Prim.IsHidden());
}

TEST_F(SelPageTest, NoticeIsLaidAndQueuedOnlyWithItsFlag) {
  SetUpHorsePage(8, 8);
  m_pHorse->m_NoticeRange.m_aText[0].m_fX0 = -5.0f;  // a mark the layout would overwrite
  m_pHorse->Offer(HorseNamed(20), false);
  // Twenty frames cover the 12 of appearing and several of choosing, so the notice is shown to
  // stay out of both states.
  for (int32_t f = 0; f < 20; ++f) {
    m_pHorse->Update();
    m_pHorse->Draw();
    for (int32_t i = 0; i < GetPrimQueue()->GetRangeCount(); ++i) {
      ASSERT_NE(GetPrimQueue()->GetRanges()[i].pFirst, PrimHeader(&m_pHorse->m_NoticeRange.m_Trans));
    }
    FlushQueue();
  }
  EXPECT_FLOAT_EQ(m_pHorse->m_NoticeRange.m_aText[0].m_fX0, -5.0f);

  m_pHorse->Offer(HorseNamed(20), true);
  m_pHorse->Update();
  m_pHorse->Draw();
  const CPrimQueue::S_RANGE* pRanges = GetPrimQueue()->GetRanges();
  const int32_t n = GetPrimQueue()->GetRangeCount();
  ASSERT_GE(n, 2);
  // The panel and then the notice are the last two ranges queued, in that order.
  EXPECT_EQ(pRanges[n - 2].pFirst, PrimHeader(&m_pHorse->m_PanelRange.m_Trans));
  EXPECT_EQ(pRanges[n - 1].pFirst, PrimHeader(&m_pHorse->m_NoticeRange.m_Trans));
  // The range runs from the notice's transform to the end of the object, so whatever is to be
  // drawn must lie between the two.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pRanges[n - 1].pEnd),
            reinterpret_cast<const uint8_t*>(&m_pHorse->m_NoticeRange + 1));
  FlushQueue();
  EXPECT_FLOAT_EQ(m_pHorse->m_NoticeRange.m_aText[0].m_fX0, 764.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_NoticeRange.m_aText[0].m_fY0, 134.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_NoticeRange.m_aBox[4].m_afPos[0], 764.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_NoticeRange.m_aBox[4].m_afPos[1], 130.0f);
  // It zooms in from the right while appearing and away while releasing.
  const CPrimVSTrans2D& trans = m_pHorse->m_NoticeRange.m_Trans;
  EXPECT_EQ(trans.m_dwEnable, 1u);
  // After one of 12 frames, k is 1 - sin(pi / 24), about 0.869. The notice is then 0.131 of its
  // width and shifted right by about 27.8 of the full 32 units.
  const float fK1 = 1.0f - std::sin(1.0f / 12.0f * std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(trans.m_fScaleX, 1.0f - fK1, 1e-5f);
  EXPECT_NEAR(trans.m_fOffsetX, 32.0f * fK1, 1e-4f);
  for (int32_t f = 1; f < 12; ++f) m_pHorse->Update();
  EXPECT_EQ(trans.m_dwEnable, 0u);
  m_pHorse->m_Sel.m_nRelease = 2;
  m_pHorse->m_Sel.m_nState = kSelStateReleasing;
  m_pHorse->m_Sel.m_nStateCounter = 0;
  m_pHorse->Update();
  m_pHorse->Update();
  // Releasing uses a cosine over 8 frames, so it starts slowly: at frame 2, k is only about 0.076,
  // giving a width of 0.924 and a shift of about 2.4.
  const float fK2 = 1.0f - std::cos(2.0f / 8.0f * std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(trans.m_fScaleX, 1.0f - fK2, 1e-5f);
  EXPECT_NEAR(trans.m_fOffsetX, 32.0f * fK2, 1e-4f);
}

TEST_F(SelPageTest, TheOfferedItemsGlintRunsFromTheLastCursorMove) {
  SetUpHorsePage(8, 8);
  m_pHorse->Offer(HorseNamed(20), false);
  const auto GlintAt = [&](uint32_t dwCounter) {
    CPrimSprt glint;
    SetGlintSpriteA(GetUiCommonResources(), &glint, dwCounter, 1032.0f, 218.0f);
    return glint;
  };
  // The loop passes 180 so that the glint's repeat is covered. The counter itself runs on to 200
  // without wrapping; the sprite setter does the repeating, which is why frames 4 and 184 look the
  // same.
  for (uint32_t f = 1; f <= 200; ++f) {
    m_pHorse->Update();
    ASSERT_EQ(m_pHorse->m_Sel.m_dwFrameCounter, f);
    ASSERT_TRUE(ui_test::SameLook(m_pHorse->m_PanelRange.m_Glint, GlintAt(f))) << f;
  }
  EXPECT_FALSE(ui_test::SameLook(GlintAt(4), GlintAt(20))) << "the glint runs at the start of each 180 frames";
  EXPECT_TRUE(ui_test::SameLook(GlintAt(4), GlintAt(184)));
  m_pHorse->SetCursor(3);
  m_pHorse->Update();
  EXPECT_TRUE(m_pHorse->m_PanelRange.m_Glint.m_Prim.IsHidden()) << "only the offered item's panel glints";
  // Moving the cursor back sets the counter to 0 at once, before any update, so the glint starts
  // over instead of resuming where it was.
  m_pHorse->SetCursor(0);
  EXPECT_EQ(m_pHorse->m_Sel.m_dwFrameCounter, 0u);
  for (uint32_t f = 1; f <= 4; ++f) m_pHorse->Update();
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_PanelRange.m_Glint, GlintAt(4)));
}

TEST_F(SelPageTest, WeaponPageTagsTheEquippedWeaponAndTakesPicturesFromItsOwner) {
  auto pPage = std::make_unique<CSelWpnPage>();
  S_WEAPON_SLOT slots[kCharaWeaponSlotCount];
  for (uint32_t i = 0; i < kCharaWeaponSlotCount; ++i) slots[i].m_dwWeaponId = 10 + i;
  // Slot 6 becomes row 7, as slot 0 of the list is kept for the offer. In the same way, equipped
  // slot 1 is item 2, and the cursor goes there so that the panel shows the tag too.
  slots[6].m_dwWeaponId = kWeaponIdEmpty;
  pPage->Setup(slots, 1, 2);
  pPage->m_Plate.m_nState = kWidgetShown;
  S_WEAPON_SLOT offer;
  offer.m_dwWeaponId = 50;
  pPage->Offer(offer, true);
  pPage->SetCursor(2);
  pPage->Update();
  const CWeaponRowSprites& equipped = pPage->m_Plate.m_aRowBlock[2];
  EXPECT_FALSE(equipped.m_Tag.m_Prim.IsHidden());
  EXPECT_TRUE(pPage->m_Plate.m_aRowBlock[1].m_Tag.m_Prim.IsHidden());
  EXPECT_TRUE(pPage->m_Plate.m_aRowBlock[7].m_aName[0].m_Prim.IsHidden()) << "the empty slot's row";
  EXPECT_FALSE(pPage->m_PanelRange.m_Panel.m_Tag.m_Prim.IsHidden());
  // Owner 2 without a pack: the picture of grade 11 mod 3 = 2, drawn without a texture.
  float afUV[4];
  GetAtlasEntryUV(g_aWeaponPicture[2], afUV);
  EXPECT_EQ(pPage->m_PanelRange.m_Panel.m_Picture.m_pTexture, nullptr);
  EXPECT_FLOAT_EQ(pPage->m_PanelRange.m_Panel.m_Picture.m_fV0, afUV[1]);
  EXPECT_FALSE(pPage->m_PanelRange.m_Panel.m_Picture.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(pPage->m_PanelRange.m_Panel.m_Picture.m_fX0, 672.0f);
  EXPECT_FLOAT_EQ(pPage->m_NoticeRange.m_aText[0].m_fY0, 164.0f);
  EXPECT_FLOAT_EQ(pPage->m_NoticeRange.m_aText[0].m_fX1 - pPage->m_NoticeRange.m_aText[0].m_fX0, 14.0f);
  pPage->Draw();
  // The queue holds pointers into the page, so it must be flushed while this local page is still
  // alive.
  FlushQueue();
  EXPECT_GT(DrawnQuadCount(), 100u);
}

TEST_F(SelPageTest, AFullQueueSkipsThePanelAndNotice) {
  SetUpHorsePage(8, 8);
  m_pHorse->Offer(HorseNamed(20), true);
  m_pHorse->Update();
  CPrimSprt filler;
  // One sprite can fill every range because only the number of ranges matters here. It is a local,
  // so the flush at the end has to come before it goes out of scope.
  for (int32_t i = 0; i < CPrimQueue::kMaxRanges; ++i) GetPrimQueue()->AddRange(PrimHeader(&filler), sizeof filler);
  m_pHorse->Draw();
  // An unchanged count shows that Draw leaves its ranges out when there is no room, neither
  // growing the queue nor replacing earlier entries.
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), CPrimQueue::kMaxRanges);
  FlushQueue();
}

}  // namespace
