/*
 * Gives each test a fresh temporary working folder, a scene with its shader table and a way to put
 * an archive of shader libraries into that folder and open it. SetUp opens no archive; the two
 * open functions do, and then record the free heap, the device memory in use and the live object
 * count. Once a loaded set has been released, ExpectSetBaseline compares against those figures, so
 * a leak shows up in the test that caused it.
 */
#include "tests/view/stage_draw/stage_shader_fixture.h"

#include <cstdlib>

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "tests/support/suite_folder.h"
#include "tools/sample/stage/sample_stage_shaders.h"

namespace landscape_test {

void StageShaderTest::SetUp() {
  // The archive's reads wait in steps of the clock; the virtual clock runs them at once.
  plat::UseVirtualClock();
  LandscapeTest::SetUp();
  char szTemplate[] = "/tmp/stage_shader_test_XXXXXX";
  const char* pFolder = ::mkdtemp(szTemplate);
  ASSERT_NE(pFolder, nullptr);
  m_Folder = pFolder;
  m_PreviousFolder = std::filesystem::current_path();
  // Opening the archive takes no path, so the process has to stand in the folder the archive was
  // written to.
  std::filesystem::current_path(m_Folder);
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  SetLinkDataLoadingFlag(0);
  SetLinkDataStartupMode(false);
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 3;
  // Called for what it records: StageUsesStreamWater later answers from the shader version given
  // here.
  GetGpuTier(facts);
  m_pScene = zeb2::CScene::Create(m_pDevice, 1u << 20, nullptr);
  ASSERT_NE(m_pScene, nullptr);
  m_Table.Init(m_pScene);
}

void StageShaderTest::TearDown() {
  ReleaseSet();
  if (m_pScene != nullptr) zeb2::CDX9System::ReleaseResource(m_pScene);
  m_pScene = nullptr;
  StopBackgroundJob();
  CloseLinkDataArchive();
  CloseBackgroundJob();
  GetGameData()->m_Settings = S_GAME_SETTINGS{};
  // The process leaves the folder before it is removed. Both paths may be empty if SetUp stopped
  // early, and an empty path must not reach these calls.
  if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
  if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
  LandscapeTest::TearDown();
  plat::UseRealClock();
}

void StageShaderTest::OpenArchive(const CLinkDataWriter& writer) {
  writer.Write(m_Folder);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_bArchiveOpen = true;
  TakeBaseline();
}

void StageShaderTest::OpenArchiveCopy(const std::filesystem::path& dirArchive) {
  ASSERT_FALSE(dirArchive.empty()) << "the suite's archive was not written";
  test_support::CopySuiteFolder(dirArchive, m_Folder);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_bArchiveOpen = true;
  TakeBaseline();
}

std::filesystem::path StageShaderTest::WriteSuiteArchive(const CLinkDataWriter& writer) {
  return test_support::WriteSuiteFolder([&](const std::filesystem::path& dir) { writer.Write(dir); });
}

CLinkDataWriter StageShaderTest::SampleShaderArchive() {
  CLinkDataWriter writer;
  for (const S_STAGE_SHADER_FILE& file : kStageShaderFiles) writer.SetPlain(file.dwId, SampleLibrary(file.dwId));
  return writer;
}

std::vector<uint8_t> StageShaderTest::SampleLibrary(uint32_t dwFileId) {
  // Assembling the programs takes a while: each library is built once per run.
  static std::map<uint32_t, std::vector<uint8_t>> s_libraries;
  auto it = s_libraries.find(dwFileId);
  if (it == s_libraries.end()) {
    it = s_libraries.emplace(dwFileId, tools::BuildLhszLibrary(tools::MakeStageShaderLibrary(dwFileId))).first;
  }
  return it->second;
}

void StageShaderTest::ReleaseSet() {
  m_Table.Release();
  // The table is set up again at once, so a test can load another set and TearDown can release a
  // second time.
  m_Table.Init(m_pScene);
  ReleaseStageShaderFiles(&m_Files);
}

void StageShaderTest::TakeBaseline() {
  m_dwSetHeapFree = GetGameHeap().GetFreeBytes();
  m_dwSetDeviceUsed = m_pDevice->GetDeviceAllocator()->GetUsedSize();
  m_dwSetObjects = plat::GfxLiveObjectCount();
}

void StageShaderTest::ExpectSetBaseline(const char* pszContext) const {
  SCOPED_TRACE(pszContext);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwSetHeapFree) << "game heap";
  EXPECT_EQ(m_pDevice->GetDeviceAllocator()->GetUsedSize(), m_dwSetDeviceUsed) << "device allocator";
  EXPECT_EQ(plat::GfxLiveObjectCount(), m_dwSetObjects) << "device objects";
}

}  // namespace landscape_test
