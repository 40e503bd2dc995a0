// The battle's shadow map: which libraries it reads, what it enters in the stage shader
// table, its mapper's bias, the focus and camera boxes, the scratch stack, a map
// without a mapper, and the pass it opens.
#include "view/stage_draw/battle_shadow_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/lsp_shadow_mapper.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/shadow_map_shader.h"
#include "engine/scene/battle_light_set.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"
#include "tools/sample/stage/sample_shadow_shaders.h"

namespace landscape_test {
namespace {

// An allocator of the C heap that can refuse its zero-filled blocks (the mapper's).
class CTestAllocator final : public zeb2::IMemoryAllocator {
 public:
  // Fails CallocAligned, and Calloc through it, while AllocAligned and Alloc go on working, so a
  // test can take away the zero-filled blocks alone.
  bool m_bRefuseCalloc = false;
  // Balance of blocks handed out and freed. A refused zero-filled request returns before
  // AllocAligned and is not counted, and freeing null changes nothing, so 0 at the end means that
  // each block came back.
  int m_nBlocks = 0;
  uint32_t GetLargestFreeSize() override { return 1u << 30; }
  uint32_t GetUsedSize() override { return 0; }
  uint32_t GetCapacity() override { return 1u << 30; }
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    ++m_nBlocks;
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
    return std::aligned_alloc(nAlignment, (nSize + nAlignment - 1) / nAlignment * nAlignment);
  }
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  void* CallocAligned(size_t nSize, size_t nAlignment) override {
    if (m_bRefuseCalloc) return nullptr;
    void* p = AllocAligned(nSize, nAlignment);
    if (p != nullptr) std::memset(p, 0, nSize);
    return p;
  }
  void* Calloc(size_t nSize) override { return CallocAligned(nSize, 16); }
  void* ReallocAligned(void*, size_t, size_t) override { return nullptr; }
  void* Realloc(void*, size_t) override { return nullptr; }
  void Free(void* p) override {
    if (p != nullptr) --m_nBlocks;
    std::free(p);
  }
  int32_t CountBlocks() override { return m_nBlocks; }
};

class BattleShadowMapTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    m_Lights.Setup(2);
  }
  // Builds the file for one id. The tests call it again to compare sizes and bytes with what was
  // loaded, which relies on equal ids giving equal bytes.
  static std::vector<uint8_t> Library(uint32_t dwId) {
    return tools::BuildLhszLibrary(tools::MakeShadowShaderLibrary(dwId));
  }
  // The five stage libraries and the given actor libraries.
  static CLinkDataWriter Archive(std::initializer_list<uint32_t> actorFiles) {
    CLinkDataWriter writer;
    for (const uint32_t dwId : {298u, 306u, 307u, 308u, 309u}) writer.SetPlain(dwId, Library(dwId));
    for (const uint32_t dwId : actorFiles) writer.SetPlain(dwId, Library(dwId));
    return writer;
  }
  // Without an allocator of its own a test gets the game heap's engine allocator. The context
  // points at the fixture's table and lights, so it must not be used beyond the fixture's life.
  S_BATTLE_SHADOW_CONTEXT Context(uint32_t dwPixelShaderMajor, zeb2::IMemoryAllocator* pAllocator = nullptr) {
    return S_BATTLE_SHADOW_CONTEXT{m_pDevice, m_pScene,
                                   pAllocator != nullptr ? pAllocator : GetGameHeap().GetEngineAllocator(), &m_Table,
                                   &m_Lights, dwPixelShaderMajor};
  }
  static zeb2::S_CAMERA Camera(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    zeb2::S_CAMERA c{};
    c.m_vEye = vEye;
    c.m_vTarget = vTarget;
    c.m_vUp = {0, 1, 0, 0};
    c.m_fNear = 64.0f;
    c.m_fFar = 30000.0f;
    // In radians, equal to 35 degrees.
    c.m_fFieldOfView = 0.61086524f;
    c.m_fAspect = 1400.0f / 720.0f;
    c.m_fZoom = 1.0f;
    return c;
  }
  zeb2::CBattleLightSet m_Lights;
};

TEST_F(BattleShadowMapTest, ThePixelShaderVersionChoosesTheActorLibraries) {
  struct Case {
    uint32_t dwMajor;
    uint32_t dwStd, dwCloth;
  } const kCases[] = {{2, 929, 931}, {3, 928, 930}};
  // Indexed by slot: the first five are the stage's kinds, which are also looked up as layers
  // below, and the last two, 0 and 4, are the kinds of the actor shaders.
  const uint32_t kKinds[7] = {15, 28, 31, 32, 33, 0, 4};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dwMajor);
    // Only the libraries of this version are in the archive: reading the other ones
    // would end the set-up early.
    OpenArchive(Archive({c.dwStd, c.dwCloth}));
    auto map = std::make_unique<CBattleShadowMap>();
    map->Create(Context(c.dwMajor));
    ASSERT_NE(map->GetMapper(), nullptr);
    for (uint32_t i = 0; i < CBattleShadowMap::kSlotCount; ++i) {
      // Slot numbers equal table indices only because the table is empty when the round starts,
      // which is why each round ends with ReleaseSet.
      ASSERT_EQ(map->GetSlot(i), i) << "slot " << i;
      EXPECT_EQ(m_Table.GetKind(i), kKinds[i]);
      auto* pShader = dynamic_cast<zeb2::CShadowMapShader*>(m_Table.GetShader(i));
      ASSERT_NE(pShader, nullptr) << i;
      EXPECT_EQ(pShader->GetShadowMapper(), map->GetMapper());
      // The stage's five are bound as their kinds' layers; the actors bind their own.
      if (i < 5) {
        EXPECT_EQ(m_pScene->GetLayerShader(kKinds[i]), pShader) << i;
      }
    }
    EXPECT_EQ(map->GetImageSize(CBattleShadowMap::kSlotActionStd), Library(c.dwStd).size());
    EXPECT_EQ(map->GetScratchCapacity(), CBattleShadowMap::kScratchWords);
    // One word stays in use when the stack is at rest, so the later tests compare with 1, not 0,
    // to see that no frame was left behind.
    EXPECT_EQ(map->GetScratchUsed(), 1u);
    EXPECT_NE(map->GetColorTarget(), nullptr);
    EXPECT_NE(map->GetDepthSurface(), nullptr);
    EXPECT_EQ(m_pScene->GetExtraResource(), static_cast<zeb2::CResource*>(map->GetMapper()));

    // With the other version's libraries missing, the set-up ends at the actors' one.
    ReleaseSet();
    map->Release();
    EXPECT_EQ(m_pScene->GetExtraResource(), nullptr);
    map = std::make_unique<CBattleShadowMap>();
    // Asks for the version whose actor files are not in the archive: in the round for 2 the
    // archive holds 929 and 931, while version 3 needs 928 and 930.
    map->Create(Context(c.dwMajor == 3 ? 2 : 3));
    EXPECT_EQ(map->GetSlot(CBattleShadowMap::kSlotB2c), 4u);
    EXPECT_EQ(map->GetSlot(CBattleShadowMap::kSlotActionStd), CBattleShadowMap::kNoSlot);
    // The scratch stack comes after the actor libraries in the set-up, so it is missing here and
    // the camera step has to return false.
    EXPECT_EQ(map->GetScratchCapacity(), 0u);
    EXPECT_FALSE(map->SetupShadowCamera(Camera({0, 100, 0, 1}, {300, 100, 0, 1})));
    map->Release();
    ReleaseSet();
    CloseLinkDataArchive();
  }
  ExpectSetBaseline("after both maps are released");
}

TEST_F(BattleShadowMapTest, TheMapperBiasAndAFullTable) {
  OpenArchive(Archive({928, 930}));
  // A table with one free entry: the first shader takes it, the others go back.
  for (uint32_t i = 0; i + 1 < zeb2::CMaterialShaderTable::kSlotCount; ++i) m_Table.AddShader(1, nullptr);
  auto map = std::make_unique<CBattleShadowMap>();
  map->Create(Context(3));
  ASSERT_NE(map->GetMapper(), nullptr);
  const zeb2::S_SHADER_PARAM* pParam = map->GetMapper()->GetParamBlock()->GetParam(0);
  ASSERT_NE(pParam, nullptr);
  EXPECT_FLOAT_EQ(pParam->value.af[0], 5.0f);
  EXPECT_FLOAT_EQ(pParam->value.af[1], 0.0005f);
  // The loop filled entries 0 to 62, which leaves 63 as the one free index.
  EXPECT_EQ(map->GetSlot(CBattleShadowMap::kSlotShadow), 63u);
  for (uint32_t i = CBattleShadowMap::kSlotB0; i < CBattleShadowMap::kSlotCount; ++i) {
    EXPECT_EQ(map->GetSlot(i), CBattleShadowMap::kNoSlot) << i;
    EXPECT_NE(map->GetImage(i), nullptr) << "the file is kept " << i;
  }
  map->Release();
  ReleaseSet();
  ExpectSetBaseline("the refused shaders went back");
}

TEST_F(BattleShadowMapTest, FocusAndCameraBoxes) {
  CBattleShadowMap map;
  map.m_fFocusMargin = 5000.0f;
  // The box spans both points and grows by the margin on each side. Along x the points lie at 0
  // and 300, giving 0 - 5000 = -5000 and 300 + 5000 = 5300; y is 100 for both, giving -4900 and
  // 5100.
  const zeb2::S_BOUND_BOX box = map.FocusBox({0, 100, 0, 1}, {300, 100, 0, 1});
  const float kMin[3] = {-5000, -4900, -5000}, kMax[3] = {5300, 5100, 5000};
  EXPECT_FLOAT_EQ(box.vMin.x, kMin[0]);
  EXPECT_FLOAT_EQ(box.vMin.y, kMin[1]);
  EXPECT_FLOAT_EQ(box.vMin.z, kMin[2]);
  EXPECT_FLOAT_EQ(box.vMax.x, kMax[0]);
  EXPECT_FLOAT_EQ(box.vMax.y, kMax[1]);
  EXPECT_FLOAT_EQ(box.vMax.z, kMax[2]);

  S_VECTOR4 c[9];
  // The view runs along +z, so the centres form three rows at 0, 3000 and 6000 ahead, each with
  // the middle first, then 6000 to either side. The fifth is 100 - 6000 = -5900 in x and 200 +
  // 3000 = 3200 in z. Height stays at the eye's 50, although the target lies lower.
  ASSERT_EQ(CBattleShadowMap::CameraBoxCentres({100, 50, 200, 1}, {100, 0, 900, 1}, c), 9u);
  const float kExpected[9][3] = {{100, 50, 200},  {-5900, 50, 200},  {6100, 50, 200},
                                 {100, 50, 3200}, {-5900, 50, 3200}, {6100, 50, 3200},
                                 {100, 50, 6200}, {-5900, 50, 6200}, {6100, 50, 6200}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(c[i].x, kExpected[i][0], 1e-2) << i;
    EXPECT_NEAR(c[i].y, kExpected[i][1], 1e-2) << i;
    EXPECT_NEAR(c[i].z, kExpected[i][2], 1e-2) << i;
  }
  // Looking straight down: no horizontal direction, only the eye's box.
  ASSERT_EQ(CBattleShadowMap::CameraBoxCentres({100, 5000, 200, 1}, {100, 0, 200, 1}, c), 1u);
  EXPECT_FLOAT_EQ(c[0].x, 100.0f);
}

TEST_F(BattleShadowMapTest, WithoutAMapperTheFrameChangesNothing) {
  OpenArchive(Archive({928, 930}));
  // Declared before the map so that it is destroyed after it; the map gives its blocks back to
  // this allocator.
  CTestAllocator allocator;
  allocator.m_bRefuseCalloc = true;
  auto map = std::make_unique<CBattleShadowMap>();
  map->Create(Context(3, &allocator));
  ASSERT_EQ(map->GetMapper(), nullptr);
  // Unlike a missing library, a refused mapper does not end the set-up: the scratch stack is still
  // made.
  ASSERT_EQ(map->GetScratchCapacity(), CBattleShadowMap::kScratchWords);
  EXPECT_NE(map->GetColorTarget(), nullptr) << "the targets come with the map's shader, not with the mapper";

  auto casters = std::make_unique<S_STAGE_CASTER_LIST>();
  S_STAGE_PIECE piece = S_STAGE_PIECE::Make();
  casters->apPiece[0] = &piece;
  casters->abyFlag[0] = 1;
  casters->dwCount = 1;
  const zeb2::S_CAMERA camera = Camera({0, 100, 0, 1}, {300, 100, 0, 1});
  const S_VECTOR4 vPlayer = {0, 0, 0, 1};
  // A missing mapper counts as success for both frame steps. False is kept for a scratch stack
  // that is absent or too full.
  EXPECT_TRUE(map->SetupShadowCamera(camera));
  EXPECT_TRUE(map->SubmitCasters(casters.get(), &vPlayer, camera));
  EXPECT_EQ(casters->apPiece[0], &piece);
  EXPECT_EQ(map->GetScratchUsed(), 1u);

  // Both states start out different from what the pass sets, so that the checks after the call can
  // see the change.
  m_pDevice->SetAlphaTestEnable(false);
  m_pDevice->SetCullMode(2);
  // False means that no scene was opened, so there is no End to call, but the device states have
  // already changed.
  EXPECT_FALSE(map->BeginShadowPass(camera, nullptr, nullptr));
  EXPECT_FALSE(m_pScene->IsDrawing());
  EXPECT_NE(m_pDevice->GetAlphaTestState(), 0u) << "the pass's states are set first";
  EXPECT_EQ(m_pDevice->GetCullMode(), uint32_t{plat::D3DCULL_NONE});
  map->Release();
  EXPECT_EQ(allocator.m_nBlocks, 0);
  ReleaseSet();
}

TEST_F(BattleShadowMapTest, TheFrameStepsUseTheScratchStackAndLeaveItEmpty) {
  OpenArchive(Archive({928, 930}));
  auto map = std::make_unique<CBattleShadowMap>();
  map->Create(Context(3));
  ASSERT_NE(map->GetMapper(), nullptr);
  auto casters = std::make_unique<S_STAGE_CASTER_LIST>();
  // Entry 0 is listed as seen (flag 0) and never tested; entry 1 lies far away below the
  // ground, outside the light's reach of the view, and is cleared; entry 2 is near.
  S_STAGE_PIECE seen = S_STAGE_PIECE::Make();
  S_STAGE_PIECE far = S_STAGE_PIECE::Make();
  far.vMin = {900000, -900000, 900000, 1};
  far.vMax = {900100, -899900, 900100, 1};
  S_STAGE_PIECE near = S_STAGE_PIECE::Make();
  near.vMin = {200, 0, 200, 1};
  near.vMax = {400, 300, 400, 1};
  casters->apPiece[0] = &seen;
  casters->abyFlag[0] = 0;
  casters->apPiece[1] = &far;
  casters->abyFlag[1] = 1;
  casters->apPiece[2] = &near;
  casters->abyFlag[2] = 1;
  casters->dwCount = 3;
  const zeb2::S_CAMERA camera = Camera({0, 300, -1200, 1}, {0, 0, 0, 1});
  const S_VECTOR4 vPlayer = {0, 0, 0, 1};
  ASSERT_TRUE(map->SetupShadowCamera(camera));
  EXPECT_EQ(map->GetMapper()->GetReceiverCount(), 0u) << "the focus list lives only in the step";
  ASSERT_TRUE(map->SubmitCasters(casters.get(), &vPlayer, camera));
  EXPECT_EQ(map->GetScratchUsed(), 1u);
  EXPECT_EQ(casters->apPiece[0], &seen);
  // A rejected caster leaves a null in its place and the entries behind it do not move up, so
  // whoever walks the list has to skip nulls.
  EXPECT_EQ(casters->apPiece[1], nullptr);
  EXPECT_EQ(casters->apPiece[2], &near);

  // A stack without room for a frame refuses both steps.
  uint32_t* pFrame = nullptr;
  ASSERT_TRUE(map->PushFrame(&pFrame));
  // Take counts bytes, while capacity and use are in words of 4 bytes. With a capacity of 100 and
  // 2 words used, this takes 96 words and leaves 2, the 8 bytes that the later Take fills exactly.
  ASSERT_NE(map->Take(size_t{map->GetScratchCapacity() - map->GetScratchUsed() - 2} * 4, 4), nullptr);
  EXPECT_FALSE(map->SetupShadowCamera(camera));
  EXPECT_FALSE(map->SubmitCasters(casters.get(), &vPlayer, camera));
  ASSERT_NE(map->Take(8, 4), nullptr) << "exactly full";
  EXPECT_EQ(map->Take(1, 4), nullptr) << "one byte over";
  // Going back to the frame's start drops all the blocks taken since PushFrame at once; they are
  // not freed one by one.
  map->PopFrame(pFrame);
  EXPECT_EQ(map->GetScratchUsed(), 1u);

  // The pass: the mapper is the scene's target until the scene ends.
  zeb2::CSceneContext* pContext = m_pScene->CreateSceneContext(1);
  // The context and the pass may both be refused; the target is then not checked, but the release
  // checks below still run.
  if (pContext != nullptr) {
    if (map->BeginShadowPass(camera, nullptr, pContext)) {
      EXPECT_EQ(m_pScene->GetRenderTarget(), static_cast<zeb2::CShadowMapper*>(map->GetMapper()));
      // Called only after a successful begin, and before the context is released.
      m_pScene->End();
    }
    zeb2::CDX9System::ReleaseResource(pContext);
  }
  map->Release();
  ReleaseSet();
  ExpectSetBaseline("after the map is released");
}

TEST_F(BattleShadowMapTest, TheSampleDataHoldsTheShadowLibrariesUnderTheirNames) {
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = test_support::SampleEntries();
  for (const S_SHADOW_SHADER_FILE& file : kShadowShaderFiles) {
    bool bFound = false;
    for (const tools::S_SAMPLE_ENTRY& entry : entries) {
      if (entry.dwId != file.dwId) continue;
      bFound = true;
      EXPECT_EQ(entry.name, file.pszName);
      EXPECT_EQ(entry.bytes, Library(file.dwId));
    }
    // The checks above run only for a matching id, so without this flag a library absent from the
    // sample data would pass unnoticed.
    EXPECT_TRUE(bFound) << file.dwId;
  }
}

}  // namespace
}  // namespace landscape_test
