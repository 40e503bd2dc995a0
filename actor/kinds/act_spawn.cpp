/*
 * Creates, equips, places and removes the battle's actors: officers, players, siege crews, horses
 * and weapons. An officer spawn goes through slot, model, motion set, weapons, position, view,
 * values, kind, mount and crew in that order, and later steps read fields that earlier ones
 * filled. The pools and lists of the active CActWorld are the shared state; with no active world
 * the spawns return nothing. While the resuming mode flag is set, the same path lays saved values
 * from the battle snapshot over the fresh ones. Removal detaches the model, deactivates the actor
 * and takes it off the actor list.
 */
#include "actor/kinds/act_spawn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_gauges.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/kinds/act_arms.h"
#include "actor/action/act_lookups.h"
#include "actor/motion/act_motion_player.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/scenario_army.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/debug_print.h"
#include "engine/system/math_helpers.h"
#include "stage/managers/stage_ship_manager.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

constexpr uint32_t kSpawnPlayerType1 = static_cast<uint32_t>(kPlayerUnitType1);
constexpr uint32_t kSpawnPlayerType2 = static_cast<uint32_t>(kPlayerUnitType2);
constexpr uint32_t kModeFlagSpecialStage = 1u << 14;
constexpr uint32_t kModeFlagResuming = 1u << 18;
constexpr int32_t kActKindFurther = 7;
constexpr int32_t kActKindBoatman = 0;
constexpr int32_t kActKindCavalry = 4;
constexpr uint32_t kCavalryModel = 59;
constexpr uint32_t kLastRidingClass = 47;
constexpr uint32_t kCrewMotionSet = 55;
constexpr uint32_t kCrewModelSingle = 56;
constexpr uint32_t kCrewModelRam = 57;
constexpr uint32_t kMountedJobFlag = 0;
constexpr uint32_t kPlainHorseRow = 13;
constexpr uint32_t kPlainHorseModel = 60;
constexpr int16_t kMotionMount = 68;
constexpr int16_t kMotionBoat = 178;
constexpr int16_t kMotionFall = 260;
constexpr int16_t kMotionEnterGround = 304;
constexpr int16_t kMotionEnterWater = 307;
constexpr int16_t kMotionSwim = 31;
constexpr float kStatLimit = 1000.0f;
constexpr float kSpeedLimit = 50.0f;
constexpr int32_t kHorseValueLimit = 500;
// Where a boat's crew stands on it, in the boat's frame.
constexpr float kBoatSeat[3] = {0.0f, 50.0f, -235.0f};
// The unit-type words the spawn reads beside the named ones: the Ravok gauge, the three
// speed values and the level word copied into the actor.
constexpr uint32_t kTypeWordGauge = 9;
constexpr uint32_t kTypeWordSpeed1 = 10;
constexpr uint32_t kTypeWordLevel = 17;

// The vanish marker has no direction.
constexpr float kSpawnNoDirection[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Compares addresses and never reads through pActor, so it can be asked about an actor that has
// just been deactivated or removed.
bool IsOnActorList(const CActData* pActor) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return false;
  const CActList<CActData, 600>& list = pMgr->m_pActWorld->m_ActorList;
  return std::find(list.begin(), list.end(), pActor) != list.end();
}

CActWorld* World() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

CActModelWorld* Models() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pModelWorld : nullptr;
}

bool IsResuming() { return GetGameModeState().TestFlags(kModeFlagResuming); }

float Clamp(float f, float fMin, float fMax) {
  // A NaN becomes the minimum rather than reaching the actor.
  if (!(f >= fMin)) return fMin;
  return f > fMax ? fMax : f;
}

// An unknown unit type reads as 0, so callers need no check of their own. dwWord is not
// range-checked and must be an index the row really has.
int32_t TypeWord(uint32_t dwUnitType, uint32_t dwWord) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr ? pType->m_nWord[dwWord] : 0;
}

// Speeds 1, 2 and 3 from the three speed values s1, s2, s3: 0.1 x s2, s3, s1.
void SetSpeeds(CActData* pActor, int32_t s1, int32_t s2, int32_t s3) {
  // Values 150, 120 and 90 give A = 12, B = 9 and C = 15. Anything above 500 stops at the limit of
  // 50, and a negative value becomes 0.
  pActor->m_fSpeedA = Clamp(0.1f * static_cast<float>(s2), 0.0f, kSpeedLimit);
  pActor->m_fSpeedB = Clamp(0.1f * static_cast<float>(s3), 0.0f, kSpeedLimit);
  pActor->m_fSpeedC = Clamp(0.1f * static_cast<float>(s1), 0.0f, kSpeedLimit);
}

void SetPositionAll(CActData* pActor, const float (&vPosition)[4]) {
  // The fourth component is forced to 1 whatever the caller passed, so the position is always
  // handed on as a point.
  float v[4] = {vPosition[0], vPosition[1], vPosition[2], 1.0f};
  pActor->WarpTo(v);
}

// The weapon's table bytes: the id of the first link in byte 1, of the second in byte 0.
uint32_t WeaponIdOf(uint32_t dwWeaponNo, uint32_t dwLink) {
  // No weapon and a failed table lookup both come out as kWeaponIdNone, which AttachUnitWeapons
  // takes as the order to empty that link.
  if (dwWeaponNo == kWeaponNumberNone) return kWeaponIdNone;
  S_WEAPON_DATA_ENTRY entry{};
  if (!GetWeaponDataEntry(CActResourceSet::Get(), dwWeaponNo, &entry)) return kWeaponIdNone;
  // dwLink must be 0 or 1; a larger value would wrap round in the unsigned subtraction and index
  // far outside the entry.
  return entry.abyModel[1 - dwLink];
}

// Banner and flag models get one effect id per level, other weapons use their own id. Level 2
// gives 194 for the banner, 212 for flag A and 215 for flag B; flag levels 0 to 2 keep the ranges
// of A and B apart.
uint8_t WeaponEffectId(uint32_t dwId, uint32_t dwLevel) {
  switch (dwId) {
    case kBannerWeaponModel:
      return static_cast<uint8_t>(dwLevel + 192);
    case kFlagWeaponModelA:
      return static_cast<uint8_t>(dwLevel + 210);
    case kFlagWeaponModelB:
      return static_cast<uint8_t>(dwLevel + 213);
    default:
      return static_cast<uint8_t>(dwId);
  }
}

// The byte fields keep only the low eight bits of the id and level, while the model is looked up
// with the full id. m_bUnitClass carries the effect id, so for banners and flags it differs from
// m_bUnitType.
void SetWeaponIdentity(CActWeapon* pWeapon, uint32_t dwId, uint32_t dwLevel) {
  pWeapon->m_bUnitType = static_cast<uint8_t>(dwId);
  pWeapon->m_bTypeD = static_cast<uint8_t>(dwLevel);
  pWeapon->m_bUnitClass = WeaponEffectId(dwId, dwLevel);
  pWeapon->m_pModelData = FindWeaponModel(static_cast<int32_t>(dwId));
}

// Takes the holder's pointer by reference and clears it before anything else, so the holder no
// longer refers to the weapon while it is being taken down. The model entry is parked before the
// weapon is deactivated, and a null link is simply ignored.
void ReleaseWeaponLink(CActWeapon*& pLink) {
  CActWeapon* pWeapon = pLink;
  if (pWeapon == nullptr) return;
  pLink = nullptr;
  CActModelWorld* pModels = Models();
  if (pWeapon->m_pModelObj != nullptr) {
    if (pModels != nullptr) pModels->ParkEntry(pWeapon->m_pModelObj);
    pWeapon->m_pModelObj = nullptr;
  }
  if (pWeapon->m_bActive != 0) pWeapon->Deactivate();
}

// The slot found is not reserved by this search. A caller has to activate it before the next
// search, or the same slot can be handed out twice.
CActWeapon* TakeFreeWeapon(CActWeapon* pPool, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (pPool[i].m_bActive == 0) return &pPool[i];
  }
  return nullptr;
}

uint32_t HorseIndexOf(const CActHorse* pHorse) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr || pHorse == nullptr) return kSpawnHorseNone;
  const CActHorse* pFirst = pWorld->m_aHorse;
  // The range test comes before the subtraction because the difference of two pointers means
  // something only inside one array. Horses from elsewhere report kSpawnHorseNone.
  if (pHorse < pFirst || pHorse >= pFirst + kWorldHorseCount) return kSpawnHorseNone;
  return static_cast<uint32_t>(pHorse - pFirst);
}

S_OFFICER_ENTRY* OfficerEntry(uint32_t dwOfficer) {
  CBattleState* pState = GetActBattleState();
  // Negative officer numbers cast to unsigned become very large, so this one upper test refuses
  // them too; -1 arrives as 4294967295.
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return nullptr;
  return &pState->m_OfficerEntry[dwOfficer];
}

// The mask keeps the index within the two players. A missing record or a variant above 1 falls
// back to costume 0.
uint32_t PlayerCostume(uint32_t dwPlayer) {
  const S_CHARA_RECORD* pRecord = GetPlayerInfo().m_Player[dwPlayer & 1u].m_pFlowPlayer;
  return pRecord != nullptr && pRecord->m_dwVariant <= 1 ? pRecord->m_dwVariant : 0;
}

// Skills are packed eight to a byte, lowest bit first: skill 22 is bit 6 of byte 2. A number past
// the end of the set counts as a skill the player does not have.
bool PlayerHasSkill(const S_PLAYER_RECORD& record, uint32_t dwSkill) {
  return dwSkill < kAbilitySetBytes * 8 && ((record.m_abSkills[dwSkill / 8] >> (dwSkill % 8)) & 1u) != 0;
}

}  // namespace

// --- resource lookups ------------------------------------------------------------------------

zeb2::CModelData* FindUnitModel(int32_t nId) { return CActResourceSet::Get().m_UnitModels.FindResource(nId); }
zeb2::CModelData* FindWeaponModel(int32_t nId) { return CActResourceSet::Get().m_WeaponModels.FindResource(nId); }
zeb2::CDX9TexContext* FindWeaponTexture(int32_t nId) {
  return CActResourceSet::Get().m_WeaponTextures.FindResource(nId);
}
zeb2::CModelData* FindItemModel(int32_t nId) { return CActResourceSet::Get().m_ItemModels.FindResource(nId); }

// The fraction is cut off, not rounded: an ability of 419 gives 20.95 and so 20. SpawnHorse uses
// the result as the horse's base and current value.
int32_t GetHorseSpeedValue(const S_HORSE_PARAM& row) {
  return static_cast<int32_t>(static_cast<float>(row.m_wAbility[4]) * 0.05f);
}

// --- model and motion set ----------------------------------------------------------------------

void SetActorModel(CActBase* pActor, uint32_t dwModel, uint32_t dwVariant) {
  if (pActor == nullptr) return;
  // The model world finds the texture set from the model and variant bytes.
  pActor->m_bUnitType = static_cast<uint8_t>(dwModel);
  // Class and type both receive the model number here. SetupOfficerMount later reads the class to
  // recognise riders, so the model must be set before the mount.
  pActor->m_bUnitClass = static_cast<uint8_t>(dwModel);
  pActor->m_bTypeD = static_cast<uint8_t>(dwVariant);
  pActor->m_pModelData = FindUnitModel(static_cast<int32_t>(dwModel));
}

void SetActorMotionSet(CActData* pActor, uint32_t dwMotionSet) {
  if (pActor == nullptr) return;
  // The byte is stored even when the number is out of range; in that case the motion data pointer
  // becomes null instead of being looked up.
  pActor->m_bTypeC = static_cast<uint8_t>(dwMotionSet);
  pActor->m_pUnitData = dwMotionSet < kMotionSetCount
                            ? CActResourceSet::Get().m_Motions.FindResource(static_cast<int32_t>(dwMotionSet))
                            : nullptr;
  // Motion 0 restarts on the new set, so a motion meant to last has to be chosen after this call.
  // That is why the spawn picks its entry motion later.
  ChangeMotion(pActor, 0, 0.0f, 1.0e9f);
}

// --- spawning --------------------------------------------------------------------------------

CActData* AllocateActorSlot(int32_t nNumber, int32_t nKind, uint32_t dwPlayer) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr) return nullptr;
  CActData* pActor = nullptr;
  if (dwPlayer < 2) {
    // A player slot holds one officer at a time. The number written below is the claim, and a
    // second spawn for that player is refused until it is set back to kPlayerOfficerNone.
    if (pWorld->m_anPlayerOfficer[dwPlayer] != kPlayerOfficerNone) return nullptr;
    pWorld->m_anPlayerOfficer[dwPlayer] = static_cast<int16_t>(nNumber);
    pActor = &pWorld->m_aPlayer[dwPlayer];
  } else if (nKind == kActKindFurther) {
    int16_t nFurther = -1;
    pActor = pWorld->AllocFurtherHuman(&nFurther);
    if (pActor == nullptr) return nullptr;
    // Further humans are known by the number the pool gave out; the one the caller passed is
    // dropped.
    nNumber = nFurther;
  } else {
    // This must come before the cast below, which would turn a negative number into a huge slot
    // index.
    if (nNumber < 0) return nullptr;
    pActor = pWorld->CreateKindInOfficerSlot(static_cast<uint32_t>(nNumber), nKind);
    if (pActor == nullptr) return nullptr;
  }
  pActor->Activate();
  // A full list leaves the actor active but unlisted.
  pWorld->m_ActorList.Append(pActor);
  pActor->m_nOfficer = static_cast<int16_t>(nNumber);
  return pActor;
}

// Builds an officer in slot 0 from a saved character record, with model, motion set and weapons
// but no position, gauges or mount. It refuses when slot 0 is already active, so two such actors
// cannot exist at once.
CActData* SpawnHumanActor(uint32_t dwRecord, uint32_t dwVariant) {
  CActWorld* pWorld = World();
  CGameData* pData = GetGameData();
  if (pWorld == nullptr || pData == nullptr || pWorld->m_aOfficer[0].m_bActive != 0) return nullptr;
  CActData* pActor = pWorld->CreateKindInOfficerSlot(0, kActKindOfficer);
  if (pActor == nullptr) return nullptr;
  pActor->Activate();
  pWorld->m_ActorList.Append(pActor);
  pActor->m_nOfficer = 0;
  // Record numbers past the named officers use character 0, and a weapon slot above 7 uses slot 0,
  // so both indexes stay inside their arrays. The weapon number is capped at kWeaponNumberNone,
  // which means empty hands.
  const uint32_t dwCharacter = dwRecord > kLastNamedOfficerModel ? 0 : dwRecord;
  const S_CHARA_RECORD& record = pData->m_aCharaRecord[dwCharacter];
  const uint32_t dwSlot = record.m_dwCurrentSlot > 7 ? 0 : record.m_dwCurrentSlot;
  const uint32_t dwWeapon = std::min<uint32_t>(record.m_weaponSlots[dwSlot].m_dwWeaponId, kWeaponNumberNone);
  SetActorModel(pActor, static_cast<uint32_t>(TypeWord(dwCharacter, S_UNIT_TYPE::kWordModel)), dwVariant);
  SetActorMotionSet(pActor, static_cast<uint32_t>(TypeWord(dwCharacter, S_UNIT_TYPE::kWordMotionSet)));
  pActor->m_abHeldObject[0] = pActor->m_abHeldObject[1] = static_cast<uint8_t>(dwWeapon);
  pActor->m_bHoldMode = kWeaponLevelPlain;
  AttachUnitWeapons(pActor, dwWeapon, kWeaponLevelPlain);
  // The kind is written last, after the model, motions and weapons are in place.
  pActor->m_nActKind = kActKindOfficer;
  return pActor;
}

// Brings both weapon links in line with dwWeaponNo. It can be called again on an armed actor: a
// link that is already filled keeps its weapon object and only changes identity, while a link the
// new weapon does not use is released.
void AttachUnitWeapons(CActData* pActor, uint32_t dwWeaponNo, uint32_t dwLevel) {
  CActWorld* pWorld = World();
  if (pActor == nullptr || pWorld == nullptr) return;
  CActWeapon** appLink[2] = {&pActor->m_pWeapon, &pActor->m_pWeapon2};
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t dwId = WeaponIdOf(dwWeaponNo, k);
    if (dwId >= kWeaponIdNone) {
      ReleaseWeaponLink(*appLink[k]);
      continue;
    }
    if (*appLink[k] == nullptr) {
      CActWeapon* pWeapon = TakeFreeWeapon(pWorld->m_aWeapon, kWorldWeaponCount);
      // With the pool used up the loop stops here and the link stays null; the actor goes on with
      // whatever it already holds.
      if (pWeapon == nullptr) break;
      pWeapon->Activate();
      // The weapon carries its holder's number, so m_nOfficer has to be set on the actor before
      // its weapons are attached.
      pWeapon->m_nOfficer = pActor->m_nOfficer;
      *appLink[k] = pWeapon;
    }
    SetWeaponIdentity(*appLink[k], dwId, dwLevel);
    // Corded and chained weapons take their loose-node record; others give theirs back.
    SetWeaponNodeRecord(*appLink[k], dwId);
  }
  // The weapons follow the holder's current motion from here on.
  if (pActor->m_nMotion >= 0 && pActor->m_pUnitData != nullptr) {
    // The holder's motion is started again at the frame it had reached. A negative frame is raised
    // to 0, and an actor without a motion or motion data is left alone.
    ChangeMotion(pActor, pActor->m_nMotion, std::max(pActor->m_fMotionFrame, 0.0f), pActor->m_fMotionEnd);
  }
}

// Warps the actor, turns it, then lets SettleOnGround correct the height. The result tells the
// caller which motion to start, so it should not be dropped; a null actor gives kPlaceKeep.
uint32_t PlaceSpawnedActor(CActData* pActor, const float (&vPosition)[4], float fYaw, bool bEntering) {
  if (pActor == nullptr) return kPlaceKeep;
  SetPositionAll(pActor, vPosition);
  const float kPi = zeb2::kPi;
  // One turn is enough for ordinary yaws: 3.5 becomes about -2.78. The result lies within half a
  // turn either way.
  if (fYaw > kPi) fYaw -= kActTwoPi;
  if (fYaw < -kPi) fYaw += kActTwoPi;
  // A yaw more than a turn out (a damaged save's) is brought all the way round.
  if (fYaw > kPi || fYaw < -kPi) fYaw = std::clamp(std::remainder(fYaw, kActTwoPi), -kPi, kPi);
  pActor->m_fYaw = fYaw;
  pActor->NeedsFullUpdate();
  float fHeight = vPosition[1];
  const uint32_t dwResult = SettleOnGround(pActor, bEntering, &fHeight);
  // The settled height goes into the current, previous, moved and anchor positions alike, so no
  // vertical difference is left between them for the next frame to see as movement.
  pActor->m_vPos[1] = fHeight;
  pActor->m_vAnchorPos[1] = fHeight;
  pActor->m_vPrevPos[1] = fHeight;
  pActor->m_vMovedPos[1] = fHeight;
  pActor->m_fRefHeight = fHeight;
  return dwResult;
}

void SetupOfficerParams(CActData* pActor, const S_OFFICER_ENTRY* pEntry, uint32_t dwUnitType,
                        const S_OFFICER_SPAWN_RECORD& record) {
  if (pActor == nullptr) return;
  // Player unit types take their values from the player record instead. This returns before the
  // officer snapshot below, since ApplyPlayerParams does its own restoring.
  if (dwUnitType == kSpawnPlayerType1 || dwUnitType == kSpawnPlayerType2) {
    ApplyPlayerParams(pActor, dwUnitType - kSpawnPlayerType1, false, nullptr);
    return;
  }
  const float fLifeMax = Clamp(static_cast<float>(record.m_nValue[2]), 0.0f, kStatLimit);
  // A negative life in the record means full life. With a maximum of 400, a record of -1 gives
  // 400, 900 is cut to 400, and 0 stays 0.
  const float fLife = record.m_fLife < 0.0f ? fLifeMax : Clamp(record.m_fLife, 0.0f, fLifeMax);
  pActor->m_Life = {fLifeMax, fLife, fLife};
  pActor->m_fRavokGaugeMax = Clamp(static_cast<float>(TypeWord(dwUnitType, kTypeWordGauge)), 0.0f, kStatLimit);
  pActor->m_fRavokGauge = 0.0f;
  SetChargeGauge(&pActor->m_Charge, static_cast<float>(record.m_nValue[3]));
  pActor->m_Charge.m_cChargeMax = 3;
  pActor->m_Charge.m_cCharge = 0;
  pActor->m_Charge.m_nComboCount = 0;
  pActor->m_cLevelMax = 1;
  pActor->m_cLevel = 0;
  pActor->m_fAttack = Clamp(static_cast<float>(record.m_nValue[0]), 0.0f, kStatLimit);
  pActor->m_fDefense = Clamp(static_cast<float>(record.m_nValue[1]), 0.0f, kStatLimit);
  SetSpeeds(pActor, TypeWord(dwUnitType, kTypeWordSpeed1), TypeWord(dwUnitType, kTypeWordSpeed1 + 1),
            TypeWord(dwUnitType, kTypeWordSpeed1 + 2));
  pActor->m_dwStateClass = static_cast<uint32_t>(TypeWord(dwUnitType, kTypeWordLevel));
  if (pEntry != nullptr) {
    pActor->m_SkillBits = reinterpret_cast<const uint8_t*>(&pEntry->m_qwSkillBits);
    pActor->m_dwSkillBitCount = kOfficerSkillBitCount;
    pActor->m_nSpecialMode = pEntry->m_dwValue5;
  }
  const int32_t nNumber = pActor->m_nOfficer;
  // Done last so that saved values win over the ones just computed. It relies on m_nOfficer, which
  // also selects the snapshot record; actors numbered beyond the officer records keep their fresh
  // values.
  if (IsResuming() && nNumber >= 0 && nNumber < static_cast<int32_t>(kSnapOfficerCount)) {
    RestoreStatsFromSnapshot(pActor, GetActSnapshot().m_Image.aOfficer[nNumber]);
  }
}

// Serves both a fresh spawn and a later recalculation. With bKeepRatios false, life starts full
// and the gauge, charge and combo start empty; with it true, the current amounts are carried over
// to the new maximums. A resumed battle then overrides the result with saved values.
void ApplyPlayerParams(CActData* pActor, uint32_t dwPlayer, bool bKeepRatios, const S_SNAP_PLAYER_RECORD* pSaved) {
  if (pActor == nullptr || dwPlayer > 1) return;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  // Without a character record the base stats of the player's character are used, with a negative
  // character number read as 0.
  const S_STAT_BLOCK stats = player.m_pFlowPlayer != nullptr
                                 ? ComputeCharaStats(*player.m_pFlowPlayer)
                                 : GetCharaBaseStats(static_cast<uint32_t>(std::max(player.m_nCharacter, 0)));
  const auto stat = [&stats](uint32_t i) { return static_cast<float>(stats.dwStat[i]); };
  pActor->m_fAttack = Clamp(stat(1), 0.0f, kStatLimit);
  pActor->m_fDefense = Clamp(stat(2), 0.0f, kStatLimit);
  SetSpeeds(pActor, static_cast<int32_t>(stats.dwStat[4]), static_cast<int32_t>(stats.dwStat[5]),
            static_cast<int32_t>(stats.dwStat[6]));
  pActor->m_dwStateClass = static_cast<uint32_t>(TypeWord(kSpawnPlayerType1 + dwPlayer, kTypeWordLevel));
  pActor->m_SkillBits = player.m_abSkills;
  pActor->m_dwSkillBitCount = sizeof(player.m_abSkills) * 8;
  if (const S_OFFICER_ENTRY* pEntry = OfficerEntry(static_cast<uint32_t>(player.m_nOfficer))) {
    pActor->m_nSpecialMode = pEntry->m_dwValue5;
  }

  const bool bResuming = IsResuming();
  S_SNAP_STATS saved{};
  // Saved life counts only if a record was handed in, the battle is being resumed and the record
  // can be read; otherwise the computed maximum applies.
  const bool bSaved = pSaved != nullptr && bResuming && ReadSnapStats(pSaved->Stats, &saved);
  // Must be read before m_Life is written, as the carry-over below needs the old maximum.
  const float fOldMax = pActor->m_Life.m_fLifeMax;
  if (bSaved) {
    pActor->m_Life = {saved.afValue[kSnapStatLifeMax], saved.afValue[kSnapStatLife], saved.afValue[kSnapStatLifePrev]};
  } else {
    const float fMax = Clamp(stat(0), 0.0f, kStatLimit);
    if (bKeepRatios) {
      // Despite the name, the amounts move by the difference of the maximums and not in
      // proportion: 300 of 400 with a new maximum of 500 becomes 400 of 500. The clamp stops a
      // falling maximum from taking life below 0.
      const float fDelta = fMax - fOldMax;
      pActor->m_Life = {fMax, Clamp(pActor->m_Life.m_fLife + fDelta, 0.0f, fMax),
                        Clamp(pActor->m_Life.m_fLifePrev + fDelta, 0.0f, fMax)};
    } else {
      pActor->m_Life = {fMax, fMax, fMax};
    }
  }
  const float fOldGaugeMax = pActor->m_fRavokGaugeMax;
  pActor->m_fRavokGaugeMax = Clamp(stat(3), 0.0f, kStatLimit);
  if (bKeepRatios) {
    // The gauge moves by the same rule as life: 50 of 200 with a new maximum of 250 becomes 100 of
    // 250.
    pActor->m_fRavokGauge = Clamp(pActor->m_fRavokGauge + pActor->m_fRavokGaugeMax - fOldGaugeMax, 0.0f,
                                  pActor->m_fRavokGaugeMax);
  } else {
    pActor->m_fRavokGauge = 0.0f;
    SetChargeGauge(&pActor->m_Charge, 0.0f);
    // The higher skill wins: 23 gives a maximum of 3 even without 22, 22 alone gives 2, and
    // neither gives 1. Skills 21 and 20 set the level maximum below in the same way.
    pActor->m_Charge.m_cChargeMax = PlayerHasSkill(player, 23) ? 3 : (PlayerHasSkill(player, 22) ? 2 : 1);
    pActor->m_Charge.m_cCharge = 0;
    pActor->m_Charge.m_nComboCount = 0;
  }
  pActor->m_cLevelMax = PlayerHasSkill(player, 21) ? 3 : (PlayerHasSkill(player, 20) ? 2 : 1);
  pActor->m_cLevel = std::min<int8_t>(PlayerHasSkill(player, 18) ? 1 : 0, pActor->m_cLevelMax);
  // A resumed battle's player gets its saved gauges, chain count, stock and stats back:
  // from the record handed in, else from its own record of the interim save's piece.
  if (bResuming) {
    // This has to stay the last step, or the resets above would wipe the restored gauges.
    RestorePlayerFromSnapshot(pActor, pSaved != nullptr ? *pSaved : GetActSnapshot().m_Image.aPlayer[dwPlayer]);
  }
}

// Chooses what the actor stands or sits on. A boatman gets a boat, or goes on as an ordinary
// officer if none can be launched; a player gets its own or a saved horse; anyone else rides only
// if the model or the job says so.
void SetupOfficerMount(CActData* pActor, const S_OFFICER_ENTRY* pEntry, uint32_t dwUnitType) {
  if (pActor == nullptr) return;
  if (pActor->m_nActKind == kActKindBoatman) {
    const float fPitch = pActor->m_fPitch;
    const float fYaw = pActor->m_fYaw;
    S_VECTOR4 vPos{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], pActor->m_vPos[3]};
    float fX = 0.0f;
    float fZ = 0.0f;
    // The seat offset is turned into world axes with the actor's yaw, and taken off the position
    // again when a saved crew is put back.
    TurnByYaw(kBoatSeat[0], kBoatSeat[2], fYaw, &fX, &fZ);
    if (IsResuming()) {
      // A saved crew stood on its seat: the boat is launched where the seat was taken from.
      vPos.x -= fX;
      vPos.y -= kBoatSeat[1];
      vPos.z -= fZ;
    }
    CStageBoatManager* pBoats = CStageBoatManager::Get();
    uint32_t dwBoat = 0;
    S_VECTOR4 vBoat{};
    S_VECTOR4 vBoatAngles{};
    // Both calls must succeed before the actor is changed, so a failed launch leaves its position
    // and motion as they were.
    if (pBoats != nullptr && pBoats->LaunchBoat(vPos, S_VECTOR4{fPitch, fYaw, pActor->m_fRoll, 0.0f}, &dwBoat) &&
        pBoats->GetBoatFrame(dwBoat, &vBoat, &vBoatAngles)) {
      pActor->m_bBoatIndex = static_cast<uint8_t>(dwBoat);
      pActor->m_dwActFlags |= kActFlagOnBoat;
      SetMotion(pActor, kMotionBoat);
      // The offset is worked out again with the boat's own yaw, which need not be the one asked
      // for. With a yaw of 0 and the boat at (100, 0, 500), the seat comes to (100, 50, 265).
      TurnByYaw(kBoatSeat[0], kBoatSeat[2], vBoatAngles.y, &fX, &fZ);
      const float vSeat[4] = {vBoat.x + fX, vBoat.y + kBoatSeat[1], vBoat.z + fZ, 1.0f};
      pActor->WarpTo(vSeat);
      pActor->SetActionAngle(vBoatAngles.y);
      // The low six bits hold the boat number and bit 0x40 is set beside them: boat 5 is stored as
      // 0x45.
      pActor->m_bShipSlot = static_cast<uint8_t>((dwBoat & 0x3fu) | 0x40u);
      return;
    }
    // No boat was had, so the actor becomes an officer and may still get a horse from the rules
    // below.
    pActor->m_nActKind = kActKindOfficer;
  }
  const int32_t nHorseRow = TypeWord(dwUnitType, S_UNIT_TYPE::kWordHorseRow);
  if (dwUnitType == kSpawnPlayerType1 || dwUnitType == kSpawnPlayerType2) {
    // Players get no horse on a special stage, not even a saved one.
    if (GetGameModeState().TestFlags(kModeFlagSpecialStage)) return;
    const uint32_t dwPlayer = dwUnitType - kSpawnPlayerType1;
    CActWorld* pWorld = World();
    CActPlayer* pPlayer = pWorld != nullptr ? &pWorld->m_aPlayer[dwPlayer] : nullptr;
    uint32_t dwIndex = kSpawnHorseNone;
    if (IsResuming() && pWorld != nullptr) {
      // On a resume the horses are looked up and not spawned, so the saved ones must already be in
      // the world. The horse being ridden and the horse the player owns are found separately and
      // may differ.
      if (CActHorse* pRidden = pWorld->FindHorseByOwnerB(static_cast<uint8_t>(dwPlayer))) MountHorse(pRidden, pActor);
      dwIndex = HorseIndexOf(pWorld->FindHorseByOwnerA(static_cast<uint8_t>(dwPlayer)));
    } else if (nHorseRow >= 0 && nHorseRow < static_cast<int32_t>(kPlainHorseRow)) {
      dwIndex = SpawnHorseFor(pActor, dwUnitType, static_cast<uint32_t>(nHorseRow));
    }
    // The index is kept only for the player's real slot; kSpawnHorseNone is stored, cut to 16
    // bits, when there is no horse.
    if (pPlayer == pActor) pPlayer->m_nHorseIndex = static_cast<uint16_t>(dwIndex);
    return;
  }
  // The cavalry model always rides. Others need a kind no higher than officer, an entry whose
  // m_wValue is 0, a class of at most 47 and a unit whose job has the mounted flag; if a link in
  // that chain is absent, the actor stays on foot.
  bool bRides = pActor->m_bUnitClass == kCavalryModel;
  if (!bRides && pActor->m_nActKind <= kActKindOfficer && pEntry != nullptr && pEntry->m_wValue == 0 &&
      pActor->m_bUnitClass <= kLastRidingClass) {
    const CBattleState* pState = GetActBattleState();
    const S_JOB_DATA* pJob = pState != nullptr && pEntry->m_dwUnit < kUnitCount
                                 ? GetJobData(pState->m_Unit[pEntry->m_dwUnit].m_dwJob)
                                 : nullptr;
    bRides = pJob != nullptr && pJob->m_abyFlag[kMountedJobFlag] != 0;
  }
  // A negative horse row is read as row 0, so a rider still asks for a horse.
  if (bRides) SpawnHorseFor(pActor, dwUnitType, static_cast<uint32_t>(std::max(nHorseRow, 0)));
}

void SpawnSiegeCrew(CActData* pEngine) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  CActWorld* pWorld = World();
  if (pEngine == nullptr || pMgr == nullptr || pWorld == nullptr) return;
  const int32_t nKind = pEngine->m_nActKind;
  // SpawnOfficerActor calls this for whatever it has spawned, so actors that are not siege engines
  // must pass through without effect.
  if (nKind < kActKindCatapult || nKind > kActKindBallista) return;
  const bool bRam = nKind == kActKindBatteringRam;
  // A battering ram takes four members and the other engines one; a group has no room for more
  // than four.
  const int16_t nSize = bRam ? 4 : 1;
  const uint32_t dwCrewModel = bRam ? kCrewModelRam : kCrewModelSingle;
  S_CARRIED_GROUP* pGroup = FindFreeSlot(pMgr->m_aCrewGroups);
  if (pGroup == nullptr) return;
  *pGroup = {};
  pGroup->bInUse = 1;
  // The group is tied to the engine before any member exists, so ReleaseSiegeCrew can find and
  // undo a half-made crew.
  pEngine->m_pCrew = pGroup;
  for (int16_t i = 0; i < nSize; ++i) {
    int16_t nNumber = -1;
    CActData* pMember = pWorld->AllocFurtherHuman(&nNumber);
    if (pMember == nullptr) {
      // A crew that cannot be made whole is not left half-made: no member stays live
      // outside a group.
      ReleaseSiegeCrew(pEngine);
      return;
    }
    pMember->Activate();
    pWorld->m_ActorList.Append(pMember);
    pMember->m_nOfficer = nNumber;
    SetActorModel(pMember, dwCrewModel, pEngine->m_bTypeD);
    SetActorMotionSet(pMember, kCrewMotionSet);
    pMember->m_abHeldObject[0] = pMember->m_abHeldObject[1] = static_cast<uint8_t>(kWeaponNumberNone);
    pMember->m_bHoldMode = kWeaponLevelPlain;
    AttachUnitWeapons(pMember, kWeaponNumberNone, kWeaponLevelPlain);
    pMember->m_fRefHeight = pEngine->m_fRefHeight;
    pMember->m_nActKind = kActKindFurther;
    pMember->m_dwActFlags |= kActFlagNoGroundStep;
    pGroup->apMember[i] = pMember;
    // The count grows with each finished member. If the third allocation fails it stands at 2, and
    // the release removes exactly those two.
    pGroup->nCount = static_cast<int16_t>(i + 1);
  }
  // The crew is placed only when complete, since the members were made without a position.
  PlaceArmsCrew(pEngine);
}

void ReleaseSiegeCrew(CActData* pEngine) {
  if (pEngine == nullptr) return;
  S_CARRIED_GROUP* pGroup = pEngine->m_pCrew;
  if (pGroup == nullptr) return;
  // The link is cut before any member is despawned, so a second call for the same engine during
  // the loop returns at once.
  pEngine->m_pCrew = nullptr;
  // The count is held to the four places of the member array, so a bad value cannot lead the loop
  // outside it.
  const int16_t nCount = std::clamp<int16_t>(pGroup->nCount, 0, 4);
  for (int16_t i = 0; i < nCount; ++i) {
    CActData* pMember = pGroup->apMember[i];
    pGroup->apMember[i] = nullptr;
    // A member that is the carrier itself would come back here without end.
    if (pMember == nullptr || pMember == pEngine) continue;
    DespawnActor(pMember);
  }
  *pGroup = {};
}

void ReleaseCarriedGroup(CActData* pActor) { ReleaseSiegeCrew(pActor); }

CActWeapon* SpawnStageWeapon(int32_t nNumber, const float (&vPosition)[4], const float (&vAngles)[4], uint32_t dwKind,
                             uint32_t dwLevel) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr) return nullptr;
  CActWeapon* pWeapon = TakeFreeWeapon(pWorld->m_aStageWeapon, kStageWeaponCount);
  if (pWeapon == nullptr) return nullptr;
  pWeapon->Activate();
  // The number is stored in 16 bits, and RemoveStageWeapon compares it with its full argument, so
  // it has to fit that range to be found again.
  pWeapon->m_nOfficer = static_cast<int16_t>(nNumber);
  // dwKind counts from flag A: 0 is flag A itself. The mask keeps the sum to the one byte that the
  // weapon stores.
  SetWeaponIdentity(pWeapon, (dwKind + kFlagWeaponModelA) & 0xffu, dwLevel);
  pWeapon->SetPosition(vPosition[0], vPosition[1], vPosition[2], vPosition[3]);
  pWeapon->m_fPitch = vAngles[0];
  pWeapon->m_fYaw = vAngles[1];
  pWeapon->m_fRoll = vAngles[2];
  pWeapon->m_fRotSpare = vAngles[3];
  return pWeapon;
}

void RemoveStageWeapon(int32_t nNumber) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr) return;
  for (CActWeapon& weapon : pWorld->m_aStageWeapon) {
    // Inactive slots are skipped because they may still carry an old number. The first match ends
    // the search, so one call removes at most one weapon.
    if (weapon.m_bActive == 0 || weapon.m_nOfficer != nNumber) continue;
    if (weapon.m_pModelObj != nullptr) {
      if (CActModelWorld* pModels = Models()) pModels->ReleaseModelObject(weapon.m_pModelObj);
      weapon.m_pModelObj = nullptr;
    }
    weapon.Deactivate();
    return;
  }
}

// Takes a horse slot, sets model, motions and place, then fills in its values. Null means no world
// or no slot; a horse that is returned is active and on the horse list but has no rider yet.
CActHorse* SpawnHorse(uint32_t dwType, float fYaw, const float (&vPosition)[4], int32_t nNumber) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr) return nullptr;
  int16_t nActor = -1;
  CActHorse* pHorse = pWorld->AllocHorseSlot(nNumber, &nActor);
  if (pHorse == nullptr) return nullptr;
  pHorse->Activate();
  pWorld->m_HorseList.Append(pHorse);
  // Types from 13 upwards have no table row and become the plain horse, with the fixed model and
  // the fixed values below.
  const S_HORSE_PARAM* pRow = dwType < kPlainHorseRow ? GetHorseParam(dwType) : nullptr;
  SetActorModel(pHorse, pRow != nullptr ? pRow->m_byModel : kPlainHorseModel, pRow != nullptr ? pRow->m_byVariant : 0);
  SetActorMotionSet(pHorse, kHorseMotionSet);
  // The horse's own actor number is stored, not nNumber; MountHorse works out the horse index from
  // it.
  pHorse->m_nOfficer = nActor;
  pHorse->m_nHorseRow = pRow != nullptr ? static_cast<uint8_t>(dwType) : kHorseRowNone;
  pHorse->m_nActKind = kActKindHorse;
  if (PlaceSpawnedActor(pHorse, vPosition, fYaw, false) == kPlaceSetMotion) SetMotion(pHorse, pHorse->m_nMotion);
  if (pRow == nullptr) {
    pHorse->m_fSpeedA = 20.0f;
    pHorse->m_fSpeedB = 12.0f;
    pHorse->m_fSpeedC = 10.0f;
    pHorse->m_nBaseValue = pHorse->m_nCurrentValue = 20;
    pHorse->m_nStamina = 300;
    pHorse->m_bGrade = 0;
  } else {
    const auto ability = [pRow](uint32_t i) { return static_cast<float>(pRow->m_wAbility[i]); };
    // An ability of 300 gives a speed of 15 for A and B, but 10.8 for C with its smaller factor. A
    // and B reach the limit of 50 at an ability of 1000.
    pHorse->m_fSpeedA = Clamp(0.05f * ability(0), 0.0f, kSpeedLimit);
    pHorse->m_fSpeedB = Clamp(0.05f * ability(1), 0.0f, kSpeedLimit);
    pHorse->m_fSpeedC = Clamp(0.036f * ability(3), 0.0f, kSpeedLimit);
    // The clamp to 500 comes before the narrowing to 16 bits, so a large table value cannot wrap
    // to a negative one.
    const int16_t nMax = static_cast<int16_t>(std::clamp(GetHorseSpeedValue(*pRow), 0, kHorseValueLimit));
    pHorse->m_nBaseValue = nMax;
    pHorse->m_nCurrentValue = nMax;
    pHorse->m_nStamina = static_cast<int16_t>(std::min<int32_t>(pRow->m_wAbility[2], kHorseValueLimit));
    pHorse->m_bGrade = std::min<uint8_t>(pRow->m_byByte2, 4);
  }
  return pHorse;
}

// Sets both ends of the link and starts the mounting motion. Earlier partners are not unlinked
// here, so pass a horse without a rider and a rider without a mount.
uint32_t MountHorse(CActHorse* pHorse, CActData* pRider) {
  if (pHorse == nullptr || pRider == nullptr) return kSpawnHorseNone;
  pHorse->m_pRider = pRider;
  pRider->m_pMount = pHorse;
  SetMotion(pRider, kMotionMount);
  // Counts from the first horse actor number, giving the horse index; this relies on m_nOfficer as
  // SpawnHorse stored it.
  return static_cast<uint32_t>(pHorse->m_nOfficer - kHorseActorFirst);
}

uint32_t SpawnHorseFor(CActData* pRider, uint32_t dwUnitType, uint32_t dwHorseType) {
  if (pRider == nullptr) return kSpawnHorseNone;
  // The horse appears at the rider's present place and heading, so the rider must be placed first.
  // The unit type serves as the horse's number.
  CActHorse* pHorse = SpawnHorse(dwHorseType, pRider->m_fYaw, pRider->m_vPos, static_cast<int32_t>(dwUnitType));
  if (pHorse == nullptr) return kSpawnHorseNone;
  return MountHorse(pHorse, pRider);
}

// Puts the saved horses back with their owners and lists the free ones. It has to run before a
// resumed player's mount is set up, which looks for these horses by owner.
void RestoreSavedHorses(const S_ACT_SNAPSHOT& snapshot) {
  CActWorld* pWorld = World();
  if (pWorld == nullptr) return;
  for (uint32_t r = 0; r < kSnapMountCount; ++r) {
    S_SNAP_MOUNT_RECORD mount{};
    // Records that cannot be read or that name no horse row are passed over, and the rest are
    // still restored.
    if (!ReadSnapMount(snapshot.aMount[r], &mount) || mount.byHorseRow >= kHorseRowNone) continue;
    CActHorse* pHorse = SpawnHorse(mount.byHorseRow, mount.fYaw, mount.vPos, mount.nHorseNumber);
    if (pHorse == nullptr) {
      // When no new horse could be made, one already in the world with the same number takes over
      // the saved owner values; if there is none, the record is dropped.
      const uint32_t dwIndex = pWorld->FindHorseByNumber(mount.nHorseNumber);
      if (dwIndex >= kWorldHorseCount) continue;
      pHorse = &pWorld->m_aHorse[dwIndex];
    }
    pHorse->m_abOwner[1] = mount.byRiderState;
    // The first two records belong to the players: record 0 or 1 writes its own index as the
    // owner.
    if (r < 2) pHorse->m_abOwner[0] = static_cast<uint8_t>(r);
    // A damaged save can name one horse twice: it is listed as free once.
    const CActList<CActHorse, 100>& free = pWorld->m_HorseList2;
    if (mount.byRiderState == kSnapRiderStateNone && std::find(free.begin(), free.end(), pHorse) == free.end()) {
      pWorld->m_HorseList2.Append(pHorse);
    }
  }
}

// --- the officer spawn ---------------------------------------------------------------------------

CActData* SpawnOfficerActor(uint32_t dwOfficer, const S_OFFICER_SPAWN_RECORD& record, uint32_t dwPlayer) {
  S_OFFICER_ENTRY* pEntry = OfficerEntry(dwOfficer);
  if (pEntry == nullptr) return nullptr;
  const uint32_t dwUnitType = pEntry->m_dwUnitType;
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  if (pType == nullptr) return nullptr;
  const uint32_t dwModel = static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordModel]);
  const int32_t nClass = pType->m_nWord[S_UNIT_TYPE::kWordKind];
  const uint32_t dwMotionSet = static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordMotionSet]);
  const CBattleState* pState = GetActBattleState();
  const S_TROOP* pTroop = nullptr;
  if (pEntry->m_dwUnit < kUnitCount) {
    // pState needs no test of its own: OfficerEntry gives an entry only when the battle state
    // exists.
    const uint32_t dwTroop = pState->m_Unit[pEntry->m_dwUnit].m_dwTroop;
    if (dwTroop < kTroopCount) pTroop = &pState->m_Troop[dwTroop];
  }
  const uint32_t dwLevel = pTroop != nullptr ? pTroop->m_dwLevel : 0;
  const uint32_t dwWeapon = record.m_dwWeapon;

  uint32_t dwVariant = pTroop != nullptr ? pTroop->m_dwVariant : 0;
  // The class rules replace the troop's variant. For named officer models the costume choice
  // further down replaces both, so the order of these steps matters.
  if (nClass == 9 || nClass == 11) dwVariant = 0;
  if (nClass == 10) dwVariant = 1;
  if (dwModel <= kLastNamedOfficerModel) {
    if (dwPlayer < 2) {
      dwVariant = PlayerCostume(dwPlayer);
    } else {
      // A computer officer on a player's model wears the costume that player does not.
      dwVariant = 0;
      const CModelDataMgr& models = CActResourceSet::Get().m_UnitModels;
      for (uint32_t p = 0; p < 2; ++p) {
        // A variant of 1 is chosen only if a player has this very model in costume 0; otherwise
        // the officer keeps 0.
        if (models.m_acPlayerModel[p] == static_cast<int8_t>(dwModel) && PlayerCostume(p) == 0) dwVariant = 1;
      }
    }
  }
  const int32_t nKind = dwModel == kCavalryModel ? kActKindCavalry : MapUnitClassToActorKind(nClass);

  CActData* pActor = AllocateActorSlot(static_cast<int32_t>(dwOfficer), nKind, dwPlayer);
  if (pActor == nullptr) return nullptr;
  SetActorModel(pActor, dwModel, dwVariant);
  // Game data without the player's model leaves the officer unseen in its own view.
  if (dwPlayer < 2 && pActor->m_pModelData == nullptr) {
    zeb2::DebugPrintf("actors: player %u's officer has no model (unit model %u is not in the game data); "
                      "it is not drawn\n",
                      dwPlayer + 1, dwModel);
  }
  // The motion set comes before the weapons, because attaching them restarts the holder's current
  // motion from that set.
  SetActorMotionSet(pActor, dwMotionSet);
  pActor->m_abHeldObject[0] = pActor->m_abHeldObject[1] = static_cast<uint8_t>(dwWeapon);
  pActor->m_bHoldMode = static_cast<uint8_t>(dwLevel);
  AttachUnitWeapons(pActor, dwWeapon, dwLevel);
  // An m_fEntering below 1 marks an officer still on its way in, so 0 means entering and 1 means
  // already in place.
  const bool bEntering = record.m_fEntering < 1.0f;
  const float vPos[4] = {record.m_vPos[0], record.m_vPos[1], record.m_vPos[2], 1.0f};
  // Placement decides the motion: kPlaceRestart starts the fall, kPlaceSetMotion the water
  // motions. Otherwise only an entering officer gets a new motion, and one already in place keeps
  // motion 0.
  switch (PlaceSpawnedActor(pActor, vPos, record.m_fHeading, bEntering)) {
    case kPlaceRestart:
      ChangeMotion(pActor, kMotionFall, 0.0f, 1.0e9f);
      break;
    case kPlaceSetMotion:
      SetMotion(pActor, bEntering ? kMotionEnterWater : kMotionSwim);
      break;
    default:
      if (bEntering) SetMotion(pActor, kMotionEnterGround);
      break;
  }
  // Follows placement because the first camera position is taken from the actor's anchor and
  // angles.
  if (dwPlayer < 2) BindPlayerToView(pActor, dwPlayer);
  SetupOfficerParams(pActor, pEntry, dwUnitType, record);
  // The kind has to be final before the next two calls, which read it to choose a boat, a horse or
  // a crew; a boatman without a boat is changed to an officer there.
  pActor->m_nActKind = nKind;
  // An entering officer gets neither boat nor horse at this point.
  if (!bEntering) SetupOfficerMount(pActor, pEntry, dwUnitType);
  SpawnSiegeCrew(pActor);
  return pActor;
}

void BindPlayerToView(CActData* pActor, uint32_t dwPlayer) {
  if (pActor == nullptr || dwPlayer > 1) return;
  pActor->m_dwActFlags |= dwPlayer == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
  CBattleViewSet* pSet = GetBattleViewSet();
  CView* pView = pSet != nullptr ? pSet->GetPlayerView(dwPlayer) : nullptr;
  CActWorld* pWorld = World();
  // Pad commands are tied only to the actor in the player's own slot. Another actor still gets the
  // flag and the camera.
  if (pWorld != nullptr && pActor == &pWorld->m_aPlayer[dwPlayer]) {
    SetActorCommandPlayer(&pWorld->m_aPlayer[dwPlayer], static_cast<int32_t>(dwPlayer), pView);
  }
  if (pView == nullptr) return;
  S_MATRIX44 mRotation;
  const S_VECTOR4 vAngles{pActor->m_fPitch, pActor->m_fYaw, pActor->m_fRoll, 0.0f};
  Matrix44FromEulerXYZ(&mRotation, &vAngles);
  // The offset is turned with the actor, so the eye starts behind and above it. With no rotation
  // and the anchor at the origin, the eye is at (0, 300, -500) and looks at (0, 150, 0).
  const S_VECTOR4 vBehind{0.0f, 300.0f, -500.0f, 0.0f};
  S_VECTOR4 vOffset{};
  Vec4TransformNormal(&vOffset, &mRotation, &vBehind);
  const float* a = pActor->m_vAnchorPos;
  pView->m_vEye = S_VECTOR4{a[0] + vOffset.x, a[1] + vOffset.y, a[2] + vOffset.z, 1.0f};
  pView->m_vTarget = S_VECTOR4{a[0], a[1] + 150.0f, a[2], 1.0f};
  // The angles are derived from the eye and target just set, and the matrices are updated after
  // them; keep this order.
  pView->SetAnglesFromTarget();
  pView->UpdateMatrices();
}

// --- removal ---------------------------------------------------------------------------------

bool RemoveFromActorList(CActList<CActData, 600>& list, const CActData* pActor) { return list.Remove(pActor); }

// Full removal of an actor, with its boat. The number on the boat is read and the model detached
// while the actor is still active, and the list entry goes last.
void DespawnActor(CActData* pActor) {
  if (pActor == nullptr) return;
  // A boat index of 0xff means no boat, so nothing is switched off for such a boatman.
  if (pActor->m_nActKind == kActKindBoatman && pActor->m_bBoatIndex != 0xff) {
    if (CStageBoatManager* pBoats = CStageBoatManager::Get()) pBoats->DisableBoat(pActor->m_bBoatIndex);
  }
  if (CActModelWorld* pModels = Models()) pModels->DetachActor(pActor);
  if (pActor->m_bActive != 0) pActor->Deactivate();
  if (CActWorld* pWorld = World()) RemoveFromActorList(pWorld->m_ActorList, pActor);
}

// Differs from DespawnActor in that it skips inactive actors and leaves a boatman's boat running.
void RemoveActorByNumber(int32_t nNumber) {
  CActWorld* pWorld = World();
  CActData* pActor = pWorld != nullptr ? pWorld->FindActorByNumber(nNumber) : nullptr;
  if (pActor == nullptr || pActor->m_bActive == 0) return;
  if (CActModelWorld* pModels = Models()) pModels->DetachActor(pActor);
  pActor->Deactivate();
  RemoveFromActorList(pWorld->m_ActorList, pActor);
}

void RemoveExtraActor(int32_t nNumber) {
  CActWorld* pWorld = World();
  CActData* pActor = pWorld != nullptr ? pWorld->FindActorByNumber(nNumber) : nullptr;
  if (pActor != nullptr) DespawnActor(pActor);
}


// Returns true once the actor's defeat or respite has been dealt with in this call. pbRemoved then
// tells the caller whether the actor has left the list; it is not written when the result is
// false.
bool CheckActorRemoval(CActionMgrState& mgr, CActData* pActor, bool* pbRemoved) {
  bool bRemoved = false;
  const bool bBattle = GetActBattleState() != nullptr;
  if (pActor->IsDefeatDone()) {
    if (mgr.m_pModelWorld != nullptr) {
      mgr.m_pModelWorld->StartRemovalFade(pActor, GetGameModeState().TestFlags(kGameModeFlagTwoPlayers), bBattle);
    }
    if (bBattle) {
      const int32_t nNumber = pActor->m_nOfficer;
      // Further humans have no officer entry to withdraw and are despawned directly; officer
      // numbers go through WithdrawOfficer, which may leave the actor in place. A negative number
      // does neither.
      if (nNumber >= kFurtherActorFirst && nNumber < kFurtherActorFirst + static_cast<int32_t>(kFurtherActorCount)) {
        RemoveExtraActor(nNumber);
      } else if (nNumber >= 0) {
        WithdrawOfficer(static_cast<uint32_t>(nNumber));
      }
      // The walk stays on this list place only when the actor really left it: a
      // protected officer, or no AI to withdraw it, leaves it listed, and the walk
      // would meet it again without end.
      bRemoved = !IsOnActorList(pActor);
    }
    if (pbRemoved != nullptr) *pbRemoved = bRemoved;
    return true;
  }
  if (pActor->m_fRespiteTimer > 0.0f) {
    // Counts down to exactly 0 and acts in the frame that gets there: with 0.5 left and a step of
    // 1 the vanishing happens now. A timer already at 0 never enters this branch, so it happens
    // once.
    pActor->m_fRespiteTimer = std::max(pActor->m_fRespiteTimer - GetActFrameStep(), 0.0f);
    if (pActor->m_fRespiteTimer > 0.0f) return false;
    // This point 100 above the actor is the fallback. When the model's nodes are complete, the
    // translation of node 1 replaces it, so the effect follows the pose.
    float vPoint[4] = {pActor->m_vPos[0], pActor->m_vPos[1] + 100.0f, pActor->m_vPos[2], 1.0f};
    CModelObj* pEntry = pActor->m_pModelObj;
    if (pEntry != nullptr && (pEntry->m_wFlags & kEntryNodesComplete) != 0) {
      if (const S_MATRIX44* pNode = CModelObjectPair(pEntry).GetNodeMatrix(1)) {
        vPoint[0] = pNode->m[12];
        vPoint[1] = pNode->m[13];
        vPoint[2] = pNode->m[14];
      }
      // Both fades are zeroed in the same step that launches the vanish effect.
      pEntry->m_afFade[0] = pEntry->m_afFade[1] = 0.0f;
    }
    FireActorBullet(kVanishBulletType, pActor->GetSideRecordValue(0), pActor->GetSide(0), vPoint, kSpawnNoDirection);
    if (bBattle) {
      if (pActor->m_nOfficer >= 0) OnOfficerVanished(static_cast<uint32_t>(pActor->m_nOfficer));
      // The list is asked again after the callback, for the same reason as above: only a real
      // departure lets the walk stay at this place.
      bRemoved = !IsOnActorList(pActor);
    }
    if (pbRemoved != nullptr) *pbRemoved = bRemoved;
    return true;
  }
  return false;
}
