/*
 * Logs the name of the requested actor operation through one shared helper, and the first call
 * made in the whole program is the only one that prints, whichever operation it comes from. Move
 * then hands the actor on to the base class and NeedsFullUpdate answers false; the others leave
 * their arguments untouched.
 */
#include <atomic>
#include <cstdint>

#include "actor/kinds/act_data_ops.h"
#include "engine/system/debug_print.h"

namespace {
// Reported once per program: these run for every actor every frame.
std::atomic<bool> g_bReported{false};

void ReportNotBuilt(const char* pName) {
  // exchange reads and sets the flag in one step, so two threads arriving together cannot both
  // print; relaxed order is enough because the flag guards no other data.
  if (!g_bReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("actor operation %s: not built yet; the actor does what the base class does\n", pName);
  }
}
}  // namespace

void ActPendingUpdateTimers(CActBase*) { ReportNotBuilt("UpdateTimers"); }
void ActPendingMove(CActBase* pActor) {
  ReportNotBuilt("Move");
  CActBase::BaseMove(pActor);
}
bool ActPendingNeedsFullUpdate(CActBase*) {
  ReportNotBuilt("NeedsFullUpdate");
  return false;
}
void ActPendingUpdate(CActBase*) { ReportNotBuilt("Update"); }
void ActPendingStepMotionBlend(CActBase*) { ReportNotBuilt("StepMotionBlend"); }
void ActPendingPrepareNextMotion(CActBase*) { ReportNotBuilt("PrepareNextMotion"); }
void ActPendingProcessMotion(CActBase*) { ReportNotBuilt("ProcessMotion"); }
void ActPendingSwitchToNextMotion(CActBase*) { ReportNotBuilt("SwitchToNextMotion"); }
void ActPendingStepTurn(CActBase*) { ReportNotBuilt("StepTurn"); }
void ActPendingStepMotionFrame(CActMotion*, float) { ReportNotBuilt("StepMotionFrame"); }
void ActPendingSetMotionRow(CActMotion*, const zeb2::CMotionData*, int16_t, float) { ReportNotBuilt("SetMotionRow"); }
void ActPendingClearSubMotion(CActMotion*) { ReportNotBuilt("ClearSubMotion"); }
void ActPendingClearMotionBlend(CActMotion*) { ReportNotBuilt("ClearMotionBlend"); }
void ActPendingQueueMotion(CActData*, int16_t, float, float, float, uint8_t) { ReportNotBuilt("QueueMotion"); }
