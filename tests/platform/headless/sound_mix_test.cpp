// Mixing the sound device's buffers into one stereo output: the gain arithmetic, the 3D
// model, the sample formats, and buffers whose cursors follow what the output consumed.
#include "platform/headless/sound_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "platform/headless/sound_internal.h"

namespace {

using plat::sound_mix::Compute3D;
using plat::sound_mix::S3DMix;

// A listener at the origin, looking along +z with +y up, which puts +x on its right. All factors
// are 1, so the cases below change just what they are about.
plat::DS3DLISTENER Listener() {
  plat::DS3DLISTENER l{};
  l.dwSize = sizeof l;
  l.vOrientFront = {0, 0, 1};
  l.vOrientTop = {0, 1, 0};
  l.flDistanceFactor = 1.0f;
  l.flRolloffFactor = 1.0f;
  l.flDopplerFactor = 1.0f;
  return l;
}

// A source that sounds equally in all directions, since both cone angles are the full 360 degrees.
// With a minimum distance of 1 and rolloff 1 the expected gain is 1 / distance, and the maximum
// distance is too far away to matter unless a case lowers it.
plat::DS3DBUFFER Source(float x, float y, float z) {
  plat::DS3DBUFFER b{};
  b.dwSize = sizeof b;
  b.vPosition = {x, y, z};
  b.dwInsideConeAngle = 360;
  b.dwOutsideConeAngle = 360;
  b.vConeOrientation = {0, 0, 1};
  b.flMinDistance = 1.0f;
  b.flMaxDistance = 1.0e9f;
  b.dwMode = plat::DS3DMODE_NORMAL;
  return b;
}

TEST(SoundMixTest, AttenuationsAndPanBecomeLinearGains) {
  // Volumes are hundredths of a decibel, so the gain is 10^(volume / 2000): -602 gives about 0.5
  // and -2000 gives 0.1. At -10000 the formula would still leave 0.00001, but that value and
  // anything below it must come out as exact silence.
  EXPECT_FLOAT_EQ(plat::sound_mix::VolumeToGain(0), 1.0f);
  EXPECT_NEAR(plat::sound_mix::VolumeToGain(-602), 0.5f, 1e-3);
  EXPECT_NEAR(plat::sound_mix::VolumeToGain(-2000), 0.1f, 1e-6);
  EXPECT_EQ(plat::sound_mix::VolumeToGain(-10000), 0.0f);
  EXPECT_EQ(plat::sound_mix::VolumeToGain(-20000), 0.0f);
  // A positive pan attenuates the left side and leaves the right at full gain: 1000 is 10 dB, and
  // 10^(-1000 / 2000) = 0.3162.
  const auto right = plat::sound_mix::PanToGains(1000);
  EXPECT_NEAR(right.fLeft, 0.3162f, 1e-4);
  EXPECT_FLOAT_EQ(right.fRight, 1.0f);
  const auto left = plat::sound_mix::PanToGains(plat::DSBPAN_LEFT);
  EXPECT_FLOAT_EQ(left.fLeft, 1.0f);
  EXPECT_EQ(left.fRight, 0.0f);
  // Positions run from -1 (left) to 1 (right) and fade the far side linearly, not in decibels:
  // 0.25 leaves the left at 1 - 0.25 = 0.75.
  const auto side = plat::sound_mix::PositionToGains(0.25f);
  EXPECT_FLOAT_EQ(side.fLeft, 0.75f);
  EXPECT_FLOAT_EQ(side.fRight, 1.0f);
}

TEST(SoundMixTest, ThreeDimensionalModel) {
  struct SCase {
    const char* what;
    plat::DS3DLISTENER listener;
    plat::DS3DBUFFER buffer;
    // When true, a source beyond its maximum distance is silent; when false, it keeps the gain it
    // has at that distance.
    bool bMute;
    float fGain, fPosition;
    double dPitch;
  };
  std::vector<SCase> cases;
  cases.push_back({"ahead at 5", Listener(), Source(0, 0, 5), false, 0.2f, 0.0f, 1.0});
  cases.push_back({"inside the minimum distance", Listener(), Source(0, 0.5f, 0), false, 1.0f, 0.0f, 1.0});
  cases.push_back({"right at 3", Listener(), Source(3, 0, 0), false, 1.0f / 3, 1.0f, 1.0});
  cases.push_back({"left at 3", Listener(), Source(-3, 0, 0), false, 1.0f / 3, -1.0f, 1.0});
  {
    // The source is 10 away but its maximum distance is 2, so the gain stops falling at 1 / 2 =
    // 0.5 instead of reaching 0.1.
    plat::DS3DBUFFER b = Source(0, 0, 10);
    b.flMaxDistance = 2.0f;
    cases.push_back({"held at the maximum distance", Listener(), b, false, 0.5f, 0.0f, 1.0});
    cases.push_back({"muted past the maximum distance", Listener(), b, true, 0.0f, 0.0f, 1.0});
  }
  {
    plat::DS3DLISTENER l = Listener();
    l.flRolloffFactor = 0.0f;
    cases.push_back({"no rolloff", l, Source(0, 0, 50), false, 1.0f, 0.0f, 1.0});
  }
  {
    plat::DS3DLISTENER l = Listener();
    // The listener stands far off at x = 100. A head-relative position is already measured from
    // the listener, so the source stays at distance 1, straight ahead, with full gain.
    l.vPosition = {100, 0, 0};
    plat::DS3DBUFFER b = Source(0, 0, 1);
    b.dwMode = plat::DS3DMODE_HEADRELATIVE;
    cases.push_back({"head-relative", l, b, false, 1.0f, 0.0f, 1.0});
    // With 3D processing disabled the position is ignored: x = 50 gives neither attenuation nor a
    // shift to one side.
    b.dwMode = plat::DS3DMODE_DISABLE;
    b.vPosition = {50, 0, 0};
    cases.push_back({"disabled", l, b, false, 1.0f, 0.0f, 1.0});
  }
  {
    // The listener looks along +x: a source at +z is on its left.
    plat::DS3DLISTENER l = Listener();
    // The right-hand direction is top x front: (0,1,0) x (1,0,0) = (0,0,-1). The source at +z is
    // therefore fully on the other side, at position -1.
    l.vOrientFront = {1, 0, 0};
    cases.push_back({"turned listener", l, Source(0, 0, 1), false, 1.0f, -1.0f, 1.0});
  }
  {
    plat::DS3DBUFFER b = Source(0, 0, 5);
    // Cone angles span the whole cone, so 90 and 180 mean 45 and 90 degrees either side of the
    // axis. The outside volume of -1000 is a factor of 0.31623, applied on top of the distance
    // gain 1 / 5 = 0.2.
    b.dwInsideConeAngle = 90;
    b.dwOutsideConeAngle = 180;
    b.lConeOutsideVolume = -1000;
    b.vConeOrientation = {0, 0, -1};  // towards the listener
    cases.push_back({"facing the listener", Listener(), b, false, 0.2f, 0.0f, 1.0});
    b.vConeOrientation = {0, 0, 1};  // away from it
    // Fully outside the cone both factors apply: 0.2 * 0.31623 is about 0.063.
    cases.push_back({"facing away", Listener(), b, false, 0.2f * 0.31623f, 0.0f, 1.0});
    b.vConeOrientation = {0, 1, -1};  // 45 degrees off: the edge of the inside cone
    cases.push_back({"at the inside edge", Listener(), b, false, 0.2f, 0.0f, 1.0});
    b.vConeOrientation = {0, 1, 0};  // 90 degrees: the edge of the outside cone
    cases.push_back({"at the outside edge", Listener(), b, false, 0.2f * 0.31623f, 0.0f, 1.0});
  }
  {
    plat::DS3DBUFFER b = Source(0, 0, 10);
    // The pitch is (343 + listener speed) / (343 - source speed), with speeds counted towards each
    // other. The source alone gives 343 / 308.7, about 1.111; with the listener moving too it is
    // 377.3 / 308.7, about 1.222. The gain stays 1 / 10 because velocity does not move the source
    // within the call.
    b.vVelocity = {0, 0, -34.3f};  // coming closer at a tenth of the speed of sound
    cases.push_back({"approaching source", Listener(), b, false, 0.1f, 0.0f, 343.0 / (343.0 - 34.3)});
    plat::DS3DLISTENER l = Listener();
    l.flDopplerFactor = 0.0f;
    cases.push_back({"no Doppler", l, b, false, 0.1f, 0.0f, 1.0});
    l = Listener();
    l.vVelocity = {0, 0, 34.3f};  // the listener goes towards it as well
    cases.push_back({"both approaching", l, b, false, 0.1f, 0.0f, (343.0 + 34.3) / (343.0 - 34.3)});
  }
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const S3DMix mix = Compute3D(c.listener, c.buffer, c.bMute);
    EXPECT_NEAR(mix.fGain, c.fGain, 1e-4);
    EXPECT_NEAR(mix.fPosition, c.fPosition, 1e-5);
    EXPECT_NEAR(mix.dPitch, c.dPitch, 1e-4);
  }
}

TEST(SoundMixTest, FramesOfEveryFormat) {
  float l = 0, r = 0;
  // 8-bit samples are unsigned with silence at 128: 0xFF becomes (255 - 128) / 128 and 0x00
  // becomes -1.
  const uint8_t u8[] = {0xFF, 0x00};
  plat::sound_mix::ReadFrame(u8, 2, 8, &l, &r);
  EXPECT_FLOAT_EQ(l, 127.0f / 128);
  EXPECT_FLOAT_EQ(r, -1.0f);
  const int16_t s16[] = {-32768, 16384};
  plat::sound_mix::ReadFrame(reinterpret_cast<const uint8_t*>(s16), 2, 16, &l, &r);
  EXPECT_FLOAT_EQ(l, -1.0f);
  EXPECT_FLOAT_EQ(r, 0.5f);
  // Three bytes a sample, lowest first: 00 00 C0 is 0xC00000, which must be sign-extended to
  // -4194304 and divided by 8388608.
  const uint8_t s24[] = {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40};  // -0.5, 0.5
  plat::sound_mix::ReadFrame(s24, 2, 24, &l, &r);
  EXPECT_FLOAT_EQ(l, -0.5f);
  EXPECT_FLOAT_EQ(r, 0.5f);
  // INT32_MIN / 4 is -2^29, and over a full scale of 2^31 that is -0.25.
  const int32_t s32[] = {INT32_MIN / 4};
  plat::sound_mix::ReadFrame(reinterpret_cast<const uint8_t*>(s32), 1, 32, &l, &r);
  EXPECT_FLOAT_EQ(l, -0.25f);
  EXPECT_FLOAT_EQ(r, -0.25f);  // mono on both sides
  // Six channels: front left and right, centre at -3 dB on both, no low frequencies,
  // back left and right at -3 dB.
  const int16_t six[] = {8192, 0, 16384, 32767, 0, 8192};
  plat::sound_mix::ReadFrame(reinterpret_cast<const uint8_t*>(six), 6, 16, &l, &r);
  EXPECT_NEAR(l, 0.25f + 0.5f * 0.70711f, 1e-5);
  EXPECT_NEAR(r, 0.5f * 0.70711f + 0.25f * 0.70711f, 1e-5);
}

// Buffers of a device mixed by hand through the output's entry, as the audio thread does.
class SoundOutputTest : public ::testing::Test {
 protected:
  // The output rate handed to the mixer. A buffer created at this rate advances one frame per
  // output frame, which keeps the cursor sums below simple.
  static constexpr uint32_t kRate = 44100;

  void SetUp() override {
    plat::UseVirtualClock();
    plat::sound::Script().Reset();
    // With an output attached, play cursors move by what MixOutput consumes; detached, they follow
    // the clock.
    plat::sound_detail::SetOutputAttached(true);
    ASSERT_EQ(plat::DirectSoundCreate8(nullptr, &m_pDS, nullptr), plat::DS_OK);
    ASSERT_EQ(m_pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1), plat::DSSCL_PRIORITY), plat::DS_OK);
  }
  // Buffers go before the device that made them. The device pointer is checked because TearDown
  // also runs after a failed assertion in SetUp, when it may still be null.
  void TearDown() override {
    for (plat::IDirectSoundBuffer* p : m_buffers) p->Release();
    for (plat::HANDLE h : m_events) plat::CloseHandle(h);
    if (m_pDS) m_pDS->Release();
    plat::sound_detail::SetOutputAttached(false);
    plat::sound::Script().Reset();
    plat::UseRealClock();
  }

  // A 16-bit buffer holding the samples.
  plat::IDirectSoundBuffer* Buffer(uint32_t dwFlags, uint16_t nChannels, uint32_t dwRate,
                                   const std::vector<int16_t>& samples) {
    plat::WAVEFORMATEX f{};
    f.wFormatTag = plat::WAVE_FORMAT_PCM;
    f.nChannels = nChannels;
    f.nSamplesPerSec = dwRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<uint16_t>(2 * nChannels);
    f.nAvgBytesPerSec = dwRate * f.nBlockAlign;
    plat::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = dwFlags;
    desc.dwBufferBytes = static_cast<uint32_t>(samples.size() * 2);
    desc.lpwfxFormat = &f;
    plat::IDirectSoundBuffer* p = nullptr;
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &p, nullptr), plat::DS_OK);
    // EXPECT_EQ does not stop the function, so a failed creation has to leave here before the null
    // pointer is used.
    if (!p) return nullptr;
    // The fixture owns this reference and releases it in TearDown, so tests must not release the
    // returned pointer themselves.
    m_buffers.push_back(p);
    void* p1 = nullptr;
    uint32_t n1 = 0;
    // DSBLOCK_ENTIREBUFFER makes offset and length irrelevant, and a lock of the whole buffer from
    // its start cannot wrap, so no second region is asked for.
    EXPECT_EQ(p->Lock(0, 0, &p1, &n1, nullptr, nullptr, plat::DSBLOCK_ENTIREBUFFER), plat::DS_OK);
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(p->Unlock(p1, n1, nullptr, 0), plat::DS_OK);
    return p;
  }

  // The event starts unsignalled and resets itself, so a successful wait uses up the signal. The
  // fixture closes the handle.
  plat::HANDLE Event() {
    m_events.push_back(plat::CreateEvent(false, false));
    return m_events.back();
  }

  static std::vector<float> Mix(uint32_t nFrames) {
    // Two floats a frame, left then right. The 99 is far outside the sample range, so a slot the
    // mixer fails to write shows up in the checks.
    std::vector<float> out(2 * nFrames, 99.0f);
    plat::sound_detail::MixOutput(out.data(), nFrames, kRate);
    return out;
  }

  // The play cursor in bytes, not frames.
  static uint32_t PlayCursor(plat::IDirectSoundBuffer* p) {
    uint32_t dwPlay = 0, dwWrite = 0;
    EXPECT_EQ(p->GetCurrentPosition(&dwPlay, &dwWrite), plat::DS_OK);
    return dwPlay;
  }

  plat::IDirectSound8* m_pDS = nullptr;
  std::vector<plat::IDirectSoundBuffer*> m_buffers;
  std::vector<plat::HANDLE> m_events;
};

TEST_F(SoundOutputTest, CursorFollowsWhatTheOutputConsumedNotTheClock) {
  std::vector<int16_t> samples(1000);
  // A ramp gives each frame a value of its own, so a shifted or repeated frame is noticed. The
  // largest, 999 * 16 = 15984, fits in 16 bits.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 16);
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN, 1, kRate, samples);
  ASSERT_EQ(p->SetVolume(-602), plat::DS_OK);
  ASSERT_EQ(p->SetPan(10000), plat::DS_OK);  // fully right: the left side is silent
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  plat::AdvanceVirtualClock(plat::kCounterFrequency);  // a second of clock: no output, no movement
  EXPECT_EQ(PlayCursor(p), 0u);

  const std::vector<float> out = Mix(600);
  // 600 mono frames of 2 bytes each. The second of clock time before the mix has added nothing.
  EXPECT_EQ(PlayCursor(p), 1200u);
  for (uint32_t i = 0; i < 600; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], 0.0f);
    EXPECT_NEAR(out[2 * i + 1], samples[i] / 32768.0f * 0.5f, 2e-4);
  }
  // The loop wraps: 600 more frames end at frame 200.
  const std::vector<float> wrapped = Mix(600);
  // 1200 frames played less the 1000 in the buffer leave frame 200, byte 400. The second mix
  // started at frame 600, so its output frame 400 is sample 0 again.
  EXPECT_EQ(PlayCursor(p), 400u);
  EXPECT_NEAR(wrapped[2 * 400 + 1], samples[0] / 32768.0f * 0.5f, 2e-4);
}

TEST_F(SoundOutputTest, FrequencyResamplesAndMovesTheCursorByItsRate) {
  std::vector<int16_t> samples = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLFREQUENCY, 1, kRate / 2, samples);
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  const std::vector<float> out = Mix(6);
  // Half the rate: every buffer frame twice, the second time halfway to the next.
  const float expected[] = {0, 500, 1000, 1500, 2000, 2500};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[2 * i] * 32768.0f, expected[i], 0.01f) << i;
  EXPECT_EQ(PlayCursor(p), 6u);  // 3 frames of 2 bytes
  // At twice the output rate each output frame steps over two buffer frames, so 2 frames of output
  // move the cursor 8 bytes, from 6 to 14.
  ASSERT_EQ(p->SetFrequency(kRate * 2), plat::DS_OK);
  Mix(2);
  EXPECT_EQ(PlayCursor(p), 14u);  // 4 more frames
}

TEST_F(SoundOutputTest, NotificationsFireAsTheOutputPassesThemAndAtTheEnd) {
  std::vector<int16_t> samples(400, 1000);
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLPOSITIONNOTIFY, 1, kRate, samples);
  plat::IDirectSoundNotify* pNotify = nullptr;
  ASSERT_EQ(p->QueryInterface(plat::IID_IDirectSoundNotify, reinterpret_cast<void**>(&pNotify)), plat::DS_OK);
  // Offsets are in bytes: 200 is reached after 100 frames and 600 after 300. DSBPN_OFFSETSTOP is
  // no position; it fires when the buffer stops.
  const plat::DSBPOSITIONNOTIFY positions[] = {{200, Event()}, {600, Event()}, {plat::DSBPN_OFFSETSTOP, Event()}};
  ASSERT_EQ(pNotify->SetNotificationPositions(3, positions), plat::DS_OK);
  // The positions stay in force after this interface is released, because the buffer itself still
  // lives.
  pNotify->Release();
  ASSERT_EQ(p->Play(0, 0, 0), plat::DS_OK);
  const auto fired = [&](int i) { return plat::WaitForSingleObject(positions[i].hEventNotify, 0) == plat::WAIT_OBJECT_0; };

  Mix(99);  // byte 198: short of the first position
  EXPECT_FALSE(fired(0));
  Mix(1);
  EXPECT_TRUE(fired(0));
  // 100 + 199 = 299 frames is byte 598, one frame short of the second position.
  Mix(199);
  EXPECT_FALSE(fired(1));
  Mix(1);
  EXPECT_TRUE(fired(1));
  EXPECT_FALSE(fired(2));
  // The end: the buffer stops, the rest of the output is silence.
  const std::vector<float> out = Mix(300);
  EXPECT_TRUE(fired(2));
  // 300 of the 400 frames had been played, so output frame 99 carries the last sample and frame
  // 100 is the first silent one.
  EXPECT_NEAR(out[2 * 99], 1000 / 32768.0f, 1e-6);
  EXPECT_EQ(out[2 * 100], 0.0f);
  uint32_t dwStatus = 0;
  ASSERT_EQ(p->GetStatus(&dwStatus), plat::DS_OK);
  EXPECT_EQ(dwStatus & plat::DSBSTATUS_PLAYING, 0u);
}

TEST_F(SoundOutputTest, ThreeDimensionalBufferIsHeardWhereItStands) {
  std::vector<int16_t> samples(100, 16384);
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRL3D, 1, kRate, samples);
  plat::IDirectSound3DBuffer* p3D = nullptr;
  ASSERT_EQ(p->QueryInterface(plat::IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D)), plat::DS_OK);
  ASSERT_EQ(p3D->SetPosition(-4, 0, 0, plat::DS3D_IMMEDIATE), plat::DS_OK);
  // A deferred change is not heard before the commit.
  ASSERT_EQ(p3D->SetPosition(0, 0, 1, plat::DS3D_DEFERRED), plat::DS_OK);
  p3D->Release();
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  // The sample 16384 is 0.5 and the committed position is 4 to the left, so the left side gets 0.5
  // / 4 = 0.125. Had the deferred position counted, the sound would be centred at full gain.
  const std::vector<float> out = Mix(10);
  EXPECT_NEAR(out[0], 0.5f * 0.25f, 1e-5);  // a quarter at distance 4, on the left
  EXPECT_EQ(out[1], 0.0f);
}

TEST_F(SoundOutputTest, WithoutAnOutputTheMixIsSilentAndTheClockMovesTheCursor) {
  plat::sound_detail::SetOutputAttached(false);
  std::vector<int16_t> samples(44100, 1000);
  plat::IDirectSoundBuffer* p = Buffer(0, 1, kRate, samples);
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  const std::vector<float> out = Mix(4);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  plat::AdvanceVirtualClock(plat::kCounterFrequency / 10);
  // A tenth of a second at 44100 frames of 2 bytes is 8820 bytes. The 4 frames mixed while
  // detached have not moved the cursor.
  EXPECT_EQ(PlayCursor(p), 8820u);
  // Attached while playing: it goes on from where it stands.
  plat::sound_detail::SetOutputAttached(true);
  Mix(10);
  // The 10 mixed frames add 20 bytes to the 8820 reached by the clock, so attaching neither
  // rewinds nor skips.
  EXPECT_EQ(PlayCursor(p), 8840u);
}

}  // namespace
