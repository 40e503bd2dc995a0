/*
 * Turns the battle world into a fixed-size image for the interim save and back again. Capture
 * zeroes the image and copies the records into it, replacing pointers between records with table
 * indices. Restore copies them back, brings out-of-range values to a valid or "none" value, and
 * makes pointers of the indices again. The save system calls in with bare bytes, so the hook
 * functions find the world through a getter that must be registered first. Restore expects records
 * that have been reset, because members the image does not hold are left as they are.
 */
#include "ai/battle_world_snapshot.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "app/save/interim_save.h"
#include "ai/battle_world.h"
#include "engine/system/debug_print.h"
#include "stage/managers/stage_gimmick_manager.h"

namespace {

// Awaited gimmicks are the stage's ships 0-3 and its vessel, 4.
constexpr int32_t kGimmickCarrierCount = static_cast<int32_t>(CStageGimmickManager::kShipCount) + 1;
constexpr uint8_t kSideWorkerNoMember = 30;
// One bit for each side, from bit 0 up; three sides would give (1 << 3) - 1 = 7.
constexpr uint8_t kSideMaskBits = (1u << kSideCount) - 1;
constexpr uint32_t kLastCampaignOrder = kAiNoCampaignOrder;   // 9: unassigned
// This and the next two are the highest values a restored record may hold; anything above falls
// back to 0.
constexpr uint32_t kLastTroopTacticalOrder = 13;
constexpr uint32_t kLastMoveState = 12;
constexpr uint32_t kLastActionRequest = 4;
constexpr uint32_t kSideEventFirstKind = 1;
constexpr uint32_t kSideEventGaugeFull = 9000;

// The image must fill its save section exactly. A record whose size changes stops the build here
// instead of giving saves that no longer match.
static_assert(sizeof(S_BATTLE_WORLD_SNAPSHOT) == CInterimSave::kBattleWorldSize);

// Null until RegisterBattleWorldSnapshotHooks sets it; both hooks treat a null getter like a
// missing world.
PFN_GET_BATTLE_WORLD g_pfnGetWorld = nullptr;

// ---- Plain copies (both directions) ----------------------------------------------------
//
// Records with padding are copied member by member, so the padding of a captured image
// stays zero and two captures of the same world give the same bytes.

void CopyVector(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// Used for capture and for restore, with the arguments swapped. A member added to the slot has to
// be added here as well, or it is lost in both directions.
void CopySlotFields(S_SIDE_AI_SLOT& to, const S_SIDE_AI_SLOT& from) {
  for (uint32_t w = 0; w < kPostWorkerCount; ++w) to.m_Worker[w] = from.m_Worker[w];
  to.m_byKind = from.m_byKind;
  to.m_byPlan = from.m_byPlan;
  to.m_byTarget = from.m_byTarget;
  to.m_byFlags = from.m_byFlags;
  to.m_byCooldown = from.m_byCooldown;
}

// Copies what CopySlotFields does and then the members only an assignment has; the two lists have
// to be kept in step by hand.
void CopyAssignment(S_SIDE_AI_ASSIGNMENT& to, const S_SIDE_AI_ASSIGNMENT& from) {
  for (uint32_t w = 0; w < kPostWorkerCount; ++w) to.m_Worker[w] = from.m_Worker[w];
  to.m_byKind = from.m_byKind;
  to.m_byPlan = from.m_byPlan;
  to.m_byTarget = from.m_byTarget;
  to.m_byFlags = from.m_byFlags;
  to.m_byCooldown = from.m_byCooldown;
  to.m_nFirstPlaces = from.m_nFirstPlaces;
  to.m_nFirstNumber = from.m_nFirstNumber;
  to.m_nSecondPlaces = from.m_nSecondPlaces;
  to.m_nSecondNumber = from.m_nSecondNumber;
  to.m_byFireCountdown = from.m_byFireCountdown;
  to.m_bySeenAction127 = from.m_bySeenAction127;
  to.m_bySeenAction128 = from.m_bySeenAction128;
  to.m_bySeenAction3 = from.m_bySeenAction3;
}

// Goes through every post of the side. MendSideAi walks the same groups, so a new group of posts
// needs a line in both.
void CopySideAi(S_SIDE_AI& to, const S_SIDE_AI& from) {
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) CopyAssignment(to.m_Assignment[i], from.m_Assignment[i]);
  CopySlotFields(to.m_Kind4, from.m_Kind4);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind0Count; ++i) CopySlotFields(to.m_Kind0[i], from.m_Kind0[i]);
  CopySlotFields(to.m_Kind1, from.m_Kind1);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind2Count; ++i) CopySlotFields(to.m_Kind2[i], from.m_Kind2[i]);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) CopySlotFields(to.m_Kind3[i], from.m_Kind3[i]);
  to.m_dwStartCount = from.m_dwStartCount;
  to.m_byPlan = from.m_byPlan;
  to.m_byRolesHandedOut = from.m_byRolesHandedOut;
  to.m_byFlags = from.m_byFlags;
}

void CopyBaseAi(S_BASE_AI& to, const S_BASE_AI& from) {
  for (uint32_t g = 0; g < kBaseGateCount; ++g) to.m_Gate[g] = from.m_Gate[g];  // no padding
  to.m_byBase = from.m_byBase;
  to.m_byThreatenedGates = from.m_byThreatenedGates;
  to.m_byActive = from.m_byActive;
}

// ---- Range mends of restored values -------------------------------------------------------

void MendVector(float (&v)[4]) {
  // One infinite or NaN component throws away the whole vector, since the remaining three would no
  // longer describe the stored point. The rest value is the origin with w 1.
  if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3])) return;
  v[0] = 0.0f;
  v[1] = 0.0f;
  v[2] = 0.0f;
  v[3] = 1.0f;
}
// The caller picks the rest value, because 0 is not neutral for every scalar.
void MendScalar(float& f, float fRest) {
  if (!std::isfinite(f)) f = fRest;
}
template <class T, class U>
void MendIndex(T& value, U none) {
  // Valid indices lie below none, and none itself means absent, so everything from there up
  // becomes none. With a none of 30, 29 stays and 200 becomes 30. The casts require that none fits
  // the type of the value.
  if (value >= static_cast<T>(none)) value = static_cast<T>(none);
}
template <class T, class U, class V>
void MendKind(T& value, U last, V rest) {
  // Here last is itself valid, unlike the limit in MendIndex, and the fallback is given apart from
  // it. With last 12 and rest 0, 12 stays and 13 becomes 0.
  if (value > static_cast<T>(last)) value = static_cast<T>(rest);
}

// Unit, officer and member are mended one by one, so a bad officer number does not cost the worker
// its valid unit.
void MendWorker(S_SIDE_WORKER& worker) {
  MendIndex(worker.m_wUnit, kAiNoUnit);
  MendIndex(worker.m_wOfficer, kAiNoOfficer);
  MendIndex(worker.m_wMember, kSideWorkerNoMember);
}

// A template because assignments and slots are different types that share the members touched
// here.
template <class T>
void MendPost(T& post) {
  for (S_SIDE_WORKER& worker : post.m_Worker) MendWorker(worker);
  // Last and rest are the same value, so a kind above "no kind" simply becomes "no kind".
  MendKind(post.m_byKind, kSidePostNoKind, kSidePostNoKind);
  MendIndex(post.m_byPlan, kAiNoSide);
}

void MendSideAi(S_SIDE_AI& side) {
  for (S_SIDE_AI_ASSIGNMENT& post : side.m_Assignment) MendPost(post);
  MendPost(side.m_Kind4);
  for (S_SIDE_AI_SLOT& post : side.m_Kind0) MendPost(post);
  MendPost(side.m_Kind1);
  for (S_SIDE_AI_SLOT& post : side.m_Kind2) MendPost(post);
  for (S_SIDE_AI_SLOT& post : side.m_Kind3) MendPost(post);
  MendIndex(side.m_byPlan, kAiNoSide);
}

void MendBaseAi(S_BASE_AI& row) {
  for (uint32_t g = 0; g < kBaseGateCount; ++g) {
    S_BASE_GATE_AI& gate = row.m_Gate[g];
    for (S_SIDE_WORKER& worker : gate.m_Worker) MendWorker(worker);
    MendIndex(gate.m_byBase, kAiNoBase);
    // A bad gate number falls back to the gate's own place in the row, so the third gate gets 2
    // and not a "none" value. The loop counts by index for this reason.
    MendKind(gate.m_byGate, kBaseGateCount - 1, g);
  }
  MendIndex(row.m_byBase, kAiNoBase);
}

void MendSpot(S_BATTLE_SPOT& spot) {
  MendVector(spot.m_vPos);
  MendScalar(spot.m_fFacing, 0.0f);
  // A spot whose node ends up as kAiNoNode counts as a free record, so registration can use it
  // again.
  MendIndex(spot.m_byNode, kAiNoNode);
}

void MendMessage(S_BATTLE_MESSAGE& message) {
  MendVector(message.m_vPoint);
  MendIndex(message.m_dwAddressee, kAiNoTroop);
  MendKind(message.m_dwCampaignOrder, kAiNoCampaignOrder, kAiNoCampaignOrder);
  MendKind(message.m_dwTacticalOrder, kAiNoTacticalOrder, kAiNoTacticalOrder);
  MendIndex(message.m_dwTargetTroop, kAiNoTroop);
  // Event kinds start at 1, so there is a lower bound as well, which MendKind does not test: 0
  // becomes "no event" just like a value that is too high.
  if (message.m_dwSideEvent < kSideEventFirstKind || message.m_dwSideEvent > kAiNoSideEvent) {
    message.m_dwSideEvent = kAiNoSideEvent;
  }
  // Anything but free is live, and posters write 0.
  if (message.m_dwState != kBattleMessageFree) message.m_dwState = 0;
  MendIndex(message.m_bySide, kAiNoSide);
  MendIndex(message.m_byTargetSpot, kAiNoSpot);
  MendIndex(message.m_byTargetNode, kAiNoNode);
  MendIndex(message.m_dwClaimant, kAiNoTroop);
}

void MendSideEvent(S_SIDE_EVENT& event, uint32_t dwSide) {
  // The record of side s is always side s's: other code indexes the sides by it.
  event.m_bySide = static_cast<uint8_t>(dwSide);
  // Both ends are checked, as for messages: kind 0 and kinds above "none" become "none".
  if (event.m_byKind < kSideEventFirstKind || event.m_byKind > kAiNoSideEvent) {
    event.m_byKind = static_cast<uint8_t>(kAiNoSideEvent);
  }
  // Cut to the full mark and not cleared, so a stored 12000 restores as a full gauge of 9000.
  if (event.m_dwGauge > kSideEventGaugeFull) event.m_dwGauge = kSideEventGaugeFull;
}

void MendCensus(S_AREA_PRESENCE& record) {
  MendIndex(record.m_byNode, kAiNoNode);
  MendIndex(record.m_byBaseSide, kAiNoSide);
  // Drops bits that belong to no side and keeps the marks of real ones.
  record.m_byPlanMarks &= kSideMaskBits;
}

// ---- Troop and unit records -----------------------------------------------------------------

// The index of the record a link points at: its place in the world's table, which is
// the index the record holds; the table's size (none) for null.
template <class T, size_t N>
uint32_t RecordIndex(const T (&table)[N], const T* pRecord) {
  // Compares addresses one by one instead of subtracting, so a pointer from outside the table ends
  // up as "none" and not as a meaningless index.
  for (size_t i = 0; i < N; ++i) {
    if (pRecord == &table[i]) return static_cast<uint32_t>(i);
  }
  // Null links get here too. Restore makes a pointer only from an index below its "none" value, so
  // this comes back as null.
  return static_cast<uint32_t>(N);
}

// Stores orders, goals, flags and counters. Where the troop stands is not among them:
// RebuildFromBattleState places the records again from the battle state.
void CaptureTroop(const CBattleWorld& world, const S_TROOP_AI& r, S_TROOP_AI_IMAGE& image) {
  CopyVector(image.m_vCampaignPoint, r.m_vCampaignPoint);
  CopyVector(image.m_vTacticalPoint, r.m_vTacticalPoint);
  CopyVector(image.m_vMovePoint, r.m_vMovePoint);
  CopyVector(image.m_vStepPoint, r.m_vStepPoint);
  image.m_fStepFacing = r.m_fStepFacing;
  image.m_dwFlags = r.m_dwFlags;
  image.m_dwCampaignTroop = r.m_dwCampaignTroop;
  image.m_dwTacticalTroop = r.m_dwTacticalTroop;
  image.m_dwMoveTroop = r.m_dwMoveTroop;
  image.m_dwCampaignOrder = r.m_dwCampaignOrder;
  image.m_dwTacticalOrder = r.m_dwTacticalOrder;
  image.m_dwMoveState = r.m_dwMoveState;
  // An address means nothing in a later run, so the contact is stored as its index in the troop
  // table.
  image.m_dwContact = RecordIndex(world.m_TroopAi, r.m_pContact);
  image.m_dwThinkCountdown = r.m_dwThinkCountdown;
  image.m_byCampaignSpot = r.m_byCampaignSpot;
  image.m_byTacticalSpot = r.m_byTacticalSpot;
  image.m_byMoveSpot = r.m_byMoveSpot;
  image.m_byCampaignNode = r.m_byCampaignNode;
  image.m_byTacticalNode = r.m_byTacticalNode;
  image.m_byMoveNode = r.m_byMoveNode;
  image.m_byStepNode = r.m_byStepNode;
  image.m_bySidePlan = r.m_bySidePlan;
  image.m_byEngagedSeconds = r.m_byEngagedSeconds;
  image.m_byCalmThinks = r.m_byCalmThinks;
}

// Each group of members is copied first and then mended in place in the live record, because the
// image is const. Members the image lacks keep their reset values.
void RestoreTroop(CBattleWorld& world, const S_TROOP_AI_IMAGE& image, S_TROOP_AI& r) {
  CopyVector(r.m_vCampaignPoint, image.m_vCampaignPoint);
  CopyVector(r.m_vTacticalPoint, image.m_vTacticalPoint);
  CopyVector(r.m_vMovePoint, image.m_vMovePoint);
  CopyVector(r.m_vStepPoint, image.m_vStepPoint);
  MendVector(r.m_vCampaignPoint);
  MendVector(r.m_vTacticalPoint);
  MendVector(r.m_vMovePoint);
  MendVector(r.m_vStepPoint);
  r.m_fStepFacing = image.m_fStepFacing;
  MendScalar(r.m_fStepFacing, 0.0f);
  r.m_dwFlags = image.m_dwFlags;
  r.m_dwCampaignTroop = image.m_dwCampaignTroop;
  r.m_dwTacticalTroop = image.m_dwTacticalTroop;
  r.m_dwMoveTroop = image.m_dwMoveTroop;
  MendIndex(r.m_dwCampaignTroop, kAiNoTroop);
  MendIndex(r.m_dwTacticalTroop, kAiNoTroop);
  MendIndex(r.m_dwMoveTroop, kAiNoTroop);
  r.m_dwCampaignOrder = image.m_dwCampaignOrder;
  r.m_dwTacticalOrder = image.m_dwTacticalOrder;
  r.m_dwMoveState = image.m_dwMoveState;
  // A bad campaign order becomes "unassigned", while the tactical order and move state below go
  // back to 0.
  MendKind(r.m_dwCampaignOrder, kLastCampaignOrder, kAiNoCampaignOrder);
  MendKind(r.m_dwTacticalOrder, kLastTroopTacticalOrder, 0u);
  MendKind(r.m_dwMoveState, kLastMoveState, 0u);
  // Any index from kAiNoTroop up gives null, so no separate mend is needed. Only the address is
  // taken, so it does not matter that the contact's own record may not be restored yet.
  r.m_pContact = image.m_dwContact < kAiNoTroop ? &world.m_TroopAi[image.m_dwContact] : nullptr;
  r.m_dwThinkCountdown = image.m_dwThinkCountdown;
  r.m_byCampaignSpot = image.m_byCampaignSpot;
  r.m_byTacticalSpot = image.m_byTacticalSpot;
  r.m_byMoveSpot = image.m_byMoveSpot;
  MendIndex(r.m_byCampaignSpot, kAiNoSpot);
  MendIndex(r.m_byTacticalSpot, kAiNoSpot);
  MendIndex(r.m_byMoveSpot, kAiNoSpot);
  r.m_byCampaignNode = image.m_byCampaignNode;
  r.m_byTacticalNode = image.m_byTacticalNode;
  r.m_byMoveNode = image.m_byMoveNode;
  r.m_byStepNode = image.m_byStepNode;
  MendIndex(r.m_byCampaignNode, kAiNoNode);
  MendIndex(r.m_byTacticalNode, kAiNoNode);
  MendIndex(r.m_byMoveNode, kAiNoNode);
  MendIndex(r.m_byStepNode, kAiNoNode);
  r.m_bySidePlan = image.m_bySidePlan;
  MendIndex(r.m_bySidePlan, kAiNoSide);
  r.m_byEngagedSeconds = image.m_byEngagedSeconds;
  r.m_byCalmThinks = image.m_byCalmThinks;
}

// Position, facing, area node and the link to the troop record are left out;
// RebuildFromBattleState takes them from the battle state's unit.
void CaptureUnit(const CBattleWorld& world, const S_UNIT_AI& r, S_UNIT_AI_IMAGE& image) {
  CopyVector(image.m_vMoveGoal, r.m_vMoveGoal);
  CopyVector(image.m_vWaypoint, r.m_vWaypoint);
  CopyVector(image.m_vPost, r.m_vPost);
  CopyVector(image.m_vStand, r.m_vStand);
  CopyVector(image.m_vStrategy, r.m_vStrategy);
  image.m_fGoalFacing = r.m_fGoalFacing;
  image.m_fStandFacing = r.m_fStandFacing;
  image.m_fFlowHeading = r.m_fFlowHeading;
  image.m_nCachedCellX = r.m_nCachedCellX;
  image.m_nCachedCellZ = r.m_nCachedCellZ;
  image.m_nAwaitedGimmick = r.m_nAwaitedGimmick;
  image.m_dwMode = r.m_dwMode;
  // Stored as an index in the unit table, like a troop's contact.
  image.m_dwTarget = RecordIndex(world.m_UnitAi, r.m_pTarget);
  for (uint32_t i = 0; i < 3; ++i) image.m_nActionSlot[i] = r.m_nActionSlot[i];
  image.m_dwFlags = r.m_dwFlags;
  image.m_dwThinkCountdown = r.m_dwThinkCountdown;
  image.m_dwBehaviourTimer = r.m_dwBehaviourTimer;
  image.m_byActionRequest = r.m_byActionRequest;
  image.m_bySidePlan = r.m_bySidePlan;
  image.m_byPlanRole = r.m_byPlanRole;
  image.m_byMoveGoalNode = r.m_byMoveGoalNode;
  image.m_byWaypointNode = r.m_byWaypointNode;
  image.m_byPostNode = r.m_byPostNode;
  image.m_byStandNode = r.m_byStandNode;
  image.m_byIdleCount = r.m_byIdleCount;
}

// Works like RestoreTroop: copy, then mend in place, with nothing written to members outside the
// image.
void RestoreUnit(CBattleWorld& world, const S_UNIT_AI_IMAGE& image, S_UNIT_AI& r) {
  CopyVector(r.m_vMoveGoal, image.m_vMoveGoal);
  CopyVector(r.m_vWaypoint, image.m_vWaypoint);
  CopyVector(r.m_vPost, image.m_vPost);
  CopyVector(r.m_vStand, image.m_vStand);
  CopyVector(r.m_vStrategy, image.m_vStrategy);
  MendVector(r.m_vMoveGoal);
  MendVector(r.m_vWaypoint);
  MendVector(r.m_vPost);
  MendVector(r.m_vStand);
  MendVector(r.m_vStrategy);
  r.m_fGoalFacing = image.m_fGoalFacing;
  r.m_fStandFacing = image.m_fStandFacing;
  r.m_fFlowHeading = image.m_fFlowHeading;
  MendScalar(r.m_fGoalFacing, 0.0f);
  MendScalar(r.m_fStandFacing, 0.0f);
  // The two facings above fall back to 0, but for the flow heading 0 would be a direction, so its
  // own "none" value is used.
  MendScalar(r.m_fFlowHeading, zeb2::kTwoPi);  // 2 pi: no heading
  r.m_nCachedCellX = image.m_nCachedCellX;
  r.m_nCachedCellZ = image.m_nCachedCellZ;
  r.m_nAwaitedGimmick = image.m_nAwaitedGimmick;
  // The number is signed, so both ends are tested: 0 to 4 stay, while -1 or 5 becomes
  // kAiNoGimmick.
  if (r.m_nAwaitedGimmick < 0 || r.m_nAwaitedGimmick >= kGimmickCarrierCount) r.m_nAwaitedGimmick = kAiNoGimmick;
  r.m_dwMode = image.m_dwMode;
  // The count is one past the last mode, hence the - 1; an unknown mode becomes mode 0.
  MendKind(r.m_dwMode, kUnitModeCount - 1, 0u);
  // Targets may point forward to units this loop has yet to restore, which is fine because only
  // the address is used.
  r.m_pTarget = image.m_dwTarget < kAiNoUnit ? &world.m_UnitAi[image.m_dwTarget] : nullptr;
  for (uint32_t i = 0; i < 3; ++i) r.m_nActionSlot[i] = image.m_nActionSlot[i];
  r.m_dwFlags = image.m_dwFlags;
  r.m_dwThinkCountdown = image.m_dwThinkCountdown;
  r.m_dwBehaviourTimer = image.m_dwBehaviourTimer;
  r.m_byActionRequest = image.m_byActionRequest;
  MendKind(r.m_byActionRequest, kLastActionRequest, 0u);
  r.m_bySidePlan = image.m_bySidePlan;
  MendIndex(r.m_bySidePlan, kAiNoSide);
  r.m_byPlanRole = image.m_byPlanRole;
  MendIndex(r.m_byPlanRole, kUnitNoPlanRole);
  r.m_byMoveGoalNode = image.m_byMoveGoalNode;
  r.m_byWaypointNode = image.m_byWaypointNode;
  r.m_byPostNode = image.m_byPostNode;
  r.m_byStandNode = image.m_byStandNode;
  MendIndex(r.m_byMoveGoalNode, kAiNoNode);
  MendIndex(r.m_byWaypointNode, kAiNoNode);
  MendIndex(r.m_byPostNode, kAiNoNode);
  MendIndex(r.m_byStandNode, kAiNoNode);
  r.m_byIdleCount = image.m_byIdleCount;
}

// Gives the three arrays one running index: general, then mailbox A, then mailbox B. With 10
// general and 4 mailbox records, index 15 would be 15 - 10 - 4 = 1 in mailbox B. Capture and
// Restore both use it, so the order in the image is the same both ways.
S_BATTLE_MESSAGE* MessageRecord(CBattleMessageQueue& queue, uint32_t i) {
  if (i < CBattleMessageQueue::kGeneralCount) return &queue.m_General[i];
  i -= CBattleMessageQueue::kGeneralCount;
  if (i < CBattleMessageQueue::kMailboxCount) return &queue.m_MailboxA[i];
  return &queue.m_MailboxB[i - CBattleMessageQueue::kMailboxCount];
}
// The cast only lets both versions share the index arithmetic; the record is handed back as const.
const S_BATTLE_MESSAGE* MessageRecord(const CBattleMessageQueue& queue, uint32_t i) {
  return MessageRecord(const_cast<CBattleMessageQueue&>(queue), i);
}

// Table A fills the first kBattleSpotTableSize places of the image and table B follows. Changing
// this order would swap the tables of existing saves.
S_BATTLE_SPOT& SpotRecord(S_BATTLE_SPOT_TABLES& spots, uint32_t i) {
  return i < kBattleSpotTableSize ? spots.m_A[i] : spots.m_B[i - kBattleSpotTableSize];
}
const S_BATTLE_SPOT& SpotRecord(const S_BATTLE_SPOT_TABLES& spots, uint32_t i) {
  return SpotRecord(const_cast<S_BATTLE_SPOT_TABLES&>(spots), i);
}

// ---- Interim save hooks ---------------------------------------------------------------------

void CaptureWorldSection(uint8_t* pBytes, uint32_t dwSize) {
  // The getter is asked at every call, because worlds come and go with battles and a stored
  // pointer would go stale.
  const CBattleWorld* pWorld = g_pfnGetWorld != nullptr ? g_pfnGetWorld() : nullptr;
  if (pWorld == nullptr) {
    zeb2::DebugPrintf("battle world snapshot: no battle world to capture\n");
    // Nothing has been written to the section's bytes at this point.
    return;
  }
  CBattleSnapshot::Capture(*pWorld, pBytes, dwSize);
}

void RestoreWorldSection(const uint8_t* pBytes, uint32_t dwSize) {
  CBattleWorld* pWorld = g_pfnGetWorld != nullptr ? g_pfnGetWorld() : nullptr;
  if (pWorld == nullptr) {
    zeb2::DebugPrintf("battle world snapshot: no battle world to restore into\n");
    // With no world there is nothing to fill, so the bytes are dropped. The world has to be
    // created before the save is restored.
    return;
  }
  CBattleSnapshot::Restore(*pWorld, pBytes, dwSize);
}

}  // namespace

// Fills the hash's tracked places so that no unit takes two of them; the first place with a number
// keeps it.
void SetTrackedUnits(COfficerSpatialHash& hash, const uint16_t (&awUnit)[COfficerSpatialHash::kTrackedCount]) {
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) {
    uint32_t dwUnit = awUnit[i];
    for (uint32_t j = 0; j < i; ++j) {
      // Compared with the stored list, not with the values already handed over: 5, 9, 5 gives 5,
      // 9, none, and 7, 7, 7 gives 7, none, none.
      if (awUnit[j] == dwUnit) dwUnit = COfficerSpatialHash::kTrackedNone;
    }
    hash.SetTrackedUnit(i, dwUnit);
  }
}

void CBattleSnapshot::Capture(const CBattleWorld& world, S_BATTLE_WORLD_SNAPSHOT* pImage) {
  // Zeroes everything first, padding included, since the member-by-member copies below do not
  // touch the gaps between members.
  std::memset(static_cast<void*>(pImage), 0, sizeof(*pImage));
  S_BATTLE_WORLD_SNAPSHOT& image = *pImage;
  image.m_dwFrameCounter = world.m_dwFrameCounter;
  for (uint32_t i = 0; i < kSnapshotSpotCount; ++i) image.m_Spot[i] = SpotRecord(world.m_Spots, i);
  for (uint32_t i = 0; i < kSnapshotMessageCount; ++i) image.m_Message[i].m_Message = *MessageRecord(world.m_Messages, i);

  const S_BASE_ASSAULT& assault = world.m_BaseAssault;
  CopyVector(image.m_BaseAssault.m_vPos, assault.m_vPos);
  image.m_BaseAssault.m_dwBase = assault.m_dwBase;
  image.m_BaseAssault.m_dwNextBase = assault.m_dwNextBase;
  image.m_BaseAssault.m_dwFrameCount = assault.m_dwFrameCount;
  image.m_BaseAssault.m_dwRunLength = assault.m_dwRunLength;
  image.m_BaseAssault.m_dwFadeLength = assault.m_dwFadeLength;

  for (uint32_t s = 0; s < kSideCount; ++s) CopySideAi(image.m_SideAi[s], world.m_SideAi[s]);
  for (uint32_t b = 0; b < kBaseCount; ++b) CopyBaseAi(image.m_BaseAi[b], world.m_BaseAi[b]);
  for (uint32_t i = 0; i < kCensusCount; ++i) image.m_Census[i] = world.m_Census[i];

  // Only the header of the attack party table goes into the image.
  const S_STANDOFF_HEADER& header = world.m_AttackParties.m_Header;
  S_STANDOFF_HEADER_IMAGE& headerImage = image.m_StandoffHeader;
  CopyVector(headerImage.m_vPos, header.m_vPos);
  headerImage.m_fFacing = header.m_fFacing;
  headerImage.m_dwAreaId = header.m_nAreaId;
  headerImage.m_dwState = header.m_nState;
  headerImage.m_dwSide = header.m_nSide;
  headerImage.m_dwFocusOfficer = header.m_nFocusOfficer;
  headerImage.m_dwStartFrame = header.m_dwStartFrame;
  headerImage.m_byCooldown = header.m_byCooldown;
  headerImage.m_byFinished = header.m_byFinished;
  headerImage.m_byAwayCount = header.m_byAwayCount;

  const COfficerSpatialHash& hash = world.m_NavMap.GetHash();
  // Of the hash, only the tracked units and the mask of near sides for each node are stored.
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) image.m_wTrackedUnit[i] = hash.GetTrackedUnit(i);
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) image.m_bySidesNear[n] = hash.GetSidesNear(n);

  for (uint32_t s = 0; s < kSideCount; ++s) image.m_SideEvent[s] = world.m_SideEvent[s];
  // The world is passed along with the record because links are looked up in its tables.
  for (uint32_t t = 0; t < kTroopCount; ++t) CaptureTroop(world, world.m_TroopAi[t], image.m_Troop[t]);
  for (uint32_t u = 0; u < kUnitCount; ++u) CaptureUnit(world, world.m_UnitAi[u], image.m_Unit[u]);
}

void CBattleSnapshot::Restore(CBattleWorld& world, const S_BATTLE_WORLD_SNAPSHOT& image) {
  world.m_dwFrameCounter = image.m_dwFrameCounter;
  for (uint32_t i = 0; i < kSnapshotSpotCount; ++i) {
    S_BATTLE_SPOT& spot = SpotRecord(world.m_Spots, i);
    // Copied into the world first and mended there, which leaves the image unchanged. The other
    // groups follow the same pattern.
    spot = image.m_Spot[i];
    MendSpot(spot);
  }
  for (uint32_t i = 0; i < kSnapshotMessageCount; ++i) {
    S_BATTLE_MESSAGE& message = *MessageRecord(world.m_Messages, i);
    message = image.m_Message[i].m_Message;
    MendMessage(message);
  }

  S_BASE_ASSAULT& assault = world.m_BaseAssault;
  CopyVector(assault.m_vPos, image.m_BaseAssault.m_vPos);
  MendVector(assault.m_vPos);
  assault.m_dwBase = image.m_BaseAssault.m_dwBase;
  MendIndex(assault.m_dwBase, kAiNoBase);
  assault.m_dwNextBase = image.m_BaseAssault.m_dwNextBase;
  // This is where the next search starts and not an optional base, so a bad value goes back to 0
  // instead of to "none".
  if (assault.m_dwNextBase >= kBaseCount) assault.m_dwNextBase = 0;
  assault.m_dwFrameCount = image.m_BaseAssault.m_dwFrameCount;
  assault.m_dwRunLength = image.m_BaseAssault.m_dwRunLength;
  assault.m_dwFadeLength = image.m_BaseAssault.m_dwFadeLength;

  for (uint32_t s = 0; s < kSideCount; ++s) {
    CopySideAi(world.m_SideAi[s], image.m_SideAi[s]);
    MendSideAi(world.m_SideAi[s]);
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    CopyBaseAi(world.m_BaseAi[b], image.m_BaseAi[b]);
    MendBaseAi(world.m_BaseAi[b]);
  }
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    world.m_Census[i] = image.m_Census[i];
    MendCensus(world.m_Census[i]);
  }

  S_STANDOFF_HEADER& header = world.m_AttackParties.m_Header;
  const S_STANDOFF_HEADER_IMAGE& headerImage = image.m_StandoffHeader;
  CopyVector(header.m_vPos, headerImage.m_vPos);
  MendVector(header.m_vPos);
  header.m_fFacing = headerImage.m_fFacing;
  MendScalar(header.m_fFacing, 0.0f);
  header.m_nAreaId = headerImage.m_dwAreaId;
  MendIndex(header.m_nAreaId, kAiNoNode);
  header.m_nState = headerImage.m_dwState;
  // As with the post kinds, last and rest are one value: any state above idle becomes idle.
  MendKind(header.m_nState, kStandoffIdle, kStandoffIdle);
  header.m_nSide = headerImage.m_dwSide;
  MendIndex(header.m_nSide, kAttackPartyNoSide);
  header.m_nFocusOfficer = headerImage.m_dwFocusOfficer;
  MendIndex(header.m_nFocusOfficer, kAttackPartyNoOfficer);
  header.m_dwStartFrame = headerImage.m_dwStartFrame;
  header.m_byCooldown = headerImage.m_byCooldown;
  header.m_byFinished = headerImage.m_byFinished;
  header.m_byAwayCount = headerImage.m_byAwayCount;

  COfficerSpatialHash& hash = world.m_NavMap.GetHash();
  SetTrackedUnits(hash, image.m_wTrackedUnit);
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    // Cleared first because marking only adds sides; marks the hash already had would otherwise
    // mix with the stored ones.
    hash.ClearSidesNear(n);
    for (uint32_t s = 0; s < kSideCount; ++s) {
      // Sets the sides one bit at a time: a mask of 3 marks sides 0 and 1. Bits past the last side
      // are never looked at, so they need no mend.
      if ((image.m_bySidesNear[n] >> s) & 1u) hash.MarkSideNear(n, s);
    }
  }

  for (uint32_t s = 0; s < kSideCount; ++s) {
    world.m_SideEvent[s] = image.m_SideEvent[s];
    // The side number is passed in so that the record gets its own index, whatever the image says.
    MendSideEvent(world.m_SideEvent[s], s);
  }
  for (uint32_t t = 0; t < kTroopCount; ++t) RestoreTroop(world, image.m_Troop[t], world.m_TroopAi[t]);
  // Restored in table order; a link to a later record is good at once because the tables do not
  // move.
  for (uint32_t u = 0; u < kUnitCount; ++u) RestoreUnit(world, image.m_Unit[u], world.m_UnitAi[u]);
}

bool CBattleSnapshot::Capture(const CBattleWorld& world, uint8_t* pBytes, uint32_t dwSize) {
  // A larger buffer is accepted and only its first kImageSize bytes are written. On false the
  // buffer is untouched.
  if (pBytes == nullptr || dwSize < kImageSize) {
    zeb2::DebugPrintf("battle world snapshot: %u bytes cannot hold the %u-byte image\n", dwSize, kImageSize);
    return false;
  }
  // The image is built in an object of its own and then copied, since a byte pointer promises no
  // alignment for the structure. It lives on the heap, which keeps a large object off the stack.
  const std::unique_ptr<S_BATTLE_WORLD_SNAPSHOT> pImage = std::make_unique<S_BATTLE_WORLD_SNAPSHOT>();
  Capture(world, pImage.get());
  std::memcpy(pBytes, pImage.get(), kImageSize);
  return true;
}

bool CBattleSnapshot::Restore(CBattleWorld& world, const uint8_t* pBytes, uint32_t dwSize) {
  // Checked before anything is written, so on false the world keeps the state it had.
  if (pBytes == nullptr || dwSize < kImageSize) {
    zeb2::DebugPrintf("battle world snapshot: %u bytes are too few for the %u-byte image\n", dwSize, kImageSize);
    return false;
  }
  const std::unique_ptr<S_BATTLE_WORLD_SNAPSHOT> pImage = std::make_unique<S_BATTLE_WORLD_SNAPSHOT>();
  // Copied into an aligned object before its members are read; the caller's bytes stay as they
  // are.
  std::memcpy(static_cast<void*>(pImage.get()), pBytes, kImageSize);
  Restore(world, *pImage);
  return true;
}

bool RegisterBattleWorldSnapshotHooks(PFN_GET_BATTLE_WORLD pfnGetWorld) {
  // Stored before the hooks are registered, so a hook that runs right afterwards already finds the
  // getter.
  g_pfnGetWorld = pfnGetWorld;
  S_INTERIM_SAVE_HOOKS hooks;
  // With a null getter neither hook function is filled in, but the section is still registered
  // with its offset and size.
  if (pfnGetWorld != nullptr) {
    hooks.pfnCapture = &CaptureWorldSection;
    hooks.pfnRestore = &RestoreWorldSection;
  }
  hooks.dwOffset = 0;
  // The same size the static_assert near the top compares with the image, so the section holds the
  // image and nothing else.
  hooks.dwSize = CInterimSave::kBattleWorldSize;
  return RegisterInterimSaveHooks(kInterimSaveBattleWorld, hooks);
}
