#include "tools/effect/effect_pack_writer.h"

#include <algorithm>
#include <cmath>

#include "tools/effect/effect_shader_items.h"
#include "tools/engine/effect/effect_catalogue.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/shader_assembler.h"

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& aby, uint32_t dwValue) {
  for (int k = 0; k < 4; ++k) aby.push_back(static_cast<uint8_t>(dwValue >> (8 * k)));
}

// The weather's textures (entry, atlas columns and rows): each atlas cell a soft light
// spot whose alpha falls to nothing at the cell's edge, as rain, snow, smoke and dust
// are drawn from.
struct S_WEATHER_TEXTURE {
  uint32_t dwEntry, dwColumns, dwRows;
};
constexpr S_WEATHER_TEXTURE kWeatherTextures[] = {{47, 1, 1}, {59, 8, 8}, {63, 2, 1}, {73, 2, 2}, {74, 4, 1}};

// 8 x 8 A8R8G8B8 texels (stored B, G, R, A) of a weather texture of the given atlas.
std::vector<uint8_t> WeatherTexels(uint32_t dwColumns, uint32_t dwRows) {
  constexpr uint32_t kSide = 8;
  std::vector<uint8_t> aby;
  const float fCellW = static_cast<float>(kSide) / static_cast<float>(dwColumns);
  const float fCellH = static_cast<float>(kSide) / static_cast<float>(dwRows);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // Texel centre relative to its cell's centre, in half cells.
      const float fX = (std::fmod(static_cast<float>(x) + 0.5f, fCellW) / fCellW - 0.5f) * 2.0f;
      const float fY = (std::fmod(static_cast<float>(y) + 0.5f, fCellH) / fCellH - 0.5f) * 2.0f;
      const float fSpot = std::max(0.0f, 1.0f - std::sqrt(fX * fX + fY * fY));
      const auto byGrey = static_cast<uint8_t>(200 + (x * 7 + y * 13) % 56);
      aby.insert(aby.end(), {byGrey, byGrey, byGrey, static_cast<uint8_t>(fSpot * 255.0f)});
    }
  }
  return aby;
}

}  // namespace

S_EFFECT_PACK_FILES BuildEffectPack(const std::vector<std::vector<uint8_t>>& aItems, uint32_t dwCount) {
  S_EFFECT_PACK_FILES files;
  PutWord(files.abyIndex, dwCount != ~0u ? dwCount : static_cast<uint32_t>(aItems.size()));
  PutWord(files.abyIndex, 0);
  for (const std::vector<uint8_t>& abyItem : aItems) {
    while (files.abyData.size() % 16 != 0) files.abyData.push_back(0);
    PutWord(files.abyIndex, static_cast<uint32_t>(files.abyData.size()));
    PutWord(files.abyIndex, static_cast<uint32_t>(abyItem.size()));
    files.abyData.insert(files.abyData.end(), abyItem.begin(), abyItem.end());
  }
  return files;
}

std::vector<std::vector<uint8_t>> BuildEffectFixItems(const S_EFFECT_FIX_TABLES& tables) {
  std::vector<std::vector<uint8_t>> aItems(3);
  for (const auto& entry : tables.aStageEffects) {
    PutWord(aItems[0], entry[0]);
    PutWord(aItems[0], entry[1]);
  }
  for (const auto& type : tables.aTypes) {
    PutWord(aItems[1], type[0]);
    PutWord(aItems[1], type[1]);
  }
  for (uint32_t dwTint : tables.adwTints) PutWord(aItems[2], dwTint);
  return aItems;
}

S_EFFECT_FIX_TABLES SampleEffectFixTables() {
  S_EFFECT_FIX_TABLES tables;
  for (auto& entry : tables.aStageEffects) entry = {255, 255};
  // Stage effects stage 0 places: two held kinds (0, the markers' kind, and 1), kind
  // 25, which stage 0 starts, and kind 21, held, which its effect piece carries.
  tables.aStageEffects[0] = {60, 255};
  tables.aStageEffects[1] = {61, 255};
  tables.aStageEffects[21] = {63, 255};
  tables.aStageEffects[25] = {62, 255};
  for (uint32_t t = 0; t < 291; ++t) {
    uint32_t dwCount = 1;
    if (t >= 200 && t < 210) dwCount = 0;
    if (t == 119 || t == 123 || t == 7) dwCount = 3;
    if (t == 63) dwCount = 2;  // the two held effects of the sample stage's piece
    tables.aTypes[t] = {dwCount, (t % 3 == 0 ? 4u : 0u) | (t % 4 == 0 ? 8u : 0u)};
  }
  for (uint32_t s = 0; s < 23; ++s) {
    const uint32_t dwGrey = 0xC0u + s * 2u;
    tables.adwTints[s] = 0xFF000000u | dwGrey << 16 | dwGrey << 8 | (0xFFu - s);
  }
  return tables;
}

std::vector<std::vector<uint8_t>> SampleEffectTextureItems() {
  std::vector<std::vector<uint8_t>> aItems;
  for (uint8_t bySeed : {uint8_t{3}, uint8_t{9}}) {
    Gt1gFile file;
    Gt1gTexture texture;
    texture.dwWidthLog2 = 3;
    texture.dwHeightLog2 = 3;
    texture.bySeed = bySeed;
    file.aTextures.push_back(texture);
    file.aTextures.push_back(texture);
    // The first file reaches entry 115, so the sword trails' textures (104, 105 and
    // 113 to 115) are there; each added entry has its own pixels.
    for (uint32_t n = 2; bySeed == 3 && n < kSampleEffectTextureCount; ++n) {
      texture.bySeed = static_cast<uint8_t>(n);
      file.aTextures.push_back(texture);
      for (const S_WEATHER_TEXTURE& weather : kWeatherTextures) {
        if (weather.dwEntry == n) file.aTextures.back().abyData = WeatherTexels(weather.dwColumns, weather.dwRows);
      }
    }
    aItems.push_back(BuildGt1gFile(file));
  }
  return aItems;
}

// The catalogue is made at unit scale; the battle sees its effects from a few hundred
// units away, so the sample's particles are made this much larger.
constexpr float kSampleEffectSizeScale = 100.0f;

std::vector<std::vector<uint8_t>> SampleEffectDefinitionItems() {
  // One container of one catalogue entry per type, the entries in turn.
  std::vector<std::vector<uint8_t>> aEntries;
  for (uint32_t i = 0; i < kEffectCatalogueCount; ++i) {
    CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), zeb2::kEffectKindParticle, {}, BuildEffectImage(i, kSampleEffectSizeScale));
    aEntries.push_back(writer.Build());
  }
  std::vector<std::vector<uint8_t>> aItems;
  for (uint32_t t = 0; t < 291; ++t) aItems.push_back(aEntries[t % kEffectCatalogueCount]);
  return aItems;
}

std::vector<std::vector<uint8_t>> SampleEffectShaderItems() {
  // The standard items: a textured pass in world-to-projection space.
  SLhszLibrary standard;
  standard.aVertexPrograms.push_back(AssembleShaderProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_texcoord v1\n"
      "m4x4 oPos, v0, c0\n"
      "mov oT0, v1\n",
      {ShaderColumnMatrix4x4("mW2P", 0)}));
  standard.aPixelPrograms.push_back(SampleTexturedPixelProgram());
  standard.aPasses.push_back({});
  zeb2::S_SHADER_KEY4_RECORD channels{};
  channels.dwChannelCount = 1;
  standard.aKey4.push_back(channels);
  const std::vector<uint8_t> abyStandard = BuildLhszLibrary(standard);
  const std::vector<uint8_t> abyEffect = BuildLhszLibrary(MakeEffectShaderLibrary());
  // Item 8, the weather's: the texture times the vertex colour, whose alpha fades the
  // quads.
  SLhszLibrary weather;
  weather.aVertexPrograms.push_back(AssembleShaderProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_color v1\n"
      "dcl_texcoord v2\n"
      "m4x4 oPos, v0, c0\n"
      "mov oD0, v1\n"
      "mov oT0, v2\n",
      {ShaderColumnMatrix4x4("mW2P", 0)}));
  weather.aPixelPrograms.push_back(AssembleShaderProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n"
      "mul r0, r0, v0\n"
      "mov oC0, r0\n",
      {ShaderSampler2D("sColor", 0)}));
  weather.aPasses.push_back({});
  weather.aKey4.push_back(channels);
  const std::vector<uint8_t> abyWeather = BuildLhszLibrary(weather);
  std::vector<std::vector<uint8_t>> aItems;
  for (uint32_t k = 0; k < 13; ++k) {
    if (k == 8) {
      aItems.push_back(abyWeather);
    } else if (k == 0 || k == 12) {
      aItems.push_back(abyStandard);
    } else if (k <= 3) {
      aItems.push_back(abyEffect);
    } else if (k == 4) {
      aItems.push_back(BuildLhszLibrary(MakeShimmerEffectShaderLibrary()));
    } else {
      aItems.push_back(BuildLhszLibrary(MakeScreenEffectShaderLibrary(k)));
    }
  }
  return aItems;
}

}  // namespace tools
