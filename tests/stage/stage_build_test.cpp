// The stage build with writer-made files: the model files (found by index, a refused
// model leaving its entry empty, every cut prefix failing with nothing kept), the
// placed objects' boxes, meshes, gimmick numbers, group entries and hash registration
// in split-screen play, the water surfaces, the water clock, and the buffers given back.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/model/model_data.h"
#include "stage/collision/coll_hash.h"
#include "stage/stage_camera_hooks.h"
#include "stage/world/opl.h"
#include "stage/stage_build.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"
#include "tests/support/doubles/view_effect_services_double.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/stage/placement_writer.h"
#include "tools/stage/stage_model_file_writer.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/camera/player_camera.h"

namespace landscape_test {
namespace {

using tools::MakeOplPart;

constexpr int32_t kStage = 3;

std::vector<uint8_t> Box(float fLo, float fHi) {
  const float afMin[3] = {fLo, fLo, fLo};
  const float afMax[3] = {fHi, fHi, fHi};
  return tools::BuildStageBoxModel(afMin, afMax);
}

class StageBuildTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    StageCollClearHash(&g_StageCollHash);
    ASSERT_NE(CStageScene::Create(), nullptr);
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(COplw::Create(), nullptr);
  }
  void TearDown() override {
    if (CStageScene* pScene = CStageScene::Get()) ReleaseStagePlacementBuffers(pScene);
    CStageScene::Destroy();
    COplw::Destroy();
    COpl::Destroy();
    StageCollClearHash(&g_StageCollHash);
    StageShaderTest::TearDown();
  }

  // Model sets 0 to 4 of stage s: set k holds models whose boxes are (10 k + i) wide,
  // with as many models as given; the collision file holds two box blocks.
  std::map<uint32_t, std::vector<uint8_t>> Files(int32_t s, std::vector<uint32_t> counts = {2, 2, 2, 1, 1}) {
    std::map<uint32_t, std::vector<uint8_t>> files;
    for (uint32_t k = 0; k < 5; ++k) {
      std::vector<std::vector<uint8_t>> models;
      for (uint32_t i = 0; i < counts[k]; ++i) models.push_back(Box(-1.0f, static_cast<float>(10 * k + i + 1)));
      files[tools::kStageModelFileBase[k] + s] = tools::BuildStageModelFile(models);
    }
    const auto block = [](float f) {
      return CollisionBlockFromTriangles(
          CollisionBoxTriangles(S_VECTOR4{-f, 0.0f, -f, 1.0f}, S_VECTOR4{f, f, f, 1.0f}));
    };
    files[tools::kStageCollisionFileBase + s] = WriteCollisionFile({block(5.0f), block(7.0f)});
    return files;
  }
  void Open(const std::map<uint32_t, std::vector<uint8_t>>& files) {
    CLinkDataWriter writer;
    for (const auto& [id, bytes] : files) writer.SetPlain(id, bytes);
    OpenArchive(writer);
  }
  void Bind(const tools::COplWriter& writer) {
    m_Opl = writer.Build();
    ASSERT_TRUE(COpl::Get()->BindSections(m_Opl.data(), m_Opl.size()));
  }
  // Loads the sets and the collision file of kStage, and builds the placed objects.
  void Build(const tools::COplWriter& opl, bool bSplitScreen, int32_t nStage = kStage) {
    Open(Files(nStage));
    Bind(opl);
    CStageScene* pScene = CStageScene::Get();
    pScene->m_nStage = nStage;
    ASSERT_TRUE(LoadStageModels(nStage, pScene, m_pScene));
    ASSERT_TRUE(LoadStageCollisionFile(pScene, nStage));
    ASSERT_TRUE(BuildGroupTable(pScene));
    ASSERT_TRUE(BuildPlacedObjects(pScene, bSplitScreen));
  }
  static const S_COLL_PIECE& Object(uint32_t i) { return CStageScene::Get()->m_pPlacedObjects[i]; }
  // Whether the stage's hash holds the object: it heads a bucket or follows another
  // placed object in one.
  static bool Registered(const S_COLL_PIECE& o) {
    for (const S_COLL_PIECE* p : g_StageCollHash.apHead) {
      if (p == &o) return true;
    }
    const CStageScene* pScene = CStageScene::Get();
    for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
      for (const S_COLL_HASH_LINK& link : pScene->m_pPlacedObjects[i].aHashLink) {
        if (link.pPiece == &o) return true;
      }
    }
    return false;
  }

  std::vector<uint8_t> m_Opl;
  std::vector<uint8_t> m_Oplw;
};

TEST_F(StageBuildTest, ModelSetsAreIndexedAndARefusedModelLeavesOnlyItsEntryEmpty) {
  std::vector<uint8_t> bad = Box(0.0f, 1.0f);
  bad[0] ^= 0xFF;  // not a model image
  std::map<uint32_t, std::vector<uint8_t>> files = Files(kStage);
  files[tools::kStageModelFileBase[1] + kStage] =
      tools::BuildStageModelFile({Box(0.0f, 1.0f), bad, Box(0.0f, 3.0f)});
  Open(files);
  CStageScene* pScene = CStageScene::Get();
  ASSERT_TRUE(LoadStageModels(kStage, pScene, m_pScene));
  EXPECT_EQ(pScene->m_adwModelSetCount[0], 2u);
  ASSERT_EQ(pScene->m_adwModelSetCount[1], 3u);
  EXPECT_EQ(pScene->m_apModelSet[1][0].nValue, 0);
  // Where the model after a refused one starts is lost: both stay empty.
  for (uint32_t i : {1u, 2u}) {
    EXPECT_EQ(pScene->m_apModelSet[1][i].pRef, nullptr) << i;
    EXPECT_EQ(pScene->m_apModelSet[1][i].nValue, -1) << i;
  }
  const SIndexedRef* pFound = FindStageModel(pScene, 0, 1);
  ASSERT_NE(pFound, nullptr);
  EXPECT_EQ(static_cast<zeb2::CModelData*>(pFound->pRef)->m_vBoundMax.x, 2.0f);
  EXPECT_EQ(FindStageModel(pScene, 0, 2), nullptr);
  EXPECT_EQ(FindStageModel(pScene, 5, 0), nullptr);
}

TEST_F(StageBuildTest, AMissingSetFailsTheLoadAndKeepsTheSetsBefore) {
  std::map<uint32_t, std::vector<uint8_t>> files = Files(kStage);
  files.erase(tools::kStageModelFileBase[2] + kStage);
  Open(files);
  CStageScene* pScene = CStageScene::Get();
  EXPECT_FALSE(LoadStageModels(kStage, pScene, m_pScene));
  EXPECT_EQ(pScene->m_adwModelSetCount[1], 2u);
  EXPECT_EQ(pScene->m_apModelSet[2], nullptr);
  EXPECT_EQ(pScene->m_apModelSet[3], nullptr);
}

TEST_F(StageBuildTest, EveryCutPrefixAndAnOversizedCountFailWithNothingKept) {
  Open(Files(kStage));
  TakeBaseline();
  const uint32_t dwEngineUsed = GetGameHeap().GetEngineAllocator()->GetUsedSize();
  const std::vector<uint8_t> whole = tools::BuildStageModelFile({Box(0.0f, 1.0f), Box(0.0f, 2.0f)});
  for (size_t n = 0; n < whole.size(); ++n) {
    SIndexedRef* pEntries = nullptr;
    uint32_t dwCount = 0;
    EXPECT_FALSE(ReadStageModelFile(m_pScene, whole.data(), static_cast<uint32_t>(n), &pEntries, &dwCount)) << n;
    EXPECT_EQ(pEntries, nullptr) << n;
    EXPECT_EQ(dwCount, 0u) << n;
  }
  // A count far beyond what the bytes can hold is refused before anything is allocated.
  const std::vector<uint8_t> huge = tools::BuildStageModelFile({Box(0.0f, 1.0f)}, 0x40000000u);
  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  EXPECT_FALSE(ReadStageModelFile(m_pScene, huge.data(), static_cast<uint32_t>(huge.size()), &pEntries, &dwCount));
  // An empty file is an empty set.
  const std::vector<uint8_t> empty = tools::BuildStageModelFile({});
  EXPECT_TRUE(ReadStageModelFile(m_pScene, empty.data(), static_cast<uint32_t>(empty.size()), &pEntries, &dwCount));
  EXPECT_EQ(dwCount, 0u);
  ExpectSetBaseline("cut model files");
  EXPECT_EQ(GetGameHeap().GetEngineAllocator()->GetUsedSize(), dwEngineUsed);
}

TEST_F(StageBuildTest, PlacedObjectsTakeTheirBoxesMeshesAndNumbersFromTheirParts) {
  tools::COplWriter opl;
  opl.aTypes.resize(3);
  opl.aTypes[1].lineCollision = 1;
  opl.aTypes[2].bodyCollision = 1;  // boats
  opl.aParts = {
      MakeOplPart(1, 1, -1, -1, -1),  // 0: slot 0 only
      MakeOplPart(1, -1, 0, -1, 0),   // 1: model box from set 1; collision 0 with a set-3 model
      MakeOplPart(1, -1, 1, 0, 1),    // 2: slot 2 overwrites slot 1's box; collision 1 has no set-3 model
      MakeOplPart(1, -1, -1, -1, -1), // 3: nothing at all
      MakeOplPart(2, 0, -1, -1, -1),  // 4: a boat
  };
  tools::S_OPL_GROUP_DESC group;
  for (uint32_t p = 0; p < 5; ++p) group.aMembers.push_back(tools::MakeOplMember(p, S_VECTOR4{0, 0, 10.0f * p, 1}));
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{100, 0, 0, 1}, 6412)};
  Build(opl, false);
  CStageScene* pScene = CStageScene::Get();
  ASSERT_EQ(pScene->m_dwPlacedObjectCount, 5u);

  const S_STAGE_GROUP_STATE& g = pScene->m_pGroupTable[0];
  EXPECT_EQ(g.dwGroup, 0u);
  EXPECT_EQ(g.fHitPoints, 100.0f);
  EXPECT_EQ(g.fMaxHitPoints, 100.0f);
  EXPECT_EQ(g.nPercent, 0);

  struct SCase {
    uint32_t i;
    float fModelMax;  // the model box's maximum x
    float fLocalMax;  // the collision box's maximum x
    bool bMesh;
  } const cases[] = {
      {0, 2.0f, 2.0f, false},   // set 0 model 1, box 2 wide
      {1, 11.0f, 31.0f, true},  // set 1 model 0; set 3 model 0
      {2, 21.0f, 0.0f, true},   // set 2 model 0 over set 1 model 1; no set-3 model 1
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.i);
    const S_COLL_PIECE& o = Object(c.i);
    EXPECT_EQ(o.vModelMax.x, c.fModelMax);
    EXPECT_EQ(o.vLocalMax.x, c.fLocalMax);
    EXPECT_EQ(o.pMesh != nullptr, c.bMesh);
    EXPECT_EQ(o.nGimmickGroup, 64);
    EXPECT_EQ(o.nGimmickIndex, 12);
    EXPECT_EQ(o.pGroup, &g);
    EXPECT_EQ(o.dwPart, c.i);
    EXPECT_EQ(o.vPosition.x, 100.0f);
    EXPECT_EQ(o.vPosition.z, 10.0f * c.i);
    EXPECT_EQ(o.afScale[0], 1.0f);
    EXPECT_TRUE(Registered(o));
  }
  EXPECT_NE(Object(1).apModel[3], nullptr);
  EXPECT_EQ(Object(2).apModel[3], nullptr);
  // A part without models or collision leaves its record zeroed.
  EXPECT_EQ(Object(3).pInstance, nullptr);
  EXPECT_EQ(Object(3).pGroup, nullptr);
  EXPECT_FALSE(Registered(Object(3)));
  // A boat's collision box is widened by half its horizontal extent on x and z.
  const S_COLL_PIECE& boat = Object(4);
  EXPECT_EQ(boat.fHorizontalExtent, 2.0f);
  EXPECT_EQ(boat.vLocalMin.x, -2.0f);
  EXPECT_EQ(boat.vLocalMax.z, 2.0f);
  EXPECT_EQ(boat.vLocalMax.y, 1.0f);
}

TEST_F(StageBuildTest, SplitScreenLeavesOutLowDetailObjectsExceptDetailClassOneOnStageFive) {
  tools::COplWriter opl;
  opl.aTypes.resize(4);
  for (S_OPL_TYPE& type : opl.aTypes) type.lineCollision = 1;
  opl.aTypes[1].detailClass = 1;
  opl.aTypes[2].lowDetailDrop = 1;
  opl.aTypes[3].startState = 1;  // out of the world from the start
  opl.aParts = {MakeOplPart(0, 0, -1, -1, -1), MakeOplPart(1, 0, -1, -1, -1),
                MakeOplPart(2, 0, -1, -1, -1), MakeOplPart(3, 0, -1, -1, -1)};
  tools::S_OPL_GROUP_DESC group;
  for (uint32_t p = 0; p < 4; ++p) group.aMembers.push_back(tools::MakeOplMember(p));
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{0, 0, 0, 1})};

  struct SCase {
    int32_t nStage;
    bool bSplit;
    bool abRegistered[3];
  } const cases[] = {
      {kStage, false, {true, true, true}},
      {kStage, true, {true, false, false}},
      {5, true, {true, true, false}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.nStage * 10 + c.bSplit);
    Build(opl, c.bSplit, c.nStage);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Registered(Object(i)), c.abRegistered[i]) << i;
      // What the hash leaves out the visibility grid leaves out too.
      EXPECT_EQ(GetStagePieceOfCollPiece(CStageScene::Get(), i) != nullptr, c.abRegistered[i]) << i;
    }
    EXPECT_EQ(Object(0).dwKind, kStageKindStanding);
    EXPECT_EQ(Object(3).dwKind, kStageKindRemoved);
    EXPECT_EQ(Object(0).nGimmickGroup, -1);
    CStageScene* pScene = CStageScene::Get();
    ReleaseStagePlacementBuffers(pScene);
    pScene->Release();
    StageCollClearHash(&g_StageCollHash);
    CloseLinkDataArchive();
  }
}

// Each shown object becomes a drawable piece in the views' grid: its world box and
// centre, its three models, its node matrices at its place, the placement summary of
// its type, no level drawn yet in either view, and its collision index both ways. A
// swinging gate enters with the box of its open pose as well, an always-drawn type goes
// to the always list, and an object without models or collision has no piece. The
// release takes them all out of the grid.
TEST_F(StageBuildTest, ShownObjectsEnterTheGridAsDrawablePieces) {
  tools::COplWriter opl;
  opl.aTypes.resize(3);
  opl.aTypes[0].cameraMode = 1;
  opl.aTypes[0].startState = 2;
  opl.aTypes[1].kind = 2;  // swings open about y
  opl.aTypes[2].detailClass = 5;
  opl.aParts = {MakeOplPart(0, 0, 1, 0, 0), MakeOplPart(1, 1, -1, -1, -1),
                MakeOplPart(2, 0, -1, -1, -1), MakeOplPart(0, -1, -1, -1, -1)};
  tools::S_OPL_GROUP_DESC group;
  for (uint32_t p = 0; p < 4; ++p) group.aMembers.push_back(tools::MakeOplMember(p, S_VECTOR4{10.0f * p, 0, 0, 1}));
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{5000, 0, 7000, 1}, 312)};
  Build(opl, false);
  CStageScene* pScene = CStageScene::Get();
  const CHGridForRender& grid = pScene->m_Passes.GetGrid();

  S_STAGE_PIECE* pFixed = GetStagePieceOfCollPiece(pScene, 0);
  ASSERT_NE(pFixed, nullptr);
  EXPECT_EQ(GetStagePieceOf(pScene, &Object(0)), pFixed);
  EXPECT_EQ(pFixed->nCollPiece, 0);
  EXPECT_EQ(pFixed->dwPlacedIndex, 0u);
  EXPECT_EQ(pFixed->vMin.x, Object(0).vWorldModelMin.x);
  EXPECT_EQ(pFixed->vMax.z, Object(0).vWorldModelMax.z);
  EXPECT_EQ(pFixed->vCentre.x, Object(0).vWorldCentre.x);
  EXPECT_GT(pFixed->fSize, 0.0f);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(pFixed->apModel[k], Object(0).apModel[k]) << k;
  EXPECT_EQ(pFixed->apModel[3], nullptr) << "the collision model is not drawn";
  ASSERT_NE(pFixed->pNodeMatrices, nullptr);
  EXPECT_FLOAT_EQ(pFixed->pNodeMatrices[0].m[12], Object(0).mWorld.m[12]);
  EXPECT_FLOAT_EQ(pFixed->pNodeMatrices[0].m[14], Object(0).mWorld.m[14]);
  EXPECT_EQ(pFixed->placement.bPlaced, 1);
  EXPECT_EQ(pFixed->placement.nKind, 0);
  EXPECT_EQ(pFixed->placement.nState, 2);
  EXPECT_EQ(pFixed->placement.nCameraClass, 1);
  EXPECT_EQ(pFixed->nBase, 3) << "gimmick group 3 is base 3";
  EXPECT_EQ(pFixed->nPieceKind, 0);
  for (int v = 0; v < 2; ++v) EXPECT_EQ(pFixed->anLastKind[v], S_STAGE_PIECE::kNoLevel);
  // Entered at the grid level its size chooses.
  uint32_t dwEntered = 0;
  for (int l = 0; l < SGridLevels::kLevels; ++l) dwEntered += grid.GetPieceCount(l);
  EXPECT_EQ(dwEntered, 2u) << "the fixed object and the gate; the always-drawn one is listed apart";

  S_STAGE_PIECE* pGate = GetStagePieceOfCollPiece(pScene, 1);
  ASSERT_NE(pGate, nullptr);
  EXPECT_EQ(Object(1).dwState, kStageClassMovable);
  EXPECT_EQ(pGate->nPieceKind, S_STAGE_PIECE::kKindMoving);
  EXPECT_EQ(pGate->placement.nMotionLink, 1);
  EXPECT_EQ(pGate->placement.nSpecialType, 2);
  EXPECT_NE(pGate->vMovedMax.z, pGate->vMax.z) << "the open pose turns the box";
  EXPECT_EQ(Object(1).dwMotionState, kStageMotionClosed) << "the object itself stays closed";
  EXPECT_EQ(Object(1).pGroup->dwRequest, kStageRequestClosed);

  S_STAGE_PIECE* pAlways = GetStagePieceOfCollPiece(pScene, 2);
  ASSERT_NE(pAlways, nullptr);
  EXPECT_EQ(grid.GetAlwaysHeadA(), pAlways);

  EXPECT_EQ(GetStagePieceOfCollPiece(pScene, 3), nullptr) << "no models, no collision";
  EXPECT_EQ(GetStagePieceOfCollPiece(pScene, 4), nullptr) << "past the objects";
  EXPECT_EQ(GetStagePieceOf(pScene, nullptr), nullptr);

  ReleaseStagePlacementBuffers(pScene);
  EXPECT_EQ(pScene->m_pStagePieces, nullptr);
  EXPECT_EQ(pScene->m_pStagePieceNodes, nullptr);
  EXPECT_EQ(grid.GetAlwaysHeadA(), nullptr);
  for (int l = 0; l < SGridLevels::kLevels; ++l) EXPECT_EQ(grid.GetPieceCount(l), 0u) << l;
  EXPECT_EQ(GetStagePieceOfCollPiece(pScene, 0), nullptr);
}

// The stage effects the view starts and unbinds, by slot.
class CStageEffectLog : public CViewEffectServicesDouble {
 public:
  struct SStart {
    S_VECTOR4 vPoint;
    uint32_t dwKind;
    uint32_t dwSlot;
  };
  bool StartStageEffect(const S_VECTOR4& vPoint, uint32_t dwKind, uint32_t dwSlot) override {
    m_Starts.push_back({vPoint, dwKind, dwSlot});
    return true;
  }
  void UnbindStageEffect(uint32_t dwSlot) override { m_Unbound.push_back(dwSlot); }
  std::vector<SStart> m_Starts;
  std::vector<uint32_t> m_Unbound;
};

// A piece takes its part's stage-action number as its effect kind and the part's
// stage-action points as its effect points (a count above 8 reads as 8; a negative
// number is no kind). The view starts one effect at each point in world space; kinds 0
// to 11 only while the object's effect switch is on, which the piece follows. Every
// slot is let go at a restart and when the pieces go.
TEST_F(StageBuildTest, PiecesCarryTheirPartsStageEffectsToTheView) {
  struct SPart {
    int16_t nNumber;
    int16_t nCount;
    uint32_t dwMaterial;
    uint16_t wEffectCount;
  };
  const SPart aParts[] = {
      {25, 2, 25, 2},        // a kind that always carries effects
      {3, 1, 3, 1},          // a kind that needs the effect switch
      {-1, 1, UINT32_MAX, 1},
      {12, 12, 12, 8},
  };
  tools::COplWriter opl;
  opl.aTypes.resize(1);
  tools::S_OPL_GROUP_DESC group;
  for (uint32_t i = 0; i < std::size(aParts); ++i) {
    S_OPL_PART part = MakeOplPart(0, 0, -1, -1, -1);
    part.nActionNumber = aParts[i].nNumber;
    part.nActionCount = aParts[i].nCount;
    part.avPoint[S_OPL_PART::kFirstActionPoint] = S_VECTOR4{-300.0f, 0.0f, 0.0f, 1.0f};
    part.avPoint[S_OPL_PART::kFirstActionPoint + 1] = S_VECTOR4{300.0f, 40.0f, 0.0f, 1.0f};
    opl.aParts.push_back(part);
    group.aMembers.push_back(tools::MakeOplMember(i, S_VECTOR4{1000.0f * i, 0, 0, 1}));
  }
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{5000, 0, 7000, 1})};
  Build(opl, false);
  CStageScene* pScene = CStageScene::Get();
  for (uint32_t i = 0; i < std::size(aParts); ++i) {
    const S_STAGE_PIECE* p = GetStagePieceOfCollPiece(pScene, i);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->placement.dwMaterial, aParts[i].dwMaterial) << i;
    EXPECT_EQ(p->placement.wEffectCount, aParts[i].wEffectCount) << i;
    EXPECT_EQ(p->nEffectFlag, 0) << i;
  }

  CStageEffectLog log;
  RegisterViewEffectServices(&log);
  CStageDrawPasses& passes = pScene->m_Passes;
  EXPECT_TRUE(passes.AttachPieceEffects(GetStagePieceOfCollPiece(pScene, 0)));
  ASSERT_EQ(log.m_Starts.size(), 2u);
  const S_VECTOR4 avWorld[2] = {{4700.0f, 0.0f, 7000.0f, 1.0f}, {5300.0f, 40.0f, 7000.0f, 1.0f}};
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(log.m_Starts[k].dwKind, 25u);
    EXPECT_EQ(log.m_Starts[k].dwSlot, k);
    EXPECT_FLOAT_EQ(log.m_Starts[k].vPoint.x, avWorld[k].x) << k;
    EXPECT_FLOAT_EQ(log.m_Starts[k].vPoint.y, avWorld[k].y) << k;
    EXPECT_FLOAT_EQ(log.m_Starts[k].vPoint.z, avWorld[k].z) << k;
  }
  EXPECT_FALSE(passes.AttachPieceEffects(GetStagePieceOfCollPiece(pScene, 1))) << "switch off";
  EXPECT_FALSE(passes.AttachPieceEffects(GetStagePieceOfCollPiece(pScene, 2))) << "no kind";
  EXPECT_EQ(log.m_Starts.size(), 2u);
  SetPlacedObjectEffectSwitch(&pScene->m_pPlacedObjects[1], 1);
  EXPECT_EQ(GetStagePieceOfCollPiece(pScene, 1)->nEffectFlag, 1);
  EXPECT_TRUE(passes.AttachPieceEffects(GetStagePieceOfCollPiece(pScene, 1)));
  ASSERT_EQ(log.m_Starts.size(), 3u);
  EXPECT_EQ(log.m_Starts[2].dwKind, 3u);
  EXPECT_EQ(log.m_Starts[2].dwSlot, 2u);
  EXPECT_FLOAT_EQ(log.m_Starts[2].vPoint.x, 5700.0f);
  SetPlacedObjectEffectSwitch(&pScene->m_pPlacedObjects[1], 0);
  EXPECT_EQ(GetStagePieceOfCollPiece(pScene, 1)->nEffectFlag, 0);

  // All three slots were seen this frame; the restart lets every one go, and the piece
  // in view attaches anew.
  ASSERT_TRUE(StageRestart(pScene));
  EXPECT_EQ(log.m_Unbound, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(passes.AttachPieceEffects(GetStagePieceOfCollPiece(pScene, 0)));
  EXPECT_EQ(log.m_Starts.size(), 5u);
  log.m_Unbound.clear();
  ReleaseStagePlacementBuffers(pScene);
  EXPECT_EQ(log.m_Unbound, (std::vector<uint32_t>{0, 1}));
  RegisterViewEffectServices(nullptr);
}

TEST_F(StageBuildTest, WaterSurfacesTakeTheirSetFourModelOrTheFirstModelOfSetZero) {
  tools::COplWriter opl;
  Open(Files(kStage));
  Bind(opl);
  tools::COplwWriter oplw;
  S_OPL_WATER w{};
  w.vPosition = S_VECTOR4{1000, 50, 0, 1};
  w.vBoxMin = S_VECTOR4{-300, -10, -100, 1};
  w.vBoxMax = S_VECTOR4{300, 0, 100, 1};
  w.dwModel = 0;
  S_OPL_WATER missing = w;
  missing.dwModel = 7;
  oplw.aWaters = {w, missing};
  m_Oplw = oplw.Build();
  ASSERT_TRUE(COplw::Get()->BindImage(m_Oplw.data(), m_Oplw.size()));
  CStageScene* pScene = CStageScene::Get();
  ASSERT_TRUE(LoadStageModels(kStage, pScene, m_pScene));
  ASSERT_TRUE(BuildWaterSurfaces(pScene));

  const S_STAGE_WATER_SURFACE& r = pScene->m_pWaterSurfaces[0];
  EXPECT_EQ(r.model.pRef, pScene->m_apModelSet[4][0].pRef);
  EXPECT_EQ(r.region.vMax.y, 50.0f);
  EXPECT_EQ(r.region.vMin.x, 700.0f);
  EXPECT_EQ(r.region.fSize, 600.0f);
  float fHeight = 0.0f;
  EXPECT_TRUE(pScene->m_Passes.GetGrid().GetWaterGrid().FindSurfaceHeight(S_VECTOR4{1000, 0, 0, 1}, &fHeight));
  EXPECT_EQ(fHeight, 50.0f);
  // A surface whose model is not in set 4 shows the first model of set 0 and nothing else.
  const S_STAGE_WATER_SURFACE& m = pScene->m_pWaterSurfaces[1];
  EXPECT_EQ(m.model.pRef, pScene->m_apModelSet[0][0].pRef);
  EXPECT_EQ(m.region.fSize, 0.0f);
  // The views' nearest water is the top of the last surface built.
  EXPECT_EQ(pScene->m_Passes.GetNearestWaterHeight(0), 0.0f);
  EXPECT_EQ(pScene->m_Passes.GetNearestWaterHeight(1), 0.0f);
}

TEST_F(StageBuildTest, TheBuildsBuffersAndModelsAreGivenBack) {
  tools::COplWriter opl;
  opl.aTypes.resize(1);
  opl.aParts = {MakeOplPart(0, 0, 1, 0, 1)};
  tools::S_OPL_GROUP_DESC group;
  group.aMembers = {tools::MakeOplMember(0), tools::MakeOplMember(0)};
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{0, 0, 0, 1}), tools::MakeOplInstance(0, S_VECTOR4{9, 0, 0, 1})};
  Open(Files(kStage));
  Bind(opl);
  tools::COplwWriter oplw;
  oplw.aWaters.resize(2);
  oplw.aWaters[1].dwModel = 3;  // not in set 4: the first model of set 0
  m_Oplw = oplw.Build();
  ASSERT_TRUE(COplw::Get()->BindImage(m_Oplw.data(), m_Oplw.size()));
  TakeBaseline();
  const uint32_t dwSceneUsed = m_pScene->GetHeap()->GetUsedSize();
  CStageScene* pScene = CStageScene::Get();
  ASSERT_TRUE(LoadStageModels(kStage, pScene, m_pScene));
  ASSERT_TRUE(LoadStageCollisionFile(pScene, kStage));
  ASSERT_TRUE(BuildGroupTable(pScene));
  ASSERT_TRUE(BuildPlacedObjects(pScene, false));
  ASSERT_TRUE(BuildWaterSurfaces(pScene));
  ASSERT_EQ(pScene->m_dwPlacedObjectCount, 4u);
  EXPECT_EQ(Object(2).pGroup, &pScene->m_pGroupTable[1]);
  // The scene's release gives back the build's blocks with their model references.
  pScene->Release();
  EXPECT_EQ(pScene->m_pPlacedObjects, nullptr);
  EXPECT_EQ(pScene->m_pGroupTable, nullptr);
  StageCollClearHash(&g_StageCollHash);
  ExpectSetBaseline("stage build released");
  EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), dwSceneUsed) << "models";
}

}  // namespace
}  // namespace landscape_test

namespace landscape_test {
namespace {

TEST_F(StageBuildTest, BlocksTheHeapCannotGiveFailTheBuild) {
  tools::COplWriter opl;
  opl.aTypes.resize(1);
  opl.aParts = {MakeOplPart(0, 0, -1, -1, -1)};
  tools::S_OPL_GROUP_DESC group;
  group.aMembers = {tools::MakeOplMember(0)};
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{0, 0, 0, 1})};
  Open(Files(kStage));
  Bind(opl);
  tools::COplwWriter oplw;
  oplw.aWaters.resize(1);
  m_Oplw = oplw.Build();
  ASSERT_TRUE(COplw::Get()->BindImage(m_Oplw.data(), m_Oplw.size()));
  // Every block the heap has, largest first, down to its smallest.
  std::vector<void*> taken;
  for (size_t n = size_t{1} << 24; n >= 16; n /= 2) {
    while (void* p = GameHeapAlloc(16, n)) taken.push_back(p);
  }
  CStageScene* pScene = CStageScene::Get();
  EXPECT_FALSE(BuildGroupTable(pScene));
  EXPECT_FALSE(BuildPlacedObjects(pScene, false));
  EXPECT_FALSE(BuildWaterSurfaces(pScene));
  EXPECT_EQ(pScene->m_pGroupTable, nullptr);
  EXPECT_EQ(pScene->m_pPlacedObjects, nullptr);
  EXPECT_EQ(pScene->m_dwPlacedObjectCount, 0u);
  EXPECT_EQ(pScene->m_pWaterSurfaces, nullptr);
  for (void* p : taken) GetGameHeap().Free(p);
}

// The camera's obstacle note over built objects: the type's camera class decides
// (0 blocks, 1 is noted for fading with the object's drawable piece, others neither),
// a see-through class-1 object is not noted while the actor's motion row asks to see
// through, and nothing counts while no camera step runs.
TEST_F(StageBuildTest, CameraObstacleNoteFollowsTheObjectsCameraClass) {
  tools::COplWriter opl;
  opl.aTypes.resize(4);
  opl.aTypes[1].cameraMode = 1;
  opl.aTypes[2].cameraMode = 2;
  opl.aTypes[3].cameraMode = 1;
  opl.aTypes[3].actionList1 = 1;  // see-through
  opl.aParts = {MakeOplPart(0, 0, -1, -1, 0), MakeOplPart(1, 0, -1, -1, 0),
                MakeOplPart(2, 0, -1, -1, 0), MakeOplPart(3, 0, -1, -1, 0)};
  tools::S_OPL_GROUP_DESC group;
  for (uint32_t p = 0; p < 4; ++p) group.aMembers.push_back(tools::MakeOplMember(p, S_VECTOR4{100.0f * p, 0, 0, 1}));
  opl.aGroups = {group};
  opl.aInstances = {tools::MakeOplInstance(0, S_VECTOR4{0, 0, 0, 1})};
  Build(opl, false);
  CStageScene* pScene = CStageScene::Get();
  ASSERT_NE(CreateCameraObstacleList(), nullptr);
  auto Listed = [](const S_STAGE_PIECE* pPiece) {
    for (const S_CAMERA_OBSTACLE& entry : GetCameraObstacleList()->aEntry) {
      if (entry.pPiece == pPiece) return entry.dwFlags;
    }
    return 0u;
  };
  auto Object = [&](uint32_t i) { return &pScene->m_pPlacedObjects[i]; };
  for (uint32_t i = 0; i < 4; ++i) ASSERT_NE(GetStagePieceOf(pScene, Object(i)), nullptr) << i;

  EXPECT_FALSE(IsStageCameraUpdating());
  CPlayerCamera camera;
  camera.m_dwPlayer = 1;
  camera.m_dwStateFlags = kCameraStateObstaclePass;
  g_pCurrentPlayerCamera = &camera;
  EXPECT_TRUE(IsStageCameraUpdating());

  EXPECT_TRUE(NoteStageCameraObstacle(Object(0)));
  EXPECT_FALSE(NoteStageCameraObstacle(Object(1)));
  EXPECT_FALSE(NoteStageCameraObstacle(Object(2)));
  EXPECT_FALSE(NoteStageCameraObstacle(nullptr));
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(0))), 0u);
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(1))), S_CAMERA_OBSTACLE::kNotedView1);
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(2))), 0u);

  camera.m_dwMotionFlags = kCameraMotionRowBit16;
  EXPECT_FALSE(NoteStageCameraObstacle(Object(3)));
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(3))), 0u);
  camera.m_dwMotionFlags = 0;
  EXPECT_FALSE(NoteStageCameraObstacle(Object(3)));
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(3))), S_CAMERA_OBSTACLE::kNotedView1);

  // Outside the obstacle pass a class-1 object neither blocks nor is noted.
  UpdateCameraObstacleList();
  camera.m_dwStateFlags = 0;
  EXPECT_FALSE(NoteStageCameraObstacle(Object(1)));
  EXPECT_EQ(Listed(GetStagePieceOf(pScene, Object(1))), 0u);

  g_pCurrentPlayerCamera = nullptr;
  DestroyCameraObstacleList();
}

}  // namespace
}  // namespace landscape_test
