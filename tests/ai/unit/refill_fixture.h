// A battle with its AI world for the refill, withdrawal and base-strength tests: the
// member steps' fixture (job rows, troops built unit by unit) plus actors at positions
// the test sets, officer entries linked to units as embodied fighters, exit cells,
// and a battle AI that records which officers are withdrawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/records/base_record.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/member_steps_fixture.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/support/doubles/battle_ai_services_double.h"

namespace ai_test {

// Records the officers withdrawn, in order; like the AI, a withdrawn officer is
// defeated (flag bit 0) unless it is a player's own character.
class CWithdrawRecorder final : public CBattleAiServicesDouble {
 public:
  bool WithdrawOfficer(uint32_t dwEntry) override {
    m_adwWithdrawn.push_back(dwEntry);
    CBattleState* pState = GetBattleState();
    if (pState == nullptr || dwEntry >= kOfficerEntryCount) return false;
    S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwEntry];
    if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0) return false;
    entry.m_byFlags |= S_OFFICER_ENTRY::kFlagDefeated;
    return true;
  }
  std::vector<uint32_t> m_adwWithdrawn;
};

class RefillTest : public MemberStepsTest {
 protected:
  // A job of eight fighters and a pool of 700.
  static constexpr uint32_t kJobEight = 4;

  void SetUp() override {
    MemberStepsTest::SetUp();
    std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : aJobs) job[0] = 1;
    aJobs[kJobFour] = Job(4, 300, false);
    aJobs[kJobFourClass] = Job(4, 300, true);
    aJobs[kJobOne] = Job(1, 0, false);
    aJobs[kJobEight] = Job(8, 700, false);
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
    RegisterBattleAiServices(&m_Withdraw);
  }
  void TearDown() override {
    RegisterBattleAiServices(&m_Ai);
    MemberStepsTest::TearDown();
  }

  // Officer entry e embodies slot s of the unit; its actor stands at (x, z).
  S_OFFICER_ENTRY& Embody(uint32_t dwUnit, uint32_t dwSlot, uint32_t dwEntry, float fX, float fZ) {
    S_OFFICER_ENTRY& entry = State().m_OfficerEntry[dwEntry];
    entry.Reset(dwEntry);
    S_UNIT& unit = Unit(dwUnit);
    entry.m_dwUnit = dwUnit;
    entry.m_dwMember = dwSlot;
    entry.m_dwSide = State().m_Troop[unit.m_dwTroop].m_dwSide;
    unit.m_dwFirstMask |= 1u << dwSlot;
    unit.m_dwSecondMask |= 1u << dwSlot;
    AppendUnitLink(&unit, &entry);
    PlaceActor(dwEntry, fX, fZ);
    return entry;
  }
  void PlaceActor(uint32_t dwActor, float fX, float fZ) {
    CBattleActorDouble::S_ACTOR& actor = m_Actors.m_Actors[dwActor];
    actor.m_vPos[0] = fX;
    actor.m_vPos[1] = 0.0f;
    actor.m_vPos[2] = fZ;
  }
  // Area cell (x, z) becomes a gateway cell of slot g, whose base is b (20 = none).
  static void MakeGatewayCell(uint32_t dwX, uint32_t dwZ, uint32_t dwSlot, uint32_t dwBase) {
    State().m_AreaCell[dwX * 96 + dwZ].m_byBaseSlot = static_cast<uint8_t>(dwSlot);
    State().m_BaseSlot[dwSlot].m_byBase = static_cast<uint8_t>(dwBase);
  }

  CBattleActorDouble m_Actors;
  CWithdrawRecorder m_Withdraw;
};

}  // namespace ai_test
