/*
 * Builds motion files in memory, loads them into a small scene and checks loading, lookup, curve
 * evaluation and sampling against values worked out by hand. Most tests start from SampleFile,
 * whose ramp curves each read a different number at a given time, so a wrong value shows which
 * curve was read. Damaged files are made by patching words of a good one. A bad header makes the
 * load fail, while bad offsets inside the data load and are refused on access. Motions live in the
 * scene's heap, so each is released before the heap is compared with its baseline.
 */
#include "engine/scene/motion/motion_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/piecewise_stream.h"
#include "tools/engine/a1g_builder.h"

namespace zeb2 {
namespace {

using tools::A1gConstantCurve;
using tools::A1gCurve;
using tools::A1gEntry;
using tools::A1gFile;
using tools::A1gKey;
using tools::A1gLayout;
using tools::A1gLinearCurve;
using tools::A1gTrack;
using tools::BuildA1gFile;

// A track of the kind whose curve c runs linearly from c to c + 4 over two seconds, so
// at time 0.5 (u = 0.25) curve c reads c + 1.
A1gTrack RampTrack(uint32_t dwKind, uint32_t dwBone) {
  A1gTrack track;
  track.dwKind = dwKind;
  track.dwBone = dwBone;
  // Kinds differ in their number of curves, and every ramp rises by 4. A reading is therefore c +
  // 4u, which gives away both the curve and the u that was used.
  for (int32_t c = 0; c < tools::A1gCurveCount(dwKind); ++c) {
    track.aCurves.push_back(A1gLinearCurve(static_cast<float>(c), static_cast<float>(c + 4), 2.0f));
  }
  return track;
}

// Curve 0 of the track: three keys ending at the given times, with the coefficients
// key 0 {0, 0, 1, 10}, key 1 {0, 0, 2, 20}, key 2 {1, 1, 1, 30}.
A1gTrack ThreeKeyTrack(float fT0, float fT1, float fT2) {
  A1gTrack track;
  track.dwKind = kMotionTrackEuler;
  A1gCurve curve;
  // A key holds the factors of u³, u², u and 1 and the time at which its segment ends. The first
  // segment starts at time 0.
  curve.aKeys = {A1gKey{0, 0, 1, 10, fT0}, A1gKey{0, 0, 2, 20, fT1}, A1gKey{1, 1, 1, 30, fT2}};
  // The kind needs three curves; the other two are constant zeros.
  track.aCurves = {curve, A1gConstantCurve(0, fT2), A1gConstantCurve(0, fT2)};
  return track;
}

// Two entries: entry 0 a ramp track of every bone kind, entry 1 the two camera kinds.
A1gFile SampleFile() {
  A1gFile file;
  file.byFlags = kMotionFlagScale;
  file.fLength = 2.0f;
  A1gEntry bones;
  // Track index and kind are the same number in entry 0, and the bone is 10 + kind. Tests rely on
  // both: track 5 must report bone 15, and track 6 is the kind with the most curves.
  for (uint32_t dwKind = 0; dwKind <= 6; ++dwKind) bones.aTracks.push_back(RampTrack(dwKind, 10 + dwKind));
  A1gEntry cameras;
  cameras.aTracks = {RampTrack(kMotionTrackCamera, 0), RampTrack(kMotionTrackCameraExtra, 1)};
  file.aEntries = {bones, cameras};
  return file;
}

class MotionDataTest : public DeviceTest {
 protected:
  // The baseline is taken once the scene exists, so whatever the scene itself uses of its heap is
  // counted in.
  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 256 * 1024, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_uBaseUsed = m_pScene->GetHeap()->GetUsedSize();
    m_nBaseBlocks = m_pScene->GetHeap()->CountBlocks();
  }
  void TearDown() override {
    if (m_pScene) m_pScene->Release();
    DeviceTest::TearDown();
  }

  // Offers only the first nBytes of the file, which lets the truncation test reuse one image. The
  // caller owns the motion and releases it.
  CMotionData* Load(const std::vector<uint8_t>& abyFile, size_t nBytes) {
    CByteArrayInputStream stream;
    // Gives the stream a real address when there are no bytes to read, as data() of an empty
    // vector may be null.
    static const uint8_t kNothing = 0;
    EXPECT_TRUE(stream.Open(nBytes ? abyFile.data() : &kNothing, 0, static_cast<uint32_t>(nBytes)));
    return m_pScene->LoadMotionData(&stream);
  }
  CMotionData* Load(const std::vector<uint8_t>& abyFile) { return Load(abyFile, abyFile.size()); }

  // sWhat names the case in the failure message, since most callers check inside a loop.
  void ExpectHeapAtBaseline(const std::string& sWhat) {
    EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), m_uBaseUsed) << sWhat;
    EXPECT_EQ(m_pScene->GetHeap()->CountBlocks(), m_nBaseBlocks) << sWhat;
  }

  CScene* m_pScene = nullptr;
  uint32_t m_uBaseUsed = 0;
  int32_t m_nBaseBlocks = 0;
};

// --- reading -----------------------------------------------------------------------------

TEST_F(MotionDataTest, LoadsFileIntoOneHeapBlockUsedInPlace) {
  const std::vector<uint8_t> abyFile = BuildA1gFile(SampleFile());
  CMotionData* pMotion = Load(abyFile);
  ASSERT_NE(pMotion, nullptr);

  EXPECT_EQ(pMotion->GetRefCount(), 1);
  EXPECT_EQ(pMotion->GetScene(), m_pScene);
  // The block must start on a 16-byte boundary; sizes and offsets in the file count in units of 16
  // bytes.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pMotion->GetBlock()) % 16, 0u);
  EXPECT_EQ(pMotion->GetDataSize(), abyFile.size());
  EXPECT_EQ(pMotion->GetHeader()->dwMagic, kMotionMagic);
  EXPECT_TRUE(pMotion->HasScale());
  EXPECT_FALSE(pMotion->IsAllQuaternion());
  // The loaded length is the file's length less 100 times the float epsilon, here about 1.999988
  // for 2. The check is exact, so the test does the same subtraction in double and rounds once.
  EXPECT_EQ(pMotion->GetLength(), static_cast<float>(2.0 - 1.1920928955078125e-05));
  // The object sits after the file image, in the same block.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(pMotion), pMotion->GetBlock() + abyFile.size());
  // Starts at byte 48, behind the header and the two entry table slots at 32 and 36. From there on
  // the block must hold the file's bytes unchanged.
  EXPECT_EQ(std::memcmp(pMotion->GetBlock() + 48, abyFile.data() + 48, abyFile.size() - 48), 0);

  EXPECT_EQ(pMotion->GetTrackCount(0), 7u);
  EXPECT_EQ(pMotion->GetTrackCount(1), 2u);
  uint32_t dwBone = 0;
  // The bone number comes back through the last argument, because it is stored with the reference
  // to the track and not in the track itself.
  const S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, 5, &dwBone);
  ASSERT_NE(pTrack, nullptr);
  EXPECT_EQ(pTrack->dwKind, 5u);
  EXPECT_EQ(dwBone, 15u);

  // Release returns the references left. At 0 the object and the file image go together, as they
  // share one block.
  EXPECT_EQ(pMotion->Release(), 0);
  ExpectHeapAtBaseline("after release");
}

// One read may return less than was asked for, so the loader has to go on until it has the full
// size. Taking the first piece for the whole would leave the rest of the block unfilled.
TEST_F(MotionDataTest, ReadsFromStreamsThatDeliverInPieces) {
  const std::vector<uint8_t> abyFile = BuildA1gFile(SampleFile());
  test_support::CPiecewiseStream stream(abyFile);
  CMotionData* pMotion = m_pScene->LoadMotionData(&stream);
  ASSERT_NE(pMotion, nullptr);
  EXPECT_EQ(std::memcmp(pMotion->GetBlock() + 48, abyFile.data() + 48, abyFile.size() - 48), 0);
  pMotion->Release();
  ExpectHeapAtBaseline("after release");
}

TEST_F(MotionDataTest, RefusesBadHeadersAndLeavesHeapAsItWas) {
  const std::vector<uint8_t> abyGood = BuildA1gFile(SampleFile());
  // The header gives the file size in units of 16 bytes, so dwUnits + 1 asks for 16 bytes more
  // than the stream has.
  const uint32_t dwUnits = static_cast<uint32_t>(abyGood.size() / 16);
  struct Case {
    const char* pszName;
    std::function<void(std::vector<uint8_t>&)> patch;
  };
  // Each case breaks one header field. The sizes probe the conversion to bytes: 2 units are 32
  // bytes, too few for a header, 0x08000000 units are exactly 2^31 bytes, and 0xFFFFFFFF units
  // times 16 no longer fit in 32 bits. The length 1.0e-05 is positive but smaller than the amount
  // taken off on loading, so it would end up negative.
  const Case aCases[] = {
      {"wrong magic", [](auto& f) { tools::A1gPutWord(f, 0, 0x4731414Du); }},
      {"wrong version", [](auto& f) { tools::A1gPutWord(f, 4, 0x30303332u); }},
      {"length below the reduction", [](auto& f) { tools::A1gPutFloat(f, tools::kA1gLengthField, 1.0e-05f); }},
      {"negative length", [](auto& f) { tools::A1gPutFloat(f, tools::kA1gLengthField, -1.0f); }},
      {"length not a number",
       [](auto& f) { tools::A1gPutFloat(f, tools::kA1gLengthField, std::numeric_limits<float>::quiet_NaN()); }},
      {"size 0", [](auto& f) { tools::A1gPutWord(f, tools::kA1gSizeField, 0); }},
      {"size below the header", [](auto& f) { tools::A1gPutWord(f, tools::kA1gSizeField, 2); }},
      {"size past the data", [dwUnits](auto& f) { tools::A1gPutWord(f, tools::kA1gSizeField, dwUnits + 1); }},
      {"size of 2 GiB", [](auto& f) { tools::A1gPutWord(f, tools::kA1gSizeField, 0x08000000u); }},
      {"size overflowing 32 bits", [](auto& f) { tools::A1gPutWord(f, tools::kA1gSizeField, 0xFFFFFFFFu); }},
  };
  for (const Case& test : aCases) {
    // A fresh copy for each case, so that it has just the one fault and a refusal can be put down
    // to it.
    std::vector<uint8_t> abyFile = abyGood;
    test.patch(abyFile);
    EXPECT_EQ(Load(abyFile), nullptr) << test.pszName;
    // Checked after every case, so a leak is reported with the name of the header that caused it.
    ExpectHeapAtBaseline(test.pszName);
  }
}

TEST_F(MotionDataTest, MotionLargerThanTheSceneHeapIsRefused) {
  // A scene asked for with no heap size is still created, but its heap has no room for this file.
  CScene* pSmall = CScene::Create(m_pDevice, 0, nullptr);
  ASSERT_NE(pSmall, nullptr);
  const uint32_t uUsed = pSmall->GetHeap()->GetUsedSize();
  const std::vector<uint8_t> abyFile = BuildA1gFile(SampleFile());
  // Keeps the test meaningful if SampleFile ever shrinks: a tiny file might fit.
  ASSERT_GT(abyFile.size(), 1024u);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
  EXPECT_EQ(pSmall->LoadMotionData(&stream), nullptr);
  // The failed request must leave the small heap's use as it was.
  EXPECT_EQ(pSmall->GetHeap()->GetUsedSize(), uUsed);
  pSmall->Release();
}

// The lowest length that is accepted: taking the reduction off leaves exactly 0. The header test
// has the other side of the limit, where 1.0e-05 is refused.
TEST_F(MotionDataTest, LengthEqualToTheReductionIsAcceptedAsZero) {
  A1gFile file = SampleFile();
  file.fLength = 1.1920928955078125e-05f;
  CMotionData* pMotion = Load(BuildA1gFile(file));
  ASSERT_NE(pMotion, nullptr);
  EXPECT_EQ(pMotion->GetLength(), 0.0f);
  pMotion->Release();
}

TEST_F(MotionDataTest, EveryTruncatedPrefixFailsAndFreesItsBlock) {
  const std::vector<uint8_t> abyFile = BuildA1gFile(SampleFile());
  // Covers each cut from no bytes to one byte short. Short prefixes end inside the header; longer
  // ones end in the data, when the block has already been allocated and must be given back.
  for (size_t n = 0; n < abyFile.size(); ++n) {
    EXPECT_EQ(Load(abyFile, n), nullptr) << n << " bytes";
    ExpectHeapAtBaseline(std::to_string(n) + " bytes");
  }
  // No stream at all is refused in the same way.
  EXPECT_EQ(m_pScene->LoadMotionData(nullptr), nullptr);
}

// --- checked access ------------------------------------------------------------------------

TEST_F(MotionDataTest, EntriesTracksAndCurvesOutsideTheBlockAreNotHandedOut) {
  // The builder reports the byte offsets of entries and tracks, so the patches hit the intended
  // words even if the file's layout shifts.
  A1gLayout layout;
  const std::vector<uint8_t> abyGood = BuildA1gFile(SampleFile(), &layout);
  const uint64_t nEntry0 = layout.aEntries[0].nOffset;
  const uint64_t nTrack6 = layout.aEntries[0].aTracks[6].nOffset;
  // Used as an offset, this is the first unit past the end of the block.
  const uint32_t dwUnits = static_cast<uint32_t>(abyGood.size() / 16);

  struct Case {
    const char* pszName;
    std::function<void(std::vector<uint8_t>&)> patch;
    uint32_t dwEntry;  // entry and track that must be refused
    uint32_t dwTrack;
  };
  // The patches follow the chain of references. The entry table starts at byte 32 with one word
  // per entry; a track reference lies at entry + 8 + 8 * index and counts from its entry; a curve
  // reference at track + 4 + 8 * index holds a key count and then an offset. Curve 9 is the last
  // of track 6, so all ten must be checked. Entry 0x40000000 needs a slot at 32 + 4 * 0x40000000,
  // which in 32 bits wraps round to 32 and would pass for entry 0.
  const Case aCases[] = {
      {"entry index past the block", [](auto&) {}, 100000, 0},
      {"entry index with a table slot overflowing 32 bits", [](auto&) {}, 0x40000000u, 0},
      {"entry offset past the block", [=](auto& f) { tools::A1gPutWord(f, 32, dwUnits); }, 0, 0},
      {"entry offset overflowing 32 bits", [](auto& f) { tools::A1gPutWord(f, 32, 0xFFFFFFFFu); }, 0, 0},
      {"track list past the block", [=](auto& f) { tools::A1gPutWord(f, nEntry0, 0xFFFFu); }, 0, 0},
      {"track index past the count", [](auto&) {}, 0, 7},
      {"track offset past the block",
       [=](auto& f) { tools::A1gPutWord(f, nEntry0 + 8 + 8 * 6, static_cast<uint32_t>(dwUnits)); }, 0, 6},
      {"track offset overflowing 32 bits", [=](auto& f) { tools::A1gPutWord(f, nEntry0 + 8 + 8 * 6, 0xFFFFFFFFu); },
       0, 6},
      {"unknown kind", [=](auto& f) { tools::A1gPutWord(f, nTrack6, 7); }, 0, 6},
      {"curve references past the block",
       [=](auto& f) {
         // Track 6 moved to the last 16 bytes: its ten curve references run past the end.
         tools::A1gPutWord(f, nEntry0 + 8 + 8 * 6, static_cast<uint32_t>((f.size() - 16 - nEntry0) / 16));
         // Puts a valid kind at the new place, so that the refusal comes from the curve references
         // and not from an unknown kind.
         tools::A1gPutWord(f, f.size() - 16, 6);
       },
       0, 6},
      {"curve offset past the block", [=](auto& f) { tools::A1gPutWord(f, nTrack6 + 4 + 8 * 9 + 4, dwUnits); }, 0, 6},
      {"key count past the block", [=](auto& f) { tools::A1gPutWord(f, nTrack6 + 4 + 8 * 9, 1000); }, 0, 6},
      {"key count overflowing 32 bits", [=](auto& f) { tools::A1gPutWord(f, nTrack6 + 4 + 8 * 9, 0xFFFFFFFFu); }, 0,
       6},
  };
  for (const Case& test : aCases) {
    std::vector<uint8_t> abyFile = abyGood;
    test.patch(abyFile);
    CMotionData* pMotion = Load(abyFile);
    // The load must succeed: only the header is checked there, and the references are checked when
    // a track is asked for.
    ASSERT_NE(pMotion, nullptr) << test.pszName;
    EXPECT_EQ(pMotion->GetTrack(test.dwEntry, test.dwTrack), nullptr) << test.pszName;
    // The rest of the motion stays usable.
    if (test.dwEntry == 0 && test.dwTrack == 6) {
      // Damage to one track must not take its neighbours with it.
      EXPECT_NE(pMotion->GetTrack(0, 5), nullptr) << test.pszName;
    }
    pMotion->Release();
  }
}

TEST_F(MotionDataTest, EntryOutsideTheBlockHasNoTracks) {
  A1gLayout layout;
  std::vector<uint8_t> abyFile = BuildA1gFile(SampleFile(), &layout);
  // Slot 1 of the entry table is at 32 + 4. The offset is so large that multiplying it by 16
  // overflows 32 bits.
  tools::A1gPutWord(abyFile, 36, 0xFFFFFFF0u);  // entry 1
  CMotionData* pMotion = Load(abyFile);
  ASSERT_NE(pMotion, nullptr);
  EXPECT_TRUE(pMotion->HasEntry(0));
  EXPECT_FALSE(pMotion->HasEntry(1));
  // A bad entry counts as having no tracks, so a loop over its count does nothing.
  EXPECT_EQ(pMotion->GetTrackCount(1), 0u);
  float afA[3] = {-1, -1, -1};
  // The outputs not asked for may be null. A failed sample leaves the others as they were.
  EXPECT_FALSE(pMotion->SampleEntry(1, 0, 0.5f, afA, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(afA[0], -1.0f);
  pMotion->Release();
}

// --- curves --------------------------------------------------------------------------------

TEST(MotionCurveTest, FindCurveSegmentAtTheBoundaries) {
  struct Case {
    std::vector<float> afTimes;
    float fTime;
    uint32_t uSegment;
    float fU;
  };
  // u is (t - start) / (end - start), where a segment ends at its key's time and starts at the one
  // before, or at 0. With keys {1, 2, 4}, t = 3 gives (3 - 2) / 2 = 0.5 and t = 6 gives (6 - 2) /
  // 2 = 2. A segment of no length cannot be divided by: u is 0 before its time and 1 from it on.
  // With keys {1, 1, 3}, t = 1 passes over the empty segment 1 and starts segment 2.
  const Case aCases[] = {
      {{1, 2, 4}, 0.0f, 0, 0.0f},     // start of the first segment
      {{1, 2, 4}, 0.25f, 0, 0.25f},   // before the first key: u = t / time[0]
      {{1, 2, 4}, 1.0f, 1, 0.0f},     // exactly on a key: the next segment at u = 0
      {{1, 2, 4}, 1.5f, 1, 0.5f},     // between keys
      {{1, 2, 4}, 3.0f, 2, 0.5f},
      {{1, 2, 4}, 4.0f, 2, 1.0f},     // on the last key: stays on the last segment
      {{1, 2, 4}, 6.0f, 2, 2.0f},     // past the end: the last segment, not clamped in time
      {{1, 2, 4}, -1.0f, 0, -1.0f},   // before zero
      {{1, 1, 3}, 0.5f, 0, 0.5f},     // equal key times
      {{1, 1, 3}, 1.0f, 2, 0.0f},
      {{1, 2, 2}, 2.0f, 2, 1.0f},     // equal last key times: no division by zero
      {{1, 2, 2}, 5.0f, 2, 1.0f},
      {{0, 1}, -0.5f, 0, 0.0f},       // a first segment of no length
      {{0}, 0.0f, 0, 1.0f},
      {{2}, 1.0f, 0, 0.5f},           // a single key
  };
  for (const Case& test : aCases) {
    // A value that no case expects, so a u that was never written is noticed.
    float fU = -99.0f;
    const uint32_t uSegment =
        FindCurveSegment(static_cast<uint32_t>(test.afTimes.size()), test.afTimes.data(), test.fTime, &fU);
    EXPECT_EQ(uSegment, test.uSegment) << "t=" << test.fTime << " keys " << test.afTimes.size();
    EXPECT_FLOAT_EQ(fU, test.fU) << "t=" << test.fTime << " keys " << test.afTimes.size();
  }
  float fU = 0.0f;
  const float afTimes[] = {1, 2};
  // A time that is not a number ends up on the last segment, a valid index, so the caller can
  // still read its key.
  EXPECT_EQ(FindCurveSegment(2, afTimes, std::numeric_limits<float>::quiet_NaN(), &fU), 1u);
  // With no keys the times are not read and may be null; the answer is segment 0 with u = 0.
  EXPECT_EQ(FindCurveSegment(0, nullptr, 1.0f, &fU), 0u);
  EXPECT_EQ(fU, 0.0f);
}

TEST_F(MotionDataTest, EvaluateCurveUsesTheSegmentsCubic) {
  A1gFile file;
  file.fLength = 4.0f;
  A1gEntry entry;
  // The same cubics over three sets of key times: distinct ones, an empty middle segment and an
  // empty last segment.
  entry.aTracks = {ThreeKeyTrack(1, 2, 4), ThreeKeyTrack(1, 1, 3), ThreeKeyTrack(1, 2, 2)};
  file.aEntries = {entry};
  CMotionData* pMotion = Load(BuildA1gFile(file));
  ASSERT_NE(pMotion, nullptr);

  struct Case {
    uint32_t dwTrack;
    float fTime;
    float fValue;  // key 0: u + 10, key 1: 2u + 20, key 2: u³ + u² + u + 30
  };
  // On track 0, t = 3 is u = 0.5 of key 2: 0.125 + 0.25 + 0.5 + 30 = 30.875. At t = 6, u is 2 and
  // the cubic runs on to 8 + 4 + 2 + 30 = 44, as the time is not clamped here, and t = -1 gives -1
  // + 10 = 9. On track 2 the last segment is empty, so u stays at 1 and the value at 33 however
  // late the time.
  const Case aCases[] = {
      {0, 0.0f, 10.0f},     {0, 0.25f, 10.25f}, {0, 1.0f, 20.0f},  {0, 1.5f, 21.0f},
      {0, 2.0f, 30.0f},     {0, 3.0f, 30.875f}, {0, 4.0f, 33.0f},  {0, 6.0f, 44.0f},
      {0, -1.0f, 9.0f},     {1, 1.0f, 30.0f},   {1, 2.0f, 30.875f}, {2, 2.0f, 33.0f},
      {2, 9.0f, 33.0f},
  };
  for (const Case& test : aCases) {
    const S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, test.dwTrack);
    ASSERT_NE(pTrack, nullptr);
    EXPECT_FLOAT_EQ(EvaluateCurve(pTrack, 0, test.fTime), test.fValue) << "track " << test.dwTrack << " t=" << test.fTime;
  }
  // Curve numbers beyond the kind's curves read nothing.
  EXPECT_EQ(EvaluateCurve(pMotion->GetTrack(0, 0), 3, 1.0f), 0.0f);
  pMotion->Release();
}

// --- sampling ------------------------------------------------------------------------------

TEST_F(MotionDataTest, SampleBoneTrackOfEveryKind) {
  CMotionData* pMotion = Load(BuildA1gFile(SampleFile()));
  ASSERT_NE(pMotion, nullptr);

  // Rest poses of three nodes; the samples of node 2 fall back on its parts.
  S_MODEL_REST_POSE aRest[3] = {};
  // The fields are scale, parent, rotation and position. Only record 2 is filled in, the one for
  // the node that is sampled.
  aRest[2] = S_MODEL_REST_POSE{{9, 9, 9}, 1, {0, 0, 0, 1}, {5, 6, 7, 1}};
  // The sample is judged by address: a part the track lacks must point into this record, not at a
  // copy of it.
  const void* pRestScale = aRest[2].afScale;
  const void* pRestRotation = aRest[2].afRotation;
  const void* pRestPosition = aRest[2].afPosition;

  // At t = 0.5 curve c reads c + 1. Quaternions: (1,2,3,4)/√30, (4,5,6,7)/√126.
  const float r30 = 1.0f / std::sqrt(30.0f);
  // The squares 16 + 25 + 36 + 49 add up to 126; a quaternion read from the curves is scaled to
  // length 1.
  const float r126 = 1.0f / std::sqrt(126.0f);
  struct Case {
    uint32_t dwKind;
    int32_t nResult;
    bool bScale, bRotation, bPosition;  // taken from the sample
    S_VECTOR4 vScale, vRotation, vPosition;
  };
  // The result tells how to read the rotation: 0 when the track gave angles, 1 otherwise, also
  // when the rotation comes from the rest pose. Curves are used in the order scale, rotation,
  // position, so the position's first value depends on what precedes it: 4 after three angles, 5
  // after a quaternion and 8 after scale and quaternion.
  const Case aCases[] = {
      {0, 1, false, false, false, {}, {}, {}},
      {1, 0, false, true, false, {}, {1, 2, 3, -7}, {}},
      {2, 1, false, true, false, {}, {1 * r30, 2 * r30, 3 * r30, 4 * r30}, {}},
      {3, 0, false, true, true, {}, {1, 2, 3, -7}, {4, 5, 6, -7}},
      {4, 1, false, true, true, {}, {1 * r30, 2 * r30, 3 * r30, 4 * r30}, {5, 6, 7, -7}},
      {5, 0, true, true, true, {1, 2, 3, -7}, {4, 5, 6, -7}, {7, 8, 9, -7}},
      {6, 1, true, true, true, {1, 2, 3, -7}, {4 * r126, 5 * r126, 6 * r126, 7 * r126}, {8, 9, 10, -7}},
  };
  for (const Case& test : aCases) {
    S_MOTION_SAMPLE sample;
    // Words a kind does not write keep what they held (-7).
    sample.vScale = sample.vRotation = sample.vPosition = S_VECTOR4{-7, -7, -7, -7};
    const S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, test.dwKind);
    ASSERT_NE(pTrack, nullptr);
    EXPECT_EQ(SampleBoneTrack(&sample, pTrack, 2, 0.5f, aRest), test.nResult) << "kind " << test.dwKind;
    EXPECT_EQ(sample.dwNode, 2u);
    // Each pointer leads either into the sample itself or into aRest, so both must stay in place
    // while the sample is in use.
    EXPECT_EQ(static_cast<const void*>(sample.pScale), test.bScale ? &sample.vScale : pRestScale)
        << "kind " << test.dwKind;
    EXPECT_EQ(static_cast<const void*>(sample.pRotation), test.bRotation ? &sample.vRotation : pRestRotation)
        << "kind " << test.dwKind;
    EXPECT_EQ(static_cast<const void*>(sample.pPosition), test.bPosition ? &sample.vPosition : pRestPosition)
        << "kind " << test.dwKind;
    // All four words are compared: a part with three values must leave the fourth at -7, while a
    // quaternion must write it.
    auto expectVector = [&](const S_VECTOR4& vGot, const S_VECTOR4& vWant, const char* pszPart) {
      EXPECT_NEAR(vGot.x, vWant.x, 1e-6f) << "kind " << test.dwKind << " " << pszPart;
      EXPECT_NEAR(vGot.y, vWant.y, 1e-6f) << "kind " << test.dwKind << " " << pszPart;
      EXPECT_NEAR(vGot.z, vWant.z, 1e-6f) << "kind " << test.dwKind << " " << pszPart;
      EXPECT_NEAR(vGot.w, vWant.w, 1e-6f) << "kind " << test.dwKind << " " << pszPart;
    };
    // A part taken from the rest pose has no values in the sample to compare; the address check
    // covers it.
    if (test.bScale) expectVector(sample.vScale, test.vScale, "scale");
    if (test.bRotation) expectVector(sample.vRotation, test.vRotation, "rotation");
    if (test.bPosition) expectVector(sample.vPosition, test.vPosition, "position");
  }

  // A camera track drives no bone part.
  S_MOTION_SAMPLE sample{};
  // The track is valid but has no scale, rotation or position of a bone, so the rest pose stands
  // and the result is 1, as for kind 0.
  EXPECT_EQ(SampleBoneTrack(&sample, pMotion->GetTrack(1, 0), 2, 0.5f, aRest), 1);
  EXPECT_EQ(static_cast<const void*>(sample.pRotation), pRestRotation);
  pMotion->Release();
}

TEST_F(MotionDataTest, QuaternionOfCurvesWithoutKeysIsTheIdentity) {
  A1gFile file;
  file.fLength = 1.0f;
  A1gEntry entry;
  A1gTrack track;
  track.dwKind = kMotionTrackQuat;
  // The track still has its four curve references, each with a key count of 0, so it passes the
  // checks in GetTrack.
  track.aCurves.resize(4);  // no keys at all
  entry.aTracks = {track};
  file.aEntries = {entry};
  CMotionData* pMotion = Load(BuildA1gFile(file));
  ASSERT_NE(pMotion, nullptr);
  const S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, 0);
  ASSERT_NE(pTrack, nullptr);
  // A curve without keys reads 0. Four of them make a quaternion of length 0, which cannot be
  // scaled to length 1.
  EXPECT_EQ(EvaluateCurve(pTrack, 0, 0.5f), 0.0f);

  const S_MODEL_REST_POSE aRest[1] = {{{1, 1, 1}, -1, {0, 0, 0, 1}, {0, 0, 0, 1}}};
  S_MOTION_SAMPLE sample{};
  EXPECT_EQ(SampleBoneTrack(&sample, pTrack, 0, 0.5f, aRest), 1);
  EXPECT_EQ(sample.vRotation.x, 0.0f);
  EXPECT_EQ(sample.vRotation.y, 0.0f);
  EXPECT_EQ(sample.vRotation.z, 0.0f);
  // The sample was zeroed beforehand, so this 1 was written by the sampling: it puts in the
  // identity and avoids dividing by zero.
  EXPECT_EQ(sample.vRotation.w, 1.0f);
  pMotion->Release();
}

TEST_F(MotionDataTest, SampleEntryEvaluatesCameraTracks) {
  CMotionData* pMotion = Load(BuildA1gFile(SampleFile()));
  ASSERT_NE(pMotion, nullptr);

  struct Out {
    // The outputs start at -1, which marks those that a call did not write.
    float afA[3] = {-1, -1, -1};
    float afB[3] = {-1, -1, -1};
    float f0 = -1, f1 = -1, f2 = -1;
  };
  // Kind 101 at t = 0.5: curve c reads c + 1; the third scalar is not written.
  Out out;
  // Curves 0 to 2 go to the first vector, 3 to 5 to the second, and 6 and 7 to the first two
  // scalars.
  EXPECT_TRUE(pMotion->SampleEntry(1, 0, 0.5f, out.afA, out.afB, &out.f0, &out.f1, &out.f2));
  EXPECT_FLOAT_EQ(out.afA[0], 1.0f);
  EXPECT_FLOAT_EQ(out.afA[1], 2.0f);
  EXPECT_FLOAT_EQ(out.afA[2], 3.0f);
  EXPECT_FLOAT_EQ(out.afB[0], 4.0f);
  EXPECT_FLOAT_EQ(out.afB[1], 5.0f);
  EXPECT_FLOAT_EQ(out.afB[2], 6.0f);
  EXPECT_FLOAT_EQ(out.f0, 7.0f);
  EXPECT_FLOAT_EQ(out.f1, 8.0f);
  EXPECT_EQ(out.f2, -1.0f);

  // Kind 102 also writes the third scalar; the time is not clamped (t = 4: u = 2,
  // curve c reads c + 8; t = -2: u = -1, curve c reads c - 4).
  Out extra;
  EXPECT_TRUE(pMotion->SampleEntry(1, 1, 4.0f, extra.afA, extra.afB, &extra.f0, &extra.f1, &extra.f2));
  EXPECT_FLOAT_EQ(extra.afA[0], 8.0f);
  EXPECT_FLOAT_EQ(extra.afB[2], 13.0f);
  EXPECT_FLOAT_EQ(extra.f0, 14.0f);
  // The third scalar is curve 8: 8 + 8 = 16 at t = 4, and 8 - 4 = 4 at t = -2.
  EXPECT_FLOAT_EQ(extra.f2, 16.0f);
  // Null outputs are skipped, and the ones after them still get their own curves.
  EXPECT_TRUE(pMotion->SampleEntry(1, 1, -2.0f, extra.afA, nullptr, nullptr, nullptr, &extra.f2));
  EXPECT_FLOAT_EQ(extra.afA[0], -4.0f);
  EXPECT_FLOAT_EQ(extra.f2, 4.0f);

  // Bone tracks and missing tracks write nothing.
  Out none;
  // Track 3 of entry 0 exists but belongs to a bone, so the call reports false just as it does for
  // a missing track.
  EXPECT_FALSE(pMotion->SampleEntry(0, 3, 0.5f, none.afA, none.afB, &none.f0, &none.f1, &none.f2));
  // Entry 1 has tracks 0 and 1 only.
  EXPECT_FALSE(pMotion->SampleEntry(1, 2, 0.5f, none.afA, none.afB, &none.f0, &none.f1, &none.f2));
  EXPECT_EQ(none.afA[0], -1.0f);
  EXPECT_EQ(none.afB[0], -1.0f);
  EXPECT_EQ(none.f0, -1.0f);
  pMotion->Release();
}

TEST_F(MotionDataTest, CurveCountsOfTheKinds) {
  // Angles take three curves and a quaternion four; position and scale add three each. Kind 6 has
  // all three parts with a quaternion: 3 + 4 + 3 = 10.
  const int32_t anWant[] = {0, 3, 4, 6, 7, 9, 10};
  for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(GetMotionCurveCount(k), anWant[k]) << k;
  EXPECT_EQ(GetMotionCurveCount(101), 8);
  EXPECT_EQ(GetMotionCurveCount(102), 9);
  // An unknown kind gives -1 and not 0, because 0 is a valid count for kind 0. The values 7 and
  // 100 lie right beside the known ranges.
  EXPECT_EQ(GetMotionCurveCount(7), -1);
  EXPECT_EQ(GetMotionCurveCount(100), -1);
}

}  // namespace
}  // namespace zeb2
