// The scenario select driven frame by frame on a pack and message file made by the
// project's writers: the lists and panels through the three steps, what the argument
// block receives, the music on leaving, the end without an available scenario, and how
// a list the player has stepped past is drawn behind the next one.
#include "screens/story/snsel_routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/screen_music.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/battle/message_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"

namespace {

using story_test::CStoryMusicDouble;
using story_test::CStorySeDouble;

constexpr uint64_t kBack = 1u << 2, kDecide = 1u << 3;
constexpr uint64_t kUp = 1u << 11, kDown = 1u << 12, kLeft = 1u << 13;

class SnSelRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    *GetGameData() = CGameData();
    for (S_SCENARIO_RECORD& record : GetGameData()->m_aScenarioRecord) record.m_byAvailable = 0;
    for (S_CAMPAIGN_RECORD& record : GetGameData()->m_aCampaignRecord) record.m_byCompleted = 0;
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    StopScreenMusic(0);
    m_Music = CStoryMusicDouble();
    ResetInputRecords();
    WriteData();
  }
  void TearDown() override {
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    *GetGameData() = *m_SavedData;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  void WriteData() {
    CLinkDataWriter writer;
    writer.SetPlain(kSnSelPackFileId, story_test::SmallAtlasPack(g_SnSelAtlas));
    std::vector<std::string> asRows;
    for (int32_t k = 0; k < 45; ++k) asRows.push_back("Scenario " + std::to_string(k));
    writer.SetPlain(kSnSelMessageFileId, tools::BuildMesTable(asRows));
    // The common sheet, the glyphs and the 2D programs, for the tests that draw.
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  void Available(std::initializer_list<int32_t> scenarios) {
    for (int32_t n : scenarios) GetGameData()->m_aScenarioRecord[n].m_byAvailable = 1;
  }
  void Start(int32_t iScenario = 50, int32_t iDifficulty = 1) {
    m_Args.scenario = iScenario;
    m_Args.difficulty = iDifficulty;
    m_Routine.Init(&m_Args);
  }
  void Frame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    input.held = qwPressed | qwRepeat;
    input.repeat = qwRepeat;
    m_Routine.Update();
    m_Routine.Draw();
  }
  bool RunUntil(int32_t iState, const CListPlate& list) {
    for (int32_t i = 0; i < 200; ++i) {
      if (m_Routine.m_iState == iState && list.m_nState == 2) return true;
      Frame();
    }
    return false;
  }
  bool RunUntilPanel() {
    for (int32_t i = 0; i < 60 && m_Routine.m_Panel.m_nState != 2; ++i) Frame();
    return m_Routine.m_Panel.m_nState == 2;
  }

  CSnSelRoutine m_Routine;
  S_SCENARIO_SELECT_ARGS m_Args;
  CStoryMusicDouble m_Music;
  CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
};

TEST_F(SnSelRoutineTest, BattleScenarioAndDifficultyReachTheArgumentBlock) {
  Available({0, 22, 23, 24, 25});
  GetGameData()->m_aCampaignRecord[0].m_byCompleted = 1;  // difficulty 3 on offer
  GetGameData()->m_aScenarioRecord[23].m_byCleared = 1;
  Start(24, 1);
  EXPECT_EQ(m_Music.m_dwTrack, 26u);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  // The preselected scenario's battle, its four scenarios previewed.
  EXPECT_EQ(m_Routine.m_Lists.m_iBattleSlot, 1);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 11);
  Frame();
  EXPECT_EQ(m_Routine.m_iPreviewState, CSnSelRoutine::kPanelShown);
  EXPECT_EQ(m_Routine.m_iPreviewRows, 4);

  // Up to the first battle: a sound and the picture changes.
  m_Se.m_adwPlayed.clear();
  Frame(0, kUp);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  EXPECT_EQ(m_Routine.m_iPictureState, kSnSelPictureChanging);
  EXPECT_EQ(m_Routine.m_iPreviousBattle, 11);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 0);
  Frame(0, kUp);  // wraps to the last battle
  EXPECT_EQ(m_Routine.m_Lists.m_iBattleSlot, 1);

  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kScenarioList);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kScenarioList, m_Routine.m_ScenarioList));
  EXPECT_EQ(m_Routine.m_ScenarioList.m_nItemCount, 4);
  Frame(0, kDown);
  EXPECT_EQ(m_Routine.m_iPreviewState, CSnSelRoutine::kPanelHidden);
  EXPECT_EQ(m_Routine.m_iDetailScenario, 23);
  EXPECT_EQ(m_Routine.m_byRecord, 1);

  Frame(kDecide);
  ASSERT_TRUE(RunUntilPanel());
  EXPECT_EQ(m_Routine.m_Panel.m_nCursor, 1);
  EXPECT_EQ(m_Routine.m_Panel.m_nOptionCount, 4);
  Frame(0, kLeft);
  Frame(0, kLeft);  // from index 0 to the last, 3
  EXPECT_EQ(m_Routine.m_Lists.m_iDifficultyIndex, 3);
  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_iResult, 0);
  // Deciding keeps the music for the character select and does not wait for it.
  EXPECT_TRUE(m_Music.m_bPlaying);
  for (int32_t i = 0; i < 30 && !m_Routine.IsFinished(); ++i) Frame();
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Args.scenario, 23);
  EXPECT_EQ(m_Args.difficulty, 3);
  m_Routine.Release();
  EXPECT_TRUE(m_Music.m_bPlaying);
}

TEST_F(SnSelRoutineTest, OneScenarioIgnoresUpAndDownAndBackWaitsForTheMusic) {
  Available({0});
  m_Music.Request(26, true, 0.5f);  // back from the character select: track 26 plays on
  const int32_t nRequests = m_Music.m_nRequests;
  Start(0);
  EXPECT_EQ(m_Music.m_nRequests, nRequests);
  EXPECT_EQ(m_Music.m_nStops, 0);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  m_Se.m_adwPlayed.clear();
  Frame(0, kUp);
  Frame(0, kDown);
  Frame(kDecide);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kScenarioList, m_Routine.m_ScenarioList));
  Frame(0, kUp);
  Frame(0, kDown);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{9});
  EXPECT_EQ(m_Routine.m_iDetailScenario, 0);
  EXPECT_EQ(m_Routine.m_byRecord, 0);

  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kBattleList);
  for (int32_t i = 0; i < 20; ++i) Frame();
  m_Music.m_bHoldAfterStop = true;
  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kLeaving);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(m_Routine.IsFinished());
  m_Music.m_bPlaying = false;
  Frame();
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  m_Routine.Release();
}

TEST_F(SnSelRoutineTest, WithoutAnAvailableScenarioTheScreenEndsAtOnce) {
  Start(0);
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  Frame();
  m_Routine.Release();
}

TEST_F(SnSelRoutineTest, ThePictureOpensBeforeTheBattleList) {
  Available({5});
  Start(5);
  for (int32_t i = 0; i < 60 && m_Routine.m_iPictureState == kSnSelPictureHidden; ++i) Frame();
  ASSERT_EQ(m_Routine.m_iPictureState, kSnSelPictureOpening);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 2);
  EXPECT_EQ(m_Routine.m_BattleList.m_nState, 11);
  for (int32_t i = 0; i < 32; ++i) Frame();
  EXPECT_EQ(m_Routine.m_iPictureState, kSnSelPictureShown);
  EXPECT_EQ(m_Routine.m_Picture.m_ClipOn.m_nY, 184);
  EXPECT_EQ(m_Routine.m_Picture.m_ClipOn.m_nHeight, 416);
  Frame();
  EXPECT_NE(m_Routine.m_BattleList.m_nState, 11);
  m_Routine.Release();
}

// The screen with the draw queue, the common sheet and the fonts, whose queued
// primitives the tests read.
class SnSelDrawTest : public SnSelRoutineTest {
 protected:
  void SetUp() override {
    SnSelRoutineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    ASSERT_NE(CUiCommonResources::Create(), nullptr);
    ASSERT_NE(CUiFontSet::Create(), nullptr);
  }
  void TearDown() override {
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    SnSelRoutineTest::TearDown();
  }

  // What a list queues: whether a zoom is switched on, and each shown quad and sprite
  // with its corners and colours.
  struct SPiece {
    const CPrim* pPrim = nullptr;
    std::vector<float> afPos;
    std::vector<uint32_t> adwColour;
  };
  struct SQueued {
    bool bZoom = false;
    std::vector<SPiece> aPieces;
  };
  // Queues the list as the screen's draw does and reads the queue back (then empties it).
  static SQueued Queued(CListPlate& list) {
    CPrimQueue* pQueue = GetPrimQueue();
    EXPECT_EQ(pQueue->GetRangeCount(), 0);
    list.Draw();
    SQueued out;
    for (int32_t r = 0; r < pQueue->GetRangeCount(); ++r) {
      const CPrimQueue::S_RANGE& range = pQueue->GetRanges()[r];
      for (const CPrim* p = range.pFirst; p < range.pEnd;) {
        const auto* pBytes = reinterpret_cast<const uint8_t*>(p);
        switch (p->GetKind()) {
          case kPrimSprt: {
            const auto* pSprite = reinterpret_cast<const CPrimSprt*>(p);
            if (!p->IsHidden()) {
              out.aPieces.push_back(
                  {p, {pSprite->m_fX0, pSprite->m_fY0, pSprite->m_fX1, pSprite->m_fY1}, {pSprite->m_dwColor}});
            }
            p = reinterpret_cast<const CPrim*>(pBytes + sizeof(CPrimSprt));
            break;
          }
          case kPrimQuad: {
            const auto* pQuad = reinterpret_cast<const CPrimQuad*>(p);
            if (!p->IsHidden()) {
              out.aPieces.push_back({p, std::vector<float>(std::begin(pQuad->m_afPos), std::end(pQuad->m_afPos)),
                                     std::vector<uint32_t>(std::begin(pQuad->m_adwColor), std::end(pQuad->m_adwColor))});
            }
            p = reinterpret_cast<const CPrim*>(pBytes + sizeof(CPrimQuad));
            break;
          }
          case kPrimVSTrans2D:
            out.bZoom = out.bZoom || reinterpret_cast<const CPrimVSTrans2D*>(p)->m_dwEnable != 0;
            p = reinterpret_cast<const CPrim*>(pBytes + sizeof(CPrimVSTrans2D));
            break;
          case kPrimScissor:
            p = reinterpret_cast<const CPrim*>(pBytes + sizeof(CPrimScissor));
            break;
          default:
            ADD_FAILURE() << "unknown primitive kind " << p->GetKind();
            p = range.pEnd;
            break;
        }
      }
    }
    pQueue->Flush();
    return out;
  }
  // Every piece of the list shown before is shown now in the same place, unzoomed, with
  // its red, green and blue at dwLevel / 255 of what they were and its alpha as it was.
  // Only the cursor marker may be gone.
  static void ExpectDimmedAt(const SQueued& before, const SQueued& now, uint32_t dwLevel, const char* pszWhen,
                             int32_t nFrame) {
    SCOPED_TRACE(testing::Message() << pszWhen << " frame " << nFrame << ", brightness " << dwLevel);
    EXPECT_FALSE(now.bZoom);
    EXPECT_GE(now.aPieces.size() + 1, before.aPieces.size());
    EXPECT_LE(now.aPieces.size(), before.aPieces.size());
    size_t nMatched = 0, nMoved = 0, nWrongColour = 0;
    for (const SPiece& was : before.aPieces) {
      const auto it = std::find_if(now.aPieces.begin(), now.aPieces.end(),
                                   [&](const SPiece& piece) { return piece.pPrim == was.pPrim; });
      if (it == now.aPieces.end()) continue;
      ++nMatched;
      nMoved += it->afPos != was.afPos;
      std::vector<uint32_t> adwExpected;
      for (uint32_t dwWas : was.adwColour) {
        uint32_t dw = dwWas & 0xFF000000u;
        for (uint32_t dwShift : {0u, 8u, 16u}) dw |= ((dwWas >> dwShift) & 0xFFu) * dwLevel / 255u << dwShift;
        adwExpected.push_back(dw);
      }
      if (it->adwColour != adwExpected && nWrongColour++ == 0) {
        ADD_FAILURE() << std::hex << "first piece of another colour: 0x" << it->adwColour[0] << ", expected 0x"
                      << adwExpected[0] << " (was 0x" << was.adwColour[0] << ")";
      }
    }
    EXPECT_EQ(nMatched, now.aPieces.size());
    EXPECT_EQ(nMoved, 0u);
    EXPECT_EQ(nWrongColour, 0u);
  }
  // A list steps back (into) and forward again (out of): it neither zooms nor moves,
  // darkens over 8 frames by 14 of 255 a frame, stays 112 darker, comes back over 8
  // frames and ends as it was.
  void ExpectDimsInPlace(CListPlate& list, uint64_t qwInto, uint64_t qwOutOf) {
    const SQueued before = Queued(list);
    ASSERT_FALSE(before.bZoom);
    ASSERT_GT(before.aPieces.size(), 100u);  // the frame, the rows' plates and their text
    Frame(qwInto);
    for (int32_t f = 1; f <= 8; ++f) {
      ExpectDimmedAt(before, Queued(list), 255u - 14u * static_cast<uint32_t>(f), "dimming", f);
      if (f < 8) Frame();
    }
    EXPECT_EQ(list.m_nState, 6);  // dimmed
    for (int32_t f = 0; f < 20; ++f) Frame();
    ExpectDimmedAt(before, Queued(list), 143u, "dimmed", 28);

    Frame(qwOutOf);
    for (int32_t f = 1; f <= 8; ++f) {
      ExpectDimmedAt(before, Queued(list), 143u + 14u * static_cast<uint32_t>(f), "undimming", f);
      if (f < 8) Frame();
    }
    EXPECT_EQ(list.m_nState, 2);
  }
};

TEST_F(SnSelDrawTest, TheBattleListDimsInPlaceBehindTheScenarioList) {
  // Twelve battles: the list scrolls, so its scroll marks dim with it.
  Available({0, 1, 3, 6, 7, 8, 10, 13, 15, 18, 19, 22, 23, 24, 25});
  Start(22);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  ASSERT_TRUE(m_Routine.m_BattleList.HasScrollMarks());
  ExpectDimsInPlace(m_Routine.m_BattleList, kDecide, kBack);
  m_Routine.Release();
}

TEST_F(SnSelDrawTest, TheScenarioListDimsInPlaceBehindTheDifficultyPanel) {
  Available({22, 23, 24, 25});
  Start(22);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  Frame(kDecide);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kScenarioList, m_Routine.m_ScenarioList));
  ExpectDimsInPlace(m_Routine.m_ScenarioList, kDecide, kBack);
  m_Routine.Release();
}

}  // namespace
