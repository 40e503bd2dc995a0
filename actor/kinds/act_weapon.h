// The weapon actor's own operations: the loose-node record its weapon id asks for,
// the volume row the attack-volume code reads, the motion commands of a weapon that
// moves by itself and its motion rate. The weapon id is the weapon's m_bUnitType,
// which the weapon set-up of the spawning code stores.
#pragma once

#include <cstdint>

#include "actor/resources/act_data_tables.h"

namespace zeb2 {
class CModelCommandWriter;
}
class CActBase;
class CActMotion;
class CActWeapon;

// Weapon ids 195 and above carry no weapon.
inline constexpr uint32_t kWeaponIdNone = 195;

// The loose-node record the weapon id needs: a cord for ids 3 to 5, a chain for 48 to
// 50 and 117 to 119. A record the weapon holds takes the kind; otherwise the first
// free record of the active manager's pool (none free or no manager: none). Any other
// id frees the record the weapon holds.
void SetWeaponNodeRecord(CActWeapon* pWeapon, uint32_t dwWeaponId);

// The row of the weapon model data table for the weapon's id; the built-in default
// row (-1, -1, -1, 11, 2, 2, 0, 0) when no table is loaded, the id is 195 or more, or
// the table does not hold the row.
S_WEAPON_MODEL_DATA_ROW GetWeaponVolumeRow(const CActWeapon* pWeapon);
const S_WEAPON_MODEL_DATA_ROW& GetDefaultWeaponVolumeRow();

// Slot 4: the weapon's motion commands for one model part (times in seconds):
// playing, a sample of the motion (and the held motion blended over it); blending in,
// the previous motion sampled, the one before it blended by its weight, and the
// current motion blended over them by the blend's progress. Nothing without a motion;
// a command the half refuses ends the record for this frame.
void WeaponWriteMotionCommands(CActBase* pActor, zeb2::CModelCommandWriter* pWriter, uint32_t dwPart);

// Slot 19: the pause counts down by the motion speed, as the holder's does.
void WeaponStepPauseTimer(CActBase* pActor);

// Slot 40: 1.0 for motions 64 and 65; otherwise the weapon model's size (with its
// bonus) over the size of the model its motion set was made for (the motion-set
// byte, m_bTypeC); 1.0 when either is unknown.
float WeaponGetMotionRate(CActMotion* pActor);
