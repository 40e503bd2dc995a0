// Draw routines of the five primitive kinds and the zoom setters of the transform.
#include "ui/draw/prim.h"

#include <cmath>
#include <numbers>

#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "ui/draw/prim_queue.h"

namespace {

using zeb2::CDX9GraphicsDevice;

// Shadow copies: one drop copy, or eight outline copies around the primitive.
constexpr float kShadowStep = 1.5f;
constexpr float kDropOffsets[1][2] = {{kShadowStep, kShadowStep}};
constexpr float kOutlineOffsets[8][2] = {
    {-kShadowStep, -kShadowStep}, {0.0f, -kShadowStep}, {kShadowStep, -kShadowStep}, {-kShadowStep, 0.0f},
    {kShadowStep, 0.0f},          {-kShadowStep, kShadowStep}, {0.0f, kShadowStep},  {kShadowStep, kShadowStep},
};

// The offsets the shadow mode asks for (none for modes other than 1 and 2).
void ShadowOffsets(uint32_t uShadow, const float (**ppOffsets)[2], uint32_t* pCount) {
  *ppOffsets = nullptr;
  *pCount = 0;
  if (uShadow == 1) {
    *ppOffsets = kDropOffsets;
    *pCount = 1;
  } else if (uShadow == 2) {
    *ppOffsets = kOutlineOffsets;
    *pCount = 8;
  }
}

// Black with the colour's own alpha.
constexpr uint32_t ShadowColor(uint32_t dwRGBA) { return dwRGBA & 0xFF000000u; }

// Layout units to device pixels for the resolution setting of this draw.
struct SLayoutScale {
  double dScaleX;
  double dScaleY;
  float X(float x) const { return static_cast<float>(x * dScaleX); }
  float Y(float y) const { return static_cast<float>(y * dScaleY); }
};

SLayoutScale CurrentScale() {
  const CGameData* pData = GetGameData();
  return SLayoutScale{pData->GetResolutionWidth() / static_cast<double>(kLayoutWidth),
                      pData->GetResolutionHeight() / static_cast<double>(kLayoutHeight)};
}

// Combine mode, blend, depth compare and (for textured kinds) the texture, each sent
// only when it differs from the queue's cache.
void ApplyPrimStates(const CPrim& prim, const zeb2::S_DX9_GD_TEX_CTX* pTexture, bool bTextured,
                     CDX9GraphicsDevice* pDevice, CPrimQueue* pQueue) {
  pQueue->SetCombineMode(pDevice, prim.GetCombineMode());
  pQueue->SetBlendIndex(pDevice, prim.GetBlendIndex());
  pQueue->SetDepthFunc(pDevice, prim.GetDepthFunc());
  if (bTextured) pQueue->SetTexture(pDevice, pTexture);
}

// The combine mode that draws the colour alone, reading no texture.
constexpr uint32_t kCombineColourOnly = 3;

// A sprite or quad is drawn unless hidden, or marked as missing its picture while it
// would read a texture (a null texture left unmarked draws with the one bound then).
template <class T>
bool IsDrawn(const T& prim) {
  const CPrim& h = prim.m_Prim;
  return !h.IsHidden() &&
         !(prim.m_pTexture == nullptr && h.IsPictureMissing() && h.GetCombineMode() != kCombineColourOnly);
}

template <class T>
CPrim* Next(T* pPrim) {
  return reinterpret_cast<CPrim*>(reinterpret_cast<uint8_t*>(pPrim) + sizeof(T));
}

void DrawSprite(const CPrimSprt& s, CDX9GraphicsDevice* pDevice) {
  const SLayoutScale scale = CurrentScale();
  const float afUV[8] = {s.m_fU0, s.m_fV0, s.m_fU1, s.m_fV0, s.m_fU0, s.m_fV1, s.m_fU1, s.m_fV1};
  const bool bPixelOrigin = s.m_Prim.GetPixelOrigin() != 0;
  auto draw = [&](float dx, float dy, uint32_t dwColor) {
    const float x0 = s.m_fX0 + dx, y0 = s.m_fY0 + dy, x1 = s.m_fX1 + dx, y1 = s.m_fY1 + dy;
    float left, top, right, bottom;
    if (bPixelOrigin) {
      left = x0;
      top = y0;
      right = x0 + scale.X(x1 - x0);
      bottom = y0 + scale.Y(y1 - y0);
    } else {
      left = scale.X(x0);
      top = scale.Y(y0);
      right = scale.X(x1);
      bottom = scale.Y(y1);
    }
    const float afCorners[8] = {left, top, right, top, left, bottom, right, bottom};
    pDevice->DrawQuad(afCorners, afUV, dwColor, s.m_fDepth);
  };
  const float(*pOffsets)[2];
  uint32_t uCount;
  ShadowOffsets(s.m_Prim.GetShadow(), &pOffsets, &uCount);
  for (uint32_t i = 0; i < uCount; ++i) draw(pOffsets[i][0], pOffsets[i][1], ShadowColor(s.m_dwColor));
  draw(0.0f, 0.0f, s.m_dwColor);
}

void DrawQuadPrim(const CPrimQuad& q, CDX9GraphicsDevice* pDevice) {
  const SLayoutScale scale = CurrentScale();
  auto draw = [&](float dx, float dy, const uint32_t* pColors) {
    float afCorners[8];
    for (int k = 0; k < 4; ++k) {
      afCorners[2 * k] = scale.X(q.m_afPos[2 * k] + dx);
      afCorners[2 * k + 1] = scale.Y(q.m_afPos[2 * k + 1] + dy);
    }
    pDevice->DrawQuadGradient(afCorners, q.m_afUV, pColors, q.m_fDepth);
  };
  const float(*pOffsets)[2];
  uint32_t uCount;
  ShadowOffsets(q.m_Prim.GetShadow(), &pOffsets, &uCount);
  if (uCount != 0) {
    const uint32_t adwShadow[4] = {ShadowColor(q.m_adwColor[0]), ShadowColor(q.m_adwColor[1]),
                                   ShadowColor(q.m_adwColor[2]), ShadowColor(q.m_adwColor[3])};
    for (uint32_t i = 0; i < uCount; ++i) draw(pOffsets[i][0], pOffsets[i][1], adwShadow);
  }
  draw(0.0f, 0.0f, q.m_adwColor);
}

void DrawLinePrim(const CPrimLine& l, CDX9GraphicsDevice* pDevice) {
  const SLayoutScale scale = CurrentScale();
  pDevice->DrawLine(scale.X(l.m_fX0), scale.Y(l.m_fY0), scale.X(l.m_fX1), scale.Y(l.m_fY1), l.m_dwColor, l.m_fDepth);
}

// The picture is centred in the back buffer: its offset is half the difference
// between the back-buffer size and the resolution size.
void DrawScissor(const CPrimScissor& sc, CDX9GraphicsDevice* pDevice) {
  if (sc.m_dwEnable == 0) {
    pDevice->SetScissorTestEnable(false);
    return;
  }
  pDevice->SetScissorTestEnable(true);
  const CGameData* pData = GetGameData();
  const int64_t nW = pData->GetResolutionWidth();
  const int64_t nH = pData->GetResolutionHeight();
  const zeb2::S_DX9_GD_DISPLAY_MODE& mode = pDevice->GetDisplayMode();
  const int64_t nOX = (static_cast<int64_t>(mode.dwWidth) - nW) / 2;
  const int64_t nOY = (static_cast<int64_t>(mode.dwHeight) - nH) / 2;
  const SLayoutScale scale = CurrentScale();
  // Truncation toward zero in 64 bits: layout values far out of range stay defined.
  auto trunc = [](double d) -> int64_t {
    if (!(d > -1e15)) return static_cast<int64_t>(-1e15);
    if (d > 1e15) return static_cast<int64_t>(1e15);
    return static_cast<int64_t>(d);
  };
  int64_t nLeft = trunc(static_cast<double>(nOX) + sc.m_nX * scale.dScaleX);
  int64_t nTop = trunc(static_cast<double>(nOY) + sc.m_nY * scale.dScaleY);
  int64_t nWidth = trunc(sc.m_nWidth * scale.dScaleX);
  int64_t nHeight = trunc(sc.m_nHeight * scale.dScaleY);
  if (nLeft + nWidth > nOX + nW) nWidth = nOX + nW - nLeft;
  if (nTop + nHeight > nOY + nH) nHeight = nOY + nH - nTop;
  if (nLeft < nOX) {
    nWidth -= nOX - nLeft;
    nLeft = nOX;
  }
  if (nTop < nOY) {
    nHeight -= nOY - nTop;
    nTop = nOY;
  }
  // A rectangle wholly outside the picture keeps nothing.
  if (nWidth < 0) nWidth = 0;
  if (nHeight < 0) nHeight = 0;
  pDevice->SetScissorRect(static_cast<int32_t>(nLeft), static_cast<int32_t>(nTop), static_cast<int32_t>(nWidth),
                          static_cast<int32_t>(nHeight));
}

void SetTransZoom(CPrimVSTrans2D* pTrans, const float afTargetOffset[2], float fK, float fTargetScaleX,
                  float fTargetScaleY) {
  pTrans->m_dwEnable = 1;
  pTrans->m_fScaleX = 1.0f - (1.0f - fTargetScaleX) * fK;
  pTrans->m_fScaleY = 1.0f - (1.0f - fTargetScaleY) * fK;
  pTrans->m_fOffsetX = afTargetOffset[0] * fK;
  pTrans->m_fOffsetY = afTargetOffset[1] * fK;
}

float ZoomAngle(int32_t nCurrent, int32_t nTotal) {
  const float fP = static_cast<float>(nCurrent) / static_cast<float>(nTotal);
  return fP * std::numbers::pi_v<float> / 2.0f;
}

}  // namespace

CPrim* CPrim::Draw(CDX9GraphicsDevice* pDevice, CPrimQueue* pQueue) {
  // Each kind has this header as its first member, so the header's address is the
  // kind's address.
  switch (GetKind()) {
    case kPrimSprt: {
      auto* p = reinterpret_cast<CPrimSprt*>(this);
      if (IsDrawn(*p)) {
        ApplyPrimStates(*this, p->m_pTexture, true, pDevice, pQueue);
        DrawSprite(*p, pDevice);
      }
      return Next(p);
    }
    case kPrimQuad: {
      auto* p = reinterpret_cast<CPrimQuad*>(this);
      if (IsDrawn(*p)) {
        ApplyPrimStates(*this, p->m_pTexture, true, pDevice, pQueue);
        DrawQuadPrim(*p, pDevice);
      }
      return Next(p);
    }
    case kPrimLine: {
      auto* p = reinterpret_cast<CPrimLine*>(this);
      if (!IsHidden()) {
        ApplyPrimStates(*this, nullptr, false, pDevice, pQueue);
        DrawLinePrim(*p, pDevice);
      }
      return Next(p);
    }
    case kPrimVSTrans2D: {
      auto* p = reinterpret_cast<CPrimVSTrans2D*>(this);
      if (!IsHidden()) {
        if (p->m_dwEnable != 0)
          pQueue->SetTransform(pDevice, p->m_fScaleX, p->m_fScaleY, p->m_fOffsetX, p->m_fOffsetY);
        else
          pQueue->ClearTransform(pDevice);
      }
      return Next(p);
    }
    case kPrimScissor: {
      auto* p = reinterpret_cast<CPrimScissor*>(this);
      if (!IsHidden()) DrawScissor(*p, pDevice);
      return Next(p);
    }
    default:
      return nullptr;
  }
}

void SetTransZoomToTarget(CPrimVSTrans2D* pTrans, const float afTargetOffset[2], int32_t nCurrent, int32_t nTotal,
                          float fTargetScaleX, float fTargetScaleY) {
  const float fK = 1.0f - std::cos(ZoomAngle(nCurrent, nTotal));
  SetTransZoom(pTrans, afTargetOffset, fK, fTargetScaleX, fTargetScaleY);
}

void SetTransZoomFromTarget(CPrimVSTrans2D* pTrans, const float afTargetOffset[2], int32_t nCurrent, int32_t nTotal,
                            float fTargetScaleX, float fTargetScaleY) {
  const float fK = 1.0f - std::sin(ZoomAngle(nCurrent, nTotal));
  SetTransZoom(pTrans, afTargetOffset, fK, fTargetScaleX, fTargetScaleY);
}
