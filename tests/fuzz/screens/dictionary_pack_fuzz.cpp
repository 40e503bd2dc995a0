// The dictionary's texture pack through the pictures that use it: the input is the
// texture file, packed into its archive block as "ui/dictionary_r.lzp" (file 39) beside
// the sample dictionary text (file 38). The screen's loader reads the pack, then every
// part of the dictionary that cuts a picture out of it through the dictionary atlas or
// takes one of its textures is set up, laid out and drawn over the sample text: the
// backdrop, the map plate on map records from first to last, the person panel on persons
// from first to last, the
// picture panel on every picture entry, the chronicle's page view on pages of every
// chapter, the
// link list's plate and the set list's rows; the primitive queue is flushed onto the
// device after each. The pack is then freed: the heap and the device's objects must be
// back where they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "screens/dictionary/dic_backdrop.h"
#include "screens/dictionary/dic_chronicle.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_map_plate.h"
#include "screens/dictionary/dic_panels.h"
#include "screens/dictionary/dic_set_page.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "tests/fuzz/screens/dictionary_set_page.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_dictionary.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/draw/prim_queue.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
const std::vector<uint8_t>* g_pText = nullptr;

// The queued primitives drawn onto the device, and nothing of them left bound.
void Flush() {
  if (g_pDevice->BeginScene(0xFF000000u, 1.0f)) {
    GetPrimQueue()->Flush();
    g_pDevice->EndScene();
  } else {
    GetPrimQueue()->Flush();
  }
  g_pDevice->SetVertexShader(nullptr);
  g_pDevice->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 8; ++i) g_pDevice->SetTexture(i, nullptr, false);
}

void DrawPictures() {
  static CDicBackdrop backdrop;
  backdrop.Start();
  for (uint32_t i = 0; i < 3; ++i) {
    backdrop.Step();
    backdrop.Update();
    backdrop.Draw();
  }
  Flush();

  static CDicMapPlate plate;
  for (uint32_t m = 0; m <= kDicMapCount; m += m < 3 || m + 3 >= kDicMapCount ? 1 : 7) {
    plate.SetEntry(m);
    plate.Layout(100.0f, 200.0f);
    plate.Draw();
  }
  Flush();

  static CDicPersonPanel person;
  person.Init(600.0f, 120.0f);
  person.Open(0);
  for (uint32_t n = 0; n <= kDicPersonCount; n += n + 2 >= kDicPersonCount ? 1 : 29) {
    person.SetPerson(n);
    person.StepState();
    person.Layout();
    person.Draw();
    Flush();
  }
  Flush();

  static CDicPicturePanel picture;
  picture.Init(600.0f, 120.0f);
  picture.Open(0);
  for (uint32_t n = 0; n <= kDicPictureCount; ++n) {
    picture.SetRecord(n);
    picture.StepState();
    picture.Layout();
    picture.Draw();
    Flush();
  }

  static CDicPageView view;
  view.Init();
  view.Open(0);
  for (uint32_t page = 0; page <= kDicPageCount; page += page + 2 >= kDicPageCount ? 1 : 11) {
    view.TurnTo(page);
    view.Step();
    view.Layout();
    view.Draw();
    Flush();
  }
  Flush();

  fuzz::S_DIC_SET_PAGE_PARTS& parts = fuzz::StartDictionarySetPage();
  CDicSetPage& sets = parts.sets;
  CDicList& links = parts.links;
  sets.m_dwCategory = 0;
  sets.m_dwFaction = 0;
  sets.Filter();
  sets.m_View.SetEntries(sets.m_adwEntry, sets.m_dwCount);
  sets.m_View.m_nState = CDicSetList::kShown;
  sets.CollectLinks();
  sets.m_View.Layout();
  sets.m_View.Draw();
  links.DrawPlate(0);
  Flush();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  g_pDevice = fuzz::UseDevice();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  fuzz::Require(CPrimQueue::Create() != nullptr, "no primitive queue");
  static const std::vector<uint8_t> text = tools::BuildSampleDictionary().Build();
  g_pText = &text;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > (size_t{8} << 20)) return 0;
  CLinkDataWriter writer;
  writer.SetPlain(kDictionaryFileId, *g_pText);
  writer.SetPlain(kDictionaryPackFileId, tools::PackUiTextureFile(std::span<const uint8_t>(pData, nSize)));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  CDictionaryData* pText = CDictionaryData::Create();
  fuzz::Require(pText != nullptr && pText->Load(), "the sample dictionary text did not load");
  if (LoadDictionaryTexturePack()) {
    fuzz::Require(GetDictionaryTexturePack() != nullptr, "a loaded pack without its textures");
    DrawPictures();
  }
  FreeDictionaryTexturePack();
  CDictionaryData::Destroy();
  GetLinkDataArchive()->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "the heap did not come back");
  fuzz::RequireResourcesBack(mark, "dictionary pack");
  return 0;
}
