// The save forms of sides, troops, units and bases: packing then unpacking into
// freshly reset records gives back the same bytes, and damaged bytes unpack into
// records whose indices, lists, counters and positions stay in range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "battle/save/battle_record_save.h"
#include "battle/troops/record_operations.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

using BattleRecordSaveTest = BattlePlayersTest;

// Compares raw memory, padding included, so it suits only plain records whose bytes are all
// determined by the pack.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST_F(BattleRecordSaveTest, SidesRoundTrip) {
  S_BATTLE_SIDE& side = m_pState->m_Side[1];
  side.m_Reserve.m_dwValue = 1400;
  side.m_PlayerSideCounter.m_dwValue = 999;
  side.m_AlertCounter.m_dwValue = 12;
  side.m_AlertCountdown.m_dwValue = 5000;
  side.m_dwStrength = 777;
  side.m_byFlags = 1;
  side.m_dwHostileMask = 0x5;
  side.m_dwMarkedCount = 4;
  side.m_dwAlertStep = 9;
  side.m_dwWord18 = 33;
  // Fills the list with the 36 regular troops, 0 to 35; spare troops such as 40 begin at 36.
  for (uint8_t t = 0; t < 36; ++t) side.m_TroopList.Append(t);
  side.m_SpareList.Append(40);
  side.m_ThirdList.Append(61);
  side.m_ThirdList.Append(62);

  S_BATTLE_SIDE_SAVE save;
  PackBattleSide(side, &save);
  EXPECT_EQ(save.m_abyTroopList[35], 35);
  // Troop indices end at 79, so 80 can mark an empty slot without being taken for a troop.
  EXPECT_EQ(save.m_abySpareList[1], 80) << "unused bytes are 80";
  S_BATTLE_SIDE fresh;
  // The target is only initialised, so whatever the second pack yields comes from the save or from
  // the initial values, not from the side packed first.
  InitBattleSide(&fresh, 1);
  UnpackBattleSide(save, &fresh);
  EXPECT_EQ(fresh.m_TroopList.m_dwCount, 36u);
  EXPECT_EQ(fresh.m_ThirdList.m_dwCount, 2u);
  EXPECT_EQ(fresh.m_dwStrength, 777u);
  S_BATTLE_SIDE_SAVE again;
  PackBattleSide(fresh, &again);
  // Packing again tests both directions at once. The direct checks above catch a field that both
  // directions leave out, which equal bytes alone would not show.
  EXPECT_TRUE(SameBytes(save, again));
}

TEST_F(BattleRecordSaveTest, TroopsRoundTripWithAllTenMembers) {
  S_TROOP& troop = m_pState->m_Troop[12];
  InitTroopRecord(&troop, 12);
  troop.m_dwWord5 = 0x12345678;
  troop.m_dwWord6 = 5;
  troop.m_vPos[0] = 1234.5f;
  troop.m_vPos[2] = 95999.0f;
  troop.m_fWord10 = -0.25f;
  troop.m_vGoal[0] = 10.0f;
  troop.m_vGoal[2] = 20.0f;
  troop.m_dwTypeWord = 331;
  troop.m_dwUnitType = 466;
  troop.m_wFlags = 0x1408;
  troop.m_wFlags2 = 0x2021;
  troop.m_dwUnitA = 299;
  troop.m_dwBase = 19;
  troop.m_nWord32 = -1200;
  troop.m_nLastMessageTime = -32768;
  troop.m_dwTimeStamp = 5400;
  troop.m_dwWord29 = 3;
  for (uint32_t g = 0; g < S_TROOP::kGaugeCount; ++g) troop.m_Gauge[g] = {g * 100, 9999};
  // Members are units 200 to 209, so the tenth slot of the save must read 209.
  for (uint16_t u = 0; u < 10; ++u) troop.m_Members.Append(static_cast<uint16_t>(200 + u));
  troop.m_dwKind = 8;
  troop.m_dwAreaNode = 127;
  troop.m_dwSide = 2;
  troop.m_dwLeaderPosition = 9;
  troop.m_dwLevel = 3;
  troop.m_dwLevelCopy = 1;
  troop.m_dwRole = 13;
  troop.m_dwMarked = 1;
  troop.m_dwTroopLink = 79;
  troop.m_dwLastMessage = 21;

  S_TROOP_SAVE save;
  PackTroop(troop, &save);
  EXPECT_EQ(save.m_awMember[9], 209);
  EXPECT_EQ(save.m_byIndex, 12);
  S_TROOP fresh;
  InitTroopRecord(&fresh, 12);
  // Sets a height the save does not carry, to show that an unpack with a valid position leaves it
  // alone.
  fresh.m_vPos[1] = 321.0f;
  UnpackTroop(save, &fresh);
  EXPECT_EQ(fresh.m_Members.m_dwCount, 10u);
  EXPECT_EQ(fresh.m_vPos[1], 321.0f) << "the height is not saved";
  EXPECT_EQ(fresh.m_nWord32, -1200) << "widened with its sign";
  S_TROOP_SAVE again;
  PackTroop(fresh, &again);
  EXPECT_TRUE(SameBytes(save, again));
}

TEST_F(BattleRecordSaveTest, UnitsRoundTripWithTheirLinksInOrder) {
  S_UNIT& unit = m_pState->m_Unit[77];
  unit.m_vPos[0] = 500.0f;
  unit.m_vPos[2] = 600.0f;
  unit.m_fValue6 = 1.5f;
  unit.m_dwFirstMask = 0xffff;
  unit.m_dwSecondMask = 0x3;
  unit.m_dwUnitType = 400;
  unit.m_dwOfficerEntry = 149;
  unit.m_dwStrength = 1000;
  unit.m_dwWord13 = 800;
  unit.m_dwWord14 = 900;
  unit.m_dwWord5 = 4;
  unit.m_dwWord7 = 16;
  unit.m_dwWord8 = 15;
  unit.m_dwJob = 28;
  unit.m_dwTroop = 79;
  unit.m_dwAreaNode = 127;
  unit.m_byFlags = 0x8;
  unit.m_dwWord17 = 29;
  // The order is deliberately unsorted, and 149 is the last valid entry, so both a sorted list and
  // a limit one too low would show up.
  for (uint32_t e : {149u, 3u, 70u}) AppendUnitLink(&unit, &m_pState->m_OfficerEntry[e]);

  S_UNIT_SAVE save;
  PackUnit(*m_pState, unit, &save);
  EXPECT_EQ(save.m_awLink[0], 149);
  EXPECT_EQ(save.m_awLink[2], 70);
  // Entries run from 0 to 149; 150, one past the end, fills the unused link slots.
  EXPECT_EQ(save.m_awLink[3], 150);
  S_UNIT& fresh = m_pState->m_Unit[78];
  // The battle state is passed in because the save holds entry numbers, while the unit links the
  // officer entries themselves.
  UnpackUnit(*m_pState, save, &fresh);
  EXPECT_EQ(fresh.m_dwIndex, 78u) << "its own index is kept";
  EXPECT_EQ(fresh.m_Links.GetCount(), 3u);
  EXPECT_TRUE(IsUnitLinked(fresh, &m_pState->m_OfficerEntry[70]));
  // The unpack kept index 78. It is set to that of the packed unit so the index cannot make the
  // two saves differ.
  fresh.m_dwIndex = 77;
  S_UNIT_SAVE again;
  PackUnit(*m_pState, fresh, &again);
  EXPECT_TRUE(SameBytes(save, again));
}

TEST_F(BattleRecordSaveTest, BasesRoundTrip) {
  S_BASE& base = m_pState->m_Base[3];
  // This is the lowest value the unpack lets through, so it must survive unchanged.
  base.m_nValue = -9999;
  for (uint32_t p = 0; p < 4; ++p) base.m_Post[p].m_dwState = p + 1;
  base.m_Gauge.m_dwValue = 60;
  base.m_dwSide = 1;
  base.m_dwKind = 1;
  base.m_dwTroop = 63;
  base.m_dwSide2 = 2;
  base.m_dwWord = 7;
  base.m_Gauge2.m_dwValue = 33;
  base.m_Gauge3.m_dwValue = 30;
  base.m_dwStatus6 = 6;
  base.m_byFlag = 1;
  S_BASE_SAVE save;
  PackBase(base, &save);
  EXPECT_EQ(save.m_nValue, -9999);
  S_BASE fresh;
  UnpackBase(save, &fresh);
  S_BASE_SAVE again;
  PackBase(fresh, &again);
  EXPECT_TRUE(SameBytes(save, again));
}

TEST_F(BattleRecordSaveTest, DamagedBytesUnpackIntoRange) {
  // The fills reach different extremes. As 32-bit values, 0xff gives -1 or a float that is not a
  // number, 0x7f a huge positive integer and a finite float near 3.4e38, and 0x81 a negative
  // integer and a tiny negative float.
  for (const uint8_t byFill : {uint8_t{0xff}, uint8_t{0x7f}, uint8_t{0x81}}) {
    SCOPED_TRACE(static_cast<int>(byFill));
    S_BATTLE_SIDE_SAVE sideSave;
    std::memset(&sideSave, byFill, sizeof(sideSave));
    S_BATTLE_SIDE side;
    InitBattleSide(&side, 0);
    UnpackBattleSide(sideSave, &side);
    EXPECT_LE(side.m_Reserve.m_dwValue, side.m_Reserve.m_dwMax);
    EXPECT_LE(side.m_AlertCountdown.m_dwValue, side.m_AlertCountdown.m_dwMax);
    EXPECT_LE(side.m_dwStrength, 999u);
    EXPECT_LE(side.m_dwMarkedCount, side.m_dwMarkedMax);
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) EXPECT_LT(side.m_TroopList.m_pElement[i], 80);

    S_TROOP_SAVE troopSave;
    std::memset(&troopSave, byFill, sizeof(troopSave));
    S_TROOP& troop = m_pState->m_Troop[5];
    InitTroopRecord(&troop, 5);
    // Lowers the record's own maximum, so the check below shows that the gauge is held to the
    // limit in the record and not to a fixed number.
    troop.m_Gauge[2].m_dwMax = 40;
    UnpackTroop(troopSave, &troop);
    // The record's place in the array decides its index; the damaged index byte in the save must
    // not replace it.
    EXPECT_EQ(troop.m_dwIndex, 5u);
    // Index limits here include one past the last entry, which stands for none: troops run from 0
    // to 79, so a troop link of 80 is allowed but 81 is not.
    EXPECT_LE(troop.m_dwUnitType, 467u);
    EXPECT_LE(troop.m_dwUnitA, 300u);
    EXPECT_LE(troop.m_dwBase, 20u);
    EXPECT_LE(troop.m_dwSide, 3u);
    EXPECT_LE(troop.m_dwAreaNode, 128u);
    EXPECT_LE(troop.m_dwTroopLink, 80u);
    EXPECT_LE(troop.m_dwLevel, 3u);
    EXPECT_LE(troop.m_Gauge[2].m_dwValue, 40u);
    EXPECT_TRUE(std::isfinite(troop.m_vPos[0]) && std::isfinite(troop.m_vGoal[2]) && std::isfinite(troop.m_fWord10));
    for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) EXPECT_LT(troop.m_Members.m_pElement[i], 300);

    S_UNIT_SAVE unitSave;
    std::memset(&unitSave, byFill, sizeof(unitSave));
    S_UNIT& unit = m_pState->m_Unit[5];
    UnpackUnit(*m_pState, unitSave, &unit);
    EXPECT_LE(unit.m_dwOfficerEntry, 150u);
    EXPECT_LE(unit.m_dwTroop, 80u);
    EXPECT_LE(unit.m_dwStrength, 1000u);
    // These limits depend on each other: word 13 is bounded by the unpacked word 14, and word 8 by
    // the unpacked word 7, which itself stops at 32.
    EXPECT_LE(unit.m_dwWord13, unit.m_dwWord14);
    EXPECT_LE(unit.m_dwWord7, 32u);
    EXPECT_LE(unit.m_dwWord8, unit.m_dwWord7);
    EXPECT_LE(unit.m_dwWord17, 29u);
    // The link words become 0xffff, 0x7f7f and 0x8181, each above 149, so no entry may be linked.
    EXPECT_EQ(unit.m_Links.GetCount(), 0u);
    EXPECT_TRUE(std::isfinite(unit.m_vPos[0]) && std::isfinite(unit.m_fValue6));

    S_BASE_SAVE baseSave;
    std::memset(&baseSave, byFill, sizeof(baseSave));
    S_BASE base;
    UnpackBase(baseSave, &base);
    EXPECT_GE(base.m_nValue, -9999);
    EXPECT_LE(base.m_nValue, 9999);
    EXPECT_LE(base.m_Gauge.m_dwValue, 60u);
    EXPECT_LE(base.m_Gauge3.m_dwValue, 30u);
    EXPECT_LE(base.m_dwSide, 3u);
    EXPECT_LE(base.m_dwSide2, 3u);
    EXPECT_LE(base.m_dwTroop, 80u);
  }
  // A position that is not a number becomes the reset position.
  S_TROOP_SAVE save{};
  save.m_fPosX = std::numeric_limits<float>::quiet_NaN();
  save.m_fGoalZ = std::numeric_limits<float>::infinity();
  S_TROOP& troop = m_pState->m_Troop[6];
  troop.m_vPos[1] = 50.0f;
  // One bad coordinate resets the whole position: X is not a number, so the height of 50 also
  // returns to 0 and the fourth component to 1. The infinite goal Z becomes 0.
  UnpackTroop(save, &troop);
  EXPECT_EQ(troop.m_vPos[0], 0.0f);
  EXPECT_EQ(troop.m_vPos[1], 0.0f);
  EXPECT_EQ(troop.m_vPos[3], 1.0f);
  EXPECT_EQ(troop.m_vGoal[2], 0.0f);
  // An entry a damaged save names thirty times is linked once.
  S_UNIT_SAVE unitSave{};
  for (uint16_t& wLink : unitSave.m_awLink) wLink = 7;
  UnpackUnit(*m_pState, unitSave, &m_pState->m_Unit[9]);
  EXPECT_EQ(m_pState->m_Unit[9].m_Links.GetCount(), 1u);
  // A member list ends at its first unit of 300 or more.
  save.m_awMember[0] = 4;
  save.m_awMember[1] = 300;
  save.m_awMember[2] = 5;
  // Unit 4 is kept, 300 ends the list, and 5 is dropped although it is valid; skipping only the
  // bad unit would give 2. The count of 1 also shows that the list is replaced rather than added
  // to.
  UnpackTroop(save, &troop);
  EXPECT_EQ(troop.m_Members.m_dwCount, 1u);
}

}  // namespace
