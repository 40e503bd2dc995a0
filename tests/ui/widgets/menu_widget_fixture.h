// Test base of the menu widgets: the font-set world (sheet, queue, common resources) on
// the 1920 x 1080 headless picture, a recording of the menu sounds, and readers of what
// one flush of the queue drew: the quads' corners in layout units, the scissor
// rectangles and the scissor switches in call order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/dx9_2d_batch.h"
#include "platform/headless/gfx_log.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/services/ui_sound_services.h"

namespace ui_test {

class CMenuSoundRecorder : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float fVolume) override {
    m_adwIds.push_back(dwId);
    m_afVolumes.push_back(fVolume);
  }
  std::vector<uint32_t> m_adwIds;
  std::vector<float> m_afVolumes;
};

// A drawn quad: its first corner and its last (bottom-right for a rectangle), in layout units.
struct SDrawnQuad {
  float fX0, fY0, fX3, fY3;
};

class MenuWidgetTest : public FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    RegisterUiSoundServices(&m_Sounds);
  }
  void TearDown() override {
    RegisterUiSoundServices(nullptr);
    FontSetTest::TearDown();
  }

  // Flushes the queue with a fresh device log.
  void FlushQueue() {
    Log().Clear();
    GetPrimQueue()->Flush();
  }

  // The quads of the last flush, in the order drawn.
  std::vector<SDrawnQuad> DrawnQuads() const {
    uint32_t dwQuads = 0;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
    std::vector<SDrawnQuad> quads;
    if (dwQuads == 0) return quads;
    const std::vector<zeb2::S_DX9_GD_2D_VERTEX> v = BatchVertices(0, dwQuads * 4);
    if (v.empty()) return quads;
    // 1.5 pixels a layout unit, corners half a pixel up and left.
    auto unit = [](float f) { return (f + 0.5f) / 1.5f; };
    for (uint32_t q = 0; q < dwQuads; ++q) {
      quads.push_back({unit(v[4 * q].x), unit(v[4 * q].y), unit(v[4 * q + 3].x), unit(v[4 * q + 3].y)});
    }
    return quads;
  }

  std::vector<std::vector<int32_t>> ScissorRects() const {
    std::vector<std::vector<int32_t>> rects;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetScissorRect)) rects.push_back(r.i);
    return rects;
  }
  // The scissor test switches in call order.
  std::vector<uint32_t> ScissorSwitches() const {
    std::vector<uint32_t> switches;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetRenderState)) {
      if (r.a[0] == plat::D3DRS_SCISSORTESTENABLE) switches.push_back(r.a[1]);
    }
    return switches;
  }

  CMenuSoundRecorder m_Sounds;
};

}  // namespace ui_test
