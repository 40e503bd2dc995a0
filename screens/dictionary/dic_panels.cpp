/*
 * Lays out and queues the person, picture and term panels, framed blocks of text and sprites
 * filled from the dictionary data. Init builds the frame once; opening starts an animation that
 * StepState counts and LayoutTransform turns into a scale. Layout rebuilds the contents of the
 * current record, and Draw queues the frame and contents between two transform primitives, the
 * animated m_aTrans[0] and the disabled m_aTrans[1]. The order in a frame is StepState, Layout,
 * Draw, and a hidden panel skips the last two.
 */
#include "screens/dictionary/dic_panels.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/save/game_data.h"
#include "battle/tables/battle_texts.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"

namespace {

using namespace ui_prim;

// First atlas rows of three groups, to which the faction, the officer or the picture number is
// added.
constexpr uint32_t kEmblemRow = 45;
constexpr uint32_t kPortraitRow = 52;
constexpr uint32_t kPictureRow = 139;
constexpr uint32_t kNoRecordsMessage = 22;

// Both nine-piece frames of the pair in one range (the highlight stays hidden).
void QueueFrame(CPrimQueue* pQueue, CNineSliceFramePair* pFrame) {
  // The size is that of the whole struct, which therefore has to consist of primitives back to
  // back from m_aFrame[0] on.
  pQueue->AddRange(PrimHeader(&pFrame->m_aFrame[0]), sizeof(CNineSliceFramePair));
}

const CDictionaryData* Data() { return GetDictionaryData(); }

// Lays a text into the glyphs with the font set's state: pen, glyph size, extra line
// spacing and wrap width; the rest of the glyphs become blanks.
void LayText(CPrimSprt* pGlyphs, uint32_t dwCount, const char* pszText, float fX, float fY, float fGlyphW,
             float fGlyphH, float fSpacing, float fWrap) {
  CUiFontSet* pFont = GetUiFontSet();
  // Without a font set the glyphs keep whatever they held before.
  if (pFont == nullptr) return;
  CUiFontSet::SetTextStyle(&pFont->m_Text, fX, fY, fGlyphW, fGlyphH);
  // The text state belongs to the shared font set, so spacing and wrap are written for each text
  // instead of relying on what the last one left.
  pFont->m_Text.m_fLineSpacing = fSpacing;
  pFont->m_Text.m_fWrapWidth = fWrap;
  BuildTextPrims(pFont, &pGlyphs[0].m_Prim, pszText, dwCount, true);
}

void Darken(CPrimSprt* pGlyphs, uint32_t dwCount) {
  // Colours the trailing blanks too. Layout calls this after the text is laid, in each frame that
  // wants dark text.
  for (uint32_t k = 0; k < dwCount; ++k) pGlyphs[k].m_dwColor = CDicPanelBase::kDarkText;
}

void PlaceAtlasRow(CPrimSprt* pSprite, uint32_t dwRow, float fX, float fY) {
  const S_UI_ATLAS_ENTRY& e = DictionaryAtlasRow(dwRow);
  SetSpriteAtlasEntry(e, pSprite, GetDictionaryTexturePack());
  // The sprite takes the atlas piece's own size, with (fX, fY) as its top left corner. Show undoes
  // an earlier Hide, as with a portrait that was locked for the person before.
  SetRect(pSprite, fX, fY, fX + e.wWidth, fY + e.wHeight);
  Show(&pSprite->m_Prim);
}

void BuildFrame(CNineSliceFramePair* pFrame, float fX, float fY, float fW, float fH) {
  BuildWindowFrameSprites(GetUiCommonResources(), pFrame->m_aFrame, fX, fY, fW, fH, false, 0);
}

}  // namespace

void FormatDicYears(char* pszOut, size_t nSize, int32_t nBirth, int32_t nDeath) {
  // A year of 0 counts as unknown: 155 and 220 give "155-220", 155 and 0 give "155-?", 0 and 220
  // give "  ?-220". The two spaces and the question mark take three characters, as a three-digit
  // year does. snprintf cuts the result to nSize.
  if (nBirth != 0 && nDeath != 0) {
    std::snprintf(pszOut, nSize, "%d-%d", nBirth, nDeath);
  } else if (nBirth != 0) {
    std::snprintf(pszOut, nSize, "%d-?", nBirth);
  } else if (nDeath != 0) {
    std::snprintf(pszOut, nSize, "  ?-%d", nDeath);
  } else {
    std::snprintf(pszOut, nSize, "  ?-?");
  }
}

void CDicPanelBase::StepState() {
  // Counts in all states, before the tests, so the panel is shown on the step that brings the
  // counter to kOpenFrames. An opening panel cannot fall through to hidden in the same step, as
  // the second test needs kClosing.
  ++m_dwCounter;
  if (m_dwState == kOpening && m_dwCounter >= kOpenFrames) m_dwState = kShown;
  if (m_dwState == kClosing && m_dwCounter >= kCloseFrames) m_dwState = kHidden;
}

void CDicPanelBase::LayoutTransform(CPrimVSTrans2D* pTrans) const {
  constexpr float kNoOffset[2] = {0.0f, 0.0f};
  if (m_dwState == kOpening) {
    // A quarter sine wave eases the opening out. The width grows from 0 to 1 while the height
    // settles from 1.1 to 1; half way sin is about 0.71, so the scale is about 0.71 by 1.03.
    const float p = static_cast<float>(m_dwCounter) / kOpenFrames * std::numbers::pi_v<float> * 0.5f;
    const float f = 1.0f - std::sin(p);
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = 1.0f - f;
    pTrans->m_fScaleY = 1.0f + 0.1f * f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  } else if (m_dwState == kClosing) {
    SetTransZoomToTarget(pTrans, kNoOffset, static_cast<int32_t>(m_dwCounter), kCloseFrames, 0.0f, 1.0f);
  } else {
    // Identity values are written although the transform is off, so no scale from the last
    // animation stays behind.
    pTrans->m_dwEnable = 0;
    pTrans->m_fScaleX = pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  }
}

// --- person panel ---------------------------------------------------------------------

void CDicPersonPanel::Init(float fX, float fY) {
  m_fX = fX, m_fY = fY;
  m_dwCounter = 0;
  m_bDarkText = false;
  m_dwState = kHidden;
  m_dwPerson = kNone;
  // The frame is laid here and not in Layout, so changing m_fX or m_fY later would move the
  // contents but not the frame.
  BuildFrame(&m_Frame, fX, fY, 632.0f, 388.0f);
  m_aTrans[1].m_dwEnable = 0;
}

void CDicPersonPanel::SetPerson(uint32_t dwPerson) {
  m_dwPerson = dwPerson < kDicPersonCount ? dwPerson : kNone;
  // SetEntry restarts the map's pulse. For no person the map plate keeps its last entry, which
  // does no harm because Layout and Draw leave it out then.
  if (m_dwPerson != kNone && Data() != nullptr) m_MapPlate.SetEntry(Data()->GetPersonInfo(m_dwPerson).dwMap);
}

void CDicPersonPanel::Open(uint32_t dwPerson) {
  StartOpening();
  // Cleared at each opening, so a caller that wants dark text has to set it after Open.
  m_bDarkText = false;
  SetPerson(dwPerson);
}

void CDicPersonPanel::Layout() {
  if (m_dwState == kHidden) return;
  LayoutTransform(&m_aTrans[0]);
  const float x = m_fX, y = m_fY;
  if (m_dwPerson == kNone || Data() == nullptr) {
    // The message takes the place of the person's text and fills just the first kNameGlyphs
    // glyphs. Draw tests the same condition and queues the same number, since the glyphs beyond
    // may still hold an earlier person's text.
    LayText(m_aText, kNameGlyphs, GetSystemMessageText(kNoRecordsMessage), x, y - 4.0f, 16.0f, 28.0f, 0.0f, 1280.0f);
    return;
  }
  const S_DIC_PERSON_INFO info = Data()->GetPersonInfo(m_dwPerson);
  const S_CHARA_RECORD* pRecord =
      info.dwOfficer < kDicOfficerNone && GetGameData() != nullptr ? GetGameData()->GetCharaRecord(info.dwOfficer) : nullptr;
  // A portrait needs an officer number in range, loaded game data and a record marked unlocked;
  // otherwise its sprite is hidden but still queued.
  if (pRecord != nullptr && pRecord->m_byUnlocked != 0) {
    PlaceAtlasRow(&m_Portrait, kPortraitRow + info.dwOfficer, x + 356.0f, y - 11.0f);
  } else {
    Hide(&m_Portrait.m_Prim);
  }
  // The mask keeps the row within the four emblems, 45 to 48: faction 2 gives row 47 and faction 4
  // wraps to row 45.
  PlaceAtlasRow(&m_Emblem, kEmblemRow + (info.dwFaction & 3u), x + 524.0f, y - 16.0f);
  char szName[64];
  // The copy is cut to 63 bytes and a terminator.
  std::snprintf(szName, sizeof(szName), "%s", Data()->GetEntryName(CDictionaryData::kPersons, m_dwPerson));
  LayText(m_aName, kNameGlyphs, szName, x, y - 4.0f, 21.0f, 30.0f, 0.0f, 1280.0f);
  char szYears[16];
  FormatDicYears(szYears, sizeof(szYears), info.nBirth, info.nDeath);
  LayText(m_aYears, kYearGlyphs, szYears, x + 240.0f, y, 16.0f, 28.0f, 0.0f, 1280.0f);
  // The wrap width of 424 keeps the text clear of the map, which starts at x + 444.
  LayText(m_aText, kTextGlyphs, Data()->GetEntryText(CDictionaryData::kPersons, m_dwPerson), x, y + 32.0f, 16.0f,
          28.0f, -2.0f, 424.0f);
  if (m_bDarkText) Darken(m_aText, kTextGlyphs);
  // This also advances the map's pulse, so calling the panel's Layout twice in a frame would
  // double its speed.
  m_MapPlate.Layout(x + 444.0f, y + 202.0f);
}

void CDicPersonPanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState == kHidden) return;
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueFrame(pQueue, &m_Frame);
  // Must match the test in Layout, which decides whether m_aText holds a person's text or the
  // message.
  if (m_dwPerson != kNone && Data() != nullptr) {
    QueueDicRun(pQueue, &m_Portrait, 1);
    QueueDicRun(pQueue, &m_Emblem, 1);
    QueueDicRun(pQueue, m_aName, kNameGlyphs);
    QueueDicRun(pQueue, m_aYears, kYearGlyphs);
    QueueDicRun(pQueue, m_aText, kTextGlyphs);
    m_MapPlate.Draw();
  } else {
    QueueDicRun(pQueue, m_aText, kNameGlyphs);
  }
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}


// --- picture-entry panel -----------------------------------------------------------

void CDicPicturePanel::Init(float fX, float fY) {
  m_fX = fX, m_fY = fY;
  m_dwCounter = 0;
  m_bDarkText = false;
  m_dwState = kHidden;
  m_dwRecord = kNone;
  BuildFrame(&m_Frame, fX, fY, 632.0f, 444.0f);
  m_aTrans[1].m_dwEnable = 0;
}

void CDicPicturePanel::SetRecord(uint32_t dwRecord) {
  // Anything past the last record becomes kNone, which leaves the panel with its frame alone.
  m_dwRecord = dwRecord < kDicPictureCount ? dwRecord : kNone;
  if (m_dwRecord != kNone && Data() != nullptr) m_MapPlate.SetEntry(Data()->GetPictureInfo(m_dwRecord).dwMap);
}

void CDicPicturePanel::Open(uint32_t dwRecord) {
  StartOpening();
  m_bDarkText = false;
  SetRecord(dwRecord);
}

void CDicPicturePanel::Layout() {
  if (m_dwState == kHidden) return;
  LayoutTransform(&m_aTrans[0]);
  // There is no message here as on the person panel; Draw makes the same test and queues no
  // contents.
  if (m_dwRecord == kNone || Data() == nullptr) return;
  const float x = m_fX, y = m_fY;
  LayText(m_aName, kNameGlyphs, Data()->GetEntryName(CDictionaryData::kPictures, m_dwRecord), x, y - 4.0f, 21.0f,
          30.0f, 0.0f, 1280.0f);
  const float px = x + 444.0f, py = y + 128.0f;
  SetPrimPicture(&m_aPicture[0], GetDictionaryTexture(3));
  // On a texture of 2048 by 2048 these fractions are texels 1848 to 2048 across and 776 to 896
  // down, a piece of 200 by 120 that is drawn at its own size.
  SetUV(&m_aPicture[0], 0.9023438f, 0.3789062f, 1.0f, 0.4375f);
  SetRect(&m_aPicture[0], px, py, px + 200.0f, py + 120.0f);
  m_aPicture[1].m_pTexture = nullptr;
  m_aPicture[1].m_Prim.SetCombineMode(3);
  m_aPicture[1].m_dwColor = Rgba(235, 235, 235, 255);
  // One unit larger on each side than the 192 by 112 picture laid inside it. The three sprites are
  // queued in array order: backing, border, picture.
  SetRect(&m_aPicture[1], px, py, px + 194.0f, py + 114.0f);
  const uint32_t dwPicture = Data()->GetPictureInfo(m_dwRecord).dwPicture;
  if (dwPicture < kDicPictureNone) {
    SetSpriteAtlasEntry(DictionaryAtlasRow(kPictureRow + dwPicture), &m_aPicture[2], GetDictionaryTexturePack());
    // The picture is fitted to this fixed area whatever the size of its atlas piece, so
    // PlaceAtlasRow is not used.
    SetRect(&m_aPicture[2], px + 1.0f, py + 1.0f, px + 193.0f, py + 113.0f);
    Show(&m_aPicture[2].m_Prim);
  } else {
    Hide(&m_aPicture[2].m_Prim);
  }
  LayText(m_aText, kTextGlyphs, Data()->GetEntryText(CDictionaryData::kPictures, m_dwRecord), x, y + 28.0f, 16.0f,
          28.0f, -2.0f, 440.0f);
  if (m_bDarkText) Darken(m_aText, kTextGlyphs);
  // The picture's backing ends at y + 248 and the map's border begins at y + 250, so the two stack
  // without touching.
  m_MapPlate.Layout(x + 444.0f, y + 258.0f);
}

void CDicPicturePanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState == kHidden) return;
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueFrame(pQueue, &m_Frame);
  if (m_dwRecord != kNone && Data() != nullptr) {
    QueueDicRun(pQueue, m_aName, kNameGlyphs);
    QueueDicRun(pQueue, m_aPicture, 3);
    QueueDicRun(pQueue, m_aText, kTextGlyphs);
    m_MapPlate.Draw();
  }
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}

// --- term panel ----------------------------------------------------------------------

void CDicTermPanel::Init(float fX, float fY) {
  m_fX = fX, m_fY = fY;
  m_dwCounter = 0;
  m_bDarkText = false;
  m_dwState = kHidden;
  m_dwRecord = kNone;
  BuildFrame(&m_Frame, fX, fY, 632.0f, 360.0f);
  m_aTrans[1].m_dwEnable = 0;
}

void CDicTermPanel::Layout() {
  if (m_dwState == kHidden) return;
  LayoutTransform(&m_aTrans[0]);
  // Tests for kNone or more, because the term page writes m_dwRecord directly.
  if (m_dwRecord >= kNone || Data() == nullptr) return;
  LayText(m_aTitle, kTitleGlyphs, Data()->GetEntryName(CDictionaryData::kTerms, m_dwRecord), m_fX, m_fY - 4.0f,
          21.0f, 30.0f, 0.0f, 1280.0f);
  // Nothing stands beside the text here, so it wraps at 632, the full width given to the frame.
  LayText(m_aText, kTextGlyphs, Data()->GetEntryText(CDictionaryData::kTerms, m_dwRecord), m_fX, m_fY + 28.0f,
          16.0f, 28.0f, -2.0f, 632.0f);
  if (m_bDarkText) Darken(m_aText, kTextGlyphs);
}

void CDicTermPanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState == kHidden) return;
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueFrame(pQueue, &m_Frame);
  QueueDicRun(pQueue, m_aTitle, kTitleGlyphs);
  QueueDicRun(pQueue, m_aText, kTextGlyphs);
  // Closes the bracket opened by m_aTrans[0]. It stays disabled, so the opening and closing scale
  // is kept to this panel.
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}

