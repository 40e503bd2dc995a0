#include "view/camera_obstacle_list.h"

// Not built yet: nothing is noted or faded.
void AddCameraObstacle(S_STAGE_PIECE* /*pPiece*/, uint32_t /*dwView*/) {}
void UpdateCameraObstacleList() {}
