// Operations on the officer entries: where an officer's actor stands, which area it
// is in, and the compact form in which the interim save keeps an entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/records/battle_records.h"

// One officer entry in the interim save (150 records in entry order).
struct S_OFFICER_SAVE {
  float m_vPos[3];        // the actor's position x, y, z
  float m_fHeading;       // the actor's yaw
  int16_t m_nLife;        // the actor's life, truncated
  uint16_t m_wActor;
  uint16_t m_wUnitType;
  uint16_t m_wUnit;
  uint8_t m_byMember;     // the entry's place in its unit (30 = none)
  uint8_t m_byItemKind;   // the item it drops (20 = none)
  uint8_t m_byFlags;
  uint8_t m_byUnused;     // no meaning; saved as 0
};
static_assert(sizeof(S_OFFICER_SAVE) == 28);
static_assert(offsetof(S_OFFICER_SAVE, m_fHeading) == 12);
static_assert(offsetof(S_OFFICER_SAVE, m_nLife) == 16);
static_assert(offsetof(S_OFFICER_SAVE, m_wActor) == 18);
static_assert(offsetof(S_OFFICER_SAVE, m_wUnitType) == 20);
static_assert(offsetof(S_OFFICER_SAVE, m_wUnit) == 22);
static_assert(offsetof(S_OFFICER_SAVE, m_byMember) == 24);
static_assert(offsetof(S_OFFICER_SAVE, m_byItemKind) == 25);
static_assert(offsetof(S_OFFICER_SAVE, m_byFlags) == 26);

// x, y and z of the entry's actor and 1.0; (0, 0, 0, 1) and false when the actor is
// missing.
bool GetOfficerActorPosition(const S_OFFICER_ENTRY& entry, float (&vPosition)[4]);
// The area node at the actor's position (cell and split test); 128 when the actor is
// missing or no battle runs.
uint32_t GetOfficerEntryAreaId(const S_OFFICER_ENTRY& entry);
// The save form of the entry with its actor's position, heading and life. An entry
// whose actor is missing saves position (0, 0, 0), heading 0 and life 0; the life is
// kept within the 16-bit range.
void SaveOfficerEntry(const S_OFFICER_ENTRY& entry, S_OFFICER_SAVE* pSave);
