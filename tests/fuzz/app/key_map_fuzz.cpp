// The players' key maps "inputmap1.dat" and "inputmap2.dat" as the start-up reads them
// (the input's bytes are both files), then what reads the maps: frames of the input
// poll with keys, buttons, axes and a hat moving, every binding's state and name as
// the key configuration screen shows it, and a save of each map that must read back
// as the same map.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr int64_t kFrameTicks = plat::kCounterFrequency / 60 + 1;

std::string g_KeyMapFolder;
plat::input::DeviceId g_Pad0 = 0;
plat::input::DeviceId g_Pad1 = 0;

std::vector<S_KEY_BINDING> Entries(uint32_t dwMap) {
  CKeyMapLock lock(GetKeyMapMutex());
  const S_PLAYER_PAD& pad = GetKeyMap(dwMap);
  return pad.entries ? std::vector<S_KEY_BINDING>(pad.entries, pad.entries + pad.count) : std::vector<S_KEY_BINDING>();
}

bool SameSource(const S_INPUT_SOURCE& a, const S_INPUT_SOURCE& b) {
  return a.device == b.device && a.isAxis == b.isAxis && a.isHat == b.isHat && a.direction == b.direction &&
         a.index == b.index;
}

bool SameBinding(const S_KEY_BINDING& a, const S_KEY_BINDING& b) {
  return a.flag == b.flag && a.analogSign == b.analogSign && SameSource(a.keyboard, b.keyboard) &&
         SameSource(a.controller, b.controller);
}

void PollFrames() {
  plat::input::InputScript& script = plat::input::Script();
  for (int iFrame = 0; iFrame < 4; ++iFrame) {
    const bool bDown = (iFrame & 1) == 0;
    for (uint8_t byKey : {plat::DIK_W, plat::DIK_J, plat::DIK_UP, plat::DIK_RETURN, plat::DIK_NUMPAD4}) {
      if (bDown) script.PressKey(byKey);
      else script.ReleaseKey(byKey);
    }
    for (uint32_t dwButton = 0; dwButton < 12; dwButton += 3) script.SetButton(g_Pad0, dwButton, bDown);
    script.SetAxis(g_Pad0, 0, bDown ? 1.0 : -0.6);
    script.SetAxis(g_Pad1, 1, bDown ? -1.0 : 0.3);
    script.SetHat(g_Pad0, 0, bDown ? 9000 : plat::kPovCentred);
    plat::AdvanceVirtualClock(kFrameTicks);
    UpdateInput();
  }
}

void ReadBindings() {
  volatile float fSink = 0.0f;
  CKeyMapLock lock(GetKeyMapMutex());
  for (uint32_t dwMap = 0; dwMap < kKeyMapCount; ++dwMap) {
    const S_PLAYER_PAD& pad = GetKeyMap(dwMap);
    for (uint32_t dwEntry = 0; dwEntry <= pad.count; ++dwEntry) {
      fSink = fSink + static_cast<float>(IsBindingPressed(pad, dwEntry, false)) +
              static_cast<float>(IsBindingHeld(pad, dwEntry, true)) +
              static_cast<float>(IsBindingRepeat(pad, dwEntry, false)) + GetBindingAnalog(pad, dwEntry);
      if (dwEntry < pad.count && pad.entries) {
        for (const S_INPUT_SOURCE* pSource : {&pad.entries[dwEntry].keyboard, &pad.entries[dwEntry].controller}) {
          const char* pszName = GetBindingName(*pSource);
          if (pszName) fSink = fSink + static_cast<float>(std::strlen(pszName));
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  const std::string& folder = fuzz::UseWorkFolder();
  plat::SetDocumentsFolderOverride(folder.c_str());
  plat::UseVirtualClock();
  g_KeyMapFolder = folder + "/VARNEK/TORVALEN 6";
  std::filesystem::create_directories(g_KeyMapFolder);
  // A known controller and a generic one with more of everything.
  plat::input::Script().Reset();
  g_Pad0 = plat::input::Script().AttachPad("Pad", 4, 12, 1, true, 2);
  g_Pad1 = plat::input::Script().AttachPad("Generic Stick", 8, 32, 4, false);
  static int s_iWindow = 0;
  fuzz::Require(InitInput(nullptr, reinterpret_cast<plat::HWND>(&s_iWindow)), "input not initialised");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // Each run starts from the state before the start-up read them.
  for (uint32_t dwMap = 0; dwMap < kKeyMapCount; ++dwMap) {
    CKeyMapLock lock(GetKeyMapMutex());
    GetKeyMap(dwMap).Allocate(0);
    GetKeyMap(dwMap).assigned = false;
    GetKeyMap(dwMap).controllerIndex = kNoController;
  }
  GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
  ResetInputRecords();

  const std::span<const uint8_t> abyFile(pData, nSize);
  fuzz::WriteFile(g_KeyMapFolder + "/" + kKeyMapFileNames[0], abyFile);
  fuzz::WriteFile(g_KeyMapFolder + "/" + kKeyMapFileNames[1], abyFile);

  // The start-up's order.
  ReadKeyMapFile(0);
  SetPlayerPadMode(0, 0);
  ReadKeyMapFile(1);
  SetPlayerPadMode(1, 0);
  SetDefaultMenuMap();

  PollFrames();
  ReadBindings();

  // A saved map reads back as itself.
  for (uint32_t dwMap = 0; dwMap < 2; ++dwMap) {
    const std::vector<S_KEY_BINDING> before = Entries(dwMap);
    WriteKeyMapFile(dwMap);
    fuzz::Require(ReadKeyMapFile(dwMap), "a saved key map did not read back");
    const std::vector<S_KEY_BINDING> after = Entries(dwMap);
    fuzz::Require(before.size() == after.size(), "a saved key map read back with another length");
    for (size_t i = 0; i < before.size(); ++i) {
      fuzz::Require(SameBinding(before[i], after[i]), "a saved key map read back with another binding");
    }
  }
  return 0;
}
