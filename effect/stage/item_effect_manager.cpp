/*
 * Keeps a fixed table of records, one for each sparkling item, and turns their frame counts into
 * timed bursts through the host. PlayItemEffect takes a free record, Update works on the taken
 * ones and StopItemEffect frees them. A record reads the position through a bare pointer to its
 * item, so StopItemEffect or Reset has to come before the item is destroyed.
 */
#include "effect/stage/item_effect_manager.h"

#include "actor/core/act_kinds.h"
#include "battle/services/battle_sound_services.h"

namespace Effect {

namespace {

// Sparkles are launched every eighth frame within this distance of a player camera.
constexpr float kSparkleReach = 5000.0f;
constexpr uint32_t kSparkleFrames = 8;

constexpr S_ITEM_EFFECT kFree{nullptr, 0xFFFFFFFFu, kEffectManagerHandleNone, 0};

// The type alone tells a taken record from a free one.
bool InUse(const S_ITEM_EFFECT& record) { return record.dwType <= kItemEffectTypeLast; }
// The empty handle has 0xFFFF as its type part, so it fails this test.
bool NamesType(uint32_t dwHandle) { return (dwHandle & 0xFFFFu) <= kItemEffectTypeLast; }

S_VECTOR4 PositionOf(const CActItem* pItem) {
  return {pItem->m_vPos[0], pItem->m_vPos[1], pItem->m_vPos[2], pItem->m_vPos[3]};
}

}  // namespace

CItemEffectManager::CItemEffectManager(IEffectManagerHost* pHost) : m_pHost(pHost) { Reset(); }

void CItemEffectManager::Reset() {
  for (S_ITEM_EFFECT& record : m_aRecord) record = kFree;
}

S_ITEM_EFFECT* CItemEffectManager::Find(const CActItem* pItem) {
  for (S_ITEM_EFFECT& record : m_aRecord) {
    if (InUse(record) && record.pOwner == pItem) return &record;
  }
  return nullptr;
}

bool CItemEffectManager::PlayItemEffect(const CActItem* pItem) {
  if (pItem == nullptr) return false;
  // Freeing the old record first keeps one record per item and restarts its count at 0.
  if (Find(pItem) != nullptr) StopItemEffect(pItem);
  for (S_ITEM_EFFECT& record : m_aRecord) {
    if (InUse(record)) continue;
    PlaySE3DMapped(pItem->m_vPos, kItemEffectSound, 0, nullptr, 1.0f, 0.0f);
    // The handle and counter a freed record left stay.
    record.pOwner = pItem;
    record.dwType = kItemEffectType;
    return true;
  }
  return false;
}

bool CItemEffectManager::StopItemEffect(const CActItem* pItem) {
  S_ITEM_EFFECT* pRecord = pItem != nullptr ? Find(pItem) : nullptr;
  if (pRecord == nullptr) return false;
  if (NamesType(pRecord->dwHandle) && m_pHost != nullptr && m_pHost->HasInstance(pRecord->dwHandle))
    m_pHost->StopInstance(pRecord->dwHandle, true);
  // The record is freed in every case: one left in use without an owner could never
  // be found or freed again.
  *pRecord = kFree;
  return true;
}

void CItemEffectManager::Update() {
  // Leaving before the loop also freezes the counters, so the sparkle rhythm resumes where it
  // stopped.
  if (m_pHost == nullptr || m_pHost->IsTimeStopped()) return;
  for (S_ITEM_EFFECT& record : m_aRecord) {
    if (!InUse(record)) continue;
    if (record.dwType == kItemEffectType) {
      // Counts 0, 8, 16 and so on launch, so a new item can sparkle on its first update.
      if (record.pOwner != nullptr && record.dwCounter % kSparkleFrames == 0) {
        const S_VECTOR4 vAt = PositionOf(record.pOwner);
        if (m_pHost->GetNearestViewDistance(vAt) < kSparkleReach)
          m_pHost->PlayEffect(kItemEffectType, vAt, nullptr, 1);
      }
    } else if (NamesType(record.dwHandle) && m_pHost->HasInstance(record.dwHandle) &&
               !m_pHost->IsInstanceRunning(record.dwHandle)) {
      record.dwHandle = kEffectManagerHandleNone;
    }
    ++record.dwCounter;
  }
}

}  // namespace Effect
