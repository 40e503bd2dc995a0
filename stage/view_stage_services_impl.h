// The stage's answers to what the battle scene asks of it (view/core/view_stage_services.h).
// Registered at start-up; while no stage is built (no stage scene, no placement data)
// it answers as "no stage": nothing is hit, no shadow, no registered piece.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "view/core/view_stage_services.h"

class CViewStageServices : public IViewStageServices {
 public:
  static constexpr uint32_t kSlots = 16;
  // Debris models drawn per request; further ones are not shown.
  static constexpr uint32_t kPartsPerSlot = 16;

  // The no-entry walls of the stage's cell maps (the slope map joins with the
  // alternative-map flag).
  bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  // The camera's cell flags, collision ground and floor overhead.
  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) override;
  bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  // The camera's segment tests, the water height and the ships' movement: the stage's
  // collision world queries, its scene's water and its ship manager.
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                             S_VECTOR4* pvNormal) override;
  bool StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                            S_VECTOR4* pvNormal) override;
  bool GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  bool GetShipMovement(uint32_t i, S_VECTOR4* pvMovement) override;
  // The stage scene's shadow flag.
  bool IsStageShadowOn() override;
  // The briefing map's stage events (the stage event file) and live gimmick progress
  // (the gimmick manager; a gimmick not to be shown, state 5, is none).
  bool TestStageEvent(int32_t nEvent) override;
  bool GetGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) override;
  // The gimmick manager's ship count: not 0 while the stage's ships are there.
  uint32_t GetStageGimmickDataWord() override;
  // The battle's stage gimmick bits, which the gimmick switches set and clear; 0
  // without a battle.
  uint32_t GetBattleStageFlags() override;

  // The registered pieces, against the view's frustum planes kept by the stage scene.
  // A slot active in the view is drawn by the register manager (state 0): one part per
  // debris model of its list, from the scene's first model set, at the slot's pose.
  void ActivateRegisteredPieces(uint32_t dwView) override;
  bool GetRegisteredPiece(uint32_t i, uint32_t dwView, S_VIEW_REGISTERED_PIECE* pOut) override;
  void CountRegisteredDraw(uint32_t i, uint32_t dwView) override;
  bool GetRegisteredPiecePart(uint32_t i, uint32_t k, uint32_t dwView, S_VIEW_PIECE_PART* pOut) override;
  void UnregisterPiece(uint32_t i) override;
  // The action manager's debris: whether it holds bodies of slot i, and, at a view's
  // first draw of a request, one body per debris model (the model's box, the request's
  // pose and velocity).
  bool FindActionEntry(uint32_t i) override;
  void DrawStageDebris(uint32_t dwView) override;

  // The briefing map of a resumed battle: the gimmick states kept in the interim save's
  // stage section (gate states, water mode and appearing object, ship and vessel
  // progress).
  bool GetSavedGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) override;
  uint32_t GetSavedStageStateCount() override;
  int32_t GetSavedStageState(uint32_t i) override;
  int32_t GetSavedStageValue(uint32_t i) override;

 private:
  // The slots' world matrices of the frame, which the drawn parts point at.
  S_MATRIX44 m_aWorld[kSlots][kPartsPerSlot] = {};
};

// The one instance the executable registers.
CViewStageServices* GetStageViewServices();
