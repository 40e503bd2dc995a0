// The stage shader set's tests: the ground fixture's device and game heap, a game-data
// archive in a fresh working folder, the battle scene with its stage shader table, and
// the stage's list of kept library files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/link_data_writer.h"
#include "view/stage_draw/stage_shader_set.h"

namespace landscape_test {

class StageShaderTest : public LandscapeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the archive into the working folder and opens it.
  void OpenArchive(const CLinkDataWriter& writer);
  // Copies an archive written before (a folder kept for the suite) into the working
  // folder and opens the copy, so a test may change its files.
  void OpenArchiveCopy(const std::filesystem::path& dirArchive);
  // A fresh folder holding the writer's archive, for a suite's tests to copy.
  static std::filesystem::path WriteSuiteArchive(const CLinkDataWriter& writer);
  // The writer with every library of the sample data's stage shader set.
  static CLinkDataWriter SampleShaderArchive();
  // The bytes of a library of the sample set.
  static std::vector<uint8_t> SampleLibrary(uint32_t dwFileId);

  S_STAGE_SHADER_TARGET Target() { return S_STAGE_SHADER_TARGET{&m_Table, &m_Files}; }
  // Gives back the table's shaders and the kept files.
  void ReleaseSet();
  // Memory of the game heap and the device and the device objects, taken once the
  // archive is open.
  void TakeBaseline();
  void ExpectSetBaseline(const char* pszContext) const;

  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CMaterialShaderTable m_Table;
  S_STAGE_SHADER_FILES m_Files;
  bool m_bArchiveOpen = false;
  uint32_t m_dwSetHeapFree = 0;
  uint32_t m_dwSetDeviceUsed = 0;
  uint32_t m_dwSetObjects = 0;
};

}  // namespace landscape_test
