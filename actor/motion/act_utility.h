// Small operations the actor kinds, the action code, the officer AI and the model code
// share: setters and tests of the character actors' fields, the motion commands written
// for the model worker, the SoukaArea path test, the strike on a side's siege object and
// the model object's dirty mark. None keeps state of its own.
#pragma once

#include <array>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CMotionData;
class CModelCommandWriter;
}  // namespace zeb2

class CActData;
class CActHorse;
class CModelObj;
struct S_ATTACK_ROW;
struct S_MOTION_ROW;
struct S_BODY_SHAPE;

// --- setters and tests of CActData fields ---------------------------------------------

// (CActData's own setters and tests: SetTurnTargetPitch, SetActionAngle,
// SetActionValueB, SetActionFromHitEntry, TestStateFlags.)
// The action angle moved by a delta, wrapped.
void AddActionAngle(CActData* pActor, float fDelta);
// Anchor x, y, z moved by the three values; w unchanged.
void AddToAnchor(CActData* pActor, float fX, float fY, float fZ);
// The current motion row has every bit of A in its first flag word and every bit of B
// in its second (false without a row).
bool TestMotionFlagsAll(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB);
// The frame has reached max(0, the motion's length − the motion speed): the motion ends
// within one step.
bool IsMotionNearEnd(const CActData* pActor);
// Actor kinds 10 to 14 (the siege engines).
bool IsArmsKind(const CActData* pActor);
// Starts an overlay motion: the row's body motion with the weight and number, and on
// each weapon actor the row's first and second weapon motion.
void SetOverlayMotion(CActData* pActor, int16_t nMotion, float fWeight);
// Byte 28 (hand 0) or 30 (hand 1) of a motion row, and byte 29 or 31.
uint8_t GetHandWindowStart(const S_MOTION_ROW* pRow, uint32_t dwHand);
uint8_t GetHandWindowEnd(const S_MOTION_ROW* pRow, uint32_t dwHand);
// The empty body shape.
void InitBodyShape(S_BODY_SHAPE* pShape);

// --- model objects --------------------------------------------------------------------

// (MarkModelObjectDirty, model_obj.h: the model worker moves the object's counters under
// the object's lock, so the mark is made inside the lock whenever the object has one.)

// --- motion commands for the model worker ---------------------------------------------

// The per-node blend modes of blended motions: node 1 takes the new motion's value
// unchanged (2), every other node interpolates by the weight (3).
inline constexpr std::array<uint8_t, 128> kMotionBlendModes = [] {
  std::array<uint8_t, 128> a{};
  a.fill(3);
  a[1] = 2;
  return a;
}();
// Command 16: lay a motion over the pose with a weight. False when the writer refuses
// it (no open record, or no room).
bool WriteModelCommand10(zeb2::CModelCommandWriter* pWriter, int16_t nSlot, const zeb2::CMotionData* pMotion,
                         float fWeight, float fTime);
// Command 15: blend a motion into the pose node by node with the blend-mode table.
bool WriteModelCommand0F(zeb2::CModelCommandWriter* pWriter, int16_t nSlot, const zeb2::CMotionData* pMotion,
                         float fWeight, float fTime);

// --- stage ----------------------------------------------------------------------------

// True when no ground exists. Otherwise every point 250, 500, ... units along the path
// (while within its length) and then the end point must lie outside the SoukaArea cells.
bool IsPathClearOfSoukaArea(const S_VECTOR4& vFrom, const S_VECTOR4& vTo);
// A strike on side s's siege object by the actor with the number: a standing object
// above 16000 loses 16000 through its side plan, else it is knocked down; then an
// action effect of kind 37 starts on the actor unless one is already attached.
void StrikeSideSiegeObject(uint32_t dwSide, int32_t nActor);
