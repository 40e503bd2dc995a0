/*
 * Draws a still picture with a pulsing glow over it: Start sets both sprites up, Update derives
 * the glow from the counter, and Draw queues the pair as one run.
 */
#include "screens/dictionary/dic_backdrop.h"

#include <cmath>
#include <numbers>

#include "screens/dictionary/dictionary_pack.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_common_resources.h"

namespace {

constexpr uint32_t kGlowSheetPage = 17;
constexpr float kGlowX = 676.0f, kGlowY = 72.0f;

}  // namespace

// Draw queues both sprites as one block starting at m_Picture, so no member may come between them.
static_assert(offsetof(CDicBackdrop, m_Glow) - offsetof(CDicBackdrop, m_Picture) == sizeof(CPrimSprt));

void CDicBackdrop::Start() {
  m_dwState = kShown;
  m_dwCounter = 0;
  SetPrimPicture(&m_Picture, GetDictionaryTexture(0));
  ui_prim::SetUV(&m_Picture, 0.0f, 0.0f, 0.625f, 0.703125f);  // 1280 x 720 of 2048 x 1024
  ui_prim::SetRect(&m_Picture, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  m_Picture.m_fDepth = 0.9999f;
  SetPrimPicture(&m_Glow, ui_prim::PageTexture(GetUiCommonResources(), kGlowSheetPage));
  ui_prim::SetUV(&m_Glow, 0.0f, 0.0f, 1.0f, 1.0f);
  m_Glow.m_fDepth = 0.9999f;
  Update();
}

void CDicBackdrop::Update() {
  if (m_dwState != kShown) return;
  // At counter 60 the sine is 1: a square 640 wide at alpha 32. At 180 it is -1: 384 wide at alpha
  // 0.
  const float s =
      std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(m_dwCounter % kGlowCycle) / kGlowCycle);
  const float fHalf = 256.0f + 64.0f * s;
  ui_prim::SetRect(&m_Glow, kGlowX - fHalf, kGlowY - fHalf, kGlowX + fHalf, kGlowY + fHalf);
  const float fAlpha = 16.0f * s + 16.0f;
  // The test keeps a negative rounding result out of the unsigned cast.
  m_Glow.m_dwColor = ui_prim::Rgba(255, 192, 160, fAlpha > 0.0f ? static_cast<uint32_t>(fAlpha) : 0u);
}

void CDicBackdrop::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState != kShown) return;
  pQueue->AddRange(PrimHeader(&m_Picture), 2 * sizeof(CPrimSprt));
}
