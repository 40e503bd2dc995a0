// The compressed-block decoder against LZ4's safe decoder (LZ4_decompress_safe) on
// four corpora, each compressed by both at the archive's block size (64 KiB):
//   source  - a tar of the repository's own source text,
//   writers - files made by the project's own writers (textures, models, motions, a
//             shader library, a program pack, parameter tables, a fresh save image),
//   noise   - texture files of opaque colour noise: long literal runs broken by short
//             matches, which the block format splits into codes of at most 63 bytes,
//   random  - random bytes from a fixed seed.
// Every iteration decodes the whole corpus with both decoders. Counters: "vs_lz4" is
// the block decoder's speed as a share of LZ4's over the run, "vs_lz4_best" the same
// between the best iterations of each; "ratio" and "lz4_ratio" are the stored sizes
// as a share of the corpus, "bytes_per_code" the output per code of the block stream.
// The source corpus is read from the source tree the program was built from.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "app/save/game_data.h"
#include "app/archive/link_data_block.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "tools/engine/a1g_builder.h"
#include "tools/block_codec.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/link_data_writer.h"
#include "tools/engine/m1g_builder.h"
#include "tools/battle/param_table_writer.h"
#include "tools/shader_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlockSize = CLinkDataWriter::kDefaultBlockSize;

void Append(Bytes& aby, const Bytes& abyMore) { aby.insert(aby.end(), abyMore.begin(), abyMore.end()); }

// ---------------------------------------------------------------------------
// Source text: the repository's text files in path order, each behind a ustar header
// and padded to 512 bytes, as tar writes them (fixed owner, mode and time).

// nWidth - 1 zero-padded octal digits and a terminating 0.
void PutOctal(uint8_t* p, size_t nWidth, uint64_t qwValue) {
  p[nWidth - 1] = 0;
  for (size_t i = nWidth - 1; i-- > 0; qwValue >>= 3) p[i] = uint8_t('0' + (qwValue & 7));
}

void AppendTarMember(Bytes& abyTar, const std::string& sName, const Bytes& abyContents) {
  uint8_t aHeader[512] = {};
  std::string sPrefix;
  std::string sShort = sName;
  if (sShort.size() > 100) {
    const size_t nSlash = sName.rfind('/', sName.size() - 1);
    sPrefix = sName.substr(0, std::min<size_t>(nSlash, 155));
    sShort = sName.substr(nSlash + 1, 100);
  }
  std::memcpy(aHeader, sShort.data(), sShort.size());
  PutOctal(aHeader + 100, 8, 0644);
  PutOctal(aHeader + 108, 8, 0);
  PutOctal(aHeader + 116, 8, 0);
  PutOctal(aHeader + 124, 12, abyContents.size());
  PutOctal(aHeader + 136, 12, 0);
  std::memset(aHeader + 148, ' ', 8);
  aHeader[156] = '0';
  std::memcpy(aHeader + 257, "ustar\0" "00", 8);
  std::memcpy(aHeader + 265, "root", 4);
  std::memcpy(aHeader + 297, "root", 4);
  std::memcpy(aHeader + 345, sPrefix.data(), sPrefix.size());
  uint32_t dwSum = 0;
  for (const uint8_t b : aHeader) dwSum += b;
  PutOctal(aHeader + 148, 7, dwSum);
  abyTar.insert(abyTar.end(), std::begin(aHeader), std::end(aHeader));
  Append(abyTar, abyContents);
  abyTar.resize((abyTar.size() + 511) / 512 * 512, 0);
}

Bytes SourceTarball() {
  namespace fs = std::filesystem;
  const fs::path root = TV_SOURCE_DIR;
  static const char* const apszExtensions[] = {".cpp", ".h", ".txt", ".md", ".json", ".cmake", ".asm", ".sh"};
  std::vector<std::string> asFiles;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string sName = it->path().filename().string();
    if (it->is_directory() && (sName == "build" || sName.starts_with("."))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string sExtension = it->path().extension().string();
    if (it->is_regular_file() && std::find(std::begin(apszExtensions), std::end(apszExtensions), sExtension) !=
                                     std::end(apszExtensions)) {
      asFiles.push_back(fs::relative(it->path(), root).generic_string());
    }
  }
  std::sort(asFiles.begin(), asFiles.end());
  Bytes abyTar;
  for (const std::string& sFile : asFiles) {
    std::ifstream file(root / sFile, std::ios::binary);
    const Bytes abyContents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    AppendTarMember(abyTar, sFile, abyContents);
  }
  abyTar.resize(abyTar.size() + 1024, 0);
  return abyTar;
}

// ---------------------------------------------------------------------------
// Files made by the project's writers, with contents shaped like game data.

// Smooth value noise in [0, 1) on a lattice of the given cell size.
float ValueNoise(uint32_t x, uint32_t y, uint32_t dwCell, uint32_t dwSeed) {
  auto lattice = [dwSeed](uint32_t i, uint32_t j) {
    uint32_t h = i * 374761393u + j * 668265263u + dwSeed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
  };
  const uint32_t i = x / dwCell;
  const uint32_t j = y / dwCell;
  const float fx = float(x % dwCell) / float(dwCell);
  const float fy = float(y % dwCell) / float(dwCell);
  const float a = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * fx;
  const float b = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * fx;
  return a + (b - a) * fy;
}

// A texture's level data: every level drawn at its own size. Shapes: 0 terrain-like
// colour noise, 1 interface art (flat panels, gradients, borders, transparent
// margins), 2 a tiled pattern.
Bytes TexturePixels(const tools::Gt1gTexture& texture, uint32_t dwShape, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  Bytes aby;
  const uint32_t dwBits = tools::Gt1gFormatBits(texture.dwFormat);
  for (uint32_t uLevel = 0; uLevel < texture.dwLevels; ++uLevel) {
    const uint32_t w = std::max(1u, (1u << texture.dwWidthLog2) >> uLevel);
    const uint32_t h = std::max(1u, (1u << texture.dwHeightLog2) >> uLevel);
    const uint32_t dwScale = 1u << uLevel;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t X = x * dwScale;
        const uint32_t Y = y * dwScale;
        float r = 0, g = 0, b = 0, a = 1;
        if (dwShape == 0) {
          const float n = 0.6f * ValueNoise(X, Y, 64, dwSeed) + 0.3f * ValueNoise(X, Y, 16, dwSeed + 1) +
                          0.1f * ValueNoise(X, Y, 4, dwSeed + 2);
          r = 0.35f + 0.3f * n;
          g = 0.45f + 0.4f * n;
          b = 0.2f + 0.15f * n;
        } else if (dwShape == 1) {
          const uint32_t dwPanel = (X / 96) + 3 * (Y / 80);
          const bool bBorder = X % 96 < 3 || Y % 80 < 3;
          const bool bMargin = X % 96 > 88 || Y % 80 > 72;
          const float fGradient = float(Y % 80) / 80.0f;
          r = bBorder ? 0.9f : 0.1f + 0.05f * float(dwPanel % 5) + 0.2f * fGradient;
          g = bBorder ? 0.8f : 0.1f + 0.04f * float(dwPanel % 7);
          b = bBorder ? 0.5f : 0.3f + 0.3f * fGradient;
          a = bMargin ? 0.0f : 1.0f;
        } else {
          const uint32_t tx = X % 32;
          const uint32_t ty = Y % 32;
          const bool bMortar = tx < 2 || ty < 2 || (ty < 16 ? tx == 16 : false);
          const float n = ValueNoise(X, Y, 8, dwSeed);
          r = bMortar ? 0.6f : 0.5f + 0.2f * n;
          g = bMortar ? 0.6f : 0.3f + 0.1f * n;
          b = bMortar ? 0.55f : 0.2f + 0.1f * n;
        }
        auto q = [&rng](float f, uint32_t dwLevels) {
          // Quantised with a little dither, as an artist's export would be.
          const float v = std::clamp(f, 0.0f, 1.0f) * float(dwLevels - 1) + float(rng() % 3) * 0.25f;
          return uint32_t(std::min(v, float(dwLevels - 1)));
        };
        if (dwBits == 32) {
          aby.push_back(uint8_t(q(b, 256)));
          aby.push_back(uint8_t(q(g, 256)));
          aby.push_back(uint8_t(q(r, 256)));
          aby.push_back(uint8_t(q(a, 256)));
        } else if (dwBits == 16) {
          const uint32_t v = (q(r, 32) << 11) | (q(g, 64) << 5) | q(b, 32);
          aby.push_back(uint8_t(v));
          aby.push_back(uint8_t(v >> 8));
        } else {
          aby.push_back(uint8_t(q(a * (0.3f * r + 0.6f * g + 0.1f * b), 256)));
        }
      }
    }
  }
  aby.resize(tools::Gt1gTextureDataBytes(texture), 0);
  return aby;
}

// Opaque colour-noise textures (a random colour per texel, alpha 255), each 512 x 512
// with its levels. They barely compress: long literal runs, broken every few hundred
// bytes by a 3-byte match, where LZ4 keeps one long literal copy.
Bytes NoiseTexturesCorpus() {
  Bytes aby;
  for (uint32_t i = 0; i < 4; ++i) {
    tools::Gt1gFile file;
    tools::Gt1gTexture texture;
    texture.dwKind = zeb2::kDX9TexKind2D;
    texture.dwFormat = zeb2::kDX9FormatA8R8G8B8;
    texture.dwWidthLog2 = 9;
    texture.dwHeightLog2 = 9;
    texture.dwLevels = 10;
    texture.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 0);
    std::mt19937 rng(100 + i);
    texture.abyData.resize(tools::Gt1gTextureDataBytes(texture));
    for (size_t n = 0; n < texture.abyData.size(); n += 4) {
      const uint32_t dwColour = rng() | 0xFF000000u;
      std::memcpy(&texture.abyData[n], &dwColour, 4);
    }
    file.aTextures.push_back(texture);
    Append(aby, tools::BuildGt1gFile(file));
  }
  return aby;
}

Bytes TextureFile(uint32_t dwSeed) {
  tools::Gt1gFile file;
  const uint32_t adwFormats[] = {zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatR5G6B5, zeb2::kDX9FormatA8};
  for (uint32_t i = 0; i < 3; ++i) {
    tools::Gt1gTexture texture;
    texture.dwKind = zeb2::kDX9TexKind2D;
    texture.dwFormat = adwFormats[(i + dwSeed) % 3];
    texture.dwWidthLog2 = 8;
    texture.dwHeightLog2 = i == 2 ? 7 : 8;
    texture.dwLevels = texture.dwHeightLog2 + 1;
    texture.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 0);
    texture.abyData = TexturePixels(texture, (i + dwSeed) % 3, dwSeed * 7 + i);
    file.aTextures.push_back(texture);
  }
  return tools::BuildGt1gFile(file);
}

template <typename T>
void AppendRecord(Bytes& aby, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  aby.insert(aby.end(), p, p + sizeof(T));
}

// An actor-like model: a skinned lathe body (positions, normals, texture
// coordinates, bone indices and weights), a triangle list over it, draw records,
// a 60-node skeleton and a cloth sheet.
Bytes ModelFile(uint32_t dwSeed) {
  constexpr uint32_t kRings = 48;
  constexpr uint32_t kSegments = 40;
  constexpr uint32_t kNodes = 60;
  std::mt19937 rng(dwSeed);
  tools::M1gFile f;
  f.afBoundMin[0] = f.afBoundMin[2] = -40.0f;
  f.afBoundMax[0] = f.afBoundMax[2] = 40.0f;
  f.afBoundMax[1] = 180.0f;
  f.materials.resize(8);
  for (uint32_t m = 0; m < f.materials.size(); ++m) {
    for (uint32_t w = 0; w < 16; ++w) f.materials[m].adwWords[w] = w < 12 ? 0x3F800000u - (m + w) * 0x100000u : m;
  }
  f.textureSets.resize(8);
  for (uint32_t s = 0; s < f.textureSets.size(); ++s) {
    f.textureSets[s].dwChannels = 3;
    for (uint16_t t = 0; t < 3; ++t) f.textureSets[s].items.push_back({uint16_t(s * 3 + t), 0, t, t, 0, 0});
  }
  f.paramLists.resize(4);
  for (auto& list : f.paramLists) {
    list.push_back(tools::M1gParamItem{0, 0xFFFF, 0, 0, "g_Color", Bytes(16, 0)});
    list.push_back(tools::M1gParamItem{1, 0xFFFF, 0, 0, "g_SpecularPower", {0, 0, 0x80, 0x41}});
  }
  Bytes abyMain;
  Bytes abySkin;
  for (uint32_t r = 0; r < kRings; ++r) {
    const float fHeight = 180.0f * float(r) / float(kRings - 1);
    const float fRadius = 12.0f + 8.0f * std::sin(float(r) * 0.3f) + 2.0f * float(rng() % 100) / 100.0f;
    for (uint32_t s = 0; s < kSegments; ++s) {
      const float fAngle = 6.2831853f * float(s) / float(kSegments);
      const float afMain[8] = {fRadius * std::cos(fAngle), fHeight, fRadius * std::sin(fAngle), std::cos(fAngle), 0.0f,
                               std::sin(fAngle), float(s) / float(kSegments), float(r) / float(kRings)};
      for (const float v : afMain) AppendRecord(abyMain, v);
      const uint32_t dwBone = std::min(kNodes - 2, r * kNodes / kRings);
      const uint8_t abyBones[4] = {uint8_t(dwBone), uint8_t(dwBone + 1), 0, 0};
      abySkin.insert(abySkin.end(), std::begin(abyBones), std::end(abyBones));
      const float fWeight = float(r % 4) / 4.0f;
      const float afWeights[3] = {1.0f - fWeight, fWeight, 0.0f};
      for (const float v : afWeights) AppendRecord(abySkin, v);
    }
  }
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{32, 0, abyMain});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, abySkin});
  tools::M1gDeclaration decl;
  decl.buffers = {0, 1};
  decl.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}, {1, 0, 13, 0, 1, 0}, {1, 4, 3, 0, 2, 0}};
  f.declarations.push_back(decl);
  for (uint32_t p = 0; p < 16; ++p) {
    std::vector<zeb2::S_M1G_PALETTE_ITEM> palette;
    for (int32_t i = 0; i < 40; ++i) palette.push_back({i, int32_t((i + p) % kNodes), int32_t((i + p + 1) % kNodes)});
    f.palettes.push_back(palette);
  }
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r + 1 < kRings; ++r) {
    for (uint32_t s = 0; s < kSegments; ++s) {
      const uint32_t a = r * kSegments + s;
      const uint32_t b = r * kSegments + (s + 1) % kSegments;
      indices.insert(indices.end(), {a, b, a + kSegments, b, b + kSegments, a + kSegments});
    }
  }
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, indices});
  tools::M1gMeshGroup group;
  const uint32_t dwPerRecord = uint32_t(indices.size() / 3 / 16) * 3;
  for (uint32_t r = 0; r < 16; ++r) {
    tools::M1gDrawRecord record;
    record.rec = zeb2::S_M1G_DRAW_RECORD{1, 0, r, r % 8, 0, r % 4, r % 8, 0, 0};
    record.calls.push_back(zeb2::S_M1G_DRAW_CALL{3, 0, kRings * kSegments, r * dwPerRecord, dwPerRecord});
    f.drawRecords.push_back(record);
    (r < 12 ? group.a : group.b).push_back(tools::M1gLayerEntry{"STD", 0, 0, {r}});
  }
  f.meshGroups.push_back(group);
  f.bindMatrices.resize(kNodes);
  tools::M1gSkeleton skeleton;
  for (int32_t n = 0; n < int32_t(kNodes); ++n) {
    skeleton.restPoses.push_back(tools::M1gRestPose(n - 1, 0.0f, 3.0f, float(n % 5) * 0.5f));
    skeleton.boneMap.push_back(int16_t(n));
  }
  f.skeletons.push_back(skeleton);
  f.sheets.push_back(tools::MakeM1gSheetGrid(12, 10, 2.0f, 1, 0));
  f.chains.push_back(tools::MakeM1gChain(0, 1, 8, 20.0f));
  return tools::BuildM1g(f);
}

// A motion of 60 bone tracks of each kind with smoothly varying keys.
Bytes MotionFile(uint32_t dwKind, uint32_t dwSeed) {
  constexpr uint32_t kNodes = 60;
  constexpr uint32_t kKeys = 24;
  constexpr float kLength = 2.0f;
  tools::A1gEntry entry;
  for (uint32_t n = 0; n < kNodes; ++n) {
    tools::A1gTrack track;
    track.dwKind = dwKind;
    track.dwBone = n;
    for (int32_t c = 0; c < tools::A1gCurveCount(dwKind); ++c) {
      if ((n + uint32_t(c) + dwSeed) % 4 == 0) {
        track.aCurves.push_back(tools::A1gConstantCurve(0.0f, kLength));
        continue;
      }
      tools::A1gCurve curve;
      for (uint32_t k = 0; k < kKeys; ++k) {
        const float t = kLength * float(k + 1) / kKeys;
        const float v = 0.3f * std::sin(t * 3.0f + float(n) * 0.7f + float(c));
        curve.aKeys.push_back(tools::A1gKey{v, 0.9f * std::cos(t * 3.0f + float(n)), 0.0f, 0.0f, t});
      }
      track.aCurves.push_back(curve);
    }
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.byFlags = dwKind == 6 ? 0x30 : 0x00;
  file.fLength = kLength;
  file.aEntries = {entry};
  return tools::BuildA1gFile(file);
}

// A shader library of lit vertex programs with 1 to 8 lights and matching pixel
// programs, with variant key records.
Bytes ShaderLibraryFile() {
  tools::SLhszLibrary lib;
  for (uint32_t dwLights = 1; dwLights <= 8; ++dwLights) {
    std::string vs = "vs_2_0\ndcl_position v0\ndcl_normal v1\ndcl_texcoord v2\n";
    vs += "dp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\nmov r1, c4\n";
    for (uint32_t l = 0; l < dwLights; ++l) {
      const uint32_t c = 8 + 2 * l;
      vs += "dp3 r0.x, v1, c" + std::to_string(c) + "\nmax r0.x, r0.x, c4.x\nmad r1, r0.x, c" + std::to_string(c + 1) +
            ", r1\n";
    }
    vs += "mov oD0, r1\nmov oT0, v2\n";
    std::vector<tools::SShaderConstant> aConstants = {tools::ShaderMatrix4x4("g_WorldViewProj", 0),
                                                      tools::ShaderFloat4("g_Ambient", 4)};
    aConstants.push_back(tools::ShaderFloat4("g_Lights", 8, 2 * dwLights));
    lib.aVertexPrograms.push_back(tools::AssembleShaderProgram(vs, aConstants));
    std::string ps = "ps_2_0\ndcl t0\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\n";
    for (uint32_t i = 1; i < dwLights; ++i) ps += "mad r0, r0, c0, c" + std::to_string(i) + "\n";
    ps += "mov oC0, r0\n";
    lib.aPixelPrograms.push_back(tools::AssembleShaderProgram(
        ps, {tools::ShaderSampler2D("g_Diffuse", 0), tools::ShaderFloat4("g_Tint", 0, dwLights)}));
  }
  lib.aPasses.push_back({});
  for (uint32_t i = 0; i < 8; ++i) {
    zeb2::S_SHADER_KEY2_RECORD k2{};
    k2.dwFlags = i;
    k2.dwMatrices = 4 * i;
    lib.aKey2.push_back(k2);
    lib.aTechniques.push_back({int16_t(i), int16_t(i), 0});
  }
  return tools::BuildLhszLibrary(lib);
}

template <typename Record>
std::vector<Record> TableRows(size_t nRows, uint32_t dwSeed, int32_t nRange) {
  std::mt19937 rng(dwSeed);
  std::vector<Record> aRows(nRows);
  for (Record& row : aRows) {
    for (auto& v : row) v = std::remove_reference_t<decltype(v)>(rng() % uint32_t(nRange));
    // Many fields of a table row are unused or left at 0.
    for (size_t i = 0; i < row.size(); i += 3) row[i] = 0;
  }
  return aRows;
}

Bytes WritersCorpus() {
  Bytes aby;
  for (uint32_t i = 0; i < 3; ++i) Append(aby, TextureFile(i));
  for (uint32_t i = 0; i < 4; ++i) Append(aby, ModelFile(i));
  for (uint32_t dwKind : {0u, 1u, 6u}) Append(aby, MotionFile(dwKind, dwKind));
  Append(aby, ShaderLibraryFile());
  Append(aby, tools::BuildCtrl2DProgramPack());
  Append(aby, BuildUnitTypeFile(TableRows<UnitTypeFileRecord>(300, 1, 1000)));
  Append(aby, BuildSkillFile(TableRows<SkillFileRecord>(41, 2, 100)));
  Append(aby, BuildAFormFile(TableRows<AFormFileRecord>(3, 3, 500)));
  Append(aby, BuildJobFile(TableRows<JobFileRecord>(29, 4, 200)));
  Append(aby, BuildTmpArmyFile(TableRows<TroopDefinitionFileRecord>(16, 5, 300)));
  Append(aby, BuildBaseSpaceFile(TableRows<BaseSpaceFileRecord>(6, 6, 50)));
  const auto pSave = std::make_unique<CGameData>();
  Append(aby, Bytes(pSave->GetImage(), pSave->GetImage() + kGameDataImageSize));
  return aby;
}

Bytes RandomBytes() {
  std::mt19937_64 rng(0x5EED);
  Bytes aby(4u << 20);
  for (size_t i = 0; i < aby.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&aby[i], &v, 8);
  }
  return aby;
}

// ---------------------------------------------------------------------------

// One corpus compressed by both: the block format as the archive stores an entry
// (each block with the previous output as its window), LZ4 as independent blocks.
struct S_CORPUS {
  Bytes abyData;
  S_LINKDATA_PACKED_ENTRY packed;
  std::vector<Bytes> aLz4Blocks;
  size_t nLz4Stored = 0;
};

S_CORPUS MakeCorpus(Bytes abyData) {
  S_CORPUS corpus;
  corpus.abyData = std::move(abyData);
  corpus.packed = PackLinkDataEntry(corpus.abyData, kBlockSize);
  for (size_t nAt = 0; nAt < corpus.abyData.size(); nAt += kBlockSize) {
    const int nLength = int(std::min<size_t>(kBlockSize, corpus.abyData.size() - nAt));
    Bytes abyBlock(size_t(LZ4_compressBound(nLength)));
    const int nStored = LZ4_compress_default(reinterpret_cast<const char*>(&corpus.abyData[nAt]),
                                             reinterpret_cast<char*>(abyBlock.data()), nLength, int(abyBlock.size()));
    abyBlock.resize(size_t(std::max(nStored, 0)));
    corpus.nLz4Stored += abyBlock.size();
    corpus.aLz4Blocks.push_back(std::move(abyBlock));
  }
  return corpus;
}

bool DecodeBlocks(const S_CORPUS& corpus, Bytes& abyOutput) {
  const S_LINKDATA_PACKED_ENTRY& packed = corpus.packed;
  size_t nIn = 0;
  size_t nOut = 0;
  for (const uint32_t dwLength : packed.m_adwBlockLengths) {
    const uint8_t* pbyBlock = &packed.m_abyData[nIn];
    if (DecompressLinkDataBlock(pbyBlock, dwLength, &abyOutput[nOut], abyOutput.size() - nOut, nOut) !=
        ELinkDataBlockResult::Ok) {
      return false;
    }
    uint32_t dwUnpacked = 0;
    GetLinkDataBlockUnpackedSize(pbyBlock, dwLength, &dwUnpacked);
    nOut += dwUnpacked;
    nIn += (dwLength + kLinkDataBlockAlignment - 1) / kLinkDataBlockAlignment * kLinkDataBlockAlignment;
  }
  return nOut == abyOutput.size();
}

bool DecodeLz4(const S_CORPUS& corpus, Bytes& abyOutput) {
  size_t nOut = 0;
  for (const Bytes& abyBlock : corpus.aLz4Blocks) {
    const int nCapacity = int(std::min<size_t>(kBlockSize, abyOutput.size() - nOut));
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(abyBlock.data()),
                                      reinterpret_cast<char*>(&abyOutput[nOut]), int(abyBlock.size()), nCapacity);
    if (n < 0) return false;
    nOut += size_t(n);
  }
  return nOut == abyOutput.size();
}

// Output bytes per code of the block stream: how much a decoder makes per dispatch.
double BytesPerCode(const S_CORPUS& corpus) {
  const S_LINKDATA_PACKED_ENTRY& packed = corpus.packed;
  size_t nCodes = 0;
  size_t nIn = 0;
  for (const uint32_t dwLength : packed.m_adwBlockLengths) {
    const uint8_t* p = &packed.m_abyData[nIn + kLinkDataBlockHeaderSize];
    while (*p != 0) {
      ++nCodes;
      p += *p & 0x80 ? 2 : *p & 0x40 ? 3 : 1 + *p;
    }
    nIn += (dwLength + kLinkDataBlockAlignment - 1) / kLinkDataBlockAlignment * kLinkDataBlockAlignment;
  }
  return nCodes != 0 ? double(corpus.abyData.size()) / double(nCodes) : 0.0;
}

void CompareWithLz4(benchmark::State& state, const S_CORPUS& corpus) {
  using Clock = std::chrono::steady_clock;
  if (corpus.abyData.empty()) {
    state.SkipWithError("empty corpus (is the source tree at " TV_SOURCE_DIR "?)");
    return;
  }
  Bytes abyOutput(corpus.abyData.size());
  Bytes abyLz4Output(corpus.abyData.size());
  if (!DecodeBlocks(corpus, abyOutput) || abyOutput != corpus.abyData || !DecodeLz4(corpus, abyLz4Output) ||
      abyLz4Output != corpus.abyData) {
    state.SkipWithError("a decoder does not give the corpus back");
    return;
  }
  // Each iteration times both decoders back to back, in turn first, so that a busy
  // machine slows both alike; the best iteration of each is kept as well as the sums.
  double dOurs = 0;
  double dLz4 = 0;
  double dBestOurs = 0;
  double dBestLz4 = 0;
  bool bLz4First = false;
  for (auto _ : state) {
    bLz4First = !bLz4First;
    double dLz4Time = 0;
    bool bLz4 = true;
    auto timeLz4 = [&] {
      const auto t0 = Clock::now();
      bLz4 = DecodeLz4(corpus, abyLz4Output);
      benchmark::ClobberMemory();
      dLz4Time = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    if (bLz4First) timeLz4();
    const auto t0 = Clock::now();
    const bool bOurs = DecodeBlocks(corpus, abyOutput);
    benchmark::ClobberMemory();
    const double dTime = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!bLz4First) timeLz4();
    if (!bOurs || !bLz4) {
      state.SkipWithError("decode failed");
      break;
    }
    dOurs += dTime;
    dLz4 += dLz4Time;
    dBestOurs = dBestOurs == 0 ? dTime : std::min(dBestOurs, dTime);
    dBestLz4 = dBestLz4 == 0 ? dLz4Time : std::min(dBestLz4, dLz4Time);
    state.SetIterationTime(dTime);
  }
  const double dSize = double(corpus.abyData.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.abyData.size()));
  state.counters["MiB"] = dSize / double(1 << 20);
  state.counters["ratio"] = double(corpus.packed.m_abyData.size()) / dSize;
  state.counters["lz4_ratio"] = double(corpus.nLz4Stored) / dSize;
  state.counters["bytes_per_code"] = BytesPerCode(corpus);
  if (dOurs > 0 && dLz4 > 0) {
    const double dMegabytes = double(state.iterations()) * dSize / 1e6;
    state.counters["MBps"] = dMegabytes / dOurs;
    state.counters["lz4_MBps"] = dMegabytes / dLz4;
    // The block decoder's speed as a share of LZ4's: over all iterations, and between
    // the best iteration of each (less disturbed by other work on the machine).
    state.counters["vs_lz4"] = dLz4 / dOurs;
    state.counters["vs_lz4_best"] = dBestLz4 / dBestOurs;
  }
}

void BM_SourceTarball(benchmark::State& state) {
  static const S_CORPUS corpus = MakeCorpus(SourceTarball());
  CompareWithLz4(state, corpus);
}
void BM_WritersCorpus(benchmark::State& state) {
  static const S_CORPUS corpus = MakeCorpus(WritersCorpus());
  CompareWithLz4(state, corpus);
}
void BM_NoiseTextures(benchmark::State& state) {
  static const S_CORPUS corpus = MakeCorpus(NoiseTexturesCorpus());
  CompareWithLz4(state, corpus);
}
void BM_RandomBytes(benchmark::State& state) {
  static const S_CORPUS corpus = MakeCorpus(RandomBytes());
  CompareWithLz4(state, corpus);
}

}  // namespace

BENCHMARK(BM_SourceTarball)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritersCorpus)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseTextures)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomBytes)->UseManualTime()->Unit(benchmark::kMillisecond);
