// A device, the game heap and its engine allocator for the ground's tests, with the
// builder's grounds loaded through the same path as the stage build (a byte stream over
// the whole file). Every test ends with the heap, the engine allocator and the device's
// objects back where they started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tools/engine/sdf_builder.h"
#include "view/terrain/landscape.h"

namespace landscape_test {

class LandscapeTest : public zeb2::DeviceTest {
 protected:
  static constexpr size_t kHeapRegionSize = 32u << 20;

  void SetUp() override;
  void TearDown() override;

  // A constructed landscape in the game heap with the file loaded (bFar set first);
  // *pbLoaded receives LoadSdf's answer.
  Terrain::Landscape* Load(const std::vector<uint8_t>& abyFile, bool bFar = false, bool* pbLoaded = nullptr);
  // The whole creation of a near ground: load, clear the marks, build, reset.
  Terrain::Landscape* LoadAndBuild(const std::vector<uint8_t>& abyFile);
  // The whole creation of the ground file (bFar set first; bKeepMarks leaves every patch
  // fully detailed at its finest levels), the load expected to succeed; the ground is
  // kept in m_Grounds and destroyed by the tear-down.
  Terrain::Landscape* Ground(const tools::SdfGround& g, bool bFar = false, bool bKeepMarks = false);
  // Destroys the grounds Ground made (the tear-down does it when a test has not).
  void DestroyGrounds();
  static void Destroy(Terrain::Landscape* pLandscape) { Terrain::Landscape::Delete(pLandscape); }

  // The heap, the engine allocator and the device objects are where SetUp left them.
  void ExpectBaseline(const std::string& context = "") const;

  // Device objects of a kind alive now.
  static uint32_t Live(plat::GfxObjectKind kind) { return plat::GfxLiveObjectCount(kind); }

  uint32_t m_dwHeapFree = 0;
  uint32_t m_dwEngineUsed = 0;
  int32_t m_nEngineBlocks = 0;
  uint32_t m_dwLiveObjects = 0;
  std::vector<Terrain::Landscape*> m_Grounds;
};

// A ground of the given size with default layers and cell words.
tools::SdfGround MakeGround(int32_t nCellsX, int32_t nCellsZ, int32_t nPatchVerts, int32_t nLevels,
                            uint32_t dwMode = 0);

// A patch's grid vertex as stored in its (unlocked) stream.
Terrain::S_LANDSCAPE_VERTEX ReadVertex(const Terrain::S_LANDSCAPE_PATCH* pPatch, int32_t nIndex);
// The indices of an index stream, count of them.
std::vector<uint16_t> ReadIndices(zeb2::CDX9IndexStream* pStream, uint32_t uCount);

}  // namespace landscape_test
