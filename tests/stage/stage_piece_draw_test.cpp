// The stage's placed objects drawn with the stage's material set: models whose meshes
// take their textures from the material set the battle gives the stage, drawn in the
// scene step after the water reflection, and the set given back whole at the teardown.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "app/save/game_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "engine/scene/camera.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "platform/gfx.h"
#include "stage/stage_build.h"
#include "stage/world/stage_ground_sky.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/stage/stage_view_draw.h"
#include "tools/engine/m1g_builder.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/stage/stage_model_file_writer.h"

namespace stage_test {
namespace {

// A model with one triangle on the stage objects' layer whose mesh has no texture of
// its own: its texture set's one channel is entry 0 of the material set it is drawn
// with.
std::vector<uint8_t> MaterialSetModel(float fSize) {
  const float afVertices[12] = {-1.0f, 0.0f, -1.0f, 1.0f, fSize, 0.0f, -1.0f, 1.0f, -1.0f, fSize, fSize, 1.0f};
  std::vector<uint8_t> vertices(sizeof(afVertices));
  std::memcpy(vertices.data(), afVertices, sizeof(afVertices));
  tools::M1gFile f = tools::OneTriangleModel(vertices, 0);
  f.bGeometry = true;
  for (int i = 0; i < 3; ++i) {
    f.afBoundMin[i] = -1.0f;
    f.afBoundMax[i] = fSize;
  }
  tools::M1gTextureSet textures;
  textures.dwChannels = 1;
  textures.items.push_back(zeb2::S_MODEL_TEXTURE_ITEM{0, 0, 0, 0, 0, 0});
  f.textureSets.push_back(textures);
  f.meshGroups[0].a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {0}});
  return tools::BuildM1g(f);
}

class StagePieceDrawTest : public MiniStageTest {
 protected:
  // The sample far ground's texture file as a material set of its own.
  zeb2::CDX9TexContext* LoadMaterialSet() {
    std::vector<tools::S_SAMPLE_ENTRY> grounds;
    tools::AppendSampleGrounds(&grounds);
    for (const tools::S_SAMPLE_ENTRY& e : grounds) {
      if (e.dwId != kFarGroundTextureBase) continue;
      zeb2::CByteArrayInputStream stream;
      if (!stream.Open(e.bytes.data(), 0, static_cast<uint32_t>(e.bytes.size()))) return nullptr;
      zeb2::CDX9TexContext* pSet = zeb2::LoadTextureFile(&stream, m_pDevice, 0);
      stream.Close();
      return pSet;
    }
    return nullptr;
  }
};

// One frame: every draw of a piece model comes inside the scene step, after the water
// reflection went back to the picture, with the material set's texture bound; the
// teardown leaves the material set with the one reference its owner holds.
TEST_F(StagePieceDrawTest, PiecesDrawWithTheStagesMaterialSetInTheSceneStep) {
  GetGameData()->m_Settings.m_iViewDistance = 0;
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 3;
  GetGpuTier(facts);
  S_MINI_STAGE_OPTIONS o;
  o.nStage = 3;
  std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
  // Sets 0 to 2 (the pieces' three levels of detail) drawn with the material set.
  for (uint32_t k = 0; k < 3; ++k) {
    files[tools::kStageModelFileBase[k] + static_cast<uint32_t>(o.nStage)] =
        tools::BuildStageModelFile({MaterialSetModel(10.0f * k + 1.0f), MaterialSetModel(10.0f * k + 2.0f)});
  }
  // The object libraries take one texture channel, the first of the mesh's set.
  for (const uint32_t dwId : {294u, 299u, 303u, 304u, 305u, 310u, 311u, 314u, 315u, 316u, 317u}) {
    tools::SLhszLibrary lib = tools::MakeStageShaderLibrary(dwId);
    lib.aKey4.push_back(zeb2::S_SHADER_KEY4_RECORD{0, 1, {}});
    files[dwId] = tools::BuildLhszLibrary(lib);
  }
  OpenMiniStage(o, files);
  zeb2::CDX9TexContext* pMaterials = LoadMaterialSet();
  ASSERT_NE(pMaterials, nullptr);
  ASSERT_NE(pMaterials->GetEntry(0), nullptr);
  const void* pMaterialTexture = pMaterials->GetEntry(0)->pTexture;
  ASSERT_NE(pMaterialTexture, nullptr);
  S_STAGE_RENDER render = GetStageRender();
  render.apMaterials[0] = pMaterials;
  SetStageRender(render);

  ASSERT_TRUE(StageInit(m_pStage));
  ASSERT_NE(m_pStage->m_Passes.GetReflectionTarget(), nullptr);
  const void* pReflection = m_pStage->m_Passes.GetReflectionTarget()->GetSurface(0)->GetD3DSurface();
  // The piece models' vertex buffers.
  std::set<const void*> pieceStreams;
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t i = 0; i < m_pStage->m_adwModelSetCount[k]; ++i) {
      const auto* pModel = static_cast<const zeb2::CModelData*>(m_pStage->m_apModelSet[k][i].pRef);
      ASSERT_NE(pModel, nullptr);
      for (const zeb2::S_MODEL_VERTEX_BUFFER& vb : pModel->m_VertexBuffers) {
        if (vb.pStream != nullptr) pieceStreams.insert(vb.pStream->GetD3DBuffer());
      }
    }
  }
  ASSERT_FALSE(pieceStreams.empty());

  const S_VECTOR4 vEye{4000, 600, 1500, 1};
  const S_VECTOR4 vTarget{4500, 0, 4500, 1};
  stage_test::S_TEST_VIEW_DRAW view;
  stage_test::SetUpTestViewDraw(&view, m_pScene, vEye, vTarget);
  zeb2::CSceneContext* pContext = view.draw.pContext;
  ASSERT_NE(pContext, nullptr);
  S_STAGE_VIEW_DRAW& draw = view.draw;
  size_t nSceneEnd = 0;
  size_t nFrameEnd = 0;
  // The pieces fade in over their first frames; the last frame is read.
  for (int nFrame = 0; nFrame < 40; ++nFrame) {
    Log().Clear();
    StageUpdate(m_pStage, false);
    StageUpdateVisibility(m_pStage, &vEye, &vTarget);
    StagePrepareDraw(m_pStage, 0);
    SelectNearGroundPatches(m_pStage, 0, view.camera);
    SelectFarGroundPatches(m_pStage, 0, view.camera);
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    StageDrawScene(m_pStage, 0, draw);
    nSceneEnd = Log().Records().size();
    StageDrawGroundAndSky(m_pStage, 0, draw);
    StageDrawOverlay(m_pStage, 0, draw);
    m_pDevice->EndScene();
    nFrameEnd = Log().Records().size();
  }

  const std::vector<plat::GfxLogRecord> records = Log().Records();
  ASSERT_EQ(records.size(), nFrameEnd);
  const void* pStream = nullptr;
  const void* pTexture = nullptr;
  bool bInReflection = false;
  bool bReflected = false;
  size_t nPieceDraws = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const plat::GfxLogRecord& r = records[i];
    if (r.eCall == plat::GfxCall::SetRenderTarget && r.a[0] == 0) {
      bInReflection = r.p[0] == pReflection;
      bReflected = bReflected || bInReflection;
    } else if (r.eCall == plat::GfxCall::SetStreamSource && r.a[0] == 0) {
      pStream = r.p[0];
    } else if (r.eCall == plat::GfxCall::SetTexture && r.a[0] == 0) {
      pTexture = r.p[0];
    } else if ((r.eCall == plat::GfxCall::DrawIndexedPrimitive || r.eCall == plat::GfxCall::DrawPrimitive) &&
               pieceStreams.count(pStream) != 0) {
      SCOPED_TRACE(r.ToString());
      ++nPieceDraws;
      EXPECT_EQ(r.hr, plat::D3D_OK);
      EXPECT_LT(i, nSceneEnd) << "pieces are drawn in the scene step";
      EXPECT_TRUE(bReflected && !bInReflection) << "after the reflection, into the picture";
      EXPECT_EQ(pTexture, pMaterialTexture) << "with the material set's texture";
    }
  }
  EXPECT_GT(nPieceDraws, 0u) << "the placed objects are drawn";

  zeb2::CDX9System::ReleaseResource(pContext);
  StageTerm(m_pStage);
  UnbindDrawState();
  render.apMaterials[0] = nullptr;
  SetStageRender(render);
  EXPECT_EQ(zeb2::CDX9System::ReleaseResource(pMaterials), 0) << "the stage gave back every reference it took";
  ExpectBaselineAfterTerm("pieces with the material set");
}

}  // namespace
}  // namespace stage_test
