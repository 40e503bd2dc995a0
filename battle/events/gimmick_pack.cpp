/*
 * Keeps a table of switch records copied from one archive file and carries out a record when its
 * switch is thrown. Trigger finds the record by current stage and number and runs it at once, in
 * the order stage event, gimmick bit, links; during setup it applies the bit alone and notes the
 * number in m_qwPending for RunPending. Both look the stage up when called, so pending switches
 * must run under the stage they were noted in.
 */
#include "battle/events/gimmick_pack.h"

#include <cstring>

#include "app/core/background_job.h"
#include "app/archive/link_data_archive.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/side_troop_queries.h"
#include "engine/system/debug_print.h"

namespace {

constexpr uint32_t kGimmickBitCount = 32;

// The battle's gimmick bit: set or cleared as the record says; bits of 32 or more
// name nothing.
void ApplyGimmickBit(const S_GIMMICK_RECORD& record) {
  if (record.m_byBit == S_GIMMICK_RECORD::kNone) return;
  // Shifting a 32-bit value by 32 or more is undefined, so this check must come before the mask is
  // built; bit 5 gives 0x20.
  if (record.m_byBit >= kGimmickBitCount) {
    zeb2::DebugPrintf("CGimmickPack: gimmick bit %u is beyond the 32 bits; ignored\n", record.m_byBit);
    return;
  }
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const uint32_t dwBit = 1u << record.m_byBit;
  if (record.m_bySet != 0) {
    pState->m_Mission.m_dwGimmickBits |= dwBit;
  } else {
    pState->m_Mission.m_dwGimmickBits &= ~dwBit;
  }
}

}  // namespace

// Filling with 0xff makes the stage event, the bit and each link's first node equal kNone, so an
// unloaded record passes through every step without effect.
CGimmickPack::CGimmickPack() : m_qwPending(0) { std::memset(m_Record, 0xff, sizeof(m_Record)); }

CGimmickPack& GetGimmickPack() {
  static CGimmickPack s_Pack;
  return s_Pack;
}

bool CGimmickPack::LoadFromBytes(std::span<const uint8_t> file) {
  if (file.size() < kHeaderSize) {
    zeb2::DebugPrintf("CGimmickPack: the pack file holds %zu bytes, too few for its header\n", file.size());
    return false;
  }
  uint32_t adwOffset[kStageCount];
  // All offsets are checked before any record is copied, so a bad block cannot leave the table
  // half replaced. Stage 2's offset, for example, is read at byte 4 + 8 * 2 = 20.
  for (uint32_t s = 0; s < kStageCount; ++s) {
    std::memcpy(&adwOffset[s], file.data() + 4 + 8 * s, 4);
    // The 64-bit sum cannot wrap; in 32 bits, offset 0xffffffff plus 1,720 would give 1,719 and
    // could pass.
    if (static_cast<uint64_t>(adwOffset[s]) + kBlockSize > file.size()) {
      zeb2::DebugPrintf("CGimmickPack: stage %u's block lies outside the pack file\n", s);
      return false;
    }
  }
  for (uint32_t s = 0; s < kStageCount; ++s) {
    std::memcpy(&m_Record[s * kRecordsPerStage], file.data() + adwOffset[s], kBlockSize);
  }
  return true;
}

bool CGimmickPack::Load() {
  CLoadedFile file;
  const uint8_t* pData = file.Load(kArchiveFile);
  bool bLoaded = false;
  if (pData == nullptr) {
    // A load refused because the game quits says nothing of the file.
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("CGimmickPack: \"common/gimmickpac.bin\" does not load; the switches do nothing\n");
    }
  } else {
    bLoaded = LoadFromBytes(std::span<const uint8_t>(pData, GetLinkDataFileSize(kArchiveFile)));
  }
  file.Release();
  return bLoaded;
}

void LoadGimmickPack() { GetGimmickPack().Load(); }

void CGimmickPack::RunStageEvent(const S_GIMMICK_RECORD& record) {
  if (record.m_byStageEvent == S_GIMMICK_RECORD::kNone) return;
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    // The byte keeps its sign when widened: 0xfe is event -2 and is passed on as 0xfffffffe.
    pStage->RunStageEvent(static_cast<uint32_t>(static_cast<int8_t>(record.m_byStageEvent)));
  } else {
    zeb2::DebugPrintf("CGimmickPack: the stage is not registered; stage event %d does not run\n",
                      static_cast<int8_t>(record.m_byStageEvent));
  }
}

void CGimmickPack::Trigger(uint32_t n) {
  if (n >= kRecordsPerStage) {
    zeb2::DebugPrintf("CGimmickPack::Trigger(%u): there are 40 switches; nothing happens\n", n);
    return;
  }
  const CGameModeState& mode = GetGameModeState();
  // A negative stage becomes a large unsigned number and fails the same range check.
  const uint32_t dwStage = static_cast<uint32_t>(mode.m_nStage);
  if (dwStage >= kStageCount) return;
  const S_GIMMICK_RECORD& record = m_Record[dwStage * kRecordsPerStage + n];
  if (mode.TestFlags(kGameModeFlagSetup)) {
    // One bit per switch, so a switch thrown twice during setup runs once later. The shift needs
    // 64 bits because n goes up to 39.
    m_qwPending |= uint64_t{1} << n;
    ApplyGimmickBit(record);
    return;
  }
  RunStageEvent(record);
  ApplyGimmickBit(record);
  ApplyRecord(record);
}

void CGimmickPack::RunPending() {
  const CGameModeState& mode = GetGameModeState();
  // The early returns leave m_qwPending untouched, so a later call can still run what was noted.
  if (IsBackgroundJobStopRequested() || mode.TestFlags(kGameModeFlagResume)) return;
  const uint32_t dwStage = static_cast<uint32_t>(mode.m_nStage);
  if (dwStage >= kStageCount) return;
  for (uint32_t n = 0; n < kRecordsPerStage && m_qwPending != 0; ++n) {
    const uint64_t qwBit = uint64_t{1} << n;
    if ((m_qwPending & qwBit) == 0) continue;
    m_qwPending &= ~qwBit;
    const S_GIMMICK_RECORD& record = m_Record[dwStage * kRecordsPerStage + n];
    // The gimmick bit is left out here because Trigger already applied it when it noted the
    // switch.
    RunStageEvent(record);
    ApplyRecord(record);
  }
  // Bits above the forty switches name nothing.
  m_qwPending = 0;
}

void CGimmickPack::ApplyRecord(const S_GIMMICK_RECORD& record) {
  bool bChanged = false;
  for (const S_GIMMICK_LINK& link : record.m_Link) {
    if (link.m_byNodeA == S_GIMMICK_RECORD::kNone) continue;
    if (link.m_byNodeA >= kAreaNodeCount || link.m_byNodeB >= kAreaNodeCount) {
      zeb2::DebugPrintf("CGimmickPack: a link between nodes %u and %u names no node; ignored\n", link.m_byNodeA,
                        link.m_byNodeB);
      continue;
    }
    // Changes are gathered over all the links, so one record invalidates the route search at most
    // once.
    if (SetAreaNodeLinkPair(link.m_byNodeA, link.m_byNodeB, link.m_byAtoB, link.m_byBtoA)) bChanged = true;
  }
  if (!bChanged) return;
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->InvalidateRouteSearch();
  } else {
    zeb2::DebugPrintf("CGimmickPack: the battle AI is not registered; the route search is not invalidated\n");
  }
  if (CBattleState* pState = GetBattleState()) ++pState->m_dwAreaChangeCount;
}
