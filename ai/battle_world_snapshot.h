// The battle world's part of the interim save: the restartable records of the battle
// AI (troop and unit AI without what the battle state gives back, spots, messages,
// side AI and side events, base AI rows, census, stand-off header, base assault cue,
// the officer hash's tracked units and side masks, the frame counter).
//
// The image is part of the save file, so it is a fixed layout of its own: records are
// stored field by field, little-endian, with pointers replaced by the index of the
// record they name (troop 80 and unit 300 for none). Restore reads bytes that came
// from a file and puts every index, kind and state into range and every non-finite
// float back to its rest value, so a damaged save resumes a battle the AI can run.
//
// What the image leaves out (positions, facings, area nodes, troop links of units, the
// navigation map, the regions, the parameter table) is rebuilt after a restore by
// ReloadAiData and the world's relink from the battle state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ai/officer/officer_spatial_hash.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"

class CBattleWorld;

static_assert(std::endian::native == std::endian::little, "the snapshot image is stored as it lies in memory");

// One troop's AI record (128 bytes); not stored: position, facing, troop index, node.
struct S_TROOP_AI_IMAGE {
  float m_vCampaignPoint[4];
  float m_vTacticalPoint[4];
  float m_vMovePoint[4];
  float m_vStepPoint[4];
  float m_fStepFacing;
  uint32_t m_dwFlags;
  uint32_t m_dwCampaignTroop;
  uint32_t m_dwTacticalTroop;
  uint32_t m_dwMoveTroop;
  uint32_t m_dwCampaignOrder;
  uint32_t m_dwTacticalOrder;
  uint32_t m_dwMoveState;
  uint32_t m_dwContact;  // troop index of the contact troop; 80 none
  uint32_t m_dwThinkCountdown;
  uint8_t m_byCampaignSpot;
  uint8_t m_byTacticalSpot;
  uint8_t m_byMoveSpot;
  uint8_t m_byCampaignNode;
  uint8_t m_byTacticalNode;
  uint8_t m_byMoveNode;
  uint8_t m_byStepNode;
  uint8_t m_bySidePlan;
  uint8_t m_byEngagedSeconds;
  uint8_t m_byCalmThinks;
  uint8_t m_byUnused[14];
};
static_assert(sizeof(S_TROOP_AI_IMAGE) == 128);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_vTacticalPoint) == 16);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_vMovePoint) == 32);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_vStepPoint) == 48);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_fStepFacing) == 64);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwFlags) == 68);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwCampaignTroop) == 72);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwTacticalTroop) == 76);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwMoveTroop) == 80);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwCampaignOrder) == 84);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwTacticalOrder) == 88);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwMoveState) == 92);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwContact) == 96);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_dwThinkCountdown) == 100);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_byCampaignSpot) == 104);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_byCampaignNode) == 107);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_bySidePlan) == 111);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_byEngagedSeconds) == 112);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_byCalmThinks) == 113);
static_assert(offsetof(S_TROOP_AI_IMAGE, m_byUnused) == 114);

// One unit's AI record (144 bytes); not stored: position, facing, unit index, troop
// link, area node, strategy count, crossing timer.
struct S_UNIT_AI_IMAGE {
  float m_vMoveGoal[4];
  float m_vWaypoint[4];
  float m_vPost[4];
  float m_vStand[4];
  float m_vStrategy[4];
  float m_fGoalFacing;
  float m_fStandFacing;
  float m_fFlowHeading;
  int32_t m_nCachedCellX;
  int32_t m_nCachedCellZ;
  int32_t m_nAwaitedGimmick;
  uint32_t m_dwMode;
  uint32_t m_dwTarget;  // unit index of the watched unit; 300 none
  int32_t m_nActionSlot[3];
  uint32_t m_dwFlags;
  uint32_t m_dwThinkCountdown;
  uint32_t m_dwBehaviourTimer;
  uint8_t m_byActionRequest;
  uint8_t m_bySidePlan;
  uint8_t m_byPlanRole;
  uint8_t m_byMoveGoalNode;
  uint8_t m_byWaypointNode;
  uint8_t m_byPostNode;
  uint8_t m_byStandNode;
  uint8_t m_byIdleCount;
};
static_assert(sizeof(S_UNIT_AI_IMAGE) == 144);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_vWaypoint) == 16);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_vPost) == 32);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_vStand) == 48);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_vStrategy) == 64);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_fGoalFacing) == 80);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_fStandFacing) == 84);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_fFlowHeading) == 88);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_nCachedCellX) == 92);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_nCachedCellZ) == 96);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_nAwaitedGimmick) == 100);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_dwMode) == 104);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_dwTarget) == 108);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_nActionSlot) == 112);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_dwFlags) == 124);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_dwThinkCountdown) == 128);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_dwBehaviourTimer) == 132);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_byActionRequest) == 136);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_byMoveGoalNode) == 139);
static_assert(offsetof(S_UNIT_AI_IMAGE, m_byIdleCount) == 143);

// One message record (64 bytes): the record's fields, then four unused bytes.
struct S_BATTLE_MESSAGE_IMAGE {
  S_BATTLE_MESSAGE m_Message;
  uint8_t m_byUnused[4];
};
static_assert(sizeof(S_BATTLE_MESSAGE) == 60);
static_assert(offsetof(S_BATTLE_MESSAGE, m_dwAddressee) == 16);
static_assert(offsetof(S_BATTLE_MESSAGE, m_dwState) == 36);
static_assert(offsetof(S_BATTLE_MESSAGE, m_dwLifetime) == 40);
static_assert(offsetof(S_BATTLE_MESSAGE, m_byDecided) == 47);
static_assert(offsetof(S_BATTLE_MESSAGE, m_dwClaimant) == 48);
static_assert(sizeof(S_BATTLE_MESSAGE_IMAGE) == 64);

// The stand-off header (48 bytes; the last five unused).
struct S_STANDOFF_HEADER_IMAGE {
  float m_vPos[4];
  float m_fFacing;
  uint32_t m_dwAreaId;  // 128 none
  uint32_t m_dwState;   // 0 ring, 1 line, 2 idle
  uint32_t m_dwSide;    // 3 none
  uint32_t m_dwFocusOfficer;  // 150 none
  uint32_t m_dwStartFrame;
  uint8_t m_byCooldown;
  uint8_t m_byFinished;
  uint8_t m_byAwayCount;
  uint8_t m_byUnused[5];
};
static_assert(sizeof(S_STANDOFF_HEADER_IMAGE) == 48);
static_assert(offsetof(S_STANDOFF_HEADER_IMAGE, m_dwStartFrame) == 36);
static_assert(offsetof(S_STANDOFF_HEADER_IMAGE, m_byCooldown) == 40);

// The base assault cue (48 bytes; the last twelve unused).
struct S_BASE_ASSAULT_IMAGE {
  float m_vPos[4];
  uint32_t m_dwBase;  // 20 none
  uint32_t m_dwNextBase;
  uint32_t m_dwFrameCount;
  uint32_t m_dwRunLength;
  uint32_t m_dwFadeLength;
  uint8_t m_byUnused[12];
};
static_assert(sizeof(S_BASE_ASSAULT_IMAGE) == 48);
static_assert(offsetof(S_BASE_ASSAULT_IMAGE, m_dwFadeLength) == 32);

inline constexpr uint32_t kSnapshotSpotCount = 2 * kBattleSpotTableSize;  // 16
inline constexpr uint32_t kSnapshotMessageCount =
    CBattleMessageQueue::kGeneralCount + 2 * CBattleMessageQueue::kMailboxCount;  // 92

// The whole image: 68,556 bytes, the battle world's section of the interim save.
struct S_BATTLE_WORLD_SNAPSHOT {
  S_TROOP_AI_IMAGE m_Troop[kTroopCount];
  S_UNIT_AI_IMAGE m_Unit[kUnitCount];
  S_BATTLE_SPOT m_Spot[kSnapshotSpotCount];  // table A, then table B
  S_BATTLE_MESSAGE_IMAGE m_Message[kSnapshotMessageCount];  // general, mailbox A, mailbox B
  S_STANDOFF_HEADER_IMAGE m_StandoffHeader;
  S_BASE_ASSAULT_IMAGE m_BaseAssault;
  S_SIDE_AI m_SideAi[kSideCount];
  S_SIDE_EVENT m_SideEvent[kSideCount];
  uint32_t m_dwFrameCounter;
  S_BASE_AI m_BaseAi[kBaseCount];
  uint16_t m_wTrackedUnit[COfficerSpatialHash::kTrackedCount];  // the officer hash's tracked units; 300 free
  uint8_t m_bySidesNear[kAreaNodeCount];   // the officer hash's side masks per area node
  S_AREA_PRESENCE m_Census[kCensusCount];
};
static_assert(sizeof(S_BATTLE_WORLD_SNAPSHOT) == 68556);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_Unit) == 10240);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_Spot) == 53440);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_Message) == 54208);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_StandoffHeader) == 60096);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_BaseAssault) == 60144);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_SideAi) == 60192);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_SideEvent) == 65136);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_dwFrameCounter) == 65172);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_BaseAi) == 65176);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_wTrackedUnit) == 67496);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_bySidesNear) == 67528);
static_assert(offsetof(S_BATTLE_WORLD_SNAPSHOT, m_Census) == 67656);
static_assert(std::is_trivially_copyable_v<S_BATTLE_WORLD_SNAPSHOT>);

class CBattleSnapshot {
 public:
  static constexpr uint32_t kImageSize = sizeof(S_BATTLE_WORLD_SNAPSHOT);

  // World to image. Every byte of the image is written (unused bytes zero).
  static void Capture(const CBattleWorld& world, S_BATTLE_WORLD_SNAPSHOT* pImage);
  // Image to world, with the range mends; the fields the image does not hold keep
  // what the world had.
  static void Restore(CBattleWorld& world, const S_BATTLE_WORLD_SNAPSHOT& image);

  // The same over save bytes. Capture writes nothing and Restore changes nothing
  // (false) when fewer than kImageSize bytes are given.
  static bool Capture(const CBattleWorld& world, uint8_t* pBytes, uint32_t dwSize);
  static bool Restore(CBattleWorld& world, const uint8_t* pBytes, uint32_t dwSize);
};

// Puts the officer hash's tracked units back slot for slot; units of 300 and above,
// and repeats of a unit already placed, leave their slot free.
void SetTrackedUnits(COfficerSpatialHash& hash, const uint16_t (&awUnit)[COfficerSpatialHash::kTrackedCount]);

// The battle world the snapshot hooks work on; null while no battle runs.
using PFN_GET_BATTLE_WORLD = CBattleWorld* (*)();

// Registers Capture and Restore as the interim save's battle-world hooks, reaching the
// world through pfnGetWorld; null removes them. Without a world a capture leaves the
// section zero and a restore changes nothing (each says so in debug output).
bool RegisterBattleWorldSnapshotHooks(PFN_GET_BATTLE_WORLD pfnGetWorld);
