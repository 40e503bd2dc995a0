// A model file that uses every chunk and section, with the small helpers that fill it:
// the model reader's tests load it and the model fuzz target starts from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene/model/model_data.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {

inline S_MATRIX44 TestMatrix(float fSeed) {
  S_MATRIX44 m{};
  for (int i = 0; i < 16; ++i) m.m[i] = fSeed + static_cast<float>(i);
  return m;
}

inline std::vector<uint8_t> TestBytes(size_t n, uint8_t bySeed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(bySeed + i * 7);
  return v;
}

inline S_M1G_DRAW_RECORD TestDrawRecord(uint32_t dwPalette, uint32_t dwIndexBuffer, uint32_t dwFlags = 1) {
  S_M1G_DRAW_RECORD r{};
  r.dwFlags = dwFlags;
  r.dwDeclaration = 0;
  r.dwPalette = dwPalette;
  r.dwMaterial = 1;
  r.dwShaderKey = 0x55;
  r.dwParamList = 0;
  r.dwTextureSet = 0;
  r.dwIndexBuffer = dwIndexBuffer;
  return r;
}

// Every chunk and section: two materials, a texture set, a parameter list, two vertex
// buffers (four vertices each) under one declaration, three palettes, a 16-bit index
// buffer of three indices and a 32-bit one of six, four draw records, a kind-0 and a
// kind-1 mesh group on layers "STD" and "CSTD", three bind matrices, a four-node
// skeleton, one locator entry of two records and a cloth sheet and chain.
inline tools::M1gFile RichModel() {
  tools::M1gFile f;
  f.afBoundMin[0] = -1.0f;
  f.afBoundMin[1] = -2.0f;
  f.afBoundMin[2] = -3.0f;
  f.afBoundMax[0] = 1.0f;
  f.afBoundMax[1] = 2.0f;
  f.afBoundMax[2] = 3.0f;
  for (uint32_t m = 0; m < 2; ++m) {
    S_MODEL_MATERIAL mat{};
    for (uint32_t w = 0; w < 16; ++w) mat.adwWords[w] = 100 * m + w;
    mat.adwWords[S_MODEL_MATERIAL::kShaderKeyWord] = 0x700 + m;
    f.materials.push_back(mat);
  }
  tools::M1gTextureSet set;
  set.dwChannels = 1;
  set.nSpecial = -1;
  set.items.push_back(S_MODEL_TEXTURE_ITEM{3, 0, 1, 0, 2, 3});
  set.items.push_back(S_MODEL_TEXTURE_ITEM{4, 1, 2, 4, 5, 6});
  f.textureSets.push_back(set);
  tools::M1gParamItem named;
  named.wKind = 0;
  named.wP0 = 0x0102;
  named.wP1 = 1;
  named.wP2 = 2;
  named.name = "g_Tint";
  named.value = TestBytes(16, 9);
  tools::M1gParamItem empty;
  empty.wKind = 1;
  f.paramLists.push_back({named, empty});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, TestBytes(64, 1)});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{8, 0, TestBytes(32, 2)});
  tools::M1gDeclaration decl;
  decl.buffers = {0, 1};
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{1, 0, 1, 0, 5, 0});
  f.declarations.push_back(decl);
  f.palettes.push_back({{0, 0, 1}, {1, 1, 1}});
  f.palettes.push_back({{2, 2, 3}});
  f.palettes.push_back({{1, 0, 0}, {static_cast<int32_t>(0x80000005u), 3, 2}, {2, 3, 3}});
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, {0, 1, 2}});
  f.indexBuffers.push_back(tools::M1gIndexBuffer{32, 0, {0, 1, 2, 2, 1, 3}});
  const S_M1G_DRAW_CALL call3{3, 0, 3, 0, 3};
  const S_M1G_DRAW_CALL call6{3, 0, 4, 0, 6};
  f.drawRecords.push_back(tools::M1gDrawRecord{TestDrawRecord(0, 0), {call3}});
  f.drawRecords.push_back(tools::M1gDrawRecord{TestDrawRecord(0, 1), {call6, call3}});
  f.drawRecords.push_back(tools::M1gDrawRecord{TestDrawRecord(1, 1), {call6}});
  f.drawRecords.push_back(tools::M1gDrawRecord{TestDrawRecord(2, 0, kDrawFlagOwnMaterial | kDrawFlagNoPalette), {call3}});
  tools::M1gMeshGroup g0;
  g0.dwSkeleton = 0;
  g0.dwKind = 0;
  g0.a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {0, 1, 2}});
  g0.b.push_back(tools::M1gLayerEntry{"CSTD", 1, 0, {3}});
  g0.dwOwnBindMin = 11;
  g0.dwOwnBindRange = 12;
  g0.dwParentBindMin = 13;
  g0.dwParentBindRange = 14;
  tools::M1gMeshGroup g1 = g0;
  g1.dwKind = 1;
  g1.a = {tools::M1gLayerEntry{"STD", 0, 0, {2}}};
  f.meshGroups = {g0, g1};
  f.bindMatrices = {TestMatrix(0.0f), TestMatrix(100.0f), TestMatrix(200.0f)};
  tools::M1gSkeleton skeleton;
  skeleton.dwFlags = kSkeletonFlagScale;
  skeleton.boneMap = {0, -1, 1, 2, 3};
  skeleton.restPoses = {tools::M1gRestPose(-1, 0, 0, 0), tools::M1gRestPose(0, 1, 0, 0),
                        tools::M1gRestPose(1, 0, 1, 0), tools::M1gRestPose(0, 0, 0, 1)};
  skeleton.dwGapBeforePoses = 8;
  f.skeletons.push_back(skeleton);
  tools::M1gLocatorEntry locators;
  locators.dwKind = 1;
  S_MODEL_LOCATOR loc{};
  loc.dwType = 0;
  loc.dwNode = 2;
  loc.afLengths[0] = 2.0f;
  loc.afLengths[1] = 3.0f;
  loc.afLengths[2] = 4.0f;
  loc.matrix = TestMatrix(1.0f);
  locators.records = {loc, loc};
  locators.records[1].dwType = 3;
  f.locators.push_back(locators);
  tools::M1gSheet sheet = tools::MakeM1gSheetGrid(3, 3, 5.0f, 1, 0);
  sheet.collisionSets = {0};
  f.sheets.push_back(sheet);
  tools::M1gChain chain = tools::MakeM1gChain(0, 1, 2, 4.0f);
  chain.collisionSets = {0};
  f.chains.push_back(chain);
  return f;
}

}  // namespace zeb2
