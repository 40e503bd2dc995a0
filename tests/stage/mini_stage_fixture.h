// A whole small stage written by the project's writers into one archive: everything
// StageInit reads for a stage (shader set, placement and water placement, cell maps,
// event file, collision file, the five model sets, near and far ground with the far
// ground's texture, the environment file, the sky's textures and flare programs), over
// the stage lifecycle fixture's device, heap, battle scene and shader table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "stage/world/stage_env.h"
#include "tests/stage/stage_lifecycle_fixture.h"
#include "tools/sample/stage/sample_mini_stage.h"

namespace stage_test {

// The stage's options and objects are the tools builder's, shared with the sample data.
using S_MINI_STAGE_BLOCK = tools::S_MINI_STAGE_BLOCK;
using S_MINI_STAGE_OPTIONS = tools::S_MINI_STAGE_OPTIONS;
namespace mini_stage = tools::mini_stage;

class MiniStageTest : public StageLifecycleTest {
 protected:
  void TearDown() override;
  // Every file of the mini stage: the tools builder's with the stage shader libraries.
  static std::map<uint32_t, std::vector<uint8_t>> MiniStageFiles(const S_MINI_STAGE_OPTIONS& o);
  // Sets split-screen play as asked (with the battle's view set), closes an open
  // archive, writes the files as the archive, opens it for the option's stage, sets up
  // the environment for it and takes the baselines.
  void OpenMiniStage(const S_MINI_STAGE_OPTIONS& o);
  void OpenMiniStage(const S_MINI_STAGE_OPTIONS& o, const std::map<uint32_t, std::vector<uint8_t>>& files);
  // The same with the files written before as an archive in a folder kept for the
  // suite: the test opens a copy of its own.
  void OpenMiniStageCopy(const S_MINI_STAGE_OPTIONS& o, const std::filesystem::path& dirArchive);
  // A fresh folder holding the files as an archive, for a suite's tests to copy.
  static std::filesystem::path WriteSuiteArchive(const std::map<uint32_t, std::vector<uint8_t>>& files);
  // Drops the hold the engine device and the device keep on the last draw's bindings
  // (buffers, declaration, programs, textures), as the next frame's first draw would.
  void UnbindDrawState();

 private:
  void PrepareMiniStage(const S_MINI_STAGE_OPTIONS& o);
  void SetUpMiniStageEnvironment(const S_MINI_STAGE_OPTIONS& o);

 protected:

  // The battle's stage environment, set up for the opened stage and given to the stage
  // render so the build chooses the sky by it.
  std::unique_ptr<CStageEnvironment> m_pEnvironment;
};

}  // namespace stage_test
