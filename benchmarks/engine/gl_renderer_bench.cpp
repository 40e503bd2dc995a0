// The OpenGL picture's cost on the calling thread, next to the headless device alone
// (argument 0: headless, 1: OpenGL offscreen on Mesa's software rasteriser):
//   BM_DrawCall         one small vertex-buffer draw, state unchanged between draws;
//   BM_StateChangeDraw  the same draw after a blend, cull and texture change each time,
//                       so the difference to BM_DrawCall is the cost of changed state;
//   BM_Sprites1000Frame a whole 2D frame: clear, 1,000 sprites through the engine's
//                       batch, present.
// Draws are tiny and the rasteriser runs on its own threads, so the times are the
// work on the calling thread: the renderer's state translation and uploads, and the
// driver's own share. On Mesa's software rasteriser that share dominates once state
// changes (its vertex pipeline flushes at every changed blend, cull or texture state;
// about 0.1 ms a change here, against 1.5 us for an unchanged draw).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "benchmarks/bench_headless_device.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/gl/gfx_picture.h"

namespace {

using namespace plat;

constexpr uint32_t kPresentEvery = 1024;  // keeps the driver's queue bounded

struct SVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

const D3DVERTEXELEMENT9 kPreTransformed[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// The engine's device on the chosen picture, with a two-triangle vertex buffer, its
// declaration and two small textures bound to a textured fixed-function stage.
class CBenchDevice {
 public:
  bool Start(benchmark::State& state, uint32_t width, uint32_t height) {
    // The software rasteriser's threads are its own; the measured thread only submits.
    setenv("LP_NUM_THREADS", "2", 0);
    GfxSetPicture(state.range(0) != 0 ? EGfxPicture::OffscreenGl : EGfxPicture::Headless);
    const bool bStarted = m_bench.StartDevice(width, height);
    GfxClearPicture();
    if (!bStarted) {
      state.SkipWithError("no device");
      return false;
    }
    m_pD3D = m_bench.pDevice->GetD3DDevice();
    if (state.range(0) != 0 && !GfxHasGlPicture(m_pD3D)) {
      state.SkipWithError("no offscreen OpenGL picture on this machine");
      return false;
    }
    const SVertex quad[6] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {2, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                             {0, 2, 0, 1, 0xFFFFFFFFu, 0, 1}, {2, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                             {2, 2, 0, 1, 0xFFFFFFFFu, 1, 1}, {0, 2, 0, 1, 0xFFFFFFFFu, 0, 1}};
    void* pData = nullptr;
    if (m_pD3D->CreateVertexDeclaration(kPreTransformed, &m_pDecl) != D3D_OK ||
        m_pD3D->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_pBuffer, nullptr) !=
            D3D_OK ||
        m_pBuffer->Lock(0, 0, &pData, 0) != D3D_OK) {
      state.SkipWithError("no vertex buffer");
      return false;
    }
    std::memcpy(pData, quad, sizeof(quad));
    m_pBuffer->Unlock();
    for (uint32_t i = 0; i < 2; ++i) {
      if (m_pD3D->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTextures[i], nullptr) != D3D_OK) {
        state.SkipWithError("no texture");
        return false;
      }
      D3DLOCKED_RECT locked{};
      m_pTextures[i]->LockRect(0, &locked, nullptr, 0);
      for (uint32_t y = 0; y < 4; ++y) {
        auto* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (uint32_t x = 0; x < 4; ++x) pRow[x] = i == 0 ? 0xFF808080u : 0x80FF4020u;
      }
      m_pTextures[i]->UnlockRect(0);
    }
    m_pD3D->SetVertexDeclaration(m_pDecl);
    m_pD3D->SetStreamSource(0, m_pBuffer, 0, sizeof(SVertex));
    m_pD3D->SetTexture(0, m_pTextures[0]);
    m_pD3D->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pD3D->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pD3D->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pD3D->SetRenderState(D3DRS_ZENABLE, 0);
    m_pD3D->SetRenderState(D3DRS_LIGHTING, 0);
    m_pD3D->BeginScene();
    return true;
  }

  void Present() {
    m_pD3D->EndScene();
    m_pD3D->Present(nullptr, nullptr, nullptr, nullptr);
    m_pD3D->BeginScene();
  }

  void Stop() {
    if (m_pD3D != nullptr) {
      m_pD3D->EndScene();
      m_pD3D->SetTexture(0, nullptr);
      m_pD3D->SetStreamSource(0, nullptr, 0, 0);
      m_pD3D->SetVertexDeclaration(nullptr);
    }
    for (IGfxTexture*& p : m_pTextures) {
      if (p != nullptr) p->Release();
      p = nullptr;
    }
    if (m_pBuffer != nullptr) m_pBuffer->Release();
    if (m_pDecl != nullptr) m_pDecl->Release();
    m_bench.StopDevice();
    GfxResetHostConfig();
  }

  bench::SHeadlessDevice m_bench;
  IGfxDevice* m_pD3D = nullptr;
  IGfxVertexDeclaration* m_pDecl = nullptr;
  IGfxVertexBuffer* m_pBuffer = nullptr;
  IGfxTexture* m_pTextures[2] = {};
};

void BM_DrawCall(benchmark::State& state) {
  CBenchDevice device;
  if (device.Start(state, 640, 480)) {
    uint32_t n = 0;
    for (auto _ : state) {
      device.m_pD3D->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
      if (++n % kPresentEvery == 0) device.Present();
    }
    state.SetItemsProcessed(state.iterations());
  }
  device.Stop();
}
BENCHMARK(BM_DrawCall)->Arg(0)->Arg(1)->ArgName("gl");

void BM_StateChangeDraw(benchmark::State& state) {
  CBenchDevice device;
  if (device.Start(state, 640, 480)) {
    IGfxDevice* pD3D = device.m_pD3D;
    pD3D->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pD3D->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    uint32_t n = 0;
    for (auto _ : state) {
      const uint32_t odd = n & 1;
      pD3D->SetRenderState(D3DRS_ALPHABLENDENABLE, odd);
      pD3D->SetRenderState(D3DRS_CULLMODE, odd != 0 ? D3DCULL_NONE : D3DCULL_CCW);
      pD3D->SetTexture(0, device.m_pTextures[odd]);
      pD3D->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
      if (++n % kPresentEvery == 0) device.Present();
    }
    state.SetItemsProcessed(state.iterations());
  }
  device.Stop();
}
BENCHMARK(BM_StateChangeDraw)->Arg(0)->Arg(1)->ArgName("gl");

void BM_Sprites1000Frame(benchmark::State& state) {
  CBenchDevice device;
  if (device.Start(state, 1280, 720)) {
    device.m_pD3D->EndScene();
    zeb2::CDX9GraphicsDevice* pDevice = device.m_bench.pDevice;
    pDevice->ResetRenderStates();
    const zeb2::S_DX9_UVRECT uv{0.0f, 0.0f, 1.0f, 1.0f};
    for (auto _ : state) {
      pDevice->BeginScene(0xFF000000u, 1.0f);
      pDevice->Begin2D();
      pDevice->SetAlphaBlendEnable(true);
      for (int32_t i = 0; i < 1000; ++i) {
        const int32_t x = (i * 37) % 1248;
        const int32_t y = (i * 11) % 688;
        pDevice->DrawSprite(zeb2::S_DX9_RECT{x, y, x + 32, y + 32}, uv, 0x80FFFFFFu, 0.0f);
      }
      pDevice->End2D();
      pDevice->EndScene();
      pDevice->Present();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    device.m_pD3D->BeginScene();
  }
  device.Stop();
}
BENCHMARK(BM_Sprites1000Frame)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMicrosecond);

}  // namespace
