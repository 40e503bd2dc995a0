// The stage's event file ("stage/action/S00-Act.bin", one per stage): it turns a stage
// event number, which the battle's event script, the gimmick pack and the battle frame
// name, into one command of the gimmick manager (a gimmick kind or a base switch, an
// element and an operation), and answers whether that command has taken effect.
// Loaded with the stage, read-only during the battle. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/world/stage_heap_object.h"

// One record of the event file. The file is a plain array of them, no header.
struct S_STAGE_EVENT_RECORD {
  uint8_t byEvent;    // stage event number
  uint8_t byCommand;  // 0x00-0x13 a base switch, 0x40-0x4d a gimmick kind, else nothing
  uint8_t byA;        // the element within its kind (0x4d: the selectors' object number)
  uint8_t byB;        // the operation (0x4d: the variant)
};
static_assert(sizeof(S_STAGE_EVENT_RECORD) == 4);
static_assert(offsetof(S_STAGE_EVENT_RECORD, byCommand) == 1);
static_assert(offsetof(S_STAGE_EVENT_RECORD, byA) == 2);
static_assert(offsetof(S_STAGE_EVENT_RECORD, byB) == 3);

class CStageScenarioManager : public CStageHeapObject {
 public:
  // Archive file of stage s's event file: kFileIdBase + s.
  static constexpr uint32_t kFileIdBase = 878;
  static constexpr uint32_t kStageCount = 23;
  // Command ranges of a record.
  static constexpr uint8_t kBaseSwitchEnd = 0x14;  // 0x00 to 0x13
  static constexpr uint8_t kGimmickFirst = 0x40;
  static constexpr uint8_t kGimmickLast = 0x4d;

  static CStageScenarioManager* Create();
  static CStageScenarioManager* Get();
  // Frees the image and returns the manager to the heap.
  static void Destroy();

  // Loads the stage's event file from the archive. False when the stage number is not
  // a stage's or the archive gives nothing (the manager keeps what it had); otherwise
  // the new image replaces the old one.
  bool Load(uint32_t dwStage);
  // Takes a game-heap block of dwSize bytes as the loaded image (whole 4-byte records
  // only; a tail shorter than a record is not read). A null block is refused.
  bool Adopt(uint8_t* pbyImage, uint32_t dwSize);
  // At the stage tear-down: the image back to the heap, no records.
  void Release();

  // The first record of the event number; null when no record carries it. Later
  // records with the same number are never read.
  const S_STAGE_EVENT_RECORD* FindRecord(uint32_t dwEvent) const;

  // Performs the event's command through the gimmick manager: true when it acted (as
  // the gimmick manager answers); a command outside both ranges acts as nothing and is
  // true. False for an event that no record carries.
  bool RunEvent(uint32_t dwEvent);
  // Whether the event's command has taken effect: a base switch has no test and is
  // true, as is a command outside both ranges; a gimmick command asks the gimmick
  // manager. False for an event that no record carries.
  bool TestEvent(uint32_t dwEvent) const;

  uint8_t* m_pRecords = nullptr;  // the loaded image, owned; null before loading
  uint32_t m_nRecordCount = 0;
};
