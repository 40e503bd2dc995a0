// The per-view visibility grid of the stage: a six-level hierarchy of square cells over
// the 80,000 x 80,000 battlefield in which every drawable piece is entered once, at
// stage build, by its size. Each frame and view the grid rasterises the ground
// footprint of the view's frustum into 32-bit row masks, walks the marked cells and
// links the pieces it finds into the view's visible list with their distance from the
// eye and depth in front of the camera. A second grid of the same shape holds the water
// regions; it feeds the view's water list and answers the water-height query.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstdint>

#include "engine/scene/camera.h"
#include "view/core/frustum_planes.h"
#include "view/stage_draw/stage_piece.h"

// Cell counts, sides and list-head offsets of the six levels.
struct SGridLevels {
  static constexpr int kLevels = 6;
  static constexpr int kCells = 1365;  // 1,024 + 256 + 64 + 16 + 4 + 1
  static constexpr float kCellSide = 2500.0f;
  static constexpr float kFieldSize = 80000.0f;
  static constexpr float kFieldLast = 79999.0f;
  static constexpr int Cells(int nLevel) { return 32 >> nLevel; }
  static constexpr float Side(int nLevel) { return kCellSide * static_cast<float>(1 << nLevel); }
  static constexpr int Offset(int nLevel) {
    int n = 0;
    for (int l = 0; l < nLevel; ++l) n += Cells(l) * Cells(l);
    return n;
  }
};

// A level set: a count per level and a list head per cell.
template <typename T>
struct S_GRID_LEVEL_SET {
  uint32_t adwCount[SGridLevels::kLevels];
  T* apHead[SGridLevels::kCells];

  void Clear();
  T*& Head(int nLevel, int x, int z) {
    return apHead[SGridLevels::Offset(nLevel) + z * SGridLevels::Cells(nLevel) + x];
  }
  T* Head(int nLevel, int x, int z) const {
    return apHead[SGridLevels::Offset(nLevel) + z * SGridLevels::Cells(nLevel) + x];
  }
};

// The cells a box is entered in: level, the two corner cells.
struct S_GRID_PLACE {
  int32_t nLevel;
  int32_t x0, z0, x1, z1;
};

// Level and corner cells of a box of the given size (minimum, maximum x and z): the
// smallest level whose side holds the size, raised while the box spans three or more
// cells along an axis; never beyond level 5.
S_GRID_PLACE PlaceInGrid(float fSize, float fMinX, float fMinZ, float fMaxX, float fMaxZ);

// One cell of an edge list.
struct S_EDGE_CELL {
  int32_t x;
  int32_t z;
};

// An edge trace, always ended by a marker cell (-1, -1) after the last. Its room holds
// every edge between points kept within three battlefields on each axis (96 cells a
// side), which is where the footprint keeps its points.
struct S_EDGE_CELLS {
  static constexpr int kMaxCells = 192;
  S_EDGE_CELL aCell[kMaxCells + 1];
  int32_t nCount;
};

class CWaterGrid {
 public:
  CWaterGrid() { Clear(); }

  void Clear() { m_set.Clear(); }
  // Enters a region by its size and box (no widening); its visit records are cleared.
  void AddRegion(S_WATER_REGION* pRegion);
  // Links the regions of one cell into the view's water list; see the grid's walk.
  void CollectCellRegions(int nLevel, int x, int z, int nView, bool bInside, uint32_t dwFrame,
                          const S_PLANE4& near, const S_VECTOR4& vEye, S_WATER_REGION** ppHead);
  // The surface height of the first region whose box holds (p.x, p.z), borders
  // included, searched over all levels; false when none does.
  bool FindSurfaceHeight(const S_VECTOR4& p, float* pfHeight) const;

  bool HasRegions() const;
  uint32_t GetCount(int nLevel) const { return m_set.adwCount[nLevel]; }
  S_WATER_REGION* GetHead(int nLevel, int x, int z) const { return m_set.Head(nLevel, x, z); }

 private:
  S_GRID_LEVEL_SET<S_WATER_REGION> m_set;
};

class CHGridForRender {
 public:
  static constexpr int kViews = 2;
  static constexpr float kFootprintBack = 2500.0f;  // the footprint apex behind the eye
  static constexpr float kAlwaysRange = 40000.0f;   // always-listed pieces farther are left out

  CHGridForRender();
  virtual ~CHGridForRender() = default;

  // Clears the grids and masks and sets up both view cameras for far distance fFar.
  void Setup(float fFar, bool bTwoPlayer);
  // The draw parameters' extent scale, used in the near-plane test of pieces with a
  // placed object in a non-zero state (1.0 until set).
  void SetExtentScale(float fScale) { m_fExtentScale = fScale; }

  // Enters a piece at stage build: always lists for always-drawn pieces and kind 1,
  // else up to four cells of the level that its size and box choose.
  void AddPiece(S_STAGE_PIECE* pPiece);
  CWaterGrid& GetWaterGrid() { return m_water; }
  const CWaterGrid& GetWaterGrid() const { return m_water; }

  // Rebuilds view v's masks, planes, visible list and water list for eye E, target T.
  void UpdateView(int nView, const S_VECTOR4& vEye, const S_VECTOR4& vTarget);

  // The steps of UpdateView, open for tests.
  void RasterizeFootprint(int nView, const S_VECTOR4* pPoints);
  void MarkEyeCells(int nView, const S_VECTOR4& vEye);
  void BuildLevelMasks(int nView);
  void WalkVisibleCells(int nView, const S_VECTOR4& vEye);
  void CollectCellPieces(int nLevel, int x, int z, int nView, bool bInside, const S_VECTOR4& vEye);
  void CollectAlwaysList(S_STAGE_PIECE* pList, bool bListB, int nView, const S_VECTOR4& vEye);
  // The cells the segment from Q to P crosses on a grid of side s, Q's first; each next
  // cell is a neighbour along x or z, so z numbers never decrease when Q.z <= P.z.
  static void TraceEdgeCells(const S_VECTOR4& q, const S_VECTOR4& p, float fSide, S_EDGE_CELLS* pOut);

  // Clears view v's masks and lists (step 1 of UpdateView, without the frame count).
  void ClearView(int nView);

  S_STAGE_PIECE* GetVisibleHead(int nView) const { return m_apVisibleHead[nView]; }
  S_WATER_REGION* GetWaterHead(int nView) const { return m_apWaterHead[nView]; }
  S_STAGE_PIECE* GetAlwaysHeadA() const { return m_pAlwaysHeadA; }
  S_STAGE_PIECE* GetAlwaysHeadB() const { return m_pAlwaysHeadB; }
  const S_PLANE4* GetPlanes(int nView) const { return m_aPlanes[nView]; }
  const zeb2::CCamera& GetCamera(int nView) const { return m_aCamera[nView]; }
  uint32_t GetFrameCounter() const { return m_dwFrame; }
  uint32_t GetPieceCount(int nLevel) const { return m_pieces.adwCount[nLevel]; }
  // Row word z of view v's mask of a level (bit (32 >> level) - 1 - x for cell x).
  uint32_t GetVisibleRow(int nView, int nLevel, int z) const { return m_adwVisible[nView][nLevel][z]; }
  uint32_t GetInsideRow(int nView, int z) const { return m_adwInside[nView][z]; }
  bool IsCellVisible(int nView, int nLevel, int x, int z) const {
    return (m_adwVisible[nView][nLevel][z] >> (SGridLevels::Cells(nLevel) - 1 - x)) & 1u;
  }
  bool IsTwoPlayer() const { return m_bTwoPlayer; }

 private:
  void BuildPlanes(int nView);
  float PieceThreshold(const S_STAGE_PIECE* pPiece) const;

  uint32_t m_dwFrame = 0;
  S_GRID_LEVEL_SET<S_STAGE_PIECE> m_pieces;
  uint32_t m_adwVisible[kViews][SGridLevels::kLevels][32];
  uint32_t m_adwInside[kViews][32];
  CWaterGrid m_water;
  S_STAGE_PIECE* m_apVisibleHead[kViews];
  S_STAGE_PIECE* m_pAlwaysHeadA = nullptr;
  S_STAGE_PIECE* m_pAlwaysHeadB = nullptr;
  S_WATER_REGION* m_apWaterHead[kViews];
  S_PLANE4 m_aPlanes[kViews][6];
  zeb2::CCamera m_aCamera[kViews];
  bool m_bTwoPlayer = false;
  float m_fExtentScale = 1.0f;
};
