// Test base of the text widgets: an archive with a small common UI sheet (one tiny page
// for every page the atlas names), the glyph pack and the name plate pack, the primitive
// queue, the common UI resources and the font set made from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"

namespace ui_test {

class FontSetTest : public UiDeviceTest {
 protected:
  void TearDown() override {
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Writes the archive: the sheet, a one-page glyph pack (unless bGlyphs is false) and
  // a plate pack of dwPlatePages pages (none for 0).
  void WriteFontArchive(bool bGlyphs = true, uint32_t dwPlatePages = kNamePlatePages) {
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId, tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    if (bGlyphs) writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    if (dwPlatePages > 0) {
      writer.SetPlain(kUiNamePlateFileId,
                      tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(dwPlatePages, {3, 3})));
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  // The archive, the queue, the common resources and the font set.
  CUiFontSet* MakeFonts(bool bGlyphs = true, uint32_t dwPlatePages = kNamePlatePages) {
    WriteFontArchive(bGlyphs, dwPlatePages);
    if (HasFatalFailure()) return nullptr;
    EXPECT_NE(CPrimQueue::Create(), nullptr);
    EXPECT_NE(CUiCommonResources::Create(), nullptr);
    CUiFontSet* pFonts = CUiFontSet::Create();
    EXPECT_NE(pFonts, nullptr);
    return pFonts;
  }
};

}  // namespace ui_test
