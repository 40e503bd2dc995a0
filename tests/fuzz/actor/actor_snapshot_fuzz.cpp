// The actors' part of the interim save as a resumed battle reads it from the save file:
// read into the piece, put back onto the players and the officers of a battle, the
// saved horses put back on the field and the saved items dropped again. Every
// value handed on must be in range, and what was restored, captured and restored into
// fresh actors again must capture to the same bytes.
//
// Input: the piece's bytes; what the input does not hold reads as zeros.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_items.h"
#include "actor/kinds/act_spawn.h"
#include "battle/core/game_mode_state.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

bool InRange(float f, float fLow, float fHigh) { return f >= fLow && f <= fHigh; }

void CheckActor(const CActData& a) {
  const S_LIFE_BLOCK& life = a.m_Life;
  fuzz::Require(InRange(life.m_fLifeMax, 0.0f, 1000.0f) && InRange(life.m_fLife, 0.0f, life.m_fLifeMax) &&
                    InRange(life.m_fLifePrev, 0.0f, life.m_fLifeMax),
                "a life value out of range");
  fuzz::Require(InRange(a.m_fRavokGaugeMax, 0.0f, 1000.0f) && InRange(a.m_fRavokGauge, 0.0f, a.m_fRavokGaugeMax),
                "the gauge out of range");
  fuzz::Require(InRange(a.m_fAttack, 0.0f, 1000.0f) && InRange(a.m_fDefense, 0.0f, 1000.0f) &&
                    InRange(a.m_fSpeedA, 0.0f, 50.0f) && InRange(a.m_fSpeedB, 0.0f, 50.0f) &&
                    InRange(a.m_fSpeedC, 0.0f, 50.0f),
                "a power or speed out of range");
  fuzz::Require(a.m_cLevelMax >= 0 && a.m_cLevelMax <= 3 && a.m_cLevel >= 0 && a.m_cLevel <= a.m_cLevelMax,
                "the tactic stock out of range");
  fuzz::Require(InRange(a.m_Charge.m_fChargeGauge, 0.0f, 1000.0f) && a.m_Charge.m_cCharge >= 0 &&
                    a.m_Charge.m_cCharge <= 3 && a.m_Charge.m_nComboCount >= 0 && a.m_Charge.m_nComboCount <= 9999,
                "the charge gauge out of range");
  fuzz::Require(std::isfinite(a.m_aEffectTimer[kEffectTimerSpecial].fTime) &&
                    std::isfinite(a.m_aEffectTimer[kEffectTimerSpecial].fValue) && std::isfinite(a.m_fMarkTimer),
                "a timer not finite");
}

// A battle's players and officers, all live, then put back from the piece.
void Resume(CActWorld& world, const CActSnapshot& snapshot) {
  world.ResetAll();
  for (uint32_t p = 0; p < 2; ++p) {
    world.m_aPlayer[p].m_bActive = 1;
    world.m_aPlayer[p].m_dwActFlags = 1u << p;
    RestorePlayerFromSnapshot(&world.m_aPlayer[p], snapshot.m_Image.aPlayer[p]);
    CheckActor(world.m_aPlayer[p]);
  }
  for (uint32_t n = 0; n < kOfficerSlotCount; ++n) {
    world.m_aOfficer[n].m_bActive = 1;
    RestoreStatsFromSnapshot(&world.m_aOfficer[n], snapshot.m_Image.aOfficer[n]);
    CheckActor(world.m_aOfficer[n]);
  }
}

void CheckFieldRecords(const CActSnapshot& snapshot) {
  for (const S_SNAP_MOUNT_RECORD& record : snapshot.m_Image.aMount) {
    S_SNAP_MOUNT_RECORD mount;
    ReadSnapMount(record, &mount);
    fuzz::Require(mount.byRiderState <= 2 && mount.byHorseRow <= 13 && mount.nHorseNumber >= 0 &&
                      mount.nHorseNumber <= 467,
                  "a mount value out of range");
    fuzz::Require(std::all_of(mount.vPos, mount.vPos + 4, [](float f) { return std::isfinite(f); }) &&
                      std::isfinite(mount.fYaw),
                  "a mount float not finite");
    S_SNAP_MOUNT_RECORD again;
    fuzz::Require(ReadSnapMount(mount, &again) && std::memcmp(&again, &mount, sizeof(mount)) == 0,
                  "a read mount record reads differently again");
  }
  S_SNAP_ITEM_RECORD aItem[kSnapItemCount];
  const uint32_t dwItems = ReadSnapItems(snapshot.m_Image, aItem);
  fuzz::Require(dwItems <= kSnapItemCount, "more items than records");
  for (uint32_t i = 0; i < dwItems; ++i) {
    const S_SNAP_ITEM_RECORD& item = aItem[i];
    fuzz::Require(item.nKind >= 0 && item.nKind < kSnapItemKindEnd, "an item kind out of range");
    fuzz::Require(std::all_of(item.vPos, item.vPos + 4, [](float f) { return std::isfinite(f); }) &&
                      std::isfinite(item.fLifetime) && std::isfinite(item.fAge),
                  "an item float not finite");
  }
}

// The saved items dropped again on an empty field: no more than the records, each
// listed once, active, of a kind 0-19 with finite values.
void RestoreItems(CActWorld& world, const CActSnapshot& snapshot) {
  world.DeactivateAll();
  RestoreSavedItems(snapshot.m_Image);
  const uint32_t dwLive = world.m_ItemList.Count();
  fuzz::Require(dwLive <= kSnapItemCount, "more items than records");
  uint32_t dwActive = 0;
  for (const CActItem& item : world.m_aItem) dwActive += item.m_bActive != 0 ? 1u : 0u;
  fuzz::Require(dwActive == dwLive, "an active item off the list, or a listed one inactive");
  for (const CActItem* pItem : world.m_ItemList) {
    fuzz::Require(pItem->m_dwItemKind < kItemKindCount, "a restored item of no kind");
    fuzz::Require(std::all_of(pItem->m_vPos, pItem->m_vPos + 4, [](float f) { return std::isfinite(f); }) &&
                      std::isfinite(pItem->m_fLifetime) && std::isfinite(pItem->m_fAge) &&
                      std::isfinite(pItem->m_fBaseHeight),
                  "a restored item value not finite");
  }
}

// The saved horses put back on an empty field with the players' own horse slots: at
// most one live horse for each record that names a horse, every live horse listed
// once, the riderless ones once more on the second list, with finite places, a wrapped
// yaw and values in range.
void RestoreHorses(CActWorld& world, const CActSnapshot& snapshot) {
  world.DeactivateAll();
  world.m_aHorse[0].m_nHorseNumber = kHorseNumberPlayer1;
  world.m_aHorse[1].m_nHorseNumber = kHorseNumberPlayer2;
  RestoreSavedHorses(snapshot.m_Image);
  uint32_t dwRecords = 0;
  for (const S_SNAP_MOUNT_RECORD& record : snapshot.m_Image.aMount) {
    S_SNAP_MOUNT_RECORD mount;
    dwRecords += ReadSnapMount(record, &mount) && mount.byHorseRow < kHorseRowNone ? 1u : 0u;
  }
  uint32_t dwActive = 0;
  for (const CActHorse& horse : world.m_aHorse) dwActive += horse.m_bActive != 0 ? 1u : 0u;
  fuzz::Require(dwActive <= dwRecords, "more live horses than records naming one");
  fuzz::Require(world.m_HorseList.Count() == dwActive, "a live horse off the list, or a listed one not live");
  const auto listed = [](const auto& list, const CActHorse* pHorse) {
    return static_cast<uint32_t>(std::count(list.begin(), list.end(), pHorse));
  };
  for (const CActHorse* pHorse : world.m_HorseList2) {
    fuzz::Require(pHorse->m_bActive != 0 && pHorse->m_abOwner[1] == kSnapRiderStateNone,
                  "a second-list horse that is not a live riderless one");
    fuzz::Require(listed(world.m_HorseList2, pHorse) == 1, "a horse twice on the second list");
  }
  for (const CActHorse* pHorse : world.m_HorseList) {
    const CActHorse& h = *pHorse;
    fuzz::Require(listed(world.m_HorseList, pHorse) == 1, "a horse twice on the list");
    fuzz::Require(std::all_of(h.m_vPos, h.m_vPos + 4, [](float f) { return std::isfinite(f); }) &&
                      InRange(h.m_fYaw, -3.1416f, 3.1416f),
                  "a horse placed off the field or facing an unwrapped yaw");
    fuzz::Require(h.m_nHorseRow < kHorseRowNone && h.m_nActKind == kActKindHorse, "a horse of no row");
    fuzz::Require(InRange(h.m_fSpeedA, 0.0f, 50.0f) && InRange(h.m_fSpeedB, 0.0f, 50.0f) &&
                      InRange(h.m_fSpeedC, 0.0f, 50.0f) && h.m_nBaseValue >= 0 && h.m_nBaseValue <= 500 &&
                      h.m_nCurrentValue >= 0 && h.m_nCurrentValue <= h.m_nBaseValue && h.m_nStamina >= 0 &&
                      h.m_nStamina <= 500 && h.m_bGrade <= 4,
                  "a horse value out of range");
    fuzz::Require(h.m_abOwner[1] <= kSnapRiderStateNone, "a horse rider state out of range");
  }
}

bool SamePeople(const CActSnapshot& a, const CActSnapshot& b) {
  return std::memcmp(a.m_Image.aPlayer, b.m_Image.aPlayer, sizeof(a.m_Image.aPlayer)) == 0 &&
         std::memcmp(a.m_Image.aOfficer, b.m_Image.aOfficer, sizeof(a.m_Image.aOfficer)) == 0 &&
         std::memcmp(a.m_Image.aItem, b.m_Image.aItem, sizeof(a.m_Image.aItem)) == 0;
}

std::unique_ptr<CActWorld> g_pWorld;
CActionMgr g_Mgr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  g_pWorld = std::make_unique<CActWorld>();
  g_pWorld->ResetAll();
  g_Mgr.m_pActWorld = g_pWorld.get();
  SetBattleActionMgr(&g_Mgr);
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  auto pBytes = std::make_unique<uint8_t[]>(sizeof(S_ACT_SNAPSHOT));
  std::memset(pBytes.get(), 0, sizeof(S_ACT_SNAPSHOT));
  std::memcpy(pBytes.get(), pData, std::min(nSize, sizeof(S_ACT_SNAPSHOT)));

  auto pRead = std::make_unique<CActSnapshot>();
  fuzz::Require(pRead->ReadBytes(pBytes.get(), sizeof(S_ACT_SNAPSHOT)), "a whole piece refused");
  CheckFieldRecords(*pRead);
  RestoreItems(*g_pWorld, *pRead);
  RestoreHorses(*g_pWorld, *pRead);
  // Resume resets the whole world: the items are dropped again after it.
  Resume(*g_pWorld, *pRead);
  RestoreSavedItems(pRead->m_Image);

  auto pFirst = std::make_unique<CActSnapshot>();
  pFirst->Capture(g_pWorld.get(), 2);
  Resume(*g_pWorld, *pFirst);
  RestoreSavedItems(pFirst->m_Image);
  auto pSecond = std::make_unique<CActSnapshot>();
  pSecond->Capture(g_pWorld.get(), 2);
  fuzz::Require(SamePeople(*pFirst, *pSecond), "restored actors do not capture as they were restored");
  return 0;
}
