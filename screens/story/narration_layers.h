// The narration screen's model: the portrait table of each narration page, the
// locations of the battles on the map, and the arithmetic of its layers (map zoom,
// veil and spotlight, light trail, marker, side panels, typed text and the opening
// portraits). The screen owns the sprites; everything here is data and pure functions.
#pragma once

#include <cstdint>

constexpr int32_t kNarrationIdCount = 102;     // 17 campaigns x 6 steps
constexpr int32_t kNarrationEntryCount = 204;  // two pages each
constexpr int32_t kNarrationCharaNone = 41;
constexpr int32_t kNarrationPictureCount = 19;  // location and name-plate cells
constexpr int32_t kNarrationMaxPacks = 8;

// Portraits of one page: count - 1 (0 to 3), then the characters (41 none).
struct S_NARRATION_PORTRAITS {
  uint8_t m_byCountMinusOne;
  uint8_t m_abyChara[4];
};
static_assert(sizeof(S_NARRATION_PORTRAITS) == 5);

// The record of entry 0 to 203 (narration id x 2 + page); null outside.
const S_NARRATION_PORTRAITS* GetNarrationPortraits(int32_t iEntry);

// The characters shown on a page, in slot order: those of the record's slots that are
// below 41. Returns how many (0 to 4); nothing for an entry outside the table.
int32_t GetNarrationPageCharacters(int32_t iEntry, int32_t (&aiChara)[4]);

// Every character of both pages of a narration id, each once, in first-seen order
// (page 0's slots, then page 1's); returns how many (0 to 8).
int32_t CollectNarrationCharacters(int32_t iNarration, int32_t (&aiChara)[kNarrationMaxPacks]);

// Where slot s of a page with iCount portraits (1 to 4) stands: centre and scale of the
// 512-unit square. False for counts or slots outside the table.
bool GetNarrationPortraitSlot(int32_t iCount, int32_t iSlot, float* pfX, float* pfY, float* pfScale);

// The battle's picture id (0 to 18) of a narration id: the loading picture of the
// campaign step's scenario. kNarrationPictureCount when the id is outside 0 to 101 or
// its scenario has no picture among the 19 locations.
int32_t GetNarrationPictureId(int32_t iNarration);
// The battle's point on the 2048 x 1024 map; the map's centre for pictures outside
// the table.
void GetNarrationLocation(int32_t iPicture, float* pfX, float* pfY);

// --- the layers --------------------------------------------------------------------

constexpr int32_t kNarrationZoomFrames = 60;
constexpr int32_t kNarrationVeilFrames = 60;
constexpr int32_t kNarrationTrailFrames = 90;
constexpr int32_t kNarrationTrailDots = 40;
constexpr int32_t kNarrationMarkerOpenFrames = 12;
constexpr int32_t kNarrationPanelFrames = 60;
constexpr int32_t kNarrationPortraitOpenFrames = 420;
constexpr int32_t kNarrationPortraitCloseFrames = 8;

// Map states: before the zoom, zooming, done.
constexpr int32_t kNarrationMapBefore = 2;
constexpr int32_t kNarrationMapZooming = 10;
constexpr int32_t kNarrationMapDone = 6;

struct S_NARRATION_MAP {
  float m_fScaleX, m_fScaleY, m_fOffsetX, m_fOffsetY;
};
S_NARRATION_MAP GetNarrationMap(int32_t iState, int32_t iCounter);

// The veil's alpha (0 to 128): 128, fading over the second half of its 60 frames
// while the veil runs (bRunning).
int32_t GetNarrationVeilAlpha(bool bRunning, int32_t iCounter);
// The spotlight's half size at veil frame t.
void GetNarrationSpotlightHalfSize(int32_t iCounter, float* pfHalfW, float* pfHalfH);

struct S_NARRATION_DOT {
  bool m_bVisible;
  float m_fX, m_fY;  // centre
  float m_fHalfSize;
  float m_fAlpha;  // 0 to 128
};
// Dot i (0 to 39) of the trail at trail frame t, running to the marker's point.
S_NARRATION_DOT GetNarrationTrailDot(int32_t iDot, int32_t iCounter, float fMarkerX, float fMarkerY);

struct S_NARRATION_MARKER {
  float m_fOpenScaleX;  // the group's x scale while opening; 1 afterwards
  float m_fRingHalfW, m_fRingHalfH, m_fRingAlpha;
  float m_fPointerX, m_fPointerY;  // centre of the pointer
  float m_fPlateX, m_fPlateY;      // centre of the name plate
};
// The marker at its opening counter and frame counter.
S_NARRATION_MARKER GetNarrationMarker(int32_t iOpenCounter, int32_t iFrameCounter, float fMarkerX, float fMarkerY);

// Side panel k (0 to 2): x while opening (bOpening, frame t) or at rest, and alpha.
float GetNarrationPanelX(int32_t iPanel, bool bOpening, int32_t iCounter);
int32_t GetNarrationPanelAlpha(int32_t iPanel);

// Glyph i's alpha at typing frame t; the typing is complete at frame (glyphs + 3) x 3.
int32_t GetNarrationGlyphAlpha(int32_t iGlyph, int32_t iCounter);
constexpr int32_t GetNarrationTypingFrames(int32_t iGlyphs) { return (iGlyphs + 3) * 3; }

// The opening transform of portrait slot s at page frame t: x and y scales.
void GetNarrationPortraitOpening(int32_t iSlot, int32_t iCounter, float* pfScaleX, float* pfScaleY);
