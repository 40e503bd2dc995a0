// One battle frame of a character actor: the movement step, the ground and water
// query, the stage-collision push-out, the timers, the smooth turns, the actor tick
// and the area markers that keep actors out of closed zones.
#pragma once

#include <cstdint>

class CActBase;
class CActData;
class CActWorld;
struct S_AREA_MARKER;

// Slot operations of CActData.
void ActDataMove(CActBase* pActor);
void ActDataUpdate(CActBase* pActor);
bool ActDataNeedsFullUpdate(CActBase* pActor);
void ActDataUpdateTimers(CActBase* pActor);
void ActDataStepTurn(CActBase* pActor);

// The per-actor tick: counts the update interval down, or on reaching 0 reloads it
// (12 frames hidden, 3 drawn with a detail below 80, else 6) and runs the full update.
// Urgent actors (player-controlled, or the horse of one) update fully every frame.
void ActDataTick(CActData* pActor, bool bUrgent);

// The actor tick of one frame: every actor of the actor list, then every live horse;
// player-controlled actors and the horses they ride are urgent.
void TickActors(CActWorld* pWorld);

// True where the actor would slide: slide ground (attribute 1), or a slope of at least
// 0.6632251 rad that is neither sure-footed ground (attribute 2) nor under water.
bool ActDataIsOnSlideGround(const CActData* pActor);

// True while the pitch or yaw turn still runs.
bool ActDataIsTurning(const CActData* pActor);
// Each running turn is given the new time.
void ActDataRetimeTurns(CActData* pActor, float fTime);
void ActDataSetAnchor(CActData* pActor, const float (&vAnchor)[4]);

// The push of the first active marker whose zone holds the position; false, with the
// push untouched, when none does.
bool TestAreaMarkers(const S_AREA_MARKER* pMarkers, uint32_t dwCount, const float (&vPos)[4], float (&vPush)[4]);
