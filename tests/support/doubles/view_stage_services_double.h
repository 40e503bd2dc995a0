// The stage's answers to the battle scene when there is no stage: no walls, no stage
// shadow (the interface's own defaults answer the rest with nothing). Test doubles
// derive from it and override only what their test looks at.
#pragma once

#include <cstdint>

#include "view/core/view_stage_services.h"

class CViewStageServicesDouble : public IViewStageServices {
 public:
  bool TestCellWall(int32_t, int32_t, S_CELL_MOVE*, bool) override { return false; }
  bool TestNeighbourCellWall(int32_t, int32_t, S_CELL_MOVE*, bool) override { return false; }
  bool IsStageShadowOn() override { return false; }
};
