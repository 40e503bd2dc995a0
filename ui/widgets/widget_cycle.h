// What the menu widgets share: the state cycle by which they appear and disappear, the
// controller bits the message box reads and the menu sounds.
//
// A widget's state counts frames since it was entered. Opening (12 frames) ends shown;
// closing (8 frames) ends hidden. Owners open a widget with state 0 and counter 0,
// close it with state 1 and counter 0 unless it is hidden, or show it at once with
// state 2. Zooming widgets keep two transform primitives: the first, queued before
// their own primitives, carries the zoom; the second, after them, is always off and
// ends the zoom for whatever is queued later.
#pragma once

#include <cstdint>

#include "app/input/input_system.h"
#include "ui/draw/prim.h"

enum EWidgetState : int32_t {
  kWidgetOpening = 0,
  kWidgetClosing = 1,
  kWidgetShown = 2,
  kWidgetHidden = 11,
};
constexpr int32_t kWidgetOpenFrames = 12;
constexpr int32_t kWidgetCloseFrames = 8;

// One frame of the cycle: the counter rises while opening or closing, and the state
// moves on when the animation is over. True when the widget became hidden in this step
// (its layout is then skipped).
inline bool StepWidgetCycle(int32_t* pnState, int32_t* pnCounter) {
  if (*pnState == kWidgetOpening) {
    if (++*pnCounter >= kWidgetOpenFrames) *pnState = kWidgetShown;
  } else if (*pnState == kWidgetClosing) {
    if (++*pnCounter >= kWidgetCloseFrames) {
      *pnState = kWidgetHidden;
      return true;
    }
  }
  return false;
}

// The zoom of a widget that grows from fOpenZoom while opening and shrinks away while
// closing, centred; the transform is off while the widget is shown.
inline void LayoutWidgetZoom(CPrimVSTrans2D* pZoom, int32_t nState, int32_t nCounter, float fOpenZoom) {
  const float afNoOffset[2] = {0.0f, 0.0f};
  if (nState == kWidgetOpening) {
    SetTransZoomFromTarget(pZoom, afNoOffset, nCounter, kWidgetOpenFrames, 0.0f, fOpenZoom);
  } else if (nState == kWidgetClosing) {
    SetTransZoomToTarget(pZoom, afNoOffset, nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    pZoom->m_dwEnable = 0;
    pZoom->m_fScaleX = pZoom->m_fScaleY = 1.0f;
    pZoom->m_fOffsetX = pZoom->m_fOffsetY = 0.0f;
  }
}

// Menu bits of the player input record: confirm and cancel in the pressed mask, the
// cursor moves in the repeat mask.
constexpr uint64_t kWidgetConfirmBit = InputBit(kMenuBitConfirm);
constexpr uint64_t kWidgetCancelBit = InputBit(kMenuBitCancel);
constexpr uint64_t kWidgetLeftBit = 0x2000;
constexpr uint64_t kWidgetRightBit = 0x4000;

// Menu sounds, played at volume 1.0.
constexpr uint32_t kMenuSoundCursor = 1;
constexpr uint32_t kMenuSoundConfirm = 2;
constexpr uint32_t kMenuSoundCancel = 3;
