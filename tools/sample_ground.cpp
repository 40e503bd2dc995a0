/*
 * Generates a near and a far ground from formulas, together with their texture sets, and appends
 * the finished files to the sample archive. Each ground is built in dependent steps: the
 * dimensions size the height grid, the heights choose the layer bits of the cell words, and
 * AddTileLists gathers those bits per patch. AddTileLists therefore has to run last, after the
 * cell words are final. No random source is used, so the grounds come out of the same formulas on
 * each run.
 */
#include "tools/sample_ground.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/gt1g_writer.h"
#include "tools/sdf_builder.h"
#include "view/terrain/landscape_format.h"

namespace tools {

namespace {

constexpr uint32_t kFormatA8R8G8B8 = 1;

// A square 2D texture with a full mip chain of generated pixels.
Gt1gTexture MakeTexture(uint32_t uLog2, uint32_t uAddress, uint8_t bySeed) {
  Gt1gTexture t;
  t.dwKind = 0;
  t.dwFormat = kFormatA8R8G8B8;
  t.dwWidthLog2 = uLog2;
  t.dwHeightLog2 = uLog2;
  // A full chain halves the side down to one texel: log2 6 is 64 × 64 and gives 7 levels.
  t.dwLevels = uLog2 + 1;
  t.dwSampler = Gt1gSamplerWord(uAddress, uAddress, 1, 1, 2, 0);
  t.bySeed = bySeed;
  return t;
}

// Layers come first in the set and blend maps after them, so a layer's texture index equals its
// layer number. Blend-map seeds start 16 above the layers' seeds, which keeps the two ranges apart
// for up to 16 layers: with 4 layers, 2 blend maps and seed 1, the seeds are 1 to 4, then 17 and
// 18.
std::vector<uint8_t> BuildTextureSet(uint32_t uLayers, uint32_t uBlendMaps, uint32_t uLayerLog2, uint8_t bySeed) {
  Gt1gFile file;
  for (uint32_t i = 0; i < uLayers; ++i)
    file.aTextures.push_back(MakeTexture(uLayerLog2, 0, static_cast<uint8_t>(bySeed + i)));
  for (uint32_t i = 0; i < uBlendMaps; ++i)
    file.aTextures.push_back(MakeTexture(7, 1, static_cast<uint8_t>(bySeed + 16 + i)));
  return BuildGt1gFile(file);
}

// Each patch's tile list: the layers its cells use.
void AddTileLists(SdfGround* pGround) {
  // Neighbouring patches share their edge vertices, so 33 vertices span 32 cells and 160 cells
  // make 5 patches a side.
  const int32_t nSpan = pGround->nPatchVerts - 1;
  for (int32_t r = 0; r < pGround->PatchesZ(); ++r) {
    for (int32_t c = 0; c < pGround->PatchesX(); ++c) {
      std::set<uint32_t> layers;
      // The upper bounds are clipped to the ground, since the last patch of a row or column may be
      // cut short when the cell count is not a multiple of the span.
      for (int32_t z = r * nSpan; z < std::min((r + 1) * nSpan, pGround->nCellsZ); ++z) {
        for (int32_t x = c * nSpan; x < std::min((c + 1) * nSpan, pGround->nCellsX); ++x) {
          const uint16_t w = pGround->awCellWords[static_cast<size_t>(z * pGround->nCellsX + x)];
          for (uint32_t bit = 0; bit < 12; ++bit) {
            // Layer bit b of group g is layer 3g + b of the set: the groups' layers follow one another.
            if ((w >> bit & 1u) != 0) layers.insert(bit);
          }
        }
      }
      // The set leaves each layer listed once, in ascending order. Lists are appended row by row,
      // one per patch even when it is empty, so a list's position identifies its patch.
      pGround->aTiles.emplace_back(layers.begin(), layers.end());
    }
  }
}

}  // namespace

SdfGround MakeSampleNearGround() {
  SdfGround g;
  g.dwMode = 0;
  g.nCellsX = 160;
  g.nCellsZ = 160;
  g.fCellSize = 250.0f;
  g.nPatchVerts = 33;
  g.nLevels = 5;
  g.fHeightScale = 1.0f;
  // Group 0: grass, earth, rock; group 1: a road.
  g.aLayers = {SdfLayer{1000.0f, 1000.0f}, SdfLayer{1250.0f, 1250.0f}, SdfLayer{1500.0f, 1500.0f},
               SdfLayer{750.0f, 750.0f}};
  g.anMapValues[0] = 160;
  g.anMapValues[1] = 160;
  const float afMaterial[13] = {0.85f, 0.85f, 0.8f, 0.4f, 0.42f, 0.45f, 0.6f, 0.58f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};
  std::copy(std::begin(afMaterial), std::end(afMaterial), std::begin(g.afMaterial));
  // This count serves both axes, which works because the ground is square.
  const int32_t nVerts = g.VertsX();
  g.awHeights.resize(static_cast<size_t>(nVerts * nVerts));
  for (int32_t z = 0; z < nVerts; ++z) {
    for (int32_t x = 0; x < nVerts; ++x) {
      // Hills that rise toward the edges around an open field in the middle.
      const double dx = (x - 80.0) / 80.0;
      const double dz = (z - 80.0) / 80.0;
      const double dRim = std::min(1.0, dx * dx + dz * dz);
      // The sum stays between 80 and 1220: the rim term adds 0 to 900 and the waves at most 120
      // either way.
      const double h = 200.0 + 900.0 * dRim * dRim + 120.0 * std::sin(x * 0.11) * std::cos(z * 0.09);
      g.awHeights[static_cast<size_t>(z * nVerts + x)] = static_cast<uint16_t>(std::clamp(h, 0.0, 4095.0));
    }
  }
  g.awCellWords.resize(static_cast<size_t>(160 * 160));
  for (int32_t z = 0; z < 160; ++z) {
    for (int32_t x = 0; x < 160; ++x) {
      const int32_t h00 = g.awHeights[static_cast<size_t>(z * nVerts + x)];
      const int32_t h11 = g.awHeights[static_cast<size_t>((z + 1) * nVerts + x + 1)];
      // The slope is the height difference across the cell's diagonal, which is why the grid needs
      // one vertex more than cells on each axis.
      const int32_t nSlope = std::abs(h11 - h00);
      uint16_t w = kSdfCellDrawn;
      // Steepness is tested before height. Cell (80, 80) has corner heights 242 and 231, a slope
      // of 11, and lies below 260, so it takes layer 1.
      w |= nSlope > 60 ? SdfLayerBit(0, 2) : (h00 < 260 ? SdfLayerBit(0, 1) : SdfLayerBit(0, 0));
      // A road winding across the field, its cells split along its run.
      const double dRoad = 80.0 + 30.0 * std::sin(x * 0.05);
      // The road bit joins the group 0 layer already chosen and does not replace it. At x = 0 the
      // centre is z = 80, so cells 79 to 81 are road.
      if (std::abs(z - dRoad) < 2.0) {
        w |= SdfLayerBit(1, 0);
        if (std::cos(x * 0.05) > 0.0) w |= SdfSpecialCode(2);
      }
      g.awCellWords[static_cast<size_t>(z * 160 + x)] = w;
    }
  }
  AddTileLists(&g);
  return g;
}

SdfGround MakeSampleFarGround() {
  SdfGround g;
  g.dwMode = 0;
  g.nCellsX = 48;
  g.nCellsZ = 48;
  g.fCellSize = 1000.0f;
  g.nPatchVerts = 17;
  g.nLevels = 3;
  g.fHeightScale = 2.0f;
  g.aLayers = {SdfLayer{8000.0f, 8000.0f}, SdfLayer{12000.0f, 12000.0f}};
  const int32_t nVerts = g.VertsX();
  g.awHeights.resize(static_cast<size_t>(nVerts * nVerts));
  for (int32_t z = 0; z < nVerts; ++z) {
    for (int32_t x = 0; x < nVerts; ++x) {
      // Mountains around a basin that the near ground fills.
      const double d = std::hypot(x - 24.0, z - 24.0) / 24.0;
      // Just outside the basin the wave can pull the sum down to about -150, so the clamp below is
      // needed before the conversion to an unsigned value.
      const double h = d < 0.25 ? 50.0 : 50.0 + 1800.0 * (d - 0.25) + 200.0 * std::sin(x * 0.7 + z * 0.4);
      g.awHeights[static_cast<size_t>(z * nVerts + x)] = static_cast<uint16_t>(std::clamp(h, 0.0, 4095.0));
    }
  }
  g.awCellWords.resize(static_cast<size_t>(48 * 48));
  for (int32_t z = 0; z < 48; ++z) {
    for (int32_t x = 0; x < 48; ++x) {
      const bool bHigh = g.awHeights[static_cast<size_t>(z * nVerts + x)] > 900;
      g.awCellWords[static_cast<size_t>(z * 48 + x)] = kSdfCellDrawn | SdfLayerBit(0, bHigh ? 1 : 0);
    }
  }
  AddTileLists(&g);
  return g;
}

void AppendSampleGrounds(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({Terrain::kNearGroundFileId, "stage/ground/stage00.sdf", BuildSdfFile(MakeSampleNearGround())});
  pEntries->push_back({Terrain::kFarGroundFileId, "stage/ground/stage00far.sdf", BuildSdfFile(MakeSampleFarGround())});
  pEntries->push_back({Terrain::kGroundTextureFileId, "stage/ground/stage00.g1t", BuildTextureSet(4, 2, 6, 1)});
  // With no layers requested, this set holds a single 128 × 128 texture made by the blend-map
  // loop.
  pEntries->push_back({Terrain::kGroundLowTextureFileId, "stage/ground/stage00low.g1t", BuildTextureSet(0, 1, 7, 40)});
  pEntries->push_back({Terrain::kFarGroundTextureFileId, "stage/ground/stage00far.g1t", BuildTextureSet(2, 1, 6, 60)});
}

}  // namespace tools
