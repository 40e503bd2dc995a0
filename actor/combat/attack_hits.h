// The attack-volume pass: once a frame, every actor in an attack motion sweeps the
// segments of its active hit entries (on its body or its weapons) from last frame's
// stored pose to this frame's node output, and whatever the sweep touches is hit: a
// hostile actor through a received attack, two clash-class attacks into a clash, a
// breakable stage object through its damage. Each entry remembers what it hit in the
// attacker's model entry, so one activation window hits a target once. The same pass
// runs the players' combo reset and gauge drain. Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActionMgrState;
class CActData;
class CModelObj;
struct S_ATTACK_ROW;
struct S_BODY_SHAPE;
struct S_HIT_ENTRY;

// Segment kinds of a volume.
enum : int32_t {
  kAttackSegFixed = 0,      // one segment of the volume parameters
  kAttackSegChainFixed = 1,  // a chain bone carrying the volume parameters
  kAttackSegChainLink = 2,  // a link from a chain bone to the next one
  kAttackSegChainBuiltIn = 3,  // the same with the built-in link parameters
};
inline constexpr uint32_t kAttackMaxSegments = 11;
// Volume kinds: 0-22 strike, 23-27 only launch projectiles, 28 and above are no entry.
inline constexpr uint32_t kAttackVolumeKinds = 28;
inline constexpr uint32_t kAttackStrikingVolumeKinds = 23;

// The manager's one work record of the pass, reused for every attacker.
struct S_ATTACK_HIT_WORK {
  float m_vHitPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // last touch found
  CActionMgrState* m_pActionMgr = nullptr;
  uint8_t m_bEntryActive[2] = {};
  uint8_t m_bFollowUpAllowed = 0;  // handed to the received attack; cleared once taken
  uint8_t m_bNoMemory = 0;         // this frame's hits stay out of hit memory
  int32_t m_nSegKind[kAttackMaxSegments] = {};
  int32_t m_nSegCount = 0;
  float m_fVolume[8] = {};  // start x, y, z; extent x, y, z; two unused
  int32_t m_nBone[kAttackMaxSegments] = {};
  int32_t m_nPoseSlot = 0;
  int32_t m_nVolume = 0;
  CModelObj* m_pVolumeModel = nullptr;
  // The target scan's sweeps, worked out once per entry for all the attacker's targets
  // and again after any hit (a hit may change the attacker's motion or charge).
  struct S_SWEEP_CACHE {
    uint8_t bKnown;   // set up for this scan
    uint8_t bVolume;  // the volume set up
    int32_t nSegCount;
    uint8_t abSegment[kAttackMaxSegments];  // the segment's points exist
    S_VECTOR4 aaPoints[kAttackMaxSegments][5];
  };
  S_SWEEP_CACHE m_aSweep[2] = {};
  // The pass's possible targets (actor entries of officers), gathered once in list order
  // with their positions so that each attacker's scan reads one compact array; gathered
  // again after a hit, which may move actors.
  struct S_TARGET {
    CActData* pActor;
    CModelObj* pEntry;
    float afPos[3];
  };
  static constexpr uint32_t kTargetCapacity = 700;
  S_TARGET m_aTargets[kTargetCapacity] = {};
  uint32_t m_dwTargets = 0;
  uint8_t m_bTargetsKnown = 0;
};

// The pass over the model world's actor entries (see the file comment).
void ProcessAttackHits(S_ATTACK_HIT_WORK* pWork);

// The bone a volume kind (below kAttackVolumeKinds) names on the attacker's model.
uint8_t GetAttackVolumeBone(uint32_t dwKind);
// The frame window of a hit entry: 255 as start is 0 with an end, else 10000; 255 as
// end is 10000.
float GetAttackEntryStart(const S_HIT_ENTRY& entry);
float GetAttackEntryEnd(const S_HIT_ENTRY& entry);

// Whether hit entry dwEntry (0 or 1) of the actor's attack motion is active at its
// current frame: start <= frame <= end, or the whole window jumped over by this step.
bool IsAttackEntryActive(CActData* pActor, uint32_t dwEntry);
// Fills m_bEntryActive; true when either entry is active.
bool UpdateAttackEntryActivity(S_ATTACK_HIT_WORK* pWork, CActData* pActor);

// The volume of a striking entry: its kind, bones, pose slots, parameters and the model
// carrying them (the attacker's, or a weapon's for a weapon chain). False when the
// entry cannot strike this frame (no weapon actor for a weapon volume, a volume kind
// that does not strike).
bool SetupAttackVolume(S_ATTACK_HIT_WORK* pWork, const S_ATTACK_ROW* pRow, uint32_t dwEntry,
                       CModelObj* pAttackerModel);
// The five swept points of segment k of the set-up volume: previous start, current
// start, previous end, current end, previous start again. False when the segment's
// bone has no node or the carrying model has no node output this frame.
bool BuildAttackSweep(const S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, uint32_t dwSegment,
                      S_VECTOR4 (&aPoints)[5]);
// Whether the swept quad P0-P1-P2-P3 touches the body (an upright cylinder or, with
// byValid set, an elliptic one); the touch point goes to vHit.
bool TestSweepAgainstBody(const S_VECTOR4 (&aPoints)[5], const S_BODY_SHAPE& body, float (&vHit)[4]);

// The attacker's target scan; true when a hit result ended it.
bool ScanAttackTargets(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel);
// Both entries against one target; true when the scan must end.
bool TestAttackVolumesOnTarget(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel,
                               CActData* pTarget);
// Result codes of a hit.
enum : int32_t {
  kAttackHitLanded = 0,
  kAttackHitFollowUp = 1,  // the attacker turned to its follow-up motion
  kAttackHitClash = 2,
  kAttackHitThrownBack = 3,  // a soldier recoiled from a player's clash attack
  kAttackHitRefused = 4,
};
int32_t ApplyAttackToTarget(S_ATTACK_HIT_WORK* pWork, uint32_t dwEntry, CActData* pTarget, CActData* pAttacker);
// Starts a clash between two clash-class attacks (result 2) or throws a soldier back
// (result 3); false when neither happens.
bool TryStartClash(CActData* pAttacker, CActData* pTarget, int32_t* pnResult);
// Breakable stage objects on the active striking entries' sweeps: one a frame per entry.
void TestAttackVolumesOnStageObjects(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel);

// The stored pose: cached at the end of each attacker's pass (this frame's node output
// becomes next frame's previous pose), dropped when the actor leaves attack motions.
void StoreHitPoses(CModelObj* pModel, CActData* pActor);
void ClearHitPoses(CModelObj* pModel, CActData* pActor);
// Zeroes the hit memory of every entry that is not active now.
void ClearInactiveHitMemory(CModelObj* pModel, CActData* pActor);

// The charged multi-hit's frame timer and the count of attack motions that reached an
// active entry.
float& ActMultiHitTimer(CActData* pActor);
uint32_t& ActAttackCount(CActData* pActor);
