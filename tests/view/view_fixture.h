// The world the view tests run in: the headless graphics device, the game heap laid
// over a region of the test's own, and the display settings (resolution index 3,
// 1280 x 720; picture offset (0, 0); one player; draw distance 0) put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "tests/engine/render/test_device_fixture.h"
#include "view/core/view_set.h"

namespace view_test {

class ViewTest : public zeb2::DeviceTest {
 protected:
  static constexpr size_t kHeapSize = 8u << 20;
  // A battle scene small enough for the test's heap.
  static constexpr uint32_t kSceneBytes = 2u << 20;

  void SetUp() override {
    zeb2::DeviceTest::SetUp();
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
    S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
    m_SavedSettings = settings;
    settings.m_iResolution = 3;
    settings.m_iViewDistance = 0;
    CAppDisplay& display = GetApplication()->m_Display;
    m_nSavedPictureX = display.m_nPictureX;
    m_nSavedPictureY = display.m_nPictureY;
    display.m_nPictureX = 0;
    display.m_nPictureY = 0;
    m_dwSavedFlags = GetGameModeState().GetFlags();
    SetTwoPlayers(false);
  }

  void TearDown() override {
    DestroyBattleViewSet();
    GetGameData()->m_Settings = m_SavedSettings;
    GetApplication()->m_Display.m_nPictureX = m_nSavedPictureX;
    GetApplication()->m_Display.m_nPictureY = m_nSavedPictureY;
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
    m_pRegion = nullptr;
    zeb2::DeviceTest::TearDown();
  }

  static void SetTwoPlayers(bool bOn) {
    if (bOn) {
      GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    } else {
      GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
    }
  }

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
  S_GAME_SETTINGS m_SavedSettings{};
  int32_t m_nSavedPictureX = 0;
  int32_t m_nSavedPictureY = 0;
  uint32_t m_dwSavedFlags = 0;
};

}  // namespace view_test
