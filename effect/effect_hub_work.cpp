// The work the running instances' effects cut, told on stderr. (The frame's terms are
// shared in the hub's update, with its spawn tries.)
#include <cinttypes>
#include <cstdio>

#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"

using Effect::CNormalEffectObject;

namespace {

// The names of what a cut left out, in the order of the kEffectWorkCut* bits.
void DescribeCut(uint32_t dwWhat, char* pszOut, size_t nOut) {
  static const char* const kNames[] = {"whole updates", "particle steps", "spawn tries"};
  size_t n = 0;
  pszOut[0] = '\0';
  for (uint32_t i = 0; i < 3; ++i) {
    if ((dwWhat & (1u << i)) == 0) continue;
    const int w = std::snprintf(pszOut + n, nOut - n, "%s%s", n != 0 ? ", " : "", kNames[i]);
    if (w < 0 || static_cast<size_t>(w) >= nOut - n) break;
    n += static_cast<size_t>(w);
  }
}

}  // namespace

void CEffectHub::TellNormalEffectWorkCuts() {
  // What each type's effects cut since the last look, told once for each type; only when
  // some budget has begun to hold cuts since then.
  const uint32_t dwCuts = zeb2::EffectWorkCutsNoted();
  if (dwCuts == m_dwWorkCutsSeen) return;
  m_dwWorkCutsSeen = dwCuts;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (pInstance == nullptr) continue;
      zeb2::S_EFFECT_WORK_CUTS cuts;
      Effect::ForEachEffectObjectEffect(pInstance->m_pObject, [&](zeb2::CEffect& effect) {
        const zeb2::S_EFFECT_WORK_CUTS one = effect.CollectWorkCuts();
        cuts.dwWhat |= one.dwWhat;
        cuts.qwPieces += one.qwPieces;
        if (one.qwMostAsked > cuts.qwMostAsked) cuts.qwMostAsked = one.qwMostAsked;
        if (one.dwWhat != 0) cuts.dwAllowance = one.dwAllowance;
      });
      if (cuts.dwWhat == 0 || m_abWorkCutTold[t]) continue;
      m_abWorkCutTold[t] = true;
      char szWhat[64];
      DescribeCut(cuts.dwWhat, szWhat, sizeof szWhat);
      std::fprintf(stderr,
                   "effect type %u: work beyond its update's share cut (%s, %" PRIu64
                   " times): an update asked up to %" PRIu64 " terms and was allowed %u\n",
                   t, szWhat, cuts.qwPieces, cuts.qwMostAsked, cuts.dwAllowance);
      std::fflush(stderr);
    }
  }
}
