// The skill-tree panel drawn by the OpenGL picture back end offscreen (Mesa's software
// rasteriser) on the sample UI sheet and the sample trees, while it learns a node: the
// 60th presented frame, written as a PNG, shows the tree window against the cleared
// screen around it. Skips, naming the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/screens/skilltree/skill_tree_panel_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/sample_data.h"
#include "tools/sample/sample_ui.h"
#include "tools/ui/ctrl2d_writer.h"
#include "ui/resources/ui_common_resources.h"

namespace skill_tree_test {
namespace {

class SkillTreePictureTest : public SkillTreePanelTest {
 public:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    std::vector<tools::S_SAMPLE_ENTRY> aUi;
    tools::AppendSampleUi(&aUi);
    for (const tools::S_SAMPLE_ENTRY& entry : aUi) {
      if (entry.dwId == kUiCommonSheetFileId) m_aExtraFiles.emplace_back(entry.dwId, entry.bytes);
    }
    m_aExtraFiles.emplace_back(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    SkillTreePanelTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CUiCommonResources::Create(), nullptr);
    ASSERT_NE(GetUiCommonResources()->m_pSheet, nullptr);
    GetPrimQueue()->LoadPrograms();
  }
  void TearDown() override {
    plat::GfxSetScreenshots("", 1);
    CUiCommonResources::Destroy();
    SkillTreePanelTest::TearDown();
    plat::GfxClearPicture();
  }
};

// Mean of the pixels of a layout rectangle (the 1280 x 720 layout is drawn at 1.5 times
// its size from (40, 60) of the back buffer).
struct SMean {
  double r = 0, g = 0, b = 0;
};
SMean MeanOf(const std::vector<uint32_t>& argb, uint32_t dwWidth, float fX0, float fY0, float fX1, float fY1) {
  SMean mean;
  uint64_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 3) {
    for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 3) {
      const plat_test::SRgba c = plat_test::Unpack(argb[size_t{y} * dwWidth + x]);
      mean.r += c.r, mean.g += c.g, mean.b += c.b, ++n;
    }
  }
  if (n != 0) mean.r /= n, mean.g /= n, mean.b /= n;
  return mean;
}

TEST_F(SkillTreePictureTest, LearningOnASampleTreeAtFrame60) {
  const std::filesystem::path dirShots = Folder() / "shots";
  plat::GfxSetScreenshots(dirShots.string(), 60);
  m_pPanel->Init();
  m_pPanel->Open(CSkillTreePanel::kModeLearn, 0, Bit(0));
  m_pPanel->m_dwShownPoints = 3;
  for (uint32_t dwFrame = 1; dwFrame <= 60; ++dwFrame) {
    m_pPanel->Update();
    if (dwFrame == 30) {
      ASSERT_EQ(m_pPanel->m_dwState, CSkillTreePanel::kStateShown);
      m_pPanel->BeginLearn(7, 2);
    }
    m_pPanel->Layout();
    m_pPanel->Draw();
    GetPrimQueue()->Flush();
    m_pDevice->EndScene();
    ASSERT_EQ(m_pDevice->GetD3DDevice()->Present(nullptr, nullptr, nullptr, nullptr), plat::D3D_OK);
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  }
  EXPECT_EQ(m_pPanel->m_dwState, CSkillTreePanel::kStateLearning);
  ASSERT_EQ(plat::GfxScreenshotsWritten(), 1u);
  std::string sPng;
  for (const auto& entry : std::filesystem::directory_iterator(dirShots)) sPng = entry.path().string();
  uint32_t dwWidth = 0, dwHeight = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(plat_test::ReadPngFile(sPng, &dwWidth, &dwHeight, &argb)) << sPng;
  ASSERT_EQ(dwWidth, 2000u);
  ASSERT_EQ(dwHeight, 1200u);
  uint32_t dwDistinct = 0;
  for (uint32_t argbPixel : argb) dwDistinct += argbPixel != argb[0];
  EXPECT_GT(dwDistinct, argb.size() / 20) << "the picture is flat";
  const SMean window = MeanOf(argb, dwWidth, 120, 170, 1160, 610);
  const SMean outside = MeanOf(argb, dwWidth, 0, 630, 1280, 720);
  const double dDiff = std::abs(window.r - outside.r) + std::abs(window.g - outside.g) + std::abs(window.b - outside.b);
  EXPECT_GT(dDiff, 30.0) << "window " << window.r << "," << window.g << "," << window.b << " outside " << outside.r
                         << "," << outside.g << "," << outside.b;
}

}  // namespace
}  // namespace skill_tree_test
