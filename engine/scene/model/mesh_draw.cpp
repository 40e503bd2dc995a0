/*
 * Draws the records of one mesh-group entry and sets up what each needs: skinning palette,
 * material, textures, shader parameters, then geometry. Both public draw calls end in DrawEntry
 * and differ only in the pass word they give it. The primset's cache remembers what was last set,
 * and a change of shader makes palette, material and textures be sent again. The code also holds
 * the reference-counted per-instance streams and the copying of parameter values from model files
 * into a shader's block.
 */
#include "engine/scene/model/mesh_draw.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_param_block.h"
#include "engine/shader/shader_state_manager.h"

namespace zeb2 {

// --- extra streams ------------------------------------------------------------------------------

CModelExtraStreams* CModelExtraStreams::Create(IMemoryAllocator* pAllocator) {
  if (pAllocator == nullptr) return nullptr;
  // The allocator is handed to the object, which needs it again in Destroy to return this memory.
  void* pMemory = pAllocator->CallocAligned(sizeof(CModelExtraStreams), alignof(CModelExtraStreams));
  if (pMemory == nullptr) return nullptr;
  return new (pMemory) CModelExtraStreams(pAllocator);
}

void CModelExtraStreams::Destroy() {
  for (auto& set : aSets) {
    for (S_BUFFER& buffer : set) {
      CDX9System::ReleaseResource(buffer.pStream);
      buffer.pStream = nullptr;
    }
  }
  // Copied out first, because the member may not be read once the destructor has run.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CModelExtraStreams();
  pAllocator->Free(this);
}

void CModelExtraStreams::SetBuffer(uint32_t dwSet, uint32_t k, CDX9VertexStream* pStream, uint32_t dwStride) {
  if (dwSet >= kSetCount || k >= kMaxStreams) return;
  // The new reference is taken before the old one is dropped. Setting the stream a slot already
  // holds could otherwise destroy it in between.
  if (pStream != nullptr) CDX9System::AddRefResource(pStream);
  CDX9System::ReleaseResource(aSets[dwSet][k].pStream);
  aSets[dwSet][k] = S_BUFFER{pStream, dwStride};
}

// --- shader parameters from model files ---------------------------------------------------------

void SetShaderParameterFromItem(CShaderParamBlock* pBlock, uint32_t dwIndex, const S_MODEL_PARAM_ITEM& item) {
  // The block's own entry decides the type and element size, not the item. Nothing is written if
  // the entry or value is missing, or if the value is shorter than one element.
  const S_SHADER_PARAM_ENTRY* pEntry = pBlock != nullptr ? pBlock->GetEntry(dwIndex) : nullptr;
  if (pEntry == nullptr || item.pValue == nullptr) return;
  const uint32_t dwKind = pEntry->dwKind;
  const uint32_t dwSize = ShaderParamElementSize(dwKind);
  if (dwSize == 0 || item.dwValueSize < dwSize) return;
  const auto* pBytes = static_cast<const uint8_t*>(item.pValue);
  // The values sit in the file image without alignment; they are copied into an aligned
  // buffer a few elements at a time.
  alignas(16) uint8_t abyBuffer[1024];

  // A parameter that is not an array takes just the first element; wP1 and wP2 play no part.
  if (pEntry->dwElements == 0) {
    std::memcpy(abyBuffer, pBytes, dwSize);
    pBlock->SetValue(dwIndex, dwKind, abyBuffer);
    return;
  }
  const uint32_t dwFirst = item.head.wP1;
  // The count is cut to the whole elements the value holds: wP2 of 10 with 64 bytes of 16-byte
  // elements writes 4.
  const uint32_t dwCount = std::min<uint32_t>(item.head.wP2, item.dwValueSize / dwSize);
  // With 64-byte elements a chunk holds 16, so 40 of them go out as 16, 16 and 8, each starting
  // where the last one stopped.
  const uint32_t dwPerChunk = sizeof(abyBuffer) / dwSize;
  for (uint32_t dwDone = 0; dwDone < dwCount;) {
    const uint32_t n = std::min(dwCount - dwDone, dwPerChunk);
    std::memcpy(abyBuffer, pBytes + size_t{dwDone} * dwSize, size_t{n} * dwSize);
    const auto* pf = reinterpret_cast<const float*>(abyBuffer);
    const uint32_t dwAt = dwFirst + dwDone;
    switch (dwKind) {
      case kShaderParamFloat: pBlock->SetFloatElements(dwIndex, dwAt, n, pf); break;
      case kShaderParamFloat2: pBlock->SetFloat2Elements(dwIndex, dwAt, n, pf); break;
      case kShaderParamFloat3: pBlock->SetFloat3Elements(dwIndex, dwAt, n, pf); break;
      case kShaderParamFloat4: pBlock->SetVectorRange(dwIndex, dwAt, n, pf); break;
      case kShaderParamMatrix: pBlock->SetMatrixElements(dwIndex, dwAt, n, pf); break;
      // Booleans go through the integer setter, so each one is read as a 32-bit word.
      case kShaderParamInt:
      case kShaderParamBool:
        pBlock->SetIntArray(dwIndex, dwAt, n, reinterpret_cast<const int32_t*>(abyBuffer));
        break;
      default: return;
    }
    dwDone += n;
  }
}

namespace {

// The parameter an item names: with no name the hint's index as it stands, else the
// block's lookup from the hint.
int32_t FindItemParameter(const CShaderParamBlock* pBlock, const S_MODEL_PARAM_ITEM& item) {
  if (pBlock == nullptr) return -1;
  if (item.pszName == nullptr) {
    // Only the low byte is the index, and it must lie below the block's parameter count.
    const uint32_t dwIndex = item.head.wP0 & 0xFFu;
    return dwIndex < pBlock->GetParamCount() ? static_cast<int32_t>(dwIndex) : -1;
  }
  const int32_t nHandle = FindShaderParameter(pBlock, item.head.wP0, item.pszName);
  // The low byte of the handle is the parameter index, so 0x103 gives 3. Each failure becomes -1,
  // which the caller skips.
  return nHandle < 0 ? -1 : (nHandle & 0xFF);
}

}  // namespace

// --- drawing ------------------------------------------------------------------------------------

void CModelObject::DrawMeshes(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader) {
  DrawEntry(pSet, pDevice, pShader, 0);
}

// The pass word is the particle count of the cloth sheet the entry names, so a sheet of 200
// particles passes 200. It stays 0 when the entry names no sheet in the table, which makes the
// call equal to DrawMeshes.
void CModelObject::DrawMeshesWithPass(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader) {
  uint32_t dwPassWord = 0;
  if (pSet != nullptr && pSet->pEntry != nullptr && pModelData != nullptr) {
    const S_CLOTH_TABLES& cloth = pModelData->m_Cloth;
    const uint32_t dwSheet = pSet->pEntry->dwSheet;
    if (dwSheet < cloth.dwSheetCount) dwPassWord = cloth.pSheets[dwSheet].rec.dwParticleCount;
  }
  DrawEntry(pSet, pDevice, pShader, dwPassWord);
}

// The steps for a record have a fixed order: the shader variant is chosen before anything is bound
// to it, and changes are committed before the draw calls. If a required pointer is missing,
// nothing is drawn and the cache is left alone.
void CModelObject::DrawEntry(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader, uint32_t dwPassWord) {
  if (pSet == nullptr || pSet->pEntry == nullptr || pSet->pState == nullptr || pSet->pCache == nullptr ||
      pDevice == nullptr || pShader == nullptr || pModelData == nullptr) {
    return;
  }
  const S_MODEL_LAYER_ENTRY& entry = *pSet->pEntry;
  const S_SG_PRIMSET_DRAW_STATE* pState = pSet->pState;
  // The cache lies outside this call, so its pointers may come from an earlier draw. Whoever
  // changes the device or shader state by other means must reset the matching fields.
  S_MESH_DRAW_CACHE& cache = *pSet->pCache;
  const CModelData& data = *pModelData;
  const S_MODEL_MESH_GROUP* pGroup = GetGroup();
  CShaderStateManager* pManager = pShader->GetStateManager();
  CShaderParamBlock* pTransform = pManager != nullptr ? pManager->GetTransformBlock() : nullptr;
  // Matrices given with the draw state take precedence over the object's own; the same holds for
  // the parent's below.
  const S_MATRIX44* pNodes = pState->pMatrices != nullptr ? pState->pMatrices : pNodeMatrices;
  const S_MATRIX44* pParentNodes =
      pState->pParentMatrices != nullptr ? pState->pParentMatrices : (pParent != nullptr ? pParent->pNodeMatrices : nullptr);

  // 1. Per-instance streams.
  if ((pState->wFlags & S_SG_PRIMSET_DRAW_STATE::kFlagExtraStreams) != 0 && pExtraStreams != nullptr &&
      pExtraStreams->bySet < CModelExtraStreams::kSetCount) {
    const CModelExtraStreams& streams = *pExtraStreams;
    const uint32_t n = std::min(streams.dwCount, CModelExtraStreams::kMaxStreams);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t dwStream = streams.adwStreamNumbers[k];
      if (dwStream >= CDX9GraphicsDevice::kMaxStreams) continue;
      const CModelExtraStreams::S_BUFFER& buffer = streams.aSets[streams.bySet][k];
      // The offset starts the stream at the first instance to draw: instance 10 with a stride of
      // 64 begins at byte 640.
      pDevice->SetStreamSource(dwStream, buffer.pStream, buffer.dwStride, uint32_t{pState->wInstanceStart} * buffer.dwStride);
    }
  }

  // 2. The entry's palettes in the palette output, when there is one. Its room is the
  // group's palette total; the cursor never runs past it.
  const uint8_t* pCursor = nullptr;
  const uint8_t* pOutputEnd = nullptr;
  // With base 4 and total 10 the cursor starts at matrix 4 and has room for 6. If the base lies
  // beyond the total, the cursor stays null and the matrices are computed below instead.
  if (pState->pOutput != nullptr && pGroup != nullptr && entry.dwBasePalette <= pGroup->dwPaletteTotal) {
    const auto* pOutput = static_cast<const uint8_t*>(pState->pOutput);
    pCursor = pOutput + size_t{entry.dwBasePalette} * kPaletteMatrixBytes;
    pOutputEnd = pOutput + size_t{pGroup->dwPaletteTotal} * kPaletteMatrixBytes;
  }

  for (uint32_t r = 0; r < entry.dwCount; ++r) {
    const uint32_t dwRecord = entry.pdwDrawRecords[r];
    if (dwRecord >= data.m_DrawRecords.dwCount) continue;
    const S_MODEL_DRAW_RECORD& record = data.m_DrawRecords[dwRecord];
    const S_M1G_DRAW_RECORD& rec = record.rec;

    // a. Skinning variant and bone palette.
    const S_MODEL_PALETTE* pPalette =
        rec.dwPalette < data.m_Palettes.dwCount ? &data.m_Palettes[rec.dwPalette] : nullptr;
    // A palette index outside the table gives 0 bones, so the record is drawn with the unskinned
    // variant; a longer palette is cut to what the shader can take.
    uint32_t n = pPalette != nullptr ? std::min(pPalette->dwCount, CShaderStateManager::kPaletteMatrices) : 0;
    if ((rec.dwFlags & kDrawFlagNoPalette) != 0) n = 0;
    // This runs for every record, cached or not. It resets the palette binding, so it has to come
    // before the binding code below.
    pShader->RequireKey2(rec.dwShaderKey, n, true, dwPassWord);
    if (n != 0 && pManager != nullptr) {
      // All three must match: another instance has other node matrices, and another shader has not
      // received these rows. pLastShader is updated at the very end of a record, so each step
      // still sees the previous record's shader.
      const bool bCached = cache.pLastInstance == pState && cache.pLastPalette == pPalette && cache.pLastShader == pShader;
      const uint32_t dwBytes = n * kPaletteMatrixBytes;
      bool bBound = true;
      if (pCursor != nullptr) {
        if (bCached) {
          // The rows were sent with the previous record; only the binding the skinning
          // requirement reset is restored.
          if (cache.pLastPaletteRows != nullptr) {
            pTransform->BindArrayKind2(CShaderStateManager::kTransformML2W, const_cast<void*>(cache.pLastPaletteRows), dwBytes);
          }
        } else if (static_cast<size_t>(pOutputEnd - pCursor) >= dwBytes) {
          // The rows are bound in place and not computed here, so the output must already hold
          // them in record order. The cursor moves only on a cache miss: starting from an empty
          // cache, records with palettes A, A, B use two stretches, not three.
          pTransform->BindArrayKind2(CShaderStateManager::kTransformML2W, const_cast<uint8_t*>(pCursor), dwBytes);
          // Each matrix is three rows, so 20 bones mark 60 rows.
          pTransform->MarkArrayRangeDirty(CShaderStateManager::kTransformML2W, 0, 3 * n);
          cache.pLastPaletteRows = pCursor;
          pCursor += dwBytes;
        } else {
          // An output without room for this palette binds nothing; nothing is cached.
          bBound = false;
        }
      } else if (!bCached) {
        pManager->UploadBoneMatrices(0, n);
        for (uint32_t k = 0; k < n; ++k) {
          S_MATRIX44 m;
          // Without an output, each matrix is built here from the current node matrices, so those
          // must be up to date before the draw.
          ComputePaletteMatrix(pPalette->pItems[k], pNodes, pParentNodes, &m);
          pManager->SetBonePaletteMatrix(k, m);
        }
        // Null records that no output rows are bound, so a later cached record with an output does
        // not rebind stale ones.
        cache.pLastPaletteRows = nullptr;
      }
      // A palette that found no room is stored as null. The next record that uses it then tries
      // again instead of counting as cached.
      cache.pLastPalette = bBound ? pPalette : nullptr;
      cache.pLastInstance = bBound ? pState : nullptr;
    }

    // b. Material: this model's, or the parent model's.
    const CModelData* pMaterialData = (rec.dwFlags & kDrawFlagOwnMaterial) != 0
                                          ? &data
                                          : (pParent != nullptr ? pParent->pModelData : nullptr);
    // If there is no such material, or no parent to take it from, the shader keeps the one set
    // before and the cache still describes it.
    if (pMaterialData != nullptr && rec.dwMaterial < pMaterialData->m_Materials.dwCount) {
      const S_MODEL_MATERIAL* pMaterial = &pMaterialData->m_Materials[rec.dwMaterial];
      if (pMaterial != cache.pLastMaterial || pShader != cache.pLastShader) {
        S_VECTOR4 aColours[4];
        // The first 16 words of the material are the four colour vectors; copying them gives the
        // floats their proper type and alignment.
        std::memcpy(aColours, pMaterial->adwWords, sizeof(aColours));
        pShader->RequireKey3(pMaterial->adwWords[S_MODEL_MATERIAL::kShaderKeyWord], aColours);
        cache.pLastMaterial = pMaterial;
      }
    }

    // c. Texture set, texture list and texture base.
    const S_MODEL_TEXTURE_SET* pTextureSet =
        rec.dwTextureSet < data.m_TextureSets.dwCount ? &data.m_TextureSets[rec.dwTextureSet] : nullptr;
    // The list and base are compared too, since the same texture set can lead to other textures
    // when either changes.
    if (pTextureSet != cache.pLastTextureSet || pTextureList != cache.pLastTextureList ||
        dwTextureBase != cache.dwLastTextureBase || pShader != cache.pLastShader) {
      // The file record is copied byte for byte into the shader's type, so the two must stay the
      // same size.
      static_assert(sizeof(S_MODEL_TEXTURE_SET) == sizeof(S_SHADER_INPUT_DESC));
      S_SHADER_INPUT_DESC desc;
      if (pTextureSet != nullptr) std::memcpy(&desc, pTextureSet, sizeof(desc));
      pShader->SetTextureStageBlock(pTextureSet != nullptr ? &desc : nullptr, pTextureList, dwTextureBase);
      cache.pLastTextureSet = pTextureSet;
      cache.pLastTextureList = pTextureList;
      cache.dwLastTextureBase = dwTextureBase;
    }

    // d. The record's shader parameters.
    if (rec.dwParamList < data.m_ParamLists.dwCount) {
      // Parameters are applied for each record without caching. Within a list, a later item for
      // the same parameter overwrites an earlier one.
      const S_MODEL_TABLE<S_MODEL_PARAM_ITEM>& list = data.m_ParamLists[rec.dwParamList];
      for (const S_MODEL_PARAM_ITEM& item : list) {
        if (item.head.wKind == 0) {
          CShaderParamBlock* pBlock = pShader->GetParamBlock();
          const int32_t nIndex = FindItemParameter(pBlock, item);
          if (nIndex >= 0) SetShaderParameterFromItem(pBlock, static_cast<uint32_t>(nIndex), item);
        } else if (item.head.wKind == 1) {
          // For kind 1 the value and name pointers are passed on as plain integers, without being
          // read here. Items of other kinds are ignored.
          pShader->HandleRequest(item.head.wP0, reinterpret_cast<uintptr_t>(item.pValue),
                                 reinterpret_cast<uintptr_t>(item.pszName));
        }
      }
    }

    // e. Send what changed.
    pShader->CommitChanges();

    // f. Geometry. Buffers kept as heap data (no device objects) have nothing to draw.
    const S_MODEL_DECLARATION& decl = data.m_Declarations[rec.dwDeclaration];
    const S_MODEL_INDEX_BUFFER& indices = data.m_IndexBuffers[rec.dwIndexBuffer];
    if (decl.pDecl != nullptr && indices.pStream != nullptr) {
      pDevice->SetVertexDeclaration(decl.pDecl);
      pDevice->SetIndexStream(indices.pStream);
      // Buffer k goes to stream k and replaces what was there. With 2 buffers, streams 0 and 1 are
      // taken, so a per-instance stream set in step 1 lasts only on number 2 or above.
      const uint32_t dwBuffers = std::min(decl.dwBufferCount, CDX9GraphicsDevice::kMaxStreams);
      for (uint32_t k = 0; k < dwBuffers; ++k) {
        const S_MODEL_VERTEX_BUFFER& vb = data.m_VertexBuffers[decl.pdwBuffers[k]];
        pDevice->SetStreamSource(k, vb.pStream, vb.dwStride, 0);
      }
      for (uint32_t c = 0; c < rec.dwCallCount; ++c) {
        const S_M1G_DRAW_CALL& call = record.pCalls[c];
        if (pExtraStreams != nullptr) {
          pDevice->DrawInstanced(call.dwKind, pState->wInstanceCount);
        } else {
          pDevice->DrawIndexedPrimitive(call.dwKind, call.dwMinIndex, call.dwVertexCount, call.dwStartIndex,
                                        call.dwIndexCount);
        }
      }
    }

    // g.
    cache.pLastShader = pShader;
  }
}

}  // namespace zeb2
