// A stand-in for the actors: actors by number with a position, a yaw and a life set
// by the test. Registered for the lifetime of the object.
#pragma once

#include <cstdint>
#include <map>

#include "battle/state/battle_actor_services.h"

class CBattleActorDouble final : public IBattleActorServices {
 public:
  struct S_ACTOR {
    float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_fYaw = 0.0f;
    float m_fLife = 0.0f;
  };

  CBattleActorDouble() { RegisterBattleActorServices(this); }
  ~CBattleActorDouble() override { RegisterBattleActorServices(nullptr); }
  CBattleActorDouble(const CBattleActorDouble&) = delete;
  CBattleActorDouble& operator=(const CBattleActorDouble&) = delete;

  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end()) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = it->second.m_vPos[i];
    return true;
  }
  bool GetActorYaw(uint32_t dwActor, float* pfYaw) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end()) return false;
    *pfYaw = it->second.m_fYaw;
    return true;
  }
  bool GetActorLife(uint32_t dwActor, float* pfLife) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end()) return false;
    *pfLife = it->second.m_fLife;
    return true;
  }

  std::map<uint32_t, S_ACTOR> m_Actors;
};
