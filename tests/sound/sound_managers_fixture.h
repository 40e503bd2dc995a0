// The game's sound managers over a real archive and sound device: the archive test
// base (virtual clock, game heap, background job, a working folder), the engine's sound
// device on the headless back end, and the sound files written by the project's
// writers: sound-effect banks for the ids the tests play, the common sound file, a few
// voices and the loose music link file. InitSound runs in SetUp unless a test writes
// damaged files first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/sound/objects/sound_device.h"
#include "engine/system/memory_allocator.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/link_data_writer.h"

namespace sound_managers_test {

// The files of the tests' sound data.
struct S_SOUND_FILES {
  std::vector<uint8_t> common;
  std::vector<uint8_t> seIndex;
  std::vector<uint8_t> seData;
  std::vector<uint8_t> voiceIndex;
  std::vector<uint8_t> voiceData;
  std::vector<uint8_t> musicLink;
  // Further archive files by id (a stage's sound table).
  std::map<uint32_t, std::vector<uint8_t>> extra;
};
// Built once per program: every id 0-16, ids 17, 260, 287, 299, 300, the cries of
// characters 0, 1, 41-50 and 53; common distances 17 -> 1,234 and 260 -> 90,000;
// voices 0 (0.3 s), 1 (0.2 s), 2 (empty record), 5 (0.3 s); music 5, 23, 25, 29 and
// 32 on stream 0 (2.2 s), 26 on stream 1 (3 s).
const S_SOUND_FILES& TestSoundFiles();

class SoundManagersTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the archive and the link file from the files, opens the archive and runs
  // InitSound (bStart false: the test calls it).
  void StartWith(const S_SOUND_FILES& files, bool bStart = true);
  // One game frame: the sound step, the device's service, a sleep on the virtual clock.
  void Frame(uint32_t dwMilliseconds = 16);
  // Frames until the predicate holds, at most nFrames; true when it held.
  template <class F>
  bool FramesUntil(F pred, uint32_t nFrames = 600) {
    for (uint32_t i = 0; i < nFrames; ++i) {
      if (pred()) return true;
      Frame();
    }
    return pred();
  }
  void ServiceDevice();

  std::vector<uint8_t> m_Region = std::vector<uint8_t>(0x1400000);
  zeb2::CMemoryAllocator m_Heap;
  zeb2::CSoundDevice* m_pDevice = nullptr;
  bool m_bStarted = false;
};

}  // namespace sound_managers_test
