// The dictionary's entry panels: the person panel (emblem, portrait, name, years,
// description, map plate), the picture-entry panel (name, picture, text, map plate)
// and the term panel (name and description). Each category page shows one of them
// beside its list; the detail popup holds one of each, placed at (324, 196) with dark
// body text. A panel opens over 12 frames (unfolding sideways) and closes over 8.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_map_plate.h"
#include "screens/front_end_pieces.h"
#include "ui/draw/prim.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/dictionary_format.h"

// Queues a run of nCount primitives of one kind (the queue ignores an empty run and a
// full queue).
template <class T>
void QueueDicRun(CPrimQueue* pQueue, T* pFirst, size_t nCount) {
  pQueue->AddRange(PrimHeader(pFirst), nCount * sizeof(T));
}

// Position, state and the dark-text flag every panel has.
struct CDicPanelBase {
  static constexpr uint32_t kOpening = 0, kClosing = 1, kShown = 2, kHidden = 11;
  static constexpr uint32_t kOpenFrames = 12, kCloseFrames = 8;
  static constexpr uint32_t kDarkText = 0xFF181818u;  // (24, 24, 24, 255)

  // Counter + 1; opening reaching 12 frames is shown, closing reaching 8 hidden.
  void StepState();
  void StartOpening() { m_dwState = kOpening, m_dwCounter = 0; }
  void StartClosing() { m_dwState = kClosing, m_dwCounter = 0; }
  // The zoom transform for the state: unfolding while opening, towards scale (0, 1)
  // while closing, off when shown.
  void LayoutTransform(CPrimVSTrans2D* pTrans) const;

  float m_fX = 0.0f, m_fY = 0.0f;
  uint32_t m_dwState = kHidden;
  uint32_t m_dwCounter = 0;
  bool m_bDarkText = false;
};

class CDicPersonPanel : public CDicPanelBase {
 public:
  static constexpr uint32_t kNone = kDicPersonCount;
  static constexpr uint32_t kNameGlyphs = 32, kYearGlyphs = 7, kTextGlyphs = 640;

  void Init(float fX, float fY);
  void Open(uint32_t dwPerson);
  // Shows another person without reopening (its map plate restarts).
  void SetPerson(uint32_t dwPerson);
  void Layout();
  void Draw();

  CPrimVSTrans2D m_aTrans[2];
  CNineSliceFramePair m_Frame;
  CPrimSprt m_Emblem;
  CPrimSprt m_Portrait;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_aYears[kYearGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
  CDicMapPlate m_MapPlate;
  uint32_t m_dwPerson = kNone;
};

class CDicPicturePanel : public CDicPanelBase {
 public:
  static constexpr uint32_t kNone = kDicPictureCount;
  static constexpr uint32_t kNameGlyphs = 64, kTextGlyphs = 768;

  void Init(float fX, float fY);
  void Open(uint32_t dwRecord);
  void SetRecord(uint32_t dwRecord);
  void Layout();
  void Draw();

  CPrimVSTrans2D m_aTrans[2];
  CNineSliceFramePair m_Frame;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
  CPrimSprt m_aPicture[3];  // backdrop, light fill, picture
  CDicMapPlate m_MapPlate;
  uint32_t m_dwRecord = kNone;
};

class CDicTermPanel : public CDicPanelBase {
 public:
  static constexpr uint32_t kNone = kDicTermCount;
  static constexpr uint32_t kTitleGlyphs = 64, kTextGlyphs = 768;

  void Init(float fX, float fY);
  void Layout();
  void Draw();

  CPrimVSTrans2D m_aTrans[2];
  CNineSliceFramePair m_Frame;
  CPrimSprt m_aTitle[kTitleGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
  uint32_t m_dwRecord = kNone;
};

// The years of life as the person panel shows them ("%d-%d", "%d-?", "  ?-%d" or
// "  ?-?"; 0 is a year not given), cut to what fits the buffer.
void FormatDicYears(char* pszOut, size_t nSize, int32_t nBirth, int32_t nDeath);
