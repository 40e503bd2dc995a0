/*
 * Counts two capped gains into a horse's experience, one call a frame, until both counters reach
 * their targets. The counters stay in the struct between calls, while the experience and a new
 * level's form go straight into the caller's record.
 */
#include "screens/result/result_horse_growth.h"

#include <algorithm>

namespace {

constexpr uint32_t kStepPoints = 4;
constexpr uint32_t kTickPeriod = 3;

}  // namespace

S_HORSE_GROWTH_STEP S_HORSE_GROWTH_COUNT::Step(const S_HORSE_GROWTH& growth, uint32_t dwFrame, bool bFast,
                                              S_HORSE_RECORD* pHorse) {
  S_HORSE_GROWTH_STEP out;
  // Gains above their caps count to the cap and end: the counters never pass it.
  const uint32_t dwTargetA = std::min(growth.m_dwMountedKoBonus, kHorseGrowthMaxGain);
  const uint32_t dwTargetB = std::min(growth.m_dwScoreBonus, kHorseGrowthMaxGain);
  if (m_dwCountedA < dwTargetA || m_dwCountedB < dwTargetB) {
    // The inner min keeps the unsigned subtraction from wrapping if a counter stands above its
    // target.
    const uint32_t dwRemainA = dwTargetA - std::min(m_dwCountedA, dwTargetA);
    const uint32_t dwRemainB = dwTargetB - std::min(m_dwCountedB, dwTargetB);
    uint32_t dwStepA = dwRemainA;
    uint32_t dwStepB = dwRemainB;
    if (!bFast) {
      dwStepA = std::min(dwRemainA, kStepPoints);
      // B waits for a frame that starts with nothing of A left: gains of 6 and 5 step as A 4, A 2,
      // B 4, B 1.
      dwStepB = dwRemainA > 0 ? 0 : std::min(dwRemainB, kStepPoints);
      out.bTick = dwFrame % kTickPeriod == 1;
    }
    const int32_t iOld = std::clamp(pHorse->m_iExperience, 0, kHorseGrowthMaxExperience);
    const int32_t iNew = std::min(iOld + static_cast<int32_t>(dwStepA + dwStepB), kHorseGrowthMaxExperience);
    const int32_t iOldStage = GetHorseGrowthStage(iOld);
    const int32_t iNewStage = GetHorseGrowthStage(iNew);
    if (iNewStage > iOldStage && iNewStage >= 0 && iNewStage < static_cast<int32_t>(kHorseGrowthStepCount)) {
      *pHorse = growth.m_aStep[iNewStage];
      out.bLevelUp = true;
    }
    // Written after the stage copy, which replaces the whole record, experience included.
    pHorse->m_iExperience = iNew;
    m_dwCountedA = std::min(m_dwCountedA + dwStepA, kHorseGrowthMaxGain);
    m_dwCountedB = std::min(m_dwCountedB + dwStepB, kHorseGrowthMaxGain);
    m_dwTotal = std::min(m_dwTotal + dwStepA + dwStepB, kHorseGrowthMaxTotal);
  }
  out.bReached = m_dwCountedA >= dwTargetA && m_dwCountedB >= dwTargetB;
  return out;
}
