// State caches, bindings and draws of the graphics device, checked against what the
// platform device records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "engine/render/dx9_state_codes.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

// Drives the graphics device through its public setters and draw calls, then reads the platform
// device's call log to see which of them got through, in what order and with which values. Tests
// mostly bring a cache to a known value, clear the log, act, and compare the records, so a clear
// in the wrong place changes what a count means. The helpers search that log, open and close a
// scene with a pending sprite for the flush tests, and build small vertex declarations. Objects a
// test creates are reference counted, so bindings are cleared as well as the test's own reference
// being released.
class DeviceStatesTest : public DeviceTest {
 protected:
  // Number of times a render state was sent since the log was cleared.
  size_t SentCount(uint32_t dwState) const {
    // Counts sends whatever the value, so switching a state on and then off counts as 2; callers
    // that need the values read the list itself.
    size_t n = 0;
    for (const auto& [state, value] : SentRenderStates()) n += state == dwState ? 1 : 0;
    return n;
  }
  // Index in the log of the first record matching, or -1.
  long IndexOf(const std::function<bool(const GfxLogRecord&)>& match) const {
    // The search runs from the oldest record, so comparing two results compares the first
    // occurrence of each, counted from the last clear. The result is signed because -1 has to stay
    // distinct from index 0, which is a valid hit.
    const std::vector<GfxLogRecord> records = Log().Records();
    for (size_t i = 0; i < records.size(); ++i) {
      if (match(records[i])) return static_cast<long>(i);
    }
    return -1;
  }
  long IndexOfState(uint32_t dwState) const {
    // For a SetRenderState record a[0] holds the state and the value is ignored, so this finds the
    // first send of that state with whatever value it had.
    return IndexOf([&](const GfxLogRecord& r) { return r.eCall == GfxCall::SetRenderState && r.a[0] == dwState; });
  }
  long IndexOfCall(GfxCall eCall) const {
    return IndexOf([&](const GfxLogRecord& r) { return r.eCall == eCall; });
  }

  // A scene in 2D mode with one sprite waiting in the batch.
  void BeginBatchWithSprite() {
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void; a failure here ends the helper and not the calling test. The closing clear drops the
    // records of the scene setup, so a draw seen afterwards comes from what the test does next.
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    ASSERT_TRUE(m_pDevice->Begin2D());
    m_pDevice->DrawSprite({0, 0, 10, 10}, {0, 0, 1, 1}, 0xFFFFFFFFu, 0.0f);
    ASSERT_TRUE(m_pDevice->HasBatchPrimitives());
    Log().Clear();
  }
  void EndBatchScene() {
    // Closes in the reverse order of BeginBatchWithSprite: 2D mode was entered inside the scene,
    // so it is left before the scene ends.
    m_pDevice->End2D();
    m_pDevice->EndScene();
  }

  // A declaration with one float3 position on stream 0 (and more streams when asked).
  CDX9VertexDeclaration* MakeDeclaration(std::vector<uint16_t> streams = {0}) {
    // Streams equal to the first get usage 0, others usage 5, and the usage index rises with each
    // element so that no two elements share a usage and index pair. For {0, 1} this gives stream 0
    // with usage 0, index 0 and stream 1 with usage 5, index 1. The caller owns the returned
    // reference and has to release it.
    std::vector<S_DX9_VERTEX_ELEMENT> elements;
    uint8_t byUsageIndex = 0;
    for (uint16_t wStream : streams) {
      elements.push_back({wStream, 0, 2, 0, wStream == streams[0] ? uint8_t{0} : uint8_t{5}, byUsageIndex++});
    }
    return m_pDevice->CreateVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()));
  }
};

// --- cached render states -------------------------------------------------------------------

TEST_F(DeviceStatesTest, BooleanSettersSendOnlyChanges) {
  using Setter = void (*)(CDX9GraphicsDevice*, bool);
  // The setters are plain function pointers, which works because the lambdas in the table capture
  // nothing; a lambda with a capture would not convert.
  struct Case {
    const char* pName;
    Setter pfnSet;
    uint32_t dwState;
  };
  const Case kCases[] = {
      {"alpha blend", [](CDX9GraphicsDevice* d, bool b) { d->SetAlphaBlendEnable(b); }, plat::D3DRS_ALPHABLENDENABLE},
      {"alpha test", [](CDX9GraphicsDevice* d, bool b) { d->SetAlphaTestEnable(b); }, plat::D3DRS_ALPHATESTENABLE},
      {"scissor test", [](CDX9GraphicsDevice* d, bool b) { d->SetScissorTestEnable(b); },
       plat::D3DRS_SCISSORTESTENABLE},
      {"stencil", [](CDX9GraphicsDevice* d, bool b) { d->SetStencilEnable(b); }, plat::D3DRS_STENCILENABLE},
      {"depth bias", [](CDX9GraphicsDevice* d, bool b) { d->SetDepthBiasEnable(b); }, plat::D3DRS_DEPTHBIAS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pName);
    // Whatever the defaults, the first of two flips changes the state, the second repeats it.
    c.pfnSet(m_pDevice, false);
    // The call before this one only brings the cache to false, and may or may not send something
    // depending on the default. Clearing after it keeps that send out of the count.
    Log().Clear();
    c.pfnSet(m_pDevice, true);
    c.pfnSet(m_pDevice, true);
    // Counts one state instead of the whole log because a setter may send more than one: switching
    // the depth bias also sends the slope scale.
    EXPECT_EQ(SentCount(c.dwState), 1u);
    Log().Clear();
    c.pfnSet(m_pDevice, false);
    c.pfnSet(m_pDevice, false);
    EXPECT_EQ(SentCount(c.dwState), 1u);
  }
}

TEST_F(DeviceStatesTest, AlphaBlendSetTwiceSendsOneState) {
  m_pDevice->SetAlphaBlendEnable(false);
  Log().Clear();
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetAlphaBlendEnable(true);
  // Takes the whole list of sent states, so the size check also shows that no other state went out
  // along with the blend switch.
  const auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_ALPHABLENDENABLE, 1u));
}

// The engine's compare and stencil codes start at 0 while Direct3D's values start at 1, so compare
// code 1 arrives as D3DCMP_LESS, which is 2, and stencil operation 5 as D3DSTENCILOP_INVERT, which
// is 6. The cull mode is passed as the platform value already.
TEST_F(DeviceStatesTest, CodesReachTheDeviceAsItsValues) {
  m_pDevice->SetZFunc(1);  // less
  m_pDevice->SetAlphaFunc(6, 0x80);  // greater-or-equal
  m_pDevice->SetStencilFunc(2, 5, 0xF0);  // equal
  m_pDevice->SetStencilOps(1, 3, 5);  // zero, increment-saturate, invert
  m_pDevice->SetCullMode(plat::D3DCULL_CCW);
  uint32_t v = 0;
  const std::pair<uint32_t, uint32_t> kExpected[] = {
      {plat::D3DRS_ZFUNC, plat::D3DCMP_LESS},
      {plat::D3DRS_ALPHAFUNC, plat::D3DCMP_GREATEREQUAL},
      {plat::D3DRS_ALPHAREF, 0x80},
      {plat::D3DRS_STENCILFUNC, plat::D3DCMP_EQUAL},
      {plat::D3DRS_STENCILREF, 5},
      {plat::D3DRS_STENCILMASK, 0xF0},
      {plat::D3DRS_STENCILFAIL, plat::D3DSTENCILOP_ZERO},
      {plat::D3DRS_STENCILZFAIL, plat::D3DSTENCILOP_INCRSAT},
      {plat::D3DRS_STENCILPASS, plat::D3DSTENCILOP_INVERT},
      {plat::D3DRS_CULLMODE, plat::D3DCULL_CCW},
  };
  for (const auto& [state, value] : kExpected) {
    ASSERT_TRUE(LastRenderState(state, &v)) << state;
    EXPECT_EQ(v, value) << state;
  }
  // Fields of the multi-field setters are compared one by one.
  Log().Clear();
  // Only the reference differs from the earlier call, 6 instead of 5, so function and mask stay
  // unsent. The alpha call repeats both of its values and adds nothing, which leaves one state in
  // the list.
  m_pDevice->SetStencilFunc(2, 6, 0xF0);
  m_pDevice->SetAlphaFunc(6, 0x80);
  const auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_STENCILREF, 6u));
}

TEST_F(DeviceStatesTest, BlendModeSendsTheFieldsThatDiffer) {
  // Puts a known word in the cache, so the differences counted below do not depend on what the
  // device started with.
  m_pDevice->SetBlendMode(0x14510400u);  // add, source alpha, inverse source alpha (the default)
  Log().Clear();
  // The operation is add in both words, so two of the three fields differ. The checks by index
  // also fix the order in which they are sent: source factor before destination factor.
  m_pDevice->SetBlendMode(0x10404100u);  // add, one, source alpha
  auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_SRCBLEND, plat::D3DBLEND_ONE));
  EXPECT_EQ(states[1], std::make_pair(plat::D3DRS_DESTBLEND, plat::D3DBLEND_SRCALPHA));

  Log().Clear();
  // Only the lowest digit changes, from 0 to 1, and it selects the operation; both factors compare
  // equal and are not sent.
  m_pDevice->SetBlendMode(0x10404101u);  // subtract
  states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_BLENDOP, plat::D3DBLENDOP_SUBTRACT));

  // Factor codes past the table give one instead of reading beyond it.
  Log().Clear();
  // Only the top byte differs from the previous word, 0x3F instead of 0x10, and it carries the
  // destination factor. The cached factor was source alpha, so the fallback to one is a real
  // change and shows up as a send.
  m_pDevice->SetBlendMode(0x3F404101u);
  states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_DESTBLEND, plat::D3DBLEND_ONE));
}

TEST_F(DeviceStatesTest, StateChangeFlushesTheBatchFirst) {
  // Blending has to be on before the sprite is added, otherwise switching it off later would
  // change nothing and there would be neither a flush nor a state to order.
  m_pDevice->SetAlphaBlendEnable(true);
  BeginBatchWithSprite();
  m_pDevice->SetAlphaBlendEnable(false);
  const long nDraw = IndexOfCall(GfxCall::DrawIndexedPrimitive);
  const long nState = IndexOfState(plat::D3DRS_ALPHABLENDENABLE);
  ASSERT_GE(nDraw, 0);
  ASSERT_GE(nState, 0);
  EXPECT_LT(nDraw, nState) << "the sprite must be drawn with the state it was added under";
  EXPECT_FALSE(m_pDevice->HasBatchPrimitives());
  EndBatchScene();
}

TEST_F(DeviceStatesTest, FlushRules) {
  struct Case {
    const char* pName;
    std::function<void(CDX9GraphicsDevice*)> change;
    bool bFlushes;
  };
  // The cases for unchanged values depend on what is in force when the batch opens: blending on,
  // the blend word 0x14510400, alpha function 4 with reference 100, and stencil function 7 with
  // reference 0 and a full mask. If one of those defaults changes, its entry here has to change
  // too.
  const Case kCases[] = {
      // Unchanged values: nothing to flush for.
      {"same alpha blend", [](CDX9GraphicsDevice* d) { d->SetAlphaBlendEnable(true); }, false},
      {"same blend mode", [](CDX9GraphicsDevice* d) { d->SetBlendMode(0x14510400u); }, false},
      // Bits of the blend word that set nothing still flush (and send nothing).
      {"unused blend bits", [](CDX9GraphicsDevice* d) { d->SetBlendMode(0x14510400u | 0x80u); }, true},
      // These flush even when nothing changes.
      {"same alpha function", [](CDX9GraphicsDevice* d) { d->SetAlphaFunc(4, 100); }, true},
      {"same stencil function", [](CDX9GraphicsDevice* d) { d->SetStencilFunc(7, 0, 0xFFFFFFFFu); }, true},
      // Modes and bindings never flush.
      {"cull mode", [](CDX9GraphicsDevice* d) { d->SetCullMode(plat::D3DCULL_CW); }, false},
      {"fill mode", [](CDX9GraphicsDevice* d) { d->SetFillMode(plat::D3DFILL_WIREFRAME); }, false},
      {"index stream", [](CDX9GraphicsDevice* d) { d->SetIndexStream(d->GetStaticQuadIndices()); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pName);
    BeginBatchWithSprite();
    c.change(m_pDevice);
    // Checked before the scene is closed, so that a draw made while closing cannot be mistaken for
    // a flush caused by the change.
    EXPECT_EQ(Log().Count(GfxCall::DrawIndexedPrimitive), c.bFlushes ? 1u : 0u);
    if (std::string(c.pName) == "unused blend bits") {
      // The decision to flush compares the whole word, while sending compares the decoded fields.
      // Bit 0x80 makes the word differ but leaves operation and factors alone, so the batch is
      // drawn and no blend state follows.
      EXPECT_EQ(SentCount(plat::D3DRS_BLENDOP) + SentCount(plat::D3DRS_SRCBLEND) + SentCount(plat::D3DRS_DESTBLEND), 0u);
    }
    EndBatchScene();
    // The cases share one device, so what they changed is put back here, after the scene has ended
    // and no sprite is waiting. Without it the blend word with the extra bit would stay cached and
    // later batches would start from other states.
    m_pDevice->SetCullMode(plat::D3DCULL_NONE);
    m_pDevice->SetFillMode(plat::D3DFILL_SOLID);
    m_pDevice->SetIndexStream(nullptr);
    m_pDevice->SetBlendMode(0x14510400u);
  }
}

TEST_F(DeviceStatesTest, DepthStatesWaitForATargetWithDepth) {
  // Both caches are first set to false, so that setting them to true below is a real change and
  // the absence of a send comes from the missing target set, not from an equal value.
  m_pDevice->SetZEnable(false);
  m_pDevice->SetZWriteEnable(false);
  // No target set is current outside a scene: only the caches change.
  Log().Clear();
  m_pDevice->SetZEnable(true);
  m_pDevice->SetZWriteEnable(true);
  EXPECT_EQ(SentCount(plat::D3DRS_ZENABLE) + SentCount(plat::D3DRS_ZWRITEENABLE), 0u);

  // The scene's base set has a depth surface: its application sends them on.
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &v));
  EXPECT_EQ(v, 1u);
  // Depth writes were on when the device was made and the cache says on again.
  ASSERT_EQ(D3D()->GetRenderState(plat::D3DRS_ZWRITEENABLE, &v), plat::D3D_OK);
  EXPECT_EQ(v, 1u);

  // A colour-only set switches both off on the device, and back on when popped.
  Log().Clear();
  // Reuses the base set's own colour surface, so the pushed set differs from the base set in
  // having no depth surface.
  CDX9Surface* pBack = m_pDevice->GetBaseTargetSet()->pColor[0];
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pBack, 1, false));
  m_pDevice->ApplyRenderTargets();
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &v));
  EXPECT_EQ(v, 0u);
  m_pDevice->SetZEnable(true);  // unchanged cache: nothing sent
  m_pDevice->PopRenderTargets();
  m_pDevice->ApplyRenderTargets();
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &v));
  EXPECT_EQ(v, 1u);
  // The two sends are the 0 from applying the colour-only set and the 1 from applying the base set
  // again. The setter call between them adds none, because the cache still said on while the
  // device was off: the cache holds what the caller wants, not what the device has.
  EXPECT_EQ(SentCount(plat::D3DRS_ZENABLE), 2u);
  m_pDevice->EndScene();
}

TEST_F(DeviceStatesTest, ColorWriteMasks) {
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  ASSERT_TRUE(m_pDevice->HasIndependentWriteMasks());
  Log().Clear();
  // The flags are colour and alpha. Red, green and blue are bits 1, 2 and 4, so colour alone gives
  // 7, and alpha adds 8 for 15. The repeated call sends nothing, and target 2 has a render state
  // of its own, so it leaves target 0's mask alone.
  m_pDevice->SetColorWriteEnable(0, true, false);
  m_pDevice->SetColorWriteEnable(0, true, false);
  m_pDevice->SetColorWriteEnable(2, true, true);
  const auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_COLORWRITEENABLE, 7u));
  EXPECT_EQ(states[1], std::make_pair(plat::D3DRS_COLORWRITEENABLE2, 15u));
  m_pDevice->SetColorWriteEnable(9, true, true);  // no such target: ignored
  EXPECT_EQ(SentRenderStates().size(), 2u);
  m_pDevice->EndScene();
}

TEST_F(DeviceStatesTest, ColorWriteMaskOfADeviceWithoutIndependentMasks) {
  // The device has to go before the host configuration changes, and the new one is created after
  // it, so that it sees the adapter without the capability bit.
  ReleaseDevice();
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.adapters[0].caps.PrimitiveMiscCaps &= ~plat::D3DPMISCCAPS_INDEPENDENTWRITEMASKS;
  plat::GfxSetHostConfig(config);
  CreateDevice();
  ASSERT_FALSE(m_pDevice->HasIndependentWriteMasks());
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  Log().Clear();
  // The call names target 1, yet the mask goes out through D3DRS_COLORWRITEENABLE, the state of
  // target 0, because without independent masks that one state covers the targets together. Alpha
  // without colour is 8.
  m_pDevice->SetColorWriteEnable(1, false, true);
  const auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_COLORWRITEENABLE, 8u));
  m_pDevice->EndScene();
}

TEST_F(DeviceStatesTest, DepthBiasReachesTheDeviceOnlyWhileEnabled) {
  const float fSlope = 1.5f;
  const float fBias = 0.25f;
  // While the bias is disabled the values are only stored, and enabling it sends them. The check
  // that follows needs no clear, because a test starts with no render states in the log.
  m_pDevice->SetDepthBias(fSlope, fBias);
  EXPECT_TRUE(SentRenderStates().empty());
  m_pDevice->SetDepthBiasEnable(true);
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SLOPESCALEDEPTHBIAS, &v));
  // Render states are 32-bit integers, so a float travels as its bit pattern and not as a
  // converted number: 1.5f is sent as 0x3FC00000, not as 1.
  EXPECT_EQ(v, dx9codes::FloatBits(fSlope));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_DEPTHBIAS, &v));
  EXPECT_EQ(v, dx9codes::FloatBits(fBias));

  Log().Clear();
  // With the bias enabled a change goes out at once, but field by field: the slope is the same as
  // before, so only the bias is sent.
  m_pDevice->SetDepthBias(fSlope, 0.5f);
  auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_DEPTHBIAS, dx9codes::FloatBits(0.5f)));

  Log().Clear();
  // Disabling sends zero for both slope and bias, since Direct3D 9 has no separate switch for the
  // depth bias. A float zero has the bit pattern 0, so the raw values can be compared directly.
  m_pDevice->SetDepthBiasEnable(false);
  states = SentRenderStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].second, 0u);
  EXPECT_EQ(states[1].second, 0u);
}

TEST_F(DeviceStatesTest, ClipPlaneWordGivesThePlaneMask) {
  EXPECT_EQ(dx9codes::ClipPlaneMask(0), 0u);
  EXPECT_EQ(dx9codes::ClipPlaneMask(2), 1u);
  // The word and the mask are numbered differently: word 2 gives mask 1, and bit 0 of the mask
  // switches on plane 0. The second call repeats the word and sends nothing.
  m_pDevice->SetClipPlaneEnable(2);
  m_pDevice->SetClipPlaneEnable(2);
  auto states = SentRenderStates();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(plat::D3DRS_CLIPPLANEENABLE, 1u));
  m_pDevice->SetClipPlaneEnable(0);
  // The log is not cleared in between, so the 2 is one send for switching the plane on and one for
  // switching it off.
  EXPECT_EQ(SentCount(plat::D3DRS_CLIPPLANEENABLE), 2u);
}

TEST_F(DeviceStatesTest, AClipPlaneIsSentOnlyWhenItChanges) {
  const float afPlane[4] = {0, 1, 0, -50};
  m_pDevice->SetClipPlane(0, afPlane);
  m_pDevice->SetClipPlane(0, afPlane);
  std::vector<plat::GfxLogRecord> sent = Calls(plat::GfxCall::SetClipPlane);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a[0], 0u);
  EXPECT_EQ(sent[0].f, (std::vector<float>{0, 1, 0, -50}));
  const float afOther[4] = {0, 1, 0, -49};
  // One differing component, -49 instead of -50, is enough to send the plane again. The calls
  // after it, with plane index 6 and with a null pointer, are ignored, so the total stays at 2.
  m_pDevice->SetClipPlane(0, afOther);
  m_pDevice->SetClipPlane(6, afOther);  // no such plane
  m_pDevice->SetClipPlane(1, nullptr);
  EXPECT_EQ(Calls(plat::GfxCall::SetClipPlane).size(), 2u);
}

TEST_F(DeviceStatesTest, RawRenderStatesShareTheCaches) {
  // A state without a typed cache is compared with the last raw value.
  m_pDevice->SetRenderState(plat::D3DRS_LIGHTING, 0);
  m_pDevice->SetRenderState(plat::D3DRS_LIGHTING, 0);
  EXPECT_EQ(SentCount(plat::D3DRS_LIGHTING), 1u);
  // A state with a typed cache goes through it both ways.
  m_pDevice->SetRenderState(plat::D3DRS_ALPHABLENDENABLE, 0);
  // The raw write of 0 has already put false in the typed cache, so this setter finds nothing to
  // do. The next two calls show the reverse: the typed setter sends 1, and the raw write of 1
  // matches it.
  m_pDevice->SetAlphaBlendEnable(false);
  EXPECT_EQ(SentCount(plat::D3DRS_ALPHABLENDENABLE), 1u);
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetRenderState(plat::D3DRS_ALPHABLENDENABLE, 1);
  EXPECT_EQ(SentCount(plat::D3DRS_ALPHABLENDENABLE), 2u);
  // The raw call takes the platform's value and the typed one the engine's code, so the raw value
  // has to be turned back into a code before it is cached. D3DCMP_ALWAYS corresponds to code 7,
  // which makes the second call a repeat.
  m_pDevice->SetRenderState(plat::D3DRS_ZFUNC, plat::D3DCMP_ALWAYS);
  m_pDevice->SetZFunc(7);
  EXPECT_EQ(SentCount(plat::D3DRS_ZFUNC), 1u);
  // A raw blend write voids the blend word: the next SetBlendMode sends all three.
  m_pDevice->SetRenderState(plat::D3DRS_SRCBLEND, plat::D3DBLEND_ZERO);
  Log().Clear();
  m_pDevice->SetBlendMode(0x14510400u);
  EXPECT_EQ(SentRenderStates().size(), 3u);
  // A reset sends every cached state, so raw values are forgotten.
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), false));
  Log().Clear();
  m_pDevice->SetRenderState(plat::D3DRS_LIGHTING, 0);
  // The value 0 was already sent before the reset, so a send here means that the remembered raw
  // value was dropped.
  EXPECT_EQ(SentCount(plat::D3DRS_LIGHTING), 1u);
}

// --- textures -------------------------------------------------------------------------------

TEST_F(DeviceStatesTest, TextureBindingSendsOnlyWhatDiffers) {
  CDX9Texture* pTexture = m_pDevice->CreateTexture(16, 16, 1, kDX9FormatA8R8G8B8);
  ASSERT_NE(pTexture, nullptr);
  const S_DX9_GD_TEX_CTX& entry = *pTexture->GetEntry();

  m_pDevice->SetTexture(0, &entry, true);
  m_pDevice->SetTexture(0, &entry, true);
  EXPECT_EQ(Log().Count(GfxCall::SetTexture), 1u);

  // Another entry of the same texture whose address modes differ: only U and V go out.
  S_DX9_GD_TEX_CTX other = entry;
  // The lowest hex digit is U and the next one V, so 0x002 gives mirror, code 2, for U and wrap,
  // code 0, for V. The comparison below also fixes the order, U before V.
  other.Sampler.wAddress = 0x002;  // mirror U, wrap V
  Log().Clear();
  m_pDevice->SetTexture(0, &other, true);
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  for (const GfxLogRecord& r : Calls(GfxCall::SetSamplerState)) {
    EXPECT_EQ(r.a[0], 0u);
    sent.emplace_back(r.a[1], r.a[2]);
  }
  const std::vector<std::pair<uint32_t, uint32_t>> kAddress = {{plat::D3DSAMP_ADDRESSU, plat::D3DTADDRESS_MIRROR},
                                                               {plat::D3DSAMP_ADDRESSV, plat::D3DTADDRESS_WRAP}};
  EXPECT_EQ(sent, kAddress);

  // Without the apply flag no sampler state is sent and the stage keeps its copy.
  S_DX9_GD_TEX_CTX aniso = other;
  aniso.Sampler.byMaxAnisotropy = 3;
  Log().Clear();
  m_pDevice->SetTexture(0, &aniso, false);
  // The texture object is the same, but the entry differs from the one bound to the stage, and
  // that alone causes the SetTexture call.
  EXPECT_EQ(Log().Count(GfxCall::SetTexture), 1u);
  EXPECT_EQ(Log().Count(GfxCall::SetSamplerState), 0u);
  Log().Clear();
  // The stage still remembers the sampler values it last sent, those of the previous entry, so
  // applying now sends the one field that differs. The entry's anisotropy value 3 reaches the
  // device as 6.
  m_pDevice->SetTexture(0, &aniso, true);
  const auto records = Calls(GfxCall::SetSamplerState);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].a[1], plat::D3DSAMP_MAXANISOTROPY);
  EXPECT_EQ(records[0].a[2], 6u);

  // Unbinding through any entry of the texture clears every stage that holds it.
  m_pDevice->SetTexture(3, &entry, false);
  Log().Clear();
  // The result is a mask with one bit per cleared stage: stages 0 and 3 give 1 + 8 = 0x9. Stage 0
  // holds a different entry, so the match is made on the texture and not on the entry's address. A
  // second call finds no stage left and returns 0.
  EXPECT_EQ(m_pDevice->UnbindTexture(&entry), 0x9u);
  const auto unbinds = Calls(GfxCall::SetTexture);
  ASSERT_EQ(unbinds.size(), 2u);
  EXPECT_EQ(unbinds[0].p[0], nullptr);
  EXPECT_EQ(m_pDevice->UnbindTexture(&entry), 0u);
  pTexture->Release();
}

TEST_F(DeviceStatesTest, VolumeTextureGetsTheThirdAddressMode) {
  plat::IGfxVolumeTexture* pVolume = nullptr;
  ASSERT_EQ(m_pDevice->CreateD3DVolumeTexture(8, 8, 8, 1, kDX9FormatA8R8G8B8, &pVolume), plat::D3D_OK);
  // The entry is filled in by hand because the volume is created as a bare platform object. Its
  // kind has to be set to volume, since that is what makes the W address mode apply; the third hex
  // digit of 0x111 supplies it.
  S_DX9_GD_TEX_CTX entry{};
  entry.pTexture = pVolume;
  entry.SetFormatKindLevels(kDX9FormatA8R8G8B8, kDX9TexKindVolume, 1);
  entry.Sampler.wAddress = 0x111;
  m_pDevice->SetTexture(1, &entry, true);
  size_t nAddressW = 0;
  for (const GfxLogRecord& r : Calls(GfxCall::SetSamplerState)) nAddressW += r.a[1] == plat::D3DSAMP_ADDRESSW ? 1 : 0;
  EXPECT_EQ(nAddressW, 1u);
  // The stage is cleared before the volume is released, so that it does not go on naming an object
  // the test has given up.
  m_pDevice->SetTexture(1, nullptr, false);
  pVolume->Release();
}

// --- bindings ---------------------------------------------------------------------------------

TEST_F(DeviceStatesTest, StreamBindingsAreCountedAndCompared) {
  CDX9VertexStream* pStream = m_pDevice->CreateVertexStream(256, 0, nullptr);
  ASSERT_NE(pStream, nullptr);
  m_pDevice->SetStreamSource(2, pStream, 16, 0);
  m_pDevice->SetStreamSource(2, pStream, 16, 0);
  EXPECT_EQ(Log().Count(GfxCall::SetStreamSource), 1u);
  // One reference belongs to the test and one to the binding; the repeated call adds none. Binding
  // also writes the stride into the stream object itself.
  EXPECT_EQ(pStream->GetRefCount(), 2);
  EXPECT_EQ(pStream->m_wStride, 16);
  // Rebinding the same stream with another stride keeps its one reference.
  m_pDevice->SetStreamSource(2, pStream, 32, 64);
  EXPECT_EQ(pStream->GetRefCount(), 2);
  const auto records = Calls(GfxCall::SetStreamSource);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].a[0], 2u);
  EXPECT_EQ(records[1].a[1], 64u);
  EXPECT_EQ(records[1].a[2], 32u);
  // A null stream only clears the binding.
  Log().Clear();
  m_pDevice->SetStreamSource(2, nullptr, 0, 0);
  EXPECT_EQ(Log().Count(GfxCall::SetStreamSource), 0u);
  EXPECT_EQ(pStream->GetRefCount(), 1);
  // The binding may hold the last reference.
  m_pDevice->SetStreamSource(0, pStream, 12, 0);
  pStream->Release();
  // After the release above, the binding holds the only reference to the stream being passed in.
  // The setter therefore must not drop the old reference before it has secured the new one, or the
  // stream would be destroyed in the middle of the call.
  m_pDevice->SetStreamSource(0, pStream, 24, 0);
  EXPECT_EQ(pStream->GetRefCount(), 1);
  // Drops the last reference, so the stream pointer must not be used after this line.
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  m_pDevice->SetStreamSource(16, nullptr, 0, 0);  // no such slot: ignored
}

TEST_F(DeviceStatesTest, DeclarationAndIndexBindings) {
  CDX9VertexDeclaration* pDecl = MakeDeclaration();
  ASSERT_NE(pDecl, nullptr);
  m_pDevice->SetVertexDeclaration(pDecl);
  m_pDevice->SetVertexDeclaration(pDecl);
  EXPECT_EQ(Log().Count(GfxCall::SetVertexDeclaration), 1u);
  EXPECT_EQ(pDecl->GetRefCount(), 2);
  m_pDevice->SetIndexStream(m_pDevice->GetStaticQuadIndices());
  m_pDevice->SetIndexStream(m_pDevice->GetStaticQuadIndices());
  EXPECT_EQ(Log().Count(GfxCall::SetIndices), 1u);
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetIndexStream(nullptr);
  // Clearing the declaration gives back its reference but sends nothing to the device, so the
  // count is still the one from the first binding. The quad indices belong to the device and are
  // not released here.
  EXPECT_EQ(Log().Count(GfxCall::SetVertexDeclaration), 1u);
  EXPECT_EQ(pDecl->GetRefCount(), 1);
  pDecl->Release();
}

TEST_F(DeviceStatesTest, ProgramBindingsFlushAndCount) {
  const std::vector<uint8_t> code = plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n",
                                                                {plat_test::FloatVector("v", 0)});
  ASSERT_FALSE(code.empty());
  CDX9HLVertexShader* pProgram = m_pDevice->CreateVertexShader(code.data(), code.size());
  ASSERT_NE(pProgram, nullptr);
  BeginBatchWithSprite();
  m_pDevice->SetVertexShader(pProgram);
  // The waiting sprite has to be drawn with the program it was added under, so the first binding
  // flushes the batch.
  EXPECT_EQ(Log().Count(GfxCall::DrawIndexedPrimitive), 1u);
  EXPECT_EQ(pProgram->GetRefCount(), 2);
  m_pDevice->SetVertexShader(pProgram);
  EXPECT_EQ(Log().Count(GfxCall::SetVertexShader), 1u);
  m_pDevice->SetVertexShader(nullptr);
  EXPECT_EQ(pProgram->GetRefCount(), 1);
  const auto records = Calls(GfxCall::SetVertexShader);
  // Unlike streams and declarations, a null program is passed on to the device, so the log holds
  // the binding and then the unbinding.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].p[0], nullptr);
  EndBatchScene();
  pProgram->Release();
}

// --- draws ----------------------------------------------------------------------------------

TEST_F(DeviceStatesTest, DrawsNeedADeclarationAndCountPrimitives) {
  CDX9VertexStream* pStream = m_pDevice->CreateVertexStream(12 * 64, 0, nullptr);
  ASSERT_NE(pStream, nullptr);
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->SetStreamSource(0, pStream, 12, 0);
  Log().Clear();
  const uint32_t uDraws = m_pDevice->GetDrawCount();
  m_pDevice->DrawPrimitive(3, 0, 6);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u) << "no declaration bound";
  // A refused draw must leave the draw counter alone as well; the value saved here is the base for
  // the total checked after the loop.
  EXPECT_EQ(m_pDevice->GetDrawCount(), uDraws);

  CDX9VertexDeclaration* pDecl = MakeDeclaration();
  ASSERT_NE(pDecl, nullptr);
  m_pDevice->SetVertexDeclaration(pDecl);
  struct Case {
    uint32_t uKind, uVertices;
    plat::D3DPRIMITIVETYPE type;
    uint32_t uPrimitives;
  };
  // Seven vertices separate the formulas: 7 points, 7 / 2 = 3 lines, 7 - 1 = 6 strip lines, 7 / 3
  // = 2 triangles, and 7 - 2 = 5 for strips and fans. Left-over vertices in the lists are dropped.
  const Case kCases[] = {{0, 7, plat::D3DPT_POINTLIST, 7},    {1, 7, plat::D3DPT_LINELIST, 3},
                         {2, 7, plat::D3DPT_LINESTRIP, 6},    {3, 7, plat::D3DPT_TRIANGLELIST, 2},
                         {4, 7, plat::D3DPT_TRIANGLESTRIP, 5}, {5, 7, plat::D3DPT_TRIANGLEFAN, 5}};
  for (const Case& c : kCases) {
    Log().Clear();
    m_pDevice->DrawPrimitive(c.uKind, 0, c.uVertices);
    const auto draws = Calls(GfxCall::DrawPrimitive);
    ASSERT_EQ(draws.size(), 1u) << c.uKind;
    EXPECT_EQ(draws[0].a[0], c.type);
    EXPECT_EQ(draws[0].a[2], c.uPrimitives);
    EXPECT_EQ(draws[0].hr, plat::D3D_OK);
  }
  EXPECT_EQ(m_pDevice->GetDrawCount(), uDraws + 6);
  // Too few vertices, or no such kind: nothing is drawn.
  Log().Clear();
  // A strip needs three vertices, so two give no primitive. Kind 6 lies one past the last known
  // kind, 5, and is refused even with enough vertices.
  m_pDevice->DrawPrimitive(4, 0, 2);
  m_pDevice->DrawPrimitive(6, 0, 9);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);

  // Indexed draws count primitives from the index count, with base vertex 0.
  m_pDevice->SetIndexStream(m_pDevice->GetStaticQuadIndices());
  Log().Clear();
  m_pDevice->DrawIndexedPrimitive(3, 0, 8, 6, 6);
  const auto indexed = Calls(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0].hr, plat::D3D_OK);
  EXPECT_EQ(indexed[0].a[0], plat::D3DPT_TRIANGLELIST);
  EXPECT_EQ(indexed[0].a[1], 0u);
  // Six indices make 6 / 3 = 2 triangles.
  EXPECT_EQ(indexed[0].a[5], 2u);

  m_pDevice->EndScene();
  // The device's bindings hold references of their own, so they are cleared first; the releases
  // below then give up the last ones.
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetIndexStream(nullptr);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  pDecl->Release();
  pStream->Release();
}

TEST_F(DeviceStatesTest, InstancedDrawSetsStreamFrequencies) {
  CDX9VertexStream* pGeometry = m_pDevice->CreateVertexStream(12 * 4, 0, nullptr);
  CDX9VertexStream* pInstances = m_pDevice->CreateVertexStream(12 * 10, 0, nullptr);
  CDX9VertexDeclaration* pDecl = MakeDeclaration({0, 1});
  ASSERT_NE(pGeometry, nullptr);
  ASSERT_NE(pInstances, nullptr);
  ASSERT_NE(pDecl, nullptr);
  // Marks the second stream as advancing once per instance instead of once per vertex; this is
  // what gives it the instance frequency below.
  pInstances->m_bGeometry = false;
  CDX9IndexStream* pIndices = m_pDevice->GetStaticQuadIndices();
  // The quad indices are shared by the whole device, so the vertex range is saved here and written
  // back at the end. The range 0 to 3 matches the four vertices of the geometry stream.
  const uint32_t uOldMin = pIndices->m_dwMinIndex;
  const uint32_t uOldVertices = pIndices->m_dwVertexCount;
  pIndices->m_dwMinIndex = 0;
  pIndices->m_dwVertexCount = 4;

  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->SetVertexDeclaration(pDecl);
  m_pDevice->SetStreamSource(0, pGeometry, 12, 0);
  m_pDevice->SetStreamSource(1, pInstances, 12, 0);
  m_pDevice->SetIndexStream(pIndices);
  Log().Clear();
  m_pDevice->DrawInstanced(3, 10);

  const auto freqs = Calls(GfxCall::SetStreamSourceFreq);
  // Two streams give four calls: one each to set up the draw and one each to put the frequency
  // back to 1. The geometry stream carries the instance count, 10, and the instance stream a step
  // of 1.
  ASSERT_EQ(freqs.size(), 4u);
  EXPECT_EQ(freqs[0].a[0], 0u);
  EXPECT_EQ(freqs[0].a[1], plat::D3DSTREAMSOURCE_INDEXEDDATA | 10u);
  EXPECT_EQ(freqs[1].a[0], 1u);
  EXPECT_EQ(freqs[1].a[1], plat::D3DSTREAMSOURCE_INSTANCEDATA | 1u);
  EXPECT_EQ(freqs[2].a[1], 1u);
  EXPECT_EQ(freqs[3].a[1], 1u);
  const auto draws = Calls(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a[5], pIndices->m_dwIndexCount / 3);
  // Finds the first reset: the setup values carry a flag in their high bits and so do not equal
  // plain 1. The reset has to follow the draw, since frequencies stay set on the device and would
  // change how later draws read these streams.
  EXPECT_LT(IndexOfCall(GfxCall::DrawIndexedPrimitive),
            IndexOf([](const GfxLogRecord& r) { return r.eCall == GfxCall::SetStreamSourceFreq && r.a[1] == 1u; }));

  m_pDevice->EndScene();
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetIndexStream(nullptr);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  m_pDevice->SetStreamSource(1, nullptr, 0, 0);
  pIndices->m_dwMinIndex = uOldMin;
  pIndices->m_dwVertexCount = uOldVertices;
  pDecl->Release();
  pGeometry->Release();
  pInstances->Release();
}

TEST_F(DeviceStatesTest, ResetSendsTheCachedStatesAgain) {
  m_pDevice->SetAlphaTestEnable(true);
  m_pDevice->SetZFunc(5);
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), false));
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ALPHATESTENABLE, &v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZFUNC, &v));
  // Code 5 is not-equal, whose platform value is 6.
  EXPECT_EQ(v, plat::D3DCMP_NOTEQUAL);
  // After the reset the caches still answer: repeating a value sends nothing.
  Log().Clear();
  // Caches and device have to agree after a reset, because an equal value is not sent: a cache out
  // of step would leave the device on another state until the value next changed.
  m_pDevice->SetAlphaTestEnable(true);
  m_pDevice->SetZFunc(5);
  EXPECT_TRUE(SentRenderStates().empty());
}

}  // namespace
}  // namespace zeb2
