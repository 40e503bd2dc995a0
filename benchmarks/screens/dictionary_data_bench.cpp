// The dictionary data's Load of the sample file: the section checks, the chapter runs,
// the tabs and the 325-name exchange sort (about 53,000 bounded name compares). Its
// budget is 2 ms, since it runs inside the dictionary screen's first frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "screens/dictionary/dictionary_data.h"
#include "tools/sample/front/sample_dictionary.h"

namespace {

constexpr size_t kDictionaryBenchHeapSize = 4u << 20;

void BM_DictionaryDataLoadSample(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kDictionaryBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kDictionaryBenchHeapSize);
  const std::vector<uint8_t> abyFile = tools::BuildSampleDictionary().Build();
  CDictionaryData* pData = CDictionaryData::Create();
  if (pData == nullptr) {
    state.SkipWithError("no holder");
  } else {
    for (auto _ : state) {
      const bool bLoaded = pData->LoadImage(abyFile.data(), static_cast<uint32_t>(abyFile.size()));
      benchmark::DoNotOptimize(bLoaded);
      benchmark::DoNotOptimize(pData->GetPersonInNameOrder(0));
    }
  }
  CDictionaryData::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_DictionaryDataLoadSample)->Unit(benchmark::kMicrosecond);

}  // namespace
