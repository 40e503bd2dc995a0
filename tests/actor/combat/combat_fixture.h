// Two officers for the damage and received-attack tests: an attacker 100 units behind
// the target along −z, both facing +z, attack and defence 100, life 200, sharing one
// unit data. Skills come from an 80-bit set per actor (a player's skill set is ten
// bytes), read by a copy of the officer table whose skill slot reads all of them and
// whose motion queue records what it is given.
// The game-mode state, the battle-state link and the bullet table are put back after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

class CombatFixture : public ::testing::Test {
 public:
  // The motions queued through the actors' table, in order.
  struct S_QUEUED {
    CActData* pActor;
    int16_t nMotion;
  };
  static std::vector<S_QUEUED>& Queued() {
    static std::vector<S_QUEUED> s_aQueued;
    return s_aQueued;
  }
  static void RecordQueue(CActData* pActor, int16_t nMotion, float, float, float, uint8_t) {
    Queued().push_back({pActor, nMotion});
    pActor->m_nNextMotion = nMotion;
  }
  static bool ReadSkill(CActData* pActor, uint32_t dwSkill) {
    return dwSkill < 80 && ((pActor->m_SkillBits[dwSkill >> 3] >> (dwSkill & 7)) & 1u) != 0;
  }

  void SetUp() override {
    std::fill(std::begin(m_abAttackerSkills), std::end(m_abAttackerSkills), 0);
    std::fill(std::begin(m_abTargetSkills), std::end(m_abTargetSkills), 0);
    m_Row = S_ATTACK_ROW{};
    m_Ops = *GetActKindOps(kActKindOfficer);
    m_Ops.pfnHasSkill = &ReadSkill;
    m_Ops.pfnQueueMotion = &RecordQueue;
    Queued().clear();
    m_pUnit = std::make_unique<CUnitMotionData>();
    m_pAttacker = std::make_unique<CActData>();
    m_pTarget = std::make_unique<CActData>();
    Prepare(m_pAttacker.get(), m_abAttackerSkills, 3, -100.0f);
    Prepare(m_pTarget.get(), m_abTargetSkills, 12, 0.0f);
    m_Row.aHit[0].byBaseDamage = 30;
    m_Row.aHit[1].byBaseDamage = 60;
    m_dwSavedSeed = GetRandomSeed();
  }
  void TearDown() override {
    SetActBattleState(nullptr);
    SetActBattleRunning(false);
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = 0;
    mode.m_nDifficulty = 0;
    mode.m_nLevel = 0;
    mode.m_nStage = 0;
    ClearBulletDataTable();
    SetRandomSeed(m_dwSavedSeed);
  }

  void Prepare(CActData* pActor, uint8_t (&abSkills)[10], int16_t nOfficer, float fZ) {
    pActor->SetOps(&m_Ops);
    pActor->Activate();
    pActor->m_nActKind = kActKindOfficer;
    pActor->m_nOfficer = nOfficer;
    pActor->m_bUnitClass = 10;
    pActor->m_bUnitType = 10;
    pActor->m_fAttack = 100.0f;
    pActor->m_fDefense = 100.0f;
    pActor->m_pUnitData = m_pUnit.get();
    pActor->m_nMotion = 10;
    pActor->m_SkillBits = abSkills;
    pActor->m_vPos[2] = fZ;
    pActor->m_vPos[3] = 1.0f;
    pActor->m_fYaw = 0.0f;
  }
  static void GiveSkill(uint8_t (&abSkills)[10], uint32_t dwSkill) { abSkills[dwSkill >> 3] |= 1u << (dwSkill & 7); }
  static void SetFlag(uint32_t (&adwFlags)[2], uint32_t dwBit) { adwFlags[dwBit >> 5] |= 1u << (dwBit & 31); }
  S_MOTION_ROW& TargetMotionRow() { return m_pUnit->m_aMotionRows[m_pTarget->m_nMotion]; }

  void EnterBattle() {
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
  }
  // One bullet row per kind; kind dwKind gets the flag word.
  void SetBulletFlags(uint32_t dwKind, uint32_t dwFlags) {
    std::vector<S_BULLET_DATA_ROW> aRows(kBulletTypeCount);
    aRows[dwKind].dwFlags = dwFlags;
    SetBulletDataTable(aRows.data(), aRows.size() * sizeof(S_BULLET_DATA_ROW));
  }

  S_ACT_DATA_OPS m_Ops{};
  std::unique_ptr<CUnitMotionData> m_pUnit;
  std::unique_ptr<CActData> m_pAttacker;
  std::unique_ptr<CActData> m_pTarget;
  std::unique_ptr<CBattleState> m_pState;
  uint8_t m_abAttackerSkills[10] = {};
  uint8_t m_abTargetSkills[10] = {};
  S_ATTACK_ROW m_Row{};
  uint32_t m_dwSavedSeed = 0;
};
