// Two steps the battle load runs once the battle state, the stage and the actors
// exist: the variant layout of stages 2 and 12 (their second set of cell maps walls
// off cells, so nodes close, the route search starts again and whoever stands in a
// walled-off cell moves to a neighbouring one), and the sides and life values of the
// stage's gimmick objects.
//
// Both run on the battle load's job thread while the main thread waits for it; the
// variant layout runs again, on the main thread, when the battle restarts.
#pragma once

#include <cstdint>
#include <span>

// The stage-variant byte set; on stage 12 the side areas closed and the route search
// reset; on stages 12 and 2 (unless resuming) the units, officers and player horses in
// walled-off cells moved.
void ApplyStageVariantStart();
// Moves every unit, officer and player horse standing in cell from[i] (a cell number
// z * 96 + x) to the centre of cell to[i] (cell 0 when the second list is shorter).
void RelocateFromCells(std::span<const uint16_t> from, std::span<const uint16_t> to);
// Unless the job is asked to stop or the battle resumes an interim save: the stage's
// gimmick objects of the listed kinds get side 1 and their life values.
void InitStageGimmickValues();
