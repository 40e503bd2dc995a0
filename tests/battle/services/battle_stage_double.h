// A stand-in for the stage world's services: answers from settings and records every
// call in order, with the position it was asked about. Its siege manager keeps three
// objects (32 to 34) of parts set by the test, with the manager's rules for values
// (negative values leave a word alone, the side is always written, motion only while
// the main part's value is at least 1.0), and records every change it is asked for.
// Registered for the lifetime of the object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/services/battle_stage_services.h"

// Tests fill the public members and then read the logs. Calls with a position go to m_aCalls,
// siege changes to m_aSiegeCalls, and events, base switches and gimmick changes each to a log of
// their own, so order is known within one log but not between two. The siege calls find their
// target through Siege and SiegePart, and a call that finds no part fails without being logged.
class CBattleStageDouble final : public IBattleStageServices {
 public:
  struct S_CALL {
    std::string m_Name;
    float m_vPosition[4];
  };

  // The two arrays have no defaults, so a test must fill them before the point is read. A point
  // with m_bReadable off is still counted by SiegeGetPartPointCount but cannot be fetched.
  struct S_SIEGE_POINT {
    float m_vPos[4];
    float m_vAngles[4];
    bool m_bReadable = true;
  };
  struct S_SIEGE_PART {
    float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_vAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bPlaced = true;  // its placement can be read
    float m_fValue = 0.0f;
    float m_fMax = 0.0f;
    float m_fThird = 0.0f;
    // Set back to 0 by every successful values call, so a percentage has to be set after the
    // values to last.
    int32_t m_nPercent = 0;
    int32_t m_nSide = 3;
    // SiegeSetObjectOpen writes 2 here on the main part; the start-motion calls are only logged
    // and leave it alone, so a test sets any other state itself.
    uint32_t m_dwMotionState = 0;
    // Nothing in the double changes this, not even a value falling to 0; it reads as the test left
    // it.
    uint32_t m_dwDamageState = 0;
    std::vector<S_SIEGE_POINT> m_Points;
  };
  struct S_SIEGE_OBJECT {
    bool m_bRegistered = false;
    std::map<uint32_t, S_SIEGE_PART> m_Parts;
    // Five slots let groups 1 to 4 index directly; slot 0 is never returned. The counts are
    // independent of m_Parts, so adding a part does not raise them.
    uint32_t m_adwGroupCount[5] = {};  // by group 1 to 4
  };

  CBattleStageDouble() { RegisterBattleStageServices(this); }
  // Null is registered whatever was there before, so with two doubles alive the end of one leaves
  // no provider, even though the other still exists.
  ~CBattleStageDouble() override { RegisterBattleStageServices(nullptr); }

  // The stage scenario manager's events: those run are recorded and then test true.
  bool TestStageEvent(uint32_t dwEvent) override { return m_StageEventsRun.count(dwEvent) != 0; }
  // The set answers TestStageEvent and the vector keeps the history: running event 5 twice leaves
  // one entry in the set but two in the order.
  void RunStageEvent(uint32_t dwEvent) override {
    m_StageEventsRun.insert(dwEvent);
    m_StageEventOrder.push_back(dwEvent);
  }
  std::set<uint32_t> m_StageEventsRun;
  std::vector<uint32_t> m_StageEventOrder;
  // The base manager: bases 0 to 19 have an entry; those switched on are enabled, and
  // every switch is recorded in order ("base 2 on").
  bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) override {
    // For a number without an entry the call fails and *pbEnabled keeps its old value, so false
    // means "no such base" and not "switched off".
    if (dwBase >= 20) return false;
    *pbEnabled = m_EnabledBases.count(dwBase) != 0;
    return true;
  }
  bool SetBaseEnabled(uint32_t dwBase, bool bOn) override {
    if (dwBase >= 20) return false;
    // Recorded before the set is touched and without comparing states, so switching on a base that
    // is already on adds another line.
    m_BaseSwitches.push_back("base " + std::to_string(dwBase) + (bOn ? " on" : " off"));
    if (bOn) {
      m_EnabledBases.insert(dwBase);
    } else {
      m_EnabledBases.erase(dwBase);
    }
    return true;
  }
  // The gimmick manager: objects by kind as the test sets them; every change recorded
  // ("gimmick 64 side 1 third 1 life 100", "gimmick 74 side 0").
  uint32_t CountStageGimmicks(uint32_t dwKind) override {
    // Looked up with find so that asking about an unknown kind answers 0 without adding an entry
    // to the test's map.
    auto it = m_GimmickCount.find(dwKind);
    return it != m_GimmickCount.end() ? it->second : 0u;
  }
  void SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife) override {
    // The two floats are cut to whole numbers for the text, so a life of 99.9 reads as 99. The
    // change is only recorded; m_GimmickCount stays as it was.
    m_GimmickChanges.push_back("gimmick " + std::to_string(dwKind) + " side " + std::to_string(nSide) + " third " +
                               std::to_string(static_cast<int>(fThird)) + " life " +
                               std::to_string(static_cast<int>(fLife)));
  }
  void SetStageGimmickSide(uint32_t dwKind, int32_t nSide) override {
    m_GimmickChanges.push_back("gimmick " + std::to_string(dwKind) + " side " + std::to_string(nSide));
  }
  std::map<uint32_t, uint32_t> m_GimmickCount;
  std::vector<std::string> m_GimmickChanges;
  std::set<uint32_t> m_EnabledBases;
  std::vector<std::string> m_BaseSwitches;
  CBattleStageDouble(const CBattleStageDouble&) = delete;
  CBattleStageDouble& operator=(const CBattleStageDouble&) = delete;

  bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) override {
    Record("gimmick floor", vPosition);
    // The outputs are written only when a floor is reported, so a caller's preset values survive a
    // miss.
    if (m_bGimmickFloor) {
      *pfHeight = 250.0f;
      *pdwGimmick = 3;
    }
    return m_bGimmickFloor;
  }
  bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) override {
    Record("cell flag " + std::to_string(dwBit), vPosition);
    // The shift is done before the mask: with m_dwCellFlags at 4, bit 2 gives 4 >> 2 = 1 and is
    // set, while bit 1 gives 2, whose lowest bit is 0. dwBit must be below 32, as a wider shift is
    // undefined.
    return (m_dwCellFlags >> dwBit & 1u) != 0;
  }
  void AdvanceCollQueryStamp() override {
    ++m_dwStamp;
    // A stamp has no position, so zeros fill the record. The counter above advances even when
    // recording is off.
    if (m_bRecordStamps) m_aCalls.push_back({"stamp", {0.0f, 0.0f, 0.0f, 0.0f}});
  }
  bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override {
    Record("ground", vPosition);
    if (m_bGround) {
      *pfHeight = 120.0f;
      // The ground is level, so its normal points straight up along the second component.
      vNormal[0] = 0.0f;
      vNormal[1] = 1.0f;
      vNormal[2] = 0.0f;
      vNormal[3] = 0.0f;
    }
    return m_bGround;
  }

  // The floor query answers from m_FloorAt (no floor without it); it is counted, not
  // recorded, as the surface sampling asks it 921,600 times.
  bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) override {
    ++m_nFloorQueries;
    // An empty function tests false and ends the expression; calling it would throw. What is
    // written to the outputs is up to the test's function.
    return m_FloorAt && m_FloorAt(vPosition, pfHeight, pdwContactKind);
  }
  bool IsNoEnterBlocked(const float (&vPosition)[4]) override {
    // With no function set, no place is blocked. These queries are neither recorded nor counted.
    return m_NoEnterAt && m_NoEnterAt(vPosition);
  }

  // Siege object n (32 to 34); null for other numbers or an object that received no
  // part.
  S_SIEGE_OBJECT* Siege(uint32_t dwObject) {
    // The range must be tested first, because the subtraction is unsigned and 31 - 32 would wrap
    // to a huge index.
    if (dwObject < 32 || dwObject > 34 || !m_Siege[dwObject - 32].m_bRegistered) return nullptr;
    return &m_Siege[dwObject - 32];
  }
  // The pointer stays good while other parts are added, since a map does not move its entries.
  S_SIEGE_PART* SiegePart(uint32_t dwObject, uint32_t dwPart) {
    S_SIEGE_OBJECT* pObject = Siege(dwObject);
    if (pObject == nullptr) return nullptr;
    auto it = pObject->m_Parts.find(dwPart);
    return it != pObject->m_Parts.end() ? &it->second : nullptr;
  }
  // Adds a part to object n (which becomes registered) and returns it.
  S_SIEGE_PART& AddSiegePart(uint32_t dwObject, uint32_t dwPart) {
    // An object number outside 32 to 34 makes at() throw, so a wrong number in a test's set-up
    // stops it at once instead of being ignored as in the queries.
    S_SIEGE_OBJECT& object = m_Siege.at(dwObject - 32);
    object.m_bRegistered = true;
    // A new part starts with the defaults of S_SIEGE_PART; asking again for the same number
    // returns the existing part with its values intact.
    return object.m_Parts[dwPart];
  }

  bool SiegeIsObjectRegistered(uint32_t dwObject) override { return Siege(dwObject) != nullptr; }
  bool SiegeHasPart(uint32_t dwObject, uint32_t dwPart) override { return SiegePart(dwObject, dwPart) != nullptr; }
  uint32_t SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup) override {
    S_SIEGE_OBJECT* pObject = Siege(dwObject);
    return pObject != nullptr && dwGroup >= 1 && dwGroup <= 4 ? pObject->m_adwGroupCount[dwGroup] : 0;
  }
  bool SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]) override {
    // Part 1 is the main part and stands for the whole object, so an object without it has no
    // transform. m_bPlaced is not consulted here, only in SiegeGetPartPlacement.
    S_SIEGE_PART* pMain = SiegePart(dwObject, 1);
    if (pMain == nullptr) return false;
    for (int i = 0; i < 4; ++i) {
      vAngles[i] = pMain->m_vAngles[i];
      vPosition[i] = pMain->m_vPos[i];
    }
    return true;
  }
  bool SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide) override {
    // Object values are those of part 1, so the number in the log line is the part's 1 and not the
    // object's.
    return SetValues("object values", dwObject, 1, fMax, fValue, fThird, nSide);
  }
  // Starting the motion is logged as "close" and starting it back as "open"; tests match these
  // words.
  bool SiegeStartObjectMotion(uint32_t dwObject) override { return Motion("close", dwObject); }
  bool SiegeStartObjectMotionBack(uint32_t dwObject) override { return Motion("open", dwObject); }
  bool SiegeSetObjectOpen(uint32_t dwObject) override {
    S_SIEGE_PART* pMain = SiegePart(dwObject, 1);
    if (pMain == nullptr) return false;
    // Unlike the two motions above, this needs no minimum value: a main part at 0 is opened as
    // well.
    pMain->m_dwMotionState = 2;
    m_aSiegeCalls.push_back("open at once " + std::to_string(dwObject));
    return true;
  }
  bool SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    // A missing part leaves the output untouched; the other getters of single values follow the
    // same pattern.
    if (pPart != nullptr) *pfValue = pPart->m_fValue;
    return pPart != nullptr;
  }
  bool SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart != nullptr) *pfMax = pPart->m_fMax;
    return pPart != nullptr;
  }
  bool SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart != nullptr) *pnPercent = pPart->m_nPercent;
    return pPart != nullptr;
  }
  bool SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird,
                          int32_t nSide) override {
    return SetValues("part values", dwObject, dwPart, fMax, fValue, fThird, nSide);
  }
  bool SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart == nullptr) return false;
    if (fValue >= 0.0f) pPart->m_fValue = fValue;
    // Logged even when a negative value changed nothing, and with six decimals, for example "value
    // 2 -1.000000". The object number is not part of the line.
    m_aSiegeCalls.push_back("value " + std::to_string(dwPart) + " " + std::to_string(fValue));
    return true;
  }
  bool SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart == nullptr) return false;
    if (nPercent >= 0) pPart->m_nPercent = nPercent;
    m_aSiegeCalls.push_back("percent " + std::to_string(dwPart) + " " + std::to_string(nPercent));
    return true;
  }
  bool SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart == nullptr) return false;
    // Written without a sign test, so a negative side is stored too.
    pPart->m_nSide = nSide;
    m_aSiegeCalls.push_back("side " + std::to_string(dwPart) + " " + std::to_string(nSide));
    return true;
  }
  bool SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4],
                             float (&vAngles)[4]) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    // A part can exist and take values while its placement fails, which is how a test separates
    // the two cases.
    if (pPart == nullptr || !pPart->m_bPlaced) return false;
    for (int i = 0; i < 4; ++i) {
      vPosition[i] = pPart->m_vPos[i];
      vAngles[i] = pPart->m_vAngles[i];
    }
    return true;
  }
  int16_t SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    return pPart != nullptr ? static_cast<int16_t>(pPart->m_Points.size()) : int16_t{0};
  }
  bool SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, float (&vPosition)[4],
                         float (&vAngles)[4]) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    // The index is tested before the point is touched, as indexing past the end of the vector is
    // undefined.
    if (pPart == nullptr || dwPoint >= pPart->m_Points.size() || !pPart->m_Points[dwPoint].m_bReadable) return false;
    for (int i = 0; i < 4; ++i) {
      vPosition[i] = pPart->m_Points[dwPoint].m_vPos[i];
      vAngles[i] = pPart->m_Points[dwPoint].m_vAngles[i];
    }
    return true;
  }
  bool SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart != nullptr) *pdwState = pPart->m_dwMotionState;
    return pPart != nullptr;
  }
  bool SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) override {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart != nullptr) *pdwState = pPart->m_dwDamageState;
    return pPart != nullptr;
  }

  // The names of the calls so far, in order.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> aNames;
    for (const S_CALL& call : m_aCalls) aNames.push_back(call.m_Name);
    return aNames;
  }

  bool m_bGimmickFloor = false;
  uint32_t m_dwCellFlags = 0;
  bool m_bGround = false;
  uint32_t m_dwStamp = 0;
  std::function<bool(const float (&)[4], float*, uint32_t*)> m_FloorAt;
  std::function<bool(const float (&)[4])> m_NoEnterAt;
  uint32_t m_nFloorQueries = 0;
  bool m_bRecordStamps = true;  // off for the surface sampling's many stamps
  std::vector<S_CALL> m_aCalls;
  std::array<S_SIEGE_OBJECT, 3> m_Siege;
  // The siege manager's changes in order ("part values 2 160 160 1 side 1", ...).
  std::vector<std::string> m_aSiegeCalls;

 private:
  bool SetValues(const char* pName, uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird,
                 int32_t nSide) {
    S_SIEGE_PART* pPart = SiegePart(dwObject, dwPart);
    if (pPart == nullptr) return false;
    // Each value is judged by itself. With maximum and value at 160, a call with -1, 80, -1 and
    // side 1 keeps the maximum and the third value, lowers the value to 80 and writes side 1.
    if (fMax >= 0.0f) pPart->m_fMax = fMax;
    if (fValue >= 0.0f) pPart->m_fValue = fValue;
    if (fThird >= 0.0f) pPart->m_fThird = fThird;
    pPart->m_nPercent = 0;
    pPart->m_nSide = nSide;
    // The line shows the arguments as passed, not the values that result, so a skipped one reads
    // as -1: "part values 2 -1 80 -1 side 1".
    m_aSiegeCalls.push_back(std::string(pName) + " " + std::to_string(dwPart) + " " +
                            std::to_string(static_cast<int>(fMax)) + " " + std::to_string(static_cast<int>(fValue)) +
                            " " + std::to_string(static_cast<int>(fThird)) + " side " + std::to_string(nSide));
    return true;
  }
  // The manager moves the main part only while its value is at least 1.0.
  bool Motion(const char* pName, uint32_t dwObject) {
    S_SIEGE_PART* pMain = SiegePart(dwObject, 1);
    // Written as a negated comparison so that a value that is not a number is refused as well. A
    // part at 0.99 stays still and nothing is logged; at 1.0 it moves.
    if (pMain == nullptr || !(pMain->m_fValue >= 1.0f)) return false;
    m_aSiegeCalls.push_back(std::string(pName) + " " + std::to_string(dwObject));
    return true;
  }

  void Record(const std::string& name, const float (&vPosition)[4]) {
    // The four components are copied, so the record keeps the position as it was at the call even
    // if the caller changes its array afterwards.
    m_aCalls.push_back({name, {vPosition[0], vPosition[1], vPosition[2], vPosition[3]}});
  }
};
