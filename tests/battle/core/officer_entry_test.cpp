/*
 * Checks how an officer entry reaches its actor, and the form in which it is saved. The entry
 * holds only an actor number; position, heading and life are read from the actor service, and the
 * area comes from the map cell under that position. Both tests also take the actor away, since an
 * entry can outlive it and must then give fixed defaults.
 */
#include "battle/core/officer_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_actor_double.h"

namespace {

class OfficerEntryTest : public BattleBlockTest {};

TEST_F(OfficerEntryTest, PositionAndAreaComeFromTheEntrysActor) {
  CBattleActorDouble actors;
  actors.m_Actors[7].m_vPos[0] = 3250.0f;
  actors.m_Actors[7].m_vPos[1] = 80.0f;
  actors.m_Actors[7].m_vPos[2] = 4100.0f;
  actors.m_Actors[7].m_vPos[3] = 9.0f;
  // The actor's x of 3250 and z of 4100 fall in cell 3, 4, so its area must come out as 22.
  SetCell(3, 4, 11, 22, 0);
  // The set-up gives each entry its index as its actor number.
  for (uint32_t i = 0; i < kOfficerEntryCount; ++i) m_pState->m_OfficerEntry[i].Reset(i);
  S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[7];
  float vPosition[4] = {5, 5, 5, 5};
  EXPECT_TRUE(GetOfficerActorPosition(entry, vPosition));
  EXPECT_EQ(vPosition[0], 3250.0f);
  EXPECT_EQ(vPosition[1], 80.0f);
  EXPECT_EQ(vPosition[2], 4100.0f);
  // The fourth component is always written as 1; the actor's own 9 is not passed on.
  EXPECT_EQ(vPosition[3], 1.0f);
  EXPECT_EQ(GetOfficerEntryAreaId(entry), 22u);

  // No actor: the origin, and no area.
  const S_OFFICER_ENTRY& lonely = m_pState->m_OfficerEntry[8];
  // A failed lookup still overwrites the output, so a caller that ignores the result gets the
  // origin and not an old position.
  EXPECT_FALSE(GetOfficerActorPosition(lonely, vPosition));
  EXPECT_EQ(vPosition[0], 0.0f);
  EXPECT_EQ(vPosition[3], 1.0f);
  EXPECT_EQ(GetOfficerEntryAreaId(lonely), 128u);
  // An entry that was never reset names no actor.
  S_OFFICER_ENTRY none;
  EXPECT_FALSE(GetOfficerActorPosition(none, vPosition));
}

TEST_F(OfficerEntryTest, SaveFormHoldsTheActorsPlaceAndLifeAndTheEntrysFields) {
  CBattleActorDouble actors;
  actors.m_Actors[12] = {{100.5f, 20.0f, 300.25f, 1.0f}, -1.5f, 57.9f};
  S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[12];
  entry.Reset(12);
  entry.m_dwUnitType = 466;
  entry.m_dwUnit = 299;
  entry.m_dwMember = 4;
  entry.m_dwItemKind = 13;
  entry.m_byFlags = S_OFFICER_ENTRY::kFlagDefeated | S_OFFICER_ENTRY::kFlagLifeDownToOne;
  S_OFFICER_SAVE save;
  // The filler makes a field that the save forgets to write show up as a wrong value.
  std::memset(&save, 0xCC, sizeof(save));
  SaveOfficerEntry(entry, &save);
  EXPECT_EQ(save.m_vPos[0], 100.5f);
  EXPECT_EQ(save.m_vPos[2], 300.25f);
  EXPECT_EQ(save.m_fHeading, -1.5f);
  // The fraction is cut toward zero, so 57.9 becomes 57.
  EXPECT_EQ(save.m_nLife, 57);
  EXPECT_EQ(save.m_wActor, 12);
  EXPECT_EQ(save.m_wUnitType, 466);
  EXPECT_EQ(save.m_wUnit, 299);
  EXPECT_EQ(save.m_byMember, 4);
  EXPECT_EQ(save.m_byItemKind, 13);
  EXPECT_EQ(save.m_byFlags, 0x11);

  // Lives that do not fit 16 bits are kept in range; NaN saves 0.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float m_fLife;
    int16_t m_nSaved;
  } aLives[] = {{1e9f, 32767}, {-1e9f, -32768}, {-5.7f, -5}, {kNaN, 0}, {32767.9f, 32767}};
  // The limits must apply before the conversion, because casting an out-of-range float to an
  // integer is undefined. NaN fails every comparison and needs a case of its own.
  for (const auto& life : aLives) {
    actors.m_Actors[12].m_fLife = life.m_fLife;
    SaveOfficerEntry(entry, &save);
    EXPECT_EQ(save.m_nLife, life.m_nSaved) << life.m_fLife;
  }

  // A missing actor: the origin, heading 0, life 0.
  actors.m_Actors.erase(12);
  SaveOfficerEntry(entry, &save);
  EXPECT_EQ(save.m_vPos[0], 0.0f);
  EXPECT_EQ(save.m_vPos[1], 0.0f);
  EXPECT_EQ(save.m_vPos[2], 0.0f);
  EXPECT_EQ(save.m_fHeading, 0.0f);
  EXPECT_EQ(save.m_nLife, 0);
  // The actor number comes from the entry, so it is saved even when the actor is gone.
  EXPECT_EQ(save.m_wActor, 12);
}

}  // namespace
