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
#include <span>

// The global seed. Code that steps the generator inline must write it back.
extern uint32_t g_dwRandomSeed;
// How many queued draws are left (see QueueRandomDraws); 0 in the game.
extern uint32_t g_dwQueuedRandomDraws;

// The generator the calling thread draws from: the game's, except on the main thread
// while a background job runs.
inline thread_local uint32_t* t_pRandomSeed = &g_dwRandomSeed;

// Sets the seed of the calling thread's generator and drops any queued draws.
void SetRandomSeed(uint32_t dwSeed);
// The seed of the calling thread's generator.
uint32_t GetRandomSeed();

// Puts values in place of the generator's next draws, in order, so a test hands a
// rule exactly the draws it needs instead of looking for a seed that gives them.
// Each queued draw still steps the seed, so the number of draws taken reads off the
// seed as before. Replaces what was queued; false (and nothing queued) for more than
// kMaxQueuedRandomDraws values or a value above 65535, which no draw can be.
inline constexpr uint32_t kMaxQueuedRandomDraws = 16;
bool QueueRandomDraws(std::span<const uint32_t> draws);
// The next queued draw; only DrawRandom calls it, while one is left.
uint32_t TakeQueuedRandomDraw();

// One draw: seed = seed * 1103515245 + 12345; returns seed >> 16 (0 to 65535),
// or the next queued draw.
inline uint32_t DrawRandom() {
  uint32_t& dwSeed = *t_pRandomSeed;
  dwSeed = dwSeed * 1103515245u + 12345u;
  if (g_dwQueuedRandomDraws != 0) [[unlikely]] return TakeQueuedRandomDraw();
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
