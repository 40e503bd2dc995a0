// What the battle HUD asks of the layers above it: the battle AI tells where the
// players stand (a siege object, a special stage object) and how strong a base is;
// the actors tell whose officer entry an actor is, its life, whether it is shown and
// where its head is; the views give their cameras' matrices; the post effects take
// the announcement's requests. All sit above the 2D layer, so they implement these
// interfaces and register them at start-up. Unregistered, a player stands at no siege
// target and no stage object, a base has strength 0, an actor is not there, a view
// does not exist and a post-effect request goes nowhere; the debug output says so
// once per kind of call.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

// "None" values of the answers.
constexpr uint32_t kHudNoSidePlan = 3;
constexpr uint32_t kHudNoBase = 20;
constexpr uint32_t kHudNoBaseObject = 4;
constexpr uint32_t kHudNoStageObject = 2;
constexpr uint32_t kHudNoSide = 3;
constexpr uint32_t kHudNoOfficerEntry = 150;
constexpr uint32_t kHudNoActorState = 0xffffffffu;
// Post-effect request slots per view, and the index of a request that names none.
constexpr uint32_t kHudPostEffectSlots = 6;
constexpr int32_t kHudPostEffectNoIndex = -1;

// A player's siege target: a side plan whose rectangle holds the player's actor, or a
// base and the index of its siege object there.
struct S_HUD_SIEGE_TARGET {
  uint32_t m_dwSidePlan = kHudNoSidePlan;  // 0 to 2
  uint32_t m_dwBase = kHudNoBase;          // 0 to 19
  uint32_t m_dwObject = kHudNoBaseObject;  // 0 to 3
};

// One of the stage's two special objects (a drawbridge, a gate) that a player stands at.
struct S_HUD_STAGE_OBJECT {
  uint32_t m_dwIndex = kHudNoStageObject;  // 0 or 1
  uint32_t m_dwSide = kHudNoSide;          // the side holding it
  int32_t m_nValue = 0;
  int32_t m_nMax = 1;  // at least 1
};

class IHudAiServices {
 public:
  virtual ~IHudAiServices() = default;

  // True when player 0 or 1 stands in the rectangle of a side plan in use or at a
  // base's siege object; *pTarget keeps its none values for what does not apply.
  virtual bool FindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) = 0;
  // True when the player stands at one of the stage's special objects that exists.
  virtual bool FindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) = 0;
  // The base's strength as the AI computes it.
  virtual int32_t GetBaseStrength(uint32_t dwBase) = 0;
  // The current value and the maximum (at least 1) of a base's siege object, as whole
  // numbers; the AI reads them from the stage that holds the object.
  virtual void GetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) = 0;
};

// An actor's life block: maximum, current, and the life just before the latest damage.
struct S_HUD_LIFE {
  float m_fLifeMax = 0.0f;
  float m_fLife = 0.0f;
  float m_fLifePrev = 0.0f;
};

// What a player's status gauges and hit counter show, copied from the player's actor.
// Values are the actor's own; the HUD clamps them.
constexpr uint32_t kHudTimedEffects = 5;
struct S_HUD_PLAYER_STATE {
  float m_fLifeMax = 1.0f;
  float m_fLife = 0.0f;
  float m_fGaugeMax = 1.0f;  // the bar gauge
  float m_fGauge = 0.0f;
  float m_fLevelGauge = 0.0f;  // the charge gauge and its level byte
  int32_t m_nLevel = 0;
  float m_afEffectDuration[kHudTimedEffects] = {};
  float m_afEffectRemaining[kHudTimedEffects] = {};
  float m_fSpecialDuration = 0.0f;  // the special-attack timer
  float m_fSpecialRemaining = 0.0f;
  int32_t m_nSpecialState = 0;
  int32_t m_nStockSlots = 0;
  int32_t m_nStocks = 0;
  int32_t m_nHitCount = 0;
  uint32_t m_dwCharacter = 0;  // the portrait's character number
};

// One drawn character model of a view, as the name tags read it.
struct S_HUD_CHARACTER {
  uint32_t m_dwActor = 0;
  uint32_t m_dwKind = 0;                          // actor kind; 7 and above are not people
  uint32_t m_dwOfficerEntry = kHudNoOfficerEntry;  // kHudNoOfficerEntry when none
  bool m_bHidden = false;                          // the model's hide flag
  bool m_bVisible = false;                         // the model shows in a view
  bool m_bHasHead = false;                         // m_vHead holds node 22 of the model
  float m_fWeight = 0.0f;                          // the model's weight for the view
  float m_fDistance = 0.0f;                        // its distance value for the view
  S_VECTOR4 m_vHead{};
  float m_fLife = 0.0f;
  float m_fLifeMax = 0.0f;
};

// A player's riderless horse as its marker reads it.
struct S_HUD_HORSE_MARKER {
  S_VECTOR4 m_vPoint{};     // the world point of the horse's marker node
  bool m_bDrawn = false;    // the horse's model is among the view's drawn models
  bool m_bVisible = false;  // and it shows
};

// Called once per drawn character; the context is the caller's.
using PFN_HUD_CHARACTER = void (*)(const S_HUD_CHARACTER& character, void* pContext);

class IHudActorServices {
 public:
  virtual ~IHudActorServices() = default;

  // The officer entry (0 to 149) of the live actor with the number; kHudNoOfficerEntry
  // when no such actor is in play or it is not an officer.
  virtual uint32_t GetActorOfficerEntry(uint32_t dwActor) = 0;
  // The live actor's life block; false (and *pLife untouched) when there is none.
  virtual bool GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) = 0;
  // The live actor's active flag; false when there is none.
  virtual bool IsActorActive(uint32_t dwActor) = 0;
  // The live actor's state number; kHudNoActorState when there is none.
  virtual uint32_t GetActorStateNumber(uint32_t dwActor) = 0;
  // True when the live actor has a model entry and that entry is shown.
  virtual bool IsActorModelVisible(uint32_t dwActor) = 0;
  // The world position of node 22 (the head) of the live actor's model; false when it
  // has no model or the model has no node matrices.
  virtual bool GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) = 0;
  // The status of player 0 or 1's actor; false (and *pState untouched) when the player
  // has no actor.
  virtual bool GetPlayerHudState(uint32_t /*dwPlayer*/, S_HUD_PLAYER_STATE* /*pState*/) { return false; }
  // Calls pfn for each character model drawn in view 0 or 1, in the actor manager's
  // order; nothing there calls nothing.
  virtual void ForEachHudCharacter(uint32_t /*dwView*/, PFN_HUD_CHARACTER /*pfn*/, void* /*pContext*/) {}
  // Player 0 or 1's own horse when it has no rider, seen from view 0 or 1; false (and
  // *pMarker untouched) without one.
  virtual bool GetPlayerHorseMarker(uint32_t /*dwPlayer*/, uint32_t /*dwView*/, S_HUD_HORSE_MARKER* /*pMarker*/) {
    return false;
  }
};

// The matrices of one 3D view's camera for this frame.
struct S_HUD_VIEW_MATRICES {
  S_MATRIX44 m_mViewProjection;  // world to clip space
  S_MATRIX44 m_mWorldToScreen;   // world to device pixels of the view
  S_MATRIX44 m_mBillboard;       // turns a flat board to face the camera
};

// One view's screen size in pixels and its camera's turn.
struct S_HUD_VIEW_CAMERA {
  float m_fWidth = 0.0f;
  float m_fHeight = 0.0f;
  float m_fYaw = 0.0f;         // the camera's yaw in radians
  S_MATRIX44 m_mBillboard{};   // turns a flat board to face the camera
};

class IHudViewServices {
 public:
  virtual ~IHudViewServices() = default;

  // The camera of view 0 or 1; false (and *pCamera untouched) when the view does not
  // exist.
  virtual bool GetViewCamera(uint32_t /*dwView*/, S_HUD_VIEW_CAMERA* /*pCamera*/) { return false; }
  // The live progress ratio and state of the stage's moving gimmick k; false when
  // there is none.
  virtual bool GetStageGimmickProgress(uint32_t /*k*/, float* /*pfRatio*/, int32_t* /*pnState*/) { return false; }

  // The matrices of view 0 or 1; false (and *pMatrices untouched) when the view does
  // not exist.
  virtual bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) = 0;
};

// The custom post effects' request slots: six per view, each an enabled flag, an index
// and a value.
class IHudEffectServices {
 public:
  virtual ~IHudEffectServices() = default;

  // Writes request slot dwSlot (0 to 5) of view dwView (0 or 1).
  virtual void SetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex,
                                    float fValue) = 0;
  // Every request of both views disabled, index none, value 0.
  virtual void ResetPostEffectRequests() = 0;
};

void RegisterHudAiServices(IHudAiServices* pServices);
IHudAiServices* GetHudAiServices();
void RegisterHudActorServices(IHudActorServices* pServices);
IHudActorServices* GetHudActorServices();
void RegisterHudViewServices(IHudViewServices* pServices);
IHudViewServices* GetHudViewServices();
void RegisterHudEffectServices(IHudEffectServices* pServices);
IHudEffectServices* GetHudEffectServices();

// Calls through the registered services, with the none answers above when nothing is
// registered. A player outside 0 and 1 stands nowhere.
bool HudFindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget);
bool HudFindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject);
int32_t HudGetBaseStrength(uint32_t dwBase);
// Without the services: value 0, maximum 1.
void HudGetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax);
uint32_t HudGetActorOfficerEntry(uint32_t dwActor);
// Without the actors, or for a number no live actor has: no life, not active, no
// state, not visible, no head point.
bool HudGetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife);
bool HudIsActorActive(uint32_t dwActor);
uint32_t HudGetActorStateNumber(uint32_t dwActor);
bool HudIsActorModelVisible(uint32_t dwActor);
bool HudGetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead);
// Without the actors, or for a player other than 0 and 1: false, *pState untouched.
bool HudGetPlayerState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState);
// Without the views, or for a view other than 0 and 1: false.
bool HudGetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices);
// Without the actors nothing is called back and no horse is there.
void HudForEachCharacter(uint32_t dwView, PFN_HUD_CHARACTER pfn, void* pContext);
bool HudGetPlayerHorseMarker(uint32_t dwPlayer, uint32_t dwView, S_HUD_HORSE_MARKER* pMarker);
// Without the views, or for a view other than 0 and 1: false.
bool HudGetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* pCamera);
// Without the views: false.
bool HudGetStageGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState);
// Without the post effects, or out of range: nothing.
void HudSetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex, float fValue);
void HudResetPostEffectRequests();
