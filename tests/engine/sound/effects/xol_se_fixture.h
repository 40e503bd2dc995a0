// Shared set-up of the sound-effect driver's and manager's tests: the library device on
// the headless sound stand-in and the virtual clock, wave banks from the project's
// writer kept alive for the test, and what a test reads back of the device's buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/effects/xol_se_drv_util.h"
#include "platform/sound.h"
#include "tools/engine/wave_bank_writer.h"

namespace xol_se_test {

// Work memory of the library's objects, 64-byte aligned.
struct SWork {
  explicit SWork(size_t nBytes);
  ~SWork();
  SWork(const SWork&) = delete;
  SWork& operator=(const SWork&) = delete;
  void* p = nullptr;
};

// A bank whose blocks live exactly as long as the object, each in an allocation of
// exactly its size (so a read past a block is a read past its allocation).
struct SBank {
  explicit SBank(tools::WaveBank bank);
  XolSeBankPair Pair() const;
  std::unique_ptr<uint8_t[]> pHeader;
  std::unique_ptr<uint8_t[]> pData;
  size_t nHeader = 0;
  size_t nData = 0;
  tools::WaveBankReport report;
};

// Sounds of the tests.
tools::WaveSpec Mono16(uint32_t dwFrames, float fHz = 440.0f);
tools::WaveSpec Looping(tools::WaveSpec wave, uint32_t dwLoopStart);
tools::ProgramSpec Program(std::vector<tools::WaveSpec> waves, uint8_t byPriority = 0);

class CXolSeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the virtual clock on by dwMs and runs one device update.
  void Frame(uint32_t dwMs = 16);

  XolDevice m_hDevice = nullptr;
  std::unique_ptr<SWork> m_pDeviceWork;
};

// The live buffer with this interface, or null.
const plat::sound::BufferInfo* FindBuffer(const std::vector<plat::sound::BufferInfo>& buffers,
                                          const plat::IDirectSoundBuffer* pBuffer);

}  // namespace xol_se_test
