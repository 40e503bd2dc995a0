/*
 * Sets up a sound device on the scripted back end for each test and makes the bank and stream set
 * bytes the tests read. SetUp goes from clock and script to heap to device, since each step needs
 * the one before. TearDown releases the device first and then checks that heap and back end are
 * empty.
 */
#include "tests/engine/sound/objects/sound_device_fixture.h"

#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/engine/wave_bank_writer.h"

namespace sound_test {

void SoundDeviceTest::SetUp() {
  plat::UseVirtualClock();
  plat::sound::Script().Reset();
  plat::sound::Script().RecordPlayed(true);
  ASSERT_TRUE(m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16));
  m_pDevice = zeb2::CSoundDevice::Create(0, Desc(), &m_Heap);
  ASSERT_NE(m_pDevice, nullptr);
  // Tests compare with this figure, not with zero, so whatever the new device itself uses is left
  // out.
  m_dwPoolBaseline = m_pDevice->GetPool()->GetUsedSize();
}

void SoundDeviceTest::TearDown() {
  // TearDown also runs after a failed SetUp, when there may be no device.
  if (m_pDevice) {
    // The pool goes with the device, so it is checked before the release.
    EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
    EXPECT_EQ(m_pDevice->GetRefCount(), 1);
    m_pDevice->Release();
  }
  EXPECT_EQ(zeb2::CSoundDevice::Find(0), nullptr);
  EXPECT_EQ(m_Heap.GetUsedSize(), 0u);
  plat::sound::Script().RecordPlayed(false);
  EXPECT_EQ(plat::sound::Script().LiveObjectCount(), 0);
  plat::sound::Script().Reset();
  plat::UseRealClock();
}

zeb2::S_SOUND_DEVICE_DESC SoundDeviceTest::Desc(uint32_t dwPoolSize) {
  zeb2::S_SOUND_DEVICE_DESC desc{};
  desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  desc.dwCoopLevel = plat::DSSCL_PRIORITY;
  desc.dwSampleRate = 49152;
  desc.wChannels = 2;
  desc.wBitsPerSample = 16;
  desc.dwPoolSize = dwPoolSize;
  return desc;
}

zeb2::CByteArrayInputStream& SoundDeviceTest::StreamOver(const std::vector<uint8_t>& bytes) {
  // A deque keeps references to earlier streams valid as it grows.
  zeb2::CByteArrayInputStream& stream = m_Streams.emplace_back();
  // An empty vector's data() may be null, so an empty stream gets a real address.
  static const uint8_t kEmpty = 0;
  stream.Open(bytes.empty() ? &kEmpty : bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  return stream;
}

ContainerBank MakeContainerBank() {
  tools::WaveBankSpec spec;
  tools::ProgramSpec pcm;
  pcm.waves.push_back(tools::WaveSpec{});
  tools::ProgramSpec adpcm;
  tools::WaveSpec wave;
  wave.eEncoding = tools::EWaveEncoding::kImaAdpcm;
  wave.dwFrames = 2034;
  adpcm.waves.push_back(wave);
  // Tests choose by index: program 0 is PCM, 1 is ADPCM.
  spec.programs = {pcm, adpcm};
  const tools::WaveBank bank = tools::BuildWaveBank(spec);
  return {tools::WrapBankHeader(bank.header), tools::WrapBankData(bank.data)};
}

std::vector<uint8_t> MakeContainerStreamset(const std::vector<const char*>& names) {
  std::vector<std::vector<uint8_t>> streams;
  for (const char* pName : names) streams.push_back(CatalogueStream(pName));
  return tools::BuildStreamset(streams);
}

}  // namespace sound_test
