// A water surface of the stage: one per water record of the water placement data,
// built with the placed objects at each battle's load. Its region is what the
// visibility grid links; the region's box is the surface's world box, whose top is
// the water's height. A run-time record (never in a file).
#pragma once

#include "engine/system/math_helpers.h"
#include "view/stage_draw/stage_model_object.h"
#include "view/stage_draw/stage_piece.h"

struct S_STAGE_WATER_SURFACE {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;  // x, y, z radians
  SIndexedRef model;    // the surface model of the fifth model set
  S_VECTOR4 vLocalMin;
  S_VECTOR4 vLocalMax;
  S_MATRIX44 mtxWorld;
  S_WATER_REGION region;  // world box (its maximum y is the surface) and size
};
