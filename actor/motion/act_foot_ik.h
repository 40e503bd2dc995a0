// Foot IK: keeps a human's feet on uneven ground. Each frame the leg solver probes the
// ground under each animated foot, bends the leg by cyclic coordinate descent so the foot
// keeps its animated height above the ground under it, turns the foot to the ground's
// slope and, when both feet can then reach, lowers the body by the larger residual. The
// result is six per-node rotations appended to the entry's pose-override list: hip and
// knee turn the motion's rotation (kOverrideTurn), the foot's rotation is replaced
// (kOverrideReplace) because it is solved to keep the foot's world orientation.
//
// Everything lives on the stack for one call. Main thread only.
#pragma once

#include <cstdint>

#include "actor/core/model_obj.h"
#include "engine/system/math_helpers.h"

class CActData;

// What a leg solver reads: the actor's frame, node transforms of its current pose and
// the ground. The actor's own source reads the actor; tests give their own.
class IIKPoseSource {
 public:
  virtual ~IIKPoseSource() = default;
  // The actor's three angles (pitch, yaw, roll) and its anchor position.
  virtual void GetRootFrame(S_VECTOR4* pvAngles, S_VECTOR4* pvAnchor) = 0;
  // Rotation and translation (w = 1) of a skeleton node in the current pose; node 1
  // carries the root offset.
  virtual void GetNodeTransform(uint32_t dwNode, S_QUATERNION* pqRotation, S_VECTOR4* pvTranslation) = 0;
  // The ground height and unit normal under a position.
  virtual void GetGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) = 0;
  // The floor height the actor's movement step recorded.
  virtual float GetRefHeight() = 0;
};

// One joint of a leg chain: the node's rotation and translation in the motion and the
// correction the solver builds; its local rotation is motion ⊗ correction.
struct S_IK_JOINT {
  S_QUATERNION qMotion{1.0f, 0.0f, 0.0f, 0.0f};
  S_VECTOR4 vTranslation{0.0f, 0.0f, 0.0f, 1.0f};
  S_QUATERNION qCorrection{0.0f, 0.0f, 0.0f, 1.0f};
};

// Limits of the solver.
inline constexpr uint32_t kIKMaxChainNodes = 5;
inline constexpr uint32_t kIKSweeps = 7;
inline constexpr uint32_t kIKJointCount = 6;
// A residual or a height difference between the feet above this fails the frame.
inline constexpr float kIKMaxResidual = 30.0f;
// The CCD stops once the foot is this close to its target.
inline constexpr float kIKCloseEnough = 1.0f;
// A ground this steep (normal y below) cannot be stood on: the leg fails.
inline constexpr float kIKMinNormalY = 1.0e-4f;

// The unit skeleton's chains.
inline constexpr int8_t kIKRootNodes[2] = {1, 2};
inline constexpr int8_t kIKLeftLeg[3] = {5, 11, 15};
inline constexpr int8_t kIKRightLeg[3] = {6, 12, 16};
inline constexpr uint8_t kIKLegModes[3] = {kOverrideTurn, kOverrideTurn, kOverrideReplace};

class IIKHelper {
 public:
  virtual ~IIKHelper() = default;
  // Solves the chain toward the ground under its foot with up to the given sweeps;
  // writes the ground height there and returns the distance left.
  virtual float Solve(uint32_t dwSweeps, float* pfGround, float fOffset) = 0;
};

class CIKLeg : public IIKHelper {
 public:
  explicit CIKLeg(IIKPoseSource* pSource);

  // Root matrix = the actor's rotation at its anchor, then the root nodes in order.
  void EvaluateRoot();
  // Reads the leg joints' motion transforms, clears the corrections and keeps the
  // foot's world matrix as the motion places it.
  void PrepareChain();
  // World matrix of joint k of the leg (with the corrections).
  S_MATRIX44 GetChainMatrix(uint32_t dwLast) const;
  // Cyclic coordinate descent of the leg's end toward the target; the foot itself is
  // not turned. Returns the distance left after the last sweep.
  float SolveCCD(uint32_t dwSweeps, const S_VECTOR4& vTarget);
  // SolveCCD, then the foot keeps its world orientation turned to the ground normal.
  float SolveAndAlignFoot(uint32_t dwSweeps, const S_VECTOR4& vTarget, const S_VECTOR4& vNormal);
  // The three leg nodes with the modes 8, 8, 7; prepares the chain.
  void SetLegChain(const int8_t (&acNodes)[3]);
  // Appends one entry per leg joint: its correction, node and mode. Entries beyond the
  // list's capacity are dropped.
  void CommitOverrides(S_POSE_OVERRIDES* pList) const;
  // The ground probe and target of the foot, then SolveAndAlignFoot. A ground too steep
  // to stand on or a non-finite target fails the leg: the result is infinite and the
  // chain is left as prepared.
  float Solve(uint32_t dwSweeps, float* pfGround, float fOffset) override;

  // The body drop added to node 1's translation (y lowered) when the root is evaluated.
  void SetRootDrop(float fDrop) { m_fRootDrop = fDrop; }

  const S_IK_JOINT& GetJoint(uint32_t i) const { return m_aJoint[i]; }
  const S_MATRIX44& GetRootMatrix() const { return m_mRoot; }
  const S_MATRIX44& GetKeptFootMatrix() const { return m_mKeptFoot; }

 private:
  IIKPoseSource* m_pSource;
  int8_t m_acLegNode[kIKMaxChainNodes]{};
  uint8_t m_byLegCount = 0;
  int8_t m_acRootNode[kIKMaxChainNodes]{};
  uint8_t m_byRootCount = 0;
  S_MATRIX44 m_mRoot{};
  S_MATRIX44 m_mKeptFoot{};
  S_IK_JOINT m_aJoint[kIKMaxChainNodes];
  const uint8_t* m_pModes = kIKLegModes;
  float m_fRootDrop = 0.0f;
};

// The foot IK of both legs over a source. True when both legs were solved and six
// overrides were added (the body drop written to *pfRootDrop); false with the list
// count as it was and no drop when a leg fails, the residual or the difference between
// the ground under the feet is above 30, or the list lacks room for six.
bool SolveFootIK(IIKPoseSource* pSource, S_POSE_OVERRIDES* pList, float* pfRootDrop);

// The human's StepIK (slot 64): SolveFootIK over the actor's pose and ground; the body
// drop lowers the node-1 offset the actor's motion commands posted this frame.
bool ActHumanStepIK(CActData* pActor, S_POSE_OVERRIDES* pList);

// The ground height under a position with the query mask 0x3f; the normal when asked.
float GetGroundHeightMasked(const S_VECTOR4& vPosition, S_VECTOR4* pvNormal = nullptr);
