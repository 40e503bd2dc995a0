// The battle load's item count behind the loading screen: the items the loaders take in
// (model pairs, weapon numbers, banner designs, motion sets) against the total of the
// battle's identifier lists, shown as the loading step (app/loading_progress.h). The
// count never passes the total and the step never falls.
#pragma once

#include <cstdint>

class CActLoadProgress {
 public:
  // A new count of dwTotal items, none done yet.
  void Begin(uint32_t dwTotal);
  // One more item done.
  void Step();
  uint32_t GetDone() const { return m_dwDone; }
  uint32_t GetTotal() const { return m_dwTotal; }

 private:
  uint32_t m_dwDone = 0;
  uint32_t m_dwTotal = 0;
};

// The count of the battle load in progress.
CActLoadProgress& GetActLoadProgress();
