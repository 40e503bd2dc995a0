// A property of the unit AI as a whole: over 1,000 seeded frames of 300 units thinking
// on a writer-built battle, every waypoint, move goal, post and stand point stays on the
// map, and when it names an area node the point's area cell belongs to that node.
//
// The battle: the area file lays nine nodes out as a 3 x 3 grid of 8 x 8 area cells
// (x and z 10-33), neighbours linked both ways with their border cells marked as the
// ways across; the link between nodes 5 and 6 is not open (flag 1), node 9 is a
// gateway node, and a few cells inside node 1 are blocked. 60 troops of sides 0 and 1
// (at war) and 2 (at peace) stand five units each at their node's centre. Units walk
// 40 a frame toward their waypoint while their moving flag is set, standing in for the
// unit strategy AI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "ai/battle_world.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_think_context.h"
#include "battle/core/area_grid.h"
#include "battle/troops/player_info.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr uint32_t kPropertyGrid = 3;
constexpr uint32_t kPropertyNodeCells = 8;
constexpr uint32_t kPropertyFirstCell = 10;
constexpr uint32_t kPropertyTroops = 60;
constexpr uint32_t kPropertyJob = 1;
constexpr uint32_t kPropertyFrames = 1000;
// A cell is 1,000 units wide, so a unit needs 25 steps to cross one. The 1,000 frames allow up to
// 40,000 units of walking, more than the grid's 24,000 side.
constexpr float kPropertyStep = 40.0f;
// Link slots: toward -x, +x, -z, +z.
constexpr uint32_t kPropertySlotWest = 0;
constexpr uint32_t kPropertySlotEast = 1;
constexpr uint32_t kPropertySlotSouth = 2;
constexpr uint32_t kPropertySlotNorth = 3;

// Numbers run along x first and start at 1, which leaves node 0 out of the grid: (1, 1) gives 5
// and (2, 1) gives 6.
uint8_t GridNode(uint32_t gx, uint32_t gz) { return static_cast<uint8_t>(1 + gx + kPropertyGrid * gz); }

// SetUp loads the ground and builds the routes before PopulateTroops writes troops, units and
// their AI records straight into the battle state. The test then calls Frame repeatedly and
// applies CheckPoint to the records it leaves behind.
class UnitAiPropertyTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    OpenGridBattle();
    PopulateTroops();
  }
  void TearDown() override {
    // The route search hangs on a global pointer and was created by this fixture, so it would
    // outlive the fixture object if it were not destroyed here.
    CRouteSearch::Destroy();
    ParseJobFile(nullptr, 0);
    AiBattleTest::TearDown();
  }

  void OpenGridBattle() {
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    // This troop only serves the battle set-up; PopulateTroops initialises its record again
    // afterwards.
    scenario.m_Troops[0] = MakeTroopDefinition(0, 10, 5, 0, {3, 335});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    CAreaFileWriter area;
    for (uint32_t gz = 0; gz < kPropertyGrid; ++gz) {
      for (uint32_t gx = 0; gx < kPropertyGrid; ++gx) {
        const uint8_t n = GridNode(gx, gz);
        const uint32_t x0 = kPropertyFirstCell + gx * kPropertyNodeCells;
        const uint32_t z0 = kPropertyFirstCell + gz * kPropertyNodeCells;
        area.m_Nodes[n] = {0, static_cast<uint8_t>(x0 + 4), static_cast<uint8_t>(z0 + 4), 0, {0xff, 0, 0}};
        for (uint32_t x = x0; x < x0 + kPropertyNodeCells; ++x)
          for (uint32_t z = z0; z < z0 + kPropertyNodeCells; ++z) {
            S_AREA_FILE_CELL& cell = area.Cell(x, z);
            // The assignment replaces the whole cell, so it has to come before the border bits are
            // added.
            cell = {128, n, 0, 0, 0};
            // The bit number is the link slot, so a cell's flags and its node's link table must
            // use the same slot constants. Outer edges of the grid get no bit. A corner cell can
            // carry two: cell (18, 18) of node 5 gets west and south, 1 + 4 = 5.
            if (gx > 0 && x == x0) cell.m_byFlags |= 1u << kPropertySlotWest;
            if (gx + 1 < kPropertyGrid && x == x0 + kPropertyNodeCells - 1) cell.m_byFlags |= 1u << kPropertySlotEast;
            if (gz > 0 && z == z0) cell.m_byFlags |= 1u << kPropertySlotSouth;
            if (gz + 1 < kPropertyGrid && z == z0 + kPropertyNodeCells - 1) cell.m_byFlags |= 1u << kPropertySlotNorth;
          }
        // Each node writes only its own end of a link, and the neighbour writes the other end on
        // its own turn. The closed pair is therefore tested in both orders; testing one would
        // leave the link open from the other side.
        const auto link = [&](uint32_t dwSlot, uint8_t byOther) {
          const bool bClosed = (n == 5 && byOther == 6) || (n == 6 && byOther == 5);
          area.m_Links[n][dwSlot] = {byOther, static_cast<uint8_t>(bClosed ? 1 : 2), 2};
        };
        if (gx > 0) link(kPropertySlotWest, GridNode(gx - 1, gz));
        if (gx + 1 < kPropertyGrid) link(kPropertySlotEast, GridNode(gx + 1, gz));
        if (gz > 0) link(kPropertySlotSouth, GridNode(gx, gz - 1));
        if (gz + 1 < kPropertyGrid) link(kPropertySlotNorth, GridNode(gx, gz + 1));
      }
    }
    area.m_abyBaseSlotNode[0] = 9;
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    ASSERT_TRUE(CBattleWorld::Create());
    World().Init();
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    // The blocked map holds one bit per cell, row by row along x, lowest bit first. The three
    // cells form a corner near node 1's centre cell (14, 14) but leave that cell free for the
    // troops starting there.
    for (const auto& [x, z] : {std::pair{12u, 12u}, std::pair{13u, 12u}, std::pair{12u, 13u}}) {
      const uint32_t dwBit = z * kAreaGridSize + x;
      World().m_NavMap.m_byBlockedArea[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
    }
  }

  void PopulateTroops() {
    std::vector<JobFileRecord> jobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : jobs) job[0] = 1;
    jobs[kPropertyJob][6] = 10;  // attack range 1000
    jobs[kPropertyJob][7] = 10;  // walks
    // The first run of values cycles through -4, -2, 0, 2, 4 and the second through 0, -3, -6. For
    // k = 7 they are 0 and -3. The cycles of five and three give 15 different pairs, so k = 15
    // starts the same pairs again.
    for (int k = 0; k < 30; ++k) jobs[kPropertyJob][8 + k] = k % 5 * 2 - 4, jobs[kPropertyJob][38 + k] = -(k % 3) * 3;
    const std::vector<uint8_t> file = BuildJobFile(jobs);
    ASSERT_TRUE(ParseJobFile(file.data(), file.size()));
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 0;
    for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
    CBattleState& state = State();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      InitBattleSide(&state.m_Side[s], s);
      // War has to be entered on both sides: side 0 holds bit 1 and side 1 holds bit 0. Side 2 has
      // an empty mask and appears in neither of the others.
      state.m_Side[s].m_dwHostileMask = s == 0 ? 1u << 1 : (s == 1 ? 1u << 0 : 0u);
    }
    CBattleWorld& world = World();
    // Every troop record is initialised, including the one the scenario filled, but only the first
    // 60 get a side and a place in its list.
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      InitTroopRecord(&state.m_Troop[t], t);
      if (t >= kPropertyTroops) continue;
      S_TROOP& troop = state.m_Troop[t];
      troop.m_dwSide = t % 3;
      troop.m_wFlags = 0;
      troop.m_dwLeaderPosition = 0;
      state.m_Side[t % 3].m_TroopList.Append(static_cast<uint8_t>(t));
    }
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kPropertyTroops;
      // Since the grid is three nodes wide, t % 3 is both the troop's side and its node's column.
      // Side 0 starts in the west column, side 1 in the middle and side 2 in the east, so the
      // warring sides are neighbours.
      const uint32_t dwNode = 1 + t % 9;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwJob = kPropertyJob;
      unit.m_dwStrength = 1000;
      // Units are appended in rising order, so this number equals the unit's index in the troop's
      // member list, and leader position 0 is unit t. Unit 125 is member 2 of troop 5, in node 6,
      // 300 units along x from its centre.
      unit.m_dwWord5 = u / kPropertyTroops;
      unit.m_dwAreaNode = dwNode;
      const S_AREA_NODE& node = state.m_AreaNode[dwNode];
      unit.m_vPos[0] = node.m_vPos[0] + static_cast<float>(u / kPropertyTroops) * 150.0f;
      unit.m_vPos[2] = node.m_vPos[2];
      unit.m_vPos[3] = 1.0f;
      unit.m_byFlags = 0;
      state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
    }
    // The AI records come last because they start from the troops and units written above, and the
    // unit records are given the troop AI array.
    for (uint32_t t = 0; t < kTroopCount; ++t) InitTroopAiFromTroop(&world.m_TroopAi[t], t);
    for (uint32_t u = 0; u < kUnitCount; ++u) StartUnitAiRecord(&world.m_UnitAi[u], u, world.m_TroopAi, nullptr);
    // Sides 0 and 1 are marked at all nine nodes, not just in their starting columns; side 2 is
    // marked nowhere.
    for (uint32_t n = 1; n <= 9; ++n) {
      world.m_NavMap.GetHash().MarkSideNear(n, 0);
      world.m_NavMap.GetHash().MarkSideNear(n, 1);
    }
    m_World.m_pTroopAi = world.m_TroopAi;
    m_World.m_pUnitAi = world.m_UnitAi;
    m_World.m_pSpots = &world.m_Spots;
    m_World.m_pbyPlayerMarks = world.m_abyPlayerMarked;
    m_World.m_Goals = MakeUnitGoalWorld(world);
    // The battle world keeps this pointer between frames, so m_World must be a fixture member
    // rather than a local.
    world.m_UnitThink.m_pWorld = &m_World;
  }

  // The stand-in walker: a moving unit steps toward its waypoint and takes the node
  // under its new place.
  void Walk(const S_UNIT_AI& record) {
    if ((record.m_dwFlags & (kUnitAiActive | kUnitAiMoving)) != (kUnitAiActive | kUnitAiMoving)) return;
    S_UNIT& unit = State().m_Unit[record.m_dwUnit];
    const double dX = static_cast<double>(record.m_vWaypoint[0]) - unit.m_vPos[0];
    const double dZ = static_cast<double>(record.m_vWaypoint[2]) - unit.m_vPos[2];
    const double dLength = std::sqrt(dX * dX + dZ * dZ);
    // This also keeps the division below from dividing by zero when the unit already stands on its
    // waypoint.
    if (dLength < 1.0) return;
    // The step is a fraction of the remaining way: 0.4 at a distance of 100, and 1 at 25, so the
    // unit lands on the waypoint and never overshoots it.
    const double dStep = std::min<double>(kPropertyStep, dLength) / dLength;
    float vNext[4] = {static_cast<float>(unit.m_vPos[0] + dX * dStep), unit.m_vPos[1],
                      static_cast<float>(unit.m_vPos[2] + dZ * dStep), 1.0f};
    const uint32_t dwNode = GetAreaNodeOfRecord(vNext);
    // A refused step changes neither place nor facing, so the unit waits until its waypoint leads
    // elsewhere.
    if (dwNode == 0 || dwNode >= kAreaNodeCount) return;  // the walker keeps to the nodes
    for (int i = 0; i < 4; ++i) unit.m_vPos[i] = vNext[i];
    unit.m_dwAreaNode = dwNode;
    // With x as the first argument, angle 0 faces +z and a quarter turn faces +x.
    unit.m_fValue6 = static_cast<float>(std::atan2(dX, dZ));
  }

  // Each pass finishes for all units before the next begins. Nobody walks until everyone has
  // thought, so the walker's moves first reach the AI in the following frame, whatever the unit
  // order.
  void Frame() {
    CBattleWorld& world = World();
    m_World.m_dwFrame = ++world.m_dwFrameCounter;
    for (S_UNIT_AI& record : world.m_UnitAi) TickUnitAiRecord(&record, world.m_dwFrameCounter);
    for (S_UNIT_AI& record : world.m_UnitAi) ThinkUnitAi(world.m_UnitThink, &record);
    for (S_UNIT_AI& record : world.m_UnitAi) SyncUnitAiRecord(world.m_UnitThink, &record);
    for (const S_UNIT_AI& record : world.m_UnitAi) Walk(record);
  }

  // "" when the point is on the map and, naming a node, lies in one of its cells.
  static std::string CheckPoint(const char* pName, const float (&v)[4], uint8_t byNode) {
    for (int i : {0, 2}) {
      // Written as a negated range test so that a NaN coordinate, which fails every comparison, is
      // reported too. It must precede the cell lookup, which needs a point on the map.
      if (!(v[i] >= 0.0f && v[i] <= 95999.0f)) return std::string(pName) + " off the map";
    }
    // A node number out of range means the point names no node, so being on the map is enough.
    if (byNode >= kAreaNodeCount) return "";
    const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(v));
    // A cell can list two nodes, and a match with either one counts.
    if (cell.m_byDefaultNode != byNode && cell.m_byFirstNode != byNode) {
      return std::string(pName) + " at (" + std::to_string(v[0]) + ", " + std::to_string(v[2]) + ") outside node " +
             std::to_string(byNode);
    }
    return "";
  }

  S_UNIT_THINK_WORLD m_World;
};

TEST_F(UnitAiPropertyTest, WaypointsGoalsAndPostsStayOnTheMapInTheirStatedNodes) {
  // The fixed seed makes each run draw the same random numbers, so a reported frame and unit can
  // be found again.
  SetRandomSeed(71);
  uint32_t dwFailures = 0;
  uint32_t dwMoved = 0;
  float vStart[kUnitCount][2];
  for (uint32_t u = 0; u < kUnitCount; ++u) vStart[u][0] = State().m_Unit[u].m_vPos[0], vStart[u][1] = State().m_Unit[u].m_vPos[2];
  // The limit is read only between frames, so the frame that reaches ten faults is still checked
  // to its end.
  for (uint32_t f = 0; f < kPropertyFrames && dwFailures < 10; ++f) {
    Frame();
    for (const S_UNIT_AI& r : World().m_UnitAi) {
      if ((r.m_dwFlags & kUnitAiActive) == 0) continue;
      for (const std::string& fault : {CheckPoint("waypoint", r.m_vWaypoint, r.m_byWaypointNode),
                                       CheckPoint("move goal", r.m_vMoveGoal, r.m_byMoveGoalNode),
                                       CheckPoint("post", r.m_vPost, r.m_byPostNode),
                                       CheckPoint("stand point", r.m_vStand, r.m_byStandNode)}) {
        if (fault.empty()) continue;
        ADD_FAILURE() << "frame " << f << ", unit " << r.m_dwUnit << " (mode " << r.m_dwMode << "): " << fault;
        ++dwFailures;
      }
    }
  }
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    const S_UNIT& unit = State().m_Unit[u];
    // Exact comparison works because an untouched position keeps its very value; a unit that ended
    // exactly where it began is not counted.
    if (unit.m_vPos[0] != vStart[u][0] || unit.m_vPos[2] != vStart[u][1]) ++dwMoved;
  }
  // Without this the test could pass with units that never left their starting places, where the
  // points are hardly put to the proof.
  EXPECT_GT(dwMoved, 30u) << "the units walked";
}

}  // namespace
