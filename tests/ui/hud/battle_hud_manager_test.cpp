// The battle HUD manager: which element families it creates, runs, lays out, draws,
// resets and frees under each game mode, read from a recording set of elements; and,
// over the real elements, a heap without room and a full primitive queue.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/hud/battle_hud_elements.h"
#include "ui/hud/battle_hud_manager.h"
#include "ui/hud/battle_message_window.h"
#include "ui/hud/hud_base_info.h"
#include "ui/hud/hud_battle_announce.h"
#include "ui/hud/hud_battle_clock.h"
#include "ui/hud/hud_ko_counter.h"
#include "ui/hud/hud_level_up_banner.h"
#include "ui/hud/hud_officer_panel.h"
#include "ui/hud/hud_player_counter.h"
#include "ui/hud/hud_player_gauge.h"
#include "ui/hud/hud_popup_ring.h"
#include "ui/hud/hud_press_any_button.h"
#include "ui/hud/hud_side_bars.h"
#include "ui/hud/hud_target_gauge.h"
#include "ui/draw/prim_queue.h"

namespace {

// Two fixtures drive the same global HUD functions. The first swaps in a recorder, so a test sets
// the mode words, runs one step and compares the logged calls with a literal list, in which order
// and repeats count as much as content. The second leaves the real elements in place and looks at
// which instances exist, at heap space and at draw calls. Both share the global game mode state,
// where updates and layouts follow the current flag word while draws take their HUD-off, halt and
// battle-over bits from the previous one. Each teardown therefore has to put that global state
// back.
constexpr uint32_t kTwo = kGameModeFlagTwoPlayers;
constexpr uint32_t kDemo = kGameModeFlagDemo;
constexpr uint32_t kChallenge = kGameModeFlagChallenge;
// Bit 21, or 0x200000. Outside the demo it stops updates and layouts when set in the current word,
// and draws when set in the previous word.
constexpr uint32_t kHudOff = 1u << 21;
constexpr uint32_t kHalt = kGameModeFlagHaltAll;
constexpr uint32_t kOver = kGameModeFlagBattleOver;

// Writes one line per call: "Create PopupRing 2p", "Update OfficerPanel 1", "Flush".
class CRecordingHudElements final : public IBattleHudElements {
 public:
  // The player flag is logged as a suffix because it is not the same for all families:
  // BattleAnnounce is created with " 1p" even in a two-player battle.
  void Create(E_BATTLE_HUD_ELEMENT e, bool bTwo) override { Add("Create", e, bTwo ? " 2p" : " 1p"); }
  void Destroy(E_BATTLE_HUD_ELEMENT e) override { Add("Destroy", e, ""); }
  void Reset(E_BATTLE_HUD_ELEMENT e) override { Add("Reset", e, ""); }
  void Update(E_BATTLE_HUD_ELEMENT e, uint32_t i) override { Add("Update", e, " " + std::to_string(i)); }
  void Layout(E_BATTLE_HUD_ELEMENT e, uint32_t i) override { Add("Layout", e, " " + std::to_string(i)); }
  void Draw(E_BATTLE_HUD_ELEMENT e, uint32_t i) override { Add("Draw", e, " " + std::to_string(i)); }
  // Flush gets a line of its own, so the lists also prove that a draw step ends with one flush, or
  // makes none when it is switched off.
  void Flush() override { m_Log.push_back("Flush"); }

  // The exchange hands over the lines and leaves the log empty, so the next step starts from
  // nothing.
  std::vector<std::string> Take() { return std::exchange(m_Log, {}); }

 private:
  // The middle word comes from GetBattleHudElementName, so renaming an element there changes the
  // text that every expected list has to match.
  void Add(const char* pszOp, E_BATTLE_HUD_ELEMENT e, const std::string& sTail) {
    m_Log.push_back(std::string(pszOp) + " " + GetBattleHudElementName(e) + sTail);
  }
  std::vector<std::string> m_Log;
};

using Lines = std::vector<std::string>;

// Runs the manager without real elements. The recorder keeps no instances, so a test can call
// update, draw or release without an init before it.
class BattleHudManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    m_dwSavedPrev = mode.m_dwPrevFlags;
    // The manager now points at a member of this fixture. TearDown has to clear the pointer before
    // the recorder is destroyed, or later HUD calls would reach a dead object.
    SetBattleHudElements(&m_Elements);
  }
  void TearDown() override {
    SetBattleHudElements(nullptr);
    GetGameModeState().m_dwFlags = m_dwSavedFlags;
    GetGameModeState().m_dwPrevFlags = m_dwSavedPrev;
  }
  // Both words are written each time, so no bit of an earlier step in the same test can leak into
  // the next one.
  static void SetFlags(uint32_t dwFlags, uint32_t dwPrev) {
    GetGameModeState().m_dwFlags = dwFlags;
    GetGameModeState().m_dwPrevFlags = dwPrev;
  }
  // The calls of one step under the flags (the previous word the same unless given).
  template <class TStep>
  Lines Run(uint32_t dwFlags, TStep step) {
    // Equal words model a steady mode: a step gives the same result whichever word it reads. Tests
    // about a change of mode use the overload with two words.
    return Run(dwFlags, dwFlags, step);
  }
  template <class TStep>
  Lines Run(uint32_t dwFlags, uint32_t dwPrev, TStep step) {
    // The flags go in before the step because it reads them as it runs. The Take before the step
    // drops lines left by calls made outside Run; the one after it returns this step's calls
    // alone.
    SetFlags(dwFlags, dwPrev);
    m_Elements.Take();
    step();
    return m_Elements.Take();
  }

  CRecordingHudElements m_Elements;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedPrev = 0;
};

// The plain mode creates 15 families. Challenge leaves out LevelUpBanner and SideBars, which gives
// 13, and the others keep their relative order.
TEST_F(BattleHudManagerTest, CreationOrderFollowsTheModeAndPassesTheTwoPlayerFlag) {
  EXPECT_EQ(Run(0, [] { InitBattleHud(); }),
            (Lines{"Create WorldMarker 1p", "Create PopupRing 1p", "Create NameTags 1p", "Create MessageWindow 1p", "Create Minimap 1p", "Create PlayerGauge 1p",
                   "Create OfficerPanel 1p", "Create KoCounter 1p", "Create PlayerCounter 1p",
                   "Create TargetGauge 1p", "Create LevelUpBanner 1p", "Create SideBars 1p", "Create BattleClock 1p",
                   "Create BaseInfo 1p", "Create BattleAnnounce 1p"}));
  EXPECT_EQ(Run(kTwo | kChallenge, [] { InitBattleHud(); }),
            (Lines{"Create WorldMarker 2p", "Create PopupRing 2p", "Create NameTags 2p", "Create MessageWindow 2p", "Create Minimap 2p", "Create PlayerGauge 2p",
                   "Create OfficerPanel 2p", "Create KoCounter 2p", "Create PlayerCounter 2p",
                   "Create TargetGauge 2p", "Create BattleClock 2p", "Create BaseInfo 2p",
                   "Create BattleAnnounce 1p"}));
  // Just the last line is checked: the demo's prompt is created after everything else. The release
  // test relies on the mirror image, with the prompt destroyed first.
  const Lines demo = Run(kDemo | kTwo, [] { InitBattleHud(); });
  ASSERT_FALSE(demo.empty());
  EXPECT_EQ(demo.back(), "Create PressAnyButton 2p");
}

// Despite the name, this covers update, layout and draw orders. Some families run once per step
// and others once per player, and the split differs between the steps.
TEST_F(BattleHudManagerTest, UpdateRunsEachPlayerOnlyInATwoPlayerBattle) {
  const Lines one = Run(0, [] { UpdateBattleHud(); });
  EXPECT_EQ(one, (Lines{"Update PopupRing 0", "Update MessageWindow 0", "Update Minimap 0", "Update SideBars 0", "Update BattleClock 0", "Update NameTags 0", "Update WorldMarker 0",
                        "Update PlayerGauge 0", "Update OfficerPanel 0", "Update KoCounter 0",
                        "Update PlayerCounter 0", "Update TargetGauge 0", "Update LevelUpBanner 0",
                        "Update BaseInfo 0", "Update BattleAnnounce 0"}));
  // Five families run once, then nine run for player 0 and again for player 1, then the
  // announcement: 5 + 9 + 9 + 1 = 24 calls. SideBars and BattleClock are updated once with index
  // 0, although they are laid out for each player below.
  const Lines two = Run(kTwo, [] { UpdateBattleHud(); });
  EXPECT_EQ(two, (Lines{"Update PopupRing 0", "Update MessageWindow 0", "Update Minimap 0", "Update SideBars 0", "Update BattleClock 0", "Update NameTags 0", "Update WorldMarker 0",
                        "Update PlayerGauge 0", "Update OfficerPanel 0", "Update KoCounter 0",
                        "Update PlayerCounter 0", "Update TargetGauge 0", "Update LevelUpBanner 0",
                        "Update BaseInfo 0", "Update NameTags 1", "Update WorldMarker 1", "Update PlayerGauge 1", "Update OfficerPanel 1", "Update KoCounter 1",
                        "Update PlayerCounter 1", "Update TargetGauge 1", "Update LevelUpBanner 1",
                        "Update BaseInfo 1", "Update BattleAnnounce 0"}));
  // Here 2 + 9 + 9 + 1 = 21 calls. WorldMarker, NameTags and PopupRing are absent because
  // PrepareBattleHudWorld lays them out for each view.
  const Lines prep = Run(kTwo, [] { PrepareBattleHud(); });
  EXPECT_EQ(prep, (Lines{"Layout MessageWindow 0", "Layout Minimap 0", "Layout PlayerGauge 0", "Layout OfficerPanel 0",
                         "Layout KoCounter 0", "Layout PlayerCounter 0", "Layout TargetGauge 0",
                         "Layout LevelUpBanner 0", "Layout SideBars 0", "Layout BattleClock 0", "Layout BaseInfo 0",
                         "Layout PlayerGauge 1", "Layout OfficerPanel 1", "Layout KoCounter 1",
                         "Layout PlayerCounter 1", "Layout TargetGauge 1", "Layout LevelUpBanner 1",
                         "Layout SideBars 1", "Layout BattleClock 1", "Layout BaseInfo 1",
                         "Layout BattleAnnounce 0"}));
  // LevelUpBanner appears twice on purpose: once among the player's elements and once in a later
  // pass, which still runs when the previous frame was halted.
  const Lines draw = Run(0, [] { DrawBattleHud(); });
  EXPECT_EQ(draw, (Lines{"Draw Minimap 0", "Draw PlayerGauge 0", "Draw OfficerPanel 0", "Draw BaseInfo 0", "Draw SideBars 0",
                         "Draw BattleClock 0", "Draw KoCounter 0", "Draw PlayerCounter 0", "Draw TargetGauge 0",
                         "Draw LevelUpBanner 0", "Draw LevelUpBanner 0", "Draw MessageWindow 0",
                         "Draw BattleAnnounce 0", "Flush"}));
}

TEST_F(BattleHudManagerTest, ChallengeNeverTouchesTheBannerOrTheSideBars) {
  // Matches by substring, so a call counts whatever its operation, player suffix or index.
  const auto touchesBannerOrBars = [](const Lines& lines) {
    for (const std::string& s : lines) {
      if (s.find("LevelUpBanner") != std::string::npos || s.find("SideBars") != std::string::npos) return true;
    }
    return false;
  };
  // Two-player challenge is tried as well because its per-player loop is a second place where the
  // two families could slip in.
  for (uint32_t dwMode : {kChallenge, kChallenge | kTwo}) {
    SCOPED_TRACE(dwMode);
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { InitBattleHud(); })));
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { UpdateBattleHud(); })));
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { PrepareBattleHud(); })));
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { DrawBattleHud(); })));
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { RestartBattleHud(); })));
    EXPECT_FALSE(touchesBannerOrBars(Run(dwMode, [] { ReleaseBattleHud(); })));
  }
}

TEST_F(BattleHudManagerTest, DemoShowsThePromptAndStillRunsTheNotices) {
  // Of the player's elements only the message window runs.
  EXPECT_EQ(Run(kDemo, [] { UpdateBattleHud(); }),
            (Lines{"Update PopupRing 0", "Update MessageWindow 0", "Update PressAnyButton 0"}));
  // The two-player bit adds no second pass in the demo: the window and the prompt are each laid
  // out once, with index 0.
  EXPECT_EQ(Run(kDemo | kTwo, [] { PrepareBattleHud(); }),
            (Lines{"Layout MessageWindow 0", "Layout PressAnyButton 0"}));
  EXPECT_EQ(Run(kDemo, [] { DrawBattleHud(); }), (Lines{"Draw MessageWindow 0", "Draw PressAnyButton 0", "Flush"}));
  // Of the three families laid out per view, the demo keeps the popup ring and leaves out the head
  // marker and the name tags.
  EXPECT_EQ(Run(kDemo, [] { PrepareBattleHudWorld(0); }), (Lines{"Layout PopupRing 0"}));
  EXPECT_EQ(Run(kDemo, [] { DrawBattleHudWorld(0); }), (Lines{"Draw PopupRing 0", "Flush"}));
  // Even with the HUD-off bit the demo's prompt and notices run; its world steps stop.
  EXPECT_EQ(Run(kDemo | kHudOff, [] { UpdateBattleHud(); }),
            (Lines{"Update PopupRing 0", "Update MessageWindow 0", "Update PressAnyButton 0"}));
  EXPECT_EQ(Run(kDemo | kHudOff, [] { PrepareBattleHudWorld(0); }), Lines{});
}

TEST_F(BattleHudManagerTest, HudOffUpdatesLaysOutAndDrawsNothing) {
  EXPECT_EQ(Run(kHudOff, [] { UpdateBattleHud(); }), Lines{});
  EXPECT_EQ(Run(kHudOff, [] { PrepareBattleHud(); }), Lines{});
  EXPECT_EQ(Run(kHudOff, [] { PrepareBattleHudWorld(0); }), Lines{});
  // The draws read the previous word: HUD-off there draws and flushes nothing.
  EXPECT_EQ(Run(0, kHudOff, [] { DrawBattleHud(); }), Lines{});
  EXPECT_EQ(Run(0, kHudOff, [] { DrawBattleHudWorld(1); }), Lines{});
  // A current HUD-off bit alone does not stop this frame's draw.
  EXPECT_FALSE(Run(kHudOff, 0, [] { DrawBattleHud(); }).empty());
}

TEST_F(BattleHudManagerTest, PreviousHaltDrawsOnlyTheBannerAgainAndTheAnnouncement) {
  // The per-player elements are gone, but the later banner pass still covers both players, since
  // the two-player bit is set in both words.
  EXPECT_EQ(Run(kTwo, kTwo | kHalt, [] { DrawBattleHud(); }),
            (Lines{"Draw LevelUpBanner 0", "Draw LevelUpBanner 1", "Draw MessageWindow 0", "Draw BattleAnnounce 0",
                   "Flush"}));
  // The current halt bit does not hide the frame that was laid out before it.
  EXPECT_EQ(Run(kHalt, 0, [] { DrawBattleHud(); }).size(), 14u);
  // The battle-over bit of the previous word hides the notices of the views.
  EXPECT_EQ(Run(0, kOver, [] { DrawBattleHudWorld(0); }), (Lines{"Draw WorldMarker 0", "Draw NameTags 0", "Flush"}));
  // The halt of the previous word hides the head marker and the name tags.
  EXPECT_EQ(Run(0, kHalt, [] { DrawBattleHudWorld(1); }), (Lines{"Draw PopupRing 1", "Flush"}));
  EXPECT_EQ(Run(0, 0, [] { DrawBattleHudWorld(1); }),
            (Lines{"Draw WorldMarker 1", "Draw NameTags 1", "Draw PopupRing 1", "Flush"}));
}

// The view index is checked against 2, not against the number of players: view 1 is accepted with
// no two-player bit set. View 2 is turned away before any call, the flush included.
TEST_F(BattleHudManagerTest, WorldStepsTakeOnlyViewsZeroAndOne) {
  EXPECT_EQ(Run(0, [] { PrepareBattleHudWorld(1); }),
            (Lines{"Layout WorldMarker 1", "Layout NameTags 1", "Layout PopupRing 1"}));
  EXPECT_EQ(Run(0, [] { PrepareBattleHudWorld(2); }), Lines{});
  EXPECT_EQ(Run(0, [] { DrawBattleHudWorld(2); }), Lines{});
}

// Reset follows the creation order, and release is its exact reverse, so an element is freed
// before those created ahead of it. A family added to the manager needs a place in both lists.
TEST_F(BattleHudManagerTest, RestartAndReleaseOrders) {
  EXPECT_EQ(Run(0, [] { RestartBattleHud(); }),
            (Lines{"Reset WorldMarker", "Reset PopupRing", "Reset NameTags", "Reset MessageWindow", "Reset Minimap", "Reset PlayerGauge", "Reset OfficerPanel",
                   "Reset KoCounter", "Reset PlayerCounter", "Reset TargetGauge", "Reset LevelUpBanner",
                   "Reset SideBars", "Reset BattleClock", "Reset BaseInfo", "Reset BattleAnnounce"}));
  EXPECT_EQ(Run(0, [] { ReleaseBattleHud(); }),
            (Lines{"Destroy BattleAnnounce", "Destroy BaseInfo", "Destroy BattleClock", "Destroy SideBars",
                   "Destroy LevelUpBanner", "Destroy TargetGauge", "Destroy PlayerCounter", "Destroy KoCounter",
                   "Destroy OfficerPanel", "Destroy PlayerGauge", "Destroy Minimap", "Destroy MessageWindow", "Destroy NameTags",
                   "Destroy PopupRing", "Destroy WorldMarker"}));
  const Lines demo = Run(kDemo, [] { ReleaseBattleHud(); });
  ASSERT_FALSE(demo.empty());
  EXPECT_EQ(demo.front(), "Destroy PressAnyButton");
}

// --- over the real elements ---------------------------------------------------------

class BattleHudRealTest : public hud_test::HudTest {
 protected:
  // The flags are cleared first because release follows the current mode: with challenge set it
  // would pass over the banner and the side bars. It may also be the second release in a test, so
  // it has to accept elements already gone.
  void TearDown() override {
    GetGameModeState().m_dwPrevFlags = 0;
    GetGameModeState().m_dwFlags = 0;
    ReleaseBattleHud();
    // With the flags at 0 the release above does not touch the prompt, which a demo test may have
    // created, so it is destroyed here directly.
    CHudPressAnyButton::Destroy();
    // Set by the heap test alone. The block must go back before the base fixture is torn down.
    if (m_pFiller != nullptr) GetGameHeap().Free(m_pFiller);
    HudTest::TearDown();
  }

  // Every element's instances, as "name:instances".
  static std::string Made() {
    // Builds one line such as "ring:0 panel:01 ko: ", where the digits are the instances that
    // exist and a bare colon means none. Each entry ends in a space, so the expected strings do
    // too.
    std::string s;
    const auto add = [&s](const char* pszName, bool b0, bool b1) {
      s += std::string(pszName) + ":" + (b0 ? "0" : "") + (b1 ? "1" : "") + " ";
    };
    add("ring", GetHudPopupRing() != nullptr, false);
    add("panel", GetHudOfficerPanel(0) != nullptr, GetHudOfficerPanel(1) != nullptr);
    add("ko", GetHudKoCounter(0) != nullptr, GetHudKoCounter(1) != nullptr);
    add("gauge", GetHudTargetGauge(0) != nullptr, GetHudTargetGauge(1) != nullptr);
    add("banner", GetHudLevelUpBanner(0) != nullptr, GetHudLevelUpBanner(1) != nullptr);
    add("bars", GetHudSideBars(0) != nullptr, GetHudSideBars(1) != nullptr);
    add("clock", GetHudBattleClock(0) != nullptr, GetHudBattleClock(1) != nullptr);
    add("base", GetHudBaseInfo(0) != nullptr, GetHudBaseInfo(1) != nullptr);
    add("announce", GetHudBattleAnnounce() != nullptr, false);
    add("prompt", GetHudPressAnyButton() != nullptr, false);
    add("window", GetBattleMessageWindow() != nullptr, false);
    // Labels are short and easy to mix up: "status" is the player gauge, "hits" the player
    // counter, and "gauge" above is the target gauge.
    add("status", GetHudPlayerGauge(0) != nullptr, GetHudPlayerGauge(1) != nullptr);
    add("hits", GetHudPlayerCounter(0) != nullptr, GetHudPlayerCounter(1) != nullptr);
    return s;
  }

  // One frame in order: update, then all layouts, then all draws, with the views ahead of the
  // screen elements in both. View 1 is run even in a one-player battle, so the world steps have to
  // cope with a view that has no block.
  static void RunFrame() {
    UpdateBattleHud();
    for (uint32_t v = 0; v < 2; ++v) PrepareBattleHudWorld(v);
    PrepareBattleHud();
    for (uint32_t v = 0; v < 2; ++v) DrawBattleHudWorld(v);
    DrawBattleHud();
  }

  void* m_pFiller = nullptr;
};

TEST_F(BattleHudRealTest, OnePlayerMakesInstanceZeroOnlyAndReleaseEmptiesEverything) {
  GetGameModeState().m_dwFlags = 0;
  InitBattleHud();
  EXPECT_EQ(Made(), "ring:0 panel:0 ko:0 gauge:0 banner:0 bars:0 clock:0 base:0 announce:0 prompt: window:0 "
                    "status:0 hits:0 ");
  EXPECT_EQ(GetHudPopupRing()->GetViewCount(), 1u);
  EXPECT_EQ(GetHudPopupRing()->GetViewBlock(1), nullptr);
  RunFrame();
  RestartBattleHud();
  ReleaseBattleHud();
  EXPECT_EQ(Made(), "ring: panel: ko: gauge: banner: bars: clock: base: announce: prompt: window: status: hits: ");

  // The second half checks the fullest set, pairs of every per-player element plus the prompt, and
  // leaves the cleanup to TearDown.
  GetGameModeState().m_dwFlags = kTwo | kDemo;
  InitBattleHud();
  EXPECT_EQ(Made(), "ring:0 panel:01 ko:01 gauge:01 banner:01 bars:01 clock:01 base:01 announce:0 prompt:0 window:0 "
                    "status:01 hits:01 ");
}

TEST_F(BattleHudRealTest, AHeapWithoutRoomLeavesElementsEmptyAndEveryStepSkipsThem) {
  // Room for the ring and its one view block, nothing more.
  CGameHeap& heap = GetGameHeap();
  const size_t nRing = CGameHeap::GetAlignedBlockSize(sizeof(CHudPopupRing), 16) +
                       CGameHeap::GetAlignedBlockSize(sizeof(S_HUD_POPUP_VIEW_BLOCK), 16);
  // Guards the subtraction below: the sizes are unsigned, so a heap with less free space would
  // wrap round to a huge request.
  ASSERT_GT(heap.GetFreeBytes(), nRing + 64);
  // Takes all but the ring's two blocks and 64 bytes of slack. The ring is created ahead of the
  // listed families, so it gets the space and they find none.
  m_pFiller = heap.AllocAligned(heap.GetFreeBytes() - nRing - 64, 16);
  ASSERT_NE(m_pFiller, nullptr);
  GetGameModeState().m_dwFlags = 0;
  InitBattleHud();
  EXPECT_EQ(Made(), "ring:0 panel: ko: gauge: banner: bars: clock: base: announce: prompt: window: status: hits: ");
  // Several frames, then a reset and one more frame, take every kind of step past the missing
  // instances. A step that used one unchecked would crash here.
  for (int i = 0; i < 3; ++i) RunFrame();
  RestartBattleHud();
  RunFrame();
  ReleaseBattleHud();
  EXPECT_EQ(Made(), "ring: panel: ko: gauge: banner: bars: clock: base: announce: prompt: window: status: hits: ");
}

TEST_F(BattleHudRealTest, AFullQueueDropsTheHudsRangesSilently) {
  GetGameModeState().m_dwFlags = kTwo;
  InitBattleHud();
  // Both banners are started before the update and the layout, so that they have something to
  // draw. Without that, a count of zero draw calls would prove nothing.
  CHudLevelUpBanner::Start(0);
  CHudLevelUpBanner::Start(1);
  UpdateBattleHud();
  PrepareBattleHud();
  // The queue already holds 1,023 ranges of one hidden sprite.
  static CPrimSprt s_Hidden;
  // Hidden, so the filler makes no draw calls itself and any call counted later must come from the
  // HUD.
  s_Hidden.m_Prim.SetHidden(true);
  CPrimQueue* pQueue = GetPrimQueue();
  for (int i = 0; i < CPrimQueue::kMaxRanges; ++i) pQueue->AddRange(PrimHeader(&s_Hidden), sizeof(s_Hidden));
  ASSERT_EQ(pQueue->GetRangeCount(), CPrimQueue::kMaxRanges);
  Log().Clear();
  DrawBattleHud();
  // The flush at the end of the draw empties the queue even though the HUD's own ranges found no
  // room, which is why the next draw has space again.
  EXPECT_EQ(pQueue->GetRangeCount(), 0);
  EXPECT_EQ(CountCalls(plat::GfxCall::DrawIndexedPrimitive), 0u);
  // With room again the flashing banners draw.
  Log().Clear();
  // No update or layout comes in between: the banners draw from the layout made before the queue
  // was filled, so the full queue cost one frame's picture and no state.
  DrawBattleHud();
  EXPECT_GT(CountCalls(plat::GfxCall::DrawIndexedPrimitive), 0u);
}

}  // namespace
