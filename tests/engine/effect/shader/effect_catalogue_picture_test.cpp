// Entries of the writer's catalogue drawn as pictures: each effect stepped to its frame,
// its units submitted, the registrations built into one display-list slot by the
// renderer and drawn through the test effect library by the OpenGL picture back end
// offscreen. The pictures are written to the test's working folder (effect_sparks.png,
// effect_smoke.png at frame 60, effect_firework.png, effect_blade.png at frame 90); each
// must show particles over the cleared background, where the camera puts the effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/png_file.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tests/engine/render/gl_picture_device_fixture.h"
#include "tools/engine/effect/effect_catalogue.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {
namespace {

constexpr uint32_t kPictureWidth = 160;
constexpr uint32_t kPictureHeight = 120;
constexpr uint32_t kPictureBackground = 0xFF302010u;  // red in the low byte, as the device takes it
constexpr uint32_t kPictureVertices = 16384;
constexpr uint32_t kPictureRecords = 1024;

class EffectCataloguePictureTest : public GlPictureDeviceTest {
 protected:
  EffectCataloguePictureTest() : GlPictureDeviceTest(kPictureWidth, kPictureHeight) {}
  void ReleaseTestResources() override {
    if (m_pEffect) m_pEffect->Destroy(kEffectDestroyFree);
    m_pEffect = nullptr;
    if (m_pShader != nullptr) CDX9System::ReleaseResource(m_pShader);
    m_pShader = nullptr;
    if (m_Slot.pVertexStream != nullptr) {
      m_pDevice->SetStreamSource(0, nullptr, 0, 0);
      CDX9System::ReleaseResource(m_Slot.pVertexStream);
    }
    m_Slot.pVertexStream = nullptr;
    m_Renderer.Release();
  }

  // Entry i stepped for n frames of 1/60 s and drawn from the eye; the picture, and the
  // number of its pixels that are not the background.
  uint32_t Draw(uint32_t dwEntry, int nFrames, const S_VECTOR4& eye, const char* pFile) {
    EXPECT_TRUE(m_Renderer.Setup(m_pDevice));
    const std::vector<uint8_t> library = tools::BuildLhszLibrary(tools::MakeEffectShaderLibrary());
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(library.data(), 0, static_cast<uint32_t>(library.size())));
    m_pShader = CreateZEB2EffectShader(m_pDevice, &stream);
    EXPECT_NE(m_pShader, nullptr);

    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, tools::BuildEffectImage(dwEntry));
    tools::SEffectDataLayout layout;
    const std::vector<uint8_t> file = writer.Build(&layout);
    {
      test::CParticleKindScope scope;
      m_pEffect = static_cast<CParticleEffect*>(CEffect::Create(kEffectKindParticle, m_Heap.Get()));
    }
    if (!m_pEffect) return 0;
    if (!m_pEffect->Load(file.data() + layout.recordAt[0][0] + 4, m_Heap.Get(), nullptr)) return 0;
    for (int i = 0; i < nFrames; ++i) m_pEffect->StepSystem(1.0f / 60.0f);

    const S_CAMERA camera = test::LookAlongZ(eye, 1.0f, 100.0f);
    // The units cull against the effect camera made from the scene's, as a display list's.
    CEffectCamera effectCamera;
    effectCamera.SetFromCamera(&camera);
    test::CRecordingEngine engine;
    m_pEffect->Submit(&engine, &effectCamera);
    EXPECT_FALSE(engine.m_Added.empty());
    std::vector<S_EFFECT_REGISTRATION> chain(engine.m_Added.size());
    for (size_t i = 0; i < chain.size(); ++i)
      chain[i] = {engine.m_Added[i].pItem, nullptr, i + 1 < chain.size() ? &chain[i + 1] : nullptr, engine.m_Added[i].fDepth};

    m_Slot.pVertexStream = m_pDevice->CreateVertexStream(kPictureVertices * sizeof(S_EFFECT_VERTEX), 1, nullptr);
    EXPECT_NE(m_Slot.pVertexStream, nullptr);
    if (!m_Slot.pVertexStream) return 0;
    m_Slot.pLocked = static_cast<S_EFFECT_VERTEX*>(m_Slot.pVertexStream->Lock(0, 0, 0));
    m_Records.assign(kPictureRecords, S_EFFECT_DRAW_RECORD{});
    m_Slot.pRecords = m_Records.data();
    m_Slot.camera = camera;
    EffectDrawContextInit(&m_Slot.context);
    EffectDrawContextSetLights(&m_Slot.context, nullptr);
    EffectDrawContextUpdate(&m_Slot.context, m_Slot.camera.m_mView);
    m_Renderer.Build(&m_Builder, chain.empty() ? nullptr : chain.data(), &m_Slot, kPictureRecords);
    EXPECT_GT(m_Slot.dwRecordCount, 0u);
    m_Slot.pVertexStream->Unlock();
    m_Slot.pLocked = nullptr;

    EXPECT_TRUE(m_pDevice->BeginScene(kPictureBackground, 1.0f));
    EXPECT_TRUE(m_Renderer.DrawSlot(&m_Slot, m_pShader, nullptr, 0));
    m_pDevice->EndScene();
    plat::IGfxSurface* pBackBuffer = nullptr;
    EXPECT_EQ(D3D()->GetBackBuffer(0, 0, plat::D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), plat::D3D_OK);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(plat::GfxReadSurface(pBackBuffer, &m_Picture, &w, &h));
    pBackBuffer->Release();
    std::string error;
    EXPECT_TRUE(plat::WritePngFile(pFile, w, h, m_Picture, &error)) << error;
    uint32_t dwLit = 0;
    for (uint32_t argb : m_Picture)
      if (!plat_test::IsColourNear(argb, {0x10, 0x20, 0x30}, 4)) ++dwLit;
    return dwLit;
  }
  // Lit pixels in the rows above and below a screen row.
  uint32_t LitAbove(uint32_t dwRow, bool bAbove) const {
    uint32_t n = 0;
    for (uint32_t y = 0; y < kPictureHeight; ++y)
      for (uint32_t x = 0; x < kPictureWidth; ++x)
        if ((bAbove ? y < dwRow : y >= dwRow) && !plat_test::IsColourNear(m_Picture[y * kPictureWidth + x], {0x10, 0x20, 0x30}, 4))
          ++n;
    return n;
  }

  test::CReservationHeap m_Heap{8 << 20};
  CParticleEffect* m_pEffect = nullptr;
  CDX9EffectRenderer m_Renderer;
  CEffectVertexBuilder m_Builder;
  CZEB2EffectShader* m_pShader = nullptr;
  S_EFFECT_DISPLAY_SLOT m_Slot{};
  std::vector<S_EFFECT_DRAW_RECORD> m_Records;
  std::vector<uint32_t> m_Picture;
};

// The eye 12 in front of the emitter, 2 above it: the emitter's height lands 20 rows below the centre.
// The emitters sit at the origin; the eye looks along +z from the heights given, so
// the origin lands below the picture's middle row and what rises shows above it.
TEST_F(EffectCataloguePictureTest, SparksAtFrameSixty) {
  EXPECT_GT(Draw(tools::kEffectSparks, 60, {0, 0.5f, -5, 1}, "effect_sparks.png"), 40u);
  EXPECT_GT(LitAbove(60, true), 0u) << "sparks thrown up above the eye's height";
}

TEST_F(EffectCataloguePictureTest, SmokeAtFrameSixty) {
  EXPECT_GT(Draw(tools::kEffectSmoke, 60, {0, 0.5f, -5, 1}, "effect_smoke.png"), 40u);
  EXPECT_GT(LitAbove(60, true), 0u) << "the column rises";
}

TEST_F(EffectCataloguePictureTest, FireworkAtFrameNinety) {
  // The first rocket burst 28 frames before, 4.4 above the emitter.
  EXPECT_GT(Draw(tools::kEffectFirework, 90, {0, 4.5f, -8, 1}, "effect_firework.png"), 150u);
}

TEST_F(EffectCataloguePictureTest, BladeAtFrameNinety) {
  EXPECT_GT(Draw(tools::kEffectBlade, 90, {0, 0, -4, 1}, "effect_blade.png"), 200u);
}

}  // namespace
}  // namespace zeb2
