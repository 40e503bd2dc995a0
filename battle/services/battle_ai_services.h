// What the battle state uses of the battle AI: the reaction to the end of the battle
// time, the route search's state and row rebuild that the area grid's route
// distances read, the runtime events and reactions of a player's KO milestone and of
// a troop called toward a player, the AI records of units and troops, the navigation
// cells, and the officer action AI that drives a spawned officer. The AI sits above
// the battle state, so it implements this interface and registers it at start-up;
// until then GetBattleAiServices() is null and the calls below do nothing and say so
// in the debug output.
#pragma once

#include <cstdint>

struct S_TROOP_TEMPLATE;

// Node numbers of 128 or more name no node.
constexpr uint8_t kRouteNodeNone = 128;

// The route search's choice of the current route rows.
struct S_ROUTE_SEARCH_STATE {
  // The next source nodes the search still has to build, open links then all links;
  // 128 or more: that table is complete.
  uint8_t m_abyBlockedNode[2] = {kRouteNodeNone, kRouteNodeNone};
  uint8_t m_byReady = 0;      // not 0: the published route rows are current
  uint8_t m_byAlternate = 0;  // always 0: the search keeps no alternate tables
};

// What a unit's AI record tells the battle rules.
struct S_UNIT_AI_VIEW {
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // where the AI has the unit now
  uint32_t m_dwAreaNode = kRouteNodeNone;
  uint32_t m_dwFlags = 0;
};
// The unit may get its members at a scattered place around it.
constexpr uint32_t kUnitAiFlagScatterSpawn = 1u << 1;

// Bits of a troop's AI flag word.
constexpr uint32_t kTroopAiFlagBit1 = 1u << 1;  // read by the troop call's choice of announcement
constexpr uint32_t kTroopAiFlagHalted = 1u << 16;
constexpr uint32_t kTroopAiFlagSentToPlayer = 1u << 19;

// A scripted order for the battle message queue (message kind 7).
struct S_SCRIPTED_ORDER {
  uint32_t m_dwTroop = 80;
  uint32_t m_dwOrder[2] = {0, 0};
  uint32_t m_dwTarget = 80;  // 80 = none
  uint8_t m_byValue = 100;
  uint8_t m_byArea = 128;  // 128 = none
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwLifetime = 18000;  // frames
};

// No side defeated the officer.
constexpr uint32_t kNoDefeater = 150;

class IBattleAiServices {
 public:
  virtual ~IBattleAiServices() = default;

  // The battle clock reached its time limit: halt every computer officer (which posts
  // game-mode flag bit 2) and queue the event that decides the time-up outcome.
  virtual void OnBattleTimeUp() = 0;
  // The route search's current state.
  virtual S_ROUTE_SEARCH_STATE GetRouteSearchState() = 0;
  // Recomputes a node's route rows over all of its links.
  virtual void BuildAllLinksRow(uint32_t dwSourceNode) = 0;

  // A player's KO count reached a new hundred; dwValue is that hundred times 100.
  // Builds and queues the runtime event that announces it.
  virtual void PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue) = 0;
  // The side AI's reaction to a player's KO milestone.
  virtual void OnPlayerKoMilestone(uint32_t dwPlayer) = 0;
  // A troop was called toward a player with an announcement mode 0 to 4.
  virtual void AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer) = 0;

  // Whether the AI's battle world exists.
  virtual bool HasBattleWorld() = 0;
  // The unit's AI record; false when there is none.
  virtual bool GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut) = 0;
  // Refreshes the unit's flags and troop links after one of its members was defeated.
  virtual void UpdateUnitAiState(uint32_t dwUnit) = 0;
  // A place the AI proposes for a member of the unit that gets a body in the officer
  // entry; false when it proposes none.
  virtual bool ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4]) = 0;
  // Whether the 250-unit navigation cell (x, z) is marked blocked.
  virtual bool IsNavCellBlocked(uint32_t dwX, uint32_t dwZ) = 0;
  // Starting at a random officer (one draw of the game generator), the position of the
  // first officer that qualifies as a target for the side near the incoming position,
  // which the answer overwrites; false when none. An AI that does not provide it finds
  // no target.
  virtual bool PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]) {
    (void)dwSide, (void)vPosition;
    return false;
  }

  // The troop AI record of troop 0 to 79: its flag word, bits set into it, and the
  // troop it stands for (80 = none).
  virtual uint32_t GetTroopAiFlags(uint32_t dwTroop) = 0;
  virtual void SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) = 0;
  virtual uint32_t GetTroopAiTroop(uint32_t dwTroop) = 0;

  // The officer action AI: starts the record of the unit's newly spawned officer,
  // stops the record of an officer whose body is removed.
  virtual void StartOfficerAi(uint32_t dwUnit) = 0;
  virtual void StopOfficerAi(uint32_t dwEntry) = 0;
  // Sets the actor's mode byte (1 to 3 from the troop's flags).
  virtual void SetActorModeByte(uint32_t dwActor, uint32_t dwMode) = 0;

  // The troop operations the event script orders. An AI that does not provide them
  // changes nothing.
  //
  // The troop AI flag bits cleared.
  virtual void ClearTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) { (void)dwTroop, (void)dwBits; }
  virtual void PostScriptedOrder(const S_SCRIPTED_ORDER& order) { (void)order; }
  // Deploys (stored set-up) or places the troop, at the position or, when null, where
  // it stands.
  virtual void DeployTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) { (void)dwTroop, (void)pvPosition; }
  virtual void PlaceTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) { (void)dwTroop, (void)pvPosition; }
  virtual void ChangeTroopSide(uint32_t dwTroop, uint32_t dwSide) { (void)dwTroop, (void)dwSide; }
  virtual void WithdrawTroopMembers(uint32_t dwTroop) { (void)dwTroop; }
  virtual void FinishSidePlan(uint32_t dwPlan) { (void)dwPlan; }
  virtual void WeakenUnit(uint32_t dwUnit, uint32_t dwPercent) { (void)dwUnit, (void)dwPercent; }
  virtual void WeakenOfficer(uint32_t dwEntry, uint32_t dwPercent) { (void)dwEntry, (void)dwPercent; }
  virtual void ResetUnitAfterMove(uint32_t dwUnit) { (void)dwUnit; }
  // An officer taken out: the defeating officer (kNoDefeater for none), the defeated,
  // whether it was attached and whether it withdrew.
  virtual void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) {
    (void)dwDefeater, (void)dwDefeated, (void)bAttached, (void)bWithdrawn;
  }
  virtual void DropOfficerItem(uint32_t dwEntry) { (void)dwEntry; }
  // The actors' removal of a downed officer: the officer leaves the battle (counted as
  // withdrawn unless already defeated) and its item is dropped; false when the officer
  // is protected (a player's own character). An AI that does not provide it removes
  // nobody.
  virtual bool WithdrawOfficer(uint32_t dwEntry) {
    (void)dwEntry;
    return false;
  }
  // The officer's body has vanished from the field after its countdown.
  virtual void OnOfficerVanished(uint32_t dwEntry) { (void)dwEntry; }
  // The route search's rows and the battle world's route-query cache are stale.
  virtual void InvalidateRouteSearch() {}

  // What the battle set-up and the battle rules' frame ask of the AI. An AI that does
  // not provide them sets up nothing and runs no task.
  //
  // Sets up the AI record of a scenario troop (and its units) from its definition.
  virtual void SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition, uint32_t dwArg1,
                            uint32_t dwArg2, uint32_t dwArg3) {
    (void)dwTroop, (void)dwSide, (void)definition, (void)dwArg1, (void)dwArg2, (void)dwArg3;
  }
  // The periodic tasks of a troop, a base and a side plan (once a second each).
  virtual void RunTroopTask(uint32_t dwTroop) { (void)dwTroop; }
  virtual void RunBaseTask(uint32_t dwBase) { (void)dwBase; }
  virtual void RunSidePlanTask(uint32_t dwPlan) { (void)dwPlan; }
  // The players' battle step, once a play frame.
  virtual void StepBattlePlayers() {}
  // Queues the runtime event that shows a battle message (37 or 38); false when the
  // message queue is full.
  virtual bool PostBattleMessageEvent(uint32_t dwMessage) { (void)dwMessage; return false; }
  // The route search back to its start state (no blocked pair, node tables cleared,
  // not ready) with an empty route-query cache.
  virtual void ResetRouteSearch() {}
  // A unit's AI record reset for a fresh start.
  virtual void ResetUnitAi(uint32_t dwUnit) { (void)dwUnit; }

  // The battle rules' requests of the troop and side AI. An AI that does not provide
  // them refuses every announcement, deploys no reserve and posts no claim.
  //
  // Offers a troop's announcement (message number) to the battle message queue; false
  // when the queue refuses it.
  virtual bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) {
    (void)dwTroop, (void)dwMessage;
    return false;
  }
  // Brings a reserve troop into the battle led by the unit, with an announcement.
  virtual bool DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit) {
    (void)dwTroop, (void)dwLeaderUnit;
    return false;
  }
  // Builds and queues the runtime event of a base claim: the claiming officer's troop,
  // the base and a troop of the base's side (80 = none).
  virtual void PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop) {
    (void)dwTroop, (void)dwBase, (void)dwPickedTroop;
  }
};

void RegisterBattleAiServices(IBattleAiServices* pServices);
IBattleAiServices* GetBattleAiServices();

// Calls through the registered services; without them nothing happens (the state query
// answers "no blocked pair, not ready") and the debug output says so.
void OnBattleTimeUp();
S_ROUTE_SEARCH_STATE GetRouteSearchState();
void BuildAllLinksRow(uint32_t dwSourceNode);

// Without the AI: no event is posted and no reaction happens; there is no battle world
// and no unit AI record; no navigation cell is blocked; a troop's AI flags read 0 and
// its AI troop 80; the officer AI and the mode byte are left alone.
void PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue);
void OnPlayerKoMilestone(uint32_t dwPlayer);
void AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer);
bool HasBattleWorld();
bool GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut);
void UpdateUnitAiState(uint32_t dwUnit);
bool ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4]);
bool IsNavCellBlocked(uint32_t dwX, uint32_t dwZ);
// Without the AI no target is found (false, the position left alone).
bool PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]);
uint32_t GetTroopAiFlags(uint32_t dwTroop);
void SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits);
uint32_t GetTroopAiTroop(uint32_t dwTroop);
void StartOfficerAi(uint32_t dwUnit);
void StopOfficerAi(uint32_t dwEntry);
void SetActorModeByte(uint32_t dwActor, uint32_t dwMode);

// The set-up's and the battle rules' calls. Without the AI nothing is set up, run,
// posted (false) or reset, and the debug output says so (once for
// the calls made every frame or second).
void SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition, uint32_t dwArg1,
                  uint32_t dwArg2, uint32_t dwArg3);
// The scheduler callbacks of the troop, base and side-plan tasks.
void TroopTask(uint32_t dwTroop);
void BaseTask(uint32_t dwBase);
void SidePlanTask(uint32_t dwPlan);
void StepBattlePlayers();
bool PostBattleMessageEvent(uint32_t dwMessage);
void ResetRouteSearch();
void ResetUnitAi(uint32_t dwUnit);
void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn);
void DropOfficerItem(uint32_t dwEntry);
// Without the AI nobody is withdrawn (false) and no vanish is noticed.
bool WithdrawOfficer(uint32_t dwEntry);
void OnOfficerVanished(uint32_t dwEntry);
void ResetUnitAfterMove(uint32_t dwUnit);
// Without the AI no announcement is taken (false), no reserve deployed (false) and no
// claim posted.
bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage);
bool DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit);
void PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop);
