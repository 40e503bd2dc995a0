/*
 * Runs the sound page: three volumes, a music test over a list of entries that may be locked, and
 * a panel with the texts of the track being tested. Three separate states, for the page, the music
 * and the panel, advance in Update. A track is never requested over one still playing: PlayEntry
 * stops the old one and parks the new entry in m_iPending, and StepMusicTest starts it once the
 * music has ended. LayoutPanel turns the panel's state and counter into primitives, which
 * DrawPanel queues.
 */
#include "screens/options/opt_sound_page.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/save/game_data.h"
#include "screens/front_end_pieces.h"
#include "screens/options/opt_values.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "sound/sound_manager.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"

namespace {

constexpr float kSoundHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kSoundIconSize = 56.0f;

// The three volumes must stay first and in this order, because the cursor row is also the index
// into m_aiVolume and the row given to SoundVolumeSetting.
constexpr int32_t kSoundRowIds[COptSoundPage::kRowCount] = {kOptRowMusicVolume, kOptRowEffectVolume, kOptRowVoiceVolume,
                                                           kOptRowMusicTest, kOptRowDefaults};

// Expects row 0, 1 or 2; whatever is neither 0 nor 1 gives the voice volume. The result points
// into the game data itself, so writing through it changes the setting.
int32_t* SoundVolumeSetting(CGameData* pData, int32_t iRow) {
  S_GAME_SETTINGS& s = pData->m_Settings;
  return iRow == 0 ? &s.m_iMusicVolume : iRow == 1 ? &s.m_iEffectVolume : &s.m_iVoiceVolume;
}

}  // namespace

void COptSoundPage::Init(COptionRoutine* pOwner, COptCommand* pCommand) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_iMusicState = kMusicIdle;
  m_iCurrent = m_iPending = m_iListEntry = kOptMusicEntryNone;
  m_iState = kClosed;
  m_fPanelX = 632.0f;
  m_fPanelY = 392.0f;
  m_iPanelState = kPanelHidden;
  m_iPanelCounter = 0;
  m_fPanelProgress = 0.0f;
  // -1 means that no track's texts have been laid yet; LayoutPanel then leaves the texts alone.
  m_iShownTrack = -1;
  m_Panel = S_OPT_NOW_PLAYING{};
  // Both zoom primitives stay disabled, here and in LayoutPanel, because the panel is narrowed by
  // moving its coordinates.
  m_Panel.m_Zoom.m_dwEnable = 0;
  m_Panel.m_ZoomEnd.m_dwEnable = 0;
  InitPrimSprt(&m_Panel.m_Icon);
  for (CPrimSprt& glyph : m_Panel.m_aTitle) InitPrimSprt(&glyph);
  for (CPrimSprt& glyph : m_Panel.m_aLine) InitPrimSprt(&glyph);
  m_dwTitleGlyphs = 0;
  m_adwLineGlyphs[0] = m_adwLineGlyphs[1] = 0;
}

void COptSoundPage::Enter() {
  m_iState = kOpening;
  m_iCursor = 0;
  m_iMusicState = kMusicIdle;
  m_iCurrent = m_iPending = kOptMusicEntryNone;
  const S_OPT_PAGE_VALUES values = ReadOptPageValues(*GetGameData());
  for (int32_t i = 0; i < 3; ++i) m_aiVolume[i] = m_pCommand->m_aiVolume[i] = values.aiVolume[i];
  // The unlock flags are copied on entry, so an entry unlocked later shows up only when the page
  // is entered again.
  std::copy(std::begin(values.abyUnlocked), std::end(values.abyUnlocked), m_abyUnlocked);
  m_iListEntry = 0;
  m_pCommand->SetMusicEntry(m_iListEntry, m_abyUnlocked[m_iListEntry] != 0);
  m_pCommand->m_byMusicRowSelected = 0;
  m_pCommand->ClearRows();
  for (int32_t nId : kSoundRowIds) m_pCommand->AddRow(nId);
  m_pCommand->m_byLastAtBottom = 1;
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  RefreshGuide();
}

// The text depends on the row and on whether a music test is under way; starting and stopping
// count as under way. On the fourth row it is number 40 when idle and 43 otherwise.
void COptSoundPage::RefreshGuide() {
  static constexpr uint32_t kIdle[kRowCount] = {38, 38, 38, 40, 4};
  static constexpr uint32_t kPlaying[kRowCount] = {42, 42, 42, 43, 41};
  const int32_t iRow = std::clamp(m_iCursor, 0, kRowCount - 1);
  const uint32_t dwText = m_iMusicState == kMusicIdle ? kIdle[iRow] : kPlaying[iRow];
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, m_iState != kOpening);
}

// Keeps the page's copy, the row's copy and the setting equal, then applies the volumes so that
// the change is heard at once. The row must be 0 to 2, and the range is the caller's concern.
void COptSoundPage::StoreVolume(int32_t iRow, int32_t iValue) {
  m_aiVolume[iRow] = m_pCommand->m_aiVolume[iRow] = iValue;
  if (CGameData* pData = GetGameData()) *SoundVolumeSetting(pData, iRow) = iValue;
  ApplySoundVolumes();
}

bool COptSoundPage::Update() {
  // The music steps before the input is read, so a key pressed in this call acts on the current
  // music state.
  StepMusicTest();
  m_pCommand->Update();
  if (m_iPanelState == kPanelOpening || m_iPanelState == kPanelClosing) {
    if (++m_iPanelCounter >= kPanelFrames) {
      m_iPanelState = m_iPanelState == kPanelOpening ? kPanelShown : kPanelHidden;
      m_iPanelCounter = 0;
    }
  } else if (m_iPanelState == kPanelShown && IsScreenMusicPlaying()) {
    // While the panel is shown the same counter drives the icon, running from 0 to 31 and round
    // again. It stands still when no music plays, and the icon with it.
    m_iPanelCounter = (m_iPanelCounter + 1) % 32;
  }

  switch (m_iState) {
    case kOpening:
      if (m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iCursor);
        m_iState = kActive;
      }
      break;
    case kActive:
      if (IsOptPressed(kOptBitDecide)) {
        if (m_iCursor == kRowMusicTest) {
          if (m_abyUnlocked[m_iListEntry] != 0) {
            PlayUiSe(kOptSeDecide, 1.0f);
            PlayEntry(m_iListEntry);
            // A panel that is already open or opening is left as it is, and only its texts change
            // with the track.
            if (m_iPanelState == kPanelHidden || m_iPanelState == kPanelClosing) OpenPanel();
            RefreshGuide();
          } else {
            PlayUiSe(kOptSeRefuse, 1.0f);
          }
        } else if (m_iCursor == kRowDefaults) {
          PlayUiSe(kOptSeDecide, 1.0f);
          // 15 is the top of the range, so the defaults are full volume for all three.
          for (int32_t i = 0; i < 3; ++i) StoreVolume(i, 15);
        }
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->m_byMusicRowSelected = 0;
        // Backing out closes the rows and the panel but does not stop the music; that is left to
        // Leave.
        m_pCommand->Close(false);
        if (m_iPanelState == kPanelShown || m_iPanelState == kPanelOpening) ClosePanel();
        HideButtonGuide();
        m_iState = kClosing;
      } else if (IsOptPressed(kOptBitStop)) {
        if (m_iMusicState != kMusicIdle) {
          PlayUiSe(kOptSeDecide, 1.0f);
          StopMusicTest();
        }
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        m_iCursor = IsOptRepeat(kOptBitUp) ? (m_iCursor + kRowCount - 1) % kRowCount : (m_iCursor + 1) % kRowCount;
        PlayUiSe(kOptSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iCursor);
        m_pCommand->m_byMusicRowSelected = m_iCursor == kRowMusicTest ? 1 : 0;
        RefreshGuide();
      } else if (IsOptRepeat(kOptBitLeft) || IsOptRepeat(kOptBitRight)) {
        const bool bRight = IsOptRepeat(kOptBitRight);
        if (m_iCursor < 3) {
          // At either end the clamp returns the old value: right at 15 gives 16, cut back to 15.
          // The test below then skips both the store and the sound.
          const int32_t iValue = std::clamp(m_aiVolume[m_iCursor] + (bRight ? 1 : -1), 0, 15);
          if (iValue != m_aiVolume[m_iCursor]) {
            StoreVolume(m_iCursor, iValue);
            PlayUiSe(kOptSeMove, 1.0f);
          }
        } else if (m_iCursor == kRowMusicTest) {
          // The list wraps both ways and includes locked entries, which are refused only on
          // decide. Moving through it does not touch the track being played.
          m_iListEntry = bRight ? (m_iListEntry + 1) % kOptMusicEntryCount
                                : (m_iListEntry + kOptMusicEntryCount - 1) % kOptMusicEntryCount;
          PlayUiSe(kOptSeMove, 1.0f);
          m_pCommand->SetMusicEntry(m_iListEntry, m_abyUnlocked[m_iListEntry] != 0);
        }
      }
      break;
    case kClosing:
      if (m_pCommand->IsClosed()) {
        m_iState = kClosed;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

void COptSoundPage::PlayEntry(int32_t iEntry) {
  if (IsScreenMusicPlaying()) {
    // Any screen music counts here, not just an earlier test. Deciding again while it is stopping
    // comes through here too and replaces m_iPending, so the last choice wins.
    StopScreenMusic(0);
    m_iPending = iEntry;
    m_iMusicState = kMusicStopping;
    return;
  }
  m_iMusicState = kMusicStarting;
  m_iCurrent = iEntry;
  m_iPending = kOptMusicEntryNone;
  // List entries and track numbers are different things: the music request and the panel texts
  // take the track, while m_iCurrent keeps the entry for a restart.
  const int32_t iTrack = GetOptMusicTrack(iEntry);
  RequestScreenMusic(static_cast<uint32_t>(iTrack), true);
  SetPanelTexts(iTrack);
}

void COptSoundPage::StepMusicTest() {
  switch (m_iMusicState) {
    case kMusicStarting:
      // A requested track may not be playing yet. Without this waiting state the next case would
      // take the silence for the end of the track and request it again.
      if (IsScreenMusicPlaying()) m_iMusicState = kMusicPlaying;
      break;
    case kMusicPlaying:
      // A track that ended by itself starts again.
      if (!IsScreenMusicPlaying()) PlayEntry(m_iCurrent);
      break;
    case kMusicStopping:
      if (IsScreenMusicPlaying()) break;
      if (m_iPending != kOptMusicEntryNone) {
        PlayEntry(m_iPending);
      } else {
        // Nothing is waiting, so the test is over, and only now does the guide return to its idle
        // texts.
        m_iCurrent = m_iPending = kOptMusicEntryNone;
        m_iMusicState = kMusicIdle;
        RefreshGuide();
      }
      break;
    default:
      break;
  }
}

void COptSoundPage::StopMusicTest() {
  if (IsScreenMusicPlaying()) {
    StopScreenMusic(0);
    // Clearing the pending entry makes StepMusicTest end in kMusicIdle; it also cancels an entry
    // chosen while the previous track was still stopping.
    m_iPending = kOptMusicEntryNone;
    m_iMusicState = kMusicStopping;
  } else {
    m_iMusicState = kMusicIdle;
  }
  if (m_iPanelState == kPanelShown || m_iPanelState == kPanelOpening) ClosePanel();
}

// Stops the music as StopMusicTest does, dropping a pending entry, but leaves the panel as it is.
void COptSoundPage::Leave() {
  if (IsScreenMusicPlaying()) {
    StopScreenMusic(0);
    m_iMusicState = kMusicStopping;
    m_iPending = kOptMusicEntryNone;
  } else {
    m_iMusicState = kMusicIdle;
  }
}

void COptSoundPage::OpenPanel() {
  m_iPanelState = kPanelOpening;
  m_iPanelCounter = 0;
}

void COptSoundPage::ClosePanel() {
  m_iPanelState = kPanelClosing;
  m_iPanelCounter = 0;
}

void COptSoundPage::SetPanelTexts(int32_t iTrack) {
  m_iShownTrack = iTrack;
  // The icon takes 16 to 72 from the panel's left edge, so texts starting at 88 leave a gap of 16.
  const float fX = m_fPanelX + 88.0f;
  if (CUiFontSet* pFonts = GetUiFontSet()) {
    CUiFontSet::SetTextStyle(&pFonts->m_Text, fX, m_fPanelY + 16.0f, 18.0f, 28.0f);
    m_dwTitleGlyphs = BuildTextPrims(pFonts, PrimHeader(&m_Panel.m_aTitle[0]), GetOptMusicTitle(iTrack),
                                     kOptPanelTitleGlyphs, false);
  } else {
    m_dwTitleGlyphs = 0;
  }
  const CUiCommonResources* pHolder = GetUiCommonResources();
  // Both lines share one glyph array, each in its own block of kOptPanelLineGlyphs, and lie 60 and
  // 84 below the panel's top.
  for (int32_t k = 0; k < 2; ++k) {
    CPrim* pFirst = PrimHeader(&m_Panel.m_aLine[k * kOptPanelLineGlyphs]);
    m_adwLineGlyphs[k] = BuildSmallFontText(pHolder, pFirst, GetOptMusicLine(iTrack, k), kOptPanelLineGlyphs, 0, fX,
                                            m_fPanelY + 60.0f + static_cast<float>(k) * 24.0f, 12.0f, 16.0f);
    // What the line does not use stays hidden.
    for (uint32_t g = m_adwLineGlyphs[k]; g < kOptPanelLineGlyphs; ++g) {
      ui_prim::Hide(&m_Panel.m_aLine[k * kOptPanelLineGlyphs + g].m_Prim);
    }
  }
  // This also covers missing fonts: the count is then 0 and the whole title is hidden, so no
  // glyphs of an earlier track remain.
  for (uint32_t g = m_dwTitleGlyphs; g < kOptPanelTitleGlyphs; ++g) ui_prim::Hide(&m_Panel.m_aTitle[g].m_Prim);
}

void COptSoundPage::LayoutPanel() {
  if (m_iPanelState == kPanelHidden) return;
  // The panel opens and closes by its width about its centre.
  float fScale = 1.0f;
  // The width follows a quarter sine over 15 steps, fast at first: at counter 5 it is sin(30°) =
  // 0.5, half the width. Closing follows the cosine, half the width at counter 10, scaled by the
  // progress the opening had reached, so a panel closed early does not start from full width.
  if (m_iPanelState == kPanelOpening) {
    const float t = static_cast<float>(m_iPanelCounter) / 15.0f;
    fScale = std::sin(std::min(t, 1.0f) * kSoundHalfPi);
    m_fPanelProgress = std::min(t, 1.0f);
  } else if (m_iPanelState == kPanelClosing) {
    fScale = m_fPanelProgress * std::cos(std::min(static_cast<float>(m_iPanelCounter) / 15.0f, 1.0f) * kSoundHalfPi);
  } else {
    m_fPanelProgress = 1.0f;
  }
  m_Panel.m_Zoom.m_dwEnable = 0;
  m_Panel.m_ZoomEnd.m_dwEnable = 0;
  const float fCX = m_fPanelX + kPanelWidth * 0.5f;
  // Moves a horizontal position towards the panel's centre: at scale 0.5 a point 100 to the left
  // of it ends up 50 to the left. Heights are not changed.
  auto squeeze = [&](float fX) { return fCX + (fX - fCX) * fScale; };

  BuildSoftBoxQuads(GetUiCommonResources(), m_Panel.m_aFrame, squeeze(m_fPanelX), m_fPanelY, kPanelWidth * fScale,
                    kPanelHeight, 16.0f * fScale, 16.0f * fScale);

  CPrimSprt* pIcon = &m_Panel.m_Icon;
  // Each picture lasts four counter steps: 0 to 3 give the first, 4 to 7 the next. While opening
  // or closing the counter measures the width instead, so the first picture is held.
  const uint32_t dwPicture = m_iPanelState == kPanelShown ? static_cast<uint32_t>(m_iPanelCounter / 4) % kOptionIconPictures : 0;
  SetSpriteAtlasCell(g_OptionAtlas[11], pIcon, GetOptionPack(), kOptionIconPictures, 1, dwPicture);
  const float fIX = m_fPanelX + 16.0f, fIY = m_fPanelY + (kPanelHeight - kSoundIconSize) * 0.5f;
  ui_prim::SetRect(pIcon, squeeze(fIX), fIY, squeeze(fIX + kSoundIconSize), fIY + kSoundIconSize);
  ui_prim::Show(&pIcon->m_Prim);

  // The texts were laid at full width; squeeze them about the same centre.
  if (m_iShownTrack >= 0) SetPanelTexts(m_iShownTrack);
  // The glyphs must be laid anew on each call, as above, because this changes their positions in
  // place; squeezing the same glyphs twice would narrow them further each time.
  for (uint32_t g = 0; g < m_dwTitleGlyphs; ++g) {
    CPrimSprt& glyph = m_Panel.m_aTitle[g];
    glyph.m_fX0 = squeeze(glyph.m_fX0);
    glyph.m_fX1 = squeeze(glyph.m_fX1);
  }
  for (CPrimSprt& glyph : m_Panel.m_aLine) {
    glyph.m_fX0 = squeeze(glyph.m_fX0);
    glyph.m_fX1 = squeeze(glyph.m_fX1);
  }
}

void COptSoundPage::DrawPanel() {
  // The whole struct is queued as one run of primitives beginning at m_Zoom, so m_Zoom has to stay
  // its first member. Unused glyphs lie within that run too, which is why SetPanelTexts hides
  // them.
  if (m_iPanelState != kPanelHidden) QueueOptRange(PrimHeader(&m_Panel.m_Zoom), sizeof(S_OPT_NOW_PLAYING));
}
