// The stage pieces that stand between a player camera and its player: up to four at a
// time, each with a fade value per view. The player camera's obstacle pass notes the
// pieces it passes through; once a frame the list lowers the fade of every piece noted
// that frame (down to 0.3) and lets the others come back towards opaque, handing the
// value to the piece, whose drawing shows it translucent and puts it back to 1.0.
//
// One list per battle, made by the event-view manager's battle start and freed at its
// end. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct S_STAGE_PIECE;

struct S_CAMERA_OBSTACLE {
  static constexpr uint32_t kNotedView0 = 1u << 0;
  static constexpr uint32_t kNotedView1 = 1u << 1;

  S_STAGE_PIECE* pPiece;  // null: the entry is free
  uint32_t dwFlags;       // bit 0 / bit 1: noted for view 0 / view 1 this frame
  float afAlpha[2];       // per view; 1.0 opaque
};

struct S_CAMERA_OBSTACLE_LIST {
  static constexpr uint32_t kEntryCount = 4;
  S_CAMERA_OBSTACLE aEntry[kEntryCount];
};

// Fade per frame while noted, the floor, and the way back per frame.
constexpr double kCameraObstacleFadeOut = 0.07999999821186066;
constexpr float kCameraObstacleFloor = 0.3f;
constexpr double kCameraObstacleFadeIn = 0.019999999552965164;

// Makes the battle's list in the game heap with every entry free (alphas 1.0); the
// existing list when there is one, null when the heap has no room.
S_CAMERA_OBSTACLE_LIST* CreateCameraObstacleList();
// Frees the list and clears its pointer; nothing without one.
void DestroyCameraObstacleList();
S_CAMERA_OBSTACLE_LIST* GetCameraObstacleList();

// Notes a piece for view 0 or 1 this frame. A piece already listed gains the view's
// bit; a new piece takes the first free entry, or, with all four taken, entry 0 (whose
// old piece gets its view-0 alpha back to 1.0). Nothing without a list or a piece, or
// for a view other than 0 and 1.
void AddCameraObstacle(S_STAGE_PIECE* pPiece, uint32_t dwView);
// The per-frame fade step over every listed piece.
void UpdateCameraObstacleList();
