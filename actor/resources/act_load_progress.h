// The battle load's item count behind the loading screen: the items the loaders take in
// (model pairs, weapon numbers, banner designs, motion sets) against the total of the
// battle's identifier lists. It is the loading display's own counter, apart from the
// battle load's step (app/loading_progress.h), which only the load's steps raise. The
// count never passes the total. The job counts while the loading screen reads.
#pragma once

#include <atomic>
#include <cstdint>

class CActLoadProgress {
 public:
  // A new count of dwTotal items, none done yet.
  void Begin(uint32_t dwTotal);
  // One more item done.
  void Step();
  uint32_t GetDone() const { return m_dwDone.load(std::memory_order_relaxed); }
  uint32_t GetTotal() const { return m_dwTotal.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> m_dwDone{0};
  std::atomic<uint32_t> m_dwTotal{0};
};

// The count of the battle load in progress.
CActLoadProgress& GetActLoadProgress();
