// The rotating carousel of the character, camera and camp selection screens: up to four
// entries on six places of an elliptical arc, the front place (3) holding the entry
// under the cursor; a cursor move turns the ring one place over 14 frames. Each entry
// may carry a row of up to 13 small pictures (words) shown below the ring, the chosen
// one standing out. The owner screen reads the input and calls the operations.
//
// States: 0 opening (the ring spins in over 48 frames), 1 closing (24 frames), 2 shown,
// 10 turning (14 frames), 11 hidden. Owners close it with state 1 and counter 0.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// Splits a value into its whole part (stored) and its fraction (returned), both with
// the value's sign.
float SplitFloat(float fValue, float* pfWhole);

class alignas(16) CRingSelector {
 public:
  static constexpr int32_t kMaxEntries = 4;
  static constexpr int32_t kMaxWords = 13;
  static constexpr int32_t kPlaces = 6;
  static constexpr int32_t kFrontPlace = 3;
  static constexpr int32_t kStateTurning = 10;
  static constexpr int32_t kOpenFrames = 48;
  static constexpr int32_t kCloseFrames = 24;
  static constexpr int32_t kTurnFrames = 14;
  static constexpr int32_t kPopFrames = 16;

  // The entries' pictures; n is brought into 1..4, and only the values given are read
  // (missing ones are 0).
  void SetEntries(const int32_t* pValues, int32_t n);
  // Appends an entry with its word list (cut at 13 words). Refused (false) when four
  // entries are present.
  bool AddEntry(int32_t nValue, const int32_t* pWords, int32_t nWordCount);
  // Opens the ring on the cursor's entry with the chosen word of its row.
  void Setup(int32_t nChosenWord, int32_t nCursor);
  // Turns the ring to a new cursor: forward when it is the next entry, backward when it
  // is the previous one, else the way it last turned.
  void Rotate(int32_t nCursor);
  // Turns to a new cursor when it changed (the pops start again) and takes the chosen
  // word.
  void SetCursor(int32_t nCursor, int32_t nChosenWord);
  // Once a frame: the state's counter, the word pops, then the layout.
  void Update();
  void Layout();
  void LayoutWords();
  // Queues the ring and, with the word row on, the row: nothing while hidden. Does not
  // flush.
  void Draw();

  // Two quads a place: the entry's normal picture, then its highlighted one.
  CPrimQuad m_aQuad[2 * kPlaces];
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  uint8_t m_byWordRow = 0;
  int32_t m_nEntryCount = 0;
  int32_t m_anEntry[kMaxEntries] = {};
  int32_t m_nCursor = 0;
  CPrimSprt m_aWord[kMaxWords];
  CPrimSprt m_ChosenWord;  // the chosen word lifted out of the row
  CPrimSprt m_ChosenFrame;
  int32_t m_anWordCount[kMaxEntries] = {};
  int32_t m_aanWord[kMaxEntries][kMaxWords] = {};
  int32_t m_nChosenWord = 0;
  int32_t m_anPop[kMaxWords] = {};  // frames left of each word's pop, from 16
  uint32_t m_dwShownFrames = 0;
  uint8_t m_byForward = 1;

 private:
  // The entry count in use (0..4).
  int32_t EntryCount() const { return m_nEntryCount < 0 ? 0 : m_nEntryCount > kMaxEntries ? kMaxEntries : m_nEntryCount; }
  // A cursor brought into 0..count - 1 (0 without entries).
  int32_t WrapEntry(int32_t n) const;
};

static_assert(sizeof(CRingSelector::m_aQuad) == PrimRunBytes<CPrimQuad>() * 2 * CRingSelector::kPlaces);
static_assert(offsetof(CRingSelector, m_ChosenFrame) + sizeof(CPrimSprt) - offsetof(CRingSelector, m_aWord) ==
              PrimRunBytes<CPrimSprt>() * (CRingSelector::kMaxWords + 2));
