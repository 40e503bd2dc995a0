// A small stage for the collision tests: pieces with world boxes, meshes from a
// writer-built collision file, object types, the hash and the cell maps.
#pragma once

#include <deque>
#include <vector>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/collision_file_writer.h"

inline S_VECTOR4 P4(float x, float y, float z) { return S_VECTOR4{x, y, z, 1.0f}; }

class CCollTestStage {
 public:
  CCollTestStage() : m_Flags(384, 384) {
    StageCollClearHash(&g_StageCollHash);
    g_StageWaterLevel = S_STAGE_WATER_LEVEL{};
  }
  ~CCollTestStage() {
    StageCollClearHash(&g_StageCollHash);
    StageCollSetTypes(nullptr, 0);
    StageCollSetCameraHooks(nullptr);
    StageCollSetMotionHooks(nullptr);
    if (g_pCellMaps == &m_Maps) g_pCellMaps = nullptr;
    m_Maps.Release();
  }

  // A type record; returns its number.
  uint32_t AddType(const S_COLL_TYPE& type) {
    m_Types.push_back(type);
    StageCollSetTypes(m_Types.data(), static_cast<uint32_t>(m_Types.size()));
    return static_cast<uint32_t>(m_Types.size() - 1);
  }

  // A piece whose world box is min..max at rest (frame at the origin, no rotation);
  // with bMesh its mesh is the same box (or the triangles given).
  S_COLL_PIECE* AddPiece(const S_VECTOR4& vMin, const S_VECTOR4& vMax, uint32_t dwType, bool bMesh = true,
                         std::vector<S_COLL_TRIANGLE> triangles = {}) {
    S_COLL_PIECE& p = m_Pieces.emplace_back();
    p = S_COLL_PIECE{};
    p.vLocalMin = vMin;
    p.vLocalMax = vMax;
    p.vWorldMin = vMin;
    p.vWorldMax = vMax;
    p.vPosition = S_VECTOR4{0, 0, 0, 1};
    p.dwType = dwType;
    p.fHorizontalExtent = std::max(vMax.x - vMin.x, vMax.z - vMin.z);
    m_Blocks.push_back(bMesh ? static_cast<int32_t>(m_Sources.size()) : -1);
    if (bMesh) m_Sources.push_back(CollisionBlockFromTriangles(triangles.empty() ? CollisionBoxTriangles(vMin, vMax) : triangles));
    return &p;
  }

  // Writes the collision file, gives each piece its block and registers the pieces.
  void Build(bool bRegister = true) {
    m_File = WriteCollisionFile(m_Sources);
    size_t i = 0;
    for (S_COLL_PIECE& p : m_Pieces) {
      StageCollTakeBlock(&p, m_File.data(), m_File.size(), m_Blocks[i++]);
      if (bRegister) StageCollRegisterPiece(&g_StageCollHash, &p);
    }
  }

  // Cell maps of 384 x 384 cells with the flag map as set (no-entry and the others clear).
  void InstallCellMaps() {
    CCellMapWriter grid(384, 384);
    m_Grid = grid.Write(ECellMapLayout::kGrid);
    m_Step = grid.Write(ECellMapLayout::kStep);
    m_FlagImage = m_Flags.Write(ECellMapLayout::kFlags);
    for (uint32_t s : {CCellMaps::kNoEnter, CCellMaps::kArea, CCellMaps::kSlope}) m_Maps.SetImage(s, m_Grid.data(), m_Grid.size());
    m_Maps.SetImage(CCellMaps::kFlags, m_FlagImage.data(), m_FlagImage.size());
    m_Maps.SetImage(CCellMaps::kStep, m_Step.data(), m_Step.size());
    g_pCellMaps = &m_Maps;
  }
  // Sets a flag bit on every cell.
  void SetFlagEverywhere(uint32_t dwBit) {
    for (uint8_t& b : m_Flags.m_Cells) b |= static_cast<uint8_t>(1u << dwBit);
  }

  CCellMapWriter m_Flags;
  CCellMaps m_Maps;
  std::vector<uint8_t> m_Grid, m_Step, m_FlagImage;
  std::deque<S_COLL_PIECE> m_Pieces;
  std::vector<S_COLL_TYPE> m_Types;
  std::vector<S_COLL_BLOCK_SOURCE> m_Sources;
  std::vector<int32_t> m_Blocks;
  std::vector<uint8_t> m_File;
};
