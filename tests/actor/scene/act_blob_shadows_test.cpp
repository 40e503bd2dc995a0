// Blob shadows: what each owner adds (shape, size, darkness by height, the disc's tilt
// and heading), the room of each view, the programs read from the archive, and the
// draw of a view (one fan per entry with both constants, in the device log).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "actor/scene/act_blob_shadows.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_ops.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "app/archive/link_data_archive.h"
#include "platform/headless/gfx_log.h"
#include "tests/support/flat_landscape.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/stage/sample_blob_shadow.h"
#include "tests/support/sample_entries.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The human and horse tables with their body radii (50 and 120).
float HumanRadius(CActData*) { return 50.0f; }
float HorseRadius(CActData*) { return 120.0f; }
// Copies the whole table and replaces only the body radius hook, so the actor behaves as usual
// otherwise. The caller owns the returned copy.
const S_ACT_DATA_OPS* WithRadius(const S_ACT_DATA_OPS& base, float (*pfnRadius)(CActData*)) {
  auto* pOps = new S_ACT_DATA_OPS(base);
  pOps->pfnGetBodyParamA = pfnRadius;
  return pOps;
}
// The patched table is built on the first call and then shared by every soldier; the static owner
// keeps it alive between tests.
const S_ACT_DATA_OPS* HumanOps() {
  static const std::unique_ptr<const S_ACT_DATA_OPS> s_pOps(WithRadius(g_ActHumanOps, &HumanRadius));
  return s_pOps.get();
}
const S_ACT_DATA_OPS* HorseOps() {
  static const std::unique_ptr<const S_ACT_DATA_OPS> s_pOps(WithRadius(g_ActHorseOps, &HorseRadius));
  return s_pOps.get();
}

// Setting the table in the constructor gives soldiers made in bulk for the crowd test the fixed
// radius as well.
struct CSoldier : CActHuman {
  CSoldier() { SetOps(HumanOps()); }
};

// Actors standing on flat ground at height 0 (the actor's ground height), facing +z.
struct SActors {
  // Gives both actors an upright ground normal, so an untilted disc is expected unless a test
  // changes it, and points them at one shared motion table.
  SActors() {
    for (CActData* p : {static_cast<CActData*>(&soldier), static_cast<CActData*>(&horse)}) {
      p->m_vGroundNormal[1] = 1.0f;
      p->m_nMotion = 0;
      p->m_pUnitData = &unit;
    }
    soldier.m_nActKind = 3;
    // The officer number becomes the shadow's wOwner. The soldier and the horse need different
    // numbers so that their shadows are not taken for the same owner's.
    soldier.m_nOfficer = 7;
    horse.SetOps(HorseOps());
    horse.m_nActKind = kActKindHorse;
    horse.m_nOfficer = 200;
  }
  // Declared before the actors so that it is destroyed after them, as both hold a pointer to it.
  CUnitMotionData unit;
  CSoldier soldier;
  CActHorse horse;
};

// Returns the element as stored; nothing is clamped here, so the checks see the raw matrix value.
float Clamped(const S_MATRIX44& m, uint32_t i) { return m.m[i]; }

TEST(ActBlobShadows, AnActorsShadowFadesAndShrinksWithItsHeight) {
  CActBlobShadows shadows;
  // LoadShadowShaders would set the darkness, but this test does not call it, so the value is
  // given by hand.
  shadows.m_fDarkness = 0.6f;
  SActors a;
  // The expected intensity is 1 up to a height of 100 and then falls over 250 units: at 120 it is
  // 1 - 20 / 250 = 0.92, at 300 it is 1 - 200 / 250 = 0.2, and at 350 it reaches 0, where no entry
  // is added.
  struct SCase {
    float fHeight;
    bool bShadow;
    float fIntensity;
  } cases[] = {{0.0f, true, 1.0f}, {99.0f, true, 1.0f}, {120.0f, true, 0.92f},
               {300.0f, true, 0.2f}, {350.0f, false, 0.0f}, {1000.0f, false, 0.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.fHeight);
    shadows.ClearShadows();
    a.soldier.m_vPos[0] = 10.0f;
    // The ground lies at 40 rather than 0, so a height taken from the world origin instead of the
    // ground would give the wrong fade.
    a.soldier.m_vPos[1] = 40.0f + c.fHeight;
    a.soldier.m_vPos[2] = -20.0f;
    a.soldier.m_fGroundHeight = 40.0f;
    shadows.AddActorShadow(0, &a.soldier);
    ASSERT_EQ(shadows.m_dwCount, c.bShadow ? 1u : 0u);
    if (!c.bShadow) continue;
    const S_BLOB_SHADOW& e = shadows.m_aEntries[0];
    EXPECT_EQ(e.wKind, kBlobShadowActor);
    EXPECT_EQ(e.wOwner, 7);
    EXPECT_EQ(e.byShape, kBlobShapeRound);
    EXPECT_EQ(e.bySize, 5) << "body radius 50";
    EXPECT_FLOAT_EQ(e.vParams[0], 50.0f);
    EXPECT_FLOAT_EQ(e.vParams[1], 50.0f);
    // The soldier's full darkness is 0.6 * 0.9 = 0.54. Element 2 carries the faded value, 0.108 at
    // height 300, while element 3 keeps the unfaded one.
    EXPECT_NEAR(e.vParams[2], 0.54f * c.fIntensity, 1e-5f);
    EXPECT_FLOAT_EQ(e.vParams[3], 0.54f);
    // The disc shrinks across, not up; it lies at the ground point under the actor.
    EXPECT_NEAR(Clamped(e.mWorld, 0), c.fIntensity, 1e-5f);
    EXPECT_NEAR(Clamped(e.mWorld, 5), 1.0f, 1e-5f);
    EXPECT_NEAR(Clamped(e.mWorld, 10), c.fIntensity, 1e-5f);
    EXPECT_FLOAT_EQ(e.mWorld.m[12], 10.0f);
    EXPECT_FLOAT_EQ(e.mWorld.m[13], 40.0f);
    EXPECT_FLOAT_EQ(e.mWorld.m[14], -20.0f);
    // View n sets bit n, so view 0 alone gives 1.
    EXPECT_EQ(e.byViewMask, 1);
  }
  // A position that is not finite gives none.
  shadows.ClearShadows();
  // Comparisons with NaN are false, so a plain test for too great a height would not reject this
  // position.
  a.soldier.m_vPos[1] = kNaN;
  shadows.AddActorShadow(0, &a.soldier);
  EXPECT_EQ(shadows.m_dwCount, 0u);
}

TEST(ActBlobShadows, TheHorseCarriesAnElongatedShadowThatKeepsItsHeadingOnASlope) {
  CActBlobShadows shadows;
  shadows.m_fDarkness = 0.6f;
  SActors a;
  // The rider's row is mounted: no shadow of its own.
  a.unit.m_aMotionRows[5].adwFlags[0] = 1u << 18;
  // The motion number selects the row. Both actors share the table, but the horse stays on motion
  // 0, so the flag on row 5 affects the soldier alone.
  a.soldier.m_nMotion = 5;
  shadows.AddActorShadow(0, &a.soldier);
  EXPECT_EQ(shadows.m_dwCount, 0u);

  shadows.AddActorShadow(0, &a.horse);
  ASSERT_EQ(shadows.m_dwCount, 1u);
  const S_BLOB_SHADOW& e = shadows.m_aEntries[0];
  EXPECT_EQ(e.byShape, kBlobShapeElongated);
  // 120 * 1.1 = 132, which is kept in whole tens as 13; the length below is therefore 130 and not
  // 132.
  EXPECT_EQ(e.bySize, 13) << "radius 120 x 1.1";
  EXPECT_FLOAT_EQ(e.vParams[1], 130.0f);
  EXPECT_FLOAT_EQ(e.vParams[0], 130.0f * 0.33f);
  // The horse stands on the ground and gets the full 0.6, without the factor that brings the
  // soldier to 0.54.
  EXPECT_FLOAT_EQ(e.vParams[2], 0.6f);

  // On a slope the disc lies on the ground and still points the horse's way.
  for (const float fYaw : {0.0f, 0.7f, -2.5f, 3.0f}) {
    SCOPED_TRACE(fYaw);
    // An owner already in the list does not get a second entry, so each heading starts from an
    // empty list to have entry 0 built anew.
    shadows.ClearShadows();
    a.horse.m_fYaw = fYaw;
    const float n[3] = {0.3f, 0.9f, -0.2f};
    const float fLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The raw vector is about 0.97 long; it is scaled to unit length because row 1 of the matrix
    // is compared with it directly.
    for (uint32_t i = 0; i < 3; ++i) a.horse.m_vGroundNormal[i] = n[i] / fLength;
    shadows.AddActorShadow(0, &a.horse);
    ASSERT_EQ(shadows.m_dwCount, 1u);
    const S_MATRIX44& m = shadows.m_aEntries[0].mWorld;
    // Local up (row 1) is the ground normal; local forward (row 2) heads at the yaw.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(m.m[4 + i], a.horse.m_vGroundNormal[i], 1e-4f);
    // Elements 8 and 10 are the x and z of the forward row. Taking their angle leaves out the tilt
    // in y, and yaw 0 means +z.
    EXPECT_NEAR(std::atan2(m.m[8], m.m[10]), fYaw, 1e-3f);
  }
}

TEST(ActBlobShadows, AnOwnerSeenAgainGainsTheViewAndEachViewHasItsRoom) {
  CActBlobShadows shadows;
  shadows.m_fDarkness = 0.6f;
  SActors a;
  shadows.AddActorShadow(0, &a.soldier);
  shadows.AddActorShadow(1, &a.soldier);
  // Views 0 and 1 give the mask 1 | 2 = 3. The call for view 2 must neither set a further bit nor
  // add an entry.
  shadows.AddActorShadow(2, &a.soldier);
  ASSERT_EQ(shadows.m_dwCount, 1u);
  EXPECT_EQ(shadows.m_aEntries[0].byViewMask, 3);

  // Split screen with blob shadows in use: view 0 stops at 50, view 1 fills to 100.
  CFlatLandscape ground;
  ground.Lay(0);
  // View 0 is held to its share of 50 only while this is true; once the ground is removed below,
  // the same view takes all 80.
  ASSERT_TRUE(CActBlobShadows::InUse());
  std::vector<std::unique_ptr<CSoldier>> crowd;
  auto addAll = [&](uint32_t dwView, uint32_t dwCount) {
    for (uint32_t i = 0; i < dwCount; ++i) {
      crowd.push_back(std::make_unique<CSoldier>());
      CSoldier& h = *crowd.back();
      // The crowd is never emptied, so the numbers keep rising from 11 across calls. No soldier
      // repeats an earlier owner, and each add asks for an entry of its own.
      h.m_nOfficer = static_cast<int16_t>(crowd.size() + 10);
      shadows.AddActorShadow(dwView, &h);
    }
  };
  shadows.ClearShadows();
  addAll(0, 80);
  EXPECT_EQ(shadows.m_dwCount, 50u);
  addAll(1, 80);
  // View 1 adds 50 of its 80 soldiers to the 50 entries of view 0 before the table is full.
  EXPECT_EQ(shadows.m_dwCount, 100u);
  shadows.ClearShadows();
  EXPECT_EQ(shadows.m_dwCount, 0u);
  // Clearing resets the entries as well as the count; the last slot, filled just before, shows
  // that the whole table is covered.
  EXPECT_EQ(shadows.m_aEntries[99].wOwner, 0xffff);
  EXPECT_EQ(shadows.m_aEntries[99].wKind, kBlobShadowFree);
  EXPECT_EQ(shadows.m_aEntries[99].byViewMask, 0);
  // Without the near ground the view-0 share is gone.
  ground.Remove();
  addAll(0, 80);
  EXPECT_EQ(shadows.m_dwCount, 80u);
}

TEST(ActBlobShadows, ItemsAndProjectiles) {
  CActBlobShadows shadows;
  shadows.m_fDarkness = 0.6f;
  CActItem item;
  item.m_dwItemIndex = 42;
  item.m_fAlpha = 0.5f;
  item.m_vPos[0] = 5.0f;
  item.m_vPos[1] = 80.0f;
  item.m_fBaseHeight = 30.0f;
  // View 1 comes first here, to show that the merged mask does not depend on the order of the
  // views.
  shadows.AddItemShadow(1, &item);
  shadows.AddItemShadow(0, &item);
  ASSERT_EQ(shadows.m_dwCount, 1u);
  const S_BLOB_SHADOW& e = shadows.m_aEntries[0];
  EXPECT_EQ(e.wKind, kBlobShadowItem);
  EXPECT_EQ(e.wOwner, 42);
  EXPECT_EQ(e.bySize, 3);
  EXPECT_FLOAT_EQ(e.vParams[0], 30.0f);
  // The item's alpha scales its darkness: 0.6 * 0.5 = 0.3. Its height of 50 above the ground takes
  // nothing away.
  EXPECT_FLOAT_EQ(e.vParams[2], 0.3f);
  EXPECT_FLOAT_EQ(e.mWorld.m[13], 30.0f) << "at the item's ground height";
  EXPECT_EQ(e.byViewMask, 3);

  // Projectiles: the height offset of the data id, the fade over 500 units.
  struct SCase {
    uint16_t wType;
    float fHeight;
    bool bShadow;
    uint8_t bySize;
    float fIntensity;
  } cases[] = {{1, 100.0f, true, 5, 1.0f},    {245, 549.0f, true, 5, 0.0025f}, {2, 300.0f, true, 10, 0.75f},
               {246, 700.0f, false, 0, 0.0f}, {247, 200.0f, true, 15, 1.0f},   {9, 120.0f, true, 0, 0.95f},
               {9, kNaN, false, 0, 0.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.wType);
    shadows.ClearShadows();
    CBullet bullet{};
    bullet.m_wType = c.wType;
    bullet.m_bIndex = 17;
    bullet.m_vPos[1] = c.fHeight;
    shadows.AddProjectileShadow(0, &bullet);
    ASSERT_EQ(shadows.m_dwCount, c.bShadow ? 1u : 0u);
    if (!c.bShadow) continue;
    const S_BLOB_SHADOW& p = shadows.m_aEntries[0];
    EXPECT_EQ(p.wOwner, 17);
    EXPECT_EQ(p.bySize, c.bySize);
    // The size is kept in tens of units, so 15 means a radius of 150. Type 9 has size 0 and still
    // gets an entry.
    EXPECT_FLOAT_EQ(p.vParams[1], c.bySize * 10.0f);
    EXPECT_NEAR(p.vParams[2], 0.6f * c.fIntensity, 1e-5f);
    EXPECT_NEAR(p.mWorld.m[0], c.fIntensity, 1e-5f);
    EXPECT_FLOAT_EQ(p.mWorld.m[13], 0.0f) << "on the ground";
  }
}

TEST(ActBlobShadows, TheDarknessTableIsReadWithinItsBounds) {
  // Stage numbers below zero and far too large must give the same 0.6 as the others instead of
  // reading outside the table.
  for (const int32_t nStage : {-5, 0, 12, 22, 23, 1000}) EXPECT_FLOAT_EQ(CActBlobShadows::DarknessForStage(nStage), 0.6f);
  // Three floats per vertex: the centre comes first, and the rim starts at index 3.
  float af[CActBlobShadows::kVertexCount * 3];
  BuildBlobShadowDisc(af);
  EXPECT_EQ(af[2], 1.0f);
  EXPECT_FLOAT_EQ(af[3], 1.0f);
  // Rim vertices are an eighth of a turn apart, so the third one, at index 3 + 2 * 3, stands at 90
  // degrees with y = 1.
  EXPECT_NEAR(af[3 + 2 * 3 + 1], 1.0f, 1e-6f) << "a quarter turn";
  // The ninth rim vertex repeats the first to close the fan; eight triangles need the centre and
  // nine rim vertices.
  EXPECT_FLOAT_EQ(af[3 + 8 * 3], af[3]);
  EXPECT_FLOAT_EQ(af[3 + 8 * 3 + 1], af[4]);
}

// --- programs and drawing ---------------------------------------------------------------------

class BlobShadowDrawTest : public landscape_test::StageShaderTest {
 protected:
  // The archive opened, and the device's first scene behind it (which makes the
  // device's own draw objects), before the baseline is taken.
  void Open(const CLinkDataWriter& writer) {
    // A test may call this more than once, as the damaged-program loop does, so the archive of the
    // previous round is closed first.
    if (m_bArchiveOpen) CloseLinkDataArchive();
    m_bArchiveOpen = false;
    OpenArchive(writer);
    ASSERT_TRUE(m_pDevice->BeginScene(zeb2::DeviceTest::kBlack, 1.0f));
    m_pDevice->EndScene();
    TakeBaseline();
  }
  // Every binding of the draw let go, on the device and underneath it, so that what
  // the list released is really gone.
  void Unbind() {
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetVertexDeclaration(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    // A Direct3D 9 device holds its own reference to whatever is bound, so these objects would
    // outlive their release and upset the baseline comparison.
    D3D()->SetVertexDeclaration(nullptr);
    D3D()->SetStreamSource(0, nullptr, 0, 0);
  }
};

TEST_F(BlobShadowDrawTest, EachEntryOfTheViewIsOneFanOfEightTrianglesWithBothConstants) {
  CLinkDataWriter writer;
  writer.SetPlain(kBlobShadowVertexFile, tools::BuildBlobShadowVertexProgram());
  writer.SetPlain(kBlobShadowPixelFile, tools::BuildBlobShadowPixelProgram());
  Open(writer);
  // Held by pointer so that the list can be destroyed before the baseline is compared at the end.
  auto shadows = std::make_unique<CActBlobShadows>();
  shadows->LoadShadowShaders(m_pDevice);
  ASSERT_NE(shadows->m_pVertexProgram, nullptr);
  ASSERT_NE(shadows->m_pPixelProgram, nullptr);
  ASSERT_NE(shadows->m_hMatL2C, nullptr);
  ASSERT_NE(shadows->m_hShadowParams, nullptr);
  EXPECT_FLOAT_EQ(shadows->m_fDarkness, 0.6f);
  SActors a;
  // At height 120 the fade is 0.92, so the first entry's matrix has a scale and a position to
  // carry through the multiplication.
  a.soldier.m_vPos[1] = 120.0f;
  shadows->AddActorShadow(0, &a.soldier);
  shadows->AddActorShadow(1, &a.horse);
  // The same soldier under a new number counts as another owner. Entries 0 and 2 now belong to
  // view 0 and entry 1, the horse, to view 1.
  a.soldier.m_nOfficer = 8;
  shadows->AddActorShadow(0, &a.soldier);
  ASSERT_EQ(shadows->m_dwCount, 3u);

  S_MATRIX44 mViewProjection{};
  // The values run from 0.5 to 4.5 and are not symmetric, for example m[1] = 1.5 and m[4] = 4.5,
  // so a transposed upload would show.
  for (uint32_t i = 0; i < 16; ++i) mViewProjection.m[i] = static_cast<float>(i % 5) + 0.5f;
  ASSERT_TRUE(m_pDevice->BeginScene(zeb2::DeviceTest::kBlack, 1.0f));
  // Cleared after BeginScene so that the log holds the draw's own calls and not those of the
  // scene's start.
  Log().Clear();
  shadows->Draw(0, mViewProjection);
  m_pDevice->EndScene();

  std::vector<std::vector<float>> matrices, params;
  uint32_t dwFans = 0;
  for (const plat::GfxLogRecord& r : Log().Records()) {
    // For this call a[0] is the first register: the matrix fills registers 0 to 3 and the shadow's
    // parameters follow at 4.
    if (r.eCall == plat::GfxCall::SetVertexShaderConstantF && r.a[0] == 0) matrices.push_back(r.f);
    if (r.eCall == plat::GfxCall::SetVertexShaderConstantF && r.a[0] == 4) params.push_back(r.f);
    if (r.eCall == plat::GfxCall::DrawPrimitive) {
      EXPECT_EQ(r.a[0], plat::D3DPT_TRIANGLEFAN);
      EXPECT_EQ(r.a[1], 0u);
      EXPECT_EQ(r.a[2], 8u);
      ++dwFans;
    }
  }
  EXPECT_EQ(dwFans, 2u) << "the two entries of view 0";
  ASSERT_EQ(params.size(), 2u);
  ASSERT_EQ(matrices.size(), 2u);
  const S_BLOB_SHADOW& e = shadows->m_aEntries[0];
  EXPECT_EQ(std::vector<float>(params[0].begin(), params[0].begin() + 4),
            std::vector<float>(e.vParams, e.vParams + 4));
  S_MATRIX44 mL2C;
  Matrix44Multiply(&mL2C, &mViewProjection, &e.mWorld);
  ASSERT_GE(matrices[0].size(), 16u);
  // The program reads the matrix by columns (v·M with m4x4): register c holds column c.
  for (uint32_t c = 0; c < 4; ++c) {
    // For c = 0 and r = 1, the second float logged is compared with m[4].
    for (uint32_t r = 0; r < 4; ++r) EXPECT_NEAR(matrices[0][4 * c + r], mL2C.m[4 * r + c], 1e-3f) << c << r;
  }
  // The order matters: programs and list are released, then the bindings are dropped, and only
  // then can the counts be back at the baseline.
  shadows->ReleaseShadowShaders();
  shadows.reset();
  Unbind();
  ExpectSetBaseline("after the release");
}

TEST_F(BlobShadowDrawTest, MissingOrDamagedProgramsLeaveThemNullAndTheDrawStillRuns) {
  const std::vector<uint8_t> vs = tools::BuildBlobShadowVertexProgram();
  struct SCase {
    const char* pszName;
    std::vector<uint8_t> vertex;
    bool bVertex;
  } cases[] = {
      {"missing", {}, false},
      {"cut short", std::vector<uint8_t>(vs.begin(), vs.begin() + static_cast<std::ptrdiff_t>(vs.size() / 2)), false},
      {"garbage", std::vector<uint8_t>(64, 0xA5), false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    CLinkDataWriter writer;
    // An empty vector with bVertex false leaves the file out of the archive altogether, which is
    // the missing case.
    if (c.bVertex || !c.vertex.empty()) writer.SetPlain(kBlobShadowVertexFile, c.vertex);
    writer.SetPlain(kBlobShadowPixelFile, tools::BuildBlobShadowPixelProgram());
    Open(writer);
    CActBlobShadows shadows;
    shadows.LoadShadowShaders(m_pDevice);
    EXPECT_EQ(shadows.m_pVertexProgram, nullptr);
    // The constant handle belongs to the vertex program and stays null with it, while the pixel
    // program loads on its own.
    EXPECT_EQ(shadows.m_hMatL2C, nullptr);
    EXPECT_NE(shadows.m_pPixelProgram, nullptr);
    SActors a;
    shadows.AddActorShadow(0, &a.soldier);
    ASSERT_TRUE(m_pDevice->BeginScene(zeb2::DeviceTest::kBlack, 1.0f));
    Log().Clear();
    // A zero matrix is enough, because only the number of draw calls is checked.
    shadows.Draw(0, S_MATRIX44{});
    m_pDevice->EndScene();
    EXPECT_EQ(Calls(plat::GfxCall::DrawPrimitive).size(), 1u);
    shadows.ReleaseShadowShaders();
    Unbind();
    // Open took a new baseline for this round, so a leak is reported under the name of the case
    // that caused it.
    ExpectSetBaseline(c.pszName);
  }
}

TEST(ActBlobShadowSampleData, TheSampleArchiveHoldsBothProgramsUnderTheirNames) {
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = test_support::SampleEntries();
  uint32_t dwFound = 0;
  for (const tools::S_SAMPLE_ENTRY& e : entries) {
    if (e.dwId == kBlobShadowVertexFile) {
      EXPECT_EQ(e.name, "action/shader/shadow.vpo");
      ++dwFound;
    }
    if (e.dwId == kBlobShadowPixelFile) {
      EXPECT_EQ(e.name, "action/shader/shadow.fpo");
      ++dwFound;
    }
  }
  // Without this count the loop would also pass if neither program were in the archive, since the
  // name checks run only on a match.
  EXPECT_EQ(dwFound, 2u);
}

}  // namespace
