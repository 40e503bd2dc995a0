// The sound-effect manager used from a game thread while the main thread runs the
// device update: every call records its request under the manager's lock, which the
// update takes inside the device's lock, so neither side sees the other half-done and
// the two locks are always taken device first.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/effects/xol_se_manager_core.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "tests/engine/sound/effects/xol_se_fixture.h"

namespace xol_se_manager_threads_test {

using xol_se_test::Looping;
using xol_se_test::Mono16;
using xol_se_test::Program;

constexpr uint32_t kFrames = 2000;

// The game thread's frame runs while the main thread's device update of the same frame
// does: each frame the main thread lets it go, updates, and waits for its end.
struct SGameThread {
  XolSeManager hSe = nullptr;
  plat::HANDLE hGo = nullptr;
  plat::HANDLE hDone = nullptr;
  uint32_t nPlays = 0;
  uint32_t nRefusals = 0;
};

// Plays, changes, polls and stops sounds, one step a frame.
uint32_t GameThreadMain(void* pParam) {
  auto* pGame = static_cast<SGameThread*>(pParam);
  std::vector<uint32_t> held;
  for (uint32_t i = 0; i < kFrames; ++i) {
    plat::WaitForSingleObject(pGame->hGo, plat::INFINITE);
    const auto byProgram = static_cast<uint8_t>(i % 3);
    const auto byPort = static_cast<uint8_t>(i % 2);
    uint32_t h = 0;
    int32_t nResult;
    if (i % 4 == 0) {
      const XolSePlay3DParam play{byPort, 0, byProgram, 0, 0.8f, 0.0f, {float(i % 7), 0, 1, 0}, {}, 1.0f, 50.0f};
      nResult = XolSePlay3D(pGame->hSe, &play, i % 8 == 0 ? nullptr : &h);
    } else {
      const XolSePlayParam play{byPort, 0, byProgram, 0, 0.5f, 0.1f, (i % 5) * 0.25f - 0.5f};
      nResult = XolSePlay(pGame->hSe, &play, i % 3 == 0 ? nullptr : &h);
    }
    if (nResult == XOL_OK) ++pGame->nPlays;
    else ++pGame->nRefusals;
    if (h) held.push_back(h);
    for (uint32_t handle : held) {
      uint32_t nStatus = 0;
      XolSeGetStatus(pGame->hSe, handle, &nStatus);
      XolSeSetVolume(pGame->hSe, handle, (i % 10) * 0.1f);
      XolSeSetParam(pGame->hSe, handle, 1.0f, 2.0f, float(i % 11));
    }
    if (held.size() > 6) {
      XolSeStop(pGame->hSe, held.front());
      XolSeRelease(pGame->hSe, held.front());
      held.erase(held.begin());
    }
    if (i % 50 == 49) XolSeStopPort(pGame->hSe, byPort);
    plat::SetEvent(pGame->hDone);
  }
  for (uint32_t handle : held) XolSeRelease(pGame->hSe, handle);
  return 0;
}

class XolSeManagerThreadsTest : public xol_se_test::CXolSeDeviceTest {};

TEST_F(XolSeManagerThreadsTest, AGameThreadPlaysAndStopsWhileTheMainThreadUpdatesTheDevice) {
  const XolSeInitParam param{0, 2, 1, 24, 12, 8};
  xol_se_test::SWork work(XolSeGetWorkSize(&param));
  XolSeManager hSe = nullptr;
  ASSERT_EQ(XolSeCreate(&hSe, m_hDevice, &param, work.p, XolSeGetWorkSize(&param)), XOL_OK);
  tools::WaveBankSpec spec;
  spec.programs = {Program({Mono16(2205)}), Program({Looping(Mono16(4410), 1000)}),
                   Program({Mono16(6615), Mono16(4410)})};
  const xol_se_test::SBank bank(tools::BuildWaveBank(spec));
  const XolSeBankPair pair = bank.Pair();
  ASSERT_EQ(XolSeBindBank(hSe, 0, 0, &pair), XOL_OK);
  ASSERT_EQ(XolSeBindBank(hSe, 1, 0, &pair), XOL_OK);

  SGameThread game;
  game.hSe = hSe;
  game.hGo = plat::CreateEvent(false, false);
  game.hDone = plat::CreateEvent(false, false);
  plat::HANDLE hThread = plat::CreateThread(0, &GameThreadMain, &game, 0, nullptr);
  ASSERT_NE(hThread, nullptr);
  for (uint32_t f = 0; f < kFrames; ++f) {
    plat::SetEvent(game.hGo);
    Frame();
    if (f % 500 == 250) XolSeSetMasterVolume(hSe, 0.5f + (f % 1000) * 0.0004f);
    plat::WaitForSingleObject(game.hDone, plat::INFINITE);
  }
  plat::WaitForSingleObject(hThread, plat::INFINITE);
  plat::CloseHandle(hThread);
  plat::CloseHandle(game.hGo);
  plat::CloseHandle(game.hDone);
  EXPECT_GT(game.nPlays, kFrames / 2);
  EXPECT_GT(game.nRefusals, 0u);  // the pools ran full at times

  // Everything the game left behind ends: loops stopped by port, the rest run out.
  XolSeStopPort(hSe, 0);
  XolSeStopPort(hSe, 1);
  for (int f = 0; f < 30; ++f) Frame();
  EXPECT_EQ(hSe->GetObjectsInUse(), 0u);
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());
  XolSeDestroy(hSe);
}

}  // namespace xol_se_manager_threads_test
