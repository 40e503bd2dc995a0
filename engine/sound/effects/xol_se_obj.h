// A sound-effect object of the manager: one possible sound, with the requests the
// game made of it since the last device update and the parameters the driver sees as
// its owner.
#pragma once

#include <cstdint>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/core/xol_obj_list.h"
#include "engine/sound/effects/xol_se_driver.h"

// Status bits.
constexpr uint16_t XOL_SE_STATUS_PLAYING = 0x1;  // a voice of it is active
constexpr uint16_t XOL_SE_STATUS_3D = 0x20;
constexpr uint16_t XOL_SE_STATUS_HELD = 0x40;  // the caller holds the handle
constexpr uint16_t XOL_SE_STATUS_ALLOCATED = 0x80;

// Request bits.
constexpr uint16_t XOL_SE_REQ_VOLUME = 0x1;
constexpr uint16_t XOL_SE_REQ_POSITION = 0x8;
constexpr uint16_t XOL_SE_REQ_START = 0x4000;
constexpr uint16_t XOL_SE_REQ_STOP = 0x8000;

struct XolSeObj : XolObj {
  uint32_t m_nSeHandle = 0;  // 0 while free
  uint16_t m_nStatus = 0;
  uint16_t m_wRequest = 0;
  // What the driver sees: the owner (the id is the object's index) and the start.
  XolSeOwner m_Owner{};
  float m_fVolume = 1.0f;
  float m_fPitch = 0.0f;
  float m_fPan = 0.0f;  // 2D objects
  XolVector m_vPosition{};  // 3D objects
  XolVector m_vVelocity{};
  float m_fMinDistance = 0.0f;
  float m_fMaxDistance = 0.0f;

  uint32_t GetSeId() const { return m_Owner.dwId; }
  bool Is3D() const { return (m_nStatus & XOL_SE_STATUS_3D) != 0; }
};
