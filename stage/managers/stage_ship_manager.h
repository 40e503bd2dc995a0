// The stage's carriers: the ship manager's five ship frames (four ships and the large
// vessel, sailed by the gimmick manager) and the boat manager's boats, which actors
// launch, steer and leave. Actors standing on one ask each frame where their foothold
// went; the collision queries test the carriers' pieces; both keep their state in the
// interim save. Stage singletons, main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_ship_base.h"

struct S_COLL_PIECE;

// An actor's carrier reference: the top two bits the kind, the low six the index.
inline constexpr uint8_t kCarrierKindShip = 0;
inline constexpr uint8_t kCarrierKindBoat = 1;
constexpr uint8_t MakeCarrierRef(uint8_t byKind, uint8_t byIndex) {
  return static_cast<uint8_t>((byKind << 6) | (byIndex & 0x3f));
}
constexpr uint8_t CarrierKind(uint8_t byRef) { return static_cast<uint8_t>(byRef >> 6); }
constexpr uint8_t CarrierIndex(uint8_t byRef) { return static_cast<uint8_t>(byRef & 0x3f); }

// One ship or boat in the interim save.
struct S_SHIP_SAVE_RECORD {
  S_MATRIX44 mtxPrevious;
  S_VECTOR4 vInversePosition;
  S_VECTOR4 vInverseAngles;
  S_VECTOR4 vPosition;
  S_VECTOR4 vAngles;
  S_VECTOR4 vLocalMotion;
  S_VECTOR4 vVelocity;
  S_VECTOR4 vAngularVelocity;
  uint32_t dwMode;
  uint8_t abyUnwritten[12];  // left as the save had them
};
static_assert(sizeof(S_SHIP_SAVE_RECORD) == 192);
static_assert(offsetof(S_SHIP_SAVE_RECORD, vInversePosition) == 64);
static_assert(offsetof(S_SHIP_SAVE_RECORD, vPosition) == 96);
static_assert(offsetof(S_SHIP_SAVE_RECORD, vAngularVelocity) == 160);
static_assert(offsetof(S_SHIP_SAVE_RECORD, dwMode) == 176);
// The bytes a save writes of each record.
inline constexpr uint32_t kShipSaveWritten = offsetof(S_SHIP_SAVE_RECORD, abyUnwritten);

// Where the records live in the stage's interim-save section (which starts at 0x26DF0
// of the game data): five ship records, then boat records up to the section's end.
inline constexpr uint32_t kShipSaveSectionOffset = 48984;  // game data 0x32D48
inline constexpr uint32_t kBoatSaveSectionOffset = 49944;  // game data 0x33108
inline constexpr uint32_t kShipSaveCount = 5;
inline constexpr uint32_t kBoatSaveCount = 16;  // the room left in the section
static_assert(kShipSaveSectionOffset + kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD) == kBoatSaveSectionOffset);
static_assert(kBoatSaveSectionOffset + kBoatSaveCount * sizeof(S_SHIP_SAVE_RECORD) == 53016);

class CStageShipManager : public CStageAction {
 public:
  static constexpr uint32_t kShipCount = 5;

  static CStageShipManager* Create();
  static CStageShipManager* Get();
  static void Destroy();

  ~CStageShipManager() override;

  // At the stage build: drops any earlier array; m_nShipCapacity ships when it is not
  // 0. False when the heap has no room.
  bool AllocateShips();
  void ReleaseShips();

  // At the stage start, after every placed object is registered: ships 0 to 3 take the
  // gimmick ships' hulls, ship 4 the vessel's hull, each at its object's pose.
  void StartShips();

  // The frame: every ship takes its gimmick record and steps.
  void UpdateShips();

  // Ship i when the gimmick manager has ships, the array exists and i is in use; null
  // otherwise.
  CShip* GetShip(uint32_t i) const;
  bool GetShipMotion(uint32_t i, S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const;
  bool GetShipPose(uint32_t i, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;

  // The ship (0 to 3) or the vessel (4) whose deck lies under the position, with the
  // height of the highest of its hull, parts or attached objects found there.
  bool FindShipUnder(const S_VECTOR4& vPosition, uint32_t* pIndex, float* pfHeight) const;
  // Whether a hull (or the vessel) is under the position with none of its attached
  // objects over that spot; the index is written whenever a hull is found.
  bool IsFreeDeck(const S_VECTOR4& vPosition, uint32_t* pIndex) const;
  // The position in the frame of ship i (its pose undone), so that a movement measured
  // between two deck positions leaves out what the ship carried. False as GetShipPose.
  bool GetShipDeckPosition(uint32_t i, const S_VECTOR4& vPosition, S_VECTOR4* pDeckPosition) const;

  // The interim save: pRecords is the ship records' range (dwSize bytes); a record that
  // does not fit is not written. The restore refuses records with a mode outside 0 to 3
  // or a non-finite float (that ship keeps the pose it started with).
  void SaveShips(uint8_t* pRecords, uint32_t dwSize) const;
  void RestoreShips(const uint8_t* pRecords, uint32_t dwSize);

  CShip* m_pShips = nullptr;
  uint32_t m_nShipCapacity = 0;  // 5 when the stage has ships
  uint32_t m_nShipCount = 0;     // set at the stage start

 private:
  uint32_t m_nShipsMade = 0;  // the array's length as made
};

class CStageBoatManager : public CStageAction {
 public:
  static CStageBoatManager* Create();
  static CStageBoatManager* Get();
  static void Destroy();

  ~CStageBoatManager() override;

  // At the stage build: drops any earlier array; m_nBoatCapacity boats when positive.
  bool AllocateBoats();
  void ReleaseBoats();

  // At the stage start, for each placed boat object: the next boat takes it and it
  // leaves the world until launched. Objects past the capacity are left alone.
  void RegisterBoat(S_COLL_PIECE* pObject);

  // The first free boat at the pose, back in the world. False (index unwritten) without
  // water or boats, or when every boat is launched.
  bool LaunchBoat(const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, uint32_t* pIndex);
  // Takes a launched boat out of use and out of the world.
  bool DisableBoat(uint32_t i);
  // The frame: every registered boat steps. False without water or boats.
  bool UpdateBoats();

  // Each false (nothing touched) unless the stage has water, the array exists, i is
  // registered and boat i is launched.
  bool TransformCarriedPoint(uint32_t i, const S_VECTOR4& vPoint, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;
  bool GetBoatMotion(uint32_t i, S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const;
  bool SetBoatMotion(uint32_t i, const S_VECTOR4& vAngularVelocity, const S_VECTOR4& vVelocity);
  bool GetBoatFrame(uint32_t i, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;
  // Sets the boat's rates and moves it by them at once.
  bool MoveBoat(uint32_t i, const S_VECTOR4& vTranslation, const S_VECTOR4& vRotation);

  // The launched boat nearest in x and z, strictly within range; the earlier wins a tie.
  bool FindNearestBoat(const S_VECTOR4& vPosition, uint32_t* pIndex, float fRange) const;
  // The first launched boat whose object offers a floor under the position.
  bool FindDeckUnder(const S_VECTOR4& vPosition, uint32_t* pIndex, float* pfHeight) const;

  // Boat i when the array exists and i is registered (launched or not); null otherwise.
  CBoat* GetBoat(uint32_t i) const;

  // The interim save: every registered boat up to the room given, at most 16 (the
  // section's end). Boats are not restored: a resumed battle starts with them out of
  // the world.
  void SaveBoats(uint8_t* pRecords, uint32_t dwSize) const;

  CBoat* m_pBoats = nullptr;
  uint32_t m_nBoatCapacity = 0;  // placed objects of type number 2
  uint32_t m_nBoatCount = 0;     // boats registered

 private:
  CBoat* LaunchedBoat(uint32_t i) const;
  uint32_t m_nBoatsMade = 0;  // the array's length as made
};

// The two ends of boarding line k (0 to 3) of a boat's placed object in the world;
// false without a group member or part, or for k past 3.
bool GetBoatBoardingLine(const S_COLL_PIECE* pObject, uint32_t k, S_VECTOR4* pFirst, S_VECTOR4* pSecond);

// The interim save of the carriers' range of the stage section (kCarrierSaveSize bytes
// from kShipSaveSectionOffset): the ship records, then the boat records; each manager
// that exists writes or reads its own. Shaped as the interim save's part callbacks.
inline constexpr uint32_t kCarrierSaveSize = 53016 - kShipSaveSectionOffset;
void CaptureStageCarriers(uint8_t* pBytes, uint32_t dwSize);
void RestoreStageCarriers(const uint8_t* pBytes, uint32_t dwSize);

// Whether the stage has water (the stage scene's flag).
bool StageHasWater();
