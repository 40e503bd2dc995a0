// Step A's record of an entry: the owner's foot IK joins the pose overrides only at full
// model detail on the full shader path (and with a stage scene); otherwise the record
// carries the motion alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "actor/scene/model_entry.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "tests/actor/motion/act_motion_fixture.h"

namespace {

using namespace motion_commands_test;

// The solver adds this many turns in one call. The actor's kind is set to the same number, and the
// test expects it back as the count in the override command.
constexpr uint32_t kIkJoints = 6;

// Adds one turn for each of nodes 40 to 45 and gives up at the first one the list refuses, so a
// full list is reported as failure.
bool AddSixTurns(CActData*, S_POSE_OVERRIDES* pOverrides) {
  for (uint32_t i = 0; i < kIkJoints; ++i) {
    if (!pOverrides->Add(static_cast<int16_t>(40 + i), kOverrideTurn, S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f})) return false;
  }
  return true;
}

// A player-controlled human whose leg solver always adds six turns.
const S_ACT_DATA_OPS* IkPlayerOps() {
  // A function-local static, so the pointer returned below stays valid after the call. It starts
  // as a copy of the tall human's table, and only the four entries set here differ from it.
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = *TallHumanOps();
    t.pfnIsPlayerControlled = [](CActData*) -> uint32_t { return 1; };
    t.pfnIsIKSuppressed = [](CActData*) { return false; };
    t.pfnGetKind = [](CActData*) -> uint32_t { return kIkJoints; };
    t.pfnStepIK = &AddSixTurns;
    return t;
  }();
  return &ops;
}

class EntryMotionPostingTest : public MotionCommandsTest {
 protected:
  // The base set-up runs first because the actor and model used here come from it. The settings
  // are process-wide, so they are saved before a test changes them.
  void SetUp() override {
    MotionCommandsTest::SetUp();
    m_Saved = GetGameData()->m_Settings;
    m_Actor.SetOps(IkPlayerOps());
    m_Entry.m_Model.SetModelData(m_pModel);
    m_Entry.m_Model.pNodeMatrices = m_aNodes.data();
    m_Entry.m_pOwner = &m_Actor;
    m_Entry.m_bKind = kEntryKindBody;
    // The stage scene lives on the game heap.
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(CStageScene::Create(), nullptr);
  }
  void TearDown() override {
    // Tears down in reverse: both stage objects live in the heap region, so they go before the
    // heap forgets it, and the memory is freed last.
    CStageScene::Destroy();
    COpl::Destroy();
    // Null when the allocation in SetUp failed; TearDown still runs then.
    if (m_pRegion != nullptr) {
      EXPECT_TRUE(GetGameHeap().ForgetRegion());
      std::free(m_pRegion);
    }
    GetGameData()->m_Settings = m_Saved;
    m_Entry.m_Model.ReleaseResources();
    // The matrices belong to m_aNodes; the model only borrows them.
    m_Entry.m_Model.pNodeMatrices = nullptr;
    MotionCommandsTest::TearDown();
  }

  // 4 MiB, a multiple of 16 as std::aligned_alloc expects for that alignment.
  static constexpr size_t kHeapSize = 4u << 20;
  uint8_t* m_pRegion = nullptr;
  S_GAME_SETTINGS m_Saved;
  std::vector<S_MATRIX44> m_aNodes = std::vector<S_MATRIX44>(kNodes);
  CModelObj m_Entry;
  S_POSE_OVERRIDES m_Overrides = {};
};

TEST_F(EntryMotionPostingTest, FootIkJoinsTheRecordOnlyAtFullDetailOnTheFullShaderPath) {
  struct SCase {
    int32_t iModelDetail;
    int32_t iReducedShaders;
    bool bOverrides;
  };
  // Only the pair (0, 0) lets the foot IK through; raising either setting, or both, keeps it out.
  const SCase cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {0, 1, false}, {0, 2, false}, {1, 1, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "detail " << c.iModelDetail << ", reduced shaders " << c.iReducedShaders);
    GetGameData()->m_Settings.m_iModelDetail = c.iModelDetail;
    GetGameData()->m_Settings.m_iReducedShaders = c.iReducedShaders;
    m_Overrides.Clear();
    m_Overrides.dwCount = 3;  // earlier entries' overrides
    Half h(16384);
    PostEntryMotion(&h.writer, &m_Entry, &m_Overrides);
    const std::vector<Command> commands = h.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().byOpcode, zeb2::kModelCmdCopyRestPose);
    EXPECT_EQ(commands.back().byOpcode, zeb2::kModelCmdSetPose);
    // The entry's overrides come after the owner's motion commands, right before the pose.
    ASSERT_GE(commands.size(), 2u);
    const Command& last = commands[commands.size() - 2];
    // The start index is recorded in every case, even when the entry adds no override of its own.
    EXPECT_EQ(m_Entry.m_dwOverrideStart, 3u);
    // The opcode is tested first, so Entries() is read only from an override command. Comparing
    // addresses shows that the command points into the shared list, past the three earlier
    // overrides, and not at its beginning.
    const bool bPosted =
        last.byOpcode == zeb2::kModelCmdApplyPoseOverrides && last.Entries() == &m_Overrides.aEntries[3];
    EXPECT_EQ(bPosted, c.bOverrides);
    if (c.bOverrides) {
      EXPECT_EQ(last.U32(0), kIkJoints);
      // Three earlier overrides plus six turns make nine.
      EXPECT_EQ(m_Overrides.dwCount, 3 + kIkJoints);
    } else {
      EXPECT_EQ(m_Overrides.dwCount, 3u);
    }
  }
}

}  // namespace
