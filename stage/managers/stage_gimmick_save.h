// The stage managers' places in the interim save's stage section: the gimmick states,
// the five ship frames and the boat frames, each at a fixed offset that the save file
// keeps. The gimmick image is written by CStageGimmickManager::SaveInterim and read by
// its RestoreInterim; this header gives its layout, the registration of the stage
// managers' parts with the interim save, and the reads of the saved section that the
// briefing map makes before a resumed battle starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/managers/stage_ship_manager.h"

// The gimmick image's place inside the interim save's stage section (53,016 bytes, at
// 0x26DF0 of the game data): 0x31DF0 to 0x32D47 of the save file, just before the ship
// records (stage_ship_manager.h).
inline constexpr uint32_t kGimmickSaveOffset = 45056;
inline constexpr uint32_t kGimmickSaveSize = 3928;
static_assert(kGimmickSaveOffset + kGimmickSaveSize == kShipSaveSectionOffset);

// Every value is a 32-bit little-endian word; vectors are four floats, matrices 16.
struct S_GIMMICK_SAVE_VESSEL {
  S_MATRIX44 mWorld;
  S_VECTOR4 vPosition;
  S_VECTOR4 vAngles;
  S_VECTOR4 vVelocity;
  uint32_t dwState;
  uint8_t abyUnused[12];
};
static_assert(sizeof(S_GIMMICK_SAVE_VESSEL) == 128);

struct S_GIMMICK_SAVE_SHIP {
  S_MATRIX44 mWorld;
  S_VECTOR4 vPosition;
  S_VECTOR4 vAngles;
  S_VECTOR4 vVelocity;
  S_VECTOR4 avRampAngles[4];
  int32_t nState;
  uint8_t abyUnused[12];
};
static_assert(sizeof(S_GIMMICK_SAVE_SHIP) == 192);
static_assert(offsetof(S_GIMMICK_SAVE_SHIP, vPosition) == 64);
static_assert(offsetof(S_GIMMICK_SAVE_SHIP, avRampAngles) == 112);
static_assert(offsetof(S_GIMMICK_SAVE_SHIP, nState) == 176);

struct S_GIMMICK_SAVE_TURRET {
  S_VECTOR4 vTarget;
  S_VECTOR4 vAngles;
  uint32_t dwState;
  uint32_t dwTimer;
  float fTargetYaw;
  uint32_t dwSide;  // the turret object's side
};
static_assert(sizeof(S_GIMMICK_SAVE_TURRET) == 48);

struct S_GIMMICK_SAVE_CART {
  S_VECTOR4 vTarget;
  S_VECTOR4 vPosition;
  S_VECTOR4 vTurretAngles;
  S_VECTOR4 vWheelAngles;
  S_VECTOR4 vVelocity;
  uint32_t dwState;
  uint32_t dwTimer;
  uint32_t dwLeg;
  float fTargetYaw;
  uint32_t dwStopWait;
  uint8_t abyUnused[12];
};
static_assert(sizeof(S_GIMMICK_SAVE_CART) == 112);
static_assert(offsetof(S_GIMMICK_SAVE_CART, dwState) == 80);

struct S_GIMMICK_SAVE_BASE_SWITCH {
  uint32_t dwState;
  uint32_t dwBase;
};

struct S_GIMMICK_SAVE_VARIANT {
  uint32_t dwState;
  uint32_t dwVariant;
  uint8_t abyUnused[8];
};

// The gimmick image, 3,928 bytes at kGimmickSaveOffset of the stage section. A slot is
// written only when its record exists; bytes no field names are never written.
struct S_GIMMICK_SAVE {
  static constexpr uint32_t kGates = 4;
  static constexpr uint32_t kShips = 4;
  static constexpr uint32_t kTurrets = 7;
  static constexpr uint32_t kCartBlocks = 2;
  static constexpr uint32_t kCartsPerBlock = 10;
  static constexpr uint32_t kMovers = 4;
  static constexpr uint32_t kBreakables = 8;
  static constexpr uint32_t kMarkers = 8;
  static constexpr uint32_t kGroupSwitches = 4;
  static constexpr uint32_t kBaseSwitches = 4;
  static constexpr uint32_t kLaunchers = 6;
  static constexpr uint32_t kVariants = 4;

  uint32_t adwGateState[kGates];
  S_GIMMICK_SAVE_VESSEL vessel;
  S_GIMMICK_SAVE_SHIP aShip[kShips];
  S_GIMMICK_SAVE_TURRET aTurret[kTurrets];
  S_GIMMICK_SAVE_CART aCart[kCartBlocks][kCartsPerBlock];
  // State, previous state, level, amplitude, drift amplitude, counter, and the record's
  // two further words.
  uint32_t adwHazard[8];
  uint32_t adwMoverState[kMovers];
  uint32_t adwBreakableState[kBreakables];
  uint32_t adwMarkerState[kMarkers];
  uint32_t adwGroupSwitchState[kGroupSwitches];
  S_GIMMICK_SAVE_BASE_SWITCH aBaseSwitch[kBaseSwitches];
  S_VECTOR4 avLaunchPosition[kLaunchers];
  S_VECTOR4 avLaunchDirection[kLaunchers];
  // State, counter, sweep, side of the first launcher.
  uint32_t adwVolley[4];
  S_GIMMICK_SAVE_VARIANT aVariant[kVariants];
  uint32_t dwWaterMode;   // only on a stage with the water level
  uint32_t dwAppearState;  // appearing object 0
};
static_assert(sizeof(S_GIMMICK_SAVE) == kGimmickSaveSize);
// Offsets from 0x31DF0 of the game data.
static_assert(offsetof(S_GIMMICK_SAVE, vessel) == 0x31E00 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, vessel.dwState) == 0x31E70 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, aShip) == 0x31E80 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, aTurret) == 0x32180 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, aCart) == 0x322D0 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwHazard) == 0x32B90 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwMoverState) == 0x32BB0 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwBreakableState) == 0x32BC0 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwMarkerState) == 0x32BE0 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwGroupSwitchState) == 0x32C00 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, aBaseSwitch) == 0x32C10 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, avLaunchPosition) == 0x32C30 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, avLaunchDirection) == 0x32C90 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, adwVolley) == 0x32CF0 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, aVariant) == 0x32D00 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, dwWaterMode) == 0x32D40 - 0x31DF0);
static_assert(offsetof(S_GIMMICK_SAVE, dwAppearState) == 0x32D44 - 0x31DF0);

// Registers the stage managers' parts of the interim save: the ship and boat records
// as the boat manager's part, the gimmick image as the further stage manager's part
// (the base manager keeps nothing). Each hook acts on its manager when it exists and
// leaves its range alone otherwise. False when a registration was refused.
bool RegisterStageManagerInterimSave();

// Reads of the interim save's stage section as the briefing map of a resumed battle
// asks them. Each answers "nothing" while the game data holds no valid interim save.
// The saved gate states (one word per slot, four slots).
uint32_t GetSavedGimmickStateCount();
int32_t GetSavedGimmickState(uint32_t i);
// Saved value 0 is the water level's mode, 1 appearing object 0's state.
int32_t GetSavedGimmickValue(uint32_t i);
// The progress of ship k (0 to 3) or, for k of 4 or more, of the vessel, evaluated from
// the saved records as the live progress is from the running ones. False while the
// running stage has no ships.
bool GetSavedGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState);
