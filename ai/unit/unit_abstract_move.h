// How units without an actor on the field move. A unit is embodied while its leader
// stands on the field (present and second slot bit 0 both set): its officer action
// record drives it and the unit only copies that record's place. Every other unit is
// abstract: once a second (frame mod 60 = unit mod 60) it steps toward its unit AI
// waypoint by its job's speed, turning at most a quarter turn, drifting with water
// currents and leaving its node only toward the waypoint's node. Units on moving
// gimmick floors (ships) ride along; stuck units scatter, units at a battle spot jump
// to it, units outside every area are put back in one, and abstract units wear down
// the hostile outposts of the coarse grid next to them.
//
// Units are named by index (300 = none); an index out of range does nothing. Every
// random draw is the game generator's, through the point pickers. Main thread only.
#pragma once

#include <cstdint>
#include <span>

class CNavigationMap;
struct S_BATTLE_SPOT_TABLES;
struct S_OFFICER_AI;
struct S_UNIT_AI;

// The stage's answers the movement asks for: the water's heading and strength at a
// point, the gimmick whose floor lies under a point (999 none) and a ship's facing,
// position and node. Null entries ask the stage (GetWaterFlow, FindGimmickUnderPosition,
// GetGimmickShipPose).
struct S_UNIT_MOVE_PROBES {
  void (*pfnWaterFlow)(const float (&vPosition)[4], float* pfHeading, float* pfStrength) = nullptr;
  uint32_t (*pfnGimmickUnder)(const float (&vPosition)[4]) = nullptr;
  void (*pfnShipPose)(uint32_t dwGimmick, float* pfFacing, float (&vPosition)[4], uint32_t* pdwNode) = nullptr;
};

// The battle world's pieces the movement reads: its 300 unit AI and 150 officer action
// records, the navigation map (a null map finds no reachable point), the battle spots
// (null: no spot to jump to), its frame counter and the stage probes.
struct S_UNIT_MOVE_WORLD {
  std::span<S_UNIT_AI> unitAi;
  std::span<const S_OFFICER_AI> officerAi;
  const CNavigationMap* pNavMap = nullptr;
  const S_BATTLE_SPOT_TABLES* pSpots = nullptr;
  uint32_t dwFrame = 0;
  S_UNIT_MOVE_PROBES probes;
};

// A unit's once-a-second steps run on the frames where this holds.
bool IsUnitStrategyPhase(uint32_t dwFrame, uint32_t dwUnit);

// The per-frame step of one active unit: an embodied unit follows its officer record;
// else a ship carries it, or it is put back into an area, or on its phase it scatters,
// jumps to its spot or steps toward its waypoint (at half speed when it acted this
// frame). The ride tracking follows in every case.
void StepUnitStrategy(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, bool bActed);

// Writes node (128 stored as 127), position and heading; a leader of a troop with
// flags2 bit 5 takes its record's goal facing instead of the heading.
void PlaceUnitAt(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwNode, const float (&vPosition)[4],
                 float fHeading);
// An active unit put at the position (in the node found there, or the given node), its
// troop's position following when it leads the troop; its walk target forgotten.
void MoveUnitTo(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, const float (&vPosition)[4]);
void MoveUnitToInNode(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwNode, const float (&vPosition)[4]);

// One abstract step: outposts worn, then the unit placed where its walk takes it.
// Nothing on stage 22 while game-mode flag bit 14 is set.
void StepUnitAbstractMove(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, bool bActed);
// Where a step toward the waypoint takes the unit: node, position, heading.
void StepUnitTowardWaypoint(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t* pdwNode,
                            float (&vOut)[4], float* pfHeading, bool bHalfSpeed);
// The target angle, or the current one turned a quarter turn toward it; in (-pi, pi].
float TurnTowardLimited(float fTarget, float fCurrent);
// The water's pull on a walk along the yaw: the current's heading and the change to
// the step length (+k with it, -k/2 across, -k against; 0 without a current).
void GetWaterCurrentEffect(const S_UNIT_MOVE_WORLD& world, const float (&vPosition)[4], float fYaw,
                           float* pfCurrentHeading, float* pfChange);
// The unit carried the distance downstream, refused when that leaves its node; node
// and heading kept.
void DriftUnitWithCurrent(uint32_t dwUnit, uint32_t* pdwNode, float (&vOut)[4], float* pfHeading,
                          float fCurrentHeading, float fDistance);

// An embodied unit takes its officer record's node, place (height 0) and facing; its
// walk target forgotten.
void SyncUnitFromOfficerAi(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit);
// A unit on the ship of gimmick g: a step of its own that stays on that ship or
// reaches the waypoint's node, else carried with the ship at its offset.
void RideGimmickStep(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit, uint32_t dwGimmick);
// On stages with gimmick floors: which ship carries the unit and at what offset; 30
// steps in a row without a floor under it in a floor node release it.
void TrackUnitGimmickRide(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit);
// A unit at a battle spot stands 250 behind the nearest spot it can reach.
void JumpUnitToSpot(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit);
// A stuck unit moves to a random point within 3,000 in its node.
void ScatterStuckUnit(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit);
// A unit outside every area moves to the nearest area cell or node.
void RelocateUnplacedUnit(const S_UNIT_MOVE_WORLD& world, uint32_t dwUnit);

// Outposts of the coarse grid: the four neighbours of the unit's coarse cell in the
// order -x, +x, -z, +z, until one is worn (true).
bool WearNearbyOutposts(uint32_t dwUnit);
bool WearOutpost(uint32_t dwUnit, uint32_t dwCellX, uint32_t dwCellZ);
bool CanUnitWearOutpost(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwUnit);
