/*
 * Runs the device core against a scripted sound platform and checks what reaches it: formats,
 * listener settings, buffers, commits and live objects. A test first arranges the script's devices
 * or failures, then creates the device in the fixture's work memory, acts through the XolDevice
 * functions and reads the script back. Player doubles share one log, so calls made to different
 * players can be compared as a single sequence. Time comes from a virtual clock, which lets waits
 * be checked to the exact tick. Script state outlives a device, so tests that force failures clear
 * them before the next step that must succeed.
 */
#include "engine/sound/core/xol_device_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sound.h"

namespace {

using plat::sound::Call;
using plat::sound::Script;

// Player doubles that record the device's calls in one shared log.
struct CallLog {
  // Entries stay in call order across the doubles that point here; the log must outlive them,
  // since they keep a bare pointer.
  std::vector<std::string> calls;
};

// Logs its locking too, so the expected sequence can show that the pre and post steps each run
// inside their own lock and unlock pair.
class CSeDouble final : public IXolSePlayer {
 public:
  explicit CSeDouble(CallLog* pLog) : m_pLog(pLog) {}
  void Lock() override { m_pLog->calls.push_back("se lock"); }
  void Unlock() override { m_pLog->calls.push_back("se unlock"); }
  void PreUpdate() override { m_pLog->calls.push_back("se pre"); }
  void PostUpdate() override { m_pLog->calls.push_back("se post"); }

 private:
  CallLog* m_pLog;
};

// Answers each hand-over with the fixed bTaken, which decides whether the device goes on to clear
// the request. The name tells several streams apart in the log. Locking is silent here and leaves
// no entries in the expected sequence.
class CStreamDouble final : public IXolStreamPlayer {
 public:
  CStreamDouble(CallLog* pLog, std::string name, bool bTaken) : m_pLog(pLog), m_name(std::move(name)), m_bTaken(bTaken) {}
  void Lock() override {}
  void Unlock() override {}
  bool HandOverRequest() override {
    m_pLog->calls.push_back(m_name + " hand over");
    return m_bTaken;
  }
  void ClearRequest() override { m_pLog->calls.push_back(m_name + " clear"); }

 private:
  CallLog* m_pLog;
  std::string m_name;
  bool m_bTaken;
};

// Its two update steps are logged separately because the device calls them at different points:
// the driver step between the two SE sections, the post step after the streams.
class CImsDouble final : public IXolImsPlayer {
 public:
  explicit CImsDouble(CallLog* pLog) : m_pLog(pLog) {}
  void Lock() override {}
  void Unlock() override {}
  void DriverUpdate() override { m_pLog->calls.push_back("ims driver"); }
  void PostUpdate() override { m_pLog->calls.push_back("ims post"); }

 private:
  CallLog* m_pLog;
};

// Fields not set here stay zero: no flags, no buffer options, algorithm 0 and a null pDevice,
// which selects the default device. Tests change only what they are about.
XolDeviceParam DefaultParam() {
  XolDeviceParam p{};
  p.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  p.dwCoopLevel = plat::DSSCL_PRIORITY;
  p.dwSampleRate = 44100;
  p.wChannels = 2;
  p.wBitsPerSample = 16;
  return p;
}

// Owns the work memory that the device object lives in. A test may leave its device open, closed
// or already destroyed with a null handle; the teardown copes with each.
class XolDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a device exists, so waits during creation already advance virtual time.
    plat::UseVirtualClock();
    Script().Reset();
    // aligned_alloc wants a size that is a multiple of the alignment: 4096 is 64 * 64.
    m_pWork = std::aligned_alloc(64, 4096);
  }
  void TearDown() override {
    // Must come before the free, because the handle points into the work memory. The handle is
    // null here when a test has destroyed the device itself.
    XolDeviceDestroy(m_hDevice);
    std::free(m_pWork);
    // Counted after the destroy and before the reset, so an object the device failed to release
    // shows up in the test that caused it.
    EXPECT_EQ(Script().LiveObjectCount(), 0);
    Script().Reset();
    plat::UseRealClock();
  }
  // Sizes the work memory from the same parameters it creates with. The result lands in m_hDevice,
  // so a successful call hands the device over to TearDown.
  int32_t Create(const XolDeviceParam& param) {
    return XolDeviceCreate(&m_hDevice, &param, m_pWork, XolDeviceGetWorkSize(&param));
  }
  // Needs a non-null handle, though the device may be closed: the text is then empty. The array is
  // not initialised, so GetDescription has to terminate it in that case as well.
  std::string Description() {
    char text[256];
    m_hDevice->GetDescription(text, sizeof text);
    return text;
  }
  // Checks reported while running f.
  template <class F>
  std::string ChecksDuring(F f) {
    // Output is switched on only around f, so reports from other steps do not mix in. A fatal
    // assertion inside f leaves only f, and the capture is still ended.
    plat::EnableDebugOutput(true);
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStderr();
    plat::EnableDebugOutput(false);
    return out;
  }

  void* m_pWork = nullptr;
  // Starts null so that TearDown has a defined value to pass on when a test stops before creating
  // a device.
  XolDevice m_hDevice = nullptr;
};

TEST_F(XolDeviceTest, OpensTheDefaultDeviceWithItsDescriptionListenerAndAlgorithm) {
  XolDeviceParam param = DefaultParam();
  param.dwBufferOptions = XOL_BUFOPT_3D_SOFTWARE;
  param.dw3DAlgorithm = 2;
  ASSERT_EQ(Create(param), XOL_OK);
  // The object is built at the very start of the caller's memory, so the handle and the work
  // pointer are the same address.
  ASSERT_EQ(m_hDevice, m_pWork);
  EXPECT_EQ(Description(), "Null Audio Device");
  EXPECT_EQ(m_hDevice->GetDeviceKind(), XOL_DEVICE_KIND_WDM);
  EXPECT_EQ(Script().CooperativeLevel(), plat::DSSCL_PRIORITY);
  plat::GUID algorithm{};
  ASSERT_EQ(XolDeviceGet3DAlgorithm(m_hDevice, &algorithm), XOL_OK);
  EXPECT_EQ(algorithm, plat::DS3DALG_HRTF_FULL);
  uint32_t options = 0;
  ASSERT_EQ(XolDeviceGetBufferOptions(m_hDevice, &options), XOL_OK);
  EXPECT_EQ(options, XOL_BUFOPT_3D_SOFTWARE);

  // The default listener reaches the device with z negated: front (0, 0, -1) -> (0, 0, 1).
  plat::DS3DLISTENER l{};
  ASSERT_TRUE(Script().GetCommittedListener(&l));
  EXPECT_EQ(l.vOrientFront.z, 1.0f);
  EXPECT_EQ(l.vOrientTop.y, 1.0f);
  EXPECT_EQ(l.flDopplerFactor, 1.0f);

  plat::IDirectSound8* pDS = XolDeviceGetDirectSound(m_hDevice);
  ASSERT_NE(pDS, nullptr);
  // The getter adds a reference for the caller, who must release it. Release returns the remaining
  // count, so 1 means only the device's own is left.
  EXPECT_EQ(pDS->Release(), 1u);  // the device keeps its own reference
  // No keep-alive buffer without its flag; a WDM device keeps its own primary format.
  EXPECT_TRUE(Script().LiveBuffers().empty());
  plat::WAVEFORMATEXTENSIBLE primary{};
  ASSERT_TRUE(Script().GetPrimaryFormat(&primary));
  // The parameters ask for 44100, so reading 22050 shows that the requested format was not applied
  // to the primary buffer.
  EXPECT_EQ(primary.Format.nSamplesPerSec, 22050u);
}

// Selects a VXD device by GUID instead of taking the default one, then checks the primary format
// derived from the parameters.
TEST_F(XolDeviceTest, OtherDriversGetThePrimaryFormatWithItsChannelMask) {
  plat::sound::DeviceInfo vxd;
  vxd.guid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  vxd.description = "Old card";
  vxd.type = plat::DIRECTSOUNDDEVICE_TYPE_VXD;
  vxd.capsFlags = plat::sound::SoundScript::DefaultCapsFlags();
  Script().SetDevices({vxd});
  XolDeviceParam param = DefaultParam();
  param.wChannels = 5;
  param.pDevice = &vxd.guid;
  ASSERT_EQ(Create(param), XOL_OK);
  EXPECT_EQ(m_hDevice->GetDeviceKind(), XOL_DEVICE_KIND_VXD);
  EXPECT_EQ(Description(), "Old card");
  plat::WAVEFORMATEXTENSIBLE primary{};
  ASSERT_TRUE(Script().GetPrimaryFormat(&primary));
  EXPECT_EQ(primary.Format.wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(primary.Format.cbSize, 22);
  // 0x37 has five bits set, one per channel: front left, right and centre (0x1, 0x2, 0x4) and back
  // left and right (0x10, 0x20). The low-frequency bit 0x8 stays clear.
  EXPECT_EQ(primary.dwChannelMask, 0x37u);
  // 5 channels * 2 bytes = 10 bytes a frame, and 10 * 44100 = 441000 bytes a second.
  EXPECT_EQ(primary.Format.nBlockAlign, 10);
  EXPECT_EQ(primary.Format.nAvgBytesPerSec, 441000u);
}

TEST_F(XolDeviceTest, CreationRefusesBadArgumentsAndFailingDevices) {
  XolDeviceParam param = DefaultParam();
  const size_t nSize = XolDeviceGetWorkSize(&param);
  // A non-null start value, so that finding nullptr afterwards proves the refused call cleared the
  // handle.
  XolDevice h = reinterpret_cast<XolDevice>(1);
  EXPECT_EQ(XolDeviceCreate(&h, &param, m_pWork, nSize - 1), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(XolDeviceCreate(nullptr, &param, m_pWork, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolDeviceCreate(&h, nullptr, m_pWork, nSize), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolDeviceCreate(&h, &param, nullptr, nSize), XOL_ERR_BAD_ARGUMENT);
  // One byte past an aligned address: the size is enough, so it is the alignment that gets
  // refused.
  EXPECT_EQ(XolDeviceCreate(&h, &param, static_cast<char*>(m_pWork) + 1, nSize), XOL_ERR_BAD_ARGUMENT);

  // An unknown 3D algorithm fails before the device is touched.
  Script().FailCall(Call::kCreate, plat::DSERR_NODRIVER);
  param.dw3DAlgorithm = 4;
  // The driver failure is already armed, so a bad-argument result instead of a create error proves
  // the algorithm was checked first. With algorithm 0 the same call gets as far as the driver.
  EXPECT_EQ(Create(param), XOL_ERR_BAD_ARGUMENT);
  param.dw3DAlgorithm = 0;
  EXPECT_EQ(Create(param), XOL_ERR_CREATE);
  EXPECT_EQ(m_hDevice, nullptr);
  Script().ClearFailures();

  // Each setup spoils one thing, either in the script or in the parameters. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*setup)(XolDeviceParam&);
  };
  const Case cases[] = {
      {"no devices", [](XolDeviceParam&) { Script().SetDevices({}); }},
      {"caps fail", [](XolDeviceParam&) { Script().FailCall(Call::kGetCaps); }},
      {"missing 16-bit secondary",
       [](XolDeviceParam&) {
         plat::sound::DeviceInfo d;
         d.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
         d.capsFlags = plat::sound::SoundScript::DefaultCapsFlags() & ~plat::DSCAPS_SECONDARY16BIT;
         Script().SetDevices({d});
       }},
      {"emulated without its flag",
       [](XolDeviceParam&) {
         plat::sound::DeviceInfo d;
         d.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
         d.type = plat::DIRECTSOUNDDEVICE_TYPE_EMULATED;
         Script().SetDevices({d});
       }},
      {"cooperative level", [](XolDeviceParam&) { Script().FailCall(Call::kSetCooperativeLevel); }},
      {"no property set", [](XolDeviceParam&) { Script().FailCall(Call::kPropertySet, plat::E_NOINTERFACE); }},
      {"description too small", [](XolDeviceParam&) { Script().SetReportedDescriptionSize(8); }},
      {"seven channels", [](XolDeviceParam& p) { p.wChannels = 7; }},
      {"three channels", [](XolDeviceParam& p) { p.wChannels = 3; }},
      {"no bits", [](XolDeviceParam& p) { p.wBitsPerSample = 0; }},
      {"no listener", [](XolDeviceParam&) { Script().FailCall(Call::kQueryListener); }},
  };
  for (const Case& c : cases) {
    // Drops the devices and failures of the previous case, so that each case fails for its own
    // reason only.
    Script().Reset();
    XolDeviceParam p = DefaultParam();
    c.setup(p);
    EXPECT_EQ(Create(p), XOL_ERR_CREATE) << c.name;
    EXPECT_EQ(m_hDevice, nullptr) << c.name;
    // Whatever had been opened before the failing step must have been released again.
    EXPECT_EQ(Script().LiveObjectCount(), 0) << c.name;
  }

  // An emulated driver is taken with its flag.
  Script().Reset();
  plat::sound::DeviceInfo emulated;
  emulated.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  emulated.type = plat::DIRECTSOUNDDEVICE_TYPE_EMULATED;
  emulated.description = "Emulated";
  Script().SetDevices({emulated});
  // The device type is the one refused in the table above; the flag makes the difference.
  param.dwFlags = XOL_DEVICE_ACCEPT_EMULATED;
  ASSERT_EQ(Create(param), XOL_OK);
  EXPECT_EQ(m_hDevice->GetDeviceKind(), XOL_DEVICE_KIND_EMULATED);
}

TEST_F(XolDeviceTest, UpdateServicesThePlayersInOrder) {
  ASSERT_EQ(Create(DefaultParam()), XOL_OK);
  CallLog log;
  CSeDouble se(&log);
  CImsDouble ims(&log);
  CStreamDouble taken(&log, "s0", true);
  CStreamDouble refused(&log, "s1", false);
  ASSERT_EQ(XolDeviceRegisterSe(m_hDevice, &se), XOL_OK);
  EXPECT_EQ(XolDeviceRegisterSe(m_hDevice, &se), XOL_ERR_ALREADY_OPEN);
  ASSERT_EQ(XolDeviceRegisterIms(m_hDevice, &ims), 0);
  ASSERT_EQ(XolDeviceRegisterStream(m_hDevice, &taken), XOL_OK);
  ASSERT_EQ(XolDeviceRegisterStream(m_hDevice, &refused), XOL_OK);
  // Taken after creation and registration, so the difference below counts only the commit made by
  // the update.
  const uint32_t commitsBefore = Script().CommitCount();

  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
  // The SE lock is let go between its two steps, and the ims driver runs in that gap. Stream s0
  // took its request, so it is cleared; s1 refused, so no clear follows and its request stays.
  const std::vector<std::string> expected = {"se lock",       "se pre",     "se unlock", "ims driver",
                                             "se lock",       "se post",    "se unlock", "s0 hand over",
                                             "s0 clear",      "s1 hand over", "ims post"};
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(Script().CommitCount(), commitsBefore + 1);

  ASSERT_EQ(XolDeviceUnregisterSe(m_hDevice, &se), XOL_OK);
  EXPECT_EQ(XolDeviceUnregisterSe(m_hDevice, &se), XOL_ERR_BAD_ARGUMENT);
  ASSERT_EQ(XolDeviceUnregisterIms(m_hDevice, &ims), XOL_OK);
  ASSERT_EQ(XolDeviceUnregisterStream(m_hDevice, &taken), XOL_OK);
  ASSERT_EQ(XolDeviceUnregisterStream(m_hDevice, &refused), XOL_OK);
  EXPECT_EQ(XolDeviceUnregisterStream(m_hDevice, &refused), XOL_ERR_BAD_ARGUMENT);
  // Emptied so that any entry found after the next update would come from a player that is still
  // registered.
  log.calls.clear();
  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(XolDeviceTest, RegistrySlotsAndArguments) {
  ASSERT_EQ(Create(DefaultParam()), XOL_OK);
  CallLog log;
  std::vector<CStreamDouble> streams;
  // The five doubles are added before any address is taken, because growing the vector moves its
  // elements and would leave registered pointers dangling.
  for (int i = 0; i < 5; ++i) streams.emplace_back(&log, "s", true);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(XolDeviceRegisterStream(m_hDevice, &streams[i]), XOL_OK);
  // With the four stream slots in use, a fifth stream gets the same error as a second SE player.
  EXPECT_EQ(XolDeviceRegisterStream(m_hDevice, &streams[4]), XOL_ERR_ALREADY_OPEN);
  EXPECT_EQ(XolDeviceRegisterStream(m_hDevice, nullptr), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolDeviceRegisterSe(m_hDevice, nullptr), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolDeviceRegisterIms(m_hDevice, nullptr), XOL_ERR_BAD_ARGUMENT);
  // A freed slot is taken again.
  ASSERT_EQ(XolDeviceUnregisterStream(m_hDevice, &streams[1]), XOL_OK);
  // The stream refused above now fits, which leaves four registered for the close below.
  EXPECT_EQ(XolDeviceRegisterStream(m_hDevice, &streams[4]), XOL_OK);

  // Closing with players still registered reports each and drops them.
  const std::string report = ChecksDuring([&] {
    XolDeviceDestroy(m_hDevice);
    // Keeps TearDown from destroying the same device a second time.
    m_hDevice = nullptr;
  });
  EXPECT_NE(report.find("xol_device_core.cpp"), std::string::npos) << report;
  EXPECT_NE(report.find("((XOL_BOOL) false)"), std::string::npos) << report;
}

TEST_F(XolDeviceTest, ListenerChangesAreCheckedAndReachTheDeviceAtTheUpdate) {
  ASSERT_EQ(Create(DefaultParam()), XOL_OK);
  XolListener l{};
  l.position = {1.0f, 2.0f, 3.0f, 99.0f};
  l.front = {0.0f, 0.0f, 1.0f, 0.0f};
  // Just above 10, the largest rolloff factor DirectSound accepts.
  l.fRolloffFactor = 10.5f;
  EXPECT_EQ(XolDeviceSetListener(m_hDevice, XOL_LISTENER_ROLLOFF_FACTOR, &l), XOL_ERR_BAD_ARGUMENT);
  l.fDistanceFactor = 0.0f;
  // One bad selected value refuses the whole call, even with a valid position selected beside it.
  EXPECT_EQ(XolDeviceSetListener(m_hDevice, XOL_LISTENER_DISTANCE_FACTOR | XOL_LISTENER_POSITION, &l),
            XOL_ERR_BAD_ARGUMENT);
  l.fDopplerFactor = std::nanf("");
  EXPECT_EQ(XolDeviceSetListener(m_hDevice, XOL_LISTENER_DOPPLER_FACTOR, &l), XOL_ERR_BAD_ARGUMENT);
  // The listener still holds three bad values, yet the call succeeds, because only fields picked
  // by the flags are checked.
  EXPECT_EQ(XolDeviceSetListener(m_hDevice, 0x80, &l), XOL_OK);  // nothing selected

  const uint32_t commitsBefore = Script().CommitCount();
  // The bad factors are still in l but not selected, so they neither fail the call nor reach the
  // device.
  ASSERT_EQ(XolDeviceSetListener(m_hDevice, XOL_LISTENER_POSITION | XOL_LISTENER_FRONT, &l), XOL_OK);
  plat::DS3DLISTENER seen{};
  ASSERT_TRUE(Script().GetCommittedListener(&seen));
  EXPECT_EQ(seen.vPosition.x, 0.0f);  // not before the update
  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
  ASSERT_TRUE(Script().GetCommittedListener(&seen));
  EXPECT_EQ(seen.vPosition.x, 1.0f);
  // z changes sign on the way to the device, for positions and directions alike: 3 becomes -3, and
  // a front of 1 becomes -1.
  EXPECT_EQ(seen.vPosition.z, -3.0f);
  EXPECT_EQ(seen.vOrientFront.z, -1.0f);
  EXPECT_EQ(seen.flRolloffFactor, 1.0f);  // refused changes left no trace
  EXPECT_EQ(seen.flDistanceFactor, 1.0f);
  // Setting the listener commits nothing by itself; the single commit is the update's.
  EXPECT_EQ(Script().CommitCount(), commitsBefore + 1);
}

TEST_F(XolDeviceTest, KeepAliveBufferPlaysSilenceAndRecoversFromALoss) {
  XolDeviceParam param = DefaultParam();
  param.dwFlags = XOL_DEVICE_WDM_KEEP_ALIVE;
  param.wBitsPerSample = 8;
  param.dwSampleRate = 22050;
  ASSERT_EQ(Create(param), XOL_OK);
  auto buffers = Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  // 22050 / 4 gives 5512.5 frames, cut to 5512. At 2 channels of 1 byte each that is 11024 bytes.
  EXPECT_EQ(buffers[0].size, 11024u);  // a quarter second, whole frames
  EXPECT_EQ(buffers[0].flags, plat::DSBCAPS_LOCSOFTWARE);
  EXPECT_EQ(buffers[0].status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOOPING);
  const auto* pBuffer = static_cast<const plat::IDirectSoundBuffer*>(buffers[0].id);
  // 8-bit PCM is unsigned, so silence is the midpoint 0x80 and not zero.
  EXPECT_EQ(Script().BufferData(pBuffer), std::vector<uint8_t>(11024, 0x80));

  // A lost buffer is restored, filled and played again at the next update.
  Script().LoseBuffers();
  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
  buffers = Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0].status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOOPING);
  // Read through the pointer taken before the loss: the same buffer was restored, not replaced by
  // a new one.
  EXPECT_EQ(Script().BufferData(pBuffer), std::vector<uint8_t>(11024, 0x80));

  // A status read that fails with a lost buffer gives it up for good.
  Script().FailCall(Call::kGetStatus, plat::DSERR_BUFFERLOST);
  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
  Script().ClearFailures();
  EXPECT_TRUE(Script().LiveBuffers().empty());
  // With the buffer gone and the failure cleared, the update still succeeds; the device does not
  // depend on the keep-alive.
  ASSERT_EQ(XolDeviceUpdate(m_hDevice), XOL_OK);
}

TEST_F(XolDeviceTest, KeepAliveRetriesWhileTheBufferIsLostThenGoesWithoutIt) {
  XolDeviceParam param = DefaultParam();
  param.dwFlags = XOL_DEVICE_WDM_KEEP_ALIVE;
  Script().FailCall(Call::kPlay, plat::DSERR_BUFFERLOST);
  int64_t start = 0, end = 0;
  plat::QueryPerformanceCounter(&start);
  // Creation succeeds although the buffer never plays, so losing the keep-alive is not an error
  // for the caller.
  ASSERT_EQ(Create(param), XOL_OK);
  plat::QueryPerformanceCounter(&end);
  // Nine waits between ten tries, and the one before the buffer is let go.
  EXPECT_EQ(end - start, 10 * 100 * plat::kCounterFrequency / 1000);
  EXPECT_TRUE(Script().LiveBuffers().empty());
}

TEST_F(XolDeviceTest, AClosedDeviceAnswersNotOpen) {
  ASSERT_EQ(Create(DefaultParam()), XOL_OK);
  // Close, unlike destroy, leaves the object in the work memory, so the handle can still be used
  // for the calls below and for opening again.
  m_hDevice->Close();
  CallLog log;
  CSeDouble se(&log);
  XolListener l{};
  EXPECT_EQ(XolDeviceUpdate(m_hDevice), XOL_ERR_NOT_OPEN_DEVICE);
  EXPECT_EQ(XolDeviceSetListener(m_hDevice, XOL_LISTENER_POSITION, &l), XOL_ERR_NOT_OPEN_DEVICE);
  EXPECT_EQ(XolDeviceRegisterSe(m_hDevice, &se), XOL_ERR_NOT_OPEN_DEVICE);
  EXPECT_EQ(XolDeviceGetDirectSound(m_hDevice), nullptr);
  EXPECT_EQ(Description(), "");
  EXPECT_EQ(m_hDevice->GetDeviceKind(), XOL_DEVICE_KIND_NONE);
  EXPECT_EQ(Script().LiveObjectCount(), 0);
  // Opening again works on the same object.
  EXPECT_EQ(m_hDevice->Open(DefaultParam()), XOL_OK);
  // Opening twice is refused and leaves the first opening in place for TearDown to end.
  EXPECT_EQ(m_hDevice->Open(DefaultParam()), XOL_ERR_ALREADY_OPEN);
}

}  // namespace
