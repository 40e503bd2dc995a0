// The battle's render targets: sizes for one and two players, adapters that cannot
// render into A8R8G8B8 textures or make depth surfaces, and release.
#include "view/stage_draw/battle_render_targets.h"

#include <gtest/gtest.h>

#include "app/game_systems.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "tests/view/view_fixture.h"

namespace {

using view_test::ViewTest;

// Creates the battle's render target set under different host graphics configurations and checks
// what the set then holds. Each test works on m_Set, which starts empty and is filled by
// CreateBattleRenderTargets. TearDown releases the set before the base fixture tears down, so a
// test may stop at a failed assertion without keeping its targets. Refuse changes the host
// configuration and has to run before the create call that should feel it.
class BattleRenderTargetsTest : public ViewTest {
 protected:
  void TearDown() override {
    ReleaseBattleRenderTargets(&m_Set);
    ViewTest::TearDown();
  }
  // Refuses render targets (or depth surfaces) of a format from now on.
  static void Refuse(plat::D3DFORMAT format, bool bDepth) {
    // The configuration is fetched as a whole, changed for adapter 0 and put back. The loop does
    // not stop at the first match, so a format listed twice is refused in both entries.
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    for (plat::GfxFormatSupport& f : config.adapters[0].formats) {
      if (f.format != format) continue;
      if (bDepth) {
        f.bDepthStencil = false;
      } else {
        f.bRenderTarget = false;
      }
    }
    plat::GfxSetHostConfig(config);
  }
  S_SCENE_TARGETS m_Set = {{}, nullptr, kSceneTargetLayoutNone};
};

TEST_F(BattleRenderTargetsTest, TwoPlayersAt1280x720GetFiveTargetsOfHalfTheHeight) {
  const struct {
    bool bHalf;
    uint32_t dwHeight;
    uint32_t dwLayout;
  } kCases[] = {{true, 360, 1}, {false, 720, 0}};
  // The second round creates over the first round's set, so the height must go from 360 to 720 and
  // the layout from 1 to 0 in the same m_Set.
  for (const auto& c : kCases) {
    CreateBattleRenderTargets(&m_Set, c.bHalf);
    EXPECT_EQ(m_Set.dwLayout, c.dwLayout);
    for (uint32_t i = 0; i < 5; ++i) {
      ASSERT_NE(m_Set.apTarget[i], nullptr) << i;
      const zeb2::S_DX9_GD_TEX_CTX* pEntry = m_Set.apTarget[i]->GetEntry();
      EXPECT_EQ(pEntry->wWidth, 1280u);
      EXPECT_EQ(pEntry->wHeight, c.dwHeight);
      EXPECT_EQ(pEntry->GetFormatCode(), zeb2::kDX9FormatA8R8G8B8);
    }
    EXPECT_EQ(m_Set.apTarget[5], nullptr);
    ASSERT_NE(m_Set.pDepth, nullptr);
    EXPECT_EQ(m_Set.pDepth->GetWidth(), 1280u);
    EXPECT_EQ(m_Set.pDepth->GetHeight(), c.dwHeight);
    EXPECT_EQ(m_Set.pDepth->GetFormatCode(), zeb2::kDX9FormatD24S8);
  }
}

TEST_F(BattleRenderTargetsTest, WithoutRenderTargetTexturesOnlyTheDepthSurfaceIsMade) {
  Refuse(plat::D3DFMT_A8R8G8B8, false);
  CreateBattleRenderTargets(&m_Set, true);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m_Set.apTarget[i], nullptr) << i;
  EXPECT_NE(m_Set.pDepth, nullptr);
  EXPECT_EQ(m_Set.dwLayout, 1u);
}

TEST_F(BattleRenderTargetsTest, WithoutDepthSurfacesTheTargetsStillCome) {
  Refuse(plat::D3DFMT_D24S8, true);
  CreateBattleRenderTargets(&m_Set, false);
  EXPECT_EQ(m_Set.pDepth, nullptr);
  EXPECT_NE(m_Set.apTarget[3], nullptr);
}

TEST_F(BattleRenderTargetsTest, ReleasingTwiceAndCreatingTwiceLeaveNothingBehind) {
  const uint32_t dwBefore = plat::GfxLiveObjectCount();
  CreateBattleRenderTargets(&m_Set, false);
  CreateBattleRenderTargets(&m_Set, true);  // the first set is released, not lost
  // Five targets and one depth surface make 6; a first set left alive would raise the count
  // further.
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwBefore + 6);
  ReleaseBattleRenderTargets(&m_Set);
  EXPECT_EQ(m_Set.dwLayout, kSceneTargetLayoutNone);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m_Set.apTarget[i], nullptr);
  EXPECT_EQ(m_Set.pDepth, nullptr);
  // The set is already empty here, so this call must neither fail nor lower the live count below
  // its start.
  ReleaseBattleRenderTargets(&m_Set);
  EXPECT_EQ(m_Set.dwLayout, kSceneTargetLayoutNone);
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwBefore);
}

}  // namespace
