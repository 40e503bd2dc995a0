/*
 * Evaluates one condition record of the event script and returns the position after it, with the
 * answer as a two-bit mask: bit 0 for player 0, bit 1 for player 1, and 3 when the condition is
 * not tied to one player. EvaluateEventCondition enters EvaluateRecord, which walks and/or groups
 * by recursion and passes each plain record to ReadCondition. The raw mask then goes through
 * FinishResult, which applies the negate word and drops player 1 outside two-player mode. An
 * operand out of range sets m_bBad in the shared context, and that forces false whatever the
 * negate word says.
 */
#include "battle/events/event_conditions.h"

#include <cmath>

#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "engine/system/debug_print.h"

namespace {

constexpr uint32_t kTroopOwnPlayer = 36;
constexpr uint16_t kTroopFlagGone = 1u << 1;  // counts as outside or not there
// The tests with an invert operand of their own in ForTroops (110 and 130) fail for a troop with
// this bit even when inverted, whereas a gone troop counts as outside and so passes the inverted
// test.
constexpr uint16_t kTroopFlagAway = 1u << 4;

// View of one record during its evaluation. Words count from the record's start: 0 is the opcode,
// 1 the negate flag, and operands begin at 2.
struct S_CONDITION_CONTEXT {
  const S_EVENT_CODE& m_Code;
  // Byte offset of the record in the stream, not a word index.
  uint32_t m_dwRecord;
  CBattleState* m_pState;
  // Once set it stays set for the record, and EvaluateRecord then skips FinishResult, so a bad
  // operand cannot become true through negation.
  bool m_bBad = false;

  // The 4ull makes the sum 64-bit, so a large offset does not wrap before Word sees it.
  int32_t Int(uint32_t dwWord) const { return static_cast<int32_t>(m_Code.Word(m_dwRecord + 4ull * dwWord)); }
  uint32_t U(uint32_t dwWord) const { return m_Code.Word(m_dwRecord + 4ull * dwWord); }
  // An operand that must lie below dwLimit; one that does not makes the condition false.
  bool Check(uint32_t dwValue, uint32_t dwLimit, const char* pszWhat) {
    if (dwValue < dwLimit) return true;
    zeb2::DebugPrintf("event condition %u: %s %u is out of range\n", U(0), pszWhat, dwValue);
    m_bBad = true;
    return false;
  }
};

// An unknown kind compares as false. The value read from the battle is on the left, so kind 0 with
// value 5 and operand 10 is true.
bool Compare(uint32_t dwKind, int32_t nValue, int32_t nOperand) {
  switch (dwKind) {
    case 0: return nValue < nOperand;
    case 1: return nValue <= nOperand;
    case 2: return nValue == nOperand;
    case 3: return nValue >= nOperand;
    case 4: return nValue > nOperand;
    default: return false;
  }
}

// The away bit is tested first and overrides the low three bits: such a troop is in states 2 and 3
// and in no other. Without it, state 0 needs all three low bits clear, while 1 to 3 each look at a
// single bit, so a troop may be in several states at once.
bool TroopInState(const S_TROOP& troop, uint32_t dwKind) {
  if ((troop.m_wFlags & kTroopFlagAway) != 0) return dwKind == 2 || dwKind == 3;
  switch (dwKind) {
    case 0: return (troop.m_wFlags & 0x7u) == 0;
    case 1: return (troop.m_wFlags & 0x1u) != 0;
    case 2: return (troop.m_wFlags & 0x2u) != 0;
    case 3: return (troop.m_wFlags & 0x4u) != 0;
    default: return false;
  }
}

// Clamped so that loops over m_Player and the shifts that build the player mask stay within
// kMaxPlayers.
uint32_t PlayerCount() {
  const uint32_t dwCount = GetPlayerInfo().m_dwPlayerCount;
  return dwCount > kMaxPlayers ? kMaxPlayers : dwCount;
}

// A troop selector: each player's own troop (36), or one troop (true gives 3).
template <typename Test>
uint32_t ForTroops(S_CONDITION_CONTEXT& ctx, uint32_t dwSelector, Test test) {
  // Each player gets a separate bit: if only player 1's troop passes, the result is 2. A player
  // without a valid troop index adds no bit.
  if (dwSelector == kTroopOwnPlayer) {
    uint32_t dwResult = 0;
    for (uint32_t i = 0; i < PlayerCount(); ++i) {
      const int32_t nTroop = GetPlayerInfo().m_Player[i].m_nTroop;
      if (nTroop >= 0 && nTroop < static_cast<int32_t>(kTroopCount) &&
          test(ctx.m_pState->m_Troop[nTroop])) {
        dwResult |= 1u << i;
      }
    }
    return dwResult;
  }
  if (!ctx.Check(dwSelector, kTroopCount, "troop")) return 0;
  return test(ctx.m_pState->m_Troop[dwSelector]) ? 3u : 0u;
}

// Whole hundreds, rounded down: a distance of 1250 gives 12. The negated comparison also catches
// NaN, so neither it nor a huge distance reaches the cast to int, which would be undefined; both
// count as very far.
int32_t DistanceHundreds(const float (&vA)[4], const float (&vB)[4]) {
  const float fDistance = GetGroundDistance(vA, vB);
  if (!(fDistance < 2.0e9f)) return INT32_MAX / 100;
  return static_cast<int32_t>(fDistance) / 100;
}

// Words 3 to 6 are the lowest x, lowest z, highest x and highest z, all inclusive, so every opcode
// that calls this must keep its rectangle in those words. Cells are made signed to compare with
// signed operands, so a negative lower bound simply admits everything.
bool InCoarseRect(const S_TROOP& troop, S_CONDITION_CONTEXT& ctx) {
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  GetCoarseCell(troop.m_vPos, &dwX, &dwZ);
  const int32_t nX = static_cast<int32_t>(dwX);
  const int32_t nZ = static_cast<int32_t>(dwZ);
  return (troop.m_wFlags & kTroopFlagGone) == 0 && nX >= ctx.Int(3) && nZ >= ctx.Int(4) && nX <= ctx.Int(5) &&
         nZ <= ctx.Int(6);
}

// The area id a cell operand pair names; false for a cell off the grid.
bool CellAreaId(S_CONDITION_CONTEXT& ctx, uint32_t dwX, uint32_t dwZ, uint32_t dwOption, uint32_t* pdwArea) {
  if (!ctx.Check(dwX, kAreaGridSize, "cell x") || !ctx.Check(dwZ, kAreaGridSize, "cell z")) return false;
  // Cells are stored by x first, then z. The first node is taken only when the option is 1 and the
  // split is 5; any other pairing uses the default node.
  const S_AREA_CELL& cell = ctx.m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ];
  *pdwArea = dwOption == 1 && cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
  return true;
}

// A troop without a valid leader unit yields kAreaNodeCount in place of a node read from a unit.
uint32_t LeaderArea(const CBattleState& state, const S_TROOP& troop) {
  const uint32_t dwUnit = GetTroopLeaderUnit(troop);
  return dwUnit < kUnitCount ? state.m_Unit[dwUnit].m_dwAreaNode : kAreaNodeCount;
}

// Carries the inputs and the answer through the void* argument of ForEachSideMember, whose
// callbacks capture nothing. m_pFrom is set only for the distance search (140) and m_dwArea
// matters only for the area search (160). Callbacks only ever raise m_bFound, so the order of the
// members does not matter.
struct S_SIDE_SEARCH {
  S_CONDITION_CONTEXT* m_pCtx;
  const S_TROOP* m_pFrom;
  uint32_t m_dwArea;
  bool m_bInvert;
  bool m_bFound;
};

uint32_t EvaluateRecord(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t dwEnd, uint32_t dwDepth,
                        uint32_t* pdwResult);

// The reader of one plain opcode; false when the record cannot be read.
uint32_t ReadCondition(S_CONDITION_CONTEXT& ctx, uint32_t dwOpcode) {
  CBattleState& state = *ctx.m_pState;
  CEventManager* pManager = GetEventManager();
  const CPlayerInfo& players = GetPlayerInfo();
  switch (dwOpcode) {
    case 0: {
      // A missing manager returns 0 without setting m_bBad, so the negate word still applies,
      // unlike with an event number out of range.
      if (!ctx.Check(ctx.U(2), kScriptEventCount, "event") || pManager == nullptr) return 0;
      return pManager->GetVariables().IsFired(ctx.U(2)) == (ctx.U(3) != 0) ? 3u : 0u;
    }
    case 10: {
      if (!ctx.Check(ctx.U(2), S_EVENT_VARIABLES::kTimerCount, "timer") || pManager == nullptr) return 0;
      // The timer is cut to whole units of 60 before the comparison: 5430 gives 90, which equals a
      // limit of 1 and 30 (1 * 60 + 30).
      const int32_t nSeconds = static_cast<int32_t>(pManager->GetVariables().m_adwTimer[ctx.U(2)] / 60);
      const int32_t nLimit = static_cast<int32_t>(ctx.U(3) * 60u + ctx.U(4));
      return Compare(ctx.U(5), nSeconds, nLimit) ? 3u : 0u;
    }
    case 20:
      if (!ctx.Check(ctx.U(2), S_EVENT_VARIABLES::kCounterCount, "counter") || pManager == nullptr) return 0;
      return Compare(ctx.U(4), pManager->GetVariables().m_anCounter[ctx.U(2)], ctx.Int(3)) ? 3u : 0u;
    case 30:
      if (pManager == nullptr) return 0;
      // The bit number wraps at 32, so operand 33 tests bit 1 and the shift stays defined.
      return ((pManager->GetVariables().m_dwFlags >> (ctx.U(2) % 32) & 1u) != 0) == (ctx.U(3) != 0) ? 3u : 0u;
    case 40:
      return 3;
    case 50: {
      const int32_t nCharacter = ctx.Int(2);
      uint32_t dwMatched = 2;
      // Player 0 is tried first, so when both players have the character only player 0 counts as
      // the match.
      if (PlayerCount() >= 1 && players.m_Player[0].m_nCharacter == nCharacter) {
        dwMatched = 0;
      } else if (PlayerCount() >= 2 && players.m_Player[1].m_nCharacter == nCharacter) {
        dwMatched = 1;
      }
      if (dwMatched == 2) return 0;
      // Operand 0 or 1 demands that very player and answers for both; a larger value answers only
      // for the player who matched.
      if (ctx.U(3) <= 1) return ctx.U(3) == dwMatched ? 3u : 0u;
      return 1u << dwMatched;
    }
    case 60: {
      // The limit of 64 keeps the shift of the mask below defined.
      if (!ctx.Check(ctx.U(2), 64, "defeated bit")) return 0;
      for (uint32_t i = 0; i < PlayerCount(); ++i) {
        if ((players.m_Player[i].m_qwDefeatedMask >> ctx.U(2) & 1u) != 0) return 3;
      }
      return 0;
    }
    case 70:
    case 310: {
      int32_t nSum = 0;
      for (uint32_t i = 0; i < PlayerCount(); ++i) {
        // Both opcodes add up all players and compare the total, so the answer is shared and not
        // per player.
        nSum += dwOpcode == 70 ? players.m_Player[i].m_nKoCount : players.m_Player[i].m_nDefeatedNamed;
      }
      return Compare(ctx.U(3), nSum, ctx.Int(2)) ? 3u : 0u;
    }
    case 80:
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        return troop.m_dwSide < kSideCount && TroopInState(troop, ctx.U(3));
      });
    case 90:
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        int32_t nPercent = 0;
        // Away or gone is decided before bit 0, so a troop with both counts as 0 percent.
        // Otherwise a leader strength of 1000 is 100 percent, and 455 gives 45.
        if ((troop.m_wFlags & (kTroopFlagAway | kTroopFlagGone)) != 0) {
          nPercent = 0;
        } else if ((troop.m_wFlags & 1u) != 0) {
          nPercent = 100;
        } else {
          const uint32_t dwUnit = GetTroopLeaderUnit(troop);
          nPercent = dwUnit < kUnitCount ? static_cast<int32_t>(state.m_Unit[dwUnit].m_dwStrength * 100 / 1000) : 0;
        }
        return Compare(ctx.U(4), nPercent, ctx.Int(3));
      });
    case 100: {
      if (!ctx.Check(ctx.U(3), kTroopCount, "troop")) return 0;
      const S_TROOP& other = state.m_Troop[ctx.U(3)];
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        // Either troop being away fails the test whatever comparison is asked, so "farther than"
        // does not hold for it either.
        if ((troop.m_wFlags & kTroopFlagAway) != 0 || (other.m_wFlags & kTroopFlagAway) != 0) return false;
        return Compare(ctx.U(5), DistanceHundreds(troop.m_vPos, other.m_vPos), ctx.Int(4));
      });
    }
    case 110:
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        if ((troop.m_wFlags & kTroopFlagAway) != 0) return false;
        const bool bInside = InCoarseRect(troop, ctx);
        return ctx.U(7) == 1 ? !bInside : bInside;
      });
    case 120:
      if (!ctx.Check(ctx.U(2), kBaseCount, "base")) return 0;
      return state.m_Base[ctx.U(2)].m_dwSide == ctx.U(3) ? 3u : 0u;
    case 130: {
      uint32_t dwArea = 0;
      // A node above 127 makes the record false here without m_bBad, so the negate word can still
      // turn it.
      if (!CellAreaId(ctx, ctx.U(3), ctx.U(4), ctx.U(5), &dwArea) || dwArea > 127) return 0;
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        if ((troop.m_wFlags & kTroopFlagAway) != 0) return false;
        const bool bThere = (troop.m_wFlags & kTroopFlagGone) == 0 && LeaderArea(state, troop) == dwArea;
        return ctx.U(6) == 1 ? !bThere : bThere;
      });
    }
    case 140: {
      const uint32_t dwSide = ctx.U(3);
      if (!ctx.Check(dwSide, kSideCount, "side")) return 0;
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        // A troop of the searched side fails at once, so it is not measured against itself.
        if (troop.m_dwSide == dwSide || (troop.m_wFlags & kTroopFlagAway) != 0) return false;
        S_SIDE_SEARCH search{&ctx, &troop, 0, false, false};
        ForEachSideMember(
            dwSide,
            [](S_TROOP* pOther, void* pArg) {
              auto* pSearch = static_cast<S_SIDE_SEARCH*>(pArg);
              const S_CONDITION_CONTEXT& c = *pSearch->m_pCtx;
              if (Compare(c.U(5), DistanceHundreds(pSearch->m_pFrom->m_vPos, pOther->m_vPos), c.Int(4))) {
                pSearch->m_bFound = true;
              }
            },
            &search, kSideListTroops);
        return search.m_bFound;
      });
    }
    case 150: {
      const uint32_t dwSide = ctx.U(2);
      if (!ctx.Check(dwSide, kSideCount, "side")) return 0;
      S_SIDE_SEARCH search{&ctx, nullptr, 0, ctx.U(7) == 1, false};
      ForEachSideMember(
          dwSide,
          [](S_TROOP* pTroop, void* pArg) {
            auto* pSearch = static_cast<S_SIDE_SEARCH*>(pArg);
            // Inverted, this asks whether at least one troop is outside the rectangle, not whether
            // all are. With no troop visited the answer is false either way.
            if (InCoarseRect(*pTroop, *pSearch->m_pCtx) != pSearch->m_bInvert) pSearch->m_bFound = true;
          },
          &search, kSideListTroops);
      return search.m_bFound ? 3u : 0u;
    }
    case 160: {
      const uint32_t dwSide = ctx.U(2);
      uint32_t dwArea = 0;
      if (!ctx.Check(dwSide, kSideCount, "side") || !CellAreaId(ctx, ctx.U(3), ctx.U(4), ctx.U(5), &dwArea)) return 0;
      S_SIDE_SEARCH search{&ctx, nullptr, dwArea, ctx.U(6) == 1, false};
      ForEachSideMember(
          dwSide,
          [](S_TROOP* pTroop, void* pArg) {
            auto* pSearch = static_cast<S_SIDE_SEARCH*>(pArg);
            const bool bThere = (pTroop->m_wFlags & kTroopFlagGone) == 0 &&
                                LeaderArea(*pSearch->m_pCtx->m_pState, *pTroop) == pSearch->m_dwArea;
            // As in 150, the inverted form needs just one troop that is not in the area; a gone
            // troop satisfies it.
            if (bThere != pSearch->m_bInvert) pSearch->m_bFound = true;
          },
          &search, kSideListTroops);
      return search.m_bFound ? 3u : 0u;
    }
    case 170: {
      const uint32_t dwSide = ctx.U(2);
      if (!ctx.Check(dwSide, kSideCount, "side")) return 0;
      struct S_COUNT {
        uint32_t m_dwKind;
        int32_t m_nCount;
      } count{ctx.U(3), 0};
      ForEachSideTroop(
          dwSide,
          [](S_TROOP* pTroop, void* pArg) {
            auto* pCount = static_cast<S_COUNT*>(pArg);
            // Reads the low bits directly and ignores the away bit, so the counts can differ from
            // what TroopInState would say of the same troops.
            const uint16_t wFlags = pTroop->m_wFlags;
            bool bIn = false;
            switch (pCount->m_dwKind) {
              case 0: bIn = (wFlags & 0x7u) == 0; break;
              case 1: bIn = (wFlags & 0x1u) != 0; break;
              case 2: bIn = (wFlags & 0x2u) != 0; break;
              case 3: bIn = (wFlags & 0x4u) != 0; break;
              default: break;
            }
            if (bIn) ++pCount->m_nCount;
          },
          &count);
      return Compare(ctx.U(5), count.m_nCount, ctx.Int(4)) ? 3u : 0u;
    }
    case 180: {
      if (!ctx.Check(ctx.U(2), kSideCount, "side plan")) return 0;
      const int32_t nState = state.m_SidePlan[ctx.U(2)].m_nState;
      switch (ctx.U(3)) {
        case 0: return nState == 0 ? 3u : 0u;
        // States 1 and 2 are one answer to the script.
        case 1: return nState == 1 || nState == 2 ? 3u : 0u;
        case 2: return nState == 3 ? 3u : 0u;
        default: return 0;
      }
    }
    case 190: {
      if (!ctx.Check(ctx.U(3), kTroopCount, "troop")) return 0;
      const uint32_t dwLink = state.m_Troop[ctx.U(3)].m_dwTroopLink;
      if (ctx.U(2) == kTroopOwnPlayer) {
        uint32_t dwResult = 0;
        for (uint32_t i = 0; i < PlayerCount(); ++i) {
          // Compares the link with each player's own troop, so the answer is per player.
          if (static_cast<uint32_t>(players.m_Player[i].m_nTroop) == dwLink) dwResult |= 1u << i;
        }
        return dwResult;
      }
      if (!ctx.Check(ctx.U(2), kTroopCount, "troop")) return 0;
      return dwLink == ctx.U(2) ? 3u : 0u;
    }
    case 270: {
      IBattleStageServices* pStage = GetBattleStageServices();
      // Without a stage service the event counts as not run, which satisfies a record whose word 3
      // is 0.
      const bool bRan = pStage != nullptr && pStage->TestStageEvent(ctx.U(2));
      return bRan == (ctx.U(3) != 0) ? 3u : 0u;
    }
    case 290: {
      if (!ctx.Check(ctx.U(2), kSideCount, "side")) return 0;
      const uint32_t dwTroop = state.m_Side[ctx.U(2)].m_dwCommanderTroop;
      // A side whose commander index is not a valid troop is in no state.
      return dwTroop < kTroopCount && TroopInState(state.m_Troop[dwTroop], ctx.U(3)) ? 3u : 0u;
    }
    case 300: {
      if (!ctx.Check(ctx.U(3), kAreaGridSize, "cell x") || !ctx.Check(ctx.U(4), kAreaGridSize, "cell z")) return 0;
      return ForTroops(ctx, ctx.U(2), [&](const S_TROOP& troop) {
        if ((troop.m_wFlags & (kTroopFlagAway | kTroopFlagGone)) != 0) return false;
        // Tests one exact cell of the area grid, unlike the coarse rectangle of 110.
        const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(troop.m_vPos);
        return cell.m_dwX == ctx.U(3) && cell.m_dwZ == ctx.U(4);
      });
    }
    case 320: {
      if (!ctx.Check(ctx.U(2), kSideCount, "side")) return 0;
      int32_t nCount = 0;
      for (const S_BASE& base : state.m_Base) {
        // Bases of kind 2 and up are left out of the count.
        if (base.m_dwSide == ctx.U(2) && base.m_dwKind < 2) ++nCount;
      }
      return Compare(ctx.U(4), nCount, ctx.Int(3)) ? 3u : 0u;
    }
    case kConditionAllowHeld:
      // Always true, and used for its side effect. Inside a group it runs only if the walk reaches
      // it: an "and" that is already false stops before it.
      if (pManager != nullptr) pManager->SetAllowHeld();
      return 3;
    case 10000:
      if (!ctx.Check(ctx.U(2), kTroopCount, "troop")) return 0;
      return (state.m_Troop[ctx.U(2)].m_wFlags & 0x7u) == 0 && state.m_Troop[ctx.U(2)].m_dwSide == ctx.U(3) ? 3u
                                                                                                          : 0u;
    case 10001: {
      if (!ctx.Check(ctx.U(2), kTroopCount, "troop") || !ctx.Check(ctx.U(3), kTroopCount, "troop")) return 0;
      // Divides before the cast and clamps to INT32_MAX, so a distance too large for an int, or
      // NaN, reads as the farthest value.
      const float fHundreds = GetTroopDistance(ctx.U(2), ctx.U(3)) / 100.0f;
      const int32_t nHundreds = fHundreds < 2.0e9f ? static_cast<int32_t>(fHundreds) : INT32_MAX;
      return Compare(ctx.U(5), nHundreds, ctx.Int(4)) ? 3u : 0u;
    }
    default:
      // Reached by an opcode that has a size but no case above; marking it bad keeps negation from
      // making it true.
      ctx.m_bBad = true;
      return 0;
  }
}

// Negation flips both bits, and in two-player mode a result that held for just one player becomes
// false for both: 1 flips to 2 and then to 0, while 0 gives 3. So a negated condition holds only
// when neither player met it. Outside two-player mode bit 1 is cleared last, leaving 0 or 1.
uint32_t FinishResult(uint32_t dwResult, bool bNegate) {
  const bool bTwoPlayers = GetGameModeState().TestFlags(kGameModeFlagTwoPlayers);
  if (bNegate) {
    dwResult ^= 3u;
    if (bTwoPlayers && (dwResult == 1 || dwResult == 2)) dwResult = 0;
  }
  if (!bTwoPlayers) dwResult &= ~2u;
  return dwResult;
}

// One record that must end by dwEnd. A record that cannot be read gives false and
// returns dwEnd, which ends the group around it; an unknown opcode returns dwOffset.
uint32_t EvaluateRecord(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t dwEnd, uint32_t dwDepth,
                        uint32_t* pdwResult) {
  *pdwResult = 0;
  // Eight bytes cover the opcode and negate words that every record starts with.
  if (static_cast<uint64_t>(dwOffset) + 8 > dwEnd) {
    zeb2::DebugPrintf("event condition at %u lies past its end\n", dwOffset);
    return dwEnd;
  }
  const uint32_t dwOpcode = code.Word(dwOffset);
  const bool bNegate = code.Word(dwOffset + 4) != 0;
  if (dwOpcode == kConditionAnd || dwOpcode == kConditionOr) {
    // Word 3 of a group is the length of its body in words: 10 puts the end 40 bytes past the
    // header. The sum is 64-bit so that a huge length cannot wrap and pass the check against
    // dwEnd.
    const uint64_t qwGroupEnd = static_cast<uint64_t>(dwOffset) + kConditionGroupHeader +
                                4ull * code.Word(dwOffset + 12);
    // The depth limit bounds the recursion. Passing this check also means qwGroupEnd fits in 32
    // bits, which the casts below rely on.
    if (dwDepth >= kConditionMaxDepth || static_cast<uint64_t>(dwOffset) + kConditionGroupHeader > dwEnd ||
        qwGroupEnd > dwEnd) {
      zeb2::DebugPrintf("event condition group at %u is damaged or nests too deep\n", dwOffset);
      return dwEnd;
    }
    const bool bAnd = dwOpcode == kConditionAnd;
    // Neutral starting values, so an "and" group with a count of 0 is true and an empty "or" is
    // false before negation.
    uint32_t dwResult = bAnd ? 3u : 0u;
    const uint32_t dwCount = code.Word(dwOffset + 8);
    uint32_t dwPos = dwOffset + kConditionGroupHeader;
    for (uint32_t i = 0; i < dwCount; ++i) {
      // Also reached after a sub-record that returned the group's end because it could not be
      // read, if the count still has records left.
      if (dwPos >= qwGroupEnd) {
        // Fewer records than the count: the group is false.
        dwResult = 0;
        break;
      }
      uint32_t dwSub = 0;
      const uint32_t dwNext = EvaluateRecord(code, dwPos, static_cast<uint32_t>(qwGroupEnd), dwDepth + 1, &dwSub);
      if (dwNext < dwPos) {
        // A damaged record ended the walk.
        dwResult = 0;
        break;
      }
      if (bAnd) {
        // Works per player: 3 & 1 leaves player 0 only, and 1 & 2 leaves nobody. Bits can only be
        // lost, so stopping at 0 skips nothing that could change the result.
        dwResult &= dwSub;
        if (dwResult == 0) break;
      } else {
        // Stops once every player it can hold for is in: a per-player part for player 0
        // still lets a later part add player 1.
        dwResult |= dwSub;
        if (dwResult == 3 || (dwResult != 0 && !GetGameModeState().TestFlags(kGameModeFlagTwoPlayers))) break;
      }
      // A record that does not advance (an unknown opcode) stands for every remaining
      // sub-record; its result is the same each time, so one reading is all of them.
      if (dwNext == dwPos) break;
      dwPos = dwNext;
    }
    *pdwResult = FinishResult(dwResult, bNegate);
    // The position comes from the header's length and not from the walk, so stopping early still
    // lands on the record after the group.
    return static_cast<uint32_t>(qwGroupEnd);
  }
  const uint32_t dwSize = GetConditionSize(dwOpcode);
  if (dwSize == 0) {
    // Outside the table: the result stays false, the negate flag still applies, and
    // the position does not advance.
    *pdwResult = FinishResult(0, bNegate);
    return dwOffset;
  }
  if (static_cast<uint64_t>(dwOffset) + dwSize > dwEnd) {
    zeb2::DebugPrintf("event condition %u at %u lies past its end\n", dwOpcode, dwOffset);
    return dwEnd;
  }
  CBattleState* pState = GetBattleState();
  // Without a battle the record is false even when negated, but it is still stepped over.
  if (pState == nullptr) return dwOffset + dwSize;
  S_CONDITION_CONTEXT ctx{code, dwOffset, pState};
  // The mask is raw here; negation and the player mode are applied once, afterwards, and only if
  // no operand was bad.
  const uint32_t dwResult = ReadCondition(ctx, dwOpcode);
  *pdwResult = ctx.m_bBad ? 0u : FinishResult(dwResult, bNegate);
  return dwOffset + dwSize;
}

}  // namespace

// Offset 0 stands for no condition and always holds: 3 in two-player mode, otherwise 1. Any other
// offset is read as a top-level record at depth 0, bounded by the whole stream. The caller gets
// the position of the next record, or the same offset for an unknown opcode.
uint32_t EvaluateEventCondition(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t* pdwResult) {
  if (dwOffset == 0) {
    *pdwResult = FinishResult(3, false);
    return 0;
  }
  return EvaluateRecord(code, dwOffset, code.m_dwSize, 0, pdwResult);
}
