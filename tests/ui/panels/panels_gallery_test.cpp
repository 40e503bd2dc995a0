// Pictures of the horse panel, the weapon panel and the horse selection page with an
// offered horse, drawn from the sample data's UI packs by the OpenGL picture back end
// offscreen and written as panel_horse.png, panel_weapon.png and page_horse_offer.png
// in the test's working folder, so the panels can be looked at before a screen shows
// them. Each picture must hold more than the cleared background.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/support/gl_picture_support.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/sample_ui.h"
#include "tools/ui/ctrl2d_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/sel_pages.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/text/font_set.h"
#include "ui/widgets/widget_cycle.h"

namespace {

namespace fs = std::filesystem;

class PanelGalleryTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    m_OutputFolder = fs::current_path();  // the archive's set-up works in a folder of its own
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::GfxHasGlPicture(m_pDevice->GetD3DDevice()));
    std::vector<tools::S_SAMPLE_ENTRY> entries;
    tools::AppendSampleUi(&entries);
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : entries) writer.SetPlain(entry.dwId, entry.bytes);
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    CUiCommonResources* pHolder = CUiCommonResources::Create();
    ASSERT_NE(pHolder, nullptr);
    ASSERT_NE(pHolder->m_pSheet, nullptr);
    ASSERT_NE(CUiFontSet::Create(), nullptr);
    // Player 1's character picture, as the loading pictures' selection would hold it.
    const uint32_t dwChara = tools::SampleBattleCharacters().at(0);
    pHolder->m_apCharaPicture[0] = LoadUiTexturePack(kUiCharaPictureFileId + dwChara);
    pHolder->m_adwChara[0] = dwChara;
    ASSERT_NE(pHolder->m_apCharaPicture[0], nullptr);
  }
  void TearDown() override {
    plat::GfxSetScreenshots("", 1);
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
    plat::GfxClearPicture();
  }

  // Draws what is queued into the open scene, presents it and keeps the picture as
  // name; then opens the next scene. The picture must not be blank.
  void Picture(const std::string& name) {
    GetPrimQueue()->Flush();
    m_pDevice->EndScene();
    const fs::path dir = fs::path("panel_gallery");
    fs::create_directories(dir);
    plat::GfxSetScreenshots(dir.string(), 1);
    m_pDevice->Present();
    plat::GfxSetScreenshots("", 1);
    const fs::path shot = dir / "frame_000001.png";
    ASSERT_TRUE(fs::exists(shot)) << name;
    const fs::path kept = m_OutputFolder / name;
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    fs::remove(shot);
    uint32_t dwWidth = 0, dwHeight = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &dwWidth, &dwHeight, &argb)) << name;
    std::set<uint32_t> colours(argb.begin(), argb.end());
    size_t nLit = 0;
    for (const uint32_t c : argb) nLit += (c & 0x00FFFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(colours.size(), 8u) << name;
    EXPECT_GT(nLit, argb.size() / 50) << name;
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  }

  fs::path m_OutputFolder;
};

TEST_F(PanelGalleryTest, HorsePanelWeaponPanelAndOfferPage) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  S_HORSE_RECORD horse;
  horse.m_iBreed = 4;
  horse.m_iNameAdjective = 24;
  horse.m_iNameNoun = 27;
  horse.m_iGrowthType = 3;
  horse.m_iAptitude = 0x5;
  horse.m_iType = 35;
  horse.m_iExperience = 3200;
  horse.m_iModel = 61;
  horse.m_iTemperament = 2;
  horse.m_iSkills = 0x2C1;
  const int32_t anStat[5] = {420, 10, 310, 260, 480};
  for (int32_t i = 0; i < 5; ++i) horse.m_iStat[i] = anStat[i];
  auto pHorse = std::make_unique<S_HORSE_PANEL_BLOCK>();
  BuildHorseInfoPanel(pHolder, pHorse.get(), horse, 400.0f, 180.0f, 0);
  GetPrimQueue()->AddRange(PrimHeader(&pHorse->m_aFrame[0]), sizeof(S_HORSE_PANEL_BLOCK));
  Picture("panel_horse.png");

  S_WEAPON_SLOT slot;
  slot.m_dwWeaponId = 29;
  slot.m_dwPowerBonus = 18;
  slot.m_dwBadge = 1;
  slot.m_dwAbilityBits = 0x245;
  auto pWeapon = std::make_unique<S_WEAPON_PANEL_BLOCK>();
  BuildWeaponInfoPanelOfPlayer(pHolder, pWeapon.get(), slot, 0, 392.0f, 232.0f, true);
  GetPrimQueue()->AddRange(PrimHeader(&pWeapon->m_aFrame[0]), sizeof(S_WEAPON_PANEL_BLOCK));
  Picture("panel_weapon.png");

  auto pPage = std::make_unique<CSelHrsPage>();
  S_HORSE_RECORD stable[kHorseRecordCount];
  for (int32_t i = 0; i < 8; ++i) {
    stable[i] = horse;
    stable[i].m_iBreed = i % 6;
    stable[i].m_iNameAdjective = 3 * i;
    stable[i].m_iNameNoun = 31 - 2 * i;
    stable[i].m_iExperience = 700 * i;
    stable[i].m_iModel = 60 + i % 5;
  }
  pPage->Setup(stable, 2, 5);
  pPage->m_Plate.m_nState = kWidgetShown;
  pPage->Offer(horse, true);
  for (int32_t f = 0; f < 20; ++f) pPage->Update();
  pPage->Draw();
  Picture("page_horse_offer.png");
}

}  // namespace
