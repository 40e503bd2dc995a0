// Small services of the actor manager that the rest of the game calls: actors and the
// players' horses by number, a model node's position, the strongest player's powers,
// bullets fired from outside an actor, the context target, a steering setter, the
// shared cloth vector and the camera cut-in that a player's Ravok starts. All of them
// work on the manager GetActiveActionMgr returns; without one they find nothing.
#pragma once

#include <cstdint>

class CActData;
class CActPlayer;
class CActHorse;
class CActionMgrState;

// Camera cut-in kinds (CActionMgr::m_nCutInKind).
enum : uint8_t {
  kCutInPlayer0 = 0,  // player 0's cut-in, 90 frames
  kCutInPlayer1 = 1,  // player 1's cut-in, 90 frames
  kCutInPaired = 2,   // both players' paired cut-in, 60 frames, world frozen
  kCutInPairedAttack = 3,  // the paired attack, 90 frames
  kCutInNone = 4,
};

// The actor with the officer number (0-149 officers, 150-249 horses), or null.
CActData* GetActorByNumber(int32_t nNumber);
// The player's actor (index 0 or 1), or null.
CActPlayer* GetPlayerActor(uint32_t dwPlayer);
// The player's own horse, or null when it has none (horse index 100).
CActHorse* GetPlayerHorse(uint32_t dwPlayer);
// Where the player's horse waits: from the interim save while resuming one (a saved
// horse of type below 13 in state 2 or more), else the live own horse without a rider.
bool GetPlayerHorsePlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw);
// The translation of the node's world matrix; false without an actor, a model object,
// or before the model object is set up.
bool GetActorNodePosition(CActData* pActor, int32_t nNode, float (&vPosition)[4]);
// The largest attack or defence power among the players' actors, at least 0.0.
float GetMaxPlayerAttackPower();
float GetMaxPlayerDefencePower();
// What the actor could use at hand: 0 none, 1 a mountable horse, 2 a ladder end, 3 a
// boat landing, with its point.
int32_t QueryContextTarget(CActData* pActor, float (&vPosition)[4]);

// Bullets fired from outside an actor: speed 30, no model, no node, no attack record.
void FireGroundBullet(uint32_t dwType, int32_t nOwner, const uint8_t* pGroundKind, uint32_t dwSideMask,
                      const float (&vPosition)[4], const float (&vDirection)[4]);
void FireOwnedBullet(uint32_t dwType, int32_t nOwner, uint32_t dwSideMask, int32_t nAttackLevel,
                     const float (&vPosition)[4], const float (&vDirection)[4]);
// No owner; nothing is fired in a battle that is already decided.
void FireActorBullet(uint32_t dwType, uint32_t dwSideMask, uint32_t dwSide, const float (&vPosition)[4],
                     const float (&vDirection)[4]);

// The turn target, wrapped into [-pi, pi].
void SetTurnYawTarget(CActData* pActor, float fYaw);
// Keeps the vector as the model world's shared cloth vector and hands it to the cloth
// set of every model object on the active list.
void ApplyClothVector(const float (&vVector)[4]);

// A Ravok start by the actor: the paired attack during a paired cut-in; otherwise,
// with none running, the paired cut-in for a paired player or the player's own cut-in
// at low life or with skill 59. A running cut-in is never restarted.
void StartCameraCutIn(CActData* pActor);
// Once a frame while a cut-in runs: the paired Ravok's input, then the time runs out
// into kind none, releasing the freeze.
void UpdateCameraCutIn(CActionMgrState* pMgr);
// Battle start, restart and end: no cut-in.
void ResetCameraCutIn(CActionMgrState* pMgr);
