/*
 * Keeps a fixed list of sinking boats, each lowered step by step until its time is up and its
 * record is free again. StartBoatSink claims a record and StepBoatSink advances it; both touch the
 * stage only while a landscape and a boat manager exist.
 */
#include "actor/core/boat_sink.h"

#include "stage/managers/stage_ship_manager.h"
#include "view/terrain/landscape.h"

namespace {

void ResetRecord(S_BOAT_SINK* p) {
  p->bActive = 0;
  p->bBoat = kBoatSinkNone;
  p->abySpare[0] = 0;
  p->abySpare[1] = 0;
  p->fTime = 0.0f;
}

// DisableBoat itself refuses without water, boats, or a launched boat n.
void DisableBoat(uint32_t dwBoat) {
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  if (g_pLandscape != nullptr && pBoats != nullptr) pBoats->DisableBoat(dwBoat);
}

}  // namespace

void InitBoatSinkList(S_BOAT_SINK (&aList)[kBoatSinkCount]) {
  for (S_BOAT_SINK& r : aList) ResetRecord(&r);
}

void StartBoatSink(S_BOAT_SINK (&aList)[kBoatSinkCount], uint32_t dwBoat) {
  for (S_BOAT_SINK& r : aList) {
    if (r.bActive != 0) continue;
    r.bActive = 1;
    r.bBoat = static_cast<uint8_t>(dwBoat);
    r.fTime = 0.0f;
    return;
  }
  DisableBoat(dwBoat);
}

void StepBoatSink(S_BOAT_SINK* pRecord, float fFrameStep) {
  if (pRecord == nullptr || pRecord->bActive == 0) return;
  pRecord->fTime += fFrameStep;
  if (pRecord->fTime >= kBoatSinkFrames) {
    // The boat number has to be used before ResetRecord overwrites it with kBoatSinkNone. At a
    // step of 1.0 the boat was lowered on 299 steps, and the 300th removes it.
    DisableBoat(pRecord->bBoat);
    ResetRecord(pRecord);
    return;
  }
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  if (g_pLandscape != nullptr && pBoats != nullptr) {
    pBoats->MoveBoat(pRecord->bBoat, S_VECTOR4{0.0f, -fFrameStep, 0.0f, 0.0f}, S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f});
  }
}
