// Ground files (".sdf") as the stage build makes its grounds from them: a near ground
// (load, clear the marks, build the patch buffers, reset the patch state) with a clone
// for the second view, and a far ground (dropping its heights once built). Each patch of
// a loaded ground then writes its lists at its finest level (run-time lists and skirts
// in distance mode, full-detail window strips otherwise). Everything is released, and
// the game heap, the engine allocator and the device must be as before.
#include <cstddef>
#include <cstdint>

#include "app/core/game_heap.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/fuzz/fuzz_support.h"
#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;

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
