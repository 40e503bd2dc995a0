// The models of the cloth sheet tests and benchmark: a root node 0 and a node 1 beneath
// it (the carrier of collision shapes), a grid sheet hanging from node 0 with its pinned
// rows skinned to one node, and collision sets of the shapes the caller describes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/cloth/cloth_object.h"
#include "engine/system/math_values.h"
#include "engine/scene/model/model_data.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace cloth_sheet_test {

inline S_MATRIX44 Translation(float x, float y, float z) {
  S_MATRIX44 m = kIdentity;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Row-vector rotation about z by an angle, then a translation.
inline S_MATRIX44 RotationZ(float fAngle, float tx = 0, float ty = 0, float tz = 0) {
  const float c = std::cos(fAngle);
  const float s = std::sin(fAngle);
  return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1}};
}

// An ellipsoid (type 0) with radii r about a centre, or a cylinder (type 1) along x.
inline S_MODEL_LOCATOR Shape(uint32_t dwType, uint32_t dwNode, float x, float y, float z, float r,
                             float fHalfLength = 0.0f) {
  S_MODEL_LOCATOR s{};
  s.dwType = dwType;
  s.dwNode = dwNode;
  const float rx = dwType == 1 && fHalfLength > 0.0f ? fHalfLength : r;
  s.afLengths[0] = rx;
  s.afLengths[1] = r;
  s.afLengths[2] = r;
  s.matrix = {{rx, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, x, y, z, 1}};
  return s;
}

struct SheetModel {
  uint32_t dwColumns = 4;
  uint32_t dwRows = 4;
  float fSpacing = 5.0f;
  uint32_t dwPinnedRows = 1;
  std::vector<S_MODEL_LOCATOR> ownShapes;    // a kind-1 set the sheet binds to its model
  std::vector<S_MODEL_LOCATOR> otherShapes;  // a kind-2 set for other models' shapes
  bool bSecondNodeSet = false;               // a second node set without node 1
  int32_t nSkinNode = 0;                     // the node the pinned particles follow
};

// The sheet's own record: no settling, rate 60, the grid's coefficients.
inline tools::M1gSheet MakeSheet(const SheetModel& m) {
  tools::M1gSheet s = tools::MakeM1gSheetGrid(m.dwColumns, m.dwRows, m.fSpacing, m.dwPinnedRows, 0);
  s.rec.dwRootNode = 0;
  return s;
}

inline tools::M1gFile SheetModelFile(const SheetModel& m, const tools::M1gSheet& sheet) {
  tools::M1gFile f;
  f.bGeometry = true;
  f.palettes.push_back({{0, m.nSkinNode, m.nSkinNode}});
  f.bindMatrices.push_back(kIdentity);
  tools::M1gSkeleton skeleton;
  skeleton.boneMap = {0, 1};
  skeleton.restPoses.push_back(tools::M1gRestPose(-1, 0, 0, 0));
  skeleton.restPoses.push_back(tools::M1gRestPose(0, 0, 0, 0));
  f.skeletons.push_back(skeleton);
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  if (m.bSecondNodeSet) {
    tools::M1gSkeleton second = skeleton;
    second.boneMap = {0, -1};
    f.skeletons.push_back(second);
    tools::M1gMeshGroup g;
    g.dwSkeleton = 1;
    f.meshGroups.push_back(g);
  }
  tools::M1gSheet s = sheet;
  if (!m.ownShapes.empty()) {
    f.locators.push_back(tools::M1gLocatorEntry{kClothOwnCollisionKind, m.ownShapes});
    s.collisionSets.push_back(static_cast<uint32_t>(f.locators.size() - 1));
  }
  if (!m.otherShapes.empty()) {
    f.locators.push_back(tools::M1gLocatorEntry{2, m.otherShapes});
    s.collisionSets.push_back(static_cast<uint32_t>(f.locators.size() - 1));
  }
  f.sheets.push_back(s);
  return f;
}

}  // namespace cloth_sheet_test
}  // namespace zeb2
