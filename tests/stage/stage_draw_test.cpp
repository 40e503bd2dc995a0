// A registered piece drawn by the stage's real passes: a broken siege part's debris
// model reaches the device through the stage scene's drawing, the stage's view services
// and the registered pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/game_heap.h"
#include "stage/opl.h"
#include "stage/register_pieces_manager.h"
#include "stage/stage_scene.h"
#include "stage/stage_view_services.h"
#include "tests/engine/scene/coordinator_fixture.h"
#include "tools/placement_writer.h"
#include "view/view_stage_services.h"

namespace {

using plat::GfxCall;
using zeb2::coordinator_test::CoordinatorTest;

// A model whose one mesh starts its triangle at index 3 x marker, so that its draw in
// the device log names it.
tools::M1gFile MarkedModelFile(uint32_t dwMarker) {
  tools::M1gFile f = zeb2::coordinator_test::LayeredModelFile({0}, {});
  std::vector<uint32_t> indices;
  for (int i = 0; i < 16; ++i) indices.insert(indices.end(), {0, 1, 2});
  f.indexBuffers[0].indices = indices;
  f.drawRecords[0].calls[0].dwStartIndex = 3 * dwMarker;
  return f;
}

class StageDrawTest : public CoordinatorTest {
 protected:
  static constexpr size_t kHeapSize = 32u << 20;
  static constexpr uint32_t kMarker = 9;

  void SetUp() override {
    CoordinatorTest::SetUp();
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
    MakeShader({0, 1, 2, 3, 4, 5, 6, 7});
    m_pModel = Model(MarkedModelFile(kMarker));
    ASSERT_NE(m_pModel, nullptr);

    // Part 0 is a siege engine of type 15 whose debris is model 9.
    tools::COplWriter writer;
    writer.aParts = {tools::MakeOplPart(15)};
    writer.aDebris = {{0, {kMarker}}};
    writer.aTypes.resize(16);
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pStage = CStageScene::Create();
    ASSERT_NE(m_pStage, nullptr);
    RegisterViewStageServices(GetStageViewServices());
  }

  void TearDown() override {
    RegisterViewStageServices(nullptr);
    if (m_pStage != nullptr) m_pStage->m_Passes.ReleaseDrawBuffers();
    CStageScene::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    if (m_pModel != nullptr) m_pModel->Release();
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
    CoordinatorTest::TearDown();
  }

  std::vector<uint32_t> DrawnMarkers() const {
    std::vector<uint32_t> out;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == GfxCall::DrawIndexedPrimitive) out.push_back(r.a[4] / 3);
    }
    return out;
  }

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
  zeb2::CModelData* m_pModel = nullptr;
  std::vector<uint8_t> m_File;
  CStageScene* m_pStage = nullptr;
};

TEST_F(StageDrawTest, ARegisteredPieceIsDrawnByTheStagePasses) {
  // The stage's first model set holds the debris model as number 9.
  m_pStage->m_adwModelSetCount[0] = 1;
  m_pStage->m_apModelSet[0] = static_cast<SIndexedRef*>(GameHeapAlloc(16, sizeof(SIndexedRef)));
  zeb2::CDX9System::AddRefResource(m_pModel);
  m_pStage->m_apModelSet[0][0] = SIndexedRef{m_pModel, static_cast<int32_t>(kMarker)};
  // View 0 looks along +z from the origin.
  S_PLANE4* pPlanes = m_pStage->m_aFrustum[0];
  pPlanes[0] = {1.0f, 0.0f, 0.0f, 1000.0f};
  pPlanes[1] = {-1.0f, 0.0f, 0.0f, 1000.0f};
  pPlanes[2] = {0.0f, -1.0f, 0.0f, 1000.0f};
  pPlanes[3] = {0.0f, 1.0f, 0.0f, 1000.0f};
  pPlanes[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  pPlanes[5] = {0.0f, 0.0f, -1.0f, 100000.0f};

  CStageDrawPasses& passes = m_pStage->m_Passes;
  passes.Setup(S_STAGE_DRAW_PARAMS::Make(false, 1), S_STAGE_DRAW_MODE{}, false, false);
  ASSERT_TRUE(passes.CreateDrawBuffers(S_STAGE_DRAW_CONTEXT{m_pDevice, m_pScene, &m_Allocator, nullptr, nullptr, {}},
                                       1, false, false));
  ASSERT_TRUE(CRegisterPiecesManager::Get()->AddPiece(15, {0.0f, 0.0f, 1200.0f, 1.0f}, {}));

  passes.BeginStageFrame();
  ASSERT_TRUE(passes.BuildViewPasses(0, nullptr));
  EXPECT_EQ(passes.GetRegisteredCount(0), 1u);
  EXPECT_EQ(CRegisterPiecesManager::Get()->GetSlot(0)->adwSpawnCount[0], 1u);
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  Log().Clear();
  passes.DrawStageScenePass(0, 1);
  m_pDevice->EndScene();
  EXPECT_EQ(DrawnMarkers(), std::vector<uint32_t>{kMarker});

  // Once its debris is done the slot is free and nothing more is drawn.
  GetStageViewServices()->UnregisterPiece(0);
  passes.BeginStageFrame();
  ASSERT_TRUE(passes.BuildViewPasses(0, nullptr));
  EXPECT_EQ(passes.GetRegisteredCount(0), 0u);
  passes.ReleaseDrawBuffers();
  m_pStage->Release();
}

}  // namespace
