/*
 * Supplies the contents and the motion of the narration screen: who appears on each page, which
 * picture belongs to it, and where each layer stands at a given frame. The functions keep no
 * state; each result follows from the arguments and the constant tables, so a caller can ask for
 * any frame in any order. Ids build on each other: a narration is campaign * 6 + step, and a
 * portrait entry is narration * 2 + page. Motions follow quarter or half waves of sine and cosine,
 * with counters mostly clamped so that they rest at their end values.
 */
#include "screens/story/narration_layers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/game_flow.h"
#include "ui/resources/ui_common_resources.h"

namespace {

constexpr float kNarrationPi = std::numbers::pi_v<float>;

// Who appears on each page: the campaign's commander with officers of the army.
constexpr S_NARRATION_PORTRAITS kNarrationPortraits[kNarrationEntryCount] = {
    // campaign 0, steps 0 to 5 (page 0, page 1)
    {0, {35, 41, 41, 41}}, {2, {0, 4, 35, 41}},
    {1, {0, 2, 41, 41}}, {2, {0, 3, 4, 41}},
    {0, {0, 41, 41, 41}}, {3, {0, 4, 17, 18}},
    {1, {0, 4, 41, 41}}, {1, {0, 17, 41, 41}},
    {0, {0, 41, 41, 41}}, {2, {0, 18, 19, 41}},
    {1, {0, 18, 41, 41}}, {3, {0, 19, 20, 21}},
    // campaign 1, steps 0 to 5 (page 0, page 1)
    {0, {1, 41, 41, 41}}, {2, {1, 2, 3, 41}},
    {1, {1, 2, 41, 41}}, {3, {1, 3, 4, 17}},
    {0, {1, 41, 41, 41}}, {1, {1, 4, 41, 41}},
    {1, {1, 4, 41, 41}}, {2, {1, 17, 18, 41}},
    {0, {1, 41, 41, 41}}, {3, {1, 18, 19, 20}},
    {1, {1, 18, 41, 41}}, {1, {1, 19, 41, 41}},
    // campaign 2, steps 0 to 5 (page 0, page 1)
    {0, {2, 41, 41, 41}}, {3, {2, 1, 3, 4}},
    {1, {2, 1, 41, 41}}, {1, {2, 3, 41, 41}},
    {0, {2, 41, 41, 41}}, {2, {2, 4, 17, 41}},
    {1, {2, 4, 41, 41}}, {3, {2, 17, 18, 19}},
    {0, {2, 41, 41, 41}}, {1, {2, 18, 41, 41}},
    {1, {2, 18, 41, 41}}, {2, {2, 19, 20, 41}},
    // campaign 3, steps 0 to 5 (page 0, page 1)
    {0, {3, 41, 41, 41}}, {1, {3, 1, 41, 41}},
    {1, {3, 1, 41, 41}}, {2, {3, 2, 4, 41}},
    {0, {3, 41, 41, 41}}, {3, {3, 4, 17, 18}},
    {1, {3, 4, 41, 41}}, {1, {3, 17, 41, 41}},
    {0, {3, 41, 41, 41}}, {2, {3, 18, 19, 41}},
    {1, {3, 18, 41, 41}}, {3, {3, 19, 20, 21}},
    // campaign 4, steps 0 to 5 (page 0, page 1)
    {0, {4, 41, 41, 41}}, {2, {4, 1, 2, 41}},
    {1, {4, 1, 41, 41}}, {3, {4, 2, 3, 17}},
    {0, {4, 41, 41, 41}}, {1, {4, 3, 41, 41}},
    {1, {4, 3, 41, 41}}, {2, {4, 17, 18, 41}},
    {0, {4, 41, 41, 41}}, {3, {4, 18, 19, 20}},
    {1, {4, 18, 41, 41}}, {1, {4, 19, 41, 41}},
    // campaign 5, steps 0 to 5 (page 0, page 1)
    {0, {5, 41, 41, 41}}, {3, {5, 7, 8, 9}},
    {1, {5, 7, 41, 41}}, {1, {5, 8, 41, 41}},
    {0, {5, 41, 41, 41}}, {2, {5, 9, 23, 41}},
    {1, {5, 9, 41, 41}}, {3, {5, 23, 24, 25}},
    {0, {5, 41, 41, 41}}, {1, {5, 24, 41, 41}},
    {1, {5, 24, 41, 41}}, {2, {5, 25, 26, 41}},
    // campaign 6, steps 0 to 5 (page 0, page 1)
    {0, {6, 41, 41, 41}}, {1, {6, 7, 41, 41}},
    {1, {6, 7, 41, 41}}, {2, {6, 8, 9, 41}},
    {0, {6, 41, 41, 41}}, {3, {6, 9, 23, 24}},
    {1, {6, 9, 41, 41}}, {1, {6, 23, 41, 41}},
    {0, {6, 41, 41, 41}}, {2, {6, 24, 25, 41}},
    {1, {6, 24, 41, 41}}, {3, {6, 25, 26, 27}},
    // campaign 7, steps 0 to 5 (page 0, page 1)
    {0, {7, 41, 41, 41}}, {2, {7, 6, 8, 41}},
    {1, {7, 6, 41, 41}}, {3, {7, 8, 9, 23}},
    {0, {7, 41, 41, 41}}, {1, {7, 9, 41, 41}},
    {1, {7, 9, 41, 41}}, {2, {7, 23, 24, 41}},
    {0, {7, 41, 41, 41}}, {3, {7, 24, 25, 26}},
    {1, {7, 24, 41, 41}}, {1, {7, 25, 41, 41}},
    // campaign 8, steps 0 to 5 (page 0, page 1)
    {0, {8, 41, 41, 41}}, {3, {8, 6, 7, 9}},
    {1, {8, 6, 41, 41}}, {1, {8, 7, 41, 41}},
    {0, {8, 41, 41, 41}}, {2, {8, 9, 23, 41}},
    {1, {8, 9, 41, 41}}, {3, {8, 23, 24, 25}},
    {0, {8, 41, 41, 41}}, {1, {8, 24, 41, 41}},
    {1, {8, 24, 41, 41}}, {2, {8, 25, 26, 41}},
    // campaign 9, steps 0 to 5 (page 0, page 1)
    {0, {9, 41, 41, 41}}, {1, {9, 6, 41, 41}},
    {1, {9, 6, 41, 41}}, {2, {9, 7, 8, 41}},
    {0, {9, 41, 41, 41}}, {3, {9, 8, 23, 24}},
    {1, {9, 8, 41, 41}}, {1, {9, 23, 41, 41}},
    {0, {9, 41, 41, 41}}, {2, {9, 24, 25, 41}},
    {1, {9, 24, 41, 41}}, {3, {9, 25, 26, 27}},
    // campaign 10, steps 0 to 5 (page 0, page 1)
    {0, {10, 41, 41, 41}}, {2, {10, 12, 13, 41}},
    {1, {10, 12, 41, 41}}, {3, {10, 13, 14, 30}},
    {0, {10, 41, 41, 41}}, {1, {10, 14, 41, 41}},
    {1, {10, 14, 41, 41}}, {2, {10, 30, 31, 41}},
    {0, {10, 41, 41, 41}}, {3, {10, 31, 32, 33}},
    {1, {10, 31, 41, 41}}, {1, {10, 32, 41, 41}},
    // campaign 11, steps 0 to 5 (page 0, page 1)
    {0, {11, 41, 41, 41}}, {3, {11, 12, 13, 14}},
    {1, {11, 12, 41, 41}}, {1, {11, 13, 41, 41}},
    {0, {11, 41, 41, 41}}, {2, {11, 14, 30, 41}},
    {1, {11, 14, 41, 41}}, {3, {11, 30, 31, 32}},
    {0, {11, 41, 41, 41}}, {1, {11, 31, 41, 41}},
    {1, {11, 31, 41, 41}}, {2, {11, 32, 33, 41}},
    // campaign 12, steps 0 to 5 (page 0, page 1)
    {0, {12, 41, 41, 41}}, {1, {12, 11, 41, 41}},
    {1, {12, 11, 41, 41}}, {2, {12, 13, 14, 41}},
    {0, {12, 41, 41, 41}}, {3, {12, 14, 30, 31}},
    {1, {12, 14, 41, 41}}, {1, {12, 30, 41, 41}},
    {0, {12, 41, 41, 41}}, {2, {12, 31, 32, 41}},
    {1, {12, 31, 41, 41}}, {3, {12, 32, 33, 34}},
    // campaign 13, steps 0 to 5 (page 0, page 1)
    {0, {13, 41, 41, 41}}, {2, {13, 11, 12, 41}},
    {1, {13, 11, 41, 41}}, {3, {13, 12, 14, 30}},
    {0, {13, 41, 41, 41}}, {1, {13, 14, 41, 41}},
    {1, {13, 14, 41, 41}}, {2, {13, 30, 31, 41}},
    {0, {13, 41, 41, 41}}, {3, {13, 31, 32, 33}},
    {1, {13, 31, 41, 41}}, {1, {13, 32, 41, 41}},
    // campaign 14, steps 0 to 5 (page 0, page 1)
    {0, {14, 41, 41, 41}}, {3, {14, 11, 12, 13}},
    {1, {14, 11, 41, 41}}, {1, {14, 12, 41, 41}},
    {0, {14, 41, 41, 41}}, {2, {14, 13, 30, 41}},
    {1, {14, 13, 41, 41}}, {3, {14, 30, 31, 32}},
    {0, {14, 41, 41, 41}}, {1, {14, 31, 41, 41}},
    {1, {14, 31, 41, 41}}, {2, {14, 32, 33, 41}},
    // campaign 15, steps 0 to 5 (page 0, page 1)
    {0, {15, 41, 41, 41}}, {1, {15, 35, 41, 41}},
    {1, {15, 35, 41, 41}}, {2, {15, 36, 37, 41}},
    {0, {15, 41, 41, 41}}, {3, {15, 37, 16, 35}},
    {1, {15, 37, 41, 41}}, {1, {15, 16, 41, 41}},
    {0, {15, 41, 41, 41}}, {2, {15, 35, 36, 41}},
    {1, {15, 35, 41, 41}}, {3, {15, 36, 37, 16}},
    // campaign 16, steps 0 to 5 (page 0, page 1)
    {0, {16, 41, 41, 41}}, {2, {16, 35, 36, 41}},
    {1, {16, 35, 41, 41}}, {3, {16, 36, 37, 15}},
    {0, {16, 41, 41, 41}}, {1, {16, 37, 41, 41}},
    {1, {16, 37, 41, 41}}, {2, {16, 15, 35, 41}},
    {0, {16, 41, 41, 41}}, {3, {16, 35, 36, 37}},
    {1, {16, 35, 41, 41}}, {1, {16, 36, 41, 41}},
};

// Ordered by picture id, so the id from GetNarrationPictureId is the index. A new picture needs
// its point at the same position.
constexpr float kNarrationLocation[kNarrationPictureCount][2] = {
    {1440, 310}, {1192, 396}, {1576, 402}, {1720, 498}, {1634, 482}, {1354, 372}, {1314, 412},
    {1308, 494}, {1428, 532}, {802, 534},  {1366, 550}, {1518, 458}, {824, 454},  {1220, 468},
    {1148, 550}, {858, 460},  {1534, 494}, {1500, 428}, {876, 410}};

struct S_PORTRAIT_SLOT {
  float fX, fY, fScale;
};
// The row is the number of portraits minus one, the column the slot. Within a row the later slots
// stand lower and are larger, and the more portraits there are, the smaller each gets. Slots
// beyond the count stay zero and are refused by GetNarrationPortraitSlot.
constexpr S_PORTRAIT_SLOT kNarrationSlots[4][4] = {
    {{264, 384, 1.0f}, {}, {}, {}},
    {{231, 311, 0.75f}, {309, 417, 0.8f}, {}, {}},
    {{324, 295, 0.7f}, {198, 364, 0.75f}, {327, 429, 0.8f}, {}},
    {{329, 259, 0.55f}, {159, 309, 0.6f}, {367, 394, 0.65f}, {183, 444, 0.7f}},
};

// The trail's Bezier control points before the marker.
constexpr float kTrailP0[2] = {1328.0f, -48.0f};
// This point and the next only bend the curve. A dot starts at the first point and ends at the
// marker.
constexpr float kTrailP1[2] = {640.0f, 720.0f};
constexpr float kTrailP2[2] = {0.0f, 0.0f};

}  // namespace

const S_NARRATION_PORTRAITS* GetNarrationPortraits(int32_t iEntry) {
  // Campaign 2, step 1, page 1 is entry (2 * 6 + 1) * 2 + 1 = 27, which holds two characters, 2
  // and 3. An entry out of range gives null.
  return iEntry >= 0 && iEntry < kNarrationEntryCount ? &kNarrationPortraits[iEntry] : nullptr;
}

int32_t GetNarrationPageCharacters(int32_t iEntry, int32_t (&aiChara)[4]) {
  const S_NARRATION_PORTRAITS* pRecord = GetNarrationPortraits(iEntry);
  int32_t iCount = 0;
  if (pRecord == nullptr) return 0;
  // The table stores the count minus one; the limit of 4 keeps the loop within m_abyChara.
  const int32_t iSlots = std::min<int32_t>(pRecord->m_byCountMinusOne + 1, 4);
  for (int32_t s = 0; s < iSlots; ++s) {
    // Skips empty slots and closes the gaps, so the ids stand at the front of aiChara. Elements
    // from the returned count on are not written.
    if (pRecord->m_abyChara[s] < kNarrationCharaNone) aiChara[iCount++] = pRecord->m_abyChara[s];
  }
  return iCount;
}

// Joins the characters of both pages without duplicates, in order of first appearance. Narration 0
// has 35 on page 0 and 0, 4, 35 on page 1, which gives 35, 0, 4. Table changes must keep the
// different characters of one narration within kNarrationMaxPacks; campaign 0, step 5 already has
// five.
int32_t CollectNarrationCharacters(int32_t iNarration, int32_t (&aiChara)[kNarrationMaxPacks]) {
  int32_t iCount = 0;
  if (iNarration < 0 || iNarration >= kNarrationIdCount) return 0;
  for (int32_t iPage = 0; iPage < 2; ++iPage) {
    int32_t aiPage[4];
    const int32_t n = GetNarrationPageCharacters(iNarration * 2 + iPage, aiPage);
    for (int32_t k = 0; k < n; ++k) {
      // Searches only the part filled so far, as the rest of the array may hold anything.
      if (std::find(aiChara, aiChara + iCount, aiPage[k]) == aiChara + iCount) aiChara[iCount++] = aiPage[k];
    }
  }
  return iCount;
}

bool GetNarrationPortraitSlot(int32_t iCount, int32_t iSlot, float* pfX, float* pfY, float* pfScale) {
  // On false the three outputs are left untouched, so the caller must check the result before
  // using them.
  if (iCount < 1 || iCount > 4 || iSlot < 0 || iSlot >= iCount) return false;
  const S_PORTRAIT_SLOT& slot = kNarrationSlots[iCount - 1][iSlot];
  *pfX = slot.fX;
  *pfY = slot.fY;
  *pfScale = slot.fScale;
  return true;
}

// Goes from narration to campaign and step, then to the scenario and its picture; narration 27 is
// campaign 4, step 3. Each failure on the way returns kNarrationPictureCount, one past the last
// picture.
int32_t GetNarrationPictureId(int32_t iNarration) {
  if (iNarration < 0 || iNarration >= kNarrationIdCount) return kNarrationPictureCount;
  const int32_t iScenario = GetCampaignScenario(iNarration / 6, iNarration % 6);
  if (iScenario < 0 || iScenario >= static_cast<int32_t>(kUiScenarioCount)) return kNarrationPictureCount;
  const int32_t iPicture = g_abyScenarioPicture[iScenario];
  return iPicture < kNarrationPictureCount ? iPicture : kNarrationPictureCount;
}

void GetNarrationLocation(int32_t iPicture, float* pfX, float* pfY) {
  // Also catches the "no picture" value of GetNarrationPictureId, so its result can be passed on
  // unchecked.
  if (iPicture < 0 || iPicture >= kNarrationPictureCount) {
    *pfX = 1024.0f;
    *pfY = 512.0f;
    return;
  }
  *pfX = kNarrationLocation[iPicture][0];
  *pfY = kNarrationLocation[iPicture][1];
}

S_NARRATION_MAP GetNarrationMap(int32_t iState, int32_t iCounter) {
  if (iState == kNarrationMapDone) return {0.625f, 0.703125f, 64.0f, 0.0f};
  // Any state other than zooming or done shows the map at its starting place.
  if (iState != kNarrationMapZooming) return {1.0f, 1.0f, -608.0f, -128.0f};
  const float t = static_cast<float>(std::clamp(iCounter, 0, kNarrationZoomFrames));
  // g rises from 0 to 2, slowly at both ends. At g = 2 the line below gives 1 - 0.375 = 0.625, 1 -
  // 0.296875 = 0.703125, -608 + 672 = 64 and -128 + 128 = 0, exactly the done values above. Change
  // these numbers together, or the map will jump when the zoom ends.
  const float g = 1.0f - std::cos(kNarrationPi * t / kNarrationZoomFrames);
  return {1.0f - 0.1875f * g, 1.0f - 0.1484375f * g, -608.0f + 336.0f * g, -128.0f + 64.0f * g};
}

int32_t GetNarrationVeilAlpha(bool bRunning, int32_t iCounter) {
  // The veil keeps its full 128 until it is running and 30 frames have passed.
  if (!bRunning || iCounter < 30) return 128;
  const float t = static_cast<float>(std::min(iCounter, kNarrationVeilFrames));
  // The cosine reaches zero 30 frames after the start of the fade, at frame 60. The two 30s
  // therefore belong with kNarrationVeilFrames, which caps the counter.
  const float a = 128.0f * std::cos(kNarrationPi / 2 * (t - 30.0f) / 30.0f);
  return std::max(0, static_cast<int32_t>(std::lround(a)));
}

void GetNarrationSpotlightHalfSize(int32_t iCounter, float* pfHalfW, float* pfHalfH) {
  const float t = static_cast<float>(std::clamp(iCounter, 0, kNarrationVeilFrames));
  // Grows from 0 to 1, slowly at first. The final half sizes of 640 and 360 make an opening of
  // 1280 by 720.
  const float k = 1.0f - std::cos(kNarrationPi / 2 * t / kNarrationVeilFrames);
  *pfHalfW = 640.0f * k;
  *pfHalfH = 360.0f * k;
}

S_NARRATION_DOT GetNarrationTrailDot(int32_t iDot, int32_t iCounter, float fMarkerX, float fMarkerY) {
  S_NARRATION_DOT dot{};
  // A higher dot has a shorter run over the same path, so at the same frame it is further along.
  // The highest dot leads and the lower ones trail behind it.
  const int32_t iEnd = kNarrationTrailFrames - iDot;
  // Returns an invisible, zeroed dot before or after its run. The test also makes sure that iEnd
  // is above zero before it is used as a divisor.
  if (iDot < 0 || iDot >= kNarrationTrailDots || iCounter < 0 || iCounter >= iEnd) return dot;
  dot.m_bVisible = true;
  const float u = std::sin(kNarrationPi / 2 * static_cast<float>(iCounter) / static_cast<float>(iEnd));
  const float v = 1.0f - u;
  // The weights of a cubic Bezier curve, which add up to 1 for any u. At u = 0 only the first
  // point counts, at u = 1 only the marker.
  const float w0 = v * v * v;
  const float w1 = 3.0f * u * v * v;
  const float w2 = 3.0f * u * u * v;
  const float w3 = u * u * u;
  dot.m_fX = w0 * kTrailP0[0] + w1 * kTrailP1[0] + w2 * kTrailP2[0] + w3 * fMarkerX;
  dot.m_fY = w0 * kTrailP0[1] + w1 * kTrailP1[1] + w2 * kTrailP2[1] + w3 * fMarkerY;
  // 0 for dot 0 and 1 for dot 39, so the 39 has to follow the number of dots.
  const float fI = static_cast<float>(iDot) / 39.0f;
  // Dot 0 shrinks from 48 to 16 along the way, dot 39 from 24 to 8. With the alpha below, 8 for
  // dot 0 and 128 for dot 39, the tail is wide and faint and the head small and bright.
  dot.m_fHalfSize = (2.0f - fI) * (24.0f - 16.0f * u);
  float fAlpha = 8.0f + 120.0f * fI;
  const int32_t iFadeStart = iEnd - 8;
  // Fades over the last 8 frames, from 8/8 at iFadeStart to 1/8 on the last visible frame.
  if (iCounter >= iFadeStart) fAlpha *= static_cast<float>(iEnd - iCounter) / 8.0f;
  dot.m_fAlpha = fAlpha;
  return dot;
}

S_NARRATION_MARKER GetNarrationMarker(int32_t iOpenCounter, int32_t iFrameCounter, float fMarkerX, float fMarkerY) {
  S_NARRATION_MARKER marker{};
  // The marker unfolds sideways from 0 to full width; a negative counter counts as 0.
  marker.m_fOpenScaleX =
      iOpenCounter < kNarrationMarkerOpenFrames
          ? std::sin(kNarrationPi / 2 * static_cast<float>(std::max(iOpenCounter, 0)) / kNarrationMarkerOpenFrames)
          : 1.0f;
  // Repeats every 60 frames. The second remainder keeps negative counters in range: -1 becomes 59,
  // so q is 59/60.
  const float q = static_cast<float>(((iFrameCounter % 60) + 60) % 60) / 60.0f;
  // The ring's half width grows from 28 to 84 and its half height from 30 to 50. Its alpha is zero
  // at both ends of the cycle, so the jump back to the small size is not seen.
  marker.m_fRingHalfW = 56.0f - 28.0f * std::cos(kNarrationPi * q);
  marker.m_fRingHalfH = 40.0f - 10.0f * std::cos(kNarrationPi * q);
  marker.m_fRingAlpha = 255.0f * std::sin(kNarrationPi * q);
  marker.m_fPointerX = fMarkerX;
  // Bobs 2 up and down around the marker, once per cycle.
  marker.m_fPointerY = fMarkerY + 2.0f * std::sin(2.0f * kNarrationPi * q);
  // Markers further right than 1064 keep their plate at 1064; only the pointer and not the plate
  // then follows them.
  marker.m_fPlateX = std::min(fMarkerX, 1064.0f);
  marker.m_fPlateY = fMarkerY - 68.0f;
  return marker;
}

float GetNarrationPanelX(int32_t iPanel, bool bOpening, int32_t iCounter) {
  static constexpr float kRest[3] = {48.0f, 24.0f, 0.0f};
  const float fRest = kRest[std::clamp(iPanel, 0, 2)];
  if (!bOpening) return fRest;
  const float t = static_cast<float>(std::clamp(iCounter, 0, kNarrationPanelFrames));
  // All panels start at -680 and arrive in the same number of frames, slowing down towards the
  // end. For panel 0 the distance is 728, so it ends at -680 + 728 = 48, its resting place.
  return -680.0f + (fRest + 680.0f) * std::sin(kNarrationPi / 2 * t / kNarrationPanelFrames);
}

int32_t GetNarrationPanelAlpha(int32_t iPanel) {
  static constexpr int32_t kAlpha[3] = {64, 128, 255};
  return kAlpha[std::clamp(iPanel, 0, 2)];
}

int32_t GetNarrationGlyphAlpha(int32_t iGlyph, int32_t iCounter) {
  // Each glyph begins 3 frames after the one before and takes 12 frames to become solid. Glyph 5
  // at counter 21 is 6 frames in and gets 6 * 255 / 12 = 127.
  const int32_t iSince = iCounter - 3 * iGlyph;
  if (iSince <= 0) return 0;
  if (iSince >= 12) return 255;
  return iSince * 255 / 12;
}

void GetNarrationPortraitOpening(int32_t iSlot, int32_t iCounter, float* pfScaleX, float* pfScaleY) {
  // Each slot starts 100 frames after the one before but opens for 120, so neighbours overlap by
  // 20 frames. The clamp holds a waiting slot at its start and an opened one at its end.
  const int32_t iLocal = std::clamp(iCounter - 100 * iSlot, 0, 120);
  // Falls from 1 to 0, so the portrait starts with no width and 1.1 times its height and settles
  // at normal size. Slot 1 at counter 160 is halfway: f is about 0.29, the width 0.71 and the
  // height 1.03.
  const float f = 1.0f - std::sin(kNarrationPi / 2 * static_cast<float>(iLocal) / 120.0f);
  *pfScaleX = 1.0f - f;
  *pfScaleY = 1.0f + 0.1f * f;
}
