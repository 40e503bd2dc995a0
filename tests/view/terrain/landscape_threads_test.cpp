// A battle-sized ground made on the background job the way the stage build makes it,
// while the main thread keeps using the device between hand-overs.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "app/core/background_job.h"
#include "engine/system/byte_array_stream.h"
#include "tests/support/watchdog.h"
#include "tests/view/terrain/landscape_fixture.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

// 321 × 321 vertices in 33-vertex patches: hills, three layers in two groups, a few
// holes and split cells.
std::vector<uint8_t> BuildBattleGround(uint32_t dwMode) {
  // 320 cells a side in patches of 33 vertices, which is 32 cells each, gives 10 × 10 patches; the
  // tile lists and the comparison loop below count on exactly 100.
  tools::SdfGround g = MakeGround(320, 320, 33, 5, dwMode);
  g.aLayers.push_back(tools::SdfLayer{2000.0f, 2000.0f});
  for (int32_t z = 0; z < g.VertsZ(); ++z) {
    for (int32_t x = 0; x < g.VertsX(); ++x) {
      // The two waves add at most 550 to or from 900, so heights stay between 350 and 1450 and the
      // cast to an unsigned 16-bit value can't wrap.
      const double h =
          900.0 + 400.0 * std::sin(x * 0.045) * std::cos(z * 0.031) + 150.0 * std::sin(x * 0.21 + z * 0.13);
      g.awHeights[static_cast<size_t>(z * g.VertsX() + x)] = static_cast<uint16_t>(h);
    }
  }
  for (int32_t z = 0; z < 320; ++z) {
    for (int32_t x = 0; x < 320; ++x) {
      uint16_t w = tools::kSdfCellDrawn | tools::SdfLayerBit(0, (x / 7 + z / 5) % 3 == 0 ? 1 : 0);
      if ((x * 31 + z * 17) % 97 == 0) w |= tools::SdfLayerBit(1, 0);
      // Clears the drawn bit alone, so a hole keeps its layer bits. The order matters where
      // patterns meet: cell (0, 0) matches all three tests and ends up undrawn, with the group 1
      // layer bit and special code 2 set.
      if ((x * 13 + z * 7) % 211 == 0) w &= static_cast<uint16_t>(~tools::kSdfCellDrawn);
      if ((x * 5 + z * 11) % 127 == 0) w |= tools::SdfSpecialCode(2);
      g.awCellWords[static_cast<size_t>(z * 320 + x)] = w;
    }
  }
  // One tile list per patch: patches 0, 3, up to 99 (34 of them) name all three layers and the
  // rest only layer 0.
  for (int32_t p = 0; p < 100; ++p)
    g.aTiles.push_back(p % 3 == 0 ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{0});
  return tools::BuildSdfFile(g);
}

// Inputs and results shared by the test and the job. The test fills in the file and device before
// the start and reads the results only once the job is done.
struct SJob {
  const std::vector<uint8_t>* pFile = nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  Landscape* pNear = nullptr;
  Landscape* pNearClone = nullptr;
  Landscape* pFar = nullptr;
  Landscape* pFarClone = nullptr;
  bool bNearLoaded = false;
  bool bFarLoaded = false;
};
// GroundJob takes no arguments, so it finds its work here; this must be set before
// StartBackgroundJob and stay valid until the job has stopped.
SJob* g_pJob = nullptr;

// Hands back the ground even when LoadSdf refuses the file, so the caller must check the flag and
// still destroy the ground. If Create fails, the flag keeps its initial false.
Landscape* LoadGround(bool bFar, bool* pbLoaded) {
  Landscape* pLand = Landscape::Create();
  if (pLand == nullptr) return nullptr;
  // Set before LoadSdf so that the load itself can tell a far ground from a near one; the far ones
  // are expected to end up without heights.
  pLand->m_bFar = bFar ? 1 : 0;
  zeb2::CByteArrayInputStream stream;
  stream.Open(g_pJob->pFile->data(), 0, static_cast<uint32_t>(g_pJob->pFile->size()));
  *pbLoaded = pLand->LoadSdf(&stream, g_pJob->pDevice);
  pLand->ClearPatchMarks();
  pLand->BuildPatchBuffers();
  pLand->ResetPatchState();
  return pLand;
}

// The stage build's ground steps: the near ground and its clone for the second view,
// then a far ground and its clone.
void GroundJob() {
  g_pJob->pNear = LoadGround(false, &g_pJob->bNearLoaded);
  g_pJob->pNearClone = Landscape::Clone(g_pJob->pNear, g_pJob->pDevice);
  // A refused near ground yields no clone, as the second test expects, and the job must still go
  // on to the far ground.
  if (g_pJob->pNearClone != nullptr) {
    g_pJob->pNearClone->ClearPatchMarks();
    g_pJob->pNearClone->ResetPatchState();
  }
  g_pJob->pFar = LoadGround(true, &g_pJob->bFarLoaded);
  g_pJob->pFarClone = Landscape::Clone(g_pJob->pFar, g_pJob->pDevice);
}

class LandscapeJobTest : public LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  }
  void TearDown() override {
    // The job is stopped before the pointer it reads is cleared and before the base fixture takes
    // the device down.
    StopBackgroundJob();
    CloseBackgroundJob();
    g_pJob = nullptr;
    LandscapeTest::TearDown();
  }
  // Each test gets its own two-minute limit, since the waiting loops end only when the job reports
  // done.
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

TEST_F(LandscapeJobTest, ABattleGroundLoadsClonesAndBuildsOnTheJobWithTheDeviceHandedOver) {
  const std::vector<uint8_t> abyFile = BuildBattleGround(0);
  SJob job;
  job.pFile = &abyFile;
  job.pDevice = m_pDevice;
  g_pJob = &job;
  ASSERT_TRUE(StartBackgroundJob(&GroundJob));
  uint32_t uFrames = 0;
  while (!IsBackgroundJobDone()) {
    // The loading screen's frame: device work of the main thread between hand-overs.
    m_pDevice->SetAlphaBlendEnable((uFrames & 1u) != 0);
    m_pDevice->SetBlendMode((uFrames & 2u) != 0 ? 0x14510400u : 0x10404100u);
    // The loop has to keep calling this: it is the main thread's hand-over point, and the job may
    // use the device only within it.
    ServeBackgroundJobDeviceAccess();
    ++uFrames;
    std::this_thread::yield();
  }
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u) << "the device was used outside a hand-over";
  // After the last hand-over the device must belong to the main thread again.
  EXPECT_EQ(plat::GetGfxDeviceThread(D3D()), plat::GetCurrentThreadId());
  ASSERT_TRUE(job.bNearLoaded);
  ASSERT_TRUE(job.bFarLoaded);
  ASSERT_NE(job.pNearClone, nullptr);
  ASSERT_NE(job.pFarClone, nullptr);
  EXPECT_EQ(job.pNear->m_nPatchesX, 10);
  EXPECT_EQ(job.pFar->m_pHeights, nullptr);
  EXPECT_EQ(job.pFarClone->m_pHeights, nullptr);

  // The same ground made on the main thread gives the same patches.
  bool bLoaded = false;
  Landscape* pReference = Load(abyFile, false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  pReference->ClearPatchMarks();
  pReference->BuildPatchBuffers();
  for (int32_t p = 0; p < 100; ++p) {
    const S_LANDSCAPE_PATCH& a = *job.pNear->m_ppPatches[p];
    const S_LANDSCAPE_PATCH& b = *pReference->m_ppPatches[p];
    ASSERT_EQ(std::memcmp(a.m_pNodeTable->m_pEntries, b.m_pNodeTable->m_pEntries, 33 * 33 * 4), 0) << p;
    // Samples both sides of the 33 × 33 grid: 1088 is its last vertex, while 1189 and 1352 lie in
    // the 264 vertices after it, 1352 being the last of 41 × 33.
    for (const int32_t v : {0, 500, 33 * 33 - 1, 33 * 33 + 100, 41 * 33 - 1}) {
      const Terrain::S_LANDSCAPE_VERTEX va = ReadVertex(&a, v);
      const Terrain::S_LANDSCAPE_VERTEX vb = ReadVertex(&b, v);
      ASSERT_EQ(std::memcmp(&va, &vb, sizeof(va)), 0) << p << " vertex " << v;
    }
    EXPECT_EQ(a.m_nLevelIndexCount[4][0], b.m_nLevelIndexCount[4][0]);
    EXPECT_EQ(a.m_vCenter.y, b.m_vCenter.y);
    // Compares pointers, not contents: the clone shares the near ground's node table.
    EXPECT_EQ(job.pNearClone->m_ppPatches[p]->m_pNodeTable, a.m_pNodeTable);
  }
  Destroy(pReference);
  // The second view's grounds go first, as the stage releases them.
  Destroy(job.pNearClone);
  Destroy(job.pFarClone);
  Destroy(job.pNear);
  Destroy(job.pFar);
  ExpectBaseline();
}

TEST_F(LandscapeJobTest, AFileTheJobRefusesIsReleasedInsideAHandOver) {
  std::vector<uint8_t> abyFile = BuildBattleGround(1);
  abyFile.resize(abyFile.size() - 100);  // the vertex records end early
  SJob job;
  job.pFile = &abyFile;
  job.pDevice = m_pDevice;
  g_pJob = &job;
  ASSERT_TRUE(StartBackgroundJob(&GroundJob));
  while (!IsBackgroundJobDone()) {
    m_pDevice->SetAlphaBlendEnable(true);
    ServeBackgroundJobDeviceAccess();
    std::this_thread::yield();
  }
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u);
  EXPECT_FALSE(job.bNearLoaded);
  EXPECT_EQ(job.pNearClone, nullptr);
  // The refused grounds are still objects the test owns, and the baseline check needs them gone.
  Destroy(job.pNear);
  Destroy(job.pFar);
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
