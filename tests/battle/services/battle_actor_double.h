// A stand-in for the actors: actors by number with a position, a yaw, a life and a
// mount set by the test, life changes applied as the actors do. A spawn adds the actor at the record's place (with the
// record's life, or a full life of 100) and keeps the record; a removal takes it away;
// items are numbered in order of creation. Every spawn, removal and item is recorded
// in order ("spawn 3 type 400 player 2", "remove 3", "item 6 at 1200 300"). The
// ground is flat at a set height. Registered for the lifetime of the object.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/services/battle_actor_services.h"

class CBattleActorDouble final : public IBattleActorServices {
 public:
  struct S_ACTOR {
    float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_fYaw = 0.0f;
    float m_fLife = 0.0f;
    float m_fLifeMax = 0.0f;
    float m_fLifeSecond = 0.0f;  // the second life value, written with the life
    int32_t m_nMountRow = -1;  // -1: on foot
  };
  struct S_ITEM {
    uint32_t m_dwKind;
    float m_vPos[4];
    float m_fLifetime;
    float m_fSecond;
    uint16_t m_wField;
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
  bool GetActorLifeMax(uint32_t dwActor, float* pfLifeMax) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end()) return false;
    *pfLifeMax = it->second.m_fLifeMax;
    return true;
  }
  bool GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end() || it->second.m_nMountRow < 0) return false;
    *pdwRow = static_cast<uint32_t>(it->second.m_nMountRow);
    return true;
  }
  bool SpawnOfficerActor(uint32_t dwEntry, uint32_t dwUnitType, const S_OFFICER_SPAWN_RECORD& record,
                         uint32_t dwPlayer) override {
    m_aLog.push_back("spawn " + std::to_string(dwEntry) + " type " + std::to_string(dwUnitType) + " player " +
                     std::to_string(dwPlayer));
    if (!m_bSpawnWorks) return false;
    S_ACTOR& actor = m_Actors[dwEntry];
    for (int i = 0; i < 4; ++i) actor.m_vPos[i] = record.m_vPos[i];
    actor.m_fYaw = record.m_fHeading;
    actor.m_fLifeMax = 100.0f;
    actor.m_fLife = record.m_fLife < 0.0f ? actor.m_fLifeMax : record.m_fLife;
    m_Spawned[dwEntry] = record;
    return true;
  }
  void RemoveActor(uint32_t dwActor) override {
    m_aLog.push_back("remove " + std::to_string(dwActor));
    m_Actors.erase(dwActor);
  }
  uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float fSecond,
                      uint16_t wField) override {
    m_aLog.push_back("item " + std::to_string(dwKind) + " at " + std::to_string(std::lround(vPosition[0])) + " " +
                     std::to_string(std::lround(vPosition[2])));
    m_Items.push_back({dwKind, {vPosition[0], vPosition[1], vPosition[2], vPosition[3]}, fLifetime, fSecond, wField});
    return static_cast<uint32_t>(m_Items.size() - 1);
  }
  bool MovePositionIntoArea(float (&vPosition)[4]) override {
    m_aLog.push_back("into area");
    if (!m_bMoveIntoArea) return false;
    vPosition[0] += 10.0f;
    return true;
  }
  void AdjustPositionForSiege(float (&vPosition)[4]) override {
    m_aLog.push_back("siege adjust");
    vPosition[2] += 20.0f;
  }
  void SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]) override {
    auto it = m_Actors.find(dwActor);
    if (it != m_Actors.end()) std::copy(std::begin(vPosition), std::end(vPosition), std::begin(it->second.m_vPos));
  }
  bool GetGroundAt(const float (&)[4], float* pfHeight) override {
    if (!m_bGround) return false;
    *pfHeight = m_fGroundHeight;
    return true;
  }

  void SetActorLife(uint32_t dwActor, float fLife) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end()) return;
    it->second.m_fLife = fLife;
    it->second.m_fLifeSecond = fLife;
  }
  // The actors' rule: the amount added within 0 and the maximum; an actor below 1.0
  // is left alone.
  bool ApplyLifeDamage(uint32_t dwActor, float fAmount) override {
    auto it = m_Actors.find(dwActor);
    if (it == m_Actors.end() || it->second.m_fLife < 1.0f) return false;
    S_ACTOR& actor = it->second;
    actor.m_fLife = std::min(std::max(actor.m_fLife + fAmount, 0.0f), actor.m_fLifeMax);
    return actor.m_fLife < 1.0f;
  }
  bool IsExemptFromAttrition(uint32_t dwActor) override { return m_Exempt.count(dwActor) != 0; }

  // Mounts and placements are the test's.
  bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) override {
    auto it = m_Horses.find(dwActor);
    if (it == m_Horses.end()) return false;
    *pdwHorse = it->second;
    return true;
  }
  bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) override {
    auto it = m_PlayerHorses.find(dwPlayer);
    if (it == m_PlayerHorses.end()) return false;
    *pdwHorse = it->second;
    return true;
  }
  bool GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) override {
    auto it = m_Placements.find(dwPlayer);
    if (it == m_Placements.end()) return false;
    std::copy(it->second.begin(), it->second.end(), vPosition);
    *pfYaw = 0.0f;
    return true;
  }

  std::map<uint32_t, S_ACTOR> m_Actors;
  std::map<uint32_t, S_OFFICER_SPAWN_RECORD> m_Spawned;  // the last record of each entry
  std::vector<S_ITEM> m_Items;
  std::vector<std::string> m_aLog;
  std::set<uint32_t> m_Exempt;  // actors whose unit data exempts them from attrition
  std::map<uint32_t, uint32_t> m_Horses;        // actor -> the horse actor it rides
  std::map<uint32_t, uint32_t> m_PlayerHorses;  // player -> its own horse actor
  std::map<uint32_t, std::array<float, 4>> m_Placements;  // player -> its officer's placement
  bool m_bSpawnWorks = true;
  bool m_bMoveIntoArea = true;
  bool m_bGround = true;
  float m_fGroundHeight = 40.0f;
};
