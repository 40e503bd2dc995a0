// The order texts of the pause menu's army page: one line per scenario troop saying
// what it does now, the troop or base it acts on named in colour; and every troop's
// action state, the icon the menus show beside it, read from the same rules so the
// icon and the words agree.
#include <cstring>
#include <string_view>

#include "ai/rules/battle_requests.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_hud_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "platform/text_cp1251.h"

namespace {

using plat::literals::operator""_cp1251;

constexpr auto kOrderTextMoveToTarget = "Движение к цели"_cp1251;
constexpr auto kOrderTextDestroy = "Уничтожение войск  %s"_cp1251;
constexpr auto kOrderTextCapture = "Захват в плен %s"_cp1251;
constexpr auto kOrderTextDefend = "Защита %s"_cp1251;
constexpr auto kOrderTextPrepareAdvance = "Подготовка к наступлению"_cp1251;
constexpr auto kOrderTextPrepareDefence = "Подготовка к защите"_cp1251;
constexpr auto kOrderTextAlert = "Бдительный"_cp1251;
constexpr auto kOrderTextEscort = "Охрана войск %s"_cp1251;
constexpr auto kOrderTextWithdraw = "Временный вывод войск"_cp1251;
constexpr auto kOrderTextRetreat = "Отступление"_cp1251;
constexpr auto kOrderTextSecure = "Обеспечение безопасности текущей позиции"_cp1251;
constexpr auto kOrderTextSupportFront = "Движение вперед, чтобы поддержать войска на линии фронта"_cp1251;

constexpr uint32_t kOrderTextLength = CBattleRequestBlock::kTextSize - 1;  // 124
// Unit types of this category head straight for their target.
constexpr int32_t kOrderTextMoverCategory = 19;
constexpr float kOrderTextEngageReach = 3000.0f;
constexpr float kOrderTextHoldReach = 500.0f;
constexpr uint32_t kOrderTextNameRows = 394;
constexpr uint32_t kOrderTextBaseSpots = 20;
constexpr char kOrderTextEscape = '\x1b';
constexpr char kOrderTextBaseColour = '4';
constexpr uint32_t kOrderTextMoveAdvancing = 3;
// Movement state of a troop holding the base it went to.
constexpr uint32_t kOrderTextMoveHoldBase = 10;

// A name with its colour escapes, cut to the line.
struct S_ORDER_NAME {
  char m_sz[CBattleRequestBlock::kTextSize] = {};
  uint32_t m_dwLength = 0;

  void Add(char c) {
    if (m_dwLength < kOrderTextLength) m_sz[m_dwLength++] = c;
  }
  void Add(std::string_view text) {
    for (char c : text) Add(c);
  }
  std::string_view View() const { return {m_sz, m_dwLength}; }
};

// The text of the line: the template with its one "%s" (if any) replaced by the name,
// cut at 124 characters and terminated. The template is the program's own.
void FormatOrderText(char (&szLine)[CBattleRequestBlock::kTextSize], std::string_view pattern,
                     std::string_view name) {
  uint32_t dwLength = 0;
  const auto add = [&](std::string_view text) {
    for (char c : text) {
      if (dwLength == kOrderTextLength) return;
      szLine[dwLength++] = c;
    }
  };
  const size_t nSlot = pattern.find("%s");
  if (nSlot == std::string_view::npos) {
    add(pattern);
  } else {
    add(pattern.substr(0, nSlot));
    add(name);
    add(pattern.substr(nSlot + 2));
  }
  szLine[dwLength] = '\0';
}

char OrderTextColourDigit(const CBattleState& state, uint32_t dwSide) {
  if (dwSide >= kSideCount) return '0';
  switch (state.m_Side[dwSide].m_dwTeam) {
    case 0: return '1';
    case 1: return '2';
    case 2: return '3';
    default: return '0';
  }
}

// The leader of troop x in its side's colour; the name is empty past the name table.
S_ORDER_NAME OrderTextLeaderName(const CBattleState& state, uint32_t dwTroop) {
  S_ORDER_NAME name;
  if (dwTroop >= kTroopCount) return name;
  const S_TROOP& troop = state.m_Troop[dwTroop];
  name.Add(kOrderTextEscape);
  name.Add('C');
  name.Add(OrderTextColourDigit(state, troop.m_dwSide));
  if (troop.m_dwTypeWord < kOrderTextNameRows) {
    char szName[CBattleRequestBlock::kTextSize] = {};
    GetBattleNameText(kBattleNameOfficer, static_cast<int32_t>(troop.m_dwTypeWord), szName, sizeof(szName));
    name.Add(std::string_view(szName, strnlen(szName, sizeof(szName))));
  }
  name.Add(kOrderTextEscape);
  name.Add('R');
  return name;
}

S_ORDER_NAME OrderTextBaseName(const CBattleState& state, uint32_t dwBase) {
  S_ORDER_NAME name;
  name.Add(kOrderTextEscape);
  name.Add('C');
  name.Add(kOrderTextBaseColour);
  if (dwBase < kBaseCount) {
    const S_BASE& base = state.m_Base[dwBase];
    name.Add(std::string_view(base.m_szName, strnlen(base.m_szName, S_BASE::kNameSize)));
  }
  name.Add(kOrderTextEscape);
  name.Add('R');
  return name;
}

bool IsPlayersTroopText(uint32_t dwTroop) {
  for (const S_PLAYER_RECORD& record : GetPlayerInfo().m_Player) {
    if (record.m_nTroop >= 0 && static_cast<uint32_t>(record.m_nTroop) == dwTroop) return true;
  }
  return false;
}

// What one troop's line says: its template and the name that fills it, and the kind
// of action the line names.
struct S_ORDER_LINE {
  std::string_view m_Pattern;
  S_ORDER_NAME m_Name;
  uint32_t m_dwAction = S_TROOP::kActionStandby;
};

class COrderTextRules {
 public:
  COrderTextRules(const CBattleState& state, const S_ORDER_TEXT_RECORDS& records, uint32_t dwTroop)
      : m_State(state),
        m_Records(records),
        m_Troop(state.m_Troop[dwTroop]),
        m_Ai(records.m_TroopAi[dwTroop]),
        m_dwLeaderNode(GetTroopLeaderArea(m_Troop)) {}

  S_ORDER_LINE Build() const {
    S_ORDER_LINE line;
    const S_UNIT_TYPE* pType = GetUnitTypeData(m_Troop.m_dwUnitType);
    if (pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordKind] == kOrderTextMoverCategory) {
      line.m_Pattern = kOrderTextMoveToTarget.view();
      line.m_dwAction = S_TROOP::kActionAdvance;
      return line;
    }
    if (EngagedText(&line)) return line;
    return TacticalText();
  }

 private:
  bool IsHostileSide(uint32_t dwOther) const {
    return m_Troop.m_dwSide < kSideCount && dwOther < kSideCount &&
           (m_State.m_Side[m_Troop.m_dwSide].m_dwHostileMask >> dwOther & 1u) != 0;
  }

  // The leader fights a unit: the troop it belongs to, or the base whose garrison it is.
  bool EngagedText(S_ORDER_LINE* pLine) const {
    const uint32_t dwLeader = GetTroopLeaderUnit(m_Troop);
    if (dwLeader >= kUnitCount) return false;
    const S_UNIT_AI& leader = m_Records.m_UnitAi[dwLeader];
    if ((leader.m_dwFlags & kUnitAiActive) == 0 || (leader.m_dwFlags & kUnitAiHasTarget) == 0) return false;
    const S_UNIT_AI* pTarget = leader.m_pTarget;
    if (pTarget == nullptr || (pTarget->m_dwFlags & kUnitAiActive) == 0 || pTarget->m_dwUnit >= kUnitCount) {
      return false;
    }
    const S_UNIT& target = m_State.m_Unit[pTarget->m_dwUnit];
    const uint32_t x = target.m_dwTroop;
    if (x < kScenarioTroopCount) {
      if ((pTarget->m_dwFlags & kUnitAiFarFromTroop) != 0) return false;
      if (GetGroundDistance(m_State.m_Troop[x].m_vPos, target.m_vPos) > kOrderTextEngageReach) return false;
      *pLine = {kOrderTextDestroy.view(), OrderTextLeaderName(m_State, x), S_TROOP::kActionAttack};
      return true;
    }
    if (x >= kFirstBaseTroop && x < kTroopCount) {
      const uint32_t dwBase = x - kFirstBaseTroop;
      if (m_State.m_Base[dwBase].m_dwSide != m_State.m_Troop[x].m_dwSide) return false;
      *pLine = {kOrderTextCapture.view(), OrderTextBaseName(m_State, dwBase), S_TROOP::kActionAttack};
      return true;
    }
    return false;
  }

  S_ORDER_LINE TacticalText() const {
    switch (m_Ai.m_dwTacticalOrder) {
      case 0: return CampaignText();
      case 1:
        if (m_Ai.m_dwMoveState == kOrderTextMoveAdvancing) {
          return Plain(kOrderTextPrepareAdvance.view(), S_TROOP::kActionAdvance);
        }
        return TargetText();
      case 2: return Plain(kOrderTextAlert.view(), S_TROOP::kActionDefend);
      case 3: return NamedTroopText(kOrderTextDestroy.view(), S_TROOP::kActionAttack);
      case 4:
      case 5:
      case 6: return TargetText();
      case 7: return NamedTroopText(kOrderTextEscort.view(), S_TROOP::kActionDefend);
      case 8: return Plain(kOrderTextWithdraw.view(), S_TROOP::kActionRetreat);
      case 9: return Plain(kOrderTextRetreat.view(), S_TROOP::kActionRetreat);
      // The orders without words: guarding a base, going to one (holding it once
      // there) and the side plan's siege points.
      case 10: return Plain({}, S_TROOP::kActionDefend);
      case 11:
        return Plain({}, m_Ai.m_dwMoveState == kOrderTextMoveHoldBase ? S_TROOP::kActionDefend
                                                                       : S_TROOP::kActionAdvance);
      case 12:
      case 13: return Plain({}, S_TROOP::kActionAdvance);
      default: return {};
    }
  }

  S_ORDER_LINE CampaignText() const {
    switch (m_Ai.m_dwCampaignOrder) {
      case 1:
      case 2: return Plain(kOrderTextPrepareAdvance.view(), S_TROOP::kActionAdvance);
      case 3: return Plain(kOrderTextPrepareDefence.view(), S_TROOP::kActionDefend);
      case 4:
        if (m_Ai.m_byCampaignNode >= kAiNoNode || IsHoldingAt(m_Ai.m_byCampaignNode, m_Ai.m_vCampaignPoint)) {
          return Plain(kOrderTextPrepareDefence.view(), S_TROOP::kActionDefend);
        }
        return Plain(kOrderTextPrepareAdvance.view(), S_TROOP::kActionAdvance);
      default: return {};
    }
  }

  static S_ORDER_LINE Plain(std::string_view pattern, uint32_t dwAction) { return {pattern, {}, dwAction}; }

  bool IsHoldingAt(uint32_t dwNode, const float (&vPoint)[4]) const {
    return dwNode == m_dwLeaderNode && GetGroundDistance(m_Troop.m_vPos, vPoint) <= kOrderTextHoldReach;
  }

  S_ORDER_LINE NamedTroopText(std::string_view pattern, uint32_t dwAction) const {
    if (m_Ai.m_dwTacticalTroop >= kTroopCount) return {};
    return {pattern, OrderTextLeaderName(m_State, m_Ai.m_dwTacticalTroop), dwAction};
  }

  // The tactical target spot: a base, a census record's node, or the tactical node.
  S_ORDER_LINE TargetText() const {
    const uint32_t g = m_Ai.m_byTacticalSpot;
    if (g < kOrderTextBaseSpots) {
      const bool bHostile = g < kBaseCount && IsHostileSide(m_State.m_Base[g].m_dwSide);
      if (bHostile) return {kOrderTextCapture.view(), OrderTextBaseName(m_State, g), S_TROOP::kActionAttack};
      return {kOrderTextDefend.view(), OrderTextBaseName(m_State, g), S_TROOP::kActionDefend};
    }
    if (g < kAiNoSpot) {
      const uint32_t n = m_Records.m_Census[g].m_byNode;
      if (n < kAiNoNode && n == m_dwLeaderNode) return Plain(kOrderTextSecure.view(), S_TROOP::kActionDefend);
      return Plain(OwnerText(n), S_TROOP::kActionAdvance);
    }
    const uint32_t n = m_Ai.m_byTacticalNode;
    if (n >= kAiNoNode || IsHoldingAt(n, m_Ai.m_vTacticalPoint)) {
      return Plain(kOrderTextSecure.view(), S_TROOP::kActionDefend);
    }
    return Plain(OwnerText(n), S_TROOP::kActionAdvance);
  }

  // Toward a node held by a hostile side: the front line; otherwise simply the target.
  std::string_view OwnerText(uint32_t dwNode) const {
    const uint32_t dwOwner = dwNode < kAreaNodeCount ? m_State.m_AreaNode[dwNode].m_byOwner : kAiNoSide;
    if (dwOwner == kAiNoSide || !IsHostileSide(dwOwner)) return kOrderTextMoveToTarget.view();
    return kOrderTextSupportFront.view();
  }

  const CBattleState& m_State;
  const S_ORDER_TEXT_RECORDS& m_Records;
  const S_TROOP& m_Troop;
  const S_TROOP_AI& m_Ai;
  uint32_t m_dwLeaderNode;
};

// Troop t's order text (when pBlock is given and t has a text line) and its action state
// (when bAction), from one reading of the rules.
void ApplyTroopOrder(uint32_t dwTroop, CBattleRequestBlock* pBlock, bool bAction, const S_ORDER_TEXT_RECORDS& records) {
  CBattleState* pState = GetBattleState();
  const bool bText = pBlock != nullptr && dwTroop < CBattleRequestBlock::kTextCount;
  bAction = bAction && pState != nullptr && dwTroop < kTroopCount;
  if (!bText && !bAction) return;
  const S_TROOP_AI& ai = records.m_TroopAi[dwTroop];
  // Only an active computer troop has an order of its own.
  const bool bOrder = pState != nullptr && (ai.m_dwFlags & kTroopAiActive) != 0 && !IsPlayersTroopText(dwTroop);
  const S_ORDER_LINE line = bOrder ? COrderTextRules(*pState, records, dwTroop).Build() : S_ORDER_LINE{};
  if (bText) {
    char(&szLine)[CBattleRequestBlock::kTextSize] = pBlock->m_szOrderText[dwTroop];
    if (bOrder) {
      FormatOrderText(szLine, line.m_Pattern, line.m_Name.View());
    } else {
      szLine[0] = '\0';
    }
  }
  if (!bAction) return;
  uint32_t& dwAction = pState->m_Troop[dwTroop].m_dwActionState;
  dwAction = bOrder ? line.m_dwAction : S_TROOP::kActionNone;
  // A troop whose units fight a hostile troop is attacking, whatever its order, unless
  // the order takes it away.
  if (bOrder && (ai.m_dwFlags & kTroopAiInContact) != 0 && ai.m_pContact != nullptr &&
      dwAction != S_TROOP::kActionRetreat) {
    dwAction = S_TROOP::kActionAttack;
  }
}

}  // namespace

void UpdateTroopActionState(uint32_t dwTroop, const S_ORDER_TEXT_RECORDS& records) {
  ApplyTroopOrder(dwTroop, nullptr, true, records);
}

void BuildTroopOrderTexts(uint32_t dwTroop, CBattleRequestBlock* pBlock, const S_ORDER_TEXT_RECORDS& records) {
  ApplyTroopOrder(dwTroop, pBlock, false, records);
}

void UpdateTroopOrder(uint32_t dwTroop, CBattleRequestBlock* pBlock, const S_ORDER_TEXT_RECORDS& records) {
  ApplyTroopOrder(dwTroop, pBlock, true, records);
}
