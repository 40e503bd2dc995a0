// The ground's per-view culling and level-of-detail selection in its three regimes.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/view/terrain/landscape_fixture.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

S_VECTOR4 Eye(float x, float z) { return S_VECTOR4{x, 500.0f, z, 1.0f}; }

// Six planes that hold everything.
struct SPlanes {
  S_VECTOR4 a[6];
  SPlanes() {
    for (S_VECTOR4& p : a) p = S_VECTOR4{0.0f, 1.0f, 0.0f, 1.0e7f};
  }
};

class LodTest : public LandscapeTest {
 protected:
  static std::vector<int32_t> Levels(const Landscape* pLand) {
    std::vector<int32_t> out;
    for (int32_t p = 0; p < pLand->m_nPatchesX * pLand->m_nPatchesZ; ++p) out.push_back(pLand->m_ppPatches[p]->m_nLevel);
    return out;
  }
};

TEST_F(LodTest, APatchIsCulledOnlyBeyondItsRadiusAndTheMarginOutsideAPlane) {
  Landscape* pLand = Ground(MakeGround(8, 8, 5, 2));
  ASSERT_NE(pLand, nullptr);
  S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(1, 1);
  pPatch->m_vCenter = S_VECTOR4{1000.0f, 40.0f, 3000.0f, 1.0f};
  pPatch->m_fRadius = 500.0f;
  struct Case {
    const char* pszName;
    float d;       // plane 3 is (1, 0, 0, d): the centre lies 1000 + d from it
    float fMargin;
    bool bVisible;
  };
  const Case cases[] = {
      {"centre inside", 0.0f, 0.0f, true},
      {"centre exactly at -radius with margin 0", -1500.0f, 0.0f, true},
      {"one unit further", -1501.0f, 0.0f, false},
      {"the margin widens the radius", -1600.0f, 100.0f, true},
      {"beyond radius and margin", -1601.0f, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SPlanes planes;
    planes.a[3] = S_VECTOR4{1.0f, 0.0f, 0.0f, c.d};
    pPatch->m_bVisible = c.bVisible ? 0 : 1;  // every call tests every patch again
    pLand->CullPatches(planes.a, c.fMargin);
    EXPECT_EQ(pPatch->m_bVisible, c.bVisible ? 1 : 0);
  }
  // The first plane that rejects decides; the others are not needed.
  SPlanes planes;
  planes.a[0] = S_VECTOR4{0.0f, 0.0f, -1.0f, -1.0e6f};
  pLand->CullPatches(planes.a, 0.0f);
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(pLand->m_ppPatches[p]->m_bVisible, 0);
}

TEST_F(LodTest, APatchsDistanceIsZeroInsideItsBoxElseToItsNearestCorner) {
  S_LANDSCAPE_PATCH patch{};
  patch.m_vBoxMin = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  patch.m_vBoxMax = S_VECTOR4{4000.0f, 900.0f, 1000.0f, 1.0f};
  struct Case {
    const char* pszName;
    float x, z, fScale, fDistance;
  };
  const Case cases[] = {
      {"inside the box", 1234.0f, 567.0f, 1.0f, 0.0f},
      {"beside the middle of the long edge: the nearer corner", 2000.0f, -300.0f, 1.0f, std::sqrt(2000.0f * 2000.0f + 300.0f * 300.0f)},
      {"near a corner", 4300.0f, 1400.0f, 1.0f, 500.0f},
      {"on the box's border counts as outside", 0.0f, 500.0f, 1.0f, 500.0f},
      {"the scale multiplies", 4300.0f, 1400.0f, 2.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_FLOAT_EQ(Landscape::GetPatchDistance(patch, Eye(c.x, c.z), c.fScale), c.fDistance);
  }
}

TEST_F(LodTest, DistanceModeGivesEachVisiblePatchTheLevelOfItsDistance) {
  // 32 x 32 cells of 250 in 9-vertex patches: patches 2000 units wide; 3 levels.
  Landscape* pLand = Ground(MakeGround(32, 32, 9, 3, 1));
  ASSERT_NE(pLand, nullptr);
  ASSERT_EQ(pLand->m_bDistanceLod, 1);
  // The camera inside patch (0, 0): distance 0, the finest level. A level spans 6,250
  // units: patch (3, 0)'s nearest corner lies 5,099 away (finest), patch (3, 3)'s 7,071
  // (the next level).
  pLand->UpdatePatchLod(Eye(1000.0f, 1000.0f), 1.0f, false);
  S_LANDSCAPE_PATCH* pHome = pLand->GetPatch(0, 0);
  EXPECT_EQ(pHome->m_fDistance, 0.0f);
  EXPECT_EQ(pHome->m_nLevel, 2);
  EXPECT_GT(pHome->m_nGroupIndexCount[0], 0u) << "its lists were built";
  struct Case {
    int32_t c, r, nLevel;
  };
  for (const Case& k : {Case{1, 0, 2}, Case{3, 0, 2}, Case{3, 3, 1}, Case{2, 3, 2}}) {
    const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(k.c, k.r);
    EXPECT_EQ(pPatch->m_nLevel, k.nLevel) << k.c << ", " << k.r << " at " << pPatch->m_fDistance;
  }
  // A level that does not change keeps the lists; one that changes rebuilds them.
  const int32_t nSel = pHome->m_nIndexSel;
  pLand->UpdatePatchLod(Eye(1100.0f, 900.0f), 1.0f, false);
  EXPECT_EQ(pHome->m_nIndexSel, nSel);
  // Far away every level goes below 0 and becomes 0 (-3 and lower).
  pLand->UpdatePatchLod(Eye(60000.0f, 60000.0f), 1.0f, false);
  for (const int32_t nLevel : Levels(pLand)) EXPECT_EQ(nLevel, 0);
  EXPECT_NE(pHome->m_nIndexSel, nSel);
  // Invisible patches keep their level and distance.
  const float fDistance = pHome->m_fDistance;
  pHome->m_bVisible = 0;
  pLand->UpdatePatchLod(Eye(1000.0f, 1000.0f), 1.0f, false);
  EXPECT_EQ(pHome->m_nLevel, 0);
  EXPECT_EQ(pHome->m_fDistance, fDistance);
}

// A patch at level 0 from the start has its lists built the first time it is selected,
// so patches far from the camera on the first frame are drawn too.
TEST_F(LodTest, DistanceModeBuildsTheListsOfPatchesThatStartAtTheirLevel) {
  struct Case {
    const char* pszName;
    int32_t nLevels;
    float fEye;  // camera at (fEye, fEye)
  };
  for (const Case& k : {Case{"three levels, the camera far away", 3, 60000.0f},
                        Case{"no levels, the camera in the middle", 0, 1000.0f}}) {
    SCOPED_TRACE(k.pszName);
    Landscape* pLand = Ground(MakeGround(8, 8, 5, k.nLevels, 1));
    ASSERT_NE(pLand, nullptr);
    ASSERT_NE(pLand->GetPatch(0, 0), nullptr) << "not loaded";
    pLand->UpdatePatchLod(Eye(k.fEye, k.fEye), 1.0f, false);
    for (int32_t p = 0; p < 4; ++p) {
      const S_LANDSCAPE_PATCH* pPatch = pLand->m_ppPatches[p];
      EXPECT_EQ(pPatch->m_nLevel, 0) << p;
      // A flat patch undivided: two triangles, and the skirt around its four corners.
      ASSERT_EQ(pPatch->m_nIndexSel, 1) << p;
      EXPECT_EQ(pPatch->m_nGroupIndexCount[0], 6u) << p;
      EXPECT_EQ(ReadIndices(pPatch->m_pGroupIndex[0][1], 6), (std::vector<uint16_t>{24, 4, 0, 0, 20, 24})) << p;
      EXPECT_EQ(pPatch->m_nSkirtIndexCount, 4u * 8u) << p;
    }
    // Nothing changes on the next frame: the lists are kept.
    pLand->UpdatePatchLod(Eye(k.fEye + 10.0f, k.fEye), 1.0f, false);
    EXPECT_EQ(pLand->m_ppPatches[0]->m_nIndexSel, 1);
    DestroyGrounds();
  }
}

TEST_F(LodTest, AWindowGroundWithoutLevelsDetailsItsWindowAtLevelZero) {
  Landscape* pLand = Ground(MakeGround(32, 32, 9, 0, 0));
  ASSERT_NE(pLand, nullptr);
  ASSERT_NE(pLand->GetPatch(0, 0), nullptr) << "not loaded";
  pLand->UpdatePatchLod(Eye(3100.0f, 3100.0f), 1.0f, false);  // patch (1, 1)
  EXPECT_EQ(pLand->m_nLastSlot, 15);
  for (int32_t p = 0; p < 16; ++p) {
    const S_LANDSCAPE_PATCH* pPatch = pLand->m_ppPatches[p];
    EXPECT_EQ(pPatch->m_nLevel, 0) << p;
    EXPECT_EQ(pPatch->m_nIndexSel, p) << p;
  }
  // Patch (0, 0): 8 rows of 8 cells, one strip of 18 indices a row joined by 2 or 3.
  EXPECT_GT(pLand->m_nSharedIndexCount[0][0], 8u * 18u);
}

TEST_F(LodTest, FarModePutsEveryVisiblePatchAtLevelZero) {
  Landscape* pLand = Ground(MakeGround(16, 16, 5, 3), true);
  ASSERT_NE(pLand, nullptr);
  for (int32_t p = 0; p < 16; ++p) pLand->m_ppPatches[p]->m_nLevel = 2;
  pLand->m_ppPatches[5]->m_bVisible = 0;
  pLand->UpdatePatchLod(Eye(300.0f, 300.0f), 1.0f, true);
  for (int32_t p = 0; p < 16; ++p) EXPECT_EQ(pLand->m_ppPatches[p]->m_nLevel, p == 5 ? 2 : 0) << p;
  EXPECT_EQ(pLand->m_ppPatches[0]->m_fDistance, 0.0f);
  EXPECT_GT(pLand->m_ppPatches[15]->m_fDistance, 0.0f);
  EXPECT_EQ(pLand->m_nCamCellX, -1) << "the camera cell is not tracked";
}

class WindowLodTest : public LodTest {
 protected:
  void SetUp() override {
    LodTest::SetUp();
    // 64 x 64 cells in 9-vertex patches: 8 x 8 patches of 2000 units; 3 levels.
    m_pLand = Ground(MakeGround(64, 64, 9, 3, 0));
    ASSERT_NE(m_pLand, nullptr);
    ASSERT_EQ(m_pLand->m_bDistanceLod, 0);
  }
  // Every slot given at the last window computation is held by one visible patch of the
  // window, at the finest level.
  void ExpectSlotsOwnedOnce() const {
    std::set<int32_t> slots;
    for (int32_t p = 0; p < 64; ++p) {
      const S_LANDSCAPE_PATCH* pPatch = m_pLand->m_ppPatches[p];
      if (pPatch->m_nIndexSel < 0) continue;
      EXPECT_TRUE(slots.insert(pPatch->m_nIndexSel).second) << "slot " << pPatch->m_nIndexSel << " twice";
      EXPECT_EQ(pPatch->m_bVisible, 1);
      EXPECT_EQ(pPatch->m_nLevel, 2);
    }
    EXPECT_EQ(static_cast<int32_t>(slots.size()), m_pLand->m_nLastSlot + 1);
  }
  Landscape* m_pLand = nullptr;
};

TEST_F(WindowLodTest, TheFivePatchesAroundTheCameraAreDetailedAndTheRestUseLevelZero) {
  m_pLand->UpdatePatchLod(Eye(7100.0f, 5100.0f), 1.0f, false);  // patch (3, 2), cell (28, 20)
  EXPECT_EQ(m_pLand->m_nCamCellX, 28);
  EXPECT_EQ(m_pLand->m_nCamCellZ, 20);
  EXPECT_EQ(m_pLand->m_nBufferSel, 1u);
  EXPECT_EQ(m_pLand->m_nLastSlot, 24);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      const bool bWindow = c >= 1 && c <= 5 && r >= 0 && r <= 4;
      EXPECT_EQ(m_pLand->GetPatch(c, r)->m_nLevel, bWindow ? 2 : 0) << c << ", " << r;
    }
  }
  // Slots in row order over the window (rows 0 to 4 here).
  EXPECT_EQ(m_pLand->GetPatch(1, 0)->m_nIndexSel, 0);
  EXPECT_EQ(m_pLand->GetPatch(5, 4)->m_nIndexSel, 24);
  ExpectSlotsOwnedOnce();
  // The cell window reaches 30 cells each way: patch (1, 0)'s cells from column 8 on, all
  // its rows: 8 x 8 cells drawn in strips of one row each.
  EXPECT_GT(m_pLand->m_nSharedIndexCount[0][0], 0u);
}

TEST_F(WindowLodTest, WithinOneCellAndWithoutATurnNothingIsComputedAgain) {
  m_pLand->UpdatePatchLod(Eye(7100.0f, 5100.0f), 1.0f, false);
  const std::vector<int32_t> levels = Levels(m_pLand);
  // Culling hides one patch of the window and shows another that was hidden.
  m_pLand->GetPatch(3, 2)->m_bVisible = 0;
  m_pLand->UpdatePatchLod(Eye(7240.0f, 5001.0f), 1.0f, false);
  EXPECT_EQ(Levels(m_pLand), levels);
  EXPECT_EQ(m_pLand->m_nBufferSel, 1u) << "no new window computation";
  // A turn asks for the computation in the same cell.
  m_pLand->UpdatePatchLod(Eye(7240.0f, 5001.0f), 1.0f, true);
  EXPECT_EQ(m_pLand->m_nBufferSel, 0u);
  EXPECT_EQ(m_pLand->GetPatch(3, 2)->m_nLevel, 0) << "hidden at the computation: level 0";
  ExpectSlotsOwnedOnce();
}

// A patch hidden while the window moves gives up its slot: when it shows again it must
// not draw a slot that another patch now owns.
TEST_F(WindowLodTest, PatchesGivenNoSlotLoseTheOldOneEvenWhenHidden) {
  m_pLand->UpdatePatchLod(Eye(7100.0f, 5100.0f), 1.0f, false);
  S_LANDSCAPE_PATCH* pHidden = m_pLand->GetPatch(1, 0);
  ASSERT_EQ(pHidden->m_nIndexSel, 0);
  pHidden->m_bVisible = 0;
  // The camera moves one patch on: (1, 0) leaves the window.
  m_pLand->UpdatePatchLod(Eye(9100.0f, 5100.0f), 1.0f, false);
  EXPECT_EQ(pHidden->m_nIndexSel, -1);
  EXPECT_EQ(pHidden->m_nLevel, 0);
  pHidden->m_bVisible = 1;
  ExpectSlotsOwnedOnce();
  // And one hidden inside the window gets none either.
  S_LANDSCAPE_PATCH* pInside = m_pLand->GetPatch(4, 2);
  pInside->m_bVisible = 0;
  m_pLand->UpdatePatchLod(Eye(9100.0f, 5100.0f), 1.0f, true);
  EXPECT_EQ(pInside->m_nIndexSel, -1);
  EXPECT_EQ(pInside->m_nLevel, 0);
  EXPECT_EQ(m_pLand->m_nLastSlot, 23);
  ExpectSlotsOwnedOnce();
}

TEST_F(WindowLodTest, ACameraOutsideTheGroundClampsBothWindowsToTheBorder) {
  m_pLand->UpdatePatchLod(Eye(-5000.0f, -5000.0f), 1.0f, false);
  EXPECT_EQ(m_pLand->m_nCamCellX, -20);
  // The patch window clamps to the first patch; the cell window (columns and rows 0 to
  // 10) overlaps it.
  EXPECT_EQ(m_pLand->m_nLastSlot, 0);
  EXPECT_EQ(m_pLand->GetPatch(0, 0)->m_nLevel, 2);
  EXPECT_GT(m_pLand->m_nSharedIndexCount[0][0], 0u);
  EXPECT_EQ(m_pLand->GetPatch(1, 0)->m_nLevel, 0);
  // Far out the cell window misses every patch: the border patches of the window still
  // take slots, with nothing in them.
  m_pLand->UpdatePatchLod(Eye(-50000.0f, 2000.0f), 1.0f, false);
  EXPECT_EQ(m_pLand->m_nLastSlot, 3);
  EXPECT_EQ(m_pLand->m_nSharedIndexCount[0][0], 0u);
  // A camera that is not a number is held far outside.
  m_pLand->UpdatePatchLod(S_VECTOR4{NAN, 0.0f, NAN, 1.0f}, 1.0f, false);
  EXPECT_LE(m_pLand->m_nLastSlot, 24);
}

}  // namespace
}  // namespace landscape_test
