// The post-effect kit: shared quad programs, the compiled programs' constant tables,
// pass states, UV rectangles, format choice and the capture protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/post_effect.h"
#include "engine/render/post_effect_programs.h"
#include "platform/shader/gfx_constant_table.h"
#include "platform/shader/gfx_shader_bytecode.h"
#include "tests/engine/render/post_effect_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

// --- the programs' constant tables ---------------------------------------------------

struct SExpectedConstant {
  // The name is looked up in the program's own table, so it must match the shader's spelling
  // exactly, prefix included: the tone programs have "fLerpWeight" while others use "g_f...".
  const char* pName;
  uint32_t uSet;       // 2 float4, 3 sampler
  // First register within the set. Float4 and sampler registers are numbered separately, so a
  // constant and a sampler can both sit at register 0, as in bs_downscale4x4.
  uint32_t uRegister;
  // Length in registers. An array of float4 takes one register per element, so g_vWeights in
  // bs_gauss_blur starts at 7, right after the 7 offsets at 0 to 6.
  uint32_t uCount;
};

// One program with what is expected of it. The constants need not be the whole table: the test
// looks up the names given here and does not notice further ones in the bytecode.
struct SProgramCase {
  const char* pName;
  const S_POST_PROGRAM* pProgram;
  uint32_t uVersion;
  std::vector<SExpectedConstant> constants;
};

// A wrong register here means that code writing constants by fixed register would feed the wrong
// value. The final bloom programs show why this matters: g_fStarScale is at register 2 with bloom
// on but at register 1 with bloom off.
std::vector<SProgramCase> ProgramCases() {
  // Direct3D 9 version tokens: the high word is 0xFFFE for vertex and 0xFFFF for pixel programs,
  // followed by a major and a minor byte. 0xFFFF0201 therefore reads as pixel model 2 with minor
  // 1, which is how 2.x profiles are marked.
  constexpr uint32_t kVS20 = 0xFFFE0200u, kPS20 = 0xFFFF0200u, kPS2X = 0xFFFF0201u;
  return {
      {"post_vs", &g_PostProgram_post_vs, kVS20, {{"g_vecPosOffset", 2, 0, 1}, {"g_vecTexParam", 2, 1, 1}}},
      {"post_vs_16point", &g_PostProgram_post_vs_16point, kVS20,
       {{"g_vecPosOffset", 2, 0, 1}, {"g_vecTexParam", 2, 1, 1}, {"g_vecTexScale", 2, 2, 1}}},
      {"bs_downscale4x4", &g_PostProgram_bs_downscale4x4, kPS20, {{"g_vOffsets", 2, 0, 16}, {"g_sampSource", 3, 0, 1}}},
      {"bs_downscale4x4_linear", &g_PostProgram_bs_downscale4x4_linear, kPS20, {{"g_vOffsets", 2, 0, 4}}},
      {"bs_downscale2x2_linear", &g_PostProgram_bs_downscale2x2_linear, kPS20, {{"g_sampSource", 3, 0, 1}}},
      {"bs_bright_pass", &g_PostProgram_bs_bright_pass, kPS20,
       {{"g_fBrightScale", 2, 0, 1}, {"g_fBrightThreshold", 2, 1, 1}}},
      {"bs_gauss5x5", &g_PostProgram_bs_gauss5x5, kPS20, {{"g_vGaussOffsets", 2, 0, 13}, {"g_fGaussWeights", 2, 13, 13}}},
      {"bs_gauss_blur", &g_PostProgram_bs_gauss_blur, kPS20, {{"g_vOffsets", 2, 0, 7}, {"g_vWeights", 2, 7, 7}}},
      {"bs_star", &g_PostProgram_bs_star, kPS20,
       {{"g_vOffsets", 2, 0, 8}, {"g_vWeights", 2, 8, 8}, {"g_fStarWeight", 2, 16, 1}}},
      {"bs_final_bloom_on_star_on", &g_PostProgram_bs_final_bloom_on_star_on, kPS20,
       {{"g_fSceneScale", 2, 0, 1}, {"g_fBloomScale", 2, 1, 1}, {"g_fStarScale", 2, 2, 1},
        {"g_sampScene", 3, 0, 1}, {"g_sampStar", 3, 1, 1}, {"g_sampBloom", 3, 2, 1}}},
      {"bs_final_bloom_on_star_off", &g_PostProgram_bs_final_bloom_on_star_off, kPS20,
       {{"g_fSceneScale", 2, 0, 1}, {"g_fBloomScale", 2, 1, 1}, {"g_sampBloom", 3, 2, 1}}},
      {"bs_final_bloom_off_star_on", &g_PostProgram_bs_final_bloom_off_star_on, kPS20,
       {{"g_fSceneScale", 2, 0, 1}, {"g_fStarScale", 2, 1, 1}, {"g_sampStar", 3, 1, 1}}},
      {"bs_final_bloom_off_star_off", &g_PostProgram_bs_final_bloom_off_star_off, kPS20, {{"g_fSceneScale", 2, 0, 1}}},
      {"dof_merge_color_depth", &g_PostProgram_dof_merge_color_depth, kPS20, {{"g_sampDepth", 3, 0, 1}}},
      {"dof_merge_color_depth_z24", &g_PostProgram_dof_merge_color_depth_z24, kPS20, {{"g_vDepthDotVector", 2, 0, 1}}},
      {"dof_downscale4x4", &g_PostProgram_dof_downscale4x4, kPS20,
       {{"g_fCutoff", 2, 0, 1}, {"g_sampScene", 3, 0, 1}, {"g_sampLookup", 3, 2, 1}}},
      {"dof_make_blur", &g_PostProgram_dof_make_blur, kPS20, {{"g_fCutoff", 2, 0, 1}, {"g_vStep", 2, 1, 1}}},
      {"dof_final_1", &g_PostProgram_dof_final_1, kPS2X,
       {{"g_fCutoff", 2, 0, 1}, {"g_vStep", 2, 1, 1}, {"g_sampLookup", 3, 2, 1}}},
      {"dof_final_2", &g_PostProgram_dof_final_2, kPS20,
       {{"g_fCutoff", 2, 0, 1}, {"g_sampScene", 3, 0, 1}, {"g_sampLookup", 3, 2, 1}, {"g_sampBlur", 3, 3, 1}}},
      {"motion_blur_zoom", &g_PostProgram_motion_blur_zoom, kPS20,
       {{"g_fLerpWeight", 2, 0, 1}, {"g_vCenterTexCoord", 2, 1, 1}}},
      {"monotone", &g_PostProgram_monotone, kPS20, {{"fLerpWeight", 2, 0, 1}}},
      {"sepia", &g_PostProgram_sepia, kPS20, {{"fLerpWeight", 2, 0, 1}}},
  };
}

TEST(PostEffectProgramsTest, EveryProgramHasItsModelAndConstantTable) {
  for (const SProgramCase& c : ProgramCases()) {
    // Puts the program's name into a failure message, since the cases share the same assertions.
    SCOPED_TRACE(c.pName);
    plat::S_SHADER_BYTECODE_INFO info;
    std::string error;
    // The bytecode is checked before its table is read. A failed ASSERT leaves the test function,
    // so the programs after a broken one are not examined in that run.
    ASSERT_TRUE(plat::DescribeShaderBytecode(c.pProgram->pCode, c.pProgram->cbCode, &info, &error)) << error;
    EXPECT_EQ(info.dwVersion, c.uVersion);
    std::unique_ptr<plat::CConstantTable> pTable =
        plat::CConstantTable::Create(c.pProgram->pCode, c.pProgram->cbCode, &error);
    ASSERT_NE(pTable, nullptr) << error;
    for (const SExpectedConstant& e : c.constants) {
      // A null parent handle searches the top level of the table. The lookup has to succeed before
      // the description is read, hence the ASSERT on the handle.
      plat::ConstantHandle h = pTable->GetConstantByName(nullptr, e.pName);
      ASSERT_NE(h, nullptr) << e.pName;
      plat::S_CONSTANT_DESC desc;
      ASSERT_TRUE(plat::GfxSucceeded(pTable->GetConstantDesc(h, &desc, nullptr)));
      // Set, index and count are checked together. For g_fGaussWeights in bs_gauss5x5 that means
      // float4, 13 and 13: the weights fill registers 13 to 25, behind 13 offsets at 0 to 12.
      EXPECT_EQ(desc.RegisterSet, e.uSet) << e.pName;
      EXPECT_EQ(desc.RegisterIndex, e.uRegister) << e.pName;
      EXPECT_EQ(desc.RegisterCount, e.uCount) << e.pName;
    }
  }
}

// --- shared quad programs -------------------------------------------------------------

using PostEffectKitTest = PostEffectTest;

// Follows the reference count through the life of a shared instance: the first request makes it,
// the second adds a reference, and it goes with the last release. Each GetShared therefore needs
// its own release.
TEST_F(PostEffectKitTest, TwoUsersShareOneQuadProgramUntilBothRelease) {
  CPostEffectVS* pA = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  CPostEffectVS* pB = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pA, nullptr);
  EXPECT_EQ(pA, pB);
  // One reference for each GetShared call, pA and pB; the slot that finds the instance adds none
  // of its own.
  EXPECT_EQ(pA->GetRefCount(), 2);
  // The 16-point variant is a class of its own with its own slot.
  CPostEffectVS_16Point* p16 = CPostEffectVS_16Point::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(p16, nullptr);
  // The cast brings both pointers to the base type so that the addresses can be compared. A slot
  // shared between the two classes would hand out a program with the wrong constants.
  EXPECT_NE(static_cast<CPostEffectVS*>(p16), pA);

  CDX9System::ReleaseResource(pA);
  Log().Clear();
  // The instance must survive the first release with its program and quad intact, so the draw goes
  // through pB after pA's reference is gone.
  pB->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);  // the other user still draws
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 1u);
  CDX9System::ReleaseResource(pB);
  CDX9System::ReleaseResource(p16);

  // Both gone: the next user gets a fresh instance with one reference.
  CPostEffectVS* pC = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pC, nullptr);
  // A count of 1 shows that the slot was emptied by the last release. A stale pointer left there
  // would be handed out again after its object was gone.
  EXPECT_EQ(pC->GetRefCount(), 1);
  CDX9System::ReleaseResource(pC);
}

// A slot keeps exactly one reference to what it holds: taking the same texture again
// must not drop it, and a replacement is referenced before the old one goes.
TEST_F(PostEffectKitTest, HeldTextureKeepsOneReferenceThroughReplacement) {
  CDX9Texture* pA = MakeTarget(64, 64);
  CDX9Texture* pB = MakeTarget(64, 64);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  // The slot has to start as null, because HoldShared deals with whatever it already holds. From
  // here pA goes from one reference, the maker's, to two.
  CDX9Texture* pSlot = nullptr;
  HoldShared(pSlot, pA);
  EXPECT_EQ(pA->GetRefCount(), 2);
  // Holding the same texture again leaves the count at 2. An extra reference per call would leak,
  // and dropping the old one first could destroy a texture whose last reference was the slot's.
  HoldShared(pSlot, pA);
  EXPECT_EQ(pA->GetRefCount(), 2);
  HoldShared(pSlot, pB);
  EXPECT_EQ(pSlot, pB);
  // After the replacement pA is back to its maker's reference, while pB has risen from 1 to 2.
  EXPECT_EQ(pA->GetRefCount(), 1);
  EXPECT_EQ(pB->GetRefCount(), 2);
  // Holding null is how a slot is emptied: pB's reference is given back and the pointer cleared,
  // so no dangling address stays behind.
  HoldShared(pSlot, static_cast<CDX9Texture*>(nullptr));
  EXPECT_EQ(pSlot, nullptr);
  EXPECT_EQ(pB->GetRefCount(), 1);
}

// Direct3D 9 puts pixel centres at whole coordinates but texel centres at halves. A full-target
// quad has to be shifted by half a pixel, or a one-to-one copy would be blurred by filtering
// between neighbouring texels.
TEST_F(PostEffectKitTest, QuadOn1280x720MapsTexelCentresOntoPixelCentres) {
  CPostEffectVS* pVS = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pVS, nullptr);
  pVS->DrawUV(0.25f, 0.5f, 0.75f, 1.0f);
  // Register 0 carries the shift as a fraction of the target size, here 1280 by 720. It depends on
  // the bound target, so it has to be worked out for the draw and not once at creation.
  EXPECT_EQ(VertexConstant(0), (std::vector<float>{-0.5f / 1280.0f, -0.5f / 720.0f, 0.0f, 0.0f}));
  // Register 1 holds the UV size and then the UV origin. For the rectangle 0.25, 0.5 to 0.75, 1.0
  // that is 0.75 - 0.25 = 0.5 and 1.0 - 0.5 = 0.5, followed by 0.25 and 0.5.
  EXPECT_EQ(VertexConstant(1), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.5f}));
  // One strip of two triangles from the 24-byte vertices.
  const auto draws = Calls(GfxCall::DrawPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a[0], static_cast<uint32_t>(plat::D3DPT_TRIANGLESTRIP));
  // The third logged argument is the primitive count, not the vertex count: a strip of four
  // vertices makes two triangles.
  EXPECT_EQ(draws[0].a[2], 2u);
  const auto streams = Calls(GfxCall::SetStreamSource);
  ASSERT_FALSE(streams.empty());
  CDX9System::ReleaseResource(pVS);
}

// The 16-point program has one constant more than the plain one, g_vecTexScale at register 2. The
// scale is set before DrawUV, and the test reads it back after the draw with the unused z and w as
// zero.
TEST_F(PostEffectKitTest, SixteenPointQuadSendsItsTexScale) {
  CPostEffectVS_16Point* pVS = CPostEffectVS_16Point::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pVS, nullptr);
  pVS->SetTexScale(1.0f / 1280.0f, 1.0f / 720.0f);
  pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(VertexConstant(2), (std::vector<float>{1.0f / 1280.0f, 1.0f / 720.0f, 0.0f, 0.0f}));
  CDX9System::ReleaseResource(pVS);
}

TEST_F(PostEffectKitTest, QuadWithoutColourTargetDrawsNothing) {
  CPostEffectVS* pVS = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pVS, nullptr);
  // A target set with neither colour nor depth. The quad's half-pixel shift is derived from the
  // target size, so without a colour target there is nothing to derive it from and the draw is
  // skipped.
  ASSERT_TRUE(m_pDevice->PushDepthTarget(nullptr, false));
  pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  // The set is popped before the check, so that the fixture's target stack is balanced again even
  // when the expectation fails.
  m_pDevice->PopRenderTargets();
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
  CDX9System::ReleaseResource(pVS);
}

TEST_F(PostEffectKitTest, QuadIsWrittenAgainAfterADeviceReset) {
  CPostEffectVS* pVS = CPostEffectVS::GetShared(m_pDevice->GetDeviceAllocator(), m_pDevice);
  ASSERT_NE(pVS, nullptr);
  // The reset happens between scenes, so the running one is closed first and a new one opened
  // afterwards. The shared instance is kept across the reset and must recover by itself at its
  // next draw.
  m_pDevice->EndScene();
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(1280, 720), false));
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  Log().Clear();
  pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  // The draw is preceded by a write of the quad into the rebuilt buffer.
  const auto records = Log().Records();
  // Both indices start at the record count, which stands for "not found". The loop then keeps the
  // first Lock and the last DrawPrimitive.
  size_t uLock = records.size(), uDraw = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].eCall == GfxCall::Lock && uLock == records.size()) uLock = i;
    if (records[i].eCall == GfxCall::DrawPrimitive) uDraw = i;
  }
  // Together the two comparisons prove that both calls happened and in which order. Without a
  // Lock, uLock stays at the record count and fails here; without a draw, uDraw stays there and
  // fails the next line.
  EXPECT_LT(uLock, uDraw);
  EXPECT_LT(uDraw, records.size());
  CDX9System::ReleaseResource(pVS);
}

// --- pixel program base ----------------------------------------------------------------

class CNeedsMissingHandle final : public CPostEffectPixelShaderBase {
 protected:
  // Reports failure when the constant is absent, which is how a derived program declares a handle
  // as required. The monotone program has no g_fNotThere, so making this class with it must fail.
  bool FetchHandles() override { return Handle("g_fNotThere") != nullptr; }
};

// Make either returns a complete program or null. The block count of the allocator is taken first,
// so that a half-built object left behind by the failure would show up as a difference.
TEST_F(PostEffectKitTest, PixelProgramWithoutARequiredHandleIsNotMade) {
  IMemoryAllocator* pAllocator = m_pDevice->GetDeviceAllocator();
  const int32_t nBlocks = pAllocator->CountBlocks();
  EXPECT_EQ(CPostEffectPixelShaderBase::Make<CNeedsMissingHandle>(pAllocator, m_pDevice, g_PostProgram_monotone),
            nullptr);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
  // The base class can be made directly and asks for no handle of its own, so the same path
  // succeeds with the sepia program.
  auto* pOk = CPostEffectPixelShaderBase::Make<CPostEffectPixelShaderBase>(pAllocator, m_pDevice, g_PostProgram_sepia);
  ASSERT_NE(pOk, nullptr);
  EXPECT_NE(pOk->Handle("fLerpWeight"), nullptr);
  pOk->Apply(m_pDevice);
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShader), 1u);
  // Unbinds the program before its release, so that the device is not left pointing at an object
  // that is about to go.
  m_pDevice->SetPixelShader(nullptr);
  CDX9System::ReleaseResource(pOk);
  // The successful object gives back its memory as well: after the release the count equals the
  // one taken before either Make.
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
}

// --- pass states -----------------------------------------------------------------------

TEST_F(PostEffectKitTest, PassStatesAreSwitchedOffAndPutBack) {
  // Each state gets a value that the Disable calls or the later changes will overwrite, so a state
  // missed by the save or the restore cannot pass by chance.
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetAlphaTestEnable(true);
  m_pDevice->SetBlendMode(0x4104100u);
  m_pDevice->SetAlphaFunc(4, 204);
  m_pDevice->SetZEnable(true);
  m_pDevice->SetZWriteEnable(true);
  S_POST_EFFECT_STATES states{};
  // Saving must come before disabling, since the states are read from the device. Blend and depth
  // states are saved by separate calls into the same struct, and each restore reads back its own
  // part.
  SaveBlendStates(m_pDevice, &states);
  SaveDepthStates(m_pDevice, &states);
  DisableBlending(m_pDevice);
  DisableDepth(m_pDevice);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 0);
  EXPECT_EQ(m_pDevice->GetAlphaTestState(), 0);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 0);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 0);
  // 99 is neither on nor off, so the checks below cannot succeed on a value that was never
  // written.
  uint32_t v = 99;
  // The getters show what the device object remembers; this looks at the render state that was
  // really sent.
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ALPHABLENDENABLE, &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZENABLE, &v));
  EXPECT_EQ(v, 0u);

  // Blend mode and alpha function are changed as a pass might change them, because switching
  // blending off does not by itself prove that these two are restored.
  m_pDevice->SetBlendMode(0x14510400u);
  m_pDevice->SetAlphaFunc(7, 0);
  RestoreBlendStates(m_pDevice, states);
  RestoreDepthStates(m_pDevice, states);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 1);
  EXPECT_EQ(m_pDevice->GetAlphaTestState(), 1);
  EXPECT_EQ(m_pDevice->GetBlendMode(), 0x4104100u);
  EXPECT_EQ(m_pDevice->GetAlphaFunc(), 4u);
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 204u);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 1);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1);
}

// With a target set that has no depth surface, DisableDepth leaves the depth test flag alone and
// still switches depth writes off: the test stays 1 and the write state becomes 0.
TEST_F(PostEffectKitTest, DepthTestStaysWhenTheTargetsHaveNoDepth) {
  m_pDevice->SetZEnable(true);
  CDX9Texture* pTarget = MakeTarget(64, 64);
  CDX9Surface* pSurface = pTarget->GetSurface(0);
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pSurface, 1, true));
  DisableDepth(m_pDevice);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 1);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 0);
  m_pDevice->PopRenderTargets();
}

// --- UV rectangles ---------------------------------------------------------------------

TEST(PostEffectUVRectTest, SourceAndDestinationRectangles) {
  // The source is 1366 wide with its picture in columns 3 to 1363; the destination is 322 by 182
  // with a one-pixel border around 320 by 180. Both layouts are symmetric, so each right edge is 1
  // minus the left one.
  S_DX9_GD_TEX_CTX src{};
  src.wWidth = 1366;
  src.wHeight = 720;
  S_DX9_GD_TEX_CTX dst{};
  dst.wWidth = 322;
  dst.wHeight = 182;
  const plat::RECT srcRect{3, 0, 1363, 720};
  const plat::RECT dstRect{1, 1, 321, 181};
  // A source rectangle narrows the UV range: 3/1366 on the left, 1363/1366 on the right. A
  // destination rectangle widens it past 0 and 1, by 1/322 across and 1/182 down, because the quad
  // also covers the border. With both given, the two shifts add up.
  struct {
    const plat::RECT* pSrc;
    const plat::RECT* pDst;
    S_DX9_UVRECT expected;
  } cases[] = {
      {nullptr, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}},
      {&srcRect, nullptr, {3.0f / 1366, 0.0f, 1.0f - 3.0f / 1366, 1.0f}},
      {nullptr, &dstRect, {-1.0f / 322, -1.0f / 182, 1.0f + 1.0f / 322, 1.0f + 1.0f / 182}},
      {&srcRect, &dstRect, {3.0f / 1366 - 1.0f / 322, -1.0f / 182, 1.0f - 3.0f / 1366 + 1.0f / 322, 1.0f + 1.0f / 182}},
  };
  for (const auto& c : cases) {
    S_DX9_UVRECT uv{};
    ASSERT_TRUE(ComputeUVRect(&src, c.pSrc, &dst, c.pDst, &uv));
    // Compared with a tolerance of a few units in the last place, since the function may reach the
    // same fractions by a different order of operations.
    EXPECT_FLOAT_EQ(uv.fUL, c.expected.fUL);
    EXPECT_FLOAT_EQ(uv.fVT, c.expected.fVT);
    EXPECT_FLOAT_EQ(uv.fUR, c.expected.fUR);
    EXPECT_FLOAT_EQ(uv.fVB, c.expected.fVB);
  }
  // Nines lie outside the expected UV values, so a write by a refused call would show.
  S_DX9_UVRECT untouched{9.0f, 9.0f, 9.0f, 9.0f};
  // Refused input returns false: a missing source description, a missing result pointer, and below
  // that a destination of zero size, for which the division by its width and height has no result.
  EXPECT_FALSE(ComputeUVRect(nullptr, nullptr, &dst, nullptr, &untouched));
  EXPECT_FALSE(ComputeUVRect(&src, nullptr, &dst, nullptr, nullptr));
  S_DX9_GD_TEX_CTX empty{};
  EXPECT_FALSE(ComputeUVRect(&src, nullptr, &empty, nullptr, &untouched));
  EXPECT_EQ(untouched.fUL, 9.0f);
}

// --- formats ---------------------------------------------------------------------------

class PostEffectFormatTest : public DeviceTest {
 protected:
  // Takes render-target (and texture) support away from one device format.
  static void Refuse(plat::D3DFORMAT format, bool bRenderTarget, bool bTexture) {
    // Works on a copy of the host configuration and puts it back as a whole. Flags are only
    // cleared here, so several calls within one test add up.
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    for (plat::GfxFormatSupport& f : config.adapters[0].formats) {
      if (f.format != format) continue;
      if (bRenderTarget) f.bRenderTarget = false;
      if (bTexture) f.bTexture = false;
    }
    plat::GfxSetHostConfig(config);
  }
};

// Checks the chain step by step, taking away one more format each time. The numbers are the
// engine's own format indices, while Refuse takes Direct3D formats.
TEST_F(PostEffectFormatTest, FallbackChain) {
  // 0 is a valid answer, so "nothing found" needs the separate value kPostEffectNoFormat and
  // cannot be tested as zero.
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 9), 0u);
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 12), 3u);
  EXPECT_EQ(FindTextureFormat(m_pDevice, 0), 0u);
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 36), kPostEffectNoFormat);

  Refuse(plat::D3DFMT_A8B8G8R8, true, false);
  // With the first choice refused as a render target, index 9 falls back from 0 to 1. The texture
  // lookup asks about a different capability and keeps its answer until that one is refused too.
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 9), 1u);
  EXPECT_EQ(FindTextureFormat(m_pDevice, 0), 0u);  // still a plain texture format
  Refuse(plat::D3DFMT_A8B8G8R8, false, true);
  EXPECT_EQ(FindTextureFormat(m_pDevice, 0), 1u);

  Refuse(plat::D3DFMT_A16B16G16R16F, true, false);
  // Index 12 has no substitute here: once its format is refused the answer is "none", although
  // 8-bit targets are still available at this point.
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 12), kPostEffectNoFormat);
  Refuse(plat::D3DFMT_A8R8G8B8, true, false);
  // Both candidates for index 9 are now refused, so the chain ends without a format.
  EXPECT_EQ(FindRenderTargetFormat(m_pDevice, 9), kPostEffectNoFormat);
}

// --- capture ---------------------------------------------------------------------------

TEST_F(PostEffectKitTest, CapturePushesAndClearsAndRenderPopsOnlyItsOwnSet) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  const S_DX9_GD_TARGET_SET* pBase = Top();
  ASSERT_NE(pBase, nullptr);
  CPostEffectCapture capture;
  ASSERT_TRUE(capture.Begin(m_pDevice, pCapture->GetSurface(0), nullptr, CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  // The destination is the colour target that was bound when the capture began. It has to be noted
  // before the push, because afterwards the capture surface is on top.
  EXPECT_EQ(capture.GetFinalDestination(), pBase->pColor[0]);
  ASSERT_NE(Top(), pBase);
  EXPECT_EQ(Top()->pColor[0], pCapture->GetSurface(0));
  // No depth surface was passed, so the captured scene goes on using the depth buffer of the set
  // below.
  EXPECT_EQ(Top()->pDepth, pBase->pDepth);
  EXPECT_EQ(Log().Count(GfxCall::Clear), 1u);
  EXPECT_TRUE(capture.End(m_pDevice));
  EXPECT_EQ(Top(), pBase);
  // A second end has nothing to pop.
  EXPECT_FALSE(capture.End(m_pDevice));
  EXPECT_EQ(Top(), pBase);

  // A set pushed over the capture's is not the capture's to pop.
  ASSERT_TRUE(capture.Begin(m_pDevice, pCapture->GetSurface(0), nullptr, CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  const S_DX9_GD_TARGET_SET* pCaptured = Top();
  CDX9Texture* pOther = MakeTarget(64, 64);
  CDX9Surface* pOtherSurface = pOther->GetSurface(0);
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pOtherSurface, 1, true));
  // The capture recognises that the top set is not its own and leaves the stack alone. Popping
  // anyway would take away the other user's target and leave the capture's set behind.
  EXPECT_FALSE(capture.End(m_pDevice));
  // The refused End removed nothing, so the test takes off both sets by hand: first the small
  // target, then the capture's.
  m_pDevice->PopRenderTargets();
  EXPECT_EQ(Top(), pCaptured);
  m_pDevice->PopRenderTargets();
  EXPECT_EQ(Top(), pBase);
}

TEST_F(PostEffectKitTest, CaptureOutsideTheSceneReportsFailureAndPushesNothing) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  // Closing the scene makes Begin fail. The capture must then remember that it pushed nothing, so
  // that the matching End does not pop a set belonging to somebody else.
  m_pDevice->EndScene();
  CPostEffectCapture capture;
  EXPECT_FALSE(capture.Begin(m_pDevice, pCapture->GetSurface(0), nullptr, CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  EXPECT_FALSE(capture.IsPushed());
  EXPECT_FALSE(capture.End(m_pDevice));
  EXPECT_FALSE(capture.Begin(m_pDevice, nullptr, nullptr, CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
}

}  // namespace
}  // namespace zeb2
