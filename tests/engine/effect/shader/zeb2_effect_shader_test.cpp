// The programmable effect shader over the test effect library (one pass per render
// kind): its making and constant mapping, the frame constants it derives from the
// camera and its textures, the draw routine each render kind gets, the frame-buffer
// copies and stencil references, and what it puts back at the frame's end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_format.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_formats.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/byte_array_stream.h"
#include "platform/window.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2::test {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

// An accessory kind with nothing of its own, so that a library naming it makes the
// decorated form of the shader.
class CPlainAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  // This name has to equal the accessory name the decorated-form test pushes into its library; if
  // the two differ, this creator no longer matches the entry.
  CPlainAccessoryCreator() : CShaderAccessoryCreator("EffectTestPlain") {}
  // The size reported here must cover the type Construct builds in the caller's memory. Both name
  // CShaderAccessory, so changing one to a derived type means changing the other as well.
  uint32_t GetObjectSize(const uint8_t*, const CShaderFile*) const override { return sizeof(CShaderAccessory); }
  CShaderAccessory* Construct(void* pMemory, const uint8_t*, const CShaderFile*) const override {
    return new (pMemory) CShaderAccessory();
  }
};

// Fixture that keeps one plain shader over the test library and an open scene for each test.
// Textures and texture sets made through its helpers are recorded in its vectors and released in
// TearDown, so a test must not release them itself.
class ZEB2EffectShaderTest : public EffectSlotTest {
 protected:
  void SetUp() override {
    EffectSlotTest::SetUp();
    ASSERT_TRUE(m_Renderer.Setup(m_pDevice));
    // The scene is opened here because the tests draw without opening one themselves; TearDown
    // closes it.
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
    m_pShader = Make(tools::MakeEffectShaderLibrary());
    ASSERT_NE(m_pShader, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when a fatal assertion has cut SetUp short, hence the checks
    // on the device and the shader.
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    if (m_pShader != nullptr) CDX9System::ReleaseResource(m_pShader);
    m_pShader = nullptr;
    // Sets go before the textures, since TextureSet stores pointers to the textures' entries in
    // them.
    for (CDX9TexContext* p : m_sets) CDX9System::ReleaseResource(p);
    for (CDX9Texture* p : m_textures) {
      // A draw may have left the texture bound, so the device lets go of it before the fixture
      // drops its reference.
      m_pDevice->UnbindTexture(p->GetEntry());
      CDX9System::ReleaseResource(p);
    }
    // Checked only after m_pShader has been released: a test that makes a second shader and
    // forgets its last Release shows up here.
    EXPECT_EQ(CShaderStateManager::Get(), nullptr) << "the state manager outlived its shaders";
    EffectSlotTest::TearDown();
  }

  // Serialises the library and reads it back through a stream. Both the bytes and the stream end
  // with this call, so the shader must not need them later. The caller owns the reference
  // returned, which can be null.
  CZEB2EffectShader* Make(const tools::SLhszLibrary& lib) {
    const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    return CreateZEB2EffectShader(m_pDevice, &stream);
  }

  // A built, unlocked slot with one quad per format row.
  S_EFFECT_DISPLAY_SLOT* SlotOfRows(const std::vector<uint32_t>& rows, CDX9TexContext* pSet = nullptr,
                                    uint32_t dwBlend = 0) {
    // Each quad takes four vertices, with four to spare: three rows ask for 16.
    S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(4 * static_cast<uint32_t>(rows.size()) + 4, 300);
    std::vector<void*> items;
    for (uint32_t row : rows) {
      S_EFFECT_QUAD_PRIM q{Shape(0, row), {0, 0, 0, 1}};
      q.shape.head.wBlend = static_cast<uint16_t>(dwBlend);
      // The chain holds pointers to its items, and q ends with each turn of the loop, so the
      // pointer Keep returns is stored and not the address of q.
      items.push_back(Keep(q));
    }
    Build(pSlot, Chain(items, pSet));
    Unlock(pSlot);
    return pSlot;
  }

  // Makes an A8R8G8B8 texture with one level, as a render target when it is to receive a
  // frame-buffer copy. The fixture keeps the reference; a test that needs the texture longer than
  // a call can hold the plain pointer until TearDown.
  CDX9Texture* Texture(uint32_t w, uint32_t h, bool bTarget = false) {
    CDX9Texture* p = bTarget ? m_pDevice->CreateRenderTargetTexture(w, h, 1, kDX9FormatA8R8G8B8, 0)
                             : m_pDevice->CreateTexture(w, h, 1, kDX9FormatA8R8G8B8);
    EXPECT_NE(p, nullptr);
    m_textures.push_back(p);
    return p;
  }
  CDX9TexContext* TextureSet(uint32_t n) {
    CDX9TexContext* pSet = m_pDevice->CreateTexContext(n, n, 0);
    m_sets.push_back(pSet);
    for (uint32_t i = 0; i < n; ++i) pSet->GetEntryPointers()[i] = Texture(2, 2)->GetEntry();
    return pSet;
  }

  // Points into the live parameter block and is not a snapshot: a pointer taken once shows the
  // values of later PrepareFrame calls too. It suits parameters stored inline as floats; matrices
  // are reached through value.ext.p instead.
  const float* Param(uint32_t i) const { return m_pShader->GetParamBlock()->GetParam(i)->value.af; }
  size_t Count(GfxCall call) const { return Log().Count(call); }

  CZEB2EffectShader* m_pShader = nullptr;
  std::vector<CDX9TexContext*> m_sets;
  std::vector<CDX9Texture*> m_textures;
};

TEST_F(ZEB2EffectShaderTest, MadeFromTheLibraryWithItsParametersAndConstantMapping) {
  CShaderParamBlock* pBlock = m_pShader->GetParamBlock();
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pBlock->GetParamCount(), CZEB2EffectShader::kParamCount);
  // Only the low byte of the result is compared with the parameter's index, 3; the bits above it
  // are masked off.
  EXPECT_EQ(CShaderParamBlock::FindParam(pBlock->GetDescription(), "vDDot") & 0xFF, 3);
  // Vertex: mW2V, zbias, vDPort, vSPort, bSPos; pixel: mV2E, envscale, vDDot.
  EXPECT_EQ(m_pShader->GetVertexRegisterCount(), 5u);
  EXPECT_EQ(m_pShader->GetPixelRegisterCount(), 3u);
  // A mask of all ones counts the registers of every parameter in the block, so the shader's own
  // counts must agree with a full recount.
  EXPECT_EQ(m_pShader->GetVertexRegisterCount(), CountMappedRegistersFirst(pBlock, ~0ull));
  EXPECT_EQ(m_pShader->GetPixelRegisterCount(), CountMappedRegistersSecond(pBlock, ~0ull));
  EXPECT_EQ(m_pShader->GetVertexUnmappedMask(), 0u);
  // The mask carries one bit per pass, at the position of its render kind, so a single pixel
  // constant without a parameter sets exactly one bit. The vertex side has none.
  EXPECT_EQ(m_pShader->GetPixelUnmappedMask(), 1ull << tools::kEffectKindWithUnmappedConstant);
  EXPECT_EQ(m_pShader->GetPassCount(), 27u);
  // Selecting variants rebuilds the mapping.
  EXPECT_TRUE(m_pShader->SetKey0(0));
  EXPECT_EQ(m_pShader->GetPixelUnmappedMask(), 1ull << tools::kEffectKindWithUnmappedConstant);

  // Bytes that are no library make no shader.
  const uint8_t kJunk[64] = {'L', 'H', 'S', 'Z'};
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(kJunk, 0, sizeof kJunk));
  // The junk begins with the letters LHSZ and is zero after them, so a matching start is not
  // enough: creation has to return null and not a half-made shader.
  EXPECT_EQ(CreateZEB2EffectShader(m_pDevice, &stream), nullptr);
}

TEST_F(ZEB2EffectShaderTest, ALibraryWithAccessoriesMakesTheDecoratedFormWhichGivesItsBlockBack) {
  // The creator is not passed to Make. It is constructed before the library is read and stays in
  // scope until the decorated shader has been released.
  CPlainAccessoryCreator creator;
  tools::SLhszLibrary lib = tools::MakeEffectShaderLibrary();
  lib.aAccessories.push_back({"EffectTestPlain", 0, {}});
  // The slot is built before the allocator's figures are taken, so that its own allocations do not
  // count in the comparison at the end.
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfRows({0});
  IMemoryAllocator* pAllocator = m_pDevice->GetDeviceAllocator();
  const uint32_t dwUsed = pAllocator->GetUsedSize();
  const int32_t nBlocks = pAllocator->CountBlocks();
  CZEB2EffectShader* pDecorated = Make(lib);
  ASSERT_NE(pDecorated, nullptr);
  EXPECT_NE(dynamic_cast<CShaderDecorator<CZEB2EffectShader>*>(pDecorated), nullptr);
  // Drawn through the effect-shader interface like the plain form.
  EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, pDecorated, nullptr, 0));
  // The shader starts with one reference, so the counts run 2, 1, 0. The last Release destroys it,
  // and pDecorated must not be used after that.
  EXPECT_EQ(pDecorated->AddRef(), 2);
  EXPECT_EQ(pDecorated->Release(), 1);
  EXPECT_EQ(pDecorated->Release(), 0);
  // Equal size and block count show that the decorated form returned its memory, and that the draw
  // in between left nothing allocated on the device allocator.
  EXPECT_EQ(pAllocator->GetUsedSize(), dwUsed);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
}

TEST_F(ZEB2EffectShaderTest, AKindWithoutAPassDrawsNothingAndDoesNotFailTheFrame) {
  // Rows 0, 19 (kind 14, no vertex program), 0, and a record of kind 30.
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfRows({0, 19, 0, 0});
  // The library has 27 passes, kinds 0 to 26, so 30 lies past the last one. It is written straight
  // into the built record because the renderer takes the kind from the format row.
  pSlot->pRecords[3].dwRenderKind = 30;
  Log().Clear();
  EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  const std::vector<GfxLogRecord> draws = Calls(GfxCall::DrawPrimitive);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].a[1], 0u);
  // Argument 1 of DrawPrimitive is the start vertex. The skipped second record still owns vertices
  // 4 to 7, so the third record starts at 2 x 4 = 8.
  EXPECT_EQ(draws[1].a[1], 8u);
  EXPECT_EQ(draws[0].hr, plat::D3D_OK);
  m_pShader->PrepareFrame(&m_Renderer, &pSlot->camera, nullptr, nullptr, 0, 0);
  // Begin is called by hand here, which needs the frame prepared first. Kind 27 is the first one
  // past the last pass, the edge of the range check.
  m_pShader->Begin(&m_Renderer, 27);
  EXPECT_EQ(m_pShader->GetDrawRoutine(), &IEffectShader::DrawNothing);
  m_pShader->Begin(&m_Renderer, 14);
  EXPECT_EQ(m_pShader->GetDrawRoutine(), &IEffectShader::DrawNothing);
  // A kind with a pass, begun after two without one, must get a real routine again: the empty
  // routine may not stick from one Begin to the next.
  m_pShader->Begin(&m_Renderer, 0);
  EXPECT_NE(m_pShader->GetDrawRoutine(), &IEffectShader::DrawNothing);
  m_pShader->End(&m_Renderer);
  m_pShader->EndFrame(&m_Renderer);
}

TEST_F(ZEB2EffectShaderTest, FrameBufferKindsCopyOncePerSlotOrAtEveryBeginForId2) {
  CDX9Texture* pTarget = Texture(640, 480, true);
  // Kinds 18, 0, 18: two runs of 18 in one slot.
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfRows({23, 0, 23});
  m_pShader->SetSecondTexture(pTarget, 1, nullptr, false);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // The second run of kind 18 reuses the copy made for the first, although a run of kind 0 lies
  // between them.
  EXPECT_EQ(Count(GfxCall::StretchRect), 1u);
  EXPECT_EQ(Calls(GfxCall::DrawPrimitive).size(), 3u);
  // A second slot in the same frame copies again.
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // The log is not cleared between the two draws, so this is one copy for each slot and not two
  // for the second.
  EXPECT_EQ(Count(GfxCall::StretchRect), 2u);
  EXPECT_EQ(m_pShader->GetFlags() & CZEB2EffectShader::kFlagFrameCopied, CZEB2EffectShader::kFlagFrameCopied);

  m_pShader->SetSecondTexture(pTarget, 2, nullptr, false);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // With id 2 the same slot copies at each of its two runs of kind 18; the log was cleared just
  // before, so both copies belong to this draw.
  EXPECT_EQ(Count(GfxCall::StretchRect), 2u);

  m_pShader->SetSecondTexture(pTarget, 0, nullptr, false);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // Id 0 turns the copying off even though a target texture is still given.
  EXPECT_EQ(Count(GfxCall::StretchRect), 0u);

  // The copy target is the effect texture of kinds 18 to 20, on the pass's sampler 1.
  m_pShader->SetSecondTexture(pTarget, 1, nullptr, false);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  bool bBound = false;
  for (const GfxLogRecord& r : Calls(GfxCall::SetTexture)) bBound |= r.a[0] == 1 && r.p[0] == pTarget->GetD3DTexture();
  EXPECT_TRUE(bBound);
  EXPECT_EQ(m_pShader->GetEffectSampler(), 1u);
  m_pShader->SetSecondTexture(nullptr, 0, nullptr, false);
}

TEST_F(ZEB2EffectShaderTest, Kind20DrawsTwiceAndTheTwoDrawKindsDependOnTheBlend) {
  // Row 25: kind 20, two passes.
  EXPECT_EQ(EffectRenderKindTable[25], 20u);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(SlotOfRows({25}), m_pShader, nullptr, 0));
  // One record, two draws: the count comes from the kind's draw routine and not from the number of
  // records in the slot.
  EXPECT_EQ(Calls(GfxCall::DrawPrimitive).size(), 2u);
  // Row 23 (kind 18): once.
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(SlotOfRows({23}), m_pShader, nullptr, 0));
  EXPECT_EQ(Calls(GfxCall::DrawPrimitive).size(), 1u);
  // Row 11 (kind 8) with blend 0: alpha blended in pass 5, then additively; blend 2: once.
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(SlotOfRows({11}), m_pShader, nullptr, 0));
  EXPECT_EQ(Calls(GfxCall::DrawPrimitive).size(), 2u);
  EXPECT_EQ(m_pDevice->GetBlendMode() != 0x4110400u, true);  // DrawSlot put the blend mode back
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(SlotOfRows({11}, nullptr, 2), m_pShader, nullptr, 0));
  // The row and the kind are the same as before; only the blend field of the quad differs, and it
  // alone removes the second draw.
  EXPECT_EQ(Calls(GfxCall::DrawPrimitive).size(), 1u);
}

TEST_F(ZEB2EffectShaderTest, TwoTextureKindsTakeTheNextTextureOnTheSecondSampler) {
  CDX9TexContext* pSet = TextureSet(2);
  // Row 7: kind 3 (plain); row 6 texture 0 -> kind 2. Kind 6 is row 9 (point size).
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfRows({9}, pSet);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // Gives the texture set last on a stage, or null if none was set, because later calls override
  // earlier ones. It reads the log when called, so it serves both draws as long as the log is
  // cleared between them.
  const auto Bound = [&](uint32_t uStage) {
    const void* p = nullptr;
    for (const GfxLogRecord& r : Calls(GfxCall::SetTexture))
      if (r.a[0] == uStage) p = r.p[0];
    return p;
  };
  EXPECT_EQ(Bound(0), pSet->GetEntry(0)->pTexture);
  EXPECT_EQ(Bound(1), pSet->GetEntry(1)->pTexture);
  // Texture 1's next lies past the set: white, never a read beyond it.
  pSlot->pRecords[0].dwPacked = PackEffectDrawWord(4, 0, 1, 4);
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  // The set holds entries 0 and 1, so the one after texture 1 would be entry 2. The renderer's
  // white texture stands in for it.
  EXPECT_EQ(Bound(1), m_Renderer.GetWhiteTexture()->pTexture);
}

TEST_F(ZEB2EffectShaderTest, StencilReferencesRunThroughTheMask) {
  // No Build here: the records are filled in by hand and share the same four vertices, since only
  // the order of the logged calls matters.
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(4, 300);
  Unlock(pSlot);
  pSlot->dwStencilMask = 0xFF;
  // An 8-bit mask allows the references 1 to 255, so 257 records run two past the end and force a
  // wrap.
  pSlot->dwRecordCount = 257;
  for (uint32_t i = 0; i < 257; ++i) pSlot->pRecords[i] = {PackEffectDrawWord(4, 0, 0, 4, 1), 0, 0, 0, nullptr};
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, m_pShader, nullptr, 0));
  std::vector<uint32_t> refs;
  uint32_t dwCurrent = 0;
  // The log is walked in order and each draw is paired with the reference in force at that moment.
  // A draw without a new SetRenderState keeps the previous value, as the device would.
  for (const GfxLogRecord& r : Log().Records()) {
    if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_STENCILREF) dwCurrent = r.a[1];
    if (r.eCall == GfxCall::DrawPrimitive) refs.push_back(dwCurrent);
  }
  ASSERT_EQ(refs.size(), 257u);
  for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(refs[i], i + 1) << i;
  // The 256th draw follows reference 255 and goes back to 1, skipping 0.
  EXPECT_EQ(refs[255], 1u);
  EXPECT_EQ(m_pDevice->GetStencilEnableState(), 0);
  // A frame begins at the mask's lowest bit.
  m_pShader->PrepareFrame(&m_Renderer, &pSlot->camera, nullptr, nullptr, 0, 0x30);
  // 0x30 has bits 4 and 5 set; the lower one, 0x10, is the starting reference.
  EXPECT_EQ(m_pShader->GetStencilReference(), 0x10u);
  m_pShader->EndFrame(&m_Renderer);
}

TEST_F(ZEB2EffectShaderTest, SetMatrixIfChangedMarksOnlyAChange) {
  CShaderParamBlock* pBlock = m_pShader->GetParamBlock();
  S_MATRIX44 m = kIdentity;
  m.m[12] = 5.0f;
  // Cleared before each call, so that a bit found afterwards can only come from that call.
  pBlock->ClearDirtyMask();
  EXPECT_TRUE(SetMatrixIfChanged(pBlock, CZEB2EffectShader::kParamW2V, m));
  EXPECT_EQ(pBlock->GetDirtyMask(), 1ull << CZEB2EffectShader::kParamW2V);
  pBlock->ClearDirtyMask();
  EXPECT_FALSE(SetMatrixIfChanged(pBlock, CZEB2EffectShader::kParamW2V, m));
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // Three steps: m gets -0, its copy z gets +0, and z is stored first. Storing m next must report
  // no change although the two zeros differ in their bits, so the comparison has to be by value
  // and not by memory.
  m.m[12] = -0.0f;
  S_MATRIX44 z = m;
  z.m[12] = 0.0f;
  EXPECT_TRUE(SetMatrixIfChanged(pBlock, CZEB2EffectShader::kParamW2V, z));
  pBlock->ClearDirtyMask();
  EXPECT_FALSE(SetMatrixIfChanged(pBlock, CZEB2EffectShader::kParamW2V, m));  // -0 equals 0
  EXPECT_EQ(pBlock->GetDirtyMask(), 0u);
  // A parameter without matrix storage is left alone.
  EXPECT_FALSE(SetMatrixIfChanged(pBlock, CZEB2EffectShader::kParamZBias, m));
  EXPECT_FALSE(SetMatrixIfChanged(pBlock, 40, m));
  EXPECT_FALSE(SetMatrixIfChanged(nullptr, 0, m));
}

TEST_F(ZEB2EffectShaderTest, FrameConstantsFromTheCamera) {
  const S_CAMERA camera = LookAlongZ({1, 2, -10, 1}, 2.0f, 50.0f);
  ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, nullptr, 5, 0));
  EXPECT_EQ(m_pShader->GetExtra(), 5u);
  // The bias is far / (far - near): with the planes at 2 and 50 that is 50 / 48, about 1.042.
  EXPECT_FLOAT_EQ(Param(CZEB2EffectShader::kParamZBias)[0], 50.0f / 48.0f);
  const float* pW2V = Param(CZEB2EffectShader::kParamW2V);
  // Matrix parameters keep their values behind value.ext.p, so the pointer is checked before it is
  // read.
  ASSERT_NE(m_pShader->GetParamBlock()->GetParam(0)->value.ext.p, nullptr);
  const auto* pView = static_cast<const S_MATRIX44*>(m_pShader->GetParamBlock()->GetParam(0)->value.ext.p);
  EXPECT_TRUE(Matrix44Equal(pView, &camera.m_mView));
  (void)pW2V;
  // mV2E: the camera-to-world rows (the shader's matrix is the identity).
  const auto* pV2E = static_cast<const float*>(m_pShader->GetParamBlock()->GetParam(1)->value.ext.p);
  // Elements 0, 5 and 10 are the diagonal of the rotation part. The camera is only moved, not
  // turned, so they are 1 and the eye's position does not show in them.
  EXPECT_FLOAT_EQ(pV2E[0], 1.0f);
  EXPECT_FLOAT_EQ(pV2E[5], 1.0f);
  EXPECT_FLOAT_EQ(pV2E[10], 1.0f);
  EXPECT_EQ(Param(CZEB2EffectShader::kParamEnvScale)[0], 1.0f);
  m_pShader->EndFrame(&m_Renderer);

  // A shader matrix moves mV2E along.
  S_MATRIX44 turn;
  Matrix44RotationY(&turn, 1.5707964f);
  m_pShader->SetMatrix(turn);
  ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, nullptr, 0, 0));
  // With an unturned camera the rotation in mV2E is the shader's matrix alone, so its elements can
  // be compared with turn directly. pV2E was taken before this frame and still points at the
  // parameter's storage.
  EXPECT_NEAR(pV2E[0], turn.m[0], 1e-6f);
  EXPECT_NEAR(pV2E[2], turn.m[2], 1e-6f);
  m_pShader->EndFrame(&m_Renderer);
}

// The depth-fade pairs: a depth sample made from a view depth d by each pair's rule
// gives d back through vDDot's factors, with the plain [0, 1] range and with the
// viewport's depth range.
TEST_F(ZEB2EffectShaderTest, DepthFadeFactorsGiveTheViewDepthBackForEachPair) {
  const float n = 2.0f;
  const float f = 50.0f;
  const S_CAMERA camera = LookAlongZ({0, 0, -10, 1}, n, f);
  CDX9Texture* pDepth = Texture(64, 64);
  struct {
    float zmin, zmax;
    bool bRange;
  } kRanges[] = {{0.0f, 1.0f, false}, {0.25f, 0.75f, true}};
  for (const auto& range : kRanges) {
    // Ids go in pairs through (id + 1) / 2: 1 and 2 give rule 1, 3 and 4 rule 2, 5 and 6 rule 3, 7
    // and 8 rule 4. Id 9 gives 5, which has no rule, and covers the default.
    for (uint32_t id = 1; id <= 9; ++id) {
      m_pShader->SetTexture(pDepth, id, nullptr, false, range.bRange);
      plat::D3DVIEWPORT9 vp{0, 0, 640, 480, range.zmin, range.zmax};
      // Set before PrepareFrame, because the factors are worked out there from the viewport's
      // depth range when the range flag is on.
      D3D()->SetViewport(&vp);
      ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, nullptr, 0, 0));
      const float* k = Param(CZEB2EffectShader::kParamDepthFade);
      for (float d : {2.5f, 10.0f, 45.0f}) {
        float zRaw = 0.0f;
        switch ((id + 1) / 2) {
          // The perspective depth: for d = 10 with planes 2 and 50 it is 50 x 8 / (10 x 48) =
          // 0.833. Rule 4 is the same curve written with reciprocals, (0.5 - 0.1) / (0.5 - 0.02) =
          // 0.833, but its factors are laid out for another inverse.
          case 1: zRaw = f * (d - n) / (d * (f - n)); break;
          // The two linear rules differ in where zero lies: at d = 10 this one gives 10 / 50 =
          // 0.2, measured from the eye, while rule 3 gives 8 / 48 = 0.167, measured from the near
          // plane.
          case 2: zRaw = d / f; break;
          case 3: zRaw = (d - n) / (f - n); break;
          case 4: zRaw = (1.0f / n - 1.0f / d) / (1.0f / n - 1.0f / f); break;
          default: break;
        }
        // Squeezes the raw depth into the viewport's range: 0.833 becomes 0.25 + 0.833 x 0.5 =
        // 0.667. The factors must undo this step as well as the rule itself.
        const float z = range.zmin + zRaw * (range.zmax - range.zmin);
        float dBack = 0.0f;
        switch ((id + 1) / 2) {
          // With the plain range and d = 10, factors of 100 / 48 and 50 / 48 give 2.083 / (1.042 -
          // 0.833) = 10.
          case 1: dBack = k[0] / (k[1] - z); break;
          case 2:
          case 3: dBack = k[0] * z + k[1]; break;
          case 4: dBack = 1.0f / (k[0] - k[1] * z); break;
          default: break;
        }
        // Id 9 has no inverse, so dBack means nothing for it; the first and last factors must be
        // zero and not left over from id 8.
        if (id <= 8) {
          // The tolerance grows with the depth, 0.01 at d = 10 and 0.045 at d = 45, as a fixed one
          // would be too loose near the eye or too tight far away.
          EXPECT_NEAR(dBack, d, 1e-3f * d) << "id " << id << " d " << d << " range " << range.bRange;
          EXPECT_EQ(k[2], n);
          EXPECT_EQ(k[3], f);
        } else {
          EXPECT_EQ(k[0], 0.0f);
          EXPECT_EQ(k[3], 0.0f);
        }
      }
      m_pShader->EndFrame(&m_Renderer);
    }
  }
  m_pShader->SetTexture(nullptr, 0, nullptr, false, false);
}

TEST_F(ZEB2EffectShaderTest, ScreenMappingToTheTexturesRectangle) {
  const S_CAMERA camera = LookAlongZ();
  CDX9Texture* pMain = Texture(256, 128);
  const plat::RECT rect = {64, 32, 192, 96};  // 128 x 64 texels
  m_pShader->SetTexture(pMain, 0, &rect, false, false);
  // The viewport is as large as the rectangle, 128 x 64, so one screen pixel covers one texel.
  plat::D3DVIEWPORT9 vp{0, 0, 128, 64, 0.0f, 1.0f};
  D3D()->SetViewport(&vp);
  ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, nullptr, 0, 0));
  // The vector holds scales in x and y, then offsets in x and y. Here the x scale is 64 / 256 =
  // 0.25 and the x offset 128.5 / 256, which the two edge checks pin down together. The half texel
  // is there because Direct3D 9 puts pixel centres on whole coordinates and texel centres on
  // halves.
  const float* p = Param(CZEB2EffectShader::kParamMainPort);
  // The left edge of the screen (ndc -1) is texel 64 + 0.5, the right edge 192 + 0.5.
  EXPECT_FLOAT_EQ((-1.0f * p[0] + p[2]) * 256.0f, 64.5f);
  EXPECT_FLOAT_EQ((1.0f * p[0] + p[2]) * 256.0f, 192.5f);
  // The top (ndc +1) is texel row 32 + 0.5.
  EXPECT_FLOAT_EQ((1.0f * p[1] + p[3]) * 128.0f, 32.5f);
  m_pShader->EndFrame(&m_Renderer);
  // With the mode flag: half a texel of a fixed mapping.
  m_pShader->SetTexture(pMain, 0, &rect, true, false);
  ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, nullptr, 0, 0));
  // p still points at the parameter and now shows the second frame. The rectangle is passed as
  // before but no longer counts: the x scale is 0.5, where the rectangle gave 0.25.
  EXPECT_FLOAT_EQ(p[0], 0.5f);
  EXPECT_FLOAT_EQ(p[2], 0.5f + 0.5f / 256.0f);
  EXPECT_FLOAT_EQ(p[3], 0.5f + 0.5f / 128.0f);
  m_pShader->EndFrame(&m_Renderer);
  m_pShader->SetTexture(nullptr, 0, nullptr, false, false);
}

// An annotation record: word 9 holds the offset of the ";"-separated text.
std::vector<uint8_t> AnnotationRecord(const char* pszText) {
  // A null text leaves the offset at 0, which stands for a record without text, unlike an empty
  // string, which would get offset 40.
  const std::string text = pszText != nullptr ? pszText : "";
  std::vector<uint8_t> record(40 + text.size() + 1, 0);
  const uint32_t dwOffset = pszText != nullptr ? 40 : 0;
  // Word 9 starts at byte 36 and is the last of the ten header words, so the text begins right
  // after it at byte 40. The zero fill supplies the terminator.
  std::memcpy(record.data() + 36, &dwOffset, 4);
  for (size_t i = 0; i < text.size(); ++i) record[40 + i] = static_cast<uint8_t>(text[i]);
  return record;
}

TEST_F(ZEB2EffectShaderTest, TheAccessoryNotificationKeepsItsTextureAndScale) {
  CDX9Texture* pAccessory = Texture(4, 4);
  const std::vector<uint8_t> withScale = AnnotationRecord("2.5;other");
  const std::vector<uint8_t> without = AnnotationRecord(nullptr);
  const std::vector<uint8_t> notANumber = AnnotationRecord("scale");
  m_pShader->Notify(CZEB2EffectShader::kNotifyAccessory, reinterpret_cast<uintptr_t>(withScale.data()),
                    reinterpret_cast<uintptr_t>(pAccessory));
  // Only the text before the first semicolon is read as the scale.
  EXPECT_EQ(Param(CZEB2EffectShader::kParamEnvScale)[0], 2.5f);
  // One reference is the fixture's and one the shader's.
  EXPECT_EQ(pAccessory->GetRefCount(), 2);
  EXPECT_EQ(m_pShader->GetAccessoryTexture(), pAccessory->GetEntry());
  m_pShader->Notify(CZEB2EffectShader::kNotifyAccessory, reinterpret_cast<uintptr_t>(without.data()),
                    reinterpret_cast<uintptr_t>(pAccessory));
  EXPECT_EQ(Param(CZEB2EffectShader::kParamEnvScale)[0], 1.0f);
  // Text that is no number falls back to a scale of 1, and the null texture makes the shader give
  // up its reference, which the count of 1 below confirms.
  m_pShader->Notify(CZEB2EffectShader::kNotifyAccessory, reinterpret_cast<uintptr_t>(notANumber.data()), 0);
  EXPECT_EQ(Param(CZEB2EffectShader::kParamEnvScale)[0], 1.0f);
  EXPECT_EQ(pAccessory->GetRefCount(), 1);
  // Other kinds are not the shader's.
  m_pShader->Notify(3, reinterpret_cast<uintptr_t>(withScale.data()), reinterpret_cast<uintptr_t>(pAccessory));
  // The scale would be 2.5 and the texture set if kind 3 had been taken; both keep what the
  // previous notification left.
  EXPECT_EQ(Param(CZEB2EffectShader::kParamEnvScale)[0], 1.0f);
  EXPECT_EQ(m_pShader->GetAccessoryTexture(), nullptr);

  // Records without a texture set draw their second texture from the accessory.
  m_pShader->Notify(CZEB2EffectShader::kNotifyAccessory, 0, reinterpret_cast<uintptr_t>(pAccessory));
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(SlotOfRows({10}), m_pShader, nullptr, 0));
  const void* pSecond = nullptr;
  for (const GfxLogRecord& r : Calls(GfxCall::SetTexture))
    if (r.a[0] == 1) pSecond = r.p[0];
  EXPECT_EQ(pSecond, pAccessory->GetD3DTexture());
  m_pShader->Notify(CZEB2EffectShader::kNotifyAccessory, 0, 0);
}

TEST_F(ZEB2EffectShaderTest, FrameLightsInViewSpaceUpToThePassCountsAndPutBackAtTheEnd) {
  CShaderStateManager* pManager = CShaderStateManager::Get();
  ASSERT_NE(pManager, nullptr);
  // Remembered so that the end of the test can check that EndFrame puts this very pointer back.
  const S_SCENE_LIGHT_SET* pBefore = pManager->GetLightSet();
  // A camera turned a quarter about y: world x is view -z.
  S_CAMERA camera = LookAlongZ();
  S_MATRIX44 world;
  Matrix44RotationY(&world, 1.5707964f);
  // The view matrix is the inverse of the camera's placement in the world, and a rotation can take
  // the rigid inverse.
  Matrix44InverseRigid(&camera.m_mView, &world);
  // Two vectors per light, direction then colour: light i has its direction at 2i and its colour
  // at 2i + 1.
  const S_VECTOR4 directional[6] = {{1, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 0}, {2, 2, 2, 1}, {0, 0, 1, 0}, {3, 3, 3, 1}};
  S_SCENE_LIGHT_SET lights{};
  lights.summary.adwCount[kLightGroupDirectional] = 3;
  lights.summary.apGroup[kLightGroupDirectional] = directional;
  lights.summary.vAmbient = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_TRUE(m_pShader->PrepareFrame(&m_Renderer, &camera, nullptr, &lights, 0, 0));
  // During the frame the manager points at the shader's own light set and not at the caller's,
  // which stays in world space.
  EXPECT_EQ(pManager->GetLightSet(), &m_pShader->GetFrameLights());
  const S_SCENE_LIGHT_SUMMARY& s = m_pShader->GetFrameLights().summary;
  // Two directional lights (the pass's count), the first turned into view space.
  ASSERT_EQ(s.adwCount[kLightGroupDirectional], tools::kEffectLibraryLightCounts[0]);
  S_VECTOR4 expected;
  // Transformed as a normal because a direction must turn with the view but not take its
  // translation.
  Vec4TransformNormal(&expected, &camera.m_mView, &directional[0]);
  EXPECT_NEAR(s.apGroup[kLightGroupDirectional][0].x, expected.x, 1e-6f);
  EXPECT_NEAR(s.apGroup[kLightGroupDirectional][0].z, expected.z, 1e-6f);
  EXPECT_EQ(s.apGroup[kLightGroupDirectional][3].y, 2.0f);  // the second light's colour
  // No spot light in the frame: the pass's one entry is neutral.
  ASSERT_EQ(s.adwCount[kLightGroupSpot], 1u);
  EXPECT_EQ(s.apGroup[kLightGroupSpot][1].z, 1.0f);
  EXPECT_EQ(s.apGroup[kLightGroupSpot][2].x, 0.0f);
  EXPECT_EQ(s.adwCount[kLightGroupPoint], 0u);
  // The ambient colour has no direction and passes through unchanged.
  EXPECT_EQ(s.vAmbient.x, 0.5f);
  m_pShader->EndFrame(&m_Renderer);
  EXPECT_EQ(pManager->GetLightSet(), pBefore);
  EXPECT_EQ(pManager->GetCurrentShader(), nullptr);
}

}  // namespace
}  // namespace zeb2::test
