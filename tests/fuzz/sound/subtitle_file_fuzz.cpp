// Bytes as the subtitle file: bound by the movie player, every movie's subtitles built
// (0 to 192) and 400 frames of their timing run on the subtitle layer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sound/movie/movie_player.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "ui/text/subtitle_layer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  CSubtitleLayer::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // An exact-size copy, so a read past its end is seen.
  std::unique_ptr<uint8_t[]> pCopy(new uint8_t[nSize > 0 ? nSize : 1]);
  if (nSize > 0) std::memcpy(pCopy.get(), pData, nSize);
  BindSubtitleFile(pCopy.get(), nSize);
  CMoviePlayer* pPlayer = GetMoviePlayer();
  for (uint32_t dwMovie = 0; dwMovie <= 192; ++dwMovie) {
    pPlayer->BuildSubtitles(dwMovie);
    for (int32_t nFrame = 0; nFrame < 400; ++nFrame) {
      pPlayer->UpdateSubtitles(nFrame);
      CSubtitleLayer::Update(GetSubtitleLayer());
    }
  }
  BindSubtitleFile(nullptr, 0);
  return 0;
}
