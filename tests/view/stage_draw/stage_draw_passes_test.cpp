// The stage's drawing decisions: fades in and out, the special modes, the far limit,
// the caster list's room, the level of detail and the model each level draws.
#include "view/stage_draw/stage_draw_passes.h"

#include <gtest/gtest.h>

#include <memory>

#include "view/stage_draw/stage_model_object.h"
#include <vector>

namespace {

// Makes distinct non-null addresses for n of 1 or more, 16 bytes apart, with no model behind them.
// They serve for comparison, so a test must not let them reach code that reads the model.
zeb2::CModelData* FakeModel(uintptr_t n) { return reinterpret_cast<zeb2::CModelData*>(n * 16); }

// Tests the decisions without a device, heap or draw buffers: a piece's flags and distance go in,
// and the chosen pass, alpha and counts come out.
class StageDrawPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pPasses = std::make_unique<CStageDrawPasses>();
    m_pPasses->Setup(S_STAGE_DRAW_PARAMS::Make(false, 1), S_STAGE_DRAW_MODE{}, false, false);
    m_Piece = S_STAGE_PIECE::Make();
    m_Piece.abInside[0] = 1;  // found in a cell inside the footprint: no plane test
    m_Piece.apModel[0] = FakeModel(1);
  }
  // One frame of view 0: the visibility test, then the static pass when shown.
  S_STATIC_PIECE_DRAW Frame(float fDistance) {
    // Starts the view's counts again, so a test that runs many frames sees the count of the last
    // one.
    m_pPasses->BeginViewFrame(0);
    // The visibility test also moves the piece's fade on by one step, so each call of Frame()
    // stands for exactly one frame.
    if (!m_pPasses->TestPieceVisibility(&m_Piece, fDistance, 0)) return {S_STATIC_PIECE_DRAW::kNone, 0.0f, 0.0f};
    return m_pPasses->AddStaticPiece(&m_Piece, 0, fDistance, 0);
  }
  std::unique_ptr<CStageDrawPasses> m_pPasses;
  S_STAGE_PIECE m_Piece;
};

TEST_F(StageDrawPassesTest, AnAppearingPieceFadesInOver31FramesThenDrawsOpaque) {
  m_Piece.placement.bySizeClass = 6;
  // Alpha is n / 30 without a clamp: 1/30 in the first frame, 1 in the 30th and 31/30 in the 31st,
  // after which the piece becomes opaque.
  for (int n = 1; n <= 31; ++n) {
    const S_STATIC_PIECE_DRAW draw = Frame(3000.0f);
    ASSERT_EQ(draw.ePass, S_STATIC_PIECE_DRAW::kTranslucent) << n;
    EXPECT_FLOAT_EQ(draw.fAlpha, static_cast<float>(n) / 30.0f) << n;
  }
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Frame(3000.0f).ePass, S_STATIC_PIECE_DRAW::kOpaque);
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 1u);
}

TEST_F(StageDrawPassesTest, APieceLeavingItsSizeClassFadesOutIn19Frames) {
  // Skips the fade-in, so the fade-out starts from a fully shown piece.
  m_Piece.abCrossFadeDone[0] = 1;  // shown
  ASSERT_EQ(Frame(2500.0f).ePass, S_STATIC_PIECE_DRAW::kOpaque);
  // Size class 0 vanishes beyond threshold 1 (5,000).
  for (int n = 19; n >= 1; --n) {
    const S_STATIC_PIECE_DRAW draw = Frame(5500.0f);
    ASSERT_EQ(draw.ePass, S_STATIC_PIECE_DRAW::kTranslucent) << n;
    EXPECT_NEAR(draw.fAlpha, 0.05f * static_cast<float>(n), 1e-6) << n;
  }
  EXPECT_EQ(Frame(5500.0f).ePass, S_STATIC_PIECE_DRAW::kNone) << "the 20th frame ends the fade";
  EXPECT_EQ(m_Piece.anLastKind[0], S_STAGE_PIECE::kNoLevel);
  EXPECT_EQ(Frame(5500.0f).ePass, S_STATIC_PIECE_DRAW::kNone);
  // Once gone, the piece is ready to fade in again over 30 frames, so it does not pop back when
  // the viewer returns.
  EXPECT_EQ(m_Piece.abFadeInPending[0], 1);
  EXPECT_EQ(m_Piece.adwFadeInDuration[0], 30u);
}

TEST_F(StageDrawPassesTest, SpecialModesHideAtOnce) {
  const uint32_t kModes[] = {S_STAGE_DRAW_MODE::kBit21, S_STAGE_DRAW_MODE::kBit3};
  for (const uint32_t dwFlags : kModes) {
    // Fresh passes and a fresh piece for each mode, so the state left by the first does not affect
    // the second.
    SetUp();
    S_STAGE_DRAW_MODE mode{};
    mode.dwGameModeFlags = dwFlags;
    mode.dwTimeLimitNext = 1;
    // The piece has no finished fade-in, so in the normal mode its first frame would be
    // translucent at 1/30; here it must be opaque straight away.
    m_pPasses->SetMode(mode);
    // Immediate: no fade in ...
    EXPECT_EQ(Frame(2500.0f).ePass, S_STATIC_PIECE_DRAW::kOpaque) << dwFlags;
    // ... and gone at once beyond the widened class distance.
    EXPECT_EQ(Frame(5000.0f + m_pPasses->GetBias() + 1.0f).ePass, S_STATIC_PIECE_DRAW::kNone) << dwFlags;
    EXPECT_EQ(m_Piece.abFadeOut[0], 0) << dwFlags;
  }
}

TEST_F(StageDrawPassesTest, TheFarLimitAndTheCasterListsRoom) {
  // A size class that reaches as far as the far limit, so that limit alone decides: 40,000 is
  // still shown and 40,001 is not.
  m_Piece.placement.bySizeClass = 7;
  m_Piece.abCrossFadeDone[0] = 1;
  m_pPasses->BeginViewFrame(0);
  EXPECT_TRUE(m_pPasses->TestPieceVisibility(&m_Piece, 40000.0f, 0));
  EXPECT_FALSE(m_pPasses->TestPieceVisibility(&m_Piece, 40001.0f, 0));
  EXPECT_EQ(m_Piece.abCrossFadeDone[0], 0) << "hidden";

  // One player: 256 halved without game-mode bit 21.
  std::vector<S_STAGE_PIECE> pieces(129, S_STAGE_PIECE::Make());
  for (int i = 0; i < 128; ++i) EXPECT_TRUE(m_pPasses->AddShadowCaster(&pieces[i], 1, 0)) << i;
  EXPECT_FALSE(m_pPasses->AddShadowCaster(&pieces[128], 1, 0));
  EXPECT_EQ(m_pPasses->GetCasters(0).dwCount, 128u);
}

TEST_F(StageDrawPassesTest, LevelsChooseTheirModels) {
  S_STAGE_PIECE p = S_STAGE_PIECE::Make();
  // Entry i holds model i + 1, so level 3 must give FakeModel(4).
  for (uintptr_t i = 0; i < 4; ++i) p.apModel[i] = FakeModel(i + 1);
  EXPECT_EQ(SelectStageModelLod(&p, 3), FakeModel(4));
  EXPECT_EQ(SelectStageModelLod(&p, 1), FakeModel(2));
  EXPECT_EQ(SelectStageModelLod(&p, 2), FakeModel(3));

  struct Case {
    bool b0, b1, b2;
    int32_t nLevel, nKind;
  } const kCases[] = {
      {true, true, true, 1, 1},    {true, false, true, 1, 2},  {true, false, false, 1, 0},
      {true, true, false, 2, 1},   {true, false, false, 2, 0}, {false, false, false, 0, -1},
      {false, true, false, 0, -1},
  };
  // Without its own model, level 1 takes kind 2 if that exists and otherwise kind 0; level 2 falls
  // back to 1, then 0. A piece without a first model gives -1 at level 0 even if it has a second.
  for (const Case& c : kCases) {
    S_STAGE_PIECE q = S_STAGE_PIECE::Make();
    q.apModel[0] = c.b0 ? FakeModel(1) : nullptr;
    q.apModel[1] = c.b1 ? FakeModel(2) : nullptr;
    q.apModel[2] = c.b2 ? FakeModel(3) : nullptr;
    EXPECT_EQ(CStageDrawPasses::ChooseLevelKind(&q, c.nLevel), c.nKind) << c.b0 << c.b1 << c.b2 << " " << c.nLevel;
  }
}

TEST_F(StageDrawPassesTest, WaterRegionsByDistanceAndViewWithTheNearestHeight) {
  S_WATER_REGION* apOut[128];
  m_pPasses->BeginViewFrame(0);
  EXPECT_EQ(m_pPasses->BuildWaterPass(0, nullptr, apOut), 0u) << "no water, no pass";
  EXPECT_TRUE(m_pPasses->HasNoWater(0));

  S_WATER_REGION near{}, far{}, farther{};
  near.vMin = {0, 0, 0, 1};
  near.vMax = {1000, 40, 1000, 1};
  // The size adds to the range: 1,000 + 15,000 = 16,000, so distances 2,000 and 9,000 are kept and
  // 16,001 is dropped.
  near.fSize = 1000;
  near.afDistance[0] = 2000;
  near.abInside[0] = 1;
  far = near;
  far.vMax.y = 90;
  far.afDistance[0] = 9000;
  farther = near;
  farther.afDistance[0] = 16001;  // beyond size + water distance (15,000)
  // Linked after the copies are made. Had farther been copied from near after this line, it would
  // point back at far and the list would never end.
  near.apWaterNext[0] = &far;
  far.apWaterNext[0] = &farther;
  EXPECT_EQ(m_pPasses->BuildWaterPass(0, &near, apOut), 2u);
  EXPECT_EQ(apOut[0], &near);
  EXPECT_EQ(apOut[1], &far);
  EXPECT_FALSE(m_pPasses->HasNoWater(0));
  // The height is vMax.y of the nearest region, 40, and not the 90 of the far one.
  EXPECT_FLOAT_EQ(m_pPasses->GetNearestWaterHeight(0), 40.0f);

  // Outside the footprint the six planes decide, by the larger horizontal extent.
  const S_PLANE4 planes[6] = {{1, 0, 0, 0}, {-1, 0, 0, 10000}, {0, 1, 0, 1000}, {0, -1, 0, 1000}, {0, 0, 1, 0},
                              {0, 0, -1, 10000}};
  // The plane x >= 0 decides. The box centre is at x = -900 and its larger extent is 1,000, so it
  // reaches to 100 and counts as in view; the next box has its centre at -1,100, reaches only -100
  // and is out.
  EXPECT_TRUE(IsWaterRegionInView({-1400, 0, 100, 1}, {-400, 0, 200, 1}, planes));
  EXPECT_FALSE(IsWaterRegionInView({-1600, 0, 100, 1}, {-600, 0, 200, 1}, planes));
}

TEST_F(StageDrawPassesTest, AnimatedPiecesFadeInThroughBThenDrawInA) {
  m_Piece.placement.bPlaced = 1;
  m_Piece.placement.nMotionLink = 1;
  m_Piece.placement.nKind = 1;
  m_Piece.placement.bySizeClass = 6;
  S_STAGE_DRAW_ENTRY entries[8];
  m_Piece.afDistance[0] = 3000.0f;
  // The same ramp as for static pieces, up to 31/30, but the piece is reported as fading while it
  // lasts and as animated afterwards.
  for (int n = 1; n <= 31; ++n) {
    ASSERT_EQ(m_pPasses->PrepareViewModels(0, &m_Piece, entries), 1u) << n;
    EXPECT_EQ(entries[0].draw.ePass, S_STATIC_PIECE_DRAW::kFading) << n;
    EXPECT_FLOAT_EQ(entries[0].draw.fAlpha, static_cast<float>(n) / 30.0f);
  }
  ASSERT_EQ(m_pPasses->PrepareViewModels(0, &m_Piece, entries), 1u);
  EXPECT_EQ(entries[0].draw.ePass, S_STATIC_PIECE_DRAW::kAnimated);
  EXPECT_FLOAT_EQ(entries[0].draw.fSort, 0.5f) << "1 - 3,000 / 6,000";
  EXPECT_EQ(m_pPasses->GetAnimatedCount(0), 1u);
  // Beyond the animated distance it fades out through B and then is gone.
  m_Piece.afDistance[0] = 6500.0f;
  ASSERT_EQ(m_pPasses->PrepareViewModels(0, &m_Piece, entries), 1u);
  EXPECT_EQ(entries[0].draw.ePass, S_STATIC_PIECE_DRAW::kFading);
  // The first step of the fade-out, 1 - 0.05, because 6,500 lies beyond the animated distance of
  // 6,000.
  EXPECT_FLOAT_EQ(entries[0].draw.fAlpha, 0.95f);
}

TEST_F(StageDrawPassesTest, ThePrepareWalkStopsAtTheFarLimitAndAFullPool) {
  // Pieces shown opaque at once, in a list: one at the far limit, one beyond it.
  std::vector<S_STAGE_PIECE> pieces(1300, S_STAGE_PIECE::Make());
  for (size_t i = 0; i < pieces.size(); ++i) {
    S_STAGE_PIECE& p = pieces[i];
    p.apModel[0] = FakeModel(1);
    p.abInside[0] = 1;
    p.abCrossFadeDone[0] = 1;
    p.placement.bySizeClass = 7;
    p.afDistance[0] = 3000.0f;
    // The last piece ends the list with null.
    p.apVisibleNext[0] = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
  }
  pieces[0].afDistance[0] = 40000.0f;
  pieces[1].afDistance[0] = 40001.0f;
  // Larger than the whole list, so the walk cannot write past the end whichever limit stops it.
  std::vector<S_STAGE_DRAW_ENTRY> entries(2000);
  const uint32_t n = m_pPasses->PrepareViewModels(0, &pieces[0], entries.data());
  EXPECT_EQ(entries[0].pPiece, &pieces[0]);
  EXPECT_EQ(entries[1].pPiece, &pieces[2]) << "one unit beyond the far limit is hidden";
  // Opaque pieces up to the kind-0 capacity (640); the walk then runs on without room.
  EXPECT_EQ(n, 640u);
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 640u);
  // Translucent ones stop at the kind-1 capacity (128).
  for (S_STAGE_PIECE& p : pieces) {
    // An alpha below 1 sends the pieces to the translucent pass in view 1, while view 0 keeps its
    // own values.
    p.afAlpha[1] = 0.5f;
    p.abInside[1] = 1;
    p.abCrossFadeDone[1] = 1;
    p.afDistance[1] = 3000.0f;
    p.apVisibleNext[1] = p.apVisibleNext[0];
  }
  EXPECT_EQ(m_pPasses->PrepareViewModels(1, &pieces[0], entries.data()), 128u);
  // With room in the passes, pool 1 (1,216 objects for both views) ends the walk.
  S_STAGE_DRAW_PARAMS params = S_STAGE_DRAW_PARAMS::Make(false, 1);
  // Lifts the static limit above the list's length, so the pool becomes the first thing to run
  // out.
  params.dwStaticCapacity = 5000;
  m_pPasses->Setup(params, S_STAGE_DRAW_MODE{}, false, false);
  // Starts at the third piece to leave out the two at the far limit: 1,298 visible pieces remain
  // for 1,216 objects. The full number is available because Setup started the pool afresh.
  EXPECT_EQ(m_pPasses->PrepareViewModels(0, &pieces[2], entries.data()), 1216u);
  EXPECT_EQ(m_pPasses->GetPool1Count(), 1216u);
}

TEST(StageDrawRecordsTest, AReservationExactlyFullAndOneByteOver) {
  // Room for ten records of 48 bytes, 480 in all. The first reservation takes 192 bytes and the
  // second 288, which fills it exactly.
  std::vector<uint8_t> buffer(48 * 10);
  S_STAGE_DRAW_SCRATCH scratch{buffer.data(), 0, buffer.size()};
  CStageModelObject a, b, c;
  ASSERT_TRUE(AllocStageDrawRecords(&scratch, &a, 4));
  EXPECT_EQ(a.m_pDrawRecords, buffer.data());
  ASSERT_TRUE(AllocStageDrawRecords(&scratch, &b, 6)) << "exactly full";
  EXPECT_EQ(b.m_pDrawRecords, buffer.data() + 48 * 4);
  EXPECT_EQ(scratch.qwUsed, buffer.size());
  EXPECT_FALSE(AllocStageDrawRecords(&scratch, &c, 1)) << "one record over";
  EXPECT_EQ(c.m_pDrawRecords, nullptr);
  // One byte short of a record, and a mesh count whose bytes pass 32 bits.
  scratch.qwUsed = 1;
  EXPECT_FALSE(AllocStageDrawRecords(&scratch, &c, 10));
  scratch.qwUsed = 0;
  // 0x10000000 x 48 is 0x300000000, whose low 32 bits are zero. A 32-bit product would look like
  // an empty request and be granted, so the size has to be worked out in 64 bits.
  EXPECT_FALSE(AllocStageDrawRecords(&scratch, &c, 0x10000000u));
  EXPECT_EQ(scratch.qwUsed, 0u);
}

TEST_F(StageDrawPassesTest, LevelOfDetailByDistanceKindAndSetting) {
  S_STAGE_PIECE fixed = S_STAGE_PIECE::Make();
  // Half of this extent, 500, is taken off the distance: 4,400 counts as 3,900 and stays at level
  // 0, while 4,600 counts as 4,100 and passes 4,000.
  fixed.fHorizontalExtent = 1000.0f;
  S_STAGE_PIECE moving = S_STAGE_PIECE::Make();
  moving.nPieceKind = S_STAGE_PIECE::kKindMoving;
  // The fourth value, 0.5, is what sets this piece apart from the plain moving one and gives it
  // level 1 even at distance 100.
  const float afSmall[4] = {0, 0, 0, 0.5f};
  S_STAGE_PIECE small = moving;
  small.pTransform = afSmall;
  struct Case {
    const S_STAGE_PIECE* p;
    uint32_t dwSetting;
    float d;
    int32_t nLevel;
  } const kCases[] = {
      {&fixed, 0, 4400, 0},  // 4,400 - 500 is within level distance 1 (4,000)
      {&fixed, 0, 4600, 1},  {&fixed, 2, 4600, 2}, {&fixed, 1, 100, 1}, {&fixed, 0, 8600, 2},
      {&moving, 0, 4001, 2}, {&moving, 0, 3999, 0}, {&small, 0, 100, 1},
  };
  // The setting acts as a lowest level for the fixed piece: setting 1 gives level 1 even at
  // distance 100, and setting 2 turns level 1 at 4,600 into 2. The plain moving piece goes from 0
  // straight to 2 at 4,000.
  for (const Case& c : kCases) {
    S_STAGE_DRAW_MODE mode{};
    mode.dwLodSetting = c.dwSetting;
    m_pPasses->SetMode(mode);
    EXPECT_EQ(m_pPasses->SelectStageLodLevel(c.p, c.d, 0.0f), c.nLevel) << c.d << " setting " << c.dwSetting;
  }
}

}  // namespace
