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
};

// The matrices of one 3D view's camera for this frame.
struct S_HUD_VIEW_MATRICES {
  S_MATRIX44 m_mViewProjection;  // world to clip space
  S_MATRIX44 m_mWorldToScreen;   // world to device pixels of the view
  S_MATRIX44 m_mBillboard;       // turns a flat board to face the camera
};

class IHudViewServices {
 public:
  virtual ~IHudViewServices() = default;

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
// Without the views, or for a view other than 0 and 1: false.
bool HudGetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices);
// Without the post effects, or out of range: nothing.
void HudSetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex, float fValue);
void HudResetPostEffectRequests();
