// A stand-in for the battle scene's services: a flat ground at a set height, or no
// ground at all; counts the calls. Registered for the lifetime of the object.
#pragma once

#include "battle/services/battle_view_services.h"

class CBattleViewDouble final : public IBattleViewServices {
 public:
  CBattleViewDouble() { RegisterBattleViewServices(this); }
  ~CBattleViewDouble() override { RegisterBattleViewServices(nullptr); }
  CBattleViewDouble(const CBattleViewDouble&) = delete;
  CBattleViewDouble& operator=(const CBattleViewDouble&) = delete;

  bool GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override {
    ++m_nCalls;
    m_fLastX = vPosition[0];
    m_fLastZ = vPosition[2];
    if (!m_bGround) return false;
    *pfHeight = m_fHeight;
    vNormal[0] = 0.0f;
    vNormal[1] = 1.0f;
    vNormal[2] = 0.0f;
    vNormal[3] = 0.0f;
    return true;
  }

  bool m_bGround = true;
  float m_fHeight = 35.0f;
  int m_nCalls = 0;
  float m_fLastX = 0.0f;
  float m_fLastZ = 0.0f;
};
