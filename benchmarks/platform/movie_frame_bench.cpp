// One 1,280 x 720 movie frame decoded (WMV2), converted to blue-green-red rows and
// copied into the frame texture by the video texture renderer's DoRenderSample, on the
// headless device. Budget: 8 ms a frame on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/movie/movie_decoder.h"
#include "sound/movie/video_texture_renderer.h"
#include "tools/movie_writer.h"

namespace {

using zeb2::CDX9GraphicsDevice;
using zeb2::CDX9System;

// The two blocks, 8 MiB and 32 MiB, back the system object and the game heap, so both must stay
// allocated until everything built on them is gone.
constexpr size_t kMovieSystemBlockSize = 8u << 20;
constexpr size_t kMovieHeapSize = 32u << 20;

// The decoded picture handed to the renderer as the graph hands it.
class CPictureSample final : public plat::IMediaSample {
 public:
  // Keeps the address of the picture and no copy, so the vector must outlive the sample, and one
  // sample made before the loop shows whatever picture was decoded last.
  explicit CPictureSample(const std::vector<uint8_t>* pPicture) : m_pPicture(pPicture) {}
  plat::HRESULT QueryInterface(const plat::GUID&, void**) override { return plat::E_NOINTERFACE; }
  // The counts are constants because the sample lives on the stack: a caller's Release must never
  // delete it.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  // The address is asked of the vector on each call, so it stays right even if the vector has
  // moved its storage. The cast is there because the interface hands out a writable pointer.
  plat::HRESULT GetPointer(uint8_t** pp) override {
    *pp = const_cast<uint8_t*>(m_pPicture->data());
    return plat::S_OK;
  }
  int32_t GetSize() override { return static_cast<int32_t>(m_pPicture->size()); }
  int32_t GetActualDataLength() override { return GetSize(); }
  plat::HRESULT GetTime(plat::REFERENCE_TIME* pStart, plat::REFERENCE_TIME* pEnd) override {
    *pStart = *pEnd = 0;
    return plat::S_OK;
  }

 private:
  const std::vector<uint8_t>* m_pPicture;
};

// The movie is written, the heap and device are set up, and only then does the loop time decoding
// plus rendering. Failure and success share the teardown at the end.
void BM_MovieFrame720p(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tv_bench_movie_" + std::to_string(::getpid()) + ".wmv");
  tools::S_MOVIE_SPEC spec;
  spec.dwWidth = 1280;
  spec.dwHeight = 720;
  // With 60 frames in the movie, a long run reaches the end and rewinds about once in 60
  // iterations.
  spec.dwFrames = 60;
  tools::WriteMovieFile(path, spec);

  void* pBlock = std::aligned_alloc(4096, kMovieSystemBlockSize);
  void* pHeap = std::aligned_alloc(4096, kMovieHeapSize);
  CDX9System* pSystem = CDX9System::Create(pBlock, kMovieSystemBlockSize);
  GetGameHeap().LayRegion(pHeap, kMovieHeapSize);
  const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  zeb2::S_DX9_GD_CREATE_PARAM param =
      *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{1280, 720, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                         1280, 720, 0};
  plat::movie_detail::CMovieDecoder decoder;
  CVideoTextureRenderer* pRenderer = nullptr;
  // The tests run left to right and stop at the first failure, so the renderer is made only once
  // the device and movie are ready; otherwise pRenderer stays null for the teardown.
  if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true) || decoder.Open(path.string()) != plat::S_OK ||
      (pRenderer = CVideoTextureRenderer::Create()) == nullptr) {
    state.SkipWithError("no device, movie or renderer");
  } else {
    plat::VIDEOINFOHEADER info{};
    info.bmiHeader.biWidth = decoder.GetWidth();
    // A negative height marks the rows as stored top-down; a positive one would mean bottom-up.
    info.bmiHeader.biHeight = -decoder.GetHeight();
    info.bmiHeader.biBitCount = 24;
    plat::CMediaType type;
    type.majortype = plat::MEDIATYPE_Video;
    type.subtype = plat::MEDIASUBTYPE_RGB24;
    type.formattype = plat::FORMAT_VideoInfo;
    type.cbFormat = sizeof(info);
    type.pbFormat = reinterpret_cast<uint8_t*>(&info);
    pRenderer->SetMediaType(&type);
    CPictureSample sample(&decoder.GetPicture());
    for (auto _ : state) {
      plat::movie_detail::CMovieDecoder::EItem eItem = decoder.Next();
      // At the end there is no new picture, so the rewind is done off the clock and the first
      // frame decoded on it, which leaves one decode in every iteration.
      if (eItem == plat::movie_detail::CMovieDecoder::EItem::kEnd) {
        state.PauseTiming();
        decoder.Rewind();
        state.ResumeTiming();
        eItem = decoder.Next();
      }
      benchmark::DoNotOptimize(pRenderer->DoRenderSample(&sample));
    }
    state.SetItemsProcessed(state.iterations());
  }
  // Teardown runs in reverse: renderer, device, heap region, system, then the raw blocks beneath
  // them. The null checks serve the failed set-up.
  if (pRenderer != nullptr) pRenderer->Release();
  decoder.Close();
  if (pDevice != nullptr) pDevice->Release();
  GetGameHeap().ForgetRegion();
  while (CDX9System* p = CDX9System::GetInstance()) CDX9System::ReleaseResource(p);
  std::free(pHeap);
  std::free(pBlock);
  // The error_code overload reports a failed removal without throwing.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}
BENCHMARK(BM_MovieFrame720p)->Unit(benchmark::kMillisecond);

}  // namespace
