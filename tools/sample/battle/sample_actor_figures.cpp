#include "tools/sample/battle/sample_actor_figures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/scene/model/model_data.h"
#include "platform/gfx.h"
#include "engine/render/dx9_formats.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/m1g_builder.h"

namespace tools {

namespace {

// Texture rows: the main colour as it is, lighter and darker, then the second colour
// the same way; the last two rows repeat the main colour.
constexpr uint32_t kTextureSide = 8;
constexpr uint32_t kShadeBase = 0;
constexpr uint32_t kShadeLight = 1;
constexpr uint32_t kShadeDark = 2;
constexpr uint32_t kShadesPerColour = 3;
// The model file's code of a triangle list.
constexpr uint32_t kTriangleList = 3;

enum EColour : uint32_t { kMain = 0, kSecond = 1 };

// Position, the palette entry of the node that carries it, and the texel it shows.
struct S_FIGURE_VERTEX {
  float afPos[3];
  uint8_t abyIndex[4];
  float afUv[2];
};
static_assert(sizeof(S_FIGURE_VERTEX) == 24);

struct S_BOX {
  float afMin[3];
  float afMax[3];
  uint32_t dwNode;  // 0 or 1
  EColour eColour;
};

class CFigureMesh {
 public:
  // A box given in the figure's rest space; boxes on node 1 are stored relative to it.
  void AddBox(const S_BOX& box, const float (&afNode1)[3]) {
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      const float fOffset = box.dwNode == 1 ? afNode1[i] : 0.0f;
      lo[i] = box.afMin[i] - fOffset;
      hi[i] = box.afMax[i] - fOffset;
      m_afMin[i] = std::min(m_afMin[i], box.afMin[i]);
      m_afMax[i] = std::max(m_afMax[i], box.afMax[i]);
    }
    const auto node = static_cast<uint8_t>(box.dwNode);
    const uint32_t dwRow = box.eColour * kShadesPerColour;
    // Each face: its four corners, then its shade.
    auto face = [&](const float (&a)[3], const float (&b)[3], const float (&c)[3], const float (&d)[3],
                    uint32_t dwShade) {
      const float fV = (static_cast<float>(dwRow + dwShade) + 0.5f) / kTextureSide;
      const float fU = 0.5f / kTextureSide;
      const auto base = static_cast<uint32_t>(m_aVertices.size());
      for (const float* p : {a, b, c, d}) m_aVertices.push_back({{p[0], p[1], p[2]}, {node, 0, 0, 0}, {fU, fV}});
      // Both windings: the figure shows whichever side faces the camera.
      for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u, 0u, 2u, 1u, 2u, 3u, 1u}) m_aIndices.push_back(base + i);
    };
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    face({x0, y1, z0}, {x1, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, kShadeLight);  // top
    face({x0, y0, z0}, {x1, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, kShadeDark);   // bottom
    face({x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, kShadeBase);   // front
    face({x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, kShadeBase);   // back
    face({x0, y0, z0}, {x0, y1, z0}, {x0, y0, z1}, {x0, y1, z1}, kShadeDark);   // left
    face({x1, y0, z0}, {x1, y1, z0}, {x1, y0, z1}, {x1, y1, z1}, kShadeDark);   // right
  }

  const std::vector<S_FIGURE_VERTEX>& Vertices() const { return m_aVertices; }
  const std::vector<uint32_t>& Indices() const { return m_aIndices; }
  const float* Min() const { return m_afMin; }
  const float* Max() const { return m_afMax; }

 private:
  std::vector<S_FIGURE_VERTEX> m_aVertices;
  std::vector<uint32_t> m_aIndices;
  float m_afMin[3] = {1e30f, 1e30f, 1e30f};
  float m_afMax[3] = {-1e30f, -1e30f, -1e30f};
};

// Legs, body, arms and the head on node 1.
std::vector<S_BOX> PersonBoxes() {
  return {
      {{-15.0f, 0.0f, -7.0f}, {-3.0f, 88.0f, 7.0f}, 0, kMain},      // left leg
      {{3.0f, 0.0f, -7.0f}, {15.0f, 88.0f, 7.0f}, 0, kMain},        // right leg
      {{-20.0f, 86.0f, -11.0f}, {20.0f, 148.0f, 11.0f}, 0, kMain},  // body
      {{-28.0f, 92.0f, -7.0f}, {-20.0f, 146.0f, 7.0f}, 0, kMain},   // left arm
      {{20.0f, 92.0f, -7.0f}, {28.0f, 146.0f, 7.0f}, 0, kMain},     // right arm
      {{-27.0f, 80.0f, -6.0f}, {-21.0f, 92.0f, 6.0f}, 0, kSecond},  // left hand
      {{21.0f, 80.0f, -6.0f}, {27.0f, 92.0f, 6.0f}, 0, kSecond},    // right hand
      {{-10.0f, 150.0f, -10.0f}, {10.0f, 176.0f, 10.0f}, 1, kSecond},  // head
  };
}

// Four legs, the barrel, the neck and head on node 1 at the front (+z), and a tail.
std::vector<S_BOX> HorseBoxes() {
  return {
      {{-24.0f, 0.0f, 62.0f}, {-12.0f, 90.0f, 76.0f}, 0, kMain},      // legs
      {{12.0f, 0.0f, 62.0f}, {24.0f, 90.0f, 76.0f}, 0, kMain},
      {{-24.0f, 0.0f, -76.0f}, {-12.0f, 90.0f, -62.0f}, 0, kMain},
      {{12.0f, 0.0f, -76.0f}, {24.0f, 90.0f, -62.0f}, 0, kMain},
      {{-26.0f, 86.0f, -88.0f}, {26.0f, 146.0f, 88.0f}, 0, kMain},    // barrel
      {{-13.0f, 120.0f, 72.0f}, {13.0f, 186.0f, 108.0f}, 1, kMain},   // neck
      {{-12.0f, 160.0f, 100.0f}, {12.0f, 192.0f, 152.0f}, 1, kSecond},  // head
      {{-5.0f, 92.0f, -104.0f}, {5.0f, 142.0f, -88.0f}, 0, kSecond},  // tail
  };
}

uint32_t Channel(uint32_t dwColour, uint32_t dwShift) { return (dwColour >> dwShift) & 0xFFu; }

uint32_t Shade(uint32_t dwColour, uint32_t dwShade) {
  uint32_t dwOut = 0xFF000000u;
  for (uint32_t dwShift : {0u, 8u, 16u}) {
    const uint32_t c = Channel(dwColour, dwShift);
    uint32_t v = c;
    if (dwShade == kShadeLight) v = c + (255 - c) / 3;
    if (dwShade == kShadeDark) v = c * 2 / 3;
    dwOut |= v << dwShift;
  }
  return dwOut;
}

}  // namespace

std::vector<uint32_t> ActorFigureShades(uint32_t dwColour) {
  return {Shade(dwColour, kShadeBase), Shade(dwColour, kShadeLight), Shade(dwColour, kShadeDark)};
}

std::vector<uint8_t> BuildActorFigureModel(EActorFigure eFigure, uint32_t dwBones, uint32_t dwSkeletonBones) {
  if (dwBones < 2) throw std::invalid_argument("a figure needs two bones");
  // The skeleton: a chain up the y axis, 10 units a bone, then the bones on the root.
  M1gSkeleton skeleton;
  for (uint32_t b = 0; b < dwBones; ++b) {
    skeleton.restPoses.push_back(M1gRestPose(static_cast<int32_t>(b) - 1, 0.0f, b == 0 ? 0.0f : 10.0f, 0.0f));
  }
  for (uint32_t b = dwBones; b < dwSkeletonBones; ++b) skeleton.restPoses.push_back(M1gRestPose(0, 0.0f, 0.0f, 0.0f));
  // Bone b is node b of such a skeleton.
  if (dwSkeletonBones > dwBones) {
    for (uint32_t b = 0; b < dwSkeletonBones; ++b) skeleton.boneMap.push_back(static_cast<int16_t>(b));
  }
  const float afNode1[3] = {0.0f, 10.0f, 0.0f};

  CFigureMesh mesh;
  for (const S_BOX& box : eFigure == EActorFigure::Horse ? HorseBoxes() : PersonBoxes()) mesh.AddBox(box, afNode1);

  M1gFile f;
  f.bGeometry = true;
  for (int i = 0; i < 3; ++i) {
    f.afBoundMin[i] = mesh.Min()[i];
    f.afBoundMax[i] = mesh.Max()[i];
  }
  zeb2::S_MODEL_MATERIAL material{};
  const float afDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(material.adwWords, afDiffuse, sizeof(afDiffuse));
  f.materials.push_back(material);
  M1gTextureSet textures;
  textures.dwChannels = 1;
  textures.items.push_back(zeb2::S_MODEL_TEXTURE_ITEM{0, 0, 0, 0, 0, 0});
  f.textureSets.push_back(textures);

  M1gVertexBuffer buffer;
  buffer.dwStride = sizeof(S_FIGURE_VERTEX);
  buffer.data.resize(mesh.Vertices().size() * sizeof(S_FIGURE_VERTEX));
  std::memcpy(buffer.data.data(), mesh.Vertices().data(), buffer.data.size());
  f.vertexBuffers.push_back(buffer);
  M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements = {
      zeb2::S_DX9_VERTEX_ELEMENT{0, 0, plat::D3DDECLTYPE_FLOAT3, 0, plat::D3DDECLUSAGE_POSITION, 0},
      zeb2::S_DX9_VERTEX_ELEMENT{0, 12, plat::D3DDECLTYPE_UBYTE4, 0, plat::D3DDECLUSAGE_BLENDINDICES, 0},
      zeb2::S_DX9_VERTEX_ELEMENT{0, 16, plat::D3DDECLTYPE_FLOAT2, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
  };
  f.declarations.push_back(decl);
  // Palette entry i: node i's matrix alone.
  f.palettes.push_back({{0, 0, 0}, {0, 1, 1}});
  f.indexBuffers.push_back(M1gIndexBuffer{16, 0, mesh.Indices()});

  zeb2::S_M1G_DRAW_RECORD r{};
  r.dwFlags = zeb2::kDrawFlagOwnMaterial;
  r.dwDeclaration = 0;
  r.dwPalette = 0;
  r.dwMaterial = 0;
  r.dwParamList = zeb2::kModelNoIndex;
  r.dwTextureSet = 0;
  r.dwIndexBuffer = 0;
  const auto dwVertices = static_cast<uint32_t>(mesh.Vertices().size());
  const auto dwIndices = static_cast<uint32_t>(mesh.Indices().size());
  f.drawRecords.push_back(M1gDrawRecord{r, {zeb2::S_M1G_DRAW_CALL{kTriangleList, 0, dwVertices, 0, dwIndices}}});
  M1gMeshGroup group;
  group.a.push_back(M1gLayerEntry{"STD", 0, 0, {0}});
  f.meshGroups.push_back(group);
  f.skeletons.push_back(skeleton);
  return BuildM1g(f);
}

std::vector<uint8_t> BuildActorFigureTextureSet(const S_ACTOR_COLOURS& colours) {
  Gt1gTexture texture;
  texture.dwFormat = zeb2::kDX9FormatA8R8G8B8;
  texture.dwWidthLog2 = 3;
  texture.dwHeightLog2 = 3;
  texture.dwLevels = 1;
  texture.dwSampler = Gt1gSamplerWord(1, 1, 0, 0, 0, 0);
  for (uint32_t y = 0; y < kTextureSide; ++y) {
    const uint32_t dwRow = y < 2 * kShadesPerColour ? y : kShadeBase;
    const uint32_t dwColour = dwRow < kShadesPerColour ? colours.dwMain : colours.dwSecond;
    const uint32_t dwArgb = Shade(dwColour, dwRow % kShadesPerColour);
    for (uint32_t x = 0; x < kTextureSide; ++x) {
      for (uint32_t k = 0; k < 4; ++k) texture.abyData.push_back(static_cast<uint8_t>(dwArgb >> (8 * k)));
    }
  }
  Gt1gFile file;
  file.aTextures.push_back(texture);
  return BuildGt1gFile(file);
}

}  // namespace tools
