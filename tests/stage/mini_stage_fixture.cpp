#include "tests/stage/mini_stage_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/archive/link_data_archive.h"
#include "engine/scene/model/model_data.h"
#include "platform/gfx.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_env_format.h"
#include "stage/world/stage_ground_sky.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/cell_map_writer.h"
#include "tools/collision_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/m1g_builder.h"
#include "tools/placement_writer.h"
#include "tools/sample_ground.h"
#include "tools/sample_sky.h"
#include "tools/sdf_builder.h"
#include "tools/stage_env_writer.h"
#include "tools/stage_model_file_writer.h"
#include "view/core/view_set.h"

namespace stage_test {

namespace mini_stage {

float ModelBoxMax(uint32_t dwSet, uint32_t dwModel) { return static_cast<float>(10 * dwSet + dwModel + 1); }

}  // namespace mini_stage

namespace {

using namespace mini_stage;
using tools::MakeOplPart;

// The camera blocks: instance 3 at the origin with group 3, one member per block
// scaling model 0 of set 0 (the box -1 to 1) to the block's box; block i has part
// 4 + i and type 5 + i (type 4 is left plain: the build takes type 4 for moving
// objects, which stay out of the collision hash).
void AddCameraBlocks(const std::vector<S_MINI_STAGE_BLOCK>& blocks, tools::COplWriter* w) {
  if (blocks.empty()) return;
  w->aInstances.push_back(tools::MakeOplInstance(3, {0.0f, 0.0f, 0.0f, 1.0f}));
  tools::S_OPL_GROUP_DESC group;
  w->aTypes.resize(5);
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    const S_MINI_STAGE_BLOCK& b = blocks[i];
    S_OPL_MEMBER member = tools::MakeOplMember(static_cast<uint32_t>(w->aParts.size()),
                                               {0.5f * (b.vMin.x + b.vMax.x), 0.5f * (b.vMin.y + b.vMax.y),
                                                0.5f * (b.vMin.z + b.vMax.z), 1.0f});
    member.vScale = S_VECTOR4{0.5f * (b.vMax.x - b.vMin.x), 0.5f * (b.vMax.y - b.vMin.y),
                              0.5f * (b.vMax.z - b.vMin.z), 1.0f};
    group.aMembers.push_back(member);
    S_OPL_TYPE type{};
    type.cameraMode = b.nCameraClass;
    type.lineCollision = 1;
    type.bodyCollision = 1;
    w->aParts.push_back(MakeOplPart(static_cast<uint32_t>(w->aTypes.size()), 0, -1, -1, -1));
    w->aTypes.push_back(type);
  }
  w->aGroups.push_back(group);
}

tools::COplWriter MiniPlacement(const std::vector<S_MINI_STAGE_BLOCK>& blocks) {
  tools::COplWriter w;
  w.dwLeadCount = 1;
  for (uint32_t g = 0; g < 3; ++g) {
    w.aInstances.push_back(tools::MakeOplInstance(g, {kInstanceX[g], 0.0f, kInstanceZ[g], 1.0f}));
  }
  tools::S_OPL_GROUP_DESC group0;
  group0.aMembers.push_back(tools::MakeOplMember(0));
  group0.aMembers.push_back(tools::MakeOplMember(1, {300.0f, 0.0f, 0.0f, 1.0f}));
  tools::S_OPL_GROUP_DESC group1;
  group1.aMembers.push_back(tools::MakeOplMember(2));
  tools::S_OPL_GROUP_DESC group2;
  group2.aMembers.push_back(tools::MakeOplMember(3));
  w.aGroups = {group0, group1, group2};
  // Types 0 (line and body collision), 1 (detail class 1, line collision), 2 (unused:
  // the build widens type 2's boxes), 3 (body collision only).
  S_OPL_TYPE solid{};
  solid.lineCollision = 1;
  solid.bodyCollision = 1;
  S_OPL_TYPE detail{};
  detail.detailClass = 1;
  detail.lineCollision = 1;
  S_OPL_TYPE body{};
  body.bodyCollision = 1;
  w.aTypes = {solid, detail, S_OPL_TYPE{}, body};
  w.aParts = {MakeOplPart(0, 0, 0, 0, 0), MakeOplPart(0, -1, 1, 1, 1), MakeOplPart(1, 0, 0, 0, -1),
              MakeOplPart(3, 1, 1, 1, -1)};
  AddCameraBlocks(blocks, &w);
  return w;
}

tools::COplwWriter MiniWaterPlacement(bool bWater) {
  tools::COplwWriter w;
  if (bWater) {
    S_OPL_WATER water{};
    water.vPosition = S_VECTOR4{4000.0f, kWaterHeight, 4000.0f, 1.0f};
    water.vBoxMin = S_VECTOR4{-2000.0f, 0.0f, -2000.0f, 1.0f};
    water.vBoxMax = S_VECTOR4{2000.0f, 0.0f, 2000.0f, 1.0f};
    water.dwModel = 0;
    w.aWaters.push_back(water);
  }
  return w;
}

// A model whose box is (-1, -1, -1) to ModelBoxMax and whose one mesh, a triangle on
// the layer of its set (stage objects or water), is drawn by the stage's passes.
std::vector<uint8_t> BoxModel(uint32_t dwSet, uint32_t dwModel) {
  const float fHi = ModelBoxMax(dwSet, dwModel);
  const float afVertices[12] = {-1.0f, 0.0f, -1.0f, 1.0f, fHi, 0.0f, -1.0f, 1.0f, -1.0f, fHi, fHi, 1.0f};
  std::vector<uint8_t> vertices(sizeof(afVertices));
  std::memcpy(vertices.data(), afVertices, sizeof(afVertices));
  tools::M1gFile f = tools::OneTriangleModel(vertices);
  f.bGeometry = true;
  for (int i = 0; i < 3; ++i) {
    f.afBoundMin[i] = -1.0f;
    f.afBoundMax[i] = fHi;
  }
  const tools::M1gLayerEntry entry{dwSet == kStageModelSetWater ? "SWATER" : "STD", 0, 0, {0}};
  if (dwSet == kStageModelSetWater) {
    f.meshGroups[0].b.push_back(entry);
  } else {
    f.meshGroups[0].a.push_back(entry);
  }
  return tools::BuildM1g(f);
}

// A ground whose heights rise by 10 per vertex along x. Distance mode (1) keeps no
// index lists at the file's end, so a cut file lacks data the ground needs.
std::vector<uint8_t> RampGround(int32_t nCells, float fCellSize, uint32_t dwMode) {
  tools::SdfGround g = landscape_test::MakeGround(nCells, nCells, 9, 3, dwMode);
  g.fCellSize = fCellSize;
  for (int32_t z = 0; z <= nCells; ++z) {
    for (int32_t x = 0; x <= nCells; ++x) {
      g.awHeights[static_cast<size_t>(z * (nCells + 1) + x)] = static_cast<uint16_t>(10 * x);
    }
  }
  return tools::BuildSdfFile(g);
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> MiniStageTest::MiniStageFiles(const S_MINI_STAGE_OPTIONS& o) {
  const int32_t s = o.nStage;
  const uint32_t us = static_cast<uint32_t>(s);
  // The shader set, the cell maps and the event file as the lifecycle's own tests have
  // them; the placement, models and collision file replaced by the mini stage's.
  std::map<uint32_t, std::vector<uint8_t>> files = StageFiles(s);
  files[kStagePlacementFileBase + us] = MiniPlacement(o.aBlocks).Build();
  files[kStageWaterPlacementFileBase + us] = MiniWaterPlacement(o.bWater).Build();
  if (!o.aBlocks.empty()) {
    // The cell-flag maps mark the cells the blocks stand on as having pieces near (bit
    // 2), which the segment walks look for before they search the collision hash.
    CCellMapWriter flags(kCellMapCells, kCellMapCells);
    const auto cell = [](float f) {
      return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(std::floor(f / 250.0f)), 0, kCellMapCells - 1));
    };
    for (const S_MINI_STAGE_BLOCK& b : o.aBlocks) {
      for (uint32_t r = cell(b.vMin.z); r <= cell(b.vMax.z); ++r) {
        for (uint32_t c = cell(b.vMin.x); c <= cell(b.vMax.x); ++c) flags.SetBit(c, r, 2);
      }
    }
    for (const uint32_t slot : {CCellMaps::kFlags, CCellMaps::kFlagsHigh}) {
      const auto it = files.find(CCellMaps::FileId(slot, us));
      if (it != files.end()) it->second = flags.Write(ECellMapLayout::kFlags);
    }
  }

  // Sets 0 to 2: two models each; set 3: the collision model of number 0 only; set 4:
  // one water model.
  const uint32_t adwModels[5] = {2, 2, 2, 1, 1};
  for (uint32_t k = 0; k < 5; ++k) {
    std::vector<std::vector<uint8_t>> models;
    for (uint32_t i = 0; i < adwModels[k]; ++i) models.push_back(BoxModel(k, i));
    files[tools::kStageModelFileBase[k] + us] = tools::BuildStageModelFile(models);
  }
  const auto block = [](float f) {
    return CollisionBlockFromTriangles(CollisionBoxTriangles(S_VECTOR4{-f, 0.0f, -f, 1.0f}, S_VECTOR4{f, f, f, 1.0f}));
  };
  files[tools::kStageCollisionFileBase + us] = WriteCollisionFile({block(5.0f), block(7.0f)});

  // Grounds.
  std::vector<uint8_t> near = RampGround(kGroundCells, 250.0f, o.bDamagedGround ? 1u : 0u);
  if (o.bDamagedGround) near.resize(near.size() / 2);
  files[kNearGroundFileBase + us] = near;
  if (o.bFarGround) {
    files[kFarGroundFileBase + us] = RampGround(32, 2000.0f, 0);
    // The sample data's far-ground texture set: two layer textures and a blend map.
    std::vector<tools::S_SAMPLE_ENTRY> grounds;
    tools::AppendSampleGrounds(&grounds);
    for (tools::S_SAMPLE_ENTRY& e : grounds) {
      if (e.dwId == kFarGroundTextureBase) files[kFarGroundTextureBase + us] = std::move(e.bytes);
    }
  }

  // The environment: ten records told apart by their floats, each with a light
  // pointing down for the sun.
  CStageEnvWriter env;
  for (uint32_t r = 0; r < StageEnv::kRecordCount; ++r) {
    S_STAGE_ENV_RECORD record = MakeStageEnvRecord(100.0f * static_cast<float>(r), o.dwMoonMode, o.dwCloudBackdrop);
    record.avDirection[1][0] = S_VECTOR4{0.0f, -1.0f, 0.0f, 0.0f};
    env.m_Records.push_back(record);
  }
  files[StageEnv::kEnvFileId] = env.Build();

  // Sun, moon and flare textures, the cloud backdrops and the flare programs.
  std::vector<tools::S_SAMPLE_ENTRY> sky;
  tools::AppendSampleSky(&sky);
  for (tools::S_SAMPLE_ENTRY& e : sky) files[e.dwId] = std::move(e.bytes);
  return files;
}

void MiniStageTest::TearDown() {
  StageLifecycleTest::TearDown();
  DestroyBattleViewSet();
  m_pEnvironment.reset();
}

void MiniStageTest::UnbindDrawState() {
  for (uint32_t i = 0; i < 4; ++i) m_pDevice->SetStreamSource(i, nullptr, 0, 0);
  m_pDevice->SetIndexStream(nullptr);
  for (uint32_t i = 0; i < 8; ++i) m_pDevice->SetTexture(i, nullptr, false);
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  plat::IGfxDevice* pD3D = D3D();
  for (uint32_t i = 0; i < 4; ++i) pD3D->SetStreamSource(i, nullptr, 0, 0);
  pD3D->SetIndices(nullptr);
  pD3D->SetVertexDeclaration(nullptr);
  pD3D->SetVertexShader(nullptr);
  pD3D->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 8; ++i) pD3D->SetTexture(i, nullptr);
}

void MiniStageTest::OpenMiniStage(const S_MINI_STAGE_OPTIONS& o) { OpenMiniStage(o, MiniStageFiles(o)); }

void MiniStageTest::OpenMiniStage(const S_MINI_STAGE_OPTIONS& o,
                                  const std::map<uint32_t, std::vector<uint8_t>>& files) {
  SetSplit(o.bSplitScreen);
  // The battle screen makes the view set before the stage; the grounds clone for view 1
  // only when it exists.
  if (o.bSplitScreen && GetBattleViewSet() == nullptr) CreateBattleViewSet();
  if (!o.bSplitScreen) DestroyBattleViewSet();
  if (m_bArchiveOpen) CloseLinkDataArchive();
  OpenStage(o.nStage, files);
  // The battle's environment, set up for the stage before the stage itself, as the
  // battle load does; the baselines are taken with it in place.
  m_pEnvironment = std::make_unique<CStageEnvironment>();
  m_pEnvironment->Setup(o.nStage);
  S_STAGE_RENDER render = GetStageRender();
  render.pEnvironment = m_pEnvironment.get();
  SetStageRender(render);
  TakeBaseline();
  m_dwEngineUsed = EngineAllocatorUsed();
}

}  // namespace stage_test
