// Where a mover heads next on its way to a target: a fixed chain of strategies, first
// over area nodes and 1000-unit area cells (region passages, the route waypoint, the
// step into the next node, straight lines, detours, cached routes), then over the
// 250-unit navigation cells (direct line, escape from a blocked cell, detour lattice,
// free cell on the line). Each strategy produces a waypoint or hands over; the chain
// ends with a fallback that keeps the mover where it is.
//
// One chain serves officers and horses: a mover carries the record's position, its
// pending-cell fields and flag bits, and the settings in which the horse's chain
// differs from the officer's.
#pragma once
#include <cstdint>
#include <span>

class CNavigationMap;
class CRouteQueryCache;
struct S_BASE_AI;
struct S_HORSE_AI;
struct S_OFFICER_AI;
struct S_REGION_ENTRY;
struct S_UNIT_AI;

// The battle world's parts the chain reads; the route cache remembers its queries.
struct S_WAYPOINT_CONTEXT {
  const CNavigationMap* m_pNavMap = nullptr;
  CRouteQueryCache* m_pRouteCache = nullptr;
  std::span<const S_REGION_ENTRY> m_Regions;
  std::span<const S_BASE_AI> m_BaseAi;  // gate requests on node crossings; empty: none
};

// A mover as the waypoint chain and the movers see it. The pending cell and the flags
// point into the mover's own record, which the chain updates.
struct S_WAYPOINT_MOVER {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwArea = 128;          // own area node; 128 and above: none
  float m_fFacing = 0.0f;           // the facing the detour's formation offset turns with
  float m_fWaterHeading = 0.0f;     // heading for the route lookup in water nodes (status 3, 4)
  uint32_t* m_pdwStoredX = nullptr; // pending cell: area cell or navigation cell
  uint32_t* m_pdwStoredZ = nullptr;
  uint32_t* m_pdwFlags = nullptr;
  uint32_t m_dwPendingAreaBit = 0;  // flag bit: the pending cell is an area cell
  uint32_t m_dwPendingNavBit = 0;   // flag bit: the pending cell is a navigation cell
  uint32_t m_dwNoRouteBit = 0;      // flag bit set when no strategy reaches the route cell
  uint32_t m_dwLatticeIndex = 0;    // point of a detour cell's lattice, so movers spread
  bool m_bGimmickHold = false;      // the record asks to stay aboard a moving floor
  // Route flag rule: officers ask over all links when held back, or when the target
  // cannot be reached over open links; horses always ask over all links.
  bool m_bHeldBack = false;
  bool m_bAlwaysAllLinks = false;
  // Officers: the crossing is told to the base AI and formation offsets are added;
  // their cached-route lookups follow the route flag (horses pass 0 both times).
  bool m_bOfficerRules = false;
  const S_UNIT_AI* m_pUnit = nullptr;  // formation offset and gate request
  uint32_t m_dwFormationSlot = 30;     // 30: none
  uint32_t m_dwTroop = 80;
  uint32_t m_dwSide = 3;
  // Steering settings for the movers' obstacle probe.
  float m_fSteerDistance = 300.0f;
  float m_fTurnSense = 1.0f;
};

// The officer's mover: position, area, pending cell and bits 3/4/6, lattice index =
// its id, held-back rule, formation slot, troop and side from its entry.
S_WAYPOINT_MOVER MakeOfficerWaypointMover(S_OFFICER_AI* pOfficer);
// The horse's mover: own area taken from the position, bits 0/1/12, lattice index =
// its pool index, all links always, no formation or gate request.
S_WAYPOINT_MOVER MakeHorseWaypointMover(S_HORSE_AI* pHorse);

// The next waypoint toward the target. True when the waypoint is a straight run not
// checked on the navigation map, which the mover must probe for obstacles. A target
// that is not finite leaves the mover in place.
bool ChooseMoveWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, float (&vOut)[4],
                        uint32_t* pdwOutArea, const float (&vTarget)[4], uint32_t dwTargetArea);
bool ChooseMoveWaypoint(const S_WAYPOINT_CONTEXT& context, S_OFFICER_AI* pOfficer, float (&vOut)[4],
                        uint32_t* pdwOutArea, const float (&vTarget)[4], uint32_t dwTargetArea);

// The lighter chain of the wide turn toward a far position: no gimmick hold, region
// passage, formation offset, gate request or no-route mark.
void ChooseFollowWaypoint(const S_WAYPOINT_CONTEXT& context, S_WAYPOINT_MOVER& mover, const float (&vTarget)[4],
                          uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea);
void ChooseFollowWaypoint(const S_WAYPOINT_CONTEXT& context, S_OFFICER_AI* pOfficer, const float (&vTarget)[4],
                          uint32_t dwTargetArea, float (&vOut)[4], uint32_t* pdwOutArea);
