// Drawing one layer entry of a model instance with one shader: per draw record the
// shader's skinning and material variants are matched, the bone palette, material,
// texture set and the record's shader parameters are bound, the shader commits and the
// device draws. What was bound last is remembered in the draw cache so that records
// drawn one after another with the same inputs send nothing again.
#pragma once

#include <cstdint>

#include "engine/system/resource.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"

namespace zeb2 {

class CDX9VertexStream;
class CModelObject;
class CShader;
class CShaderParamBlock;
class IMemoryAllocator;

// Vertex streams a model object adds to its own when drawing (per-instance data): up to
// four stream numbers and, per set, the buffer bound to each of them; the set byte picks
// the set (the owner fills one set while the other is drawn).
class CModelExtraStreams final : public CResource {
 public:
  static constexpr uint32_t kMaxStreams = 4;
  static constexpr uint32_t kSetCount = 2;

  struct S_BUFFER {
    CDX9VertexStream* pStream;  // counted
    uint32_t dwStride;
  };

  // A zeroed object from the allocator holding one reference; null when it fails.
  static CModelExtraStreams* Create(IMemoryAllocator* pAllocator);
  // Releases the buffers and returns the memory.
  void Destroy() override;

  // Buffer k of a set (a reference is taken; the previous one is released). Out of
  // range set or k: nothing.
  void SetBuffer(uint32_t dwSet, uint32_t k, CDX9VertexStream* pStream, uint32_t dwStride);

  uint32_t adwStreamNumbers[kMaxStreams] = {};
  uint32_t dwCount = 0;
  S_BUFFER aSets[kSetCount][kMaxStreams] = {};
  uint8_t bySet = 0;

 private:
  explicit CModelExtraStreams(IMemoryAllocator* pAllocator) : m_pAllocator(pAllocator) {}
  ~CModelExtraStreams() override = default;

  IMemoryAllocator* m_pAllocator;
};

// The instance record of a primitive set: what one drawing of a model object uses.
struct S_SG_PRIMSET_DRAW_STATE {
  // Flag: bind the model object's extra streams before drawing.
  static constexpr uint16_t kFlagExtraStreams = 0x8000;

  const S_MATRIX44* pMatrices;        // own node matrices
  const S_MATRIX44* pParentMatrices;  // the parent's node matrices, or null
  void* pOutput;                      // palette output; null: the palette is built here
  const float* pColour;               // modulation colour, or null
  uint16_t wFlags;
  int16_t nKeyOffset;
  uint16_t wInstanceCount;  // instances of an instanced draw
  uint16_t wInstanceStart;  // vertex offset into the extra streams
  CModelObject* pModel;
};

// What the last records drawn bound; cleared (Reset) when a new shader run starts.
struct S_MESH_DRAW_CACHE {
  const S_SG_PRIMSET_DRAW_STATE* pLastInstance = nullptr;
  const S_MODEL_PALETTE* pLastPalette = nullptr;
  const S_MODEL_MATERIAL* pLastMaterial = nullptr;
  const S_MODEL_TEXTURE_SET* pLastTextureSet = nullptr;
  const CDX9TexContext* pLastTextureList = nullptr;
  const CShader* pLastShader = nullptr;
  uint32_t dwLastTextureBase = 0xFFFFFFFFu;
  // Where the cached palette's rows are (the palette output, or null for the state
  // manager's own palette).
  const void* pLastPaletteRows = nullptr;

  void Reset() { *this = S_MESH_DRAW_CACHE{}; }
};

// One layer entry of a model object to draw, with its instance record and the cache.
struct S_SG_PRIMSET {
  const S_MODEL_LAYER_ENTRY* pEntry;
  const S_SG_PRIMSET_DRAW_STATE* pState;
  S_MESH_DRAW_CACHE* pCache;
};

// Sets one parameter of a block from a model file's parameter item: the value bytes as
// the parameter's kind; for an array parameter p1 is the first element and p2 the
// element count. Values shorter than the parameter need are cut to whole elements;
// nothing is set when not one element is there.
void SetShaderParameterFromItem(CShaderParamBlock* pBlock, uint32_t dwIndex, const S_MODEL_PARAM_ITEM& item);

}  // namespace zeb2
