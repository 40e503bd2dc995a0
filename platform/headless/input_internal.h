// What the input stand-in hands to a back end with real controllers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input.h"

namespace plat::input_detail {

constexpr uint32_t kRumbleForever = 0xFFFFFFFFu;

// A controller's constant-force effect started, changed or stopped: the strengths of
// its two motors (0..1) and how long it lasts.
struct SRumble {
  input::DeviceId pad = 0;
  bool bPlaying = false;
  double dLow = 0.0;   // first motor: the X part of the force
  double dHigh = 0.0;  // second motor: the Y part
  uint32_t dwDurationMs = 0;
};

// The effect changes since the last call, oldest first.
std::vector<SRumble> TakeRumbles();

}  // namespace plat::input_detail
