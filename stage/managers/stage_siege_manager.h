// The stage's siege objects: up to three fortifications or machines (object numbers
// 32 to 34, one per side plan), each made of placed stage objects tagged with the
// object number as gimmick group and the part number (1 to 52) as gimmick index. The
// side plans and the AI read and set a part's values through it, and each frame it
// shows or removes every part by its percentage, so that a siege object is built up,
// or falls, in stages. Main thread only.
#pragma once

#include <cstdint>

#include "stage/managers/stage_action_manager.h"
#include "stage/world/stage_object.h"

// One siege object. Word w of the slot table holds the placed object of one part's
// start-state slot; the words that hold the groups' counts (4, 35, 46, 67) stay empty
// here and the counts live beside them.
struct S_SIEGE_RECORD {
  static constexpr uint32_t kWordCount = 108;
  S_COLL_PIECE* m_apWord[kWordCount];
  uint32_t m_dwGroup1Count;  // parts 3 to 12 with a start-state-3 slot
  uint32_t m_dwGroup2Count;  // parts 13 to 22
  uint32_t m_dwGroup3Count;  // parts 43 to 52 with a start-state-3 slot
  uint32_t m_dwGroup4Count;  // parts 23 to 42
  uint8_t m_byRegistered;
};

inline constexpr uint32_t kSiegeFirstObject = 32;
inline constexpr uint32_t kSiegeObjectCount = 3;
inline constexpr uint32_t kSiegePartCount = 52;

// The slot word of sub-slot k of part p (k 0 for parts 1 and 13 to 42, 0 to 2 for
// parts 2 to 12, 0 to 3 for parts 43 to 52); -1 for anything else.
int32_t GetSiegePartWord(uint32_t dwPart, uint32_t dwSlot);
// How many sub-slots part p has (0 outside 1 to 52).
uint32_t GetSiegePartSlotCount(uint32_t dwPart);

class CStageSiegeManager : public CStageAction {
 public:
  static CStageSiegeManager* Create();
  static CStageSiegeManager* Get();
  static void Destroy();

  // At the stage build: a zeroed block of m_nObjectCount records.
  bool AllocateObjects();
  void ReleaseObjects();

  // At the stage start, for every placed object.
  void RegisterObject(S_COLL_PIECE* pObject);
  // Per frame: shows or removes every part's slots by percentage and value.
  void Update();

  // The registered record of object n (32 to 34); null otherwise.
  S_SIEGE_RECORD* GetRecord(uint32_t dwObject) const;
  // Sub-slot k of part p of a registered object; null when empty or out of range.
  S_COLL_PIECE* GetPartSlot(uint32_t dwObject, uint32_t dwPart, uint32_t dwSlot) const;
  // The part's object: its start-state-3 slot where it has several.
  S_COLL_PIECE* GetPart(uint32_t dwObject, uint32_t dwPart) const { return GetPartSlot(dwObject, dwPart, 0); }
  // Group g's count: 1 (parts 3 to 12), 2 (13 to 22), 3 (43 to 52), 4 (23 to 42).
  uint32_t GetGroupCount(uint32_t dwObject, uint32_t dwGroup) const;

  bool GetObjectTransform(uint32_t dwObject, S_VECTOR4* pAngles, S_VECTOR4* pPosition) const;
  bool SetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide);
  // While the main part's value is at least 1.0: its closing motion, its opening
  // motion, its break, its open pose at once; the stage object's answer.
  bool StartObjectMotion(uint32_t dwObject);
  bool StartObjectMotionBack(uint32_t dwObject);
  bool BreakObject(uint32_t dwObject);
  bool SetObjectOpen(uint32_t dwObject);

  bool GetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) const;
  bool GetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) const;
  bool GetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) const;
  bool SetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird, int32_t nSide);
  bool SetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue);
  // A percentage that is not negative is taken and its sound and effect played.
  bool SetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent);
  bool SetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide);
  bool GetPartPlacement(uint32_t dwObject, uint32_t dwPart, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;
  int16_t GetPartPointCount(uint32_t dwObject, uint32_t dwPart) const;
  bool GetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, S_VECTOR4* pPosition,
                    S_VECTOR4* pAngles) const;
  bool ShowPart(uint32_t dwObject, uint32_t dwPart);
  bool RestorePart(uint32_t dwObject, uint32_t dwPart);
  // The part's motion request back to rest (0), so that it takes up no action left from
  // before; false when the object or the part is missing.
  bool ClearPartAction(uint32_t dwObject, uint32_t dwPart);
  // The first standing or swinging part whose world box holds the position in x and
  // z: group-2 parts, then group 3, group 1 and part 2; null when none.
  S_COLL_PIECE* FindPartAt(const S_VECTOR4& vPosition) const;

  uint32_t m_nObjectCount = kSiegeObjectCount;
  S_SIEGE_RECORD* m_pObjects = nullptr;
};

// Mount point k of the object: the part's point 3 + k by the world matrix, and the
// base rotation plus the part's point 7 + k; false without a member or a part.
bool GetObjectMountPoint(const S_COLL_PIECE* pObject, uint32_t dwPoint, S_VECTOR4* pPosition, S_VECTOR4* pAngles);
