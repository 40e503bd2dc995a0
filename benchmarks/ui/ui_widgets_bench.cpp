// One frame of a menu screen's widgets (budget 30 us): a shown 9-item command menu with
// a moving cursor, a 10-row list plate of 20 items that keeps scrolling and 128 drifting
// particles, each updated, laid out and queued; the queue is then emptied without a device (the flush
// is the primitive queue's own benchmark). Without common resources the builders do
// the same arithmetic on primitives without textures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/list_plate.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_particle_emitter.h"

namespace {

constexpr size_t kWidgetsBenchHeapSize = 4u << 20;

struct SWidgetsBenchScreen {
  CCommand menu;
  CListPlate plate;
  CUiParticleEmitter particles;
  int32_t nMenuCursor = 0;
  int32_t nPlateStep = 1;

  void SetUp() {
    menu.Setup(nullptr, &g_UiAtlas[168], &g_UiAtlas[169], 9, 0.0f);
    menu.m_nItemCount = CCommand::kMaxItems;
    for (int32_t i = 0; i < CCommand::kMaxItems; ++i) {
      menu.m_aItem[i].m_nId = i;
      menu.m_aItem[i].m_byEnabled = 1;
      menu.m_aItem[i].m_fHighlightWidth = 240.0f;
    }
    menu.m_nState = kMenuOpening;
    while (menu.m_nState != kMenuShown) menu.Update();
    menu.SetCursor(0, 0);

    plate.InitRows();
    plate.Setup(0, 20, 10, 480.0f, 0, 560.0f, 160.0f);
    plate.m_nState = kMenuShown;
    plate.SetCursor(9);

    S_UI_PARTICLE_PARAMS params{};
    params.m_nCount = CUiParticleEmitter::kMaxParticles;
    params.m_fScaleX = params.m_fScaleY = 1.0f;
    params.m_nFadeInFrames = 20;
    params.m_nFadeOutFrames = 30;
    params.m_dwFlags = kParticlePicturesA | kParticlePicturesB;
    const float afPathA[4] = {0.0f, 720.0f, 400.0f, 0.0f};
    const float afPathB[4] = {880.0f, 720.0f, 1280.0f, 0.0f};
    for (int i = 0; i < 4; ++i) params.m_afPathA[i] = afPathA[i], params.m_afPathB[i] = afPathB[i];
    params.m_fSizeFactorStart = 1.0f;
    params.m_fSizeFactorEnd = 0.25f;
    const uint8_t abyLow[4] = {160, 160, 200, 96};
    const uint8_t abyHigh[4] = {255, 255, 255, 255};
    for (int i = 0; i < 4; ++i) params.m_abyColourLow[i] = abyLow[i], params.m_abyColourHigh[i] = abyHigh[i];
    params.m_fSizeLow = 8.0f;
    params.m_fSizeHigh = 32.0f;
    params.m_nLifeLow = 90;
    params.m_nLifeHigh = 240;
    params.m_nTwinkleLow = 8;
    params.m_nTwinkleHigh = 30;
    particles.Setup(params);
  }

  // One frame: the owner's input (a cursor move every 8 frames on the menu; on the
  // plate one past the visible rows whenever a scroll is over), then update, layout and
  // queue.
  void Frame(uint32_t dwFrame) {
    if (dwFrame % 8 == 0) menu.SetCursor(0, nMenuCursor = (nMenuCursor + 1) % CCommand::kMaxItems);
    if (plate.m_nState == kMenuShown) {
      int32_t nNext = nPlateStep > 0 ? plate.m_nTop + 10 : plate.m_nTop - 1;
      if (nNext < 0 || nNext >= 20) {
        nPlateStep = -nPlateStep;
        nNext = nPlateStep > 0 ? plate.m_nTop + 10 : plate.m_nTop - 1;
      }
      plate.SetCursor(nNext);
    }
    menu.Update();
    plate.Update();
    particles.Update();
    menu.Draw();
    plate.Draw();
    GetPrimQueue()->AddRange(particles.GetSpriteRun(), particles.GetSpriteRunBytes());
  }

  static constexpr int32_t kMenuOpening = 0;
  static constexpr int32_t kMenuShown = 2;
};

void BM_MenuScreenWidgetsFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kWidgetsBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kWidgetsBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  auto* pScreen = new SWidgetsBenchScreen;
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    pScreen->SetUp();
    uint32_t dwFrame = 0;
    for (auto _ : state) {
      pScreen->Frame(dwFrame++);
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
    }
  }
  delete pScreen;
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_MenuScreenWidgetsFrame);

}  // namespace
