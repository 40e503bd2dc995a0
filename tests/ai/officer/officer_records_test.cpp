/*
 * Checks that officer records, horse records and attack parties hold their start values once an
 * init function or a constructor has run. Records meant to look used are first filled with the
 * byte 0xCD, so a field the init skips shows up as garbage and not as a lucky zero. Each test
 * gathers triples of name, actual and expected value in one vector and passes it to
 * ExpectInitFields, so a single run reports each wrong field by name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"

namespace {

// 2 pi as a float: no heading, no facing wish.
constexpr double kNoHeadingValue = 6.2831855f;
constexpr double kPointerNull = 0.0;
constexpr double kPointerSet = 1.0;

// One field of a record after its init: read value against the value the record must
// start with. Integers and floats of the records are exact in a double.
struct InitField {
  std::string m_Name;
  double m_dActual;
  double m_dExpected;
};

// Only null or not null enters the list, because an address has no fixed value to compare with.
double IsPointerSet(const void* p) { return p != nullptr ? kPointerSet : kPointerNull; }

// EXPECT_EQ carries on after a mismatch, and all fields share this one call site, so the streamed
// name is what tells one failure from another.
void ExpectInitFields(const std::vector<InitField>& aFields) {
  for (const InitField& f : aFields) EXPECT_EQ(f.m_dActual, f.m_dExpected) << f.m_Name;
}

// The expected position is (0, 0, 0, 1). Taking a reference to an array of four keeps a caller
// from passing a bare pointer or an array of another length.
void AddInitPosition(std::vector<InitField>& aFields, const std::string& name, const float (&v)[4]) {
  for (int i = 0; i < 4; ++i) aFields.push_back({name + "[" + std::to_string(i) + "]", v[i], i == 3 ? 1.0 : 0.0});
}

// The ids sit around the modulo 12 of the think timer: 11 starts at 11, 12 is back at 0, 59 gives
// 11 and 149 gives 5.
TEST(OfficerRecords, InitOverAUsedRecordGivesTheStartValues) {
  for (const uint32_t dwId : {0u, 11u, 12u, 59u, 149u}) {
    SCOPED_TRACE("officer " + std::to_string(dwId));
    S_OFFICER_AI r;
    // The cast to void* marks the bytewise overwrite of a struct as intended, which compilers may
    // otherwise warn about.
    std::memset(static_cast<void*>(&r), 0xCD, sizeof(r));
    // Has to come after the fill and before the init: the area is the one listed field the init
    // must leave alone, so 17 has to survive the call.
    r.m_nAreaId = 17;
    InitOfficerAiRecord(&r, dwId);
    std::vector<InitField> aFields;
    AddInitPosition(aFields, "m_vPos", r.m_vPos);
    AddInitPosition(aFields, "m_vPrevPos", r.m_vPrevPos);
    // Integers need the cast, since a brace list rejects the narrowing from a run-time integer to
    // double, while floats widen without one. kNoHeadingValue is a float literal widened the same
    // way, so it matches a float field exactly.
    const std::vector<InitField> aRest = {
        {"m_dwButtons[0]", double(r.m_dwButtons[0]), 0},
        {"m_dwButtons[1]", double(r.m_dwButtons[1]), 0},
        {"m_fFacing", r.m_fFacing, 0},
        {"m_fWaterHeading", r.m_fWaterHeading, kNoHeadingValue},
        {"m_nStoredCell[0]", double(r.m_nStoredCell[0]), 0},
        {"m_nStoredCell[1]", double(r.m_nStoredCell[1]), 0},
        {"m_nId", double(r.m_nId), double(dwId)},
        {"m_pUnitAi", IsPointerSet(r.m_pUnitAi), kPointerNull},
        {"m_nAction", double(r.m_nAction), 0},
        {"m_nNextAction", double(r.m_nNextAction), 0},
        {"m_pLinked", IsPointerSet(r.m_pLinked), kPointerNull},
        {"m_pRemembered", IsPointerSet(r.m_pRemembered), kPointerNull},
        {"m_nTarget[0]", double(r.m_nTarget[0]), -1},
        {"m_nTarget[1]", double(r.m_nTarget[1]), -1},
        {"m_nTarget[2]", double(r.m_nTarget[2]), -1},
        {"m_nOfficer[0]", double(r.m_nOfficer[0]), 150},
        {"m_nOfficer[1]", double(r.m_nOfficer[1]), 150},
        {"m_nOfficer[2]", double(r.m_nOfficer[2]), 150},
        {"m_dwActionFrame", double(r.m_dwActionFrame), 0},
        {"m_nActionParam", double(r.m_nActionParam), -1},
        {"m_dwActionTimer", double(r.m_dwActionTimer), 0},
        {"m_dwThinkTimer", double(r.m_dwThinkTimer), double(dwId % 12)},
        {"m_fWantFacing", r.m_fWantFacing, kNoHeadingValue},
        {"m_fFacingRef", r.m_fFacingRef, kNoHeadingValue},
        {"m_dwFlags", double(r.m_dwFlags), 0},
        {"m_nAreaId (left as it was)", double(r.m_nAreaId), 17},
        {"m_nAiKind", double(r.m_nAiKind), 0},
        {"m_nRole", double(r.m_nRole), 0},
        {"m_nStance", double(r.m_nStance), 4},
        {"m_nGroupClass", double(r.m_nGroupClass), 10},
        {"m_nLevel", double(r.m_nLevel), 0},
        {"m_nActionCount", double(r.m_nActionCount), 0},
        {"m_nHorse", double(r.m_nHorse), 100},
        {"m_nPlanSide", double(r.m_nPlanSide), 3},
        {"m_nClaimTroop", double(r.m_nClaimTroop), 80},
        {"m_nSeconds", double(r.m_nSeconds), 0},
    };
    aFields.insert(aFields.end(), aRest.begin(), aRest.end());
    ExpectInitFields(aFields);
  }
  // A record never started has no area.
  S_OFFICER_AI fresh{};
  // The braces on the record matter: the init keeps the area it finds, so the area needs a defined
  // value before the call. Here 128 is expected, where the loop above kept 17.
  InitOfficerAiRecord(&fresh, 3);
  EXPECT_EQ(fresh.m_nAreaId, 128);
}

// Horses take their think timer modulo 6, so 5 starts at 5, 6 is back at 0 and 99 gives 3. Unlike
// the officer test, no field is set between the fill and the init.
TEST(OfficerRecords, HorseInitOverAUsedRecordGivesTheStartValues) {
  for (const uint32_t dwIndex : {0u, 5u, 6u, 99u}) {
    SCOPED_TRACE("horse " + std::to_string(dwIndex));
    S_HORSE_AI r;
    std::memset(static_cast<void*>(&r), 0xCD, sizeof(r));
    InitHorseAiRecord(&r, dwIndex);
    std::vector<InitField> aFields;
    AddInitPosition(aFields, "m_vPos", r.m_vPos);
    AddInitPosition(aFields, "m_vPrevPos", r.m_vPrevPos);
    AddInitPosition(aFields, "m_vGoal", r.m_vGoal);
    const std::vector<InitField> aRest = {
        {"m_dwButtons[0]", double(r.m_dwButtons[0]), 0},
        {"m_dwButtons[1]", double(r.m_dwButtons[1]), 0},
        {"m_fFacing", r.m_fFacing, 0},
        {"m_fGimmickHeading", r.m_fGimmickHeading, kNoHeadingValue},
        {"m_nPendingCellX", double(r.m_nPendingCellX), 0},
        {"m_nPendingCellZ", double(r.m_nPendingCellZ), 0},
        {"m_nHorseIndex", double(r.m_nHorseIndex), double(dwIndex)},
        {"m_nOwner", double(r.m_nOwner), 150},
        {"m_dwActionFrame", double(r.m_dwActionFrame), 0},
        {"m_nAction", double(r.m_nAction), 0},
        {"m_dwThinkTimer", double(r.m_dwThinkTimer), double(dwIndex % 6)},
        {"m_fWantFacing", r.m_fWantFacing, kNoHeadingValue},
        {"m_fFacingRef", r.m_fFacingRef, kNoHeadingValue},
        {"m_dwFlags", double(r.m_dwFlags), 0},
        {"m_nPlayerNearSeconds", double(r.m_nPlayerNearSeconds), 0},
    };
    aFields.insert(aFields.end(), aRest.begin(), aRest.end());
    ExpectInitFields(aFields);
  }
  // No init function runs here; the constructor alone has to leave the pointer null.
  EXPECT_EQ(CHorseActions().m_pCurrent, nullptr);
}

// Shared by the parties of a new table and by a used party that is set up again, so both are held
// to the same values. dwKind serves both as the label in the field names and as the kind the party
// must carry.
void AddInitParty(std::vector<InitField>& aFields, const S_ATTACK_PARTY& p, uint32_t dwKind) {
  const std::string name = "party " + std::to_string(dwKind) + " ";
  AddInitPosition(aFields, name + "m_vPos", p.m_vPos);
  aFields.push_back({name + "m_nKind", double(p.m_nKind), double(dwKind)});
  aFields.push_back({name + "m_fAngle", p.m_fAngle, 0});
  // Members and ready flags are parallel arrays with one entry per slot, and an empty slot holds
  // officer 150 with its flag at 0.
  for (uint32_t s = 0; s < kAttackPartySlotCount; ++s) {
    aFields.push_back({name + "m_nMember[" + std::to_string(s) + "]", double(p.m_nMember[s]), 150});
    aFields.push_back({name + "m_byReady[" + std::to_string(s) + "]", double(p.m_byReady[s]), 0});
  }
  aFields.push_back({name + "m_nMemberCount", double(p.m_nMemberCount), 0});
  aFields.push_back({name + "m_nTarget", double(p.m_nTarget), 150});
  aFields.push_back({name + "m_dwTimer", double(p.m_dwTimer), 0});
  aFields.push_back({name + "m_byClosed", double(p.m_byClosed), 0});
  aFields.push_back({name + "m_bySide", double(p.m_bySide), 3});
}

TEST(OfficerRecords, AttackPartyTableStartsIdleWithEmptyPartiesOfTheirOwnKinds) {
  // The table gets no init call and no fill: the values below have to come from its construction.
  const CAttackPartyTable t;
  const S_STANDOFF_HEADER& h = t.m_Header;
  std::vector<InitField> aFields;
  AddInitPosition(aFields, "header m_vPos", h.m_vPos);
  const std::vector<InitField> aHeader = {
      {"header m_fFacing", h.m_fFacing, 0},
      {"header m_nAreaId", double(h.m_nAreaId), 128},
      {"header m_nState", double(h.m_nState), 2},
      {"header m_nSide", double(h.m_nSide), 3},
      {"header m_nFocusOfficer", double(h.m_nFocusOfficer), 150},
      {"header m_dwStartFrame", double(h.m_dwStartFrame), 0},
      {"header m_byCooldown", double(h.m_byCooldown), 0},
      {"header m_byFinished", double(h.m_byFinished), 0},
      {"header m_byAwayCount", double(h.m_byAwayCount), 0},
      {"m_pCurrent", IsPointerSet(t.m_pCurrent), kPointerNull},
      {"m_ActionsA.m_pCurrent", IsPointerSet(t.m_ActionsA.m_pCurrent), kPointerNull},
      {"m_ActionsB.m_pCurrent", IsPointerSet(t.m_ActionsB.m_pCurrent), kPointerNull},
      {"m_ActionsC.m_pCurrent", IsPointerSet(t.m_ActionsC.m_pCurrent), kPointerNull},
      {"m_ActionsD.m_pCurrent", IsPointerSet(t.m_ActionsD.m_pCurrent), kPointerNull},
      {"m_bSpecialActive", double(t.m_bSpecialActive), 0},
  };
  aFields.insert(aFields.end(), aHeader.begin(), aHeader.end());
  // The index doubles as the expected kind, so party k must carry kind k; parties that all started
  // with the same kind would fail here.
  for (uint32_t k = 0; k < kAttackPartyCount; ++k) AddInitParty(aFields, t.m_Party[k], k);

  // A used party dissolved again: empty, with the kind it is given, and returned.
  S_ATTACK_PARTY used;
  // The table's parties were new, so this one is filled with garbage to show that InitAttackParty
  // itself resets each listed field.
  std::memset(static_cast<void*>(&used), 0xCD, sizeof(used));
  EXPECT_EQ(InitAttackParty(&used, 7), &used);
  // These entries join the header and table entries already gathered, and nothing in the list is
  // compared until the call below.
  AddInitParty(aFields, used, 7);
  ExpectInitFields(aFields);
}

}  // namespace
