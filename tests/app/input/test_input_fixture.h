// Shared set-up of the input and key-map tests: a game heap for the controller
// records, the scripted input devices, a documents folder in a temporary folder, and
// frames of 1/60 s on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/shell.h"

namespace input_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One frame at 60 frames per second, in counter ticks.
constexpr int64_t kFrameTicks = plat::kCounterFrequency / 60 + 1;

// A window handle for the cooperative level; the stand-in only records it.
inline plat::HWND TestWindow() {
  static int s_iWindow = 0;
  return reinterpret_cast<plat::HWND>(&s_iWindow);
}

// A fresh folder under the system's temporary folder, removed with its contents.
class CTempDocuments {
 public:
  CTempDocuments() {
    std::string pattern = (fs::temp_directory_path() / "tv_input_XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~CTempDocuments() {
    std::error_code error;
    if (!m_path.empty()) fs::remove_all(m_path, error);
  }
  CTempDocuments(const CTempDocuments&) = delete;
  CTempDocuments& operator=(const CTempDocuments&) = delete;

  const std::string& Path() const { return m_path; }
  std::string KeyMapFolder() const { return m_path + "/VARNEK/TORVALEN 6"; }
  std::string KeyMapPath(uint32_t dwMap) const { return KeyMapFolder() + "/" + kKeyMapFileNames[dwMap]; }

  void WriteKeyMap(uint32_t dwMap, const Bytes& bytes) const {
    fs::create_directories(KeyMapFolder());
    std::ofstream file(KeyMapPath(dwMap), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadKeyMap(uint32_t dwMap) const {
    std::ifstream file(KeyMapPath(dwMap), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  std::string m_path;
};

// A key-map file image built field by field, as the program's writer lays it out.
class CKeyMapImage {
 public:
  explicit CKeyMapImage(uint32_t dwEntries = kPlayerKeyCount) : m_bytes(KeyMapFileSize(dwEntries), 0) {
    Put(8, dwEntries);
    Put(12, kNoController);
    Put(16, kNoController);
    Put(4, kNoController);
    for (uint32_t k = 0; k < dwEntries; ++k) SetRecord(k, k, S_KEY_BINDING{});
  }
  void Put(size_t nOffset, int64_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.at(nOffset + i) = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  }
  void SetHeader(bool bAssigned, int32_t iController, uint32_t dwCount, int32_t iPad1, int32_t iPad2) {
    Put(0, bAssigned ? 1 : 0);
    Put(4, iController);
    Put(8, dwCount);
    Put(12, iPad1);
    Put(16, iPad2);
  }
  void SetRecord(uint32_t k, uint32_t dwEntry, const S_KEY_BINDING& binding) {
    const size_t nBase = 20 + 44 * size_t{k};
    Put(nBase, dwEntry);
    m_bytes.at(nBase + 4) = binding.flag;
    Put(nBase + 8, binding.analogSign);
    PutSource(nBase + 12, binding.keyboard);
    PutSource(nBase + 28, binding.controller);
  }
  Bytes& bytes() { return m_bytes; }

 private:
  void PutSource(size_t nOffset, const S_INPUT_SOURCE& source) {
    Put(nOffset, source.device);
    m_bytes.at(nOffset + 4) = source.isAxis;
    m_bytes.at(nOffset + 5) = source.isHat;
    Put(nOffset + 8, source.direction);
    Put(nOffset + 12, source.index);
  }
  Bytes m_bytes;
};

inline S_INPUT_SOURCE Key(int32_t iCode) {
  S_INPUT_SOURCE source;
  source.device = kInputDeviceKeyboard;
  source.index = iCode;
  return source;
}
inline S_INPUT_SOURCE Button(int32_t iPad, int32_t iButton) {
  S_INPUT_SOURCE source;
  source.device = iPad;
  source.index = iButton;
  return source;
}
inline S_INPUT_SOURCE Axis(int32_t iPad, int32_t iAxis, int32_t iDirection) {
  S_INPUT_SOURCE source;
  source.device = iPad;
  source.isAxis = 1;
  source.index = iAxis;
  source.direction = iDirection;
  return source;
}
inline S_INPUT_SOURCE Hat(int32_t iPad, int32_t iBit) {
  S_INPUT_SOURCE source;
  source.device = iPad;
  source.isHat = 1;
  source.index = iBit;
  return source;
}
inline bool SameSource(const S_INPUT_SOURCE& a, const S_INPUT_SOURCE& b) {
  return a.device == b.device && a.isAxis == b.isAxis && a.isHat == b.isHat &&
         (!a.isAxis || a.direction == b.direction) && a.index == b.index;
}

// Virtual clock, empty script, a laid game heap and the documents folder in a
// temporary folder. Tests attach controllers and then call StartInput.
class CInputTest : public ::testing::Test {
 protected:
  static constexpr size_t kHeapSize = 64 * 1024;

  void SetUp() override {
    plat::UseVirtualClock();
    plat::input::Script().Reset();
    m_pHeap.reset(new (std::align_val_t{16}) uint8_t[kHeapSize]);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeap.get(), kHeapSize));
    plat::SetDocumentsFolderOverride(m_docs.Path().c_str());
    *GetConfiguredControllers() = kNoController;
    GetConfiguredControllers()[1] = kNoController;
  }

  void TearDown() override {
    ReleaseInput();
    ResetInputRecords();
    GetBattleMode()[0] = GetBattleMode()[1] = 0;
    GetPadVibrationState(0).flags = GetPadVibrationState(1).flags = 0;
    for (uint32_t m = 0; m < kKeyMapCount; ++m) {
      GetKeyMap(m).Allocate(0);
      GetKeyMap(m).assigned = false;
      GetKeyMap(m).controllerIndex = kNoController;
    }
    GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
    plat::SetDocumentsFolderOverride(nullptr);
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    plat::input::Script().Reset();
    plat::UseRealClock();
  }

  // The start-up's input steps without key-map files: devices, default maps with the
  // known-controller defaults, vibration on for both players.
  void StartInput() {
    ASSERT_TRUE(InitInput(nullptr, TestWindow()));
    SetDefaultKeyMap1();
    ApplyKnownPadDefaults(0);
    SetPlayerPadMode(0, 0);
    SetDefaultKeyMap2();
    ApplyKnownPadDefaults(1);
    SetPlayerPadMode(1, 0);
    SetDefaultMenuMap();
    ResetInputRecords();
  }

  void SetBattleMode(int32_t iMode) { GetBattleMode()[0] = GetBattleMode()[1] = iMode; }

  // One frame: 1/60 s passes, then the poll.
  void Frame() {
    plat::AdvanceVirtualClock(kFrameTicks);
    UpdateInput();
  }

  plat::input::InputScript& Script() { return plat::input::Script(); }
  const S_INPUT_RECORD& Record(uint32_t dwPlayer) { return GetInputRecord(dwPlayer); }

  CTempDocuments m_docs;

 private:
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{16}); }
  };
  std::unique_ptr<uint8_t[], AlignedDelete> m_pHeap;
};

}  // namespace input_test
