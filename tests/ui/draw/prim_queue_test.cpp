// The 2D primitives and the primitive queue on the headless device at 1920 x 1080,
// the picture centred in a 2000 x 1200 back buffer, with the program pack read from a
// test archive.
#include "ui/draw/prim_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/link_data_writer.h"
#include "tools/shader_assembler.h"
#include "ui/draw/prim.h"

namespace {

using plat::GfxCall;
using plat::GfxLogRecord;
using zeb2::CDX9GraphicsDevice;
using zeb2::S_DX9_GD_2D_VERTEX;
using zeb2::S_DX9_GD_TEX_CTX;

// The layout is 1280 units wide and the picture 1920 pixels, so the positions expected in these
// tests are layout units times 1.5.
constexpr int32_t kResolution1080 = 9;
constexpr uint32_t kBackWidth = 2000;
constexpr uint32_t kBackHeight = 1200;
constexpr int32_t kPictureX = 40;  // (2000 - 1920) / 2
constexpr int32_t kPictureY = 60;  // (1200 - 1080) / 2

// SetUp leaves a device with an open scene and two textures, but no queue. Each test makes the
// queue itself, because it is created from the opened archive and the test first decides whether
// that archive holds the program pack.
class PrimQueueTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it builds on a missing archive.
    if (HasFatalFailure()) return;
    plat::GfxResetHostConfig();
    m_iSavedResolution = GetGameData()->m_Settings.m_iResolution;
    GetGameData()->m_Settings.m_iResolution = kResolution1080;
    // A made-up handle that is not null. The device is headless, and no window is created here.
    const plat::HWND hWnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    m_Param = *zeb2::MakeDeviceCreateParam(
        hWnd, hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    m_pDevice = CDX9GraphicsDevice::Create(GetGameHeap().GetEngineAllocator(), &m_Param, zeb2::CDX9System::GetInstance());
    ASSERT_NE(m_pDevice, nullptr);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{kBackWidth, kBackHeight, 2, zeb2::kDX9FormatA8R8G8B8,
                                           zeb2::kDX9FormatD24S8, 0, 0, 0, kBackWidth, kBackHeight, 0};
    ASSERT_TRUE(m_pDevice->CreateOrResetDevice(mode, true));
    m_pDevice->ResetRenderStates();
    // Places the 1920 x 1080 picture in the middle of the larger back buffer. The origin of (40,
    // 60) shows up later in the scissor rectangles, which are in back-buffer pixels, but not in
    // the vertices, which are relative to the viewport.
    m_pDevice->SetViewport(1920, 1080, kPictureX, kPictureY, 0.0f, 1.0f);
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
    MakeTexture(&m_TexA);
    MakeTexture(&m_TexB);
  }

  // Takes things down in reverse order of use. The queue goes first because it holds shader
  // programs made on the device, then the open batch and scene are closed, then the textures go,
  // and the device last. The two counts at the end turn a leaked reference into a test failure.
  void TearDown() override {
    CPrimQueue::Destroy();
    // The device is still null when SetUp stopped early, and TearDown runs in that case too.
    if (m_pDevice != nullptr) {
      if (m_pDevice->IsIn2D()) m_pDevice->End2D();
      // A bound texture is referenced by the device, so it is unbound before the test's own
      // references are released.
      m_pDevice->SetTexture(0, nullptr, false);
      if (m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
      for (plat::IGfxTexture* p : m_apTextures) p->Release();
      // Zero means this was the last reference, so nothing made during the test still holds the
      // device.
      EXPECT_EQ(m_pDevice->Release(), 0);
    }
    EXPECT_EQ(plat::GfxLiveObjectCount(), 0u);
    plat::GfxResetHostConfig();
    GetGameData()->m_Settings.m_iResolution = m_iSavedResolution;
    ArchiveTestBase::TearDown();
  }

  void MakeTexture(S_DX9_GD_TEX_CTX* pEntry) {
    plat::IGfxTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateD3DTexture(4, 4, 1, zeb2::kDX9FormatA8R8G8B8, &pTexture), plat::D3D_OK);
    // The vector owns the reference that TearDown releases. The texture entry filled in below just
    // borrows the pointer.
    m_apTextures.push_back(pTexture);
    *pEntry = S_DX9_GD_TEX_CTX{};
    pEntry->pTexture = pTexture;
    pEntry->wWidth = pEntry->wHeight = 4;
    pEntry->wDepth = 1;
  }

  // Writes the archive (file 4 = pPack when given), opens it and makes the queue.
  void MakeQueue(const std::vector<uint8_t>* pPack) {
    CLinkDataWriter writer;
    if (pPack != nullptr) writer.SetPlain(kCtrl2DProgramFileId, *pPack);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    m_pQueue = CPrimQueue::Create();
    ASSERT_NE(m_pQueue, nullptr);
    ASSERT_EQ(GetPrimQueue(), m_pQueue);
    // Drops the calls made while the queue was created, so that a test counts only what its own
    // flushes send.
    Log().Clear();
  }
  // The pack is a local, which is enough because the archive is written and opened before
  // MakeQueue returns.
  void MakeQueueWithPrograms() {
    const std::vector<uint8_t> pack = tools::BuildCtrl2DProgramPack();
    MakeQueue(&pack);
  }

  plat::GfxLog& Log() const { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }
  // Returns copies of the records, so a result stays usable after the log is cleared or more calls
  // are logged.
  std::vector<GfxLogRecord> Calls(GfxCall eCall) const { return Log().Filter(eCall); }
  // In a render state record, a[0] is the state and a[1] the value. This counts sends of a state
  // whatever the value, which is how the tests notice redundant ones.
  uint32_t CountState(uint32_t dwState) const {
    uint32_t n = 0;
    for (const GfxLogRecord& r : Calls(GfxCall::SetRenderState)) n += r.a[0] == dwState ? 1 : 0;
    return n;
  }
  // Keeps overwriting the value, so the last send wins. When the state was not sent, pValue is
  // left as it was and the result is false, so callers check the result before they read the
  // value.
  bool LastState(uint32_t dwState, uint32_t* pValue) const {
    bool bFound = false;
    for (const GfxLogRecord& r : Calls(GfxCall::SetRenderState))
      if (r.a[0] == dwState) *pValue = r.a[1], bFound = true;
    return bFound;
  }
  // Quads (two triangles each) drawn by every batch draw, in order.
  std::vector<uint32_t> QuadsPerDraw() const {
    std::vector<uint32_t> quads;
    // a[5] is the primitive count of the draw. A quad is two triangles, so 18 triangles are 9
    // quads. A single line is one primitive and becomes 0 in the integer division, so lines do not
    // add to the quad total.
    for (const GfxLogRecord& r : Calls(GfxCall::DrawIndexedPrimitive)) quads.push_back(r.a[5] / 2);
    return quads;
  }
  uint32_t TotalQuads() const {
    uint32_t n = 0;
    for (uint32_t q : QuadsPerDraw()) n += q;
    return n;
  }
  // The first uCount vertices of the batch buffer (a flush starts its batch at 0).
  std::vector<S_DX9_GD_2D_VERTEX> BatchVertices(uint32_t uCount) const {
    // Reads back the geometry the queue wrote. It finds the batch buffer in the log, so it has to
    // be called after a flush and before the log is cleared. When it fails it still returns uCount
    // zeroed vertices, and the caller can index them without a crash.
    std::vector<S_DX9_GD_2D_VERTEX> vertices(uCount);
    const void* pBuffer = nullptr;
    // Other buffers may be bound as well, so the search takes stream 0 with the stride of the 2D
    // vertex and skips null bindings. The last match is the one used.
    for (const GfxLogRecord& r : Calls(GfxCall::SetStreamSource))
      if (r.a[0] == 0 && r.a[2] == sizeof(S_DX9_GD_2D_VERTEX) && r.p[0] != nullptr) pBuffer = r.p[0];
    if (pBuffer == nullptr) {
      ADD_FAILURE() << "no batch buffer was bound";
      return vertices;
    }
    // The log stores plain const pointers. Locking needs the interface back without const, and the
    // stride test above is what ties the pointer to a vertex buffer.
    auto* pVB = static_cast<plat::IGfxVertexBuffer*>(const_cast<void*>(pBuffer));
    void* pData = nullptr;
    if (plat::GfxSucceeded(pVB->Lock(0, uCount * sizeof(S_DX9_GD_2D_VERTEX), &pData, plat::D3DLOCK_READONLY))) {
      std::memcpy(vertices.data(), pData, uCount * sizeof(S_DX9_GD_2D_VERTEX));
      pVB->Unlock();
    } else {
      ADD_FAILURE() << "batch buffer not readable";
    }
    return vertices;
  }
  // Queues a single primitive as a range of its own. A range records a pointer to its first
  // primitive, so the object has to live until the flush. Taking it by non-const reference keeps
  // temporaries out.
  template <class T>
  void Queue(T& prim) {
    m_pQueue->AddRange(PrimHeader(&prim), sizeof(T));
  }

  int32_t m_iSavedResolution = 2;
  // A member and not a local of SetUp, because the device is created with its address.
  zeb2::S_DX9_GD_CREATE_PARAM m_Param{};
  CDX9GraphicsDevice* m_pDevice = nullptr;
  CPrimQueue* m_pQueue = nullptr;
  std::vector<plat::IGfxTexture*> m_apTextures;
  S_DX9_GD_TEX_CTX m_TexA{};
  S_DX9_GD_TEX_CTX m_TexB{};
};

// An owner's run of primitives, laid out as screen elements do.
struct SHandBuiltRange {
  CPrimSprt m_Textured;
  CPrimSprt m_Plain[2];
  CPrimQuad m_Additive;
  CPrimLine m_Line;
  CPrimVSTrans2D m_TransOn;
  CPrimSprt m_Zoomed;
  CPrimVSTrans2D m_TransOff;
  CPrimScissor m_Scissor;
  CPrimSprt m_Clipped;
};
// The queue steps through a range by the size of each primitive, so padding between two members
// would make it read a header from the wrong place. The end of the last member must equal the sum
// of the sizes, with m_Plain counted as two sprites.
static_assert(offsetof(SHandBuiltRange, m_Clipped) + sizeof(CPrimSprt) ==
              PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimQuad, CPrimLine, CPrimVSTrans2D, CPrimSprt,
                           CPrimVSTrans2D, CPrimScissor, CPrimSprt>());

// Takes two opposite corners, not a corner and a size.
void SetRect(CPrimSprt& s, float x0, float y0, float x1, float y1) {
  s.m_fX0 = x0, s.m_fY0 = y0, s.m_fX1 = x1, s.m_fY1 = y1;
}

// --- construction ----------------------------------------------------------------------

TEST(PrimTest, ConstructorsSetTheDefaultFlagsAndFields) {
  struct SCase {
    uint32_t dwFlags;
    uint32_t dwKind, dwCombine;
  };
  const CPrimSprt sprite;
  const CPrimQuad quad;
  const CPrimLine line;
  const CPrimVSTrans2D trans;
  const CPrimScissor scissor{};
  // For the line, the expected word is 2 | 3 << 8 | 3 << 20 = 0x300302: kind in the low bits,
  // combine mode from bit 8 and depth compare from bit 20. The other kinds start with combine mode
  // 0.
  const SCase aCases[] = {{sprite.m_Prim.m_dwFlags, 0, 0}, {quad.m_Prim.m_dwFlags, 1, 0},
                          {line.m_Prim.m_dwFlags, 2, 3},   {trans.m_Prim.m_dwFlags, 3, 0},
                          {scissor.m_Prim.m_dwFlags, 4, 0}};
  for (const SCase& c : aCases) {
    // Kind, visible, combine, blend 0, depth compare 3, no shadow, layout origin.
    EXPECT_EQ(c.dwFlags, c.dwKind | c.dwCombine << 8 | 3u << 20) << c.dwKind;
  }
  EXPECT_EQ(sprite.m_pTexture, nullptr);
  EXPECT_EQ(sprite.m_fU1, 1.0f);
  EXPECT_EQ(sprite.m_fV1, 1.0f);
  EXPECT_EQ(sprite.m_dwColor, 0xFFFFFFFFu);
  // One (u, v) pair per corner in the order top left, top right, bottom left, bottom right.
  // Positions and colours of a quad use the same corner order.
  const float afUV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  EXPECT_EQ(std::memcmp(quad.m_afUV, afUV, sizeof afUV), 0);
  EXPECT_EQ(trans.m_dwEnable, 0u);
  EXPECT_EQ(trans.m_fScaleX, 1.0f);
  EXPECT_EQ(trans.m_fScaleY, 1.0f);

  CPrimSprt s;
  // The setters share one flag word, so each must change its own bits and leave the others. The
  // expected word is put together bit by bit: hidden 0x80, blend from bit 16, depth from bit 20,
  // shadow from bit 24, pixel origin from bit 28.
  s.m_Prim.SetShadow(2);
  s.m_Prim.SetBlendIndex(7);
  s.m_Prim.SetHidden(true);
  s.m_Prim.SetPixelOrigin(1);
  EXPECT_EQ(s.m_Prim.m_dwFlags, 0u | 0x80u | 7u << 16 | 3u << 20 | 2u << 24 | 1u << 28);
  s.m_Prim.SetHidden(false);
  EXPECT_FALSE(s.m_Prim.IsHidden());
  EXPECT_EQ(s.m_Prim.GetShadow(), 2u);
}

// The setters blend between scale 1 with offset 0 and the given target by one factor k. Scales
// move as 1 + (target - 1) * k and offsets as target * k. One setter takes k from 0 to 1 over the
// frames and the other from 1 to 0.
TEST(PrimTest, ZoomSettersEaseBetweenNoTransformAndTheTarget) {
  const float afTarget[2] = {100.0f, -50.0f};
  struct SCase {
    bool bToTarget;
    int32_t nCurrent;
    float fK;
  };
  // Halfway is not 0.5. Frame 5 of 10 is an angle of 45 degrees, and 1 - cos 45 = 1 - sin 45 =
  // 0.293. The scales are then 1.293 and 0.854, and the offsets 29.3 and -14.6.
  const SCase aCases[] = {{true, 0, 0.0f}, {true, 10, 1.0f}, {true, 5, 1.0f - std::cos(0.25f * 3.14159265f)},
                          {false, 0, 1.0f}, {false, 10, 0.0f}, {false, 5, 1.0f - std::sin(0.25f * 3.14159265f)}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.bToTarget << " frame " << c.nCurrent);
    CPrimVSTrans2D t;
    if (c.bToTarget)
      SetTransZoomToTarget(&t, afTarget, c.nCurrent, 10, 2.0f, 0.5f);
    else
      SetTransZoomFromTarget(&t, afTarget, c.nCurrent, 10, 2.0f, 0.5f);
    // The transform stays enabled even at the end where k is 0 and nothing moves.
    EXPECT_EQ(t.m_dwEnable, 1u);
    EXPECT_NEAR(t.m_fScaleX, 1.0f + c.fK, 1e-5f);
    EXPECT_NEAR(t.m_fScaleY, 1.0f - 0.5f * c.fK, 1e-5f);
    EXPECT_NEAR(t.m_fOffsetX, 100.0f * c.fK, 1e-4f);
    EXPECT_NEAR(t.m_fOffsetY, -50.0f * c.fK, 1e-4f);
  }
}

// --- the flush ---------------------------------------------------------------------------

TEST_F(PrimQueueTest, HandBuiltRangeSendsEachStateOnceAndPlacesEveryPart) {
  MakeQueueWithPrograms();
  SHandBuiltRange r;
  // Just the first sprite gets a texture. The two plain ones keep a null pointer and draw with
  // whatever is bound, so the three can share one draw.
  r.m_Textured.m_pTexture = &m_TexA;
  SetRect(r.m_Textured, 0, 0, 64, 64);
  SetRect(r.m_Plain[0], 100, 0, 164, 64);
  SetRect(r.m_Plain[1], 200, 0, 264, 64);
  // Blend 1 is additive and shadow 2 is an outline of eight copies. The change of blend also ends
  // the batch of the three sprites before it.
  r.m_Additive.m_Prim.SetBlendIndex(1);
  r.m_Additive.m_Prim.SetShadow(2);
  const float afPos[8] = {300, 0, 364, 0, 300, 64, 364, 64};
  std::memcpy(r.m_Additive.m_afPos, afPos, sizeof afPos);
  r.m_Line.m_fX1 = 1280;
  r.m_TransOn.m_dwEnable = 1;
  r.m_TransOn.m_fScaleX = 2.0f;
  r.m_TransOn.m_fScaleY = 0.5f;
  r.m_TransOn.m_fOffsetX = 100.0f;
  r.m_TransOn.m_fOffsetY = 20.0f;
  SetRect(r.m_Zoomed, 0, 100, 64, 164);
  r.m_Scissor.m_dwEnable = 1;
  // The right edge is at 640 + 1000 = 1640 layout units, beyond the layout's 1280, so the
  // rectangle has to be cut at the picture's edge.
  r.m_Scissor.m_nX = 640, r.m_Scissor.m_nY = 100, r.m_Scissor.m_nWidth = 1000, r.m_Scissor.m_nHeight = 100;
  SetRect(r.m_Clipped, 700, 120, 764, 184);
  // Whatever ran before left every base state the other way.
  m_pDevice->SetAlphaBlendEnable(false);
  // The checks below count sends. States that already had the queue's value could be skipped by
  // the device and would then look as if the queue had forgotten them.
  m_pDevice->SetAlphaFunc(7, 9);
  m_pDevice->SetStencilEnable(true);
  m_pDevice->SetFillMode(plat::D3DFILL_WIREFRAME);
  m_pDevice->SetShadeMode(plat::D3DSHADE_FLAT);
  m_pDevice->SetAlphaTestEnable(false);
  m_pDevice->SetScissorTestEnable(true);
  m_pDevice->SetZFunc(7);
  // The calls that upset the states are logged too, and have to go before the counting starts.
  Log().Clear();
  // One call queues the whole struct. The queue finds the ten primitives itself from the first
  // header and the byte size.
  m_pQueue->AddRange(PrimHeader(&r.m_Textured), sizeof r);
  m_pQueue->Flush();

  EXPECT_FALSE(m_pDevice->IsIn2D());
  // Base states, each sent once with its value.
  struct SBase {
    uint32_t dwState, dwValue;
  };
  const SBase aBase[] = {{plat::D3DRS_ALPHABLENDENABLE, 1},
                         {plat::D3DRS_ALPHAFUNC, plat::D3DCMP_GREATER},
                         {plat::D3DRS_ALPHAREF, 0},
                         {plat::D3DRS_ZWRITEENABLE, 1},
                         {plat::D3DRS_ZENABLE, 1},
                         {plat::D3DRS_STENCILENABLE, 0},
                         {plat::D3DRS_FILLMODE, plat::D3DFILL_SOLID},
                         {plat::D3DRS_SHADEMODE, plat::D3DSHADE_GOURAUD},
                         {plat::D3DRS_ALPHATESTENABLE, 1}};
  const auto sent = Calls(GfxCall::SetRenderState);
  for (const SBase& b : aBase) {
    uint32_t n = 0;
    // State and value must both match, so a second send with the same value or a missing one fails
    // the count of 1.
    for (const GfxLogRecord& rec : sent) n += rec.a[0] == b.dwState && rec.a[1] == b.dwValue ? 1 : 0;
    EXPECT_EQ(n, 1u) << "state " << b.dwState;
  }
  // The scissor test goes off with the base states and on again for the scissor.
  std::vector<uint32_t> scissorTest;
  for (const GfxLogRecord& rec : sent)
    if (rec.a[0] == plat::D3DRS_SCISSORTESTENABLE) scissorTest.push_back(rec.a[1]);
  EXPECT_EQ(scissorTest, (std::vector<uint32_t>{0, 1}));
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastState(plat::D3DRS_ZFUNC, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DCMP_LESSEQUAL);
  // The primitives here share the default depth compare 3, which is D3DCMP_LESSEQUAL, so one send
  // serves the whole range.
  EXPECT_EQ(CountState(plat::D3DRS_ZFUNC), 1u);
  // One texture: the plain sprites draw with it, the quad and the line bind nothing.
  const std::vector<GfxLogRecord> textures = Calls(GfxCall::SetTexture);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].p[0], static_cast<const void*>(m_TexA.pTexture));
  // Draws: three sprites together; the additive quad with its outline (8 + 1); the
  // line; the zoomed sprite; the clipped sprite.
  const std::vector<uint32_t> quads = QuadsPerDraw();
  // The exact split is checked for the first two draws. The later ones are covered by their
  // shader, constant and scissor calls.
  ASSERT_GE(quads.size(), 2u);
  EXPECT_EQ(quads[0], 3u);
  EXPECT_EQ(quads[1], 9u);
  // The blend of the additive quad: source alpha, one; back to the default after it.
  std::vector<uint32_t> srcBlend;
  // This gathers the destination blends in order. D3DBLEND_ONE belongs to the additive quad, and
  // D3DBLEND_INVSRCALPHA at the end shows that the default blend returned for the primitives after
  // it.
  for (const GfxLogRecord& rec : Calls(GfxCall::SetRenderState))
    if (rec.a[0] == plat::D3DRS_DESTBLEND) srcBlend.push_back(rec.a[1]);
  ASSERT_FALSE(srcBlend.empty());
  EXPECT_EQ(srcBlend.front(), plat::D3DBLEND_ONE);
  EXPECT_EQ(srcBlend.back(), plat::D3DBLEND_INVSRCALPHA);

  // The transform: its program bound, "mat" in c0-c3 as rows, unbound by the second.
  const std::vector<GfxLogRecord> vs = Calls(GfxCall::SetVertexShader);
  ASSERT_GE(vs.size(), 2u);
  // The first transform primitive binds the program. The second one, with its enable left at 0,
  // sets null, so the sprites after it are drawn untransformed again.
  EXPECT_NE(vs[0].p[0], nullptr);
  EXPECT_EQ(vs[1].p[0], nullptr);
  const std::vector<GfxLogRecord> consts = Calls(GfxCall::SetVertexShaderConstantF);
  ASSERT_EQ(consts.size(), 1u);
  // Sixteen floats are the four registers c0 to c3 with four values each.
  ASSERT_EQ(consts[0].f.size(), 16u);
  const std::vector<float>& m = consts[0].f;
  // The matrix takes viewport pixels to clip space. The y factor is negative because pixels count
  // downwards and clip space upwards. The offsets move the centre: x = 960 - 100 = 860 gives 860 *
  // m[0] + m[12] = 0, so that column lands in the middle of the picture, and row 520 does the same
  // for y. m[15] becomes w, by which the result is divided.
  EXPECT_FLOAT_EQ(m[0], 2.0f / 1920.0f * 0.5f);
  EXPECT_FLOAT_EQ(m[5], -2.0f / 1080.0f * 0.5f);
  EXPECT_FLOAT_EQ(m[10], 1.0f);
  EXPECT_FLOAT_EQ(m[12], -2.0f / 1920.0f * (960.0f - 100.0f) * 0.5f);
  EXPECT_FLOAT_EQ(m[13], 2.0f / 1080.0f * (540.0f - 20.0f) * 0.5f);
  EXPECT_FLOAT_EQ(m[15], 2.0f);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11, 14}) EXPECT_EQ(m[i], 0.0f) << i;

  // The scissor in back-buffer pixels: 640 x 1.5 + 40 = 1000, 100 x 1.5 + 60 = 210,
  // the width cut at the picture's right edge (40 + 1920).
  uint32_t dwScissorTest = 0;
  ASSERT_TRUE(LastState(plat::D3DRS_SCISSORTESTENABLE, &dwScissorTest));
  EXPECT_EQ(dwScissorTest, 1u);
  const std::vector<GfxLogRecord> rects = Calls(GfxCall::SetScissorRect);
  ASSERT_FALSE(rects.empty());
  ASSERT_EQ(rects.back().i.size(), 4u);
  // The right edge would be 1000 + 1500 = 2500 and is cut to 1960. The bottom is 210 + 150 = 360
  // and needs no cut.
  EXPECT_EQ(rects.back().i, (std::vector<int32_t>{1000, 210, 1960, 360}));
}

// The queue remembers what it last set in order to skip repeats, but other code draws between two
// flushes. If that memory survived a flush, the second one would take texture A and its modes as
// still set and draw with the wrong state.
TEST_F(PrimQueueTest, SecondFlushSetsEveryStateAgain) {
  MakeQueueWithPrograms();
  CPrimSprt s;
  s.m_pTexture = &m_TexA;
  // These three settings differ from the defaults, so each of them has to cause a send of its own
  // in both flushes.
  s.m_Prim.SetCombineMode(1);
  s.m_Prim.SetDepthFunc(4);
  s.m_Prim.SetBlendIndex(1);
  SetRect(s, 0, 0, 10, 10);
  Queue(s);
  m_pQueue->Flush();
  // Other drawing between the flushes changes what the queue set.
  m_pDevice->SetTexture(0, &m_TexB, true);
  m_pDevice->SetZFunc(7);
  m_pDevice->SetBlendMode(0x14510400u);
  m_pDevice->SetPrimitiveCombineMode(3, nullptr);
  Log().Clear();

  // The same unchanged sprite is queued again. Its own state gives no reason to send anything new,
  // so the sends checked below come from the cleared memory of the queue.
  Queue(s);
  m_pQueue->Flush();
  const std::vector<GfxLogRecord> textures = Calls(GfxCall::SetTexture);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].p[0], static_cast<const void*>(m_TexA.pTexture));
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastState(plat::D3DRS_ZFUNC, &dwValue));
  // Depth index 4 is D3DCMP_GREATER, where the default index 3 is D3DCMP_LESSEQUAL.
  EXPECT_EQ(dwValue, plat::D3DCMP_GREATER);
  ASSERT_TRUE(LastState(plat::D3DRS_DESTBLEND, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DBLEND_ONE);
  bool bModulate2x = false;
  // Combine mode 1 shows up as D3DTOP_MODULATE2X for the colour operation of stage 0.
  for (const GfxLogRecord& r : Calls(GfxCall::SetTextureStageState))
    bModulate2x |= r.a[0] == 0 && r.a[1] == plat::D3DTSS_COLOROP && r.a[2] == plat::D3DTOP_MODULATE2X;
  EXPECT_TRUE(bModulate2x);
  EXPECT_EQ(TotalQuads(), 1u);
}

TEST_F(PrimQueueTest, At1023RangesFurtherOnesAreDropped) {
  MakeQueueWithPrograms();
  // Made at full size from the start. The queue holds pointers to these sprites, and growing the
  // vector later would move them.
  std::vector<CPrimSprt> sprites(1030);
  for (size_t i = 0; i < sprites.size(); ++i) {
    SetRect(sprites[i], static_cast<float>(i % 100), 0, static_cast<float>(i % 100) + 4, 4);
    m_pQueue->AddRange(PrimHeader(&sprites[i]), sizeof(CPrimSprt));
  }
  EXPECT_EQ(m_pQueue->GetRangeCount(), CPrimQueue::kMaxRanges);
  // The range array has one entry more than it accepts, and that entry stays null even when the
  // queue is full. Of 1030 added ranges, 1023 are kept and the last 7 are dropped.
  EXPECT_EQ(m_pQueue->GetRanges()[CPrimQueue::kMaxRanges].pFirst, nullptr);
  m_pQueue->Flush();
  // Each range holds one sprite without a shadow, so the number of quads equals the number of
  // ranges drawn.
  EXPECT_EQ(TotalQuads(), 1023u);
  EXPECT_EQ(m_pQueue->GetRangeCount(), 0);
}

TEST_F(PrimQueueTest, EmptyQueueOpensNoBatchAndStillResets) {
  MakeQueueWithPrograms();
  CPrimSprt s;
  // A range of zero bytes holds no header to read, so it must not be stored even though its
  // pointer is valid.
  m_pQueue->AddRange(PrimHeader(&s), 0);  // ignored
  EXPECT_EQ(m_pQueue->GetRangeCount(), 0);
  m_pQueue->Flush();
  // An empty flush sends nothing at all, not even the base states, yet the remembered states are
  // set to their "none" values below.
  EXPECT_EQ(Log().Size(), 0u);
  EXPECT_FALSE(m_pDevice->IsIn2D());
  EXPECT_EQ(m_pQueue->GetCombineCache(), CPrimQueue::kNoCombine);
  EXPECT_EQ(m_pQueue->GetBlendCache(), CPrimQueue::kNoBlend);
  EXPECT_EQ(m_pQueue->GetDepthCache(), CPrimQueue::kNoDepth);
  EXPECT_EQ(m_pQueue->GetTextureCache(), nullptr);
}

// When the device refuses the batch, the queued ranges are thrown away and not kept for the next
// frame. They point at primitives whose owners may be gone by then.
TEST_F(PrimQueueTest, RefusedBegin2DEmptiesTheQueueUndrawn) {
  MakeQueueWithPrograms();
  CPrimSprt s;
  SetRect(s, 0, 0, 10, 10);
  Queue(s);
  ASSERT_TRUE(m_pDevice->Begin2D());  // a batch already open: the queue's is refused
  m_pQueue->Flush();
  // Closes the batch the test opened itself. The queue must not end a batch it did not start.
  m_pDevice->End2D();
  EXPECT_EQ(m_pQueue->GetRangeCount(), 0);
  EXPECT_EQ(m_pQueue->GetRanges()[0].pFirst, nullptr);
  EXPECT_EQ(TotalQuads(), 0u);
  // A second flush after the refused one shows that nothing was held back: with no ranges left it
  // sends no calls.
  Log().Clear();
  m_pQueue->Flush();
  EXPECT_EQ(Log().Size(), 0u);
}

TEST_F(PrimQueueTest, ScissorIsPlacedInThePictureAndCutAtItsEdges) {
  MakeQueueWithPrograms();
  // Layout units x 1.5 (1920 / 1280), truncated, plus the picture origin (40, 60);
  // results as left, top, right, bottom.
  struct SCase {
    int32_t nX, nY, nWidth, nHeight;
    std::vector<int32_t> rect;
  };
  // Position and size are truncated separately. In the first row, 1 * 1.5 gives 1 for both, so
  // left is 41 and right is 42. Scaling the far edge as a whole would give 2 * 1.5 = 3 and a right
  // edge of 43. In the second row, left is -150 + 40 = -110 and right is -110 + 600 = 490, and
  // just the left is then moved to 40.
  const SCase aCases[] = {
      {1, 1, 1, 1, {41, 61, 42, 62}},
      {-100, -50, 400, 200, {40, 60, 490, 285}},           // cut at the left and top edges
      {1200, 700, 200, 100, {1840, 1110, 1960, 1140}},     // cut at the right and bottom edges
      {-10, -10, 2000, 1000, {40, 60, 1960, 1140}},        // larger than the picture
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.nX << "," << c.nY << " " << c.nWidth << "x" << c.nHeight);
    // The sprite stands between the two scissors, so the test has to be on when it is drawn and
    // off again by the end of the range.
    struct SRun {
      CPrimScissor m_On;
      CPrimSprt m_Sprite;
      CPrimScissor m_Off;
    } run;
    run.m_On.m_dwEnable = 1;
    run.m_On.m_nX = c.nX, run.m_On.m_nY = c.nY, run.m_On.m_nWidth = c.nWidth, run.m_On.m_nHeight = c.nHeight;
    SetRect(run.m_Sprite, 0, 0, 8, 8);
    Log().Clear();
    m_pQueue->AddRange(PrimHeader(&run.m_On), sizeof run);
    m_pQueue->Flush();
    const std::vector<GfxLogRecord> rects = Calls(GfxCall::SetScissorRect);
    // One rectangle is sent, for the scissor that turns the test on. Turning it off needs no
    // rectangle.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].i, c.rect);
    // On for the sprite, off again after it.
    std::vector<uint32_t> test;
    for (const GfxLogRecord& r : Calls(GfxCall::SetRenderState))
      if (r.a[0] == plat::D3DRS_SCISSORTESTENABLE) test.push_back(r.a[1]);
    EXPECT_EQ(test, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(TotalQuads(), 1u);
  }
}

// --- the primitives ------------------------------------------------------------------------

TEST_F(PrimQueueTest, SpritePlacementInLayoutUnitsAndFromAPixelOrigin) {
  MakeQueueWithPrograms();
  struct SCase {
    uint32_t dwPixelOrigin;
    float fLeft, fTop, fRight, fBottom;
  };
  // Without a pixel origin, position and size are both scaled by 1.5. With it, the top left corner
  // is taken as pixels and just the size is scaled: left stays 640 and right is 640 + 640 * 1.5 =
  // 1600.
  const SCase aCases[] = {{0, 960, 540, 1920, 1080}, {1, 640, 360, 1600, 900}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.dwPixelOrigin);
    CPrimSprt s;
    SetRect(s, 640, 360, 1280, 720);
    s.m_Prim.SetPixelOrigin(c.dwPixelOrigin);
    Log().Clear();
    Queue(s);
    m_pQueue->Flush();
    // Vertex 0 is the top left corner and vertex 3 the bottom right, so these two fix the whole
    // rectangle.
    const std::vector<S_DX9_GD_2D_VERTEX> v = BatchVertices(4);
    // The device moves every corner half a pixel up and left.
    EXPECT_FLOAT_EQ(v[0].x, c.fLeft - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, c.fTop - 0.5f);
    EXPECT_FLOAT_EQ(v[3].x, c.fRight - 0.5f);
    EXPECT_FLOAT_EQ(v[3].y, c.fBottom - 0.5f);
  }
}

// A shadow is drawn with the primitive's geometry, moved and in black, in front of the primitive
// in the batch so that the primitive covers it. It keeps the alpha, so a half transparent sprite
// gets a half transparent shadow.
TEST_F(PrimQueueTest, ShadowsAreBlackWithTheOwnAlphaAndDrawFirst) {
  MakeQueueWithPrograms();
  // Drop shadow of a sprite: +1.5 layout units = +2.25 pixels across, then the sprite.
  CPrimSprt s;
  SetRect(s, 100, 100, 200, 200);
  s.m_dwColor = 0x80112233u;
  s.m_Prim.SetShadow(1);
  Queue(s);
  m_pQueue->Flush();
  // Eight vertices are two quads: 0 to 3 are the shadow and 4 to 7 the sprite.
  std::vector<S_DX9_GD_2D_VERTEX> v = BatchVertices(8);
  EXPECT_FLOAT_EQ(v[0].x, 150.0f + 2.25f - 0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 150.0f + 2.25f - 0.5f);
  // Colours are stored with alpha in the high byte, so black with the sprite's alpha of 0x80 is
  // 0x80000000.
  EXPECT_EQ(v[0].dwColor, 0x80000000u);
  EXPECT_FLOAT_EQ(v[4].x, 149.5f);
  EXPECT_EQ(v[4].dwColor, zeb2::RgbaToArgb(0x80112233u));

  // Outline of a quad: eight copies in the fixed order, each corner keeping its alpha.
  CPrimQuad q;
  const float afPos[8] = {100, 100, 200, 100, 100, 200, 200, 200};
  std::memcpy(q.m_afPos, afPos, sizeof afPos);
  // Four different alphas show that the copies take the alpha corner by corner and not from one
  // corner for the whole quad.
  const uint32_t adwColors[4] = {0x10FFFFFFu, 0x20FFFFFFu, 0x30FFFFFFu, 0x40FFFFFFu};
  std::memcpy(q.m_adwColor, adwColors, sizeof adwColors);
  q.m_Prim.SetShadow(2);
  Log().Clear();
  Queue(q);
  m_pQueue->Flush();
  EXPECT_EQ(TotalQuads(), 9u);
  // Nine quads of four vertices. The eight copies fill 0 to 31, and the quad itself starts at 32.
  v = BatchVertices(36);
  const float afOffsets[8][2] = {{-1.5f, -1.5f}, {0, -1.5f}, {1.5f, -1.5f}, {-1.5f, 0},
                                 {1.5f, 0},      {-1.5f, 1.5f}, {0, 1.5f},  {1.5f, 1.5f}};
  for (int k = 0; k < 8; ++k) {
    // The offsets are in layout units. The first copy lies at 150 - 1.5 * 1.5 - 0.5 = 147.25
    // pixels.
    EXPECT_FLOAT_EQ(v[4 * k].x, 150.0f + afOffsets[k][0] * 1.5f - 0.5f) << k;
    EXPECT_FLOAT_EQ(v[4 * k].y, 150.0f + afOffsets[k][1] * 1.5f - 0.5f) << k;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(v[4 * k + c].dwColor, adwColors[c] & 0xFF000000u) << k << "," << c;
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v[32 + c].dwColor, zeb2::RgbaToArgb(adwColors[c]));

  // Hidden: neither the shadow nor the sprite, and no state touched.
  s.m_Prim.SetHidden(true);
  // A blend other than the default makes a touched state visible: the check for D3DRS_BLENDOP
  // below would find it. The sprite also still has its drop shadow from above, so hiding it must
  // hide both.
  s.m_Prim.SetBlendIndex(2);
  Log().Clear();
  Queue(s);
  m_pQueue->Flush();
  EXPECT_EQ(TotalQuads(), 0u);
  EXPECT_EQ(CountState(plat::D3DRS_BLENDOP), 0u);
}

// A primitive that is not drawn must not change any state either, because a needless change would
// split the batch. A header that cannot be read costs its own range and not the ones after it.
TEST_F(PrimQueueTest, HiddenAndUnknownPrimitivesAndOutOfTableFields) {
  MakeQueueWithPrograms();
  struct SRun {
    CPrimSprt m_Textured;
    CPrimSprt m_Hidden;
    CPrimSprt m_Untextured;
    CPrimSprt m_Combine7;
    CPrimSprt m_Combine0;
  } run;
  static_assert(sizeof(SRun) == PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt>());
  run.m_Textured.m_pTexture = &m_TexA;
  run.m_Hidden.m_pTexture = &m_TexB;
  // Hidden, but with another texture and combine mode than its neighbours, so sending either of
  // them would show in the log.
  run.m_Hidden.m_Prim.SetHidden(true);
  run.m_Hidden.m_Prim.SetCombineMode(2);
  run.m_Combine7.m_Prim.SetCombineMode(9);
  run.m_Combine7.m_Prim.SetBlendIndex(12);  // past the blend table: changes nothing
  run.m_Combine7.m_Prim.SetDepthFunc(9);    // past the compare table: changes nothing
  for (CPrimSprt* p : {&run.m_Textured, &run.m_Hidden, &run.m_Untextured, &run.m_Combine7, &run.m_Combine0})
    SetRect(*p, 0, 0, 8, 8);
  // After this range, a header of no known kind ends its range without a crash.
  CPrimSprt unknown;
  // Kinds run from 0 to 4. The hidden bit 0x80 is clear in 0x55, so the header is not passed over
  // as hidden and its kind has to be looked at.
  unknown.m_Prim.m_dwFlags = 0x55;
  CPrimLine after;

  m_pQueue->AddRange(PrimHeader(&run.m_Textured), sizeof run);
  // Queued as a range of its own. With an unknown kind the size is unknown too, so the queue
  // cannot step to a next primitive within the range and goes on with the next range.
  m_pQueue->AddRange(PrimHeader(&unknown), sizeof unknown);
  m_pQueue->AddRange(PrimHeader(&after), sizeof after);
  m_pQueue->Flush();
  // The hidden sprite's texture and combine mode were never sent.
  const std::vector<GfxLogRecord> textures = Calls(GfxCall::SetTexture);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].p[0], static_cast<const void*>(m_TexA.pTexture));
  // Four visible sprites; mode 9 after mode 0 sends nothing, mode 0 after it sends mode
  // 0 again (a flush of the batch), and the line of the third range still draws.
  // One draw of four sprites: neither the hidden sprite's combine mode nor the
  // out-of-table values sent anything that would have split the batch.
  const std::vector<uint32_t> quads = QuadsPerDraw();
  EXPECT_EQ(TotalQuads(), 4u);
  EXPECT_EQ(quads.front(), 4u);
  // The line comes last, so the final draw being a line list shows that the range after the
  // unknown header was reached. It adds nothing to the total of four quads.
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).back().a[0], static_cast<uint32_t>(plat::D3DPT_LINELIST));
  EXPECT_EQ(CountState(plat::D3DRS_ZFUNC), 0u);
  EXPECT_EQ(CountState(plat::D3DRS_BLENDOP), 0u);
}

// A sprite or quad marked as missing its picture draws nothing in its place, where a
// plain null texture draws with the texture bound before it (what the screens' dark
// veils rely on); the mark does not stop a colour-only primitive, and gives way to a
// texture set later by any means.
TEST_F(PrimQueueTest, APrimitiveMissingItsPictureDrawsNothingWhereAPlainNullKeepsTheBoundTexture) {
  MakeQueueWithPrograms();
  struct SRun {
    CPrimSprt m_Textured;
    CPrimSprt m_Missing;
    CPrimQuad m_MissingQuad;
    CPrimSprt m_Plain;
    CPrimSprt m_ColourOnly;
    CPrimSprt m_GivenLater;
  } run;
  static_assert(sizeof(SRun) == PrimRunBytes<CPrimSprt, CPrimSprt, CPrimQuad, CPrimSprt, CPrimSprt, CPrimSprt>());
  run.m_Textured.m_pTexture = &m_TexA;
  // SetPrimPicture with null does more than store the null: it also marks the primitive as missing
  // its picture. m_Plain has the same null pointer without the mark.
  SetPrimPicture(&run.m_Missing, nullptr);
  SetPrimPicture(&run.m_MissingQuad, nullptr);
  SetPrimPicture(&run.m_ColourOnly, nullptr);
  run.m_ColourOnly.m_Prim.SetCombineMode(3);
  SetPrimPicture(&run.m_GivenLater, nullptr);
  // The pointer is assigned directly, without SetPrimPicture, so the mark may still be set. A
  // texture that is there has to count for more than the mark.
  run.m_GivenLater.m_pTexture = &m_TexB;
  // Each sprite 100 layout units right of the one before (150 pixels at 1920).
  CPrimSprt* apSprites[] = {&run.m_Textured, &run.m_Missing, nullptr, &run.m_Plain, &run.m_ColourOnly,
                            &run.m_GivenLater};
  for (int i = 0; i < 6; ++i) {
    const float fX = 100.0f * static_cast<float>(i);
    if (apSprites[i] != nullptr) SetRect(*apSprites[i], fX, 0, fX + 64, 64);
  }
  // The quad takes the third place, 200 layout units across, which is why the sprite list above
  // has a null there.
  const float afPos[8] = {200, 0, 264, 0, 200, 64, 264, 64};
  std::memcpy(run.m_MissingQuad.m_afPos, afPos, sizeof afPos);
  m_pQueue->AddRange(PrimHeader(&run.m_Textured), sizeof run);
  m_pQueue->Flush();

  const std::vector<GfxLogRecord> textures = Calls(GfxCall::SetTexture);
  // Two binds: A for the first sprite and B for the last. The plain sprite draws with A without
  // binding it again, and the colour-only one binds nothing.
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0].p[0], static_cast<const void*>(m_TexA.pTexture));
  EXPECT_EQ(textures[1].p[0], static_cast<const void*>(m_TexB.pTexture));
  ASSERT_EQ(TotalQuads(), 4u);
  // The textured sprite, the plain one (with A), the colour-only one and the one given
  // B: the missing sprite's and quad's places (150 and 300 pixels) stay empty.
  const std::vector<S_DX9_GD_2D_VERTEX> v = BatchVertices(16);
  std::vector<float> afLeft;
  // Adding 0.5 undoes the device's half pixel shift. The sprites at 0, 300, 400 and 500 layout
  // units then start at 0, 450, 600 and 750 pixels, and the values are exact in a float.
  for (size_t q = 0; q < 4; ++q) afLeft.push_back(v[4 * q].x + 0.5f);
  EXPECT_EQ(afLeft, (std::vector<float>{0.0f, 450.0f, 600.0f, 750.0f}));
}

// --- the program pack ------------------------------------------------------------------------

TEST_F(PrimQueueTest, ProgramPackIsLoadedAndDrivesCombineModesAndTheTransform) {
  MakeQueueWithPrograms();
  ASSERT_NE(m_pQueue->GetVertexProgram(), nullptr);
  // Pixel programs are numbered from 1, so the valid indices are 1 to 3. With the vertex program
  // that makes the four programs of a pack.
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_NE(m_pQueue->GetPixelProgram(i), nullptr) << i;
  CPrimSprt s;
  SetRect(s, 0, 0, 8, 8);
  s.m_Prim.SetCombineMode(5);
  Queue(s);
  m_pQueue->Flush();
  const std::vector<GfxLogRecord> ps = Calls(GfxCall::SetPixelShader);
  ASSERT_FALSE(ps.empty());
  // Combine mode 5 draws with pixel program 2. Comparing the shader pointer shows that this
  // program was bound and not merely some program.
  EXPECT_EQ(ps.front().p[0], static_cast<const void*>(m_pQueue->GetPixelProgram(2)->GetD3DShader()));
}

// A pack is taken whole or not at all: after a failure, all four programs are null, whichever of
// them was at fault. The queue still works without them, with fixed combine modes and no
// transform.
TEST_F(PrimQueueTest, MissingOrMalformedPackLeavesNullProgramsAndDrawsWithFallbacks) {
  const std::vector<uint8_t> good = tools::BuildCtrl2DProgramPack();
  const std::vector<std::string> sources = tools::Ctrl2DProgramSources();
  // Both vertex programs come from the same source and differ in the constant table alone. Without
  // an entry for "mat" the queue could not place the transform matrix.
  const std::vector<uint8_t> vs = tools::AssembleShaderProgram(sources[0], {tools::ShaderMatrix4x4("mat", 0)});
  const std::vector<uint8_t> vsNoMat = tools::AssembleShaderProgram(sources[0], {});
  const std::vector<uint8_t> ps = tools::AssembleShaderProgram(sources[1], {});
  // The pack starts with a 32-bit count. The lambda changes a copy, so the good pack remains
  // usable for the other cases.
  auto withCount = [&](uint32_t n) {
    std::vector<uint8_t> p = good;
    std::memcpy(p.data(), &n, 4);
    return p;
  };
  // The sizes follow the count, four bytes each. The size of program 3, the last one, is at byte 4
  // + 4 * 3 = 16.
  auto withSize = [&](uint32_t i, uint32_t dwSize) {
    std::vector<uint8_t> p = good;
    std::memcpy(p.data() + 4 + 4 * i, &dwSize, 4);
    return p;
  };
  struct SCase {
    const char* pName;
    std::vector<uint8_t> pack;
  };
  // Several values are picked to wrap in 32 bits. A count of 0x40000000 times four bytes is 2^32,
  // which becomes 0, and 0xFFFFFFFF plus one becomes 0 too. A size of 0xFFFFFFF0 added to an
  // offset comes out small. Bounds checks done carelessly in 32 bits would let these through. The
  // three-byte file does not even hold the count.
  const SCase aCases[] = {
      {"three programs", tools::BuildProgramPack({vs, ps, ps})},
      {"count past the file", withCount(0x40000000u)},
      {"count of 2^32-1", withCount(0xFFFFFFFFu)},
      {"last program past the end", withSize(3, static_cast<uint32_t>(good.size()))},
      {"size near 2^32", withSize(0, 0xFFFFFFF0u)},
      {"truncated file", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 3)},
      {"not programs", tools::BuildProgramPack({{1, 2, 3, 4}, {5, 6, 7, 8}, {9}, {10}})},
      {"no matrix constant", tools::BuildProgramPack({vsNoMat, ps, ps, ps})},
  };
  // An archive without the pack still gives a working queue, just with null programs.
  MakeQueue(nullptr);  // no file 4 at all
  EXPECT_EQ(m_pQueue->GetVertexProgram(), nullptr);
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pName);
    EXPECT_FALSE(m_pQueue->CreatePrograms(c.pack.data(), c.pack.size()));
    EXPECT_EQ(m_pQueue->GetVertexProgram(), nullptr);
    for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(m_pQueue->GetPixelProgram(i), nullptr);
  }
  // The same queue accepts a good pack after the failed ones, so a failure leaves nothing behind
  // that blocks a later load.
  EXPECT_TRUE(m_pQueue->CreatePrograms(good.data(), good.size()));
  EXPECT_NE(m_pQueue->GetVertexProgram(), nullptr);
  // Drops the programs just loaded, so that the drawing below runs without them.
  m_pQueue->Release();

  // Fallbacks: combine mode 4 draws without a program, an enabled transform binds
  // nothing, and both still draw.
  struct SRun {
    CPrimVSTrans2D m_Trans;
    CPrimSprt m_Sprite;
  } run;
  run.m_Trans.m_dwEnable = 1;
  // Mode 4 is one that wants a pixel program, so it exercises the fallback.
  run.m_Sprite.m_Prim.SetCombineMode(4);
  SetRect(run.m_Sprite, 0, 0, 8, 8);
  Log().Clear();
  m_pQueue->AddRange(PrimHeader(&run.m_Trans), sizeof run);
  m_pQueue->Flush();
  EXPECT_EQ(TotalQuads(), 1u);
  // The loop passes when no shader was set and also when null was set. Either way no program is in
  // use.
  for (const GfxLogRecord& r : Calls(GfxCall::SetPixelShader)) EXPECT_EQ(r.p[0], nullptr);
  for (const GfxLogRecord& r : Calls(GfxCall::SetVertexShader)) EXPECT_EQ(r.p[0], nullptr);
  // The matrix belongs to the vertex program, so without one no constants are sent, even though
  // the transform is enabled.
  EXPECT_TRUE(Calls(GfxCall::SetVertexShaderConstantF).empty());
}

}  // namespace
