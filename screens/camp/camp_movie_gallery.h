// The officer page's movie gallery: the officer's ten movie slots as a 5 x 2 grid of
// thumbnails with the highlighted slot's title above. A slot whose event the player has
// seen (its bit in the game data's event field) shows its thumbnail and title and can
// be played; a locked slot shows the locked picture and "????". Playing fades the camp
// out, frees the menu scene's model memory, runs the story-movie screen in place (the
// camp's frame loop waits meanwhile), then brings the scene, the model and the camp's
// music back and fades in.
//
// Slot s = officer x 10 + place (0 to 169) plays movie s + 3.
//
// Main thread only; nothing is allocated after construction except the movie screen's
// block while a movie plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/chara_record.h"
#include "ui/draw/prim.h"

class CCampOfficerPage;
class CCampRoutine;

struct alignas(kPrimAlign) S_CAMP_MOVIE_CELL {
  CPrimSprt m_Plate;
  CPrimSprt m_Thumbnail;
  CPrimLine m_aOutline[4];
};

// The gallery's primitives in queueing order: one run between the transforms.
struct alignas(kPrimAlign) S_CAMP_MOVIE_PRIMS {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aGridFrame[9];
  S_CAMP_MOVIE_CELL m_aCell[10];
  CPrimSprt m_aCursor[8];
  CPrimQuad m_aTitleFrame[9];
  CPrimSprt m_aTitle[48];
  CPrimVSTrans2D m_TransEnd;
};
static_assert(std::is_standard_layout_v<S_CAMP_MOVIE_PRIMS>);

class CCampMovieGallery {
 public:
  enum : uint32_t { kOpening = 0, kChoosing = 1, kFadingOut = 2, kFadingIn = 3, kClosing = 4, kClosed = 5 };
  static constexpr uint32_t kPlaces = 10;
  static constexpr uint32_t kSlotCount = 170;
  static constexpr uint32_t kFirstMovie = 3;
  static constexpr uint32_t kNoMovie = 193;
  static constexpr uint32_t kNoPlace = 10;
  static constexpr uint32_t kTitleGlyphs = 48;
  static constexpr uint32_t kGuideText = 61;
  static constexpr int32_t kOpenFrames = 12, kCloseFrames = 8;
  static constexpr float kFadeSeconds = 0.25f;

  // The camp's Init: closed, the panel hidden, the frames laid out.
  void BindMovieGallery(CCampRoutine* pRoutine, CCampOfficerPage* pPage);
  void OpenMovieGallery(uint32_t dwOfficer);
  // Another officer's slots, the cursor back on the first.
  void RefreshMovieGallery(uint32_t dwOfficer);
  // True once closed. Plays the chosen movie in place when the fade-out has ended.
  bool UpdateMovieGallery();
  // Each frame while open; drawn while the panel is not hidden.
  void Layout();
  void Draw();

  // Whether slot s (0 to 169) is unlocked; others are locked.
  static bool IsSlotUnlocked(uint32_t dwSlot);
  // The cursor after a move: up and down jump between the rows, left and right wrap
  // inside the row.
  static uint32_t MoveCursor(uint32_t dwCursor, uint32_t dwBit);

  S_CAMP_MOVIE_PRIMS m_Prims;
  CCampRoutine* m_pRoutine = nullptr;
  CCampOfficerPage* m_pPage = nullptr;
  uint32_t m_dwState = kClosed;
  uint32_t m_dwOfficer = kCharaNone;
  uint32_t m_dwCursor = 0;
  uint32_t m_dwCount = kPlaces;
  uint32_t m_dwMovie = kNoMovie;
  int32_t m_nPanelState = 11;
  int32_t m_nPanelCounter = 0;
  uint32_t m_dwShownOfficer = kCharaNone;
  uint32_t m_dwHighlight = kNoPlace;
  uint32_t m_adwTimer[kPlaces] = {};

 private:
  void PlayMovie();
  uint32_t Slot(uint32_t dwPlace) const { return m_dwShownOfficer * kPlaces + dwPlace; }
};
