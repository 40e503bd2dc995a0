/*
 * Turns a category and a row into an entry id and plays it as a character cry or a voice line. The
 * free functions hold the numbering: counts, voice ids and labels all rest on the same entry
 * ranges and on the officer's two relation tables, so a change to one has to be carried to the
 * others. CCampSoundTest keeps a cursor and a top row per category and shows one category at a
 * time in the shared list. Its update first settles the wait for the officer's bank, then handles
 * input, then polls the bank.
 */
#include "screens/camp/camp_sound_test.h"

#include <cstring>

#include "app/input/input_system.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/character_tables.h"
#include "battle/tables/param_tables.h"
#include "screens/camp/camp_bank_switch.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "sound/battle/battle_sound_manager.h"
#include "sound/effects/se_manager.h"
#include "sound/voices/voice_manager.h"
#include "ui/resources/officer_names.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Category 1's voice offsets within an officer's thirty lines (18, 24 and 28 are not
// battle lines; 18 is entry 91's).
constexpr uint8_t kBattleLineVoice[27] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                          14, 15, 16, 17, 19, 20, 21, 22, 23, 25, 26, 27, 29};

bool DefaultCry(uint32_t dwCharacter, uint32_t dwKind) { return PlayCharacterCry(dwCharacter, dwKind, 1.0f, 1.0f); }
bool DefaultVoice(uint32_t dwVoice) { return PlayVoice(dwVoice, 0, 1.0f, 0.0f, 1.0f); }
PFN_SOUND_TEST_CRY g_pfnSoundTestCry = &DefaultCry;
PFN_SOUND_TEST_VOICE g_pfnSoundTestVoice = &DefaultVoice;

bool IsOfficer(uint32_t dwOfficer) { return dwOfficer < kPlayableCharacterCount; }

// Two groups of seven entries for an officer without relations, and seven more for each relation:
// with 3 relations (3 + 2) * 7 = 35 entries, ids 44 to 78.
uint32_t Category2Count(uint32_t dwOfficer) { return (CountCharacterRelationsA(dwOfficer) + 2) * 7; }
// Eight entries, and seven more for each relation: with 2 relations 22 entries, ids 86 to 107.
uint32_t Category3Count(uint32_t dwOfficer) { return 7 * CountCharacterRelationsB(dwOfficer) + 8; }

// The related officer a label names; kRelationEnd when none.
uint32_t RelatedOfficer(uint32_t dwEntry, uint32_t dwOfficer) {
  if (!IsOfficer(dwOfficer)) return kRelationEnd;
  if (dwEntry >= 58 && dwEntry < 86) {
    // Each relation owns seven entries in a row from 58 on: entry 72 gives (72 - 58) / 7 = 2, the
    // third place in the table.
    const uint32_t g = (dwEntry - 58) / 7;
    return g < 4 ? g_abyCharaRelationA[dwOfficer][g] : kRelationEnd;
  }
  if (dwEntry >= 94 && dwEntry < 129) {
    const uint32_t g = (dwEntry - 94) / 7;
    return g < 5 ? g_abyCharaRelationB[dwOfficer][g] : kRelationEnd;
  }
  return kRelationEnd;
}

const char* OfficerName(uint32_t dwOfficer) {
  if (!IsOfficer(dwOfficer)) return "";
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwOfficer);
  if (pType == nullptr) return "";
  const int32_t nName = pType->m_nWord[S_UNIT_TYPE::kWordType];
  return nName >= 0 && static_cast<uint32_t>(nName) < kOfficerNameCount ? GetOfficerNameText(static_cast<uint32_t>(nName))
                                                                        : "";
}

// Appends pszText to pszOut at *pn, cut to nOutSize - 1 bytes.
void Append(char* pszOut, size_t nOutSize, size_t* pn, const char* pszText) {
  // The last byte is left free for the zero, which the caller writes after its last Append.
  for (; *pszText != '\0' && *pn + 1 < nOutSize; ++pszText) pszOut[(*pn)++] = *pszText;
}

}  // namespace

uint32_t GetSoundTestEntryCount(uint32_t dwCategory, uint32_t dwOfficer) {
  switch (dwCategory) {
    case 0:
      return 15;
    case 1:
      // The 27 battle lines (entries 15 to 41) and the two cries 42 and 43.
      return 29;
    case 2:
      return Category2Count(dwOfficer);
    case 3:
      return Category3Count(dwOfficer);
    default:
      return 0;
  }
}

uint32_t GetSoundTestVoiceId(uint32_t dwEntry, uint32_t dwOfficer) {
  if (!IsOfficer(dwOfficer)) return kSoundTestNoVoice;
  // Thirty voices to an officer: entry 33 of officer 2 is 30 * 2 + kBattleLineVoice[18] = 60 + 19
  // = 79.
  if (dwEntry >= 15 && dwEntry <= 41) return 30 * dwOfficer + kBattleLineVoice[dwEntry - 15];
  if (dwEntry >= 44 && dwEntry <= 85) {
    uint32_t dwSum = 0;
    // These voices lie officer after officer in blocks of differing length, so the counts of the
    // officers before are summed. Officer 0's entry 44 is voice 1410; if that officer has one
    // relation (21 entries), officer 1's entry 44 is voice 1431.
    for (uint32_t o = 0; o < dwOfficer; ++o) dwSum += Category2Count(o);
    return 1366 + dwEntry + dwSum;
  }
  // Has to be tested before the range below, which includes 91.
  if (dwEntry == 91) return 30 * dwOfficer + 18;
  if (dwEntry >= 86 && dwEntry <= 128) {
    uint32_t dwSum = 0;
    // Entry 91 has no place in these blocks, so each is one shorter than the category's count. The
    // base drops by one after it to close the gap: for officer 0 entry 90 is voice 2492 and entry
    // 92 is voice 2493.
    for (uint32_t o = 0; o < dwOfficer; ++o) dwSum += Category3Count(o) - 1;
    return (dwEntry < 91 ? 2402u : 2401u) + dwEntry + dwSum;
  }
  return kSoundTestNoVoice;
}

void FormatSoundTestLabel(char* pszOut, size_t nOutSize, uint32_t dwEntry, uint32_t dwOfficer) {
  if (pszOut == nullptr || nOutSize == 0) return;
  const char* pszLabel = GetSituationText(dwEntry);
  const bool bNamed = (dwEntry >= 58 && dwEntry < 86) || (dwEntry >= 94 && dwEntry < 129);
  const uint32_t dwRelated = bNamed ? RelatedOfficer(dwEntry, dwOfficer) : kRelationEnd;
  // With no related officer the mark is replaced by nothing, so the row does not show a bare "%s".
  const char* pszName = dwRelated != kRelationEnd ? OfficerName(dwRelated) : "";
  size_t n = 0;
  // The one "%s" is filled by hand; a label is never used as a format.
  const char* pszMark = bNamed ? std::strstr(pszLabel, "%s") : nullptr;
  if (pszMark == nullptr) {
    Append(pszOut, nOutSize, &n, pszLabel);
  } else {
    for (const char* p = pszLabel; p < pszMark && n + 1 < nOutSize; ++p) pszOut[n++] = *p;
    Append(pszOut, nOutSize, &n, pszName);
    Append(pszOut, nOutSize, &n, pszMark + 2);
  }
  pszOut[n] = '\0';
}

void PlaySoundTestEntry(uint32_t dwEntry, uint32_t dwOfficer, bool bBankLoaded) {
  // Comes before the checks, so an entry that cannot play still silences the one before it.
  if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
  StopAllSE();
  if (!IsOfficer(dwOfficer)) return;
  if (dwEntry < 15 || dwEntry == 42 || dwEntry == 43) {
    // Entries 42 and 43 go on without the bank; only the fifteen effects need it.
    if (dwEntry < 15 && !bBankLoaded) return;
    const S_UNIT_TYPE* pType = GetUnitTypeData(dwOfficer);
    if (pType == nullptr) return;
    const int32_t nCharacter = pType->m_nWord[S_UNIT_TYPE::kWordSoundSet];
    if (nCharacter < 0 || nCharacter >= 54) return;
    // The cries 42 and 43 become kinds 15 and 16, next after the effects' 0 to 14.
    g_pfnSoundTestCry(static_cast<uint32_t>(nCharacter), dwEntry < 15 ? dwEntry : dwEntry - 27);
    return;
  }
  const uint32_t dwVoice = GetSoundTestVoiceId(dwEntry, dwOfficer);
  // kSoundTestNoVoice lies above the limit, so entries without a voice end here too.
  if (dwVoice < kSoundTestVoiceLimit) g_pfnSoundTestVoice(dwVoice);
}

void SetSoundTestPlayers(PFN_SOUND_TEST_CRY pfnCry, PFN_SOUND_TEST_VOICE pfnVoice) {
  g_pfnSoundTestCry = pfnCry != nullptr ? pfnCry : &DefaultCry;
  g_pfnSoundTestVoice = pfnVoice != nullptr ? pfnVoice : &DefaultVoice;
}

// --- the screen -----------------------------------------------------------------------------

void CCampSoundTest::BindSoundTest(CCampRoutine* pRoutine, CCampOfficerPage* pPage, CCampList* pList) {
  m_pRoutine = pRoutine;
  m_pPage = pPage;
  m_pList = pList;
  m_dwState = kClosed;
  m_dwOfficer = kSoundTestOfficerNone;
  m_dwCategory = kCategoryNone;
  m_byBankWanted = 0;
  for (uint32_t c = 0; c < kSoundTestCategories; ++c) m_adwCursor[c] = m_adwTop[c] = m_adwCount[c] = 0;
}

void CCampSoundTest::OpenSoundTest(uint32_t dwOfficer) {
  m_dwState = kOpening;
  m_dwCategory = 0;
  // Hidden first, so that the rebuild inside SetSoundTestOfficer does not restore a list left
  // shown; the opening then starts from counter 0.
  m_pList->m_nState = kWidgetHidden;
  SetSoundTestOfficer(dwOfficer);
  m_pList->m_nState = kWidgetOpening;
  m_pList->m_nCounter = 0;
  camp::PlaySe(camp::kSeOpen);
  m_pPage->m_byPanelReady = 1;
  m_pPage->m_byLoadBlocked = 0;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideText, false);
}

void CCampSoundTest::SetSoundTestOfficer(uint32_t dwOfficer) {
  m_dwOfficer = dwOfficer;
  m_byBankWanted = 1;
  m_byBankAsked = 0;
  for (uint32_t c = 0; c < kSoundTestCategories; ++c) {
    m_adwCount[c] = GetSoundTestEntryCount(c, dwOfficer);
    m_adwCursor[c] = m_adwTop[c] = 0;
  }
  m_dwCategory = 0;
  RebuildSoundList();
  if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
  StopAllSE();
  // UpdateSoundTest looks at the bank's state and not at whose bank it is, so one left loaded
  // would end the wait with the former officer's effects.
  DropCharacterBank(false);
}

void CCampSoundTest::RebuildSoundList() {
  const uint32_t c = m_dwCategory < kSoundTestCategories ? m_dwCategory : 0;
  // Has to be read before the state is overwritten below. A list in any other state is left
  // hidden.
  const bool bShown = m_pList->m_nState == kWidgetShown || m_pList->m_nState == CListPlate::kScrolling;
  m_pList->m_nState = kWidgetHidden;
  m_pList->SetupCampList(CCampList::kKindSound, static_cast<int32_t>(m_adwCount[c]), static_cast<int32_t>(m_adwTop[c]));
  m_pList->m_dwOfficer = m_dwOfficer;
  m_pList->m_dwMode = c;
  m_pList->SetCursor(static_cast<int32_t>(m_adwCursor[c]));
  if (bShown) m_pList->m_nState = kWidgetShown;
}

bool CCampSoundTest::UpdateSoundTest() {
  S_BANK_SWITCH* pBank = GetBankSwitch();
  if (pBank == nullptr) {
    // Without a bank record nothing is waited for: the voices play, the bank's effects not.
    m_byBankWanted = 0;
  } else if (m_byBankWanted != 0 && m_pPage->m_dwModelState >= CCampOfficerPage::kModelCentred) {
    if (pBank->m_dwState == S_BANK_SWITCH::kLoaded) {
      m_byBankWanted = 0;
    } else if (pBank->m_dwState == S_BANK_SWITCH::kNoBank && pBank->m_byQueued == 0) {
      if (m_byBankAsked == 0) {
        RequestCharacterBank(m_dwOfficer);
        m_byBankAsked = 1;
        // Nothing to load (no sound set): no job started and nothing queued.
        if (pBank->m_dwState == S_BANK_SWITCH::kNoBank && pBank->m_byQueued == 0) m_byBankWanted = 0;
      } else {
        // The load ended without a bank: asking again would load it again every frame.
        m_byBankWanted = 0;
      }
    }
  }
  const bool bClosed = m_dwState == kClosed;
  if (!bClosed) StepState();
  // Runs in the closed state too, so the bank is still polled for as long as the caller keeps
  // updating.
  PollCharacterBank();
  return bClosed || m_dwState == kClosed;
}

void CCampSoundTest::StepState() {
  switch (m_dwState) {
    case kOpening:
      if (m_pList->m_nState == kWidgetShown) m_dwState = kChoosing;
      return;
    case kClosing:
      if (m_pList->m_nState == kWidgetHidden) m_dwState = kClosed;
      return;
    case kChoosing:
      break;
    default:
      return;
  }
  if (m_pList->m_nState != kWidgetShown) return;
  const uint32_t c = m_dwCategory < kSoundTestCategories ? m_dwCategory : 0;
  if (IsPadDownTriggered(0)) {
    // While the bank is awaited the press is dropped, for voice lines as well as for effects.
    if (m_byBankWanted != 0) return;
    const S_BANK_SWITCH* pBank = GetBankSwitch();
    // Row 3 of category 2 is entry 44 + 3 = 47.
    PlaySoundTestEntry(m_adwCursor[c] + kSoundTestBase[c], m_dwOfficer,
                       pBank != nullptr && pBank->m_dwState == S_BANK_SWITCH::kLoaded);
  } else if (IsPadUpTriggered(0)) {
    camp::PlaySe(camp::kSeCancel);
    m_pList->SetCursor(-1);
    m_pList->m_nState = kWidgetClosing;
    m_pList->m_nCounter = 0;
    m_dwState = kClosing;
    m_pPage->LeaveToSubMenu();
    m_pPage->MoveModelBack();
    if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
    StopAllSE();
  } else if (m_pPage->StepOfficerOnInput()) {
    // another officer's page (the same screen)
  } else if (camp::Repeated(camp::kBitLeft) || camp::Repeated(camp::kBitRight)) {
    camp::PlaySe(camp::kSeCursor);
    // Adding 3 modulo 4 is one step left, so category 0 goes to 3. The category left behind keeps
    // its cursor and top row until the officer changes.
    m_dwCategory = camp::Repeated(camp::kBitLeft) ? (c + 3) % 4 : (c + 1) % 4;
    RebuildSoundList();
  } else if ((camp::Repeated(camp::kBitUp) || camp::Repeated(camp::kBitDown)) && m_adwCount[c] > 0) {
    const uint32_t n = m_adwCount[c];
    const uint32_t dwOld = m_adwCursor[c];
    // The branch asks for a count above zero, so the modulo is defined. With a single entry the
    // cursor stays put and no sound is played.
    m_adwCursor[c] = camp::Repeated(camp::kBitUp) ? (dwOld + n - 1) % n : (dwOld + 1) % n;
    if (m_adwCursor[c] != dwOld) {
      camp::PlaySe(camp::kSeCursor);
      // The top row is kept for RebuildSoundList, which hands it back to the list when this
      // category is shown again.
      m_adwTop[c] = static_cast<uint32_t>(m_pList->SetCursor(static_cast<int32_t>(m_adwCursor[c])));
    }
  }
}
