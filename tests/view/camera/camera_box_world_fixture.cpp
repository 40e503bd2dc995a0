/*
 * Answers ground, roof and segment queries by scanning a plain list of boxes, with no spatial
 * index. The point queries share one footprint test in x and z and then compare box heights with
 * the point. The segment query runs a slab test on each box and keeps the nearest entry, counting
 * its own calls so that tests can see how often the stage was probed.
 */
#include "tests/view/camera/camera_box_world_fixture.h"

#include <cfloat>
#include <cmath>

namespace view_test {
namespace {

// Edges count as inside, so a point on a wall shared by two boxes belongs to both.
bool InFootprint(const S_BOX& box, const S_VECTOR4& p) {
  return p.x >= box.afMin[0] && p.x <= box.afMax[0] && p.z >= box.afMin[2] && p.z <= box.afMax[2];
}

// Slab test of the segment a + (b - a) t, 0 <= t <= 1, against the box. A segment that
// starts inside the box does not enter it (the faces are seen from outside only).
bool EnterBox(const S_BOX& box, const float* a, const float* d, float* pfT, int* pnAxis, float* pfSign) {
  float tEnter = 0.0f;
  float tExit = 1.0f;
  int nAxis = -1;
  float fSign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // A segment parallel to this pair of faces would divide by nearly zero. It either misses the
    // box outright or puts no limit on t here.
    if (std::fabs(d[i]) < 1e-9f) {
      if (a[i] < box.afMin[i] || a[i] > box.afMax[i]) return false;
      continue;
    }
    float t0 = (box.afMin[i] - a[i]) / d[i];
    float t1 = (box.afMax[i] - a[i]) / d[i];
    float s = -1.0f;  // entering through the min face: normal points to -axis
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.0f;
    }
    // The comparison is strict, so a start exactly on a face (t0 = 0) sets no axis and is no
    // entry. From x = 0 to 40 against a box from 10 to 20, t0 is 0.25 and t1 is 0.5.
    if (t0 > tEnter) {
      tEnter = t0;
      nAxis = i;
      fSign = s;
    }
    tExit = std::fmin(tExit, t1);
    if (tEnter > tExit) return false;
  }
  if (nAxis < 0) return false;  // starts inside (or on a face)
  *pfT = tEnter;
  *pnAxis = nAxis;
  *pfSign = fSign;
  return true;
}

}  // namespace

bool CBoxWorld::TestCellFlag(uint32_t dwBit, const S_VECTOR4& p) {
  for (const S_BOX& box : m_Boxes) {
    if (!InFootprint(box, p)) continue;
    if (dwBit == 1 && box.afMin[1] <= p.y) return true;
    if (dwBit == 6 && box.afMin[1] >= p.y) return true;
  }
  return false;
}

bool CBoxWorld::StageCollFindGround(const S_VECTOR4& p, float* pfHeight, S_VECTOR4* pvNormal) {
  bool bFound = false;
  float fBest = -FLT_MAX;
  for (const S_BOX& box : m_Boxes) {
    // Only the box's bottom is compared with the point, so a point inside a box gets that box's
    // top, which is above it.
    if (InFootprint(box, p) && box.afMin[1] <= p.y && box.afMax[1] > fBest) {
      fBest = box.afMax[1];
      bFound = true;
    }
  }
  if (bFound) {
    *pfHeight = fBest;
    if (pvNormal) *pvNormal = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
  }
  return bFound;
}

bool CBoxWorld::StageCollGetFloorHeight(const S_VECTOR4& p, float* pfHeight) {
  bool bFound = false;
  float fBest = FLT_MAX;
  for (const S_BOX& box : m_Boxes) {
    if (InFootprint(box, p) && box.afMin[1] >= p.y && box.afMin[1] < fBest) {
      fBest = box.afMin[1];
      bFound = true;
    }
  }
  if (bFound) *pfHeight = fBest;
  return bFound;
}

int32_t CBoxWorld::CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                                      S_VECTOR4* pvNormal) {
  ++m_dwSegmentTests;
  const float a[3] = {vFrom.x, vFrom.y, vFrom.z};
  const float d[3] = {vTo.x - vFrom.x, vTo.y - vFrom.y, vTo.z - vFrom.z};
  int32_t nHits = 0;
  // Larger than any t EnterBox can return, so the first hit always replaces it. On a tie the
  // earlier box is kept.
  float fBestT = 2.0f;
  int nBestAxis = 0;
  float fBestSign = 0.0f;
  for (const S_BOX& box : m_Boxes) {
    float t = 0.0f;
    int nAxis = 0;
    float fSign = 0.0f;
    if (!EnterBox(box, a, d, &t, &nAxis, &fSign)) continue;
    ++nHits;
    if (t < fBestT) {
      fBestT = t;
      nBestAxis = nAxis;
      fBestSign = fSign;
    }
  }
  if (nHits > 0) {
    if (pvPoint) *pvPoint = S_VECTOR4{a[0] + d[0] * fBestT, a[1] + d[1] * fBestT, a[2] + d[2] * fBestT, 1.0f};
    if (pvNormal) {
      S_VECTOR4 n{0.0f, 0.0f, 0.0f, 0.0f};
      (&n.x)[nBestAxis] = fBestSign;
      *pvNormal = n;
    }
  }
  return nHits;
}

}  // namespace view_test
