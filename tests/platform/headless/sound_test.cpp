/*
 * Checks the sound device's behaviour as its callers see it: enumeration, creation rules, cursors,
 * locks, lost buffers, controls, 3D settings and the recording of played bytes. Time is a virtual
 * clock that moves when a test advances it, so cursor positions can be worked out to the byte. The
 * global script sets up devices and failures and reports what the implementation holds. The
 * fixture opens a device at priority level, keeps the buffers made through its helpers, and at the
 * end releases them, then the device, and expects no live object to remain. Whatever a test
 * creates in other ways it must release itself.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace sound_test {

using plat::DSBUFFERDESC;
using plat::HRESULT;
using plat::IDirectSound8;
using plat::IDirectSoundBuffer;
using plat::WAVEFORMATEX;
using plat::sound::Call;
using plat::sound::Script;

plat::HWND TestWindow() { return reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000)); }

// Derives the block size and byte rate, which creation checks against the other fields: stereo at
// 44100 Hz and 16 bits gives 2 * 16 / 8 = 4 bytes a frame and 176400 bytes a second.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = plat::WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Lets the tests state clock steps in milliseconds.
constexpr int64_t kTicksPerMs = plat::kCounterFrequency / 1000;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    Script().Reset();
    ASSERT_EQ(plat::DirectSoundCreate8(nullptr, &m_pDS, nullptr), plat::DS_OK);
    ASSERT_EQ(m_pDS->SetCooperativeLevel(TestWindow(), plat::DSSCL_PRIORITY), plat::DS_OK);
  }
  // The order matters: the device's count must fall to zero once the buffers are gone, and live
  // objects are counted before Reset touches the script. A leaked interface in any test fails
  // here.
  void TearDown() override {
    for (IDirectSoundBuffer* p : m_buffers) p->Release();
    if (m_pDS) {
      EXPECT_EQ(m_pDS->Release(), 0u);
    }
    EXPECT_EQ(Script().LiveObjectCount(), 0);
    Script().Reset();
    plat::UseRealClock();
  }

  // The format is taken by value, so the description can point at this copy for the length of the
  // call. A buffer is handed to the fixture for release just when creation returns DS_OK.
  HRESULT Create(uint32_t flags, uint32_t bytes, WAVEFORMATEX fmt, IDirectSoundBuffer** ppOut) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &fmt;
    HRESULT hr = m_pDS->CreateSoundBuffer(&desc, ppOut, nullptr);
    if (hr == plat::DS_OK) m_buffers.push_back(*ppOut);
    return hr;
  }
  // For tests that need the buffer to exist. A failure is reported but does not end the test.
  IDirectSoundBuffer* MustCreate(uint32_t flags, uint32_t bytes, WAVEFORMATEX fmt) {
    IDirectSoundBuffer* p = nullptr;
    EXPECT_EQ(Create(flags, bytes, fmt, &p), plat::DS_OK);
    return p;
  }

  IDirectSound8* m_pDS = nullptr;
  std::vector<IDirectSoundBuffer*> m_buffers;
};

// One enumeration callback. bNull marks an entry that came without a GUID, which is how the
// default device is announced.
struct EnumRecord {
  bool bNull;
  std::string description;
};

// The context must be a vector of EnumRecord. The text is copied because the pointer belongs to
// the enumeration, and a non-zero return asks for the next device.
plat::BOOL CollectDevice(plat::GUID* pGuid, const char* pDescription, const char*, void* pContext) {
  static_cast<std::vector<EnumRecord>*>(pContext)->push_back({pGuid == nullptr, pDescription});
  return 1;
}

TEST_F(SoundTest, EnumeratesDefaultFirstThenEachDeviceAndOpensByGuid) {
  plat::sound::DeviceInfo second;
  second.guid = {0x11111111, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  second.description = "Second card";
  second.type = plat::DIRECTSOUNDDEVICE_TYPE_EMULATED;
  second.capsFlags = plat::DSCAPS_SECONDARYMONO;
  plat::sound::DeviceInfo first;
  first.guid = {0x22222222, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  first.description = "First card";
  first.capsFlags = plat::sound::SoundScript::DefaultCapsFlags();
  // The list order decides the outcome below: the first entry is the default device, whatever
  // order the variables were declared in.
  Script().SetDevices({first, second});

  std::vector<EnumRecord> seen;
  ASSERT_EQ(plat::DirectSoundEnumerateA(&CollectDevice, &seen), plat::DS_OK);
  // Two devices plus the default entry that precedes them.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].bNull);
  EXPECT_EQ(seen[1].description, "First card");
  EXPECT_EQ(seen[2].description, "Second card");

  plat::GUID id{};
  ASSERT_EQ(plat::GetDeviceID(&plat::DSDEVID_DefaultPlayback, &id), plat::DS_OK);
  EXPECT_EQ(id, first.guid);

  IDirectSound8* pSecond = nullptr;
  ASSERT_EQ(plat::DirectSoundCreate8(&second.guid, &pSecond, nullptr), plat::DS_OK);
  plat::DSCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(pSecond->GetCaps(&caps), plat::DS_OK);
  // The emulated device type adds DSCAPS_EMULDRIVER to the flags the script was given.
  EXPECT_EQ(caps.dwFlags, plat::DSCAPS_SECONDARYMONO | plat::DSCAPS_EMULDRIVER);
  // A dwSize that does not match the structure is refused.
  caps.dwSize = 20;
  EXPECT_EQ(pSecond->GetCaps(&caps), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(pSecond->Release(), 0u);

  const plat::GUID unknown = {0x33333333, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  // Starts as a non-null dummy, so the null check below proves that a failed creation clears the
  // caller's pointer.
  IDirectSound8* pNone = reinterpret_cast<IDirectSound8*>(1);
  EXPECT_EQ(plat::DirectSoundCreate8(&unknown, &pNone, nullptr), plat::DSERR_NODRIVER);
  EXPECT_EQ(pNone, nullptr);
  // With no devices at all even the default, asked for by a null GUID, cannot be opened.
  Script().SetDevices({});
  EXPECT_EQ(plat::DirectSoundCreate8(nullptr, &pNone, nullptr), plat::DSERR_NODRIVER);
  Script().Reset();
  // The scripted failure becomes the result of the creation call, whatever devices there are.
  Script().FailCall(Call::kCreate, plat::DSERR_ALLOCATED);
  EXPECT_EQ(plat::DirectSoundCreate8(nullptr, &pNone, nullptr), plat::DSERR_ALLOCATED);
}

TEST_F(SoundTest, DescriptionNeedsRoomForItsTextsAndNamesTheDriverType) {
  using Data = plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;
  plat::IKsPropertySet* pSet = nullptr;
  ASSERT_EQ(plat::DirectSoundPrivateCreate(&pSet), plat::DS_OK);
  Data data{};
  uint32_t needed = 0;
  // The first call offers room for the structure alone. It fails, but reports through the last
  // argument how much the structure and its texts need together.
  EXPECT_LT(pSet->Get(plat::DSPROPSETID_DirectSoundDevice, plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                      nullptr, 0, &data, sizeof data, &needed),
            0);
  ASSERT_GT(needed, sizeof(Data));
  std::vector<uint8_t> block(needed);
  // The block carries the request in and the answer out, so the request has to be copied to its
  // start before the second call.
  std::memcpy(block.data(), &data, sizeof data);
  ASSERT_EQ(pSet->Get(plat::DSPROPSETID_DirectSoundDevice, plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                      nullptr, 0, block.data(), needed, &needed),
            plat::DS_OK);
  // Copied out instead of cast, since the vector holds plain bytes. The pointers inside still
  // refer to the block, which must stay alive while they are read.
  std::memcpy(&data, block.data(), sizeof data);
  EXPECT_STREQ(data.Description, "Null Audio Device");
  EXPECT_EQ(data.Type, plat::DIRECTSOUNDDEVICE_TYPE_WDM);
  // The texts live inside the caller's block.
  EXPECT_GE(reinterpret_cast<uint8_t*>(data.Description), block.data() + sizeof(Data));
  EXPECT_LT(reinterpret_cast<uint8_t*>(data.Description), block.data() + block.size());

  data = Data{};
  // An id that matches no device gives an error even though the block is large enough.
  data.DeviceId = {0x44444444, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  std::memcpy(block.data(), &data, sizeof data);
  EXPECT_EQ(pSet->Get(plat::DSPROPSETID_DirectSoundDevice, plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                      nullptr, 0, block.data(), needed, &needed),
            plat::DSERR_NODRIVER);
  EXPECT_EQ(pSet->Release(), 0u);

  Script().FailCall(Call::kPropertySet, plat::E_NOINTERFACE);
  EXPECT_EQ(plat::DirectSoundPrivateCreate(&pSet), plat::E_NOINTERFACE);
  EXPECT_EQ(pSet, nullptr);
}

TEST_F(SoundTest, BufferCreationChecksFlagsFormatsAndSizes) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t bytes;
    WAVEFORMATEX fmt;
    HRESULT expected;
  };
  // Stereo at 16 bits needs 4 bytes a frame, so 3 contradicts the other fields.
  WAVEFORMATEX badAlign = Pcm(2, 44100, 16);
  badAlign.nBlockAlign = 3;
  WAVEFORMATEX badTag = Pcm(1, 22050, 16);
  badTag.wFormatTag = 3;
  // Each refused case breaks one rule of an otherwise valid description, so the error code can be
  // traced to it. Contradictory flags, wrong channel counts and sizes give DSERR_INVALIDPARAM, bad
  // format fields DSERR_BADFORMAT.
  const Case cases[] = {
      {"mono 3D", plat::DSBCAPS_CTRL3D, 4096, Pcm(1, 22050, 16), plat::DS_OK},
      {"stereo 3D", plat::DSBCAPS_CTRL3D, 4096, Pcm(2, 22050, 16), plat::DSERR_INVALIDPARAM},
      {"3D with pan", plat::DSBCAPS_CTRL3D | plat::DSBCAPS_CTRLPAN, 4096, Pcm(1, 22050, 16),
       plat::DSERR_INVALIDPARAM},
      {"both locations", plat::DSBCAPS_LOCHARDWARE | plat::DSBCAPS_LOCSOFTWARE, 4096, Pcm(1, 22050, 16),
       plat::DSERR_INVALIDPARAM},
      {"defer and location", plat::DSBCAPS_LOCDEFER | plat::DSBCAPS_LOCSOFTWARE, 4096, Pcm(1, 22050, 16),
       plat::DSERR_INVALIDPARAM},
      {"no hardware voices", plat::DSBCAPS_LOCHARDWARE, 4096, Pcm(1, 22050, 16), plat::DSERR_INVALIDCALL},
      {"too small", 0, 3, Pcm(1, 22050, 16), plat::DSERR_INVALIDPARAM},
      {"too large", 0, plat::DSBSIZE_MAX + 1, Pcm(1, 22050, 16), plat::DSERR_INVALIDPARAM},
      {"bad block align", 0, 4096, badAlign, plat::DSERR_BADFORMAT},
      {"bad tag", 0, 4096, badTag, plat::DSERR_BADFORMAT},
      {"rate too low", 0, 4096, Pcm(1, 50, 16), plat::DSERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    IDirectSoundBuffer* p = nullptr;
    EXPECT_EQ(Create(c.flags, c.bytes, c.fmt, &p), c.expected) << c.name;
    // The pointer is set exactly when creation succeeds.
    EXPECT_EQ(p != nullptr, c.expected == plat::DS_OK) << c.name;
  }
  // With one hardware voice the first buffer takes it. The second is refused because the first is
  // still alive, held by the fixture until TearDown.
  Script().SetHardwareBuffers(1);
  IDirectSoundBuffer* p = nullptr;
  EXPECT_EQ(Create(plat::DSBCAPS_LOCHARDWARE, 4096, Pcm(1, 22050, 16), &p), plat::DS_OK);
  EXPECT_EQ(Create(plat::DSBCAPS_LOCHARDWARE, 4096, Pcm(1, 22050, 16), &p), plat::DSERR_INVALIDCALL);
}

TEST_F(SoundTest, BuffersNeedACooperativeLevelAndThePrimaryFormatNeedsPriority) {
  // A second device is needed because the fixture's own already has a priority level set.
  IDirectSound8* pFresh = nullptr;
  ASSERT_EQ(plat::DirectSoundCreate8(nullptr, &pFresh, nullptr), plat::DS_OK);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // A primary buffer is described by its flag alone: size stays zero and the format null.
  desc.dwFlags = plat::DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* pPrimary = nullptr;
  EXPECT_EQ(pFresh->CreateSoundBuffer(&desc, &pPrimary, nullptr), plat::DSERR_PRIOLEVELNEEDED);
  // The normal level is enough to create the primary buffer, but its format can be changed only
  // after the step up to priority below.
  ASSERT_EQ(pFresh->SetCooperativeLevel(TestWindow(), plat::DSSCL_NORMAL), plat::DS_OK);
  ASSERT_EQ(pFresh->CreateSoundBuffer(&desc, &pPrimary, nullptr), plat::DS_OK);
  WAVEFORMATEX fmt = Pcm(2, 44100, 16);
  EXPECT_EQ(pPrimary->SetFormat(&fmt), plat::DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(pFresh->SetCooperativeLevel(TestWindow(), plat::DSSCL_PRIORITY), plat::DS_OK);
  EXPECT_EQ(pPrimary->SetFormat(&fmt), plat::DS_OK);
  WAVEFORMATEX got{};
  ASSERT_EQ(pPrimary->GetFormat(&got, sizeof got, nullptr), plat::DS_OK);
  EXPECT_EQ(got.nSamplesPerSec, 44100u);
  EXPECT_EQ(got.nChannels, 2);
  // No listener without the 3D control.
  void* pListener = nullptr;
  EXPECT_EQ(pPrimary->QueryInterface(plat::IID_IDirectSound3DListener, &pListener), plat::E_NOINTERFACE);
  // Created directly on pFresh, so the fixture does not know this buffer and the test releases it,
  // before its device.
  EXPECT_EQ(pPrimary->Release(), 0u);
  EXPECT_EQ(pFresh->Release(), 0u);
}

TEST_F(SoundTest, CursorsAdvanceWithTheClockByTheFormatsByteRate) {
  // 22050 Hz, mono, 16 bit: 44100 bytes a second, one second of buffer.
  IDirectSoundBuffer* p = MustCreate(plat::DSBCAPS_CTRLFREQUENCY | plat::DSBCAPS_GETCURRENTPOSITION2, 44100,
                                     Pcm(1, 22050, 16));
  // Starting at 1 shows that the call really writes the zeros.
  uint32_t play = 1, write = 1;
  ASSERT_EQ(p->GetCurrentPosition(&play, &write), plat::DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  plat::AdvanceVirtualClock(500 * kTicksPerMs);  // a stopped buffer does not move
  ASSERT_EQ(p->GetCurrentPosition(&play, &write), plat::DS_OK);
  EXPECT_EQ(play, 0u);

  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  plat::AdvanceVirtualClock(500 * kTicksPerMs);
  ASSERT_EQ(p->GetCurrentPosition(&play, &write), plat::DS_OK);
  // Half a second at 44100 bytes a second.
  EXPECT_EQ(play, 22050u);
  // While playing, the write cursor runs ahead of the play cursor by whole frames of 2 bytes.
  EXPECT_GT(write, play);
  EXPECT_EQ((write - play) % 2, 0u);
  plat::AdvanceVirtualClock(750 * kTicksPerMs);  // 1.25 s in all: wrapped once
  ASSERT_EQ(p->GetCurrentPosition(&play, nullptr), plat::DS_OK);
  // 1.25 s * 22050 is 27562.5 frames. The half frame is cut off, 27562 * 2 = 55124 bytes, and less
  // one buffer of 44100 that leaves 11024.
  EXPECT_EQ(play, 11024u);  // 27562 whole frames
  uint32_t status = 0;
  ASSERT_EQ(p->GetStatus(&status), plat::DS_OK);
  EXPECT_EQ(status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOOPING);

  // Twice the frequency, twice the speed, from where the cursor stands.
  ASSERT_EQ(p->SetFrequency(44100), plat::DS_OK);
  // At 44100 Hz a tenth of a second is 4410 frames, or 8820 bytes, added to the old position. The
  // new rate must not be applied to the time already played.
  plat::AdvanceVirtualClock(100 * kTicksPerMs);
  ASSERT_EQ(p->GetCurrentPosition(&play, nullptr), plat::DS_OK);
  EXPECT_EQ(play, 11024u + 8820u);

  ASSERT_EQ(p->Stop(), plat::DS_OK);
  ASSERT_EQ(p->GetCurrentPosition(&play, &write), plat::DS_OK);
  // 11024 + 8820. Stopping freezes the cursor where it is, and the write cursor falls back onto
  // it.
  EXPECT_EQ(play, 19844u);
  EXPECT_EQ(write, play);
  ASSERT_EQ(p->SetCurrentPosition(1001), plat::DS_OK);  // rounded down to a whole frame
  ASSERT_EQ(p->GetCurrentPosition(&play, nullptr), plat::DS_OK);
  EXPECT_EQ(play, 1000u);
  // 44100 is the buffer's size, so it is the first offset past the end.
  EXPECT_EQ(p->SetCurrentPosition(44100), plat::DSERR_INVALIDPARAM);
}

TEST_F(SoundTest, ANonLoopingBufferStopsAtItsEnd) {
  IDirectSoundBuffer* p = MustCreate(0, 8000, Pcm(1, 8000, 8));  // one second
  // Play goes on from the cursor, so 6000 of the 8000 bytes are left, 750 ms at 8000 bytes a
  // second. The checks at 749 and 751 ms sit on either side of the end.
  ASSERT_EQ(p->SetCurrentPosition(2000), plat::DS_OK);
  ASSERT_EQ(p->Play(0, 0, 0), plat::DS_OK);
  plat::AdvanceVirtualClock(749 * kTicksPerMs);
  uint32_t status = 0;
  ASSERT_EQ(p->GetStatus(&status), plat::DS_OK);
  EXPECT_EQ(status, plat::DSBSTATUS_PLAYING);
  plat::AdvanceVirtualClock(2 * kTicksPerMs);
  ASSERT_EQ(p->GetStatus(&status), plat::DS_OK);
  EXPECT_EQ(status, 0u);
  uint32_t play = 1;
  ASSERT_EQ(p->GetCurrentPosition(&play, nullptr), plat::DS_OK);
  // Reaching the end puts the cursor back at the start, not at the last byte.
  EXPECT_EQ(play, 0u);
}

TEST_F(SoundTest, LocksSplitAtTheWrapAndUnlockChecksThePointers) {
  IDirectSoundBuffer* p = MustCreate(0, 1000, Pcm(1, 22050, 8));
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // 900 + 300 runs 200 bytes past the end of 1000: the first region holds the last 100 bytes, the
  // second the 200 at the start.
  ASSERT_EQ(p->Lock(900, 300, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  // Passing the second region as the first is refused and leaves the lock in place, so the correct
  // Unlock after it still works.
  EXPECT_EQ(p->Unlock(p2, n2, nullptr, 0), plat::DSERR_INVALIDPARAM);
  ASSERT_EQ(p->Unlock(p1, n1, p2, n2), plat::DS_OK);
  EXPECT_EQ(p->Unlock(p1, n1, p2, n2), plat::DSERR_INVALIDPARAM);  // already unlocked
  const std::vector<uint8_t> data = Script().BufferData(p);
  ASSERT_EQ(data.size(), 1000u);
  // The two fill values show where each region landed: 0x22 in bytes 0 to 199, 0x11 in 900 to 999,
  // and the untouched middle still zero.
  EXPECT_EQ(data[0], 0x22);
  EXPECT_EQ(data[199], 0x22);
  EXPECT_EQ(data[200], 0);
  EXPECT_EQ(data[899], 0);
  EXPECT_EQ(data[900], 0x11);
  EXPECT_EQ(data[999], 0x11);

  // Without a second region pointer a wrapping lock is refused; a fitting one is not.
  EXPECT_EQ(p->Lock(900, 300, &p1, &n1, nullptr, nullptr, 0), plat::DSERR_INVALIDPARAM);
  ASSERT_EQ(p->Lock(0, 0, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER), plat::DS_OK);
  EXPECT_EQ(n1, 1000u);
  // A lock that does not wrap clears the second pointer, which still held an address from the
  // first lock.
  EXPECT_EQ(p2, nullptr);
  ASSERT_EQ(p->Unlock(p1, n1, nullptr, 0), plat::DS_OK);
  // Neither an offset equal to the size nor a length above it is accepted; a lock covers at most
  // one pass of the buffer.
  EXPECT_EQ(p->Lock(1000, 1, &p1, &n1, &p2, &n2, 0), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(p->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), plat::DSERR_INVALIDPARAM);
}

TEST_F(SoundTest, LostBuffersRefuseLocksAndPlayUntilRestored) {
  IDirectSoundBuffer* p = MustCreate(0, 1000, Pcm(1, 22050, 8));
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  // Losing a buffer also stops it: the status holds the lost flag and no longer the playing one.
  Script().LoseBuffers();
  uint32_t status = 0;
  ASSERT_EQ(p->GetStatus(&status), plat::DS_OK);
  EXPECT_EQ(status, plat::DSBSTATUS_BUFFERLOST);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  EXPECT_EQ(p->Lock(0, 10, &p1, &n1, &p2, &n2, 0), plat::DSERR_BUFFERLOST);
  EXPECT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DSERR_BUFFERLOST);
  // Stands for a time when memory cannot be had back yet. Restore then fails and the buffer stays
  // lost until a later call succeeds.
  Script().SetRestoreBlocked(true);
  EXPECT_EQ(p->Restore(), plat::DSERR_BUFFERLOST);
  Script().SetRestoreBlocked(false);
  EXPECT_EQ(p->Restore(), plat::DS_OK);
  EXPECT_EQ(p->Lock(0, 10, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
  EXPECT_EQ(p->Unlock(p1, n1, p2, n2), plat::DS_OK);
}

TEST_F(SoundTest, ControlsAndPlayFlagsFollowTheCreationFlags) {
  IDirectSoundBuffer* pPlain = MustCreate(0, 1000, Pcm(1, 22050, 16));
  // Each control has to be asked for at creation, and pPlain was made with no flags, so even valid
  // values are refused.
  EXPECT_EQ(pPlain->SetVolume(-100), plat::DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(pPlain->SetPan(0), plat::DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(pPlain->SetFrequency(11025), plat::DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(pPlain->Play(0, 5, 0), plat::DSERR_INVALIDPARAM);  // priority needs LOCDEFER
  // The terminate flags choose a voice to give up when one is needed, so they too require
  // DSBCAPS_LOCDEFER.
  EXPECT_EQ(pPlain->Play(0, 0, plat::DSBPLAY_TERMINATEBY_TIME), plat::DSERR_INVALIDPARAM);

  IDirectSoundBuffer* pDefer =
      MustCreate(plat::DSBCAPS_LOCDEFER | plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN, 1000, Pcm(2, 22050, 16));
  // Volume can only attenuate, from -10000 to 0, while pan runs from -10000 to 10000. One step
  // beyond the upper limit fails.
  EXPECT_EQ(pDefer->SetVolume(1), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(pDefer->SetVolume(-10000), plat::DS_OK);
  EXPECT_EQ(pDefer->SetPan(10001), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(pDefer->SetPan(-2500), plat::DS_OK);
  ASSERT_EQ(pDefer->Play(0, 7, plat::DSBPLAY_TERMINATEBY_TIME | plat::DSBPLAY_TERMINATEBY_PRIORITY), plat::DS_OK);
  uint32_t status = 0;
  ASSERT_EQ(pDefer->GetStatus(&status), plat::DS_OK);
  // A deferred buffer gets its location when played. No hardware voice was scripted, so it reports
  // software.
  EXPECT_EQ(status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOCSOFTWARE);
  const auto buffers = Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  // The list is in creation order, so index 1 is pDefer. The refused values have left no trace;
  // these are the last accepted ones.
  EXPECT_EQ(buffers[1].volume, -10000);
  EXPECT_EQ(buffers[1].pan, -2500);
  EXPECT_EQ(buffers[1].priority, 7u);

  // Notifications exist only with their control, and are refused while playing.
  void* pNotify = nullptr;
  EXPECT_EQ(pPlain->QueryInterface(plat::IID_IDirectSoundNotify, &pNotify), plat::E_NOINTERFACE);
}

TEST_F(SoundTest, Deferred3DSettingsWaitForTheCommit) {
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // The listener is reached through the primary buffer, and only if that was created with 3D
  // control.
  desc.dwFlags = plat::DSBCAPS_PRIMARYBUFFER | plat::DSBCAPS_CTRL3D;
  IDirectSoundBuffer* pPrimary = nullptr;
  ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &pPrimary, nullptr), plat::DS_OK);
  plat::IDirectSound3DListener* pListener = nullptr;
  ASSERT_EQ(pPrimary->QueryInterface(plat::IID_IDirectSound3DListener, reinterpret_cast<void**>(&pListener)),
            plat::DS_OK);
  IDirectSoundBuffer* pVoice = MustCreate(plat::DSBCAPS_CTRL3D, 4096, Pcm(1, 22050, 16));
  plat::IDirectSound3DBuffer* p3D = nullptr;
  ASSERT_EQ(pVoice->QueryInterface(plat::IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D)), plat::DS_OK);

  ASSERT_EQ(pListener->SetPosition(1, 2, 3, plat::DS3D_DEFERRED), plat::DS_OK);
  ASSERT_EQ(p3D->SetPosition(4, 5, 6, plat::DS3D_DEFERRED), plat::DS_OK);
  ASSERT_EQ(pListener->SetRolloffFactor(2.0f, plat::DS3D_IMMEDIATE), plat::DS_OK);
  // The rolloff factor ends at 10, and the refused value leaves the 2.0 set before it in place.
  EXPECT_EQ(pListener->SetRolloffFactor(10.5f, plat::DS3D_IMMEDIATE), plat::DSERR_INVALIDPARAM);
  plat::DS3DLISTENER l{};
  l.dwSize = sizeof l;
  ASSERT_EQ(pListener->GetAllParameters(&l), plat::DS_OK);
  // Reading back gives the settings in force: the deferred position still shows as zero, while the
  // immediate rolloff is already there.
  EXPECT_EQ(l.vPosition.x, 0.0f);
  EXPECT_EQ(l.flRolloffFactor, 2.0f);
  plat::DS3DBUFFER b{};
  b.dwSize = sizeof b;
  ASSERT_EQ(p3D->GetAllParameters(&b), plat::DS_OK);
  EXPECT_EQ(b.vPosition.z, 0.0f);

  // One commit on the listener applies its own deferred settings and those of the device's 3D
  // buffers as well.
  ASSERT_EQ(pListener->CommitDeferredSettings(), plat::DS_OK);
  ASSERT_EQ(pListener->GetAllParameters(&l), plat::DS_OK);
  EXPECT_EQ(l.vPosition.z, 3.0f);
  ASSERT_EQ(p3D->GetAllParameters(&b), plat::DS_OK);
  EXPECT_EQ(b.vPosition.z, 6.0f);
  EXPECT_EQ(Script().CommitCount(), 1u);

  // Each queried interface holds a reference, so the listener must go first for the primary's
  // count to reach zero. pVoice is left to the fixture.
  p3D->Release();
  pListener->Release();
  EXPECT_EQ(pPrimary->Release(), 0u);
}

TEST_F(SoundTest, RecordedBuffersKeepWhatTheirCursorPassedInOrder) {
  Script().RecordPlayed(true);
  // At 1000 bytes a second one millisecond plays one byte, and the 100-byte loop lasts 100 ms.
  IDirectSoundBuffer* p = MustCreate(0, 100, Pcm(1, 1000, 8));  // 1000 bytes a second
  void* p1 = nullptr;
  uint32_t n1 = 0;
  ASSERT_EQ(p->Lock(0, 100, &p1, &n1, nullptr, nullptr, 0), plat::DS_OK);
  // Each byte holds its own offset, which makes the order of the recording visible.
  for (uint32_t i = 0; i < n1; ++i) static_cast<uint8_t*>(p1)[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(p->Unlock(p1, n1, nullptr, 0), plat::DS_OK);
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  plat::AdvanceVirtualClock(80 * kTicksPerMs);
  uint32_t play = 0;
  ASSERT_EQ(p->GetCurrentPosition(&play, nullptr), plat::DS_OK);
  // Bytes 0..79 played; the ones behind the cursor are rewritten before it comes round.
  ASSERT_EQ(p->Lock(0, 50, &p1, &n1, nullptr, nullptr, 0), plat::DS_OK);
  std::memset(p1, 0xEE, n1);
  ASSERT_EQ(p->Unlock(p1, n1, nullptr, 0), plat::DS_OK);
  // 40 more bytes: 80 to 99 to the end of the buffer, then 0 to 19 after the wrap, by now
  // rewritten to 0xEE.
  plat::AdvanceVirtualClock(40 * kTicksPerMs);
  ASSERT_EQ(p->Stop(), plat::DS_OK);
  p->Release();
  // The test has released the one buffer the fixture knew, so it must be forgotten here or
  // TearDown would release it again.
  m_buffers.clear();

  // The record outlives its buffer and can be read after the release.
  const std::vector<plat::sound::PlayedRecord> records = Script().PlayedRecords();
  ASSERT_EQ(records.size(), 1u);
  std::vector<uint8_t> expected;
  // The first 100 bytes are the ramp as it was when played, although half of it was overwritten
  // later; the 20 new bytes follow.
  for (int i = 0; i < 100; ++i) expected.push_back(static_cast<uint8_t>(i));
  for (int i = 0; i < 20; ++i) expected.push_back(0xEE);
  EXPECT_EQ(records[0].bytes, expected);
  Script().RecordPlayed(false);
  // Created after recording was switched off, so it adds no record, while the earlier one is kept.
  IDirectSoundBuffer* pLater = MustCreate(0, 100, Pcm(1, 1000, 8));
  EXPECT_EQ(Script().PlayedRecords().size(), 1u);  // not recorded
  (void)pLater;
}

}  // namespace sound_test
}  // namespace
