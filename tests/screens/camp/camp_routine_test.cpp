// The camp's routine and top menu through the screen harness's frames: the music, the
// horse entry's availability, backing out, the cursor after each page, the quit flag in
// every mode, a missing texture pack, the release back to the heap's baseline and the
// backdrop's glows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "actor/interface_act_mgr.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"
#include "tests/screens/camp/camp_fixture.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/widgets/widget_cycle.h"
#include "platform/clock.h"

namespace camp_test {
namespace {

// Drives the camp routine frame by frame with scripted keys and compares the recorded music,
// sounds, fades, heap and result code with fixed values. The fixture tests set up the game data
// first, call Init, wait until the top menu takes input, and then send keys. A test that calls
// Release itself clears m_bInit afterwards, because that flag marks a routine still to be
// released. One test hands control to the routine's own Run loop instead of stepping it. The last
// two tests use no fixture and check the glow function and the atlas table directly.
TEST_F(CampTest, OpeningStopsPlayingMusicRequestsTrack32AndUnlocksIt) {
  std::memset(GetGameData()->m_Settings.m_abyMusicUnlock, 0, sizeof(GetGameData()->m_Settings.m_abyMusicUnlock));
  // The copy is taken after the unlock bits are cleared and before Init. A bit that was already
  // set would let the comparison below pass without the routine unlocking anything.
  CGameData expected = *GetGameData();
  expected.UnlockMusic(kCampMusicTrack);
  m_Music.m_bPlaying = true;
  Init();
  EXPECT_EQ(m_Music.m_adwStops, (std::vector<uint32_t>{200}));
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{kCampMusicTrack}));
  EXPECT_TRUE(m_Music.m_bLoop);
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), expected.GetImage(), kGameDataImageSize), 0)
      << "the game data changes only in the track's unlock bit";
  ASSERT_FALSE(m_Fade.m_aStarts.empty());
  EXPECT_EQ(m_Fade.m_aStarts.back().nDirection, 0);
  EXPECT_FLOAT_EQ(m_Fade.m_aStarts.back().fSeconds, 0.25f);

  // Every opening sets the bit again, and nothing playing is not stopped.
  R().Release();
  m_bInit = false;
  std::memset(GetGameData()->m_Settings.m_abyMusicUnlock, 0, sizeof(GetGameData()->m_Settings.m_abyMusicUnlock));
  // A fresh recorder has no logged stops and nothing playing, so an empty stop list afterwards
  // belongs to the second opening alone.
  m_Music = CCampMusic();
  m_pBox = std::make_unique<CCampBox>();
  Init();
  EXPECT_TRUE(m_Music.m_adwStops.empty());
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), expected.GetImage(), kGameDataImageSize), 0);
}

TEST_F(CampTest, WithoutAHorseTheHorseEntryIsDisabledAndTheCursorStaysOnOfficers) {
  Available({10});
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  EXPECT_EQ(R().m_byHorseEnabled, 0);
  EXPECT_EQ(R().m_Command.m_aItem[1].m_byEnabled, 0);
  EXPECT_EQ(GetButtonGuide()->m_dwText, CCampRoutine::kTopGuideText);
  // Drops the sounds of the opening so that the exact list below holds just the two cursor
  // presses.
  m_Sounds.m_adwIds.clear();
  Press(kKeyDown);
  Step();
  Press(kKeyUp);
  // The state is read straight after Press, so Press itself runs the frame that handles the key.
  EXPECT_EQ(R().m_dwCursor, 0u);
  EXPECT_EQ(R().m_Command.m_anCursor[0], 0);
  // Both presses leave the cursor on 0, yet each still plays sound 1.
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1, 1}));
  Step();
  Press(kKeyReturn);
  EXPECT_EQ(m_Sounds.m_adwIds.back(), 2u);
  // StepUntil returns 0 when the condition was not met within its frame limit, hence the
  // comparison with 0.
  ASSERT_NE(StepUntil([&] { return R().m_dwMode == CCampRoutine::kModeOfficer; }), 0u);
}

TEST_F(CampTest, BackFadesMusicAndPictureAndEndsWithResult0OnceTheMenuHasClosed) {
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  // With both logs emptied here, the single sound and the single fade below can come only from the
  // Escape press.
  m_Sounds.m_adwIds.clear();
  m_Fade.m_aStarts.clear();
  Press(kKeyEscape);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{3}));
  EXPECT_EQ(m_Music.m_adwStops.back(), 200u);
  ASSERT_EQ(m_Fade.m_aStarts.size(), 1u);
  EXPECT_EQ(m_Fade.m_aStarts[0].nDirection, 1);
  EXPECT_FLOAT_EQ(m_Fade.m_aStarts[0].fSeconds, 0.25f);
  EXPECT_EQ(R().m_Command.m_anCursor[0], CCommand::kNoCursor);
  EXPECT_EQ(GetButtonGuide()->m_nState, kWidgetClosing);
  // Leaving takes several frames: the press starts the fades and the closing, and the routine
  // counts as finished later.
  EXPECT_FALSE(R().IsFinished());
  EXPECT_NE(R().m_Command.m_nState, kWidgetHidden);
  ASSERT_NE(StepUntil([&] { return R().IsFinished(); }), 0u);
  EXPECT_EQ(R().m_Command.m_nState, kWidgetHidden) << "finished only once the command menu has closed";
  EXPECT_EQ(R().m_iResult, CCampRoutine::kResultLeft);
}

TEST_F(CampTest, ReturningPutsTheCursorOnThePageLeft) {
  Available({10});
  // With a horse set in the game data the second entry is enabled, so Down can reach it.
  Horse(3, 100);
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  EXPECT_EQ(R().m_byHorseEnabled, 1);
  Press(kKeyDown);
  EXPECT_EQ(R().m_dwCursor, 1u);
  Step();
  Press(kKeyReturn);
  // Waits until the page takes input before Escape is pressed.
  ASSERT_NE(StepUntil([&] { return R().m_HorsePage.m_dwState == CCampHorsePage::kChoosing; }), 0u);
  Press(kKeyEscape);
  ASSERT_TRUE(TopMenuChoosing());
  EXPECT_EQ(R().m_dwMode, CCampRoutine::kModeTop);
  EXPECT_EQ(R().m_dwCursor, 1u) << "back from the horse page on the horse entry";
  EXPECT_EQ(R().m_Command.m_anCursor[0], 1);

  Press(kKeyUp);
  Step();
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; }), 0u);
  Press(kKeyEscape);
  ASSERT_TRUE(TopMenuChoosing());
  EXPECT_EQ(R().m_dwCursor, 0u) << "back from the officer page on the officer entry";
}

TEST_F(CampTest, TheQuitFlagEndsTheVisitInEveryMode) {
  Available({10});
  // Makes the horse entry selectable; without it the horse case could not leave the top menu.
  Horse(0, 0);
  struct SCase {
    const char* pszMode;
    uint32_t dwMode;
  };
  for (const SCase& c : {SCase{"top menu", CCampRoutine::kModeTop}, SCase{"officer page", CCampRoutine::kModeOfficer},
                         SCase{"horse page", CCampRoutine::kModeHorse}}) {
    SCOPED_TRACE(c.pszMode);
    m_pBox = std::make_unique<CCampBox>();
    // The round before left the flag set, and a routine started with it would already count as
    // finished.
    m_Host.m_bQuit = false;
    Init();
    ASSERT_TRUE(TopMenuChoosing());
    if (c.dwMode != CCampRoutine::kModeTop) {
      if (c.dwMode == CCampRoutine::kModeHorse) {
        Press(kKeyDown);
        Step();
      }
      Press(kKeyReturn);
      ASSERT_NE(StepUntil([&] { return R().m_dwMode == c.dwMode; }), 0u);
      // Goes a few frames into the page, so the flag is raised while the page is running and not
      // on the frame of the mode change.
      Step(5);
    }
    EXPECT_FALSE(R().IsFinished());
    m_Host.m_bQuit = true;
    // No frame runs between raising the flag and this call, so the quit is noticed without another
    // Step.
    EXPECT_TRUE(R().IsFinished());
    EXPECT_EQ(R().m_iResult, CCampRoutine::kResultQuit);
    R().Release();
    m_bInit = false;
  }
  m_Host.m_bQuit = false;
}

TEST_F(CampTest, ACampPackThatCannotBeHadEndsTheCampAtOnceWithResult1) {
  GetLinkDataArchive()->Close();
  CLinkDataWriter writer;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    // Keeps the entries up to id 39 and leaves out the later ones, so the camp's texture pack
    // cannot be loaded.
    if (entry.dwId <= 39) writer.SetPlain(entry.dwId, entry.bytes);
  }
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  // Measured after the archive is open again, so the comparison covers just what Init takes and
  // gives back.
  const size_t nHeapFree = GetGameHeap().GetFreeBytes();
  Init();
  EXPECT_TRUE(R().IsFinished());
  EXPECT_EQ(R().m_iResult, CCampRoutine::kResultFailed);
  EXPECT_EQ(GetCampTexturePack(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), nHeapFree) << "the holder went back";
  Step(2);  // frames of a failed camp do nothing
  R().Release();
  m_bInit = false;
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

TEST_F(CampTest, ReleaseReturnsPackHolderAndSceneToTheHeapsBaseline) {
  Available({10, 11});
  const size_t nHeapFree = GetGameHeap().GetFreeBytes();
  Init();
  EXPECT_NE(GetCampTexturePack(), nullptr);
  EXPECT_NE(GetInterfaceActMgr(), nullptr);
  // Going into the officer page and running some frames means Release has more to undo than a bare
  // opening.
  ASSERT_TRUE(EnterOfficers());
  Step(10);
  R().Release();
  m_bInit = false;
  EXPECT_EQ(GetCampTexturePack(), nullptr);
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), nHeapFree);
  // Release stops the music with 0, while backing out of the menu uses 200.
  EXPECT_EQ(m_Music.m_adwStops.back(), 0u) << "the music stops at once";
  EXPECT_GE(m_Host.m_nServiced, 1);
}

// The visit through the shared frame loop: a sound step double presses keys on set
// frames (into the officer page, out of it, out of the camp).
class CCampKeySteps final : public IRoutineSoundStep {
 public:
  void UpdateFrame() override {
    // Counts first, so the first frame is 1. A key listed for frame 90 goes down on 90 and up on
    // 91.
    ++m_dwFrame;
    plat::input::InputScript& script = plat::input::Script();
    for (const auto& [dwFrame, byKey] : m_aKeys) {
      if (m_dwFrame == dwFrame) script.PressKey(byKey);
      if (m_dwFrame == dwFrame + 1) script.ReleaseKey(byKey);
    }
    // A loop that never ends is stopped through the quit flag.
    if (m_dwFrame == 2000 && m_pHost != nullptr) m_pHost->m_bQuit = true;
  }
  bool IsMovieOpen() override { return false; }
  uint32_t m_dwFrame = 0;
  std::vector<std::pair<uint32_t, uint8_t>> m_aKeys;
  CCampHost* m_pHost = nullptr;
};

TEST_F(CampTest, AVisitThroughTheFrameLoopSeesTheOfficersAndLeavesWithResult0) {
  Available({10});
  Init();
  CCampKeySteps step;
  step.m_aKeys = {{90, kKeyReturn}, {250, kKeyEscape}, {400, kKeyEscape}};
  step.m_pHost = &m_Host;
  // The step is a local object, so the earlier one is put back before this test returns and leaves
  // no dangling pointer behind.
  IRoutineSoundStep* pSaved = GetRoutineSoundStep();
  SetRoutineSoundStep(&step);
  // Closes the scene that is open here before Run takes over the frames; a new one is begun after
  // Run, so the fixture finds a scene open again.
  m_pDevice->EndScene();
  plat::SetVirtualTicksPerRead(1000);  // the loop's frame wait polls the counter
  const int32_t iResult = R().Run();
  plat::SetVirtualTicksPerRead(0);
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  SetRoutineSoundStep(pSaved);
  EXPECT_EQ(iResult, CCampRoutine::kResultLeft);
  EXPECT_GT(step.m_dwFrame, 400u);
  // The last key falls on frame 400, so ending before 500 shows that Escape ended the visit and
  // not the quit flag at 2000.
  EXPECT_LT(step.m_dwFrame, 500u);
  // Decide into the page, the page's open sound... and the two backs.
  EXPECT_EQ(m_Sounds.m_adwIds.front(), 2u);
  EXPECT_EQ(std::count(m_Sounds.m_adwIds.begin(), m_Sounds.m_adwIds.end(), 3u), 2);
  EXPECT_EQ(Page().m_dwSubState, CCampOfficerPage::kLeft);
  EXPECT_EQ(Page().m_dwOfficer, 10u);
}

TEST(CampBackdrop, GlowsPulseWithTheirOwnPeriods) {
  struct SCase {
    uint32_t dwGlow, dwCounter;
    float fHalf;
    uint32_t dwAlpha;
  };
  // Glow 0: t = (c mod 10) / 10; glow 1: t = (c mod 12) / 15, never a whole period.
  const SCase aCases[] = {{0, 0, 64.0f, 8},   {0, 10, 64.0f, 8},  {0, 5, 64.0f, 8},  {0, 3, 64.0f + 8.0f * 0.9510565f, 12},
                          {1, 0, 64.0f, 8},   {1, 12, 64.0f, 8},  {1, 15, 64.0f + 8.0f * 0.9510565f, 12}, {1, 6, 64.0f + 8.0f * 0.5877853f, 10}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << "glow " << c.dwGlow << " counter " << c.dwCounter);
    float fHalf = 0.0f;
    uint32_t dwAlpha = 0;
    CCampRoutine::GetGlowLook(c.dwGlow, c.dwCounter, &fHalf, &dwAlpha);
    // The expected sizes follow 64 + 8 * sin(2 * pi * t). Glow 1 at counter 15 gives 15 mod 12 =
    // 3, t = 3 / 15 = 0.2 and a sine of 0.951, so about 71.61. Glow 0 at counter 5 gives t = 0.5,
    // a sine of 0 and so 64.
    EXPECT_NEAR(fHalf, c.fHalf, 1e-4f);
    EXPECT_EQ(dwAlpha, c.dwAlpha);
  }
}

TEST(CampAtlas, WeaponPicturesStopBeforeTheMovieThumbnails) {
  ASSERT_NE(GetCampWeaponPicture(0), nullptr);
  EXPECT_EQ(GetCampWeaponPicture(0)->wPage, 3);
  // Picture 122 is atlas entry 129, an offset of 7, so picture 123 would be entry 130, where the
  // lookup has to return null.
  EXPECT_EQ(GetCampWeaponPicture(122)->wId, 129);
  EXPECT_EQ(GetCampWeaponPicture(122)->wPage, 43);
  EXPECT_EQ(GetCampWeaponPicture(122)->wY, 336);
  EXPECT_EQ(GetCampWeaponPicture(123), nullptr) << "entry 130 is the first movie thumbnail";
  EXPECT_EQ(GetCampWeaponPicture(173), nullptr);
  EXPECT_EQ(g_CampAtlas[kCampAtlasLocked].wPage, 44);
  // The cells are 184 by 120 in rows of 11. Cell 170 is column 5 of row 15, which puts it at x 920
  // and y 1800.
  EXPECT_EQ(g_CampAtlas[kCampAtlasLocked].wX, 184 * (170 % 11));
  EXPECT_EQ(g_CampAtlas[kCampAtlasLocked].wY, 120 * (170 / 11));
  // Each entry's id equals its index, so an entry inserted or moved without renumbering fails
  // here.
  for (uint32_t e = 0; e < kCampAtlasEntryCount; ++e) EXPECT_EQ(g_CampAtlas[e].wId, e);
}

}  // namespace
}  // namespace camp_test
