#include "screens/sys_util_routine.h"

#include <cstdio>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "engine/render/dx9_graphics_device.h"

void CSysUtilRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iStep = 0;
  m_dwFramesPresented = 0;
  m_bSaveRead = false;
}

void CSysUtilRoutine::Update() {
  switch (m_iStep) {
    case 0:
    case 1:
      ++m_iStep;
      break;
    case 2:
      GetSaveDataWorker()->Start(CSaveDataWorker::kCommandReadSave);
      m_iStep = 3;
      break;
    case 3: {
      CSaveDataWorker* pWorker = GetSaveDataWorker();
      if (pWorker->IsBusy()) break;
      // Only a successful read is copied; otherwise the game data keeps what it held
      // and the first-run defaults follow.
      m_bSaveRead = pWorker->GetResult() && pWorker->CopyLoadedImageTo(GetGameData());
      m_iStep = 4;
      break;
    }
    default:
      m_iResult = 0;
      break;
  }
}

int32_t CSysUtilRoutine::Run() {
  for (;;) {
    Update();
    if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
      pDevice->Present();
      ++m_dwFramesPresented;
      if (pDevice->BeginScene(kRoutineClearColor, 1.0f)) pDevice->EndScene();
    }
    if (GetApplication()->m_bQuit.load(std::memory_order_acquire)) {
      m_iResult = kRoutineResultQuit;
      break;
    }
    if (IsFinished()) break;
  }
  char line[128];
  std::snprintf(line, sizeof(line), "start-up screen: %u frames presented; save file %s", m_dwFramesPresented,
                m_bSaveRead ? "read" : "not read (none or unreadable): the game data keeps its defaults");
  LogApplicationStep(line);
  return m_iResult;
}

void RegisterSysUtilRoutine() { RegisterRoutine<CSysUtilRoutine>(kRoutineSysUtil); }
