// What the camp's pages share: the first player's menu bits, the menu sounds at volume
// 1.0 and queueing a run of primitives (skipped once the queue is full).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/input/input_system.h"
#include "ui/draw/prim.h"

namespace camp {

constexpr uint32_t kBitZoom = 0, kBitCostume = 1, kBitCancel = 2, kBitDecide = 3, kBitNext = 4, kBitPrevious = 5,
                   kBitDescription = 6, kBitUp = 11, kBitDown = 12, kBitLeft = 13, kBitRight = 14;
constexpr uint32_t kSeOpen = 0, kSeCursor = 1, kSeDecide = 2, kSeCancel = 3, kSeRefused = 5;

inline bool Pressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }
inline bool Held(uint32_t dwBit) { return (GetInputRecord(0).held & InputBit(dwBit)) != 0; }
inline bool Repeated(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

void PlaySe(uint32_t dwId);
void Queue(CPrim* pFirst, size_t nBytes);

}  // namespace camp
