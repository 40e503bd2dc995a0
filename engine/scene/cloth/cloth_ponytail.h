// A ponytail chain: a strand (a ponytail, a tassel, a hanging ribbon) simulated as a
// chain of rigid segments, one per joint node of the model. Each segment starts where
// the previous one ends (the first at a fixed point of the root node), has an elliptical
// cross-section that gives it a mass and a twisting inertia, resists bending and
// twisting away from its rest shape, feels gravity, drag and the fictitious
// accelerations of the moving root, may be held at its end by a tip node, and is kept
// out of the chain's collision shapes and out of up to four limit regions around its
// first joint. After each step the segment matrices are written into the model's node
// matrices, so the strand's mesh follows them through ordinary skinning.
//
// Everything runs in the root node's local space. A chain is made from one chain record
// of the model's cloth chunk, belongs to a cloth set and is stepped once a frame by a
// cloth worker; all scratch of a step comes from the set's work buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scene/model/cloth_chunk.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_strip.h"

namespace zeb2 {

struct S_MODEL_SKELETON;
struct S_CLOTH_PREPARED_SHAPE;

// One segment's state. The matrix rows: the segment direction (along the strand), the
// two cross-section axes, the start point.
struct S_PONYTAIL_JOINT {
  S_MATRIX44 matrix;
  S_MATRIX44 inverse;
  S_VECTOR4 vEndVelocity;
  float fRestLength;
  float fA;  // first semi-axis
  float fB;  // second semi-axis
  float fLength;
  float afStiffness[4];  // twist, first bend, second bend, 1
  float afDamping[4];    // likewise
  float afRateLimit[4];  // rate limits of the three dampers
  float fSpinDamping;    // drag × (a² + b²) × inverse polar inertia
  float fSpin;           // spin rate about the segment axis
  float fInvArea;        // 1 / (π a b): the inverse mass
  float fInvPolar;       // 4 / ((a² + b²) π a b)
  uint32_t dwNode;
  uint32_t adwSpare[3];
};
static_assert(sizeof(S_PONYTAIL_JOINT) % 16 == 0);

// A limit region at the first joint: the first segment's end is pushed out of the
// sphere around the point.
struct S_PONYTAIL_LIMIT {
  S_VECTOR4 vPoint;
  uint32_t dwJoint;
  float fStiffness;
  float fDamping;
  float fRadius;
};
static_assert(sizeof(S_PONYTAIL_LIMIT) == 32);

class CPonytailObject final : public CClothBaseObject {
 public:
  // Simulated time a frame may ask for at most; after a stall the rest is dropped
  // instead of being worked off in one frame.
  static constexpr float kMaxFrameSimulation = 0.1f;
  // Segments are never shorter than this.
  static constexpr float kMinSegmentLength = 1e-6f;

  // The chain for one record in one block of the handle's allocator, with the work
  // buffer reserved for its scratch. Null when the allocator gives nothing, the record
  // has no joints, its rate is not positive and finite, or it settles (positive settle
  // time) with a settle step that is not positive and finite.
  static CPonytailObject* Create(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, const S_CLOTH_CHAIN* pChain,
                                 CModelData* pModelData, const IModelAttachment* pNodeSource,
                                 CModelData* pParentModelData, uint32_t dwExtraCollision, bool bThreaded);
  // Block bytes Create asks for.
  static size_t ComputeBlockSize(const S_CLOTH_CHAIN& chain, const CModelData* pModelData, uint32_t dwExtraCollision,
                                 bool bThreaded);

  // The base rule plus the tip node and every joint's node.
  void BuildGroupMask() override;

  // One frame: takes the input record, steps, and writes every joint into the model's
  // node matrices (through the input record's remap tables).
  void Step(float fDt);
  // The frame step without the output.
  void StepFrame(float fDt, const S_CLOTH_INPUT* pInput);

  uint32_t GetJointCount() const { return m_pChain->rec.dwJointCount; }
  const S_PONYTAIL_JOINT& GetJoint(uint32_t i) const { return m_pJoints[i]; }
  uint32_t GetLimitCount() const { return m_dwLimitCount; }
  const S_PONYTAIL_LIMIT& GetLimit(uint32_t i) const { return m_pLimits[i]; }
  bool HasTip() const { return m_pTip != nullptr; }
  const S_MATRIX44* GetTipMatrix() const { return m_pTip; }
  float GetRate() const { return m_fRate; }
  float GetTimeAccumulator() const { return m_fAccumulator; }
  uint32_t GetLastSubSteps() const { return m_dwLastSubSteps; }
  // The end of the last segment (root-local).
  S_VECTOR4 GetFreeEnd() const;
  // Work-buffer bytes a step needs at most.
  uint32_t ComputeScratchSize() const;

 private:
  struct S_WORK {
    S_VECTOR4 vLoad;  // force on the segment's end point
    float fTwist;
    float afSpare[3];
  };

  CPonytailObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
                  const S_CLOTH_CHAIN* pChain, CModelData* pModelData, const IModelAttachment* pNodeSource,
                  CModelData* pParentModelData, bool bThreaded, uint32_t dwLimitCount);
  ~CPonytailObject() override = default;

  void Solve(float fDt, const S_CLOTH_INPUT* pInput);
  void Reset(const S_CLOTH_INPUT* pInput);
  void UpdateTip(float fH, const S_CLOTH_INPUT* pInput);
  // The tip target (root-local), from the tip matrix and the tip node's current matrix.
  S_MATRIX44 ComputeTipTarget(const S_CLOTH_INPUT* pInput) const;
  void AimSegment(uint32_t dwJoint, const S_VECTOR4& vPoint);
  void TurnSegment(uint32_t dwJoint, float fAngle);

  // Joints from the rest poses of node set 0; velocities, spins zero.
  void InitJoints();
  void ComputeJointCoefficients();
  // Bend and twist loads of every joint (and of the tip spring) into pWork.
  void AddJointSprings(S_WORK* pWork, float fH, const S_MATRIX44* pTipTarget) const;
  void AddExternalLoads(S_WORK* pWork, const S_CLOTH_FRAME_MOTION& motion) const;
  // Velocity-level length projection: end velocities that restore the rest lengths
  // over h. pRows holds a row and a direction per segment.
  void ProjectLengths(float fH, bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows);
  // Removes the relative end velocities along the segments.
  void RemoveStretchVelocities(bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows);
  // Solves the rows (right-hand sides filled) for the segment directions and applies
  // the impulses to the end velocities.
  void SolveHeld(bool bTip, S_CLOTH_TRIDIAGONAL_ROW* pRows, const S_VECTOR4* pDirections);
  // Sweeps every segment end (and the free end when there is no tip) against the
  // shapes; a contact sets the end velocity to D / h and moves the end's current point.
  void CollideEnds(uint32_t dwShapes, S_CLOTH_PREPARED_SHAPE* pShapes, float fH, bool bTip, S_VECTOR4* pFreeEnd);
  // Moves every segment by its end velocity over h (the last one toward the tip target
  // when there is one).
  void AdvanceSegments(float fH, const S_VECTOR4& vFreeEnd, const S_MATRIX44* pTipTarget);
  void OrthonormalizeJoints();
  void WriteOutput(const S_CLOTH_INPUT* pInput) const;

  float m_fRate;
  float m_fAccumulator = 0.0f;
  float m_fSettleTime;
  float m_fSettleStep;
  float m_fDrag;
  float m_fGlide;
  uint32_t m_dwLimitCount;
  const S_CLOTH_CHAIN* m_pChain;
  S_PONYTAIL_JOINT* m_pJoints = nullptr;
  S_PONYTAIL_LIMIT* m_pLimits = nullptr;
  S_MATRIX44* m_pRestShapes = nullptr;  // J - 1, or none
  S_MATRIX44* m_pTip = nullptr;         // or none
  const S_MODEL_SKELETON* m_pNodeSet0 = nullptr;
  float m_fStretchFactor;
  S_MATRIX44 m_Anchor;  // inverse of the first joint's rest matrix
  uint32_t m_dwLastSubSteps = 0;
  bool m_bResetting = false;
};

}  // namespace zeb2
