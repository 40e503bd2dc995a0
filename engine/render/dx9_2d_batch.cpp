#include "engine/render/dx9_2d_batch.h"

namespace zeb2 {

namespace {

constexpr plat::D3DVERTEXELEMENT9 kPreTransformedElements[] = {
    {0, 0, plat::D3DDECLTYPE_FLOAT4, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, plat::D3DDECLTYPE_D3DCOLOR, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, plat::D3DDECLTYPE_FLOAT2, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_TEXCOORD, 0},
    plat::D3DDECL_END(),
};

constexpr plat::D3DVERTEXELEMENT9 kUntransformedElements[] = {
    {0, 0, plat::D3DDECLTYPE_FLOAT3, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 12, plat::D3DDECLTYPE_FLOAT1, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 16, plat::D3DDECLTYPE_D3DCOLOR, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, plat::D3DDECLTYPE_FLOAT2, plat::D3DDECLMETHOD_DEFAULT, plat::D3DDECLUSAGE_TEXCOORD, 0},
    plat::D3DDECL_END(),
};

template <typename T>
void ReleaseObject(T*& pObject) {
  if (pObject != nullptr) {
    pObject->Release();
    pObject = nullptr;
  }
}

}  // namespace

bool S_DX9_GD_2D_BATCH::CreateResources(plat::IGfxDevice* pDevice) {
  if (pDevice == nullptr) return false;
  if (plat::GfxFailed(pDevice->CreateVertexDeclaration(kPreTransformedElements, &pDeclPreTransformed))) {
    pDeclPreTransformed = nullptr;
    return false;
  }
  if (plat::GfxFailed(pDevice->CreateVertexDeclaration(kUntransformedElements, &pDeclUntransformed))) {
    pDeclUntransformed = nullptr;
    return false;
  }
  if (plat::GfxFailed(pDevice->CreateVertexBuffer(kVertexCapacity * sizeof(S_DX9_GD_2D_VERTEX),
                                                  plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY, 0,
                                                  plat::D3DPOOL_DEFAULT, &pVertexBuffer, nullptr))) {
    pVertexBuffer = nullptr;
    return false;
  }
  if (plat::GfxFailed(pDevice->CreateIndexBuffer(kIndexCapacity * sizeof(uint16_t),
                                                 plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY,
                                                 plat::D3DFMT_INDEX16, plat::D3DPOOL_DEFAULT, &pIndexBuffer,
                                                 nullptr))) {
    pIndexBuffer = nullptr;
    return false;
  }
  return true;
}

void S_DX9_GD_2D_BATCH::Release() {
  Unlock();
  ReleaseObject(pDeclPreTransformed);
  ReleaseObject(pDeclUntransformed);
  ReleaseObject(pVertexBuffer);
  ReleaseObject(pIndexBuffer);
}

void S_DX9_GD_2D_BATCH::ResetCounts() {
  dwVertexBase = 0;
  dwVertexCount = 0;
  dwIndexBase = 0;
  dwIndexCount = 0;
  dwPrimitiveCount = 0;
  pVertexWrite = nullptr;
  pIndexWrite = nullptr;
}

bool S_DX9_GD_2D_BATCH::Lock() {
  if (pVertexWrite != nullptr) return true;
  if (pVertexBuffer == nullptr || pIndexBuffer == nullptr) return false;
  uint32_t dwFlags = 0;
  if (dwVertexBase == 0 || dwVertexBase >= kAppendLimit) {
    // Start over in fresh buffers; earlier draws keep the discarded contents.
    dwVertexBase = 0;
    dwIndexBase = 0;
    dwFlags = plat::D3DLOCK_DISCARD;
  }
  // Appending behind earlier data: what is in front stays valid for pending draws.
  void* pVertices = nullptr;
  void* pIndices = nullptr;
  const bool bVertices = plat::GfxSucceeded(pVertexBuffer->Lock(
      dwVertexBase * static_cast<uint32_t>(sizeof(S_DX9_GD_2D_VERTEX)), 0, &pVertices, dwFlags));
  const bool bIndices = plat::GfxSucceeded(
      pIndexBuffer->Lock(dwIndexBase * static_cast<uint32_t>(sizeof(uint16_t)), 0, &pIndices, dwFlags));
  if (!bVertices || !bIndices || pVertices == nullptr || pIndices == nullptr) {
    if (bVertices) pVertexBuffer->Unlock();
    if (bIndices) pIndexBuffer->Unlock();
    pVertexWrite = nullptr;
    pIndexWrite = nullptr;
    return false;
  }
  pVertexWrite = static_cast<S_DX9_GD_2D_VERTEX*>(pVertices);
  pIndexWrite = static_cast<uint16_t*>(pIndices);
  return true;
}

void S_DX9_GD_2D_BATCH::Unlock() {
  if (pVertexWrite != nullptr) {
    if (pVertexBuffer != nullptr) pVertexBuffer->Unlock();
    if (pIndexBuffer != nullptr) pIndexBuffer->Unlock();
  }
  pVertexWrite = nullptr;
  pIndexWrite = nullptr;
}

}  // namespace zeb2
