// A high-resolution interval timer over the performance counter: the keyboard has one,
// every controller record another, so each device's repeat timing follows the time
// between its own polls.
#pragma once

#include <cstdint>

struct PCTimer {
  static constexpr uint32_t kResultFailed = 0x80004005u;

  int64_t frequency = 0;     // counter ticks per second
  int64_t lastCount = 0;     // counter at the previous tick
  int64_t currentCount = 0;  // counter at this tick
  int64_t deltaCount = 0;    // currentCount - lastCount
  float inverseFrequency = 0.0f;
  double elapsed = 0.0;      // seconds of the last interval
  bool started = false;

  // Reads the counter frequency and the counter. 0, or kResultFailed (with a debugger
  // line) when the machine has no high-resolution counter.
  uint32_t Start();
  // Seconds since the previous Tick (or Start). 0 with a debugger line when not started.
  double Tick();
};
