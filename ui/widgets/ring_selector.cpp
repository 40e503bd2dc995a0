/*
 * Lays out and draws a turning ring of pictures with an optional row of words for the entry in
 * front. The entry list is filled first, since Setup and the cursor calls wrap the cursor to its
 * length. Those calls only set the state, counter, cursor and direction; Update, run once a frame,
 * advances the counter and then has Layout, and through it LayoutWords, write positions, picture
 * cells and alphas into the member primitives. Draw queues these same primitives, so it shows the
 * last layout made.
 */
#include "ui/widgets/ring_selector.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kRingPi = std::numbers::pi_v<float>;

// The places of the arc: angle in turns, size and alpha factors.
struct SRingPlace {
  float fAngle, fSize, fAlpha;
};
// Angles run clockwise from the top. Both end places have alpha 0, so entries come and go there
// unseen. Place 3 is the front: 0.735 turns is 4.618 radians, the value of kFrontAngle, and the
// two must change together or the front picture no longer stands upright.
constexpr SRingPlace kPlaceTable[CRingSelector::kPlaces] = {
    {0.85f, 0.5f, 0.0f}, {0.82f, 0.65f, 0.5f}, {0.785f, 0.85f, 0.8f},
    {0.735f, 1.0f, 1.0f}, {0.66f, 1.2f, 0.7f}, {0.6f, 1.3f, 0.0f},
};

// Ring centre and radii on the layout screen.
constexpr float kRingX = 638.0f;
constexpr float kRingY = 384.0f;
constexpr float kRadiusAcross = 492.0f;
constexpr float kRadiusDown = 448.0f;
constexpr float kPictureSize = 180.0f;  // centre to corner at size factor 1
// The front place's angle: the squares turn with the ring and stand upright there.
constexpr float kFrontAngle = 4.618141419170172f;
// Entry pictures: 256 x 256 cells, 2 across and 4 down a 512 x 1024 page.
constexpr uint32_t kEntryPage = 34;
// Word pictures: 64 x 184 cells, 4 across a 256 x 2048 page; the frame lies below them.
constexpr uint32_t kWordPage = 33;
constexpr float kWordCellU = 0.25f;
// 184 / 2048, as the width above is 64 / 256.
constexpr float kWordCellV = 0.08984375f;
constexpr float kWordRowX = 300.0f;
constexpr float kWordRowY = 536.0f;
constexpr float kWordSpacing = 44.0f;
// 34 + 14 = 48, so the row reaches full width just as the opening ends.
constexpr int32_t kWordRowOpenStart = 34;  // opening frame at which the row starts to grow
constexpr int32_t kWordRowGrowFrames = 14;

// Quarter sine from 0 to 1, fast at first and slow at the end: 7 of 14 frames already give 0.707.
float RingEase(int32_t nCounter, int32_t nTotal) {
  return std::sin(static_cast<float>(nCounter) / static_cast<float>(nTotal) * kRingPi * 0.5f);
}
// Clamped before the cast, because converting a negative or too large float to an unsigned integer
// is undefined.
uint32_t RingAlphaByte(float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 255.0f)); }

// The remainder of a negative number is negative in C++, so one count is added: -1 with 4 entries
// gives -1, then 3. An empty list gives 0.
int32_t RingWrap(int64_t n, int32_t nCount) {
  if (nCount <= 0) return 0;
  const int64_t r = n % nCount;
  return static_cast<int32_t>(r < 0 ? r + nCount : r);
}

}  // namespace

float SplitFloat(float fValue, float* pfWhole) { return std::modf(fValue, pfWhole); }

int32_t CRingSelector::WrapEntry(int32_t n) const { return RingWrap(n, EntryCount()); }

void CRingSelector::SetEntries(const int32_t* pValues, int32_t n) {
  // Two counts are kept apart: how many values may be read, and how many entries the ring gets.
  // With a null pointer and n = 3 nothing is read and three entries of 0 result; n = 0 still
  // leaves one entry.
  const int32_t nGiven = pValues != nullptr ? std::clamp(n, 0, kMaxEntries) : 0;
  m_nEntryCount = std::clamp(n, 1, kMaxEntries);
  for (int32_t i = 0; i < kMaxEntries; ++i) {
    if (i < nGiven) {
      m_anEntry[i] = pValues[i];
    } else if (i < m_nEntryCount) {
      m_anEntry[i] = 0;
    }
  }
}

bool CRingSelector::AddEntry(int32_t nValue, const int32_t* pWords, int32_t nWordCount) {
  // A negative count would index before the arrays.
  if (m_nEntryCount < 0) m_nEntryCount = 0;
  if (m_nEntryCount >= kMaxEntries) return false;
  const int32_t nWords = pWords != nullptr ? std::clamp(nWordCount, 0, kMaxWords) : 0;
  const int32_t e = m_nEntryCount++;
  m_anEntry[e] = nValue;
  m_anWordCount[e] = nWords;
  // The unused rest of the row is zeroed, so no words of an earlier entry stay in it.
  for (int32_t j = 0; j < kMaxWords; ++j) m_aanWord[e][j] = j < nWords ? pWords[j] : 0;
  return true;
}

// The forward flag is set because the opening spin in Layout is built from steps in that
// direction.
void CRingSelector::Setup(int32_t nChosenWord, int32_t nCursor) {
  m_nChosenWord = nChosenWord;
  m_nCursor = WrapEntry(nCursor);
  m_byForward = 1;
  m_dwShownFrames = 0;
  m_nState = kWidgetOpening;
  m_nCounter = 0;
  std::fill(std::begin(m_anPop), std::end(m_anPop), 0);
}

void CRingSelector::Rotate(int32_t nCursor) {
  const int32_t nNew = WrapEntry(nCursor);
  // The next entry is tested first, so with two entries, where next and previous are the same one,
  // the ring turns forward. A jump to any other entry keeps the last direction and still moves the
  // ring by a single place.
  if (nNew == WrapEntry(m_nCursor + 1)) {
    m_byForward = 1;
  } else if (nNew == WrapEntry(m_nCursor - 1)) {
    m_byForward = 0;
  }
  m_nCursor = nNew;
  m_nState = kStateTurning;
  m_nCounter = 0;
}

void CRingSelector::SetCursor(int32_t nCursor, int32_t nChosenWord) {
  // The stored cursor is already wrapped, so the new one is wrapped before comparing: with four
  // entries, cursor 4 equals cursor 0 and starts no turn.
  if (WrapEntry(nCursor) != m_nCursor) {
    Rotate(nCursor);
    std::fill(std::begin(m_anPop), std::end(m_anPop), 0);
  }
  // Also done when only the word changes: the frame's pulse starts again from its middle
  // brightness.
  m_dwShownFrames = 0;
  m_nChosenWord = nChosenWord;
}

void CRingSelector::Update() {
  if (m_nState == kWidgetHidden) return;
  if (m_nState == kWidgetOpening) {
    if (++m_nCounter >= kOpenFrames) m_nState = kWidgetShown;
  } else if (m_nState == kWidgetClosing) {
    if (++m_nCounter >= kCloseFrames) {
      m_nState = kWidgetHidden;
      // No layout is needed, as Draw queues nothing in the hidden state.
      return;
    }
  } else if (m_nState == kStateTurning) {
    if (++m_nCounter >= kTurnFrames) {
      m_nCounter = 0;
      m_nState = kWidgetShown;
    }
  }
  if (m_byWordRow != 0) {
    for (int32_t& nPop : m_anPop) {
      // The chosen word is set back to 16 below in each shown frame, so it stays at full size
      // while a word just left shrinks over 16 frames.
      if (nPop > 0) --nPop;
    }
    // Tested after the state step above, so the first shown frame already counts. The frame
    // counter advances only while the word row is on.
    if (m_nState == kWidgetShown) {
      ++m_dwShownFrames;
      // The count is clamped again because the members are public and the result bounds an array
      // index.
      const int32_t nWords = std::clamp(m_anWordCount[WrapEntry(m_nCursor)], 0, kMaxWords);
      if (m_nChosenWord >= 0 && m_nChosenWord < nWords) m_anPop[m_nChosenWord] = kPopFrames;
    }
  }
  Layout();
}

void CRingSelector::Layout() {
  if (m_nState == kWidgetHidden) return;
  // Without entries there is nothing to put on the places.
  const int32_t nEntries = EntryCount();
  if (nEntries == 0) {
    for (CPrimQuad& quad : m_aQuad) ui_prim::Hide(&quad.m_Prim);
    for (CPrimSprt& word : m_aWord) ui_prim::Hide(&word.m_Prim);
    ui_prim::Hide(&m_ChosenWord.m_Prim);
    ui_prim::Hide(&m_ChosenFrame.m_Prim);
    return;
  }

  // Interpolation weight t toward each place from its neighbour, and the place shift k.
  float fT = 0.0f;
  int32_t k = 0;
  float fRadiusX = kRadiusAcross, fRadiusY = kRadiusDown, fAlphaScale = 1.0f;
  const bool bShown = m_nState != kWidgetOpening && m_nState != kWidgetClosing && m_nState != kStateTurning;
  if (m_nState == kStateTurning) {
    // The cursor already names the new entry, so the turn is drawn as an arrival: at weight 0 each
    // picture stands on the neighbouring place it comes from, at 1 on its own.
    fT = static_cast<float>(m_nCounter) / static_cast<float>(kTurnFrames);
  } else if (m_nState == kWidgetOpening) {
    // The ring spins in over eight places.
    const float fF = RingEase(m_nCounter, kOpenFrames);
    float fWhole = 0.0f;
    // The whole part counts places already passed, the fraction is the way to the next one. At
    // frame 24 the ease is 0.707, times 8 is 5.657: k = 5 - 8 + 1 = -2 and t = 0.657. When the
    // fraction falls back to 0, k rises by one, so no picture jumps. Near the end k is 0 and t
    // close to 1, which meets the resting layout.
    fT = SplitFloat(fF * 8.0f, &fWhole);
    k = static_cast<int32_t>(fWhole) - 8 + 1;
    fRadiusX = kRadiusAcross * 0.5f * (1.0f + fF);
    fRadiusY = kRadiusDown * 0.5f * (1.0f + fF);
    fAlphaScale = fF;
  } else if (m_nState == kWidgetClosing) {
    // The cosine runs from 1 to 0, so the closing starts slowly and speeds up: the ring turns over
    // three places while its radii shrink to three quarters and its alpha to 0.
    const float fC = std::cos(static_cast<float>(m_nCounter) / static_cast<float>(kCloseFrames) * kRingPi * 0.5f);
    float fWhole = 0.0f;
    fT = SplitFloat((1.0f - fC) * 3.0f, &fWhole);
    k = static_cast<int32_t>(fWhole) + 1;
    fRadiusX = kRadiusAcross - kRadiusAcross * 0.25f * (1.0f - fC);
    fRadiusY = kRadiusDown - kRadiusDown * 0.25f * (1.0f - fC);
    fAlphaScale = fC;
  }

  const zeb2::S_DX9_GD_TEX_CTX* pTexture = ui_prim::PageTexture(GetUiCommonResources(), kEntryPage);
  for (int32_t i = 0; i < kPlaces; ++i) {
    // At rest with four entries, places 1 to 4 show cursor - 2 to cursor + 1, each entry once;
    // with fewer entries some repeat. The sum is taken in 64 bits and can be negative, which
    // RingWrap handles.
    const int32_t nEntry = RingWrap(static_cast<int64_t>(m_nCursor) + i + k - kFrontPlace, nEntries);
    // Going forward, a picture comes from the place after its own. At the end of the arc the clamp
    // makes a place its own neighbour, so that picture stands still at alpha 0.
    const int32_t j = std::clamp(m_byForward != 0 ? i + 1 : i - 1, 0, kPlaces - 1);
    SRingPlace place = kPlaceTable[i];
    if (!bShown) {
      place.fAngle = kPlaceTable[j].fAngle + (kPlaceTable[i].fAngle - kPlaceTable[j].fAngle) * fT;
      place.fSize = kPlaceTable[j].fSize + (kPlaceTable[i].fSize - kPlaceTable[j].fSize) * fT;
      place.fAlpha = kPlaceTable[j].fAlpha + (kPlaceTable[i].fAlpha - kPlaceTable[j].fAlpha) * fT;
    }
    // Stays 0 while opening and closing, so the ring then shows only the normal pictures.
    float fHighlight = 0.0f;
    if (bShown) {
      fHighlight = i == kFrontPlace ? 1.0f : 0.0f;
    } else if (m_nState == kStateTurning) {
      if (i == kFrontPlace) {
        // The arriving picture lights up by as much as the one leaving the front place, handled
        // below, goes dark.
        fHighlight = fT;
      } else if (j == kFrontPlace) {
        fHighlight = 1.0f - fT;
      }
    }

    const float fPhi = 2.0f * kRingPi * place.fAngle;
    const float fR = kPictureSize * place.fSize;
    const float fA = 255.0f * place.fAlpha * fAlphaScale;
    // Sine for x and minus cosine for y put angle 0 at the top, with y growing downward. The front
    // place lands at about (148, 426), on the left of the ring.
    const float fCX = kRingX + std::sin(fPhi) * fRadiusX;
    const float fCY = kRingY - std::cos(fPhi) * fRadiusY;
    // Corners at m = 0..3 run clockwise from the top-right at the front place; the
    // quad's corners are top-left, top-right, bottom-left, bottom-right.
    constexpr int kCornerOfQuad[4] = {3, 0, 2, 1};
    float afPos[8];
    for (int c = 0; c < 4; ++c) {
      // At the front place fPhi cancels kFrontAngle, leaving 45 degrees plus quarter turns, which
      // is an upright square.
      const float fAngle = fPhi - kFrontAngle + kRingPi * 0.25f + static_cast<float>(kCornerOfQuad[c]) * kRingPi * 0.5f;
      afPos[2 * c] = fCX + std::sin(fAngle) * fR;
      afPos[2 * c + 1] = fCY - std::cos(fAngle) * fR;
    }

    const uint32_t dwValue = static_cast<uint32_t>(m_anEntry[nEntry]);
    for (int q = 0; q < 2; ++q) {
      CPrimQuad& quad = m_aQuad[2 * i + q];
      // Each entry owns one row of two cells, the highlighted picture left and the normal one
      // right. Value 3 has cells 6 and 7, so its normal picture starts at u = 0.5, v = 0.75.
      const uint32_t dwCell = 2 * dwValue + (q == 0 ? 1u : 0u);
      const float fU = static_cast<float>(dwCell % 2) * 0.5f, fV = static_cast<float>(dwCell / 2) * 0.25f;
      SetPrimPicture(&quad, pTexture);
      ui_prim::SetQuadUV(&quad, fU, fV, fU + 0.5f, fV + 0.25f);
      for (int n = 0; n < 8; ++n) quad.m_afPos[n] = afPos[n];
      // The two pictures share the place's alpha: at highlight 0.25 the normal one gets three
      // quarters of it and the highlighted one a quarter.
      const uint32_t dwColour = ui_prim::WithAlpha(ui_prim::kWhite, RingAlphaByte((q == 0 ? 1.0f - fHighlight : fHighlight) * fA));
      ui_prim::SetQuadColours(&quad, dwColour, dwColour);
      ui_prim::Show(&quad.m_Prim);
    }
  }

  if (m_byWordRow != 0) LayoutWords();
}

void CRingSelector::LayoutWords() {
  float fSpacing = kWordSpacing, fAlpha = 255.0f;
  // During a turn the row already belongs to the new cursor's entry. At spacing 0 its words lie on
  // one spot and spread to the right as they fade in.
  if (m_nState == kWidgetOpening || m_nState == kStateTurning) {
    // The row grows in over the last 14 frames of the opening, and over a turn.
    const int32_t nFrame = m_nState == kWidgetOpening ? m_nCounter - kWordRowOpenStart : m_nCounter;
    const float fS = nFrame <= 0 ? 0.0f : RingEase(std::min(nFrame, kWordRowGrowFrames), kWordRowGrowFrames);
    fSpacing = kWordSpacing * fS;
    fAlpha = 255.0f * fS;
  } else if (m_nState == kWidgetClosing) {
    fAlpha = 255.0f * std::cos(static_cast<float>(m_nCounter) / static_cast<float>(kCloseFrames) * kRingPi * 0.5f);
  }
  const uint32_t dwRowColour = ui_prim::WithAlpha(ui_prim::kWhite, RingAlphaByte(fAlpha));

  const int32_t e = WrapEntry(m_nCursor);
  const int32_t nWords = std::clamp(m_anWordCount[e], 0, kMaxWords);
  // A lifted word leaves the row and is drawn by its own sprite, which comes after the row in the
  // queued run.
  const bool bLifted = m_nChosenWord >= 0 && m_nChosenWord < nWords &&
                       (m_nState == kWidgetShown || m_nState == kWidgetClosing);

  // Words in order of growing scale, so that a popped word is drawn over the others.
  int32_t anOrder[kMaxWords];
  for (int32_t j = 0; j < nWords; ++j) anOrder[j] = j;
  // Stable, so words with equal pops keep their order from left to right.
  std::stable_sort(anOrder, anOrder + nWords, [this](int32_t a, int32_t b) { return m_anPop[a] < m_anPop[b]; });

  const zeb2::S_DX9_GD_TEX_CTX* pTexture = ui_prim::PageTexture(GetUiCommonResources(), kWordPage);
  auto setCell = [pTexture](CPrimSprt* pSprite, int32_t nWord) {
    const uint32_t dwWord = static_cast<uint32_t>(nWord);
    const float fU = static_cast<float>(dwWord % 4) * kWordCellU, fV = static_cast<float>(dwWord / 4) * kWordCellV;
    SetPrimPicture(pSprite, pTexture);
    ui_prim::SetUV(pSprite, fU, fV, fU + kWordCellU, fV + kWordCellV);
  };
  for (int32_t s = 0; s < kMaxWords; ++s) {
    CPrimSprt& sprite = m_aWord[s];
    // The slot is tested first, as anOrder is filled only up to nWords.
    if (s >= nWords || (bLifted && anOrder[s] == m_nChosenWord)) {
      ui_prim::Hide(&sprite.m_Prim);
      continue;
    }
    const int32_t j = anOrder[s];
    // From three quarters of full size at rest to full size at pop 16; a pop of 8 gives 0.875.
    const float fScale = 0.75f + 0.25f * (static_cast<float>(m_anPop[j]) / static_cast<float>(kPopFrames));
    // Placed by word index j, not by drawing slot s, so sorting changes the overlap but not the
    // position.
    const float fX = kWordRowX + static_cast<float>(j) * fSpacing;
    setCell(&sprite, m_aanWord[e][j]);
    ui_prim::SetRect(&sprite, fX - 32.0f * fScale, kWordRowY - 92.0f * fScale, fX + 32.0f * fScale,
                     kWordRowY + 92.0f * fScale);
    sprite.m_Prim.SetCombineMode(5);
    sprite.m_dwColor = dwRowColour;
    ui_prim::Show(&sprite.m_Prim);
  }

  if (!bLifted) {
    ui_prim::Hide(&m_ChosenWord.m_Prim);
    ui_prim::Hide(&m_ChosenFrame.m_Prim);
    return;
  }
  const float fX = kWordRowX + static_cast<float>(m_nChosenWord) * fSpacing;
  setCell(&m_ChosenWord, m_aanWord[e][m_nChosenWord]);
  // The full cell of 64 x 184 around the row's centre: 536 - 92 = 444 and 536 + 92 = 628.
  ui_prim::SetRect(&m_ChosenWord, fX - 32.0f, 444.0f, fX + 32.0f, 628.0f);
  m_ChosenWord.m_Prim.SetCombineMode(0);
  m_ChosenWord.m_dwColor = dwRowColour;
  ui_prim::Show(&m_ChosenWord.m_Prim);

  if (m_nState != kWidgetShown) {
    ui_prim::Hide(&m_ChosenFrame.m_Prim);
    return;
  }
  SetPrimPicture(&m_ChosenFrame, pTexture);
  // The cell in column 1 of row 10: 10 x 0.08984375 = 0.8984375. It is drawn at 80 x 230, a
  // quarter larger than the word.
  ui_prim::SetUV(&m_ChosenFrame, 0.25f, 0.8984375f, 0.5f, 0.98828125f);
  ui_prim::SetRect(&m_ChosenFrame, fX - 40.0f, 421.0f, fX + 40.0f, 651.0f);
  // One pulse takes 60 frames, with alpha between 112 and 208.
  const float fPulse = std::sin(2.0f * kRingPi * static_cast<float>(m_dwShownFrames % 60) / 60.0f);
  m_ChosenFrame.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, RingAlphaByte(160.0f + 48.0f * fPulse));
  ui_prim::Show(&m_ChosenFrame.m_Prim);
}

void CRingSelector::Draw() {
  if (m_nState == kWidgetHidden) return;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // One call covers all the quads, which must therefore lie back to back; the header asserts it.
  pQueue->AddRange(PrimHeader(&m_aQuad[0]), sizeof(m_aQuad));
  if (m_byWordRow != 0) {
    // The two extra sprites are the chosen word and its frame, so they must stay declared right
    // after m_aWord.
    pQueue->AddRange(PrimHeader(&m_aWord[0]), PrimRunBytes<CPrimSprt>() * (kMaxWords + 2));
  }
}
