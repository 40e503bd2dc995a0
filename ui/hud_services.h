// What the battle HUD asks of the layers above it: the battle AI tells where the
// players stand (a siege object, a special stage object) and how strong a base is,
// and the actors tell whose officer entry an actor is. Both sit above the 2D layer,
// so they implement these interfaces and register them at start-up. Unregistered, a
// player stands at no siege target and no stage object, a base has strength 0 and an
// actor has no officer entry; the debug output says so once per kind of call.
//
// Main thread only.
#pragma once

#include <cstdint>

// "None" values of the answers.
constexpr uint32_t kHudNoSidePlan = 3;
constexpr uint32_t kHudNoBase = 20;
constexpr uint32_t kHudNoBaseObject = 4;
constexpr uint32_t kHudNoStageObject = 2;
constexpr uint32_t kHudNoSide = 3;
constexpr uint32_t kHudNoOfficerEntry = 150;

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

class IHudActorServices {
 public:
  virtual ~IHudActorServices() = default;

  // The officer entry (0 to 149) of the live actor with the number; kHudNoOfficerEntry
  // when no such actor is in play or it is not an officer.
  virtual uint32_t GetActorOfficerEntry(uint32_t dwActor) = 0;
};

void RegisterHudAiServices(IHudAiServices* pServices);
IHudAiServices* GetHudAiServices();
void RegisterHudActorServices(IHudActorServices* pServices);
IHudActorServices* GetHudActorServices();

// Calls through the registered services, with the none answers above when nothing is
// registered. A player outside 0 and 1 stands nowhere.
bool HudFindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget);
bool HudFindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject);
int32_t HudGetBaseStrength(uint32_t dwBase);
// Without the services: value 0, maximum 1.
void HudGetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax);
uint32_t HudGetActorOfficerEntry(uint32_t dwActor);
