// The button-guide helpers every screen uses: closing the guide unless it is hidden,
// and opening guide text 4; both do nothing without a guide.
#include <gtest/gtest.h>

#include "screens/screen_helpers.h"
#include "tests/support/scoped_game_heap.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

TEST(ScreenHelpers, ButtonGuideBackAndHide) {
  HideButtonGuide();
  ShowButtonGuideBack();  // no guide: nothing happens
  test_support::CScopedGameHeap heap;
  ASSERT_NE(CButtonGuide::Create(), nullptr);
  CButtonGuide& guide = *GetButtonGuide();

  HideButtonGuide();
  EXPECT_EQ(guide.m_nState, kWidgetHidden) << "a hidden guide stays hidden";

  ShowButtonGuideBack();
  EXPECT_EQ(guide.m_dwText, 4u);
  EXPECT_EQ(guide.m_nState, kWidgetOpening);
  guide.m_nCounter = 5;
  HideButtonGuide();
  EXPECT_EQ(guide.m_nState, kWidgetClosing);
  EXPECT_EQ(guide.m_nCounter, 0);
  for (int i = 0; i < kWidgetCloseFrames; ++i) guide.Update();
  EXPECT_EQ(guide.m_nState, kWidgetHidden);
  CButtonGuide::Destroy();
}

}  // namespace
