/*
 * Notes and fades share a single list behind one file-wide pointer. AddCameraObstacle only sets
 * bits; UpdateCameraObstacleList later uses them up and moves the alphas, which stay in the entry
 * from frame to frame. An entry is freed once both its alphas are back at 1.0.
 */
#include "view/camera/camera_obstacle_list.h"

#include <algorithm>
#include <new>

#include "app/core/game_heap.h"
#include "view/stage_draw/stage_piece.h"

namespace {

constexpr size_t kListAlignment = 16;

S_CAMERA_OBSTACLE_LIST* g_pCameraObstacleList = nullptr;

// Both alphas must be 1.0 in a free entry, because AddCameraObstacle takes one over without
// setting them.
void FreeEntry(S_CAMERA_OBSTACLE& entry) {
  entry.pPiece = nullptr;
  entry.dwFlags = 0;
  entry.afAlpha[0] = 1.0f;
  entry.afAlpha[1] = 1.0f;
}

// A noted view's fade goes down to the floor; its bit is used up.
void FadeNoted(S_CAMERA_OBSTACLE& entry, uint32_t dwView) {
  const uint32_t dwBit = 1u << dwView;
  if ((entry.dwFlags & dwBit) == 0) return;
  entry.afAlpha[dwView] = static_cast<float>(
      std::max(static_cast<double>(entry.afAlpha[dwView]) - kCameraObstacleFadeOut,
               static_cast<double>(kCameraObstacleFloor)));
  entry.dwFlags &= ~dwBit;
}

// A view below opaque comes back a step; the piece takes the new value unless it is
// already more transparent than the list was.
void FadeBack(S_CAMERA_OBSTACLE& entry, uint32_t dwView) {
  const float fOld = entry.afAlpha[dwView];
  if (!(fOld < 1.0f)) return;
  // This step also runs in the update that faded a noted view, so the net loss is 0.06: 1.0 falls
  // to 0.92 and is handed over as 0.94. At the floor, 0.3 becomes 0.32.
  const float fNew = static_cast<float>(std::min(static_cast<double>(fOld) + kCameraObstacleFadeIn, 1.0));
  entry.afAlpha[dwView] = fNew;
  if (entry.pPiece->afAlpha[dwView] > fOld) entry.pPiece->afAlpha[dwView] = fNew;
}

}  // namespace

S_CAMERA_OBSTACLE_LIST* CreateCameraObstacleList() {
  if (g_pCameraObstacleList != nullptr) return g_pCameraObstacleList;
  void* pMemory = GameHeapAlloc(kListAlignment, sizeof(S_CAMERA_OBSTACLE_LIST));
  if (pMemory == nullptr) return nullptr;
  auto* pList = new (pMemory) S_CAMERA_OBSTACLE_LIST;
  // The placement new leaves the fields unset, so each entry is put into its free state before the
  // pointer is published.
  for (S_CAMERA_OBSTACLE& entry : pList->aEntry) FreeEntry(entry);
  g_pCameraObstacleList = pList;
  return pList;
}

void DestroyCameraObstacleList() {
  S_CAMERA_OBSTACLE_LIST* pList = g_pCameraObstacleList;
  if (pList == nullptr) return;
  g_pCameraObstacleList = nullptr;
  GetGameHeap().Free(pList);
}

S_CAMERA_OBSTACLE_LIST* GetCameraObstacleList() { return g_pCameraObstacleList; }

void AddCameraObstacle(S_STAGE_PIECE* pPiece, uint32_t dwView) {
  S_CAMERA_OBSTACLE_LIST* pList = g_pCameraObstacleList;
  if (pList == nullptr || pPiece == nullptr || dwView > 1) return;
  const uint32_t dwBit = 1u << dwView;
  constexpr uint32_t kViewBits = S_CAMERA_OBSTACLE::kNotedView0 | S_CAMERA_OBSTACLE::kNotedView1;
  // The whole list is searched for the piece before a free entry is taken, since a free entry may
  // precede the piece's own and would give it a second one.
  for (S_CAMERA_OBSTACLE& entry : pList->aEntry) {
    if (entry.pPiece == pPiece) {
      entry.dwFlags |= dwBit;
      return;
    }
  }
  for (S_CAMERA_OBSTACLE& entry : pList->aEntry) {
    if (entry.pPiece == nullptr) {
      entry.pPiece = pPiece;
      entry.dwFlags = (entry.dwFlags & ~kViewBits) | dwBit;
      return;
    }
  }
  // A full list gives up its first entry; the piece it held is drawn opaque again.
  S_CAMERA_OBSTACLE& first = pList->aEntry[0];
  first.pPiece->afAlpha[0] = 1.0f;
  first.pPiece = pPiece;
  first.afAlpha[0] = 1.0f;
  first.afAlpha[1] = 1.0f;
  first.dwFlags = (first.dwFlags & ~kViewBits) | dwBit;
}

void UpdateCameraObstacleList() {
  S_CAMERA_OBSTACLE_LIST* pList = g_pCameraObstacleList;
  if (pList == nullptr) return;
  for (S_CAMERA_OBSTACLE& entry : pList->aEntry) {
    if (entry.pPiece == nullptr) continue;
    FadeNoted(entry, 0);
    FadeNoted(entry, 1);
    // Tested after the notes are applied: a newly added entry still has both alphas at 1.0 and
    // would otherwise be freed before its first fade.
    if (entry.afAlpha[0] >= 1.0f && entry.afAlpha[1] >= 1.0f) {
      FreeEntry(entry);
      continue;
    }
    FadeBack(entry, 0);
    FadeBack(entry, 1);
  }
}
