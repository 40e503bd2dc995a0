// Models for the model-object, animation and drawing tests, built with the model
// builder: a five-node skinned model with palettes, draw records and two kind-0 groups,
// and a child model whose two parts hang from a parent instance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace model_object_test {

constexpr uint32_t kP = 0x80000000u;  // parent bit of palette indices and bones

inline S_MATRIX44 Translation(float x, float y, float z) {
  S_MATRIX44 m = kIdentity;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

inline S_MATRIX44 Scaling(float s) {
  S_MATRIX44 m = kIdentity;
  m.m[0] = m.m[5] = m.m[10] = s;
  return m;
}

// 90 degrees about z for row vectors: x -> y, y -> -x.
inline S_MATRIX44 RotationZ90(float tx = 0, float ty = 0, float tz = 0) {
  S_MATRIX44 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1}};
  return m;
}

inline S_MODEL_REST_POSE Pose(int32_t nParent, float x, float y, float z, const S_QUATERNION& q = {0, 0, 0, 1}) {
  S_MODEL_REST_POSE p = tools::M1gRestPose(nParent, x, y, z);
  p.afRotation[0] = q.x;
  p.afRotation[1] = q.y;
  p.afRotation[2] = q.z;
  p.afRotation[3] = q.w;
  return p;
}

inline S_QUATERNION QuatZ(float fAngle) { return {0, 0, std::sin(fAngle / 2), std::cos(fAngle / 2)}; }

inline ::testing::AssertionResult MatrixNear(const S_MATRIX44& a, const S_MATRIX44& b, float fTolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) {
    if (!(std::fabs(a.m[i] - b.m[i]) <= fTolerance)) {
      return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixEq(const S_MATRIX44& a, const S_MATRIX44& b) { return MatrixNear(a, b, 0.0f); }

inline S_VECTOR4 TranslationOf(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }

// Node map of the skinned model: bone 0 -> 0, 1 -> 1, 2 -> none, 3 -> 2, 4 -> 3, 5 -> 4.
constexpr uint32_t kSkinnedNodes = 5;

// Five nodes: 0 root turned 90 degrees about z; 1 = (1,0,0) under 0; 2 = (0,2,0) under 1;
// 3 = (0,0,3) under 0; 4 = (1,1,1) under 3. Palettes: P0 {node 1 alone, bind 1 · node 2},
// P1 {bind 2 · node 3}, P2 {parent node 1 alone, parent bind 1 · parent node 2}. Draw
// records R0 P0, R1 P0, R2 P1, R3 P1 drawn without palette, R4 P2, R5 P0 with the
// parent's material. Group 0: entry A {R0, R1, R2}, entry B {R3, R2}; group 1: {R4, R5}.
inline tools::M1gFile SkinnedModelFile(uint32_t dwSkeletonFlags = 0) {
  tools::M1gFile f;
  for (uint32_t m = 0; m < 2; ++m) {
    S_MODEL_MATERIAL mat{};
    for (uint32_t w = 0; w < 16; ++w) {
      const float fValue = 0.1f * static_cast<float>(w + 1 + 20 * m);
      std::memcpy(&mat.adwWords[w], &fValue, 4);
    }
    mat.adwWords[S_MODEL_MATERIAL::kShaderKeyWord] = m == 0 ? 0x1111u : 0x2222u;
    f.materials.push_back(mat);
  }
  tools::M1gTextureSet set;
  set.dwChannels = 1;
  set.items.push_back(S_MODEL_TEXTURE_ITEM{0, 0, 0, 0, 0, 0});
  f.textureSets.push_back(set);
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, std::vector<uint8_t>(64, 0)});
  tools::M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
  f.declarations.push_back(decl);
  f.palettes.push_back({{0, 1, 1}, {1, 0, 2}});
  f.palettes.push_back({{2, 4, 3}});
  f.palettes.push_back({{static_cast<int32_t>(kP), static_cast<int32_t>(kP | 1), static_cast<int32_t>(kP | 1)},
                        {static_cast<int32_t>(kP | 1), 0, static_cast<int32_t>(kP | 2)}});
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, {0, 1, 2}});
  const S_M1G_DRAW_CALL call{3, 0, 3, 0, 3};
  auto record = [&](uint32_t dwPalette, uint32_t dwFlags, uint32_t dwMaterial = 0) {
    S_M1G_DRAW_RECORD r{};
    r.dwFlags = dwFlags;
    r.dwPalette = dwPalette;
    r.dwMaterial = dwMaterial;
    r.dwShaderKey = 1;  // one blend weight
    r.dwParamList = kModelNoIndex;
    r.dwTextureSet = 0;
    return tools::M1gDrawRecord{r, {call}};
  };
  f.drawRecords = {record(0, kDrawFlagOwnMaterial),
                   record(0, kDrawFlagOwnMaterial),
                   record(1, kDrawFlagOwnMaterial),
                   record(1, kDrawFlagOwnMaterial | kDrawFlagNoPalette),
                   record(2, kDrawFlagOwnMaterial),
                   record(0, 0, 1)};
  tools::M1gMeshGroup g0;
  g0.a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {0, 1, 2}});
  g0.b.push_back(tools::M1gLayerEntry{"STD", 0, 0, {3, 2}});
  tools::M1gMeshGroup g1;
  g1.a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {4, 5}});
  f.meshGroups = {g0, g1};
  f.bindMatrices = {Translation(0, 0, -1), Scaling(2), Translation(5, 0, 0)};
  tools::M1gSkeleton skeleton;
  skeleton.dwFlags = dwSkeletonFlags;
  skeleton.boneMap = {0, 1, -1, 2, 3, 4};
  skeleton.restPoses = {Pose(-1, 0, 0, 0, QuatZ(1.5707963267948966f)), Pose(0, 1, 0, 0), Pose(1, 0, 2, 0),
                        Pose(0, 0, 0, 3), Pose(3, 1, 1, 1)};
  f.skeletons.push_back(skeleton);
  return f;
}

// Four nodes in two parts: part 0 = node 0 (root, parent word 2: the parent's node 2)
// and node 1 = (1,0,0) under 0; part 1 = node 2 (root, parent word: bone 4 of the
// parent, its node 3) and node 3 = (0,1,0) under 2. Bones 0..3 map to nodes 0..3.
inline tools::M1gFile ChildModelFile() {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  skeleton.boneMap = {0, 1, 2, 3};
  skeleton.partSizes = {1, 1};
  skeleton.restPoses = {Pose(2, 0, 0, 1), Pose(0, 1, 0, 0), Pose(static_cast<int32_t>(kP | 4), 0, 0, 2),
                        Pose(2, 0, 1, 0)};
  f.skeletons.push_back(skeleton);
  return f;
}

inline CModelData* LoadModel(CScene* pScene, const tools::M1gFile& file, bool bDevice = false) {
  const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
  CByteArrayInputStream stream;
  stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
  return pScene->LoadModelData(&stream, bDevice);
}

}  // namespace model_object_test
}  // namespace zeb2
