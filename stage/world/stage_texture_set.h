// The stage texture set: the four texture files every stage loads before its scene is
// built. Slot 0 is the material set the stage's model objects are bound with, slot 1
// the stream water's, slots 2 and 3 the near ground's textures. One set per program,
// made empty before the first stage load and released at teardown; each stage load
// replaces its four slots.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

class CStageTextureSet {
 public:
  enum : uint32_t {
    kSlotObjects = 0,      // "stage/obj/S00-Model.g1t" …
    kSlotStreamWater = 1,  // "stage/obj/StreamWater.g1t"
    kSlotGround = 2,       // "stage/ground/stage00.g1t" …
    kSlotGroundLow = 3,    // "stage/ground/stage00low.g1t" …
    kSlotCount = 4,
  };
  static constexpr int32_t kStageCount = 23;

  // The texture set a slot holds (counted by the set), or null.
  zeb2::CDX9TexContext* GetSlot(uint32_t dwSlot) const { return dwSlot < kSlotCount ? m_apSlots[dwSlot] : nullptr; }
  // Releases the slot's texture set and holds pSet (whose reference it takes over).
  void Replace(uint32_t dwSlot, zeb2::CDX9TexContext* pSet);
  // Releases all four.
  void ReleaseAll();

 private:
  zeb2::CDX9TexContext* m_apSlots[kSlotCount] = {};
};

// Archive file of a slot for stage 0 to 22; 0 for a slot or stage outside them.
uint32_t GetStageTextureFileId(uint32_t dwSlot, int32_t nStage);

// Makes the empty set unless one exists; returns it.
CStageTextureSet* CreateStageTextureSet();
// The set, or null before CreateStageTextureSet and after ReleaseStageTextureSet.
CStageTextureSet* GetStageTextureSet();
// Releases the four texture sets and the set itself.
void ReleaseStageTextureSet();

// (Re)loads the four slots for the game flow's current stage, in slot order, raising
// the loading progress to 2 after slot 0, 3 after slot 1 and 4 before slot 3. A file
// that cannot be loaded empties its slot and stops the load with false; the slots after
// it keep what they held. False without a set or for a stage outside 0 to 22. Runs on
// the battle load's job thread: the device is used only inside the job's hand-over.
bool LoadStageTextures();
bool LoadStageTexturesFor(int32_t nStage);

// One texture file of the archive in two passes (textures from the header, then the
// pixels) on the program's device, dropping the largest mip levels as the texture
// detail setting asks; null when the file is missing, short or refused.
zeb2::CDX9TexContext* LoadStageTexture(uint32_t dwFileId);
