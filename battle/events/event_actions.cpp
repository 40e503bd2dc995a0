#include "battle/events/event_actions.h"

#include <algorithm>
#include <cstdio>

#include "app/save/game_data.h"
#include "app/core/game_random.h"
#include "app/screen_fade.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/gimmick_pack.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/core/side_plan.h"
#include "battle/troops/side_troop_queries.h"
#include "engine/system/debug_print.h"

namespace {

uint32_t g_dwActionPlayer = 0;

constexpr uint32_t kTroopOwnPlayer = 36;
constexpr uint32_t kUnitTypeBits = CBattleMission::kUnitTypeBitBytes * 8;  // 336
constexpr uint32_t kBattleTextCount = 53;
constexpr uint32_t kTextSize = 512;
// Battle texts the actions show.
constexpr uint32_t kTextReward = 17;
constexpr uint32_t kTextLevelRose = 21;
constexpr uint32_t kTextLevelFell = 24;
constexpr uint32_t kTextStrengthRose = 25;
constexpr uint32_t kTextStrengthFell = 26;
// The message chime of sound kinds 0 to 4.
constexpr uint32_t kChimeEffect[5] = {12, 11, 13, 14, 10};
constexpr uint32_t kMovieEffect = 15;
constexpr uint32_t kSoundPriority = 60;
constexpr uint32_t kLogDisplayFrames = 96;
constexpr uint32_t kFramesPerMinute = 3600;
constexpr uint32_t kTimeLimitMax = 324000;  // 90 minutes
constexpr uint32_t kShortLineCount = 6;
constexpr int32_t kPingedGimmickStage = 7;
constexpr int32_t kSidePlanClosed = 3;
// The low three bits of a side area record's second byte: its state.
constexpr uint32_t kAreaStateMask = 0x7;

// Troop flag word bits the actions read or write, besides S_TROOP's own.
constexpr uint16_t kTroopFlagNotPlaced = 1u << 0;
constexpr uint16_t kTroopFlagWithdrawing = 1u << 1;
constexpr uint16_t kTroopFlagFinished = 1u << 2;  // every member out of action
constexpr uint16_t kTroopFlagsNotPlacedOrFinished = kTroopFlagNotPlaced | kTroopFlagFinished;
constexpr uint16_t kTroopFlagEncounterCalled = 1u << 9;
// Bits 10 to 12: the troop's mode 1, 2 or 3 (none set: mode 0).
constexpr uint32_t kTroopModeFirstBit = 10;
constexpr uint16_t kTroopFlagsMode = 0x7u << kTroopModeFirstBit;
// Bits 16 to 18 of a troop AI record's flag word, set and cleared by the script.
constexpr uint32_t kTroopAiFirstScriptBit = 16;

// One action record being run.
struct S_ACTION {
  const S_EVENT_CODE& m_Code;
  uint32_t m_dwRecord;
  uint32_t m_dwOpcode;
  CBattleState& m_State;
  bool m_bBad = false;

  uint32_t U(uint32_t dwWord) const { return m_Code.Word(m_dwRecord + 4ull * dwWord); }
  int32_t Int(uint32_t dwWord) const { return static_cast<int32_t>(U(dwWord)); }
  bool Check(uint32_t dwValue, uint32_t dwLimit, const char* pszWhat) {
    if (dwValue < dwLimit) return true;
    zeb2::DebugPrintf("event action %u: %s %u is out of range; the action does nothing\n", U(0), pszWhat, dwValue);
    m_bBad = true;
    return false;
  }
  // A troop operand; 36 names the running player's troop when bOwnPlayer.
  S_TROOP* Troop(uint32_t dwWord, bool bOwnPlayer) {
    uint32_t dwTroop = U(dwWord);
    if (bOwnPlayer && dwTroop == kTroopOwnPlayer && g_dwActionPlayer < kMaxPlayers) {
      dwTroop = static_cast<uint32_t>(GetPlayerInfo().m_Player[g_dwActionPlayer].m_nTroop);
    }
    return Check(dwTroop, kTroopCount, "troop") ? &m_State.m_Troop[dwTroop] : nullptr;
  }
};

IBattleHudServices* Hud() { return GetBattleHudServices(); }

uint32_t TeamOf(const CBattleState& state, uint32_t dwSide) {
  return dwSide < kSideCount ? state.m_Side[dwSide].m_dwTeam : 3;
}

void PlaySoundEffect(uint32_t dwEffect) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlaySoundEffect(dwEffect, 1.0f, kSoundPriority);
}

void PlayChime(uint32_t dwSoundKind) {
  if (dwSoundKind < 5) PlaySoundEffect(kChimeEffect[dwSoundKind]);
}

const char* MessageText(uint32_t dwList, uint32_t dwMessage, uint32_t dwArgument = 0) {
  IBattleHudServices* pHud = Hud();
  if (pHud == nullptr) return "";
  const char* pszText = pHud->GetBattleMessageText(dwList, dwMessage, dwArgument);
  return pszText != nullptr ? pszText : "";
}

bool MessageLogged(uint32_t dwList, uint32_t dwMessage) {
  IBattleHudServices* pHud = Hud();
  return pHud != nullptr && pHud->IsBattleMessageLogged(dwList, dwMessage);
}

// Formats and shows a text in the message window; the chime of its sound kind plays
// after it. Nothing is shown without the HUD.
void ShowMessage(const char* pszSource, S_BATTLE_MESSAGE_FORMAT* pFormat) {
  IBattleHudServices* pHud = Hud();
  if (pHud == nullptr) {
    zeb2::DebugPrintf("event action: the battle HUD is not registered; no message is shown\n");
    return;
  }
  char szText[kTextSize];
  pHud->FormatBattleMessage(pszSource, pFormat, szText, sizeof(szText));
  szText[sizeof(szText) - 1] = '\0';
  pHud->ShowBattleMessage(szText);
}

// A happening of the battle log (when the text's log bit is set), the marks cleared
// and the chime played.
void FinishAnnouncement(CBattleState& state, uint32_t dwText, const S_BATTLE_MESSAGE_FORMAT& format,
                        uint32_t dwKind0, uint32_t dwValue0, uint32_t dwKind1, uint32_t dwValue1) {
  if (MessageLogged(kBattleMessageListTexts, dwText)) {
    state.m_Log.AddPartyEntry(dwText, dwKind0, dwValue0, format.m_dwColour[0], dwKind1, dwValue1, format.m_dwColour[1],
                              GetGameModeState().m_dwFrame);
  }
  state.m_Log.ClearMarks();
  PlayChime(format.m_dwSoundKind);
}

void PingAt(CBattleState& state, const float (&vPosition)[4]) {
  if (IBattleHudServices* pHud = Hud()) pHud->AddMinimapPing(vPosition);
  state.m_Log.AddMark(vPosition);
}

// A voiced line: formatted, then handed to the manager's voiced message.
void StartVoiced(const char* pszSource, S_BATTLE_MESSAGE_FORMAT* pFormat, uint32_t dwArg1, uint32_t dwArg2,
                 uint32_t dwArg3, int32_t nLog) {
  CEventManager* pManager = GetEventManager();
  IBattleHudServices* pHud = Hud();
  if (pManager == nullptr || pHud == nullptr) return;
  char szText[kTextSize];
  pHud->FormatBattleMessage(pszSource, pFormat, szText, sizeof(szText));
  szText[sizeof(szText) - 1] = '\0';
  pManager->StartVoiceMessage(szText, dwArg1, dwArg2, dwArg3, pFormat->m_dwVoiceId, nLog);
}

// The troop's level announcement after a change.
void AnnounceLevel(CBattleState& state, const S_TROOP& troop, bool bRose) {
  const uint32_t dwText = bRose ? kTextLevelRose : kTextLevelFell;
  char szName[64];
  GetBattleNameText(kBattleNameOfficer, static_cast<int32_t>(troop.m_dwTypeWord), szName, sizeof(szName));
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_pszName[0] = szName;
  format.m_dwColour[0] = TeamOf(state, troop.m_dwSide);
  ShowMessage(MessageText(kBattleMessageListTexts, dwText), &format);
  FinishAnnouncement(state, dwText, format, kBattleNameOfficer, troop.m_dwTypeWord, kBattleNameNone, 0);
}

bool ScriptBitSkips(const CBattleState& state, uint32_t dwUnitType) {
  if (dwUnitType >= kUnitTypeBits || !TestBitArray(state.m_Mission.m_abScript, dwUnitType)) return false;
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t i = 0; i < kMaxPlayers; ++i) {
    if (players.m_Player[i].m_nUnitType == static_cast<int32_t>(dwUnitType)) return false;
  }
  return true;
}

void SetBit(uint8_t* pbyArray, uint32_t n, bool bOn) {
  if (bOn) {
    pbyArray[n / 8] = static_cast<uint8_t>(pbyArray[n / 8] | 1u << (n % 8));
  } else {
    pbyArray[n / 8] = static_cast<uint8_t>(pbyArray[n / 8] & ~(1u << (n % 8)));
  }
}

// A troop's level moved by an action; announce 230/300.
void SetTroopLevel(CBattleState& state, S_TROOP* pTroop, uint32_t dwLevel, bool bAnnounce) {
  const uint32_t dwOld = pTroop->m_dwLevel;
  pTroop->m_dwLevel = dwLevel;
  if (bAnnounce && dwLevel != dwOld) AnnounceLevel(state, *pTroop, dwLevel > dwOld);
}

// The units of side s standing in the areas of side-area record n (at most 300), and
// the officers of such units who stand in those areas (at most 150).
struct S_AREA_SWEEP {
  uint16_t m_awUnit[kUnitCount];
  uint16_t m_awOfficer[kOfficerEntryCount];
  S_INDEX_LIST16 m_Units;
  S_INDEX_LIST16 m_Officers;
};

void CollectAreaSweep(const S_SIDE_EXTRA& extra, uint32_t dwSide, S_AREA_SWEEP* pSweep) {
  pSweep->m_Units.Attach(pSweep->m_awUnit, kUnitCount);
  pSweep->m_Officers.Attach(pSweep->m_awOfficer, kOfficerEntryCount);
  S_AREA_COLLECTION collection{&extra.m_Nodes, &pSweep->m_Units, &pSweep->m_Officers};
  const uint32_t dwAllLists = kSideListTroops | kSideListSpares | kSideListThird;
  ForEachSideUnit(dwSide, CollectUnitsInAreas, &collection, dwAllLists);
  ForEachSideUnit(dwSide, CollectOfficersInAreas, &collection, dwAllLists);
}

// Puts a position on the ground under it when the ground is found.
void DropToGround(float (&vPosition)[4]) {
  float fHeight = 0.0f;
  if (GetGroundAt(vPosition, &fHeight)) vPosition[1] = fHeight;
}

// --- messages and voiced lines ----------------------------------------------------

// A line of the scenario's first list in the message window, logged when its log bit
// is set.
void ShowScriptMessage(S_ACTION& a) {
  CBattleState& state = a.m_State;
  S_BATTLE_MESSAGE_FORMAT format;
  ShowMessage(MessageText(kBattleMessageListFirst, a.U(1)), &format);
  if (MessageLogged(kBattleMessageListFirst, a.U(1))) {
    state.m_Log.AddListMessageEntry(a.U(1), GetGameModeState().m_dwFrame);
  }
  state.m_Log.ClearMarks();
  PlayChime(format.m_dwSoundKind);
}

// A line of the scenario's second list spoken for a troop: its leader's voice, its
// side's team and its type word as display arguments.
void StartTroopVoicedLine(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, true);
  if (pTroop == nullptr) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pTroop->m_dwUnitType);
  const uint32_t dwVoice = pType != nullptr ? static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordSoundSet]) : 0;
  S_BATTLE_MESSAGE_FORMAT format;
  const bool bLogged = MessageLogged(kBattleMessageListSecond, a.U(2));
  StartVoiced(MessageText(kBattleMessageListSecond, a.U(2)), &format, dwVoice, TeamOf(a.m_State, pTroop->m_dwSide),
              pTroop->m_dwTypeWord, bLogged ? a.Int(2) : -1);
}

// A line of the scenario's second list with the given display arguments.
void StartVoicedLine(S_ACTION& a) {
  if (!a.Check(a.U(4), kSideCount + 1, "side")) return;
  S_BATTLE_MESSAGE_FORMAT format;
  const bool bLogged = MessageLogged(kBattleMessageListSecond, a.U(5));
  StartVoiced(MessageText(kBattleMessageListSecond, a.U(5)), &format, a.U(1), TeamOf(a.m_State, a.U(4)), a.U(2),
              bLogged ? a.Int(5) : -1);
}

// The runtime announcement: a battle text with two names, logged as a happening.
void Announce(S_ACTION& a) {
  if (!a.Check(a.U(1), kBattleTextCount, "battle text")) return;
  char szName[2][64];
  GetBattleNameText(a.U(2), a.Int(4), szName[0], sizeof(szName[0]));
  GetBattleNameText(a.U(3), a.Int(5), szName[1], sizeof(szName[1]));
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_pszName[0] = szName[0];
  format.m_pszName[1] = szName[1];
  format.m_dwColour[0] = a.U(6);
  format.m_dwColour[1] = a.U(7);
  ShowMessage(MessageText(kBattleMessageListTexts, a.U(1)), &format);
  if (MessageLogged(kBattleMessageListTexts, a.U(1))) {
    a.m_State.m_Log.AddPartyEntry(a.U(1), a.U(2), a.U(4), a.U(6), a.U(3), a.U(5), a.U(7),
                                  GetGameModeState().m_dwFrame);
  }
  if (IBattleHudServices* pHud = Hud()) pHud->SetLogDisplayTimers(kLogDisplayFrames);
  PlayChime(a.U(6));
}

// A voiced line of the six short lines, without colour codes and without a log entry.
void StartShortVoicedLine(S_ACTION& a) {
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_bNoColourCodes = true;
  format.m_dwColour[0] = format.m_dwColour[1] = a.U(3);
  StartVoiced(a.U(1) < kShortLineCount ? MessageText(kBattleMessageListShort, a.U(1)) : "", &format, a.U(2), a.U(3),
              a.U(4), -1);
}

// A voiced line spoken by a unit type: a line of the second list, or of one of the two
// per-unit-type line sets; skipped when the unit type's script bit silences it.
void StartUnitVoicedLine(S_ACTION& a) {
  const uint32_t dwOpcode = a.m_dwOpcode;
  const uint32_t dwUnitType = dwOpcode == kActionUnitLineSetLine ? a.U(2) : a.U(3);
  if (ScriptBitSkips(a.m_State, dwUnitType)) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  if (pType == nullptr) {
    a.Check(dwUnitType, 0, "unit type");
    return;
  }
  const char* pszSource = nullptr;
  if (dwOpcode == kActionUnitVoicedLine) {
    pszSource = MessageText(kBattleMessageListSecond, a.U(1));
  } else if (dwOpcode == kActionUnitLineSetLine) {
    pszSource = MessageText(kBattleMessageListUnitLines, a.U(1), a.U(3));
  } else {
    pszSource = MessageText(kBattleMessageListUnitLines2, a.U(1), a.U(4));
  }
  S_BATTLE_MESSAGE_FORMAT format;
  const uint32_t dwArg2 = dwOpcode == kActionUnitLineSetLine ? a.U(3) : a.U(2);
  StartVoiced(pszSource, &format, static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordSoundSet]), dwArg2,
              static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]), -1);
}

// --- minimap pings ----------------------------------------------------------------

void PingTroop(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, true);
  if (pTroop != nullptr && (a.U(2) != 0 || (pTroop->m_wFlags & kTroopFlagWithdrawing) == 0)) {
    PingAt(a.m_State, pTroop->m_vPos);
  }
}

void PingCoarseCell(S_ACTION& a) {
  const float vPosition[4] = {static_cast<float>(a.U(1)) * 4000.0f + 2000.0f, 0.0f,
                              static_cast<float>(a.U(2)) * 4000.0f + 2000.0f, 1.0f};
  PingAt(a.m_State, vPosition);
}

void PingBase(S_ACTION& a) {
  CBattleState& state = a.m_State;
  if (!a.Check(a.U(1), kBaseCount, "base")) return;
  const uint32_t dwNode = GetBaseSlotNode(state.m_Base[a.U(1)]);
  if (dwNode < kAreaNodeCount) PingAt(state, state.m_AreaNode[dwNode].m_vPos);
}

void PingCell(S_ACTION& a) {
  if (!a.Check(a.U(1), kAreaGridSize, "cell x") || !a.Check(a.U(2), kAreaGridSize, "cell z")) return;
  float vPosition[4];
  AreaCellToPosition(a.U(1), a.U(2), vPosition);
  PingAt(a.m_State, vPosition);
}

// The three gimmicks of stage 7's stage gimmick manager.
void PingStageGimmicks(S_ACTION& a) {
  if (GetGameModeState().m_nStage != kPingedGimmickStage) return;
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    for (uint32_t k = 1; k <= 3; ++k) {
      float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      if (pStage->GetStageGimmickPosition(k, vPosition)) PingAt(a.m_State, vPosition);
    }
  }
}

// --- movie and music ----------------------------------------------------------------

// Outside the demo: the movie is chosen, the screen fades out and the script waits.
void PlayMovie(S_ACTION& a) {
  CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagDemo)) return;
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->SetMovieNumber(a.U(1));
  mode.PostSetRequest(kGameModeFlagMovieWanted);
  StartScreenFade(1, 0.25f);
  PlaySoundEffect(kMovieEffect);
  if (CEventManager* pManager = GetEventManager()) pManager->SetWaitCounter(1);
}

// During the set-up the track is kept for the start; later it replaces the music now.
void PlayMusic(S_ACTION& a) {
  if (!a.Check(a.U(1), static_cast<uint32_t>(kBattleMusicTrackCount), "music")) return;
  if (GetGameModeState().TestFlags(kGameModeFlagSetup)) {
    a.m_State.m_Mission.m_nMusicRequest = a.Int(1);
    return;
  }
  a.m_State.m_Mission.PlayMusic(a.Int(1));
}

// --- script variables ---------------------------------------------------------------

// Start, stop or clear timer n.
void ChangeTimer(S_ACTION& a) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kTimerCount, "timer")) return;
  S_EVENT_VARIABLES& variables = pManager->GetVariables();
  if (a.m_dwOpcode == kActionClearTimer) {
    variables.m_adwTimer[a.U(1)] = 0;
  } else {
    variables.m_adwStep[a.U(1)] = a.m_dwOpcode == kActionStartTimer ? 1 : 0;
  }
}

// Set counter n, or add to it with a floor of 0.
void ChangeCounter(S_ACTION& a) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kCounterCount, "counter")) return;
  int32_t& nCounter = pManager->GetVariables().m_anCounter[a.U(1)];
  if (a.m_dwOpcode == kActionSetCounter) {
    nCounter = a.Int(2);
  } else {
    const int64_t qwSum = int64_t{nCounter} + a.Int(2);
    nCounter = static_cast<int32_t>(std::clamp<int64_t>(qwSum, 0, INT32_MAX));
  }
}

// Counter n := a random number below m (0 when m is below 2).
void DrawRandomCounter(S_ACTION& a) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kCounterCount, "counter")) return;
  pManager->GetVariables().m_anCounter[a.U(1)] = a.U(2) < 2 ? 0 : static_cast<int32_t>(DrawRandom() % a.U(2));
}

// Bit n (modulo 32) of the script flag word, by the low byte of the second operand.
void SetScriptFlag(S_ACTION& a) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr) return;
  const uint32_t dwBit = 1u << (a.U(1) % 32);
  if ((a.U(2) & 0xffu) != 0) {
    pManager->GetVariables().m_dwFlags |= dwBit;
  } else {
    pManager->GetVariables().m_dwFlags &= ~dwBit;
  }
}

void RearmEvent(S_ACTION& a) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr || !a.Check(a.U(1), kScriptEventCount, "event")) return;
  pManager->GetVariables().QueueRearm(a.U(1));
}

// --- battle outcome, missions and the clock ------------------------------------------

void EndBattle(S_ACTION& a) {
  GetGameModeState().DecideOutcome(a.Int(1));
  if (CEventManager* pManager = GetEventManager()) pManager->SetWaitCounter(1);
}

// Mission n achieved, once: each player gets a share of its reward (none in the demo or
// the challenge), and the total is announced.
void PayMissionReward(S_ACTION& a) {
  CBattleState& state = a.m_State;
  if (!a.Check(a.U(1), CBattleMission::kMissionCount, "mission")) return;
  int32_t& nDone = state.m_Mission.m_nMissionDone[a.U(1)];
  if (nDone != 0) return;
  nDone = 1;
  CPlayerInfo& players = GetPlayerInfo();
  const uint32_t dwCount = std::max<uint32_t>(1, std::min(players.m_dwPlayerCount, kMaxPlayers));
  const int32_t nShare = state.m_Mission.m_Mission[a.U(1)].m_nReward / static_cast<int32_t>(dwCount);
  int32_t nTotal = 0;
  if (!GetGameModeState().TestFlags(kGameModeFlagDemo | kGameModeFlagChallenge)) {
    for (uint32_t i = 0; i < dwCount; ++i) {
      const int32_t nBefore = players.m_Player[i].m_nPoints[2];
      AwardPlayerPoints(&players.m_Player[i], 2, nShare);
      nTotal += players.m_Player[i].m_nPoints[2] - nBefore;
    }
  }
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_nNumber = nTotal;
  ShowMessage(MessageText(kBattleMessageListTexts, kTextReward), &format);
  FinishAnnouncement(state, kTextReward, format, kBattleNameNumber, static_cast<uint32_t>(nTotal), kBattleNameNone, 0);
}

// Mission n can no longer be achieved.
void FailMission(S_ACTION& a) {
  if (!a.Check(a.U(1), CBattleMission::kMissionCount, "mission")) return;
  int32_t& nDone = a.m_State.m_Mission.m_nMissionDone[a.U(1)];
  if (nDone == 0) nDone = 2;
}

void SetTimeLimit(S_ACTION& a) {
  GetGameModeState().m_dwTimeLimit =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a.U(1)} * kFramesPerMinute, kTimeLimitMax));
}

// Bit n of one of the mission's unit-type bit arrays: playable, campaign side, or the
// script bit that silences a unit type's voiced lines.
void SetUnitTypeBit(S_ACTION& a) {
  if (!a.Check(a.U(1), kUnitTypeBits, "unit-type bit")) return;
  CBattleMission& mission = a.m_State.m_Mission;
  uint8_t* pbyBits = a.m_dwOpcode == kActionSetPlayable       ? mission.m_abPlayable
                     : a.m_dwOpcode == kActionSetCampaignSide ? mission.m_abCampaignSide
                                                              : mission.m_abScript;
  SetBit(pbyBits, a.U(1), a.U(2) != 0);
}

// --- troops ---------------------------------------------------------------------------

// A troop out of reserve is deployed with its stored set-up, any other placed; at an
// area cell's centre or where the AI puts it.
void DeployTroop(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  IBattleAiServices* pAi = GetBattleAiServices();
  if (pTroop == nullptr || pAi == nullptr) return;
  float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float(*pvPosition)[4] = nullptr;
  if (a.m_dwOpcode == kActionDeployTroopAtCell) {
    if (!a.Check(a.U(2), kAreaGridSize, "cell x") || !a.Check(a.U(3), kAreaGridSize, "cell z")) return;
    AreaCellToPosition(a.U(2), a.U(3), vPosition);
    pvPosition = &vPosition;
  }
  if ((pTroop->m_wFlags & kTroopFlagFinished) != 0) {
    pAi->DeployTroopAt(pTroop->m_dwIndex, pvPosition);
  } else {
    pAi->PlaceTroopAt(pTroop->m_dwIndex, pvPosition);
  }
}

// A scripted order for a placed troop that is not finished, posted to the AI.
void OrderTroop(S_ACTION& a) {
  CBattleState& state = a.m_State;
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr || (pTroop->m_wFlags & kTroopFlagsNotPlacedOrFinished) != 0) return;
  S_SCRIPTED_ORDER order;
  order.m_dwTroop = pTroop->m_dwIndex;
  order.m_dwOrder[0] = a.U(2);
  order.m_dwOrder[1] = a.U(3);
  if (a.U(4) != 0) {
    S_TROOP* pTarget = a.Troop(5, true);
    if (pTarget == nullptr || (pTarget->m_wFlags & kTroopFlagsNotPlacedOrFinished) != 0) return;
    order.m_dwTarget = pTarget->m_dwIndex;
  }
  if (a.U(6) != 0) order.m_byValue = static_cast<uint8_t>(a.U(7));
  if (a.U(8) != 0) {
    if (!a.Check(a.U(9), kAreaGridSize, "cell x") || !a.Check(a.U(10), kAreaGridSize, "cell z")) return;
    AreaCellToPosition(a.U(9), a.U(10), order.m_vPos);
    const S_AREA_CELL& cell = state.m_AreaCell[a.U(9) * kAreaGridSize + a.U(10)];
    order.m_byArea = a.U(11) == 1 && cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
  }
  if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->PostScriptedOrder(order);
}

void SetTroopLevelTo(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop != nullptr) SetTroopLevel(a.m_State, pTroop, a.U(2), a.U(3) != 0);
}

// Level moved by a delta within 1..3 (narrow) or 0..4, only the way the delta points.
void MoveTroopLevel(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr) return;
  const int64_t qwLow = a.U(2) == 1 ? 1 : 0;
  const int64_t qwHigh = a.U(2) == 1 ? 3 : 4;
  const int32_t nDelta = a.Int(3);
  const int64_t qwLevel = std::clamp<int64_t>(int64_t{pTroop->m_dwLevel} + nDelta, qwLow, qwHigh);
  const bool bMovesRight = nDelta > 0 ? qwLevel >= pTroop->m_dwLevel : qwLevel <= pTroop->m_dwLevel;
  if (bMovesRight) SetTroopLevel(a.m_State, pTroop, static_cast<uint32_t>(qwLevel), a.U(4) != 0);
}

// The withdrawal mark on a troop that is in play and not yet withdrawing.
void HaltTroop(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop != nullptr && (pTroop->m_wFlags & (S_TROOP::kFlagsOutOfPlay | S_TROOP::kFlagHalted)) == 0) {
    pTroop->m_wFlags |= S_TROOP::kFlagHalted;
  }
}

// A placed troop that is not finished withdraws its members.
void WithdrawTroop(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr || (pTroop->m_wFlags & kTroopFlagsNotPlacedOrFinished) != 0) return;
  pTroop->m_wFlags |= S_TROOP::kFlagHalted;
  if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->WithdrawTroopMembers(pTroop->m_dwIndex);
}

void ChangeTroopSide(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr || !a.Check(a.U(2), kSideCount, "side")) return;
  IBattleAiServices* pAi = GetBattleAiServices();
  if (pTroop->m_dwSide != a.U(2) && pAi != nullptr) pAi->ChangeTroopSide(pTroop->m_dwIndex, a.U(2));
}

// Bit 16, 17 or 18 of the troop's AI record: cleared for any troop, set only for a
// troop that is neither player's.
void SetTroopAiFlag(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  IBattleAiServices* pAi = GetBattleAiServices();
  if (pTroop == nullptr || !a.Check(a.U(2), 3, "kind") || pAi == nullptr) return;
  const uint32_t dwBit = 1u << (kTroopAiFirstScriptBit + a.U(2));
  if (a.U(3) == 0) {
    pAi->ClearTroopAiFlags(pTroop->m_dwIndex, dwBit);
    return;
  }
  const uint32_t dwAiTroop = pAi->GetTroopAiTroop(pTroop->m_dwIndex);
  const CPlayerInfo& players = GetPlayerInfo();
  bool bPlayer = false;
  for (uint32_t i = 0; i < kMaxPlayers; ++i) {
    if (static_cast<uint32_t>(players.m_Player[i].m_nTroop) == dwAiTroop) bPlayer = true;
  }
  if (!bPlayer) pAi->SetTroopAiFlags(pTroop->m_dwIndex, dwBit);
}

// The troop's mode (0 to 3) in its mode bits, passed to its leader's actor when the
// leader is an officer; not for a withdrawing troop or a player's troop.
void SetTroopMode(S_ACTION& a) {
  CBattleState& state = a.m_State;
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr || !a.Check(a.U(2), 4, "mode")) return;
  if ((pTroop->m_wFlags & kTroopFlagWithdrawing) != 0 || (pTroop->m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0) {
    return;
  }
  pTroop->m_wFlags = static_cast<uint16_t>(pTroop->m_wFlags & ~kTroopFlagsMode);
  if (a.U(2) != 0) {
    pTroop->m_wFlags = static_cast<uint16_t>(pTroop->m_wFlags | 1u << (kTroopModeFirstBit - 1 + a.U(2)));
  }
  const uint32_t dwUnit = GetTroopLeaderUnit(*pTroop);
  IBattleAiServices* pAi = GetBattleAiServices();
  if (dwUnit < kUnitCount && state.m_Unit[dwUnit].m_dwOfficerEntry < kOfficerEntryCount && pAi != nullptr) {
    pAi->SetActorModeByte(state.m_Unit[dwUnit].m_dwOfficerEntry, a.U(2));
  }
}

void SetTroopRole(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop != nullptr) pTroop->m_dwRole = a.U(2);
}

void MarkEncounterCalled(S_ACTION& a) {
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop != nullptr) pTroop->m_wFlags |= kTroopFlagEncounterCalled;
}

// An item effect on the actor of an intact troop's officer leader.
void ApplyItemToLeader(S_ACTION& a) {
  CBattleState& state = a.m_State;
  S_TROOP* pTroop = a.Troop(1, false);
  if (pTroop == nullptr || (pTroop->m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) return;
  const uint32_t dwUnit = GetTroopLeaderUnit(*pTroop);
  if (dwUnit >= kUnitCount || (state.m_Unit[dwUnit].m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0) return;
  const uint32_t dwEntry = state.m_Unit[dwUnit].m_dwOfficerEntry;
  if (dwEntry >= kOfficerEntryCount) return;
  if (IBattleActorServices* pActor = GetBattleActorServices()) pActor->ApplyItemEffect(dwEntry, a.U(2));
}

// --- troop templates -----------------------------------------------------------------

// The template's leader becomes unit type u.
void SetTemplateLeader(S_ACTION& a) {
  if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(a.U(2));
  if (pType == nullptr) {
    a.Check(a.U(2), 0, "unit type");
    return;
  }
  S_TROOP_TEMPLATE& troop = a.m_State.m_Army.m_Troop[a.U(1)];
  troop.m_nNameIndex = pType->m_nWord[S_UNIT_TYPE::kWordType];
  troop.m_Member[0].m_nUnitType = a.Int(2);
}

// Start position in hundreds of units and heading in eighths of a turn, converted as
// the template's own loader does.
void PlaceTemplate(S_ACTION& a) {
  if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) return;
  S_TROOP_TEMPLATE& troop = a.m_State.m_Army.m_Troop[a.U(1)];
  troop.m_nX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(2)} * 100, 0, 95999));
  troop.m_nZ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(3)} * 100, 0, 95999));
  int32_t nHeading = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(4)} * 45, 0, 360));
  if (nHeading > 180) nHeading -= 360;
  troop.m_nHeading = nHeading;
}

// One value of a template: troop value C, the keep-start word, the state word, or the
// kind that sets troop values A and B and the soldier level.
void SetTemplateValue(S_ACTION& a) {
  if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) return;
  S_TROOP_TEMPLATE& troop = a.m_State.m_Army.m_Troop[a.U(1)];
  switch (a.m_dwOpcode) {
    case kActionSetTemplateValueC:
      troop.m_nValueC = std::clamp(a.Int(2), 0, 8);
      break;
    case kActionSetTemplateKeepStart:
      troop.m_nKeepPlayerStart = static_cast<int8_t>(a.U(2) & 0xffu);
      break;
    case kActionSetTemplateState:
      troop.m_nState = std::clamp(a.Int(2), 0, 4);
      break;
    case kActionSetTemplateKind:
      if (!a.Check(a.U(2), 3, "kind")) break;
      troop.m_nValueA = 4 + a.Int(2);
      troop.m_nLevel = a.Int(2);
      troop.m_nValueB = a.Int(2);
      break;
    default:
      break;
  }
}

// --- sides, side plans and bases --------------------------------------------------------

void HaltComputerOfficersAction(S_ACTION& a) { HaltComputerOfficers(a.U(1) != 0); }

// Side strength moved by a delta, announced when asked and non-zero.
void ChangeSideStrengthAction(S_ACTION& a) {
  CBattleState& state = a.m_State;
  if (!a.Check(a.U(1), kSideCount, "side")) return;
  ChangeSideStrength(a.U(1), a.Int(2));
  if (a.U(3) == 0 || a.Int(2) == 0) return;
  const S_BATTLE_SIDE& side = state.m_Side[a.U(1)];
  const uint32_t dwText = a.Int(2) > 0 ? kTextStrengthRose : kTextStrengthFell;
  char szName[64];
  GetBattleNameText(kBattleNameArmy, static_cast<int32_t>(side.m_dwArmy), szName, sizeof(szName));
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_pszName[0] = szName;
  format.m_dwColour[0] = side.m_dwTeam;
  ShowMessage(MessageText(kBattleMessageListTexts, dwText), &format);
  FinishAnnouncement(state, dwText, format, kBattleNameArmy, side.m_dwArmy, kBattleNameNone, 0);
}

// Sides a and b fight each other, or stop fighting. Bit s of a side's hostile mask set
// means that side fights side s, so both sides' bits change together.
void SetSidesFight(S_ACTION& a) {
  const uint32_t dwSideA = a.U(1);
  const uint32_t dwSideB = a.U(2);
  const bool bFight = a.U(3) != 0;
  if (!a.Check(dwSideA, kSideCount, "side") || !a.Check(dwSideB, kSideCount, "side")) return;
  S_BATTLE_SIDE& sideA = a.m_State.m_Side[dwSideA];
  S_BATTLE_SIDE& sideB = a.m_State.m_Side[dwSideB];
  if (bFight) {
    sideA.m_dwHostileMask |= 1u << dwSideB;
    sideB.m_dwHostileMask |= 1u << dwSideA;
  } else {
    sideA.m_dwHostileMask &= ~(1u << dwSideB);
    sideB.m_dwHostileMask &= ~(1u << dwSideA);
  }
}

// The side's all-troops-out flag cleared (0) or set (1); other values do nothing.
void SetAllTroopsOut(S_ACTION& a) {
  if (!a.Check(a.U(1), kSideCount, "side")) return;
  uint8_t& byFlags = a.m_State.m_Side[a.U(1)].m_byFlags;
  if (a.U(2) == 0) {
    byFlags &= static_cast<uint8_t>(~S_BATTLE_SIDE::kFlagAllTroopsOut);
  } else if (a.U(2) == 1) {
    byFlags |= S_BATTLE_SIDE::kFlagAllTroopsOut;
  }
}

// A side plan not yet closed: its siege object is closed, then the plan.
void CloseSidePlan(S_ACTION& a) {
  if (!a.Check(a.U(1), kSideCount, "side plan")) return;
  const S_SIDE_PLAN& plan = a.m_State.m_SidePlan[a.U(1)];
  if (plan.m_nState == kSidePlanClosed) return;
  CloseSidePlanObject(plan);
  if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->FinishSidePlan(a.U(1));
}

void SetSidePlanDone(S_ACTION& a) {
  if (!a.Check(a.U(1), kSideCount, "side plan")) return;
  S_SIDE_PLAN& plan = a.m_State.m_SidePlan[a.U(1)];
  if (plan.m_nState == 0) plan.m_bDone = static_cast<uint8_t>(a.U(2));
}

void SetBaseSide(S_ACTION& a) {
  if (!a.Check(a.U(1), kBaseCount, "base") || !a.Check(a.U(2), kSideCount + 1, "side")) return;
  a.m_State.m_Base[a.U(1)].m_dwSide = a.U(2);
  a.m_State.m_Base[a.U(1)].m_dwKind = 0;
}

// --- areas -------------------------------------------------------------------------------

// The links between two cells' area nodes, both ways; the route search starts again
// when a link opened or closed.
void SetAreaLink(S_ACTION& a) {
  CBattleState& state = a.m_State;
  uint32_t adwNode[2];
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t dwX = a.U(1 + 3 * k);
    const uint32_t dwZ = a.U(2 + 3 * k);
    if (!a.Check(dwX, kAreaGridSize, "cell x") || !a.Check(dwZ, kAreaGridSize, "cell z")) return;
    const S_AREA_CELL& cell = state.m_AreaCell[dwX * kAreaGridSize + dwZ];
    adwNode[k] = a.U(3 + 3 * k) == 1 && cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
    if (!a.Check(adwNode[k], kAreaNodeCount, "area node")) return;
  }
  if (SetAreaNodeLinkPair(adwNode[0], adwNode[1], static_cast<uint8_t>(a.U(7)), static_cast<uint8_t>(a.U(8)))) {
    if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->InvalidateRouteSearch();
    ++state.m_dwAreaChangeCount;
  }
}

// The state bits of a side area record; a state above 0 also takes the second side
// of every base in the record's areas away.
void SetAreaState(S_ACTION& a) {
  CBattleState& state = a.m_State;
  if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), 5, "state")) return;
  static constexpr uint8_t kAreaState[5] = {0, 1, 2, 4, 7};
  S_SIDE_EXTRA& extra = state.m_SideExtra[a.U(1)];
  extra.m_byAreaFlags = static_cast<uint8_t>((extra.m_byAreaFlags & ~kAreaStateMask) | kAreaState[a.U(2)]);
  if (a.U(2) == 0) return;
  for (uint32_t i = 0; i < extra.m_Nodes.m_dwCount; ++i) {
    const uint32_t dwNode = extra.m_Nodes.m_pElement[i];
    if (dwNode >= kAreaNodeCount) continue;
    const uint32_t dwBase = state.m_AreaNode[dwNode].m_byBaseIndex;
    if (dwBase >= kBaseCount || state.m_Base[dwBase].m_dwSide2 >= kSideCount) continue;
    state.m_Base[dwBase].m_dwSide2 = kSideCount;
    state.m_Base[dwBase].m_Gauge2.m_dwValue = 0;
  }
}

// Side s's units in a side area record's areas, and their officers there, weakened by
// a percent.
void WeakenInArea(S_ACTION& a) {
  if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), kSideCount, "side")) return;
  S_AREA_SWEEP sweep;
  CollectAreaSweep(a.m_State.m_SideExtra[a.U(1)], a.U(2), &sweep);
  IBattleAiServices* pAi = GetBattleAiServices();
  if (pAi == nullptr) return;
  for (uint32_t i = 0; i < sweep.m_Units.m_dwCount; ++i) pAi->WeakenUnit(sweep.m_Units.m_pElement[i], a.U(3));
  for (uint32_t i = 0; i < sweep.m_Officers.m_dwCount; ++i) pAi->WeakenOfficer(sweep.m_Officers.m_pElement[i], a.U(3));
}

// Side s's units leave a side area record's areas for the node picked for each
// outside them; computer officers there are taken out, players' characters follow.
void MoveOutOfArea(S_ACTION& a) {
  CBattleState& state = a.m_State;
  if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), kSideCount, "side")) return;
  IBattleAiServices* pAi = GetBattleAiServices();
  const S_SIDE_EXTRA& extra = state.m_SideExtra[a.U(1)];
  S_AREA_SWEEP sweep;
  CollectAreaSweep(extra, a.U(2), &sweep);
  // The units go to the node picked for them outside the record's areas.
  for (uint32_t i = 0; i < sweep.m_Units.m_dwCount; ++i) {
    S_UNIT& unit = state.m_Unit[sweep.m_Units.m_pElement[i]];
    const uint32_t dwNode = FindSideFrontier(extra, unit.m_dwAreaNode);
    if (dwNode >= kAreaNodeCount) continue;
    std::copy(std::begin(state.m_AreaNode[dwNode].m_vPos), std::end(state.m_AreaNode[dwNode].m_vPos),
              std::begin(unit.m_vPos));
    unit.m_dwAreaNode = dwNode;
    if (unit.m_dwTroop < kTroopCount && IsUnitTroopLeader(unit)) {
      std::copy(std::begin(unit.m_vPos), std::end(unit.m_vPos), std::begin(state.m_Troop[unit.m_dwTroop].m_vPos));
    }
    if (pAi != nullptr) pAi->ResetUnitAfterMove(unit.m_dwIndex);
  }
  // Officers: a computer officer is taken out; a player's own character follows its
  // unit to the ground there.
  for (uint32_t i = 0; i < sweep.m_Officers.m_dwCount; ++i) {
    const uint32_t dwEntry = sweep.m_Officers.m_pElement[i];
    if (dwEntry >= kOfficerEntryCount) continue;
    S_OFFICER_ENTRY& entry = state.m_OfficerEntry[dwEntry];
    if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) == 0) {
      if (pAi != nullptr) {
        if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
          pAi->OnOfficerDefeated(kNoDefeater, dwEntry, true, false);
        }
        pAi->DropOfficerItem(dwEntry);
      }
    } else if (entry.m_dwUnit < kUnitCount) {
      float vPosition[4];
      std::copy(std::begin(state.m_Unit[entry.m_dwUnit].m_vPos), std::end(state.m_Unit[entry.m_dwUnit].m_vPos),
                std::begin(vPosition));
      DropToGround(vPosition);
      if (IBattleActorServices* pActor = GetBattleActorServices()) pActor->SetActorPosition(entry.m_dwActor, vPosition);
    }
  }
  // The players' actors standing in the areas.
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(players.m_dwPlayerCount, kMaxPlayers); ++p) {
    const S_PLAYER_RECORD& player = players.m_Player[p];
    float vPosition[4];
    if (!GetPlayerActorPosition(player, vPosition)) continue;
    const uint32_t dwArea = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vPosition)), vPosition);
    if (dwArea >= kAreaNodeCount || !extra.m_Nodes.Contains(static_cast<uint8_t>(dwArea))) continue;
    const uint32_t dwNode = FindSideFrontier(extra, dwArea);
    if (dwNode >= kAreaNodeCount) continue;
    std::copy(std::begin(state.m_AreaNode[dwNode].m_vPos), std::end(state.m_AreaNode[dwNode].m_vPos),
              std::begin(vPosition));
    DropToGround(vPosition);
    if (IBattleActorServices* pActor = GetBattleActorServices()) {
      pActor->SetActorPosition(static_cast<uint32_t>(player.m_nOfficer), vPosition);
    }
  }
}

// --- the stage ---------------------------------------------------------------------------

// Stage event n, unless it already ran.
void RunStageEvent(S_ACTION& a) {
  IBattleStageServices* pStage = GetBattleStageServices();
  if (pStage != nullptr && !pStage->TestStageEvent(a.U(1))) pStage->RunStageEvent(a.U(1));
}

void TriggerGimmick(S_ACTION& a) { GetGimmickPack().Trigger(a.U(1)); }

// --- dispatch ------------------------------------------------------------------------------

void RunAction(S_ACTION& a) {
  switch (a.m_dwOpcode) {
    case kActionShowMessage: ShowScriptMessage(a); break;
    case kActionTroopVoicedLine: StartTroopVoicedLine(a); break;
    case kActionVoicedLine: StartVoicedLine(a); break;
    case kActionPingTroop: PingTroop(a); break;
    case kActionPingCoarseCell: PingCoarseCell(a); break;
    case kActionPingBase: PingBase(a); break;
    case kActionPlayMovie: PlayMovie(a); break;
    case kActionPlayMusic: PlayMusic(a); break;
    case kActionStartTimer:
    case kActionStopTimer:
    case kActionClearTimer: ChangeTimer(a); break;
    case kActionSetCounter:
    case kActionAddCounter: ChangeCounter(a); break;
    case kActionSetFlag: SetScriptFlag(a); break;
    case kActionRearmEvent: RearmEvent(a); break;
    case kActionHaltComputerOfficers: HaltComputerOfficersAction(a); break;
    case kActionEndBattle: EndBattle(a); break;
    case kActionMissionReward: PayMissionReward(a); break;
    case kActionDeployTroop:
    case kActionDeployTroopAtCell: DeployTroop(a); break;
    case kActionOrderTroop: OrderTroop(a); break;
    case kActionSetTroopLevel: SetTroopLevelTo(a); break;
    case kActionHaltTroop: HaltTroop(a); break;
    case kActionChangeTroopSide: ChangeTroopSide(a); break;
    case kActionSetTroopAiFlag: SetTroopAiFlag(a); break;
    case kActionSetTroopMode: SetTroopMode(a); break;
    case kActionSetTemplateLeader: SetTemplateLeader(a); break;
    case kActionPingCell: PingCell(a); break;
    case kActionMoveTroopLevel: MoveTroopLevel(a); break;
    case kActionChangeSideStrength: ChangeSideStrengthAction(a); break;
    case kActionSetAreaLink: SetAreaLink(a); break;
    case kActionSetAreaState: SetAreaState(a); break;
    case kActionWeakenInArea: WeakenInArea(a); break;
    case kActionMoveOutOfArea: MoveOutOfArea(a); break;
    case kActionRunStageEvent: RunStageEvent(a); break;
    case kActionSetSidesFight: SetSidesFight(a); break;
    case kActionSetAllTroopsOut: SetAllTroopsOut(a); break;
    case kActionWithdrawTroop: WithdrawTroop(a); break;
    case kActionCloseSidePlan: CloseSidePlan(a); break;
    case kActionPlaceTemplate: PlaceTemplate(a); break;
    case kActionSetTemplateValueC:
    case kActionSetTemplateKeepStart:
    case kActionSetTemplateKind:
    case kActionSetTemplateState: SetTemplateValue(a); break;
    case kActionSetPlayable:
    case kActionSetCampaignSide:
    case kActionSetScriptVoiceOff: SetUnitTypeBit(a); break;
    case kActionSetTroopRole: SetTroopRole(a); break;
    case kActionSetSidePlanDone: SetSidePlanDone(a); break;
    case kActionRandomCounter: DrawRandomCounter(a); break;
    case kActionSetBaseSide: SetBaseSide(a); break;
    case kActionFailMission: FailMission(a); break;
    case kActionSetTimeLimit: SetTimeLimit(a); break;
    case kActionMarkEncounterCalled: MarkEncounterCalled(a); break;
    case kActionTriggerGimmick: TriggerGimmick(a); break;
    case kActionPingStageGimmicks: PingStageGimmicks(a); break;
    case kActionApplyItem: ApplyItemToLeader(a); break;
    case kActionAnnounce: Announce(a); break;
    case kActionShortVoicedLine: StartShortVoicedLine(a); break;
    case kActionUnitVoicedLine:
    case kActionUnitLineSetLine:
    case kActionUnitLineSet2Line: StartUnitVoicedLine(a); break;
    default: zeb2::DebugPrintf("event action %u is not known\n", a.m_dwOpcode); break;
  }
}

}  // namespace

uint32_t GetEventActionPlayer() { return g_dwActionPlayer; }

uint32_t ExecuteEventAction(uint32_t dwPlayer, const S_EVENT_CODE& code, uint32_t dwOffset) {
  g_dwActionPlayer = dwPlayer;
  if (!code.Holds(dwOffset, 4)) return dwOffset;
  const uint32_t dwOpcode = code.Word(dwOffset);
  const uint32_t dwSize = GetActionSize(dwOpcode);
  if (dwSize == 0 || !code.Holds(dwOffset, dwSize)) {
    zeb2::DebugPrintf("event action %u at %u is unknown or lies past the end\n", dwOpcode, dwOffset);
    return dwOffset;
  }
  if (CBattleState* pState = GetBattleState()) {
    S_ACTION action{code, dwOffset, dwOpcode, *pState};
    RunAction(action);
  }
  return dwOffset + dwSize;
}
