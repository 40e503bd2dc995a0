// The battle loaders' surroundings: the battle set-up's fixture (archive, game heap,
// battle built from writer-made scenario and area files), a headless device on the
// engine allocator, the battle view set's scene, and an archive holding every actor
// asset as a small writer-made file: unit models and texture sets, weapon models and
// texture sets, item packs, the tables and a unit motion file per set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "actor/resources/act_resource_set.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tools/link_data_writer.h"

namespace actor_test {

class ActLoadingTest : public BattleSetupFilesTest {
 protected:
  // The battle: player 1 plays character 5 in a troop led by type 5 with soldiers of
  // type 335 (model 47); a computer officer of type 7 (model 7) leads the other side.
  static constexpr int32_t kPlayerCharacter = 5;
  static constexpr int32_t kComputerOfficer = 7;
  static constexpr int32_t kSoldier = 335;

  void SetUp() override;
  void TearDown() override;

  // Every actor asset; bWeaponTable false leaves "WeaponData.bin" out.
  static void AddActorAssets(CLinkDataWriter* pWriter, bool bWeaponTable = true);
  // The battle's scenario and area files.
  static void AddBattleFiles(CLinkDataWriter* pWriter);
  // Writes and opens the archive, builds the battle state and sets the battle up.
  void OpenBattle(const CLinkDataWriter& writer);
  // Writes and opens the archive without a battle.
  void OpenArchive(const CLinkDataWriter& writer);
  // The sample data's archive, written once for the suite (its first call writes it,
  // the suite's end removes it), copied into the working folder and opened.
  void OpenSampleArchive();
  static void TearDownTestSuite();

  // The weapon data entry of weapon w names models w % 192 and, for weapons divisible
  // by 5, model 150 as its second.
  static uint8_t WeaponModel0(uint32_t w) { return static_cast<uint8_t>(w % 192); }
  static uint8_t WeaponModel1(uint32_t w) { return w % 5 == 0 ? 150 : 0xff; }

  // Created resources under an id (null when absent or not created).
  zeb2::CDX9TexContext* UnitTexture(int32_t nKey) const { return m_Set.m_UnitTextures.FindResource(nKey); }
  zeb2::CDX9TexContext* WeaponTexture(int32_t nKey) const { return m_Set.m_WeaponTextures.FindResource(nKey); }
  // The mip LOD bias of a texture set's first entry (NaN when absent).
  static float LodBias(zeb2::CDX9TexContext* pSet);
  // The address word of a texture set's first entry.
  static uint16_t AddressWord(zeb2::CDX9TexContext* pSet);
  // The ids held (created or not) in a table.
  template <class T>
  static std::vector<int32_t> HeldIds(const CResourceMgr<T>& table) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < table.GetCapacity(); ++i) {
      if (table.GetRecords()[i].nId != CResourceMgr<T>::kFreeId) ids.push_back(table.GetRecords()[i].nId);
    }
    return ids;
  }

  // The end of a scene and shut-down.
  void ReleaseAll();

  CActResourceSet m_Set;
  zeb2::S_DX9_GD_CREATE_PARAM m_Param{};
  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;
  uint32_t m_dwHeapBaseline = 0;
  uint32_t m_dwEngineBaseline = 0;

 private:
  static inline std::filesystem::path s_dirSampleArchive;
};

}  // namespace actor_test
