/*
 * Turns battle occurrences into runtime events made of map pings, spoken lines and battle
 * messages. Small lookup helpers read troops, sides, players and unit types and give a none value
 * for a bad index, which the builders test or pass on. A typical builder sets its conditions
 * first, adds pings, lines and messages in sequence, and returns the result of Post.
 * AnnounceEncounter and AnnounceRequest sit above these: they choose what to say and have
 * TryPostTroopMessage claim a message class before it is built. No state is kept here between
 * calls.
 */
#include "ai/rules/battle_announcements.h"

#include <cmath>
#include <iterator>

#include "ai/rules/runtime_event_builder.h"
#include "ai/troop/troop_calls.h"
#include "ai/troop/troop_encounter_queries.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/rules/troop_messages.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Battle-message name kinds.
constexpr uint32_t kAnnKindOfficer = 0;
constexpr uint32_t kAnnKindBase = 1;
constexpr uint32_t kAnnKindArmy = 2;
constexpr uint32_t kAnnKindPlan = 3;
constexpr uint32_t kAnnKindNumber = 4;
// Fills a name slot that a message leaves unused; the value beside it is then 0.
constexpr uint32_t kAnnKindNone = 5;
// The tag for a name without a team, and what AnnSideTag returns for an invalid side.
constexpr uint32_t kAnnNoTag = 3;
constexpr uint32_t kAnnNoArmy = 17;

// The fixed speaker of the base garrisons' lines.
constexpr uint32_t kAnnGarrisonFace = 51;
constexpr uint32_t kAnnGarrisonPerson = 334;

constexpr uint16_t kAnnFlagLastWords = 1u << 7;
constexpr uint16_t kAnnFlags2Garrison = 1u << 2;
// The highest person number that AnnounceOfficerDefeat accepts as a named defeater. The garrison
// speaker's number, 334, lies above it.
constexpr uint32_t kAnnLastNamedPerson = 331;
// The scenario's unit-type bit sets hold one bit per unit type up to this.
constexpr uint32_t kAnnUnitTypeBits = CBattleMission::kUnitTypeBitBytes * 8;

// An encounter line is said only while the two troops stand within 3,000.
constexpr uint32_t kAnnEncounterHundreds = 30;
constexpr float kAnnFarFromAnchor = 5000.0f;

// Callers may pass kTroopCount for no troop: it fails the range test and comes back as nullptr.
const S_TROOP* AnnTroop(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}

uint32_t AnnSideTag(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? pState->m_Side[dwSide].m_dwTeam : kAnnNoTag;
}

uint32_t AnnSideArmy(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? pState->m_Side[dwSide].m_dwArmy : kAnnNoArmy;
}

uint32_t AnnTag(const S_TROOP& troop) { return AnnSideTag(troop.m_dwSide); }
uint32_t AnnPerson(const S_TROOP& troop) { return troop.m_dwTypeWord; }

// An unknown unit type reads as person 0.
uint32_t AnnTypePerson(uint32_t dwUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr ? static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]) : 0u;
}

const S_PLAYER_RECORD* AnnPlayer(uint32_t dwPlayer) {
  return dwPlayer < kMaxPlayers ? &GetPlayerInfo().m_Player[dwPlayer] : nullptr;
}

// Folds a missing player and a negative or too large troop number into kTroopCount, which AnnTroop
// then turns into nullptr.
uint32_t AnnPlayerTroop(uint32_t dwPlayer) {
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  return pPlayer != nullptr && pPlayer->m_nTroop >= 0 && pPlayer->m_nTroop < static_cast<int32_t>(kTroopCount)
             ? static_cast<uint32_t>(pPlayer->m_nTroop)
             : kTroopCount;
}

// Base b's area node cell, for the pings that name a base by its cell.
bool AnnBaseCell(uint32_t dwBase, S_AREA_CELL_COORDS* pCell) {
  // The cell is written only on the path that returns true, so the caller has to test the result
  // before using it.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return false;
  const uint32_t dwNode = GetBaseSlotNode(pState->m_Base[dwBase]);
  if (dwNode >= kAreaNodeCount) return false;
  *pCell = GetAreaCellOfPosition(pState->m_AreaNode[dwNode].m_vPos);
  return true;
}

// A base without a valid node simply gets no ping; the caller's event goes on with its other
// parts.
void AnnPingBaseCell(CRuntimeEventBuilder& event, uint32_t dwBase) {
  S_AREA_CELL_COORDS cell;
  if (AnnBaseCell(dwBase, &cell)) event.PingCell(cell.m_dwX, cell.m_dwZ);
}

// The unit type's bit in the scenario's last-words set.
bool AnnHasLastWords(uint32_t dwUnitType) {
  // The range test keeps a type beyond the bit set from reading past the array.
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwUnitType < kAnnUnitTypeBits && TestBitArray(pState->m_Mission.m_abPlayable, dwUnitType);
}

float AnnGroundDistance(const float (&a)[4], const float (&b)[4]) {
  // Height is ignored, and the differences are taken in double. From (0, 9, 0) to (3, 0, 4) the
  // result is 5.
  const double dx = static_cast<double>(a[0]) - b[0];
  const double dz = static_cast<double>(a[2]) - b[2];
  return static_cast<float>(std::sqrt(dx * dx + dz * dz));
}

// Heading from a to b: 0 along +z, pi/2 along +x.
float AnnHeading(const float (&a)[4], const float (&b)[4]) {
  // The x difference is the first argument of atan2, which is what puts 0 along +z instead of +x.
  return static_cast<float>(std::atan2(static_cast<double>(b[0]) - a[0], static_cast<double>(b[2]) - a[2]));
}

// Measures from the troop's position to its m_vGoal, which serves as the anchor; exactly 5,000
// already counts as far.
bool AnnFarFromAnchor(const S_TROOP& troop) { return AnnGroundDistance(troop.m_vPos, troop.m_vGoal) >= kAnnFarFromAnchor; }

// The index of a troop of the battle's block.
uint32_t AnnIndex(const S_TROOP& troop) { return static_cast<uint32_t>(&troop - GetBattleState()->m_Troop); }

// The builder of an event conditioned on the troop staying in play on its side.
CRuntimeEventBuilder AnnTroopEvent(uint32_t dwId, const S_TROOP& troop) {
  CRuntimeEventBuilder event(dwId);
  // AnnIndex works by pointer distance, so the troop must be a reference into the battle state's
  // own array. A local copy of a troop would give a meaningless index.
  event.AddTroopInPlay(AnnIndex(troop), troop.m_dwSide);
  return event;
}

// [30 t], [10002 line, tag t, type t].
void AnnTroopSpeaks(CRuntimeEventBuilder& event, const S_TROOP& troop, uint32_t dwLine) {
  event.PingTroop(AnnIndex(troop));
  event.UnitLine(dwLine, AnnTag(troop), troop.m_dwUnitType);
}

// The troop when its leader is a named officer: the speaker gate.
const S_TROOP* AnnSpeaker(uint32_t dwTroop) {
  const S_TROOP* pTroop = AnnTroop(dwTroop);
  return pTroop != nullptr && IsTroopTypeNamedOfficer(*pTroop) ? pTroop : nullptr;
}

// Walks the side's main troop list and leaves its spare list out, so spares do not help
// AnnounceEncounter reach its minimum of three troops.
uint32_t AnnInPlayTroopsOfSide(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount) return 0;
  const S_INDEX_LIST8& list = pState->m_Side[dwSide].m_TroopList;
  uint32_t dwCount = 0;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) {
    const uint32_t t = list.m_pElement[i];
    if (t < kTroopCount && (pState->m_Troop[t].m_wFlags & S_TROOP::kFlagsOutOfPlay) == 0) ++dwCount;
  }
  return dwCount;
}

}  // namespace

// ---- the table builders ----------------------------------------------------------------

bool AnnounceTroopLine(uint32_t dwLine, uint32_t dwTroop) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  if (t == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  AnnTroopSpeaks(event, *t, dwLine);
  return event.Post();
}

bool AnnounceTroopCallout(uint32_t dwTroop) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  if (t == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  AnnTroopSpeaks(event, *t, 9);
  // AnnTroopSpeaks has already pinged the troop ahead of the line; this second ping goes ahead of
  // the message.
  event.PingTroop(dwTroop);
  event.Message(11, kAnnKindOfficer, AnnPerson(*t), kAnnKindNone, 0, AnnTag(*t), kAnnNoTag);
  return event.Post();
}

bool AnnounceTroopClash(uint32_t dwTroop, uint32_t dwOther) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  // The other troop just has to exist. The named-officer test applies to the speaker alone.
  const S_TROOP* u = AnnTroop(dwOther);
  if (t == nullptr || u == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  AnnTroopSpeaks(event, *t, 11);
  event.PingTroop(dwOther);
  event.Message(13, kAnnKindOfficer, AnnPerson(*t), kAnnKindOfficer, AnnPerson(*u), AnnTag(*t), AnnTag(*u));
  return event.Post();
}

bool AnnounceTroopAtBase(uint32_t dwLine, uint32_t dwMessage, uint32_t dwTroop, uint32_t dwBase) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  if (t == nullptr || dwBase >= kBaseCount) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  AnnTroopSpeaks(event, *t, dwLine);
  event.PingBase(dwBase);
  event.Message(dwMessage, kAnnKindOfficer, AnnPerson(*t), kAnnKindBase, dwBase, AnnTag(*t), kAnnNoTag);
  return event.Post();
}

bool AnnounceArmyVersusOfficer(uint32_t dwLine, uint32_t dwMessage, uint32_t dwTroop, uint32_t dwOther) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  const S_TROOP* u = AnnTroop(dwOther);
  if (t == nullptr || u == nullptr) return false;
  // Built without the in-play condition that AnnounceTroopClash has. The first name in the message
  // is the army of the speaker's side, not the speaking officer.
  CRuntimeEventBuilder event(kAnnounceId);
  AnnTroopSpeaks(event, *t, dwLine);
  event.PingTroop(dwOther);
  event.Message(dwMessage, kAnnKindArmy, AnnSideArmy(t->m_dwSide), kAnnKindOfficer, AnnPerson(*u), AnnTag(*t),
                AnnTag(*u));
  return event.Post();
}

bool PostEncounterLine(uint32_t dwLine, uint32_t dwTroop, uint32_t dwPlayerTroop) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  const S_TROOP* p = AnnTroop(dwPlayerTroop);
  if (t == nullptr || p == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  // The distance is passed in hundreds, so 30 means 3,000. The condition belongs to the event,
  // beside the one on the speaker staying in play.
  event.AddTroopsWithin(dwTroop, dwPlayerTroop, kAnnEncounterHundreds);
  event.PingTroop(dwTroop);
  event.LineTo(dwLine, AnnTag(*t), t->m_dwUnitType, p->m_dwUnitType);
  return event.Post();
}

// Adds a ping and a spoken line but no battle message. Both troops' unit types go into the line,
// the speaker's first.
bool AnnounceTroopPairLine(uint32_t dwLine, uint32_t dwTroop, uint32_t dwOther) {
  const S_TROOP* t = AnnSpeaker(dwTroop);
  const S_TROOP* u = AnnTroop(dwOther);
  if (t == nullptr || u == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  event.PingTroop(dwTroop);
  event.LineAbout(dwLine, t->m_dwUnitType, u->m_dwUnitType);
  return event.Post();
}

bool AnnounceGreeting(uint32_t dwPlayer, uint32_t dwTroopA, uint32_t dwTroopB) {
  const S_TROOP* a = AnnTroop(dwTroopA);
  const S_TROOP* b = AnnTroop(dwTroopB);
  const S_TROOP* p = AnnTroop(AnnPlayerTroop(dwPlayer));
  if (a == nullptr || b == nullptr || p == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceId);
  event.AddTroopInPlay(dwTroopA, a->m_dwSide);
  event.AddTroopInPlay(dwTroopB, b->m_dwSide);
  event.PingTroop(dwTroopB);
  event.LineAbout(3, b->m_dwUnitType, p->m_dwUnitType);
  AnnTroopSpeaks(event, *a, 19);
  return event.Post();
}

bool TroopAlertCall(uint32_t dwTroop, uint32_t dwLevel) {
  const S_TROOP* t = AnnTroop(dwTroop);
  // Levels outside 1 to 3 are refused, which keeps the line number computed below between 3 and 5.
  if (t == nullptr || dwLevel < 1 || dwLevel > 3) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceIdCall, *t);
  // Levels 3, 2, 1 speak lines 5, 4, 3.
  if (IsTroopTypeNamedOfficer(*t)) AnnTroopSpeaks(event, *t, dwLevel + 2);
  event.PingTroop(dwTroop);
  // The troop's flag bit 7 selects message 29; without it the message is 30. A troop without a
  // named officer still gets this message, just no spoken line.
  const uint32_t dwMessage = (t->m_wFlags & kAnnFlagLastWords) != 0 ? 29 : 30;
  event.Message(dwMessage, kAnnKindOfficer, AnnPerson(*t), kAnnKindNone, 0, 0, kAnnNoTag);
  return event.Post();
}

bool PlayerTroopCall(uint32_t dwTroop) {
  // Uses the plain lookup instead of AnnSpeaker, so a troop without a named officer can speak this
  // line too.
  const S_TROOP* t = AnnTroop(dwTroop);
  if (t == nullptr) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  AnnTroopSpeaks(event, *t, 29);
  return event.Post();
}

bool AnnounceOutpostHunt(uint32_t dwTroop, uint32_t dwPlayerTroop) {
  const S_TROOP* t = AnnTroop(dwTroop);
  const S_TROOP* p = AnnTroop(dwPlayerTroop);
  if (t == nullptr || p == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceId);
  // Pings the place where the troop stands at this moment, not the troop itself.
  event.PingCellAt(t->m_vPos);
  // The player's tag is used for both names, so the hunted troop's own tag does not appear.
  const uint32_t dwTag = AnnTag(*p);
  event.Message(31, kAnnKindOfficer, AnnPerson(*p), kAnnKindOfficer, AnnPerson(*t), dwTag, dwTag);
  return event.Post();
}

namespace {

// Shared by entry and exit, which differ in the message number alone. The troop's tag serves for
// the base as well; that fits BasePresenceCallback, which reports visits to bases of the troop's
// own side.
bool AnnBaseVisit(uint32_t dwMessage, uint32_t dwTroop, uint32_t dwBase) {
  const S_TROOP* t = AnnTroop(dwTroop);
  if (t == nullptr || dwBase >= kBaseCount) return false;
  CRuntimeEventBuilder event(kAnnounceIdCall);
  AnnPingBaseCell(event, dwBase);
  const uint32_t dwTag = AnnTag(*t);
  event.Message(dwMessage, kAnnKindOfficer, AnnPerson(*t), kAnnKindBase, dwBase, dwTag, dwTag);
  return event.Post();
}

}  // namespace

bool AnnounceBaseEntry(uint32_t dwTroop, uint32_t dwBase) { return AnnBaseVisit(18, dwTroop, dwBase); }

bool AnnounceBaseExit(uint32_t dwTroop, uint32_t dwBase) { return AnnBaseVisit(19, dwTroop, dwBase); }

bool AnnounceRoleTroop0(uint32_t dwPlan) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlan >= kSideCount) return false;
  const S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
  // The plan's defending side is the one that came to take its place.
  const uint32_t dwDefender = static_cast<uint32_t>(plan.m_nAttacker);
  CRuntimeEventBuilder event(kAnnounceId);
  // The troop number is signed. A negative one turns into a huge unsigned value, fails AnnTroop's
  // range test and drops the ping, while the message is still added.
  if (const S_TROOP* pGuard = AnnTroop(static_cast<uint32_t>(plan.m_nTroop[0]))) event.PingCellAt(pGuard->m_vPos);
  event.Message(40, kAnnKindArmy, AnnSideArmy(dwDefender), kAnnKindPlan, dwPlan, AnnSideTag(dwDefender), kAnnNoTag);
  return event.Post();
}

// Expects kMaxPlayers when no player won the base; BaseCaptureStep passes exactly that if it found
// none on the node.
bool AnnounceBaseCapture(uint32_t dwSide, uint32_t dwBase, uint32_t dwPlayer) {
  if (GetBattleState() == nullptr || dwBase >= kBaseCount) return false;
  CRuntimeEventBuilder event(kAnnounceIdCapture);
  const uint32_t dwArmy = AnnSideArmy(dwSide);
  // With a player as captor, his voice line comes ahead of the ping and the message. A player side
  // that captures without one still gets message 0, but no voice line.
  if (IsPlayerSide(dwSide) && dwPlayer < kMaxPlayers) {
    uint32_t adwLine[3];
    FillPlayerVoiceLine(dwPlayer, 1, adwLine);
    event.UnitLine(adwLine[0], adwLine[1], adwLine[2]);
    AnnPingBaseCell(event, dwBase);
    event.Message(0, kAnnKindBase, dwBase, kAnnKindArmy, dwArmy, kAnnNoTag, 0);
  } else {
    AnnPingBaseCell(event, dwBase);
    // Message 0 tells of a capture by a player side and 1 of a capture by another side. Here the
    // army name carries its side's own tag, where the branch above passes 0.
    event.Message(IsPlayerSide(dwSide) ? 0 : 1, kAnnKindBase, dwBase, kAnnKindArmy, dwArmy, kAnnNoTag,
                  AnnSideTag(dwSide));
  }
  return event.Post();
}

bool AnnounceGimmickState(bool bOn) {
  CRuntimeEventBuilder event(kAnnounceIdCapture);
  event.Message(bOn ? 38 : 37, kAnnKindNone, 0, kAnnKindNone, 0, kAnnNoTag, kAnnNoTag);
  return event.Post();
}

bool AnnounceKoMilestone(uint32_t dwPlayer, uint32_t dwKoCount) {
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  if (pPlayer == nullptr) return false;
  CRuntimeEventBuilder event(kAnnounceId);
  // Without an actor the position reads (0, 0, 0): the ping keeps its place.
  float vActor[4];
  GetPlayerActorPosition(*pPlayer, vActor);
  event.PingCellAt(vActor);
  event.Message(2, kAnnKindOfficer, AnnTypePerson(static_cast<uint32_t>(pPlayer->m_nUnitType)), kAnnKindNumber,
                dwKoCount, 0, kAnnNoTag);
  // Multiples of 1,000 add a voice line: 3000 does, 2500 gives just the message. Zero is ruled out
  // explicitly because 0 % 1000 is also 0.
  if (dwKoCount != 0 && dwKoCount % 1000 == 0 && !GetGameModeState().TestFlags(kGameModeFlagChallenge)) {
    uint32_t adwLine[3];
    FillPlayerVoiceLine(dwPlayer, 6, adwLine);
    event.UnitLine(adwLine[0], adwLine[1], adwLine[2]);
  }
  return event.Post();
}

// ---- the algorithm builders ------------------------------------------------------------

namespace {

// Meet (bMeet) or pass of a scenario troop u seen by troop t.
bool AnnScenarioTroopSeen(uint32_t dwTroop, uint32_t dwOther, bool bMeet) {
  const S_TROOP* t = AnnTroop(dwTroop);
  const S_TROOP* u = AnnTroop(dwOther);
  // The seen troop u must come from the scenario. This is tested before class 6 is claimed, so an
  // ordinary troop does not use the class up.
  if (t == nullptr || u == nullptr || (u->m_wFlags2 & S_TROOP::kFlags2FromScenario) == 0) return false;
  if (!TryPostTroopMessage(dwTroop, 6)) return false;
  const bool bNamed = IsTroopTypeNamedOfficer(*t);
  if ((t->m_wFlags2 & S_TROOP::kFlags2FromScenario) != 0) {
    // A pass is announced only by a named officer. A meeting also works without one, but then it
    // has the ping and message without a spoken line.
    if (!bMeet && !bNamed) return false;
    CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
    event.PingTroop(dwTroop);
    if (bNamed) {
      event.UnitLine(bMeet ? 17 : 16, AnnTag(*t), t->m_dwUnitType);
      event.PingTroop(dwTroop);
    }
    // The seen troop is named first and the one that saw it second, the reverse of the speaking
    // order.
    event.Message(bMeet ? 14 : 22, kAnnKindOfficer, AnnPerson(*u), kAnnKindOfficer, AnnPerson(*t), AnnTag(*u),
                  AnnTag(*t));
    return event.Post();
  }
  // Garrison troops are numbered from kFirstBaseTroop in base order, so the subtraction gives the
  // base. The range test comes first to keep the unsigned result from wrapping.
  if ((t->m_wFlags2 & kAnnFlags2Garrison) != 0 && dwTroop >= kFirstBaseTroop) {
    const uint32_t dwBase = dwTroop - kFirstBaseTroop;
    CRuntimeEventBuilder event(kAnnounceId);
    event.PingBase(dwBase);
    // A garrison reports a meeting as a message and a pass as a line by the fixed garrison
    // speaker.
    if (bMeet) {
      event.Message(15, kAnnKindOfficer, AnnPerson(*u), kAnnKindBase, dwBase, AnnTag(*u), kAnnNoTag);
    } else {
      event.FixedLine(1, kAnnGarrisonFace, AnnTag(*t), kAnnGarrisonPerson);
    }
    return event.Post();
  }
  return false;
}

}  // namespace

bool AnnounceScenarioTroopMeet(uint32_t dwTroop, uint32_t dwOther) { return AnnScenarioTroopSeen(dwTroop, dwOther, true); }

bool AnnounceScenarioTroopPass(uint32_t dwTroop, uint32_t dwOther) {
  return AnnScenarioTroopSeen(dwTroop, dwOther, false);
}

bool AnnounceRallyChoice(uint32_t dwKind, uint32_t dwTroop, uint32_t dwPlayer) {
  const S_TROOP* t = AnnTroop(dwTroop);
  if (t == nullptr) return false;
  // Kind 0 is the garrison's own answer. It needs neither a player nor a named officer, so it is
  // handled before those tests.
  if (dwKind == 0) {
    if (dwTroop < kFirstBaseTroop) return false;
    const uint32_t dwBase = dwTroop - kFirstBaseTroop;
    CRuntimeEventBuilder event(kAnnounceId);
    event.PingBase(dwBase);
    event.FixedLine(0, kAnnGarrisonFace, 0, kAnnGarrisonPerson);
    event.PingBase(dwBase);
    event.Message(20, kAnnKindBase, dwBase, kAnnKindNone, 0, 0, kAnnNoTag);
    return event.Post();
  }
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  // Kind 3 is the one remaining case without a player. Demanding one for the others is what makes
  // the use of pPlayer in the else branch below valid.
  if (!IsTroopTypeNamedOfficer(*t) || (dwKind != 3 && pPlayer == nullptr)) return false;
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  if (dwKind == 3) {
    AnnTroopSpeaks(event, *t, 2);
  } else {
    const uint32_t dwLine = dwKind == 1 ? 4 : dwKind == 2 ? 5 : 0;
    event.PingTroop(dwTroop);
    event.LineAbout(dwLine, t->m_dwUnitType, static_cast<uint32_t>(pPlayer->m_nUnitType));
  }
  event.PingTroop(dwTroop);
  event.Message(21, kAnnKindOfficer, AnnPerson(*t), kAnnKindNone, 0, 0, kAnnNoTag);
  return event.Post();
}

bool AnnounceBaseThreat(uint32_t dwTroop, uint32_t dwBase, uint32_t dwAnswering) {
  const S_TROOP* a = AnnTroop(dwTroop);
  if (a == nullptr || dwBase >= kBaseCount) return false;
  // The threat's ping and message are kept in one place because the answered form adds them twice.
  auto threat = [&](CRuntimeEventBuilder& event) {
    event.PingBase(dwBase);
    event.Message(23, kAnnKindOfficer, AnnPerson(*a), kAnnKindBase, dwBase, AnnTag(*a), kAnnNoTag);
  };
  // Only a named officer answers; without one the threat stands alone.
  const S_TROOP* t = AnnSpeaker(dwAnswering);
  if (t == nullptr) {
    CRuntimeEventBuilder event(kAnnounceId);
    threat(event);
    return event.Post();
  }
  // Only the answered form is conditioned, and on the answering troop; the threatening troop gets
  // no in-play condition in either form.
  CRuntimeEventBuilder event = AnnTroopEvent(kAnnounceId, *t);
  threat(event);
  AnnTroopSpeaks(event, *t, 15);
  event.PingTroop(dwAnswering);
  event.Message(28, kAnnKindOfficer, AnnPerson(*t), kAnnKindNone, 0, AnnTag(*t), kAnnNoTag);
  // After the switch to the second stream the threat is added once more, without the answer.
  event.SecondStream();
  threat(event);
  return event.Post();
}

bool AnnounceOfficerDefeat(uint32_t dwDefeated, uint32_t dwDefeater) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwDefeated >= kUnitCount) return false;
  const S_UNIT& d = pState->m_Unit[dwDefeated];
  // An invalid defeater index means no defeater. The form then stays kPlain, and the closing
  // message names the defeated officer alone.
  const S_UNIT* k = dwDefeater < kUnitCount ? &pState->m_Unit[dwDefeater] : nullptr;
  const S_TROOP* pDefeatedTroop = AnnTroop(d.m_dwTroop);
  const S_TROOP* pDefeaterTroop = k != nullptr ? AnnTroop(k->m_dwTroop) : nullptr;

  enum { kPlain, kByNamed, kByTroop } form = kPlain;
  // The defeater's own person number is tried first. The troop's leader is considered only if that
  // number lies above 331, so a common soldier's win can be credited to his officer.
  if (k != nullptr && AnnTypePerson(k->m_dwUnitType) <= kAnnLastNamedPerson) {
    form = kByNamed;
  } else if (pDefeaterTroop != nullptr && IsTroopTypeNamedOfficer(*pDefeaterTroop)) {
    form = kByTroop;
  }

  const uint32_t dwPersonD = AnnTypePerson(d.m_dwUnitType);
  // Without a troop the side becomes kSideCount, which AnnSideTag turns into the no-tag value.
  const uint32_t dwSideD = pDefeatedTroop != nullptr ? pDefeatedTroop->m_dwSide : kSideCount;
  const uint32_t dwTagD = AnnSideTag(dwSideD);
  const bool bPlayerSide = IsPlayerSide(dwSideD);
  const bool bLastWords = AnnHasLastWords(d.m_dwUnitType);
  const bool bSecondTest = IsSidePlanEntryEnabled(d.m_dwUnitType);

  // Last words, for the players' own side.
  uint32_t dwId = kAnnounceIdCapture;
  uint32_t dwLine = 0;
  bool bLine = false;
  if (bPlayerSide) {
    if (bLastWords) {
      // The second test moves the line from 7 to 8 here, and from 5 to 6 in the words to the
      // defeater further down.
      dwLine = bSecondTest ? 8 : 7;
      bLine = true;
    }
    if (pDefeatedTroop != nullptr && IsUnitTroopLeader(d) && (pDefeatedTroop->m_wFlags & kAnnFlagLastWords) != 0) {
      dwLine = 8;
      bLine = true;
      dwId = kAnnounceIdLastWords;
    }
  }
  CRuntimeEventBuilder event(dwId);
  if (bLine) event.UnitLine(dwLine, dwTagD, d.m_dwUnitType);

  if (form == kByNamed) {
    const CPlayerInfo& info = GetPlayerInfo();
    uint32_t dwPlayer = kMaxPlayers;
    // Finds the player by comparing unit types, not unit indices. The search stops at the first
    // match, so the lower-numbered player speaks if two share a type.
    for (uint32_t p = 0; p < kMaxPlayers && dwPlayer == kMaxPlayers; ++p) {
      if (info.m_Player[p].m_nUnitType == static_cast<int32_t>(k->m_dwUnitType)) dwPlayer = p;
    }
    if (dwPlayer < kMaxPlayers) {
      // The defeated officer's words to the defeater come before the player's voice line. They
      // depend on the last-words bit and are not limited to the players' side.
      if (bLastWords) event.LineTo(bSecondTest ? 6 : 5, dwTagD, d.m_dwUnitType, k->m_dwUnitType);
      uint32_t adwLine[3];
      FillPlayerVoiceLine(dwPlayer, 0, adwLine);
      event.UnitLine(adwLine[0], adwLine[1], adwLine[2]);
    }
  }

  event.PingCellAt(d.m_vPos);

  const uint32_t dwTagK = pDefeaterTroop != nullptr ? AnnTag(*pDefeaterTroop) : kAnnNoTag;
  if (form == kByNamed) {
    const uint32_t dwPersonK = AnnTypePerson(k->m_dwUnitType);
    // The order of names follows the viewpoint: a loss on the players' side names the defeated
    // first, another side's loss names the victor first. The tags are swapped along with the
    // names.
    if (bPlayerSide) {
      event.Message(32, kAnnKindOfficer, dwPersonD, kAnnKindOfficer, dwPersonK, dwTagD, dwTagK);
    } else {
      event.Message(4, kAnnKindOfficer, dwPersonK, kAnnKindOfficer, dwPersonD, dwTagK, dwTagD);
    }
  } else if (form == kByTroop) {
    // Names the leader of the defeater's troop, since the unit itself is not a named person.
    const uint32_t dwLeader = AnnPerson(*pDefeaterTroop);
    if (bPlayerSide) {
      event.Message(27, kAnnKindOfficer, dwPersonD, kAnnKindOfficer, dwLeader, dwTagD, dwTagK);
    } else {
      event.Message(5, kAnnKindOfficer, dwLeader, kAnnKindOfficer, dwPersonD, dwTagK, dwTagD);
    }
  } else {
    event.Message(6, kAnnKindOfficer, dwPersonD, kAnnKindNone, 0, dwTagD, kAnnNoTag);
  }
  return event.Post();
}

// The cases are tried in order of priority, and each matching case returns. If its message class
// is refused, nothing is said; the function does not go on to a lower case.
bool AnnounceEncounter(const S_TROOP_AI (&troopAi)[kTroopCount], const S_SIDE_EVENT (&events)[kSideCount],
                       uint32_t dwTroop, uint32_t dwPlayer, uint32_t dwLeaderTarget) {
  // The player's own record: its troop, KO count, defeated types and surroundings.
  constexpr int32_t kKoForRespect = 500;
  constexpr int32_t kTypesForRespect = 8;
  constexpr float kWeakLeader = 0.6f;
  const S_TROOP* t = AnnTroop(dwTroop);
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  const uint32_t dwP = AnnPlayerTroop(dwPlayer);
  const S_TROOP* p = AnnTroop(dwP);
  if (t == nullptr || pPlayer == nullptr || p == nullptr) return false;
  // Valid as an index because AnnTroop has already returned a troop for dwTroop.
  const S_TROOP_AI& record = troopAi[dwTroop];

  // 1. Escorting the player in a side event.
  if (IsEscortingPlayerInEvent(record, events, dwPlayer)) {
    return TryPostTroopMessage(dwTroop, 13) && PostEncounterLine(3, dwTroop, dwP);
  }
  // 2. A weak troop in contact whose leader fights someone else.
  if ((record.m_dwFlags & kTroopAiInContact) != 0 && t->m_dwLevelCopy <= 1 && dwLeaderTarget < kTroopCount &&
      dwLeaderTarget != dwP && GetTroopLeaderRatio(*t) <= kWeakLeader && AnnInPlayTroopsOfSide(t->m_dwSide) >= 3) {
    return TryPostTroopMessage(dwTroop, 14) && AnnounceTroopLine(18, dwTroop);
  }
  // 3. Hostile surroundings: troops of t's side flanking a player far from his anchor.
  const bool bHostile = IsSurroundingSideHostileToPlayer(dwPlayer);
  // The heading runs from the player's anchor to his present position, so flanking is judged
  // against the direction in which he has moved out.
  if (bHostile && AnnFarFromAnchor(*p) &&
      CountFlankingTroops(troopAi, dwTroop, p->m_vPos, AnnHeading(p->m_vGoal, p->m_vPos)) > 0) {
    return TryPostTroopMessage(dwTroop, 15) && AnnounceTroopLine(20, dwTroop);
  }
  // 4. Hostile: respect for a player with many KOs and many kinds of officers beaten.
  if (bHostile) {
    if (pPlayer->m_nKoCount >= kKoForRespect && pPlayer->m_nDefeatedCount >= kTypesForRespect) {
      return TryPostTroopMessage(dwTroop, 16) && PostEncounterLine(2, dwTroop, dwP);
    }
    return TryPostTroopMessage(dwTroop, 17) && PostEncounterLine(1, dwTroop, dwP);
  }
  // 5. Friendly: the commander greets the player as such.
  const CBattleState* pState = GetBattleState();
  const bool bCommander = t->m_dwSide < kSideCount && pState->m_Side[t->m_dwSide].m_dwCommanderTroop == dwTroop;
  // A commander whose class 18 is refused stays silent; he does not fall through to the ordinary
  // greeting of class 19.
  if (bCommander) return TryPostTroopMessage(dwTroop, 18) && PostEncounterLine(4, dwTroop, dwP);
  return TryPostTroopMessage(dwTroop, 19) && PostEncounterLine(0, dwTroop, dwP);
}

bool AnnounceEncounterLine1(uint32_t dwTroop, uint32_t dwPlayer) {
  const uint32_t dwP = AnnPlayerTroop(dwPlayer);
  // The player's troop is checked before class 20 is requested, so a player without a troop does
  // not use the class up.
  return dwP < kTroopCount && TryPostTroopMessage(dwTroop, 20) && AnnounceTroopPairLine(1, dwTroop, dwP);
}

bool AnnounceEncounterLine2(uint32_t dwTroop, uint32_t dwPlayer) {
  const uint32_t dwP = AnnPlayerTroop(dwPlayer);
  // Same order as AnnounceEncounterLine1, but with its own class, 21, so the two lines are claimed
  // separately.
  return dwP < kTroopCount && TryPostTroopMessage(dwTroop, 21) && AnnounceTroopPairLine(2, dwTroop, dwP);
}

bool AnnounceRequest(uint32_t dwKind, uint32_t dwTroop, uint32_t dwC, uint32_t dwD) {
  // One request kind: the message class to claim and the builder to run. The arguments are the
  // speaking troop t, the other troop c and the base d; a row ignores those it does not need.
  struct S_ANN_REQUEST_ROW {
    uint32_t m_dwClass;
    bool (*m_pfnAnnounce)(uint32_t t, uint32_t c, uint32_t d);
  };
  // The row's position is the request kind, so rows must not be reordered or removed; the empty
  // row keeps kinds 11 to 15 in place. Kind 5, for example, claims class 8 and announces troop t
  // at base d. Kinds 12 to 14 share class 4.
  static constexpr S_ANN_REQUEST_ROW kRows[] = {
      {6, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceScenarioTroopMeet(t, c); }},
      {6, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceScenarioTroopPass(t, c); }},
      {0, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(26, t); }},
      {1, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(27, t); }},
      {7, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopCallout(t); }},
      {8, [](uint32_t t, uint32_t, uint32_t d) { return AnnounceTroopAtBase(10, 12, t, d); }},
      {9, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceTroopClash(t, c); }},
      {10, [](uint32_t t, uint32_t, uint32_t d) { return AnnounceTroopAtBase(12, 33, t, d); }},
      {11, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceArmyVersusOfficer(13, 34, t, c); }},
      {12, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceArmyVersusOfficer(14, 35, t, c); }},
      {0, nullptr},  // kind 10 asks for nothing
      {3, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(21, t); }},
      {4, [](uint32_t t, uint32_t c, uint32_t) { return AnnounceTroopPairLine(6, t, c); }},
      {4, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(22, t); }},
      {4, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(23, t); }},
      {5, [](uint32_t t, uint32_t, uint32_t) { return AnnounceTroopLine(25, t); }},
  };
  // Kinds above 15 and the empty row are refused before a class is claimed.
  if (dwKind >= std::size(kRows) || kRows[dwKind].m_pfnAnnounce == nullptr) return false;
  // The scenario-troop builders test the other troop before they take the class.
  if (dwKind > 1 && !TryPostTroopMessage(dwTroop, kRows[dwKind].m_dwClass)) return false;
  return kRows[dwKind].m_pfnAnnounce(dwTroop, dwC, dwD);
}

// ---- the player's surroundings ---------------------------------------------------------

bool IsSideHostileToPlayer(uint32_t dwPlayer, uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  if (pState == nullptr || pPlayer == nullptr || dwSide >= kSideCount) return false;
  // A negative side turns into a large unsigned number, which the range test on the next line
  // rejects before it can index the side table.
  const uint32_t dwOwn = static_cast<uint32_t>(pPlayer->m_nSide);
  // Reads the bit of dwSide in the mask of the player's present side. With mask 0b100, side 2 is
  // hostile and side 1 is not.
  return dwOwn < kSideCount && (pState->m_Side[dwOwn].m_dwHostileMask >> dwSide & 1u) != 0;
}

// The side asked about is the player's home side, so the result is true when the side he now
// fights for counts his home side as hostile.
bool IsSurroundingSideHostileToPlayer(uint32_t dwPlayer) {
  const S_PLAYER_RECORD* pPlayer = AnnPlayer(dwPlayer);
  return pPlayer != nullptr && IsSideHostileToPlayer(dwPlayer, static_cast<uint32_t>(pPlayer->m_nHomeSide));
}

// Outside the campaign the answer is yes for any unit type. In the campaign the mission's own list
// decides, and a type beyond the bit set counts as not enabled.
bool IsSidePlanEntryEnabled(uint32_t dwUnitType) {
  if (!GetGameModeState().TestFlags(kGameModeFlagCampaign)) return true;
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwUnitType < kAnnUnitTypeBits && pState->m_Mission.IsCampaignSideOfficer(dwUnitType);
}
