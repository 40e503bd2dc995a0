// The actor model world: the pool of model entries the actors are drawn with. What the
// actor core asks of it: return an actor's (or a single) model entry, and draw an actor
// copy in a view. The model world itself is built with the actor drawing; tests give
// the actor core a double.
#pragma once

#include <cstdint>

class CActData;
class CModelObj;

class CActModelWorld {
 public:
  virtual ~CActModelWorld() = default;

  // Returns the actor's model entry (when it has one) to the pool and clears the link.
  virtual void ReleaseActorModel(CActData* pActor) = 0;
  // Returns one model entry to the pool.
  virtual void ReleaseModelObject(CModelObj* pObject) = 0;
  // Draws an actor copy in the view with the draw parameters (the afterimages pass
  // 0.0, 0, 1, 1).
  virtual void DrawActorCopy(CActData* pActor, uint32_t dwView, float fParam, uint32_t dwA, uint32_t dwB,
                             uint32_t dwC) = 0;
};
