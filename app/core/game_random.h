// The game's one global random generator: a linear congruential generator whose
// draws take the upper 16 bits of the new seed. AI choices, hit reactions, demo
// selection, effects and battle set-up all draw from it; it has no lock, so only
// one thread may draw at a time.
//
// While a background job runs (a battle's load) the job's thread owns the generator:
// the main thread's draws meanwhile (a loading screen's or a briefing's particles) come
// from a second generator, seeded with the game generator's state when the job starts.
// So what the job loads never depends on how many frames the main thread drew while it
// loaded, and the two threads never share the generator.
#pragma once

#include <cstdint>

// The global seed. Code that steps the generator inline must write it back.
extern uint32_t g_dwRandomSeed;

// The generator the calling thread draws from: the game's, except on the main thread
// while a background job runs.
inline thread_local uint32_t* t_pRandomSeed = &g_dwRandomSeed;

// The seed of the calling thread's generator.
void SetRandomSeed(uint32_t dwSeed);
uint32_t GetRandomSeed();

// One draw: seed = seed * 1103515245 + 12345; returns seed >> 16 (0 to 65535).
inline uint32_t DrawRandom() {
  uint32_t& dwSeed = *t_pRandomSeed;
  dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed >> 16;
}

// 0 without drawing when n < 2; otherwise one draw modulo n.
uint32_t RandomInt(uint32_t n);
// One draw: true when the draw modulo 100 is below p.
bool RandomPercent(uint32_t p);

// The background job's hand-over, on the thread that starts and reaps the job: the
// calling thread draws from its second generator (seeded with the game generator's
// state) until it takes the game generator back, after the job has ended.
void HandRandomToJob();
void TakeRandomBack();
