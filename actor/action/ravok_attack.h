// The Ravok attack: the special attack paid for with a full Ravok gauge. Its start
// motion runs into a chain of Ravok motions (attack-row bit 13) that goes on while the
// hold button is kept and the gauge lasts, draining the gauge, and is cut to a finisher
// when either runs out. The sequence is only motions queued on the actor; nothing is
// kept here between frames.
#pragma once

#include <cstdint>

class CActData;

// Start and finisher motions: the players' version on foot and riding, and the single
// motion of the computer's version, which pays when it reaches its last frame.
inline constexpr int16_t kRavokStartFoot = 389;
inline constexpr int16_t kRavokStartFootAi = 420;
inline constexpr int16_t kRavokFinisherFoot = 404;
inline constexpr int16_t kRavokStartMounted = 408;
inline constexpr int16_t kRavokStartMountedAi = 421;
inline constexpr int16_t kRavokFinisherMounted = 410;

// On foot: the players' motions for a player-controlled actor or one ordered to use
// them (the order is used up), else the computer's. bImmediate changes to the start
// motion at once instead of queueing it. True when the Ravok took the frame.
bool TryRavokAttack(CActData* pActor, bool bImmediate);
// The same choice riding; never immediate.
bool TryMountedRavokAttack(CActData* pActor);
// Starts, continues, cuts or pays the Ravok with start motion nStart and finisher
// nFinisher. True when a Ravok motion took the frame; false otherwise (the computer's
// motion may have paid in that call). While the full-gauge timer runs the gauge ends
// every call at its maximum (at most 1000).
bool RunRavokAttack(CActData* pActor, int16_t nStart, int16_t nFinisher, bool bImmediate);

// The Ravok button is pressed, the current motion may be left for it (row bit 2) and
// is not airborne, the actor is not dazed and the gauge is full.
bool CanStartRavok(const CActData* pActor);
// Whether the running sequence is to be cut to its finisher: never between two
// self-chaining Ravok motions (attack-row bit 14) or in one with attack-row bit 19;
// otherwise when the hold button is let go or the gauge is exactly empty.
bool ShouldEndRavokLoop(const CActData* pActor);
// The current motion's next motion is no Ravok motion: the sequence runs out by itself.
bool IsRavokSequenceEnding(const CActData* pActor);
// Queues motion m to follow the current one at its chain frame (its full length when
// it has none), entering m at m's entry frame (0 when it has none).
void QueueRavokStep(CActData* pActor, int32_t nMotion);
