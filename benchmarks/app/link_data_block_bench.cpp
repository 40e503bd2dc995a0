// Throughput of the compressed-block decoder on literal-, match- and fill-heavy
// blocks of 1 MiB output, against memcpy of the same output size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "app/archive/link_data_block.h"
#include "tools/block_codec.h"

namespace {

// Builds three kinds of compressed block and times their decoding. Each BM_Decode function makes
// its block once and passes it to DecodeBenchmark, which times a decode and then a memcpy in every
// iteration. All blocks unpack to kOutputSize bytes, so the rates compare directly; BM_Memcpy
// times the copy alone.
constexpr size_t kOutputSize = size_t(1) << 20;

std::vector<uint8_t> LiteralHeavyBlock() {
  std::mt19937 rng(1);
  std::vector<uint8_t> aby(kOutputSize);
  for (auto& b : aby) {
    b = uint8_t(rng());
  }
  return CompressLinkDataBlock(aby);
}

// Random matches of every length and distance after a 2 KiB literal start.
std::vector<uint8_t> MatchHeavyBlock() {
  std::mt19937 rng(2);
  CLinkDataBlockWriter writer;
  // The seed is as long as the greatest distance, so even the first match can only reach back into
  // bytes already produced.
  std::vector<uint8_t> abySeed(kLinkDataBlockMaxDistance);
  for (auto& b : abySeed) {
    b = uint8_t(rng());
  }
  writer.WriteLiteral(abySeed);
  // Stops while the longest possible match would still fit, so the output cannot pass kOutputSize.
  // The seed's first bytes then fill the gap, which must not be longer than the seed.
  while (writer.GetProducedSize() + kLinkDataBlockMaxMatch <= kOutputSize) {
    writer.WriteMatch(1 + rng() % kLinkDataBlockMaxDistance, kLinkDataBlockMinMatch + rng() % 16);
  }
  writer.WriteLiteral(std::span(abySeed).first(kOutputSize - writer.GetProducedSize()));
  return writer.Finish();
}

// Fills of 4 to 1,027 bytes.
std::vector<uint8_t> FillHeavyBlock() {
  std::mt19937 rng(3);
  CLinkDataBlockWriter writer;
  // 1027 is the longest fill drawn below, so the loop leaves a rest of 0 to 1026 bytes.
  while (writer.GetProducedSize() + 1027 <= kOutputSize) {
    writer.WriteFill(uint8_t(rng()), kLinkDataBlockMinFill + rng() % 1024);
  }
  const uint32_t dwRest = uint32_t(kOutputSize - writer.GetProducedSize());
  // A rest shorter than the smallest fill cannot be written as one: 3 bytes go out as literal
  // zeros, 500 as a fill.
  if (dwRest >= kLinkDataBlockMinFill) {
    writer.WriteFill(0, dwRest);
  } else {
    const std::vector<uint8_t> abyRest(dwRest, 0);
    writer.WriteLiteral(abyRest);
  }
  return writer.Finish();
}

void DecodeBenchmark(benchmark::State& state, const std::vector<uint8_t>& abyBlock) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> abyOutput(kOutputSize);
  std::vector<uint8_t> abyCopy(kOutputSize);
  double dDecodeSeconds = 0;
  double dCopySeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const ELinkDataBlockResult eResult =
        DecompressLinkDataBlock(abyBlock.data(), abyBlock.size(), abyOutput.data(), abyOutput.size());
    benchmark::DoNotOptimize(eResult);
    // Makes the compiler treat the output as read, so the decoder's writes are finished before t1
    // is taken.
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(abyCopy.data(), abyOutput.data(), kOutputSize);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    if (eResult != ELinkDataBlockResult::Ok) {
      state.SkipWithError("block did not decode");
      break;
    }
    const double dDecode = std::chrono::duration<double>(t1 - t0).count();
    dDecodeSeconds += dDecode;
    dCopySeconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the decode counts as the iteration's time; the copy shows up in the counters alone.
    state.SetIterationTime(dDecode);
  }
  const double dMegabytes = double(state.iterations()) * double(kOutputSize) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputSize));
  state.counters["stream_bytes"] = double(abyBlock.size());
  // Both sums stay 0 if the first decode fails, and the divisions are then skipped.
  if (dDecodeSeconds > 0 && dCopySeconds > 0) {
    state.counters["decode_MBps"] = dMegabytes / dDecodeSeconds;
    state.counters["memcpy_MBps"] = dMegabytes / dCopySeconds;
    // Decoder throughput as a share of memcpy's on the same output size.
    state.counters["vs_memcpy"] = dCopySeconds / dDecodeSeconds;
  }
}

void BM_DecodeLiteralHeavy(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count, and the block need not be rebuilt.
  static const std::vector<uint8_t> abyBlock = LiteralHeavyBlock();
  DecodeBenchmark(state, abyBlock);
}
void BM_DecodeMatchHeavy(benchmark::State& state) {
  static const std::vector<uint8_t> abyBlock = MatchHeavyBlock();
  DecodeBenchmark(state, abyBlock);
}
void BM_DecodeFillHeavy(benchmark::State& state) {
  static const std::vector<uint8_t> abyBlock = FillHeavyBlock();
  DecodeBenchmark(state, abyBlock);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> abySource(kOutputSize, 1);
  std::vector<uint8_t> abyTarget(kOutputSize);
  for (auto _ : state) {
    std::memcpy(abyTarget.data(), abySource.data(), kOutputSize);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputSize));
}

}  // namespace

// Manual time makes the library use the value from SetIterationTime, which leaves out the memcpy
// in the same loop.
BENCHMARK(BM_DecodeLiteralHeavy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeMatchHeavy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFillHeavy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
