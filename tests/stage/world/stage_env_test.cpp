// The stage environment: the file that fills the ten-record table (whole records
// only, counts the table cannot hold accepted and ignored), the stage-to-record table,
// the set-up from the archive, blending and the timed request queue, and where Apply
// puts each record field.
#include "stage/world/stage_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/save/game_data.h"
#include "app/archive/link_data_archive.h"
#include "battle/services/battle_effect_services.h"
#include "engine/scene/battle_light_set.h"
#include "tests/support/doubles/battle_effect_services_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/stage/stage_env_writer.h"

namespace {

using StageEnv::CStageEnvLightObject;

// Compares raw bytes, so a stored record has to match bit for bit: 0.0 and -0.0 count as different
// here.
bool SameRecord(const S_STAGE_ENV_RECORD& a, const S_STAGE_ENV_RECORD& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Records told apart by their floats: record k starts at 1000 k.
std::vector<S_STAGE_ENV_RECORD> MakeRecords(uint32_t dwCount) {
  std::vector<S_STAGE_ENV_RECORD> records;
  // Index 0 starts at 1000 and index 9 at 10000. The index also goes in as the moon mode and the
  // cloud backdrop number, which is how the set-up test below recognises record 9 by its backdrop
  // numbers.
  for (uint32_t k = 0; k < dwCount; ++k) records.push_back(MakeStageEnvRecord(1000.0f * static_cast<float>(k + 1), k, k));
  return records;
}

// Counts the tint calls and keeps the arguments of the latest one. The count is what later shows
// that a second Apply made no call.
class CTintRecorder : public CBattleEffectServicesDouble {
 public:
  bool SetPostEffectTint(const float (&vColour)[4], uint8_t byFlag0, uint8_t byFlag1, bool bEntriesOn) override {
    ++m_nCalls;
    std::memcpy(m_vColour, vColour, sizeof m_vColour);
    m_abyFlag[0] = byFlag0;
    m_abyFlag[1] = byFlag1;
    m_bEntriesOn = bEntriesOn;
    return true;
  }
  int m_nCalls = 0;
  float m_vColour[4] = {};
  uint8_t m_abyFlag[2] = {};
  bool m_bEntriesOn = false;
};

// The record table is global state, so the fixture resets it both before and after a test. Test
// bodies may then overwrite records without a later test seeing them.
class StageEnvTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    StageEnv::ResetStageEnvTable();
  }
  void TearDown() override {
    // The Apply test registers a recorder that lives in its own body, so the pointer has to be
    // dropped before another test starts.
    RegisterBattleEffectServices(nullptr);
    CloseLinkDataArchive();
    StageEnv::ResetStageEnvTable();
    ArchiveTestBase::TearDown();
  }
  void OpenWithEnvFile(const CStageEnvWriter& env) {
    CLinkDataWriter archive;
    archive.SetPlain(StageEnv::kEnvFileId, env.Build());
    WriteArchive(archive);
    ASSERT_TRUE(OpenLinkDataArchive());
  }
};

TEST_F(StageEnvTest, FileFillsLeadingPositionsAndIgnoresCountsTheTableCannotHold) {
  // A copy, because the read that follows rewrites the table. Position 5 lies past the three
  // records the file holds, so it must come out unchanged.
  const S_STAGE_ENV_RECORD builtIn = StageEnv::GetStageEnvTable()[5];
  CStageEnvWriter three;
  three.m_Records = MakeRecords(3);
  const std::vector<uint8_t> file = three.Build();
  ASSERT_TRUE(StageEnv::ReadStageEnvFile(file.data(), static_cast<uint32_t>(file.size())));
  for (uint32_t k = 0; k < 3; ++k) EXPECT_TRUE(SameRecord(StageEnv::GetStageEnvTable()[k], three.m_Records[k])) << k;
  EXPECT_TRUE(SameRecord(StageEnv::GetStageEnvTable()[5], builtIn)) << "positions the file does not fill keep theirs";

  // Counts 0 and 11 are accepted and change nothing, even with records behind them.
  for (uint32_t dwCount : {0u, 11u}) {
    CStageEnvWriter odd;
    odd.m_Records = MakeRecords(11);
    // Record 0 of MakeRecords(11) equals record 0 of MakeRecords(3), so storing it by mistake
    // would go unnoticed. The value -7 makes the two differ and gives the comparison below
    // something to detect.
    odd.m_Records[0].fLightC = -7.0f;
    odd.m_dwCountOverride = dwCount;
    const std::vector<uint8_t> oddFile = odd.Build();
    EXPECT_TRUE(StageEnv::ReadStageEnvFile(oddFile.data(), static_cast<uint32_t>(oddFile.size()))) << dwCount;
    EXPECT_TRUE(SameRecord(StageEnv::GetStageEnvTable()[0], three.m_Records[0])) << dwCount;
  }
}

TEST_F(StageEnvTest, EveryTruncatedPrefixFailsAfterStoringTheWholeRecordsBeforeIt) {
  CStageEnvWriter writer;
  writer.m_Records = MakeRecords(2);
  const std::vector<uint8_t> file = writer.Build();
  const S_STAGE_ENV_RECORD builtIn = StageEnv::GetStageEnvTable()[0];
  // Sizes below the header plus one record leave the table as built in. From there to one byte
  // short of the end, record 0 is stored and record 1 is not. The read fails at both, so a failed
  // read can leave a partly filled table.
  for (size_t nSize = 0; nSize < file.size(); ++nSize) {
    StageEnv::ResetStageEnvTable();
    // A copy of exactly the prefix, so a read past it is caught.
    std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nSize));
    EXPECT_FALSE(StageEnv::ReadStageEnvFile(prefix.data(), static_cast<uint32_t>(nSize))) << nSize;
    const bool bFirstWhole = nSize >= StageEnv::kFileHeaderSize + sizeof(S_STAGE_ENV_RECORD);
    EXPECT_TRUE(SameRecord(StageEnv::GetStageEnvTable()[0], bFirstWhole ? writer.m_Records[0] : builtIn)) << nSize;
    EXPECT_FALSE(SameRecord(StageEnv::GetStageEnvTable()[1], writer.m_Records[1])) << nSize;
  }
  EXPECT_FALSE(StageEnv::ReadStageEnvFile(nullptr, 0));
}

TEST_F(StageEnvTest, StagesMapToTheirRecords) {
  // The index is the stage and the value a position in the ten-record table. Stage 14 is the one
  // entry that gives 9, the last position, and the set-up test relies on it.
  static constexpr uint32_t kExpected[23] = {0, 2, 4, 1, 5, 1, 6, 5, 4, 3, 8, 7, 3, 7, 9, 0, 4, 5, 0, 1, 4, 5, 4};
  for (int32_t s = 0; s < 23; ++s) EXPECT_EQ(GetStageEnvRecord(s), kExpected[s]) << "stage " << s;
  EXPECT_EQ(GetStageEnvRecord(15), GetStageEnvRecord(0));
  EXPECT_EQ(GetStageEnvRecord(18), GetStageEnvRecord(0));
  // Numbers outside 0 to 22 fall back to position 0, which is also the real answer for stages 0,
  // 15 and 18. A result of 0 therefore does not tell an unknown stage apart.
  for (int32_t s : {-1, 23, 99, INT32_MIN}) EXPECT_EQ(GetStageEnvRecord(s), 0u) << "stage " << s;
}

TEST_F(StageEnvTest, SetupTakesTheStagesRecordFromTheArchiveOrStaysAsConstructed) {
  // Without the file: not set up, no queue nodes, states from table position 0.
  {
    CLinkDataWriter empty;
    WriteArchive(empty);
    ASSERT_TRUE(OpenLinkDataArchive());
    CStageEnvironment env;
    env.Setup(14);
    EXPECT_EQ(env.GetRequestQueue().GetCapacity(), 0u);
    EXPECT_TRUE(SameRecord(env.GetCurrentState().m_Record, StageEnv::GetStageEnvTable()[0]));
    // The modes tell the two outcomes apart. As constructed, the base has mode 1 and the current
    // state mode 0; after a successful Setup the current state is copied from the base and has
    // mode 1 too.
    EXPECT_EQ(env.GetBaseState().m_nMode, 1u);
    EXPECT_EQ(env.GetCurrentState().m_nMode, 0u);
    CloseLinkDataArchive();
  }
  CStageEnvWriter writer;
  writer.m_Records = MakeRecords(10);
  OpenWithEnvFile(writer);
  CStageEnvironment env;
  env.Setup(14);
  EXPECT_EQ(env.GetRequestQueue().GetCapacity(), CStageEnvironment::kQueueCapacity);
  EXPECT_TRUE(env.DeletesFinishedRequests());
  const CStageEnvLightObject& base = env.GetBaseState();
  const CStageEnvLightObject& current = env.GetCurrentState();
  EXPECT_TRUE(SameRecord(base.m_Record, writer.m_Records[9]));
  EXPECT_EQ(base.m_nBackdropFrom, 9u);
  EXPECT_EQ(base.m_nBackdropTo, 9u);
  EXPECT_EQ(current.m_nMode, 1u) << "the current state is a copy of the base";
  EXPECT_TRUE(SameRecord(current.m_Record, base.m_Record));
  EXPECT_EQ(current.m_nBackdropTo, 9u);
}

TEST_F(StageEnvTest, BlendMixesFloatsAndSwitchesAtOneHalf) {
  CStageEnvLightObject a, b, out;
  a.m_Record = MakeStageEnvRecord(0.0f, 0, 1);
  a.m_Record.abyPostFlag[0] = 1;
  b.m_Record = MakeStageEnvRecord(100.0f, 3, 7);
  b.m_Record.abyPostFlag[1] = 1;
  b.m_Record.dwSwitchedWord = 42;

  BlendStageEnv(&out, a, b, 0.25f);
  // The floats of a and b lie 100 apart, so a factor of 0.25 adds 25 to a's value: 0 + 0.25 × 100
  // = 25. The switched fields still come from a, as 0.25 is below one half.
  EXPECT_FLOAT_EQ(out.m_Record.vLightA.x, 25.0f);
  EXPECT_FLOAT_EQ(out.m_Record.avDirection[1][0].z, a.m_Record.avDirection[1][0].z + 25.0f);
  EXPECT_FLOAT_EQ(out.m_Record.vPostTint.w, a.m_Record.vPostTint.w + 25.0f);
  EXPECT_FLOAT_EQ(out.m_Record.fLightC, a.m_Record.fLightC) << "the light value is not blended";
  EXPECT_EQ(out.m_Record.dwMoonMode, 0u);
  EXPECT_EQ(out.m_Record.abyPostFlag[0], 1);
  EXPECT_FLOAT_EQ(out.m_fBlend, 0.25f);

  BlendStageEnv(&out, a, b, 0.5f);
  EXPECT_EQ(out.m_Record.dwMoonMode, 3u) << "0.5 already takes the second's switched fields";
  EXPECT_EQ(out.m_Record.dwCloudBackdrop, 7u);
  EXPECT_EQ(out.m_Record.abyPostFlag[0], 0);
  EXPECT_EQ(out.m_Record.abyPostFlag[1], 1);
  EXPECT_EQ(out.m_Record.dwSwitchedWord, 42u);
  EXPECT_FLOAT_EQ(out.m_Record.fLightC, a.m_Record.fLightC);
  EXPECT_EQ(out.m_nBackdropFrom, 1u);
  EXPECT_EQ(out.m_nBackdropTo, 7u);

  // The output may be one of the inputs.
  BlendStageEnv(&a, a, b, 1.0f);
  EXPECT_FLOAT_EQ(a.m_Record.vLightA.x, 100.0f);
  // This call has just overwritten a's record, whose backdrop is now b's 7. Still getting 1 shows
  // that the starting number is read before the output is written; the reverse order would give 7.
  EXPECT_EQ(a.m_nBackdropFrom, 1u);
}

TEST_F(StageEnvTest, StepRunsTheFirstBlendRequestToItsEndAndDeletesIt) {
  CStageEnvWriter writer;
  writer.m_Records = MakeRecords(1);
  OpenWithEnvFile(writer);
  CStageEnvironment env;
  env.Setup(0);

  auto* pOther = new CStageEnvLightObject;  // not a blend: passed over, stays queued
  pOther->m_nMode = 2;
  auto* pRequest = new CStageEnvLightObject;
  pRequest->m_nMode = 1;
  pRequest->m_fDuration = 10 * CStageEnvironment::kFrameTime;
  pRequest->m_Record = MakeStageEnvRecord(5000.0f, 3, 4);
  // The queue holds the request as a pointer cast to an integer, and the environment becomes its
  // owner: it deletes a finished request, and its destructor deletes those left. The test must not
  // delete either one.
  ASSERT_NE(env.GetRequestQueue().PushBack(reinterpret_cast<uintptr_t>(pOther)), nullptr);
  ASSERT_NE(env.GetRequestQueue().PushBack(reinterpret_cast<uintptr_t>(pRequest)), nullptr);

  env.Step();
  // Step looks for the first request with mode 1, takes it out of the queue and starts it at the
  // current clock, hence a blend of 0 in this frame. The mode 2 request ahead of it keeps its
  // place.
  EXPECT_EQ(env.GetActiveRequest(), pRequest);
  EXPECT_EQ(env.GetRequestQueue().GetCount(), 1u);
  EXPECT_FLOAT_EQ(pRequest->m_fStartTime, env.GetClock());
  EXPECT_FLOAT_EQ(env.GetCurrentState().m_fBlend, 0.0f);

  // Five more frames out of ten give 5 / 10 = 0.5, the factor at which the switched fields change
  // over, so the moon mode goes from record 0's 0 to the request's 3.
  for (int i = 0; i < 5; ++i) env.Step();
  EXPECT_NEAR(env.GetCurrentState().m_fBlend, 0.5f, 1e-4f);
  EXPECT_EQ(env.GetCurrentState().m_Record.dwMoonMode, 3u);
  EXPECT_TRUE(SameRecord(env.GetBaseState().m_Record, writer.m_Records[0])) << "the base holds until the end";

  // Float clocks: run until the request is gone, within a few frames of the duration.
  int nSteps = 0;
  // About five frames remain. Summing frame times in floats can shift the end, so 4 steps are
  // accepted, and the limit of 10 ends the loop even if the request does not finish.
  while (env.GetActiveRequest() != nullptr && nSteps < 10) {
    env.Step();
    ++nSteps;
  }
  ASSERT_EQ(env.GetActiveRequest(), nullptr);
  EXPECT_GE(nSteps, 4);
  // Compared with a newly made record because pRequest has been deleted by now and must not be
  // read.
  EXPECT_TRUE(SameRecord(env.GetBaseState().m_Record, MakeStageEnvRecord(5000.0f, 3, 4)));
  EXPECT_TRUE(SameRecord(env.GetCurrentState().m_Record, env.GetBaseState().m_Record));
  EXPECT_EQ(env.GetRequestQueue().GetCount(), 1u) << "the other request stays; the destructor deletes it";
}

TEST_F(StageEnvTest, ApplyPutsEachRecordFieldInItsPlace) {
  CStageEnvWriter writer;
  writer.m_Records = MakeRecords(1);
  writer.m_Records[0].abyPostFlag[1] = 1;
  OpenWithEnvFile(writer);
  CStageEnvironment env;
  env.Setup(0);
  const S_STAGE_ENV_RECORD& r = writer.m_Records[0];

  zeb2::CBattleLightSet lights;
  lights.Setup(2);
  const S_VECTOR4 vView0Before = lights.GetViewLight(0)[3];
  S_VECTOR4 vGround{};
  CTintRecorder tint;
  RegisterBattleEffectServices(&tint);
  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
  env.Apply(1, S_STAGE_ENV_APPLY_TARGETS{&lights, &vGround});

  const auto Normalised = [](const S_VECTOR4& v, uint32_t c) {
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float af[4] = {v.x / fLength, v.y / fLength, v.z / fLength, v.w};
    return af[c];
  };
  // Indexing moves 0x10 bytes at a time, so pView[3] is the vector at 0x30. In the record,
  // avDirection and avColour are indexed by environment, then light; in the environment,
  // avDirectional is indexed by light, then by 0 for the direction or 1 for the colour.
  const S_VECTOR4* pView = lights.GetViewLight(1);
  struct S_CASE {
    const char* pszWhere;
    float fGot;
    float fExpected;
  } const aCases[] = {
      {"view light 1 vector 0x30 <- 0x00", pView[3].y, r.vLightA.y},
      {"view light 1 vector 0x20 <- 0x10", pView[2].w, r.vLightB.w},
      {"view light 1 value <- 0x20", pView[1].w, r.fLightC},
      {"environment 0 ambient <- 0x30", lights.GetEnvironment(0)->vAmbient.z, r.avViewLight[0].z},
      {"environment 1 ambient <- 0x40", lights.GetEnvironment(1)->vAmbient.x, r.avViewLight[1].x},
      {"environment 0 light 1 direction <- 0x60", lights.GetEnvironment(0)->avDirectional[1][0].x,
       Normalised(r.avDirection[0][1], 0)},
      {"environment 1 light 0 direction w kept <- 0x70", lights.GetEnvironment(1)->avDirectional[0][0].w,
       r.avDirection[1][0].w},
      {"environment 1 light 1 colour <- 0xc0", lights.GetEnvironment(1)->avDirectional[1][1].y, r.avColour[1][1].y},
      {"near ground colour <- 0xd0", vGround.w, r.vNearGroundColour.w},
      {"post tint <- 0xe0", tint.m_vColour[2], r.vPostTint.z},
  };
  for (const S_CASE& c : aCases) EXPECT_FLOAT_EQ(c.fGot, c.fExpected) << c.pszWhere;
  EXPECT_NEAR(lights.GetEnvironment(0)->avDirectional[0][0].y, Normalised(r.avDirection[0][0], 1), 1e-6f);
  EXPECT_FLOAT_EQ(lights.GetEnvironment(0)->vAmbient.w, 1.0f) << "the ambient's w is kept";
  EXPECT_FLOAT_EQ(lights.GetViewLight(0)[3].y, vView0Before.y) << "other view light records are left";
  EXPECT_EQ(tint.m_nCalls, 1);
  EXPECT_EQ(tint.m_abyFlag[0], 0);
  EXPECT_EQ(tint.m_abyFlag[1], 1);
  EXPECT_TRUE(tint.m_bEntriesOn) << "either flag turns the tint entries on";

  // Post effects off: no tint.
  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  env.Apply(0, S_STAGE_ENV_APPLY_TARGETS{&lights, nullptr});
  EXPECT_EQ(tint.m_nCalls, 1);
  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
}

}  // namespace
