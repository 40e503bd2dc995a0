/*
 * Closes and opens the shared button guide.
 */
#include "screens/screen_helpers.h"

#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {
constexpr uint32_t kGuideSelectEnterBack = 4;
}  // namespace

void HideButtonGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide == nullptr || pGuide->m_nState == kWidgetHidden) return;
  // A guide that is already closing passes the test above too, and its counter starts again from
  // zero.
  pGuide->m_nState = kWidgetClosing;
  pGuide->m_nCounter = 0;
}

void ShowButtonGuideBack() {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideSelectEnterBack, false);
}
