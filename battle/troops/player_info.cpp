/*
 * Keeps what a battle knows about its human players in one shared object and updates it as the
 * battle goes on. A record is reset, filled by the set-up, then refreshed, credited with KOs and
 * points, and copied to and from the interim save. Unset index fields hold the count of valid
 * values, one past the last, so a plain range test skips a player who is not there. Refreshing
 * also writes outside the record, into the unit type and horse parameter tables, and the mounted
 * KO count relies on the row stored there.
 */
#include "battle/troops/player_info.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/save/horse_record.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/core/battle_geometry.h"
#include "battle/services/battle_hud_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"

namespace {

// Percent by difficulty, 0 to 4.
constexpr int32_t kPointsFactor[] = {100, 100, 125, 150, 150};
// RegisterPlayerKo ignores KOs in these two scenarios, but only while the challenge flag is set.
constexpr uint32_t kChallengeScenarioA = 48;
constexpr uint32_t kChallengeScenarioB = 49;
constexpr uint32_t kKoPopupKind = 15;
constexpr uint32_t kKoItemKind = 6;
constexpr float kKoItemLifetime = 3600.0f;
constexpr int32_t kKoPointsKind = 1;
constexpr int32_t kKoPoints = 100;
constexpr int32_t kItemCount12Max = 7;
constexpr int32_t kItemCount13Max = 4;
// Rows 11 and 12 belong to players 0 and 1 and the no-horse row 13 follows directly, so a third
// player would collide with it.
constexpr uint32_t kPlayerHorseRowBase = 11;
constexpr uint32_t kNoHorseRow = 13;
constexpr int32_t kSaveWordMax = 65535;
// The horse's growth stages by experience, as the horse-parameter row's byte 2 keeps
// them.
constexpr int32_t kHorseStageBound[] = {999, 1999, 2999, 4999, 5000};
// Models 60 to 66 are mounts and engines, which a player's hit does not remember.
constexpr int32_t kFirstMountModel = 60;
constexpr int32_t kLastMountModel = 66;

// Takes the value in 64 bits, so callers can add to a full 32-bit number and clamp the sum before
// it is narrowed to T.
template <typename T>
T ClampTo(int64_t qwValue, int64_t qwLow, int64_t qwHigh) {
  return static_cast<T>(std::clamp(qwValue, qwLow, qwHigh));
}

// The weapon's rate in percent. Ids 159 to 170 start from 0 and have only their bonus; other ids
// start from 60, 64 or 56 by their remainder modulo 3. Id 10 has remainder 1, so a bonus of 20
// gives 84. An empty slot gives 0 whatever its bonus.
uint32_t WeaponRate(uint32_t dwWeapon, uint32_t dwBonus) {
  if (dwWeapon >= kWeaponIdEmpty) return 0;
  uint32_t dwBase = 0;
  if (dwWeapon < 159 || dwWeapon > 170) {
    constexpr uint32_t kBaseByRemainder[] = {60, 64, 56};
    dwBase = kBaseByRemainder[dwWeapon % 3];
  }
  // Added in 64 bits, since a huge bonus could otherwise wrap to a small rate before the cap
  // applies.
  return static_cast<uint32_t>(std::min<uint64_t>(100, uint64_t{dwBase} + dwBonus));
}

}  // namespace

// --- records -----------------------------------------------------------------------

S_PLAYER_RECORD::S_PLAYER_RECORD() {
  std::memset(m_awDefeatedStore, 0, sizeof(m_awDefeatedStore));
  // Cleared here because the reset leaves the skill bytes alone.
  std::memset(m_abSkills, 0, sizeof(m_abSkills));
  // Pointer and flag must be set before the reset, which reads both to decide whether to free heap
  // storage; uninitialized, they could send a stray pointer to the heap.
  m_pDefeated = nullptr;
  m_bDefeatedOwned = 0;
  ResetPlayerRecord(this);
}

S_PLAYER_RECORD::~S_PLAYER_RECORD() {
  if (m_bDefeatedOwned != 0 && m_pDefeated != nullptr) GetGameHeap().Free(m_pDefeated);
  m_pDefeated = nullptr;
}

void ResetPlayerRecord(S_PLAYER_RECORD* pRecord) {
  if (pRecord == nullptr) return;
  S_PLAYER_RECORD& r = *pRecord;
  r.m_qwDefeatedMask = 0;
  std::fill(std::begin(r.m_awDefeatedStore), std::end(r.m_awDefeatedStore), uint16_t{0});
  // The list never outgrows its inline storage; storage a record was given from the
  // heap goes back to it, so that the destructor never frees the inline array.
  if (r.m_bDefeatedOwned != 0 && r.m_pDefeated != nullptr) GetGameHeap().Free(r.m_pDefeated);
  r.m_bDefeatedOwned = 0;
  // The list points into the record itself, so a memberwise copy would share the other record's
  // storage; the header deletes copying.
  r.m_pDefeated = r.m_awDefeatedStore;
  r.m_nDefeatedCapacity = static_cast<int32_t>(kDefeatedListCapacity);
  r.m_nDefeatedCount = 0;
  r.m_pFlowPlayer = nullptr;
  r.m_nCharacter = static_cast<int32_t>(kCharaNone);
  r.m_nPlayerNo = kPlayerNone;
  r.m_nSide = kSideCount;
  r.m_nTroop = kTroopCount;
  r.m_nUnit = kUnitCount;
  r.m_nOfficer = kOfficerEntryCount;
  r.m_nUnitType = static_cast<int32_t>(kUnitTypeNone);
  r.m_nLastHitOfficer = kOfficerEntryCount;
  r.m_nDefeatedNamed = 0;
  r.m_nKoCount = 0;
  r.m_nMountedKoCount = 0;
  r.m_nStat0 = 0;
  std::fill(std::begin(r.m_nPoints), std::end(r.m_nPoints), 0);
  r.m_nItemCount12 = 0;
  r.m_nItemCount13 = 0;
  r.m_nStat1 = 0;
  r.m_nGaugeA = 0;
  // RestorePlayerRecord cuts the saved gauges to the maxima in the record, so different maxima
  // have to be in place before a restore.
  r.m_nGaugeAMax = 50;
  r.m_nGaugeB = 0;
  r.m_nGaugeBMax = 20;
  r.m_nHomeSide = 0;
  r.m_nStat2 = 0;
  std::fill(std::begin(r.m_nSubTroop), std::end(r.m_nSubTroop), static_cast<int32_t>(kTroopCount));
}

CPlayerInfo::CPlayerInfo() : m_dwPlayerCount(0) {
  for (S_PLAYER_RECORD& record : m_Player) ResetPlayerRecord(&record);
}

CPlayerInfo& GetPlayerInfo() {
  static CPlayerInfo s_Info;
  return s_Info;
}

// Calling the accessor builds the object at this point of the start-up instead of at whichever use
// comes first.
void StartPlayerInfo() { GetPlayerInfo(); }

// --- per phase -------------------------------------------------------------------

void RefreshPlayerRecords(CPlayerInfo* pInfo) {
  if (pInfo == nullptr) return;
  // The minimum keeps a count above the array size from running past the second record.
  for (uint32_t p = 0; p < std::min(pInfo->m_dwPlayerCount, kMaxPlayers); ++p) RefreshPlayerRecord(&pInfo->m_Player[p]);
}

// Follows the player's horse slot in the game flow; a slot outside the horse records means no
// horse. The results are a copy, so this has to run again after the horse, the unit type or the
// flow block changes.
void RefreshPlayerRecord(S_PLAYER_RECORD* pRecord) {
  if (pRecord == nullptr || pRecord->m_nPlayerNo < 0 || pRecord->m_nPlayerNo >= static_cast<int32_t>(kMaxPlayers)) return;
  S_PLAYER_RECORD& r = *pRecord;
  const uint32_t dwPlayer = static_cast<uint32_t>(r.m_nPlayerNo);
  const CGameFlow* pFlow = GetGameFlow();
  const CGameData* pData = GetGameData();
  if (pFlow == nullptr || pData == nullptr) return;
  const int32_t nSlot = pFlow->m_aiHorse[dwPlayer];
  const bool bHorse = nSlot >= 0 && nSlot < static_cast<int32_t>(kHorseRecordCount);
  S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(r.m_nUnitType));

  if (bHorse) {
    const uint32_t dwRow = kPlayerHorseRowBase + dwPlayer;
    // RegisterPlayerKo compares the ridden mount's row with this word to recognize the player's
    // own horse.
    if (pType != nullptr) pType->m_nWord[S_UNIT_TYPE::kWordHorseRow] = static_cast<int32_t>(dwRow);
    const S_HORSE_RECORD& horse = pData->m_aHorseRecord[nSlot];
    if (S_HORSE_PARAM* pParam = GetHorseParam(dwRow)) {
      pParam->m_byModel = static_cast<uint8_t>(horse.m_iModel >= 60 && horse.m_iModel <= 64 ? horse.m_iModel : 60);
      // The lookup gets the model as stored, not the replacement made above; a result outside the
      // breed range becomes variant 0.
      const int32_t nRank = GetHorseBreedForModel(horse.m_iModel, horse.m_iBreed);
      pParam->m_byVariant = static_cast<uint8_t>(nRank >= 0 && nRank < kHorseBreedCount ? nRank : 0);
      uint8_t byStage = 0;
      // The first bound that is not below the experience gives the stage: 1,500 is over 999 but
      // within 1,999, so stage 1. Stage 4 is reached at exactly 5,000.
      for (uint8_t i = 0; i < std::size(kHorseStageBound); ++i) {
        if (horse.m_iExperience <= kHorseStageBound[i]) {
          byStage = i;
          break;
        }
      }
      pParam->m_byByte2 = byStage;
      for (uint32_t i = 0; i < kHorseStatCount; ++i) {
        // Clamped before narrowing, since -1 cast straight to 16 bits would become 65,535.
        pParam->m_wAbility[i] = ClampTo<uint16_t>(horse.m_iStat[i], 0, kHorseStatMax);
      }
      pParam->m_byGrade = ClampTo<uint8_t>(horse.m_iTemperament, 0, 3);
    }
  } else if (pType != nullptr) {
    // Written without a horse too, because the unit type could still name the player's row from an
    // earlier refresh.
    pType->m_nWord[S_UNIT_TYPE::kWordHorseRow] = static_cast<int32_t>(kNoHorseRow);
  }

  // Without a flow block the skill bits stay as they were.
  if (r.m_pFlowPlayer != nullptr) {
    ComputeCharaAbilities(*r.m_pFlowPlayer, bHorse ? static_cast<uint32_t>(nSlot) : kHorseNone, pData->m_aHorseRecord,
                          r.m_abSkills);
  }
}

// --- KOs and points --------------------------------------------------------------

void AddPlayerKoCount(S_PLAYER_RECORD* pRecord, int32_t n) {
  if (pRecord == nullptr) return;
  // A negative n lowers the count, though not below 0.
  pRecord->m_nKoCount = ClampTo<int32_t>(int64_t{pRecord->m_nKoCount} + n, 0, kKoCountMax);
}

// The same scaled amount goes to two tallies: the record's points of that kind, which may become
// negative, and the flow's total, which may not. The demo test comes first, so a demo battle
// awards nothing even with the challenge flag set.
void AwardPlayerPoints(S_PLAYER_RECORD* pRecord, uint32_t dwKind, int32_t n) {
  if (pRecord == nullptr) return;
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagDemo)) return;
  if (mode.TestFlags(kGameModeFlagChallenge)) {
    // This path changes the count alone; no milestone, item or mounted KO follows, unlike in
    // RegisterPlayerKo.
    if (dwKind == 0) AddPlayerKoCount(pRecord, n);
    return;
  }
  // A difficulty outside the table counts at 100 percent.
  const int32_t nFactor =
      mode.m_nDifficulty >= 0 && mode.m_nDifficulty < static_cast<int32_t>(std::size(kPointsFactor))
          ? kPointsFactor[mode.m_nDifficulty]
          : 100;
  // The division cuts toward zero: 5 points at 150 percent give 7, and -5 give -7.
  const int64_t qwConverted = int64_t{n} * nFactor / 100;
  if (dwKind < std::size(pRecord->m_nPoints)) {
    pRecord->m_nPoints[dwKind] = ClampTo<int32_t>(pRecord->m_nPoints[dwKind] + qwConverted, INT32_MIN, INT32_MAX);
  }
  if (pRecord->m_pFlowPlayer != nullptr) {
    uint32_t& dwTotal = pRecord->m_pFlowPlayer->m_dwBattleWord;
    // The signed 64-bit sum lets a negative award fall below zero and be clamped to 0; in 32
    // unsigned bits it would wrap to a huge total.
    dwTotal = ClampTo<uint32_t>(int64_t{dwTotal} + qwConverted, 0, kFlowPointsMax);
  }
}

void RegisterPlayerKo(S_PLAYER_RECORD* pRecord) {
  if (pRecord == nullptr) return;
  S_PLAYER_RECORD& r = *pRecord;
  const CGameModeState& mode = GetGameModeState();
  const bool bChallenge = mode.TestFlags(kGameModeFlagChallenge);
  if (bChallenge && (mode.m_nScenario == static_cast<int32_t>(kChallengeScenarioA) ||
                     mode.m_nScenario == static_cast<int32_t>(kChallengeScenarioB))) {
    return;
  }
  // Both counts are kept because the milestone shows only in their difference. At the cap of 9,999
  // they are equal, so no milestone repeats.
  const int32_t nOld = r.m_nKoCount;
  const int32_t nNew = ClampTo<int32_t>(int64_t{nOld} + 1, 0, kKoCountMax);
  r.m_nKoCount = nNew;
  const uint32_t dwPlayer = static_cast<uint32_t>(r.m_nPlayerNo);
  const uint32_t dwActor = static_cast<uint32_t>(r.m_nOfficer);

  // From 199 to 200 the quotient goes from 1 to 2 and the milestone fires; from 200 to 201 it does
  // not.
  if (nNew / 100 != nOld / 100) {
    const int32_t nHundred = nNew / 100;
    // Posted in challenge mode as well, unlike the rewards below.
    PostKoMilestoneEvent(dwPlayer, static_cast<uint32_t>(nHundred) * 100);
    if (!bChallenge) {
      OnPlayerKoMilestone(dwPlayer);
      // Each full thousand changes the strength by 50, any other hundred by 10.
      ChangeSideStrength(static_cast<uint32_t>(r.m_nSide), nHundred % 10 == 0 ? 50 : 10);
      // Points and pop-up end with the thousandth KO, while side strength and item drops go on.
      if (nHundred <= 10) {
        AwardPlayerPoints(pRecord, kKoPointsKind, kKoPoints);
        if (dwActor < kOfficerEntryCount) PushHudPopup(dwActor, kKoPopupKind, 0);
      }
      // True at 300, 600, 900, 1,200 and so on, with the skill bits as the last refresh left them.
      if (nHundred % 3 == 0 && TestBitArray(r.m_abSkills, S_PLAYER_RECORD::kSkillKoItemDrop)) {
        float vPosition[4];
        GetPlayerActorPosition(r, vPosition);
        // The siege adjustment is used when there is no battle world or the move into the area
        // fails; a successful move skips it.
        if (!HasBattleWorld() || !MovePositionIntoArea(vPosition)) AdjustPositionForSiege(vPosition);
        const uint32_t dwItem =
            CreateItem(kKoItemKind, vPosition, kKoItemLifetime, 0.0f, static_cast<uint16_t>(kKoItemKind));
        // Creation can yield no item, and then there is nothing to show the effect on.
        if (dwItem != kItemNone) PlayItemEffect(dwItem);
      }
    }
  }

  // KOs made on the player's own horse.
  uint32_t dwRow = 0;
  const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(r.m_nUnitType));
  // Checked on each counted KO, not just on milestones. The mount has to be on the row that the
  // player's unit type names, so KOs made on a mount of another row are left out.
  if (dwActor < kOfficerEntryCount && pType != nullptr && GetActorMountHorseRow(dwActor, &dwRow) &&
      static_cast<int32_t>(dwRow) == pType->m_nWord[S_UNIT_TYPE::kWordHorseRow]) {
    r.m_nMountedKoCount = ClampTo<int32_t>(int64_t{r.m_nMountedKoCount} + 1, 0, kKoCountMax);
  }
}

// Types are kept in the order they were added, and the save copies that order. A repeat and a full
// list both return false, so the caller cannot tell them apart.
bool AddDefeatedUnitType(S_PLAYER_RECORD* pRecord, uint16_t wUnitType) {
  if (pRecord == nullptr || pRecord->m_pDefeated == nullptr) return false;
  // Keeps an out-of-range count from driving the search outside the storage.
  const int32_t nCount = std::clamp(pRecord->m_nDefeatedCount, 0, pRecord->m_nDefeatedCapacity);
  for (int32_t i = 0; i < nCount; ++i) {
    if (pRecord->m_pDefeated[i] == wUnitType) return false;
  }
  if (nCount >= pRecord->m_nDefeatedCapacity) return false;
  pRecord->m_pDefeated[nCount] = wUnitType;
  pRecord->m_nDefeatedCount = nCount + 1;
  return true;
}

// --- the nearest player ----------------------------------------------------------

bool GetPlayerActorPosition(const S_PLAYER_RECORD& record, float (&vOut)[4]) {
  float vActor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The range test runs before the lookup, so neither a negative officer nor the none value 150 is
  // passed on as an index.
  const bool bFound = record.m_nOfficer >= 0 && record.m_nOfficer < static_cast<int32_t>(kOfficerEntryCount) &&
                      GetActorPosition(static_cast<uint32_t>(record.m_nOfficer), vActor);
  vOut[0] = bFound ? vActor[0] : 0.0f;
  vOut[1] = bFound ? vActor[1] : 0.0f;
  vOut[2] = bFound ? vActor[2] : 0.0f;
  vOut[3] = 1.0f;
  return bFound;
}

namespace {
// The nearest player with an actor and its ground distance; player 2 and the largest
// float when there is none.
uint32_t NearestPlayer(const CPlayerInfo& info, const float (&vPosition)[4], float* pfDistance,
                       float (*pvActor)[4]) {
  float fBest = FLT_MAX;
  uint32_t dwBest = static_cast<uint32_t>(kPlayerNone);
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    float vActor[4];
    // A player without an actor is skipped; its zero position would otherwise count as a real
    // place and could win near the origin.
    if (!GetPlayerActorPosition(info.m_Player[p], vActor)) continue;
    const float fDistance = GetGroundDistance(vPosition, vActor);
    // The strict comparison lets the first player win a tie.
    if (fDistance < fBest) {
      fBest = fDistance;
      dwBest = p;
      // Written only when a player is found; otherwise the caller's array keeps what it held.
      if (pvActor != nullptr) std::copy(std::begin(vActor), std::end(vActor), *pvActor);
    }
  }
  if (pfDistance != nullptr) *pfDistance = fBest;
  return dwBest;
}
}  // namespace

uint32_t FindNearestPlayer(const CPlayerInfo& info, const float (&vPosition)[4]) {
  return NearestPlayer(info, vPosition, nullptr, nullptr);
}

float GetNearestPlayerDistance(const CPlayerInfo& info, const float (&vPosition)[4]) {
  float fDistance = FLT_MAX;
  NearestPlayer(info, vPosition, &fDistance, nullptr);
  return fDistance;
}

bool GetNearestPlayerInfo(const CPlayerInfo& info, const float (&vPosition)[4], float (&vPlayer)[4],
                          float* pfHeading, uint32_t* pdwArea) {
  float vActor[4];
  const uint32_t dwPlayer = NearestPlayer(info, vPosition, nullptr, &vActor);
  // Has to come before the copy, because vActor is still uninitialized when no player was found.
  if (dwPlayer >= kMaxPlayers) return false;
  std::copy(std::begin(vActor), std::end(vActor), vPlayer);
  if (pfHeading != nullptr) *pfHeading = GetHeadingBetween(vActor, vPosition);
  // With no battle state or no valid unit the area becomes kAreaNodeCount, yet the function still
  // returns true.
  if (pdwArea != nullptr) {
    const CBattleState* pState = GetBattleState();
    const int32_t nUnit = info.m_Player[dwPlayer].m_nUnit;
    *pdwArea = pState != nullptr && nUnit >= 0 && nUnit < static_cast<int32_t>(kUnitCount)
                   ? pState->m_Unit[nUnit].m_dwAreaNode
                   : kAreaNodeCount;
  }
  return true;
}

void SetPlayerLastHitOfficer(CPlayerInfo* pInfo, uint32_t dwAttacker, uint32_t dwTarget) {
  const CBattleState* pState = GetBattleState();
  // The bound on the attacker also protects the match below: an unset record holds officer 150,
  // which an accepted attacker can never equal.
  if (pInfo == nullptr || pState == nullptr || dwAttacker >= kOfficerEntryCount || dwTarget >= kOfficerEntryCount) {
    return;
  }
  S_PLAYER_RECORD* pRecord = nullptr;
  if (pInfo->m_Player[0].m_nOfficer == static_cast<int32_t>(dwAttacker)) {
    pRecord = &pInfo->m_Player[0];
  } else if (pInfo->m_Player[1].m_nOfficer == static_cast<int32_t>(dwAttacker)) {
    pRecord = &pInfo->m_Player[1];
  }
  if (pRecord == nullptr) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[dwTarget].m_dwUnitType);
  // A target without unit type data gets -1, falls outside the mount range and is remembered.
  const int32_t nModel = pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordModel] : -1;
  if (nModel >= kFirstMountModel && nModel <= kLastMountModel) return;
  pRecord->m_nLastHitOfficer = static_cast<int32_t>(dwTarget);
}

// Computes the stats from the whole flow block, then rescales only stat 2, the power, by the rate
// of the weapon in the current slot.
void GetPlayerWeaponStats(const S_PLAYER_RECORD& record, S_STAT_BLOCK* pOut) {
  if (pOut == nullptr) return;
  if (record.m_pFlowPlayer == nullptr) {
    *pOut = S_STAT_BLOCK{};
    return;
  }
  const S_CHARA_RECORD& flow = *record.m_pFlowPlayer;
  *pOut = ComputeCharaStats(flow);
  // A current slot out of range falls back to slot 0.
  const uint32_t dwSlot = flow.m_dwCurrentSlot < kCharaWeaponSlotCount ? flow.m_dwCurrentSlot : 0;
  const S_WEAPON_SLOT& weapon = flow.m_weaponSlots[dwSlot];
  const uint32_t dwRate = WeaponRate(weapon.m_dwWeaponId, weapon.m_dwPowerBonus);
  // A power of 200 at a rate of 84 gives 168.
  const uint64_t qwPower = uint64_t{pOut->dwStat[2]} * dwRate / 100;
  // The floor applies to an empty slot too: its rate of 0 still leaves a power of 1.
  pOut->dwStat[2] = qwPower == 0 ? 1u : static_cast<uint32_t>(std::min<uint64_t>(qwPower, 1000));
}

// --- the interim save --------------------------------------------------------------

void SavePlayerRecord(const S_PLAYER_RECORD& record, S_PLAYER_SAVE* pSave) {
  if (pSave == nullptr) return;
  S_PLAYER_SAVE& s = *pSave;
  s.m_qwDefeatedMask = record.m_qwDefeatedMask;
  const int32_t nCount = record.m_pDefeated != nullptr
                             ? std::clamp(record.m_nDefeatedCount, 0, static_cast<int32_t>(kDefeatedListCapacity))
                             : 0;
  for (int32_t i = 0; i < static_cast<int32_t>(kDefeatedListCapacity); ++i) {
    // The count itself is not saved; the filler value marks where the list ends for the restore.
    s.m_awDefeated[i] = i < nCount ? record.m_pDefeated[i] : static_cast<uint16_t>(kUnitTypeNone);
  }
  // Points can be negative in the record and are then saved as 0.
  for (uint32_t k = 0; k < 3; ++k) s.m_awPoints[k] = ClampTo<uint16_t>(record.m_nPoints[k], 0, kSaveWordMax);
  // The none values fit their narrower fields, 300 and 150 in 16 bits, 3 and 80 in 8, so an unset
  // index survives the save.
  s.m_wUnit = static_cast<uint16_t>(record.m_nUnit);
  s.m_wOfficer = static_cast<uint16_t>(record.m_nOfficer);
  s.m_wLastHitOfficer = static_cast<uint16_t>(record.m_nLastHitOfficer);
  s.m_wKoCount = static_cast<uint16_t>(record.m_nKoCount);
  s.m_wMountedKoCount = static_cast<uint16_t>(record.m_nMountedKoCount);
  s.m_wStat1 = static_cast<uint16_t>(record.m_nStat1);
  for (uint32_t k = 0; k < 3; ++k) s.m_abySubTroop[k] = static_cast<uint8_t>(record.m_nSubTroop[k]);
  s.m_bySide = static_cast<uint8_t>(record.m_nSide);
  s.m_byTroop = static_cast<uint8_t>(record.m_nTroop);
  s.m_byDefeatedNamed = static_cast<uint8_t>(record.m_nDefeatedNamed);
  s.m_byStat0 = static_cast<uint8_t>(record.m_nStat0);
  s.m_byItemCount12 = static_cast<uint8_t>(record.m_nItemCount12);
  s.m_byItemCount13 = static_cast<uint8_t>(record.m_nItemCount13);
  s.m_byGaugeA = static_cast<uint8_t>(record.m_nGaugeA);
  s.m_byGaugeB = static_cast<uint8_t>(record.m_nGaugeB);
  s.m_byHomeSide = static_cast<uint8_t>(record.m_nHomeSide);
  s.m_byStat2 = static_cast<uint8_t>(record.m_nStat2);
}

// The save holds no character, player number, unit type, skills, gauge maxima or flow block; the
// record keeps its own, so those have to come from the set-up and a refresh.
void RestorePlayerRecord(const S_PLAYER_SAVE& save, S_PLAYER_RECORD* pRecord) {
  if (pRecord == nullptr) return;
  S_PLAYER_RECORD& r = *pRecord;
  r.m_qwDefeatedMask = save.m_qwDefeatedMask;
  if (r.m_pDefeated == nullptr) r.m_pDefeated = r.m_awDefeatedStore;
  // The smaller of the record's capacity and 50 bounds the loop within both arrays.
  const int32_t nCapacity = std::clamp(r.m_nDefeatedCapacity, 0, static_cast<int32_t>(kDefeatedListCapacity));
  int32_t nCount = 0;
  // A full list of 50 has no end mark, so the capacity is tested before the entry is read.
  while (nCount < nCapacity && save.m_awDefeated[nCount] < kUnitTypeNone) {
    r.m_pDefeated[nCount] = save.m_awDefeated[nCount];
    ++nCount;
  }
  r.m_nDefeatedCount = nCount;
  for (uint32_t k = 0; k < 3; ++k) r.m_nPoints[k] = save.m_awPoints[k];
  // An index that is too large becomes the none value, and later range tests then treat it as
  // absent.
  r.m_nUnit = std::min<int32_t>(save.m_wUnit, kUnitCount);
  r.m_nOfficer = std::min<int32_t>(save.m_wOfficer, kOfficerEntryCount);
  r.m_nLastHitOfficer = std::min<int32_t>(save.m_wLastHitOfficer, kOfficerEntryCount);
  r.m_nKoCount = std::min<int32_t>(save.m_wKoCount, kKoCountMax);
  r.m_nMountedKoCount = std::min<int32_t>(save.m_wMountedKoCount, kKoCountMax);
  r.m_nStat1 = save.m_wStat1;
  for (uint32_t k = 0; k < 3; ++k) r.m_nSubTroop[k] = std::min<int32_t>(save.m_abySubTroop[k], kTroopCount);
  r.m_nSide = std::min<int32_t>(save.m_bySide, kSideCount);
  r.m_nTroop = std::min<int32_t>(save.m_byTroop, kTroopCount);
  r.m_nDefeatedNamed = save.m_byDefeatedNamed;
  r.m_nStat0 = save.m_byStat0;
  r.m_nItemCount12 = std::min<int32_t>(save.m_byItemCount12, kItemCount12Max);
  r.m_nItemCount13 = std::min<int32_t>(save.m_byItemCount13, kItemCount13Max);
  // With a maximum of 50, a saved 70 comes back as 50; a negative maximum counts as 0.
  r.m_nGaugeA = std::min<int32_t>(save.m_byGaugeA, std::max(r.m_nGaugeAMax, 0));
  r.m_nGaugeB = std::min<int32_t>(save.m_byGaugeB, std::max(r.m_nGaugeBMax, 0));
  r.m_nHomeSide = std::min<int32_t>(save.m_byHomeSide, kSideCount);
  r.m_nStat2 = save.m_byStat2;
}

// Fills both entries whatever the count is. The result is a snapshot, so later changes to the
// records do not reach it.
S_BATTLE_PLAYERS GetBattlePlayers(const CPlayerInfo& info) {
  S_BATTLE_PLAYERS players;
  players.m_dwCount = std::min(info.m_dwPlayerCount, kMaxPlayers);
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    const S_PLAYER_RECORD& r = info.m_Player[p];
    players.m_nCharacter[p] = r.m_nCharacter >= 0 && r.m_nCharacter < static_cast<int32_t>(kCharaCount)
                                  ? r.m_nCharacter
                                  : S_BATTLE_PLAYERS::kNoCharacter;
    // The cast turns a negative side into a huge number, so one minimum maps both bad ends to
    // none.
    players.m_dwSide[p] = std::min(static_cast<uint32_t>(r.m_nSide), kSideCount);
    players.m_dwTroop[p] = std::min(static_cast<uint32_t>(r.m_nTroop), kTroopCount);
  }
  return players;
}

bool IsPlayerSide(uint32_t dwSide) {
  // Without this test the none value 3 would match a record that is not set up, whose side is also
  // 3.
  if (dwSide >= kSideCount) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  return static_cast<uint32_t>(info.m_Player[0].m_nSide) == dwSide ||
         static_cast<uint32_t>(info.m_Player[1].m_nSide) == dwSide;
}
