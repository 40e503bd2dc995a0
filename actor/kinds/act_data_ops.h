// Operations the tables share that are not members of a class: the simple movement
// operations of the character layer and the lifecycle helpers of Deactivate.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"

float ActDataGetSpeedAScaled(CActBase* pActor);
float ActDataGetSpeedLimitA(CActBase* pActor);
float ActDataGetSpeedLimitB(CActBase* pActor);
float ActDataGetSpeedBAdjusted(CActBase* pActor);
void ActDataWarpTo(CActData* pActor, const float (&vPosition)[4]);
bool ActDataHasUnitFlag13(CActData* pActor);
float ActDataScaleSpeedBySlope(CActData* pActor, float fSpeed);

// Deactivate's steps: the actor leaves every afterimage trail; a paired motion 416 that
// the actor (or its partner) plays with a player's pair link set ends for both.
void RemoveActorFromBlinkLists(CActData* pActor);
void EndPairedMotion(CActData* pActor, CActData* pParent);

// Deactivate ends the actor's tactic actor through this hook, which the tactic code
// registers; unset, nothing is ended.
using PFN_ACT_STOP_TACTIC = void (*)(CActData* pActor);
void SetActStopTacticHook(PFN_ACT_STOP_TACTIC pfnStop);
