// The sky plane and the cloud backdrop: the sky shell and camera-to-world values of a
// view, the light direction and its fallback, the backdrop's bands, its file choice,
// its turning, and both draws on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "platform/headless/gfx_log.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/engine/gt1g_writer.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sky_shaders.h"
#include "view/core/view.h"

namespace landscape_test {
namespace {

using plat::GfxCall;

// The sizes are base-two logarithms: 2 gives 1 << 2 = 4 texels a side, enough for a texture that
// only has to load.
std::vector<uint8_t> SmallTexture() {
  tools::Gt1gFile file;
  tools::Gt1gTexture texture;
  texture.dwWidthLog2 = 2;
  texture.dwHeightLog2 = 2;
  file.aTextures.push_back(texture);
  return tools::BuildGt1gFile(file);
}

class SkyTest : public StageShaderTest {
 protected:
  // The sky libraries and the cloud textures of the given numbers in the archive, both
  // sky shaders bound as their layers.
  void OpenSky(std::initializer_list<uint32_t> clouds, bool bShaders = true) {
    CLinkDataWriter writer;
    writer.SetPlain(kSkyPlaneShaderFileId, SampleLibrary(kSkyPlaneShaderFileId));
    writer.SetPlain(kCloudBackdropShaderFileId, SampleLibrary(kCloudBackdropShaderFileId));
    for (uint32_t n : clouds) writer.SetPlain(kCloudBackdropFirstFile + n, SmallTexture());
    OpenArchive(writer);
    if (!bShaders) return;
    uint32_t dwSlot = 0;
    // Each load overwrites dwSlot, so its layer is bound before the next load. A failed ASSERT
    // here leaves only this helper, and the test body goes on.
    ASSERT_TRUE(LoadStageSkyPlaneShader(Target(), m_pDevice, &dwSlot));
    m_Table.Bind(dwSlot);
    ASSERT_TRUE(LoadStageCloudBackdropShader(Target(), m_pDevice, &dwSlot));
    m_Table.Bind(dwSlot);
  }
  plat::GfxLog& Log() { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }
  // The device lets go of the streams and textures it was given.
  void Unbind() {
    // Bindings are cleared twice, through the engine's device and then on the D3D device itself. A
    // D3D9 device holds a reference to what is bound to it, so a binding left on either level
    // could keep a buffer or texture alive and upset the baseline check.
    m_pDevice->SetVertexDeclaration(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    m_pDevice->SetIndexStream(nullptr);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    for (uint32_t i = 0; i < 8; ++i) m_pDevice->SetTexture(i, nullptr, false);
    D3D()->SetStreamSource(0, nullptr, 0, 0);
    D3D()->SetIndices(nullptr);
    D3D()->SetVertexDeclaration(nullptr);
    D3D()->SetVertexShader(nullptr);
    D3D()->SetPixelShader(nullptr);
    for (uint32_t i = 0; i < 8; ++i) D3D()->SetTexture(i, nullptr);
  }

  // Eye and target differ on all three axes, so the view is both turned and tilted and a swapped
  // or negated axis in a matrix shows up. Update runs before the copy is returned because the
  // tests read the finished matrices.
  static zeb2::CCamera MakeCamera() {
    zeb2::CCamera camera;
    const S_VECTOR4 eye{1200.0f, 350.0f, -800.0f, 1.0f};
    const S_VECTOR4 target{1500.0f, 250.0f, 300.0f, 1.0f};
    camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, 150000.0f, 16.0f / 9.0f, 1.0f);
    camera.Update(true, true);
    return camera;
  }
};

TEST_F(SkyTest, TheSkyShellAndTheLightDirectionOfAView) {
  CSkyPlane sky;
  S_VIEW_FOG fog{};
  fog.fEnd = 50000.0f;
  // Camera and context may both be null: the shell values need neither, and the fog end only sets
  // w, here 1 / 50000.
  sky.UpdateView(nullptr, nullptr, &fog);
  const double a = 6385000.0;
  const double b = 8000.0;
  EXPECT_EQ(sky.m_vSkyPos.x, static_cast<float>(-a));
  EXPECT_EQ(sky.m_vSkyPos.y, static_cast<float>(a * a));
  // Worked in double: b * b is 64,000,000 and 2ab is 102,160,000,000, together 102,224,000,000.
  // Subtracting two float squares near 4e13 would lose digits, since floats of that size are about
  // 4,000,000 apart.
  EXPECT_EQ(sky.m_vSkyPos.z, static_cast<float>(b * b + 2.0 * a * b)) << "(a + b)^2 - a^2";
  EXPECT_FLOAT_EQ(sky.m_vSkyPos.w, 1.0f / 50000.0f);

  // No environment, or one without a directional light: the default light, negated.
  for (bool bContext : {false, true}) {
    zeb2::CSceneContext* pContext = bContext ? m_pScene->CreateSceneContext(0x8001) : nullptr;
    sky.UpdateView(nullptr, pContext, &fog);
    EXPECT_EQ(sky.m_vLightDir.x, -kDefaultSkyLightDirection.x);
    EXPECT_EQ(sky.m_vLightDir.y, -kDefaultSkyLightDirection.y);
    EXPECT_EQ(sky.m_vLightDir.z, -kDefaultSkyLightDirection.z);
    // The null round ends here, which also skips the release at the bottom, as no context was
    // created.
    if (pContext == nullptr) continue;
    // With one: its first directional record, x, y and z negated, w as stored.
    const S_VECTOR4 aLight[2] = {{0.6f, -0.8f, 0.0f, 0.25f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // The count is 1 although the array has two entries. The second has quite different values, so
    // reading the wrong record would fail the checks below.
    pContext->SetDirectionalLights(1, aLight);
    sky.UpdateView(nullptr, pContext, &fog);
    EXPECT_EQ(sky.m_vLightDir.x, -0.6f);
    EXPECT_EQ(sky.m_vLightDir.y, 0.8f);
    // Floating-point comparison treats 0 and -0 as equal, so this passes with either sign.
    EXPECT_EQ(sky.m_vLightDir.z, -0.0f);
    EXPECT_EQ(sky.m_vLightDir.w, 0.25f);
    zeb2::CDX9System::ReleaseResource(pContext);
  }
}

TEST_F(SkyTest, TheCameraToWorldMatrixTakesClipCornersToTheViewDirections) {
  const zeb2::CCamera camera = MakeCamera();
  CSkyPlane sky;
  // With neither context nor fog the matrix is still built from the camera.
  sky.UpdateView(&camera, nullptr, nullptr);
  S_MATRIX44 mInverseViewProjection;
  Matrix44Inverse(&mInverseViewProjection, &camera.m_mViewProjection);
  for (float x : {-1.0f, 1.0f}) {
    for (float y : {-1.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "corner " << x << ", " << y);
      // The corner uses the same depth as the plane's own vertices, so the test checks the points
      // that are really drawn.
      const S_VECTOR4 corner{x, y, CSkyPlane::kFarDepth, 1.0f};
      S_VECTOR4 d;
      Vec4Transform(&d, &sky.m_mCameraToWorld, &corner);
      S_VECTOR4 p;
      Vec4Transform(&p, &mInverseViewProjection, &corner);
      // The reference direction comes the long way round: the corner goes through the inverse
      // view-projection, is divided by w to give a world point, and has the eye subtracted.
      S_VECTOR4 e{p.x / p.w - camera.m_vEye.x, p.y / p.w - camera.m_vEye.y, p.z / p.w - camera.m_vEye.z, 0.0f};
      S_VECTOR4 g{d.x / d.w, d.y / d.w, d.z / d.w, 0.0f};
      Vec4NormalizeXYZ(&e, &e);
      // Both vectors are brought to length 1 because the matrix promises a direction only; its
      // result may have another length than the eye-to-point distance.
      Vec4NormalizeXYZ(&g, &g);
      EXPECT_NEAR(g.x, e.x, 2e-3);
      EXPECT_NEAR(g.y, e.y, 2e-3);
      EXPECT_NEAR(g.z, e.z, 2e-3);
    }
  }
}

TEST_F(SkyTest, TheSkyPlaneDrawsOneStripWithItsValuesAndRestoresDepthWrites) {
  OpenSky({});
  CSkyPlane sky;
  ASSERT_TRUE(sky.Setup(m_pDevice));
  const zeb2::CCamera camera = MakeCamera();
  sky.UpdateView(&camera, nullptr, nullptr);
  // Clears what Setup and the fixture recorded, so the counts below belong to Render alone.
  Log().Clear();
  sky.Render(m_pScene);
  const auto draws = Log().Filter(GfxCall::DrawPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a[0], static_cast<uint32_t>(plat::D3DPT_TRIANGLESTRIP));
  // A strip of n vertices gives n - 2 triangles, so the four corners give two.
  EXPECT_EQ(draws[0].a[2], 2u) << "two triangles";
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1u);
  auto* pShader = dynamic_cast<CSkyPlaneShader*>(m_pScene->GetLayerShader(kSkyPlaneShaderKind));
  ASSERT_NE(pShader, nullptr);
  EXPECT_TRUE(Matrix44Equal(&pShader->GetCameraToWorld(), &sky.m_mCameraToWorld));
  EXPECT_EQ(pShader->GetParamBlock()->GetParam(CSkyPlaneShader::kSkyPos)->value.af[0], -6385000.0f);
  // The shader's values are read before it is ended here, while they are still the ones the draw
  // used.
  m_pScene->EndCurrentShader();

  // The vertices: the whole clip space just inside the far plane, in strip order.
  float afCorners[16];
  // 64 bytes are four vertices of four floats of 4 bytes each.
  std::memcpy(afCorners, sky.m_pVertices->Lock(0, 64, 0), sizeof(afCorners));
  sky.m_pVertices->Unlock();
  // The order is top left, top right, bottom left, bottom right. In a strip this makes two
  // triangles that share the diagonal; swapping the last two would leave part of the screen
  // uncovered.
  const float afExpected[16] = {-1, 1, CSkyPlane::kFarDepth, 1, 1, 1, CSkyPlane::kFarDepth, 1,
                                -1, -1, CSkyPlane::kFarDepth, 1, 1, -1, CSkyPlane::kFarDepth, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(afCorners[i], afExpected[i]) << i;

  // A scene without the layer draws nothing and still turns depth writes back on.
  zeb2::CScene* pBare = zeb2::CScene::Create(m_pDevice, 1u << 16, nullptr);
  ASSERT_NE(pBare, nullptr);
  Log().Clear();
  sky.Render(pBare);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1u);
  zeb2::CDX9System::ReleaseResource(pBare);
  // Setup on a plane that is already set up drops what it held when it fails, so no half-built
  // state remains.
  EXPECT_FALSE(sky.Setup(nullptr));
  EXPECT_EQ(sky.m_pDecl, nullptr);
}

TEST_F(SkyTest, TheBackdropBandsCloseToARingAboveTheWall) {
  // 26 vertices are 13 columns of two: 12 segments around the circle, with the first column
  // repeated at the end.
  std::vector<S_CLOUD_VERTEX> wall(26);
  std::vector<S_CLOUD_VERTEX> roof(26);
  const float R = CCloudBackdrop::kRadius;
  const float H = CCloudBackdrop::kHeight;
  BuildCloudBand(wall.data(), false, R, H);
  BuildCloudBand(roof.data(), true, R, H);
  for (uint32_t i = 0; i < 13; ++i) {
    SCOPED_TRACE(testing::Message() << "column " << i);
    // Vertices alternate bottom and top, so column i is at 2i and 2i + 1. This is already strip
    // order, and the draw relies on it.
    const S_CLOUD_VERTEX& bottom = wall[2 * i];
    const S_CLOUD_VERTEX& top = wall[2 * i + 1];
    EXPECT_NEAR(std::hypot(bottom.afPosition[0], bottom.afPosition[2]), R, 0.5);
    EXPECT_EQ(bottom.afPosition[1], 0.0f);
    EXPECT_EQ(top.afPosition[1], H);
    EXPECT_EQ(bottom.afPosition[3], 1.0f);
    // The top byte is alpha: 0xC0 is 192 at the foot and 0x80 is 128 at the top, with white in the
    // other three bytes.
    EXPECT_EQ(bottom.dwColour, 0xC0FFFFFFu);
    EXPECT_EQ(top.dwColour, 0x80FFFFFFu);
    // U runs once around the circle, so column 6 has 6 / 12 = 0.5. V goes from 0.4 to -0.6, which
    // is one whole texture height.
    EXPECT_FLOAT_EQ(bottom.afUV[0], static_cast<float>(i) / 12.0f);
    EXPECT_EQ(bottom.afUV[1], 0.4f);
    EXPECT_EQ(top.afUV[1], -0.6f);
    // Normals point to the axis (and down from the top).
    EXPECT_NEAR(bottom.afNormal[0] * bottom.afPosition[0] + bottom.afNormal[2] * bottom.afPosition[2], -R, 0.5);
    EXPECT_LT(top.afNormal[1], 0.0f);
    // The roof starts on the wall's top and closes to a ring of radius 75 at H + 1,000.
    EXPECT_EQ(roof[2 * i].afPosition[1], H);
    EXPECT_EQ(roof[2 * i].dwColour, 0xC0FFFFFFu);
    EXPECT_NEAR(std::hypot(roof[2 * i + 1].afPosition[0], roof[2 * i + 1].afPosition[2]), 75.0, 1e-3);
    EXPECT_EQ(roof[2 * i + 1].afPosition[1], H + 1000.0f);
    // The shift leaves only the alpha byte; the colour bytes may hold anything.
    EXPECT_EQ(roof[2 * i + 1].dwColour >> 24, 0u) << "fully transparent at the top";
  }
  // Column 0 faces -z; the last closes the circle where the first began.
  EXPECT_NEAR(wall[0].afPosition[2], -R, 1e-3);
  // Index 24 is the bottom of column 12. It stands where column 0 does but has U = 1 instead of 0,
  // which is why the column is repeated and not shared: with a shared one the last segment would
  // run the texture backwards.
  EXPECT_NEAR(wall[24].afPosition[0], wall[0].afPosition[0], 1.0);
  EXPECT_NEAR(wall[24].afPosition[2], wall[0].afPosition[2], 0.5);
  EXPECT_FLOAT_EQ(wall[24].afUV[0], 1.0f);
}

TEST_F(SkyTest, TheCloudFileComesFromTheEnvironmentsNumberWithinTheTen) {
  struct {
    bool bEnvironment;
    int32_t nNumber;
    uint32_t dwFile;
  } const cases[] = {{false, 5, 279}, {true, 0, 279}, {true, 5, 284}, {true, 9, 288}, {true, 10, 279}, {true, -1, 279}};
  // The file is 279 plus the number: 5 gives 284 and 9 gives 288, the last of the ten. 10 and -1
  // are out of range and fall back to 279, as does a missing environment whatever its number.
  for (const auto& c : cases) {
    EXPECT_EQ(GetCloudBackdropFileId(c.bEnvironment, c.nNumber), c.dwFile) << c.bEnvironment << " " << c.nNumber;
  }
}

TEST_F(SkyTest, TheBackdropLoadsItsTextureBuildsItsStreamsAndTurns) {
  // Cloud 5 is the file asked for first, and cloud 0 is needed for the fallback at the end of the
  // test.
  OpenSky({0, 5});
  {
    // The backdrop lives in an inner scope, so it has released its own streams and texture before
    // the baseline is checked.
    CCloudBackdrop cloud;
    EXPECT_EQ(cloud.m_byVariantFlag, 1u);
    EXPECT_EQ(cloud.m_dwVariantId, 4u);
    ASSERT_TRUE(cloud.Setup(m_pDevice, GetCloudBackdropFileId(true, 5)));
    ASSERT_NE(cloud.m_pTexture, nullptr);
    EXPECT_EQ(cloud.m_dwVertexCount, 169u);
    EXPECT_EQ(cloud.m_dwIndexCount, 26u);
    EXPECT_EQ(cloud.m_mWorld.m[12], 40000.0f);
    EXPECT_EQ(cloud.m_mWorld.m[14], 40000.0f);
    const auto* pIndices = static_cast<const uint32_t*>(cloud.m_pIndices->Lock(0, 26 * 4, 0));
    // The indices simply count up because the band vertices are already in strip order. One index
    // buffer can therefore serve both wall and roof.
    for (uint32_t i = 0; i < 26; ++i) EXPECT_EQ(pIndices[i], i);
    cloud.m_pIndices->Unlock();

    // The angle wraps past π to just above -π.
    cloud.m_fAngle = 3.14159f;
    cloud.Update(1.0f);
    EXPECT_NEAR(cloud.m_fAngle, 3.14659f - 2.0f * 3.14159265f, 1e-5);
    EXPECT_GT(cloud.m_fAngle, -3.14159265f);
    // Update rebuilds the rotation but has to keep the translation in elements 12 to 14, or the
    // backdrop would jump to the origin.
    EXPECT_EQ(cloud.m_mWorld.m[12], 40000.0f);
    EXPECT_NEAR(cloud.m_mWorld.m[0], std::cos(cloud.m_fAngle), 1e-5);
    // The other direction: -π + 0.001 - 0.005 falls below -π, so 2π is added and the angle ends
    // near 3.1376.
    cloud.m_fAngle = -3.14159265f + 0.001f;
    cloud.Update(-1.0f);
    EXPECT_GT(cloud.m_fAngle, 3.0f);

    // The sky step's draw: wall then roof, 24 triangles each over a 169-vertex range.
    cloud.m_byVariantFlag = 0;
    cloud.m_dwVariantId = 0;
    Log().Clear();
    cloud.Render(m_pScene);
    const auto draws = Log().Filter(GfxCall::DrawIndexedPrimitive);
    const auto streams = Log().Filter(GfxCall::SetStreamSource);
    // The number of passes is left open. What must hold is that draws come in wall and roof pairs,
    // with at least one pair.
    ASSERT_EQ(draws.size() % 2, 0u);
    ASSERT_GE(draws.size(), 2u);
    for (const auto& d : draws) {
      EXPECT_EQ(d.a[0], static_cast<uint32_t>(plat::D3DPT_TRIANGLESTRIP));
      EXPECT_EQ(d.a[3], 169u);
      // 24 triangles are the 26 indices of one band less two.
      EXPECT_EQ(d.a[5], 24u);
    }
    ASSERT_GE(streams.size(), 2u);
    EXPECT_EQ(streams[0].p[0], cloud.m_pWall->GetD3DBuffer());
    EXPECT_EQ(streams[1].p[0], cloud.m_pRoof->GetD3DBuffer());
    EXPECT_EQ(m_pDevice->GetZWriteState(), 1u);
    m_pScene->EndCurrentShader();

    // Any identifier outside the ten loads the first file.
    ASSERT_TRUE(cloud.Setup(m_pDevice, 300));
  }
  // The shader holds the texture it drew with until it is released.
  Unbind();
  ReleaseSet();
  ExpectSetBaseline("backdrop released");
}

TEST_F(SkyTest, ABackdropWithoutItsTextureHoldsNothing) {
  // The archive holds the shader libraries but no cloud texture, so Setup fails on the texture and
  // not on a missing archive.
  OpenSky({}, false);
  CCloudBackdrop cloud;
  EXPECT_FALSE(cloud.Setup(m_pDevice, 284));
  EXPECT_EQ(cloud.m_pTexture, nullptr);
  EXPECT_EQ(cloud.m_pWall, nullptr);
  EXPECT_FALSE(cloud.Setup(nullptr, 279));
  Log().Clear();
  // Rendering after a failed Setup has to be harmless, since every member it would draw with is
  // null.
  cloud.Render(m_pScene);
  EXPECT_EQ(Log().Count(GfxCall::DrawIndexedPrimitive), 0u);
  ExpectSetBaseline("nothing held");
}

}  // namespace
}  // namespace landscape_test
