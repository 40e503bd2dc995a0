// Test base of the horse and weapon panels and the skill popup: the font-set world
// (a small common sheet, the glyph and name plate packs, the queue with the 2D
// programs, the common resources, the font set) on the headless picture, and readers
// of what one flush drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "platform/headless/gfx_log.h"
#include "tests/ui/text/font_set_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/draw/prim_queue.h"

namespace ui_test {

// Whether two sprites look the same: texture, UVs, rectangle, colour and shown state.
inline bool SameLook(const CPrimSprt& a, const CPrimSprt& b) {
  return a.m_pTexture == b.m_pTexture && a.m_fU0 == b.m_fU0 && a.m_fV0 == b.m_fV0 && a.m_fU1 == b.m_fU1 &&
         a.m_fV1 == b.m_fV1 && a.m_fX0 == b.m_fX0 && a.m_fY0 == b.m_fY0 && a.m_fX1 == b.m_fX1 && a.m_fY1 == b.m_fY1 &&
         a.m_dwColor == b.m_dwColor && a.m_Prim.IsHidden() == b.m_Prim.IsHidden();
}
inline bool SameLook(const CPrimSprt* a, const CPrimSprt* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!SameLook(a[i], b[i])) return false;
  }
  return true;
}

class PanelTest : public FontSetTest {
 protected:
  void SetUp() override {
    FontSetTest::SetUp();
    if (HasFatalFailure()) return;
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kUiNamePlateFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(kNamePlatePages, {3, 3})));
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    ASSERT_NE(CUiCommonResources::Create(), nullptr);
    ASSERT_NE(CUiFontSet::Create(), nullptr);
    ASSERT_NE(GetPrimQueue()->GetVertexProgram(), nullptr);
  }

  void FlushQueue() {
    Log().Clear();
    GetPrimQueue()->Flush();
  }

  // The vertex programs set by the last flush, in call order (null: the transform off).
  std::vector<const void*> VertexProgramCalls() const {
    std::vector<const void*> calls;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetVertexShader)) calls.push_back(r.p[0]);
    return calls;
  }
  // The quads drawn by the last flush.
  uint32_t DrawnQuadCount() const {
    uint32_t dwQuads = 0;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
    return dwQuads;
  }
};

}  // namespace ui_test
