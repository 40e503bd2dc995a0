/*
 * Hashes check keys for the table of passed checks and numbers word lists, so that a list of any
 * length fits in one 32-bit field of a key.
 */
#include "engine/effect/element/effect_check_memo.h"

#include <functional>

namespace zeb2 {

size_t CEffectCheckMemo::SHash::operator()(const SKey& k) const {
  uint64_t h = std::hash<const void*>{}(k.p);
  auto mix = [&h](uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  mix(std::hash<const void*>{}(k.q));
  mix(uint64_t{k.dwCheck} << 32 | k.a);
  mix(uint64_t{k.b} << 32 | k.c);
  return static_cast<size_t>(h);
}

bool CEffectCheckMemo::Passed(const SKey& key, uint64_t* pAnswer) const {
  const auto it = m_Passed.find(key);
  if (it == m_Passed.end()) return false;
  if (pAnswer) *pAnswer = it->second;
  return true;
}

void CEffectCheckMemo::Pass(const SKey& key, uint64_t nAnswer) { m_Passed[key] = nAnswer; }

uint32_t CEffectCheckMemo::ListNumber(std::span<const uint32_t> words) {
  // The map's size is taken before the insertion, so new lists get 0, 1, 2 in turn and a list seen
  // before keeps its number.
  const auto [it, bNew] = m_Lists.try_emplace(std::vector<uint32_t>(words.begin(), words.end()),
                                              static_cast<uint32_t>(m_Lists.size()));
  (void)bNew;
  return it->second;
}

}  // namespace zeb2
