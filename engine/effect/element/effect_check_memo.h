// What the load check of one particle-system image keeps while it walks the image, so
// that the walk stays near-linear in the image's size however its records name one
// another: the checks that passed (a record that many references name, such as a shared
// track, a stream many spawn links name or a child unit a group lists again, is walked
// once for each set of terms its check depends on) and sorted sets of records that the
// references are looked up in.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ranges>
#include <span>
#include <unordered_map>
#include <vector>

namespace zeb2 {

// A set of records of one image, sorted once and asked by binary search.
class CEffectRecordSet {
 public:
  CEffectRecordSet() = default;
  // Any range of record addresses (a list, a table's targets, a few in an array).
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_value_t<R>, const uint8_t*>
  CEffectRecordSet(const R& records) : m_Sorted(std::ranges::begin(records), std::ranges::end(records)) {
    std::sort(m_Sorted.begin(), m_Sorted.end());
    m_Sorted.erase(std::unique(m_Sorted.begin(), m_Sorted.end()), m_Sorted.end());
  }
  bool Contains(const uint8_t* p) const { return std::binary_search(m_Sorted.begin(), m_Sorted.end(), p); }
  // The distinct records, in address order.
  std::span<const uint8_t* const> Records() const { return m_Sorted; }

 private:
  std::vector<const uint8_t*> m_Sorted;
};

// The checks of one image that passed, by the record checked and the terms the answer
// depends on. Only passes are kept: a check that refuses refuses the whole image.
class CEffectCheckMemo {
 public:
  enum ECheck : uint32_t {
    kExpression,    // a stream of a family (a: the family); answer: its words
    kTrack,         // a track (a: target size, b: context size, c: the kept spans' list)
    kValueSource,   // a value-source tree (a: context size)
    kVectorSource,  // a vector source (q: the image its groups name)
    kUnit,          // a unit (a: the groups it lies in)
    kIntegrator,    // a motion tree (q: the image, a: particle size); answer: the attributes it reads
  };
  struct SKey {
    const void* p;
    const void* q;
    uint32_t dwCheck;
    uint32_t a, b, c;
    bool operator==(const SKey&) const = default;
  };

  // True when the check passed before; its answer to *pAnswer when given.
  bool Passed(const SKey& key, uint64_t* pAnswer = nullptr) const;
  void Pass(const SKey& key, uint64_t nAnswer = 0);
  // A number naming a list of words: equal lists get one number.
  uint32_t ListNumber(std::span<const uint32_t> words);

 private:
  struct SHash {
    size_t operator()(const SKey& k) const;
  };
  std::unordered_map<SKey, uint64_t, SHash> m_Passed;
  std::map<std::vector<uint32_t>, uint32_t> m_Lists;
};

}  // namespace zeb2
