// A registered piece drawn by the stage's real passes: a broken siege part's debris
// model reaches the device through the stage scene's drawing, the stage's view services
// and the registered pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "stage/world/opl.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"
#include "stage/view_stage_services_impl.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tools/stage/placement_writer.h"
#include "view/core/view_stage_services.h"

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

  // The debris model in the scene's first model set, view 0 looking along +z and the
  // draw buffers made.
  void PrepareDebrisView();

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
  zeb2::CModelData* m_pModel = nullptr;
  std::vector<uint8_t> m_File;
  CStageScene* m_pStage = nullptr;
};

void StageDrawTest::PrepareDebrisView() {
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
}

TEST_F(StageDrawTest, ARegisteredPieceIsDrawnByTheStagePasses) {
  PrepareDebrisView();
  CStageDrawPasses& passes = m_pStage->m_Passes;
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

TEST_F(StageDrawTest, DebrisFliesAsBodiesUntilTheyExpire) {
  PrepareDebrisView();
  CStageDrawPasses& passes = m_pStage->m_Passes;
  CStageActionManager* pActions = CStageActionManager::Create();
  ASSERT_NE(pActions, nullptr);
  ASSERT_TRUE(pActions->AllocateLists());
  IViewStageServices* pServices = GetStageViewServices();
  ASSERT_TRUE(CRegisterPiecesManager::Get()->AddPiece(15, {0.0f, 0.0f, 1200.0f, 1.0f}, {0.4f, 0.3f, 0.2f, 0.0f}));

  // The first draw shows the model at the request's pose and throws one body for it.
  passes.BeginStageFrame();
  ASSERT_TRUE(passes.BuildViewPasses(0, nullptr));
  EXPECT_EQ(passes.GetRegisteredCount(0), 1u);
  EXPECT_EQ(pActions->m_nPieceCount, 1);
  EXPECT_TRUE(pServices->FindActionEntry(0));
  EXPECT_FALSE(pServices->FindActionEntry(1));

  // The body falls; the next draws show it where it is.
  for (int i = 0; i < 30; ++i) pActions->Update();
  passes.BeginStageFrame();
  ASSERT_TRUE(passes.BuildViewPasses(0, nullptr));
  EXPECT_EQ(passes.GetRegisteredCount(0), 1u);
  EXPECT_EQ(pActions->m_nPieceCount, 1) << "thrown once";
  S_VIEW_REGISTERED_PIECE piece{};
  ASSERT_TRUE(pServices->GetRegisteredPiece(0, 0, &piece));
  EXPECT_EQ(piece.nState, 1);
  S_VIEW_PIECE_PART part{};
  ASSERT_TRUE(pServices->GetRegisteredPiecePart(0, 0, 0, &part));
  S_VECTOR4 vPosition, vAngles;
  ASSERT_TRUE(pActions->GetPieceFrame(0, 0, &vPosition, &vAngles));
  EXPECT_EQ(part.pWorld->m[13], vPosition.y);
  // Turned as the body is: its angles give back its orientation.
  S_MATRIX44 mBody;
  QuatToMatrix(&mBody, &pActions->m_pPieces[0].qOrientation);
  for (int e : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(part.pWorld->m[e], mBody.m[e], 1e-4f) << "element " << e;
  EXPECT_NE(mBody.m[0], 1.0f) << "thrown turned";
  EXPECT_LT(vPosition.y, -10.0f) << "fell";
  EXPECT_NEAR(vPosition.z, 1200.0f, 1e-2f);

  // Two seconds after the throw the body is gone and the request with it.
  for (int i = 0; i < 91; ++i) pActions->Update();
  EXPECT_EQ(pActions->m_nPieceCount, 0);
  EXPECT_FALSE(pServices->FindActionEntry(0));
  passes.BeginStageFrame();
  ASSERT_TRUE(passes.BuildViewPasses(0, nullptr));
  EXPECT_EQ(passes.GetRegisteredCount(0), 0u);
  EXPECT_TRUE(CRegisterPiecesManager::Get()->IsSlotFree(0));
  EXPECT_EQ(pActions->m_nPieceCount, 0) << "not thrown again";

  CStageActionManager::Destroy();
  passes.ReleaseDrawBuffers();
  m_pStage->Release();
}

}  // namespace
