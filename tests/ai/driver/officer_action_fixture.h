// A battle for the officer action AI's tests: a battle state (sides 0 and 1 hostile to
// each other), the battle's actor world with officers playing rows of one writer-built
// unit, and the AI's records (officers, units, troops, horses, sides, bases, the party
// table, the AI parameter table and a frame counter) bound as the battle world's parts.
// A test starts the officers it needs with Activate; everything else stays inactive.
// Global state the tests change (game mode, seed, unit types) is put back after.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/world/ai_param_lookups.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion_set_fixture.h"
#include "tests/support/random_draws.h"
#include "tools/actor/motion_pack_writer.h"

namespace officer_action_test {

// Unit type row of officer id i: kFirstTypeRow + i.
inline constexpr uint32_t kFirstTypeRow = 300;

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

// The seed after n draws of the game generator.
inline uint32_t SeedAfter(uint32_t dwSeed, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}
// How many draws lie between two seeds (up to dwMost); -1 when none fits.
inline int32_t DrawsBetween(uint32_t dwBefore, uint32_t dwAfter, uint32_t dwMost = 64) {
  for (uint32_t n = 0; n <= dwMost; ++n) {
    if (SeedAfter(dwBefore, n) == dwAfter) return static_cast<int32_t>(n);
  }
  return -1;
}
// The seed whose next draw is the given value (so also that value modulo any larger
// n); several draws in a row are queued with SeedWithDraws.
using test_support::SeedDrawing;
using test_support::SeedWithDraws;

class OfficerActionTest : public actor_test::MotionSetTest {
 protected:
  // The unit's motion rows before the set is built: a test fixture derived from this one
  // may flag rows here (tools::SetUnitMotionRowFlags, SetUnitAttackRowFlags).
  virtual void ConfigureMotions(tools::UnitMotionFile& /*file*/) {}

  void SetUp() override {
    MotionSetTest::SetUp();
    if (HasFatalFailure()) return;
    OpenArchive();
    m_Mgr.Init();
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_nSavedDifficulty = mode.m_nDifficulty;
    m_dwSavedSeed = GetRandomSeed();
    mode.ClearFlagBits(~0u);
    mode.m_nDifficulty = 0;
    SetRandomSeed(12345);

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_ActionMgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_ActionMgr);

    tools::UnitMotionFile file;
    ConfigureMotions(file);
    m_pUnit = CreateSet(0, tools::BuildUnitMotionFile(file));
    ASSERT_NE(m_pUnit, nullptr);

    m_pState->m_Side[0].m_dwHostileMask = Bit(1);
    m_pState->m_Side[1].m_dwHostileMask = Bit(0);

    m_pRecords = std::make_unique<S_WORLD_RECORDS>();
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) InitOfficerAiRecord(&m_pRecords->officers[i], i);
    for (uint32_t i = 0; i < kUnitCount; ++i) m_pRecords->units[i].m_dwUnit = i;
    for (uint32_t i = 0; i < kTroopCount; ++i) m_pRecords->troops[i].m_dwTroop = i;
    for (uint32_t i = 0; i < kHorseAiCount; ++i) InitHorseAiRecord(&m_pRecords->horses[i], i);
    for (S_REGION_ENTRY& entry : m_pRecords->regions) entry.m_byKind = kRegionListEnd;
    m_aParam.assign(kAiParamRowCount, S_AI_PARAM_ROW{});
    BindParts();
  }
  void TearDown() override {
    BindAiWorldParts(nullptr);
    for (const auto& [dwRow, saved] : m_SavedTypes) *GetUnitTypeData(dwRow) = saved;
    SetBattleActionMgr(nullptr);
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_nDifficulty = m_nSavedDifficulty;
    SetRandomSeed(m_dwSavedSeed);
    DestroyBattleState();
    MotionSetTest::TearDown();
  }

  // Binds the records as the battle world's parts (again after a test replaced some).
  void BindParts() {
    S_AI_WORLD_PARTS parts{m_pRecords->troops.data(), m_pRecords->units.data(), m_pRecords->officers.data()};
    parts.m_pBaseAi = m_pRecords->bases.data();
    parts.m_pAiParam = m_aParam.data();
    parts.m_dwAiParamRows = static_cast<uint32_t>(m_aParam.size());
    parts.m_pHorseAi = m_pRecords->horses.data();
    parts.m_pAttackParties = &m_pRecords->parties;
    parts.m_pSideAi = m_pRecords->sides.data();
    parts.m_pSpots = &m_pRecords->spots;
    parts.m_pRegion = m_pRecords->regions.data();
    parts.m_ppHorseDriver = &m_pRecords->pHorseDriver;
    parts.m_pdwFrameCounter = &m_dwFrame;
    BindAiWorldParts(&parts);
  }

  // Starts officer id on a side: its record active and tied to unit id (its unit AI
  // record to troop side), its actor playing the writer's unit with full life, its
  // entry's unit type (kind set here) and side, placed at x, y, z facing f.
  void Activate(uint32_t dwId, uint32_t dwSide, int32_t nKind, float x, float y, float z, float fFacing = 0.0f) {
    S_OFFICER_AI& record = Record(dwId);
    InitOfficerAiRecord(&record, dwId);
    record.m_dwFlags = kOfficerAiActive;
    record.m_pUnitAi = &m_pRecords->units[dwId];
    m_pRecords->units[dwId].m_pTroopAi = &m_pRecords->troops[dwSide];
    CActData& actor = Actor(dwId);
    actor.m_pUnitData = m_pUnit;
    actor.m_nMotion = 1;
    actor.m_Life.m_fLifeMax = 200.0f;
    actor.m_Life.m_fLife = 200.0f;
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[dwId];
    entry.m_dwActor = dwId;
    entry.m_dwUnit = dwId;
    entry.m_dwMember = 0;
    entry.m_dwUnitType = kFirstTypeRow + dwId;
    entry.m_dwSide = dwSide;
    SetKind(dwId, nKind);
    Place(dwId, x, y, z, fFacing);
  }
  // The record and the actor at the same place.
  void Place(uint32_t dwId, float x, float y, float z, float fFacing = 0.0f) {
    S_OFFICER_AI& record = Record(dwId);
    record.m_vPos[0] = x;
    record.m_vPos[1] = y;
    record.m_vPos[2] = z;
    record.m_vPos[3] = 1.0f;
    record.m_fFacing = fFacing;
    CActData& actor = Actor(dwId);
    actor.m_vPos[0] = x;
    actor.m_vPos[1] = y;
    actor.m_vPos[2] = z;
    actor.m_vPos[3] = 1.0f;
    actor.m_fYaw = fFacing;
  }
  void SetKind(uint32_t dwId, int32_t nKind) {
    const uint32_t dwRow = kFirstTypeRow + dwId;
    if (!m_SavedTypes.contains(dwRow)) m_SavedTypes[dwRow] = *GetUnitTypeData(dwRow);
    GetUnitTypeData(dwRow)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind;
  }
  // A column of an AI kind in one parameter set, the same in every level band.
  void SetColumn(uint32_t dwAiKind, uint32_t dwColumn, uint32_t dwValue, bool bSetB = false) {
    for (uint32_t band = 0; band < kAiParamBandCount; ++band) {
      const uint32_t row = (bSetB ? kAiParamSetBRow : kAiParamSetARow) + dwAiKind * kAiParamBandCount + band;
      m_aParam[row].m_byColumn[dwColumn] = static_cast<uint8_t>(dwValue);
    }
  }
  // A 16-bit field of an AI kind's range entry (offset 2 the leash, 8 the attack reach).
  void SetRange(uint32_t dwAiKind, uint32_t dwOffset, uint16_t wValue) {
    auto* pBytes = reinterpret_cast<uint8_t*>(m_aParam.data());
    pBytes[dwAiKind * 16 + dwOffset] = static_cast<uint8_t>(wValue & 0xff);
    pBytes[dwAiKind * 16 + dwOffset + 1] = static_cast<uint8_t>(wValue >> 8);
  }

  S_OFFICER_AI& Record(uint32_t dwId) { return m_pRecords->officers[dwId]; }
  CActData& Actor(uint32_t dwId) { return m_pWorld->m_aOfficer[dwId]; }
  S_UNIT_AI& UnitAi(uint32_t dwUnit) { return m_pRecords->units[dwUnit]; }
  S_TROOP_AI& TroopAi(uint32_t dwTroop) { return m_pRecords->troops[dwTroop]; }
  S_HORSE_AI& HorseAi(uint32_t dwHorse) { return m_pRecords->horses[dwHorse]; }
  CAttackPartyTable& Parties() { return m_pRecords->parties; }

  // The AI records the battle world would hold.
  struct S_WORLD_RECORDS {
    std::array<S_OFFICER_AI, kOfficerAiCount> officers{};
    std::array<S_UNIT_AI, kUnitCount> units{};
    std::array<S_TROOP_AI, kTroopCount> troops{};
    std::array<S_HORSE_AI, kHorseAiCount> horses{};
    std::array<S_BASE_AI, kBaseCount> bases{};
    std::array<S_SIDE_AI, kSideCount> sides{};
    std::array<S_REGION_ENTRY, kRegionEntryCount> regions{};
    S_BATTLE_SPOT_TABLES spots{};
    CAttackPartyTable parties;
    S_HORSE_AI* pHorseDriver = nullptr;
  };

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_ActionMgr;
  const CUnitMotionData* m_pUnit = nullptr;
  std::unique_ptr<S_WORLD_RECORDS> m_pRecords;
  std::vector<S_AI_PARAM_ROW> m_aParam;
  uint32_t m_dwFrame = 0;
  std::map<uint32_t, S_UNIT_TYPE> m_SavedTypes;
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedDifficulty = 0;
  uint32_t m_dwSavedSeed = 0;
};

}  // namespace officer_action_test
