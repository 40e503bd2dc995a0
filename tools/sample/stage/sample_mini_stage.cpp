#include "tools/sample/stage/sample_mini_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "stage/collision/cell_maps.h"
#include "stage/stage_build.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_env_format.h"
#include "stage/world/stage_ground_sky.h"
#include "stage/world/stage_texture_set.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/m1g_builder.h"
#include "tools/stage/placement_writer.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/engine/sdf_builder.h"
#include "tools/stage/stage_env_writer.h"
#include "tools/stage/stage_event_file_writer.h"
#include "tools/stage/stage_model_file_writer.h"

namespace tools {

namespace mini_stage {

float ModelBoxMax(uint32_t dwSet, uint32_t dwModel) { return static_cast<float>(10 * dwSet + dwModel + 1); }

}  // namespace mini_stage

namespace {

using mini_stage::kCellMapCells;
using mini_stage::kGroundCells;
using mini_stage::kInstanceX;
using mini_stage::kInstanceZ;
using mini_stage::kWaterHeight;
using mini_stage::ModelBoxMax;

// The camera blocks: instance 3 at the origin with group 3, one member per block
// scaling model 0 of set 0 (the box -1 to 1) to the block's box; block i has part
// 4 + i and type 5 + i (type 4 is left plain: the build takes type 4 for moving
// objects, which stay out of the collision hash).
void AddMiniStageCameraBlocks(const std::vector<S_MINI_STAGE_BLOCK>& blocks, COplWriter* w) {
  if (blocks.empty()) return;
  w->aInstances.push_back(MakeOplInstance(3, {0.0f, 0.0f, 0.0f, 1.0f}));
  S_OPL_GROUP_DESC group;
  w->aTypes.resize(5);
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    const S_MINI_STAGE_BLOCK& b = blocks[i];
    S_OPL_MEMBER member = MakeOplMember(static_cast<uint32_t>(w->aParts.size()),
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

// The effect pieces: an instance of its own for each, one member of a part with the
// piece's stage-action number and points, and a plain type (type 4 stays the moving
// objects' own).
void AddMiniStageEffectPieces(const std::vector<S_MINI_STAGE_EFFECT_PIECE>& pieces, COplWriter* w) {
  for (const S_MINI_STAGE_EFFECT_PIECE& piece : pieces) {
    if (w->aTypes.size() < 5) w->aTypes.resize(5);
    w->aInstances.push_back(MakeOplInstance(static_cast<uint32_t>(w->aGroups.size()), piece.vPosition));
    S_OPL_GROUP_DESC group;
    group.aMembers.push_back(MakeOplMember(static_cast<uint32_t>(w->aParts.size())));
    w->aGroups.push_back(group);
    S_OPL_PART part = MakeOplPart(static_cast<uint32_t>(w->aTypes.size()), 0, 0, 0, -1);
    const size_t nPoints = std::min<size_t>(piece.avPoints.size(), S_OPL_PART::kActionPointCount);
    part.nActionCount = static_cast<int16_t>(nPoints);
    part.nActionNumber = static_cast<int16_t>(piece.dwKind);
    for (size_t k = 0; k < nPoints; ++k) part.avPoint[S_OPL_PART::kFirstActionPoint + k] = piece.avPoints[k];
    w->aParts.push_back(part);
    w->aTypes.push_back(S_OPL_TYPE{});
  }
}

COplWriter MiniStagePlacement(const std::vector<S_MINI_STAGE_BLOCK>& blocks,
                              const std::vector<S_MINI_STAGE_EFFECT_PIECE>& effectPieces) {
  COplWriter w;
  w.dwLeadCount = 1;
  for (uint32_t g = 0; g < 3; ++g) {
    w.aInstances.push_back(MakeOplInstance(g, {kInstanceX[g], 0.0f, kInstanceZ[g], 1.0f}));
  }
  S_OPL_GROUP_DESC group0;
  group0.aMembers.push_back(MakeOplMember(0));
  group0.aMembers.push_back(MakeOplMember(1, {300.0f, 0.0f, 0.0f, 1.0f}));
  S_OPL_GROUP_DESC group1;
  group1.aMembers.push_back(MakeOplMember(2));
  S_OPL_GROUP_DESC group2;
  group2.aMembers.push_back(MakeOplMember(3));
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
  AddMiniStageCameraBlocks(blocks, &w);
  AddMiniStageEffectPieces(effectPieces, &w);
  return w;
}

COplwWriter MiniStageWaterPlacement(bool bWater) {
  COplwWriter w;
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
std::vector<uint8_t> MiniStageBoxModel(uint32_t dwSet, uint32_t dwModel) {
  const float fHi = ModelBoxMax(dwSet, dwModel);
  const float afVertices[12] = {-1.0f, 0.0f, -1.0f, 1.0f, fHi, 0.0f, -1.0f, 1.0f, -1.0f, fHi, fHi, 1.0f};
  std::vector<uint8_t> vertices(sizeof(afVertices));
  std::memcpy(vertices.data(), afVertices, sizeof(afVertices));
  M1gFile f = OneTriangleModel(vertices);
  f.bGeometry = true;
  for (int i = 0; i < 3; ++i) {
    f.afBoundMin[i] = -1.0f;
    f.afBoundMax[i] = fHi;
  }
  const M1gLayerEntry entry{dwSet == kStageModelSetWater ? "SWATER" : "STD", 0, 0, {0}};
  if (dwSet == kStageModelSetWater) {
    f.meshGroups[0].b.push_back(entry);
  } else {
    f.meshGroups[0].a.push_back(entry);
  }
  return BuildM1g(f);
}

// A ground whose heights rise by 10 per vertex along x: patches of 9 vertices, three
// levels, two layers. Distance mode (1) keeps no index lists at the file's end, so a
// cut file lacks data the ground needs.
std::vector<uint8_t> MiniStageRampGround(int32_t nCells, float fCellSize, uint32_t dwMode) {
  SdfGround g;
  g.dwMode = dwMode;
  g.nCellsX = nCells;
  g.nCellsZ = nCells;
  g.nPatchVerts = 9;
  g.nLevels = 3;
  g.fCellSize = fCellSize;
  g.aLayers = {SdfLayer{500.0f, 750.0f}, SdfLayer{1000.0f, 1000.0f}};
  g.awHeights = SdfFlatHeights(g.VertsX(), g.VertsZ(), 100);
  g.awCellWords = SdfCellWords(nCells, nCells, kSdfCellDrawn | SdfLayerBit(0, 0));
  for (int32_t z = 0; z <= nCells; ++z) {
    for (int32_t x = 0; x <= nCells; ++x) {
      g.awHeights[static_cast<size_t>(z * (nCells + 1) + x)] = static_cast<uint16_t>(10 * x);
    }
  }
  return BuildSdfFile(g);
}

// The cell maps, all open: the five every stage reads, and the high-water variants on
// stages 2 and 12. With camera blocks the cell-flag maps mark the cells the blocks
// stand on as having pieces near (bit 2), which the segment walks look for before they
// search the collision hash.
void AddMiniStageCellMaps(const S_MINI_STAGE_OPTIONS& o, std::map<uint32_t, std::vector<uint8_t>>* pFiles) {
  const uint32_t us = static_cast<uint32_t>(o.nStage);
  const uint32_t n = o.dwCellMapCells;
  CCellMapWriter flags(n, n);
  const auto cell = [n](float f) {
    return static_cast<uint32_t>(
        std::clamp(static_cast<int32_t>(std::floor(f / CCellMaps::kCellSize)), 0, static_cast<int32_t>(n) - 1));
  };
  for (const S_MINI_STAGE_BLOCK& b : o.aBlocks) {
    for (uint32_t r = cell(b.vMin.z); r <= cell(b.vMax.z); ++r) {
      for (uint32_t c = cell(b.vMin.x); c <= cell(b.vMax.x); ++c) flags.SetBit(c, r, 2);
    }
  }
  const uint32_t adwSlots[] = {CCellMaps::kNoEnter, CCellMaps::kArea,      CCellMaps::kFlags,     CCellMaps::kSlope,
                               CCellMaps::kStep,    CCellMaps::kFlagsHigh, CCellMaps::kSlopeHigh, CCellMaps::kStepHigh};
  const uint32_t dwMaps = (o.nStage == 2 || o.nStage == 12) ? 8u : 5u;
  for (uint32_t i = 0; i < dwMaps; ++i) {
    const uint32_t slot = adwSlots[i];
    const bool bFlags = slot == CCellMaps::kFlags || slot == CCellMaps::kFlagsHigh;
    const ECellMapLayout layout = bFlags                                                       ? ECellMapLayout::kFlags
                                  : (slot == CCellMaps::kStep || slot == CCellMaps::kStepHigh) ? ECellMapLayout::kStep
                                                                                               : ECellMapLayout::kGrid;
    (*pFiles)[CCellMaps::FileId(slot, us)] = bFlags ? flags.Write(layout) : CCellMapWriter(n, n).Write(layout);
  }
}

std::string StageFileName(const char* pszFormat, int32_t nStage) {
  char sz[64];
  std::snprintf(sz, sizeof(sz), pszFormat, nStage);
  return sz;
}

// A texture file of small 2D textures, one pattern seed each.
std::vector<uint8_t> SampleStageTextures(uint32_t dwCount, uint8_t bySeed) {
  Gt1gFile file;
  for (uint32_t i = 0; i < dwCount; ++i) {
    Gt1gTexture t;
    t.dwFormat = 1;  // A8R8G8B8
    t.dwWidthLog2 = 3;
    t.dwHeightLog2 = 3;
    t.dwLevels = 4;
    t.dwSampler = Gt1gSamplerWord(0, 0, 1, 1, 2, 0);
    t.bySeed = static_cast<uint8_t>(bySeed + i);
    file.aTextures.push_back(t);
  }
  return BuildGt1gFile(file);
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> BuildMiniStageFiles(const S_MINI_STAGE_OPTIONS& o) {
  const uint32_t us = static_cast<uint32_t>(o.nStage);
  std::map<uint32_t, std::vector<uint8_t>> files;
  files[kStagePlacementFileBase + us] = MiniStagePlacement(o.aBlocks, o.aEffectPieces).Build();
  files[kStageWaterPlacementFileBase + us] = MiniStageWaterPlacement(o.bWater).Build();
  AddMiniStageCellMaps(o, &files);
  // The event file: one record (stage event 1: gimmick kind 0x20).
  CStageEventFileWriter events;
  events.Add(1, 0x20, 0, 0);
  files[StageEventFileId(us)] = events.Build();

  // Sets 0 to 2: two models each; set 3: the collision model of number 0 only; set 4:
  // one water model.
  const uint32_t adwModels[5] = {2, 2, 2, 1, 1};
  for (uint32_t k = 0; k < 5; ++k) {
    std::vector<std::vector<uint8_t>> models;
    for (uint32_t i = 0; i < adwModels[k]; ++i) models.push_back(MiniStageBoxModel(k, i));
    files[kStageModelFileBase[k] + us] = BuildStageModelFile(models);
  }
  const auto block = [](float f) {
    return CollisionBlockFromTriangles(CollisionBoxTriangles(S_VECTOR4{-f, 0.0f, -f, 1.0f}, S_VECTOR4{f, f, f, 1.0f}));
  };
  files[kStageCollisionFileBase + us] = WriteCollisionFile({block(5.0f), block(7.0f)});

  // The environment: ten records told apart by their floats, each with a light
  // pointing down for the sun.
  CStageEnvWriter env;
  for (uint32_t r = 0; r < StageEnv::kRecordCount; ++r) {
    S_STAGE_ENV_RECORD record = MakeStageEnvRecord(100.0f * static_cast<float>(r), o.dwMoonMode, o.dwCloudBackdrop);
    record.avDirection[1][0] = S_VECTOR4{0.0f, -1.0f, 0.0f, 0.0f};
    if (o.bBloom && r == GetStageEnvRecord(o.nStage)) {
      record.vPostTint = S_VECTOR4{1.0f, 0.8f, 0.3f, 0.3f};
      record.abyPostFlag[0] = 1;
      record.abyPostFlag[1] = 1;
    }
    env.m_Records.push_back(record);
  }
  files[StageEnv::kEnvFileId] = env.Build();
  if (!o.bGroundsAndSky) return files;

  // Grounds.
  std::vector<uint8_t> near = MiniStageRampGround(kGroundCells, 250.0f, o.bDamagedGround ? 1u : 0u);
  if (o.bDamagedGround) near.resize(near.size() / 2);
  files[kNearGroundFileBase + us] = near;
  if (o.bFarGround) {
    files[kFarGroundFileBase + us] = MiniStageRampGround(32, 2000.0f, 0);
    // The sample data's far-ground texture set: two layer textures and a blend map.
    std::vector<S_SAMPLE_ENTRY> grounds;
    AppendSampleGrounds(&grounds);
    for (S_SAMPLE_ENTRY& e : grounds) {
      if (e.dwId == kFarGroundTextureBase) files[kFarGroundTextureBase + us] = std::move(e.bytes);
    }
  }
  // Sun, moon and flare textures, the cloud backdrops and the flare programs.
  std::vector<S_SAMPLE_ENTRY> sky;
  AppendSampleSky(&sky);
  for (S_SAMPLE_ENTRY& e : sky) files[e.dwId] = std::move(e.bytes);
  return files;
}

void AppendSampleStage(std::vector<S_SAMPLE_ENTRY>* pEntries, uint32_t dwEffectKind) {
  constexpr int32_t s = 0;
  S_MINI_STAGE_OPTIONS o;
  o.nStage = s;
  o.bWater = false;  // stage 0 has no water
  o.bGroundsAndSky = false;
  o.bBloom = true;
  // A piece with two stage effects (held kind 21), a little beyond where the players'
  // troops start, seen by player 0's camera once the opening is over.
  S_MINI_STAGE_EFFECT_PIECE piece;
  piece.dwKind = dwEffectKind;
  piece.vPosition = S_VECTOR4{14150.0f, 300.0f, 20050.0f, 1.0f};
  piece.avPoints = {S_VECTOR4{0.0f, 50.0f, -120.0f, 1.0f}, S_VECTOR4{0.0f, 50.0f, 120.0f, 1.0f}};
  o.aEffectPieces.push_back(piece);
  // The cell maps cover the sample near ground, cell for cell.
  o.dwCellMapCells = static_cast<uint32_t>(MakeSampleNearGround().nCellsX);
  std::map<uint32_t, std::vector<uint8_t>> files = BuildMiniStageFiles(o);
  const auto add = [&](uint32_t dwId, std::string name) {
    auto it = files.find(dwId);
    if (it == files.end()) return;
    pEntries->push_back({dwId, std::move(name), std::move(it->second)});
  };
  const uint32_t us = static_cast<uint32_t>(s);
  add(kStagePlacementFileBase + us, StageFileName("stage/obj/S%02d-Opl2.bin", s));
  static const char* const kModelNames[5] = {"stage/obj/S%02d-ModelH.bin", "stage/obj/S%02d-ModelM.bin",
                                             "stage/obj/S%02d-ModelL.bin", "stage/obj/S%02d-ModelC.bin",
                                             "stage/obj/S%02d-ModelR.bin"};
  for (uint32_t k = 0; k < 5; ++k) add(kStageModelFileBase[k] + us, StageFileName(kModelNames[k], s));
  add(kStageCollisionFileBase + us, StageFileName("stage/obj/S%02d-Coll.bin", s));
  add(StageEventFileId(us), StageFileName("stage/action/S%02d-Act.bin", s));
  add(StageEnv::kEnvFileId, "stage/env/stg_env.bin");
  add(CCellMaps::FileId(CCellMaps::kNoEnter, us), StageFileName("stage/cell/stage%02d-NoEnter.celbin", s));
  add(CCellMaps::FileId(CCellMaps::kArea, us), StageFileName("stage/cell/stage%02d-SoukaArea.celbin", s));
  add(CCellMaps::FileId(CCellMaps::kSlope, us), StageFileName("stage/cell/S%02d-SlopeCell.bin", s));
  add(CCellMaps::FileId(CCellMaps::kFlags, us), StageFileName("stage/cell/S%02d-BurnedCell.bin", s));
  add(CCellMaps::FileId(CCellMaps::kStep, us), StageFileName("stage/cell/S%02d-step.bin", s));
  // The stage texture set's own slots (the ground's two are the sample grounds').
  pEntries->push_back({GetStageTextureFileId(CStageTextureSet::kSlotObjects, s),
                       StageFileName("stage/obj/S%02d-Model.g1t", s), SampleStageTextures(2, 90)});
  pEntries->push_back({GetStageTextureFileId(CStageTextureSet::kSlotStreamWater, s), "stage/obj/StreamWater.g1t",
                       SampleStageTextures(1, 100)});
}

}  // namespace tools
