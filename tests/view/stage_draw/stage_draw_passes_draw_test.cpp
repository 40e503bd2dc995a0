// The stage passes with their coordinators: what each pass puts in which coordinator,
// the draw order of a view in the device log, the caster pass's refusals, the water
// reflection, the registered pieces through the stage services and the effect slots
// through the effect services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "engine/render/dx9_2d_batch.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/shader/water_shader.h"
#include "engine/scene/material_shader_table.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "view/stage_draw/stage_draw_passes.h"
#include "view/stage_draw/stage_render_utils.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_stage_services.h"

namespace {

using plat::GfxCall;
using zeb2::coordinator_test::CoordinatorTest;

// A model whose one mesh draws its triangle from index (3 x marker), so that each draw in
// the device log names the model that made it.
// A translucent one has its mesh in the group's second (translucent) part.
tools::M1gFile MarkedModelFile(uint32_t dwMarker, bool bTranslucent = false) {
  tools::M1gFile f = bTranslucent ? zeb2::coordinator_test::LayeredModelFile({}, {0})
                                  : zeb2::coordinator_test::LayeredModelFile({0}, {});
  std::vector<uint32_t> indices;
  // Eight copies of one triangle make 24 indices, so a start index of 3 x marker stays in the
  // buffer for markers 0 to 7. Marker 7 reads indices 21 to 23; a larger one would run past the
  // end.
  for (int i = 0; i < 8; ++i) indices.insert(indices.end(), {0, 1, 2});
  f.indexBuffers[0].indices = indices;
  // The start index carries the marker into the device log, and DrawSequence() divides it out
  // again: marker 5 starts at index 15, and 15 / 3 gives 5.
  f.drawRecords[0].calls[0].dwStartIndex = 3 * dwMarker;
  return f;
}

// The sky and flare values lie far above the model markers 0 to 7, so one sequence can hold all
// three kinds without mixing them up.
constexpr uint32_t kSkyMarker = 0x5C1u;
constexpr uint32_t kFlareMarker = 0xF1Au;

// Fixture that lays a game heap over its own memory, then builds the passes and eight marked
// models. TearDown undoes this in reverse and compares the heap's free bytes, so a test that
// leaves a heap block behind fails there.
class StageDrawTest : public CoordinatorTest {
 protected:
  // 8 MiB, a multiple of 16 as std::aligned_alloc expects for the 16-byte alignment asked of it.
  static constexpr size_t kHeapSize = 8u << 20;

  void SetUp() override {
    CoordinatorTest::SetUp();
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    // Taken after the region is laid and before the shader, passes and models are made, so the
    // check in TearDown covers all that the test builds.
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
    // One shader on every layer: whichever key offset a pass adds, its meshes draw.
    MakeShader({0, 1, 2, 3, 4, 5, 6, 7});
    m_pPasses = std::make_unique<CStageDrawPasses>();
    // The one-player parameters. A test for two players calls Setup again before it creates its
    // buffers.
    m_pPasses->Setup(S_STAGE_DRAW_PARAMS::Make(false, 1), S_STAGE_DRAW_MODE{}, false, false);
    // Model 2 is the water's: the water pass draws the translucent window only.
    for (uint32_t i = 0; i < 8; ++i) m_apModel[i] = Model(MarkedModelFile(i, i == 2));
  }

  void TearDown() override {
    // Passes and models go before the free-byte comparison, so anything they took from the game
    // heap must be back by then.
    m_pPasses.reset();
    for (zeb2::CModelData*& p : m_apModel) {
      // GoogleTest runs TearDown even when an ASSERT ends SetUp early, and the entries not reached
      // by then are still null.
      if (p != nullptr) p->Release();
      p = nullptr;
    }
    // Tests register doubles that live on their own stack, so both pointers are cleared before a
    // later test could follow them.
    RegisterViewStageServices(nullptr);
    RegisterViewEffectServices(nullptr);
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    // The heap has to let go of the region before the memory under it is freed.
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
    CoordinatorTest::TearDown();
  }

  S_STAGE_DRAW_CONTEXT Context() {
    // Has neither a shader table nor slots. Tests of the shader binding set pTable and pSlots on
    // the copy they get back.
    return S_STAGE_DRAW_CONTEXT{m_pDevice, m_pScene, &m_Allocator, nullptr, nullptr, {}};
  }

  // A shown piece in a cell inside the footprint, drawing model `marker`.
  S_STAGE_PIECE Piece(uint32_t dwMarker) {
    // Fills the entries of view 0 only; a test that draws view 1 must set that view's flags,
    // distance and link itself.
    S_STAGE_PIECE p = S_STAGE_PIECE::Make();
    p.abInside[0] = 1;
    // Marks the fade-in as finished. With 0 here the piece would count as just appearing and go
    // through the fading path instead of being drawn at once.
    p.abCrossFadeDone[0] = 1;
    p.apModel[0] = m_apModel[dwMarker];
    // Every piece points at the same node matrix, so a pass that wrote a pose through this pointer
    // would move the other pieces too.
    p.pNodeMatrices = &m_Node;
    p.afDistance[0] = 2500.0f;
    p.placement.bySizeClass = 6;
    return p;
  }
  static void Link(std::vector<S_STAGE_PIECE*> pieces) {
    // Chains the pieces for view 0 and leaves the last one's link as it was. Comparing i + 1 with
    // the size, not i with size - 1, keeps an empty list from wrapping round to a huge count.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) pieces[i]->apVisibleNext[0] = pieces[i + 1];
  }

  // The markers of the log's draws, with the sky, the flare and render-target changes.
  std::vector<uint32_t> DrawSequence() const {
    // Two kinds of record reach the list, indexed draws and texture-factor writes, in log order.
    // Any texture-factor write counts, so a pass that set that state itself would show up as an
    // extra entry.
    std::vector<uint32_t> out;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      // Argument 4 of the logged call is the start index, which MarkedModelFile set to 3 x marker.
      if (r.eCall == GfxCall::DrawIndexedPrimitive) out.push_back(r.a[4] / 3);
      if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_TEXTUREFACTOR) out.push_back(r.a[1]);
    }
    return out;
  }

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
  // Held on the heap because the object is too large for the stack.
  std::unique_ptr<CStageDrawPasses> m_pPasses;
  // The index is the marker. Each entry holds one reference, given back in TearDown.
  zeb2::CModelData* m_apModel[8] = {};
};

TEST_F(StageDrawTest, EachPassFillsItsCoordinatorAndTheViewDrawsThemInOrder) {
  // The third argument asks for water: with false there, CreateReflectionTarget refuses, as the
  // test without water shows.
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, true, false));
  S_STAGE_PIECE opaque = Piece(0);
  S_STAGE_PIECE translucent = Piece(1);
  translucent.placement.bPlaced = 1;
  // On a placed piece this flag alone moves it from the static pass to the translucent one.
  translucent.placement.nTranslucent = 1;
  S_STAGE_PIECE animated = Piece(5);
  animated.placement.bPlaced = 1;
  // A motion link makes the piece an animated one, which goes to a model coordinator instead of a
  // stage coordinator.
  animated.placement.nMotionLink = 1;
  S_STAGE_PIECE fading = Piece(6);
  fading.placement.bPlaced = 1;
  fading.placement.nMotionLink = 1;
  // The one setting besides the model that differs from the animated piece: its fade-in is not
  // over, so it is counted as fading.
  fading.abCrossFadeDone[0] = 0;
  // Listed as 0, 1, 5, 6 but expected in the log as 0, 5, 6, 1 with the water between 5 and 6, so
  // the order must come from the passes and not from the list.
  Link({&opaque, &translucent, &animated, &fading});
  S_WATER_REGION water{};
  water.pModel = m_apModel[2];
  water.abInside[0] = 1;
  water.vMax.y = 10.0f;
  water.afDistance[0] = 100.0f;

  m_pPasses->BeginStageFrame();
  ASSERT_TRUE(m_pPasses->BuildViewPasses(0, &opaque));
  ASSERT_EQ(m_pPasses->BuildWaterDrawPass(0, &water), 1u);
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 1u);
  EXPECT_EQ(m_pPasses->GetTranslucentCount(0), 1u);
  EXPECT_EQ(m_pPasses->GetAnimatedCount(0), 1u);
  EXPECT_EQ(m_pPasses->GetFadingCount(0), 1u);
  // Four pieces and one water region went in, yet three objects are taken: the animated and the
  // fading piece use none from this pool.
  EXPECT_EQ(m_pPasses->GetPool1Count(), 3u) << "two static pieces and the water";
  EXPECT_EQ(m_pPasses->GetStageCoordinator(0, 0)->GetPrimSet().dwOpaqueTotal, 1u);
  EXPECT_EQ(m_pPasses->GetPool1Object(0)->pModelData, m_apModel[0]);
  EXPECT_NE(m_pPasses->GetPool1Object(0)->m_pDrawRecords, nullptr) << "its block of the draw-record buffer";
  // Element 3 is the alpha. It is 1 because neither static piece is in the middle of a fade.
  EXPECT_FLOAT_EQ(m_pPasses->GetPool1Object(1)->m_afColour[3], 1.0f);
  // Made before the view is drawn, since the reflection is rendered into this target at the start
  // of DrawStageView.
  ASSERT_TRUE(m_pPasses->CreateReflectionTarget());

  struct SDraws {
    zeb2::CDX9GraphicsDevice* pDevice;
  } draws{m_pDevice};
  // Stands in for the sky by writing a marker to a render state, which puts its place among the
  // draws into the device log. The device comes in through the untyped pointer.
  auto sky = [](void* p, int) {
    static_cast<SDraws*>(p)->pDevice->GetD3DDevice()->SetRenderState(plat::D3DRS_TEXTUREFACTOR, kSkyMarker);
  };
  auto flare = [](void* p, int) {
    static_cast<SDraws*>(p)->pDevice->GetD3DDevice()->SetRenderState(plat::D3DRS_TEXTUREFACTOR, kFlareMarker);
  };
  zeb2::CCamera camera;
  const S_VECTOR4 vEye{0, 500, -1000, 1};
  const S_VECTOR4 vTarget{0, 0, 0, 1};
  camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 1.0f, 1.0f, 50000.0f, 16.0f / 9.0f, 1.0f);
  S_STAGE_REFLECTION_DRAW reflection{&camera, m_pContext, nullptr, nullptr, nullptr, nullptr};
  const S_STAGE_VIEW_DRAW view{&camera, nullptr, m_pContext, sky, flare, &draws, &reflection};
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  // Cleared once the scene is open, so the log holds the calls of DrawStageView and what follows,
  // not those of the set-up.
  Log().Clear();
  m_pPasses->DrawStageView(0, view);
  m_pDevice->EndScene();

  // Scene 1: statics (0), animated (5); the sky; scene 2: water (2), fading (6),
  // translucent (1), then the flare.
  EXPECT_EQ(DrawSequence(), (std::vector<uint32_t>{0, 5, kSkyMarker, 2, 6, 1, kFlareMarker}));
  // The reflection came first: its target pushed and popped before any draw.
  const std::vector<plat::GfxLogRecord>& records = Log().Records();
  // The record count means "not found". If no target was ever set, the first position equals the
  // count, which cannot be less than any draw position, so the comparison fails as it should.
  size_t nFirstTarget = records.size();
  size_t nFirstDraw = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].eCall == GfxCall::SetRenderTarget && nFirstTarget == records.size()) nFirstTarget = i;
    if (records[i].eCall == GfxCall::DrawIndexedPrimitive && nFirstDraw == records.size()) nFirstDraw = i;
  }
  EXPECT_LT(nFirstTarget, nFirstDraw);
  const std::vector<plat::GfxLogRecord> clips = Calls(GfxCall::SetRenderState);
  bool bClipOn = false;
  bool bClipOff = false;
  for (const plat::GfxLogRecord& r : clips) {
    if (r.a[0] != plat::D3DRS_CLIPPLANEENABLE) continue;
    if (r.a[1] == 1) bClipOn = true;  // plane 0
    // An "off" counts only after an "on", so a reset to 0 made before the mirror pass does not
    // satisfy the check.
    if (bClipOn && r.a[1] == 0) bClipOff = true;
  }
  EXPECT_TRUE(bClipOn && bClipOff) << "clip plane 0 on (mask 2) for the mirror, off after";
}

// Runs the path a stage takes: a piece added to the grid, the grid's view update, then the passes
// reading the grid's list. The other tests hand the passes a list directly.
TEST_F(StageDrawTest, TheGridsListsFeedThePasses) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  CHGridForRender& grid = m_pPasses->GetGrid();
  grid.Setup(30000.0f, false);
  S_STAGE_PIECE piece = Piece(0);
  // Takes back the helper's preset, so that the piece can become visible only through the grid's
  // own update.
  piece.abInside[0] = 0;
  piece.vMin = {900, 0, 1900, 1};
  piece.vMax = {1100, 200, 2100, 1};
  // The middle of the box: (900 + 1100) / 2 = 1000, (0 + 200) / 2 = 100 and (1900 + 2100) / 2 =
  // 2000. The view below looks straight at this point.
  piece.vCentre = {1000, 100, 2000, 1};
  piece.fSize = piece.fHorizontalExtent = piece.fVerticalExtent = 200.0f;
  grid.AddPiece(&piece);
  grid.UpdateView(0, S_VECTOR4{1000, 300, 0, 1}, S_VECTOR4{1000, 100, 2000, 1});
  ASSERT_EQ(grid.GetVisibleHead(0), &piece);
  // The planes go in before the view is prepared, because they decide for pieces whose cell is not
  // wholly inside the footprint.
  m_pPasses->SetViewPlanes(0, grid.GetPlanes(0));
  m_pPasses->BeginStageFrame();
  ASSERT_TRUE(m_pPasses->PrepareGridView(0));
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 1u);
  EXPECT_EQ(m_pPasses->BuildGridWaterPass(0), 0u) << "a stage without water";
}

TEST_F(StageDrawTest, TheStaticCoordinatorHoldsItsWholeCapacity) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  // One piece more than the static capacity of 640. The copies are linked afterwards, when their
  // addresses in the vector are final.
  std::vector<S_STAGE_PIECE> pieces(641, Piece(0));
  for (size_t i = 0; i + 1 < pieces.size(); ++i) pieces[i].apVisibleNext[0] = &pieces[i + 1];
  m_pPasses->BeginStageFrame();
  // A full pass is not an error: the build still succeeds and the 641st piece is left out.
  ASSERT_TRUE(m_pPasses->BuildViewPasses(0, &pieces[0]));
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 640u);
  EXPECT_EQ(m_pPasses->GetStageCoordinator(0, 0)->GetPrimSet().dwOpaqueTotal, 640u) << "every one found room";
}

// Gives each of the twelve slots a shader and a table kind of its own, so the shader found on a
// layer afterwards tells which slot the pass bound.
TEST_F(StageDrawTest, EachPassBindsItsStageShaderSlots) {
  // The table kinds of stage shader slots 0 to 11.
  const uint32_t kKinds[12] = {0, 17, 21, 24, 27, 34, 2, 18, 19, 22, 25, 36};
  zeb2::CMaterialShaderTable table;
  table.Init(m_pScene);
  S_STAGE_SHADER_SLOTS slots;
  for (uint32_t i = 0; i < 12; ++i) {
    zeb2::CShader* pShader = MakeShader({});
    ASSERT_NE(pShader, nullptr);
    // MakeShader's own reference stays with the fixture, so the table needs a second one to give
    // up in Release().
    zeb2::CDX9System::AddRefResource(pShader);  // the table takes this one over
    slots.adwSlot[i] = table.AddShader(kKinds[i], pShader);
  }
  S_STAGE_DRAW_CONTEXT context = Context();
  context.pTable = &table;
  context.pSlots = &slots;
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(context, 1, false, false));
  struct SCase {
    int nKind;
    std::vector<uint32_t> bound;
  };
  // Slots 0, 5, 6 and 11 are bound in all five cases. Pass 2 adds 1 and 7, while passes 5 and 6
  // add 2, 3, 4, 8, 9 and 10.
  for (const SCase& c : {SCase{0, {0, 5, 6, 11}}, SCase{1, {0, 5, 6, 11}}, SCase{2, {0, 1, 5, 6, 7, 11}},
                         SCase{5, {0, 2, 3, 4, 5, 6, 8, 9, 10, 11}}, SCase{6, {0, 2, 3, 4, 5, 6, 8, 9, 10, 11}}}) {
    SCOPED_TRACE(c.nKind);
    // Empties every layer first; otherwise a shader bound by the previous case would be counted
    // for this one.
    for (uint32_t k = 0; k < zeb2::CMaterialShaderTable::kKindCount; ++k) m_pScene->SetLayerList(k, nullptr);
    m_pPasses->DrawStageScenePass(0, c.nKind);
    std::vector<uint32_t> bound;
    for (uint32_t i = 0; i < 12; ++i) {
      if (m_pScene->GetLayerShader(kKinds[i]) == table.GetShader(slots.adwSlot[i])) bound.push_back(i);
    }
    EXPECT_EQ(bound, c.bound);
  }
  // The passes were given a pointer to this local table, so they go before it is released. The
  // reset in TearDown then finds nothing left to do.
  m_pPasses.reset();
  table.Release();
}

TEST_F(StageDrawTest, WithoutWaterNoWaterPassAndNoReflection) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  EXPECT_FALSE(m_pPasses->CreateReflectionTarget());
  S_STAGE_PIECE opaque = Piece(0);
  m_pPasses->BeginStageFrame();
  ASSERT_TRUE(m_pPasses->BuildViewPasses(0, &opaque));
  EXPECT_EQ(m_pPasses->GetWaterCount(0), 0u);
  EXPECT_TRUE(m_pPasses->HasNoWater(0));
  zeb2::CCamera camera;
  const S_VECTOR4 vEye{0, 500, -1000, 1};
  const S_VECTOR4 vTarget{0, 0, 0, 1};
  camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 1.0f, 1.0f, 50000.0f, 1.0f, 1.0f);
  // The view still asks for a reflection, so the absence of a target change in the log shows that
  // the passes themselves leave it out.
  S_STAGE_REFLECTION_DRAW reflection{&camera, m_pContext, nullptr, nullptr, nullptr, nullptr};
  const S_STAGE_VIEW_DRAW view{&camera, nullptr, m_pContext, nullptr, nullptr, nullptr, &reflection};
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  Log().Clear();
  m_pPasses->DrawStageView(0, view);
  m_pDevice->EndScene();
  EXPECT_EQ(DrawSequence(), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(Calls(GfxCall::SetRenderTarget).empty());
}

// What the reflection's draws saw: the mirror camera and the ambient record.
struct SReflectionSeen {
  // Set by the test for each run, because the sky callback reads the ambient value from the
  // context while the reflection is being drawn.
  zeb2::CSceneContext* pContext = nullptr;
  // One entry is added per call, so the vector's size also shows that the callback ran exactly
  // once.
  std::vector<float> eyeY;
  std::vector<float> fieldOfView;
  std::vector<S_VECTOR4> ambient;
  int nGround = 0;
};

TEST_F(StageDrawTest, TheReflectionMirrorsTheCameraInTheNearestWaterAndLightsTheSkyFully) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, true, true));
  ASSERT_TRUE(m_pPasses->CreateReflectionTarget());
  S_WATER_REGION water{};
  water.pModel = m_apModel[2];
  water.abInside[0] = 1;
  water.vMax.y = 100.0f;  // the surface height
  water.afDistance[0] = 100.0f;
  zeb2::CCamera camera;
  const S_VECTOR4 vEye{0, 500, -1000, 1};
  const S_VECTOR4 vTarget{0, 0, 0, 1};
  camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.75f, 1.0f, 50000.0f, 1.0f, 1.0f);
  // A second context without an ambient record, for which GetPackedVariant is expected to give
  // null. The test owns it and releases it at the end.
  zeb2::CSceneContext* pWithout = m_pScene->CreateSceneContext(0x0001);
  ASSERT_NE(pWithout, nullptr);
  // Four different values, so that a restore which mixed up components would show in the y and w
  // checks.
  m_pContext->SetAmbientColor(S_VECTOR4{0.1f, 0.2f, 0.3f, 0.4f});

  for (zeb2::CSceneContext* pContext : {m_pContext, pWithout}) {
    SCOPED_TRACE(pContext == m_pContext ? "with an ambient record" : "without one");
    m_pPasses->BeginStageFrame();
    // BuildViewPasses is not called here, so the test opens the view's frame itself before it adds
    // the water.
    m_pPasses->BeginViewFrame(0);
    ASSERT_EQ(m_pPasses->BuildWaterDrawPass(0, &water), 1u);
    SReflectionSeen seen;
    seen.pContext = pContext;
    S_STAGE_REFLECTION_DRAW draw{&camera, pContext,
                                 [](void* p, const zeb2::S_CAMERA& mirror) {
                                   auto* pSeen = static_cast<SReflectionSeen*>(p);
                                   pSeen->eyeY.push_back(mirror.m_vEye.y);
                                   pSeen->fieldOfView.push_back(mirror.m_fFieldOfView);
                                 },
                                 [](void* p, const zeb2::S_CAMERA&) {
                                   auto* pSeen = static_cast<SReflectionSeen*>(p);
                                   // Read inside the callback because the full ambient light lasts
                                   // only for the sky's draw; after DrawWaterReflection the old
                                   // value is back.
                                   const S_VECTOR4* pAmbient = GetPackedVariant(pSeen->pContext);
                                   if (pAmbient != nullptr) pSeen->ambient.push_back(*pAmbient);
                                 },
                                 [](void* p, const zeb2::S_CAMERA&) { ++static_cast<SReflectionSeen*>(p)->nGround; },
                                 &seen};
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    // Remembered to check that every target set pushed for the reflection has been popped again.
    const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
    Log().Clear();
    m_pPasses->DrawWaterReflection(0, draw);
    EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "the target stack is back";
    m_pDevice->EndScene();
    ASSERT_EQ(seen.eyeY.size(), 1u);
    // The eye is 400 above the surface at 100, so its mirror image lies 400 below it: 2 x 100 -
    // 500 = -300.
    EXPECT_FLOAT_EQ(seen.eyeY[0], 2.0f * 100.0f - 500.0f);
    // The mirror camera sees a wider field than the viewer's: 0.75 x 1.333 = 0.99975.
    EXPECT_FLOAT_EQ(seen.fieldOfView[0], 0.75f * 1.333f);
    EXPECT_EQ(seen.nGround, 1) << "one player with the reflect-ground flag";
    const auto clears = Calls(GfxCall::Clear);
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears[0].a[2], zeb2::RgbaToArgb(0xff602020u));
    if (pContext == m_pContext) {
      ASSERT_EQ(seen.ambient.size(), 1u);
      EXPECT_EQ(seen.ambient[0].x, 1.0f);
      EXPECT_EQ(seen.ambient[0].w, 1.0f);
      EXPECT_EQ(GetPackedVariant(m_pContext)->y, 0.2f) << "restored";
      EXPECT_EQ(GetPackedVariant(m_pContext)->w, 0.4f);
    } else {
      EXPECT_TRUE(seen.ambient.empty());
    }
  }
  zeb2::CDX9System::ReleaseResource(pWithout);
}

// The water shader of table slot 7 from the sample water library with a variant record
// whose first word is the given one.
zeb2::CStreamWaterShader* WaterShader(zeb2::CDX9GraphicsDevice* pDevice, int32_t nVariant) {
  tools::SLhszLibrary lib = tools::MakeStageShaderLibrary(300);
  lib.dwKey6RecordSize = 8;
  std::vector<uint8_t> record(8, 0);
  // Fills the first four bytes of the eight-byte record and leaves the rest zero. The record's
  // length has to match dwKey6RecordSize.
  std::memcpy(record.data(), &nVariant, sizeof(nVariant));
  lib.aKey6 = {record};
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
  zeb2::CByteArrayInputStream stream;
  // The stream reads from the local byte vector, so the shader must have taken what it needs by
  // the time this function returns.
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  return zeb2::CreateShader<zeb2::CStreamWaterShader>(pDevice, &stream);
}

TEST_F(StageDrawTest, TheReflectionTargetBindsToAVersionThreeWaterShader) {
  // Variant 3 takes the reflection target as its projected texture. Variant 2 is the counter-case
  // and must keep null.
  for (int32_t nVariant : {3, 2}) {
    SCOPED_TRACE(nVariant);
    zeb2::CMaterialShaderTable table;
    table.Init(m_pScene);
    zeb2::CStreamWaterShader* pWater = WaterShader(m_pDevice, nVariant);
    ASSERT_NE(pWater, nullptr);
    S_STAGE_SHADER_SLOTS slots;
    // Kind 18 is the table kind that belongs to slot 7. The table takes over the only reference,
    // so the test does not release the shader itself.
    slots.adwSlot[7] = table.AddShader(18, pWater);
    S_STAGE_DRAW_CONTEXT context = Context();
    context.pTable = &table;
    context.pSlots = &slots;
    {
      const auto pPasses = std::make_unique<CStageDrawPasses>();  // too large for the stack
      CStageDrawPasses& passes = *pPasses;
      ASSERT_TRUE(passes.CreateDrawBuffers(context, 1, true, false));
      ASSERT_TRUE(passes.CreateReflectionTarget());
      EXPECT_EQ(pWater->GetProjectedTexture(), nVariant == 3 ? passes.GetReflectionTarget() : nullptr);
      // Made again: the old target goes and the new one is bound.
      zeb2::CDX9Texture* pFirst = passes.GetReflectionTarget();
      // An extra reference keeps the first target alive past the second call. When releasing it
      // returns 0, this was the last one, so neither the passes nor the shader still holds the old
      // target.
      zeb2::CDX9System::AddRefResource(pFirst);
      ASSERT_TRUE(passes.CreateReflectionTarget());
      EXPECT_EQ(pWater->GetProjectedTexture(), nVariant == 3 ? passes.GetReflectionTarget() : nullptr);
      EXPECT_EQ(zeb2::CDX9System::ReleaseResource(pFirst), 0) << "the first target was released";
      // The shader lives until table.Release(), longer than the passes and their target, so the
      // binding is cleared before the target goes.
      pWater->SetProjectedTexture(nullptr);
    }
    table.Release();
  }
}

TEST_F(StageDrawTest, TheCasterPassDrawsTheCasterGroupAndSkipsPiecesWithoutModels) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  S_STAGE_PIECE a = Piece(0);
  S_STAGE_PIECE b = Piece(1);
  // AddShadowCaster still accepts a piece without a model; the skip happens in
  // BuildShadowCasterPass, which is why three casters give two pool objects.
  b.apModel[0] = nullptr;
  S_STAGE_PIECE c = Piece(2);
  c.placement.bPlaced = 1;
  c.placement.nState = 3;
  c.apModel[1] = m_apModel[3];  // state 3 without a third model: the second
  m_pPasses->BeginStageFrame();
  m_pPasses->BeginViewFrame(0);
  ASSERT_TRUE(m_pPasses->AddShadowCaster(&a, 0, 0));
  ASSERT_TRUE(m_pPasses->AddShadowCaster(&b, 1, 0));
  ASSERT_TRUE(m_pPasses->AddShadowCaster(&c, 1, 0));
  ASSERT_TRUE(m_pPasses->BuildShadowCasterPass(0));
  EXPECT_EQ(m_pPasses->GetPool1Count(), 2u);
  EXPECT_EQ(m_pPasses->GetPool1Object(0)->pModelData, m_apModel[0]);
  EXPECT_EQ(m_pPasses->GetPool1Object(1)->pModelData, m_apModel[3]);
  EXPECT_EQ(m_pPasses->GetStageCoordinator(0, 4)->GetPrimSet().nEntryCount, -1) << "its frame is closed";
}

TEST_F(StageDrawTest, TwoPlayerStaticsArePushedAtTheBucketOfTheirSortValue) {
  // Two-player parameters replace those from SetUp, and this has to come before the buffers are
  // created.
  m_pPasses->Setup(S_STAGE_DRAW_PARAMS::Make(true, 1), S_STAGE_DRAW_MODE{0, 0, 0, 0, true}, false, false);
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 2, false, false));
  // Listed far first: the buckets, not the list, order the draw.
  S_STAGE_PIECE far = Piece(3);
  S_STAGE_PIECE near = Piece(4);
  for (S_STAGE_PIECE* p : {&far, &near}) {
    // Piece() prepares view 0 only, so the flags for view 1 are set here.
    p->abInside[1] = 1;
    p->abCrossFadeDone[1] = 1;
  }
  // Against the far limit of 40,000 the sort values are 30,000 / 40,000 = 0.75 and 10,000 / 40,000
  // = 0.25. Times 1023 that is 767.25 and 255.75, which round to the two buckets named.
  far.afDistance[1] = 30000.0f;  // sort value 0.75: bucket 767
  near.afDistance[1] = 10000.0f; // 0.25: bucket 256
  far.apVisibleNext[1] = &near;
  m_pPasses->BeginStageFrame();
  m_pPasses->BeginViewFrame(0);
  ASSERT_TRUE(m_pPasses->BuildViewPasses(1, &far));
  EXPECT_EQ(m_pPasses->GetStaticCount(1), 2u);
  const zeb2::S_SG_PRIMSET_BASE& set = m_pPasses->GetStageCoordinator(1, 0)->GetPrimSet();
  ASSERT_EQ(set.dwOpaqueTotal, 2u);
  std::vector<zeb2::CModelData*> order;
  for (uint32_t i = 0; i < 2; ++i) {
    // The opaque records do not have to begin at index 0, so the walk starts at dwOpaqueStart.
    const zeb2::S_SG_PRIMSET_DRAW_STATE* pState = set.pRecords[set.dwOpaqueStart + i].pState;
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->nKeyOffset, 2);
    EXPECT_EQ(pState->wFlags, 0u) << "pushed with flags 0, not inserted in shading mode 1";
    order.push_back(pState->pModel->pModelData);
  }
  // Lower buckets come first, so the near piece (model 4) is drawn before the far one (model 3)
  // although the list had them the other way round.
  EXPECT_EQ(order, (std::vector<zeb2::CModelData*>{m_apModel[4], m_apModel[3]}));
}

TEST_F(StageDrawTest, AnAnimatedPieceDrawsItsPoseOnACopyOfItsNodes) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  S_STAGE_PIECE piece = Piece(5);
  piece.placement.bPlaced = 1;
  piece.placement.nMotionLink = 1;
  // Scales by 2 and moves by (7, 8, 9), a pose that is easy to tell from an untouched node.
  const S_MATRIX44 pose = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1}};
  piece.pNodePose = &pose;
  // A copy taken beforehand, to show that the build leaves the shared node matrix as it was.
  const S_MATRIX44 node = m_Node;
  m_pPasses->BeginStageFrame();
  ASSERT_TRUE(m_pPasses->BuildViewPasses(0, &piece));
  ASSERT_EQ(m_pPasses->GetAnimatedCount(0), 1u);
  const zeb2::S_SG_PRIMSET_BASE& set = m_pPasses->GetModelCoordinator(0, 0)->GetPrimSet();
  ASSERT_EQ(set.dwOpaqueTotal, 1u);
  const zeb2::S_SG_PRIMSET_DRAW_STATE* pState = set.pRecords[set.dwOpaqueStart].pState;
  ASSERT_NE(pState, nullptr);
  ASSERT_NE(pState->pMatrices, nullptr);
  // A different address means the coordinator got its own matrices, so the pose can be written
  // without touching the piece.
  EXPECT_NE(pState->pMatrices, piece.pNodeMatrices);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pState->pMatrices[0].m[i], pose.m[i]) << i;
    EXPECT_EQ(m_Node.m[i], node.m[i]) << "the piece's own nodes stay";
  }
  EXPECT_EQ(pState->pColour, nullptr) << "coordinator A draws without a colour";
}

TEST_F(StageDrawTest, BuffersThatCannotBeHadLeaveNothingAndDrawNothing) {
  // Makes the buffer creation fail. The frame calls that follow must still be usable and report
  // false or 0.
  m_Allocator.m_bFail = true;
  EXPECT_FALSE(m_pPasses->CreateDrawBuffers(Context(), 1, true, false));
  EXPECT_FALSE(m_pPasses->HasDrawBuffers());
  S_STAGE_PIECE piece = Piece(0);
  m_pPasses->BeginStageFrame();
  EXPECT_FALSE(m_pPasses->BuildViewPasses(0, &piece));
  EXPECT_EQ(m_pPasses->GetStaticCount(0), 1u) << "the decisions still run";
  EXPECT_FALSE(m_pPasses->BuildShadowCasterPass(0));
  EXPECT_EQ(m_pPasses->BuildWaterDrawPass(0, nullptr), 0u);
}

// Registered pieces and their parts, as a stage would answer.
class CRegisteredDouble final : public CViewStageServicesDouble {
 public:
  void ActivateRegisteredPieces(uint32_t) override { ++nActivations; }
  bool GetRegisteredPiece(uint32_t i, uint32_t, S_VIEW_REGISTERED_PIECE* pOut) override {
    // An index past the end returns false, which tells the caller that there are no more slots.
    if (i >= pieces.size()) return false;
    *pOut = pieces[i];
    return true;
  }
  void CountRegisteredDraw(uint32_t i, uint32_t) override { draws.push_back(i); }
  bool GetRegisteredPiecePart(uint32_t, uint32_t k, uint32_t, S_VIEW_PIECE_PART* pOut) override {
    // Offers the same number of parts for every slot, so any difference between slots comes from
    // the slot's own record.
    if (k >= shownParts) return false;
    *pOut = S_VIEW_PIECE_PART{pModel, &world, nullptr};
    return true;
  }
  // Slot 1 alone has an action entry. Slot 2 has the same record without one, and is therefore
  // unregistered.
  bool FindActionEntry(uint32_t i) override { return i == 1; }
  void UnregisterPiece(uint32_t i) override { unregistered.push_back(i); }
  void DrawStageDebris(uint32_t) override { ++nDebris; }

  std::vector<S_VIEW_REGISTERED_PIECE> pieces;
  std::vector<uint32_t> draws;
  std::vector<uint32_t> unregistered;
  uint32_t shownParts = 2;
  zeb2::CModelData* pModel = nullptr;
  S_MATRIX44 world = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  int nActivations = 0;
  int nDebris = 0;
};

TEST_F(StageDrawTest, RegisteredPiecesDrawTheirPartsInPassOne) {
  ASSERT_TRUE(m_pPasses->CreateDrawBuffers(Context(), 1, false, false));
  EXPECT_TRUE(m_pPasses->AddRegisteredPieces(0)) << "no services: nothing to draw";
  CRegisteredDouble stage;
  stage.pModel = m_apModel[4];
  // 0: drawn by the register manager; 1: held by the action manager; 2: its action
  // entry is gone (unregistered); 3: not visible; 4: another state.
  stage.pieces = {{2, 0, 1}, {1, 1, 1}, {1, 1, 1}, {1, 0, 0}, {1, 7, 1}};
  RegisterViewStageServices(&stage);
  m_pPasses->BeginStageFrame();
  // An empty visible list still runs the registered pieces and the debris, so everything counted
  // below comes from the services.
  ASSERT_TRUE(m_pPasses->BuildViewPasses(0, nullptr));
  EXPECT_EQ(stage.nActivations, 1);
  EXPECT_EQ(stage.draws, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(stage.unregistered, (std::vector<uint32_t>{2}));
  EXPECT_EQ(m_pPasses->GetRegisteredCount(0), 3u) << "two parts of slot 0, one of slot 1";
  EXPECT_EQ(m_pPasses->GetTranslucentCount(0), 3u);
  EXPECT_EQ(stage.nDebris, 1);
  // The two totals are added because the check is that all three parts arrived, not which of the
  // two groups they landed in.
  EXPECT_EQ(m_pPasses->GetStageCoordinator(0, 1)->GetPrimSet().dwTranslucentTotal +
                m_pPasses->GetStageCoordinator(0, 1)->GetPrimSet().dwOpaqueTotal,
            3u);

  // A visible slot without parts ends the walk.
  stage.pieces = {{0, 0, 1}, {1, 0, 1}};
  stage.draws.clear();
  m_pPasses->BeginStageFrame();
  // Slot 1 is visible and has a part, but the walk gives up at slot 0 before reaching it, so no
  // draw is counted.
  EXPECT_FALSE(m_pPasses->AddRegisteredPieces(0));
  EXPECT_TRUE(stage.draws.empty());
}

// Records the effect calls in order and reports every start as successful, so the passes treat
// each slot they ask for as taken.
class CEffectDouble final : public IViewEffectServices {
 public:
  bool StartBaseFlagEffect(const S_VECTOR4&, uint32_t dwVariant, uint32_t dwOwner, uint32_t, uint32_t dwSlot) override {
    started.push_back({dwVariant, dwOwner, dwSlot});
    return true;
  }
  void EndBaseFlagEffect(uint32_t, uint32_t dwSlot) override { ended.push_back(dwSlot); }
  bool StartStageEffect(const S_VECTOR4& v, uint32_t, uint32_t dwSlot) override {
    // The x value is enough to tell the test's points apart.
    stagePoints.push_back(v.x);
    stageSlots.push_back(dwSlot);
    return true;
  }
  void UnbindStageEffect(uint32_t dwSlot) override { unbound.push_back(dwSlot); }
  std::vector<std::vector<uint32_t>> started;
  std::vector<uint32_t> ended;
  std::vector<float> stagePoints;
  std::vector<uint32_t> stageSlots;
  std::vector<uint32_t> unbound;
};

TEST_F(StageDrawTest, BaseFlagsShowByOwnerAndTheirEffectsEndWhenUnseen) {
  CEffectDouble effects;
  RegisterViewEffectServices(&effects);
  // One owner state for each of the 20 bases; only base 3 is in state 1.
  int32_t anOwner[20] = {};
  anOwner[3] = 1;
  m_pPasses->SetBaseStates(anOwner);
  S_STAGE_PIECE flag = Piece(0);
  flag.placement.bPlaced = 1;
  flag.placement.nBaseFlagKind = 2;  // shown while the owner state is 1
  flag.placement.nEffectType = 17;
  flag.nBase = 3;
  S_STAGE_PIECE other = flag;
  other.placement.nBaseFlagKind = 1;

  EXPECT_FALSE(m_pPasses->TestBaseFlagPiece(&other, 0, 0));
  EXPECT_TRUE(m_pPasses->TestBaseFlagPiece(&flag, 1, 0));
  EXPECT_TRUE(effects.started.empty()) << "only level 0 starts the effect";
  EXPECT_TRUE(m_pPasses->TestBaseFlagPiece(&flag, 0, 0));
  EXPECT_TRUE(m_pPasses->TestBaseFlagPiece(&flag, 0, 0));
  ASSERT_EQ(effects.started.size(), 1u) << "a held slot is only marked seen";
  // The last two numbers are the owner state of base 3 and the first free slot, 0.
  EXPECT_EQ(effects.started[0], (std::vector<uint32_t>{1, 1, 0}));
  EXPECT_EQ(m_pPasses->GetBaseFlagPiece(0, 0), &flag);
  // A frame that does not see it ends it.
  m_pPasses->BuildViewPasses(0, nullptr);
  EXPECT_EQ(effects.ended, (std::vector<uint32_t>{0}));
  EXPECT_EQ(m_pPasses->GetBaseFlagPiece(0, 0), nullptr);
  // Has no entry in the owner array, so the piece is shown without looking up a state.
  flag.nBase = 25;
  EXPECT_TRUE(m_pPasses->TestBaseFlagPiece(&flag, 2, 0)) << "a base outside 0..19 shows";
}

TEST_F(StageDrawTest, StageEffectsTakeOneSlotPerPointAndFreeUnseenOnes) {
  CEffectDouble effects;
  RegisterViewEffectServices(&effects);
  static const S_VECTOR4 kPoints[2] = {{10, 0, 0, 1}, {20, 0, 0, 1}};
  // Returns the address of the first point; the piece's wEffectCount of 2 says how many follow.
  // The array is static, so the lambda needs no capture.
  m_pPasses->SetEffectPoints([](const S_STAGE_PIECE*, void*) { return &kPoints[0]; }, nullptr);
  S_STAGE_PIECE fire = Piece(0);
  // Takes its effects without the piece's flag, unlike material 5 below.
  fire.placement.dwMaterial = 14;
  fire.placement.wEffectCount = 2;
  S_STAGE_PIECE plain = fire;
  plain.placement.dwMaterial = 5;  // 0-11 only with the piece's effect flag
  EXPECT_FALSE(m_pPasses->AttachPieceEffects(&plain));
  plain.nEffectFlag = 1;
  EXPECT_TRUE(m_pPasses->AttachPieceEffects(&fire));
  EXPECT_TRUE(m_pPasses->AttachPieceEffects(&plain));
  // Slots are filled in the order of the calls: the fire piece gets 0 and 1, the plain one 2 and
  // 3, each pair with the points 10 and 20.
  EXPECT_EQ(effects.stagePoints, (std::vector<float>{10, 20, 10, 20}));
  EXPECT_EQ(effects.stageSlots, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(m_pPasses->AttachPieceEffects(&fire));
  EXPECT_EQ(effects.stageSlots.size(), 4u) << "a held piece is marked seen";
  // First end: all seen this frame; the seen bytes are cleared after.
  m_pPasses->EndStageEffects();
  EXPECT_TRUE(effects.unbound.empty());
  // Marks only the plain piece as seen again, so the next end has to free the fire piece's two
  // slots and keep the others.
  m_pPasses->AttachPieceEffects(&plain);
  m_pPasses->BeginStageFrame(true);  // the stage update with the effect flag
  EXPECT_EQ(effects.unbound, (std::vector<uint32_t>{0, 1})) << "both of the unseen piece's slots";
  EXPECT_EQ(m_pPasses->GetStageEffectPiece(0), nullptr);
  EXPECT_EQ(m_pPasses->GetStageEffectPiece(2), &plain);
  EXPECT_EQ(m_pPasses->GetStageEffectPiece(3), &plain) << "all of a seen piece's slots stay";
}

}  // namespace
