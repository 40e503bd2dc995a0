// Ground files (".sdf") as the stage build makes its grounds from them: a near ground
// (load, clear the marks, build the patch buffers, reset the patch state) with a clone
// for the second view, and a far ground (dropping its heights once built). Each loaded
// ground then answers the ground queries the battle asks (heights, planes, drawn
// triangles, segments, moves against cell walls) over and around its grid, is culled
// and given its level of detail from two camera positions as a frame's drawing set-up
// does, and each patch writes its lists at its finest level (run-time lists and skirts
// in distance mode, full-detail window strips otherwise). Everything is released, and
// the game heap, the engine allocator and the device must be as before.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "app/core/game_heap.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
volatile float g_fSink = 0.0f;

// The battle's ground queries at points before, on and past the grid, and along
// segments and moves across it.
void AskQueries(const Terrain::Landscape* pLand) {
  const float fSpanX = static_cast<float>(pLand->m_nVertsX) * pLand->m_fCellSize;
  const float fSpanZ = static_cast<float>(pLand->m_nVertsZ) * pLand->m_fCellSize;
  const float afAt[] = {-0.1f, 0.0f, 0.37f, 0.5f, 0.99f, 1.0f, 1.2f};
  for (float fx : afAt) {
    for (float fz : afAt) {
      const S_VECTOR4 v{fx * fSpanX, 0.0f, fz * fSpanZ, 1.0f};
      float h = 0.0f;
      S_VECTOR4 n{}, a{}, b{}, c{};
      pLand->GetHeightAt(v, &h);
      pLand->GetGroundPlane(v, &h, &n);
      pLand->FindGroundTriangle(v, &a, &b, &c);
      const S_VECTOR4 vAbove{v.x, 100000.0f, v.z, 1.0f}, vBelow{v.x + 300.0f, -100000.0f, v.z + 200.0f, 1.0f};
      pLand->IntersectSegmentWithLandscape(vAbove, vBelow, &a, &n);
      pLand->ClipMoveToCellWalls(v, S_VECTOR4{v.x + 400.0f, 0.0f, v.z - 300.0f, 1.0f}, &a, &n, 50.0f, fx < 0.5f);
      const auto x = static_cast<int32_t>(fx * static_cast<float>(pLand->m_nVertsX));
      const auto z = static_cast<int32_t>(fz * static_cast<float>(pLand->m_nVertsZ));
      g_fSink = g_fSink + h + pLand->GetVertexHeight(x, z) + pLand->GetGridVertex(x, z).y +
                pLand->GetLowerTriangleNormal(x, z).y + pLand->GetUpperTriangleNormal(x, z).y;
    }
  }
}

// A frame's drawing set-up: every patch inside six far planes, then the levels for a
// camera over the middle and one far past a corner.
void SetUpDrawing(Terrain::Landscape* pLand) {
  const S_VECTOR4 aPlanes[6] = {{1, 0, 0, 1e7f}, {-1, 0, 0, 1e7f}, {0, 1, 0, 1e7f},
                                {0, -1, 0, 1e7f}, {0, 0, 1, 1e7f}, {0, 0, -1, 1e7f}};
  pLand->CullPatches(aPlanes, 0.0f);
  const float fSpanX = static_cast<float>(pLand->m_nVertsX) * pLand->m_fCellSize;
  const float fSpanZ = static_cast<float>(pLand->m_nVertsZ) * pLand->m_fCellSize;
  for (const S_VECTOR4& vCamera : {S_VECTOR4{0.5f * fSpanX, 500.0f, 0.5f * fSpanZ, 1.0f},
                                   S_VECTOR4{2.0f * fSpanX, 500.0f, -fSpanZ, 1.0f}}) {
    pLand->UpdatePatchLod(vCamera, 1.0f, true);
  }
}

void WriteLists(Terrain::Landscape* pLand) {
  const int32_t nSpan = pLand->m_nPatchVerts - 1;
  // The finest level, as the level-of-detail step chooses it (level 0 without levels).
  const int32_t nLevel = pLand->m_nLevels > 0 ? pLand->m_nLevels - 1 : 0;
  pLand->m_nLastSlot = -1;
  for (int32_t r = 0; r < pLand->m_nPatchesZ; ++r) {
    for (int32_t c = 0; c < pLand->m_nPatchesX; ++c) {
      Terrain::S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(c, r);
      fuzz::Require(pPatch != nullptr, "a loaded ground is missing a patch");
      if (pLand->m_bDistanceLod) {
        Terrain::RebuildPatchIndexLists(pPatch, c * nSpan, r * nSpan, nLevel);
        Terrain::BuildPatchSkirt(pPatch, nLevel);
      } else if (!pLand->m_bFar) {
        Terrain::BuildWindowStrips(pPatch, nLevel, c * nSpan, r * nSpan, r * nSpan, c * nSpan, (r + 1) * nSpan,
                                   (c + 1) * nSpan);
      }
    }
  }
}

void MakeGround(const uint8_t* pData, uint32_t uSize, bool bFar) {
  Terrain::Landscape* pLand = Terrain::Landscape::Create();
  fuzz::Require(pLand != nullptr, "no room for a landscape");
  pLand->m_bFar = bFar ? 1 : 0;
  zeb2::CByteArrayInputStream stream;
  stream.Open(pData, 0, uSize);
  if (!pLand->LoadSdf(&stream, g_pDevice)) {
    fuzz::Require(pLand->m_ppPatches == nullptr && pLand->m_pHeights == nullptr && pLand->m_pCellWords == nullptr,
                  "a refused ground kept what it had read");
    Terrain::Landscape::Delete(pLand);
    return;
  }
  pLand->ClearPatchMarks();
  pLand->BuildPatchBuffers();
  pLand->ResetPatchState();
  Terrain::Landscape* pClone = Terrain::Landscape::Clone(pLand, g_pDevice);
  fuzz::Require(pClone != nullptr, "a loaded ground could not be cloned");
  pClone->ClearPatchMarks();
  pClone->ResetPatchState();
  AskQueries(pLand);
  AskQueries(pClone);
  SetUpDrawing(pLand);
  SetUpDrawing(pClone);
  WriteLists(pLand);
  WriteLists(pClone);
  Terrain::Landscape::Delete(pClone);
  Terrain::Landscape::Delete(pLand);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  g_pDevice = fuzz::UseDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t uHeapFree = GetGameHeap().GetFreeBytes();
  const auto uSize = static_cast<uint32_t>(nSize);
  MakeGround(pData, uSize, false);
  fuzz::RequireResourcesBack(mark, "near ground");
  fuzz::Require(GetGameHeap().GetFreeBytes() == uHeapFree, "the near ground kept game-heap blocks");
  MakeGround(pData, uSize, true);
  fuzz::RequireResourcesBack(mark, "far ground");
  fuzz::Require(GetGameHeap().GetFreeBytes() == uHeapFree, "the far ground kept game-heap blocks");
  return 0;
}
