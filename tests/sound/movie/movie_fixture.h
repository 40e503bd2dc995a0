// A fixture for the movie player and the movie screens: the headless graphics device
// on the virtual clock, a game heap, the screen fader, a recorder of menu sounds, and
// the working folder holding movie/ with movies made by the project's writer: movie
// 3 (tag 3), movie 1, movie 192 (with a tone) and a 720 x 16 movie as number 10.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/scoped_game_heap.h"
#include "ui/services/ui_sound_services.h"

namespace movie_test {

class CSoundRecorder final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float fVolume) override {
    (void)fVolume;
    ids.push_back(dwId);
  }
  std::vector<uint32_t> ids;
};

class MovieDeviceTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The frame the movie texture shows (its upper row of bars), read on the main
  // thread under the renderer's lock; -1 without a texture.
  static int32_t TextureFrame();
  // Presents counted in the device log since it was last cleared.
  uint32_t Presents() const { return static_cast<uint32_t>(Calls(plat::GfxCall::Present).size()); }
  // Sets player p's newly pressed mask for the next update.
  static void Press(uint32_t dwPlayer, uint64_t qwMask);

  test_support::CScopedGameHeap m_Heap{size_t{16} << 20};
  CSoundRecorder m_Sound;
  std::filesystem::path m_OldFolder;
};

// The folder with the test movies (made once per program).
const std::filesystem::path& MovieFolder();

}  // namespace movie_test
