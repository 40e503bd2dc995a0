// The strip walk of a checked mesh (included by coll_piece.h).
#pragma once

#include "engine/system/byte_reader.h"
#include "stage/collision/coll_math.h"

template <class Fn>
bool ForEachMeshTriangle(const S_COLL_MESH& mesh, Fn&& fn) {
  if (mesh.pbyBlock == nullptr || mesh.dwIndexCount < 3) return false;
  uint32_t dwPlane = 0;
  for (uint32_t k = 0; k + 2 < mesh.dwIndexCount; ++k) {
    const uint16_t i0 = zeb2::ByteReader::LoadU16(mesh.pbyIndices + 2 * k);
    uint16_t i1 = zeb2::ByteReader::LoadU16(mesh.pbyIndices + 2 * (k + 1));
    uint16_t i2 = zeb2::ByteReader::LoadU16(mesh.pbyIndices + 2 * (k + 2));
    if (i0 == i1 || i1 == i2 || i0 == i2) continue;  // a join between strips
    if ((k & 1u) != 0) {
      const uint16_t t = i1;
      i1 = i2;
      i2 = t;
    }
    if (dwPlane >= mesh.dwPlaneCount) return false;  // never after the block's check
    const S_VECTOR4 avTriangle[3] = {coll::ReadVec4(mesh.pbyVertices + 16u * i0),
                                     coll::ReadVec4(mesh.pbyVertices + 16u * i1),
                                     coll::ReadVec4(mesh.pbyVertices + 16u * i2)};
    const S_VECTOR4 vPlane = coll::ReadVec4(mesh.pbyPlanes + 16u * dwPlane);
    ++dwPlane;
    if (fn(avTriangle, vPlane)) return true;
  }
  return false;
}
