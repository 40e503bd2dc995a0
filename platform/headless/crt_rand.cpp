/*
 * Steps a state that wraps at 32 bits and returns its bits 16 to 30.
 */
#include "platform/headless/crt_rand.h"

#include <cstdint>

namespace plat {

namespace {
thread_local uint32_t t_uRandState = 1;
}

int crt_rand() {
  t_uRandState = t_uRandState * 214013u + 2531011u;
  return static_cast<int>((t_uRandState >> 16) & 0x7FFFu);
}

void crt_srand(unsigned seed) { t_uRandState = seed; }

}  // namespace plat
