/*
 * Puts the battle's sides, troops, units and officer entries back to their defaults in place. Each
 * constructor first gives its record the none index and then runs the same reset that callers use
 * later with a real one. References to other records reset to the size of the array they index, a
 * value no valid index reaches. The side, troop and unit resets also lay the record's lists over
 * arrays inside that same record.
 */
#include "battle/records/battle_records.h"

void S_OFFICER_ENTRY::Reset(uint32_t dwIndex) {
  m_qwSkillBits = 0;
  m_wValue = 0;
  // Any number past the array is ignored, not only 150: Reset(7) makes this actor 7, and a later
  // Reset(200) leaves it 7.
  if (dwIndex < kOfficerEntryCount) m_dwActor = dwIndex;
  m_dwSide = kSideCount;
  m_dwUnit = kUnitCount;
  m_dwMember = 30;
  m_dwUnitType = kUnitTypeNone;
  m_dwValue5 = 5;
  m_dwItemKind = 20;
  m_byFlags = 0;
}

// The index is set here because the reset skips it for kSideCount; without this it would stay
// uninitialised.
S_BATTLE_SIDE::S_BATTLE_SIDE() : m_dwIndex(kSideCount) { InitBattleSide(this, kSideCount); }

void InitBattleSide(S_BATTLE_SIDE* pSide, uint32_t dwIndex) {
  if (pSide == nullptr) return;
  S_BATTLE_SIDE& s = *pSide;
  if (dwIndex < kSideCount) s.m_dwIndex = dwIndex;
  s.m_dwTeam = kSideCount;
  s.m_dwArmy = 17;
  s.m_dwHostileMask = 0;
  s.m_dwCommanderTroop = 36;
  s.m_dwAttributeA = 6;
  s.m_dwAttributeB = 4;
  s.m_dwAppearance = 18;
  s.m_dwAttributeD = 24;
  s.m_dwMarkedCount = 0;
  s.m_dwMarkedMax = 255;
  s.m_Reserve = {0, 1500};
  s.m_PlayerSideCounter = {0, 1000};
  s.m_AlertCounter = {0, 1000};
  s.m_AlertCountdown = {0, 5400};
  s.m_dwAlertStep = 0;
  s.m_dwStrength = 0;
  s.m_dwWord18 = 80;
  s.m_byFlags = 0;
  // The lists point into this very record, so it has to stay at its address. Old bytes remain in
  // the storage but lie beyond the count of 0.
  s.m_TroopList.Attach(s.m_abyTroopStorage, S_BATTLE_SIDE::kTroopListCapacity);
  s.m_SpareList.Attach(s.m_abySpareStorage, S_BATTLE_SIDE::kSpareListCapacity);
  s.m_ThirdList.Attach(s.m_abyThirdStorage, S_BATTLE_SIDE::kThirdListCapacity);
}

// The reset leaves both of these unset on a new record: it skips the index for kTroopCount and
// does not write the appearance.
S_TROOP::S_TROOP() : m_dwIndex(kTroopCount), m_dwAppearance(18) { InitTroopRecord(this, kTroopCount); }

void InitTroopRecord(S_TROOP* pTroop, uint32_t dwIndex) {
  if (pTroop == nullptr) return;
  S_TROOP& t = *pTroop;
  t.m_dwKind = 9;
  t.m_dwWord2 = 80;
  t.m_dwWord3 = 100;
  t.m_dwAreaNode = kAreaNodeCount;
  t.m_dwWord5 = 0;
  t.m_dwWord6 = 0;
  ResetPosition(t.m_vPos);
  ResetPosition(t.m_vGoal);
  if (dwIndex < kTroopCount) t.m_dwIndex = dwIndex;
  t.m_fWord10 = 0.0f;
  t.m_dwSide = kSideCount;
  t.m_dwTypeWord = 394;
  t.m_dwUnitType = kUnitTypeNone;
  t.m_dwLeaderPosition = 0;
  t.m_dwVariant = 6;
  t.m_dwFormBlock = 4;
  // The appearance is kept: it follows the side's.
  t.m_wFlags = 0;
  t.m_wFlags2 = 0;
  t.m_dwWord20 = 0;
  t.m_dwWord21 = 3;
  t.m_dwLevel = 2;
  t.m_dwLevelCopy = 2;
  t.m_dwWord24 = 0;
  for (S_BOUNDED_VALUE& gauge : t.m_Gauge) gauge = {0, 9999};
  t.m_dwUnitA = kUnitCount;
  t.m_dwUnitB = kUnitCount;
  t.m_dwBase = kBaseCount;
  t.m_dwWord29 = 0;
  t.m_dwWord30 = 100;
  t.m_dwWord31 = 0;
  t.m_nWord32 = -32768;
  // Lies far below any battle second counted from 0: at second 10 the last message seems 32,778
  // seconds old.
  t.m_nLastMessageTime = -32768;
  t.m_dwLastMessage = 22;
  t.m_dwRole = 20;
  t.m_dwMarked = 0;
  t.m_dwTroopLink = kTroopCount;
  t.m_dwTimeStamp = 0;
  t.m_byFlag39 = 0;
  t.m_dwActionState = S_TROOP::kActionNone;
  t.m_dwMemberTotal = 0;
  t.m_Members.Attach(t.m_awMemberStorage, S_TROOP::kMemberCapacity);
}

S_UNIT::S_UNIT() : m_dwIndex(kUnitCount) { InitUnitRecord(this, kUnitCount); }

void InitUnitRecord(S_UNIT* pUnit, uint32_t dwIndex) {
  if (pUnit == nullptr) return;
  S_UNIT& u = *pUnit;
  ResetPosition(u.m_vPos);
  u.m_dwFirstMask = 0;
  u.m_dwSecondMask = 0;
  if (dwIndex < kUnitCount) u.m_dwIndex = dwIndex;
  u.m_dwWord5 = 0;
  u.m_fValue6 = 0.0f;
  u.m_dwWord7 = 1;
  u.m_dwWord8 = 0;
  u.m_dwJob = 2;
  u.m_dwUnitType = kUnitTypeNone;
  u.m_dwOfficerEntry = kOfficerEntryCount;
  u.m_dwStrength = 0;
  u.m_dwWord13 = 0;
  u.m_dwWord14 = 1;
  u.m_dwTroop = kTroopCount;
  u.m_dwAreaNode = kAreaNodeCount;
  u.m_dwWord17 = 0;
  u.m_byFlags = 0;
  // With a buffer given, the set-up has no allocation that could fail. The officer entries that
  // were linked are not touched and keep their own m_dwUnit.
  u.m_Links.InitNodePool(S_UNIT::kLinkCapacity, &u.m_LinkStorage);
}
