/*
 * Drives CShadowMapper and CShadowMapShader through a device whose calls are logged, and compares
 * the results with values worked out by hand. The mapper tests follow one order: set a light, add
 * receivers, compute the light space, begin casters, test casters, fit the projection. The pass
 * tests then give the mapper a target and check what a pass changes on the device and in the state
 * manager, and what ending it puts back. The shader tests cover how a shader picks its record,
 * borrows the running mapper's block and feeds receivers.
 */
#include "engine/shader/shadow_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_map_shader.h"
#include "platform/gfx.h"
#include "tests/engine/shader/shader_fixture.h"
#include "tests/engine/shader/shadow_test_support.h"

namespace zeb2 {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace shadow_mapper_test {

using plat::GfxCall;
using M = CShaderStateManager;

// Float render states travel as the raw bits of a 32-bit word, so a logged value such as the slope
// bias must be turned back before it is compared. The memcpy does this without breaking the
// aliasing rules.
float Bits(uint32_t dw) {
  float f;
  std::memcpy(&f, &dw, sizeof f);
  return f;
}

// Copies the four floats stored inside the parameter. The result is a snapshot that later writes
// to the block do not change, which the before-and-after checks rely on.
S_VECTOR4 Param(const CShaderParamBlock* pBlock, uint32_t i) {
  S_VECTOR4 v;
  std::memcpy(&v, pBlock->GetParam(i)->value.af, sizeof v);
  return v;
}

// An eps of 0 demands equal values; the tests pass it where a vector must be exact or must not
// have been touched.
void ExpectVec(const S_VECTOR4& v, float x, float y, float z, float w, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
  EXPECT_NEAR(v.w, w, eps);
}

void ExpectMatrix(const S_MATRIX44& a, const S_MATRIX44& b, float eps = 1e-4f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// Matrix parameters hold a pointer to an array instead of the values, so this follows the pointer
// and picks one element. The reference stays live: a later write to that storage shows through it,
// so a caller who needs the old matrix must copy it.
const S_MATRIX44& BoundMatrix(const CShaderParamBlock* pBlock, uint32_t i, uint32_t dwElement = 0) {
  return static_cast<const S_MATRIX44*>(pBlock->GetParam(i)->value.ext.p)[dwElement];
}

// Each row pairs a format code with the class it must give. Neighbouring codes can differ, as 10
// gives 0 and 11 gives 3, and a code outside the known groups, such as 15 or 255, must give
// kClassNone. The failure message carries the code, since the rows share one check.
TEST(ShadowMapperClassTest, FormatCodesGiveTheTextureClass) {
  const struct {
    uint32_t dwCode;
    uint32_t dwClass;
  } kCases[] = {{0, 0}, {1, 0}, {9, 0}, {10, 0}, {33, 0}, {34, 0}, {2, 3}, {3, 3}, {4, 3}, {11, 3},
                {12, 3}, {13, 3}, {35, 3}, {36, 3}, {5, 5}, {19, 5}, {20, 5}, {21, 5}, {31, 5}, {32, 5},
                {6, CShadowMapper::kClassNone}, {15, CShadowMapper::kClassNone}, {255, CShadowMapper::kClassNone}};
  for (const auto& c : kCases) EXPECT_EQ(CShadowMapper::ClassifyFormat(c.dwCode), c.dwClass) << c.dwCode;
}

class ShadowMapperTest : public ShadowDeviceTest {};

TEST_F(ShadowMapperTest, ConstructionBiasAndTarget) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetTextureClass(), CShadowMapper::kClassNone);
  EXPECT_EQ(p->GetRefCount(), 1);
  ExpectVec(Param(p->GetParamBlock(), 0), 0.5f, 0.0f, 1.0f, 0.8f);

  // The first stored component is half the argument, so 10 gives 5, and the second is stored as
  // given. The inverted flag negates these two and leaves the third and fourth at 1.0 and 0.8.
  p->SetBias(10.0f, 0.0005f, false);
  ExpectVec(Param(p->GetParamBlock(), 0), 5.0f, 0.0005f, 1.0f, 0.8f);
  p->SetBias(10.0f, 0.0005f, true);
  ExpectVec(Param(p->GetParamBlock(), 0), -5.0f, -0.0005f, 1.0f, 0.8f);

  // Setting a target clears the inverted flag and rewrites the bias.
  CDX9Texture* pTexture = MakeTarget(512, kDX9FormatA8R8G8B8);
  CDX9Surface* pDepth = MakeDepth(512);
  ASSERT_TRUE(p->SetTarget(pTexture, pDepth, 0));
  ExpectVec(Param(p->GetParamBlock(), 0), 5.0f, 0.0005f, 1.0f, 0.8f);
  EXPECT_EQ(p->GetTextureClass(), CShadowMapper::kClassColor);
  EXPECT_FALSE(p->IsDepthTexture());
  EXPECT_EQ(pTexture->GetEntry()->Sampler.wAddress & 0xFFu, 0x11u) << "clamp in u and v";
  EXPECT_EQ(pTexture->GetEntry()->Sampler.wFilter & 0xFFFu, 0u) << "point filtering for a colour map";
  EXPECT_EQ(p->GetShadowTexture(), pTexture->GetEntry());
  EXPECT_EQ(pTexture->GetRefCount(), 3) << "the test's, the map's and the size source's";
  EXPECT_EQ(pDepth->GetRefCount(), 2);

  // Clearing the target counts as success. It must give back both texture references and the depth
  // reference, so the counts drop from 3 and 2 to the one reference the test holds on each.
  ASSERT_TRUE(p->SetTarget(nullptr, nullptr, 0));
  EXPECT_EQ(pTexture->GetRefCount(), 1);
  EXPECT_EQ(pDepth->GetRefCount(), 1);
  EXPECT_EQ(p->GetShadowTexture(), nullptr);
}

// The directions have unit length and include axis-aligned ones, where a fixed helper vector could
// be parallel to the light and give a zero cross product. SetBasisSize scales the first two
// vectors; the third stays the plain light direction with w 0.
TEST_F(ShadowMapperTest, BasisIsPerpendicularAndScaled) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  const S_VECTOR4 kDirections[] = {{0, -1, 0, 0}, {0.6f, -0.8f, 0, 0}, {0, 0, 1, 0}, {0.48f, 0.6f, -0.64f, 0},
                                   {1, 0, 0, 0}};
  for (const S_VECTOR4& d : kDirections) {
    const S_VECTOR4 light[2] = {d, {0, 0, 0, 0}};
    TestFrameStack stack;
    ASSERT_TRUE(p->SetDirectionalLight(light, Camera(), &stack));
    p->SetBasisSize(3.0f);
    const S_VECTOR4* b = p->GetBasis();
    EXPECT_NEAR(Vec3Dot(&b[0], &d), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(&b[1], &d), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(&b[0], &b[1]), 0.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt(Vec3Dot(&b[0], &b[0])), 3.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(Vec3Dot(&b[1], &b[1])), 3.0f, 1e-5f);
    ExpectVec(b[2], d.x, d.y, d.z, 0.0f);
  }
  // Straight down: the first vector has no component along x, the smallest one.
  const S_VECTOR4 down[2] = {{0, -1, 0, 0}, {0, 0, 0, 0}};
  // The loop checks lengths and angles but not signs, so this case pins them. With d = (0, -1, 0),
  // x and z are both zero and the tie goes to x: d × (1, 0, 0) = (0, 0, 1), then d × (0, 0, 1) =
  // (-1, 0, 0).
  TestFrameStack stack;
  p->SetDirectionalLight(down, Camera(), &stack);
  p->SetBasisSize(1.0f);
  ExpectVec(p->GetBasis()[0], 0, 0, 1, 0);
  ExpectVec(p->GetBasis()[1], -1, 0, 0, 0);
}

TEST_F(ShadowMapperTest, VerticalLightUsesZAsUp) {
  const S_CAMERA cam = Camera();
  const struct {
    float fY;
    S_VECTOR4 up;
  } kCases[] = {{-1.0f, {0, 0, 1, 0}}, {1.0f, {0, 0, 1, 0}}, {-0.9988f, {0, 1, 0, 0}}, {-0.9989f, {0, 0, 1, 0}}};
  for (const auto& c : kCases) {
    // A fresh mapper for each case keeps a view matrix left by the previous direction from passing
    // the comparison.
    CShadowMapper* p = MakeMapper<CShadowMapper>();
    // Fills x so that the direction keeps unit length whatever y is: for y = -0.9989 it is about
    // 0.047.
    const float fSide = std::sqrt(1.0f - c.fY * c.fY);
    const S_VECTOR4 light[2] = {{fSide, c.fY, 0, 0}, {0, 0, 0, 0}};
    TestFrameStack stack;
    ASSERT_TRUE(p->SetDirectionalLight(light, cam, &stack));
    const S_BOUND_BOX ground = GroundBox();
    // At least one receiver is needed, because ComputeLightSpace leaves the view as it was when
    // the list is empty.
    ASSERT_TRUE(p->AddReceiver(&ground));
    p->ComputeLightSpace();
    S_MATRIX44 expected;
    // The expected matrix comes from the same look-at builder, so the check is about the
    // arguments: the light's direction, the chosen up vector and the camera's eye as origin.
    BuildLookAtMatrix(&expected, light[0], c.up, cam.m_vEye);
    ExpectMatrix(p->GetLightView(), expected);
    EXPECT_EQ(p->GetReceiverCount(), 0u) << "the receiver list is forgotten";
    ReleaseMapper(p);
  }
}

TEST_F(ShadowMapperTest, DirectionalWithoutReceiversChangesNothing) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  TestFrameStack stack;
  ASSERT_TRUE(p->SetDirectionalLight(Sun(), Camera(), &stack));
  // Taken by value, so it keeps the old matrix even if the mapper writes its own in place.
  const S_MATRIX44 before = p->GetLightView();
  p->ComputeLightSpace();
  ExpectMatrix(p->GetLightView(), before, 0.0f);
  // The bound stays inverted, minimum above maximum, which marks it as empty: the first point
  // merged in by min and max would set both ends.
  EXPECT_EQ(p->GetReceiverBound().vMin.x, kShadowHuge);
  EXPECT_EQ(p->GetReceiverBound().vMax.x, -kShadowHuge);
}

TEST_F(ShadowMapperTest, ReceiverListComesFromTheFrameStack) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  // Capacity 0 still allocates the 64 spare bytes, so the buffer has a real address, but the limit
  // in Take is then base + 0 and a request for even one byte returns null.
  TestFrameStack full(0);
  EXPECT_FALSE(p->SetDirectionalLight(Sun(), Camera(), &full)) << "a full stack is reported";
  const S_BOUND_BOX ground = GroundBox();
  EXPECT_FALSE(p->AddReceiver(&ground)) << "no list, no receivers";
  p->ComputeLightSpace();  // nothing to do, nothing read

  TestFrameStack stack;
  ASSERT_TRUE(p->SetDirectionalLight(Sun(), Camera(), &stack));
  // Room for the full list is taken once, when the light is set, at one pointer for each receiver:
  // 256 × 8 = 2048 bytes with 8-byte pointers. The equality also means that no bytes were lost to
  // alignment.
  EXPECT_EQ(stack.Used(), CShadowMapper::kReceiverCapacity * sizeof(void*));
  // The same box is added every time: duplicates are not merged, and each one uses up an entry.
  for (uint32_t i = 0; i < CShadowMapper::kReceiverCapacity; ++i) ASSERT_TRUE(p->AddReceiver(&ground));
  EXPECT_FALSE(p->AddReceiver(&ground)) << "the 257th receiver is refused";
  EXPECT_EQ(p->GetReceiverCount(), CShadowMapper::kReceiverCapacity);
}

// The sun straight down maps world (x, z) to light (x, y) and -y to light z.
class DirectionalFrameTest : public ShadowDeviceTest {
 protected:
  // The steps depend on each other. The light supplies the receiver list and the view, the
  // receivers give the bound, and casters are judged against that bound, so BeginCasters comes
  // last. A test starts where TestCaster can be called.
  void SetUp() override {
    ShadowDeviceTest::SetUp();
    m_pMapper = MakeMapper<CShadowMapper>();
    const S_VECTOR4 down[2] = {{0, -1, 0, 0}, {1, 1, 1, 1}};
    ASSERT_TRUE(m_pMapper->SetDirectionalLight(down, Camera(), &m_Stack));
    m_Ground = GroundBox();
    ASSERT_TRUE(m_pMapper->AddReceiver(&m_Ground));
    m_pMapper->ComputeLightSpace();
    ASSERT_TRUE(m_pMapper->BeginCasters(&m_Stack));
  }
  CShadowMapper* m_pMapper = nullptr;
  // A member and not a local of SetUp, because the mapper goes on using memory taken from it while
  // the test body runs.
  TestFrameStack m_Stack;
  S_BOUND_BOX m_Ground{};
};

TEST_F(DirectionalFrameTest, ReceiversBoundIsTheVisiblePartOfTheGround) {
  const S_AABB& r = m_pMapper->GetReceiverBound();
  // Light x = world x - eye x, light y = world z - eye z, light z = eye y - world y.
  EXPECT_LT(r.vMin.x, r.vMax.x);
  EXPECT_LT(r.vMin.y, r.vMax.y);
  // The ground reaches from y = -1 to y = 0 and the eye is at y = 100, so its top lies at depth
  // 100 - 0 = 100 and its underside at 100 + 1 = 101.
  EXPECT_NEAR(r.vMin.z, 100.0f, 1e-3f);
  EXPECT_NEAR(r.vMax.z, 101.0f, 1e-3f);
  // Limits and not exact values, because the camera's view cuts the ground: the bound may be
  // narrower than the 50 units on either side but not wider.
  EXPECT_GE(r.vMin.x, -50.0f - 1e-3f);
  EXPECT_LE(r.vMax.x, 50.0f + 1e-3f);
}

// Overlap in x and y must be strict, so a shared edge is refused. The refused boxes come first
// because accepted casters add to the bound, and the check for an untouched bound would fail after
// one of them.
TEST_F(DirectionalFrameTest, CasterTestAcceptsOverlapsAndRefusesEdgeContact) {
  const S_AABB r = m_pMapper->GetReceiverBound();
  const S_VECTOR4 eye = Camera().m_vEye;
  // World boxes whose light-space x range starts exactly at the receivers' maximum x
  // (touching) or one unit inside it (overlapping); y and z well inside.
  auto caster = [&](float fLightMinX) {
    // Undoes light x = world x - eye x, so the box starts at the requested light-space x.
    const float x0 = fLightMinX + eye.x;
    return S_BOUND_BOX{{x0, 0, eye.z + (r.vMin.y + r.vMax.y) * 0.5f - 1, 1},
                       {x0 + 10, 5, eye.z + (r.vMin.y + r.vMax.y) * 0.5f + 1, 1}, nullptr};
  };
  EXPECT_FALSE(m_pMapper->TestCaster(caster(r.vMax.x))) << "edge to edge in x";
  EXPECT_EQ(m_pMapper->GetCasterBound().vMin.x, kShadowHuge) << "a refused caster adds nothing";
  // Touching in y.
  const S_BOUND_BOX touchY = {{eye.x - 1, 0, eye.z + r.vMax.y, 1}, {eye.x + 1, 5, eye.z + r.vMax.y + 3, 1}, nullptr};
  EXPECT_FALSE(m_pMapper->TestCaster(touchY));
  // Below the receivers (further from the light than all of them).
  const S_BOUND_BOX below = {{eye.x - 1, -50, eye.z - 1, 1}, {eye.x + 1, -20, eye.z + 1, 1}, nullptr};
  // With the eye at y = 100 the box spans depths 120 to 150, wholly beyond the receivers' far side
  // at 101, so it could not shade them.
  EXPECT_FALSE(m_pMapper->TestCaster(below));

  // This box spans depths 95 to 100 and so ends where the receivers begin. It is still accepted:
  // lying nearer to the light is no reason to refuse a caster, only lying beyond the receivers is.
  EXPECT_TRUE(m_pMapper->TestCaster(caster(r.vMax.x - 1.0f)));
  const S_AABB& c = m_pMapper->GetCasterBound();
  EXPECT_NEAR(c.vMin.x, r.vMax.x - 1.0f, 1e-3f);
  EXPECT_NEAR(c.vMin.z, eye.y - 5.0f, 1e-3f);
  EXPECT_NEAR(m_pMapper->GetNearestCasterDepth(), eye.y - 5.0f, 1e-3f);
}

TEST_F(DirectionalFrameTest, FitMapsReceiversAndCastersIntoTheMap) {
  const S_VECTOR4 eye = Camera().m_vEye;
  const S_BOUND_BOX tower = {{eye.x - 5, 0, -5, 1}, {eye.x + 5, 60, 5, 1}, nullptr};
  ASSERT_TRUE(m_pMapper->TestCaster(tower));
  const S_AABB r = m_pMapper->GetReceiverBound();
  const S_AABB c = m_pMapper->GetCasterBound();
  const S_MATRIX44 view = m_pMapper->GetLightView();
  // The bounds and the view were copied before this call, so the corners checked below are those
  // the fit started from.
  m_pMapper->FitProjection();
  // The light-space corners of both bounds land inside x, y in [-1, 1], depth [0, 1].
  const S_MATRIX44& vp = m_pMapper->GetLightViewProjection();
  S_MATRIX44 inverseView;
  Matrix44Inverse(&inverseView, &view);
  // Each corner goes back to world space and then through the combined matrix, so the view part is
  // tested along with the projection. The results are compared without dividing by w, which suits
  // the parallel projection of a directional light, where w stays 1.
  for (const S_AABB* b : {&r, &c}) {
    S_VECTOR4 corners[8];
    b->GetCorners(corners);
    for (S_VECTOR4& k : corners) {
      S_VECTOR4 world;
      S_VECTOR4 clip;
      Vec4Transform(&world, &inverseView, &k);
      Vec4Transform(&clip, &vp, &world);
      EXPECT_GE(clip.x, -1.0001f);
      EXPECT_LE(clip.x, 1.0001f);
      EXPECT_GE(clip.y, -1.0001f);
      EXPECT_LE(clip.y, 1.0001f);
      EXPECT_GE(clip.z, -1e-4f);
      EXPECT_LE(clip.z, 1.0001f);
    }
  }
  // The nearest caster lies on the near plane.
  const S_VECTOR4 top = {eye.x, 60, 0, 1};
  S_VECTOR4 clip;
  Vec4Transform(&clip, &vp, &top);
  // The tower's top at y = 60 has light depth 100 - 60 = 40, the nearest caster depth, and must
  // therefore map to 0.
  EXPECT_NEAR(clip.z, 0.0f, 1e-5f);
}

TEST_F(DirectionalFrameTest, DegenerateFitKeepsThePreviousMatrix) {
  // No casters: the depth range is empty.
  const S_MATRIX44 before = m_pMapper->GetLightViewProjection();
  // The caster bound is still inverted here, so there is no depth range to divide by. The fit has
  // to leave the old matrix alone, exactly, hence the tolerance of 0.
  m_pMapper->FitProjection();
  ExpectMatrix(m_pMapper->GetLightViewProjection(), before, 0.0f);
}

TEST_F(ShadowMapperTest, PointLightExtentsStayWithinRange) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  float light[24] = {};
  light[1] = 50;
  light[3] = 1;
  // The range goes in squared. The ground's farthest corner is sqrt(50² + 50² + 51²), about 87,
  // from the light and so within 100, which means no corner is dropped.
  light[15] = 100.0f * 100.0f;
  TestFrameStack stack;
  ASSERT_TRUE(p->SetLight(CShadowMapper::kLightPoint, light, Camera(), &stack));
  const S_BOUND_BOX ground = GroundBox();
  ASSERT_TRUE(p->AddReceiver(&ground));
  p->ComputeLightSpace();
  // Straight down at the ground: its corners lie 50 to 51 below the light, 50 aside.
  const S_FRUSTUM_EXTENTS& e = p->GetReceiverExtents();
  // The extents are slopes, sideways distance over depth. The top corners give 50 / 50 = 1 and the
  // lower ones 50 / 51, about 0.98, so the top corners decide.
  EXPECT_NEAR(e.fTanH, 1.0f, 1e-4f);
  EXPECT_NEAR(e.fTanV, 1.0f, 1e-4f);
  EXPECT_NEAR(e.fNear, 50.0f, 1e-3f);
  EXPECT_NEAR(e.fFar, 51.0f, 1e-3f);

  ASSERT_TRUE(p->BeginCasters(&stack));
  // The crate spans depths 40 to 50.5 and starts before the receivers' far distance of 51. The
  // underground box spans 140 to 150 and lies past it.
  const S_BOUND_BOX crate = {{-5, -0.5f, -5, 1}, {5, 10, 5, 1}, nullptr};
  const S_BOUND_BOX underground = {{-5, -100, -5, 1}, {5, -90, 5, 1}, nullptr};
  EXPECT_FALSE(p->TestCaster(underground)) << "every corner beyond the receivers' far distance";
  EXPECT_TRUE(p->TestCaster(crate));
  EXPECT_NEAR(p->GetNearestCasterDepth(), 40.0f, 1e-3f) << "the crate's top, 10 below the light";
  const S_MATRIX44 before = p->GetLightViewProjection();
  p->FitProjection();
  EXPECT_FALSE(Matrix44Equal(&before, &p->GetLightViewProjection()));
  // The crate's corner projects onto the edge of the map.
  const S_VECTOR4 corner = {5, 10, 5, 1};
  S_VECTOR4 clip;
  Vec4Transform(&clip, &p->GetLightViewProjection(), &corner);
  // The crate's widest slope is 5 / 40 = 0.125, much less than the receivers' 1, so the fit
  // narrows to the crate and its top corner lands on the edge. The divide by w is needed for a
  // perspective matrix, and fabs leaves open on which side the corner falls.
  EXPECT_NEAR(std::fabs(clip.x / clip.w), 1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(clip.y / clip.w), 1.0f, 1e-4f);

  // Without casters the fit has no width: the matrix stays.
  ASSERT_TRUE(p->BeginCasters(&stack));
  // The second BeginCasters has dropped the crate's extents, so this fit has no caster to work
  // with, while the matrix from the first fit is still in place.
  const S_MATRIX44 fitted = p->GetLightViewProjection();
  p->FitProjection();
  ExpectMatrix(p->GetLightViewProjection(), fitted, 0.0f);
}

TEST_F(ShadowMapperTest, SpotLightCountsOnlyCornersInsideTheCone) {
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  float light[24] = {};
  light[1] = 50;
  light[3] = 1;
  light[5] = -1;  // pointing down
  light[19] = 200.0f * 200.0f;
  // In radians, about 17 degrees. At depth 50 the cone's radius is 50 × tan 0.3, about 15.5. The
  // corners of the box below are about 7 from the axis and count; those of the box aside are more
  // than 140 away.
  light[22] = 0.3f;  // half-angle
  TestFrameStack stack;
  ASSERT_TRUE(p->SetLight(CShadowMapper::kLightSpot, light, Camera(), &stack));
  const S_BOUND_BOX under = {{-5, -1, -5, 1}, {5, 0, 5, 1}, nullptr};
  const S_BOUND_BOX aside = {{100, -1, 100, 1}, {110, 0, 110, 1}, nullptr};
  ASSERT_TRUE(p->AddReceiver(&under));
  ASSERT_TRUE(p->AddReceiver(&aside));
  p->ComputeLightSpace();
  const S_FRUSTUM_EXTENTS& e = p->GetReceiverExtents();
  // Had the box aside been counted, the slope would be about 110 / 50 = 2.2 and not 0.1.
  EXPECT_LE(e.fTanH, 5.0f / 50.0f + 1e-3f) << "the box aside is outside the cone";
  ASSERT_TRUE(p->BeginCasters(&stack));
  // Its nearest corner is about 85 from the axis at depth 40, some 65 degrees off. The box inside
  // stays within about 3 degrees of the axis.
  const S_BOUND_BOX outside = {{60, 10, 60, 1}, {70, 20, 70, 1}, nullptr};
  EXPECT_FALSE(p->TestCaster(outside));
  const S_BOUND_BOX inside = {{-1, 10, -1, 1}, {1, 20, 1, 1}, nullptr};
  EXPECT_TRUE(p->TestCaster(inside));
}

// --- the pass ----------------------------------------------------------------------------------

class ShadowPassTest : public ShadowDeviceTest {
 protected:
  // The state manager must exist before a pass can begin, and the scene must be open before the
  // target set is read. m_pStartSet is the baseline to which refused and finished passes have to
  // return.
  void SetUp() override {
    ShadowDeviceTest::SetUp();
    m_pManager = CShaderStateManager::GetOrCreate(m_pDevice, nullptr);
    ASSERT_NE(m_pManager, nullptr);
    m_pMapper = MakeMapper<CShadowMapper>();
    ASSERT_TRUE(m_pDevice->BeginScene(DeviceTest::kBlack, 1.0f));
    m_pStartSet = m_pDevice->GetCurrentTargetSet();
  }
  // Runs even when an ASSERT stopped SetUp half-way, hence the checks for an open scene and a null
  // manager. The manager reference taken in SetUp is given back before the base class tears down
  // the rest.
  void TearDown() override {
    if (m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    ReleaseAll();
    if (m_pManager != nullptr) CDX9System::ReleaseResource(m_pManager);
    ShadowDeviceTest::TearDown();
  }
  // A fitted frame so the light view-projection is not the identity.
  void Fit() {
    // The stack and the boxes end with this function. The matrices computed from them stay valid,
    // but a test that wants more receivers or casters has to set the light again with a stack of
    // its own.
    TestFrameStack stack;
    ASSERT_TRUE(m_pMapper->SetDirectionalLight(Sun(), Camera(), &stack));
    const S_BOUND_BOX ground = GroundBox();
    m_pMapper->AddReceiver(&ground);
    m_pMapper->ComputeLightSpace();
    m_pMapper->BeginCasters(&stack);
    const S_BOUND_BOX tower = {{-5, 0, -5, 1}, {5, 60, 5, 1}, nullptr};
    ASSERT_TRUE(m_pMapper->TestCaster(tower));
    m_pMapper->FitProjection();
  }
  const S_MATRIX44& ManagerW2P() const { return BoundMatrix(m_pManager->GetTransformBlock(), M::kTransformMW2P); }

  CShaderStateManager* m_pManager = nullptr;
  CShadowMapper* m_pMapper = nullptr;
  const S_DX9_GD_TARGET_SET* m_pStartSet = nullptr;
};

TEST_F(ShadowPassTest, RefusedWithoutTextureOrForALaterPass) {
  EXPECT_FALSE(m_pMapper->BeginPass(m_pDevice, 0)) << "no texture";
  CDX9Texture* pTexture = MakeTarget(512, kDX9FormatA8R8G8B8);
  // With a target in place, the pass index is the remaining reason for the refusal below.
  m_pMapper->SetTarget(pTexture, MakeDepth(512), 0);
  EXPECT_FALSE(m_pMapper->BeginPass(m_pDevice, 1)) << "pass 1 of a one-pass mapper";
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), m_pStartSet);
  // Ending a pass that never began pops nothing.
  m_pMapper->EndPass(m_pDevice);
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), m_pStartSet);
}

TEST_F(ShadowMapperTest, PassRefusedWithoutAStateManager) {
  // Built on ShadowMapperTest because ShadowPassTest creates a manager. The manager is reached
  // through a static Get, so one left over from another test would make this case meaningless; the
  // assertion rules that out.
  ASSERT_EQ(CShaderStateManager::Get(), nullptr);
  CShadowMapper* p = MakeMapper<CShadowMapper>();
  p->SetTarget(MakeTarget(64, kDX9FormatA8R8G8B8), MakeDepth(64), 0);
  ASSERT_TRUE(m_pDevice->BeginScene(DeviceTest::kBlack, 1.0f));
  const S_DX9_GD_TARGET_SET* pStart = m_pDevice->GetCurrentTargetSet();
  EXPECT_FALSE(p->BeginPass(m_pDevice, 0));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pStart);
  m_pDevice->EndScene();
}

TEST_F(ShadowPassTest, ColourMapPassClearsScissorsAndRestores) {
  Fit();
  CDX9Texture* pTexture = MakeTarget(512, kDX9FormatA8R8G8B8);
  CDX9Surface* pDepth = MakeDepth(512);
  m_pMapper->SetTarget(pTexture, pDepth, 0);
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetCurrentTargetSet();
  // Emptied here so that the calls counted below belong to BeginPass and not to the setup; a
  // single Clear can then be demanded.
  Log().Clear();
  ASSERT_TRUE(m_pMapper->BeginPass(m_pDevice, 0));

  const S_DX9_GD_TARGET_SET* pSet = m_pDevice->GetCurrentTargetSet();
  ASSERT_NE(pSet, pBase);
  EXPECT_EQ(pSet->pColor[0], pTexture->GetSurface(0));
  EXPECT_EQ(pSet->pDepth, pDepth);
  // Textures of stages 0 to 7 unbound first.
  EXPECT_GE(Calls(GfxCall::SetTexture).size(), 8u);
  const auto clears = Calls(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1], plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL);
  EXPECT_EQ(clears[0].a[2], 0x00FFFFFFu) << "ARGB: red, green and blue 255, alpha 0";
  EXPECT_EQ(clears[0].a[3], 0u) << "stencil 0";
  // Pixel (0, 0) lies outside the scissor rectangle checked below, so white here shows that the
  // clear reached the border too. Drawing then stays off that border, and since the map clamps in
  // u and v, lookups beyond its edge read the border value.
  EXPECT_EQ(DevicePixelAt(pTexture->GetSurface(0)->GetD3DSurface(), 0, 0), 0x00FFFFFFu) << "white, alpha 0";
  const auto scissors = Calls(GfxCall::SetScissorRect);
  ASSERT_FALSE(scissors.empty());
  EXPECT_EQ(scissors.back().i, (std::vector<int32_t>{1, 1, 511, 511})) << "510 x 510 at (1, 1)";
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SCISSORTESTENABLE, &dwValue));
  EXPECT_EQ(dwValue, 1u);
  ExpectMatrix(ManagerW2P(), m_pMapper->GetLightViewProjection(), 0.0f);

  Log().Clear();
  m_pMapper->EndPass(m_pDevice);
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBase) << "the pushed set is popped";
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SCISSORTESTENABLE, &dwValue));
  EXPECT_EQ(dwValue, 0u);
  ExpectMatrix(ManagerW2P(), Camera().m_mViewProjection, 0.0f);

  // The next pass switches the scissor test on again (the cache knows it is off).
  Log().Clear();
  // If the cache still took the scissor test for enabled, it would skip the call, the emptied log
  // would hold no entry and the next assertion would fail.
  ASSERT_TRUE(m_pMapper->BeginPass(m_pDevice, 0));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SCISSORTESTENABLE, &dwValue));
  EXPECT_EQ(dwValue, 1u);
  m_pMapper->EndPass(m_pDevice);
}

TEST_F(ShadowPassTest, DepthMapPassSetsBiasAndAlphaReference) {
  CDX9Texture* pTexture = MakeTarget(256, kDX9FormatD24S8);
  if (pTexture == nullptr) GTEST_SKIP() << "the test device makes no depth textures";
  // No depth surface is passed: a depth texture is its own depth target, which the check on pDepth
  // below confirms.
  m_pMapper->SetTarget(pTexture, nullptr, 0);
  ASSERT_TRUE(m_pMapper->IsDepthTexture());
  EXPECT_EQ(pTexture->GetEntry()->Sampler.wFilter & 0xFFFu, 0x011u) << "linear for a depth map";
  // Values unlike those the pass sets, so that the checks after EndPass can tell a restored state
  // from one left behind.
  m_pDevice->SetAlphaFunc(7, 16);
  Log().Clear();
  ASSERT_TRUE(m_pMapper->BeginPass(m_pDevice, 0));
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SLOPESCALEDEPTHBIAS, &v));
  EXPECT_EQ(Bits(v), 1.0f);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_DEPTHBIAS, &v));
  EXPECT_EQ(Bits(v), 0.0f);
  // The alpha bias is the fourth bias component, 0.8 after construction, scaled to a byte: 0.8 ×
  // 255 = 204.
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 204u);
  EXPECT_EQ(m_pDevice->GetAlphaFunc(), 4u);
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet()->pDepth, pTexture->GetSurface(0));
  const auto clears = Calls(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1] & plat::D3DCLEAR_TARGET, 0u) << "no colour cleared";
  m_pMapper->EndPass(m_pDevice);
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 16u);
  EXPECT_EQ(m_pDevice->GetAlphaFunc(), 7u);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SLOPESCALEDEPTHBIAS, &v));
  EXPECT_EQ(v, 0u) << "depth bias off again";

  // A NaN alpha bias gives reference 0, a huge one 255.
  float af[4] = {0.5f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
  // Written straight into the block, since SetBias takes no alpha value. Converting a NaN or an
  // oversized float to an integer is undefined in C++, so the pass has to limit the value first:
  // NaN becomes 0 and 1e30 × 255 becomes 255.
  m_pMapper->GetParamBlock()->SetVector(0, af);
  ASSERT_TRUE(m_pMapper->BeginPass(m_pDevice, 0));
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 0u);
  m_pMapper->EndPass(m_pDevice);
  af[3] = 1e30f;
  m_pMapper->GetParamBlock()->SetVector(0, af);
  ASSERT_TRUE(m_pMapper->BeginPass(m_pDevice, 0));
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 255u);
  m_pMapper->EndPass(m_pDevice);
}

// Binding nests. The first successful BindPass begins the pass and fills the current slot, further
// ones raise the count, and the UnbindPass that brings the count to 0 ends the pass and empties
// the slot. A failed binding must leave the count at 0, or a later unbind would end a pass that
// never began.
TEST_F(ShadowPassTest, BindingBeginsOnceAndCountsOnlySuccess) {
  CShadowMapper** pSlot = CShadowMapper::GetCurrentSlotDefault();
  EXPECT_FALSE(m_pMapper->BindPass(m_pDevice, 0)) << "no texture yet";
  EXPECT_EQ(m_pMapper->GetPassNesting(), 0u);
  EXPECT_EQ(*pSlot, nullptr);
  m_pMapper->UnbindPass(m_pDevice);  // nothing bound: nothing popped
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), m_pStartSet);

  m_pMapper->SetTarget(MakeTarget(128, kDX9FormatA8R8G8B8), MakeDepth(128), 0);
  ASSERT_TRUE(m_pMapper->BindPass(m_pDevice, 0));
  EXPECT_EQ(*pSlot, m_pMapper);
  EXPECT_EQ(CShadowMapper::GetCurrent(), m_pMapper);
  const size_t nClears = Calls(GfxCall::Clear).size();
  ASSERT_TRUE(m_pMapper->BindPass(m_pDevice, 0));
  EXPECT_EQ(Calls(GfxCall::Clear).size(), nClears) << "the second binding does not begin again";
  EXPECT_EQ(m_pMapper->GetPassNesting(), 2u);
  // Takes the count from 2 to 1, so the pass goes on: its target set and the current mapper must
  // both still be there.
  m_pMapper->UnbindPass(m_pDevice);
  EXPECT_NE(m_pDevice->GetCurrentTargetSet(), m_pStartSet);
  EXPECT_EQ(CShadowMapper::GetCurrent(), m_pMapper);
  m_pMapper->UnbindPass(m_pDevice);
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), m_pStartSet);
  EXPECT_EQ(CShadowMapper::GetCurrent(), nullptr);
}

TEST_F(ShadowPassTest, ReceiverParametersOfA512Map) {
  Fit();
  m_pMapper->SetTarget(MakeTarget(512, kDX9FormatA8R8G8B8), MakeDepth(512), 0);
  m_pMapper->SetTextureScale(2.0f);
  // A copy of the camera's matrix, since ManagerW2P returns a reference to live storage and the
  // clip-space check below needs the matrix as it was at this point.
  const S_MATRIX44 w2p = ManagerW2P();
  m_pMapper->SetReceiverParameters(m_pManager, nullptr);
  CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  ExpectVec(Param(pSwitch, M::kSwitchScSM), 1.0f / 512, 1.0f / 512, 512, 512, 0.0f);
  ExpectVec(Param(pSwitch, M::kSwitchScSM2), -1.5f / 512, -1.5f / 512, 2.0f / 512, 2.0f / 512, 0.0f);

  // Texture matrix: the light view-projection, then (0.5, -0.5, 1) and the half-texel shift.
  S_MATRIX44 expected;
  // Clip x from -1 to 1 becomes 0 to 1, and y is flipped because texture rows run downwards. The
  // added half texel, 0.5 / 512 or about 0.00098, lines up pixel and texel centres, which differ
  // in Direct3D 9. For example, x = -1 gives 0.00098 and x = 0 gives 0.50098.
  const S_VECTOR4 scale = {0.5f, -0.5f, 1.0f, 0.0f};
  const S_VECTOR4 shift = {0.5f + 0.5f / 512, 0.5f + 0.5f / 512, 0.0f, 0.0f};
  Matrix44ScaleColumns(&expected, &m_pMapper->GetLightViewProjection(), &scale);
  Matrix44Translate(&expected, &expected, &shift);
  ExpectMatrix(BoundMatrix(m_pManager->GetTransformBlock(), M::kTransformMW2S, 0), expected, 1e-6f);
  // mP2S: clip space back through the inverse of mW2P, then the texture matrix.
  const S_VECTOR4 world = {3, 0, 7, 1};
  S_VECTOR4 clip;
  S_VECTOR4 viaP2S;
  S_VECTOR4 direct;
  Vec4Transform(&clip, &w2p, &world);
  Vec4Transform(&viaP2S, &BoundMatrix(m_pManager->GetTransformBlock(), M::kTransformMP2S, 0), &clip);
  Vec4Transform(&direct, &expected, &world);
  // Both routes must agree: world to texture directly, and world to camera clip space and on
  // through mP2S. The tolerance is wider here because the inverse matrix costs precision.
  ExpectVec(viaP2S, direct.x, direct.y, direct.z, direct.w, 1e-3f);
  // A clip-space point taken back to world first: the texture coordinate of the
  // centre of the map is (0.5 + half a texel).
  S_VECTOR4 centre;
  const S_VECTOR4 mapCentre = {0, 0, 0.5f, 1};
  S_MATRIX44 inverseLvp;
  Matrix44Inverse(&inverseLvp, &m_pMapper->GetLightViewProjection());
  S_VECTOR4 centreWorld;
  Vec4Transform(&centreWorld, &inverseLvp, &mapCentre);
  Vec4Transform(&centre, &expected, &centreWorld);
  EXPECT_NEAR(centre.x / centre.w, 0.5f + 0.5f / 512, 1e-4f);
  EXPECT_NEAR(centre.y / centre.w, 0.5f + 0.5f / 512, 1e-4f);
}

TEST_F(ShadowPassTest, ReceiverParametersForShadowModes) {
  Fit();
  m_pMapper->SetTarget(MakeTarget(256, kDX9FormatA8R8G8B8), MakeDepth(256), 0);
  m_pMapper->SetTextureScale(2.0f);
  CShaderParamBlock* pSwitch = m_pManager->GetSwitchBlock();
  // Copied before the calls: the first mode must leave all four components alone, and the second
  // must keep z.
  const S_VECTOR4 jitterBefore = Param(pSwitch, M::kSwitchJitter);

  // Type below 4: no basis, jitter untouched.
  const S_SHADOW_RECEIVER_LIGHT plain = {1, 3};
  m_pMapper->SetReceiverParameters(m_pManager, &plain);
  ExpectVec(Param(pSwitch, M::kSwitchJitter), jitterBefore.x, jitterBefore.y, jitterBefore.z, jitterBefore.w, 0.0f);

  // Type with bit 2: the projected basis and the jitter scale.
  const S_SHADOW_RECEIVER_LIGHT soft = {1, 5};
  m_pMapper->SetReceiverParameters(m_pManager, &soft);
  const S_MATRIX44& t = m_pMapper->GetTextureMatrix();
  S_VECTOR4 b0;
  // The basis vectors have w 0, so the shift in the texture matrix does not affect them; they are
  // transformed as directions, not as points.
  Vec4Transform(&b0, &t, &m_pMapper->GetBasis()[0]);
  const S_VECTOR4* pPlanes = static_cast<const S_VECTOR4*>(pSwitch->GetParam(M::kSwitchVLPlane)->value.ext.p);
  // The parameter holds the address of the mapper's own array, not a copy, so the mapper has to
  // outlive any use of this block's planes.
  ASSERT_EQ(pPlanes, m_pMapper->GetProjectedBasis());
  ExpectVec(pPlanes[0], b0.x, b0.y, b0.z, b0.w);
  const S_VECTOR4 j = Param(pSwitch, M::kSwitchJitter);
  // The texture scale of 2 times 0.03125 gives 0.0625 in x and y. z keeps its old value and w
  // becomes 1.
  ExpectVec(j, 2.0f * 0.03125f, 2.0f * 0.03125f, jitterBefore.z, 1.0f);

  // Type 8: the third vector by the transposed inverse, jitter the third basis vector.
  const S_SHADOW_RECEIVER_LIGHT eight = {1, 8};
  // Type 8 has bit 2 clear, so it takes a path of its own and replaces all four jitter components,
  // including the z that the previous mode kept.
  m_pMapper->SetReceiverParameters(m_pManager, &eight);
  S_VECTOR4 b2;
  Vec4Transform(&b2, &t, &m_pMapper->GetBasis()[2]);
  const S_VECTOR4 j8 = Param(pSwitch, M::kSwitchJitter);
  ExpectVec(j8, b2.x, b2.y, b2.z, b2.w);

  // Bit 10 of the first word rebuilds the depth plane.
  m_pManager->SetDepthPlane(10.0f, 20.0f);
  const S_VECTOR4 planeBefore = Param(pSwitch, M::kSwitchSdplane);
  // The first word is 1 + 1024 = 1025. Type 3 asks for no basis, which leaves the depth plane as
  // the subject of this call. The check below asks for a change and does not fix the new values.
  const S_SHADOW_RECEIVER_LIGHT depth = {1u | (1u << 10), 3};
  m_pMapper->SetReceiverParameters(m_pManager, &depth);
  const S_VECTOR4 planeAfter = Param(pSwitch, M::kSwitchSdplane);
  EXPECT_FALSE(Vec4Equal(&planeBefore, &planeAfter));
}

// --- the shadow-map shader ---------------------------------------------------------------------

class ShadowMapShaderTest : public ShaderTestBase {
 protected:
  // Gives back the one reference that Mapper() holds for each entry. The current slot is static
  // and outlasts the fixture, so it is emptied too; otherwise the next test would find a pointer
  // to a dead mapper.
  void TearDown() override {
    for (CShadowMapper* p : m_mappers) CDX9System::ReleaseResource(p);
    m_mappers.clear();
    *CShadowMapper::GetCurrentSlotDefault() = nullptr;
    ShaderTestBase::TearDown();
  }
  // The list owns the reference and the caller only borrows the pointer. A test that releases its
  // mapper itself must not create it here, or TearDown would release it a second time.
  CShadowMapper* Mapper() {
    CShadowMapper* p = CShadowMapper::Create<CShadowMapper>(Allocator());
    m_mappers.push_back(p);
    return p;
  }
  // Key-6 records: (0, 0), (1, 0), (0, 3), (1, 3), each with a marker word 2.
  static tools::SLhszLibrary ShadowLibrary() {
    tools::SLhszLibrary lib = BasicLibrary();
    lib.dwKey6RecordSize = 12;
    for (uint32_t cls : {0u, 3u}) {
      for (uint32_t alpha : {0u, 1u}) {
        // The words are the alpha flag, the texture class and a marker that names the record: 100,
        // 101, 130 and 131 in the order of the loops. For class 3 with alpha it is 100 + 30 + 1 =
        // 131.
        const uint32_t w[3] = {alpha, cls, 100 + 10 * cls + alpha};
        std::vector<uint8_t> r(12);
        std::memcpy(r.data(), w, 12);
        lib.aKey6.push_back(r);
      }
    }
    return lib;
  }
  static uint32_t SelectedMarker(const CShader* p) {
    uint32_t w = 0;
    // The marker is the third 4-byte word and so starts at byte 8 of the record the shader has
    // selected.
    std::memcpy(&w, p->GetKey6Working() + 8, 4);
    return w;
  }
  std::vector<CShadowMapper*> m_mappers;
};

TEST_F(ShadowMapShaderTest, BeginNeedsACurrentMapperAndSelectsByClassAndAlpha) {
  HoldManager();
  auto* pShader = Make<CShadowMapShader>(ShadowLibrary());
  ASSERT_NE(pShader, nullptr);
  EXPECT_NE(pShader->GetFlags() & CShader::kFlagAltInput, 0u);
  CShadowMapper* pMapper = Mapper();
  pShader->SetShadowMapper(pMapper);
  EXPECT_EQ(pMapper->GetRefCount(), 2);
  EXPECT_EQ(pShader->GetSharedBlock(0), pMapper->GetParamBlock());

  // The shader has a mapper of its own, but that is not enough: Begin looks at the current slot,
  // which is still empty.
  EXPECT_FALSE(pShader->Begin()) << "no mapper's pass runs";

  CDX9Texture* pTexture = m_pDevice->CreateRenderTargetTexture(64, 64, 1, kDX9FormatA16B16G16R16F, 0);
  if (pTexture == nullptr) GTEST_SKIP() << "no float render targets";
  m_textures.push_back(pTexture);
  pMapper->SetTarget(pTexture, nullptr, 0);
  *CShadowMapper::GetCurrentSlotDefault() = pMapper;
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(pShader->GetKeyWord(1), 3u) << "the float map's class";
  EXPECT_EQ(Manager()->GetCurrentShader(), pShader);
  pShader->CommitChanges();
  // Key words (0, 3) match the record with marker 130. The selection is read after CommitChanges,
  // as in the later checks, because the key words alone do not show which record was taken.
  EXPECT_EQ(SelectedMarker(pShader), 130u);

  // Alpha blending makes word 0 true and is switched off.
  m_pDevice->SetAlphaBlendEnable(true);
  // Called for its side effects: it reads the device's alpha states into key word 0 and turns
  // blending off. The new record is picked up by the CommitChanges that follows.
  pShader->GetPassCount();
  EXPECT_EQ(pShader->GetKeyWord(0), 1u);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 0u);
  pShader->CommitChanges();
  EXPECT_EQ(SelectedMarker(pShader), 131u);
  // Alpha test alone keeps it true; neither makes it false.
  m_pDevice->SetAlphaTestEnable(true);
  // Blending was switched off by the previous call, so the alpha test is the one state that can
  // keep the word at 1.
  pShader->GetPassCount();
  EXPECT_EQ(pShader->GetKeyWord(0), 1u);
  m_pDevice->SetAlphaTestEnable(false);
  pShader->GetPassCount();
  EXPECT_EQ(pShader->GetKeyWord(0), 0u);
  pShader->CommitChanges();
  EXPECT_EQ(SelectedMarker(pShader), 130u);
  pShader->End();
}

TEST_F(ShadowMapShaderTest, AnotherMappersBlockStandsInWhileItsPassRuns) {
  HoldManager();
  auto* pShader = Make<CShadowMapShader>(ShadowLibrary());
  ASSERT_NE(pShader, nullptr);
  CShadowMapper* pOwn = Mapper();
  CShadowMapper* pOther = Mapper();
  pShader->SetShadowMapper(pOwn);
  *CShadowMapper::GetCurrentSlotDefault() = pOther;
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(Manager()->GetBlock(M::kBlockShared0), pOther->GetParamBlock()) << "the running mapper's bias";
  EXPECT_EQ(pShader->GetSharedBlock(0), pOwn->GetParamBlock()) << "the shader keeps its own";
  // Neither mapper was given a target, so the class is kClassNone, and Begin still succeeds.
  EXPECT_EQ(pShader->GetKeyWord(1), CShadowMapper::kClassNone);
  // Begun again while current: the manager lets it go and takes it back.
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(Manager()->GetCurrentShader(), pShader);
  EXPECT_EQ(Manager()->GetBlock(M::kBlockShared0), pOther->GetParamBlock());

  *CShadowMapper::GetCurrentSlotDefault() = pOwn;
  // Makes the manager drop the shader and the borrowed block first, so the block found after the
  // next Begin was bound by that Begin.
  Manager()->SetCurrentShader(nullptr);
  ASSERT_TRUE(pShader->Begin());
  EXPECT_EQ(Manager()->GetBlock(M::kBlockShared0), pOwn->GetParamBlock());
  pShader->End();
  Manager()->SetCurrentShader(nullptr);
}

// The mapper's block lives in the mapper's memory: a shader that holds the mapper's last
// reference lets go of the block (bound programs, the manager, its shared slot) before
// the mapper goes. The sanitizer build reports any touch of the block after that.
TEST_F(ShadowMapShaderTest, AShaderHoldingItsMappersLastReferenceIsReleasedWhileCurrent) {
  HoldManager();
  auto* pShader = Make<CShadowMapShader>(ShadowLibrary());
  ASSERT_NE(pShader, nullptr);
  // Created directly and not through Mapper(), because the test gives up its reference below and
  // the fixture must not release it again.
  CShadowMapper* pMapper = CShadowMapper::Create<CShadowMapper>(Allocator());
  ASSERT_NE(pMapper, nullptr);
  pShader->SetShadowMapper(pMapper);
  CDX9System::ReleaseResource(pMapper);  // the shader's reference is the last
  *CShadowMapper::GetCurrentSlotDefault() = pMapper;
  ASSERT_TRUE(pShader->Begin());
  pShader->CommitChanges();
  ASSERT_EQ(Manager()->GetBlock(M::kBlockShared0), pMapper->GetParamBlock());

  // Destroys the shader and, with it, the mapper, so pMapper dangles from here on. The checks
  // below look at the manager and the slot and do not touch the pointer.
  Release(pShader);
  EXPECT_EQ(Manager()->GetCurrentShader(), nullptr);
  EXPECT_EQ(Manager()->GetBlock(M::kBlockShared0), nullptr);
  EXPECT_EQ(*CShadowMapper::GetCurrentSlotDefault(), nullptr) << "the mapper is gone";
}

TEST_F(ShadowMapShaderTest, MapperAsTheScenesShadowProviderFeedsReceivers) {
  HoldManager();
  tools::SLhszLibrary lib = BasicLibrary();
  S_SHADER_KEY0_RECORD k0{};
  k0.nShadowMode = 1;
  lib.aKey0 = {k0};
  lib.aKey4 = {Key4(0, 1)};
  CStandardShader* pReceiver = Make(lib);
  ASSERT_NE(pReceiver, nullptr);
  ASSERT_EQ(pReceiver->GetShadowSlot(), 1);

  CShadowMapper* pMapper = Mapper();
  CDX9Texture* pMap = m_pDevice->CreateRenderTargetTexture(64, 64, 1, kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pMap, nullptr);
  m_textures.push_back(pMap);
  pMapper->SetTarget(pMap, nullptr, 0);
  S_CAMERA camera{};
  S_SCENE_LIGHT_SET lights{};
  lights.pCamera = &camera;
  // The mapper enters through the light set and is never handed to the shader. When the receiver
  // begins, its bind hook fetches the map from here.
  lights.pExtra = pMapper;
  Manager()->SetLightSet(&lights);

  CDX9TexContext* pSet = MakeTextureSet(1);
  S_SHADER_INPUT_DESC desc{};
  desc.wItemCount = 1;
  desc.wChannelCount = 1;
  desc.nSpecial = -1;
  pReceiver->SetTextureStageBlock(&desc, pSet, 0);
  ASSERT_TRUE(pReceiver->Begin());
  // The shadow slot is 1, as asserted above. The texture set was not given the map, so finding its
  // entry there shows that Begin put it in place.
  EXPECT_EQ(pReceiver->GetTextureSlot(1), pMap->GetEntry()) << "placed by the bind hook";
  pReceiver->End();
  // The light set and the camera are locals, so the manager must let go of them before the test
  // returns.
  Manager()->SetLightSet(nullptr);
  Manager()->SetCurrentShader(nullptr);
}

}  // namespace shadow_mapper_test
}  // namespace
}  // namespace zeb2
