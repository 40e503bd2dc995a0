/*
 * Answers a message box without drawing one itself. MessageBoxA takes the answer carried by the
 * message being dispatched; failing that, the queue filled by QueueMessageBoxAnswer; with the
 * queue empty it asks the user of a windowed run, and as a last resort picks the button that
 * commits to nothing. Each accepted call is recorded in UTF-8 and echoed to stderr. Queue and
 * records share one object behind one mutex.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/file.h"
#include "platform/text_cp1251.h"
#include "platform/headless/window_internal.h"

namespace plat {

namespace {

struct SMessageBoxes {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<SMessageBoxRecord> records;
};

// The object is not deleted, so it can still be used while other statics are destroyed at exit.
SMessageBoxes& Boxes() {
  static SMessageBoxes* s = new SMessageBoxes;
  return *s;
}

// Whether the answer is one of the box's buttons.
bool IsButtonOf(uint32_t uButtons, int nAnswer) {
  switch (uButtons) {
    case MB_OK: return nAnswer == IDOK;
    case MB_OKCANCEL: return nAnswer == IDOK || nAnswer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return nAnswer == IDABORT || nAnswer == IDRETRY || nAnswer == IDIGNORE;
    case MB_YESNOCANCEL: return nAnswer == IDYES || nAnswer == IDNO || nAnswer == IDCANCEL;
    case MB_YESNO: return nAnswer == IDYES || nAnswer == IDNO;
    case MB_RETRYCANCEL: return nAnswer == IDRETRY || nAnswer == IDCANCEL;
    case MB_CANCELTRYCONTINUE: return nAnswer == IDCANCEL || nAnswer == IDTRYAGAIN || nAnswer == IDCONTINUE;
    default: return false;
  }
}

// Picks the declining button; an abort/retry/ignore box has no Cancel, hence Abort.
int UncommittedAnswer(uint32_t uButtons) {
  switch (uButtons) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;  // every other set has a Cancel button
  }
}

}  // namespace

int MessageBoxA(HWND hWnd, const char* pText, const char* pCaption, uint32_t uType) {
  // The low four bits choose the button set and the other bits play no part in it: 0x24 leaves 4.
  const uint32_t uButtons = uType & 0xF;
  if (uButtons > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SMessageBoxRecord record;
  record.hWnd = hWnd;
  record.text = Cp1251ToUtf8(pText ? pText : "");
  record.caption = pCaption ? Cp1251ToUtf8(pCaption) : std::string("Error");
  record.uType = uType;

  SMessageBoxes& s = Boxes();
  // A box shown while handling a message that carries its answer (a scripted close)
  // takes it before the queue and without asking anyone.
  int nCarried = window_detail::TakeDispatchedBoxAnswer();
  if (nCarried != 0 && !IsButtonOf(uButtons, nCarried)) nCarried = 0;
  bool bAsk = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    bAsk = nCarried == 0 && s.answers.empty() && window_detail::NativeWindows() != nullptr;
  }
  // A scripted answer goes first; without one, a windowed run asks the user.
  int nUserAnswer = 0;
  // Asked without the lock, so other threads can queue answers or read records while the box is
  // open.
  if (bAsk && !window_detail::NativeWindows()->ShowMessageBox(hWnd, record.text, record.caption, uType, &nUserAnswer))
    bAsk = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (nCarried != 0) {
      record.nAnswer = nCarried;
    } else if (bAsk && IsButtonOf(uButtons, nUserAnswer)) {
      record.nAnswer = nUserAnswer;
    } else if (s.answers.empty()) {
      record.nAnswer = UncommittedAnswer(uButtons);
    } else {
      record.nAnswer = s.answers.front();
      s.answers.pop_front();
      // A queued answer that does not fit means the script and the program have drifted apart, so
      // the run ends here.
      if (!IsButtonOf(uButtons, record.nAnswer)) {
        std::fprintf(stderr, "message box: scripted answer %d is not a button of a box of type 0x%X\n",
                     record.nAnswer, uType);
        std::abort();
      }
    }
    s.records.push_back(record);
  }
  std::fprintf(stderr, "[%s] %s\n", record.caption.c_str(), record.text.c_str());
  return record.nAnswer;
}

void QueueMessageBoxAnswer(int nAnswer) {
  SMessageBoxes& s = Boxes();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answers.push_back(nAnswer);
}

std::vector<SMessageBoxRecord> GetMessageBoxRecords() {
  SMessageBoxes& s = Boxes();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.records;
}

// Unused answers go too, so they cannot reach a later box.
void ClearMessageBoxRecords() {
  SMessageBoxes& s = Boxes();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.records.clear();
  s.answers.clear();
}

}  // namespace plat
