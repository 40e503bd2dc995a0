// The small map shown beside a dictionary entry: the land's picture with up to 26
// regions tinted in the colours of the powers that held them, a pulsing place marker
// and a caption in a box under the map. Its owners (the person panel, the picture
// panel, the chronicle page) choose the record and the origin and lay it out and draw
// it once a frame. Records and captions come from the dictionary data; pictures from
// the dictionary pack.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/resources/dictionary_format.h"

class CDicMapPlate {
 public:
  static constexpr uint32_t kCaptionGlyphs = 32;
  static constexpr int32_t kRingDelay = 60;   // frames before the second ring shows
  static constexpr int32_t kRingCycle = 120;  // frames of one pulse

  // Sets the pictures and pieces for map record n (1..169; anything else none); the
  // pulse starts again, no region is in use and the plate is no longer frozen.
  void SetEntry(uint32_t dwRecord);
  // Advances the pulse (unless frozen) and lays every piece out with the plate's origin
  // at (x, y).
  void Layout(float fX, float fY);
  // Queues the plate: frame, border, map, and with a record the regions in use, the
  // marker, the rings, the caption box and the caption.
  void Draw();

  bool IsValid() const { return m_dwRecord != 0 && m_dwRecord < kDicMapCount; }

  // Primitives, back to back in draw order where they are queued together.
  CPrimSprt m_Frame;
  CPrimSprt m_Map;
  CPrimSprt m_aRegion[kDicRegionCount];
  CPrimSprt m_Marker;
  CPrimSprt m_aRing[2];
  CPrimSprt m_Border;
  CPrimSprt m_aCaptionBox[3];
  CPrimSprt m_aCaption[kCaptionGlyphs];

  int32_t m_nPulseFrames = 0;
  uint32_t m_dwRecord = kDicMapNone;
  int32_t m_nVisibleRegions = 0;
  bool m_bFrozen = false;

  // The record read at SetEntry (a record outside the file reads as none).
  S_DIC_MAP m_Record{};
};

// Colour word of region colour code c (0..6).
uint32_t DicRegionColour(uint32_t dwCode);
