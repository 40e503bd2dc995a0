/*
 * Links each side's plan to its siege object: it copies the placement of the object's parts into
 * the plan and passes values, sides and motion back to the siege manager. ResetSidePlan comes
 * first, then the plan's side and defender must be set, since SetUpSidePlan picks the object and
 * starting sides from them. Part values are not kept in the plan, so the value and state functions
 * ask the siege manager on each call. SaveSidePlan and RestoreSidePlan carry only the progress
 * fields; placements and the rectangle come from set-up.
 */
#include "battle/core/side_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/records/battle_limits.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

void ResetPoint(S_SIDE_PLAN_POINT& point) {
  ResetPosition(point.m_vPos);
  point.m_fHeading = 0.0f;
  point.m_nReserved = 0;
  point.m_bValid = 0;
}

// N is deduced from the array, so the loop follows a change of a group's size by itself.
template <size_t N>
void ResetPoints(S_SIDE_PLAN_POINT (&aPoint)[N]) {
  for (S_SIDE_PLAN_POINT& point : aPoint) ResetPoint(point);
}

}  // namespace

S_SIDE_PLAN::S_SIDE_PLAN() { ResetSidePlan(*this); }

// Touches only the plan; the siege manager's parts keep their values and sides. The name is
// cleared too, so LoadSidePlanNames has to run after a reset, not before it.
void ResetSidePlan(S_SIDE_PLAN& plan) {
  ResetPoint(plan.m_Object);
  ResetPoint(plan.m_Part2);
  ResetPoints(plan.m_Group1);
  ResetPoints(plan.m_Group2);
  ResetPoints(plan.m_Group3);
  ResetPoints(plan.m_Group4);
  ResetPoints(plan.m_Part2Points);
  ResetPoints(plan.m_Group1Points);
  ResetPoints(plan.m_Group3Points);
  plan.m_nGroup1Count = plan.m_nGroup2Count = plan.m_nGroup3Count = plan.m_nGroup4Count = 0;
  plan.m_nRectX0 = plan.m_nRectZ0 = plan.m_nRectX1 = plan.m_nRectZ1 = 0;
  // kSideCount is one past the last side and stands for no side; kTroopCount does the same for the
  // role troops below. Code that indexes by these fields has to test the range first.
  plan.m_nSide = plan.m_nDefender = plan.m_nAttacker = static_cast<int32_t>(kSideCount);
  for (int32_t& nTroop : plan.m_nTroop) nTroop = static_cast<int32_t>(kTroopCount);
  plan.m_nState = 0;
  plan.m_nTimer = 0;
  // The period and the maximum count are also the upper bounds RestoreSidePlan applies, so they
  // must be set before a save is restored.
  plan.m_nTimerPeriod = 60;
  plan.m_nCount = 0;
  plan.m_nCountMax = 6;
  for (int32_t& nValue : plan.m_nValue) nValue = 10;
  std::memset(plan.m_byFlag, 0, sizeof(plan.m_byFlag));
  plan.m_bDone = 0;
  plan.m_bHalfReported = 0;
  std::memset(plan.m_szName, 0, sizeof(plan.m_szName));
}

// The section holds one zero-terminated name per side, back to back. All of them are located
// before any is copied, so a section that ends early returns false with every plan unchanged. For
// the bytes "A", 0, "BC", 0, "D", 0 the names start at 0, 2 and 5.
bool LoadSidePlanNames(S_SIDE_PLAN (&aPlan)[kSideCount], std::span<const uint8_t> section) {
  const char* apszName[kSideCount];
  size_t nPos = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    // Also keeps the length passed to memchr above zero.
    if (nPos >= section.size()) return false;
    const void* pEnd = std::memchr(section.data() + nPos, 0, section.size() - nPos);
    if (pEnd == nullptr) return false;
    apszName[s] = reinterpret_cast<const char*>(section.data() + nPos);
    nPos = static_cast<size_t>(static_cast<const uint8_t*>(pEnd) - section.data()) + 1;
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    std::memset(aPlan[s].m_szName, 0, sizeof(aPlan[s].m_szName));
    // Copies at most kNameSize - 1 bytes into the cleared buffer, so the last byte stays 0 and a
    // longer name is cut but still terminated.
    std::strncpy(aPlan[s].m_szName, apszName[s], S_SIDE_PLAN::kNameSize - 1);
  }
  return true;
}

namespace {

constexpr double kPlanPi = std::numbers::pi;

// Starting values the side plans give the siege object and its parts.
constexpr float kObjectValue = 40000.0f;
constexpr float kPart2Value = 160.0f;
constexpr float kGroup1Value = 80.0f;
constexpr float kGroup2Value = 100.0f;
constexpr float kGroup3Value = 40.0f;
constexpr float kGroup4Value = 10.0f;
constexpr float kThirdValue = 1.0f;

// First part number of each group.
constexpr uint32_t kMainPart = 1;
constexpr uint32_t kPart2 = 2;
constexpr uint32_t kGroup1FirstPart = 3;
constexpr uint32_t kGroup2FirstPart = 13;
constexpr uint32_t kGroup4FirstPart = 23;
// Group 3 is numbered after group 4: group 4 takes parts 23 to 42, so group 3 starts at 23 + 20 =
// 43. The part counts below must stay in step with these first numbers, or an index would run into
// the next group.
constexpr uint32_t kGroup3FirstPart = 43;
// Parts each group may hold in the siege manager.
constexpr uint32_t kGroup1PartCount = 10;
constexpr uint32_t kGroup3PartCount = 10;
constexpr uint32_t kGroup4PartCount = 20;

// Plan rectangles in hundreds of units (x0, z0, x1, z1) by stage and side.
struct S_RECT_ROW {
  int32_t m_nStage;
  int16_t m_anRect[kSideCount][4];  // all zero: the default rectangle
};
constexpr S_RECT_ROW kRectRows[] = {
    {1, {{240, 120, 360, 240}, {240, 240, 360, 360}, {}}},
    {2, {{280, 240, 370, 330}, {450, 410, 540, 500}, {420, 90, 440, 120}}},
    {4, {{360, 680, 480, 770}, {480, 680, 600, 770}, {}}},
    {5, {{280, 540, 440, 640}, {310, 380, 400, 480}, {}}},
    {12, {{320, 160, 420, 300}, {500, 380, 640, 480}, {}}},
    {16, {{80, 230, 210, 320}, {230, 470, 380, 560}, {550, 510, 680, 600}}},
};
constexpr int16_t kDefaultRect[4] = {0, 0, 10, 10};

// A negative side falls back to side 0's object, and any side above 3 is treated as 3.
uint32_t SiegeObject(const S_SIDE_PLAN& plan) {
  // A plan without a side names an object the siege manager does not have.
  return S_SIDE_PLAN::kFirstSiegeObject + static_cast<uint32_t>(std::clamp<int32_t>(plan.m_nSide, 0, 3));
}

// The side the attackers' parts start with: 1 when the defender is side 0, else 0.
int32_t OpposingSide(const S_SIDE_PLAN& plan) { return plan.m_nDefender == 0 ? 1 : 0; }

// Rounds to nearest with halves away from zero, so 39999.5 gives 40000. NaN gives 0. The limits
// are the largest floats inside the 32-bit range, which keeps the final cast defined.
int32_t RoundValue(float fValue) {
  if (!(fValue == fValue)) return 0;
  const float fClamped = std::clamp(fValue, -2147483520.0f, 2147483520.0f);
  return static_cast<int32_t>(std::lround(fClamped));
}

// x truncated to an integer; false when it does not fit one (NaN included).
bool TruncateToInt(float fValue, int32_t* pnOut) {
  // Written as a negated range test because both comparisons are false for NaN, which therefore
  // fails as well.
  if (!(fValue > -2147483648.0f && fValue < 2147483648.0f)) return false;
  *pnOut = static_cast<int32_t>(fValue);
  return true;
}

void FillPoint(S_SIDE_PLAN_POINT& point, const float (&vPosition)[4], float fHeading) {
  point.m_vPos[0] = vPosition[0];
  point.m_vPos[1] = vPosition[1];
  point.m_vPos[2] = vPosition[2];
  point.m_vPos[3] = vPosition[3];
  point.m_fHeading = fHeading;
  point.m_bValid = 1;
}

// Up to dwMax mount points of a part into aOut in order; a point that cannot be read
// is skipped without leaving a gap.
void ReadPartPoints(uint32_t dwObject, uint32_t dwPart, S_SIDE_PLAN_POINT* aOut, uint32_t dwMax) {
  // A negative count reads nothing, and a count above dwMax is cut so that aOut is not overrun.
  const int32_t nCount = std::clamp<int32_t>(SiegeGetPartPointCount(dwObject, dwPart), 0, static_cast<int32_t>(dwMax));
  uint32_t dwFilled = 0;
  for (int32_t k = 0; k < nCount; ++k) {
    float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float vAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!SiegeGetPartPoint(dwObject, dwPart, static_cast<uint32_t>(k), vPosition, vAngles)) continue;
    // Only filled slots are written. Those after the last readable point keep what they held,
    // which is invalid after a reset.
    FillPoint(aOut[dwFilled++], vPosition, WrapHeading(vAngles[1]));
  }
}

// The heading is the wrapped second angle. On failure pfHeading is left untouched, so callers must
// test the result before using it.
bool ReadPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4], float* pfHeading) {
  float vAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  vPosition[0] = vPosition[1] = vPosition[2] = 0.0f;
  vPosition[3] = 1.0f;
  if (!SiegeGetPartPlacement(dwObject, dwPart, vPosition, vAngles)) return false;
  *pfHeading = WrapHeading(vAngles[1]);
  return true;
}

// value := min(value + n, maximum), 0 below 1.0; nothing without the part.
void AddPartValue(uint32_t dwObject, uint32_t dwPart, int32_t nAmount) {
  float fValue = 0.0f;
  float fMax = 0.0f;
  if (!SiegeGetPartValue(dwObject, dwPart, &fValue) || !SiegeGetPartMax(dwObject, dwPart, &fMax)) return;
  // Only the upper end is capped here. With a maximum of 40000, 39990 + 50 gives 40000, while 100
  // - 150 gives -50, which the next step turns into 0.
  float fNew = std::min(fValue + static_cast<float>(nAmount), fMax);
  // The negated test also sends NaN to 0.
  if (!(fNew >= 1.0f)) fNew = 0.0f;
  SiegeSetPartValue(dwObject, dwPart, fNew);
}

// A part that cannot be read gives 0, the same as a part with no value left.
int32_t PartValue(uint32_t dwObject, uint32_t dwPart) {
  float fValue = 0.0f;
  return SiegeGetPartValue(dwObject, dwPart, &fValue) ? RoundValue(fValue) : 0;
}

// Takes the default node of the area cell 200 units from the point along the heading. Without a
// running battle it returns kAreaNodeCount, which is no valid node.
uint32_t AreaIdAlong(const S_SIDE_PLAN_POINT& point, double dHeading) {
  if (GetBattleState() == nullptr) return kAreaNodeCount;
  float vAhead[4];
  GetPointAlongHeading(point.m_vPos, WrapHeading(dHeading), 200.0f, vAhead);
  return GetAreaCell(GetAreaCellOfPosition(vAhead)).m_byDefaultNode;
}

}  // namespace

// Any stage or side without a row of its own gets the default, 0 to 1000 on both axes. Stage 1 has
// an all-zero entry for side 2, so that side gets the default too.
void GetSidePlanRect(int32_t nStage, int32_t nSide, int32_t (&anRect)[4]) {
  const int16_t* pRect = kDefaultRect;
  if (nSide >= 0 && nSide < static_cast<int32_t>(kSideCount)) {
    for (const S_RECT_ROW& row : kRectRows) {
      const int16_t* pRow = row.m_anRect[nSide];
      if (row.m_nStage == nStage && (pRow[0] | pRow[1] | pRow[2] | pRow[3]) != 0) pRect = pRow;
    }
  }
  // The table keeps hundreds so that it fits 16 bits; the product is computed as int, for example
  // 770 * 100 = 77000.
  for (int i = 0; i < 4; ++i) anRect[i] = pRect[i] * 100;
  // IsInSidePlanRect needs the lower bound first on each axis, or no point would ever be inside.
  if (anRect[0] > anRect[2]) std::swap(anRect[0], anRect[2]);
  if (anRect[1] > anRect[3]) std::swap(anRect[1], anRect[3]);
}

// Needs the plan's side and defender. The object is read first, then part 2, then the groups,
// because group 1 takes its heading from the object and group 2 from the position of part 2. When
// resuming, placements are still read but no starting values are written, so the siege manager's
// current values and sides stay.
void SetUpSidePlan(S_SIDE_PLAN& plan) {
  const uint32_t dwObject = SiegeObject(plan);
  const bool bResume = GetGameModeState().TestFlags(kGameModeFlagResume);
  const int32_t nOpposing = OpposingSide(plan);

  float vAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (SiegeGetObjectTransform(dwObject, vAngles, vPosition)) {
    FillPoint(plan.m_Object, vPosition, WrapHeading(vAngles[1]));
    if (!bResume) SiegeSetObjectValues(dwObject, kObjectValue, kObjectValue, kThirdValue, plan.m_nDefender);
  }

  if (SiegeIsObjectRegistered(dwObject) && SiegeHasPart(dwObject, kPart2)) {
    float fHeading = 0.0f;
    if (ReadPartPlacement(dwObject, kPart2, vPosition, &fHeading)) {
      FillPoint(plan.m_Part2, vPosition, fHeading);
      if (!bResume) SiegeSetPartValues(dwObject, kPart2, kPart2Value, kPart2Value, kThirdValue, nOpposing);
    }
    // Read even when part 2's own placement could not be.
    ReadPartPoints(dwObject, kPart2, plan.m_Part2Points, S_SIDE_PLAN::kPart2PointCount);

    // Group 1: the gate parts, facing away from the object.
    uint32_t dwFilled = 0;
    // Limits the group to the plan's array, whatever number the siege manager reports.
    const uint32_t dwGroup1 = std::min(SiegeGetGroupCount(dwObject, 1), S_SIDE_PLAN::kGroup1Count);
    for (uint32_t k = 0; k < dwGroup1; ++k) {
      const uint32_t dwPart = kGroup1FirstPart + k;
      if (!ReadPartPlacement(dwObject, dwPart, vPosition, &fHeading)) continue;
      // Half a turn is added to the object's heading; the part's own heading is read but not used
      // here.
      FillPoint(plan.m_Group1[dwFilled], vPosition, WrapHeading(static_cast<double>(plan.m_Object.m_fHeading) + kPlanPi));
      if (!bResume) SiegeSetPartValues(dwObject, dwPart, kGroup1Value, kGroup1Value, kThirdValue, nOpposing);
      // Each filled entry owns a fixed block of kGroup1PointsPerPart slots. The block is chosen by
      // dwFilled, not by k, so entry i of m_Group1 always matches block i of the points.
      ReadPartPoints(dwObject, dwPart, &plan.m_Group1Points[dwFilled * S_SIDE_PLAN::kGroup1PointsPerPart],
                     S_SIDE_PLAN::kGroup1PointsPerPart);
      ++dwFilled;
    }
    // Counts the parts that were read, which can be fewer than the siege manager reported.
    plan.m_nGroup1Count = dwFilled;

    // Group 2: the defenders' parts, facing part 2.
    dwFilled = 0;
    const uint32_t dwGroup2 = std::min(SiegeGetGroupCount(dwObject, 2), S_SIDE_PLAN::kGroup2Count);
    for (uint32_t k = 0; k < dwGroup2; ++k) {
      const uint32_t dwPart = kGroup2FirstPart + k;
      if (!ReadPartPlacement(dwObject, dwPart, vPosition, &fHeading)) continue;
      // The x difference is the first argument, so heading 0 points along +z and a quarter turn
      // along +x. A part 2 straight ahead in z gives 0, one straight ahead in x gives pi / 2.
      const double dToPart2 = std::atan2(static_cast<double>(plan.m_Part2.m_vPos[0] - vPosition[0]),
                                         static_cast<double>(plan.m_Part2.m_vPos[2] - vPosition[2]));
      FillPoint(plan.m_Group2[dwFilled], vPosition, WrapHeading(dToPart2));
      if (!bResume) SiegeSetPartValues(dwObject, dwPart, kGroup2Value, kGroup2Value, kThirdValue, plan.m_nDefender);
      ++dwFilled;
    }
    plan.m_nGroup2Count = dwFilled;

    dwFilled = 0;
    const uint32_t dwGroup3 = std::min(SiegeGetGroupCount(dwObject, 3), S_SIDE_PLAN::kGroup3Count);
    for (uint32_t k = 0; k < dwGroup3; ++k) {
      const uint32_t dwPart = kGroup3FirstPart + k;
      if (!ReadPartPlacement(dwObject, dwPart, vPosition, &fHeading)) continue;
      // Groups 3 and 4 keep the heading of the part itself, unlike groups 1 and 2.
      FillPoint(plan.m_Group3[dwFilled], vPosition, fHeading);
      if (!bResume) SiegeSetPartValues(dwObject, dwPart, kGroup3Value, kGroup3Value, kThirdValue, nOpposing);
      ReadPartPoints(dwObject, dwPart, &plan.m_Group3Points[dwFilled * S_SIDE_PLAN::kGroup3PointsPerPart],
                     S_SIDE_PLAN::kGroup3PointsPerPart);
      ++dwFilled;
    }
    plan.m_nGroup3Count = dwFilled;

    dwFilled = 0;
    const uint32_t dwGroup4 = std::min(SiegeGetGroupCount(dwObject, 4), S_SIDE_PLAN::kGroup4Count);
    for (uint32_t k = 0; k < dwGroup4; ++k) {
      const uint32_t dwPart = kGroup4FirstPart + k;
      if (!ReadPartPlacement(dwObject, dwPart, vPosition, &fHeading)) continue;
      FillPoint(plan.m_Group4[dwFilled], vPosition, fHeading);
      if (!bResume) SiegeSetPartValues(dwObject, dwPart, kGroup4Value, kGroup4Value, kThirdValue, nOpposing);
      ++dwFilled;
    }
    plan.m_nGroup4Count = dwFilled;
  } else if (SiegeIsObjectRegistered(dwObject) && SiegeHasPart(dwObject, kMainPart)) {
    // A gate without a second part stands open from the start.
    SiegeSetObjectOpen(dwObject);
  }

  int32_t anRect[4];
  // Runs with or without a siege object, so the plan gets a valid rectangle in either case.
  GetSidePlanRect(GetGameModeState().m_nStage, plan.m_nSide, anRect);
  plan.m_nRectX0 = anRect[0];
  plan.m_nRectZ0 = anRect[1];
  plan.m_nRectX1 = anRect[2];
  plan.m_nRectZ1 = anRect[3];
}

// Replaces the provisional side from set-up, which is only ever 0 or 1, by the plan's real
// attacker. With defender 0 and attacker 2, set-up gives these parts side 1 and this call side 2.
// Group 2 is left out because its parts belong to the defender.
void AssignSidePlanParts(const S_SIDE_PLAN& plan) {
  const uint32_t dwObject = SiegeObject(plan);
  SiegeSetPartSide(dwObject, kPart2, plan.m_nAttacker);
  // The second bound keeps the numbers inside the group's own block of parts.
  for (uint32_t k = 0; k < plan.m_nGroup1Count && k < kGroup1PartCount; ++k) {
    SiegeSetPartSide(dwObject, kGroup1FirstPart + k, plan.m_nAttacker);
  }
  for (uint32_t k = 0; k < plan.m_nGroup3Count && k < kGroup3PartCount; ++k) {
    SiegeSetPartSide(dwObject, kGroup3FirstPart + k, plan.m_nAttacker);
  }
  for (uint32_t k = 0; k < plan.m_nGroup4Count && k < kGroup4PartCount; ++k) {
    SiegeSetPartSide(dwObject, kGroup4FirstPart + k, plan.m_nAttacker);
  }
}

bool IsAttackerHostileToPlayer(const S_SIDE_PLAN& plan, uint32_t dwPlayer1Side) {
  if (plan.m_nAttacker < 0 || plan.m_nAttacker >= static_cast<int32_t>(kSideCount)) return false;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwMask =
      pState != nullptr && dwPlayer1Side < kSideCount ? pState->m_Side[dwPlayer1Side].m_dwHostileMask : 0;
  return (dwMask >> plan.m_nAttacker & 1u) == 0;
}

int32_t GetSidePlanObjectValue(const S_SIDE_PLAN& plan) { return PartValue(SiegeObject(plan), kMainPart); }

// A missing part or a maximum that rounds to 0 gives 1, so the result is never 0 and can serve as
// a divisor.
int32_t GetSidePlanObjectMax(const S_SIDE_PLAN& plan) {
  float fMax = 0.0f;
  const int32_t nMax = SiegeGetPartMax(SiegeObject(plan), kMainPart, &fMax) ? RoundValue(fMax) : 0;
  return nMax == 0 ? 1 : nMax;
}

void AddSidePlanObjectValue(const S_SIDE_PLAN& plan, int32_t nAmount) {
  AddPartValue(SiegeObject(plan), kMainPart, nAmount);
}

int32_t GetSidePlanPartValue(const S_SIDE_PLAN& plan) { return PartValue(SiegeObject(plan), kPart2); }

// The bound matters because part numbers are contiguous: index 10 would be part 13, the first of
// group 2.
int32_t GetSidePlanGroup1Value(const S_SIDE_PLAN& plan, uint32_t dwIndex) {
  return dwIndex < kGroup1PartCount ? PartValue(SiegeObject(plan), kGroup1FirstPart + dwIndex) : 0;
}

int32_t GetSidePlanGroup3Value(const S_SIDE_PLAN& plan, uint32_t dwIndex) {
  return dwIndex < kGroup3PartCount ? PartValue(SiegeObject(plan), kGroup3FirstPart + dwIndex) : 0;
}

// Index 20 would be part 43, the first of group 3, so it gives 0 instead.
int32_t GetSidePlanGroup4Value(const S_SIDE_PLAN& plan, uint32_t dwIndex) {
  return dwIndex < kGroup4PartCount ? PartValue(SiegeObject(plan), kGroup4FirstPart + dwIndex) : 0;
}

// Takes a part number of the siege object, not an index within a group as the getters above do.
void AddSidePlanPartValue(const S_SIDE_PLAN& plan, uint32_t dwPart, int32_t nAmount) {
  AddPartValue(SiegeObject(plan), dwPart, nAmount);
}

void AddSidePlanPartPercent(const S_SIDE_PLAN& plan, uint32_t dwPart, int32_t nAmount) {
  const uint32_t dwObject = SiegeObject(plan);
  int32_t nPercent = 0;
  if (!SiegeGetPartPercent(dwObject, dwPart, &nPercent)) return;
  // The sum is made in 64 bits because a large nAmount could overflow 32 bits before the clamp to
  // 0 to 100 applies.
  const int64_t qwNew = std::clamp<int64_t>(static_cast<int64_t>(nPercent) + nAmount, 0, 100);
  SiegeSetPartPercent(dwObject, dwPart, static_cast<int32_t>(qwNew));
}

bool IsSidePlanActive(const S_SIDE_PLAN& plan) {
  return plan.m_nState == S_SIDE_PLAN::kStateAttack || plan.m_nState == S_SIDE_PLAN::kStateInRect;
}

// Height is ignored and the upper bounds are exclusive, so rectangles that touch do not overlap:
// on stage 1, z = 24000 lies in side 1's rectangle and not in side 0's. Coordinates are truncated
// first, so 35999.9 still counts as 35999. NaN or a value too large for an integer is outside.
bool IsInSidePlanRect(const S_SIDE_PLAN& plan, const float (&vPosition)[4]) {
  int32_t nX = 0;
  int32_t nZ = 0;
  if (!TruncateToInt(vPosition[0], &nX) || !TruncateToInt(vPosition[2], &nZ)) return false;
  return plan.m_nRectX0 <= nX && nX < plan.m_nRectX1 && plan.m_nRectZ0 <= nZ && nZ < plan.m_nRectZ1;
}

uint32_t GetAreaIdAhead(const S_SIDE_PLAN_POINT& point) { return AreaIdAlong(point, point.m_fHeading); }

// Adds half a turn in double precision; AreaIdAlong wraps the sum back into the heading range.
uint32_t GetAreaIdBehind(const S_SIDE_PLAN_POINT& point) {
  return AreaIdAlong(point, static_cast<double>(point.m_fHeading) + kPlanPi);
}

// Motion state 0 is closed and 2 is open. In any other state, or when the state cannot be read,
// both this test and IsSidePlanObjectOpen are false, so neither is the negation of the other.
bool IsSidePlanObjectClosed(const S_SIDE_PLAN& plan) {
  uint32_t dwState = 0;
  return SiegeGetPartMotionState(SiegeObject(plan), kMainPart, &dwState) && dwState == 0;
}

bool IsSidePlanObjectOpen(const S_SIDE_PLAN& plan) {
  uint32_t dwState = 0;
  return SiegeGetPartMotionState(SiegeObject(plan), kMainPart, &dwState) && dwState == 2;
}

bool IsSidePlanObjectBroken(const S_SIDE_PLAN& plan) {
  uint32_t dwState = 0;
  return SiegeGetPartDamageState(SiegeObject(plan), kMainPart, &dwState) && dwState > 1;
}

// The motion is also started when the object is between the two states or its state cannot be
// read; only a closed object is left alone.
void CloseSidePlanObject(const S_SIDE_PLAN& plan) {
  if (!IsSidePlanObjectClosed(plan)) SiegeStartObjectMotion(SiegeObject(plan));
}

void OpenSidePlanObject(const S_SIDE_PLAN& plan) {
  if (!IsSidePlanObjectOpen(plan)) SiegeStartObjectMotionBack(SiegeObject(plan));
}

// Returns the side whose plan lists the troop in any role slot, or kSideCount when none does.
// Sides are searched in order, so a troop listed in two plans gives the lower side.
uint32_t FindSidePlanOfTroopAnyRole(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  // Empty role slots hold 80: no troop of that number is looked for.
  if (pState == nullptr || dwTroop >= kTroopCount) return kSideCount;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[s];
    // A plan is in use while it has its own (attacking) side; its defending side may
    // still be missing, and the attacking side's role troops are listed from set-up.
    if (plan.m_nSide < 0 || plan.m_nSide >= static_cast<int32_t>(kSideCount)) continue;
    for (int32_t nTroop : plan.m_nTroop) {
      if (nTroop == static_cast<int32_t>(dwTroop)) return s;
    }
  }
  return kSideCount;
}

// Each number is narrowed to one byte, so only values from 0 to 255 survive: 300 would be saved as
// 44. Side, defender, role troops, placements and rectangle are not written.
void SaveSidePlan(const S_SIDE_PLAN& plan, S_SIDE_PLAN_SAVE* pSave) {
  pSave->m_byAttacker = static_cast<uint8_t>(plan.m_nAttacker);
  pSave->m_byState = static_cast<uint8_t>(plan.m_nState);
  for (uint32_t i = 0; i < S_SIDE_PLAN::kValueCount; ++i) pSave->m_abyValue[i] = static_cast<uint8_t>(plan.m_nValue[i]);
  std::memcpy(pSave->m_abyFlag, plan.m_byFlag, sizeof(pSave->m_abyFlag));
  pSave->m_bDone = plan.m_bDone;
  pSave->m_bHalfReported = plan.m_bHalfReported;
  pSave->m_byTimer = static_cast<uint8_t>(plan.m_nTimer);
  pSave->m_byCount = static_cast<uint8_t>(plan.m_nCount);
}

// Limits what it reads, since a byte can hold more than the plan allows: an attacker byte of 255
// becomes kSideCount, no side, and an unknown state becomes idle. The plan must already hold its
// timer period and maximum count; with a period of 60, a saved timer of 200 becomes 60.
void RestoreSidePlan(const S_SIDE_PLAN_SAVE& save, S_SIDE_PLAN& plan) {
  plan.m_nAttacker = std::min<int32_t>(save.m_byAttacker, static_cast<int32_t>(kSideCount));
  plan.m_nState = save.m_byState > S_SIDE_PLAN::kStateFinished ? static_cast<int32_t>(S_SIDE_PLAN::kStateIdle) : static_cast<int32_t>(save.m_byState);
  for (uint32_t i = 0; i < S_SIDE_PLAN::kValueCount; ++i) plan.m_nValue[i] = save.m_abyValue[i];
  // Sized by the plan's array, while SaveSidePlan sizes by the save's, so the two arrays must keep
  // the same length.
  std::memcpy(plan.m_byFlag, save.m_abyFlag, sizeof(plan.m_byFlag));
  plan.m_bDone = save.m_bDone;
  plan.m_bHalfReported = save.m_bHalfReported;
  plan.m_nTimer = std::min<int32_t>(save.m_byTimer, plan.m_nTimerPeriod);
  plan.m_nCount = std::min<int32_t>(save.m_byCount, plan.m_nCountMax);
}
