// The stage effect manager in the sample battle on stage 0: two stage effects placed in
// front of the player through the view's effect services, as a piece in view places
// them (a held kind and kind 25, which stage 0 starts), run by the hub's frame on the
// effect workers; the battle's offscreen picture is kept as "stage_effects.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actor/core/act_base.h"
#include "actor/view_actor_services_impl.h"
#include "app/app_states.h"
#include "app/routine.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "screens/battle_menus.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/battle/sample_actors.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_set.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;  // scenario 0 on stage 0
constexpr uint32_t kHeldKind = 0;             // the sample tables: type 60, held
constexpr uint32_t kBurstKind = 25;           // type 62, a burst every 90 frames
constexpr uint32_t kHeldType = 60;
constexpr uint32_t kBurstType = 62;

struct SStageWatch {
  bool bPlaced = false;
  uint32_t dwHeldRunningFrames = 0;
  uint32_t dwBurstRunningFrames = 0;
  uint32_t dwLastCounter = 0;
};

void PlaceInFrontOfThePlayer(SStageWatch* pWatch) {
  IViewEffectServices* pView = GetViewEffectServices();
  CActData* pPlayer = FindLivePlayerActor(0);
  if (pView == nullptr || pPlayer == nullptr) return;
  const S_VECTOR4 vAt{pPlayer->m_vPos[0], pPlayer->m_vPos[1] + 60.0f, pPlayer->m_vPos[2] + 250.0f, 1.0f};
  const S_VECTOR4 vBeside{vAt.x + 120.0f, vAt.y, vAt.z, 1.0f};
  pWatch->bPlaced = pView->StartStageEffect(vAt, kHeldKind, 0) && pView->StartStageEffect(vBeside, kBurstKind, 1);
}

void Watch(SStageWatch* pWatch) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr || pHub->GetInstanceCount(kHeldType) == 0 || pHub->GetInstanceCount(kBurstType) == 0) return;
  pWatch->dwHeldRunningFrames += IsNormalEffectPlaying(pHub->GetInstances(kHeldType)[0]) ? 1 : 0;
  pWatch->dwBurstRunningFrames += IsNormalEffectPlaying(pHub->GetInstances(kBurstType)[0]) ? 1 : 0;
  pWatch->dwLastCounter = pHub->GetStageEffectManager()->GetRecord(0).dwCounter;
}

class StageEffectsDemoTest : public game_test::SampleDataTest {};

TEST_F(StageEffectsDemoTest, TheSampleBattlesPictureShowsStageEffectsPlacedInView) {
  TV_REQUIRE_OFFSCREEN_GL();
  const fs::path& dir = m_dir;

  constexpr uint32_t kPictureFrame = 40;
  SStageWatch watch;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.atBattleStart = [&watch] { PlaceInFrontOfThePlayer(&watch); };
  options.atBattleFrame = [&watch](uint32_t) { Watch(&watch); };
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_TRUE(watch.bPlaced);
  // Held from its start to the end, and the kind-25 instance burst on stage 0.
  EXPECT_GE(watch.dwHeldRunningFrames, kPictureFrame - 2);
  EXPECT_GT(watch.dwBurstRunningFrames, 0u);
  EXPECT_GE(watch.dwLastCounter, kPictureFrame - 2);

  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], dir / "stage_effects.png", &picture));
  const auto& [w, h, argb] = picture;
  ASSERT_EQ(w, 800u);
  ASSERT_EQ(h, 450u);
  // The sample effects' light quads in a band in front of the player, where the ground
  // alone is brown.
  uint32_t dwLight = 0;
  uint32_t dwAll = 0;
  for (uint32_t y = 212; y < 236; ++y) {
    for (uint32_t x = 205; x < 600; ++x, ++dwAll) {
      const uint32_t c = argb[size_t{y} * w + x];
      const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      dwLight += r > 170 && g > 170 && b > 170 ? 1 : 0;
    }
  }
  EXPECT_GE(dwLight * 5, dwAll) << dwLight << " of " << dwAll << " pixels light";
}

// The sample stage's effect piece, ahead of the players' troops on the line of sight of
// player 0's camera once the opening is over: held kind 21 (type 63) at its two
// stage-action points, 120 either side of it.
constexpr S_VECTOR4 kPiecePoints[2] = {{14150.0f, 350.0f, 19930.0f, 1.0f}, {14150.0f, 350.0f, 20170.0f, 1.0f}};
constexpr uint32_t kPieceKind = 21;
constexpr uint32_t kPieceType = 63;
constexpr uint32_t kViewSlots = 80;

struct SPieceWatch {
  uint32_t dwRegisteredFrames = 0;  // frames both points were registered from view slots
  uint32_t dwHeldFrames = 0;        // frames an instance of the piece's type ran
  bool bOtherRecord = false;        // a record of another kind or place from a view slot
  S_MATRIX44 mViewProjection{};     // player 0's camera at the pictured frame
};

void WatchPiece(SPieceWatch* pWatch) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  bool abSeen[2] = {};
  for (uint32_t i = 0; i < Effect::kStageEffectRecordCount; ++i) {
    const Effect::S_STAGE_EFFECT& r = pHub->GetStageEffectManager()->GetRecord(i);
    if (r.dwKind >= Effect::kStageEffectKindCount || r.dwOwner >= kViewSlots) continue;
    bool bKnown = false;
    for (uint32_t k = 0; k < 2; ++k) {
      if (r.dwKind == kPieceKind && std::fabs(r.vPosition.x - kPiecePoints[k].x) < 0.5f &&
          std::fabs(r.vPosition.y - kPiecePoints[k].y) < 0.5f && std::fabs(r.vPosition.z - kPiecePoints[k].z) < 0.5f) {
        abSeen[k] = bKnown = true;
      }
    }
    pWatch->bOtherRecord = pWatch->bOtherRecord || !bKnown;
  }
  pWatch->dwRegisteredFrames += abSeen[0] && abSeen[1] ? 1 : 0;
  if (pHub->GetInstanceCount(kPieceType) != 0 && IsNormalEffectPlaying(pHub->GetInstances(kPieceType)[0])) {
    ++pWatch->dwHeldFrames;
  }
  if (const CView* pView = GetPlayerView(0)) pWatch->mViewProjection = pView->m_mViewProjection;
}

// The stage build gives the sample stage's piece its effect kind and points; the drawing
// passes, finding the piece in view, register its effects with the stage effect
// manager, which holds an instance of the kind's type at each point; the picture shows
// them where the points project.
TEST_F(StageEffectsDemoTest, TheSampleStagesEffectPieceShowsItsEffectsWhenInView) {
  TV_REQUIRE_OFFSCREEN_GL();
  const fs::path& dir = m_dir;

  // After the opening's camera moves (frame 604), with the player still where it started.
  constexpr uint32_t kPictureFrame = 615;
  SPieceWatch watch;
  game_test::SAttractDemoOptions options = SampleOptions();
  options.atBattleFrame = [&watch](uint32_t) { WatchPiece(&watch); };
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  // Nobody plays, so the player stays where it starts.
  options.play = [] { game_test::PlaySampleBattleAtOnce(1); };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_FALSE(watch.bOtherRecord);
  EXPECT_GT(watch.dwRegisteredFrames, 0u);
  EXPECT_GT(watch.dwHeldFrames, 0u);

  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], dir / "stage_piece_effects.png", &picture));
  const auto& [w, h, argb] = picture;
  ASSERT_EQ(w, 800u);
  ASSERT_EQ(h, 450u);
  // Around where each point projects, the effect texture's strong colours, where the
  // ground and the sky are pale.
  for (const S_VECTOR4& vPoint : kPiecePoints) {
    S_VECTOR4 c;
    Vec4Transform(&c, &watch.mViewProjection, &vPoint);
    ASSERT_GT(c.w, 0.0f);
    const int32_t nX = static_cast<int32_t>((c.x / c.w + 1.0f) * 0.5f * static_cast<float>(w));
    const int32_t nY = static_cast<int32_t>((1.0f - c.y / c.w) * 0.5f * static_cast<float>(h));
    ASSERT_TRUE(nX >= 8 && nX < 792 && nY >= 8 && nY < 442) << nX << ", " << nY;
    const uint32_t x0 = static_cast<uint32_t>(nX - 6);
    const uint32_t y0 = static_cast<uint32_t>(nY - 6);
    const uint32_t dwStrong = game_test::CountStrongColours(picture, x0, y0, x0 + 12, y0 + 12);
    EXPECT_GE(dwStrong * 2, 144u) << dwStrong << " of 144 pixels in strong colours at " << nX << ", " << nY;
  }
}

}  // namespace
