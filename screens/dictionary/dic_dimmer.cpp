/*
 * Fades a black sprite over the whole layout: Step advances counter and state, Update turns them
 * into an alpha, and Draw queues the veil unless it is hidden.
 */
#include "screens/dictionary/dic_dimmer.h"

#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"

void CDicDimmer::Init() {
  m_dwState = kHidden;
  m_dwCounter = 0;
  m_Veil.m_pTexture = nullptr;
  m_Veil.m_dwColor = ui_prim::Rgba(0, 0, 0, 0);
  ui_prim::SetRect(&m_Veil, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  m_Veil.m_Prim.SetCombineMode(3);
}

void CDicDimmer::Step() {
  if (m_dwState == kOpening) {
    // Count 12 already gives 12 * 12 = 144, so the change to shown at 13 makes no jump.
    if (++m_dwCounter > 12) m_dwState = kShown;
  } else if (m_dwState == kClosing) {
    if (++m_dwCounter > 8) {
      m_dwState = kHidden;
      m_dwCounter = 0;
    }
  }
}

void CDicDimmer::Update() {
  uint32_t dwAlpha = 0;
  if (m_dwState == kOpening) dwAlpha = 12 * m_dwCounter;
  if (m_dwState == kShown) dwAlpha = kShownAlpha;
  // Count 0 gives 144 and count 1 gives 126; the test keeps the unsigned subtraction from wrapping
  // past 8.
  if (m_dwState == kClosing) dwAlpha = m_dwCounter < 8 ? (8 - m_dwCounter) * 18 : 0;
  m_Veil.m_dwColor = ui_prim::Rgba(0, 0, 0, dwAlpha > 255 ? 255 : dwAlpha);
}

void CDicDimmer::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && m_dwState != kHidden) pQueue->AddRange(PrimHeader(&m_Veil), sizeof(m_Veil));
}
