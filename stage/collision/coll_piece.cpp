/*
 * Turns a block of a stage collision file into a mesh view and carries points and directions
 * between the world and a piece's frame. StageCollCheckBlock compares the arrays with the file
 * size, StageCollTakeBlock keeps just the block pointer from it, and StageCollMeshOf rebuilds the
 * view from the block header with no size at hand. So pMesh has to come from a passed check, and
 * the file image has to outlive its use by the piece. The conversions all take position and angles
 * from PieceFrame, which keeps both directions consistent for a given state.
 */
#include "stage/collision/coll_piece.h"

#include <cstdio>

#include "engine/system/byte_reader.h"
#include "platform/os.h"

using zeb2::ByteReader;

namespace {
// Borrowed from the caller and shared by all queries; while it is null, types come from the
// stage's placement data.
const S_COLL_TYPE* g_pCollTypes = nullptr;
uint32_t g_dwCollTypeCount = 0;

// Offsets inside the file and a block.
constexpr uint64_t kOffsetTable = 16;
constexpr uint64_t kBlockHeader = 32;

// Compares the offset first, so the subtraction can't wrap: offset 90 with 20 bytes in a size of
// 100 leaves 10, and is refused.
bool Fits(uint64_t qwOffset, uint64_t qwBytes, uint64_t qwSize) { return qwOffset <= qwSize && qwBytes <= qwSize - qwOffset; }

void Report(int32_t nBlock, const char* pszWhy) {
  char szText[160];
  std::snprintf(szText, sizeof(szText), "stage collision: block %d %s; the piece has no mesh\n", nBlock, pszWhy);
  plat::OutputDebugStringA(szText);
}

S_MATRIX44 Rotation(const S_VECTOR4& vAngles) {
  S_MATRIX44 m;
  Matrix44FromEulerXYZ(&m, &vAngles);
  return m;
}
}  // namespace

void StageCollSetTypes(const S_COLL_TYPE* pTypes, uint32_t dwCount) {
  g_pCollTypes = pTypes;
  g_dwCollTypeCount = pTypes != nullptr ? dwCount : 0;
}

const S_COLL_TYPE* StageCollGetType(const S_COLL_PIECE* pPiece) {
  // A given table replaces the placement data entirely: a type number past its end gives null
  // rather than falling back.
  if (g_pCollTypes != nullptr) return pPiece->dwType < g_dwCollTypeCount ? &g_pCollTypes[pPiece->dwType] : nullptr;
  const S_OPL_TYPE* pType = GetStageObjectType(pPiece);
  if (pType == nullptr) return nullptr;
  // One record per thread of the fields read; the queries run on one thread at a time.
  thread_local S_COLL_TYPE s_Type;
  // The next call on this thread overwrites the record, so a caller must finish with one piece's
  // fields, or copy them, before asking for another's.
  s_Type = S_COLL_TYPE{static_cast<uint32_t>(pType->bodyCollision), static_cast<uint32_t>(pType->meshBodyOff),
                       static_cast<uint32_t>(pType->lineCollision), static_cast<uint32_t>(pType->cameraMode),
                       static_cast<uint32_t>(pType->hitResponse),   static_cast<uint32_t>(pType->surfaceBits),
                       static_cast<uint32_t>(pType->floorContact)};
  return &s_Type;
}

S_COLL_MESH StageCollMeshOf(const S_COLL_PIECE* pPiece) {
  const uint8_t* pbyBlock = pPiece->pMesh;
  if (pbyBlock == nullptr) return S_COLL_MESH{};
  S_COLL_MESH mesh{};
  mesh.pbyBlock = pbyBlock;
  // The block's header was checked when the piece took it.
  mesh.dwIndexCount = ByteReader::LoadU32(pbyBlock + 4);
  // The three array offsets count from the start of the block, not of the file.
  mesh.pbyVertices = pbyBlock + ByteReader::LoadU32(pbyBlock + 20);
  mesh.pbyIndices = pbyBlock + ByteReader::LoadU32(pbyBlock + 24);
  mesh.pbyPlanes = pbyBlock + ByteReader::LoadU32(pbyBlock + 28);
  // Checked when the piece took the block: every index names a vertex and every
  // triangle has its plane.
  mesh.dwVertexCount = 0x10000;
  // These two are upper limits, not real counts: a u16 index is at most 0xFFFF, below 0x10000.
  // Don't size or loop over an array with them.
  mesh.dwPlaneCount = 0xFFFFFFFFu;
  return mesh;
}

bool StageCollCheckBlock(const uint8_t* pbyFile, size_t dwSize, int32_t nBlock, S_COLL_MESH* pMesh) {
  *pMesh = S_COLL_MESH{};
  // A negative block number is a piece without mesh, so it fails without a report.
  if (nBlock < 0 || pbyFile == nullptr) return false;
  const uint64_t qwSize = dwSize;
  // Offsets are 4 bytes each after the first 16: block 3 has its entry at 16 + 12 = 28.
  const uint64_t qwEntry = kOffsetTable + 4ull * static_cast<uint64_t>(nBlock);
  if (!Fits(qwEntry, 4, qwSize)) {
    Report(nBlock, "lies past the file's offset table");
    return false;
  }
  ByteReader file(pbyFile, dwSize);
  const uint64_t qwBlock = file.ReadU32At(qwEntry) & ~3u;
  if (!Fits(qwBlock, kBlockHeader, qwSize)) {
    Report(nBlock, "has its header outside the file");
    return false;
  }
  // Sums and products are kept in 64 bits, so large 32-bit fields from the file can't wrap round
  // into range.
  const uint64_t qwCount = file.ReadU32At(qwBlock + 4);
  const uint64_t qwVertices = qwBlock + file.ReadU32At(qwBlock + 20);
  const uint64_t qwIndices = qwBlock + file.ReadU32At(qwBlock + 24);
  const uint64_t qwPlanes = qwBlock + file.ReadU32At(qwBlock + 28);
  // Has to precede the loop below, which reads each index.
  if (!Fits(qwIndices, 2 * qwCount, qwSize)) {
    Report(nBlock, "has its strip outside the file");
    return false;
  }
  uint64_t qwVertexCount = 0;
  uint64_t qwTriangles = 0;
  // Finds the highest index and counts the triangles with three different corners, since only
  // those have a plane. The strip 0 1 2 2 3 4 gives 5 vertices and 2 triangles (0 1 2 and 2 3 4),
  // so it needs 80 bytes of vertices and 32 of planes.
  for (uint64_t k = 0; k < qwCount; ++k) {
    const uint64_t i = file.ReadU16At(qwIndices + 2 * k);
    if (i + 1 > qwVertexCount) qwVertexCount = i + 1;
    if (k >= 2) {
      const uint16_t a = file.ReadU16At(qwIndices + 2 * (k - 2));
      const uint16_t b = file.ReadU16At(qwIndices + 2 * (k - 1));
      if (a != b && b != i && a != i) ++qwTriangles;
    }
  }
  if (qwCount < 3) qwVertexCount = 0;  // such a block has no triangle and reads no vertex
  if (!Fits(qwVertices, 16 * qwVertexCount, qwSize)) {
    Report(nBlock, "has a strip index past its vertices");
    return false;
  }
  if (!Fits(qwPlanes, 16 * qwTriangles, qwSize)) {
    Report(nBlock, "has fewer planes than triangles");
    return false;
  }
  pMesh->pbyBlock = pbyFile + qwBlock;
  pMesh->pbyVertices = pbyFile + (qwVertexCount != 0 ? qwVertices : qwBlock);
  pMesh->pbyIndices = pbyFile + qwIndices;
  pMesh->pbyPlanes = pbyFile + (qwTriangles != 0 ? qwPlanes : qwBlock);
  pMesh->dwIndexCount = static_cast<uint32_t>(qwCount);
  pMesh->dwVertexCount = static_cast<uint32_t>(qwVertexCount);
  pMesh->dwPlaneCount = static_cast<uint32_t>(qwTriangles);
  return true;
}

bool StageCollTakeBlock(S_COLL_PIECE* pPiece, const uint8_t* pbyFile, size_t dwSize, int32_t nBlock) {
  S_COLL_MESH mesh;
  const bool bMesh = StageCollCheckBlock(pbyFile, dwSize, nBlock, &mesh);
  // A failed check leaves the view empty, so this also clears a mesh the piece had before.
  pPiece->pMesh = mesh.pbyBlock;
  return bMesh;
}

// State 1 uses the alternative position with the animated angles alone, state 3 adds the animated
// angles to the base ones, and other states are at rest. In state 3 a base y of 1.0 and an
// animated y of 0.5 give 1.5.
void PieceFrame(const S_COLL_PIECE* pPiece, S_VECTOR4* pvPosition, S_VECTOR4* pvAngles) {
  switch (pPiece->dwState) {
    case 1:
      *pvPosition = pPiece->vAltPosition;
      *pvAngles = pPiece->vAnimRotation;
      break;
    case 3:
      *pvPosition = pPiece->vPosition;
      *pvAngles = S_VECTOR4{pPiece->vBaseRotation.x + pPiece->vAnimRotation.x, pPiece->vBaseRotation.y + pPiece->vAnimRotation.y,
                            pPiece->vBaseRotation.z + pPiece->vAnimRotation.z, pPiece->vBaseRotation.w};
      break;
    default:
      *pvPosition = pPiece->vPosition;
      *pvAngles = pPiece->vBaseRotation;
      break;
  }
}

S_VECTOR4 PieceWorldToLocal(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint) {
  S_VECTOR4 vPosition, vAngles;
  PieceFrame(pPiece, &vPosition, &vAngles);
  const S_MATRIX44 r = Rotation(vAngles);
  const S_VECTOR4 d = coll::Sub3(vPoint, vPosition, 0.0f);
  const S_VECTOR4 row0{r.m[0], r.m[1], r.m[2], 0.0f};
  const S_VECTOR4 row1{r.m[4], r.m[5], r.m[6], 0.0f};
  const S_VECTOR4 row2{r.m[8], r.m[9], r.m[10], 0.0f};
  // Dotting with the rows applies the transpose, which for a rotation is its inverse, so this
  // undoes PieceLocalToWorld.
  return S_VECTOR4{coll::Dot3(d, row0), coll::Dot3(d, row1), coll::Dot3(d, row2), vPosition.w};
}

S_VECTOR4 PieceLocalToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint) {
  S_VECTOR4 vPosition, vAngles;
  PieceFrame(pPiece, &vPosition, &vAngles);
  const S_MATRIX44 r = Rotation(vAngles);
  S_VECTOR4 v;
  Vec4TransformNormal(&v, &r, &vPoint);
  // The rotation carries no translation, so the position is added after the turn.
  return coll::Add3(v, vPosition, vPosition.w);
}

// Leaves the position out, which suits normals; a point needs PieceLocalToWorld.
S_VECTOR4 PieceRotateToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vDirection) {
  S_VECTOR4 vPosition, vAngles;
  PieceFrame(pPiece, &vPosition, &vAngles);
  const S_MATRIX44 r = Rotation(vAngles);
  S_VECTOR4 v;
  Vec4TransformNormal(&v, &r, &vDirection);
  return v;
}
