// The story movies (routine kind 6): one numbered movie through the movie player, with
// its subtitles when the option shows them, skippable by player 1 with a fade to
// black. Results: 0 the movie ended or was skipped, 3 the application quits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/routine.h"

class CImsMovieRoutine final : public IRoutine {
 public:
  // pArgs: an int32 movie number (null: none).
  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override;
  void Draw() override;
  void DescribeVisit(char* pszOut, size_t nSize) const override;

  int32_t* m_pArgs = nullptr;
  int32_t m_iMovie = 193;
};

// Registers the two movie screens (kinds 0 and 6).
void RegisterMovieRoutines();
