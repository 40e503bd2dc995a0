/*
 * Locks vertex streams through LockVertexStream and reads the device's call log to show which lock
 * flags reach the device for each pairing of stream usage and lock mode.
 */
#include "engine/render/vertex_stream_lock.h"

#include <gtest/gtest.h>

#include "engine/render/dx9_device_resources.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

using VertexStreamLockTest = DeviceTest;

TEST_F(VertexStreamLockTest, FlagsFollowUsageAndMode) {
  CDX9VertexStream* apStream[2] = {m_pDevice->CreateVertexStream(96, 0, nullptr),
                                   m_pDevice->CreateVertexStream(96, 1, nullptr)};
  ASSERT_NE(apStream[0], nullptr);
  ASSERT_NE(apStream[1], nullptr);
  struct Case {
    uint32_t dwStream;
    uint32_t uMode;
    uint32_t dwFlags;
  };
  // The stream index doubles as the usage value passed at creation, so the rows compare both
  // usages in the same three modes: append gives D3DLOCK_NOOVERWRITE on stream 1 but no flag on
  // stream 0.
  const Case cases[] = {
      {0, kStreamLockRead, plat::D3DLOCK_READONLY}, {0, kStreamLockAppend, 0u}, {0, kStreamLockWrite, 0u},
      {1, kStreamLockRead, plat::D3DLOCK_READONLY}, {1, kStreamLockAppend, plat::D3DLOCK_NOOVERWRITE},
      {1, kStreamLockWrite, 0u},
  };
  for (const Case& c : cases) {
    // Clearing the log lets the size check below count this case's lock alone.
    Log().Clear();
    void* pData = nullptr;
    LockVertexStream(apStream[c.dwStream], &pData, c.uMode);
    ASSERT_NE(pData, nullptr) << c.dwStream << "/" << c.uMode;
    apStream[c.dwStream]->Unlock();
    const auto locks = Calls(plat::GfxCall::Lock);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].a[1], 96u);  // the whole stream
    EXPECT_EQ(locks[0].a[2], c.dwFlags) << c.dwStream << "/" << c.uMode;
  }
  // An unknown mode and a missing stream lock nothing and give null.
  Log().Clear();
  // A non-null starting value makes the null check prove that the call wrote the pointer.
  void* pData = apStream[0];
  LockVertexStream(apStream[0], &pData, 3);
  EXPECT_EQ(pData, nullptr);
  pData = apStream[0];
  LockVertexStream(nullptr, &pData, kStreamLockRead);
  EXPECT_EQ(pData, nullptr);
  EXPECT_TRUE(Calls(plat::GfxCall::Lock).empty());
  for (CDX9VertexStream* p : apStream) p->Release();
}

}  // namespace
}  // namespace zeb2
