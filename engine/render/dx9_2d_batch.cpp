/*
 * Collects 2D primitives in locked buffers and draws them when the batch must end. Begin2D saves
 * the bound programs and switches off depth, culling and clip planes; the draw methods lock the
 * buffers on first use and write vertices and indices; FlushPrimitives unlocks, sends pending
 * state, draws, and moves the bases behind the drawn data. A full buffer, another primitive kind
 * or another combine mode forces a flush first. End2D flushes what is left and restores the device
 * from the cached members, which is why much of the 2D state goes straight to the platform device.
 */
#include "engine/render/dx9_2d_batch.h"

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

// POSITIONT skips vertex processing, so x and y are taken as render target pixels. The offsets 0,
// 16 and 20 must match S_DX9_GD_2D_VERTEX.
constexpr plat::D3DVERTEXELEMENT9 kPreTransformedElements[] = {
    {0, 0, plat::D3DDECLTYPE_FLOAT4, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, plat::D3DDECLTYPE_D3DCOLOR, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, plat::D3DDECLTYPE_FLOAT2, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_TEXCOORD, 0},
    plat::D3DDECL_END(),
};

// Reads the same 28-byte vertices through the world transform. The position takes x, y and z only;
// w is declared as a blend weight, which has no effect while FlushPrimitives keeps vertex blending
// off.
constexpr plat::D3DVERTEXELEMENT9 kUntransformedElements[] = {
    {0, 0, plat::D3DDECLTYPE_FLOAT3, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 12, plat::D3DDECLTYPE_FLOAT1, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 16, plat::D3DDECLTYPE_D3DCOLOR, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, plat::D3DDECLTYPE_FLOAT2, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_TEXCOORD, 0},
    plat::D3DDECL_END(),
};

// Takes the pointer by reference and clears it, so releasing twice does no harm.
template <typename T>
void ReleaseObject(T*& pObject) {
  if (pObject != nullptr) {
    pObject->Release();
    pObject = nullptr;
  }
}

}  // namespace

// Overwrites the four pointers without releasing what they held, so Release must come first on a
// record in use. A failed creation nulls its own pointer, which keeps Release from touching a bad
// one.
bool S_DX9_GD_2D_BATCH::CreateResources(plat::IGfxDevice* pDevice) {
  if (pDevice == nullptr) return false;
  if (plat::GfxFailed(pDevice->CreateVertexDeclaration(kPreTransformedElements, &pDeclPreTransformed))) {
    pDeclPreTransformed = nullptr;
    return false;
  }
  if (plat::GfxFailed(pDevice->CreateVertexDeclaration(kUntransformedElements, &pDeclUntransformed))) {
    pDeclUntransformed = nullptr;
    return false;
  }
  // Dynamic usage is what permits the discarding lock in Lock. Buffers in the default pool must be
  // released before a device reset.
  if (plat::GfxFailed(pDevice->CreateVertexBuffer(kVertexCapacity * sizeof(S_DX9_GD_2D_VERTEX),
                                                  plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY, 0,
                                                  plat::D3DPOOL_DEFAULT, &pVertexBuffer, nullptr))) {
    pVertexBuffer = nullptr;
    return false;
  }
  // 1536 indices serve 1024 vertices: 256 quads of 4 vertices and 6 indices. Vertex numbers stay
  // below 1024, so 16 bits are enough.
  if (plat::GfxFailed(pDevice->CreateIndexBuffer(kIndexCapacity * sizeof(uint16_t),
                                                 plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY,
                                                 plat::D3DFMT_INDEX16, plat::D3DPOOL_DEFAULT, &pIndexBuffer,
                                                 nullptr))) {
    pIndexBuffer = nullptr;
    return false;
  }
  return true;
}

// Leaves the counts and bases alone. Without a ResetCounts afterwards, the next batch would start
// at an old base in the new buffers.
void S_DX9_GD_2D_BATCH::Release() {
  Unlock();
  ReleaseObject(pDeclPreTransformed);
  ReleaseObject(pDeclUntransformed);
  ReleaseObject(pVertexBuffer);
  ReleaseObject(pIndexBuffer);
}

// Drops the write positions without unlocking, so Unlock has to run first when the buffers may be
// locked.
void S_DX9_GD_2D_BATCH::ResetCounts() {
  dwVertexBase = 0;
  dwVertexCount = 0;
  dwIndexBase = 0;
  dwIndexCount = 0;
  dwPrimitiveCount = 0;
  pVertexWrite = nullptr;
  pIndexWrite = nullptr;
}

// Does nothing while the buffers are already locked, so a run of primitives shares one lock and
// the write positions go on from where they stand.
bool S_DX9_GD_2D_BATCH::Lock() {
  if (pVertexWrite != nullptr) return true;
  if (pVertexBuffer == nullptr || pIndexBuffer == nullptr) return false;
  uint32_t dwFlags = 0;
  // The base moves only at a flush: a batch that began at 956 may grow past 960, and the restart
  // comes with the lock after it is drawn.
  if (dwVertexBase == 0 || dwVertexBase >= kAppendLimit) {
    // Start over in fresh buffers; earlier draws keep the discarded contents.
    dwVertexBase = 0;
    dwIndexBase = 0;
    dwFlags = plat::D3DLOCK_DISCARD;
  }
  // Appending behind earlier data: what is in front stays valid for pending draws.
  void* pVertices = nullptr;
  void* pIndices = nullptr;
  const bool bVertices = plat::GfxSucceeded(pVertexBuffer->Lock(
      dwVertexBase * static_cast<uint32_t>(sizeof(S_DX9_GD_2D_VERTEX)), 0, &pVertices, dwFlags));
  const bool bIndices = plat::GfxSucceeded(
      pIndexBuffer->Lock(dwIndexBase * static_cast<uint32_t>(sizeof(uint16_t)), 0, &pIndices, dwFlags));
  // Either both buffers stay locked or neither does, which lets pVertexWrite alone stand for the
  // locked state.
  if (!bVertices || !bIndices || pVertices == nullptr || pIndices == nullptr) {
    if (bVertices) pVertexBuffer->Unlock();
    if (bIndices) pIndexBuffer->Unlock();
    pVertexWrite = nullptr;
    pIndexWrite = nullptr;
    return false;
  }
  pVertexWrite = static_cast<S_DX9_GD_2D_VERTEX*>(pVertices);
  pIndexWrite = static_cast<uint16_t*>(pIndices);
  return true;
}

void S_DX9_GD_2D_BATCH::Unlock() {
  if (pVertexWrite != nullptr) {
    if (pVertexBuffer != nullptr) pVertexBuffer->Unlock();
    if (pIndexBuffer != nullptr) pIndexBuffer->Unlock();
  }
  pVertexWrite = nullptr;
  pIndexWrite = nullptr;
}

// --- the device's 2D batch methods ----------------------------------------------

namespace {

// Texture stage 0 operations of combine modes 0..4 (colour, alpha).
constexpr uint32_t kCombineOps[5][2] = {
    {plat::D3DTOP_DISABLE, plat::D3DTOP_DISABLE},
    {plat::D3DTOP_MODULATE, plat::D3DTOP_DISABLE},
    {plat::D3DTOP_MODULATE2X, plat::D3DTOP_DISABLE},
    {plat::D3DTOP_MODULATE, plat::D3DTOP_MODULATE},
    {plat::D3DTOP_MODULATE2X, plat::D3DTOP_MODULATE2X},
};

// The world transform that maps viewport pixels to clip space (row vectors).
plat::D3DMATRIX PixelToClip(float fWidth, float fHeight) {
  // At 640 by 480, pixel (0, 0) maps to (-1, 1) and (640, 480) to (640 * 2 / 640 - 1, 480 * -2 /
  // 480 + 1) = (1, -1). Depth passes through unchanged. Neither size may be 0.
  plat::D3DMATRIX m{};
  m.m[0][0] = 2.0f / fWidth;
  m.m[1][1] = -2.0f / fHeight;
  m.m[2][2] = 1.0f;
  m.m[3][0] = -1.0f;
  m.m[3][1] = 1.0f;
  m.m[3][3] = 1.0f;
  return m;
}

constexpr plat::D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

}  // namespace

// Fails without a current target set or when a 2D pass is already open, so passes do not nest.
bool CDX9GraphicsDevice::Begin2D() {
  if (m_pCurrentSet == nullptr || m_Batch.b2DMode) return false;
  // Primitives added outside 2D mode were never set up to be drawn; they are dropped,
  // and the buffers unlocked, before the pass starts over at the front.
  m_Batch.Unlock();
  m_Batch.ResetCounts();
  m_Batch.b2DMode = true;
  m_Batch.bBindBuffers = true;

  // The batch draws with the fixed-function pipeline; End2D puts the programs back.
  m_Batch.pSavedVertexShader = m_pVertexShader;
  m_Batch.pSavedPixelShader = m_pPixelShader;
  // The references keep both programs alive until End2D, even if their other holders let go of
  // them during the pass.
  CDX9System::AddRefResource(m_Batch.pSavedVertexShader);
  CDX9System::AddRefResource(m_Batch.pSavedPixelShader);
  if (m_pPixelShader != nullptr) SetPixelShader(nullptr);
  m_Batch.pCombineShaderOnDevice = nullptr;

  if (m_pCurrentSet->pDepth != nullptr) {
    // kOffBy2D marks a state that was on and is off only for this pass. A state that was already
    // off keeps its 0, so End2D does not switch it on.
    if (m_byZEnable != 0 && m_byZEnable != kOffBy2D) {
      m_pD3DDevice->SetRenderState(plat::D3DRS_ZENABLE, plat::D3DZB_FALSE);
      m_byZEnable = kOffBy2D;
    }
    if (m_byZWrite != 0 && m_byZWrite != kOffBy2D) {
      m_pD3DDevice->SetRenderState(plat::D3DRS_ZWRITEENABLE, 0);
      m_byZWrite = kOffBy2D;
    }
  }
  // The cached cull mode and clip plane word are left unchanged here; End2D reads them to restore
  // the device.
  if (m_dwCullMode != plat::D3DCULL_NONE) m_pD3DDevice->SetRenderState(plat::D3DRS_CULLMODE, plat::D3DCULL_NONE);
  if (m_dwClipPlaneWord != 0) m_pD3DDevice->SetRenderState(plat::D3DRS_CLIPPLANEENABLE, 0);

  // Only the arguments are set here. The operations that combine them follow at each flush, from
  // ApplyCombineMode.
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE);
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_COLORARG2, plat::D3DTA_DIFFUSE);
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_ALPHAARG1, plat::D3DTA_TEXTURE);
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_ALPHAARG2, plat::D3DTA_DIFFUSE);

  SetVertexShader(nullptr);
  // Makes the first flush choose a vertex declaration again, since the one on the device belongs
  // to other geometry.
  m_Batch.bSetTransform = true;
  return true;
}

void CDX9GraphicsDevice::End2D() {
  if (!m_Batch.b2DMode) return;
  // Pending primitives must be drawn before any state below is put back.
  FlushIfBatched();

  if (m_dwClipPlaneWord != 0) {
    // Voiding the cache makes the setter send the mask gathered from the word.
    m_bClipPlaneValid = false;
    SetClipPlaneEnable(m_dwClipPlaneWord);
  }
  if (m_byZEnable == kOffBy2D) SetZEnable(true);
  if (m_byZWrite == kOffBy2D) SetZWriteEnable(true);
  if (m_dwCullMode != plat::D3DCULL_NONE) m_pD3DDevice->SetRenderState(plat::D3DRS_CULLMODE, m_dwCullMode);

  // FlushPrimitives set the declaration, stream 0 and the indices directly on the device, so they
  // are sent again from the cached members.
  m_pD3DDevice->SetVertexDeclaration(m_pVertexDecl != nullptr ? m_pVertexDecl->GetD3DDeclaration() : nullptr);
  m_pD3DDevice->SetStreamSource(0, m_pStreams[0] != nullptr ? m_pStreams[0]->GetD3DBuffer() : nullptr,
                                m_dwStreamOffsets[0], m_dwStreamStrides[0]);
  m_pD3DDevice->SetIndices(m_pIndexStream != nullptr ? m_pIndexStream->GetD3DBuffer() : nullptr);

  // A combine program left on the device would otherwise stay bound behind the cache's
  // back and draw later geometry.
  if (m_Batch.pCombineShaderOnDevice != nullptr) {
    m_pD3DDevice->SetPixelShader(nullptr);
    m_Batch.pCombineShaderOnDevice = nullptr;
  }

  m_Batch.b2DMode = false;
  // The saved programs move to locals and their references are dropped only after the setters have
  // run, so neither can vanish before it is bound again.
  CDX9HLVertexShader* pVertexShader = m_Batch.pSavedVertexShader;
  CDX9HLPixelShader* pPixelShader = m_Batch.pSavedPixelShader;
  m_Batch.pSavedVertexShader = nullptr;
  m_Batch.pSavedPixelShader = nullptr;
  SetVertexShader(pVertexShader);
  SetPixelShader(pPixelShader);
  if (pVertexShader != nullptr) pVertexShader->Release();
  if (pPixelShader != nullptr) pPixelShader->Release();
}

void CDX9GraphicsDevice::DrawSprite(const S_DX9_RECT& rect, const S_DX9_UVRECT& uv, uint32_t dwRGBA, float fDepth) {
  const S_DX9_RECTF rectF{static_cast<float>(rect.nLeft), static_cast<float>(rect.nTop),
                          static_cast<float>(rect.nRight), static_cast<float>(rect.nBottom)};
  DrawSpriteF(rectF, uv, dwRGBA, fDepth);
}

// Corners run top left, top right, bottom left, bottom right. DrawQuadGradient builds its
// triangles from this order, so callers of DrawQuad must keep it too.
void CDX9GraphicsDevice::DrawSpriteF(const S_DX9_RECTF& rect, const S_DX9_UVRECT& uv, uint32_t dwRGBA,
                                     float fDepth) {
  const float corners[8] = {rect.fLeft, rect.fTop, rect.fRight, rect.fTop,
                            rect.fLeft, rect.fBottom, rect.fRight, rect.fBottom};
  const float uvs[8] = {uv.fUL, uv.fVT, uv.fUR, uv.fVT, uv.fUL, uv.fVB, uv.fUR, uv.fVB};
  DrawQuad(corners, uvs, dwRGBA, fDepth);
}

void CDX9GraphicsDevice::DrawQuad(const float* pCorners, const float* pUVs, uint32_t dwRGBA, float fDepth) {
  const uint32_t colors[4] = {dwRGBA, dwRGBA, dwRGBA, dwRGBA};
  DrawQuadGradient(pCorners, pUVs, colors, fDepth);
}

// All sprites and quads end up here. The flush comes before the new primitive kind is stored,
// because the pending batch is drawn with the stored one.
void CDX9GraphicsDevice::DrawQuadGradient(const float* pCorners, const float* pUVs, const uint32_t* pRGBA,
                                          float fDepth) {
  S_DX9_GD_2D_BATCH& b = m_Batch;
  // Testing vertices is enough: no primitive uses more than 1.5 indices per vertex, so the index
  // buffer cannot fill up first.
  if (b.dwVertexBase + b.dwVertexCount > S_DX9_GD_2D_BATCH::kQuadLimit ||
      b.dwPrimitiveKind != plat::D3DPT_TRIANGLELIST) {
    FlushIfBatched();
    b.dwPrimitiveKind = plat::D3DPT_TRIANGLELIST;
  }
  // When the lock fails, the quad is dropped and the counts stay as they were.
  if (!b.Lock()) return;

  // Indices count from the start of the buffer, not of the batch, as the draw call passes a base
  // vertex of 0.
  const uint32_t i = b.dwVertexBase + b.dwVertexCount;
  for (uint32_t c = 0; c < 4; ++c) {
    S_DX9_GD_2D_VERTEX& v = b.pVertexWrite[c];
    // Pixel centres: a pixel's texel lands on the pixel, not on its corner.
    v.x = pCorners[2 * c] - 0.5f;
    v.y = pCorners[2 * c + 1] - 0.5f;
    v.z = fDepth;
    v.w = 1.0f;
    v.dwColor = RgbaToArgb(pRGBA[c]);
    v.u = pUVs[2 * c];
    v.v = pUVs[2 * c + 1];
  }
  // Two triangles that share the diagonal from top left to bottom right: with i = 8 they are 8,
  // 10, 11 and 8, 11, 9.
  const uint16_t indices[6] = {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 3),
                               static_cast<uint16_t>(i), static_cast<uint16_t>(i + 3), static_cast<uint16_t>(i + 1)};
  for (uint32_t k = 0; k < 6; ++k) b.pIndexWrite[k] = indices[k];
  b.pVertexWrite += 4;
  b.pIndexWrite += 6;
  b.dwVertexCount += 4;
  b.dwIndexCount += 6;
  b.dwPrimitiveCount += 2;
}

// Works like DrawQuadGradient with two vertices and two indices per line, but the points go in
// without the half-pixel shift.
void CDX9GraphicsDevice::DrawLine(float fX0, float fY0, float fX1, float fY1, uint32_t dwRGBA, float fDepth) {
  S_DX9_GD_2D_BATCH& b = m_Batch;
  if (b.dwVertexBase + b.dwVertexCount > S_DX9_GD_2D_BATCH::kLineLimit ||
      b.dwPrimitiveKind != plat::D3DPT_LINELIST) {
    FlushIfBatched();
    b.dwPrimitiveKind = plat::D3DPT_LINELIST;
  }
  if (!b.Lock()) return;

  const uint32_t i = b.dwVertexBase + b.dwVertexCount;
  const uint32_t dwColor = RgbaToArgb(dwRGBA);
  const float points[4] = {fX0, fY0, fX1, fY1};
  for (uint32_t c = 0; c < 2; ++c) {
    // Lines draw no texture: their texture coordinates are left as they are.
    S_DX9_GD_2D_VERTEX& v = b.pVertexWrite[c];
    v.x = points[2 * c];
    v.y = points[2 * c + 1];
    v.z = fDepth;
    v.w = 1.0f;
    v.dwColor = dwColor;
  }
  b.pIndexWrite[0] = static_cast<uint16_t>(i);
  b.pIndexWrite[1] = static_cast<uint16_t>(i + 1);
  b.pVertexWrite += 2;
  b.pIndexWrite += 2;
  b.dwVertexCount += 2;
  b.dwIndexCount += 2;
  b.dwPrimitiveCount += 1;
}

// Draws the batch and leaves it empty and unlocked, with the bases behind the drawn data so that
// the next lock can append.
void CDX9GraphicsDevice::FlushPrimitives() {
  S_DX9_GD_2D_BATCH& b = m_Batch;
  // An empty batch has nothing to draw (a draw of no primitives is an invalid call).
  if (!b.HoldsPrimitives()) return;
  if (m_bTargetsPending) ApplyRenderTargets();
  // Lines carry no texture coordinates: they draw with the vertex colour alone.
  ApplyCombineMode(b.dwPrimitiveKind == plat::D3DPT_LINELIST ? 0 : b.dwCombineMode);
  // Direct3D cannot draw from a locked buffer. This also clears the write position, which marks
  // the batch as empty.
  b.Unlock();

  if (b.bSetTransform) {
    const CDX9Surface* pViewport = m_pViewportSurface;
    // Pre-transformed positions ignore the viewport's origin, so they serve only a viewport at (0,
    // 0). With any other origin the transform makes pixel (0, 0) the viewport's own corner.
    if (pViewport == nullptr || (pViewport->m_nViewportX == 0 && pViewport->m_nViewportY == 0)) {
      m_pD3DDevice->SetVertexDeclaration(b.pDeclPreTransformed);
    } else {
      m_pD3DDevice->SetVertexDeclaration(b.pDeclUntransformed);
      // A size of 0 or less becomes 1, which keeps PixelToClip from dividing by zero.
      const float fWidth = pViewport->m_nViewportWidth > 0 ? static_cast<float>(pViewport->m_nViewportWidth) : 1.0f;
      const float fHeight =
          pViewport->m_nViewportHeight > 0 ? static_cast<float>(pViewport->m_nViewportHeight) : 1.0f;
      const plat::D3DMATRIX world = PixelToClip(fWidth, fHeight);
      m_pD3DDevice->SetTransform(plat::D3DTS_VIEW, &kIdentity);
      m_pD3DDevice->SetTransform(plat::D3DTS_PROJECTION, &kIdentity);
      m_pD3DDevice->SetTransform(plat::D3DTS_WORLD, &world);
      m_pD3DDevice->SetRenderState(plat::D3DRS_VERTEXBLEND, 0);
      // The vertices carry no normals, so lighting has to be off for their own colours to be used.
      m_pD3DDevice->SetRenderState(plat::D3DRS_LIGHTING, 0);
      m_pD3DDevice->SetRenderState(plat::D3DRS_COLORVERTEX, 1);
    }
    b.bSetTransform = false;
  }
  if (b.bBindBuffers) {
    m_pD3DDevice->SetIndices(b.pIndexBuffer);
    m_pD3DDevice->SetStreamSource(0, b.pVertexBuffer, 0, sizeof(S_DX9_GD_2D_VERTEX));
    b.bBindBuffers = false;
  }
  // Two quads appended behind two earlier ones draw with first vertex 8, 8 vertices, first index
  // 12 and 4 triangles.
  m_pD3DDevice->DrawIndexedPrimitive(b.dwPrimitiveKind, 0, b.dwVertexBase, b.dwVertexCount, b.dwIndexBase,
                                     b.dwPrimitiveCount);
  b.dwIndexBase += b.dwIndexCount;
  b.dwVertexBase += b.dwVertexCount;
  b.dwIndexCount = 0;
  b.dwVertexCount = 0;
  b.dwPrimitiveCount = 0;
}

void CDX9GraphicsDevice::ApplyCombineMode(uint32_t uMode) {
  S_DX9_GD_2D_BATCH& b = m_Batch;
  // The program goes to the device without passing through the cached pixel shader, so
  // pCombineShaderOnDevice is the only record of it. It also saves setting the same program at
  // each flush.
  if (uMode == S_DX9_GD_2D_BATCH::kCombineProgram) {
    if (b.pCombineShader != b.pCombineShaderOnDevice) {
      m_pD3DDevice->SetPixelShader(b.pCombineShader != nullptr ? b.pCombineShader->GetD3DShader() : nullptr);
      b.pCombineShaderOnDevice = b.pCombineShader;
    }
    return;
  }
  // The stage operations below take effect only without a pixel program, so one left from mode 5
  // comes off first.
  if (b.pCombineShaderOnDevice != nullptr) {
    m_pD3DDevice->SetPixelShader(nullptr);
    b.pCombineShaderOnDevice = nullptr;
  }
  const uint32_t uIndex = uMode < 5 ? uMode : 0;
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_COLOROP, kCombineOps[uIndex][0]);
  m_pD3DDevice->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, kCombineOps[uIndex][1]);
}

void CDX9GraphicsDevice::SetPrimitiveCombineMode(uint32_t uMode, CDX9HLPixelShader* pProgram) {
  // Only modes 0..5 exist; anything else would index past the operation table.
  if (uMode > S_DX9_GD_2D_BATCH::kCombineProgram) return;
  S_DX9_GD_2D_BATCH& b = m_Batch;
  // Waiting primitives were added under the old mode, so they are drawn before it changes.
  if (uMode != b.dwCombineMode) {
    FlushIfBatched();
    b.dwCombineMode = uMode;
  }
  if (pProgram != b.pCombineShader) {
    // Only mode 5 reads the program. When the mode has just changed, the flush above has already
    // emptied the batch.
    if (uMode == S_DX9_GD_2D_BATCH::kCombineProgram) FlushIfBatched();
    // The new program gains its reference before the old one loses its own. A null pProgram simply
    // gives up the program held.
    CDX9System::AddRefResource(pProgram);
    CDX9HLPixelShader* pOld = b.pCombineShader;
    b.pCombineShader = pProgram;
    // The old program may go with the release below, and a new one could then take its
    // address and pass for the one on the device: take it off the device now.
    if (pOld != nullptr && b.pCombineShaderOnDevice == pOld) {
      m_pD3DDevice->SetPixelShader(nullptr);
      b.pCombineShaderOnDevice = nullptr;
    }
    if (pOld != nullptr) pOld->Release();
  }
}

}  // namespace zeb2
