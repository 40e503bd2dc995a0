// The operations on the records of the battle's block that the AI, the event script,
// the HUD, the menus and the set-up share: taking and returning spare records,
// walking a troop's members and a side's troops, the small queries on troops and
// units, a unit's list of linked officer entries, the side queries over areas and the
// plain base values.
//
// Records are named by index; the operations read the battle's block
// (GetBattleState()). Without a block, and for an index out of range, each answers
// none (80, 300, 150, 128), false or 0 and changes nothing.
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/base_record.h"
#include "battle/records/battle_records.h"

// --- spawn pools -----------------------------------------------------------------

// The next free officer entry, unit or spare troop; 150, 300 or 80 when none is left.
uint32_t PopFreeOfficerEntry();
uint32_t PopFreeUnit();
uint32_t PopSpareTroop();
// Resets the entry (its index kept) and gives it back to the free ring, unless the
// ring holds it already.
void ReleaseOfficerEntry(uint32_t dwEntry);
// Resets a spare troop (36 to 59) and gives it back to the spare ring unless it is
// there; other troops are not spares and are left alone.
void ReleaseSpareTroop(uint32_t dwTroop);

// --- troops ----------------------------------------------------------------------

// Callbacks of the walks, with the caller's argument.
using PFN_TROOP_CALLBACK = void (*)(S_TROOP* pTroop, void* pArgument);
using PFN_UNIT_CALLBACK = void (*)(S_UNIT* pUnit, void* pArgument);

// The member at the troop's leader position; unit 0 when the position is past the
// member count (IsUnitTroopLeader relies on it).
uint32_t GetTroopLeaderUnit(const S_TROOP& troop);
// Member n; 300 when n is past the count.
uint32_t GetTroopMemberUnit(const S_TROOP& troop, uint32_t n);
// The leader unit's strength / 1000.
float GetTroopLeaderRatio(const S_TROOP& troop);
// The leader unit's area node.
uint32_t GetTroopLeaderArea(const S_TROOP& troop);
// Every member has taken slots and none live (true for a troop without members).
bool AreTroopMembersLinked(const S_TROOP& troop);
// The troop's unit type is a named officer (its type word below 332).
bool IsTroopTypeNamedOfficer(const S_TROOP& troop);
// The troop's position lies within 5,000 of its goal on the ground plane.
bool IsTroopAtGoal(const S_TROOP& troop);
// At least 15 battle seconds since the troop's time stamp, and within 1,500 of its
// goal.
bool IsTroopRestTimeOver(const S_TROOP& troop);
// Calls the callback for every member unit; the active form skips units with any of
// flag bits 0 to 2.
void ForEachTroopMember(const S_TROOP& troop, PFN_UNIT_CALLBACK pfnCallback, void* pArgument);
void ForEachActiveTroopMember(const S_TROOP& troop, PFN_UNIT_CALLBACK pfnCallback, void* pArgument);
// Marks every officer linked to an active member and not defeated.
void MarkTroopOfficers(const S_TROOP& troop);
// The troop's living fighters: its member units' living-member counts added up.
uint32_t CountTroopLivingMembers(const S_TROOP& troop);
// Sets every troop's member total to its living fighters now. Run when the battle is
// set up, restarted or resumed and at the end of every battle frame, so the total
// follows each spawn, loss and refill whichever rule made it.
void RefreshTroopMemberTotals();

// --- units -----------------------------------------------------------------------

// A unit as a spawn description gives it: every field from the position through the
// flag byte except the index, the word after it and the officer entry (which becomes
// 150); the link list is rebuilt empty.
void InitUnitFromSpawn(S_UNIT* pUnit, const S_UNIT& spawn);
// The unit leads its troop, or its troop has no leader and its index is 0.
bool IsUnitTroopLeader(const S_UNIT& unit);
// The linked officer entry in slot n when both masks have bit n mod 32; null
// otherwise.
S_OFFICER_ENTRY* FindUnitLink(const S_UNIT& unit, uint32_t n);
// Slots taken and none live.
bool IsUnitLinkListOpen(const S_UNIT& unit);
// The ground-plane distance from the unit to the point.
float GetUnitDistance2D(const S_UNIT& unit, const float (&vPoint)[4]);
// The unit's position plus its job's offset of the slot at the unit's heading.
void GetUnitFormationPoint(const S_UNIT& unit, uint32_t dwSlot, float (&vOut)[4]);
// The life left per abstract soldier against the full share, as a float; 0 when the
// unit has no soldier slot or no full share.
float GetUnitRatio(const S_UNIT& unit);
// Strength := the actor's life / its maximum life x 1,000 (at most 1,000; 0 for a
// maximum of 0). A unit whose actor is missing keeps its strength.
void UpdateUnitStrength(S_UNIT* pUnit);
// Appends an officer entry to the unit's links; nothing when 30 are linked.
void AppendUnitLink(S_UNIT* pUnit, S_OFFICER_ENTRY* pEntry);
// Takes the entry out of the unit's links; false when it was not linked.
bool RemoveUnitLink(S_UNIT* pUnit, const S_OFFICER_ENTRY* pEntry);
// Whether the entry is linked to the unit.
bool IsUnitLinked(const S_UNIT& unit, const S_OFFICER_ENTRY* pEntry);
// Empties the list and refills its free ring with nodes 0 to 29.
void ResetLinkList(S_UNIT* pUnit);
void InitLinkRing(S_UNIT* pUnit);

// --- sides -----------------------------------------------------------------------

// Which of a side's troop lists a walk takes.
constexpr uint32_t kSideListTroops = 1u << 0;
constexpr uint32_t kSideListSpares = 1u << 1;
constexpr uint32_t kSideListThird = 1u << 2;

// Every troop of the side's troop list.
void ForEachSideTroop(uint32_t dwSide, PFN_TROOP_CALLBACK pfnCallback, void* pArgument);
// Every troop of the lists of the mask that has none of flag bits 0 to 2.
void ForEachSideMember(uint32_t dwSide, PFN_TROOP_CALLBACK pfnCallback, void* pArgument, uint32_t dwMask);
// ForEachTroopMember for every troop of the lists of the mask.
void ForEachSideUnit(uint32_t dwSide, PFN_UNIT_CALLBACK pfnCallback, void* pArgument, uint32_t dwMask);
// ForEachActiveTroopMember for every troop of the troop list with none of flag bits
// 0 to 2.
void ForEachActiveSideUnit(uint32_t dwSide, PFN_UNIT_CALLBACK pfnCallback, void* pArgument);

// The node is one of the side's areas.
bool SideHasAreaNode(const S_SIDE_EXTRA& extra, uint32_t dwNode);
// The first linked neighbour of the node that is not one of the side's areas; 128
// when every neighbour is, or when an empty link slot comes first.
uint32_t FindAreaExit(uint32_t dwNode, const S_SIDE_EXTRA& extra);

// The side's strength + delta, kept within 0 to 999.
void ChangeSideStrength(uint32_t dwSide, int32_t nDelta);

// Context of the two area collectors: the areas looked for and the lists filled.
struct S_AREA_COLLECTION {
  const S_INDEX_LIST8* m_pAreas;
  S_INDEX_LIST16* m_pUnits;     // CollectUnitsInAreas
  S_INDEX_LIST16* m_pOfficers;  // CollectOfficersInAreas
};
// Unit callbacks: the unit (flag bits 0 and 2 clear) when its area is one of the
// areas; the officers linked to a unit whose flag bits 0 and 2 are clear and whose
// link list is not open, when not defeated and their actor's area is one of them.
void CollectUnitsInAreas(S_UNIT* pUnit, void* pCollection);
void CollectOfficersInAreas(S_UNIT* pUnit, void* pCollection);

// --- bases -----------------------------------------------------------------------

// The base's value + n within -9,999..9,999; the new value.
int32_t AddBaseValue(S_BASE* pBase, int32_t n);
// The node of the base's slot; 128 for a slot of 24 or more.
uint32_t GetBaseSlotNode(const S_BASE& base);
// The point 200 ahead of the post along its heading, and the heading; false for a
// post of 4 or more.
bool GetBaseEntryPointAhead(const S_BASE& base, uint32_t dwPost, float (&vPoint)[4], float* pfHeading);

// --- small operations ------------------------------------------------------------

// Bit n of a byte array (bit n mod 8 of byte n / 8).
inline bool TestBitArray(const uint8_t* pbyArray, uint32_t n) { return (pbyArray[n / 8] >> (n % 8) & 1u) != 0; }
// The vector turned about the unit axis by the angle whose sine and cosine are given
// (Rodrigues' form); w kept.
void RotateVectorAboutAxis(float (&vVector)[4], const float (&vAxis)[4], float fSin, float fCos);
// The current life of the actor, truncated; 0 when there is no such actor.
int32_t GetActorLife(uint32_t dwActor);
// value + n kept within 0 and the maximum; the new value.
uint32_t AddToBoundedCounter(S_BOUNDED_VALUE* pCounter, int32_t n);
inline uint32_t AddClampedCounter(S_BOUNDED_VALUE* pCounter, int32_t n) { return AddToBoundedCounter(pCounter, n); }
