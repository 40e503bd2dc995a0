// A cloth sheet: one piece of cloth of a model (a cape, a skirt, a banner) simulated as
// particles on a grid. The leading pinned particles follow the skeleton by linear-blend
// skinning; the others move under gravity, air drag, the fictitious accelerations of
// the moving root node, the sheet's springs and its inextensible strips, and are kept
// out of the bound collision shapes. Everything runs in the root node's local space;
// the output is the particle positions there, which drawing transforms by the root.
//
// A sheet is made from one sheet record of the model's cloth chunk, belongs to a cloth
// set and is stepped once a frame by a cloth worker. Units are the model's: centimetres
// and seconds.
#pragma once

#include <cstdint>

#include "engine/scene/model/cloth_chunk.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_strip.h"

namespace zeb2 {

class CClothObject final : public CClothBaseObject {
 public:
  // Simulated time a frame may ask for at most; after a stall the rest is dropped
  // instead of being worked off in one frame.
  static constexpr float kMaxFrameSimulation = 0.1f;

  // The sheet for one record, in one block of the handle's allocator, with the shared
  // work buffer reserved for its peak scratch. Null when the allocator gives nothing,
  // when the record's rate is not positive (or not finite), or when it settles with a
  // settle step that is not positive.
  static CClothObject* Create(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, const S_CLOTH_SHEET* pSheet,
                              CModelData* pModelData, const IModelAttachment* pNodeSource,
                              CModelData* pParentModelData, uint32_t dwExtraCollision, bool bThreaded);
  // Block bytes Create asks for.
  static size_t ComputeBlockSize(const S_CLOTH_SHEET& sheet, const CModelData* pModelData,
                                 uint32_t dwExtraCollision, bool bThreaded);
  // Work-buffer bytes the step and the skinning need at most.
  uint32_t ComputeScratchSize() const;

  // The base rule plus the bone and matrix node of every entry of the sheet's bone map.
  void BuildGroupMask() override;

  // One frame of dt seconds; pInput is the record AcquireInput returned, or null when
  // the node matrices are read from the node source.
  void Step(float fDt, const S_CLOTH_INPUT* pInput);
  // Swaps the output references and stores the frame flag (main thread, before the
  // step is queued).
  void FlipFrame(uint32_t dwValue);

  // Output reference i (0 or 1): the position array or the previous one.
  const S_VECTOR4* GetOutput(uint32_t i) const { return m_apOutput[i & 1]; }
  uint32_t GetFrameFlag() const { return m_dwFrameFlag; }
  // The working array (last written by the step) and the last finished frame.
  const S_VECTOR4* GetPositions() const { return m_pPositions; }
  const S_VECTOR4* GetPreviousPositions() const { return m_pPrevious; }
  const S_VECTOR4* GetVelocities() const { return m_pVelocities; }
  uint32_t GetParticleCount() const { return m_pSheet->rec.dwParticleCount; }
  uint32_t GetPinnedCount() const { return m_pSheet->rec.dwPinnedCount; }
  const S_CLOTH_SHEET& GetSheet() const { return *m_pSheet; }
  float GetRate() const { return m_fRate; }
  float GetTimeAccumulator() const { return m_fAccumulator; }
  float GetStretchLimit() const { return m_fStretchLimit; }
  // Sub-steps the last frame ran (0 when none).
  uint32_t GetLastSubSteps() const { return m_dwLastSubSteps; }
  const S_CLOTH_ELEMENT_COUNTS& GetElementCounts() const { return m_Counts; }
  const S_CLOTH_BEND_SPRING* GetBendSprings() const { return m_pBend; }
  const S_CLOTH_CELL_SPRING* GetCellSprings() const { return m_pCell; }
  const S_CLOTH_BOUNDARY_HINGE* GetBoundaryHinges() const { return m_pHinge; }

  // Skinned targets and normals of the pinned particles.
  void ComputePinnedTargets(S_VECTOR4* pTargets, S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput);
  // Bend, cell and hinge accelerations with the current positions and velocities.
  void AddSpringAccelerations(S_VECTOR4* pAcc, const S_VECTOR4* pNormals) const;

 private:
  CClothObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
               const S_CLOTH_SHEET* pSheet, CModelData* pModelData, const IModelAttachment* pNodeSource,
               CModelData* pParentModelData, bool bThreaded, const S_CLOTH_ELEMENT_COUNTS& counts);
  ~CClothObject() override = default;

  // The sub-stepped solve of one frame (or one step of the settling phase without
  // springs when bSingle). False when the frame motion failed; the sheet is then reset
  // unless the solve runs inside a reset.
  bool Solve(S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput, float fDt, bool bSingle, bool bInReset);
  void Reset(S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput);
  void ZeroPinnedVelocities();

  float m_fRate;
  float m_fNormalDrag;
  float m_fTangentialDrag;
  float m_fGlide;
  uint32_t m_dwStripBytes = 0;
  uint32_t m_dwLongestStrip = 0;
  S_CLOTH_ELEMENT_COUNTS m_Counts;
  const S_CLOTH_SHEET* m_pSheet;
  S_CLOTH_BEND_SPRING* m_pBend = nullptr;
  S_CLOTH_CELL_SPRING* m_pCell = nullptr;
  S_CLOTH_BOUNDARY_HINGE* m_pHinge = nullptr;
  float m_fAccumulator = 0.0f;
  S_VECTOR4* m_pVelocities = nullptr;
  S_VECTOR4* m_pPositions = nullptr;
  S_VECTOR4* m_pPrevious = nullptr;
  float m_fSettleTime;
  float m_fSettleStep;
  float m_fStretchLimit;
  uint32_t m_dwFrameFlag = 0;
  const S_VECTOR4* m_apOutput[2] = {};
  uint32_t m_dwLastSubSteps = 0;
};

}  // namespace zeb2
