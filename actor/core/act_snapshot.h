// The actors' piece of the interim save: what a resumed battle needs back of the
// players, the officers, the horses the players own or ride and the items on the field.
// The piece is a fixed little-endian image inside the save file, so every read of it
// goes through the checked readers below: a record without its valid bit counts as
// absent, a stat float that is not finite is put back to the actor's fresh value (the
// one its spawn's set-up gave it), and every value handed on is in range.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

class CActData;
class CActHorse;
class CActPlayer;
class CActWorld;

static_assert(std::endian::native == std::endian::little, "the snapshot piece is stored little-endian");

// The fifteen stat words of an actor, in record order: the values the officer set-up
// fills, then the tactic state. The first ten are put back before a running tactic is
// resumed, the rest after it.
enum E_SNAP_STAT_WORD : uint32_t {
  kSnapStatLifeMax = 0,    // float, 0-1000
  kSnapStatLife,           // float, 0-maximum
  kSnapStatLifePrev,       // float, 0-maximum
  kSnapStatGaugeMax,       // float, 0-1000 (the Ravok gauge)
  kSnapStatGauge,          // float, 0-maximum
  kSnapStatAttack,         // float, 0-1000
  kSnapStatDefence,        // float, 0-1000
  kSnapStatSpeedA,         // float, 0-50
  kSnapStatSpeedB,         // float, 0-50
  kSnapStatSpeedC,         // float, 0-50
  kSnapStatTacticStock,    // byte 0 the maximum (0-3), byte 1 the stock (0-maximum)
  kSnapStatSpecialMode,    // the tactic type (0-4; 5 and above none)
  kSnapStatSpecialTime,    // float: the tactic's length, running while above 0
  kSnapStatSpecialLeft,    // float: its frames left
  kSnapStatMarkTimer,      // float: the mark timer (flag bit 3 while above 0)
  kSnapStatWordCount
};
inline constexpr uint32_t kSnapStatWordsBeforeTactic = 10;
inline constexpr int8_t kSnapTacticStockLimit = 3;
inline constexpr float kSnapStatLimit = 1000.0f;
inline constexpr float kSnapSpeedLimit = 50.0f;
inline constexpr int16_t kSnapChainCountLimit = 9999;

// An officer's record, and the first 64 bytes of a player's.
struct S_SNAP_STAT_RECORD {
  enum : uint32_t {
    kFlagValid = 1u << 0,
    kFlagMotionHeld = 1u << 1,  // the current motion row had flags 0x10 and 0x10000
  };
  uint32_t adwStatA[12];  // stat words 0-11
  uint32_t dwFlags;
  uint32_t adwStatB[3];  // stat words 12-14
};
static_assert(sizeof(S_SNAP_STAT_RECORD) == 64);
static_assert(offsetof(S_SNAP_STAT_RECORD, dwFlags) == 48);
static_assert(offsetof(S_SNAP_STAT_RECORD, adwStatB) == 52);

struct S_SNAP_PLAYER_RECORD {
  S_SNAP_STAT_RECORD Stats;
  float fGauge;         // the Ravok gauge
  float fChargeGauge;   // the charge gauge value
  int16_t nChainCount;  // 0-9999
  int8_t cTacticStock;  // put back at most the actor's maximum
  uint8_t byPadding;
};
static_assert(sizeof(S_SNAP_PLAYER_RECORD) == 76);
static_assert(offsetof(S_SNAP_PLAYER_RECORD, fGauge) == 64);
static_assert(offsetof(S_SNAP_PLAYER_RECORD, fChargeGauge) == 68);
static_assert(offsetof(S_SNAP_PLAYER_RECORD, nChainCount) == 72);
static_assert(offsetof(S_SNAP_PLAYER_RECORD, cTacticStock) == 74);

// A horse: records 0 and 1 the players' own horses, 2 and 3 a horse a player rides
// that is not its own.
struct S_SNAP_MOUNT_RECORD {
  float vPos[4];
  float fYaw;
  uint8_t byRiderState;  // 0 first player, 1 second player, 2 neither
  uint8_t byHorseRow;    // 0-12, 13 none
  int16_t nHorseNumber;  // 0-467, 467 none
  uint8_t abyPadding[8];
};
static_assert(sizeof(S_SNAP_MOUNT_RECORD) == 32);
static_assert(offsetof(S_SNAP_MOUNT_RECORD, fYaw) == 16);
static_assert(offsetof(S_SNAP_MOUNT_RECORD, byRiderState) == 20);
static_assert(offsetof(S_SNAP_MOUNT_RECORD, byHorseRow) == 21);
static_assert(offsetof(S_SNAP_MOUNT_RECORD, nHorseNumber) == 22);
inline constexpr uint8_t kSnapRiderStateNone = 2;

// An item on the field; the list ends at the first kind of 20 or more.
struct S_SNAP_ITEM_RECORD {
  float vPos[4];  // y holds the item's base height
  float fLifetime;
  float fAge;
  int16_t nKind;
  uint8_t abyPadding[6];
};
static_assert(sizeof(S_SNAP_ITEM_RECORD) == 32);
static_assert(offsetof(S_SNAP_ITEM_RECORD, fLifetime) == 16);
static_assert(offsetof(S_SNAP_ITEM_RECORD, nKind) == 24);
inline constexpr int16_t kSnapItemKindEnd = 20;

inline constexpr uint32_t kSnapPlayerCount = 2;
inline constexpr uint32_t kSnapOfficerCount = 150;
inline constexpr uint32_t kSnapMountCount = 4;
inline constexpr uint32_t kSnapItemCount = 100;

struct S_ACT_SNAPSHOT {
  S_SNAP_PLAYER_RECORD aPlayer[kSnapPlayerCount];
  S_SNAP_STAT_RECORD aOfficer[kSnapOfficerCount];  // by officer number
  S_SNAP_MOUNT_RECORD aMount[kSnapMountCount];
  S_SNAP_ITEM_RECORD aItem[kSnapItemCount];
  uint8_t abyPadding[4];
};
static_assert(sizeof(S_ACT_SNAPSHOT) == 13084);
static_assert(offsetof(S_ACT_SNAPSHOT, aPlayer) == 0);
static_assert(offsetof(S_ACT_SNAPSHOT, aOfficer) == 152);
static_assert(offsetof(S_ACT_SNAPSHOT, aMount) == 9752);
static_assert(offsetof(S_ACT_SNAPSHOT, aItem) == 9880);
static_assert(offsetof(S_ACT_SNAPSHOT, abyPadding) == 13080);

// --- the checked readers ----------------------------------------------------------------

// A stat record's values, each within its range.
struct S_SNAP_STATS {
  float afValue[kSnapStatTacticStock];  // stat words 0-9
  int8_t cTacticStockMax;
  int8_t cTacticStock;
  uint32_t dwSpecialMode;
  float fSpecialTime;
  float fSpecialLeft;
  float fMarkTimer;
};
// The values an actor holds, in the reader's form (what its record would give back).
S_SNAP_STATS GetSnapStats(const CActData& actor);
// False only when the record has no valid bit; a stat float that is not finite takes
// its value in fresh (then clamped like the others).
bool ReadSnapStats(const S_SNAP_STAT_RECORD& record, const S_SNAP_STATS& fresh, S_SNAP_STATS* pOut);
// For a reader with nothing to fall back on: false when the record has no valid bit or
// a stat float is not finite.
bool ReadSnapStats(const S_SNAP_STAT_RECORD& record, S_SNAP_STATS* pOut);

// A player record's own values: the gauges (at least 0; one that is not finite takes
// its value in fresh), the chain count (0-9999) and the tactic stock (at least 0).
// False when the record has no valid bit.
struct S_SNAP_PLAYER_VALUES {
  float fGauge;
  float fChargeGauge;
  int16_t nChainCount;
  int8_t cTacticStock;
};
bool ReadSnapPlayerValues(const S_SNAP_PLAYER_RECORD& record, const S_SNAP_PLAYER_VALUES& fresh,
                          S_SNAP_PLAYER_VALUES* pOut);

// A mount record with the rider state at most 2, the row at most 13 and the number in
// 0-467. False, with the reset record in *pOut, when a float is not finite; a record
// whose row is 13 holds no horse.
bool ReadSnapMount(const S_SNAP_MOUNT_RECORD& record, S_SNAP_MOUNT_RECORD* pOut);

// The item records in order up to the first kind of 20 or more (at most 100), without
// those whose kind is negative or whose floats are not all finite; the count.
uint32_t ReadSnapItems(const S_ACT_SNAPSHOT& snapshot, S_SNAP_ITEM_RECORD (&aOut)[kSnapItemCount]);

// --- the piece ---------------------------------------------------------------------------

class CActSnapshot {
 public:
  CActSnapshot();
  ~CActSnapshot() = default;

  // Players and officers empty, mounts (0, 0, 0, 1), yaw 0, state 2, row 13, number
  // 467; items (0, 0, 0, 1), lifetime and age 0, kind 20.
  void Reset();
  // Resets, then records the players of the battle (the player count, at most 2), the
  // horses they own or ride, every active officer 0-149 that no player controls and
  // the items of the item list in list order. With no world only the reset is done.
  void Capture(CActWorld* pWorld, uint32_t dwPlayerCount);

  // The piece's bytes as stored: exactly the piece's size is written or read. A read
  // of fewer bytes resets the piece and answers false; the values are checked by the
  // readers above when they are used.
  bool WriteBytes(uint8_t* pBytes, size_t nSize) const;
  bool ReadBytes(const uint8_t* pBytes, size_t nSize);

  S_ACT_SNAPSHOT m_Image;
};

// The piece the interim save captures into and restores from.
CActSnapshot& GetActSnapshot();

// A horse into a mount record: position, yaw, rider state (0 when the rider is the
// first player, 1 the second, else the record's own), row and number.
void SaveMountState(const CActHorse& horse, S_SNAP_MOUNT_RECORD* pRecord);

// Puts a player's record back: the Ravok gauge within 0..its maximum, the charge gauge
// through SetChargeGauge, the chain count within 0..9999, the tactic stock within
// 0..its maximum, then the stat words. Nothing for a record without its valid bit. A
// float that is not finite keeps the value the actor had when the restore began: on a
// resume, the fresh value its set-up has just given it.
void RestorePlayerFromSnapshot(CActData* pActor, const S_SNAP_PLAYER_RECORD& record);
// Puts an actor's stat words back: the first ten, then the running tactic is resumed,
// then the tactic state; flag bit 3 is set when the mark timer is above 0. Nothing for
// a record without its valid bit; a word that is not finite keeps the actor's value as
// above.
void RestoreStatsFromSnapshot(CActData* pActor, const S_SNAP_STAT_RECORD& record);

// Resumes the actor's running tactic with its frames left, from the stat restore
// between the two groups of words. Unset, no tactic is resumed.
using PFN_ACT_RESUME_TACTIC = void (*)(CActData* pActor, float fFramesLeft);
void SetActResumeTacticHook(PFN_ACT_RESUME_TACTIC pfnResume);

// Registers the piece with the interim save: a capture takes the active manager's
// world with the battle's player count, a restore reads the section into the piece.
void RegisterActorSnapshotHooks();
