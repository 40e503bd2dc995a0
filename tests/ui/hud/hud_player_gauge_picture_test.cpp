// The one-player gauge's portrait drawn with OpenGL offscreen on the sample sheet and
// character pictures: a character whose picture loads shows it in the portrait box; one
// whose picture entry is damaged leaves the box as empty as a frame drawn without the
// portrait, where a sprite without a texture would show a shrunken page of the texture
// bound before it (the panel's page of the UI sheet). The pictures are kept as
// gauge_portrait_<case>.png with TV_KEEP_PICTURES naming a folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "platform/os.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"
#include "tests/ui/hud/hud_player_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/hud/hud_player_gauge.h"
#include "ui/resources/ui_common_resources.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace gauge_portrait_picture_test {

namespace fs = std::filesystem;

// The officer whose picture entry is damaged, and one whose picture is whole.
constexpr uint32_t kDamagedCharacter = 10;
constexpr uint32_t kWholeCharacter = 11;

// The portrait box in layout units, and in the picture's pixels: 1920 x 1080 centred in
// the 2000 x 1200 back buffer that the screenshot holds.
constexpr float kBoxX0 = 119.0f, kBoxY0 = 492.0f, kBoxX1 = 319.0f, kBoxY1 = 700.0f;
constexpr uint32_t kPictureX = 40, kPictureY = 60;
constexpr float kScale = 1.5f;

struct SPicture {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> argb;
  uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t{y} * w + x]; }
};

class GaugePortraitPictureTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::GfxHasGlPicture(m_pDevice->GetD3DDevice()));
    // The 2D programs, the sheet and the two officers' pictures, the first with a block
    // of its pack overwritten.
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
      if (entry.dwId == kCtrl2DProgramFileId || entry.dwId == kUiCommonSheetFileId ||
          entry.dwId == kUiCharaPictureFileId + kWholeCharacter) {
        writer.SetPlain(entry.dwId, entry.bytes);
      } else if (entry.dwId == kUiCharaPictureFileId + kDamagedCharacter) {
        std::vector<uint8_t> abyDamaged = entry.bytes;
        ASSERT_GT(abyDamaged.size(), 8192u);
        for (size_t i = 4096; i < 8192; ++i) abyDamaged[i] = static_cast<uint8_t>(i * 37 + 11);
        writer.SetPlain(entry.dwId, abyDamaged);
      }
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    ASSERT_NE(m_pUi = CUiCommonResources::Create(), nullptr);
    ASSERT_NE(m_pUi->m_pSheet, nullptr);
    RegisterHudActorServices(&m_Players);
    S_HUD_PLAYER_STATE& s = m_Players.m_aPlayer[0].emplace();
    s.m_fLifeMax = s.m_fLife = 1000.0f;
    s.m_fGaugeMax = 300.0f;
    s.m_nStockSlots = 3;
  }
  void TearDown() override {
    plat::GfxSetScreenshots("", 1);
    RegisterHudActorServices(nullptr);
    CHudPlayerGauge::Release();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
    plat::GfxClearPicture();
  }

  // The loading pictures of a one-player battle of the officer, as the battle's set-up
  // chooses them.
  void ChoosePictures(uint32_t dwCharacter) {
    CGameFlow flow;
    flow.m_iMode = kFlowModeFreeMode;
    flow.m_aiCharacterId[0] = static_cast<int32_t>(dwCharacter);
    flow.m_aiCharacterId[1] = -1;
    flow.m_iScenario = 0;
    m_pUi->SelectLoadingPictures(flow);
  }

  // One frame of the one-player gauge made anew (the portrait hidden first when asked),
  // presented and read back as the picture named.
  SPicture Shoot(const std::string& sName, bool bHidePortrait) {
    CHudPlayerGauge::Release();
    CHudPlayerGauge::Create(false);
    CHudPlayerGauge* pGauge = GetHudPlayerGauge(0);
    EXPECT_NE(pGauge, nullptr);
    SPicture picture;
    if (pGauge == nullptr) return picture;
    if (bHidePortrait) pGauge->m_aPanel[CHudPlayerGauge::kPortrait].m_Prim.SetHidden(true);
    pGauge->Update();
    pGauge->Prepare();
    pGauge->Draw();
    GetPrimQueue()->Flush();
    m_pDevice->EndScene();
    const fs::path dir = "gauge_portrait";
    fs::create_directories(dir);
    plat::GfxSetScreenshots(dir.string(), 1);
    m_pDevice->Present();
    plat::GfxSetScreenshots("", 1);
    const fs::path shot = dir / "frame_000001.png";
    const fs::path kept = "gauge_portrait_" + sName + ".png";
    EXPECT_TRUE(fs::exists(shot)) << sName;
    if (!fs::exists(shot)) return picture;
    fs::rename(shot, kept);
    if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
      fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(plat_test::ReadPngFile(kept.string(), &picture.w, &picture.h, &picture.argb)) << sName;
    EXPECT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
    return picture;
  }

  // Pixels of the portrait box that differ between two pictures.
  static uint32_t BoxDifferences(const SPicture& a, const SPicture& b) {
    uint32_t dwDiffer = 0;
    for (uint32_t y = kPictureY + static_cast<uint32_t>(kBoxY0 * kScale);
         y < kPictureY + static_cast<uint32_t>(kBoxY1 * kScale); ++y) {
      for (uint32_t x = kPictureX + static_cast<uint32_t>(kBoxX0 * kScale);
           x < kPictureX + static_cast<uint32_t>(kBoxX1 * kScale); ++x) {
        dwDiffer += a.At(x, y) != b.At(x, y) ? 1 : 0;
      }
    }
    return dwDiffer;
  }

  CUiCommonResources* m_pUi = nullptr;
  hud_test::FakePlayerActors m_Players;
};

TEST_F(GaugePortraitPictureTest, AMissingPictureLeavesThePortraitBoxEmpty) {
  constexpr uint32_t kBoxPixels = static_cast<uint32_t>((kBoxX1 - kBoxX0) * kScale * (kBoxY1 - kBoxY0) * kScale);

  // The officer's picture loads: the box shows it, over most of its pixels.
  ChoosePictures(kWholeCharacter);
  ASSERT_NE(m_pUi->m_apCharaPicture[0], nullptr);
  const SPicture whole = Shoot("whole", false);
  const SPicture wholeWithout = Shoot("whole_without_portrait", true);
  ASSERT_EQ(whole.w, 2000u);
  ASSERT_EQ(whole.h, 1200u);
  EXPECT_GT(BoxDifferences(whole, wholeWithout), kBoxPixels / 2) << "the picture is in the box";

  // The officer's picture entry is damaged: the picture is named once and not held, and
  // the box shows not one pixel more than a frame drawn without the portrait.
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  ChoosePictures(kDamagedCharacter);
  const std::string sErr = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  EXPECT_NE(sErr.find("UI texture pack " + std::to_string(kUiCharaPictureFileId + kDamagedCharacter) + ":"),
            std::string::npos)
      << sErr;
  ASSERT_EQ(m_pUi->m_apCharaPicture[0], nullptr);
  const SPicture missing = Shoot("missing", false);
  const SPicture missingWithout = Shoot("missing_without_portrait", true);
  ASSERT_EQ(missing.w, whole.w);
  EXPECT_EQ(BoxDifferences(missing, missingWithout), 0u) << "nothing of another picture in the box";
  // Nor does any other pixel of the picture.
  ASSERT_EQ(missing.argb.size(), missingWithout.argb.size());
  uint32_t dwDiffer = 0;
  for (size_t i = 0; i < missing.argb.size(); ++i) dwDiffer += missing.argb[i] != missingWithout.argb[i] ? 1 : 0;
  EXPECT_EQ(dwDiffer, 0u);
}

}  // namespace gauge_portrait_picture_test
}  // namespace
