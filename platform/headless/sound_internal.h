// The sound device's side for a back end with a real audio output.
#pragma once

#include <cstdint>

namespace plat::sound_detail {

// While an output is attached, a playing buffer's play cursor (and so its write
// cursor, its end and its notifications) moves by what MixOutput consumed instead of
// with the clock. Buffers playing at the change go on from where they stand.
void SetOutputAttached(bool bAttached);
bool IsOutputAttached();

// Mixes every playing buffer of every device into pOut: nFrames interleaved stereo
// frames (left, right) at dwRate frames per second, in -1..1 before clipping. Moves
// the buffers' cursors, stops buffers that ran out and signals the notifications
// passed. Called from the output's own thread; silence while no output is attached.
void MixOutput(float* pOut, uint32_t nFrames, uint32_t dwRate);

}  // namespace plat::sound_detail
