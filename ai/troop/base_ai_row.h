// The life of the base AI rows: their reset values and their start for a base in play.
#pragma once

#include <cstdint>

struct S_BASE_AI;

// Base 20, no threatened gates, inactive; each gate entry: base 20, gate 0, inactive,
// not idle, its workers cleared.
void ResetBaseAiRow(S_BASE_AI* pRow);
// Base b, active; each gate g of S_BASE b whose gate state is non-zero: active, idle,
// base b, gate g. Nothing for a base index of 20 or more.
void StartBaseAiRow(S_BASE_AI* pRow, uint32_t dwBase);
