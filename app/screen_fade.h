// The screen fade as the layers below the 2D layer reach it: the battle script starts
// a fade before a movie and waits for it, the battle screen steps and draws it. The 2D
// layer's screen fader sits above, so it implements IScreenFade and registers it at
// start-up; until then no fade runs (every fade counts as finished) and nothing is
// drawn. Main thread only.
#pragma once

#include <cstdint>

class IScreenFade {
 public:
  virtual ~IScreenFade() = default;
  // Direction 0 fades in from black, anything else out to black.
  virtual void StartFade(int32_t nDirection, float fSeconds) = 0;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  // No fade frames are left.
  virtual bool IsFinished() = 0;
};

void RegisterScreenFade(IScreenFade* pFade);
IScreenFade* GetScreenFade();

// Through the registered fader; without one a fade starts and ends at once.
bool IsScreenFadeFinished();
void StartScreenFade(int32_t nDirection, float fSeconds);
void UpdateScreenFade();
void DrawScreenFade();
