// The spawn budget of one effect: how many spawn tries all of its units, spawn links,
// emitters and sub-emitters may take together between two of its updates. A unit
// bounds its own tries (kEffectUnitSpawnsPerStep), but an effect may hold many units,
// each fed by its own links, so only a count over the whole effect keeps the work of
// one update from growing with the effect's records.
//
// The effect opens a scope over its budget around every operation that may spawn (its
// step, bursts, spawns at given places, element commands); the spawn paths of the units
// count against the budget of the scope open on their thread. Each effect's step runs on
// one thread at a time, so the count never depends on which worker runs it. Spawns
// outside any scope (a unit driven on its own) are bounded by their unit alone.
//
// The budget also keeps what the effect's last step asked, so that a holder sharing one
// frame's tries among many effects (CEffectSpawnShare) can give each what it is likely
// to ask before the step runs.
#pragma once

#include <cstdint>

namespace zeb2 {

// The tries one effect takes between two updates unless its holder allows fewer. The
// sample effects spawn a few particles a step into units of at most 96, and a burst
// of a few batches on top; a release build takes well under a millisecond for this
// many tries of the cheapest particles.
constexpr uint32_t kEffectSpawnsPerUpdate = 4096;
// What a step that did not run out is expected to ask next: twice its tries and this
// many more, so that an emission may grow from one step to the next without being cut.
constexpr uint32_t kEffectSpawnWantMargin = 64;

struct S_EFFECT_SPAWN_BUDGET {
  // What each step starts with (at most kEffectSpawnsPerUpdate).
  uint32_t dwAllowance = kEffectSpawnsPerUpdate;
  // Tries left until the next step.
  uint32_t dwLeft = kEffectSpawnsPerUpdate;
  // Tries counted against the budget since the last step began (at most what it allowed).
  uint32_t dwSpent = 0;
  // What the spawns outside a step were last allowed (SetRoom).
  uint32_t dwRoom = 0;
  // A try was refused for want of the budget since the last step began or the last
  // room was given: the effect would have taken more.
  uint8_t byRefused = 0;
  // The last step: the tries it took and whether it ran out of its allowance. A reset
  // effect has not stepped since.
  uint8_t byStepRanOut = 0;
  uint8_t byStepped = 0;
  uint32_t dwStepSpent = 0;

  // The start of a step: the allowance afresh.
  void Renew() {
    dwLeft = dwAllowance;
    dwSpent = 0;
    byRefused = 0;
  }
  // The end of a step: what it asked, kept for the holder's next share.
  void EndStep() {
    dwStepSpent = dwSpent;
    byStepRanOut = byRefused;
    byStepped = 1;
  }
  // The effect starts over: the allowance afresh, no last step.
  void Forget() {
    Renew();
    dwStepSpent = 0;
    byStepRanOut = 0;
    byStepped = 0;
  }
  // A new allowance from the next step on (clamped to kEffectSpawnsPerUpdate); what
  // is left now shrinks to it.
  void SetAllowance(uint32_t n) {
    dwAllowance = n < kEffectSpawnsPerUpdate ? n : kEffectSpawnsPerUpdate;
    if (dwLeft > dwAllowance) dwLeft = dwAllowance;
  }
  // What the effect's own bound leaves until its next step of the tries since its last
  // step began.
  uint32_t OwnLeft() const { return dwSpent < kEffectSpawnsPerUpdate ? kEffectSpawnsPerUpdate - dwSpent : 0; }
  // Spawns outside a step (bursts, spawns at given places) may take n tries from now
  // until the next step, and no more than the effect's own bound leaves; what they
  // took is then dwRoom - dwLeft.
  void SetRoom(uint32_t n) {
    const uint32_t dwOwn = OwnLeft();
    dwRoom = n < dwOwn ? n : dwOwn;
    dwLeft = dwRoom;
    byRefused = 0;
  }
  // What the next step is expected to ask: the whole bound before a first step and
  // after a step that ran out (it may take any amount), else its last tries doubled and
  // a margin (kEffectSpawnWantMargin).
  uint32_t GetWant() const;
};

// Shares one frame's tries among the effects that run in it by what each wants
// (S_EFFECT_SPAWN_BUDGET::GetWant), before any of them runs. While the wants fit the
// room, every effect is given at least its want, and what is left raises the smallest
// shares to one floor (each at most kEffectSpawnsPerUpdate). Once they do not fit, the
// largest wants are cut first: every want above one level is cut to that level, the
// highest at which the shares fit; smaller wants are not cut. The shares follow from
// the wants and the room alone, whatever order the wants come in.
class CEffectSpawnShare {
 public:
  // No wants.
  void Clear();
  // One more effect that wants dwWant tries (more than kEffectSpawnsPerUpdate counts as
  // that many).
  void Add(uint32_t dwWant);
  // Decides the shares of the wants added, out of dwRoom tries.
  void Decide(uint64_t nRoom);
  // The share of an effect that wants dwWant, once decided.
  uint32_t GetShare(uint32_t dwWant) const;
  // Whether the wants passed the room, so that the largest were cut.
  bool IsShort() const { return m_bShort; }
  uint64_t GetWantTotal() const { return m_nWantTotal; }
  uint32_t GetEffectCount() const { return m_dwEffects; }

 private:
  // How many effects want each count of tries.
  uint32_t m_adwWanting[kEffectSpawnsPerUpdate + 1] = {};
  uint64_t m_nWantTotal = 0;
  uint32_t m_dwEffects = 0;
  uint32_t m_dwMostWant = kEffectSpawnsPerUpdate;
  // The level above which wants are cut (short), or the floor under every share.
  uint32_t m_dwLevel = kEffectSpawnsPerUpdate;
  bool m_bShort = false;
};

// Spawns on this thread count against pBudget while the scope lives (null: none); the
// scope it replaces comes back at its end.
class CEffectSpawnBudgetScope {
 public:
  explicit CEffectSpawnBudgetScope(S_EFFECT_SPAWN_BUDGET* pBudget);
  ~CEffectSpawnBudgetScope();
  CEffectSpawnBudgetScope(const CEffectSpawnBudgetScope&) = delete;
  CEffectSpawnBudgetScope& operator=(const CEffectSpawnBudgetScope&) = delete;

 private:
  S_EFFECT_SPAWN_BUDGET* m_pPrevious;
};

// Whether the budget of the open scope has a try left (true without a scope). Asked
// before a try: when there is none, the budget notes the refusal.
bool EffectSpawnBudgetHasRoom();
// Counts n tries against the open scope's budget, as many as it has left, noting a
// refusal of the rest (nothing without a scope).
void EffectSpawnBudgetSpend(uint32_t n);
// A try refused by something other than the budget (the effect's work budget): the
// open scope's budget notes that the effect would have taken more (nothing without a
// scope).
void EffectSpawnBudgetNoteRefused();
// The budget of the open scope, or null.
S_EFFECT_SPAWN_BUDGET* EffectSpawnBudgetInScope();

}  // namespace zeb2
