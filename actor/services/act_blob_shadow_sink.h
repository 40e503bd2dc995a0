// Where the visibility pass hands the blob shadows of a view: the actor manager's
// blob-shadow list implements it and the model world is given it. Without one no
// blob shadow is added.
#pragma once

#include <cstdint>

class CActData;
class CActItem;
struct CBullet;

class IActBlobShadowSink {
 public:
  virtual ~IActBlobShadowSink() = default;
  virtual void AddActorShadow(uint32_t dwView, CActData* pActor) = 0;
  virtual void AddItemShadow(uint32_t dwView, const CActItem* pItem) = 0;
  virtual void AddProjectileShadow(uint32_t dwView, const CBullet* pBullet) = 0;
};
