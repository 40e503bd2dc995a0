// The player camera's part in the stage's camera walks. While a camera step runs, the
// walks hand every collision piece of a placed object they meet to the camera's
// obstacle note, with the drawable piece the stage build made for it and its type's
// camera class and see-through field: a class-0 piece (or one without a type) blocks
// the camera, a class-1 piece is noted for fading.
//
// Main thread only, like the camera.
#pragma once

struct S_COLL_PIECE;

// Installs the two functions below as the stage's camera hooks (start-up).
void RegisterStageCameraHooks();
// A player camera step is running.
bool IsStageCameraUpdating();
// The obstacle note for a collision piece; true when it blocks the camera. False for
// no piece.
bool NoteStageCameraObstacle(S_COLL_PIECE* pPiece);
