// The ring selector: its entries and word lists, which way a cursor move turns it, the
// places of the ring while it opens, turns and closes, the word row with its chosen and
// popping words, and what it queues.
#include "ui/widgets/ring_selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

// Drives the ring selector without a screen and reads back the quads and sprites it lays out. A
// test gives the ring entries, calls Setup, then either runs Update frame by frame or writes state
// and counter itself and calls Layout. Seen turns the two quads of a place back into an entry, a
// centre, a size and alphas, which ExpectPlace and the tests compare with kExpectedPlaces. The
// states met here are 0 opening, 2 at rest, 10 turning, 1 closing and 11 closed. The last test
// goes through the primitive queue and counts the quads drawn.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// fAngle is in whole turns, clockwise from the top with y growing downwards. fSize scales the
// corner distance of 180 and fAlpha scales 255.
struct SPlaceValues {
  float fAngle, fSize, fAlpha;
};
// Place 3 is the front, where the cursor's entry rests at full alpha; its angle 0.735 puts it near
// (148, 426), at the left of the ring. Places 0 and 5 have alpha 0, so entries can come and go
// there unseen.
constexpr SPlaceValues kExpectedPlaces[6] = {{0.85f, 0.5f, 0.0f},   {0.82f, 0.65f, 0.5f}, {0.785f, 0.85f, 0.8f},
                                             {0.735f, 1.0f, 1.0f},  {0.66f, 1.2f, 0.7f},  {0.6f, 1.3f, 0.0f}};

// What the quads of place i show: the entry's picture number (the normal picture is
// cell 2v + 1 of a 2 x 4 grid), the centre, the distance of the corners from it and the
// alphas of the normal and highlighted pictures.
struct SPlaceSeen {
  int32_t nEntry;
  float fX, fY, fR;
  uint32_t dwNormalAlpha, dwHighlightAlpha;
};
// Place i owns quads 2i (normal picture) and 2i + 1 (highlighted picture). Both must show the same
// grid row, or a place would fade between two different entries.
SPlaceSeen Seen(const CRingSelector& ring, int32_t i) {
  const CPrimQuad& normal = ring.m_aQuad[2 * i];
  const CPrimQuad& lit = ring.m_aQuad[2 * i + 1];
  SPlaceSeen seen{};
  // The grid has four rows, so v = 0.75 gives entry 3. Rounding rather than truncating keeps a v
  // just below a quarter step from reading as the entry before.
  seen.nEntry = static_cast<int32_t>(std::lround(normal.m_afUV[1] * 4.0f));
  EXPECT_FLOAT_EQ(normal.m_afUV[0], 0.5f) << "the normal picture is the right-hand cell";
  EXPECT_FLOAT_EQ(lit.m_afUV[0], 0.0f);
  EXPECT_FLOAT_EQ(lit.m_afUV[1], normal.m_afUV[1]);
  // The mean of the four corners is the centre even when the quad is rotated, so no test needs to
  // know a place's tilt.
  for (int c = 0; c < 4; ++c) seen.fX += normal.m_afPos[2 * c] * 0.25f, seen.fY += normal.m_afPos[2 * c + 1] * 0.25f;
  // Measured to corner 0: for a square this is half the diagonal, and rotation does not change it.
  seen.fR = std::hypot(normal.m_afPos[0] - seen.fX, normal.m_afPos[1] - seen.fY);
  seen.dwNormalAlpha = normal.m_adwColor[0] >> 24;
  seen.dwHighlightAlpha = lit.m_adwColor[0] >> 24;
  return seen;
}

// Where the ring puts a place of the given angle and size with the full radii.
void ExpectPlace(const SPlaceSeen& seen, float fAngle, float fSize, const std::string& sWhat) {
  // The ring is an ellipse around (638, 384), 492 wide and 448 high from its centre. These radii
  // hold at rest and during a turn; closing shrinks them, so that test works out its own.
  EXPECT_NEAR(seen.fX, 638.0f + std::sin(kTwoPi * fAngle) * 492.0f, 0.01f) << sWhat;
  EXPECT_NEAR(seen.fY, 384.0f - std::cos(kTwoPi * fAngle) * 448.0f, 0.01f) << sWhat;
  EXPECT_NEAR(seen.fR, 180.0f * fSize, 0.01f) << sWhat;
}

class RingSelectorTest : public ::testing::Test {
 protected:
  // Four entries showing pictures 0..3, shown at rest on the cursor.
  void MakeShown(int32_t nCursor, CRingSelector* pRing = nullptr) {
    // Passing a ring lets a test build a second one as a reference, leaving the fixture's ring as
    // it is.
    CRingSelector& ring = pRing != nullptr ? *pRing : *m_pRing;
    const int32_t anValues[4] = {0, 1, 2, 3};
    ring.SetEntries(anValues, 4);
    ring.Setup(0, nCursor);
    // Setup leaves the ring at the start of its opening. Writing state 2 skips those 48 frames,
    // and Layout must follow because the quads still hold what was laid out before.
    ring.m_nState = 2;
    ring.Layout();
  }
  void Updates(int32_t n) {
    for (int32_t k = 0; k < n; ++k) m_pRing->Update();
  }
  std::unique_ptr<CRingSelector> m_pRing = std::make_unique<CRingSelector>();
};

TEST(SplitFloat, WholeAndFractionKeepTheSign) {
  struct SCase {
    float fValue, fWhole, fFraction;
  };
  // The split truncates towards zero: -2.5 gives -2 and -0.5, not -3 and 0.5. Whole and fraction
  // thus add up to the value again on both sides of zero.
  for (const SCase& c : {SCase{3.75f, 3.0f, 0.75f}, SCase{-2.5f, -2.0f, -0.5f}, SCase{7.0f, 7.0f, 0.0f},
                         SCase{0.25f, 0.0f, 0.25f}, SCase{-0.0f, -0.0f, -0.0f}}) {
    // 99 is the whole part of no case, so a call that failed to write its result would show.
    float fWhole = 99.0f;
    EXPECT_EQ(SplitFloat(c.fValue, &fWhole), c.fFraction) << c.fValue;
    EXPECT_EQ(fWhole, c.fWhole) << c.fValue;
  }
}

TEST_F(RingSelectorTest, EntryCountsAndWordListsStayInsideTheirArrays) {
  const int32_t anValues[6] = {5, 6, 7, 8, 9, 10};
  struct SCase {
    const int32_t* pValues;
    int32_t n, nCount, nFirst;
  };
  // Counts are held to 1..4: 0 and -3 become 1, and 6 becomes 4. With a count below one, or with
  // no array, the first entry becomes 0 instead of being read from the values.
  for (const SCase& c : {SCase{anValues, 0, 1, 0}, SCase{anValues, -3, 1, 0}, SCase{anValues, 3, 3, 5},
                         SCase{anValues, 6, 4, 5}, SCase{nullptr, 2, 2, 0}}) {
    // The stale 77 proves that SetEntries overwrites the slot even when it has no value to copy.
    m_pRing->m_anEntry[0] = 77;
    m_pRing->SetEntries(c.pValues, c.n);
    EXPECT_EQ(m_pRing->m_nEntryCount, c.nCount) << c.n;
    EXPECT_EQ(m_pRing->m_anEntry[0], c.nFirst) << c.n << ": only given values are read";
  }

  // AddEntry appends after the entries already there, so this part needs a ring whose count is
  // still zero.
  CRingSelector ring;
  std::vector<int32_t> words(20);
  for (int32_t j = 0; j < 20; ++j) words[j] = 100 + j;
  EXPECT_TRUE(ring.AddEntry(1, words.data(), 20));
  // A word list holds 13 words. Of the 20 given, 100 to 112 are kept and the rest dropped, and the
  // entry is still accepted.
  EXPECT_EQ(ring.m_anWordCount[0], 13);
  EXPECT_EQ(ring.m_aanWord[0][12], 112);
  EXPECT_TRUE(ring.AddEntry(2, words.data(), -4));
  EXPECT_EQ(ring.m_anWordCount[1], 0);
  // A null list counts as empty whatever length comes with it; the entry itself is added.
  EXPECT_TRUE(ring.AddEntry(3, nullptr, 5));
  EXPECT_EQ(ring.m_anWordCount[2], 0);
  EXPECT_TRUE(ring.AddEntry(4, words.data(), 2));
  EXPECT_FALSE(ring.AddEntry(5, words.data(), 2)) << "a fifth entry is refused";
  EXPECT_EQ(ring.m_nEntryCount, 4);
  EXPECT_EQ(ring.m_anEntry[3], 4);
}

TEST_F(RingSelectorTest, OneEntryFillsEveryPlace) {
  const int32_t nValue = 2;
  m_pRing->SetEntries(&nValue, 1);
  m_pRing->Setup(0, 0);
  // 60 frames cover the 48 of the opening and 12 at rest, so the wrap to a single entry is checked
  // while the ring spins as well.
  for (int32_t nFrame = 0; nFrame < 60; ++nFrame) {
    m_pRing->Update();
    for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(Seen(*m_pRing, i).nEntry, 2) << "frame " << nFrame << " place " << i;
  }
  EXPECT_EQ(m_pRing->m_nState, 2);
}

TEST_F(RingSelectorTest, AtRestEachPlaceShowsItsEntryWithTheFrontHighlighted) {
  MakeShown(1);
  for (int32_t i = 0; i < 6; ++i) {
    const SPlaceSeen seen = Seen(*m_pRing, i);
    // Place i shows the entry i - 3 steps from the cursor. Adding 8, a multiple of the count,
    // keeps the dividend positive: place 0 gives (1 + 0 - 3 + 8) % 4 = 2. With four entries on six
    // places, place 4 shows entry 2 as well.
    EXPECT_EQ(seen.nEntry, (1 + i - 3 + 8) % 4) << i;
    ExpectPlace(seen, kExpectedPlaces[i].fAngle, kExpectedPlaces[i].fSize, "place " + std::to_string(i));
    const uint32_t dwAlpha = static_cast<uint32_t>(255.0f * kExpectedPlaces[i].fAlpha);
    // The front place gives its whole alpha to the highlighted picture, the others to the normal
    // one.
    EXPECT_EQ(seen.dwNormalAlpha, i == 3 ? 0u : dwAlpha) << i;
    EXPECT_EQ(seen.dwHighlightAlpha, i == 3 ? 255u : 0u) << i;
  }
  // The front picture stands upright: its corners in quad order are the square's.
  const CPrimQuad& front = m_pRing->m_aQuad[6];
  // Positions are x, y pairs: corner 0 is top left, 1 top right and 2 bottom left.
  EXPECT_LT(front.m_afPos[0], front.m_afPos[2]);
  EXPECT_NEAR(front.m_afPos[1], front.m_afPos[3], 0.01f);
  EXPECT_LT(front.m_afPos[1], front.m_afPos[5]);
  EXPECT_NEAR(front.m_afPos[0], front.m_afPos[4], 0.01f);
}

TEST_F(RingSelectorTest, CursorMovesChooseTheTurningDirection) {
  struct SCase {
    int32_t nCount, nFrom, nTo;
    uint8_t byBefore, byAfter;
  };
  // A target one step after the cursor, wrapping at the count, turns forward; one step before
  // turns backward. With four entries, 0 to 2 is neither, so the earlier direction stays. With two
  // entries, 1 is both the next and the previous of 0, and forward wins.
  for (const SCase& c : {SCase{3, 2, 0, 0, 1}, SCase{3, 0, 2, 1, 0}, SCase{3, 1, 2, 0, 1}, SCase{3, 2, 1, 1, 0},
                         SCase{4, 0, 2, 0, 0}, SCase{4, 0, 2, 1, 1}, SCase{2, 0, 1, 0, 1}}) {
    const int32_t anValues[4] = {0, 1, 2, 3};
    CRingSelector ring;
    ring.SetEntries(anValues, c.nCount);
    ring.Setup(0, c.nFrom);
    // Where the direction has to change, it starts at the opposite value, so a Rotate that left it
    // alone would fail.
    ring.m_byForward = c.byBefore;
    ring.Rotate(c.nTo);
    EXPECT_EQ(ring.m_byForward, c.byAfter) << c.nCount << ": " << c.nFrom << " -> " << c.nTo;
    EXPECT_EQ(ring.m_nState, 10);
    // The cursor takes its new value when the turn starts, not when it ends.
    EXPECT_EQ(ring.m_nCursor, c.nTo);
  }
}

TEST_F(RingSelectorTest, CursorsOutsideTheEntriesAreTakenModuloTheCount) {
  MakeShown(0);
  // Setup takes the chosen word first and the cursor second, while SetCursor takes the cursor
  // first. Here 9 % 4 gives cursor 1.
  m_pRing->Setup(0, 9);
  EXPECT_EQ(m_pRing->m_nCursor, 1);
  m_pRing->m_nState = 2;
  // -1 wraps to the last entry, 3, rather than to a negative remainder.
  m_pRing->SetCursor(-1, 0);
  EXPECT_EQ(m_pRing->m_nCursor, 3);
  EXPECT_EQ(m_pRing->m_byForward, 1) << "3 is two entries from 1: the way is kept";
  // The call before started a turn. Back at rest, a further turn would show as state 10.
  m_pRing->m_nState = 2;
  m_pRing->SetCursor(7, 0);  // 3 again: no turn
  EXPECT_EQ(m_pRing->m_nState, 2);
  m_pRing->SetCursor(6, 0);  // 2, the entry before 3
  EXPECT_EQ(m_pRing->m_nCursor, 2);
  EXPECT_EQ(m_pRing->m_byForward, 0);
  m_pRing->Layout();
  // The front place already shows the new cursor's entry at the start of the turn; what moves
  // during the turn is the position of the place.
  EXPECT_EQ(Seen(*m_pRing, 3).nEntry, 2);
}

TEST_F(RingSelectorTest, TheOpeningSpinsEightPlacesIn48FramesAndEndsAtRest) {
  const int32_t anValues[4] = {0, 1, 2, 3};
  m_pRing->SetEntries(anValues, 4);
  m_pRing->Setup(0, 0);
  // The entry at the front place, each time it changes.
  std::vector<int32_t> front;
  // The state must stay 0 through frame 47, as the 48th Update is the one that ends the opening.
  for (int32_t nFrame = 1; nFrame <= 47; ++nFrame) {
    m_pRing->Update();
    ASSERT_EQ(m_pRing->m_nState, 0) << nFrame;
    const int32_t nEntry = Seen(*m_pRing, 3).nEntry;
    // Several frames pass with the same entry in front, so repeats are dropped and the list shows
    // the order of entries alone.
    if (front.empty() || front.back() != nEntry) front.push_back(nEntry);
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Seen(*m_pRing, i).dwHighlightAlpha, 0u) << "no highlight while opening";
    }
  }
  // Two full rounds of the four entries, ending on the cursor's entry 0, so the change to the rest
  // state causes no jump.
  EXPECT_EQ(front, (std::vector<int32_t>{1, 2, 3, 0, 1, 2, 3, 0}));

  m_pRing->Update();
  EXPECT_EQ(m_pRing->m_nState, 2);
  CRingSelector rest;
  // The reference ring is put at rest directly, without an opening. Equal places mean that the
  // spin leaves no offset behind.
  MakeShown(0, &rest);
  for (int32_t i = 0; i < 6; ++i) {
    const SPlaceSeen seen = Seen(*m_pRing, i), expected = Seen(rest, i);
    EXPECT_EQ(seen.nEntry, expected.nEntry) << i;
    EXPECT_FLOAT_EQ(seen.fX, expected.fX) << i;
    EXPECT_FLOAT_EQ(seen.fR, expected.fR) << i;
    EXPECT_EQ(seen.dwHighlightAlpha, expected.dwHighlightAlpha) << i;
  }
}

TEST_F(RingSelectorTest, PlacesHalfwayThroughATurnAreTheMeanOfTwoPlaces) {
  // From cursor 0, entry 1 is one step forward and entry 3 one step backward.
  for (const int32_t nTo : {1, 3}) {
    const bool bForward = nTo == 1;
    MakeShown(0);
    m_pRing->SetCursor(nTo, 0);
    // A turn lasts 14 frames, so 7 is the middle.
    Updates(7);
    ASSERT_EQ(m_pRing->m_nState, 10);
    for (int32_t i = 0; i < 6; ++i) {
      // Going forward, place i starts where place i + 1 rests and slides to its own spot. From 0
      // to 1, place 2 starts at the front with entry 1 + 2 - 3 = 0, the old cursor, so nothing
      // jumps. The clamp covers the end place, which has no neighbour to come from.
      const int32_t j = std::clamp(bForward ? i + 1 : i - 1, 0, 5);
      const SPlaceValues& a = kExpectedPlaces[i];
      const SPlaceValues& b = kExpectedPlaces[j];
      const SPlaceSeen seen = Seen(*m_pRing, i);
      const std::string sWhat = std::string(bForward ? "forward" : "backward") + " place " + std::to_string(i);
      EXPECT_EQ(seen.nEntry, (nTo + i - 3 + 8) % 4) << sWhat;
      ExpectPlace(seen, (a.fAngle + b.fAngle) * 0.5f, (a.fSize + b.fSize) * 0.5f, sWhat);
      const float fA = 255.0f * (a.fAlpha + b.fAlpha) * 0.5f;
      // The highlight cross-fades between the place leaving the front and the one reaching it.
      // Forward, place 2 has mean alpha (0.8 + 1.0) / 2 = 0.9, about 229.5, of which each picture
      // gets half.
      const float fLit = i == 3 || j == 3 ? 0.5f : 0.0f;
      EXPECT_NEAR(seen.dwNormalAlpha, (1.0f - fLit) * fA, 1.0f) << sWhat;
      EXPECT_NEAR(seen.dwHighlightAlpha, fLit * fA, 1.0f) << sWhat;
    }
    Updates(7);
    EXPECT_EQ(m_pRing->m_nState, 2);
    EXPECT_EQ(m_pRing->m_nCounter, 0);
  }
}

TEST_F(RingSelectorTest, ClosingShrinksAndFadesTheRingIn24Frames) {
  MakeShown(2);
  m_pRing->m_nState = 1;
  // The counter has to be cleared along with the state, since closing is timed from it.
  m_pRing->m_nCounter = 0;
  Updates(12);  // cos(pi/4): the ring at 3/4 + 1/4 x cos of its radii, alphas x cos
  const float fC = std::cos(std::numbers::pi_v<float> / 4.0f);
  float fWhole = 0.0f;
  // The ring turns by (1 - cos) x 3 places while closing. Here that is about 0.879, so the whole
  // part is 0 and the picture is still between places 3 and 2.
  const float fT = SplitFloat((1.0f - fC) * 3.0f, &fWhole);  // k = 1, forward
  const SPlaceSeen front = Seen(*m_pRing, 2);  // entry 2 + 2 + 1 - 3 = 2, on its way from place 3
  EXPECT_EQ(front.nEntry, 2);
  const float fAngle = 0.735f + (0.785f - 0.735f) * fT;
  // With cos at about 0.707 the radii are down to about 456 and 415.
  EXPECT_NEAR(front.fX, 638.0f + std::sin(kTwoPi * fAngle) * (492.0f - 123.0f * (1.0f - fC)), 0.01f);
  EXPECT_NEAR(front.fY, 384.0f - std::cos(kTwoPi * fAngle) * (448.0f - 112.0f * (1.0f - fC)), 0.01f);
  // The alpha blends from 1.0 at place 3 towards 0.8 at place 2, then takes the overall fade:
  // about 255 x 0.824 x 0.707 = 148.6.
  EXPECT_NEAR(front.dwNormalAlpha, 255.0f * (1.0f + (0.8f - 1.0f) * fT) * fC, 1.0f);
  // The highlight is gone while closing, even for the cursor's entry.
  EXPECT_EQ(front.dwHighlightAlpha, 0u);
  Updates(11);
  EXPECT_EQ(m_pRing->m_nState, 1);
  Updates(1);
  EXPECT_EQ(m_pRing->m_nState, 11);
}

// Entry 0 carries the words 4, 9, 2, 7, 0.
class RingWordRowTest : public RingSelectorTest {
 protected:
  void SetUp() override {
    const int32_t anWords[5] = {4, 9, 2, 7, 0};
    const int32_t anOther[2] = {1, 3};
    m_pRing->AddEntry(0, anWords, 5);
    m_pRing->AddEntry(1, anOther, 2);
    m_pRing->m_byWordRow = 1;
  }
  // The word laid in a row sprite: its centre x and its cell.
  static int32_t WordOf(const CPrimSprt& s) {
    // Word cells lie four to a row, 0.25 wide and 0.08984375 high. Word 9 has u = 0.25 and v =
    // 0.1796875, which gives 1 + 4 x 2 = 9.
    return static_cast<int32_t>(std::lround(s.m_fU0 / 0.25f + 4.0f * s.m_fV0 / 0.08984375f));
  }
};

TEST_F(RingWordRowTest, TheChosenWordIsLiftedOutOfTheRowAndFramed) {
  m_pRing->Setup(1, 0);
  m_pRing->m_nState = 2;
  m_pRing->Update();
  // The chosen word reaches the full pop of 16 in a single frame; only the way back is gradual.
  EXPECT_EQ(m_pRing->m_anPop[1], 16);
  EXPECT_EQ(m_pRing->m_dwShownFrames, 1u);
  // Row order by scale: 4, 2, 7, 0 at 0.75, then 9 popped (lifted, so hidden).
  const int32_t anWords[4] = {4, 2, 7, 0};
  // Words stand 44 apart from 300. The chosen one keeps its place at 344, which leaves the gap
  // between 300 and 388.
  const float afX[4] = {300, 388, 432, 476};
  for (int32_t s = 0; s < 4; ++s) {
    const CPrimSprt& sprite = m_pRing->m_aWord[s];
    EXPECT_FALSE(sprite.m_Prim.IsHidden()) << s;
    EXPECT_EQ(WordOf(sprite), anWords[s]) << s;
    EXPECT_FLOAT_EQ((sprite.m_fX0 + sprite.m_fX1) * 0.5f, afX[s]) << s;
    EXPECT_FLOAT_EQ(sprite.m_fX1 - sprite.m_fX0, 48.0f) << s;
    EXPECT_FLOAT_EQ(sprite.m_fY1 - sprite.m_fY0, 138.0f) << s;
    EXPECT_EQ(sprite.m_Prim.GetCombineMode(), 5u);
    EXPECT_EQ(sprite.m_dwColor >> 24, 255u);
  }
  for (int32_t s = 4; s < 13; ++s) EXPECT_TRUE(m_pRing->m_aWord[s].m_Prim.IsHidden()) << s;
  const CPrimSprt& chosen = m_pRing->m_ChosenWord;
  EXPECT_FALSE(chosen.m_Prim.IsHidden());
  EXPECT_EQ(WordOf(chosen), 9);
  EXPECT_EQ(chosen.m_Prim.GetCombineMode(), 0u);
  // The lifted word has its full size, 64 x 184, against 48 x 138 at scale 0.75, and stays centred
  // on 344. The frame is 80 wide around the same centre.
  EXPECT_FLOAT_EQ(chosen.m_fX0, 344.0f - 32.0f);
  EXPECT_FLOAT_EQ(chosen.m_fY0, 444.0f);
  EXPECT_FLOAT_EQ(chosen.m_fY1, 628.0f);
  const CPrimSprt& frame = m_pRing->m_ChosenFrame;
  EXPECT_FALSE(frame.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(frame.m_fX0, 304.0f);
  EXPECT_FLOAT_EQ(frame.m_fX1, 384.0f);
  EXPECT_FLOAT_EQ(frame.m_fV0, 0.8984375f);
  EXPECT_EQ(frame.m_dwColor >> 24, static_cast<uint32_t>(160.0f + 48.0f * std::sin(kTwoPi / 60.0f)));

  // A new chosen word on the same cursor: the old one shrinks back while the new one
  // pops, and the larger is drawn later.
  m_pRing->SetCursor(0, 3);
  m_pRing->Update();
  // The old word loses one step per frame, so at 15 of 16 its scale is 0.75 + 0.25 x 15 / 16 =
  // 0.984375 and its width 63. That puts it in slot 3, after the three small words.
  EXPECT_EQ(m_pRing->m_anPop[1], 15);
  EXPECT_EQ(m_pRing->m_anPop[3], 16);
  EXPECT_EQ(WordOf(m_pRing->m_aWord[3]), 9);
  EXPECT_FLOAT_EQ(m_pRing->m_aWord[3].m_fX1 - m_pRing->m_aWord[3].m_fX0, 64.0f * (0.75f + 0.25f * 15.0f / 16.0f));
  EXPECT_TRUE(m_pRing->m_aWord[4].m_Prim.IsHidden()) << "word 7 is lifted";
  EXPECT_EQ(WordOf(m_pRing->m_ChosenWord), 7);
}

TEST_F(RingWordRowTest, AChosenWordBeyondTheListPopsNothing) {
  // 5 is one past this entry's list, 13 one past the word array and -1 before both. The five words
  // stay in the row and nothing is lifted or framed.
  for (const int32_t nChosen : {5, 13, -1}) {
    m_pRing->Setup(nChosen, 0);
    m_pRing->m_nState = 2;
    for (int k = 0; k < 3; ++k) m_pRing->Update();
    for (int32_t j = 0; j < 13; ++j) EXPECT_EQ(m_pRing->m_anPop[j], 0) << nChosen;
    for (int32_t s = 0; s < 5; ++s) EXPECT_FALSE(m_pRing->m_aWord[s].m_Prim.IsHidden()) << nChosen;
    EXPECT_TRUE(m_pRing->m_ChosenWord.m_Prim.IsHidden()) << nChosen;
    EXPECT_TRUE(m_pRing->m_ChosenFrame.m_Prim.IsHidden()) << nChosen;
  }
}

TEST_F(RingWordRowTest, TheRowGrowsInLateInTheOpeningAndAgainOverATurn) {
  m_pRing->Setup(0, 0);
  struct SCase {
    int32_t nState, nCounter;
    float fS;  // the row's growth: spacing 44 s and alpha 255 s
  };
  const float fHalf = std::sin(std::numbers::pi_v<float> / 4.0f);
  // The row starts to grow at frame 34 of the opening and takes the last 14 frames, as long as a
  // turn. Halfway, s is about 0.707: alpha 180 and the second word near 331.
  for (const SCase& c : {SCase{0, 20, 0.0f}, SCase{0, 34, 0.0f}, SCase{0, 41, fHalf}, SCase{10, 0, 0.0f},
                         SCase{10, 7, fHalf}}) {
    m_pRing->m_nState = c.nState;
    m_pRing->m_nCounter = c.nCounter;
    // Layout works from the state and counter as they stand, so a moment can be checked without
    // running the frames before it.
    m_pRing->Layout();
    EXPECT_EQ(m_pRing->m_aWord[0].m_dwColor >> 24, static_cast<uint32_t>(255.0f * c.fS)) << c.nState << "/" << c.nCounter;
    EXPECT_FLOAT_EQ((m_pRing->m_aWord[1].m_fX0 + m_pRing->m_aWord[1].m_fX1) * 0.5f, 300.0f + 44.0f * c.fS)
        << c.nState << "/" << c.nCounter;
    EXPECT_TRUE(m_pRing->m_ChosenWord.m_Prim.IsHidden()) << "nothing is lifted while opening or turning";
  }
  // Closing: the chosen word stays lifted, unframed, as the row fades.
  m_pRing->m_nState = 1;
  m_pRing->m_nCounter = 8;
  m_pRing->Layout();
  const uint32_t dwAlpha = static_cast<uint32_t>(255.0f * std::cos(8.0f / 24.0f * std::numbers::pi_v<float> * 0.5f));
  // No Update has run, so no word has popped and the row keeps list order: the lifted word is in
  // slot 0, not sorted to the end.
  EXPECT_TRUE(m_pRing->m_aWord[0].m_Prim.IsHidden()) << "word 0 is lifted";
  EXPECT_EQ(m_pRing->m_aWord[1].m_dwColor >> 24, dwAlpha);
  EXPECT_FALSE(m_pRing->m_ChosenWord.m_Prim.IsHidden());
  EXPECT_EQ(m_pRing->m_ChosenWord.m_dwColor >> 24, dwAlpha);
  EXPECT_TRUE(m_pRing->m_ChosenFrame.m_Prim.IsHidden());
}

TEST_F(RingSelectorTest, WithoutEntriesTheRingShowsNothing) {
  m_pRing->Setup(0, 3);
  // With no entries there is no count to take the cursor modulo by, so it falls back to 0.
  EXPECT_EQ(m_pRing->m_nCursor, 0);
  m_pRing->m_byWordRow = 1;
  m_pRing->Update();
  for (const CPrimQuad& quad : m_pRing->m_aQuad) EXPECT_TRUE(quad.m_Prim.IsHidden());
  for (const CPrimSprt& word : m_pRing->m_aWord) EXPECT_TRUE(word.m_Prim.IsHidden());
}

class RingSelectorDrawTest : public ui_test::FontSetTest {};

TEST_F(RingSelectorDrawTest, QueuesTheRingAndTheWordRowAndNothingWhileHidden) {
  ASSERT_NE(MakeFonts(), nullptr);
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  auto pRing = std::make_unique<CRingSelector>();
  const int32_t anWords[3] = {1, 2, 3};
  pRing->AddEntry(0, anWords, 3);
  pRing->AddEntry(2, anWords, 2);
  // The ring has entries but has not been set up, so it must queue nothing.
  pRing->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0);

  pRing->Setup(0, 0);
  pRing->Update();
  pRing->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &pRing->m_aQuad[0].m_Prim);
  // The range is half open: pEnd is the address just past the last quad. The addresses are
  // compared as bytes because the pointer types differ.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&pRing->m_aQuad[12]));
  EXPECT_NE(pRing->m_aQuad[0].m_pTexture, nullptr) << "the entry page of the common sheet";
  // The flush also empties the queue; otherwise the next count would include this range.
  pQueue->Flush();

  pRing->m_byWordRow = 1;
  pRing->m_nState = 2;
  pRing->Update();
  pRing->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 2);
  EXPECT_EQ(pQueue->GetRanges()[1].pFirst, &pRing->m_aWord[0].m_Prim);
  // One range runs from the first word to the frame, so the words, the lifted word and its frame
  // must stay adjacent in the class, in that order.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[1].pEnd),
            reinterpret_cast<const uint8_t*>(&pRing->m_ChosenFrame + 1));
  Log().Clear();
  pQueue->Flush();
  uint32_t dwQuads = 0;
  // A quad is two triangles, hence the halving. Pictures at alpha 0 count too: the ring's twelve
  // quads are drawn although places 0 and 5 are invisible.
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  // Twelve ring quads, two words in the row, the lifted word and its frame.
  EXPECT_EQ(dwQuads, 12u + 2u + 2u);
}

}  // namespace
