/*
 * Builds the motion tables of a set from its file and fills the gaps from pattern files that
 * several sets share. CMotionDataMgr::Create takes a free unit, copies its rows, creates its own
 * motions and up to two extra packs; ResolveRows then points each row at the set's own motion,
 * else at one from CPtnMotionMgr, else at row 0's. Units, extra packs and pattern packs sit in
 * pools marked by in-use bytes, so Release hands them back without destroying them. Init must run
 * before sets are created, and units must let go of their packs before the packs are destroyed.
 */
#include "actor/resources/motion_data_mgr.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "actor/resources/act_resource_mgrs.h"
#include "actor/resources/pack_view.h"
#include "app/archive/link_data_archive.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"

namespace {

// Ends both a row's list of motion numbers and a group's list of rows.
constexpr uint16_t kRowEnd = 0x1FF;
// Ends a row's list of source sets; in the set table it marks a set that has no variant of the
// row.
constexpr uint8_t kVariantEnd = 0xFF;
constexpr uint32_t kSecondsFlagMask = 0x0F;  // low bits of the header flag byte: end time in seconds
constexpr uint32_t kPatternEntries = 5;
constexpr uint32_t kGroupValues = 8;

// For example, 10 rounded to 8 gives 16, while 16 stays 16. The step must not be 0.
uint32_t RoundUp(uint32_t dw, uint32_t dwTo) { return (dw + dwTo - 1) / dwTo * dwTo; }

uint16_t ReadU16(const uint8_t* p) {
  uint16_t w = 0;
  // Copied bytewise because a value inside a pack entry need not lie on an even address.
  std::memcpy(&w, p, sizeof(w));
  return w;
}

template <class T>
void DestroyPack(T** pp) {
  // The records are freed while the object that owns them still exists.
  if (*pp == nullptr) return;
  (*pp)->FreeRecords();
  DestroyInHeap(pp);
}

}  // namespace

// Rounds to the nearest frame at 60 per second: 1.5 seconds give 90, and 0.99 seconds give 59.4,
// hence 59.
int32_t MotionSecondsToFrames(double dSeconds) {
  const double d = dSeconds * 60.0 + 0.5;
  // Written as a negated test so that NaN, which fails every comparison, also gives 0. With the
  // upper limit below, the cast only sees values an int32_t can hold.
  if (!(d > 0.0)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

// --- CPackMotionData ------------------------------------------------------------------------

zeb2::CMotionData* CPackMotionData::Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t) {
  zeb2::CMotionData* pMotion = nullptr;
  zeb2::CScene* pScene = GetActResourceScene();
  zeb2::CByteArrayInputStream stream;
  if (pScene != nullptr && stream.Open(pBuffer, 0, dwSize)) {
    pMotion = pScene->LoadMotionData(&stream);
    stream.Close();
  }
  if (pMotion != nullptr) {
    // The motion's block is its own writable copy of the file; the header's length
    // becomes the frame count the motion player ends at. The loader shortened the
    // length by a hair for clamping curve times; the count is taken from the value the
    // file wrote.
    auto* pHeader = reinterpret_cast<zeb2::S_MOTION_HEADER*>(const_cast<uint8_t*>(pMotion->GetBlock()));
    const double dWritten = static_cast<double>(pHeader->fLength) + zeb2::kMotionLengthReduction;
    if ((pHeader->byFlags & kSecondsFlagMask) != 0) {
      // A written length of 2.0 seconds becomes 120 frames here.
      pHeader->fLength = static_cast<float>(MotionSecondsToFrames(dWritten));
      // With the bits cleared, the header says frames, which matches the new value; left set, the
      // frame count would read as seconds.
      pHeader->byFlags = static_cast<uint8_t>(pHeader->byFlags & ~kSecondsFlagMask);
    } else {
      // The length is in frames already, so only the loader's reduction is undone.
      pHeader->fLength = static_cast<float>(dWritten);
    }
  }
  if (bOwnsBuffer && pBuffer != nullptr) GetGameHeap().Free(pBuffer);
  return pMotion;
}

bool CPackMotionData::CreateFromPack(const uint8_t* pPack, uint32_t dwSize) {
  CPackView view;
  // False means that the pack itself did not open. A single motion that fails to load is not
  // reported and just stays absent from the table.
  if (!view.Open(pPack, dwSize)) return false;
  view.ForEachEntry([this](uint32_t j, const uint8_t* pData, uint32_t dwEntry) {
    // The entry's place is the motion's id, so an empty entry leaves a gap and does not shift
    // those after it.
    if (dwEntry != 0 && j < static_cast<uint32_t>(kRecords)) {
      CreateEntry(static_cast<int32_t>(j), const_cast<uint8_t*>(pData), dwEntry);
    }
  });
  return true;
}

// --- CPtnMotionMgr --------------------------------------------------------------------------

CPtnMotionMgr::~CPtnMotionMgr() { Shutdown(); }

void CPtnMotionMgr::FreeTable() {
  // One block holds all three arrays, so one Free covers them and the other pointers are only
  // cleared.
  if (m_pTable != nullptr) GetGameHeap().Free(m_pTable);
  m_pTable = nullptr;
  m_pMotions = nullptr;
  m_pSources = nullptr;
  m_pSetVariants = nullptr;
  // With no rows, FindPatternMotion answers null before it touches the arrays.
  m_dwRows = m_dwColumns = m_dwVariantColumns = m_dwVariants = 0;
  m_dwGroups = 0;
  std::memset(m_awGroups, 0xFF, sizeof(m_awGroups));
}

// Counts the sources before the end mark: 3, 7, 0xFF gives 2. A full row has no mark, so the
// column count ends the walk as well.
uint32_t CPtnMotionMgr::RowVariants(uint32_t r) const {
  uint32_t v = 0;
  while (v < m_dwVariantColumns && SourceAt(r, v) != kVariantEnd) ++v;
  return v;
}

// Reads the five entries: the dimensions, the motions of each row, the source set of each variant,
// each set's variant of each row, and the groups of rows. The old table goes first and the counts
// are set only at the end, so a false result leaves an empty table.
bool CPtnMotionMgr::ParsePatternData(const uint8_t* pData, uint64_t nSize) {
  FreeTable();
  CPackView pack;
  if (!pack.Open(pData, nSize) || pack.GetCount() < kPatternEntries) return false;
  const uint8_t* apEntry[kPatternEntries] = {};
  uint32_t adwSize[kPatternEntries] = {};
  for (uint32_t i = 0; i < kPatternEntries; ++i) pack.GetEntry(i, &apEntry[i], &adwSize[i]);
  if (adwSize[0] < 3) return false;
  const uint32_t R = apEntry[0][0];
  const uint32_t C1 = apEntry[0][1];
  const uint32_t C2 = apEntry[0][2];
  // Each table against its entry's padded size.
  const uint32_t dwRowA = RoundUp(C1, 8) * 2;
  // Rows are padded in the file: motion rows to 8 values, the others to 16 bytes. With C1 = 10 and
  // C2 = 5, a motion row takes 32 bytes and a source row 16.
  const uint32_t dwRowB = RoundUp(C2, 16);
  const uint32_t dwSetRow = RoundUp(R, 16);
  if (uint64_t{R} * dwRowA > adwSize[1] || uint64_t{R} * dwRowB > adwSize[2] ||
      uint64_t{kMotionSetCount} * dwSetRow > adwSize[3] || kPatternGroupCount * kGroupValues * 2 > adwSize[4]) {
    return false;
  }
  // The values of the tables are taken as they stand: a row number, variant or source
  // set out of range spoils only the lookups that reach it, which then answer none.
  uint16_t awGroups[kPatternGroupCount][kGroupValues];
  for (uint32_t g = 0; g < kPatternGroupCount; ++g) {
    for (uint32_t i = 0; i < kGroupValues; ++i) awGroups[g][i] = ReadU16(apEntry[4] + (g * kGroupValues + i) * 2);
  }

  // A table with no rows is valid; it needs no block and still returns true.
  if (R != 0) {
    // The padding is dropped in memory. The 16-bit motions come first so that they stay aligned;
    // the byte arrays behind them can start anywhere.
    const size_t nMotions = size_t{R} * C1 * 2;
    const size_t nSources = size_t{R} * C2;
    const size_t nBlock = nMotions + nSources + size_t{kMotionSetCount} * R;
    m_pTable = static_cast<uint8_t*>(GameHeapAlloc(16, nBlock));
    if (m_pTable == nullptr) return false;
    m_pMotions = reinterpret_cast<uint16_t*>(m_pTable);
    m_pSources = m_pTable + nMotions;
    m_pSetVariants = m_pSources + nSources;
    for (uint32_t r = 0; r < R; ++r) {
      for (uint32_t c = 0; c < C1; ++c) m_pMotions[r * C1 + c] = ReadU16(apEntry[1] + r * dwRowA + c * 2);
      std::memcpy(m_pSources + size_t{r} * C2, apEntry[2] + size_t{r} * dwRowB, C2);
    }
    for (uint32_t s = 0; s < kMotionSetCount; ++s) {
      std::memcpy(m_pSetVariants + size_t{s} * R, apEntry[3] + size_t{s} * dwSetRow, R);
    }
  }
  m_dwRows = R;
  m_dwColumns = C1;
  m_dwVariantColumns = C2;
  std::memcpy(m_awGroups, awGroups, sizeof(m_awGroups));
  m_dwGroups = 0;
  for (uint32_t g = 0; g < kPatternGroupCount; ++g) {
    // FindPatternMotion searches groups 0 up to this count, so the groups in use must stand before
    // the empty ones.
    if (m_awGroups[g][0] != kRowEnd) ++m_dwGroups;
  }
  m_dwVariants = 0;
  // RowVariants reads the source array and its column count, so both must be in place before this
  // sum.
  for (uint32_t r = 0; r < R; ++r) m_dwVariants += RowVariants(r);
  return true;
}

void CPtnMotionMgr::LoadPatternData() {
  Shutdown();
  const uint32_t dwSize = GetLinkDataFileSize(kPatternDataFile);
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  uint8_t* pBuffer = nullptr;
  bool bEngine = false;
  // Parsing copies everything it keeps, so the file is needed only briefly and goes into engine
  // memory when that allocator exists. bEngine records which allocator has to take the buffer
  // back.
  if (dwSize != 0 && pEngine != nullptr) {
    pBuffer = static_cast<uint8_t*>(pEngine->AllocAligned(dwSize, 16));
    bEngine = pBuffer != nullptr;
    if (bEngine && LoadLinkDataFile(kPatternDataFile, pBuffer, 0, 0) == nullptr) {
      pEngine->Free(pBuffer);
      pBuffer = nullptr;
    }
  } else if (dwSize != 0) {
    pBuffer = LoadLinkDataFile(kPatternDataFile, nullptr, 0, 0);
  }
  const bool bParsed = pBuffer != nullptr && ParsePatternData(pBuffer, dwSize);
  if (pBuffer != nullptr) {
    if (bEngine) {
      pEngine->Free(pBuffer);
    } else {
      GetGameHeap().Free(pBuffer);
    }
  }
  if (!bParsed) {
    FreeTable();
    zeb2::DebugPrintf("PtnData.bin is missing or damaged: no pattern motions\n");
    return;
  }
  if (m_dwVariants == 0) return;
  // One pack for each variant, so the pool is large enough to hold the whole table at once.
  void* pPacks = GameHeapAlloc(16, sizeof(CPackMotionData) * m_dwVariants);
  if (pPacks == nullptr || !AllocRecords(static_cast<int32_t>(m_dwVariants))) {
    if (pPacks != nullptr) GetGameHeap().Free(pPacks);
    zeb2::DebugPrintf("PtnData.bin: no room for %u pattern variants\n", m_dwVariants);
    // Without packs the table is of no use; dropping it makes every later lookup answer null at
    // once.
    FreeTable();
    return;
  }
  m_pPacks = static_cast<CPackMotionData*>(pPacks);
  for (uint32_t i = 0; i < m_dwVariants; ++i) {
    // The pool is raw memory, so each pack is constructed in place, and Shutdown has to call the
    // destructors by hand.
    new (&m_pPacks[i]) CPackMotionData();
    m_pPacks[i].AllocRecords(CPackMotionData::kRecords);
  }
}

// The order matters: the records refer to packs in the pool, so they go before it, and FreeTable
// comes last because it clears m_dwVariants, which the loop needs. Calling it on an empty manager
// is harmless, and LoadPatternData does so before each load.
void CPtnMotionMgr::Shutdown() {
  DropPatternFile();
  FreeRecords();
  if (m_pPacks != nullptr) {
    for (uint32_t i = 0; i < m_dwVariants; ++i) {
      m_pPacks[i].FreeRecords();
      m_pPacks[i].~CPackMotionData();
    }
    GetGameHeap().Free(m_pPacks);
    m_pPacks = nullptr;
  }
  FreeTable();
  m_dwFileLoads = 0;
}

// Fills a free pack from the pool and allocates no new one. A buffer that is not a pack puts the
// pack back, and with none free the result is null; an owned buffer is freed in each case.
CPackMotionData* CPtnMotionMgr::Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t) {
  CPackMotionData* pPack = nullptr;
  for (uint32_t i = 0; i < m_dwVariants && m_pPacks != nullptr; ++i) {
    if (m_pPacks[i].m_byInUse == 0) {
      pPack = &m_pPacks[i];
      break;
    }
  }
  if (pPack != nullptr) {
    pPack->m_byInUse = 1;
    if (!pPack->CreateFromPack(pBuffer, dwSize)) {
      Release(pPack);
      pPack = nullptr;
    }
  }
  if (bOwnsBuffer && pBuffer != nullptr) GetGameHeap().Free(pBuffer);
  return pPack;
}

void CPtnMotionMgr::Release(CPackMotionData* pPack) {
  if (pPack == nullptr) return;
  // Only the motions go; the pack keeps its place in the pool for the next Create.
  pPack->ReleaseAll();
  pPack->m_byInUse = 0;
}

// Goes from the motion to its row and column, from the row to a group file, and from the set to
// the variant and its pack. The source is written only on success, so the default a caller puts
// there survives a miss.
zeb2::CMotionData* CPtnMotionMgr::FindPatternMotion(uint32_t dwSet, uint32_t dwMotion, uint32_t* pdwSource) {
  if (dwSet >= kMotionSetCount || m_dwRows == 0) return nullptr;
  // 1. The first row that lists the motion, and its column.
  uint32_t r = 0;
  uint32_t c = 0;
  bool bFound = false;
  for (r = 0; r < m_dwRows && !bFound; ++r) {
    for (c = 0; c < m_dwColumns && MotionAt(r, c) != kRowEnd; ++c) {
      if (MotionAt(r, c) == dwMotion) {
        bFound = true;
        break;
      }
    }
    // Leaves before the loop can advance r, which must still name the row that was found.
    if (bFound) break;
  }
  if (!bFound) return nullptr;
  // 2. The first non-empty group that lists the row.
  uint32_t g = 0;
  for (bFound = false; g < m_dwGroups; ++g) {
    for (uint32_t i = 0; i < kGroupValues && m_awGroups[g][i] != kRowEnd; ++i) {
      if (m_awGroups[g][i] == r) bFound = true;
    }
    if (bFound) break;
  }
  if (!bFound) return nullptr;
  // 3. The set's variant of the row; a variant past the row's own, or one whose source
  // is no motion set, cannot be resolved.
  const uint32_t v = m_pSetVariants[size_t{dwSet} * m_dwRows + r];
  if (v == kVariantEnd || v >= RowVariants(r) || SourceAt(r, v) >= kMotionSetCount) return nullptr;
  // 4. Its place in the group's file, 5. its id in the whole table. A row number past
  // the table before r leaves the place unknown.
  uint32_t k = 0;
  bFound = false;
  // The group's file stores the variants of its rows one after another. If a group lists rows 4, 9
  // and 2 with 3, 2 and 5 variants, variant 1 of row 2 is entry 3 + 2 + 1 = 6.
  for (uint32_t i = 0; i < kGroupValues && m_awGroups[g][i] != kRowEnd && !bFound; ++i) {
    const uint32_t rr = m_awGroups[g][i];
    if (rr == r) {
      k += v;
      bFound = true;
    } else if (rr < m_dwRows) {
      k += RowVariants(rr);
    } else {
      break;
    }
  }
  if (!bFound) return nullptr;
  // Ids count the variants of all rows in table order, whatever their group. With 4 and 3 variants
  // in rows 0 and 1, variant 1 of row 2 has id 4 + 3 + 1 = 8.
  uint32_t dwId = v;
  for (uint32_t rr = 0; rr < r; ++rr) dwId += RowVariants(rr);
  // 6. The variant's pack, created from the file on first use.
  CPackMotionData* pPack = FindResource(static_cast<int32_t>(dwId));
  if (pPack == nullptr) {
    // Does nothing if the group's file is already in memory, so variants of one group share a
    // read.
    LoadPatternFile(g);
    if (m_pFile == nullptr) return nullptr;
    CPackView file;
    const uint8_t* pEntry = nullptr;
    uint32_t dwEntry = 0;
    if (!file.Open(m_pFile, m_dwFileSize) || !file.GetEntry(k, &pEntry, &dwEntry) || dwEntry == 0) {
      zeb2::DebugPrintf("pattern motion file %u holds no entry %u\n", g, k);
      return nullptr;
    }
    // Checked before a record is taken, so a damaged entry does not use one up.
    CPackView variant;
    if (!variant.Open(pEntry, dwEntry)) {
      zeb2::DebugPrintf("pattern motion file %u: entry %u is not a pack of motions\n", g, k);
      return nullptr;
    }
    // Each motion keeps its own copy of its data, so the pack outlives the group file it is made
    // from.
    pPack = CreateEntry(static_cast<int32_t>(dwId), const_cast<uint8_t*>(pEntry), dwEntry);
    if (pPack == nullptr) return nullptr;
  }
  // 7. The motion of the row's column.
  zeb2::CMotionData* pMotion = pPack->FindResource(static_cast<int32_t>(c));
  // The pack's motions are numbered by the row's columns, which is why c is the id here.
  if (pMotion != nullptr && pdwSource != nullptr) *pdwSource = SourceAt(r, v);
  return pMotion;
}

void CPtnMotionMgr::LoadPatternFile(uint32_t dwGroup) {
  // A group number out of range leaves the present file loaded.
  if (dwGroup == m_dwLoadedGroup || dwGroup >= kPatternGroupCount) return;
  // The old file goes first, so its memory is free again before the largest free block is
  // measured.
  DropPatternFile();
  const uint32_t dwId = kPatternMotionFileBase + dwGroup;
  const uint32_t dwSize = GetLinkDataFileSize(dwId);
  if (dwSize == 0) return;
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  if (m_byTemporaryBuffer != 0 && pEngine != nullptr && dwSize < pEngine->GetLargestFreeSize()) {
    auto* p = static_cast<uint8_t*>(pEngine->AllocAligned(dwSize, 16));
    if (p != nullptr) {
      if (LoadLinkDataFile(dwId, p, 0, 0) == nullptr) {
        // m_pFile is still null from the drop above, and FindPatternMotion takes that as no file.
        pEngine->Free(p);
        return;
      }
      m_pFile = p;
      m_byFileAllocator = kEngineBuffer;
    }
  }
  // Reached with no file when temporary buffers are off, or when engine memory is absent or too
  // short; the game heap serves then.
  if (m_pFile == nullptr) {
    m_pFile = LoadLinkDataFile(dwId, nullptr, 0, 0);
    if (m_pFile == nullptr) return;
    m_byFileAllocator = kHeapBuffer;
  }
  m_dwFileSize = dwSize;
  // Noted only after a successful read, so a group that failed is tried again at the next request.
  m_dwLoadedGroup = dwGroup;
  ++m_dwFileLoads;
}

void CPtnMotionMgr::DropPatternFile() {
  if (m_pFile != nullptr) {
    // Goes by the allocator noted at load time, since m_byTemporaryBuffer may have changed since
    // then.
    if (m_byFileAllocator == kEngineBuffer) {
      if (zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator()) pEngine->Free(m_pFile);
    } else {
      GetGameHeap().Free(m_pFile);
    }
  }
  m_pFile = nullptr;
  m_dwFileSize = 0;
  m_byFileAllocator = kNoBuffer;
  m_dwLoadedGroup = kNoPatternGroup;
}

// --- CMotionDataMgr -------------------------------------------------------------------------

CMotionDataMgr::~CMotionDataMgr() { Shutdown(); }

void CMotionDataMgr::Init() {
  Shutdown();
  m_abyPlayerSet[0] = m_abyPlayerSet[1] = kNoPlayerSet;
  AllocRecords(kUnits);
  for (CUnitMotionSet*& pUnit : m_apUnits) {
    pUnit = MakeInHeap<CUnitMotionSet>();
    // A unit that gets no records is destroyed again, and Create passes over the empty slot. Short
    // memory thus means fewer sets, not a failed Init.
    if (pUnit != nullptr && !pUnit->m_Own.AllocRecords(CPackMotionData::kRecords)) DestroyInHeap(&pUnit);
  }
  m_pPattern = MakeInHeap<CPtnMotionMgr>();
  // If the pattern data does not load, the manager stays with an empty table and its lookups
  // answer null.
  if (m_pPattern != nullptr) m_pPattern->LoadPatternData();
  for (CPackMotionData*& pPack : m_apExtra) {
    pPack = MakeInHeap<CPackMotionData>();
    if (pPack != nullptr && !pPack->AllocRecords(CPackMotionData::kRecords)) DestroyInHeap(&pPack);
  }
  m_byExtraPool = kExtraPacks;
}

void CMotionDataMgr::Shutdown() {
  // The units first, while the packs they point at still exist.
  FreeRecords();
  DestroyPack(&m_pPattern);
  for (CPackMotionData*& pPack : m_apExtra) DestroyPack(&pPack);
  for (CUnitMotionSet*& pUnit : m_apUnits) {
    if (pUnit == nullptr) continue;
    // The packs behind these pointers are already destroyed, so they are cleared and not released.
    pUnit->m_apExtra[0] = pUnit->m_apExtra[1] = nullptr;
    pUnit->m_Own.FreeRecords();
    DestroyInHeap(&pUnit);
  }
  m_byExtraPool = 0;
}

// Entries 0 and 1 hold the motion and attack rows, entry 2 the set's own motions, and entries 3
// and 4 the optional extra packs. All of them are checked before a unit is taken, so a damaged
// file uses up nothing from the pools.
CUnitMotionSet* CMotionDataMgr::Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nSet) {
  CUnitMotionSet* pResult = nullptr;
  CPackView file;
  CPackView own;
  CPackView extra[2];
  const uint8_t* apEntry[5] = {};
  uint32_t adwSize[5] = {};
  bool bValid = nSet >= 0 && nSet < static_cast<int32_t>(kMotionSetCount) && file.Open(pBuffer, dwSize) &&
                file.GetCount() >= 3;
  for (uint32_t i = 0; bValid && i < 5; ++i) file.GetEntry(i, &apEntry[i], &adwSize[i]);
  bValid = bValid && adwSize[0] >= kMotionRowBytes && adwSize[1] >= kAttackRowBytes;
  // An empty motion entry is accepted; the rows then depend on the pattern files.
  bValid = bValid && (adwSize[2] == 0 || own.Open(apEntry[2], adwSize[2]));
  for (uint32_t k = 0; bValid && file.GetCount() > 3 && k < 2; ++k) {
    bValid = adwSize[3 + k] == 0 || extra[k].Open(apEntry[3 + k], adwSize[3 + k]);
  }
  CUnitMotionSet* pUnit = nullptr;
  for (CUnitMotionSet* p : m_apUnits) {
    if (bValid && p != nullptr && p->m_byInUse == 0) {
      pUnit = p;
      break;
    }
  }
  if (!bValid) {
    zeb2::DebugPrintf("unit motion file of set %d is damaged: the set is not loaded\n", nSet);
  } else if (pUnit == nullptr) {
    zeb2::DebugPrintf("no free unit for motion set %d: the set is not loaded\n", nSet);
  } else {
    const uint32_t dwSet = static_cast<uint32_t>(nSet);
    // Compared at creation time, so the player sets must be stored before the set is created; a
    // later change does not bring back motions left out here.
    const bool bPlayerSet = dwSet == m_abyPlayerSet[0] || dwSet == m_abyPlayerSet[1];
    const bool bOfficerSet = dwSet <= 40;
    pUnit->m_byInUse = 1;
    std::memcpy(pUnit->m_aMotionRows, apEntry[0], kMotionRowBytes);
    std::memcpy(pUnit->m_aAttackRows, apEntry[1], kAttackRowBytes);
    // The set's own motions; a computer officer leaves out the motions that only a
    // player's character plays.
    own.ForEachEntry([&](uint32_t j, const uint8_t* pData, uint32_t dwEntry) {
      if (dwEntry == 0 || j >= static_cast<uint32_t>(CPackMotionData::kRecords)) return;
      // Set 12, when no player uses it, goes without motions 14-17 and 60-63, while set 45 keeps
      // them. ResolveRows tests the same two ranges, and the two places must stay in step.
      if (bOfficerSet && !bPlayerSet && ((j >= 14 && j <= 17) || (j >= 60 && j <= 63))) return;
      pUnit->m_Own.CreateEntry(static_cast<int32_t>(j), const_cast<uint8_t*>(pData), dwEntry);
    });
    for (uint32_t k = 0; k < 2; ++k) {
      if (extra[k].GetDataSize() == 0) continue;
      CPackMotionData* pPack = nullptr;
      for (uint32_t i = 0; i < m_byExtraPool && i < kExtraPacks; ++i) {
        if (m_apExtra[i] != nullptr && m_apExtra[i]->m_byInUse == 0) {
          pPack = m_apExtra[i];
          break;
        }
      }
      if (pPack == nullptr) {
        zeb2::DebugPrintf("no free extra pack for motion set %d: its pack %u is left out\n", nSet, k);
        // The set still loads without the pack; ResolveRows then gives null for the motions it
        // would have held.
        continue;
      }
      pPack->m_byInUse = 1;
      // The result is not tested because the same entry was opened as a pack during the checks
      // above.
      pPack->CreateFromPack(apEntry[3 + k], adwSize[3 + k]);
      pUnit->m_apExtra[k] = pPack;
    }
    // Needs the unit's own motions and its extra packs in place, since it looks up both.
    ResolveRows(pUnit, dwSet, bPlayerSet);
    pResult = pUnit;
  }
  if (bOwnsBuffer && pBuffer != nullptr) GetGameHeap().Free(pBuffer);
  return pResult;
}

void CMotionDataMgr::ResolveRows(CUnitMotionSet* pUnit, uint32_t dwSet, bool bPlayerSet) {
  for (uint32_t i = 0; i < kMotionRowCount; ++i) {
    S_MOTION_ROW& row = pUnit->m_aMotionRows[i];
    const uint32_t m = row.dwMotion;
    uint32_t dwSource = dwSet;
    const zeb2::CMotionData* pMotion =
        m < kMotionRowCount ? pUnit->m_Own.FindResource(static_cast<int32_t>(m)) : nullptr;
    if (pMotion == nullptr) {
      const bool bPlayerOnly = (m >= 60 && m <= 63) || (m >= 14 && m <= 17);
      // For a set no player uses, the player-only motions are not sought in the pattern files, so
      // those rows fall through to row 0's motion.
      if (m_pPattern != nullptr && (bPlayerSet || !bPlayerOnly)) {
        pMotion = m_pPattern->FindPatternMotion(dwSet, m, &dwSource);
      }
      if (pMotion == nullptr) {
        // The loop starts at row 0, so its motion is settled before later rows borrow it. Row 0
        // itself may stay null, since Release clears the array and leaves nothing of an earlier
        // set.
        pMotion = pUnit->m_apRowMotion[0];
        dwSource = dwSet;
      }
    }
    // Both bits 22 and 23 must be set; one alone changes nothing. This overrides the source found
    // above but keeps the motion.
    if ((row.adwFlags[0] & (3u << 22)) == (3u << 22)) dwSource = kSharedSourceSet;
    pUnit->m_apRowMotion[i] = pMotion;
    row.dwSourceSet = dwSource;
  }
  for (uint32_t i = 0; i < kMotionRowCount; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      const CPackMotionData* pPack = pUnit->m_apExtra[k];
      // An id outside the rows, or an extra pack that is absent, gives null, with no fallback to
      // row 0 here.
      const uint32_t dwId = pUnit->m_aMotionRows[i].dwModelMotion[k];
      pUnit->m_apRowModelMotion[k][i] =
          pPack != nullptr && dwId < kMotionRowCount ? pPack->FindResource(static_cast<int32_t>(dwId)) : nullptr;
    }
  }
}

// Empties the unit for reuse and returns its extra packs to the shared pool, where another set can
// take them.
void CMotionDataMgr::Release(CUnitMotionSet* pUnit) {
  if (pUnit == nullptr) return;
  pUnit->m_Own.ReleaseAll();
  for (CPackMotionData*& pPack : pUnit->m_apExtra) {
    if (pPack == nullptr) continue;
    pPack->ReleaseAll();
    pPack->m_byInUse = 0;
    pPack = nullptr;
  }
  // The row pointers lead to motions just released, so they are cleared before the unit is marked
  // free.
  std::memset(pUnit->m_apRowMotion, 0, sizeof(pUnit->m_apRowMotion));
  std::memset(pUnit->m_apRowModelMotion, 0, sizeof(pUnit->m_apRowModelMotion));
  pUnit->m_byInUse = 0;
}
