#include "platform/headless/headless_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/message_box.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace plat {

namespace {

struct SState {
  std::mutex mutex;
  SHeadlessScript script;
  bool bActive = false;
  uint32_t dwPresents = 0;
  uint32_t dwPumpPasses = 0;
};

SState& State() {
  static SState s;
  return s;
}

bool ParseUnsigned(const char* p, const char** ppEnd, uint32_t* pValue) {
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
    ++p;
  }
  *ppEnd = p;
  *pValue = static_cast<uint32_t>(v);
  return true;
}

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
  items.push_back(item);
  return items;
}

// Asks the foreground window to close, from the thread that runs the back end's call.
void ScriptCloseOfForeground() {
  if (HWND hWnd = GetForegroundWindow()) ScriptClose(hWnd);
}

}  // namespace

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
    if (!ParseUnsigned(p, &pEnd, &w) || *pEnd != 'x' || !ParseUnsigned(pEnd + 1, &pEnd, &h) || *pEnd || w == 0 ||
        h == 0 || w > 65535 || h > 65535) {
      return fail("TV_HEADLESS_DESKTOP", p);
    }
    script.nDesktopWidth = static_cast<int32_t>(w);
    script.nDesktopHeight = static_cast<int32_t>(h);
  }
  *pScript = std::move(script);
  return true;
}

void SetHeadlessScript(const SHeadlessScript& script) {
  for (int nAnswer : script.messageBoxAnswers) QueueMessageBoxAnswer(nAnswer);
  if (script.bNoSoundDevice) sound::Script().SetDevices({});
  if (script.nDesktopWidth > 0 && script.nDesktopHeight > 0) SetDesktopSize(script.nDesktopWidth, script.nDesktopHeight);
  SState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.script = script;
  s.bActive = script.dwFrameLimit != 0 || !script.closeAtPumpPasses.empty();
  s.dwPresents = 0;
  s.dwPumpPasses = 0;
}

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
  SState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dwPresents;
}

uint32_t GetHeadlessPumpPassCount() {
  SState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dwPumpPasses;
}

namespace headless_detail {

void OnPresent() {
  SState& s = State();
  bool bClose = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.dwPresents;
    bClose = s.bActive && s.script.dwFrameLimit != 0 && s.dwPresents == s.script.dwFrameLimit;
  }
  if (bClose) {
    QueueMessageBoxAnswer(IDYES);
    ScriptCloseOfForeground();
  }
}

void OnPumpPass() {
  SState& s = State();
  bool bClose = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.dwPumpPasses;
    if (!s.bActive) return;
    for (uint32_t dwPass : s.script.closeAtPumpPasses) bClose = bClose || dwPass == s.dwPumpPasses;
  }
  if (bClose) ScriptCloseOfForeground();
}

}  // namespace headless_detail

}  // namespace plat
