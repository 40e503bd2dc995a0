// Message tables: a block of a 32-bit count, that many 32-bit offsets from the block's
// start, then zero-terminated CP1251 texts. A table is read where it lies and never
// rewritten: a text's offset is resolved when the text is asked for, and every read is
// bounded by the block, so a damaged table gives empty texts rather than stray reads.
//
// The battle keeps its tables in one store: the five tables and the raw block of
// "common/message_r.bin" (archive file 15) and the scenario's two lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/services/battle_hud_services.h"

// A bound message table (optionally with a bit array of log flags).
class CMesTable {
 public:
  // Binds nSize bytes at pbyBlock. A null block gives count 0; so does a block too short
  // for its count and offsets, with a diagnostic.
  void Attach(const uint8_t* pbyBlock, size_t nSize);
  // The same, also keeping a log-flag bit array of nBitBytes bytes (bit n in byte n / 8).
  void AttachWithBits(const uint8_t* pbyBlock, size_t nSize, const uint8_t* pbyBits, size_t nBitBytes);
  // Binds a scenario list as the scenario loader checked it.
  void AttachList(const S_SCENARIO_MESSAGE_LIST& list) { m_List = list; }
  void Clear() { m_List = S_SCENARIO_MESSAGE_LIST{}; }

  uint32_t GetCount() const { return m_List.m_dwCount; }
  const uint8_t* GetBlock() const { return m_List.m_pTexts; }
  // Text k; the empty text at or beyond the count or where its offset leads outside the
  // block or to no terminator inside it.
  const char* GetText(uint32_t k) const { return m_List.GetText(k); }
  bool IsLogged(uint32_t k) const { return m_List.IsLogged(k); }

 private:
  S_SCENARIO_MESSAGE_LIST m_List;
};

// Archive file of "common/message_r.bin" and its header: the block offsets (from the
// file start) of table 1, the raw block and tables 2 to 5.
constexpr uint32_t kBattleMessageFileId = 15;
constexpr uint32_t kBattleMessageHeaderSize = 48;
constexpr uint32_t kBattleMessageTableOffsetField[5] = {4, 20, 28, 36, 44};
constexpr uint32_t kBattleMessageRawOffsetField = 12;

// The battle's message store, one object made at start-up.
struct S_BATTLE_MESSAGES {
  enum : uint32_t { kTableCount = 5 };

  // Loads file 15 whole and binds its tables; false (and nothing bound, nothing kept)
  // when the file is missing or its header does not fit, with a diagnostic.
  bool Load();
  // Binds the tables of a file image that the store does not own (the image must
  // outlive the binding). False for an image shorter than its header. A table whose
  // offset lies past the end of the image stays empty, with a diagnostic.
  bool Bind(const uint8_t* pbyFile, size_t nSize);
  // Frees an owned file and empties every table of the file.
  void Release();

  const CMesTable& GetTable(uint32_t n) const { return m_aTable[n - 1]; }  // n = 1 to 5
  // The raw block that lies between table 1 and table 2: the battle texts' log flags.
  const uint8_t* m_pbyRaw = nullptr;
  size_t m_nRawBytes = 0;

  uint8_t* m_pbyFile = nullptr;
  size_t m_nFileSize = 0;
  bool m_bOwned = false;
  CMesTable m_aTable[kTableCount];
  // The scenario's two lists, bound by the scenario loader through the HUD services.
  CMesTable m_aScenario[2];
};

// The store; null until made at start-up.
S_BATTLE_MESSAGES* GetBattleMessages();
// Start-up: makes the store in the game heap (none when the heap is short) and loads
// file 15. Shut-down: frees the file and the store.
void CreateBattleMessages();
void DestroyBattleMessages();
