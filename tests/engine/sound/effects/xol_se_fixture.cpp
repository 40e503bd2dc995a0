/*
 * Gives sound-effect tests a device that runs on the virtual clock, plus the wave specifications
 * and banks they play. SetUp resets the scripted platform, then creates the device inside memory
 * that the fixture owns. Frame moves the clock before it updates the device, so the update sees
 * the new time. TearDown destroys the device before freeing its memory and expects no platform
 * sound object to be left.
 */
#include "tests/engine/sound/effects/xol_se_fixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace xol_se_test {

// std::aligned_alloc takes a size that is a multiple of the alignment, so the request is rounded
// up: 100 bytes become 128.
SWork::SWork(size_t nBytes) : p(std::aligned_alloc(64, (nBytes + 63) / 64 * 64)) {}
SWork::~SWork() { std::free(p); }

SBank::SBank(tools::WaveBank bank)
    : pHeader(new uint8_t[bank.header.size()]),
      pData(new uint8_t[bank.data.size()]),
      nHeader(bank.header.size()),
      nData(bank.data.size()),
      report(std::move(bank.report)) {
  if (nHeader) std::memcpy(pHeader.get(), bank.header.data(), nHeader);
  if (nData) std::memcpy(pData.get(), bank.data.data(), nData);
}

XolSeBankPair SBank::Pair() const {
  return {pHeader.get(), pData.get(), static_cast<uint32_t>(nHeader), static_cast<uint32_t>(nData)};
}

tools::WaveSpec Mono16(uint32_t dwFrames, float fHz) {
  tools::WaveSpec wave;
  wave.eEncoding = tools::EWaveEncoding::kPcm16;
  wave.dwRate = 22050;
  wave.nChannels = 1;
  wave.dwFrames = dwFrames;
  wave.fToneHz = fHz;
  return wave;
}

tools::WaveSpec Looping(tools::WaveSpec wave, uint32_t dwLoopStart) {
  wave.bLoop = true;
  wave.dwLoopStart = dwLoopStart;
  return wave;
}

tools::ProgramSpec Program(std::vector<tools::WaveSpec> waves, uint8_t byPriority) {
  tools::ProgramSpec prog;
  prog.byPriority = byPriority;
  prog.waves = std::move(waves);
  return prog;
}

void CXolSeDeviceTest::SetUp() {
  plat::UseVirtualClock();
  plat::sound::Script().Reset();
  XolDeviceParam param{};
  param.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  param.dwCoopLevel = plat::DSSCL_PRIORITY;
  param.dwSampleRate = 49152;
  param.wChannels = 2;
  param.wBitsPerSample = 16;
  m_pDeviceWork = std::make_unique<SWork>(XolDeviceGetWorkSize(&param));
  ASSERT_EQ(XolDeviceCreate(&m_hDevice, &param, m_pDeviceWork->p, XolDeviceGetWorkSize(&param)), XOL_OK);
}

void CXolSeDeviceTest::TearDown() {
  XolDeviceDestroy(m_hDevice);
  m_hDevice = nullptr;
  m_pDeviceWork.reset();
  EXPECT_EQ(plat::sound::Script().LiveObjectCount(), 0);
  plat::sound::Script().Reset();
  plat::UseRealClock();
}

void CXolSeDeviceTest::Frame(uint32_t dwMs) {
  // Widening dwMs first keeps the product in 64 bits, where a long step cannot overflow.
  plat::AdvanceVirtualClock(int64_t{dwMs} * (plat::kCounterFrequency / 1000));
  XolDeviceUpdate(m_hDevice);
}

const plat::sound::BufferInfo* FindBuffer(const std::vector<plat::sound::BufferInfo>& buffers,
                                          const plat::IDirectSoundBuffer* pBuffer) {
  // The result points into the caller's vector, so it is valid only while that vector lives
  // unchanged.
  for (const plat::sound::BufferInfo& info : buffers)
    if (info.id == pBuffer) return &info;
  return nullptr;
}

}  // namespace xol_se_test
