/*
 * Serialises an in-memory model description into one contiguous byte vector, and supplies
 * ready-made poses, cloth sheets, chains and a one-triangle model to fill such a description.
 * BuildM1g drives it: the file head, then the counts chunk, then the optional chunks, all appended
 * through one CWriter. Sizes and offsets that are unknown when a head is written go in as zero and
 * are patched once the body is there. The same small predicates decide what is announced in the
 * chunk and section counts and what is then written, so the two agree. Element counts come from
 * the vectors, and only the counts chunk can be overridden.
 */
#include "tools/engine/m1g_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tools {

namespace {

using zeb2::MakeModelTag;

// Append-only byte buffer. Positions are handed out as offsets rather than pointers because the
// vector may reallocate as it grows, and an offset stays valid for a later Patch32.
class CWriter {
 public:
  // Scalars are copied as they lie in memory, so the file gets the byte order of the machine that
  // builds it.
  void U32(uint32_t dw) { Bytes(&dw, 4); }
  void U16(uint16_t w) { Bytes(&w, 2); }
  void F32(float f) { Bytes(&f, 4); }
  void Bytes(const void* p, size_t n) {
    const auto* pb = static_cast<const uint8_t*>(p);
    m_Bytes.insert(m_Bytes.end(), pb, pb + n);
  }
  // Copies the elements as raw memory, including any padding inside T, so T must be trivially
  // copyable and laid out exactly as in the file. No count is written; callers put one in front
  // where the format has it.
  template <class T>
  void Array(const std::vector<T>& v) {
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
  void Zeros(size_t n) { m_Bytes.insert(m_Bytes.end(), n, 0); }
  // Pads to a multiple of 4 bytes counted from nFrom.
  void PadTo4(size_t nFrom) { Zeros((4 - ((m_Bytes.size() - nFrom) & 3)) & 3); }
  size_t Size() const { return m_Bytes.size(); }
  // Overwrites four bytes that must already have been written; it never grows the buffer.
  void Patch32(size_t nAt, uint32_t dw) { std::memcpy(&m_Bytes[nAt], &dw, 4); }

  // Opens a chunk head; CloseChunk writes its size.
  size_t OpenChunk(uint32_t dwTag, uint32_t dwVersion) {
    const size_t nAt = Size();
    U32(dwTag);
    U32(dwVersion);
    U32(0);
    return nAt;
  }
  // The size word lies 8 bytes into the head and covers the head itself, so a chunk with no body
  // gets 12.
  void CloseChunk(size_t nAt) { Patch32(nAt + 8, static_cast<uint32_t>(Size() - nAt)); }

  // Moves the buffer out, so this has to be the last call on the writer.
  std::vector<uint8_t> Take() { return std::move(m_Bytes); }

 private:
  std::vector<uint8_t> m_Bytes;
};

uint32_t Sz(size_t n) { return static_cast<uint32_t>(n); }

// Decides whether a section is written: forced types always are, others only when their vector has
// entries. BuildM1g asks this once to count the sections and again to write them, so both passes
// must see the same answer.
bool HasGeometrySection(const M1gFile& f, uint32_t dwType) {
  if (std::find(f.forcedSections.begin(), f.forcedSections.end(), dwType) != f.forcedSections.end()) return true;
  switch (dwType) {
    case zeb2::kSectionMaterials: return !f.materials.empty();
    case zeb2::kSectionTextureSets: return !f.textureSets.empty();
    case zeb2::kSectionParamLists: return !f.paramLists.empty();
    case zeb2::kSectionVertexBuffers: return !f.vertexBuffers.empty();
    case zeb2::kSectionDeclarations: return !f.declarations.empty();
    case zeb2::kSectionPalettes: return !f.palettes.empty();
    case zeb2::kSectionIndexBuffers: return !f.indexBuffers.empty();
    case zeb2::kSectionDrawRecords: return !f.drawRecords.empty();
    case zeb2::kSectionMeshGroups: return !f.meshGroups.empty();
    default: return false;
  }
}

// A single section with content, or a forced one, is enough to bring in the geometry chunk even
// when bGeometry is false. The loop relies on the section types being consecutive values from
// materials to mesh groups.
bool WritesGeometry(const M1gFile& f) {
  if (f.bGeometry) return true;
  for (uint32_t t = zeb2::kSectionMaterials; t <= zeb2::kSectionMeshGroups; ++t) {
    if (HasGeometrySection(f, t)) return true;
  }
  return false;
}

// Shared by ChunkCount, ComputeM1gCounts and BuildM1g, so that the announced chunks and counts
// follow what is written.
bool WritesLocators(const M1gFile& f) { return f.bLocatorChunk || !f.locators.empty(); }
bool WritesCloth(const M1gFile& f) { return f.bClothChunk || !f.sheets.empty() || !f.chains.empty(); }

// Writes a 28-byte head (16 name bytes and three words) followed by the draw record indices.
// Longer names are cut at 16 bytes, and a name of exactly 16 has no terminating zero.
void WriteLayerEntry(CWriter& w, const M1gLayerEntry& e) {
  char achName[16] = {};
  std::memcpy(achName, e.name.data(), std::min<size_t>(e.name.size(), sizeof(achName)));
  w.Bytes(achName, sizeof(achName));
  w.U32(e.dwPartKind);
  w.U32(e.dwSheet);
  w.U32(Sz(e.drawRecords.size()));
  w.Array(e.drawRecords);
}

// Writes one geometry section: type, size, entry count, entries. A type without a case would
// produce just the type and size words. Version tags are compared as plain integers to choose
// between the older and newer entry layouts.
void WriteSection(CWriter& w, const M1gFile& f, uint32_t dwType) {
  const bool bNew0400 = f.dwGeometryVersion > zeb2::kGeometryVersion0400;
  w.U32(dwType);
  const size_t nSizeAt = w.Size();
  w.U32(0);
  switch (dwType) {
    case zeb2::kSectionMaterials:
      w.U32(Sz(f.materials.size()));
      w.U32(0);
      w.Array(f.materials);
      break;
    case zeb2::kSectionTextureSets:
      w.U32(Sz(f.textureSets.size()));
      for (const M1gTextureSet& set : f.textureSets) {
        w.U32(0);
        w.U32(Sz(set.items.size()));
        w.U32(set.dwChannels);
        w.U32(static_cast<uint32_t>(set.nSpecial));
        w.Array(set.items);
      }
      break;
    case zeb2::kSectionParamLists:
      w.U32(Sz(f.paramLists.size()));
      for (const std::vector<M1gParamItem>& list : f.paramLists) {
        w.U32(Sz(list.size()));
        for (const M1gParamItem& item : list) {
          // The item size covers its own fixed part of 16 bytes (two words and four 16-bit fields)
          // plus both payloads. A 5-byte name with a 4-byte value gives 25; nothing is padded, so
          // the next item may start unaligned.
          w.U32(Sz(16 + item.name.size() + item.value.size()));
          w.U32(Sz(item.name.size()));
          w.U16(item.wKind);
          w.U16(item.wP0);
          w.U16(item.wP1);
          w.U16(item.wP2);
          w.Bytes(item.name.data(), item.name.size());
          w.Array(item.value);
        }
      }
      break;
    case zeb2::kSectionVertexBuffers:
      w.U32(Sz(f.vertexBuffers.size()));
      for (const M1gVertexBuffer& vb : f.vertexBuffers) {
        w.U32(0);
        w.U32(vb.dwStride);
        // The check avoids dividing by zero; a stride of 0 yields a count of 0 while the data
        // bytes are still written. Otherwise the division rounds down: 64 bytes at stride 16 are 4
        // vertices.
        w.U32(vb.dwStride == 0 ? 0 : Sz(vb.data.size() / vb.dwStride));
        // The usage word exists only in geometry newer than kGeometryVersion0400, which makes the
        // buffer head one word longer there; index buffers below follow the same rule.
        if (bNew0400) w.U32(vb.dwUsage);
        w.Array(vb.data);
      }
      break;
    case zeb2::kSectionDeclarations:
      w.U32(Sz(f.declarations.size()));
      for (const M1gDeclaration& decl : f.declarations) {
        w.U32(Sz(decl.buffers.size()));
        w.Array(decl.buffers);
        w.U32(Sz(decl.elements.size()));
        w.Array(decl.elements);
      }
      break;
    case zeb2::kSectionPalettes:
      w.U32(Sz(f.palettes.size()));
      for (const std::vector<zeb2::S_M1G_PALETTE_ITEM>& palette : f.palettes) {
        w.U32(Sz(palette.size()));
        w.Array(palette);
      }
      break;
    case zeb2::kSectionIndexBuffers:
      w.U32(Sz(f.indexBuffers.size()));
      for (const M1gIndexBuffer& ib : f.indexBuffers) {
        w.U32(Sz(ib.indices.size()));
        w.U32(ib.dwBits);
        if (bNew0400) w.U32(ib.dwUsage);
        const size_t nData = w.Size();
        for (uint32_t dw : ib.indices) {
          // Any width other than 32 is written as 16-bit values, which keeps only the low half of
          // each index.
          if (ib.dwBits == 32) {
            w.U32(dw);
          } else {
            w.U16(static_cast<uint16_t>(dw));
          }
        }
        // Padding is measured from the start of this buffer's indices, not from the file start.
        // Three 16-bit indices take 6 bytes and get 2 more; the index count in the head does not
        // include the padding.
        w.PadTo4(nData);
      }
      break;
    case zeb2::kSectionDrawRecords:
      w.U32(Sz(f.drawRecords.size()));
      for (const M1gDrawRecord& record : f.drawRecords) {
        // Works on a copy because the description is const; the call count the caller left in rec
        // is replaced by the real number of calls.
        zeb2::S_M1G_DRAW_RECORD rec = record.rec;
        rec.dwCallCount = Sz(record.calls.size());
        w.Bytes(&rec, sizeof(rec));
        w.Array(record.calls);
      }
      break;
    case zeb2::kSectionMeshGroups:
      w.U32(Sz(f.meshGroups.size()));
      for (const M1gMeshGroup& g : f.meshGroups) {
        w.U32(g.dwSkeleton);
        w.U32(g.dwKind);
        w.U32(0);
        w.U32(Sz(g.a.size()));
        w.U32(Sz(g.b.size()));
        // The four bind range words extend the head from 20 to 36 bytes, and only for geometry
        // newer than kGeometryVersion1400.
        if (f.dwGeometryVersion > zeb2::kGeometryVersion1400) {
          w.U32(g.dwOwnBindMin);
          w.U32(g.dwOwnBindRange);
          w.U32(g.dwParentBindMin);
          w.U32(g.dwParentBindRange);
        }
        // The entries of a and b follow each other without a separator; the two counts in the head
        // are what tells them apart.
        for (const M1gLayerEntry& e : g.a) WriteLayerEntry(w, e);
        for (const M1gLayerEntry& e : g.b) WriteLayerEntry(w, e);
      }
      break;
    default: break;
  }
  // nSizeAt lies one word after the section start, hence the added 4: the size covers the type and
  // size words too. A forced empty palette section is 12 bytes.
  w.Patch32(nSizeAt, Sz(w.Size() - nSizeAt + 4));
}

// Writes a skeleton chunk whose rest poses are found through an offset stored at its start. The
// node, bone map and part counts are stored in 16 bits, so larger vectors would have their counts
// truncated.
void WriteSkeleton(CWriter& w, const M1gSkeleton& s) {
  const size_t nChunk = w.OpenChunk(MakeModelTag("SM1G"), MakeModelTag("0100"));
  const size_t nOffsetAt = w.Size();
  w.U32(0);
  w.U32(s.dwFlags);
  w.U16(static_cast<uint16_t>(s.restPoses.size()));
  w.U16(static_cast<uint16_t>(s.boneMap.size()));
  w.U16(static_cast<uint16_t>(s.partSizes.size()));
  w.U16(0);
  w.Array(s.boneMap);
  w.Array(s.partSizes);
  w.PadTo4(nChunk);
  w.Zeros(s.dwGapBeforePoses);
  // The offset counts from the chunk head and is taken after padding and gap. With one bone map
  // entry, no parts and no gap, 28 + 2 bytes are padded to 32, so the poses start at 32.
  w.Patch32(nOffsetAt, Sz(w.Size() - nChunk));
  w.Array(s.restPoses);
  w.CloseChunk(nChunk);
}

// With bLocatorsPresent false the entries in the description are not written at all, and
// ComputeM1gCounts leaves the locator counts at zero to match.
void WriteLocators(CWriter& w, const M1gFile& f) {
  const size_t nChunk = w.OpenChunk(MakeModelTag("LLOC"), MakeModelTag("0100"));
  w.U32(f.bLocatorsPresent ? 1u : 0u);
  if (f.bLocatorsPresent) {
    w.U32(0);
    w.U32(0);
    w.U32(Sz(f.locators.size()));
    for (const M1gLocatorEntry& e : f.locators) {
      w.U32(e.dwKind);
      w.U32(Sz(e.records.size()));
      w.Array(e.records);
    }
  } else {
    // Content the reader must skip.
    w.Zeros(40);
  }
  w.CloseChunk(nChunk);
}

// A cloth sub-block: its type, its size (patched once the block is written) and item
// count, the items, then the extra bytes the file asks for.
template <class TItem, class FWriteItem>
void WriteClothSubBlock(CWriter& w, uint32_t dwType, const std::vector<TItem>& items, uint32_t dwExtra,
                        FWriteItem&& fnWriteItem) {
  const size_t nAt = w.Size();
  w.U32(dwType);
  w.U32(0);
  w.U32(Sz(items.size()));
  for (const TItem& item : items) fnWriteItem(item);
  w.Zeros(dwExtra);
  // The size spans the sub-block from its type word and includes the extra bytes, so stepping by
  // it lands on the next sub-block.
  w.Patch32(nAt + 4, Sz(w.Size() - nAt));
}

// Writes at most two sub-blocks, sheets before chains, and a count of those that are there. A
// chunk requested only by bClothChunk holds a count of 0.
void WriteCloth(CWriter& w, const M1gFile& f) {
  const size_t nChunk = w.OpenChunk(MakeModelTag("ONUN"), MakeModelTag("0100"));
  uint32_t dwSubBlocks = 0;
  if (!f.sheets.empty()) ++dwSubBlocks;
  if (!f.chains.empty()) ++dwSubBlocks;
  w.U32(dwSubBlocks);
  if (!f.sheets.empty()) {
    WriteClothSubBlock(w, zeb2::kClothSubBlockSheets, f.sheets, f.dwSubBlockExtra, [&w](const M1gSheet& s) {
      // The counts in the copied record are overwritten from the vectors. The neighbours get no
      // count of their own here, so the caller has to keep that vector in step with restPositions.
      zeb2::S_CLOTH_SHEET_RECORD rec = s.rec;
      rec.dwParticleCount = Sz(s.restPositions.size());
      rec.dwPinnedCount = Sz(s.skins.size());
      rec.dwVStripCount = Sz(s.vStrips.size());
      rec.dwUStripCount = Sz(s.uStrips.size());
      rec.dwCollisionSetCount = Sz(s.collisionSets.size());
      w.Bytes(&rec, sizeof(rec));
      w.Array(s.restPositions);
      w.Array(s.neighbours);
      w.Array(s.skins);
      w.Array(s.vStrips);
      w.Array(s.uStrips);
      w.Array(s.collisionSets);
    });
  }
  if (!f.chains.empty()) {
    WriteClothSubBlock(w, zeb2::kClothSubBlockChains, f.chains, f.dwSubBlockExtra, [&w](const M1gChain& c) {
      zeb2::S_CLOTH_CHAIN_RECORD rec = c.rec;
      rec.dwJointCount = Sz(c.joints.size());
      rec.dwCollisionSetCount = Sz(c.collisionSets.size());
      w.Bytes(&rec, sizeof(rec));
      w.Array(c.joints);
      w.Array(c.collisionSets);
    });
  }
  // These bytes fall inside the chunk size but after the last sub-block, and no sub-block size
  // covers them.
  w.Zeros(f.dwClothChunkExtra);
  w.CloseChunk(nChunk);
}

void WriteRawChunk(CWriter& w, const M1gChunk& chunk) {
  const size_t nChunk = w.OpenChunk(chunk.dwTag, chunk.dwVersion);
  w.Array(chunk.body);
  w.CloseChunk(nChunk);
}

// Must mirror the chunks BuildM1g writes; a chunk added there needs a matching step here. The
// initial 1 is the counts chunk. OneTriangleModel gives 1 + geometry + one skeleton = 3.
uint32_t ChunkCount(const M1gFile& f) {
  uint32_t n = 1;
  if (WritesGeometry(f)) ++n;
  if (!f.bindMatrices.empty()) ++n;
  n += Sz(f.skeletons.size());
  if (WritesLocators(f)) ++n;
  if (WritesCloth(f)) ++n;
  return n + Sz(f.leadingChunks.size() + f.extraChunks.size());
}

}  // namespace

// Tallies the description into the count table, starting from zeros because many entries are sums
// over nested vectors.
std::array<uint32_t, zeb2::kModelCountTotal> ComputeM1gCounts(const M1gFile& f) {
  std::array<uint32_t, zeb2::kModelCountTotal> c{};
  using namespace zeb2;
  for (const M1gSkeleton& s : f.skeletons) {
    c[kCountBoneMapEntries] += Sz(s.boneMap.size());
    // Unlike its neighbours this is a maximum, not a sum: skeletons of 3 and 5 nodes give 5.
    c[kCountMaxNodes] = std::max(c[kCountMaxNodes], Sz(s.restPoses.size()));
    c[kCountSkeletonParts] += Sz(s.partSizes.size());
  }
  c[kCountSkeletons] = Sz(f.skeletons.size());
  c[kCountMaterials] = Sz(f.materials.size());
  c[kCountBindMatrices] = Sz(f.bindMatrices.size());
  c[kCountTextureSets] = Sz(f.textureSets.size());
  c[kCountVertexBuffers] = Sz(f.vertexBuffers.size());
  c[kCountParamLists] = Sz(f.paramLists.size());
  for (const std::vector<M1gParamItem>& list : f.paramLists) {
    c[kCountParamItems] += Sz(list.size());
    for (const M1gParamItem& item : list) {
      c[kCountParamNameBytes] += Sz(item.name.size());
      c[kCountParamValueBytes] += Sz(item.value.size());
    }
  }
  c[kCountDeclarations] = Sz(f.declarations.size());
  for (const M1gDeclaration& d : f.declarations) c[kCountDeclBufferIndices] += Sz(d.buffers.size());
  c[kCountPalettes] = Sz(f.palettes.size());
  for (const auto& p : f.palettes) c[kCountPaletteItems] += Sz(p.size());
  c[kCountIndexBuffers] = Sz(f.indexBuffers.size());
  c[kCountDrawRecords] = Sz(f.drawRecords.size());
  for (const M1gDrawRecord& r : f.drawRecords) c[kCountDrawCalls] += Sz(r.calls.size());
  c[kCountMeshGroups] = Sz(f.meshGroups.size());
  for (const M1gMeshGroup& g : f.meshGroups) {
    c[kCountLayerEntries] += Sz(g.a.size() + g.b.size());
    for (const M1gLayerEntry& e : g.a) c[kCountLayerDrawIndices] += Sz(e.drawRecords.size());
    for (const M1gLayerEntry& e : g.b) c[kCountLayerDrawIndices] += Sz(e.drawRecords.size());
  }
  if (WritesLocators(f) && f.bLocatorsPresent) {
    c[kCountLocatorEntries] = Sz(f.locators.size());
    for (const M1gLocatorEntry& e : f.locators) c[kCountLocatorRecords] += Sz(e.records.size());
  }
  c[kCountClothChains] = Sz(f.chains.size());
  for (const M1gChain& ch : f.chains) {
    c[kCountChainJoints] += Sz(ch.joints.size());
    c[kCountChainCollisionSets] += Sz(ch.collisionSets.size());
  }
  c[kCountClothSheets] = Sz(f.sheets.size());
  for (const M1gSheet& s : f.sheets) {
    c[kCountSheetParticles] += Sz(s.restPositions.size());
    c[kCountSheetPinned] += Sz(s.skins.size());
    c[kCountSheetStripStarts] += Sz(s.vStrips.size() + s.uStrips.size());
    c[kCountSheetCollisionSets] += Sz(s.collisionSets.size());
  }
  // Overrides are applied last so that they win over the computed values. They change only the
  // table; the content written later still follows the vectors.
  for (uint32_t i = 0; i < kModelCountTotal; ++i) {
    if ((f.dwCountOverrideMask >> i) & 1u) c[i] = f.adwCountOverride[i];
  }
  return c;
}

// The terms are the 24-byte file head, its extra bytes, the 12-byte head of the counts chunk and
// one word per preceding count. With no extra bytes, count 3 is at 24 + 12 + 12 = 48. It holds
// because the counts chunk comes first.
size_t M1gCountOffset(const M1gFile& f, uint32_t dwIndex) { return 24 + f.dwHeaderExtra + 12 + 4 * size_t{dwIndex}; }

// Changing the order here changes the file format, and M1gCountOffset depends on the first two
// steps.
std::vector<uint8_t> BuildM1g(const M1gFile& f) {
  CWriter w;
  w.U32(zeb2::kModelMagic);
  w.U32(zeb2::kModelVersion);
  w.U32(0);
  // Offset of the first chunk, which moves with the extra header bytes written below.
  w.U32(24 + f.dwHeaderExtra);
  w.U32(0);
  w.U32(ChunkCount(f));
  w.Zeros(f.dwHeaderExtra);

  const size_t nCounts = w.OpenChunk(zeb2::kModelTagCounts, MakeModelTag("0100"));
  for (uint32_t c : ComputeM1gCounts(f)) w.U32(c);
  w.CloseChunk(nCounts);
  for (const M1gChunk& chunk : f.leadingChunks) WriteRawChunk(w, chunk);

  if (WritesGeometry(f)) {
    const size_t nChunk = w.OpenChunk(zeb2::kModelTagGeometry, f.dwGeometryVersion);
    w.U32(0);
    w.U32(0);
    for (float v : f.afBoundMin) w.F32(v);
    for (float v : f.afBoundMax) w.F32(v);
    // The number of sections precedes them, so they are counted in a first pass and written in
    // ascending type order in a second.
    uint32_t dwSections = 0;
    for (uint32_t t = zeb2::kSectionMaterials; t <= zeb2::kSectionMeshGroups; ++t) {
      if (HasGeometrySection(f, t)) ++dwSections;
    }
    w.U32(dwSections);
    for (uint32_t t = zeb2::kSectionMaterials; t <= zeb2::kSectionMeshGroups; ++t) {
      if (HasGeometrySection(f, t)) WriteSection(w, f, t);
    }
    w.CloseChunk(nChunk);
  }
  if (!f.bindMatrices.empty()) {
    const size_t nChunk = w.OpenChunk(zeb2::kModelTagBindMatrices, MakeModelTag("0100"));
    w.U32(Sz(f.bindMatrices.size()));
    w.Array(f.bindMatrices);
    w.CloseChunk(nChunk);
  }
  for (const M1gSkeleton& s : f.skeletons) WriteSkeleton(w, s);
  if (WritesLocators(f)) WriteLocators(w, f);
  if (WritesCloth(f)) WriteCloth(w, f);
  for (const M1gChunk& chunk : f.extraChunks) WriteRawChunk(w, chunk);
  return w.Take();
}

// The zero-initialised pose leaves the other rotation components at 0, so as a quaternion with w
// last it is the identity. A parent of -1 marks a root.
zeb2::S_MODEL_REST_POSE M1gRestPose(int32_t nParent, float fX, float fY, float fZ) {
  zeb2::S_MODEL_REST_POSE pose{};
  pose.afScale[0] = pose.afScale[1] = pose.afScale[2] = 1.0f;
  pose.nParent = nParent;
  pose.afRotation[3] = 1.0f;
  pose.afPosition[0] = fX;
  pose.afPosition[1] = fY;
  pose.afPosition[2] = fZ;
  pose.afPosition[3] = 1.0f;
  return pose;
}

// Builds the particles row by row, then the pinned skins and strip starts. For 3 columns, 4 rows
// and 1 pinned row: 12 particles, 3 skins, V strips starting at 0, 1, 2 and U strips at 3, 6, 9.
// The record's counts are left for WriteCloth to fill.
M1gSheet MakeM1gSheetGrid(uint32_t dwColumns, uint32_t dwRows, float fSpacing, uint32_t dwPinnedRows,
                          uint32_t dwBoneMap) {
  M1gSheet s;
  zeb2::S_CLOTH_SHEET_RECORD& r = s.rec;
  r.dwBoneMap = dwBoneMap;
  r.fGravityScale = 1.0f;
  r.fNormalDrag = 0.1f;
  r.fTangentialDrag = 0.05f;
  r.fUBendStiffness = 0.5f;
  r.fVBendStiffness = 0.5f;
  r.fCellStiffness = 0.5f;
  r.fStretchFactor = 1.1f;
  r.fCollisionGlide = 0.5f;
  r.fRateBase = 60.0f;
  r.wSubStepMultiplier = 1;
  r.byBoundaryHinges = 1;
  r.fSettleTime = 0.0f;
  r.fSettleStep = 1.0f / 60.0f;
  // Row-major index; the particle loops below must push in this same order. With 3 columns, u = 1
  // and v = 2 is particle 7.
  const auto at = [&](uint32_t u, uint32_t v) { return static_cast<int32_t>(u + dwColumns * v); };
  for (uint32_t v = 0; v < dwRows; ++v) {
    for (uint32_t u = 0; u < dwColumns; ++u) {
      s.restPositions.push_back(S_VECTOR4{fSpacing * static_cast<float>(u), -fSpacing * static_cast<float>(v),
                                                0.0f, 1.0f});
      zeb2::S_CLOTH_NEIGHBOURS n{};
      // A missing neighbour at the edge of the grid is -1, and its rest length below is then 0.
      n.nPrevU = u > 0 ? at(u - 1, v) : -1;
      n.nNextU = u + 1 < dwColumns ? at(u + 1, v) : -1;
      n.nPrevV = v > 0 ? at(u, v - 1) : -1;
      n.nNextV = v + 1 < dwRows ? at(u, v + 1) : -1;
      n.fRestNextU = n.nNextU >= 0 ? fSpacing : 0.0f;
      n.fRestNextV = n.nNextV >= 0 ? fSpacing : 0.0f;
      s.neighbours.push_back(n);
    }
  }
  // Pinned particles are the lowest indices because the rows are pushed from the top. The clamp
  // keeps the skins from outnumbering the particles.
  const uint32_t dwPinned = std::min(dwPinnedRows, dwRows) * dwColumns;
  for (uint32_t i = 0; i < dwPinned; ++i) {
    zeb2::S_CLOTH_SKIN skin{};
    skin.afNormal[2] = 1.0f;
    skin.afWeights[0] = 1.0f;
    skin.dwInfluenceCount = 1;
    s.skins.push_back(skin);
  }
  // V strips start on the last pinned row, so each begins at a pinned particle, or on row 0 when
  // nothing is pinned. With pinned rows requested and dwRows 0 the subtraction wraps, but the
  // check below then leaves the value unused.
  const uint32_t dwTopRow = dwPinnedRows > 0 ? std::min(dwPinnedRows, dwRows) - 1 : 0;
  if (dwRows > 0) {
    for (uint32_t u = 0; u < dwColumns; ++u) s.vStrips.push_back(static_cast<uint32_t>(at(u, dwTopRow)));
  }
  for (uint32_t v = dwPinnedRows; v < dwRows; ++v) {
    // A single column has no neighbours along U, so it gets no U strips.
    if (dwColumns > 1) s.uStrips.push_back(static_cast<uint32_t>(at(0, v)));
  }
  return s;
}

// The joint count in the record is not set here; WriteCloth takes it from the vector, so joints
// may be added or removed before building.
M1gChain MakeM1gChain(uint32_t dwRootNode, uint32_t dwFirstNode, uint32_t dwJoints, float fLength) {
  M1gChain c;
  zeb2::S_CLOTH_CHAIN_RECORD& r = c.rec;
  r.dwRootNode = dwRootNode;
  r.dwTipNode = 0xFFFFFFFFu;
  r.fGravityScale = 1.0f;
  r.fDrag = 0.1f;
  r.fTorsionStiffness = 0.5f;
  r.fFirstBendStiffness = 0.5f;
  r.fSecondBendStiffness = 0.5f;
  r.fStretchFactor = 1.1f;
  r.fCollisionGlide = 0.5f;
  r.fRateBase = 60.0f;
  r.bySubStepMultiplier = 1;
  r.fSettleStep = 1.0f / 60.0f;
  for (uint32_t k = 0; k < dwJoints; ++k) {
    zeb2::S_CLOTH_JOINT j{};
    j.dwNode = dwFirstNode + k;
    j.fRestLength = fLength;
    j.fFirstSemiAxis = 1.0f;
    j.fSecondSemiAxis = 1.0f;
    c.joints.push_back(j);
  }
  return c;
}

// Every cross-reference points at entry 0 of its table, so tables extended by a caller should keep
// these entries first. The vertex buffer uses a 16-byte stride, so the default 64 zero bytes make
// four vertices.
M1gFile OneTriangleModel(std::vector<uint8_t> vertices, uint32_t dwTextureSet) {
  M1gFile f;
  f.materials.push_back(zeb2::S_MODEL_MATERIAL{});
  f.vertexBuffers.push_back(M1gVertexBuffer{16, 0, std::move(vertices)});
  M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements.push_back(zeb2::S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
  f.declarations.push_back(decl);
  f.indexBuffers.push_back(M1gIndexBuffer{16, 0, {0, 1, 2}});
  zeb2::S_M1G_DRAW_RECORD r{};
  r.dwFlags = zeb2::kDrawFlagOwnMaterial | zeb2::kDrawFlagNoPalette;
  // No palette or parameter list exists in this model, so both references carry the no-index
  // value; dwTextureSet may do the same.
  r.dwPalette = zeb2::kModelNoIndex;
  r.dwParamList = zeb2::kModelNoIndex;
  r.dwTextureSet = dwTextureSet;
  f.drawRecords.push_back(M1gDrawRecord{r, {zeb2::S_M1G_DRAW_CALL{3, 0, 3, 0, 3}}});
  f.meshGroups.push_back(M1gMeshGroup{});
  M1gSkeleton skeleton;
  skeleton.boneMap = {0};
  skeleton.restPoses = {M1gRestPose(-1, 0, 0, 0)};
  f.skeletons.push_back(skeleton);
  return f;
}

}  // namespace tools
