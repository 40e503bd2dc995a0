// The skill-tree panel's states and operations on the sample trees (node n at column
// (n div 7) x 3, row n mod 7; nodes 0..6 roots, node n >= 7 following n - 7, and also
// n - 8 on rows 1, 3 and 5; node n carries skill n): the timings of every animation,
// learning, the learned flags and the sparkle timers' draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "app/core/game_random.h"
#include "tests/screens/skilltree/skill_tree_panel_fixture.h"
#include "tests/support/random_draws.h"

namespace skill_tree_test {
namespace {

using P = CSkillTreePanel;

TEST_F(SkillTreePanelTest, AnimationLengths) {
  struct SCase {
    const char* pszCase;
    std::function<void(SkillTreePanelTest*)> pfnStart;
    uint32_t dwState, dwFrames, dwNextState;
  };
  auto open = [](SkillTreePanelTest* t) { t->m_pPanel->Open(P::kModeView, 0, 0); };
  auto close = [](SkillTreePanelTest* t) { t->OpenShown(P::kModeView, 0, 0), t->m_pPanel->Close(); };
  auto zoom = [](SkillTreePanelTest* t) { t->OpenShown(P::kModeView, 0, 0), t->m_pPanel->SetZoom(0); };
  // At zoom 1.0 the view at (600, 300) lies inside its band.
  auto atZoom1 = [](SkillTreePanelTest* t) {
    t->OpenShown(P::kModeView, 0, 0), t->ZoomTo(0);
    t->m_pPanel->ScrollTo(600.0f, 300.0f);
    t->Step(20);
  };
  auto cell = [=](SkillTreePanelTest* t) { atZoom1(t), t->m_pPanel->ScrollTo(700.0f, 300.0f); };
  auto tenth = [=](SkillTreePanelTest* t) { atZoom1(t), t->m_pPanel->ScrollTo(610.0f, 300.0f); };
  auto diagonal = [=](SkillTreePanelTest* t) { atZoom1(t), t->m_pPanel->ScrollTo(900.0f, 700.0f); };
  auto root = [](SkillTreePanelTest* t) { t->OpenShown(P::kModeLearn, 0, 0), t->m_pPanel->BeginLearn(0, 4); };
  auto chain = [](SkillTreePanelTest* t) { t->OpenShown(P::kModeLearn, 0, Bit(0)), t->m_pPanel->BeginLearn(7, 4); };
  // Node 14 follows node 7 and is learned already: 12 more frames of a growing link.
  auto follower = [](SkillTreePanelTest* t) {
    t->OpenShown(P::kModeLearn, 0, Bit(0) | Bit(14)), t->m_pPanel->BeginLearn(7, 4);
  };
  const SCase aCases[] = {
      {"opening", open, P::kStateOpening, 28, P::kStateShown},
      {"closing", close, P::kStateClosing, 28, P::kStateHidden},
      {"zoom", zoom, P::kStateZooming, 12, P::kStateShown},
      {"one cell at zoom 1.0", cell, P::kStateScrolling, 4, P::kStateShown},
      {"a tenth of a cell", tenth, P::kStateScrolling, 1, P::kStateShown},
      // (600, 300) to (900, 575), the target clamped to the band: 407 units.
      {"a clamped diagonal", diagonal, P::kStateScrolling, 16, P::kStateShown},
      {"learning a root", root, P::kStateLearning, 43, P::kStateShown},
      {"learning after a prerequisite", chain, P::kStateLearning, 55, P::kStateShown},
      {"learning before a learned follower", follower, P::kStateLearning, 67, P::kStateShown},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszCase);
    c.pfnStart(this);
    ASSERT_EQ(m_pPanel->m_dwState, c.dwState);
    EXPECT_EQ(FramesInState(), c.dwFrames);
    EXPECT_EQ(m_pPanel->m_dwState, c.dwNextState);
  }
}

TEST_F(SkillTreePanelTest, ScrollsAndZoom) {
  OpenShown(P::kModeView, 0, 0);
  // At zoom 0.5 the whole grid fits: the view stays at (950, 350) and every scroll ends at once.
  m_pPanel->ScrollToGrid(19, 7);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  EXPECT_EQ(m_pPanel->m_afCursor[0], 1900.0f);
  EXPECT_EQ(m_pPanel->m_afScrollFrom[0], 1900.0f);
  float afView[2] = {m_pPanel->m_afScrollFrom[0], m_pPanel->m_afScrollFrom[1]};
  ClampSkillViewPoint(afView, m_pPanel->m_fZoom);
  EXPECT_EQ(afView[0], 950.0f);
  EXPECT_EQ(afView[1], 350.0f);

  ZoomTo(0);
  EXPECT_EQ(m_pPanel->m_fZoom, 1.0f);
  // A cell the clamped view already shows: no animation.
  m_pPanel->ScrollToGrid(19, 6);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  // Free scroll moves the view at once and stays in state 10.
  m_pPanel->BeginFreeScroll();
  m_pPanel->ScrollTo(800.0f, 300.0f);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateFreeScroll);
  EXPECT_EQ(m_pPanel->m_afScrollFrom[0], 800.0f);
  EXPECT_EQ(m_pPanel->m_afScrollTo[1], 300.0f);
  m_pPanel->EndFreeScroll();
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  // No scroll outside states 2 and 10.
  m_pPanel->SetZoom(1);
  m_pPanel->ScrollTo(0.0f, 0.0f);
  EXPECT_EQ(m_pPanel->m_afCursor[0], 800.0f);

  struct SClamp {
    float fX, fY, fZoom, fExpectX, fExpectY;
  };
  const SClamp aClamp[] = {
      {0, 0, 1.0f, 425, 125},     {2000, 800, 1.01f, 1475, 575}, {0, 0, 0.5f, 950, 350},
      {2000, 0, 0.49f, 950, 350}, {-5, 900, 0.75f, 0, 800},      {3000, -1, 1.02f, 2000, 0},
  };
  for (const SClamp& c : aClamp) {
    float af[2] = {c.fX, c.fY};
    ClampSkillViewPoint(af, c.fZoom);
    EXPECT_EQ(af[0], c.fExpectX) << c.fZoom;
    EXPECT_EQ(af[1], c.fExpectY) << c.fZoom;
  }
  float afFree[2] = {-3.0f, 750.0f};
  ClampSkillTreeScroll(afFree);
  EXPECT_EQ(afFree[0], 0.0f);
  EXPECT_EQ(afFree[1], 700.0f);
}

TEST_F(SkillTreePanelTest, StickSteps) {
  struct SStick {
    uint32_t dwX, dwY;
    float fExpectX, fExpectY;
  };
  const SStick aCases[] = {
      {127, 127, 0.0f, 0.0f},  // centre
      {191, 127, 0.0f, 0.0f},  // 64 out: still none
      {127, 63, 0.0f, 0.0f},
      {255, 127, 15.0f, 0.0f},  // full tilt right: 128 out, clamped to 64 past the dead zone
      {127, 255, 0.0f, 15.0f},
      {223, 127, 15.0f * 0.25f, 0.0f},  // 96 out: half way, squared
      {0, 127, -15.0f * (63.0f / 64) * (63.0f / 64), 0.0f},
  };
  for (const SStick& c : aCases) {
    float af[2];
    GetSkillTreeStickScroll(c.dwX, c.dwY, af);
    EXPECT_NEAR(af[0], c.fExpectX, 1e-4f) << c.dwX << "," << c.dwY;
    EXPECT_NEAR(af[1], c.fExpectY, 1e-4f) << c.dwX << "," << c.dwY;
  }
}

TEST_F(SkillTreePanelTest, LearningCommitsAtTheEndAndShowsTheNewPoints) {
  OpenShown(P::kModeLearn, 0, Bit(0));
  m_pPanel->m_dwShownPoints = 3;
  EXPECT_TRUE(m_pPanel->m_aNode[7].byLearnable);
  EXPECT_FALSE(m_pPanel->m_aNode[14].byLearnable);
  m_pPanel->BeginLearn(7, 2);
  EXPECT_EQ(m_pPanel->m_dwLearnPhase, 0u) << "a learned prerequisite: links grow first";
  Step(54);
  EXPECT_EQ(m_pPanel->m_dwShownPoints, 3u);
  EXPECT_FALSE(m_pPanel->m_aNode[7].byLearned);
  Step();
  EXPECT_EQ(m_pPanel->m_dwShownPoints, 2u);
  EXPECT_TRUE(m_pPanel->m_aNode[7].byLearned);
  EXPECT_FALSE(m_pPanel->m_aNode[7].byLearnable);
  EXPECT_TRUE(m_pPanel->m_aNode[14].byLearnable) << "the follower opened";
  EXPECT_TRUE(m_pPanel->m_aNode[15].byLearnable) << "either prerequisite opens node 15";

  // Undo: the mask from before the learn restores the flags without an animation.
  m_pPanel->RefreshLearned(Bit(0));
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  EXPECT_FALSE(m_pPanel->m_aNode[7].byLearned);
  EXPECT_TRUE(m_pPanel->m_aNode[7].byLearnable);
  EXPECT_FALSE(m_pPanel->m_aNode[14].byLearnable);
  EXPECT_FALSE(m_pPanel->m_aNode[15].byLearnable);

  // Nothing starts on a locked node, a learned node or in view mode.
  m_pPanel->BeginLearn(14, 1);
  m_pPanel->BeginLearn(0, 1);
  m_pPanel->BeginLearn(255, 1);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  OpenShown(P::kModeView, 0, Bit(0));
  m_pPanel->BeginLearn(7, 1);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  CommitLearn(m_pPanel.get(), 7);
  EXPECT_FALSE(m_pPanel->m_aNode[7].byLearned) << "view mode never commits";
}

TEST_F(SkillTreePanelTest, OpenPlacesTheCursorAndInitResets) {
  struct SCase {
    uint32_t dwMode, dwCharacter;
    uint64_t qwMask;
    float fExpectX, fExpectY;
  };
  const SCase aCases[] = {
      {P::kModeView, 0, Bit(0), 0.0f, 0.0f},    // the first node
      {P::kModeLearn, 0, Bit(0), 0.0f, 100.0f}, // node 1: the learnable node with the smallest cell
      {P::kModeLearn, 0, 0x7F, 300.0f, 0.0f},   // every root learned: node 7
      {P::kModeLearn, 45, 0x7F, 300.0f, 0.0f},  // character 45 reads character 0
  };
  for (const SCase& c : aCases) {
    m_pPanel->Open(c.dwMode, c.dwCharacter, c.qwMask);
    EXPECT_EQ(m_pPanel->m_afCursor[0], c.fExpectX);
    EXPECT_EQ(m_pPanel->m_afCursor[1], c.fExpectY);
    EXPECT_EQ(m_pPanel->m_afScrollFrom[0], c.fExpectX);
    EXPECT_EQ(m_pPanel->m_dwState, P::kStateOpening);
    EXPECT_EQ(m_pPanel->m_fZoom, 0.5f);
  }
  EXPECT_EQ(m_pPanel->m_aNode[48].dwSkill, 48u);
  EXPECT_EQ(m_pPanel->m_aNode[15].adwPrereq[1], 7u);

  // The camp's switch keeps the zoom and shows at once.
  ZoomTo(0);
  m_pPanel->Reopen(P::kModeView, 3, 0);
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  EXPECT_EQ(m_pPanel->m_fZoom, 1.0f);
  EXPECT_EQ(m_pPanel->m_dwCharacter, 3u);

  m_pPanel->Init();
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateHidden);
  EXPECT_EQ(m_pPanel->m_dwMode, P::kModeNone);
  EXPECT_EQ(m_pPanel->m_dwInfoNode, kSkillNodeNone);
  EXPECT_EQ(m_pPanel->m_dwCharacter, 41u);
}

TEST_F(SkillTreePanelTest, SparkleTimersDrawTheGeneratorInOrder) {
  for (bool bOpen : {false, true}) {
    SCOPED_TRACE(bOpen ? "Open" : "Init");
    SetRandomSeed(20261216u);
    uint32_t dwSeed = 20261216u;
    if (bOpen) {
      m_pPanel->Open(P::kModeView, 0, 0);
    } else {
      m_pPanel->Init();
    }
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
      dwSeed = dwSeed * test_support::kRandomMul + test_support::kRandomAdd;
      EXPECT_EQ(m_pPanel->m_awSparkleTimer[n], (dwSeed >> 16) % 600 + 40) << n;
    }
    EXPECT_EQ(GetRandomSeed(), dwSeed) << "49 draws, no reseeding";
  }
  // Queued draws 0 and 599 give the ends of the range.
  test_support::SeedWithDraws({0, 599});
  m_pPanel->Init();
  EXPECT_EQ(m_pPanel->m_awSparkleTimer[0], 40u);
  EXPECT_EQ(m_pPanel->m_awSparkleTimer[1], 639u);
}

TEST_F(SkillTreePanelTest, DamagedLinksAndAMissingTree) {
  // Node 9 names prerequisite 200 beside node 2 and follower 77; node 10 names
  // prerequisite 63 alone (a bit the mask may hold but no node).
  tools::CSkillTreeWriter writer = tools::BuildSampleSkillTrees();
  writer.SetPrereqs(0, 9, {200, 2});
  writer.SetRawByte(0, 9, 5, 77);
  writer.SetPrereqs(0, 10, {63});
  LoadTrees(writer.Build());
  OpenShown(P::kModeLearn, 0, ~uint64_t{0} & ~Bit(2) & ~Bit(9) & ~Bit(10));
  EXPECT_FALSE(m_pPanel->m_aNode[9].byLearnable) << "only node 2 opens node 9";
  EXPECT_EQ(m_pPanel->m_aNode[9].adwFollower[2], kSkillNodeNone);
  EXPECT_TRUE(m_pPanel->m_aNode[10].byRoot) << "a link past the tree is no link";
  m_pPanel->m_dwShownPoints = 1;
  Step(3);
  EXPECT_LE(m_pPanel->m_dwLinkCount, P::kLinkCount);

  // A tree file that did not load: an empty tree that opens, steps and closes.
  LoadTrees(std::vector<uint8_t>(100, 0));
  m_pPanel->Open(P::kModeLearn, 0, 0);
  EXPECT_EQ(m_pPanel->GetNodeCount(), 0u);
  EXPECT_EQ(FramesInState(), 28u);
  m_pPanel->BeginLearn(0, 1);
  m_pPanel->Draw();
  EXPECT_EQ(m_pPanel->m_dwState, P::kStateShown);
  EXPECT_EQ(m_pPanel->m_dwLinkCount + m_pPanel->m_dwRingCount + m_pPanel->m_dwSparkleCount, 0u);
  EXPECT_EQ(m_pPanel->m_dwInfoNode, kSkillNodeNone);
  m_pPanel->Close();
  EXPECT_EQ(FramesInState(), 28u);
  GetPrimQueue()->Flush();
}

}  // namespace
}  // namespace skill_tree_test
