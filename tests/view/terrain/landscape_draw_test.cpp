// The ground's drawing on the recording device: which phases draw which patches with
// which layer's shader, the parameters, materials and textures each pass sets, the
// shadow switch, and the device states around the draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/render/texture_file.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/model/scene_coordinator.h"
#include "tests/support/shader_assembler.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/terrain/landscape_shader.h"

namespace landscape_test {
namespace {

using Terrain::CLandscapeShader;
using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;
using plat::GfxCall;

// One commit of a ground shader: the layer, the position in the device's log, and what
// the patch draw that follows it is drawn with.
struct SCommit {
  std::string layer;
  // The log's size when the commit began, which is also the index of the first record written
  // after it.
  size_t uLogIndex;
  float afLevels[4];
  float fInterp;
};
// Null outside a DrawTest, which switches the recording off. It points at the fixture's vector and
// owns nothing.
std::vector<SCommit>* g_pCommits = nullptr;

// The landscape shader with each commit recorded.
class CRecordingShader : public CLandscapeShader {
 public:
  // The record is taken before the base class commits, so the position lies ahead of the constants
  // this commit sends, and the values come from the parameter block rather than from the device's
  // log.
  void CommitChanges() override {
    if (g_pCommits != nullptr) {
      SCommit c{m_Layer, plat::GfxGetLog(GetDevice()->GetD3DDevice()).Size(), {}, 0.0f};
      std::memcpy(c.afLevels, GetParamBlock()->GetParam(kLevels)->value.af, sizeof(c.afLevels));
      c.fInterp = GetParamBlock()->GetParam(kInterp)->value.af[0];
      g_pCommits->push_back(c);
    }
    CLandscapeShader::CommitChanges();
  }
  std::string m_Layer;
};

// A draw of the log with the states in force.
struct SDraw {
  std::string layer;
  int32_t nPatch;     // -1: not a ground patch's vertices
  bool bSkirt;        // drawn from a skirt list
  uint32_t uPrimitive;
  uint32_t uCull;
  uint32_t uAlphaBlend;
};

// These are Direct3D 9's own D3DCULL values, so they can be compared directly with the numbers in
// the log.
constexpr uint32_t kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3;

// Draws grounds through a real scene with four recording shaders, one for each layer. A test makes
// a ground, gives it textures, calls BeginDraw, renders, and then reads the result from two
// sources that share one time line: the device's log and the list of commits. Draws joins the two,
// and CommitCounts needs the commits alone.
class DrawTest : public LandscapeTest {
 protected:
  static constexpr const char* kLayers[4] = {"LND", "LNDF", "LNDB", "LNDL"};
  // Runs parallel to kLayers: LND is kind 9, LNDF 10, LNDB 11 and LNDL 12. Some tests use the
  // numbers 9 and 12 directly, so a change here must be made there too.
  static constexpr uint32_t kKinds[4] = {9, 10, 11, 12};

  void SetUp() override {
    LandscapeTest::SetUp();
    Terrain::RegisterShadowSwitchAccessory();
    S_DEVICE_FACTS facts;
    facts.m_dwPixelShaderMajor = 3;
    // Called for its effect, with the result ignored: it sets the device facts the ground's draw
    // goes by. The display settings test sets lower ones, so each test starts again from version
    // 3.
    GetGpuTier(facts);
    m_pScene = zeb2::CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_Table.Init(m_pScene);
    for (uint32_t i = 0; i < 4; ++i) {
      CRecordingShader* pShader = MakeShader(kLayers[i], 1, true);
      ASSERT_NE(pShader, nullptr);
      m_apShader[i] = pShader;
      m_Table.Bind(m_Table.AddShader(kKinds[i], pShader));
    }
    m_pContext = m_pScene->CreateSceneContext(0x8001);
    ASSERT_NE(m_pContext, nullptr);
    g_pCommits = &m_Commits;
  }

  // Also runs after a failed ASSERT in the middle of a draw, so it stops the recording and closes
  // open scenes before it releases anything. Settings and mode flags are global and would reach
  // the next test if they were not reset. The grounds go before the texture sets they were given,
  // and the base fixture's teardown comes last.
  void TearDown() override {
    g_pCommits = nullptr;
    EndDraw();
    GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
    GetGameData()->m_Settings = S_GAME_SETTINGS{};
    DestroyGrounds();
    for (zeb2::CDX9TexContext* p : m_Sets) zeb2::CDX9System::ReleaseResource(p);
    m_Sets.clear();
    m_Table.Release();
    if (m_pContext != nullptr) zeb2::CDX9System::ReleaseResource(m_pContext);
    if (m_pScene != nullptr) zeb2::CDX9System::ReleaseResource(m_pScene);
    LandscapeTest::TearDown();
  }

  // A ground shader of the layer: nPasses passes; the vertex program reads the ground's
  // parameters 0 to 8 (c0 to c8), the pixel program the base colour.
  CRecordingShader* MakeShader(const char* pszLayer, uint32_t nPasses, bool bShadowSwitch) {
    tools::SLhszLibrary lib;
    lib.dwPassCount = nPasses;
    // The position in this list is both the constant register and the parameter number: g_levels
    // is entry 6, so it lives in c6, which the test of repeated sends relies on.
    static const char* const kNames[9] = {"g_texScale0", "g_texScale1", "g_texScale2",
                                          "g_texScale3", "g_heightScale", "g_cellSize",
                                          "g_levels",    "g_interp",      "g_vLowTexBlendDistance"};
    std::vector<plat_test::SShaderConstant> constants;
    for (uint32_t i = 0; i < 9; ++i) constants.push_back(plat_test::FloatVector(kNames[i], i));
    lib.aVertexPrograms.push_back(plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", constants));
    lib.aPixelPrograms.push_back(
        plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", {plat_test::FloatVector("g_baseColor", 0)}));
    for (uint32_t p = 0; p < nPasses; ++p) lib.aPasses.push_back({});
    // One material variant: the material the draw asks for is handed on as it is.
    lib.aKey3.push_back(zeb2::S_SHADER_KEY3_RECORD{0, 0x133});
    if (bShadowSwitch) lib.aAccessories.push_back(tools::SLhszAccessory{"Shadow", 0, {}});
    // The member keeps the library's bytes until the fixture is gone, longer than the local
    // stream. When m_Libraries grows, the inner vectors are moved and their bytes keep their
    // addresses.
    m_Libraries.push_back(tools::BuildLhszLibrary(lib));
    zeb2::CByteArrayInputStream stream;
    stream.Open(m_Libraries.back().data(), 0, static_cast<uint32_t>(m_Libraries.back().size()));
    CRecordingShader* pShader = zeb2::CreateShader<CRecordingShader>(m_pDevice, &stream);
    if (pShader != nullptr) pShader->m_Layer = pszLayer;
    return pShader;
  }

  // Four layers in two texture groups (layers 0-2 and layer 3); group 1 on every third
  // cell row.
  static tools::SdfGround GroundFile(int32_t nCells, int32_t nLevels, uint32_t dwMode, bool bLayers = true) {
    // Five vertices a side make patches of 4 cells, so the usual 16 cells give 4 by 4 = 16
    // patches, the number most expected counts are built on.
    tools::SdfGround g = MakeGround(nCells, nCells, 5, nLevels, dwMode);
    g.aLayers.clear();
    if (bLayers) {
      g.aLayers = {tools::SdfLayer{500, 400}, tools::SdfLayer{1000, 800}, tools::SdfLayer{250, 250},
                   tools::SdfLayer{2000, 1600}};
      for (int32_t z = 0; z < nCells; ++z) {
        for (int32_t x = 0; x < nCells; ++x) {
          // In a ground of 16 rows these are rows 0, 3, 6, 9, 12 and 15, so each band of four
          // rows, and with it each patch, has at least one. Group 1 is therefore drawn on all 16
          // patches. The bit is added with OR to keep what the cell word already holds.
          if (z % 3 == 0) g.awCellWords[static_cast<size_t>(z * nCells + x)] |= tools::SdfLayerBit(1, 0);
        }
      }
    }
    return g;
  }

  // Adds the draw flags to the base fixture's ground: a near one gets the colour map, a far one
  // goes without it and is marked low detail. Tests that need another mix overwrite the flags
  // afterwards.
  Landscape* Ground(const tools::SdfGround& g, bool bFar = false) {
    Landscape* pLand = LandscapeTest::Ground(g, bFar);
    if (pLand == nullptr) return nullptr;
    pLand->m_bBaseMap = bFar ? 0 : 1;
    if (bFar) pLand->m_bLowDetail = 1;
    return pLand;
  }

  // A texture set of n small textures.
  zeb2::CDX9TexContext* Textures(uint32_t n) {
    tools::Gt1gFile file;
    for (uint32_t i = 0; i < n; ++i) {
      tools::Gt1gTexture t;
      t.dwWidthLog2 = 2;
      t.dwHeightLog2 = 2;
      t.dwLevels = 1;
      t.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 3);
      t.bySeed = static_cast<uint8_t>(i);
      file.aTextures.push_back(t);
    }
    const std::vector<uint8_t> bytes = tools::BuildGt1gFile(file);
    zeb2::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    zeb2::CDX9TexContext* pSet = zeb2::LoadTextureFile(&stream, m_pDevice, 0);
    EXPECT_NE(pSet, nullptr);
    // The fixture keeps this pointer and releases it in TearDown, after the grounds are destroyed.
    if (pSet != nullptr) m_Sets.push_back(pSet);
    return pSet;
  }
  // The first set holds the layer textures followed by one blend map for each group. With four
  // layers in two groups, 6 textures are a full set, entries 4 and 5 being the blend maps of
  // groups 0 and 1, while 4 textures leave both blend maps out. The second set is the single
  // colour map.
  void GiveTextures(Landscape* pLand, uint32_t nLayerSet) {
    pLand->SetTexture(Textures(nLayerSet));
    pLand->SetSecondTexture(Textures(1));
  }

  void BeginDraw() {
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    // Noted at once, so that EndDraw closes the device scene even if the scene's own Begin fails
    // on a later line.
    m_bDeviceScene = true;
    zeb2::S_CAMERA camera{};
    camera.m_fNear = 1.0f;
    camera.m_fFar = 100000.0f;
    ASSERT_TRUE(m_pScene->Begin(&camera, nullptr, m_pContext));
    // Culling off and blending on are starting values the draw has to change where it needs
    // others. Draws begins with the same two values, since these calls are wiped from the log
    // below.
    m_pDevice->SetCullMode(kCullNone);
    m_pDevice->SetAlphaBlendEnable(true);
    Log().Clear();
    // Commits hold positions in the log, so the two must be cleared together.
    m_Commits.clear();
  }
  // Can be called twice, by the test and again by TearDown, because each scene is ended only while
  // it is open. The scene closes before the device scene, the reverse of BeginDraw.
  void EndDraw() {
    if (m_pScene != nullptr && m_pScene->IsDrawing()) m_pScene->End();
    if (m_bDeviceScene) m_pDevice->EndScene();
    m_bDeviceScene = false;
  }

  // The draws of the log since BeginDraw, each with the layer committed last, the patch
  // whose vertices it reads and the states in force.
  std::vector<SDraw> Draws(const Landscape* pLand) const {
    // The log holds raw Direct3D buffer pointers, so patches and skirt lists are looked up by
    // their buffers.
    std::map<const void*, int32_t> patchOf;
    std::map<const void*, bool> skirt;
    for (int32_t p = 0; p < pLand->m_nPatchesX * pLand->m_nPatchesZ; ++p) {
      const S_LANDSCAPE_PATCH* pPatch = pLand->m_ppPatches[p];
      patchOf[pPatch->m_pVertexStream->GetD3DBuffer()] = p;
      // Skirt lists come in two kinds: those held for each level, and the lists of a patch's own.
      // Both are gathered, so a draw is recognised in either mode.
      for (int32_t l = 0; l < Terrain::kMaxLevels; ++l) {
        if (pPatch->m_pLevelSkirtIndex[l] != nullptr) skirt[pPatch->m_pLevelSkirtIndex[l]->GetD3DBuffer()] = true;
      }
      for (zeb2::CDX9IndexStream* pStream : pPatch->m_pSkirtIndex) {
        if (pStream != nullptr) skirt[pStream->GetD3DBuffer()] = true;
      }
    }
    std::vector<SDraw> draws;
    // A state that never changes is never sent, so the walk must begin with the values BeginDraw
    // left in force.
    uint32_t uCull = kCullNone, uBlend = 1;
    const void* pVertices = nullptr;
    const void* pIndices = nullptr;
    // Commits and records are both in time order, so one walk merges them. A commit at position 12
    // names the layer for record 12 and those after it, until the next commit takes over.
    size_t uCommit = 0;
    std::string layer;
    const std::vector<plat::GfxLogRecord> records = Log().Records();
    for (size_t i = 0; i < records.size(); ++i) {
      while (uCommit < m_Commits.size() && m_Commits[uCommit].uLogIndex <= i) layer = m_Commits[uCommit++].layer;
      const plat::GfxLogRecord& r = records[i];
      if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_CULLMODE) uCull = r.a[1];
      if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_ALPHABLENDENABLE) uBlend = r.a[1];
      if (r.eCall == GfxCall::SetStreamSource) pVertices = r.p[0];
      if (r.eCall == GfxCall::SetIndices) pIndices = r.p[0];
      if (r.eCall == GfxCall::DrawIndexedPrimitive) {
        const auto it = patchOf.find(pVertices);
        // Vertices from a buffer that is no patch's give -1, so a caller must check nPatch before
        // using it as an index.
        draws.push_back({layer, it != patchOf.end() ? it->second : -1, skirt.count(pIndices) != 0, r.a[0], uCull, uBlend});
      }
    }
    return draws;
  }
  // Commits per layer.
  std::map<std::string, int> CommitCounts() const {
    // There is one commit for each patch and shader pass. A layer that was never committed has no
    // entry at all, so tests ask count before at when it may be missing.
    std::map<std::string, int> counts;
    for (const SCommit& c : m_Commits) ++counts[c.layer];
    return counts;
  }
  // The pointer leads into the live parameter block, so it shows later changes too and is not a
  // snapshot.
  static const float* Param(zeb2::CShader* pShader, uint32_t i) { return pShader->GetParamBlock()->GetParam(i)->value.af; }
  CRecordingShader* Layer(const char* pszLayer) const {
    for (uint32_t i = 0; i < 4; ++i)
      if (std::strcmp(kLayers[i], pszLayer) == 0) return m_apShader[i];
    return nullptr;
  }

  zeb2::CScene* m_pScene = nullptr;
  zeb2::CSceneContext* m_pContext = nullptr;
  zeb2::CMaterialShaderTable m_Table;
  // Same order as kLayers. TearDown does not release these pointers itself; it releases the table
  // they were added to.
  CRecordingShader* m_apShader[4] = {};
  std::vector<std::vector<uint8_t>> m_Libraries;
  std::vector<zeb2::CDX9TexContext*> m_Sets;
  std::vector<SCommit> m_Commits;
  bool m_bDeviceScene = false;
};

TEST_F(DrawTest, WithoutLayersOnlyTheColourMapPassDrawsAndNoTextureIsBound) {
  for (const uint8_t bBaseMap : {1, 0}) {
    SCOPED_TRACE(bBaseMap ? "with the colour map" : "without it");
    Landscape* pLand = Ground(GroundFile(16, 3, 0, false));
    ASSERT_NE(pLand, nullptr);
    ASSERT_EQ(pLand->m_nLayers, 0u);
    GiveTextures(pLand, 4);
    // Overrides the flag Ground set. Without the colour map and without layers no pass is left, so
    // the second round expects zero draws and zero skirts.
    pLand->m_bBaseMap = bBaseMap;
    BeginDraw();
    pLand->Render(m_pScene, false);
    const std::vector<SDraw> draws = Draws(pLand);
    int32_t nBase = 0, nSkirts = 0;
    for (const SDraw& d : draws) {
      EXPECT_EQ(d.layer, "LND");
      EXPECT_EQ(d.uAlphaBlend, 0u) << "the colour map is drawn without blending";
      if (d.bSkirt) {
        ++nSkirts;
        EXPECT_EQ(d.uCull, kCullCounterClockwise);
      } else {
        ++nBase;
        EXPECT_EQ(d.uCull, kCullClockwise);
      }
    }
    EXPECT_EQ(nBase, bBaseMap ? 16 : 0);
    EXPECT_EQ(nSkirts, bBaseMap ? 16 : 0);
    for (const plat::GfxLogRecord& r : Calls(GfxCall::SetTexture)) EXPECT_EQ(r.p[0], nullptr) << "a texture was bound";
    EndDraw();
  }
}

TEST_F(DrawTest, AFarGroundDrawsItsBasePassesAndSkirtsOnly) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0), true);
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  pLand->m_nShadowMode = 0;
  pLand->UpdatePatchLod(S_VECTOR4{100, 100, 100, 1}, 1.0f, false);
  BeginDraw();
  pLand->Render(m_pScene, true);
  const std::vector<SDraw> draws = Draws(pLand);
  // 2 groups times 2 phases times 16 patches = 64 commits. The map is compared as a whole, so a
  // commit by another layer fails as well.
  EXPECT_EQ(CommitCounts(), (std::map<std::string, int>{{"LNDF", 64}})) << "two groups, base and skirts, 16 patches";
  int32_t nBase = 0, nSkirts = 0;
  for (const SDraw& d : draws) {
    EXPECT_EQ(d.uAlphaBlend, 1u);
    (d.bSkirt ? nSkirts : nBase) += 1;
    EXPECT_EQ(d.uCull, d.bSkirt ? kCullCounterClockwise : kCullClockwise);
  }
  EXPECT_EQ(nBase, 32);
  EXPECT_EQ(nSkirts, 32);
  // The last pass is group 1's: its one layer (3), no second, and its blend map.
  CRecordingShader* pShader = Layer("LNDF");
  zeb2::CDX9TexContext* pContext = pLand->m_pTexContext;
  // Group 1 starts at layer 3, so stage 0 takes entry 3. Its blend map follows the four layers: 4
  // + 1 = entry 5.
  EXPECT_EQ(pContext->GetEntry(0), pLand->m_pTexture->GetEntry(3));
  EXPECT_EQ(pContext->GetEntry(1), nullptr);
  EXPECT_EQ(pContext->GetEntry(2), pLand->m_pTexture->GetEntry(5));
  EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale0)[0], 1.0f / 2000.0f);
  EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale0)[1], 1.0f / 1600.0f);
  // The map span takes number 2 on a far ground.
  EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale2)[0], pLand->m_fMapSpanX / pLand->m_nExtentX);
  const zeb2::S_SHADER_INPUT_DESC& desc = pShader->GetInputDesc();
  EXPECT_EQ(desc.wItemCount, 3);
  EXPECT_EQ(desc.wChannelCount, 2);
  EXPECT_EQ(desc.nSpecial, -1);
  EXPECT_EQ(desc.aItems[2].wTexture, 2);
  // The blend map reads coordinate set 2, the same number as the scale that carries the map span.
  EXPECT_EQ(desc.aItems[2].wCoordSet, 2);
  EXPECT_EQ(desc.aItems[2].wFirstStage, 0x80);
  EXPECT_EQ(desc.aItems[1].wCodeD, 0);
  // Its shaders' shadow is switched off (shadow mode 0).
  EXPECT_EQ(Terrain::FindShadowSwitch(pShader)->m_dwOn, 0u);
}

// Only the finest patches get the layer and shadow phases: those above max(0, levels - 3).
TEST_F(DrawTest, TheLayerAndShadowPhasesTakeTheFinestPatches) {
  struct Case {
    int32_t nLevels;
    std::vector<int32_t> anPatchLevel;  // patches 0 to 3; the rest level 0
    int32_t nFine;                      // patches drawn by the layer and shadow phases
  };
  // With 2 levels the limit is max(0, -1) = 0, so the three patches at level 1 are fine. With 5 it
  // is 2, so levels 3 and 4 pass and level 2 does not, which leaves two patches.
  for (const Case& c : {Case{2, {1, 1, 0, 1}, 3}, Case{5, {3, 2, 4, 0}, 2}}) {
    SCOPED_TRACE("levels " + std::to_string(c.nLevels));
    Landscape* pLand = Ground(GroundFile(16, c.nLevels, 1));
    ASSERT_NE(pLand, nullptr);
    GiveTextures(pLand, 6);
    for (int32_t p = 0; p < 16; ++p) {
      const int32_t nLevel = p < 4 ? c.anPatchLevel[static_cast<size_t>(p)] : 0;
      // The lists need the patch's first cell: patch 6 is column 2 of row 1, so its cells start at
      // x 8, z 4.
      Terrain::RebuildPatchIndexLists(pLand->m_ppPatches[p], (p % 4) * 4, (p / 4) * 4, nLevel);
      Terrain::BuildPatchSkirt(pLand->m_ppPatches[p], nLevel);
    }
    BeginDraw();
    pLand->Render(m_pScene, true);
    const std::map<std::string, int> counts = CommitCounts();
    // Base: one colour-map pass over 16 patches; layers: two group passes over the fine
    // ones; skirts: one pass over those at level 0.
    int32_t nLevelZero = 12;
    for (const int32_t l : c.anPatchLevel) nLevelZero += l == 0 ? 1 : 0;
    // Both cases have one level 0 patch among the first four, so 13 in all. The first case gives
    // 16 + 2 * 3 + 13 = 35 commits and the second 16 + 2 * 2 + 13 = 33.
    EXPECT_EQ(counts.at("LND"), 16 + 2 * c.nFine + nLevelZero);
    EXPECT_EQ(counts.at("LNDB"), c.nFine);
    for (const SDraw& d : Draws(pLand)) {
      if (d.layer == "LNDB") {
        EXPECT_GT(pLand->m_ppPatches[d.nPatch]->m_nLevel, std::max(0, c.nLevels - 3));
      }
    }
    EndDraw();
  }
}

// Without detail levels a window ground has no surface lists to draw; a distance ground
// draws its undivided patches and their skirts.
TEST_F(DrawTest, AGroundWithoutLevelsDrawsOnlyWhatItsPatchesHold) {
  for (const uint32_t dwMode : {0u, 1u}) {
    SCOPED_TRACE(dwMode == 0 ? "window mode" : "distance mode");
    Landscape* pLand = Ground(GroundFile(16, 0, dwMode));
    ASSERT_NE(pLand, nullptr);
    // A ground that failed to load would also draw nothing, and window mode expects exactly
    // nothing, so the load is checked first.
    ASSERT_NE(pLand->GetPatch(0, 0), nullptr) << "not loaded";
    GiveTextures(pLand, 6);
    pLand->UpdatePatchLod(S_VECTOR4{1000.0f, 500.0f, 1000.0f, 1.0f}, 1.0f, true);
    BeginDraw();
    pLand->Render(m_pScene, true);
    int32_t nBase = 0, nSkirts = 0;
    for (const SDraw& d : Draws(pLand)) {
      EXPECT_EQ(d.layer, "LND") << "no layer or shadow phase without finer levels";
      ASSERT_GE(d.nPatch, 0);
      (d.bSkirt ? nSkirts : nBase) += 1;
    }
    EXPECT_EQ(nBase, dwMode == 0 ? 0 : 16);
    EXPECT_EQ(nSkirts, dwMode == 0 ? 0 : 16);
    // Every patch is drawn with the selector of level 0.
    for (const SCommit& c : m_Commits) EXPECT_EQ(c.afLevels[0], 1.0f);
    EndDraw();
    DestroyGrounds();
  }
}

TEST_F(DrawTest, PerPatchLevelSelectorAndMorphFactor) {
  Landscape* pLand = Ground(GroundFile(16, 6, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  struct Case {
    int32_t nLevel;
    float fDistance;
    std::vector<float> levels;
    float fInterp;
  };
  // The selector has a 1 in the component numbered like the level. Level 5 is beyond its four
  // components, so all are 0 and the factor stays 1. For level 2 at distance 8000, 8000 / 6250 =
  // 1.28, the fraction is 0.28 and the factor 0.72; at exactly 6250 the fraction is 0 and the
  // factor is 1 again.
  const Case cases[] = {
      {5, 1234.0f, {0, 0, 0, 0}, 1.0f},  // level 5 of 6
      {0, 0.0f, {1, 0, 0, 0}, 1.0f},
      {2, 8000.0f, {0, 0, 1, 0}, 0.72f},  // 1 - frac(8000 / 6250)
      {3, 6250.0f, {0, 0, 0, 1}, 1.0f},
  };
  // Only patch 0 stays visible, so each recorded commit belongs to the patch whose level and
  // distance the case sets.
  for (int32_t p = 1; p < 16; ++p) pLand->m_ppPatches[p]->m_bVisible = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nLevel);
    pLand->m_ppPatches[0]->m_nLevel = c.nLevel;
    pLand->m_ppPatches[0]->m_fDistance = c.fDistance;
    BeginDraw();
    pLand->DrawLandscape(m_pDevice, m_pScene, false);
    ASSERT_FALSE(m_Commits.empty());
    for (const SCommit& k : m_Commits) {
      EXPECT_EQ(std::vector<float>(k.afLevels, k.afLevels + 4), c.levels);
      EXPECT_NEAR(k.fInterp, c.fInterp, 1e-5f);
    }
    EndDraw();
  }
}

TEST_F(DrawTest, TheLayerShadersParametersWorldAndMaterial) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  pLand->m_vOrigin = S_VECTOR4{10.0f, 20.0f, 30.0f, 1.0f};
  BeginDraw();
  struct Case {
    bool bShortBlend;
    float afBlend[2];
  };
  // The first components are -1 / 6200 for the short blend and -1 / 1250 without it; the second is
  // 7250 in both.
  for (const Case& c : {Case{true, {-0.00016129033f, 7250.0f}}, Case{false, {-0.0008f, 7250.0f}}}) {
    zeb2::CShader* pShader = pLand->SelectLandscapeShader(m_pScene, false, false, c.bShortBlend);
    ASSERT_EQ(pShader, Layer("LND"));
    // Selecting is more than a lookup: it also changes the scene's current shader.
    EXPECT_EQ(m_pScene->GetCurrentShader(), pShader) << "made current";
    const float* pf = Param(pShader, CLandscapeShader::kLowTexBlendDistance);
    EXPECT_FLOAT_EQ(pf[0], c.afBlend[0]);
    EXPECT_FLOAT_EQ(pf[1], c.afBlend[1]);
    EXPECT_EQ(pf[2], 0.0f);
  }
  zeb2::CShader* pShader = Layer("LND");
  EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale3)[0], pLand->m_fMapSpanX / pLand->m_nExtentX);
  EXPECT_EQ(Param(pShader, CLandscapeShader::kHeightScale)[0], pLand->m_fHeightScale);
  EXPECT_EQ(Param(pShader, CLandscapeShader::kCellSize)[0], 250.0f);
  zeb2::CShaderStateManager* pManager = pShader->GetStateManager();
  // The ground's world matrix is kept as three rows with the translation in w, so the origin's x,
  // y and z appear in rows 0, 1 and 2. The x of row 0 is 1 because nothing is scaled.
  const S_VECTOR4* pPalette = pManager->GetBonePalette();
  EXPECT_EQ(pPalette[0].w, 10.0f);
  EXPECT_EQ(pPalette[1].w, 20.0f);
  EXPECT_EQ(pPalette[2].w, 30.0f);
  EXPECT_EQ(pPalette[0].x, 1.0f);
  // The low layer leaves the blend distance alone; the shadow layer sets the state
  // manager's fade range instead and no map span.
  zeb2::CShader* pLow = pLand->SelectLandscapeShader(m_pScene, false, true, true);
  ASSERT_EQ(pLow, Layer("LNDL"));
  // This call asks for the short blend too, so the 0 shows that the low layer ignores that
  // argument.
  EXPECT_EQ(Param(pLow, CLandscapeShader::kLowTexBlendDistance)[1], 0.0f);
  zeb2::CShader* pShadow = pLand->SelectLandscapeShader(m_pScene, true, false, false);
  ASSERT_EQ(pShadow, Layer("LNDB"));
  EXPECT_EQ(pManager->GetDepthNear(), 3750.0f);
  EXPECT_EQ(pManager->GetDepthFar(), 7500.0f);
  EXPECT_EQ(Param(pShadow, CLandscapeShader::kTexScale3)[0], 1.0f) << "the default";
  // The material variants and the colour block.
  struct Material {
    bool bFar, bBaseMap, bReflection;
    uint32_t dwWord;
  };
  // Far comes first and gives 0x11 even with the colour map and the reflection asked for. A near
  // ground gets 0x33 only when it has both; if either is missing, it gets 0x133.
  for (const Material& m : {Material{true, true, true, 0x11}, Material{false, true, true, 0x33},
                            Material{false, true, false, 0x133}, Material{false, false, true, 0x133}}) {
    pLand->m_bFar = m.bFar ? 1 : 0;
    pLand->SetLandscapeMaterial(pShader, m.bBaseMap, m.bReflection);
    EXPECT_EQ(pManager->GetMaterialWord(), m.dwWord);
  }
  // The loop changed the flag on a near ground, so it is put back before the next selection.
  pLand->m_bFar = 0;
  // A layer the scene has no shader for gives none.
  m_pScene->SetLayerList(12, nullptr);
  // Null is a normal answer here, so whoever selects a shader has to check it before use.
  EXPECT_EQ(pLand->SelectLandscapeShader(m_pScene, false, true, false), nullptr);
}

TEST_F(DrawTest, PassTexturesFillTheStageBlockAndAMissingBlendMapSkipsThePass) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  zeb2::CShader* pShader = Layer("LND");
  BeginDraw();
  // The colour map: one entry, the set of the whole ground.
  struct BaseCase {
    bool bReflection;
    int16_t nSpecial;
    uint16_t wSecond;
  };
  // Without reflection the item names a second stage, 2, and the special index is 0; with it the
  // second stage is 0 and the special index -1.
  for (const BaseCase& c : {BaseCase{false, 0, 2}, BaseCase{true, -1, 0}}) {
    ASSERT_TRUE(pLand->SetPassTextures(pShader, 0, true, c.bReflection));
    const zeb2::S_SHADER_INPUT_DESC& d = pShader->GetInputDesc();
    EXPECT_EQ(d.wItemCount, 1);
    EXPECT_EQ(d.wChannelCount, 1);
    EXPECT_EQ(d.nSpecial, c.nSpecial);
    EXPECT_EQ(d.aItems[0].wTexture, 0);
    EXPECT_EQ(d.aItems[0].wFirstStage, 1);
    EXPECT_EQ(d.aItems[0].wSecondStage, c.wSecond);
    EXPECT_EQ(d.aItems[0].wCodeC, 4);
    // The colour map's set is bound as it is, while a group's pass gathers its entries in the
    // ground's own texture context and binds that.
    EXPECT_EQ(pShader->GetBoundTextures(), pLand->m_pTexture2);
    // The map covers the 16 cells once, so one cell advances the coordinate by 1/16.
    EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale0)[0], 1.0f / 16.0f);
  }
  // Group 1 of a near ground: its one layer (3), two empty stages and its blend map (5).
  ASSERT_TRUE(pLand->SetPassTextures(pShader, 1, false, false));
  const zeb2::S_SHADER_INPUT_DESC& d = pShader->GetInputDesc();
  // Three layer stages and the blend map, one stage more than on a far ground. Layers the group
  // does not have keep their item but get a null texture.
  EXPECT_EQ(d.wItemCount, 4);
  EXPECT_EQ(d.wChannelCount, 3);
  EXPECT_EQ(d.nSpecial, 0);
  EXPECT_EQ(d.aItems[1].wTexture, 1);
  EXPECT_EQ(d.aItems[1].wCoordSet, 1);
  EXPECT_EQ(d.aItems[1].wSecondStage, 2);
  EXPECT_EQ(d.aItems[3].wFirstStage, 0x80);
  EXPECT_EQ(d.aItems[3].wCodeD, 4);
  EXPECT_EQ(pShader->GetBoundTextures(), pLand->m_pTexContext);
  EXPECT_EQ(pLand->m_pTexContext->GetEntry(0), pLand->m_pTexture->GetEntry(3));
  EXPECT_EQ(pLand->m_pTexContext->GetEntry(1), nullptr);
  EXPECT_EQ(pLand->m_pTexContext->GetEntry(3), pLand->m_pTexture->GetEntry(5));
  // All textures of the set were made with the same sampler word, so the 0 here against the 3 of
  // the blend map comes from the pass. It is written to the set's own entry, which the context
  // points to.
  EXPECT_EQ(pLand->m_pTexture->GetEntry(3)->Sampler.byMaxAnisotropy, 0) << "layers without anisotropy";
  EXPECT_EQ(pLand->m_pTexture->GetEntry(5)->Sampler.byMaxAnisotropy, 3) << "the blend map keeps its own";
  EXPECT_FLOAT_EQ(Param(pShader, CLandscapeShader::kTexScale0)[1], 1.0f / 1600.0f);
  EndDraw();

  // A set without the groups' blend maps: the layer passes are not drawn.
  Landscape* pShort = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pShort, nullptr);
  GiveTextures(pShort, 4);
  pShort->m_bBaseMap = 0;
  BeginDraw();
  // Group 0 would need entry 4, but the set ends at entry 3. False tells the caller to leave the
  // pass out.
  EXPECT_FALSE(pShort->SetPassTextures(pShader, 0, false, false));
  EXPECT_FALSE(pShort->SetPassTextures(pShader, 2, false, false)) << "no group 2";
  pShort->Render(m_pScene, false);
  EXPECT_TRUE(m_Commits.empty());
}

TEST_F(DrawTest, TheShadowSwitchAndTheShadowPhase) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  // Three levels put the limit at max(0, 3 - 3) = 0, so just the two patches at level 2 can get a
  // shadow draw.
  for (int32_t p = 0; p < 16; ++p) pLand->m_ppPatches[p]->m_nLevel = p < 2 ? 2 : 0;
  zeb2::CShaderStateManager* pManager = Layer("LND")->GetStateManager();
  struct Case {
    const char* pszName;
    uint32_t dwShadowMode;
    bool bStageShadow;
    bool bTwoPlayers;
    int32_t nShadowDraws;
    uint32_t dwLndSwitch;  // the base layer's switch afterwards
  };
  const Case cases[] = {
      {"shadow mode 0 switches the phases' shadow off and skips the shadow phase", 0, true, false, 0, 0},
      {"shadow mode 1 leaves the other phases alone", 1, true, false, 2, 1},
      {"the stage casts no shadow", 1, false, false, 0, 1},
      {"two players", 1, true, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Each switch starts opposite to what a change would leave: on for LND, which mode 0 must turn
    // off, and off for LNDB, which its own phase must turn on. The mode value 5 is a marker that
    // shows whether the draw touched it.
    Terrain::FindShadowSwitch(Layer("LND"))->m_dwOn = 1;
    Terrain::FindShadowSwitch(Layer("LNDB"))->m_dwOn = 0;
    zeb2::SetShaderModeValue(Layer("LND"), 5);
    if (c.bTwoPlayers) GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    pLand->m_nShadowMode = c.dwShadowMode;
    BeginDraw();
    pLand->Render(m_pScene, c.bStageShadow);
    const std::map<std::string, int> counts = CommitCounts();
    EXPECT_EQ(counts.count("LNDB") != 0 ? counts.at("LNDB") : 0, c.nShadowDraws);
    EXPECT_EQ(Terrain::FindShadowSwitch(Layer("LND"))->m_dwOn, c.dwLndSwitch);
    if (c.nShadowDraws > 0) {
      EXPECT_EQ(Terrain::FindShadowSwitch(Layer("LNDB"))->m_dwOn, 1u);
      EXPECT_EQ(pManager->GetModeWord(), Terrain::kShadowModeOn);
      EXPECT_EQ(Param(Layer("LNDB"), CLandscapeShader::kBaseColor)[3], pLand->m_vBaseColor.w);
    } else if (c.dwShadowMode == 0) {
      EXPECT_EQ(pManager->GetModeWord(), 0u) << "switched off: no shadow sampling";
    } else {
      EXPECT_EQ(pManager->GetModeWord(), 5u) << "left alone";
    }
    EndDraw();
    GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
  }
  // Without the stage services the scene coordinator's draw finds no stage shadow.
  BeginDraw();
  // The last case left the shadow mode at 1 and the two-player flag has been cleared, so only the
  // missing stage shadow can keep the phase away here.
  pLand->Render(m_pScene);
  EXPECT_EQ(CommitCounts().count("LNDB"), 0u);
}

TEST_F(DrawTest, UnchangedStatesAndParametersAreNotSentAgain) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  pLand->m_nShadowMode = 0;
  // The mixed levels make the selector change within the draw; with equal levels there would be
  // hardly anything to compare.
  for (int32_t p = 0; p < 16; ++p) pLand->m_ppPatches[p]->m_nLevel = p < 4 ? 2 : 0;
  m_pDevice->SetDepthBias(0.5f, 0.25f);
  BeginDraw();
  // The level selector (c6) is sent when it changes from one patch to the next, and
  // only then.
  auto levelSends = [this]() {
    size_t n = 0;
    // Counts a send if its range covers register 6, that is, if start <= 6 < start + count. A
    // block from c0 with 9 registers counts, one that starts at c7 does not.
    for (const plat::GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF)) n += r.a[0] <= 6 && r.a[0] + r.a[1] > 6 ? 1 : 0;
    return n;
  };
  // Kept across both renders. Empty at first, so the first commit counts as a change; the second
  // render is then compared with the selector the first one left on the device.
  std::vector<float> previous;
  auto levelChanges = [this, &previous]() {
    size_t n = 0;
    for (const SCommit& c : m_Commits) {
      const std::vector<float> levels(c.afLevels, c.afLevels + 4);
      n += levels != previous ? 1 : 0;
      previous = levels;
    }
    return n;
  };
  pLand->Render(m_pScene, false);
  ASSERT_FALSE(m_Commits.empty());
  const size_t nChanges = levelChanges();
  EXPECT_GE(nChanges, 2u);
  EXPECT_EQ(levelSends(), nChanges);
  // During the skirts the constant bias is raised; afterwards the device has its own back.
  bool bRaised = false;
  for (const plat::GfxLogRecord& r : Calls(GfxCall::SetRenderState)) {
    if (r.a[0] != plat::D3DRS_DEPTHBIAS) continue;
    float f = 0.0f;
    // Direct3D takes this float state as the bits of a 32-bit word, so the bits are copied back
    // rather than the number converted.
    std::memcpy(&f, &r.a[1], 4);
    if (f == 0.25f + 0.0001f) bRaised = true;
  }
  EXPECT_TRUE(bRaised);
  // The bias was set but not enabled before the draw, and both the enable flag and the two values
  // must come back.
  EXPECT_FALSE(m_pDevice->GetDepthBiasEnable());
  EXPECT_EQ(m_pDevice->GetDepthBias(), 0.25f);
  EXPECT_EQ(m_pDevice->GetSlopeScaleDepthBias(), 0.5f);
  Log().Clear();
  m_Commits.clear();
  pLand->Render(m_pScene, false);
  EXPECT_FALSE(m_Commits.empty());
  EXPECT_EQ(levelSends(), levelChanges());
  for (const plat::GfxLogRecord& r : Calls(GfxCall::SetRenderState)) {
    EXPECT_NE(r.a[0], plat::D3DRS_ZFUNC) << "the depth states did not change";
    EXPECT_NE(r.a[0], plat::D3DRS_ZENABLE);
    EXPECT_NE(r.a[0], plat::D3DRS_ALPHATESTENABLE);
  }
  // No state is sent with the value it already has.
  std::map<uint32_t, uint32_t> sent;
  for (const plat::GfxLogRecord& r : Calls(GfxCall::SetRenderState)) {
    const auto it = sent.find(r.a[0]);
    if (it != sent.end()) {
      // A state may go back and forth between phases; only two sends in a row with the same value
      // are an error, so the map keeps just the latest one.
      EXPECT_NE(it->second, r.a[1]) << "state " << r.a[0] << " sent again unchanged";
    }
    sent[r.a[0]] = r.a[1];
  }
}

TEST_F(DrawTest, TheDisplaySettingsChooseTheLowDetailGroundAndForbidTheReflection) {
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  struct Case {
    const char* pszName;
    int32_t iTextureDetail, iReducedShaders;
    uint32_t dwPixelShader;
    uint8_t bLowDetail, bReflection;
  };
  // Low detail appears only where both settings are 2; a texture detail of 2 alone leaves it off.
  // The reflection is lost with reduced shaders at 1 or 2, and also with pixel shaders below
  // version 3 whatever the settings say.
  const Case cases[] = {
      {"highest settings", 0, 0, 3, 0, 1},
      {"both at 2: low detail, no reflection", 2, 2, 3, 1, 0},
      {"reduced shaders alone", 0, 1, 3, 0, 0},
      {"pixel shaders below version 3", 2, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    GetGameData()->m_Settings.m_iTextureDetail = c.iTextureDetail;
    GetGameData()->m_Settings.m_iReducedShaders = c.iReducedShaders;
    S_DEVICE_FACTS facts;
    facts.m_dwPixelShaderMajor = c.dwPixelShader;
    GetGpuTier(facts);
    // Render writes its decision into these flags of the ground, so each case starts from the
    // opposite of what a restriction would set.
    pLand->m_bLowDetail = 0;
    pLand->m_bReflection = 1;
    BeginDraw();
    pLand->Render(m_pScene, false);
    EXPECT_EQ(pLand->m_bLowDetail, c.bLowDetail);
    EXPECT_EQ(pLand->m_bReflection, c.bReflection);
    const std::map<std::string, int> counts = CommitCounts();
    EXPECT_EQ(counts.count("LNDL") != 0, c.bLowDetail != 0) << "the base phase's layer";
    uint32_t uFunc = 0;
    // The compare function is in the log only if it had to change, so its value is checked only
    // when it was sent.
    if (LastRenderState(plat::D3DRS_ZFUNC, &uFunc)) {
      EXPECT_EQ(uFunc, plat::D3DCMP_LESSEQUAL);
    }
    EndDraw();
  }
  // A landscape without patches draws nothing at all.
  Landscape* pEmpty = Landscape::Create();
  m_Grounds.push_back(pEmpty);
  BeginDraw();
  pEmpty->Render(m_pScene, true);
  // Not even a state change is allowed, so the draw must return before it touches the device.
  EXPECT_EQ(Log().Size(), 0u);
}

TEST_F(DrawTest, EveryPassOfTheShaderDrawsEachPatch) {
  CRecordingShader* pTwoPass = MakeShader("LND", 2, false);
  ASSERT_NE(pTwoPass, nullptr);
  // Bound to the kind LND already had, so the draw picks this shader. Layer still returns the
  // one-pass shader made in SetUp.
  m_Table.Bind(m_Table.AddShader(9, pTwoPass));
  Landscape* pLand = Ground(GroundFile(16, 3, 0));
  ASSERT_NE(pLand, nullptr);
  GiveTextures(pLand, 6);
  pLand->m_bDrawSkirts = 0;
  BeginDraw();
  pLand->Render(m_pScene, false);
  // The colour-map pass: two shader passes for each of the 16 patches, no skirts.
  EXPECT_EQ(CommitCounts(), (std::map<std::string, int>{{"LND", 32}}));
  const std::vector<SDraw> draws = Draws(pLand);
  // 16 patches times 2 passes. The order 0, 0, 1 below shows that both passes of a patch are drawn
  // before the next patch begins.
  ASSERT_EQ(draws.size(), 32u);
  EXPECT_EQ(draws[0].nPatch, 0);
  EXPECT_EQ(draws[1].nPatch, 0);
  EXPECT_EQ(draws[2].nPatch, 1);
}

}  // namespace
}  // namespace landscape_test
