// Spawning and removal: actors taken from the actor world's pools, equipped, placed,
// mounted and given their parameters; siege crews, stage-carried weapons and horses;
// and the steps that take actors off the live lists again. Nothing is allocated: every
// pool search that finds nothing ends quietly with no actor (a horse index of 100).
#pragma once

#include <cstdint>

#include "actor/core/act_list.h"
#include "actor/kinds/act_weapon.h"

namespace zeb2 {
class CModelData;
class CDX9TexContext;
}  // namespace zeb2
class CActBase;
class CActData;
class CActHorse;
class CActWeapon;
class CActionMgrState;
struct S_OFFICER_ENTRY;
struct S_OFFICER_SPAWN_RECORD;
struct S_SNAP_PLAYER_RECORD;
struct S_ACT_SNAPSHOT;
struct S_HORSE_PARAM;

// Player index of an actor that belongs to no player.
inline constexpr uint32_t kSpawnPlayerNone = 2;
// The horse index that names no horse.
inline constexpr uint32_t kSpawnHorseNone = 100;
// Weapon number 174 carries no weapon (nor do weapon ids of kWeaponIdNone and above).
inline constexpr uint32_t kWeaponNumberNone = 174;
inline constexpr uint8_t kWeaponLevelPlain = 18;

// Results of PlaceSpawnedActor: keep the motion, take the set-motion path, restart it.
enum : uint32_t { kPlaceKeep = 0, kPlaceSetMotion = 1, kPlaceRestart = 2 };

// --- resource lookups ---------------------------------------------------------------------
// The resource of the first record with the id in its table of the shared resource set;
// null when the table is empty or has no such record (or the record holds nothing yet).
zeb2::CModelData* FindUnitModel(int32_t nId);
zeb2::CModelData* FindWeaponModel(int32_t nId);
zeb2::CDX9TexContext* FindWeaponTexture(int32_t nId);
zeb2::CModelData* FindItemModel(int32_t nId);
// The row's 16-bit speed value x 0.05, truncated toward zero.
int32_t GetHorseSpeedValue(const S_HORSE_PARAM& row);

// --- model and motion set -----------------------------------------------------------------
// Model number byte, variant byte, texture number byte and the model resource.
void SetActorModel(CActBase* pActor, uint32_t dwModel, uint32_t dwVariant);
// Motion-set byte and the motion set's unit data (null when not loaded), then motion 0
// from its first frame.
void SetActorMotionSet(CActData* pActor, uint32_t dwMotionSet);

// --- spawning ------------------------------------------------------------------------------
// Takes the actor for the number: a player's actor for player 0 or 1 (none when that
// player's number slot is taken), a further actor for kind 7, else the officer slot of
// the number built as the kind. Activated, appended to the 600-actor list (a full list
// leaves it active but unlisted) and numbered.
CActData* AllocateActorSlot(int32_t nNumber, int32_t nKind, uint32_t dwPlayer);
// The character actor of a menu scene: the game data's character record (above 40
// counts as 0) in officer slot 0, dressed and armed from its costume.
CActData* SpawnHumanActor(uint32_t dwRecord, uint32_t dwVariant);
// Both weapon links from the weapon number's table entry: a link whose id is 195 or
// more (or the number 174, or no table) is released; an empty link takes a free weapon.
void AttachUnitWeapons(CActData* pActor, uint32_t dwWeaponNo, uint32_t dwLevel);
// Warps the actor to the position with the yaw, then the ground placement; returns
// kPlaceKeep, kPlaceSetMotion or kPlaceRestart.
uint32_t PlaceSpawnedActor(CActData* pActor, const float (&vPosition)[4], float fYaw, bool bEntering);
// The officer's life, gauges, stock, attack, defence, speeds and links from the spawn
// record and the unit type; the players' unit types go through ApplyPlayerParams.
void SetupOfficerParams(CActData* pActor, const S_OFFICER_ENTRY* pEntry, uint32_t dwUnitType,
                        const S_OFFICER_SPAWN_RECORD& record);
// A player's stats on its actor. With bKeepRatios the life and the gauge move by the
// change of their maximum. Resuming, pSaved puts the saved life back, and then the
// player's saved record (pSaved, else the player's own record of the actors' piece)
// is put back whole.
void ApplyPlayerParams(CActData* pActor, uint32_t dwPlayer, bool bKeepRatios, const S_SNAP_PLAYER_RECORD* pSaved);
// The boat of a boat-manning actor (kind 6 when none is free) and the horse it rides.
void SetupOfficerMount(CActData* pActor, const S_OFFICER_ENTRY* pEntry, uint32_t dwUnitType);
// The crew of a siege engine (kinds 10-13): 4 for the battering ram, else 1. A crew that
// cannot be made whole is released again.
void SpawnSiegeCrew(CActData* pEngine);
// Takes every crew member out of the model world and the live list, deactivates it and
// frees the group.
void ReleaseSiegeCrew(CActData* pEngine);
// The siege crew's release under its older name.
void ReleaseCarriedGroup(CActData* pActor);
// The action pass's removal test of the manager: true when the actor has left the
// update (removed or vanished); *pbRemoved tells whether it also left the live list
// (never in a menu scene, where the walk moves on).
bool CheckActorRemoval(CActionMgrState& mgr, CActData* pActor, bool* pbRemoved);
// A weapon carried by a stage object; null when all ten are in use.
CActWeapon* SpawnStageWeapon(int32_t nNumber, const float (&vPosition)[4], const float (&vAngles)[4], uint32_t dwKind,
                             uint32_t dwLevel);
void RemoveStageWeapon(int32_t nNumber);
// A horse of the parameter row (13: the built-in plain horse) at the position; null
// when no horse slot is free for the number.
CActHorse* SpawnHorse(uint32_t dwType, float fYaw, const float (&vPosition)[4], int32_t nNumber);
// Links rider and horse and starts the rider's mounting motion; the horse index.
uint32_t MountHorse(CActHorse* pHorse, CActData* pRider);
// A horse spawned under the rider and mounted; its index, or kSpawnHorseNone.
uint32_t SpawnHorseFor(CActData* pRider, uint32_t dwUnitType, uint32_t dwHorseType);
// The saved horses of an interim save back on the field (read through the snapshot's
// checked reader).
void RestoreSavedHorses(const S_ACT_SNAPSHOT& snapshot);

// The officer spawn: officer entry n becomes a live actor, equipped, placed, bound to
// its player's view, parameterised, mounted and crewed. dwPlayer 0 or 1 for a player,
// kSpawnPlayerNone else. Null when there is no entry, unit type or actor slot.
CActData* SpawnOfficerActor(uint32_t dwOfficer, const S_OFFICER_SPAWN_RECORD& record, uint32_t dwPlayer);
// Binds a spawned player's actor to its view and puts the view's camera behind it.
void BindPlayerToView(CActData* pActor, uint32_t dwPlayer);

// --- removal -------------------------------------------------------------------------------
// Takes the actor out of the list, moving the later members forward; false when absent.
bool RemoveFromActorList(CActList<CActData, 600>& list, const CActData* pActor);
// Frees a boat-manning actor's boat, then detaches, deactivates and unlists the actor.
void DespawnActor(CActData* pActor);
// The active actor with the number: detached, deactivated and unlisted.
void RemoveActorByNumber(int32_t nNumber);
// The actor with the number through DespawnActor.
void RemoveExtraActor(int32_t nNumber);

// The bullet that marks where a downed actor vanished (fired with the actor's side mask
// and side, no direction).
inline constexpr uint32_t kVanishBulletType = 253;
