// The cloth chunk of a model file ("ONUN"): sheet records for cloth sheets and chain
// records for ponytail chains, each followed by its arrays. The model reader hands the
// chunk body to ReadClothChunk, which copies every record and array into the model
// data's block and gives the model data one table of sheets and one of chains.
//
// How the records tie into the rest of the model data:
// - a sheet's bone-map index names one of the model's bone palettes; the four bone
//   indices of a skin record index that palette's items ({bind index, bone node,
//   matrix node});
// - collision-set indices name locator entries of the "LLOC" chunk; an entry's kept
//   word is the set's kind and its 96-byte records are the set's shapes;
// - a node set is a kind-0 mesh group (one level of detail): its skeleton's bone map is
//   the remap table, the skeleton's animated node count is the other count, and the
//   group's layer entries are its parts (the word after the name is the part kind, the
//   next one the sheet index).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class CModelData;
class CModelChunkReader;
class CModelBlockCarver;

// Sub-block kinds (low 16 bits of the kind word).
constexpr uint32_t kClothSubBlockSheets = 1;
constexpr uint32_t kClothSubBlockChains = 2;

// Bend springs address particles with signed 16-bit indices.
constexpr uint32_t kClothMaxParticles = 32767;
// Influences a skin record can carry.
constexpr uint32_t kClothMaxInfluences = 4;
// Layer-entry part kind that names a cloth sheet.
constexpr uint32_t kClothPartKindSheet = 1;

// Top bit of a node or bind index: the parent model's.
constexpr uint32_t kClothParentBit = 0x80000000u;

// --- file records -------------------------------------------------------------------

struct S_CLOTH_SHEET_RECORD {
  uint32_t dwRootNode;          // top bit: a node of the parent model
  uint32_t dwParticleCount;     // A
  uint32_t dwPinnedCount;       // P: particles 0..P-1 follow the skeleton
  uint32_t dwVStripCount;
  uint32_t dwUStripCount;
  uint32_t dwCollisionSetCount;  // C
  uint32_t dwUnused18;
  uint32_t dwUnused1C;
  uint32_t dwBoneMap;           // bone palette of the skin records
  float fGravityScale;          // gravity = -980 x scale along y
  float fNormalDrag;
  float fTangentialDrag;
  float fUBendStiffness;        // x 4900
  float fVBendStiffness;        // x 4900
  float fCellStiffness;         // x 4900
  float fStretchFactor;         // a link may stretch to rest x factor
  float fCollisionGlide;
  float fRateBase;              // sub-steps per second = multiplier x rate base
  uint16_t wSubStepMultiplier;
  uint8_t byUnused4A;
  uint8_t byBoundaryHinges;     // non-zero: build boundary hinges
  float fSettleTime;            // seconds, on reset
  float fSettleStep;            // seconds, on reset
};
static_assert(sizeof(S_CLOTH_SHEET_RECORD) == 84);
static_assert(offsetof(S_CLOTH_SHEET_RECORD, dwBoneMap) == 0x20);
static_assert(offsetof(S_CLOTH_SHEET_RECORD, fRateBase) == 0x44);
static_assert(offsetof(S_CLOTH_SHEET_RECORD, wSubStepMultiplier) == 0x48);
static_assert(offsetof(S_CLOTH_SHEET_RECORD, byBoundaryHinges) == 0x4B);
static_assert(offsetof(S_CLOTH_SHEET_RECORD, fSettleStep) == 0x50);

// Neighbours of one particle; -1 where there is none.
struct S_CLOTH_NEIGHBOURS {
  int32_t nPrevU;
  int32_t nNextU;
  int32_t nPrevV;
  int32_t nNextV;
  float fRestNextU;  // rest length to the next U particle
  float fRestNextV;  // rest length to the next V particle
};
static_assert(sizeof(S_CLOTH_NEIGHBOURS) == 24);

// Skinning of one pinned particle.
struct S_CLOTH_SKIN {
  float afNormal[3];
  float fNormalW;            // becomes the skinned normal's w
  float afWeights[4];
  uint32_t dwInfluenceCount;  // 0..4; below 2 the first bone alone, unweighted
  uint8_t abyBones[4];        // items of the sheet's bone palette
  uint32_t adwUnused[2];
};
static_assert(sizeof(S_CLOTH_SKIN) == 48);
static_assert(offsetof(S_CLOTH_SKIN, dwInfluenceCount) == 32);
static_assert(offsetof(S_CLOTH_SKIN, abyBones) == 36);

struct S_CLOTH_CHAIN_RECORD {
  uint32_t dwRootNode;
  uint32_t dwTipNode;            // 0xFFFFFFFF: none
  uint32_t dwJointCount;         // J
  uint32_t dwCollisionSetCount;  // C
  float fGravityScale;
  float fDrag;                   // x 30
  float fLimitStiffness;         // x 4900, with limit points only
  float fTorsionStiffness;
  float fFirstBendStiffness;
  float fSecondBendStiffness;
  float fStretchFactor;
  float fCollisionGlide;
  float fRateBase;
  uint8_t bySubStepMultiplier;
  uint8_t byRestShape;           // non-zero: keep the rest bend between joints
  uint8_t byUnused36;
  uint8_t byLimitPoints;         // bits 0-3: one limit point each at the first joint
  float fSettleTime;
  float fSettleStep;
};
static_assert(sizeof(S_CLOTH_CHAIN_RECORD) == 64);
static_assert(offsetof(S_CLOTH_CHAIN_RECORD, fRateBase) == 0x30);
static_assert(offsetof(S_CLOTH_CHAIN_RECORD, bySubStepMultiplier) == 0x34);
static_assert(offsetof(S_CLOTH_CHAIN_RECORD, byLimitPoints) == 0x37);
static_assert(offsetof(S_CLOTH_CHAIN_RECORD, fSettleStep) == 0x3C);

struct S_CLOTH_JOINT {
  uint32_t dwNode;
  uint32_t adwUnused[3];
  float fRestLength;
  float fFirstSemiAxis;
  float fSecondSemiAxis;
  float fUnused;
};
static_assert(sizeof(S_CLOTH_JOINT) == 32);

// --- in memory ----------------------------------------------------------------------

// A sheet record with its arrays (all inside the model data's block). Rest positions,
// skin records and joints sit on 16-byte boundaries.
struct S_CLOTH_SHEET {
  S_CLOTH_SHEET_RECORD rec;
  const S_VECTOR4* pRestPositions;        // A, w = 1
  const S_CLOTH_NEIGHBOURS* pNeighbours;  // A
  const S_CLOTH_SKIN* pSkins;             // P (null when P = 0)
  const uint32_t* pdwStripStarts;         // V-strip count + U-strip count, V strips first
  const uint32_t* pdwCollisionSets;       // C
};

struct S_CLOTH_CHAIN {
  S_CLOTH_CHAIN_RECORD rec;
  const S_CLOTH_JOINT* pJoints;      // J
  const uint32_t* pdwCollisionSets;  // C
};

// The model data's two cloth tables, in file order; a null pointer with a zero count
// when the chunk has none of a kind.
struct S_CLOTH_TABLES {
  uint32_t dwSheetCount = 0;
  uint32_t dwChainCount = 0;
  S_CLOTH_SHEET* pSheets = nullptr;
  S_CLOTH_CHAIN* pChains = nullptr;
};

// Reads the chunk body (what follows the 12-byte chunk head; the reader is bounded by
// the chunk's size) into tables carved from the block. Checks what the records say
// about themselves: particle counts up to kClothMaxParticles, pinned count within the
// particles, neighbour and strip-start indices, influence counts, and strips that end.
// False on any short read, skip or check; the reader's leftover bytes are the caller's
// to skip.
bool ReadClothChunk(CModelChunkReader* pReader, CModelBlockCarver* pCarver, S_CLOTH_TABLES* pTables);

// Checks the references that need the rest of the model: skin bone indices against the
// named bone palette (when it exists) and collision-set indices against the locator
// entries. Run after every chunk has been read.
bool ValidateClothReferences(const CModelData& data);

}  // namespace zeb2
