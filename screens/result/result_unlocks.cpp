/*
 * Turns a battle result into a sequence of announcements and builds their texts. The scan holds a
 * kind and an item between calls, so each call to Next yields at most one announcement and a fresh
 * scan starts from the first kind. FillUnlockText then merges a name into a message template.
 */
#include "screens/result/result_unlocks.h"

#include <cstring>

namespace {

constexpr uint32_t kMessageLegend = 14;
constexpr uint32_t kMessageCharacter = 15;
constexpr uint32_t kMessageVoice = 16;
constexpr uint32_t kMessageMaster = 17;
constexpr uint32_t kMessageChaos = 18;

}  // namespace

bool HasNoUnlocks(const S_BATTLE_RESULT& result) {
  // False does not promise a pop-up: Next still passes over a level bit whose player has no valid
  // character.
  return result.m_dwUnlockBits == 0 && result.m_dwUnlockedChara == kCharaNone && result.m_dwMaxLevelBits == 0 &&
         result.m_byFirstStory == 0 && result.m_byLastGroupPending == 0;
}

bool S_UNLOCK_SCAN::Next(const S_BATTLE_RESULT& result, const int32_t (&aiCharacter)[kResultPlayerCount],
                         S_UNLOCK_ANNOUNCEMENT* pOut) {
  while (m_dwKind < kUnlockKindDone) {
    switch (m_dwKind) {
      case kUnlockKindLegend:
        // With bits 0b101 the first call returns item 0 and leaves m_dwItem at 1; the second skips
        // 1, returns 2 and leaves 3.
        for (; m_dwItem < kUnlockLegendCount; ++m_dwItem) {
          if ((result.m_dwUnlockBits >> m_dwItem & 1u) == 0) continue;
          *pOut = {kMessageLegend, m_dwItem++};
          return true;
        }
        break;
      case kUnlockKindCharacter:
        // A single-shot kind uses m_dwItem as its done mark; without it every call would return
        // the same character again.
        if (m_dwItem == 0 && result.m_dwUnlockedChara < kCharaNone) {
          m_dwItem = 1;
          *pOut = {kMessageCharacter, result.m_dwUnlockedChara};
          return true;
        }
        break;
      case kUnlockKindVoice:
        for (; m_dwItem < kResultPlayerCount; ++m_dwItem) {
          const int32_t nChara = aiCharacter[m_dwItem];
          if ((result.m_dwMaxLevelBits >> m_dwItem & 1u) == 0) continue;
          if (nChara < 0 || nChara >= static_cast<int32_t>(kCharaNone)) continue;
          // Steps past this player before returning, since the return bypasses the loop's own
          // increment.
          ++m_dwItem;
          *pOut = {kMessageVoice, static_cast<uint32_t>(nChara)};
          return true;
        }
        break;
      case kUnlockKindMaster:
      case kUnlockKindChaos: {
        const uint8_t byFlag = m_dwKind == kUnlockKindMaster ? result.m_byFirstStory : result.m_byLastGroupPending;
        if (m_dwItem == 0 && byFlag != 0) {
          m_dwItem = 1;
          *pOut = {m_dwKind == kUnlockKindMaster ? kMessageMaster : kMessageChaos, kUnlockNoCharacter};
          return true;
        }
        break;
      }
      default:
        break;
    }
    ++m_dwKind;
    // The item index is shared by all kinds, so it must restart at 0 or the next kind would lose
    // its first entries.
    m_dwItem = 0;
  }
  return false;
}

size_t FillUnlockText(const char* pszTemplate, const char* pszName, char* pszOut, size_t dwSize) {
  if (pszOut == nullptr || dwSize == 0) return 0;
  if (pszTemplate == nullptr) pszTemplate = "";
  if (pszName == nullptr) pszName = "";
  const size_t dwNameLength = std::strlen(pszName);
  size_t n = 0;
  auto put = [&](const char* p, size_t dwLength) {
    // Cannot wrap: n never exceeds dwSize - 1, which also keeps a byte for the terminator.
    const size_t dwRoom = dwSize - 1 - n;
    const size_t dwCopy = dwLength < dwRoom ? dwLength : dwRoom;
    std::memcpy(pszOut + n, p, dwCopy);
    n += dwCopy;
  };
  for (const char* p = pszTemplate; *p != '\0' && n + 1 < dwSize; ++p) {
    // A lone percent sign at the end is copied as it stands, because p[1] is then the terminator.
    if (p[0] == '%' && p[1] == 's') {
      put(pszName, dwNameLength);
      ++p;
    } else {
      put(p, 1);
    }
  }
  pszOut[n] = '\0';
  return n;
}
