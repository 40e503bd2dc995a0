// Small shared computations on battlefield positions that the battle rules and the AI
// make many times a frame: headings between positions, points along a heading,
// distances, the area node at a position, a free point inside an area and the offset
// of a formation slot. They keep no state.
//
// A position is x, y, z, w with y up; the ground plane is x-z. A heading is radians
// in (-pi, pi], 0 along +z and pi/2 along +x: the direction of heading h is
// (sin h, 0, cos h).
#pragma once

#include <cmath>
#include <cstdint>

// Brings a heading into (-pi, pi] with one correction of 2 pi, in double precision: a
// value above pi loses 2 pi, a value at or below -pi gains 2 pi.
float WrapHeading(double dHeading);
// The heading from position b towards position a.
float GetHeadingBetween(const float (&vA)[4], const float (&vB)[4]);
// The position moved by the distance along the heading; y and w kept. The output may
// be the input.
void GetPointAlongHeading(const float (&vPosition)[4], float fHeading, float fDistance, float (&vOut)[4]);
// Ground-plane (x-z) distance between two positions. Inline: the battle rules and
// the spawner call it in their per-troop and per-unit loops.
inline float GetGroundDistance(const float (&vA)[4], const float (&vB)[4]) {
  const float fDx = vA[0] - vB[0];
  const float fDz = vA[2] - vB[2];
  return std::sqrt(fDx * fDx + fDz * fDz);
}
// Ground-plane distance between the positions of two troops; 3.4028235e38 (farther
// than anything) when either troop is 80 or more or no battle runs.
float GetTroopDistance(uint32_t dwTroopA, uint32_t dwTroopB);

// The area node at the position: its cell, then the cell's split test. 128 when no
// battle runs.
uint32_t GetAreaIdAt(const float (&vPosition)[4]);
// The area node of the position's cell: without the split test the cell's default
// node, with it the split test made for the point (x, 10000, z, 1).
uint32_t GetAreaIdAtCell(const float (&vPosition)[4], bool bWithSplitTest);

// A point inside the area node: the centre of one of its unsplit cells, tried at
// random up to ten times, else the node's own position (also at once when its first
// cell's boundary is the stage's). False, with (0, 0, 0, 1), for a node of 128 or more
// or without a battle.
bool PickFreePointInArea(uint32_t dwNode, float (&vPoint)[4]);
// The offset of formation slot 0 to 29 of a job: the slot's x and z (hundreds of
// units) times 100, turned by the heading (x' = x cos a + z sin a, z' = z cos a -
// x sin a), y and w 0. False, with a zero offset, for a job or slot out of range.
bool GetJobSlotOffset(uint32_t dwJob, uint32_t dwSlot, float fHeading, float (&vOffset)[4]);
