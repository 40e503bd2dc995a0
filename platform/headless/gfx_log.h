// The record of what a graphics device was asked to do: every state change, lock, draw,
// clear, copy and frame call, in order, as structured records that tests read, filter
// and compare.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace plat {

enum class GfxCall : uint32_t {
  CreateDevice,
  Reset,
  TestCooperativeLevel,
  Present,
  BeginScene,
  EndScene,
  Clear,
  SetRenderState,
  SetSamplerState,
  SetTextureStageState,
  SetTransform,
  SetViewport,
  SetScissorRect,
  SetClipPlane,
  SetTexture,
  SetRenderTarget,
  SetDepthStencilSurface,
  SetVertexDeclaration,
  SetStreamSource,
  SetStreamSourceFreq,
  SetIndices,
  SetVertexShader,
  SetPixelShader,
  SetVertexShaderConstantF,
  SetVertexShaderConstantI,
  SetVertexShaderConstantB,
  SetPixelShaderConstantF,
  SetPixelShaderConstantI,
  SetPixelShaderConstantB,
  DrawPrimitive,
  DrawIndexedPrimitive,
  DrawPrimitiveUP,
  DrawIndexedPrimitiveUP,
  CreateResource,  // a[0] resource type, a[1..] sizes, usage, format, pool
  Lock,            // p[0] resource; a[0] level/offset, a[1] size/face, a[2] flags
  Unlock,
  StretchRect,     // p[0] source, p[1] destination; a[0..3] source rect, a[4] filter; i = destination rect
  GetRenderTargetData,
  SetGammaRamp,
  SetCursorProperties,
  SetCursorPosition,
  ShowCursor,
  ForeignThread,   // a[0] calling thread, a[1] owner thread, a[2] the GfxCall made (a getter names its setter)
};

// Name of a call kind, for failure messages.
const char* GfxCallName(GfxCall call);

struct GfxLogRecord {
  GfxCall eCall = GfxCall::SetRenderState;
  HRESULT hr = D3D_OK;              // what the call answered
  uint32_t a[6] = {0, 0, 0, 0, 0, 0};  // integer arguments in call order
  const void* p[2] = {nullptr, nullptr};  // objects the call names
  std::vector<float> f;             // float payload: matrix, plane, viewport depth range, clear depth, constants
  std::vector<int32_t> i;           // integer payload: int/bool constants, rectangles

  bool operator==(const GfxLogRecord&) const = default;
  std::string ToString() const;
};

// Thread safe: a foreign thread's call is recorded while the owner may be reading.
class GfxLog {
 public:
  void Append(GfxLogRecord record);
  std::vector<GfxLogRecord> Records() const;
  std::vector<GfxLogRecord> Filter(GfxCall call) const;
  size_t Count(GfxCall call) const;
  size_t Size() const;
  void Clear();
  // Keeps at most this many records, dropping the oldest (0: no limit).
  void SetLimit(size_t limit);

 private:
  mutable std::mutex m_mutex;
  std::deque<GfxLogRecord> m_records;
  size_t m_limit = 0;
};

// The log of a device made by this back end.
GfxLog& GfxGetLog(IGfxDevice* pDevice);

}  // namespace plat
