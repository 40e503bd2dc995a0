// The opening movies of the attract loop (routine kind 0): one numbered movie full
// screen through the movie graph, without subtitles, skippable by player 1 when its
// argument block allows it. Results: 0 the movie ended or could not be opened, 1
// skipped, 3 the application quits.
#pragma once

#include <cstddef>

#include "app/routine.h"

class CSimpleMovieRoutine final : public IRoutine {
 public:
  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override;
  void Draw() override;
  void DescribeVisit(char* pszOut, size_t nSize) const override;

  S_MOVIE_ARGS* m_pArgs = nullptr;
};
