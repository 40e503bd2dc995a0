/*
 * Binds message tables in place over raw bytes and keeps the battle's single store of them.
 * Loading reads the archive file into the game heap and hands it to the binding step, which points
 * each table into that one buffer. The tables copy no text, so the buffer must outlive them, and
 * releasing empties the tables before it frees the file.
 */
#include "ui/resources/mes_table.h"

#include "app/archive/archive_file.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"

namespace {

S_BATTLE_MESSAGES* g_pBattleMessages = nullptr;

// Builds the value byte by byte, low byte first, so p needs no alignment.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void CMesTable::Attach(const uint8_t* pbyBlock, size_t nSize) { AttachWithBits(pbyBlock, nSize, nullptr, 0); }

void CMesTable::AttachWithBits(const uint8_t* pbyBlock, size_t nSize, const uint8_t* pbyBits, size_t nBitBytes) {
  // Resetting first means that each early return below leaves a count of 0.
  m_List = S_SCENARIO_MESSAGE_LIST{};
  m_List.m_pLogFlags = pbyBits;
  m_List.m_nLogFlagBytes = pbyBits != nullptr ? nBitBytes : 0;
  if (pbyBlock == nullptr) return;
  if (nSize < 4) {
    zeb2::DebugPrintf("message table: %zu bytes hold no count; the table is empty\n", nSize);
    return;
  }
  const uint32_t dwCount = ReadU32(pbyBlock);
  // Dividing the size avoids the 32-bit wrap that multiplying a huge count by 4 could cause. With
  // 20 bytes, (20 - 4) / 4 = 4, so a count of 4 passes and 5 is refused.
  if ((nSize - 4) / 4 < dwCount) {
    zeb2::DebugPrintf("message table: %u offsets do not fit its %zu bytes; the table is empty\n", dwCount, nSize);
    return;
  }
  m_List.m_pTexts = pbyBlock;
  m_List.m_nTextBytes = nSize;
  m_List.m_dwCount = dwCount;
}

bool S_BATTLE_MESSAGES::Load() {
  Release();
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(kBattleMessageFileId, &dwSize);
  if (pbyFile == nullptr) {
    // A load refused because the game quits found the file neither missing nor empty.
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("battle messages: file %u is missing or empty\n", kBattleMessageFileId);
    }
    return false;
  }
  // Bind fails only before it attaches a table, so freeing the buffer here leaves no table
  // pointing into it. Ownership is recorded only after success.
  if (!Bind(pbyFile, dwSize)) {
    GetGameHeap().Free(pbyFile);
    return false;
  }
  m_pbyFile = pbyFile;
  m_nFileSize = dwSize;
  m_bOwned = true;
  return true;
}

bool S_BATTLE_MESSAGES::Bind(const uint8_t* pbyFile, size_t nSize) {
  for (CMesTable& table : m_aTable) table.Clear();
  m_pbyRaw = nullptr;
  m_nRawBytes = 0;
  // The last offset field starts at byte 44 and ends at 48, the header size, so the header reads
  // below stay inside the image.
  if (pbyFile == nullptr || nSize < kBattleMessageHeaderSize) {
    zeb2::DebugPrintf("battle messages: %zu bytes are shorter than the header\n", nSize);
    return false;
  }
  for (uint32_t i = 0; i < kTableCount; ++i) {
    const uint32_t dwOffset = ReadU32(pbyFile + kBattleMessageTableOffsetField[i]);
    if (dwOffset >= nSize) {
      zeb2::DebugPrintf("battle messages: table %u at %u lies past the file's end\n", i + 1, dwOffset);
      continue;
    }
    // The table's bound is the end of the file, not the start of the next block.
    m_aTable[i].Attach(pbyFile + dwOffset, nSize - dwOffset);
  }
  const uint32_t dwRaw = ReadU32(pbyFile + kBattleMessageRawOffsetField);
  if (dwRaw < nSize) {
    m_pbyRaw = pbyFile + dwRaw;
    m_nRawBytes = nSize - dwRaw;
  } else {
    zeb2::DebugPrintf("battle messages: the raw block at %u lies past the file's end\n", dwRaw);
  }
  // The raw block holds the log flags of the battle texts (table 1).
  if (m_pbyRaw != nullptr && m_aTable[0].GetBlock() != nullptr) {
    // A table refused above has a null block and is not bound again.
    const uint8_t* pbyBlock = m_aTable[0].GetBlock();
    m_aTable[0].AttachWithBits(pbyBlock, nSize - static_cast<size_t>(pbyBlock - pbyFile), m_pbyRaw, m_nRawBytes);
  }
  return true;
}

void S_BATTLE_MESSAGES::Release() {
  // The scenario's two lists are left as they are.
  for (CMesTable& table : m_aTable) table.Clear();
  m_pbyRaw = nullptr;
  m_nRawBytes = 0;
  // An image bound directly through Bind stays with its caller.
  if (m_bOwned) GetGameHeap().Free(m_pbyFile);
  m_pbyFile = nullptr;
  m_nFileSize = 0;
  m_bOwned = false;
}

S_BATTLE_MESSAGES* GetBattleMessages() { return g_pBattleMessages; }

void CreateBattleMessages() {
  if (g_pBattleMessages == nullptr) g_pBattleMessages = MakeInHeap<S_BATTLE_MESSAGES>();
  if (g_pBattleMessages == nullptr) {
    zeb2::DebugPrintf("battle messages: no room in the game heap\n");
    return;
  }
  // If loading fails, the store remains, with its file tables empty.
  g_pBattleMessages->Load();
}

void DestroyBattleMessages() {
  if (g_pBattleMessages == nullptr) return;
  g_pBattleMessages->Release();
  DestroyInHeap(&g_pBattleMessages);
}
