// The one set of actor resource tables that the battle's actor manager and the menu
// actor manager share: unit, weapon and item models and textures, the motion sets, and
// the whole-file tables the battle loaders keep.
#pragma once

#include <cstdint>

#include "actor/resources/act_resource_mgrs.h"
#include "actor/resources/motion_data_mgr.h"

// Capacities of the tables.
inline constexpr int32_t kUnitModelRecords = 41;
inline constexpr int32_t kUnitTextureRecords = 108;
inline constexpr int32_t kWeaponModelRecords = 195;
inline constexpr int32_t kWeaponTextureRecords = 195;
inline constexpr int32_t kItemRecords = 18;

class CActResourceSet {
 public:
  // The static set, built on first use with every table empty.
  static CActResourceSet& Get();

  CActResourceSet() = default;
  CActResourceSet(const CActResourceSet&) = delete;
  CActResourceSet& operator=(const CActResourceSet&) = delete;

  CModelDataMgr m_UnitModels;
  CTexContextMgr m_UnitTextures;
  CMotionDataMgr m_Motions;
  CModelDataMgr m_WeaponModels;
  CTexContextMgr m_WeaponTextures;
  CModelDataMgr m_ItemModels;
  CTexContextMgr m_ItemTextures;

  // Whole-file tables (game-heap blocks with their sizes) and the packs being unpacked.
  uint8_t* m_pWeaponData = nullptr;
  uint32_t m_dwWeaponDataSize = 0;
  uint8_t* m_pWeaponModelData = nullptr;
  uint32_t m_dwWeaponModelDataSize = 0;
  uint8_t* m_pBulletData = nullptr;
  uint32_t m_dwBulletDataSize = 0;
  uint8_t* m_pItemModelPack = nullptr;
  uint8_t* m_pItemTexturePack = nullptr;
  // Count of the win-camera points of the scene.
  uint32_t m_dwWinCameraPointCount = 0;
};
