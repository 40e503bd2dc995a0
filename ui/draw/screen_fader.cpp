/*
 * Keeps two full-screen sprites, a dimming layer and a black fade, and turns their frame counters
 * into alpha. StartFade or a screen writing the dim fields sets the state, Update advances it by
 * one frame, and Draw recomputes the alphas and flushes each layer through the shared primitive
 * queue, dimming first so the fade covers it. An adapter at the end forwards the application's
 * screen fade interface to the single instance.
 */
#include "ui/draw/screen_fader.h"

#include <algorithm>

#include "app/screen_fade.h"
#include "ui/draw/prim_queue.h"

namespace {

void SetAlpha(CPrimSprt* pSprite, uint32_t uAlpha) {
  pSprite->m_dwColor = (pSprite->m_dwColor & 0x00FFFFFFu) | ((uAlpha & 0xFFu) << 24);
}

// Queues one sprite as a range of its own and draws the queue.
void DrawLayer(CPrimSprt* pSprite) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;  // no queue: the 2D layer cannot draw
  pQueue->AddRange(PrimHeader(pSprite), sizeof(CPrimSprt));
  pQueue->Flush();
}

}  // namespace

uint32_t FadeSecondsToFrames(float fSeconds) {
  const double dFrames = static_cast<double>(fSeconds) * 60.0;
  // Written as a negated comparison so that NaN, which compares false, also lands here and never
  // reaches the integer cast.
  if (!(dFrames > 0.0)) return 0;  // negative, zero or NaN
  if (dFrames >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(dFrames);
}

// The ramps meet at the peak: opening at counter 6 gives 6 * 112 / 12 = 56, closing at counter 2
// gives 112 - 28 = 84.
uint32_t DimLayerAlpha(int32_t nState, int32_t nCounter) {
  switch (nState) {
    case CScreenFader::kDimOpening:
      return static_cast<uint32_t>(nCounter * 112 / 12);
    case CScreenFader::kDimClosing:
      return static_cast<uint32_t>(112 - nCounter * 112 / 8);
    default:
      return CScreenFader::kDimPeakAlpha;
  }
}

uint32_t FadeLayerAlpha(int32_t nDirection, uint32_t dwCounter, uint32_t dwTotal) {
  const uint64_t uTotal = std::max<uint32_t>(dwTotal, 1);
  // The counter holds frames left, so a fade-in at 15 of 30 gives 127 and a fade-out 128. The
  // 64-bit product keeps counter * 255 from wrapping.
  const uint64_t uCounter = std::min<uint64_t>(dwCounter, uTotal);
  const uint32_t uA = static_cast<uint32_t>(uCounter * 255 / uTotal);
  return nDirection == 0 ? uA : 255 - uA;
}

CScreenFader::CScreenFader() = default;

CScreenFader& CScreenFader::GetInstance() {
  static CScreenFader* s_pFader = [] {
    static CScreenFader fader;
    fader.ResetLayout();
    return &fader;
  }();
  return *s_pFader;
}

void CScreenFader::ResetLayout() {
  for (CPrimSprt* pSprite : {&m_FadeSprite, &m_DimSprite}) {
    pSprite->m_fX0 = 0.0f;
    pSprite->m_fY0 = 0.0f;
    pSprite->m_fX1 = 1280.0f;
    pSprite->m_fY1 = 720.0f;
    pSprite->m_dwColor = 0;
    pSprite->m_Prim.SetCombineMode(3);
    pSprite->m_Prim.SetDepthFunc(0);
  }
  m_nDimState = kDimNone;
}

void CScreenFader::StartFade(int32_t nDirection, float fSeconds) {
  m_nDimState = kDimNone;
  const uint32_t uFrames = FadeSecondsToFrames(fSeconds);
  m_nFadeDirection = nDirection;
  m_bFadeActive = 1;
  if (uFrames == 0) {
    m_dwFadeCounter = 0;
    m_dwFadeTotal = 1;
    // With no frames to run, a fade-in is already over, while a fade-out stays active at counter 0
    // and draws full black.
    if (nDirection == 0) m_bFadeActive = 0;
    return;
  }
  m_dwFadeCounter = uFrames;
  m_dwFadeTotal = uFrames;
}

void CScreenFader::Update() {
  if (m_nDimState == kDimOpening) {
    if (++m_nDimCounter >= static_cast<int32_t>(kDimOpenFrames)) m_nDimState = kDimShown;
  } else if (m_nDimState == kDimClosing) {
    if (++m_nDimCounter >= static_cast<int32_t>(kDimCloseFrames)) m_nDimState = kDimNone;
  }
  if (m_dwFadeCounter > 0) {
    --m_dwFadeCounter;
    // A finished fade-out stays active, holding the picture black until another fade starts.
    if (m_dwFadeCounter == 0 && m_nFadeDirection == 0) m_bFadeActive = 0;
  }
}

void CScreenFader::Draw() {
  if (m_nDimState != kDimNone) {
    SetAlpha(&m_DimSprite, DimLayerAlpha(m_nDimState, m_nDimCounter));
    DrawLayer(&m_DimSprite);
  }
  if (m_bFadeActive != 0) {
    SetAlpha(&m_FadeSprite, FadeLayerAlpha(m_nFadeDirection, m_dwFadeCounter, m_dwFadeTotal));
    DrawLayer(&m_FadeSprite);
  }
}

namespace {

class CScreenFaderFade final : public IScreenFade {
 public:
  void StartFade(int32_t nDirection, float fSeconds) override {
    CScreenFader::GetInstance().StartFade(nDirection, fSeconds);
  }
  void Update() override { CScreenFader::GetInstance().Update(); }
  void Draw() override { CScreenFader::GetInstance().Draw(); }
  bool IsFinished() override { return CScreenFader::GetInstance().m_dwFadeCounter == 0; }
};

}  // namespace

void RegisterScreenFaderAsScreenFade() {
  static CScreenFaderFade s_Fade;
  RegisterScreenFade(&s_Fade);
}
