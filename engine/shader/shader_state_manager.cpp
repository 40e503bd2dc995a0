/*
 * Keeps the constants that shaders read in a set of parameter blocks and sends the changed ones to
 * the device. Setters for camera, lights, fog, material, bones and modes write into blocks; many
 * array parameters are bound to memory in the manager's own storage. Choosing a shader fills three
 * more slots and picks the active switches, and choosing a program ties the blocks to its constant
 * handles. A flush first derives the combined matrices from the dirty state, then sends and clears
 * it. Light arrays take their own route through UpdateLighting, which packs scene and extra lights
 * together.
 */
#include "engine/shader/shader_state_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/system/byte_reader.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"
#include "platform/gfx.h"

namespace zeb2 {

namespace {

// The shared instance. GetOrCreate fills it once construction has finished and the destructor
// clears it, so a later GetOrCreate builds a new manager.
CShaderStateManager* g_pStateManager = nullptr;

constexpr uint32_t V = kShaderParamVertex;
constexpr uint32_t P = kShaderParamPixel;
constexpr uint32_t VP = kShaderParamVertex | kShaderParamPixel;

// The position of an entry in these tables is its parameter index in the block, so the order has
// to agree with the kTransform, kMaterial, kLighting, kCamera and kSwitch constants used by the
// setters.
constexpr S_SHADER_PARAM_ENTRY kTransformEntries[] = {
    {"mL2W", V, kShaderParamFloat4, CShaderStateManager::kPaletteRows},
    {"mW2P", V, kShaderParamMatrix, 0},
    {"mW2S", VP, kShaderParamMatrix, 2},
    {"mP2S", V, kShaderParamMatrix, 2},
};

constexpr S_SHADER_PARAM_ENTRY kMaterialEntries[] = {
    {"cDiff", VP, kShaderParamFloat4, 0},    {"cAmb", VP, kShaderParamFloat4, 0},
    {"cSpec", VP, kShaderParamFloat4, 0},    {"cEmis", VP, kShaderParamFloat4, 0},
    {"vDiffSrc", VP, kShaderParamFloat4, 0}, {"vMatSrc", VP, kShaderParamFloat4, 0},
    {"bSpec", VP, kShaderParamBool, 0},
};

// The six arrays from litDir to litCos are sized for 8 lights from each group that feeds them.
// litDir takes directional, spot and hemisphere lights, 3 * 8 = 24, while litCos takes spot lights
// alone, 8.
constexpr S_SHADER_PARAM_ENTRY kLightingEntries[] = {
    {"ambLit", VP, kShaderParamFloat4, 0}, {"fog", VP, kShaderParamFloat4, 0},
    {"cFog", VP, kShaderParamFloat4, 0},   {"litDir", VP, kShaderParamFloat4, 24},
    {"litPos", VP, kShaderParamFloat4, 16}, {"litCol", VP, kShaderParamFloat4, 32},
    {"litAmb", VP, kShaderParamFloat4, 24}, {"litAtt", VP, kShaderParamFloat4, 16},
    {"litCos", VP, kShaderParamFloat4, 8},
};

constexpr S_SHADER_PARAM_ENTRY kCameraEntries[] = {
    {"vEye", VP, kShaderParamFloat4, 0},
    {"vCamD", VP, kShaderParamFloat4, 0},
};

// These entries carry no vertex or pixel flag. The block records which light data is bound and
// changed, and BindBlocks and FlushBlocks both pass over it.
constexpr S_SHADER_PARAM_ENTRY kLightRecordEntries[] = {
    {"DirLit", 0, kShaderParamFloat4, 16},  {"PointLit", 0, kShaderParamFloat4, 32},
    {"SpotLit", 0, kShaderParamFloat4, 48}, {"HemiLit", 0, kShaderParamFloat4, 24},
    {"MainLit", 0, kShaderParamFloat4, 6},
};

// The index here is also the bit number in a library's switch mask. The table has 33 entries, so
// masks and shifts over it must be 64 bits wide.
constexpr S_SHADER_PARAM_ENTRY kSwitchEntries[] = {
    {"mL2P", V, kShaderParamMatrix, 0},     {"mL2WT", V, kShaderParamFloat4, 3},
    {"bSkin", V, kShaderParamBool, 2},      {"nBLoop", V, kShaderParamInt, 0},
    {"wmask", V, kShaderParamFloat4, 0},    {"nStageNum", VP, kShaderParamFloat, 0},
    {"texIdx", VP, kShaderParamFloat4, 2},  {"texBlend", P, kShaderParamFloat4, 21},
    {"vSpMap", P, kShaderParamFloat4, 0},   {"vSAMap", P, kShaderParamFloat4, 0},
    {"bSM", P, kShaderParamBool, 3},        {"bMatIdx", V, kShaderParamFloat, 0},
    {"bNN", V, kShaderParamBool, 0},        {"vCtrl", V, kShaderParamFloat4, 1},
    {"txTrs01", V, kShaderParamFloat4, 0},  {"txTrs23", V, kShaderParamFloat4, 0},
    {"txTrs45", V, kShaderParamFloat4, 0},  {"txTrs67", V, kShaderParamFloat4, 0},
    {"nDirLit", VP, kShaderParamInt, 0},    {"nPtLit", VP, kShaderParamInt, 0},
    {"nSpotLit", VP, kShaderParamInt, 0},   {"nHemiLit", VP, kShaderParamInt, 0},
    {"nSSLoop", P, kShaderParamInt, 0},     {"jitter", P, kShaderParamFloat4, 0},
    {"Scat", VP, kShaderParamFloat4, 4},    {"sdplane", P, kShaderParamFloat4, 0},
    {"scSM", P, kShaderParamFloat4, 0},     {"scSM2", P, kShaderParamFloat4, 0},
    {"vLPlane", P, kShaderParamFloat4, 6},  {"vTimer", 0, kShaderParamFloat4, 0},
    {"vS2VZ", P, kShaderParamFloat4, 0},    {"vSMDF", P, kShaderParamFloat4, 0},
    {"vSMOf", P, kShaderParamFloat4, 2},
};
// Checks the count alone. Swapping two entries still compiles but makes the kSwitch constants
// address the wrong parameter.
static_assert(std::size(kSwitchEntries) == CShaderStateManager::kSwitchCount);

// The count is deduced from the array, so it follows the table when entries are added. The
// description keeps a pointer to the array, which therefore has to outlive it.
template <size_t N>
constexpr S_SHADER_PARAM_DESC MakeDesc(const S_SHADER_PARAM_ENTRY (&a)[N]) {
  return S_SHADER_PARAM_DESC{nullptr, 0, static_cast<uint32_t>(N), a};
}

constexpr S_SHADER_PARAM_DESC kTransformDesc = MakeDesc(kTransformEntries);
constexpr S_SHADER_PARAM_DESC kMaterialDesc = MakeDesc(kMaterialEntries);
constexpr S_SHADER_PARAM_DESC kLightingDesc = MakeDesc(kLightingEntries);
constexpr S_SHADER_PARAM_DESC kCameraDesc = MakeDesc(kCameraEntries);
constexpr S_SHADER_PARAM_DESC kSwitchDesc = MakeDesc(kSwitchEntries);
constexpr S_SHADER_PARAM_DESC kLightRecordDesc = MakeDesc(kLightRecordEntries);

// Descriptions of the global blocks, by slot.
constexpr const S_SHADER_PARAM_DESC* kGlobalDescs[] = {&kTransformDesc, &kMaterialDesc, &kLightingDesc,
                                                       &kCameraDesc,    &kSwitchDesc,   &kLightRecordDesc};
constexpr uint32_t kGlobalBlockCount = 6;

// Lighting-block parameters the manager sends itself, and the light-record
// parameters of the four groups.
constexpr uint64_t kLightArrayMask = 0x3Full << CShaderStateManager::kLightingLitDir;
// Bits 0 to 3 are the four light groups. MainLit is bit 4 and stays outside the mask, so a change
// to it does not make the light arrays dirty.
constexpr uint64_t kLightGroupRecordMask = 0xFull;

constexpr S_VECTOR4 kOnes = {1, 1, 1, 1};
constexpr S_VECTOR4 kBlack = {0, 0, 0, 1};
constexpr S_VECTOR4 kZero = {0, 0, 0, 0};

// Gives the next multiple of 16, leaving exact multiples alone: 20 becomes 32 and 32 stays 32. It
// keeps the object and the blocks placed behind it on 16-byte boundaries.
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~size_t{15}; }

// Reinterprets the bits rather than converting the number, so 0x3F800000 yields 1.0. The copy
// avoids reading an integer through a float pointer. Pass constants are stored as words and reach
// the fog and scattering code this way.
float WordToFloat(uint32_t dw) {
  float f;
  std::memcpy(&f, &dw, sizeof f);
  return f;
}

// Channel blend constants per layout code: five values per code.
constexpr float kChannelTable[6][5] = {
    {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 1, -1, 0}, {0, 0, 0, 0, 1}, {0, 1, 1, 0, 0},
};
// Codes outside the table blend nothing rather than read past it.
constexpr float kChannelUnknown[5] = {0, 0, 0, 0, 0};

const float* ChannelRow(uint16_t wCode) { return wCode < 6 ? kChannelTable[wCode] : kChannelUnknown; }

// Appends up to dwWant records of one light group (the scene's, then the extra
// ones) to a light array, filled up to dwWant, never past dwCapacity.
struct S_LIGHT_ARRAY {
  // Left uninitialised; the first dwCount elements are the valid ones. dwCapacity starts at 0 and
  // must be set before Append, otherwise nothing is added.
  S_VECTOR4 av[CShaderStateManager::kLightBuildCapacity];
  uint32_t dwCount = 0;
  uint32_t dwCapacity = 0;

  // Each record is dwSize float4s long and dwField picks the one to copy. Padding with vFiller up
  // to the wanted count keeps the next group at a fixed index: wanting 3 lights with 1 from the
  // scene and 1 extra writes scene, extra, filler.
  void Append(const S_VECTOR4* pScene, uint32_t dwScene, const S_VECTOR4* pExtra, uint32_t dwExtra,
              uint32_t dwSize, uint32_t dwField, uint32_t dwWant, const S_VECTOR4& vFiller) {
    // Clamped against the space left, not the total, because earlier groups may already have used
    // part of the array. dwCount never exceeds dwCapacity, so the subtraction cannot wrap.
    dwWant = std::min(dwWant, dwCapacity - dwCount);
    const uint32_t dwEnd = dwCount + dwWant;
    if (pScene == nullptr) dwScene = 0;
    if (pExtra == nullptr) dwExtra = 0;
    for (uint32_t i = 0; i < dwScene && dwCount < dwEnd; ++i) av[dwCount++] = pScene[size_t{i} * dwSize + dwField];
    for (uint32_t i = 0; i < dwExtra && dwCount < dwEnd; ++i) av[dwCount++] = pExtra[size_t{i} * dwSize + dwField];
    while (dwCount < dwEnd) av[dwCount++] = vFiller;
  }
};

}  // namespace

// --- creation ------------------------------------------------------------------------------

size_t CShaderStateManager::GetBlockAreaSize() {
  // Must add up the same sizes, with the same rounding, as the steps BuildBlocks takes through the
  // memory. The switch block is measured separately because it is constructed in its masked form.
  size_t cb = 0;
  for (uint32_t k = 0; k < kGlobalBlockCount; ++k) {
    cb += RoundUp16(k == kBlockSwitch ? CShaderParamBlock::GetMaskedSize(kGlobalDescs[k])
                                      : CShaderParamBlock::GetSize(kGlobalDescs[k]));
  }
  return cb;
}

// When the manager exists, both arguments are ignored and the caller gets one more reference to
// it. Otherwise a null device or a failed allocation gives null, and a null allocator is replaced
// by the device's own.
CShaderStateManager* CShaderStateManager::GetOrCreate(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
  if (g_pStateManager != nullptr) {
    g_pStateManager->AddRef();
    return g_pStateManager;
  }
  if (pDevice == nullptr) return nullptr;
  if (pAllocator == nullptr) pAllocator = pDevice->GetDeviceAllocator();
  const size_t cbObject = RoundUp16(sizeof(CShaderStateManager));
  // One allocation holds the manager and, from the next 16-byte boundary, its global blocks.
  // Destroy can therefore return everything with a single Free.
  auto* pMemory = static_cast<uint8_t*>(pAllocator->CallocAligned(cbObject + GetBlockAreaSize(), 16));
  if (pMemory == nullptr) return nullptr;
  auto* pManager = new (pMemory) CShaderStateManager(pDevice, pAllocator);
  // The blocks have to exist before InitValues, which fetches them from their slots and writes
  // defaults into them.
  pManager->BuildBlocks(pMemory + cbObject);
  pManager->InitValues();
  g_pStateManager = pManager;
  return pManager;
}

// Adds no reference, and returns null before the first GetOrCreate and after the manager is
// destroyed.
CShaderStateManager* CShaderStateManager::Get() { return g_pStateManager; }

CShaderStateManager::CShaderStateManager(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator)
    : m_pDevice(pDevice), m_pAllocator(pAllocator) {
  CDX9System::AddRefResource(pDevice);
}

CShaderStateManager::~CShaderStateManager() {
  if (g_pStateManager == this) g_pStateManager = nullptr;
}

void CShaderStateManager::Destroy() {
  // Both pointers are copied out first because the members may not be read once the destructor has
  // run. The memory goes back to the allocator it came from.
  IMemoryAllocator* pAllocator = m_pAllocator;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  this->~CShaderStateManager();
  CDX9System::ReleaseResource(pDevice);
  pAllocator->Free(this);
}

int32_t CShaderStateManager::AddRef() { return CDX9System::AddRefResource(this); }

// Places the global blocks one after another in pMemory, which needs GetBlockAreaSize bytes and
// 16-byte alignment. The slot number indexes both m_apBlocks and kGlobalDescs.
bool CShaderStateManager::BuildBlocks(uint8_t* pMemory) {
  for (uint32_t k = 0; k < kGlobalBlockCount; ++k) {
    if (k == kBlockSwitch) {
      m_apBlocks[k] = CShaderParamBlock::ConstructMasked(pMemory, kGlobalDescs[k]);
      pMemory += RoundUp16(CShaderParamBlock::GetMaskedSize(kGlobalDescs[k]));
    } else {
      m_apBlocks[k] = CShaderParamBlock::Construct(pMemory, kGlobalDescs[k]);
      pMemory += RoundUp16(CShaderParamBlock::GetSize(kGlobalDescs[k]));
    }
  }
  return true;
}

// Binds array parameters to m_Storage and sets the starting values. The blocks then hold addresses
// inside this object, so it must stay where it was built. mL2W is not bound here;
// UploadBoneMatrices and SetBonePaletteSize do that.
void CShaderStateManager::InitValues() {
  S_STORAGE& s = m_Storage;
  s.mW2P = kIdentity;
  s.amW2S[0] = s.amW2S[1] = kIdentity;
  s.amP2S[0] = s.amP2S[1] = kIdentity;
  s.mL2P = kIdentity;
  s.mL2WT = kIdentity;
  s.vModulation = kOnes;
  s.vLastDiffuse = kOnes;
  s.vLastAmbient = kOnes;

  CShaderParamBlock* pTransform = GetTransformBlock();
  pTransform->BindArrayKind2(kTransformMW2P, &s.mW2P, sizeof s.mW2P);
  pTransform->BindArrayKind2(kTransformMW2S, s.amW2S, sizeof s.amW2S);
  pTransform->BindArray(kTransformMP2S, s.amP2S, sizeof s.amP2S);

  CShaderParamBlock* pSwitch = GetSwitchBlock();
  pSwitch->BindArray(kSwitchML2P, &s.mL2P, sizeof s.mL2P);
  // The matrix has four rows but the parameter has three, so 48 of its 64 bytes are bound.
  pSwitch->BindArray(kSwitchML2WT, &s.mL2WT, 3 * sizeof(S_VECTOR4));
  pSwitch->BindArrayKind2(kSwitchTexIdx, s.avTexIdx, sizeof s.avTexIdx);
  pSwitch->BindArrayKind2(kSwitchTexBlend, s.avTexBlend, sizeof s.avTexBlend);
  pSwitch->BindArrayKind2(kSwitchScat, s.avScat, sizeof s.avScat);
  const int32_t anZero[3] = {0, 0, 0};
  pSwitch->SetInt(kSwitchNBLoop, 0);
  pSwitch->SetIntArray(kSwitchBSkin, 0, 2, anZero);
  pSwitch->SetVector(kSwitchWMask, &kZero.x);
  pSwitch->SetIntArray(kSwitchBSM, 0, 3, anZero);
  const S_VECTOR4 vTimer = {0, 0, 3600, 0};
  pSwitch->SetVector(kSwitchVTimer, &vTimer.x);
  pSwitch->SetVector(kSwitchJitter, &kOnes.x);

  CShaderParamBlock* pLighting = GetLightingBlock();
  // Marks the six light arrays as managed: their contents are assembled and sent by UpdateLighting
  // instead of being set as values in the block.
  for (uint32_t i = kLightingLitDir; i <= kLightingLitCos; ++i) pLighting->SetManagedBinding(i);

  CShaderParamBlock* pMaterial = GetMaterialBlock();
  const S_VECTOR4 vDiffSrc = {0, 0, 1, 1};
  pMaterial->SetVector(kMaterialVDiffSrc, &vDiffSrc.x);
  pMaterial->SetVector(kMaterialCDiff, &kOnes.x);
  pMaterial->SetVector(kMaterialCAmb, &kOnes.x);
  pMaterial->SetVector(kMaterialCSpec, &kBlack.x);
  pMaterial->SetVector(kMaterialCEmis, &kBlack.x);
  pMaterial->SetInt(kMaterialBSpec, 0);

  // No channel code matches these, so the first description always writes texBlend.
  std::memset(m_awChannelCodes, 0xFF, sizeof m_awChannelCodes);
}

// --- current shader and programs ---------------------------------------------------------------

void CShaderStateManager::SetCurrentShader(CShader* pShader) {
  // A null shader empties the own and shared slots. Otherwise the blocks and the library are taken
  // from the shader itself.
  if (pShader == nullptr) {
    SetCurrentShaderBlocks(nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  SetCurrentShaderBlocks(pShader, pShader->GetParamBlock(), pShader->GetSharedBlock(0), pShader->GetSharedBlock(1),
                         pShader->GetLibrary());
}

void CShaderStateManager::SetCurrentShaderBlocks(CShader* pShader, CShaderParamBlock* pOwn,
                                                 CShaderParamBlock* pShared0, CShaderParamBlock* pShared1,
                                                 const CShaderFile* pLibrary) {
  // The comparison is on the shader alone, so passing the same shader with different blocks
  // changes nothing.
  if (pShader == m_pShader) return;
  if (pShader == nullptr) {
    m_apBlocks[kBlockOwn] = nullptr;
    m_apBlocks[kBlockShared0] = nullptr;
    m_apBlocks[kBlockShared1] = nullptr;
    // Without a shader no switch is active. FlushBlocks combines its mask with the active mask, so
    // it sends nothing from the switch block in this state.
    GetSwitchBlock()->SetActiveMask(0);
    m_pShader = nullptr;
    return;
  }
  SetBlock(kBlockOwn, pOwn);
  SetBlock(kBlockShared0, pShared0);
  SetBlock(kBlockShared1, pShared1);
  GetSwitchBlock()->SetActiveMask(pLibrary != nullptr ? pLibrary->GetGlobalSwitchMask() : 0);
  m_pShader = pShader;
}

// Accepts just the slots from kBlockOwn upwards, so the global blocks cannot be replaced. A block
// that is new to its slot is marked dirty throughout, because the device may still hold constants
// written for another shader. Setting the same block again keeps its dirty state.
void CShaderStateManager::SetBlock(uint32_t dwSlot, CShaderParamBlock* pBlock) {
  if (dwSlot < kBlockOwn || dwSlot >= kBlockCount) return;
  if (pBlock != m_apBlocks[dwSlot] && pBlock != nullptr) pBlock->MarkAllDirty();
  m_apBlocks[dwSlot] = pBlock;
}

// Walks the blocks in slot order and gives each the offset where its handles begin in the binding.
// The offset grows by the block's slot count, so the order and the starting block must match
// GetHandleTotal and BindHandles. A null pBinding detaches the blocks, as ClearPrograms does.
void CShaderStateManager::BindBlocks(S_SHADER_CONST_BINDING* pBinding, bool bFull, bool bPixel) {
  uint32_t dwOffset = 0;
  for (uint32_t k = bPixel ? kBlockMaterial : kBlockTransform; k < kBlockCount; ++k) {
    if (k == kBlockLightRecord) continue;
    CShaderParamBlock* pBlock = m_apBlocks[k];
    if (pBlock == nullptr) continue;
    if (bPixel) {
      pBlock->BindPixelProgram(pBinding, dwOffset, bFull);
      dwOffset += pBlock->GetPixelSlotCount();
    } else {
      pBlock->BindVertexProgram(pBinding, dwOffset, bFull);
      dwOffset += pBlock->GetVertexSlotCount();
    }
  }
}

// Binds the blocks to the program's handles and then sets the program on the device. A full rebind
// happens on request or when the device holds another shader than the wanted one; a changed
// binding with the right shader in place gets a partial one.
void CShaderStateManager::SetVertexProgram(S_SHADER_CONST_BINDING* pBinding) {
  auto* pProgram = pBinding != nullptr ? static_cast<CDX9HLVertexShader*>(pBinding->pProgram) : nullptr;
  plat::IGfxVertexShader* pWanted = pProgram != nullptr ? pProgram->GetD3DShader() : nullptr;
  plat::IGfxVertexShader* pOnDevice = nullptr;
  if (plat::IGfxDevice* pD3D = m_pDevice->GetD3DDevice(); pD3D != nullptr) {
    // The Direct3D getter adds a reference, which is given back at once. The pointer is used
    // afterwards for comparison only and is not dereferenced.
    pD3D->GetVertexShader(&pOnDevice);
    if (pOnDevice != nullptr) pOnDevice->Release();
  }
  const bool bFull = m_bFullRebindVertex || pOnDevice != pWanted;
  m_bFullRebindVertex = false;
  if (bFull || pBinding != m_pVertexBinding) BindBlocks(pBinding, bFull, false);
  m_pVertexBinding = pBinding;
  m_pDevice->SetVertexShader(pProgram);
}

// Pixel counterpart of SetVertexProgram with its own rebind flag and binding, so changing one
// stage does not force the other to rebind.
void CShaderStateManager::SetPixelProgram(S_SHADER_CONST_BINDING* pBinding) {
  auto* pProgram = pBinding != nullptr ? static_cast<CDX9HLPixelShader*>(pBinding->pProgram) : nullptr;
  plat::IGfxPixelShader* pWanted = pProgram != nullptr ? pProgram->GetD3DShader() : nullptr;
  plat::IGfxPixelShader* pOnDevice = nullptr;
  if (plat::IGfxDevice* pD3D = m_pDevice->GetD3DDevice(); pD3D != nullptr) {
    pD3D->GetPixelShader(&pOnDevice);
    if (pOnDevice != nullptr) pOnDevice->Release();
  }
  const bool bFull = m_bFullRebindPixel || pOnDevice != pWanted;
  m_bFullRebindPixel = false;
  if (bFull || pBinding != m_pPixelBinding) BindBlocks(pBinding, bFull, true);
  m_pPixelBinding = pBinding;
  m_pDevice->SetPixelShader(pProgram);
}

void CShaderStateManager::ClearPrograms() {
  // The blocks keep handles into the programs' constant tables; a program about to
  // be freed must not be reached through them by a later flush.
  BindBlocks(nullptr, true, false);
  BindBlocks(nullptr, true, true);
  m_pVertexBinding = nullptr;
  m_pPixelBinding = nullptr;
  // Forces the next SetVertexProgram and SetPixelProgram to bind afresh, even if the device still
  // reports the same shader.
  RequestFullRebind();
}

void CShaderStateManager::RequestFullRebind() {
  m_bFullRebindVertex = true;
  m_bFullRebindPixel = true;
}

namespace {

// Drops mask bits beyond the switch table, and treats a missing library as using no switches. The
// 1ull matters because the shift by 33 would be undefined on a 32-bit value.
uint64_t LibrarySwitches(const CShaderFile* pLibrary) {
  return pLibrary != nullptr ? pLibrary->GetGlobalSwitchMask() & ((1ull << CShaderStateManager::kSwitchCount) - 1) : 0;
}

}  // namespace

// Counts the handles a binding needs for the global blocks and the chosen switches; the own and
// shared blocks are not included. Pixel counts start at the material block, so the transform block
// adds nothing to them.
uint32_t CShaderStateManager::GetHandleTotal(uint64_t qwSwitches, bool bPixel) const {
  uint32_t n = 0;
  for (uint32_t k = bPixel ? kBlockMaterial : kBlockTransform; k < kBlockSwitch; ++k) {
    n += bPixel ? m_apBlocks[k]->GetPixelSlotCount() : m_apBlocks[k]->GetVertexSlotCount();
  }
  const uint32_t dwSide = bPixel ? kShaderParamPixel : kShaderParamVertex;
  for (uint32_t i = 0; i < kSwitchCount; ++i) {
    // A switch counts when it is selected and its flags include this stage. With texIdx and
    // texBlend selected, the vertex total grows by 1 and the pixel total by 2. vTimer has no stage
    // flag and adds to neither.
    if (((qwSwitches >> i) & 1u) && (kSwitchEntries[i].dwFlags & dwSide)) ++n;
  }
  return n;
}

// The switches are bound by name in index order, as the switch block numbers its
// slots once the library's mask is active.
bool CShaderStateManager::BindHandles(S_SHADER_CONST_BINDING* pBinding, uint64_t qwSwitches, bool bPixel) const {
  // Fills the handles in the order BindBlocks later reads them: the global blocks below the switch
  // block, then the selected switches. On a false result some handles may already have been
  // written.
  if (pBinding == nullptr) return false;
  uint32_t dwOffset = 0;
  for (uint32_t k = bPixel ? kBlockMaterial : kBlockTransform; k < kBlockSwitch; ++k) {
    const CShaderParamBlock* pBlock = m_apBlocks[k];
    if (!(bPixel ? zeb2::BindPixelHandles(pBinding, pBlock, dwOffset, ~0ull)
                 : zeb2::BindVertexHandles(pBinding, pBlock, dwOffset, ~0ull))) {
      return false;
    }
    dwOffset += bPixel ? pBlock->GetPixelSlotCount() : pBlock->GetVertexSlotCount();
  }
  const plat::CConstantTable* pTable = pBinding->pProgram != nullptr ? pBinding->pProgram->GetConstantTable() : nullptr;
  const uint32_t dwSide = bPixel ? kShaderParamPixel : kShaderParamVertex;
  for (uint32_t i = 0; i < kSwitchCount; ++i) {
    if (((qwSwitches >> i) & 1u) == 0 || (kSwitchEntries[i].dwFlags & dwSide) == 0) continue;
    // The handle array has a fixed length, so a binding made for fewer switches fails here instead
    // of being written past its end.
    if (dwOffset >= pBinding->dwHandleCount) return false;
    // The slot is used up even when there is no constant table and the handle is null. Skipping it
    // would shift the handles of the switches that follow.
    pBinding->Handles()[dwOffset++] = pTable != nullptr ? pTable->GetConstantByName(nullptr, kSwitchEntries[i].pName)
                                                        : nullptr;
  }
  return true;
}

uint32_t CShaderStateManager::GetVertexHandleTotal(const CShaderFile* pLibrary) const {
  return GetHandleTotal(LibrarySwitches(pLibrary), false);
}
uint32_t CShaderStateManager::GetPixelHandleTotal(const CShaderFile* pLibrary) const {
  return GetHandleTotal(LibrarySwitches(pLibrary), true);
}
bool CShaderStateManager::BindVertexHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderFile* pLibrary) const {
  return BindHandles(pBinding, LibrarySwitches(pLibrary), false);
}
bool CShaderStateManager::BindPixelHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderFile* pLibrary) const {
  return BindHandles(pBinding, LibrarySwitches(pLibrary), true);
}
// The forms without a library use the switch block's current active mask, which
// SetCurrentShaderBlocks sets, so their result depends on the current shader.
uint32_t CShaderStateManager::GetVertexHandleTotal() const {
  return GetHandleTotal(GetSwitchBlock()->GetActiveMask(), false);
}
uint32_t CShaderStateManager::GetPixelHandleTotal() const {
  return GetHandleTotal(GetSwitchBlock()->GetActiveMask(), true);
}
bool CShaderStateManager::BindVertexHandles(S_SHADER_CONST_BINDING* pBinding) const {
  return BindHandles(pBinding, GetSwitchBlock()->GetActiveMask(), false);
}
bool CShaderStateManager::BindPixelHandles(S_SHADER_CONST_BINDING* pBinding) const {
  return BindHandles(pBinding, GetSwitchBlock()->GetActiveMask(), true);
}

// --- lights ------------------------------------------------------------------------------------

void CShaderStateManager::SetLightSet(const S_SCENE_LIGHT_SET* pSet) {
  // Stored before the groups are prepared, because PrepareLightGroup and RecomputeCountSwitch read
  // the set through this member. The set is kept by pointer and has to remain valid while it is
  // current.
  m_pLightSet = pSet;
  if (pSet == nullptr) return;
  for (uint32_t k = 0; k < kLightGroupCount; ++k) PrepareLightGroup(k, 0, pSet->summary.adwCount[k]);
  SetAmbient(pSet->summary.vAmbient);
  if (const S_CAMERA* pCamera = pSet->pCamera; pCamera != nullptr) {
    CShaderParamBlock* pCameraBlock = GetCameraBlock();
    pCameraBlock->SetVector(kCameraVEye, &pCamera->m_vEye.x);
    const float fNear = pCamera->m_fNear;
    const float fRange = pCamera->m_fFar - fNear;
    // A camera whose planes meet has no depth range: its depth scale and offset are 0,
    // as the depth plane's are, rather than infinite.
    const S_VECTOR4 vCamD = fRange != 0.0f ? S_VECTOR4{1.0f / fRange, -fNear / fRange, fRange, fNear}
                                           : S_VECTOR4{0.0f, 0.0f, fRange, fNear};
    // With x as scale and y as offset, depth maps to 0 at the near plane and 1 at the far plane.
    // Near 1 and far 101 give {0.01, -0.01, 100, 1}, and depth 51 becomes 0.5.
    pCameraBlock->SetVector(kCameraVCamD, &vCamD.x);
    GetTransformBlock()->SetValue(kTransformMW2P, kShaderParamMatrix, &pCamera->m_mViewProjection);
  }
  UpdateFog(pSet->adwPassConstants);
}

// Writes the number of scene and extra lights of a group to its count switch. The four count
// switches must stay adjacent and in group order, since the group number is added to the first
// one.
void CShaderStateManager::RecomputeCountSwitch(uint32_t dwGroup) {
  const uint32_t dwScene = m_pLightSet != nullptr ? m_pLightSet->summary.adwCount[dwGroup] : 0;
  int32_t n = static_cast<int32_t>(dwScene + m_adwExtraCount[dwGroup]);
  // The main light setting is a group number plus one. One light of that group is left out of the
  // count: 2 scene lights and 1 extra, with the main light in the same group, give 2.
  if (dwGroup < kLightGroupHemisphere && dwGroup + 1 == m_dwMainLightGroup) --n;
  GetSwitchBlock()->SetInt(kSwitchNDirLit + dwGroup, n);
}

// Binds the scene's records of a group, marks the given records dirty and refreshes the count.
// dwFirst and dwCount are in records, while the block wants float4s and bytes, hence the factors r
// and 16. The 64-bit arithmetic with caps keeps large counts from wrapping: at r = 4 the limit is
// 67108863 records.
void CShaderStateManager::PrepareLightGroup(uint32_t dwGroup, uint32_t dwFirst, uint32_t dwCount) {
  if (dwGroup >= kLightGroupCount) return;
  CShaderParamBlock* pRecords = GetLightRecordBlock();
  const S_VECTOR4* pScene = m_pLightSet != nullptr ? m_pLightSet->summary.apGroup[dwGroup] : nullptr;
  const uint32_t r = kLightRecordSize[dwGroup];
  // Records first .. first + count, limited to what a 32-bit byte size can describe.
  const uint64_t qwRecords = std::min<uint64_t>(uint64_t{dwFirst} + dwCount, 0xFFFFFFFFull / (16u * r));
  if (pScene != nullptr && qwRecords != 0) {
    pRecords->BindArray(dwGroup, const_cast<S_VECTOR4*>(pScene), static_cast<uint32_t>(qwRecords * r * 16u));
    const uint64_t qwFirst = std::min<uint64_t>(uint64_t{dwFirst} * r, 0xFFFFFFFFull);
    const uint64_t qwCount = std::min<uint64_t>(uint64_t{dwCount} * r, 0xFFFFFFFFull);
    pRecords->MarkArrayRangeDirty(dwGroup, static_cast<uint32_t>(qwFirst), static_cast<uint32_t>(qwCount));
  } else {
    pRecords->BindArray(dwGroup, nullptr, 0);
  }
  RecomputeCountSwitch(dwGroup);
  // Scattering reads the colour of the first directional light and sums over the hemisphere
  // lights, so a change to later directional lights does not concern it.
  if ((dwGroup == kLightGroupDirectional && dwFirst == 0) || dwGroup == kLightGroupHemisphere) {
    m_bScatteringDirty = true;
  }
}

void CShaderStateManager::SetLightGroup(uint32_t dwGroup, uint32_t dwCount, const S_VECTOR4* pRecords) {
  if (dwGroup >= kLightGroupCount) return;
  m_adwExtraCount[dwGroup] = pRecords != nullptr ? dwCount : 0;
  // Only the pointer is kept. The caller's records must stay valid until they are replaced, as
  // UpdateLighting reads them later.
  m_apExtraRecords[dwGroup] = pRecords;
  RecomputeCountSwitch(dwGroup);
  CShaderParamBlock* pRecordBlock = GetLightRecordBlock();
  const S_SHADER_PARAM* p = pRecordBlock->GetParam(dwGroup);
  pRecordBlock->MarkArrayRangeDirty(dwGroup, 0, p->dwDirtyFirst + p->dwDirtyCount);
  // The scene may have no light of this group, so its record parameter is not bound
  // and cannot carry the change.
  m_bExtraLightsDirty = true;
  const uint32_t dwScene = m_pLightSet != nullptr ? m_pLightSet->summary.adwCount[dwGroup] : 0;
  if ((dwGroup == kLightGroupDirectional && dwScene == 0) || dwGroup == kLightGroupHemisphere) {
    m_bScatteringDirty = true;
  }
}

// Values past kMainLightSpot count as no main light, so a hemisphere light cannot be chosen.
void CShaderStateManager::SetMainLightGroup(uint32_t dwGroup) {
  if (dwGroup > kMainLightSpot) dwGroup = kMainLightNone;
  if (dwGroup == m_dwMainLightGroup) return;
  const uint32_t dwPrevious = m_dwMainLightGroup;
  // Stored before the counts are redone, because RecomputeCountSwitch compares against it. Both
  // the old and the new group need this: one regains its light and the other gives one up.
  m_dwMainLightGroup = dwGroup;
  if (dwPrevious != kMainLightNone) RecomputeCountSwitch(dwPrevious - 1);
  if (dwGroup != kMainLightNone) RecomputeCountSwitch(dwGroup - 1);
}

void CShaderStateManager::SetAmbient(const S_VECTOR4& vColor) { GetLightingBlock()->SetVector(kLightingAmbLit, &vColor.x); }

// Three sources can ask for a rebuild: changed extra lights, changed scene records, or light
// arrays marked dirty in the lighting block. UpdateLighting clears all three.
bool CShaderStateManager::IsLightingDirty() const {
  return m_bExtraLightsDirty || (GetLightRecordBlock()->GetDirtyMask() & kLightGroupRecordMask) != 0 ||
         (GetLightingBlock()->GetDirtyMask() & kLightArrayMask) != 0;
}

const S_VECTOR4& CShaderStateManager::GetEye() const {
  return *reinterpret_cast<const S_VECTOR4*>(GetCameraBlock()->GetParam(kCameraVEye)->value.af);
}

// Packs the lights into the six arrays and sends them straight to the bound programs. adwCounts
// gives how many lights of each group the shader expects. With d = 2, s = 1, h = 1 and a single
// directional light, litDir becomes that light, vUp, the spot light, the hemisphere light. Missing
// lights get a zero colour from litCol's filler.
void CShaderStateManager::UpdateLighting(const uint32_t adwCounts[kLightGroupCount]) {
  if (!IsLightingDirty()) return;
  CShaderParamBlock* pLighting = GetLightingBlock();
  const uint64_t qwEnabled = pLighting->GetEnabledMask();
  const S_SCENE_LIGHT_SUMMARY* pSummary = m_pLightSet != nullptr ? &m_pLightSet->summary : nullptr;
  const uint32_t d = adwCounts[kLightGroupDirectional];
  const uint32_t p = adwCounts[kLightGroupPoint];
  const uint32_t s = adwCounts[kLightGroupSpot];
  const uint32_t h = adwCounts[kLightGroupHemisphere];
  const S_VECTOR4 vUp = {0, 1, 0, 0};
  const S_VECTOR4 vAtt = {1, 0, 0, 0};
  const S_VECTOR4 vEye = GetEye();

  // Which group and which float4 of its records goes into each array, in order.
  struct S_PART {
    uint32_t dwGroup;
    uint32_t dwField;
    uint32_t dwWant;
  };
  struct S_ARRAY {
    uint32_t dwParam;
    const S_VECTOR4* pFiller;
    S_PART aParts[4];
    uint32_t dwParts;
  };
  const S_ARRAY aArrays[] = {
      {kLightingLitDir, &vUp, {{0, 0, d}, {2, 1, s}, {3, 0, h}}, 3},
      {kLightingLitPos, &vEye, {{1, 0, p}, {2, 0, s}}, 2},
      {kLightingLitCol, &kZero, {{0, 1, d}, {1, 1, p}, {2, 2, s}, {3, 1, h}}, 4},
      {kLightingLitAmb, &kZero, {{1, 2, p}, {2, 3, s}, {3, 2, h}}, 3},
      {kLightingLitAtt, &vAtt, {{1, 3, p}, {2, 4, s}}, 2},
      {kLightingLitCos, &kZero, {{2, 5, s}}, 1},
  };

  for (const S_ARRAY& a : aArrays) {
    if (((qwEnabled >> a.dwParam) & 1u) == 0) continue;
    const S_SHADER_PARAM* pParam = pLighting->GetParam(a.dwParam);
    const S_SHADER_PARAM_ENTRY* pEntry = pLighting->GetEntry(a.dwParam);
    // A library may ask for more lights than the arrays or the buffer hold.
    S_LIGHT_ARRAY built;
    // Bounded by both the local buffer and the size in the table, so a large wanted count shortens
    // the array instead of overrunning either.
    built.dwCapacity = std::min(kLightBuildCapacity, pEntry->dwElements);
    for (uint32_t k = 0; k < a.dwParts; ++k) {
      const S_PART& part = a.aParts[k];
      built.Append(pSummary != nullptr ? pSummary->apGroup[part.dwGroup] : nullptr,
                   pSummary != nullptr ? pSummary->adwCount[part.dwGroup] : 0, m_apExtraRecords[part.dwGroup],
                   m_adwExtraCount[part.dwGroup], kLightRecordSize[part.dwGroup], part.dwField, part.dwWant,
                   *a.pFiller);
    }
    if (built.dwCount == 0) continue;
    const CDX9ShaderConstTable* pVertex = pLighting->GetVertexProgram();
    if (pVertex != nullptr && pParam->hVertex != nullptr) {
      // The program may declare fewer elements than were built, and the upload stops at its
      // declared size. Vertex and pixel programs are limited separately because their declarations
      // can differ.
      const uint32_t n = std::min(built.dwCount, pParam->dwVertexDeclared);
      if (n != 0) pVertex->SetVectorArray(pParam->hVertex, &built.av[0].x, n);
    }
    const CDX9ShaderConstTable* pPixel = pLighting->GetPixelProgram();
    if (pPixel != nullptr && pParam->hPixel != nullptr) {
      const uint32_t n = std::min(built.dwCount, pParam->dwPixelDeclared);
      if (n != 0) pPixel->SetVectorArray(pParam->hPixel, &built.av[0].x, n);
    }
  }
  // Block flushes skip the record block, so its dirty bits last until this point.
  GetLightRecordBlock()->ClearDirty(kLightGroupRecordMask);
  pLighting->ClearDirty(kLightArrayMask);
  m_bExtraLightsDirty = false;
}

// --- fog, shadow mode, depth plane -----------------------------------------------------------

void CShaderStateManager::SetFogModeType(int32_t nMode, uint32_t dwType) {
  // Stores the choice without touching any constant. It takes effect at the next UpdateFog, which
  // SetLightSet runs and SetFogEnable runs when its value changes.
  m_nFogMode = nMode;
  m_dwFogType = dwType;
}

void CShaderStateManager::SetFogEnable(bool bOn) {
  if (m_bFogEnable == bOn) return;
  m_bFogEnable = bOn;
  UpdateFog(m_adwPassConstants);
}

// Copies the pass constants, sets the device's fog states and computes the scale and offset in the
// fog parameter. Mode 4 turns device fog off and relies on the scattering constants. Type 0 uses
// device fog with a packed colour, and the remaining cases hand the colour to the shader in cFog.
void CShaderStateManager::UpdateFog(const uint32_t adwPassConstants[kPassConstantCount]) {
  // SetFogEnable passes the member array itself, and memcpy does not allow source and destination
  // to overlap.
  if (adwPassConstants != m_adwPassConstants) {
    std::memcpy(m_adwPassConstants, adwPassConstants, sizeof m_adwPassConstants);
  }
  const uint32_t* pc = m_adwPassConstants;
  const float fNear = WordToFloat(pc[kPassFogNear]);
  const float fFar = WordToFloat(pc[kPassFogFar]);
  const float s = fFar > fNear ? 1.0f / (fFar - fNear) : FLT_MAX;
  // About -4.32, the exponent at which 2 to the power K is 0.05. Modes 2 and 3 are scaled to reach
  // it at the far distance, where 5 percent of the unfogged colour remains.
  const float K = std::log2(0.05f);
  const bool bFog = m_bFogEnable && pc[kPassFogWanted] != 0 && m_nFogMode != 0;
  S_VECTOR4 vColor;
  std::memcpy(&vColor, &pc[kPassFogColor], sizeof vColor);

  if (bFog && m_nFogMode == 4) {
    m_pDevice->SetRenderState(plat::D3DRS_FOGENABLE, 0);
    m_pDevice->SetRenderState(plat::D3DRS_FOGTABLEMODE, 0);
    m_bScatteringDirty = true;
  } else if (bFog && m_dwFogType == 0) {
    // Limits the value before the cast, since converting a negative or oversized float to an
    // unsigned integer is undefined. 0.5 becomes 128, 1.2 becomes 255, and a NaN fails both
    // comparisons and becomes 0.
    auto byte = [](float f) -> uint32_t {
      const float v = std::round(f * 255.0f);
      return v >= 255.0f ? 255u : (v > 0.0f ? static_cast<uint32_t>(v) : 0u);
    };
    const uint32_t dwARGB = byte(vColor.w) << 24 | byte(vColor.x) << 16 | byte(vColor.y) << 8 | byte(vColor.z);
    m_pDevice->SetRenderState(plat::D3DRS_FOGENABLE, 1);
    m_pDevice->SetRenderState(plat::D3DRS_FOGTABLEMODE, 0);
    m_pDevice->SetRenderState(plat::D3DRS_FOGCOLOR, dwARGB);
  } else {
    m_pDevice->SetRenderState(plat::D3DRS_FOGENABLE, 0);
    m_pDevice->SetRenderState(plat::D3DRS_FOGTABLEMODE, 0);
    GetLightingBlock()->SetVector(kLightingCFog, &vColor.x);
  }

  S_VECTOR4 vFog = kZero;
  // Type 1 yields a distance that rises from 0 at near to t at far. For near 100 and far 500 in
  // mode 1, x is 0.0025 and y is -0.25. Mode 3 uses the square root of -K because squaring the
  // result then gives -K at far.
  if (bFog && m_dwFogType == 1) {
    float t = 0.0f;
    switch (m_nFogMode) {
      case 1: t = 1.0f; break;
      case 2: t = -K; break;
      case 3: t = std::sqrt(-K); break;
      case 4: t = 1.0f; break;
      default: break;
    }
    vFog.x = t * s;
    vFog.y = -t * fNear * s;
  } else if (bFog && m_dwFogType == 0) {
    // Type 0 yields the fog factor for mode 1 and the exponent for modes 2 and 3. With near 100
    // and far 500, mode 1 gives x = -0.0025 and y = 1.25, which is 1 at near and 0 at far. Mode 3
    // works on squared depth, so its range is the difference of the squares.
    switch (m_nFogMode) {
      case 1:
        vFog.x = -s;
        vFog.y = s * fFar;
        break;
      case 2:
        vFog.x = K * s;
        vFog.y = -K * fNear * s;
        break;
      case 3:
        vFog.x = fFar > fNear ? K / (fFar * fFar - fNear * fNear) : -FLT_MAX;
        vFog.y = -fNear * fNear * vFog.x;
        break;
      case 4:
        vFog.x = s;
        vFog.y = -fNear * s;
        break;
      default: break;
    }
  } else if (!bFog && m_dwFogType == 0 && m_nFogMode == 1) {
    // With fog off, scale 0 and offset 1 hold the mode 1 factor at 1 for every depth, which means
    // no fog.
    vFog.y = 1.0f;
  }
  GetLightingBlock()->SetVector(kLightingFog, &vFog.x);
}

// Turns the mode word into the three bSM switches and, when bit 2 is set, a loop count and a
// jitter scale. Mode 0 clears the switches and leaves the loop count and jitter as they were.
void CShaderStateManager::UpdateModeParameters(uint32_t dwMode) {
  m_dwModeWord = dwMode;
  CShaderParamBlock* pSwitch = GetSwitchBlock();
  if (dwMode == 0) {
    const int32_t anOff[3] = {0, 0, 0};
    pSwitch->SetIntArray(kSwitchBSM, 0, 3, anOff);
    return;
  }
  uint32_t k;
  if (dwMode & 4u) {
    // Modes 4, 5, 6 and 7 give 4, 12, 20 and 28. Bit 2 makes the word at least 4, so the
    // subtraction cannot go below zero there.
    const int32_t n = static_cast<int32_t>(8u * dwMode - 28u);
    pSwitch->SetInt(kSwitchNSSLoop, n);
    S_VECTOR4 vJitter;
    std::memcpy(&vJitter, pSwitch->GetParam(kSwitchJitter)->value.af, sizeof vJitter);
    // Replaces z alone, which is why the current vector is read back first. Mode 4 gives 1/16 and
    // mode 7 gives 1/64.
    vJitter.z = 1.0f / static_cast<float>(2 * n + 8);
    pSwitch->SetVector(kSwitchJitter, &vJitter.x);
    k = 3;
  } else {
    k = dwMode < 8 ? dwMode - 1 : 3;
  }
  // The first switch says that a mode is on, and the other two hold k in binary, low bit first.
  // Mode 1 gives {1, 0, 0}, mode 2 {1, 1, 0}, mode 3 {1, 0, 1}, and modes 4 to 7 {1, 1, 1}.
  const int32_t anSM[3] = {1, static_cast<int32_t>(k & 1u), static_cast<int32_t>((k >> 1) & 1u)};
  pSwitch->SetIntArray(kSwitchBSM, 0, 3, anSM);
}

// Builds a plane that gives 1 at the near depth and 0 at the far depth, then moves it into the
// space of the first mW2S matrix. Both matrices are read from storage, so they must be up to date
// before the call.
void CShaderStateManager::UpdateDepthPlane() {
  S_VECTOR4 v = {0, 0, 0, 1};
  if (m_fDepthFar > m_fDepthNear) {
    const S_MATRIX44& w2p = m_Storage.mW2P;
    // The fourth column of mW2P yields the projected w of a point. The plane evaluates to (far -
    // w) / (far - near): with near 10 and far 110, w = 60 gives 0.5. If far is not beyond near,
    // the plane stays the constant 1.
    const float fScale = -1.0f / (m_fDepthFar - m_fDepthNear);
    v = {w2p.m[3] * fScale, w2p.m[7] * fScale, w2p.m[11] * fScale, (w2p.m[15] - m_fDepthFar) * fScale};
  }
  S_MATRIX44 mInverse;
  // Planes transform by the inverse transpose of the matrix that transforms points, hence the two
  // steps.
  Matrix44Inverse(&mInverse, &m_Storage.amW2S[0]);
  Matrix44Transpose(&mInverse, &mInverse);
  S_VECTOR4 vPlane;
  Vec4Transform(&vPlane, &mInverse, &v);
  GetSwitchBlock()->SetVector(kSwitchSdplane, &vPlane.x);
}

// --- draw inputs -------------------------------------------------------------------------------

void CShaderStateManager::SetMaterial(uint32_t dwWord, const S_VECTOR4 aColors[4]) {
  // dwWord holds four 4-bit codes, from the lowest: diffuse, ambient, specular, emissive. In each,
  // bit 0 means the colour comes from aColors and bit 1 drives the source selectors. Selectors and
  // defaults are rewritten only when their half of the word changes. A null aColors updates just
  // those.
  CShaderParamBlock* pMaterial = GetMaterialBlock();
  S_STORAGE& st = m_Storage;
  auto nibble = [dwWord](uint32_t i) { return (dwWord >> (4 * i)) & 0xFu; };
  if (dwWord != m_dwMaterialWord) {
    if ((dwWord & 0xFFu) != (m_dwMaterialWord & 0xFFu)) {
      const float d2 = (nibble(0) & 2u) ? 1.0f : 0.0f;
      const float a2 = (nibble(1) & 2u) ? 1.0f : 0.0f;
      // Each selector is stored beside its complement. The word 0x12 has the diffuse bit set and
      // the ambient bit clear, giving {1, 0, 1, 0}.
      const S_VECTOR4 vDiffSrc = {d2, a2, 1.0f - a2, 1.0f - d2};
      pMaterial->SetVector(kMaterialVDiffSrc, &vDiffSrc.x);
      if ((nibble(0) & 1u) == 0) {
        pMaterial->SetVector(kMaterialCDiff, &st.vModulation.x);
        // Without a supplied colour the base colour is white, so the parameter equals the
        // modulation colour. Recording white lets SetModulatedColourConstants compute the right
        // product later.
        st.vLastDiffuse = kOnes;
      }
      if ((nibble(1) & 1u) == 0) {
        pMaterial->SetVector(kMaterialCAmb, &st.vModulation.x);
        st.vLastAmbient = kOnes;
      }
    }
    if ((dwWord & 0xFF00u) != (m_dwMaterialWord & 0xFF00u)) {
      pMaterial->SetInt(kMaterialBSpec, static_cast<int32_t>(nibble(2)));
      const S_VECTOR4 vMatSrc = {(nibble(2) & 2u) ? 1.0f : 0.0f, (nibble(3) & 2u) ? 1.0f : 0.0f, 0, 0};
      pMaterial->SetVector(kMaterialVMatSrc, &vMatSrc.x);
      if ((dwWord & 0x100u) == 0) pMaterial->SetVector(kMaterialCSpec, &kBlack.x);
      if ((dwWord & 0x1000u) == 0) pMaterial->SetVector(kMaterialCEmis, &kBlack.x);
    }
    m_dwMaterialWord = dwWord;
  }
  if (aColors == nullptr) return;
  // Remembers the colour before modulation and skips the write when it repeats. That comparison
  // stays valid when the modulation changes, because SetModulatedColourConstants rewrites both
  // products itself.
  auto modulate = [&](const S_VECTOR4& c, S_VECTOR4& rLast, uint32_t dwParam) {
    if (Vec4Equal(&c, &rLast)) return;
    rLast = c;
    const S_VECTOR4 v = {c.x * st.vModulation.x, c.y * st.vModulation.y, c.z * st.vModulation.z,
                         c.w * st.vModulation.w};
    pMaterial->SetVector(dwParam, &v.x);
  };
  if (nibble(0) & 1u) modulate(aColors[0], st.vLastDiffuse, kMaterialCDiff);
  if (nibble(1) & 1u) modulate(aColors[1], st.vLastAmbient, kMaterialCAmb);
  if (dwWord & 0x100u) pMaterial->SetVector(kMaterialCSpec, &aColors[2].x);
  if (dwWord & 0x1000u) pMaterial->SetVector(kMaterialCEmis, &aColors[3].x);
}

// Reapplies a new modulation colour to the last diffuse and ambient colours, so the caller need
// not pass the material again. Specular and emissive are not modulated.
void CShaderStateManager::SetModulatedColourConstants(const S_VECTOR4& vColour) {
  S_STORAGE& st = m_Storage;
  if (Vec4Equal(&vColour, &st.vModulation)) return;
  st.vModulation = vColour;
  CShaderParamBlock* pMaterial = GetMaterialBlock();
  const S_VECTOR4 vDiffuse = {vColour.x * st.vLastDiffuse.x, vColour.y * st.vLastDiffuse.y,
                              vColour.z * st.vLastDiffuse.z, vColour.w * st.vLastDiffuse.w};
  const S_VECTOR4 vAmbient = {vColour.x * st.vLastAmbient.x, vColour.y * st.vLastAmbient.y,
                              vColour.z * st.vLastAmbient.z, vColour.w * st.vLastAmbient.w};
  pMaterial->SetVector(kMaterialCDiff, &vDiffuse.x);
  pMaterial->SetVector(kMaterialCAmb, &vAmbient.x);
}

// Sets the loop count, the two bSkin flags and a per-weight mask together. The early return relies
// on nBLoop standing for all three, so the others should not be changed separately. A count of 3
// gives flags {1, 1} and mask {1, 1, 1, 0}.
void CShaderStateManager::SetBlendWeights(uint32_t dwWeights) {
  CShaderParamBlock* pSwitch = GetSwitchBlock();
  const int32_t nWeights = static_cast<int32_t>(dwWeights);
  if (pSwitch->GetParam(kSwitchNBLoop)->value.an[0] == nWeights) return;
  pSwitch->SetInt(kSwitchNBLoop, nWeights);
  const int32_t anSkin[2] = {static_cast<int32_t>((dwWeights >> 1) & 1u), static_cast<int32_t>(dwWeights & 1u)};
  pSwitch->SetIntArray(kSwitchBSkin, 0, 2, anSkin);
  float afMask[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < dwWeights && i < 4; ++i) afMask[i] = 1.0f;
  pSwitch->SetVector(kSwitchWMask, afMask);
}

void CShaderStateManager::SetPaletteSwitch(bool bOn) { GetSwitchBlock()->SetFloat(kSwitchBMatIdx, bOn ? 1.0f : 0.0f); }

// Binds the whole palette and marks a run of matrices as changed. A matrix takes three rows, so
// first 2 and count 3 mark 9 rows from row 6. The 64-bit products stop large arguments from
// wrapping before they are capped.
void CShaderStateManager::UploadBoneMatrices(uint32_t dwFirst, uint32_t dwCount) {
  CShaderParamBlock* pTransform = GetTransformBlock();
  pTransform->BindArrayKind2(kTransformML2W, m_Storage.avPalette, sizeof m_Storage.avPalette);
  const uint64_t qwFirst = std::min<uint64_t>(uint64_t{dwFirst} * 3u, kPaletteRows);
  const uint64_t qwCount = std::min<uint64_t>(uint64_t{dwCount} * 3u, kPaletteRows);
  pTransform->MarkArrayRangeDirty(kTransformML2W, static_cast<uint32_t>(qwFirst), static_cast<uint32_t>(qwCount));
}

// Stores the first three columns of m as rows, with the translation in w; the fourth column is
// dropped. This writes storage without marking it dirty, so UploadBoneMatrices has to follow. An
// index past the palette is ignored.
void CShaderStateManager::SetBonePaletteMatrix(uint32_t i, const S_MATRIX44& m) {
  if (i >= kPaletteMatrices) return;
  for (uint32_t k = 0; k < 3; ++k) m_Storage.avPalette[3 * i + k] = {m.m[k], m.m[4 + k], m.m[8 + k], m.m[12 + k]};
}

// Limits the binding to the matrices in use, so 10 matrices bind 480 bytes. A later
// UploadBoneMatrices binds the full palette again.
void CShaderStateManager::SetBonePaletteSize(uint32_t dwMatrices) {
  dwMatrices = std::min(dwMatrices, kPaletteMatrices);
  GetTransformBlock()->BindArrayKind2(kTransformML2W, m_Storage.avPalette, dwMatrices * 3u * sizeof(S_VECTOR4));
}

// Reads two channel codes per stage from an input description and rebuilds texBlend if any differ
// from the saved ones. Stage 0 is passed over, so the first rows belong to stage 1.
void CShaderStateManager::SetChannelCodes(const void* pDescription) {
  if (pDescription == nullptr) return;
  ByteReader description(pDescription, kInputDescriptionSize);
  const uint32_t n = std::min<uint32_t>(description.ReadU16At(2), kChannelCodePairs);
  bool bSame = true;
  for (uint32_t k = 1; k < n; ++k) {
    // Items are 12 bytes long after an 8-byte header, with the codes in the last four bytes. Stage
    // 1 starts at byte 20 and has its codes at 28 and 30.
    const size_t nItem = 8 + 12 * size_t{k};
    const uint16_t wC = description.ReadU16At(nItem + 8);
    const uint16_t wD = description.ReadU16At(nItem + 10);
    if (wC != m_awChannelCodes[k][0] || wD != m_awChannelCodes[k][1]) {
      bSame = false;
      m_awChannelCodes[k][0] = wC;
      m_awChannelCodes[k][1] = wD;
    }
  }
  // Also covers descriptions with fewer than two items: the loop finds no difference, so 3 * (n -
  // 1) below is not reached with n = 0, where it would wrap.
  if (bSame) return;
  S_VECTOR4 av[kTexBlendRows];
  for (uint32_t k = 1; k < n; ++k) {
    const float* c = ChannelRow(m_awChannelCodes[k][0]);
    const float* d = ChannelRow(m_awChannelCodes[k][1]);
    // Three rows per stage from stage 1, so stage 2 fills rows 3 to 5. The 21 elements of texBlend
    // hold seven stages. Rows past the last stage are uninitialised and are not sent.
    S_VECTOR4* pRows = &av[3 * (k - 1)];
    pRows[0] = {c[0], d[0], d[1], c[1]};
    pRows[1] = {c[2], d[2], d[3], c[3]};
    pRows[2] = {c[4], c[4], c[4], d[4]};
  }
  GetSwitchBlock()->SetVectorRange(kSwitchTexBlend, 0, 3 * (n - 1), &av[0].x);
}

void CShaderStateManager::SetBlockInt(uint32_t dwSlot, uint32_t dwParam, int32_t nValue) {
  if (CShaderParamBlock* pBlock = GetBlock(dwSlot); pBlock != nullptr) pBlock->SetInt(dwParam, nValue);
}

// --- derived values and sending --------------------------------------------------------------

void CShaderStateManager::UpdateDerivedTransforms() {
  // Derives mL2P and mL2WT from the first palette matrix. It works from the transform block's
  // dirty bits, so it must run before FlushBlocks clears them, and its results then go out in the
  // same flush.
  CShaderParamBlock* pSwitch = GetSwitchBlock();
  // A matrix that the current library does not use, or the bound programs do not enable, is not
  // worth computing.
  const uint64_t qwUsed = pSwitch->GetEnabledMask() & pSwitch->GetActiveMask();
  const bool bL2P = (qwUsed >> kSwitchML2P) & 1u;
  const bool bL2WT = (qwUsed >> kSwitchML2WT) & 1u;
  if (!bL2P && !bL2WT) return;
  const uint64_t qwDirty = GetTransformBlock()->GetDirtyMask();
  const bool bPalette = (qwDirty >> kTransformML2W) & 1u;
  const bool bW2P = (qwDirty >> kTransformMW2P) & 1u;
  const bool bW2S = (qwDirty >> kTransformMW2S) & 1u;
  if (!bPalette && !bW2P && !bW2S) return;

  // The first palette matrix as a 4x4: its rows are the columns, the translation
  // ends up in the last row.
  const S_VECTOR4* r = m_Storage.avPalette;
  const S_MATRIX44 m = {{r[0].x, r[1].x, r[2].x, 0, r[0].y, r[1].y, r[2].y, 0, r[0].z, r[1].z, r[2].z, 0, r[0].w,
                         r[1].w, r[2].w, 1}};
  if (bL2P && (bPalette || bW2P)) {
    S_MATRIX44 mL2P;
    Matrix44Multiply(&mL2P, &m_Storage.mW2P, &m);
    pSwitch->SetValue(kSwitchML2P, kShaderParamMatrix, &mL2P);
  }
  if (bL2WT && bPalette) {
    // Depends on the palette alone, so a camera change does not recompute it. The result is
    // written directly to the bound storage, and the block has to be told that the rows changed.
    Matrix33Inverse(&m_Storage.mL2WT, &m);
    pSwitch->MarkArrayRangeDirty(kSwitchML2WT, 0, 3);
  }
}

void CShaderStateManager::UpdateScattering() {
  const uint32_t* pc = m_adwPassConstants;
  const float e = WordToFloat(pc[kPassScatterE]);
  const float b[3] = {WordToFloat(pc[kPassScatterB]), WordToFloat(pc[kPassScatterB + 1]),
                      WordToFloat(pc[kPassScatterB + 2])};
  const float B = WordToFloat(pc[kPassScatterBB]);
  const float c[3] = {WordToFloat(pc[kPassScatterC]), WordToFloat(pc[kPassScatterC + 1]),
                      WordToFloat(pc[kPassScatterC + 2])};
  const float g = WordToFloat(pc[kPassScatterG]);
  const S_SCENE_LIGHT_SUMMARY* pSummary = m_pLightSet != nullptr ? &m_pLightSet->summary : nullptr;

  float sum[3];
  float t[3];
  for (int i = 0; i < 3; ++i) {
    sum[i] = b[i] + c[i];
    // A sum close to zero would make the quotient enormous or infinite, so the tiny sum itself is
    // used and the channel contributes almost nothing.
    t[i] = std::fabs(sum[i]) >= 1.19e-5f ? B / sum[i] : sum[i];
  }
  if (pSummary != nullptr && pSummary->apGroup[kLightGroupDirectional] != nullptr) {
    // Float4 1 of a directional record is its colour, the same field UpdateLighting copies to
    // litCol. Index 1 without an offset means the first light.
    const S_VECTOR4& col = pSummary->apGroup[kLightGroupDirectional][1];
    t[0] *= col.x;
    t[1] *= col.y;
    t[2] *= col.z;
  }
  S_VECTOR4* S = m_Storage.avScat;
  const float f1 = (1.0f - g) * (1.0f - g) / (4.0f * kPi);
  const float f0 = 3.0f / (16.0f * kPi);
  S[2] = {-sum[0], -sum[1], -sum[2], WordToFloat(pc[kPassFogColor + 3])};
  S[1] = {f1 * c[0] * t[0], f1 * c[1] * t[1], f1 * c[2] * t[2], g * g + 1.0f};
  S[0] = {f0 * b[0] * t[0], f0 * b[1] * t[1], f0 * b[2] * t[2], -2.0f * g};
  S_VECTOR4 vLight = pSummary != nullptr ? pSummary->vAmbient : kZero;
  if (pSummary != nullptr && pSummary->apGroup[kLightGroupHemisphere] != nullptr) {
    const S_VECTOR4* pHemi = pSummary->apGroup[kLightGroupHemisphere];
    for (uint32_t i = 0; i < pSummary->adwCount[kLightGroupHemisphere]; ++i) {
      const S_VECTOR4& ground = pHemi[size_t{i} * kLightRecordSize[kLightGroupHemisphere] + 2];
      vLight.x += ground.x;
      vLight.y += ground.y;
      vLight.z += ground.z;
    }
  }
  const float fAmbientW = pSummary != nullptr ? pSummary->vAmbient.w : 0.0f;
  S[3] = {e * vLight.x, e * vLight.y, e * vLight.z, fAmbientW};
  GetSwitchBlock()->MarkArrayRangeDirty(kSwitchScat, 0, 4);
  m_bScatteringDirty = false;
}

// Sends the parameters that are dirty, enabled and active for the chosen stages, then clears the
// block's dirty mask. Empty slots are normal when no shader is set. The record block is skipped so
// its dirty bits survive for UpdateLighting.
void CShaderStateManager::FlushBlocks(bool bVertex, bool bPixel) {
  for (uint32_t k = 0; k < kBlockCount; ++k) {
    if (k == kBlockLightRecord) continue;
    CShaderParamBlock* pBlock = m_apBlocks[k];
    if (pBlock == nullptr) continue;
    const uint64_t qwMask = pBlock->GetDirtyMask() & pBlock->GetEnabledMask() & pBlock->GetActiveMask();
    if (qwMask != 0) {
      if (bVertex && bPixel) pBlock->Flush(m_pDevice, qwMask);
      else if (bVertex) pBlock->FlushVertex(m_pDevice, qwMask);
      else pBlock->FlushPixel(m_pDevice, qwMask);
    }
    pBlock->ClearDirtyMask();
  }
}

void CShaderStateManager::Flush() {
  UpdateDerivedTransforms();
  // Outside mode 4 the flag stays set, so the constants are brought up to date at the first full
  // flush after switching to that mode.
  if (m_bScatteringDirty && m_nFogMode == 4) UpdateScattering();
  FlushBlocks(true, true);
}

// The derived matrices are used by vertex programs alone, so this path computes them and
// FlushPixel does not.
void CShaderStateManager::FlushVertex() {
  UpdateDerivedTransforms();
  FlushBlocks(true, false);
}

void CShaderStateManager::FlushPixel() { FlushBlocks(false, true); }

// Does nothing without a shader or its manager. A nonzero mode just passes the word on, while mode
// 0 also clears the three bSM switches, the same result UpdateModeParameters gives for 0.
void SetShaderMode(CShader* pShader, uint32_t dwMode) {
  CShaderStateManager* pManager = pShader != nullptr ? pShader->GetStateManager() : nullptr;
  if (pManager == nullptr) return;
  pManager->SetModeWord(dwMode);
  if (dwMode != 0) return;
  CShaderParamBlock* pSwitch = pManager->GetSwitchBlock();
  if (pSwitch == nullptr) return;
  const int32_t anOff[3] = {0, 0, 0};
  pSwitch->SetIntArray(CShaderStateManager::kSwitchBSM, 0, 3, anOff);
}

}  // namespace zeb2
