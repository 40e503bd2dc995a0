// The battle world's tables of places and notices: the area census, the battle spots,
// the stage's region entries, the message queue's records, the route query cache's
// entries, the side events, the base assault cue and the AI parameter rows. Data only;
// a default-built record holds its free or reset values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ai/world/ai_records.h"
#include "battle/core/area_grid.h"

// ---- Area census ------------------------------------------------------------------------

inline constexpr uint32_t kCensusCount = 100;

// Who stands at, and who heads for, one area node; records 0-19 are the census of
// bases 0-19.
struct S_AREA_PRESENCE {
  uint8_t m_byNode = kAiNoNode;  // 128 and above: unused record
  uint8_t m_byBaseSide = kAiNoSide;
  uint8_t m_byPlanMarks = 0;  // bit s: side s's plan centres nearest here
  uint8_t m_byPresent[kSideCount] = {0, 0, 0};
  uint8_t m_byHeading[kSideCount] = {0, 0, 0};
};
static_assert(sizeof(S_AREA_PRESENCE) == 9);

// ---- Battle spots -----------------------------------------------------------------------

inline constexpr uint32_t kBattleSpotTableSize = 8;

// A point where officers gather in numbered places.
struct S_BATTLE_SPOT {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwFirstPlaces = 0;
  int32_t m_nFirstNumber = -1;
  uint32_t m_dwSecondPlaces = 0;
  int32_t m_nSecondNumber = -1;
  float m_fFacing = 0.0f;
  int32_t m_nKey = -1;  // area cell x * 100 + cell z
  uint32_t m_dwLastTouch = 0;
  uint8_t m_byNode = kAiNoNode;  // 128: free record
  uint8_t m_byFirstCount = 0;
  uint8_t m_bySecondCount = 0;
  uint8_t m_byThirdCount = 0;
};
static_assert(sizeof(S_BATTLE_SPOT) == 48);
static_assert(offsetof(S_BATTLE_SPOT, m_nKey) == 36);
static_assert(offsetof(S_BATTLE_SPOT, m_byNode) == 44);

// Table A (officer-made spots) then table B (base and node spots).
struct S_BATTLE_SPOT_TABLES {
  S_BATTLE_SPOT m_A[kBattleSpotTableSize];
  S_BATTLE_SPOT m_B[kBattleSpotTableSize];
};

// All 16 records back to their free values.
void ResetBattleSpotTables(S_BATTLE_SPOT_TABLES* pTables);
// The first record of the table in use (node below 128) with the key; null when none.
S_BATTLE_SPOT* FindBattleSpotA(S_BATTLE_SPOT_TABLES* pTables, int32_t nKey);
S_BATTLE_SPOT* FindBattleSpotB(S_BATTLE_SPOT_TABLES* pTables, int32_t nKey);

// ---- Region entries (file and memory alike) ----------------------------------------------

inline constexpr uint32_t kRegionEntryCount = 8;
inline constexpr uint8_t kRegionKindGate = 0;
inline constexpr uint8_t kRegionKindPassage = 1;
inline constexpr uint8_t kRegionKindRegion = 2;
inline constexpr uint8_t kRegionListEnd = 255;

// A stage gate, passage or region: two points (in hundreds of units) and two
// rectangles of area cells, both bounds included.
struct S_REGION_ENTRY {
  uint16_t m_wPointA[2];  // x, z
  uint16_t m_wPointB[2];
  uint8_t m_byRectA[4];  // lowest x, lowest z, highest x, highest z
  uint8_t m_byRectB[4];
  uint8_t m_byKind;  // kRegionKind...; 255 ends the list
  uint8_t m_byUnused[15];
};
static_assert(sizeof(S_REGION_ENTRY) == 32);
static_assert(offsetof(S_REGION_ENTRY, m_byRectA) == 8);
static_assert(offsetof(S_REGION_ENTRY, m_byRectB) == 12);
static_assert(offsetof(S_REGION_ENTRY, m_byKind) == 16);
static_assert(std::is_trivially_copyable_v<S_REGION_ENTRY>);

// ---- Battle messages ------------------------------------------------------------------------

inline constexpr uint32_t kBattleMessageFree = 3;

// An order or notice for troops. Posters fill the fields up to the decided byte; the
// claimant, score and age are the queue's.
struct S_BATTLE_MESSAGE {
  float m_vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwAddressee = kAiNoTroop;  // 80: any troop of the side
  uint32_t m_dwCampaignOrder = kAiNoCampaignOrder;
  uint32_t m_dwTacticalOrder = kAiNoTacticalOrder;
  uint32_t m_dwTargetTroop = kAiNoTroop;
  uint32_t m_dwSideEvent = kAiNoSideEvent;
  uint32_t m_dwState = kBattleMessageFree;
  uint32_t m_dwLifetime = 0;  // frames
  uint8_t m_bySide = kAiNoSide;
  uint8_t m_byTargetSpot = kAiNoSpot;
  uint8_t m_byTargetNode = kAiNoNode;
  uint8_t m_byDecided = 0;
  uint32_t m_dwClaimant = kAiNoTroop;
  uint32_t m_dwClaimScore = 0;
  uint32_t m_dwAge = 0;
};
static_assert(offsetof(S_BATTLE_MESSAGE, m_bySide) == 44);
static_assert(offsetof(S_BATTLE_MESSAGE, m_dwAge) == 56);

// The message queue's records: general records, then the two mailbox blocks, record t
// of a block belonging to troop t.
class CBattleMessageQueue {
 public:
  static constexpr uint32_t kGeneralCount = 20;
  static constexpr uint32_t kMailboxCount = kScenarioTroopCount;  // 36

  // Every record of the three blocks back to its free state.
  void Reset();
  // A message for troop t below 36 overwrites mailbox record t (of the first block for
  // a campaign order below 9, else of the second), keeping the record's claimant, score
  // and age. Any other goes to the first free general record, put to its free state
  // first; false when none is free.
  bool Post(const S_BATTLE_MESSAGE& message);
  // Once a frame: every live record one frame older, or free once its age has reached
  // its lifetime.
  void Update();

  S_BATTLE_MESSAGE m_General[kGeneralCount];
  S_BATTLE_MESSAGE m_MailboxA[kMailboxCount];
  S_BATTLE_MESSAGE m_MailboxB[kMailboxCount];
};

// ---- Route query cache --------------------------------------------------------------------

// One remembered route answer; from or to node 128: no answer held.
struct S_ROUTE_QUERY {
  uint32_t m_dwResultX = 0;
  uint32_t m_dwResultZ = 0;
  uint8_t m_byResultNode = kAiNoNode;
  int32_t m_nStartKey[2] = {0, 0};
  int32_t m_nTargetKey[2] = {0, 0};
  uint8_t m_byFromNode = kAiNoNode;
  uint8_t m_byToNode = kAiNoNode;
  uint8_t m_byAllLinks = 0;
  uint8_t m_byStrict = 0;
  uint8_t m_byFinder = 0;
  S_ROUTE_QUERY* m_pNext = nullptr;  // next entry of the ring
};

// A question to the exit-cell lists: leave the from node toward the next node on the
// way to the to node, from the start cell with the target cell in view.
struct S_EXIT_QUERY {
  uint32_t m_dwFrom;
  uint32_t m_dwNext;
  uint32_t m_dwTo;
  S_AREA_CELL_COORDS m_Start;
  S_AREA_CELL_COORDS m_Target;
  bool m_bAllLinks;
  bool m_bStrict;
  bool m_bFinder;  // the exit finder that ignores the cells' way-out marks
};

class CNavigationMap;

// The recent answers of the waypoint finders: six rings of 16 entries, each head its
// ring's oldest entry, emptied whenever the route tables change. Lists 0-3 hold exit
// cells toward the next node by quarter of the map (start x / 48 + 2 * (start z / 48)),
// keyed by 5 x 5-cell blocks so that movers close together share one answer; list 4
// exit cells for a mover with a heading, list 5 the best cell of one node, both keyed
// by the exact cells. A miss runs the finder into the ring's oldest entry. The rings
// link the object's own entries, so it is never copied.
//
// The lookups run the path searches of route/ and are defined there, beside the
// waypoint finders (route_query_cache.cpp).
class CRouteQueryCache {
 public:
  static constexpr uint32_t kListCount = 6;
  static constexpr uint32_t kListSize = 16;
  static constexpr uint32_t kHeadingList = 4;
  static constexpr uint32_t kNodeCellList = 5;

  CRouteQueryCache() { Clear(); }
  CRouteQueryCache(const CRouteQueryCache&) = delete;
  CRouteQueryCache& operator=(const CRouteQueryCache&) = delete;

  // Every entry emptied (no answer), each ring relinked in memory order and its head
  // at the ring's first entry.
  void Clear();

  // List 5: the best cell of the node from the start toward the target (the water
  // current heeded unless bFinder). False with the start when there is none.
  bool FindOrAdd(const CNavigationMap& map, uint32_t dwNode, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target,
                 bool bStrict, bool bFinder, S_AREA_CELL_COORDS* pOut);
  // Lists 0-3: the exit cell of the from node toward the next node. False with the
  // start when there is none.
  bool FindOrAddExitCell(const CNavigationMap& map, const S_EXIT_QUERY& query, S_AREA_CELL_COORDS* pOut);
  // List 4: the exit cell nearest the start within pi/2 of the heading; a remembered
  // cell behind the heading is no answer.
  bool FindOrAddExitCellInArc(const CNavigationMap& map, const S_EXIT_QUERY& query, float fHeading,
                              S_AREA_CELL_COORDS* pOut);

  S_ROUTE_QUERY m_Entry[kListCount][kListSize];
  S_ROUTE_QUERY* m_pHead[kListCount] = {};
};

// ---- Side events ----------------------------------------------------------------------------

// The running side event of one side.
struct S_SIDE_EVENT {
  uint32_t m_dwGauge = 0;      // 0-9000
  uint32_t m_dwRemaining = 0;  // seconds
  uint8_t m_bySide = 0;
  uint8_t m_byKind = static_cast<uint8_t>(kAiNoSideEvent);  // 1-6; 7 none
  uint8_t m_byFlags = 0;       // bit 0 confirmed, bit 1 a kind 5 or 6 succeeded
  uint8_t m_bySuccesses = 0;
};
static_assert(sizeof(S_SIDE_EVENT) == 12);

// The side event of side s at battle start: gauge and time 0, no kind (7), no flags,
// no successes.
void ResetSideEvent(S_SIDE_EVENT* pEvent, uint32_t dwSide);

// ---- Base assault -------------------------------------------------------------------------

// The cue of the base assault.
struct S_BASE_ASSAULT {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwBase = kAiNoBase;  // 20 none
  uint32_t m_dwNextBase = 0;      // 0-19
  uint32_t m_dwFrameCount = 0;
  uint32_t m_dwRunLength = 0;
  uint32_t m_dwFadeLength = 0;
};

// ---- AI parameter rows ----------------------------------------------------------------------

inline constexpr uint32_t kAiParamRowCount = 374;
inline constexpr uint32_t kAiParamSetARow = 22;
inline constexpr uint32_t kAiParamSetBRow = 198;

// One row of the AI parameter table: 29 byte columns, the rest unread.
struct S_AI_PARAM_ROW {
  uint8_t m_byColumn[32];
};
static_assert(sizeof(S_AI_PARAM_ROW) == 32);
static_assert(sizeof(S_AI_PARAM_ROW) * kAiParamRowCount == 11968);
