// The stage gimmick switches: for every stage forty scripted switches, each of which
// runs one event of the stage's own action script, sets or clears one of the battle's
// gimmick bits and changes up to ten links between area nodes, so that the AI's
// routes follow the new shape of the battlefield. The event script throws a switch by
// number; while a battle is loaded or restarted, the switch's bit changes at once and
// the rest waits for RunPending.
//
// One program-wide pack, loaded once at start-up from "common/gimmickpac.bin".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// One switch as stored: 43 bytes.
struct S_GIMMICK_LINK {
  uint8_t m_byNodeA;  // 0xff = unused command
  uint8_t m_byNodeB;
  uint8_t m_byAtoB;
  uint8_t m_byBtoA;
};
struct S_GIMMICK_RECORD {
  static constexpr uint32_t kLinkCount = 10;
  static constexpr uint8_t kNone = 0xff;

  uint8_t m_byStageEvent;  // signed; 0xff = none
  uint8_t m_byBit;         // of the battle's gimmick bits; 0xff = none
  uint8_t m_bySet;         // 1 sets the bit, 0 clears it
  S_GIMMICK_LINK m_Link[kLinkCount];
};
static_assert(sizeof(S_GIMMICK_RECORD) == 43);
static_assert(offsetof(S_GIMMICK_RECORD, m_Link) == 3);

class CGimmickPack {
 public:
  static constexpr uint32_t kStageCount = 23;
  static constexpr uint32_t kRecordsPerStage = 40;
  static constexpr uint32_t kBlockSize = kRecordsPerStage * sizeof(S_GIMMICK_RECORD);  // 1,720
  // The file: a word, then per stage the offset of its block and a word not read.
  static constexpr uint32_t kHeaderSize = 4 + 8 * kStageCount;
  static constexpr uint32_t kArchiveFile = 17;

  // Every record unused, nothing pending.
  CGimmickPack();

  // Reads the pack file through the archive; a file that does not load or does not
  // check leaves the records as they were. False then.
  bool Load();
  // The 23 blocks of the file's bytes; false, changing nothing, when the header or a
  // block lies outside them.
  bool LoadFromBytes(std::span<const uint8_t> file);

  // Switch n (0 to 39) of the current stage; other numbers do nothing.
  void Trigger(uint32_t n);
  // The switches noted during a load or restart, in number order.
  void RunPending();
  // The record's link commands; the route search is invalidated only when a link
  // changed between open and closed.
  void ApplyRecord(const S_GIMMICK_RECORD& record);
  // The restart drops what waits.
  void ClearPending() { m_qwPending = 0; }
  uint64_t GetPending() const { return m_qwPending; }

  const S_GIMMICK_RECORD& GetRecord(uint32_t dwStage, uint32_t n) const {
    return m_Record[dwStage * kRecordsPerStage + n];
  }

 private:
  void RunStageEvent(const S_GIMMICK_RECORD& record);

  S_GIMMICK_RECORD m_Record[kStageCount * kRecordsPerStage];
  uint64_t m_qwPending;
};

// The one pack, made on first use.
CGimmickPack& GetGimmickPack();
// The start-up step that loads it.
void LoadGimmickPack();
