#include "tools/sample/stage/sample_ground.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/render/dx9_formats.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/sdf_builder.h"
#include "view/terrain/landscape_format.h"

namespace tools {

namespace {

// Texel colours as 0xAARRGGBB. The layers are plain colours with alpha 0; the colour
// map (the low texture) has alpha 255, which is how the sample ground programs tell a
// base-map pass (colour map on sampler 0) from a layer pass (a layer on sampler 0).
constexpr uint32_t kGrass = 0x00467832u;
constexpr uint32_t kEarth = 0x00785F3Cu;
constexpr uint32_t kRock = 0x006E6E69u;
constexpr uint32_t kRoad = 0x0096825Fu;
constexpr uint32_t kFarGrass = 0x0050733Cu;
constexpr uint32_t kFarRock = 0x0069645Fu;
constexpr uint32_t kOpaque = 0xFF000000u;

// A square 2D A8R8G8B8 texture with a full mip chain; every level is sampled from
// texel(u, v) at its texel centres (u, v in [0, 1)).
template <typename F>
Gt1gTexture MakeTexture(uint32_t uLog2, uint32_t uAddress, F texel) {
  Gt1gTexture t;
  t.dwKind = 0;
  t.dwFormat = zeb2::kDX9FormatA8R8G8B8;
  t.dwWidthLog2 = uLog2;
  t.dwHeightLog2 = uLog2;
  t.dwLevels = uLog2 + 1;
  t.dwSampler = Gt1gSamplerWord(uAddress, uAddress, 1, 1, 2, 0);
  for (uint32_t uLevel = 0; uLevel <= uLog2; ++uLevel) {
    const uint32_t n = 1u << (uLog2 - uLevel);
    for (uint32_t y = 0; y < n; ++y) {
      for (uint32_t x = 0; x < n; ++x) {
        const uint32_t argb = texel((x + 0.5) / n, (y + 0.5) / n);
        for (uint32_t k = 0; k < 4; ++k) t.abyData.push_back(static_cast<uint8_t>(argb >> (8 * k)));
      }
    }
  }
  return t;
}

Gt1gTexture PlainTexture(uint32_t uLog2, uint32_t argb) {
  return MakeTexture(uLog2, 0, [argb](double, double) { return argb; });
}

// The cell word under texture coordinate (u, v) of a map spanning the whole ground.
uint16_t CellAt(const SdfGround& g, double u, double v) {
  const int32_t x = std::clamp(static_cast<int32_t>(u * g.nCellsX), 0, g.nCellsX - 1);
  const int32_t z = std::clamp(static_cast<int32_t>(v * g.nCellsZ), 0, g.nCellsZ - 1);
  return g.awCellWords[static_cast<size_t>(z * g.nCellsX + x)];
}

// Group g's blend map: the weight of its layer b in channel red, green, blue (b = 0, 1,
// 2), one where the cell uses the layer and no later group covers it (the road lies
// over the field), so the groups' weights add up to one.
Gt1gTexture BlendMap(const SdfGround& g, int32_t nGroup) {
  return MakeTexture(7, 1, [&g, nGroup](double u, double v) {
    const uint16_t w = CellAt(g, u, v);
    uint32_t argb = 0;
    if ((w & 0x0FFFu & ~((1u << (3 * nGroup + 3)) - 1u)) != 0) return argb;
    for (int32_t b = 0; b < 3; ++b) {
      if ((w & SdfLayerBit(nGroup, b)) != 0) argb |= 0xFFu << (16 - 8 * b);
    }
    return argb;
  });
}

std::vector<uint8_t> NearGroundTextures(const SdfGround& g) {
  Gt1gFile file;
  for (uint32_t argb : {kGrass, kEarth, kRock, kRoad}) file.aTextures.push_back(PlainTexture(6, argb));
  file.aTextures.push_back(BlendMap(g, 0));
  file.aTextures.push_back(BlendMap(g, 1));
  return BuildGt1gFile(file);
}

// The colour map: each cell in the colour of the layer it shows (the road over the rest).
std::vector<uint8_t> NearGroundColourMap(const SdfGround& g) {
  Gt1gFile file;
  file.aTextures.push_back(MakeTexture(7, 1, [&g](double u, double v) {
    const uint16_t w = CellAt(g, u, v);
    if ((w & SdfLayerBit(1, 0)) != 0) return kRoad | kOpaque;
    if ((w & SdfLayerBit(0, 2)) != 0) return kRock | kOpaque;
    if ((w & SdfLayerBit(0, 1)) != 0) return kEarth | kOpaque;
    return kGrass | kOpaque;
  }));
  return BuildGt1gFile(file);
}

std::vector<uint8_t> FarGroundTextures(const SdfGround& g) {
  Gt1gFile file;
  for (uint32_t argb : {kFarGrass, kFarRock}) file.aTextures.push_back(PlainTexture(6, argb));
  file.aTextures.push_back(BlendMap(g, 0));
  return BuildGt1gFile(file);
}

// Each patch's tile list: the layers its cells use.
void AddTileLists(SdfGround* pGround) {
  const int32_t nSpan = pGround->nPatchVerts - 1;
  for (int32_t r = 0; r < pGround->PatchesZ(); ++r) {
    for (int32_t c = 0; c < pGround->PatchesX(); ++c) {
      std::set<uint32_t> layers;
      for (int32_t z = r * nSpan; z < std::min((r + 1) * nSpan, pGround->nCellsZ); ++z) {
        for (int32_t x = c * nSpan; x < std::min((c + 1) * nSpan, pGround->nCellsX); ++x) {
          const uint16_t w = pGround->awCellWords[static_cast<size_t>(z * pGround->nCellsX + x)];
          for (uint32_t bit = 0; bit < 12; ++bit) {
            // Layer bit b of group g is layer 3g + b of the set: the groups' layers follow one another.
            if ((w >> bit & 1u) != 0) layers.insert(bit);
          }
        }
      }
      pGround->aTiles.emplace_back(layers.begin(), layers.end());
    }
  }
}

// The near ground's height at vertex (x, z): hills that rise toward the edges around an
// open field in the middle.
uint16_t NearGroundHeight(int32_t x, int32_t z) {
  const double dx = (x - 80.0) / 80.0;
  const double dz = (z - 80.0) / 80.0;
  const double dRim = std::min(1.0, dx * dx + dz * dz);
  const double h = 200.0 + 900.0 * dRim * dRim + 120.0 * std::sin(x * 0.11) * std::cos(z * 0.09);
  return static_cast<uint16_t>(std::clamp(h, 0.0, 4095.0));
}

}  // namespace

int32_t SampleNearGroundHeight(int32_t nX, int32_t nZ) {
  const auto Vertex = [](int32_t n) {
    const int32_t nVertex = (n + kSampleNearGroundCellSize / 2) / kSampleNearGroundCellSize;
    return std::clamp(nVertex, 0, kSampleNearGroundCells);
  };
  return NearGroundHeight(Vertex(nX), Vertex(nZ));
}

std::vector<uint32_t> SampleGroundColours() { return {kGrass, kEarth, kRock, kRoad, kFarGrass, kFarRock}; }

SdfGround MakeSampleNearGround() {
  SdfGround g;
  g.dwMode = 0;
  g.nCellsX = kSampleNearGroundCells;
  g.nCellsZ = kSampleNearGroundCells;
  g.fCellSize = static_cast<float>(kSampleNearGroundCellSize);
  g.nPatchVerts = 33;
  g.nLevels = 5;
  g.fHeightScale = 1.0f;
  // Group 0: grass, earth, rock; group 1: a road.
  g.aLayers = {SdfLayer{1000.0f, 1000.0f}, SdfLayer{1250.0f, 1250.0f}, SdfLayer{1500.0f, 1500.0f},
               SdfLayer{750.0f, 750.0f}};
  g.anMapValues[0] = 160;
  g.anMapValues[1] = 160;
  // The blend maps and the colour map span the ground once.
  g.fMapSpanX = 1.0f;
  g.fMapSpanZ = 1.0f;
  const float afMaterial[13] = {0.85f, 0.85f, 0.8f, 0.4f, 0.42f, 0.45f, 0.6f, 0.58f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};
  std::copy(std::begin(afMaterial), std::end(afMaterial), std::begin(g.afMaterial));
  const int32_t nVerts = g.VertsX();
  g.awHeights.resize(static_cast<size_t>(nVerts * nVerts));
  for (int32_t z = 0; z < nVerts; ++z) {
    for (int32_t x = 0; x < nVerts; ++x) g.awHeights[static_cast<size_t>(z * nVerts + x)] = NearGroundHeight(x, z);
  }
  g.awCellWords.resize(static_cast<size_t>(160 * 160));
  for (int32_t z = 0; z < 160; ++z) {
    for (int32_t x = 0; x < 160; ++x) {
      const int32_t h00 = g.awHeights[static_cast<size_t>(z * nVerts + x)];
      const int32_t h11 = g.awHeights[static_cast<size_t>((z + 1) * nVerts + x + 1)];
      const int32_t nSlope = std::abs(h11 - h00);
      uint16_t w = kSdfCellDrawn;
      w |= nSlope > 60 ? SdfLayerBit(0, 2) : (h00 < 260 ? SdfLayerBit(0, 1) : SdfLayerBit(0, 0));
      // A road winding across the field, its cells split along its run.
      const double dRoad = 80.0 + 30.0 * std::sin(x * 0.05);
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
  g.nCellsX = kSampleFarGroundCells;
  g.nCellsZ = kSampleFarGroundCells;
  g.fCellSize = static_cast<float>(kSampleFarGroundCellSize);
  g.nPatchVerts = 17;
  g.nLevels = 3;
  g.fHeightScale = kSampleFarGroundHeightScale;
  g.aLayers = {SdfLayer{8000.0f, 8000.0f}, SdfLayer{12000.0f, 12000.0f}};
  g.fMapSpanX = 1.0f;
  g.fMapSpanZ = 1.0f;
  const int32_t nVerts = g.VertsX();
  g.awHeights.resize(static_cast<size_t>(nVerts * nVerts));
  // Mountains around a basin that the near ground fills. The basin's floor, every vertex
  // on or inside the near ground's edge, lies a margin below the near ground's lowest
  // point, so the far ground never shows through the near ground, nor stands in front of
  // a view over it; the mountains rise from the first vertex outside.
  int32_t nNearLowest = 4095;
  for (int32_t z = 0; z <= kSampleNearGroundCells; ++z) {
    for (int32_t x = 0; x <= kSampleNearGroundCells; ++x) {
      nNearLowest = std::min<int32_t>(nNearLowest, NearGroundHeight(x, z));
    }
  }
  const double dFloor =
      std::max(0.0, (nNearLowest - kSampleFarBasinMargin) / static_cast<double>(kSampleFarGroundHeightScale));
  const int32_t nEdge0 = kSampleFarGroundNearOffset, nEdge1 = kSampleFarGroundCells - kSampleFarGroundNearOffset;
  const double dCentre = kSampleFarGroundCells / 2.0;
  for (int32_t z = 0; z < nVerts; ++z) {
    for (int32_t x = 0; x < nVerts; ++x) {
      const bool bUnderNear = x >= nEdge0 && x <= nEdge1 && z >= nEdge0 && z <= nEdge1;
      const double d = std::hypot(x - dCentre, z - dCentre) / dCentre;
      const double h = bUnderNear ? dFloor : 50.0 + 1800.0 * (d - 0.25) + 200.0 * std::sin(x * 0.7 + z * 0.4);
      g.awHeights[static_cast<size_t>(z * nVerts + x)] = static_cast<uint16_t>(std::clamp(h, 0.0, 4095.0));
    }
  }
  g.awCellWords.resize(static_cast<size_t>(g.nCellsX * g.nCellsZ));
  for (int32_t z = 0; z < g.nCellsZ; ++z) {
    for (int32_t x = 0; x < g.nCellsX; ++x) {
      const bool bHigh = g.awHeights[static_cast<size_t>(z * nVerts + x)] > 900;
      g.awCellWords[static_cast<size_t>(z * g.nCellsX + x)] = kSdfCellDrawn | SdfLayerBit(0, bHigh ? 1 : 0);
    }
  }
  AddTileLists(&g);
  return g;
}

void AppendSampleGrounds(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  const SdfGround near = MakeSampleNearGround();
  const SdfGround far = MakeSampleFarGround();
  pEntries->push_back({Terrain::kNearGroundFileId, "stage/ground/stage00.sdf", BuildSdfFile(near)});
  pEntries->push_back({Terrain::kFarGroundFileId, "stage/ground/stage00far.sdf", BuildSdfFile(far)});
  pEntries->push_back({Terrain::kGroundTextureFileId, "stage/ground/stage00.g1t", NearGroundTextures(near)});
  pEntries->push_back({Terrain::kGroundLowTextureFileId, "stage/ground/stage00low.g1t", NearGroundColourMap(near)});
  pEntries->push_back({Terrain::kFarGroundTextureFileId, "stage/ground/stage00far.g1t", FarGroundTextures(far)});
}

}  // namespace tools
