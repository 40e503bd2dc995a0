// An actor writing its motion commands into a real model-object channel frame after
// frame while the channel's worker runs the previous frame: the node-override entries
// the worker reads are never rewritten under it, and every half runs whole.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/system/dx9_system.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using namespace motion_commands_test;

TEST_F(MotionCommandsTest, FramesRunOnTheWorkerWhileTheNextIsWritten) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  zeb2::IMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator();
  zeb2::CModelObjectChannel::S_PARAMETERS p{};
  p.adwCounts[0] = 4;
  for (uint32_t i = 1; i < 19; ++i) p.adwCounts[i] = 16;
  const zeb2::CModelObjectChannel::S_THREAD_PARAMETERS t = {nullptr, 0, 3, 0, nullptr};
  zeb2::CModelObjectChannel* pChannel = zeb2::CModelObjectChannel::Create(pAllocator, &p, nullptr, &t);
  ASSERT_NE(pChannel, nullptr);

  std::vector<S_MATRIX44> nodes(kNodes);
  zeb2::S_MODEL_OBJECT object;
  object.pModelData = m_pModel;
  object.pNodeMatrices = nodes.data();
  // An attack blend with a turning previous row: every kind of override entry.
  m_pUnit->m_aMotionRows[7].adwFlags[0] = kRowTurnHalf;
  m_Actor.m_nMotion = 400;
  constexpr uint32_t kFrames = 400;
  for (uint32_t f = 0; f < kFrames; ++f) {
    const float fStep = static_cast<float>(f % 24);
    if (f % 48 < 24) {
      StartBlend(24.0f, fStep - 24.0f);
      m_Actor.m_fRealFrame = fStep;
      m_Actor.m_fPrevFrame = 60.0f + fStep;
    } else {
      m_Actor.m_fMotionFrame = fStep * 2.0f;
    }
    zeb2::CModelCommandWriter* pWriter = pChannel->GetWriter();
    ASSERT_TRUE(pWriter->BeginRecord(object));
    ASSERT_TRUE(pWriter->CopyRestPose());
    m_Actor.WriteMotionCommands(pWriter, 0);
    ASSERT_TRUE(pWriter->IsRecordOpen()) << "frame " << f;
    ASSERT_TRUE(pWriter->SetPose());
    pWriter->EndRecord();
    pChannel->Flip();
  }
  pChannel->Flip();
  pChannel->Flip();
  EXPECT_EQ(pChannel->GetHalvesRun(), kFrames);
  EXPECT_EQ(pChannel->GetAbortedHalves(), 0u);
  pChannel->Release();
}

}  // namespace
