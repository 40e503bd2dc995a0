/*
 * Forwards stage queries to the currently registered implementation through one shared atomic
 * pointer. Each forwarder loads the pointer once into a local, tests it and calls through that
 * same copy, so a registration change in between cannot make it null. With nothing registered the
 * answer is false and the output parameters stay untouched. InitCellMove needs no services: it
 * fills the record that the two wall tests take.
 */
#include "view/core/view_stage_services.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<IViewStageServices*> g_pViewStageServices{nullptr};

// Horizontal parts of a move smaller than this count as no move along that axis.
constexpr float kMoveThreshold = 0.1f;
}  // namespace

// From (0, 5, 0) to (3, 9, 0.05) the z part drops to 0, so vMove is (3, 0, 0) and vDirection (1,
// 0, 0), while vEnd keeps its 0.05.
void InitCellMove(S_CELL_MOVE* pMove, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius) {
  S_VECTOR4 vMove{vEnd.x - vStart.x, 0.0f, vEnd.z - vStart.z, 0.0f};
  if (std::fabs(vMove.x) < kMoveThreshold) vMove.x = 0.0f;
  if (std::fabs(vMove.z) < kMoveThreshold) vMove.z = 0.0f;
  const float fLength = std::sqrt(vMove.x * vMove.x + vMove.z * vMove.z);
  // The test avoids dividing by zero when both parts were dropped.
  const S_VECTOR4 vDirection =
      fLength > 0.0f ? S_VECTOR4{vMove.x / fLength, 0.0f, vMove.z / fLength, 0.0f} : S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  *pMove = S_CELL_MOVE{vStart, vEnd, vMove, vDirection, fRadius, 0, S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f}};
}

void RegisterViewStageServices(IViewStageServices* pServices) {
  // Release pairs with the acquire load in the getter, so a thread that sees the pointer also sees
  // the writes made before registering. Ownership is not taken, and null unregisters.
  g_pViewStageServices.store(pServices, std::memory_order_release);
}

IViewStageServices* GetViewStageServices() { return g_pViewStageServices.load(std::memory_order_acquire); }

bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->TestCellWall(nCellX, nCellZ, pMove, bAlternativeMap);
}

bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->TestNeighbourCellWall(nCellX, nCellZ, pMove, bAlternativeMap);
}

bool IsStageShadowOn() {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->IsStageShadowOn();
}

bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->TestCellFlag(dwBit, vPosition);
}

bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->StageCollFindGround(vPosition, pfHeight, pvNormal);
}

bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->StageCollFindCameraGround(vPosition, pfHeight, pvNormal);
}

bool StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->StageCollGetFloorHeight(vPosition, pfHeight);
}
