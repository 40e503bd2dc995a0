// Render targets of the graphics device: the target stack, lazy application of target
// changes, per-surface viewports and scissor rectangles, read-back and stretch.
//
// A frame on the stack is a target set written word by word (depth count, colour
// count, depth surface, the colour surfaces) and one word holding the frame's size in
// words; word 0 of the stack is 0 and stops every pop. Each frame holds one reference
// on each of its surfaces.
#include <algorithm>
#include <cstring>

#include "engine/render/dx9_graphics_device.h"
#include "engine/render/dx9_state_codes.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

// First colour surface of a set, or its depth surface when it has no colour surface.
CDX9Surface* ViewportSurfaceOf(const S_DX9_GD_TARGET_SET* pSet) {
  // A null set has no viewport surface, so the callers can pass an empty stack's current set
  // without testing it first.
  if (pSet == nullptr) return nullptr;
  if (pSet->uColorCount > 0) return pSet->pColor[0];
  return pSet->pDepth;
}

// Unlike ViewportSurfaceOf this gives null for a depth-only set, so a push can tell whether colour
// surface 0 itself changes.
CDX9Surface* FirstColorOf(const S_DX9_GD_TARGET_SET* pSet) {
  return pSet != nullptr && pSet->uColorCount > 0 ? pSet->pColor[0] : nullptr;
}

}  // namespace

// --- the stack ------------------------------------------------------------------------

bool CDX9GraphicsDevice::PushTargetSet(uint32_t uDepthCount, CDX9Surface* pDepth, uint32_t uColorCount,
                                       CDX9Surface* const* ppColors, bool bResetViewport) {
  // All checks come before the first write, so a refused push leaves the stack, the reference
  // counts and the current set as they were, and there is nothing to pop.
  if (m_pTargetStack == nullptr || uColorCount > kMaxRenderTargets) return false;
  if (uColorCount > 0 && ppColors == nullptr) return false;
  // Three words for the two counts and the depth surface, one for each colour surface and one for
  // the size. Two colours give 6. With one colour a frame takes 5 words, so 51 frames fit above
  // the bottom word (1 + 51 * 5 = 256).
  const uint32_t uSize = uColorCount + 4;
  if (m_dwStackWords + uSize > kTargetStackWords) return false;

  uintptr_t* pFrame = m_pTargetStack + m_dwStackWords;
  pFrame[0] = uDepthCount;
  pFrame[1] = uColorCount;
  pFrame[2] = reinterpret_cast<uintptr_t>(pDepth);
  // ppColors may point into the current frame when a caller inherits its colours. That frame lies
  // wholly below this one, so these writes cannot overwrite the source.
  for (uint32_t i = 0; i < uColorCount; ++i) pFrame[3 + i] = reinterpret_cast<uintptr_t>(ppColors[i]);
  pFrame[3 + uColorCount] = uSize;
  // The frame takes its own references, also on surfaces inherited from the frame below, because
  // PopRenderTargets releases whatever the frame names. Null entries are allowed and skipped in
  // both places.
  if (pDepth != nullptr) CDX9System::AddRefResource(pDepth);
  for (uint32_t i = 0; i < uColorCount; ++i) {
    if (ppColors[i] != nullptr) CDX9System::AddRefResource(ppColors[i]);
  }

  const S_DX9_GD_TARGET_SET* pPrevious = m_pCurrentSet;
  auto* pSet = reinterpret_cast<S_DX9_GD_TARGET_SET*>(pFrame);
  m_dwStackWords += uSize;
  // The size word is the frame's last word, at index 3 + colour count. Popping reads it first and
  // finds the start of the frame from it.
  m_pStackTopSize = pFrame + 3 + uColorCount;

  CDX9Surface* pViewport = ViewportSurfaceOf(pSet);
  if (bResetViewport) {
    // Viewport and scissor rectangle are kept in the surface, so without a reset a surface comes
    // back with the rectangles it last had. The flag makes ApplyViewport send the scissor
    // rectangle as well.
    if (pViewport != nullptr) pViewport->InitSize(pViewport->m_dwWidth, pViewport->m_dwHeight);
    if (pViewport != nullptr) pViewport->m_bScissorChanged = true;
    m_bViewportPending = true;
  } else if (uColorCount == 0 || FirstColorOf(pSet) != FirstColorOf(pPrevious)) {
    // When colour surface 0 stays the same, its viewport is still the right one and need not be
    // sent again. A depth-only set takes its viewport from the depth surface, so it always asks
    // for a send.
    m_bViewportPending = true;
  }
  m_pViewportSurface = pViewport;
  m_pCurrentSet = pSet;
  // Nothing has reached the device yet; ApplyRenderTargets sends the change later. Several pushes
  // and pops in between therefore end in one comparison with the applied set.
  m_bTargetsPending = true;
  return true;
}

// A null argument means "keep what is current": null ppColors takes over the current colours and
// their count, ignoring uCount, and null pDepth takes over the current depth surface. To get a set
// without depth, use PushColorTargets.
bool CDX9GraphicsDevice::PushRenderTargets(CDX9Surface* const* ppColors, CDX9Surface* pDepth, uint32_t uCount,
                                           bool bResetViewport) {
  const S_DX9_GD_TARGET_SET* pCurrent = m_pCurrentSet;
  if (ppColors == nullptr) {
    ppColors = pCurrent != nullptr ? pCurrent->pColor : nullptr;
    uCount = pCurrent != nullptr ? static_cast<uint32_t>(pCurrent->uColorCount) : 0;
  }
  if (pDepth == nullptr && pCurrent != nullptr) pDepth = pCurrent->pDepth;
  return PushTargetSet(pDepth != nullptr ? 1 : 0, pDepth, uCount, ppColors, bResetViewport);
}

// The new set has no depth surface, even when the current one does. Null ppColors repeats the
// current colours, and uCount is then ignored.
bool CDX9GraphicsDevice::PushColorTargets(CDX9Surface* const* ppColors, uint32_t uCount, bool bResetViewport) {
  const S_DX9_GD_TARGET_SET* pCurrent = m_pCurrentSet;
  if (ppColors == nullptr) {
    ppColors = pCurrent != nullptr ? pCurrent->pColor : nullptr;
    uCount = pCurrent != nullptr ? static_cast<uint32_t>(pCurrent->uColorCount) : 0;
  }
  return PushTargetSet(0, nullptr, uCount, ppColors, bResetViewport);
}

// The new set has no colour surfaces, so its viewport comes from the depth surface. A null pDepth
// repeats the current one.
bool CDX9GraphicsDevice::PushDepthTarget(CDX9Surface* pDepth, bool bResetViewport) {
  if (pDepth == nullptr && m_pCurrentSet != nullptr) pDepth = m_pCurrentSet->pDepth;
  return PushTargetSet(pDepth != nullptr ? 1 : 0, pDepth, 0, nullptr, bResetViewport);
}

// Undoes one push: drops the top frame, makes the one below current and gives back the references
// the push took. Each successful push needs one pop, including the pushes made by the clear
// functions below.
void CDX9GraphicsDevice::PopRenderTargets() {
  // The bottom word stops the pop of an empty stack.
  if (m_pTargetStack == nullptr || m_pStackTopSize == nullptr || m_dwStackWords <= 1) return;
  const uintptr_t uSize = *m_pStackTopSize;
  // A frame has at least 4 words and must leave the bottom word in place, so any other size stops
  // the pop before anything changes.
  if (uSize < 4 || uSize >= m_dwStackWords) return;
  // The size counts its own word, so the frame starts size - 1 words below it: with two colours
  // the size is 6 and the set begins 5 words down.
  auto* pSet = reinterpret_cast<S_DX9_GD_TARGET_SET*>(m_pStackTopSize - (uSize - 1));
  CDX9Surface* pDepth = pSet->pDepth;
  const uint32_t uColors = static_cast<uint32_t>(pSet->uColorCount);
  CDX9Surface* pColors[kMaxRenderTargets] = {};
  for (uint32_t i = 0; i < uColors && i < kMaxRenderTargets; ++i) pColors[i] = pSet->pColor[i];

  m_dwStackWords -= static_cast<uint32_t>(uSize);
  // Moving down by the whole frame lands on the size word of the frame below, or on the bottom
  // word when this was the last frame.
  m_pStackTopSize -= uSize;
  if (m_dwStackWords > 1) {
    m_pCurrentSet = reinterpret_cast<S_DX9_GD_TARGET_SET*>(m_pStackTopSize - (*m_pStackTopSize - 1));
  } else {
    m_pStackTopSize = nullptr;
    m_pCurrentSet = nullptr;
  }
  m_pViewportSurface = ViewportSurfaceOf(m_pCurrentSet);
  m_bTargetsPending = true;
  m_bViewportPending = true;

  // The references go last: the frame no longer names the surfaces when one of them
  // is destroyed.
  if (pDepth != nullptr) CDX9System::ReleaseResource(pDepth);
  for (uint32_t i = 0; i < uColors && i < kMaxRenderTargets; ++i) {
    if (pColors[i] != nullptr) CDX9System::ReleaseResource(pColors[i]);
  }
}

// --- application ------------------------------------------------------------------------

void CDX9GraphicsDevice::ApplyRenderTargets() {
  // Early returns leave the pending flag set, so a change that cannot be sent yet is tried again
  // on the next call.
  if (!m_bTargetsPending) return;
  const S_DX9_GD_TARGET_SET* pSet = m_pCurrentSet;
  if (pSet == nullptr || m_pD3DDevice == nullptr || m_pAppliedSet == nullptr) return;
  S_DX9_GD_TARGET_SET* pApplied = m_pAppliedSet;

  ApplyDepthAndColorWrites();

  // Only surfaces that differ from the applied set are sent, so a push and pop with no application
  // in between cause no target calls here.
  if (pSet->pDepth != pApplied->pDepth) {
    m_pD3DDevice->SetDepthStencilSurface(pSet->pDepth != nullptr ? pSet->pDepth->GetD3DSurface() : nullptr);
    pApplied->pDepth = pSet->pDepth;
  }
  pApplied->uDepthCount = pSet->pDepth != nullptr ? 1 : 0;

  // Colours beyond what the device can bind at once are ignored: a set of four on a device with
  // two targets sends the first two.
  const uint32_t uColors = std::min(static_cast<uint32_t>(pSet->uColorCount), m_dwNumSimultaneousRTs);
  for (uint32_t i = 0; i < uColors; ++i) {
    if (pSet->pColor[i] == pApplied->pColor[i]) continue;
    m_pD3DDevice->SetRenderTarget(i, pSet->pColor[i] != nullptr ? pSet->pColor[i]->GetD3DSurface() : nullptr);
    pApplied->pColor[i] = pSet->pColor[i];
    // The device puts its scissor rectangle back to the whole of a new target 0; the
    // surface's own rectangle has to be sent again with the viewport.
    if (i == 0 && m_pViewportSurface != nullptr) m_pViewportSurface->m_bScissorChanged = true;
  }
  // Target 0 is never unbound: the device needs one.
  const uint32_t uAppliedColors = static_cast<uint32_t>(std::min<uintptr_t>(pApplied->uColorCount, kMaxRenderTargets));
  // Unbinds targets left over from a larger set. Going from three colours to one clears 1 and 2. A
  // depth-only set starts at 1 too, so the old target 0 stays bound, and pApplied->pColor[0] keeps
  // naming it for the next comparison.
  for (uint32_t i = std::max(uColors, 1u); i < uAppliedColors; ++i) {
    m_pD3DDevice->SetRenderTarget(i, nullptr);
    pApplied->pColor[i] = nullptr;
  }
  pApplied->uColorCount = uColors;

  // The viewport goes last because Direct3D 9 sets it to the whole surface whenever target 0
  // changes, which would overwrite one sent earlier.
  if (m_bViewportPending) ApplyViewport();
  m_bTargetsPending = false;
}

// Sends the viewport of the current viewport surface, and its scissor rectangle only if that
// changed. The position and size belong to the surface, while the depth range belongs to the
// device and carries over from target to target.
void CDX9GraphicsDevice::ApplyViewport() {
  m_bViewportPending = false;
  CDX9Surface* pSurface = m_pViewportSurface;
  if (pSurface == nullptr || m_pD3DDevice == nullptr) return;
  plat::D3DVIEWPORT9 viewport{};
  viewport.X = static_cast<uint32_t>(pSurface->m_nViewportX);
  viewport.Y = static_cast<uint32_t>(pSurface->m_nViewportY);
  viewport.Width = static_cast<uint32_t>(pSurface->m_nViewportWidth);
  viewport.Height = static_cast<uint32_t>(pSurface->m_nViewportHeight);
  viewport.MinZ = m_fViewportMinZ;
  viewport.MaxZ = m_fViewportMaxZ;
  m_pD3DDevice->SetViewport(&viewport);
  if (pSurface->m_bScissorChanged) {
    // The stored rectangle is position and size, but RECT wants edges: x 10 with width 100 gives
    // left 10 and right 110.
    const plat::RECT rect{pSurface->m_nScissorX, pSurface->m_nScissorY, pSurface->m_nScissorX + pSurface->m_nScissorWidth,
                          pSurface->m_nScissorY + pSurface->m_nScissorHeight};
    m_pD3DDevice->SetScissorRect(&rect);
    pSurface->m_bScissorChanged = false;
  }
  // The 2D batch maps pixels through the viewport.
  m_Batch.bSetTransform = true;
}

// --- clears -------------------------------------------------------------------------------

bool CDX9GraphicsDevice::ClearTargets(CDX9Surface* const* ppColors, CDX9Surface* pDepth, uint32_t uCount,
                                      bool bResetViewport, uint32_t dwFlags, uint32_t dwRGBA, float fDepth,
                                      uint32_t dwStencil) {
  // Refused before any push, so a false from this test leaves no frame to pop. After a push the
  // new set stays current, ready for drawing, until the caller pops it.
  if (!m_bSceneOpen || m_Batch.b2DMode) return false;
  const S_DX9_GD_TARGET_SET* pCurrent = m_pCurrentSet;
  // The missing part is judged after inheritance: a null argument counts as absent only when the
  // current set has nothing to lend either.
  if (ppColors == nullptr && (pCurrent == nullptr || pCurrent->uColorCount == 0)) {
    return ClearDepthTarget(pDepth, bResetViewport, dwFlags, fDepth, dwStencil);
  }
  if (pDepth == nullptr && (pCurrent == nullptr || pCurrent->pDepth == nullptr)) {
    return ClearColorTarget(ppColors, uCount, bResetViewport, dwFlags, dwRGBA);
  }
  if (!PushRenderTargets(ppColors, pDepth, uCount, bResetViewport)) return false;
  return Clear(dwFlags, dwRGBA, fDepth, dwStencil);
}

// The colour-only and depth-only forms clear only what their set has: a set without
// a depth surface cannot have depth cleared, and asking would fail the whole clear.
bool CDX9GraphicsDevice::ClearColorTarget(CDX9Surface* const* ppColors, uint32_t uCount, bool bResetViewport,
                                          uint32_t dwFlags, uint32_t dwRGBA) {
  if (!m_bSceneOpen || m_Batch.b2DMode) return false;
  if (!PushColorTargets(ppColors, uCount, bResetViewport)) return false;
  // Of colour, depth and stencil together (0x38) only 0x08 passes. The depth 1.0 and stencil 0 are
  // fillers, as neither is cleared.
  return Clear(dwFlags & kClearColor, dwRGBA, 1.0f, 0);
}

bool CDX9GraphicsDevice::ClearDepthTarget(CDX9Surface* pDepth, bool bResetViewport, uint32_t dwFlags, float fDepth,
                                          uint32_t dwStencil) {
  if (!m_bSceneOpen || m_Batch.b2DMode) return false;
  if (!PushDepthTarget(pDepth, bResetViewport)) return false;
  // Keeps 0x30 of a full 0x38; the colour argument is then unused.
  return Clear(dwFlags & (kClearDepth | kClearStencil), 0, fDepth, dwStencil);
}

// --- viewport and scissor ------------------------------------------------------------------

void CDX9GraphicsDevice::SetViewport(int32_t nWidth, int32_t nHeight, int32_t nX, int32_t nY, float fMinZ,
                                     float fMaxZ) {
  // Queued 2D primitives were meant for the old viewport, so they are drawn before it changes.
  FlushIfBatched();
  if (CDX9Surface* pSurface = m_pViewportSurface) {
    // Setting the viewport also sets the scissor rectangle to the same area; a smaller one has to
    // be set afterwards with SetScissorRect. Note the argument order: size first here, position
    // first there.
    pSurface->m_nViewportX = pSurface->m_nScissorX = nX;
    pSurface->m_nViewportY = pSurface->m_nScissorY = nY;
    pSurface->m_nViewportWidth = pSurface->m_nScissorWidth = nWidth;
    pSurface->m_nViewportHeight = pSurface->m_nScissorHeight = nHeight;
    pSurface->m_bScissorChanged = true;
  }
  m_fViewportMinZ = fMinZ;
  m_fViewportMaxZ = fMaxZ;
  m_bViewportPending = true;
  // While a target change is pending the device still has the old targets, so the viewport waits
  // and ApplyRenderTargets sends it after them.
  if (!m_bTargetsPending) ApplyViewport();
}

void CDX9GraphicsDevice::SetScissorRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight) {
  FlushIfBatched();
  CDX9Surface* pSurface = m_pViewportSurface;
  // The rectangle is kept in a surface, so without a current one the call has no effect beyond the
  // flush.
  if (pSurface == nullptr) return;
  pSurface->m_nScissorX = nX;
  pSurface->m_nScissorY = nY;
  pSurface->m_nScissorWidth = nWidth;
  pSurface->m_nScissorHeight = nHeight;
  pSurface->m_bScissorChanged = true;
  // A pending viewport carries the rectangle with it.
  if (m_bViewportPending || m_pD3DDevice == nullptr) return;
  const plat::RECT rect{nX, nY, nX + nWidth, nY + nHeight};
  m_pD3DDevice->SetScissorRect(&rect);
  pSurface->m_bScissorChanged = false;
}

// --- read-back and stretch -------------------------------------------------------------------

uint32_t CDX9GraphicsDevice::SaveRenderTarget(IOutputStream* pStream, uint32_t uRowSize) {
  // Writes colour surface 0 of the current set, top row first, as rows of exactly uRowSize bytes.
  // Returns the bytes written, padding included, and 0 when nothing could be read.
  const S_DX9_GD_TARGET_SET* pSet = m_pCurrentSet;
  if (pStream == nullptr || m_pD3DDevice == nullptr || pSet == nullptr || pSet->uColorCount == 0) return 0;
  const CDX9Surface* pTarget = pSet->pColor[0];
  if (pTarget == nullptr || pTarget->GetD3DSurface() == nullptr) return 0;
  const uint32_t uWidth = pTarget->GetWidth();
  const uint32_t uHeight = pTarget->GetHeight();
  const plat::D3DFORMAT format = DX9GetD3DFormat(pTarget->GetFormatCode());
  const uint32_t uBits = DX9GetFormatBits(pTarget->GetFormatCode());
  // Rows are measured as width times bits per pixel, which does not hold for block-compressed
  // formats, so those are refused.
  if (format == plat::D3DFMT_UNKNOWN || uBits == 0 || DX9IsBlockFormat(pTarget->GetFormatCode())) return 0;

  plat::IGfxSurface* pCopy = nullptr;
  if (plat::GfxFailed(m_pD3DDevice->CreateOffscreenPlainSurface(uWidth, uHeight, format, plat::D3DPOOL_SYSTEMMEM,
                                                                &pCopy, nullptr)) ||
      pCopy == nullptr) {
    return 0;
  }

  FlushIfBatched();
  // The copy runs outside a scene; a scene that was open is opened again afterwards.
  const bool bScene = m_bSceneOpen;
  // This calls the device directly and leaves m_bSceneOpen alone, so the class still counts the
  // scene as open. The flush above has to come first, since drawing needs the open scene.
  if (bScene) m_pD3DDevice->EndScene();

  bool bCopied = false;
  if (pTarget->GetMultiSampleCode() != 0) {
    // A multisampled target cannot be read back directly: resolve it first.
    plat::IGfxSurface* pResolved = nullptr;
    if (plat::GfxSucceeded(m_pD3DDevice->CreateRenderTarget(uWidth, uHeight, format, plat::D3DMULTISAMPLE_NONE, 0,
                                                            false, &pResolved, nullptr)) &&
        pResolved != nullptr) {
      bCopied = plat::GfxSucceeded(
                    m_pD3DDevice->StretchRect(pTarget->GetD3DSurface(), nullptr, pResolved, nullptr, plat::D3DTEXF_POINT)) &&
                plat::GfxSucceeded(m_pD3DDevice->GetRenderTargetData(pResolved, pCopy));
      pResolved->Release();
    }
  } else {
    bCopied = plat::GfxSucceeded(m_pD3DDevice->GetRenderTargetData(pTarget->GetD3DSurface(), pCopy));
  }

  uint32_t uWritten = 0;
  plat::D3DLOCKED_RECT locked{};
  if (bCopied && plat::GfxSucceeded(pCopy->LockRect(&locked, nullptr, plat::D3DLOCK_READONLY))) {
    static constexpr uint8_t kZeros[256] = {};
    // For example, 640 pixels of 32 bits make 2,560 bytes. The product is taken in 64 bits so that
    // a wide row cannot overflow before the division.
    const uint32_t uSourceRow = static_cast<uint32_t>(uint64_t{uWidth} * uBits / 8);
    const auto* pRow = static_cast<const uint8_t*>(locked.pBits);
    bool bFull = false;
    // Rows are Pitch bytes apart in the locked copy, which can be more than the pixels need. A row
    // size of 0 writes nothing.
    for (uint32_t y = 0; y < uHeight && !bFull && uRowSize > 0; ++y, pRow += locked.Pitch) {
      // A smaller uRowSize cuts each row on the right. A larger one is filled up below: 3,000 for
      // a 2,560-byte row leaves 440 zeros, written as 256 and 184.
      const uint32_t uBytes = std::min(uSourceRow, uRowSize);
      const uint32_t uDone = pStream->Write(pRow, 0, uBytes);
      uWritten += uDone;
      // A short write means the stream takes no more; it ends both loops, and the count so far is
      // returned.
      bFull = uDone < uBytes;
      // A row shorter than asked is padded with zero bytes.
      for (uint32_t uPad = uRowSize - uBytes; uPad > 0 && !bFull;) {
        const uint32_t uChunk = std::min<uint32_t>(uPad, sizeof(kZeros));
        const uint32_t uZeros = pStream->Write(kZeros, 0, uChunk);
        uWritten += uZeros;
        bFull = uZeros < uChunk;
        uPad -= uChunk;
      }
    }
    pCopy->UnlockRect();
  }
  pCopy->Release();
  if (bScene) m_pD3DDevice->BeginScene();
  return uWritten;
}

bool CDX9GraphicsDevice::StretchRenderTarget(uint32_t uTargetIndex, const plat::RECT* pSourceRect, CDX9Surface* pDest,
                                             const plat::RECT* pDestRect) {
  // Copies from a surface of the current set without touching the stack or the bindings. Null
  // rectangles mean the whole surface, and point filtering picks the nearest pixel when the sizes
  // differ.
  const S_DX9_GD_TARGET_SET* pSet = m_pCurrentSet;
  if (m_pD3DDevice == nullptr || pSet == nullptr || uTargetIndex >= pSet->uColorCount ||
      uTargetIndex >= kMaxRenderTargets || pDest == nullptr || pDest->GetD3DSurface() == nullptr) {
    return false;
  }
  const CDX9Surface* pSource = pSet->pColor[uTargetIndex];
  if (pSource == nullptr || pSource->GetD3DSurface() == nullptr) return false;
  // Queued 2D primitives are drawn first so that the copy includes them.
  FlushIfBatched();
  return plat::GfxSucceeded(
      m_pD3DDevice->StretchRect(pSource->GetD3DSurface(), pSourceRect, pDest->GetD3DSurface(), pDestRect, plat::D3DTEXF_POINT));
}

}  // namespace zeb2
