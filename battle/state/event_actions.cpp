/*
 * Runs single records of the battle's event script. ExecuteEventAction checks that a record lies
 * inside the code, remembers the running player, and hands the record to RunAction, whose switch
 * reads the operand words and changes the battle state, the event manager's variables or the game
 * mode, or calls a registered service. It then returns the offset of the next record. Operands
 * used as indices are mostly tested with S_ACTION::Check first, and a failed test drops the action
 * while the script goes on. Text actions share a path: fetch the source text, format it, show or
 * voice it, then log it and play a chime.
 */
#include "battle/state/event_actions.h"

#include <algorithm>
#include <cstdio>

#include "app/game_data.h"
#include "app/game_random.h"
#include "app/screen_fade.h"
#include "battle/state/area_grid.h"
#include "battle/state/battle_actor_services.h"
#include "battle/state/battle_ai_services.h"
#include "battle/state/battle_hud_services.h"
#include "battle/state/battle_sound_services.h"
#include "battle/state/battle_stage_services.h"
#include "battle/state/battle_state.h"
#include "battle/state/event_manager.h"
#include "battle/state/game_mode_state.h"
#include "battle/state/gimmick_pack.h"
#include "battle/state/param_tables.h"
#include "battle/state/player_info.h"
#include "battle/state/record_operations.h"
#include "battle/state/side_plan.h"
#include "battle/state/side_troop_queries.h"
#include "engine/render/debug_print.h"

namespace {

// Set at the start of ExecuteEventAction and left standing after it returns, so
// GetEventActionPlayer answers with the player of the latest action. Troop() reads it to resolve
// the operand 36.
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
// The cap for action 540, in the same unit as m_dwTimeLimit: 90 times the 3600 that the action
// multiplies its operand by.
constexpr uint32_t kTimeLimitMax = 324000;

// One record being run: the code it sits in, its byte offset and the battle state it acts on. It
// holds references, so it must not outlive the call that made it.
struct S_ACTION {
  const S_EVENT_CODE& m_Code;
  uint32_t m_dwRecord;
  CBattleState& m_State;
  bool m_bBad = false;

  // Word 0 is the opcode and the operands start at word 1. With a record at offset 40, U(3) reads
  // at 40 + 12 = 52. The 4ull makes the sum 64 bits wide, so it can't wrap round to a low offset.
  uint32_t U(uint32_t dwWord) const { return m_Code.Word(m_dwRecord + 4ull * dwWord); }
  int32_t Int(uint32_t dwWord) const { return static_cast<int32_t>(U(dwWord)); }
  // The limit is exclusive and the value unsigned, so a negative operand turns into a huge number
  // and fails the same test. A limit of 0 fails for any value, which some actions use just to
  // report an operand.
  bool Check(uint32_t dwValue, uint32_t dwLimit, const char* pszWhat) {
    if (dwValue < dwLimit) return true;
    zeb2::DebugPrintf("event action %u: %s %u is out of range; the action does nothing\n", U(0), pszWhat, dwValue);
    m_bBad = true;
    return false;
  }
  // A troop operand; 36 names the running player's troop when bOwnPlayer.
  S_TROOP* Troop(uint32_t dwWord, bool bOwnPlayer) {
    // The replacement for 36 comes before the range check. A player without a valid troop, for
    // example with a negative m_nTroop, therefore ends in the check and yields null like any other
    // bad operand.
    uint32_t dwTroop = U(dwWord);
    if (bOwnPlayer && dwTroop == kTroopOwnPlayer && g_dwActionPlayer < kMaxPlayers) {
      dwTroop = static_cast<uint32_t>(GetPlayerInfo().m_Player[g_dwActionPlayer].m_nTroop);
    }
    return Check(dwTroop, kTroopCount, "troop") ? &m_State.m_Troop[dwTroop] : nullptr;
  }
};

IBattleHudServices* Hud() { return GetBattleHudServices(); }

// A side outside the table gives team 3. Actions 20 and 520 accept kSideCount itself as a side
// operand, so this case does occur and must not index m_Side.
uint32_t TeamOf(const CBattleState& state, uint32_t dwSide) {
  return dwSide < kSideCount ? state.m_Side[dwSide].m_dwTeam : 3;
}

void PlaySoundEffect(uint32_t dwEffect) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlaySoundEffect(dwEffect, 1.0f, kSoundPriority);
}

void PlayChime(uint32_t dwSoundKind) {
  // Kinds from 5 up are silent; the test also keeps the index inside kChimeEffect.
  if (dwSoundKind < 5) PlaySoundEffect(kChimeEffect[dwSoundKind]);
}

// Never returns null: a missing HUD or a missing text both become the empty string, so callers can
// pass the result straight to the formatter.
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
  // Ends the buffer whatever the formatter wrote, so a text that fills all 512 bytes is cut and
  // not read past its end.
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
  // Marks are cleared even when the text isn't logged, so those left by earlier PingAt calls don't
  // carry over into a later announcement.
  state.m_Log.ClearMarks();
  PlayChime(format.m_dwSoundKind);
}

// Shows the place on the minimap and also leaves a mark in the battle log. The mark is added
// without a HUD too, and stays until an announcement clears the marks.
void PingAt(CBattleState& state, const float (&vPosition)[4]) {
  if (IBattleHudServices* pHud = Hud()) pHud->AddMinimapPing(vPosition);
  state.m_Log.AddMark(vPosition);
}

// A voiced line: formatted, then handed to the manager's voiced message.
void StartVoiced(const char* pszSource, S_BATTLE_MESSAGE_FORMAT* pFormat, uint32_t dwArg1, uint32_t dwArg2,
                 uint32_t dwArg3, int32_t nLog) {
  CEventManager* pManager = GetEventManager();
  IBattleHudServices* pHud = Hud();
  // Needs both the manager, which plays the line, and the HUD, which formats it; without either
  // the line is dropped silently.
  if (pManager == nullptr || pHud == nullptr) return;
  char szText[kTextSize];
  pHud->FormatBattleMessage(pszSource, pFormat, szText, sizeof(szText));
  szText[sizeof(szText) - 1] = '\0';
  // The voice id is read from the format only after FormatBattleMessage has been given it, so the
  // two calls must keep this order. nLog is the message number to log, or -1 for a line that is
  // not logged.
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

// Tells whether a unit type's line is to be left out: its bit in m_abScript is set and no player
// record has that type. With bit 5 set, a line of type 5 is skipped unless one of the players is
// of type 5. A type outside the 336 bits is not skipped here; the caller's type lookup deals with
// it.
bool ScriptBitSkips(const CBattleState& state, uint32_t dwUnitType) {
  if (dwUnitType >= kUnitTypeBits || !TestBitArray(state.m_Mission.m_abScript, dwUnitType)) return false;
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t i = 0; i < kMaxPlayers; ++i) {
    if (players.m_Player[i].m_nUnitType == static_cast<int32_t>(dwUnitType)) return false;
  }
  return true;
}

// Does no range check, so the caller must keep n below 336 for the 42-byte sets. Bit 10 is byte 1,
// mask 4; the last one, bit 335, is byte 41, mask 0x80.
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
  // An unchanged level is not announced. The new level is stored before the announcement, so the
  // state is already up to date when the message is shown.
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

// The lists are attached to the sweep's own arrays, so the caller's sweep is filled in place and
// must not be copied or moved while the lists are in use. Units and officers are collected in two
// full passes before the caller changes anything; moving a unit between the passes could change
// who is found.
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

// Carries out one record; the caller has already checked that its full size lies in the code. The
// manager and the AI services may be null, so each case that uses them tests first. A break before
// the first write leaves the battle as it was.
void RunAction(S_ACTION& a, uint32_t dwOpcode) {
  CBattleState& state = a.m_State;
  CEventManager* pManager = GetEventManager();
  CGameModeState& mode = GetGameModeState();
  IBattleAiServices* pAi = GetBattleAiServices();
  switch (dwOpcode) {
    case 0: {
      S_BATTLE_MESSAGE_FORMAT format;
      ShowMessage(MessageText(kBattleMessageListFirst, a.U(1)), &format);
      if (MessageLogged(kBattleMessageListFirst, a.U(1))) state.m_Log.AddListMessageEntry(a.U(1), mode.m_dwFrame);
      state.m_Log.ClearMarks();
      PlayChime(format.m_dwSoundKind);
      break;
    }
    case 10: {
      S_TROOP* pTroop = a.Troop(1, true);
      if (pTroop == nullptr) break;
      const S_UNIT_TYPE* pType = GetUnitTypeData(pTroop->m_dwUnitType);
      // A troop whose unit type has no data still speaks, with sound set 0.
      const uint32_t dwVoice = pType != nullptr ? static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordSoundSet]) : 0;
      S_BATTLE_MESSAGE_FORMAT format;
      const bool bLogged = MessageLogged(kBattleMessageListSecond, a.U(2));
      StartVoiced(MessageText(kBattleMessageListSecond, a.U(2)), &format, dwVoice, TeamOf(state, pTroop->m_dwSide),
                  pTroop->m_dwTypeWord, bLogged ? a.Int(2) : -1);
      break;
    }
    case 20: {
      // The limit is one above the side count on purpose: side kSideCount passes and TeamOf turns
      // it into team 3.
      if (!a.Check(a.U(4), kSideCount + 1, "side")) break;
      S_BATTLE_MESSAGE_FORMAT format;
      const bool bLogged = MessageLogged(kBattleMessageListSecond, a.U(5));
      StartVoiced(MessageText(kBattleMessageListSecond, a.U(5)), &format, a.U(1), TeamOf(state, a.U(4)), a.U(2),
                  bLogged ? a.Int(5) : -1);
      break;
    }
    case 30: {
      S_TROOP* pTroop = a.Troop(1, true);
      // A troop with flag 0x2 is pinged only when word 2 forces it.
      if (pTroop != nullptr && (a.U(2) != 0 || (pTroop->m_wFlags & 0x2u) == 0)) PingAt(state, pTroop->m_vPos);
      break;
    }
    case 40: {
      // Cells here are 4000 units wide and the ping goes to the centre: cell 3 gives 3 * 4000 +
      // 2000 = 14000. Action 290 does the same for cells of the area grid.
      const float vPosition[4] = {static_cast<float>(a.U(1)) * 4000.0f + 2000.0f, 0.0f,
                                  static_cast<float>(a.U(2)) * 4000.0f + 2000.0f, 1.0f};
      PingAt(state, vPosition);
      break;
    }
    case 50: {
      if (!a.Check(a.U(1), kBaseCount, "base")) break;
      const uint32_t dwNode = GetBaseSlotNode(state.m_Base[a.U(1)]);
      if (dwNode < kAreaNodeCount) PingAt(state, state.m_AreaNode[dwNode].m_vPos);
      break;
    }
    case 60:
      // In demo mode the whole action is dropped, fade and sound included. Otherwise the movie
      // number is handed over before the request flag is posted, and the wait counter is set last.
      if (mode.TestFlags(kGameModeFlagDemo)) break;
      if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->SetMovieNumber(a.U(1));
      mode.PostSetRequest(kGameModeFlagMovieWanted);
      StartScreenFade(1, 0.25f);
      PlaySoundEffect(kMovieEffect);
      if (pManager != nullptr) pManager->SetWaitCounter(1);
      break;
    case 70:
      if (!a.Check(a.U(1), static_cast<uint32_t>(kBattleMusicTrackCount), "music")) break;
      // During set-up the track is only noted in the mission, overwriting an earlier request, and
      // the battle mission starts it later. Afterwards the playing track is faded out first, then
      // the new one is requested and unlocked in the game data. The noted track is not unlocked
      // here.
      if (mode.TestFlags(kGameModeFlagSetup)) {
        state.m_Mission.m_nMusicRequest = a.Int(1);
      } else {
        if (IsBattleMusicPlaying()) StopBattleMusic(kBattleMusicFadeMs);
        RequestBattleMusic(a.Int(1), kBattleMusicVolume);
        if (CGameData* pData = GetGameData()) pData->UnlockMusic(a.U(1));
      }
      break;
    case 90:
    case 100:
    case 110:
      if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kTimerCount, "timer")) break;
      // 110 zeroes the timer's value and leaves its step alone, while 90 and 100 set the step to 1
      // or 0 and keep the value. Restarting a timer from zero therefore takes 110 as well as 90.
      if (dwOpcode == 110) {
        pManager->GetVariables().m_adwTimer[a.U(1)] = 0;
      } else {
        pManager->GetVariables().m_adwStep[a.U(1)] = dwOpcode == 90 ? 1 : 0;
      }
      break;
    case 120:
    case 130: {
      if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kCounterCount, "counter")) break;
      int32_t& nCounter = pManager->GetVariables().m_anCounter[a.U(1)];
      if (dwOpcode == 120) {
        nCounter = a.Int(2);
      } else {
        // Summed in 64 bits so that a large addition can't overflow, then held between 0 and
        // INT32_MAX: 5 plus -8 gives 0. Action 120 stores its operand unclamped, so a counter can
        // still be set negative.
        const int64_t qwSum = int64_t{nCounter} + a.Int(2);
        nCounter = static_cast<int32_t>(std::clamp<int64_t>(qwSum, 0, INT32_MAX));
      }
      break;
    }
    case 140:
      if (pManager == nullptr) break;
      // Only the low byte of word 2 counts as the value, so 0x100 clears the flag. The flag number
      // wraps at 32: number 33 means bit 1.
      if ((a.U(2) & 0xffu) != 0) {
        pManager->GetVariables().m_dwFlags |= 1u << (a.U(1) % 32);
      } else {
        pManager->GetVariables().m_dwFlags &= ~(1u << (a.U(1) % 32));
      }
      break;
    case 150:
      if (pManager == nullptr || !a.Check(a.U(1), kScriptEventCount, "event")) break;
      pManager->GetVariables().QueueRearm(a.U(1));
      break;
    case 160:
      HaltComputerOfficers(a.U(1) != 0);
      break;
    case 170:
      mode.DecideOutcome(a.Int(1));
      if (pManager != nullptr) pManager->SetWaitCounter(1);
      break;
    case 190: {
      if (!a.Check(a.U(1), CBattleMission::kMissionCount, "mission")) break;
      int32_t& nDone = state.m_Mission.m_nMissionDone[a.U(1)];
      // The mission state is 0 while open, 1 once achieved and 2 when closed by action 530.
      // Anything but 0 stops here, and the state is set before the points are paid, so a repeated
      // action can't pay twice.
      if (nDone != 0) break;
      nDone = 1;
      CPlayerInfo& players = GetPlayerInfo();
      // At least 1, so the division below is valid even with no player counted, and at most
      // kMaxPlayers, so the loop stays inside the records.
      const uint32_t dwCount = std::max<uint32_t>(1, std::min(players.m_dwPlayerCount, kMaxPlayers));
      // Whole-number division drops the remainder: a reward of 501 for two players pays 250 each.
      const int32_t nShare = state.m_Mission.m_Mission[a.U(1)].m_nReward / static_cast<int32_t>(dwCount);
      int32_t nTotal = 0;
      if (!mode.TestFlags(kGameModeFlagDemo | kGameModeFlagChallenge)) {
        for (uint32_t i = 0; i < dwCount; ++i) {
          const int32_t nBefore = players.m_Player[i].m_nPoints[2];
          AwardPlayerPoints(&players.m_Player[i], 2, nShare);
          // Adds up what each player's points really gained, not the share, so the message stays
          // right if the award adds less than asked. When the mode test above blocks the award,
          // the message still appears with a total of 0.
          nTotal += players.m_Player[i].m_nPoints[2] - nBefore;
        }
      }
      S_BATTLE_MESSAGE_FORMAT format;
      format.m_nNumber = nTotal;
      ShowMessage(MessageText(kBattleMessageListTexts, kTextReward), &format);
      FinishAnnouncement(state, kTextReward, format, kBattleNameNumber, static_cast<uint32_t>(nTotal), kBattleNameNone,
                         0);
      break;
    }
    case 200:
    case 210: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop == nullptr || pAi == nullptr) break;
      float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      // Stays null for action 200, which names no place. For 210 it points to the local position,
      // which is valid only during the call.
      const float(*pvPosition)[4] = nullptr;
      if (dwOpcode == 210) {
        if (!a.Check(a.U(2), kAreaGridSize, "cell x") || !a.Check(a.U(3), kAreaGridSize, "cell z")) break;
        AreaCellToPosition(a.U(2), a.U(3), vPosition);
        pvPosition = &vPosition;
      }
      // Flag 0x4 decides the route: a troop that carries it is deployed, any other is placed.
      if ((pTroop->m_wFlags & 0x4u) != 0) {
        pAi->DeployTroopAt(pTroop->m_dwIndex, pvPosition);
      } else {
        pAi->PlaceTroopAt(pTroop->m_dwIndex, pvPosition);
      }
      break;
    }
    case 220: {
      S_TROOP* pTroop = a.Troop(1, false);
      // A troop with flag 0x1 or 0x4 takes no order, and the same test applies to the target
      // below. The order is built in a local and posted at the very end, so a bad operand halfway
      // posts nothing.
      if (pTroop == nullptr || (pTroop->m_wFlags & 0x5u) != 0) break;
      S_SCRIPTED_ORDER order;
      order.m_dwTroop = pTroop->m_dwIndex;
      order.m_dwOrder[0] = a.U(2);
      order.m_dwOrder[1] = a.U(3);
      // Words 4, 6 and 8 are switches for the target, the value byte and the destination. A part
      // that is switched off keeps what the order was constructed with, and its operands are not
      // checked.
      if (a.U(4) != 0) {
        S_TROOP* pTarget = a.Troop(5, true);
        if (pTarget == nullptr || (pTarget->m_wFlags & 0x5u) != 0) break;
        order.m_dwTarget = pTarget->m_dwIndex;
      }
      if (a.U(6) != 0) order.m_byValue = static_cast<uint8_t>(a.U(7));
      if (a.U(8) != 0) {
        if (!a.Check(a.U(9), kAreaGridSize, "cell x") || !a.Check(a.U(10), kAreaGridSize, "cell z")) break;
        AreaCellToPosition(a.U(9), a.U(10), order.m_vPos);
        const S_AREA_CELL& cell = state.m_AreaCell[a.U(9) * kAreaGridSize + a.U(10)];
        // A cell split in way 5 can hold two areas, and word 11 equal to 1 picks its first node.
        // In other cases the default node is used. Action 320 chooses its nodes by the same rule.
        order.m_byArea = a.U(11) == 1 && cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
      }
      if (pAi != nullptr) pAi->PostScriptedOrder(order);
      break;
    }
    case 230: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop != nullptr) SetTroopLevel(state, pTroop, a.U(2), a.U(3) != 0);
      break;
    }
    case 240: {
      S_TROOP* pTroop = a.Troop(1, false);
      // Troops with any of the four lowest flags set are left alone.
      if (pTroop != nullptr && (pTroop->m_wFlags & 0xFu) == 0) pTroop->m_wFlags |= S_TROOP::kFlagHalted;
      break;
    }
    case 250: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop == nullptr || !a.Check(a.U(2), kSideCount, "side")) break;
      if (pTroop->m_dwSide != a.U(2) && pAi != nullptr) pAi->ChangeTroopSide(pTroop->m_dwIndex, a.U(2));
      break;
    }
    case 260: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop == nullptr || !a.Check(a.U(2), 3, "kind") || pAi == nullptr) break;
      // Kinds 0 to 2 are AI flag bits 16 to 18; kind 2 gives 0x40000.
      const uint32_t dwBit = 1u << (16 + a.U(2));
      if (a.U(3) == 0) {
        pAi->ClearTroopAiFlags(pTroop->m_dwIndex, dwBit);
      } else {
        const uint32_t dwAiTroop = pAi->GetTroopAiTroop(pTroop->m_dwIndex);
        const CPlayerInfo& players = GetPlayerInfo();
        bool bPlayer = false;
        for (uint32_t i = 0; i < kMaxPlayers; ++i) {
          // The flag belongs to the AI troop, which may be led by a player, so the test compares
          // that troop with the players' troops and not the operand. Clearing the flag has no such
          // limit.
          if (static_cast<uint32_t>(players.m_Player[i].m_nTroop) == dwAiTroop) bPlayer = true;
        }
        if (!bPlayer) pAi->SetTroopAiFlags(pTroop->m_dwIndex, dwBit);
      }
      break;
    }
    case 270: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop == nullptr || !a.Check(a.U(2), 4, "mode")) break;
      if ((pTroop->m_wFlags & 0x2u) != 0 || (pTroop->m_wFlags2 & 0x8u) != 0) break;
      // The mode is kept in flag bits 10 to 12, at most one of them set. All three are cleared
      // first, then mode 1 to 3 sets bit 9 + mode: mode 2 sets 0x800. Mode 0 leaves them clear.
      pTroop->m_wFlags = static_cast<uint16_t>(pTroop->m_wFlags & ~0x1C00u);
      if (a.U(2) != 0) pTroop->m_wFlags = static_cast<uint16_t>(pTroop->m_wFlags | 1u << (9 + a.U(2)));
      const uint32_t dwUnit = GetTroopLeaderUnit(*pTroop);
      // The leader's officer gets the same mode in its actor byte. A troop without a valid leader
      // unit or officer entry keeps just the flag bits.
      if (dwUnit < kUnitCount && state.m_Unit[dwUnit].m_dwOfficerEntry < kOfficerEntryCount && pAi != nullptr) {
        pAi->SetActorModeByte(state.m_Unit[dwUnit].m_dwOfficerEntry, a.U(2));
      }
      break;
    }
    case 280: {
      if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) break;
      const S_UNIT_TYPE* pType = GetUnitTypeData(a.U(2));
      if (pType == nullptr) {
        // The limit 0 makes this fail for any value; it is here for the debug line about the
        // unknown unit type.
        a.Check(a.U(2), 0, "unit type");
        break;
      }
      // Changes the army template only; a troop already standing in the battle is not touched by
      // this action.
      S_TROOP_TEMPLATE& troop = state.m_Army.m_Troop[a.U(1)];
      troop.m_nNameIndex = pType->m_nWord[S_UNIT_TYPE::kWordType];
      troop.m_Member[0].m_nUnitType = a.Int(2);
      break;
    }
    case 290: {
      if (!a.Check(a.U(1), kAreaGridSize, "cell x") || !a.Check(a.U(2), kAreaGridSize, "cell z")) break;
      float vPosition[4];
      AreaCellToPosition(a.U(1), a.U(2), vPosition);
      PingAt(state, vPosition);
      break;
    }
    case 300: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop == nullptr) break;
      // Word 2 equal to 1 keeps the level within 1 to 3, any other value within 0 to 4.
      const int64_t qwLow = a.U(2) == 1 ? 1 : 0;
      const int64_t qwHigh = a.U(2) == 1 ? 3 : 4;
      const int32_t nDelta = a.Int(3);
      const int64_t qwLevel = std::clamp<int64_t>(int64_t{pTroop->m_dwLevel} + nDelta, qwLow, qwHigh);
      // The clamp alone could move a level against the asked direction. Level 0 with delta -1 and
      // the range 1 to 3 clamps to 1, which would be a rise, and level 4 with +1 clamps to 3, a
      // fall. Both are refused and the level stays.
      const bool bMovesRight = nDelta > 0 ? qwLevel >= pTroop->m_dwLevel : qwLevel <= pTroop->m_dwLevel;
      if (bMovesRight) SetTroopLevel(state, pTroop, static_cast<uint32_t>(qwLevel), a.U(4) != 0);
      break;
    }
    case 310: {
      if (!a.Check(a.U(1), kSideCount, "side")) break;
      ChangeSideStrength(a.U(1), a.Int(2));
      if (a.U(3) == 0 || a.Int(2) == 0) break;
      const S_BATTLE_SIDE& side = state.m_Side[a.U(1)];
      // The text follows the sign of the asked change. A change of 0 never gets this far, as it
      // has nothing to announce.
      const uint32_t dwText = a.Int(2) > 0 ? kTextStrengthRose : kTextStrengthFell;
      char szName[64];
      GetBattleNameText(kBattleNameArmy, static_cast<int32_t>(side.m_dwArmy), szName, sizeof(szName));
      S_BATTLE_MESSAGE_FORMAT format;
      format.m_pszName[0] = szName;
      format.m_dwColour[0] = side.m_dwTeam;
      ShowMessage(MessageText(kBattleMessageListTexts, dwText), &format);
      FinishAnnouncement(state, dwText, format, kBattleNameArmy, side.m_dwArmy, kBattleNameNone, 0);
      break;
    }
    case 320: {
      uint32_t adwNode[2];
      for (uint32_t k = 0; k < 2; ++k) {
        // The first end of the link is in words 1 to 3 and the second in words 4 to 6, each as
        // cell x, cell z and the node choice.
        const uint32_t dwX = a.U(1 + 3 * k);
        const uint32_t dwZ = a.U(2 + 3 * k);
        // Returns instead of breaking: a break would only leave the loop and go on to link a node
        // that was never set.
        if (!a.Check(dwX, kAreaGridSize, "cell x") || !a.Check(dwZ, kAreaGridSize, "cell z")) return;
        const S_AREA_CELL& cell = state.m_AreaCell[dwX * kAreaGridSize + dwZ];
        adwNode[k] = a.U(3 + 3 * k) == 1 && cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
        if (!a.Check(adwNode[k], kAreaNodeCount, "area node")) return;
      }
      // Only a link pair that really changed drops the AI's route search and raises the change
      // count, so repeating the action costs no new search.
      if (SetAreaNodeLinkPair(adwNode[0], adwNode[1], static_cast<uint8_t>(a.U(7)), static_cast<uint8_t>(a.U(8)))) {
        if (pAi != nullptr) pAi->InvalidateRouteSearch();
        ++state.m_dwAreaChangeCount;
      }
      break;
    }
    case 330: {
      if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), 5, "state")) break;
      // Translates the state operand into the three low flag bits: state 3 becomes 4 and state 4
      // becomes 7, all three bits. The higher bits of the byte are kept.
      static constexpr uint8_t kAreaState[5] = {0, 1, 2, 4, 7};
      S_SIDE_EXTRA& extra = state.m_SideExtra[a.U(1)];
      extra.m_byAreaFlags = static_cast<uint8_t>((extra.m_byAreaFlags & ~0x7u) | kAreaState[a.U(2)]);
      if (a.U(2) == 0) break;
      for (uint32_t i = 0; i < extra.m_Nodes.m_dwCount; ++i) {
        const uint32_t dwNode = extra.m_Nodes.m_pElement[i];
        if (dwNode >= kAreaNodeCount) continue;
        const uint32_t dwBase = state.m_AreaNode[dwNode].m_byBaseIndex;
        // Bases whose second side is still one of 0 to 2 get 3 and an empty second gauge. Those
        // already at 3 or more are skipped, so their gauge is not reset. State 0 has left the case
        // before this loop.
        if (dwBase >= kBaseCount || state.m_Base[dwBase].m_dwSide2 >= 3) continue;
        state.m_Base[dwBase].m_dwSide2 = 3;
        state.m_Base[dwBase].m_Gauge2.m_dwValue = 0;
      }
      break;
    }
    case 340: {
      if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), kSideCount, "side")) break;
      // Unit and officer numbers are gathered in full before the first one is weakened, so an
      // effect of WeakenUnit can't change who is in the list.
      S_AREA_SWEEP sweep;
      CollectAreaSweep(state.m_SideExtra[a.U(1)], a.U(2), &sweep);
      if (pAi == nullptr) break;
      for (uint32_t i = 0; i < sweep.m_Units.m_dwCount; ++i) pAi->WeakenUnit(sweep.m_Units.m_pElement[i], a.U(3));
      for (uint32_t i = 0; i < sweep.m_Officers.m_dwCount; ++i) {
        pAi->WeakenOfficer(sweep.m_Officers.m_pElement[i], a.U(3));
      }
      break;
    }
    case 350: {
      if (!a.Check(a.U(1), kSideCount, "area record") || !a.Check(a.U(2), kSideCount, "side")) break;
      const S_SIDE_EXTRA& extra = state.m_SideExtra[a.U(1)];
      S_AREA_SWEEP sweep;
      CollectAreaSweep(extra, a.U(2), &sweep);
      // The units go to the node picked for them outside the record's areas.
      for (uint32_t i = 0; i < sweep.m_Units.m_dwCount; ++i) {
        S_UNIT& unit = state.m_Unit[sweep.m_Units.m_pElement[i]];
        const uint32_t dwNode = FindSideFrontier(extra, unit.m_dwAreaNode);
        // No usable node outside the areas was found for this unit, so it stays where it is.
        if (dwNode >= kAreaNodeCount) continue;
        std::copy(std::begin(state.m_AreaNode[dwNode].m_vPos), std::end(state.m_AreaNode[dwNode].m_vPos),
                  std::begin(unit.m_vPos));
        unit.m_dwAreaNode = dwNode;
        // The troop has a position of its own, which has to follow its leader; moving another
        // member leaves it alone. The AI reset comes last, when position and area node already
        // agree.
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
            // An officer already defeated is not reported a second time, but the item drop is
            // called in both cases.
            if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
              pAi->OnOfficerDefeated(kNoDefeater, dwEntry, true, false);
            }
            pAi->DropOfficerItem(dwEntry);
          }
        } else if (entry.m_dwUnit < kUnitCount) {
          float vPosition[4];
          // Relies on the unit loop having run first: it reads the unit's new position. The copy
          // is put on the ground for the actor, while the unit keeps the node's own height.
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
        // This pass goes by where the player's actor stands and does not ask for its side, so it
        // can also reach players whom the unit and officer lists above did not hold.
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
      break;
    }
    case 380: {
      IBattleStageServices* pStage = GetBattleStageServices();
      // A stage event for which TestStageEvent is already true is not run.
      if (pStage != nullptr && !pStage->TestStageEvent(a.U(1))) pStage->RunStageEvent(a.U(1));
      break;
    }
    case 390: {
      if (!a.Check(a.U(1), kSideCount, "side") || !a.Check(a.U(2), kSideCount, "side")) break;
      S_BATTLE_SIDE& sideA = state.m_Side[a.U(1)];
      S_BATTLE_SIDE& sideB = state.m_Side[a.U(2)];
      // Both masks change together so that hostility stays mutual. For sides 1 and 2, side 1 gets
      // bit 2 (mask 4) and side 2 gets bit 1 (mask 2).
      if (a.U(3) != 0) {
        sideA.m_dwHostileMask |= 1u << a.U(2);
        sideB.m_dwHostileMask |= 1u << a.U(1);
      } else {
        sideA.m_dwHostileMask &= ~(1u << a.U(2));
        sideB.m_dwHostileMask &= ~(1u << a.U(1));
      }
      break;
    }
    case 400:
      if (!a.Check(a.U(1), kSideCount, "side")) break;
      // Values other than 0 and 1 leave the flag as it is.
      if (a.U(2) == 0) {
        state.m_Side[a.U(1)].m_byFlags &= static_cast<uint8_t>(~S_BATTLE_SIDE::kFlagAllTroopsOut);
      } else if (a.U(2) == 1) {
        state.m_Side[a.U(1)].m_byFlags |= S_BATTLE_SIDE::kFlagAllTroopsOut;
      }
      break;
    case 410: {
      S_TROOP* pTroop = a.Troop(1, false);
      // Unlike action 240, this lets troops with flag 0x2 or 0x8 through; only 0x1 and 0x4 stop
      // it. The troop is halted before its members are withdrawn.
      if (pTroop == nullptr || (pTroop->m_wFlags & 0x5u) != 0) break;
      pTroop->m_wFlags |= S_TROOP::kFlagHalted;
      if (pAi != nullptr) pAi->WithdrawTroopMembers(pTroop->m_dwIndex);
      break;
    }
    case 420: {
      if (!a.Check(a.U(1), kSideCount, "side plan")) break;
      const S_SIDE_PLAN& plan = state.m_SidePlan[a.U(1)];
      // State 3 ends the action before anything is closed, so such a plan is not finished again.
      // The plan's object is closed before the AI is told.
      if (plan.m_nState == 3) break;
      CloseSidePlanObject(plan);
      if (pAi != nullptr) pAi->FinishSidePlan(a.U(1));
      break;
    }
    case 430: {
      if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) break;
      S_TROOP_TEMPLATE& troop = state.m_Army.m_Troop[a.U(1)];
      // The operand counts hundreds and the product is taken in 64 bits, then held to 0 to 95999:
      // 960 would give 96000 and becomes 95999.
      troop.m_nX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(2)} * 100, 0, 95999));
      troop.m_nZ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(3)} * 100, 0, 95999));
      int32_t nHeading = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(4)} * 45, 0, 360));
      // Headings are steps of 45 degrees, brought into the range -179 to 180: step 6 is 270 and
      // becomes -90, step 4 stays 180.
      if (nHeading > 180) nHeading -= 360;
      troop.m_nHeading = nHeading;
      break;
    }
    case 440:
    case 450:
    case 490:
    case 560: {
      if (!a.Check(a.U(1), CScenarioArmy::kTemplateCount, "template")) break;
      S_TROOP_TEMPLATE& troop = state.m_Army.m_Troop[a.U(1)];
      if (dwOpcode == 440) troop.m_nValueC = std::clamp(a.Int(2), 0, 8);
      // The low byte is read as signed, so 0xFF stores -1.
      if (dwOpcode == 450) troop.m_nKeepPlayerStart = static_cast<int8_t>(a.U(2) & 0xffu);
      if (dwOpcode == 560) troop.m_nState = std::clamp(a.Int(2), 0, 4);
      if (dwOpcode == 490) {
        if (!a.Check(a.U(2), 3, "kind")) break;
        // One kind from 0 to 2 sets three fields together; kind 2 gives value A 6, level 2 and
        // value B 2.
        troop.m_nValueA = 4 + a.Int(2);
        troop.m_nLevel = a.Int(2);
        troop.m_nValueB = a.Int(2);
      }
      break;
    }
    case 460:
    case 470:
    case 590: {
      // SetBit does not check its index, so this test is what keeps the write inside the 42 bytes.
      if (!a.Check(a.U(1), kUnitTypeBits, "unit-type bit")) break;
      uint8_t* pbyBits = dwOpcode == 460   ? state.m_Mission.m_abPlayable
                         : dwOpcode == 470 ? state.m_Mission.m_abCampaignSide
                                           : state.m_Mission.m_abScript;
      SetBit(pbyBits, a.U(1), a.U(2) != 0);
      break;
    }
    case 480: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop != nullptr) pTroop->m_dwRole = a.U(2);
      break;
    }
    case 500:
      if (!a.Check(a.U(1), kSideCount, "side plan")) break;
      // A plan that has left state 0 keeps its m_bDone.
      if (state.m_SidePlan[a.U(1)].m_nState == 0) state.m_SidePlan[a.U(1)].m_bDone = static_cast<uint8_t>(a.U(2));
      break;
    case 510:
      if (pManager == nullptr || !a.Check(a.U(1), S_EVENT_VARIABLES::kCounterCount, "counter")) break;
      pManager->GetVariables().m_anCounter[a.U(1)] =
          a.U(2) < 2 ? 0 : static_cast<int32_t>(DrawRandom() % a.U(2));
      break;
    case 520:
      // As in action 20, kSideCount itself is accepted as a side. The base's kind goes back to 0
      // with the change.
      if (!a.Check(a.U(1), kBaseCount, "base") || !a.Check(a.U(2), kSideCount + 1, "side")) break;
      state.m_Base[a.U(1)].m_dwSide = a.U(2);
      state.m_Base[a.U(1)].m_dwKind = 0;
      break;
    case 530:
      if (!a.Check(a.U(1), CBattleMission::kMissionCount, "mission")) break;
      // Closes a mission that is still open; action 190 then finds a state other than 0 and pays
      // no reward. A mission already achieved stays at 1.
      if (state.m_Mission.m_nMissionDone[a.U(1)] == 0) state.m_Mission.m_nMissionDone[a.U(1)] = 2;
      break;
    case 540:
      // Multiplied in 64 bits so that a huge operand reaches the cap instead of wrapping: 100
      // gives 360000 and is cut to 324000.
      mode.m_dwTimeLimit = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a.U(1)} * 3600u, kTimeLimitMax));
      break;
    case 550: {
      S_TROOP* pTroop = a.Troop(1, false);
      if (pTroop != nullptr) pTroop->m_wFlags |= 1u << 9;
      break;
    }
    case 570:
      GetGimmickPack().Trigger(a.U(1));
      break;
    case 580:
      // Tied to stage 7: gimmicks 1 to 3 are pinged there, skipping any without a position, and on
      // other stages the action does nothing.
      if (mode.m_nStage != 7) break;
      if (IBattleStageServices* pStage = GetBattleStageServices()) {
        for (uint32_t k = 1; k <= 3; ++k) {
          float vPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
          if (pStage->GetStageGimmickPosition(k, vPosition)) PingAt(state, vPosition);
        }
      }
      break;
    case 600: {
      S_TROOP* pTroop = a.Troop(1, false);
      // The item goes to the troop's leading officer. The troop and its leader unit must both have
      // their three lowest flags clear, and the unit must have an officer entry.
      if (pTroop == nullptr || (pTroop->m_wFlags & 0x7u) != 0) break;
      const uint32_t dwUnit = GetTroopLeaderUnit(*pTroop);
      if (dwUnit >= kUnitCount || (state.m_Unit[dwUnit].m_byFlags & 0x7u) != 0) break;
      const uint32_t dwEntry = state.m_Unit[dwUnit].m_dwOfficerEntry;
      if (dwEntry >= kOfficerEntryCount) break;
      if (IBattleActorServices* pActor = GetBattleActorServices()) pActor->ApplyItemEffect(dwEntry, a.U(2));
      break;
    }
    case 10000: {
      if (!a.Check(a.U(1), kBattleTextCount, "battle text")) break;
      char szName[2][64];
      // The operands come in pairs: words 2 and 3 are the name kinds, 4 and 5 their values, 6 and
      // 7 their colours. The log entry below takes them name by name, hence its mixed order.
      GetBattleNameText(a.U(2), a.Int(4), szName[0], sizeof(szName[0]));
      GetBattleNameText(a.U(3), a.Int(5), szName[1], sizeof(szName[1]));
      S_BATTLE_MESSAGE_FORMAT format;
      format.m_pszName[0] = szName[0];
      format.m_pszName[1] = szName[1];
      format.m_dwColour[0] = a.U(6);
      format.m_dwColour[1] = a.U(7);
      ShowMessage(MessageText(kBattleMessageListTexts, a.U(1)), &format);
      if (MessageLogged(kBattleMessageListTexts, a.U(1))) {
        state.m_Log.AddPartyEntry(a.U(1), a.U(2), a.U(4), a.U(6), a.U(3), a.U(5), a.U(7), mode.m_dwFrame);
      }
      if (IBattleHudServices* pHud = Hud()) pHud->SetLogDisplayTimers(kLogDisplayFrames);
      PlayChime(a.U(6));
      break;
    }
    case 10001: {
      S_BATTLE_MESSAGE_FORMAT format;
      format.m_bNoColourCodes = true;
      format.m_dwColour[0] = format.m_dwColour[1] = a.U(3);
      // A text number of 6 or more gives an empty text, but the voice is still started.
      StartVoiced(a.U(1) < 6 ? MessageText(kBattleMessageListShort, a.U(1)) : "", &format, a.U(2), a.U(3), a.U(4),
                  -1);
      break;
    }
    case 10002:
    case 10003:
    case 10004: {
      // The three actions share this code with different layouts. 10003 has the unit type in word
      // 2, and its word 3 serves as both text argument and second voice argument. The others have
      // the type in word 3 and that argument in word 2, and 10004 takes its text argument from
      // word 4.
      const uint32_t dwUnitType = dwOpcode == 10003 ? a.U(2) : a.U(3);
      if (ScriptBitSkips(state, dwUnitType)) break;
      const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
      if (pType == nullptr) {
        a.Check(dwUnitType, 0, "unit type");
        break;
      }
      const char* pszSource = dwOpcode == 10002   ? MessageText(kBattleMessageListSecond, a.U(1))
                              : dwOpcode == 10003 ? MessageText(kBattleMessageListUnitLines, a.U(1), a.U(3))
                                                  : MessageText(kBattleMessageListUnitLines2, a.U(1), a.U(4));
      S_BATTLE_MESSAGE_FORMAT format;
      const uint32_t dwArg2 = dwOpcode == 10003 ? a.U(3) : a.U(2);
      StartVoiced(pszSource, &format, static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordSoundSet]), dwArg2,
                  static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]), -1);
      break;
    }
    default:
      // Reached by an opcode that GetActionSize knows but this switch doesn't handle; the record
      // is still stepped over.
      zeb2::DebugPrintf("event action %u is not known\n", dwOpcode);
      break;
  }
}

}  // namespace

uint32_t GetEventActionPlayer() { return g_dwActionPlayer; }

// Runs the record at dwOffset and returns the offset after it: a 12-byte record at 40 gives 52. An
// unchanged offset means the record was unknown or incomplete, so a caller that loops must stop
// there or it will never advance.
uint32_t ExecuteEventAction(uint32_t dwPlayer, const S_EVENT_CODE& code, uint32_t dwOffset) {
  g_dwActionPlayer = dwPlayer;
  // The opcode word must be inside the code before it is read; the second test below then covers
  // the whole record, once its size is known.
  if (!code.Holds(dwOffset, 4)) return dwOffset;
  const uint32_t dwOpcode = code.Word(dwOffset);
  const uint32_t dwSize = GetActionSize(dwOpcode);
  if (dwSize == 0 || !code.Holds(dwOffset, dwSize)) {
    zeb2::DebugPrintf("event action %u at %u is unknown or lies past the end\n", dwOpcode, dwOffset);
    return dwOffset;
  }
  // Without a battle state the action is not run, but the offset still advances.
  if (CBattleState* pState = GetBattleState()) {
    S_ACTION action{code, dwOffset, *pState};
    RunAction(action, dwOpcode);
  }
  return dwOffset + dwSize;
}
