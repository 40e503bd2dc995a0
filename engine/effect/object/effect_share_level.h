// The level at which a frame's room is shared when the effects' asks pass it: every ask
// above the level is cut to it, smaller ones are kept, so the largest asks are cut first
// and the shares follow from the asks and the room alone, whatever order the asks come
// in. The hub's spawn tries and its terms of work are both shared this way.
#pragma once

#include <cstdint>

namespace zeb2 {

// The highest level L, at most qwMost, at which the asks each cut to L add up to no more
// than qwRoom. forEach(f) calls f(qwAsk, qwCount) for the asks (qwCount asks of the same
// size at once); it is called a few dozen times.
template <typename ForEachAsk>
uint64_t EffectShareCutLevel(uint64_t qwRoom, uint64_t qwMost, ForEachAsk&& forEach) {
  uint64_t qwLow = 0, qwHigh = qwMost;
  while (qwLow < qwHigh) {
    const uint64_t qwMid = qwLow + (qwHigh - qwLow + 1) / 2;
    uint64_t qwSum = 0;
    forEach([&](uint64_t qwAsk, uint64_t qwCount) { qwSum += qwCount * (qwAsk < qwMid ? qwAsk : qwMid); });
    if (qwSum <= qwRoom) {
      qwLow = qwMid;
    } else {
      qwHigh = qwMid - 1;
    }
  }
  return qwLow;
}

}  // namespace zeb2
