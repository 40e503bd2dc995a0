// The one dialog box of the front end and the pause menu: a notice that may wait for
// the confirm button, or a two-way question (accept on the left, decline on the right)
// answered with the controller of one player. It zooms in over 12 frames and out over
// 8 (the widget cycle of ui/widgets/widget_cycle.h).
//
// Owners drive it through its fields: they open it (state 0, or 2 at once), ask a
// question (answer 1 with the cursor, the player and the cancel flag) or a
// confirmation (confirm wait 1 with its player, counter 0), read the answer (2 or 3)
// or the confirm wait (2), and close it once they have taken the answer.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CMessageBox {
 public:
  static constexpr uint32_t kGlyphCount = 256;
  // Answers.
  static constexpr int32_t kNoQuestion = 0;
  static constexpr int32_t kWaiting = 1;
  static constexpr int32_t kAccepted = 2;
  static constexpr int32_t kDeclined = 3;
  // Confirm waits.
  static constexpr int32_t kConfirmNone = 0;
  static constexpr int32_t kConfirmWaiting = 1;
  static constexpr int32_t kConfirmed = 2;

  // Makes the box in the game heap when there is none (no room: none, with a
  // diagnostic) and sets it up empty at (0, 0).
  static CMessageBox* Create();
  static void Destroy();

  // Empties the box and places it: no text, hidden, no question or confirmation; builds
  // the frame around the rectangle.
  void Setup(float fX, float fY, float fW, float fH);
  void Reset() { Setup(0.0f, 0.0f, 0.0f, 0.0f); }
  // Lays the text out centred in the box (cut at 256 glyphs); bRoomForAnswers keeps 56
  // units below it for the answer labels.
  void SetText(const char* pszText, bool bRoomForAnswers);
  // Starts closing unless hidden.
  void Close();
  // Once a frame: the state cycle, the answer or confirmation input, the layout.
  void Update();
  // Queues the zoom, the window part, the laid glyphs and the end of the zoom; does not
  // flush. Nothing while hidden.
  void Draw();

  // The window part: frame (backdrop, eight borders, two ornaments), the answer
  // cursor's bar, the two answer labels and the confirm mark; then the text.
  CPrimSprt m_aFrame[11];
  CPrimQuad m_aCursorBar[3];
  CPrimSprt m_aAnswerLabel[2];
  CPrimSprt m_ConfirmMark;
  CPrimSprt m_aGlyph[kGlyphCount];
  int32_t m_nState = 11;
  CPrimVSTrans2D m_Zoom;
  CPrimVSTrans2D m_ZoomEnd;
  uint32_t m_dwGlyphCount = 0;
  int32_t m_nCounter = 0;
  float m_fX = 0.0f, m_fY = 0.0f, m_fW = 0.0f, m_fH = 0.0f;
  float m_fGlyphW = 24.0f, m_fGlyphH = 32.0f;
  int32_t m_nAnswer = kNoQuestion;
  int32_t m_nCursor = 0;  // 0 accept, 1 decline
  uint32_t m_dwQuestionFrames = 0;
  uint32_t m_dwPlayer = 0;
  uint8_t m_byCancelAllowed = 0;
  uint8_t m_byConfirmMarkFirstButton = 0;
  int32_t m_nConfirmWait = kConfirmNone;
  uint32_t m_dwConfirmFrames = 0;
  uint32_t m_dwConfirmPlayer = 0;

 private:
  void ReadQuestion();
  void Layout();
};

// The window part and the text are queued as one run.
static_assert(offsetof(CMessageBox, m_aGlyph) + sizeof(CMessageBox::m_aGlyph) - offsetof(CMessageBox, m_aFrame) ==
              PrimRunBytes<CPrimSprt>() * (11 + 2 + 1 + CMessageBox::kGlyphCount) + PrimRunBytes<CPrimQuad>() * 3);

// The box made at start-up, or null.
CMessageBox* GetMessageBox();
