// The actor side of one whole battle frame: the manager's entry points in the battle
// screen's order (action pass, players, visibility, step A, contacts, tick, steps B
// and C, hits with the wait for the workers, end of frame) and the actor draw of view
// 0 on the headless device, over 600 posed bodies with their model entries on the
// model world's real worker channels, on the battle-sized ground. The whole process
// (main thread and model workers) is pinned to one core, so "Time" is the frame's
// whole cost on that core; its budget is 2.1 ms. The counters split it: the main
// thread's CPU per step (the waits for the workers included in "hits_us") and the
// workers' CPU ("workers_us").
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <cstdint>

#include "actor/combat/actor_contacts.h"
#include "benchmarks/bench_actor_crowd.h"

namespace battle_actor_frame_bench {

double FrameCpuMicroseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The steps whose main-thread CPU the counters report, in frame order.
enum E_FRAME_STEP : uint32_t { kStepAction, kStepVisibility, kStepA, kStepContacts, kStepTick, kStepBC, kStepHits, kStepEnd, kStepDraw, kStepCount };
constexpr const char* kFrameStepNames[kStepCount] = {"action_us",   "visibility_us", "stepA_us", "contacts_us", "tick_us",
                                                     "stepsBC_us", "hits_us",       "end_us",   "draw_us"};

struct SBattleActorFrame {
  SBattleActorFrame() { bReady = crowd.SetupOwnBuffers() && crowd.Populate(); }

  // One frame; the main thread's CPU of each step is added to afStep.
  void RunFrame(double (&afStep)[kStepCount]) {
    double fLast = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
    auto mark = [&](E_FRAME_STEP eStep) {
      const double fNow = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
      afStep[eStep] += fNow - fLast;
      fLast = fNow;
    };
    CActionMgr& mgr = crowd.mgr;
    CActModelWorld* models = crowd.models.get();
    mgr.UpdateWorldObjects();
    mark(kStepAction);
    mgr.UpdatePlayers();
    mgr.UpdateVisibility();
    mark(kStepVisibility);
    models->PostMotionUpdates();
    mark(kStepA);
    ResolveActorContacts(&crowd.contacts, models->m_pHead, models->m_pActorEnd, models->m_bPrevNear);
    mark(kStepContacts);
    mgr.TickActors();
    mark(kStepTick);
    models->PostNodeUpdates();
    models->PostRiderUpdates();
    mark(kStepBC);
    mgr.UpdateHits();
    mark(kStepHits);
    mgr.EndFrame();
    mark(kStepEnd);
    mgr.Draw(0);
    mark(kStepDraw);
    crowd.KeepMix();
  }

  bench::SActorCrowd crowd;
  bool bReady = false;
};

void BM_BattleActorFrame600OneCore(benchmark::State& state) {
  // One core for the whole process before any worker exists.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  if (sched_setaffinity(0, sizeof(cpus), &cpus) != 0) {
    state.SkipWithError("could not pin to one core");
    return;
  }
  {
    SBattleActorFrame frame;
    if (!frame.bReady) {
      state.SkipWithError("the battle frame could not be set up");
    } else {
      double afStep[kStepCount] = {};
      double fWorkers = 0.0;
      for (auto _ : state) {
        const double fProcess0 = FrameCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double fThread0 = FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        frame.RunFrame(afStep);
        fWorkers += FrameCpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - fProcess0 -
                    (FrameCpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - fThread0);
      }
      for (uint32_t s = 0; s < kStepCount; ++s) {
        state.counters[kFrameStepNames[s]] = benchmark::Counter(afStep[s], benchmark::Counter::kAvgIterations);
      }
      state.counters["workers_us"] = benchmark::Counter(fWorkers, benchmark::Counter::kAvgIterations);
      state.counters["posed"] = frame.crowd.CountPosed();
    }
  }
  CPU_ZERO(&cpus);
  for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &cpus);
  sched_setaffinity(0, sizeof(cpus), &cpus);
}
BENCHMARK(BM_BattleActorFrame600OneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace battle_actor_frame_bench
