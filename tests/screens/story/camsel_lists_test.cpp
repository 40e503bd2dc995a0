/*
 * Checks the data behind the campaign select without a device or an archive. Campaign records go
 * through BuildCamSelLists, which groups the open ones by army, places the first cursor and
 * decides which difficulties are offered. The carousel tests then drive a small state machine by
 * Open, StartTurn and one Step a frame, and LayoutCarousel turns its current state into entries
 * sorted back to front. The layout tests often set the state to shown by hand, which skips the
 * opening and its scaling.
 */
#include "screens/story/camsel_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/save/game_data.h"

namespace {

// Angles are in radians, with 0 at the front of the ring and positive angles to the right.
constexpr float kCarouselTestPi = std::numbers::pi_v<float>;

// The armies of the commanders: 0-4, 5-9, 10-14, 15-16.
uint32_t CommanderArmy(uint32_t dwCharacter) {
  // BuildCamSelLists gets this grouping as a function, so the lists under test depend on no
  // character table. Ids from 17 up fall into a fifth group, 4.
  if (dwCharacter < 5) return 0;
  if (dwCharacter < 10) return 1;
  if (dwCharacter < 15) return 2;
  if (dwCharacter < 17) return 3;
  return 4;
}

// Open and cleared are set independently, so a campaign can be cleared without being open. The ids
// index the record table directly and must lie inside it, 0 to 16.
CGameData CampaignDataWith(const std::vector<int32_t>& open, const std::vector<int32_t>& cleared) {
  CGameData data;
  for (S_CAMPAIGN_RECORD& record : data.m_aCampaignRecord) record = S_CAMPAIGN_RECORD{};
  for (int32_t c : open) data.m_aCampaignRecord[c].m_byAvailable = 1;
  for (int32_t c : cleared) data.m_aCampaignRecord[c].m_byCompleted = 1;
  return data;
}

// The campaigns are taken in the order of their ids, not in the order given here: 0, 3 and 4 open
// army 0, 12 opens army 2, 15 and 16 army 3. Army 1 has no open campaign and takes no slot, so
// slot and army id differ from slot 1 on.
TEST(CamSelListsTest, OpenCampaignsGroupByArmyInOrderOfFirstAppearance) {
  const CGameData data = CampaignDataWith({16, 3, 0, 12, 15, 4}, {});
  S_CAMSEL_LISTS lists;
  BuildCamSelLists(data, kCamSelCampaignNone, 0, &CommanderArmy, &lists);
  ASSERT_EQ(lists.m_iArmyCount, 3);
  EXPECT_EQ(lists.m_aiArmyId[0], 0);
  EXPECT_EQ(lists.m_aiArmyId[1], 2);
  EXPECT_EQ(lists.m_aiArmyId[2], 3);
  // Behind the last used entry both lists hold their "none" value.
  EXPECT_EQ(lists.m_aiArmyId[3], kCamSelArmyNone);
  EXPECT_EQ(lists.m_aiCampaignCount[0], 3);
  EXPECT_EQ(lists.m_aiCampaign[0][0], 0);
  EXPECT_EQ(lists.m_aiCampaign[0][1], 3);
  EXPECT_EQ(lists.m_aiCampaign[0][2], 4);
  EXPECT_EQ(lists.m_aiCampaign[0][3], kCamSelCampaignNone);
  EXPECT_EQ(lists.m_aiCampaign[2][0], 15);
  EXPECT_EQ(lists.m_aiCampaign[2][1], 16);
}

// The open campaigns 0, 5, 10 and 11 fill the slots 0, 1 and 2, the last with two entries.
// Preselecting 11 must therefore move the cursor within the army as well as the slot. With 10
// closed, army 2 is not preferred on its own account, even though 11 is open there.
TEST(CamSelListsTest, InitialCursorPrefersThePreselectionThenCampaignTen) {
  struct Case {
    std::vector<int32_t> open;
    int32_t iPre;
    int32_t iSlot;
    int32_t iCampaign;
  };
  const Case cases[] = {
      {{0, 5, 10, 11}, kCamSelCampaignNone, 2, 10},  // campaign 10 when open
      {{0, 5, 10, 11}, 5, 1, 5},                     // the preselection wins
      {{0, 5, 10, 11}, 11, 2, 11},
      {{0, 5, 11}, 16, 0, 0},                        // neither open: first slot, first entry
      {{0, 5, 11}, 40, 0, 0},                        // an id outside the table finds nothing
  };
  for (const Case& c : cases) {
    const CGameData data = CampaignDataWith(c.open, {});
    S_CAMSEL_LISTS lists;
    BuildCamSelLists(data, c.iPre, 0, &CommanderArmy, &lists);
    EXPECT_EQ(lists.m_iArmySlot, c.iSlot) << "pre " << c.iPre;
    EXPECT_EQ(lists.CurrentCampaign(), c.iCampaign) << "pre " << c.iPre;
  }
}

// Difficulties 0 to 2 are offered from the start, 3 after one cleared campaign, and 4 only when
// each of the four armies has a cleared one. The cursor is an index into the offered values; a
// preselected difficulty that is not offered leaves it on 1.
TEST(CamSelListsTest, DifficultiesFollowTheClearedCampaigns) {
  struct Case {
    std::vector<int32_t> cleared;
    int32_t iPre;
    std::vector<int32_t> values;
    int32_t iCursor;
  };
  const Case cases[] = {
      {{}, 3, {0, 1, 2}, 1},              // 3 not offered: the cursor stays on 1
      {{}, 0, {0, 1, 2}, 0},
      {{7}, 3, {0, 1, 2, 3}, 3},          // any cleared campaign offers 3
      {{0, 5, 10}, 4, {0, 1, 2, 3}, 1},   // army 3 has none: no 4
      {{0, 5, 10, 16}, 4, {0, 1, 2, 3, 4}, 4},
      {{1, 2, 3, 4}, 2, {0, 1, 2, 3}, 2},  // one army only
  };
  for (const Case& c : cases) {
    // A cleared campaign need not be open.
    const CGameData data = CampaignDataWith({0}, c.cleared);
    S_CAMSEL_LISTS lists;
    BuildCamSelLists(data, 0, c.iPre, &CommanderArmy, &lists);
    // The count is asserted first because the loop below reads as many values as the case lists.
    ASSERT_EQ(lists.m_iDifficultyCount, static_cast<int32_t>(c.values.size()));
    for (size_t d = 0; d < c.values.size(); ++d) EXPECT_EQ(lists.m_aiDifficulty[d], c.values[d]);
    EXPECT_EQ(lists.m_iDifficultyCursor, c.iCursor);
  }
}

// With no army slot to look into, the count and the current campaign must still answer, and the
// preselected 3 must not show through as the current one.
TEST(CamSelListsTest, NoOpenCampaignLeavesEmptyListsAndNoCurrentCampaign) {
  const CGameData data = CampaignDataWith({}, {});
  S_CAMSEL_LISTS lists;
  BuildCamSelLists(data, 3, 0, &CommanderArmy, &lists);
  EXPECT_EQ(lists.m_iArmyCount, 0);
  EXPECT_EQ(lists.CurrentCount(), 0);
  EXPECT_EQ(lists.CurrentCampaign(), kCamSelCampaignNone);
}

TEST(CamSelListsTest, CampaignIdsOutsideTheTableReadRecordZero) {
  CGameData data = CampaignDataWith({0}, {0});
  // Comparing addresses shows that the record itself is returned by reference. 17 is the first id
  // past the table and 16 the last inside it.
  EXPECT_EQ(&GetCamSelCampaignRecord(data, 17), &data.m_aCampaignRecord[0]);
  EXPECT_EQ(&GetCamSelCampaignRecord(data, -1), &data.m_aCampaignRecord[0]);
  EXPECT_EQ(&GetCamSelCampaignRecord(data, 16), &data.m_aCampaignRecord[16]);
}

TEST(CarouselTest, OpeningAndTurnsTakeFourteenFramesAndLandOnTheTarget) {
  S_CAROUSEL carousel;
  // The second argument is the starting cursor, here 2, so the turn to 3 below goes forward.
  carousel.Open(1, 2);
  // Thirteen steps must still leave the opening unfinished; the fourteenth ends it. The turn is
  // checked at the same border.
  for (int32_t i = 0; i < 13; ++i) carousel.Step();
  EXPECT_EQ(carousel.m_iState, kCarouselOpening);
  carousel.Step();
  EXPECT_EQ(carousel.m_iState, kCarouselShown);

  carousel.StartTurn(3, 4);
  EXPECT_EQ(carousel.m_iForward, 1);
  for (int32_t i = 0; i < 13; ++i) carousel.Step();
  // The cursor stays on the old entry for the whole turn and changes only with the last step, so a
  // layout in between still measures from the old entry.
  EXPECT_EQ(carousel.m_iCursor, 2);
  carousel.Step();
  EXPECT_EQ(carousel.m_iState, kCarouselShown);
  EXPECT_EQ(carousel.m_iCursor, 3);

  // From 3 to 2 of four is one step back. The direction is settled in StartTurn, so no Step is
  // needed to read it.
  carousel.StartTurn(2, 4);
  EXPECT_EQ(carousel.m_iForward, 0);
  // With two entries the next one is also the previous one: forward wins.
  carousel.m_iCursor = 0;
  carousel.StartTurn(1, 2);
  EXPECT_EQ(carousel.m_iForward, 1);
}

// One row of worked values; they are compared with the entry field by field.
struct S_CarouselExpected {
  float fAngle, fX, fY, fDepth, fSize, fAlpha, fFront;
};

// Screen positions may differ by a hundredth of a pixel, the angle and the factors by 1e-4. The
// text names the entry, as one test calls this for several.
void ExpectCarouselEntry(const S_CAROUSEL_ENTRY& entry, const S_CarouselExpected& e, const char* pszWhat) {
  EXPECT_NEAR(entry.m_fAngle, e.fAngle, 1e-4f) << pszWhat;
  EXPECT_NEAR(entry.m_fX, e.fX, 1e-2f) << pszWhat;
  EXPECT_NEAR(entry.m_fY, e.fY, 1e-2f) << pszWhat;
  EXPECT_NEAR(entry.m_fDepth, e.fDepth, 1e-4f) << pszWhat;
  EXPECT_NEAR(entry.m_fSize, e.fSize, 1e-4f) << pszWhat;
  EXPECT_NEAR(entry.m_fAlpha, e.fAlpha, 1e-4f) << pszWhat;
  EXPECT_NEAR(entry.m_fFront, e.fFront, 1e-4f) << pszWhat;
}

TEST(CarouselLayoutTest, EntriesAtRestStandOnTheRingBackToFront) {
  // Worked values: the front entry at angle 0; one behind at pi; two at the sides.
  const S_CarouselExpected front{0.0f, 640.0f, 424.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const S_CarouselExpected back{kCarouselTestPi, 640.0f, 296.0f, 0.0f, 0.4f, 0.4f, 0.0f};
  // Depth falls evenly with the angle, 1 - |angle| / pi, so pi / 2 gives 0.5. Size is 0.4 + 0.25 *
  // depth behind the front, here 0.525, and jumps to 1 at the front itself. Alpha rises from 0.4
  // to 0.6 at depth 0.7: 0.4 + 0.2 / 0.7 * 0.5 is about 0.543.
  const S_CarouselExpected right{kCarouselTestPi / 2, 928.0f, 328.0f, 0.5f, 0.525f, 0.4f + 0.2f / 0.7f * 0.5f, 0.0f};
  // The ring is tilted: the right side stands 32 above the centre height of 360 and the left side
  // 32 below it, while x is 640 plus or minus 288.
  const S_CarouselExpected left{-kCarouselTestPi / 2, 352.0f, 392.0f, 0.5f, 0.525f, 0.4f + 0.2f / 0.7f * 0.5f, 0.0f};

  S_CAROUSEL carousel;
  carousel.Open(0, 0);
  // Set by hand, as an opening carousel would scale size, alpha and front.
  carousel.m_iState = kCarouselShown;
  S_CAROUSEL_LAYOUT layout;

  LayoutCarousel(carousel, 1, &layout);
  ASSERT_EQ(layout.m_iCount, 1);
  ExpectCarouselEntry(layout.m_aEntry[0], front, "n1");

  carousel.m_iCursor = 1;  // the cursor's entry stands in front
  LayoutCarousel(carousel, 2, &layout);
  ASSERT_EQ(layout.m_iCount, 2);
  // Entries are drawn in list order, so the one behind has to come first and the front one last.
  EXPECT_EQ(layout.m_aEntry[0].m_iIndex, 0);
  ExpectCarouselEntry(layout.m_aEntry[0], back, "n2 back");
  EXPECT_EQ(layout.m_aEntry[1].m_iIndex, 1);
  ExpectCarouselEntry(layout.m_aEntry[1], front, "n2 front");

  carousel.m_iCursor = 0;
  LayoutCarousel(carousel, 4, &layout);
  ASSERT_EQ(layout.m_iCount, 4);
  EXPECT_EQ(layout.m_aEntry[0].m_iIndex, 2);
  ExpectCarouselEntry(layout.m_aEntry[0], back, "n4 back");
  // The two side entries are equally deep: either may come first.
  for (int32_t k = 1; k <= 2; ++k) {
    const S_CAROUSEL_ENTRY& side = layout.m_aEntry[k];
    ASSERT_TRUE(side.m_iIndex == 1 || side.m_iIndex == 3);
    // Entry 1, the next after the cursor, stands on the right and entry 3, the one before it, on
    // the left.
    ExpectCarouselEntry(side, side.m_iIndex == 1 ? right : left, "n4 side");
  }
  EXPECT_EQ(layout.m_aEntry[3].m_iIndex, 0);
  ExpectCarouselEntry(layout.m_aEntry[3], front, "n4 front");

  // Three and five: the sort order and the depth bands.
  LayoutCarousel(carousel, 3, &layout);
  ASSERT_EQ(layout.m_iCount, 3);
  EXPECT_EQ(layout.m_aEntry[0].m_iIndex, 1);
  EXPECT_EQ(layout.m_aEntry[1].m_iIndex, 2);
  EXPECT_EQ(layout.m_aEntry[2].m_iIndex, 0);
  // Three entries stand 2 * pi / 3 apart, and the angle is brought into -pi to pi: entry 2 would
  // be at 4 * pi / 3 and becomes -2 * pi / 3. Both then have depth 1 / 3.
  EXPECT_NEAR(layout.m_aEntry[0].m_fAngle, 2 * kCarouselTestPi / 3, 1e-4f);
  EXPECT_NEAR(layout.m_aEntry[1].m_fAngle, -2 * kCarouselTestPi / 3, 1e-4f);
  EXPECT_NEAR(layout.m_aEntry[0].m_fDepth, 1.0f / 3, 1e-4f);
  EXPECT_NEAR(layout.m_aEntry[0].m_fSize, 0.4f + 0.25f / 3, 1e-4f);

  LayoutCarousel(carousel, 5, &layout);
  ASSERT_EQ(layout.m_iCount, 5);
  // Pairs of equal depth in either order: the two behind, the two beside, the front.
  EXPECT_EQ(layout.m_aEntry[0].m_iIndex + layout.m_aEntry[1].m_iIndex, 5);
  // Sum 5 and product 6 allow only the indices 2 and 3, in either order; sum 5 and product 4 below
  // allow only 1 and 4.
  EXPECT_EQ(layout.m_aEntry[0].m_iIndex * layout.m_aEntry[1].m_iIndex, 6);
  EXPECT_EQ(layout.m_aEntry[2].m_iIndex + layout.m_aEntry[3].m_iIndex, 5);
  EXPECT_EQ(layout.m_aEntry[2].m_iIndex * layout.m_aEntry[3].m_iIndex, 4);
  EXPECT_EQ(layout.m_aEntry[4].m_iIndex, 0);
  const S_CAROUSEL_ENTRY& one = layout.m_aEntry[2].m_iIndex == 1 ? layout.m_aEntry[2] : layout.m_aEntry[3];
  // Entry 1 stands at 2 * pi / 5, so its depth is 1 - 2 / 5 = 0.6 and its size 0.4 + 0.25 * 0.6 =
  // 0.55.
  EXPECT_NEAR(one.m_fX, 640.0f + 288.0f * std::sin(2 * kCarouselTestPi / 5), 1e-2f);
  EXPECT_NEAR(one.m_fDepth, 0.6f, 1e-4f);
  EXPECT_NEAR(one.m_fSize, 0.55f, 1e-4f);
  EXPECT_NEAR(one.m_fAlpha, 0.4f + 0.2f / 0.7f * 0.6f, 1e-4f);
}

TEST(CarouselLayoutTest, HalfwayThroughATurnAndTheOpening) {
  S_CAROUSEL carousel;
  carousel.Open(0, 0);
  carousel.m_iState = kCarouselShown;
  carousel.StartTurn(1, 4);  // forward
  // Seven of the fourteen steps are half a turn; with four entries one whole turn is pi / 2.
  for (int32_t i = 0; i < 7; ++i) carousel.Step();
  S_CAROUSEL_LAYOUT layout;
  LayoutCarousel(carousel, 4, &layout);
  // The cursor's entry has moved to -pi/4, the target has come from pi/2 to pi/4.
  const S_CAROUSEL_ENTRY* pCursor = nullptr;
  const S_CAROUSEL_ENTRY* pTarget = nullptr;
  for (int32_t k = 0; k < 4; ++k) {
    // The order in the list depends on depth, so the two entries are found by their index.
    if (layout.m_aEntry[k].m_iIndex == 0) pCursor = &layout.m_aEntry[k];
    if (layout.m_aEntry[k].m_iIndex == 1) pTarget = &layout.m_aEntry[k];
  }
  ASSERT_NE(pCursor, nullptr);
  ASSERT_NE(pTarget, nullptr);
  EXPECT_NEAR(pCursor->m_fAngle, -kCarouselTestPi / 4, 1e-4f);
  EXPECT_NEAR(pTarget->m_fAngle, kCarouselTestPi / 4, 1e-4f);
  EXPECT_NEAR(pCursor->m_fDepth, 0.75f, 1e-4f);
  EXPECT_NEAR(pCursor->m_fSize, 0.5875f, 1e-4f);
  // Above depth 0.7 alpha climbs faster, from 0.6 to 1 over the last 0.3: at 0.75 it is about
  // 0.667. The front factor is already 0 there.
  EXPECT_NEAR(pCursor->m_fAlpha, 0.6f + 0.4f / 0.3f * 0.05f, 1e-4f);
  EXPECT_NEAR(pCursor->m_fFront, 0.0f, 1e-4f);
  EXPECT_NEAR(pCursor->m_fX, 640.0f - 288.0f * std::sqrt(0.5f), 1e-2f);

  // Backward: the cursor's entry moves right instead.
  carousel.Open(0, 0);
  carousel.m_iState = kCarouselShown;
  // From 0 to 3 of four is a step back over the end of the list.
  carousel.StartTurn(3, 4);
  for (int32_t i = 0; i < 7; ++i) carousel.Step();
  LayoutCarousel(carousel, 4, &layout);
  for (int32_t k = 0; k < 4; ++k) {
    if (layout.m_aEntry[k].m_iIndex == 0) {
      EXPECT_NEAR(layout.m_aEntry[k].m_fAngle, kCarouselTestPi / 4, 1e-4f);
    }
  }

  // Halfway through the opening every scale is multiplied by sin(pi / 4).
  carousel.Open(0, 0);
  for (int32_t i = 0; i < 7; ++i) carousel.Step();
  LayoutCarousel(carousel, 1, &layout);
  const float f = std::sin(kCarouselTestPi / 4);
  // A single entry at the front has size, alpha and front 1, so each of them shows the opening
  // factor itself, about 0.707.
  EXPECT_NEAR(layout.m_fOpen, f, 1e-5f);
  EXPECT_NEAR(layout.m_aEntry[0].m_fSize, f, 1e-4f);
  EXPECT_NEAR(layout.m_aEntry[0].m_fAlpha, f, 1e-4f);
  EXPECT_NEAR(layout.m_aEntry[0].m_fFront, f, 1e-4f);
}

TEST(CarouselLayoutTest, BackdropIsATiltedRectangleScaledByTheOpening) {
  S_CAROUSEL carousel;
  carousel.Open(0, 0);
  // Fourteen steps end the opening, seven stop halfway, where 1024 by 512 shrinks to about 724 by
  // 362.
  for (int32_t step : {14, 7}) {
    carousel.Open(0, 0);
    for (int32_t i = 0; i < step; ++i) carousel.Step();
    S_CAROUSEL_LAYOUT layout;
    LayoutCarousel(carousel, 3, &layout);
    const float f = layout.m_fOpen;
    const auto& p = layout.m_afBackdrop;
    // Corners 0 and 3 are opposite, so their midpoint is the centre, which must stay at (640, 360)
    // at both sizes. Corner 1 follows the long side and corner 2 the short one.
    EXPECT_NEAR((p[0][0] + p[3][0]) / 2, 640.0f, 1e-3f);
    EXPECT_NEAR((p[0][1] + p[3][1]) / 2, 360.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]), 1024.0f * f, 1e-2f);
    EXPECT_NEAR(std::hypot(p[2][0] - p[0][0], p[2][1] - p[0][1]), 512.0f * f, 1e-2f);
    // The tilt, about -15.3 degrees, must not change with the scale.
    EXPECT_NEAR(std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]), -0.2670354f, 1e-4f);
  }
}

TEST(CarouselLayoutTest, PortraitAnchorsAndOutsideIds) {
  EXPECT_FLOAT_EQ(GetCamSelPortraitAnchor(1), 0.59765625f);
  EXPECT_FLOAT_EQ(GetCamSelPortraitAnchor(3), 0.3828125f);
  EXPECT_FLOAT_EQ(GetCamSelPortraitAnchor(12), 0.3828125f);
  // 17 lies past the last campaign and gets the middle, 0.5.
  EXPECT_FLOAT_EQ(GetCamSelPortraitAnchor(17), 0.5f);
}

}  // namespace
