// The render-target stack of the graphics device: pushes and pops, lazy application,
// viewports and scissor rectangles per surface, clears, read-back and stretch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

// Drives the device's stack of target sets through the headless graphics layer and checks both the
// device's own state and the calls that reach the layer's log. The fixture keeps the creation
// reference of the surfaces, the vertex declaration and the stream it makes, and returns them in
// TearDown. A typical test pushes a set, makes it take effect with ApplyRenderTargets, a draw or a
// clear, and reads the log, which it empties first so that only the calls under test are in it. A
// push adds references to its surfaces, so the pushes have to be matched by pops, and inside a
// scene these come before EndScene.
class RenderTargetsTest : public DeviceTest {
 protected:
  // The base teardown runs last, so the test's own references are gone before it starts. The null
  // checks cover tests that never call BindGeometry.
  void TearDown() override {
    for (CDX9Surface* p : m_Surfaces) p->Release();
    m_Surfaces.clear();
    if (m_pStream != nullptr) m_pStream->Release();
    if (m_pDecl != nullptr) m_pDecl->Release();
    DeviceTest::TearDown();
  }

  // A render target (or a depth surface for depth formats) owned by the test.
  CDX9Surface* MakeSurface(uint32_t uWidth, uint32_t uHeight, uint32_t uFormat = kDX9FormatA8R8G8B8,
                           uint32_t uMultiSample = 0) {
    plat::IGfxSurface* pD3D = m_pDevice->CreateD3DSurface(uWidth, uHeight, uFormat, uMultiSample);
    EXPECT_NE(pD3D, nullptr);
    // The raw surface passes to CreateSurface, which consumes it even when it refuses, so nothing
    // is released here if the wrapper comes back null.
    CDX9Surface* pSurface = m_pDevice->CreateSurface(uFormat, uMultiSample, pD3D, true);
    EXPECT_NE(pSurface, nullptr);
    // A null stays out of the list because TearDown releases each entry without a check. ASSERT
    // cannot be used here, as it returns without a value, so the helper goes on after a failed
    // EXPECT.
    if (pSurface != nullptr) m_Surfaces.push_back(pSurface);
    return pSurface;
  }

  // Binds what a draw needs: one float3 position on stream 0.
  void BindGeometry() {
    const S_DX9_VERTEX_ELEMENT element{0, 0, 2, 0, 0, 0};
    m_pDecl = m_pDevice->CreateVertexDeclaration(&element, 1);
    // Three vertices of 12 bytes, one float3 each, make 36 bytes; SetStreamSource below is given
    // the same 12.
    m_pStream = m_pDevice->CreateVertexStream(12 * 3, 0, nullptr);
    // A failed ASSERT leaves only this helper and not the calling test, which would go on with
    // nothing bound.
    ASSERT_NE(m_pDecl, nullptr);
    ASSERT_NE(m_pStream, nullptr);
    m_pDevice->SetVertexDeclaration(m_pDecl);
    m_pDevice->SetStreamSource(0, m_pStream, 12, 0);
  }
  void UnbindGeometry() {
    // Clears the device's bindings only; the test's own references stay until TearDown.
    m_pDevice->SetVertexDeclaration(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  }
  void Draw() { m_pDevice->DrawPrimitive(3, 0, 3); }

  // Render-target records as (index, surface) pairs.
  std::vector<std::pair<uint32_t, const void*>> TargetCalls() const {
    std::vector<std::pair<uint32_t, const void*>> calls;
    // a[0] is the target index and p[0] the surface, null where a target is unbound. Log order is
    // kept, so comparing whole lists also checks the order of the calls.
    for (const GfxLogRecord& r : Calls(GfxCall::SetRenderTarget)) calls.emplace_back(r.a[0], r.p[0]);
    return calls;
  }

  std::vector<CDX9Surface*> m_Surfaces;
  CDX9VertexDeclaration* m_pDecl = nullptr;
  CDX9VertexStream* m_pStream = nullptr;
};

TEST_F(RenderTargetsTest, StackHoldsFiftyOneOneColourFrames) {
  CDX9Surface* pTarget = MakeSurface(64, 64);
  ASSERT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr);
  // Five words each: with the bottom word they fill all 256.
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(m_pDevice->PushColorTargets(&pTarget, 1, false)) << i;
  // 51 frames of 5 words and the bottom word make 256, so a 52nd frame would need words 257 to 261
  // and is refused.
  EXPECT_FALSE(m_pDevice->PushColorTargets(&pTarget, 1, false));
  // A refused push changes nothing: every pop still matches a push.
  EXPECT_EQ(pTarget->GetRefCount(), 52);
  // The count of 52 was the creation reference plus one for each accepted push; 51 pops bring it
  // back to 1.
  for (int i = 0; i < 51; ++i) m_pDevice->PopRenderTargets();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr);
  EXPECT_EQ(pTarget->GetRefCount(), 1);
  m_pDevice->PopRenderTargets();  // empty: nothing happens
  // Succeeds only if the extra pop left the empty stack in order.
  EXPECT_TRUE(m_pDevice->PushColorTargets(&pTarget, 1, false));
  m_pDevice->PopRenderTargets();
}

TEST_F(RenderTargetsTest, PushesTakeWhatTheyLeaveOutFromTheCurrentSet) {
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  // BeginScene has put the base set on the stack. pBase is read again after further pushes and
  // compared by address after the pops, so the frame must not move while others lie on top of it.
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetCurrentTargetSet();
  ASSERT_NE(pBase, nullptr);
  CDX9Surface* pColor = MakeSurface(64, 64);
  CDX9Surface* pDepth = MakeSurface(64, 64, kDX9FormatD24S8);

  ASSERT_TRUE(m_pDevice->PushRenderTargets(&pColor, nullptr, 1, true));
  const S_DX9_GD_TARGET_SET* pSet = m_pDevice->GetCurrentTargetSet();
  EXPECT_EQ(pSet->uColorCount, 1u);
  EXPECT_EQ(pSet->pColor[0], pColor);
  EXPECT_EQ(pSet->pDepth, pBase->pDepth) << "a null depth surface takes the current one";

  // The count of 0 goes with the null colour array: count and surfaces both come from the current
  // set, which gives 1 here.
  ASSERT_TRUE(m_pDevice->PushRenderTargets(nullptr, pDepth, 0, true));
  pSet = m_pDevice->GetCurrentTargetSet();
  EXPECT_EQ(pSet->uColorCount, 1u);
  EXPECT_EQ(pSet->pColor[0], pColor) << "null colour surfaces take the current ones";
  EXPECT_EQ(pSet->pDepth, pDepth);

  // The depth-only push inherits a missing depth surface but no colour surfaces, so the count
  // drops to 0 where PushRenderTargets kept 1.
  ASSERT_TRUE(m_pDevice->PushDepthTarget(nullptr, true));
  pSet = m_pDevice->GetCurrentTargetSet();
  EXPECT_EQ(pSet->uColorCount, 0u);
  EXPECT_EQ(pSet->pDepth, pDepth);

  // Inherited surfaces are counted like those passed in. pColor has its creation reference and the
  // first two pushes, pDepth its creation reference and the last two.
  EXPECT_EQ(pColor->GetRefCount(), 3);
  EXPECT_EQ(pDepth->GetRefCount(), 3);
  for (int i = 0; i < 3; ++i) m_pDevice->PopRenderTargets();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBase);
  m_pDevice->EndScene();
  // Every push was matched by a pop: the stack is empty and the counts are back.
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr);
  EXPECT_EQ(pColor->GetRefCount(), 1);
  EXPECT_EQ(pDepth->GetRefCount(), 1);
  EXPECT_EQ(m_pDevice->GetBaseTargetSet()->pColor[0]->GetRefCount(), 1);
}

TEST_F(RenderTargetsTest, TargetsAreSentAtTheNextDrawAndUnboundWhenFewer) {
  // The test binds targets 0 to 2 at once, which a device with fewer targets could not do.
  ASSERT_GE(m_pDevice->GetSimultaneousRenderTargets(), 3u);
  BindGeometry();
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  CDX9Surface* pThree[3] = {MakeSurface(64, 64), MakeSurface(64, 64), MakeSurface(64, 64)};
  CDX9Surface* pOne = MakeSurface(64, 64);
  // This draw sends the base set, so that the log emptied next shows only what later pushes
  // change.
  Draw();
  Log().Clear();

  ASSERT_TRUE(m_pDevice->PushRenderTargets(pThree, nullptr, 3, true));
  EXPECT_TRUE(TargetCalls().empty()) << "targets wait for the next draw";
  Draw();
  using Calls_t = std::vector<std::pair<uint32_t, const void*>>;
  EXPECT_EQ(TargetCalls(), (Calls_t{{0, pThree[0]->GetD3DSurface()},
                                    {1, pThree[1]->GetD3DSurface()},
                                    {2, pThree[2]->GetD3DSurface()}}));
  // The draw being the last record shows that the targets went out ahead of it.
  EXPECT_EQ(Log().Records().back().eCall, GfxCall::DrawPrimitive);

  Log().Clear();
  ASSERT_TRUE(m_pDevice->PushRenderTargets(&pOne, nullptr, 1, true));
  Draw();
  // Direct3D keeps a target bound until it is replaced, so targets 1 and 2 need an explicit null,
  // or the draw would still write to the surfaces of the larger set.
  EXPECT_EQ(TargetCalls(), (Calls_t{{0, pOne->GetD3DSurface()}, {1, nullptr}, {2, nullptr}}));

  // Back to three: targets 1 and 2 come back, 0 changes.
  Log().Clear();
  m_pDevice->PopRenderTargets();
  Draw();
  EXPECT_EQ(TargetCalls().size(), 3u);

  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
  UnbindGeometry();
}

TEST_F(RenderTargetsTest, ViewportFollowsTheFirstTargetOrTheDepthSurface) {
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  // Sends the base set now, so that nothing is pending when the log is emptied.
  m_pDevice->ApplyRenderTargets();

  // The set that is already current, pushed without a viewport reset: nothing to send.
  Log().Clear();
  // Every part is left out, so the new frame equals the current one, and the last argument asks
  // for no viewport reset.
  ASSERT_TRUE(m_pDevice->PushRenderTargets(nullptr, nullptr, 0, false));
  m_pDevice->ApplyRenderTargets();
  EXPECT_EQ(Log().Count(GfxCall::SetViewport), 0u);
  EXPECT_EQ(Log().Count(GfxCall::SetRenderTarget), 0u);
  EXPECT_EQ(Log().Count(GfxCall::SetDepthStencilSurface), 0u);
  m_pDevice->PopRenderTargets();

  // A depth-only set: its depth surface's viewport, no colour writes.
  CDX9Surface* pShadow = MakeSurface(256, 128, kDX9FormatD24S8);
  // Settles what the pop left pending before the log is emptied, so that the one viewport counted
  // below belongs to the depth-only set.
  m_pDevice->ApplyRenderTargets();
  Log().Clear();
  ASSERT_TRUE(m_pDevice->PushDepthTarget(pShadow, false));
  m_pDevice->ApplyRenderTargets();
  const auto viewports = Calls(GfxCall::SetViewport);
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0].a[2], 256u);
  EXPECT_EQ(viewports[0].a[3], 128u);
  const auto depths = Calls(GfxCall::SetDepthStencilSurface);
  ASSERT_EQ(depths.size(), 1u);
  EXPECT_EQ(depths[0].p[0], pShadow->GetD3DSurface());
  uint32_t v = 0;
  // Direct3D 9 does not accept a null target 0, so a depth-only set cannot simply unbind the
  // colour surface; a write mask of 0 keeps the depth pass from writing to it.
  ASSERT_TRUE(LastRenderState(plat::D3DRS_COLORWRITEENABLE, &v));
  EXPECT_EQ(v, 0u);
  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
}

TEST_F(RenderTargetsTest, SetViewportAndScissor) {
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->ApplyRenderTargets();
  Log().Clear();
  // Nothing pending: the viewport and its scissor rectangle go out at once.
  m_pDevice->SetViewport(320, 240, 100, 50, 0.25f, 0.75f);
  auto viewports = Calls(GfxCall::SetViewport);
  ASSERT_EQ(viewports.size(), 1u);
  // SetViewport takes width and height before x and y, while the record holds x, y, width, height:
  // 320, 240, 100, 50 becomes 100, 50, 320, 240.
  EXPECT_EQ((std::vector<uint32_t>{viewports[0].a[0], viewports[0].a[1], viewports[0].a[2], viewports[0].a[3]}),
            (std::vector<uint32_t>{100, 50, 320, 240}));
  EXPECT_EQ(viewports[0].f, (std::vector<float>{0.25f, 0.75f}));
  auto scissors = Calls(GfxCall::SetScissorRect);
  ASSERT_EQ(scissors.size(), 1u);
  // The rectangle holds edges and not sizes: right is 100 + 320 = 420 and bottom is 50 + 240 =
  // 290.
  EXPECT_EQ(scissors[0].i, (std::vector<int32_t>{100, 50, 420, 290}));

  Log().Clear();
  // Also given as position and size, so the edges become 10 + 30 = 40 and 20 + 40 = 60. The back
  // buffer's surface remembers this rectangle, and the end of the test expects it again.
  m_pDevice->SetScissorRect(10, 20, 30, 40);
  scissors = Calls(GfxCall::SetScissorRect);
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ(scissors[0].i, (std::vector<int32_t>{10, 20, 40, 60}));

  // With a target change pending the viewport waits for it.
  CDX9Surface* pTarget = MakeSurface(64, 64);
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pTarget, 1, true));
  Log().Clear();
  m_pDevice->SetViewport(32, 32, 0, 0, 0.0f, 1.0f);
  EXPECT_EQ(Log().Count(GfxCall::SetViewport), 0u);
  m_pDevice->SetScissorRect(1, 2, 3, 4);
  EXPECT_EQ(Log().Count(GfxCall::SetScissorRect), 0u);
  m_pDevice->ApplyRenderTargets();
  viewports = Calls(GfxCall::SetViewport);
  ASSERT_EQ(viewports.size(), 1u);
  // The push asked for a viewport reset on a 64 by 64 surface, but the later SetViewport wins, so
  // 32 is sent.
  EXPECT_EQ(viewports[0].a[2], 32u);
  scissors = Calls(GfxCall::SetScissorRect);
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ(scissors[0].i, (std::vector<int32_t>{1, 2, 4, 6}));

  // Back on the back buffer, whose new target 0 made the device forget its scissor
  // rectangle: the surface's own rectangle is sent again.
  Log().Clear();
  m_pDevice->PopRenderTargets();
  m_pDevice->ApplyRenderTargets();
  scissors = Calls(GfxCall::SetScissorRect);
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ(scissors[0].i, (std::vector<int32_t>{10, 20, 40, 60}));
  plat::RECT rect{};
  // Direct3D resets the scissor rectangle to the whole surface when target 0 changes, so reading
  // the state back shows that the rectangle was sent after the target.
  ASSERT_EQ(D3D()->GetScissorRect(&rect), plat::D3D_OK);
  EXPECT_EQ(rect.right, 40);
  m_pDevice->EndScene();
}

TEST_F(RenderTargetsTest, ClearTargetsFormsAndRefusals) {
  CDX9Surface* pTarget = MakeSurface(32, 32);
  // Outside a scene nothing is pushed or cleared.
  EXPECT_FALSE(m_pDevice->ClearTargets(&pTarget, nullptr, 1, true, CDX9GraphicsDevice::kClearColor, kBlack, 1, 0));
  // The refused clear left no frame behind, so there is nothing to pop.
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr);

  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  ASSERT_TRUE(m_pDevice->Begin2D());
  // Between Begin2D and End2D the clear is refused even though a scene is open, and again no set
  // is pushed.
  EXPECT_FALSE(m_pDevice->ClearColorTarget(&pTarget, 1, true, CDX9GraphicsDevice::kClearColor, kBlack));
  m_pDevice->End2D();

  // A colour-only set current: the clear without depth surface keeps only the colour bit.
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pTarget, 1, true));
  Log().Clear();
  const uint32_t kAll = CDX9GraphicsDevice::kClearColor | CDX9GraphicsDevice::kClearDepth |
                        CDX9GraphicsDevice::kClearStencil;
  // The null depth surface falls back to the current set, which has none either. Direct3D fails a
  // clear that asks for depth or stencil without a depth surface, hence the check of the result
  // below.
  ASSERT_TRUE(m_pDevice->ClearTargets(&pTarget, nullptr, 1, true, kAll, 0xFF302010u, 1.0f, 0));
  auto clears = Calls(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1], plat::D3DCLEAR_TARGET);
  EXPECT_EQ(clears[0].hr, plat::D3D_OK);
  // The clear colour has red in its low byte: 0xFF302010 is red 0x10, green 0x20, blue 0x30, which
  // an A8R8G8B8 surface stores as 0x102030. The mask drops alpha.
  EXPECT_EQ(DevicePixelAt(pTarget->GetD3DSurface(), 5, 5) & 0x00FFFFFFu, 0x102030u);

  // With a depth surface in play the clear covers everything asked.
  CDX9Surface* pDepth = MakeSurface(32, 32, kDX9FormatD24S8);
  Log().Clear();
  ASSERT_TRUE(m_pDevice->ClearTargets(&pTarget, pDepth, 1, true, kAll, kBlack, 0.5f, 3));
  clears = Calls(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1], plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL);
  float fDepth = 0;
  uint32_t uStencil = 0;
  ASSERT_TRUE(plat::GfxReadDepthStencil(pDepth->GetD3DSurface(), 1, 1, &fDepth, &uStencil));
  EXPECT_FLOAT_EQ(fDepth, 0.5f);
  EXPECT_EQ(uStencil, 3u);

  // The depth-only form keeps only the depth and stencil bits.
  Log().Clear();
  ASSERT_TRUE(m_pDevice->ClearDepthTarget(pDepth, true, kAll, 1.0f, 0));
  clears = Calls(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1], plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL);

  // Each clear left its set pushed, as did the first push.
  for (int i = 0; i < 4; ++i) m_pDevice->PopRenderTargets();
  // The two refused clears pushed nothing, so one push and three clears make the four pops. A
  // wrong count would leave a set behind or take the base set early.
  m_pDevice->EndScene();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr);
}

TEST_F(RenderTargetsTest, SaveRenderTargetCutsWidePitchedRows) {
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  config.dwPitchPadding = 96;  // lock pitch wider than the 2,560-byte row
  plat::GfxSetHostConfig(config);
  CDX9Surface* pTarget = MakeSurface(640, 480, kDX9FormatX8R8G8B8);
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  ASSERT_TRUE(m_pDevice->ClearColorTarget(&pTarget, 1, true, CDX9GraphicsDevice::kClearColor, 0xFF302010u));

  // Rows are cut to 2,048 bytes, or 512 of the 640 pixels. The 16 bytes after the last row keep
  // the 0xEE fill and show any write past it.
  std::vector<uint8_t> out(2048 * 480 + 16, 0xEE);
  CByteArrayOutputStream stream;
  ASSERT_TRUE(stream.Open(out.data(), 0, static_cast<uint32_t>(out.size())));
  Log().Clear();
  EXPECT_EQ(m_pDevice->SaveRenderTarget(&stream, 2048), 2048u * 480u);
  // Steps of 479 and 511 visit just rows 0 and 479 and columns 0 and 511, the four corners of the
  // saved picture.
  for (uint32_t y = 0; y < 480; y += 479) {
    for (uint32_t x = 0; x < 512; x += 511) {
      uint32_t uPixel = 0;
      std::memcpy(&uPixel, &out[y * 2048 + x * 4], 4);
      EXPECT_EQ(uPixel & 0x00FFFFFFu, 0x102030u) << x << "," << y;
    }
  }
  EXPECT_EQ(out[2048 * 480], 0xEE) << "nothing past the rows";
  // The open scene was ended for the copy and begun again.
  const std::vector<GfxLogRecord> records = Log().Records();
  // The record count stands for "not found". nEnd keeps the first EndScene, nCopy and nBegin the
  // last of their calls.
  size_t nEnd = records.size(), nBegin = records.size(), nCopy = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].eCall == GfxCall::EndScene && nEnd == records.size()) nEnd = i;
    if (records[i].eCall == GfxCall::GetRenderTargetData) nCopy = i;
    if (records[i].eCall == GfxCall::BeginScene) nBegin = i;
  }
  EXPECT_LT(nEnd, nCopy);
  EXPECT_LT(nCopy, nBegin);
  // A missing BeginScene would leave nBegin at the record count and still pass the check above, so
  // it is ruled out here.
  EXPECT_LT(nBegin, records.size());
  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
}

TEST_F(RenderTargetsTest, SaveRenderTargetPadsShortRowsOutsideAScene) {
  CDX9Surface* pTarget = MakeSurface(16, 4, kDX9FormatA8R8G8B8);
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pTarget, 1, true));
  std::vector<uint8_t> out(100 * 4, 0xEE);
  CByteArrayOutputStream stream;
  ASSERT_TRUE(stream.Open(out.data(), 0, static_cast<uint32_t>(out.size())));
  Log().Clear();
  // A row has 16 * 4 = 64 bytes of pixels and is filled up with zeros to 100, so four rows give
  // 400. The 0xEE fill shows that bytes 64 to 99 are really written.
  EXPECT_EQ(m_pDevice->SaveRenderTarget(&stream, 100), 400u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t i = 64; i < 100; ++i) EXPECT_EQ(out[y * 100 + i], 0) << y << "," << i;
  }
  // No scene was open: none is ended or begun.
  EXPECT_EQ(Log().Count(GfxCall::EndScene), 0u);
  EXPECT_EQ(Log().Count(GfxCall::BeginScene), 0u);

  // A stream that fills up stops the rows where it is full.
  std::vector<uint8_t> small(150);
  CByteArrayOutputStream shortStream;
  ASSERT_TRUE(shortStream.Open(small.data(), 0, static_cast<uint32_t>(small.size())));
  // Row 0 takes 100 bytes and row 1 the remaining 50; the result counts the bytes that went into
  // the stream and not those asked for.
  EXPECT_EQ(m_pDevice->SaveRenderTarget(&shortStream, 100), 150u);
  // No scene is open and so no base set lies below: this pop empties the stack.
  m_pDevice->PopRenderTargets();
  // Without a colour target there is nothing to save.
  EXPECT_EQ(m_pDevice->SaveRenderTarget(&stream, 100), 0u);
}

TEST_F(RenderTargetsTest, SaveRenderTargetResolvesAMultisampledTarget) {
  CDX9Surface* pTarget = MakeSurface(8, 8, kDX9FormatA8R8G8B8, 1);
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  ASSERT_TRUE(m_pDevice->ClearColorTarget(&pTarget, 1, true, CDX9GraphicsDevice::kClearColor, 0xFF0000FFu));
  std::vector<uint8_t> out(32 * 8);
  CByteArrayOutputStream stream;
  ASSERT_TRUE(stream.Open(out.data(), 0, static_cast<uint32_t>(out.size())));
  Log().Clear();
  EXPECT_EQ(m_pDevice->SaveRenderTarget(&stream, 32), 256u);
  // Direct3D cannot copy a multisampled target to system memory directly, so it is first stretched
  // into a single-sampled surface.
  const auto stretches = Calls(GfxCall::StretchRect);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].a[4], plat::D3DTEXF_POINT);
  uint32_t uPixel = 0;
  // Rows are 8 * 4 = 32 bytes, so offset 36 is the second pixel of the second row.
  std::memcpy(&uPixel, &out[4 * 8 + 4], 4);
  // Red sits in the low byte of the clear colour 0xFF0000FF and in bits 16 to 23 of the stored
  // pixel, hence 0xFFFF0000.
  EXPECT_EQ(uPixel, 0xFFFF0000u);
  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
}

TEST_F(RenderTargetsTest, StretchRenderTargetChecksItsTargetIndex) {
  CDX9Surface* pSource = MakeSurface(64, 64);
  CDX9Surface* pDest = MakeSurface(32, 32);
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  // The clear leaves pSource pushed as target 0, which is what StretchRenderTarget reads below.
  ASSERT_TRUE(m_pDevice->ClearColorTarget(&pSource, 1, true, CDX9GraphicsDevice::kClearColor, 0xFF00FF00u));
  Log().Clear();
  // One colour target is set, so index 1 is just past the end and 7 far past it; neither may reach
  // the device.
  EXPECT_FALSE(m_pDevice->StretchRenderTarget(1, nullptr, pDest, nullptr));
  EXPECT_FALSE(m_pDevice->StretchRenderTarget(7, nullptr, pDest, nullptr));
  EXPECT_EQ(Log().Count(GfxCall::StretchRect), 0u);
  // A 32 by 32 source region fills the 32 by 32 destination without scaling; the null rectangle
  // stands for the whole destination.
  const plat::RECT from{0, 0, 32, 32};
  EXPECT_TRUE(m_pDevice->StretchRenderTarget(0, &from, pDest, nullptr));
  const auto stretches = Calls(GfxCall::StretchRect);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].p[0], pSource->GetD3DSurface());
  EXPECT_EQ(stretches[0].a[4], plat::D3DTEXF_POINT);
  // Red and blue are both 0 in this colour, so it reads the same in the clear's byte order and in
  // the surface's.
  EXPECT_EQ(DevicePixelAt(pDest->GetD3DSurface(), 3, 3), 0xFF00FF00u);
  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
}

}  // namespace
}  // namespace zeb2
