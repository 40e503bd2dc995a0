// Reading "_M1G" model files into model data.
#include "engine/scene/model/model_data.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/input_stream.h"
#include "engine/scene/scene.h"
#include "platform/gfx.h"

namespace zeb2 {

namespace {

// Largest block or buffer the engine heaps hand out.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFull;
// Worst-case alignment padding of one carved array.
constexpr uint64_t kSlack = 15;

// Adds 15 and clears the low four bits, so 16 stays 16 and 17 becomes 32.
constexpr uint64_t RoundUp16(uint64_t n) { return (n + 15) & ~uint64_t{15}; }

}  // namespace

// Gives an upper bound for everything the loader carves out of the model's single block, or 0 when
// that bound is larger than a heap block may be. The terms mirror the CarveUp and CarveDown calls,
// each with its worst alignment padding, so a new carved array needs a new term here. The counts
// are only a budget: the sections state their own numbers later, and a carve that no longer fits
// fails the load.
uint64_t ComputeModelDataBlockSize(const uint32_t (&adwCounts)[kModelCountTotal]) {
  uint64_t c[kModelCountTotal];
  // The counts are widened first, so that products with structure sizes are formed in 64 bits.
  for (uint32_t i = 0; i < kModelCountTotal; ++i) c[i] = adwCounts[i];
  // The CModelData object sits at the front of the block; Run starts its carver at this same
  // rounded offset.
  uint64_t n = RoundUp16(sizeof(CModelData));
  // Skeletons: bone maps, part sizes, rest poses (each skeleton at most the largest).
  n += 2 * c[kCountBoneMapEntries] + c[kCountSkeletons] * kSlack;
  // Each skeleton carves its own arrays, so the padding is counted once per skeleton and not once
  // per array kind.
  n += 2 * c[kCountSkeletonParts] + c[kCountSkeletons] * kSlack;
  // This term multiplies two counts from the file, so it is checked before it is scaled by the
  // pose size. With 3 skeletons of at most 100 nodes it reserves 300 poses, even if two of them
  // are smaller.
  const uint64_t nPoses = c[kCountSkeletons] * c[kCountMaxNodes];  // below 2^64
  if (nPoses > kMaxBlockBytes) return 0;
  n += sizeof(S_MODEL_REST_POSE) * nPoses + c[kCountSkeletons] * kSlack;
  // Fixed-size records.
  n += sizeof(S_MODEL_MATERIAL) * c[kCountMaterials] + kSlack;
  n += sizeof(S_MATRIX44) * c[kCountBindMatrices] + kSlack;
  n += sizeof(S_MODEL_TEXTURE_SET) * c[kCountTextureSets] + kSlack;
  // Buffers and declarations.
  n += sizeof(S_MODEL_VERTEX_BUFFER) * c[kCountVertexBuffers] + kSlack;
  n += sizeof(S_MODEL_INDEX_BUFFER) * c[kCountIndexBuffers] + kSlack;
  n += sizeof(S_MODEL_DECLARATION) * c[kCountDeclarations] + kSlack;
  // A 4-byte aligned array can lose at most 3 bytes to padding, hence 3 per declaration instead of
  // the general slack. The same reckoning is used for the other arrays carved with an alignment of
  // 4.
  n += 4 * c[kCountDeclBufferIndices] + 3 * c[kCountDeclarations];
  // Parameter lists: items, zero-terminated names, 4-byte aligned values.
  n += sizeof(S_MODEL_TABLE<S_MODEL_PARAM_ITEM>) * c[kCountParamLists] + kSlack;
  n += sizeof(S_MODEL_PARAM_ITEM) * c[kCountParamItems] + c[kCountParamLists] * kSlack;
  // One byte per item is added for the terminating zero, which the file's name size does not
  // include.
  n += c[kCountParamNameBytes] + c[kCountParamItems];
  // Values follow names of any length. A name of 5 bytes takes 6 with its zero, so from an aligned
  // start the value has to skip 2 bytes; 3 is the worst case.
  n += c[kCountParamValueBytes] + 3 * c[kCountParamItems];
  // Palettes and draw records.
  n += sizeof(S_MODEL_PALETTE) * c[kCountPalettes] + kSlack;
  n += sizeof(S_M1G_PALETTE_ITEM) * c[kCountPaletteItems] + 3 * c[kCountPalettes];
  n += sizeof(S_MODEL_DRAW_RECORD) * c[kCountDrawRecords] + kSlack;
  n += sizeof(S_M1G_DRAW_CALL) * c[kCountDrawCalls] + 3 * c[kCountDrawRecords];
  // Mesh groups.
  n += sizeof(S_MODEL_MESH_GROUP*) * c[kCountMeshGroups] + kSlack;
  // Groups take two arrays: the pointer slots counted just above and the group records they point
  // to.
  n += sizeof(S_MODEL_MESH_GROUP) * c[kCountMeshGroups] + kSlack;
  n += sizeof(S_MODEL_LAYER_ENTRY) * c[kCountLayerEntries] + c[kCountMeshGroups] * kSlack;
  n += 4 * c[kCountLayerDrawIndices] + 3 * c[kCountLayerEntries];
  // Locators.
  n += sizeof(S_MODEL_LOCATOR_ENTRY) * c[kCountLocatorEntries] + kSlack;
  n += sizeof(S_MODEL_LOCATOR) * c[kCountLocatorRecords] + c[kCountLocatorEntries] * kSlack;
  // Cloth chains and sheets.
  n += sizeof(S_CLOTH_CHAIN) * c[kCountClothChains] + kSlack;
  n += sizeof(S_CLOTH_JOINT) * c[kCountChainJoints] + c[kCountClothChains] * kSlack;
  n += 4 * c[kCountChainCollisionSets] + 3 * c[kCountClothChains];
  n += sizeof(S_CLOTH_SHEET) * c[kCountClothSheets] + kSlack;
  n += sizeof(S_VECTOR4) * c[kCountSheetParticles] + c[kCountClothSheets] * kSlack;
  n += sizeof(S_CLOTH_NEIGHBOURS) * c[kCountSheetParticles] + 3 * c[kCountClothSheets];
  n += sizeof(S_CLOTH_SKIN) * c[kCountSheetPinned] + c[kCountClothSheets] * kSlack;
  n += 4 * c[kCountSheetStripStarts] + 3 * c[kCountClothSheets];
  n += 4 * c[kCountSheetCollisionSets] + 3 * c[kCountClothSheets];
  // Rounding the total keeps the upper end of the block on a 16-byte boundary, which is where
  // CarveDown starts.
  n = RoundUp16(n);
  // Every other term is below 2^40, so the sum cannot wrap.
  return n > kMaxBlockBytes ? 0 : n;
}

// --- reading helpers ------------------------------------------------------------------------

bool CModelChunkReader::Read(void* pBuffer, uint64_t nBytes) {
  // The chunk's own budget is tested before the stream is touched, so a reader can't run into the
  // next chunk. The budget is lowered only after the bytes have arrived.
  if (nBytes > m_nRemaining) return false;
  if (!ReadStreamExact(m_pStream, pBuffer, nBytes)) return false;
  m_nRemaining -= nBytes;
  return true;
}

bool CModelChunkReader::Skip(uint64_t nBytes) {
  if (nBytes > m_nRemaining) return false;
  if (!SkipStreamExact(m_pStream, nBytes)) return false;
  m_nRemaining -= nBytes;
  return true;
}

// Tells whether nBytes can still come, both from this chunk and from the stream itself. Loaders
// ask before they create a buffer, so a size the file can't back up is refused without a large
// allocation.
bool CModelChunkReader::Holds(uint64_t nBytes) const {
  return nBytes <= m_nRemaining && nBytes <= m_pStream->GetRemaining();
}

// Takes zeroed memory from the low end of the free space, or returns null and moves nothing when
// it doesn't fit. nAlign must be a power of two. With the low end at 0x1005, an alignment of 4 and
// 10 bytes, the piece starts at 0x1008 and the low end moves to 0x1012.
void* CModelBlockCarver::CarveUp(uint64_t nBytes, size_t nAlign) {
  const uintptr_t uLow = reinterpret_cast<uintptr_t>(m_pLow);
  const uintptr_t uStart = (uLow + (nAlign - 1)) & ~static_cast<uintptr_t>(nAlign - 1);
  const uintptr_t uHigh = reinterpret_cast<uintptr_t>(m_pHigh);
  // The first test must come before the subtraction: aligning may push the start past the high
  // end, and the difference would then wrap.
  if (uStart > uHigh || nBytes > uHigh - uStart) return nullptr;
  uint8_t* p = m_pLow + (uStart - uLow);
  // Loaders rely on this clearing: pointers and counts they don't fill in stay null and zero, also
  // when a load stops halfway.
  std::memset(p, 0, static_cast<size_t>(nBytes));
  m_pLow = p + nBytes;
  return p;
}

// Takes zeroed memory from the high end, with the same rules as CarveUp. The start is aligned
// downwards, so the padding lies behind the piece: with the high end at 0x2000, 10 bytes at an
// alignment of 16 start at 0x1FF0, and 6 bytes stay unused.
void* CModelBlockCarver::CarveDown(uint64_t nBytes, size_t nAlign) {
  const uintptr_t uLow = reinterpret_cast<uintptr_t>(m_pLow);
  const uintptr_t uHigh = reinterpret_cast<uintptr_t>(m_pHigh);
  if (nBytes > uHigh - uLow) return nullptr;
  const uintptr_t uStart = (uHigh - nBytes) & ~static_cast<uintptr_t>(nAlign - 1);
  // Aligning down can pass the low end even though the bytes alone would have fitted.
  if (uStart < uLow) return nullptr;
  uint8_t* p = m_pHigh - (uHigh - uStart);
  std::memset(p, 0, static_cast<size_t>(nBytes));
  m_pHigh = p;
  return p;
}

// --- the model data ---------------------------------------------------------------------------

CModelData::~CModelData() {
  // Gives back what lives outside the model's block: device streams, declarations and heap
  // buffers. Arrays carved from the block are not freed one by one; they go with the block in
  // Destroy. This also has to work on a half-loaded model, where tables may be empty and entries
  // partly filled.
  IMemoryAllocator* pHeap = m_pOwner->GetHeap();
  CDX9System::ReleaseResource(m_pAttached);
  m_pAttached = nullptr;
  for (S_MODEL_VERTEX_BUFFER& vb : m_VertexBuffers) {
    CDX9System::ReleaseResource(vb.pStream);
    if (vb.pHeap != nullptr) pHeap->Free(vb.pHeap);
  }
  for (S_MODEL_INDEX_BUFFER& ib : m_IndexBuffers) {
    CDX9System::ReleaseResource(ib.pStream);
    if (ib.pHeap != nullptr) pHeap->Free(ib.pHeap);
  }
  for (S_MODEL_DECLARATION& decl : m_Declarations) {
    CDX9System::ReleaseResource(decl.pDecl);
    if (decl.pHeap != nullptr) pHeap->Free(decl.pHeap);
  }
  for (S_MODEL_DECLARATION& decl : m_ExtraDeclarations) {
    CDX9System::ReleaseResource(decl.pDecl);
    if (decl.pHeap != nullptr) pHeap->Free(decl.pHeap);
  }
  // Unlike the items of m_Declarations, which lie in the block, this array is a heap allocation of
  // its own. It is freed only after the loop above has released what its items hold.
  if (m_ExtraDeclarations.pItems != nullptr) pHeap->Free(m_ExtraDeclarations.pItems);
  m_VertexBuffers = {};
  m_IndexBuffers = {};
  m_Declarations = {};
  m_ExtraDeclarations = {};
}

// The object was built by placement new inside its block, so the destructor is called by hand and
// the block is freed afterwards. The heap is fetched first because m_pOwner can't be read once the
// object is gone.
void CModelData::Destroy() {
  IMemoryAllocator* pHeap = m_pOwner->GetHeap();
  this->~CModelData();
  pHeap->Free(this);
}

// Returns the skeleton of a kind-0 group, or null when there is no such group. The pointer in the
// group is set by CheckGroups, after all chunks have been read.
const S_MODEL_SKELETON* CModelData::GetNodeSet(uint32_t dwSet) const {
  const S_MODEL_MESH_GROUP* pGroup = GetGroup(dwSet);
  return pGroup != nullptr ? pGroup->pSkeleton : nullptr;
}

// The index counts kind-0 groups only, not places in the whole table. If the file holds two kind-1
// groups before its kind-0 groups, index 0 gives the third group of the file.
const S_MODEL_MESH_GROUP* CModelData::GetGroup(uint32_t dwIndex) const {
  if (dwIndex >= m_MeshGroups.dwKind0Count) return nullptr;
  return m_MeshGroups.ppKind0[dwIndex];
}

// --- the reader -------------------------------------------------------------------------------

class CModelLoader {
 public:
  // A loader serves one load: the stream is read forward from its current position, and m_dwSeen
  // and m_pData are not reset for another run.
  CModelLoader(CScene* pScene, IInputStream* pStream, bool bDevice)
      : m_pScene(pScene), m_pStream(pStream), m_bDevice(bDevice), m_pHeap(pScene->GetHeap()) {}

  CModelData* Run();

 private:
  // The reading methods from here on return false for any failure, which ends the whole load. They
  // don't clean up themselves: what they have stored in m_pData so far is released by its Destroy.
  bool ReadChunk(const S_M1G_CHUNK_HEAD& head);
  bool ReadGeometry(CModelChunkReader& r, uint32_t dwVersion);
  bool ReadMaterials(CModelChunkReader& r);
  bool ReadTextureSets(CModelChunkReader& r);
  bool ReadParamLists(CModelChunkReader& r);
  bool ReadVertexBuffers(CModelChunkReader& r, uint32_t dwVersion);
  bool ReadDeclarations(CModelChunkReader& r);
  bool ReadPalettes(CModelChunkReader& r);
  bool ReadIndexBuffers(CModelChunkReader& r, uint32_t dwVersion);
  bool ReadDrawRecords(CModelChunkReader& r);
  bool ReadMeshGroups(CModelChunkReader& r, uint32_t dwVersion);
  bool ReadBindMatrices(CModelChunkReader& r);
  bool ReadSkeleton(CModelChunkReader& r);
  bool ReadLocators(CModelChunkReader& r);
  bool ResolveLayer(const S_M1G_LAYER_ENTRY_HEAD& head, uint32_t dwKind, int32_t* pnLayer);
  bool Finish();
  bool CheckDrawRecords();
  bool CheckGroups();
  void AssignPaletteBases();
  // A table may be filled once per model.
  bool FirstTime(uint32_t dwBit) {
    // A repeated bit fails the load. Filling a table a second time would overwrite the pointers to
    // buffers the first filling created, and they could no longer be released.
    if ((m_dwSeen & dwBit) != 0) return false;
    m_dwSeen |= dwBit;
    return true;
  }
  template <class T>
  bool CarveTable(S_MODEL_TABLE<T>* pTable, uint32_t dwCount, bool bUp, size_t nAlign = alignof(T)) {
    // The table is emptied first and gets its count only once the memory is there, so code that
    // walks it, such as the CModelData destructor, never meets a count without items. A count of
    // zero succeeds with a null item pointer. bUp chooses the end of the block.
    pTable->dwCount = 0;
    pTable->pItems = nullptr;
    if (dwCount == 0) return true;
    const uint64_t nBytes = uint64_t{dwCount} * sizeof(T);
    void* p = bUp ? m_pCarver->CarveUp(nBytes, nAlign) : m_pCarver->CarveDown(nBytes, nAlign);
    if (p == nullptr) return false;
    pTable->pItems = static_cast<T*>(p);
    pTable->dwCount = dwCount;
    return true;
  }
  S_MODEL_HEAP_BUFFER* AllocHeapBuffer(uint64_t nDataBytes);

  CScene* m_pScene;
  IInputStream* m_pStream;
  // True puts vertices, indices and declarations into device objects; false keeps them in heap
  // buffers, and no device is used.
  bool m_bDevice;
  CSafeMemoryAllocator* m_pHeap;
  // Null until Run has allocated the block; from then on a failed load must go through Destroy.
  CModelData* m_pData = nullptr;
  // Points to a local variable of Run, so it is valid only while the chunks are read and checked.
  CModelBlockCarver* m_pCarver = nullptr;
  uint32_t m_dwSeen = 0;
};

namespace {
// Bits of CModelLoader::m_dwSeen: the geometry sections by type, then the chunks.
constexpr uint32_t SectionBit(uint32_t dwType) { return 1u << dwType; }
// The chunk bits begin at 16 to stay clear of the section bits, which are 1 shifted by the section
// type; this holds as long as section types are below 16.
constexpr uint32_t kSeenBindMatrices = 1u << 16;
constexpr uint32_t kSeenLocators = 1u << 17;
constexpr uint32_t kSeenCloth = 1u << 18;

// Reads nBytes of the chunk straight into a device vertex or index stream (discarding
// a dynamic one's contents); the stream is unlocked whether the read worked or not.
template <class TStream>
bool ReadIntoStream(CModelChunkReader& r, TStream* pStream, uint64_t nBytes) {
  // Discarding is asked for only on a dynamic stream; Direct3D 9 allows that flag only for buffers
  // created as dynamic.
  void* pBytes = pStream->Lock(0, 0, pStream->m_bDynamic ? plat::D3DLOCK_DISCARD : 0u);
  if (pBytes == nullptr) return false;
  // The result is kept instead of returned at once, because the stream has to be unlocked on both
  // outcomes.
  const bool bRead = r.Read(pBytes, nBytes);
  pStream->Unlock();
  return bRead;
}
}  // namespace

// Allocates the buffer head and its data as one piece, so a single Free returns both. Only the
// head is initialised; the caller must fill the data. Null means the size is too large or the heap
// has no room.
S_MODEL_HEAP_BUFFER* CModelLoader::AllocHeapBuffer(uint64_t nDataBytes) {
  // The head size is subtracted from the limit instead of being added to the data size, so the
  // test itself can't wrap.
  if (nDataBytes > kMaxBlockBytes - sizeof(S_MODEL_HEAP_BUFFER)) return nullptr;
  void* p = m_pHeap->AllocAligned(static_cast<size_t>(sizeof(S_MODEL_HEAP_BUFFER) + nDataBytes), 16);
  if (p == nullptr) return nullptr;
  auto* pBuffer = static_cast<S_MODEL_HEAP_BUFFER*>(p);
  std::memset(pBuffer, 0, sizeof(*pBuffer));
  pBuffer->anHead[0] = -1;
  pBuffer->anHead[1] = -1;
  return pBuffer;
}

// Reads the file header and the counts chunk, sizes and allocates the one block, reads the
// remaining chunks into it and lets Finish check and link the result. Returns the loaded model,
// which the caller then holds, or null.
CModelData* CModelLoader::Run() {
  S_M1G_FILE_HEADER header{};
  if (!ReadStreamExact(m_pStream, &header, sizeof(header))) return nullptr;
  if (header.dwMagic != kModelMagic || header.dwVersion != kModelVersion) return nullptr;
  // A header larger than the known structure is accepted and its extra bytes are skipped; a
  // shorter one is refused, which also keeps the subtraction below from wrapping.
  if (header.dwHeaderSize < sizeof(header)) return nullptr;
  if (!SkipStreamExact(m_pStream, header.dwHeaderSize - sizeof(header))) return nullptr;

  S_M1G_CHUNK_HEAD head{};
  uint32_t adwCounts[kModelCountTotal] = {};
  // The counts chunk has to come first, since the block can't be sized without it and all later
  // chunks are carved from that block.
  if (!ReadStreamExact(m_pStream, &head, sizeof(head)) || head.dwTag != kModelTagCounts) return nullptr;
  // A chunk's size includes its head. Additional bytes after the known counts are skipped.
  if (head.dwSize < sizeof(head) + sizeof(adwCounts)) return nullptr;
  if (!ReadStreamExact(m_pStream, adwCounts, sizeof(adwCounts))) return nullptr;
  if (!SkipStreamExact(m_pStream, head.dwSize - sizeof(head) - sizeof(adwCounts))) return nullptr;

  const uint64_t nBlock = ComputeModelDataBlockSize(adwCounts);
  if (nBlock == 0) return nullptr;
  void* pBlock = m_pHeap->AllocAligned(static_cast<size_t>(nBlock), 16);
  if (pBlock == nullptr) return nullptr;
  // Only the leading part of the object is cleared here, before the constructor runs so that its
  // values survive. The rest of the block is cleared piece by piece as it is carved.
  std::memset(pBlock, 0, CModelData::kClearedHeadBytes);
  m_pData = new (pBlock) CModelData(m_pScene, static_cast<size_t>(nBlock));
  auto* pBytes = static_cast<uint8_t*>(pBlock);
  CModelBlockCarver carver(pBytes + RoundUp16(sizeof(CModelData)), pBytes + nBlock);
  m_pCarver = &carver;

  bool bOk = true;
  // Starts at 1 because the header's chunk count includes the counts chunk already read: a count
  // of 5 leaves four chunks to read here.
  for (uint32_t i = 1; bOk && i < header.dwChunkCount; ++i) {
    // The size test must come before ReadChunk, which subtracts the head size to get the payload.
    bOk = ReadStreamExact(m_pStream, &head, sizeof(head)) && head.dwSize >= sizeof(head) && ReadChunk(head);
  }
  // References are checked only now, because a chunk may name things that a later chunk brings.
  bOk = bOk && Finish();
  m_pCarver = nullptr;
  if (!bOk) {
    // Destroy copes with a partly filled model, so the same path serves a failure in the first
    // chunk and one in Finish.
    m_pData->Destroy();
    return nullptr;
  }
  return m_pData;
}

// Gives the chunk a reader limited to its payload. Whatever a handler leaves unread is skipped at
// the end, so the stream stands at the next chunk head.
bool CModelLoader::ReadChunk(const S_M1G_CHUNK_HEAD& head) {
  CModelChunkReader r(m_pStream, head.dwSize - sizeof(head));
  bool bOk = true;
  switch (head.dwTag) {
    case kModelTagGeometry: bOk = ReadGeometry(r, head.dwVersion); break;
    case kModelTagBindMatrices: bOk = FirstTime(kSeenBindMatrices) && ReadBindMatrices(r); break;
    // Skeletons have no seen bit: each such chunk adds one more, in file order, and mesh groups
    // refer to them by that number.
    case kModelTagSkeleton: bOk = ReadSkeleton(r); break;
    case kModelTagCloth: bOk = FirstTime(kSeenCloth) && ReadClothChunk(&r, m_pCarver, &m_pData->m_Cloth); break;
    case kModelTagLocators: bOk = FirstTime(kSeenLocators) && ReadLocators(r); break;
    default: break;  // "NM1G" and unknown chunks are skipped
  }
  return bOk && r.SkipRest();
}

// Reads the bounds, then the sections one after another. A section head is followed directly by
// its content, so each section reader must consume exactly its own bytes or the next head is read
// from the wrong place. The version is stored because AssignPaletteBases needs it after all
// chunks.
bool CModelLoader::ReadGeometry(CModelChunkReader& r, uint32_t dwVersion) {
  S_M1G_GEOMETRY_HEAD head{};
  if (!r.Read(&head, sizeof(head))) return false;
  m_pData->m_dwGeometryVersion = dwVersion;
  m_pData->m_vBoundMin = S_VECTOR4{head.afBoundMin[0], head.afBoundMin[1], head.afBoundMin[2], 1.0f};
  m_pData->m_vBoundMax = S_VECTOR4{head.afBoundMax[0], head.afBoundMax[1], head.afBoundMax[2], 1.0f};
  for (uint32_t s = 0; s < head.dwSectionCount; ++s) {
    S_M1G_SECTION_HEAD section{};
    if (!r.Read(&section, sizeof(section))) return false;
    // Keeping to the known range also keeps the shift in SectionBit within bounds.
    if (section.dwType < kSectionMaterials || section.dwType > kSectionMeshGroups) continue;
    // The bits belong to the loader, not to the chunk, so a second geometry chunk can add only
    // section types that have not appeared yet.
    if (!FirstTime(SectionBit(section.dwType))) return false;
    bool bOk = false;
    switch (section.dwType) {
      case kSectionMaterials: bOk = ReadMaterials(r); break;
      case kSectionTextureSets: bOk = ReadTextureSets(r); break;
      case kSectionParamLists: bOk = ReadParamLists(r); break;
      case kSectionVertexBuffers: bOk = ReadVertexBuffers(r, dwVersion); break;
      case kSectionDeclarations: bOk = ReadDeclarations(r); break;
      case kSectionPalettes: bOk = ReadPalettes(r); break;
      case kSectionIndexBuffers: bOk = ReadIndexBuffers(r, dwVersion); break;
      case kSectionDrawRecords: bOk = ReadDrawRecords(r); break;
      case kSectionMeshGroups: bOk = ReadMeshGroups(r, dwVersion); break;
      default: break;
    }
    if (!bOk) return false;
  }
  return true;
}

bool CModelLoader::ReadMaterials(CModelChunkReader& r) {
  // Both words have to be read to reach the records, though only the first is used, as the count.
  uint32_t adw[2] = {};
  if (!r.Read(adw, sizeof(adw))) return false;
  S_MODEL_TABLE<S_MODEL_MATERIAL>& t = m_pData->m_Materials;
  // The records are read in one go, so S_MODEL_MATERIAL must keep the exact layout of the file.
  return CarveTable(&t, adw[0], false) && r.Read(t.pItems, uint64_t{t.dwCount} * sizeof(S_MODEL_MATERIAL));
}

bool CModelLoader::ReadTextureSets(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_TEXTURE_SET>& t = m_pData->m_TextureSets;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, false)) return false;
  for (S_MODEL_TEXTURE_SET& set : t) {
    S_M1G_TEXTURE_SET_HEAD head{};
    // The items go into a fixed array inside the set, so the count must be tested before they are
    // read. It also has to fit the 16-bit field below.
    if (!r.Read(&head, sizeof(head)) || head.dwCount > kModelMaxTexturesPerSet) return false;
    set.wCount = static_cast<uint16_t>(head.dwCount);
    set.wChannels = static_cast<uint16_t>(head.dwChannels);
    // Narrowing keeps the low 16 bits as a signed number: a file value with all bits set becomes
    // -1.
    set.nSpecial = static_cast<int16_t>(head.dwSpecial);
    if (!r.Read(set.aItems, uint64_t{head.dwCount} * sizeof(S_MODEL_TEXTURE_ITEM))) return false;
  }
  return true;
}

// Each list carves its item table first and then, item by item, the name and the value behind it.
// The names and values get a place of their own in the block, so the item pointers stay valid as
// long as the model does.
bool CModelLoader::ReadParamLists(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_TABLE<S_MODEL_PARAM_ITEM>>& lists = m_pData->m_ParamLists;
  if (!r.ReadU32(&dwCount) || !CarveTable(&lists, dwCount, true)) return false;
  for (S_MODEL_TABLE<S_MODEL_PARAM_ITEM>& list : lists) {
    uint32_t dwItems = 0;
    if (!r.ReadU32(&dwItems) || !CarveTable(&list, dwItems, true)) return false;
    for (S_MODEL_PARAM_ITEM& item : list) {
      if (!r.Read(&item.head, sizeof(item.head))) return false;
      const uint64_t nFixed = uint64_t{sizeof(item.head)} + item.head.dwNameSize;
      // The total size covers the item head, the name and the value. A total 12 bytes above the
      // head size with a name of 5 leaves a value of 7 bytes; a total too small for head and name
      // would make the subtraction wrap and is refused.
      if (item.head.dwTotalSize < nFixed) return false;
      const uint64_t nValue = item.head.dwTotalSize - nFixed;
      if (item.head.dwNameSize > 0) {
        // The name size is widened before 1 is added, so the largest 32-bit size can't turn into a
        // carve of zero bytes.
        auto* pszName = static_cast<char*>(m_pCarver->CarveUp(uint64_t{item.head.dwNameSize} + 1, 1));
        if (pszName == nullptr || !r.Read(pszName, item.head.dwNameSize)) return false;
        pszName[item.head.dwNameSize] = '\0';
        item.pszName = pszName;
      }
      // An item without a value keeps a null pointer and a size of zero, so users have to look at
      // the size first.
      if (nValue > 0) {
        void* pValue = m_pCarver->CarveUp(nValue, 4);
        if (pValue == nullptr || !r.Read(pValue, nValue)) return false;
        item.pValue = pValue;
        item.dwValueSize = static_cast<uint32_t>(nValue);
      }
    }
  }
  return true;
}

bool CModelLoader::ReadVertexBuffers(CModelChunkReader& r, uint32_t dwVersion) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_VERTEX_BUFFER>& t = m_pData->m_VertexBuffers;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  // Geometry up to this version has a shorter head. The fields that are not read keep the zero
  // they were initialised with.
  const uint64_t nHead = dwVersion > kGeometryVersion0400 ? 16 : 12;
  for (S_MODEL_VERTEX_BUFFER& vb : t) {
    S_M1G_VERTEX_BUFFER_HEAD head{};
    if (!r.Read(&head, nHead)) return false;
    const uint64_t nSize = uint64_t{head.dwStride} * head.dwVertexCount;
    // The size is tested before anything is created. It is computed in 64 bits, so the cast to 32
    // bits below loses nothing.
    if (nSize > kMaxBlockBytes || !r.Holds(nSize)) return false;
    vb.dwStride = head.dwStride;
    vb.dwVertexCount = head.dwVertexCount;
    vb.dwUsage = head.dwUsage;
    vb.dwSize = static_cast<uint32_t>(nSize);
    if (m_bDevice) {
      // The stream is stored in the table before it is filled, so when the read fails the model's
      // destructor still releases it.
      vb.pStream = m_pScene->GetDevice()->CreateVertexStream(vb.dwSize, vb.dwUsage, nullptr);
      if (vb.pStream == nullptr || !ReadIntoStream(r, vb.pStream, nSize)) return false;
    } else {
      vb.pHeap = AllocHeapBuffer(nSize);
      if (vb.pHeap == nullptr) return false;
      vb.pHeap->dwUsage = vb.dwUsage;
      vb.pHeap->dwSize = vb.dwSize;
      if (!r.Read(vb.pHeap->GetData(), nSize)) return false;
    }
  }
  return true;
}

bool CModelLoader::ReadDeclarations(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_DECLARATION>& t = m_pData->m_Declarations;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  for (S_MODEL_DECLARATION& decl : t) {
    uint32_t dwBuffers = 0;
    // The buffer numbers read below are not tested here, as the vertex buffers may come later;
    // CheckDrawRecords does that.
    if (!r.ReadU32(&dwBuffers) || dwBuffers > kModelMaxDeclBuffers) return false;
    if (dwBuffers > 0) {
      auto* pdw = static_cast<uint32_t*>(m_pCarver->CarveUp(uint64_t{dwBuffers} * 4, 4));
      if (pdw == nullptr || !r.Read(pdw, uint64_t{dwBuffers} * 4)) return false;
      decl.pdwBuffers = pdw;
    }
    decl.dwBufferCount = dwBuffers;
    uint32_t dwElements = 0;
    // This limit is also the size of the local array below, so the test must stay ahead of the
    // read.
    if (!r.ReadU32(&dwElements) || dwElements > kModelMaxDeclElements) return false;
    S_DX9_VERTEX_ELEMENT aElements[kModelMaxDeclElements] = {};
    if (!r.Read(aElements, uint64_t{dwElements} * sizeof(S_DX9_VERTEX_ELEMENT))) return false;
    decl.dwElementCount = dwElements;
    if (m_bDevice) {
      decl.pDecl = m_pScene->GetDevice()->CreateVertexDeclaration(aElements, dwElements);
      if (decl.pDecl == nullptr) return false;
    } else {
      // Without a device the elements are kept as read, behind a heap buffer head that records
      // their number and size.
      decl.pHeap = AllocHeapBuffer(uint64_t{dwElements} * sizeof(S_DX9_VERTEX_ELEMENT));
      if (decl.pHeap == nullptr) return false;
      decl.pHeap->dwElementCount = dwElements;
      decl.pHeap->dwSize = dwElements * static_cast<uint32_t>(sizeof(S_DX9_VERTEX_ELEMENT));
      std::memcpy(decl.pHeap->GetData(), aElements, decl.pHeap->dwSize);
    }
  }
  return true;
}

bool CModelLoader::ReadPalettes(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_PALETTE>& t = m_pData->m_Palettes;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  for (S_MODEL_PALETTE& palette : t) {
    uint32_t dwItems = 0;
    if (!r.ReadU32(&dwItems) || dwItems > kModelMaxPaletteItems) return false;
    palette.dwCount = dwItems;
    // An empty palette keeps a null item pointer; loops over palettes are bounded by dwCount and
    // don't touch it.
    if (dwItems == 0) continue;
    const uint64_t nBytes = uint64_t{dwItems} * sizeof(S_M1G_PALETTE_ITEM);
    auto* pItems = static_cast<S_M1G_PALETTE_ITEM*>(m_pCarver->CarveUp(nBytes, 4));
    if (pItems == nullptr || !r.Read(pItems, nBytes)) return false;
    palette.pItems = pItems;
  }
  return true;
}

bool CModelLoader::ReadIndexBuffers(CModelChunkReader& r, uint32_t dwVersion) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_INDEX_BUFFER>& t = m_pData->m_IndexBuffers;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  const uint64_t nHead = dwVersion > kGeometryVersion0400 ? 12 : 8;
  for (S_MODEL_INDEX_BUFFER& ib : t) {
    S_M1G_INDEX_BUFFER_HEAD head{};
    if (!r.Read(&head, nHead)) return false;
    // The index width is restricted before it is used: the size below divides it by 8, and the
    // device format is chosen from these two values alone.
    if (head.dwBitsPerIndex != 16 && head.dwBitsPerIndex != 32) return false;
    const uint64_t nSize = uint64_t{head.dwIndexCount} * (head.dwBitsPerIndex / 8);
    if (nSize > kMaxBlockBytes || !r.Holds(nSize)) return false;
    ib.dwIndexCount = head.dwIndexCount;
    ib.dwBitsPerIndex = head.dwBitsPerIndex;
    ib.dwUsage = head.dwUsage;
    ib.dwSize = static_cast<uint32_t>(nSize);
    if (m_bDevice) {
      const uint32_t uFormat = head.dwBitsPerIndex == 16 ? 1u : 2u;
      ib.pStream = m_pScene->GetDevice()->CreateIndexStream(ib.dwSize, uFormat, ib.dwUsage, nullptr);
      if (ib.pStream == nullptr || !ReadIntoStream(r, ib.pStream, nSize)) return false;
    } else {
      ib.pHeap = AllocHeapBuffer(nSize);
      if (ib.pHeap == nullptr) return false;
      ib.pHeap->dwBitsPerIndex = ib.dwBitsPerIndex;
      ib.pHeap->dwUsage = ib.dwUsage;
      ib.pHeap->dwSize = ib.dwSize;
      if (!r.Read(ib.pHeap->GetData(), nSize)) return false;
    }
    // Index data is padded to a multiple of 4 in the file. Seven 16-bit indices take 14 bytes and
    // are followed by 2 to skip; for 16 bytes the outer mask turns the 4 into 0.
    if (!r.Skip((4 - (nSize & 3)) & 3)) return false;
  }
  return true;
}

bool CModelLoader::ReadDrawRecords(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_DRAW_RECORD>& t = m_pData->m_DrawRecords;
  if (!r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  for (S_MODEL_DRAW_RECORD& record : t) {
    // The record is stored as it stands in the file. Its numbers for declaration, buffers, palette
    // and the rest are not to be followed before CheckDrawRecords has passed.
    if (!r.Read(&record.rec, sizeof(record.rec))) return false;
    if (record.rec.dwCallCount == 0) continue;
    const uint64_t nBytes = uint64_t{record.rec.dwCallCount} * sizeof(S_M1G_DRAW_CALL);
    auto* pCalls = static_cast<S_M1G_DRAW_CALL*>(m_pCarver->CarveUp(nBytes, 4));
    if (pCalls == nullptr || !r.Read(pCalls, nBytes)) return false;
    record.pCalls = pCalls;
  }
  return true;
}

// Turns a layer name into the scene's layer number. An unknown layer is offered to the scene,
// which may add it; the load fails if the scene refuses. *pnLayer is written only on success.
bool CModelLoader::ResolveLayer(const S_M1G_LAYER_ENTRY_HEAD& head, uint32_t dwKind, int32_t* pnLayer) {
  // The name may fill its field without a terminator, so it is copied into a buffer one byte
  // longer that is already zero.
  char szName[sizeof(head.achName) + 1] = {};
  std::memcpy(szName, head.achName, sizeof(head.achName));
  const uint32_t dwHash = HashLayerName(szName);
  int32_t nLayer = m_pScene->FindLayerHash(dwHash);
  if (nLayer < 0) {
    if (!m_pScene->OfferUnknownLayer(&head, dwKind)) return false;
    // Looked up again, as the scene's consent alone doesn't give the number.
    nLayer = m_pScene->FindLayerHash(dwHash);
    if (nLayer < 0) return false;
  }
  *pnLayer = nLayer;
  return true;
}

// Builds the group table: an array of groups, an array of pointers to them in file order, and for
// each kind a pointer to its first slot with a count. Skeleton pointers and palette bases are
// still missing afterwards; CheckGroups and AssignPaletteBases set them.
bool CModelLoader::ReadMeshGroups(CModelChunkReader& r, uint32_t dwVersion) {
  uint32_t dwCount = 0;
  if (!r.ReadU32(&dwCount)) return false;
  S_MODEL_MESH_GROUP_TABLE& table = m_pData->m_MeshGroups;
  if (dwCount == 0) return true;
  S_MODEL_TABLE<S_MODEL_MESH_GROUP*> slots;
  S_MODEL_TABLE<S_MODEL_MESH_GROUP> groups;
  if (!CarveTable(&slots, dwCount, true) || !CarveTable(&groups, dwCount, true)) return false;
  table.ppGroups = slots.pItems;
  // Older geometry stores a shorter head; the fields beyond it stay zero.
  const uint64_t nHead = dwVersion > kGeometryVersion1400 ? 36 : 20;
  uint32_t dwPrevKind = 0;
  uint32_t dwKindRuns = 0;
  for (uint32_t g = 0; g < dwCount; ++g) {
    S_MODEL_MESH_GROUP& group = groups[g];
    S_M1G_MESH_GROUP_HEAD head{};
    if (!r.Read(&head, nHead) || head.dwKind > 1) return false;
    // Groups of one kind follow one another.
    if (g == 0 || head.dwKind != dwPrevKind) {
      // A kind is described by one start and one count, so its groups must be adjacent. Kinds 0,
      // 0, 1, 1 make two runs and pass; 0, 1, 0 makes three and is refused, because the second
      // start would replace the first.
      if (++dwKindRuns > 2) return false;
      (head.dwKind == 0 ? table.ppKind0 : table.ppKind1) = &slots[g];
    }
    dwPrevKind = head.dwKind;
    (head.dwKind == 0 ? table.dwKind0Count : table.dwKind1Count)++;
    group.dwSkeleton = head.dwSkeleton;
    group.dwKind = head.dwKind;
    group.dwACount = head.dwACount;
    group.dwBCount = head.dwBCount;
    group.dwOwnBindMin = head.dwOwnBindMin;
    group.dwOwnBindRange = head.dwOwnBindRange;
    group.dwParentBindMin = head.dwParentBindMin;
    group.dwParentBindRange = head.dwParentBindRange;
    // The entries of both counts lie in one array, the A entries first. The sum is taken in 64
    // bits so that two large counts can't wrap to a small one.
    const uint64_t nEntries = uint64_t{head.dwACount} + head.dwBCount;
    if (nEntries > 0) {
      group.pEntries = static_cast<S_MODEL_LAYER_ENTRY*>(
          m_pCarver->CarveUp(nEntries * sizeof(S_MODEL_LAYER_ENTRY), alignof(S_MODEL_LAYER_ENTRY)));
      if (group.pEntries == nullptr) return false;
    }
    slots[g] = &group;
    // The count grows with the loop, so it covers only slots that have been set.
    table.dwCount = g + 1;
    for (uint64_t e = 0; e < nEntries; ++e) {
      S_MODEL_LAYER_ENTRY& entry = group.pEntries[e];
      S_M1G_LAYER_ENTRY_HEAD entryHead{};
      if (!r.Read(&entryHead, sizeof(entryHead))) return false;
      if (!ResolveLayer(entryHead, head.dwKind, &entry.nLayer)) return false;
      entry.dwPartKind = entryHead.dwPartKind;
      entry.dwSheet = entryHead.dwSheet;
      entry.dwCount = entryHead.dwCount;
      // An entry that draws nothing still has its layer resolved, and keeps a null record list.
      if (entry.dwCount == 0) continue;
      const uint64_t nBytes = uint64_t{entry.dwCount} * 4;
      auto* pdw = static_cast<uint32_t*>(m_pCarver->CarveUp(nBytes, 4));
      if (pdw == nullptr || !r.Read(pdw, nBytes)) return false;
      entry.pdwDrawRecords = pdw;
    }
  }
  return true;
}

bool CModelLoader::ReadBindMatrices(CModelChunkReader& r) {
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MATRIX44>& t = m_pData->m_BindMatrices;
  // The matrices are carved at 16 bytes and read in a single call, so they are kept just as the
  // file has them.
  return r.ReadU32(&dwCount) && CarveTable(&t, dwCount, false, 16) &&
         r.Read(t.pItems, uint64_t{t.dwCount} * sizeof(S_MATRIX44));
}

// Fills the next free skeleton slot. The slot counts only when everything has been read and
// checked, as the number of skeletons is raised last.
bool CModelLoader::ReadSkeleton(CModelChunkReader& r) {
  if (m_pData->m_dwSkeletonCount >= kModelMaxSkeletons) return false;
  S_MODEL_SKELETON& skeleton = m_pData->m_aSkeletons[m_pData->m_dwSkeletonCount];
  S_M1G_SKELETON_HEAD head{};
  if (!r.Read(&head, sizeof(head))) return false;
  // Offsets are measured from the start of the chunk, head included, because that is how
  // dwDataOffset is compared below. Each array read adds its bytes.
  uint64_t nOffset = sizeof(S_M1G_CHUNK_HEAD) + sizeof(head);
  skeleton.dwFlags = head.dwFlags;
  skeleton.wNodeCount = head.wNodeCount;
  skeleton.wBoneMapLength = head.wBoneMapLength;
  skeleton.wPartCount = head.wPartCount;

  if (head.wBoneMapLength > 0) {
    auto* pn = static_cast<int16_t*>(m_pCarver->CarveDown(uint64_t{head.wBoneMapLength} * 2, 2));
    if (pn == nullptr || !r.Read(pn, uint64_t{head.wBoneMapLength} * 2)) return false;
    for (uint32_t b = 0; b < head.wBoneMapLength; ++b) {
      // Negative entries are let through as they are, so users of the map must test for them;
      // others must name a node of this skeleton.
      if (pn[b] >= 0 && static_cast<uint32_t>(pn[b]) >= head.wNodeCount) return false;
    }
    skeleton.pnBoneMap = pn;
    nOffset += uint64_t{head.wBoneMapLength} * 2;
  }
  if (head.wPartCount > 0) {
    auto* pw = static_cast<uint16_t*>(m_pCarver->CarveDown(uint64_t{head.wPartCount} * 2, 2));
    if (pw == nullptr || !r.Read(pw, uint64_t{head.wPartCount} * 2)) return false;
    skeleton.pwPartSizes = pw;
    nOffset += uint64_t{head.wPartCount} * 2;
  }
  // Both arrays hold 16-bit values, so an odd total number of them can leave the offset 2 bytes
  // short of a multiple of 4.
  const uint64_t nPad = (4 - (nOffset & 3)) & 3;
  if (!r.Skip(nPad)) return false;
  nOffset += nPad;
  // The poses may start later than the arrays end, and the gap is skipped; a start before the
  // current position can't be reached in a forward stream.
  if (head.dwDataOffset < nOffset || !r.Skip(head.dwDataOffset - nOffset)) return false;

  // Nodes of parts 1 and later are not animated; each such part is a root and its nodes.
  int64_t nAnimated = head.wNodeCount;
  // Part sizes leave out the root, hence the 1. With 20 nodes and sizes 3 and 4 for parts 1 and 2,
  // 20 - 4 - 5 leaves 11 animated nodes. The size of part 0 is not used.
  for (uint32_t p = 1; p < head.wPartCount; ++p) nAnimated -= int64_t{skeleton.pwPartSizes[p]} + 1;
  if (nAnimated < 0) return false;
  skeleton.wAnimatedCount = static_cast<uint16_t>(nAnimated);

  if (head.wNodeCount > 0) {
    const uint64_t nBytes = uint64_t{head.wNodeCount} * sizeof(S_MODEL_REST_POSE);
    auto* pPoses = static_cast<S_MODEL_REST_POSE*>(m_pCarver->CarveDown(nBytes, 16));
    if (pPoses == nullptr || !r.Read(pPoses, nBytes)) return false;
    // A parent precedes its children; only the root of each part names a parent
    // outside the part (the parent instance's node or bone).
    uint32_t dwPart = 1;
    // Parts follow the animated nodes in order. In the example of 20 nodes, part 1 has its root at
    // 11 and part 2 at 11 + 3 + 1 = 15.
    uint64_t nNextRoot = static_cast<uint64_t>(nAnimated);  // root of part 1
    for (uint32_t i = 0; i < head.wNodeCount; ++i) {
      bool bRoot = i == 0;
      if (dwPart < head.wPartCount && i == nNextRoot) {
        bRoot = true;
        nNextRoot += uint64_t{skeleton.pwPartSizes[dwPart]} + 1;
        ++dwPart;
      }
      if (bRoot) continue;
      const int32_t nParent = pPoses[i].nParent;
      // With each parent at a lower index than its child, one forward pass over the nodes finds
      // every parent inside the skeleton already done. The test for negative values comes first
      // because the cast would hide the sign.
      if (nParent < 0 || static_cast<uint32_t>(nParent) >= i) return false;
    }
    // Stored only after the whole order has been checked.
    skeleton.pRestPoses = pPoses;
  }
  ++m_pData->m_dwSkeletonCount;
  return true;
}

bool CModelLoader::ReadLocators(CModelChunkReader& r) {
  uint32_t dwPresent = 0;
  if (!r.ReadU32(&dwPresent)) return false;
  // A leading zero means the chunk has no locators; that is a valid, empty result.
  if (dwPresent == 0) return true;
  uint32_t dwCount = 0;
  S_MODEL_TABLE<S_MODEL_LOCATOR_ENTRY>& t = m_pData->m_Locators;
  if (!r.Skip(8) || !r.ReadU32(&dwCount) || !CarveTable(&t, dwCount, true)) return false;
  for (S_MODEL_LOCATOR_ENTRY& entry : t) {
    if (!r.ReadU32(&entry.dwKind) || !r.ReadU32(&entry.dwCount)) return false;
    if (entry.dwCount == 0) continue;
    const uint64_t nBytes = uint64_t{entry.dwCount} * sizeof(S_MODEL_LOCATOR);
    // The entry table grows from the low end and the records from the high end, so the 16-byte
    // alignment of the records doesn't leave gaps between them and the table.
    entry.pRecords = static_cast<S_MODEL_LOCATOR*>(m_pCarver->CarveDown(nBytes, 16));
    if (entry.pRecords == nullptr || !r.Read(entry.pRecords, nBytes)) return false;
    for (uint32_t k = 0; k < entry.dwCount; ++k) {
      S_MODEL_LOCATOR& loc = entry.pRecords[k];
      // The first three rows are brought to the lengths stored beside the matrix, which keeps
      // their directions. A row (0, 0, 2, 0) with a stored length of 3 is scaled by 1.5 to (0, 0,
      // 3, 0). The fourth row is not changed.
      for (uint32_t row = 0; row < 3; ++row) {
        float* pRow = &loc.matrix.m[row * 4];
        const float fLength = std::sqrt(pRow[0] * pRow[0] + pRow[1] * pRow[1] + pRow[2] * pRow[2]);
        // A zero row has no direction to scale; it stays as it is.
        if (!(fLength > 0.0f)) continue;
        const float fScale = loc.afLengths[row] / fLength;
        // The length is measured over three components, but the fourth is scaled along with them.
        for (uint32_t c = 0; c < 4; ++c) pRow[c] *= fScale;
      }
    }
  }
  return true;
}

// --- after all chunks ---------------------------------------------------------------------------

bool CModelLoader::CheckDrawRecords() {
  // Tests the numbers by which declarations, palettes and draw records refer to other tables.
  // Later code, starting with CheckGroups, indexes with them without asking again.
  const CModelData& d = *m_pData;
  for (const S_MODEL_DECLARATION& decl : d.m_Declarations) {
    for (uint32_t k = 0; k < decl.dwBufferCount; ++k) {
      if (decl.pdwBuffers[k] >= d.m_VertexBuffers.dwCount) return false;
    }
  }
  // A bind matrix is used only by items whose two nodes differ.
  for (const S_MODEL_PALETTE& palette : d.m_Palettes) {
    for (uint32_t k = 0; k < palette.dwCount; ++k) {
      const S_M1G_PALETTE_ITEM& item = palette.pItems[k];
      // Seen as unsigned, the value can be tested for the parent bit and compared with the table
      // size; a negative number would count as a very large one.
      const uint32_t dwBind = static_cast<uint32_t>(item.nBind);
      if (item.nNode != item.nMatrix && (dwBind & kModelParentBit) == 0 && dwBind >= d.m_BindMatrices.dwCount) {
        return false;
      }
    }
  }
  for (const S_MODEL_DRAW_RECORD& record : d.m_DrawRecords) {
    const S_M1G_DRAW_RECORD& rec = record.rec;
    // A declaration and an index buffer are required, while palette, texture set and parameter
    // list may be absent, marked by kModelNoIndex. The material number is tested only if the
    // record's flag says it uses it.
    if (rec.dwDeclaration >= d.m_Declarations.dwCount || rec.dwIndexBuffer >= d.m_IndexBuffers.dwCount) return false;
    if (rec.dwPalette != kModelNoIndex && rec.dwPalette >= d.m_Palettes.dwCount) return false;
    if (rec.dwTextureSet != kModelNoIndex && rec.dwTextureSet >= d.m_TextureSets.dwCount) return false;
    if (rec.dwParamList != kModelNoIndex && rec.dwParamList >= d.m_ParamLists.dwCount) return false;
    if ((rec.dwFlags & kDrawFlagOwnMaterial) != 0 && rec.dwMaterial >= d.m_Materials.dwCount) return false;
    const S_MODEL_INDEX_BUFFER& ib = d.m_IndexBuffers[rec.dwIndexBuffer];
    const S_MODEL_DECLARATION& decl = d.m_Declarations[rec.dwDeclaration];
    for (uint32_t c = 0; c < rec.dwCallCount; ++c) {
      const S_M1G_DRAW_CALL& call = record.pCalls[c];
      // Added in 64 bits: start 0xFFFFFFF0 with 0x20 indices would wrap to 0x10 in 32 bits and
      // seem to fit. Start 30 with 6 indices just fits a buffer of 36.
      if (uint64_t{call.dwStartIndex} + call.dwIndexCount > ib.dwIndexCount) return false;
      const uint64_t nVertexEnd = uint64_t{call.dwMinIndex} + call.dwVertexCount;
      for (uint32_t k = 0; k < decl.dwBufferCount; ++k) {
        // The vertex range of a call must fit each buffer of the declaration, so the shortest one
        // decides.
        if (nVertexEnd > d.m_VertexBuffers[decl.pdwBuffers[k]].dwVertexCount) return false;
      }
    }
  }
  return true;
}

// Links each group to its skeleton and tests what its entries refer to. It follows record and
// palette numbers without a test of its own, so CheckDrawRecords must have passed before.
bool CModelLoader::CheckGroups() {
  CModelData& d = *m_pData;
  S_MODEL_MESH_GROUP_TABLE& table = d.m_MeshGroups;
  // Kind-1 groups are paired with kind-0 groups by position, so each needs a partner.
  if (table.dwKind1Count > table.dwKind0Count) return false;
  for (uint32_t g = 0; g < table.dwCount; ++g) {
    S_MODEL_MESH_GROUP& group = *table.ppGroups[g];
    if (group.dwSkeleton >= d.m_dwSkeletonCount) return false;
    // Set here and not while reading, because the skeleton chunk may come after the geometry.
    group.pSkeleton = &d.m_aSkeletons[group.dwSkeleton];
    const uint32_t dwNodes = group.pSkeleton->wNodeCount;
    const uint64_t nEntries = uint64_t{group.dwACount} + group.dwBCount;
    for (uint64_t e = 0; e < nEntries; ++e) {
      const S_MODEL_LAYER_ENTRY& entry = group.pEntries[e];
      if (entry.dwPartKind == kClothPartKindSheet && entry.dwSheet >= d.m_Cloth.dwSheetCount) return false;
      for (uint32_t k = 0; k < entry.dwCount; ++k) {
        const uint32_t dwRecord = entry.pdwDrawRecords[k];
        if (dwRecord >= d.m_DrawRecords.dwCount) return false;
        const uint32_t dwPalette = d.m_DrawRecords[dwRecord].rec.dwPalette;
        if (dwPalette == kModelNoIndex) continue;
        // The matrix node of each item indexes this group's node matrices (the other
        // node only tells whether a bind matrix is used).
        const S_MODEL_PALETTE& palette = d.m_Palettes[dwPalette];
        for (uint32_t i = 0; i < palette.dwCount; ++i) {
          const uint32_t dwMatrix = static_cast<uint32_t>(palette.pItems[i].nMatrix);
          // Items with the parent bit are passed over: they refer to the parent's nodes, whose
          // number isn't known when this model is loaded.
          if ((dwMatrix & kModelParentBit) == 0 && dwMatrix >= dwNodes) return false;
        }
      }
    }
  }
  // A kind-1 group shares the palette layout of the kind-0 group at its position.
  for (uint32_t k = 0; k < table.dwKind1Count; ++k) {
    const S_MODEL_MESH_GROUP& g0 = *table.ppKind0[k];
    const S_MODEL_MESH_GROUP& g1 = *table.ppKind1[k];
    // AssignPaletteBases copies the bases entry by entry, so the kind-0 group needs at least as
    // many entries.
    if (uint64_t{g1.dwACount} + g1.dwBCount > uint64_t{g0.dwACount} + g0.dwBCount) return false;
  }
  return true;
}

namespace {
// Collects the lowest and highest bind number of a group. After adding 4, 9 and 6, Min gives 4 and
// Range gives 6, the count of numbers from 4 to 9. With nothing added both are 0, so an empty
// range can be told by its length.
struct S_BIND_RANGE {
  uint32_t dwMin = 0xFFFFFFFFu;
  uint32_t dwMax = 0;
  bool bAny = false;
  void Add(uint32_t dw) {
    if (dw < dwMin) dwMin = dw;
    if (dw > dwMax) dwMax = dw;
    bAny = true;
  }
  uint32_t Min() const { return bAny ? dwMin : 0; }
  uint32_t Range() const { return bAny ? dwMax - dwMin + 1 : 0; }
};
}  // namespace

// Gives each layer entry the position of its first palette row within its group, and the group the
// total number of rows. It indexes freely, so it may run only after both checks have passed.
void CModelLoader::AssignPaletteBases() {
  CModelData& d = *m_pData;
  S_MODEL_MESH_GROUP_TABLE& table = d.m_MeshGroups;
  // Newer geometry brings the bind ranges in the group heads, and those values are kept; for older
  // geometry they are worked out from the palettes.
  const bool bComputeBinds = d.m_dwGeometryVersion < kGeometryVersion2400;
  for (uint32_t k = 0; k < table.dwKind0Count; ++k) {
    S_MODEL_MESH_GROUP& group = *table.ppKind0[k];
    S_BIND_RANGE own;
    S_BIND_RANGE parent;
    uint32_t dwRunning = 0;
    const uint64_t nEntries = uint64_t{group.dwACount} + group.dwBCount;
    for (uint64_t e = 0; e < nEntries; ++e) {
      S_MODEL_LAYER_ENTRY& entry = group.pEntries[e];
      // Entries are laid out one after another. If the first uses palettes of 10 and 5 items, it
      // starts at 0, the second entry starts at 15, and the total goes on from there.
      entry.dwBasePalette = dwRunning;
      uint32_t dwPrevious = kModelNoIndex;
      for (uint32_t r = 0; r < entry.dwCount; ++r) {
        const uint32_t dwPalette = d.m_DrawRecords[entry.pdwDrawRecords[r]].rec.dwPalette;
        // Neighbouring records of an entry with the same palette share one set of rows. The
        // comparison starts afresh with each entry, and a record without a palette breaks the run:
        // the order A, A, none, A counts A twice.
        if (r > 0 && dwPalette == dwPrevious) continue;
        dwPrevious = dwPalette;
        if (dwPalette == kModelNoIndex) continue;
        const S_MODEL_PALETTE& palette = d.m_Palettes[dwPalette];
        dwRunning += palette.dwCount;
        for (uint32_t i = 0; i < palette.dwCount; ++i) {
          const uint32_t dwBind = static_cast<uint32_t>(palette.pItems[i].nBind);
          if ((dwBind & kModelParentBit) != 0) {
            // The parent bit is removed so that the range is in plain numbers; own and parent
            // binds are kept apart because each has its own numbering.
            parent.Add(dwBind & ~kModelParentBit);
          } else {
            own.Add(dwBind);
          }
        }
      }
    }
    group.dwPaletteTotal = dwRunning;
    if (bComputeBinds) {
      group.dwOwnBindMin = own.Min();
      group.dwOwnBindRange = own.Range();
      group.dwParentBindMin = parent.Min();
      group.dwParentBindRange = parent.Range();
    }
  }
  for (uint32_t k = 0; k < table.dwKind1Count; ++k) {
    const S_MODEL_MESH_GROUP& g0 = *table.ppKind0[k];
    S_MODEL_MESH_GROUP& g1 = *table.ppKind1[k];
    // The kind-1 group takes over total and bases from its partner instead of having its own
    // counted; its bind ranges remain as read.
    g1.dwPaletteTotal = g0.dwPaletteTotal;
    const uint64_t nEntries = uint64_t{g1.dwACount} + g1.dwBCount;
    for (uint64_t e = 0; e < nEntries; ++e) g1.pEntries[e].dwBasePalette = g0.pEntries[e].dwBasePalette;
  }
}

// The order matters: draw records are checked before groups follow them, and the bases are
// assigned only to data that passed all checks.
bool CModelLoader::Finish() {
  if (!CheckDrawRecords() || !CheckGroups() || !ValidateClothReferences(*m_pData)) return false;
  AssignPaletteBases();
  return true;
}

CModelData* CModelData::Load(CScene* pScene, IInputStream* pStream, bool bCreateDeviceBuffers) {
  if (pScene == nullptr || pStream == nullptr) return nullptr;
  // Tested before reading starts, since the buffer readers use the scene's device without asking
  // whether there is one.
  if (bCreateDeviceBuffers && pScene->GetDevice() == nullptr) return nullptr;
  CModelLoader loader(pScene, pStream, bCreateDeviceBuffers);
  return loader.Run();
}

// Uses this scene for heap, device and layers, and returns null where Load does.
CModelData* CScene::LoadModelData(IInputStream* pStream, bool bCreateDeviceBuffers) {
  return CModelData::Load(this, pStream, bCreateDeviceBuffers);
}

}  // namespace zeb2
