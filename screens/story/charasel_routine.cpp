/*
 * Runs the character select as a frame-by-frame state machine. Init prepares scene, sprites and
 * ring, then Update calls the step of the current state and afterwards advances the model,
 * portraits, ring, panel, badge and frame, which Draw puts on screen in back-to-front order. The
 * intro builds the lists for m_iPicker, selection moves to the model view and back, and a
 * confirmed choice either restarts the intro for the second player or leaves. The steps share
 * m_Lists, which holds the chosen army and cursor, and use the ring's state to wait for its
 * animations. The choices reach the argument block only when the closing fade is over.
 */
#include "screens/story/charasel_routine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "actor/interface_act_mgr.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/tables/character_tables.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "screens/story/camsel_routine.h"
#include "sound/voices/voice_manager.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/atlases/story_atlases.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kCharaSelFadeSeconds = 0.25f;
constexpr uint32_t kCharaSelMusicFadeMs = 200;
constexpr uint32_t kCsBitModel = 0, kCsBitCostume = 1, kCsBitBack = 2, kCsBitConfirm = 3, kCsBitJoin = 8;
constexpr uint32_t kCsBitArmyPrev = 11, kCsBitArmyNext = 12, kCsBitPrev = 13, kCsBitNext = 14;
// Keyboard keys read beside the pads: the first lets the second player join, the other two turn
// the model in the model view.
constexpr uint32_t kCsKeyF12 = 0x58, kCsKeyPageDown = 0xD1, kCsKeyDelete = 0xD3;
constexpr uint32_t kCsSeArmy = 0, kCsSeCursor = 1, kCsSeToggle = 2, kCsSeBack = 3, kCsSeDecide = 9, kCsSeJoin = 10;
constexpr int32_t kCsBadgeOpenFrames = 12, kCsBadgeCloseFrames = 8;
constexpr uint32_t kCsBadgeMarkEntry = 53;
constexpr float kCsCaptionX = 760.0f;

// The panel's place: x 896, 384 wide, rows 32 high; the head strip above the rows.
constexpr float kCsPanelX = 896.0f, kCsPanelWidth = 384.0f, kCsRowX = 912.0f, kCsRowHeight = 32.0f;
constexpr float kCsHeadHeight = 56.0f;

// Any player number other than 1 reads record 0, so the index stays within the two records used
// here.
const S_INPUT_RECORD& CsInput(int32_t iPlayer) { return GetInputRecord(iPlayer == 1 ? 1u : 0u); }
bool CsPressed(int32_t iPlayer, uint32_t dwBit) { return (CsInput(iPlayer).pressed & InputBit(dwBit)) != 0; }
bool CsHeld(int32_t iPlayer, uint32_t dwBit) { return (CsInput(iPlayer).held & InputBit(dwBit)) != 0; }
bool CsRepeat(int32_t iPlayer, uint32_t dwBit) { return (CsInput(iPlayer).repeat & InputBit(dwBit)) != 0; }

// With no queue, or with kMaxRanges ranges already in it, the run is dropped and simply does not
// appear in this frame.
void CsQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

// The sprites must lie next to each other in memory. The callers pass the first sprite of an array
// or of a set and its full length.
void CsHideSprites(CPrimSprt* pFirst, size_t n) {
  for (size_t i = 0; i < n; ++i) pFirst[i].m_Prim.SetHidden(true);
}

// A character id from outside (argument block) kept to 0 to 41.
int32_t CsCharaOrNone(int32_t iChara) { return iChara >= 0 && iChara < kCharaSelCharaNone ? iChara : kCharaSelCharaNone; }

// Returns a pointer into the live game data, not a copy, so a costume step made through it changes
// the character's own record. The "no character" id 41 gives null, and callers use that to hide or
// refuse.
S_CHARA_RECORD* CsGameRecord(int32_t iChara) {
  CGameData* pData = GetGameData();
  if (pData == nullptr || iChara < 0 || iChara >= kCharaSelCharaCount) return nullptr;
  return &pData->m_aCharaRecord[iChara];
}

// The backdrop's two particle layers: a quick one and a slow one. Fields in order:
// count, scale, fades, pictures, paths, size factors, colours, sizes, lives, twinkles.
constexpr S_UI_PARTICLE_PARAMS kCsQuickParticles = {
    128,
    1024.0f, 320.0f,
    12, 0,
    kParticlePicturesA | kParticlePicturesB,
    {288.0f, 380.0f, -1280.0f, -256.0f},
    {1024.0f, 220.0f, 2560.0f, -460.0f},
    0.3f, 1.0f,
    {204, 228, 248, 192},
    {204, 228, 255, 255},
    0.75f, 1.0f,
    300, 600,
    128, 240,
};
// Differs from the quick layer mainly in its lives, 3000 to 5000 against 300 to 600, and in its
// lower alphas, 96 to 160 against 192 to 255. It also uses one picture set, not two.
constexpr S_UI_PARTICLE_PARAMS kCsSlowParticles = {
    128,
    800.0f, 256.0f,
    24, 0,
    kParticlePicturesA,
    {96.0f, 496.0f, -1280.0f, 1200.0f},
    {1184.0f, 336.0f, 2560.0f, 800.0f},
    0.5f, 1.0f,
    {208, 228, 220, 96},
    {216, 236, 228, 160},
    0.75f, 1.0f,
    3000, 5000,
    150, 500,
};

void CsSetupEmitter(CUiParticleEmitter* pEmitter, const S_UI_PARTICLE_PARAMS& params) {
  pEmitter->Reset();
  pEmitter->Setup(params);
}

}  // namespace

// --- the officer panel ----------------------------------------------------------------

void COfficerInfoPanel::Layout(const S_CHARA_RECORD& record, int32_t iChara, bool bChallenge) {
  // Update calls this each frame while the panel is shown, so a changed level or costume in the
  // record appears without any separate refresh.
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const int32_t iRows = GetCharaSelPanelRows(bChallenge);
  const float fTop = GetCharaSelPanelTop(bChallenge);
  // The strip starts 60 above fTop and is 56 high, which leaves a gap of 4 before the rows' frame.
  BuildSoftBoxQuads(pCommon, m_aFrame[0].m_aQuad, kCsPanelX, fTop - kCsHeadHeight - 4.0f, kCsPanelWidth, kCsHeadHeight, 64.0f,
                    0.0f);
  // The extra 8 is a margin of 4 above and 4 below the rows, and rowY below starts with the same
  // 4. Eight rows give a height of 264, five give 168.
  BuildSoftBoxQuads(pCommon, m_aFrame[1].m_aQuad, kCsPanelX, fTop, kCsPanelWidth, static_cast<float>(iRows) * kCsRowHeight + 8.0f,
                    64.0f, 0.0f);
  // The head strip: the character's icon and one icon per costume colour.
  SetCharaIconSprite(pCommon, &m_Icon, iChara, kCsRowX + 16.0f, fTop - kCsHeadHeight, 48.0f, 48.0f);
  m_Icon.m_Prim.SetHidden(false);
  // m_aCostume has two sprites, so the costume count passed here must not exceed 2.
  BuildIconGridSprites(pCommon, m_aCostume, kCsPanelX + kCsPanelWidth - 16.0f, fTop - kCsHeadHeight,
                       static_cast<int32_t>(GetCharaSelCostumeCount(record)),
                       static_cast<int32_t>(GetCharaSelCostume(record)));

  // Top edge of row r: row 0 is at fTop + 4, row 2 at fTop + 68.
  auto rowY = [fTop](int32_t r) { return fTop + 4.0f + kCsRowHeight * static_cast<float>(r); };
  int32_t r = 0;
  // Draw queues the whole panel as one run, so sprites without a row must be hidden or they would
  // show what was last laid out. The counts 5, 41 and 12 are the sizes of these sets. As r stays 0
  // here, the stats move up to the first row: four stats and the type make 5 rows, against 8 with
  // the three rows of the other branch.
  if (bChallenge) {
    CsHideSprites(m_aLevel, 5);
    CsHideSprites(&m_Rank.m_Head, 41);
    CsHideSprites(&m_Experience.m_Head, 12);
  } else {
    const uint32_t dwLevel = GetCharaSelLevel(record);
    BuildLevelText(pCommon, m_aLevel, static_cast<int32_t>(dwLevel), kCsRowX + kInfoRowValueOffset, rowY(r++), 20.0f,
                   32.0f, 255);
    BuildInfoRowIcon0(pCommon, &m_Rank.m_Head, kCsRowX, rowY(r++), static_cast<int32_t>(record.m_dwGrowthIndex));
    // The limit is applied while the value is still unsigned, so a very large experience cannot
    // turn negative in the cast.
    BuildInfoRowRatio(pCommon, &m_Experience.m_Head, kCsRowX, rowY(r++),
                      static_cast<int32_t>(std::min<uint32_t>(record.m_dwExperience, 99999)),
                      static_cast<int32_t>(GetExperienceThreshold(dwLevel)));
  }
  const S_STAT_BLOCK stats = ComputeCharaStats(record);
  BuildInfoRowValue2(pCommon, &m_aStat[0].m_Head, kCsRowX, rowY(r++), static_cast<int32_t>(stats.dwStat[0]));
  BuildInfoRowValue3(pCommon, &m_aStat[1].m_Head, kCsRowX, rowY(r++), static_cast<int32_t>(stats.dwStat[1]));
  BuildInfoRowValue4(pCommon, &m_aStat[2].m_Head, kCsRowX, rowY(r++), static_cast<int32_t>(stats.dwStat[2]));
  BuildInfoRowValue5(pCommon, &m_aStat[3].m_Head, kCsRowX, rowY(r++), static_cast<int32_t>(stats.dwStat[3]));
  // The range check protects the table index; an id outside the table is laid out with type 92.
  // This is the last row, so r is not advanced any more.
  const int32_t iType = iChara >= 0 && iChara < kCharaSelCharaCount ? CharacterTypeTable[iChara] : 92;
  BuildInfoRowIcon8(pCommon, m_aType, kCsRowX, rowY(r), iType);
}

// --- the screen -----------------------------------------------------------------------

void CCharaSelRoutine::Init(void* pArgs) {
  // Without an argument block the defaults from the class stay: the first player chooses alone,
  // and no choice is written back at the end.
  m_pArgs = static_cast<S_CHARA_SELECT_ARGS*>(pArgs);
  if (m_pArgs != nullptr) {
    // 0 lets the first player choose, 1 the second, and 2 starts with the first and lets the
    // second join.
    m_iSelector = std::clamp(m_pArgs->choosing, 0, 2);
    m_aiChara[0] = CsCharaOrNone(m_pArgs->characterId[0]);
    m_aiChara[1] = CsCharaOrNone(m_pArgs->characterId[1]);
    m_iMode = m_pArgs->mode;
    m_byKeepMusic = m_pArgs->keepMusic ? 1 : 0;
  }
  // Set before anything can fail. If the pack does not load, the return below leaves the screen
  // already finished with the "went back" result, and Update then does nothing, so the caller's
  // ids stay as they were.
  m_iResult = 1;
  m_iState = kFinished;

  // The scene is optional: without it the choice works as usual and only the model is missing. The
  // pack below is required.
  m_pScene = CreateInterfaceActMgr();
  if (m_pScene == nullptr) {
    plat::OutputDebugStringA("character select: the menu scene cannot be made; no model is shown\n");
  } else if (!m_pScene->Init()) {
    plat::OutputDebugStringA("character select: the menu scene has no model buffers; no model is shown\n");
    // The scene is taken down even though its Init failed, and the pointer is cleared because the
    // other methods test only for null before they use it.
    m_pScene->Term();
    DestroyInterfaceActMgr();
    m_pScene = nullptr;
  }

  m_pPack = LoadScreenPack(kCharaSelPackFileId, "character select");
  if (m_pPack == nullptr) return;

  InitPrimSprt(&m_Background);
  SetSpriteAtlasEntry(g_CharaSelAtlas[0], &m_Background, m_pPack);
  ui_prim::SetRect(&m_Background, 0.0f, 0.0f, 1280.0f, 720.0f);
  CsSetupEmitter(&m_aParticles[0], kCsQuickParticles);
  CsSetupEmitter(&m_aParticles[1], kCsSlowParticles);

  InitPrimSprt(&m_Portraits.m_Previous);
  InitPrimSprt(&m_Portraits.m_Current);
  InitPrimSprt(&m_Badge.m_Icon);
  InitPrimSprt(&m_Badge.m_Mark);
  InitPrimSprt(&m_LoadingMark);
  // Nothing is visible at first except background, particles and frame. The portrait and badge
  // appear when StepIntro ends, the panel with the first frame of StepSelect that finds the ring
  // shown.
  m_byModelShown = 0;
  m_byModelLoaded = 0;
  m_iModelChara = kCharaSelCharaNone;
  m_iPortraitPrevious = m_iPortraitCurrent = kCharaSelCharaNone;
  m_iPortraitState = kHidden;
  m_iPanelState = kHidden;
  m_iPanelChara = kCharaSelCharaNone;
  m_iBadgeState = kHidden;
  m_iBadgeChara = kCharaSelCharaNone;
  m_Ring.m_nState = kWidgetHidden;
  m_Ring.m_nEntryCount = 0;
  m_Ring.m_nCursor = 0;
  m_Ring.m_byWordRow = 1;
  // Modes 2 to 7 become frame indices 0 to 5, for example mode 4 becomes 2; any other mode uses 0.
  m_Frame.Reset(m_iMode >= 2 && m_iMode <= 7 ? m_iMode - 2 : 0);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  // With selector 2 the first player starts, and StepSwitchPicker changes the picker later.
  m_iPicker = m_iSelector == 2 ? 0 : m_iSelector;
  // The atlas has the background at entry 0, the title at entry 1 and the portraits from entry 2
  // on, in order of character id.
  m_Frame.SetTitleImage(&g_CharaSelAtlas[1], 1, m_pPack, 0);
  m_bySecondJoined = 0;
  m_bySelectionActive = 0;
  m_iState = kIntro;
  m_iCounter = 0;
  StartScreenFade(0, kCharaSelFadeSeconds);
  RequestStorySelectMusic();
}

void CCharaSelRoutine::Release() {
  // The music plays on only when the player went back and the caller asked to keep it. After a
  // confirmed choice it is stopped whatever the flag says.
  if (!(m_iResult == 1 && m_byKeepMusic != 0)) StopStoryMusic(0);
  if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  if (m_pPack != nullptr) zeb2::CDX9System::ReleaseResource(m_pPack);
  m_pPack = nullptr;
  // A model still loading on the background job is waited for before its scene goes.
  if (m_pScene != nullptr) {
    m_pScene->WaitForLoad(true);
    m_pScene->Term();
    DestroyInterfaceActMgr();
    m_pScene = nullptr;
  }
}

// An id without a record, such as 41, gives false, so callers may pass the current character even
// when the lists are empty.
bool CCharaSelRoutine::TwoCostumes(int32_t iChara) const {
  const S_CHARA_RECORD* pRecord = CsGameRecord(iChara);
  return pRecord != nullptr && GetCharaSelCostumeCount(*pRecord) == 2;
}

void CCharaSelRoutine::ShowGuide(bool bAtOnce) {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide == nullptr) return;
  // The text depends on m_iState, so a caller that enters or leaves the model view must set the
  // state before calling this.
  const bool bModel = m_iState == kModelView;
  const int32_t iChara = bModel ? m_iModelChara : m_Lists.CurrentChara();
  pGuide->Show(GetCharaSelGuideText(bModel, TwoCostumes(iChara)), bAtOnce);
}

void CCharaSelRoutine::SetPanelCharacter(int32_t iChara) {
  // StepSelect calls this each frame. The panel works on a copy, and the repeated copying is what
  // makes a costume change visible.
  const S_CHARA_RECORD* pRecord = CsGameRecord(iChara);
  if (pRecord == nullptr) {
    m_iPanelState = kHidden;
    m_iPanelChara = kCharaSelCharaNone;
    return;
  }
  if (IsChallenge()) {
    // The challenge record draws its growth: made once per character, the costume kept
    // in step with the game data.
    if (m_iPanelChara != iChara || m_iPanelState != kShown) {
      // GetGameData cannot be null here, because CsGameRecord above has already found a record in
      // it.
      BuildDefaultCharaRecord(&m_PanelRecord, static_cast<uint32_t>(iChara), GetGameData()->m_aCharaRecord);
    }
    m_PanelRecord.m_dwVariant = GetCharaSelCostume(*pRecord);
  } else {
    m_PanelRecord = *pRecord;
  }
  m_iPanelChara = iChara;
  m_iPanelState = kShown;
}

void CCharaSelRoutine::ShowModel(int32_t iChara) {
  const S_CHARA_RECORD* pRecord = CsGameRecord(iChara);
  m_iCostume = pRecord != nullptr ? static_cast<int32_t>(GetCharaSelCostume(*pRecord)) : 0;
  // Only a different character starts a load and resets the turn. For the same one, as after a
  // costume change in StepModelView, the loaded model and its angle stay and just m_iCostume
  // changes.
  if (iChara != m_iModelChara) {
    if (m_pScene != nullptr) m_pScene->RequestModelLoad(iChara);
    // Tells StepModel to spawn the actor again once the new load is done.
    m_byModelLoaded = 0;
    m_fYaw = 0.0f;
    m_iModelChara = iChara;
  }
  m_byModelShown = 1;
  m_iLoadingCounter = 0;
}

void CCharaSelRoutine::CrossFadeTo(int32_t iChara) {
  // Asking for the portrait already on screen must not restart its fade.
  if (iChara == m_iPortraitCurrent && m_iPortraitState != kHidden) return;
  // If a fade is still running, the portrait that was coming in becomes the one going out, and the
  // older one is dropped at once.
  m_iPortraitPrevious = m_iPortraitCurrent;
  m_iPortraitCurrent = iChara;
  m_iPortraitCounter = 0;
  // A change from nothing to nothing needs no fade and goes straight to hidden.
  m_iPortraitState = m_iPortraitPrevious == kCharaSelCharaNone && iChara == kCharaSelCharaNone ? kHidden : kFading;
}

void CCharaSelRoutine::OpenBadge(int32_t iChara) {
  if (iChara == kCharaSelCharaNone) {
    CloseBadge();
    return;
  }
  m_iBadgeChara = iChara;
  m_iBadgeState = kOpening;
  m_iBadgeCounter = 0;
}

void CCharaSelRoutine::CloseBadge() {
  // Closing a hidden badge would make it flash up, since the closing fade starts at full alpha.
  if (m_iBadgeState == kHidden) return;
  m_iBadgeState = kClosing;
  m_iBadgeCounter = 0;
}

void CCharaSelRoutine::Leave() {
  // Leaves m_iResult alone: it is 1 from Init on, so a caller that wants 0 must set it first, as
  // StepConfirmed does.
  StartScreenFade(1, kCharaSelFadeSeconds);
  m_iState = kLeaving;
}

void CCharaSelRoutine::Update() {
  if (m_iState == kFinished) return;
  // Joining is open from the end of the first player's intro until that player confirms or goes
  // back, the model view included. The test runs before the state step, so a join pressed in the
  // same frame as the confirm still counts.
  if (m_bySelectionActive != 0 && m_bySecondJoined == 0 && (CsPressed(1, kCsBitJoin) || IsKeyPressed(kCsKeyF12))) {
    PlayUiSe(kCsSeJoin, 1.0f);
    m_Frame.SetSubValue(1);
    m_bySecondJoined = 1;
  }

  switch (m_iState) {
    case kIntro:
      StepIntro();
      break;
    case kSelect:
      StepSelect();
      break;
    case kConfirmed:
      StepConfirmed();
      break;
    case kModelView:
      StepModelView();
      break;
    case kSwitchPicker:
      StepSwitchPicker();
      break;
    case kLeaving:
      // Waits for the fade and also for the music to end, except when the music is meant to
      // continue, as it would never stop then and the screen would hang.
      if (IsScreenFadeFinished() && ((m_iResult == 1 && m_byKeepMusic != 0) || !IsScreenMusicPlaying())) {
        if (m_pArgs != nullptr) {
          // Both ids are written for either result. A slot nobody chose for returns the id it came
          // in with, or 41 if that was out of range.
          m_pArgs->characterId[0] = m_aiChara[0];
          m_pArgs->characterId[1] = m_aiChara[1];
        }
        m_iState = kFinished;
      }
      break;
    default:
      break;
  }

  // From here on everything runs in each state, so animations started by a step already advance in
  // the same frame.
  for (CUiParticleEmitter& emitter : m_aParticles) emitter.Update();
  StepModel();
  StepPortraits();
  m_Ring.Update();
  if (m_iPanelState == kShown) m_Panel.Layout(m_PanelRecord, m_iPanelChara, IsChallenge());
  StepBadge();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

void CCharaSelRoutine::StepIntro() {
  if (!IsScreenFadeFinished()) return;
  // The lists are built once per picker, on the first frame after the fade. StepSwitchPicker sets
  // the counter back to 0 to have them built again.
  if (m_iCounter == 0) {
    // The second player may not take the first player's character; for the first player nothing is
    // excluded.
    const int32_t iExcluded = m_iPicker == 1 ? m_aiChara[0] : kCharaSelCharaNone;
    BuildCharaSelLists(*GetGameData(), iExcluded, m_aiChara[m_iPicker], &GetCharacterArmyGroup,
                       &m_Lists);
    if (m_Lists.m_iArmyCount == 0) {
      plat::OutputDebugStringA("character select: no character can be selected; only back leaves the screen\n");
      const int32_t iNone = kCharaSelArmyNone;
      // StepSelect, and with it the back button, waits for the ring to be shown, so the ring is
      // set up even when there is nothing to choose.
      m_Ring.SetEntries(&iNone, 1);
    } else {
      // Without this the second player's armies would be added behind those of the first.
      m_Ring.m_nEntryCount = 0;
      for (int32_t a = 0; a < m_Lists.m_iArmyCount; ++a) {
        m_Ring.AddEntry(m_Lists.m_aiArmyId[a], m_Lists.m_aiChara[a], m_Lists.m_aiCharaCount[a]);
      }
    }
    m_Ring.m_byWordRow = 1;
    m_Ring.Setup(m_Lists.m_iArmyCount > 0 ? m_Lists.m_aiCursor[m_Lists.m_iArmySlot] : 0, m_Lists.m_iArmySlot);
  }
  // The frame that builds the lists counts too, so the selection opens on the 40th call after the
  // fade.
  if (++m_iCounter < kIntroFrames) return;
  CrossFadeTo(m_Lists.CurrentChara());
  ShowGuide(false);
  if (m_iPicker == 1) {
    // The second player sees whom the first one took. If there is no such character, OpenBadge
    // closes the badge instead.
    OpenBadge(m_aiChara[0]);
    m_Frame.SetCaptionId(1, kCsCaptionX);
  } else if (m_iSelector == 2) {
    // After the second player has gone back, m_bySecondJoined is still 1, so the frame shows it
    // and the next confirm leads to the second player again.
    m_Frame.SetSubValue(m_bySecondJoined);
    m_bySelectionActive = 1;
  }
  m_iState = kSelect;
}

void CCharaSelRoutine::StepSelect() {
  // No input is read while the ring is moving, opening or closing.
  if (m_Ring.m_nState != kWidgetShown) return;
  const int32_t iChara = m_Lists.CurrentChara();
  SetPanelCharacter(iChara);
  const int32_t p = m_iPicker;
  const int32_t iArmies = m_Lists.m_iArmyCount;

  // The chain carries out one action per frame; when several buttons are pressed, the earlier
  // branch wins. Confirming needs at least one army, since there is no character otherwise.
  if (CsPressed(p, kCsBitConfirm) && iArmies > 0) {
    PlayUiSe(kCsSeDecide, 1.0f);
    m_bySelectionActive = 0;
    m_aiChara[p] = iChara;
    m_iState = kConfirmed;
  } else if (CsPressed(p, kCsBitBack)) {
    PlayUiSe(kCsSeBack, 1.0f);
    m_bySelectionActive = 0;
    // In a two-player choice the second player's back button returns to the first player. It does
    // not leave the screen.
    if (p == 1 && m_iSelector == 2) {
      m_iState = kSwitchPicker;
    } else {
      if (m_byKeepMusic == 0) StopStoryMusic(kCharaSelMusicFadeMs);
      Leave();
    }
  } else if (iArmies == 0) {
    // Nothing to choose from: only back leaves.
  } else if (CsPressed(p, kCsBitCostume) && TwoCostumes(iChara)) {
    PlayUiSe(kCsSeToggle, 1.0f);
    // Changes the record in the game data. The panel was filled above, so it shows the new costume
    // one frame later.
    StepCharaSelCostume(CsGameRecord(iChara));
  } else if (CsPressed(p, kCsBitModel)) {
    PlayUiSe(kCsSeToggle, 1.0f);
    CrossFadeTo(kCharaSelCharaNone);
    m_Ring.m_nState = kWidgetClosing;
    m_Ring.m_nCounter = 0;
    ShowModel(iChara);
    // Must come before ShowGuide, which picks its text by the state.
    m_iState = kModelView;
    ShowGuide(true);
  } else if (CsHeld(p, kCsBitArmyPrev) || CsHeld(p, kCsBitArmyNext)) {
    PlayUiSe(kCsSeArmy, 1.0f);
    // Adding iArmies - 1 steps back without a negative remainder: with 5 armies, slot 0 gives (0 +
    // 4) % 5 = 4. With both directions held, the previous army wins.
    const int32_t iStep = CsHeld(p, kCsBitArmyPrev) ? iArmies - 1 : 1;
    m_Lists.m_iArmySlot = (m_Lists.m_iArmySlot + iStep) % iArmies;
    m_Ring.Rotate(m_Lists.m_iArmySlot);
    // Each army keeps its own cursor, so returning to an army finds the character last hovered
    // there.
    m_Ring.m_nChosenWord = m_Lists.m_aiCursor[m_Lists.m_iArmySlot];
    CrossFadeTo(m_Lists.CurrentChara());
    ShowGuide(true);
  } else if (CsRepeat(p, kCsBitPrev) || CsRepeat(p, kCsBitNext)) {
    const int32_t n = m_Lists.CurrentCount();
    if (n > 1) {
      // A reference into m_Lists, so that CurrentChara below already sees the new cursor.
      int32_t& iCursor = m_Lists.m_aiCursor[m_Lists.m_iArmySlot];
      // Wraps at both ends: with 4 characters, back from 0 gives 3 and forward from 3 gives 0.
      iCursor = CsRepeat(p, kCsBitPrev) ? (iCursor == 0 ? n - 1 : iCursor - 1) : (iCursor == n - 1 ? 0 : iCursor + 1);
      PlayUiSe(kCsSeCursor, 1.0f);
      m_Ring.SetCursor(m_Lists.m_iArmySlot, iCursor);
      CrossFadeTo(m_Lists.CurrentChara());
      ShowGuide(true);
    }
  }
}

void CCharaSelRoutine::StepConfirmed() {
  // Runs the frame after the confirm. Only the first player's choice can lead on to the second
  // player; the second player's ends the screen.
  if (m_iPicker == 0 && m_bySecondJoined != 0) {
    m_iState = kSwitchPicker;
    return;
  }
  m_iResult = 0;
  StopStoryMusic(kCharaSelMusicFadeMs);
  Leave();
}

void CCharaSelRoutine::StepModelView() {
  // Input waits until the ring closed by StepSelect is gone, so Setup below never meets a ring
  // that is still closing.
  if (m_Ring.m_nState != kWidgetHidden) return;
  const int32_t p = m_iPicker;
  if (CsPressed(p, kCsBitBack)) {
    PlayUiSe(kCsSeBack, 1.0f);
    // The model is only hidden and stays loaded, so viewing the same character again needs no new
    // load.
    m_byModelShown = 0;
    m_Ring.Setup(m_Lists.m_aiCursor[m_Lists.m_iArmySlot], m_Lists.m_iArmySlot);
    CrossFadeTo(m_Lists.CurrentChara());
    m_iState = kSelect;
    ShowGuide(true);
  } else if (CsPressed(p, kCsBitCostume) && TwoCostumes(m_iModelChara)) {
    PlayUiSe(kCsSeToggle, 1.0f);
    StepCharaSelCostume(CsGameRecord(m_iModelChara));
    ShowModel(m_iModelChara);
  } else {
    // Limited before the cast to a byte, where larger values would wrap round: 300 would become 44
    // and turn the model the other way.
    m_fYaw = StepCharaSelYaw(m_fYaw, static_cast<uint8_t>(std::min<uint64_t>(CsInput(p).cameraX, 254)),
                             IsKeyDown(kCsKeyPageDown), IsKeyDown(kCsKeyDelete));
  }
}

void CCharaSelRoutine::StepSwitchPicker() {
  // Takes several frames. The first call finds the ring shown, starts closing it and changes the
  // picker; the next calls wait; once the ring is hidden, the intro starts again for the new
  // picker.
  if (m_Ring.m_nState == kWidgetHidden) {
    m_iCounter = 0;
    m_iState = kIntro;
    return;
  }
  if (m_Ring.m_nState != kWidgetShown) return;
  CrossFadeTo(kCharaSelCharaNone);
  m_iPanelState = kHidden;
  // Closing the ring also makes sure that the picker changes only once, since the next call no
  // longer finds it shown.
  m_Ring.m_nState = kWidgetClosing;
  m_Ring.m_nCounter = 0;
  HideButtonGuide();
  if (m_iPicker == 1) {
    CloseBadge();
    m_Frame.CloseCaption();
    m_iPicker = 0;
  } else {
    if (m_Frame.m_nBannerState != kWidgetHidden) {
      m_Frame.m_nBannerState = kWidgetClosing;
      m_Frame.m_nBannerCounter = 0;
    }
    m_iPicker = 1;
  }
}

void CCharaSelRoutine::StepModel() {
  if (m_iModelChara == kCharaSelCharaNone) return;
  if (m_pScene != nullptr) {
    // The load runs in the background, but the actor is spawned here. The costume is set before
    // that so the model starts in the right colour.
    if (m_byModelLoaded == 0 && m_pScene->m_nLoadState == kInterfaceLoadDone) {
      m_pScene->m_nVariant = static_cast<uint32_t>(m_iCostume);
      m_pScene->SpawnLoadedActor();
      m_byModelLoaded = 1;
    }
    if (m_byModelLoaded != 0) {
      // 127 is the middle of the 0 to 254 range used in StepModelView; with it and no keys held,
      // the call is given no turning input.
      m_pScene->m_bShown = m_byModelShown;
      // The scene's per-frame angle word: the model's turn, in radians.
      m_pScene->m_fMotionStep = StepCharaSelYaw(m_fYaw, 127, false, false);
      m_pScene->m_nVariant = static_cast<uint32_t>(m_iCostume);
    }
    m_pScene->Update();
  }
  if (m_byModelShown != 0 && m_byModelLoaded == 0) {
    SetPulseBannerSprite(GetUiCommonResources(), &m_LoadingMark, static_cast<uint32_t>(m_iLoadingCounter), 512.0f,
                         328.0f);
    ++m_iLoadingCounter;
  }
}

void CCharaSelRoutine::StepPortraits() {
  // At the end of the fade the outgoing portrait is forgotten, and the state becomes hidden if
  // nothing came in.
  if (m_iPortraitState == kFading && ++m_iPortraitCounter >= kCharaSelCrossFadeFrames) {
    m_iPortraitPrevious = kCharaSelCharaNone;
    m_iPortraitState = m_iPortraitCurrent == kCharaSelCharaNone ? kHidden : kShown;
  }
  if (m_iPortraitState == kHidden) return;
  S_CHARASEL_PORTRAIT previous, current;
  // Outside a fade the layout gets the final frame count, which places the portrait where the fade
  // ends.
  const int32_t iCounter = m_iPortraitState == kFading ? m_iPortraitCounter : kCharaSelCrossFadeFrames;
  LayoutCharaSelPortraits(m_iPortraitPrevious, m_iPortraitCurrent, iCounter, &previous, &current);
  auto place = [this](CPrimSprt* pSprite, int32_t iChara, const S_CHARASEL_PORTRAIT& layout) {
    if (iChara < 0 || iChara >= kCharaSelCharaCount) {
      // Both portraits are drawn as one run, so the unused one has to be hidden.
      pSprite->m_Prim.SetHidden(true);
      return;
    }
    SetSpriteAtlasEntry(g_CharaSelAtlas[2 + iChara], pSprite, m_pPack);
    ui_prim::SetRect(pSprite, layout.m_fLeft, layout.m_fTop, layout.m_fLeft + layout.m_fWidth,
                     layout.m_fTop + layout.m_fHeight);
    pSprite->m_dwColor =
        ui_prim::WithAlpha(0xFFFFFFu, static_cast<uint32_t>(std::clamp(layout.m_fAlpha, 0.0f, 255.0f)));
    pSprite->m_Prim.SetHidden(false);
  };
  place(&m_Portraits.m_Previous, m_iPortraitState == kFading ? m_iPortraitPrevious : kCharaSelCharaNone, previous);
  place(&m_Portraits.m_Current, m_iPortraitCurrent, current);
}

void CCharaSelRoutine::StepBadge() {
  if (m_iBadgeState == kHidden) return;
  int32_t iAlpha = 255;
  if (m_iBadgeState == kOpening) {
    iAlpha = GetCharaSelBadgeAlpha(m_iBadgeCounter);
    if (++m_iBadgeCounter >= kCsBadgeOpenFrames) m_iBadgeState = kShown;
  } else if (m_iBadgeState == kClosing) {
    // Falls in eight even steps: counter 0 gives 255, counter 4 gives 255 - 127 = 128. The eighth
    // call ends the closing and returns without placing the sprites.
    iAlpha = 255 - 255 * m_iBadgeCounter / kCsBadgeCloseFrames;
    if (++m_iBadgeCounter >= kCsBadgeCloseFrames) {
      m_iBadgeState = kHidden;
      return;
    }
  }
  const CUiCommonResources* pCommon = GetUiCommonResources();
  SetIconSprite8x8(pCommon, &m_Badge.m_Icon, m_iBadgeChara, 1056.0f, 128.0f, 128.0f, 128.0f,
                   static_cast<uint8_t>(iAlpha));
  SetSpriteAtlasCell(g_UiAtlas[kCsBadgeMarkEntry], &m_Badge.m_Mark, pCommon != nullptr ? pCommon->m_pSheet : nullptr,
                     2, 1, 0);
  // Covers the lower right corner of the 128 by 128 icon, with the right and bottom edges in line.
  ui_prim::SetRect(&m_Badge.m_Mark, 1120.0f, 224.0f, 1184.0f, 256.0f);
  m_Badge.m_Mark.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, static_cast<uint32_t>(iAlpha));
  m_Badge.m_Mark.m_Prim.SetHidden(false);
}

void CCharaSelRoutine::Draw() {
  if (m_pPack == nullptr) return;
  CsQueue(PrimHeader(&m_Background), sizeof(CPrimSprt));
  for (CUiParticleEmitter& emitter : m_aParticles) CsQueue(emitter.GetSpriteRun(), emitter.GetSpriteRunBytes());
  // Queued sprites are drawn at the flush, so the backdrop must be flushed before the scene or it
  // would cover the model.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  if (m_byModelLoaded != 0 && m_pScene != nullptr) {
    m_pScene->Draw();
  } else if (m_byModelShown != 0 && m_iModelChara != kCharaSelCharaNone) {
    CsQueue(PrimHeader(&m_LoadingMark), sizeof(CPrimSprt));
  }
  if (m_iPortraitState != kHidden) CsQueue(PrimHeader(&m_Portraits.m_Previous), sizeof(m_Portraits));
  m_Ring.Draw();
  // Sends the panel as one block of primitives, which relies on the layout and size checked by the
  // static_assert beside the struct.
  if (m_iPanelState == kShown) CsQueue(reinterpret_cast<CPrim*>(&m_Panel), sizeof(m_Panel));
  if (m_iBadgeState != kHidden) CsQueue(PrimHeader(&m_Badge.m_Icon), sizeof(m_Badge));
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The fade comes after this flush so that it covers everything, the button guide included.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterCharaSelScreen() { RegisterRoutine<CCharaSelRoutine>(kRoutineCharaSelect); }
