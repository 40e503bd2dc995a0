// Command records without threads: half sizes, the writer's checks (room, eight opcodes,
// refused commands leave nothing), every opcode run against the operation it names,
// halves stopped at unknown opcodes and damaged records, the pose-scratch bound, and
// cloth commands run in place without a cloth channel.
#include "engine/scene/channels/worker_channel.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/cloth/cloth_ponytail.h"
#include "tests/engine/scene/channels/worker_channel_fixture.h"

namespace zeb2 {
namespace {

using namespace worker_channel_test;

// Follows command records from sizing through writing to running, all on the test's own thread.
// ComputeCommandHalfSize is checked by itself; then a CModelCommandWriter fills an OwnHalf, whose
// bytes and counters are inspected directly or handed to CModelCommandRunner::RunHalf. The runner
// tests judge the result by its effect on a model: where possible the same operation is called
// directly on a second, identically opened model and the two are compared byte for byte. Operands
// are referenced by pointer, so they have to stay alive until the half has run.
TEST(CommandHalfSizeTest, CountsAreWeightedByTheirOperandWords) {
  struct Case {
    const char* pszName;
    std::vector<std::pair<uint32_t, uint32_t>> counts;  // index, value
    uint32_t dwExpected;
  };
  // The sums are rounded up to a multiple of 16: 56 becomes 64, 56 + 7 × 8 = 112 already is one,
  // and 56 + 12 × 8 = 152 becomes 160. The last case asks for more bytes than 32 bits can hold and
  // expects 0.
  const Case aCases[] = {
      {"nothing", {}, 0},
      {"one record", {{0, 1}}, 64},                        // header and alignment: 56
      {"a record and a blend", {{0, 1}, {3, 1}}, 112},     // + 7 words of 8 bytes
      {"unweighted counts", {{9, 100}, {11, 100}}, 0},
      {"every count once", {{0, 1}, {1, 1}, {2, 1}, {4, 1}, {18, 1}}, 160},  // 56 + 8 × (3 + 6 + 1 + 2)
      {"too many", {{0, 0xFFFFFFFFu}}, 0},
  };
  for (const Case& c : aCases) {
    uint32_t adw[19] = {};
    for (auto [i, v] : c.counts) adw[i] = v;
    EXPECT_EQ(ComputeCommandHalfSize(adw), c.dwExpected) << c.pszName;
  }
}

TEST(CommandWriterTest, RecordsAndCommandsAreRefusedWholeWhenTheyDoNotFit) {
  // 60 bytes: a 48-byte header, one 8-byte pointer operand, and 4 bytes that are too few for a
  // second pointer.
  OwnHalf own(48 + 8 + 4);
  CModelCommandWriter w;
  w.SetHalf(&own.half);
  S_MODEL_OBJECT object;
  EXPECT_FALSE(w.ResetToBindPose()) << "no record open";
  ASSERT_TRUE(w.BeginRecord(object));
  EXPECT_FALSE(w.BeginRecord(object)) << "one is open";
  // The record counts from BeginRecord on, not from EndRecord, and the refused second BeginRecord
  // added nothing.
  EXPECT_EQ(own.half.dwCount.load(), 1u);
  EXPECT_EQ(own.half.dwWritten, 48u);
  EXPECT_TRUE(w.ComputeNodeMatrices(nullptr));       // 8 bytes: fits
  EXPECT_FALSE(w.UpdateHierarchy(&kIdentity)) << "8 more bytes do not";
  // The refused command left the write position alone, so no half-written operand follows the
  // first one.
  EXPECT_EQ(own.half.dwWritten, 56u);
  EXPECT_TRUE(w.ResetToBindPose()) << "no operands: still fits";
  w.EndRecord();
  // 60 - 56 leaves 4 bytes, and a header needs 48.
  EXPECT_FALSE(w.BeginRecord(object)) << "no room for another header";
  const auto* pRecord = reinterpret_cast<const S_MODEL_COMMAND_RECORD*>(own.half.pData);
  EXPECT_EQ(pRecord->abyOpcodes[0], kModelCmdComputeNodeMatrices);
  // Slot 1 holds the command that came after the refused one, so the refusal did not use up an
  // opcode slot.
  EXPECT_EQ(pRecord->abyOpcodes[1], kModelCmdResetToBindPose);
  EXPECT_EQ(pRecord->abyOpcodes[2], 0);
  EXPECT_FALSE(w.AddCommand(0, nullptr, 0)) << "0 ends the opcode list";
}

TEST(CommandWriterTest, EightOpcodesFillARecordWithoutTerminator) {
  // Far more room than eight pointers need, so the opcode limit is what refuses the ninth command.
  OwnHalf own(1024);
  CModelCommandWriter w;
  w.SetHalf(&own.half);
  S_MODEL_OBJECT object;
  object.dwGroup = 3;
  ASSERT_TRUE(w.BeginRecord(object));
  // The addresses 16, 32, up to 128 are stored and never followed; their different values let the
  // checks below prove the order.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(w.ComputeNodeMatrices(reinterpret_cast<void*>(uintptr_t{16} * (i + 1))));
  // This command has no operands, so lack of space cannot be the reason for the refusal.
  EXPECT_FALSE(w.ResetToBindPose()) << "a ninth opcode";
  w.EndRecord();
  const auto* pRecord = reinterpret_cast<const S_MODEL_COMMAND_RECORD*>(own.half.pData);
  EXPECT_EQ(pRecord->dwGroup, 3u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pRecord->abyOpcodes[i], kModelCmdComputeNodeMatrices);
  // The operands start right behind the 48-byte header, in order.
  void* p = nullptr;
  std::memcpy(&p, own.half.pData + 48, sizeof(p));
  EXPECT_EQ(p, reinterpret_cast<void*>(uintptr_t{16}));
  // The eighth operand lies at 48 + 56 = 104 and holds 16 × 8 = 128.
  std::memcpy(&p, own.half.pData + 48 + 7 * 8, sizeof(p));
  EXPECT_EQ(p, reinterpret_cast<void*>(uintptr_t{128}));
  EXPECT_EQ(own.half.dwWritten, 48u + 64u);
  // The next record starts on an 8-byte boundary.
  ASSERT_TRUE(w.BeginRecord(object));
  ASSERT_TRUE(w.ApplyNodeMatrices(0, nullptr));  // 12 bytes
  w.EndRecord();
  ASSERT_TRUE(w.BeginRecord(object));
  // The second record starts at 112 and ends at 112 + 48 + 12 = 172. The third is moved up to 176,
  // and its header brings the total to 224.
  EXPECT_EQ(own.half.dwWritten, 112u + 48u + 16u + 48u);
}

// --- running records ----------------------------------------------------------------------

class CommandRunnerTest : public ChannelModelTest {
 protected:
  void SetUp() override {
    ChannelModelTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the next line could use a null m_pData.
    if (HasFatalFailure()) return;
    // ComputeNodeMatrices writes a whole palette into a fixed slot of ModelState, so the model's
    // palette has to fit in it.
    ASSERT_LE(m_pData->GetGroup(0)->dwPaletteTotal * kPaletteMatrixBytes, kPaletteBytes);
  }
  void TearDown() override {
    // Both models let go of the model data and their cloth sets before the base class releases
    // that data and takes down the scene.
    m_Run.Close();
    m_Direct.Close();
    ChannelModelTest::TearDown();
  }

  // Changed through written records; m_Direct gets the same operations by plain calls.
  ModelState m_Run;
  ModelState m_Direct;
};

TEST_F(CommandRunnerTest, EveryOpcodeRunsTheOperationItNames) {
  using Direct = std::function<void(ModelState&, S_POSE_SCRATCH*)>;
  struct Case {
    uint8_t byOpcode;
    // WriteRecord turns these values into operands, and the direct call must use the same ones.
    // For opcode 5, a dwPick of 2 selects worlds[2 % 3], hence worlds[2] on the direct side.
    PlannedCommand command;
    Direct direct;
  };
  const Operands& o = m_Ops;
  // These become fA, fB and fC. Opcodes 15 and 16 take fA and fC, so their direct calls use t and
  // w and skip u.
  const float t = 0.7f;
  const float u = 1.3f;
  const float w = 0.25f;
  // WriteRecord is called with frame 0 below, which selects this same slot.
  auto slot = [](ModelState& m) { return &m.abyPalettes[0][0][0]; };
  // Opcodes 10 to 12 are absent because they need cloth frames;
  // ClothCommandsRunInPlaceWithoutAClothChannel covers them. Opcode 9 closes every record of this
  // test.
  const Case aCases[] = {
      {1, {1, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { ApplyMotionBlend(&m.object, o.abyMask, o.pMotionA, o.pMotionB, t, u, w, 0, 0); }},
      {2, {2, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { ApplyMotionWeighted(&m.object, o.pMotionA, o.pMotionB, t, u, w, 0, 0); }},
      {3, {3, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { ApplyMotion(&m.object, o.pMotionA, t, 0); }},
      {4, {4, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.ResetToBindPose(); }},
      {5, {5, t, u, w, 2}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.UpdateHierarchy(&o.worlds[2]); }},
      {6, {6, t, u, w, 1}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.UpdateHierarchyScaled(&o.worlds[1], o.scales.data()); }},
      {7, {7, t, u, w, 2}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.ApplyNodeMatrices(2, o.matrices.data()); }},
      {8, {8, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.ComputeNodeMatrices(slot(m)); }},
      {13, {13, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH*) { m.object.ApplyNodeOverrides(o.nodeOverrides.data(), 2); }},
      {14, {14, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) {
         // The parameter is not const because the same function writes to the buffer when it is
         // called with 1.
         CopyPose(&m.object, s, 0, const_cast<S_MODEL_REST_POSE*>(o.poses.data()));
       }},
      {15, {15, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) { SampleMotionTrackMasked(&m.object, s, o.abyMask, o.pMotionB, t, w, 0); }},
      {16, {16, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) { BlendMotionTrack(&m.object, s, o.pMotionB, t, w, 0); }},
      {17, {17, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) { SampleMotionTrack(&m.object, s, o.pMotionA, t, 0); }},
      {18, {18, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) { CopyRestPose(&m.object, s); }},
      {19, {19, t, u, w, 0}, [&](ModelState& m, S_POSE_SCRATCH* s) { ApplyPoseOverrides(&m.object, s, o.poseOverrides.data(), 2); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int{c.byOpcode});
    // Open creates a new cloth set and overwrites pSet, so the old set has to be destroyed first.
    // Palettes and poseOut are not cleared by reopening; bytes from earlier cases remain, equally
    // in both models.
    m_Run.Close();
    m_Direct.Close();
    m_Run.Open(m_pData, false);
    m_Direct.Open(m_pData, false);
    // The pose scratch starts from the rest pose in both; the record ends by turning the
    // scratch into nodes (SetPose) and copying it out (CopyPose 1).
    OwnHalf own(4096);
    CModelCommandWriter writer;
    writer.SetHalf(&own.half);
    // Four commands stay within the eight of a record. The last one is no cloth step, so
    // WriteRecord leaves the cloth set alone.
    const std::vector<PlannedCommand> plan = {{18, 0, 0, 0, 0}, c.command, {9, 0, 0, 0, 0}, {14, 0, 0, 0, 1}};
    WriteRecord(&writer, plan, &m_Run, m_Ops, 0);
    CModelCommandRunner runner(nullptr);
    ASSERT_TRUE(runner.RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), false));

    // Has as many nodes as the runner's bound, so the direct calls work under the same limit.
    std::array<S_MODEL_REST_POSE, kModelCmdPoseScratchNodes> records{};
    S_POSE_SCRATCH scratch = {records.data(), kModelCmdPoseScratchNodes};
    CopyRestPose(&m_Direct.object, &scratch);
    c.direct(m_Direct, &scratch);
    SetPoseFromScratch(&m_Direct.object, &scratch);
    CopyPose(&m_Direct.object, &scratch, 1, m_Direct.poseOut.data());

    // memcmp allows no rounding difference: the runner must do the same float operations in the
    // same order as the direct calls.
    EXPECT_EQ(std::memcmp(m_Run.nodes.data(), m_Direct.nodes.data(), sizeof(m_Run.nodes)), 0) << "node matrices";
    EXPECT_EQ(std::memcmp(m_Run.abyPalettes, m_Direct.abyPalettes, sizeof(m_Run.abyPalettes)), 0) << "palettes";
    EXPECT_EQ(std::memcmp(m_Run.poseOut.data(), m_Direct.poseOut.data(), sizeof(m_Run.poseOut)), 0) << "pose";
  }
}

TEST_F(CommandRunnerTest, HierarchyCommandsLeaveTheParentOut) {
  m_Run.Open(m_pData, false);
  m_Direct.Open(m_pData, false);
  ModelState parent;
  parent.Open(m_pData, false);
  // Just the model run through the record gets a parent. Equal matrices at the end therefore mean
  // that the parent had no influence on the command.
  m_Run.object.pParent = &parent.object;
  OwnHalf own(1024);
  CModelCommandWriter writer;
  writer.SetHalf(&own.half);
  ASSERT_TRUE(writer.BeginRecord(m_Run.object));
  ASSERT_TRUE(writer.UpdateHierarchy(&m_Ops.worlds[1]));
  writer.EndRecord();
  CModelCommandRunner runner(nullptr);
  ASSERT_TRUE(runner.RunHalf(own.half.pData, own.half.dwWritten, 1, false));
  m_Direct.object.UpdateHierarchy(&m_Ops.worlds[1]);
  EXPECT_EQ(std::memcmp(m_Run.nodes.data(), m_Direct.nodes.data(), sizeof(m_Run.nodes)), 0);
  // The parent is a local that ends with this test, while m_Run lives on until TearDown.
  m_Run.object.pParent = nullptr;
  parent.Close();
}

TEST_F(CommandRunnerTest, SeventeenRecordsAllRun) {
  m_Run.Open(m_pData, false);
  m_Run.object.ResetToBindPose();
  const S_MATRIX44 before = m_Run.nodes[1];
  OwnHalf own(4096);
  CModelCommandWriter writer;
  writer.SetHalf(&own.half);
  // Each record moves node 1 by the override's translation once more.
  const S_NODE_OVERRIDE step = {1, 0, 0, &m_Ops.matrices[1]};
  // All 17 records point at the one step above, so it must outlive RunHalf.
  for (int i = 0; i < 17; ++i) {
    ASSERT_TRUE(writer.BeginRecord(m_Run.object));
    ASSERT_TRUE(writer.ApplyNodeOverrides(1, &step));
    writer.EndRecord();
  }
  CModelCommandRunner runner(nullptr);
  ASSERT_TRUE(runner.RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), true));
  // matrices[1] moves x by 0.1, so 17 records give 1.7; a skipped or repeated record would be off
  // by 0.1. The tolerance covers the rounding of 17 additions.
  EXPECT_NEAR(m_Run.nodes[1].m[12] - before.m[12], 17 * 0.1f, 1e-4f);
}

TEST_F(CommandRunnerTest, UnknownOpcodeOrDamagedRecordStopsTheHalf) {
  m_Run.Open(m_pData, false);
  // Neither command of the records yields a scaling by -9, so any node that was written shows up
  // in the comparison.
  m_Run.nodes.fill(model_object_test::Scaling(-9));
  const auto untouched = m_Run.nodes;
  struct Case {
    const char* pszName;
    std::function<void(OwnHalf&)> damage;
  };
  // Cutting dwWritten to 52 leaves 4 of the 8 bytes of the first record's pointer. The case with a
  // count of 3 has to stay last: its two intact records may run and change m_Run's nodes, which
  // are not restored between cases.
  const Case aCases[] = {
      {"unknown opcode", [](OwnHalf& h) { reinterpret_cast<S_MODEL_COMMAND_RECORD*>(h.half.pData)->abyOpcodes[0] = 42; }},
      {"operands past the written bytes", [](OwnHalf& h) { h.half.dwWritten = 48 + 4; }},
      {"more records than written", [](OwnHalf& h) { h.half.dwCount.store(3); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    OwnHalf own(1024);
    CModelCommandWriter writer;
    writer.SetHalf(&own.half);
    // Record 0 names a matrix to combine; record 1 resets to the bind pose.
    ASSERT_TRUE(writer.BeginRecord(m_Run.object));
    ASSERT_TRUE(writer.UpdateHierarchy(&kIdentity));
    writer.EndRecord();
    ASSERT_TRUE(writer.BeginRecord(m_Run.object));
    ASSERT_TRUE(writer.ResetToBindPose());
    writer.EndRecord();
    c.damage(own);
    CModelCommandRunner runner(nullptr);
    EXPECT_FALSE(runner.RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), false));
    // Here the first two records are whole and the third is missing, so the nodes may already have
    // changed when the run stops.
    if (std::string(c.pszName) != "more records than written") {
      EXPECT_EQ(std::memcmp(m_Run.nodes.data(), untouched.data(), sizeof(untouched)), 0) << "nothing after it ran";
    }
  }
}

TEST_F(CommandRunnerTest, ClothCommandsRunInPlaceWithoutAClothChannel) {
  m_Run.Open(m_pData, false);
  ASSERT_NE(m_Run.pSet, nullptr);
  CPonytailObject* pChain = m_Run.pSet->GetChain(0);
  ASSERT_NE(pChain, nullptr);
  CModelCommandRunner runner(nullptr);
  // Writes and runs one frame in a fresh half, with the same runner throughout. WriteRecord flips
  // the cloth set and pushes its input just for plans that end in a step, so the reset frame does
  // neither.
  auto frame = [&](const std::vector<PlannedCommand>& plan, uint32_t dwFrame) {
    OwnHalf own(1024);
    CModelCommandWriter writer;
    writer.SetHalf(&own.half);
    WriteRecord(&writer, plan, &m_Run, m_Ops, dwFrame);
    ASSERT_TRUE(runner.RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), false));
  };
  // Opcode 10 is a step without a palette. Running it uses up the reset request.
  frame({{10, 0, 0, 0, 0}}, 0);
  EXPECT_FALSE(pChain->IsResetRequested()) << "stepped: the first step resets";
  const S_VECTOR4 end = pChain->GetFreeEnd();
  // Opcode 11 steps and then writes a palette to the second half of the slot; frame 1 selects slot
  // 1, hence abyPalettes[1][1] below.
  frame({{11, 0, 0, 0, 0}}, 1);
  const S_VECTOR4 moved = pChain->GetFreeEnd();
  EXPECT_GT(std::fabs(moved.x - end.x) + std::fabs(moved.y - end.y) + std::fabs(moved.z - end.z), 1e-4f)
      << "stepped again";
  // The palettes start zeroed and no earlier frame wrote this one, so a nonzero byte must come
  // from this command.
  EXPECT_NE(m_Run.abyPalettes[1][1][0] | m_Run.abyPalettes[1][1][1] | m_Run.abyPalettes[1][1][2], 0)
      << "the palette was computed after the step";
  // No step follows in this record, so the request is still pending when it is checked.
  frame({{12, 0, 0, 0, 0}}, 2);
  EXPECT_TRUE(pChain->IsResetRequested());
  // Nothing is left to wait for, since no step was handed to another thread.
  EXPECT_EQ(runner.GetOutstanding(), 0);
}

TEST_F(CommandRunnerTest, PoseScratchCommandsAreRefusedForSkeletonsAboveItsBound) {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  // One node more than the pose scratch holds, the smallest skeleton that is refused.
  for (uint32_t n = 0; n < kModelCmdPoseScratchNodes + 1; ++n) {
    skeleton.boneMap.push_back(static_cast<int16_t>(n));
    // Every node but the root hangs from node 0, which sits at x = 0, so node n ends up at x = n
    // in the bind pose.
    skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, static_cast<float>(n), 0, 0));
  }
  f.skeletons.push_back(skeleton);
  CModelData* pBig = model_object_test::LoadModel(m_pScene, f);
  ASSERT_NE(pBig, nullptr);
  // The fill value differs from the bind pose, so the final check can pass only if ResetToBindPose
  // really wrote the last node.
  std::vector<S_MATRIX44> nodes(kModelCmdPoseScratchNodes + 1, model_object_test::Scaling(-9));
  S_MODEL_OBJECT object;
  object.pModelData = pBig;
  object.pNodeMatrices = nodes.data();
  OwnHalf own(1024);
  CModelCommandWriter writer;
  writer.SetHalf(&own.half);
  ASSERT_TRUE(writer.BeginRecord(object));
  ASSERT_TRUE(writer.CopyRestPose());
  ASSERT_TRUE(writer.SetPose());
  ASSERT_TRUE(writer.ResetToBindPose());
  writer.EndRecord();
  CModelCommandRunner runner(nullptr);
  // Still returns true: unlike an unknown opcode, a refused scratch command does not stop the
  // half.
  ASSERT_TRUE(runner.RunHalf(own.half.pData, own.half.dwWritten, 1, false));
  EXPECT_EQ(runner.GetRefusedScratchCommands(), 1u);
  // The other commands of the record still ran.
  EXPECT_FLOAT_EQ(nodes[kModelCmdPoseScratchNodes].m[12], static_cast<float>(kModelCmdPoseScratchNodes));
  // The object was given this pointer directly, so the data is released after the run has finished
  // with it.
  pBig->Release();
}

}  // namespace
}  // namespace zeb2
