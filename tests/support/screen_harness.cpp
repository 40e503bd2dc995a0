#include "tests/support/screen_harness.h"

#include <algorithm>
#include <cstdlib>

#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "battle/tables/param_tables.h"
#include "platform/clock.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tools/link_data_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"

namespace test_support {

namespace {

// The sample files the screens read: everything up to the character pictures (the
// stages, actors and battles after them are the battle's).
constexpr uint32_t kLastScreenFile = kUiCharaPictureFileId + kUiCharaPictureCount - 1;
constexpr int64_t kFrameTicks = plat::kCounterFrequency / 60 + 1;

// The program's copy of the screens' archive, written by the first test that asks and
// removed when the program exits.
struct S_PROGRAM_ARCHIVE {
  std::filesystem::path dir;
  ~S_PROGRAM_ARCHIVE() { RemoveSuiteFolder(&dir); }
};

const std::filesystem::path& ProgramArchive() {
  static S_PROGRAM_ARCHIVE s_Archive;
  if (s_Archive.dir.empty()) {
    // The sample entries are made once for the program too.
    s_Archive.dir = WriteSuiteFolder([](const std::filesystem::path& dir) {
      CLinkDataWriter writer;
      for (const tools::S_SAMPLE_ENTRY& entry : SampleEntries()) {
        if (entry.dwId <= kLastScreenFile) writer.SetPlain(entry.dwId, entry.bytes);
      }
      writer.Write(dir);
    });
  }
  return s_Archive.dir;
}

}  // namespace

void ScreenHarnessTest::SetUp() {
  if (m_bPicture) {
    TV_REQUIRE_OFFSCREEN_GL();
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
  }
  ArchiveTestBase::SetUp();
  if (HasFatalFailure()) return;
  StartDevice();
  if (HasFatalFailure()) return;
  CopySuiteFiles(ProgramArchive());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  ASSERT_NE(CPrimQueue::Create(), nullptr);
  ASSERT_NE(CUiCommonResources::Create(), nullptr);
  ASSERT_NE(CUiFontSet::Create(), nullptr);
  ASSERT_NE(CButtonGuide::Create(), nullptr);
  LoadParamTables();
  ASSERT_NE(CSkillTreeData::Create(), nullptr);
  ASSERT_TRUE(GetSkillTreeData()->Load());

  Script().Reset();
  GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
  ASSERT_TRUE(InitInput(nullptr, reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000))));
  for (uint32_t m = 0; m < 3; ++m) ApplyDefaultKeyMap(m);
  ResetInputRecords();
}

void ScreenHarnessTest::StartActorResources() {
  GetLinkDataArchive()->Close();
  CLinkDataWriter writer;
  for (const tools::S_SAMPLE_ENTRY& entry : SampleEntries()) {
    if (entry.name.rfind("stage/", 0) != 0) writer.SetPlain(entry.dwId, entry.bytes);
  }
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  m_bActorResources = true;
  LoadCommon(CActResourceSet::Get());
}

void ScreenHarnessTest::TearDown() {
  if (m_bActorResources) {
    CBackgroundJob::GetInstance().Destroy();
    ReleaseCommon(CActResourceSet::Get());
    m_bActorResources = false;
  }
  plat::GfxSetScreenshots("", 1);
  m_dwShotEvery = 0;
  ReleaseInput();
  ResetInputRecords();
  for (uint32_t m = 0; m < kKeyMapCount; ++m) {
    GetKeyMap(m).Allocate(0);
    GetKeyMap(m).assigned = false;
    GetKeyMap(m).controllerIndex = kNoController;
  }
  GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
  Script().Reset();
  CSkillTreeData::Destroy();
  CButtonGuide::Destroy();
  CUiFontSet::Destroy();
  CUiCommonResources::Destroy();
  CPrimQueue::Destroy();
  GetLinkDataArchive()->Close();
  StopDevice();
  ArchiveTestBase::TearDown();
  if (m_bPicture) plat::GfxClearPicture();
}

void ScreenHarnessTest::StartDevice() {
  m_Device.Open();
  m_pDevice = m_Device.pDevice;
  if (m_pDevice != nullptr) SetPictureViewport();
}

void ScreenHarnessTest::SetPictureViewport() {
  // As the routine host does after each frame's clear (which resets the viewport to the
  // whole back buffer): the screen draws into the 1920 x 1080 picture centred in the back
  // buffer, where the list plates' scissors are cut.
  m_pDevice->SetViewport(1920, 1080, 40, 60, 0.0f, 1.0f);
}

void ScreenHarnessTest::StopDevice() {
  m_Device.Close();
  m_pDevice = nullptr;
}

void ScreenHarnessTest::Frame(const std::function<void()>& update, const std::function<void()>& draw) {
  plat::AdvanceVirtualClock(kFrameTicks);
  UpdateInput();
  {
    // A frame that draws nothing and is not photographed shows nothing new: the OpenGL
    // picture sits it out, so the software rasteriser does not fill a 2000 x 1200 picture
    // for it. The clear that opens the next frame runs in both again, so a frame drawn
    // later starts from a cleared picture.
    struct SHold {
      bool bHeld;
      explicit SHold(bool b) : bHeld(b) {
        if (bHeld) plat::GfxHoldPicture(true);
      }
      ~SHold() {
        if (bHeld) plat::GfxHoldPicture(false);
      }
    } hold(m_bPicture && !draw && m_dwShotEvery == 0);
    if (update) update();
    if (draw) draw();
    GetPrimQueue()->Flush();
    m_pDevice->EndScene();
    ASSERT_EQ(m_pDevice->GetD3DDevice()->Present(nullptr, nullptr, nullptr, nullptr), plat::D3D_OK);
  }
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  SetPictureViewport();
  ++m_dwFrames;
}

void ScreenHarnessTest::TakeScreenshots(uint32_t dwEvery) {
  m_ShotFolder = Folder() / "shots";
  m_dwShotEvery = dwEvery;
  plat::GfxSetScreenshots(dwEvery != 0 ? m_ShotFolder.string() : std::string(), dwEvery != 0 ? dwEvery : 1);
}

std::vector<std::string> ScreenHarnessTest::Screenshots() const {
  std::vector<std::string> aPaths;
  std::error_code ec;
  if (m_ShotFolder.empty() || !std::filesystem::exists(m_ShotFolder, ec)) return aPaths;
  for (const auto& entry : std::filesystem::directory_iterator(m_ShotFolder)) aPaths.push_back(entry.path().string());
  std::sort(aPaths.begin(), aPaths.end());
  return aPaths;
}

std::vector<uint32_t> ScreenHarnessTest::ShootFrame(const char* pszKeep, const std::function<void()>& frame,
                                                    uint32_t* pdwWidth) {
  for (const std::string& sOld : Screenshots()) std::filesystem::remove(sOld);
  TakeScreenshots(1);
  frame();
  TakeScreenshots(0);
  std::vector<uint32_t> argb;
  const std::vector<std::string> aShots = Screenshots();
  if (aShots.size() != 1) {
    ADD_FAILURE() << "no screenshot";
    return argb;
  }
  if (const char* pszDir = std::getenv("TV_KEEP_PICTURES")) {
    std::filesystem::copy_file(aShots[0], std::filesystem::path(pszDir) / pszKeep,
                               std::filesystem::copy_options::overwrite_existing);
  }
  uint32_t dwWidth = 0, dwHeight = 0;
  EXPECT_TRUE(ReadScreenshot(aShots[0], &dwWidth, &dwHeight, &argb)) << aShots[0];
  if (pdwWidth != nullptr) *pdwWidth = dwWidth;
  return argb;
}

S_LONGEST_NAME FindLongestName(uint32_t dwCount, const std::function<const char*(uint32_t)>& name) {
  S_LONGEST_NAME longest;
  for (uint32_t i = 0; i < dwCount; ++i) {
    float fWidth = 0.0f;
    MeasureText(name(i), S_TEXT_LAYOUT{}, 22.0f, 32.0f, 0.0f, 1280.0f, &fWidth, nullptr);
    if (fWidth > longest.fWidth) longest = {i, fWidth};
  }
  return longest;
}

}  // namespace test_support
