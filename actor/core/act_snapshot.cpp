/*
 * Saves the state of players, officers, mounts and dropped items as one flat image and puts the
 * fighters' values back. On a save, the registered hook captures the world into the shared
 * snapshot and copies its bytes out; on a load, the hook only copies bytes in and touches no
 * actor. Loaded bytes are therefore unchecked until a reader takes a record, replacing or refusing
 * values that are not finite and limiting ranges. The restore functions go through those readers
 * and must run after the load.
 */
#include "actor/core/act_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "app/save/interim_save.h"
#include "battle/troops/player_info.h"

// Capture and load copy the image as raw bytes, so a change to any record's size has to be matched
// by the section size.
static_assert(sizeof(S_ACT_SNAPSHOT) == CInterimSave::kActorsSize, "the piece fills the actors' section");

namespace {

constexpr uint32_t kSnapMarkedFlag = 1u << 3;
constexpr uint32_t kSnapHeldRowMask = 0x10u | 0x10000u;

// Read on the main thread by the stat restore; set at start-up.
PFN_ACT_RESUME_TACTIC g_pfnSnapResumeTactic = nullptr;

// Words 0 to 11 lie in the first array and later ones in the second, so word 14 is adwStatB[2].
// The index is not checked against the end of the second array.
uint32_t SnapStatWord(const S_SNAP_STAT_RECORD& record, uint32_t dwWord) {
  return dwWord < 12 ? record.adwStatA[dwWord] : record.adwStatB[dwWord - 12];
}
void SetSnapStatWord(S_SNAP_STAT_RECORD* pRecord, uint32_t dwWord, uint32_t dwValue) {
  if (dwWord < 12) {
    pRecord->adwStatA[dwWord] = dwValue;
  } else {
    pRecord->adwStatB[dwWord - 12] = dwValue;
  }
}
// The bits are reinterpreted, not converted, so a loaded word can come out as NaN or infinity; the
// readers test for that.
float SnapStatFloat(const S_SNAP_STAT_RECORD& record, uint32_t dwWord) {
  return std::bit_cast<float>(SnapStatWord(record, dwWord));
}
void SetSnapStatFloat(S_SNAP_STAT_RECORD* pRecord, uint32_t dwWord, float fValue) {
  SetSnapStatWord(pRecord, dwWord, std::bit_cast<uint32_t>(fValue));
}

bool AllFinite(const float* pValues, size_t nCount) {
  return std::all_of(pValues, pValues + nCount, [](float f) { return std::isfinite(f); });
}

// The current motion row has both bits of the held-motion mask in its first word.
bool SnapMotionHeld(const CActData& actor) {
  // Missing unit data or a missing row counts as not held.
  const CUnitMotionData* pData = actor.GetUnitData();
  const S_MOTION_ROW* pRow = pData != nullptr ? pData->GetMotionRow(actor.m_nMotion) : nullptr;
  return pRow != nullptr && (pRow->adwFlags[0] & kSnapHeldRowMask) == kSnapHeldRowMask;
}

void WriteSnapStats(const CActData& actor, S_SNAP_STAT_RECORD* pRecord) {
  const S_SNAP_STATS stats = GetSnapStats(actor);
  for (uint32_t i = 0; i < kSnapStatWordsBeforeTactic; ++i) SetSnapStatFloat(pRecord, i, stats.afValue[i]);
  // The maximum goes in the low byte and the current stock in the next: maximum 5 and stock 3 give
  // 0x0305. Casting to uint8_t first keeps a negative count from spreading its sign over the other
  // bits.
  SetSnapStatWord(pRecord, kSnapStatTacticStock,
                  static_cast<uint8_t>(stats.cTacticStockMax) |
                      (static_cast<uint32_t>(static_cast<uint8_t>(stats.cTacticStock)) << 8));
  SetSnapStatWord(pRecord, kSnapStatSpecialMode, stats.dwSpecialMode);
  SetSnapStatFloat(pRecord, kSnapStatSpecialTime, stats.fSpecialTime);
  SetSnapStatFloat(pRecord, kSnapStatSpecialLeft, stats.fSpecialLeft);
  SetSnapStatFloat(pRecord, kSnapStatMarkTimer, stats.fMarkTimer);
  // The valid flag is what separates a written record from a zeroed one; the readers refuse a stat
  // record without it.
  pRecord->dwFlags = S_SNAP_STAT_RECORD::kFlagValid | (SnapMotionHeld(actor) ? S_SNAP_STAT_RECORD::kFlagMotionHeld : 0u);
}

// An empty mount is not all zero: rider state 0 means the first player, so the "none" values have
// to be set explicitly.
void ResetMountRecord(S_SNAP_MOUNT_RECORD* pRecord) {
  *pRecord = {};
  pRecord->vPos[3] = 1.0f;
  pRecord->byRiderState = kSnapRiderStateNone;
  pRecord->byHorseRow = kHorseRowNone;
  pRecord->nHorseNumber = kHorseNumberGeneric;
}

void CaptureSnapSection(uint8_t* pBytes, uint32_t dwSize) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  CActSnapshot& snapshot = GetActSnapshot();
  // Without an active manager the world is null and the capture yields an empty image, so the
  // section never receives an older battle's state.
  snapshot.Capture(pMgr != nullptr ? pMgr->m_pActWorld : nullptr, GetPlayerInfo().m_dwPlayerCount);
  snapshot.WriteBytes(pBytes, dwSize);
}

void RestoreSnapSection(const uint8_t* pBytes, uint32_t dwSize) { GetActSnapshot().ReadBytes(pBytes, dwSize); }

// The stat words back onto the actor, a word that is not finite taking its value in fresh.
void RestoreSnapStats(CActData* pActor, const S_SNAP_STAT_RECORD& record, const S_SNAP_STATS& fresh) {
  S_SNAP_STATS stats;
  // A record without the valid flag leaves the actor exactly as it was.
  if (!ReadSnapStats(record, fresh, &stats)) return;
  const float* v = stats.afValue;
  pActor->m_Life = {v[kSnapStatLifeMax], v[kSnapStatLife], v[kSnapStatLifePrev]};
  pActor->m_fRavokGaugeMax = v[kSnapStatGaugeMax];
  pActor->m_fRavokGauge = v[kSnapStatGauge];
  pActor->m_fAttack = v[kSnapStatAttack];
  pActor->m_fDefense = v[kSnapStatDefence];
  pActor->m_fSpeedA = v[kSnapStatSpeedA];
  pActor->m_fSpeedB = v[kSnapStatSpeedB];
  pActor->m_fSpeedC = v[kSnapStatSpeedC];
  // The hook runs before the stock, special mode and timers are assigned, so the recorded values
  // replace whatever it leaves in those fields.
  if (g_pfnSnapResumeTactic != nullptr) g_pfnSnapResumeTactic(pActor, stats.fSpecialLeft);
  pActor->m_cLevelMax = stats.cTacticStockMax;
  pActor->m_cLevel = stats.cTacticStock;
  pActor->m_nSpecialMode = stats.dwSpecialMode;
  pActor->m_aEffectTimer[kEffectTimerSpecial] = {stats.fSpecialTime, stats.fSpecialLeft};
  pActor->m_fMarkTimer = stats.fMarkTimer;
  // The flag is only ever set here; a zero timer does not clear one the actor already has.
  if (stats.fMarkTimer > 0.0f) pActor->m_dwActFlags |= kSnapMarkedFlag;
}

}  // namespace

// --- the checked readers ----------------------------------------------------------------

S_SNAP_STATS GetSnapStats(const CActData& actor) {
  S_SNAP_STATS stats{};
  // The order of this list is the storage format: each position must match its kSnapStat index,
  // since the restore picks values out by those indices.
  const float afValue[kSnapStatWordsBeforeTactic] = {
      actor.m_Life.m_fLifeMax, actor.m_Life.m_fLife, actor.m_Life.m_fLifePrev, actor.m_fRavokGaugeMax,
      actor.m_fRavokGauge,     actor.m_fAttack,      actor.m_fDefense,         actor.m_fSpeedA,
      actor.m_fSpeedB,         actor.m_fSpeedC};
  std::copy(std::begin(afValue), std::end(afValue), stats.afValue);
  stats.cTacticStockMax = actor.m_cLevelMax;
  stats.cTacticStock = actor.m_cLevel;
  stats.dwSpecialMode = actor.m_nSpecialMode;
  stats.fSpecialTime = actor.m_aEffectTimer[kEffectTimerSpecial].fTime;
  stats.fSpecialLeft = actor.m_aEffectTimer[kEffectTimerSpecial].fValue;
  stats.fMarkTimer = actor.m_fMarkTimer;
  return stats;
}

// Works in two passes: words that are not finite first take their fresh value, then the ranges are
// applied, so a fallback is limited as well. The result is built locally and copied out last,
// which leaves pOut untouched on failure and lets it be the same object as fresh.
bool ReadSnapStats(const S_SNAP_STAT_RECORD& record, const S_SNAP_STATS& fresh, S_SNAP_STATS* pOut) {
  if ((record.dwFlags & S_SNAP_STAT_RECORD::kFlagValid) == 0) return false;
  const auto finite = [](float f, float fFresh) { return std::isfinite(f) ? f : fFresh; };
  S_SNAP_STATS stats{};
  for (uint32_t i = 0; i < kSnapStatWordsBeforeTactic; ++i) {
    stats.afValue[i] = finite(SnapStatFloat(record, i), fresh.afValue[i]);
  }
  // These three are only made finite; no range is applied to them.
  stats.fSpecialTime = finite(SnapStatFloat(record, kSnapStatSpecialTime), fresh.fSpecialTime);
  stats.fSpecialLeft = finite(SnapStatFloat(record, kSnapStatSpecialLeft), fresh.fSpecialLeft);
  stats.fMarkTimer = finite(SnapStatFloat(record, kSnapStatMarkTimer), fresh.fMarkTimer);
  float* v = stats.afValue;
  // Each maximum is limited before the values measured against it. A recorded maximum of -5
  // becomes 0 and forces life to 0; with a maximum of 1000, a life of 1500 becomes 1000.
  v[kSnapStatLifeMax] = std::clamp(v[kSnapStatLifeMax], 0.0f, kSnapStatLimit);
  v[kSnapStatLife] = std::clamp(v[kSnapStatLife], 0.0f, v[kSnapStatLifeMax]);
  v[kSnapStatLifePrev] = std::clamp(v[kSnapStatLifePrev], 0.0f, v[kSnapStatLifeMax]);
  v[kSnapStatGaugeMax] = std::clamp(v[kSnapStatGaugeMax], 0.0f, kSnapStatLimit);
  v[kSnapStatGauge] = std::clamp(v[kSnapStatGauge], 0.0f, v[kSnapStatGaugeMax]);
  v[kSnapStatAttack] = std::clamp(v[kSnapStatAttack], 0.0f, kSnapStatLimit);
  v[kSnapStatDefence] = std::clamp(v[kSnapStatDefence], 0.0f, kSnapStatLimit);
  for (uint32_t i = kSnapStatSpeedA; i <= kSnapStatSpeedC; ++i) v[i] = std::clamp(v[i], 0.0f, kSnapSpeedLimit);
  const uint32_t dwStock = SnapStatWord(record, kSnapStatTacticStock);
  // The bytes are read as signed, so 0xff is -1 and becomes 0. The current stock is then held to
  // the maximum just computed, not to the general limit.
  stats.cTacticStockMax = std::clamp<int8_t>(static_cast<int8_t>(dwStock & 0xffu), 0, kSnapTacticStockLimit);
  stats.cTacticStock = std::clamp<int8_t>(static_cast<int8_t>((dwStock >> 8) & 0xffu), 0, stats.cTacticStockMax);
  stats.dwSpecialMode = SnapStatWord(record, kSnapStatSpecialMode);
  *pOut = stats;
  return true;
}

// The strict form: one float word that is not finite rejects the whole record instead of being
// replaced. The stock and special mode words are skipped because they hold integers, whose bits
// may happen to look like a NaN.
bool ReadSnapStats(const S_SNAP_STAT_RECORD& record, S_SNAP_STATS* pOut) {
  for (uint32_t i = 0; i < kSnapStatWordCount; ++i) {
    const bool bFloat = i != kSnapStatTacticStock && i != kSnapStatSpecialMode;
    if (bFloat && !std::isfinite(SnapStatFloat(record, i))) return false;
  }
  return ReadSnapStats(record, S_SNAP_STATS{}, pOut);
}

bool ReadSnapPlayerValues(const S_SNAP_PLAYER_RECORD& record, const S_SNAP_PLAYER_VALUES& fresh,
                          S_SNAP_PLAYER_VALUES* pOut) {
  // The player values have no flag of their own and rely on the one in the stat record beside
  // them.
  if ((record.Stats.dwFlags & S_SNAP_STAT_RECORD::kFlagValid) == 0) return false;
  // Only the lower bound is applied here; the actor's own maximum is applied when the gauge is
  // restored.
  pOut->fGauge = std::max(std::isfinite(record.fGauge) ? record.fGauge : fresh.fGauge, 0.0f);
  pOut->fChargeGauge = std::max(std::isfinite(record.fChargeGauge) ? record.fChargeGauge : fresh.fChargeGauge, 0.0f);
  pOut->nChainCount = std::clamp<int16_t>(record.nChainCount, 0, kSnapChainCountLimit);
  pOut->cTacticStock = std::max<int8_t>(record.cTacticStock, 0);
  return true;
}

bool ReadSnapMount(const S_SNAP_MOUNT_RECORD& record, S_SNAP_MOUNT_RECORD* pOut) {
  // A position or yaw that is not finite spoils the whole record: the caller gets an empty mount
  // along with false.
  if (!AllFinite(record.vPos, 4) || !std::isfinite(record.fYaw)) {
    ResetMountRecord(pOut);
    return false;
  }
  S_SNAP_MOUNT_RECORD mount{};
  std::memcpy(mount.vPos, record.vPos, sizeof(mount.vPos));
  mount.fYaw = record.fYaw;
  // The "none" values are also the upper bounds, so an out-of-range byte turns into "none".
  mount.byRiderState = std::min(record.byRiderState, kSnapRiderStateNone);
  mount.byHorseRow = std::min(record.byHorseRow, kHorseRowNone);
  mount.nHorseNumber = std::clamp<int16_t>(record.nHorseNumber, 0, kHorseNumberGeneric);
  *pOut = mount;
  return true;
}

uint32_t ReadSnapItems(const S_ACT_SNAPSHOT& snapshot, S_SNAP_ITEM_RECORD (&aOut)[kSnapItemCount]) {
  uint32_t dwCount = 0;
  for (const S_SNAP_ITEM_RECORD& record : snapshot.aItem) {
    // The end kind closes the list, while a bad record before it is merely skipped and the good
    // ones move up. Good, bad, good, end gives two items in aOut[0] and aOut[1]; slots past the
    // returned count are not written.
    if (record.nKind >= kSnapItemKindEnd) break;
    if (record.nKind < 0 || !AllFinite(record.vPos, 4) || !std::isfinite(record.fLifetime) ||
        !std::isfinite(record.fAge)) {
      continue;
    }
    S_SNAP_ITEM_RECORD item{};
    std::memcpy(item.vPos, record.vPos, sizeof(item.vPos));
    item.fLifetime = record.fLifetime;
    item.fAge = record.fAge;
    item.nKind = record.nKind;
    aOut[dwCount++] = item;
  }
  return dwCount;
}

// --- the piece ---------------------------------------------------------------------------

CActSnapshot::CActSnapshot() { Reset(); }

void CActSnapshot::Reset() {
  // Clearing the raw memory also zeroes any padding, which is copied out with the rest of the
  // image.
  std::memset(static_cast<void*>(&m_Image), 0, sizeof(m_Image));
  for (S_SNAP_MOUNT_RECORD& mount : m_Image.aMount) ResetMountRecord(&mount);
  for (S_SNAP_ITEM_RECORD& item : m_Image.aItem) {
    item.vPos[3] = 1.0f;
    // A zero kind would read as a real item, so unused slots must carry the end kind.
    item.nKind = kSnapItemKindEnd;
  }
}

void CActSnapshot::Capture(CActWorld* pWorld, uint32_t dwPlayerCount) {
  // Whatever the steps below skip thus stays an empty record instead of keeping the previous
  // capture's content.
  Reset();
  if (pWorld == nullptr) return;
  const uint32_t dwPlayers = std::min(dwPlayerCount, kSnapPlayerCount);
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const CActPlayer& player = pWorld->m_aPlayer[p];
    S_SNAP_PLAYER_RECORD& record = m_Image.aPlayer[p];
    WriteSnapStats(player, &record.Stats);
    record.fGauge = player.m_fRavokGauge;
    record.fChargeGauge = player.m_Charge.m_fChargeGauge;
    record.nChainCount = player.m_Charge.m_nComboCount;
    record.cTacticStock = player.m_cLevel;
    // Slots 0 and 1 hold the players' own horses, slots 2 and 3 a mount being ridden that is not
    // the rider's own. If player 1 rides another horse, their own goes to slot 1 and the ridden
    // one to slot 3; riding their own fills slot 1 alone.
    const CActHorse* pOwn = player.m_nHorseIndex < kWorldHorseCount ? &pWorld->m_aHorse[player.m_nHorseIndex] : nullptr;
    if (pOwn != nullptr) SaveMountState(*pOwn, &m_Image.aMount[p]);
    if (player.m_pMount != nullptr && player.m_pMount != pOwn) SaveMountState(*player.m_pMount, &m_Image.aMount[2 + p]);
  }
  for (uint32_t n = 0; n < kSnapOfficerCount; ++n) {
    // The record index is the actor number, so gaps stay in place as records without the valid
    // flag.
    const CActData* pActor = pWorld->FindActorByNumber(static_cast<int32_t>(n));
    if (pActor == nullptr || pActor->m_bActive == 0) continue;
    // Players already have their own records, so their officer slot stays invalid.
    if ((pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0) continue;
    WriteSnapStats(*pActor, &m_Image.aOfficer[n]);
  }
  uint32_t dwItem = 0;
  for (const CActItem* pItem : pWorld->m_ItemList) {
    // Items beyond the capacity are dropped. A full list has no end record, and the reader then
    // stops at the array's end.
    if (dwItem >= kSnapItemCount) break;
    S_SNAP_ITEM_RECORD& record = m_Image.aItem[dwItem++];
    record.vPos[0] = pItem->m_vPos[0];
    // The height stored is the item's base height, not its current y.
    record.vPos[1] = pItem->m_fBaseHeight;
    record.vPos[2] = pItem->m_vPos[2];
    record.vPos[3] = pItem->m_vPos[3];
    record.fLifetime = pItem->m_fLifetime;
    record.fAge = pItem->m_fAge;
    record.nKind = static_cast<int16_t>(pItem->m_dwItemKind);
  }
}

// A larger buffer is accepted, but only the image's size is written; a short or null one is left
// untouched.
bool CActSnapshot::WriteBytes(uint8_t* pBytes, size_t nSize) const {
  if (pBytes == nullptr || nSize < sizeof(m_Image)) return false;
  std::memcpy(pBytes, &m_Image, sizeof(m_Image));
  return true;
}

bool CActSnapshot::ReadBytes(const uint8_t* pBytes, size_t nSize) {
  if (pBytes == nullptr || nSize < sizeof(m_Image)) {
    // A failed load empties the snapshot, so a later restore cannot apply what an earlier capture
    // left there.
    Reset();
    return false;
  }
  std::memcpy(static_cast<void*>(&m_Image), pBytes, sizeof(m_Image));
  return true;
}

CActSnapshot& GetActSnapshot() {
  static CActSnapshot s_Snapshot;
  return s_Snapshot;
}

// Writes over a record that must already be reset: with no rider, or one who is not a player, the
// rider state keeps the value it had.
void SaveMountState(const CActHorse& horse, S_SNAP_MOUNT_RECORD* pRecord) {
  std::memcpy(pRecord->vPos, horse.m_vPos, 3 * sizeof(float));
  pRecord->vPos[3] = 1.0f;
  pRecord->fYaw = horse.m_fYaw;
  if (horse.m_pRider != nullptr) {
    if ((horse.m_pRider->m_dwActFlags & kActFlagPlayer1) != 0) {
      pRecord->byRiderState = 0;
    } else if ((horse.m_pRider->m_dwActFlags & kActFlagPlayer2) != 0) {
      pRecord->byRiderState = 1;
    }
  }
  pRecord->byHorseRow = horse.m_nHorseRow;
  pRecord->nHorseNumber = horse.m_nHorseNumber;
}

void RestorePlayerFromSnapshot(CActData* pActor, const S_SNAP_PLAYER_RECORD& record) {
  if (pActor == nullptr) return;
  // The fallbacks are the values the actor came with, taken before any is put back.
  const S_SNAP_STATS freshStats = GetSnapStats(*pActor);
  // Positional: gauge, charge gauge, chain count, tactic stock.
  const S_SNAP_PLAYER_VALUES fresh{pActor->m_fRavokGauge, pActor->m_Charge.m_fChargeGauge,
                                   pActor->m_Charge.m_nComboCount, pActor->m_cLevel};
  S_SNAP_PLAYER_VALUES values;
  if (!ReadSnapPlayerValues(record, fresh, &values)) return;
  // Here the gauge and, below, the stock are held to the actor's present maxima, with a negative
  // maximum counting as 0: a stock of 5 against a maximum of 3 gives 3.
  pActor->m_fRavokGauge = std::clamp(values.fGauge, 0.0f, std::max(pActor->m_fRavokGaugeMax, 0.0f));
  SetChargeGauge(&pActor->m_Charge, values.fChargeGauge);
  pActor->m_Charge.m_nComboCount = values.nChainCount;
  pActor->m_cLevel = std::min(values.cTacticStock, std::max<int8_t>(pActor->m_cLevelMax, 0));
  // The stats come last because they replace the maxima too, and they set the gauge and stock
  // again within the recorded maxima.
  RestoreSnapStats(pActor, record.Stats, freshStats);
}

void RestoreStatsFromSnapshot(CActData* pActor, const S_SNAP_STAT_RECORD& record) {
  // The fallback values are read from the actor before the restore changes anything.
  if (pActor != nullptr) RestoreSnapStats(pActor, record, GetSnapStats(*pActor));
}

// Passing null turns the call off; the restore tests for it.
void SetActResumeTacticHook(PFN_ACT_RESUME_TACTIC pfnResume) { g_pfnSnapResumeTactic = pfnResume; }

void RegisterActorSnapshotHooks() {
  RegisterInterimSaveHooks(kInterimSaveActors, {&CaptureSnapSection, &RestoreSnapSection, 0, CInterimSave::kActorsSize});
}
