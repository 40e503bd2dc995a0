// The message box: its zoom in and out, questions answered with the controller and
// their sounds, the confirmation mark, the text laid out in the box and the order in
// which a flush draws it.
#include "ui/widgets/message_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/input/input_system.h"
#include "engine/render/dx9_2d_batch.h"
#include "platform/headless/gfx_log.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "tests/ui/widgets/menu_widget_fixture.h"
#include "ui/services/ui_sound_services.h"

namespace {

using CRecordingSounds = ui_test::CMenuSoundRecorder;

// Tests the one shared message box with a real font set, the input records of player 1 and a
// recorder for the menu sounds. A test gives the box its rectangle before its text, since the text
// is laid out inside it, then runs the opening or writes the shown state. Update takes one frame
// of input, moves the counters and places the primitives; Draw queues them and a flush draws them.
// Box, input records and sound recorder are global, so teardown takes each of them back before the
// next test.
class MessageBoxTest : public ui_test::FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    m_pBox = CMessageBox::Create();
    ASSERT_NE(m_pBox, nullptr);
    RegisterUiSoundServices(&m_Sounds);
    ResetInputRecords();
  }
  void TearDown() override {
    // The recorder is a member of the fixture and is destroyed after TearDown, so the global
    // pointer to it has to be taken back here.
    RegisterUiSoundServices(nullptr);
    ResetInputRecords();
    CMessageBox::Destroy();
    FontSetTest::TearDown();
  }

  // A box at (340, 200), 600 x 240, opened and shown.
  void OpenShown(const char* pszText = "AB") {
    m_pBox->Setup(340, 200, 600, 240);
    m_pBox->SetText(pszText, true);
    m_pBox->m_nState = 2;
    m_pBox->m_nCounter = 0;
  }
  // Cursor 0 stands on accept and 1 on decline. The answer is 1 while waiting and becomes 2 for
  // accept or 3 for decline.
  void Ask(int32_t nCursor, bool bCancelAllowed) {
    m_pBox->m_nAnswer = CMessageBox::kWaiting;
    m_pBox->m_nCursor = nCursor;
    m_pBox->m_dwPlayer = 1;
    m_pBox->m_byCancelAllowed = bCancelAllowed ? 1 : 0;
    m_pBox->m_dwQuestionFrames = 0;
  }
  // One frame with these bits of player 1.
  void Press(uint64_t qwPressed, uint64_t qwRepeat = 0) {
    GetInputRecord(1).pressed = qwPressed;
    GetInputRecord(1).repeat = qwRepeat;
    m_pBox->Update();
    // Cleared right after the update, so a press lasts a single frame and cannot answer in a later
    // one.
    ResetInputRecords();
  }

  CMessageBox* m_pBox = nullptr;
  CRecordingSounds m_Sounds;
};

TEST_F(MessageBoxTest, OpensWithAZoomOutOf115PercentAndClosesIn8FramesKeepingItsText) {
  EXPECT_EQ(m_pBox->m_nState, 11);
  EXPECT_EQ(m_pBox->m_byConfirmMarkFirstButton, 1);
  EXPECT_EQ(CMessageBox::Create(), m_pBox);
  m_pBox->Setup(340, 200, 600, 240);
  m_pBox->SetText("AB", false);
  m_pBox->m_nState = 0;
  m_pBox->Update();
  // The first of 12 updates is a twelfth of a quarter wave: sin 7.5° = 0.1305 for the width and 1
  // + 0.15 × 0.8695 = 1.130 for the height, which shrinks to 1 while the width grows.
  const float fW = std::sin(std::numbers::pi_v<float> / 24.0f);
  EXPECT_EQ(m_pBox->m_Zoom.m_dwEnable, 1u);
  EXPECT_NEAR(m_pBox->m_Zoom.m_fScaleX, fW, 1e-5f);
  EXPECT_NEAR(m_pBox->m_Zoom.m_fScaleX, 0.1305f, 1e-4f);
  EXPECT_NEAR(m_pBox->m_Zoom.m_fScaleY, 1.0f + 0.15f * (1.0f - fW), 1e-5f);
  EXPECT_NEAR(m_pBox->m_Zoom.m_fScaleY, 1.13f, 0.001f);
  for (int i = 2; i <= 11; ++i) m_pBox->Update();
  EXPECT_EQ(m_pBox->m_nState, 0) << "still opening after 11 updates";
  m_pBox->Update();
  EXPECT_EQ(m_pBox->m_nState, 2);
  EXPECT_EQ(m_pBox->m_Zoom.m_dwEnable, 0u);
  EXPECT_EQ(m_pBox->m_Zoom.m_fScaleX, 1.0f);
  EXPECT_EQ(m_pBox->m_Zoom.m_fScaleY, 1.0f);
  EXPECT_EQ(m_pBox->m_ZoomEnd.m_dwEnable, 0u);

  m_pBox->Close();
  for (int i = 1; i <= 7; ++i) m_pBox->Update();
  EXPECT_EQ(m_pBox->m_nState, 1);
  EXPECT_EQ(m_pBox->m_Zoom.m_dwEnable, 1u);
  m_pBox->Update();
  EXPECT_EQ(m_pBox->m_nState, 11) << "hidden after the 8th update";
  EXPECT_EQ(m_pBox->m_dwGlyphCount, 2u) << "the text stays for the next opening";
  m_pBox->Close();
  EXPECT_EQ(m_pBox->m_nState, 11) << "closing a hidden box does nothing";
}

TEST_F(MessageBoxTest, QuestionsAnswerFromTheControllerWithTheirSounds) {
  struct SCase {
    const char* pszWhat;
    int32_t nCursor;
    bool bCancelAllowed;
    uint64_t qwPressed, qwRepeat;
    int32_t nAnswer, nCursorAfter;
    std::vector<uint32_t> adwSounds;
  };
  // Bit 0x8 confirms and 0x4 cancels, both read as presses; 0x2000 and 0x4000 move and are read
  // from the repeat bits. Cancel also puts the cursor on decline. With two answers either move
  // just flips the cursor, and both together flip it once with one sound: 0x6000 takes 0 to 1.
  const SCase aCases[] = {
      {"cancel allowed", 1, true, 0x4, 0, 3, 1, {3}},
      {"cancel from accept", 0, true, 0x4, 0, 3, 1, {3}},
      {"confirm on decline", 1, true, 0x8, 0, 3, 1, {2}},
      {"confirm on accept", 0, false, 0x8, 0, 2, 0, {2}},
      {"cancel not allowed", 0, false, 0x4, 0, 1, 0, {}},
      {"left and right together", 0, false, 0, 0x6000, 1, 1, {1}},
      {"right", 1, false, 0, 0x4000, 1, 0, {1}},
      {"confirm wins over moves", 0, false, 0x8, 0x2000, 2, 0, {2}},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    OpenShown();
    Ask(c.nCursor, c.bCancelAllowed);
    m_Sounds.m_adwIds.clear();
    m_Sounds.m_afVolumes.clear();
    Press(c.qwPressed, c.qwRepeat);
    EXPECT_EQ(m_pBox->m_nAnswer, c.nAnswer);
    EXPECT_EQ(m_pBox->m_nCursor, c.nCursorAfter);
    // Comparing the whole list also shows that nothing else sounded; for the refused cancel it has
    // to be empty.
    EXPECT_EQ(m_Sounds.m_adwIds, c.adwSounds);
    for (float fVolume : m_Sounds.m_afVolumes) EXPECT_EQ(fVolume, 1.0f);
  }
  // An answer stays until the owner closes the box; player 0's input is not read.
  OpenShown();
  Ask(0, true);
  GetInputRecord(0).pressed = 0x8;
  m_pBox->Update();
  EXPECT_EQ(m_pBox->m_nAnswer, 1);
  Press(0x8);
  Press(0x4);
  EXPECT_EQ(m_pBox->m_nAnswer, 2);
  // Two updates count: the one with player 0's press and the one that took the answer. The later
  // cancel finds the question answered, so it changes neither the frames nor the answer.
  EXPECT_EQ(m_pBox->m_dwQuestionFrames, 2u);
}

TEST_F(MessageBoxTest, QuestionLayoutPlacesTheCursorBarAndAnswerLabels) {
  OpenShown();
  m_pBox->Update();
  for (const CPrimQuad& q : m_pBox->m_aCursorBar) EXPECT_TRUE(q.m_Prim.IsHidden());
  for (const CPrimSprt& s : m_pBox->m_aAnswerLabel) EXPECT_TRUE(s.m_Prim.IsHidden());
  Ask(1, false);
  m_pBox->Update();
  // cx = 640, bottom = 440.
  EXPECT_FLOAT_EQ(m_pBox->m_aCursorBar[1].m_afPos[0], 640 - 80 + 160 - 48);
  // The bar spans 440 - 40 to 440 - 8. The answers are centred at 640 - 80 = 560 and 640 + 80 =
  // 720, so cursor 1 puts the bar's middle piece, 96 wide, at 672 to 768.
  EXPECT_FLOAT_EQ(m_pBox->m_aCursorBar[1].m_afPos[1], 400);
  EXPECT_FLOAT_EQ(m_pBox->m_aCursorBar[1].m_afPos[6], 640 - 80 + 160 + 48);
  EXPECT_FLOAT_EQ(m_pBox->m_aCursorBar[1].m_afPos[7], 432);
  EXPECT_FLOAT_EQ(m_pBox->m_aCursorBar[0].m_afPos[0], 640 - 80 + 160 - 96) << "fading out 48 units to the left";
  for (int i = 0; i < 2; ++i) {
    const CPrimSprt& label = m_pBox->m_aAnswerLabel[i];
    EXPECT_FALSE(label.m_Prim.IsHidden());
    EXPECT_FLOAT_EQ(label.m_fX0, 640 - 80 + 160 * i - 64) << i;
    EXPECT_FLOAT_EQ(label.m_fY0, 392) << i;
    EXPECT_FLOAT_EQ(label.m_fX1 - label.m_fX0, 128) << i;
    EXPECT_FLOAT_EQ(label.m_fY1 - label.m_fY0, 48) << i;
    float afOrigin[2], afSize[2];
    // One column of four cells serves both labels. With the cursor on 1, label 1 takes cell 3 and
    // label 0 takes cell 0.
    GetAtlasCellUV(g_UiAtlas[25], afOrigin, afSize, 1, 4, i == 1 ? 3 : 0);
    EXPECT_FLOAT_EQ(label.m_fV0, afOrigin[1]) << "the cursor's label is the highlighted cell";
    EXPECT_EQ(label.m_pTexture, GetUiSheet(GetUiCommonResources())->GetEntry(24));
  }
}

TEST_F(MessageBoxTest, ConfirmMarkCyclesEvery8FramesUntilConfirmed) {
  OpenShown();
  m_pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
  m_pBox->m_dwConfirmPlayer = 1;
  m_pBox->m_dwConfirmFrames = UINT32_MAX;  // the first update brings it to 0
  // The pictures run 34, 35, 36, 35 and repeat, 8 frames each, so a round is 32 frames. The fifth
  // entry covers frames 32 to 39 and shows the return to the first picture.
  const uint32_t adwEntries[] = {34, 35, 36, 35, 34};
  for (uint32_t k = 0; k < 5; ++k) {
    for (int f = 0; f < 8; ++f) {
      m_pBox->Update();
      float afUV[4];
      GetAtlasEntryUV(g_UiAtlas[adwEntries[k]], afUV);
      ASSERT_FLOAT_EQ(m_pBox->m_ConfirmMark.m_fU0, afUV[0]) << "frame " << m_pBox->m_dwConfirmFrames;
      ASSERT_FLOAT_EQ(m_pBox->m_ConfirmMark.m_fV0, afUV[1]) << "frame " << m_pBox->m_dwConfirmFrames;
    }
  }
  const CPrimSprt& mark = m_pBox->m_ConfirmMark;
  EXPECT_FALSE(mark.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(mark.m_fX0, 340 + 600 - 32);
  EXPECT_FLOAT_EQ(mark.m_fY1, 200 + 240);
  Press(0x4);
  EXPECT_EQ(m_pBox->m_nConfirmWait, 1) << "only confirm ends the wait";
  Press(0x8);
  EXPECT_EQ(m_pBox->m_nConfirmWait, 2);
  m_pBox->m_nConfirmWait = 0;
  m_pBox->Update();
  EXPECT_TRUE(m_pBox->m_ConfirmMark.m_Prim.IsHidden());
}

TEST_F(MessageBoxTest, TextIsCentredInTheBoxAndCutAt256Glyphs) {
  m_pBox->Setup(100, 100, 400, 200);
  m_pBox->SetText("AB", false);
  ASSERT_EQ(m_pBox->m_dwGlyphCount, 2u);
  // "AB" measures 44 by 32. In the box of 400 by 200 its first glyph lands at x 100 + 178 = 278
  // and y 100 + 84 = 184. With room for answers the height counts as 32 + 56 = 88 and the glyph
  // rises to y 156.
  EXPECT_FLOAT_EQ(m_pBox->m_aGlyph[0].m_fX0, 100 + (400 - 44) * 0.5f);
  EXPECT_FLOAT_EQ(m_pBox->m_aGlyph[0].m_fY0, 100 + (200 - 32) * 0.5f);
  m_pBox->SetText("AB", true);
  EXPECT_FLOAT_EQ(m_pBox->m_aGlyph[0].m_fY0, 100 + (200 - 88) * 0.5f) << "56 units kept for the answers";
  const S_TEXT_LAYOUT& s = GetUiFontSet()->m_Text;
  EXPECT_EQ(s.m_fWrapWidth, 400.0f);
  EXPECT_EQ(s.m_nColour, 0);
  EXPECT_EQ(m_pBox->m_aGlyph[0].m_dwColor, 0xff181818u);

  m_pBox->Setup(0, 0, 1280, 720);
  m_pBox->SetText(std::string(300, 'i').c_str(), false);
  EXPECT_EQ(m_pBox->m_dwGlyphCount, 256u);
  // Reset empties the text as well as hiding the box, whereas closing keeps the glyphs.
  m_pBox->Reset();
  EXPECT_EQ(m_pBox->m_dwGlyphCount, 0u);
  EXPECT_EQ(m_pBox->m_nState, 11);
}

// The run's log gets the text once per showing, as the player reads it: a count in
// colour 1 and a button picture must not leave their command letters in the line.
TEST_F(MessageBoxTest, TheLogLineHoldsTheShownTextOncePerShowing) {
  const auto BoxLines = [] {
    std::vector<std::string> lines;
    for (const std::string& line : GetApplicationStepLog())
      if (line.starts_with("message box: ")) lines.push_back(line);
    return lines;
  };
  ClearApplicationStepLog();
  m_pBox->Setup(340, 200, 600, 240);
  // The two halves of the literal join into one string. The 1 is the argument of the colour
  // command and the 3 is the first shown character after it.
  m_pBox->SetText("Left: \033C1" "3\033R\nGo \033PQ?", true);
  // Spaces and the button picture count as one glyph each and the line break as none: 7 for "Left:
  // 3" and 5 for "Go", space, button and question mark. In the log line the break turns into a
  // space.
  ASSERT_EQ(m_pBox->m_dwGlyphCount, 12u) << "'3' and the button among the glyphs, no command letter";
  m_pBox->SetText("Left: \033C1" "3\033R\nGo \033PQ?", true);
  EXPECT_EQ(BoxLines(), std::vector<std::string>{"message box: Left: 3 Go [button 1]?"})
      << "laid out again: not logged";
  m_pBox->Setup(340, 200, 600, 240);
  m_pBox->SetText("Left: \033C1" "3\033R\nGo \033PQ?", true);
  EXPECT_EQ(BoxLines().size(), 2u) << "a new showing is logged again";
  ClearApplicationStepLog();
}

TEST_F(MessageBoxTest, AFlushDrawsTheFrameTheBarTheLabelsAndTheTextInOrder) {
  OpenShown("AB");
  Ask(0, false);
  m_pBox->Update();
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  m_pBox->Draw();
  // The zoom and its end enclose a single range with the body of the box, so all its parts are
  // scaled together.
  ASSERT_EQ(pQueue->GetRangeCount(), 3);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &m_pBox->m_Zoom.m_Prim);
  EXPECT_EQ(pQueue->GetRanges()[2].pFirst, &m_pBox->m_ZoomEnd.m_Prim);
  Log().Clear();
  pQueue->Flush();

  // The top-left corner of every visible primitive in queue order, in layout units.
  std::vector<std::pair<float, float>> expected;
  for (const CPrimSprt& s : m_pBox->m_aFrame) expected.emplace_back(s.m_fX0, s.m_fY0);
  for (const CPrimQuad& q : m_pBox->m_aCursorBar) expected.emplace_back(q.m_afPos[0], q.m_afPos[1]);
  for (const CPrimSprt& s : m_pBox->m_aAnswerLabel) expected.emplace_back(s.m_fX0, s.m_fY0);
  for (uint32_t i = 0; i < m_pBox->m_dwGlyphCount; ++i) {
    expected.emplace_back(m_pBox->m_aGlyph[i].m_fX0, m_pBox->m_aGlyph[i].m_fY0);
  }
  ASSERT_EQ(expected.size(), 11u + 3u + 2u + 2u);
  uint32_t dwQuads = 0;
  const void* pBuffer = nullptr;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetStreamSource)) {
    // The last matching binding wins, so pBuffer is the buffer bound last in the flush. The
    // comparison below relies on all the quads lying in it from offset 0.
    if (r.a[0] == 0 && r.a[2] == sizeof(zeb2::S_DX9_GD_2D_VERTEX) && r.p[0] != nullptr) pBuffer = r.p[0];
  }
  ASSERT_EQ(dwQuads, expected.size()) << "the confirm mark is hidden; nothing else is left out";
  ASSERT_NE(pBuffer, nullptr);
  auto* pVB = static_cast<plat::IGfxVertexBuffer*>(const_cast<void*>(pBuffer));
  void* pData = nullptr;
  const uint32_t dwBytes = dwQuads * 4 * sizeof(zeb2::S_DX9_GD_2D_VERTEX);
  ASSERT_TRUE(plat::GfxSucceeded(pVB->Lock(0, dwBytes, &pData, plat::D3DLOCK_READONLY)));
  const auto* pV = static_cast<const zeb2::S_DX9_GD_2D_VERTEX*>(pData);
  // The first of a quad's four vertices is its top-left corner, hence 4 * i. A layout x of 340
  // would become 340 × 1.5 - 0.5 = 509.5.
  for (size_t i = 0; i < expected.size(); ++i) {
    // 1920 x 1080 picture: 1.5 pixels a layout unit, corners half a pixel up and left.
    EXPECT_FLOAT_EQ(pV[4 * i].x, expected[i].first * 1.5f - 0.5f) << "primitive " << i;
    EXPECT_FLOAT_EQ(pV[4 * i].y, expected[i].second * 1.5f - 0.5f) << "primitive " << i;
  }
  // The loop uses EXPECT rather than ASSERT, so a mismatch does not leave the test with the buffer
  // still locked.
  pVB->Unlock();
}

}  // namespace
