/*
 * Turns an actor's motion state into model commands and checks them from both ends. The usual path
 * sets motions, frames and weights on m_Actor, opens a record in a Half, calls
 * WriteMotionCommands, then reads back opcodes and operands. The same state is evaluated on the
 * main thread, and the worker's pose has to agree with it. A record must be open before anything
 * is written, and override entries point into sets owned by the actor, which later frames reuse.
 * Other tests ask the lookups directly: turn records, root movement and node rotations.
 */
#include "actor/motion/act_motion_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/actor/motion/act_motion_fixture.h"

namespace {

using namespace motion_commands_test;
using zeb2::CModelCommandWriter;

// When several turn bits are set, the half turn wins over quarter A, and A over quarter B, giving
// records 0, 1 and 2. Other bits, such as 31 and 27, choose nothing.
TEST(MotionRowOverrides, TurnBitsPickTheKindRecord) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  CActData actor;
  actor.SetOps(&g_ActHumanOps);
  actor.Activate();
  actor.m_pUnitData = pUnit.get();
  const struct {
    uint32_t dwFlags;
    int32_t nRecord;  // -1 none
  } kCases[] = {
      {kRowTurnHalf | kRowTurnQuarterA, 0},
      {kRowTurnHalf | kRowTurnQuarterB, 0},
      {kRowTurnQuarterA, 1},
      {kRowTurnQuarterA | kRowTurnQuarterB, 1},
      {kRowTurnQuarterB, 2},
      {1u << 31 | 1u << 27, -1},
      {0, -1},
  };
  for (const auto& c : kCases) {
    // The same row is rewritten for each case, so the lookup has to read the flags anew each time.
    pUnit->m_aMotionRows[5].adwFlags[0] = c.dwFlags;
    EXPECT_EQ(GetRowNodeOverrides(&actor, 5), c.nRecord < 0 ? nullptr : GetHumanNodeOverrideRecord(c.nRecord))
        << std::hex << c.dwFlags;
  }
  pUnit->m_aMotionRows[5].adwFlags[0] = kRowTurnHalf;
  EXPECT_EQ(GetRowNodeOverrides(&actor, 512), nullptr) << "no row beyond 511";
  EXPECT_EQ(GetRowNodeOverrides(&actor, -1), nullptr);
  // The half-turn record turns nodes 2 and 19 by one rotation.
  const S_ACT_NODE_OVERRIDE* p = GetRowNodeOverrides(&actor, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].nNode, 2);
  EXPECT_EQ(p[1].nNode, 19);
  EXPECT_EQ(p[0].byMode, zeb2::kPosePreRotate);
  // The values are a quaternion, and a y of -1 is a half turn about the vertical axis; the quarter
  // turn further down has -0.7071 there.
  EXPECT_FLOAT_EQ(p[1].afValue[1], -1.0f);
  // A plain character has no records.
  actor.SetOps(&g_ActDataOps);
  // The row still carries the half-turn bit, so null comes from the actor's kind alone: the
  // records belong to the ops, not to the motion row.
  EXPECT_EQ(GetRowNodeOverrides(&actor, 5), nullptr);
}

TEST_F(MotionCommandsTest, PlayingMotionSendsItsTimeInSecondsAndTheTallerRoot) {
  m_Actor.m_fMotionFrame = 30.0f;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 3);
  const std::vector<Command> cmds = h.Commands();
  // Opcode 17 plays a motion and 19 carries pose overrides; with a blend or an overlay, 15 or 16
  // comes in between. The order matters because each command works on the pose left by those
  // before it.
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 19}));
  // Operand offsets are in bytes, and motions run at 60 frames a second, so 30 / 60 = 0.5.
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 0.5f) << "frame 30 is half a second";
  EXPECT_EQ(cmds[0].U32(12) & 0xffff, 3u) << "the model slot";
  ASSERT_EQ(cmds[1].U32(0), 1u);
  const zeb2::S_POSE_OVERRIDE& root = cmds[1].Entries()[0];
  EXPECT_EQ(root.wBone, 1);
  EXPECT_EQ(root.byMode, zeb2::kPoseAddPosition);
  S_QUATERNION q;
  S_VECTOR4 v;
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 30.0f, 1, &q, &v));
  // Only the height grows with the rate; the horizontal root stays the motion's.
  EXPECT_FLOAT_EQ(root.pVector->x, 0.0f);
  // The override is added to a root that already has the motion's own height, so it holds just the
  // surplus: v.y + (kRate - 1) * v.y = kRate * v.y.
  EXPECT_FLOAT_EQ(root.pVector->y, (kRate - 1.0f) * v.y);
  EXPECT_FLOAT_EQ(root.pVector->z, 0.0f);
  EXPECT_EQ(m_Actor.m_aNodeOverride[2].byInUse, 1);
}

TEST_F(MotionCommandsTest, OverlayFollowsThePlayingMotion) {
  m_Actor.m_fMotionFrame = 12.0f;
  m_Actor.m_bOverlayActive = 1;
  m_Actor.m_pLayerMotion = m_pOlder;
  m_Actor.m_fLayerWeight = 0.3f;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 16, 19}));
  // The overlay has no frame of its own and runs at the playing motion's time, 12 / 60 = 0.2, with
  // its own weight beside it.
  EXPECT_FLOAT_EQ(cmds[1].F32(8), 0.2f);
  EXPECT_FLOAT_EQ(cmds[1].F32(12), 0.3f);
  ExpectWorkerMatchesEvaluation();
}

TEST_F(MotionCommandsTest, BlendWithoutPreviousMotionWritesOnePlayCommand) {
  StartBlend();
  // Removes the previous motion after StartBlend has set one, leaving a blend with nothing to
  // blend from. The writer must fall back to a single play command rather than name a null motion.
  m_Actor.m_pPrevMotion = nullptr;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17}));
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 40.0f / 60.0f) << "the current motion at its real frame";
  ExpectWorkerMatchesEvaluation();
}

TEST_F(MotionCommandsTest, BlendStartsAtWeightZeroAndShiftsTheRootFromThePreviousMotion) {
  StartBlend(12.0f, -12.0f);
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 15, 19}));
  // The previous motion is played first, at its frame 70, and command 15 then brings in the
  // current one at frame 40. At weight 0 the pose is therefore still the previous motion's.
  EXPECT_FLOAT_EQ(cmds[0].F32(8), 70.0f / 60.0f);
  EXPECT_FLOAT_EQ(cmds[1].F32(16), 40.0f / 60.0f);
  EXPECT_FLOAT_EQ(cmds[1].F32(20), 0.0f) << "the first blended frame";
  const uint8_t* pModes;
  // The operand bytes hold a pointer to the mode table, copied out because operands need not be
  // aligned for a pointer.
  std::memcpy(&pModes, cmds[1].pOperands + 8, sizeof(pModes));
  // Node 1, the root, has a mode of its own; its shift is handled by the override command that
  // follows the blend.
  EXPECT_EQ(pModes[1], 2);
  EXPECT_EQ(pModes[0], 3);
  EXPECT_EQ(pModes[127], 3);
  // At the start the root stands where the previous motion left it (plus the taller
  // unit's height).
  S_QUATERNION q;
  S_VECTOR4 prev, cur;
  ASSERT_TRUE(EvaluateMotionNode(m_pPrev, 70.0f, 1, &q, &prev));
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 40.0f, 1, &q, &cur));
  // The offset is added to the current motion's root, so at weight 0 it must be previous minus
  // current in x and z. In y it also holds the (kRate - 1) * cur.y of the taller unit.
  const S_VECTOR4* pOffset = cmds[2].Entries()[0].pVector;
  EXPECT_NEAR(cur.x + pOffset->x, prev.x, 1e-4f);
  EXPECT_NEAR(cur.y + pOffset->y, prev.y + (kRate - 1.0f) * cur.y, 1e-4f);
  EXPECT_NEAR(cur.z + pOffset->z, prev.z, 1e-4f);
  ExpectWorkerMatchesEvaluation();
}

TEST_F(MotionCommandsTest, FullBlendMatchesTheWorkerOnEveryNode) {
  StartBlend();
  m_Actor.m_pOlderMotion = m_pOlder;
  m_Actor.m_fOlderFrame = 22.0f;
  m_Actor.m_fOlderWeight = 0.4f;
  m_pUnit->m_aMotionRows[7].adwFlags[0] = kRowTurnQuarterA;
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 15, 19, 15, 19}));
  EXPECT_FLOAT_EQ(cmds[1].F32(20), 0.4f) << "the older motion's weight";
  EXPECT_FLOAT_EQ(cmds[3].F32(20), 0.25f) << "a quarter through the blend";
  // The two turn entries sit between the blends, so they turn the pose built from the previous and
  // older motions and fade as the current one takes over. Written after the second blend, they
  // would turn the finished pose at full strength.
  ASSERT_EQ(cmds[2].U32(0), 2u);
  EXPECT_EQ(cmds[2].Entries()[1].wBone, 19);
  EXPECT_FLOAT_EQ(cmds[2].Entries()[1].pVector->y, -0.7071f);
  ExpectWorkerMatchesEvaluation();
}

TEST_F(MotionCommandsTest, AttackBlendEasesNodes2And19OnlyWhenTheySwingApart) {
  // Previous motion: nodes 2 and 19 upright; current: leaning forward and back, or
  // both the same way.
  const S_QUATERNION qUp = {0.0f, 0.0f, 0.0f, 1.0f};
  const S_QUATERNION qFore = AxisQuat(1.0f, 0.0f, 0.0f, 0.5f);
  const S_QUATERNION qBack = AxisQuat(1.0f, 0.0f, 0.0f, -0.5f);
  CMotionData* pPrev = Load(MotionFile(-0.7f, &qUp, &qUp));
  CMotionData* pApart = Load(MotionFile(0.5f, &qFore, &qBack));
  CMotionData* pTogether = Load(MotionFile(0.5f, &qFore, &qFore));
  ASSERT_TRUE(pPrev && pApart && pTogether);
  StartBlend();
  m_Actor.m_pPrevMotion = pPrev;
  m_Actor.m_nMotion = 400;
  // Both conditions are needed for the extra override pair: nodes 2 and 19 leaning opposite ways,
  // and a motion number that counts as an attack. Motion 400 with a shared lean fails the first,
  // 319 with opposite leans the second.
  const struct {
    CMotionData* pMotion;
    int16_t nMotion;
    bool bPair;
  } kCases[] = {{pApart, 400, true}, {pTogether, 400, false}, {pApart, 319, false}};
  for (const auto& c : kCases) {
    m_Actor.m_pMotionData = c.pMotion;
    m_Actor.m_nMotion = c.nMotion;
    Half h;
    ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
    m_Actor.WriteMotionCommands(&h.writer, 0);
    const std::vector<uint8_t> expected =
        c.bPair ? std::vector<uint8_t>{17, 15, 19, 19} : std::vector<uint8_t>{17, 15, 19};
    EXPECT_EQ(h.Opcodes(), expected) << "motion " << c.nMotion;
    // One actor runs through all the cases, so the 0 expected after the first case also proves
    // that the marks are cleared once the pair is no longer needed.
    EXPECT_EQ(m_Actor.m_aNodeOverride[0].byInUse, c.bPair ? 1 : 0);
    EXPECT_EQ(m_Actor.m_aNodeOverride[1].byInUse, c.bPair ? 1 : 0);
    if (c.bPair) {
      const std::vector<Command> cmds = h.Commands();
      const Command& pair = cmds[3];
      ASSERT_EQ(pair.U32(0), 2u);
      EXPECT_EQ(pair.Entries()[0].wBone, 2);
      // The entries set the rotation instead of adding to it, replacing what the blend gave these
      // two nodes.
      EXPECT_EQ(pair.Entries()[0].byMode, zeb2::kPoseSetRotation);
      ExpectWorkerMatchesEvaluation();
    }
  }
}

TEST_F(MotionCommandsTest, RefusedCommandEndsTheRecord) {
  StartBlend();
  // Room for the header and the first play command only.
  Half h(sizeof(zeb2::S_MODEL_COMMAND_RECORD) + 16 + 8);
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  // The play command fits and the blend does not. The refusal has to close the record, or a
  // smaller command written later could still fit and the worker would pose the actor from a list
  // with a hole in it.
  m_Actor.WriteMotionCommands(&h.writer, 0);
  EXPECT_EQ(h.Opcodes(), (std::vector<uint8_t>{17}));
  EXPECT_FALSE(h.writer.IsRecordOpen());
  EXPECT_FALSE(h.writer.SetPose()) << "nothing more joins the actor's record this frame";
}

TEST_F(MotionCommandsTest, NoMotionOrNoBlendLengthWritesNothingWrong) {
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.m_pMotionData = nullptr;
  m_Actor.WriteMotionCommands(&h.writer, 0);
  EXPECT_TRUE(h.Opcodes().empty());
  // Having no motion is not a failure: the record stays open for other commands, unlike after a
  // refused one.
  EXPECT_TRUE(h.writer.IsRecordOpen());
  // A blend without a length: the current motion at full weight, no division by 0.
  m_Actor.m_pMotionData = m_pCur;
  StartBlend(0.0f, -3.0f);
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  // The first call wrote nothing into this record, so these three commands all come from the
  // second.
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 15, 19}));
  EXPECT_FLOAT_EQ(cmds[1].F32(20), 1.0f);
  // The root offset depends on the same blend weight, so a division by the zero length would show
  // up here as well.
  EXPECT_TRUE(std::isfinite(cmds[2].Entries()[0].pVector->x));
}

TEST_F(MotionCommandsTest, EntriesTheWorkerReadsStayIntactWhileTheOtherHalfIsWritten) {
  m_Actor.m_fMotionFrame = 30.0f;
  Half a, b;
  ASSERT_TRUE(a.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&a.writer, 0);
  // The pointer leads into the actor's own override set, not into the command buffer, so emptying
  // a half does not protect the entry from being overwritten.
  const S_VECTOR4* pA = a.Commands()[1].Entries()[0].pVector;
  // Copied by value, since reading through pA later gives whatever the set holds by then.
  const S_VECTOR4 vA = *pA;
  // The next frame goes into the other half while the worker runs the first.
  m_Actor.m_fMotionFrame = 90.0f;
  ASSERT_TRUE(b.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&b.writer, 0);
  const S_VECTOR4* pB = b.Commands()[1].Entries()[0].pVector;
  EXPECT_NE(pA, pB);
  EXPECT_FLOAT_EQ(pA->y, vA.y);
  // The two frames must give different heights, or the check that pA kept its value would prove
  // nothing.
  EXPECT_NE(pB->y, vA.y);
  // The third frame reuses the first half's set.
  a.half.dwWritten = 0;
  // The half is marked empty before it is handed back, so the writer starts over at its beginning.
  a.writer.SetHalf(&a.half);
  ASSERT_TRUE(a.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&a.writer, 0);
  EXPECT_EQ(a.Commands()[1].Entries()[0].pVector, pA);
  // A new pair of halves (a channel made again): they still alternate between the
  // two sets, beginning with the one written longer ago.
  Half c, d;
  ASSERT_TRUE(c.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&c.writer, 0);
  // The set behind pB was written in the second frame and the one behind pA in the third, so a new
  // half gets pB first. The choice goes by last use, not by which half is being written.
  EXPECT_EQ(c.Commands()[1].Entries()[0].pVector, pB);
  ASSERT_TRUE(d.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&d.writer, 0);
  EXPECT_EQ(d.Commands()[1].Entries()[0].pVector, pA);
}

TEST_F(MotionCommandsTest, NodeRotationFollowsTheBlend) {
  // Node 11 (the saddle of a mount) at the start and the end of a blend.
  StartBlend(12.0f, -12.0f);
  S_QUATERNION q, qPrev;
  S_VECTOR4 v;
  ASSERT_TRUE(EvaluateMotionNode(m_pPrev, 70.0f, 11, &qPrev, &v));
  // The blend is at its first frame, weight 0, so the rotation has to be the previous motion's at
  // frame 70.
  q = GetNodeRotation(&m_Actor, 11);
  EXPECT_NEAR(q.y, qPrev.y, 1e-6f);
  EXPECT_NEAR(q.w, qPrev.w, 1e-6f);
  m_Actor.m_fMotionFrame = 0.0f;
  m_Actor.m_pPrevMotion = nullptr;
  // With no previous motion and a frame of 40, the answer is the current motion alone at that
  // frame.
  m_Actor.m_fMotionFrame = 40.0f;
  S_QUATERNION qCur;
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 40.0f, 11, &qCur, &v));
  q = GetNodeRotation(&m_Actor, 11);
  EXPECT_NEAR(q.y, qCur.y, 1e-6f);
  EXPECT_NEAR(q.w, qCur.w, 1e-6f);
  // Without a motion: no turn.
  m_Actor.m_pMotionData = nullptr;
  q = GetNodeRotation(&m_Actor, 11);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST_F(MotionCommandsTest, AnUndrivenNodeIsLeftAsItIsAndTimesAreClamped) {
  S_QUATERNION q0, q;
  S_VECTOR4 v0, v;
  // A motion driving only nodes 0-29: the worker leaves node 40 at its rest pose rather
  // than giving it another node's track, and the main thread answers no turn, no shift.
  tools::A1gFile half = MotionFile(0.5f);
  // Keeps tracks 0 to 29, so node 40 has nothing to drive it.
  half.aEntries[0].aTracks.resize(30);
  CMotionData* pHalf = Load(half);
  ASSERT_NE(pHalf, nullptr);
  m_Actor.m_pMotionData = pHalf;
  m_Actor.m_fMotionFrame = 90.0f;
  const std::vector<zeb2::S_MODEL_REST_POSE> pose = RunWorker();
  ASSERT_TRUE(EvaluateMotionNode(pHalf, 90.0f, 0, &q0, &v0));
  // Node 0 has to be visibly turned, or a track wrongly borrowed for node 40 could pass for its
  // rest pose.
  EXPECT_LT(std::fabs(q0.w), 0.999f) << "node 0 is turned";
  EXPECT_FLOAT_EQ(pose[40].afRotation[3], 1.0f);
  EXPECT_FALSE(EvaluateMotionNode(pHalf, 90.0f, 40, &q, &v));
  // The outputs are filled even when the call answers false: no rotation, and the origin with w =
  // 1. Callers that ignore the result still get usable values.
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.w, 1.0f);
  EXPECT_FALSE(EvaluateMotionNode(m_pCur, 20.0f, 77, &q, &v));
  // Past the end and before the start are the ends.
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 500.0f, 3, &q0, &v0));
  // Frames 500 and 120 must give the same height, so times past the end hold the last pose instead
  // of wrapping round or extrapolating.
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 120.0f, 3, &q, &v));
  EXPECT_NEAR(v.y, v0.y, 1e-3f);
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, -40.0f, 3, &q, &v));
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  EXPECT_FALSE(EvaluateMotionNode(nullptr, 0.0f, 0, &q, &v));
}

}  // namespace

namespace {

TEST_F(MotionCommandsTest, MotionServicesSplitTheRootAndScaleItsHeight) {
  S_QUATERNION q;
  S_VECTOR4 root;
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 45.0f, 1, &q, &root));
  // With a root height of 0, the split into displacement and height could not be told from a plain
  // copy.
  ASSERT_NE(root.y, 0.0f);
  // Displacement keeps x and z and drops y, while height keeps only y, so the two parts together
  // give the root again without counting anything twice. Only the scaled variant applies the
  // unit's rate.
  const S_VECTOR4 d = GetMotionRootDisplacement(&m_Actor, 45.0f);
  EXPECT_FLOAT_EQ(d.x, root.x);
  EXPECT_FLOAT_EQ(d.y, 0.0f);
  EXPECT_FLOAT_EQ(d.z, root.z);
  EXPECT_FLOAT_EQ(d.w, 1.0f);
  const S_VECTOR4 h = GetMotionRootHeight(&m_Actor, 45.0f);
  EXPECT_FLOAT_EQ(h.x, 0.0f);
  EXPECT_FLOAT_EQ(h.y, root.y);
  EXPECT_FLOAT_EQ(GetMotionScaledRootHeight(&m_Actor, 45.0f).y, root.y * kRate);
  S_QUATERNION qNode;
  S_VECTOR4 vNode, vDirect;
  ASSERT_TRUE(GetMotionNodeTransform(&m_Actor, 45.0f, 33, &qNode, &vNode));
  ASSERT_TRUE(EvaluateMotionNode(m_pCur, 45.0f, 33, &q, &vDirect));
  EXPECT_FLOAT_EQ(qNode.z, q.z);
  EXPECT_FLOAT_EQ(vNode.x, vDirect.x);
  // No motion: the origin.
  m_Actor.m_pMotionData = nullptr;
  EXPECT_FALSE(GetMotionNodeTransform(&m_Actor, 45.0f, 33, &qNode, &vNode));
  EXPECT_FLOAT_EQ(vNode.x, 0.0f);
  EXPECT_FLOAT_EQ(GetMotionRootHeight(&m_Actor, 45.0f).y, 0.0f);
}

}  // namespace

namespace {

TEST_F(MotionCommandsTest, BlendModesCoverBonesBeyondTheFirst128) {
  const uint8_t* pModes = GetMotionBlendModeTable();
  EXPECT_EQ(pModes[1], 2);
  EXPECT_EQ(pModes[150], 3);
  // The last entry is read as well, to show that the table is filled to its end.
  EXPECT_EQ(pModes[kBlendModeNodes - 1], 3);
  // A skeleton whose bone map runs to bone 199, with bone 150 driving node 59: the
  // worker reads the table at 150 while blending.
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  // Maps bone numbers to nodes, with -1 for bones that drive nothing. Bones 0 to kNodes - 2 map to
  // themselves, and the last node is left for bone 150.
  for (uint32_t n = 0; n < 200; ++n) skeleton.boneMap.push_back(n < kNodes - 1 ? static_cast<int16_t>(n) : -1);
  skeleton.boneMap[150] = static_cast<int16_t>(kNodes - 1);
  for (uint32_t n = 0; n < kNodes; ++n) {
    skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 1.0f, 0.0f));
  }
  f.skeletons.push_back(skeleton);
  zeb2::CModelData* pWide = zeb2::model_object_test::LoadModel(m_pScene, f);
  ASSERT_NE(pWide, nullptr);
  tools::A1gFile cur = MotionFile(0.5f);
  tools::A1gFile prev = MotionFile(-0.7f);
  // The last track is renamed to bone 150 in both motions; were it done in one only, the blend
  // would have nothing to mix for that bone.
  cur.aEntries[0].aTracks[kNodes - 1].dwBone = 150;
  prev.aEntries[0].aTracks[kNodes - 1].dwBone = 150;
  m_Actor.m_pMotionData = Load(cur);
  StartBlend();
  // Set after StartBlend, which puts in a previous motion of its own.
  m_Actor.m_pPrevMotion = Load(prev);
  ASSERT_TRUE(m_Actor.m_pMotionData && m_Actor.m_pPrevMotion);
  zeb2::CModelData* pOwn = m_pModel;
  // RunWorker poses m_pModel, so the wide model stands in for the run. The fixture's own is put
  // back before the wide one is released, leaving no pointer to a released model.
  m_pModel = pWide;
  const std::vector<zeb2::S_MODEL_REST_POSE> pose = RunWorker();
  m_pModel = pOwn;
  pWide->Release();
  S_QUATERNION q;
  S_VECTOR4 v;
  GetNodeTransform(&m_Actor, 150, &q, &v);
  // The worker's pose is indexed by node, 59, and the main thread is asked by bone, 150; both name
  // the same joint.
  EXPECT_NEAR(pose[kNodes - 1].afRotation[1], q.y, 2e-5f);
  EXPECT_NEAR(pose[kNodes - 1].afPosition[1], v.y, 2e-4f);
}

TEST_F(MotionCommandsTest, BlendWeightStaysWithinTheBlend) {
  // A frame further back than the blend length starts the blend, it does not
  // extrapolate past the previous motion.
  StartBlend(12.0f, -20.0f);
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
  m_Actor.WriteMotionCommands(&h.writer, 0);
  const std::vector<Command> cmds = h.Commands();
  ASSERT_EQ(h.Opcodes(), (std::vector<uint8_t>{17, 15, 19}));
  // Without a limit the weight would be (12 - 20) / 12, about -0.67; it is held at 0, the same as
  // at frame -12.
  EXPECT_FLOAT_EQ(cmds[1].F32(20), 0.0f);
}

}  // namespace
