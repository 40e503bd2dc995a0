// A sound device on the headless back end and the virtual clock, with the played
// bytes of every buffer recorded, for the tests of the streaming pieces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/sound/core/xol_device_core.h"

namespace sound_test {

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the last buffer created since the start of the test played.
  std::vector<uint8_t> LastPlayed() const;
  int PlayedBufferCount() const;
  // The device's DirectSound with a reference for the caller.
  plat::IDirectSound8* DirectSound() const { return XolDeviceGetDirectSound(m_hDevice); }

  XolDevice m_hDevice = nullptr;
  std::vector<uint8_t> m_Ring = std::vector<uint8_t>(0x20000);

 private:
  void* m_pWork = nullptr;
};

// The first n bytes of a stream that plays to its end and then loops from the loop
// start for ever.
std::vector<uint8_t> Looped(const std::vector<uint8_t>& stream, size_t nLoopStart, size_t n);

}  // namespace sound_test
