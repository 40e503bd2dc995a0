// The ground's per-view culling and level-of-detail selection, run before each view
// draws its ground.
#include <cmath>

#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/core/stage_geometry.h"

namespace Terrain {

namespace {

// Cells of the camera and of the patch window are computed in 250-unit cells whatever
// the ground's cell size.
constexpr float kLodCellSize = 250.0f;
// Counted either side of the camera's patch, so at most 5 by 5 patches are in the window.
constexpr int32_t kPatchWindowRadius = 2;
// Camera cells are kept to this range, far beyond any ground, so the window arithmetic
// stays within integers.
constexpr float kCameraCellLimit = 1073741824.0f;  // 2^30

// Rounds down before the cast because a cast alone truncates toward zero: -0.4 must give cell -1,
// not 0.
int32_t FloorToCell(float v) {
  const float q = FloorF(v);
  if (!(q > -kCameraCellLimit)) return -static_cast<int32_t>(kCameraCellLimit);  // also not-a-number
  if (q >= kCameraCellLimit) return static_cast<int32_t>(kCameraCellLimit);
  return static_cast<int32_t>(q);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Tests each patch's bounding sphere, widened by fMargin, against six planes whose normals point
// inward and must have unit length for the distance to be in world units. One plane with the whole
// sphere behind it hides the patch. UpdatePatchLod reads the resulting flags, so this runs first.
void Landscape::CullPatches(const S_VECTOR4* pPlanes, float fMargin) {
  if (m_ppPatches == nullptr || pPlanes == nullptr) return;
  for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p) {
    S_LANDSCAPE_PATCH* pPatch = m_ppPatches[p];
    const float r = pPatch->m_fRadius + fMargin;
    const S_VECTOR4& c = pPatch->m_vCenter;
    uint8_t bVisible = 1;
    for (int32_t k = 0; k < 6; ++k) {
      const S_VECTOR4& plane = pPlanes[k];
      const float fDistance = static_cast<float>(static_cast<double>(plane.y) * c.y + static_cast<double>(plane.x) * c.x +
                                                 static_cast<double>(plane.z) * c.z + static_cast<double>(plane.w));
      if (fDistance < -r) {
        bVisible = 0;
        break;
      }
    }
    pPatch->m_bVisible = bVisible;
  }
}

// Measures on the ground plane only, ignoring height: zero strictly inside the box, otherwise the
// distance to the nearest corner, not the nearest edge. Ten units outside the middle of a
// 1000-unit side gives about 500.
float Landscape::GetPatchDistance(const S_LANDSCAPE_PATCH& patch, const S_VECTOR4& vCamera, float fDistanceScale) {
  const float cx = vCamera.x;
  const float cz = vCamera.z;
  const S_VECTOR4& lo = patch.m_vBoxMin;
  const S_VECTOR4& hi = patch.m_vBoxMax;
  if (cx > lo.x && cx < hi.x && cz > lo.z && cz < hi.z) return 0.0f;
  const float afCornerX[4] = {lo.x, hi.x, lo.x, hi.x};
  const float afCornerZ[4] = {lo.z, lo.z, hi.z, hi.z};
  float fBest = 0.0f;
  for (int32_t k = 0; k < 4; ++k) {
    const float dx = cx - afCornerX[k];
    const float dz = cz - afCornerZ[k];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (k == 0 || d < fBest) fBest = d;
  }
  return fBest * fDistanceScale;
}

void Landscape::UpdatePatchLod(const S_VECTOR4& vCamera, float fDistanceScale, bool bRecompute) {
  if (m_ppPatches == nullptr || m_nPatchVerts < 3) return;
  // Neighbouring patches share their border vertices, so 17 vertices span 16 cells and patch c
  // starts at cell 16 * c.
  const int32_t nStep = m_nPatchVerts - 1;

  if (m_bDistanceLod) {
    // Must equal the level span in DrawLandscape, which takes the morph factor from the fraction
    // of m_fDistance over it.
    const float fLevelSpan = m_fCellSize * 25.0f;
    for (int32_t r = 0; r < m_nPatchesZ; ++r) {
      for (int32_t c = 0; c < m_nPatchesX; ++c) {
        S_LANDSCAPE_PATCH* pPatch = GetPatch(c, r);
        if (!pPatch->m_bVisible) continue;
        const float d = GetPatchDistance(*pPatch, vCamera, fDistanceScale);
        const float fSteps = d / fLevelSpan;
        // Far away (or an unusable distance): the coarsest level.
        const int32_t nSteps = fSteps < static_cast<float>(m_nLevels) ? static_cast<int32_t>(fSteps) : m_nLevels;
        // With four levels and 250-unit cells the span is 6250, so a distance of 7000 is one step
        // and gives level 2.
        int32_t nLevel = m_nLevels - 1 - nSteps;
        if (nLevel < 0) nLevel = 0;
        // Stored even when the level stays the same, since the morph changes with every move.
        pPatch->m_fDistance = d;
        if (nLevel != pPatch->m_nLevel || !pPatch->m_bListsBuilt) {
          RebuildPatchIndexLists(pPatch, nStep * c, nStep * r, nLevel);
          BuildPatchSkirt(pPatch, nLevel);
          pPatch->m_nLevel = nLevel;
          pPatch->m_bListsBuilt = 1;
        }
      }
    }
    return;
  }

  if (m_bFar) {
    for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p) {
      S_LANDSCAPE_PATCH* pPatch = m_ppPatches[p];
      if (!pPatch->m_bVisible) continue;
      pPatch->m_fDistance = GetPatchDistance(*pPatch, vCamera, fDistanceScale);
      // Level 0 never passes the draw's fine-patch test, so far ground gets no layer or shadow
      // phase.
      pPatch->m_nLevel = 0;
    }
    return;
  }

  // Window mode: the detail window follows the camera's 250-unit cell.
  const int32_t kx = FloorToCell(vCamera.x / kLodCellSize);
  const int32_t kz = FloorToCell(vCamera.z / kLodCellSize);
  // Within one cell nothing is refreshed, distances included, so a patch that has just become
  // visible gets its strips only if bRecompute is set.
  if (kx == m_nCamCellX && kz == m_nCamCellZ && !bRecompute) return;
  // The window is half-open: camera cell 10 with radius 8 covers cells 2 up to, but not including,
  // 18.
  const int32_t nCellX0 = Clamp(kx - m_nLodRadius, 0, m_nCellsX);
  const int32_t nCellX1 = Clamp(kx + m_nLodRadius, 0, m_nCellsX);
  const int32_t nCellZ0 = Clamp(kz - m_nLodRadius, 0, m_nCellsZ);
  const int32_t nCellZ1 = Clamp(kz + m_nLodRadius, 0, m_nCellsZ);
  const float fPatchSpan = static_cast<float>(nStep) * kLodCellSize;
  const int32_t pcx = FloorToCell(vCamera.x / fPatchSpan);
  const int32_t pcz = FloorToCell(vCamera.z / fPatchSpan);
  // A camera beyond the ground still selects the nearest edge patches.
  const int32_t nColumn0 = Clamp(pcx - kPatchWindowRadius, 0, m_nPatchesX - 1);
  const int32_t nColumn1 = Clamp(pcx + kPatchWindowRadius, 0, m_nPatchesX - 1);
  const int32_t nRow0 = Clamp(pcz - kPatchWindowRadius, 0, m_nPatchesZ - 1);
  const int32_t nRow1 = Clamp(pcz + kPatchWindowRadius, 0, m_nPatchesZ - 1);

  // Slot numbering restarts and the buffer selector flips between 0 and 1 before any strip is
  // built.
  m_nLastSlot = -1;
  m_nBufferSel = 1 - m_nBufferSel;
  // A ground without levels has only level 0.
  const int32_t nFinest = m_nLevels > 0 ? m_nLevels - 1 : 0;
  for (int32_t r = 0; r < m_nPatchesZ; ++r) {
    for (int32_t c = 0; c < m_nPatchesX; ++c) {
      S_LANDSCAPE_PATCH* pPatch = GetPatch(c, r);
      const bool bInWindow = c >= nColumn0 && c <= nColumn1 && r >= nRow0 && r <= nRow1;
      if (pPatch->m_bVisible) pPatch->m_fDistance = GetPatchDistance(*pPatch, vCamera, fDistanceScale);
      if (pPatch->m_bVisible && bInWindow) {
        const int32_t x0 = nStep * c;
        const int32_t z0 = nStep * r;
        // Cuts the detail window to this patch: cells 2 to 18 against a patch at 16 to 32 leave 16
        // to 18. The range can be empty.
        const int32_t xBegin = nCellX0 > x0 ? nCellX0 : x0;
        const int32_t zBegin = nCellZ0 > z0 ? nCellZ0 : z0;
        const int32_t xEnd = nCellX1 < x0 + nStep ? nCellX1 : x0 + nStep;
        const int32_t zEnd = nCellZ1 < z0 + nStep ? nCellZ1 : z0 + nStep;
        // The bounds go in with z before x, unlike the patch origin.
        BuildWindowStrips(pPatch, nFinest, x0, z0, zBegin, xBegin, zEnd, xEnd);
      } else {
        // Every patch that takes no slot of this computation loses any slot it had, the
        // hidden ones too: the slot now belongs to another patch.
        pPatch->m_nLevel = 0;
        pPatch->m_nIndexSel = -1;
      }
    }
  }
  // Remembered for the early return above.
  m_nCamCellX = kx;
  m_nCamCellZ = kz;
}

}  // namespace Terrain
