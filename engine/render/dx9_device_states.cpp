// State caches, bindings and draws of the graphics device. Every setter compares with
// its cache and reaches the device only on a change; a change first draws what the 2D
// batch holds, so batched primitives keep the states they were added under (the
// bindings of streams, indices and declarations and the cull, fill and shade modes do
// not flush: nobody changes them inside 2D mode).
#include <cstring>

#include "engine/render/dx9_graphics_device.h"
#include "engine/render/dx9_state_codes.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

using namespace dx9codes;

namespace {

// Without a device the call is dropped, while the setters still update their caches.
void SendState(plat::IGfxDevice* pDevice, uint32_t dwState, uint32_t dwValue) {
  if (pDevice != nullptr) pDevice->SetRenderState(dwState, dwValue);
}

void SendSampler(plat::IGfxDevice* pDevice, uint32_t uStage, uint32_t dwType, uint32_t dwValue) {
  if (pDevice != nullptr) pDevice->SetSamplerState(uStage, dwType, dwValue);
}

// Bindings hold one reference; a new binding is counted before the old one goes, so
// rebinding the same object with other parameters never frees it on the way.
template <class T>
void Rebind(T*& pSlot, T* pNew) {
  // Either side may be null: a null new object just empties the slot, and an empty slot has
  // nothing to release.
  if (pNew != nullptr) CDX9System::AddRefResource(pNew);
  T* pOld = pSlot;
  // The slot takes the new object before the old one is released, so code that runs during that
  // release does not find the dying object through the slot.
  pSlot = pNew;
  if (pOld != nullptr) CDX9System::ReleaseResource(pOld);
}

// Compares bit patterns, not values. A NaN equals itself here, so setting it twice is no change,
// while 0.0 and -0.0 count as different and are sent again.
bool SameFloat(float a, float b) { return FloatBits(a) == FloatBits(b); }

}  // namespace

// --- render states ------------------------------------------------------------------

void CDX9GraphicsDevice::SetAlphaBlendEnable(bool bOn) {
  // The same 1 or 0 serves as cache entry and as device value.
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byAlphaBlend == byValue) return;
  FlushIfBatched();
  m_byAlphaBlend = byValue;
  SendState(m_pD3DDevice, plat::D3DRS_ALPHABLENDENABLE, byValue);
}

void CDX9GraphicsDevice::SetAlphaTestEnable(bool bOn) {
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byAlphaTest == byValue) return;
  FlushIfBatched();
  m_byAlphaTest = byValue;
  SendState(m_pD3DDevice, plat::D3DRS_ALPHATESTENABLE, byValue);
}

// Two device states behind one call, each compared by itself. SetRenderState relies on this: it
// changes one and passes the cached value of the other. The flush comes before both comparisons,
// so even a call that changes neither draws the batch.
void CDX9GraphicsDevice::SetAlphaFunc(uint32_t uFunc, uint32_t uReference) {
  FlushIfBatched();
  if (m_dwAlphaFunc != uFunc) {
    m_dwAlphaFunc = uFunc;
    SendState(m_pD3DDevice, plat::D3DRS_ALPHAFUNC, CompareToD3D(uFunc));
  }
  if (m_dwAlphaRef != uReference) {
    m_dwAlphaRef = uReference;
    SendState(m_pD3DDevice, plat::D3DRS_ALPHAREF, uReference);
  }
}

// Depth test and depth writes reach the device only while the current targets have a
// depth surface; otherwise the value waits in the cache until such targets are applied.
void CDX9GraphicsDevice::SetZEnable(bool bOn) {
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byZEnable == byValue) return;
  FlushIfBatched();
  m_byZEnable = byValue;
  if (m_pCurrentSet != nullptr && m_pCurrentSet->pDepth != nullptr) {
    SendState(m_pD3DDevice, plat::D3DRS_ZENABLE, byValue);
    // The applied copy records what the device has, as opposed to what was asked for. With no
    // depth surface it keeps its old value, and ApplyDepthAndColorWrites later finds the
    // difference and sends it.
    m_byAppliedZEnable = byValue;
  }
}

// Works like SetZEnable, with its own pair of wanted and applied values.
void CDX9GraphicsDevice::SetZWriteEnable(bool bOn) {
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byZWrite == byValue) return;
  FlushIfBatched();
  m_byZWrite = byValue;
  if (m_pCurrentSet != nullptr && m_pCurrentSet->pDepth != nullptr) {
    SendState(m_pD3DDevice, plat::D3DRS_ZWRITEENABLE, byValue);
    m_byAppliedZWrite = byValue;
  }
}

// Goes to the device even without a depth surface: while the depth test is off the function has no
// effect, so nothing needs to be held back.
void CDX9GraphicsDevice::SetZFunc(uint32_t uFunc) {
  if (m_dwZFunc == uFunc) return;
  FlushIfBatched();
  m_dwZFunc = uFunc;
  SendState(m_pD3DDevice, plat::D3DRS_ZFUNC, CompareToD3D(uFunc));
}

// The mode word packs blend operation, source factor and destination factor. The three are
// compared one by one, so a word that differs only in the destination factor sends a single state.
void CDX9GraphicsDevice::SetBlendMode(uint32_t dwBlendMode) {
  if (m_bBlendModeValid && m_dwBlendMode == dwBlendMode) return;
  // Bits that set nothing still count as a change: the batch drawn so far is flushed.
  FlushIfBatched();
  // The old word is kept because the comparisons below need it after the cache is overwritten.
  const uint32_t dwOld = m_dwBlendMode;
  // After SetRenderState has changed a blend state directly, the old word no longer describes the
  // device, so all three parts are sent whatever they were.
  const bool bAll = !m_bBlendModeValid;
  m_dwBlendMode = dwBlendMode;
  m_bBlendModeValid = true;
  if (bAll || BlendModeOp(dwOld) != BlendModeOp(dwBlendMode)) {
    SendState(m_pD3DDevice, plat::D3DRS_BLENDOP, BlendOpToD3D(BlendModeOp(dwBlendMode)));
  }
  if (bAll || BlendModeSource(dwOld) != BlendModeSource(dwBlendMode)) {
    SendState(m_pD3DDevice, plat::D3DRS_SRCBLEND, BlendFactorToD3D(BlendModeSource(dwBlendMode)));
  }
  if (bAll || BlendModeDest(dwOld) != BlendModeDest(dwBlendMode)) {
    SendState(m_pD3DDevice, plat::D3DRS_DESTBLEND, BlendFactorToD3D(BlendModeDest(dwBlendMode)));
  }
}

void CDX9GraphicsDevice::SetColorWriteEnable(uint32_t uTarget, bool bColor, bool bAlpha) {
  // Targets beyond the limit are ignored; the index is used on the cache arrays right below.
  if (uTarget >= kMaxRenderTargets) return;
  if (m_bColorWrite[uTarget] == bColor && m_bAlphaWrite[uTarget] == bAlpha) return;
  FlushIfBatched();
  m_bColorWrite[uTarget] = bColor;
  m_bAlphaWrite[uTarget] = bAlpha;
  // Without a colour target the mask waits in the cache until targets are applied.
  if (m_pCurrentSet == nullptr || m_pCurrentSet->uColorCount == 0) return;
  // A device that cannot mask targets one by one has target 0's state for all.
  const uint32_t uSlot = m_bIndependentWriteMasks ? uTarget : 0;
  const uint32_t uMask = ColorWriteMask(bColor, bAlpha);
  SendState(m_pD3DDevice, kColorWriteStates[uSlot], uMask);
  // Kept per device state, not per target, so that ApplyDepthAndColorWrites can tell whether the
  // device already has the mask it wants.
  m_dwAppliedColorWrite[uSlot] = uMask;
}

void CDX9GraphicsDevice::SetScissorTestEnable(bool bOn) {
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byScissorTest == byValue) return;
  FlushIfBatched();
  m_byScissorTest = byValue;
  SendState(m_pD3DDevice, plat::D3DRS_SCISSORTESTENABLE, byValue);
}

void CDX9GraphicsDevice::SetStencilEnable(bool bOn) {
  const uint8_t byValue = bOn ? 1 : 0;
  if (m_byStencilEnable == byValue) return;
  FlushIfBatched();
  m_byStencilEnable = byValue;
  SendState(m_pD3DDevice, plat::D3DRS_STENCILENABLE, byValue);
}

// Device values; no flush (set only outside 2D mode, where Begin2D turned culling off).
void CDX9GraphicsDevice::SetCullMode(uint32_t dwMode) {
  if (m_dwCullMode == dwMode) return;
  m_dwCullMode = dwMode;
  SendState(m_pD3DDevice, plat::D3DRS_CULLMODE, dwMode);
}

void CDX9GraphicsDevice::SetFillMode(uint32_t dwMode) {
  if (m_dwFillMode == dwMode) return;
  m_dwFillMode = dwMode;
  SendState(m_pD3DDevice, plat::D3DRS_FILLMODE, dwMode);
}

void CDX9GraphicsDevice::SetShadeMode(uint32_t dwMode) {
  if (m_dwShadeMode == dwMode) return;
  m_dwShadeMode = dwMode;
  SendState(m_pD3DDevice, plat::D3DRS_SHADEMODE, dwMode);
}

// The function is a cache code that CompareToD3D translates; reference and mask go out unchanged.
// Each is compared separately, so SetRenderState can alter one by passing the other two from the
// cache.
void CDX9GraphicsDevice::SetStencilFunc(uint32_t uFunc, uint32_t uReference, uint32_t uMask) {
  FlushIfBatched();
  if (m_dwStencilFunc != uFunc) {
    m_dwStencilFunc = uFunc;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILFUNC, CompareToD3D(uFunc));
  }
  if (m_dwStencilRef != uReference) {
    m_dwStencilRef = uReference;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILREF, uReference);
  }
  if (m_dwStencilMask != uMask) {
    m_dwStencilMask = uMask;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILMASK, uMask);
  }
}

// The arguments are operation codes for stencil fail, depth fail and pass, in that order. As in
// SetStencilFunc, only those that differ are sent, after one flush for all three.
void CDX9GraphicsDevice::SetStencilOps(uint32_t uFail, uint32_t uDepthFail, uint32_t uPass) {
  FlushIfBatched();
  if (m_dwStencilFail != uFail) {
    m_dwStencilFail = uFail;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILFAIL, StencilOpToD3D(uFail));
  }
  if (m_dwStencilDepthFail != uDepthFail) {
    m_dwStencilDepthFail = uDepthFail;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILZFAIL, StencilOpToD3D(uDepthFail));
  }
  if (m_dwStencilPass != uPass) {
    m_dwStencilPass = uPass;
    SendState(m_pD3DDevice, plat::D3DRS_STENCILPASS, StencilOpToD3D(uPass));
  }
}

// The bias values are kept while disabled; the device has them only while enabled.
void CDX9GraphicsDevice::SetDepthBias(float fSlopeScaled, float fConstant) {
  // Both differences are taken before the cache is overwritten, since they decide below what is
  // sent.
  const bool bSlope = !SameFloat(m_fSlopeScaleDepthBias, fSlopeScaled);
  const bool bConstant = !SameFloat(m_fDepthBias, fConstant);
  if (!bSlope && !bConstant) return;
  // While the bias is disabled new values do not reach the device, so the batch cannot be affected
  // and need not be drawn.
  if (m_bDepthBiasEnable) FlushIfBatched();
  m_fSlopeScaleDepthBias = fSlopeScaled;
  m_fDepthBias = fConstant;
  if (!m_bDepthBiasEnable) return;
  // Render states are 32-bit integers, and the device reads this one as the bits of a float: 1.0f
  // goes out as 0x3F800000, not as 1.
  if (bSlope) SendState(m_pD3DDevice, plat::D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(fSlopeScaled));
  if (bConstant) SendState(m_pD3DDevice, plat::D3DRS_DEPTHBIAS, FloatBits(fConstant));
}

void CDX9GraphicsDevice::SetDepthBiasEnable(bool bOn) {
  if (m_bDepthBiasEnable == bOn) return;
  FlushIfBatched();
  m_bDepthBiasEnable = bOn;
  // The device has no switch for depth bias, so off means a bias of zero, whose float bits are 0.
  // Switching on sends both cached values, including any that SetDepthBias stored in the meantime.
  SendState(m_pD3DDevice, plat::D3DRS_SLOPESCALEDEPTHBIAS, bOn ? FloatBits(m_fSlopeScaleDepthBias) : 0u);
  SendState(m_pD3DDevice, plat::D3DRS_DEPTHBIAS, bOn ? FloatBits(m_fDepthBias) : 0u);
}

// The word is cached as given and turned into the device's mask only when sent. Two different
// words therefore count as a change even if they yield the same mask.
void CDX9GraphicsDevice::SetClipPlaneEnable(uint32_t dwWord) {
  if (m_bClipPlaneValid && m_dwClipPlaneWord == dwWord) return;
  FlushIfBatched();
  m_dwClipPlaneWord = dwWord;
  m_bClipPlaneValid = true;
  SendState(m_pD3DDevice, plat::D3DRS_CLIPPLANEENABLE, ClipPlaneMask(dwWord));
}

void CDX9GraphicsDevice::SetClipPlane(uint32_t uIndex, const float* pfPlane) {
  // Plane indices run from 0 to 5; anything else, or a null plane, is ignored.
  if (uIndex >= 6 || pfPlane == nullptr) return;
  float* pCached = m_fClipPlanes[uIndex];
  // All four coefficients must match bit for bit. Planes are cached and sent whether or not they
  // are enabled, so SetClipPlaneEnable has no plane to send.
  if (SameFloat(pCached[0], pfPlane[0]) && SameFloat(pCached[1], pfPlane[1]) && SameFloat(pCached[2], pfPlane[2]) &&
      SameFloat(pCached[3], pfPlane[3])) {
    return;
  }
  FlushIfBatched();
  std::memcpy(pCached, pfPlane, sizeof(m_fClipPlanes[0]));
  if (m_pD3DDevice != nullptr) m_pD3DDevice->SetClipPlane(uIndex, pCached);
}

// A state with a typed cache goes through that cache, so the two never disagree about
// what the device has; every other state is compared with the last value sent here.
void CDX9GraphicsDevice::SetRenderState(uint32_t dwState, uint32_t dwValue) {
  // The typed setters do their own comparing and flushing, so these cases only convert the value
  // and return.
  switch (dwState) {
    case plat::D3DRS_ALPHABLENDENABLE: SetAlphaBlendEnable(dwValue != 0); return;
    case plat::D3DRS_ALPHATESTENABLE: SetAlphaTestEnable(dwValue != 0); return;
    case plat::D3DRS_ZENABLE: SetZEnable(dwValue != 0); return;
    case plat::D3DRS_ZWRITEENABLE: SetZWriteEnable(dwValue != 0); return;
    case plat::D3DRS_STENCILENABLE: SetStencilEnable(dwValue != 0); return;
    case plat::D3DRS_SCISSORTESTENABLE: SetScissorTestEnable(dwValue != 0); return;
    // Cull, fill and shade modes are cached as device values, so they pass through without
    // conversion.
    case plat::D3DRS_CULLMODE: SetCullMode(dwValue); return;
    case plat::D3DRS_FILLMODE: SetFillMode(dwValue); return;
    case plat::D3DRS_SHADEMODE: SetShadeMode(dwValue); return;
    case plat::D3DRS_ZFUNC:
      // Device compare functions start at 1, the cached codes at 0: device value 4 becomes code 3.
      // A 0 has no code and is ignored, where subtracting would wrap around to a huge number.
      if (dwValue >= 1) SetZFunc(dwValue - 1);
      return;
    case plat::D3DRS_ALPHAFUNC:
      if (dwValue >= 1) SetAlphaFunc(dwValue - 1, m_dwAlphaRef);
      return;
    // The other half of the pair comes from the cache and so compares equal; only the reference
    // can change.
    case plat::D3DRS_ALPHAREF: SetAlphaFunc(m_dwAlphaFunc, dwValue); return;
    case plat::D3DRS_STENCILFUNC:
      if (dwValue >= 1) SetStencilFunc(dwValue - 1, m_dwStencilRef, m_dwStencilMask);
      return;
    case plat::D3DRS_STENCILREF: SetStencilFunc(m_dwStencilFunc, dwValue, m_dwStencilMask); return;
    case plat::D3DRS_STENCILMASK: SetStencilFunc(m_dwStencilFunc, m_dwStencilRef, dwValue); return;
    case plat::D3DRS_STENCILFAIL:
      // Stencil operations are shifted by one in the same way as compare functions, and 0 is
      // ignored here too.
      if (dwValue >= 1) SetStencilOps(dwValue - 1, m_dwStencilDepthFail, m_dwStencilPass);
      return;
    case plat::D3DRS_STENCILZFAIL:
      if (dwValue >= 1) SetStencilOps(m_dwStencilFail, dwValue - 1, m_dwStencilPass);
      return;
    case plat::D3DRS_STENCILPASS:
      if (dwValue >= 1) SetStencilOps(m_dwStencilFail, m_dwStencilDepthFail, dwValue - 1);
      return;
    default: break;
  }
  if (dwState > plat::D3DRS_LAST) {
    // No such state: the device refuses it; nothing to cache.
    SendState(m_pD3DDevice, dwState, dwValue);
    // Returning here also keeps the number away from the arrays below, which are indexed by state.
    return;
  }
  // The valid flag makes the first value of a state go out even if it happens to equal the array's
  // initial content.
  if (m_bRawStateValid[dwState] && m_dwRawStates[dwState] == dwValue) return;
  FlushIfBatched();
  m_dwRawStates[dwState] = dwValue;
  m_bRawStateValid[dwState] = true;
  SendState(m_pD3DDevice, dwState, dwValue);
  // States that the typed caches also track learn the new value.
  switch (dwState) {
    // One part cannot be merged into the packed word from here, so the word is marked stale and
    // the next SetBlendMode sends all three parts, even for the same word.
    case plat::D3DRS_BLENDOP:
    case plat::D3DRS_SRCBLEND:
    case plat::D3DRS_DESTBLEND: m_bBlendModeValid = false; break;
    case plat::D3DRS_CLIPPLANEENABLE: m_bClipPlaneValid = false; break;
    case plat::D3DRS_STENCILWRITEMASK: m_dwStencilWriteMask = dwValue; break;
    // The value carries the bits of a float, so they are copied and not converted: 0x40000000
    // becomes 2.0f.
    case plat::D3DRS_POINTSIZE: std::memcpy(&m_fPointSize, &dwValue, sizeof(float)); break;
    case plat::D3DRS_POINTSPRITEENABLE: m_bPointSprite = dwValue != 0; break;
    // Only the applied masks change, not the colour and alpha flags of SetColorWriteEnable. The
    // next ApplyDepthAndColorWrites therefore replaces a raw mask that differs from the wanted
    // one.
    case plat::D3DRS_COLORWRITEENABLE: m_dwAppliedColorWrite[0] = dwValue; break;
    case plat::D3DRS_COLORWRITEENABLE1: m_dwAppliedColorWrite[1] = dwValue; break;
    case plat::D3DRS_COLORWRITEENABLE2: m_dwAppliedColorWrite[2] = dwValue; break;
    case plat::D3DRS_COLORWRITEENABLE3: m_dwAppliedColorWrite[3] = dwValue; break;
    default: break;
  }
}

// Run when render targets are applied: depth test and depth writes follow the new set's
// depth surface, colour-write masks its colour targets.
void CDX9GraphicsDevice::ApplyDepthAndColorWrites() {
  // With no current set there is nothing to follow; the wanted values stay cached.
  const S_DX9_GD_TARGET_SET* pSet = m_pCurrentSet;
  if (pSet == nullptr) return;
  if (pSet->pDepth != nullptr) {
    // The 2D marker counts as on: the batch switched the device off behind the cache.
    const uint8_t byZ = m_byZEnable != 0 ? 1 : 0;
    const uint8_t byZWrite = m_byZWrite != 0 ? 1 : 0;
    if (byZ != m_byAppliedZEnable) {
      SendState(m_pD3DDevice, plat::D3DRS_ZENABLE, byZ);
      m_byAppliedZEnable = byZ;
    }
    if (byZWrite != m_byAppliedZWrite) {
      SendState(m_pD3DDevice, plat::D3DRS_ZWRITEENABLE, byZWrite);
      m_byAppliedZWrite = byZWrite;
    }
  } else {
    // Without a depth surface both are forced off on the device, but the wanted values are left
    // alone. Depth test wanted on: this sends 0 and records it as applied; a later set with a
    // depth surface compares 1 with 0 and sends 1 again.
    if (m_byAppliedZEnable != 0) {
      SendState(m_pD3DDevice, plat::D3DRS_ZENABLE, 0);
      m_byAppliedZEnable = 0;
    }
    if (m_byAppliedZWrite != 0) {
      SendState(m_pD3DDevice, plat::D3DRS_ZWRITEENABLE, 0);
      m_byAppliedZWrite = 0;
    }
  }
  // The count is limited to the size of the flag arrays read in the loop below.
  const uint32_t uColors = pSet->uColorCount < kMaxRenderTargets ? static_cast<uint32_t>(pSet->uColorCount)
                                                                  : kMaxRenderTargets;
  if (uColors == 0) {
    // A set without colour targets writes no colour: the first mask goes to 0. The flags stay, so
    // the next set with colour targets gets its masks back.
    if (m_dwAppliedColorWrite[0] != 0) {
      SendState(m_pD3DDevice, kColorWriteStates[0], 0);
      m_dwAppliedColorWrite[0] = 0;
    }
    return;
  }
  for (uint32_t i = 0; i < uColors; ++i) {
    const uint32_t uSlot = m_bIndependentWriteMasks ? i : 0;
    const uint32_t uMask = ColorWriteMask(m_bColorWrite[i], m_bAlphaWrite[i]);
    if (uMask != m_dwAppliedColorWrite[uSlot]) {
      SendState(m_pD3DDevice, kColorWriteStates[uSlot], uMask);
      m_dwAppliedColorWrite[uSlot] = uMask;
    }
  }
}

// --- bindings ---------------------------------------------------------------------------

void CDX9GraphicsDevice::SetVertexShader(CDX9HLVertexShader* pProgram) {
  // The same program again costs nothing: no flush, no reference counting, no device call.
  if (m_pVertexShader == pProgram) return;
  FlushIfBatched();
  Rebind(m_pVertexShader, pProgram);
  if (m_pD3DDevice == nullptr) return;
  // A null program is a valid request and unbinds the stage on the device.
  const plat::HRESULT hr = m_pD3DDevice->SetVertexShader(pProgram != nullptr ? pProgram->GetD3DShader() : nullptr);
  // A program the device refuses leaves nothing bound.
  if (plat::GfxFailed(hr) && pProgram != nullptr) {
    // The reference taken above is given back. The cast is needed because the template cannot
    // deduce its type from a bare nullptr.
    Rebind(m_pVertexShader, static_cast<CDX9HLVertexShader*>(nullptr));
    // Brings the device into line with the now empty slot. Since the slot is null, a later call
    // with the same program is not skipped but tried again.
    m_pD3DDevice->SetVertexShader(nullptr);
  }
}

// Same steps as SetVertexShader, including dropping a program that the device refuses.
void CDX9GraphicsDevice::SetPixelShader(CDX9HLPixelShader* pProgram) {
  if (m_pPixelShader == pProgram) return;
  FlushIfBatched();
  Rebind(m_pPixelShader, pProgram);
  if (m_pD3DDevice == nullptr) return;
  const plat::HRESULT hr = m_pD3DDevice->SetPixelShader(pProgram != nullptr ? pProgram->GetD3DShader() : nullptr);
  if (plat::GfxFailed(hr) && pProgram != nullptr) {
    Rebind(m_pPixelShader, static_cast<CDX9HLPixelShader*>(nullptr));
    m_pD3DDevice->SetPixelShader(nullptr);
  }
}

void CDX9GraphicsDevice::SetStreamSource(uint32_t uSlot, CDX9VertexStream* pStream, uint32_t uStride,
                                         uint32_t uOffset) {
  if (uSlot >= kMaxStreams) return;
  // Stride and offset belong to the binding: the same stream at another offset has to be sent
  // again.
  if (m_pStreams[uSlot] == pStream && m_dwStreamStrides[uSlot] == uStride && m_dwStreamOffsets[uSlot] == uOffset) {
    return;
  }
  Rebind(m_pStreams[uSlot], pStream);
  m_dwStreamStrides[uSlot] = uStride;
  m_dwStreamOffsets[uSlot] = uOffset;
  // A null stream only clears the binding.
  if (pStream == nullptr) return;
  if (m_pD3DDevice != nullptr) m_pD3DDevice->SetStreamSource(uSlot, pStream->GetD3DBuffer(), uOffset, uStride);
  // The stream remembers the stride it was last bound with, in 16 bits, so strides must stay below
  // 65536.
  pStream->m_wStride = static_cast<uint16_t>(uStride);
}

// A null stream releases the reference but is not passed to the device. DrawInstanced checks the
// slot and draws nothing without an index stream.
void CDX9GraphicsDevice::SetIndexStream(CDX9IndexStream* pStream) {
  if (m_pIndexStream == pStream) return;
  Rebind(m_pIndexStream, pStream);
  if (pStream != nullptr && m_pD3DDevice != nullptr) m_pD3DDevice->SetIndices(pStream->GetD3DBuffer());
}

// Clearing works as for index streams. The three draw methods below return at once while no
// declaration is bound.
void CDX9GraphicsDevice::SetVertexDeclaration(CDX9VertexDeclaration* pDecl) {
  if (m_pVertexDecl == pDecl) return;
  Rebind(m_pVertexDecl, pDecl);
  if (pDecl != nullptr && m_pD3DDevice != nullptr) m_pD3DDevice->SetVertexDeclaration(pDecl->GetD3DDeclaration());
}

// The stage keeps the pointer to the entry, not a copy, so the entry must outlive the binding;
// UnbindTexture clears the stages that use its texture.
void CDX9GraphicsDevice::SetTexture(uint32_t uStage, const S_DX9_GD_TEX_CTX* pEntry, bool bApplySampler) {
  if (uStage >= kMaxStages) return;
  S_DX9_GD_STAGE_CACHE& stage = m_Stages[uStage];
  if (pEntry == nullptr) {
    // The cached sampler settings stay: the device keeps its sampler states.
    FlushIfBatched();
    if (m_pD3DDevice != nullptr) m_pD3DDevice->SetTexture(uStage, nullptr);
    stage.pTexture = nullptr;
    stage.pEntry = nullptr;
    return;
  }
  // The settings are compared even when bApplySampler is false, so the same texture with other
  // settings goes through the full path.
  if (stage.pTexture == pEntry->pTexture && std::memcmp(&stage.Sampler, &pEntry->Sampler, sizeof(stage.Sampler)) == 0) {
    return;
  }
  FlushIfBatched();
  if (m_pD3DDevice != nullptr) m_pD3DDevice->SetTexture(uStage, pEntry->pTexture);
  // Without this the stage's settings stay as they are, since they describe what the device has. A
  // later call that does apply them then still finds the differences.
  if (bApplySampler) {
    const S_DX9_GD_SAMPLER_SETTINGS& s = pEntry->Sampler;
    S_DX9_GD_SAMPLER_SETTINGS& c = stage.Sampler;
    if (s.wAddress != c.wAddress) {
      // Each address mode takes four bits, U lowest: 0x0321 gives U code 1, V code 2 and W code 3.
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_ADDRESSU, AddressToD3D(s.wAddress & 0xFu));
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_ADDRESSV, AddressToD3D((s.wAddress >> 4) & 0xFu));
      // Only volume textures have a third coordinate to address.
      if (pEntry->GetKind() == kDX9TexKindVolume) {
        SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_ADDRESSW, AddressToD3D((s.wAddress >> 8) & 0xFu));
      }
    }
    if (s.wFilter != c.wFilter) {
      // Packed like the address modes: 0x0210 gives magnification code 0, minification code 1 and
      // mip code 2. The mip filter has its own translation.
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MAGFILTER, FilterToD3D(s.wFilter & 0xFu));
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MINFILTER, FilterToD3D((s.wFilter >> 4) & 0xFu));
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MIPFILTER, MipFilterToD3D((s.wFilter >> 8) & 0xFu));
    }
    if (s.cMaxMipLevel != c.cMaxMipLevel) {
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MAXMIPLEVEL, MaxMipLevelToD3D(s.cMaxMipLevel));
    }
    if (s.byMaxAnisotropy != c.byMaxAnisotropy) {
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MAXANISOTROPY, AnisotropyToD3D(s.byMaxAnisotropy));
    }
    if (s.fMipBias != c.fMipBias) {
      SendSampler(m_pD3DDevice, uStage, plat::D3DSAMP_MIPMAPLODBIAS, FloatBits(s.fMipBias));
    }
    // Copied only after all comparisons, which need the old settings.
    std::memcpy(&c, &s, sizeof(c));
  }
  stage.pTexture = pEntry->pTexture;
  stage.pEntry = pEntry;
}

// Clears every stage that holds the entry's device texture, even if it was bound through another
// entry. Each goes through SetTexture, so batched primitives are drawn before the texture goes.
// The result has bit i set for stage i: stages 0 and 2 give 5.
uint32_t CDX9GraphicsDevice::UnbindTexture(const S_DX9_GD_TEX_CTX* pEntry) {
  if (pEntry == nullptr || pEntry->pTexture == nullptr) return 0;
  uint32_t uMask = 0;
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    if (m_Stages[i].pTexture == pEntry->pTexture) {
      SetTexture(i, nullptr, false);
      uMask |= 1u << i;
    }
  }
  return uMask;
}

// --- draws -------------------------------------------------------------------------------

void CDX9GraphicsDevice::DrawPrimitive(uint32_t uKind, uint32_t uStartVertex, uint32_t uVertexCount) {
  if (m_pVertexDecl == nullptr || m_pD3DDevice == nullptr) return;
  const plat::D3DPRIMITIVETYPE type = PrimitiveToD3D(uKind);
  const uint32_t uPrimitives = PrimitiveCount(uKind, uVertexCount);
  // A kind without a device type or a count that makes no primitive ends here, before pending
  // targets are applied and without being counted.
  if (type == 0 || uPrimitives == 0) return;
  // Target changes may still be waiting; they must be applied before the draw, or it would land in
  // the previous targets.
  if (m_bTargetsPending) ApplyRenderTargets();
  m_pD3DDevice->DrawPrimitive(type, uStartVertex, uPrimitives);
  ++m_dwDrawCount;
}

void CDX9GraphicsDevice::DrawIndexedPrimitive(uint32_t uKind, uint32_t uMinIndex, uint32_t uVertexCount,
                                              uint32_t uStartIndex, uint32_t uIndexCount) {
  if (m_pVertexDecl == nullptr || m_pD3DDevice == nullptr) return;
  const plat::D3DPRIMITIVETYPE type = PrimitiveToD3D(uKind);
  const uint32_t uPrimitives = PrimitiveCount(uKind, uIndexCount);
  if (type == 0 || uPrimitives == 0) return;
  if (m_bTargetsPending) ApplyRenderTargets();
  // The base vertex is 0, so indices are used as stored. uMinIndex and uVertexCount give the range
  // of vertices they refer to.
  m_pD3DDevice->DrawIndexedPrimitive(type, 0, uMinIndex, uVertexCount, uStartIndex, uPrimitives);
  ++m_dwDrawCount;
}

// Draws the whole bound index stream uInstanceCount times: geometry streams step per
// vertex and repeat per instance, per-instance streams step once per instance.
void CDX9GraphicsDevice::DrawInstanced(uint32_t uKind, uint32_t uInstanceCount) {
  if (m_pVertexDecl == nullptr || m_pIndexStream == nullptr || m_pD3DDevice == nullptr) return;
  const plat::D3DPRIMITIVETYPE type = PrimitiveToD3D(uKind);
  const uint32_t uPrimitives = PrimitiveCount(uKind, m_pIndexStream->m_dwIndexCount);
  if (type == 0 || uPrimitives == 0 || uInstanceCount == 0) return;
  if (m_bTargetsPending) ApplyRenderTargets();
  const uint8_t* pStreams = m_pVertexDecl->GetStreams();
  // The declaration's stream list ends at the first entry that is not a valid slot, or after
  // kMaxStreams entries.
  for (uint32_t i = 0; i < kMaxStreams && pStreams[i] < kMaxStreams; ++i) {
    const CDX9VertexStream* pStream = m_pStreams[pStreams[i]];
    // A slot with no stream bound counts as geometry.
    const bool bGeometry = pStream == nullptr || pStream->m_bGeometry;
    // For 50 instances a geometry stream gets the indexed flag combined with 50, a per-instance
    // stream the instance flag combined with 1, which advances it one element per instance.
    m_pD3DDevice->SetStreamSourceFreq(pStreams[i], bGeometry ? (plat::D3DSTREAMSOURCE_INDEXEDDATA | uInstanceCount)
                                                              : (plat::D3DSTREAMSOURCE_INSTANCEDATA | 1u));
  }
  // Starts at index 0 and takes the vertex range from the index stream itself, which has to
  // describe all of its indices.
  m_pD3DDevice->DrawIndexedPrimitive(type, 0, m_pIndexStream->m_dwMinIndex, m_pIndexStream->m_dwVertexCount, 0,
                                     uPrimitives);
  ++m_dwDrawCount;
  // Stream frequencies stay on the device until changed, so each one set above goes back to 1;
  // otherwise later ordinary draws would still use the instancing setup.
  for (uint32_t i = 0; i < kMaxStreams && pStreams[i] < kMaxStreams; ++i) {
    m_pD3DDevice->SetStreamSourceFreq(pStreams[i], 1);
  }
}

}  // namespace zeb2
