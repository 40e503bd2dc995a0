// The motion commands a character actor writes for its model once a frame (the motion at
// its time, the blend from the previous motion, the overlay and the node overrides),
// and the same pose evaluated on the main thread for single nodes when the game logic
// needs a node's rotation or position.
//
// Node numbers are the bone numbers the motions' tracks name; the model worker maps
// them to the model's nodes.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CMotionData;
class CModelCommandWriter;
struct S_MOTION_TRACK;
}  // namespace zeb2

// While one lives, the motion commands and node samples of its thread remember which
// track drives which node of a motion, so a pass over many actors sharing motions
// searches each motion's tracks once. Motions must stay loaded while it lives; scopes
// nest, the innermost serving.
class CMotionTrackLookupScope {
 public:
  CMotionTrackLookupScope();
  ~CMotionTrackLookupScope();
  CMotionTrackLookupScope(const CMotionTrackLookupScope&) = delete;
  CMotionTrackLookupScope& operator=(const CMotionTrackLookupScope&) = delete;

  // The bone track driving the node in the motion's body entry, or null.
  const zeb2::S_MOTION_TRACK* Find(const zeb2::CMotionData* pMotion, uint32_t dwNode);

 private:
  static constexpr uint32_t kSlots = 128;  // Find takes the hash's top 7 bits
  struct S_SLOT {
    const zeb2::CMotionData* pMotion;
    const zeb2::S_MOTION_TRACK* pTrack;
    uint32_t dwNode;
    bool bFilled;
  };
  CMotionTrackLookupScope* m_pOuter;
  S_SLOT m_aSlots[kSlots] = {};
};

// Nodes the blend-mode table covers: every bone number a skeleton's bone map can hold,
// since the model worker reads the table by the bone of each track it maps.
inline constexpr uint32_t kBlendModeNodes = 65536;
// The per-node blend modes of the blend command: node 1 (the root) takes the new
// motion's value unchanged (2), every other node is interpolated by the weight (3).
const uint8_t* GetMotionBlendModeTable();

// Flag-word-A bits of a motion row that select a kind node-override record.
inline constexpr uint32_t kRowTurnHalf = 1u << 28;
inline constexpr uint32_t kRowTurnQuarterA = 1u << 29;
inline constexpr uint32_t kRowTurnQuarterB = 1u << 30;

// The human kind's node-override records 0-2 (a half turn about the vertical axis and
// a quarter turn either way applied to nodes 2 and 19): each is two entries, both
// carrying the record's rotation. Null for other indices.
S_ACT_NODE_OVERRIDE* GetHumanNodeOverrideRecord(uint32_t dwIndex);

// A kind's GetKindParams (n) hands out the first of its record n's two entries (node,
// mode, the rotation), the second following it; kinds without records give null.
//
// The kind record a motion row selects: flag A bit 28 record 0, else bit 29 record 1,
// else bit 30 record 2 (through GetKindParams); null for a row without them, a motion
// outside the rows or an actor without unit data.
S_ACT_NODE_OVERRIDE* GetRowNodeOverrides(CActData* pActor, int32_t nMotion);

// Samples node n of a motion's body entry at a frame (sixtieths of a second, clamped
// to the motion's length), as the model worker samples it. Parts the node's track does
// not drive are the identity rotation and the origin (w = 1); without a motion or a
// bone track for the node it answers false with both.
bool EvaluateMotionNode(const zeb2::CMotionData* pMotion, float fFrame, uint32_t dwNode,
                        S_QUATERNION* pRotation, S_VECTOR4* pPosition);

// A node's swing between two rotations: the shortest arc from its previous up vector
// to its current one, applied to the forward axis; the turned axis's height (below 0
// when the node leans forward). An attack blend eases nodes 2 and 19 apart only when
// their swings have opposite signs.
float GetNodeSwingHeight(const S_QUATERNION& qPrev, const S_QUATERNION& qCur);

// CActData's WriteMotionCommands (slot 4) into the record the model-object job has open
// for the actor's model; dwSlot is the motion entry of that model. A command the half
// refuses ends the record for this frame and nothing more is written.
void ActDataWriteMotionCommands(CActBase* pActor, zeb2::CModelCommandWriter* pWriter, uint32_t dwSlot);

// Node n of the actor's current pose, blended as the commands blend it: the rotation
// and the position (w = 1).
void GetNodeTransform(CActData* pActor, uint32_t dwNode, S_QUATERNION* pRotation,
                      S_VECTOR4* pPosition);
S_QUATERNION GetNodeRotation(CActData* pActor, uint32_t dwNode);

// Motion services of the actor's current motion at a frame of it. Without a motion
// they give the origin (w = 1) and false.
// Root displacement: node 1's position with y = 0.
S_VECTOR4 GetMotionRootDisplacement(CActMotion* pActor, float fFrame);
// Root height: (0, node 1's y, 0, 1); scaled: the height times GetMotionRate.
S_VECTOR4 GetMotionRootHeight(CActMotion* pActor, float fFrame);
S_VECTOR4 GetMotionScaledRootHeight(CActMotion* pActor, float fFrame);
// Node n's rotation and position (w = 1) in the current motion at the frame.
bool GetMotionNodeTransform(const CActMotion* pActor, float fFrame, uint32_t dwNode, S_QUATERNION* pRotation,
                            S_VECTOR4* pPosition);
