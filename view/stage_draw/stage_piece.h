// The drawable pieces and water regions of a stage: what the visibility grid links into
// its cells and per-view lists, and what the stage's drawing passes read to decide
// visibility, level of detail and fades. The stage build makes one piece per entered
// stage object and one region per water surface; both live for the whole battle.
//
// These are run-time records (never in a file), laid out for 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CModelData;
}

// The placement summary a piece carries from its placed-object record and its
// collision piece, so that the drawing passes need not reach into the stage world.
// A piece without a placed object has bPlaced 0 and counts as kind 0, state 0, no
// motion link.
struct S_STAGE_PIECE_PLACEMENT {
  int32_t nKind;          // 0 fixed; 5 or more always drawn
  int32_t nState;
  int32_t nBaseFlagKind;  // 0 none, 1 to 3
  int32_t nSpecialType;
  int32_t nMotionLink;    // non-zero: the piece is animated
  int32_t nTranslucent;   // 1 = translucent
  int32_t nEffectType;    // 16, 17: base-flag effects
  int32_t nCameraClass;
  int32_t nSeeThrough;
  uint32_t dwMaterial;     // the collision piece's material
  uint16_t wEffectCount;   // the collision piece's stage-effect points
  uint8_t bySizeClass;     // the collision piece's size class, 0 to 6
  uint8_t bPlaced;         // 1 when the piece has a placed object
};

// One link of a piece or region into a grid cell.
template <typename T>
struct S_GRID_LINK {
  T* pNext;
  int32_t nLevel;
  int32_t nX;
  int32_t nZ;
};

struct S_STAGE_PIECE {
  // Piece kinds the grid treats apart.
  static constexpr int32_t kKindAlwaysB = 1;
  static constexpr int32_t kKindMoving = 3;
  // No level drawn yet.
  static constexpr int32_t kNoLevel = 5;

  S_VECTOR4 vMin;
  S_VECTOR4 vMax;
  S_VECTOR4 vCentre;
  // Index of the piece's collision piece in the stage world's piece array; -1 none.
  int32_t nCollPiece;
  float afAlpha[2];
  int32_t nBase;           // base of the battle state (0..19) for base flags
  S_VECTOR4 vPosition;
  zeb2::CModelData* apModel[4];  // levels 0, 1, 2, any other level; null when absent
  uint32_t dwPlacedIndex;  // the placed-object record in the stage world
  uint32_t dwWalkKind;     // 2 or more: the grid walk skips it
  const float* pTransform; // the transform record; its fourth float is the model scale
  // The placed object's node matrices in world space, posed by the stage world (one per
  // skeleton node); null: identity.
  S_MATRIX44* pNodeMatrices;
  // An animated piece's motion pose this frame: one matrix per animated node, which
  // replaces that node when the piece is drawn; null: none.
  const S_MATRIX44* pNodePose;
  int32_t nPieceKind;      // kKindAlwaysB, kKindMoving, else 0
  int32_t nEffectFlag;     // non-zero: materials 0-11 also carry stage effects
  S_STAGE_PIECE_PLACEMENT placement;
  // A moving piece's bounds in its moved pose (x and z widen its grid box).
  S_VECTOR4 vMovedMin;
  S_VECTOR4 vMovedMax;

  // Per view fade state of the drawing passes.
  uint8_t abFadeOut[2];
  uint8_t abCrossFadeDone[2];
  uint8_t abFadeInPending[2];
  uint8_t abInside[2];     // found in a cell fully inside the footprint
  uint32_t adwFadeOutCounter[2];
  int32_t anFadeInCounter[2];
  uint32_t adwFadeInDuration[2];
  float afFadeRate[2];
  int32_t anLastKind[2];   // kNoLevel = none
  uint32_t adwLastDrawnFrame[2];

  float fSize;             // bounding size; chooses the grid level
  float fVerticalExtent;   // against the top and bottom planes
  float fHorizontalExtent; // against the left and right planes

  S_GRID_LINK<S_STAGE_PIECE> aLink[4];
  S_STAGE_PIECE* apVisibleNext[2];
  float afDistance[2];     // from the eye, never below 0
  S_STAGE_PIECE* pAlwaysNextA;
  S_STAGE_PIECE* pAlwaysNextB;
  uint32_t adwVisitStamp[2];
  float afDepth[2];        // signed distance in front of the near plane

  // A piece with all fields cleared, opaque, no level drawn, hidden state as the
  // drawing passes reset it.
  static S_STAGE_PIECE Make();
};

struct S_WATER_REGION {
  S_VECTOR4 vMin;
  S_VECTOR4 vMax;  // its y is the water surface height
  S_VECTOR4 vCentre;
  zeb2::CModelData* pModel;
  S_GRID_LINK<S_WATER_REGION> aLink[4];
  S_WATER_REGION* apWaterNext[2];
  float afDistance[2];
  uint8_t abInside[2];
  float fSize;
  struct {
    uint32_t dwStamp;
    uint32_t dwFlag;  // always written 0
  } aVisit[2];
};

inline S_STAGE_PIECE S_STAGE_PIECE::Make() {
  S_STAGE_PIECE p{};
  p.nCollPiece = -1;
  p.afAlpha[0] = p.afAlpha[1] = 1.0f;
  p.dwPlacedIndex = UINT32_MAX;
  for (int v = 0; v < 2; ++v) {
    p.abFadeInPending[v] = 1;
    p.adwFadeInDuration[v] = 30;
    p.afFadeRate[v] = 1.0f / 30.0f;
    p.anLastKind[v] = kNoLevel;
  }
  return p;
}
