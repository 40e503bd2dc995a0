// A troop definition as the battle uses it: the 128-byte record of the scenario files
// and of the temporary-army table, widened by one state word. Reading converts the
// stored position (hundreds of units) and heading (steps of 45 degrees) into units
// and degrees.
#pragma once

#include <cstddef>
#include <cstdint>

struct S_TEMPLATE_MEMBER {
  int32_t m_nUnitType;  // -1 ends the list; the first member leads the troop
  int32_t m_nValue;
};
static_assert(sizeof(S_TEMPLATE_MEMBER) == 8);

struct S_TROOP_TEMPLATE {
  int32_t m_nNameIndex;        // name index of the troop's leader
  int32_t m_nSide;             // 0 to 2; -1 = template unused
  int32_t m_nValueA;           // 0 to 17; -1 = the character's default
  int32_t m_nLevel;            // soldier level 0 to 3; -1 = the side's default
  int32_t m_nValueB;           // 0 to 5; -1 = the character's default
  int32_t m_nValueC;           // 0 to 8
  int32_t m_nKeepPlayerStart;  // 1 = a player leading this troop keeps its own start
  int32_t m_nWord28;
  int32_t m_nWord32;
  int32_t m_nX;        // units, 0 to 95,999
  int32_t m_nZ;        // units, 0 to 95,999
  int32_t m_nHeading;  // degrees, (-180, 180]
  S_TEMPLATE_MEMBER m_Member[10];
  int32_t m_nState;  // not stored; 2 once read
};
static_assert(sizeof(S_TROOP_TEMPLATE) == 132);
static_assert(offsetof(S_TROOP_TEMPLATE, m_nSide) == 4);
static_assert(offsetof(S_TROOP_TEMPLATE, m_nKeepPlayerStart) == 24);
static_assert(offsetof(S_TROOP_TEMPLATE, m_nX) == 36);
static_assert(offsetof(S_TROOP_TEMPLATE, m_nHeading) == 44);
static_assert(offsetof(S_TROOP_TEMPLATE, m_Member) == 48);
static_assert(offsetof(S_TROOP_TEMPLATE, m_nState) == 128);

// Bytes of one stored troop definition.
inline constexpr size_t kTroopDefinitionSize = 128;

// Reads the kTroopDefinitionSize bytes at pRecord (little-endian words) into pOut:
// x and z times 100 kept within 0 to 95,999; the heading times 45 kept within 0 to
// 360, then one above 180 loses 360; state 2.
void ReadTroopDefinition(const uint8_t* pRecord, S_TROOP_TEMPLATE* pOut);
