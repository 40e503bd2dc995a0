/*
 * Turns a finished battle into rewards in two separate phases. ComputeBattleResults resets the
 * result record, seeds the generator and fills in scores, then weapons, horses, horse growth and
 * unlocks, while leaving the game data as it was. The order is binding: horse rolls and growth
 * read the scores, and weapons and horses draw from one random stream, so an added or moved draw
 * changes every reward after it. ApplyBattleResults writes the finished record into the game data,
 * and CommitResults wraps it with the character copies before and the campaign completion after.
 */
#include "battle/results/battle_results.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "app/save/battle_rules_services.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/core/scenario_army.h"

namespace {

// Score caps.
constexpr uint32_t kPointsKind1Max = 1500;
constexpr uint32_t kPointsKind2Max = 3000;
constexpr uint32_t kPointsKind0Max = 16500;
// Equals the sum of the three caps above (1500 + 3000 + 16500), just as 6500 is 4500 + 2000 and
// 27500 is 6500 + 21000. Raising a part's cap has no full effect unless the caps of the sums above
// it rise too.
constexpr uint32_t kBattlePointsMax = 21000;
constexpr uint32_t kTimeBonusMax = 4500;
constexpr uint32_t kScoreWordBonusMax = 2000;
constexpr uint32_t kBonusExperienceMax = 6500;
constexpr uint32_t kTotalMax = 27500;
constexpr uint32_t kCharaExperienceMax = 99999;
constexpr uint32_t kFramesPerMinute = 3600;

// Indexed by battle level, the next table by difficulty. The largest product is 1.5 * 1.5 = 2.25,
// which takes a full 2000 time bonus exactly to its cap of 4500.
constexpr float kLevelFactor[kBattleLevelCount] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f};
constexpr float kDifficultyFactor[5] = {1.0f, 1.0f, 1.25f, 1.5f, 1.5f};

// Weapon rolls.
constexpr uint32_t kTierCount = 3;
// Weights are percentages: PickWeighted draws 0 to 99, so a table that sums to less than 100 would
// give its missing share to entry 0.
constexpr uint8_t kTierWeights[kTierCount] = {40, 30, 30};
constexpr uint32_t kWeaponLevelLow[kBattleLevelCount] = {0, 2, 4, 6, 8, 10};
constexpr uint32_t kWeaponLevelHigh[kBattleLevelCount] = {4, 8, 12, 16, 20, 24};
// Indexed by difficulty and added to the whole level range, so it shifts the range without
// widening it.
constexpr uint32_t kWeaponLevelBonus[5] = {0, 0, 4, 8, 12};
constexpr uint32_t kWeaponLevelMax = 50;
constexpr uint32_t kElementChance[kTierCount][kBattleLevelCount] = {
    {30, 40, 50, 60, 70, 80}, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}};
constexpr uint8_t kElementWeights[3] = {40, 40, 20};
constexpr uint32_t kAbilityCountLow[kBattleLevelCount] = {0, 0, 1, 1, 2, 2};
constexpr uint32_t kAbilityCountHigh[kBattleLevelCount] = {1, 1, 2, 2, 3, 3};
constexpr uint32_t kAbilityCountMax = 5;
constexpr uint32_t kAbilityCount = 10;
// Rows are picked by tier, then battle level, and each sums to 100. No weight is zero, which lets
// RollWeapon's loop reach its count of distinct abilities whatever the tier and level.
constexpr uint8_t kAbilityWeights[kTierCount][kBattleLevelCount][kAbilityCount] = {
    {{17, 13, 4, 2, 20, 10, 10, 7, 13, 4},
     {18, 14, 5, 3, 18, 9, 10, 8, 11, 4},
     {19, 15, 6, 4, 16, 8, 8, 8, 10, 6},
     {20, 16, 7, 5, 14, 7, 8, 9, 8, 6},
     {21, 17, 8, 6, 12, 6, 6, 9, 7, 8},
     {22, 18, 9, 7, 10, 5, 6, 10, 5, 8}},
    {{6, 7, 10, 1, 10, 30, 20, 6, 8, 2},
     {7, 7, 12, 1, 9, 28, 20, 6, 8, 2},
     {8, 6, 14, 2, 8, 26, 18, 5, 10, 3},
     {9, 6, 16, 2, 7, 24, 18, 5, 10, 3},
     {10, 5, 18, 3, 6, 22, 16, 4, 12, 4},
     {11, 5, 20, 3, 5, 20, 16, 4, 12, 4}},
    {{6, 7, 2, 1, 10, 4, 6, 24, 32, 8},
     {7, 7, 2, 1, 9, 4, 6, 26, 30, 8},
     {8, 6, 3, 2, 8, 3, 5, 28, 28, 9},
     {9, 6, 3, 2, 7, 3, 5, 30, 26, 9},
     {10, 5, 4, 3, 6, 2, 4, 32, 24, 10},
     {11, 5, 4, 3, 5, 2, 4, 34, 22, 10}}};
// An element-less weapon never carries this ability.
constexpr uint32_t kElementAbility = 1;

// Player skills the rewards look at (of the 80 skill bits).
constexpr uint32_t kSkillLucky = 17;
constexpr uint32_t kSkillExtraHorse = 68;
constexpr uint32_t kSkillExtraWeapon = 69;

// Horse rolls.
constexpr uint8_t kHorseKindWeights[kHorseBreedCount] = {28, 28, 28, 8, 5, 3};
constexpr uint8_t kHorseGradeWeights[kHorseGrowthTypeCount] = {48, 32, 16, 4};
constexpr uint32_t kHorseColourPairCount = kHorseColourCount * kHorseColourCount;
// Bounds the random search, which would otherwise not end once the colour pairs are all in use.
constexpr uint32_t kHorseColourTries = 10000;
constexpr uint32_t kHorseAbilityCount = 4;
constexpr uint32_t kHorseSpecialNone = 3;

// Horse growth.
constexpr int32_t kHorseGrowthThreshold[kHorseGrowthStepCount] = {999, 1999, 2999, 4999, 5000};
// 50 mounted KOs reach the cap of 1000. With the score bonus of at most 1000, that makes the
// growth cap of 2000.
constexpr uint32_t kMountedKoBonusEach = 20;
constexpr uint32_t kMountedKoBonusMax = 1000;
constexpr uint32_t kGrowthTotalMax = 2000;

// Unlocks.
constexpr uint32_t kStoryCount = kCampaignCount;  // the stories of characters 0 to 16
constexpr uint32_t kFirstUnlockCharacter = 17;
// One unlock condition: the scenario fought and the bit number of the mission that must be done in
// it.
struct S_CHARACTER_UNLOCK {
  uint8_t byScenario;
  uint8_t byMission;
};
// Entry 0 belongs to character 17, so character 19 needs scenario 29 with mission 1. No scenario
// appears twice, so one battle can match one character at most. A list shorter than the array
// would still compile, and its zero-filled tail would open characters for mission 0 of scenario 0.
constexpr S_CHARACTER_UNLOCK kCharacterUnlock[kCharaCount - kFirstUnlockCharacter] = {
    {23, 0}, {27, 0}, {29, 1}, {36, 1}, {32, 1}, {24, 0}, {6, 1},  {22, 1}, {16, 0}, {34, 2}, {38, 0}, {4, 0},
    {17, 0}, {35, 1}, {26, 0}, {44, 1}, {31, 1}, {18, 2}, {2, 0},  {8, 2},  {0, 2},  {11, 0}, {39, 2}, {43, 0}};
// The final story opens when these four are completed, the one just played counting as completed.
constexpr uint32_t kFinalStoryCharacters[4] = {4, 9, 14, 15};
constexpr uint32_t kFinalStory = 16;
constexpr uint32_t kCrossStory = 15;

// Clamps the index instead of failing: level -1 reads the first entry and difficulty 9 the last of
// five.
template <typename T, size_t N>
T TableAt(const T (&aTable)[N], int32_t n) {
  return aTable[std::clamp<int32_t>(n, 0, static_cast<int32_t>(N) - 1)];
}

// Tests the sign before the cast, because -1 cast to unsigned would be a huge count and come out
// as the maximum.
uint32_t ClampCount(int32_t nValue, uint32_t dwMax) {
  return nValue <= 0 ? 0u : std::min(static_cast<uint32_t>(nValue), dwMax);
}

// Yields 1 or 2 whatever the stored count holds, so player 0 is handled in every loop over the
// players.
uint32_t PlayerCount(const CGameFlow& flow) { return flow.m_iPlayers >= 2 ? 2u : 1u; }

bool HasSkill(const S_PLAYER_RECORD& record, uint32_t dwSkill) { return TestBitArray(record.m_abSkills, dwSkill); }

// Level 2 at difficulty 2 gives 1.2 * 1.25 = 1.5. It scales the two bonuses but not the battle
// points.
float ScoreFactor(const CGameModeState& mode) {
  return TableAt(kLevelFactor, mode.m_nLevel) * TableAt(kDifficultyFactor, mode.m_nDifficulty);
}

// Named officers leading the scenario's troops of the sides in the players' side mask.
uint32_t CountNamedOfficers(const CBattleState& state, const S_PLAYER_RECORD& player) {
  if (player.m_nSide < 0 || player.m_nSide >= static_cast<int32_t>(kSideCount)) return 0;
  const uint32_t dwMask = state.m_Side[player.m_nSide].m_dwHostileMask;
  uint32_t dwCount = 0;
  for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) {
    const int32_t nSide = GetTemplateSide(state.m_Army.m_Troop[t]);
    // A template without a side has a negative number, which must be rejected before it is used as
    // a shift count.
    if (nSide < 0 || (dwMask >> nSide & 1u) == 0) continue;
    if (GetTemplateLeaderNameIndex(state.m_Army, t) < kNamedOfficerTypeLimit) ++dwCount;
  }
  return dwCount;
}

// The base grows with the named officers, up to 2000 at 25 of them, and shrinks with whole
// minutes. It loses a tenth over the first 10 minutes and the rest evenly until minute 40. With 25
// officers, 20 minutes and factor 1.5: (30 - 10) * 2000 * 0.9 / 30 = 1200, times 1.5 = 1800.
uint32_t ComputeTimeBonus(uint32_t dwNamedOfficers, uint32_t dwFrames, float fScoreFactor) {
  const uint32_t dwMinutes = dwFrames / kFramesPerMinute;
  const float q = std::min(static_cast<float>(dwNamedOfficers) / 25.0f, 1.0f);
  const float t = q * 2000.0f;
  const float m = static_cast<float>(dwMinutes);
  float fValue = 0.0f;
  // Both branches give 90 percent of t at minute 10, so the curve has no jump there. Past minute
  // 40 the value stays 0.
  if (dwMinutes <= 10) {
    fValue = t - t * 0.1f * m / 10.0f;
  } else if (dwMinutes <= 40) {
    fValue = (30.0f - (m - 10.0f)) * t * 0.9f / 30.0f;
  }
  return std::min(static_cast<uint32_t>(fValue * fScoreFactor), kTimeBonusMax);
}

// Fills one player's score. Each part is capped before the parts are added, which keeps the
// unsigned sums far from overflow. Missions, officers and time are the same for both players,
// while the points, KOs and score word are the player's own.
void ComputeScore(const S_PLAYER_RECORD& record, const S_CHARA_RECORD& flowPlayer, uint32_t dwMissionsDone,
                  uint32_t dwNamedOfficers, const CGameModeState& mode, S_PLAYER_SCORE* pScore) {
  S_PLAYER_SCORE& s = *pScore;
  const float fFactor = ScoreFactor(mode);
  // With UINT32_MAX as the limit, the clamp only turns negative counts into 0.
  s.m_dwKoCount = ClampCount(record.m_nKoCount, UINT32_MAX);
  s.m_dwPointsKind1 = ClampCount(record.m_nPoints[1], kPointsKind1Max);
  s.m_dwDefeatedOfficers = ClampCount(record.m_nDefeatedNamed, UINT32_MAX);
  s.m_dwMissionsDone = dwMissionsDone;
  s.m_dwPointsKind2 = ClampCount(record.m_nPoints[2], kPointsKind2Max);
  s.m_dwPointsKind0 = ClampCount(record.m_nPoints[0], kPointsKind0Max);
  s.m_dwBattlePoints = std::min(s.m_dwPointsKind0 + s.m_dwPointsKind1 + s.m_dwPointsKind2, kBattlePointsMax);
  s.m_dwBattleTime = mode.m_dwFrame;
  s.m_dwTimeBonus = ComputeTimeBonus(dwNamedOfficers, mode.m_dwFrame, fFactor);
  s.m_dwScoreWord = flowPlayer.m_dwBattleWord;
  // Up to 1000 the word counts at face value, and beyond that it adds nothing. A word of 750 gives
  // 1.5, so 500 * 1.5 = 750 before the factor, and 1125 with a factor of 1.5.
  const float fWord = std::min(static_cast<float>(s.m_dwScoreWord) / 500.0f, 2.0f);
  s.m_dwScoreWordBonus = std::min(static_cast<uint32_t>(500.0f * fWord * fFactor), kScoreWordBonusMax);
  // This sum alone feeds the character's experience in PredictCharacterLevel; battle points count
  // only towards the total.
  s.m_dwBonusExperience = std::min(s.m_dwTimeBonus + s.m_dwScoreWordBonus, kBonusExperienceMax);
  s.m_dwTotal = std::min(s.m_dwBonusExperience + s.m_dwBattlePoints, kTotalMax);
}

// --- weapons ---------------------------------------------------------------------

void RollWeapon(uint32_t dwWeaponType, bool bLucky, const CGameModeState& mode, S_WEAPON_REWARD* pReward) {
  // The slot must arrive freshly reset: the element is written only when its roll succeeds, and
  // ability bits are only ever added. Level and difficulty are clamped once here because they
  // index the tables directly below.
  const int32_t nLevel = std::clamp<int32_t>(mode.m_nLevel, 0, kBattleLevelCount - 1);
  const int32_t nDifficulty = std::clamp<int32_t>(mode.m_nDifficulty, 0, 4);
  S_WEAPON_REWARD& w = *pReward;

  const uint32_t dwTier = PickWeighted(kTierWeights, kTierCount);
  // Each weapon type owns three consecutive ids, one per tier: type 5 with tier 2 is id 17. An id
  // beyond kWeaponIdEmpty leaves the slot's id as it was, while the other rolls still take place
  // and use up draws.
  const uint32_t dwId = dwWeaponType * 3 + dwTier;
  if (dwId < kWeaponIdEmpty + 1) w.m_dwWeaponId = dwId;

  const uint32_t dwLow = kWeaponLevelLow[nLevel];
  const uint32_t dwHigh = kWeaponLevelHigh[nLevel];
  // The + 1 makes the upper bound reachable. At level 5 and difficulty 4 the result is 12 + 10 +
  // (0 to 14), so 22 to 36.
  w.m_dwLevel = std::min(kWeaponLevelBonus[nDifficulty] + dwLow + RandomInt(dwHigh - dwLow + 1), kWeaponLevelMax);

  // Difficulties 3 and 4 add 10 and then enforce a minimum. Tier 1 at level 0 and difficulty 3 has
  // 10 + 10 = 20, raised to 60; tier 0 at level 5 with luck and difficulty 4 reaches 80 + 10 + 10
  // = 100, a sure element.
  uint32_t dwChance = kElementChance[dwTier][nLevel] + (bLucky ? 10 : 0);
  if (nDifficulty == 3) dwChance = std::max(dwChance + 10, 60u);
  if (nDifficulty == 4) dwChance = std::max(dwChance + 10, 70u);
  if (RandomInt(100) < dwChance) w.m_dwElement = PickWeighted(kElementWeights, 3);

  const uint32_t dwCountLow = kAbilityCountLow[nLevel];
  const uint32_t dwCountHigh = kAbilityCountHigh[nLevel];
  uint32_t dwCount = dwCountLow + RandomInt(dwCountHigh - dwCountLow + 1);
  // Two extra abilities come once in 1000 rolls, or once in 500 with the lucky skill. At level 5
  // and difficulty 4 that can make 3 + 2 + 1 = 6, hence the cap below.
  if (RandomInt(bLucky ? 500 : 1000) == 0) dwCount += 2;
  if (nDifficulty == 3) dwCount = std::max(dwCount + 1, 2u);
  if (nDifficulty == 4) dwCount = std::max(dwCount + 1, 3u);
  dwCount = std::min(dwCount, kAbilityCountMax);
  const uint8_t* pbyWeights = kAbilityWeights[dwTier][nLevel];
  // Must be read after the element roll, as it decides whether the element ability may be picked.
  const bool bNoElement = w.m_dwElement >= kWeaponElementNone;
  // Counts distinct bits, so drawing an ability again costs a draw but adds nothing. At most 5 are
  // wanted and at least 9 can be picked, so the loop can always be satisfied. The number of draws
  // varies, which shifts the random stream for the rewards that follow.
  while (static_cast<uint32_t>(std::popcount(w.m_dwAbilityBits)) < dwCount) {
    const uint32_t dwAbility = PickWeighted(pbyWeights, kAbilityCount);
    if (bNoElement && dwAbility == kElementAbility) continue;
    w.m_dwAbilityBits |= 1u << dwAbility;
  }
}

// --- horses ----------------------------------------------------------------------

bool IsColourPairTaken(const CGameData& data, const S_BATTLE_RESULT& result, uint32_t dwRolled, int32_t nNoun,
                       int32_t nAdjective) {
  for (const S_HORSE_RECORD& horse : data.m_aHorseRecord) {
    // A record whose breed is out of range is not a horse, so the names left in it do not block a
    // pair.
    if (horse.m_iBreed >= 0 && horse.m_iBreed < kHorseBreedCount && horse.m_iNameNoun == nNoun &&
        horse.m_iNameAdjective == nAdjective) {
      return true;
    }
  }
  // Horses won earlier in this same battle are not in the game data yet, so they are checked here.
  // Only the first dwRolled entries hold finished rolls.
  for (uint32_t h = 0; h < dwRolled; ++h) {
    if (result.m_aHorse[h].m_iNameNoun == nNoun && result.m_aHorse[h].m_iNameAdjective == nAdjective) return true;
  }
  return false;
}

// The two colours (the name parts) of a new horse: random pairs until a free one comes;
// after 10,000 tries the pairs are counted up from (0, 0), at most once round all 1,024.
void RollColourPair(const CGameData& data, const S_BATTLE_RESULT& result, uint32_t dwRolled, S_HORSE_RECORD* pHorse) {
  // The pair is stored on every try, so if the counted search below finds nothing free either, the
  // horse keeps its last random pair as a duplicate.
  for (uint32_t i = 0; i < kHorseColourTries; ++i) {
    const auto nNoun = static_cast<int32_t>(RandomInt(kHorseColourCount));
    const auto nAdjective = static_cast<int32_t>(RandomInt(kHorseColourCount));
    pHorse->m_iNameNoun = nNoun;
    pHorse->m_iNameAdjective = nAdjective;
    if (!IsColourPairTaken(data, result, dwRolled, nNoun, nAdjective)) return;
  }
  for (uint32_t dwPair = 0; dwPair < kHorseColourPairCount; ++dwPair) {
    // The pair number splits into row and column: with 32 colours, 33 becomes (1, 1).
    const auto nNoun = static_cast<int32_t>(dwPair / kHorseColourCount);
    const auto nAdjective = static_cast<int32_t>(dwPair % kHorseColourCount);
    if (IsColourPairTaken(data, result, dwRolled, nNoun, nAdjective)) continue;
    pHorse->m_iNameNoun = nNoun;
    pHorse->m_iNameAdjective = nAdjective;
    return;
  }
}

// Rolls one horse of the shared pool. dwBest is the higher predicted level of the players and
// dwLucky the number of players with the lucky skill, so both players improve every horse.
void RollHorse(const CGameData& data, S_BATTLE_RESULT& result, uint32_t dwIndex, uint32_t dwBest, uint32_t dwLucky,
               int32_t nDifficulty) {
  S_HORSE_RECORD& horse = result.m_aHorse[dwIndex];
  RollColourPair(data, result, dwIndex, &horse);
  horse.m_iBreed = static_cast<int32_t>(PickWeighted(kHorseKindWeights, kHorseBreedCount));

  const uint32_t dwGrade = PickWeighted(kHorseGradeWeights, kHorseGrowthTypeCount);
  horse.m_iGrowthType = static_cast<int32_t>(dwGrade);
  // Integer division makes the chance rise in steps of ten levels: level 57 with one lucky player
  // gives (5 + 2) * 5 = 35 percent for one ability more than the grade's usual count.
  uint32_t dwCount = RandomInt(100) < (dwBest / 10 + dwLucky * 2) * 5 ? dwGrade + 2 : dwGrade + 1;
  if (nDifficulty == 3) dwCount = std::max(dwCount, 2u);
  if (nDifficulty == 4) dwCount = std::max(dwCount, 3u);
  // The best grade can ask for 5 abilities, but there are only 4 bits to set, and the loop below
  // would never end without this cap.
  dwCount = std::min(dwCount, kHorseAbilityCount);
  horse.m_iAptitude = 0;
  while (static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(horse.m_iAptitude))) < dwCount) {
    horse.m_iAptitude |= 1 << RandomInt(kHorseAbilityCount);
  }

  // The chance grows with the square of the level: level 50 gives 2500 / 15625 * 100 = 16 percent,
  // plus 5 for each lucky player. The draw is scaled to the range 0 to just under 100 to compare
  // with it.
  const float c = static_cast<float>(dwBest * dwBest) / 15625.0f * 100.0f + 5.0f * static_cast<float>(dwLucky);
  const float x = static_cast<float>(DrawRandom()) * 100.0f / 65536.0f;
  horse.m_iTemperament = c > x ? static_cast<int32_t>(kHorseSpecialNone) : static_cast<int32_t>(RandomInt(3));
  // Comes last, when the breed, growth type, aptitude and temperament are all in place.
  InitHorseStats(&horse);
}

// Works on copies, leaving the horse in the game data as it was. The entry of each growth stage
// from the old one to the new one receives the horse as it stands at that stage; stages outside
// that range are not written.
void ComputeHorseGrowth(const S_HORSE_RECORD& horse, uint32_t dwMountedKos, uint32_t dwTotal, S_HORSE_GROWTH* pGrowth) {
  S_HORSE_GROWTH& g = *pGrowth;
  const int32_t nExperience = std::clamp(horse.m_iExperience, 0, kHorseMaxExperience);
  const int32_t nStep = GetHorseGrowthStage(nExperience);
  g.m_aStep[nStep] = horse;
  g.m_dwMountedKoCount = dwMountedKos;
  g.m_dwMountedKoBonus = std::min(dwMountedKos * kMountedKoBonusEach, kMountedKoBonusMax);
  // The limits are not symmetrical in wording but are in effect: 3000 gives 200 and 3001 gives
  // 400, 5000 gives 400 and 5001 gives 600. With 35 mounted KOs and a total of 7500, the growth is
  // 700 + 800 = 1500.
  g.m_dwScoreBonus = dwTotal >= 9001 ? 1000 : dwTotal >= 7001 ? 800 : dwTotal >= 5001 ? 600 : dwTotal > 3000 ? 400 : 200;
  g.m_dwGrowthTotal = std::min(g.m_dwMountedKoBonus + g.m_dwScoreBonus, kGrowthTotalMax);
  const int32_t nNewExperience =
      std::min(nExperience + static_cast<int32_t>(g.m_dwGrowthTotal), kHorseMaxExperience);
  const int32_t nNewStep = GetHorseGrowthStage(nNewExperience);
  // Each stage gained starts from the one before it, so the training adds up. Experience is set to
  // the stage's threshold before TrainHorse, which therefore sees the horse just at that stage. No
  // stage gained means no training.
  for (int32_t s = nStep + 1; s <= nNewStep; ++s) {
    g.m_aStep[s] = g.m_aStep[s - 1];
    g.m_aStep[s].m_iExperience = kHorseGrowthThreshold[s];
    TrainHorse(&g.m_aStep[s]);
  }
  // Replaces the threshold left by the loop with the true experience. Without a new stage it
  // updates the starting entry, so the gain is kept either way.
  g.m_aStep[nNewStep].m_iExperience = nNewExperience;
}

// --- unlocks ---------------------------------------------------------------------

// The character's army group as the game data counts it; 4 (none) while the battle
// rules are not registered.
uint32_t ArmyGroupOf(uint32_t dwCharacter) {
  IBattleRulesServices* pServices = GetBattleRulesServices();
  return pServices != nullptr ? pServices->GetCharacterArmyGroup(dwCharacter) : kArmyGroupCount;
}

bool IsStoryLocked(const CGameData& data, uint32_t dwStory) { return data.m_aCampaignRecord[dwStory].m_byAvailable == 0; }
bool IsStoryCompleted(const CGameData& data, uint32_t dwStory) {
  return data.m_aCampaignRecord[dwStory].m_byCompleted != 0;
}

// Only records the unlocks; ApplyBattleResults carries them out. The story being finished is not
// yet marked completed in the game data, so the tests below treat it as done separately. A
// character outside 0 to 16 is handled as story 0, and a story completed before unlocks nothing
// again.
void ComputeStoryUnlocks(const CGameData& data, uint32_t dwCharacter, S_BATTLE_RESULT* pResult) {
  const uint32_t c = dwCharacter < kStoryCount ? dwCharacter : 0;
  if (IsStoryCompleted(data, c)) return;
  const uint32_t g = ArmyGroupOf(c);
  uint32_t& dwBits = pResult->m_dwUnlockBits;
  // Each of groups 0 to 2 opens two stories: one at once, one with more than one of
  // the group's stories completed.
  constexpr uint32_t kGroupStories[3][2] = {{3, 4}, {8, 9}, {13, 14}};
  for (uint32_t dwGroup = 0; dwGroup < 3; ++dwGroup) {
    if (g != dwGroup) continue;
    const uint32_t dwFirst = kGroupStories[dwGroup][0];
    const uint32_t dwSecond = kGroupStories[dwGroup][1];
    if (IsStoryLocked(data, dwFirst)) dwBits |= 1u << dwFirst;
    // The count leaves out the story just finished, so more than one means at least two earlier
    // completions in the group.
    if (IsStoryLocked(data, dwSecond) && data.CountCompletedCampaigns(dwGroup) > 1) dwBits |= 1u << dwSecond;
  }
  // The cross story needs a completed story in each of the other two groups; the character's own
  // group is covered by the present battle.
  if (g <= 2 && IsStoryLocked(data, kCrossStory)) {
    bool bOthers = true;
    for (uint32_t dwGroup = 0; dwGroup < 3; ++dwGroup) {
      if (dwGroup != g && data.CountCompletedCampaigns(dwGroup) == 0) bOthers = false;
    }
    if (bOthers) dwBits |= 1u << kCrossStory;
  }
  if (IsStoryLocked(data, kFinalStory) && std::find(std::begin(kFinalStoryCharacters), std::end(kFinalStoryCharacters),
                                                    c) != std::end(kFinalStoryCharacters)) {
    bool bOthers = true;
    for (uint32_t dwOther : kFinalStoryCharacters) {
      if (dwOther != c && !IsStoryCompleted(data, dwOther)) bOthers = false;
    }
    if (bOthers) dwBits |= 1u << kFinalStory;
  }
  if (!data.IsAnyCampaignCompleted()) pResult->m_byFirstStory = 1;
  // Raised when each group other than the character's own already has a completed story.
  if (!data.AreAllGroupsCompleted()) {
    bool bOthers = true;
    for (uint32_t dwGroup = 0; dwGroup < kArmyGroupCount; ++dwGroup) {
      if (dwGroup != g && data.CountCompletedCampaigns(dwGroup) == 0) bOthers = false;
    }
    if (bOthers) pResult->m_byLastGroupPending = 1;
  }
}

// Looks only at characters still locked and returns the first whose scenario and mission bit
// match, or kCharaNone.
uint32_t FindUnlockedCharacter(const CGameData& data, int32_t nScenario, uint32_t dwMissionsDone) {
  for (uint32_t c = kFirstUnlockCharacter; c < kCharaCount; ++c) {
    const S_CHARACTER_UNLOCK& unlock = kCharacterUnlock[c - kFirstUnlockCharacter];
    if (data.m_aCharaRecord[c].m_byUnlocked != 0) continue;
    if (unlock.byScenario == nScenario && (dwMissionsDone >> unlock.byMission & 1u) != 0) return c;
  }
  return kCharaNone;
}

// Each field is merged on its own, so a record can combine the time of one battle with the score
// of another. Objectives accumulate over battles, limited to three bits. The stored time must
// start high, since a stored 0 would win every comparison.
void KeepBetterResult(uint32_t dwMissions, uint32_t dwTime, uint32_t dwScore, uint32_t dwKos, uint8_t* pbyCleared,
                      uint8_t* pbyObjectives, uint32_t* pdwTime, uint32_t* pdwScore, uint32_t* pdwKos) {
  *pbyCleared = 1;
  *pbyObjectives = static_cast<uint8_t>(*pbyObjectives | (dwMissions & 7u));
  *pdwTime = std::min({*pdwTime, dwTime, kStageTimeMax});
  *pdwScore = std::min(std::max(*pdwScore, dwScore), 99999u);
  *pdwKos = std::min(std::max(*pdwKos, dwKos), 9999u);
}

}  // namespace

// With weights 40, 30, 30 and a draw of 75: 75 - 40 = 35, 35 - 30 = 5, and 5 < 30 picks entry 2.
// The subtraction cannot wrap, because it is reached only when r is at least the weight.
uint32_t PickWeighted(const uint8_t* pbyWeights, uint32_t dwCount) {
  uint32_t r = RandomInt(100);
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (r < pbyWeights[i]) return i;
    r -= pbyWeights[i];
  }
  return 0;
}

// Levels up a copy, so the character in the game flow does not change. The player's score must
// already be computed, as the bonus experience comes from there.
uint32_t PredictCharacterLevel(const S_BATTLE_RESULT& result, uint32_t dwPlayer) {
  const CGameFlow& flow = *GetGameFlow();
  if (dwPlayer >= kFlowPlayerCount) return 0;
  S_CHARA_RECORD record = flow.m_aCharacter[dwPlayer];
  // Summed in 64 bits so that the cap is applied to the true sum and not to a wrapped one.
  const uint64_t qwExperience = uint64_t{record.m_dwExperience} + result.m_aScore[dwPlayer].m_dwBonusExperience;
  record.m_dwExperience = static_cast<uint32_t>(std::min<uint64_t>(qwExperience, kCharaExperienceMax));
  record.UpdateLevel();
  return record.m_dwLevel;
}

void ComputeBattleResults(S_BATTLE_RESULT* pResult) {
  if (pResult == nullptr) return;
  S_BATTLE_RESULT& result = *pResult;
  ResetBattleResult(&result);
  const CGameFlow& flow = *GetGameFlow();
  const CGameData& data = *GetGameData();
  const CGameModeState& mode = GetGameModeState();
  const CBattleState* pState = GetBattleState();
  CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = PlayerCount(flow);
  // Must precede every roll. From here the stream is used by player 0's weapons, player 1's
  // weapons and then the horses.
  SetRandomSeed(flow.m_dwSeedCopy);

  // The running KO total has no field in the game flow's player record (a save-file
  // image), so the battle's KO count stays in the score only.

  uint32_t dwMissionsDone = 0;
  uint32_t dwNamedOfficers = 0;
  if (pState != nullptr) {
    for (uint32_t m = 0; m < CBattleMission::kMissionCount; ++m) {
      // Only the value 1 counts as done; the mission number becomes the bit number.
      if (pState->m_Mission.m_nMissionDone[m] == 1) dwMissionsDone |= 1u << m;
    }
    dwNamedOfficers = CountNamedOfficers(*pState, info.m_Player[0]);
  }
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    ComputeScore(info.m_Player[p], flow.m_aCharacter[p], dwMissionsDone, dwNamedOfficers, mode, &result.m_aScore[p]);
  }

  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    // One weapon per mission done, one per item up to 7, and one for the skill: 2 missions, 3
    // items and the skill ask for 6, before the limit per player.
    const uint32_t dwCount =
        std::min<uint32_t>(static_cast<uint32_t>(std::popcount(dwMissionsDone)) + ClampCount(record.m_nItemCount12, 7) +
                               (HasSkill(record, kSkillExtraWeapon) ? 1 : 0),
                           kWeaponRewardsPerPlayer);
    const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(std::max(record.m_nUnitType, 0)));
    const uint32_t dwWeaponType =
        pType != nullptr ? static_cast<uint32_t>(std::max(pType->m_nWord[S_UNIT_TYPE::kWordWeaponType], 0)) : 0;
    for (uint32_t i = 0; i < dwCount; ++i) {
      // Each player has a fixed block of slots, so player 1's weapons start at the same index
      // however few player 0 won.
      RollWeapon(dwWeaponType, HasSkill(record, kSkillLucky), mode, &result.m_aWeapon[p * kWeaponRewardsPerPlayer + i]);
    }
  }

  uint32_t dwHorses = 0;
  uint32_t dwBest = 0;
  uint32_t dwLucky = 0;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    // Horses are counted for both players together and limited afterwards, because they fill a
    // single shared list.
    dwHorses += ClampCount(record.m_nItemCount13, kHorseRewardCount) + (HasSkill(record, kSkillExtraHorse) ? 1 : 0);
    dwBest = std::max(dwBest, PredictCharacterLevel(result, p));
    if (HasSkill(record, kSkillLucky)) ++dwLucky;
  }
  dwHorses = std::min(dwHorses, kHorseRewardCount);
  for (uint32_t h = 0; h < dwHorses; ++h) RollHorse(data, result, h, dwBest, dwLucky, mode.m_nDifficulty);

  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const int32_t nSlot = flow.m_aiHorse[p];
    // A player without a valid horse slot gets no growth entry beyond the reset one.
    if (nSlot < 0 || nSlot >= static_cast<int32_t>(kHorseRecordCount)) continue;
    ComputeHorseGrowth(data.m_aHorseRecord[nSlot], ClampCount(info.m_Player[p].m_nMountedKoCount, UINT32_MAX),
                       result.m_aScore[p].m_dwTotal, &result.m_aHorseGrowth[p]);
  }

  // Story unlocks come only from the top battle level of a campaign, and only player 0's character
  // decides them.
  if (mode.TestFlags(kGameModeFlagCampaign) && mode.m_nLevel == kBattleLevelCount - 1) {
    const int32_t nCharacter = flow.m_aiCharacterId[0];
    ComputeStoryUnlocks(data, nCharacter >= 0 ? static_cast<uint32_t>(nCharacter) : 0, &result);
  }
  result.m_dwUnlockedChara = FindUnlockedCharacter(data, mode.m_nScenario, dwMissionsDone);
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const uint32_t dwLevel = PredictCharacterLevel(result, p);
    // Flags a player who reaches the top level through this battle; one already there is left out.
    if (dwLevel == kCharaMaxLevel && dwLevel > flow.m_aCharacter[p].m_dwLevel) result.m_dwMaxLevelBits |= 1u << p;
  }
}

// The whole character records are copied first and the unlock flags set afterwards. In the
// opposite order a copied record could overwrite a flag just set.
void ApplyBattleResults(const S_BATTLE_RESULT& result, const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  const CGameModeState& mode = GetGameModeState();
  const uint32_t dwPlayers = PlayerCount(flow);
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const int32_t nCharacter = flow.m_aiCharacterId[p];
    if (nCharacter >= 0 && nCharacter < static_cast<int32_t>(kCharaCount)) {
      data.m_aCharaRecord[nCharacter] = flow.m_aCharacter[p];
    }
  }
  std::copy(std::begin(aHorses), std::end(aHorses), std::begin(data.m_aHorseRecord));
  for (uint32_t i = 0; i < kStoryCount; ++i) {
    if ((result.m_dwUnlockBits >> i & 1u) == 0) continue;
    data.m_aCampaignRecord[i].m_byAvailable = 1;
    data.m_aCharaRecord[i].m_byUnlocked = 1;
    // Opening a story also opens the scenario of its step 0, when that step has a valid one.
    const int32_t nScenario = GetCampaignScenario(static_cast<int32_t>(i), 0);
    if (nScenario >= 0 && nScenario < static_cast<int32_t>(kScenarioCount)) {
      data.m_aScenarioRecord[nScenario].m_byAvailable = 1;
    }
  }
  // The range test also keeps kCharaNone, the no-unlock result, from being used as an index.
  if (result.m_dwUnlockedChara < kCharaCount) data.m_aCharaRecord[result.m_dwUnlockedChara].m_byUnlocked = 1;

  // The players share the battle's time and missions; the better score and KO count
  // of the two is kept.
  uint32_t dwScore = 0;
  uint32_t dwKos = 0;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    dwScore = std::max(dwScore, result.m_aScore[p].m_dwTotal);
    dwKos = std::max(dwKos, result.m_aScore[p].m_dwKoCount);
  }
  const S_PLAYER_SCORE& first = result.m_aScore[0];
  if (mode.m_nScenario >= 0 && mode.m_nScenario < static_cast<int32_t>(kScenarioCount)) {
    S_SCENARIO_RECORD& record = data.m_aScenarioRecord[mode.m_nScenario];
    KeepBetterResult(first.m_dwMissionsDone, first.m_dwBattleTime, dwScore, dwKos, &record.m_byCleared,
                     &record.m_byObjectives, &record.m_dwTime, &record.m_dwScore, &record.m_dwKoCount);
  }
  if (mode.TestFlags(kGameModeFlagCampaign) && mode.m_nLevel >= 0) {
    // This record lives in the game flow's save block, not in the game data; the remainder keeps
    // the level within the campaign's steps.
    S_STAGE_RESULT& stage = flow.m_SaveBlock.m_aStage[mode.m_nLevel % kCampaignStepCount];
    KeepBetterResult(first.m_dwMissionsDone, first.m_dwBattleTime, dwScore, dwKos, &stage.m_byCleared,
                     &stage.m_byObjectives, &stage.m_dwTime, &stage.m_dwScore, &stage.m_dwKoCount);
  }
}

// The character copies must enter the game flow before ApplyBattleResults, which takes the
// character records from there.
void CommitResults(const S_CHARA_RECORD (&aChara)[kResultPlayerCount], const S_BATTLE_RESULT& result,
                   const S_HORSE_RECORD (&aHorses)[kHorseRecordCount]) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  for (uint32_t p = 0; p < kResultPlayerCount; ++p) {
    const int32_t nCharacter = flow.m_aiCharacterId[p];
    if (nCharacter >= 0 && nCharacter < static_cast<int32_t>(kCharaCount)) flow.m_aCharacter[p] = aChara[p];
  }
  ApplyBattleResults(result, aHorses);
  if (GetGameModeState().TestFlags(kGameModeFlagCampaign)) {
    const int32_t iCampaign = flow.m_SaveBlock.m_iCampaign;
    const int32_t iStep = flow.m_SaveBlock.m_iStep;
    // A campaign may be shorter than its table: the step is also the last when the next one has no
    // scenario to play.
    const bool bLastStep = iStep == kCampaignStepCount - 1 ||
                           (iStep >= 0 && iStep < kCampaignStepCount - 1 &&
                            GetCampaignScenario(iCampaign, iStep + 1) >= kFlowScenarioNone);
    if (iCampaign >= 0 && iCampaign < static_cast<int32_t>(kCampaignCount) && bLastStep) {
      data.m_aCampaignRecord[iCampaign].m_byCompleted = 1;
    }
  }
  data.m_InterimSave.SetValid(false);
}
