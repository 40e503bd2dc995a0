// The actor reserve: a second set of actor pools that holds copies of live actors,
// and the afterimage trails made of them. A trail (blink list) keeps a snapshot of
// its owner every frame and draws the poses of 11, 23, 35 and 47 frames ago behind it
// for as long as the effect lasts.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_list.h"

// One snapshot of an actor: its copy, the copies of its two weapons and of its horse;
// all null while the record is free.
struct CActBlinkList {
  CActData* m_pActor = nullptr;
  CActWeapon* m_apWeapon[2] = {nullptr, nullptr};
  CActHorse* m_pHorse = nullptr;

  void Clear() { *this = CActBlinkList{}; }
};

inline constexpr uint32_t kBlinkSnapshotCount = 48;
// Frames between two afterimages, and the age of the youngest one drawn.
inline constexpr uint32_t kBlinkSpacing = 12;
inline constexpr uint32_t kBlinkFirstAge = 11;
inline constexpr uint32_t kBlinkMaxAfterimages = 4;

// One afterimage trail: the history of snapshots, newest first and ended by null (the
// last entry always stays null), the snapshot records, and the trail's state.
template <>
class CActList<CActBlinkList, kBlinkSnapshotCount> {
 public:
  CActList() { Clear(); }
  virtual ~CActList() = default;
  CActList(const CActList&) = delete;
  CActList& operator=(const CActList&) = delete;

  // History and records null, the state cleared.
  void Clear();
  // The set history entries, from the front up to the first null.
  uint32_t HistoryLength() const;

  CActBlinkList* m_apHistory[kBlinkSnapshotCount + 1];
  CActBlinkList m_aSnapshot[kBlinkSnapshotCount];
  uint8_t m_bActive;
  int8_t m_cCount;  // 1 to 4 afterimages
  float m_fElapsed;
  float m_fDuration;
  CActData* m_pOwner;
};
using CActBlinkTrail = CActList<CActBlinkList, kBlinkSnapshotCount>;

inline constexpr uint32_t kReserveActorCount = 100;
inline constexpr uint32_t kReserveWeaponCount = 200;
inline constexpr uint32_t kReserveHorseCount = 100;
inline constexpr uint32_t kBlinkTrailCount = 5;

class CActReserve {
 public:
  CActReserve() = default;
  // Ends every trail (returning the copies' model objects) before the pools go.
  ~CActReserve();
  CActReserve(const CActReserve&) = delete;
  CActReserve& operator=(const CActReserve&) = delete;

  // The first free actor copy rebuilt as the source's kind (humans for 0-4 and 6, the
  // animals and siege engines for 8-14); for kinds 5, 7 and above 14 the free copy as
  // it is. Null when all 100 copies are active.
  CActData* CreateKind(const CActData* pSource);
  void ResetAll();
  void DeactivateAll();

  // Copies the source, its weapons and its horse into the record. The copy keeps the
  // source's pose and state but none of the links that belong to the source alone
  // (carried group, parent, officer number, special state, model objects). False, with
  // the record left free, when the pools cannot hold the whole snapshot.
  bool TakeSnapshot(CActBlinkList* pRecord, const CActData* pSource);
  // Returns the record's model objects to the model world, deactivates its copies and
  // frees it.
  void ReleaseSnapshot(CActBlinkList* pRecord);

  // Starts a trail of 1-4 afterimages for the duration (frames) in the first idle list;
  // nothing when all five run.
  void StartBlink(CActData* pOwner, int32_t nCount, float fDuration);
  // Ends every trail of the actor.
  void StopBlink(const CActData* pActor);
  // Once a frame: steps every running trail; a trail that ends releases its snapshots.
  void UpdateBlink();
  // Battle end and restart: every trail ends, then every copy is deactivated.
  void ClearBlink();
  // Draws the afterimages of the trails that view dwView sees, with the view's camera
  // eye taken from the battle's view set (nothing without one). The planes are six
  // (a, b, c, e) rows.
  void DrawBlink(uint32_t dwView, const float (&afPlanes)[24]);
  void DrawBlink(uint32_t dwView, const float (&vEye)[3], const float (&afPlanes)[24]);
  // The owner of the trail whose snapshots hold the actor copy; null when none does.
  CActData* FindBlinkOwner(const CActData* pCopy) const;

  CActData m_aActorCopy[kReserveActorCount];
  CActWeapon m_aWeaponCopy[kReserveWeaponCount];
  CActHorse m_aHorseCopy[kReserveHorseCount];
  CActBlinkTrail m_aBlink[kBlinkTrailCount];

 private:
  void EndTrail(CActBlinkTrail& trail);
  // True when the trail has ended this frame.
  bool StepTrail(CActBlinkTrail& trail);
  CActWeapon* CopyWeapon(const CActWeapon* pSource);
  CActHorse* CopyHorse(const CActHorse* pSource);
  uint32_t FreeWeaponCopies() const;
  bool HasFreeHorseCopy() const;
};
