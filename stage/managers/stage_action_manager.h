// The stage action manager: sorts the placed stage objects into the lists the stage's
// frame works through, counts the objects the other stage managers claim (into one
// record they read when they allocate), keeps the pool of rigid debris pieces and
// answers position queries about placed objects. CStageAction is the common base of
// the managers that act on placed objects. Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/managers/rigid_piece.h"
#include "stage/world/stage_heap_object.h"

struct S_COLL_PIECE;

// The base of the stage managers acting on placed objects; no data of its own.
class CStageAction : public CStageHeapObject {
 public:
  ~CStageAction() override = default;
};

// What the counting pass found: the sizes the ship, boat and gimmick managers
// allocate. Written once per battle, before any of them allocates.
struct S_STAGE_OBJECT_COUNTS {
  uint32_t dwShipCapacity;    // 5 when the stage has ships, else 0
  uint32_t dwBoatCapacity;    // placed objects of type number 2
  uint32_t dwGates;           // type kind 6
  uint32_t dwTurrets;         // type number 5
  uint32_t dwCartsA;          // type number 6 in gimmick group 0x4a
  uint32_t dwCartsB;          // type number 6 in gimmick group 0x4b
  uint32_t dwHazards;         // other objects of type role 5
  uint32_t dwDestructibles;   // gimmick group 0x42
  uint32_t dwAppearing;       // gimmick group 0x48
  uint32_t dwMovers;          // gimmick group 0x47 of type kind 20
  uint32_t dwVariants;        // gimmick group 0x4d
  uint32_t dwGimmickShips;    // 4 when the stage has ships, else 0
  uint32_t dwVessels;         // 1 when the stage has the large vessel, else 0
};

// A fragment slot's keys: the debris request and the model within it.
struct S_PIECE_KEY {
  uint32_t dwKey1;  // 0xffff: free slot
  uint32_t dwKey2;  // 0xffff: no fragment
};
static_assert(sizeof(S_PIECE_KEY) == 8);

class CStageActionManager : public CStageAction {
 public:
  static constexpr int32_t kPieceCapacity = 100;
  static constexpr uint32_t kNoKey = 0xffff;
  // The key table is taken only while the heap keeps this much free.
  static constexpr uint32_t kKeyTableReserve = 832;

  static CStageActionManager* Create();
  static CStageActionManager* Get();
  static void Destroy();

  CStageActionManager() { m_bFirstFrame = 1; }
  ~CStageActionManager() override;

  // The counting pass over the stage scene's placed objects.
  void CountObjects();
  // The fragment pool (100 free slots), the four list arrays, the first-frame flag.
  // False when a list array could not be had.
  bool AllocateLists();
  // Fills the four lists from the placed objects and registers each object with the
  // base, siege and gimmick managers (boats with the boat manager before the gimmick
  // manager), in the scene's object order; then the ships take their hulls.
  void StartStage();
  // The frame: list B collapses, list C motion, list D sounds at the first frame, the
  // ships, the boats (unless the battle's time stands), the siege and gimmick managers'
  // frames, then the rigid pieces age, step and expire.
  void Update();
  // Frees the list arrays and the pool.
  void Release();

  // The fragment pool.
  bool InitPieces();
  bool AddPiece(uint32_t dwKey1, uint32_t dwKey2, const S_VECTOR4& vPosition, const S_VECTOR4& vBoxMin,
                const S_VECTOR4& vBoxMax, const S_VECTOR4& vVelocity, const S_VECTOR4& vAngles);
  // 1 when a slot holds key1, else 0 when some slot is free, 2 when none is (or there
  // is no key table).
  int32_t FindPieceKey(uint32_t dwKey1) const;
  void ReleasePiecesOf(uint32_t dwKey1);
  // Whether a slot holds a body of key1 (its second key valid).
  bool HoldsPieceOf(uint32_t dwKey1) const;
  void ClearPieces();
  // The first slot with both keys: its world position (x 100, w copied) and its x, y,
  // z angles.
  bool GetPieceFrame(uint32_t dwKey1, uint32_t dwKey2, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;
  // Runs the rigid pieces for one frame (the last step of Update).
  void StepPieces();

  // The nearest list-A object (x and z) strictly within range; removed objects skipped.
  bool FindNearestObject(const S_VECTOR4& vPosition, S_COLL_PIECE** ppObject, float fRange) const;

  const S_STAGE_OBJECT_COUNTS& GetCounts() const { return m_Counts; }

  uint32_t m_adwUnused[3] = {};
  int32_t m_nPieceCapacity = 0;
  int32_t m_nPieceCount = 0;
  S_PIECE_KEY* m_pPieceKeys = nullptr;
  S_RIGID_PIECE* m_pPieces = nullptr;
  uint32_t m_nListA = 0;
  S_COLL_PIECE** m_ppListA = nullptr;
  uint32_t m_nListB = 0;
  S_COLL_PIECE** m_ppListB = nullptr;
  uint32_t m_nListC = 0;
  S_COLL_PIECE** m_ppListC = nullptr;
  uint32_t m_nListD = 0;
  S_COLL_PIECE** m_ppListD = nullptr;
  uint8_t m_bFirstFrame = 0;
  S_STAGE_OBJECT_COUNTS m_Counts = {};

 private:
  void ReleasePieces();
  // The arrays' sizes as allocated (lists A to D).
  uint32_t m_adwListCapacity[4] = {};
};

// The stage build's count-and-allocate step, after the placed objects exist: the
// counting pass, the action manager's lists and pool, then the base and siege
// managers' records, the ship and boat arrays and the gimmick manager's records (the
// gimmicks for stage nStage; -1: the stage scene's stage, else the game mode's). False
// when any of them could not be had.
bool AllocateStageManagers(int32_t nStage = -1);

// A placed object's two spots in world space; false without a group member or part.
bool GetObjectSpotA(const S_COLL_PIECE* pObject, S_VECTOR4* pPosition, S_VECTOR4* pAngles);
bool GetObjectSpotB(const S_COLL_PIECE* pObject, S_VECTOR4* pPosition, S_VECTOR4* pAngles);
// The object's stage-action number; 0 without a group member or outside the parts.
int16_t GetObjectActionNumber(const S_COLL_PIECE* pObject);
