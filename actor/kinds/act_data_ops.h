// Operations the tables share that are not members of a class: the simple movement
// operations of the character layer, the lifecycle helpers of Deactivate, and the slots
// whose behaviour belongs to the motion player, movement and motion-command code and to
// the animal and siege-engine kinds, which are not built yet (each reports that once
// and does what the base class does).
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

// Slots whose behaviour is not built yet.
void ActPendingUpdateTimers(CActBase* pActor);
void ActPendingMove(CActBase* pActor);
bool ActPendingNeedsFullUpdate(CActBase* pActor);
void ActPendingUpdate(CActBase* pActor);
void ActPendingStepMotionBlend(CActBase* pActor);
void ActPendingPrepareNextMotion(CActBase* pActor);
void ActPendingProcessMotion(CActBase* pActor);
void ActPendingSwitchToNextMotion(CActBase* pActor);
void ActPendingStepTurn(CActBase* pActor);
void ActPendingStepMotionFrame(CActMotion* pActor, float fYaw);
void ActPendingSetMotionRow(CActMotion* pActor, const zeb2::CMotionData* pMotion, int16_t nMotion, float fFrame);
void ActPendingClearSubMotion(CActMotion* pActor);
void ActPendingClearMotionBlend(CActMotion* pActor);
void ActPendingQueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                           uint8_t byBlendFlags);

// Deactivate ends the actor's tactic actor through this hook, which the tactic code
// registers; unset, nothing is ended.
using PFN_ACT_STOP_TACTIC = void (*)(CActData* pActor);
void SetActStopTacticHook(PFN_ACT_STOP_TACTIC pfnStop);
