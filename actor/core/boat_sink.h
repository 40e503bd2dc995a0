// The boats that are sinking (the actor manager's list): a boat struck down goes under
// over 300 frames and is then taken out of the stage.
#pragma once

#include <cstdint>

#include "actor/core/action_mgr_state.h"

inline constexpr uint8_t kBoatSinkNone = 0xff;
// Frames a boat takes to go under.
inline constexpr float kBoatSinkFrames = 300.0f;

// Every record inactive, boat none, time 0.
void InitBoatSinkList(S_BOAT_SINK (&aList)[kBoatSinkCount]);
// The first inactive record takes boat n at time 0. With all ten in use the boat is
// taken out of the stage at once instead (when a ground exists).
void StartBoatSink(S_BOAT_SINK (&aList)[kBoatSinkCount], uint32_t dwBoat);
// One frame of an active record: time += the frame step; at 300 frames the boat is
// taken out of the stage (when a ground exists) and the record freed; before that the
// boat goes down by the frame step. Inactive records are left alone.
void StepBoatSink(S_BOAT_SINK* pRecord, float fFrameStep);
