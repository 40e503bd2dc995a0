/*
 * Advances the water timer held in a shader parameter: the vector is copied out, stepped and
 * written back whole.
 */
#include "stage/world/stage_water_clock.h"

#include "engine/shader/shader_param_block.h"
#include "engine/shader/shader_state_manager.h"

bool StepWaterClock(float (&vClock)[4], float fDt) {
  float& fTime = vClock[0];
  float& fCycles = vClock[1];
  const float fPeriod = vClock[2];
  fTime += fDt;
  const bool bWrap = fPeriod < fTime;
  // At most one period comes off per call: with period 10, time 9.5 and step 1, 10.5 becomes 0.5;
  // exactly 10 stays.
  if (bWrap) {
    fTime -= fPeriod;
    fCycles += 1.0f;
  }
  vClock[3] = fDt;
  return bWrap;
}

void AdvanceWaterClock(zeb2::CShaderParamBlock* pSwitchBlock, float fDt) {
  if (pSwitchBlock == nullptr) return;
  const zeb2::S_SHADER_PARAM* pParam = pSwitchBlock->GetParam(zeb2::CShaderStateManager::kSwitchVTimer);
  if (pParam == nullptr) return;
  float vClock[4] = {pParam->value.af[0], pParam->value.af[1], pParam->value.af[2], pParam->value.af[3]};
  StepWaterClock(vClock, fDt);
  pSwitchBlock->SetVector(zeb2::CShaderStateManager::kSwitchVTimer, vClock);
}
