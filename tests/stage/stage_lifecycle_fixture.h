// The stage lifecycle's tests: the stage shader fixture's device, heap and archive, a
// stage scene whose render targets are the fixture's scene and table, and the files a
// stage's set-up reads, made by the project's writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"

namespace stage_test {

// The engine allocator's use, which the coordinator buffers draw on.
size_t EngineAllocatorUsed();

class StageLifecycleTest : public landscape_test::StageShaderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every file a stage's set-up reads for stage s: the shader set, the placement and
  // water placement files, the cell maps, the event file, the collision file and the
  // five model sets. The placement's parts show models of sets 0 to 2 and collide
  // through collision number 0; stages with water get one water surface. No ground or
  // sky files: those objects are left out.
  static std::map<uint32_t, std::vector<uint8_t>> StageFiles(int32_t s);
  // The files with the stage's near and far ground, the far ground's texture, the sun,
  // the lens flare's texture and programs and the first cloud backdrop added.
  static std::map<uint32_t, std::vector<uint8_t>> WithGroundAndSky(std::map<uint32_t, std::vector<uint8_t>> files,
                                                                   int32_t s);
  // Writes the files as the archive, opens it and sets the game flow's stage.
  void OpenStage(int32_t s, const std::map<uint32_t, std::vector<uint8_t>>& files);
  // The same with the files written before as an archive in a folder kept for the
  // suite (WriteSuiteArchive): the test opens a copy of its own.
  void OpenStageCopy(int32_t s, const std::filesystem::path& dirArchive);
  // Heap, engine allocator, device and every singleton back where OpenStage found them.
  void ExpectBaselineAfterTerm(const std::string& context);
  static void SetSplit(bool bOn);

  CStageScene* m_pStage = nullptr;
  CGameFlow m_SavedFlow{};
  uint32_t m_dwSavedFlags = 0;
  size_t m_dwEngineUsed = 0;
};

}  // namespace stage_test
