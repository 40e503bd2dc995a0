// A stand-in for the stage world's services: answers from settings and records every
// call in order, with the position it was asked about. Registered for the lifetime of
// the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/state/battle_stage_services.h"

class CBattleStageDouble final : public IBattleStageServices {
 public:
  struct S_CALL {
    std::string m_Name;
    float m_vPosition[4];
  };

  CBattleStageDouble() { RegisterBattleStageServices(this); }
  ~CBattleStageDouble() override { RegisterBattleStageServices(nullptr); }
  CBattleStageDouble(const CBattleStageDouble&) = delete;
  CBattleStageDouble& operator=(const CBattleStageDouble&) = delete;

  bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) override {
    Record("gimmick floor", vPosition);
    if (m_bGimmickFloor) {
      *pfHeight = 250.0f;
      *pdwGimmick = 3;
    }
    return m_bGimmickFloor;
  }
  bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) override {
    Record("cell flag " + std::to_string(dwBit), vPosition);
    return (m_dwCellFlags >> dwBit & 1u) != 0;
  }
  void AdvanceCollQueryStamp() override {
    ++m_dwStamp;
    m_aCalls.push_back({"stamp", {0.0f, 0.0f, 0.0f, 0.0f}});
  }
  bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override {
    Record("ground", vPosition);
    if (m_bGround) {
      *pfHeight = 120.0f;
      vNormal[0] = 0.0f;
      vNormal[1] = 1.0f;
      vNormal[2] = 0.0f;
      vNormal[3] = 0.0f;
    }
    return m_bGround;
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
  std::vector<S_CALL> m_aCalls;

 private:
  void Record(const std::string& name, const float (&vPosition)[4]) {
    m_aCalls.push_back({name, {vPosition[0], vPosition[1], vPosition[2], vPosition[3]}});
  }
};
