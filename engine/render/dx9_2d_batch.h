// The graphics device's 2D batch: pixel-space quads and lines gathered into one dynamic
// vertex buffer and one dynamic index buffer and drawn in as few calls as possible.
//
// The device holds one S_DX9_GD_2D_BATCH. The device methods that drive it (Begin2D,
// End2D, DrawSprite, DrawSpriteF, DrawQuad, DrawQuadGradient, DrawLine,
// FlushPrimitives, SetPrimitiveCombineMode) are defined in dx9_2d_batch.cpp. The record
// owns the platform buffers and declarations of the batch; the device creates them at
// every device creation or reset (CreateResources), releases them before (Release)
// and clears the counts afterwards (ResetCounts).
//
// Colours reach the batch as four bytes red, green, blue, alpha in memory order, passed
// as one 32-bit word (0xAABBGGRR); the batch stores them as Direct3D ARGB.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

namespace zeb2 {

class CDX9HLVertexShader;
class CDX9HLPixelShader;

// One vertex of the batch, the layout the hardware reads from the batch buffer.
struct S_DX9_GD_2D_VERTEX {
  float x;  // pixels
  float y;
  float z;  // the caller's depth
  float w;  // always 1.0
  uint32_t dwColor;  // ARGB
  float u;
  float v;
};
static_assert(sizeof(S_DX9_GD_2D_VERTEX) == 28);

// Red, green, blue, alpha bytes in memory order -> Direct3D ARGB word.
constexpr uint32_t RgbaToArgb(uint32_t dwRGBA) {
  const uint32_t r = dwRGBA & 0xFFu;
  const uint32_t g = (dwRGBA >> 8) & 0xFFu;
  const uint32_t b = (dwRGBA >> 16) & 0xFFu;
  const uint32_t a = dwRGBA >> 24;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

struct S_DX9_GD_2D_BATCH {
  static constexpr uint32_t kVertexCapacity = 1024;
  static constexpr uint32_t kIndexCapacity = 1536;
  // A quad is added only while the batch ends at or below this vertex (4 more fit).
  static constexpr uint32_t kQuadLimit = 1018;
  // A line is added only while the batch ends at or below this vertex (2 more fit).
  static constexpr uint32_t kLineLimit = 1022;
  // From this vertex base on the next lock starts over with fresh (discarded) buffers.
  static constexpr uint32_t kAppendLimit = 960;
  // Combine mode 5 draws with the combine-mode pixel program.
  static constexpr uint32_t kCombineProgram = 5;

  // Default resources of the device, remade at every creation or reset.
  plat::IGfxVertexBuffer* pVertexBuffer = nullptr;
  plat::IGfxIndexBuffer* pIndexBuffer = nullptr;
  plat::IGfxVertexDeclaration* pDeclPreTransformed = nullptr;  // positions in pixels
  plat::IGfxVertexDeclaration* pDeclUntransformed = nullptr;   // positions through the world transform

  uint32_t dwVertexBase = 0;  // where the current batch starts in the vertex buffer
  uint32_t dwVertexCount = 0;
  uint32_t dwIndexBase = 0;
  uint32_t dwIndexCount = 0;
  uint32_t dwPrimitiveCount = 0;
  plat::D3DPRIMITIVETYPE dwPrimitiveKind = plat::D3DPT_TRIANGLELIST;
  // Write positions while the buffers are locked; the batch holds primitives exactly
  // while the vertex buffer is locked.
  S_DX9_GD_2D_VERTEX* pVertexWrite = nullptr;
  uint16_t* pIndexWrite = nullptr;

  bool b2DMode = false;
  bool bBindBuffers = false;  // the batch buffers must be bound again before the next draw
  bool bSetTransform = false;  // the 2D transform must be set again (Begin2D, every applied viewport)

  // Programs bound when Begin2D ran; End2D puts them back. One reference each.
  CDX9HLVertexShader* pSavedVertexShader = nullptr;
  CDX9HLPixelShader* pSavedPixelShader = nullptr;

  // How texture stage 0 combines texture and vertex colour (0..5), and the program of
  // mode 5 (one reference).
  uint32_t dwCombineMode = 0;
  CDX9HLPixelShader* pCombineShader = nullptr;
  // The combine program the batch has put on the platform device, or null; compared
  // only, holds no reference.
  CDX9HLPixelShader* pCombineShaderOnDevice = nullptr;

  bool HoldsPrimitives() const { return pVertexWrite != nullptr; }

  // Makes the two declarations and the two dynamic buffers on the platform device;
  // false on any error (what was made stays in the record for Release).
  bool CreateResources(plat::IGfxDevice* pDevice);
  // Releases the buffers (unlocking them first) and the declarations.
  void Release();
  // Empties the batch: counts, bases and write positions.
  void ResetCounts();

  // Locks the buffers for appending (see the .cpp); false when a lock failed, with
  // neither buffer left locked.
  bool Lock();
  // Unlocks both buffers and clears the write positions.
  void Unlock();
};

}  // namespace zeb2
