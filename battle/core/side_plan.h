// A side plan: for each side, its siege object on the stage and the places around it
// that the side AI uses (the object's placement, its second part, four groups of
// further parts with their points), the plan's state in the siege fight, a rectangle
// of the battlefield that belongs to the plan, a few counters and the plan's name.
//
// The siege object of side s is object 32 + s of the stage's siege manager; its parts
// are numbered 1 (the main part) to 52. The plan's state runs 0 (no attack), 1 (an
// attack under way), 2 (the attackers reached the plan rectangle) and 3 (the siege
// fight is finished: set by the side AI's end of the plan and read by the event
// script and the set-up's unit-type list); an attack is active in states 1 and 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "battle/records/battle_limits.h"

// One point of a plan: a position with a heading.
struct S_SIDE_PLAN_POINT {
  float m_vPos[4];
  float m_fHeading;  // radians, in (-pi, pi]
  int32_t m_nReserved;
  uint8_t m_bValid;  // 1 once the point has been filled
};

struct S_SIDE_PLAN {
  static constexpr uint32_t kGroup1Count = 4;
  static constexpr uint32_t kGroup2Count = 4;
  static constexpr uint32_t kGroup3Count = 10;
  static constexpr uint32_t kGroup4Count = 20;
  static constexpr uint32_t kTroopSlotCount = 6;
  static constexpr uint32_t kValueCount = 7;
  static constexpr uint32_t kFlagCount = 5;
  static constexpr uint32_t kNameSize = 41;  // 40 characters and the terminating zero
  static constexpr uint32_t kPart2PointCount = 4;
  static constexpr uint32_t kGroup1PointsPerPart = 4;
  static constexpr uint32_t kGroup3PointsPerPart = 2;
  static constexpr uint32_t kFirstSiegeObject = 32;  // object 32 + side
  enum : int32_t {
    kStateIdle = 0,
    kStateAttack = 1,
    kStateInRect = 2,
    kStateFinished = 3,
  };

  S_SIDE_PLAN();

  S_SIDE_PLAN_POINT m_Object;  // placement of the siege object
  S_SIDE_PLAN_POINT m_Part2;
  S_SIDE_PLAN_POINT m_Group1[kGroup1Count];  // parts 3 to 6
  S_SIDE_PLAN_POINT m_Group2[kGroup2Count];  // parts 13 to 16
  S_SIDE_PLAN_POINT m_Group3[kGroup3Count];  // parts 43 to 52
  S_SIDE_PLAN_POINT m_Group4[kGroup4Count];  // parts 23 to 42
  S_SIDE_PLAN_POINT m_Part2Points[4];
  S_SIDE_PLAN_POINT m_Group1Points[16];  // four per group-1 part
  S_SIDE_PLAN_POINT m_Group3Points[20];  // two per group-3 part
  uint32_t m_nGroup1Count;
  uint32_t m_nGroup2Count;
  uint32_t m_nGroup3Count;
  uint32_t m_nGroup4Count;
  // Plan rectangle in world units: x0 and z0 inclusive, x1 and z1 exclusive.
  int32_t m_nRectX0;
  int32_t m_nRectZ0;
  int32_t m_nRectX1;
  int32_t m_nRectZ1;
  int32_t m_nSide;      // the side whose plan this is; the siege object is 32 + side
  int32_t m_nDefender;  // the side holding the object; 3 = none
  int32_t m_nAttacker;  // the side attacking it; 3 = none
  int32_t m_nTroop[kTroopSlotCount];  // 80 = none
  int32_t m_nState;  // 0 to 3, see above
  int32_t m_nTimer;
  int32_t m_nTimerPeriod;
  int32_t m_nCount;
  int32_t m_nCountMax;
  int32_t m_nValue[kValueCount];
  uint8_t m_byFlag[kFlagCount];
  uint8_t m_bDone;
  uint8_t m_bHalfReported;
  char m_szName[kNameSize];
};

// A plan in the interim save (three records, one per plan in side order).
struct S_SIDE_PLAN_SAVE {
  uint8_t m_byAttacker;
  uint8_t m_byState;
  uint8_t m_abyValue[S_SIDE_PLAN::kValueCount];
  uint8_t m_abyFlag[S_SIDE_PLAN::kFlagCount];
  uint8_t m_bDone;
  uint8_t m_bHalfReported;
  uint8_t m_byTimer;
  uint8_t m_byCount;
};
static_assert(sizeof(S_SIDE_PLAN_SAVE) == 18);
static_assert(offsetof(S_SIDE_PLAN_SAVE, m_abyValue) == 2);
static_assert(offsetof(S_SIDE_PLAN_SAVE, m_abyFlag) == 9);
static_assert(offsetof(S_SIDE_PLAN_SAVE, m_bDone) == 14);
static_assert(offsetof(S_SIDE_PLAN_SAVE, m_byTimer) == 16);
static_assert(offsetof(S_SIDE_PLAN_SAVE, m_byCount) == 17);

// Every field to its reset value; the name is emptied.
void ResetSidePlan(S_SIDE_PLAN& plan);

// The names of the three plans from the scenario's plan-title section: three
// zero-terminated strings one after another, each cut to 40 characters. False, with
// no name changed, when the strings do not all end inside the section.
bool LoadSidePlanNames(S_SIDE_PLAN (&aPlan)[kSideCount], std::span<const uint8_t> section);

// Fills the plan's places from the stage's siege object 32 + m_nSide: the object's
// placement, part 2 with its points, the four groups of parts (group 1 with their
// points, group 3 with theirs); unless the battle resumes (game-mode flag bit 18) it
// also gives the object and its parts their starting values and sides. Then the
// plan rectangle of the current stage.
void SetUpSidePlan(S_SIDE_PLAN& plan);
// The plan rectangle of a stage (0 to 22) and side (0 to 2), in world units and
// ordered; (0, 0, 1000, 1000) for a stage or side without one.
void GetSidePlanRect(int32_t nStage, int32_t nSide, int32_t (&anRect)[4]);
// Gives part 2 and the parts of groups 1, 3 and 4 to the attacking side.
void AssignSidePlanParts(const S_SIDE_PLAN& plan);
// False when no side attacks; otherwise true when player 1's side's mask has no bit
// for the attacker (the side mask's bit test as the side AI makes it).
bool IsAttackerHostileToPlayer(const S_SIDE_PLAN& plan, uint32_t dwPlayer1Side);

// The siege object's values, rounded to integers: the main part's current value (0
// without object or main part) and maximum (1 when it would be 0).
int32_t GetSidePlanObjectValue(const S_SIDE_PLAN& plan);
int32_t GetSidePlanObjectMax(const S_SIDE_PLAN& plan);
// The main part's value := min(value + n, maximum); a result below 1.0 stores 0.
void AddSidePlanObjectValue(const S_SIDE_PLAN& plan, int32_t nAmount);
// Current values, rounded, of part 2 and of part i of group 1 (part 3 + i, i below
// 10), group 3 (43 + i, below 10) and group 4 (23 + i, below 20); 0 when the part is
// missing or i is out of its group.
int32_t GetSidePlanPartValue(const S_SIDE_PLAN& plan);
int32_t GetSidePlanGroup1Value(const S_SIDE_PLAN& plan, uint32_t dwIndex);
int32_t GetSidePlanGroup3Value(const S_SIDE_PLAN& plan, uint32_t dwIndex);
int32_t GetSidePlanGroup4Value(const S_SIDE_PLAN& plan, uint32_t dwIndex);
// As AddSidePlanObjectValue for the given part.
void AddSidePlanPartValue(const S_SIDE_PLAN& plan, uint32_t dwPart, int32_t nAmount);
// The part's percentage := its percentage + n, kept within 0 to 100.
void AddSidePlanPartPercent(const S_SIDE_PLAN& plan, uint32_t dwPart, int32_t nAmount);

// An attack is under way: state 1 or 2.
bool IsSidePlanActive(const S_SIDE_PLAN& plan);
// x0 <= x < x1 and z0 <= z < z1 with x and z truncated to integers.
bool IsInSidePlanRect(const S_SIDE_PLAN& plan, const float (&vPosition)[4]);
// The default area node of the cell 200 units ahead of the point along its heading,
// or behind it; 128 without a battle.
uint32_t GetAreaIdAhead(const S_SIDE_PLAN_POINT& point);
uint32_t GetAreaIdBehind(const S_SIDE_PLAN_POINT& point);

// The main part's motion state is 0 (closed) or 2 (open); its damage state is above
// 1 (broken). False for a side without siege object or main part.
bool IsSidePlanObjectClosed(const S_SIDE_PLAN& plan);
bool IsSidePlanObjectOpen(const S_SIDE_PLAN& plan);
bool IsSidePlanObjectBroken(const S_SIDE_PLAN& plan);
// Unless the object is closed (open), asks the siege manager to close (open) it; the
// manager refuses while the main part's value is below 1.0 or it has no object.
void CloseSidePlanObject(const S_SIDE_PLAN& plan);
void OpenSidePlanObject(const S_SIDE_PLAN& plan);

// The battle's plan (0 to 2) in use (its own side m_nSide set, whether or not a
// defending side has come) whose six troop slots name the troop; 3 when none does, for a troop of 80 or more (none), or when no
// battle runs.
uint32_t FindSidePlanOfTroopAnyRole(uint32_t dwTroop);

// The save form: attacker, state, the seven values, five flags, the two bytes, timer
// and count, one byte each.
void SaveSidePlan(const S_SIDE_PLAN& plan, S_SIDE_PLAN_SAVE* pSave);
// Widens the saved bytes back: an attacker above 3 is 3, a state above 3 is 0, the
// timer is cut to its period and the count to its maximum. Lists, rectangle, sides,
// troops and name are left for the resumed battle to rebuild.
void RestoreSidePlan(const S_SIDE_PLAN_SAVE& save, S_SIDE_PLAN& plan);
