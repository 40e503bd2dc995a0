// The water clock of the stages with water: the shaders' timer vector (time, cycles,
// period, step) in the global switch block, advanced by the stage time step each
// stage update so the water's waves run on and repeat after each period.
#pragma once

namespace zeb2 {
class CShaderParamBlock;
}

// time += dt; a time beyond the period (not one equal to it) wraps back by one period
// and counts a cycle; step = dt; the period is unchanged. True when it wrapped.
bool StepWaterClock(float (&vClock)[4], float fDt);

// StepWaterClock on the timer parameter of the global switch block (29) and the
// vector written back. Nothing without the block or the parameter.
void AdvanceWaterClock(zeb2::CShaderParamBlock* pSwitchBlock, float fDt);
