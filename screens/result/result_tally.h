// The count-up of the battle result screen's tally page: the bonus experience of the
// battle is counted into the character's experience a few points a frame, level by level.
// It is the only place where the bonus reaches the character: it changes the screen's
// copy of the character record and the count of levels gained (the skill points of the
// skill learning page). Kept apart from the page's panels so that the rule runs and is
// checked without a screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"

constexpr uint32_t kTallyMaxExperience = 99999;
constexpr uint32_t kTallyMaxBonus = 6500;
constexpr uint32_t kTallyMaxTotal = 27500;
// The count's pace without decide: points a frame, and the tick every third frame.
constexpr uint32_t kTallyStepPoints = 4;
constexpr uint32_t kTallyTickPeriod = 3;
constexpr uint32_t kTallySeTick = 4;
constexpr uint32_t kTallySeLevelUp = 10;

// What one count frame asks the page to do and whether the count is over.
struct S_TALLY_COUNT_STEP {
  bool bTick = false;     // sound of the count (tally tick)
  bool bLevelUp = false;  // the level rose: level-up sound and mark
  bool bReached = false;  // the whole bonus is counted
};

// The count-up's own state: bonus counted so far and the total shown.
struct S_TALLY_COUNT {
  uint32_t m_dwCounted = 0;
  uint32_t m_dwTotalShown = 0;

  // Starts a count for this score: nothing counted, the total at the battle's points.
  void Start(const S_PLAYER_SCORE& score) {
    m_dwCounted = 0;
    m_dwTotalShown = score.m_dwBattlePoints < kTallyMaxTotal ? score.m_dwBattlePoints : kTallyMaxTotal;
  }

  // One frame of the count towards the score's bonus experience. dwFrame is the page's
  // frame counter (the tick sounds on frames 1, 4, 7, ...); bFast (decide pressed this
  // frame) counts all that is left at once, without a tick. The experience stops at
  // 99,999; the levels the record gains are added to *pdwLevelsGained.
  S_TALLY_COUNT_STEP Step(const S_PLAYER_SCORE& score, uint32_t dwFrame, bool bFast, S_CHARA_RECORD* pChara,
                          uint32_t* pdwLevelsGained);
};

// The battle time as shown: minutes'seconds"hundredths, from a count of 60 Hz frames.
// The buffer takes at least 16 bytes; returns the text's length.
size_t FormatTallyBattleTime(uint32_t dwFrames, char* pszOut, size_t dwSize);
