// The work budget of one effect: how much per-particle, per-try and per-step work all
// of its records may do between two of its updates, counted in terms. The spawn budget
// (effect_spawn_budget.h) bounds how many spawn tries an update takes; this one bounds
// what the tries, the live particles' steps and the records' own steps run, which the
// file decides: a particle's step runs every entry of its unit's track table, every
// force its integrator reaches, a try every attribute operation of its unit with the
// expressions of its link.
//
// A term is one word of an expression stream read, one event of a track walked, one
// entry of a table applied, one record reached (see engine/effect/README.md for the
// table). What one particle's step, one spawn try, one spawn batch and one step of an
// image's records cost at most is known when the definition loads
// (particles/effect_image_work.h): the load refuses a definition where one of them
// alone passes kEffectWorkPerUpdate, and keeps the costs beside the definition's copy.
// At run time each of them takes its cost from the budget before it runs, and is cut
// (not run) when the budget cannot give it: a particle whose step is cut keeps its
// values for that update, a cut try or batch makes no particle, and a cut step of the
// records leaves the whole update out. What was cut is noted for the holder to tell.
//
// As with the spawn budget, the effect opens a scope over its budget on the thread that
// steps it, and each effect is stepped by one thread at a time: what an update does and
// cuts never depends on the worker that runs it. Work outside any scope (a unit driven
// on its own, an effect without a checked definition) is not counted.
#pragma once

#include <cstdint>

namespace zeb2 {

// The terms one effect may spend between two updates unless its holder allows fewer.
// A sample effect asks at most about 14,000 in an update (tests/effect/
// effect_work_bound_test.cpp plays them all at their most); a release build spends
// under a millisecond of one core on this many terms of the dearest kind (about 1.7 ns
// a term, benchmarks/effect/effect_particle_work_bench.cpp).
constexpr uint32_t kEffectWorkPerUpdate = 1u << 19;

// What a cut left out (the bits of S_EFFECT_WORK_BUDGET::dwCut).
constexpr uint32_t kEffectWorkCutStep = 1u << 0;       // the records' own step: the whole update
constexpr uint32_t kEffectWorkCutParticles = 1u << 1;  // live particles' steps
constexpr uint32_t kEffectWorkCutTries = 1u << 2;      // spawn tries and batches

// The costs of one record of a checked definition (particles/effect_image_work.h),
// by the record's byte offset in the definition's file.
struct S_EFFECT_RECORD_WORK {
  uint32_t dwAt;
  // A unit: one particle's step, a group's check whether a particle has finished, a
  // group particle's sub-emitter entries. A spawn link: one try that found a node, one
  // batch, the transform a try evaluates first. An image (the entry at its first byte):
  // one step of its own records, and a step with every unit full (at most 2^32 - 1).
  uint32_t adwWork[3];
};
// The costs of a definition's records, sorted by dwAt, and the file they are counted in.
struct S_EFFECT_DATA_WORK {
  const uint8_t* pFile = nullptr;
  const S_EFFECT_RECORD_WORK* pRecords = nullptr;
  uint32_t dwCount = 0;
};
// The part of it one image's records take: the records of the image at file offset
// dwImageAt, whose copy the effect runs at pImage.
struct S_EFFECT_IMAGE_WORK {
  const S_EFFECT_RECORD_WORK* pRecords = nullptr;
  uint32_t dwCount = 0;
  uint32_t dwImageAt = 0;
  const uint8_t* pImage = nullptr;
  // The entry of the record at pRecord (a record of the copy), null when none. The two
  // last entries found are kept: a step looks up its units and its links again and again.
  const S_EFFECT_RECORD_WORK* Find(const uint8_t* pRecord) const {
    if (apFound[0] != nullptr && pRecord == apFoundAt[0]) return apFound[0];
    if (apFound[1] != nullptr && pRecord == apFoundAt[1]) return apFound[1];
    apFound[1] = apFound[0];
    apFoundAt[1] = apFoundAt[0];
    apFound[0] = FindAnew(pRecord);
    apFoundAt[0] = pRecord;
    return apFound[0];
  }
  const S_EFFECT_RECORD_WORK* FindAnew(const uint8_t* pRecord) const;
  // Only the thread stepping the effect looks its records up.
  mutable const S_EFFECT_RECORD_WORK* apFound[2] = {};
  mutable const uint8_t* apFoundAt[2] = {};
};
// The records of the image at file offset dwAt, dwSize bytes.
S_EFFECT_IMAGE_WORK EffectImageWorkOf(const S_EFFECT_DATA_WORK* pData, uint32_t dwAt, uint32_t dwSize,
                                      const uint8_t* pImage);

// Counts the budgets that began to hold cuts their holders have not collected (any
// thread); a holder that sees the count unchanged since its last look has none to tell.
void EffectWorkNoteCut();
uint32_t EffectWorkCutsNoted();

struct S_EFFECT_WORK_BUDGET {
  // What each update starts with (at most kEffectWorkPerUpdate).
  uint32_t dwAllowance = kEffectWorkPerUpdate;
  // Terms left until the next update.
  uint32_t dwLeft = kEffectWorkPerUpdate;
  // Since the last update: the terms given, and those asked (given and cut); what was
  // cut (kEffectWorkCut* bits) and how many pieces of work.
  uint64_t qwGiven = 0;
  uint64_t qwAsked = 0;
  uint32_t dwCut = 0;
  uint32_t dwCutPieces = 0;
  // What was cut since the holder last collected it (CEffect::CollectWorkCuts), and the
  // most terms an update asked in that time.
  uint32_t dwCutUntold = 0;
  uint64_t qwCutPiecesUntold = 0;
  uint64_t qwMostAskedUntold = 0;
  // What the effect's updates ask, held at its peaks: an update's ask, or a sixteenth
  // less than the last, whichever is more (an effect whose bursts come and go keeps
  // asking for them). A holder shares its terms by it (Demand).
  uint64_t qwDemand = 0;
  // What a step of the effect costs with its units full (from the definition's check; 0
  // when it has none): how large it may grow, by which a holder shares what its asks
  // leave over.
  uint64_t qwMost = 0;

  // The terms the next update is likely to ask: the held peak, or what has been asked
  // since the last update when that is more.
  uint64_t Demand() const { return qwAsked > qwDemand ? qwAsked : qwDemand; }
  // The start of an update: the peak held, the allowance afresh.
  void Renew() {
    const uint64_t qwHeld = qwDemand - qwDemand / 16;
    qwDemand = qwAsked > qwHeld ? qwAsked : qwHeld;
    dwLeft = dwAllowance;
    qwGiven = 0;
    qwAsked = 0;
    dwCut = 0;
    dwCutPieces = 0;
  }
  // A new allowance from the next update on (clamped to kEffectWorkPerUpdate); what is
  // left now shrinks to it.
  void SetAllowance(uint32_t n) {
    dwAllowance = n < kEffectWorkPerUpdate ? n : kEffectWorkPerUpdate;
    if (dwLeft > dwAllowance) dwLeft = dwAllowance;
  }
  // Gives n terms when they are left (true); otherwise notes the cut of dwWhat.
  bool Take(uint32_t n, uint32_t dwWhat) {
    qwAsked += n;
    if (n <= dwLeft) {
      dwLeft -= n;
      qwGiven += n;
      return true;
    }
    dwCut |= dwWhat;
    ++dwCutPieces;
    if (dwCutUntold == 0) EffectWorkNoteCut();
    dwCutUntold |= dwWhat;
    ++qwCutPiecesUntold;
    if (qwAsked > qwMostAskedUntold) qwMostAskedUntold = qwAsked;
    return false;
  }
};

// What an effect cut since its holder last asked (CEffect::CollectWorkCuts).
struct S_EFFECT_WORK_CUTS {
  uint32_t dwWhat = 0;        // kEffectWorkCut* bits; 0 when nothing was cut
  uint64_t qwPieces = 0;      // particle steps, tries, batches and steps cut
  uint64_t qwMostAsked = 0;   // the most terms an update asked
  uint32_t dwAllowance = 0;   // what its updates were allowed
};

// Work on this thread counts against pBudget, its records' costs found in *pImage, while
// the scope lives (null: none); the scope it replaces comes back at its end.
class CEffectWorkScope {
 public:
  CEffectWorkScope(S_EFFECT_WORK_BUDGET* pBudget, const S_EFFECT_IMAGE_WORK* pImage);
  ~CEffectWorkScope();
  CEffectWorkScope(const CEffectWorkScope&) = delete;
  CEffectWorkScope& operator=(const CEffectWorkScope&) = delete;

 private:
  S_EFFECT_WORK_BUDGET* m_pPreviousBudget;
  const S_EFFECT_IMAGE_WORK* m_pPreviousImage;
};

// The budget of the open scope, or null.
S_EFFECT_WORK_BUDGET* EffectWorkBudgetInScope();
// The costs of the record at pRecord in the open scope's image; null without a scope or
// an entry (then the record's work is not counted).
const S_EFFECT_RECORD_WORK* EffectRecordWorkInScope(const uint8_t* pRecord);
// Takes n terms of the open scope's budget (true without a scope).
bool EffectWorkTake(uint32_t n, uint32_t dwWhat);

// One unit's walk over its particles: the budget and the cost of each particle's step
// (adwWork[iWhich] of the unit's entry), found once.
class CEffectParticleWork {
 public:
  CEffectParticleWork(const uint8_t* pUnit, uint32_t iWhich = 0) : m_pBudget(EffectWorkBudgetInScope()) {
    const S_EFFECT_RECORD_WORK* p = m_pBudget ? EffectRecordWorkInScope(pUnit) : nullptr;
    m_dwCost = p ? p->adwWork[iWhich] : 0;
    if (m_dwCost == 0) m_pBudget = nullptr;
  }
  // Whether the next particle's step runs.
  bool Take() { return m_pBudget == nullptr || m_pBudget->Take(m_dwCost, kEffectWorkCutParticles); }

 private:
  S_EFFECT_WORK_BUDGET* m_pBudget;
  uint32_t m_dwCost;
};

}  // namespace zeb2
