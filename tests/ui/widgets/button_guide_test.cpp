// The button guide: its 70 texts byte for byte, the text ending at x 1182 with the bar
// around it, the slide and zoom of opening and closing, and a draw in one run.
#include "ui/widgets/button_guide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/text_cp1251.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

// The guide texts as written in the design: a capital letter outside quotes is the
// picture of that button (ESC P letter); quoted parts are labels, spaces included.
const char* const kGuideNotation[70] = {
    R"(Q "Назад")",
    R"(P "Далее")",
    R"(P "Готово")",
    R"(G "Выбрать   " P "Войти")",
    R"(G "Выбрать   " P "Войти  " Q "Назад")",
    R"(E "Выбрать   " P "Войти  " Q "Готово")",
    R"(G "Выбрать   " Q "Назад")",
    R"(F "Выбрать   " P "Войти  " Q "Назад")",
    R"(P "Далее  " Q "Готово")",
    R"(P "Войти  " Q "Назад")",
    R"(G "Выбрать  династию  " F "Выбрать полководца  " P "Войти  " Q "Назад")",
    R"(G "Выбрать  династию  " F "Выбрать полководца  " D "Покаэать  модель  " C "Изменить цвет  " P "Выбрать   " Q "Назад")",
    R"(G "Выбрать  династию  " F "Выбрать полководца  " D "Покаэать  модель  " P "Выбрать   " Q "Назад")",
    R"(H I "Повернуть  " C "Изменить цвет  " Q "Назад")",
    R"(H I "Повернуть  " Q "Назад")",
    R"(J K H I "Повернуть  карту  " G "Выбрать   " P "Войти")",
    R"(J K H I "Повернуть  карту  " G "Выбрать   " P "Войти  " Q "Вернуться к битве")",
    R"(G "Выбрать   " C "Изменить цвет  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " K "Описание эффекта  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " K "Описание    " C "Удалить  " P "Войти  " Q "Назад")",
    R"(E "Выбрать   " D "Увеличить  " Q "Назад")",
    R"(K "Описание эффекта  " Q "Назад")",
    R"(K "Описание    " Q "Назад")",
    R"(F "Выбрать династию /  базы  " G "Выбрать   " Q "Назад")",
    R"(G "Выбрать   " P "Войти  " Q "Вернуться к битве")",
    R"(C "Начать с начала  " P Q "Продолжить")",
    R"(E "Выбрать   " D "Увеличить  " K "Данные  полководца  " P "Обучение")",
    R"(E "Выбрать   " D "Увеличить  " K "Данные  полководща  " C "Отменить  " P "Обучение")",
    R"(E "Выбрать   " D "Увеличить  " K "Данные  полководща  " C "Отменить  " P "Готово")",
    R"(K "Описание    " P "Далее")",
    R"(K "Описание эффекта  " P "Взять")",
    R"(G "Выбрать   " K "Описание эффекта  " P "Сбросить")",
    R"(G "Выбрать   " K "Описание эффекта  " C "Отменить  " P "Сбросить")",
    R"(K "Описание  " P "Взять")",
    R"(G "Выбрать   " K "Описание    " P "Освободить")",
    R"(G "Выбрать   " K "Описание    " C "Отменить  " P "Освободить")",
    R"(C "Отменить  " P "Готово")",
    R"(P "Начать битву")",
    R"(G "Выбрать   " F "Изменить   " Q "Назад")",
    R"(C "Удалить  клавиатуру  " N "Удалить джойстик  " Q "Назад")",
    R"(G "Выбрать   " F "Изменить  мелодию  " P "Проиграть  " Q "Назад")",
    R"(G "Выбрать   " C "Остановить  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " F "Изменить  мелодию  " C "Остановить  " Q "Назад")",
    R"(G "Выбрать   " F "Изменить  мелодию  " C "Остановить  " P "Проиграть  " Q "Назад")",
    R"(Q "Прервать")",
    R"(I P "Следующая  страница  " C "Записи  " Q "Назад")",
    R"(H "Предыдущая страница  " I P "Следующая  страница  " C "Записи  " Q "Назад")",
    R"(H "Предыдущая страница  " I P "Следующая  страница  " Q "Назад")",
    R"(H "Предыдущая страница  " Q "Назад")",
    R"(H I "Выбрать  династию  " F "По алфавиту  " G "Выбрать    " C "Записи  " Q "Назад")",
    R"(H I "Выбрать  династию  " F "По алфавиту  " G "Выбрать   " Q "Назад")",
    R"(H I "Выбрать  династию  " F "По алфавиту  " Q "Назад")",
    R"(G "Выбрать   " C "Записи  " Q "Назад")",
    R"(H I "Выбрать  династию  " F "Категория  " G "Выбрать   " C "Записи  " Q "Назад")",
    R"(H I "Выбрать  династию  " F "Категория  " G "Выбрать   " Q "Назад")",
    R"(G "Выбрать  династию  " F "Выбрать   " H I "Повернуть  " C "Цвет костюма  " P "Войти  " Q "Назад")",
    R"(G "Выбрать  династию  " F "Выбрать   " H I "Повернуть  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " H I "Повернуть  " C "Цвет костюма  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " H I "Повернуть  " P "Войти  " Q "Назад")",
    R"(H I "Сменить  полководца  " G "Выбрать   " K "Описание  эффекта  " Q "Назад")",
    R"(H I "Сменить  полководца  " E "Выбрать   " D "Увеличить  " Q "Назад")",
    R"(H I "Сменить  полководца  " E "Выбрать   " P "Проиграть  " Q "Назад")",
    R"(H I "Сменить  полководца  " F "Категория  " G "Выбрать   " P "Проиграть  " Q "Назад")",
    R"(G "Выбрать   " K "Описание   " Q "Назад")",
    R"(F "Переместить курсор  " G "Изменить  шрифт  " P "Войти  " Q "Назад")",
    R"(G "Выбрать   " C "Личный  рекорд  " P "Войти  " Q "Назад")",
    R"(F "Выбрать режим  " Q "Назад")",
    R"(F "  " G "  " D "  " C "  " Q)",
    R"(F "  " G "  " D "  " C "  " Q)",
    R"(F "Изменить  уровень  " P "Готово")",
};

// Builds the expected bytes of one text. Quoted parts are converted from UTF-8 to CP1251 with
// their spaces kept, and each letter outside quotes becomes three bytes: ESC, P and the letter
// itself. For example, P "Далее" gives ESC P P followed by five CP1251 bytes. Spaces outside
// quotes only separate the parts.
std::string FromNotation(const std::string& sNotation) {
  std::string sOut;
  for (size_t i = 0; i < sNotation.size();) {
    const char c = sNotation[i];
    if (c == ' ') {
      ++i;
    } else if (c == '"') {
      // Each opening quote in the table needs its closing one, because the next position to read
      // is taken straight from where that quote is found.
      const size_t end = sNotation.find('"', i + 1);
      sOut += plat::Utf8ToCp1251(sNotation.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // The octal escape ends after its three digits, so the P that follows stays a character of
      // its own.
      sOut += "\033P";
      sOut += c;
      ++i;
    }
  }
  return sOut;
}

// The row in kGuideNotation is the text number, so a changed or inserted text needs the same
// change at the same index there.
TEST(ButtonGuideTexts, AllSeventyAreTheGamesOwnBytes) {
  for (uint32_t n = 0; n < 70; ++n) {
    // Stops the test on a null text, since building a std::string from a null pointer in the next
    // check is undefined.
    ASSERT_NE(GetButtonGuideText(n), nullptr) << n;
    EXPECT_EQ(std::string(GetButtonGuideText(n)), FromNotation(kGuideNotation[n])) << "text " << n;
  }
  // Compares contents and not addresses, so the two numbers may share one string or hold two equal
  // ones.
  EXPECT_STREQ(GetButtonGuideText(67), GetButtonGuideText(68));
  // 70 is the first number past the table and has no text.
  EXPECT_EQ(GetButtonGuideText(70), nullptr);
  // The spelling is the game's own, but for the pause map's way back to the battle.
  EXPECT_NE(std::string(GetButtonGuideText(11)).find(plat::Utf8ToCp1251("Покаэать")), std::string::npos);
  EXPECT_NE(std::string(GetButtonGuideText(27)).find(plat::Utf8ToCp1251("полководща")), std::string::npos);
  EXPECT_NE(std::string(GetButtonGuideText(16)).find(plat::Utf8ToCp1251("Вернуться к битве")), std::string::npos);
  EXPECT_EQ(std::string(GetButtonGuideText(16)).find(plat::Utf8ToCp1251("Венуться")), std::string::npos);
}

// Makes the fonts first and the guide second, because showing a text lays it out with the UI font
// set. TearDown goes the other way and destroys the guide before the base takes its own set-up
// down.
class ButtonGuideTest : public ui_test::FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    m_pGuide = CButtonGuide::Create();
    ASSERT_NE(m_pGuide, nullptr);
  }
  // GoogleTest runs TearDown even when SetUp failed, so Destroy can be reached without a guide
  // having been created.
  void TearDown() override {
    CButtonGuide::Destroy();
    FontSetTest::TearDown();
  }
  CButtonGuide* m_pGuide = nullptr;
};

// Shows text 37, measures the same string separately, and derives each expected position from that
// width. The bar is three quads, left end, middle and right end, whose corners run top left, top
// right, bottom left, bottom right.
TEST_F(ButtonGuideTest, TextEndsAt1182WithTheBarAroundIt) {
  EXPECT_EQ(m_pGuide->m_nState, 11);
  EXPECT_EQ(m_pGuide->m_dwText, kButtonGuideNone);
  // There is one guide at a time: a second Create hands back the existing object, so a single
  // Destroy is enough.
  EXPECT_EQ(CButtonGuide::Create(), m_pGuide);
  const char* pszText = GetButtonGuideText(37);
  float fWidth = 0.0f;
  // Measured with the same font and the same 16 and 32 as sizes, so the expected left edge does
  // not rest on fixed glyph widths.
  MeasureText(pszText, GetUiFontSet()->m_Text, 16, 32, 0, 1280, &fWidth, nullptr);
  m_pGuide->Show(37, false);
  EXPECT_EQ(m_pGuide->m_dwText, 37u);
  // The P button (picture 0 by default, 32 wide) then the 12 glyphs of "Начать битву".
  ASSERT_EQ(m_pGuide->m_dwGlyphCount, 1u + 12u);
  // The text is right-aligned, so its left edge moves with its width: a text 300 wide would start
  // at 882.
  const float fL = 1182.0f - fWidth;
  EXPECT_FLOAT_EQ(m_pGuide->m_aGlyph[0].m_fX0, fL);
  EXPECT_FLOAT_EQ(m_pGuide->m_aGlyph[0].m_fX1, fL + 32) << "the button picture first";
  EXPECT_FLOAT_EQ(m_pGuide->m_aGlyph[0].m_fY0, 642);
  const CPrimSprt& last = m_pGuide->m_aGlyph[m_pGuide->m_dwGlyphCount - 1];
  // The end is read from the font's cursor after the layout, not from the right edge of the last
  // glyph's quad.
  EXPECT_FLOAT_EQ(GetUiFontSet()->m_Text.m_fCursorX, 1182.0f) << "the text ends at 1182";
  EXPECT_EQ(last.m_dwColor, 0xffebebebu) << "colour 7";
  EXPECT_EQ(last.m_Prim.GetShadow(), 1u) << "drop shadow";
  EXPECT_FLOAT_EQ(last.m_fY1 - last.m_fY0, 32);

  // The left end slants: its outer edge is 96 left of the text at the top and 256 left at the
  // bottom. The right end is a plain rectangle 80 wide. Both span y 630 to 694, which leaves 12
  // above the 32 high text line at 642 and 20 below it.
  const float afLeft[8] = {fL - 96, 630, fL, 630, fL - 256, 694, fL, 694};
  const float afRight[8] = {1182, 630, 1262, 630, 1182, 694, 1262, 694};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(m_pGuide->m_aBar[0].m_afPos[i], afLeft[i]) << i;
    EXPECT_FLOAT_EQ(m_pGuide->m_aBar[2].m_afPos[i], afRight[i]) << i;
  }
  // Elements 0 and 6 are the x of the top left and bottom right corners. The middle piece
  // therefore meets both ends without a gap.
  EXPECT_FLOAT_EQ(m_pGuide->m_aBar[1].m_afPos[0], fL);
  EXPECT_FLOAT_EQ(m_pGuide->m_aBar[1].m_afPos[6], 1182);
  // The top byte is alpha. The bar is transparent at its outer corners and opaque where it joins
  // the middle, so it fades out at both sides.
  EXPECT_EQ(m_pGuide->m_aBar[0].m_adwColor[0], 0x00ffffffu);
  EXPECT_EQ(m_pGuide->m_aBar[0].m_adwColor[1], 0xffffffffu);
  EXPECT_EQ(m_pGuide->m_aBar[2].m_adwColor[3], 0x00ffffffu);
  EXPECT_EQ(m_pGuide->m_aBar[1].m_pTexture, GetUiSheet(GetUiCommonResources())->GetEntry(11));
  EXPECT_FLOAT_EQ(m_pGuide->m_aBar[1].m_afUV[0], 0.25f);
  EXPECT_FLOAT_EQ(m_pGuide->m_aBar[1].m_afUV[6], 0.75f);

  // Texts longer than 128 glyphs are cut; every text lays out within it.
  for (uint32_t n = 0; n < 70; ++n) {
    // Shows the texts one after another on the same guide, so each Show must lay out afresh and
    // not add to the glyphs of the text before.
    m_pGuide->Show(n, true);
    EXPECT_GT(m_pGuide->m_dwGlyphCount, 0u) << n;
    EXPECT_LE(m_pGuide->m_dwGlyphCount, 128u) << n;
    EXPECT_NEAR(GetUiFontSet()->m_Text.m_fCursorX, 1182.0f, 1e-3f) << n;
  }
  // Text 69 is still showing here, so the call must both hide the guide and drop the old glyphs.
  m_pGuide->Show(70, false);
  EXPECT_EQ(m_pGuide->m_nState, 11) << "a number outside the table shows nothing";
  EXPECT_EQ(m_pGuide->m_dwGlyphCount, 0u);
}

// Walks through the states: 0 opening, 2 shown, 1 closing and 11 hidden. Opening takes 12 updates
// and closing takes 8.
TEST_F(ButtonGuideTest, OpensSlidingInAndClosesIn8Frames) {
  m_pGuide->Show(0, true);
  EXPECT_EQ(m_pGuide->m_nState, 2);
  EXPECT_EQ(m_pGuide->m_Zoom.m_dwEnable, 0u) << "at once: no zoom from the first frame";
  // Switched on by hand so that the next check proves Show clears it, and does not merely find it
  // still off.
  m_pGuide->m_Zoom.m_dwEnable = 1;
  m_pGuide->Show(0, true);
  EXPECT_EQ(m_pGuide->m_Zoom.m_dwEnable, 0u);

  // Asking for a text without the at-once flag restarts the opening, even though the guide is
  // already fully shown.
  m_pGuide->Show(1, false);
  EXPECT_EQ(m_pGuide->m_nState, 0);
  for (int nFrame = 1; nFrame <= 3; ++nFrame) {
    m_pGuide->Update();
    // Opening follows a quarter sine, fast at first and then slowing. Frame 3 gives sin(22.5°) =
    // 0.383, so the guide is at 38% of its width and shifted right by 64 x 0.617 = 39.5. The
    // height is not scaled.
    const float f = std::sin(static_cast<float>(nFrame) / 12.0f * std::numbers::pi_v<float> / 2.0f);
    EXPECT_EQ(m_pGuide->m_Zoom.m_dwEnable, 1u);
    EXPECT_NEAR(m_pGuide->m_Zoom.m_fScaleX, f, 1e-5f) << nFrame;
    EXPECT_NEAR(m_pGuide->m_Zoom.m_fScaleY, 1.0f, 1e-6f) << nFrame;
    EXPECT_NEAR(m_pGuide->m_Zoom.m_fOffsetX, 64.0f * (1.0f - f), 1e-4f) << nFrame;
    EXPECT_EQ(m_pGuide->m_Zoom.m_fOffsetY, 0.0f);
  }
  // Closed while opening: the 8-frame closing runs from its start.
  m_pGuide->m_nState = 1;
  // The three opening updates have moved the counter on. Closing shares it, so code that sets the
  // state directly must also zero it to get all 8 frames.
  m_pGuide->m_nCounter = 0;
  m_pGuide->Update();
  // Closing uses 1 - cos, slow at first and then faster. After one frame fK is 1 - cos(11.25°) =
  // 0.019, so the scale is 0.981 and the shift about 1.2.
  const float fK = 1.0f - std::cos(1.0f / 8.0f * std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(m_pGuide->m_Zoom.m_fScaleX, 1.0f - fK, 1e-5f);
  EXPECT_NEAR(m_pGuide->m_Zoom.m_fOffsetX, 64.0f * fK, 1e-4f);
  // Updates 2 to 7 leave the guide closing, and the eighth hides it within the same call.
  for (int i = 2; i <= 7; ++i) m_pGuide->Update();
  EXPECT_EQ(m_pGuide->m_nState, 1);
  m_pGuide->Update();
  EXPECT_EQ(m_pGuide->m_nState, 11);

  // The 12th update itself ends the opening. It also turns the zoom off and clears the shift, so
  // nothing of the animation is left in the shown state.
  m_pGuide->Show(2, false);
  for (int i = 1; i <= 12; ++i) m_pGuide->Update();
  EXPECT_EQ(m_pGuide->m_nState, 2);
  EXPECT_EQ(m_pGuide->m_Zoom.m_dwEnable, 0u);
  EXPECT_EQ(m_pGuide->m_Zoom.m_fOffsetX, 0.0f);
}

// A visible guide queues three ranges, with the bar and text in the middle one. Being a single
// run, it relies on the bar quads lying before the glyphs in the object.
TEST_F(ButtonGuideTest, DrawQueuesTheZoomTheBarAndTextAsOneRunAndTheEnd) {
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_NE(pQueue, nullptr);
  // The guide is still in state 11 from Create, as nothing has been shown yet.
  m_pGuide->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0) << "a hidden guide queues nothing";
  m_pGuide->Show(0, true);
  m_pGuide->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 3);
  const CPrimQueue::S_RANGE& run = pQueue->GetRanges()[1];
  EXPECT_EQ(run.pFirst, &m_pGuide->m_aBar[0].m_Prim);
  // The end is one past the last glyph in use, not the end of the array, so glyphs left over from
  // a longer text stay out of the run. The addresses are compared as bytes because the two pointer
  // types differ.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(run.pEnd),
            reinterpret_cast<const uint8_t*>(&m_pGuide->m_aGlyph[m_pGuide->m_dwGlyphCount]));
  // Flushed while the guide still exists, since the queued range points into its arrays.
  pQueue->Flush();
}

}  // namespace
