// The engine's sound device over a heap of the test's own, on the headless back end and
// the virtual clock, with the bytes every buffer played recorded; and the containers
// the tests read, made by the project's writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"

namespace sound_test {

constexpr uint32_t kTestPoolSize = 0x800000;

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The description the game's start-up uses, with a smaller pool.
  static zeb2::S_SOUND_DEVICE_DESC Desc(uint32_t dwPoolSize = kTestPoolSize);
  // A stream over bytes that the test keeps alive.
  zeb2::CByteArrayInputStream& StreamOver(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> m_Region = std::vector<uint8_t>(kTestPoolSize + 0x100000);
  zeb2::CMemoryAllocator m_Heap;
  zeb2::CSoundDevice* m_pDevice = nullptr;
  uint32_t m_dwPoolBaseline = 0;

 private:
  std::deque<zeb2::CByteArrayInputStream> m_Streams;
};

// A writer-built wave bank of two programs (16-bit PCM and IMA ADPCM) in its two
// containers.
struct ContainerBank {
  std::vector<uint8_t> hbw;
  std::vector<uint8_t> dbw;
};
ContainerBank MakeContainerBank();

// A stream set of the named catalogue streams.
std::vector<uint8_t> MakeContainerStreamset(const std::vector<const char*>& names);

}  // namespace sound_test
