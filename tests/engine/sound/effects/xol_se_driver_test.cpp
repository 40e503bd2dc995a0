// The sound-effect driver on the headless sound device: starting programs on voices
// with stealing by priority and age, buffer lengths and point loops, bank slots, the
// formats waves play in, ADPCM decoding, and banks whose offsets, counts and sizes do
// not fit their blocks.
#include "engine/sound/effects/xol_se_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_ima_adpcm.h"
#include "platform/sound.h"
#include "tests/engine/sound/effects/xol_se_fixture.h"
#include "tools/byte_writer.h"

namespace xol_se_driver_test {

using plat::sound::Script;
using xol_se_test::Looping;
using xol_se_test::Mono16;
using xol_se_test::Program;
using xol_se_test::SBank;

// Plays small generated wave banks through the sound-effect driver on a scripted sound device and
// checks which voices live, what their buffers hold and which result code comes back. A test sets
// up the driver in its own work memory, binds a bank to a port and slot, starts a program by its
// index and then steps frames. Results are read from two sides: the driver's active list and free
// count, and the buffers the device still holds. Banks have to outlive the voices that read them,
// so the fixture keeps them until the driver is shut down.
class XolSeDriverTest : public xol_se_test::CXolSeDeviceTest {
 public:
  void TearDown() override {
    // The driver goes first: it was initialized in the memory block released next, and its buffers
    // belong to the device that the base class tears down last.
    m_Driver.Shutdown();
    m_pMemory.reset();
    CXolSeDeviceTest::TearDown();
  }

  // The voice count comes first here, though XolSeDrvParam takes ports, banks and voices in that
  // order. A second call replaces the memory block, so the driver must be shut down before it. A
  // failed ASSERT leaves only this helper, not the calling test.
  void Init(uint32_t nVoices, uint32_t nPorts = 4, uint32_t nBanks = 4) {
    const XolSeDrvParam param{nPorts, nBanks, nVoices};
    m_pMemory = std::make_unique<xol_se_test::SWork>(XolSeDriver::GetMemorySize(param));
    ASSERT_EQ(m_Driver.Init(m_hDevice, param, m_pMemory->p), XOL_OK);
  }
  // The bank is held through a unique_ptr, so the returned reference and the block pointers given
  // to the driver stay valid when m_Banks grows. They end when m_Banks is cleared.
  const SBank& Bind(uint32_t nPort, uint32_t nSlot, const tools::WaveBankSpec& spec) {
    m_Banks.push_back(std::make_unique<SBank>(tools::BuildWaveBank(spec)));
    EXPECT_EQ(m_Driver.BindBank(nPort, nSlot, m_Banks.back()->Pair()), XOL_OK);
    return *m_Banks.back();
  }
  // The result code is handed back unchecked because many tests expect a refusal. The 3D
  // description is passed only on request; a null pointer asks for a plain 2D voice.
  int32_t Start(uint32_t nId, uint8_t byProgram, uint8_t byPort = 0, uint8_t bySlot = 0, bool b3D = false) {
    XolSeDrvStart start{};
    start.owner = {nId, byPort, bySlot, byProgram, 0};
    start.fVolume = 1.0f;
    plat::DS3DBUFFER b{};
    b.dwSize = sizeof b;
    b.dwInsideConeAngle = b.dwOutsideConeAngle = 360;
    b.flMinDistance = 1.0f;
    b.flMaxDistance = 100.0f;
    return m_Driver.Start(start, b3D ? &b : nullptr);
  }
  // One frame of the driver as the manager drives it.
  void DriverFrame(uint32_t dwMs = 16) {
    // Device time moves between the two driver calls, so Update sees the play positions and buffer
    // states that this frame produced.
    m_Driver.PreUpdate();
    Frame(dwMs);
    m_Driver.Update();
  }
  // The ids come in list order, oldest start first, which the stealing checks rely on. A program
  // of several waves appears once, because only the head of its chain is in this list.
  std::vector<uint32_t> ActiveOwners() const {
    std::vector<uint32_t> ids;
    for (const XolObj* p = m_Driver.GetActiveVoices().GetHead(); p; p = p->m_pNext)
      ids.push_back(static_cast<const XolSeVoice*>(p)->m_Owner.dwId);
    return ids;
  }
  // Gives null when the list has no more than nIndex entries, so callers check that the start
  // succeeded first.
  const XolSeVoice* Head(size_t nIndex = 0) const {
    const XolObj* p = m_Driver.GetActiveVoices().GetHead();
    for (size_t i = 0; p && i < nIndex; ++i) p = p->m_pNext;
    return static_cast<const XolSeVoice*>(p);
  }

  XolSeDriver m_Driver;
  std::unique_ptr<xol_se_test::SWork> m_pMemory;
  std::vector<std::unique_ptr<SBank>> m_Banks;
};

// The bank priority is added to that of each program: a program of 4 in a bank of 1 plays at 5.
tools::WaveBankSpec BankOf(std::vector<tools::ProgramSpec> programs, uint8_t byPriority = 0) {
  tools::WaveBankSpec spec;
  spec.byPriority = byPriority;
  spec.programs = std::move(programs);
  return spec;
}

TEST_F(XolSeDriverTest, EdgeCasesOfVoicesBuffersSlotsAndFormats) {
  struct SCase {
    const char* pszName;
    std::function<void(XolSeDriverTest&)> run;
  };
  const SCase cases[] = {
      {"three waves with two voices free and only higher priorities",
       [](XolSeDriverTest& t) {
         // Program 0 takes two of the four voices at priority 10. Program 1 needs three at
         // priority 5, finds two free and may not steal from a higher priority. It must fail as a
         // whole, leaving both free voices and the two existing buffers as they were.
         t.Init(4);
         const tools::WaveSpec w = Mono16(4410);
         t.Bind(0, 0, BankOf({Program({w, w}, 10), Program({w, w, w}, 5)}));
         ASSERT_EQ(t.Start(1, 0), XOL_OK);
         EXPECT_EQ(t.Start(2, 1), XOL_ERR_CREATE);
         EXPECT_EQ(t.ActiveOwners(), std::vector<uint32_t>{1});
         EXPECT_EQ(t.m_Driver.GetFreeVoiceCount(), 2u);
         EXPECT_EQ(Script().LiveBuffers().size(), 2u);
       }},
      {"stealing takes the oldest voice not above the new priority",
       [](XolSeDriverTest& t) {
         t.Init(3);
         // At 22,050 Hz this lasts one second, so no voice ends by itself during the single 16 ms
         // frame below.
         const tools::WaveSpec w = Mono16(22050);
         // Program priorities 5, 9, 1, 3, 2 (and the bank's 1 on top).
         t.Bind(0, 0,
                BankOf({Program({w}, 4), Program({w}, 8), Program({w}, 0), Program({w}, 2), Program({w}, 1)}, 1));
         ASSERT_EQ(t.Start(0, 0), XOL_OK);
         ASSERT_EQ(t.Start(1, 1), XOL_OK);
         ASSERT_EQ(t.Start(2, 2), XOL_OK);
         t.DriverFrame();
         EXPECT_EQ(t.Head(0)->m_wPriority, 5);
         // Priority 5: the oldest (5) goes, not the younger one of priority 1.
         ASSERT_EQ(t.Start(3, 0), XOL_OK);
         // An equal priority may be stolen, and the new voice joins at the end of the list, behind
         // the ones that were already playing.
         EXPECT_EQ(t.ActiveOwners(), (std::vector<uint32_t>{1, 2, 3}));
         // Priority 3: the 9 is skipped, the 1 goes.
         ASSERT_EQ(t.Start(4, 3), XOL_OK);
         EXPECT_EQ(t.ActiveOwners(), (std::vector<uint32_t>{1, 3, 4}));
         // Priority 2: every voice is above it.
         EXPECT_EQ(t.Start(5, 4), XOL_ERR_CREATE);
         EXPECT_EQ(t.ActiveOwners(), (std::vector<uint32_t>{1, 3, 4}));
         EXPECT_EQ(Script().LiveBuffers().size(), 3u);
       }},
      {"a looping wave shorter than 60 ms fails, the same one-shot is padded to 60 ms",
       [](XolSeDriverTest& t) {
         t.Init(4);
         // 1,000 frames at 22,050 Hz are about 45 ms. Silence can be added after a one-shot, but
         // in a loop it would be heard on every pass.
         t.Bind(0, 0, BankOf({Program({Looping(Mono16(1000), 0)}), Program({Mono16(1000)})}));
         EXPECT_EQ(t.Start(0, 0), XOL_ERR_CREATE);
         EXPECT_TRUE(Script().LiveBuffers().empty());
         ASSERT_EQ(t.Start(1, 1), XOL_OK);
         const auto buffers = Script().LiveBuffers();
         ASSERT_EQ(buffers.size(), 1u);
         // 60 ms at 22,050 Hz are 1,323 frames, or 2,646 bytes at 16 bits.
         EXPECT_EQ(buffers[0].size, 2646u);
         EXPECT_EQ(t.m_Driver.GetFreeVoiceCount(), 3u);
       }},
      {"a point loop of 10,000 bytes from byte 4,000",
       [](XolSeDriverTest& t) {
         t.Init(4);
         t.Bind(0, 0, BankOf({Program({Looping(Mono16(5000), 2000)})}));
         ASSERT_EQ(t.Start(0, 0), XOL_OK);
         const XolSeDrvDSndBuf& buf = t.Head()->m_Buf;
         // The device loops the whole buffer, so its size must be a multiple of the 6,000-byte
         // loop region. The 10,000-byte wave needs two regions, 12,000 bytes, and the 2,000 left
         // over become a pad in front of the wave.
         EXPECT_EQ(buf.m_dwPad, 2000u);
         EXPECT_EQ(buf.m_dwBufSize, 12000u);
         EXPECT_EQ(buf.m_dwLoopSize, 6000u);
         // 6,000 bytes to refill: the pad, written with the buffer, and 4,000 while it plays.
         EXPECT_EQ(buf.m_dwToRefill, 4000u);
         // Bytes 2,000 to 6,000 hold the part of the wave before the loop point. Once played, they
         // must be overwritten with the rest of the loop region before the cursor comes round
         // again.
         EXPECT_EQ(buf.m_dwRefillOffset, 2000u);
         EXPECT_TRUE(buf.m_dwFlags & plat::DSBCAPS_GETCURRENTPOSITION2);
         // Update runs without a device frame, so the cursor has not moved and shows the exact
         // start: behind the pad, at the first byte of the wave.
         t.m_Driver.Update();
         uint32_t dwPlay = 0, dwWrite = 0;
         ASSERT_EQ(buf.m_pDSBuf->GetCurrentPosition(&dwPlay, &dwWrite), plat::DS_OK);
         EXPECT_EQ(dwPlay, 2000u);
         EXPECT_EQ(Script().LiveBuffers()[0].status & plat::DSBSTATUS_LOOPING, plat::DSBSTATUS_LOOPING);
       }},
      {"binding a bank into a slot stops the voices of the old one",
       [](XolSeDriverTest& t) {
         t.Init(4);
         const tools::WaveBankSpec spec = BankOf({Program({Looping(Mono16(4410), 0)})});
         t.Bind(0, 0, spec);
         t.Bind(0, 1, spec);
         ASSERT_EQ(t.Start(0, 0, 0, 0), XOL_OK);
         ASSERT_EQ(t.Start(1, 0, 0, 1), XOL_OK);
         t.DriverFrame();
         // Only slot 0 is replaced. Owner 1 plays the same content from slot 1 and must survive,
         // so voices are matched by slot and not by what the bank contains.
         const SBank& fresh = t.Bind(0, 0, spec);
         EXPECT_EQ(t.ActiveOwners(), std::vector<uint32_t>{1});
         EXPECT_EQ(Script().LiveBuffers().size(), 1u);
         XolSeBankPair pair{};
         ASSERT_EQ(t.m_Driver.GetBank(0, 0, &pair), XOL_OK);
         // The driver hands back the header pointer it was bound with, which tells the new bank
         // from the old one of equal content.
         EXPECT_EQ(pair.lpHD, fresh.pHeader.get());
         // Unbinding does the same and empties the slot.
         ASSERT_EQ(t.m_Driver.UnbindBank(0, 1), XOL_OK);
         EXPECT_TRUE(t.ActiveOwners().empty());
         EXPECT_EQ(t.Start(2, 0, 0, 1), XOL_ERR_BAD_ARGUMENT);
       }},
      {"five channels with mask 0 play as plain PCM; seven channels and none do not play",
       [](XolSeDriverTest& t) {
         t.Init(4);
         tools::WaveSpec five = Mono16(4410);
         five.nChannels = 5;
         tools::WaveSpec seven = five;
         seven.nChannels = 7;
         tools::WaveSpec none = five;
         none.nChannels = 0;
         tools::WaveSpec six = five;
         six.nChannels = 6;
         t.Bind(0, 0, BankOf({Program({five}), Program({seven}), Program({none}), Program({six})}));
         ASSERT_EQ(t.Start(0, 0), XOL_OK);
         const auto buffers = Script().LiveBuffers();
         ASSERT_EQ(buffers.size(), 1u);
         EXPECT_EQ(buffers[0].format.Format.wFormatTag, plat::WAVE_FORMAT_PCM);
         EXPECT_EQ(buffers[0].format.Format.nChannels, 5);
         // Five channels of two bytes each make a block of 10 bytes.
         EXPECT_EQ(buffers[0].format.Format.nBlockAlign, 10);
         // The bank itself is readable, so these fail as XOL_ERR_CREATE while the buffer is being
         // made, not as a bad argument.
         EXPECT_EQ(t.Start(1, 1), XOL_ERR_CREATE);
         EXPECT_EQ(t.Start(2, 2), XOL_ERR_CREATE);
         // Six channels take the default layout.
         ASSERT_EQ(t.Start(3, 3), XOL_OK);
         const auto after = Script().LiveBuffers();
         ASSERT_EQ(after.size(), 2u);
         EXPECT_EQ(after[1].format.Format.wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
         // 0x3F has six bits set, one speaker for each channel.
         EXPECT_EQ(after[1].format.dwChannelMask, 0x3Fu);
       }},
      {"a program of five waves is refused: a chain has four voices",
       [](XolSeDriverTest& t) {
         t.Init(8);
         const tools::WaveSpec w = Mono16(4410);
         t.Bind(0, 0, BankOf({Program({w, w, w, w, w}), Program({w, w, w, w})}));
         // Eight voices are free, so the refusal comes from the wave count and not from a
         // shortage.
         EXPECT_EQ(t.Start(0, 0), XOL_ERR_BAD_ARGUMENT);
         ASSERT_EQ(t.Start(1, 1), XOL_OK);
         // The count leaves out the head: four waves are one head and three chained voices.
         EXPECT_EQ(t.Head()->m_nChain, 3);
         EXPECT_EQ(t.m_Driver.GetFreeVoiceCount(), 4u);
       }},
  };
  // The cases share one fixture and each calls Init afresh. Shutdown comes before the banks are
  // cleared, since voices may still be playing from them. A failed ASSERT inside a case returns
  // only from its lambda, so this cleanup still runs; TearDown later shuts the driver down once
  // more.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    c.run(*this);
    m_Driver.Shutdown();
    m_Banks.clear();
    EXPECT_TRUE(Script().LiveBuffers().empty());
  }
}

TEST_F(XolSeDriverTest, APointLoopBufferHoldsTheLoopRegionAfterItsFirstPassAndAfterALoss) {
  Init(4);
  const SBank& bank = Bind(0, 0, BankOf({Program({Looping(Mono16(5000, 300.0f), 2000)})}));
  ASSERT_EQ(Start(0, 0), XOL_OK);
  const XolSeDrvDSndBuf& buf = Head()->m_Buf;
  const plat::IDirectSoundBuffer* pBuffer = buf.m_pDSBuf;
  // dataAt is indexed by program and wave. Loop start 2,000 is in frames, hence 4,000 bytes into
  // the 16-bit wave.
  const uint8_t* pLoop = bank.pData.get() + bank.report.dataAt[0][0] + 4000;
  std::vector<uint8_t> loopTwice(pLoop, pLoop + 6000);
  loopTwice.insert(loopTwice.end(), pLoop, pLoop + 6000);
  // Before playing: the pad holds the loop's first 2,000 bytes, then the whole wave.
  const std::vector<uint8_t> first = Script().BufferData(pBuffer);
  ASSERT_EQ(first.size(), 12000u);
  EXPECT_TRUE(std::equal(pLoop, pLoop + 2000, first.begin()));
  // The start of the wave still lies between the pad and the loop region, so the buffer cannot yet
  // be two equal copies. This shows that the later match comes from the refill.
  EXPECT_NE(first, loopTwice);

  // The first pass of 12,000 bytes at 44,100 bytes a second takes 272 ms.
  for (int f = 0; f < 20; ++f) DriverFrame();
  // Twenty frames are 320 ms, longer than that pass, so the refill must be complete by now.
  EXPECT_EQ(buf.m_dwToRefill, 0u);
  EXPECT_EQ(Script().BufferData(pBuffer), loopTwice);
  EXPECT_EQ(ActiveOwners(), std::vector<uint32_t>{0});

  // A loss clears the buffer (the stand-in zeroes it); the update restores it, fills it
  // with loop data and lets it play on.
  Script().LoseBuffers();
  ASSERT_TRUE(Script().LiveBuffers()[0].status & plat::DSBSTATUS_BUFFERLOST);
  DriverFrame();
  // After the loss there is no first pass left to preserve, so the whole buffer is filled with two
  // copies of the loop region at once.
  EXPECT_EQ(Script().BufferData(pBuffer), loopTwice);
  EXPECT_TRUE(Script().LiveBuffers()[0].status & plat::DSBSTATUS_PLAYING);
  for (int f = 0; f < 5; ++f) DriverFrame();
  EXPECT_EQ(ActiveOwners(), std::vector<uint32_t>{0});
}

TEST_F(XolSeDriverTest, ALostBufferIsRestoredAtEveryUpdateAndAOneShotThenEnds) {
  Init(4);
  Bind(0, 0, BankOf({Program({Mono16(22050)}), Program({Looping(Mono16(22050), 0)})}));
  ASSERT_EQ(Start(0, 0), XOL_OK);
  ASSERT_EQ(Start(1, 1), XOL_OK);
  DriverFrame();
  // Blocking comes before the loss, so that no update can restore the buffers in between.
  Script().SetRestoreBlocked(true);
  Script().LoseBuffers();
  for (int f = 0; f < 3; ++f) DriverFrame();
  // Both waves last a second and only a few 16 ms frames have passed. A lost buffer that is not
  // playing must not be taken for a voice that has finished.
  EXPECT_EQ(ActiveOwners(), (std::vector<uint32_t>{0, 1}));  // waiting for the restore
  Script().SetRestoreBlocked(false);
  DriverFrame();
  DriverFrame();
  // The one-shot was restored but not started again; the loop plays on.
  EXPECT_EQ(ActiveOwners(), std::vector<uint32_t>{1});
  // The buffer that remains is the loop's; the one-shot's was released together with its voice.
  const auto buffers = Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_TRUE(buffers[0].status & plat::DSBSTATUS_PLAYING);
}

TEST_F(XolSeDriverTest, AStereoAdpcmWaveIsDecodedIntoItsBufferUpToItsLastSample) {
  Init(4);
  tools::WaveSpec wave;
  wave.eEncoding = tools::EWaveEncoding::kImaAdpcm;
  wave.dwRate = 22050;
  wave.nChannels = 2;
  // Two full blocks and a partial one, 2,534 frames in all, so that the decoder has to stop inside
  // a block.
  wave.dwFrames = 2 * 1017 + 500;
  wave.wSamplesPerBlock = 1017;
  const SBank& bank = Bind(0, 0, BankOf({Program({wave})}));
  // Each channel has a 4-byte block head that carries one sample, 8 bytes for stereo. The other
  // 1,016 samples come in 127 groups of eight, at 8 bytes a group for both channels: 8 + 1,016 =
  // 1,024. The 500 samples of the last block need 63 groups, as 499 / 8 is rounded up.
  EXPECT_EQ(XolImaAdpcmBlockSize(1017, 2), 1024u);
  // Two whole blocks and the part of the third that its 500 samples use.
  ASSERT_EQ(bank.nData, 2 * 1024u + 8 * (1 + 63));
  ASSERT_EQ(Start(0, 0), XOL_OK);
  std::vector<int16_t> decoded(size_t{wave.dwFrames} * 2);
  ASSERT_EQ(XolDecodeImaAdpcm(wave.dwFrames, 1017, bank.pData.get(), bank.nData, decoded.data(), 2), 1);
  const std::vector<uint8_t> buffer = Script().BufferData(Head()->m_Buf.m_pDSBuf);
  // 2,534 frames last about 115 ms, over the 60 ms minimum, so the buffer holds the decoded
  // samples and no silence.
  ASSERT_EQ(buffer.size(), decoded.size() * 2);
  EXPECT_EQ(std::memcmp(buffer.data(), decoded.data(), buffer.size()), 0);
  EXPECT_EQ(Script().LiveBuffers()[0].format.Format.wBitsPerSample, 16);

  // ADPCM cannot loop from a point inside it.
  wave.bLoop = true;
  wave.dwLoopStart = 100;
  Bind(0, 1, BankOf({Program({wave})}));
  EXPECT_EQ(Start(1, 0, 0, 1), XOL_ERR_CREATE);
}

TEST_F(XolSeDriverTest, OneShotsAreFollowedBySilenceAndEndWithTheirBuffers) {
  Init(4);
  // 441 frames are 20 ms, so two thirds of each 60 ms buffer must be silence.
  tools::WaveSpec eight = Mono16(441);
  eight.eEncoding = tools::EWaveEncoding::kPcm8;
  const SBank& bank = Bind(0, 0, BankOf({Program({eight, Mono16(441)})}));
  ASSERT_EQ(Start(0, 0), XOL_OK);
  const XolSeVoice* pHead = Head();
  const std::vector<uint8_t> b8 = Script().BufferData(pHead->m_Buf.m_pDSBuf);
  // The second wave of the program plays on the voice chained to the head.
  const std::vector<uint8_t> b16 = Script().BufferData(pHead->m_pChain->m_Buf.m_pDSBuf);
  ASSERT_EQ(b8.size(), 1323u);  // 60 ms
  ASSERT_EQ(b16.size(), 2646u);
  EXPECT_TRUE(std::equal(b8.begin(), b8.begin() + 441, bank.pData.get() + bank.report.dataAt[0][0]));
  // 8-bit PCM is unsigned, so silence is 0x80; zeros would be a full negative level. For 16-bit
  // samples it is 0, and there the wave ends at byte 882.
  EXPECT_TRUE(std::all_of(b8.begin() + 441, b8.end(), [](uint8_t b) { return b == 0x80; }));
  EXPECT_TRUE(std::all_of(b16.begin() + 882, b16.end(), [](uint8_t b) { return b == 0; }));
  DriverFrame();
  EXPECT_EQ(Script().LiveBuffers()[0].status & plat::DSBSTATUS_LOOPING, 0u);
  // With the frame above, five frames make 80 ms, past the 60 ms of both buffers. The chain then
  // returns both voices.
  for (int f = 0; f < 4; ++f) DriverFrame();
  EXPECT_TRUE(ActiveOwners().empty());
  EXPECT_TRUE(Script().LiveBuffers().empty());
  EXPECT_EQ(m_Driver.GetFreeVoiceCount(), 4u);
}

TEST_F(XolSeDriverTest, DeviceFailuresFreeTheChainOrEndTheVoice) {
  Init(4);
  const tools::WaveSpec w = Mono16(4410);
  Bind(0, 0, BankOf({Program({w, w})}));
  Script().FailCall(plat::sound::Call::kCreateSecondaryBuffer);
  EXPECT_EQ(Start(0, 0), XOL_ERR_CREATE);
  // A program of two waves that fails must hand back every voice it had taken.
  EXPECT_EQ(m_Driver.GetFreeVoiceCount(), 4u);
  Script().ClearFailures();
  ASSERT_EQ(Start(1, 0), XOL_OK);
  // Start has already succeeded at this point: playing begins in the driver's frame, so a failure
  // there cannot be returned to the caller and ends the voice instead.
  Script().FailCall(plat::sound::Call::kPlay);
  DriverFrame();
  EXPECT_TRUE(ActiveOwners().empty());
  EXPECT_TRUE(Script().LiveBuffers().empty());
  Script().ClearFailures();
  // A 3D voice of a stereo wave: the device makes no stereo 3D buffers.
  tools::WaveSpec stereo = w;
  stereo.nChannels = 2;
  Bind(0, 1, BankOf({Program({stereo})}));
  EXPECT_EQ(Start(2, 0, 0, 1, true), XOL_ERR_CREATE);
  // The same bank plays in 2D, so the refusal above was due to the 3D request alone.
  ASSERT_EQ(Start(3, 0, 0, 1, false), XOL_OK);
}

TEST_F(XolSeDriverTest, BindingAndArgumentsOutOfRangeAreRefused) {
  // Two voices, two ports and three slots: the last valid port is 1 and the last valid slot is 2.
  // The calls below use the first value past each limit.
  Init(2, 2, 3);
  const tools::WaveBank bank = tools::BuildWaveBank(BankOf({Program({Mono16(4410)})}));
  const XolSeBankPair pair{bank.header.data(), bank.data.data(), static_cast<uint32_t>(bank.header.size()),
                           static_cast<uint32_t>(bank.data.size())};
  EXPECT_EQ(m_Driver.BindBank(2, 0, pair), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.BindBank(0, 3, pair), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.BindBank(0, 0, {nullptr, pair.lpBD, 8, 8}), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.BindBank(0, 0, {pair.lpHD, nullptr, 8, 8}), XOL_ERR_BAD_ARGUMENT);
  // The highest valid port and slot together, to show that the limits themselves are accepted.
  ASSERT_EQ(m_Driver.BindBank(1, 2, pair), XOL_OK);
  EXPECT_EQ(Start(0, 0, 1, 2), XOL_OK);
  EXPECT_EQ(Start(1, 1, 1, 2), XOL_ERR_BAD_ARGUMENT);  // no such program
  EXPECT_EQ(Start(2, 0, 2, 0), XOL_ERR_BAD_ARGUMENT);  // no such port
  EXPECT_EQ(Start(3, 0, 1, 3), XOL_ERR_BAD_ARGUMENT);  // no such slot
  EXPECT_EQ(Start(4, 0, 1, 0), XOL_ERR_BAD_ARGUMENT);  // empty slot
  EXPECT_EQ(m_Driver.StopOwner({0, 2, 0, 0, 0}), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.SetOwnerVolume({0, 2, 0, 0, 0}, 1.0f), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_Driver.SetOwnerPosition({0, 2, 0, 0, 0}, 0, 0, 0), XOL_ERR_BAD_ARGUMENT);
  XolSeBankPair out{};
  EXPECT_EQ(m_Driver.GetBank(0, 3, &out), XOL_ERR_BAD_ARGUMENT);
  // The second driver is given the same memory block, so the first must let go of it beforehand.
  m_Driver.Shutdown();

  XolSeDriver other;
  // Each row is ports, banks and voices with one value out of range: 0, or one above 64 ports, 16
  // banks or 128 voices.
  const XolSeDrvParam bad[] = {{0, 1, 1}, {65, 1, 1}, {1, 0, 1}, {1, 17, 1}, {1, 1, 0}, {1, 1, 129}};
  for (const XolSeDrvParam& p : bad) EXPECT_EQ(other.Init(m_hDevice, p, m_pMemory->p), XOL_ERR_BAD_ARGUMENT);
  // The memory is never below the 32-bit layout's size.
  EXPECT_GE(XolSeDriver::GetMemorySize({64, 16, 128}), size_t{((16 + 3) * 64 + 128 * 17) * 8});
  // Odd counts are used so that the rounding up to 16 bytes shows.
  EXPECT_EQ(XolSeDriver::GetMemorySize({3, 5, 7}) % 16, 0u);
}

// Damage to one field of a bank the writer made: the program it concerns does not play
// (2D or 3D), with the result the driver gives for it, and nothing is read outside the
// two blocks (each lies in an allocation of exactly its size).
TEST_F(XolSeDriverTest, DamagedBanksPlayNothingOfWhatTheDamageReaches) {
  Init(8);
  tools::WaveSpec stereo8 = Mono16(2205);
  stereo8.eEncoding = tools::EWaveEncoding::kPcm8;
  stereo8.nChannels = 2;
  tools::WaveSpec adpcm = Mono16(3000);
  adpcm.eEncoding = tools::EWaveEncoding::kImaAdpcm;
  // Program 0 is a plain wave, program 1 chains stereo 8-bit and ADPCM, and program 2 has a point
  // loop, so damage to one field is tried against different formats. Together they need four of
  // the eight voices.
  const tools::WaveBankSpec spec =
      BankOf({Program({Mono16(2205)}), Program({stereo8, adpcm}), Program({Looping(Mono16(5000), 2000)})});
  const tools::WaveBank good = tools::BuildWaveBank(spec);
  const tools::WaveBankReport& r = good.report;
  using Bytes = std::vector<uint8_t>;
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { tools::ByteWriter(&b).PutU32At(at, v); };
  auto put16 = [](Bytes& b, size_t at, uint16_t v) { tools::ByteWriter(&b).PutU16At(at, v); };
  const size_t nHD = good.header.size();
  const size_t nBD = good.data.size();
  struct SDamage {
    std::string name;
    uint8_t byProgram;
    int32_t nResult;
    std::function<void(Bytes& hd, Bytes& bd)> damage;
  };
  // The expected code depends on the kind of damage. Offsets, counts and sizes that lead outside a
  // block give XOL_ERR_BAD_ARGUMENT. Fields that stay inside the blocks but contradict each other
  // or describe an unplayable format give XOL_ERR_CREATE.
  std::vector<SDamage> damages = {
      {"program count 0", 0, XOL_ERR_BAD_ARGUMENT, [&](Bytes& hd, Bytes&) { put16(hd, r.nProgramCountAt, 0); }},
      {"program count past the table", 200, XOL_ERR_BAD_ARGUMENT,
       [&](Bytes& hd, Bytes&) { put16(hd, r.nProgramCountAt, 0xFFFF); }},
      {"header block shorter than its head", 0, XOL_ERR_BAD_ARGUMENT, [](Bytes& hd, Bytes&) { hd.resize(7); }},
      {"header block cut in the offset table", 2, XOL_ERR_BAD_ARGUMENT,
       [&](Bytes& hd, Bytes&) { hd.resize(r.programOffsetAt[2] + 3); }},
      {"data block empty", 0, XOL_ERR_BAD_ARGUMENT, [](Bytes&, Bytes& bd) { bd.resize(0); }},
  };
  for (uint8_t p = 0; p < 3; ++p) {
    const std::string prog = "program " + std::to_string(p) + ": ";
    // The lambdas in this loop run long after the iteration has ended, so they capture by copy; a
    // reference to these locals would dangle.
    const size_t nOffsetAt = r.programOffsetAt[p];
    const size_t nProgAt = r.programAt[p];
    damages.push_back({prog + "offset 0", p, XOL_ERR_BAD_ARGUMENT, [=](Bytes& hd, Bytes&) { put32(hd, nOffsetAt, 0); }});
    damages.push_back({prog + "offset inside the head", p, XOL_ERR_BAD_ARGUMENT,
                       [=](Bytes& hd, Bytes&) { put32(hd, nOffsetAt, 4); }});
    // Adding 4 to 0xFFFFFFFC gives 0 in 32 bits, so a bounds check that adds before it compares
    // would let this offset through.
    damages.push_back({prog + "offset past the block", p, XOL_ERR_BAD_ARGUMENT,
                       [=](Bytes& hd, Bytes&) { put32(hd, nOffsetAt, 0xFFFFFFFC); }});
    // Only two bytes of the entry remain, while its wave count is in byte 3.
    damages.push_back({prog + "entry head cut by the block's end", p, XOL_ERR_BAD_ARGUMENT,
                       [=](Bytes& hd, Bytes&) { put32(hd, nOffsetAt, static_cast<uint32_t>(hd.size() - 2)); }});
    damages.push_back({prog + "no waves", p, XOL_ERR_BAD_ARGUMENT, [=](Bytes& hd, Bytes&) { hd[nProgAt + 3] = 0; }});
    damages.push_back({prog + "five waves", p, XOL_ERR_BAD_ARGUMENT, [=](Bytes& hd, Bytes&) { hd[nProgAt + 3] = 5; }});
    damages.push_back({prog + "header block cut in its last wave", p, XOL_ERR_BAD_ARGUMENT,
                       [=](Bytes& hd, Bytes&) { hd.resize(r.waveAt[p].back() + 35); }});
    // An extra wave in an earlier program would be read from the entry behind it, still inside the
    // block. Only the last program runs past the end.
    if (p == 2) {  // the last entry of the block
      damages.push_back({prog + "more waves than the block holds", p, XOL_ERR_BAD_ARGUMENT,
                         [=](Bytes& hd, Bytes&) { hd[nProgAt + 3] = static_cast<uint8_t>(r.waveAt[p].size() + 1); }});
    }
    for (size_t w = 0; w < r.waveAt[p].size(); ++w) {
      const std::string wave = prog + "wave " + std::to_string(w) + ": ";
      const size_t nAt = r.waveAt[p][w];
      damages.push_back({wave + "data offset past the block", p, XOL_ERR_BAD_ARGUMENT,
                         [=](Bytes& hd, Bytes&) { put32(hd, nAt + 16, static_cast<uint32_t>(nBD)); }});
      // In 32 bits, 0xFFFFFF00 plus a stored size of 4,410 is 4,154, which looks like a valid end
      // inside the data block.
      damages.push_back({wave + "data offset wrapping 32 bits", p, XOL_ERR_BAD_ARGUMENT,
                         [=](Bytes& hd, Bytes&) { put32(hd, nAt + 16, 0xFFFFFF00); }});
      damages.push_back({wave + "stored size past the block", p, XOL_ERR_BAD_ARGUMENT,
                         [=](Bytes& hd, Bytes&) { put32(hd, nAt + 20, 0xFFFFFFFF); }});
      damages.push_back({wave + "data block cut in its data", p, XOL_ERR_BAD_ARGUMENT,
                         [=](Bytes& hd, Bytes& bd) {
                           uint32_t dwOffset = 0, dwSize = 0;
                           std::memcpy(&dwOffset, &hd[nAt + 16], 4);
                           std::memcpy(&dwSize, &hd[nAt + 20], 4);
                           // One byte is cut from the end of this wave's data. Offset and size are
                           // read from the header, since they differ for each wave.
                           bd.resize(dwOffset + dwSize - 1);
                         }});
      // The stored size still fits the block, but it no longer covers the frames claimed. The
      // check has to compare the two fields with each other.
      damages.push_back({wave + "twice the frames", p, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) {
                           uint32_t dwFrames = 0;
                           std::memcpy(&dwFrames, &hd[nAt + 12], 4);
                           put32(hd, nAt + 12, dwFrames * 2);
                         }});
      damages.push_back({wave + "no frames", p, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) { put32(hd, nAt + 12, 0); }});
      damages.push_back({wave + "stored size one short", p, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) {
                           uint32_t dwSize = 0;
                           std::memcpy(&dwSize, &hd[nAt + 20], 4);
                           put32(hd, nAt + 20, dwSize - 1);
                         }});
      // The lower 27 bits of this word hold the rate. The mask clears them and keeps the top five
      // bits, so the channel count stays valid and only the rate is wrong.
      damages.push_back({wave + "rate 0", p, XOL_ERR_CREATE,
                         [=](Bytes& hd, Bytes&) { put32(hd, nAt, hd[nAt + 3] << 24 & 0xF8000000u); }});
      // The channel count is in bits 3 to 5 of this byte: setting all three gives 7, and clearing
      // them with 0xC7 gives 0.
      damages.push_back({wave + "seven channels", p, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) { hd[nAt + 3] |= 0x38; }});
      damages.push_back({wave + "no channels", p, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) { hd[nAt + 3] &= 0xC7; }});
    }
  }
  const size_t nAdpcmAt = r.waveAt[1][1];
  damages.push_back({"ADPCM: 0 samples per block", 1, XOL_ERR_CREATE,
                     [=](Bytes& hd, Bytes&) { put16(hd, nAdpcmAt + 6, 0); }});
  // A block is one sample in its head plus groups of eight: 1,017 is 1 + 127 * 8, but 1,016 leaves
  // 1,015, which fills no whole number of groups.
  damages.push_back({"ADPCM: an even block length", 1, XOL_ERR_CREATE,
                     [=](Bytes& hd, Bytes&) { put16(hd, nAdpcmAt + 6, 1016); }});
  // Past the head sample, 1,018 samples need 128 groups where 1,017 samples a block need 127, so
  // the last group would be read beyond the block.
  damages.push_back({"ADPCM: a block length whose groups reach past the stored bytes", 1, XOL_ERR_CREATE,
                     [=](Bytes& hd, Bytes&) { put16(hd, nAdpcmAt + 6, 1019); }});
  const size_t nLoopAt = r.waveAt[2][0];
  // The wave has 5,000 frames, so 4,999 is the last frame a loop could start from.
  damages.push_back({"loop start at the end", 2, XOL_ERR_CREATE, [=](Bytes& hd, Bytes&) { put32(hd, nLoopAt + 24, 5000); }});
  damages.push_back({"loop start far past the end", 2, XOL_ERR_CREATE,
                     [=](Bytes& hd, Bytes&) { put32(hd, nLoopAt + 24, 0xFFFFFFFF); }});
  // Keeps the patched program count of 65,535 larger than any table this header could hold, as the
  // table takes four bytes for each program.
  ASSERT_LE(nHD, 0xFFFFu);

  for (const SDamage& d : damages) {
    SCOPED_TRACE(d.name);
    // Each case damages a fresh copy, so the damage does not add up from case to case.
    tools::WaveBank bank = good;
    d.damage(bank.header, bank.data);
    const SBank& bound = *m_Banks.emplace_back(std::make_unique<SBank>(std::move(bank)));
    if (bound.nHeader == 0 || bound.nData == 0) continue;
    ASSERT_EQ(m_Driver.BindBank(0, 0, bound.Pair()), XOL_OK);
    EXPECT_EQ(Start(0, d.byProgram), d.nResult);
    // Only failure is required here, not a particular code: program 1 has a stereo wave, which is
    // refused in 3D for a reason of its own.
    EXPECT_NE(Start(1, d.byProgram, 0, 0, true), XOL_OK);
    EXPECT_TRUE(Script().LiveBuffers().empty());
    // The damage may be in the second wave of program 1, after a voice was already set up for the
    // first; that voice must be free again too.
    EXPECT_EQ(m_Driver.GetFreeVoiceCount(), 8u);
    // What the damage leaves whole still plays, and every program is tried.
    for (uint8_t p = 0; p < 4; ++p) {
      // The results are ignored, since other programs may be whole or damaged as well. Index 3
      // lies past the last program.
      Start(2, p);
      Start(3, p, 0, 0, true);
    }
    // Frames are run because a point loop goes on reading from the bank while it plays, not only
    // when it starts.
    for (int f = 0; f < 3; ++f) DriverFrame();
    // Unbinding stops what still plays, so the next case begins with all voices free and none of
    // them reads this bank.
    ASSERT_EQ(m_Driver.UnbindBank(0, 0), XOL_OK);
    EXPECT_TRUE(Script().LiveBuffers().empty());
  }
  // Undamaged, every program plays.
  const SBank& whole = *m_Banks.emplace_back(std::make_unique<SBank>(good));
  ASSERT_EQ(m_Driver.BindBank(0, 0, whole.Pair()), XOL_OK);
  for (uint8_t p = 0; p < 3; ++p) EXPECT_EQ(Start(p, p), XOL_OK) << int{p};
}

}  // namespace xol_se_driver_test
