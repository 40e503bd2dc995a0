// The sound-effect manager's public calls on the headless sound device: plays with and
// without handles, statuses, pools of objects, stops by handle and by port, what reaches
// the buffers (volumes, pans, pitch, 3D parameters), bank slots bound while sounds wait,
// and the calls it refuses.
#include "engine/sound/effects/xol_se_manager_core.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "platform/sound.h"
#include "tests/engine/sound/effects/xol_se_fixture.h"

namespace xol_se_manager_test {

using plat::sound::BufferInfo;
using plat::sound::Script;
using xol_se_test::Looping;
using xol_se_test::Mono16;
using xol_se_test::Program;
using xol_se_test::SBank;

// Four ports of four slots each, so port 4 and slot 4 are the first indices out of range. The two
// pool sizes stay separate because 2D and 3D plays draw on different objects.
XolSeInitParam Params(uint32_t n2D, uint32_t n3D, uint32_t nVoices = 32) { return {0, 4, 4, nVoices, n2D, n3D}; }

// Takes slot 0 of the port and leaves the pitch at 0, which plays the wave at its own rate.
XolSePlayParam Play2D(uint8_t byPort, uint8_t byProgram, float fVolume = 1.0f, float fPan = 0.0f) {
  return {byPort, 0, byProgram, 0, fVolume, 0.0f, fPan};
}

class XolSeManagerTest : public xol_se_test::CXolSeDeviceTest {
 public:
  // The manager goes first, while its work memory and the device still exist. A test that
  // destroyed the manager itself, or never called Create, arrives here with a null m_hSe. The
  // banks are left to the fixture's destructor, which runs after TearDown, so their blocks outlive
  // the manager that was bound to them.
  void TearDown() override {
    XolSeDestroy(m_hSe);
    m_hSe = nullptr;
    m_pWork.reset();
    CXolSeDeviceTest::TearDown();
  }
  // A failed assertion here returns from this helper only, not from the test that called it. The
  // same holds for BindTestBank.
  void Create(const XolSeInitParam& param) {
    const size_t nSize = XolSeGetWorkSize(&param);
    m_pWork = std::make_unique<xol_se_test::SWork>(nSize);
    ASSERT_EQ(XolSeCreate(&m_hSe, m_hDevice, &param, m_pWork->p, nSize), XOL_OK);
  }
  // Programs of the test bank, bound to slot 0 of the given port: 0 a 100 ms one-shot,
  // 1 a looping sound, 2 a one-shot with volume offset -300 and pan offset 500, 3 a
  // one-shot with volume offset -9000.
  void BindTestBank(uint32_t nPort) {
    // At the 22050 Hz that Mono16 sets, 2205 frames last 100 ms and the 4410 frames of the looping
    // program last 200 ms.
    tools::WaveSpec offsets = Mono16(2205);
    offsets.nVolume = -300;
    offsets.nPan = 500;
    tools::WaveSpec quiet = Mono16(2205);
    quiet.nVolume = -9000;
    tools::WaveBankSpec spec;
    spec.programs = {Program({Mono16(2205)}), Program({Looping(Mono16(4410), 0)}), Program({offsets}),
                     Program({quiet})};
    // Each call adds a bank and keeps the earlier ones, so the pointers in a pair stay valid even
    // after its slot has been bound to another bank.
    m_Banks.push_back(std::make_unique<SBank>(tools::BuildWaveBank(spec)));
    const XolSeBankPair pair = m_Banks.back()->Pair();
    ASSERT_EQ(XolSeBindBank(m_hSe, nPort, 0, &pair), XOL_OK);
  }
  uint32_t Status(uint32_t nHandle) {
    // Starts from a value no test expects, so a call that returned XOL_OK without writing the
    // status could not pass for a finished sound's 0.
    uint32_t nStatus = 0xFFFF;
    EXPECT_EQ(XolSeGetStatus(m_hSe, nHandle, &nStatus), XOL_OK);
    return nStatus;
  }
  // The live buffers in the order they were made.
  static std::vector<BufferInfo> Buffers() { return Script().LiveBuffers(); }

  XolSeManager m_hSe = nullptr;
  std::unique_ptr<xol_se_test::SWork> m_pWork;
  std::vector<std::unique_ptr<SBank>> m_Banks;
};

TEST_F(XolSeManagerTest, PlaysWithoutHandlesStartAtTheNextUpdateAndReturnTheirObjectsWhenTheyEnd) {
  Create(Params(4, 2));
  BindTestBank(0);
  const XolSePlayParam play = Play2D(0, 0);
  ASSERT_EQ(XolSePlay(m_hSe, &play, nullptr), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &play, nullptr), XOL_OK);
  // A play takes its object at once but makes no buffer; that is left to the device update.
  EXPECT_TRUE(Buffers().empty());
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 2u);
  Frame();
  const auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 2u);
  for (const BufferInfo& b : buffers) EXPECT_TRUE(b.status & plat::DSBSTATUS_PLAYING);
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 2u);
  // Eight frames of 16 ms are 128 ms, enough for the 100 ms sounds to end and for an update to
  // notice it. Without handles, nothing else holds the objects.
  for (int f = 0; f < 8; ++f) Frame();  // 100 ms each
  EXPECT_TRUE(Buffers().empty());
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 0u);
  // False selects the 2D pool: the count is the 4 given to Params, not the 2 of the 3D pool.
  EXPECT_EQ(m_hSe->GetFreeObjects(false), 4u);
}

TEST_F(XolSeManagerTest, StatusFollowsTheSoundUntilItsHandleIsReleased) {
  Create(Params(4, 2));
  BindTestBank(0);
  const XolSePlayParam play = Play2D(0, 0);
  uint32_t nHandle = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &play, &nHandle), XOL_OK);
  EXPECT_NE(nHandle, 0u);
  // Both bits are set before the first update, so a caller polling for the end of a sound does not
  // take a waiting start for a finished one. The update that starts the sound clears
  // XOL_SE_STARTING.
  EXPECT_EQ(Status(nHandle), XOL_SE_PLAYING | XOL_SE_STARTING);
  Frame();
  EXPECT_EQ(Status(nHandle), XOL_SE_PLAYING);
  for (int f = 0; f < 8; ++f) Frame();
  EXPECT_EQ(Status(nHandle), 0u);
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 1u);  // held
  ASSERT_EQ(XolSeRelease(m_hSe, nHandle), XOL_OK);
  // A release makes the handle invalid at once, before any update. The 7 shows that the refused
  // call still writes the status, as 0.
  uint32_t nStatus = 7;
  EXPECT_EQ(XolSeGetStatus(m_hSe, nHandle, &nStatus), XOL_ERR_BAD_HANDLE);
  EXPECT_EQ(nStatus, 0u);
  Frame();
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 0u);

  // A start the driver refuses (an empty slot) shows as a status without bit 0.
  const XolSePlayParam nowhere{0, 3, 0, 0, 1.0f, 0.0f, 0.0f};
  // The play itself succeeds although slot 3 has no bank: the slot matters only when the update
  // tries to start the sound. The handle stays valid and must still be released.
  ASSERT_EQ(XolSePlay(m_hSe, &nowhere, &nHandle), XOL_OK);
  Frame();
  EXPECT_EQ(Status(nHandle), 0u);
  // A released sound plays to its end and then returns.
  ASSERT_EQ(XolSePlay(m_hSe, &play, &nHandle), XOL_OK);
  Frame();
  ASSERT_EQ(XolSeRelease(m_hSe, nHandle), XOL_OK);
  EXPECT_EQ(Buffers().size(), 1u);
  for (int f = 0; f < 8; ++f) Frame();
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 1u);  // the refused start's object is still held
}

TEST_F(XolSeManagerTest, AFullPoolRefusesPlaysUntilAnUpdateFreesAnObject) {
  Create(Params(3, 1));
  BindTestBank(0);
  // Program 1 loops, so no object can come back because its sound ended; only the stop and release
  // below can free one.
  const XolSePlayParam play = Play2D(0, 1);
  uint32_t anHandle[3] = {};
  for (uint32_t& h : anHandle) ASSERT_EQ(XolSePlay(m_hSe, &play, &h), XOL_OK);
  uint32_t nFourth = 5;
  EXPECT_EQ(XolSePlay(m_hSe, &play, &nFourth), XOL_ERR_NO_SE_OBJECT);
  EXPECT_EQ(nFourth, 0u);
  // The 3D pool is its own.
  XolSePlay3DParam play3D{0, 0, 0, 0, 1.0f, 0.0f, {}, {}, 1.0f, 100.0f};
  EXPECT_EQ(XolSePlay3D(m_hSe, &play3D, nullptr), XOL_OK);
  EXPECT_EQ(XolSePlay3D(m_hSe, &play3D, nullptr), XOL_ERR_NO_SE_OBJECT);
  ASSERT_EQ(XolSeStop(m_hSe, anHandle[1]), XOL_OK);
  ASSERT_EQ(XolSeRelease(m_hSe, anHandle[1]), XOL_OK);
  // Stopping and releasing is not enough to make room. The object returns to its pool during an
  // update, so this play is still refused and the one after Frame succeeds.
  EXPECT_EQ(XolSePlay(m_hSe, &play, nullptr), XOL_ERR_NO_SE_OBJECT);
  Frame();
  // A handle carries the object's number in its low 16 bits and a serial above them. Reusing the
  // object changes the serial, which is how the old handle is told apart and refused instead of
  // stopping the new sound.
  EXPECT_EQ(XolSePlay(m_hSe, &play, &nFourth), XOL_OK);
  EXPECT_EQ(nFourth & 0xFFFF, anHandle[1] & 0xFFFF);  // the same object ...
  EXPECT_NE(nFourth, anHandle[1]);                    // ... with a new serial
  EXPECT_EQ(XolSeStop(m_hSe, anHandle[1]), XOL_ERR_BAD_HANDLE);
}

TEST_F(XolSeManagerTest, StoppingAPortLeavesTheOtherPortsPlaying) {
  Create(Params(8, 2));
  BindTestBank(1);
  BindTestBank(2);
  const XolSePlayParam onTwo = Play2D(2, 1);
  const XolSePlayParam onOne = Play2D(1, 1);
  uint32_t nKept = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &onTwo, nullptr), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &onOne, &nKept), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &onTwo, nullptr), XOL_OK);
  Frame();
  ASSERT_EQ(Buffers().size(), 3u);
  // A start still waiting on port 2 is dropped too.
  ASSERT_EQ(XolSePlay(m_hSe, &onTwo, nullptr), XOL_OK);
  EXPECT_EQ(XolSeStopPort(m_hSe, 2), XOL_OK);
  // Port 40 is past the four ports, yet stopping it returns XOL_OK and touches nothing, whereas
  // binding a bank to a port out of range is refused.
  EXPECT_EQ(XolSeStopPort(m_hSe, 40), XOL_OK);
  Frame();
  const auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_TRUE(buffers[0].status & plat::DSBSTATUS_PLAYING);
  EXPECT_EQ(Status(nKept), XOL_SE_PLAYING);
  // Of the four plays only the one on port 1 still has an object. The three on port 2 had no
  // handles, so the update returned them, including the one that never started.
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 1u);
}

TEST_F(XolSeManagerTest, VolumesPansAndPitchReachTheBuffersAsTheyCombine) {
  Create(Params(8, 2));
  BindTestBank(0);
  // Buffer volumes are in hundredths of a decibel, so a factor v becomes 2000 * log10(v): 0.5
  // gives -602 and 0.25 gives -1204. Factors that would multiply are therefore added in the
  // expected values below.
  ASSERT_EQ(XolSeSetMasterVolume(m_hSe, 0.5f), XOL_OK);  // -602
  struct SCase {
    const char* pszName;
    XolSePlayParam play;
    int32_t lVolume;
    int32_t lPan;
    uint32_t dwFrequency;
  };
  // The sums are clamped to -10000 at the bottom: the quiet program gives -602 - 4000 - 9000 =
  // -13602, which becomes -10000. A pan of -0.5 leaves half the level on the far side, hence -602,
  // and a pan of 1.0 plus the wave's 500 is clamped to 10000. Pitch counts octaves, so 1.0 doubles
  // 22050 to 44100 and -1.0 halves it.
  const SCase cases[] = {
      {"master and start", {0, 0, 0, 0, 0.25f, 0.0f, 0.0f}, -602 - 1204, 0, 22050},
      {"with the wave's offsets", {0, 0, 2, 0, 0.25f, 0.0f, 0.0f}, -602 - 1204 - 300, 500, 22050},
      {"clamped at silence", {0, 0, 3, 0, 0.01f, 0.0f, 0.0f}, -10000, 0, 22050},
      {"silent start", {0, 0, 0, 0, 0.0f, 0.0f, 0.0f}, -10000, 0, 22050},
      {"pan fully left", {0, 0, 0, 0, 1.0f, 0.0f, -1.0f}, -602, -10000, 22050},
      {"pan half left", {0, 0, 0, 0, 1.0f, 0.0f, -0.5f}, -602, -602, 22050},
      {"pan half right", {0, 0, 0, 0, 1.0f, 0.0f, 0.5f}, -602, 602, 22050},
      {"pan right with the wave's offset, clamped", {0, 0, 2, 0, 1.0f, 0.0f, 1.0f}, -902, 10000, 22050},
      {"an octave up", {0, 0, 0, 0, 1.0f, 1.0f, 0.0f}, -602, 0, 44100},
      {"an octave down", {0, 0, 0, 0, 1.0f, -1.0f, 0.0f}, -602, 0, 11025},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    uint32_t nHandle = 0;
    ASSERT_EQ(XolSePlay(m_hSe, &c.play, &nHandle), XOL_OK);
    Frame();
    const auto buffers = Buffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].volume, c.lVolume);
    EXPECT_EQ(buffers[0].pan, c.lPan);
    EXPECT_EQ(buffers[0].frequency, c.dwFrequency);
    EXPECT_EQ(buffers[0].playFlags & plat::DSBPLAY_TERMINATEBY_PRIORITY, plat::DSBPLAY_TERMINATEBY_PRIORITY);
    // Stop, release and one more update empty the device, so buffers[0] in the next round can only
    // be that round's sound.
    XolSeStop(m_hSe, nHandle);
    XolSeRelease(m_hSe, nHandle);
    Frame();
    ASSERT_TRUE(Buffers().empty());
  }

  // Changes wait for the next update.
  const XolSePlayParam loop{0, 0, 1, 0, 1.0f, 0.0f, 0.0f};
  uint32_t nHandle = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &loop, &nHandle), XOL_OK);
  Frame();
  // The two changes trade places: before them the master gives -602 and the sound 0, after them
  // the master gives 0 and the sound -602, so the sum is the same across the update. The later
  // master volume of 0.25 then moves it to -1806.
  ASSERT_EQ(XolSeSetVolume(m_hSe, nHandle, 0.5f), XOL_OK);
  ASSERT_EQ(XolSeSetMasterVolume(m_hSe, 1.0f), XOL_OK);
  EXPECT_EQ(Buffers()[0].volume, -602);
  Frame();
  EXPECT_EQ(Buffers()[0].volume, -602);  // master 0 and start -602
  ASSERT_EQ(XolSeSetMasterVolume(m_hSe, 0.25f), XOL_OK);
  Frame();
  EXPECT_EQ(Buffers()[0].volume, -1204 - 602);
}

TEST_F(XolSeManagerTest, ThreeDimensionalStartsAndMovesReachTheBuffersWithZNegatedAtTheCommit) {
  Create(Params(2, 4));
  BindTestBank(0);
  XolSePlay3DParam play{0, 0, 1, 0, 1.0f, 0.0f, {1, 2, 3, 9}, {4, 5, 6, 9}, 2.0f, 50.0f};
  uint32_t nHandle = 0;
  ASSERT_EQ(XolSePlay3D(m_hSe, &play, &nHandle), XOL_OK);
  // Read after the play and before the update, so the difference counts only the commits of that
  // update. One commit applies all the 3D settings together.
  const uint32_t nCommits = Script().CommitCount();
  Frame();
  EXPECT_EQ(Script().CommitCount(), nCommits + 1);
  auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 1u);
  // This reference points into the buffers vector, so it may be used only until buffers is
  // assigned again below.
  const plat::DS3DBUFFER& b = buffers[0].params3D;
  EXPECT_EQ(b.vPosition.x, 1.0f);
  EXPECT_EQ(b.vPosition.y, 2.0f);
  EXPECT_EQ(b.vPosition.z, -3.0f);
  EXPECT_EQ(b.vVelocity.z, -6.0f);
  EXPECT_EQ(b.flMinDistance, 2.0f);
  EXPECT_EQ(b.flMaxDistance, 50.0f);
  EXPECT_EQ(b.dwInsideConeAngle, 360u);
  EXPECT_EQ(b.vConeOrientation.z, -1.0f);
  // DirectSound does not allow pan control on a 3D buffer, so both flags are masked and only the
  // 3D one may be set.
  EXPECT_EQ(buffers[0].flags & (plat::DSBCAPS_CTRL3D | plat::DSBCAPS_CTRLPAN), plat::DSBCAPS_CTRL3D);
  EXPECT_TRUE(buffers[0].flags & plat::DSBCAPS_MUTE3DATMAXDISTANCE);
  EXPECT_EQ(buffers[0].playFlags & 0x30u, 0x30u);
  EXPECT_EQ(buffers[0].algorithm3D, plat::DS3DALG_DEFAULT);

  // Only the position is replaced, and only at the next update: x still reads 1 right after the
  // call. Z is negated again, 9 to -9, while the velocity keeps the -6 from the start.
  ASSERT_EQ(XolSeSetParam(m_hSe, nHandle, -7.0f, 8.0f, 9.0f), XOL_OK);
  EXPECT_EQ(Buffers()[0].params3D.vPosition.x, 1.0f);
  Frame();
  buffers = Buffers();
  EXPECT_EQ(buffers[0].params3D.vPosition.x, -7.0f);
  EXPECT_EQ(buffers[0].params3D.vPosition.z, -9.0f);
  EXPECT_EQ(buffers[0].params3D.vVelocity.z, -6.0f);

  // Only 3D objects take positions.
  const XolSePlayParam flat = Play2D(0, 1);
  uint32_t nFlat = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &flat, &nFlat), XOL_OK);
  EXPECT_EQ(XolSeSetParam(m_hSe, nFlat, 1.0f, 2.0f, 3.0f), XOL_ERR_BAD_HANDLE);
}

TEST_F(XolSeManagerTest, BindingASlotCancelsTheStartsWaitingOnItAlone) {
  Create(Params(8, 2));
  BindTestBank(0);
  BindTestBank(1);
  const XolSePlayParam onZero = Play2D(0, 1);
  const XolSePlayParam onOne = Play2D(1, 1);
  uint32_t nHeld = 0, nPlaying = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &onZero, &nPlaying), XOL_OK);
  Frame();
  ASSERT_EQ(XolSePlay(m_hSe, &onZero, &nHeld), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &onZero, nullptr), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &onOne, nullptr), XOL_OK);
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 4u);
  // The effect is immediate, with no Frame before the checks: once the call returns, the old
  // bank's voice is stopped and no waiting start can reach the new bank by mistake.
  BindTestBank(0);
  // Port 0's voice has stopped, its waiting starts are gone, the free one returned.
  EXPECT_EQ(Status(nHeld), 0u);
  EXPECT_EQ(Status(nPlaying), 0u);
  EXPECT_TRUE(Buffers().empty());
  // Four objects were in use. The two with handles are still held, and port 1's start is still
  // waiting, which leaves three; the cancelled play without a handle gave its object back without
  // an update.
  EXPECT_EQ(m_hSe->GetObjectsInUse(), 3u);
  Frame();
  ASSERT_EQ(Buffers().size(), 1u);  // port 1's start went ahead
  ASSERT_EQ(XolSeUnbindBank(m_hSe, 1, 0), XOL_OK);
  EXPECT_TRUE(Buffers().empty());
  XolSeBankPair pair{};
  ASSERT_EQ(XolSeGetBank(m_hSe, 1, 0, &pair), XOL_OK);
  EXPECT_EQ(pair.lpHD, nullptr);
  ASSERT_EQ(XolSeGetBank(m_hSe, 0, 0, &pair), XOL_OK);
  // The last bank added is the one bound to port 0 a second time. The manager hands back the
  // caller's own block address, so it refers to the blocks and they must stay alive while bound.
  EXPECT_EQ(pair.lpHD, m_Banks.back()->pHeader.get());
  EXPECT_EQ(pair.dwBDSize, m_Banks.back()->nData);
}

TEST_F(XolSeManagerTest, BadArgumentsChangeNothing) {
  Create(Params(2, 1));
  BindTestBank(0);
  const XolSePlayParam loop = Play2D(0, 1);
  uint32_t nHandle = 0, nReleased = 0;
  ASSERT_EQ(XolSePlay(m_hSe, &loop, &nHandle), XOL_OK);
  ASSERT_EQ(XolSePlay(m_hSe, &loop, &nReleased), XOL_OK);
  Frame();
  // The released sound loops on and keeps its object, so both 2D objects stay taken throughout.
  // That is why the expected count is 2 and why a third 2D play finds the pool full.
  ASSERT_EQ(XolSeRelease(m_hSe, nReleased), XOL_OK);
  const XolSeBankPair good = m_Banks[0]->Pair();
  const XolSeBankPair noData{good.lpHD, nullptr, good.dwHDSize, 0};
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  // Keeps the serial of a good handle but names object 200, while the pools hold only three, so
  // the refusal has to come from the range of the object number.
  const uint32_t nStranger = (nHandle & 0xFFFF0000u) | 200;
  XolSeBankPair out{};
  uint32_t nStatus = 0;
  struct SCase {
    const char* pszName;
    int32_t nExpected;
    std::function<int32_t()> call;
  };
  // Volume 1.5 with a bad handle expects XOL_ERR_BAD_ARGUMENT, so the value is checked before the
  // handle. NaN needs its own rows because it compares false with both ends of a range.
  const SCase cases[] = {
      {"bind a null pair", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeBindBank(m_hSe, 0, 0, nullptr); }},
      {"bind without data", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeBindBank(m_hSe, 0, 0, &noData); }},
      {"bind past the ports", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeBindBank(m_hSe, 4, 0, &good); }},
      {"bind past the slots", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeBindBank(m_hSe, 0, 4, &good); }},
      {"unbind past the slots", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeUnbindBank(m_hSe, 0, 4); }},
      {"get into null", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeGetBank(m_hSe, 0, 0, nullptr); }},
      {"get past the ports", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeGetBank(m_hSe, 9, 0, &out); }},
      {"master volume above 1", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetMasterVolume(m_hSe, 1.01f); }},
      {"master volume below 0", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetMasterVolume(m_hSe, -0.01f); }},
      {"master volume NaN", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetMasterVolume(m_hSe, fNaN); }},
      {"volume 1.5 of a good handle", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetVolume(m_hSe, nHandle, 1.5f); }},
      {"volume 1.5 of a bad handle", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetVolume(m_hSe, 0xDEAD, 1.5f); }},
      {"volume NaN", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeSetVolume(m_hSe, nHandle, fNaN); }},
      {"status into null", XOL_ERR_BAD_ARGUMENT, [&] { return XolSeGetStatus(m_hSe, nHandle, nullptr); }},
      {"play nothing", XOL_ERR_BAD_ARGUMENT, [&] { return XolSePlay(m_hSe, nullptr, nullptr); }},
      {"play 3D nothing", XOL_ERR_BAD_ARGUMENT, [&] { return XolSePlay3D(m_hSe, nullptr, nullptr); }},
      {"stop handle 0", XOL_ERR_BAD_HANDLE, [&] { return XolSeStop(m_hSe, 0); }},
      {"stop a released handle", XOL_ERR_BAD_HANDLE, [&] { return XolSeStop(m_hSe, nReleased); }},
      {"stop an object past the pool", XOL_ERR_BAD_HANDLE, [&] { return XolSeStop(m_hSe, nStranger); }},
      {"stop with another serial", XOL_ERR_BAD_HANDLE, [&] { return XolSeStop(m_hSe, nHandle + 0x10000); }},
      {"volume of a released handle", XOL_ERR_BAD_HANDLE, [&] { return XolSeSetVolume(m_hSe, nReleased, 0.5f); }},
      {"position of a 2D handle", XOL_ERR_BAD_HANDLE, [&] { return XolSeSetParam(m_hSe, nHandle, 1, 2, 3); }},
      {"release twice", XOL_ERR_BAD_HANDLE, [&] { return XolSeRelease(m_hSe, nReleased); }},
      {"status of a released handle", XOL_ERR_BAD_HANDLE, [&] { return XolSeGetStatus(m_hSe, nReleased, &nStatus); }},
      {"a third 2D play", XOL_ERR_NO_SE_OBJECT, [&] { return XolSePlay(m_hSe, &loop, nullptr); }},
  };
  const auto before = Buffers();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(c.call(), c.nExpected);
    EXPECT_EQ(m_hSe->GetObjectsInUse(), 2u);
    // Requests take effect at an update, so a refused call that had still recorded something would
    // show only after this frame.
    Frame();
    const auto after = Buffers();
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].id, before[i].id);
      EXPECT_EQ(after[i].volume, before[i].volume);
      EXPECT_TRUE(after[i].status & plat::DSBSTATUS_PLAYING);
    }
    EXPECT_EQ(Status(nHandle), XOL_SE_PLAYING);
  }
}

TEST_F(XolSeManagerTest, CreationChecksItsArgumentsAndTheDeviceSlot) {
  const XolSeInitParam good = Params(4, 4);
  const size_t nSize = XolSeGetWorkSize(&good);
  EXPECT_EQ(nSize % 16, 0u);
  EXPECT_GE(nSize, sizeof(XolSeManagerCore) + XolSeDriver::GetMemorySize({4, 4, 32}) + 8 * sizeof(XolSeObj) + 8);
  // The 64 spare bytes let the call with the address moved by 8 still have nSize bytes behind it,
  // so its refusal is about alignment and not about room.
  xol_se_test::SWork work(nSize + 64);
  // Starts as a non-null value to show that a failed creation sets the handle to null.
  XolSeManager h = reinterpret_cast<XolSeManager>(1);
  EXPECT_EQ(XolSeCreate(&h, m_hDevice, &good, work.p, nSize - 1), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(XolSeCreate(nullptr, m_hDevice, &good, work.p, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolSeCreate(&h, nullptr, &good, work.p, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolSeCreate(&h, m_hDevice, nullptr, work.p, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolSeCreate(&h, m_hDevice, &good, nullptr, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolSeCreate(&h, m_hDevice, &good, static_cast<char*>(work.p) + 8, nSize), XOL_ERR_BAD_ARGUMENT);
  // Each row breaks a single rule around otherwise accepted counts: a zero, one of 65 ports, 17
  // slots or 129 voices, or the number of objects. No objects at all are refused, and so are 240,
  // whether in one pool or split as 120 and 120.
  const XolSeInitParam bad[] = {
      {0, 0, 4, 32, 4, 4}, {0, 4, 0, 32, 4, 4},   {0, 65, 4, 32, 4, 4},   {0, 4, 17, 32, 4, 4},
      {0, 4, 4, 0, 4, 4},  {0, 4, 4, 129, 4, 4},  {0, 4, 4, 32, 240, 0},  {0, 4, 4, 32, 0, 240},
      {0, 4, 4, 32, 0, 0}, {0, 4, 4, 32, 120, 120},
  };
  for (const XolSeInitParam& p : bad) {
    SCOPED_TRACE(testing::Message() << p.nNumPort << " " << p.nNumBank << " " << p.nNumVoice << " " << p.nNum2DProg
                                    << " " << p.nNum3DProg);
    // The work size is asked for with the refused counts too, so the memory matches the request
    // and only the counts can be the cause of the error.
    xol_se_test::SWork big(XolSeGetWorkSize(&p));
    EXPECT_EQ(XolSeCreate(&h, m_hDevice, &p, big.p, XolSeGetWorkSize(&p)), XOL_ERR_BAD_ARGUMENT);
    EXPECT_EQ(h, nullptr);
  }
  // One manager per device.
  ASSERT_EQ(XolSeCreate(&h, m_hDevice, &good, work.p, nSize), XOL_OK);
  // The second manager gets memory of its own, so only the device's occupied slot can refuse it.
  // Destroying the first one frees that slot for the same call.
  xol_se_test::SWork second(nSize);
  XolSeManager h2 = nullptr;
  EXPECT_EQ(XolSeCreate(&h2, m_hDevice, &good, second.p, nSize), XOL_ERR_ALREADY_OPEN);
  EXPECT_EQ(h2, nullptr);
  XolSeDestroy(h);
  EXPECT_EQ(XolSeCreate(&h2, m_hDevice, &good, second.p, nSize), XOL_OK);
  XolSeDestroy(h2);
}

TEST_F(XolSeManagerTest, DestroyingStopsEverySoundAndLeavesTheDeviceUpdateAlone) {
  Create(Params(4, 4));
  BindTestBank(0);
  const XolSePlayParam loop = Play2D(0, 1);
  XolSePlay3DParam loop3D{0, 0, 1, 0, 1.0f, 0.0f, {}, {}, 1.0f, 10.0f};
  ASSERT_EQ(XolSePlay(m_hSe, &loop, nullptr), XOL_OK);
  ASSERT_EQ(XolSePlay3D(m_hSe, &loop3D, nullptr), XOL_OK);
  Frame();
  ASSERT_EQ(Buffers().size(), 2u);
  // Destroying silences the sounds at once, without an update. Clearing m_hSe keeps TearDown from
  // destroying the same manager again.
  XolSeDestroy(m_hSe);
  m_hSe = nullptr;
  EXPECT_TRUE(Buffers().empty());
  EXPECT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
}

// Once the sounds play on, a device update allocates nothing: the voices, objects and
// marks live in the work memory, and only starts make buffers.
TEST_F(XolSeManagerTest, ASteadyUpdateAllocatesNothing) {
  // The pools hold 100 + 28 = 128 objects, as many as there are voices, so every play below can
  // sound at the same time.
  Create(Params(100, 28, 128));
  BindTestBank(0);
  tools::WaveBankSpec spec;
  spec.programs = {Program({Looping(Mono16(11025), 3000)})};
  m_Banks.push_back(std::make_unique<SBank>(tools::BuildWaveBank(spec)));
  const XolSeBankPair pair = m_Banks.back()->Pair();
  ASSERT_EQ(XolSeBindBank(m_hSe, 1, 0, &pair), XOL_OK);
  std::vector<uint32_t> handles;
  for (int i = 0; i < 100; ++i) {
    // Even plays take program 1 of port 0 and odd ones program 0 of port 1. Both loop, so no sound
    // ends and frees anything while the heap is measured.
    const XolSePlayParam play{static_cast<uint8_t>(i % 2), 0, static_cast<uint8_t>(i % 2 ? 0 : 1), 0, 0.5f, 0.0f, 0.0f};
    uint32_t h = 0;
    ASSERT_EQ(XolSePlay(m_hSe, &play, &h), XOL_OK);
    handles.push_back(h);
  }
  for (int i = 0; i < 28; ++i) {
    const XolSePlay3DParam play{0, 0, 1, 0, 1.0f, 0.0f, {float(i), 0, 0, 0}, {}, 1.0f, 100.0f};
    uint32_t h = 0;
    ASSERT_EQ(XolSePlay3D(m_hSe, &play, &h), XOL_OK);
    handles.push_back(h);
  }
  // Forty frames are 640 ms, longer than the half second of the 11025-frame wave, so the starts
  // are done and the loops have wrapped before measuring begins.
  for (int f = 0; f < 40; ++f) Frame();
  ASSERT_EQ(Buffers().size(), 128u);
  // uordblks is the number of heap bytes in use according to glibc, so an equal value after the
  // loop means the updates kept no new memory.
  const size_t nBefore = mallinfo2().uordblks;
  for (int f = 0; f < 60; ++f) {
    XolSeSetVolume(m_hSe, handles[f], 0.25f);
    // The first 100 handles are 2D and the next 28 are 3D, so this index stays among the 3D ones:
    // f = 28 goes back to handle 100. Both calls give each update a real change to carry out.
    XolSeSetParam(m_hSe, handles[100 + f % 28], 1.0f, 2.0f, float(f));
    Frame();
  }
  EXPECT_EQ(mallinfo2().uordblks, nBefore);
  EXPECT_EQ(Buffers().size(), 128u);
}

}  // namespace xol_se_manager_test
