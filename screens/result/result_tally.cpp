/*
 * Moves a battle's bonus into a character record frame by frame and formats the battle time. Step
 * keeps its progress in m_dwCounted, so the caller repeats it with the same score and record until
 * bReached is set.
 */
#include "screens/result/result_tally.h"

#include <algorithm>
#include <cstdio>

S_TALLY_COUNT_STEP S_TALLY_COUNT::Step(const S_PLAYER_SCORE& score, uint32_t dwFrame, bool bFast,
                                      S_CHARA_RECORD* pChara, uint32_t* pdwLevelsGained) {
  S_TALLY_COUNT_STEP out;
  // The bonus never exceeds 6,500; a record claiming more counts to the cap and ends.
  const uint32_t dwTarget = std::min(score.m_dwBonusExperience, kTallyMaxBonus);
  if (m_dwCounted < dwTarget) {
    uint32_t dwStep = dwTarget - m_dwCounted;
    if (!bFast) {
      dwStep = std::min(dwStep, kTallyStepPoints);
      out.bTick = dwFrame % kTallyTickPeriod == 1;
    }
    const uint32_t dwOldLevel = pChara->m_dwLevel;
    // Clamping first keeps the unsigned subtraction from wrapping when the record is already above
    // the cap.
    const uint32_t dwRoom = kTallyMaxExperience - std::min(pChara->m_dwExperience, kTallyMaxExperience);
    pChara->m_dwExperience = std::min(pChara->m_dwExperience, kTallyMaxExperience) + std::min(dwStep, dwRoom);
    if (pChara->UpdateLevel() && pChara->m_dwLevel > dwOldLevel) {
      out.bLevelUp = true;
      *pdwLevelsGained += pChara->m_dwLevel - dwOldLevel;
    }
    // Advances by the full step even when the experience had less room, so a character at the cap
    // still reaches the target and the count ends.
    m_dwCounted = std::min(m_dwCounted + dwStep, kTallyMaxBonus);
    m_dwTotalShown = std::min(std::min(m_dwTotalShown, kTallyMaxTotal) + dwStep, kTallyMaxTotal);
  }
  out.bReached = m_dwCounted >= dwTarget;
  return out;
}

size_t FormatTallyBattleTime(uint32_t dwFrames, char* pszOut, size_t dwSize) {
  if (pszOut == nullptr || dwSize == 0) return 0;
  const uint32_t dwMinutes = dwFrames / 3600;
  const uint32_t dwSeconds = (dwFrames / 60) % 60;
  // 3725 frames give 1 minute, 2 seconds and 5 left-over frames, which become 8 hundredths.
  const uint32_t dwHundredths = (dwFrames % 60) * 100 / 60;
  const int n = std::snprintf(pszOut, dwSize, "%2u'%02u\"%02u", dwMinutes, dwSeconds, dwHundredths);
  if (n < 0) {
    pszOut[0] = '\0';
    return 0;
  }
  // snprintf returns the untruncated length, so a cut text needs the clamp.
  return std::min(static_cast<size_t>(n), dwSize - 1);
}
