// The hub frame's work share: the terms the running instances' effects may spend in one
// update, shared by what each asked in its last one, and the cut work told on stderr.
#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/object/effect.h"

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

void CEffectHub::ShareNormalEffectWork() {
  // What each type's effects cut since the last frame: told once for each type.
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (pInstance == nullptr) continue;
      zeb2::S_EFFECT_WORK_CUTS cuts;
      Effect::VisitEffectObjectEffects(
          pInstance->m_pObject,
          [](zeb2::CEffect* pEffect, void* p) {
            auto* pCuts = static_cast<zeb2::S_EFFECT_WORK_CUTS*>(p);
            const zeb2::S_EFFECT_WORK_CUTS one = pEffect->CollectWorkCuts();
            pCuts->dwWhat |= one.dwWhat;
            pCuts->qwPieces += one.qwPieces;
            if (one.qwMostAsked > pCuts->qwMostAsked) pCuts->qwMostAsked = one.qwMostAsked;
            if (one.dwWhat != 0) pCuts->dwAllowance = one.dwAllowance;
          },
          &cuts);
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
  // The share: by what each running effect's updates ask.
  CEffectHubWorkShare share;
  auto forEachRunning = [&](auto&& f) {
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
      for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
        CNormalEffectObject* pInstance = m_appInstances[t][i];
        if (IsNormalEffectPlaying(pInstance)) f(pInstance->m_pObject);
      }
    }
  };
  forEachRunning([&](zeb2::CEffectObject* pObject) {
    Effect::VisitEffectObjectEffects(
        pObject,
        [](zeb2::CEffect* pEffect, void* p) { const zeb2::S_EFFECT_WORK_BUDGET& b = pEffect->GetWorkBudget();
          static_cast<CEffectHubWorkShare*>(p)->Add(CEffectHubWorkShare::Ask(b.Demand(), b.qwMost)); },
        &share);
  });
  share.Settle([&](auto&& ask) {
    forEachRunning([&](zeb2::CEffectObject* pObject) {
      auto* pAsk = &ask;
      Effect::VisitEffectObjectEffects(
          pObject,
          [](zeb2::CEffect* pEffect, void* p) {
            const zeb2::S_EFFECT_WORK_BUDGET& b = pEffect->GetWorkBudget();
            (*static_cast<std::remove_reference_t<decltype(ask)>*>(p))(CEffectHubWorkShare::Ask(b.Demand(), b.qwMost));
          },
          pAsk);
    });
  });
  forEachRunning([&](zeb2::CEffectObject* pObject) {
    Effect::VisitEffectObjectEffects(
        pObject,
        [](zeb2::CEffect* pEffect, void* p) {
          const zeb2::S_EFFECT_WORK_BUDGET& b = pEffect->GetWorkBudget();
          pEffect->SetWorkAllowance(static_cast<const CEffectHubWorkShare*>(p)->Allow(CEffectHubWorkShare::Ask(b.Demand(), b.qwMost)));
        },
        &share);
  });
}
