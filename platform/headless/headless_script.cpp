/*
 * Plays a script in place of a user, read from the TV_HEADLESS_ environment variables. Installing
 * it passes message box answers, sound, desktop size and disk space on to their own modules, and
 * keeps the key entries, frame limit and close passes here. From then on OnPresent counts frames
 * and OnPumpPass counts pump passes, and each acts when its count matches the script. Key entries
 * are timed within a routine visit, so NotifyHeadlessRoutineVisit has to be called before the
 * frames they count. One mutex guards this shared state and is released before calls to the input
 * or window code.
 */
#include "platform/headless/headless_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/disk_space.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace plat {

namespace {

struct SState {
  std::mutex mutex;
  SHeadlessScript script;
  // True when there is a frame limit, a close pass or a key entry. Without it the counters still
  // run, but nothing is closed.
  bool bActive = false;
  uint32_t dwPresents = 0;
  uint32_t dwPumpPasses = 0;
  // The key script: the next entry, the visit's kind and frames, a key to release.
  size_t nNextKey = 0;
  // -1 until a visit is announced. Kinds read from the environment are never negative, so no such
  // entry can match before then.
  int32_t nVisitKind = -1;
  uint32_t dwVisitFrames = 0;
  // Scan code pressed on the last present and due for release on the next; 0 means no key is held.
  uint8_t byKeyDown = 0;
  // Visits of the next entry's kind begun (or running) since that entry became next, so
  // a run that ends on a waiting entry can say why it waited.
  uint32_t dwWaitVisits = 0;
};

// A function-local static is built on first use, under the language's own thread-safe
// initialization, so callers do not depend on the order of static construction.
SState& ScriptState() {
  static SState s;
  return s;
}

// Reads decimal digits from p and leaves *ppEnd on the first character after them, so the caller
// decides what may follow. Signs and leading spaces fail. The outputs are written only on success.
bool ParseUnsigned(const char* p, const char** ppEnd, uint32_t* pValue) {
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after every digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit value cannot wrap, however long the input is.
    if (v > 0xFFFFFFFFull) return false;
    ++p;
  }
  *ppEnd = p;
  *pValue = static_cast<uint32_t>(v);
  return true;
}

// Matches the whole word in lower case: "ok" is accepted, "OK" is not.
bool ParseAnswer(const std::string& word, int* pAnswer) {
  static const struct {
    const char* name;
    int answer;
  } kAnswers[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},      {"no", IDNO},
                  {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};
  for (const auto& a : kAnswers) {
    if (word == a.name) {
      *pAnswer = a.answer;
      return true;
    }
  }
  return false;
}

// Comma-separated items, none empty.
std::vector<std::string> SplitList(const char* p) {
  std::vector<std::string> items;
  std::string item;
  for (; *p; ++p) {
    if (*p == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += *p;
    }
  }
  // Pushes what follows the last comma, even when it is empty. "3,,5" yields "3", "" and "5", and
  // the callers' parsers then reject the empty item, which fails the whole variable.
  items.push_back(item);
  return items;
}

// Asks the foreground window to close, from the thread that runs the back end's call;
// bAnsweredYes: the question that close may raise is answered Yes whatever answers the
// script queued, which stay for the game's own boxes.
void ScriptCloseOfForeground(bool bAnsweredYes) {
  HWND hWnd = GetForegroundWindow();
  if (!hWnd) return;
  if (bAnsweredYes) {
    ScriptAnsweredClose(hWnd, IDYES);
  } else {
    ScriptClose(hWnd);
  }
}

}  // namespace

// Returns the scan code for a case-sensitive key name, or 0 for an unknown one. The key parser
// relies on 0 meaning no such key.
uint8_t HeadlessKeyScanCode(const std::string& name) {
  // Every key of the default key maps has a name, so either player's controls can be
  // scripted.
  static const struct {
    const char* name;
    uint8_t code;
  } kKeys[] = {{"Return", DIK_RETURN},           {"Escape", DIK_ESCAPE},       {"Space", DIK_SPACE},
               {"Tab", DIK_TAB},                 {"Up", DIK_UP},               {"Down", DIK_DOWN},
               {"Left", DIK_LEFT},               {"Right", DIK_RIGHT},         {"LShift", DIK_LSHIFT},
               {"RShift", DIK_RSHIFT},           {"LCtrl", DIK_LCONTROL},      {"RCtrl", DIK_RCONTROL},
               {"Insert", DIK_INSERT},           {"Delete", DIK_DELETE},       {"Home", DIK_HOME},
               {"End", DIK_END},                 {"PageUp", DIK_PRIOR},        {"PageDown", DIK_NEXT},
               {"Comma", DIK_COMMA},             {"Period", DIK_PERIOD},       {"Slash", DIK_SLASH},
               {"F1", DIK_F1},                   {"F2", DIK_F2},               {"F3", DIK_F3},
               {"F4", DIK_F4},                   {"F5", DIK_F5},               {"F6", DIK_F6},
               {"F7", DIK_F7},                   {"F8", DIK_F8},               {"F9", DIK_F9},
               {"F10", DIK_F10},                 {"F11", DIK_F11},             {"F12", DIK_F12},
               {"Keypad0", DIK_NUMPAD0},         {"Keypad1", DIK_NUMPAD1},     {"Keypad2", DIK_NUMPAD2},
               {"Keypad3", DIK_NUMPAD3},         {"Keypad4", DIK_NUMPAD4},     {"Keypad5", DIK_NUMPAD5},
               {"Keypad6", DIK_NUMPAD6},         {"Keypad7", DIK_NUMPAD7},     {"Keypad8", DIK_NUMPAD8},
               {"Keypad9", DIK_NUMPAD9},         {"KeypadPlus", DIK_ADD},      {"KeypadMinus", DIK_SUBTRACT},
               {"KeypadMultiply", DIK_MULTIPLY}, {"KeypadDivide", DIK_DIVIDE}, {"KeypadPeriod", DIK_DECIMAL},
               {"KeypadEnter", DIK_NUMPADENTER}};
  for (const auto& k : kKeys) {
    if (name == k.name) return k.code;
  }
  // Letters in the order of the keyboard's rows.
  static constexpr char kRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  // Scan codes run consecutively along each letter row from Q at 0x10, and the zero bytes in kRows
  // stand for the codes between rows. A is at index 14, giving 0x1E, and Z at index 28, giving
  // 0x2C. The A to Z test also keeps a name from matching one of those zero bytes.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    for (size_t i = 0; i < sizeof(kRows); ++i) {
      if (kRows[i] == name[0]) return static_cast<uint8_t>(0x10 + i);
    }
  }
  return 0;
}

// An unset or empty variable leaves its default. The first bad value stops the read with an error
// naming the variable; *pScript is assigned only at the end, so a failure leaves it untouched.
bool ReadHeadlessScriptFromEnvironment(SHeadlessScript* pScript, std::string* pError) {
  SHeadlessScript script;
  const auto fail = [&](const char* pName, const char* pValue) {
    if (pError) *pError = std::string("bad value of ") + pName + ": \"" + pValue + "\"";
    return false;
  };
  if (const char* p = std::getenv("TV_HEADLESS_FRAMES"); p && *p) {
    const char* pEnd = nullptr;
    if (!ParseUnsigned(p, &pEnd, &script.dwFrameLimit) || *pEnd) return fail("TV_HEADLESS_FRAMES", p);
  }
  if (const char* p = std::getenv("TV_HEADLESS_CLOSE_AT"); p && *p) {
    for (const std::string& item : SplitList(p)) {
      uint32_t dwPass = 0;
      const char* pEnd = nullptr;
      // Pass 0 is refused because OnPumpPass increments before it compares, so the first pass is
      // 1.
      if (!ParseUnsigned(item.c_str(), &pEnd, &dwPass) || *pEnd || dwPass == 0) return fail("TV_HEADLESS_CLOSE_AT", p);
      script.closeAtPumpPasses.push_back(dwPass);
    }
  }
  if (const char* p = std::getenv("TV_HEADLESS_ANSWERS"); p && *p) {
    for (const std::string& item : SplitList(p)) {
      int nAnswer = 0;
      if (!ParseAnswer(item, &nAnswer)) return fail("TV_HEADLESS_ANSWERS", p);
      script.messageBoxAnswers.push_back(nAnswer);
    }
  }
  if (const char* p = std::getenv("TV_HEADLESS_NO_SOUND"); p && *p) {
    if (std::strcmp(p, "1") == 0) {
      script.bNoSoundDevice = true;
    } else if (std::strcmp(p, "0") != 0) {
      return fail("TV_HEADLESS_NO_SOUND", p);
    }
  }
  if (const char* p = std::getenv("TV_HEADLESS_DESKTOP"); p && *p) {
    uint32_t w = 0;
    uint32_t h = 0;
    const char* pEnd = nullptr;
    // "1024x768" is read as 1024 up to the x, then 768 from the character after it, and nothing
    // may follow. Both sides must be from 1 to 65535.
    if (!ParseUnsigned(p, &pEnd, &w) || *pEnd != 'x' || !ParseUnsigned(pEnd + 1, &pEnd, &h) || *pEnd || w == 0 ||
        h == 0 || w > 65535 || h > 65535) {
      return fail("TV_HEADLESS_DESKTOP", p);
    }
    script.nDesktopWidth = static_cast<int32_t>(w);
    script.nDesktopHeight = static_cast<int32_t>(h);
  }
  if (const char* p = std::getenv("TV_HEADLESS_KEYS"); p && *p) {
    for (const std::string& item : SplitList(p)) {
      uint32_t dwKind = 0;
      uint32_t dwFrame = 0;
      const char* pEnd = nullptr;
      // An entry has the form kind.frame:key, so "3.20:Return" presses Return on frame 20 of a
      // visit of kind 3. The kind must fit in int32_t, and frames count from 1.
      if (!ParseUnsigned(item.c_str(), &pEnd, &dwKind) || *pEnd != '.' || dwKind > 0x7FFFFFFFu ||
          !ParseUnsigned(pEnd + 1, &pEnd, &dwFrame) || *pEnd != ':' || dwFrame == 0) {
        return fail("TV_HEADLESS_KEYS", p);
      }
      // "Close" is not a key: it gets scan code 0 and sets bClose, which tells it apart from an
      // unknown name that also yields 0.
      const bool bClose = std::strcmp(pEnd + 1, "Close") == 0;
      const uint8_t byCode = bClose ? 0 : HeadlessKeyScanCode(pEnd + 1);
      if (byCode == 0 && !bClose) return fail("TV_HEADLESS_KEYS", p);
      script.keys.push_back({static_cast<int32_t>(dwKind), dwFrame, byCode, bClose, item});
    }
  }
  if (const char* p = std::getenv("TV_HEADLESS_CLOCK"); p && *p) {
    if (std::strcmp(p, "real") == 0) {
      script.bRealClock = true;
    } else if (std::strcmp(p, "virtual") != 0) {
      return fail("TV_HEADLESS_CLOCK", p);
    }
  }
  if (const char* p = std::getenv("TV_HEADLESS_DISK_FREE"); p && *p) {
    const char* pEnd = nullptr;
    uint32_t dwBytes = 0;
    if (!ParseUnsigned(p, &pEnd, &dwBytes) || *pEnd) return fail("TV_HEADLESS_DISK_FREE", p);
    script.nDiskFreeBytes = dwBytes;
  }
  *pScript = std::move(script);
  return true;
}

// Installs a script and restarts all counting from zero. The calls into other modules come before
// the lock is taken, so they run without holding the mutex.
void SetHeadlessScript(const SHeadlessScript& script) {
  for (int nAnswer : script.messageBoxAnswers) QueueMessageBoxAnswer(nAnswer);
  if (script.bNoSoundDevice) sound::Script().SetDevices({});
  if (script.nDesktopWidth > 0 && script.nDesktopHeight > 0) SetDesktopSize(script.nDesktopWidth, script.nDesktopHeight);
  SetDiskFreeBytes(script.nDiskFreeBytes);
  SState& s = ScriptState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.script = script;
  s.bActive = script.dwFrameLimit != 0 || !script.closeAtPumpPasses.empty() || !script.keys.empty();
  s.dwPresents = 0;
  s.dwPumpPasses = 0;
  s.nNextKey = 0;
  s.nVisitKind = -1;
  s.dwVisitFrames = 0;
  s.byKeyDown = 0;
  s.dwWaitVisits = 0;
}

// On a bad value it prints the error and returns false before SetHeadlessScript, so the script
// already installed stays in force.
bool LoadHeadlessScript() {
  SHeadlessScript script;
  std::string error;
  if (!ReadHeadlessScriptFromEnvironment(&script, &error)) {
    std::fprintf(stderr, "headless script: %s\n", error.c_str());
    return false;
  }
  SetHeadlessScript(script);
  return true;
}

void ClearHeadlessScript() { SetHeadlessScript(SHeadlessScript{}); }

uint32_t GetHeadlessPresentCount() {
  SState& s = ScriptState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dwPresents;
}

uint32_t GetHeadlessPumpPassCount() {
  SState& s = ScriptState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dwPumpPasses;
}

// Begins a new visit even when the kind is the same as before, so the frame count restarts. The
// next present is frame 1.
void NotifyHeadlessRoutineVisit(int32_t nKind) {
  SState& s = ScriptState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.nVisitKind = nKind;
  s.dwVisitFrames = 0;
  if (s.nNextKey < s.script.keys.size() && s.script.keys[s.nNextKey].nRoutineKind == nKind) ++s.dwWaitVisits;
}

// Explains which key entry the run was still waiting on and why; returns an empty string once all
// entries have been played.
std::string DescribeHeadlessKeyWait() {
  SState& s = ScriptState();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::vector<SHeadlessScript::SKey>& keys = s.script.keys;
  if (s.nNextKey >= keys.size()) return {};
  const SHeadlessScript::SKey& key = keys[s.nNextKey];
  std::string line = "TV_HEADLESS_KEYS: the run ended waiting on entry " + std::to_string(s.nNextKey + 1) + " of " +
                     std::to_string(keys.size()) + ", " + (key.text.empty() ? std::string("?") : key.text) + ": ";
  const std::string kind = "routine kind " + std::to_string(key.nRoutineKind);
  const std::string frame = "frame " + std::to_string(key.dwFrame);
  if (s.dwWaitVisits == 0) {
    line += kind + " was not visited after " + (s.nNextKey == 0 ? std::string("the run began") : "the entry before it");
  } else if (s.nVisitKind == key.nRoutineKind && s.dwVisitFrames < key.dwFrame) {
    line += "the run ended on frame " + std::to_string(s.dwVisitFrames) + " of a visit of " + kind + ", before its " +
            frame;
  } else {
    line += kind + " was visited " + std::to_string(s.dwWaitVisits) + (s.dwWaitVisits == 1 ? " time" : " times") +
            " while it waited, none on its " + frame +
            " (a visit already past that frame when the entry became next, or ended before it, does not count)";
  }
  // Cannot underflow, because nNextKey is below the size here. With 5 entries and nNextKey at 1, 3
  // entries are waiting behind.
  const size_t nLater = keys.size() - s.nNextKey - 1;
  if (nLater == 1) line += "; the entry after it waited behind it";
  if (nLater > 1) line += "; the " + std::to_string(nLater) + " entries after it waited behind it";
  return line;
}

namespace headless_detail {

// Decides under the lock what to release, press and close, then does it after unlocking.
// std::mutex is not recursive, so anything those calls set off that comes back to this state would
// otherwise block.
void OnPresent() {
  SState& s = ScriptState();
  bool bClose = false;
  uint8_t byRelease = 0;
  uint8_t byPress = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.dwPresents;
    // Equality rather than "at least" makes the limit ask for a close once, not on every later
    // frame. A limit of 0 means none.
    bClose = s.bActive && s.script.dwFrameLimit != 0 && s.dwPresents == s.script.dwFrameLimit;
    byRelease = s.byKeyDown;
    s.byKeyDown = 0;
    ++s.dwVisitFrames;
    // Entries play strictly in order: only the next one is compared, so one that never matches
    // holds back all those behind it.
    if (s.nNextKey < s.script.keys.size()) {
      const SHeadlessScript::SKey& key = s.script.keys[s.nNextKey];
      if (key.nRoutineKind == s.nVisitKind && key.dwFrame == s.dwVisitFrames) {
        byPress = key.byScanCode;
        s.byKeyDown = byPress;
        bClose = bClose || key.bClose;
        // At most one entry plays per present. With "3.5:Up,3.5:Down", Up is pressed on frame 5
        // and Down has to wait for frame 5 of a later visit of kind 3.
        ++s.nNextKey;
        // The visit under way counts for the next entry when it is of its kind.
        s.dwWaitVisits =
            s.nNextKey < s.script.keys.size() && s.script.keys[s.nNextKey].nRoutineKind == s.nVisitKind ? 1 : 0;
      }
    }
  }
  // Released first: the same key pressed on two frames in a row makes two presses.
  if (byRelease != 0) input::Script().ReleaseKey(byRelease);
  if (byPress != 0) input::Script().PressKey(byPress);
  // A close from the frame limit or a Close entry has its question answered Yes, unlike one from
  // OnPumpPass.
  if (bClose) ScriptCloseOfForeground(true);
}

void OnPumpPass() {
  SState& s = ScriptState();
  bool bClose = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.dwPumpPasses;
    if (!s.bActive) return;
    // The whole list is scanned, so passes may be given in any order, and a pass listed twice
    // still asks for one close.
    for (uint32_t dwPass : s.script.closeAtPumpPasses) bClose = bClose || dwPass == s.dwPumpPasses;
  }
  // Here a question raised by the close is not given a Yes of its own, so a script can use its
  // queued answers to refuse or accept it.
  if (bClose) ScriptCloseOfForeground(false);
}

}  // namespace headless_detail

}  // namespace plat
