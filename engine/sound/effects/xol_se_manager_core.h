// The sound-effect manager: the library's public calls for short sounds. The game binds
// wave banks into port and bank slots and starts programs on two-dimensional or
// three-dimensional sound-effect objects from fixed pools; an optional handle lets it
// change the volume or the position, stop the sound, poll it and give it back. The
// calls only record requests under the manager's lock; the device update
// (XolDeviceUpdate) carries them out through the driver once a frame and returns
// finished objects to their pools.
//
// Lock order: device lock before manager lock. The device update takes the manager's
// lock inside its own; creation and destruction talk to the device without holding the
// manager's lock, and belong on the thread that runs the device update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/core/xol_obj_list.h"
#include "engine/sound/effects/xol_se_driver.h"
#include "engine/sound/effects/xol_se_drv_util.h"
#include "engine/sound/effects/xol_se_obj.h"
#include "platform/os.h"

constexpr uint32_t kXolSeMaxObjects = 239;

struct XolSeInitParam {
  uint32_t dwReserved;
  uint32_t nNumPort;    // 1..64
  uint32_t nNumBank;    // bank slots per port, 1..16
  uint32_t nNumVoice;   // 1..128
  uint32_t nNum2DProg;  // objects of each kind: at most 239 each, 1..239 together
  uint32_t nNum3DProg;
};

// Start of a 2D sound.
struct XolSePlayParam {
  uint8_t byPort;
  uint8_t bySlot;
  uint8_t byProgram;
  uint8_t byUser;  // kept with the owner, not interpreted
  float fVolume;   // 0..1
  float fPitch;    // octaves
  float fPan;      // -1 (left) .. 1 (right)
};
static_assert(sizeof(XolSePlayParam) == 16);

// Start of a 3D sound (right-handed coordinates).
struct XolSePlay3DParam {
  uint8_t byPort;
  uint8_t bySlot;
  uint8_t byProgram;
  uint8_t byUser;
  float fVolume;
  float fPitch;
  XolVector vPosition;
  XolVector vVelocity;
  float fMinDistance;
  float fMaxDistance;
};
static_assert(sizeof(XolSePlay3DParam) == 52);

// Bits of XolSeGetStatus.
constexpr uint32_t XOL_SE_PLAYING = 0x1;   // playing or about to start
constexpr uint32_t XOL_SE_STARTING = 0x2;  // the start waits for the next update

class XolSeManagerCore final : public IXolSePlayer {
 public:
  XolSeManagerCore();
  ~XolSeManagerCore();
  XolSeManagerCore(const XolSeManagerCore&) = delete;
  XolSeManagerCore& operator=(const XolSeManagerCore&) = delete;

  // Builds the driver, the objects and the marks in the memory after the object (the
  // work memory of nWorkSize bytes begins with the object) and registers with the device.
  int32_t Init(XolDevice hDevice, const XolSeInitParam& param, size_t nWorkSize);
  // Unregisters and stops everything.
  void Shutdown();

  void Lock() override;
  void Unlock() override;
  void PreUpdate() override;
  void PostUpdate() override;

  int32_t BindBank(uint32_t nPort, uint32_t nSlot, const XolSeBankPair* pPair);
  int32_t GetBank(uint32_t nPort, uint32_t nSlot, XolSeBankPair* pPair);
  int32_t UnbindBank(uint32_t nPort, uint32_t nSlot);
  int32_t SetMasterVolume(float fVolume);
  int32_t StopPort(uint32_t nPort);
  int32_t Play(const XolSePlayParam* pParam, uint32_t* pHandle);
  int32_t Play3D(const XolSePlay3DParam* pParam, uint32_t* pHandle);
  int32_t Stop(uint32_t nHandle);
  int32_t SetVolume(uint32_t nHandle, float fVolume);
  int32_t SetParam(uint32_t nHandle, float x, float y, float z);
  int32_t Release(uint32_t nHandle);
  int32_t GetStatus(uint32_t nHandle, uint32_t* pStatus);

  // Objects in use and free objects of a kind (diagnostics).
  uint32_t GetObjectsInUse();
  uint32_t GetFreeObjects(bool b3D);

 private:
  XolSeObj* Allocate(bool b3D);
  XolSeObj* FindHandle(uint32_t nHandle) const;
  void CancelSlot(uint32_t nPort, uint32_t nSlot);
  // Returns to their pools the objects that no longer play, whose handle is not held
  // and that wait for no start.
  void Collect();
  void StartObject(XolSeObj* pObj);

  plat::CRITICAL_SECTION m_Lock;
  XolDevice m_hDevice = nullptr;
  XolSeDriver m_Driver;
  XolSeInitParam m_InitParam{};
  XolObjList m_Free2D;
  XolObjList m_Free3D;
  XolObjList m_InUse;
  XolSeObj* m_pObjs = nullptr;
  uint8_t* m_pMarks = nullptr;
  bool m_bRegistered = false;
};

using XolSeManager = XolSeManagerCore*;

size_t XolSeGetWorkSize(const XolSeInitParam* pParam);
// The work memory must be 16-byte aligned.
int32_t XolSeCreate(XolSeManager* pOut, XolDevice hDevice, const XolSeInitParam* pParam, void* pWork,
                    size_t nWorkSize);
void XolSeDestroy(XolSeManager hManager);
int32_t XolSeBindBank(XolSeManager hManager, uint32_t nPort, uint32_t nSlot, const XolSeBankPair* pPair);
int32_t XolSeGetBank(XolSeManager hManager, uint32_t nPort, uint32_t nSlot, XolSeBankPair* pPair);
int32_t XolSeUnbindBank(XolSeManager hManager, uint32_t nPort, uint32_t nSlot);
int32_t XolSeSetMasterVolume(XolSeManager hManager, float fVolume);
int32_t XolSeStopPort(XolSeManager hManager, uint32_t nPort);
// pHandle may be null: the sound plays to its end and its object returns by itself.
int32_t XolSePlay(XolSeManager hManager, const XolSePlayParam* pParam, uint32_t* pHandle);
int32_t XolSePlay3D(XolSeManager hManager, const XolSePlay3DParam* pParam, uint32_t* pHandle);
int32_t XolSeStop(XolSeManager hManager, uint32_t nHandle);
int32_t XolSeSetVolume(XolSeManager hManager, uint32_t nHandle, float fVolume);
// 3D sounds only: the new position (right-handed).
int32_t XolSeSetParam(XolSeManager hManager, uint32_t nHandle, float x, float y, float z);
// Gives the handle back; the object returns to its pool once the sound has stopped.
int32_t XolSeRelease(XolSeManager hManager, uint32_t nHandle);
int32_t XolSeGetStatus(XolSeManager hManager, uint32_t nHandle, uint32_t* pStatus);
