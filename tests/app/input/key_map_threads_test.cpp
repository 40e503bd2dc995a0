#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/save/save_data_worker.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/app/input/test_input_fixture.h"

namespace {

using namespace input_test;

// The save-data worker loads and saves the players' key maps on its own thread while
// the main thread keeps polling them every frame.
class KeyMapWorkerTest : public CInputTest {
 protected:
  static constexpr size_t kSystemBlockSize = 1 << 20;

  void SetUp() override {
    CInputTest::SetUp();
    plat::UseRealClock();
    m_pSystemBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kSystemBlockSize)));
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    RegisterKeyMapFileRoutines();
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    SetKeyMapFileRoutines({});
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    CInputTest::TearDown();
  }

  struct FreeDelete {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDelete> m_pSystemBlock;
};

TEST_F(KeyMapWorkerTest, PollsNeverSeeAMapBeingReplaced) {
  Script().AttachPad("Pad", 4, 12, 1, true, 2);
  StartInput();
  SetBattleMode(1);
  fs::create_directories(m_docs.KeyMapFolder());
  // A stored map that keeps normal attack on J and moves jump to K.
  CKeyMapImage image;
  for (uint32_t k = 0; k < kPlayerKeyCount; ++k) {
    S_KEY_BINDING binding;
    binding.keyboard = Key(k == kKeyNormalAttack ? plat::DIK_J : k == kKeyJump ? plat::DIK_K : 0x70 + k);
    binding.controller = Button(0, static_cast<int32_t>(k % 12));
    image.SetRecord(k, k, binding);
  }
  m_docs.WriteKeyMap(0, image.bytes());
  m_docs.WriteKeyMap(1, image.bytes());

  UpdateInput();
  Script().PressKey(plat::DIK_J);
  UpdateInput();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  int nPolls = 0;
  for (int command = 0; command < 40; ++command) {
    ASSERT_TRUE(pWorker->Start(command % 2 ? CSaveDataWorker::kCommandWrite : CSaveDataWorker::kCommandReadAll));
    while (pWorker->IsBusy()) {
      UpdateInput();
      ++nPolls;
      ASSERT_EQ(Record(0).held & InputBit(kInputBitHoldNormalAttack), InputBit(kInputBitHoldNormalAttack));
    }
  }
  pWorker->WaitUntilIdle();
  EXPECT_GT(nPolls, 0);
  // The last load came from the file, and the write after it stored the same map.
  CKeyMapLock lock(GetKeyMapMutex());
  EXPECT_TRUE(SameSource(GetKeyMap(0).entries[kKeyJump].keyboard, Key(plat::DIK_K)));
  EXPECT_TRUE(SameSource(GetKeyMap(1).entries[kKeyJump].keyboard, Key(plat::DIK_K)));
}

}  // namespace
