// The movie graph over FFmpeg: building it the way the game does, the type it offers,
// frames handed over on the virtual clock, the end, seeking, sound, injected failures,
// damaged files. The graph's streaming thread runs in every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/clock.h"
#include "platform/headless/sound_internal.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/platform/movie/movie_test_support.h"
#include "tests/platform/test_temp_folder.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using plat_test::MovieFile;
using plat_test::SMovieGraph;
using plat_test::Wide;

constexpr double kMovieRate = 60000.0 / 1001.0;

const std::string& Plain30() { return MovieFile(tools::S_MOVIE_SPEC{}, "plain30"); }
const std::string& Tone30() {
  tools::S_MOVIE_SPEC spec;
  spec.bTone = true;
  spec.dwTag = 192;
  return MovieFile(spec, "tone30");
}

// Ten seconds of picture and tone.
const std::string& Tone600() {
  tools::S_MOVIE_SPEC spec;
  spec.dwFrames = 600;
  spec.bTone = true;
  spec.dwTag = 77;
  return MovieFile(spec, "tone600");
}

// 16-bit samples far from silence (the tone's peaks are about 9,800).
int CountLoudSamples(const uint8_t* pBytes, size_t nBytes) {
  int nLoud = 0;
  for (size_t i = 0; i + 1 < nBytes; i += 2) {
    const int16_t sample = static_cast<int16_t>(pBytes[i] | (pBytes[i + 1] << 8));
    if (sample > 4000 || sample < -4000) ++nLoud;
  }
  return nLoud;
}

class MovieGraphTest : public plat_test::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    plat::movie::Script().Reset();
    plat::sound::Script().Reset();
  }
  void TearDown() override {
    m_Graph.Release();
    EXPECT_EQ(plat::movie::Script().LiveObjects(), 0u);
    plat::movie::Script().Reset();
    VirtualClockTest::TearDown();
  }
  SMovieGraph m_Graph;
};

TEST_F(MovieGraphTest, TheSourceOffersTopDownRgb24OfTheMoviesSizeThroughItsOutputPin) {
  ASSERT_EQ(m_Graph.Build(Wide(Plain30())), plat::S_OK);
  EXPECT_EQ(m_Graph.hrRender, plat::S_OK);
  EXPECT_EQ(m_Graph.pRenderer->Width(), 320);
  // No frame before the graph runs; the renderer knows its streaming thread already.
  EXPECT_TRUE(m_Graph.pRenderer->Frames().empty());
  EXPECT_NE(m_Graph.pRenderer->GetStreamingThreadId(), 0u);
  EXPECT_NE(m_Graph.pRenderer->GetStreamingThreadId(), plat::GetCurrentThreadId());
  uint32_t dwCaps = 0;
  EXPECT_EQ(m_Graph.pSeeking->GetCapabilities(&dwCaps), plat::S_OK);
  EXPECT_NE(dwCaps & plat::AM_SEEKING_CanGetCurrentPos, 0u);
}

// After t seconds of play the renderer holds frame round(t x rate): a frame is handed
// over from half a frame before its time.
TEST_F(MovieGraphTest, AfterTSecondsTheRendererHoldsTheFrameNearestTheClock) {
  ASSERT_EQ(m_Graph.Build(Wide(Plain30())), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  uint32_t dwSlept = 0;
  for (uint32_t dwMs : {1u, 50u, 100u, 250u, 317u, 400u, 480u}) {
    plat::Sleep(dwMs - dwSlept);
    dwSlept = dwMs;
    const int nExpected = static_cast<int>(std::lround(dwMs / 1000.0 * kMovieRate));
    EXPECT_EQ(m_Graph.pRenderer->LastFrame(), nExpected) << "at " << dwMs << " ms";
    plat::REFERENCE_TIME position = -1;
    ASSERT_EQ(m_Graph.pSeeking->GetCurrentPosition(&position), plat::S_OK);
    EXPECT_EQ(position, static_cast<plat::REFERENCE_TIME>(dwMs) * 10'000);
  }
  EXPECT_EQ(m_Graph.pRenderer->Thread(), m_Graph.pRenderer->GetStreamingThreadId());
}

TEST_F(MovieGraphTest, EveryFrameArrivesInOrderAndTheEndIsPostedOnceAfterTheLastFramesTime) {
  ASSERT_EQ(m_Graph.Build(Wide(Plain30())), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(495);
  EXPECT_EQ(m_Graph.CountCompletions(), 0);  // the last frame's time runs to 30 / 59.94 s
  plat::Sleep(20);
  EXPECT_EQ(m_Graph.CountCompletions(), 1);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 30; ++i) expected.push_back(i);
  EXPECT_EQ(m_Graph.pRenderer->Frames(), expected);
  plat::REFERENCE_TIME position = 0, duration = 0;
  plat::Sleep(500);
  EXPECT_EQ(m_Graph.CountCompletions(), 0);
  ASSERT_EQ(m_Graph.pSeeking->GetCurrentPosition(&position), plat::S_OK);
  ASSERT_EQ(m_Graph.pSeeking->GetDuration(&duration), plat::S_OK);
  EXPECT_EQ(position, duration);
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, 30.0 / kMovieRate, 0.002);
}

TEST_F(MovieGraphTest, RewindingAfterTheEndPlaysTheMovieAgain) {
  ASSERT_EQ(m_Graph.Build(Wide(Plain30())), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(600);
  ASSERT_EQ(m_Graph.CountCompletions(), 1);
  plat::REFERENCE_TIME zero = 0;
  ASSERT_EQ(m_Graph.pSeeking->SetPositions(&zero, plat::AM_SEEKING_AbsolutePositioning, nullptr,
                                           plat::AM_SEEKING_NoPositioning),
            plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(100);
  EXPECT_EQ(m_Graph.pRenderer->LastFrame(), 6);
  plat::Sleep(500);
  EXPECT_EQ(m_Graph.CountCompletions(), 1);
  EXPECT_EQ(m_Graph.pRenderer->Frames().size(), 60u);
}

TEST_F(MovieGraphTest, NoFrameArrivesOnceStopHasReturned) {
  ASSERT_EQ(m_Graph.Build(Wide(Plain30())), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(100);
  ASSERT_EQ(m_Graph.pControl->Stop(), plat::S_OK);
  const size_t nFrames = m_Graph.pRenderer->Frames().size();
  plat::Sleep(300);
  EXPECT_EQ(m_Graph.pRenderer->Frames().size(), nFrames);
  EXPECT_EQ(m_Graph.CountCompletions(), 0);
  plat::OAFilterState state = -1;
  EXPECT_EQ(m_Graph.pControl->GetState(0, &state), plat::S_OK);
  EXPECT_EQ(state, plat::State_Stopped);
}

TEST_F(MovieGraphTest, TheSoundPlaysThroughAStreamingBufferAtTheBasicAudioVolume) {
  ASSERT_EQ(m_Graph.Build(Wide(Tone30())), plat::S_OK);
  plat::IBasicAudio* pAudio = nullptr;
  ASSERT_EQ(m_Graph.pGraph->QueryInterface(plat::IID_IBasicAudio, reinterpret_cast<void**>(&pAudio)), plat::S_OK);
  EXPECT_EQ(pAudio->put_Volume(-600), plat::S_OK);
  EXPECT_EQ(pAudio->put_Volume(1), plat::E_INVALIDARG);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(200);
  const std::vector<plat::sound::BufferInfo> buffers = plat::sound::Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0].volume, -600);
  EXPECT_EQ(buffers[0].format.Format.nSamplesPerSec, 44100u);
  EXPECT_NE(buffers[0].status & plat::DSBSTATUS_PLAYING, 0u);
  // The tone is in the buffer: some bytes are far from silence.
  const std::vector<uint8_t> bytes = plat::sound::Script().BufferData(
      static_cast<const plat::IDirectSoundBuffer*>(buffers[0].id));
  int nLoud = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (sample > 4000 || sample < -4000) ++nLoud;
  }
  EXPECT_GT(nLoud, 1000);
  EXPECT_EQ(m_Graph.pRenderer->LastTag(), 192);
  plat::Sleep(800);
  EXPECT_EQ(m_Graph.CountCompletions(), 1);
  const plat::movie::Delivery delivery = plat::movie::Script().Delivered();
  EXPECT_TRUE(delivery.bAudioRendered);
  EXPECT_EQ(delivery.lVolume, -600);
  EXPECT_GE(delivery.qwAudioBytes, 44100u * 4u * 45u / 100u);  // about half a second of sound
  pAudio->Release();
}

// The sound stops playing at 0.3 s: the buffer is lost (another program took the
// device) or the output stops taking sound. The movie goes on on its own clock: every
// frame in order and one end just after the last frame's time, as when the sound plays
// through. Where the buffer can be restored or the output takes sound again at 3 s,
// the tone plays again from there.
struct SSoundStopCase {
  const char* name;
  bool bOutput;    // an output consumes the sound (10 ms every 10 ms of the clock)
  bool bLose;      // at 0.3 s: the buffer is lost and cannot be restored (else an output stops)
  bool bBackAt3s;  // at 3 s: restoring works again (or the output consumes again)
};

void PrintTo(const SSoundStopCase& c, std::ostream* pOut) { *pOut << c.name; }

class MovieSoundStopTest : public MovieGraphTest, public testing::WithParamInterface<SSoundStopCase> {
 protected:
  void TearDown() override {
    plat::sound_detail::SetOutputAttached(false);
    plat::sound::Script().RecordPlayed(false);
    MovieGraphTest::TearDown();
  }
};

TEST_P(MovieSoundStopTest, TheMovieGoesOnOnItsOwnClockAndEndsOnce) {
  const SSoundStopCase& c = GetParam();
  constexpr uint32_t kStepMs = 10;
  constexpr uint32_t kFrames = 44100 * kStepMs / 1000;
  plat::sound::Script().RecordPlayed(true);
  plat::sound_detail::SetOutputAttached(c.bOutput);
  ASSERT_EQ(m_Graph.Build(Wide(Tone600())), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  std::vector<float> mix(2 * kFrames);
  float fLoudestBefore = 0.0f, fLoudestAfter = 0.0f;  // what the output took before 0.3 s and after 3 s
  int nCompletions = 0;
  uint32_t dwEndMs = 0;
  for (uint32_t dwMs = kStepMs; dwMs <= 11'000; dwMs += kStepMs) {
    plat::Sleep(kStepMs);
    if (dwMs == 300) {
      if (c.bLose) {
        plat::sound::Script().SetRestoreBlocked(true);
        plat::sound::Script().LoseBuffers();
      }
    } else if (dwMs == 3000 && c.bBackAt3s && c.bLose) {
      plat::sound::Script().SetRestoreBlocked(false);
    }
    // Over a lost buffer the output goes on taking sound (it hears silence).
    const bool bConsuming = c.bOutput && (dwMs <= 300 || c.bLose || (c.bBackAt3s && dwMs > 3000));
    if (bConsuming) {
      plat::sound_detail::MixOutput(mix.data(), kFrames, 44100);
      float& fLoudest = dwMs <= 300 ? fLoudestBefore : fLoudestAfter;
      for (float f : mix) {
        if (dwMs <= 300 || dwMs > 3200) fLoudest = std::max(fLoudest, std::abs(f));
      }
    }
    const int nNew = m_Graph.CountCompletions();
    if (nNew != 0 && nCompletions == 0) dwEndMs = dwMs;
    nCompletions += nNew;
  }
  // Every frame, in order (the bars show the low eight bits of its number).
  const std::vector<int32_t> frames = m_Graph.pRenderer->Frames();
  EXPECT_EQ(frames.size(), 600u);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i], static_cast<int32_t>(i % 256)) << "frame " << i << " of " << frames.size();
  }
  EXPECT_EQ(nCompletions, 1);
  // The last frame's time runs to 600 / 59.94 s.
  EXPECT_GE(dwEndMs, 10'010u);
  EXPECT_LE(dwEndMs, 10'100u);

  // The tone: what the buffer's play cursor passed, and what the output took.
  const std::vector<plat::sound::PlayedRecord> records = plat::sound::Script().PlayedRecords();
  ASSERT_EQ(records.size(), 1u);
  const std::vector<uint8_t>& played = records[0].bytes;
  constexpr size_t kBytesPerMs = 44100 * 4 / 1000;
  ASSERT_GE(played.size(), 300 * kBytesPerMs);
  EXPECT_GT(CountLoudSamples(played.data() + 50 * kBytesPerMs, 250 * kBytesPerMs), 10'000);
  const size_t nAfter = played.size() - 300 * kBytesPerMs;
  if (c.bBackAt3s) {
    // About seven seconds more of the tone, from where the movie stood.
    EXPECT_GT(nAfter, 6'500 * kBytesPerMs);
    EXPECT_GT(CountLoudSamples(played.data() + played.size() - nAfter, nAfter), 6'000 * 44 * 2 / 2);
  } else if (c.bLose) {
    EXPECT_LT(nAfter, 10 * kBytesPerMs);  // a lost buffer plays nothing
  }
  if (c.bOutput) {
    EXPECT_GT(fLoudestBefore, 0.2f);
    if (c.bBackAt3s) {
      EXPECT_GT(fLoudestAfter, 0.2f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieSoundStopTest,
    testing::Values(SSoundStopCase{"SoundPlaysThrough", false, false, true},
                    SSoundStopCase{"BufferLostForGood", false, true, false},
                    SSoundStopCase{"BufferLostThenRestored", false, true, true},
                    SSoundStopCase{"OutputStopsForGood", true, false, false},
                    SSoundStopCase{"OutputStopsThenConsumesAgain", true, false, true},
                    SSoundStopCase{"BufferLostUnderAnOutputThenRestored", true, true, true}),
    [](const testing::TestParamInfo<SSoundStopCase>& info) { return std::string(info.param.name); });

TEST_F(MovieGraphTest, WithoutASoundDeviceThePicturePlaysAloneAndNoBasicAudioIsOffered) {
  plat::movie::Script().FailCall(plat::movie::Call::kSoundDevice);
  ASSERT_EQ(m_Graph.Build(Wide(Tone30())), plat::S_OK);
  EXPECT_EQ(m_Graph.hrRender, plat::VFW_S_AUDIO_NOT_RENDERED);
  plat::IBasicAudio* pAudio = nullptr;
  EXPECT_EQ(m_Graph.pGraph->QueryInterface(plat::IID_IBasicAudio, reinterpret_cast<void**>(&pAudio)),
            plat::E_NOINTERFACE);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(600);
  EXPECT_EQ(m_Graph.CountCompletions(), 1);
  EXPECT_EQ(m_Graph.pRenderer->Frames().size(), 30u);
}

TEST_F(MovieGraphTest, GamePathsWithBackslashesAreMappedToHostPaths) {
  std::string path = Plain30();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  path[0] = '/';
  ASSERT_EQ(m_Graph.Build(Wide(path)), plat::S_OK);
}

struct SFailureCase {
  const char* name;
  plat::movie::Call call;
  plat::HRESULT expected;  // what Build returns
};

class MovieGraphFailureTest : public MovieGraphTest, public testing::WithParamInterface<SFailureCase> {};

TEST_P(MovieGraphFailureTest, AnInjectedFailureEndsTheBuildingWithItsResult) {
  plat::movie::Script().FailCall(GetParam().call, plat::E_FAIL);
  EXPECT_EQ(m_Graph.Build(Wide(Plain30())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MovieGraphFailureTest,
    testing::Values(SFailureCase{"CreateGraph", plat::movie::Call::kCreateGraph, plat::E_FAIL},
                    SFailureCase{"CreateReader", plat::movie::Call::kCreateReader, plat::E_FAIL},
                    SFailureCase{"AddFilter", plat::movie::Call::kAddFilter, plat::E_FAIL},
                    SFailureCase{"Load", plat::movie::Call::kLoad, plat::E_FAIL},
                    // Without the pin the file is rendered by name.
                    SFailureCase{"FindPin", plat::movie::Call::kFindPin, plat::S_OK},
                    SFailureCase{"Render", plat::movie::Call::kRender, plat::E_FAIL},
                    SFailureCase{"QueryMediaControl", plat::movie::Call::kQueryMediaControl, plat::E_FAIL},
                    SFailureCase{"QueryMediaSeeking", plat::movie::Call::kQueryMediaSeeking, plat::E_FAIL},
                    SFailureCase{"QueryMediaEvent", plat::movie::Call::kQueryMediaEvent, plat::E_FAIL}),
    [](const testing::TestParamInfo<SFailureCase>& info) { return std::string(info.param.name); });

TEST_F(MovieGraphTest, FilesThatAreNotMoviesAreRefusedAtLoad) {
  plat_test::CTempFolder folder;
  folder.WriteFile("text.wmv", "not a movie at all, just some text that goes on for a while");
  const std::string& plain = Plain30();
  std::string half;
  {
    std::FILE* pFile = std::fopen(plain.c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    half.resize(600);
    half.resize(std::fread(half.data(), 1, half.size(), pFile));
    std::fclose(pFile);
  }
  folder.WriteFile("half.wmv", half);
  EXPECT_EQ(m_Graph.Build(Wide(folder / "missing.wmv")), plat::HRESULT_FILE_NOT_FOUND);
  m_Graph.Release();
  EXPECT_EQ(m_Graph.Build(Wide(folder / "text.wmv")), plat::VFW_E_INVALID_FILE_FORMAT);
  m_Graph.Release();
  // A movie cut short plays what it holds and ends.
  ASSERT_EQ(m_Graph.Build(Wide(folder / "half.wmv")), plat::S_OK);
  ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
  plat::Sleep(100);
  EXPECT_EQ(m_Graph.CountCompletions(), 1);
  EXPECT_LT(m_Graph.pRenderer->Frames().size(), 30u);
  m_Graph.Release();
  EXPECT_EQ(m_Graph.Build(std::wstring(300, L'a')), plat::E_INVALIDARG);
}

// The writer's damaged movies: each is refused when the source loads it, or plays what
// it holds and ends once, with no frame of another size and nothing left alive.
TEST_F(MovieGraphTest, DamagedMoviesAreRefusedOrPlayWhatTheyHoldAndEnd) {
  struct SCase {
    const char* name;
    bool bLoads;
  };
  const SCase kCases[] = {
      {"empty", false},
      {"cut_in_header", false},
      {"cut_in_packets", true},
      {"header_size_past_end", true},
      {"header_size_30", true},
      {"object_count_huge", true},
      {"header_scrambled", false},
      {"packets_scrambled", true},
  };
  plat_test::CTempFolder folder;
  const auto files = tools::DamagedMovieFiles();
  ASSERT_EQ(files.size(), std::size(kCases));
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, bytes] = files[i];
    SCOPED_TRACE(name);
    ASSERT_EQ(name, kCases[i].name);
    folder.WriteFile(name + ".wmv", std::string(bytes.begin(), bytes.end()));
    const plat::HRESULT hr = m_Graph.Build(Wide(folder / (name + ".wmv")));
    if (!kCases[i].bLoads) {
      EXPECT_TRUE(plat::FAILED(hr)) << std::hex << hr;
    } else {
      ASSERT_EQ(hr, plat::S_OK);
      ASSERT_EQ(m_Graph.pControl->Run(), plat::S_OK);
      plat::Sleep(2000);
      EXPECT_EQ(m_Graph.CountCompletions(), 1);
      EXPECT_LE(m_Graph.pRenderer->Frames().size(), 12u);
      EXPECT_EQ(m_Graph.pRenderer->OddSamples(), 0u);
    }
    m_Graph.Release();
    EXPECT_EQ(plat::movie::Script().LiveObjects(), 0u);
  }
}

TEST_F(MovieGraphTest, AnObjectThatIsNotARegisteredClassIsNotMade) {
  void* p = nullptr;
  EXPECT_EQ(plat::CoCreateInstance(plat::MEDIATYPE_Video, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IUnknown, &p),
            plat::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
