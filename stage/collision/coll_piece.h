// A stage collision piece: the collision side of one placed stage object, its mesh
// (a checked view of its block in the stage collision file), its frame and the object
// type fields the collision reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/math_helpers.h"

struct S_COLL_PIECE;

// One link of a piece into a bucket of the spatial hash.
struct S_COLL_LINK {
  S_COLL_PIECE* pNext;  // the successor in the bucket's chain; null counts as a free link
  uint32_t dwLevel;
  uint32_t dwBucket;
};

// A collision block of the stage collision file, checked when the piece took it: the
// arrays below lie inside the file, every strip index names a vertex and every
// non-degenerate triangle has its plane.
struct S_COLL_MESH {
  const uint8_t* pbyBlock;     // null: no mesh
  const uint8_t* pbyVertices;  // 16 bytes each: x, y, z, w
  const uint8_t* pbyIndices;   // u16 strip indices
  const uint8_t* pbyPlanes;    // 16 bytes each: nx, ny, nz, d
  uint32_t dwIndexCount;
  uint32_t dwVertexCount;
  uint32_t dwPlaneCount;
};

struct S_COLL_PIECE {
  S_VECTOR4 vLocalMin;  // the mesh's bounds in the piece's frame
  S_VECTOR4 vLocalMax;
  S_VECTOR4 vWorldMin;  // axis-aligned in world space
  S_VECTOR4 vWorldMax;
  S_VECTOR4 vAltPosition;  // the position of a dynamic piece (state 1)
  S_VECTOR4 vAnimAngles;   // the rotation moving objects animate
  S_VECTOR4 vPosition;
  S_VECTOR4 vBaseAngles;
  uint32_t dwType;         // object type number
  uint32_t dwDamageState;  // attack lines pass through 2 and above
  uint32_t dwKind;         // 0 and 2 collide; any other value is skipped
  uint32_t dwState;        // 0 fixed, 1 dynamic, 3 moving
  S_COLL_MESH mesh;
  S_COLL_LINK aLinks[4];
  float fExtent;  // the larger of the world box's x and z sizes
  uint32_t dwStamp;
};

// The object type fields the collision reads.
struct S_COLL_TYPE {
  uint32_t bodyCollision;  // 0 none, 1 box, 2 mesh
  uint32_t meshBodyOff;
  uint32_t lineCollision;  // 0 none, 2 mesh, other values box
  uint32_t cameraMode;
  uint32_t hitResponse;
  uint32_t surfaceBits;
  uint32_t floorContact;
};

// The stage's object types, indexed by type number; set by the stage build (the table
// stays the caller's). Null, count 0: no type exists.
void StageCollSetTypes(const S_COLL_TYPE* pTypes, uint32_t dwCount);
// The record of a type number, or null when it has none.
const S_COLL_TYPE* StageCollGetType(uint32_t dwType);

// Points the piece at collision block nBlock of a stage collision file of dwSize bytes,
// after checking the block; a bad block, or -1, leaves the piece without mesh (a bad
// block is reported on the debug output). True when the piece got a mesh.
bool StageCollTakeBlock(S_COLL_PIECE* pPiece, const uint8_t* pbyFile, size_t dwSize, int32_t nBlock);
// The same check alone, filling a mesh view.
bool StageCollCheckBlock(const uint8_t* pbyFile, size_t dwSize, int32_t nBlock, S_COLL_MESH* pMesh);

// The position and rotation angles of the piece's frame in its state.
void PieceFrame(const S_COLL_PIECE* pPiece, S_VECTOR4* pvPosition, S_VECTOR4* pvAngles);
// World point to the frame (w of the position), frame point to the world (w of the
// position), and a frame direction turned into the world (w unchanged).
S_VECTOR4 PieceWorldToLocal(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint);
S_VECTOR4 PieceLocalToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint);
S_VECTOR4 PieceRotateToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vDirection);

// Walks the mesh's non-degenerate triangles in strip order: fn(triangle[3], plane)
// returns true to stop. Returns whether fn stopped the walk.
template <class Fn>
bool ForEachMeshTriangle(const S_COLL_MESH& mesh, Fn&& fn);

#include "stage/collision/coll_piece_walk.inl"
