// Screenshots of presented frames on the headless device: every n-th frame written as
// PNG through the gamma ramp, numbered by the frames presented; settings from the
// environment; failures to write said once and the run going on.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/platform/headless/test_gfx_device.h"
#include "tests/platform/test_temp_folder.h"
#include "tests/support/gl_picture_support.h"

namespace plat_test {
namespace {

using namespace plat;

class GfxScreenshotTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    GfxSetPicture(EGfxPicture::Headless);
    CreateDevice(WindowedParams(8, 4));
  }
  void TearDown() override {
    // The screenshot settings and the picture choice are set by free functions, not on the device,
    // so both are put back here for the next test.
    GfxSetScreenshots("", 1);
    GfxClearPicture();
    GfxTest::TearDown();
  }
  void PresentFrame(uint32_t argb) {
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  CTempFolder m_folder;
};

TEST_F(GfxScreenshotTest, EveryNthFrameIsWrittenThroughTheGammaRamp) {
  GfxSetScreenshots(m_folder / "shots", 2);
  D3DGAMMARAMP ramp{};
  for (uint32_t i = 0; i < 256; ++i) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit entry: 255 gives 65535 and
    // 0x40 gives 0x4040. Each channel has its own curve, so a mix-up of channels shows.
    ramp.red[i] = static_cast<uint16_t>((255 - i) * 257);  // red inverted
    ramp.green[i] = static_cast<uint16_t>(i * 257);
    ramp.blue[i] = static_cast<uint16_t>((i / 2) * 257);   // blue halved
  }
  m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
  const uint32_t colours[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  for (uint32_t colour : colours) PresentFrame(colour);
  EXPECT_EQ(GfxScreenshotFrameCount(), 4u);
  EXPECT_EQ(GfxScreenshotsWritten(), 2u);
  EXPECT_FALSE(std::filesystem::exists(m_folder / "shots/frame_000001.png"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "shots/frame_000003.png"));
  for (uint32_t frame : {2u, 4u}) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    const std::string name = "shots/frame_00000" + std::to_string(frame) + ".png";
    ASSERT_TRUE(ReadPngFile(m_folder / name, &width, &height, &argb)) << name;
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);
    // Frame 2 was cleared to 0x405060, which is 64, 80, 96; the ramp makes it 191, 80, 48.
    const SRgba source = Unpack(colours[frame - 1]);
    for (uint32_t pixel : argb) {
      ASSERT_TRUE(ColourNear(pixel, {255 - source.r, source.g, source.b / 2, 255}, 0, true)) << name;
    }
  }
}

TEST_F(GfxScreenshotTest, AFolderThatCannotBeMadeStopsNothing) {
  // A plain file takes the name that the path below needs as a folder, so making "file/shots"
  // fails.
  m_folder.WriteFile("file", "in the way");
  GfxSetScreenshots(m_folder / "file/shots", 1);
  PresentFrame(0xFF000000u);
  PresentFrame(0xFF000000u);
  EXPECT_EQ(GfxScreenshotFrameCount(), 2u);
  EXPECT_EQ(GfxScreenshotsWritten(), 0u);
}

TEST_F(GfxScreenshotTest, TheEnvironmentSetsFolderAndStep) {
  const std::string folder = m_folder / "from-env";
  // A step of 3 over six frames writes frames 3 and 6. The other four values are no positive
  // numbers, and both frames presented are expected to be written.
  struct SCase {
    const char* every;
    uint32_t frames;
    uint32_t written;
  } cases[] = {{"3", 6, 2}, {"", 2, 2}, {"zero", 2, 2}, {"0", 2, 2}, {"-2", 2, 2}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.every);
    setenv("TV_SCREENSHOT_DIR", folder.c_str(), 1);
    setenv("TV_SCREENSHOT_EVERY", c.every, 1);
    // The written count has to start again here: the later rounds each expect 2, not a running
    // total.
    GfxResetScreenshotsToEnvironment();
    for (uint32_t i = 0; i < c.frames; ++i) PresentFrame(0xFF000000u);
    EXPECT_EQ(GfxScreenshotsWritten(), c.written);
  }
  // The environment belongs to the whole process and would reach later tests. A failed assert in
  // PresentFrame ends only that helper, so these lines still run.
  unsetenv("TV_SCREENSHOT_DIR");
  unsetenv("TV_SCREENSHOT_EVERY");
}

}  // namespace
}  // namespace plat_test
