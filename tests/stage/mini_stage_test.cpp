// A whole stage's life on the recording device, with every file written by the
// project's writers: what StageInit builds by the stage tables and the display
// settings (grounds, water, sky, placed objects), a damaged ground, the teardown back
// to the baselines after success and after a failure at each file, shader library and
// allocation, and the build's and the sky's choices seen through a whole stage.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/stage_build.h"
#include "stage/world/stage_ground_sky.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/stage/stage_view_draw.h"
#include "stage/world/stage_env.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/shader_assembler.h"
#include "tools/stage/stage_env_writer.h"
#include "tools/stage/stage_event_file_writer.h"
#include "tools/stage/stage_model_file_writer.h"
#include "engine/system/memory_allocator.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sun_moon.h"

namespace stage_test {
namespace {

using namespace mini_stage;

void SetPixelShaderVersion(uint32_t dwMajor) {
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = dwMajor;
  GetGpuTier(facts);
}

int32_t EngineBlocks() { return GetGameHeap().GetEngineAllocator()->CountBlocks(); }

// Whether the stage's collision hash holds the placed object: it heads a bucket or
// follows another placed object in one.
bool Registered(const CStageScene* pScene, const S_COLL_PIECE& o) {
  for (const S_COLL_PIECE* p : g_StageCollHash.apHead) {
    if (p == &o) return true;
  }
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
    for (const S_COLL_HASH_LINK& link : pScene->m_pPlacedObjects[i].aHashLink) {
      if (link.pPiece == &o) return true;
    }
  }
  return false;
}

// The stage tables decide the far ground, the water surfaces and the reflection
// texture; split-screen play clones the grounds, gives the second view its buffers and
// clears the shadow flag; every stage gets its models, placed objects, sky and a near
// ground that answers the ground queries. The teardown gives everything back.
TEST_F(MiniStageTest, TheStageTablesDecideGroundsWaterAndSky) {
  struct S_CASE {
    const char* pszName;
    S_MINI_STAGE_OPTIONS o;
    bool bFar, bWaterSurfaces, bReflection, bShadow;
    int32_t nOption60 = 0;
  };
  const auto opts = [](int32_t s, bool bSplit, bool bWater) {
    S_MINI_STAGE_OPTIONS o;
    o.nStage = s;
    o.bSplitScreen = bSplit;
    o.bWater = bWater;
    return o;
  };
  const S_CASE aCases[] = {
      {"stage 1: a far ground, no water", opts(1, false, true), true, false, false, false},
      {"stage 2: water, no far ground", opts(2, false, true), false, true, true, true},
      {"stage 3: water stage without water records", opts(3, false, false), true, false, true, true},
      {"stage 2, split screen", opts(2, true, true), false, true, true, false},
      {"stage 2, option 60 set: no lens flare", opts(2, false, true), false, true, true, true, 2},
  };
  SetPixelShaderVersion(3);
  int32_t nOneViewBlocks = -1;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    GetGameData()->m_Settings.m_iViewDistance = c.nOption60;
    OpenMiniStage(c.o);
    const int32_t nBlocksBefore = EngineBlocks();
    ASSERT_TRUE(StageInit(m_pStage));
    const bool bSplit = c.o.bSplitScreen;
    EXPECT_EQ(m_pStage->m_byStageShadow, c.bShadow ? 1 : 0);

    // Models and placed objects.
    const uint32_t adwCounts[5] = {2, 2, 2, 1, 1};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(m_pStage->m_adwModelSetCount[k], adwCounts[k]) << "set " << k;
    EXPECT_EQ(m_pStage->m_dwPlacedObjectCount, kObjectCount);
    ASSERT_NE(m_pStage->m_pCollisionFile, nullptr);

    // Grounds: the near ground answers the queries; the far ground by the table.
    ASSERT_NE(m_pStage->m_apNearGround[0], nullptr);
    EXPECT_EQ(g_pLandscape, m_pStage->m_apNearGround[0]);
    float fLow = 0.0f, fHigh = 0.0f;
    ASSERT_TRUE(g_pLandscape->GetHeightAt(S_VECTOR4{4 * 250.0f, 0.0f, 1000.0f, 1.0f}, &fLow));
    ASSERT_TRUE(g_pLandscape->GetHeightAt(S_VECTOR4{8 * 250.0f, 0.0f, 1000.0f, 1.0f}, &fHigh));
    EXPECT_NEAR(fHigh - fLow, 40.0f, 0.5f) << "heights rise 10 per vertex along x";
    EXPECT_EQ(m_pStage->m_apFarGround[0] != nullptr, c.bFar);
    EXPECT_EQ(m_pStage->m_pFarGroundTexture != nullptr, c.bFar);
    EXPECT_EQ(m_pStage->m_apNearGround[1] != nullptr, bSplit) << "view 1's clone only in split screen";
    EXPECT_EQ(m_pStage->m_apFarGround[1] != nullptr, bSplit && c.bFar);
    EXPECT_EQ(m_pStage->m_apViewPlaneBlock[1] != nullptr, bSplit);

    // Water.
    EXPECT_EQ(m_pStage->m_pWaterSurfaces != nullptr, c.bWaterSurfaces);
    EXPECT_EQ(m_pStage->m_Passes.GetReflectionTarget() != nullptr, c.bReflection);
    if (c.bWaterSurfaces) {
      EXPECT_FLOAT_EQ(m_pStage->m_Passes.GetNearestWaterHeight(0), kWaterHeight);
    }

    // Sky on a capable device: sun with its flare (unless option 60 is set), sky plane,
    // cloud backdrop.
    EXPECT_NE(m_pStage->m_pSun, nullptr);
    EXPECT_EQ(m_pStage->m_pMoon, nullptr);
    EXPECT_EQ(m_pStage->m_pLensFlare != nullptr, c.nOption60 == 0);
    EXPECT_NE(m_pStage->m_pSkyPlane, nullptr);
    ASSERT_NE(m_pStage->m_pCloudBackdrop, nullptr);
    EXPECT_NE(m_pStage->m_pCloudBackdrop->m_pTexture, nullptr);

    // Split screen: the second view's buffers as many again as the first's.
    const int32_t nBlocks = EngineBlocks() - nBlocksBefore;
    if (!bSplit && c.o.nStage == 2) nOneViewBlocks = nBlocks;
    if (bSplit) {
      EXPECT_EQ(nBlocks, 2 * nOneViewBlocks) << "engine allocator blocks: one view " << nOneViewBlocks;
    }

    StageTerm(m_pStage);
    EXPECT_EQ(g_pLandscape, nullptr);
    EXPECT_EQ(m_pStage->m_apNearGround[0], nullptr);
    EXPECT_EQ(m_pStage->m_apFarGround[0], nullptr);
    EXPECT_EQ(m_pStage->m_pSun, nullptr);
    EXPECT_EQ(m_pStage->m_pCloudBackdrop, nullptr);
    EXPECT_EQ(m_pStage->m_dwPlacedObjectCount, 0u);
    ExpectBaselineAfterTerm(c.pszName);
  }
}

// A ground file that cannot be used is never published, and the diagnostic names it;
// a whole frame of the stage (update, visibility, prepare, the three draws) then runs
// without a ground.
TEST_F(MiniStageTest, ADamagedGroundIsNamedAndAFrameRunsWithoutIt) {
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 1;
  o.bDamagedGround = true;
  OpenMiniStage(o);
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  const bool bBuilt = StageInit(m_pStage);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  ASSERT_TRUE(bBuilt);
  EXPECT_EQ(g_pLandscape, nullptr);
  EXPECT_EQ(m_pStage->m_apViewPlaneBlock[0], nullptr);
  EXPECT_NE(diagnostics.find("\"stage/ground/stage01.sdf\" (file 527)"), std::string::npos) << diagnostics;
  EXPECT_EQ(m_pStage->m_dwPlacedObjectCount, kObjectCount);

  const S_VECTOR4 vEye{3000, 800, 1000, 1};
  const S_VECTOR4 vTarget{4000, 0, 4000, 1};
  EXPECT_TRUE(StageUpdate(m_pStage, false));
  StageUpdateVisibility(m_pStage, &vEye, &vTarget);
  StagePrepareDraw(m_pStage, 0);
  stage_test::S_TEST_VIEW_DRAW view;
  stage_test::SetUpTestViewDraw(&view, m_pScene, vEye, vTarget);
  zeb2::CSceneContext* pContext = view.draw.pContext;
  ASSERT_NE(pContext, nullptr);
  S_STAGE_VIEW_DRAW& draw = view.draw;
  Log().Clear();
  StageDrawScene(m_pStage, 0, draw);
  StageDrawGroundAndSky(m_pStage, 0, draw);
  StageDrawOverlay(m_pStage, 0, draw);
  EXPECT_FALSE(Calls(plat::GfxCall::DrawPrimitive).empty()) << "the sky is drawn without a ground";
  zeb2::CDX9System::ReleaseResource(pContext);
  StageTerm(m_pStage);
  // The device keeps what the last draw bound until something else is bound.
  UnbindDrawState();
  ExpectBaselineAfterTerm("damaged ground");
}

// The build's choices on a whole stage: a part without model 0 takes its box from set
// 1 (set 2 over it), a collision number without a set-3 model gives a mesh and no box;
// in split-screen play detail-class-1 objects leave the hash except on stage 5.
TEST_F(MiniStageTest, PlacedObjectsTakeTheirBoxesAndSplitScreenKeepsDetailClassOneOnStageFive) {
  struct S_CASE {
    int32_t nStage;
    bool bSplit;
    bool bDetailKept;
  } const aCases[] = {{2, false, true}, {2, true, false}, {5, true, true}, {4, true, false}};
  for (const S_CASE& c : aCases) {
    const std::string where = "stage " + std::to_string(c.nStage) + (c.bSplit ? ", split screen" : ", one view");
    SCOPED_TRACE(where);
    S_MINI_STAGE_OPTIONS o;
    o.nStage = c.nStage;
    o.bSplitScreen = c.bSplit;
    OpenMiniStage(o);
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_EQ(m_pStage->m_dwPlacedObjectCount, kObjectCount);
    const S_COLL_PIECE& full = m_pStage->m_pPlacedObjects[kObjectFull];
    EXPECT_FLOAT_EQ(full.vModelMax.x, ModelBoxMax(0, 0)) << "box of set 0's model";
    EXPECT_NE(full.pMesh, nullptr);
    EXPECT_FLOAT_EQ(full.vLocalMax.x, ModelBoxMax(3, 0)) << "collision box of the set-3 model";
    const S_COLL_PIECE& noModel0 = m_pStage->m_pPlacedObjects[kObjectNoModel0];
    EXPECT_EQ(noModel0.apModel[0], nullptr);
    EXPECT_FLOAT_EQ(noModel0.vModelMax.x, ModelBoxMax(2, 1)) << "set 1's box, then set 2's over it";
    EXPECT_NE(noModel0.pMesh, nullptr) << "collision number 1 has a block";
    EXPECT_EQ(noModel0.apModel[3], nullptr) << "and no set-3 model";
    EXPECT_EQ(noModel0.vLocalMax.x, 0.0f) << "so no collision box";
    EXPECT_TRUE(Registered(m_pStage, full));
    EXPECT_EQ(Registered(m_pStage, m_pStage->m_pPlacedObjects[kObjectDetailClass1]), c.bDetailKept);
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(where);
    for (const S_COLL_PIECE* p : g_StageCollHash.apHead) EXPECT_EQ(p, nullptr) << "the hash is empty again";
  }
}

// Stage files cut short, the grounds', sky's and environment's files missing (the stage
// builds without them), and each shader maker given a damaged library: StageInit
// answers as the file's role says, and StageTerm (twice) returns the heap, the engine
// allocator and the device objects to their baselines, each view object released once.
TEST_F(MiniStageTest, TermAfterADamagedOrMissingFileReturnsToTheBaseline) {
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 3;  // water and a far ground: every file is read
  const uint32_t s = 3;
  struct S_CASE {
    std::string name;
    uint32_t dwFile;
    bool bCut;    // cut in half rather than missing
    bool bBuilt;  // what StageInit answers
  };
  std::vector<S_CASE> cases = {
      {"placement file cut", kStagePlacementFileBase + s, true, false},
      {"water placement file cut", kStageWaterPlacementFileBase + s, true, false},
      {"cell map cut", CCellMaps::FileId(CCellMaps::kSlope, s), true, false},
      {"near ground", kNearGroundFileBase + s, false, true},
      {"far ground", kFarGroundFileBase + s, false, true},
      {"far ground cut", kFarGroundFileBase + s, true, true},
      {"far ground texture", kFarGroundTextureBase + s, false, true},
      {"environment file", 275, false, true},
      {"cloud backdrop texture", kCloudBackdropFirstFile, false, true},
      {"shader library, standard maker", 311, true, false},
      {"shader library, water maker", 300, true, false},
      {"shader library, landscape maker", 290, true, false},
      {"shader library, sky plane maker", 297, true, false},
      {"shader library, cloud backdrop maker", 289, true, false},
  };
  for (uint32_t k = 0; k < 5; ++k) {
    cases.push_back({"model set " + std::to_string(k) + " cut", tools::kStageModelFileBase[k] + s, true, false});
  }
  SetPixelShaderVersion(3);
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
    ASSERT_EQ(files.count(c.dwFile), 1u);
    if (c.bCut) {
      files[c.dwFile].resize(files[c.dwFile].size() / 2);
    } else {
      files.erase(c.dwFile);
    }
    OpenMiniStage(o, files);
    EXPECT_EQ(StageInit(m_pStage), c.bBuilt);
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(c.name);
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(c.name + ", twice");
  }
}

// All but dwLeave bytes of the game heap taken, largest blocks first.
std::vector<void*> TakeGameHeap(uint32_t dwLeave) {
  std::vector<void*> taken;
  for (size_t n = size_t{1} << 24; n >= 16; n /= 2) {
    while (GetGameHeap().GetFreeBytes() > dwLeave + n + 256) {
      void* p = GameHeapAlloc(16, n);
      if (p == nullptr) break;
      taken.push_back(p);
    }
  }
  return taken;
}

std::vector<void*> TakeEngineAllocator(uint32_t dwLeave) {
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  std::vector<void*> taken;
  for (size_t n = size_t{1} << 24; n >= 16; n /= 2) {
    while (pAllocator->GetCapacity() - pAllocator->GetUsedSize() > dwLeave + n + 256) {
      void* p = pAllocator->Alloc(n);
      if (p == nullptr) break;
      taken.push_back(p);
    }
  }
  return taken;
}

// The game heap or the engine allocator running dry at each point of the set-up: the
// teardown still gives back everything that was had.
TEST_F(MiniStageTest, TermAfterTheHeapOrEngineAllocatorRunsDryAnywhereReturnsToTheBaseline) {
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 3;
  SetPixelShaderVersion(3);
  OpenMiniStage(o);
  // What a whole set-up takes from each.
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  const uint32_t dwEngineUsed = GetGameHeap().GetEngineAllocator()->GetUsedSize();
  ASSERT_TRUE(StageInit(m_pStage));
  const uint32_t dwHeapNeed = dwHeapFree - GetGameHeap().GetFreeBytes();
  const uint32_t dwEngineNeed = GetGameHeap().GetEngineAllocator()->GetUsedSize() - dwEngineUsed;
  StageTerm(m_pStage);
  ExpectBaselineAfterTerm("whole set-up");

  // Denser where the set-up's first, small blocks are taken.
  constexpr uint32_t kSteps = 48;
  for (const bool bEngine : {false, true}) {
    const uint32_t dwNeed = bEngine ? dwEngineNeed : dwHeapNeed;
    for (uint32_t i = 0; i < kSteps; ++i) {
      const uint32_t dwLeave = static_cast<uint32_t>(uint64_t{dwNeed} * i * i / (kSteps * kSteps));
      const std::string where =
          std::string(bEngine ? "engine allocator" : "game heap") + " leaving " + std::to_string(dwLeave) + " bytes";
      SCOPED_TRACE(where);
      std::vector<void*> taken = bEngine ? TakeEngineAllocator(dwLeave) : TakeGameHeap(dwLeave);
      TakeBaseline();
      m_dwEngineUsed = GetGameHeap().GetEngineAllocator()->GetUsedSize();
      const bool bBuilt = StageInit(m_pStage);
      if (dwLeave == 0) {
        EXPECT_FALSE(bBuilt) << "nothing left to build with";
      }
      StageTerm(m_pStage);
      ExpectBaselineAfterTerm(where);
      for (void* p : taken) {
        if (bEngine) {
          GetGameHeap().GetEngineAllocator()->Free(p);
        } else {
          GetGameHeap().Free(p);
        }
      }
    }
  }
}

// What each draw of a frame drew, told by the vertex buffer or, for sprites, the texture
// it used, and whether it went into the water reflection.
class CFrameLabels {
 public:
  explicit CFrameLabels(const CStageScene& stage) {
    for (uint32_t k = 0; k < CStageScene::kModelSetCount; ++k) {
      if (k == kStageModelSetCollision) continue;
      for (uint32_t i = 0; stage.m_apModelSet[k] != nullptr && i < stage.m_adwModelSetCount[k]; ++i) {
        const auto* pModel = static_cast<const zeb2::CModelData*>(stage.m_apModelSet[k][i].pRef);
        if (pModel == nullptr) continue;
        for (const zeb2::S_MODEL_VERTEX_BUFFER& vb : pModel->m_VertexBuffers) {
          if (vb.pStream != nullptr) Add(vb.pStream, k == kStageModelSetWater ? "water" : "pieces");
        }
      }
    }
    AddGround(stage.m_apNearGround[0], "ground");
    AddGround(stage.m_apFarGround[0], "far ground");
    if (stage.m_pSkyPlane != nullptr) Add(stage.m_pSkyPlane->m_pVertices, "sky plane");
    if (stage.m_pCloudBackdrop != nullptr) {
      Add(stage.m_pCloudBackdrop->m_pWall, "clouds");
      Add(stage.m_pCloudBackdrop->m_pRoof, "clouds");
    }
    if (stage.m_pSun != nullptr) AddTexture(stage.m_pSun->m_pTexture, "sun");
    if (stage.m_pLensFlare != nullptr) AddTexture(stage.m_pLensFlare->m_pTexture, "lens flare");
    if (stage.m_Passes.GetReflectionTarget() != nullptr) {
      m_pReflection = stage.m_Passes.GetReflectionTarget()->GetSurface(0)->GetD3DSurface();
    }
  }

  // The labels of the log's draws in order, a run of equal labels as one.
  std::vector<std::string> Read(const plat::GfxLog& log) const {
    std::vector<std::string> labels;
    const void* pStream = nullptr;
    const void* pTexture = nullptr;
    bool bReflection = false;
    for (const plat::GfxLogRecord& r : log.Records()) {
      switch (r.eCall) {
        case plat::GfxCall::SetRenderTarget:
          if (r.a[0] == 0) bReflection = m_pReflection != nullptr && r.p[0] == m_pReflection;
          break;
        case plat::GfxCall::SetStreamSource:
          if (r.a[0] == 0) pStream = r.p[0];
          break;
        case plat::GfxCall::SetTexture:
          if (r.a[0] == 0) pTexture = r.p[0];
          break;
        case plat::GfxCall::DrawPrimitive:
        case plat::GfxCall::DrawIndexedPrimitive:
        case plat::GfxCall::DrawPrimitiveUP:
        case plat::GfxCall::DrawIndexedPrimitiveUP: {
          auto it = m_Streams.find(pStream);
          std::string label = it != m_Streams.end() ? it->second : "";
          if (label.empty()) {
            auto tex = m_Textures.find(pTexture);
            label = tex != m_Textures.end() ? tex->second : "other";
          }
          if (bReflection) label = "reflection: " + label;
          if (labels.empty() || labels.back() != label) labels.push_back(label);
          break;
        }
        default:
          break;
      }
    }
    return labels;
  }

 private:
  void Add(const zeb2::CDX9VertexStream* pStream, const char* pszLabel) {
    if (pStream != nullptr) m_Streams[pStream->GetD3DBuffer()] = pszLabel;
  }
  void AddTexture(const zeb2::CDX9TexContext* pTexture, const char* pszLabel) {
    if (pTexture != nullptr && pTexture->GetEntry(0) != nullptr) m_Textures[pTexture->GetEntry(0)->pTexture] = pszLabel;
  }
  void AddGround(const Terrain::Landscape* pGround, const char* pszLabel) {
    if (pGround == nullptr) return;
    for (int32_t z = 0; z < pGround->m_nPatchesZ; ++z) {
      for (int32_t x = 0; x < pGround->m_nPatchesX; ++x) {
        if (const Terrain::S_LANDSCAPE_PATCH* p = pGround->GetPatch(x, z)) Add(p->m_pVertexStream, pszLabel);
      }
    }
  }

  std::map<const void*, std::string> m_Streams;
  std::map<const void*, std::string> m_Textures;
  const void* m_pReflection = nullptr;
};

// One frame of a stage with water, a far ground and the whole sky: the visibility, the
// prepare step and the three draw steps draw the reflection (sky, then ground, in the
// mirror), the pieces, the ground and sky plane, the sun and clouds, the far ground,
// then the water and the lens flare, in that order.
TEST_F(MiniStageTest, OneFrameDrawsReflectionPiecesGroundSkyAndOverlayInOrder) {
  GetGameData()->m_Settings.m_iViewDistance = 0;  // the cloud backdrop and the flare drawn
  SetPixelShaderVersion(3);
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 3;
  OpenMiniStage(o);
  ASSERT_TRUE(StageInit(m_pStage));
  ASSERT_NE(m_pStage->m_Passes.GetReflectionTarget(), nullptr);
  ASSERT_NE(m_pStage->m_apFarGround[0], nullptr);

  const S_VECTOR4 vEye{4000, 600, 1500, 1};
  const S_VECTOR4 vTarget{4500, 0, 4500, 1};
  stage_test::S_TEST_VIEW_DRAW view;
  stage_test::SetUpTestViewDraw(&view, m_pScene, vEye, vTarget);
  zeb2::CSceneContext* pContext = view.draw.pContext;
  ASSERT_NE(pContext, nullptr);
  S_STAGE_VIEW_DRAW& draw = view.draw;
  const CFrameLabels labels(*m_pStage);
  // The pieces fade in over their first frames; the frame looked at is a later one.
  for (int nFrame = 0; nFrame < 40; ++nFrame) {
    Log().Clear();
    StageUpdate(m_pStage, false);
    StageUpdateVisibility(m_pStage, &vEye, &vTarget);
    StagePrepareDraw(m_pStage, 0);
    SelectNearGroundPatches(m_pStage, 0, view.camera);
    SelectFarGroundPatches(m_pStage, 0, view.camera);
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    StageDrawScene(m_pStage, 0, draw);
    StageDrawGroundAndSky(m_pStage, 0, draw);
    StageDrawOverlay(m_pStage, 0, draw);
    m_pDevice->EndScene();
  }
  // Every draw of the frame was taken by the device.
  for (const plat::GfxCall eCall : {plat::GfxCall::DrawPrimitive, plat::GfxCall::DrawIndexedPrimitive}) {
    for (const plat::GfxLogRecord& r : Calls(eCall)) EXPECT_EQ(r.hr, plat::D3D_OK) << r.ToString();
  }
  EXPECT_EQ(labels.Read(Log()),
            (std::vector<std::string>{"reflection: sky plane", "reflection: sun", "reflection: clouds",
                                      "reflection: ground", "pieces", "ground", "sky plane", "sun", "clouds",
                                      "far ground", "water", "lens flare"}));

  zeb2::CDX9System::ReleaseResource(pContext);
  StageTerm(m_pStage);
  UnbindDrawState();
  ExpectBaselineAfterTerm("one frame");
}

// The bool register of the material's specular switch in the mini stage's near-ground
// programs.
constexpr uint32_t kSpecularRegister = 3;

// A ground's draw flags in the landscape's field order.
std::string GroundFlags(const Terrain::Landscape* pGround) {
  if (pGround == nullptr) return "none";
  return "base map " + std::to_string(pGround->m_bBaseMap) + ", shadow " + std::to_string(pGround->m_nShadowMode) +
         ", low detail " + std::to_string(pGround->m_bLowDetail) + ", skirts " +
         std::to_string(pGround->m_bDrawSkirts) + ", reflection " + std::to_string(pGround->m_bReflection) +
         ", short blend " + std::to_string(pGround->m_bShortBlend);
}

// The ground draws of a frame's log, each told by its ground, its target, whether it
// draws a skirt, and the blending in force; a run of equal draws is one line with its
// count.
class CGroundDrawLog {
 public:
  // The blending in force is read from the device when the log starts.
  CGroundDrawLog(const CStageScene& stage, plat::IGfxDevice* pDevice) {
    pDevice->GetRenderState(plat::D3DRS_ALPHABLENDENABLE, &m_dwAlpha);
    pDevice->GetRenderState(plat::D3DRS_SRCBLEND, &m_dwSource);
    pDevice->GetRenderState(plat::D3DRS_DESTBLEND, &m_dwDest);
    Add(stage.m_apNearGround[0], "near");
    Add(stage.m_apFarGround[0], "far");
    if (stage.m_Passes.GetReflectionTarget() != nullptr) {
      m_pReflection = stage.m_Passes.GetReflectionTarget()->GetSurface(0)->GetD3DSurface();
    }
  }

  std::vector<std::string> Read(const plat::GfxLog& log) const {
    std::vector<std::string> lines;
    std::string last;
    uint32_t dwRun = 0;
    const auto flush = [&] {
      if (dwRun != 0) lines.push_back(last + " x" + std::to_string(dwRun));
    };
    const void* pVertices = nullptr;
    const void* pIndices = nullptr;
    bool bReflection = false;
    uint32_t dwAlpha = m_dwAlpha, dwSource = m_dwSource, dwDest = m_dwDest;
    int32_t nSpecular = -1;
    for (const plat::GfxLogRecord& r : log.Records()) {
      if (r.eCall == plat::GfxCall::SetRenderTarget && r.a[0] == 0) bReflection = r.p[0] == m_pReflection;
      if (r.eCall == plat::GfxCall::SetStreamSource && r.a[0] == 0) pVertices = r.p[0];
      if (r.eCall == plat::GfxCall::SetIndices) pIndices = r.p[0];
      if (r.eCall == plat::GfxCall::SetVertexShaderConstantB && r.a[0] <= kSpecularRegister &&
          kSpecularRegister < r.a[0] + r.a[1] && r.i.size() >= r.a[1]) {
        nSpecular = r.i[kSpecularRegister - r.a[0]];
      }
      if (r.eCall == plat::GfxCall::SetRenderState) {
        if (r.a[0] == plat::D3DRS_ALPHABLENDENABLE) dwAlpha = r.a[1];
        if (r.a[0] == plat::D3DRS_SRCBLEND) dwSource = r.a[1];
        if (r.a[0] == plat::D3DRS_DESTBLEND) dwDest = r.a[1];
      }
      if (r.eCall != plat::GfxCall::DrawIndexedPrimitive) continue;
      const auto it = m_Ground.find(pVertices);
      if (it == m_Ground.end()) continue;
      const std::string line = std::string(bReflection ? "reflection: " : "") + it->second +
                               (m_Skirts.count(pIndices) != 0 ? " skirt" : " surface") +
                               (dwAlpha != 0 ? ", blended " : ", opaque ") + Factor(dwSource) + "/" + Factor(dwDest) +
                               (it->second == "near" && nSpecular == 0 ? ", reflection material" : "");
      if (line != last) {
        flush();
        last = line;
        dwRun = 0;
      }
      ++dwRun;
    }
    flush();
    return lines;
  }

 private:
  static std::string Factor(uint32_t dwFactor) {
    switch (dwFactor) {
      case plat::D3DBLEND_ONE: return "one";
      case plat::D3DBLEND_SRCALPHA: return "src alpha";
      case plat::D3DBLEND_INVSRCALPHA: return "inv src alpha";
      default: return std::to_string(dwFactor);
    }
  }
  void Add(const Terrain::Landscape* pGround, const char* pszName) {
    if (pGround == nullptr) return;
    for (int32_t p = 0; p < pGround->m_nPatchesX * pGround->m_nPatchesZ; ++p) {
      const Terrain::S_LANDSCAPE_PATCH* pPatch = pGround->m_ppPatches[p];
      if (pPatch->m_pVertexStream != nullptr) m_Ground[pPatch->m_pVertexStream->GetD3DBuffer()] = pszName;
      for (const zeb2::CDX9IndexStream* pStream : pPatch->m_pLevelSkirtIndex) {
        if (pStream != nullptr) m_Skirts.insert(pStream->GetD3DBuffer());
      }
      for (const zeb2::CDX9IndexStream* pStream : pPatch->m_pSkirtIndex) {
        if (pStream != nullptr) m_Skirts.insert(pStream->GetD3DBuffer());
      }
    }
  }

  std::map<const void*, std::string> m_Ground;
  std::set<const void*> m_Skirts;
  const void* m_pReflection = nullptr;
  uint32_t m_dwAlpha = 0, m_dwSource = 0, m_dwDest = 0;
};

// Visible patches of a ground that pass a test of their level.
template <typename F>
uint32_t VisiblePatches(const Terrain::Landscape& ground, F&& levelTest) {
  uint32_t n = 0;
  for (int32_t p = 0; p < ground.m_nPatchesX * ground.m_nPatchesZ; ++p) {
    const Terrain::S_LANDSCAPE_PATCH& patch = *ground.m_ppPatches[p];
    if (patch.m_bVisible && levelTest(patch.m_nLevel)) ++n;
  }
  return n;
}

// The grounds' draw flags as the stage sets them at creation and around each draw step,
// and what they make of one frame on a stage with water and a far ground: the near
// ground's base phase is the one opaque colour-map pass, its reflection draw alone is
// the low-detail reflection pass without skirts, and the far ground has no layer phase.
TEST_F(MiniStageTest, TheGroundsDrawFlagsFollowCreationAndEachDrawStep) {
  GetGameData()->m_Settings.m_iViewDistance = 0;
  SetPixelShaderVersion(3);
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 3;
  std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
  // The near ground's layers ("LND", "LNDL") with a vertex program that reads the
  // material's specular switch, so that the log tells the reflection material (0x33,
  // no specular) from the others (0x133).
  for (const uint32_t dwFile : {290u, 293u}) {
    tools::SLhszLibrary library = tools::MakeStageShaderLibrary(dwFile);
    tools::SShaderConstant bSpec;
    bSpec.name = "bSpec";
    bSpec.dwRegisterSet = 0;
    bSpec.dwRegisterIndex = kSpecularRegister;
    bSpec.dwClass = 0;
    bSpec.dwType = 1;
    bSpec.dwColumns = 1;
    library.aVertexPrograms[0] = tools::AssembleShaderProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", {bSpec});
    // One material variant: every material the draw asks for is handed on.
    library.aKey3.push_back(zeb2::S_SHADER_KEY3_RECORD{0, 0x133});
    files[dwFile] = tools::BuildLhszLibrary(library);
  }
  OpenMiniStage(o, files);
  ASSERT_TRUE(StageInit(m_pStage));
  Terrain::Landscape* pNear = m_pStage->m_apNearGround[0];
  Terrain::Landscape* pFar = m_pStage->m_apFarGround[0];
  ASSERT_NE(pNear, nullptr);
  ASSERT_NE(pFar, nullptr);
  ASSERT_NE(m_pStage->m_Passes.GetReflectionTarget(), nullptr);

  const S_VECTOR4 vEye{4000, 600, 1500, 1};
  const S_VECTOR4 vTarget{4500, 0, 4500, 1};
  stage_test::S_TEST_VIEW_DRAW view;
  stage_test::SetUpTestViewDraw(&view, m_pScene, vEye, vTarget);
  zeb2::CSceneContext* pContext = view.draw.pContext;
  ASSERT_NE(pContext, nullptr);
  S_STAGE_VIEW_DRAW& draw = view.draw;

  struct S_STEP {
    const char* pszStep;
    std::string near, far;
  };
  std::vector<S_STEP> steps;
  const auto note = [&](const char* pszStep) { steps.push_back({pszStep, GroundFlags(pNear), GroundFlags(pFar)}); };
  note("created");
  std::vector<std::string> frame;
  for (int nFrame = 0; nFrame < 2; ++nFrame) {
    StageUpdate(m_pStage, false);
    StageUpdateVisibility(m_pStage, &vEye, &vTarget);
    StagePrepareDraw(m_pStage, 0);
    SelectNearGroundPatches(m_pStage, 0, view.camera);
    SelectFarGroundPatches(m_pStage, 0, view.camera);
    const CGroundDrawLog groundDraws(*m_pStage, m_pDevice->GetD3DDevice());
    Log().Clear();
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    StageDrawScene(m_pStage, 0, draw);
    if (nFrame == 0) note("after the scene with the water reflection");
    StageDrawGroundAndSky(m_pStage, 0, draw);
    if (nFrame == 0) note("after the ground and sky");
    StageDrawOverlay(m_pStage, 0, draw);
    m_pDevice->EndScene();
    if (nFrame == 1) frame = groundDraws.Read(Log());
  }
  note("after a second frame");

  const std::string kNearDrawn = "base map 1, shadow 1, low detail 0, skirts 1, reflection 0, short blend 1";
  const std::string kFar = "base map 0, shadow 0, low detail 1, skirts 1, reflection 0, short blend 0";
  const S_STEP aExpected[] = {
      {"created", "base map 1, shadow 1, low detail 0, skirts 1, reflection 0, short blend 0", kFar},
      {"after the scene with the water reflection", kNearDrawn, kFar},
      {"after the ground and sky", kNearDrawn, kFar},
      {"after a second frame", kNearDrawn, kFar},
  };
  ASSERT_EQ(steps.size(), std::size(aExpected));
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].near, aExpected[i].near) << "near ground " << aExpected[i].pszStep;
    EXPECT_EQ(steps[i].far, aExpected[i].far) << "far ground " << aExpected[i].pszStep;
  }

  // The second frame's ground draws: the base phase draws every visible patch once, the
  // layer phase the finest patches (above level max(0, levels - 3)), the skirt phase
  // those at level 0. (The stage casts no shadow on the ground in this frame.)
  const int32_t nFine = std::max(0, pNear->m_nLevels - 3);
  const auto any = [](int32_t) { return true; };
  const auto level0 = [](int32_t nLevel) { return nLevel == 0; };
  const uint32_t dwNear = VisiblePatches(*pNear, any);
  const uint32_t dwNearFine = VisiblePatches(*pNear, [nFine](int32_t nLevel) { return nLevel > nFine; });
  const uint32_t dwFar = VisiblePatches(*pFar, any);
  ASSERT_GT(dwNearFine, 0u) << "the camera stands over the near ground";
  const auto x = [](uint32_t n) { return " x" + std::to_string(n); };
  const std::vector<std::string> expected = {
      // The reflection: the colour-map pass alone, without layers or skirts.
      "reflection: near surface, opaque src alpha/inv src alpha, reflection material" + x(dwNear),
      "near surface, opaque src alpha/inv src alpha" + x(dwNear),
      "near surface, blended one/one" + x(dwNearFine),
      "near skirt, opaque src alpha/inv src alpha" + x(VisiblePatches(*pNear, level0)),
      // One pass for the far ground's one texture group, no layer phase, its skirts.
      "far surface, blended one/src alpha" + x(dwFar),
      "far skirt, blended src alpha/inv src alpha" + x(VisiblePatches(*pFar, level0)),
  };
  EXPECT_EQ(frame, expected);

  zeb2::CDX9System::ReleaseResource(pContext);
  StageTerm(m_pStage);
  UnbindDrawState();
  ExpectBaselineAfterTerm("ground flags");
}

// Every cut of a model file whose models have meshes fails with nothing kept: the file's
// end inside a model is told from the model's own sizes, not from where its reader
// stopped.
TEST_F(MiniStageTest, EveryCutPrefixOfAMeshedModelFileFailsWithNothingKept) {
  S_MINI_STAGE_OPTIONS o;
  OpenMiniStage(o);
  const std::vector<uint8_t> whole = MiniStageFiles(o)[tools::kStageModelFileBase[0] + 2];
  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  ASSERT_TRUE(ReadStageModelFile(m_pScene, whole.data(), static_cast<uint32_t>(whole.size()), &pEntries, &dwCount));
  ASSERT_EQ(dwCount, 2u);
  ASSERT_NE(pEntries[1].pRef, nullptr);
  ReleaseStageModelEntries(pEntries, dwCount);
  for (size_t n = 0; n < whole.size(); ++n) {
    pEntries = nullptr;
    dwCount = 0;
    EXPECT_FALSE(ReadStageModelFile(m_pScene, whole.data(), static_cast<uint32_t>(n), &pEntries, &dwCount)) << n;
    EXPECT_EQ(pEntries, nullptr) << n;
    EXPECT_EQ(dwCount, 0u) << n;
  }
  ExpectSetBaseline("cut meshed model files");
  EXPECT_EQ(EngineAllocatorUsed(), m_dwEngineUsed);
}

// The sky a whole stage gets follows its environment record: stages 15 and 18 take
// record 0 (here a sun with its flare and cloud backdrop 5, texture 284), stage 1 record
// 2 (moon mode 3: a moon, no sun and so no flare), stage 3 record 1 (backdrop 3: neither).
TEST_F(MiniStageTest, TheSkyFollowsTheStagesEnvironmentRecord) {
  GetGameData()->m_Settings.m_iViewDistance = 0;  // the lens flare is wanted
  SetPixelShaderVersion(3);
  CStageEnvWriter env;
  for (uint32_t r = 0; r < StageEnv::kRecordCount; ++r) {
    const uint32_t dwMoon = r == 2 ? 3u : 0u;
    const uint32_t dwBackdrop = r == 0 ? 5u : r == 1 ? 3u : 0u;
    env.m_Records.push_back(MakeStageEnvRecord(100.0f * static_cast<float>(r), dwMoon, dwBackdrop));
    env.m_Records.back().avDirection[1][0] = S_VECTOR4{0.0f, -0.6f, -0.8f, 0.0f};
  }
  struct S_CASE {
    int32_t nStage;
    bool bSun, bMoon;
  } const aCases[] = {{15, true, false}, {18, true, false}, {1, false, true}, {3, false, false}};
  for (const S_CASE& c : aCases) {
    const std::string where = "stage " + std::to_string(c.nStage);
    SCOPED_TRACE(where);
    S_MINI_STAGE_OPTIONS o;
    o.nStage = c.nStage;
    std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
    files[StageEnv::kEnvFileId] = env.Build();
    // Of the cloud backdrops only texture 284 is there.
    for (uint32_t id = kCloudBackdropFirstFile; id < kCloudBackdropFirstFile + kCloudBackdropFileCount; ++id) {
      if (id != kCloudBackdropFirstFile + 5) files.erase(id);
    }
    OpenMiniStage(o, files);
    ASSERT_TRUE(StageInit(m_pStage));
    EXPECT_EQ(m_pStage->m_pSun != nullptr, c.bSun);
    EXPECT_EQ(m_pStage->m_pMoon != nullptr, c.bMoon);
    EXPECT_EQ(m_pStage->m_pLensFlare != nullptr, c.bSun);
    ASSERT_NE(m_pStage->m_pCloudBackdrop, nullptr);
    EXPECT_EQ(m_pStage->m_pCloudBackdrop->m_pTexture != nullptr, c.bSun) << "only record 0 names texture 284";
    StageTerm(m_pStage);
    ExpectBaselineAfterTerm(where);
  }
}

}  // namespace
}  // namespace stage_test
