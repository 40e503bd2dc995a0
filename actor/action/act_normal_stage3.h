// The last decision stage of the normal strategy: keeping the current motion going
// (standing, walking, running, strafing, guarding, the stance, swimming, ladders, the
// gauge charge, riding, the daze, holds and aiming), and the locomotion operations it
// chooses with. The horse strategy reuses the walk operations. Each operation writes
// the strategy's choice only; the strategy hands it to the actor.
#pragma once

#include <cstdint>

class CActData;
class CUpdateActionNormal;

// A walk toward the relative angle: on foot the walk of its direction class (the
// second locomotion set with row bit 40) facing the stick; riding the horse walk,
// blended over the horse's own walk start.
void StartWalk(CUpdateActionNormal* pNormal, float fRelativeAngle);
// Turns a running walk toward the angle (less the row's facing offset) unless a yaw turn
// is pending; the anchor turns with the actor about its position.
void SteerWalk(CUpdateActionNormal* pNormal, float fRelativeAngle);
// The strafe of the angle's direction class (on foot only).
void StartStrafe(CUpdateActionNormal* pNormal, float fRelativeAngle);
// The stance move: the riding one, or on foot turning to the stick over 8 frames.
void StartStanceMove(CUpdateActionNormal* pNormal);
// The swim stroke of the angle's direction class, facing the stick.
void StartSwim(CUpdateActionNormal* pNormal, float fRelativeAngle);
// A boat crew (kind 0) turns its heading toward the stick, alternating the turning
// (178) and straight (179) motions.
void SteerKindZero(CUpdateActionNormal* pNormal);
// In an aiming motion: keeps aiming while command bit 33 is held, else ends the aim.
void UpdateAimByCommand(CUpdateActionNormal* pNormal);
// Turns the body (or, for a catapult, the aim yaw) and the aim pitch toward the aim
// query's target and chooses the still or turning aim with its pitch overlay.
void ContinueAim(CUpdateActionNormal* pNormal);
// Leaves the aim stance, with the end overlay of the pitch's side.
void EndAim(CUpdateActionNormal* pNormal);
// The end of the dismount motion: the actor leaves its horse, hopping off backwards
// from where the model put it.
void FinishDismount(CActData* pActor);

// The actor fields stage 3 keeps its state in.
float& ActHoldTime(CActData* pActor);
int16_t& ActStruggleCount(CActData* pActor);
float& ActChargeTimer(CActData* pActor);
float& ActAimPitch(CActData* pActor);
float& ActLaunchSpeed(CActData* pActor);
float& ActAimYaw(CActData* pActor);
