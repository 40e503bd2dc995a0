// The battle picture on the sample battle over the mini stage: the draw order per view
// against the recording device's own calls, the scene's steps, the per-view
// preparation's planes and culling, the composite of two views, and the captured frame
// through a capture, a resolution change and a device reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/action_mgr.h"
#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_effect_services.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/battle_light_set.h"
#include "game/battle/battle_draw.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/actor/battle_frame_fixture.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "view/core/frustum_planes.h"
#include "view/core/view_set.h"
#include "view/stage_draw/battle_render_targets.h"
#include "view/stage_draw/battle_shadow_map.h"
#include "view/terrain/landscape.h"

namespace {

constexpr int32_t kDrawResolution = 0;  // a 640 x 360 picture
constexpr int32_t kPictureY = 60;       // inside the fixture's 640 x 480 back buffer
constexpr int32_t kPictureWidth = 640;
constexpr int32_t kPictureHeight = 360;

// The device's calls and the draw's own steps in one list, in the order they happened:
// each step first takes in the device records made since the last one.
class CDrawLog {
 public:
  CDrawLog(plat::GfxLog* pLog, std::map<const void*, std::string> names)
      : m_pLog(pLog), m_Names(std::move(names)), m_dwSeen(static_cast<uint32_t>(pLog->Size())) {}

  void Step(const std::string& line) {
    Sync();
    m_Lines.push_back(line);
  }
  void Sync() {
    const std::vector<plat::GfxLogRecord> records = m_pLog->Records();
    for (size_t i = m_dwSeen; i < records.size(); ++i) Describe(records[i]);
    m_dwSeen = static_cast<uint32_t>(records.size());
  }
  const std::vector<std::string>& Lines() {
    Sync();
    return m_Lines;
  }

 private:
  std::string Name(const void* p) const {
    const auto it = m_Names.find(p);
    return it != m_Names.end() ? it->second : "other";
  }
  void Describe(const plat::GfxLogRecord& r) {
    char line[96];
    switch (r.eCall) {
      case plat::GfxCall::BeginScene:
        m_Lines.push_back("begin scene");
        break;
      case plat::GfxCall::EndScene:
        m_Lines.push_back("end scene");
        break;
      case plat::GfxCall::SetRenderTarget:
        if (r.a[0] == 0) m_Lines.push_back("target " + Name(r.p[0]));
        break;
      case plat::GfxCall::SetViewport:
        std::snprintf(line, sizeof line, "viewport %u,%u %ux%u", r.a[0], r.a[1], r.a[2], r.a[3]);
        m_Lines.push_back(line);
        break;
      case plat::GfxCall::Clear:
        std::snprintf(line, sizeof line, "clear %08X%s", r.a[2], (r.a[1] & plat::D3DCLEAR_ZBUFFER) ? " and depth" : "");
        m_Lines.push_back(line);
        break;
      case plat::GfxCall::SetTexture:
        if (r.a[0] == 0) m_pStage0 = r.p[0];
        break;
      case plat::GfxCall::DrawIndexedPrimitive:
        m_Lines.push_back("sprite of " + Name(m_pStage0));
        break;
      case plat::GfxCall::StretchRect:
        m_Lines.push_back("copy " + Name(r.p[0]) + " to " + Name(r.p[1]));
        break;
      case plat::GfxCall::GetRenderTargetData:
        m_Lines.push_back("read " + Name(r.p[0]));
        break;
      default:
        break;
    }
  }

  plat::GfxLog* m_pLog;
  std::map<const void*, std::string> m_Names;
  uint32_t m_dwSeen;
  const void* m_pStage0 = nullptr;
  std::vector<std::string> m_Lines;
};

CDrawLog* g_pDrawLog = nullptr;

// The shared effect double, its view steps placed among the device's calls.
class CPlacedEffectDouble final : public battle_screen_test::CEffectRecordingDouble {
 public:
  using CEffectRecordingDouble::CEffectRecordingDouble;
  void BeginPostEffectView(int32_t nView) override { Place([&] { CEffectRecordingDouble::BeginPostEffectView(nView); }); }
  void SetPostEffectViewFactor(int32_t nView, float fFactor) override {
    Place([&] { CEffectRecordingDouble::SetPostEffectViewFactor(nView, fFactor); });
  }
  void ApplyPostEffectView(int32_t nView) override { Place([&] { CEffectRecordingDouble::ApplyPostEffectView(nView); }); }
  void DrawEffects(int32_t nView) override { Place([&] { CEffectRecordingDouble::DrawEffects(nView); }); }

 private:
  template <class F>
  void Place(F call) {
    const size_t nBefore = m_pLog->m_Lines.size();
    call();
    if (g_pDrawLog != nullptr) {
      for (size_t i = nBefore; i < m_pLog->m_Lines.size(); ++i) g_pDrawLog->Step(m_pLog->m_Lines[i]);
    }
  }
};

void StepLine(const char* pszStep, int64_t nView) {
  if (g_pDrawLog == nullptr) return;
  g_pDrawLog->Step(nView < 0 ? std::string(pszStep) : std::string(pszStep) + " " + std::to_string(nView));
}

// Stand-ins for the steps that run other subsystems: each only says it ran.
void LogShadowPass(int32_t v) { StepLine("shadow pass", v); }
void LogScene(int32_t v) { StepLine("scene", v); }
void LogHudWorld(uint32_t v) { StepLine("world hud", v); }
void LogHud() { StepLine("hud", -1); }
void LogFader() { StepLine("fader", -1); }
void LogEnvironment(int32_t v) { StepLine("environment", v); }
void LogLights(int32_t v, uint32_t dwEnvironment) { StepLine(("lights " + std::to_string(dwEnvironment)).c_str(), v); }
void LogStageScene(int32_t v) { StepLine("stage scene", v); }
void LogModelsFirst(int32_t v) { StepLine("models first", v); }
void LogStageSky(int32_t v) { StepLine("stage ground and sky", v); }
void LogModelsSecond(int32_t v) { StepLine("models second", v); }
void LogActors(int32_t v) { StepLine("actors", v); }

// A picture the HUD and the fader leave: stripes of distinct colours over the picture
// (the HUD), a square on top (the fader), each a clear inside a viewport.
void PaintViewport(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t dwColour) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  pDevice->SetViewport(w, h, x, y, 0.0f, 1.0f);
  pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor, dwColour, 1.0f, 0);
}
void PaintHud() {
  for (int32_t i = 0; i < 8; ++i) {
    const auto c = static_cast<uint32_t>(i * 30);
    PaintViewport(i * kPictureWidth / 8, kPictureY, kPictureWidth / 8, kPictureHeight, 0xFF000000u | (c << 16) | (255 - c) << 8 | 77);
  }
  StepLine("hud", -1);
}
void PaintFader() {
  PaintViewport(100, kPictureY + 100, 50, 40, 0xFF10E0A0u);
  StepLine("fader", -1);
}

class BattleDrawTest : public actor_test::BattleFrameTest {
 protected:
  void SetUp() override {
    BattleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    CGameData* pData = GetGameData();
    m_iSavedResolution = pData->m_Settings.m_iResolution;
    pData->m_Settings.m_iResolution = kDrawResolution;
    CAppDisplay& display = GetApplication()->m_Display;
    m_nSavedPictureX = display.m_nPictureX;
    m_nSavedPictureY = display.m_nPictureY;
    display.m_nPictureX = 0;
    display.m_nPictureY = kPictureY;
    // The start-up's record, in this test's heap region.
    m_pSceneTargets = CreateSceneTargets();
    ASSERT_NE(m_pSceneTargets, nullptr);
    m_bReady = true;
  }
  void TearDown() override {
    g_pDrawLog = nullptr;
    ResetBattleDrawSteps();
    RegisterBattleEffectServices(nullptr);
    FreeSavedFrameCopy();
    if (m_pSceneTargets != nullptr) {
      ReleaseBattleRenderTargets(m_pSceneTargets);
      GetGameHeap().Free(m_pSceneTargets);
      m_pSceneTargets = nullptr;
    }
    GetBattleScreenObjects() = S_BATTLE_SCREEN_OBJECTS{};
    GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
    if (m_bReady) {
      GetGameData()->m_Settings.m_iResolution = m_iSavedResolution;
      GetApplication()->m_Display.m_nPictureX = m_nSavedPictureX;
      GetApplication()->m_Display.m_nPictureY = m_nSavedPictureY;
    }
    BattleFrameTest::TearDown();
  }

  // The sample battle loaded and entered, a few frames run, the battle screen's objects
  // and the scene targets as the frame resources hold them.
  void StartBattle() {
    OpenBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LoadBattleOnJob());
    EnterBattle();
    ASSERT_FALSE(HasFatalFailure());
    for (int f = 0; f < 3; ++f) RunBattleFrame();
    m_Lights.Setup(static_cast<uint32_t>(GetGameData()->m_Settings.m_iViewDistance));
    S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
    objects.pStageScene = m_pStage;
    objects.pEnvironment = m_pEnvironment.get();
    objects.pLightSet = &m_Lights;
    CreateBattleRenderTargets(GetSceneTargets(), IsTwoPlayerView());
    ASSERT_NE(SceneTexture(0), nullptr);
    ASSERT_NE(SceneTexture(3), nullptr);
  }

  // Two players: the views split the picture (as the view set lays them out for two)
  // and the targets are made at half height.
  void SplitViews() {
    GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
    CBattleViewSet* pSet = GetBattleViewSet();
    for (uint32_t v = 0; v < 2; ++v) {
      CView& view = pSet->m_aPlayerView[v];
      view.m_fViewportX = 0.0f;
      view.m_fViewportY = static_cast<float>(kPictureY + static_cast<int32_t>(v) * kPictureHeight / 2);
      view.m_fViewportWidth = static_cast<float>(kPictureWidth);
      view.m_fViewportHeight = static_cast<float>(kPictureHeight / 2);
    }
    CreateBattleRenderTargets(GetSceneTargets(), true);
  }

  static zeb2::CDX9Texture* SceneTexture(uint32_t i) { return GetSceneTargets()->apTarget[i]; }
  static plat::IGfxSurface* SceneSurface(uint32_t i) { return SceneTexture(i)->GetSurface(0)->GetD3DSurface(); }
  plat::IGfxSurface* BackBuffer() const { return m_pDevice->GetBaseTargetSet()->pColor[0]->GetD3DSurface(); }

  std::map<const void*, std::string> TargetNames() const {
    std::map<const void*, std::string> names{{BackBuffer(), "back buffer"}};
    for (uint32_t i = 0; i < 5; ++i) {
      if (SceneTexture(i) == nullptr) continue;
      names[SceneSurface(i)] = "target " + std::to_string(i);
      names[SceneTexture(i)->GetD3DTexture()] = "target " + std::to_string(i);
    }
    return names;
  }

  void LogSteps(bool bPaint) {
    S_BATTLE_DRAW_STEPS& s = GetBattleDrawSteps();
    s.pfnShadowPass = &LogShadowPass;
    s.pfnScene = &LogScene;
    s.pfnHudWorld = &LogHudWorld;
    s.pfnHud = bPaint ? &PaintHud : &LogHud;
    s.pfnFader = bPaint ? &PaintFader : &LogFader;
  }

  // One battle draw between EndScene and Present: the routine's frame.
  void DrawFrame(bool bCapture) {
    m_Routine.m_bCaptureFrame = bCapture;
    m_Routine.DrawBattle();
  }

  std::vector<uint32_t> ReadSurface(plat::IGfxSurface* pSurface, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    std::vector<uint32_t> pixels(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        if (!plat::GfxReadPixel(pSurface, x0 + x, y0 + y, &pixels[size_t{y} * w + x])) {
          ADD_FAILURE() << "pixel " << x << "," << y;
          return pixels;
        }
      }
    }
    return pixels;
  }
  static std::vector<uint32_t> SavedPixels() {
    const S_SAVED_FRAME_COPY& copy = GetSavedFrameCopy();
    std::vector<uint32_t> pixels(size_t{copy.dwWidth} * copy.dwHeight);
    if (copy.pPixels != nullptr) std::memcpy(pixels.data(), copy.pPixels, pixels.size() * 4);
    return pixels;
  }

  CMainRoutine m_Routine;
  zeb2::CBattleLightSet m_Lights;
  S_SCENE_TARGETS* m_pSceneTargets = nullptr;
  int32_t m_iSavedResolution = 0;
  int32_t m_nSavedPictureX = 0;
  int32_t m_nSavedPictureY = 0;
  bool m_bReady = false;
};

// One view: the view's viewport, its shadow pass, its scene target cleared to grey with
// depth, the post effects around the scene, the world HUD, the target popped; then the
// one composite sprite in the view's viewport, the picture viewport, the HUD and the
// fader, all inside one scene.
TEST_F(BattleDrawTest, OneViewDrawsItsSceneTargetThenCompositesItUnderTheHudAndFader) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  battle_screen_test::CSeamLog seams;
  CPlacedEffectDouble effects(&seams);
  RegisterBattleEffectServices(&effects);
  LogSteps(false);
  CDrawLog log(&Log(), TargetNames());
  g_pDrawLog = &log;
  DrawFrame(false);
  const std::vector<std::string> expected = {
      "begin scene",
      "target back buffer",
      "viewport 0,0 640x480",
      "clear 00000000 and depth",
      "viewport 0,60 640x360",
      "shadow pass 0",
      "target target 3",
      "viewport 0,0 640x360",
      "clear FF323232 and depth",
      "effect: BeginPostEffectView 0",
      "effect: SetPostEffectViewFactor 0 1",
      "scene 0",
      "effect: ApplyPostEffectView 0",
      "world hud 0",
      "target back buffer",
      "viewport 0,60 640x360",
      "sprite of target 3",
      "viewport 0,60 640x360",
      "hud",
      "fader",
      "end scene",
  };
  EXPECT_EQ(log.Lines(), expected);
  const S_COMPOSITE_RECT& rect = GetCompositeRect(false);
  EXPECT_EQ((std::vector<float>{rect.fX, rect.fY, rect.fWidth, rect.fHeight}),
            (std::vector<float>{0.0f, 0.0f, 640.0f, 360.0f}));
}

// Two players: each view's half-height target gets its own scene, and is composited
// into that view's half of the picture.
TEST_F(BattleDrawTest, TwoViewsCompositeTheirHalfHeightTargetsIntoTheirOwnViewports) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  SplitViews();
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_NE(SceneTexture(i), nullptr);
    EXPECT_EQ(SceneTexture(i)->GetSurface(0)->GetHeight(), 180u) << i;
  }
  battle_screen_test::CSeamLog seams;
  CPlacedEffectDouble effects(&seams);
  RegisterBattleEffectServices(&effects);
  LogSteps(false);
  CDrawLog log(&Log(), TargetNames());
  g_pDrawLog = &log;
  DrawFrame(false);
  // The targets change on the device when a draw or a clear needs them: view 1's
  // viewport waits in the back buffer until the composite, which sets its own.
  const std::vector<std::string> expected = {
      "begin scene", "target back buffer", "viewport 0,0 640x480", "clear 00000000 and depth",
      "viewport 0,60 640x180", "shadow pass 0", "target target 3", "viewport 0,0 640x180",
      "clear FF323232 and depth", "effect: BeginPostEffectView 0", "effect: SetPostEffectViewFactor 0 1", "scene 0",
      "effect: ApplyPostEffectView 0", "world hud 0",
      "shadow pass 1", "target target 4", "viewport 0,0 640x180", "clear FF323232 and depth",
      "effect: BeginPostEffectView 1", "effect: SetPostEffectViewFactor 1 1", "scene 1",
      "effect: ApplyPostEffectView 1", "world hud 1",
      "target back buffer", "viewport 0,60 640x180", "sprite of target 3", "viewport 0,240 640x180",
      "sprite of target 4", "viewport 0,60 640x360", "hud", "fader", "end scene",
  };
  EXPECT_EQ(log.Lines(), expected);
  const S_COMPOSITE_RECT& rect = GetCompositeRect(true);
  EXPECT_EQ((std::vector<float>{rect.fX, rect.fY, rect.fWidth, rect.fHeight}),
            (std::vector<float>{0.0f, 0.0f, 640.0f, 180.0f}));
}

// Without its scene target a view draws no scene and no composite; the HUD and the
// fader still are.
TEST_F(BattleDrawTest, AViewWithoutItsSceneTargetIsSkipped) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  zeb2::CDX9Texture*& pScene = GetSceneTargets()->apTarget[3];
  zeb2::CDX9Texture* pKept = pScene;
  pScene = nullptr;
  LogSteps(false);
  CDrawLog log(&Log(), TargetNames());
  g_pDrawLog = &log;
  DrawFrame(false);
  pScene = pKept;
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"begin scene", "target back buffer", "viewport 0,0 640x480",
                                                   "clear 00000000 and depth", "viewport 0,60 640x360", "shadow pass 0",
                                                   "viewport 0,60 640x360", "viewport 0,60 640x360", "hud", "fader",
                                                   "end scene"}));
}

// The scene's steps in their order, the lights switching between environments 1 and 0;
// the actors' draw only with the view's near ground and without the stage shadow map.
TEST_F(BattleDrawTest, TheSceneDrawsActorsOnlyOnANearGroundWithoutTheStageShadowMap) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(m_pStage->m_apNearGround[0], nullptr);
  battle_screen_test::CSeamLog seams;
  CPlacedEffectDouble effects(&seams);
  RegisterBattleEffectServices(&effects);
  S_BATTLE_DRAW_STEPS& s = GetBattleDrawSteps();
  s.pfnEnvironment = &LogEnvironment;
  s.pfnLights = &LogLights;
  s.pfnStageScene = &LogStageScene;
  s.pfnModelsFirst = &LogModelsFirst;
  s.pfnStageSky = &LogStageSky;
  s.pfnModelsSecond = &LogModelsSecond;
  s.pfnActors = &LogActors;
  struct S_CASE {
    bool bNearGround;
    uint8_t byStageShadow;
    bool bActors;
  } const aCases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}, {false, 1, false}};
  Terrain::Landscape* pGround = m_pStage->m_apNearGround[0];
  const uint8_t bySavedShadow = m_pStage->m_byStageShadow;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(std::string(c.bNearGround ? "near ground" : "no near ground") +
                 (c.byStageShadow != 0 ? ", stage shadow map" : ""));
    m_pStage->m_apNearGround[0] = c.bNearGround ? pGround : nullptr;
    m_pStage->m_byStageShadow = c.byStageShadow;
    CDrawLog log(&Log(), {});
    g_pDrawLog = &log;
    DrawBattleScene(0);
    g_pDrawLog = nullptr;
    std::vector<std::string> expected = {"environment 0",  "lights 1 0",        "stage scene 0",
                                         "lights 0 0",     "models first 0",    "lights 1 0",
                                         "stage ground and sky 0", "lights 0 0", "models second 0"};
    if (c.bActors) expected.push_back("actors 0");
    expected.push_back("effect: DrawEffects 0");
    EXPECT_EQ(log.Lines(), expected);
  }
  m_pStage->m_apNearGround[0] = pGround;
  m_pStage->m_byStageShadow = bySavedShadow;
}

// The real scene of a view draws into its scene target without a failed device call.
TEST_F(BattleDrawTest, TheRealStepsDrawAWholeFrameWithoutAFailedCall) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  PrepareBattleView(0);
  Log().Clear();
  const uint32_t dwDraws = m_pDevice->GetDrawCount();
  DrawFrame(true);
  EXPECT_GT(m_pDevice->GetDrawCount(), dwDraws + 1) << "the stage and the composite drew";
  for (const plat::GfxLogRecord& r : Log().Records()) EXPECT_EQ(r.hr, plat::D3D_OK) << r.ToString();
  EXPECT_NE(GetSavedFrameCopy().pPixels, nullptr);
  EXPECT_FALSE(m_pDevice->IsSceneOpen());
}

// The stage shadow pass runs only when the stage uses the shadow map and the map exists;
// when it runs, the battle scene is left closed for the view's own scene.
TEST_F(BattleDrawTest, TheShadowPassRunsOnlyWithTheStagesShadowFlagAndAShadowMap) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  CBattleShadowMap shadow;
  shadow.SetContext(S_BATTLE_SHADOW_CONTEXT{m_pDevice, m_pScene, GetGameHeap().GetEngineAllocator(), &m_Table,
                                            &m_Lights, 3});
  shadow.CreateMapper();
  shadow.CreateScratch();
  ASSERT_NE(shadow.GetMapper(), nullptr);
  const uint8_t bySavedShadow = m_pStage->m_byStageShadow;
  struct S_CASE {
    uint8_t byStageShadow;
    bool bShadowMap;
    bool bPass;
  } const aCases[] = {{0, false, false}, {0, true, false}, {1, false, false}, {1, true, true}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(std::string(c.byStageShadow != 0 ? "shadow flag" : "no shadow flag") +
                 (c.bShadowMap ? ", shadow map" : ", no shadow map"));
    m_pStage->m_byStageShadow = c.byStageShadow;
    GetBattleScreenObjects().pShadowMap = c.bShadowMap ? &shadow : nullptr;
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    Log().Clear();
    DrawStageShadowPass(0);
    // The pass's states are the first thing it sends.
    EXPECT_EQ(Log().Count(plat::GfxCall::SetRenderState) > 0, c.bPass);
    EXPECT_FALSE(m_pScene->IsDrawing());
    EXPECT_EQ(m_pScene->GetRenderTarget(), nullptr);
    m_pDevice->EndScene();
  }
  m_pStage->m_byStageShadow = bySavedShadow;
  GetBattleScreenObjects().pShadowMap = nullptr;
  shadow.Release();
}

// Each scene a view's passes begin takes the view's fog record as its pass constants:
// the light set's record of the view, which the stage environment refreshes every draw.
// Without it the stage, the actors and the sky would draw without the view's fog.
std::vector<std::string>* g_pFogPasses = nullptr;
S_BATTLE_DRAW_STEPS g_RealDrawSteps{};

void ForgetPassConstants() {
  std::memset(GetStageRender().pScene->GetLightSet()->adwPassConstants, 0xAB,
              sizeof(zeb2::S_SCENE_LIGHT_SET::adwPassConstants));
}
void NoteFogPass(const char* pszPass, int32_t nView) {
  const zeb2::CBattleLightSet* pLights = GetBattleScreenObjects().pLightSet;
  const uint32_t* pWords = GetStageRender().pScene->GetLightSet()->adwPassConstants;
  const bool bFog = std::memcmp(pWords, pLights->GetViewLight(static_cast<uint32_t>(nView)),
                                sizeof(zeb2::S_SCENE_LIGHT_SET::adwPassConstants)) == 0;
  g_pFogPasses->push_back(std::string(pszPass) + (bFog ? " with the view's fog" : " without it"));
}

TEST_F(BattleDrawTest, EachPassOfAViewBeginsWithTheViewsFogRecord) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(GetStageRender().pScene, nullptr);
  std::vector<std::string> passes;
  g_pFogPasses = &passes;
  g_RealDrawSteps = GetBattleDrawSteps();
  S_BATTLE_DRAW_STEPS& s = GetBattleDrawSteps();
  s.pfnStageScene = [](int32_t v) {
    ForgetPassConstants();
    g_RealDrawSteps.pfnStageScene(v);
    NoteFogPass("stage scene", v);
  };
  s.pfnModelsFirst = [](int32_t v) {
    ForgetPassConstants();
    g_RealDrawSteps.pfnModelsFirst(v);
    NoteFogPass("opaque models", v);
  };
  s.pfnStageSky = [](int32_t v) {
    ForgetPassConstants();
    g_RealDrawSteps.pfnStageSky(v);
    NoteFogPass("sky", v);
  };
  s.pfnModelsSecond = [](int32_t v) {
    ForgetPassConstants();
    g_RealDrawSteps.pfnModelsSecond(v);
    NoteFogPass("translucent models", v);
  };
  PrepareBattleView(0);
  DrawFrame(false);

  CBattleShadowMap shadow;
  shadow.SetContext(S_BATTLE_SHADOW_CONTEXT{m_pDevice, m_pScene, GetGameHeap().GetEngineAllocator(), &m_Table,
                                            &m_Lights, 3});
  shadow.CreateMapper();
  shadow.CreateScratch();
  const uint8_t bySavedShadow = m_pStage->m_byStageShadow;
  m_pStage->m_byStageShadow = 1;
  GetBattleScreenObjects().pShadowMap = &shadow;
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  ForgetPassConstants();
  DrawStageShadowPass(0);
  NoteFogPass("shadow pass", 0);
  m_pDevice->EndScene();
  m_pStage->m_byStageShadow = bySavedShadow;
  GetBattleScreenObjects().pShadowMap = nullptr;
  shadow.Release();
  g_pFogPasses = nullptr;

  EXPECT_EQ(passes, (std::vector<std::string>{"stage scene with the view's fog", "opaque models with the view's fog",
                                              "sky with the view's fog", "translucent models with the view's fog",
                                              "shadow pass with the view's fog"}));
  // The record is a fog record the scene reads: fog mode 4 from its start to its end.
  uint32_t dwMode = 0;
  std::memcpy(&dwMode, &m_Lights.GetViewLight(0)[1].x, sizeof dwMode);
  EXPECT_EQ(dwMode, 4u);
}

// The frustum of the view's matrices is in the stage scene and the ground's plane block
// before the stage prepares the view; the ground then culls its patches by it.
TEST_F(BattleDrawTest, ThePlaneBlocksHoldTheViewsPlanesBeforeTheStagePreparesTheView) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  Terrain::Landscape* pGround = m_pStage->m_apNearGround[0];
  ASSERT_NE(pGround, nullptr);
  ASSERT_NE(m_pStage->m_apViewPlaneBlock[0], nullptr);
  static std::vector<float> s_BlockAtPrepare;
  static std::vector<float> s_FrustumAtPrepare;
  s_BlockAtPrepare.clear();
  s_FrustumAtPrepare.clear();
  GetBattleDrawSteps().pfnStagePrepare = [](int32_t nView) {
    CStageScene* pStage = GetBattleScreenObjects().pStageScene;
    const auto* pBlock = static_cast<const float*>(pStage->m_apViewPlaneBlock[nView]);
    s_BlockAtPrepare.assign(pBlock, pBlock + 24);
    const auto* pFrustum = reinterpret_cast<const float*>(pStage->m_aFrustum[nView]);
    s_FrustumAtPrepare.assign(pFrustum, pFrustum + 24);
    StagePrepareDraw(pStage, nView);
  };
  std::memset(m_pStage->m_apViewPlaneBlock[0], 0, 24 * sizeof(float));
  PrepareBattleView(0);

  S_PLANE4 aExpected[6];
  BuildFrustumPlanes(&GetBattleViewSet()->GetPlayerView(0)->m_mViewProjection, aExpected, true);
  std::vector<float> expected;
  for (const S_PLANE4& p : aExpected) expected.insert(expected.end(), {p.x, p.y, p.z, p.w});
  EXPECT_EQ(s_BlockAtPrepare, expected);
  EXPECT_EQ(s_FrustumAtPrepare, expected);
  // Culled by the planes: the ground behind the camera is not drawn, the ground ahead is.
  uint32_t dwVisible = 0;
  const auto dwPatches = static_cast<uint32_t>(pGround->m_nPatchesX * pGround->m_nPatchesZ);
  for (uint32_t p = 0; p < dwPatches; ++p) dwVisible += pGround->m_ppPatches[p]->m_bVisible ? 1u : 0u;
  EXPECT_GT(dwVisible, 0u);
  EXPECT_LT(dwVisible, dwPatches);
  // A view the stage does not have is left alone.
  PrepareBattleView(2);
  PrepareBattleView(-1);
}

// The capture, taken after the HUD and the fader, is the presented picture pixel for
// pixel; a later capture at another size makes the copy anew at that size.
TEST_F(BattleDrawTest, TheCaptureIsThePresentedPictureAndFollowsASizeChange) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  LogSteps(true);
  DrawFrame(true);
  EXPECT_FALSE(m_Routine.m_bCaptureFrame);
  const S_SAVED_FRAME_COPY& copy = GetSavedFrameCopy();
  ASSERT_NE(copy.pPixels, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.pPixels) % 16, 0u);
  EXPECT_EQ(copy.dwWidth, 640u);
  EXPECT_EQ(copy.dwHeight, 360u);
  const std::vector<uint32_t> presented = ReadSurface(BackBuffer(), 0, kPictureY, 640, 360);
  EXPECT_EQ(SavedPixels(), presented);
  // The device takes colours red first in memory; the pixel reads back as ARGB.
  EXPECT_EQ(presented[size_t{120} * 640 + 120], 0xFFA0E010u) << "the fader is in the picture";
  EXPECT_EQ(ReadSurface(SceneSurface(0), 0, 0, 640, 360), presented) << "the capture target holds it too";

  // The next frame without a capture leaves the copy as it was.
  const uint32_t dwPixel = SavedPixels()[0];
  PaintViewport(0, kPictureY, 640, 360, 0xFF000000u);
  DrawFrame(false);
  EXPECT_EQ(SavedPixels()[0], dwPixel);

  // Half-height targets: the copy is made again at the new size, the old block freed.
  const uint32_t dwFreeBefore = GetGameHeap().GetFreeBytes();
  SplitViews();
  DrawFrame(true);
  EXPECT_EQ(copy.dwWidth, 640u);
  EXPECT_EQ(copy.dwHeight, 180u);
  EXPECT_EQ(SavedPixels(), ReadSurface(SceneSurface(0), 0, 0, 640, 180));
  EXPECT_GT(GetGameHeap().GetFreeBytes(), dwFreeBefore) << "the bigger copy was given back";
  FreeSavedFrameCopy();
  EXPECT_EQ(GetSavedFrameCopy().pPixels, nullptr);
}

// Without a capture target a requested capture only clears the request.
TEST_F(BattleDrawTest, ACaptureWithoutACaptureTargetOnlyClearsTheRequest) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  LogSteps(false);
  zeb2::CDX9Texture*& pCapture = GetSceneTargets()->apTarget[0];
  zeb2::CDX9Texture* pKept = pCapture;
  pCapture = nullptr;
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  Log().Clear();
  DrawFrame(true);
  pCapture = pKept;
  EXPECT_FALSE(m_Routine.m_bCaptureFrame);
  EXPECT_EQ(GetSavedFrameCopy().pPixels, nullptr);
  EXPECT_EQ(Log().Count(plat::GfxCall::StretchRect), 0u);
  EXPECT_EQ(Log().Count(plat::GfxCall::GetRenderTargetData), 0u);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

// The timed menu shows the captured frame; a device reset under it loses the capture
// target's pixels, and the recovery puts the saved copy back pixel for pixel. A capture
// target of another size is left as it is.
TEST_F(BattleDrawTest, ADeviceResetKeepsTheCapturedPicturePixelForPixel) {
  StartBattle();
  ASSERT_FALSE(HasFatalFailure());
  LogSteps(true);
  DrawFrame(true);
  const std::vector<uint32_t> captured = ReadSurface(BackBuffer(), 0, kPictureY, 640, 360);
  ASSERT_EQ(SavedPixels(), captured);

  // The reset and the frame resources made again, as the recovery does.
  ReleaseBattleRenderTargets(GetSceneTargets());
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), false));
  CreateBattleRenderTargets(GetSceneTargets(), false);
  ASSERT_NE(SceneTexture(0), nullptr);
  ASSERT_NE(ReadSurface(SceneSurface(0), 0, 0, 640, 360), captured) << "the new target starts without the picture";
  const uint32_t dwSurfaces = plat::GfxLiveObjectCount(plat::GfxObjectKind::Surface);
  RestoreCapturedFrame();
  EXPECT_EQ(ReadSurface(SceneSurface(0), 0, 0, 640, 360), captured);
  EXPECT_EQ(SavedPixels(), captured) << "the copy stays for the next reset";
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Surface), dwSurfaces) << "no staging surface is kept";

  // Targets of another size after the reset: the copy does not fit and is not put back.
  SplitViews();
  Log().Clear();
  RestoreCapturedFrame();
  EXPECT_EQ(Log().Count(plat::GfxCall::StretchRect), 0u);
  EXPECT_EQ(GetSavedFrameCopy().dwHeight, 360u);
}

}  // namespace
