// A flat near ground for tests and benchmarks that need heights but no ground file:
// 32 x 32 cells of 250 units (the map's first 8,000 x 8,000) at one height, installed
// as the running landscape while it lives.
#pragma once

#include <cstdint>
#include <vector>

#include "view/terrain/landscape.h"

class CFlatLandscape {
 public:
  CFlatLandscape() = default;
  CFlatLandscape(const CFlatLandscape&) = delete;
  CFlatLandscape& operator=(const CFlatLandscape&) = delete;
  ~CFlatLandscape() { Remove(); }

  // Lays (or re-lays) the ground at the height and makes it the running landscape.
  void Lay(uint16_t wHeight) {
    m_aHeights.assign(kVerts * kVerts, wHeight);
    m_Ground.m_fCellSize = kCellSize;
    m_Ground.m_fInvCellSize = 1.0f / kCellSize;
    m_Ground.m_nCellsX = m_Ground.m_nCellsZ = kVerts - 1;
    m_Ground.m_nVertsX = m_Ground.m_nVertsZ = kVerts;
    m_Ground.m_fHeightScale = 1.0f;
    m_Ground.m_pHeights = m_aHeights.data();
    g_pLandscape = &m_Ground;
  }
  // Stops being the running landscape.
  void Remove() {
    if (g_pLandscape == &m_Ground) g_pLandscape = nullptr;
    m_Ground.m_pHeights = nullptr;
  }

 private:
  static constexpr int32_t kVerts = 33;
  static constexpr float kCellSize = 250.0f;
  Terrain::Landscape m_Ground;
  std::vector<uint16_t> m_aHeights;
};
