// Holders of the stage's placement files for the whole battle: COpl for the placement
// file, COplw for the water placement file and CFervr for the water file's tail
// section. They own the loaded images and point at their sections; every reader looks
// records up in the images through them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/world/opl_format.h"
#include "stage/world/stage_heap_object.h"

// Stages 0 to 22; archive entries of the placement and water placement files.
inline constexpr int32_t kOplStageCount = 23;
inline constexpr uint32_t kOplFileIdBase = 457;
inline constexpr uint32_t kOplwFileIdBase = 480;

// Bounds on the frames the stage build composes into the placed objects' world
// matrices (x, y and z of each; w is not read). The battlefield spans 96,000 units: a
// position lies within twice that either side of its origin, a scale stretches a unit
// model at most across the whole field, and an angle (radians) stays within a bound
// far beyond any stage's turns. A file with a value that is not finite or beyond its bound is refused.
inline constexpr float kOplPositionLimit = 192000.0f;
inline constexpr float kOplScaleLimit = 96000.0f;
inline constexpr float kOplAngleLimit = 1024.0f;

class COpl : public CStageHeapObject {
 public:
  // Builds the singleton unless it exists; null when the heap has no room.
  static COpl* Create();
  static COpl* Get();
  // Frees the image and returns the holder to the heap.
  static void Destroy();

  // Loads stage nStage's placement file and binds it. False, with every field clear,
  // when the stage number is out of range, the archive gives nothing or the file does
  // not hold what its counts say.
  bool Load(int32_t nStage);
  // Binds an image of nSize bytes: every count, offset, member count and debris entry
  // is checked against the image, and every instance's and group member's frame
  // against the bounds above. False (fields clear) for a null or damaged image.
  // The image is not owned (Load hands its own over afterwards).
  bool BindSections(const uint8_t* pImage, uint64_t qwSize);
  // Returns the image to the heap and clears every field.
  void Release();

  // Lookups; null outside the tables.
  const S_OPL_TYPE* GetType(uint32_t n) const;
  const S_OPL_PART* GetPart(uint32_t n) const;
  const S_OPL_GROUP* GetGroup(uint32_t g) const;
  // Member m of group g; null when either is out of range.
  const S_OPL_MEMBER* GetGroupMember(uint32_t g, uint32_t m) const;
  const S_OPL_INSTANCE* GetInstance(uint32_t i) const;
  // The debris list entry of a part: its words (part, count n, n model indices), or
  // null when the list has none for the part.
  const uint32_t* FindDebrisEntry(uint32_t dwPart) const;

  const uint8_t* m_pFile = nullptr;  // owned when loaded by Load
  const uint8_t* m_pLeadRecords = nullptr;
  const S_OPL_INSTANCE* m_pInstances = nullptr;
  uint32_t m_nLeadCount = 0;
  uint32_t m_nInstanceCount = 0;
  const uint32_t* m_pGroupOffsets = nullptr;
  const uint8_t* m_pGroupData = nullptr;
  const S_OPL_PART* m_pParts = nullptr;
  uint32_t m_nGroupCount = 0;
  uint32_t m_nPartCount = 0;
  uint32_t m_nTypeLimit = 0;
  const S_OPL_TYPE* m_pTypes = nullptr;
  uint32_t m_nDebrisListCount = 0;
  const uint32_t* m_pDebrisList = nullptr;

 private:
  void Clear();
  bool m_bOwned = false;
};

class CFervr : public CStageHeapObject {
 public:
  static CFervr* Create();
  static CFervr* Get();
  static void Destroy();
  void Clear() { m_pTail = nullptr, m_dwWord1 = 0, m_dwWord2 = 0; }

  const uint8_t* m_pTail = nullptr;  // the water file's tail section; null without one
  uint32_t m_dwWord1 = 0;
  uint32_t m_dwWord2 = 0;
};

class COplw : public CStageHeapObject {
 public:
  static COplw* Create();
  static COplw* Get();
  static void Destroy();

  // Without water: true and empty. Otherwise loads stage nStage's water placement file
  // and binds it (giving CFervr its tail); false when it is missing or damaged.
  bool Load(bool bHasWater, int32_t nStage);
  // Binds an image of nSize bytes after checking the water records and the tail
  // offset against it; the image is not owned.
  bool BindImage(const uint8_t* pImage, uint64_t qwSize);
  void Release();

  const S_OPL_WATER* GetWater(uint32_t i) const;

  const uint8_t* m_pFile = nullptr;
  const S_OPL_WATER* m_pWaters = nullptr;
  uint32_t m_nWaterCount = 0;
  uint32_t m_nTailOffset = 0;

 private:
  void Clear();
  bool m_bOwned = false;
};

// The gimmick group and index of a placed instance's tag: (-1, -1) for a negative tag.
struct S_OPL_TAG {
  int32_t nGroup;
  int32_t nIndex;
};
S_OPL_TAG SplitOplTag(int32_t nTag);
