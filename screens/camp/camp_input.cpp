/*
 * Passes the camp's menu sounds and primitive runs to the shared services, dropping a run when
 * there is no queue.
 */
#include "screens/camp/camp_input.h"

#include "ui/draw/prim_queue.h"
#include "ui/services/ui_sound_services.h"

namespace camp {

void PlaySe(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

void Queue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

}  // namespace camp
