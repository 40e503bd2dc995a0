// The device's owner thread: calls from any other thread are counted and logged; the
// hand-over moves ownership to the working thread and back.
#include <thread>

#include "platform/os.h"
#include "tests/platform/headless/test_gfx_device.h"

namespace plat_test {
namespace {

using namespace plat;

using GfxThreadsTest = GfxTest;

TEST_F(GfxThreadsTest, CallFromAForeignThreadIsFlaggedAndStillCarriedOut) {
  CreateDevice();
  EXPECT_EQ(GetGfxDeviceThread(m_pDevice), GetCurrentThreadId());
  uint32_t foreignId = 0;
  std::thread other([&] {
    foreignId = GetCurrentThreadId();
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  });
  other.join();
  EXPECT_EQ(GetGfxForeignCallCount(m_pDevice), 1u);
  const std::vector<GfxLogRecord> flagged = Log().Filter(GfxCall::ForeignThread);
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_EQ(flagged[0].a[0], foreignId);
  EXPECT_EQ(flagged[0].a[1], GetCurrentThreadId());
  EXPECT_EQ(flagged[0].a[2], static_cast<uint32_t>(GfxCall::SetRenderState));
  uint32_t cull = 0;
  m_pDevice->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, D3DCULL_NONE);
}

TEST_F(GfxThreadsTest, HandOverMovesOwnershipToTheJobAndBack) {
  CreateDevice();
  const uint32_t mainId = GetCurrentThreadId();
  IGfxVertexBuffer* buffer = nullptr;
  std::thread job([&] {
    // The job takes the device while the main thread waits, creates and fills a
    // buffer, and gives the device back.
    SetGfxDeviceThread(m_pDevice, GetCurrentThreadId());
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(32, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    buffer->Unlock();
    SetGfxDeviceThread(m_pDevice, mainId);
  });
  job.join();
  EXPECT_EQ(GetGfxForeignCallCount(m_pDevice), 0u);
  // A resource call from a thread without the device is flagged too.
  std::thread stray([&] {
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    buffer->Unlock();
  });
  stray.join();
  EXPECT_EQ(GetGfxForeignCallCount(m_pDevice), 2u);
  EXPECT_EQ(Log().Count(GfxCall::ForeignThread), 2u);
  buffer->Release();
}

}  // namespace
}  // namespace plat_test
