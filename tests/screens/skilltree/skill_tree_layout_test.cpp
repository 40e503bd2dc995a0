// The skill-tree panel's layout and drawing on the sample trees: the window's opening
// and closing, the information window, the rings, links and arrows, the learning burst,
// the ranges Draw queues and the description table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/screens/skilltree/skill_tree_panel_fixture.h"
#include "ui/text/font_set.h"

namespace skill_tree_test {
namespace {

using P = CSkillTreePanel;

TEST_F(SkillTreePanelTest, WindowOpensAndClosesFromItsCentreLine) {
  struct SCase {
    const char* pszCase;
    bool bClosing;
    uint32_t dwTimer;
    float fW, fH;
    bool bSqueezed;
    float fScaleX;
  };
  const SCase aCases[] = {
      {"opening frame 6", false, 6, 525.0f, 0.0f, true, std::sin(std::numbers::pi_v<float> / 4)},
      {"opening frame 20", false, 20, 1050.0f, 225.0f, false, 1.0f},
      {"closing frame 8", true, 8, 1050.0f, 225.0f, false, 1.0f},
      // Eased toward no width over 12 frames: 1 - (1 - cos(4/12 x pi/2)).
      {"closing frame 20", true, 20, 700.0f, 0.0f, true, std::cos(std::numbers::pi_v<float> / 6)},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszCase);
    if (c.bClosing) {
      OpenShown(P::kModeView, 0, 0);
      m_pPanel->Close();
    } else {
      m_pPanel->Open(P::kModeView, 0, 0);
    }
    Step(c.dwTimer);
    const float fX = (1280.0f - c.fW) / 2, fY = (450.0f - c.fH) / 2 + 164.0f;
    EXPECT_FLOAT_EQ(m_pPanel->m_aWindowFrame[0].m_fX0, fX - 7.0f);
    EXPECT_FLOAT_EQ(m_pPanel->m_aWindowFrame[0].m_fY0, fY - 8.0f);
    EXPECT_FLOAT_EQ(m_pPanel->m_aWindowFrame[7].m_fX1, fX + c.fW + 7.0f);
    EXPECT_FLOAT_EQ(m_pPanel->m_aWindowFrame[7].m_fY1, fY + c.fH + 8.0f);
    EXPECT_EQ(m_pPanel->m_aClip[0].m_nX, static_cast<int32_t>(fX));
    EXPECT_EQ(m_pPanel->m_aClip[0].m_nHeight, static_cast<int32_t>(c.fH));
    EXPECT_EQ(m_pPanel->m_aPanelTrans[0].m_dwEnable != 0, c.bSqueezed);
    EXPECT_NEAR(m_pPanel->m_aPanelTrans[0].m_fScaleX, c.fScaleX, 1e-5f);
    EXPECT_EQ(m_pPanel->m_aPanelTrans[0].m_fScaleY, 1.0f);
  }
}

TEST_F(SkillTreePanelTest, InformationWindowChangesSidesAndSqueezesAway) {
  OpenShown(P::kModeView, 0, 0);
  // At zoom 0.5 node 48 (1800, 600) is drawn at (1065, 514): lower right of the window.
  m_pPanel->ScrollToGrid(18, 6);
  Step();
  EXPECT_EQ(m_pPanel->m_dwInfoNode, 48u);
  EXPECT_EQ(m_pPanel->m_byInfoSide, 1);
  EXPECT_EQ(m_pPanel->m_InfoName.m_fX0, 96.0f);
  EXPECT_EQ(m_pPanel->m_InfoTrans.m_dwEnable, 0u);
  // Node 6 (0, 600) at (165, 514): lower left; the window moves back.
  m_pPanel->ScrollToGrid(0, 6);
  Step();
  EXPECT_EQ(m_pPanel->m_dwInfoNode, 6u);
  EXPECT_EQ(m_pPanel->m_byInfoSide, 0);
  EXPECT_EQ(m_pPanel->m_InfoName.m_fX0, 716.0f);
  EXPECT_FALSE(m_pPanel->m_aInfoText[0].m_Prim.IsHidden());
  EXPECT_EQ(GetUiFontSet()->m_Text.m_fGlyphW, 18.0f) << "a short description";
  m_pPanel->ScrollToGrid(15, 0);  // node 35, the longest description
  Step();
  EXPECT_EQ(m_pPanel->m_dwInfoNode, 35u);
  EXPECT_EQ(GetUiFontSet()->m_Text.m_fGlyphW, 12.0f) << "taller than 88 units at width 18";
  m_pPanel->ScrollToGrid(0, 6);
  Step();
  // Off every node: squeezed over 8 frames, 7/8 down to 1/8, then gone.
  m_pPanel->ScrollTo(150.0f, 50.0f);
  for (uint32_t k = 7; k >= 1; --k) {
    Step();
    EXPECT_EQ(m_pPanel->m_InfoTrans.m_dwEnable, 1u) << k;
    EXPECT_EQ(m_pPanel->m_InfoTrans.m_fScaleX, static_cast<float>(k) / 8) << k;
    EXPECT_EQ(m_pPanel->m_dwInfoNode, 6u);
  }
  Step();
  EXPECT_EQ(m_pPanel->m_dwInfoNode, kSkillNodeNone);
  EXPECT_TRUE(m_pPanel->m_InfoName.m_Prim.IsHidden());
  EXPECT_TRUE(m_pPanel->m_aInfoText[171].m_Prim.IsHidden());
}

TEST_F(SkillTreePanelTest, RingsLinksAndSparkles) {
  // Learn mode, nothing learned: the seven roots are learnable.
  OpenShown(P::kModeLearn, 0, 0);
  Step();
  EXPECT_EQ(m_pPanel->m_dwRingCount, 0u) << "no rings without points";
  m_pPanel->m_dwShownPoints = 2;
  m_pPanel->m_dwShownCounter = 0;
  Step();
  EXPECT_EQ(m_pPanel->m_dwRingCount, 7u) << "the first ring after one shown frame";
  Step(89);
  EXPECT_EQ(m_pPanel->m_dwShownCounter, 90u);
  EXPECT_EQ(m_pPanel->m_dwRingCount, 7u);
  Step();
  EXPECT_EQ(m_pPanel->m_dwRingCount, 14u) << "the second ring after 90";
  // Rings 28, 31 and 32 carry special rings; 42 nodes with 60 links in all.
  EXPECT_EQ(m_pPanel->m_bySpecialCount, 3u);
  EXPECT_EQ(m_pPanel->m_dwLinkCount, 60u);
  EXPECT_EQ(m_pPanel->m_dwLitLinkCount, 0u);
  m_pPanel->BeginLearn(3, 1);
  Step();
  EXPECT_EQ(m_pPanel->m_dwRingCount, 12u) << "the learning node has no rings";

  struct SLit {
    uint64_t qwMask;
    uint32_t dwLit;
  };
  // Node 15 follows 8 and 7.
  const SLit aLit[] = {{Bit(7) | Bit(8) | Bit(15), 2}, {Bit(15), 0}, {Bit(0) | Bit(7), 1}};
  for (const SLit& c : aLit) {
    m_pPanel->RefreshLearned(c.qwMask);
    Step();
    EXPECT_EQ(m_pPanel->m_dwLitLinkCount, c.dwLit) << c.qwMask;
  }

  // A learned node sparkles in its last 32 frames before its timer runs out, then
  // draws a new timer of 80..879 frames.
  OpenShown(P::kModeView, 0, Bit(5));
  m_pPanel->m_awSparkleTimer[5] = 33;
  Step();
  EXPECT_EQ(m_pPanel->m_dwSparkleCount, 0u);
  Step();
  EXPECT_EQ(m_pPanel->m_dwSparkleCount, 1u);
  EXPECT_EQ(m_pPanel->m_aSparkle[0].m_adwColor[0] >> 24, 70u) << "p = 1/32 fades in";
  Step(30);
  EXPECT_EQ(m_pPanel->m_awSparkleTimer[5], 1u);
  Step();
  EXPECT_EQ(m_pPanel->m_dwSparkleCount, 1u);
  EXPECT_GE(m_pPanel->m_awSparkleTimer[5], 80u);
  EXPECT_LE(m_pPanel->m_awSparkleTimer[5], 879u);
}

TEST_F(SkillTreePanelTest, ArrowsFollowTheViewBand) {
  OpenShown(P::kModeView, 0, 0);
  for (uint32_t d = 0; d < 4; ++d) EXPECT_TRUE(m_pPanel->m_aArrow[d].m_Prim.IsHidden()) << "zoom 0.5: " << d;
  m_pPanel->SetZoom(0);
  for (uint32_t k = 0; k < 11; ++k) {
    Step();
    for (uint32_t d = 0; d < 4; ++d) EXPECT_TRUE(m_pPanel->m_aArrow[d].m_Prim.IsHidden()) << "zooming: " << d;
  }
  Step();
  ASSERT_EQ(m_pPanel->m_dwState, P::kStateShown);
  m_pPanel->ScrollTo(0.0f, 300.0f);  // the view stops at x = 425
  Step(20);
  EXPECT_TRUE(m_pPanel->m_aArrow[2].m_Prim.IsHidden()) << "left";
  EXPECT_FALSE(m_pPanel->m_aArrow[3].m_Prim.IsHidden()) << "right";
  EXPECT_FALSE(m_pPanel->m_aArrow[0].m_Prim.IsHidden()) << "up";
  EXPECT_FALSE(m_pPanel->m_aArrow[1].m_Prim.IsHidden()) << "down";
}

TEST_F(SkillTreePanelTest, BurstClosesInOnTheNode) {
  OpenShown(P::kModeLearn, 0, 0);
  m_pPanel->BeginLearn(0, 0);
  Step();  // timer 1: ring 0 only
  EXPECT_FALSE(m_pPanel->m_aBurst[0].m_Prim.IsHidden());
  EXPECT_TRUE(m_pPanel->m_aBurst[1].m_Prim.IsHidden());
  EXPECT_TRUE(m_pPanel->m_BurstIcon.m_Prim.IsHidden());
  Step(19);  // timer 20: the icon fades in
  EXPECT_FALSE(m_pPanel->m_BurstIcon.m_Prim.IsHidden());
  EXPECT_EQ(m_pPanel->m_BurstIcon.m_dwColor >> 24, 10u);
  Step(22);  // timer 42: every ring on the node, the new icon about to sparkle
  EXPECT_EQ(m_pPanel->m_awSparkleTimer[0], 34u);
  const CPrimSprt& s = m_pPanel->m_aBurst[3];
  const float fNodeX = (0.0f - 950.0f) * 0.5f + 640.0f, fNodeY = (0.0f - 350.0f) * 0.5f + 389.0f;
  EXPECT_NEAR((s.m_fX0 + s.m_fX1) / 2, fNodeX, 1e-3f);
  EXPECT_NEAR((s.m_fY0 + s.m_fY1) / 2, fNodeY, 1e-3f);
  EXPECT_EQ(s.m_dwColor >> 24, 128u);
  EXPECT_EQ(m_pPanel->m_aBurst[5].m_dwColor >> 24, 76u) << "ring 2 at 0.6 of the alpha";
}

TEST_F(SkillTreePanelTest, DrawQueuesItsRangesInOrder) {
  CPrimQueue* pQueue = GetPrimQueue();
  OpenShown(P::kModeLearn, 0, Bit(0) | Bit(7) | Bit(8) | Bit(15));
  m_pPanel->m_dwShownPoints = 2;
  m_pPanel->ScrollToGrid(0, 0);
  Step(2);
  ASSERT_NE(m_pPanel->m_dwInfoNode, kSkillNodeNone);
  const P& p = *m_pPanel;
  pQueue->Flush();
  m_pPanel->Draw();
  struct SRange {
    const void* pFirst;
    size_t nBytes;
  };
  const size_t nSprt = sizeof(CPrimSprt), nQuad = sizeof(CPrimQuad);
  const std::vector<SRange> aExpected = {
      {&p.m_aPanelTrans[0], sizeof(CPrimVSTrans2D)},
      {p.m_aWindowFrame, 8 * nSprt},
      {&p.m_aClip[0], sizeof(CPrimScissor)},
      {&p.m_Background, nSprt},
      {p.m_aLink, 60 * nQuad},
      {p.m_aLearnRing, p.m_dwRingCount * nSprt},
      {p.m_aSpecialRing, 3 * nSprt},
      {p.m_aLitLink, 4 * nQuad},  // 7-0, 8-0, 15-8, 15-7
      {p.m_aIconShade, 49 * nSprt},
      {p.m_aIcon, 49 * nSprt},
      {&p.m_Cursor, nSprt},  // no sparkle yet: the empty range is skipped
      {&p.m_aClip[1], sizeof(CPrimScissor)},
      {p.m_aPointsFrame, 9 * nQuad + 3 * nSprt},
      {&p.m_aPanelTrans[1], sizeof(CPrimVSTrans2D)},
      {p.m_aArrow, 4 * nSprt},
      {&p.m_InfoTrans, 2 * sizeof(CPrimVSTrans2D) + (18 + 1 + 172) * nSprt},
  };
  EXPECT_GT(p.m_dwRingCount, 0u);
  ASSERT_EQ(pQueue->GetRangeCount(), static_cast<int32_t>(aExpected.size()));
  for (size_t i = 0; i < aExpected.size(); ++i) {
    const CPrimQueue::S_RANGE& r = pQueue->GetRanges()[i];
    EXPECT_EQ(static_cast<const void*>(r.pFirst), aExpected[i].pFirst) << i;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(r.pEnd) - reinterpret_cast<const uint8_t*>(r.pFirst),
              static_cast<ptrdiff_t>(aExpected[i].nBytes))
        << i;
  }
  // The flush draws them: shown sprites and quads reach the device.
  Log().Clear();
  pQueue->Flush();
  EXPECT_GT(CountCalls(plat::GfxCall::DrawPrimitiveUP) + CountCalls(plat::GfxCall::DrawIndexedPrimitive) +
                CountCalls(plat::GfxCall::DrawPrimitive),
            0u);

  // Opening: no cursor, arrows or information window; hidden: nothing.
  m_pPanel->Open(P::kModeView, 0, 0);
  Step(27);
  m_pPanel->Draw();
  for (int32_t i = 0; i < pQueue->GetRangeCount(); ++i) {
    EXPECT_NE(static_cast<const void*>(pQueue->GetRanges()[i].pFirst), &p.m_Cursor);
    EXPECT_NE(static_cast<const void*>(pQueue->GetRanges()[i].pFirst), p.m_aArrow);
  }
  pQueue->Flush();
  m_pPanel->Init();
  m_pPanel->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0);

  // A nearly full queue drops what does not fit.
  OpenShown(P::kModeLearn, 0, 0);
  Step();
  CPrimScissor filler;  // switched off: the flush draws nothing for it
  for (int32_t i = 0; i < CPrimQueue::kMaxRanges - 5; ++i) pQueue->AddRange(PrimHeader(&filler), sizeof(filler));
  m_pPanel->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), CPrimQueue::kMaxRanges);
  pQueue->Flush();
}

TEST(SkillTreeTables, IconsAndDescriptions) {
  struct SIcon {
    uint32_t dwSkill;
    int32_t nIcon;
  };
  for (const SIcon& c : std::vector<SIcon>{{0, 0}, {5, 0}, {9, 5}, {33, 29}, {34, 29}, {42, 33}, {65, 49}, {66, -1}}) {
    EXPECT_EQ(GetSkillIconIndex(c.dwSkill), c.nIcon) << c.dwSkill;
  }
  // Skill 2 "Атака увеличивается на 5." as CP1251 bytes.
  const uint8_t abySkill2[] = {192, 242, 224, 234, 224, 32,  243, 226, 229, 235, 232, 247, 232,
                               226, 224, 229, 242, 241, 255, 32,  237, 224, 32,  53,  46,  0};
  EXPECT_EQ(std::memcmp(GetSkillDescription(2), abySkill2, sizeof(abySkill2)), 0);
  // All 66 texts, each with its zero, hashed (FNV-1a, 64 bits).
  uint64_t qwHash = 0xcbf29ce484222325u;
  size_t nBytes = 0;
  for (uint32_t s = 0; s < 66; ++s) {
    const char* psz = GetSkillDescription(s);
    ASSERT_NE(psz, nullptr) << s;
    const size_t n = std::strlen(psz) + 1;
    for (size_t i = 0; i < n; ++i) qwHash = (qwHash ^ static_cast<uint8_t>(psz[i])) * 0x100000001b3u;
    nBytes += n;
  }
  EXPECT_EQ(nBytes, 4004u);
  EXPECT_EQ(qwHash, 0xd6ed2ebceefe2dfcu);
  EXPECT_EQ(GetSkillDescription(66), nullptr);
}

}  // namespace
}  // namespace skill_tree_test
