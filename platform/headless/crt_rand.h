// The C runtime's rand and srand: a linear congruential generator with one state
// per thread (seed 1 on every new thread), giving 15-bit results.
#pragma once

namespace plat {

constexpr int CRT_RAND_MAX = 0x7FFF;

// Next value in 0..CRT_RAND_MAX from the calling thread's state.
int crt_rand();
// Sets the calling thread's state.
void crt_srand(unsigned seed);

}  // namespace plat
