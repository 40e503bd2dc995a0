// The model world as the actor core sees it: counts the model entries that come back
// and records the actor-copy draws. The model world itself is built with the actor
// drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/scene/act_model_world.h"

class CModelWorldDouble final : public CActModelWorld {
 public:
  void ReleaseActorModel(CActData* pActor) override {
    if (pActor->m_pModelObj != nullptr) m_Released.push_back(pActor->m_pModelObj);
    pActor->m_pModelObj = nullptr;
  }
  void ReleaseModelObject(CModelObj* pObject) override { m_Released.push_back(pObject); }
  void DrawActorCopy(CActData* pActor, uint32_t dwView, float fParam, uint32_t dwA, uint32_t dwB,
                     uint32_t dwC) override {
    m_Draws.push_back({pActor, dwView, fParam, dwA, dwB, dwC});
  }

  struct S_DRAW {
    CActData* pActor;
    uint32_t dwView;
    float fParam;
    uint32_t dwA, dwB, dwC;
  };
  std::vector<CModelObj*> m_Released;
  std::vector<S_DRAW> m_Draws;
};

