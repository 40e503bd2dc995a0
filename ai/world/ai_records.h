// The runtime records of the troop, unit, base and side AI that the battle world holds:
// the AI half of each troop and unit of the battle state, the base AI rows with their
// gate entries and the side AI with its posts. Data only; the operations that run them
// live with their own parts. A default-built record holds its reset values.
//
// Records that hold pointers are in memory only. The side AI and the base AI rows hold
// none and are laid out as the snapshot stores them: they are their own images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "battle/records/battle_limits.h"
#include "engine/system/math_values.h"

struct S_TROOP_AI;

// None values of the AI records.
inline constexpr uint32_t kAiNoTroop = kTroopCount;        // 80
inline constexpr uint32_t kAiNoUnit = kUnitCount;          // 300
inline constexpr uint32_t kAiNoOfficer = kOfficerEntryCount;  // 150
inline constexpr uint8_t kAiNoNode = 128;
inline constexpr uint8_t kAiNoBase = 20;
inline constexpr uint8_t kAiNoSide = 3;
inline constexpr uint8_t kAiNoSpot = 100;
inline constexpr uint32_t kAiNoTacticalOrder = 14;
inline constexpr uint32_t kAiNoCampaignOrder = 9;
inline constexpr uint32_t kAiNoSideEvent = 7;
inline constexpr int32_t kAiNoGimmick = 999;

// ---- Troop AI -------------------------------------------------------------------------

// Bits of S_TROOP_AI::m_dwFlags.
enum : uint32_t {
  kTroopAiActive = 1u << 0,
  kTroopAiInContact = 1u << 1,
  kTroopAiContactStep = 1u << 2,
  kTroopAiPlayerEngaged = 1u << 4,
  kTroopAiInSideEvent = 1u << 5,
  kTroopAiDecisionStep = 1u << 6,
  kTroopAiGradeRaised = 1u << 7,
  kTroopAiCallBit = 1u << 16,
  kTroopAiNoTarget = 1u << 17,
  kTroopAiAllLinksAdvance = 1u << 18,
  kTroopAiSentToPlayer = 1u << 19,
  kTroopAiPlayerDuel = 1u << 20,
};

// Movement state of a troop heading for a base, whose units count as away from the
// area nodes they pass.
inline constexpr uint32_t kTroopMoveToBase = 9;

// The AI half of one troop: its three order layers (campaign, tactical, movement), each
// a kind or state with a target troop, spot, node and point, and the step its units
// walk to now.
struct S_TROOP_AI {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vCampaignPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vTacticalPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vMovePoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vStepPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_fFacing = 0.0f;      // yaw, atan2(dx, dz)
  float m_fStepFacing = 0.0f;  // facing to take at the step target
  uint32_t m_dwTroop = 0;      // 0-79
  uint32_t m_dwCampaignTroop = kAiNoTroop;
  uint32_t m_dwTacticalTroop = kAiNoTroop;
  uint32_t m_dwMoveTroop = kAiNoTroop;
  uint32_t m_dwCampaignOrder = kAiNoCampaignOrder;  // 0-8; 9 unassigned
  uint32_t m_dwTacticalOrder = 0;                   // 0-13
  uint32_t m_dwMoveState = 0;                       // 0-12
  S_TROOP_AI* m_pContact = nullptr;  // hostile troop its units fight
  uint32_t m_dwFlags = 0;            // kTroopAi... bits
  uint32_t m_dwThinkCountdown = 0;   // troop index mod 12 at reset
  uint8_t m_byCampaignSpot = kAiNoSpot;
  uint8_t m_byTacticalSpot = kAiNoSpot;  // base index for tactical kinds 10 and 11
  uint8_t m_byMoveSpot = kAiNoSpot;      // base index for movement states 9 and 10
  uint8_t m_byNode = kAiNoNode;          // current area node; 0 outside every area
  uint8_t m_byCampaignNode = kAiNoNode;
  uint8_t m_byTacticalNode = kAiNoNode;
  uint8_t m_byMoveNode = kAiNoNode;
  uint8_t m_byStepNode = kAiNoNode;
  uint8_t m_bySidePlan = kAiNoSide;
  uint8_t m_byEngagedSeconds = 0;
  uint8_t m_byCalmThinks = 255;  // saturates
};

// ---- Unit AI --------------------------------------------------------------------------

// Bits of S_UNIT_AI::m_dwFlags.
enum : uint32_t {
  kUnitAiActive = 1u << 0,
  kUnitAiHasTarget = 1u << 1,
  kUnitAiThinkNow = 1u << 2,
  kUnitAiMoving = 1u << 3,
  kUnitAiCachedCell = 1u << 4,
  kUnitAiWallPost = 1u << 5,
  kUnitAiOneWayEntry = 1u << 6,
  kUnitAiFarFromTroop = 1u << 7,
  kUnitAiPartyArea = 1u << 9,
  kUnitAiBlockedAhead = 1u << 10,
  kUnitAiPostUnreachable = 1u << 11,
  kUnitAiLongIdle = 1u << 12,
  kUnitAiAmbush = 1u << 13,
  kUnitAiAmbushMarked = 1u << 14,
  kUnitAiGuarding = 1u << 15,
  kUnitAiStuck = 1u << 16,
  kUnitAiAtSpot = 1u << 17,
};

// Behaviour modes 0-16; 17 keeps the current mode.
inline constexpr uint32_t kUnitModeCount = 17;
inline constexpr uint32_t kUnitModeKeep = 17;
inline constexpr uint8_t kUnitNoPlanRole = 6;

// The AI half of one unit: where its behaviour sends it, the points it reserves and
// the enemy it watches.
struct S_UNIT_AI {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vMoveGoal[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vWaypoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vPost[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vStand[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vStrategy[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // the unit strategy AI's
  float m_fFacing = 0.0f;
  float m_fGoalFacing = 0.0f;
  float m_fStandFacing = 0.0f;
  float m_fFlowHeading = zeb2::kTwoPi;  // 2 pi: none
  int32_t m_nCachedCellX = 0;
  int32_t m_nCachedCellZ = 0;
  uint32_t m_dwUnit = 0;  // 0-299
  S_TROOP_AI* m_pTroopAi = nullptr;
  int32_t m_nAwaitedGimmick = kAiNoGimmick;
  uint32_t m_dwMode = 0;  // 0-16
  S_UNIT_AI* m_pTarget = nullptr;
  int32_t m_nActionSlot[3] = {-1, -1, -1};
  uint32_t m_dwFlags = 0;          // kUnitAi... bits
  uint32_t m_dwThinkCountdown = 0;  // unit index mod 36 at start
  uint32_t m_dwBehaviourTimer = 0;
  uint8_t m_byActionRequest = 0;  // 0-4
  uint8_t m_bySidePlan = kAiNoSide;
  uint8_t m_byPlanRole = kUnitNoPlanRole;
  uint8_t m_byNode = kAiNoNode;
  uint8_t m_byMoveGoalNode = kAiNoNode;
  uint8_t m_byWaypointNode = kAiNoNode;
  uint8_t m_byPostNode = kAiNoNode;
  uint8_t m_byStandNode = kAiNoNode;
  uint8_t m_byIdleCount = 0;
  uint8_t m_byStrategyCount = 0;
  uint8_t m_byCrossingTimer = 0;
};

// ---- Side workers, base AI rows, side AI ------------------------------------------------

// One soldier at a post; all three none when the place is empty.
struct S_SIDE_WORKER {
  uint16_t m_wUnit = static_cast<uint16_t>(kAiNoUnit);
  uint16_t m_wOfficer = static_cast<uint16_t>(kAiNoOfficer);
  uint16_t m_wMember = 30;
};
inline constexpr uint32_t kPostWorkerCount = 4;

// One gate of a base as its base AI row keeps it.
struct S_BASE_GATE_AI {
  S_SIDE_WORKER m_Worker[kPostWorkerCount];
  uint8_t m_byBase = kAiNoBase;
  uint8_t m_byGate = 0;    // 0-3
  uint8_t m_byActive = 0;  // the base has this gate
  uint8_t m_byIdle = 0;
};

inline constexpr uint32_t kBaseGateCount = 4;

struct S_BASE_AI {
  S_BASE_GATE_AI m_Gate[kBaseGateCount];
  uint8_t m_byBase = kAiNoBase;
  uint8_t m_byThreatenedGates = 0;  // bit g: gate g threatened
  uint8_t m_byActive = 0;
};

// Post flags (slots and assignments).
enum : uint8_t {
  kSidePostActive = 1u << 0,
  kSidePostClosed = 1u << 1,
  kSidePostEngaged = 1u << 2,
};
inline constexpr uint8_t kSidePostNoKind = 6;

// A post for a plan target of kind 0 to 4.
struct S_SIDE_AI_SLOT {
  S_SIDE_WORKER m_Worker[kPostWorkerCount];
  uint8_t m_byKind = kSidePostNoKind;
  uint8_t m_byPlan = kAiNoSide;
  uint8_t m_byTarget = 0;
  uint8_t m_byFlags = 0;     // kSidePost... bits
  uint8_t m_byCooldown = 0;  // whole seconds
};

// A post for a kind-5 target, with its two place offers and its fire cycle.
struct S_SIDE_AI_ASSIGNMENT {
  S_SIDE_WORKER m_Worker[kPostWorkerCount];
  uint8_t m_byKind = kSidePostNoKind;
  uint8_t m_byPlan = kAiNoSide;
  uint8_t m_byTarget = 0;
  uint8_t m_byFlags = 0;
  uint8_t m_byCooldown = 0;
  int32_t m_nFirstPlaces = 0;
  int32_t m_nFirstNumber = -1;
  int32_t m_nSecondPlaces = 0;
  int32_t m_nSecondNumber = -1;
  uint8_t m_byFireCountdown = 255;  // frames; 255 idle
  uint8_t m_bySeenAction127 = 0;
  uint8_t m_bySeenAction128 = 0;
  uint8_t m_bySeenAction3 = 0;
};

// Side AI flags.
enum : uint8_t {
  kSideAiActive = 1u << 0,
  kSideAiStarted = 1u << 1,
  kSideAiDefendersAbsent = 1u << 2,
};

// The side's runtime half of its side plan: one post for each plan target.
struct S_SIDE_AI {
  static constexpr uint32_t kAssignmentCount = 20;  // kind 5, plan targets 20-39
  static constexpr uint32_t kKind0Count = 4;        // plan targets 6-9
  static constexpr uint32_t kKind2Count = 4;        // plan targets 2-5
  static constexpr uint32_t kKind3Count = 10;       // plan targets 10-19

  S_SIDE_AI_ASSIGNMENT m_Assignment[kAssignmentCount];
  S_SIDE_AI_SLOT m_Kind4;  // plan target 0
  S_SIDE_AI_SLOT m_Kind0[kKind0Count];
  S_SIDE_AI_SLOT m_Kind1;  // plan target 1
  S_SIDE_AI_SLOT m_Kind2[kKind2Count];
  S_SIDE_AI_SLOT m_Kind3[kKind3Count];
  uint32_t m_dwStartCount = 0;
  uint8_t m_byPlan = kAiNoSide;
  uint8_t m_byRolesHandedOut = 0;
  uint8_t m_byFlags = 0;  // kSideAi... bits
};

static_assert(sizeof(S_SIDE_WORKER) == 6);
static_assert(sizeof(S_BASE_GATE_AI) == 28);
static_assert(sizeof(S_BASE_AI) == 116);
static_assert(offsetof(S_BASE_AI, m_byBase) == 112);
static_assert(sizeof(S_SIDE_AI_SLOT) == 30);
static_assert(sizeof(S_SIDE_AI_ASSIGNMENT) == 52);
static_assert(offsetof(S_SIDE_AI_ASSIGNMENT, m_nFirstPlaces) == 32);
static_assert(offsetof(S_SIDE_AI_ASSIGNMENT, m_byFireCountdown) == 48);
static_assert(sizeof(S_SIDE_AI) == 1648);
static_assert(offsetof(S_SIDE_AI, m_Kind4) == 1040);
static_assert(offsetof(S_SIDE_AI, m_dwStartCount) == 1640);
static_assert(offsetof(S_SIDE_AI, m_byFlags) == 1646);
static_assert(std::is_trivially_copyable_v<S_SIDE_AI>);
static_assert(std::is_trivially_copyable_v<S_BASE_AI>);
