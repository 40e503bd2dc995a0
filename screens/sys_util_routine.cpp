#include "screens/sys_util_routine.h"

#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/message_box.h"
#include "platform/text_cp1251.h"

namespace {

// Says in the game's message box (and in the step log) that the save file was damaged,
// what was reset and where its copy is.
void TellDamagedSave(const CLoadedSaveCheck& check) {
  const std::string sText = check.ComposeText(nullptr);
  std::string sLogged = "message box: " + plat::Cp1251ToUtf8(sText);
  for (char& c : sLogged) {
    if (c == '\n') c = ' ';
  }
  LogApplicationStep(sLogged.c_str());
  plat::MessageBoxA(GetApplication()->m_hWnd, sText.c_str(), kApplicationTitle,
                    plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

}  // namespace

void CSysUtilRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iStep = 0;
  m_dwFramesPresented = 0;
  m_bSaveRead = false;
  m_Check.Reset();
}

void CSysUtilRoutine::Update() {
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  switch (m_iStep) {
    case 0:
    case 1:
      ++m_iStep;
      break;
    case 2:
      pWorker->Start(CSaveDataWorker::kCommandReadSave);
      m_iStep = 3;
      break;
    case 3:
      if (pWorker->IsBusy()) break;
      // Only a successful read is taken, its values out of range put back to their
      // defaults; otherwise the game data keeps what it held. A file that is there but
      // gave nothing leaves the game as on a first run.
      m_bSaveRead = m_Check.Take(GetGameData());
      SetSaveFileUnusable(m_Check.IsUnusable());
      m_iStep = 4;
      break;
    case 4:
      if (!m_Check.Update()) break;
      if (m_Check.m_bDamaged) TellDamagedSave(m_Check);
      m_iStep = 5;
      break;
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
  char line[160];
  std::snprintf(line, sizeof(line), "start-up screen: %u frames presented; save file %s", m_dwFramesPresented,
                m_bSaveRead ? "read" : "not read (none or unreadable): the game data keeps its defaults");
  LogApplicationStep(line);
  return m_iResult;
}

void RegisterSysUtilRoutine() { RegisterRoutine<CSysUtilRoutine>(kRoutineSysUtil); }
