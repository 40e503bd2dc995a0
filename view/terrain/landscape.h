// The ground of a battle stage: a regular grid of heights cut into square patches that
// are drawn with levels of detail, textured by layers and queried for heights. A
// landscape is loaded from a ground file (landscape_format.h), set up once on the
// background job while the battle loads, and then used on the main thread only.
//
// Each stage has a near ground (the one the battle stands on, published as
// g_pLandscape) and may have a far ground around it (m_bFar: no detail window, heights
// and cell words dropped once the patch buffers are built). In a two-player battle the
// second view gets a clone of each: its own patch records and index streams over the
// source's heights, cell words, layers, vertex streams, node tables, tile lists and
// file lists. A clone never frees what it borrows and must be destroyed before its
// source.
//
// Landscapes live in 16-byte aligned blocks of the game heap (Create / Delete); the
// destructor releases what the object owns but not its own block.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/input_stream.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/scene.h"
#include "view/terrain/landscape_format.h"
#include "view/terrain/landscape_patch.h"

namespace Terrain {

// Detail slots of the window mode's shared index streams, and texture groups.
constexpr int32_t kSharedSlotCount = 25;
constexpr int32_t kTextureGroupCount = 4;

class Landscape : public zeb2::ISceneCoordinator {
 public:
  Landscape();
  ~Landscape() override;
  Landscape(const Landscape&) = delete;
  Landscape& operator=(const Landscape&) = delete;

  // --- drawing (landscape_draw.cpp) ---
  // Draws the landscape into the scene with the stage's shadow flag as the stage
  // services report it.
  void Render(zeb2::CScene* pScene) override;
  // Draws the landscape into the scene's device: depth states, the display settings'
  // flags, then DrawLandscape. bStageShadow: the stage scene's shadow flag. Nothing
  // without patches.
  void Render(zeb2::CScene* pScene, bool bStageShadow);
  // The base, layer, shadow and skirt phases over the visible patches.
  void DrawLandscape(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CScene* pScene, bool bShadowAllowed);
  // The shader of the phase's layer ("LNDB", "LNDF", "LNDL" or "LND") made current in
  // the scene, with the landscape's parameters set; null when the scene has no such
  // layer or no shader for it.
  zeb2::CShader* SelectLandscapeShader(zeb2::CScene* pScene, bool bShadowLayer, bool bLowLayer, bool bShortBlend);
  // The material variant and colours of a pass.
  void SetLandscapeMaterial(zeb2::CShader* pShader, bool bBaseMap, bool bReflection);
  // The textures of texture group nGroup's pass (or of the colour map). False when the
  // group's layer textures or blend map are missing from the set: the pass is not drawn.
  bool SetPassTextures(zeb2::CShader* pShader, int32_t nGroup, bool bBaseMap, bool bReflection);

  // --- level of detail (landscape_lod.cpp) ---
  // Marks each patch visible unless its centre lies farther than its radius plus the
  // margin outside one of the six planes (a, b, c, d: inside where ax + by + cz + d >= 0).
  void CullPatches(const S_VECTOR4* pPlanes, float fMargin);
  // Gives the visible patches their distance to the camera and their detail level, and
  // has their index lists built for it (window mode: only when the camera entered
  // another 250-unit cell or bRecompute is set).
  void UpdatePatchLod(const S_VECTOR4& vCamera, float fDistanceScale, bool bRecompute);
  // The horizontal distance from the camera to the patch's box: 0 inside it, else to its
  // nearest corner; times the scale.
  static float GetPatchDistance(const S_LANDSCAPE_PATCH& patch, const S_VECTOR4& vCamera, float fDistanceScale);

  // --- ground queries (landscape_queries.cpp), in grid space: world x and z over the
  // cell size, origin not subtracted ---
  // Height of grid vertex (x, z); 0 outside the grid (negative indices included).
  float GetVertexHeight(int32_t x, int32_t z) const;
  // The grid vertex as the point (x × cell size, height, z × cell size, 1).
  S_VECTOR4 GetGridVertex(int32_t x, int32_t z) const;
  // Unit normals (w 0) of the two triangles of cell (x, z) split from (x + 1, z) to
  // (x, z + 1); with these corner orders both point down.
  S_VECTOR4 GetLowerTriangleNormal(int32_t x, int32_t z) const;
  S_VECTOR4 GetUpperTriangleNormal(int32_t x, int32_t z) const;
  // The height of the grid's plane at the position: cells by truncation, so positions
  // up to one cell before the grid and one cell past it are answered. False, with
  // height 0, outside.
  bool GetHeightAt(const S_VECTOR4& vPosition, float* pfHeight) const;
  // The height and upward unit normal (w 0) of the ground triangle at the position
  // clamped to the patch grid, with the cell's own split. False without cell words.
  bool GetGroundPlane(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) const;
  // The triangle of the finest drawn mesh under the position (clamped to the patch
  // grid). False, nothing written, without patches or without the patch's node table.
  bool FindGroundTriangle(const S_VECTOR4& vPosition, S_VECTOR4* pvCorner0, S_VECTOR4* pvCorner1,
                          S_VECTOR4* pvCorner2) const;
  // Where the segment first meets the drawn ground along its first ten 250-unit cells,
  // with the triangle's unit normal (w 0). False, nothing written, when it meets none.
  bool IntersectSegmentWithLandscape(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                     S_VECTOR4* pvNormal) const;
  // Keeps a body's horizontal move out of the stage's no-entry cells: true when a wall
  // was touched, with the corrected end (y of vTo, w 1) and the wall; false, nothing
  // written, for a move shorter than 0.1 or one that touches no wall.
  bool ClipMoveToCellWalls(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPosition, S_VECTOR4* pvWall,
                           float fRadius, bool bAlternativeMap) const;

  // A landscape constructed in a block of the game heap; null when the heap has no room.
  static Landscape* Create();
  // Runs the destructor and returns the block to the game heap. Null is ignored.
  static void Delete(Landscape* pLandscape);

  // Reads a whole ground file into a freshly constructed landscape (m_bFar may be set
  // first) and creates its resources and patches. False for a file it cannot use; the
  // landscape then holds nothing and is not to be published.
  bool LoadSdf(zeb2::IInputStream* pStream, zeb2::CDX9GraphicsDevice* pDevice);
  // A new landscape in the game heap sharing the source's data, for the second view;
  // null when anything cannot be had (nothing is left behind then).
  static Landscape* Clone(Landscape* pSource, zeb2::CDX9GraphicsDevice* pDevice);

  // The resource set-up of a load (texture context, vertex declaration, shared index
  // streams, patch records) and its inverse; a failed set-up releases what it made.
  bool CreateResources(zeb2::CDX9GraphicsDevice* pDevice);
  void ReleaseResources();

  // Builds every patch's node table, edge vertices and morph values and sets its centre
  // and radius; a far ground then drops its heights and cell words. Nothing happens
  // without patches or heights.
  void BuildPatchBuffers();
  // Every patch visible, at level 0, at distance 0.
  void ResetPatchState();
  void ClearPatchMarks();
  // Replace the ground texture set (layer textures, then the groups' blend maps) and
  // the colour map over the whole ground; a null set leaves the current one.
  void SetTexture(zeb2::CDX9TexContext* pTexture);
  void SetSecondTexture(zeb2::CDX9TexContext* pTexture);

  S_LANDSCAPE_PATCH* GetPatch(int32_t nColumn, int32_t nRow) const;
  // The cell word of cell (x, z), each index clamped to the grid; null without cell words.
  uint16_t* GetCellWord(int32_t x, int32_t z) const;
  // Whether any cell around the node centre vertex (x, z), from x - h to x + h - 1 and
  // z - h to z + h - 1 with h = size / 2, is special or a hole (cells clamped).
  bool TestCellSquare(int32_t nSize, int32_t x, int32_t z) const;
  // Whether cell (x, z) has a layer of texture group g.
  bool TestCellGroup(int32_t nGroup, int32_t x, int32_t z) const;
  // TestCellGroup over the inclusive rectangle.
  bool TestCellGroupInRect(int32_t nGroup, int32_t x0, int32_t x1, int32_t z0, int32_t z1) const;
  // The window mode's stream of a slot and group in the current buffer; null outside
  // slots 0 to 24 and groups 0 to 3, or without streams.
  zeb2::CDX9IndexStream* GetSharedIndexStream(int32_t nSlot, int32_t nGroup) const;

  // --- the ground's data ---
  uint8_t m_bShared = 0;       // a clone: layers, heights and cell words are borrowed
  uint8_t m_bFar = 0;          // set by the creator before loading
  uint8_t m_bDistanceLod = 1;  // 0 window mode (file lists), 1 distance mode (run-time lists)
  float m_fCellSize = 0.0f;
  float m_fInvCellSize = 0.0f;
  int32_t m_nExtentX = 0;
  int32_t m_nExtentZ = 0;
  int32_t m_nCellsX = 0;
  int32_t m_nCellsZ = 0;
  int32_t m_nLodRadius = 30;   // half-width of the detail window in 250-unit cells
  int32_t m_nCamCellX = -1;
  int32_t m_nCamCellZ = -1;
  uint16_t* m_pCellWords = nullptr;
  S_SDF_MATERIAL m_Material{};
  int32_t m_nPatchVerts = 0;
  int32_t m_nLevels = 0;
  float m_fHeightScale = 0.0f;
  int32_t m_nPatchesX = 0;
  int32_t m_nPatchesZ = 0;
  S_LANDSCAPE_PATCH** m_ppPatches = nullptr;
  zeb2::CDX9TexContext* m_pTexture = nullptr;
  zeb2::CDX9TexContext* m_pTexture2 = nullptr;
  zeb2::CDX9TexContext* m_pTexContext = nullptr;  // four entries, filled per patch pass
  S_SDF_LAYER* m_pLayers = nullptr;
  uint32_t m_nLayers = 0;
  uint8_t m_bHeightsLoaded = 0;
  uint16_t* m_pHeights = nullptr;
  int32_t m_nVertsX = 0;
  int32_t m_nVertsZ = 0;
  int32_t m_anMapValues[2] = {0, 0};
  float m_fMapSpanX = 0.0f;
  float m_fMapSpanZ = 0.0f;
  float m_fShadowFadeNear = 3750.0f;
  float m_fShadowFadeFar = 7500.0f;
  S_VECTOR4 m_vBaseColor{0.019921875f, 0.046484374f, 0.099609375f, 0.75f};
  S_VECTOR4 m_vOrigin{0.0f, 0.0f, 0.0f, 1.0f};
  // Draw flags.
  uint8_t m_bBaseMap = 0;
  uint32_t m_nShadowMode = 1;
  uint8_t m_bLowDetail = 0;
  uint8_t m_bDrawSkirts = 1;
  uint8_t m_bReflection = 0;
  uint8_t m_bShortBlend = 0;
  zeb2::CDX9VertexDeclaration* m_pVertexDecl = nullptr;
  // Window mode: [slot][group][buffer].
  zeb2::CDX9IndexStream* m_pSharedIndex[kSharedSlotCount][kTextureGroupCount][2] = {};
  int32_t m_nLastSlot = -1;
  uint32_t m_nBufferSel = 0;
  uint32_t m_nSharedIndexCount[kSharedSlotCount][kTextureGroupCount] = {};

 private:
  // The parts of the load after the layout.
  bool CheckLayout(const S_SDF_LAYOUT& layout) const;
  bool ReadLayers(CSdfReader& reader);
  bool ReadTiles(CSdfReader& reader);
  bool ReadCellWords(CSdfReader& reader);
  bool ReadVertices(CSdfReader& reader);
  void ReadIndexLists(CSdfReader& reader, zeb2::CDX9GraphicsDevice* pDevice);
  bool CreateSharedIndexStreams(zeb2::CDX9GraphicsDevice* pDevice);
  void ReleaseSharedIndexStreams();
};

// The ground grid of a patch: its first grid vertex.
inline int32_t PatchFirstVertex(const Landscape& land, int32_t nColumnOrRow) {
  return (land.m_nPatchVerts - 1) * nColumnOrRow;
}

// The vertex declaration of the ground vertex.
extern const zeb2::S_DX9_VERTEX_ELEMENT kGroundVertexElements[5];

}  // namespace Terrain

// The first view's near ground, which every height query of cameras, actors, the AI
// and effects goes to; null when the stage has none (or its file could not be used).
extern Terrain::Landscape* g_pLandscape;
