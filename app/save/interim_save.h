// The interim save: a copy of a battle in progress inside the game data (and so inside
// the save file), made from the pause menu and restored when the battle is resumed.
//
// Each section belongs to the subsystem that owns its layout (the game flow, the battle
// rules, the battle world, the actors, the stage). Those subsystems sit above the game
// data, so each registers a capture callback that writes its section and a restore
// callback that reads it back; the game data only keeps the bytes. A section whose
// owner has not registered captures as zeros and restores nothing. Restore callbacks
// read bytes that came from a file: they check every value they use as an index. An
// owner may also register a check that a loaded save runs on its section, so that a
// save whose battle could not be resumed as it was saved is dropped when it is read.
#pragma once

#include <cstddef>
#include <cstdint>

// The capture steps, in the order a capture runs them. The last three are stage
// managers that write their saved states at fixed places inside the stage's section.
enum E_INTERIM_SAVE_PART : uint32_t {
  kInterimSaveFlow = 0,
  kInterimSaveRules,
  kInterimSaveBattleWorld,
  kInterimSaveActors,
  kInterimSaveStage,
  kInterimSaveStageBaseManager,
  kInterimSaveStageBoatManager,
  kInterimSaveStageFurtherManager,
  kInterimSavePartCount
};

// pBytes points at the part's range of its section (dwSize bytes).
using PFN_INTERIM_CAPTURE = void (*)(uint8_t* pBytes, uint32_t dwSize);
using PFN_INTERIM_RESTORE = void (*)(const uint8_t* pBytes, uint32_t dwSize);
// The name of the first value of the part's range that the owner uses as an index, a
// count, an id or a mode and that lies outside its range; null when all are in range.
using PFN_INTERIM_CHECK = const char* (*)(const uint8_t* pBytes, uint32_t dwSize);

struct S_INTERIM_SAVE_HOOKS {
  PFN_INTERIM_CAPTURE pfnCapture = nullptr;
  PFN_INTERIM_RESTORE pfnRestore = nullptr;
  // The bytes of the section the part owns: from dwOffset, dwSize bytes (0: to the end
  // of the section). The stage managers own fixed places inside the stage's section.
  uint32_t dwOffset = 0;
  uint32_t dwSize = 0;
  PFN_INTERIM_CHECK pfnCheck = nullptr;
};

// Registers (or, with null callbacks, removes) the callbacks of one part. Done by the
// owners at start-up, on the main thread. False (nothing registered) for a part number
// out of range or a range that is empty or does not fit the part's section.
bool RegisterInterimSaveHooks(uint32_t dwPart, const S_INTERIM_SAVE_HOOKS& hooks);

class CInterimSave {
 public:
  static constexpr uint32_t kFlowSize = 1728;
  static constexpr uint32_t kRulesSize = 64392;
  static constexpr uint32_t kBattleWorldSize = 68556;
  static constexpr uint32_t kActorsSize = 13084;
  static constexpr uint32_t kStageSize = 53016;

  // Zero sections, not valid.
  CInterimSave();

  // Fills the save from the running battle: valid = 1, then every part's capture in
  // order (unregistered parts leave their section zero).
  void Capture();
  // Hands a part's section to its restore callback. False (nothing done) when the save
  // is not valid, the part number is out of range or the part has no restore callback.
  bool Restore(uint32_t dwPart) const;

  // The size of a part's section (the stage's for the stage managers); 0 for an
  // out-of-range part.
  static uint32_t GetSectionSize(uint32_t dwPart);
  // A part's section; null (size 0) for an out-of-range part.
  uint8_t* GetSection(uint32_t dwPart, uint32_t* pdwSize);
  const uint8_t* GetSection(uint32_t dwPart, uint32_t* pdwSize) const;

  // For a loaded save that is valid (its valid byte not 0): the first value a registered
  // part's check finds out of its range, named for diagnostics; null when there is none
  // or the save is not valid.
  const char* FindValueOutOfRange() const;

  bool IsValid() const { return m_byValid != 0; }
  // Cleared when a battle result is committed.
  void SetValid(bool bValid) { m_byValid = bValid ? 1 : 0; }

  uint8_t m_abyFlow[kFlowSize];                // the game-flow object's image
  uint8_t m_abyRules[kRulesSize];              // the battle rules
  uint8_t m_abyBattleWorld[kBattleWorldSize];  // the battle world's snapshot
  uint8_t m_abyActors[kActorsSize];            // the actors
  uint8_t m_abyStage[kStageSize];              // the stage and its managers
  uint8_t m_byValid;                           // 1 after a capture; valid when not 0
  uint8_t m_abyPadding[7];
};
static_assert(sizeof(CInterimSave) == 200784);
static_assert(offsetof(CInterimSave, m_abyFlow) == 0);
static_assert(offsetof(CInterimSave, m_abyRules) == 1728);
static_assert(offsetof(CInterimSave, m_abyBattleWorld) == 66120);
static_assert(offsetof(CInterimSave, m_abyActors) == 134676);
static_assert(offsetof(CInterimSave, m_abyStage) == 147760);
static_assert(offsetof(CInterimSave, m_byValid) == 200776);
