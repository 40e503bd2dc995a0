/*
 * Answers the battle code's requests for text. A request picks a line or a name, formats messages
 * in a local S_MESSAGE_TEXT, and copies the result into the caller's buffer, cut to fit and
 * terminated. The message tables are not held here: each lookup asks GetBattleMessages again and
 * treats a missing store as empty text. BindMessageList fills the two scenario tables that the
 * later lookups read, so a scenario's lists have to be bound before its messages are asked for.
 */
#include "ui/battle_hud_services_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "battle/core/battle_state.h"
#include "battle/tables/battle_texts.h"
#include "engine/system/debug_print.h"
#include "ui/text/battle_message_text.h"
#include "ui/resources/mes_table.h"
#include "ui/resources/officer_names.h"

namespace {

// Registration hands out this object's address, so it has to live as long as the program.
CBattleHudServicesImpl g_BattleHudServices;

constexpr uint32_t kBattleTextTable = 1;
constexpr uint32_t kShortLineTable = 2;
constexpr uint32_t kDialogueTable = 4;
constexpr uint32_t kDialogueTable5 = 5;
// Row length of the dialogue tables, and so also the limit for a message number there.
constexpr uint32_t kDialogueLineKinds = 7;

// Copies at most nOutSize - 1 characters and then terminates: "Castle" into 4 bytes becomes "Cas".
// A null source gives an empty string. pszOut itself is not tested, so callers check it first.
void CopyText(const char* pszText, char* pszOut, size_t nOutSize) {
  if (nOutSize == 0) return;
  size_t n = 0;
  if (pszText != nullptr) {
    // The size is tested before the character is read, so a source array of nOutSize bytes is
    // never read past its end, even without a terminator.
    while (n + 1 < nOutSize && pszText[n] != '\0') {
      pszOut[n] = pszText[n];
      ++n;
    }
  }
  pszOut[n] = '\0';
}

const CMesTable* FileTable(uint32_t n) {
  const S_BATTLE_MESSAGES* pStore = GetBattleMessages();
  return pStore != nullptr ? &pStore->GetTable(n) : nullptr;
}

// Null means there is no such table or no store. The two unit line lists also end in the default
// case, because GetBattleMessageText resolves them itself.
const CMesTable* ListTable(uint32_t dwList) {
  switch (dwList) {
    case kBattleMessageListFirst:
    case kBattleMessageListSecond: {
      const S_BATTLE_MESSAGES* pStore = GetBattleMessages();
      // The list number is the array index, so the first two list constants must agree with the
      // E_SCENARIO_MESSAGE_LIST values that BindMessageList stores under.
      return pStore != nullptr ? &pStore->m_aScenario[dwList] : nullptr;
    }
    case kBattleMessageListTexts:
      return FileTable(kBattleTextTable);
    case kBattleMessageListShort:
      return FileTable(kShortLineTable);
    default:
      return nullptr;
  }
}

}  // namespace

void CBattleHudServicesImpl::BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list) {
  S_BATTLE_MESSAGES* pStore = GetBattleMessages();
  // The upper bound on eList protects the index into m_aScenario below.
  if (pStore == nullptr || eList > kScenarioMessageListSecond) {
    zeb2::DebugPrintf("BindMessageList(%u): no battle message store; the list is not bound\n",
                      static_cast<uint32_t>(eList));
    return;
  }
  pStore->m_aScenario[eList].AttachList(list);
}

void CBattleHudServicesImpl::GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  // Emptied first, so an unknown kind, a bad index or a missing battle state leaves "" and not old
  // text.
  pszOut[0] = '\0';
  const CBattleState* pState = GetBattleState();
  const bool bIndex = nIndex >= 0;
  // A negative index wraps to a huge value here, so each lookup tests bIndex before using it. Only
  // the number kind accepts negatives.
  const uint32_t dwIndex = static_cast<uint32_t>(nIndex);
  switch (dwKind) {
    case kBattleNameOfficer:
      if (bIndex) CopyText(GetOfficerNameText(dwIndex), pszOut, nOutSize);
      break;
    case kBattleNameBase:
      if (bIndex && dwIndex < kBaseCount && pState != nullptr) {
        const S_BASE& base = pState->m_Base[dwIndex];
        // The smaller of the two sizes bounds both the write into pszOut and the read from the
        // name field.
        CopyText(base.m_szName, pszOut, std::min(nOutSize, sizeof(base.m_szName)));
      }
      break;
    case kBattleNameArmy:
      if (bIndex) CopyText(GetArmyName(dwIndex), pszOut, nOutSize);
      break;
    case kBattleNameSidePlan:
      if (bIndex && dwIndex < kSideCount && pState != nullptr) {
        const S_SIDE_PLAN& plan = pState->m_SidePlan[dwIndex];
        CopyText(plan.m_szName, pszOut, std::min(nOutSize, sizeof(plan.m_szName)));
      }
      break;
    case kBattleNameNumber: {
      // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
      // enough.
      char szNumber[16];
      std::snprintf(szNumber, sizeof(szNumber), "%d", nIndex);
      CopyText(szNumber, pszOut, nOutSize);
      break;
    }
    default:
      break;
  }
}

void CBattleHudServicesImpl::FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2,
                                              uint32_t dwParam3, char* pszOut, size_t nOutSize) {
  (void)dwParam1;
  if (pszOut == nullptr || nOutSize == 0) return;
  S_MESSAGE_TEXT context;
  // The side goes in before the call because the formatter takes it from the context. The leading
  // :: is needed: inside the class the plain name would find the member function instead.
  context.m_dwSide[0] = dwParam2;
  ::FormatBattleMessage(&context, GetBattleMessageText(kBattleMessageListSecond, dwLogNumber, 0),
                      GetOfficerNameText(dwParam3), nullptr, 0);
  CopyText(context.m_szText, pszOut, nOutSize);
}

void CBattleHudServicesImpl::FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0,
                                                 const char* pszName1, uint32_t dwSide1, char* pszOut,
                                                 size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  S_MESSAGE_TEXT context;
  // Sides and names pair up by position: dwSide0 belongs to pszName0, dwSide1 to pszName1.
  context.m_dwSide[0] = dwSide0;
  context.m_dwSide[1] = dwSide1;
  ::FormatBattleMessage(&context, GetBattleMessageText(kBattleMessageListTexts, dwText, 0), pszName0, pszName1, 0);
  CopyText(context.m_szText, pszOut, nOutSize);
}

const char* CBattleHudServicesImpl::GetBattleMessageText(uint32_t dwList, uint32_t dwMessage, uint32_t dwArgument) {
  if (dwList == kBattleMessageListUnitLines || dwList == kBattleMessageListUnitLines2) {
    const CMesTable* pTable = FileTable(dwList == kBattleMessageListUnitLines ? kDialogueTable : kDialogueTable5);
    // A kind of 7 or more would run into the next row's lines, so it gives empty text.
    if (pTable == nullptr || dwMessage >= kDialogueLineKinds) return "";
    // Argument 3 with message 2 is entry 3 * 7 + 2 = 23. The 64-bit product keeps a huge argument
    // from wrapping round to a valid entry before the count is checked.
    const uint64_t qwEntry = static_cast<uint64_t>(dwArgument) * kDialogueLineKinds + dwMessage;
    return qwEntry < pTable->GetCount() ? pTable->GetText(static_cast<uint32_t>(qwEntry)) : "";
  }
  const CMesTable* pTable = ListTable(dwList);
  return pTable != nullptr ? pTable->GetText(dwMessage) : "";
}

// False for a list that ListTable does not know, which includes both unit line lists.
bool CBattleHudServicesImpl::IsBattleMessageLogged(uint32_t dwList, uint32_t dwMessage) {
  const CMesTable* pTable = ListTable(dwList);
  return pTable != nullptr && pTable->IsLogged(dwMessage);
}

void CBattleHudServicesImpl::FormatBattleMessage(const char* pszText, S_BATTLE_MESSAGE_FORMAT* pFormat, char* pszOut,
                                                 size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  S_BATTLE_MESSAGE_FORMAT plain;
  // Without a caller's format the defaults are used, and the results written back below go to the
  // local and are dropped.
  S_BATTLE_MESSAGE_FORMAT& format = pFormat != nullptr ? *pFormat : plain;
  S_MESSAGE_TEXT context;
  context.m_dwSide[0] = format.m_dwColour[0];
  context.m_dwSide[1] = format.m_dwColour[1];
  bool bAt = false;
  if (format.m_bNoColourCodes) {
    bAt = FormatBattleMessagePlain(&context, pszText);
  } else {
    bAt = ::FormatBattleMessage(&context, pszText, format.m_pszName[0], format.m_pszName[1], format.m_nNumber);
    // Written only on this path; plain formatting leaves the caller's sound kind as it was.
    format.m_dwSoundKind = context.m_dwSound;
  }
  // Without a number from the text, the caller's earlier voice id stays in place.
  if (bAt) format.m_dwVoiceId = context.m_dwNumber;
  CopyText(context.m_szText, pszOut, nOutSize);
}

void RegisterBattleHudServicesImpl() { RegisterBattleHudServices(&g_BattleHudServices); }
