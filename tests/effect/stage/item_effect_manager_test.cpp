// The item effect manager over a recording host and recording sounds: taking and
// replacing records, a full pool, and the sparkles every eighth frame near a camera.
#include "effect/stage/item_effect_manager.h"

#include <gtest/gtest.h>

#include "actor/core/act_kinds.h"
#include "tests/effect/stage/effect_manager_doubles.h"

namespace effect_stage_test {
namespace {

using Effect::CItemEffectManager;

// Runs the manager with one camera at the origin and one instance of the sparkle type, while the
// recorders collect what it asks of the host and of the sounds.
class ItemEffectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Host.AddPlayer({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 10.0f, 1.0f});
    m_Host.SetInstances(Effect::kItemEffectType, 1);
    // Item i stands at x = 100 * i, so a recorded position tells which item it came from: 100 is
    // item 1, 300 is item 3.
    for (uint32_t i = 0; i < kItems; ++i) m_aItem[i].SetPosition(100.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f);
  }
  uint32_t InUse() const {
    uint32_t n = 0;
    // A stopped or reset record holds a type above 290, which is what makes it count as free here.
    for (uint32_t i = 0; i < Effect::kItemEffectRecordCount; ++i) n += m_Manager.GetRecord(i).dwType <= 290 ? 1 : 0;
    return n;
  }
  // The update frames (0 up to dwFrames - 1) on which sparkles were launched.
  std::vector<uint32_t> SparkleFrames(uint32_t dwFrames) {
    std::vector<uint32_t> frames;
    for (uint32_t f = 0; f < dwFrames; ++f) {
      // Growth of the host's call log across one update marks a launch, so callers need not clear
      // the log first.
      const size_t n = m_Host.m_Calls.size();
      m_Manager.Update();
      if (m_Host.m_Calls.size() != n) frames.push_back(f);
    }
    return frames;
  }

  // Two more than the pool's 60 records, so item 60 can ask for one while items 0 to 59 hold them.
  static constexpr uint32_t kItems = 62;
  CEffectManagerHostDouble m_Host;
  CSoundRecorder m_Sound;
  CItemEffectManager m_Manager{&m_Host};
  CActItem m_aItem[kItems];
};

TEST_F(ItemEffectManagerTest, PlayingForAnItemThatHasOneReplacesItAndPlaysTheSoundAgain) {
  EXPECT_TRUE(m_Manager.PlayItemEffect(&m_aItem[1]));
  EXPECT_TRUE(m_Manager.PlayItemEffect(&m_aItem[2]));
  EXPECT_TRUE(m_Manager.PlayItemEffect(&m_aItem[1]));
  EXPECT_EQ(InUse(), 2u);
  // The replay gives up item 1's record 0 before it looks for a free one, so it lands there again
  // instead of in record 2.
  EXPECT_EQ(m_Manager.GetRecord(0).pOwner, &m_aItem[1]);  // the freed first record again
  EXPECT_EQ(m_Manager.GetRecord(0).dwType, Effect::kItemEffectType);
  ASSERT_EQ(m_Sound.m_Plays.size(), 3u);
  for (const auto& play : m_Sound.m_Plays) {
    EXPECT_EQ(play.dwSound, Effect::kItemEffectSound);
    EXPECT_EQ(play.op, "3D");
  }
  EXPECT_EQ(m_Sound.m_dwMapped, 3u);
  EXPECT_FLOAT_EQ(m_Sound.m_Plays[2].vPosition.x, 100.0f);

  EXPECT_TRUE(m_Manager.StopItemEffect(&m_aItem[2]));
  EXPECT_FALSE(m_Manager.StopItemEffect(&m_aItem[2]));
  EXPECT_FALSE(m_Manager.StopItemEffect(nullptr));
  EXPECT_FALSE(m_Manager.PlayItemEffect(nullptr));
  EXPECT_EQ(InUse(), 1u);
}

TEST_F(ItemEffectManagerTest, WithAllRecordsInUseTheNextItemGetsNeitherSoundNorEffect) {
  for (uint32_t i = 0; i < Effect::kItemEffectRecordCount; ++i) ASSERT_TRUE(m_Manager.PlayItemEffect(&m_aItem[i]));
  m_Sound.m_Plays.clear();
  EXPECT_FALSE(m_Manager.PlayItemEffect(&m_aItem[60]));
  EXPECT_TRUE(m_Sound.m_Plays.empty());
  // An item that has a record still gets it again.
  EXPECT_TRUE(m_Manager.PlayItemEffect(&m_aItem[59]));
  EXPECT_EQ(InUse(), Effect::kItemEffectRecordCount);
}

TEST_F(ItemEffectManagerTest, SparklesOnTheFirstUpdateThenEveryEighthFrameNearACamera) {
  ASSERT_TRUE(m_Manager.PlayItemEffect(&m_aItem[3]));
  // The record starts at counter 0 and advances after the check, so frame f runs at counter f and
  // 25 updates leave 25.
  EXPECT_EQ(SparkleFrames(25), (std::vector<uint32_t>{0, 8, 16, 24}));
  const auto plays = m_Host.Calls("Play");
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays[0].dwTypeOrHandle, Effect::kItemEffectType);
  EXPECT_EQ(plays[0].dwValue, 1u);
  EXPECT_FLOAT_EQ(plays[0].vPoint.x, 300.0f);
  EXPECT_EQ(m_Manager.GetRecord(0).dwCounter, 25u);
}

TEST_F(ItemEffectManagerTest, AnItemFarFromEveryCameraGetsNoSparklesWhileItsCounterAdvances) {
  // 5000 from the camera at the origin is already too far, while the 4999 of the next item is
  // still near: the limit itself is excluded.
  m_aItem[0].SetPosition(5000.0f, 0.0f, 0.0f, 1.0f);
  m_aItem[1].SetPosition(0.0f, 4999.0f, 0.0f, 1.0f);
  ASSERT_TRUE(m_Manager.PlayItemEffect(&m_aItem[0]));
  EXPECT_TRUE(SparkleFrames(17).empty());
  EXPECT_EQ(m_Manager.GetRecord(0).dwCounter, 17u);
  // A second camera near it brings the sparkles back on the next eighth frame.
  m_Host.AddPlayer({5000.0f, 0.0f, 100.0f, 1.0f}, {});
  // The counter stands at 17, so these eight updates run at 17 to 24, and index 7 is the one at
  // 24.
  EXPECT_EQ(SparkleFrames(8), (std::vector<uint32_t>{7}));
  ASSERT_TRUE(m_Manager.PlayItemEffect(&m_aItem[1]));
  m_Host.m_Calls.clear();
  // Leaves the camera at the origin. Item 0's counter is now 25, off the eighth frame, so the one
  // Play below belongs to item 1's new record.
  m_Host.m_Eyes.pop_back();
  m_Manager.Update();
  EXPECT_EQ(m_Host.Calls("Play").size(), 1u);  // 4999 away is near
}

TEST_F(ItemEffectManagerTest, NothingRunsWhileTheBattlesTimeIsStopped) {
  ASSERT_TRUE(m_Manager.PlayItemEffect(&m_aItem[0]));
  m_Host.m_bTimeStopped = true;
  m_Manager.Update();
  EXPECT_TRUE(m_Host.m_Calls.empty());
  // The counter is held too, so the sparkle due at 0 is postponed to the first running update, not
  // lost.
  EXPECT_EQ(m_Manager.GetRecord(0).dwCounter, 0u);
  m_Host.m_bTimeStopped = false;
  m_Manager.Update();
  EXPECT_EQ(m_Host.Calls("Play").size(), 1u);

  m_Manager.Reset();
  EXPECT_EQ(InUse(), 0u);
  EXPECT_EQ(m_Manager.GetRecord(0).dwCounter, 0u);
}

}  // namespace
}  // namespace effect_stage_test
