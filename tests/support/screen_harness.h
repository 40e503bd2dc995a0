// A front-end screen or widget stepped frame by frame the way the game's frame loop
// drives it, on the sample game data: the archive holds the sample data's files up to
// the character pictures (the 2D programs, the UI sheet, fonts, tips, message tables,
// parameter tables, skill trees, loading pictures); the 2D layer (primitive queue,
// common UI resources, font set, message box's button guide), the parameter tables and
// the skill trees are made as the start-up makes them; input comes from the platform's
// InputScript (polled once a frame with the default key maps); with bPicture the device
// draws through the OpenGL picture back end offscreen (the test skips without one) and
// presented frames can be written as PNG screenshots, read back with ReadPngFile.
//
// A test derives its fixture from ScreenHarnessTest, scripts input, and calls Frame
// with the screen's update and draw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "tests/support/gl_picture_support.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/support/ui_test_device.h"

namespace test_support {

class ScreenHarnessTest : public archive_test::ArchiveTestBase {
 protected:
  explicit ScreenHarnessTest(bool bPicture = false) : m_bPicture(bPicture) {}

  // The archive is written once for the program (writing the sample data costs more than
  // most tests, and every suite of the program reads the same files) and removed when the
  // program ends; each test opens a copy of its own.
  void SetUp() override;
  void TearDown() override;

  // One frame: 1/60 s passes, input is polled, then the update, the draw, the queue's
  // flush and the present.
  void Frame(const std::function<void()>& update, const std::function<void()>& draw);
  uint32_t FrameCount() const { return m_dwFrames; }

  // Every dwEvery-th presented frame from now on is written as a PNG under the test's
  // folder (0 stops them).
  void TakeScreenshots(uint32_t dwEvery);
  // The screenshots written so far, in order.
  std::vector<std::string> Screenshots() const;
  // A screenshot as ARGB pixels; false when it cannot be read.
  static bool ReadScreenshot(const std::string& sPath, uint32_t* pdwWidth, uint32_t* pdwHeight,
                             std::vector<uint32_t>* pArgb) {
    return plat_test::ReadPngFile(sPath, pdwWidth, pdwHeight, pArgb);
  }
  // One frame (frame runs it, one Frame call) written as a screenshot and read back: its
  // pixels and width (empty, with a failure, when none was written). With TV_KEEP_PICTURES
  // naming a folder the picture is kept there as pszKeep, to look at.
  std::vector<uint32_t> ShootFrame(const char* pszKeep, const std::function<void()>& frame,
                                   uint32_t* pdwWidth = nullptr);

  // Reopens the archive with every sample file but the stages' and starts the background
  // job and the actors' common resources (the figures' textures) as the game does, so
  // that officers' models, motions and weapons load; TearDown stops them (a screen that
  // loads on the job is released before).
  void StartActorResources();

  plat::input::InputScript& Script() { return plat::input::Script(); }

  // The engine device: a 1920 x 1080 picture centred in a 2000 x 1200 back buffer, a
  // scene open between frames.
  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;

 private:
  void StartDevice();
  void StopDevice();
  void SetPictureViewport();

  bool m_bPicture;
  bool m_bActorResources = false;
  test_support::S_UI_TEST_DEVICE m_Device;
  uint32_t m_dwFrames = 0;
  uint32_t m_dwShotEvery = 0;
  std::filesystem::path m_ShotFolder;
};

// The widest of dwCount names of the data (name(i) gives the i-th) at the 22 x 32 glyphs
// the panels write names in: its index and width (the first of equals; 0 and 0 when no
// name has a width). A test lays it out where a name must end before what follows it.
struct S_LONGEST_NAME {
  uint32_t dwIndex = 0;
  float fWidth = 0.0f;
};
S_LONGEST_NAME FindLongestName(uint32_t dwCount, const std::function<const char*(uint32_t)>& name);

}  // namespace test_support
