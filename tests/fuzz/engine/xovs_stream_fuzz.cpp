// "XOVS" stream files as the stream loader reads them: the input's bytes are a memory
// source opened at entry offset 0, read to the end of its data, sought to frames
// drawn from the input and read again, and asked for its information; the source must
// be given back (no hold left) after every run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound/streams/xol_str_file.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Enough PCM to cover anything a small input can hold, without letting one input run
// for long.
constexpr size_t kMaxPcmBytes = 32u << 20;

size_t ReadSome(CXolVorbisStrLoader& loader, size_t nLimit) {
  static uint8_t abyBuffer[4096];
  size_t nTotal = 0;
  while (nTotal < nLimit) {
    uint32_t dwBytes = sizeof abyBuffer;
    if (plat::FAILED(loader.Read(abyBuffer, &dwBytes)) || dwBytes == 0) break;
    fuzz::Require(dwBytes <= sizeof abyBuffer, "a read gave more than was asked");
    fuzz::Require(dwBytes % loader.GetBlockAlign() == 0, "a read gave part of a frame");
    nTotal += dwBytes;
  }
  return nTotal;
}

}  // namespace

// libvorbisfile 1.3.7 (Debian 12) loses a few bytes of its own when ov_open_callbacks
// fails part way through some damaged headers (its list of stream serial numbers); the
// loader cannot free them. Leaks in other code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > 0xFFFFFFFFu) return 0;
  // The source is a copy of exactly the input's bytes, so a read past it is seen.
  std::vector<uint8_t> bytes(pData, pData + nSize);
  CXolStrFile source;
  if (source.OpenMemory(bytes.empty() ? pData : bytes.data(), static_cast<uint32_t>(nSize)) != 0) return 0;
  {
    CXolVorbisStrLoader loader;
    if (plat::SUCCEEDED(loader.Open(&source, 0))) {
      const uint32_t dwTotal = loader.GetTotalSamples();
      fuzz::Require(dwTotal != 0, "an open stream without samples");
      fuzz::Require(loader.GetLoopStart() < dwTotal, "a loop start not below the total");
      fuzz::Require(loader.GetLoopBytes() <= loader.GetTotalBytes(), "a loop region larger than the stream");
      XolStreamInfo info{};
      loader.GetInfo(&info);
      fuzz::Require(info.dwTotalSamples == dwTotal && info.dwLastSample == dwTotal - 1, "info of another stream");
      ReadSome(loader, kMaxPcmBytes);
      for (size_t i = 0; i < 3; ++i) {
        const uint32_t dwFrame = fuzz::PeekU32(pData, nSize, nSize >= 16 ? nSize - 4 - 4 * i : 16 + 4 * i) % dwTotal;
        if (plat::SUCCEEDED(loader.Seek(dwFrame))) ReadSome(loader, 1u << 16);
      }
      loader.GetInfo(&info);
    }
    loader.Close();
  }
  fuzz::Require(source.GetHoldCount() == 0, "the loader kept a hold on its source");
  source.Close();
  return 0;
}
