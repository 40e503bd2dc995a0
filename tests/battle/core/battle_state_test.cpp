/*
 * Builds the battle state block on a test heap and checks its contract from creation to
 * destruction. The main fixture creates one block per test and destroys it afterwards, so the
 * tests share no changes made to it. One test walks a table of field getters over the arrays of
 * the fresh block and compares the results with expected defaults. Others drain and refill the
 * free-index rings, fill and reset the lists embedded in records, and query which sides are
 * hostile. The last two cover the single global block: a second creation is refused, destruction
 * gives the memory back, and creation on a heap that is too small yields null.
 */
#include "battle/core/battle_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "tests/battle/records/battle_heap_fixture.h"

namespace {

// Gives each test a freshly created block. The block is reached both through the member pointer
// and through GetBattleState(), and the two must agree for the tests that compare member queries
// with the free functions.
class BattleStateTest : public BattleHeapTest {
 protected:
  // Asks for the block's size plus 64 KiB of slack, rounded down to a multiple of 16 by the
  // integer division: a sum of 100 would become 96. The slack leaves the block room even after the
  // rounding.
  BattleStateTest() : BattleHeapTest((sizeof(CBattleState) + 64 * 1024) / 16 * 16) {}
  // The base set-up goes first because creation draws on the game heap. A failed ASSERT here makes
  // GoogleTest skip the test body, so the tests can use the block without checking the pointer
  // again.
  void SetUp() override {
    BattleHeapTest::SetUp();
    // A block left behind by an earlier test would make the creation below return null, since a
    // second block is refused. Checking first tells that case apart from a real creation failure.
    ASSERT_EQ(GetBattleState(), nullptr);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
  }
  // Runs in the reverse order of SetUp, so the block goes back to the heap before the base fixture
  // takes its part down. It also runs when SetUp failed, which relies on DestroyBattleState
  // accepting that no block exists.
  void TearDown() override {
    DestroyBattleState();
    BattleHeapTest::TearDown();
  }

  // Not to be deleted through this pointer: DestroyBattleState finds the block by itself. The
  // pointer is stale after a destroy until a new block is assigned, as the lifetime test does.
  CBattleState* m_pState = nullptr;
};

// One field of one kind of record, read from every record of its array.
struct S_DEFAULT {
  // Label used only in failure messages; nothing looks a field up by it.
  const char* m_pszField;
  // The getter is called with indices 0 to count - 1, so a count above the array's length would
  // read past it. Single fields use 1. The unit is whatever the getter indexes: the playable bits
  // use 42 * 8 = 336, one call for each bit.
  uint32_t m_dwCount;
  // A plain function pointer, which a lambda converts to only when it captures nothing. A getter
  // can therefore use its two parameters and constants, but no local state.
  double (*m_pfnGet)(const CBattleState&, uint32_t);
  // One type for integers, floats and truth values. A double holds every 32-bit integer exactly,
  // so the test can compare with == and needs no tolerance.
  double m_dExpected;
};

// Turns an expression over s and i into one table row. The cast to void keeps rows that ignore i
// free of unused-parameter warnings. A comparison becomes 0 or 1 through the double return type. A
// comma in the expression outside parentheses would split the macro's arguments.
#define FIELD(name, count, expr, expected) \
  S_DEFAULT { name, count, [](const CBattleState& s, uint32_t i) -> double { (void)i; return expr; }, expected }

// Many defaults equal the record count of the array they index, one past its last record, and so
// mean "none": 80 for a troop, 300 for a unit, 150 for an officer entry, 128 for a node. If such
// an array changes size, these values change with it. Some rows fold fields together: the base
// word pair gives 9 * 10 + 9 = 99. In the playable bits, bit 40 is bit 0 of byte 5 and the last
// one set; bit 41 beside it is clear. Route row 1 is read from column 127 downwards.
const S_DEFAULT kDefaults[] = {
    // the block
    FIELD("scenario file", 1, s.m_ScenarioFile.m_pbyData != nullptr || s.m_ScenarioFile.m_bOwned, 0),
    FIELD("scenario file size", 1, s.m_dwScenarioFileSize, 0),
    FIELD("work block", 1, s.m_pWork != nullptr, 0),
    FIELD("task counter", 1, s.m_dwTaskCounter, 0),
    FIELD("roster unit type", 10, s.m_Roster[i].m_dwUnitType, 467),
    FIELD("roster variant", 10, s.m_Roster[i].m_dwVariant, 0),
    FIELD("unit-type list capacity", 1, s.m_UnitTypes.m_dwCapacity, 467),
    FIELD("unit-type list count", 1, s.m_UnitTypes.m_dwCount, 0),
    FIELD("unit-type list over the block", 1, s.m_UnitTypes.m_pElement == s.m_adwUnitTypeStorage, 1),
    FIELD("free officer entries", 1, s.m_SpawnPools.m_FreeOfficerEntries.m_dwCount, 150),
    FIELD("free units", 1, s.m_SpawnPools.m_FreeUnits.m_dwCount, 300),
    FIELD("spare troops", 1, s.m_SpawnPools.m_SpareTroops.m_dwCount, 24),
    // sides
    FIELD("side index", 3, s.m_Side[i].m_dwIndex, 3),
    FIELD("side team", 3, s.m_Side[i].m_dwTeam, 3),
    FIELD("side army", 3, s.m_Side[i].m_dwArmy, 17),
    FIELD("side hostile mask", 3, s.m_Side[i].m_dwHostileMask, 0),
    FIELD("side commander troop", 3, s.m_Side[i].m_dwCommanderTroop, 36),
    FIELD("side attribute A", 3, s.m_Side[i].m_dwAttributeA, 6),
    FIELD("side attribute B", 3, s.m_Side[i].m_dwAttributeB, 4),
    FIELD("side appearance", 3, s.m_Side[i].m_dwAppearance, 18),
    FIELD("side attribute D", 3, s.m_Side[i].m_dwAttributeD, 24),
    FIELD("side marked count", 3, s.m_Side[i].m_dwMarkedCount, 0),
    FIELD("side marked maximum", 3, s.m_Side[i].m_dwMarkedMax, 255),
    FIELD("side reserve", 3, s.m_Side[i].m_Reserve.m_dwValue, 0),
    FIELD("side reserve maximum", 3, s.m_Side[i].m_Reserve.m_dwMax, 1500),
    FIELD("side player-side maximum", 3, s.m_Side[i].m_PlayerSideCounter.m_dwMax, 1000),
    FIELD("side alert maximum", 3, s.m_Side[i].m_AlertCounter.m_dwMax, 1000),
    FIELD("side alert countdown", 3, s.m_Side[i].m_AlertCountdown.m_dwValue, 0),
    FIELD("side alert countdown reset", 3, s.m_Side[i].m_AlertCountdown.m_dwMax, 5400),
    FIELD("side alert step", 3, s.m_Side[i].m_dwAlertStep, 0),
    FIELD("side strength", 3, s.m_Side[i].m_dwStrength, 0),
    FIELD("side word 18", 3, s.m_Side[i].m_dwWord18, 80),
    FIELD("side flags", 3, s.m_Side[i].m_byFlags, 0),
    FIELD("side troop list capacity", 3, s.m_Side[i].m_TroopList.m_dwCapacity, 36),
    FIELD("side spare list capacity", 3, s.m_Side[i].m_SpareList.m_dwCapacity, 24),
    FIELD("side third list capacity", 3, s.m_Side[i].m_ThirdList.m_dwCapacity, 20),
    FIELD("side lists empty", 3,
          s.m_Side[i].m_TroopList.m_dwCount + s.m_Side[i].m_SpareList.m_dwCount + s.m_Side[i].m_ThirdList.m_dwCount, 0),
    // troops
    FIELD("troop kind", 80, s.m_Troop[i].m_dwKind, 9),
    FIELD("troop word 2", 80, s.m_Troop[i].m_dwWord2, 80),
    FIELD("troop word 3", 80, s.m_Troop[i].m_dwWord3, 100),
    FIELD("troop area node", 80, s.m_Troop[i].m_dwAreaNode, 128),
    FIELD("troop words 5, 6", 80, s.m_Troop[i].m_dwWord5 + s.m_Troop[i].m_dwWord6, 0),
    FIELD("troop position x", 80, s.m_Troop[i].m_vPos[0], 0.0),
    FIELD("troop position w", 80, s.m_Troop[i].m_vPos[3], 1.0),
    FIELD("troop goal w", 80, s.m_Troop[i].m_vGoal[3], 1.0),
    FIELD("troop index", 80, s.m_Troop[i].m_dwIndex, 80),
    FIELD("troop float word", 80, s.m_Troop[i].m_fWord10, 0.0),
    FIELD("troop side", 80, s.m_Troop[i].m_dwSide, 3),
    FIELD("troop type word", 80, s.m_Troop[i].m_dwTypeWord, 394),
    FIELD("troop unit type", 80, s.m_Troop[i].m_dwUnitType, 467),
    FIELD("troop leader position", 80, s.m_Troop[i].m_dwLeaderPosition, 0),
    FIELD("troop variant", 80, s.m_Troop[i].m_dwVariant, 6),
    FIELD("troop form block", 80, s.m_Troop[i].m_dwFormBlock, 4),
    FIELD("troop appearance", 80, s.m_Troop[i].m_dwAppearance, 18),
    FIELD("troop flags", 80, s.m_Troop[i].m_wFlags, 0),
    FIELD("troop flags 2", 80, s.m_Troop[i].m_wFlags2, 0),
    FIELD("troop word 20", 80, s.m_Troop[i].m_dwWord20, 0),
    FIELD("troop word 21", 80, s.m_Troop[i].m_dwWord21, 3),
    FIELD("troop level", 80, s.m_Troop[i].m_dwLevel, 2),
    FIELD("troop level copy", 80, s.m_Troop[i].m_dwLevelCopy, 2),
    FIELD("troop word 24", 80, s.m_Troop[i].m_dwWord24, 0),
    FIELD("troop gauge 4 value", 80, s.m_Troop[i].m_Gauge[4].m_dwValue, 0),
    FIELD("troop gauge 0 limit", 80, s.m_Troop[i].m_Gauge[0].m_dwMax, 9999),
    FIELD("troop gauge 4 limit", 80, s.m_Troop[i].m_Gauge[4].m_dwMax, 9999),
    FIELD("troop unit A", 80, s.m_Troop[i].m_dwUnitA, 300),
    FIELD("troop unit B", 80, s.m_Troop[i].m_dwUnitB, 300),
    FIELD("troop base", 80, s.m_Troop[i].m_dwBase, 20),
    FIELD("troop word 29", 80, s.m_Troop[i].m_dwWord29, 0),
    FIELD("troop word 30", 80, s.m_Troop[i].m_dwWord30, 100),
    FIELD("troop word 31", 80, s.m_Troop[i].m_dwWord31, 0),
    FIELD("troop word 32", 80, s.m_Troop[i].m_nWord32, -32768),
    FIELD("troop last message time", 80, s.m_Troop[i].m_nLastMessageTime, -32768),
    FIELD("troop last message", 80, s.m_Troop[i].m_dwLastMessage, 22),
    FIELD("troop role", 80, s.m_Troop[i].m_dwRole, 20),
    FIELD("troop marked", 80, s.m_Troop[i].m_dwMarked, 0),
    FIELD("troop link", 80, s.m_Troop[i].m_dwTroopLink, 80),
    FIELD("troop time stamp", 80, s.m_Troop[i].m_dwTimeStamp, 0),
    FIELD("troop flag 39", 80, s.m_Troop[i].m_byFlag39, 0),
    FIELD("troop member capacity", 80, s.m_Troop[i].m_Members.m_dwCapacity, 10),
    FIELD("troop member count", 80, s.m_Troop[i].m_Members.m_dwCount, 0),
    // units
    FIELD("unit position z", 300, s.m_Unit[i].m_vPos[2], 0.0),
    FIELD("unit position w", 300, s.m_Unit[i].m_vPos[3], 1.0),
    FIELD("unit masks", 300, s.m_Unit[i].m_dwFirstMask + s.m_Unit[i].m_dwSecondMask, 0),
    FIELD("unit index", 300, s.m_Unit[i].m_dwIndex, 300),
    FIELD("unit word 5", 300, s.m_Unit[i].m_dwWord5, 0),
    FIELD("unit value 6", 300, s.m_Unit[i].m_fValue6, 0.0),
    FIELD("unit word 7", 300, s.m_Unit[i].m_dwWord7, 1),
    FIELD("unit word 8", 300, s.m_Unit[i].m_dwWord8, 0),
    FIELD("unit job", 300, s.m_Unit[i].m_dwJob, 2),
    FIELD("unit unit type", 300, s.m_Unit[i].m_dwUnitType, 467),
    FIELD("unit officer entry", 300, s.m_Unit[i].m_dwOfficerEntry, 150),
    FIELD("unit strength", 300, s.m_Unit[i].m_dwStrength, 0),
    FIELD("unit word 13", 300, s.m_Unit[i].m_dwWord13, 0),
    FIELD("unit word 14", 300, s.m_Unit[i].m_dwWord14, 1),
    FIELD("unit troop", 300, s.m_Unit[i].m_dwTroop, 80),
    FIELD("unit area node", 300, s.m_Unit[i].m_dwAreaNode, 128),
    FIELD("unit word 17", 300, s.m_Unit[i].m_dwWord17, 0),
    FIELD("unit flags", 300, s.m_Unit[i].m_byFlags, 0),
    FIELD("unit links", 300, s.m_Unit[i].m_Links.GetCount(), 0),
    FIELD("unit link pool", 300, s.m_Unit[i].m_Links.GetCapacity(), 30),
    FIELD("unit free links", 300, s.m_Unit[i].m_Links.GetFreeCount(), 30),
    // officer entries
    FIELD("entry skill bits", 150, static_cast<double>(s.m_OfficerEntry[i].m_qwSkillBits), 0),
    FIELD("entry 16-bit value", 150, s.m_OfficerEntry[i].m_wValue, 0),
    FIELD("entry actor", 150, s.m_OfficerEntry[i].m_dwActor, 150),
    FIELD("entry side", 150, s.m_OfficerEntry[i].m_dwSide, 3),
    FIELD("entry unit", 150, s.m_OfficerEntry[i].m_dwUnit, 300),
    FIELD("entry member", 150, s.m_OfficerEntry[i].m_dwMember, 30),
    FIELD("entry unit type", 150, s.m_OfficerEntry[i].m_dwUnitType, 467),
    FIELD("entry value 5", 150, s.m_OfficerEntry[i].m_dwValue5, 5),
    FIELD("entry item kind", 150, s.m_OfficerEntry[i].m_dwItemKind, 20),
    FIELD("entry flags", 150, s.m_OfficerEntry[i].m_byFlags, 0),
    // army set-up
    FIELD("army key troop", 3, s.m_Army.m_nKeyTroop[i], 80),
    FIELD("army word", 25, s.m_Army.m_nWord[i], 0),
    FIELD("army template side", 36, s.m_Army.m_Troop[i].m_nSide, 0),
    // area nodes
    FIELD("node position w", 128, s.m_AreaNode[i].m_vPos[3], 1.0),
    FIELD("node link 0 neighbour", 128, s.m_AreaNode[i].m_Link[0].m_byNeighbour, 128),
    FIELD("node link 7 neighbour", 128, s.m_AreaNode[i].m_Link[7].m_byNeighbour, 128),
    FIELD("node link 7 flag and kind", 128, s.m_AreaNode[i].m_Link[7].m_byFlag + s.m_AreaNode[i].m_Link[7].m_byKind, 0),
    FIELD("node owner", 128, s.m_AreaNode[i].m_byOwner, 3),
    FIELD("node hold", 128, s.m_AreaNode[i].m_byHold, 0),
    FIELD("node base", 128, s.m_AreaNode[i].m_byBase, 20),
    FIELD("node linked node", 128, s.m_AreaNode[i].m_byLinkedNode, 128),
    FIELD("node cells", 128, s.m_AreaNode[i].m_Cells.m_dwCapacity + s.m_AreaNode[i].m_Cells.m_dwCount, 0),
    FIELD("node status", 128, s.m_AreaNode[i].m_nStatus, 6),
    FIELD("node route row 0", 128, s.m_AreaNode[i].m_wRoute[0][i], 0xffff),
    FIELD("node route row 1", 128, s.m_AreaNode[i].m_wRoute[1][127 - i], 0xffff),
    FIELD("node route row 2", 128, s.m_AreaNode[i].m_wRoute[2][i], 0),
    FIELD("node route row 3", 128, s.m_AreaNode[i].m_wRoute[3][i], 0),
    FIELD("node side", 128, s.m_AreaNode[i].m_bySide, 0xff),
    FIELD("node base index", 128, s.m_AreaNode[i].m_byBaseIndex, 20),
    FIELD("node base slot", 128, s.m_AreaNode[i].m_byBaseSlot, 24),
    FIELD("node file byte 0", 128, s.m_AreaNode[i].m_byFileByte[0], 0xff),
    FIELD("node file bytes 1, 2", 128, s.m_AreaNode[i].m_byFileByte[1] + s.m_AreaNode[i].m_byFileByte[2], 0),
    FIELD("node side byte 2", 128, s.m_AreaNode[i].m_bySideByte[2], 3),
    // area grid and base slots
    FIELD("cell first node", 9216, s.m_AreaCell[i].m_byFirstNode, 128),
    FIELD("cell default node", 9216, s.m_AreaCell[i].m_byDefaultNode, 128),
    FIELD("cell file byte and flags", 9216, s.m_AreaCell[i].m_byFileByte + s.m_AreaCell[i].m_byFlags, 0),
    FIELD("cell split", 9216, s.m_AreaCell[i].m_bySplit, 6),
    FIELD("cell base slot", 9216, s.m_AreaCell[i].m_byBaseSlot, 24),
    FIELD("base slot node", 24, s.m_BaseSlot[i].m_byNode, 128),
    FIELD("base slot base", 24, s.m_BaseSlot[i].m_byBase, 20),
    // bases
    FIELD("base post 3 position w", 20, s.m_Base[i].m_Post[3].m_vPos[3], 1.0),
    FIELD("base post 3 words", 20, s.m_Base[i].m_Post[3].m_nWord[0] + s.m_Base[i].m_Post[3].m_nWord[3], 0),
    FIELD("base post 3 state", 20, s.m_Base[i].m_Post[3].m_dwState, 0),
    FIELD("base post 3 node", 20, s.m_Base[i].m_Post[3].m_dwAreaNode, 128),
    FIELD("base index", 20, s.m_Base[i].m_dwIndex, 20),
    FIELD("base place kind", 20, s.m_Base[i].m_dwPlaceKind, 7),
    FIELD("base place node", 20, s.m_Base[i].m_dwPlaceNode, 128),
    FIELD("base place slot", 20, s.m_Base[i].m_dwPlaceSlot, 24),
    FIELD("base name", 20, s.m_Base[i].m_szName[0] + s.m_Base[i].m_szName[48], 0),
    FIELD("base point 8 state", 20, s.m_Base[i].m_Point[8].m_dwState, 6),
    FIELD("base point 8 word", 20, s.m_Base[i].m_Point[8].m_dwWord, 0),
    FIELD("base gauge", 20, s.m_Base[i].m_Gauge.m_dwValue, 0),
    FIELD("base gauge maximum", 20, s.m_Base[i].m_Gauge.m_dwMax, 60),
    FIELD("base side", 20, s.m_Base[i].m_dwSide, 3),
    FIELD("base value", 20, s.m_Base[i].m_nValue, 9999),
    FIELD("base kind", 20, s.m_Base[i].m_dwKind, 2),
    FIELD("base troop", 20, s.m_Base[i].m_dwTroop, 80),
    FIELD("base side 2", 20, s.m_Base[i].m_dwSide2, 3),
    FIELD("base word", 20, s.m_Base[i].m_dwWord, 0),
    FIELD("base second gauge maximum", 20, s.m_Base[i].m_Gauge2.m_dwMax, 60),
    FIELD("base third gauge maximum", 20, s.m_Base[i].m_Gauge3.m_dwMax, 30),
    FIELD("base word 2", 20, s.m_Base[i].m_dwWord2, 9),
    FIELD("base sixth status word", 20, s.m_Base[i].m_dwStatus6, 20),
    FIELD("base flag", 20, s.m_Base[i].m_byFlag, 0),
    FIELD("base position 5 w", 20, s.m_Base[i].m_vPosition[5][3], 1.0),
    FIELD("base position word 5", 20, s.m_Base[i].m_dwPositionWord[5], 0),
    FIELD("base word 3", 20, s.m_Base[i].m_dwWord3, 0),
    FIELD("base word pair", 20, s.m_Base[i].m_dwWordPair[0] * 10 + s.m_Base[i].m_dwWordPair[1], 99),
    // side plans
    FIELD("plan object w", 3, s.m_SidePlan[i].m_Object.m_vPos[3], 1.0),
    FIELD("plan group 3 point 19 valid", 3, s.m_SidePlan[i].m_Group3Points[19].m_bValid, 0),
    FIELD("plan group 4 point heading", 3, s.m_SidePlan[i].m_Group4[19].m_fHeading, 0.0),
    FIELD("plan counts", 3,
          s.m_SidePlan[i].m_nGroup1Count + s.m_SidePlan[i].m_nGroup2Count + s.m_SidePlan[i].m_nGroup3Count +
              s.m_SidePlan[i].m_nGroup4Count,
          0),
    FIELD("plan rectangle x1", 3, s.m_SidePlan[i].m_nRectX1, 0),
    FIELD("plan side", 3, s.m_SidePlan[i].m_nSide, 3),
    FIELD("plan defender", 3, s.m_SidePlan[i].m_nDefender, 3),
    FIELD("plan attacker", 3, s.m_SidePlan[i].m_nAttacker, 3),
    FIELD("plan troop 5", 3, s.m_SidePlan[i].m_nTroop[5], 80),
    FIELD("plan state", 3, s.m_SidePlan[i].m_nState, 0),
    FIELD("plan timer", 3, s.m_SidePlan[i].m_nTimer, 0),
    FIELD("plan timer period", 3, s.m_SidePlan[i].m_nTimerPeriod, 60),
    FIELD("plan count", 3, s.m_SidePlan[i].m_nCount, 0),
    FIELD("plan count maximum", 3, s.m_SidePlan[i].m_nCountMax, 6),
    FIELD("plan value 6", 3, s.m_SidePlan[i].m_nValue[6], 10),
    FIELD("plan flag 4", 3, s.m_SidePlan[i].m_byFlag[4], 0),
    FIELD("plan done and half reported", 3, s.m_SidePlan[i].m_bDone + s.m_SidePlan[i].m_bHalfReported, 0),
    FIELD("plan name", 3, s.m_SidePlan[i].m_szName[0], 0),
    // side extras
    FIELD("extra has areas", 3, s.m_SideExtra[i].m_bHasAreas, 0),
    FIELD("extra area flags", 3, s.m_SideExtra[i].m_byAreaFlags, 0),
    FIELD("extra node list", 3, s.m_SideExtra[i].m_Nodes.m_dwCapacity, 0),
    // coarse grid
    FIELD("spawned troop", 12, s.m_CoarseGrid.m_SpawnedTroop[i].m_dwTroop, 80),
    FIELD("spawned troop second", 12, s.m_CoarseGrid.m_SpawnedTroop[i].m_dwSecond, 0),
    FIELD("spawned troop cell", 12, s.m_CoarseGrid.m_SpawnedTroop[i].m_dwCell, 576),
    FIELD("pending spawn node", 1, s.m_CoarseGrid.m_PendingSpawn.m_dwAreaNode, 128),
    FIELD("pending spawn radius", 1, s.m_CoarseGrid.m_PendingSpawn.m_fRadius, 0.0),
    FIELD("pending spawn kind", 1, s.m_CoarseGrid.m_PendingSpawn.m_dwKind, 3),
    FIELD("pending spawn delay", 1, s.m_CoarseGrid.m_PendingSpawn.m_dwDelay, 0),
    FIELD("pending spawn cell", 1, s.m_CoarseGrid.m_PendingSpawn.m_dwCell, 576),
    FIELD("outpost cell x", 576, s.m_CoarseGrid.m_Outpost[i].m_byCellX, 96),
    FIELD("outpost cell z", 576, s.m_CoarseGrid.m_Outpost[i].m_byCellZ, 96),
    FIELD("outpost side", 576, s.m_CoarseGrid.m_Outpost[i].m_bySide, 3),
    FIELD("outpost control", 576, s.m_CoarseGrid.m_Outpost[i].m_byControl, 0),
    FIELD("outpost troop", 576, s.m_CoarseGrid.m_Outpost[i].m_byTroop, 80),
    FIELD("outpost ready", 576, s.m_CoarseGrid.m_Outpost[i].m_byReady, 0),
    FIELD("link change counter", 1, s.m_CoarseGrid.m_dwLinkChangeCount, 0),
    // battle mission
    FIELD("victory target kind", 6, s.m_Mission.m_Victory.m_Target[i].m_nKind, 5),
    FIELD("victory target index", 6, s.m_Mission.m_Victory.m_Target[i].m_nIndex, 0),
    FIELD("victory target name id", 6, s.m_Mission.m_Victory.m_Target[i].m_nNameId, 394),
    FIELD("victory target cell", 6, s.m_Mission.m_Victory.m_Target[i].m_nCellX + s.m_Mission.m_Victory.m_Target[i].m_nCellZ, 0),
    FIELD("victory target text", 6, s.m_Mission.m_Victory.m_Target[i].m_dwText, kNoScenarioText),
    FIELD("defeat condition", 1, s.m_Mission.m_Defeat.m_nCondition, 0),
    FIELD("mission reward", 3, s.m_Mission.m_Mission[i].m_nReward, 0),
    FIELD("mission text", 3, s.m_Mission.m_Mission[i].m_dwText, kNoScenarioText),
    FIELD("mission target 5 kind", 3, s.m_Mission.m_Mission[i].m_Target[5].m_nKind, 5),
    FIELD("hint target kind", 6, s.m_Mission.m_HintTarget[i].m_nKind, 5),
    FIELD("hint text", 1, s.m_Mission.m_dwHint, kNoScenarioText),
    FIELD("mission done", 3, s.m_Mission.m_nMissionDone[i], 0),
    FIELD("morale", 1, s.m_Mission.m_nMorale, 100),
    FIELD("morale maximum", 1, s.m_Mission.m_nMoraleMax, 100),
    FIELD("music request", 1, s.m_Mission.m_nMusicRequest, 40),
    FIELD("last troop message", 1, s.m_Mission.m_nLastTroopMessage, 22),
    FIELD("last troop message time", 1, s.m_Mission.m_nLastTroopMessageTime, -32768),
    FIELD("gimmick bits", 1, s.m_Mission.m_dwGimmickBits, 0),
    FIELD("list buffer", 1, s.m_Mission.m_pListBuffer != nullptr, 0),
    FIELD("playable bit n is set for n below 41", 42 * 8, ((s.m_Mission.m_abPlayable[i / 8] >> (i % 8) & 1) != 0) == (i < 41), 1),
    FIELD("campaign side bits", 42, s.m_Mission.m_abCampaignSide[i], 0),
    FIELD("script bits", 42, s.m_Mission.m_abScript[i], 0),
    FIELD("stage variant", 1, s.m_Mission.m_bStageVariant, 0),
    // battle log
    FIELD("log entry time", 64, s.m_Log.m_Entry[i].m_nTime, -1),
    FIELD("log entry type", 64, s.m_Log.m_Entry[i].m_byType, 3),
    FIELD("log entry kind 1", 64, s.m_Log.m_Entry[i].m_byKind[1], 5),
    FIELD("log entry cell", 64, s.m_Log.m_Entry[i].m_byCells[7][1], 96),
    FIELD("log mark", 8, s.m_Log.m_Mark[i][0], 96),
    FIELD("log next", 1, s.m_Log.m_nNext, 0),
};

#undef FIELD

// Runs each row's getter over its records. Failures are EXPECT-style, so one wrong field does not
// hide the others, and a single run lists all the fields that differ.
TEST_F(BattleStateTest, EveryRecordOfAFreshBlockHoldsItsDefaults) {
  for (const S_DEFAULT& field : kDefaults) {
    // Counted per field, so the closing check reports how many records are wrong while the loop
    // describes just the first.
    uint32_t dwWrong = 0;
    for (uint32_t i = 0; i < field.m_dwCount; ++i) {
      // Exact comparison is intended: the defaults are small whole numbers, which float and double
      // both hold without rounding.
      if (field.m_pfnGet(*m_pState, i) == field.m_dExpected) continue;
      // Limits the detail to the first wrong record. A bad default in the 9216 area cells thus
      // gives one description and one total instead of 9216 messages.
      if (++dwWrong == 1)
        ADD_FAILURE() << field.m_pszField << " of record " << i << " is " << field.m_pfnGet(*m_pState, i)
                      << ", not " << field.m_dExpected;
    }
    EXPECT_EQ(dwWrong, 0u) << field.m_pszField;
  }
}

// Drains the three rings first, then uses them empty, partly filled and full. The steps build on
// each other: the empty-ring checks need the pops before them to have taken all 24, 150 and 300
// indices.
TEST_F(BattleStateTest, AFreshBlockHoldsSpareTroops36To59InOrderAndEveryEntryAndUnitInTheFreeRings) {
  // A reference into the live block, so the pops and pushes below change the block itself. They
  // vanish when TearDown destroys it.
  S_SPAWN_POOLS& pools = m_pState->m_SpawnPools;
  std::vector<uint32_t> troops;
  // Pop's argument is the value it returns when the ring is empty. If the ring ran out early, 80
  // would appear in the list, which cannot be mistaken for a spare troop between 36 and 59.
  for (uint32_t i = 0; i < 24; ++i) troops.push_back(pools.m_SpareTroops.Pop(kTroopCount));
  std::vector<uint32_t> expected;
  // Troops 36 to 59 are 24 indices, matching the ring's count. The comparison of whole vectors
  // checks their order as well as their presence.
  for (uint32_t t = 36; t < 60; ++t) expected.push_back(t);
  EXPECT_EQ(troops, expected);
  // ASSERT stops at the first index out of order; a ring shifted by one would otherwise report a
  // failure for each of its entries.
  for (uint32_t i = 0; i < 150; ++i) ASSERT_EQ(pools.m_FreeOfficerEntries.Pop(kOfficerEntryCount), i);
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(pools.m_FreeUnits.Pop(kUnitCount), i);

  // Empty rings pop their array's none value and stay as they are.
  const struct {
    S_INDEX_RING* m_pRing;
    // Passed to Pop and expected back from it. Each value lies one past the indices that ring can
    // hold, so it can't be confused with a real entry.
    uint32_t m_dwNone;
  } aRings[] = {
      {&pools.m_FreeOfficerEntries, 150},
      {&pools.m_FreeUnits, 300},
      {&pools.m_SpareTroops, 80},
  };
  for (const auto& r : aRings) {
    // The head is remembered because a pop from an empty ring must not advance it. If it moved
    // while the count stayed 0, head and tail would disagree and a later push would be read from
    // the wrong slot.
    const uint32_t dwHead = r.m_pRing->m_dwHead;
    EXPECT_EQ(r.m_pRing->Pop(r.m_dwNone), r.m_dwNone);
    EXPECT_EQ(r.m_pRing->m_dwCount, 0u);
    EXPECT_EQ(r.m_pRing->m_dwHead, dwHead);
  }

  // A troop pushed back comes out after the others; a full ring drops a push.
  EXPECT_TRUE(pools.m_SpareTroops.Push(40));
  // The pushes are 40, then 37, deliberately not ascending. Getting 40 back first shows that the
  // ring keeps arrival order and does not hand out the lowest index.
  EXPECT_TRUE(pools.m_SpareTroops.Push(37));
  EXPECT_EQ(pools.m_SpareTroops.Pop(kTroopCount), 40u);
  // Discards the 37 still waiting and refills the rings to their starting content. The spare ring
  // then holds 24 of 24 again, which the refused push below depends on.
  pools.Rebuild();
  EXPECT_FALSE(pools.m_SpareTroops.Push(50));
  // The first troop is 36 again, so the refused push of 50 did not overwrite the head of the full
  // ring.
  EXPECT_EQ(pools.m_SpareTroops.Pop(kTroopCount), 36u);
  // The ring must still use the array embedded in the pools after a rebuild, not storage from
  // elsewhere.
  EXPECT_EQ(pools.m_SpareTroops.m_pElement, pools.m_adwSpareTroopStorage);
}

// Checks that lists point at storage within the very record that holds them, then that resets
// empty them. A pointer into a neighbouring record would let two records overwrite each other's
// entries.
TEST_F(BattleStateTest, ListsAndLinkPoolsLieInsideTheirOwnRecords) {
  // Compares byte addresses against a half-open range: the record's first byte counts as inside,
  // the byte just past its end does not. For a record of 100 bytes, offsets 0 to 99 pass and 100
  // fails. It tests where an element starts, not where it ends.
  const auto inside = [](const void* p, const void* pRecord, size_t nSize) {
    const auto* b = static_cast<const uint8_t*>(p);
    const auto* r = static_cast<const uint8_t*>(pRecord);
    return b >= r && b < r + nSize;
  };
  for (const S_BATTLE_SIDE& side : m_pState->m_Side) {
    EXPECT_TRUE(inside(side.m_TroopList.m_pElement, &side, sizeof(side)));
    EXPECT_TRUE(inside(side.m_SpareList.m_pElement, &side, sizeof(side)));
    EXPECT_TRUE(inside(side.m_ThirdList.m_pElement, &side, sizeof(side)));
  }
  // The member lists are tested for all the troops, because each record's pointer has to be set to
  // its own storage; one correct record says nothing about the next.
  for (const S_TROOP& troop : m_pState->m_Troop) EXPECT_TRUE(inside(troop.m_Members.m_pElement, &troop, sizeof(troop)));

  // The link list of a unit fills its 30 nodes inside the record and refuses a 31st.
  S_UNIT& unit = m_pState->m_Unit[7];
  for (uint32_t e = 0; e < 30; ++e) {
    // The list stores a pointer-sized integer, so the entry's address is cast to one. The entries
    // serve as distinct values here and are not read back.
    S_POOLED_NODE* pNode = unit.m_Links.PushBack(reinterpret_cast<uintptr_t>(&m_pState->m_OfficerEntry[e]));
    ASSERT_NE(pNode, nullptr);
    EXPECT_TRUE(inside(pNode, &unit, sizeof(unit)));
  }
  // With 30 nodes in use the pool is empty, so the push returns null instead of taking memory from
  // outside the record. Callers have to check the result.
  EXPECT_EQ(unit.m_Links.PushBack(reinterpret_cast<uintptr_t>(&m_pState->m_OfficerEntry[30])), nullptr);
  // Unit 8 directly follows unit 7 in the array, so its list would be the first to suffer if the
  // pushes ran beyond their own record.
  EXPECT_EQ(m_pState->m_Unit[8].m_Links.GetCount(), 0u);

  // A reset empties the record's lists again and gives it an index; the none index
  // keeps the one it has.
  m_pState->m_Troop[3].m_Members.Append(12);
  // The troop's index was 80, the none value of a fresh block. Passing 3 both assigns the index
  // and drops the member appended above.
  InitTroopRecord(&m_pState->m_Troop[3], 3);
  EXPECT_EQ(m_pState->m_Troop[3].m_Members.m_dwCount, 0u);
  EXPECT_EQ(m_pState->m_Troop[3].m_dwIndex, 3u);
  // Set to 2, which differs from the fresh default of 18, so a reset that rewrote the field would
  // be noticed.
  m_pState->m_Troop[3].m_dwAppearance = 2;
  // kTroopCount is the none index, so this call resets the record without renumbering it: the 3
  // assigned before must survive.
  InitTroopRecord(&m_pState->m_Troop[3], kTroopCount);
  EXPECT_EQ(m_pState->m_Troop[3].m_dwIndex, 3u);
  EXPECT_EQ(m_pState->m_Troop[3].m_dwAppearance, 2u);  // follows the side, kept by a reset
  // Unit 7 still holds the 30 links pushed above. The reset has to return them all, taking the
  // free count from 0 back to 30; clearing the count alone would leave the pool exhausted.
  InitUnitRecord(&unit, 7);
  EXPECT_EQ(unit.m_Links.GetCount(), 0u);
  EXPECT_EQ(unit.m_Links.GetFreeCount(), 30u);
  EXPECT_EQ(unit.m_dwIndex, 7u);
  m_pState->m_Side[1].m_TroopList.Append(4);
  // The side reset follows the same rule as the troop one: it takes the given index in place of
  // the none value 3 and empties the list filled on the line before.
  InitBattleSide(&m_pState->m_Side[1], 1);
  EXPECT_EQ(m_pState->m_Side[1].m_dwIndex, 1u);
  EXPECT_EQ(m_pState->m_Side[1].m_TroopList.m_dwCount, 0u);
  // For an officer entry the index given to the reset ends up in the actor field, replacing the
  // none value 150.
  m_pState->m_OfficerEntry[9].Reset(9);
  EXPECT_EQ(m_pState->m_OfficerEntry[9].m_dwActor, 9u);
}

// A query (A, B) reads bit B of side A's mask, so the answer depends on the order of the two
// sides. Friendly is the opposite of hostile only while both indices are below 3; with any other
// index both answers are false.
TEST_F(BattleStateTest, SideQueriesReadBitSOfASidesHostileMask) {
  // Side 0 fights 1 and 2; side 1 fights 0 (and names a side 3 that takes no part);
  // side 2 fights nobody, though side 0 fights it.
  m_pState->m_Side[0].m_dwHostileMask = 0b0110;
  // Bit 3 is set although the sides end at 2. The case {1, 3} expects false for both queries, so
  // the range check has to win over the mask bit.
  m_pState->m_Side[1].m_dwHostileMask = 0b1001;
  m_pState->m_Side[2].m_dwHostileMask = 0;

  const struct {
    // A is the side whose mask is read and B the bit tested in it. With the masks above, {0, 2}
    // finds bit 2 of 0b0110 set and is hostile, while {2, 0} reads a zero mask and is friendly.
    uint32_t m_dwA, m_dwB;
    bool m_bHostile, m_bFriendly;
  } aCases[] = {
      {0, 1, true, false},  {1, 0, true, false},  {0, 2, true, false}, {2, 0, false, true},
      {1, 2, false, true},  {2, 1, false, true},  {0, 0, false, true}, {1, 3, false, false},
      {3, 0, false, false}, {3, 3, false, false}, {7, 1, false, false}, {0xffffffffu, 0, false, false},
  };
  // The cases with 3, 7 and 0xffffffff as A also guard the array access: such an index must be
  // rejected before a mask is read, because there are three sides.
  for (const auto& c : aCases) {
    EXPECT_EQ(m_pState->IsSideHostile(c.m_dwA, c.m_dwB), c.m_bHostile) << c.m_dwA << " against " << c.m_dwB;
    EXPECT_EQ(m_pState->IsSideFriendly(c.m_dwA, c.m_dwB), c.m_bFriendly) << c.m_dwA << " with " << c.m_dwB;
    EXPECT_EQ(IsSideHostile(c.m_dwA, c.m_dwB), c.m_bHostile);  // through the battle's block
    EXPECT_EQ(IsSideFriendly(c.m_dwA, c.m_dwB), c.m_bFriendly);
  }
}

// Follows one block through its whole life: it exists, a second is refused, it is destroyed twice,
// and a new one is built. The last step restores what TearDown expects.
TEST_F(BattleStateTest, OneBlockAtATimeOnTheGameHeapAndItsMemoryComesBack) {
  EXPECT_EQ(GetBattleState(), m_pState);
  // A block address that is a multiple of 16 is part of the contract checked here, along with
  // lying at or above the start of the heap's region.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_pState) % 16, 0u);
  EXPECT_GE(reinterpret_cast<uint8_t*>(m_pState), m_pRegion);
  EXPECT_EQ(CreateBattleState(), nullptr);  // one exists
  // The refused creation must leave the existing block in place, so pointers already held to it
  // stay valid.
  EXPECT_EQ(GetBattleState(), m_pState);

  DestroyBattleState();
  EXPECT_EQ(GetBattleState(), nullptr);
  // Equality with the figure from the start shows that the heap got back everything the block
  // took, including any bookkeeping.
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);
  // Without a block both queries answer false. Code must therefore not read "not hostile" as
  // "friendly" outside a battle.
  EXPECT_FALSE(IsSideHostile(0, 1));
  EXPECT_FALSE(IsSideFriendly(0, 1));
  DestroyBattleState();  // nothing left

  // Building takes little time: it runs while the battle screen starts.
  const auto start = std::chrono::steady_clock::now();
  // Assigning the member replaces the pointer left stale by the destroy above. The new block is
  // then destroyed by TearDown.
  m_pState = CreateBattleState();
  // Taken before the assertions so that their cost is not measured. A steady clock never runs
  // backwards, so a change of the system time cannot distort the result.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_NE(m_pState, nullptr);
  EXPECT_LT(elapsed, std::chrono::milliseconds(100));
}

// Derives from the heap fixture directly, because BattleStateTest's SetUp insists that creation
// succeeds, which is the opposite of what is tested here.
class BattleStateSmallHeapTest : public BattleHeapTest {
 protected:
  // Half the block's size, rounded down to a multiple of 16: a block of 1000 bytes would give 500,
  // then 496. The heap therefore stays too small however the block grows.
  BattleStateSmallHeapTest() : BattleHeapTest(sizeof(CBattleState) / 2 / 16 * 16) {}
};

// Creation has to fail cleanly: null is returned, no global block is registered, and the free
// bytes are as before, so nothing stays allocated from the attempt.
TEST_F(BattleStateSmallHeapTest, NoBlockWithoutRoomOnTheHeap) {
  EXPECT_EQ(CreateBattleState(), nullptr);
  EXPECT_EQ(GetBattleState(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart);
}

}  // namespace
