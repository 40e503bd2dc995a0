// What every part of the actor code shares of the battle's actor manager: the worlds
// and lists it owns (the actor, model and bullet worlds, the reserve with its
// afterimage trails, the carried groups, the area markers, the boat-sinking list, the
// weapon-node records, contacts, cloth sway, tactics and the bombardment area), the
// frame clock and the camera cut-in, and the switches every actor timer and rule reads
// (the battle-state link, the frame step, the battle switch). The manager itself
// (actor/action_mgr.h) sits at the top of the library and adds its lifetime and the
// frame's entry points; the parts below it read and write these members only. Members
// are laid out in the order other code relies on; the ones whose owners are not built
// yet are held as pointers that stay null.
#pragma once

#include <cstdint>

#include "actor/core/model_obj.h"

class CActWorld;
class CActReserve;
class CActModelWorld;
class CBulletWorld;
class CActResourceSet;
class CActData;
class CBattleState;
class CActBlobShadows;
class CActTechPool;
struct S_ACTOR_CONTACTS;
struct S_ATTACK_HIT_WORK;
struct S_CLOTH_SWAY;
struct S_BOMBARD_AREA;

// A group of actors carried by one actor (a siege engine's crew), released with it.
struct S_CARRIED_GROUP {
  CActData* apMember[4];
  int16_t nCount;
  uint8_t bInUse;
};
inline constexpr uint32_t kCarriedGroupCount = 30;
inline constexpr uint32_t kActWeaponNodeRecords = 15;

// A keep-out zone that the movement step tests.
struct S_AREA_MARKER {
  float vPos[4];
  float fAngle;
  uint8_t bId;
  uint8_t bKind;
  uint8_t bActive;
};
inline constexpr uint32_t kAreaMarkerCount = 7;

// A boat that sinks: it goes down one unit a frame for 300 frames, then is released.
struct S_BOAT_SINK {
  uint8_t bActive;
  uint8_t bBoat;  // 0xff none
  uint8_t abySpare[2];
  float fTime;  // frames
};
static_assert(sizeof(S_BOAT_SINK) == 8);
inline constexpr uint32_t kBoatSinkCount = 10;

class CActionMgrState {
 public:
  CActionMgrState(const CActionMgrState&) = delete;
  CActionMgrState& operator=(const CActionMgrState&) = delete;

  // Clears the carried groups (members, counts and in-use flags).
  void ClearCarriedGroups();
  // Every area marker inactive.
  void ClearAreaMarkers();
  // Takes the first inactive marker for the position, angle, id and kind; nothing when
  // an active marker has the id or all seven are active.
  void AddAreaMarker(const float (&vPos)[4], float fAngle, uint8_t bId, uint8_t bKind);
  // Every active marker with the id becomes inactive.
  void RemoveAreaMarker(uint8_t bId);

  CActResourceSet* m_pResourceSet = nullptr;
  CActWorld* m_pActWorld = nullptr;
  CActModelWorld* m_pModelWorld = nullptr;
  CBulletWorld* m_pBulletWorld = nullptr;
  S_CARRIED_GROUP m_aCrewGroups[kCarriedGroupCount] = {};
  CActReserve* m_pReserve = nullptr;
  S_AREA_MARKER m_aAreaMarkers[kAreaMarkerCount] = {};
  float m_fCutInTime = 0.0f;
  uint8_t m_nCutInKind = 4;
  float m_fFrameClock = 0.0f;
  float m_afPlayerCamDist[2] = {};
  uint8_t m_bUpdating = 0;
  S_BOAT_SINK m_aBoatSink[kBoatSinkCount] = {};
  // The view being culled: six planes (a, b, c, d), unnormalised.
  float m_afFrustum[24] = {};
  CActBlobShadows* m_pBlobShadows = nullptr;
  // The loose-node records of the held weapons (cords and chains), handed out by the
  // weapon set-up; all free here.
  S_WEAPON_NODE_RECORD m_aWeaponNodes[kActWeaponNodeRecords] = {};
  // The contact record; its quadtree block comes with the manager's battle buffers.
  S_ACTOR_CONTACTS* m_pContacts = nullptr;
  // The attack-hit pass's work record.
  S_ATTACK_HIT_WORK* m_pHitWork = nullptr;
  // The wind the cloth of every model sways by.
  S_CLOTH_SWAY* m_pClothSway = nullptr;
  // The tactic actors.
  CActTechPool* m_pTechList = nullptr;
  S_BOMBARD_AREA* m_pBombardArea = nullptr;
  // Set by the manager's Create: the members above are this manager's to free.
  uint8_t m_bOwnsMembers = 0;

 protected:
  // Only the manager (CActionMgr) is made; these members are its first part.
  CActionMgrState() = default;
  ~CActionMgrState() = default;
};

// The battle's manager while one exists, else the menus' (null when neither is set).
CActionMgrState* GetActiveActionMgrState();
// The battle's manager (null outside a battle) and the menus' manager; the manager's
// own setters (SetBattleActionMgr, SetInterfaceActionMgr) store them here.
void SetBattleActionMgrState(CActionMgrState* pMgr);
void SetInterfaceActionMgrState(CActionMgrState* pMgr);

// 0 for player 0's actor (flag bit 0), 1 for player 1's (flag bit 1), else 2.
uint32_t GetActorPlayerIndex(const CActData* pActor);

// The battle-state link: the battle's CBattleState while a battle is loaded, null in
// menu scenes. Many actor steps test it to tell a battle from a menu scene.
CBattleState* GetActBattleState();
void SetActBattleState(CBattleState* pState);

// The frame step every actor timer, clock and motion advances by (1.0).
float GetActFrameStep();
void SetActFrameStep(float fStep);

// The battle-running switch: set by the manager's battle start, cleared by a menu
// scene's start.
bool IsActBattleRunning();
void SetActBattleRunning(bool bRunning);
