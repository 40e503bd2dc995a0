// The creators of the effect shader pack's items: the class each builds, plain or
// decorated by the accessories its library names, the parameter count of each, the
// libraries they refuse with nothing kept, the decorator's order around its
// accessories, and the commit steps and pass choice of the three game effect shaders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effect/shaders/effect_shader_loaders.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/memory_allocator.h"
#include "tests/effect/effect_draw_fixture.h"
#include "tools/effect/effect_shader_items.h"
#include "tools/engine/effect/effect_shader_library.h"

namespace effect_draw_test {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

// What the test accessories saw, in order.
std::vector<std::string> g_aEvents;
const zeb2::CShader* g_pSeenShader = nullptr;

// An accessory with two parameters of its own that notes its Begin and End and what
// the shader looked like then: whether it was the state manager's current shader
// (its class's Begin has run) and whether it still held its textures (its class's End
// has not).
class CNotingAccessory final : public zeb2::CShaderAccessory {
 public:
  const zeb2::S_SHADER_PARAM_DESC* Initialize(const zeb2::S_SHADER_PARAM_DESC* pPrevious) override {
    const uint32_t dwFirst = pPrevious != nullptr ? pPrevious->dwFirst + pPrevious->dwCount : 0;
    m_Desc = {pPrevious, dwFirst, 2, kEntries};
    return &m_Desc;
  }
  bool Begin(zeb2::CShader* pShader) override {
    g_pSeenShader = pShader;
    zeb2::CShaderStateManager* pManager = pShader->GetStateManager();
    g_aEvents.push_back(pManager != nullptr && pManager->GetCurrentShader() == pShader ? "begin after class"
                                                                                         : "begin before class");
    return true;
  }
  void End(zeb2::CShader* pShader) override {
    g_aEvents.push_back(pShader->GetBoundTextures() != nullptr ? "end before class" : "end after class");
  }

 private:
  static constexpr zeb2::S_SHADER_PARAM_ENTRY kEntries[2] = {
      {"accA", zeb2::kShaderParamPixel, zeb2::kShaderParamFloat, 0},
      {"accB", zeb2::kShaderParamPixel, zeb2::kShaderParamFloat4, 0},
  };
  zeb2::S_SHADER_PARAM_DESC m_Desc{};
};

class CNotingCreator final : public zeb2::CShaderAccessoryCreator {
 public:
  CNotingCreator() : zeb2::CShaderAccessoryCreator("EffectLoaderNoting") {}
  uint32_t GetParamCount(const uint8_t*, const zeb2::CShaderFile*) const override { return 2; }
  uint32_t GetObjectSize(const uint8_t*, const zeb2::CShaderFile*) const override { return sizeof(CNotingAccessory); }
  zeb2::CShaderAccessory* Construct(void* pMemory, const uint8_t*, const zeb2::CShaderFile*) const override {
    return new (pMemory) CNotingAccessory();
  }
};

struct S_ITEM {
  uint32_t dwItem;
  uint32_t dwOwnParams;  // the class's own and base parameters
  bool bEffectShader;
  // Whether the shader is the decorated form of its class.
  std::function<bool(zeb2::CShader*)> isDecorated;
};

template <class T>
std::function<bool(zeb2::CShader*)> DecoratedOf() {
  return [](zeb2::CShader* p) { return dynamic_cast<zeb2::CShaderDecorator<T>*>(p) != nullptr; };
}

const std::vector<S_ITEM>& Items() {
  static const std::vector<S_ITEM> items = {
      {1, 8, true, DecoratedOf<zeb2::CZEB2EffectShader>()},
      {2, 8, true, DecoratedOf<Effect::CSoftEffectShader>()},
      {3, 8, true, DecoratedOf<Effect::CFrameBufferEffectShader>()},
      {4, 14, true, DecoratedOf<Effect::CPTShimmerEffectShader>()},
      {5, 4, false, DecoratedOf<Effect::CBBHNoiseEffectShader>()},
      {6, 5, false, DecoratedOf<Effect::CBBShimmerEffectShader>()},
      {7, 3, false, DecoratedOf<Effect::CBBConcentrationEffectShader>()},
      {9, 5, false, DecoratedOf<Effect::CPostEffectHNoiseShader>()},
      {10, 4, false, DecoratedOf<Effect::CPostEffectDepressionShader>()},
      {11, 2, false, DecoratedOf<Effect::CPostEffectColorFilterShader>()},
  };
  return items;
}

tools::SLhszLibrary LibraryOf(uint32_t dwItem) {
  if (dwItem == 4) return tools::MakeShimmerEffectShaderLibrary();
  return dwItem <= 3 ? tools::MakeEffectShaderLibrary() : tools::MakeScreenEffectShaderLibrary(dwItem);
}

class EffectShaderLoaderTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    g_aEvents.clear();
    g_pSeenShader = nullptr;
  }
  void TearDown() override {
    for (zeb2::CShader* p : m_apMade) zeb2::CDX9System::ReleaseResource(p);
    m_apMade.clear();
    EffectDrawTest::TearDown();
  }

  // The item's shader from the bytes, kept for release; the effect-shader face too.
  zeb2::CShader* Load(uint32_t dwItem, const std::vector<uint8_t>& abyLibrary, zeb2::IEffectShader** ppFace = nullptr) {
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyLibrary.data(), 0, static_cast<uint32_t>(abyLibrary.size()));
    zeb2::IEffectShader* pFace = nullptr;
    zeb2::CShader* pShader = Effect::LoadEffectShaderItem(dwItem, m_pDevice, &stream, &pFace);
    stream.Close();
    if (ppFace != nullptr) *ppFace = pFace;
    if (pShader != nullptr) m_apMade.push_back(pShader);
    return pShader;
  }
  int32_t DeviceBlocks() const { return m_pDevice->GetDeviceAllocator()->CountBlocks(); }

  std::vector<zeb2::CShader*> m_apMade;
};

TEST_F(EffectShaderLoaderTest, EachItemBuildsItsClassWithItsParameterCountPlainOrDecorated) {
  CNotingCreator creator;
  const int32_t nBaseline = DeviceBlocks();
  for (const S_ITEM& item : Items()) {
    SCOPED_TRACE(item.dwItem);
    // No accessory record with a creator: the plain class, its own parameters only.
    tools::SLhszLibrary lib = LibraryOf(item.dwItem);
    lib.aAccessories.push_back({"NobodyMakesThis", 0, {}});
    zeb2::IEffectShader* pFace = nullptr;
    zeb2::CShader* pPlain = Load(item.dwItem, tools::BuildLhszLibrary(lib), &pFace);
    ASSERT_NE(pPlain, nullptr);
    EXPECT_FALSE(item.isDecorated(pPlain));
    EXPECT_EQ(pPlain->GetParamBlock()->GetParamCount(), item.dwOwnParams);
    EXPECT_EQ(pPlain->FindAccessory("NobodyMakesThis"), nullptr);
    EXPECT_EQ(pFace != nullptr, item.bEffectShader);
    if (pFace != nullptr) {
      EXPECT_EQ(dynamic_cast<void*>(pFace), dynamic_cast<void*>(pPlain));
    }

    // Two accessories of two parameters each: B + the class's count, the decorated form.
    lib.aAccessories = {{"EffectLoaderNoting", 0, {}}, {"EffectLoaderNoting", 0, {}}};
    zeb2::CShader* pDecorated = Load(item.dwItem, tools::BuildLhszLibrary(lib));
    ASSERT_NE(pDecorated, nullptr);
    EXPECT_TRUE(item.isDecorated(pDecorated));
    EXPECT_EQ(pDecorated->GetParamBlock()->GetParamCount(), item.dwOwnParams + 4);
    EXPECT_NE(pDecorated->FindAccessory("EffectLoaderNoting"), nullptr);
  }
  // Released through either face, plain and decorated shaders give their whole block back.
  for (zeb2::CShader* p : m_apMade) {
    if (auto* pEffect = dynamic_cast<zeb2::CZEB2EffectShader*>(p)) {
      static_cast<zeb2::IEffectShader*>(pEffect)->Release();
    } else {
      zeb2::CDX9System::ReleaseResource(p);
    }
  }
  m_apMade.clear();
  EXPECT_EQ(DeviceBlocks(), nBaseline);
}

TEST_F(EffectShaderLoaderTest, RefusedLibrariesKeepNothing) {
  const int32_t nBaseline = DeviceBlocks();
  for (const S_ITEM& item : Items()) {
    SCOPED_TRACE(item.dwItem);
    // A required accessory kind nobody registered.
    tools::SLhszLibrary lib = LibraryOf(item.dwItem);
    lib.aAccessories.push_back({"NobodyMakesThis", 2, {}});
    EXPECT_EQ(Load(item.dwItem, tools::BuildLhszLibrary(lib)), nullptr);
    // Program and key counts beyond the body.
    tools::SLhszLayout layout;
    std::vector<uint8_t> abyBytes = tools::BuildLhszLibrary(LibraryOf(item.dwItem), &layout);
    std::vector<uint8_t> abyPrograms = abyBytes;
    tools::PatchLhszU32(abyPrograms, offsetof(zeb2::S_SHADER_FILE_HEADER, dwPixelProgramCount), 0x10000);
    EXPECT_EQ(Load(item.dwItem, abyPrograms), nullptr);
    std::vector<uint8_t> abyKeys = abyBytes;
    tools::PatchLhszU32(abyKeys, offsetof(zeb2::S_SHADER_FILE_HEADER, adwKeyCount) + 4 * 4, 0x100000);
    EXPECT_EQ(Load(item.dwItem, abyKeys), nullptr);
    // Another magic; a stream cut inside the body.
    std::vector<uint8_t> abyMagic = abyBytes;
    abyMagic[0] = 'X';
    EXPECT_EQ(Load(item.dwItem, abyMagic), nullptr);
    EXPECT_EQ(Load(item.dwItem, std::vector<uint8_t>(abyBytes.begin(), abyBytes.begin() + abyBytes.size() / 2)),
              nullptr);
    EXPECT_EQ(DeviceBlocks(), nBaseline);
  }
  // An accessory whose creation fails: the decorated object goes again.
  class CFailingCreator final : public zeb2::CShaderAccessoryCreator {
   public:
    CFailingCreator() : zeb2::CShaderAccessoryCreator("EffectLoaderFailing") {}
    uint32_t GetObjectSize(const uint8_t*, const zeb2::CShaderFile*) const override { return 16; }
    zeb2::CShaderAccessory* Construct(void*, const uint8_t*, const zeb2::CShaderFile*) const override {
      return nullptr;
    }
  } failing;
  for (uint32_t dwItem : {2u, 11u}) {
    tools::SLhszLibrary lib = LibraryOf(dwItem);
    lib.aAccessories.push_back({"EffectLoaderFailing", 0, {}});
    EXPECT_EQ(Load(dwItem, tools::BuildLhszLibrary(lib)), nullptr) << dwItem;
  }
  EXPECT_EQ(DeviceBlocks(), nBaseline);
}

TEST_F(EffectShaderLoaderTest, AnotherVersionTheLoaderAcceptsStillCreates) {
  for (uint32_t dwItem : {1u, 4u, 6u, 10u}) {
    tools::SLhszLibrary lib = LibraryOf(dwItem);
    lib.version = "0010";  // the oldest the loader reads
    EXPECT_NE(Load(dwItem, tools::BuildLhszLibrary(lib)), nullptr) << dwItem;
  }
}

TEST_F(EffectShaderLoaderTest, TheDecoratorRunsItsAccessoriesAfterBeginAndBeforeEndGivenItself) {
  CNotingCreator creator;
  for (uint32_t dwItem : {2u, 11u}) {
    SCOPED_TRACE(dwItem);
    g_aEvents.clear();
    tools::SLhszLibrary lib = LibraryOf(dwItem);
    lib.aAccessories.push_back({"EffectLoaderNoting", 0, {}});
    zeb2::CShader* pShader = Load(dwItem, tools::BuildLhszLibrary(lib));
    ASSERT_NE(pShader, nullptr);
    pShader->GetStateManager()->SetCurrentShader(nullptr);
    ASSERT_TRUE(pShader->Begin());
    // A texture set bound for the draw: the class's End lets it go.
    zeb2::S_SHADER_INPUT_DESC desc{};
    desc.wItemCount = 1;
    desc.nSpecial = -1;
    ASSERT_TRUE(pShader->SetTextureStageBlock(&desc, m_pTextures, 0) || pShader->GetBoundTextures() != nullptr);
    pShader->End();
    EXPECT_EQ(g_aEvents, (std::vector<std::string>{"begin after class", "end before class"}));
    EXPECT_EQ(pShader->GetBoundTextures(), nullptr);
    // The accessory was handed the decorator itself.
    ASSERT_NE(g_pSeenShader, nullptr);
    EXPECT_EQ(g_pSeenShader, pShader);
    EXPECT_EQ(dynamic_cast<const void*>(g_pSeenShader), dynamic_cast<void*>(pShader));
  }
}

// --- the game effect shaders' commits ------------------------------------------------------

class GameEffectShaderCommitTest : public EffectShaderLoaderTest {
 protected:
  void SetUp() override {
    EffectShaderLoaderTest::SetUp();
    if (HasFatalFailure()) return;
    m_pDepthCopy = m_pDevice->CreateRenderTargetTexture(kTargetWidth, kTargetHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
    ASSERT_NE(m_pDepthCopy, nullptr);
    m_pTargets->apTarget[5] = m_pDepthCopy;
    zeb2::CDX9System::AddRefResource(m_pDepthCopy);
    m_pFrameCopy = m_pTargets->apTarget[0];
    zeb2::CDX9System::AddRefResource(m_pFrameCopy);
    m_Camera.m_fNear = 1.0f;
    m_Camera.m_fFar = 1000.0f;
  }
  void TearDown() override {
    for (zeb2::CShader* p : m_apMade) zeb2::CDX9System::ReleaseResource(p);
    m_apMade.clear();
    Unbind();
    for (zeb2::CDX9Texture* p : {m_pDepthCopy, m_pFrameCopy}) {
      if (p != nullptr) zeb2::CDX9System::ReleaseResource(p);
    }
    EffectShaderLoaderTest::TearDown();
  }

  template <class T>
  T* Make(uint32_t dwItem) {
    auto* p = dynamic_cast<T*>(Load(dwItem, tools::BuildLhszLibrary(LibraryOf(dwItem))));
    EXPECT_NE(p, nullptr);
    return p;
  }
  // The frame begun and kind 0 begun: the commit steps run as a draw runs them.
  void BeginKind0(zeb2::CZEB2EffectShader* pShader) {
    ASSERT_TRUE(pShader->PrepareFrame(nullptr, &m_Camera, nullptr, nullptr, 0, 0));
    pShader->Begin(nullptr, 0);
  }
  // The texture the last binding of the sampler names.
  plat::IGfxBaseTexture* LastBound(uint32_t dwSampler) const {
    plat::IGfxBaseTexture* p = nullptr;
    for (const GfxLogRecord& r : Log().Filter(GfxCall::SetTexture))
      if (r.a[0] == dwSampler) p = static_cast<plat::IGfxBaseTexture*>(const_cast<void*>(r.p[0]));
    return p;
  }
  bool EverBound(const zeb2::CDX9Texture* pTexture) const {
    for (const GfxLogRecord& r : Log().Filter(GfxCall::SetTexture))
      if (r.p[0] == pTexture->GetD3DTexture()) return true;
    return false;
  }

  zeb2::CDX9Texture* m_pDepthCopy = nullptr;
  zeb2::CDX9Texture* m_pFrameCopy = nullptr;
  zeb2::S_CAMERA m_Camera{};
};

TEST_F(GameEffectShaderCommitTest, SoftAndFrameBufferShadersBindTheirCopyOnTheEffectSampler) {
  struct S_CASE {
    const char* pszName;
    zeb2::CZEB2EffectShader* pShader;
    zeb2::CDX9Texture* pCopy;
    uint32_t dwTarget;
  };
  const S_CASE cases[] = {
      {"soft", Make<Effect::CSoftEffectShader>(2), m_pDepthCopy, 5},
      {"frame buffer", Make<Effect::CFrameBufferEffectShader>(3), m_pFrameCopy, 0},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_NE(c.pShader, nullptr);
    BeginKind0(c.pShader);
    Unbind();
    Log().Clear();
    c.pShader->CommitChanges();
    EXPECT_EQ(LastBound(c.pShader->GetEffectSampler()), c.pCopy->GetD3DTexture());
    EXPECT_EQ(c.pShader->GetInputDesc().wItemCount, 2u) << "the effect vertices' input block";
    // Without the copy nothing is rebound.
    m_pTargets->apTarget[c.dwTarget] = nullptr;
    Unbind();
    Log().Clear();
    c.pShader->CommitChanges();
    EXPECT_FALSE(EverBound(c.pCopy));
    m_pTargets->apTarget[c.dwTarget] = c.pCopy;
    c.pShader->End(nullptr);
    c.pShader->EndFrame(nullptr);
  }
}

TEST_F(GameEffectShaderCommitTest, ShimmerUploadsItsSixParametersThenBindsTheFrameCopyAfterTheEffectSampler) {
  auto* pShimmer = Make<Effect::CPTShimmerEffectShader>(4);
  ASSERT_NE(pShimmer, nullptr);
  // Initial fields.
  const std::vector<float> initial(pShimmer->GetFields(), pShimmer->GetFields() + 14);
  EXPECT_EQ(initial, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  BeginKind0(pShimmer);
  for (uint32_t i = 0; i < Effect::CPTShimmerEffectShader::kFieldCount; ++i)
    pShimmer->GetFields()[i] = static_cast<float>(i + 1);
  Unbind();
  Log().Clear();
  pShimmer->CommitChanges();
  zeb2::CShaderParamBlock* pBlock = pShimmer->GetParamBlock();
  auto value = [pBlock](uint32_t i, uint32_t n) {
    const float* pf = pBlock->GetParam(i)->value.af;
    return std::vector<float>(pf, pf + n);
  };
  using S = Effect::CPTShimmerEffectShader;
  EXPECT_EQ(value(S::kParamTime, 1), (std::vector<float>{1}));
  EXPECT_EQ(value(S::kParamCenter, 2), (std::vector<float>{2, 3}));
  EXPECT_EQ(value(S::kParamColor, 4), (std::vector<float>{4, 5, 6, 7}));
  EXPECT_EQ(value(S::kParamWaveX, 3), (std::vector<float>{8, 9, 10}));
  EXPECT_EQ(value(S::kParamWaveY, 3), (std::vector<float>{11, 12, 13}));
  EXPECT_EQ(value(S::kParamScreenHeight, 1), (std::vector<float>{14}));
  EXPECT_EQ(LastBound(pShimmer->GetEffectSampler() + 1), m_pFrameCopy->GetD3DTexture());

  // The pass's program reads all six: each reached the device.
  const std::vector<GfxLogRecord> sent = Log().Filter(GfxCall::SetPixelShaderConstantF);
  for (uint32_t r = 0; r < 6; ++r) {
    bool bSent = false;
    for (const GfxLogRecord& rec : sent) bSent |= rec.a[0] <= r && r < rec.a[0] + rec.a[1];
    EXPECT_TRUE(bSent) << "register " << r;
  }
  // The same values again set no dirty bit, so nothing is sent; one changed value sends
  // its parameter alone.
  Log().Clear();
  pShimmer->CommitChanges();
  EXPECT_EQ(Log().Count(GfxCall::SetPixelShaderConstantF), 0u);
  pShimmer->GetFields()[S::kWaveY + 1] = 99.0f;
  Log().Clear();
  pShimmer->CommitChanges();
  const std::vector<GfxLogRecord> changed = Log().Filter(GfxCall::SetPixelShaderConstantF);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].a[0], 4u) << "g_vWaveY's register";

  // Without the frame copy nothing is rebound.
  m_pTargets->apTarget[0] = nullptr;
  Unbind();
  Log().Clear();
  pShimmer->CommitChanges();
  EXPECT_FALSE(EverBound(m_pFrameCopy));
  m_pTargets->apTarget[0] = m_pFrameCopy;
  pShimmer->End(nullptr);
  pShimmer->EndFrame(nullptr);
}

TEST_F(GameEffectShaderCommitTest, ShimmerBeginsEveryRenderKindWithThePassOfKind0) {
  auto* pShimmer = Make<Effect::CPTShimmerEffectShader>(4);
  auto* pPlain = Make<zeb2::CZEB2EffectShader>(1);
  ASSERT_NE(pShimmer, nullptr);
  ASSERT_NE(pPlain, nullptr);
  for (uint32_t dwKind : {18u, 6u, 0u}) {
    SCOPED_TRACE(dwKind);
    BeginKind0(pShimmer);
    pShimmer->Begin(nullptr, dwKind);
    EXPECT_EQ(pShimmer->GetRenderKind(), 0u);
    EXPECT_EQ(pShimmer->GetPassIndex(), 0);
    pShimmer->End(nullptr);
    pShimmer->EndFrame(nullptr);
  }
  // The effect shader itself takes the kind's own pass.
  BeginKind0(pPlain);
  pPlain->Begin(nullptr, 18);
  EXPECT_EQ(pPlain->GetRenderKind(), 18u);
  pPlain->End(nullptr);
  pPlain->EndFrame(nullptr);
}

}  // namespace
}  // namespace effect_draw_test
