// Reading the cloth chunk ("ONUN") of a model file.
#include "engine/scene/model/cloth_chunk.h"

#include <vector>

#include "engine/scene/model/model_data.h"

namespace zeb2 {

namespace {

// Every walk along next-U (or next-V) links from a strip start must reach a missing
// neighbour; a loop would never end the strip. Each particle is visited once overall.
bool StripsEnd(const S_CLOTH_NEIGHBOURS* pNeighbours, uint32_t dwParticles, const uint32_t* pdwStarts,
               uint32_t dwStarts, bool bAlongV) {
  // kOnPath marks the walk in progress and kEnds a particle known to reach a missing neighbour.
  // Links 3 to 4 to 3 meet kOnPath again and fail, while a strip that joins a finished one stops
  // there and passes.
  enum : uint8_t { kUnknown = 0, kOnPath = 1, kEnds = 2 };
  std::vector<uint8_t> state(dwParticles, kUnknown);
  auto next = [&](int32_t i) { return bAlongV ? pNeighbours[i].nNextV : pNeighbours[i].nNextU; };
  for (uint32_t s = 0; s < dwStarts; ++s) {
    int32_t i = static_cast<int32_t>(pdwStarts[s]);
    while (i >= 0 && state[static_cast<uint32_t>(i)] != kEnds) {
      if (state[static_cast<uint32_t>(i)] == kOnPath) return false;
      state[static_cast<uint32_t>(i)] = kOnPath;
      i = next(i);
    }
    // The second walk turns this path into kEnds. Without it a later strip sharing a particle
    // would meet kOnPath and be taken for a loop.
    for (int32_t j = static_cast<int32_t>(pdwStarts[s]); j >= 0 && state[static_cast<uint32_t>(j)] == kOnPath;
         j = next(j)) {
      state[static_cast<uint32_t>(j)] = kEnds;
    }
  }
  return true;
}

// -1 is the one negative index let through, so a link is either a missing neighbour or a valid
// array index.
bool InParticles(int32_t n, uint32_t dwParticles) {
  return n == -1 || (n >= 0 && static_cast<uint32_t>(n) < dwParticles);
}

// Carves room for nCount items and fills it from the reader, so calls must follow the order of the
// arrays in the file. The pointer is set only after a full read; it stays null on failure and also
// for an empty array, which counts as success.
template <class T>
bool ReadArray(CModelChunkReader* r, CModelBlockCarver* pCarver, uint64_t nCount, size_t nAlign, const T** pp) {
  *pp = nullptr;
  if (nCount == 0) return true;
  // The 64-bit product cannot wrap for a 32-bit count, nor for the sum of two, at these record
  // sizes.
  const uint64_t nBytes = nCount * sizeof(T);
  T* p = static_cast<T*>(pCarver->CarveDown(nBytes, nAlign));
  if (p == nullptr || !r->Read(p, nBytes)) return false;
  *pp = p;
  return true;
}

// Each array is checked right after it is read, because the later steps index with its values. A
// sheet without particles passes only if it has no pinned particles and no strips, since no strip
// start is below 0.
bool ReadSheet(CModelChunkReader* r, CModelBlockCarver* pCarver, S_CLOTH_SHEET* pSheet) {
  S_CLOTH_SHEET_RECORD& rec = pSheet->rec;
  if (!r->Read(&rec, sizeof(rec))) return false;
  const uint32_t dwA = rec.dwParticleCount;
  // This also keeps particle indices small enough for the signed casts in StripsEnd.
  if (dwA > kClothMaxParticles || rec.dwPinnedCount > dwA) return false;
  if (!ReadArray(r, pCarver, dwA, 16, &pSheet->pRestPositions)) return false;
  if (!ReadArray(r, pCarver, dwA, 4, &pSheet->pNeighbours)) return false;
  for (uint32_t i = 0; i < dwA; ++i) {
    const S_CLOTH_NEIGHBOURS& n = pSheet->pNeighbours[i];
    if (!InParticles(n.nPrevU, dwA) || !InParticles(n.nNextU, dwA) || !InParticles(n.nPrevV, dwA) ||
        !InParticles(n.nNextV, dwA)) {
      return false;
    }
  }
  if (!ReadArray(r, pCarver, rec.dwPinnedCount, 16, &pSheet->pSkins)) return false;
  for (uint32_t i = 0; i < rec.dwPinnedCount; ++i) {
    // ValidateClothReferences later walks abyBones up to this count, so a larger one would run
    // past its four entries.
    if (pSheet->pSkins[i].dwInfluenceCount > kClothMaxInfluences) return false;
  }
  // Widened before adding, since 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits.
  const uint64_t nStrips = uint64_t{rec.dwVStripCount} + rec.dwUStripCount;
  if (!ReadArray(r, pCarver, nStrips, 4, &pSheet->pdwStripStarts)) return false;
  for (uint64_t s = 0; s < nStrips; ++s) {
    if (pSheet->pdwStripStarts[s] >= dwA) return false;
  }
  // StripsEnd indexes without bounds tests and relies on the neighbour and start checks above.
  // With 3 V strips and 4 U strips, starts 0 to 2 follow next-V links and starts 3 to 6 follow
  // next-U links.
  if (!StripsEnd(pSheet->pNeighbours, dwA, pSheet->pdwStripStarts, rec.dwVStripCount, true) ||
      !StripsEnd(pSheet->pNeighbours, dwA, pSheet->pdwStripStarts + rec.dwVStripCount, rec.dwUStripCount, false)) {
    return false;
  }
  return ReadArray(r, pCarver, rec.dwCollisionSetCount, 4, &pSheet->pdwCollisionSets);
}

bool ReadChain(CModelChunkReader* r, CModelBlockCarver* pCarver, S_CLOTH_CHAIN* pChain) {
  S_CLOTH_CHAIN_RECORD& rec = pChain->rec;
  return r->Read(&rec, sizeof(rec)) && ReadArray(r, pCarver, rec.dwJointCount, 16, &pChain->pJoints) &&
         ReadArray(r, pCarver, rec.dwCollisionSetCount, 4, &pChain->pdwCollisionSets);
}

}  // namespace

// Record tables are carved from one end of the block and their arrays from the other, so a table
// stays contiguous while its records are being read. After a false return the tables may already
// count records that were not filled, so they must not be used.
bool ReadClothChunk(CModelChunkReader* pReader, CModelBlockCarver* pCarver, S_CLOTH_TABLES* pTables) {
  uint32_t dwSubBlocks = 0;
  if (!pReader->ReadU32(&dwSubBlocks)) return false;
  bool bSheets = false;
  bool bChains = false;
  for (uint32_t b = 0; b < dwSubBlocks; ++b) {
    uint32_t dwKind = 0;
    if (!pReader->ReadU32(&dwKind)) return false;
    dwKind &= 0xFFFFu;
    if (dwKind != kClothSubBlockSheets && dwKind != kClothSubBlockChains) continue;
    uint32_t adw[2] = {};  // size from the kind word, record count
    // The size includes the kind, size and count words, 12 bytes in all; a size of 100 leaves 88
    // bytes of records. A smaller size would make the subtraction below wrap.
    if (!pReader->Read(adw, sizeof(adw)) || adw[0] < 12) return false;
    // The records are read through a reader bounded by the sub-block.
    CModelChunkReader sub(pReader->GetStream(), adw[0] - 12);
    // The outer reader accounts for the whole body here, while the bytes are taken through sub.
    if (!pReader->Advance(adw[0] - 12)) return false;
    const uint32_t dwCount = adw[1];
    if (dwKind == kClothSubBlockSheets) {
      // A second sub-block of the same kind would replace the first table, so it is refused, even
      // if the first was empty.
      if (bSheets) return false;
      bSheets = true;
      if (dwCount > 0) {
        auto* pSheets = static_cast<S_CLOTH_SHEET*>(
            pCarver->CarveUp(uint64_t{dwCount} * sizeof(S_CLOTH_SHEET), alignof(S_CLOTH_SHEET)));
        if (pSheets == nullptr) return false;
        pTables->pSheets = pSheets;
        pTables->dwSheetCount = dwCount;
        for (uint32_t i = 0; i < dwCount; ++i) {
          if (!ReadSheet(&sub, pCarver, &pSheets[i])) return false;
        }
      }
    } else {
      if (bChains) return false;
      bChains = true;
      if (dwCount > 0) {
        auto* pChains = static_cast<S_CLOTH_CHAIN*>(
            pCarver->CarveUp(uint64_t{dwCount} * sizeof(S_CLOTH_CHAIN), alignof(S_CLOTH_CHAIN)));
        if (pChains == nullptr) return false;
        pTables->pChains = pChains;
        pTables->dwChainCount = dwCount;
        for (uint32_t i = 0; i < dwCount; ++i) {
          if (!ReadChain(&sub, pCarver, &pChains[i])) return false;
        }
      }
    }
    // Moves past whatever the records left unread, so that the next kind word is read from the
    // right place.
    if (!sub.SkipRest()) return false;
  }
  return true;
}

bool ValidateClothReferences(const CModelData& data) {
  const S_CLOTH_TABLES& t = data.m_Cloth;
  // Collision sets are indices into the locator entries; with 5 entries, 0 to 4 are valid.
  const uint32_t dwSets = data.m_Locators.dwCount;
  for (uint32_t i = 0; i < t.dwSheetCount; ++i) {
    const S_CLOTH_SHEET& sheet = t.pSheets[i];
    for (uint32_t c = 0; c < sheet.rec.dwCollisionSetCount; ++c) {
      if (sheet.pdwCollisionSets[c] >= dwSets) return false;
    }
    // An absent bone map leaves the pinned particles unskinned; a present one must hold
    // every bone the skin records use (below two influences only the first is used).
    const S_MODEL_PALETTE* pMap = data.GetBoneMap(sheet.rec.dwBoneMap);
    if (pMap == nullptr) continue;
    for (uint32_t p = 0; p < sheet.rec.dwPinnedCount; ++p) {
      const S_CLOTH_SKIN& skin = sheet.pSkins[p];
      // Counts 0 and 1 both check bone 0, while a count of 3 checks bones 0 to 2.
      const uint32_t dwUsed = skin.dwInfluenceCount < 2 ? 1 : skin.dwInfluenceCount;
      for (uint32_t k = 0; k < dwUsed; ++k) {
        if (skin.abyBones[k] >= pMap->dwCount) return false;
      }
    }
  }
  for (uint32_t i = 0; i < t.dwChainCount; ++i) {
    const S_CLOTH_CHAIN& chain = t.pChains[i];
    for (uint32_t c = 0; c < chain.rec.dwCollisionSetCount; ++c) {
      if (chain.pdwCollisionSets[c] >= dwSets) return false;
    }
  }
  return true;
}

}  // namespace zeb2
