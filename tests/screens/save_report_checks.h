// What the screens that save are checked with when a full disk loses the key maps: a
// disk with room for the save file (written first) but not for a key map, both key maps
// written by the save-data worker, and the message box's text as the run's log shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/input/key_map.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "platform/disk_space.h"
#include "platform/text_cp1251.h"
#include "screens/save_report.h"

namespace save_report_test {

// Room for the save file and half of the first key map; no limit at all.
inline constexpr int64_t kRoomForTheSaveFileOnly = int64_t{kGameDataImageSize} + 452;
inline constexpr int64_t kWholeDisk = -1;
inline const std::vector<int64_t> kDisks = {kRoomForTheSaveFileOnly, kWholeDisk};

// Both players' key maps at their defaults, written by every write of the worker while
// this lives.
class CKeyMapFiles {
 public:
  CKeyMapFiles() {
    RegisterKeyMapFileRoutines();
    for (uint32_t m = 0; m < kKeyMapCount; ++m) ApplyDefaultKeyMap(m);
  }
  ~CKeyMapFiles() {
    SetKeyMapFileRoutines({});
    for (uint32_t m = 0; m < kKeyMapCount; ++m) GetKeyMap(m).Allocate(0);
  }
  CKeyMapFiles(const CKeyMapFiles&) = delete;
  CKeyMapFiles& operator=(const CKeyMapFiles&) = delete;
};

// A disk with nBytes of room (kWholeDisk: no limit) while this lives.
class CDiskRoom {
 public:
  explicit CDiskRoom(int64_t nBytes) { plat::SetDiskFreeBytes(nBytes); }
  ~CDiskRoom() { plat::SetDiskFreeBytes(-1); }
  CDiskRoom(const CDiskRoom&) = delete;
  CDiskRoom& operator=(const CDiskRoom&) = delete;
};

// The text of the last message box the run's log shows; empty when there was none.
inline std::string LastBoxText() {
  const std::string sPrefix = "message box: ";
  const std::vector<std::string>& log = GetApplicationStepLog();
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (it->starts_with(sPrefix)) return it->substr(sPrefix.size());
  }
  return "";
}

// What the player reads after a save with the message pszMessage (CP1251) on a disk
// with nRoom bytes: the key-map line under it when the disk had no room for the maps.
inline std::string ExpectedReport(const char* pszMessage, int64_t nRoom) {
  std::string sText = plat::Cp1251ToUtf8(pszMessage);
  if (nRoom == kRoomForTheSaveFileOnly) sText += " " + plat::Cp1251ToUtf8(GetKeyMapsNotSavedText());
  return sText;
}

}  // namespace save_report_test
