// The model and texture tables of the actors: unit, weapon and item models read from
// "_M1G" images into the battle view set's scene, texture sets from "GT1G" images on the
// graphics device, with the texture adjustments the loaders make (mip LOD bias,
// clamped addressing).
#pragma once

#include <cstdint>

#include "actor/resources/resource_mgr.h"
// The tables hold these types whole: users of a table need them complete.
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"

namespace zeb2 {
class CScene;
}  // namespace zeb2

// The scene the actors' models and motions are read into: the battle view set's.
zeb2::CScene* GetActResourceScene();

class CModelDataMgr final : public CResourceMgr<zeb2::CModelData> {
 public:
  static constexpr int8_t kNoPlayerModel = 72;

  // Reads a model into the battle view set's scene; null without that scene or when
  // the image does not load. An owned buffer goes back to the game heap either way.
  zeb2::CModelData* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nId) override;

  // Unit model numbers of the two players (kNoPlayerModel: none); used in the unit
  // model table only.
  int8_t m_acPlayerModel[2] = {kNoPlayerModel, kNoPlayerModel};
};

// Mip levels the texture reader drops: a display option Q of 1 or 2 gives Q + 2R, any
// other Q gives 2R, R being the reduced-detail flag (0 or 1).
uint32_t GetTextureDetail(uint32_t dwReduced, int32_t iOption);

class CTexContextMgr final : public CResourceMgr<zeb2::CDX9TexContext> {
 public:
  // Reads a texture set on the engine's graphics device with the detail above (the
  // option is the game data's texture detail); null without a device or when the
  // image does not load. An owned buffer goes back to the game heap either way.
  zeb2::CDX9TexContext* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nId) override;

  // Writes the bias into the mip LOD bias of every entry of every created set.
  void SetLodBias(float fBias);
  // The same for the set held under one id; false when none is.
  bool SetLodBias(int32_t nId, float fBias);

  uint8_t m_byReducedDetail = 0;
};

// Sets the U and V address modes (bits 0-3 and 4-7 of each entry's address word) of a
// texture set to 1, clamping; the rest of the word is kept. Null is ignored.
void ClampTextureSet(zeb2::CDX9TexContext* pSet);
// Writes the bias into the mip LOD bias of every entry of a texture set.
void SetTextureSetLodBias(zeb2::CDX9TexContext* pSet, float fBias);
