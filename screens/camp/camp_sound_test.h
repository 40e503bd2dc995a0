// The camp's voice and sound test: an officer's sounds in four categories. Category 0
// holds the fifteen combat sound effects of the officer's character bank; the others
// are voice lines. Entry id = category base + row.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSoundTestCategories = 4;
constexpr uint32_t kSoundTestBase[kSoundTestCategories] = {0, 15, 44, 86};
constexpr uint32_t kSoundTestOfficerNone = 41;
// Voice ids from here on are outside the voice table.
constexpr uint32_t kSoundTestVoiceLimit = 4016;
constexpr uint32_t kSoundTestNoVoice = 0xFFFFFFFFu;
// A label with a related officer's name fits (CP1251, one byte a letter).
constexpr size_t kSoundTestLabelSize = 96;

// Entries of a category for officer o (0 to 40; others have the counts of an officer
// without related officers).
uint32_t GetSoundTestEntryCount(uint32_t dwCategory, uint32_t dwOfficer);
// The voice of entry e for officer o; kSoundTestNoVoice for entries that are no voice
// lines (0 to 14, 42, 43), entries past 128 and officers outside 0 to 40.
uint32_t GetSoundTestVoiceId(uint32_t dwEntry, uint32_t dwOfficer);
// The row label of entry e into pszOut (nOutSize bytes with the zero, cut to fit);
// entries naming a related officer get that officer's name (empty when there is none).
void FormatSoundTestLabel(char* pszOut, size_t nOutSize, uint32_t dwEntry, uint32_t dwOfficer);
// Plays entry e of officer o (its unit type): the character bank's effects only with
// bBankLoaded, the two spoken cries, else the entry's voice. Stops what plays first.
void PlaySoundTestEntry(uint32_t dwEntry, uint32_t dwOfficer, bool bBankLoaded);
// What plays the entries: a character's cry (its bank's effects and the two spoken
// cries) and a voice line; the sound managers' by default, tests put their own. Null
// restores the defaults.
using PFN_SOUND_TEST_CRY = bool (*)(uint32_t dwCharacter, uint32_t dwKind);
using PFN_SOUND_TEST_VOICE = bool (*)(uint32_t dwVoice);
void SetSoundTestPlayers(PFN_SOUND_TEST_CRY pfnCry, PFN_SOUND_TEST_VOICE pfnVoice);

class CCampList;
class CCampOfficerPage;
class CCampRoutine;

// The sound test on the camp's list (kind 0): four categories side by side (left and
// right), the entries of one in the list (up and down), decide plays the entry. The
// officer's character bank is asked for once the officer's model has spawned; until
// it is loaded decide plays nothing.
class CCampSoundTest {
 public:
  enum : uint32_t { kOpening = 0, kChoosing = 1, kClosing = 2, kClosed = 3 };
  static constexpr uint32_t kCategoryNone = 4;
  static constexpr uint32_t kGuideText = 62;

  // The camp's Init: closed, no officer, no category.
  void BindSoundTest(CCampRoutine* pRoutine, CCampOfficerPage* pPage, CCampList* pList);
  void OpenSoundTest(uint32_t dwOfficer);
  // The officer's lists from category 0; what plays stops and the old bank is dropped
  // (a running job is left to end); the new bank is wanted.
  void SetSoundTestOfficer(uint32_t dwOfficer);
  // The list of the current category (a shown list stays shown).
  void RebuildSoundList();
  // True once closed. Every path ends with the bank's poll.
  bool UpdateSoundTest();

  CCampRoutine* m_pRoutine = nullptr;
  CCampOfficerPage* m_pPage = nullptr;
  CCampList* m_pList = nullptr;
  uint32_t m_dwState = kClosed;
  uint32_t m_dwWord = 0;
  uint32_t m_dwOfficer = kSoundTestOfficerNone;
  uint32_t m_dwCategory = kCategoryNone;
  uint32_t m_adwCursor[kSoundTestCategories] = {};
  uint32_t m_adwTop[kSoundTestCategories] = {};
  uint32_t m_adwCount[kSoundTestCategories] = {};
  uint8_t m_byBankWanted = 0;
  // The bank of the current officer has been asked for: once no job runs or waits for
  // it, the wait is over even without a bank (a failed load, an officer without one).
  uint8_t m_byBankAsked = 0;

 private:
  void StepState();
};
