// The title menu: its entry list and cursor, the continue panel's values from a saved
// battle, the ring and flare layouts, and the screen's states driven frame by frame on
// the sample title sheet: idle timeout, choices, the overwrite question, the campaign
// sub-menu, quit, and a sheet that cannot be read, which the player may go on without.
#include "screens/title/title_routine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/game_data_notice.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "screens/screen_music.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/widgets/message_box.h"

namespace {

// Table-driven tests first check the title's plain functions, which turn a save, a frame number or
// a cursor into lists and coordinates without needing a device. The fixture tests then run the
// whole screen: a title sheet is written to the archive, Init takes the address of the arguments,
// and each Frame sets the input masks before calling Update and Draw. Results come back in two
// places, m_iResult on the screen and chosenState in the arguments. The game data, message box,
// music and archive are global, so SetUp and TearDown put them in place and restore or close them
// around each test.
constexpr float kTitlePiF = 3.14159265358979f;

// A game data whose interim save holds a battle of the given flow mode.
void SetInterimSave(CGameData* pData, int32_t iMode) {
  CGameFlow flow;
  flow.m_iMode = iMode;
  // The save keeps the flow as raw bytes, so a whole CGameFlow is copied in. Only the mode is
  // chosen here; the other fields keep the values a new CGameFlow has. The save counts only once
  // it is marked valid.
  std::memcpy(pData->m_InterimSave.m_abyFlow, &flow, sizeof(flow));
  pData->m_InterimSave.SetValid(true);
}

TEST(TitleEntryListTest, EntriesAndCursorFollowTheInterimSaveAndThePreviousState) {
  struct Case {
    const char* pszName;
    int32_t iSaveMode;  // 0: no interim save
    int32_t iPrevious;
    int32_t iCount, iFirst, iContinueTarget, iCursorEntry;
  };
  // A valid save puts kTitleContinue in front, so the count goes from 7 to 8. The continue target
  // is 10 for save mode 2, 11 for any other mode tried here, such as 9, and 12 without a save.
  // With a save the cursor starts on continue after states 0 and 3, but after 4, 5 and 7 it stays
  // on the entry the player came from.
  const Case kCases[] = {
      {"attract, no save", 0, 0, 7, kTitleStory, 12, kTitleStory},
      {"after a campaign", 0, 2, 7, kTitleStory, 12, kTitleStory},
      {"after free mode", 0, 3, 7, kTitleStory, 12, kTitleFree},
      {"after a resumed campaign", 0, 10, 7, kTitleStory, 12, kTitleStory},
      {"after a resumed free battle", 0, 11, 7, kTitleStory, 12, kTitleFree},
      {"after the options", 0, 7, 7, kTitleStory, 12, kTitleOptions},
      {"saved campaign battle, from free mode", 2, 3, 8, kTitleContinue, 10, kTitleContinue},
      {"saved free battle, from the attract loop", 3, 0, 8, kTitleContinue, 11, kTitleContinue},
      {"saved battle, from challenge", 3, 4, 8, kTitleContinue, 11, kTitleChallenge},
      {"saved battle, from the camp", 2, 5, 8, kTitleContinue, 10, kTitleCamp},
      {"saved battle, from the options", 2, 7, 8, kTitleContinue, 10, kTitleOptions},
      {"odd play mode counts as free", 9, 0, 8, kTitleContinue, 11, kTitleContinue},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    // Each case gets new game data, so a save made for one case cannot reach the next.
    auto pData = std::make_unique<CGameData>();
    if (c.iSaveMode != 0) SetInterimSave(pData.get(), c.iSaveMode);
    const S_TITLE_ENTRY_LIST list = BuildTitleEntryList(*pData, c.iPrevious);
    EXPECT_EQ(list.iCount, c.iCount);
    EXPECT_EQ(list.aiEntry[0], c.iFirst);
    EXPECT_EQ(list.aiEntry[list.iCount - 1], kTitleQuit);
    EXPECT_EQ(list.iContinueTarget, c.iContinueTarget);
    // iCursor is an index into aiEntry, not an entry's own number; the two differ as soon as
    // continue is put in front.
    EXPECT_EQ(list.aiEntry[list.iCursor], c.iCursorEntry);
  }
}

TEST(TitleContinueValuesTest, SavedValuesOutsideTheirRangesAreHidden) {
  struct Case {
    const char* pszName;
    int32_t iMode, iScenario, iDifficulty;
    uint32_t dwLimit, dwFrame;
    int32_t iP1, iP2;
    int32_t iWantMode, iWantCell, iWantDifficulty, iWantTime, iWantP1, iWantP2;
  };
  // Each value has its own mark for hidden: cell -1, difficulty 5, officer 41. Play modes other
  // than 2 read as 1. The time left is the limit minus the frame, 36000 - 600 = 35400, and stops
  // at 0 when the frame is past the limit, where 100 - 101 in unsigned numbers would wrap to a
  // huge value.
  const Case kCases[] = {
      {"campaign battle", 2, 3, 4, 36000, 600, 5, 41, 0, 2, 4, 35400, 5, 41},
      {"free battle, two players", 3, 49, 0, 36000, 0, 0, 40, 1, 23, 0, 36000, 0, 40},
      {"unknown play mode", 7, 0, 2, 100, 0, 1, 2, 1, 0, 2, 100, 1, 2},
      {"scenario past the table", 2, 50, 1, 100, 0, 1, 2, 0, -1, 1, 100, 1, 2},
      {"negative scenario and difficulty", 2, -1, -1, 100, 0, 1, 2, 0, -1, 5, 100, 1, 2},
      {"difficulty past 4", 2, 0, 5, 100, 0, 1, 2, 0, 0, 5, 100, 1, 2},
      {"counter past the limit", 2, 0, 0, 100, 101, 1, 2, 0, 0, 0, 0, 1, 2},
      {"officers from 41 up hidden", 2, 0, 0, 100, 0, 41, 977, 0, 0, 0, 100, 41, 41},
      {"negative officer hidden", 2, 0, 0, 100, 0, -3, 0, 0, 0, 0, 100, 41, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    auto pData = std::make_unique<CGameData>();
    CGameFlow flow;
    flow.m_iMode = c.iMode;
    flow.m_iScenario = c.iScenario;
    flow.m_iDifficulty = c.iDifficulty;
    flow.m_aiCharacterId[0] = c.iP1;
    flow.m_aiCharacterId[1] = c.iP2;
    std::memcpy(pData->m_InterimSave.m_abyFlow, &flow, sizeof(flow));
    S_GAME_MODE_IMAGE mode{};
    mode.m_dwTimeLimit = c.dwLimit;
    mode.m_dwFrame = c.dwFrame;
    // The time values are not part of the flow; they sit in the rules bytes, at the offset of the
    // game mode's image.
    std::memcpy(pData->m_InterimSave.m_abyRules + kGameModeImageOffset, &mode, sizeof(mode));
    pData->m_InterimSave.SetValid(true);

    const S_TITLE_CONTINUE_VALUES v = ReadTitleContinueValues(*pData);
    EXPECT_EQ(v.iMode, c.iWantMode);
    EXPECT_EQ(v.iStageCell, c.iWantCell);
    EXPECT_EQ(v.iDifficulty, c.iWantDifficulty);
    EXPECT_EQ(v.iTimeLeft, c.iWantTime);
    EXPECT_EQ(v.aiOfficer[0], c.iWantP1);
    EXPECT_EQ(v.aiOfficer[1], c.iWantP2);
    // The second player's flag follows from the officer: 41, the hidden mark, means that there is
    // no second player to show.
    EXPECT_EQ(v.bySecondPlayer, c.iWantP2 < 41 ? 1 : 0);
  }
}

// The ellipse point of an angle fraction with the radii.
void ExpectOnEllipse(const S_TITLE_RING_PLATE& plate, float a, float fRx, float fRy) {
  EXPECT_NEAR(plate.fAngle, 2.0f * kTitlePiF * a, 1e-4f);
  EXPECT_NEAR(plate.fX, 90.0f + fRx * std::sin(2.0f * kTitlePiF * a), 0.02f);
  EXPECT_NEAR(plate.fY, 450.0f - fRy * std::cos(2.0f * kTitlePiF * a), 0.02f);
}

TEST(TitleRingLayoutTest, PlatesAtRestHalfwayThroughAStepAndWhileOpening) {
  // At rest: every slot at its own values, the selected plate shows its second image.
  S_TITLE_RING_LAYOUT rest = LayOutTitleRing(CTitleRoutine::kShown, 0, 1, 2, 7);
  // The three tables list slots 0 to 6 along the ring. Slot 3 is the selected place, and slots 0
  // and 6 have alpha 0, so plates enter and leave the ring unseen.
  const float kAngle[7] = {0.0f, 0.07f, 0.105f, 0.162f, 0.24f, 0.32f, 0.5f};
  const float kSize[7] = {0.6f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.5f};
  const float kAlpha[7] = {0.0f, 0.6f, 0.85f, 1.0f, 0.85f, 0.5f, 0.0f};
  for (int32_t s = 0; s < 7; ++s) {
    SCOPED_TRACE(s);
    ExpectOnEllipse(rest.aPlate[s], kAngle[s], 400.0f, 358.0f);
    EXPECT_NEAR(rest.aPlate[s].fHalfDiagonal, 180.0f * kSize[s], 1e-3f);
    EXPECT_NEAR(rest.aPlate[s].fAlpha0, s == 3 ? 0.0f : 255.0f * kAlpha[s], 1e-3f);
    EXPECT_NEAR(rest.aPlate[s].fAlpha1, s == 3 ? 255.0f : 0.0f, 1e-3f);
    // Slot 3 shows the entry under the cursor, and the others count from it round the list. With
    // the cursor at 2, slot 3 gives 2 and slot 0 gives (2 + 0 - 3 + 7) % 7 = 6; adding 7 keeps the
    // sum from going negative.
    EXPECT_EQ(rest.aPlate[s].iListIndex, (2 + s - 3 + 7) % 7);
  }
  EXPECT_FALSE(rest.bHighlight);

  // Halfway through a down step: each slot halfway from slot + 1's values to its own.
  S_TITLE_RING_LAYOUT down = LayOutTitleRing(CTitleRoutine::kStepping, 7, 1, 3, 7);
  // Frame 7 is the middle of the 14-frame step. Slot 3 lies between slot 4's 0.24 and its own
  // 0.162, at 0.201. Its alpha is the mean of 0.85 and 1.0, 0.925, shared equally by the two
  // images while the highlight passes over.
  ExpectOnEllipse(down.aPlate[3], (0.24f + 0.162f) / 2, 400.0f, 358.0f);
  EXPECT_NEAR(down.aPlate[3].fAlpha0, 255.0f * 0.925f * 0.5f, 1e-2f);
  EXPECT_NEAR(down.aPlate[3].fAlpha1, 255.0f * 0.925f * 0.5f, 1e-2f);
  EXPECT_NEAR(down.aPlate[2].fAlpha1, 255.0f * 0.925f * 0.5f, 1e-2f) << "slot 2 came from slot 3";
  EXPECT_NEAR(down.aPlate[4].fAlpha1, 0.0f, 1e-3f);
  ExpectOnEllipse(down.aPlate[6], 0.5f, 400.0f, 358.0f);  // clamped neighbour
  ASSERT_TRUE(down.bHighlight);
  EXPECT_NEAR(down.fHighlightHalf, 256.0f, 1e-3f);
  EXPECT_NEAR(down.fHighlightX, 90.0f + 400.0f * std::sin(0.8922f), 1e-2f);
  EXPECT_NEAR(down.fHighlightY, 450.0f - 358.0f * std::cos(0.8922f), 1e-2f);

  // An up step comes from slot - 1; slot 4 then gives up the highlight.
  S_TITLE_RING_LAYOUT up = LayOutTitleRing(CTitleRoutine::kStepping, 7, 0, 3, 7);
  // The direction argument is 0 for up and 1 for down. Slot 3 now comes from slot 2, so its angle
  // is (0.105 + 0.162) / 2 = 0.1335. Slot 0 has no slot before it and stays where it is, as slot 6
  // does on a down step.
  ExpectOnEllipse(up.aPlate[3], (0.105f + 0.162f) / 2, 400.0f, 358.0f);
  EXPECT_GT(up.aPlate[4].fAlpha1, 0.0f);
  EXPECT_NEAR(up.aPlate[2].fAlpha1, 0.0f, 1e-3f);
  ExpectOnEllipse(up.aPlate[0], 0.0f, 400.0f, 358.0f);

  // Opening, halfway: e = sin(pi/4), offset floor(8e) - 7 brought into the list, the
  // radii grown by cos(pi/4), alphas scaled by e and no plate highlighted.
  S_TITLE_RING_LAYOUT open = LayOutTitleRing(CTitleRoutine::kOpening, 24, 1, 0, 7);
  const float e = std::sin(kTitlePiF / 4.0f);
  // The opening turns the ring through eight places. At the middle e is about 0.707, so 8e is
  // 5.657: the whole part 5 chooses the entries, and the fraction 0.657 places slot 3 between slot
  // 4's angle and its own.
  const float fr = 8.0f * e - std::floor(8.0f * e);
  // The radii start at twice their size and shrink to their own as the ring opens. Here the factor
  // is about 1.707, so the horizontal radius is 683 instead of 400.
  const float fR = 1.0f + std::cos(kTitlePiF / 4.0f);
  ExpectOnEllipse(open.aPlate[3], 0.24f + (0.162f - 0.24f) * fr, 400.0f * fR, 358.0f * fR);
  EXPECT_EQ(open.aPlate[3].iListIndex, 5) << "offset 5 - 7 = -2, plus the count";
  EXPECT_NEAR(open.aPlate[3].fAlpha0, 255.0f * (0.85f + (1.0f - 0.85f) * fr) * e, 1e-2f);
  EXPECT_NEAR(open.aPlate[3].fAlpha1, 0.0f, 1e-3f);
  // The last opening frame: slot 3 almost at rest, showing the entry under the cursor.
  S_TITLE_RING_LAYOUT last = LayOutTitleRing(CTitleRoutine::kOpening, 47, 1, 0, 7);
  // On frame 47 of 48, 8e is about 7.996, so the offset is 7 - 7 = 0 and the fraction is almost 1.
  // The angle is therefore checked with a wide tolerance and not as an exact rest position.
  EXPECT_NEAR(last.aPlate[3].fAngle, 2.0f * kTitlePiF * 0.162f, 0.02f);
  EXPECT_EQ(last.aPlate[3].iListIndex, 0);
}

TEST(TitleFlareTest, StrengthFallsToZeroAtTheCornerAndTheLightTravelsWithTheFirstLayer) {
  // The strength is 1 at the middle of the 1280 x 720 screen and 0 at its corners. Points further
  // out are held at 0, so sizes and alphas scaled by it cannot go negative.
  EXPECT_FLOAT_EQ(FlareStrength(640.0f, 360.0f), 1.0f);
  EXPECT_EQ(FlareStrength(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(FlareStrength(1280.0f, 720.0f), 0.0f);
  EXPECT_EQ(FlareStrength(-500.0f, 177.0f), 0.0f) << "never below 0";

  const S_TITLE_FLARE start = LayOutTitleFlare(0);
  EXPECT_FLOAT_EQ(start.fLightX, 848.0f);
  EXPECT_FLOAT_EQ(start.fLightY, 177.0f);
  const float k = FlareStrength(848.0f, 177.0f);
  EXPECT_NEAR(start.afX[0], 848.0f, 1e-3f);
  // The layers lie on a line from the light through the screen's centre. The seventh is the
  // light's mirror image, at (432, 543) for a light at (848, 177).
  EXPECT_NEAR(start.afX[6], 1280.0f - 848.0f, 1e-3f) << "t = 1 is the mirrored point";
  EXPECT_NEAR(start.afY[6], 720.0f - 177.0f, 1e-3f);
  EXPECT_NEAR(start.afHalf[1], 128.0f * 3.0f * k, 1e-3f);
  // The product is cut to a whole number, not rounded, and the expected value has to be cut in the
  // same way.
  EXPECT_EQ(start.adwAlpha[3], static_cast<uint32_t>(0x40 * k));

  // Below -384 the light comes back 2,048 units to the right.
  const S_TITLE_FLARE late = LayOutTitleFlare(9000);
  // 848 - 2048 * 9000 / 12600 is about -614.9, which is below -384, so 2048 is added and the light
  // stands at about 1433.1.
  EXPECT_NEAR(late.fLightX, 848.0f - 2048.0f * 9000.0f / 12600.0f + 2048.0f, 1e-2f);
}

// --- the screen on the sample title sheet ------------------------------------------------------

class CMusicDouble final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool bLoop, float fVolume) override {
    m_dwTrack = dwTrack;
    m_bLoop = bLoop;
    m_fVolume = fVolume;
    m_bPlaying = true;
    ++m_nRequests;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_dwLastFade = dwFadeMs;
    ++m_nStops;
    // With the hold set, the track goes on playing after Stop, as one that is still fading out
    // would. A test can then watch the screen wait and end the track itself by clearing
    // m_bPlaying.
    if (!m_bHoldAfterStop) m_bPlaying = false;
  }
  bool IsPlaying() override { return m_bPlaying; }

  uint32_t m_dwTrack = 0;
  bool m_bLoop = false;
  float m_fVolume = 0.0f;
  bool m_bPlaying = false;
  bool m_bHoldAfterStop = false;
  int32_t m_nRequests = 0;
  int32_t m_nStops = 0;
  uint32_t m_dwLastFade = 99999;
};

class TitleRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // The game data is one global object that these tests overwrite, so a full copy is kept and
    // written back in TearDown.
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    *GetGameData() = CGameData();
    RegisterScreenMusic(&m_Music);
    ResetInputRecords();
    CMessageBox::Create();
  }
  void TearDown() override {
    CMessageBox::Destroy();
    // The music double is a member and is destroyed after TearDown, so the global registration
    // must let go of it here.
    RegisterScreenMusic(nullptr);
    ResetInputRecords();
    *GetGameData() = *m_SavedData;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  void WriteTitleSheet(bool bDamaged = false) {
    CLinkDataWriter writer;
    std::vector<uint8_t> abyPack = tools::BuildSampleAtlasPack(g_TitleAtlas, 3);
    // The damaged sheet is the first half of a good one.
    if (bDamaged) abyPack.resize(abyPack.size() / 2);
    writer.SetPlain(kTitlePackFileId, abyPack);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  // One frame with player 1's masks.
  void Frame(uint64_t qwPressed = 0, uint64_t qwHeld = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    // A button that has just been pressed is also held, so a press always sets both masks. Repeat
    // is a mask of its own and is not filled in from the others.
    input.held = qwHeld | qwPressed;
    input.repeat = qwRepeat;
    m_Title.Update();
    m_Title.Draw();
  }
  // Frames without input until the screen reaches the state (at most n frames).
  bool RunUntil(int32_t iState, int32_t n = 400) {
    // The state is tested before each frame, so a screen that is already in the wanted state runs
    // no frame at all. Callers that need time to pass must call Frame themselves.
    for (int32_t i = 0; i < n && m_Title.m_iState != iState; ++i) Frame();
    return m_Title.m_iState == iState;
  }
  void MoveTo(int32_t iEntry) {
    // Moves down one entry at a time. Eight tries are enough to go once round the longest list.
    for (int32_t i = 0; i < 8 && m_Title.m_List.aiEntry[m_Title.m_List.iCursor] != iEntry; ++i) {
      // The ring is moved by the held mask, whereas the campaign sub-menu and the message box are
      // moved by the repeat mask.
      Frame(0, InputBit(12));
      ASSERT_TRUE(RunUntil(CTitleRoutine::kMenu));
      // the ring steps for 14 frames before the menu acts again
      for (int32_t k = 0; k < 16; ++k) Frame();
    }
    ASSERT_EQ(m_Title.m_List.aiEntry[m_Title.m_List.iCursor], iEntry);
  }
  void StartAtMenu(int32_t iPrevious = 0) {
    m_Args.previousState = iPrevious;
    m_Args.skipIntro = true;
    // The screen gets the address of m_Args and writes chosenState there when it leaves, so the
    // arguments have to live as long as the screen runs.
    m_Title.Init(&m_Args);
    ASSERT_NE(m_Title.m_pPack, nullptr);
    ASSERT_TRUE(RunUntil(CTitleRoutine::kMenu));
  }

  // The draws the last frames made.
  uint32_t TitleDraws() const {
    uint32_t n = 0;
    // All four draw calls are added up, so a picture counts whichever one it uses. The log must be
    // cleared just before the frame of interest, or earlier frames are counted too.
    for (plat::GfxCall eCall : {plat::GfxCall::DrawPrimitive, plat::GfxCall::DrawIndexedPrimitive,
                                plat::GfxCall::DrawPrimitiveUP, plat::GfxCall::DrawIndexedPrimitiveUP}) {
      n += CountCalls(eCall);
    }
    return n;
  }

  CTitleRoutine m_Title;
  S_TITLE_ARGS m_Args;
  CMusicDouble m_Music;
  std::unique_ptr<CGameData> m_SavedData;
};

TEST_F(TitleRoutineTest, IdleFramesEndThePressStartPageAndAnyHeldBitRestartsTheCount) {
  WriteTitleSheet();
  m_Args.skipIntro = false;
  m_Title.Init(&m_Args);
  EXPECT_EQ(m_Title.m_iResult, 1);
  ASSERT_TRUE(RunUntil(CTitleRoutine::kPressStart, 5));
  EXPECT_EQ(m_Music.m_nRequests, 0) << "the press-start page is silent";
  for (int32_t i = 0; i < 1000; ++i) Frame();
  // Without a restart of the count here, the 1000 idle frames before and the 1198 after would
  // together be far past the limit, and the page would have ended.
  Frame(0, InputBit(40));  // a bit the title never reads
  for (int32_t i = 0; i < 1198; ++i) Frame();
  EXPECT_EQ(m_Title.m_iState, CTitleRoutine::kPressStart) << "1,199 idle frames since the held bit";
  Frame();
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  EXPECT_TRUE(m_Title.IsFinished()) << "no fade runs here and the music has stopped";
  EXPECT_EQ(m_Title.m_iResult, 1);
  m_Title.Release();
  EXPECT_EQ(m_Title.m_pPack, nullptr);
  EXPECT_EQ(m_Music.m_dwLastFade, 0u) << "the release stops the music at once";
}

TEST_F(TitleRoutineTest, IdleTimeoutAlsoRunsInTheMenu) {
  WriteTitleSheet();
  StartAtMenu();
  EXPECT_EQ(m_Music.m_dwTrack, 25u);
  EXPECT_TRUE(m_Music.m_bLoop);
  EXPECT_FLOAT_EQ(m_Music.m_fVolume, 0.563f);
  // The loop stops as soon as the screen leaves the menu, so only the last few frames of the exit
  // remain for RunUntil.
  for (int32_t i = 0; i < 1200 && m_Title.m_iState == CTitleRoutine::kMenu; ++i) Frame();
  ASSERT_TRUE(RunUntil(CTitleRoutine::kFinished, 3));
  EXPECT_EQ(m_Title.m_iResult, 1);
  m_Title.Release();
}

TEST_F(TitleRoutineTest, StoryWithoutASaveSlotStartsANewCampaignOnceFadeAndMusicHaveEnded) {
  WriteTitleSheet();
  // 20 means that no slot was used, so story starts a campaign at once. A slot such as 3 opens the
  // sub-menu instead.
  GetGameData()->m_dwLastSlot = 20;
  StartAtMenu(2);
  m_Music.m_bHoldAfterStop = true;
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntil(CTitleRoutine::kLeaving, 3));
  EXPECT_EQ(m_Title.m_iSubMenuState, CTitleRoutine::kHidden);
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(m_Title.m_iState, CTitleRoutine::kLeaving) << "the music still plays";
  EXPECT_EQ(m_Args.chosenState, 0) << "nothing is written before the screen leaves";
  // The fade has had 30 frames to end, so the music was the one thing the screen still waited for.
  // One frame after it stops, the choice is written.
  m_Music.m_bPlaying = false;
  Frame();
  EXPECT_TRUE(m_Title.IsFinished());
  EXPECT_EQ(m_Title.m_iResult, 0);
  EXPECT_EQ(m_Args.chosenState, 2);
  m_Title.Release();
}

TEST_F(TitleRoutineTest, CampaignSubMenuOpensOnLoadAndWraps) {
  WriteTitleSheet();
  GetGameData()->m_dwLastSlot = 3;
  StartAtMenu(2);
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntil(CTitleRoutine::kSubMenu, 3));
  // With a used slot the sub-menu opens on 1, load, which leads to state 9 at the end of this
  // test.
  EXPECT_EQ(m_Title.m_iCampaignChoice, 1);
  // Twelve frames let the sub-menu finish opening before its state is checked and its choice is
  // moved.
  for (int32_t i = 0; i < 12; ++i) Frame();
  ASSERT_EQ(m_Title.m_iSubMenuState, CTitleRoutine::kShown);
  // There are only two choices, so a step in either direction from one reaches the other.
  Frame(0, 0, InputBit(14));  // right from 1 wraps to 0
  EXPECT_EQ(m_Title.m_iCampaignChoice, 0);
  Frame(0, 0, InputBit(13));  // left from 0 wraps to 1
  EXPECT_EQ(m_Title.m_iCampaignChoice, 1);
  Frame(InputBit(2));  // cancel: back to the menu
  EXPECT_EQ(m_Title.m_iState, CTitleRoutine::kMenu);
  EXPECT_EQ(m_Title.m_iSubMenuState, CTitleRoutine::kClosing);
  // The closing animation needs time to end before the sub-menu is opened again.
  for (int32_t i = 0; i < 10; ++i) Frame();
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntil(CTitleRoutine::kSubMenu, 3));
  for (int32_t i = 0; i < 12; ++i) Frame();
  Frame(InputBit(3));  // load
  ASSERT_TRUE(RunUntil(CTitleRoutine::kFinished, 5));
  EXPECT_EQ(m_Args.chosenState, 9);
  m_Title.Release();
}

TEST_F(TitleRoutineTest, StoryOverASavedBattleAsksFirstAndNoReturnsToTheMenu) {
  WriteTitleSheet();
  SetInterimSave(GetGameData(), 3);
  GetGameData()->m_dwLastSlot = 20;
  StartAtMenu(0);
  ASSERT_EQ(m_Title.m_List.aiEntry[m_Title.m_List.iCursor], kTitleContinue);
  // The panel may still be opening when the menu is reached, so either state is accepted.
  EXPECT_EQ(m_Title.m_iContinueState == CTitleRoutine::kShown || m_Title.m_iContinueState == CTitleRoutine::kOpening,
            true);
  MoveTo(kTitleStory);
  EXPECT_NE(m_Title.m_iContinueState, CTitleRoutine::kShown) << "leaving the continue entry closes its panel";
  // Kept so that the check after No can show that the menu's music was not started a second time.
  const int32_t nRequests = m_Music.m_nRequests;
  Frame(InputBit(3));
  ASSERT_EQ(m_Title.m_iState, CTitleRoutine::kOverwriteWarning);
  Frame();
  CMessageBox* pBox = GetMessageBox();
  ASSERT_NE(pBox, nullptr);
  EXPECT_EQ(pBox->m_nAnswer, CMessageBox::kWaiting);
  // The box is given time to open before the cursor is moved in it.
  for (int32_t i = 0; i < 14; ++i) Frame();
  Frame(0, 0, InputBit(14));  // to "no"
  Frame(InputBit(3));
  // The answer given in the last frame is acted on in this one.
  Frame();
  EXPECT_EQ(m_Title.m_iState, CTitleRoutine::kMenu);
  EXPECT_EQ(m_Music.m_nRequests, nRequests);
  EXPECT_EQ(m_Music.m_nStops, 0) << "no sound change";

  // Yes goes on to the story.
  for (int32_t i = 0; i < 10; ++i) Frame();
  Frame(InputBit(3));
  for (int32_t i = 0; i < 15; ++i) Frame();
  Frame(InputBit(3));  // yes, the cursor rests there
  ASSERT_TRUE(RunUntil(CTitleRoutine::kFinished, 20));
  EXPECT_EQ(m_Args.chosenState, 2);
  m_Title.Release();
}

TEST_F(TitleRoutineTest, ContinueChoosesTheSavedBattlesTarget) {
  WriteTitleSheet();
  SetInterimSave(GetGameData(), 2);
  StartAtMenu(0);
  EXPECT_EQ(m_Title.m_ContinueValues.iMode, 0);
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntil(CTitleRoutine::kFinished, 5));
  EXPECT_EQ(m_Title.m_iResult, 0);
  // A saved campaign battle, mode 2, resumes through state 10; a free battle would use 11.
  EXPECT_EQ(m_Args.chosenState, 10);
  m_Title.Release();
}

TEST_F(TitleRoutineTest, QuitPostsTheCloseMessageAndStaysInTheMenu) {
  WriteTitleSheet();
  StartAtMenu(0);
  Frame(0, InputBit(11));  // up from the first entry wraps to quit
  ASSERT_TRUE(RunUntil(CTitleRoutine::kMenu));
  // Sixteen frames outlast the ring's 14-frame step, during which the menu would not take the
  // press.
  for (int32_t i = 0; i < 16; ++i) Frame();
  ASSERT_EQ(m_Title.m_List.aiEntry[m_Title.m_List.iCursor], kTitleQuit);
  Frame(InputBit(3));
  Frame();
  EXPECT_EQ(m_Title.m_iState, CTitleRoutine::kMenu);
  // 1 is the value Init gives the result, so quitting has not recorded a choice.
  EXPECT_EQ(m_Title.m_iResult, 1);
  plat::MSG msg{};
  // The loop reads the queue to its end and does not stop at the first match, so no message is
  // left over for a later test.
  bool bClose = false;
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) bClose = bClose || msg.message == plat::WM_CLOSE;
  EXPECT_TRUE(bClose);
  m_Title.Release();
}

// The title is where the game comes back to: a player who goes on past a sheet that
// cannot be read gets the menu, without its pictures, and is not asked again in the same
// run; a No (nobody answering) ends the screen.
TEST_F(TitleRoutineTest, YesOnASheetThatCannotBeReadReachesTheMenuAndIsNotAskedAgain) {
  // The player's answer is remembered for the whole run in global state, so it is reset before the
  // first question and again at the end.
  ClearQuitOverGameData();
  // A queue, so that what the frames draw reaches the device's log.
  struct SQueue {
    // A destructor does the cleanup so that the queue is destroyed even when an ASSERT leaves the
    // test early.
    ~SQueue() { CPrimQueue::Destroy(); }
  } queue;
  ASSERT_NE(CPrimQueue::Create(), nullptr);
  WriteTitleSheet();
  StartAtMenu();
  Log().Clear();
  // This frame with a good sheet is the control: it proves that draws do reach the log, without
  // which the later count of 0 would mean nothing.
  Frame();
  EXPECT_GT(TitleDraws(), 0u) << "with its sheet the menu draws its pictures";
  m_Title.Release();
  // The archive is closed before it is written again with the damaged sheet and reopened.
  GetLinkDataArchive()->Close();
  m_Music.m_nRequests = 0;

  WriteTitleSheet(true);
  GetGameData()->m_dwLastSlot = 20;
  m_Args.skipIntro = true;
  plat::ClearMessageBoxRecords();
  // The question comes up inside Init, so its answer has to be queued beforehand.
  plat::QueueMessageBoxAnswer(plat::IDYES);
  m_Title.Init(&m_Args);
  std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("LINKDATA_RU.BIN, запись 28."), std::string::npos) << boxes[0].text;
  EXPECT_EQ(m_Title.m_pPack, nullptr);
  EXPECT_FALSE(m_Title.IsFinished());
  ASSERT_TRUE(RunUntil(CTitleRoutine::kMenu));
  EXPECT_EQ(m_Music.m_nRequests, 1) << "the menu's music plays";
  Log().Clear();
  Frame();
  EXPECT_EQ(TitleDraws(), 0u) << "no picture is drawn without its sheet";
  // The menu takes its choices: story without a save slot starts a new campaign.
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntil(CTitleRoutine::kLeaving, 3));
  m_Music.m_bPlaying = false;
  ASSERT_TRUE(RunUntil(CTitleRoutine::kFinished, 30));
  EXPECT_EQ(m_Title.m_iResult, 0);
  EXPECT_EQ(m_Args.chosenState, 2);
  m_Title.Release();

  // The next visit in the run goes on without asking.
  plat::ClearMessageBoxRecords();
  // No answer is queued this time. If the question did come up, it would be recorded and also end
  // the screen, and the checks below would fail.
  m_Title.Init(&m_Args);
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty()) << "asked once a run";
  EXPECT_FALSE(m_Title.IsFinished());
  EXPECT_TRUE(RunUntil(CTitleRoutine::kMenu));
  m_Title.Release();

  // A new run asks again; nobody answering quits, and the screen ends at once.
  ClearQuitOverGameData();
  m_Music.m_nRequests = 0;
  // With the earlier answer forgotten and none queued, the question counts as answered No.
  m_Title.Init(&m_Args);
  boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  plat::ClearMessageBoxRecords();
  EXPECT_TRUE(HasQuitOverGameData());
  EXPECT_TRUE(m_Title.IsFinished());
  EXPECT_EQ(m_Title.m_iResult, 1);
  EXPECT_EQ(m_Music.m_nRequests, 0);
  // A frame on the finished screen checks that Update and Draw can still be called before Release.
  Frame();
  m_Title.Release();
  ClearQuitOverGameData();
}

}  // namespace
