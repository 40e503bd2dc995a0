// Golden picture of a lit mesh: a model from the model builder drawn by a model object
// with the standard shader under one directional light of the scene, on the OpenGL
// picture back end offscreen; the test computes the lighting of a few pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/scene/model/mesh_draw.h"
#include "platform/gl/gfx_picture.h"
#include "tests/engine/render/gl_picture_device_fixture.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/shader_assembler.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace {

using namespace model_object_test;
using plat_test::ColourNear;
using plat_test::SRgba;

// Each of the three squares is 32 pixels wide; the sample positions at the end of the test rely on
// that.
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 32;

// Clamps before scaling, as a colour target does, then rounds: 0.6 gives 153, and anything above 1
// gives 255.
int Byte(double v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

// Three squares side by side in clip space (x from -1, a third of the width each), all
// at depth 0.5, each with its own normal.
struct SMeshVertex {
  // The vertices are copied byte for byte into the vertex buffer, so the declaration in
  // LitModelFile must follow this layout: 24 bytes, with the normal at offset 12.
  float x, y, z;
  float nx, ny, nz;
};

const float kNormals[3][3] = {{0, 0, -1}, {0.6f, 0, -0.8f}, {0, 0, 1}};

tools::M1gFile LitModelFile() {
  tools::M1gFile f;
  S_MODEL_MATERIAL material{};
  const float diffuse[4] = {0.5f, 0.75f, 1.0f, 1.0f};
  std::memcpy(material.adwWords, diffuse, sizeof(diffuse));
  material.adwWords[S_MODEL_MATERIAL::kShaderKeyWord] = 0x1;  // the diffuse colour from the material
  f.materials.push_back(material);
  std::vector<SMeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (uint32_t q = 0; q < 3; ++q) {
    // For q = 1 this gives x from -1/3 to 1/3, which is pixel columns 32 to 63.
    const float x0 = -1.0f + 2.0f * static_cast<float>(q) / 3.0f, x1 = x0 + 2.0f / 3.0f;
    const float* n = kNormals[q];
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.push_back({x0, 1, 0.5f, n[0], n[1], n[2]});
    vertices.push_back({x1, 1, 0.5f, n[0], n[1], n[2]});
    vertices.push_back({x0, -1, 0.5f, n[0], n[1], n[2]});
    vertices.push_back({x1, -1, 0.5f, n[0], n[1], n[2]});
    // The corners are top left, top right, bottom left, bottom right. Both triangles run
    // clockwise, so culling treats the two halves of a square alike.
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
  }
  tools::M1gVertexBuffer buffer;
  buffer.dwStride = sizeof(SMeshVertex);
  buffer.data.resize(vertices.size() * sizeof(SMeshVertex));
  std::memcpy(buffer.data.data(), vertices.data(), buffer.data.size());
  f.vertexBuffers.push_back(buffer);
  tools::M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, plat::D3DDECLUSAGE_POSITION, 0});
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{0, 12, 2, 0, plat::D3DDECLUSAGE_NORMAL, 0});
  f.declarations.push_back(decl);
  f.palettes.push_back({{0, 0, 0}});  // node 0's matrix alone
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, indices});
  S_M1G_DRAW_RECORD r{};
  r.dwFlags = kDrawFlagOwnMaterial;
  r.dwPalette = 0;
  r.dwMaterial = 0;
  r.dwShaderKey = 1;
  r.dwParamList = kModelNoIndex;
  r.dwTextureSet = kModelNoIndex;
  // One draw call takes all 12 vertices and 18 indices, so the squares share every piece of state
  // and differ in colour through their normals alone.
  f.drawRecords.push_back(tools::M1gDrawRecord{
      r, {S_M1G_DRAW_CALL{3, 0, static_cast<uint32_t>(vertices.size()), 0, static_cast<uint32_t>(indices.size())}}});
  tools::M1gMeshGroup group;
  // The name has to match the one SetUp gives to layer 0 of the scene.
  group.a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {0}});
  f.meshGroups = {group};
  tools::M1gSkeleton skeleton;
  skeleton.boneMap = {0};
  skeleton.restPoses = {Pose(-1, 0, 0, 0)};
  f.skeletons.push_back(skeleton);
  return f;
}

// A standard-shader library whose vertex program transforms by the bone palette and
// the world-to-projection matrix and lights with the first directional light:
// colour = ambient + max(0, n . -direction) * light colour * diffuse.
tools::SLhszLibrary LitLibrary() {
  using plat_test::FloatMatrix;
  using plat_test::FloatVector;
  tools::SLhszLibrary lib;
  S_SHADER_KEY0_RECORD key0{};
  // The same count of directional lights that the test puts into its light set.
  key0.adwLightCount[kLightGroupDirectional] = 1;
  lib.aKey0.push_back(key0);
  lib.aKey2 = {S_SHADER_KEY2_RECORD{1, 0, 0, 0}, S_SHADER_KEY2_RECORD{1, 0, 16, 0}};
  lib.aKey3 = {S_SHADER_KEY3_RECORD{0xF, 0x1}};
  lib.aPasses.resize(1);
  // The position goes through the three rows in c0 to c2, and w is set to 1 from c20 before the
  // projection. The normal uses dp3 on the same rows, which leaves the translation out, and is
  // normalised again. The constant table after the code must name the registers the code reads:
  // direction in c8, light colour in c9, diffuse in c10, ambient in c11. c20 lies clear of them
  // all.
  lib.aVertexPrograms.push_back(plat_test::AssembleProgram(
      "vs_2_0\n"
      "def c20, 0, 1, 0, 0\n"
      "dcl_position v0\n"
      "dcl_normal v1\n"
      "dp4 r0.x, v0, c0\n"
      "dp4 r0.y, v0, c1\n"
      "dp4 r0.z, v0, c2\n"
      "mov r0.w, c20.y\n"
      "m4x4 oPos, r0, c4\n"
      "dp3 r1.x, v1, c0\n"
      "dp3 r1.y, v1, c1\n"
      "dp3 r1.z, v1, c2\n"
      "nrm r2.xyz, r1\n"
      "dp3 r3.x, r2, -c8\n"
      "max r3.x, r3.x, c20.x\n"
      "mul r4, c9, r3.x\n"
      "mul r4, r4, c10\n"
      "add oD0, r4, c11\n",
      {FloatVector("mL2W", 0, 3), FloatMatrix("mW2P", 4, true), FloatVector("litDir", 8), FloatVector("litCol", 9),
       FloatVector("cDiff", 10), FloatVector("ambLit", 11)}));
  // Programs carry a constant table, as compiled ones do.
  lib.aPixelPrograms.push_back(plat_test::AssembleProgram("ps_2_0\ndcl v0\nmov oC0, v0\n", {FloatVector("cDiff", 0)}));
  return lib;
}

class GlGoldenMeshTest : public GlPictureDeviceTest {
 protected:
  GlGoldenMeshTest() : GlPictureDeviceTest(kWidth, kHeight) {}
  void SetUp() override {
    GlPictureDeviceTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so without this
    // check the scene would be created with no usable device.
    if (IsSkipped() || HasFatalFailure()) return;
    m_pScene = CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_pScene->SetLayerName(0, "STD");
  }
  // The object and the shader go first, so that the scene's own release can reach 0; any other
  // result means something still holds the scene.
  void ReleaseTestResources() override {
    m_Object.ReleaseResources();
    if (m_pShader != nullptr) CDX9System::ReleaseResource(m_pShader);
    if (m_pScene != nullptr) {
      EXPECT_EQ(m_pScene->Release(), 0);
    }
  }

  CScene* m_pScene = nullptr;
  CStandardShader* m_pShader = nullptr;
  CModelObject m_Object;
  // The stream is opened on these bytes, and as a member they outlast the test body.
  std::vector<uint8_t> m_abyLibrary;
};

TEST_F(GlGoldenMeshTest, AStandardShaderMeshLitByOneDirectionalLight) {
  CModelData* pData = LoadModel(m_pScene, LitModelFile(), true);
  ASSERT_NE(pData, nullptr);
  m_Object.SetResources(pData, nullptr, nullptr, nullptr);
  // The object goes on using the model below, so it holds the data from here and the test gives up
  // the loader's reference.
  pData->Release();
  // Both the object and the draw state point at this array, so it has to stay alive until the draw
  // is done.
  std::array<S_MATRIX44, 1> nodes = {kIdentity};
  m_Object.dwGroup = 0;
  m_Object.pNodeMatrices = nodes.data();

  m_abyLibrary = tools::BuildLhszLibrary(LitLibrary());
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(m_abyLibrary.data(), 0, static_cast<uint32_t>(m_abyLibrary.size())));
  m_pShader = CreateShader<CStandardShader>(m_pDevice, &stream);
  ASSERT_NE(m_pShader, nullptr);

  // The scene: one directional light going into the screen, an ambient term, and a
  // camera whose view-projection is the identity (the model is in clip space).
  const S_VECTOR4 direction = {0, 0, 1, 0}, colour = {1.0f, 0.8f, 0.6f, 1.0f};
  // A directional light is two vectors in this order, direction and then colour.
  const S_VECTOR4 lightRecords[2] = {direction, colour};
  S_CAMERA camera{};
  camera.m_mViewProjection = kIdentity;
  camera.m_fNear = 1.0f;
  camera.m_fFar = 100.0f;
  S_SCENE_LIGHT_SET lights{};
  lights.summary.adwCount[kLightGroupDirectional] = 1;
  lights.summary.apGroup[kLightGroupDirectional] = lightRecords;
  lights.summary.vAmbient = {0.1f, 0.05f, 0.0f, 0.0f};
  lights.pCamera = &camera;
  CShaderStateManager* pManager = m_pShader->GetStateManager();
  ASSERT_NE(pManager, nullptr);
  pManager->RequestFullRebind();
  // The set is passed by address and itself points at the camera and the light records, all locals
  // that must live through the draw.
  pManager->SetLightSet(&lights);

  // Clears to opaque black and depth 1, so the squares at depth 0.5 lie in front.
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  // With blending off, the pixels read back are the shader's output, not a mix with the black
  // behind it.
  m_pDevice->SetAlphaBlendEnable(false);
  // Begin, then SetPass, then the draw, then End, all between the device's BeginScene and
  // EndScene.
  ASSERT_TRUE(m_pShader->Begin());
  ASSERT_TRUE(m_pShader->SetPass(0));
  const S_MODEL_MESH_GROUP* pGroup = m_Object.GetGroup();
  ASSERT_NE(pGroup, nullptr);
  S_SG_PRIMSET_DRAW_STATE state{};
  state.pMatrices = nodes.data();
  S_MESH_DRAW_CACHE cache;
  S_SG_PRIMSET set = {&pGroup->pEntries[0], &state, &cache};
  m_Object.DrawMeshes(&set, m_pDevice, m_pShader);
  m_pShader->End();
  m_pDevice->EndScene();

  plat::IGfxSurface* pBackBuffer = nullptr;
  ASSERT_EQ(D3D()->GetBackBuffer(0, 0, plat::D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), plat::D3D_OK);
  std::vector<uint32_t> picture;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(plat::GfxReadSurface(pBackBuffer, &picture, &width, &height));
  // GetBackBuffer adds a reference, which has to be given back.
  pBackBuffer->Release();
  ASSERT_EQ(width, kWidth);

  const double diffuse[3] = {0.5, 0.75, 1.0}, light[3] = {1.0, 0.8, 0.6}, ambient[3] = {0.1, 0.05, 0.0};
  for (uint32_t q = 0; q < 3; ++q) {
    // The same formula as the vertex program, worked out on the CPU. For square 1 lambert is 0.8,
    // so red is 0.1 + 0.8 * 1.0 * 0.5 = 0.5, or 128, green 0.53, or 135, and blue 0.48, or 122.
    // Square 2 faces away and keeps the ambient term alone: 26, 13, 0.
    const double lambert = std::fmax(0.0, -(kNormals[q][0] * direction.x + kNormals[q][1] * direction.y +
                                            kNormals[q][2] * direction.z));
    const SRgba expected = {Byte(ambient[0] + lambert * light[0] * diffuse[0]),
                            Byte(ambient[1] + lambert * light[1] * diffuse[1]),
                            Byte(ambient[2] + lambert * light[2] * diffuse[2])};
    // In the middle column of a square, row 2 falls in its first triangle and row 29 in its
    // second, with row 16 near the shared edge, so a missing half would show.
    for (const uint32_t y : {2u, 16u, 29u}) {
      // Gives columns 16, 48 and 80, well away from the borders between squares.
      const uint32_t x = q * 32 + 16;
      EXPECT_TRUE(ColourNear(picture[y * kWidth + x], expected)) << "square " << q << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zeb2
