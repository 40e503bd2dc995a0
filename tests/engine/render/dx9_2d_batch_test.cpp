// The 2D batch, read through the platform device's log and the batch buffers' memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/dx9_2d_batch.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/shader_assembler.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

constexpr S_DX9_UVRECT kFullUV{0.0f, 0.0f, 1.0f, 1.0f};
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Each test runs inside an open scene with an empty log, so the draws, locks and state calls it
// reads back come from its own 2D work. The helpers look at two places: the log for what was sent
// to the device, and the bound buffers for the bytes that were written.
class Batch2DTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone. Without this check the next
    // line would go on with a device that may not have been made.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    // Opening the scene clears targets and sends states of its own. Emptying the log here keeps
    // those calls out of the counts.
    Log().Clear();
  }
  // TearDown also runs after a failed SetUp or a test that stopped early, hence the null checks
  // and the test for an open scene. The shaders came from the device, so they go before the base
  // class tears it down.
  void TearDown() override {
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    if (m_pPixelShader != nullptr) m_pPixelShader->Release();
    if (m_pVertexShader != nullptr) m_pVertexShader->Release();
    DeviceTest::TearDown();
  }

  std::vector<GfxLogRecord> Draws() const { return Calls(GfxCall::DrawIndexedPrimitive); }

  // Depth stays at 0.25 and the texture range at the full unit square, so tests that count draws
  // need give just a rectangle. The viewport test relies on this 0.25 when it multiplies by the
  // world matrix.
  void Sprite(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom, uint32_t dwRGBA = kWhite) {
    m_pDevice->DrawSprite(S_DX9_RECT{nLeft, nTop, nRight, nBottom}, kFullUV, dwRGBA, 0.25f);
  }

  // Vertices [uFirst, uFirst + uCount) of the buffer on stream 0 (the batch's after a
  // flush inside 2D mode).
  std::vector<S_DX9_GD_2D_VERTEX> BatchVertices(uint32_t uFirst, uint32_t uCount) {
    // The result has its full length from the start, so a failed read still returns uCount zeroed
    // vertices and callers can index them without a bounds check.
    std::vector<S_DX9_GD_2D_VERTEX> vertices(uCount);
    plat::IGfxVertexBuffer* pBuffer = nullptr;
    uint32_t uOffset = 0, uStride = 0;
    // GetStreamSource adds a reference to the buffer it hands out, which the Release at the end
    // gives back. Call this before End2D, which unbinds the batch's buffers from the device.
    EXPECT_EQ(D3D()->GetStreamSource(0, &pBuffer, &uOffset, &uStride), plat::D3D_OK);
    if (pBuffer == nullptr) {
      ADD_FAILURE() << "no buffer on stream 0";
      return vertices;
    }
    EXPECT_EQ(uStride, sizeof(S_DX9_GD_2D_VERTEX));
    void* pData = nullptr;
    // A vertex takes 28 bytes: four position floats, one colour and two texture coordinates.
    // BatchVertices(4, 2) therefore locks 56 bytes from offset 112.
    if (plat::GfxSucceeded(pBuffer->Lock(uFirst * 28, uCount * 28, &pData, plat::D3DLOCK_READONLY))) {
      std::memcpy(vertices.data(), pData, uCount * sizeof(S_DX9_GD_2D_VERTEX));
      pBuffer->Unlock();
    } else {
      ADD_FAILURE() << "batch buffer not readable";
    }
    pBuffer->Release();
    return vertices;
  }

  // Reads 16-bit indices from the bound index buffer under the same conditions as BatchVertices:
  // after a flush and before End2D. BatchIndices(6, 6) covers bytes 12 to 23, the second quad of a
  // pass.
  std::vector<uint16_t> BatchIndices(uint32_t uFirst, uint32_t uCount) {
    std::vector<uint16_t> indices(uCount);
    plat::IGfxIndexBuffer* pBuffer = nullptr;
    EXPECT_EQ(D3D()->GetIndices(&pBuffer), plat::D3D_OK);
    if (pBuffer == nullptr) {
      ADD_FAILURE() << "no index buffer";
      return indices;
    }
    void* pData = nullptr;
    if (plat::GfxSucceeded(pBuffer->Lock(uFirst * 2, uCount * 2, &pData, plat::D3DLOCK_READONLY))) {
      std::memcpy(indices.data(), pData, uCount * 2);
      pBuffer->Unlock();
    } else {
      ADD_FAILURE() << "index buffer not readable";
    }
    pBuffer->Release();
    return indices;
  }

  // Locks of the batch vertex buffer made through the batch (offset, flags).
  std::vector<std::pair<uint32_t, uint32_t>> VertexLocks(const void* pBuffer) const {
    // The log holds locks of index buffers as well, so records are matched on the buffer pointer.
    // The order is that of the calls, which lets a test compare the whole list at once.
    std::vector<std::pair<uint32_t, uint32_t>> locks;
    for (const GfxLogRecord& r : Calls(GfxCall::Lock))
      if (r.p[0] == pBuffer) locks.emplace_back(r.a[0], r.a[2]);
    return locks;
  }

  // The batch vertex buffer: the one the first batch draw ran with.
  const void* BatchVertexBuffer() const {
    // The batch's buffer is recognised by stream 0 and the size of the 2D vertex. Null bindings
    // are passed over because End2D sends one to unbind. The result is null if nothing was drawn
    // since the log was last cleared.
    for (const GfxLogRecord& r : Calls(GfxCall::SetStreamSource))
      if (r.a[0] == 0 && r.a[2] == sizeof(S_DX9_GD_2D_VERTEX) && r.p[0] != nullptr) return r.p[0];
    return nullptr;
  }

  // The ASSERTs leave this helper but not the test that called it, so callers check
  // HasFatalFailure afterwards. The programs are kept in the fixture's fields, where TearDown
  // releases them even if the test stops halfway.
  void MakePrograms() {
    // Programs carry a constant table, as compiled ones do.
    const std::vector<uint8_t> vs = plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nadd oPos, v0, c0\n",
                                                               {plat_test::FloatVector("vOffset", 0)});
    const std::vector<uint8_t> ps =
        plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", {plat_test::FloatVector("vColor", 0)});
    m_pVertexShader = m_pDevice->CreateVertexShader(vs.data(), vs.size());
    m_pPixelShader = m_pDevice->CreatePixelShader(ps.data(), ps.size());
    ASSERT_NE(m_pVertexShader, nullptr);
    ASSERT_NE(m_pPixelShader, nullptr);
  }

  // Null unless the test calls MakePrograms. The fixture owns one reference to each program, apart
  // from those the device or the batch takes while a program is set.
  CDX9HLVertexShader* m_pVertexShader = nullptr;
  CDX9HLPixelShader* m_pPixelShader = nullptr;
};

// The fields follow the order of the logged draw arguments, leaving out the base vertex, which
// ExpectDraw checks by itself. Tests fill the struct by position, so reordering the fields would
// silently change what they expect.
struct DrawArgs {
  uint32_t uKind, uMinIndex, uVertexCount, uStartIndex, uPrimitives;
};

// The base vertex has to be 0, so the indices carry absolute positions in the vertex buffer. A
// second quad appended behind a first is {list, 4, 4, 6, 2}: lowest vertex 4, four vertices, first
// index 6, two triangles.
void ExpectDraw(const GfxLogRecord& r, const DrawArgs& d) {
  EXPECT_EQ(r.hr, plat::D3D_OK) << r.ToString();
  EXPECT_EQ(r.a[0], d.uKind) << r.ToString();
  EXPECT_EQ(r.a[1], 0u) << "base vertex";
  EXPECT_EQ(r.a[2], d.uMinIndex) << r.ToString();
  EXPECT_EQ(r.a[3], d.uVertexCount) << r.ToString();
  EXPECT_EQ(r.a[4], d.uStartIndex) << r.ToString();
  EXPECT_EQ(r.a[5], d.uPrimitives) << r.ToString();
}

TEST_F(Batch2DTest, ThreeHundredSpritesBecomeTwoIndexedDraws) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  // The second draw takes the remaining 300 - 255 = 45 quads: 45 * 4 = 180 vertices and 45 * 2 =
  // 90 triangles. At 254 quads the batch holds 1,016 vertices, still within the limit, so the
  // flush comes with the next quad.
  for (int32_t i = 0; i < 300; ++i) Sprite(i, 0, i + 8, 8);
  m_pDevice->End2D();

  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // 255 quads bring the batch to 1,020 vertices (past 1,018); the rest starts over in
  // fresh buffers because the base has passed 960.
  ExpectDraw(draws[0], {plat::D3DPT_TRIANGLELIST, 0, 1020, 0, 510});
  ExpectDraw(draws[1], {plat::D3DPT_TRIANGLELIST, 0, 180, 0, 90});
  const std::vector<std::pair<uint32_t, uint32_t>> locks = VertexLocks(BatchVertexBuffer());
  ASSERT_EQ(locks.size(), 2u);
  // DISCARD at offset 0 lets the driver hand out new memory while the earlier contents may still
  // be waiting to be drawn. Both batches start that way: the first opens the pass, the second
  // follows a base beyond 960.
  for (const auto& [offset, flags] : locks) {
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(flags, plat::D3DLOCK_DISCARD);
  }
}

// Sprite colours arrive with red in the lowest byte, while the vertex stores ARGB. For 0x44332211
// the bytes are red 0x11, green 0x22, blue 0x33 and alpha 0x44, which gives 0x44112233 on all four
// corners.
TEST_F(Batch2DTest, QuadsArePixelCentredWithTheirCornerColoursAndIndices) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  // Red, green, blue, alpha in memory order -> ARGB.
  m_pDevice->DrawSprite(S_DX9_RECT{0, 0, 10, 10}, S_DX9_UVRECT{0.25f, 0.5f, 0.75f, 1.0f}, 0x44332211u, 0.25f);
  // The corners run row by row as x, y pairs: top left, top right, bottom left, bottom right. The
  // texture coordinates and colours use the same order, so colors[0] belongs to the corner at (20,
  // 30).
  const float corners[8] = {20, 30, 40, 30, 20, 50, 40, 50};
  const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  const uint32_t colors[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
  m_pDevice->DrawQuadGradient(corners, uvs, colors, 0.5f);
  // Flushing writes the batch and leaves its buffers bound. Reading after End2D would find them
  // taken off the device again.
  m_pDevice->FlushPrimitives();

  const std::vector<S_DX9_GD_2D_VERTEX> v = BatchVertices(0, 8);
  struct Expected {
    float x, y, z, u, v;
    uint32_t argb;
  };
  // Half a pixel is subtracted from each x and y, because Direct3D 9 puts pixel centres on whole
  // coordinates. The corner at 20 becomes 19.5, which lines texels up with pixels. Depth and
  // texture coordinates pass through unchanged.
  const Expected expected[8] = {
      {-0.5f, -0.5f, 0.25f, 0.25f, 0.5f, 0x44112233u}, {9.5f, -0.5f, 0.25f, 0.75f, 0.5f, 0x44112233u},
      {-0.5f, 9.5f, 0.25f, 0.25f, 1.0f, 0x44112233u},  {9.5f, 9.5f, 0.25f, 0.75f, 1.0f, 0x44112233u},
      {19.5f, 29.5f, 0.5f, 0, 0, 0xFFFF0000u},         {39.5f, 29.5f, 0.5f, 1, 0, 0xFF00FF00u},
      {19.5f, 49.5f, 0.5f, 0, 1, 0xFF0000FFu},         {39.5f, 49.5f, 0.5f, 1, 1, 0x80FFFFFFu},
  };
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(v[i].z, expected[i].z);
    EXPECT_FLOAT_EQ(v[i].w, 1.0f);
    EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
    EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
    EXPECT_EQ(v[i].dwColor, expected[i].argb);
  }
  // With the corners stored row by row, 0, 2, 3 and 0, 3, 1 are the two triangles that share the
  // diagonal from top left to bottom right. The second quad repeats the pattern with 4 added.
  EXPECT_EQ(BatchIndices(0, 12), (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
  m_pDevice->End2D();
}

// Follows the base through five batches. Two single quads bring it to 8 vertices, and 238 more add
// 952 to make exactly 960. That batch still fits behind the others, but the one after it begins at
// 0 again.
TEST_F(Batch2DTest, LaterBatchesAppendBehindEarlierOnesUntilTheBaseReaches960) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  Sprite(4, 0, 8, 4);
  m_pDevice->FlushPrimitives();
  // The second quad's six indices sit behind the first quad's six and count from vertex 4, as the
  // draw adds no base vertex of its own.
  EXPECT_EQ(BatchIndices(6, 6), (std::vector<uint16_t>{4, 6, 7, 4, 7, 5}));
  // Up to a base of 960 (240 quads) and one more batch: that one starts over.
  for (int i = 0; i < 238; ++i) Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  // A new 2D pass starts over as well.
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();

  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 5u);
  ExpectDraw(draws[0], {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
  ExpectDraw(draws[1], {plat::D3DPT_TRIANGLELIST, 4, 4, 6, 2});
  ExpectDraw(draws[2], {plat::D3DPT_TRIANGLELIST, 8, 952, 12, 476});
  ExpectDraw(draws[3], {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
  ExpectDraw(draws[4], {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
  // Appending locks at the byte offset of the base, 4 * 28 = 112 and 8 * 28 = 224, without
  // DISCARD. That flag would throw away the vertices written earlier in the same buffer, so it
  // appears just where a batch starts over at 0.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, plat::D3DLOCK_DISCARD}, {4 * 28, 0}, {8 * 28, 0}, {0, plat::D3DLOCK_DISCARD}, {0, plat::D3DLOCK_DISCARD}};
  EXPECT_EQ(VertexLocks(BatchVertexBuffer()), expected);
}

// A draw call has one primitive kind, so a batch cannot mix lines with quads and a change of kind
// flushes what is held. The buffers are shared all the same: the line goes behind the quad's 4
// vertices and 6 indices, and the last quad behind 6 vertices and 8 indices.
TEST_F(Batch2DTest, LinesAndQuadsFlushEachOtherAndLinesDrawWithoutTexture) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  m_pDevice->SetPrimitiveCombineMode(3, nullptr);
  Sprite(0, 0, 4, 4);
  m_pDevice->DrawLine(1.0f, 2.0f, 30.0f, 40.0f, 0xFF00FF00u, 0.0f);
  m_pDevice->FlushPrimitives();
  // The line's two ends follow the four sprite vertices, so they are read from vertex 4.
  const std::vector<S_DX9_GD_2D_VERTEX> v = BatchVertices(4, 2);
  EXPECT_FLOAT_EQ(v[0].x, 1.0f) << "no pixel-centre shift for lines";
  EXPECT_FLOAT_EQ(v[0].y, 2.0f);
  EXPECT_FLOAT_EQ(v[1].x, 30.0f);
  EXPECT_FLOAT_EQ(v[1].y, 40.0f);
  EXPECT_EQ(v[1].dwColor, 0xFF00FF00u);
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();

  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  ExpectDraw(draws[0], {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
  ExpectDraw(draws[1], {plat::D3DPT_LINELIST, 4, 2, 6, 1});
  ExpectDraw(draws[2], {plat::D3DPT_TRIANGLELIST, 6, 4, 8, 2});

  // Stage 0 colour operation before each draw: the stored mode 3 for quads, mode 0 for lines.
  std::vector<uint32_t> ops;
  // Walks the log in order and remembers the latest colour operation, so each draw is paired with
  // the value in force when it was issued. A value sent once thus counts for later draws too.
  uint32_t uOp = 0;
  for (const GfxLogRecord& r : Log().Records()) {
    if (r.eCall == GfxCall::SetTextureStageState && r.a[0] == 0 && r.a[1] == plat::D3DTSS_COLOROP) uOp = r.a[2];
    if (r.eCall == GfxCall::DrawIndexedPrimitive) ops.push_back(uOp);
  }
  // DISABLE at stage 0 leaves the vertex colour as the result, which is how a line ignores a bound
  // texture. The third entry shows that drawing a line does not overwrite the stored mode.
  EXPECT_EQ(ops, (std::vector<uint32_t>{plat::D3DTOP_MODULATE, plat::D3DTOP_DISABLE, plat::D3DTOP_MODULATE}));
}

// Lines may fill the vertex buffer to the last place: 512 * 2 = 1,024. The flush then has to come
// before the next line is written. The base is past 960 by then, so the last line begins at vertex
// 0 and index 0.
TEST_F(Batch2DTest, FullBatchesFlushAtTheirLimitsWithoutOverrunningTheBuffers) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  // 512 lines fill all 1,024 vertices; the 513th flushes first.
  for (int i = 0; i < 513; ++i) m_pDevice->DrawLine(0, 0, 10, 10, kWhite, 0);
  m_pDevice->End2D();
  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  ExpectDraw(draws[0], {plat::D3DPT_LINELIST, 0, 1024, 0, 512});
  ExpectDraw(draws[1], {plat::D3DPT_LINELIST, 0, 2, 0, 1});
}

// Batched vertices are drawn with whatever states the device has at the flush. A setter must
// therefore flush before it sends its change, or sprites added earlier would be drawn with the new
// state.
TEST_F(Batch2DTest, StateChangesDrawWhatTheBatchHoldsFirst) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->SetAlphaBlendEnable(false);
  Sprite(0, 0, 4, 4);
  m_pDevice->SetPrimitiveCombineMode(1, nullptr);
  m_pDevice->SetPrimitiveCombineMode(1, nullptr);  // unchanged: no flush
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();

  std::vector<std::string> order;
  for (const GfxLogRecord& r : Log().Records()) {
    if (r.eCall == GfxCall::DrawIndexedPrimitive) order.push_back("draw");
    if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_ALPHABLENDENABLE) order.push_back("blend");
  }
  // The first draw comes before the blend change, the second is forced by the new combine mode,
  // and the third comes from End2D.
  EXPECT_EQ(order, (std::vector<std::string>{"draw", "blend", "draw", "draw"}));
}

// Begin2D needs a current target set, which BeginScene pushes and EndScene pops. A refused call
// returns false, and a pass that held no primitives issues no draw.
TEST_F(Batch2DTest, Begin2DIsRefusedWhenOnOrWithoutTargets) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  EXPECT_FALSE(m_pDevice->Begin2D());
  m_pDevice->End2D();
  EXPECT_FALSE(m_pDevice->IsIn2D());
  m_pDevice->EndScene();
  EXPECT_FALSE(m_pDevice->Begin2D()) << "no current target set outside a scene";
  Sprite(0, 0, 4, 4);  // added outside 2D mode
  EXPECT_TRUE(Draws().empty());
  // The next pass drops it and starts over at the front of fresh buffers.
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_FALSE(draws.empty());
  // Four vertices and two triangles show that the sprite added outside the pass was dropped. Had
  // it been kept, this draw would hold 8 vertices and 4 triangles.
  ExpectDraw(draws.back(), {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
}

// Covers the round trip of the states a 2D pass takes over: depth test, depth writes, culling,
// both programs and the buffers. The device is first given values that differ from the batch's, so
// putting them back shows up in the log.
TEST_F(Batch2DTest, Begin2DSwitchesStatesOffForTheBatchAndEnd2DPutsThemBack) {
  MakePrograms();
  if (HasFatalFailure()) return;
  m_pDevice->SetVertexShader(m_pVertexShader);
  m_pDevice->SetPixelShader(m_pPixelShader);
  m_pDevice->SetCullMode(plat::D3DCULL_CW);
  m_pDevice->ApplyRenderTargets();
  // The counts are taken with both programs already set. Comparing them at the end then covers
  // just the references that the 2D pass takes and gives back.
  const int32_t nVsCount = m_pVertexShader->GetRefCount();
  const int32_t nPsCount = m_pPixelShader->GetRefCount();
  Log().Clear();

  ASSERT_TRUE(m_pDevice->Begin2D());
  uint32_t dwValue = 0;
  // LastRenderState reports whether the state was sent at all. Joining it with the value keeps a
  // state that was not sent from passing on a number left over from the line before.
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &dwValue) && dwValue == 0);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZWRITEENABLE, &dwValue) && dwValue == 0);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_CULLMODE, &dwValue) && dwValue == plat::D3DCULL_NONE);
  const std::vector<GfxLogRecord> vs = Calls(GfxCall::SetVertexShader);
  const std::vector<GfxLogRecord> ps = Calls(GfxCall::SetPixelShader);
  ASSERT_EQ(vs.size(), 1u);
  ASSERT_EQ(ps.size(), 1u);
  // Null programs put Direct3D 9 back on the fixed-function pipeline, which the batch's plain
  // vertices are drawn with.
  EXPECT_EQ(vs[0].p[0], nullptr);
  EXPECT_EQ(ps[0].p[0], nullptr);
  Sprite(0, 0, 4, 4);
  // The sprite is still waiting in the batch here. The one draw found below is therefore issued by
  // End2D itself, before the caller's states return.
  Log().Clear();

  m_pDevice->End2D();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &dwValue) && dwValue == 1);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZWRITEENABLE, &dwValue) && dwValue == 1);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_CULLMODE, &dwValue) && dwValue == plat::D3DCULL_CW);
  ASSERT_FALSE(Calls(GfxCall::SetVertexShader).empty());
  ASSERT_FALSE(Calls(GfxCall::SetPixelShader).empty());
  // The last call decides what stays bound, so back() is compared and not the number of calls.
  EXPECT_EQ(Calls(GfxCall::SetVertexShader).back().p[0], m_pVertexShader->GetD3DShader());
  EXPECT_EQ(Calls(GfxCall::SetPixelShader).back().p[0], m_pPixelShader->GetD3DShader());
  // The batch's buffers are unbound again: stream 0 and the indices are the cached ones (none).
  EXPECT_EQ(Calls(GfxCall::SetStreamSource).back().p[0], nullptr);
  EXPECT_EQ(Calls(GfxCall::SetIndices).back().p[0], nullptr);
  EXPECT_EQ(m_pVertexShader->GetRefCount(), nVsCount);
  EXPECT_EQ(m_pPixelShader->GetRefCount(), nPsCount);

  // The restored depth states are cached as on: setting them on again sends nothing.
  Log().Clear();
  m_pDevice->SetZEnable(true);
  m_pDevice->SetZWriteEnable(true);
  EXPECT_TRUE(SentRenderStates().empty());
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  m_pDevice->SetCullMode(plat::D3DCULL_NONE);
}

// The mask is kept as the device received it, so the test does not depend on how the word 2 is
// translated. Begin2D must send 0 and End2D the same mask again, while the cached word stays
// untouched. Otherwise a later identical setting would be sent or skipped wrongly.
TEST_F(Batch2DTest, UserClipPlanesAreOffForTheBatchAndBackAfterIt) {
  m_pDevice->SetClipPlaneEnable(2);  // the game's word for plane 0
  uint32_t dwMask = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_CLIPPLANEENABLE, &dwMask));
  ASSERT_NE(dwMask, 0u);
  Log().Clear();
  ASSERT_TRUE(m_pDevice->Begin2D());
  uint32_t dwValue = 1;
  EXPECT_TRUE(LastRenderState(plat::D3DRS_CLIPPLANEENABLE, &dwValue) && dwValue == 0);
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  EXPECT_TRUE(LastRenderState(plat::D3DRS_CLIPPLANEENABLE, &dwValue) && dwValue == dwMask);
  Log().Clear();
  m_pDevice->SetClipPlaneEnable(2);
  EXPECT_TRUE(SentRenderStates().empty()) << "the cache still holds the word";
  m_pDevice->SetClipPlaneEnable(0);
}

// Pretransformed vertices are given in pixels of the render target and are not moved by the
// viewport. They suit a viewport at the origin, whatever its size. One that starts elsewhere needs
// ordinary positions and a matrix that maps its pixels to clip space.
TEST_F(Batch2DTest, ViewportsAwayFromTheOriginDrawThroughThePixelTransform) {
  struct Case {
    int32_t nX, nY, nWidth, nHeight;
    bool bPreTransformed;
  };
  const Case cases[] = {{0, 0, 320, 240, true}, {100, 0, 540, 480, false}, {0, 50, 640, 200, false}};
  for (const Case& c : cases) {
    // The trace number packs the origin: 100000 stands for (100, 0) and 50 for (0, 50).
    SCOPED_TRACE(c.nX * 1000 + c.nY);
    m_pDevice->SetViewport(c.nWidth, c.nHeight, c.nX, c.nY, 0.0f, 1.0f);
    Log().Clear();
    ASSERT_TRUE(m_pDevice->Begin2D());
    Sprite(0, 0, 10, 10);
    m_pDevice->End2D();

    const std::vector<GfxLogRecord> decls = Calls(GfxCall::SetVertexDeclaration);
    ASSERT_FALSE(decls.empty());
    auto* pDecl = static_cast<plat::IGfxVertexDeclaration*>(const_cast<void*>(decls.front().p[0]));
    ASSERT_NE(pDecl, nullptr);
    plat::D3DVERTEXELEMENT9 elements[8] = {};
    uint32_t uCount = 8;
    ASSERT_EQ(pDecl->GetDeclaration(elements, &uCount), plat::D3D_OK);
    EXPECT_EQ(elements[0].Usage, c.bPreTransformed ? plat::D3DDECLUSAGE_POSITIONT : plat::D3DDECLUSAGE_POSITION);

    const std::vector<GfxLogRecord> transforms = Calls(GfxCall::SetTransform);
    if (c.bPreTransformed) {
      EXPECT_TRUE(transforms.empty());
      continue;
    }
    // Keeps the last world matrix sent, which is the one in force for the draw. If none was sent
    // the pointer stays null and the test stops before using it.
    const GfxLogRecord* pWorld = nullptr;
    for (const GfxLogRecord& r : transforms)
      if (r.a[0] == plat::D3DTS_WORLD) pWorld = &r;
    ASSERT_NE(pWorld, nullptr);
    ASSERT_EQ(pWorld->f.size(), 16u);
    // Pixel (x, y) of the viewport -> clip (2x / w - 1, 1 - 2y / h).
    auto clip = [&](float x, float y, int axis) {
      // Direct3D multiplies a row vector by the matrix, so x, y and z scale the first three rows
      // and the fourth adds the translation. In the 540 pixel wide case, x = 0 gives -1 and x =
      // 540 gives 2 * 540 / 540 - 1 = 1.
      const float* m = pWorld->f.data();
      return x * m[0 + axis] + y * m[4 + axis] + 0.25f * m[8 + axis] + m[12 + axis];
    };
    EXPECT_FLOAT_EQ(clip(0, 0, 0), -1.0f) << "pixel 0 is the viewport's left edge";
    EXPECT_FLOAT_EQ(clip(0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(clip(static_cast<float>(c.nWidth), static_cast<float>(c.nHeight), 0), 1.0f);
    EXPECT_FLOAT_EQ(clip(static_cast<float>(c.nWidth), static_cast<float>(c.nHeight), 1), -1.0f);
    // Ordinary positions go through fixed-function lighting unless it is off, and lighting would
    // replace the colours stored in the vertices.
    uint32_t dwValue = 1;
    EXPECT_TRUE(LastRenderState(plat::D3DRS_LIGHTING, &dwValue) && dwValue == 0);
  }
}

TEST_F(Batch2DTest, CombineModesSetStageZeroOrBindTheirProgram) {
  // Indexed by mode, with the colour operation first and the alpha operation second. Modes 1 and 2
  // combine the colour alone; modes 3 and 4 treat alpha the same way.
  const uint32_t expected[5][2] = {
      {plat::D3DTOP_DISABLE, plat::D3DTOP_DISABLE},      {plat::D3DTOP_MODULATE, plat::D3DTOP_DISABLE},
      {plat::D3DTOP_MODULATE2X, plat::D3DTOP_DISABLE},   {plat::D3DTOP_MODULATE, plat::D3DTOP_MODULATE},
      {plat::D3DTOP_MODULATE2X, plat::D3DTOP_MODULATE2X},
  };
  ASSERT_TRUE(m_pDevice->Begin2D());
  for (uint32_t uMode = 0; uMode < 5; ++uMode) {
    SCOPED_TRACE(uMode);
    m_pDevice->SetPrimitiveCombineMode(uMode, nullptr);
    // The log is emptied after the mode is set, so the operations found below were sent while the
    // batch was being drawn. Both results start at 0, which is no valid operation, so a missing
    // call fails the comparison.
    Log().Clear();
    Sprite(0, 0, 4, 4);
    m_pDevice->FlushPrimitives();
    uint32_t dwColor = 0, dwAlpha = 0;
    for (const GfxLogRecord& r : Calls(GfxCall::SetTextureStageState)) {
      if (r.a[0] == 0 && r.a[1] == plat::D3DTSS_COLOROP) dwColor = r.a[2];
      if (r.a[0] == 0 && r.a[1] == plat::D3DTSS_ALPHAOP) dwAlpha = r.a[2];
    }
    EXPECT_EQ(dwColor, expected[uMode][0]);
    EXPECT_EQ(dwAlpha, expected[uMode][1]);
  }
  // Modes past 5 do not exist and change nothing.
  m_pDevice->SetPrimitiveCombineMode(6, nullptr);
  Log().Clear();
  Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  // Mode 4 has MODULATE2X for both colour and alpha, so this value shows that mode 4 is still in
  // force after the refused call.
  EXPECT_EQ(Calls(GfxCall::SetTextureStageState).back().a[2], plat::D3DTOP_MODULATE2X);
  m_pDevice->End2D();
}

// Mode 5 draws with the given program. The batch holds a reference for as long as the mode is
// stored, binds the program at the first flush and leaves it bound for the next. It must come off
// the device when the mode changes or the pass ends.
TEST_F(Batch2DTest, TheCombineProgramIsBoundOnceAndNeverOutlivesTheBatch) {
  MakePrograms();
  if (HasFatalFailure()) return;
  const int32_t nCount = m_pPixelShader->GetRefCount();
  ASSERT_TRUE(m_pDevice->Begin2D());
  m_pDevice->SetPrimitiveCombineMode(5, m_pPixelShader);
  EXPECT_EQ(m_pPixelShader->GetRefCount(), nCount + 1);
  Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  std::vector<GfxLogRecord> ps = Calls(GfxCall::SetPixelShader);
  ASSERT_EQ(ps.size(), 1u) << "bound once for both batches";
  EXPECT_EQ(ps[0].p[0], m_pPixelShader->GetD3DShader());

  // Another mode takes it off the device.
  m_pDevice->SetPrimitiveCombineMode(3, m_pPixelShader);
  Sprite(0, 0, 4, 4);
  m_pDevice->FlushPrimitives();
  ps = Calls(GfxCall::SetPixelShader);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[1].p[0], nullptr);

  // Left on at End2D, it is taken off too, so later drawing does not run it.
  m_pDevice->SetPrimitiveCombineMode(5, m_pPixelShader);
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  // Asks the device itself, not the log, since what later drawing would run is what counts. A
  // program returned here would carry an added reference, hence the Release.
  plat::IGfxPixelShader* pBound = nullptr;
  ASSERT_EQ(D3D()->GetPixelShader(&pBound), plat::D3D_OK);
  EXPECT_EQ(pBound, nullptr);
  if (pBound != nullptr) pBound->Release();

  // The stored mode outlasts End2D and so does its reference. Setting a mode without a program
  // drops it, which brings the count back to where it started.
  m_pDevice->SetPrimitiveCombineMode(4, nullptr);
  EXPECT_EQ(m_pPixelShader->GetRefCount(), nCount);
}

// A reset replaces the batch's buffers, so a base remembered from before it would point into
// memory that was not written. The log is emptied after the reset, so the buffer looked up below
// is the new one, and its first lock must be a DISCARD at 0.
TEST_F(Batch2DTest, TheBatchStartsOverAfterADeviceReset) {
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  m_pDevice->EndScene();
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), false));
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  Log().Clear();
  ASSERT_TRUE(m_pDevice->Begin2D());
  Sprite(0, 0, 4, 4);
  m_pDevice->End2D();
  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ExpectDraw(draws[0], {plat::D3DPT_TRIANGLELIST, 0, 4, 0, 2});
  EXPECT_EQ(VertexLocks(BatchVertexBuffer()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, plat::D3DLOCK_DISCARD}}));
}

}  // namespace
}  // namespace zeb2
