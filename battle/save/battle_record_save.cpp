/*
 * Converts the battle's sides, troops, units and bases to compact save records and back. Packing
 * narrows each live value to its saved width and turns variable-length lists into fixed arrays
 * padded with an out-of-range index. Unpacking treats the saved bytes as possibly damaged: it caps
 * indexes and counters, replaces non-finite floats and rebuilds the lists. It writes into records
 * that already exist, because gauge maximums are not saved and the live ones serve as limits, so
 * they have to be set before a record is unpacked. A null destination makes any of these calls do
 * nothing.
 */
#include "battle/save/battle_record_save.h"

#include <algorithm>
#include <cmath>

#include "battle/core/battle_state.h"
#include "battle/troops/record_operations.h"

namespace {

// Inclusive upper bounds applied on unpacking only; packing stores the low bits of whatever the
// live field holds.
constexpr uint32_t kSideStrengthMax = 999;
constexpr uint32_t kUnitStrengthMax = 1000;
constexpr uint32_t kTroopLevelMax = 3;
constexpr uint32_t kUnitMemberMax = 32;
constexpr uint32_t kSpawnCounterMax = 29;

// Keeps the low bits without saturating, so a value survives a save only if it fits the narrow
// field: Low8 turns 300 into 44.
uint16_t Low16(uint32_t dwValue) { return static_cast<uint16_t>(dwValue); }
uint8_t Low8(uint32_t dwValue) { return static_cast<uint8_t>(dwValue); }

// The saved x and z into a position, or the reset position when either is not a
// finite number; y and w are kept.
void RestoreGroundPosition(float fX, float fZ, float (&vPosition)[4]) {
  // One bad coordinate discards both, so a position never mixes a saved axis with a leftover one.
  if (!std::isfinite(fX) || !std::isfinite(fZ)) {
    ResetPosition(vPosition);
    return;
  }
  vPosition[0] = fX;
  vPosition[2] = fZ;
}

// Unused slots get kTroopCount, which is no valid troop index and so marks the end for UnpackList.
// With capacity 4 and the list 5, 12, the saved bytes are 5, 12, 80, 80. Elements beyond the
// capacity are not saved.
void PackList(const S_INDEX_LIST8& list, uint8_t* pbyOut, uint32_t dwCapacity) {
  for (uint32_t i = 0; i < dwCapacity; ++i) {
    pbyOut[i] = i < list.m_dwCount ? list.m_pElement[i] : static_cast<uint8_t>(kTroopCount);
  }
}

// Reading stops at the first byte that is not a valid troop index, whether padding or damage, so
// later entries are dropped even if they are valid: 5, 200, 12 gives a list holding only 5.
// Clearing first keeps the previous contents from being mixed in.
void UnpackList(const uint8_t* pbySaved, uint32_t dwCapacity, S_INDEX_LIST8* pList) {
  pList->Clear();
  for (uint32_t i = 0; i < dwCapacity && pbySaved[i] < kTroopCount; ++i) pList->Append(pbySaved[i]);
}

// The maximum is inclusive. For an index, callers pass the table's count, so a damaged value lands
// one past the last element instead of on a wrong but valid one: a saved troop of 200 becomes 80.
// Code that uses such an index must therefore test it against the count first.
uint32_t CapAt(uint32_t dwValue, uint32_t dwMax) { return std::min(dwValue, dwMax); }

}  // namespace

// --- sides -----------------------------------------------------------------------

void PackBattleSide(const S_BATTLE_SIDE& side, S_BATTLE_SIDE_SAVE* pSave) {
  if (pSave == nullptr) return;
  S_BATTLE_SIDE_SAVE& s = *pSave;
  s.m_awGauge[0] = Low16(side.m_Reserve.m_dwValue);
  s.m_awGauge[1] = Low16(side.m_PlayerSideCounter.m_dwValue);
  s.m_awGauge[2] = Low16(side.m_AlertCounter.m_dwValue);
  s.m_awGauge[3] = Low16(side.m_AlertCountdown.m_dwValue);
  s.m_wStrength = Low16(side.m_dwStrength);
  s.m_byFlags = side.m_byFlags;
  s.m_bySideMask = Low8(side.m_dwHostileMask);
  s.m_byMarkedCount = Low8(side.m_dwMarkedCount);
  s.m_byWord16 = Low8(side.m_dwAlertStep);
  s.m_byWord18 = Low8(side.m_dwWord18);
  PackList(side.m_TroopList, s.m_abyTroopList, S_BATTLE_SIDE::kTroopListCapacity);
  PackList(side.m_SpareList, s.m_abySpareList, S_BATTLE_SIDE::kSpareListCapacity);
  PackList(side.m_ThirdList, s.m_abyThirdList, S_BATTLE_SIDE::kThirdListCapacity);
  // Written explicitly so that the spare byte does not carry leftover memory into the save.
  s.m_byUnused = 0;
}

void UnpackBattleSide(const S_BATTLE_SIDE_SAVE& save, S_BATTLE_SIDE* pSide) {
  if (pSide == nullptr) return;
  S_BATTLE_SIDE& side = *pSide;
  // The limit comes from the live gauge, not from the save. If the maximum were still 0 here,
  // every saved value would be restored as 0.
  side.m_Reserve.m_dwValue = CapAt(save.m_awGauge[0], side.m_Reserve.m_dwMax);
  side.m_PlayerSideCounter.m_dwValue = CapAt(save.m_awGauge[1], side.m_PlayerSideCounter.m_dwMax);
  side.m_AlertCounter.m_dwValue = CapAt(save.m_awGauge[2], side.m_AlertCounter.m_dwMax);
  side.m_AlertCountdown.m_dwValue = CapAt(save.m_awGauge[3], side.m_AlertCountdown.m_dwMax);
  side.m_dwStrength = CapAt(save.m_wStrength, kSideStrengthMax);
  side.m_byFlags = save.m_byFlags;
  side.m_dwHostileMask = save.m_bySideMask;
  side.m_dwMarkedCount = CapAt(save.m_byMarkedCount, side.m_dwMarkedMax);
  side.m_dwAlertStep = save.m_byWord16;
  side.m_dwWord18 = save.m_byWord18;
  UnpackList(save.m_abyTroopList, S_BATTLE_SIDE::kTroopListCapacity, &side.m_TroopList);
  UnpackList(save.m_abySpareList, S_BATTLE_SIDE::kSpareListCapacity, &side.m_SpareList);
  UnpackList(save.m_abyThirdList, S_BATTLE_SIDE::kThirdListCapacity, &side.m_ThirdList);
}

// --- troops ----------------------------------------------------------------------

void PackTroop(const S_TROOP& troop, S_TROOP_SAVE* pSave) {
  if (pSave == nullptr) return;
  S_TROOP_SAVE& s = *pSave;
  s.m_dwWord5 = troop.m_dwWord5;
  s.m_dwWord6 = troop.m_dwWord6;
  s.m_fPosX = troop.m_vPos[0];
  s.m_fPosZ = troop.m_vPos[2];
  s.m_fWord10 = troop.m_fWord10;
  s.m_fGoalX = troop.m_vGoal[0];
  s.m_fGoalZ = troop.m_vGoal[2];
  s.m_wTypeWord = Low16(troop.m_dwTypeWord);
  s.m_wUnitType = Low16(troop.m_dwUnitType);
  s.m_wFlags = troop.m_wFlags;
  s.m_wFlags2 = troop.m_wFlags2;
  s.m_wUnitA = Low16(troop.m_dwUnitA);
  s.m_wUnitB = Low16(troop.m_dwUnitB);
  s.m_wBase = Low16(troop.m_dwBase);
  s.m_nWord32 = static_cast<int16_t>(troop.m_nWord32);
  s.m_nLastMessageTime = static_cast<int16_t>(troop.m_nLastMessageTime);
  s.m_wTimeStamp = Low16(troop.m_dwTimeStamp);
  s.m_wWord29 = Low16(troop.m_dwWord29);
  s.m_wWord30 = Low16(troop.m_dwWord30);
  for (uint32_t g = 0; g < S_TROOP::kGaugeCount; ++g) s.m_awGauge[g] = Low16(troop.m_Gauge[g].m_dwValue);
  for (uint32_t i = 0; i < S_TROOP::kMemberCapacity; ++i) {
    // Slots past the member count hold kUnitCount, which ends the list when it is read back. The
    // count is tested before the element, so the list is not read beyond its end.
    s.m_awMember[i] = i < troop.m_Members.m_dwCount ? troop.m_Members.m_pElement[i] : static_cast<uint16_t>(kUnitCount);
  }
  s.m_byKind = Low8(troop.m_dwKind);
  s.m_byWord2 = Low8(troop.m_dwWord2);
  s.m_byWord3 = Low8(troop.m_dwWord3);
  s.m_byAreaNode = Low8(troop.m_dwAreaNode);
  s.m_byIndex = Low8(troop.m_dwIndex);
  s.m_bySide = Low8(troop.m_dwSide);
  s.m_byLeaderPosition = Low8(troop.m_dwLeaderPosition);
  s.m_byVariant = Low8(troop.m_dwVariant);
  s.m_byFormBlock = Low8(troop.m_dwFormBlock);
  s.m_byAppearance = Low8(troop.m_dwAppearance);
  s.m_byWord20 = Low8(troop.m_dwWord20);
  s.m_byWord21 = Low8(troop.m_dwWord21);
  s.m_byLevel = Low8(troop.m_dwLevel);
  s.m_byLevelCopy = Low8(troop.m_dwLevelCopy);
  s.m_byWord24 = Low8(troop.m_dwWord24);
  s.m_byWord31 = Low8(troop.m_dwWord31);
  s.m_byRole = Low8(troop.m_dwRole);
  s.m_byMarked = Low8(troop.m_dwMarked);
  s.m_byTroopLink = Low8(troop.m_dwTroopLink);
  s.m_byLastMessage = Low8(troop.m_dwLastMessage);
  s.m_abyUnused[0] = s.m_abyUnused[1] = 0;
}

// The saved troop index is not read back; the record keeps the index it already has. Fields
// without a known range, such as flags and plain words, are taken as saved, while indexes, gauges
// and levels are limited.
void UnpackTroop(const S_TROOP_SAVE& save, S_TROOP* pTroop) {
  if (pTroop == nullptr) return;
  S_TROOP& t = *pTroop;
  t.m_dwWord5 = save.m_dwWord5;
  t.m_dwWord6 = save.m_dwWord6;
  RestoreGroundPosition(save.m_fPosX, save.m_fPosZ, t.m_vPos);
  // A NaN or infinity would spread through every calculation that uses the value, so it is
  // replaced by zero.
  t.m_fWord10 = std::isfinite(save.m_fWord10) ? save.m_fWord10 : 0.0f;
  RestoreGroundPosition(save.m_fGoalX, save.m_fGoalZ, t.m_vGoal);
  t.m_dwTypeWord = save.m_wTypeWord;
  t.m_dwUnitType = CapAt(save.m_wUnitType, kUnitTypeNone);
  t.m_wFlags = save.m_wFlags;
  t.m_wFlags2 = save.m_wFlags2;
  t.m_dwUnitA = CapAt(save.m_wUnitA, kUnitCount);
  t.m_dwUnitB = CapAt(save.m_wUnitB, kUnitCount);
  t.m_dwBase = CapAt(save.m_wBase, kBaseCount);
  t.m_nWord32 = save.m_nWord32;
  t.m_nLastMessageTime = save.m_nLastMessageTime;
  t.m_dwTimeStamp = save.m_wTimeStamp;
  t.m_dwWord29 = save.m_wWord29;
  t.m_dwWord30 = save.m_wWord30;
  for (uint32_t g = 0; g < S_TROOP::kGaugeCount; ++g) {
    // Each gauge is limited by its own live maximum, as with the side's gauges.
    t.m_Gauge[g].m_dwValue = CapAt(save.m_awGauge[g], t.m_Gauge[g].m_dwMax);
  }
  t.m_Members.Clear();
  // The first out-of-range index ends the list. The order of the members is kept, which matters
  // because m_dwLeaderPosition is restored separately as a saved number.
  for (uint32_t i = 0; i < S_TROOP::kMemberCapacity && save.m_awMember[i] < kUnitCount; ++i) {
    t.m_Members.Append(save.m_awMember[i]);
  }
  t.m_dwKind = save.m_byKind;
  t.m_dwWord2 = save.m_byWord2;
  t.m_dwWord3 = save.m_byWord3;
  t.m_dwAreaNode = CapAt(save.m_byAreaNode, kAreaNodeCount);
  t.m_dwSide = CapAt(save.m_bySide, kSideCount);
  t.m_dwLeaderPosition = save.m_byLeaderPosition;
  t.m_dwVariant = save.m_byVariant;
  t.m_dwFormBlock = save.m_byFormBlock;
  t.m_dwAppearance = save.m_byAppearance;
  t.m_dwWord20 = save.m_byWord20;
  t.m_dwWord21 = save.m_byWord21;
  // Levels run from 0 to 3, so a saved 7 is restored as 3.
  t.m_dwLevel = CapAt(save.m_byLevel, kTroopLevelMax);
  t.m_dwLevelCopy = CapAt(save.m_byLevelCopy, kTroopLevelMax);
  t.m_dwWord24 = save.m_byWord24;
  t.m_dwWord31 = save.m_byWord31;
  t.m_dwRole = save.m_byRole;
  t.m_dwMarked = save.m_byMarked;
  t.m_dwTroopLink = CapAt(save.m_byTroopLink, kTroopCount);
  t.m_dwLastMessage = save.m_byLastMessage;
}

// --- units -----------------------------------------------------------------------

void PackUnit(const CBattleState& state, const S_UNIT& unit, S_UNIT_SAVE* pSave) {
  // The battle state is needed because a unit's links are pointers to officer entries, which mean
  // nothing in a later session; they are saved as indexes into the state's officer table.
  if (pSave == nullptr) return;
  S_UNIT_SAVE& s = *pSave;
  s.m_fPosX = unit.m_vPos[0];
  s.m_fPosZ = unit.m_vPos[2];
  s.m_fValue6 = unit.m_fValue6;
  s.m_dwFirstMask = unit.m_dwFirstMask;
  s.m_dwSecondMask = unit.m_dwSecondMask;
  s.m_wIndex = Low16(unit.m_dwIndex);
  s.m_wUnitType = Low16(unit.m_dwUnitType);
  s.m_wOfficerEntry = Low16(unit.m_dwOfficerEntry);
  s.m_wStrength = Low16(unit.m_dwStrength);
  s.m_wWord13 = Low16(unit.m_dwWord13);
  s.m_wWord14 = Low16(unit.m_dwWord14);
  uint32_t n = 0;
  // The counter advances only when a link is stored, so a skipped node uses up no slot. The walk
  // ends when the list does or when all slots are filled.
  for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr && n < S_UNIT::kLinkCapacity;
       pNode = unit.m_Links.GetNext(pNode)) {
    const auto* pEntry = reinterpret_cast<const S_OFFICER_ENTRY*>(pNode->m_Payload);
    // Subtracting the table's start gives the distance in whole entries, not bytes: a pointer to
    // the fourth entry yields 3. Results outside the table are not written, as they could not be
    // resolved on loading.
    const ptrdiff_t nIndex = pEntry - state.m_OfficerEntry;
    if (nIndex >= 0 && nIndex < static_cast<ptrdiff_t>(kOfficerEntryCount)) {
      s.m_awLink[n++] = static_cast<uint16_t>(nIndex);
    }
  }
  // The remaining slots get the entry count, which is no valid index and stops the loop in
  // UnpackUnit.
  for (; n < S_UNIT::kLinkCapacity; ++n) s.m_awLink[n] = static_cast<uint16_t>(kOfficerEntryCount);
  s.m_byWord5 = Low8(unit.m_dwWord5);
  s.m_byWord7 = Low8(unit.m_dwWord7);
  s.m_byWord8 = Low8(unit.m_dwWord8);
  s.m_byJob = Low8(unit.m_dwJob);
  s.m_byTroop = Low8(unit.m_dwTroop);
  s.m_byAreaNode = Low8(unit.m_dwAreaNode);
  s.m_byFlags = unit.m_byFlags;
  s.m_byWord17 = Low8(unit.m_dwWord17);
}

void UnpackUnit(CBattleState& state, const S_UNIT_SAVE& save, S_UNIT* pUnit) {
  if (pUnit == nullptr) return;
  S_UNIT& u = *pUnit;
  RestoreGroundPosition(save.m_fPosX, save.m_fPosZ, u.m_vPos);
  u.m_fValue6 = std::isfinite(save.m_fValue6) ? save.m_fValue6 : 0.0f;
  u.m_dwFirstMask = save.m_dwFirstMask;
  u.m_dwSecondMask = save.m_dwSecondMask;
  u.m_dwUnitType = CapAt(save.m_wUnitType, kUnitTypeNone);
  u.m_dwOfficerEntry = CapAt(save.m_wOfficerEntry, kOfficerEntryCount);
  u.m_dwStrength = CapAt(save.m_wStrength, kUnitStrengthMax);
  u.m_dwWord14 = save.m_wWord14;
  // Word 14 is the upper limit of word 13, so it has to be restored first; otherwise the cap would
  // use the old value. Saved values of 70 for word 13 and 50 for word 14 give 50 and 50.
  u.m_dwWord13 = CapAt(save.m_wWord13, u.m_dwWord14);
  // The old links have to go before the saved ones are appended, or the unit would end up with
  // both sets.
  ResetLinkList(pUnit);
  for (uint32_t i = 0; i < S_UNIT::kLinkCapacity && save.m_awLink[i] < kOfficerEntryCount; ++i) {
    // A damaged save may name an entry twice; it is linked once.
    S_OFFICER_ENTRY* pEntry = &state.m_OfficerEntry[save.m_awLink[i]];
    if (!IsUnitLinked(u, pEntry)) AppendUnitLink(pUnit, pEntry);
  }
  u.m_dwWord5 = save.m_byWord5;
  u.m_dwWord7 = CapAt(save.m_byWord7, kUnitMemberMax);
  // Word 7 is limited before it serves as the limit of word 8: saved values of 40 and 36 both come
  // back as 32.
  u.m_dwWord8 = CapAt(save.m_byWord8, u.m_dwWord7);
  u.m_dwJob = save.m_byJob;
  u.m_dwTroop = CapAt(save.m_byTroop, kTroopCount);
  u.m_dwAreaNode = CapAt(save.m_byAreaNode, kAreaNodeCount);
  u.m_byFlags = save.m_byFlags;
  u.m_dwWord17 = CapAt(save.m_byWord17, kSpawnCounterMax);
}

// --- bases -----------------------------------------------------------------------

void PackBase(const S_BASE& base, S_BASE_SAVE* pSave) {
  if (pSave == nullptr) return;
  S_BASE_SAVE& s = *pSave;
  // The clamp comes before the narrowing cast. In the other order a large value would lose its
  // high bits first and be clamped as a different number.
  s.m_nValue = static_cast<int16_t>(std::clamp(base.m_nValue, -S_BASE::kValueLimit, S_BASE::kValueLimit));
  for (uint32_t p = 0; p < S_BASE::kPostCount; ++p) s.m_abyPostState[p] = Low8(base.m_Post[p].m_dwState);
  s.m_byGauge = Low8(base.m_Gauge.m_dwValue);
  s.m_bySide = Low8(base.m_dwSide);
  s.m_byKind = Low8(base.m_dwKind);
  s.m_byTroop = Low8(base.m_dwTroop);
  s.m_bySide2 = Low8(base.m_dwSide2);
  s.m_byWord = Low8(base.m_dwWord);
  s.m_byGauge2 = Low8(base.m_Gauge2.m_dwValue);
  s.m_byGauge3 = Low8(base.m_Gauge3.m_dwValue);
  s.m_byStatus6 = Low8(base.m_dwStatus6);
  s.m_byFlag = base.m_byFlag;
}

void UnpackBase(const S_BASE_SAVE& save, S_BASE* pBase) {
  if (pBase == nullptr) return;
  S_BASE& b = *pBase;
  // The type is named because the saved value is 16 bits wide and the limits are not, so
  // std::clamp could not deduce one common type. The clamp is repeated here because a damaged save
  // may hold a value that PackBase would not write.
  b.m_nValue = std::clamp<int32_t>(save.m_nValue, -S_BASE::kValueLimit, S_BASE::kValueLimit);
  for (uint32_t p = 0; p < S_BASE::kPostCount; ++p) b.m_Post[p].m_dwState = save.m_abyPostState[p];
  // All three base gauges are limited by the live maximums, which therefore have to be in place
  // before this call.
  b.m_Gauge.m_dwValue = CapAt(save.m_byGauge, b.m_Gauge.m_dwMax);
  b.m_dwSide = CapAt(save.m_bySide, kSideCount);
  b.m_dwKind = save.m_byKind;
  b.m_dwTroop = CapAt(save.m_byTroop, kTroopCount);
  // Both sides may come back as kSideCount, which is one past the last side and must not be used
  // as an index.
  b.m_dwSide2 = CapAt(save.m_bySide2, kSideCount);
  b.m_dwWord = save.m_byWord;
  b.m_Gauge2.m_dwValue = CapAt(save.m_byGauge2, b.m_Gauge2.m_dwMax);
  b.m_Gauge3.m_dwValue = CapAt(save.m_byGauge3, b.m_Gauge3.m_dwMax);
  b.m_dwStatus6 = save.m_byStatus6;
  b.m_byFlag = save.m_byFlag;
}
