// Read-only view of the block heap for the consistency checks of its tests (a friend
// of the heap and of its index).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/core/game_heap.h"
#include "engine/system/heap_poison.h"

struct CGameHeapInspector {
  struct SBlock {
    uint32_t dwOffset;
    uint32_t dwSize;
    uint32_t dwData;  // CGameHeap::kNoBlock while free
  };

  static uint8_t* Region(const CGameHeap& heap) { return heap.m_pRegion; }
  static uint32_t Rover(const CGameHeap& heap) { return heap.m_dwRover; }
  static uint32_t LastBlock(const CGameHeap& heap) { return heap.m_dwLastBlock; }

  // A copy of the header at dwOffset, and of the region's bytes, read past the
  // sanitizer's poison as the heap itself reads them.
  TV_HEAP_BOOKKEEPING static S_GAME_HEAP_BLOCK ReadHeader(const CGameHeap& heap, uint32_t dwOffset) {
    const S_GAME_HEAP_BLOCK* p = heap.Header(dwOffset);
    return {p->dwPrev, p->dwNext, p->dwData, p->dwSize};
  }
  static S_GAME_HEAP_BLOCK ReadHeader(const CGameHeap& heap, const S_GAME_HEAP_BLOCK* pBlock) {
    return ReadHeader(heap, static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(pBlock) - heap.m_pRegion));
  }
  TV_HEAP_BOOKKEEPING static std::string RegionBytes(const CGameHeap& heap) {
    std::string bytes(heap.m_dwRegionSize, '\0');
    for (uint32_t i = 0; i < heap.m_dwRegionSize; ++i) bytes[i] = static_cast<char>(heap.m_pRegion[i]);
    return bytes;
  }

  // Walks the list and checks every structural rule, then the index against the
  // list; an empty result means sound. The blocks are listed in *pBlocks when given
  // (a caller that checks at every step passes the same vector, whose room is kept).
  static std::string Check(const CGameHeap& heap, std::vector<SBlock>* pBlocks = nullptr) {
    constexpr uint32_t kNone = CGameHeap::kNoBlock;
    if (!heap.m_pRegion) return "no region";
    const uint32_t dwLimit = heap.m_dwRegionSize - CGameHeap::kHeaderSize;
    std::vector<SBlock> local;
    std::vector<SBlock>& blocks = pBlocks != nullptr ? *pBlocks : local;
    blocks.clear();
    uint32_t dwExpected = 0, dwPrev = kNone, dwFree = 0;
    bool bPrevFree = false, bRoverSeen = false;
    for (uint32_t dwBlock = 0; dwBlock != kNone;) {
      const std::string where = " at " + std::to_string(dwBlock);
      if (dwBlock != dwExpected) return "blocks do not tile the region" + where;
      if (dwBlock >= dwLimit || blocks.size() > heap.m_dwRegionSize / 16) return "block outside the region" + where;
      const S_GAME_HEAP_BLOCK header = ReadHeader(heap, dwBlock);
      const S_GAME_HEAP_BLOCK* p = &header;
      if (p->dwPrev != dwPrev) return "prev link disagrees" + where;
      if (p->dwSize < 16 || p->dwSize % 16 != 0 || p->dwSize > dwLimit - dwBlock) return "bad size" + where;
      const bool bFree = p->dwData == kNone;
      if (bFree && bPrevFree) return "two adjacent free blocks" + where;
      // A block of just a header has an empty payload that ends where it starts.
      if (!bFree && (p->dwData < dwBlock + 16 || p->dwData > dwBlock + p->dwSize ||
                     (p->dwData == dwBlock + p->dwSize && p->dwSize != 16)))
        return "data outside its block" + where;
      if (bFree) dwFree += p->dwSize;
      if (dwBlock == heap.m_dwRover) {
        if (!bFree) return "rover on a block in use";
        bRoverSeen = true;
      }
      blocks.push_back({dwBlock, p->dwSize, p->dwData});
      bPrevFree = bFree;
      dwPrev = dwBlock;
      dwExpected = dwBlock + p->dwSize;
      dwBlock = p->dwNext;
    }
    if (dwExpected != dwLimit) return "blocks do not span the region";
    if (dwPrev != heap.m_dwLastBlock) return "lastBlock is not the highest block";
    if (!bPrevFree) return "the last block is in use";
    if (!bRoverSeen) return "rover is not a block";
    if (dwFree != heap.m_dwFreeBytes) return "freeBytes disagrees with the free blocks";
    if (std::string error = CheckIndex(heap, blocks); !error.empty()) return error;
    return {};
  }

 private:
  // The index holds exactly the block starts and the free blocks of the list, every
  // summary bit says whether the word under it holds a member, and the searches in
  // both directions step from member to member.
  static std::string CheckIndex(const CGameHeap& heap, const std::vector<SBlock>& blocks) {
    constexpr uint32_t kNone = CGameHeapUnitSet::kNone;
    const uint32_t dwUnits = heap.m_dwRegionSize / CGameHeap::kHeaderSize;
    struct SSet {
      const CGameHeapUnitSet& set;
      const char* pszName;
      bool bFreeOnly;
    } const sets[] = {{heap.m_BlockStarts, "block starts", false}, {heap.m_FreeBlocks, "free blocks", true}};
    for (const SSet& s : sets) {
      const std::string name = s.pszName;
      if (s.set.m_dwUnits != dwUnits || s.set.m_nLevels < 1) return name + ": not sized for the region";
      std::vector<uint32_t> members;
      members.reserve(blocks.size());
      std::vector<uint64_t> expected(s.set.m_adwLevelWords[0]);
      for (const SBlock& blk : blocks) {
        if (s.bFreeOnly && blk.dwData != CGameHeap::kNoBlock) continue;
        members.push_back(blk.dwOffset / 16);
        expected[members.back() / 64] |= uint64_t{1} << (members.back() % 64);
      }
      for (size_t i = 0; i < expected.size(); ++i)
        if (s.set.m_pWords[i] != expected[i]) return name + ": index disagrees with the list in word " + std::to_string(i);
      if (std::string error = CheckLevels(s.set); !error.empty()) return name + ": " + error;
      uint32_t dwPrev = kNone;
      for (uint32_t dwUnit : members) {
        if (s.set.FindNext(dwPrev == kNone ? 0 : dwPrev + 1) != dwUnit || s.set.FindPrev(dwUnit) != dwUnit ||
            (dwUnit > 0 && s.set.FindPrev(dwUnit - 1) != dwPrev))
          return name + ": a search misses unit " + std::to_string(dwUnit);
        dwPrev = dwUnit;
      }
      if ((dwPrev != kNone && s.set.FindNext(dwPrev + 1) != kNone) || s.set.FindPrev(dwUnits - 1) != dwPrev)
        return name + ": a search runs past the last member";
    }
    return {};
  }

  static std::string CheckLevels(const CGameHeapUnitSet& set) {
    if (set.m_adwLevelWords[set.m_nLevels - 1] != 1) return "no single top word";
    for (int nLevel = 0; nLevel + 1 < set.m_nLevels; ++nLevel) {
      const uint64_t* pBelow = set.m_pWords + set.m_adwLevelStart[nLevel];
      const uint64_t* pAbove = set.m_pWords + set.m_adwLevelStart[nLevel + 1];
      for (uint32_t dwWord = 0; dwWord < set.m_adwLevelWords[nLevel + 1] * 64; ++dwWord) {
        const bool bMember = dwWord < set.m_adwLevelWords[nLevel] && pBelow[dwWord] != 0;
        if (bMember != (((pAbove[dwWord / 64] >> (dwWord % 64)) & 1) != 0))
          return "summary level " + std::to_string(nLevel + 1) + " disagrees at word " + std::to_string(dwWord);
      }
    }
    return {};
  }
};
