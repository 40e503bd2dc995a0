// Builder of model files ("_M1G", version "2300"): the "FM1G" counts, the geometry
// chunk with its nine sections, bind matrices, skeletons, locators, the cloth chunk
// with sheet and chain records, and any extra chunk. The counts are computed from the
// content so the model reader's block holds exactly what the file brings; tests that
// need a damaged file override a count, cut the built bytes or write content the reader
// must refuse (the builder writes what it is given without checking it).
//
// Sections and chunks are written only when they have content (or are forced), in the
// order: leading chunks, geometry, bind matrices, skeletons, locators, cloth, extra
// chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/model/cloth_chunk.h"
#include "engine/scene/model/model_data.h"

namespace tools {

struct M1gParamItem {
  uint16_t wKind = 0;
  uint16_t wP0 = 0xFFFF;
  uint16_t wP1 = 0;
  uint16_t wP2 = 0;
  std::string name;             // written without a terminator
  std::vector<uint8_t> value;
};

struct M1gTextureSet {
  uint32_t dwChannels = 0;
  int32_t nSpecial = -1;
  std::vector<zeb2::S_MODEL_TEXTURE_ITEM> items;  // the reader takes at most 8
};

struct M1gVertexBuffer {
  uint32_t dwStride = 16;
  uint32_t dwUsage = 0;
  std::vector<uint8_t> data;  // vertex count = size / stride
};

struct M1gIndexBuffer {
  uint32_t dwBits = 16;
  uint32_t dwUsage = 0;
  std::vector<uint32_t> indices;  // written with dwBits bits each, padded to 4 bytes
};

struct M1gDeclaration {
  std::vector<uint32_t> buffers;
  std::vector<zeb2::S_DX9_VERTEX_ELEMENT> elements;
};

struct M1gDrawRecord {
  zeb2::S_M1G_DRAW_RECORD rec{};  // dwCallCount is taken from calls
  std::vector<zeb2::S_M1G_DRAW_CALL> calls;
};

struct M1gLayerEntry {
  std::string name;  // up to 16 characters, zero-padded
  uint32_t dwPartKind = 0;
  uint32_t dwSheet = 0;
  std::vector<uint32_t> drawRecords;
};

struct M1gMeshGroup {
  uint32_t dwSkeleton = 0;
  uint32_t dwKind = 0;
  std::vector<M1gLayerEntry> a;
  std::vector<M1gLayerEntry> b;
  // Written in 36-byte heads (geometry newer than "1400") only.
  uint32_t dwOwnBindMin = 0;
  uint32_t dwOwnBindRange = 0;
  uint32_t dwParentBindMin = 0;
  uint32_t dwParentBindRange = 0;
};

struct M1gSkeleton {
  uint32_t dwFlags = 0;
  std::vector<int16_t> boneMap;
  std::vector<uint16_t> partSizes;
  std::vector<zeb2::S_MODEL_REST_POSE> restPoses;  // node count = size
  uint32_t dwGapBeforePoses = 0;  // bytes between the padded maps and the rest poses
};

struct M1gLocatorEntry {
  uint32_t dwKind = 0;
  std::vector<zeb2::S_MODEL_LOCATOR> records;
};

// Counts of the record (A, P, strip counts, C) are taken from the arrays.
struct M1gSheet {
  zeb2::S_CLOTH_SHEET_RECORD rec{};
  std::vector<S_VECTOR4> restPositions;
  std::vector<zeb2::S_CLOTH_NEIGHBOURS> neighbours;
  std::vector<zeb2::S_CLOTH_SKIN> skins;
  std::vector<uint32_t> vStrips;
  std::vector<uint32_t> uStrips;
  std::vector<uint32_t> collisionSets;
};

struct M1gChain {
  zeb2::S_CLOTH_CHAIN_RECORD rec{};  // J and C from the arrays
  std::vector<zeb2::S_CLOTH_JOINT> joints;
  std::vector<uint32_t> collisionSets;
};

struct M1gChunk {
  uint32_t dwTag = 0;
  uint32_t dwVersion = 0;
  std::vector<uint8_t> body;
};

struct M1gFile {
  uint32_t dwHeaderExtra = 0;  // bytes after the 24-byte header, skipped by the reader

  // Geometry ("GM1G").
  bool bGeometry = false;  // also written whenever a section has content
  uint32_t dwGeometryVersion = zeb2::MakeModelTag("2400");
  float afBoundMin[3] = {};
  float afBoundMax[3] = {};
  std::vector<zeb2::S_MODEL_MATERIAL> materials;
  std::vector<M1gTextureSet> textureSets;
  std::vector<std::vector<M1gParamItem>> paramLists;
  std::vector<M1gVertexBuffer> vertexBuffers;
  std::vector<M1gDeclaration> declarations;
  std::vector<std::vector<zeb2::S_M1G_PALETTE_ITEM>> palettes;
  std::vector<M1gIndexBuffer> indexBuffers;
  std::vector<M1gDrawRecord> drawRecords;
  std::vector<M1gMeshGroup> meshGroups;
  // Sections of these types are written with zero entries when empty.
  std::vector<uint32_t> forcedSections;

  std::vector<S_MATRIX44> bindMatrices;  // "MM1G" when not empty
  std::vector<M1gSkeleton> skeletons;           // one "SM1G" each

  bool bLocatorsPresent = true;                 // "LLOC" first word
  bool bLocatorChunk = false;                   // also written when entries exist
  std::vector<M1gLocatorEntry> locators;

  bool bClothChunk = false;                     // also written when records exist
  std::vector<M1gSheet> sheets;
  std::vector<M1gChain> chains;
  uint32_t dwSubBlockExtra = 0;                 // bytes added at the end of each sub-block
  uint32_t dwClothChunkExtra = 0;               // bytes added after the sub-blocks

  std::vector<M1gChunk> leadingChunks;  // written right after "FM1G"
  std::vector<M1gChunk> extraChunks;    // written last

  // Count overrides (bit i of dwCountOverrideMask: write adwCountOverride[i]).
  uint32_t dwCountOverrideMask = 0;
  std::array<uint32_t, zeb2::kModelCountTotal> adwCountOverride{};
};

// The 32 counts the file's content calls for.
std::array<uint32_t, zeb2::kModelCountTotal> ComputeM1gCounts(const M1gFile& file);
// The whole file.
std::vector<uint8_t> BuildM1g(const M1gFile& file);
// Byte offset of count i in a built file.
size_t M1gCountOffset(const M1gFile& file, uint32_t dwIndex);

// A rest pose from its parts (scale 1, w of the position 1).
zeb2::S_MODEL_REST_POSE M1gRestPose(int32_t nParent, float fX, float fY, float fZ);

// A U x V grid sheet in the x-y plane: particle u + U·v at (u, -v) × spacing, next U
// along +x, next V downward; the first nPinnedRows rows are pinned (skinned to bone 0
// of bone map dwBoneMap with one influence), one V strip per column and one U strip per
// row of free particles. Coefficients are plain values a simulation can run with.
M1gSheet MakeM1gSheetGrid(uint32_t dwColumns, uint32_t dwRows, float fSpacing, uint32_t dwPinnedRows,
                          uint32_t dwBoneMap);
// A chain of dwJoints joints on nodes dwFirstNode, dwFirstNode + 1, ..., each fLength
// long with semi-axes 1, hanging from dwRootNode.
M1gChain MakeM1gChain(uint32_t dwRootNode, uint32_t dwFirstNode, uint32_t dwJoints, float fLength);

// The smallest model that draws: one node, one material, one triangle over the given
// vertex bytes (four 16-byte positions) in one draw record (its own material, no
// palette, the given texture set or none), and one mesh group whose layer entries the
// caller adds to meshGroups[0].a and .b before building.
M1gFile OneTriangleModel(std::vector<uint8_t> vertices = std::vector<uint8_t>(64, 0),
                         uint32_t dwTextureSet = zeb2::kModelNoIndex);

}  // namespace tools
